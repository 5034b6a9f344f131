#include "page/capture/MQHTMLObject.h"

#include <QSet>

#include "dom/css/CSSParser.h"
#include "dom/css/CSSProperty.h"
#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/HTMLParser.h"
#include "kit/core/Resources.h"
#include "kit/url/Url.h"
#include "util/PFPreferences.h"

#include <QFile>
#include <QMutexLocker>

#include <mutex>

// Setting up a page's style sheets before it renders: the property classes
// the renderer reads, the user-agent sheets, the default font size, the
// user's sheet, then the page's own sheets (or, when it brought none, the
// style sheets captured with it).

namespace {

const char *const kRegisteredProperties[] = {
    "color", "clear", "float", "direction", "display", "visibility", "font-size", "font-family", "font-weight",
    "text-align", "text-decoration", "text-indent", "text-transform", "text-shadow", "vertical-align",
    "background-color", "background-image", "background-position", "background-repeat", "padding-top",
    "padding-left", "padding-bottom", "padding-right", "position", "top", "left", "bottom", "right", "margin-top",
    "margin-left", "margin-bottom", "margin-right", "width", "height", "white-space", "list-style-image",
    "list-style-type", "list-style-position", "list-style", "line-height", "border-collapse", "border-top-color",
    "border-right-color", "border-bottom-color", "border-left-color", "border-spacing", "border-top-style",
    "border-right-style", "border-bottom-style", "border-left-style", "border-top-width", "border-right-width",
    "border-bottom-width", "border-left-width",
};

constexpr int kOriginUserAgent = 0;
constexpr int kOriginUser = 1;
constexpr int kOriginAuthor = 3;

} // namespace

// What the page's CSS parser reads sheets through: each URL once, and no
// more sheets or bytes than a page's budget (300 links to one sheet that
// imports 299 others would otherwise be read 90,000 times).
class MQHTMLObject::StyleSheetReader : public CSSParserDelegate
{
public:
    explicit StyleSheetReader(MQHTMLObject &page) : mPage(page) {}

    QByteArray dataForCSSFromURL(const QUrl &url) override
    {
        const QString key = kit::absoluteString(kit::standardizedUrl(url));
        if (mRead.contains(key) || mRead.size() >= kMaxStyleSheetsPerPage || mBytes >= kMaxStyleSheetBytesPerPage)
            return QByteArray();
        mRead.insert(key);
        QByteArray data = mPage.dataForCSSFromURL(url);
        if (mBytes + data.size() > kMaxStyleSheetBytesPerPage) {
            mBytes = kMaxStyleSheetBytesPerPage;
            return QByteArray();
        }
        mBytes += data.size();
        return data;
    }

private:
    MQHTMLObject &mPage;
    QSet<QString> mRead;
    qint64 mBytes = 0;
};

void MQHTMLObject::parseCSS()
{
    QMutexLocker locker(&mLock);
    if (mCSSParsed)
        return;
    HTMLParser *parser = htmlParser();
    if (!parser)
        return;
    mCSSParsed = true;
    HTMLDocumentTree *tree = parser->documentTree();
    const QString base = referenceBaseURL();
    if (!base.isNull()) {
        if (const auto url = kit::urlFromString(base))
            tree->setBaseURL(*url);
    }
    // The registry only grows: the names are registered once a process.
    static const bool registered = [] {
        for (const char *name : kRegisteredProperties)
            CSSProperty::registerPropertyClassForProperty(QString::fromLatin1(name));
        return true;
    }();
    (void)registered;
    CSSParser *css = tree->cssParser();
    if (!css) {
        tree->parseCSS();
        return;
    }
    if (!mStyleSheetReader)
        mStyleSheetReader = std::make_shared<StyleSheetReader>(*this);
    css->setDelegate(mStyleSheetReader.get());
    kit::ensureResources();
    if (QFile::exists(QStringLiteral(":/default.css"))) {
        css->parseSheetFromFilePath(QStringLiteral(":/default.css"), kOriginUserAgent);
    } else {
        // Without the user-agent sheet every page renders unstyled; say so
        // once, loudly, rather than render wrong in silence.
        static std::once_flag reported;
        std::call_once(reported, [] { qCritical("The user-agent style sheet :/default.css is missing: pages render without it"); });
    }
    if (tree->quirksMode() && QFile::exists(QStringLiteral(":/quirks.css")))
        css->parseSheetFromFilePath(QStringLiteral(":/quirks.css"), kOriginUserAgent);
    const float fontSize = PFPreferences::floatForKey(PFPrefsDefaultFontSize);
    css->parseSheet(QString::asprintf("HTML {-marlquist-default-font-size:%.2fpx;}", double(fontSize)),
                    kOriginUserAgent, QUrl());
    const QString userSheet = PFPreferences::objectForKey(PFPrefsEditModeUserStyleSheet).toString();
    if (!userSheet.isEmpty())
        css->parseSheetFromFilePath(userSheet, kOriginUser);
    const qsizetype before = css->ruleSets().size();
    tree->parseCSS();
    if (css->ruleSets().size() == before) {
        // The page brought no rule of its own: use the sheets captured with it.
        const ResourceDictionary resources = resourceDictionary();
        for (auto it = resources.constBegin(); it != resources.constEnd(); ++it) {
            if (!it.key().toLower().endsWith(QLatin1String(".css")))
                continue;
            if (const auto url = kit::urlFromString(it.key()))
                css->parseSheetFromURL(*url, kOriginAuthor);
        }
    }
}

HTMLParser *MQHTMLObject::HTMLParserWithParsedCSS()
{
    parseCSS();
    return htmlParser();
}

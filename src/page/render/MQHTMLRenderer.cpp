/*
 * Turns a loaded page into one table object. The constructor has the page parse its CSS and takes
 * the document tree, and bodyTableObject() then picks a path by the page's kind: the tree, a frame
 * set, an image or plain text. Apart from a frame set, which fills a table directly, these paths
 * build an attributed string and wrap it in a simple table. A null table means there is nothing to
 * show, so callers must test for it. The remaining functions supply the body's background, read
 * colour text, switch links on and off and wrap image bytes as attachments.
 */
#include "page/render/MQHTMLRenderer.h"
#include "page/render/MQHTMLRenderer_p.h"

#include "dom/css/MQCSSColor.h"
#include "dom/css/properties/background/CSSPropertyBackground.h"
#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/HTMLParser.h"
#include "dom/style/HTMLElementStyles.h"
#include "kit/encoding/StringEncoding.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/FileWrapper.h"
#include "kit/text/TextAttachment.h"
#include "page/capture/MQHTMLFrameSet.h"
#include "page/capture/MQHTMLObject.h"
#include "page/capture/MQHTTPObject.h"
#include "page/table/MQImageDataCell.h"
#include "page/table/MQTableAttributes.h"
#include "util/PFPreferences.h"

#include <QFontDatabase>
#include <QStringDecoder>

const MQHTMLRendererPrivate::RendererPropertyNames &MQHTMLRendererPrivate::propertyNames()
{
    // Built on the first call and shared by every renderer after that; the language makes this
    // first construction safe across threads.
    static const RendererPropertyNames names;
    return names;
}

std::unique_ptr<MQHTMLRenderer> MQHTMLRenderer::rendererWithHTML(std::shared_ptr<MQHTMLObject> page)
{
    return std::make_unique<MQHTMLRenderer>(std::move(page));
}

// A null page is accepted: the tree then stays null and bodyTableObject() returns null. The same
// holds for the tree of a page without a parser, which is why the functions below test mDocTree
// before using it.
MQHTMLRenderer::MQHTMLRenderer(std::shared_ptr<MQHTMLObject> page)
    : mPage(std::move(page))
{
    mNoStyle = readElementStyle(nullptr);
    if (mPage) {
        mPage->parseCSS();
        if (HTMLParser *parser = mPage->htmlParser())
            mDocTree = parser->documentTree();
    }
    // This sets capacity only. The stack stays empty until defaultFormat() pushes the first state,
    // so the preferences are not read for it here.
    mFormatStack.reserve(1);
}

MQHTMLRenderer::~MQHTMLRenderer() = default;

// The stack owns the returned state. The pointer survives later pushes, since the entries are held
// by pointer, but not the removal of its own entry.
MQASFormatState *MQHTMLRenderer::defaultFormat()
{
    if (mFormatStack.empty())
        mFormatStack.push_back(std::make_unique<MQASFormatState>());
    return mFormatStack.back().get();
}

MQTableObjectRef MQHTMLRenderer::bodyTableObject()
{
    if (!mPage)
        return nullptr;
    MQTableObjectRef table;
    if (mPage->isHTML() == EIsHTML::Yes) {
        if (!mPage->isFrameSet()) {
            if (!mDocTree)
                return nullptr;
            table = MQTableObject::simpleTableFromMutableAttributedString(parseHTMLTree(mDocTree, nullptr));
            // The body's background goes on the first cell, which holds the whole page. An invalid
            // colour or a null image means the body sets none, and the cell then keeps what it
            // has.
            if (MQTableCell *cell = table->cellAtColumnIndex(0, 0)) {
                const QColor color = backgroundColor();
                if (color.isValid())
                    cell->setBackgroundColor(color);
                const QImage image = backgroundImage();
                if (!image.isNull())
                    cell->setBackgroundImage(image);
            }
        } else {
            table = std::make_shared<MQTableObject>();
            table->setIsFrameSet(true);
            table->setDesiredWidth(100.0f);
            table->setWidthSizeType(MQTableSizePercent);
            table->setHeightSizeType(MQTableSizeAuto);
            parseFrameSet(*mPage->frameSet(), *table, mStore, int(mFramePath.size()), mFrameBudget);
        }
        table->trimTrailingLinefeeds();
    } else if (mPage->isImage()) {
        if (!mPage->HTTPObject())
            return nullptr;
        MQMutableAttributedStringRef text = mutableAttributedStringForImageInHTTPObject(*mPage->HTTPObject());
        MQImageDataCell::specializeCellsInMutableAttributedString(text.get(), QSizeF(0, 0), mStore.get());
        table = MQTableObject::simpleTableFromMutableAttributedString(text);
    } else if (mPage->isWordDocument()) {
        table = wordDocumentTable();
    } else {
        table = plainTextTable();
    }
    if (table) {
        // Done for every kind of page, after the content is in place: the height becomes
        // automatic, and equal attributes are shared once over the finished table.
        table->setHeightSizeType(MQTableSizeAuto);
        table->shareEqualAttributes();
    }
    return table;
}

MQTableObjectRef MQHTMLRenderer::wordDocumentTable()
{
    // No reader for word-processor documents exists here: such a page is
    // refused, as one the reader cannot read would be.
    return nullptr;
}

MQTableObjectRef MQHTMLRenderer::plainTextTable()
{
    const float size = PFPreferences::objectForKey(PFPrefsMonoFontSize).toFloat();
    const QString name = PFPreferences::objectForKey(PFPrefsMonoFontName).toString();
    // The size is tested before canMakeFont() is asked, so an unset preference, which reads as an
    // empty name or size 0, goes straight to the fallback.
    QFont font = (!name.isEmpty() && size > 0.0f && PFPreferences::canMakeFont(name, size))
                     ? PFPreferences::fontWithFamily(name, size)
                     : PFPreferences::fontWithFamily(QStringLiteral("Monaco"), 10.0);

    const Bytes bytes = mPage->data();
    // A page without bytes is treated as empty text and still gets a table.
    const QByteArray data = bytes ? *bytes : QByteArray();
    // The declared encoding, else UTF-8 when the bytes are valid UTF-8, else
    // Latin 1 (which decodes any bytes).
    QString text;
    bool decoded = false;
    const QString charset = mPage->characterSet();
    if (!charset.isEmpty()) {
        const kit::StringEncoding encoding = kit::encodingForIANACharsetName(charset);
        // An unknown or unavailable charset leaves `decoded` false, so the text goes through the
        // UTF-8 attempt below as if none had been declared.
        if (encoding != kit::kStringEncodingInvalid && kit::isEncodingAvailable(encoding)) {
            text = kit::decodeBytes(data, encoding, &decoded);
            decoded = true;   // invalid sequences became U+FFFD: the declared encoding holds
        }
    }
    if (!decoded) {
        // Stateless makes a sequence cut off at the end count as an error instead of being held
        // for a next call. Bytes ending in a lone 0xC3 are therefore read as Latin 1.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(data);
        if (utf8.hasError())
            text = QString::fromLatin1(data);
    }
    // Removes a single leading byte order mark that decoding left in; U+FEFF further on stays in
    // the text.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    auto string = std::make_shared<kit::MutableAttributedString>(
        text, QVariantMap{{kit::FontAttributeName, QVariant::fromValue(font)}});
    return MQTableObject::simpleTableFromMutableAttributedString(string);
}

QColor MQHTMLRenderer::backgroundColor()
{
    if (!mDocTree)
        return QColor();
    HTMLElementNode *body = mDocTree->findBODYElementCreatingIfNeeded(false);
    if (!body)
        return QColor();
    const CSSPropertyDictionaryRef properties = HTMLElementStyles::computedCSSProperties(body);
    if (!properties)
        return QColor();
    // The cast gives null both for a missing property and for one of another type, so the single
    // test below covers both.
    const auto property = std::dynamic_pointer_cast<const CSSProperty_background_color>(
        properties->property(MQHTMLRendererPrivate::propertyNames().backgroundColor));
    if (!property || property->transparentBackgroundColor())
        return QColor();
    return MQCSSColor::calibratedRGBColorWithSCSSRGBColor(property->backgroundColor());
}

QImage MQHTMLRenderer::backgroundImage()
{
    if (mBackgroundImage)
        return *mBackgroundImage;
    // Stored before the lookups so that the early returns are remembered too. After the first call
    // the answer is fixed, and later style changes do not show, unlike in backgroundColor(), which
    // looks again each time.
    mBackgroundImage = QImage();
    if (!mDocTree)
        return QImage();
    HTMLElementNode *body = mDocTree->findBODYElementCreatingIfNeeded(false);
    if (!body)
        return QImage();
    const CSSPropertyDictionaryRef properties = HTMLElementStyles::computedCSSProperties(body);
    if (!properties)
        return QImage();
    mBackgroundImage = resolvedBackgroundImageForCSSProperties(*properties);
    return *mBackgroundImage;
}

// Accepts "#FF8000", "FF8000" or a colour name; the first two give 255, 128, 0. Anything that does
// not come down to six characters gives an invalid colour.
QColor MQHTMLRenderer::colorFromHTMLColor(const QString &text)
{
    if (text.isNull())
        return QColor();
    QString c = text;
    if (!(c.size() == 7 && c.startsWith(QLatin1Char('#')))) {
        // Colour names: the web's named colours.
        const QColor named = QColor::fromString(c.trimmed().toLower());
        // QColor also understands short forms such as "#f00". They are kept out here, so that text
        // stays four characters long and is refused by the length test below.
        if (named.isValid() && !c.trimmed().startsWith(QLatin1Char('#')))
            c = named.name();
    }
    if (c.size() == 7 && c.startsWith(QLatin1Char('#')))
        c.remove(0, 1);
    if (c.size() != 6)
        return QColor();
    const auto hexDigit = [](QChar ch) {
        const char16_t u = ch.unicode();
        if (u >= '0' && u <= '9')
            return int(u - '0');
        if (u >= 'a' && u <= 'f')
            return int(u - 'a' + 10);
        if (u >= 'A' && u <= 'F')
            return int(u - 'A' + 10);
        return -1;
    };
    int components[3];
    for (int i = 0; i < 3; ++i) {
        // A pair reads as far as its digits are valid.
        int value = 0;
        // "1G" gives 1 and "G1" gives 0. A six-letter word that is no colour name still makes a
        // colour: "banana" becomes 186, 0, 0.
        for (int j = 0; j < 2; ++j) {
            const int digit = hexDigit(c.at(i * 2 + j));
            if (digit < 0)
                break;
            value = value * 16 + digit;
        }
        components[i] = std::clamp(value, 0, 255);
    }
    return QColor::fromRgbF(components[0] / 255.0f, components[1] / 255.0f, components[2] / 255.0f, 1.0f);
}

// Switching off moves each link's value into a dictionary under MQAnchorHRefKey, and switching on
// moves it back, so a link survives the round trip.
void MQHTMLRenderer::makeAnchorLinksActive(bool active, kit::MutableAttributedString &text)
{
    qsizetype index = 0;
    const QString name = active ? MQAnchorAttributeName : kit::LinkAttributeName;
    while (index < text.length()) {
        kit::Range range;
        const QVariant value = text.attribute(name, index, &range);
        // An empty range would leave the index where it is and loop forever, so at least one
        // character is stepped over.
        if (range.length <= 0)
            range = kit::Range(index, 1);
        if (value.isValid()) {
            if (active) {
                const QVariantMap anchor = value.toMap();
                // An anchor without a target has no link to restore and keeps its attribute.
                if (anchor.contains(MQAnchorHRefKey)) {
                    text.addAttribute(kit::LinkAttributeName, anchor.value(MQAnchorHRefKey), range);
                    text.removeAttribute(MQAnchorAttributeName, range);
                }
            } else {
                text.addAttribute(MQAnchorAttributeName, QVariantMap{{MQAnchorHRefKey, value}}, range);
                text.removeAttribute(kit::LinkAttributeName, range);
            }
        }
        index = range.end();
    }
    // Each link changed above holds a dictionary of its own.
    text.shareEqualAttributes();
}

MQMutableAttributedStringRef MQHTMLRenderer::mutableAttributedStringForImageInData(const Bytes &data,
                                                                                   const QString &fileName)
{
    // Null data becomes an attachment with an empty file.
    auto wrapper = std::make_shared<kit::FileWrapper>(data ? *data : QByteArray(), fileName);
    auto attachment = std::make_shared<kit::TextAttachment>(wrapper);
    return std::make_shared<kit::MutableAttributedString>(kit::TextAttachment::attributedStringWithAttachment(attachment));
}

MQMutableAttributedStringRef MQHTMLRenderer::mutableAttributedStringForImageInHTTPObject(const MQHTTPObject &object)
{
    QString name = object.imageFilename();
    // Only a null name is replaced by one made from the URL; an empty but non-null name is kept.
    if (name.isNull())
        name = object.urlAsFilename();
    return mutableAttributedStringForImageInData(object.data(), name);
}

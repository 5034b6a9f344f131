/*
 * Takes one captured page from URL text to a loaded main resource, then to its parse, frameset,
 * encoding, title and visible text. setUpWithURLString() makes the HTTP object and registers
 * statusChange() on it; once Loaded arrives, that method handles a refresh tag or builds the
 * frameset, whose frame pages report back through frameInFramesetStatusChanged(). Parser, encoding
 * and text are worked out on demand and kept, with mLock around the parser and text and an atomic
 * for the encoding. Bytes captured earlier enter through setChildDataFromResources(). Archives
 * hold references to resource bytes, which decoding looks up in the shared data store.
 */
#include "page/capture/MQHTMLObject.h"

#include "page/capture/MQHTMLFrame.h"
#include "page/capture/MQHTMLFrameSet.h"
#include "page/capture/MQHTMLText.h"
#include "page/capture/MQHTTPObject.h"
#include "page/capture/MQPageHelpers.h"
#include "page/capture/MQStringResource.h"
#include "page/capture/MQURLResponse.h"
#include "page/capture/PFArchivableURLResponse.h"

#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/HTMLElementInfo.h"
#include "dom/html/HTMLParser.h"
#include "dom/html/nodes/HTMLElementNode.h"
#include "dom/utilities/DOMTextDecoder.h"
#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/url/Url.h"
#include "util/MQUtility.h"
#include "util/MarlquistStringExtensions.h"

#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <atomic>

namespace {

// Atomic because cfEncoding() reads it while decoding pages, which may happen on a different
// thread from the one that calls setDefaultEncoding().
std::atomic<kit::StringEncoding> sDefaultEncoding{kit::StringEncodingISOLatin1};

// The main resource's status bits the page follows.
constexpr qint32 kMainResourceMask = 0x7FFF;
// A frame's page calls its frameset page back when it is Loaded or failed.
constexpr qint32 kFrameMask = MQHTTPObject::MQHTTPStatusLoaded | MQHTTPObject::MQHTTPStatusError;

// Cleans a charset value taken from a header: "utf-8;;" becomes "utf-8". Text made of semicolons
// alone ends up empty, which also stops the loop.
QString withoutTrailingSemicolons(QString text)
{
    while (text.endsWith(u';'))
        text.chop(1);
    return text;
}

// The DOM utilities and the inspector sit below the captured page and decode
// text nodes through DOMTextDecoder. Wherever captured pages are linked, they
// decode the way the page itself does (the full table of character references,
// the live overrides), installed before main() runs.
class PageTextDecoder final : public DOMTextDecoder
{
public:
    QString fullyDecodedTextFromData(const QByteArray &data, HTMLRange range, kit::StringEncoding encoding,
                                     int whitespaceStyle, const QString *following) const override
    {
        return MQHTMLObject::fullyDecodedTextFromData(data, range, encoding, whitespaceStyle, following);
    }
};

// The comma expression exists for its side effect: initialising this constant runs the
// installation during static initialisation of this source file.
const bool sPageTextDecoderInstalled = (MQHTMLObject::installDOMTextDecoder(), true);

} // namespace

MQHTMLObject::MQHTMLObject() = default;

// The callbacks registered by this page capture a bare this, so each must be taken back before the
// page goes. Both the HTTP object and the frame pages are shared and may live longer. The
// notifyObject() tests leave a registration alone when it belongs to another page.
MQHTMLObject::~MQHTMLObject()
{
    if (mHTTP && mHTTP->notifyObject() == this)
        mHTTP->detach();
    // Frame pages that someone else still holds must not call back into this page.
    std::vector<std::shared_ptr<MQHTMLFrameSet>> pending;
    if (mFrameSet)
        pending.push_back(mFrameSet);
    // Each frameset once: one read from a document may be held many times.
    QSet<const MQHTMLFrameSet *> visited;
    // An explicit stack replaces recursion, so deep nesting cannot exhaust the call stack. The
    // visited set ends cycles, and the cap bounds the work at 4096 distinct framesets.
    while (!pending.empty() && visited.size() < 4096) {
        const auto frameSet = pending.back();
        pending.pop_back();
        if (visited.contains(frameSet.get()))
            continue;
        visited.insert(frameSet.get());
        for (const kit::ArchivableRef &entry : frameSet->frames()) {
            if (auto nested = std::dynamic_pointer_cast<MQHTMLFrameSet>(entry)) {
                if (!visited.contains(nested.get()))
                    pending.push_back(nested);
            } else if (auto frame = std::dynamic_pointer_cast<MQHTMLFrame>(entry)) {
                if (frame->HTMLObject() && frame->HTMLObject()->notifyObject() == this)
                    frame->HTMLObject()->setNotifyMethod(nullptr, nullptr, 0);
            }
        }
    }
}

// Empty text gives null, but text that cannot be read as a URL still gives a page, whose HTTP
// object carries the error.
std::shared_ptr<MQHTMLObject> MQHTMLObject::initWithURLString(const QString &urlString)
{
    if (urlString.isEmpty())
        return nullptr;
    auto page = std::make_shared<MQHTMLObject>();
    page->setUpWithURLString(urlString);
    return page;
}

// Calling this again replaces the HTTP object, and setHTTPObject() detaches the old one first.
// Empty text leaves the page as it was.
void MQHTMLObject::setUpWithURLString(const QString &urlString)
{
    if (urlString.isEmpty())
        return;
    mCreationDate = QDateTime::currentDateTime();
    QString text = urlString;
    const qsizetype hash = text.indexOf(u'#');
    if (hash >= 0)
        text.truncate(hash);
    const bool localPath = text.startsWith(u'/');
    if (!text.contains(u':') && !localPath)
        text = MQUtility::stringWithSpecialCharactersPercentageEscaped(QStringLiteral("http://%1").arg(text), true);
    auto http = std::make_shared<MQHTTPObject>(text);
    if (http->URLString().isEmpty()) {
        // The strict reader refuses the text (a local path with a blank, a
        // URL with characters it does not escape): a path becomes a file URL
        // with its escapes, other text is read as a browser reads it. Text
        // that still gives no URL makes a page that says so.
        QUrl url;
        if (localPath) {
            url = QUrl::fromLocalFile(text);
        } else if (text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
            QString path = text.mid(7);
            if (path.startsWith(QLatin1String("localhost/"), Qt::CaseInsensitive))
                path = path.mid(9);
            if (path.startsWith(u'/'))
                url = QUrl::fromLocalFile(QUrl::fromPercentEncoding(path.toUtf8()));
        } else {
            url = QUrl(text, QUrl::TolerantMode);
            if (!url.isValid() || url.scheme().isEmpty())
                url = QUrl();
        }
        if (!url.isEmpty())
            http->setURL(url);
        else
            http->setError(QStringLiteral("\"%1\" cannot be read as a URL.").arg(text));
    }
    // Holds the text after the fragment was cut and the scheme added, but before any change into a
    // file URL. setChildDataFromResources() uses it as a second key when the final URL is not
    // found.
    mRequestedURLString = text;
    setHTTPObject(std::move(http));
    if (mAuthenticationController)
        mHTTP->setAuthenticator(mAuthenticationController);
    // The status first, so To Load reaches nobody.
    mHTTP->setStatus(MQHTTPObject::MQHTTPStatusToLoad);
    registerMainResourceCallback();
}

// The lambda holds a raw this. The page is also passed as the notify object so that the destructor
// and setHTTPObject() can recognise their own registration and detach it.
void MQHTMLObject::registerMainResourceCallback()
{
    if (mHTTP)
        mHTTP->setNotifyMethod([this](MQHTTPObject &) { statusChange(); }, this, kMainResourceMask);
}

std::shared_ptr<MQHTMLObject> MQHTMLObject::copy() const
{
    // At this point the new page has neither an HTTP object nor a frameset, so the call just
    // stores the three maps and marks no resource as loaded. Moving it below the mHTTP copy would
    // make it write data and status into that copy.
    auto page = std::make_shared<MQHTMLObject>();
    if (mResources)
        page->setChildDataFromResources(*mResources, mHeaders.value_or(QVariantMap()), mRedirections.toMap());
    page->mCreationDate = mCreationDate;
    page->mHTTP = mHTTP ? mHTTP->copy() : nullptr;
    // A frameset's frames are shared, not copied: their pages are complete
    // once loaded and read under their own locks, so a copy renders them
    // as the page does (without them a copied frameset rendered empty).
    page->mFrameSet = mFrameSet;
    // The shared frame pages keep notifying the page that built them, not the copy, so the copy
    // has to take over the loaded flag as it stands now.
    page->mAllFramesLoaded = mAllFramesLoaded;
    page->mFrameAncestry = mFrameAncestry;
    page->mNotifyMethod = mNotifyMethod;
    page->mNotifyObject = mNotifyObject;
    page->mNotificationMask = mNotificationMask;
    return page;
}

QString MQHTMLObject::description() const
{
    return QStringLiteral("<MQHTMLObject %1: frameset=%2 http=%3>")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)))
        .arg(isFrameSet() ? 1 : 0)
        .arg(mHTTP ? mHTTP->description() : QStringLiteral("(null)"));
}

// Detaches the previous object only if this page is the one it notifies. The new object gets no
// callback here; registerMainResourceCallback() does that, so a caller can set a status first
// without being called back.
void MQHTMLObject::setHTTPObject(std::shared_ptr<MQHTTPObject> object)
{
    if (mHTTP && mHTTP->notifyObject() == this)
        mHTTP->detach();
    mHTTP = std::move(object);
}

MQHTMLObject::Bytes MQHTMLObject::data() const
{
    return mHTTP ? mHTTP->data() : nullptr;
}

QString MQHTMLObject::URLString() const
{
    return mHTTP ? mHTTP->URLString() : QString();
}

// Only stores the pointer. It is handed on when setUpWithURLString() next makes an HTTP object and
// when setUpFrameSet() makes frame pages; a request that already exists is not changed.
void MQHTMLObject::setAuthenticator(MQAuthenticateController *controller)
{
    mAuthenticationController = controller;
}

// A missing method, a null object or a zero mask each clear the whole registration, so the three
// fields are either all set or all empty.
void MQHTMLObject::setNotifyMethod(NotifyMethod method, const void *object, qint32 mask)
{
    if (!object || mask == 0 || !method) {
        mNotifyMethod = nullptr;
        mNotifyObject = nullptr;
        mNotificationMask = 0;
        return;
    }
    mNotifyMethod = std::move(method);
    mNotifyObject = object;
    mNotificationMask = mask;
}

// Parses on first use. Without data it returns null and keeps nothing, so a later call can still
// succeed once bytes arrive. The pointer belongs to the page, and adoptParseOf() on another page
// may take the parser away from it.
HTMLParser *MQHTMLObject::htmlParser()
{
    QMutexLocker locker(&mLock);
    if (!mHTMLParser) {
        const Bytes bytes = data();
        if (!bytes)
            return nullptr;
        // An adopted parser is used only if it was made from the same bytes. The shared pointers
        // are compared first, which spares a comparison of the contents when both pages hold the
        // same buffer. In either case the adopted pair is given up afterwards.
        if (mAdoptedParser && mAdoptedBytes && (mAdoptedBytes == bytes || *mAdoptedBytes == *bytes))
            mHTMLParser = std::move(mAdoptedParser);
        else
            mHTMLParser = std::make_unique<HTMLParser>(*bytes);
        mAdoptedParser.reset();
        mAdoptedBytes.reset();
    }
    return mHTMLParser.get();
}

// Moves the finished parse of another page here, to save parsing equal bytes twice. The other page
// is left without a parser and will parse again if asked. Nothing is checked against this page's
// own bytes yet; htmlParser() does that on first use.
void MQHTMLObject::adoptParseOf(MQHTMLObject &other)
{
    if (&other == this)
        return;
    {
        // The two locks are taken one after the other and not held together, so two pages adopting
        // from each other on different threads cannot deadlock.
        QMutexLocker mine(&mLock);
        if (mHTMLParser)
            return;
    }
    std::unique_ptr<HTMLParser> parser;
    Bytes bytes;
    {
        QMutexLocker theirs(&other.mLock);
        // Once the other page's CSS has been parsed, its parser stays where it is.
        if (!other.mHTMLParser || other.mCSSParsed)
            return;
        parser = std::move(other.mHTMLParser);
        bytes = other.data();
    }
    QMutexLocker mine(&mLock);
    mAdoptedParser = std::move(parser);
    mAdoptedBytes = std::move(bytes);
}

// The list belongs to the parser, so it is valid only as long as this page keeps that parser. The
// parser is fetched before the lock is taken, and the lock then covers building the list.
const HTMLFlatEntityList *MQHTMLObject::flatEntityTree()
{
    HTMLParser *parser = htmlParser();
    if (!parser)
        return nullptr;
    QMutexLocker locker(&mLock);
    return parser->flatEntityTree();
}

// A failed main resource counts as loaded too, since kFrameMask holds the Error bit; otherwise one
// broken frame would keep its frameset waiting for good. For a frameset page, the flag set by
// frameInFramesetStatusChanged() decides instead.
bool MQHTMLObject::isLoaded() const
{
    if (mFrameSet)
        return mAllFramesLoaded;
    return mHTTP && (mHTTP->currentStatus() & kFrameMask);
}

// Only a definite answer is kept. Unknown is asked again on the next call, because headers or data
// may have arrived by then.
EIsHTML MQHTMLObject::isHTML()
{
    const EIsHTML known = mIsHTML.load();
    if (known != EIsHTML::Unknown)
        return known;
    const EIsHTML answer = mHTTP ? mHTTP->isHTML() : EIsHTML::Unknown;
    if (answer != EIsHTML::Unknown)
        mIsHTML.store(answer);
    return answer;
}

bool MQHTMLObject::isPlainText()
{
    if (isHTML() == EIsHTML::Yes || !mHTTP)
        return false;
    return mHTTP->header(QStringLiteral("Content-Type")).contains(QLatin1String("text/plain"), Qt::CaseInsensitive);
}

bool MQHTMLObject::isImage() const
{
    return mHTTP && mHTTP->isImage();
}

bool MQHTMLObject::isWordDocument() const
{
    return mHTTP &&
        mHTTP->header(QStringLiteral("Content-Type")).contains(QLatin1String("application/msword"), Qt::CaseInsensitive);
}

QStringList MQHTMLObject::frameURLStrings() const
{
    QStringList list;
    if (mFrameSet)
        mFrameSet->addFrameURLStringsTo(&list);
    return list;
}

bool MQHTMLObject::isSameURLAs(const QString &urlString) const
{
    const QString own = URLString();
    if (own.isNull() || urlString.isNull())
        return false;
    return own == urlString || own + u'/' == urlString || own == urlString + u'/';
}

bool MQHTMLObject::isSameServerAs(const QString &urlString) const
{
    // Scheme, host and port compared exactly: «http://h» is not the server
    // of «http://h.evil.example».
    const QUrl own(URLString(), QUrl::StrictMode);
    const QUrl other(urlString, QUrl::TolerantMode);
    if (!own.isValid() || !other.isValid() || own.host().isEmpty())
        return false;
    return own.scheme().compare(other.scheme(), Qt::CaseInsensitive) == 0 &&
        own.host().compare(other.host(), Qt::CaseInsensitive) == 0 && own.port() == other.port();
}

// The null test comes first because two URLs without a domain would otherwise compare equal and
// pass as the same domain.
bool MQHTMLObject::isSameDomainAs(const QString &urlString) const
{
    const QString own = MQHTTPObject::domainOfURL(URLString());
    return !own.isNull() && own == MQHTTPObject::domainOfURL(urlString);
}

// Stops framesets that contain themselves and limits nesting. For page B framed by page A the path
// is [A, B]: a frame showing A or B is refused, while one showing C is allowed as long as the path
// length, 2, is below kMaxFrameDepth. The comparison is on exact text, so the caller passes a
// completed URL.
bool MQHTMLObject::mayShowFrame(const QString &urlString) const
{
    QStringList path = mFrameAncestry;
    path.append(URLString());
    return path.size() < kMaxFrameDepth && !path.contains(urlString);
}

// ---- Text and encoding ----------------------------------------------------

void MQHTMLObject::setDefaultEncoding(kit::StringEncoding encoding)
{
    AmpCodes();   // built here, on the main thread, before any page decodes text
    // An encoding that cannot be used here is ignored, and the earlier default stays in force.
    if (kit::isEncodingAvailable(encoding))
        sDefaultEncoding.store(encoding);
}

kit::StringEncoding MQHTMLObject::defaultEncoding()
{
    return sDefaultEncoding.load();
}

// Loaded once, on the first call, and owned by the static. The result can be null, which
// cfEncoding() checks before it looks up a charset name.
const MQStringResource *MQHTMLObject::sharedStrings()
{
    static const std::unique_ptr<MQStringResource> strings =
        MQStringResource::stringResource(QStringLiteral("textresources"));
    return strings.get();
}

// A charset named in the page's own Content-Type wins. The frames are asked only when that header
// is present and names none. Null means that nothing was declared, and cfEncoding() then goes on
// to its other sources.
QString MQHTMLObject::characterSet()
{
    if (!mHTTP)
        return QString();
    const QString type = mHTTP->header(QStringLiteral("Content-Type"));
    if (type.isNull())
        return QString();
    const QString charset = MQUtility::attributeNamed(QStringLiteral("charset"), type, true);
    if (!charset.isNull())
        return withoutTrailingSemicolons(charset);
    if (mFrameSet)
        return mFrameSet->characterSet();
    return QString();
}

// Tries in turn the declared charset, the document tree, a UTF-8 check and the default encoding. A
// source is passed over if its encoding is unknown or not available here, so a charset in the
// header does not by itself end the search.
kit::StringEncoding MQHTMLObject::cfEncoding()
{
    if (const kit::StringEncoding settled = mEncoding.load(); settled != kit::kStringEncodingInvalid)
        return settled;
    kit::StringEncoding encoding = kit::kStringEncodingInvalid;
    // The charset of the main resource's Content-Type (META http-equiv included).
    const QString charset = characterSet();
    if (!charset.isNull()) {
        encoding = kit::encodingForIANACharsetName(charset);
        if (encoding == kit::kStringEncodingInvalid) {
            if (const MQStringResource *strings = sharedStrings()) {
                // Names the kit does not know are looked up in lower case in the "encodingValues"
                // table. Index 0 means not found; otherwise column 2 holds the encoding as a
                // decimal number.
                const uint line = strings->getIndexOfNamedString(charset.toLower(), QStringLiteral("encodingValues"));
                if (line != 0) {
                    const QString value = strings->getStringAtIndex(line, 2);
                    if (!value.isEmpty())
                        encoding = kit::StringEncoding(value.toUInt());
                }
            }
        }
    }
    // Then what the document tree found (META charset).
    if ((encoding == kit::kStringEncodingInvalid || !kit::isEncodingAvailable(encoding)) && isHTML() == EIsHTML::Yes) {
        encoding = kit::kStringEncodingInvalid;
        if (HTMLParser *parser = htmlParser()) {
            QMutexLocker locker(&mLock);
            // The first declared encoding that is available wins; later ones are not looked at.
            for (kit::StringEncoding declared : parser->documentTree()->stringEncodings()) {
                if (kit::isEncodingAvailable(declared)) {
                    encoding = declared;
                    break;
                }
            }
        }
    }
    // Nothing declared: bytes that are valid UTF-8 and not plain ASCII are
    // UTF-8 (no other encoding in use makes such text by chance), as plain
    // text is read.
    if (encoding == kit::kStringEncodingInvalid || !kit::isEncodingAvailable(encoding)) {
        const Bytes bytes = data();
        encoding = defaultEncoding();
        if (bytes && !bytes->isEmpty()) {
            const QByteArrayView view(*bytes);
            // Pure ASCII bytes are valid UTF-8 as well but prove nothing, so at least one byte of
            // 0x80 or above is required. "caf" followed by C3 A9 is read as UTF-8, while "caf"
            // followed by a lone E9 is not valid UTF-8 and gets the default encoding.
            const bool nonASCII = std::any_of(view.begin(), view.end(), [](char c) { return uchar(c) >= 0x80; });
            if (nonASCII && view.isValidUtf8())
                encoding = kit::StringEncodingUTF8;
        }
    }
    // The answer is fixed only once the main resource is no longer pending. Kept earlier, a guess
    // from missing headers or partial bytes would hold for the complete page.
    if (mHTTP && !mHTTP->isPending())
        mEncoding.store(encoding);
    return encoding;
}

kit::StringEncoding MQHTMLObject::cocoaEncoding()
{
    const kit::StringEncoding encoding = cfEncoding();
    return kit::isEncodingAvailable(encoding) ? encoding : kit::defaultCStringEncoding();
}

QString MQHTMLObject::title()
{
    const HTMLFlatEntityList *flat = flatEntityTree();
    if (!flat)
        return QString();
    const qsizetype titleIndex = flat->indexOfElementOfKind(EHTMLElement_TITLE);
    if (titleIndex < 0)
        return QString();
    // The text is normally a child of the TITLE element. If it has no text child, the entity right
    // after it in the flat list is used, provided that it is text: with TITLE at index 5, that is
    // index 6.
    HTMLTreeNode *text = flat->elementAt(titleIndex)->firstChildEntityOfKind(EHTMLEntity_Text);
    if (!text && titleIndex + 1 < flat->size() && flat->entityKindAt(titleIndex + 1) == EHTMLEntity_Text)
        text = flat->nodeAt(titleIndex + 1);
    if (!text)
        return QString();
    const Bytes bytes = data();
    // The range holds offsets into the raw bytes, so the decoding starts from data() and not from
    // text that is already decoded.
    return fullyDecodedTextFromData(*bytes, text->range().location, text->range().length, cocoaEncoding(), 0, nullptr);
}

QString MQHTMLObject::visibleText()
{
    // The lock is held while cocoaEncoding() runs, which can reach htmlParser() and take mLock
    // again on the same thread. mLock therefore has to be a recursive mutex.
    QMutexLocker locker(&mLock);
    if (!mVisibleString.isNull())
        return mVisibleString;
    if (!mHTTP || mHTTP->isPending() || isHTML() != EIsHTML::Yes)
        return QString();
    // The text of a frameset is gathered afresh on each call and not kept in mVisibleString, as
    // its frames may still be loading.
    if (mFrameSet)
        return mFrameSet->visibleText();
    const Bytes bytes = data();
    if (!bytes)
        return QString();
    bool ok = false;
    QString text = kit::decodeBytes(*bytes, cocoaEncoding(), &ok);
    // Latin-1 gives a character for every byte, so this fallback cannot fail, though bytes of
    // another encoding come out as the wrong letters.
    if (!ok || text.isNull())
        text = QString::fromLatin1(*bytes);
    if (!isPlainText())
        text = replaceAmpersandCodes(MarlquistStringExtensions::stringByDeletingHTMLTags(text));
    mVisibleString = MarlquistStringExtensions::continuousParagraphCollapsingWhitespace(text, true);
    return mVisibleString;
}

// ---- Data and status --------------------------------------------------------

void MQHTMLObject::statusChange()
{
    if (!mHTTP)
        return;
    bool refreshed = false;
    // An Unknown answer goes on as well; only a definite No skips the refresh tag and the
    // frameset. When the refresh was handled, no frameset is built and the owner is not told about
    // this status.
    if ((mHTTP->currentStatus() & MQHTTPObject::MQHTTPStatusLoaded) && isHTML() != EIsHTML::No) {
        refreshed = handleRefreshTag();
        if (!refreshed)
            setUpFrameSet();
    }
    // A frameset page stays silent here, because its own document being loaded says nothing about
    // its frames; frameInFramesetStatusChanged() notifies the owner later.
    if (!isFrameSet() && !refreshed && (mHTTP->currentStatus() & mNotificationMask) && mNotifyObject &&
        mNotifyMethod) {
        // A copy is called because the owner may clear or replace the registration from inside the
        // callback, which would destroy the function while it runs.
        const NotifyMethod method = mNotifyMethod;
        method(*this);
    }
}

// Runs for each frame that loads or fails. The flag is set before the owner is called, so the
// owner hears once, even if a later frame status or the callback itself leads back here.
void MQHTMLObject::frameInFramesetStatusChanged(MQHTMLObject &)
{
    if (mAllFramesLoaded)
        return;
    if (mFrameSet && mFrameSet->allFramesHTMLLoaded()) {
        mAllFramesLoaded = true;
        if (mNotifyObject && mNotifyMethod) {
            const NotifyMethod method = mNotifyMethod;
            method(*this);
        }
    }
}

void MQHTMLObject::setUpFrameSet()
{
    if (isHTML() == EIsHTML::No)
        return;
    const HTMLFlatEntityList *flat = flatEntityTree();
    const qsizetype first = flat ? flat->indexOfElementOfKind(EHTMLElement_FRAMESET) : -1;
    // A page whose new data holds no FRAMESET drops the frameset it had and becomes an ordinary
    // page.
    if (first < 0) {
        mFrameSet.reset();
        return;
    }
    QStringList ancestry = mFrameAncestry;
    ancestry.append(URLString());
    // Open framesets; a null entry stands for one nested too deep, whose
    // frames are left out.
    std::vector<std::shared_ptr<MQHTMLFrameSet>> stack;
    for (qsizetype i = first; i < flat->size(); ++i) {
        const qint32 entity = flat->entityKindAt(i);
        const qint32 kind = flat->elementKindAt(i);
        HTMLTreeNode *node = flat->nodeAt(i);
        if (entity == EHTMLEntity_StartTag && kind == EHTMLElement_FRAMESET) {
            // A frameset that is too deep, or lies inside a skipped one, still pushes an entry.
            // Its end tag then pops that null entry and not the enclosing frameset, which keeps
            // the tags after it at the right level.
            if (stack.size() >= size_t(kMaxFrameDepth) || (!stack.empty() && !stack.back())) {
                stack.push_back(nullptr);
                continue;
            }
            auto frameSet = std::make_shared<MQHTMLFrameSet>();
            if (stack.empty())
                mFrameSet = frameSet;
            else
                stack.back()->appendFrame(frameSet);
            stack.push_back(frameSet);
            auto *element = static_cast<HTMLElementNode *>(node);
            const QString rows = element->attributeForKey(u"rows");
            if (!rows.isNull())
                frameSet->setUpRowsFromString(rows);
            const QString cols = element->attributeForKey(u"cols");
            if (!cols.isNull())
                frameSet->setUpColumnsFromString(cols);
            // Called after both attributes are read, so that it sees the final rows and columns.
            // With an attribute missing, the constructor's single relative row or column stands.
            frameSet->assignPercentagesToAutos();
            // The order matters: "frameborder" is read second and replaces the value from "border"
            // when an element has both.
            for (const char16_t *name : {u"border", u"frameborder"}) {
                const QString value = element->attributeForKey(QStringView(name));
                if (!value.isNull())
                    frameSet->setFrameBorderPixels(MQUtility::intValueWithYesNoForString(value));
            }
            const QString spacing = element->attributeForKey(u"framespacing");
            if (!spacing.isNull())
                frameSet->setFrameSpacingPixels(spacing.trimmed().toInt());
        } else if (entity == EHTMLEntity_EndTag && (kind & ~kHTMLEndTagKindBit) == EHTMLElement_FRAMESET) {
            if (stack.empty())
                continue;
            if (stack.back())
                stack.back()->dropUnsetFrames();
            stack.pop_back();
            // The outermost frameset is closed, so anything after it is ignored, including a
            // second FRAMESET beside it.
            if (stack.empty())
                break;
        } else if (entity == EHTMLEntity_StartTag && kind == EHTMLElement_FRAME) {
            if (stack.empty() || !stack.back())
                continue;
            auto *element = static_cast<HTMLElementNode *>(node);
            auto frame = std::make_shared<MQHTMLFrame>();
            const QString border = element->attributeForKey(u"frameborder");
            if (!border.isNull())
                frame->setFrameBorderPixels(MQUtility::intValueWithYesNoForString(border));
            const QString marginHeight = element->attributeForKey(u"marginheight");
            if (!marginHeight.isNull())
                frame->setMarginHeightPixels(marginHeight.trimmed().toInt());
            const QString marginWidth = element->attributeForKey(u"marginwidth");
            if (!marginWidth.isNull())
                frame->setMarginWidthPixels(marginWidth.trimmed().toInt());
            frame->setName(element->attributeForKey(u"name"));
            frame->setTitle(element->attributeForKey(u"title"));
            const QString scrolling = element->attributeForKey(u"scrolling");
            if (!scrolling.isNull())
                frame->setScrollModeFromString(scrolling);
            const QString source = element->URLStringAttributeForKey(u"src");
            const auto &page = frame->HTMLObject();
            QString url;
            if (!source.isEmpty())
                url = completeURL(replaceAmpersandCodes(source));
            if (!url.isEmpty() && mayShowFrame(url)) {
                // Authenticator, callback and ancestry go in before the URL: setUpWithURLString()
                // passes the authenticator to the request it makes, and the ancestry must be known
                // by the time the frame page builds a frameset of its own.
                page->setAuthenticator(mAuthenticationController);
                page->setNotifyMethod([this](MQHTMLObject &framePage) { frameInFramesetStatusChanged(framePage); },
                                      this, kFrameMask);
                page->setFrameAncestry(ancestry);
                page->setUpWithURLString(url);
            } else {
                // No source, or the page itself or one of its framesets again:
                // an empty frame that is loaded at once.
                auto empty = std::make_shared<MQHTTPObject>(url);
                empty->setStatus(MQHTTPObject::MQHTTPStatusLoaded);
                page->setHTTPObject(empty);
            }
            stack.back()->appendFrame(frame);
        }
    }
    // Covers a document that ends before its outer FRAMESET is closed, in which case the end tag
    // branch did not run for it.
    if (mFrameSet)
        mFrameSet->dropUnsetFrames();
}

// Fills the page from captured resources in place of a network load. Resources without an entry
// for this URL leave the HTTP object alone, but the maps are still kept or passed on to the
// frames.
void MQHTMLObject::setChildDataFromResources(const ResourceDictionary &resources, const QVariantMap &headers,
                                             const QVariantMap &redirections)
{
    const QString url = URLString();
    if (mHTTP && !url.isNull()) {
        auto found = resources.constFind(url);
        // Captured data may be keyed by the text the page was made from
        // (a path, before it became a file URL).
        if (found == resources.constEnd() && !mRequestedURLString.isEmpty())
            found = resources.constFind(mRequestedURLString);
        if (found != resources.constEnd() && found.value()) {
            const QVariant fields = headers.value(url);
            if (fields.typeId() == QMetaType::QVariantMap)
                mHTTP->setAllHeaderFields(fields.toMap());
            // Headers and data are both in place before the status changes, since statusChange()
            // reads them when Loaded arrives. It may also build the frameset at that moment, so
            // the isFrameSet() test has to come after this block.
            mHTTP->setData(found.value());
            if (mHTTP->currentStatus() != MQHTTPObject::MQHTTPStatusLoaded)
                mHTTP->setStatus(MQHTTPObject::MQHTTPStatusLoaded);
        }
    }
    if (!isFrameSet()) {
        mResources = resources;
        mHeaders = headers;
        mRedirections = redirections;
        mCachedMediaHTTPObjects.reset();
        // The link lists are worked out when first asked for (linkHREFs,
        // linkDescriptions): rendering never reads them, and resolving and
        // decoding every link of every page as its data arrives was a sixth
        // of the time a page took to render.
        mLinkHREFs.reset();
        mLinkDescs.reset();
    } else {
        // The frames get this page's ancestry with its own URL added, the same path that
        // setUpFrameSet() gives them, so that the check for repeated pages holds here too.
        QStringList ancestry = mFrameAncestry;
        ancestry.append(url);
        mFrameSet->setChildDataFromResources(resources, headers, redirections, ancestry);
        // The frames may all have been loaded by the call above. If so, this tells the owner now,
        // unless it has been told already.
        frameInFramesetStatusChanged(*this);
    }
}

MQHTMLObject::ResourceDictionary MQHTMLObject::resourceDictionary()
{
    if (mResources)
        return *mResources;
    ResourceDictionary dictionary;
    if (const Bytes bytes = data(); bytes && !URLString().isNull())
        dictionary.insert(URLString(), bytes);
    const auto items = media();
    // Runs backwards because insert() replaces an equal key, which leaves the earliest item in
    // place: of media a1, b, a2, where a1 and a2 share a URL, a1 is kept. A media item with the
    // page's own URL replaces the page's bytes.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const auto &item = items.at(i);
        if (item->data() && !item->URLString().isNull())
            dictionary.insert(item->URLString(), item->data());
    }
    return dictionary;
}

// Two missing data objects count as equal; one missing and one present do not. Media are compared
// by position, so the same items in another order make the pages differ. URLs and headers play no
// part.
bool MQHTMLObject::hasExactSameDataAs(MQHTMLObject &other)
{
    const Bytes mine = data();
    const Bytes theirs = other.data();
    if (mine != theirs && (!mine || !theirs || *mine != *theirs))
        return false;
    const auto myMedia = media();
    const auto theirMedia = other.media();
    if (myMedia.size() != theirMedia.size())
        return false;
    for (qsizetype i = 0; i < myMedia.size(); ++i) {
        const Bytes a = myMedia.at(i)->data();
        const Bytes b = theirMedia.at(i)->data();
        if (a == b)
            continue;
        if (!a || !b || *a != *b)
            return false;
    }
    return true;
}

// ---- Archive ----------------------------------------------------------------

void MQHTMLObject::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    coder.encodeObject(kit::variantFromArchivable(mHTTP), QStringLiteral("http"));
    if (mFrameSet)
        coder.encodeObject(kit::variantFromArchivable(mFrameSet), QStringLiteral("frameSet"));
    coder.encodeObject(mCreationDate.isValid() ? QVariant(mCreationDate) : QVariant(), QStringLiteral("creationDate"));
    QVariantMap references;
    if (mResources) {
        for (auto it = mResources->constBegin(); it != mResources->constEnd(); ++it) {
            // Keys that become equal once rewritten share one entry, and the one later in map
            // order is kept. Resources without bytes are left out.
            if (it.value())
                references.insert(MQPageHelpers::urlStringWithoutCredentials(it.key()),
                                  PFSharedDataController::referenceString(it.value()));
        }
    }
    coder.encodeObject(references, QStringLiteral("resourcePtrs"));
    QVariant headers;
    if (mHeaders) {
        QVariantMap kept;
        for (auto it = mHeaders->constBegin(); it != mHeaders->constEnd(); ++it)
            kept.insert(MQPageHelpers::urlStringWithoutCredentials(it.key()),
                        MQPageHelpers::headerFieldsForArchive(it.value().toMap()));
        headers = kept;
    }
    coder.encodeObject(headers, QStringLiteral("headers"));
    coder.encodeObject(MQPageHelpers::valueForArchive(mRedirections), QStringLiteral("redirections"));
    // The link lists are made when first asked for; an archive holds them
    // all the same, as it always did.
    auto *self = const_cast<MQHTMLObject *>(this);
    if (const QStringList hrefs = self->linkHREFs(); !hrefs.isEmpty())
        coder.encodeObject(MQPageHelpers::valueForArchive(hrefs), QStringLiteral("linkHREFs"));
    if (const QStringList descriptions = self->linkDescriptions(); !descriptions.isEmpty())
        coder.encodeObject(descriptions, QStringLiteral("linkDescs"));
    // Unknown is written as no key at all, and decodeWithCoder() takes a missing key as -1.
    if (const EIsHTML isHTML = mIsHTML.load(); isHTML != EIsHTML::Unknown)
        coder.encodeInt32(qint32(isHTML), QStringLiteral("isHTML"));
}

namespace {
// A stack of the pages this thread is decoding now, innermost last. A frameset's frames hold pages
// of their own, so decoding can nest, and being thread_local it needs no lock.
thread_local std::vector<const MQHTMLObject *> tDecodingPages;
} // namespace

bool MQHTMLObject::isBeingDecoded(const MQHTMLObject *page)
{
    return std::find(tDecodingPages.begin(), tDecodingPages.end(), page) != tDecodingPages.end();
}

bool MQHTMLObject::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    tDecodingPages.push_back(this);
    // Pops the entry on every way out, an exception included, so no stale page pointer stays on
    // the stack.
    struct Popper {
        ~Popper() { tDecodingPages.pop_back(); }
    } popper;
    mHTTP = coder.decodeObjectOfClass<MQHTTPObject>(QStringLiteral("http"));
    mFrameSet = coder.decodeObjectOfClass<MQHTMLFrameSet>(QStringLiteral("frameSet"));
    const QVariant date = coder.decodeObjectForKey(QStringLiteral("creationDate"));
    mCreationDate = date.typeId() == QMetaType::QDateTime ? date.toDateTime() : QDateTime();

    auto store = PFSharedDataController::unarchiveSharedDataController();
    const QVariant references = coder.decodeObjectForKey(QStringLiteral("resourcePtrs"));
    ResourceDictionary resources;
    if (references.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = references.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!store || it.value().typeId() != QMetaType::QString)
                continue;
            // A reference the store cannot resolve is skipped, and the document still opens
            // without that resource.
            if (Bytes bytes = store->dataForReference(it.value().toString()))
                resources.insert(it.key(), bytes);
        }
    } else {
        // Older documents kept the bytes themselves.
        const QVariantMap map = coder.decodeObjectForKey(QStringLiteral("resources")).toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (it.value().typeId() != QMetaType::QByteArray)
                continue;
            const QByteArray bytes = it.value().toByteArray();
            resources.insert(it.key(), store ? store->shareData(bytes) : std::make_shared<const QByteArray>(bytes));
        }
    }
    // Set even when empty, so that resourceDictionary() on a decoded page returns this map and
    // does not gather one from the media.
    mResources = resources;

    const QVariant headers = coder.decodeObjectForKey(QStringLiteral("headers"));
    if (headers.typeId() == QMetaType::QVariantMap) {
        mHeaders = headers.toMap();
    } else if (coder.containsValueForKey(QStringLiteral("responses"))) {
        // Older documents kept the archived system responses.
        const QVariant responses = coder.decodeObjectForKey(QStringLiteral("responses"));
        if (responses.typeId() == QMetaType::QVariantMap) {
            QVariantMap fields;
            const QVariantMap map = responses.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                auto response = std::dynamic_pointer_cast<MQURLResponse>(kit::archivableFromVariant(it.value()));
                if (response && response->isHTTPResponse())
                    fields.insert(it.key(), response->allHeaderFields());
            }
            mHeaders = fields;
        } else {
            qWarning("<MQHTMLObject %p> cannot decode responses", static_cast<const void *>(this));
        }
    }
    mRedirections = coder.decodeObjectForKey(QStringLiteral("redirections"));
    // The link lists are kept as the archive has them only as the pair they
    // are written as: two lists of one length. One without the other, or
    // two that do not match, are dropped and made again from the page's
    // bytes when first asked for. Kept half, a save wrote the kept list
    // beside a rebuilt one and the next save the rebuilt pair: two saves of
    // one document gave different bytes.
    const QVariant hrefs = coder.decodeObjectForKey(QStringLiteral("linkHREFs"));
    const QVariant descriptions = coder.decodeObjectForKey(QStringLiteral("linkDescs"));
    auto isList = [](const QVariant &value) {
        return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
    };
    if (isList(hrefs) && isList(descriptions)) {
        QStringList hrefList = hrefs.toStringList();
        QStringList descriptionList = descriptions.toStringList();
        if (hrefList.size() == descriptionList.size()) {
            mLinkHREFs = std::move(hrefList);
            mLinkDescs = std::move(descriptionList);
        }
    }
    const int isHTML =
        coder.containsValueForKey(QStringLiteral("isHTML")) ? coder.decodeInt32ForKey(QStringLiteral("isHTML")) : -1;
    // Values outside -1 to 1 become Unknown before the cast, so a stored 7 cannot turn into an
    // enum value without meaning; isHTML() then works out the answer anew.
    mIsHTML.store((isHTML > 1 || isHTML < -1) ? EIsHTML::Unknown : EIsHTML(isHTML));

    // Callbacks are not archived, so whoever decodes a page has to register again. The encoding is
    // cleared too, and cfEncoding() finds it again from the decoded resource.
    mNotifyMethod = nullptr;
    mNotifyObject = nullptr;
    mNotificationMask = 0;
    mEncoding.store(kit::kStringEncodingInvalid);
    return true;
}

void MQHTMLObject::installDOMTextDecoder()
{
    // A function-local static is built on first use, so it exists even when this runs during
    // static initialisation. It must last as long as the program does, since the address is handed
    // out as the shared decoder.
    static const PageTextDecoder decoder;
    DOMTextDecoder::setShared(&decoder);
}

// Has to run before a document is read, because the unarchiver makes its objects from the class
// names registered here. The names are those stored in archives, so changing one would leave
// existing documents unreadable.
void MQHTMLObject::registerArchiveClasses()
{
    AmpCodes();   // built on the main thread, with the live overrides
    kit::KeyedUnarchiver::registerClass(QStringLiteral("MQHTMLObject"), [] { return std::make_shared<MQHTMLObject>(); });
    kit::KeyedUnarchiver::registerClass(QStringLiteral("MQHTMLFrame"), [] { return std::make_shared<MQHTMLFrame>(); });
    kit::KeyedUnarchiver::registerClass(QStringLiteral("MQHTMLFrameSet"),
                                        [] { return std::make_shared<MQHTMLFrameSet>(); });
    MQHTTPObject::registerArchiveClass();
    MQStringResource::registerArchiveClass();
    PFArchivableURLResponse::registerArchiveClasses();
}

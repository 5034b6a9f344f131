#pragma once

// One captured page: its main resource, the bytes, header fields and
// redirections of everything captured with it (by URL string), its frameset,
// its creation date, and what is derived from it on demand (kind, encoding,
// title, visible text, parse tree, links, media, style sheets).
//
// Entries and browser pages hold pages through std::shared_ptr; a frame owns
// the page it shows. Pages are built and filled on the main thread and read
// by the render thread while their entry renders; what is made on demand is
// made under the page's own lock, so both threads may ask.

#include "dom/css/CSSParserDelegate.h"
#include "dom/html/HTMLRange.h"
#include "kit/archive/Archivable.h"
#include "kit/encoding/StringEncoding.h"
#include "page/capture/PFSharedDataController.h"
#include "util/EIsHTML.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class HTMLFlatEntityList;
class HTMLElementNode;
class HTMLParser;
class HTMLTreeNode;
class MQAuthenticateController;
class MQHTMLFrameSet;
class MQHTTPObject;
class MQStringResource;

class MQHTMLObject : public kit::Archivable, public CSSParserDelegate
{
public:
    using Bytes = PFSharedDataController::Bytes;
    // URL string -> bytes of a captured resource; the main page is under its own URL string.
    using ResourceDictionary = QMap<QString, Bytes>;
    // The owner's callback gets the page whose state changed.
    using NotifyMethod = std::function<void(MQHTMLObject &)>;

    // A page reads at most this many style sheets (links and imports
    // together, each URL once) and this many bytes of them; past either the
    // parser gets no more sheets.
    static constexpr int kMaxStyleSheetsPerPage = 256;
    static constexpr qint64 kMaxStyleSheetBytesPerPage = qint64(16) << 20;

    // Frames nest at most this deep; a frame showing a page already on its
    // path (the frameset itself, or any cycle of frames) stays empty.
    static constexpr int kMaxFrameDepth = 16;
    // At most this many frame pages are built for one page and all its
    // frames; a frame past it stays empty. Frames naming one URL share its page.
    static constexpr int kMaxFramePagesPerPage = 256;

    MQHTMLObject();
    ~MQHTMLObject() override;
    MQHTMLObject(const MQHTMLObject &) = delete;
    MQHTMLObject &operator=(const MQHTMLObject &) = delete;

    // A page for a URL (cut at its '#', "http://" put in front of text
    // without ':'), its main resource To Load; null for null or empty text.
    static std::shared_ptr<MQHTMLObject> initWithURLString(const QString &urlString);
    // Sets up an empty page for a URL as initWithURLString does.
    void setUpWithURLString(const QString &urlString);
    // A new page with this page's captured data, creation date, a copy of the
    // main resource, the same frameset (shared) and the same owner callback.
    std::shared_ptr<MQHTMLObject> copy() const;
    QString description() const;

    // Accessors
    const std::shared_ptr<MQHTTPObject> &HTTPObject() const { return mHTTP; }
    void setHTTPObject(std::shared_ptr<MQHTTPObject> object);
    Bytes data() const;
    QString URLString() const;
    const QDateTime &creationDate() const { return mCreationDate; }
    void setCreationDate(const QDateTime &date) { mCreationDate = date; }
    const std::shared_ptr<MQHTMLFrameSet> &frameSet() const { return mFrameSet; }
    bool isFrameSet() const { return mFrameSet != nullptr; }
    void setAuthenticator(MQAuthenticateController *controller);
    MQAuthenticateController *authenticator() const { return mAuthenticationController; }
    // Registers the owner's callback; the object only identifies the owner.
    void setNotifyMethod(NotifyMethod method, const void *object, qint32 mask);
    const void *notifyObject() const { return mNotifyObject; }
    qint32 notificationMask() const { return mNotificationMask; }
    // The parser over the main bytes, made on first use; null without bytes.
    HTMLParser *htmlParser();
    // Takes over the parse `other` has made of its main bytes, to serve as
    // this page's parser when its own main bytes come and are the same (a
    // page made only to find what the bytes name need not have them parsed
    // twice); other bytes get a parse of their own. `other` parses again
    // when asked. A parse whose style sheets were read is not taken.
    void adoptParseOf(MQHTMLObject &other);

    // Kind tests
    bool isLoaded() const;
    EIsHTML isHTML();
    bool isPlainText();
    bool isImage() const;
    bool isWordDocument() const;
    QStringList frameURLStrings() const;   // empty for none

    // Comparing URLs. Servers compare scheme, host and port exactly; domains
    // compare registrable domains.
    bool isSameURLAs(const QString &urlString) const;
    bool isSameServerAs(const QString &urlString) const;
    bool isSameDomainAs(const QString &urlString) const;

    // Text and encoding
    QString title();
    QString visibleText();
    QString characterSet();
    kit::StringEncoding cfEncoding();
    kit::StringEncoding cocoaEncoding();
    static void setDefaultEncoding(kit::StringEncoding encoding);
    static kit::StringEncoding defaultEncoding();
    static const MQStringResource *sharedStrings();

    // Data and status
    void setChildDataFromResources(const ResourceDictionary &resources, const QVariantMap &headers,
                                   const QVariantMap &redirections);
    ResourceDictionary resourceDictionary();
    bool hasExactSameDataAs(MQHTMLObject &other);
    void statusChange();
    void frameInFramesetStatusChanged(MQHTMLObject &framePage);
    bool handleRefreshTag() { return false; }
    void setUpFrameSet();
    const std::optional<QVariantMap> &headerDictionary() const { return mHeaders; }
    const QVariant &redirections() const { return mRedirections; }

    // URLs, links, media and style sheets
    QString baseURL();
    // The URL the page's own references resolve against: the page's URL while
    // the base is the folder its URL implies (against the folder, "#name" or
    // "?query" would name the folder; every other reference resolves alike
    // against either), else the base.
    QString referenceBaseURL();
    static QString baseURLStringForURLString(const QString &urlString);
    QString completeURL(const QString &urlString);
    Bytes dataFromResourcesForURLString(const QString &urlString);
    QStringList linkHREFs();
    QStringList linkDescriptions();
    void setUpLinksArrays();
    // The index of the end tag that closes the start tag at `entity` in the
    // flat entity list, -1 for none; the page bytes of the text between them.
    static qsizetype endTagForFlatEntityTreeElement(const HTMLFlatEntityList &flat, qsizetype entity);
    QByteArray accumulatedTextDataForFlatEntityTreeElement(const HTMLFlatEntityList &flat, qsizetype entity) const;
    QList<std::shared_ptr<MQHTTPObject>> media();
    QStringList mediaURLsWhichLackData();
    QStringList referencedURLStringsExcludingHyperLinks();
    static bool isInUnwantedDomain(const QString &urlString);
    void parseCSS();
    HTMLParser *HTMLParserWithParsedCSS();
    QByteArray dataForCSSFromURL(const QUrl &url) override;
    // The platform web engine's own conversion is never used here.
    bool webKitWillCrashTryingToCreateAnAttributedString() { return false; }

    // Character references and page text (class-level). A reference's result
    // is a code point: astral references give one, lone surrogates U+FFFD;
    // 0 means no reference starts there. *codeLength gets the characters it
    // takes, the closing ';' included.
    static char32_t ampersandCodeEquivalentAt(qsizetype index, QStringView string, qsizetype *codeLength);
    static char32_t ampersandCodeEquivalentAt(qsizetype offset, const QByteArray &data, qsizetype *codeLength);
    static QString replaceAmpersandCodes(const QString &string);
    static QString replaceNonASCIIWithAmpersandCodes(const QString &string);
    // The bytes of the range decoded in the encoding (one character per byte
    // when they do not decode), references replaced, C1 codes read as
    // Windows-1252, white space collapsed by the CSS white-space code with the
    // preceding text `following` taken into account. Null for an empty range.
    // Has the DOM utilities and the inspector decode text nodes as pages do.
    // Runs by itself before main() wherever this class is linked; a program
    // that uses the DOM utilities without captured pages may call it.
    static void installDOMTextDecoder();
    static QString fullyDecodedTextFromData(const QByteArray &data, qsizetype location, qsizetype length,
                                            kit::StringEncoding encoding, int whitespaceStyle,
                                            const QString *following);
    static QString fullyDecodedTextFromData(const QByteArray &data, HTMLRange range, kit::StringEncoding encoding,
                                            int whitespaceStyle, const QString *following)
    {
        return fullyDecodedTextFromData(data, qsizetype(range.location), qsizetype(range.length), encoding,
                                        whitespaceStyle, following);
    }
    // The decoded text of the range appended to `text`, which it continues
    // (what appending fullyDecodedTextFromData(..., &text) gives), written in
    // place where it can be.
    static void appendFullyDecodedTextFromData(const QByteArray &data, HTMLRange range, kit::StringEncoding encoding,
                                               int whitespaceStyle, QString &text);
    // The same for a string whose characters stand for bytes (attribute
    // values); null for a null string or a character above U+00FF.
    static QString fullyDecodedTextFromEncodedString(const QString &string, kit::StringEncoding encoding,
                                                     int whitespaceStyle, const QString *following);

    // Archiving
    QString archiveClassName() const override { return QStringLiteral("MQHTMLObject"); }
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;
    // Registers every class a captured page archives (pages, HTTP objects,
    // frames, framesets, string resources, archived responses); part of
    // registerPageArchiveClasses (page/PageArchiveClasses.h), which callers use.
    static void registerArchiveClasses();
    // Whether `page` is being decoded on this thread (its decodeWithCoder
    // has begun and not ended): what refers to it then lies inside it.
    static bool isBeingDecoded(const MQHTMLObject *page);

    // The URL strings of the pages this one is a frame of, outermost first.
    const QStringList &frameAncestry() const { return mFrameAncestry; }
    void setFrameAncestry(const QStringList &ancestry) { mFrameAncestry = ancestry; }
    // Whether a frame of this page may show the page at `urlString`.
    bool mayShowFrame(const QString &urlString) const;

private:
    static QString decodeRun(const QString &text, int whitespaceStyle, const QString *following);
    const HTMLFlatEntityList *flatEntityTree();
    void registerMainResourceCallback();
    QString linkDescriptionForEntity(const HTMLFlatEntityList &flat, qsizetype entity, kit::StringEncoding encoding);

    std::shared_ptr<MQHTTPObject> mHTTP;
    QString mVisibleString;
    std::optional<QStringList> mLinkHREFs;
    std::optional<QStringList> mLinkDescs;
    std::optional<QList<std::shared_ptr<MQHTTPObject>>> mCachedMediaHTTPObjects;
    std::optional<QStringList> mCachedReferencedURLStrings;
    std::optional<ResourceDictionary> mResources;
    std::optional<QVariantMap> mHeaders;
    QVariant mRedirections;
    QString mBaseURL;
    std::shared_ptr<MQHTMLFrameSet> mFrameSet;
    QDateTime mCreationDate;
    bool mAllFramesLoaded = false;
    qint32 mNotificationMask = 0;
    const void *mNotifyObject = nullptr;
    NotifyMethod mNotifyMethod;
    MQAuthenticateController *mAuthenticationController = nullptr;
    std::atomic<EIsHTML> mIsHTML{EIsHTML::Unknown};
    std::atomic<kit::StringEncoding> mEncoding{kit::kStringEncodingInvalid};
    std::unique_ptr<HTMLParser> mHTMLParser;
    // A parse taken from another page, and the bytes it is of.
    std::unique_ptr<HTMLParser> mAdoptedParser;
    Bytes mAdoptedBytes;
    bool mCSSParsed = false;
    QStringList mFrameAncestry;
    QString mRequestedURLString;
    class StyleSheetReader;
    std::shared_ptr<CSSParserDelegate> mStyleSheetReader;
    // The resources by case-folded URL, and the dictionary they were made from.
    std::optional<QHash<QString, Bytes>> mFoldedResources;
    ResourceDictionary mFoldedResourcesSource;   // the text setUpWithURLString made the URL from
    mutable QRecursiveMutex mLock;
};

#pragma once

// The shared toolbox: class-level operations used all over the application.
// This header holds the forgiving scanner over raw page bytes (whether bytes
// look like HTML, what a tag's attribute says, what a header parameter
// names), URL and file helpers, answers about the machine, and the shared
// cache of byte blocks.
//
// Page bytes are read as 8-bit text in the system's default 8-bit encoding
// (ISO Latin 1 here); matching folds only the ASCII letters; a tag ends at
// the first ">" byte, even inside a quoted value; and an attribute is found
// by a plain substring search over the tag text. Searches answer -1 when they
// find nothing. No operation keeps state between calls unless it says so.

#include "util/EIsHTML.h"
#include "util/MQAlias.h"

#include <QByteArray>
#include <QDateTime>
#include <QFlags>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QColor;
class QFont;
class QGraphicsItem;
class QIcon;
class QImage;
class QNetworkRequest;
class QPainter;
class QPoint;
class QRect;
class QRectF;
class QWidget;

class MQUtility
{
public:
    MQUtility() = delete;

    // ---- Raw-HTML byte scanning -------------------------------------------

    // Options of the attribute look-ups.
    enum AttributeOption : quint32 {
        AttributeTrimmedLowerCase = 0,
        AttributeKeepWhiteSpace = 1, // else characters <= 32 are trimmed at both ends
        AttributeKeepCase = 2,       // else the value is lower-cased
    };
    using AttributeOptions = QFlags<AttributeOption>;

    // The offset of the first match of `needle` (as Latin 1 bytes) in `data`
    // at or after `fromOffset`, ASCII letters folded; -1 when there is none.
    // An empty needle matches at the offset when the offset lies in the data.
    static int searchData(const QByteArray &data, const QString &needle, int fromOffset);

    // The index of the first case-insensitive match of `needle` in `string`
    // at or after `fromOffset`; -1 when there is none or the offset lies past
    // the end.
    static int searchString(const QString &string, const QString &needle, int fromOffset);

    // The bytes from `atOffset` up to the first byte that is one of
    // `delimiters` (with `exclusive`: the first byte that is NOT one of them),
    // as Latin 1 text; a null string when nothing is taken or an argument is
    // null.
    static QString stringToDelimiter(const QString &delimiters, const QByteArray &data, int atOffset,
                                     bool exclusive = false);
    // The same over the Latin 1 bytes of `string`; the offset counts those bytes.
    static QString stringToDelimiter(const QString &delimiters, const QString &string, int atOffset,
                                     bool exclusive = false);

    // Whether `string` holds `needle` at exactly `atOffset`, ignoring case.
    static bool stringHas(const QString &needle, const QString &string, int atOffset);

    // The value of attribute `name` of the tag whose "<" is at `atOffset` in
    // `data`, or a null string. The tag text runs to the first ">" (or the end
    // of the data) and is decoded in `encoding` (0: Latin 1; Latin 1 also when
    // that conversion fails).
    static QString tagAttribute(const QString &name, const QByteArray &data, int atOffset, quint32 encoding,
                                AttributeOptions options);
    // Latin 1, trimmed and lower-cased.
    static QString tagAttribute(const QString &name, const QByteArray &data, int atOffset);
    // Latin 1, case kept, trimmed when `stripWhiteSpace`.
    static QString tagAttribute(const QString &name, const QByteArray &data, int atOffset, bool stripWhiteSpace);
    static QString tagAttribute(const QString &name, const QByteArray &data, int atOffset, quint32 encoding,
                                bool stripWhiteSpace);

    // The value of name=value in `text` (a tag's text or a header value such
    // as «text/html; charset=utf-8»), or a null string. The name is found at
    // the start of the text or after a space or ";", with optional spaces
    // around "="; a quoted value runs to its closing quote, another to the
    // next space. An empty value reads as a missing one.
    static QString attributeNamed(const QString &name, const QString &text, AttributeOptions options);
    // Case kept, trimmed when `stripWhiteSpace`.
    static QString attributeNamed(const QString &name, const QString &text, bool stripWhiteSpace);

    // "id" and "class" of the tag at `atOffset` (trimmed, case kept), under
    // those keys; an empty map when the tag has neither.
    static QVariantMap dictionaryOfAttributesInData(const QByteArray &data, int atOffset);

    // The text without tags and control characters, runs of spaces collapsed
    // and leading spaces removed; a null string for an empty text.
    static QString stripTagsAndCRLFs(const QString &text);

    // Whether the bytes are HTML (too few bytes, or a short text with no
    // marker, cannot tell).
    static EIsHTML isHTMLData(const QByteArray &data);

    // 1 for "yes", 0 for "no" (any case), else the text's leading integer.
    static int intValueWithYesNoForString(const QString &text);

    // The hexadecimal number at the start of the text (white space and a 0x
    // prefix skipped), or nothing when no hexadecimal digit is there.
    static std::optional<quint32> hexStringValue(const QString &text);

    // Replaces in place every stretch of `text` from `openingText` through
    // `closingText` (both found ignoring case) by `replacement`; an opening
    // text without a closing one after it stays. When the closing text is
    // found where the opening one starts, the rest of the text is replaced.
    static void replaceTextIn(QString *text, const QString &openingText, const QString &closingText,
                              const QString &replacement);

    // ---- URLs, paths and files ------------------------------------------------

    // Existing percent escapes undone first (when the text holds a "%" and
    // they are well formed), then every character a URL may not hold escaped
    // as UTF-8 ("%" included); without `allowReserved` also ";/?:@&=+$," and
    // "#", so the result can stand between "=" and "&". Null for null.
    static QString stringWithSpecialCharactersPercentageEscaped(const QString &string, bool allowReserved);

    // The URL without its fragment; the URL itself when the fragment is
    // absent or empty.
    static QUrl URLWithoutFragment(const QUrl &url);
    // The request itself when its URL has no fragment, else a new request for
    // the URL without it with the same cache policy and transfer time-out
    // (nothing else is carried over).
    static QNetworkRequest requestWithoutFragment(const QNetworkRequest &request);

    // The URL text with "/" appended unless it ends in "/" or its last path
    // segment holds a ".". Null for null.
    static QString terminatedURLString(const QString &string);

    // The form body "k1=v1&k2=v2" of the string values, keys in `order` when
    // given (else the map's order), keys and values escaped for forms (a
    // space as %20); keys without a value are skipped. Empty bytes for no pairs.
    static QByteArray HTTPFromDictionary(const QVariantMap &dictionary,
                                         const std::optional<QStringList> &order = std::nullopt);

    // The file's type: here its file-name extension, or, for a file without
    // one, the usual extension of the type its contents show; null when the
    // path is empty, nothing is there, or the type has no extension.
    static QString fileTypeAtPath(const QString &path);
    // The desktop's icon for the file a file URL names; a null icon otherwise.
    static QIcon fileIconForURL(const QUrl &url);

    // Type tests by file type and extension (false when the file has no type,
    // so a missing file is of no type), except typeIsHTML (the first 16000
    // bytes look like HTML) and typeIsImage (the extension alone).
    static bool typeIsText(const QString &path);
    static bool typeIsHTML(const QString &path);
    static bool typeIsRTF(const QString &path);
    static bool typeIsRTFD(const QString &path);
    static bool typeIsWord(const QString &path);
    static bool typeIsImage(const QString &path);
    // jpg, jpeg, jpe, gif, png, tif, tiff, bmp, in any case.
    static bool isImageExtension(const QString &extension);
    // The MIME type (any case) or else the path's extension is one of the
    // movie, Flash and PDF types the page model hands to a plug-in view.
    static bool isQuickTimeSupportedPath(const QString &path, const QString &mimeType);

    // The path a symbolic link at `path` points to, chains followed to their
    // end; the path itself when it is no link or the chain is broken.
    static QString resolvedPath(const QString &path);
    // A new alias of the file (MQAlias::aliasOfPath); null when it is not there.
    static MQAlias aliasOfPath(const QString &path);
    // The path the alias resolves to; null when it is null or does not resolve.
    static QString pathOfAlias(const MQAlias &alias);

    // ---- The system and the platform --------------------------------------

    // This system counts as new enough for every version test.
    static bool isPantherOrLater();
    static bool isTigerOrLater();

    // The numeric version of the bundle at `path` (a folder with
    // Contents/Info.plist or Info.plist whose CFBundleVersion reads as
    // "major.minor.bugfix" with an optional stage d/a/b/fc and revision):
    // major in binary-coded decimal in the first byte, minor and bug-fix
    // nibbles, stage (0x20 development, 0x40 alpha, 0x60 beta, 0x80 final),
    // revision. 0 when there is no bundle or no readable version.
    static quint32 versionOfFileAtPath(const QString &path);

    // Whether the browser PDF plug-in installed is one known to display PDF
    // badly (computed once). The web engine here shows PDF itself and loads
    // no such plug-in, so this answers false unless one is found where the
    // plug-ins of the original platform lived.
    static bool acrobatWantsToDisplayPDFBadly();

    struct ProcessSerialNumber
    {
        quint32 highLongOfPSN = 0;
        quint32 lowLongOfPSN = 0;
        friend bool operator==(const ProcessSerialNumber &, const ProcessSerialNumber &) = default;
    };
    // The process of the running application with that creator code. Linux
    // processes carry no such code: this application's own code ('DirU')
    // answers this process, every other code the no-process value {0, 0}.
    static ProcessSerialNumber psnForApplicationWithSignature(quint32 signature);

    // Whether the first (else the second) probe host answers a connection
    // (blocking, a few seconds at most).
    static bool internetAvailable();
    // The probe hosts, "host" or "host:port" (port 80 by default).
    static QStringList internetProbeHosts();
    static void setInternetProbeHosts(const QStringList &hosts);

    // The process-wide flag that the document being opened has failed.
    static bool documentOpenFailure();
    static void setDocumentOpenFailure(bool failed);

    // ---- Shared byte blocks -------------------------------------------------

    // A block equal to `block` that the process-wide cache already holds, or
    // `block` itself after putting it there; nothing for nothing. Blocks that
    // only the cache still holds are dropped on the way. Main thread only.
    static std::shared_ptr<const QByteArray> antiDuplicationCachedData(const std::shared_ptr<const QByteArray> &block);

    // ---- Images ---------------------------------------------------------------

    // An image of whole copies of `image`, side by side (when `horizontal`)
    // and one above the other (when `vertical`), at least `minimumDimension`
    // points wide and high in those directions; the image itself when
    // nothing needs tiling, it is null or the minimum is below 1.
    static QImage tiledImage(const QImage &image, float minimumDimension, bool horizontal, bool vertical);
    static QImage tiledImage(const QImage &image, float minimumDimension);

    // ---- Views ----------------------------------------------------------------

    // A listing of the widget and everything below it, one line per view,
    // depth first, four spaces per level:
    //     <QPushButton 0x55d0c2a4e0: {{10, 20}, {80, 30}}>
    // Inside a QGraphicsView come the items of its scene, and below an item
    // its children; an item that is a lightweight child of the layout view
    // above it ends in " *". Coordinates are top-down, so nothing marks them.
    static QString hierarchyDescriptionOfView(const QWidget *view, int indentationLevel = 0);
    static QString hierarchyDescriptionOfView(const QGraphicsItem *item, int indentationLevel = 0);

    // How the listing reads the layout's items, which this layer cannot see:
    // the children of an item in listing order, whether an item is one of
    // its parent view's lightweight children, and the item's class name. The
    // layout's user registers them; unset, an item's children are its child
    // items, none is marked and a name comes from the item's type.
    struct ViewHierarchyQueries
    {
        std::function<QList<QGraphicsItem *>(const QGraphicsItem *)> children;
        std::function<bool(const QGraphicsItem *)> isLightweightChild;
        std::function<QString(const QGraphicsItem *)> className;
    };
    static void setViewHierarchyQueries(ViewHierarchyQueries queries);

    // The snapshot side limit: larger widgets are cut to this.
    static constexpr int kSnapshotLimit = 16000;
    // An image of the widget as it draws itself with all its children, cut
    // to 16000 x 16000 from the top left; a null image when it has no area.
    static QImage imageOfViewHierarchy(QWidget *view);

    // Enables or disables every control below the widget, visiting the
    // children from the last to the first. A control (button, check box,
    // pop-up, slider, spin box, text field) is switched and its own children
    // are left alone; a text field's text turns black or light grey. Other
    // widgets (boxes, tab pages, splitters) are searched further.
    static void setSubviewControlsOf(QWidget *view, bool enabled);

    // ---- Text and badges ---------------------------------------------------

    // Draws the text centred in the rectangle (top-down coordinates), raised
    // by 2 % of the rectangle's height.
    static void drawString(QPainter *painter, const QString &string, const QFont &font, const QColor &color,
                           const QRectF &rect);

    // A copy of the count badge for the text's length ("1-2", "3", "4", "5"
    // characters; a longer text is cut to five), large ("iconCountBadge") or
    // small ("DragBadge"), with the text drawn on it in white; a null image
    // when the resources lack that badge.
    static QImage badgeImageForString(const QString &text, bool large);
    // The badge of the number in the user's locale when it lies from -9999
    // to 99999, else of "#####".
    static QImage badgeImageForInt(int value, bool large);
    // The image with the badge overhanging its corner: the badge at the top
    // right of the new image, the image 8 points down (no offset without a
    // badge). A 20 x 20 badge on a 32 x 32 image gives 44 x 40 with the image
    // at (0, 8). `newRectOfImage` gets where the image lies ((0, H, 0, 0)
    // with no image). Null when both are null.
    static QImage imageWithBadge(const QImage &badge, const QImage &image, QRect *newRectOfImage = nullptr);
    // The resource image ":/images/<name>.png" (none for an empty name) with
    // a small badge of the count. `dragImageOffset` is set to the new image's
    // centre minus the centre of where the named image lies in it, so the
    // picture stays where the unbadged one would be; it is left alone when
    // the answer is null.
    static QImage badgedDragImageForDragItemCount(int count, const QString &imageName, QPoint *dragImageOffset);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MQUtility::AttributeOptions)

// Whether the web engine can keep a page whole as one archive (here: whether
// the build has QtWebEngine, which saves pages as MHTML).
bool UserSystemSupportsWebArchives();
// The web engine's version: QtWebEngine's, or Qt's when the build has none.
QString WebKitFrameworkVersion();
// Whether the web engine is one that crashes converting HTML to styled
// text: never for the engine used here.
bool IsCrashableWebKit();
// The highest PDF plug-in version that counts as bad: the live resource
// "badAcrobatMaxVersion", else 0x7F008000 (every version from 7.0.0 on).
quint32 GetBadAcrobatMaxVersion();
// Whether a PDF plug-in of that numeric version displays PDF badly: above
// 7.0.0 final's predecessor (0x07007FFF) and not above GetBadAcrobatMaxVersion.
bool IsBadAcrobatVersion(quint32 version);
// The build date (00:00 GMT of the day the toolbox was compiled), or nothing.
std::optional<QDateTime> GetBuildDate();
// The date of a build-date text «Mmm d yyyy» (English month abbreviation,
// day, year, separated by spaces) at 00:00 GMT; nothing when it does not read.
std::optional<QDateTime> BuildDateFromText(QStringView text);

// Character predicates. Pass bytes of page text as uchar: a plain char above
// 127 would be negative.
//
// Characters that may follow "<" at the start of a tag or declaration:
// ASCII letters, "?", "!" and "/".
bool IsValidTagStart(unsigned int c);
// Line feed and carriage return.
bool IsLineEndChar(unsigned int c);
// Tab, line feed, form feed, carriage return, space, no-break space and
// zero-width space (not vertical tab).
bool IsWhiteSpaceChar(unsigned int c);

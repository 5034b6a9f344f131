#pragma once

// The data that entry drags carry, as the desktop's MIME types: entries of a
// document of this very process, a bookmark list, URI lists, the URL and
// title browsers drag with a link, and plain text. Each payload is written
// and read here, the reading with the limits that outside data needs: what
// comes in from a drop may have been written by any program.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;

namespace PFEntryPasteboard {

// Entries of a document of this process (a keyed archive of the record).
inline const QString nativeEntriesType = QStringLiteral("application/x-pageforager-entries");
// Web-page entries as bookmarks (an XML property list).
inline const QString bookmarksType = QStringLiteral("application/x-pageforager-bookmarks");
// RFC 2483: one URI a line; file URIs are the dragged files.
inline const QString uriListType = QStringLiteral("text/uri-list");
// A link as browsers drag it: URL, line feed, title, in UTF-16.
inline const QString mozURLType = QStringLiteral("text/x-moz-url");
// The same in UTF-8, as older X programs write it.
inline const QString netscapeURLType = QStringLiteral("_NETSCAPE_URL");
inline const QString plainTextUTF8Type = QStringLiteral("text/plain;charset=utf-8");
inline const QString plainTextType = QStringLiteral("text/plain");

// The types a drop on the entries table is read as, in the order they are
// tried.
const QStringList &acceptDragTypes();

// Bounds on dropped data.
constexpr int kMaxNativeIndexes = 100000;
constexpr int kMaxURIListLines = 10000;
constexpr qsizetype kMaxURLStringLength = 65536;

// The native record: which document the rows come from and which rows, in
// the order the table gave them. It means something only inside the process
// that wrote it, so it carries that process's id and start time too.
struct NativeRecord
{
    QString documentPointer;
    QList<qint64> indexes;
};
// The record's archive, or empty when it cannot be made.
QByteArray nativeRecordData(const QString &documentPointer, const QList<int> &rows);
// The record, when the data is exactly one written by this process: a
// dictionary of the pointer string, an array of at most kMaxNativeIndexes
// integers, and this process's id and start time. Anything else (another
// process's record, other keys, other value types, objects of any class):
// nothing.
std::optional<NativeRecord> nativeRecordFromData(const QByteArray &data);
// What identifies this process in a record: its id and its start time
// (milliseconds since the epoch).
qint64 processIdentifier();
qint64 processStartTime();

// One bookmark of the list.
struct Bookmark
{
    QString url;
    QString title;
};
// The XML property list of the bookmarks, or empty when it cannot be made.
QByteArray bookmarkListData(const QList<Bookmark> &bookmarks);
// The bookmarks of a list: the dictionaries that hold a "URLString" string,
// in order, with the "title" of their "URIDictionary" when it is a string.
// Nothing when the data is no property list or no array.
std::optional<QList<Bookmark>> bookmarksFromData(const QByteArray &data);

// A URI list's URIs, in order: comment lines ("#") and blank lines skipped,
// CR LF or LF between lines. Nothing when it has more than
// kMaxURIListLines lines or is not UTF-8.
std::optional<QStringList> uriListFromData(const QByteArray &data);
// The URIs joined by CR LF, with a final CR LF.
QByteArray uriListData(const QStringList &uris);
// The file paths of the list's "file:" URIs (local ones only), in order.
QStringList filePathsOfURIs(const QStringList &uris);
// The list's URIs that are not "file:" URIs, in order.
QStringList nonFileURIs(const QStringList &uris);

// A dragged link: its URL (the first line) and title (the second line, may
// be empty). text/x-moz-url is UTF-16 in either byte order (a byte-order
// mark decides, else the position of the zero bytes of ASCII text);
// _NETSCAPE_URL is UTF-8.
struct Link
{
    QString url;
    QString title;
};
// Written little-endian without a byte-order mark, as browsers write it.
QByteArray mozURLData(const QList<Link> &links);
std::optional<Link> mozURLFromData(const QByteArray &data);
// Every link of text/x-moz-url: a browser dragging several links writes
// their lines in pairs, URL then title.
QList<Link> mozLinksFromData(const QByteArray &data);
std::optional<Link> netscapeURLFromData(const QByteArray &data);

// The plain text of the data (UTF-8 first, then text/plain), null when none.
QString plainTextOf(const QMimeData *data);

} // namespace PFEntryPasteboard

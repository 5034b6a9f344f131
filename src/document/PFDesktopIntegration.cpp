/*
 * Keeps the desktop informed about documents on disk: two lists of recent documents, thumbnails,
 * and metadata in extended attributes. The document side connects its read and write signals to
 * two slots. After a write, the slot stores the metadata, draws a preview for the thumbnails and
 * then updates both lists, while after a read it updates the lists only. Lists are loaded from
 * disk for each operation and replaced whole by an atomic rename, so no copy is kept in memory
 * between calls. The slots ignore the results of the steps, so a failing step does not hold up the
 * next.
 */
#include "document/PFDesktopIntegration.h"

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocument.h"
#include "document/PFEntry.h"
#include "document/PFPrintInfo.h"
#include "kit/plist/PropertyList.h"
#include "layout/pages/PFDocPrintView.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "util/ContentSummarization.h"
#include "util/MQAlias.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>
#include <QUrl>
#include <QSaveFile>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <glib.h>
#include <sys/xattr.h>

namespace {

// Linux lets ordinary processes set attributes on regular files only in the "user." namespace, so
// these names must keep that prefix. The first holds a binary property list, the other two plain
// UTF-8 text.
const char *const kMetadataAttribute = "user.pageforager.metadata";
const char *const kTagsAttribute = "user.xdg.tags";
const char *const kMimeTypeAttribute = "user.mime_type";
// Both keys must match the literals that metadataDictionary() inserts. writeMetadata() finds the
// text to drop and the words to turn into tags by them.
const QString kTextContentKey = QStringLiteral("kMDItemTextContent");
const QString kKeywordsKey = QStringLiteral("kMDItemKeywords");

// The command line the shared list records for the application.
const char *const kExec = "pageforager %u";

// Ties the list's lifetime to a unique_ptr, so the early returns in the functions below free it
// too.
struct BookmarkFileDeleter
{
    void operator()(GBookmarkFile *file) const { g_bookmark_file_free(file); }
};
using BookmarkFile = std::unique_ptr<GBookmarkFile, BookmarkFileDeleter>;

// Strings that GLib allocates have to go back through g_free, not delete or free.
struct GFreeDeleter
{
    void operator()(void *p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

// GLib complains on its log about some malformed lists it then refuses
// anyway; the refusal is what we report.
class QuietGLibWarningsSt
{
public:
    // The handler is installed for the whole process, not just this thread, so an instance should
    // live no longer than the parsing it covers. Only warnings and criticals of the "GLib" domain
    // are swallowed.
    QuietGLibWarningsSt()
        : mHandler(g_log_set_handler("GLib", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                                     [](const gchar *, GLogLevelFlags, const gchar *, gpointer) {}, nullptr))
    {
    }
    ~QuietGLibWarningsSt() { g_log_remove_handler("GLib", mHandler); }
    // A copy would remove the same handler id a second time.
    QuietGLibWarningsSt(const QuietGLibWarningsSt &) = delete;
    QuietGLibWarningsSt &operator=(const QuietGLibWarningsSt &) = delete;

private:
    guint mHandler;
};

// Takes ownership: the error is freed here and must not be touched afterwards. Null gives an empty
// string. Callers that don't need the message still call it to release the error.
QString takeError(GError *error)
{
    if (!error)
        return {};
    const QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    return message;
}

// The fallback is appended to the home folder as it stands, so it must begin with a slash. With
// XDG_CACHE_HOME set to "/data/cache/" the result is "/data/cache"; unset, or set to "cache", it
// is the home folder plus "/.cache".
QString baseFolder(const char *variable, const QString &fallback)
{
    // Relative values are to be ignored, as the base-directory rules say.
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + fallback;
}

QString uriOfPath(const QString &path)
{
    GError *error = nullptr;
    GCharPtr uri(g_filename_to_uri(QFile::encodeName(path).constData(), nullptr, &error));
    if (!uri) {
        takeError(error);
        return {};
    }
    return QString::fromUtf8(uri.get());
}

QString pathOfURI(const char *uri)
{
    GError *error = nullptr;
    char *host = nullptr;
    GCharPtr path(g_filename_from_uri(uri, &host, &error));
    const GCharPtr hostName(host);
    if (!path) {
        takeError(error); // not a file address
        return {};
    }
    // A file on another machine is not ours to open.
    if (hostName && *hostName.get() && qstrcmp(hostName.get(), "localhost") != 0)
        return {};
    return QFile::decodeName(path.get());
}

// The application's local files in the list, most recent use by the
// application first; items of equal stamps keep the later in the file first.
QStringList applicationPaths(GBookmarkFile *file)
{
    // The stamp is in microseconds; the order is the item's position in the list and breaks ties.
    struct Item
    {
        QString path;
        gint64 stamp;
        int order;
    };
    QList<Item> items;
    gsize length = 0;
    char **uris = g_bookmark_file_get_uris(file, &length);
    const QByteArray name = PFDesktopIntegration::applicationName().toUtf8();
    for (gsize i = 0; i < length; ++i) {
        GError *error = nullptr;
        GDateTime *stamp = nullptr; // owned by the list
        // This lookup is also the filter: it fails for an item that this application never
        // registered under its name. The stamp is the application's own last use, which
        // noteRecentDocument() renews, not the time another program touched the item.
        if (!g_bookmark_file_get_application_info(file, uris[i], name.constData(), nullptr, nullptr, &stamp,
                                                  &error)) {
            takeError(error); // another application's file
            continue;
        }
        const QString path = pathOfURI(uris[i]);
        if (path.isEmpty())
            continue;
        // Whole seconds plus the fraction: 10 s and 250000 µs make 10250000. Without the fraction,
        // two uses within one second would count as equal. An item with no stamp gets 0 and so
        // sorts behind the stamped ones.
        const gint64 usec = stamp ? g_date_time_to_unix(stamp) * 1000000 + g_date_time_get_microsecond(stamp) : 0;
        items.append({path, usec, int(i)});
    }
    // Frees the strings as well as the array, so it has to come after the last use of uris[i].
    g_strfreev(uris);
    // Positions are unique, so no two items compare equal and an unstable sort gives a fixed
    // result. Stamps 5, 9, 5 at positions 0, 1, 2 come out as positions 1, 2, 0.
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.order > b.order;
    });
    QStringList paths;
    paths.reserve(items.size());
    for (const Item &item : std::as_const(items))
        paths.append(item.path);
    return paths;
}

// The shared list as it is on disk: an empty list when there is no file yet,
// null (and the reason) when there is one that cannot be read.
BookmarkFile loadRecentlyUsed(QString *error)
{
    // The difference between empty and null matters to noteRecentDocument(): it may fill and save
    // an empty list, but must not write over a file it could not parse, which holds other
    // applications' items too.
    BookmarkFile file(g_bookmark_file_new());
    const QString path = PFDesktopIntegration::recentlyUsedPath();
    if (!QFileInfo::exists(path))
        return file;
    GError *gerror = nullptr;
    const QuietGLibWarningsSt quiet;
    if (!g_bookmark_file_load_from_file(file.get(), QFile::encodeName(path).constData(), &gerror)) {
        const QString reason = takeError(gerror);
        if (error)
            *error = reason;
        return {};
    }
    return file;
}

// Writes beside `path` and renames into place, readable by the user only.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    // The old file stays in place until commit() succeeds, so a reader sees either the old content
    // or the new. `error` is written without a check and must not be null.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // Set before the data goes in, so the content is not readable by others while it is being
    // written; the rename then carries the mode over to the target.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write counts as a failure too, otherwise a truncated file could replace a good one.
    if (file.write(data) != data.size()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// The private mode is applied only to a folder created here, and only to the last one of the path.
// A folder that already exists keeps its mode, and parents made along the way get the default one.
bool makeFolder(const QString &path, bool privateFolder)
{
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(path))
        return false;
    if (privateFolder)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

// Flag 0 creates the attribute or replaces its value. `savedErrno` is written only on failure, so
// after a success it still holds whatever an earlier call left there.
bool setAttribute(const QString &path, const char *name, const QByteArray &value, int *savedErrno)
{
    if (::setxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0)
        return true;
    *savedErrno = errno;
    return false;
}

} // namespace

QString PFDesktopIntegration::dataHome()
{
    return baseFolder("XDG_DATA_HOME", QStringLiteral("/.local/share"));
}

QString PFDesktopIntegration::cacheHome()
{
    return baseFolder("XDG_CACHE_HOME", QStringLiteral("/.cache"));
}

QString PFDesktopIntegration::recentlyUsedPath()
{
    return dataHome() + QStringLiteral("/recently-used.xbel");
}

// Lies in a folder of its own below the data folder, which updatePrivateRecentDocumentsFile()
// makes before it writes.
QString PFDesktopIntegration::privateRecentDocumentsPath()
{
    return dataHome() + QStringLiteral("/Pageforager/RecentDocuments.plist");
}

// Loads the whole shared list, changes this one item and writes everything back, so the items of
// other applications are carried along. Returns false, with nothing written, for a path that is
// not an existing file or a list that cannot be parsed.
bool PFDesktopIntegration::noteRecentDocument(const QString &path, const QString &mimeType)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    const QString uri = uriOfPath(info.absoluteFilePath());
    if (uri.isEmpty())
        return false;
    QString error;
    BookmarkFile file = loadRecentlyUsed(&error);
    if (!file) {
        qWarning().noquote() << "The recently used files list cannot be read, so it is left as it is:" << error;
        return false;
    }
    const QByteArray uriBytes = uri.toUtf8();
    QString type = mimeType;
    // The caller's type wins, then the document suffix, and only then the MIME database.
    if (type.isEmpty() && info.suffix() == QLatin1String("forage"))
        type = documentMimeType(); // known to the desktop only once installed
    if (type.isEmpty())
        type = QMimeDatabase().mimeTypeForFile(info).name();
    // Creates the item if the list does not have it yet.
    g_bookmark_file_set_mime_type(file.get(), uriBytes.constData(), type.toUtf8().constData());
    // Registers the application on the item, or for one already registered raises its use count
    // and renews its stamp. applicationPaths() later selects and sorts by exactly this record.
    g_bookmark_file_add_application(file.get(), uriBytes.constData(), applicationName().toUtf8().constData(),
                                    kExec);
    GDateTime *now = g_date_time_new_now_utc();
    g_bookmark_file_set_visited_date_time(file.get(), uriBytes.constData(), now);
    g_date_time_unref(now);

    gsize length = 0;
    GError *gerror = nullptr;
    // The data is passed on with its explicit length, and the GLib buffer is freed on leaving the
    // function.
    GCharPtr data(g_bookmark_file_to_data(file.get(), &length, &gerror));
    if (!data) {
        qWarning().noquote() << "The recently used files list cannot be written:" << takeError(gerror);
        return false;
    }
    if (!makeFolder(dataHome(), false)
        || !writeFileAtomically(recentlyUsedPath(), QByteArray(data.get(), qsizetype(length)), &error)) {
        qWarning().noquote() << "The recently used files list cannot be written:" << error;
        return false;
    }
    return true;
}

// An unreadable list and one without items of this application both give an empty result; the
// reason for the former is not passed on.
QStringList PFDesktopIntegration::recentDocumentPaths()
{
    QString error;
    BookmarkFile file = loadRecentlyUsed(&error);
    if (!file)
        return {};
    return applicationPaths(file.get());
}

// Applies the same selection and order to a list given as bytes, without touching the disk.
// `error` may be null; it is set only when parsing fails.
QStringList PFDesktopIntegration::recentDocumentPathsFromXBEL(const QByteArray &data, QString *error)
{
    BookmarkFile file(g_bookmark_file_new());
    GError *gerror = nullptr;
    const QuietGLibWarningsSt quiet;
    if (!g_bookmark_file_load_from_data(file.get(), data.constData(), gsize(data.size()), &gerror)) {
        const QString reason = takeError(gerror);
        if (error)
            *error = reason;
        return {};
    }
    return applicationPaths(file.get());
}

// Wraps the alias bytes in the two nested dictionaries that pathOfRecord() unpacks. A path that
// yields no alias gives an empty map, which pathOfRecord() turns into an empty path.
QVariantMap PFDesktopIntegration::recordForPath(const QString &path)
{
    const MQAlias alias = MQAlias::aliasOfPath(path);
    if (alias.isNull())
        return {};
    return {{QStringLiteral("_NSLocator"), QVariantMap{{QStringLiteral("_NSAlias"), alias.data()}}}};
}

// A missing level or a value of another type converts to an empty map or empty bytes, so a
// malformed record ends at the check below and needs no checks of its own.
QString PFDesktopIntegration::pathOfRecord(const QVariant &record)
{
    const QByteArray data = record.toMap().value(QStringLiteral("_NSLocator")).toMap()
                                .value(QStringLiteral("_NSAlias")).toByteArray();
    if (data.isEmpty())
        return {};
    return MQAlias::fromData(data).resolvedPath();
}

bool PFDesktopIntegration::updatePrivateRecentDocumentsFile(const QString &path)
{
    // Paths are compared as the aliases record them (links resolved), so a
    // document reached through a link is found, not listed twice.
    const QString real = MQAlias::aliasOfPath(path).resolvedPath();
    if (real.isEmpty())
        return false;
    bool found = false;
    QVariantList out;
    // Comes with the most recent use first, and the loop keeps that order in the private list.
    const QStringList recent = recentDocumentPaths();
    for (const QString &candidate : recent) {
        const QVariantMap record = recordForPath(candidate);
        // Going through the record and back gives the path in the same resolved form as `real`,
        // and comes out empty for a file that no longer resolves.
        const QString resolved = pathOfRecord(record);
        if (resolved.isEmpty())
            continue; // gone
        if (resolved == real)
            found = true;
        if (resolved.endsWith(QLatin1String(".forage")))
            out.append(record);
    }
    // A document not yet in the shared list goes to the front. With A and B listed, opening C
    // writes C, A, B, while opening B writes A, B again.
    if (!found) {
        const QVariantMap record = recordForPath(real);
        if (!record.isEmpty())
            out.prepend(record);
    }
    QString error;
    const QByteArray bytes = kit::PropertyList::write(out, kit::PropertyList::Format::Binary, &error);
    if (bytes.isEmpty()) {
        qWarning().noquote() << "The recent documents list cannot be made:" << error;
        return false;
    }
    const QString target = privateRecentDocumentsPath();
    // The error text is filled only by the write; when the folder cannot be made it is still
    // empty.
    if (!makeFolder(QFileInfo(target).path(), false) || !writeFileAtomically(target, bytes, &error)) {
        qWarning().noquote() << "The recent documents list cannot be written:" << error;
        return false;
    }
    return true;
}

// The address that thumbnailPath() hashes and that writeThumbnails() stores inside the image. The
// two must agree, or programs looking up the thumbnail will not match it to the document.
QString PFDesktopIntegration::thumbnailURI(const QString &path)
{
    return uriOfPath(QFileInfo(path).absoluteFilePath());
}

// The file is named after the MD5 of the address in lower-case hex, as the desktop's shared
// thumbnail cache expects, so any program can find it from the address alone. Size 128 goes to
// "normal" and 256 to "large". Empty if the path has no address.
QString PFDesktopIntegration::thumbnailPath(const QString &path, int size)
{
    const QString uri = thumbnailURI(path);
    if (uri.isEmpty())
        return {};
    const QByteArray md5 = QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex();
    const QString folder = size > 128 ? QStringLiteral("large") : QStringLiteral("normal");
    return cacheHome() + QStringLiteral("/thumbnails/") + folder + QLatin1Char('/') + QString::fromLatin1(md5)
           + QStringLiteral(".png");
}

// Makes both sizes. If one cannot be saved the other is still tried and the result is false; an
// image that cannot be encoded ends the work at once.
bool PFDesktopIntegration::writeThumbnails(const QString &path, const QImage &preview)
{
    const QFileInfo info(path);
    if (preview.isNull() || !info.isFile())
        return false;
    const QString uri = thumbnailURI(path);
    if (uri.isEmpty())
        return false;
    // Programs compare this with the file's own time to tell a stale thumbnail, so call this only
    // after the document is completely written.
    const QString mtime = QString::number(info.lastModified().toSecsSinceEpoch());
    bool written = true;
    // A 600 by 300 preview becomes 128 by 64 and 256 by 128; one of 100 by 80 is stored unscaled
    // in both folders.
    for (int size : {128, 256}) {
        // Scaled to fit the square; a smaller preview is kept at its size.
        QImage image = preview.width() > size || preview.height() > size
                           ? preview.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                           : preview;
        image = image.convertToFormat(QImage::Format_ARGB32);
        // These become text chunks of the PNG, so they have to be set before the writer runs.
        image.setText(QStringLiteral("Thumb::URI"), uri);
        image.setText(QStringLiteral("Thumb::MTime"), mtime);
        image.setText(QStringLiteral("Thumb::Size"), QString::number(info.size()));
        image.setText(QStringLiteral("Thumb::Mimetype"), documentMimeType());
        image.setText(QStringLiteral("Software"), applicationName());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image)) {
            qWarning().noquote() << "A thumbnail cannot be made:" << writer.errorString();
            return false;
        }
        const QString target = thumbnailPath(path, size);
        QString error;
        // Two calls because makeFolder() restricts only the last folder of a path: "thumbnails"
        // first, then the size folder in it.
        if (!makeFolder(cacheHome() + QStringLiteral("/thumbnails"), true)
            || !makeFolder(QFileInfo(target).path(), true) || !writeFileAtomically(target, png, &error)) {
            qWarning().noquote() << "A thumbnail cannot be written:" << target << error;
            written = false;
        }
    }
    return written;
}

// Tries it for real by setting a one-byte attribute and removing it again. False can also mean
// that the file is missing or may not be written.
bool PFDesktopIntegration::supportsUserAttributes(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    const char *probe = "user.pageforager.probe";
    if (::setxattr(file.constData(), probe, "1", 1, 0) != 0)
        return false;
    ::removexattr(file.constData(), probe);
    return true;
}

// Tries the full dictionary first, then once more without the text content; the tags and the MIME
// type follow as separate attributes. True means that at least one of them was stored, not that
// all were. An error unrelated to size ends the function before the tags.
bool PFDesktopIntegration::writeMetadata(const QString &path, const QVariantMap &metadata, const QString &mimeType)
{
    if (!QFileInfo(path).isFile())
        return false;
    int savedErrno = 0;
    bool stored = false;

    QVariantMap dictionary = metadata;
    QByteArray bytes = kit::PropertyList::write(dictionary, kit::PropertyList::Format::Binary);
    // Checked first, so that an oversized value goes straight to the shorter attempt without a
    // system call.
    bool fits = !bytes.isEmpty() && bytes.size() <= kMaxAttributeSize;
    if (fits) {
        fits = setAttribute(path, kMetadataAttribute, bytes, &savedErrno);
        // ENOSPC and E2BIG: more than the file system keeps in attributes.
        if (!fits && savedErrno != ENOSPC && savedErrno != E2BIG && savedErrno != ERANGE) {
            qWarning().noquote() << "The file system keeps no metadata for" << path << ":"
                                 << qt_error_string(savedErrno);
            return false;
        }
    }
    if (fits) {
        // Only a dictionary that had text is worth a second attempt; without any, the bytes would
        // be the same again.
        stored = true;
    } else if (dictionary.remove(kTextContentKey) > 0) {
        bytes = kit::PropertyList::write(dictionary, kit::PropertyList::Format::Binary);
        if (!bytes.isEmpty() && bytes.size() <= kMaxAttributeSize && setAttribute(path, kMetadataAttribute, bytes, &savedErrno))
            stored = true;
    }
    if (!stored)
        qWarning().noquote() << "The metadata of" << path << "cannot be stored:" << qt_error_string(savedErrno);

    // Keywords as the desktop's tags: a comma-separated list.
    QStringList tags;
    // Commas are taken out because they separate the tags: "red, blue" becomes the single tag "red
    // blue", and a word of only commas and spaces is dropped.
    for (const QVariant &word : metadata.value(kKeywordsKey).toList()) {
        QString tag = word.toString();
        tag.remove(QLatin1Char(','));
        tag = tag.trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    const QByteArray tagBytes = tags.join(QLatin1Char(',')).toUtf8();
    // Without keywords the old attribute is removed, so tags from an earlier save do not linger.
    // The removal does not count as something stored.
    if (tags.isEmpty()) {
        ::removexattr(QFile::encodeName(path).constData(), kTagsAttribute);
    } else if (tagBytes.size() <= kMaxAttributeSize && setAttribute(path, kTagsAttribute, tagBytes, &savedErrno)) {
        stored = true;
    }
    if (!mimeType.isEmpty() && setAttribute(path, kMimeTypeAttribute, mimeType.toUtf8(), &savedErrno))
        stored = true;
    return stored;
}

// A missing or unreadable attribute gives a null array, one that exists without content an empty
// array that is not null, so callers can tell them apart with isNull().
QByteArray PFDesktopIntegration::readAttribute(const QString &path, const QString &name)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray key = name.toUtf8();
    // The size may change between the two calls; try again a few times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A zero size asks only for the length of the value.
        const ssize_t size = ::getxattr(file.constData(), key.constData(), nullptr, 0);
        if (size < 0)
            return {};
        QByteArray value(qsizetype(size), Qt::Uninitialized);
        const ssize_t read = ::getxattr(file.constData(), key.constData(), value.data(), size_t(value.size()));
        if (read >= 0) {
            // The value may have shrunk since its length was asked; the uninitialised rest is cut
            // off.
            value.truncate(qsizetype(read));
            return value.isNull() ? QByteArray("") : value;
        }
        // ERANGE means that the value grew beyond the buffer, so the length is asked again. Any
        // other error will not pass by repeating.
        if (errno != ERANGE)
            return {};
    }
    return {};
}

// An absent attribute, or content that is not a dictionary, gives an empty map.
QVariantMap PFDesktopIntegration::readMetadata(const QString &path)
{
    const QByteArray bytes = readAttribute(path, QString::fromLatin1(kMetadataAttribute));
    if (bytes.isEmpty())
        return {};
    return kit::PropertyList::read(bytes).toMap();
}

// The document's side -------------------------------------------------------------

QVariantMap PFDocument::metadataDictionary() const
{
    // There may be no browser; its parts then stay empty or zero and the entries alone supply the
    // addresses and the text.
    QVariantMap metadata;
    PFBrowserControllerInterface *browser = theBrowser();

    const QStringList words = browser ? browser->mostCommonWords(20) : QStringList();
    if (!words.isEmpty())
        metadata.insert(QStringLiteral("kMDItemKeywords"), words);

    // Web addresses: the history's from the last to the first, then the
    // entries', from the last to the first.
    QStringList addresses;
    const QStringList history = browser ? browser->historyURLs() : QStringList();
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        // The prefix takes in https as well.
        if (history.at(i).startsWith(QLatin1String("http")))
            addresses.append(history.at(i));
    }
    for (qsizetype i = pfEntries().size() - 1; i >= 0; --i) {
        const QString &address = pfEntries().at(i)->address();
        if (address.startsWith(QLatin1String("http")))
            addresses.append(address);
    }
    // Each host is listed once and the sort settles the final order: pages on b.org, a.org and
    // b.org again give a.org, b.org.
    QStringList hosts;
    for (qsizetype i = addresses.size() - 1; i >= 0; --i) {
        const QString host = QUrl(addresses.at(i)).host();
        if (!host.isEmpty() && !hosts.contains(host))
            hosts.append(host);
    }
    std::sort(hosts.begin(), hosts.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    if (!hosts.isEmpty())
        metadata.insert(QStringLiteral("kMDItemWhereFroms"), hosts);

    // Text: the laid-out text of the entries, then the browser's summaries.
    QString text;
    for (const PFEntryRef &entry : pfEntries()) {
        // An entry that has no laid-out body adds nothing.
        const std::shared_ptr<PFRootTable> &table = entry->bodyRootTable();
        if (!table)
            continue;
        const QString content = table->contentString_p();
        if (!content.isEmpty()) {
            text += content;
            text += QLatin1Char('\n');
        }
    }
    if (browser)
        text += browser->allSummarizedTexts().join(QLatin1Char('\n'));
    // The text can run to 5,000,000, so this is the part that writeMetadata() gives up when the
    // attribute does not fit. The key is inserted even when there is no text.
    metadata.insert(QStringLiteral("kMDItemTextContent"),
                    ContentSummarization::summarizedToNoLongerThan(text, 5000000, 10.0f));
    metadata.insert(QStringLiteral("com_marlquist_pageforager_numberunseen"),
                    browser ? browser->numberOfUnseenCaptures() : 0);
    return metadata;
}

// Shows what the user has in front: the browser's view when its tab is active, otherwise the first
// laid-out page. A null image means there is nothing to show, and the caller then writes no
// thumbnails.
QImage PFDocument::filePreviewImage(int size) const
{
    if (browserTabActive()) {
        QWidget *view = theBrowser() ? theBrowser()->browserView() : nullptr;
        if (!view || view->size().isEmpty())
            return {};
        QImage image = view->grab().toImage();
        // Pages taller than 1.4 times their width are cut there.
        if (image.height() > image.width() * 1.4)
            image = image.copy(0, 0, image.width(), int(image.width() * 1.4));
        // For a view of 1000 by 3000 the cut leaves 1000 by 1400, which at size 256 becomes about
        // 183 by 256.
        return image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (theLayout()->numberOfPages() == 0)
        return {}; // nothing laid out: no preview
    // Written as a negated comparison so that NaN is refused along with zero and negative values;
    // the scale is a divisor below.
    const std::optional<float> scale = printInfo()->scalingFactor();
    if (!scale || !(*scale > 0.0f))
        return {};
    // The first page as printed, drawn at the thumbnail's size.
    std::unique_ptr<PFDocPrintView> view = theLayout()->printableViewAtDPI(116.0f / *scale);
    if (!view || view->numberOfPages() < 1)
        return {};
    const QSizeF page = view->rectForPage(1).size();
    if (page.isEmpty())
        return {};
    // A page of 595 by 842 at size 256 gives 181 by 256. The minimum of one pixel keeps a very
    // narrow page from rounding to an empty image, which could not be painted on.
    const QSize pixels = page.scaled(size, size, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so whatever the page does not paint needs a
    // background.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    view->drawPage(1, &painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    // Painting has to be over before the image is handed out.
    painter.end();
    return image;
}

void PFDocument::fileWasWrittenForDesktop(const QString &path)
{
    PFDesktopIntegration::writeMetadata(path, metadataDictionary(), PFDesktopIntegration::documentMimeType());
    // 256 is the larger of the two thumbnail sizes, so the small one is scaled down from it and
    // neither is enlarged.
    const QImage preview = filePreviewImage(256);
    if (!preview.isNull())
        PFDesktopIntegration::writeThumbnails(path, preview);
    // The private list from the shared one as it stands, then the shared
    // one: a document already listed keeps its place this time.
    PFDesktopIntegration::updatePrivateRecentDocumentsFile(path);
    PFDesktopIntegration::noteRecentDocument(path, PFDesktopIntegration::documentMimeType());
}

// Reading leaves the file as it was, so its metadata and thumbnails are not renewed. The lists
// follow the same order as after a write.
void PFDocument::fileWasReadForDesktop(const QString &path)
{
    PFDesktopIntegration::updatePrivateRecentDocumentsFile(path);
    PFDesktopIntegration::noteRecentDocument(path, PFDesktopIntegration::documentMimeType());
}

// Unique connections make a repeated call harmless; without them each signal would run its slot
// once per call.
void PFDocument::connectDesktopIntegration()
{
    connect(this, &PFDocument::didWriteFile, this, &PFDocument::fileWasWrittenForDesktop, Qt::UniqueConnection);
    connect(this, &PFDocument::didReadFile, this, &PFDocument::fileWasReadForDesktop, Qt::UniqueConnection);
}

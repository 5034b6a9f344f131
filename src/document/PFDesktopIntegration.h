#pragma once

// What a save or an open of a document leaves for the rest of the desktop,
// beside the document file itself:
//
// - the desktop's shared list of recently used files,
//   $XDG_DATA_HOME/recently-used.xbel, where every file the application
//   saves or opens is noted under the application's name;
// - the private recent-documents list that the contextual-menu plug-in
//   reads, $XDG_DATA_HOME/Pageforager/RecentDocuments.plist: a binary
//   property list, an array of {"_NSLocator": {"_NSAlias": alias data}}
//   records of .forage documents, most recent first, as the shared list has
//   them;
// - freedesktop thumbnails of the document (128 and 256 pixels) in
//   $XDG_CACHE_HOME/thumbnails;
// - search metadata in the file's extended attributes: the metadata
//   dictionary as a binary property list in "user.pageforager.metadata",
//   the keywords in "user.xdg.tags", the type in "user.mime_type".
//
// None of it is reported to the user: the save or the open has already
// succeeded or failed on its own, and a list, a thumbnail or an attribute
// that cannot be written is left unwritten (with a line in the log).
//
// The folders come from XDG_DATA_HOME and XDG_CACHE_HOME (absolute paths
// only, as the base-directory rules say), else ~/.local/share and ~/.cache.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class PFDesktopIntegration
{
public:
    // The document type, as the MIME database installed with the
    // application names it.
    static QString documentMimeType() { return QStringLiteral("application/x-pageforager"); }
    // The name under which the application notes files in the shared list.
    static QString applicationName() { return QStringLiteral("Pageforager"); }

    static QString dataHome();
    static QString cacheHome();
    static QString recentlyUsedPath();
    static QString privateRecentDocumentsPath();

    // Shared recently-used list.
    // Notes the file as used by the application now (adding it when the list
    // does not hold it yet). False when the file is not there or the list
    // cannot be read or written; a list that cannot be parsed is not
    // replaced.
    static bool noteRecentDocument(const QString &path, const QString &mimeType = QString());
    // The local files the application has noted in the list, most recent
    // use by the application first.
    static QStringList recentDocumentPaths();
    // The same, from the bytes of a list; an empty list and the reason when
    // they do not parse.
    static QStringList recentDocumentPathsFromXBEL(const QByteArray &data, QString *error = nullptr);

    // Private recent-documents list.
    // The records of the shared list that still resolve to .forage
    // documents, in its order, with a new record for `path` at the front
    // when it is not among them; written atomically as a binary property
    // list. False when nothing was written.
    static bool updatePrivateRecentDocumentsFile(const QString &path);
    // The record for a document file: {"_NSLocator": {"_NSAlias": data}}.
    static QVariantMap recordForPath(const QString &path);
    // The path a record resolves to; empty when it does not.
    static QString pathOfRecord(const QVariant &record);

    // Thumbnails.
    // The canonical URI of a local file, as thumbnails are keyed by it.
    static QString thumbnailURI(const QString &path);
    // Where the thumbnail of the file of `size` (128 or 256) lives.
    static QString thumbnailPath(const QString &path, int size);
    // Writes the 128 and 256 pixel thumbnails of the file from `preview`,
    // scaled to fit, with the file's URI and modification time; each is
    // written beside its place and renamed into it, readable by the user
    // only. False when the preview is null or a thumbnail is not written.
    static bool writeThumbnails(const QString &path, const QImage &preview);

    // Extended attributes.
    // Whether the file system of `path` keeps user attributes.
    static bool supportsUserAttributes(const QString &path);
    // Stores the metadata dictionary, its keywords and the type. A
    // dictionary too big for the file system's attributes is stored without
    // "kMDItemTextContent". False when nothing could be stored.
    static bool writeMetadata(const QString &path, const QVariantMap &metadata, const QString &mimeType);
    // The metadata dictionary stored on the file; empty when there is none.
    static QVariantMap readMetadata(const QString &path);
    // One attribute's bytes; null when the file has none of that name.
    static QByteArray readAttribute(const QString &path, const QString &name);

    // The largest attribute value written; Linux refuses larger ones.
    static constexpr qsizetype kMaxAttributeSize = 65536;
};

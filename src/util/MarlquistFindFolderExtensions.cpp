/*
 * Turns a domain and a folder type into a directory path, then makes sure that the directory is
 * there. The domain picks one of two tables, the user's or the machine's, and a pair without an
 * entry yields an empty path, which ends the lookup before the disk is touched.
 */
#include "util/MarlquistFindFolderExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace MarlquistFindFolderExtensions {

namespace {

QString userFolder(quint32 type)
{
    auto location = [](QStandardPaths::StandardLocation l) { return QStandardPaths::writableLocation(l); };
    switch (type) {
    case kApplicationSupportFolderType: return location(QStandardPaths::GenericDataLocation);
    case kCachedDataFolderType: return location(QStandardPaths::GenericCacheLocation);
    case kPreferencesFolderType: return location(QStandardPaths::GenericConfigLocation);
    case kDesktopFolderType: return location(QStandardPaths::DesktopLocation);
    case kDocumentsFolderType: return location(QStandardPaths::DocumentsLocation);
    case kTemporaryFolderType: return location(QStandardPaths::TempLocation);
    case kDownloadsFolderType: return location(QStandardPaths::DownloadLocation);
    case kPictureDocumentsFolderType: return location(QStandardPaths::PicturesLocation);
    // Built below the data location: ~/.local/share gives ~/.local/share/fonts.
    case kFontsFolderType: return location(QStandardPaths::GenericDataLocation) + QLatin1String("/fonts");
    default: return {};
    }
}

// `local` matters for application support and fonts alone; the other entries are the same for both
// domains. Types that belong to a user, such as the desktop, have no entry.
QString machineFolder(bool local, quint32 type)
{
    switch (type) {
    case kApplicationSupportFolderType: return local ? QStringLiteral("/usr/local/share") : QStringLiteral("/usr/share");
    case kCachedDataFolderType: return QStringLiteral("/var/cache");
    case kPreferencesFolderType: return QStringLiteral("/etc/xdg");
    case kTemporaryFolderType: return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    case kFontsFolderType: return local ? QStringLiteral("/usr/local/share/fonts") : QStringLiteral("/usr/share/fonts");
    default: return {};
    }
}

} // namespace

QString pathForFolderInDomain(int domain, quint32 folderType, bool createIfNeeded)
{
    QString path;
    switch (domain) {
    case kUserDomain:
    case kOnAppropriateDisk: path = userFolder(folderType); break;
    case kLocalDomain: path = machineFolder(true, folderType); break;
    case kSystemDomain: path = machineFolder(false, folderType); break;
    // The network domain ends here too, with an empty path.
    default: break;
    }
    if (path.isEmpty())
        return {};
    // mkpath also creates missing parents, and runs only when the directory is absent and
    // `createIfNeeded` is set. A plain file at the path fails both tests.
    if (!QFileInfo(path).isDir() && !(createIfNeeded && QDir().mkpath(path)))
        return {};
    return path;
}

} // namespace MarlquistFindFolderExtensions

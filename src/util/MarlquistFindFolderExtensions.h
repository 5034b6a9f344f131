#pragma once

// The paths of the standard folders, by the domain and four-character folder
// type that callers name them with.

#include <QString>

namespace MarlquistFindFolderExtensions {

// Domains.
inline constexpr int kOnAppropriateDisk = -32767;
inline constexpr int kSystemDomain = -32766;
inline constexpr int kNetworkDomain = -32765;
inline constexpr int kLocalDomain = -32764;
inline constexpr int kUserDomain = -32763;

// Folder types answered here.
inline constexpr quint32 kApplicationSupportFolderType = 0x61737570; // 'asup'
inline constexpr quint32 kCachedDataFolderType = 0x63616368;         // 'cach'
inline constexpr quint32 kPreferencesFolderType = 0x70726566;        // 'pref'
inline constexpr quint32 kDesktopFolderType = 0x6465736B;            // 'desk'
inline constexpr quint32 kDocumentsFolderType = 0x646F6373;          // 'docs'
inline constexpr quint32 kTemporaryFolderType = 0x74656D70;          // 'temp'
inline constexpr quint32 kDownloadsFolderType = 0x646F776E;          // 'down'
inline constexpr quint32 kPictureDocumentsFolderType = 0x70646F63;   // 'pdoc'
inline constexpr quint32 kFontsFolderType = 0x666F6E74;              // 'font'

// The path of that folder (for the user domain and "appropriate disk": the
// user's own, ~/.local/share for application support, ~/.cache, ~/.config;
// for the local and system domains the machine-wide /usr/local/share,
// /usr/share, /var/cache, /etc/xdg), created when `createIfNeeded` says so;
// a null string when the folder is not there (or the type is unknown).
QString pathForFolderInDomain(int domain, quint32 folderType, bool createIfNeeded);

} // namespace MarlquistFindFolderExtensions

/*
 * Keeps the fixed strings and the version number of the archive format in one place; the
 * unarchiver spells several of them out again as literals for its lookups, so a change here must
 * be made there too.
 */
#pragma once

#include <QString>

namespace kit::archive_names {

// Names shared by the keyed archiver and unarchiver.
inline QString archiverKey() { return QStringLiteral("$archiver"); }
inline QString archiverName() { return QStringLiteral("NSKeyedArchiver"); }
inline QString versionKey() { return QStringLiteral("$version"); }
inline constexpr qint64 kArchiveVersion = 100000;
inline QString topKey() { return QStringLiteral("$top"); }
inline QString objectsKey() { return QStringLiteral("$objects"); }
inline QString nullObject() { return QStringLiteral("$null"); }
inline QString classKey() { return QStringLiteral("$class"); }
inline QString classNameKey() { return QStringLiteral("$classname"); }
inline QString classesKey() { return QStringLiteral("$classes"); }
inline QString rootKey() { return QStringLiteral("root"); }
// positionalKey(0) gives "$0"; the counters that feed it start at 0 for each object.
inline QString positionalKey(int index) { return QStringLiteral("$%1").arg(index); }

} // namespace kit::archive_names

#pragma once

// A reference to a file that outlives the path it was made from being a
// symbolic link: it records the file's real path (links resolved) and
// resolves back to it while the file is there. Documents keep these for the
// source files of entries and for recent documents.

#include <QByteArray>
#include <QString>

class MQAlias
{
public:
    MQAlias() = default; // the null alias

    // The alias of the file or folder at `path` (relative to the current
    // folder when not absolute); null when nothing is there.
    static MQAlias aliasOfPath(const QString &path);

    bool isNull() const { return m_path.isEmpty(); }

    // The path the alias resolves to; null when it is null or the file has gone.
    QString resolvedPath() const;

    // The path recorded when the alias was made.
    const QString &recordedPath() const { return m_path; }

    // The stored form (a file URL), and back; bytes of any other form
    // (aliases made by other systems) give the null alias.
    QByteArray data() const;
    static MQAlias fromData(const QByteArray &data);

    friend bool operator==(const MQAlias &, const MQAlias &) = default;

private:
    explicit MQAlias(const QString &path) : m_path(path) {}
    QString m_path;
};

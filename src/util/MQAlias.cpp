/*
 * Records files by a path free of symbolic links and carries it through a file URL and back.
 * Making an alias from a path needs the file to exist; reading one from stored bytes does not.
 */
#include "util/MQAlias.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

MQAlias MQAlias::aliasOfPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString real = QFileInfo(path).canonicalFilePath(); // empty when nothing is there
    if (real.isEmpty())
        return {};
    return MQAlias(real);
}

QString MQAlias::resolvedPath() const
{
    if (isNull() || !QFileInfo::exists(m_path))
        return {};
    return m_path;
}

QByteArray MQAlias::data() const
{
    if (isNull())
        return {};
    return QUrl::fromLocalFile(m_path).toEncoded();
}

MQAlias MQAlias::fromData(const QByteArray &data)
{
    const QUrl url = QUrl::fromEncoded(data, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    if (!QDir::isAbsolutePath(path))
        return {};
    // The file may be gone by now; resolvedPath() tests for it at each call.
    return MQAlias(QDir::cleanPath(path));
}

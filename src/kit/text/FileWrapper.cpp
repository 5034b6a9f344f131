/*
 * Moves whole files between disk and memory: reading loads all the bytes into a new wrapper,
 * writing replaces the target in one step, and both report failure through the return value, with
 * a message if the caller wants one.
 */
#include "kit/text/FileWrapper.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kit {

FileWrapper::~FileWrapper() = default;

std::shared_ptr<FileWrapper> FileWrapper::fromFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString());
        return nullptr;
    }
    auto wrapper = std::make_shared<FileWrapper>(file.readAll(), QFileInfo(path).fileName());
    wrapper->setFilename(QFileInfo(path).fileName());
    return wrapper;
}

bool FileWrapper::writeToFile(const QString &path, QString *error) const
{
    // Returning before a successful commit() discards the temporary file; a short write counts as
    // failure too.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_contents) != m_contents.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace kit

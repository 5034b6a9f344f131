#pragma once

#include "kit/archive/Archivable.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace kit {

// The contents of a file carried inside text (an attachment's file): its
// bytes and the name it prefers when written out. Only regular files: the
// text never carries folders or links.
//
// Archivable ("NSFileWrapper"): "NSContents" (bytes), "NSPreferredFilename"
// and "NSFilename".
class FileWrapper : public Archivable
{
public:
    FileWrapper() = default;
    explicit FileWrapper(const QByteArray &contents, const QString &preferredFilename = QString())
        : m_contents(contents), m_preferredFilename(preferredFilename) {}
    ~FileWrapper() override;

    // Reads a file; nullptr (and the reason in `error`) when it cannot be read.
    // The preferred name is the file's own name.
    static std::shared_ptr<FileWrapper> fromFile(const QString &path, QString *error = nullptr);

    bool isRegularFile() const { return true; }
    QByteArray regularFileContents() const { return m_contents; }
    void setRegularFileContents(const QByteArray &contents) { m_contents = contents; }

    QString preferredFilename() const { return m_preferredFilename; }
    void setPreferredFilename(const QString &name) { m_preferredFilename = name; }
    // The name it was read or written under; empty when none.
    QString filename() const { return m_filename; }
    void setFilename(const QString &name) { m_filename = name; }

    // Writes the bytes to `path` through a temporary file renamed into place,
    // so a failed write leaves what was there. False and the reason on failure.
    bool writeToFile(const QString &path, QString *error = nullptr) const;

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool decodeWithCoder(KeyedUnarchiver &coder) override;

private:
    QByteArray m_contents;
    QString m_preferredFilename;
    QString m_filename;
};

using FileWrapperRef = std::shared_ptr<FileWrapper>;

} // namespace kit

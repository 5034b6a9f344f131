// Feeds arbitrary bytes to the reader of the desktop's recently-used list
// (XBEL): straight, and as the list on disk from which a save makes the
// private recent-documents list. Checks what comes out: local absolute
// paths only, and a private list that reads back as an array of records.

#include "document/PFDesktopIntegration.h"
#include "kit/plist/PropertyList.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// A data home of the fuzzer's own, with one document in it.
struct Home
{
    QTemporaryDir dir;
    QString document;
    Home()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
        document = dir.filePath(QStringLiteral("saved.forage"));
        QFile file(document);
        file.open(QIODevice::WriteOnly);
        file.write("bplist00");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Home home;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const QStringList paths = PFDesktopIntegration::recentDocumentPathsFromXBEL(bytes, &error);
    if (!paths.isEmpty() && !error.isEmpty())
        std::abort(); // paths from a list that did not parse
    for (const QString &path : paths) {
        if (!QDir::isAbsolutePath(path))
            std::abort();
    }

    QFile list(PFDesktopIntegration::recentlyUsedPath());
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    list.write(bytes);
    list.close();
    if (!PFDesktopIntegration::updatePrivateRecentDocumentsFile(home.document))
        std::abort(); // the document is there: a record for it is always written
    QFile written(PFDesktopIntegration::privateRecentDocumentsPath());
    if (!written.open(QIODevice::ReadOnly))
        std::abort();
    const QVariant records = kit::PropertyList::read(written.readAll());
    if (records.typeId() != QMetaType::QVariantList || records.toList().isEmpty())
        std::abort();
    for (const QVariant &record : records.toList()) {
        if (PFDesktopIntegration::pathOfRecord(record).isEmpty())
            std::abort(); // every record kept resolves
    }
    return 0;
}

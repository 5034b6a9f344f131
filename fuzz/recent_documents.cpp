// Feeds arbitrary bytes to the reader of the desktop's recently-used list
// (XBEL) and checks what it answers: local absolute paths only.

#include "document/PFDesktopIntegration.h"

#include <QByteArray>
#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const QStringList paths = PFDesktopIntegration::recentDocumentPathsFromXBEL(bytes, &error);
    if (!paths.isEmpty() && !error.isEmpty())
        std::abort(); // paths from a list that did not parse
    for (const QString &path : paths) {
        if (!QDir::isAbsolutePath(path))
            std::abort();
    }
    return 0;
}

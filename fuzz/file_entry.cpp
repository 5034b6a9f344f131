// Feeds arbitrary bytes to the readers of file entries: the first byte picks
// plain text, RTF or an image, the rest is the file. Whatever a reader
// accepts becomes the one-cell table of a file entry, as when a file is
// added to a document.

#include "document/PFFileEntryReader.h"
#include "kit/text/AttributeNames.h"
#include "page/capture/PFSharedDataController.h"
#include "page/table/MQTableObject.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    PFSharedDataController store;
    PFFileEntryReader::Text text;
    QString error;
    switch (data[0] % 3) {
    case 0: text = PFFileEntryReader::readText(bytes); break;
    case 1: text = PFFileEntryReader::readRTF(bytes, &error); break;
    default: text = PFFileEntryReader::readImage(bytes, QStringLiteral("image.png"), &store, &error); break;
    }
    if (!text) {
        if (error.isEmpty())
            std::abort();   // a refusal always says why
        return 0;
    }
    if (data[0] % 3 == 0 && text->length() > bytes.size())
        std::abort();   // one character per byte at most
    const MQTableObjectRef table = MQTableObject::simpleTableFromMutableAttributedString(text);
    if (!table || table->numOfRows() != 1 || table->numOfCols() != 1)
        std::abort();
    return 0;
}

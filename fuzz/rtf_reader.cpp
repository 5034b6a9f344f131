// Feeds arbitrary bytes to the RTF reader; whatever it reads is written as
// RTF and read again, which must give the same characters (and nothing but
// a clean result or a clear error at each step).

#include "kit/text/RTFReader.h"
#include "kit/text/RTFWriter.h"

#include <QByteArray>
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Fonts are made for the text's runs.
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto text = kit::RTFReader::read(bytes, &error);
    if (!text) {
        if (error.isEmpty())
            __builtin_trap();   // a refusal always says why
        return 0;
    }
    const QByteArray written = kit::RTFWriter::write(*text);
    const auto again = kit::RTFReader::read(written, &error);
    if (!again) {
        std::fprintf(stderr, "written RTF not read back: %s\n", qPrintable(error));
        __builtin_trap();
    }
    if (again->string() != text->string()) {
        std::fprintf(stderr, "text differs after writing and reading again\n");
        __builtin_trap();
    }
    return 0;
}

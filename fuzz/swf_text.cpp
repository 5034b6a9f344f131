// Fuzzes the SWF text and link extraction: any input must convert without
// crashing, reading outside the movie or allocating on a claimed length,
// in every combination of the two switches.

#include "page/swf/CPFSwf2HtmlConverter.h"
#include "page/swf/MQFlashConverter.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_swf_text";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const bool quiet = (qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {}),
                               true);
    (void)quiet;

    // Copied so that reads past the end land outside an exactly sized block.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    MQFlashConverter::HTMLTextFromData(bytes);
    MQFlashConverter::HTMLLinksFromData(bytes);

    CPFSwf2HtmlConverter converter;
    converter.SetPrefixFilters("ftp||");
    converter.SetSuffixFilters("|zip");
    converter.SetInputBytes(bytes.constData(), bytes.size());
    converter.ConvertSwf2Html();
    return 0;
}

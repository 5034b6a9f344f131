// Feeds arbitrary bytes (up to 64 KB) to the reader of the layout's own
// clipboard flavour, as any program may put them on the clipboard. Whatever
// it reads is copied again in every flavour, and our flavour of that copy
// must read back to the same characters.

#include "layout/text/MQFlowPasteboard.h"

#include <QGuiApplication>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the process ends with the application still up, as
    // the layers' clean-up routines expect.
    static QGuiApplication *app = new QGuiApplication(*argc, *argv);
    Q_UNUSED(app);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto text = MQFlowPasteboard::textFromPrivateData(bytes, &error);
    if (!text) {
        if (error.isEmpty())
            __builtin_trap();   // a refusal always says why
        return 0;
    }
    using Flavour = MQFlowPasteboard::Flavour;
    const kit::AttributedString copied = MQFlowPasteboard::textForPasteboard(*text);
    for (const Flavour flavour : {Flavour::HTML, Flavour::RTF, Flavour::PlainText, Flavour::PNG, Flavour::TIFF})
        MQFlowPasteboard::dataForFlavour(copied, flavour);
    const auto again = MQFlowPasteboard::textFromPrivateData(MQFlowPasteboard::dataForFlavour(copied, Flavour::Private),
                                                             &error);
    if (!again || again->string() != text->string()) {
        std::fprintf(stderr, "our copy of pasted text does not read back: %s\n", qPrintable(error));
        __builtin_trap();
    }
    return 0;
}

// Feeds arbitrary bytes (up to 64 KB) to the paste of HTML from the
// clipboard: rendered as a page of those bytes alone, nested tables
// flattened. No nested table may be left in the result, and what it gives
// must copy out again as HTML that pastes.

#include "layout/text/MQFlowPasteboard.h"
#include "page/table/MQTableAttributes.h"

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
    const auto text = MQFlowPasteboard::textFromHTML(bytes);
    if (!text)
        return 0;
    bool nested = false;
    text->enumerateAttribute(MQTableAttributeName, kit::Range(0, text->length()),
                             [&](const QVariant &value, kit::Range, bool *stop) {
                                 if (value.isValid()) {
                                     nested = true;
                                     *stop = true;
                                 }
                             });
    if (nested) {
        std::fprintf(stderr, "a nested table was left in pasted HTML\n");
        __builtin_trap();
    }
    const QByteArray html = MQFlowPasteboard::dataForFlavour(MQFlowPasteboard::textForPasteboard(*text),
                                                             MQFlowPasteboard::Flavour::HTML);
    MQFlowPasteboard::textFromHTML(html);
    return 0;
}

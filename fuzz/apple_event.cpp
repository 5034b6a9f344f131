// Feeds a byte stream, cut into framed messages as the events listener cuts
// it, to the event decoder, and every event it accepts to the handlers over
// a document side that only records; deferred browses are retried a few
// times on a clock of their own.

#include "kit/events/AppleEvent.h"
#include "shell/PFAppleEventHandlers.h"

#include <QApplication>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

class RecordingDocuments : public PFAppleEventDocumentSide
{
public:
    bool browseInDocumentAtPath(const QString &url, const QString &path) override
    {
        ++calls;
        return path.size() % 2 == 0 && !url.isEmpty();
    }
    void browseInEmptyDocument(const QString &) override { ++calls; }
    bool revealUnseenInCurrentDocument(const QString &url) override { return url.size() % 2 == 0; }
    void openFiles(const QStringList &paths) override { calls += int(paths.size()); }
    void reopen() override { ++calls; }
    int calls = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    RecordingDocuments documents;
    std::vector<std::function<void()>> later;
    PFAppleEventHandlers handlers(&documents);
    handlers.setScheduler([&later](int, std::function<void()> call) { later.push_back(std::move(call)); });
    qsizetype at = 0;
    while (bytes.size() - at >= kit::AppleEvent::kHeaderBytes) {
        const quint32 length = kit::AppleEvent::payloadLength(bytes.constData() + at);
        if (length > quint32(kit::AppleEvent::kMaxMessageBytes)
            || bytes.size() - at - kit::AppleEvent::kHeaderBytes < qsizetype(length))
            break;
        const auto event = kit::AppleEvent::fromPayload(bytes.mid(at + kit::AppleEvent::kHeaderBytes, length));
        if (!event)
            break;
        at += kit::AppleEvent::kHeaderBytes + length;
        // What was read writes back as the same kind of event.
        const QByteArray again = event->message();
        if (!again.isEmpty()) {
            const auto back = kit::AppleEvent::fromPayload(again.mid(kit::AppleEvent::kHeaderBytes));
            if (!back || !back->is(event->eventClass(), event->eventID()))
                __builtin_trap();
        }
        handlers.addURLToDocumentWithEvent(*event);
        handlers.systemGetURLWithEvent(*event);
        handlers.revealUnseenURLInCurrentDocumentWithEvent(*event);
        handlers.revealWindowsWithEvent(*event);
        handlers.openDocumentsWithEvent(*event);
        handlers.reopenWithEvent(*event);
    }
    for (int round = 0; round < 3 && !later.empty(); ++round) {
        auto calls = std::move(later);
        later.clear();
        for (auto &call : calls)
            call();
    }
    return 0;
}

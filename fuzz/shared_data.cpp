// Fuzzes the reader of the shared-data block (the "sharedData" value of a
// document file): any input must read without crashing or allocating on a
// size it merely claims, and what it yields must write and read back the same.

#include "page/capture/PFSharedDataController.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_shared_data";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const QByteArray block(reinterpret_cast<const char *>(data), qsizetype(size));
    PFSharedDataController::Dictionary dictionary;
    if (!PFSharedDataController::readBlock(block, &dictionary))
        return 0;

    // A record of 24 bytes alone (no key, no data) at the very end is not
    // read back, as the format says; the writer never makes one (keys are
    // reference strings), so it is left out of the round trip.
    dictionary.removeIf([](const auto &it) { return it.key().isEmpty() && it.value()->isEmpty(); });
    QList<PFSharedDataController::Record> records;
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
        records.append({it.key().toUtf8(), it.value()});
    for (int level : {0, 6}) {
        PFSharedDataController::Dictionary again;
        if (!PFSharedDataController::readBlock(PFSharedDataController::writeBlock(records, level), &again))
            abort();
        if (again.size() != dictionary.size())
            abort();
        for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
            const auto other = again.value(it.key());
            if (!other || *other != *it.value())
                abort();
        }
    }

    // The unarchiving path the document loader takes.
    PFSharedDataController::setUnarchiveSharedDataControllerFromData(block);
    auto store = PFSharedDataController::unarchiveSharedDataController();
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
        store->dataForReference(it.key());
    store->garbageCollection();
    return 0;
}

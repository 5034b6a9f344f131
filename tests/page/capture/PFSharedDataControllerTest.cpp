/*
 * Checks a store that keeps one object per distinct content, writes its entries as a binary block
 * and reads them back by reference string. The block has a 24-byte header, then records that each
 * have a 24-byte header, a key and the data. Loading a block installs one process-wide unarchiving
 * store, whose dictionary answers references until a garbage collection ends it. Much of the code
 * depends on who still holds a pointer, since entries that the store alone holds are dropped.
 * Blocks are compared with fixture files or built by hand to test damaged and oversized input.
 */
#include "page/capture/PFSharedDataController.h"

#include "kit/defaults/UserDefaults.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <thread>

namespace {

using Bytes = PFSharedDataController::Bytes;

// A new object on each call, so a test can tell whether the store handed back the first object or
// a later equal one.
Bytes bytes(const QByteArray &data) { return std::make_shared<const QByteArray>(data); }

QByteArray fixture(const char *name) { return pftest::readFixture(QStringLiteral("page/") + QLatin1String(name)); }

// Steps over whole records to the one wanted and returns its four-byte marker. The key length is
// at offset 8 of a record and the data length at 16, both big-endian. A first record with a 3-byte
// key and 5 bytes of data starts at 24, so the next starts at 24 + 24 + 8 = 56. The index must
// name a record that the block has.
QByteArray recordMagic(const QByteArray &block, int index)
{
    qsizetype pos = 24;
    for (int i = 0; i < index; ++i) {
        const quint64 k = qFromBigEndian<quint64>(block.constData() + pos + 8);
        const quint64 d = qFromBigEndian<quint64>(block.constData() + pos + 16);
        pos += 24 + qsizetype(k + d);
    }
    return block.mid(pos, 4);
}

// Same walk as recordMagic, but returns the data that follows the key, exactly as stored, so a
// compressed record comes back still compressed.
QByteArray recordData(const QByteArray &block, int index)
{
    qsizetype pos = 24;
    for (int i = 0;; ++i) {
        const quint64 k = qFromBigEndian<quint64>(block.constData() + pos + 8);
        const quint64 d = qFromBigEndian<quint64>(block.constData() + pos + 16);
        if (i == index)
            return block.mid(pos + 24 + qsizetype(k), qsizetype(d));
        pos += 24 + qsizetype(k + d);
    }
}

class SharedDataTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Ends any unarchiving a test left behind.
        PFSharedDataController().garbageCollection();
    }
};

TEST_F(SharedDataTest, SharingKeepsOneObjectPerContent)
{
    PFSharedDataController store;
    const Bytes a = bytes("alpha");
    const Bytes equalToA = bytes("alpha");
    const Bytes b = bytes("beta");

    // Pointer comparison: the first object shared for some content is the one that every equal
    // share below gets back.
    EXPECT_EQ(store.shareData(a), a);
    EXPECT_EQ(store.shareData(a), a);             // the same object twice
    EXPECT_EQ(store.shareData(equalToA), a);      // equal bytes give the first object
    EXPECT_EQ(store.shareData(b), b);
    EXPECT_EQ(store.shareData(Bytes()), nullptr);  // null adds nothing
    EXPECT_EQ(store.count(), 2);

    // Same length, different bytes, and a hash collision must not merge.
    const Bytes alphb = bytes("alphb");
    EXPECT_EQ(store.shareData(alphb), alphb);
    EXPECT_EQ(store.count(), 3);
}

TEST_F(SharedDataTest, EntriesOnlyTheStoreHoldsLeave)
{
    {
        PFSharedDataController store;
        // The returned pointer is discarded, so the store is the sole holder. The entry stays for
        // now, and it is the next share that removes it.
        store.shareData(bytes("nobody else holds this"));
        ASSERT_EQ(store.count(), 1);
        const Bytes other = store.shareData(bytes("different"));
        EXPECT_EQ(store.entries(), QList<Bytes>{other});
    }
    {
        PFSharedDataController store;
        const Bytes kept = store.shareData(bytes("kept"));
        store.shareData(bytes("dropped"));
        store.garbageCollection();
        EXPECT_EQ(store.entries(), QList<Bytes>{kept});
    }
    {
        // A stale entry equal to what is shared comes back instead of a new object.
        PFSharedDataController store;
        // The temporary pointer dies at the end of this statement, leaving the store as the one
        // holder. The raw address is kept just for comparison and does not keep the bytes alive.
        const QByteArray *address = store.shareData(bytes("revived")).get();
        const Bytes again = store.shareData(bytes("revived"));
        EXPECT_EQ(again.get(), address);
        EXPECT_EQ(store.count(), 1);
    }
}

TEST_F(SharedDataTest, LongRunsOfSharingStayFreeOfStaleEntries)
{
    PFSharedDataController store;
    QList<Bytes> held;
    for (int i = 0; i < 1000; ++i) {
        Bytes result = store.shareData(bytes(QByteArray::number(i)));
        // Holds every tenth result, 100 of the 1000, so the other 900 entries go stale as soon as
        // the next pass begins.
        if (i % 10 == 0)
            held.append(result);
    }
    // Each share checks a few entries, so the dropped ones cannot pile up.
    EXPECT_LT(store.count(), 400);
    store.garbageCollection();
    // Also checks the order: after the collection the survivors are listed as they were first
    // shared.
    EXPECT_EQ(store.entries(), held);
}

TEST_F(SharedDataTest, WriterMatchesIndependentFixturesByteForByte)
{
    // The keys are given here and not taken from addresses, which would differ from run to run and
    // could never match a stored file.
    const QList<PFSharedDataController::Record> plainRecords{
        {"0x1", bytes("hello")}, {"0x2", bytes("")}, {"0x3", bytes(QByteArray(1001, '\0'))}};
    EXPECT_EQ(PFSharedDataController::writeBlock(plainRecords, 0), fixture("plain_three.pfds"));

    const QByteArray text = "<html><body>" + QByteArray("shared data ").repeated(200) + "</body></html>";
    const QList<PFSharedDataController::Record> level9Records{{"0x1", bytes("hello")},
                                                              {"0x2", bytes(QByteArray(1000, '\0'))},
                                                              {"0x3", bytes(QByteArray(1001, '\0'))},
                                                              {"0x4", bytes(text)}};
    const QByteArray level9 = PFSharedDataController::writeBlock(level9Records, 9);
    EXPECT_EQ(level9, fixture("level9_three.pfds"));
    EXPECT_EQ(recordMagic(level9, 1), "PFDO");   // 1000 bytes are not compressed
    // One byte more than the record before it, which stayed plain, so compression starts above
    // 1000 bytes.
    EXPECT_EQ(recordMagic(level9, 2), "PFDZ");
    // Compressed data begins with its inflated length in four big-endian bytes: 0x3E9 is 3 * 256 +
    // 233 = 1001.
    EXPECT_EQ(recordData(level9, 2).left(4), QByteArray::fromHex("000003E9"));

    EXPECT_EQ(PFSharedDataController().archivedSharedData(0), fixture("empty.pfds"));
}

TEST_F(SharedDataTest, StoreWritesItsEntriesUnderTheirReferenceStrings)
{
    // The compression level comes from the user defaults when archivedSharedData gets no argument,
    // so the key is cleared first to make the default case certain.
    kit::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("saveCompressionLevel"));
    PFSharedDataController store;
    const Bytes zeros = store.shareData(bytes(QByteArray(5000, '\0')));
    const Bytes hello = store.shareData(bytes("hello"));
    const QByteArray block = store.archivedSharedData();   // level absent: all plain
    EXPECT_EQ(recordMagic(block, 0), "PFDO");
    EXPECT_EQ(block, PFSharedDataController::writeBlock(
                         {{PFSharedDataController::referenceString(zeros).toUtf8(), zeros},
                          {PFSharedDataController::referenceString(hello).toUtf8(), hello}},
                         0));

    // Round trip through the reader, compressed, and the reference lookups.
    kit::UserDefaults::standardUserDefaults().setObject(6, QStringLiteral("saveCompressionLevel"));
    const QByteArray compressed = store.archivedSharedData();
    // Removed again straight after use so that the setting does not leak into later tests.
    kit::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("saveCompressionLevel"));
    EXPECT_EQ(recordMagic(compressed, 0), "PFDZ");
    // Offset 8 of the header holds the block's full size as if nothing were compressed: the
    // header, two record headers, the data and both keys. With 14-character references that is 24
    // + 48 + 5005 + 28 = 5105.
    EXPECT_EQ(qFromBigEndian<quint64>(compressed.constData() + 8), quint64(24 + 48 + 5000 + 5 +
              2 * PFSharedDataController::referenceString(zeros).size()));

    ASSERT_TRUE(PFSharedDataController::setUnarchiveSharedDataControllerFromData(compressed));
    auto loaded = PFSharedDataController::unarchiveSharedDataController();
    ASSERT_TRUE(loaded);
    const Bytes z = loaded->dataForReference(PFSharedDataController::referenceString(zeros));
    ASSERT_TRUE(z);
    EXPECT_EQ(*z, *zeros);
    // A second lookup must return the same object, not inflate the record again into another one.
    EXPECT_EQ(loaded->dataForReference(PFSharedDataController::referenceString(zeros)), z);
    EXPECT_EQ(loaded->dataForReference(QStringLiteral("0xdeadbeef")), nullptr);
    EXPECT_EQ(loaded->dataForReference(QString()), nullptr);

    // Bytes that only the store and the dictionary hold survive one collection.
    // Bytes that nobody else holds leave at once.
    const QByteArray *helloAddress = loaded->dataForReference(PFSharedDataController::referenceString(hello)).get();
    loaded->shareData(bytes("inline from an older archive"));
    // Ends the unarchiving and lets go of the dictionary. The dictionary still counts as a holder
    // during this pass, so the "hello" bytes stay, while the inline bytes leave at once.
    loaded->garbageCollection();
    EXPECT_EQ(PFSharedDataController::unarchiveSharedDataController(), nullptr);
    EXPECT_FALSE(loaded->hasUnarchiveDictionary());
    ASSERT_EQ(loaded->entries().size(), 2);
    EXPECT_EQ(loaded->entries().at(0), z);
    EXPECT_EQ(loaded->entries().at(1).get(), helloAddress);
    // With the dictionary gone nobody outside the store holds "hello", so this second pass drops
    // it. The zeros stay because z still points to them.
    loaded->garbageCollection();
    EXPECT_EQ(loaded->entries(), QList<Bytes>{z});
}

// One fixture file with the result readBlock must return for it and the exact records that must
// end up in the dictionary.
struct ReadCase {
    const char *fixture;
    bool result;
    QList<std::pair<QString, QByteArray>> records;
};

// While a numbering is alive, references are numbers in the order they are
// asked for and the records follow that order (unasked blocks last, oldest
// first), whatever the addresses: the same content writes the same bytes.
TEST_F(SharedDataTest, NumberedReferencesMakeTheSameBlockForTheSameContent)
{
    kit::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("saveCompressionLevel"));
    // Shares the same contents in either order. Sharing order would normally decide the record
    // order, so equal blocks show that the numbering took over.
    auto write = [](bool reversed) {
        PFSharedDataController store;
        const Bytes first = store.shareData(bytes(reversed ? "beta" : "alpha"));
        const Bytes second = store.shareData(bytes(reversed ? "alpha" : "beta"));
        const Bytes unasked = store.shareData(bytes("gamma"));
        // Lives until the lambda returns, so it still covers the archivedSharedData call, which
        // needs the numbers both for the keys and for the record order.
        const PFSharedDataController::ReferenceNumbering numbering;
        // An archive meets "beta" first, then "alpha", twice.
        const Bytes &beta = reversed ? first : second;
        const Bytes &alpha = reversed ? second : first;
        EXPECT_EQ(PFSharedDataController::referenceString(beta), QStringLiteral("0x1"));
        EXPECT_EQ(PFSharedDataController::referenceString(alpha), QStringLiteral("0x2"));
        // Asking again gives the number already assigned and does not use up a new one.
        EXPECT_EQ(PFSharedDataController::referenceString(beta), QStringLiteral("0x1"));
        return store.archivedSharedData();
    };
    const QByteArray block = write(false);
    // The first run shared "alpha" first, yet "beta" leads in both blocks because its reference
    // was asked for first.
    EXPECT_EQ(block, write(true));
    EXPECT_EQ(recordData(block, 0), "beta");
    EXPECT_EQ(recordData(block, 1), "alpha");
    EXPECT_EQ(recordData(block, 2), "gamma");

    // Outside a numbering a reference is the block's address again.
    PFSharedDataController store;
    const Bytes data = store.shareData(bytes("delta"));
    EXPECT_EQ(PFSharedDataController::referenceString(data),
              QString::asprintf("%p", static_cast<const void *>(data.get())));
}

TEST_F(SharedDataTest, ReaderKeepsWhatIsSoundAndNeverTrustsSizes)
{
    const QByteArray text = "<html><body>" + QByteArray("shared data ").repeated(200) + "</body></html>";
    // A damaged or unknown record costs just itself where the reader can still find the next one,
    // and the result stays true even if nothing could be read. The older array form is refused
    // outright. With a repeated key one record remains.
    const std::vector<ReadCase> cases{
        {"empty.pfds", true, {}},
        {"unknown_magic.pfds", true, {{"a", "first"}, {"b", text}, {"c", "third"}}},
        {"truncated.pfds", true, {{"a", "first"}, {"b", text}}},
        {"damaged_stream.pfds", true, {{"a", "first"}, {"c", "third"}}},
        {"duplicate_key.pfds", true, {{"k", "newer"}}},
        {"bad_utf8_key.pfds", true, {{"ok", "good"}}},
        {"huge_claim.pfds", true, {{"h", "tiny"}, {"a", "first"}}},
        {"short_claim.pfds", true, {{"a", "first"}}},
        {"huge_count.pfds", true, {{"a", "first"}}},
        {"overflow_length.pfds", true, {}},
        {"short_pfdz.pfds", true, {{"a", "first"}}},
        {"plain_three.pfds", true, {{"0x1", "hello"}, {"0x2", ""}, {"0x3", QByteArray(1001, '\0')}}},
        {"legacy_array.plist", false, {}},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.fixture);
        const QByteArray block = fixture(c.fixture);
        ASSERT_FALSE(block.isEmpty());
        PFSharedDataController::Dictionary dictionary;
        EXPECT_EQ(PFSharedDataController::readBlock(block, &dictionary), c.result);
        // The size is compared as well, so a record that should have been skipped cannot slip in
        // unnoticed.
        EXPECT_EQ(dictionary.size(), c.records.size());
        for (const auto &[key, data] : c.records) {
            // The dictionary gives a null pointer for a missing key, so this has to stop the test
            // before the next line dereferences it.
            ASSERT_TRUE(dictionary.value(key));
            EXPECT_EQ(*dictionary.value(key), data);
        }
    }
}

// A zlib bomb: records of zeros that inflate about 1000 times over. Past
// the block's limit the block is refused with a reason, before the whole
// of it is inflated.
TEST_F(SharedDataTest, RecordsThatInflatePastTheLimitAreRefused)
{
    const QByteArray one = PFSharedDataController::writeBlock({{"0x1", bytes(QByteArray(8 << 20, '\0'))}}, 9);
    // Drops the 24-byte block header, leaving a single record that can be repeated.
    const QByteArray record = one.mid(24);
    ASSERT_LT(record.size(), 20000);
    const int records = 12;   // 96 MB once inflated, from a block of about 100 KB
    QByteArray block = one.left(24);
    // The record count sits at offset 16 of the header and has to match the copies appended below.
    qToBigEndian<quint64>(quint64(records), block.data() + 16);
    for (int i = 1; i <= records; ++i) {
        QByteArray copy = record;
        // The key starts right after the 24-byte record header. The numbers 1 to 12 in hex give
        // "0x1" to "0xc", always three characters, so the key length stored in the record stays
        // right.
        copy.replace(24, 3, QStringLiteral("0x%1").arg(i, 1, 16).toLatin1().rightJustified(3, '0'));
        block.append(copy);
    }
    // 12 * 8,388,608 is 100,663,296 bytes. Checked first because the limit depends on the block's
    // size, and the test proves nothing unless the total exceeds it.
    ASSERT_GT(qint64(records) * (8 << 20), PFSharedDataController::blockExpansionLimit(block.size()));
    PFSharedDataController::Dictionary dictionary;
    QString error;
    EXPECT_FALSE(PFSharedDataController::readBlock(block, &dictionary, &error));
    // A refusal leaves no partial result, even though the first records alone would have fitted.
    EXPECT_TRUE(dictionary.isEmpty());
    EXPECT_TRUE(error.contains(QLatin1String("inflates past"))) << error.toStdString();
    EXPECT_FALSE(PFSharedDataController::setUnarchiveSharedDataControllerFromData(block, &error));
    EXPECT_FALSE(error.isEmpty());
    // Within the limit the same records read.
    EXPECT_TRUE(PFSharedDataController::readBlock(one, &dictionary, &error)) << error.toStdString();
    EXPECT_EQ(dictionary.value(QStringLiteral("0x1"))->size(), 8 << 20);
}

TEST_F(SharedDataTest, ShortOrMissingBlocksGiveNoButAnEmptyStore)
{
    // No bytes, one byte less than the 24-byte header, and text that is no block.
    for (const QByteArray &block : {QByteArray(), fixture("empty.pfds").left(23), QByteArray("not a block at all, no")}) {
        EXPECT_FALSE(PFSharedDataController::setUnarchiveSharedDataControllerFromData(block));
        // Even after a failed load a store is installed, so decoding can go on and simply finds no
        // bytes for its references.
        auto store = PFSharedDataController::unarchiveSharedDataController();
        ASSERT_TRUE(store);
        EXPECT_EQ(store->count(), 0);
        EXPECT_FALSE(store->hasUnarchiveDictionary());
        EXPECT_EQ(store->dataForReference(QStringLiteral("0x1")), nullptr);
    }
    // A valid block without records counts as success. Its dictionary exists though it is empty,
    // which is what sets it apart from the failures above.
    EXPECT_TRUE(PFSharedDataController::setUnarchiveSharedDataControllerFromData(fixture("empty.pfds")));
    EXPECT_TRUE(PFSharedDataController::unarchiveSharedDataController()->hasUnarchiveDictionary());
}

TEST_F(SharedDataTest, ReadsTheOlderPropertyListForm)
{
    // The same content in both property list encodings, which readBlock has to recognise by
    // itself.
    for (const char *name : {"legacy_xml.plist", "legacy_binary.plist"}) {
        SCOPED_TRACE(name);
        PFSharedDataController::Dictionary dictionary;
        ASSERT_TRUE(PFSharedDataController::readBlock(fixture(name), &dictionary));
        ASSERT_EQ(dictionary.size(), 2);
        EXPECT_EQ(*dictionary.value(QStringLiteral("0x10")), "older bytes");
    }
}

TEST_F(SharedDataTest, TwoThreadsShareIntoOneStore)
{
    PFSharedDataController store;
    // Both threads keep every result, so no entry goes stale and the final count is exact.
    std::vector<Bytes> results[2];
    auto work = [&](int which) {
        // Runs through 500 different values four times, so each thread both adds entries and meets
        // ones that either thread has added.
        for (int i = 0; i < 2000; ++i)
            results[which].push_back(store.shareData(bytes(QByteArray::number(i % 500))));
    };
    std::thread render(work, 0);
    work(1);
    render.join();
    // Pointer comparison: whichever thread came first with a value, both must have received the
    // same object.
    for (int i = 0; i < 2000; ++i)
        EXPECT_EQ(results[0][i], results[1][i]) << i;
    EXPECT_EQ(store.count(), 500);
}

} // namespace

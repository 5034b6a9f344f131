#include "page/capture/PFSharedDataController.h"

#include <algorithm>

#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QtEndian>

#include <limits>
#include <list>
#include <optional>
#include <unordered_map>

#include <zlib.h>

#include "kit/defaults/UserDefaults.h"
#include "kit/plist/PropertyList.h"

namespace {

constexpr qsizetype kHeaderLength = 24;
constexpr qsizetype kRecordHeaderLength = 24;
constexpr qsizetype kLargestUncompressed = 1000;   // buffers up to this size are stored plain
constexpr int kSweepBudget = 4;                    // entries checked for staleness per share

constexpr quint32 fourCC(char a, char b, char c, char d)
{
    return (quint32(quint8(a)) << 24) | (quint32(quint8(b)) << 16) | (quint32(quint8(c)) << 8) | quint32(quint8(d));
}
constexpr quint32 kMagicStore = fourCC('P', 'F', 'D', 'S');
constexpr quint32 kMagicPlain = fourCC('P', 'F', 'D', 'O');
constexpr quint32 kMagicCompressed = fourCC('P', 'F', 'D', 'Z');

void appendBE32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendBE64(QByteArray &out, quint64 value)
{
    char bytes[8];
    qToBigEndian(value, bytes);
    out.append(bytes, 8);
}

quint32 readBE32(const char *p) { return qFromBigEndian<quint32>(p); }
quint64 readBE64(const char *p) { return qFromBigEndian<quint64>(p); }

// Inflates a zlib stream that claims to expand to `claimed` bytes. The output
// grows with what the stream really yields, so a record that claims 4 GB from
// a few bytes allocates nothing of the sort. Answers false where uncompress()
// would not give Z_OK: damaged data, a stream cut short, or more output than
// claimed.
enum class Inflated { Ok, Damaged, TooLarge };

// `allowed` bounds the output whatever the record claims: past it the
// record answers TooLarge.
Inflated inflateClaimed(const char *data, qsizetype length, quint32 claimed, quint64 allowed, QByteArray *out)
{
    if (quint64(length) > std::numeric_limits<uInt>::max())
        return Inflated::Damaged;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return Inflated::Damaged;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    stream.avail_in = uInt(length);
    // Room for one byte more than claimed, so a stream that yields more is
    // caught. A zlib stream expands at most about 1032:1: the first buffer is
    // never larger than the bytes present can justify, and later ones grow with
    // what the stream really yields.
    const quint64 limit = std::min<quint64>(claimed, allowed) + 1;
    const quint64 justified = quint64(length) * 1032u + 64u;
    qsizetype produced = 0;
    bool ok = false;
    for (;;) {
        if (produced == out->size()) {
            const quint64 next = out->isEmpty()
                ? std::min<quint64>(limit, std::min<quint64>(justified, quint64(64) * 1024))
                : std::min<quint64>(limit, quint64(out->size()) * 2);
            if (next <= quint64(produced))
                break;
            out->resize(qsizetype(next));
        }
        stream.next_out = reinterpret_cast<Bytef *>(out->data() + produced);
        stream.avail_out = uInt(std::min<qsizetype>(out->size() - produced, std::numeric_limits<uInt>::max()));
        const uInt before = stream.avail_out;
        const int result = inflate(&stream, Z_NO_FLUSH);
        produced += qsizetype(before - stream.avail_out);
        if (quint64(produced) > allowed) {
            inflateEnd(&stream);
            return Inflated::TooLarge;
        }
        if (quint64(produced) > claimed)
            break;   // more than claimed: uncompress() would not fit it either
        if (result == Z_STREAM_END) {
            ok = true;
            break;
        }
        if (result != Z_OK || (stream.avail_in == 0 && stream.avail_out != 0))
            break;   // damaged, or the stream stops before its end
    }
    inflateEnd(&stream);
    if (!ok)
        return Inflated::Damaged;
    out->resize(produced);
    return Inflated::Ok;
}

} // namespace

class PFSharedDataController::Private
{
public:
    struct Entry {
        Bytes bytes;
        size_t hash;
    };
    using List = std::list<Entry>;

    mutable QMutex lock;
    List entries;   // oldest first
    std::unordered_map<const QByteArray *, List::iterator> byIdentity;
    std::unordered_multimap<size_t, List::iterator> byHash;
    std::optional<Dictionary> unarchive;
    // Where the next staleness sweep starts, walking from newer to older entries;
    // entries.end() means "start again at the newest".
    List::iterator sweepCursor = entries.end();

    static size_t hashOf(const QByteArray &bytes) { return qHash(bytes, size_t(0x5046445346)); }

    void removeEntry(List::iterator it)
    {
        if (it == sweepCursor)
            sweepCursor = entries.end();
        byIdentity.erase(it->bytes.get());
        auto range = byHash.equal_range(it->hash);
        for (auto h = range.first; h != range.second; ++h) {
            if (h->second == it) {
                byHash.erase(h);
                break;
            }
        }
        entries.erase(it);
    }

    // Checks a few entries for staleness, newest to oldest with a cursor that
    // wraps, so a long run of sharing keeps the store free of bytes that nobody
    // holds any more without walking every entry on every share.
    void sweep(const QByteArray *keep)
    {
        int budget = int(std::min<size_t>(kSweepBudget, entries.size()));
        while (budget-- > 0 && !entries.empty()) {
            List::iterator it = (sweepCursor == entries.end()) ? std::prev(entries.end()) : sweepCursor;
            sweepCursor = (it == entries.begin()) ? entries.end() : std::prev(it);
            if (it->bytes.use_count() == 1 && it->bytes.get() != keep)
                removeEntry(it);
        }
    }

    Bytes share(const Bytes &data)
    {
        if (!data)
            return nullptr;
        if (auto found = byIdentity.find(data.get()); found != byIdentity.end())
            return found->second->bytes;
        const size_t hash = hashOf(*data);
        Bytes result;
        auto range = byHash.equal_range(hash);
        for (auto h = range.first; h != range.second; ++h) {
            const Bytes &candidate = h->second->bytes;
            if (candidate->size() == data->size() && *candidate == *data) {
                result = candidate;
                break;
            }
        }
        if (!result) {
            entries.push_back(Entry{data, hash});
            auto it = std::prev(entries.end());
            byIdentity.emplace(data.get(), it);
            byHash.emplace(hash, it);
            result = data;
        }
        sweep(result.get());
        return result;
    }
};

PFSharedDataController::PFSharedDataController()
    : d(std::make_unique<Private>())
{
    // The indexes grow with the entries: a store is made for every document
    // and for every page rendered on its own, most of which share a handful
    // of blocks, and room for thousands would be cleared and freed each time.
}

PFSharedDataController::~PFSharedDataController() = default;

PFSharedDataController::Bytes PFSharedDataController::shareData(const Bytes &data)
{
    QMutexLocker locker(&d->lock);
    return d->share(data);
}

PFSharedDataController::Bytes PFSharedDataController::shareData(const QByteArray &data)
{
    return shareData(std::make_shared<const QByteArray>(data));
}

PFSharedDataController::Bytes PFSharedDataController::dataForReference(const QString &reference)
{
    QMutexLocker locker(&d->lock);
    if (reference.isNull() || !d->unarchive)
        return nullptr;
    auto found = d->unarchive->constFind(reference);
    if (found == d->unarchive->constEnd())
        return nullptr;
    return d->share(found.value());
}

namespace {
thread_local PFSharedDataController::ReferenceNumbering *tCurrentNumbering = nullptr;
}

PFSharedDataController::ReferenceNumbering::ReferenceNumbering()
    : mOuter(tCurrentNumbering)
{
    tCurrentNumbering = this;
}

PFSharedDataController::ReferenceNumbering::~ReferenceNumbering()
{
    tCurrentNumbering = mOuter;
}

int PFSharedDataController::ReferenceNumbering::numberFor(const QByteArray *data)
{
    auto found = mNumbers.constFind(data);
    if (found != mNumbers.constEnd())
        return found.value();
    const int number = int(mNumbers.size()) + 1;
    mNumbers.insert(data, number);
    return number;
}

QString PFSharedDataController::referenceString(const QByteArray *data)
{
    if (tCurrentNumbering && data)
        return QStringLiteral("0x") + QString::number(tCurrentNumbering->numberFor(data), 16);
    return QString::asprintf("%p", static_cast<const void *>(data));
}

QString PFSharedDataController::referenceString(const Bytes &data)
{
    return referenceString(data.get());
}

QByteArray PFSharedDataController::archivedSharedData()
{
    // Read from the user defaults directly, not through the preferences' table
    // of built-in values: an absent value means 0, no compression.
    const QVariant stored = kit::UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("saveCompressionLevel"));
    const qint64 level = kit::UserDefaults::integerValueOf(stored).value_or(0);
    // Any other value goes to zlib as its level; one zlib refuses leaves every
    // record plain.
    return archivedSharedData(int(std::clamp<qint64>(level, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max())));
}

QByteArray PFSharedDataController::archivedSharedData(int compressionLevel)
{
    QMutexLocker locker(&d->lock);
    QList<Record> records;
    records.reserve(qsizetype(d->entries.size()));
    for (const Private::Entry &entry : d->entries)
        records.append(Record{referenceString(entry.bytes).toUtf8(), entry.bytes});
    if (tCurrentNumbering) {
        std::stable_sort(records.begin(), records.end(), [](const Record &a, const Record &b) {
            return tCurrentNumbering->numberFor(a.bytes.get()) < tCurrentNumbering->numberFor(b.bytes.get());
        });
    }
    return writeBlock(records, compressionLevel);
}

QByteArray PFSharedDataController::writeBlock(const QList<Record> &records, int compressionLevel)
{
    const qsizetype n = records.size();
    quint64 total = quint64(kHeaderLength) + quint64(kRecordHeaderLength) * quint64(n);
    for (const Record &record : records)
        total += quint64(record.key.size()) + quint64(record.bytes ? record.bytes->size() : 0);

    QByteArray out;
    out.reserve(qsizetype(total));
    appendBE32(out, kMagicStore);
    appendBE32(out, 1);
    appendBE64(out, total);
    appendBE64(out, quint32(n));

    const QByteArray empty;
    QByteArray compressed;
    for (const Record &record : records) {
        const QByteArray &bytes = record.bytes ? *record.bytes : empty;
        const qsizetype length = bytes.size();
        bool useCompressed = false;
        if (compressionLevel != 0 && length > kLargestUncompressed && quint64(length) <= 0xFFFFFFFFu) {
            // Only a result shorter than the bytes is kept, so room for `length`
            // bytes is all compress2 may use; when it needs more it fails and the
            // record stays plain.
            compressed.resize(length);
            uLongf compressedLength = uLongf(length);
            const int result = compress2(reinterpret_cast<Bytef *>(compressed.data()), &compressedLength,
                                         reinterpret_cast<const Bytef *>(bytes.constData()), uLong(length),
                                         compressionLevel);
            if (result == Z_OK && qsizetype(compressedLength) < length) {
                compressed.resize(qsizetype(compressedLength));
                useCompressed = true;
            }
        }
        appendBE32(out, useCompressed ? kMagicCompressed : kMagicPlain);
        appendBE32(out, 1);
        appendBE64(out, quint32(record.key.size()));
        if (useCompressed) {
            appendBE64(out, quint32(compressed.size() + 4));
            out.append(record.key);
            appendBE32(out, quint32(length));
            out.append(compressed);
        } else {
            appendBE64(out, quint32(length));
            out.append(record.key);
            out.append(bytes);
        }
    }
    return out;
}

bool PFSharedDataController::readBlock(const QByteArray &block, Dictionary *result, QString *error)
{
    result->clear();
    if (error)
        error->clear();
    if (block.isNull() || block.size() < kHeaderLength)
        return false;
    const char *base = block.constData();
    const quint64 size = quint64(block.size());
    if (readBE32(base) == kMagicStore) {
        // The count is only a capacity hint, and a hint no larger than the
        // records that can fit.
        const quint64 count = readBE64(base + 16);
        result->reserve(qsizetype(std::min<quint64>(count, size / quint64(kRecordHeaderLength))));
        quint64 pos = quint64(kHeaderLength);
        quint64 budget = quint64(blockExpansionLimit(qint64(size)));
        while (size - pos > quint64(kRecordHeaderLength)) {
            const char *record = base + pos;
            const quint32 magic = readBE32(record);
            const quint64 keyLength = readBE64(record + 8);
            const quint64 dataLength = readBE64(record + 16);
            const quint64 room = size - pos - quint64(kRecordHeaderLength);
            if (keyLength > room || dataLength > room - keyLength)
                break;   // the record does not fit in the block: stop reading
            const quint64 end = pos + quint64(kRecordHeaderLength) + keyLength + dataLength;
            const char *keyBytes = record + kRecordHeaderLength;
            const char *dataBytes = keyBytes + keyLength;
            pos = end;
            if (magic != kMagicPlain && magic != kMagicCompressed)
                continue;
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString key = utf8(QByteArrayView(keyBytes, qsizetype(keyLength)));
            if (utf8.hasError())
                continue;
            QByteArray data;
            if (magic == kMagicPlain) {
                data = QByteArray(dataBytes, qsizetype(dataLength));
            } else {
                if (dataLength < 4)
                    continue;
                const quint32 claimed = readBE32(dataBytes);
                const quint64 allowed = std::min<quint64>(quint64(kMaxRecordBytes), budget);
                const Inflated inflated = inflateClaimed(dataBytes + 4, qsizetype(dataLength - 4), claimed, allowed, &data);
                if (inflated == Inflated::TooLarge) {
                    result->clear();
                    if (error) {
                        *error = QStringLiteral("The stored data \"%1\" inflates past %2 bytes (at most %3 a record, %4 a block of %5 bytes).")
                                     .arg(key.left(80)).arg(allowed).arg(kMaxRecordBytes)
                                     .arg(blockExpansionLimit(qint64(size))).arg(size);
                    }
                    return false;
                }
                if (inflated != Inflated::Ok)
                    continue;
                budget -= quint64(data.size());
            }
            result->insert(key, std::make_shared<const QByteArray>(std::move(data)));
        }
        return true;
    }
    QString readError;
    const QVariant top = kit::PropertyList::read(block, &readError);
    if (!readError.isEmpty() || !top.isValid() || top.typeId() != QMetaType::QVariantMap) {
        if (error)
            *error = readError;
        return false;
    }
    const QVariantMap map = top.toMap();
    result->reserve(map.size());
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (it.value().typeId() == QMetaType::QByteArray)
            result->insert(it.key(), std::make_shared<const QByteArray>(it.value().toByteArray()));
    }
    return true;
}

namespace {
std::shared_ptr<PFSharedDataController> &unarchiveSlot()
{
    // Set, read and cleared on the main thread only (document loading and collection).
    static std::shared_ptr<PFSharedDataController> slot;
    return slot;
}
} // namespace

bool PFSharedDataController::setUnarchiveSharedDataControllerFromData(const QByteArray &block, QString *error)
{
    unarchiveSlot() = std::make_shared<PFSharedDataController>();
    Dictionary dictionary;
    if (!readBlock(block, &dictionary, error))
        return false;
    unarchiveSlot()->setUnarchiveDictionary(std::move(dictionary));
    return true;
}

std::shared_ptr<PFSharedDataController> PFSharedDataController::unarchiveSharedDataController()
{
    return unarchiveSlot();
}

void PFSharedDataController::setUnarchiveDictionary(Dictionary dictionary)
{
    Dictionary old;
    QMutexLocker locker(&d->lock);
    if (d->unarchive)
        old = std::move(*d->unarchive);
    d->unarchive = std::move(dictionary);
}

bool PFSharedDataController::hasUnarchiveDictionary() const
{
    QMutexLocker locker(&d->lock);
    return d->unarchive.has_value();
}

void PFSharedDataController::garbageCollection()
{
    std::optional<Dictionary> dropped;
    {
        QMutexLocker locker(&d->lock);
        // The unarchive dictionary still holds its buffers during this walk, so
        // bytes only it and the store hold survive until the next collection.
        auto it = d->entries.end();
        while (it != d->entries.begin()) {
            auto current = std::prev(it);
            if (current->bytes.use_count() == 1)
                d->removeEntry(current);
            else
                it = current;
        }
        dropped = std::move(d->unarchive);
        d->unarchive.reset();
    }
    dropped.reset();
    // Last, because the slot may be what keeps this store alive.
    std::shared_ptr<PFSharedDataController> previous = std::move(unarchiveSlot());
    unarchiveSlot().reset();
}

QList<PFSharedDataController::Bytes> PFSharedDataController::entries() const
{
    QMutexLocker locker(&d->lock);
    QList<Bytes> list;
    list.reserve(qsizetype(d->entries.size()));
    for (const Private::Entry &entry : d->entries)
        list.append(entry.bytes);
    return list;
}

qsizetype PFSharedDataController::count() const
{
    QMutexLocker locker(&d->lock);
    return qsizetype(d->entries.size());
}

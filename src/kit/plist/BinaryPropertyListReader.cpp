/*
 * Turns the bytes of a binary property list into a QVariant, or checks them by the same walk
 * without keeping values. Both entry points run one Reader, and m_decode picks the mode. The
 * trailer is read first, then readObject() bounds each object as the walk reaches it. Children are
 * finished before their parents, so decodeCollection() finds their values ready in m_values. When
 * checking, m_kinds takes the place of those values and checkValue() repeats the refusals of
 * decoding.
 */
#include "kit/plist/BinaryPropertyListReader.h"

#include "kit/plist/PropertyListUID.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace kit {

namespace {

constexpr qint64 kHeaderSize = 8;
constexpr qint64 kTrailerSize = 32;
// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC, the epoch of
// property-list dates.
constexpr double kReferenceDateOffset = 978307200.0;
// What one node costs in the expansion count beyond its payload bytes.
constexpr qint64 kNodeCost = 16;

// Trusts the caller for the bounds and for a width of at most 8. Working byte by byte makes the
// result independent of the host's byte order and of alignment.
quint64 readBigEndian(const uchar *bytes, int width)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

bool isValidWidth(quint64 width)
{
    return width == 1 || width == 2 || width == 4 || width == 8;
}

// Filled by readObject() and then enough for decoding, so that markers and counts are parsed in
// one place only.
struct Object {
    int kind = 0;           // the marker's high nibble
    int low = 0;            // the marker's low nibble
    qint64 payload = 0;     // byte offset of what follows the marker (and count)
    quint64 count = 0;      // data, strings, collections: their element count
    qint64 refsStart = 0;   // byte offset of the first reference
    qint64 refCount = 0;    // references held (dictionaries: keys and values)
};

class Reader
{
public:
    // The reader points into `data` without holding a copy; the byte array has to stay alive and
    // unchanged until run() returns.
    Reader(const QByteArray &data, int maxDepth, bool decode, QString *error)
        : m_bytes(reinterpret_cast<const uchar *>(data.constData())),
          m_size(data.size()), m_maxDepth(maxDepth), m_decode(decode), m_error(error) {}

    bool run();
    QVariant result() const { return m_result; }

private:
    bool fail(const QString &reason)
    {
        if (m_error)
            *m_error = QStringLiteral("The binary property list is damaged: %1.").arg(reason);
        return false;
    }
    bool readTrailer();
    bool readObject(quint64 index, Object *object);
    bool decodeLeaf(quint64 index, const Object &object, QVariant *value);
    bool decodeCollection(quint64 index, const Object &object, QVariant *value);
    // What decoding would refuse, found without building the value.
    bool checkValue(quint64 index, const Object &object);
    // `position` must lie in a reference range that readObject() has accepted, as nothing is
    // tested here.
    quint64 refAt(qint64 position) const { return readBigEndian(m_bytes + position, m_refSize); }

    const uchar *m_bytes;
    qint64 m_size;
    int m_maxDepth;
    // Decides which table run() sizes: m_values when decoding, m_kinds when checking. The other
    // one stays empty.
    bool m_decode;
    QString *m_error;

    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_topObject = 0;
    qint64 m_offsetTable = 0;
    std::vector<QVariant> m_values;   // decoded objects, by index
    std::vector<uchar> m_kinds;       // when checking: the marker kind of each object read
    QVariant m_result;
};

// Must succeed before any object is read. The widths are validated while still 64-bit values, then
// narrowed to int. In the last test, 2-byte references allow at most 65536 objects, and width 8 is
// left out because a shift by 64 is undefined.
bool Reader::readTrailer()
{
    if (m_size < kHeaderSize + 1 + kTrailerSize)
        return fail(QStringLiteral("it is too short"));
    const uchar *trailer = m_bytes + m_size - kTrailerSize;
    const quint64 offsetSize = trailer[6];
    const quint64 refSize = trailer[7];
    m_objectCount = readBigEndian(trailer + 8, 8);
    m_topObject = readBigEndian(trailer + 16, 8);
    const quint64 offsetTable = readBigEndian(trailer + 24, 8);
    if (!isValidWidth(offsetSize) || !isValidWidth(refSize))
        return fail(QStringLiteral("its offset or reference size is not 1, 2, 4 or 8"));
    m_offsetSize = int(offsetSize);
    m_refSize = int(refSize);
    const quint64 tableRoom = quint64(m_size - kTrailerSize);
    // Besides keeping the later product from wrapping, this limits the per-object tables of run(),
    // so a tiny file cannot ask for billions of entries.
    if (m_objectCount == 0 || m_objectCount > tableRoom / offsetSize)
        return fail(QStringLiteral("its object count does not fit the file"));
    if (m_topObject >= m_objectCount)
        return fail(QStringLiteral("its top object is out of range"));
    // The table must end before the trailer. The middle test comes first so that the subtraction
    // cannot go below zero.
    if (offsetTable < quint64(kHeaderSize) || offsetTable > tableRoom
        || m_objectCount * offsetSize > tableRoom - offsetTable)
        return fail(QStringLiteral("its offset table lies outside the file"));
    // Every reference must be able to name every object.
    if (m_refSize < 8 && m_objectCount > (quint64(1) << (8 * m_refSize)))
        return fail(QStringLiteral("its references are too narrow for its object count"));
    m_offsetTable = qint64(offsetTable);
    return true;
}

// Finds the object's extent and checks that it lies between the header and
// the offset table.
bool Reader::readObject(quint64 index, Object *object)
{
    const quint64 offset = readBigEndian(m_bytes + m_offsetTable + qint64(index) * m_offsetSize, m_offsetSize);
    // Objects must lie before the offset table, so its start serves as the end of the room for
    // every extent test below.
    const qint64 end = m_offsetTable;
    if (offset < quint64(kHeaderSize) || offset >= quint64(end))
        return fail(QStringLiteral("object %1 has an offset outside the file").arg(index));
    qint64 position = qint64(offset);
    const uchar marker = m_bytes[position++];
    const int kind = marker >> 4;
    const int low = marker & 0x0F;
    object->kind = kind;
    // The table is empty when decoding. run() has to size it before its first call here, or the
    // kind of the top object would be lost.
    if (!m_kinds.empty())
        m_kinds[index] = uchar(kind);
    object->low = low;

    auto need = [&](quint64 bytes) { return bytes <= quint64(end - position); };
    // The element count of data, strings and collections: the low nibble, or
    // an integer object after the marker when the nibble is 0xF.
    auto readCount = [&](quint64 *count) {
        // 0xA3 is an array of 3. For 0xAF 0x11 0x01 0x00 the count follows: marker 0x11 means 1 <<
        // 1 = 2 bytes, which read 0x0100 = 256.
        if (low != 0x0F) {
            *count = quint64(low);
            return true;
        }
        if (!need(1))
            return false;
        const uchar intMarker = m_bytes[position++];
        if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3)
            return false;
        const int width = 1 << (intMarker & 0x0F);
        if (!need(quint64(width)))
            return false;
        *count = readBigEndian(m_bytes + position, width);
        position += width;
        return true;
    };

    quint64 count = 0;
    switch (kind) {
    case 0x0:
        // Only false (0x8) and true (0x9) are accepted. A single reachable object of another kind
        // in this group makes the whole file unreadable.
        if (low != 0x8 && low != 0x9)
            return fail(QStringLiteral("object %1 is a null or fill object, which holds no value").arg(index));
        break;
    case 0x1:
        if (low > 4 || !need(quint64(1) << low))
            return fail(QStringLiteral("integer object %1 is malformed").arg(index));
        break;
    case 0x2:
        if ((low != 2 && low != 3) || !need(quint64(1) << low))
            return fail(QStringLiteral("real object %1 is malformed").arg(index));
        break;
    case 0x3:
        if (low != 3 || !need(8))
            return fail(QStringLiteral("date object %1 is malformed").arg(index));
        break;
    case 0x4:
    case 0x5:
        if (!readCount(&count) || !need(count))
            return fail(QStringLiteral("object %1 claims more bytes than the file has").arg(index));
        break;
    case 0x6:
        // Testing `count` alone first keeps `count * 2` from wrapping to a small number that would
        // fit.
        if (!readCount(&count) || count > quint64(end) || !need(count * 2))
            return fail(QStringLiteral("string object %1 claims more bytes than the file has").arg(index));
        break;
    case 0x8:
        if (!need(quint64(low) + 1) || low > 7)
            return fail(QStringLiteral("UID object %1 is malformed").arg(index));
        break;
    case 0xA:
    case 0xC:
    case 0xD: {
        if (!readCount(&count))
            return fail(QStringLiteral("collection object %1 is malformed").arg(index));
        // Two references per dictionary entry. A wrapped product does no harm, because the next
        // test refuses such a count before `refs` matters.
        const quint64 refs = kind == 0xD ? count * 2 : count;
        if (count > quint64(end) || !need(refs * quint64(m_refSize)))
            return fail(QStringLiteral("collection object %1 claims more entries than the file has").arg(index));
        object->refsStart = position;
        object->refCount = qint64(refs);
        // The walk indexes its tables and m_values directly with these numbers, so each must be
        // proved in range here.
        for (quint64 i = 0; i < refs; ++i) {
            if (refAt(position + qint64(i) * m_refSize) >= m_objectCount)
                return fail(QStringLiteral("collection object %1 refers to a missing object").arg(index));
        }
        break;
    }
    default:
        return fail(QStringLiteral("object %1 has an unknown marker").arg(index));
    }
    // By now `position` has moved past the marker and any separate count, so it names the first
    // byte of content.
    object->payload = position;
    object->count = count;
    return true;
}

// Reads without bounds tests, relying on readObject() having accepted the extent. It can still
// refuse an integer too wide for 64 bits or a date out of range.
bool Reader::decodeLeaf(quint64 index, const Object &object, QVariant *value)
{
    const uchar *p = m_bytes + object.payload;
    switch (object.kind) {
    case 0x0:
        *value = object.low == 0x9;
        return true;
    case 0x1: {
        // Widths 1, 2 and 4 are unsigned: the single byte FF gives 255, not -1. Only the 8-byte
        // and 16-byte forms can be negative.
        if (object.low < 3) {
            *value = qint64(readBigEndian(p, 1 << object.low));
        } else if (object.low == 3) {
            *value = qint64(readBigEndian(p, 8));   // two's complement
        } else {
            // Sixteen bytes: unsigned values from 2^63 up, or a sign-extended
            // negative value; anything wider is refused, never cut.
            const quint64 high = readBigEndian(p, 8);
            const quint64 low = readBigEndian(p + 8, 8);
            // With `high` 0, a low half of 5 gives a qint64, while 2^63 gives a quint64 because it
            // no longer fits the signed type. With `high` all ones, the top bit of `low` must be
            // set too, or the number would lie below -2^63.
            if (high == 0)
                *value = low > quint64(std::numeric_limits<qint64>::max()) ? QVariant(low) : QVariant(qint64(low));
            else if (high == ~quint64(0) && (low >> 63) == 1)
                *value = qint64(low);
            else
                return fail(QStringLiteral("integer object %1 is larger than 64 bits").arg(index));
        }
        return true;
    }
    case 0x2:
        if (object.low == 2) {
            // The bits are copied with memcpy because reading them through a cast pointer would
            // break the aliasing rules. Widening float to double loses nothing.
            const quint32 bits = quint32(readBigEndian(p, 4));
            float f;
            std::memcpy(&f, &bits, sizeof f);
            *value = double(f);
        } else {
            const quint64 bits = readBigEndian(p, 8);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            *value = d;
        }
        return true;
    case 0x3: {
        // The value is a double in seconds from 2001: 0.0 becomes 978307200000 ms. Fractions are
        // rounded to whole milliseconds.
        const quint64 bits = readBigEndian(p, 8);
        double seconds;
        std::memcpy(&seconds, &bits, sizeof seconds);
        // Milliseconds since the Unix epoch must fit 64 bits and QDateTime.
        const double ms = std::round((seconds + kReferenceDateOffset) * 1000.0);
        // Starts out invalid, so NaN, infinity and values out of range all end in the refusal
        // below. The range test must precede the cast, since converting a double that does not fit
        // qint64 is undefined.
        QDateTime date;
        if (std::isfinite(ms) && std::fabs(ms) < 9.0e18)
            date = QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
        if (!date.isValid())
            return fail(QStringLiteral("date object %1 is not a date a calendar holds").arg(index));
        *value = date;
        return true;
    }
    case 0x4:
        *value = QByteArray(reinterpret_cast<const char *>(p), qsizetype(object.count));
        return true;
    // Each byte becomes one character, and bytes from 0x80 up are accepted as U+0080 to U+00FF.
    case 0x5:
        *value = QString::fromLatin1(reinterpret_cast<const char *>(p), qsizetype(object.count));
        return true;
    case 0x6: {
        // The buffer starts uninitialised and the loop writes all `count` units. Surrogates are
        // copied as they are, without a test that they form pairs.
        QString text(qsizetype(object.count), Qt::Uninitialized);
        QChar *out = text.data();
        for (quint64 i = 0; i < object.count; ++i)
            out[i] = QChar(char16_t((p[2 * i] << 8) | p[2 * i + 1]));
        *value = text;
        return true;
    }
    // The low nibble is the byte count less one: 0x80 0x05 is UID 5, and 0x81 is followed by two
    // bytes.
    case 0x8:
        *value = QVariant::fromValue(PropertyListUID(readBigEndian(p, object.low + 1)));
        return true;
    default:
        return fail(QStringLiteral("object %1 has an unknown marker").arg(index));
    }
}

// Must refuse exactly what decodeLeaf() and decodeCollection() refuse. A new refusal in either
// needs its match here, or check() would accept files that read() rejects.
bool Reader::checkValue(quint64 index, const Object &object)
{
    switch (object.kind) {
    case 0x1:
        if (object.low == 4) {
            const uchar *p = m_bytes + object.payload;
            const quint64 high = readBigEndian(p, 8);
            // The same rule as in decoding: `p[8] >> 7` is the top bit of the low half, so the
            // negative form is accepted only when it fits 64 bits.
            if (high != 0 && !(high == ~quint64(0) && (p[8] >> 7) == 1))
                return fail(QStringLiteral("integer object %1 is larger than 64 bits").arg(index));
        }
        return true;
    // Runs the real conversion and drops the value, so the range of dates is defined in one place.
    case 0x3: {
        QVariant date;
        return decodeLeaf(index, object, &date);
    }
    case 0xD:
        // Every key was read on the way down.
        for (qint64 i = 0; i < object.refCount / 2; ++i) {
            // The first half of the references are the keys, hence the loop's bound. Kinds 0x5 and
            // 0x6 are the two that decode to a QString.
            const uchar kind = m_kinds[refAt(object.refsStart + i * m_refSize)];
            if (kind != 0x5 && kind != 0x6)
                return fail(QStringLiteral("dictionary object %1 has a key that is not a string").arg(index));
        }
        return true;
    // For the other kinds, readObject() has already made every test that decoding depends on.
    default:
        return true;
    }
}

bool Reader::decodeCollection(quint64 index, const Object &object, QVariant *value)
{
    // Arrays and sets both become a list in stored order; repeated entries of a set are kept.
    if (object.kind != 0xD) {
        QVariantList list;
        list.reserve(object.refCount);
        for (qint64 i = 0; i < object.refCount; ++i)
            list.append(m_values[refAt(object.refsStart + i * m_refSize)]);
        *value = std::move(list);
        return true;
    }
    // Key i pairs with reference count + i. With 2 entries, key 1 is reference 1 and its value is
    // reference 3.
    const qint64 count = object.refCount / 2;
    QVariantMap map;
    for (qint64 i = 0; i < count; ++i) {
        const QVariant &key = m_values[refAt(object.refsStart + i * m_refSize)];
        if (key.typeId() != QMetaType::QString)
            return fail(QStringLiteral("dictionary object %1 has a key that is not a string").arg(index));
        // The map is ordered by key, so the file's order is lost, and a repeated key keeps the
        // value that comes last.
        map.insert(key.toString(), m_values[refAt(object.refsStart + (count + i) * m_refSize)]);
    }
    // The XML form's stand-in for a UID, kept as a UID in either form:
    // a dictionary whose only key "CF$UID" holds an integer.
    const auto uid = map.constFind(QStringLiteral("CF$UID"));
    // The size is taken after duplicates have merged. A negative number, or one above 2^63 - 1,
    // which decodes as quint64, leaves the dictionary as it is.
    if (map.size() == 1 && uid != map.constEnd() && uid->typeId() == QMetaType::LongLong && uid->toLongLong() >= 0)
        *value = QVariant::fromValue(PropertyListUID(quint64(uid->toLongLong())));
    else
        *value = std::move(map);
    return true;
}

// Values are built in post-order: an object is decoded only when everything it refers to is Done.
// The explicit stack keeps deep nesting off the call stack.
bool Reader::run()
{
    if (!readTrailer())
        return false;

    // Depth-first walk from the top object with an explicit stack. A
    // reference to an object still on the stack is a cycle. Each finished
    // object knows its height and the bytes of its expanded subtree, and
    // (when decoding) its value, which every later reference shares.
    enum : uchar { Unseen, OnStack, Done };
    std::vector<uchar> state(m_objectCount, Unseen);
    std::vector<quint16> height(m_objectCount, 0);
    std::vector<qint64> expanded(m_objectCount, 0);
    // Sized before the first readObject(), which takes an empty m_kinds to mean decoding. 0xFF
    // cannot be mistaken for a kind, since a nibble ends at 0xF.
    if (m_decode)
        m_values.resize(m_objectCount);
    else
        m_kinds.resize(m_objectCount, 0xFF);
    const qint64 limit = BinaryPropertyListReader::expansionLimit(m_size);

    struct Frame { quint64 index; Object object; qint64 next; };
    std::vector<Frame> stack;
    Object top;
    if (!readObject(m_topObject, &top))
        return false;
    state[m_topObject] = OnStack;
    stack.push_back({m_topObject, top, 0});
    while (!stack.empty()) {
        // Valid only until the push_back() below, which may reallocate the stack. Everything
        // needed from the frame is therefore taken or updated before that.
        Frame &frame = stack.back();
        const Object object = frame.object;
        if (frame.next < object.refCount) {
            const quint64 child = refAt(object.refsStart + frame.next * m_refSize);
            ++frame.next;
            if (state[child] == OnStack)
                return fail(QStringLiteral("object %1 contains itself").arg(child));
            // A child that is Done falls through to the next reference, so each object is read and
            // decoded once, however often it is shared.
            if (state[child] == Unseen) {
                // The stack size is the depth of the current object. With a limit of 3, the third
                // level may hold only references to objects already finished.
                if (int(stack.size()) >= m_maxDepth)
                    return fail(QStringLiteral("it is nested more than %1 levels deep").arg(m_maxDepth));
                Object childObject;
                if (!readObject(child, &childObject))
                    return false;
                state[child] = OnStack;
                stack.push_back({child, childObject, 0});
            }
            continue;
        }
        // All children are done: sum them up.
        int h = 0;
        // A 100-byte data object costs 16 + 100 = 116. An array naming it twice costs 16 + 2 * 116
        // = 248, although the file holds the data once.
        qint64 n = kNodeCost;
        if (object.kind == 0x4 || object.kind == 0x5)
            n += qint64(object.count);
        else if (object.kind == 0x6)
            n += 2 * qint64(object.count);
        for (qint64 i = 0; i < object.refCount; ++i) {
            const quint64 child = refAt(object.refsStart + i * m_refSize);
            h = std::max(h, int(height[child]) + 1);
            n += expanded[child];
            // Tested after every addition, so no stored size exceeds the limit by way of its
            // children and the sum cannot overflow.
            if (n > limit)
                return fail(QStringLiteral("its shared references expand to more than %1 bytes").arg(limit));
        }
        // Catches paths that run through a finished child, whose own depth the stack test did not
        // see from here. It also keeps `h` within the quint16 table, given the limit on maxDepth.
        if (h >= m_maxDepth)
            return fail(QStringLiteral("it is nested more than %1 levels deep").arg(m_maxDepth));
        if (m_decode) {
            QVariant value;
            // readObject() lets through only 0xA, 0xC and 0xD at or above 0xA, and these are the
            // collections.
            const bool ok = object.kind >= 0xA ? decodeCollection(frame.index, object, &value)
                                               : decodeLeaf(frame.index, object, &value);
            if (!ok)
                return false;
            // Stored before the frame is popped, as the parent copies it from this slot once its
            // own turn comes.
            m_values[frame.index] = std::move(value);
        } else if (!checkValue(frame.index, object)) {
            return false;
        }
        height[frame.index] = quint16(h);
        expanded[frame.index] = n;
        state[frame.index] = Done;
        stack.pop_back();
    }
    if (m_decode) {
        // The result is taken out before the table is cleared. Clearing drops the reader's own
        // references to the decoded objects, and what the result uses stays alive through it.
        m_result = m_values[m_topObject];
        m_values.clear();
    }
    return true;
}

} // namespace

// For 1000 bytes the limit is 16777216 + 256000 = 17033216. The 512 MB cap is reached at 2031616
// bytes, and above 128 MB the factor of four takes over, so 700 MB may expand to 2800 MB.
qint64 BinaryPropertyListReader::expansionLimit(qint64 size)
{
    // Small files may share a lot (every key of an archive is one string
    // referred to from each object), up to 512 MB in all; a large file may
    // always hold four times its own bytes, so that a document of 700 MB,
    // which is mostly its pages' data, still reads.
    return std::max<qint64>(std::min<qint64>(qint64(512) << 20, (qint64(16) << 20) + 256 * size), 4 * size);
}

// Still allocates the per-object tables, but no decoded values are kept. `error` may be null and
// is left alone on success.
bool BinaryPropertyListReader::check(const QByteArray &data, int maxDepth, QString *error)
{
    return Reader(data, maxDepth, false, error).run();
}

// A successful run leaves a valid QVariant, even for an empty array or dictionary, so the caller
// can tell failure by validity alone.
QVariant BinaryPropertyListReader::read(const QByteArray &data, int maxDepth, QString *error)
{
    Reader reader(data, maxDepth, true, error);
    if (!reader.run())
        return {};
    return reader.result();
}

} // namespace kit

/*
 * Gives read access to a checked binary property list by object number, decoding an object only
 * when it is asked for. The constructor has BinaryPropertyListReader::check pass over the bytes,
 * then takes table sizes and positions from the trailer. The accessors go through object(), which
 * parses a marker on first use and keeps the result in m_objects. Numbers answered by element(),
 * keyAt(), valueAt() and find() feed back into the same accessors. Because const calls fill that
 * cache, threads sharing one view need a lock around it.
 */
#include "kit/plist/BinaryPropertyListView.h"

#include "kit/plist/BinaryPropertyListReader.h"
#include "kit/plist/PropertyListUID.h"

#include <QDateTime>

#include <cmath>
#include <cstring>
#include <limits>

namespace kit {

namespace {

constexpr qint64 kHeaderSize = 8;
constexpr qint64 kTrailerSize = 32;
constexpr double kReferenceDateOffset = 978307200.0;

// Takes the most significant byte first, so 01 2C gives 1 * 256 + 44 = 300. The result is exact up
// to a width of eight, which is why value() reads sixteen-byte integers in two halves.
quint64 readBigEndian(const uchar *bytes, int width)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace

BinaryPropertyListView::BinaryPropertyListView(const QByteArray &data, int maxDepth) : m_data(data)
{
    // The reader's own walk checks everything the accessors rely on: the
    // trailer, the offset table, every reachable object's extent, its
    // references, cycles, depth, expansion, keys and leaves.
    if (!BinaryPropertyListReader::check(m_data, maxDepth, &m_error))
        return;
    m_bytes = reinterpret_cast<const uchar *>(m_data.constData());
    m_size = m_data.size();
    const uchar *trailer = m_bytes + m_size - kTrailerSize;
    m_offsetSize = trailer[6];
    m_refSize = trailer[7];
    m_objectCount = readBigEndian(trailer + 8, 8);
    m_top = readBigEndian(trailer + 16, 8);
    m_offsetTable = qint64(readBigEndian(trailer + 24, 8));
    // Sized once and not resized afterwards: callers keep references into this vector while other
    // objects are parsed, and growth would leave them dangling. Each entry starts with kind -2,
    // not read yet.
    m_objects.resize(size_t(m_objectCount));
    m_valid = true;
}

quint64 BinaryPropertyListView::refAt(qint64 position) const
{
    return readBigEndian(m_bytes + position, m_refSize);
}

// The object's marker, count and where its payload and references start.
// The check has shown that every reachable object is well formed; the
// bounds are still checked here so that no number can read outside.
const BinaryPropertyListView::Object &BinaryPropertyListView::object(quint64 ref) const
{
    static const Object none{-1};
    if (!m_valid || ref >= m_objectCount)
        return none;
    Object &cached = m_objects[size_t(ref)];
    if (cached.kind == -2)
        cached = parse(ref);
    return cached;
}

BinaryPropertyListView::Object BinaryPropertyListView::parse(quint64 ref) const
{
    Object object;
    // Stays -1 on each early return below, and object() caches that too, so a malformed object is
    // not parsed twice.
    object.kind = -1;
    const quint64 offset = readBigEndian(m_bytes + m_offsetTable + qint64(ref) * m_offsetSize, m_offsetSize);
    if (offset < quint64(kHeaderSize) || offset >= quint64(m_offsetTable))
        return object;
    qint64 position = qint64(offset);
    const uchar marker = m_bytes[position++];
    const int kind = marker >> 4;
    const int low = marker & 0x0F;
    quint64 count = quint64(low);
    // A low nibble of 15 means that the count follows as an integer of its own. In 5F 10 14 the
    // byte 10 gives a width of 1 << 0 = 1, so the count is 0x14 = 20 and the text starts three
    // bytes after the object's offset.
    if ((kind == 0x4 || kind == 0x5 || kind == 0x6 || kind == 0xA || kind == 0xC || kind == 0xD) && low == 0x0F) {
        if (position >= m_offsetTable)
            return object;
        const int width = 1 << (m_bytes[position++] & 0x03);
        if (width > m_offsetTable - position)
            return object;
        count = readBigEndian(m_bytes + position, width);
        position += width;
    }
    const qint64 room = m_offsetTable - position;
    quint64 bytes = 0;
    switch (kind) {
    case 0x0: bytes = 0; break;
    case 0x1: bytes = quint64(1) << std::min(low, 4); break;
    case 0x2: bytes = quint64(1) << std::min(low, 3); break;
    case 0x3: bytes = 8; break;
    case 0x4:
    case 0x5: bytes = count; break;
    // A count above room cannot fit, and multiplying it could wrap round to a small number; room +
    // 1 makes the test after the switch refuse it instead.
    case 0x6: bytes = count > quint64(room) ? quint64(room) + 1 : count * 2; break;
    case 0x8: bytes = quint64(low) + 1; break;
    case 0xA:
    case 0xC: bytes = count > quint64(room) ? quint64(room) + 1 : count * quint64(m_refSize); break;
    case 0xD: bytes = count > quint64(room) ? quint64(room) + 1 : 2 * count * quint64(m_refSize); break;
    default: return object;
    }
    if (bytes > quint64(room))
        return object;
    object.kind = kind;
    object.low = low;
    object.payload = position;
    object.count = count;
    object.refsStart = position;
    return object;
}

BinaryPropertyListView::Kind BinaryPropertyListView::kind(quint64 ref) const
{
    const Object &o = object(ref);
    switch (o.kind) {
    case 0x0: return (o.low == 0x8 || o.low == 0x9) ? Kind::Bool : Kind::None;
    case 0x1: return Kind::Integer;
    case 0x2: return Kind::Real;
    case 0x3: return Kind::Date;
    case 0x4: return Kind::Data;
    case 0x5:
    case 0x6: return Kind::String;
    case 0x8: return Kind::UID;
    case 0xA:
    case 0xC: return Kind::Array;
    case 0xD: {
        // With one pair, the key's reference is at refsStart and the value's right after it. Only
        // qint64 passes: a number above the signed range comes back from value() as quint64 and
        // leaves this a dictionary.
        if (o.count == 1 && keyEquals(refAt(o.refsStart), QLatin1StringView("CF$UID"))) {
            const QVariant v = value(refAt(o.refsStart + m_refSize));
            if (v.typeId() == QMetaType::LongLong && v.toLongLong() >= 0)
                return Kind::UID;
        }
        return Kind::Dictionary;
    }
    default: return Kind::None;
    }
}

quint64 BinaryPropertyListView::uid(quint64 ref) const
{
    const Object &o = object(ref);
    // A native UID's low nibble is its byte count less one: 81 01 2C holds two bytes, 300.
    if (o.kind == 0x8)
        return readBigEndian(m_bytes + o.payload, o.low + 1);
    if (kind(ref) == Kind::UID)
        return quint64(value(refAt(o.refsStart + m_refSize)).toLongLong());
    return 0;
}

quint64 BinaryPropertyListView::count(quint64 ref) const
{
    const Object &o = object(ref);
    return (o.kind == 0xA || o.kind == 0xC || o.kind == 0xD) ? o.count : 0;
}

quint64 BinaryPropertyListView::element(quint64 ref, quint64 i) const
{
    const Object &o = object(ref);
    // m_objectCount is the first number out of range, so handing the result to another accessor
    // reads as no object rather than as object 0.
    if ((o.kind != 0xA && o.kind != 0xC) || i >= o.count)
        return m_objectCount;
    return refAt(o.refsStart + qint64(i) * m_refSize);
}

quint64 BinaryPropertyListView::keyAt(quint64 ref, quint64 i) const
{
    const Object &o = object(ref);
    if (o.kind != 0xD || i >= o.count)
        return m_objectCount;
    return refAt(o.refsStart + qint64(i) * m_refSize);
}

quint64 BinaryPropertyListView::valueAt(quint64 ref, quint64 i) const
{
    const Object &o = object(ref);
    if (o.kind != 0xD || i >= o.count)
        return m_objectCount;
    // The keys all come before the values: with three pairs and two-byte references, value 1 lies
    // (3 + 1) * 2 = 8 bytes after refsStart.
    return refAt(o.refsStart + qint64(o.count + i) * m_refSize);
}

bool BinaryPropertyListView::keyEquals(quint64 ref, QLatin1StringView key) const
{
    const Object &o = object(ref);
    if (o.kind == 0x5)
        return o.count == quint64(key.size()) && std::memcmp(m_bytes + o.payload, key.data(), size_t(o.count)) == 0;
    if (o.kind != 0x6 || o.count != quint64(key.size()))
        return false;
    const uchar *p = m_bytes + o.payload;
    for (quint64 i = 0; i < o.count; ++i) {
        // uchar keeps a Latin-1 character such as 0xE9 from turning negative where char is signed,
        // and so from missing the unit 00 E9.
        if (((p[2 * i] << 8) | p[2 * i + 1]) != uchar(key.data()[i]))
            return false;
    }
    return true;
}

bool BinaryPropertyListView::keyEquals(quint64 ref, const QString &key) const
{
    const Object &o = object(ref);
    // The count of a 0x6 string is in UTF-16 units, as QString::size() is. Containers can pass
    // this test too, but the kind checks below turn them away before a byte is read.
    if (o.count != quint64(key.size()))
        return false;
    const uchar *p = m_bytes + o.payload;
    const QChar *k = key.constData();
    if (o.kind == 0x5) {
        for (quint64 i = 0; i < o.count; ++i) {
            if (p[i] != k[i].unicode())
                return false;
        }
        return true;
    }
    if (o.kind != 0x6)
        return false;
    for (quint64 i = 0; i < o.count; ++i) {
        if (char16_t((p[2 * i] << 8) | p[2 * i + 1]) != k[i].unicode())
            return false;
    }
    return true;
}

bool BinaryPropertyListView::find(quint64 ref, QLatin1StringView key, quint64 *value) const
{
    const Object &o = object(ref);
    if (o.kind != 0xD)
        return false;
    // Linear scan in stored order; the first match wins, and *value stays untouched when there is
    // none.
    for (quint64 i = 0; i < o.count; ++i) {
        if (keyEquals(refAt(o.refsStart + qint64(i) * m_refSize), key)) {
            *value = refAt(o.refsStart + qint64(o.count + i) * m_refSize);
            return true;
        }
    }
    return false;
}

bool BinaryPropertyListView::find(quint64 ref, const QString &key, quint64 *value) const
{
    const Object &o = object(ref);
    if (o.kind != 0xD)
        return false;
    for (quint64 i = 0; i < o.count; ++i) {
        if (keyEquals(refAt(o.refsStart + qint64(i) * m_refSize), key)) {
            *value = refAt(o.refsStart + qint64(o.count + i) * m_refSize);
            return true;
        }
    }
    return false;
}

QVariant BinaryPropertyListView::value(quint64 ref) const
{
    const Object &o = object(ref);
    const uchar *p = m_bytes + o.payload;
    switch (o.kind) {
    case 0x0:
        if (o.low == 0x8 || o.low == 0x9)
            return QVariant(o.low == 0x9);
        return {};
    case 0x1: {
        // One, two and four bytes are read as unsigned, so 10 FF is 255; negative numbers need the
        // eight- or sixteen-byte form.
        if (o.low < 3)
            return QVariant(qint64(readBigEndian(p, 1 << o.low)));
        if (o.low == 3)
            return QVariant(qint64(readBigEndian(p, 8)));
        const quint64 high = readBigEndian(p, 8);
        const quint64 low = readBigEndian(p + 8, 8);
        // Sixteen bytes are accepted when the number fits 64 bits: a zero high half gives qint64
        // or, past its maximum, quint64; an all-ones high half with bit 63 of the low half set is
        // a sign-extended negative. Anything else answers invalid.
        if (high == 0)
            return low > quint64(std::numeric_limits<qint64>::max()) ? QVariant(low) : QVariant(qint64(low));
        if (high == ~quint64(0) && (low >> 63) == 1)
            return QVariant(qint64(low));
        return {};
    }
    case 0x2:
        if (o.low == 2) {
            const quint32 bits = quint32(readBigEndian(p, 4));
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return QVariant(double(f));
        } else {
            const quint64 bits = readBigEndian(p, 8);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return QVariant(d);
        }
    case 0x3: {
        const quint64 bits = readBigEndian(p, 8);
        double seconds;
        std::memcpy(&seconds, &bits, sizeof seconds);
        const double ms = std::round((seconds + kReferenceDateOffset) * 1000.0);
        // 9.0e18 lies below 2^63, about 9.22e18, so the cast to qint64 stays defined; NaN and
        // infinity stop here as well.
        if (!std::isfinite(ms) || std::fabs(ms) >= 9.0e18)
            return {};
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
        return date.isValid() ? QVariant(date) : QVariant();
    }
    case 0x4:
        return QVariant(QByteArray(reinterpret_cast<const char *>(p), qsizetype(o.count)));
    case 0x5:
        return QVariant(QString::fromLatin1(reinterpret_cast<const char *>(p), qsizetype(o.count)));
    case 0x6: {
        QString text(qsizetype(o.count), Qt::Uninitialized);
        QChar *out = text.data();
        for (quint64 i = 0; i < o.count; ++i)
            out[i] = QChar(char16_t((p[2 * i] << 8) | p[2 * i + 1]));
        return QVariant(text);
    }
    case 0x8:
        return QVariant::fromValue(PropertyListUID(readBigEndian(p, o.low + 1)));
    default:
        return {};
    }
}

} // namespace kit

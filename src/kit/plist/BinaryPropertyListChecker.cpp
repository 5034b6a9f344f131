/*
 * Decides whether a binary property list is well formed by reading its bytes in place, without
 * building any values. The trailer is read first, because it gives the widths, the object count
 * and the table position that the later reads depend on. A walk from the top object then visits
 * each reachable object once, checks its extent going down, and adds up height and tree size
 * coming back up. Objects that cannot be reached from the top are not looked at. The first failed
 * check stores its reason and ends the run with false.
 */
#include "kit/plist/BinaryPropertyListChecker.h"

#include <vector>

namespace kit {

namespace {

constexpr qint64 kHeaderSize = 8;
constexpr qint64 kTrailerSize = 32;

// Does no bounds check, so the caller must know that `width` bytes are there. The bytes 01 02 give
// 0x0102 = 258. Widths above 8 would shift the first bytes out.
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

// A leaf object keeps the default count of 0, which is how the walk knows it has no children.
struct Object {
    qint64 refsStart = 0;   // byte offset of the first reference
    qint64 refCount = 0;    // references held (dictionaries: keys and values)
};

class Checker
{
public:
    // Keeps a raw pointer into `data` and no copy, so the byte array must outlive the checker.
    Checker(const QByteArray &data, int maxDepth, QString *error)
        : m_bytes(reinterpret_cast<const uchar *>(data.constData())),
          m_size(data.size()), m_maxDepth(maxDepth), m_error(error) {}

    bool run();

private:
    // Returns false so that a failed check can report and leave in one statement. `m_error` may be
    // null.
    bool fail(const QString &reason)
    {
        if (m_error)
            *m_error = QStringLiteral("The binary property list is damaged: %1.").arg(reason);
        return false;
    }
    bool readTrailer();
    bool readObject(quint64 index, Object *object);
    bool isUsableKey(quint64 index);
    quint64 refAt(qint64 position) const { return readBigEndian(m_bytes + position, m_refSize); }

    const uchar *m_bytes;
    qint64 m_size;
    int m_maxDepth;
    QString *m_error;

    // Set by readTrailer(). readObject(), isUsableKey() and refAt() give meaningless results
    // before it has succeeded.
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_topObject = 0;
    qint64 m_offsetTable = 0;
};

// The order of the checks matters: each one makes the arithmetic of the next one valid. The
// reference-width test at the end means, for example, that 1-byte references allow at most 256
// objects. It leaves out width 8 because shifting a 64-bit value by 64 is undefined.
bool Checker::readTrailer()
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
    // The division is possible because a size of 0 was refused above. This bound also keeps the
    // product `m_objectCount * offsetSize` below from wrapping, and ties the per-object tables in
    // run() to the file's size.
    if (m_objectCount == 0 || m_objectCount > tableRoom / offsetSize)
        return fail(QStringLiteral("its object count does not fit the file"));
    if (m_topObject >= m_objectCount)
        return fail(QStringLiteral("its top object is out of range"));
    // `offsetTable > tableRoom` has to be tested before the subtraction, which would otherwise
    // wrap to a huge unsigned value.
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
bool Checker::readObject(quint64 index, Object *object)
{
    // `index` must be below m_objectCount; the top object and all references are checked for that
    // before they get here.
    const quint64 offset = readBigEndian(m_bytes + m_offsetTable + qint64(index) * m_offsetSize, m_offsetSize);
    const qint64 end = m_offsetTable;
    // Compared as unsigned, so that an 8-byte offset of 2^63 or more is refused and not taken for
    // a negative position.
    if (offset < quint64(kHeaderSize) || offset >= quint64(end))
        return fail(QStringLiteral("object %1 has an offset outside the file").arg(index));
    qint64 position = qint64(offset);
    const uchar marker = m_bytes[position++];
    const int kind = marker >> 4;
    const int low = marker & 0x0F;

    // `position` does not pass `end`, since it moves only over bytes already checked, so the
    // difference is not negative when cast.
    auto need = [&](quint64 bytes) { return bytes <= quint64(end - position); };
    // The element count of data, strings and collections: the low nibble, or
    // an integer object after the marker when the nibble is 0xF.
    auto readCount = [&](quint64 *count) {
        // Marker 0x53 is a string of 3. For 0x5F 0x10 0x14 the nibble is 0xF, the integer marker
        // 0x10 means one byte (1 << 0), and the count is 0x14 = 20.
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
        if (low != 0x0 && low != 0x8 && low != 0x9 && low != 0xF)
            return fail(QStringLiteral("object %1 has an unknown marker").arg(index));
        return true;
    case 0x1:
        // The low nibble is the power of two of the width: 0x13 takes 1 << 3 = 8 bytes, and 4, the
        // largest accepted, takes 16.
        if (low > 4 || !need(quint64(1) << low))
            return fail(QStringLiteral("integer object %1 is malformed").arg(index));
        return true;
    case 0x2:
        if ((low != 2 && low != 3) || !need(quint64(1) << low))
            return fail(QStringLiteral("real object %1 is malformed").arg(index));
        return true;
    case 0x3:
        if (low != 3 || !need(8))
            return fail(QStringLiteral("date object %1 is malformed").arg(index));
        return true;
    case 0x4:
    case 0x5:
        if (!readCount(&count) || !need(count))
            return fail(QStringLiteral("object %1 claims more bytes than the file has").arg(index));
        return true;
    case 0x6:
        // The count is in 2-byte units. It is compared with `end` before doubling because a count
        // of 2^63 would double to 0 and pass.
        if (!readCount(&count) || count > quint64(end) || !need(count * 2))
            return fail(QStringLiteral("string object %1 claims more bytes than the file has").arg(index));
        return true;
    case 0x8:
        if (!need(quint64(low) + 1) || low > 7)
            return fail(QStringLiteral("UID object %1 is malformed").arg(index));
        return true;
    case 0xA:
    case 0xC:
    case 0xD: {
        if (!readCount(&count))
            return fail(QStringLiteral("collection object %1 is malformed").arg(index));
        // A dictionary holds all its keys first, then all its values: 0xD2 is followed by key 0,
        // key 1, value 0, value 1. If the doubling wraps, the test of `count` on the next line
        // refuses the object before `refs` is used.
        const quint64 refs = kind == 0xD ? count * 2 : count;
        if (count > quint64(end) || !need(refs * quint64(m_refSize)))
            return fail(QStringLiteral("collection object %1 claims more entries than the file has").arg(index));
        object->refsStart = position;
        object->refCount = qint64(refs);
        // Once these pass, run() can use any reference of this object as an index into its tables
        // without testing it again.
        for (quint64 i = 0; i < refs; ++i) {
            if (refAt(position + qint64(i) * m_refSize) >= m_objectCount)
                return fail(QStringLiteral("collection object %1 refers to a missing object").arg(index));
        }
        // libplist aborts on a key that is not a string or holds a NUL.
        if (kind == 0xD) {
            for (quint64 i = 0; i < count; ++i) {
                if (!isUsableKey(refAt(position + qint64(i) * m_refSize)))
                    return fail(QStringLiteral("dictionary object %1 has a key that is not a string without NULs").arg(index));
            }
        }
        return true;
    }
    default:
        return fail(QStringLiteral("object %1 has an unknown marker").arg(index));
    }
}

// A dictionary key must be an ASCII or UTF-16 string with no NUL in it.
bool Checker::isUsableKey(quint64 index)
{
    // The key is examined while its dictionary is being read, possibly before the walk has reached
    // the key itself, so its offset and length are checked here independently. Failures return
    // false without a message, and the caller names the dictionary.
    const quint64 offset = readBigEndian(m_bytes + m_offsetTable + qint64(index) * m_offsetSize, m_offsetSize);
    if (offset < quint64(kHeaderSize) || offset >= quint64(m_offsetTable))
        return false;
    qint64 position = qint64(offset);
    const uchar marker = m_bytes[position++];
    const int kind = marker >> 4;
    if (kind != 0x5 && kind != 0x6)
        return false;
    quint64 count = marker & 0x0F;
    if (count == 0x0F) {
        if (position >= m_offsetTable)
            return false;
        const uchar intMarker = m_bytes[position++];
        if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3)
            return false;
        const int width = 1 << (intMarker & 0x0F);
        if (width > m_offsetTable - position)
            return false;
        count = readBigEndian(m_bytes + position, width);
        position += width;
    }
    const int unit = kind == 0x6 ? 2 : 1;
    // Dividing the room, not multiplying the count, keeps a huge count from wrapping.
    if (count > quint64(m_offsetTable - position) / unit)
        return false;
    for (quint64 i = 0; i < count; ++i) {
        const qint64 at = position + qint64(i) * unit;
        // In UTF-16 a NUL is a unit with both bytes zero. The letter A is 00 41, so one zero byte
        // alone must not refuse it. An empty key passes.
        if (m_bytes[at] == 0 && (unit == 1 || m_bytes[at + 1] == 0))
            return false;
    }
    return true;
}

bool Checker::run()
{
    if (!readTrailer())
        return false;

    // Depth-first walk from the top object with an explicit stack. A
    // reference to an object still on the stack is a cycle. Each finished
    // object knows its height and the node count of its expanded subtree.
    // Seven bytes per object: its state, height and expanded size (both
    // bounded by the limits, so narrow types hold them).
    enum : uchar { Unseen, OnStack, Done };
    std::vector<uchar> state(m_objectCount, Unseen);
    std::vector<quint16> height(m_objectCount, 0);
    std::vector<quint32> expanded(m_objectCount, 0);
    const qint64 limit = BinaryPropertyListChecker::expansionLimit(m_size);

    // `next` is the position of the first reference not yet followed; when it reaches refCount the
    // object can be summed up.
    struct Frame { quint64 index; Object object; qint64 next; };
    std::vector<Frame> stack;
    Object top;
    if (!readObject(m_topObject, &top))
        return false;
    state[m_topObject] = OnStack;
    stack.push_back({m_topObject, top, 0});
    while (!stack.empty()) {
        // push_back() below may move the frames and leave this reference dangling. That is why the
        // object is copied, `next` is advanced before the push, and the loop starts over after it.
        Frame &frame = stack.back();
        const Object object = frame.object;
        if (frame.next < object.refCount) {
            const quint64 child = refAt(object.refsStart + frame.next * m_refSize);
            ++frame.next;
            if (state[child] == OnStack)
                return fail(QStringLiteral("object %1 contains itself").arg(child));
            if (state[child] == Unseen) {
                // Refusing before the push keeps the stack at no more than m_maxDepth frames.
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
        // A shared child is visited once but counted at every reference. A leaf counts 1, an array
        // naming it twice 1 + 1 + 1 = 3, an array naming that one twice 7, so each such level
        // about doubles the size. Testing inside the loop keeps `n` small enough for the quint32
        // table.
        qint64 n = 1;
        for (qint64 i = 0; i < object.refCount; ++i) {
            const quint64 child = refAt(object.refsStart + i * m_refSize);
            h = std::max(h, int(height[child]) + 1);
            n += qint64(expanded[child]);
            if (n > limit)
                return fail(QStringLiteral("its shared references expand to too many objects"));
        }
        // The stack test misses depth below a finished child, which is not pushed again when a
        // deeper parent refers to it. The height covers that path, and staying below m_maxDepth
        // lets it fit quint16.
        if (h >= m_maxDepth)
            return fail(QStringLiteral("it is nested more than %1 levels deep").arg(m_maxDepth));
        height[frame.index] = quint16(h);
        expanded[frame.index] = quint32(n);
        state[frame.index] = Done;
        stack.pop_back();
    }
    return true;
}

} // namespace

// A file of 1000 bytes may expand to 65536 + 32000 = 97536 nodes. The cap of 16777216 takes over
// from 522240 bytes on, and it must stay within quint32 for the `expanded` table.
qint64 BinaryPropertyListChecker::expansionLimit(qint64 size)
{
    return std::min<qint64>(qint64(16) << 20, 65536 + 32 * size);
}

// `error` is written only on failure, so its content means nothing after a true result.
bool BinaryPropertyListChecker::check(const QByteArray &data, int maxDepth, QString *error)
{
    return Checker(data, maxDepth, error).run();
}

} // namespace kit

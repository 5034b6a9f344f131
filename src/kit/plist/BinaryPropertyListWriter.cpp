/*
 * Turns a QVariant tree into the bytes of a binary property list in two passes. Writer::run first
 * numbers the values depth first through addNode, which checks leaves and lets equal strings share
 * a node; then it writes the nodes in number order, noting where each starts, and ends with the
 * offset table and trailer. References can be written only after the numbering, since their width
 * depends on the node count. A Writer keeps its nodes and strings between calls, so write() makes
 * a new one each time.
 */
#include "kit/plist/BinaryPropertyListWriter.h"

#include "kit/plist/PropertyListUID.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QtEndian>

#include <cstring>
#include <limits>
#include <vector>

namespace kit {

namespace {

constexpr double kReferenceDateOffset = 978307200.0;

// The flags outlive the value: run() clears a container's value once its children are numbered,
// and an empty container has no children to tell it by.
struct Node {
    QVariant value;              // leaves; containers keep their children in `children`
    bool isDictionary = false;
    bool isArray = false;
    std::vector<quint64> children;   // dictionaries: keys then values
};

void appendBigEndian(QByteArray &out, quint64 value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

int widthFor(quint64 value)
{
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFFFFull)
        return 4;
    return 8;
}

int log2Width(int width)
{
    return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
}

void appendMarkerAndCount(QByteArray &out, int kind, quint64 count)
{
    // Fourteen is the largest count held in the marker itself, because a low nibble of 15
    // announces a separate integer. An array of 14 starts with AE, one of 15 with AF 10 0F and one
    // of 300 with AF 11 01 2C.
    if (count < 15) {
        out.append(char((kind << 4) | int(count)));
        return;
    }
    out.append(char((kind << 4) | 0x0F));
    const int width = widthFor(count);
    out.append(char(0x10 | log2Width(width)));
    appendBigEndian(out, count, width);
}


class Writer
{
public:
    Writer(int maxDepth, QString *error) : m_maxDepth(maxDepth), m_error(error) {}

    QByteArray run(const QVariant &root);

private:
    bool fail(const QString &reason)
    {
        if (m_error)
            *m_error = reason;
        return false;
    }
    // Answers the index of a new node for `value` (strings are shared).
    bool addNode(const QVariant &value, quint64 *index, bool *isContainer);
    bool checkLeaf(const QVariant &value);
    void writeLeaf(QByteArray &out, const QVariant &value);

    int m_maxDepth;
    QString *m_error;
    std::vector<Node> m_nodes;
    QHash<QString, quint64> m_strings;
};

// Refuses here what writeLeaf has no branch for, as writeLeaf cannot report an error and would add
// no bytes for such a node.
bool Writer::checkLeaf(const QVariant &value)
{
    const int type = value.typeId();
    if (isPropertyListIntegerType(type) || type == QMetaType::Bool || type == QMetaType::Double || type == QMetaType::Float
        || type == QMetaType::QString || type == QMetaType::QByteArray
        || type == QMetaType::fromType<PropertyListUID>().id())
        return true;
    if (type == QMetaType::QDateTime) {
        if (!value.toDateTime().isValid())
            return fail(QStringLiteral("An invalid date cannot be written to a property list."));
        return true;
    }
    return fail(QStringLiteral("A value of type %1 cannot be written to a property list.")
                    .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "invalid")));
}

bool Writer::addNode(const QVariant &value, quint64 *index, bool *isContainer)
{
    const int type = value.typeId();
    *isContainer = type == QMetaType::QVariantList || type == QMetaType::QStringList
        || type == QMetaType::QVariantMap || type == QMetaType::QVariantHash;
    if (!*isContainer && !checkLeaf(value))
        return false;
    if (type == QMetaType::QString) {
        const QString s = value.toString();
        const auto found = m_strings.constFind(s);
        if (found != m_strings.constEnd()) {
            *index = *found;
            return true;
        }
        // Must be the number that the push_back below gives, so nothing may be added to m_nodes in
        // between. Dictionary keys pass through here too, so a key and an equal string value share
        // one node.
        m_strings.insert(s, quint64(m_nodes.size()));
    }
    *index = quint64(m_nodes.size());
    Node node;
    node.isDictionary = type == QMetaType::QVariantMap || type == QMetaType::QVariantHash;
    node.isArray = *isContainer && !node.isDictionary;
    node.value = value;
    m_nodes.push_back(std::move(node));
    return true;
}

void Writer::writeLeaf(QByteArray &out, const QVariant &value)
{
    const int type = value.typeId();
    if (type == QMetaType::Bool) {
        out.append(char(value.toBool() ? 0x09 : 0x08));
    } else if (isPropertyListIntegerType(type)) {
        const bool isUnsigned = type == QMetaType::ULongLong || type == QMetaType::ULong;
        if (isUnsigned && value.toULongLong() > quint64(std::numeric_limits<qint64>::max())) {
            // Above the signed range: sixteen bytes, the high eight zero.
            out.append(char(0x14));
            appendBigEndian(out, 0, 8);
            appendBigEndian(out, value.toULongLong(), 8);
            return;
        }
        // The eight-byte form is signed while the shorter ones are read as unsigned: 200 becomes
        // 10 C8, 300 becomes 11 01 2C and -1 becomes 13 with eight FF bytes.
        const qint64 v = isUnsigned ? qint64(value.toULongLong()) : value.toLongLong();
        // Negative integers are always eight bytes; others take the
        // smallest of 1, 2, 4 or 8 bytes.
        const int width = v < 0 ? 8 : widthFor(quint64(v));
        out.append(char(0x10 | log2Width(width)));
        appendBigEndian(out, quint64(v), width);
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
        const double d = value.toDouble();
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        out.append(char(0x23));
        appendBigEndian(out, bits, 8);
    } else if (type == QMetaType::QDateTime) {
        // Whole seconds and the milliseconds apart, so that dates far from
        // the epoch lose no more than a double must.
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch();
        // The division and the remainder both go toward zero, so the parts add up before the epoch
        // too: -1500 gives -1 and -500, together 1.5 seconds before it.
        const qint64 seconds = ms / 1000 - qint64(kReferenceDateOffset);
        const double d = double(seconds) + double(ms % 1000) / 1000.0;
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        out.append(char(0x33));
        appendBigEndian(out, bits, 8);
    } else if (type == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        appendMarkerAndCount(out, 0x4, quint64(bytes.size()));
        out.append(bytes);
    } else if (type == QMetaType::QString) {
        const QString s = value.toString();
        bool ascii = true;
        // One character above 0x7F moves the whole string to two-byte units. The count is then in
        // UTF-16 units, so a surrogate pair counts as two.
        for (QChar c : s) {
            if (c.unicode() > 0x7F) {
                ascii = false;
                break;
            }
        }
        if (ascii) {
            appendMarkerAndCount(out, 0x5, quint64(s.size()));
            out.append(s.toLatin1());
        } else {
            appendMarkerAndCount(out, 0x6, quint64(s.size()));
            for (QChar c : s)
                appendBigEndian(out, c.unicode(), 2);
        }
    } else if (type == QMetaType::fromType<PropertyListUID>().id()) {
        const quint64 v = value.value<PropertyListUID>().value();
        const int width = widthFor(v);
        // Unlike an integer's marker, this one holds the width less one, not its exponent: 300
        // becomes 81 01 2C.
        out.append(char(0x80 | (width - 1)));
        appendBigEndian(out, v, width);
    }
}

QByteArray Writer::run(const QVariant &root)
{
    // Number every node depth first with an explicit stack; a container
    // learns its children's numbers as they are made.
    struct Frame {
        quint64 node;
        QVariantList values;   // dictionaries: keys then values
        qsizetype next = 0;
    };
    auto open = [](quint64 node, const QVariant &value) {
        Frame frame{node, {}, 0};
        const int type = value.typeId();
        if (type == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            QVariantList values;
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                frame.values.append(it.key());
                values.append(it.value());
            }
            // Appends the elements of values one by one, not the list as a single item, which puts
            // value i at position count + i.
            frame.values.append(values);
        } else if (type == QMetaType::QVariantHash) {
            const QVariantHash hash = value.toHash();
            QStringList keys = hash.keys();
            // Sorted because QHash gives no fixed order; equal hashes thus yield their keys in the
            // same order.
            keys.sort();
            for (const QString &key : keys)
                frame.values.append(key);
            for (const QString &key : keys)
                frame.values.append(hash.value(key));
        } else {
            frame.values = value.toList();
        }
        return frame;
    };

    quint64 rootIndex = 0;
    bool isContainer = false;
    if (!addNode(root, &rootIndex, &isContainer))
        return {};
    std::vector<Frame> stack;
    if (isContainer)
        stack.push_back(open(rootIndex, root));
    while (!stack.empty()) {
        // A reference into stack, no longer valid after the push_back at the end of the loop; the
        // value is therefore copied out before that.
        Frame &top = stack.back();
        if (top.next >= top.values.size()) {
            m_nodes[top.node].value = QVariant();   // its children hold the contents now
            stack.pop_back();
            continue;
        }
        const QVariant value = top.values.at(top.next++);
        const quint64 parent = top.node;
        quint64 child = 0;
        if (!addNode(value, &child, &isContainer))
            return {};
        // m_nodes is indexed afresh because addNode may have moved its elements. A shared string
        // adds its earlier number, so one node can appear under many parents.
        m_nodes[parent].children.push_back(child);
        if (isContainer) {
            // The stack holds the containers around this one: with a limit of 512, a container
            // that would be the 513th level fails.
            if (int(stack.size()) >= m_maxDepth) {
                fail(QStringLiteral("The value is nested more than %1 levels deep.").arg(m_maxDepth));
                return {};
            }
            stack.push_back(open(child, value));
        }
    }

    const quint64 count = m_nodes.size();
    // The root is already numbered, so count is at least 1. The largest reference is count - 1:
    // 256 nodes still need one byte, 257 need two.
    const int refSize = widthFor(count - 1);
    QByteArray out("bplist00");
    std::vector<quint64> offsets;
    offsets.reserve(count);
    for (const Node &node : m_nodes) {
        offsets.push_back(quint64(out.size()));
        if (node.isArray || node.isDictionary) {
            const quint64 entries = node.isDictionary ? node.children.size() / 2 : node.children.size();
            appendMarkerAndCount(out, node.isDictionary ? 0xD : 0xA, entries);
            for (quint64 child : node.children)
                appendBigEndian(out, child, refSize);
        } else {
            writeLeaf(out, node.value);
        }
    }
    const quint64 tableOffset = quint64(out.size());
    // Every object starts before the table, so a width that holds tableOffset holds each offset.
    const int offsetSize = widthFor(tableOffset);
    for (quint64 offset : offsets)
        appendBigEndian(out, offset, offsetSize);
    // The trailer is 32 bytes in all: six zeros, two widths and three eight-byte numbers.
    // BinaryPropertyListView finds it by counting back from the end, so nothing may follow it.
    out.append(QByteArray(6, '\0'));
    out.append(char(offsetSize));
    out.append(char(refSize));
    appendBigEndian(out, count, 8);
    appendBigEndian(out, rootIndex, 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
}

} // namespace

QByteArray BinaryPropertyListWriter::write(const QVariant &value, int maxDepth, QString *error)
{
    return Writer(maxDepth, error).run(value);
}

bool isPropertyListIntegerType(int typeId)
{
    // Bool is not listed: both writers give it a form of its own.
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

} // namespace kit

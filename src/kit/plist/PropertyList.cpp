#include "kit/plist/PropertyList.h"

#include "kit/plist/AsciiPropertyListReader.h"
#include "kit/plist/BinaryPropertyListChecker.h"
#include "kit/plist/BinaryPropertyListWriter.h"

#include <QDateTime>
#include <QStringConverter>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace kit {

namespace {

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC, the epoch of
// property-list dates.
constexpr qint64 kReferenceDateOffset = 978307200;

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// How deeply the XML form nests <array> and <dict>, counted before the text
// goes to the parser. Comments, CDATA and processing instructions are
// skipped; an element closed on itself (<dict/>) does not nest.
bool xmlNestingWithin(const QByteArray &xml, int maxDepth)
{
    const char *p = xml.constData();
    const char *end = p + xml.size();
    int depth = 0;
    auto startsWith = [&](const char *at, const char *word) {
        const qsizetype n = qsizetype(strlen(word));
        return end - at >= n && memcmp(at, word, size_t(n)) == 0;
    };
    auto skipPast = [&](const char *from, const char *terminator) -> const char * {
        const QByteArrayView rest(from, end - from);
        const qsizetype at = rest.indexOf(QByteArrayView(terminator));
        return at < 0 ? end : from + at + qsizetype(strlen(terminator));
    };
    while (p < end) {
        const char *lt = static_cast<const char *>(memchr(p, '<', size_t(end - p)));
        if (!lt)
            break;
        if (startsWith(lt, "<!--")) {
            p = skipPast(lt + 4, "-->");
        } else if (startsWith(lt, "<![CDATA[")) {
            p = skipPast(lt + 9, "]]>");
        } else if (startsWith(lt, "<?")) {
            p = skipPast(lt + 2, "?>");
        } else {
            const char *gt = static_cast<const char *>(memchr(lt, '>', size_t(end - lt)));
            if (!gt)
                break;
            const bool closing = lt[1] == '/';
            const char *name = lt + (closing ? 2 : 1);
            const bool container = startsWith(name, "array") || startsWith(name, "dict");
            if (container) {
                if (closing)
                    --depth;
                else if (gt[-1] != '/' && ++depth > maxDepth)
                    return false;
            }
            p = gt + 1;
        }
    }
    return true;
}

// Converts a libplist tree to QVariant with an explicit stack, so that the
// input's depth never becomes our recursion depth.
QVariant toVariant(plist_t root)
{
    struct Frame {
        plist_t node;
        bool isDictionary;
        QVariantList list;
        QVariantMap map;
        uint32_t next = 0;          // arrays: next index
        plist_dict_iter iter = nullptr;
        QString pendingKey;
        ~Frame() { free(iter); }
        Frame(plist_t n, bool dict) : node(n), isDictionary(dict) {}
        Frame(Frame &&other) noexcept
            : node(other.node), isDictionary(other.isDictionary), list(std::move(other.list)),
              map(std::move(other.map)), next(other.next), iter(other.iter), pendingKey(std::move(other.pendingKey))
        {
            other.iter = nullptr;
        }
        Frame(const Frame &) = delete;
    };

    auto leaf = [](plist_t node, bool *isContainer) -> QVariant {
        *isContainer = false;
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t v = 0;
            plist_get_bool_val(node, &v);
            return bool(v);
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            return qint64(v);
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            return v;
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            uint64_t length = 0;
            const char *s = plist_get_string_ptr(node, &length);
            return s ? QString::fromUtf8(s, qsizetype(length)) : QString(QLatin1String(""));
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char *d = plist_get_data_ptr(node, &length);
            return d ? QByteArray(d, qsizetype(length)) : QByteArray("");
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            const qint64 fraction = std::abs(qint64(usec)) / 1000;
            const qint64 ms = (qint64(sec) + kReferenceDateOffset) * 1000 + (sec < 0 ? -fraction : fraction);
            return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        }
        case PLIST_UID: {
            uint64_t v = 0;
            plist_get_uid_val(node, &v);
            return QVariant::fromValue(PropertyListUID(v));
        }
        case PLIST_ARRAY:
        case PLIST_DICT:
            *isContainer = true;
            return {};
        default:
            return {};
        }
    };

    std::vector<Frame> stack;
    QVariant finished;
    bool isContainer = false;
    finished = leaf(root, &isContainer);
    if (!isContainer)
        return finished;
    auto open = [&](plist_t node) {
        Frame frame(node, plist_get_node_type(node) == PLIST_DICT);
        if (frame.isDictionary)
            plist_dict_new_iter(node, &frame.iter);
        stack.push_back(std::move(frame));
    };
    open(root);
    while (!stack.empty()) {
        Frame &top = stack.back();
        plist_t child = nullptr;
        if (top.isDictionary) {
            char *key = nullptr;
            plist_dict_next_item(top.node, top.iter, &key, &child);
            if (child) {
                top.pendingKey = QString::fromUtf8(key ? key : "");
            }
            free(key);
        } else if (top.next < plist_array_get_size(top.node)) {
            child = plist_array_get_item(top.node, top.next++);
        }
        if (!child) {
            QVariant value;
            if (top.isDictionary) {
                // The XML form's stand-in for a UID: <dict><key>CF$UID</key><integer>n</integer></dict>
                const auto uid = top.map.constFind(QStringLiteral("CF$UID"));
                if (top.map.size() == 1 && uid != top.map.constEnd() && uid->typeId() == QMetaType::LongLong)
                    value = QVariant::fromValue(PropertyListUID(quint64(uid->toLongLong())));
                else
                    value = std::move(top.map);
            } else {
                value = std::move(top.list);
            }
            stack.pop_back();
            if (stack.empty())
                return value;
            Frame &parent = stack.back();
            if (parent.isDictionary)
                parent.map.insert(parent.pendingKey, value);
            else
                parent.list.append(value);
            continue;
        }
        QVariant value = leaf(child, &isContainer);
        if (isContainer) {
            open(child);
            continue;
        }
        if (top.isDictionary)
            top.map.insert(top.pendingKey, value);
        else
            top.list.append(value);
    }
    return {};
}


// Builds a libplist tree from a QVariant with an explicit stack. Each
// container frame holds the children still to convert.
plist_t fromVariant(const QVariant &root, QString *error)
{
    auto makeLeaf = [error](const QVariant &value, bool *isContainer) -> plist_t {
        *isContainer = false;
        const int type = value.typeId();
        if (type == QMetaType::QVariantList || type == QMetaType::QStringList
            || type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
            *isContainer = true;
            return nullptr;
        }
        if (type == QMetaType::Bool)
            return plist_new_bool(value.toBool());
        if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
            const quint64 v = value.toULongLong();
            if (v > quint64(std::numeric_limits<qint64>::max())) {
                setError(error, QStringLiteral("The integer %1 is too large for a property list.").arg(v));
                return nullptr;
            }
            return plist_new_uint(v);
        }
        if (isPropertyListIntegerType(type))
            return plist_new_uint(quint64(value.toLongLong()));
        if (type == QMetaType::Double || type == QMetaType::Float)
            return plist_new_real(value.toDouble());
        if (type == QMetaType::QString) {
            // XML has no way to write U+0000 (libplist would cut the text there).
            if (value.toString().contains(QChar(0))) {
                setError(error, QStringLiteral("A property list cannot hold a string with a NUL character."));
                return nullptr;
            }
            const QByteArray utf8 = value.toString().toUtf8();
            return plist_new_string(utf8.constData());
        }
        if (type == QMetaType::QByteArray) {
            const QByteArray bytes = value.toByteArray();
            return plist_new_data(bytes.constData(), quint64(bytes.size()));
        }
        if (type == QMetaType::QDateTime) {
            const QDateTime date = value.toDateTime();
            if (!date.isValid()) {
                setError(error, QStringLiteral("An invalid date cannot be written to a property list."));
                return nullptr;
            }
            const qint64 ms = date.toMSecsSinceEpoch() - kReferenceDateOffset * 1000;
            // libplist keeps whole seconds (truncated towards zero) and the
            // size of the fraction, which takes the sign of the seconds; a
            // time less than a second before its epoch therefore keeps no
            // fraction.
            const qint64 sec = ms / 1000;
            const qint64 usec = sec == 0 && ms < 0 ? 0 : std::abs(ms % 1000) * 1000;
            if (sec < std::numeric_limits<int32_t>::min() || sec > std::numeric_limits<int32_t>::max()) {
                setError(error, QStringLiteral("The date %1 is outside the range a property list stores.")
                                    .arg(date.toString(Qt::ISODate)));
                return nullptr;
            }
            return plist_new_date(int32_t(sec), int32_t(usec));
        }
        if (type == QMetaType::fromType<PropertyListUID>().id())
            return plist_new_uid(value.value<PropertyListUID>().value());
        setError(error, QStringLiteral("A value of type %1 cannot be written to a property list.")
                            .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "invalid")));
        return nullptr;
    };

    struct Frame {
        plist_t node;
        QVariantList values;
        QStringList keys;   // dictionaries only, in step with values
        qsizetype next = 0;
    };
    auto open = [](const QVariant &value) {
        Frame frame;
        const int type = value.typeId();
        if (type == QMetaType::QVariantMap) {
            frame.node = plist_new_dict();
            const QVariantMap map = value.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                frame.keys.append(it.key());
                frame.values.append(it.value());
            }
        } else if (type == QMetaType::QVariantHash) {
            frame.node = plist_new_dict();
            const QVariantHash hash = value.toHash();
            QStringList keys = hash.keys();
            keys.sort();
            for (const QString &key : keys) {
                frame.keys.append(key);
                frame.values.append(hash.value(key));
            }
        } else {
            frame.node = plist_new_array();
            frame.values = value.toList();
        }
        return frame;
    };

    bool isContainer = false;
    plist_t single = makeLeaf(root, &isContainer);
    if (!isContainer)
        return single;
    PlistPtr result(nullptr);
    std::vector<Frame> stack;
    stack.push_back(open(root));
    result.reset(stack.back().node);
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next >= top.values.size()) {
            stack.pop_back();
            continue;
        }
        const qsizetype i = top.next++;
        const QVariant &value = top.values.at(i);
        plist_t child = makeLeaf(value, &isContainer);
        Frame childFrame;
        if (isContainer) {
            if (int(stack.size()) >= PropertyList::kMaxNestingDepth) {
                setError(error, QStringLiteral("The value is nested more than %1 levels deep.")
                                    .arg(PropertyList::kMaxNestingDepth));
                return nullptr;
            }
            childFrame = open(value);
            child = childFrame.node;
        }
        if (!child)
            return nullptr;   // the error is set; `result` frees what was built
        if (plist_get_node_type(top.node) == PLIST_ARRAY) {
            plist_array_append_item(top.node, child);
        } else if (top.keys.at(i).contains(QChar(0))) {
            plist_free(child);
            setError(error, QStringLiteral("A dictionary key holds a NUL character."));
            return nullptr;
        } else {
            plist_dict_set_item(top.node, top.keys.at(i).toUtf8().constData(), child);
        }
        if (isContainer)
            stack.push_back(std::move(childFrame));
    }
    return result.release();
}

QVariant readLibplist(const QByteArray &data, bool binary, QString *error)
{
    if (data.size() > qsizetype(std::numeric_limits<uint32_t>::max())) {
        setError(error, QStringLiteral("The property list is too large."));
        return {};
    }
    plist_t node = nullptr;
    if (binary)
        plist_from_bin(data.constData(), uint32_t(data.size()), &node);
    else
        plist_from_xml(data.constData(), uint32_t(data.size()), &node);
    PlistPtr owner(node);
    if (!node) {
        setError(error, binary ? QStringLiteral("The binary property list could not be read.")
                               : QStringLiteral("The XML property list is not valid."));
        return {};
    }
    QVariant result = toVariant(node);
    if (!result.isValid())
        setError(error, QStringLiteral("The property list holds a value of an unknown type."));
    return result;
}

} // namespace

QVariant PropertyList::read(const QByteArray &data, QString *error)
{
    if (error)
        error->clear();
    if (data.startsWith("bplist")) {
        if (!data.startsWith("bplist00")) {
            setError(error, QStringLiteral("This version of the binary property list format is not supported."));
            return {};
        }
        if (!BinaryPropertyListChecker::check(data, kMaxNestingDepth, error))
            return {};
        return readLibplist(data, true, error);
    }

    // Text forms: UTF-8 (with or without a byte-order mark) or UTF-16 with one.
    QByteArray utf8 = data;
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(data.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        const QString text = decoder(QByteArrayView(data).sliced(2));
        utf8 = text.toUtf8();
    } else if (data.startsWith("\xEF\xBB\xBF")) {
        utf8 = data.mid(3);
    }
    qsizetype start = 0;
    while (start < utf8.size() && QChar::isSpace(uchar(utf8.at(start))))
        ++start;
    const QByteArrayView head = QByteArrayView(utf8).sliced(start);
    if (head.startsWith("<?xml") || head.startsWith("<!DOCTYPE") || head.startsWith("<plist") || head.startsWith("<!--")) {
        if (!xmlNestingWithin(utf8, kMaxNestingDepth)) {
            setError(error, QStringLiteral("The property list is nested more than %1 levels deep.").arg(kMaxNestingDepth));
            return {};
        }
        return readLibplist(utf8, false, error);
    }
    if (head.isEmpty()) {
        setError(error, QStringLiteral("The property list is empty."));
        return {};
    }
    return AsciiPropertyListReader::read(QString::fromUtf8(utf8), kMaxNestingDepth, error);
}

QByteArray PropertyList::write(const QVariant &value, Format format, QString *error)
{
    if (error)
        error->clear();
    if (format == Format::Binary)
        return BinaryPropertyListWriter::write(value, kMaxNestingDepth, error);
    PlistPtr node(fromVariant(value, error));
    if (!node)
        return {};
    char *out = nullptr;
    uint32_t length = 0;
    plist_to_xml(node.get(), &out, &length);
    if (!out) {
        setError(error, QStringLiteral("The property list could not be written."));
        return {};
    }
    QByteArray result(out, qsizetype(length));
    plist_to_xml_free(out);
    return result;
}

} // namespace kit

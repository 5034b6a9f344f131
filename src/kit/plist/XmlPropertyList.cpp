/*
 * Reads the XML form of a property list into QVariant values and writes it back. Reader::run pulls
 * tokens from QXmlStreamReader and keeps open arrays and dictionaries on a stack of its own, so
 * nesting uses no call stack; leaf() takes a whole scalar element with its end tag, and the parse
 * functions turn its text into numbers and dates. XmlPropertyList::write mirrors this with a stack
 * of half-written containers. Both sides stop at the first problem, leave a reason in the caller's
 * error if one was given, and return an empty result.
 */
#include "kit/plist/XmlPropertyList.h"

#include "kit/plist/BinaryPropertyListWriter.h"
#include "kit/plist/PropertyListUID.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>
#include <vector>

namespace kit {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

bool isXmlBlank(QStringView text)
{
    for (QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
    }
    return true;
}

// Decimal (optionally signed) or 0x-prefixed hexadecimal; exact over the
// signed and unsigned 64-bit ranges.
bool parseInteger(QStringView text, QVariant *out)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    int base = 10;
    // The size test leaves a bare "0x" as decimal, where the x is refused as a digit. The sign is
    // taken off first, so -0x10 gives -16.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text = text.sliced(2);
    }
    if (text.isEmpty())
        return false;
    quint64 magnitude = 0;
    for (QChar c : text) {
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - '0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c.unicode() - 'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c.unicode() - 'A' + 10;
        else
            return false;
        // Tests before multiplying whether the next digit still fits. At 1844674407370955161 a
        // further 5 gives exactly 2^64 - 1 and passes, since (max - 5) / 10 is that same number; a
        // further 6 lowers the quotient by one and fails.
        if (magnitude > (std::numeric_limits<quint64>::max() - quint64(digit)) / quint64(base))
            return false;
        magnitude = magnitude * quint64(base) + quint64(digit);
    }
    if (negative) {
        // The magnitude of the lowest qint64 is 2^63, one more than the highest; it cannot be cast
        // and negated like the rest, so it gets its own case below.
        if (magnitude > quint64(1) << 63)
            return false;
        *out = magnitude == quint64(1) << 63 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    } else if (magnitude > quint64(std::numeric_limits<qint64>::max())) {
        *out = magnitude;
    } else {
        *out = qint64(magnitude);
    }
    return true;
}

bool parseReal(QStringView text, double *out)
{
    text = text.trimmed();
    // Compared in lower case, so the names writeLeaf produces, "nan", "+infinity" and "-infinity",
    // read back in any letter case.
    const QString lower = text.toString().toLower();
    if (lower == u"nan" || lower == u"+nan" || lower == u"-nan") {
        *out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    for (const char *name : {"inf", "infinity", "+inf", "+infinity"}) {
        if (lower == QLatin1String(name)) {
            *out = std::numeric_limits<double>::infinity();
            return true;
        }
    }
    if (lower == u"-inf" || lower == u"-infinity") {
        *out = -std::numeric_limits<double>::infinity();
        return true;
    }
    // The C locale fixes the point as decimal separator whatever the user's settings are; the flag
    // is the caller's only sign of failure.
    bool ok = false;
    *out = QLocale::c().toDouble(text, &ok);
    return ok;
}

// "yyyy-MM-ddTHH:mm:ssZ", shortened from the right ("2005-04Z"); the year
// may have a sign and more than four digits.
bool parseDate(QStringView text, QDateTime *out)
{
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    auto digits = [&](int minimum, int maximum, qint64 *value) {
        const qsizetype start = i;
        *value = 0;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && i - start < maximum)
            *value = *value * 10 + (text[i++].unicode() - '0');
        return i - start >= minimum;
    };
    qint64 year = 0;
    if (!digits(4, 9, &year))
        return false;
    qint64 parts[5] = {1, 1, 0, 0, 0};   // month, day, hour, minute, second
    const char16_t separators[5] = {u'-', u'-', u'T', u':', u':'};
    // The first separator that does not match ends the loop and leaves the later parts at their
    // defaults: "2005-04Z" has month 4, day 1 and time 00:00:00. After a separator two digits are
    // a must, so "2005-4Z" fails.
    for (int p = 0; p < 5; ++p) {
        if (i >= text.size() || text[i] != separators[p])
            break;
        ++i;
        if (!digits(2, 2, &parts[p]))
            return false;
    }
    // Z must be the very last character. The length is compared first so that text[i] exists;
    // fractions of a second and offsets such as +01:00 end up here and are refused.
    if (i + 1 != text.size() || text[i] != u'Z')
        return false;
    // Ranges are left to QDate and QTime: a 30 February or a minute of 60 passes the digit checks
    // and is refused here as invalid.
    const QDate day{int(negative ? -year : year), int(parts[0]), int(parts[1])};
    const QTime clock{int(parts[2]), int(parts[3]), int(parts[4])};
    if (!day.isValid() || !clock.isValid())
        return false;
    *out = QDateTime(day, clock, Qt::UTC);
    return out->isValid();
}

class Reader
{
public:
    Reader(const QByteArray &data, int maxDepth, QString *error)
        : m_xml(data), m_maxDepth(maxDepth), m_error(error)
    {
        m_xml.setNamespaceProcessing(false);
    }

    QVariant run();

private:
    // Answers an invalid QVariant so that run() can return the call itself. The line number is
    // where m_xml stands now, after the offending token was read.
    QVariant fail(const QString &reason)
    {
        setError(m_error, QStringLiteral("The XML property list is not valid: %1 (line %2).")
                              .arg(reason).arg(m_xml.lineNumber()));
        return {};
    }
    bool leaf(QStringView name, QVariant *value);

    // An open container. In a dictionary haveKey is true from a key element until its value
    // arrives, which makes keys and values alternate; it is a flag of its own because an empty key
    // is allowed.
    struct Frame {
        bool isDictionary = false;
        QVariantList list;
        QVariantMap map;
        QString key;
        bool haveKey = false;
    };

    QXmlStreamReader m_xml;
    int m_maxDepth;
    QString *m_error;
    QString m_reason;
};

// Reads one scalar element up to its end tag, so run() sees no EndElement for it. A false answer
// comes with either m_reason or an error in m_xml, which run() prefers.
bool Reader::leaf(QStringView nameView, QVariant *value)
{
    // A copy: the view points into the reader's buffer, which reading the
    // element's text moves.
    const QString name = nameView.toString();
    if (name == u"true" || name == u"false") {
        // A child element raises an error in m_xml; atEnd() then ends the loop in run(), which
        // reports the error after it.
        const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (!isXmlBlank(text)) {
            m_reason = QStringLiteral("<%1/> holds text").arg(name);
            return false;
        }
        *value = name == u"true";
        return true;
    }
    const bool known = name == u"string" || name == u"integer" || name == u"real" || name == u"date"
        || name == u"data";
    if (!known) {
        m_reason = QStringLiteral("<%1> is not a property-list element").arg(name);
        return false;
    }
    const QString &element = name;
    const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (m_xml.hasError())
        return false;
    if (element == u"string") {
        *value = text;
        return true;
    }
    if (element == u"integer") {
        if (!parseInteger(text, value)) {
            m_reason = QStringLiteral("\"%1\" is not an integer a property list holds").arg(text.left(40));
            return false;
        }
        return true;
    }
    if (element == u"real") {
        double d = 0;
        if (!parseReal(text, &d)) {
            m_reason = QStringLiteral("\"%1\" is not a real number").arg(text.left(40));
            return false;
        }
        *value = d;
        return true;
    }
    if (element == u"date") {
        QDateTime date;
        if (!parseDate(text, &date)) {
            m_reason = QStringLiteral("\"%1\" is not a date").arg(text.left(40));
            return false;
        }
        *value = date;
        return true;
    }
    QByteArray base64;
    base64.reserve(text.size());
    for (QChar c : text) {
        // White space may break up base 64 text and is dropped. A character outside ASCII becomes
        // '!', which is not in the alphabet; a plain cast would turn U+0141 into 0x41, a valid A.
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            base64.append(char(c.unicode() < 0x80 ? c.unicode() : '!'));
    }
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        m_reason = QStringLiteral("<data> holds text that is not base 64");
        return false;
    }
    *value = decoded.decoded.isNull() ? QByteArray("") : decoded.decoded;
    return true;
}

// Each token changes the stack, passes a finished value to add, or is skipped. The result counts
// only if the loop ends with a value and no XML error, since the document may break off after it.
QVariant Reader::run()
{
    std::vector<Frame> stack;
    QVariant result;
    bool haveResult = false;
    bool insidePlist = false;
    bool plistClosed = false;

    auto add = [&](QVariant value) -> bool {
        if (stack.empty()) {
            if (haveResult) {
                m_reason = QStringLiteral("it holds more than one top-level value");
                return false;
            }
            result = std::move(value);
            haveResult = true;
            return true;
        }
        Frame &top = stack.back();
        if (top.isDictionary) {
            // insert() replaces, so of two equal keys the later value stays.
            top.map.insert(top.key, std::move(value));
            top.haveKey = false;
        } else {
            top.list.append(std::move(value));
        }
        return true;
    };

    while (!m_xml.atEnd()) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            // A document type that only names the DTD passes; declared entities stop the read
            // before any use of them could expand.
            if (!m_xml.entityDeclarations().isEmpty() || !m_xml.notationDeclarations().isEmpty())
                return fail(QStringLiteral("its document type declares entities, which are not read"));
            break;
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("it refers to the entity \"%1\"").arg(m_xml.name()));
        case QXmlStreamReader::Characters:
            if (!m_xml.isWhitespace())
                return fail(QStringLiteral("it holds text outside of any value"));
            break;
        case QXmlStreamReader::StartElement: {
            const QStringView name = m_xml.name();
            if (plistClosed || (haveResult && stack.empty()))
                return fail(QStringLiteral("it holds more than one top-level value"));
            // The wrapper is optional: a document whose root is a value reads too. A plist element
            // further in does not match here and is refused like an unknown element.
            if (name == u"plist" && stack.empty() && !insidePlist && !haveResult) {
                insidePlist = true;
                break;
            }
            // Holds only while a dictionary waits for a key; once haveKey is set, a second key
            // element goes on to leaf(), which does not know it.
            if (!stack.empty() && stack.back().isDictionary && !stack.back().haveKey) {
                if (name != u"key")
                    return fail(QStringLiteral("a dictionary holds <%1> where a <key> belongs").arg(name));
                stack.back().key = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
                if (m_xml.hasError())
                    return fail(m_xml.errorString());
                stack.back().haveKey = true;
                break;
            }
            if (name == u"array" || name == u"dict") {
                // stack.size() is the number of containers already open, so with a limit of 512
                // the 513th nested one fails.
                if (int(stack.size()) >= m_maxDepth)
                    return fail(QStringLiteral("it is nested more than %1 levels deep").arg(m_maxDepth));
                Frame frame;
                frame.isDictionary = name == u"dict";
                stack.push_back(std::move(frame));
                break;
            }
            QVariant value;
            if (!leaf(name, &value))
                return fail(m_xml.hasError() ? m_xml.errorString() : m_reason);
            if (!add(std::move(value)))
                return fail(m_reason);
            break;
        }
        case QXmlStreamReader::EndElement: {
            if (stack.empty()) {
                // The end of <plist>: the well-formedness check matched it.
                plistClosed = true;
                break;
            }
            // Taken off the stack before add runs, so that the finished container lands in its
            // parent or becomes the result.
            Frame frame = std::move(stack.back());
            stack.pop_back();
            QVariant value;
            if (frame.isDictionary) {
                if (frame.haveKey)
                    return fail(QStringLiteral("the key \"%1\" has no value").arg(frame.key.left(40)));
                // <dict><key>CF$UID</key><integer>n</integer></dict> stands for a UID.
                const auto uid = frame.map.constFind(QStringLiteral("CF$UID"));
                // Only qint64 qualifies: with -1, or with a number above its maximum, which
                // parseInteger gives as quint64, this stays an ordinary dictionary.
                if (frame.map.size() == 1 && uid != frame.map.constEnd() && uid->typeId() == QMetaType::LongLong
                    && uid->toLongLong() >= 0)
                    value = QVariant::fromValue(PropertyListUID(quint64(uid->toLongLong())));
                else
                    value = std::move(frame.map);
            } else {
                value = std::move(frame.list);
            }
            if (!add(std::move(value)))
                return fail(m_reason);
            break;
        }
        default:
            break;   // the declaration, comments, processing instructions
        }
    }
    // Checked first, since a document cut short after a complete value also has haveResult set.
    if (m_xml.hasError())
        return fail(m_xml.errorString());
    if (!haveResult)
        return fail(QStringLiteral("it holds no value"));
    return result;
}

// Writing.

void appendEscaped(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + utf8.size());
    // Working on bytes is enough: in UTF-8 the bytes of a multi-byte character are all 0x80 or
    // above and match none of these cases.
    for (char c : utf8) {
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '\r': out.append("&#13;"); break;   // a raw one would read back as a line feed
        default: out.append(c); break;
        }
    }
}

// Called for strings and keys before they are escaped, since XML 1.0 has no form, not even a
// numeric reference, for characters below U+0020 other than tab, line feed and carriage return.
bool writableText(const QString &text, QString *error)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') {
            setError(error, u == 0 ? QStringLiteral("A property list cannot hold a string with a NUL character.")
                                   : QStringLiteral("The XML property list form cannot hold the control character U+%1.")
                                         .arg(int(u), 4, 16, QLatin1Char('0')));
            return false;
        }
    }
    // toUtf8() would put a replacement character in place of a lone surrogate, and the text would
    // read back changed.
    if (!text.isValidUtf16()) {
        setError(error, QStringLiteral("A string holds a lone surrogate, which UTF-8 cannot carry."));
        return false;
    }
    return true;
}

QByteArray formatDate(const QDateTime &date)
{
    const QDateTime utc = date.toUTC();
    // The year is built by hand in the shape parseDate reads: 33 becomes 0033, 12005 becomes
    // +12005 and -44 becomes -0044. Milliseconds are dropped, as the text holds whole seconds.
    const int year = utc.date().year();
    QByteArray out;
    if (year < 0)
        out.append('-');
    else if (year > 9999)
        out.append('+');
    out.append(QByteArray::number(std::abs(year)).rightJustified(4, '0'));
    out.append(utc.toString(QStringLiteral("-MM-ddTHH:mm:ss")).toLatin1());
    out.append('Z');
    return out;
}

bool writeLeaf(QByteArray &out, const QVariant &value, QString *error)
{
    const int type = value.typeId();
    if (type == QMetaType::Bool) {
        out.append(value.toBool() ? "<true/>" : "<false/>");
    } else if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
        // The two widest unsigned types go through toULongLong(), as 2^63 and above would come out
        // negative from toLongLong().
        out.append("<integer>").append(QByteArray::number(value.toULongLong())).append("</integer>");
    } else if (isPropertyListIntegerType(type)) {
        out.append("<integer>").append(QByteArray::number(value.toLongLong())).append("</integer>");
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
        // Finite numbers get the shortest text that reads back as the same double: 0.1 stays 0.1,
        // while a float 0.1f is widened first and gives 0.10000000149011612.
        const double d = value.toDouble();
        QByteArray text;
        if (std::isnan(d))
            text = "nan";
        else if (std::isinf(d))
            text = d > 0 ? "+infinity" : "-infinity";
        else
            text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        out.append("<real>").append(text).append("</real>");
    } else if (type == QMetaType::QString) {
        const QString text = value.toString();
        if (!writableText(text, error))
            return false;
        out.append("<string>");
        appendEscaped(out, text);
        out.append("</string>");
    } else if (type == QMetaType::QByteArray) {
        out.append("<data>").append(value.toByteArray().toBase64()).append("</data>");
    } else if (type == QMetaType::QDateTime) {
        const QDateTime date = value.toDateTime();
        if (!date.isValid()) {
            setError(error, QStringLiteral("An invalid date cannot be written to a property list."));
            return false;
        }
        out.append("<date>").append(formatDate(date)).append("</date>");
    } else if (type == QMetaType::fromType<PropertyListUID>().id()) {
        out.append("<dict><key>CF$UID</key><integer>")
            .append(QByteArray::number(value.value<PropertyListUID>().value()))
            .append("</integer></dict>");
    } else {
        // An invalid QVariant ends up here too; its type has no name, so the message says
        // "invalid".
        setError(error, QStringLiteral("A value of type %1 cannot be written to a property list.")
                            .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "invalid")));
        return false;
    }
    return true;
}

} // namespace

QVariant XmlPropertyList::read(const QByteArray &data, int maxDepth, QString *error)
{
    return Reader(data, maxDepth, error).run();
}

QByteArray XmlPropertyList::write(const QVariant &root, int maxDepth, QString *error)
{
    QByteArray out("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                   "<plist version=\"1.0\">\n");

    // Containers with an explicit stack; each frame holds what is left to write.
    struct Frame {
        bool isDictionary = false;
        QStringList keys;
        QVariantList values;
        qsizetype next = 0;
    };
    auto isContainer = [](const QVariant &value) {
        const int type = value.typeId();
        return type == QMetaType::QVariantList || type == QMetaType::QStringList
            || type == QMetaType::QVariantMap || type == QMetaType::QVariantHash;
    };
    auto open = [](const QVariant &value) {
        Frame frame;
        const int type = value.typeId();
        if (type == QMetaType::QVariantMap) {
            frame.isDictionary = true;
            const QVariantMap map = value.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                frame.keys.append(it.key());
                frame.values.append(it.value());
            }
        } else if (type == QMetaType::QVariantHash) {
            frame.isDictionary = true;
            const QVariantHash hash = value.toHash();
            frame.keys = hash.keys();
            frame.keys.sort();
            for (const QString &key : std::as_const(frame.keys))
                frame.values.append(hash.value(key));
        } else {
            frame.values = value.toList();
        }
        return frame;
    };
    auto indent = [&out](qsizetype depth) { out.append(QByteArray(depth, '\t')); };
    // Writes a leaf completely, but of a container that has contents just the opening tag, leaving
    // the rest to the loop below. The loop passes its own stack, whose size is tested before the
    // push.
    auto start = [&](const QVariant &value, qsizetype depth, std::vector<Frame> &stack) -> bool {
        if (!isContainer(value)) {
            indent(depth);
            if (!writeLeaf(out, value, error))
                return false;
            out.append('\n');
            return true;
        }
        if (qsizetype(stack.size()) >= maxDepth) {
            setError(error, QStringLiteral("The value is nested more than %1 levels deep.").arg(maxDepth));
            return false;
        }
        Frame frame = open(value);
        indent(depth);
        // Empty containers are closed at once and not pushed, though they count toward the depth
        // limit like the others.
        if (frame.values.isEmpty()) {
            out.append(frame.isDictionary ? "<dict/>\n" : "<array/>\n");
            return true;
        }
        out.append(frame.isDictionary ? "<dict>\n" : "<array>\n");
        stack.push_back(std::move(frame));
        return true;
    };

    std::vector<Frame> stack;
    if (!start(root, 0, stack))
        return {};
    while (!stack.empty()) {
        Frame &top = stack.back();
        const qsizetype depth = qsizetype(stack.size());
        if (top.next >= top.values.size()) {
            // Copied out because top refers to the frame that pop_back() destroys.
            const bool dict = top.isDictionary;
            stack.pop_back();
            indent(depth - 1);
            out.append(dict ? "</dict>\n" : "</array>\n");
            continue;
        }
        const qsizetype i = top.next++;
        if (top.isDictionary) {
            const QString &key = top.keys.at(i);
            if (!writableText(key, error)) {
                // Replaces the message writableText has just set, so that the error names a key as
                // the cause.
                setError(error, QStringLiteral("A dictionary key holds a character the XML form cannot carry."));
                return {};
            }
            indent(depth);
            out.append("<key>");
            appendEscaped(out, key);
            out.append("</key>\n");
        }
        const QVariant value = top.values.at(i);   // a copy: `start` may grow the stack
        if (!start(value, depth, stack))
            return {};
    }
    out.append("</plist>\n");
    return out;
}

} // namespace kit

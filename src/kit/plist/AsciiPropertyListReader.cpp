/*
 * Parses the old-style text form of property lists into nested QVariants: strings, byte arrays,
 * typed numbers, booleans and dates, lists and maps. One cursor moves through the text while run()
 * skips space and comments, has readValueStart read a leaf or push a container frame, and hands
 * each finished value to the frame on top of the stack. Nesting lives in that explicit stack, not
 * in recursion, so deep input does not use up the call stack. The first failure records its
 * message with a line number and makes the whole read answer an invalid QVariant.
 */
#include "kit/plist/AsciiPropertyListReader.h"

#include <QDateTime>
#include <QTimeZone>

#include <vector>

namespace kit {

namespace {

// '/' is in the set, so a path such as /usr/lib needs no quotes, and a//b is one string: comments
// are looked for only between tokens.
bool isBareStringChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
        || u == '_' || u == '$' || u == '+' || u == '/' || u == ':' || u == '.' || u == '-';
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

class Reader
{
public:
    Reader(const QString &text, int maxDepth, QString *error)
        : m_text(text), m_maxDepth(maxDepth), m_error(error) {}

    QVariant run();

private:
    // One open container. Dictionaries alternate between expecting a key
    // and a value; the key waits in `key`.
    struct Frame {
        bool isDictionary = false;
        bool braced = true;       // false for a strings-file top level
        QVariantList list;
        QVariantMap map;
        QString key;
        bool haveKey = false;
    };

    bool fail(const QString &reason)
    {
        if (m_failed)
            return false;   // the first fault is the one to report
        m_failed = true;
        if (m_error) {
            const int line = int(QStringView(m_text).left(m_pos).count(QLatin1Char('\n'))) + 1;
            *m_error = QStringLiteral("The property list is not valid: %1 (line %2).").arg(reason).arg(line);
        }
        return false;
    }
    bool skipSpaceAndComments();
    bool atEnd() const { return m_pos >= m_text.size(); }
    // The null QChar given past the end equals none of the characters the parser tests for, so
    // callers can compare without checking for the end first.
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }
    bool readQuoted(QString *out);
    bool readBare(QString *out);
    bool readData(QVariant *out);
    bool readTyped(QVariant *out);
    // Reads a leaf value, or opens a container (pushed on `stack`).
    bool readValueStart(std::vector<Frame> &stack, QVariant *leaf, bool *opened);
    bool looksLikeStringsFile();

    const QString &m_text;
    qsizetype m_pos = 0;
    int m_maxDepth;
    QString *m_error;
    bool m_failed = false;
};

bool Reader::skipSpaceAndComments()
{
    while (!atEnd()) {
        const QChar c = peek();
        if (c.isSpace()) {
            ++m_pos;
        } else if (c == QLatin1Char('/') && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == QLatin1Char('/')) {
            while (!atEnd() && peek() != QLatin1Char('\n'))
                ++m_pos;
        } else if (c == QLatin1Char('/') && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == QLatin1Char('*')) {
            const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
            if (end < 0)
                return fail(QStringLiteral("a comment is not closed"));
            m_pos = end + 2;
        } else {
            break;
        }
    }
    return true;
}

bool Reader::readQuoted(QString *out)
{
    const QChar quote = peek();
    ++m_pos;
    QString result;
    while (true) {
        if (atEnd())
            return fail(QStringLiteral("a quoted string is not closed"));
        QChar c = m_text.at(m_pos++);
        if (c == quote)
            break;
        if (c != QLatin1Char('\\')) {
            result.append(c);
            continue;
        }
        if (atEnd())
            return fail(QStringLiteral("a quoted string is not closed"));
        c = m_text.at(m_pos++);
        switch (c.unicode()) {
        case 'a': result.append(QChar(0x07)); break;
        case 'b': result.append(QChar(0x08)); break;
        case 'f': result.append(QChar(0x0C)); break;
        case 'n': result.append(QChar(0x0A)); break;
        case 'r': result.append(QChar(0x0D)); break;
        case 't': result.append(QChar(0x09)); break;
        case 'v': result.append(QChar(0x0B)); break;
        case 'U':
        case 'u': {
            int value = 0;
            int digits = 0;
            // Takes one to four hex digits and stops early at anything else: \U41 gives 4 * 16 + 1
            // = 65, 'A'. The result is one UTF-16 unit, so a character beyond the first 65536
            // takes two escapes, one per surrogate.
            while (digits < 4 && !atEnd() && hexValue(peek()) >= 0) {
                value = value * 16 + hexValue(peek());
                ++m_pos;
                ++digits;
            }
            if (digits == 0)
                return fail(QStringLiteral("a \\U escape has no hex digits"));
            result.append(QChar(char16_t(value)));
            break;
        }
        default:
            // Up to three octal digits: \101 goes 1, 8, 65, which is 'A'. Three digits can reach
            // 511, so the mask keeps the low byte.
            if (c >= QLatin1Char('0') && c <= QLatin1Char('7')) {
                int value = c.unicode() - '0';
                for (int digits = 1; digits < 3 && !atEnd() && peek() >= QLatin1Char('0') && peek() <= QLatin1Char('7'); ++digits)
                    value = value * 8 + (m_text.at(m_pos++).unicode() - '0');
                result.append(QChar(char16_t(value & 0xFF)));
            } else {
                result.append(c);   // \" \' \\ and any other character stand for themselves
            }
        }
    }
    *out = result;
    return true;
}

bool Reader::readBare(QString *out)
{
    const qsizetype start = m_pos;
    while (!atEnd() && isBareStringChar(peek()))
        ++m_pos;
    // No character taken means the cursor stands on something that can start no value, such as ';'
    // or a stray '}'. Failing here also keeps the parser from going round without progress.
    if (m_pos == start)
        return fail(QStringLiteral("unexpected character '%1'").arg(peek()));
    *out = m_text.mid(start, m_pos - start);
    return true;
}

bool Reader::readData(QVariant *out)
{
    ++m_pos;   // '<'
    QByteArray bytes;
    // The first digit of a pair waits here, -1 when none does. It survives spaces, so <0f a 0>
    // gives the bytes 15 and 160.
    int high = -1;
    while (true) {
        if (atEnd())
            return fail(QStringLiteral("a data value is not closed"));
        const QChar c = m_text.at(m_pos++);
        if (c == QLatin1Char('>'))
            break;
        if (c.isSpace())
            continue;
        const int v = hexValue(c);
        if (v < 0)
            return fail(QStringLiteral("a data value holds '%1', which is not a hex digit").arg(c));
        if (high < 0) {
            high = v;
        } else {
            bytes.append(char(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0)
        return fail(QStringLiteral("a data value has an odd number of hex digits"));
    *out = bytes;
    return true;
}

bool Reader::readTyped(QVariant *out)
{
    m_pos += 2;   // "<*"
    if (atEnd())
        return fail(QStringLiteral("a typed value is not closed"));
    const QChar type = m_text.at(m_pos++);
    const qsizetype end = m_text.indexOf(QLatin1Char('>'), m_pos);
    if (end < 0)
        return fail(QStringLiteral("a typed value is not closed"));
    const QString body = m_text.mid(m_pos, end - m_pos).trimmed();
    m_pos = end + 1;
    // Stays false for an unknown type letter and for a body that does not parse, integer overflow
    // included; both end in the one failure below the switch.
    bool ok = false;
    switch (type.unicode()) {
    case 'I': {
        const qint64 v = body.toLongLong(&ok);
        if (ok)
            *out = v;
        break;
    }
    case 'R': {
        const double v = body.toDouble(&ok);
        if (ok)
            *out = v;
        break;
    }
    case 'B':
        ok = body == QLatin1String("Y") || body == QLatin1String("N");
        if (ok)
            *out = body == QLatin1String("Y");
        break;
    case 'D': {
        QDateTime date = QDateTime::fromString(body, QStringLiteral("yyyy-MM-dd HH:mm:ss t"));
        if (!date.isValid()) {
            // "+0100" style offsets
            const QString local = body.left(19);
            const QString zone = body.mid(19).trimmed();
            date = QDateTime::fromString(local, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (date.isValid() && zone.size() == 5 && (zone[0] == QLatin1Char('+') || zone[0] == QLatin1Char('-'))) {
                bool okH = false, okM = false;
                const int h = zone.mid(1, 2).toInt(&okH);
                const int m = zone.mid(3, 2).toInt(&okM);
                if (okH && okM) {
                    // "+0130" gives 1 * 3600 + 30 * 60 = 5400 seconds and "-0130" gives -5400.
                    // Setting the offset keeps the clock reading and changes the instant it names.
                    const int offset = (h * 3600 + m * 60) * (zone[0] == QLatin1Char('-') ? -1 : 1);
                    date.setOffsetFromUtc(offset);
                } else {
                    date = QDateTime();
                }
            } else {
                date = QDateTime();
            }
        }
        ok = date.isValid();
        if (ok)
            *out = date.toUTC();
        break;
    }
    default:
        break;
    }
    if (!ok)
        return fail(QStringLiteral("the typed value '<*%1%2>' is malformed").arg(type).arg(body));
    return true;
}

bool Reader::readValueStart(std::vector<Frame> &stack, QVariant *leaf, bool *opened)
{
    *opened = false;
    const QChar c = peek();
    if (c == QLatin1Char('{') || c == QLatin1Char('(')) {
        // Checked before the push: with a limit of 2, "((a))" is read and "(((a)))" fails at the
        // third parenthesis. The brace-less top level of a strings file takes up one level too.
        if (int(stack.size()) >= m_maxDepth)
            return fail(QStringLiteral("it is nested more than %1 levels deep").arg(m_maxDepth));
        ++m_pos;
        Frame frame;
        frame.isDictionary = c == QLatin1Char('{');
        stack.push_back(std::move(frame));
        *opened = true;
        return true;
    }
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
        QString s;
        if (!readQuoted(&s))
            return false;
        *leaf = s;
        return true;
    }
    if (c == QLatin1Char('<')) {
        if (m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == QLatin1Char('*'))
            return readTyped(leaf);
        return readData(leaf);
    }
    // Unquoted text stays a string even when it looks like a number: 12 gives "12", and only
    // <*I12> gives an integer.
    QString s;
    if (!readBare(&s))
        return false;
    *leaf = s;
    return true;
}

// A top level that starts with a string followed by '=' is the strings-file
// form: dictionary pairs without the braces.
bool Reader::looksLikeStringsFile()
{
    // This is a trial read, so the cursor, the failure flag and the error pointer are all put
    // back. With the pointer nulled a malformed first string reports nothing here, and the
    // restored flag lets the real read report it.
    const qsizetype saved = m_pos;
    QString ignored;
    bool result = false;
    QString *savedError = m_error;
    const bool savedFailed = m_failed;
    m_error = nullptr;
    const QChar c = peek();
    bool read = false;
    if (c == QLatin1Char('"') || c == QLatin1Char('\''))
        read = readQuoted(&ignored);
    else if (isBareStringChar(c))
        read = readBare(&ignored);
    if (read && skipSpaceAndComments())
        result = peek() == QLatin1Char('=');
    m_error = savedError;
    m_failed = savedFailed;
    m_pos = saved;
    return result;
}

QVariant Reader::run()
{
    if (!skipSpaceAndComments())
        return {};
    if (atEnd()) {
        fail(QStringLiteral("it is empty"));
        return {};
    }
    std::vector<Frame> stack;
    QVariant finished;    // the value just completed, to be placed in its parent
    bool haveFinished = false;

    if (looksLikeStringsFile()) {
        Frame top;
        top.isDictionary = true;
        top.braced = false;
        stack.push_back(std::move(top));
    } else {
        bool opened = false;
        if (!readValueStart(stack, &finished, &opened))
            return {};
        haveFinished = !opened;
    }

    // Each pass first files a finished value, if there is one, and then reads the next token. {a =
    // (b);} finishes a, b, the list and the map in that order; the map finds the stack empty,
    // which ends the loop.
    while (true) {
        if (haveFinished) {
            haveFinished = false;
            if (stack.empty())
                break;
            Frame &parent = stack.back();
            if (!parent.isDictionary) {
                parent.list.append(finished);
                if (!skipSpaceAndComments())
                    return {};
                // The ')' is left for the closing test further down. A comma may come last: "(a,
                // )" is a list of one, while "(a b)" fails.
                if (peek() == QLatin1Char(','))
                    ++m_pos;
                else if (peek() != QLatin1Char(')')) {
                    fail(QStringLiteral("expected ',' or ')' in an array"));
                    return {};
                }
            } else if (!parent.haveKey) {
                // Quoted and bare strings both pass; data, typed values and containers do not. So
                // 1 = a; is accepted while <*I1> = a; is refused.
                if (finished.typeId() != QMetaType::QString) {
                    fail(QStringLiteral("a dictionary key is not a string"));
                    return {};
                }
                parent.key = finished.toString();
                parent.haveKey = true;
                if (!skipSpaceAndComments())
                    return {};
                if (peek() == QLatin1Char(';') && !parent.braced) {
                    // strings-file shorthand: "key"; means "key" = "key";
                    ++m_pos;
                    parent.map.insert(parent.key, parent.key);
                    parent.haveKey = false;
                } else if (peek() == QLatin1Char('=')) {
                    ++m_pos;
                } else {
                    fail(QStringLiteral("expected '=' after a dictionary key"));
                    return {};
                }
            } else {
                // insert replaces, so the last value given for a repeated key wins.
                parent.map.insert(parent.key, finished);
                parent.haveKey = false;
                if (!skipSpaceAndComments())
                    return {};
                // Braces allow the last ';' to be left out, as in {a = b}. A strings file has no
                // closing mark to stand in for it, so "a = b" at the end of the text fails.
                if (peek() == QLatin1Char(';')) {
                    ++m_pos;
                } else if (!(parent.braced && peek() == QLatin1Char('}'))) {
                    fail(QStringLiteral("expected ';' after a dictionary value"));
                    return {};
                }
            }
        }

        if (!skipSpaceAndComments())
            return {};
        Frame &top = stack.back();
        const QChar c = peek();
        const bool closes = top.isDictionary ? (top.braced ? c == QLatin1Char('}') : atEnd())
                                             : c == QLatin1Char(')');
        // A waiting key blocks the close, so {a = } fails on the '}' where a value should start,
        // and a strings file ending after '=' is reported as not closed.
        if (closes && !top.haveKey) {
            if (!atEnd())
                ++m_pos;
            // The value is built before pop_back, which destroys the frame that top refers to.
            finished = top.isDictionary ? QVariant(top.map) : QVariant(top.list);
            stack.pop_back();
            haveFinished = true;
            continue;
        }
        if (atEnd()) {
            fail(top.isDictionary ? QStringLiteral("a dictionary is not closed")
                                  : QStringLiteral("an array is not closed"));
            return {};
        }
        bool opened = false;
        if (!readValueStart(stack, &finished, &opened))
            return {};
        haveFinished = !opened;
    }

    if (!skipSpaceAndComments())
        return {};
    if (!atEnd()) {
        fail(QStringLiteral("unexpected text after the top-level value"));
        return {};
    }
    return finished;
}

} // namespace

// An invalid QVariant means failure; an empty string or list is still valid, so isValid() tells
// them apart. `error`, which may be null, is written only on failure.
QVariant AsciiPropertyListReader::read(const QString &text, int maxDepth, QString *error)
{
    return Reader(text, maxDepth, error).run();
}

} // namespace kit

// The raw-HTML byte scanner of the toolbox.

#include "util/MQUtility.h"

#include "kit/encoding/StringEncoding.h"

#include <array>
#include <vector>
#include <climits>
#include <cstring>

namespace {

inline char upperAscii(char c)
{
    // Bytes outside a to z pass unchanged, so accented Latin 1 letters match in their exact case
    // only.
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// A 256-entry membership table of the Latin 1 characters of `delimiters`.
std::array<bool, 256> byteSet(const QString &delimiters)
{
    std::array<bool, 256> set{};
    for (QChar c : delimiters) {
        if (c.unicode() < 256)
            set[c.unicode()] = true;
    }
    return set;
}

QString decodeTagText(const QByteArray &bytes, quint32 encoding)
{
    // A failed conversion falls through to Latin 1, which has a character for every byte, so the
    // caller still gets a text.
    if (encoding != 0) {
        bool ok = false;
        QString text = kit::decodeBytes(bytes, encoding, &ok);
        if (ok)
            return text;
    }
    return QString::fromLatin1(bytes);
}

// The position just after the "=" that belongs to `name` in `text` (whose
// controls are already spaces), or -1. Each try looks at the first occurrence
// of its pattern only; the character put in front lets the name match at the
// very start of the text.
qsizetype valueStartAfterName(const QString &text, const QString &name)
{
    // The tight form is tried with both leads before the spaced form below, so a later «name=»
    // wins over an earlier «name =». For name «b» in «a b=c» the pattern is found at 2 of the
    // padded text, and 2 + 3 - 1 = 4 is the index of «c».
    for (QChar lead : {QChar(u' '), QChar(u';')}) {
        const QString work = lead + text;
        const QString pattern = lead + name + u'=';
        const qsizetype at = work.indexOf(pattern, 0, Qt::CaseInsensitive);
        if (at >= 0)
            return at + pattern.size() - 1; // -1: back to `text`'s indices
    }
    for (QChar lead : {QChar(u' '), QChar(u';')}) {
        const QString work = lead + text;
        const QString pattern = lead + name + u' ';
        const qsizetype at = work.indexOf(pattern, 0, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        qsizetype p = at + pattern.size();
        while (p < work.size() && work.at(p) == u' ')
            ++p;
        // Plus 1 steps past the «=», minus 1 takes off the lead character. Anything but «=» after
        // the spaces makes this lead fail.
        if (p < work.size() && work.at(p) == u'=')
            return p + 1 - 1;
    }
    return -1;
}

} // namespace

int MQUtility::searchData(const QByteArray &data, const QString &needle, int fromOffset)
{
    if (data.isNull() || needle.isNull())
        return -1;
    const QByteArray bytes = needle.toLatin1();
    const qsizetype n = bytes.size();
    const qsizetype length = data.size();
    qsizetype p = qMax(fromOffset, 0);
    if (n == 0)
        return p < length ? int(p) : -1;
    QByteArray upper(bytes);
    for (char &c : upper)
        c = upperAscii(c);
    const char *hay = data.constData();
    const char *pin = upper.constData();
    const char first = pin[0];
    // A first byte that is no letter has one form, and memchr finds it far
    // faster than a byte-by-byte fold («<meta» is looked for in whole pages).
    const bool firstIsLetter = first >= 'A' && first <= 'Z';
    for (; p + n <= length; ++p) {
        if (!firstIsLetter) {
            // The count covers the start positions still possible: with 10 bytes, a needle of 3
            // and p at 2 it is 6, for positions 2 to 7. The loop condition keeps it at 1 or more.
            const void *at = std::memchr(hay + p, first, size_t(length - n + 1 - p));
            if (!at)
                return -1;
            p = static_cast<const char *>(at) - hay;
        } else if (upperAscii(hay[p]) != first) {
            continue;
        }
        qsizetype i = 1;
        while (i < n && upperAscii(hay[p + i]) == pin[i])
            ++i;
        if (i == n)
            return int(p);
    }
    return -1;
}

int MQUtility::searchString(const QString &string, const QString &needle, int fromOffset)
{
    // An empty needle finds nothing here, unlike in searchData; replaceTextIn relies on that to
    // stop at an empty opening or closing text.
    if (string.isNull() || needle.isEmpty())
        return -1;
    const qsizetype from = qMax(fromOffset, 0);
    if (from > string.size())
        return -1;
    const qsizetype at = string.indexOf(needle, from, Qt::CaseInsensitive);
    return at < 0 ? -1 : int(at);
}

QString MQUtility::stringToDelimiter(const QString &delimiters, const QByteArray &data, int atOffset, bool exclusive)
{
    if (data.isNull() || delimiters.isNull() || atOffset < 0)
        return {};
    const std::array<bool, 256> set = byteSet(delimiters);
    qsizetype p = atOffset;
    // One comparison serves both modes: with exclusive false the walk goes on over bytes outside
    // the set, with true over bytes inside it. The uchar cast keeps bytes above 127 from becoming
    // negative indices.
    while (p < data.size() && set[uchar(data.at(p))] == exclusive)
        ++p;
    if (p <= atOffset)
        return {};
    return QString::fromLatin1(data.constData() + atOffset, p - atOffset);
}

QString MQUtility::stringToDelimiter(const QString &delimiters, const QString &string, int atOffset, bool exclusive)
{
    if (string.isNull())
        return {};
    return stringToDelimiter(delimiters, string.toLatin1(), atOffset, exclusive);
}

bool MQUtility::stringHas(const QString &needle, const QString &string, int atOffset)
{
    if (needle.isNull() || string.isNull() || atOffset < 0)
        return false;
    // The sum is made as qsizetype so that a large offset cannot overflow an int; the test keeps
    // the compared piece within the string.
    if (qsizetype(atOffset) + needle.size() > string.size())
        return false;
    return QStringView(string).mid(atOffset, needle.size()).compare(needle, Qt::CaseInsensitive) == 0;
}

QString MQUtility::tagAttribute(const QString &name, const QByteArray &data, int atOffset, quint32 encoding,
                                AttributeOptions options)
{
    if (data.isNull() || atOffset < 0 || atOffset >= data.size() || data.at(atOffset) != '<')
        return {};
    qsizetype end = data.indexOf('>', atOffset + 1);
    if (end < 0)
        end = data.size();
    const QString tag = decodeTagText(data.mid(atOffset, end - atOffset), encoding);
    return attributeNamed(name, tag, options);
}

QString MQUtility::tagAttribute(const QString &name, const QByteArray &data, int atOffset)
{
    return tagAttribute(name, data, atOffset, 0, AttributeOptions());
}

QString MQUtility::tagAttribute(const QString &name, const QByteArray &data, int atOffset, bool stripWhiteSpace)
{
    return tagAttribute(name, data, atOffset, 0, stripWhiteSpace);
}

QString MQUtility::tagAttribute(const QString &name, const QByteArray &data, int atOffset, quint32 encoding,
                                bool stripWhiteSpace)
{
    const AttributeOptions options = stripWhiteSpace ? AttributeOptions(AttributeKeepCase)
                                                     : (AttributeKeepCase | AttributeKeepWhiteSpace);
    return tagAttribute(name, data, atOffset, encoding, options);
}

QString MQUtility::attributeNamed(const QString &name, const QString &text, AttributeOptions options)
{
    if (text.isEmpty() || name.isNull())
        return {};
    QString work(text);
    for (QChar &c : work) {
        // Each control character becomes one space, so a tab or line break separates attributes as
        // a space does; inside a quoted value it also comes out as a space.
        if (c.unicode() <= 31)
            c = u' ';
    }
    qsizetype p = valueStartAfterName(work, name);
    if (p < 0)
        return {};
    while (p < work.size() && work.at(p) == u' ')
        ++p;
    if (p >= work.size())
        return {};

    qsizetype start = p;
    qsizetype end;
    const QChar first = work.at(p);
    if (first == u'"' || first == u'\'') {
        // A quoted value may hold spaces and the other kind of quote; one that is not closed runs
        // to the end of the text.
        start = p + 1;
        end = work.indexOf(first, start);
    } else {
        end = work.indexOf(u' ', start);
    }
    if (end < 0)
        end = work.size();

    if (!(options & AttributeKeepWhiteSpace)) {
        while (start < end && work.at(start).unicode() <= 32)
            ++start;
        while (end > start && work.at(end - 1).unicode() <= 32)
            --end;
    }
    // Empty is reported as null, which dictionaryOfAttributesInData tests to leave the key out.
    if (end <= start)
        return {};
    QString value = work.mid(start, end - start);
    if (!(options & AttributeKeepCase))
        value = value.toLower();
    return value;
}

QString MQUtility::attributeNamed(const QString &name, const QString &text, bool stripWhiteSpace)
{
    const AttributeOptions options = stripWhiteSpace ? AttributeOptions(AttributeKeepCase)
                                                     : (AttributeKeepCase | AttributeKeepWhiteSpace);
    return attributeNamed(name, text, options);
}

QVariantMap MQUtility::dictionaryOfAttributesInData(const QByteArray &data, int atOffset)
{
    QVariantMap attributes;
    for (const QString &key : {QStringLiteral("id"), QStringLiteral("class")}) {
        const QString value = tagAttribute(key, data, atOffset, true);
        if (!value.isNull())
            attributes.insert(key, value);
    }
    return attributes;
}

QString MQUtility::stripTagsAndCRLFs(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString out;
    out.reserve(text.size());
    bool inTag = false;
    for (QChar c : text) {
        if (c == u'<')
            inTag = true;
        // «<» has set the flag by now and «>» clears it after this test, so neither bracket of a
        // tag is copied. «a <b>  c» gives «a c», since spaces on both sides of a tag collapse too.
        // Control characters vanish without leaving a space, and an unclosed «<» drops the rest.
        if (!inTag && c.unicode() > 31) {
            if (!(c == u' ' && out.endsWith(u' ')))
                out.append(c);
        }
        if (c == u'>')
            inTag = false;
    }
    qsizetype lead = 0;
    // At least one character is kept, so a text of spaces alone ends as a single space.
    while (out.size() - lead > 1 && out.at(lead) == u' ')
        ++lead;
    return out.mid(lead);
}

EIsHTML MQUtility::isHTMLData(const QByteArray &data)
{
    if (data.isNull() || data.size() <= 15)
        return EIsHTML::Unknown;
    const int doctype = searchData(data, QStringLiteral("<!DOCTYPE"), 0);
    if (doctype >= 0) {
        const QString declaration = stringToDelimiter(QStringLiteral(">"), data, doctype);
        if (declaration.contains(QLatin1String("HTML"), Qt::CaseInsensitive))
            return EIsHTML::Yes;
    }
    static const char *const markers[] = {"<html", "<body", "<img ", "<table", "<frame", "<title>"};
    for (const char *marker : markers) {
        if (searchData(data, QString::fromLatin1(marker), 0) >= 0)
            return EIsHTML::Yes;
    }
    return data.size() > 200 ? EIsHTML::No : EIsHTML::Unknown;
}

int MQUtility::intValueWithYesNoForString(const QString &text)
{
    // The word must be the whole text: «yes» with a space after it is read as a number and gives
    // 0.
    if (text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
        return 1;
    if (text.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
        return 0;
    qsizetype p = 0;
    while (p < text.size() && text.at(p).isSpace())
        ++p;
    bool negative = false;
    if (p < text.size() && (text.at(p) == u'-' || text.at(p) == u'+')) {
        negative = text.at(p) == u'-';
        ++p;
    }
    qint64 value = 0;
    for (; p < text.size() && text.at(p) >= u'0' && text.at(p) <= u'9'; ++p) {
        value = value * 10 + (text.at(p).unicode() - u'0');
        // The cap is one above INT_MAX so that a minus sign can still reach INT_MIN: «-2147483648»
        // reads exactly, «2147483648» gives 2147483647. Capping at each step also keeps long digit
        // runs from overflowing the 64-bit value.
        if (value > qint64(INT_MAX) + 1)
            value = qint64(INT_MAX) + 1; // saturate, as the platform's reading does
    }
    if (negative)
        return int(qMax(-value, qint64(INT_MIN)));
    return int(qMin(value, qint64(INT_MAX)));
}

std::optional<quint32> MQUtility::hexStringValue(const QString &text)
{
    qsizetype p = 0;
    while (p < text.size() && text.at(p).isSpace())
        ++p;
    auto hexDigit = [&](qsizetype i) -> int {
        // Answering -1 past the end lets the tests and the loop below do without length checks of
        // their own.
        if (i >= text.size())
            return -1;
        const char16_t c = text.at(i).unicode();
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };
    // The prefix is skipped only when a digit follows it; «0x» alone or «0xg» reads as 0 from its
    // first character.
    if (hexDigit(p) == 0 && p + 1 < text.size() && (text.at(p + 1) == u'x' || text.at(p + 1) == u'X')
        && hexDigit(p + 2) >= 0)
        p += 2;
    if (hexDigit(p) < 0)
        return std::nullopt;
    quint64 value = 0;
    // A number that is too large stays at 0xFFFFFFFF while its remaining digits are read; 64 bits
    // hold the product before each cap.
    for (int d; (d = hexDigit(p)) >= 0; ++p)
        value = qMin<quint64>(value * 16 + quint64(d), 0xFFFFFFFFu);
    return quint32(value);
}

void MQUtility::replaceTextIn(QString *text, const QString &openingText, const QString &closingText,
                              const QString &replacement)
{
    if (!text)
        return;
    int position = 0;
    while (position < text->size()) {
        const int open = searchString(*text, openingText, position);
        if (open < 0)
            break;
        // The search starts at the opening text itself, so a closing text that overlaps it counts.
        // In «a<!--x-->b» with «<!--» and «-->», open is 1, close is 6 and the stretch ends at 9,
        // which leaves «ab» for an empty replacement.
        const int close = searchString(*text, closingText, open);
        if (close < 0)
            break;
        const qsizetype stretchEnd = close > open ? close + closingText.size() : text->size();
        text->replace(open, stretchEnd - open, replacement);
        // Go on after the inserted text, never inside it: a replacement that
        // holds the opening text would otherwise be found again for ever.
        position = open + int(replacement.size());
    }
}

std::shared_ptr<const QByteArray> MQUtility::antiDuplicationCachedData(const std::shared_ptr<const QByteArray> &block)
{
    if (!block)
        return nullptr;
    static std::vector<std::shared_ptr<const QByteArray>> cache = [] {
        std::vector<std::shared_ptr<const QByteArray>> blocks;
        blocks.reserve(1);
        return blocks;
    }();
    // Going backwards keeps the index valid after an erase, since just the entries already visited
    // shift.
    for (auto i = cache.size(); i-- > 0;) {
        // Tested before the use count, so an equal block that the cache alone still holds is
        // handed out again instead of dropped. Pointer equality spares the byte comparison. A hit
        // returns at once, leaving older entries for a later call to drop.
        if (cache[i] == block || *cache[i] == *block)
            return cache[i];
        if (cache[i].use_count() == 1)
            cache.erase(cache.begin() + qsizetype(i));
    }
    cache.push_back(block);
    return block;
}

bool IsValidTagStart(unsigned int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '?' || c == '!' || c == '/';
}

bool IsLineEndChar(unsigned int c)
{
    return c == 10 || c == 13;
}

bool IsWhiteSpaceChar(unsigned int c)
{
    // 8203 does not fit in a byte, so it can match decoded characters but not raw page bytes.
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 160 || c == 8203;
}

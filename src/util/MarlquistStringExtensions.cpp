#include "util/MarlquistStringExtensions.h"

#include "util/MQUtility.h"

#include <QFont>
#include <QFontMetricsF>

#include <array>

namespace MarlquistStringExtensions {

namespace {

constexpr char16_t kEllipsis = u'\u2026';

enum CharClass : quint8 {
    Separator = 1,  // controls, space, U+FFFC
    Terminator = 2, // ends a word and is part of it
};

// The word-splitting classes of every UTF-16 code unit, built once (static
// local initialisation is safe against threads arriving together).
const std::array<quint8, 0x10000> &wordClasses()
{
    static const std::array<quint8, 0x10000> table = [] {
        std::array<quint8, 0x10000> t{};
        auto mark = [&t](char32_t from, char32_t to, quint8 cls) {
            for (char32_t c = from; c <= to; ++c)
                t[c] = cls;
        };
        mark(0x0000, 0x0020, Separator);
        t[0xFFFC] = Separator;
        for (char c : {'-', '!', '?', '.', ',', '/', ')', ']', '>'})
            t[uchar(c)] = Terminator;
        t[0x05BE] = Terminator;          // Hebrew maqaf
        mark(0x0E00, 0x0E7F, Terminator); // Thai
        mark(0x0E80, 0x0EFF, Terminator); // Lao
        mark(0x1000, 0x109E, Terminator); // Myanmar
        mark(0x1780, 0x17FF, Terminator); // Khmer
        mark(0x2F00, 0x30A0 - 1, Terminator);
        // U+30A0..U+30FF (Katakana) runs together as words.
        mark(0x3100, 0x31EF, Terminator);
        // U+31F0..U+41EF is not a terminator either.
        mark(0x41F0, 0xD7FF, Terminator);
        return t;
    }();
    return table;
}

bool isLoosePunctuationWhiteSpace(char16_t c)
{
    return c <= 0x20 || c == 0x00A0 || (c >= 0x2000 && c <= 0x200B) || c == 0xFFFC;
}

bool isLoosePunctuation(char16_t c)
{
    return (c >= 0x21 && c <= 0x27) || (c >= 0x2A && c <= 0x2F) || (c >= 0x3A && c <= 0x40)
           || QChar::isPunct(char32_t(c));
}

// The text after `passes` middle-truncation passes (passes >= 1): each pass
// from length L keeps the first L/2 - 1 characters, an ellipsis and the
// characters from L/2 + 1 on; since the ellipsis always sits in the dropped
// pair of the next pass, the result only depends on the number of passes.
QString truncatedCandidate(const QString &text, qsizetype passes)
{
    const qsizetype before = text.size() - passes + 1; // length before the last pass
    const qsizetype head = before / 2 - 1;
    const qsizetype tail = before - before / 2 - 1;
    return text.left(head) + QChar(kEllipsis) + text.right(tail);
}

} // namespace

QString continuousParagraphCollapsingWhitespace(const QString &text, bool collapse)
{
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        char16_t c = ch.unicode();
        if (c == 0x00A0 || c == 0xFFFC || c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
        if (collapse && c == u' ' && out.endsWith(u' '))
            continue;
        out.append(QChar(c));
    }
    return out;
}

QString stringByDeletingHTMLTags(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype length = text.size();
    qsizetype p = 0;
    while (p < length) {
        if (text.at(p) == u'<' && p + 1 < length && IsValidTagStart(text.at(p + 1).unicode())) {
            const qsizetype close = text.indexOf(u'>', p + 1);
            out.append(u' ');
            p = close < 0 ? length : close + 1;
            continue;
        }
        qsizetype next = text.indexOf(u'<', p + 1);
        if (next < 0)
            next = length;
        out.append(QStringView(text).mid(p, next - p));
        p = next;
    }
    return out;
}

QString stringByDeletingUnembeddedPunctuation(const QString &text)
{
    if (text.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype length = text.size();
    bool removed = false;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text.at(i).unicode();
        if (isLoosePunctuation(c)) {
            const bool last = i + 1 == length;
            const bool spaceFollows = !last && isLoosePunctuationWhiteSpace(text.at(i + 1).unicode());
            const bool spaceBefore = !out.isEmpty() && isLoosePunctuationWhiteSpace(out.back().unicode());
            if (last || spaceFollows || spaceBefore) {
                removed = true;
                continue;
            }
        }
        out.append(QChar(c));
    }
    return removed ? out : text;
}

bool nextWordRange(QStringView text, qsizetype *position, WordRange *word)
{
    const std::array<quint8, 0x10000> &classes = wordClasses();
    const char16_t *chars = text.utf16();
    const qsizetype length = text.size();
    qsizetype p = *position;
    while (p < length && classes[chars[p]] == Separator)
        ++p;
    if (p >= length) {
        *position = length;
        return false;
    }
    qsizetype end = p + 1;
    if (classes[chars[p]] != Terminator) {
        while (end < length && classes[chars[end]] == 0)
            ++end;
        if (end < length && classes[chars[end]] == Terminator)
            ++end;
    }
    *word = WordRange(p, end - p);
    *position = end;
    return true;
}

QList<WordRange> createWordRanges(QStringView text)
{
    QList<WordRange> ranges;
    qsizetype position = 0;
    WordRange word;
    while (nextWordRange(text, &position, &word))
        ranges.append(word);
    return ranges;
}

QString anchorFragment(const QString &text)
{
    const qsizetype hash = text.indexOf(u'#');
    if (hash < 0)
        return {};
    return text.mid(hash);
}

quint32 OSTypeRepresentation(const QString &text)
{
    if (text.size() != 4)
        return 0;
    quint32 code = 0;
    for (QChar c : text)
        code = (code << 8) | (c.unicode() & 0xFF);
    return code;
}

QString truncatedToWidth(const QString &text, qreal width, const QFont &font)
{
    const QFontMetricsF metrics(font);
    auto fits = [&](const QString &candidate) { return metrics.horizontalAdvance(candidate) <= width; };
    if (fits(text) || text.size() < 2)
        return text;
    // Pass k gives a text of length n - k; the last pass leaves the ellipsis
    // alone (k = n - 1) and shortening stops there.
    const qsizetype maxPasses = text.size() - 1;
    qsizetype first = 1;
    // Long texts (hostile page titles) are narrowed by bisection over the
    // number of passes first, so the cost stays near n log n instead of n^2;
    // the last stretch is walked pass by pass as the definition says.
    constexpr qsizetype kWalk = 64;
    qsizetype last = maxPasses;
    while (last - first > kWalk) {
        const qsizetype mid = first + (last - first) / 2;
        if (fits(truncatedCandidate(text, mid)))
            last = mid;
        else
            first = mid;
    }
    for (qsizetype k = first; k < maxPasses; ++k) {
        const QString candidate = truncatedCandidate(text, k);
        if (fits(candidate))
            return candidate;
    }
    return QString(QChar(kEllipsis));
}

QString ampersandHTMLEscapedString(const QString &text)
{
    qsizetype p = 0;
    while (p < text.size() && text.at(p).unicode() <= 127)
        ++p;
    if (p == text.size())
        return text;
    QString out = text.left(p);
    for (; p < text.size(); ++p) {
        const char16_t c = text.at(p).unicode();
        if (c <= 127)
            out.append(QChar(c));
        else
            out.append(QStringLiteral("&#%1;").arg(uint(c)));
    }
    return out;
}

} // namespace MarlquistStringExtensions

QString NonLossyASCIIFrom(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\\')
            out.append(QLatin1String("\\\\"));
        else if (c <= 127)
            out.append(ch);
        else
            out.append(QStringLiteral("\\u%1").arg(uint(c), 4, 16, QChar(u'0')));
    }
    return out;
}

void IndentString(QString *text, int level)
{
    if (!text || level <= 0)
        return;
    const QString indent(4 * level, QChar(u' '));
    QString out;
    out.reserve(text->size() + indent.size() * (text->count(u'\n') + 1));
    out.append(indent);
    for (QChar c : *text) {
        out.append(c);
        if (c == u'\n')
            out.append(indent);
    }
    *text = out;
}

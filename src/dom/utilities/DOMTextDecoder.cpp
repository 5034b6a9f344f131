/*
 * Turns a range of page bytes into text, resolving character references, unifying line ends,
 * remapping C1 codes and, for whitespace style 0, collapsing whitespace. The bytes are decoded
 * first and the result is then walked once, one code point at a time. The decoder keeps nothing
 * between calls: the caller passes the text that comes before as `following`, so that spaces
 * collapse across pieces. An atomic pointer selects the decoder that shared() returns, with the
 * built-in one as the fallback.
 */
#include "dom/utilities/DOMTextDecoder.h"

#include <QHash>

#include <atomic>

namespace {

// Windows Latin 1 meanings of the C1 codes, which pages use for quotes and dashes.
constexpr char16_t k128To159[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
    0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t twiddle(char32_t c)
{
    // For example 0x93 is entry 19, the left double quote 0x201C. Codes without a Windows meaning
    // map to themselves, so applying this twice changes nothing.
    return (c >= 0x80 && c <= 0x9F) ? char32_t(k128To159[c - 0x80]) : c;
}

const QHash<QString, char32_t> &namedReferences()
{
    static const QHash<QString, char32_t> table = {
        {QStringLiteral("amp"), u'&'},     {QStringLiteral("lt"), u'<'},      {QStringLiteral("gt"), u'>'},
        {QStringLiteral("quot"), u'"'},    {QStringLiteral("apos"), u'\''},   {QStringLiteral("nbsp"), 0xA0},
        {QStringLiteral("copy"), 0xA9},    {QStringLiteral("reg"), 0xAE},     {QStringLiteral("trade"), 0x2122},
        {QStringLiteral("mdash"), 0x2014}, {QStringLiteral("ndash"), 0x2013}, {QStringLiteral("hellip"), 0x2026},
        {QStringLiteral("lsquo"), 0x2018}, {QStringLiteral("rsquo"), 0x2019}, {QStringLiteral("ldquo"), 0x201C},
        {QStringLiteral("rdquo"), 0x201D}, {QStringLiteral("laquo"), 0xAB},   {QStringLiteral("raquo"), 0xBB},
        {QStringLiteral("para"), 0xB6},    {QStringLiteral("sect"), 0xA7},    {QStringLiteral("middot"), 0xB7},
        {QStringLiteral("bull"), 0x2022},  {QStringLiteral("deg"), 0xB0},     {QStringLiteral("times"), 0xD7},
    };
    return table;
}

// The character reference starting at `index`, or 0; *length gets its size.
char32_t referenceAt(const QString &text, qsizetype index, qsizetype *length)
{
    *length = 0;
    const qsizetype size = text.size();
    if (index + 2 >= size)
        return 0;
    qsizetype k = index + 1;
    char32_t result = 0;
    if (text.at(k) == u'#') {
        ++k;
        const bool hex = k < size && (text.at(k) == u'x' || text.at(k) == u'X');
        if (hex)
            ++k;
        quint32 value = 0;
        int digits = 0;
        for (; k < size && digits < 8; ++k, ++digits) {
            // isDigit() also accepts digits of other scripts, for which subtracting '0' would give
            // nonsense, hence the ASCII check.
            const int digit = QChar(text.at(k)).isDigit() && text.at(k).unicode() < 128 ? text.at(k).unicode() - '0'
                              : hex && text.at(k).toLower().unicode() >= 'a' && text.at(k).toLower().unicode() <= 'f'
                                  ? text.at(k).toLower().unicode() - 'a' + 10
                                  : -1;
            if (digit < 0)
                break;
            value = value * (hex ? 16 : 10) + quint32(digit);
            // Checked after each digit, so the value cannot overflow.
            if (value > 0x10FFFF)
                return 0;
        }
        // Zero is refused because it is also the answer for "no reference".
        if (digits == 0 || value == 0)
            return 0;
        result = twiddle(value);
        if (result >= 0xD800 && result <= 0xDFFF)
            result = 0xFFFD;
    } else {
        const qsizetype start = k;
        // The whole run of letters and digits must be a known name, in the same case: "&copy;" and
        // "&copy " match, "&copy2024" stays as text.
        while (k < size && k - start < 10 && text.at(k).unicode() < 128 && text.at(k).isLetterOrNumber())
            ++k;
        const auto found = namedReferences().constFind(text.mid(start, k - start));
        if (found == namedReferences().constEnd())
            return 0;
        result = *found;
    }
    if (k < size && text.at(k) == u';')
        ++k;
    *length = k - index;
    return result;
}

bool isCollapsible(char32_t c)
{
    // The no-break space 0xA0 is left out, so it survives collapsing.
    return c == 0x20 || c == 0x09 || c == 0x0C || c == 0x0D || c == 0x0A || c == 0x200B;
}

class BuiltInDecoder final : public DOMTextDecoder
{
public:
    QString fullyDecodedTextFromData(const QByteArray &data, HTMLRange range, kit::StringEncoding encoding,
                                     int whitespaceStyle, const QString *following) const override
    {
        if (range.length == 0 || range.location >= quint32(data.size()))
            return QString();
        const qsizetype length = std::min<qsizetype>(range.length, data.size() - range.location);
        const QByteArray bytes = QByteArray::fromRawData(data.constData() + range.location, length);
        bool ok = false;
        QString text = kit::decodeBytes(bytes, encoding, &ok);
        // Latin 1 gives every byte a character, so this cannot fail; twiddle() later remaps the C1
        // codes among them.
        if (!ok || text.isNull())
            text = QString::fromLatin1(bytes);

        const bool collapse = whitespaceStyle == 0;
        // With no text before, or whitespace at its end, leading whitespace is dropped. After "a",
        // the piece " b  c " becomes " b c "; with nothing before it, "b c ".
        bool atStart = !following || following->isEmpty() || isCollapsible(following->back().unicode());
        bool pending = false;
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text.at(i).unicode();
            if (c == 0x0D) {
                if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                    ++i;
                c = 0x0A;
            } else if (c == 0x0A && i + 1 < text.size() && text.at(i + 1) == u'\r') {
                ++i;
            } else if (c == u'&') {
                qsizetype referenceLength = 0;
                const char32_t code = referenceAt(text, i, &referenceLength);
                if (referenceLength) {
                    c = code;
                    // The loop's own step passes the last character. The result is not scanned
                    // again, so "&amp;lt;" gives "&lt;".
                    i += referenceLength - 1;
                }
            } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(char16_t(c), text.at(i + 1).unicode());
                ++i;
            }
            c = twiddle(c);
            // Tested after references are resolved, so "&#32;" collapses like a typed space.
            if (collapse && isCollapsible(c)) {
                pending = true;
                continue;
            }
            if (pending && !atStart)
                out.append(u' ');
            pending = false;
            atStart = false;
            // A reference can also give a code above 0xFFFF, which needs two units.
            if (QChar::requiresSurrogates(c)) {
                out.append(QChar::highSurrogate(c));
                out.append(QChar::lowSurrogate(c));
            } else {
                out.append(QChar(char16_t(c)));
            }
        }
        // A trailing run leaves one space for the next piece to join on to.
        if (pending && !atStart)
            out.append(u' ');
        return out;
    }
};

std::atomic<const DOMTextDecoder *> sInstalled{nullptr};

} // namespace

const DOMTextDecoder &DOMTextDecoder::builtIn()
{
    static const BuiltInDecoder decoder;
    return decoder;
}

const DOMTextDecoder &DOMTextDecoder::shared()
{
    const DOMTextDecoder *installed = sInstalled.load(std::memory_order_acquire);
    return installed ? *installed : builtIn();
}

// The decoder is not owned and must outlive its use; null brings back the built-in one. The
// release store pairs with the acquire load in shared(), so another thread sees the decoder fully
// built.
void DOMTextDecoder::setShared(const DOMTextDecoder *decoder)
{
    sInstalled.store(decoder, std::memory_order_release);
}

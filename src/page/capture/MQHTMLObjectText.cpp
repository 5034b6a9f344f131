#include "page/capture/MQHTMLObject.h"
#include "page/capture/MQHTMLText.h"

#include "kit/encoding/StringEncoding.h"

#include "util/PFLiveResources.h"

#include <QCoreApplication>
#include <QByteArrayView>
#include <QThread>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>

// Character references and the one decoder that every piece of page text goes
// through (text runs, titles, link texts, attribute values).

namespace {

struct WordRow {
    const char *name;
    quint32 code;
};

// The 252 character entity references of HTML 4.01 (its Latin-1, symbol and
// special sets, with the code points the recommendation gives), then names
// pages use that are not in it.
const WordRow wordlist[] = {
    {"nbsp", 160}, {"iexcl", 161}, {"cent", 162}, {"pound", 163}, {"curren", 164}, {"yen", 165}, {"brvbar", 166},
    {"sect", 167}, {"uml", 168}, {"copy", 169}, {"ordf", 170}, {"laquo", 171}, {"not", 172}, {"shy", 173},
    {"reg", 174}, {"macr", 175}, {"deg", 176}, {"plusmn", 177}, {"sup2", 178}, {"sup3", 179}, {"acute", 180},
    {"micro", 181}, {"para", 182}, {"middot", 183}, {"cedil", 184}, {"sup1", 185}, {"ordm", 186}, {"raquo", 187},
    {"frac14", 188}, {"frac12", 189}, {"frac34", 190}, {"iquest", 191}, {"Agrave", 192}, {"Aacute", 193},
    {"Acirc", 194}, {"Atilde", 195}, {"Auml", 196}, {"Aring", 197}, {"AElig", 198}, {"Ccedil", 199},
    {"Egrave", 200}, {"Eacute", 201}, {"Ecirc", 202}, {"Euml", 203}, {"Igrave", 204}, {"Iacute", 205},
    {"Icirc", 206}, {"Iuml", 207}, {"ETH", 208}, {"Ntilde", 209}, {"Ograve", 210}, {"Oacute", 211},
    {"Ocirc", 212}, {"Otilde", 213}, {"Ouml", 214}, {"times", 215}, {"Oslash", 216}, {"Ugrave", 217},
    {"Uacute", 218}, {"Ucirc", 219}, {"Uuml", 220}, {"Yacute", 221}, {"THORN", 222}, {"szlig", 223},
    {"agrave", 224}, {"aacute", 225}, {"acirc", 226}, {"atilde", 227}, {"auml", 228}, {"aring", 229},
    {"aelig", 230}, {"ccedil", 231}, {"egrave", 232}, {"eacute", 233}, {"ecirc", 234}, {"euml", 235},
    {"igrave", 236}, {"iacute", 237}, {"icirc", 238}, {"iuml", 239}, {"eth", 240}, {"ntilde", 241},
    {"ograve", 242}, {"oacute", 243}, {"ocirc", 244}, {"otilde", 245}, {"ouml", 246}, {"divide", 247},
    {"oslash", 248}, {"ugrave", 249}, {"uacute", 250}, {"ucirc", 251}, {"uuml", 252}, {"yacute", 253},
    {"thorn", 254}, {"yuml", 255}, {"fnof", 402}, {"Alpha", 913}, {"Beta", 914}, {"Gamma", 915}, {"Delta", 916},
    {"Epsilon", 917}, {"Zeta", 918}, {"Eta", 919}, {"Theta", 920}, {"Iota", 921}, {"Kappa", 922},
    {"Lambda", 923}, {"Mu", 924}, {"Nu", 925}, {"Xi", 926}, {"Omicron", 927}, {"Pi", 928}, {"Rho", 929},
    {"Sigma", 931}, {"Tau", 932}, {"Upsilon", 933}, {"Phi", 934}, {"Chi", 935}, {"Psi", 936}, {"Omega", 937},
    {"alpha", 945}, {"beta", 946}, {"gamma", 947}, {"delta", 948}, {"epsilon", 949}, {"zeta", 950}, {"eta", 951},
    {"theta", 952}, {"iota", 953}, {"kappa", 954}, {"lambda", 955}, {"mu", 956}, {"nu", 957}, {"xi", 958},
    {"omicron", 959}, {"pi", 960}, {"rho", 961}, {"sigmaf", 962}, {"sigma", 963}, {"tau", 964}, {"upsilon", 965},
    {"phi", 966}, {"chi", 967}, {"psi", 968}, {"omega", 969}, {"thetasym", 977}, {"upsih", 978}, {"piv", 982},
    {"bull", 8226}, {"hellip", 8230}, {"prime", 8242}, {"Prime", 8243}, {"oline", 8254}, {"frasl", 8260},
    {"image", 8465}, {"weierp", 8472}, {"real", 8476}, {"trade", 8482}, {"alefsym", 8501}, {"larr", 8592},
    {"uarr", 8593}, {"rarr", 8594}, {"darr", 8595}, {"harr", 8596}, {"crarr", 8629}, {"lArr", 8656},
    {"uArr", 8657}, {"rArr", 8658}, {"dArr", 8659}, {"hArr", 8660}, {"forall", 8704}, {"part", 8706},
    {"exist", 8707}, {"empty", 8709}, {"nabla", 8711}, {"isin", 8712}, {"notin", 8713}, {"ni", 8715},
    {"prod", 8719}, {"sum", 8721}, {"minus", 8722}, {"lowast", 8727}, {"radic", 8730}, {"prop", 8733},
    {"infin", 8734}, {"ang", 8736}, {"and", 8743}, {"or", 8744}, {"cap", 8745}, {"cup", 8746}, {"int", 8747},
    {"there4", 8756}, {"sim", 8764}, {"cong", 8773}, {"asymp", 8776}, {"ne", 8800}, {"equiv", 8801},
    {"le", 8804}, {"ge", 8805}, {"sub", 8834}, {"sup", 8835}, {"nsub", 8836}, {"sube", 8838}, {"supe", 8839},
    {"oplus", 8853}, {"otimes", 8855}, {"perp", 8869}, {"sdot", 8901}, {"lceil", 8968}, {"rceil", 8969},
    {"lfloor", 8970}, {"rfloor", 8971}, {"lang", 9001}, {"rang", 9002}, {"loz", 9674}, {"spades", 9824},
    {"clubs", 9827}, {"hearts", 9829}, {"diams", 9830}, {"quot", 34}, {"amp", 38}, {"lt", 60}, {"gt", 62},
    {"OElig", 338}, {"oelig", 339}, {"Scaron", 352}, {"scaron", 353}, {"Yuml", 376}, {"circ", 710},
    {"tilde", 732}, {"ensp", 8194}, {"emsp", 8195}, {"thinsp", 8201}, {"zwnj", 8204}, {"zwj", 8205},
    {"lrm", 8206}, {"rlm", 8207}, {"ndash", 8211}, {"mdash", 8212}, {"lsquo", 8216}, {"rsquo", 8217},
    {"sbquo", 8218}, {"ldquo", 8220}, {"rdquo", 8221}, {"bdquo", 8222}, {"dagger", 8224}, {"Dagger", 8225},
    {"permil", 8240}, {"lsaquo", 8249}, {"rsaquo", 8250}, {"euro", 8364},
    {"LT", 60}, {"GT", 62}, {"AMP", 38}, {"QUOT", 34}, {"apos", 39}, {"percnt", 37}, {"supl", 185},
};

const char16_t k128To159Mapper[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool isNameCharacter(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

int characterToNumber(char16_t c, bool hexadecimal)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hexadecimal) {
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
    }
    return -1;
}

template <class Char>
void decodeRunOnto(const Char *in, qsizetype size, int style, const QString *following, QString &out);

template <class Char>
QString decodeRunOf(const Char *in, qsizetype size, int style, const QString *following)
{
    QString out;
    decodeRunOnto(in, size, style, following, out);
    return out;
}

bool isAscii(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; p < end; ++p) {
        if (*p & 0x80)
            return false;
    }
    return true;
}

// Whether the bytes are UTF-8 that every decoder reads alike: well-formed
// (no overlong forms, surrogates or code points past U+10FFFF), no
// noncharacters, and no byte-order mark at the start (which the general
// decoder drops). Anything else takes the general decoder.
bool isPlainUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    if (bytes.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return false;
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int trail;
        char32_t code;
        char32_t least;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
            code = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            code = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            code = lead & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        if (end - p <= trail)
            return false;
        for (int k = 1; k <= trail; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[k] & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        if ((code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE)
            return false;
        p += trail + 1;
    }
    return true;
}

bool isBlankClass(char16_t c) { return c == 0x20 || c == 0x09 || c == 0x0C || c == 0x200B; }
bool isBreakClass(char16_t c) { return c == 0x0A || c == 0x0D; }

// A code point as text can hold it: astral ones as a surrogate pair, a lone
// surrogate (which no text may hold on its own) as U+FFFD.
char32_t sanitizedCodePoint(char32_t code)
{
    if (code >= 0xD800 && code <= 0xDFFF)
        return 0xFFFD;
    if (code > 0x10FFFF)
        return 0xFFFD;
    return code;
}

void appendCodePoint(QString &out, char32_t code)
{
    if (code > 0xFFFF) {
        out.append(QChar::highSurrogate(code));
        out.append(QChar::lowSurrogate(code));
    } else {
        out.append(QChar(char16_t(code)));
    }
}

// The live resource "ampcodesOverrides" (name -> number), when there is one.
// The live resources live on the main thread, which builds the table at
// start-up (MQHTMLObject::registerArchiveClasses); should another thread ask
// first, the built-in table serves alone.
QVariantMap liveAmpCodesOverrides()
{
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return {};
    return PFLiveResources::sharedInstance().resources().value(QStringLiteral("ampcodesOverrides")).toMap();
}

struct ReverseCodes {
    QHash<quint32, QString> nameForCode;
};

const ReverseCodes &reverseCodes()
{
    static const ReverseCodes table = [] {
        ReverseCodes r;
        // Built-in names first, in table order, so the usual lower-case name wins.
        for (const WordRow &row : wordlist) {
            if (!r.nameForCode.contains(row.code))
                r.nameForCode.insert(row.code, QString::fromLatin1(row.name));
        }
        const QHash<QString, quint32> &codes = AmpCodes();
        for (auto it = codes.constBegin(); it != codes.constEnd(); ++it) {
            auto found = r.nameForCode.constFind(it.value());
            if (found == r.nameForCode.constEnd() || codes.value(found.value()) != it.value())
                r.nameForCode.insert(it.value(), it.key());
        }
        // A built-in name an override moved to another code no longer names the old one.
        for (auto it = r.nameForCode.begin(); it != r.nameForCode.end();) {
            if (codes.value(it.value(), 0xFFFFFFFFu) != it.key())
                it = r.nameForCode.erase(it);
            else
                ++it;
        }
        return r;
    }();
    return table;
}

} // namespace

QHash<QString, quint32> AmpCodesMergedWith(const QVariantMap &overrides)
{
    QHash<QString, quint32> codes;
    codes.reserve(int(std::size(wordlist)));
    for (const WordRow &row : wordlist)
        codes.insert(QString::fromLatin1(row.name), row.code);
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it) {
        bool ok = false;
        const qlonglong value = it.value().toLongLong(&ok);
        if (ok && value > 0 && value <= 0x10FFFF && !it.key().isEmpty())
            codes.insert(it.key(), quint32(value));
    }
    return codes;
}

const QHash<QString, quint32> &AmpCodes()
{
    static const QHash<QString, quint32> codes = AmpCodesMergedWith(liveAmpCodesOverrides());
    return codes;
}

bool ShouldStrip(char16_t c, int whitespaceStyle)
{
    if (whitespaceStyle == 1)
        return false;
    if (isBlankClass(c))
        return whitespaceStyle == 0 || whitespaceStyle == 2 || whitespaceStyle == 4;
    if (isBreakClass(c))
        return whitespaceStyle == 0 || whitespaceStyle == 2 || whitespaceStyle == 3;
    return false;
}

bool ShouldSkip(char16_t c, char16_t previous, int whitespaceStyle)
{
    return whitespaceStyle != 1 && isBlankClass(c) && previous == 0x0A;
}

char16_t Twiddle128To159(char16_t c)
{
    return (c >= 0x80 && c <= 0x9F) ? k128To159Mapper[c - 0x80] : c;
}

char32_t MQHTMLObject::ampersandCodeEquivalentAt(qsizetype index, QStringView string, qsizetype *codeLength)
{
    if (codeLength)
        *codeLength = 0;
    if (index < 0 || string.size() - index < 3 || string.at(index) != u'&')
        return 0;
    const qsizetype size = string.size();
    char32_t result = 0;
    qsizetype end = 0;
    if (string.at(index + 1) == u'#') {
        qsizetype k = index + 2;
        bool hexadecimal = false;
        if (k < size && (string.at(k) == u'x' || string.at(k) == u'X')) {
            hexadecimal = true;
            ++k;
        }
        quint32 value = 0;
        int digits = 0;
        while (digits < 8 && k < size) {
            const int digit = characterToNumber(string.at(k).unicode(), hexadecimal);
            if (digit < 0)
                break;
            value = value * (hexadecimal ? 16 : 10) + quint32(digit);
            if (value > 0x10FFFF)
                return 0;   // beyond Unicode: not a reference
            ++digits;
            ++k;
        }
        if (value == 0)
            return 0;
        if (value >= 0x80 && value <= 0x9F)
            value = Twiddle128To159(char16_t(value));
        result = sanitizedCodePoint(value);
        end = k;
    } else {
        qsizetype k = index + 1;
        while (k < size && isNameCharacter(string.at(k).unicode()))
            ++k;
        if (k == index + 1)
            return 0;
        const auto &codes = AmpCodes();
        auto found = codes.constFind(string.sliced(index + 1, k - index - 1).toString());
        if (found == codes.constEnd())
            return 0;
        result = sanitizedCodePoint(found.value());
        end = k;
    }
    if (end < size && string.at(end) == u';')
        ++end;
    if (codeLength)
        *codeLength = end - index;
    return result;
}

char32_t MQHTMLObject::ampersandCodeEquivalentAt(qsizetype offset, const QByteArray &data, qsizetype *codeLength)
{
    if (codeLength)
        *codeLength = 0;
    if (offset < 0 || offset >= data.size())
        return 0;
    const QString text = QString::fromLatin1(data.constData() + offset, std::min<qsizetype>(20, data.size() - offset));
    return ampersandCodeEquivalentAt(0, text, codeLength);
}

QString MQHTMLObject::replaceAmpersandCodes(const QString &string)
{
    if (string.isEmpty())
        return string;
    QString out;
    out.reserve(string.size());
    const qsizetype size = string.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = string.at(i);
        if (c == u'&' && i + 1 < size) {
            qsizetype length = 0;
            const char32_t code = ampersandCodeEquivalentAt(i, string, &length);
            if (length > 0) {
                appendCodePoint(out, code);
                i += length - 1;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QString MQHTMLObject::replaceNonASCIIWithAmpersandCodes(const QString &string)
{
    const auto &names = reverseCodes().nameForCode;
    QString out;
    out.reserve(string.size());
    const qsizetype size = string.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = string.at(i).unicode();
        // A surrogate pair is one character and one reference; a lone surrogate
        // is written as the replacement character the decoder would give.
        if (QChar::isHighSurrogate(c) && i + 1 < size && string.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), string.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
        }
        if (c > 126 || c == 34 || c == 38 || c == 60 || c == 62) {
            auto found = names.constFind(quint32(c));
            if (found != names.constEnd())
                out += u'&' + found.value() + u';';
            else
                out += QStringLiteral("&#%1;").arg(quint32(c));
        } else {
            out.append(QChar(char16_t(c)));
        }
    }
    return out;
}

QString MQHTMLObject::fullyDecodedTextFromData(const QByteArray &data, qsizetype location, qsizetype length,
                                               kit::StringEncoding encoding, int whitespaceStyle,
                                               const QString *following)
{
    if (length <= 0 || location < 0 || location >= data.size())
        return QString();
    length = std::min<qsizetype>(length, data.size() - location);
    const char *const start = data.constData() + location;
    // Most runs of most pages are ASCII in an encoding that keeps ASCII as
    // it is; those, and well-formed UTF-8, are read without setting up the
    // general decoder, which gives the same characters for them.
    if (encoding == kit::StringEncodingUTF8 || encoding == kit::StringEncodingISOLatin1
        || encoding == kit::StringEncodingASCII) {
        const QByteArrayView view(start, length);
        if (isAscii(view) || encoding == kit::StringEncodingISOLatin1)
            return decodeRunOf(reinterpret_cast<const unsigned char *>(start), length, whitespaceStyle, following);
        if (encoding == kit::StringEncodingUTF8 && isPlainUtf8(view))
            return decodeRun(QString::fromUtf8(view), whitespaceStyle, following);
    }
    const QByteArray bytes = QByteArray::fromRawData(start, length);
    bool ok = false;
    QString text = kit::decodeBytes(bytes, encoding, &ok);
    if (!ok || text.isNull())
        text = QString::fromLatin1(bytes.constData(), bytes.size());   // one character per byte
    return decodeRun(text, whitespaceStyle, following);
}

void MQHTMLObject::appendFullyDecodedTextFromData(const QByteArray &data, HTMLRange range,
                                                  kit::StringEncoding encoding, int whitespaceStyle, QString &text)
{
    const qsizetype location = qsizetype(range.location);
    qsizetype length = qsizetype(range.length);
    if (length <= 0 || location < 0 || location >= data.size())
        return;
    length = std::min<qsizetype>(length, data.size() - location);
    const char *const start = data.constData() + location;
    if (encoding == kit::StringEncodingUTF8 || encoding == kit::StringEncodingISOLatin1
        || encoding == kit::StringEncodingASCII) {
        const QByteArrayView view(start, length);
        if (isAscii(view) || encoding == kit::StringEncodingISOLatin1) {
            decodeRunOnto(reinterpret_cast<const unsigned char *>(start), length, whitespaceStyle, &text, text);
            return;
        }
    }
    // Other runs are decoded on their own first, as fullyDecodedTextFromData
    // decodes them.
    const QString run = fullyDecodedTextFromData(data, location, length, encoding, whitespaceStyle, &text);
    text.append(run);
}

QString MQHTMLObject::fullyDecodedTextFromEncodedString(const QString &string, kit::StringEncoding encoding,
                                                        int whitespaceStyle, const QString *following)
{
    if (string.isNull())
        return QString();
    QByteArray bytes;
    bytes.reserve(string.size());
    for (QChar c : string) {
        if (c.unicode() > 0xFF)
            return QString();
        bytes.append(char(c.unicode()));
    }
    if (bytes.isEmpty())
        return QString();
    return fullyDecodedTextFromData(bytes, 0, bytes.size(), encoding, whitespaceStyle, following);
}

namespace {

// The reference at in[i] (an ampersand), as ampersandCodeEquivalentAt
// reads it in the whole run.
char32_t referenceAt(const char16_t *in, qsizetype i, qsizetype size, qsizetype *length)
{
    return MQHTMLObject::ampersandCodeEquivalentAt(i, QStringView(in, size), length);
}

// For bytes standing for characters the reference's characters are widened
// first: the ampersand, a '#' and an 'x' after it, the letters and digits
// that follow and the one character after them, which is all the reading
// looks at.
char32_t referenceAt(const unsigned char *in, qsizetype i, qsizetype size, qsizetype *length)
{
    qsizetype j = i + 1;
    if (j < size && in[j] == '#') {
        ++j;
        if (j < size && (in[j] == 'x' || in[j] == 'X'))
            ++j;
    }
    while (j < size && isNameCharacter(in[j]))
        ++j;
    if (j < size)
        ++j;
    QVarLengthArray<char16_t, 64> wide(j - i);
    for (qsizetype k = i; k < j; ++k)
        wide[k - i] = in[k];
    return MQHTMLObject::ampersandCodeEquivalentAt(0, QStringView(wide.constData(), wide.size()), length);
}

// Characters that decoding writes as they are (no blank, break, reference,
// C1 code or zero-width space), by byte value.
constexpr std::array<bool, 256> kPlainByte = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x21; c < 0x100; ++c)
        plain[size_t(c)] = c != '&' && (c < 0x80 || c > 0x9F);
    return plain;
}();

inline bool isPlainCharacter(unsigned char c)
{
    return kPlainByte[c];
}

inline bool isPlainCharacter(char16_t c)
{
    return c > 0x20 && c != u'&' && (c < 0x80 || c > 0x9F) && c != 0x200B;
}

// How many tabs the run holds: none in almost every run, which one search
// tells without counting.
qsizetype tabCount(const unsigned char *in, qsizetype size)
{
    return std::memchr(in, '\t', size_t(size)) ? qsizetype(std::count(in, in + size, '\t')) : 0;
}

qsizetype tabCount(const char16_t *in, qsizetype size)
{
    return qsizetype(std::count(in, in + size, u'\t'));
}

// A run decoded: UTF-16 units, or bytes that stand for the characters of
// their values (ASCII, ISO Latin-1).
// Appends the decoded run to `out`; `following` (which may be `out` itself)
// is the text the run continues.
template <class Char>
void decodeRunOnto(const Char *in, const qsizetype size, int style, const QString *following, QString &out)
{
    const char16_t blank = style == 2 ? char16_t(0x00A0) : char16_t(0x0020);
    // What ShouldStrip answers for a plain space and for a line feed in
    // this style, and whether ShouldSkip may skip anything in it.
    const bool stripsBlanks = ShouldStrip(u' ', style);
    const bool maySkip = style != 1;
    char16_t prev = (following && !following->isEmpty()) ? following->back().unicode() : 0;
    bool suppress = !following || following->isEmpty() || ShouldStrip(prev, style);
    bool pending = false;
    qsizetype column = 0;
    char16_t lastBreak = 0;

    // The decoded text is written straight into room for its largest size:
    // every character gives at most one unit, a tab up to eight, a reference
    // at most two for the three or more characters it takes, and a blank
    // left pending one more at the end.
    const qsizetype tabs = tabCount(in, size);
    const qsizetype before = out.size();
    out.resize(before + size + 7 * tabs + 1);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data()) + before;
    char16_t *w = begin;
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = in[i];
        // Most characters are none of those the steps below treat apart
        // (blanks, breaks, references, C1 codes): they and the plain ones
        // after them are written as they are.
        if (isPlainCharacter(in[i])) {
            if (pending) {
                if (!suppress) {
                    *w++ = blank;
                    ++column;
                }
                pending = false;
            }
            suppress = false;
            lastBreak = 0;
            const qsizetype first = i;
            do {
                *w++ = char16_t(in[i]);
                ++i;
            } while (i < size && isPlainCharacter(in[i]));
            column += i - first;
            prev = char16_t(in[i - 1]);
            --i;
            continue;
        }
        // A space between words: what ShouldSkip and ShouldStrip make of it.
        if (c == 0x20 && stripsBlanks) {
            lastBreak = 0;
            if (!(maySkip && prev == 0x0A))
                pending = true;
            continue;
        }
        const char16_t lb = lastBreak;
        lastBreak = 0;
        if (c == 0x0D) {
            if (lb == 0x0A)
                continue;
            c = 0x0A;
            lastBreak = 0x0D;
        } else if (c == 0x0A) {
            if (lb == 0x0D)
                continue;
            lastBreak = 0x0A;
        } else if (c == u'&') {
            qsizetype length = 0;
            const char32_t code = referenceAt(in, i, size, &length);
            if (length != 0) {
                c = code;
                i += length - 1;
            }
        }
        if (c >= 0x80 && c <= 0x9F)
            c = Twiddle128To159(char16_t(c));
        const char16_t unit = c > 0xFFFF ? 0 : char16_t(c);
        if (ShouldSkip(unit, prev, style))
            continue;
        if (ShouldStrip(unit, style)) {
            pending = true;
            continue;
        }
        if (pending) {
            if (!suppress) {
                *w++ = blank;
                ++column;
            }
            pending = false;
        }
        suppress = false;
        if (c == 0x09) {
            for (qsizetype spaces = 8 - (column % 8); spaces > 0; --spaces)
                *w++ = u' ';
            column = 0;
            prev = 0x20;
        } else {
            if (c > 0xFFFF) {
                *w++ = QChar::highSurrogate(c);
                *w++ = QChar::lowSurrogate(c);
            } else {
                *w++ = char16_t(c);
            }
            ++column;
            if (c == 0x0A)
                column = 0;
            prev = c > 0xFFFF ? QChar::lowSurrogate(c) : char16_t(c);
        }
    }
    if (pending && !suppress)
        *w++ = blank;
    out.truncate(before + (w - begin));
}

} // namespace

QString MQHTMLObject::decodeRun(const QString &text, int style, const QString *following)
{
    return decodeRunOf(reinterpret_cast<const char16_t *>(text.constData()), text.size(), style, following);
}

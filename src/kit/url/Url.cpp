/*
 * Parses, resolves, tidies and escapes URL text around QUrl. Parsing passes two gates, a character
 * scan and then QUrl's strict parser, and a failure at either comes back as nullopt. The escaping
 * functions work on plain strings without building a QUrl. They share the scan's ASCII
 * classifiers, so a change to isPlainUrlCharacter alters both what is accepted and what is left
 * unescaped.
 */
#include "kit/url/Url.h"

#include <QByteArray>

namespace kit {

namespace {

bool isHex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

int hexValue(char16_t c)
{
    // The caller must have checked isHex: what is neither a digit nor lower case is taken as upper
    // case, so 'F' gives 70 - 65 + 10 = 15.
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return c - u'A' + 10;
}

bool isAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Letters, digits, the unreserved marks and the reserved characters: what
// may stand unescaped anywhere in a URL ("#", "%", "[" and "]" are treated
// apart).
bool isPlainUrlCharacter(char16_t c)
{
    if (isAlnum(c))
        return true;
    switch (c) {
    case u'-': case u'.': case u'_': case u'~':
    case u'!': case u'$': case u'&': case u'\'': case u'(': case u')':
    case u'*': case u'+': case u',': case u';': case u'=':
    case u':': case u'@': case u'/': case u'?':
        return true;
    default:
        return false;
    }
}

// Where the authority of "scheme://host..." or "//host..." ends; -1 when
// the text has no authority.
qsizetype authorityRange(const QString &s, qsizetype *begin)
{
    qsizetype i = 0;
    if (!s.isEmpty() && ((s[0] >= u'a' && s[0] <= u'z') || (s[0] >= u'A' && s[0] <= u'Z'))) {
        qsizetype j = 1;
        while (j < s.size() && (isAlnum(s[j].unicode()) || s[j] == u'+' || s[j] == u'-' || s[j] == u'.'))
            ++j;
        if (j < s.size() && s[j] == u':')
            i = j + 1;
    }
    if (!QStringView(s).mid(i).startsWith(u"//"))
        return -1;
    *begin = i + 2;
    qsizetype end = *begin;
    while (end < s.size() && s[end] != u'/' && s[end] != u'?' && s[end] != u'#')
        ++end;
    return end;
}

bool hasOnlyUrlCharacters(const QString &s)
{
    qsizetype authBegin = 0;
    const qsizetype authEnd = authorityRange(s, &authBegin);
    bool seenHash = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (isPlainUrlCharacter(c))
            continue;
        if (c == u'%') {
            // "%4" fails here because 0 + 2 reaches its size. Valid digits are passed over by the
            // next two rounds as plain characters.
            if (i + 2 >= s.size() || !isHex(s[i + 1].unicode()) || !isHex(s[i + 2].unicode()))
                return false;
            continue;
        }
        if (c == u'#' && !seenHash) {
            seenHash = true;
            continue;
        }
        if ((c == u'[' || c == u']') && authEnd >= 0 && i >= authBegin && i < authEnd)
            continue;
        return false;
    }
    return true;
}

void appendEscaped(QString &out, const QByteArray &utf8)
{
    static const char digits[] = "0123456789ABCDEF";
    for (char b : utf8) {
        const uchar u = uchar(b);
        out += u'%';
        out += QLatin1Char(digits[u >> 4]);
        out += QLatin1Char(digits[u & 0xF]);
    }
}

// One UTF-8 code point from bytes[*pos...]; -1 when the bytes there are not
// a well-formed, shortest-form sequence of a scalar value.
int decodeUtf8CodePoint(const QByteArray &bytes, qsizetype *pos)
{
    // *pos must lie inside bytes. It moves only on success, so the caller can tell from the
    // difference how many bytes were used.
    const uchar lead = uchar(bytes[*pos]);
    int length = 0;
    uint cp = 0;
    uint minimum = 0;
    if (lead < 0x80) {
        ++*pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return -1;
    }
    if (*pos + length > bytes.size())
        return -1;
    for (int k = 1; k < length; ++k) {
        const uchar b = uchar(bytes[*pos + k]);
        if ((b & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The bytes C0 AF would decode to 0x2F, a slash, but that is below the two-byte minimum 0x80.
    // ED A0 80 gives 0xD800, half of a surrogate pair.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    *pos += length;
    return int(cp);
}

// RFC 3986's removal of "." and ".." segments from a path.
QString removeDotSegments(const QString &path)
{
    // "/a/./b/../c" puts "/a" in out, then "/b"; "/../c" cuts out back to "/a" and leaves "/c",
    // giving "/a/c".
    QStringView in(path);
    QString out;
    while (!in.isEmpty()) {
        if (in.startsWith(u"../")) {
            in = in.mid(3);
        } else if (in.startsWith(u"./")) {
            in = in.mid(2);
        } else if (in.startsWith(u"/./")) {
            in = in.mid(2);
        } else if (in == u"/.") {
            in = u"/";
        } else if (in.startsWith(u"/../") || in == u"/..") {
            in = in.size() == 3 ? QStringView(u"/") : in.mid(3);
            // The segment goes with its leading slash. At the root there is nothing to cut, so
            // "/../a" gives "/a".
            const qsizetype slash = out.lastIndexOf(u'/');
            out.truncate(slash < 0 ? 0 : slash);
        } else if (in == u"." || in == u"..") {
            in = {};
        } else {
            // Searching from 1 keeps a leading slash with its segment and consumes at least one
            // character, so the loop ends. Empty segments survive: "/a//b" is unchanged.
            qsizetype next = in.indexOf(u'/', 1);
            if (next < 0)
                next = in.size();
            out += in.left(next);
            in = in.mid(next);
        }
    }
    return out;
}

} // namespace

std::optional<QUrl> urlFromString(const QString &string)
{
    // An empty QUrl is not valid, so without this exit the isValid() test below would refuse the
    // empty string.
    if (string.isEmpty())
        return QUrl();
    // Scanned first because QUrl accepts non-ASCII letters even in strict mode.
    if (!hasOnlyUrlCharacters(string))
        return std::nullopt;
    QUrl url(string, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> urlFromString(const QString &string, const QUrl &base)
{
    std::optional<QUrl> reference = urlFromString(string);
    if (!reference || base.isEmpty() || !base.isValid())
        return reference;
    QUrl resolved = base.resolved(*reference);
    if (!resolved.isValid())
        return std::nullopt;
    return resolved;
}

QString absoluteString(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

QUrl standardizedUrl(const QUrl &url)
{
    // Not QUrl::NormalizePathSegments: Qt 6.4 turns "/a/./b/../c" into "/a//c".
    const QString path = url.path(QUrl::FullyEncoded);
    // Works on the encoded path, so an escaped slash "%2F" stays part of its segment.
    const QString clean = removeDotSegments(path);
    if (clean == path)
        return url;
    QUrl result = url;
    // The default mode would read the path as decoded text and turn "%20" into "%2520".
    result.setPath(clean, QUrl::TolerantMode);
    return result;
}

QString addPercentEscapes(QStringView text, QStringView leaveUnescaped, QStringView alsoEscape)
{
    if (text.isEmpty())
        return QStringLiteral("");
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        qsizetype units = 1;
        // A surrogate pair is taken as one character, since UTF-8 encodes the two halves together,
        // as four bytes.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            units = 2;
        const QStringView ch = text.mid(i, units);
        bool escape;
        // The order decides: alsoEscape wins over everything, leaveUnescaped included. "%41" is
        // kept, but becomes "%2541" when "%" is in alsoEscape; the last character of "100%"
        // becomes "%25". Brackets are not plain characters, so an IPv6 host needs them in
        // leaveUnescaped.
        if (alsoEscape.contains(ch))
            escape = true;
        else if (c == u'%')
            escape = !(i + 2 < text.size() && isHex(text[i + 1].unicode()) && isHex(text[i + 2].unicode()))
                     && !leaveUnescaped.contains(ch);
        else if (units == 1 && (isPlainUrlCharacter(c.unicode()) || c == u'#'))
            escape = false;
        else
            escape = !leaveUnescaped.contains(ch);
        if (escape)
            appendEscaped(out, ch.toUtf8());
        else
            out += ch;
        i += units - 1;
    }
    return out;
}

QString replacePercentEscapes(QStringView text, QStringView leaveEscaped)
{
    // Empty but not null, because a null string is how this function reports failure.
    if (text.isEmpty())
        return QStringLiteral("");
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'%') {
            out += text[i++];
            continue;
        }
        // A run of escapes, decoded together as UTF-8.
        QByteArray bytes;
        const qsizetype runStart = i;
        // The run stops at the first unescaped character, so a sequence split by plain text, as in
        // "%C3x%A9", is refused.
        while (i < text.size() && text[i] == u'%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1].unicode()) || !isHex(text[i + 2].unicode()))
                return QString();
            bytes += char(hexValue(text[i + 1].unicode()) * 16 + hexValue(text[i + 2].unicode()));
            i += 3;
        }
        qsizetype pos = 0;
        while (pos < bytes.size()) {
            const qsizetype from = pos;
            const int decoded = decodeUtf8CodePoint(bytes, &pos);
            if (decoded < 0)
                return QString();
            const char32_t cp = char32_t(decoded);
            const QString ch = QString::fromUcs4(&cp, 1);
            // Each byte came from three characters of text. In "%41%C3%A9" the second character
            // spans bytes 1 to 3, so six characters are copied from runStart + 3, with their
            // original letter case.
            if (!leaveEscaped.isEmpty() && leaveEscaped.contains(ch))
                out += text.mid(runStart + from * 3, (pos - from) * 3);
            else
                out += ch;
        }
    }
    return out;
}

QUrl urlWithoutFragment(const QUrl &url)
{
    if (!url.hasFragment() || url.fragment(QUrl::FullyEncoded).isEmpty())
        return url;
    return url.adjusted(QUrl::RemoveFragment);
}

} // namespace kit

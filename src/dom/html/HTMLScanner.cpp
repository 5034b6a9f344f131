/*
 * Splits the bytes of a page into text, tags, comments and declarations, moving one shared scan
 * location forward through them. peekEntity tells what starts at that location without moving,
 * scanUpToNextTagRange passes over text until something other than text starts, and the reader for
 * that kind then consumes it. The range functions hand out half-open byte offsets into the page,
 * and the string functions wrap them and copy. The readers of comments, declarations, names and
 * whole tags return false and leave the location alone when their opening bytes are not there.
 * Input that ends early is not an error: an open tag, value, comment or declaration ends at the
 * latest with the data.
 */
#include "dom/html/HTMLScanner.h"

#include "dom/fundamentals/StAccumulator.h"
#include "dom/html/HTMLElementInfo.h"
#include "dom/html/HTMLPageNames_p.h"

#include <array>
#include <cstring>

namespace {

inline bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// What a byte is to the tag scan, one table look-up instead of a set's
// bitmap and the guard of its static: the same sets as the character sets
// below (white space, the bytes that end a name or an unquoted value, the
// first byte of a name).
enum : quint8 { kByteWhite = 1, kByteEndsName = 2, kByteEndsValue = 4, kByteStartsName = 8 };

// A byte can carry several kinds at once, so the entries are bit masks. Bytes from 0x80 up have no
// bit set: they cannot start a name, but they do not end one or a value either.
constexpr std::array<quint8, 256> kByteKinds = [] {
    std::array<quint8, 256> kinds{};
    for (const char c : {' ', '\t', '\n', '\f', '\r'})
        kinds[uchar(c)] = kByteWhite | kByteEndsName | kByteEndsValue;
    kinds[uchar('>')] = kByteEndsName | kByteEndsValue;
    // "=" and "/" end a name but not an unquoted value, so a=b=c has the value "b=c" and href=x/y
    // keeps its slash.
    kinds[uchar('=')] = kByteEndsName;
    kinds[uchar('/')] = kByteEndsName;
    for (int c = 'a'; c <= 'z'; ++c)
        kinds[c] |= kByteStartsName;
    for (int c = 'A'; c <= 'Z'; ++c)
        kinds[c] |= kByteStartsName;
    // With "?" as a name start, "<?xml ...>" is read as a start tag whose name is "?xml".
    kinds[uchar('?')] |= kByteStartsName;
    return kinds;
}();

// The longest element name, and the bytes a name look-up reads.
constexpr qsizetype kLongestElementName = qsizetype(kPageNameBytes);

inline bool byteIs(char c, quint8 kind)
{
    // The cast matters where char is signed: a byte from 0x80 up would otherwise become a negative
    // index.
    return kByteKinds[uchar(c)] & kind;
}

} // namespace

HTMLScanner::HTMLScanner(const QByteArray &text)
    : MQRawCharacterScanner<char>(text)
{
    // Scanning compares bytes exactly. Letter case is folded later, when a name is copied out or
    // looked up.
    setCaseSensitive(true);
}

const MQCharacterSet &HTMLScanner::characterSet_Whitespace()
{
    static const MQCharacterSet set = MQCharacterSet::fromString(u" \t\n\f\r");
    return set;
}

const MQCharacterSet &HTMLScanner::characterSet_TagStart()
{
    static const MQCharacterSet set = MQCharacterSet::fromString(u"<");
    return set;
}

const MQCharacterSet &HTMLScanner::characterSet_TagEnd()
{
    static const MQCharacterSet set = MQCharacterSet::fromString(u">");
    return set;
}

const MQCharacterSet &HTMLScanner::characterSet_ElementNameFirst()
{
    static const MQCharacterSet set = [] {
        MQCharacterSet s = MQCharacterSet::characterSet_azAZ();
        s.addCharacter(u'?');
        return s;
    }();
    return set;
}

const MQCharacterSet &HTMLScanner::characterSet_ElementNameRest()
{
    // Built as the set of bytes that end a name, then inverted, so digits, as in "h1", and most
    // punctuation may follow the first byte.
    static const MQCharacterSet set = [] {
        MQCharacterSet s = characterSet_Whitespace();
        s.addCharactersInString(u">=/");
        s.invert();
        return s;
    }();
    return set;
}

const MQCharacterSet &HTMLScanner::characterSet_AttributeName()
{
    // Unlike an element name, an attribute name has no rule of its own for its first byte, so it
    // may start with a digit or a quote.
    return characterSet_ElementNameRest();
}

const MQCharacterSet &HTMLScanner::characterSet_AttributeValue()
{
    static const MQCharacterSet set = [] {
        MQCharacterSet s = characterSet_Whitespace();
        s.addCharacter(u'>');
        s.invert();
        return s;
    }();
    return set;
}

// Gives an offset from the start of the page, not from the given position, or -1 when the byte is
// not found. A start at or past the end counts as not found, which keeps the length given to
// memchr positive.
qsizetype HTMLScanner::findByte(char c, qsizetype from) const
{
    if (from >= mStringLength)
        return -1;
    const void *found = std::memchr(mStringCharacters + from, c, size_t(mStringLength - from));
    return found ? static_cast<const char *>(found) - mStringCharacters : -1;
}

qint32 HTMLScanner::peekEntity() const
{
    if (mScanLocation >= mStringLength)
        return EHTMLEntity_None;
    if (mStringCharacters[mScanLocation] != '<')
        return EHTMLEntity_Text;
    const char d = peekCharacterAt(1);
    // Any "</" counts as an end tag, whatever follows. scanElementTagCore accepts one without a
    // name, so the two agree on "</>".
    if (d == '/')
        return EHTMLEntity_EndTag;
    if (byteIs(d, kByteStartsName))
        return EHTMLEntity_StartTag;
    if (d == '!') {
        // Two dashes are needed for a comment; any other "<!" is a declaration.
        if (peekCharacterAt(2) == '-' && peekCharacterAt(3) == '-')
            return EHTMLEntity_Comment;
        return EHTMLEntity_Declaration;
    }
    return EHTMLEntity_Text;
}

// Moves to the next tag, comment or declaration, or to the end of the data with the kind None. The
// result says whether the location moved, not whether there is text: for a lone line break before
// "</p>" it is true although the text range is empty.
bool HTMLScanner::scanUpToNextTagRange(qint32 *kind, qsizetype *textEnd)
{
    const qsizetype start = mScanLocation;
    *kind = EHTMLEntity_None;
    qsizetype end = start;
    while (mScanLocation < mStringLength) {
        const qsizetype pass = mScanLocation;
        const qsizetype lt = findByte('<', mScanLocation);
        mScanLocation = lt < 0 ? mStringLength : lt;
        end = mScanLocation;
        const qint32 entity = peekEntity();
        if (entity == EHTMLEntity_Text) {
            // Stepping over the "<" keeps the next search from finding it again. In "a < b</p>"
            // the first "<" is followed by a space, so the text runs on to "</p>".
            ++mScanLocation;   // a "<" that starts no tag is text
            end = mScanLocation;
            continue;
        }
        if (entity != EHTMLEntity_None) {
            if (entity == EHTMLEntity_EndTag && end > start) {
                // One line break before an end tag is not part of the text.
                const char last = mStringCharacters[end - 1];
                if (last == '\n' || last == '\r') {
                    // Only the text end is pulled back; the location stays at the "<". For
                    // "x\r\n</p>" the text is "x", while "x\n\n</p>" keeps one of its two line
                    // feeds.
                    --end;
                    const char other = last == '\n' ? '\r' : '\n';
                    if (end > start && mStringCharacters[end - 1] == other)
                        --end;
                }
            }
            *kind = entity;
            break;
        }
        if (mScanLocation == pass)
            break;
    }
    *textEnd = end;
    return mScanLocation != start;
}

bool HTMLScanner::scanUpToNextTag(qint32 *kind, QByteArray *text)
{
    StAccumulator<char> acc(text);
    const qsizetype start = mScanLocation;
    qint32 ignored;
    qsizetype end = start;
    const bool moved = scanUpToNextTagRange(kind ? kind : &ignored, &end);
    acc.Append(mStringCharacters + start, end - start);
    return moved;
}

// Ends the range after the first "--" that is followed by ">", with more dashes or one "!" allowed
// between. In "<!-- a -- b -->" the pair at 7 is followed by a space, so the search goes on to the
// pair at 12 and the range ends at 15. The body start is of use only when the comment was not
// terminated.
bool HTMLScanner::scanCommentRange(qsizetype *end, bool *terminatedCorrectly, qsizetype *bodyStart)
{
    *terminatedCorrectly = false;
    if (!hasStringAtScanLocation("<!--"))
        return false;
    mScanLocation += 4;
    const qsizetype afterOpening = mScanLocation;
    while (true) {
        const qsizetype pass = mScanLocation;
        qsizetype dashes = -1;
        // Looks for two dashes side by side; a single dash in the comment is passed over.
        for (qsizetype at = findByte('-', mScanLocation); at >= 0; at = findByte('-', at + 1)) {
            if (at + 1 < mStringLength && mStringCharacters[at + 1] == '-') {
                dashes = at;
                break;
            }
        }
        if (dashes < 0) {
            // No further "--": back to just after "<!--", unless the text
            // ended right after a "--" (then the location is at the end).
            if (mScanLocation < mStringLength)
                mScanLocation = afterOpening;
            break;
        }
        mScanLocation = dashes + 2;
        // Takes the whole run of dashes, so "--->" closes a comment just as "-->" does.
        while (mScanLocation < mStringLength && mStringCharacters[mScanLocation] == '-')
            ++mScanLocation;
        if (mScanLocation < mStringLength && mStringCharacters[mScanLocation] == '!')
            ++mScanLocation;
        if (mScanLocation < mStringLength && mStringCharacters[mScanLocation] == '>') {
            ++mScanLocation;
            *terminatedCorrectly = true;
            break;
        }
        if (mScanLocation == pass)
            break;
    }
    if (bodyStart)
        *bodyStart = mScanLocation;
    // An unterminated comment ends after the first ">" instead of swallowing the page. "<!-- a >
    // b" falls back to offset 4, finds the ">" at 7 and ends at 8, leaving " b" to be read as
    // text.
    if (!*terminatedCorrectly) {
        const qsizetype gt = findByte('>', mScanLocation);
        mScanLocation = gt < 0 ? mStringLength : gt + 1;
    }
    *end = mScanLocation;
    return true;
}

// A terminated comment is copied as it stands. Any other is rebuilt with both delimiters, so "<!--
// a > b" gives "<!-- a >-->" and the string is then longer than its range in the page.
bool HTMLScanner::scanCommentIntoString(QByteArray *text, bool *terminatedCorrectly)
{
    StAccumulator<char> acc(text);
    const qsizetype start = mScanLocation;
    qsizetype end = start;
    qsizetype body = start;
    bool terminated = false;
    if (terminatedCorrectly)
        *terminatedCorrectly = false;
    if (!scanCommentRange(&end, &terminated, &body))
        return false;
    if (terminated) {
        acc.Append(mStringCharacters + start, end - start);
    } else {
        acc.Append("<!--", 4);
        acc.Append(mStringCharacters + body, end - body);
        acc.Append("-->", 3);
    }
    if (terminatedCorrectly)
        *terminatedCorrectly = terminated;
    return true;
}

// The contents exclude both "<!" and ">". For "<!DOCTYPE html>" they run from 2 to 14 and the
// location ends at 15. The first ">" closes the declaration even inside quotes; without one the
// contents reach the end of the data.
bool HTMLScanner::scanPlingTagContentsRange(qsizetype *contentsStart, qsizetype *contentsEnd)
{
    if (!hasStringAtScanLocation("<!"))
        return false;
    mScanLocation += 2;
    *contentsStart = mScanLocation;
    const qsizetype gt = findByte('>', mScanLocation);
    if (gt < 0) {
        *contentsEnd = mStringLength;
        mScanLocation = mStringLength;
    } else {
        *contentsEnd = gt;
        mScanLocation = gt + 1;
    }
    return true;
}

bool HTMLScanner::scanPlingTagContentsIntoString(QByteArray *contents)
{
    StAccumulator<char> acc(contents);
    qsizetype start = 0;
    qsizetype end = 0;
    if (!scanPlingTagContentsRange(&start, &end))
        return false;
    acc.Append(mStringCharacters + start, end - start);
    return true;
}

bool HTMLScanner::scanElementNameRange(qsizetype *start, qsizetype *end)
{
    if (mScanLocation >= mStringLength || !characterSet_ElementNameFirst().contains(mStringCharacters[mScanLocation]))
        return false;
    *start = mScanLocation;
    ++mScanLocation;
    const MQCharacterSet &rest = characterSet_ElementNameRest();
    while (mScanLocation < mStringLength && rest.contains(mStringCharacters[mScanLocation]))
        ++mScanLocation;
    *end = mScanLocation;
    return true;
}

bool HTMLScanner::scanElementName(QByteArray *name)
{
    // The accumulator upper-cases the copy; the page bytes keep their case.
    StAccumulator<char> acc(name, kAccumulatorCaseUpper);
    qsizetype start = 0;
    qsizetype end = 0;
    if (!scanElementNameRange(&start, &end))
        return false;
    acc.Append(mStringCharacters + start, end - start);
    return true;
}

void HTMLScanner::skipTagInternalWhitespace()
{
    while (mScanLocation < mStringLength && isWhite(mStringCharacters[mScanLocation]))
        ++mScanLocation;
}

// Skips one line break at most. "\r\n" and "\n\r" each count as one, but of "\n\n" only the first
// is taken.
bool HTMLScanner::skipLineFeedImmediatelyFollowingStartTag()
{
    const char c = peekCharacter();
    if (c != '\n' && c != '\r')
        return false;
    ++mScanLocation;
    const char other = c == '\n' ? '\r' : '\n';
    if (peekCharacter() == other)
        ++mScanLocation;
    return true;
}

// Reads a name and an optional value, with white space allowed around "=". A value start of -1
// means no value, as in "a" or "a=>", while a quoted empty value gives equal start and end
// offsets. For href = " a " the name is 0 to 4, the value 9 to 10, and the location ends at 12.
bool HTMLScanner::scanTagAttributeRange(qsizetype *nameStart, qsizetype *nameEnd, qsizetype *valueStart,
                                        qsizetype *valueEnd)
{
    *nameStart = mScanLocation;
    const MQCharacterSet &nameSet = characterSet_AttributeName();
    while (mScanLocation < mStringLength && nameSet.contains(mStringCharacters[mScanLocation]))
        ++mScanLocation;
    *nameEnd = mScanLocation;
    skipTagInternalWhitespace();

    *valueStart = -1;
    *valueEnd = -1;
    if (peekCharacter() == '=') {
        ++mScanLocation;
        skipTagInternalWhitespace();
        const char quote = peekCharacter();
        if (quote == '"' || quote == '\'') {
            ++mScanLocation;
            skipTagInternalWhitespace();
            *valueStart = mScanLocation;
            const qsizetype close = findByte(quote, mScanLocation);
            *valueEnd = close < 0 ? mStringLength : close;
            // The location is set to the closing quote before the value end is trimmed; set
            // afterwards, it would stop at the trimmed white space and the quote would be left
            // over.
            mScanLocation = *valueEnd;
            while (*valueEnd > *valueStart && isWhite(mStringCharacters[*valueEnd - 1]))
                --*valueEnd;
            skipCharacter();   // the closing quote
        } else {
            const MQCharacterSet &valueSet = characterSet_AttributeValue();
            const qsizetype start = mScanLocation;
            while (mScanLocation < mStringLength && valueSet.contains(mStringCharacters[mScanLocation]))
                ++mScanLocation;
            if (mScanLocation > start) {
                *valueStart = start;
                *valueEnd = mScanLocation;
            }
        }
    }
    if (*nameEnd == *nameStart) {
        skipCharacter();   // so that the tag scan moves on
        return false;
    }
    return true;
}

// With null attributes the attribute is still read, so the location moves on, but nothing is
// stored.
bool HTMLScanner::scanTagAttributeAddingToDictionary(HTMLAttributes *attributes)
{
    qsizetype nameStart, nameEnd, valueStart, valueEnd;
    if (!scanTagAttributeRange(&nameStart, &nameEnd, &valueStart, &valueEnd))
        return false;
    if (attributes) {
        // Names are read in lower case (ASCII letters only change); the
        // first of a name wins.
        HTMLAttributes::PageBuilder one;
        one.add(mStringCharacters, nameStart, nameEnd, valueStart, valueEnd);
        const HTMLAttributes read = one.make(mStringCharacters, mStringLength, nullptr);
        attributes->insert(read.nameAt(0), read.valueAt(0));
    }
    return true;
}

// Inlined into its two callers: the parse calls it for every tag of a page,
// and the frame of a call cost as much as the scan of a short tag's name.
[[gnu::always_inline]] inline bool HTMLScanner::scanElementTagCore(qsizetype *nameStart, qsizetype *nameEnd,
                                                                    HTMLAttributes *attributes, bool *endTag)
{
    // The scan of every tag of a page, in one pass over local copies of the
    // location: what scanElementNameRange, skipTagInternalWhitespace and
    // scanTagAttributeRange do, byte for byte.
    *endTag = false;
    *nameStart = *nameEnd = -1;
    const char *const s = mStringCharacters;
    const qsizetype n = mStringLength;
    // The member location is written back only once the tag has been read, so both early returns
    // leave the scanner where it was.
    qsizetype at = mScanLocation;
    if (at < 0 || at >= n || s[at] != '<')
        return false;
    ++at;
    if (at < n && s[at] == '/') {
        ++at;
        *endTag = true;
    }
    // A start tag must have a name. An end tag need not: its offsets then stay -1, and whatever
    // stands before the ">" is passed over as attributes.
    if (at < n && byteIs(s[at], kByteStartsName)) {
        *nameStart = at++;
        while (at < n && !byteIs(s[at], kByteEndsName))
            ++at;
        *nameEnd = at;
    } else if (!*endTag) {
        return false;
    }
    const auto skipWhite = [&] {
        while (at < n && byteIs(s[at], kByteWhite))
            ++at;
    };
    // The attributes of an end tag are read and thrown away.
    const bool collect = attributes && !*endTag;
    // The builder is a member used again for each tag, so the attributes of the previous one must
    // go first.
    if (collect)
        mAttributes.clear();
    // Runs until ">", "/>" or the end of the data. A tag cut off by the end still counts as read.
    while (at < n) {
        const qsizetype pass = at;
        skipWhite();
        const char c = at < n ? s[at] : 0;
        if (c == '>') {
            ++at;
            break;
        }
        // "/>" is recognised only where an attribute could start. In <br/> the name stops at the
        // slash, but in <a href=x/> the slash belongs to the value "x/" and the ">" alone closes
        // the tag.
        if (c == '/' && at + 1 < n && s[at + 1] == '>') {
            at += 2;
            break;
        }
        // One attribute: a name, then «=» and a value, quoted or not.
        const qsizetype attributeName = at;
        while (at < n && !byteIs(s[at], kByteEndsName))
            ++at;
        const qsizetype attributeNameEnd = at;
        skipWhite();
        qsizetype valueStart = -1;
        qsizetype valueEnd = -1;
        if (at < n && s[at] == '=') {
            ++at;
            skipWhite();
            const char quote = at < n ? s[at] : 0;
            if (quote == '"' || quote == '\'') {
                ++at;
                skipWhite();
                valueStart = at;
                const void *close = at < n ? std::memchr(s + at, quote, size_t(n - at)) : nullptr;
                // Without a closing quote the value takes the rest of the page, including later
                // tags.
                valueEnd = close ? static_cast<const char *>(close) - s : n;
                at = valueEnd;
                while (valueEnd > valueStart && isWhite(s[valueEnd - 1]))
                    --valueEnd;
                if (at < n)
                    ++at;   // the closing quote
            } else {
                const qsizetype value = at;
                while (at < n && !byteIs(s[at], kByteEndsValue))
                    ++at;
                // An unquoted value of no bytes, as in "a=>", stays at -1 and so counts as no
                // value.
                if (at > value) {
                    valueStart = value;
                    valueEnd = at;
                }
            }
        }
        // A lone "/" between attributes, as in <a / b>, ends up here: it gives an empty name, is
        // stepped over and stores nothing.
        if (attributeNameEnd == attributeName) {
            if (at < n)
                ++at;   // so that the tag scan moves on
        } else if (collect) {
            mAttributes.add(s, attributeName, attributeNameEnd, valueStart, valueEnd);
        }
        if (at == pass)
            break;
    }
    mScanLocation = at;
    if (collect)
        *attributes = mAttributes.make(s, n, mAttributeArena);
    // Done after every start tag, whatever the element, so the text of "<p>\nHi" starts at "H" and
    // the location after the tag already includes the line break.
    if (!*endTag)
        skipLineFeedImmediatelyFollowingStartTag();
    return true;
}

// Name and attributes are copied out for the caller, and the end tag flag may be null here. A
// nameless end tag returns true with nothing appended to the name.
bool HTMLScanner::scanElementTagIntoName(QByteArray *name, HTMLAttributes *attributes, bool *endTag)
{
    StAccumulator<char> acc(name, kAccumulatorCaseUpper);
    HTMLAttributes collected;
    if (attributes)
        *attributes = HTMLAttributes();
    bool end = false;
    qsizetype nameStart = -1;
    qsizetype nameEnd = -1;
    // Given null, the core still scans past the attributes but collects none.
    const bool read = scanElementTagCore(&nameStart, &nameEnd, attributes ? &collected : nullptr, &end);
    if (endTag)
        *endTag = end;
    if (!read)
        return false;
    if (nameStart >= 0)
        acc.Append(mStringCharacters + nameStart, nameEnd - nameStart);
    if (attributes)
        *attributes = collected;
    return true;
}

bool HTMLScanner::scanElementTag(qint32 *kind, char *nameFirst, HTMLAttributes *attributes, bool *endTag)
{
    return scanElementTag(kind, nameFirst, attributes, endTag, nullptr, nullptr);
}

// The kind, first byte and end tag flag are written without a check and must not be null; the
// attributes, row and name may be. The name is a view into the page bytes in their own case, so it
// must not outlive them. The kind stays Unknown for a nameless end tag, an overlong name or one
// without a row.
bool HTMLScanner::scanElementTag(qint32 *kind, char *nameFirst, HTMLAttributes *attributes, bool *endTag,
                                 const SHTMLElementInfo **info, QByteArrayView *name)
{
    *kind = EHTMLElement_Unknown;
    *nameFirst = 0;
    if (info)
        *info = nullptr;
    if (name)
        *name = QByteArrayView();
    if (attributes)
        *attributes = HTMLAttributes();
    qsizetype nameStart = -1;
    qsizetype nameEnd = -1;
    if (!scanElementTagCore(&nameStart, &nameEnd, attributes, endTag))
        return false;
    if (nameStart >= 0) {
        *nameFirst = mStringCharacters[nameStart];
        const qsizetype length = nameEnd - nameStart;
        if (name)
            *name = QByteArrayView(mStringCharacters + nameStart, length);
        // Longer names are not looked up, nor cut to fit. The check also keeps the copy below
        // within its buffer.
        if (length <= kLongestElementName) {
            const SHTMLElementInfo *row = nullptr;
            // The look-up reads a fixed number of bytes from the name's start, however short the
            // name is, so all of them must lie within the page.
            if (nameStart + kLongestElementName <= mStringLength) {
                // Upper-cased as it is packed.
                row = ElementInfoForPageName(mStringCharacters + nameStart, std::size_t(length));
            } else {
                // Near the end of the page: too few bytes to read at once.
                char upper[kLongestElementName];
                for (qsizetype i = 0; i < length; ++i)
                    upper[i] = MQToUpperASCII(mStringCharacters[nameStart + i]);
                row = ElementInfoForName(QByteArrayView(upper, length));
            }
            if (row)
                *kind = row->infoElement;
            if (info)
                *info = row;
        }
    }
    return true;
}

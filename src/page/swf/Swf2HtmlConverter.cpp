/*
 * Turns an SWF movie into a small HTML page of its texts and links. ConvertSwf2Html loads the
 * whole movie into mMovie, inflating it if needed; ParseTags then walks the tags and hands each
 * body to a parser that reads through one shared cursor, mPos, bounded by mLimit. Font tags fill
 * mFonts, through which text tags turn glyph indexes into character codes, so a font must come
 * before the text that uses it. A read past the limit sets mOverrun, which the tag and action
 * loops clear again; reaching the output cap sets mStopped.
 */
#include "page/swf/Swf2HtmlConverter.h"

#include <QList>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 kChunk = 64 * 1024;

enum TagCode : quint16 {
    TagEnd = 0,
    TagDefineButton = 7,
    TagDefineFont = 10,
    TagDefineText = 11,
    TagDoAction = 12,
    TagDefineFontInfo = 13,
    TagPlaceObject2 = 26,
    TagDefineText2 = 33,
    TagDefineButton2 = 34,
    TagDefineEditText = 37,
    TagDefineSprite = 39,
    TagDefineFont2 = 48,
    TagDoInitAction = 59,
    TagDefineFontInfo2 = 62,
};

// Compared without the dot and without regard to case, so page.HTML matches html.
const char kLinkSuffixes[] = "htm|html|swf|jpg|jpeg|gif|mp3|wav|cfm";

// Folds ASCII letters only, whatever the locale, so the bytes of UTF-8 sequences pass unchanged.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

enum class FilterMode { Prefix, Suffix };

// Tries the "|"-separated alternatives of `list` in order. An empty list
// matches nothing, a trailing "|" adds no alternative, an empty alternative
// between two bars matches every text.
bool FilterLink(const QByteArray &text, const QByteArray &list, FilterMode mode)
{
    if (list.isEmpty())
        return false;
    QList<QByteArray> alternatives = list.split('|');
    if (!alternatives.isEmpty() && alternatives.last().isEmpty())
        alternatives.removeLast();
    for (const QByteArray &alternative : alternatives) {
        // A suffix match also needs a dot at index 2 or later: ab.htm passes, a.htm with its dot
        // at index 1 does not.
        if (mode == FilterMode::Prefix) {
            if (StripPrefix(text.constData(), alternative.constData()))
                return true;
        } else if (StripSuffix(text.constData(), alternative.constData()) && text.lastIndexOf('.') >= 2) {
            return true;
        }
    }
    return false;
}

// The UTF-8 form of one 16-bit code (surrogates are not paired).
QByteArray utf8OfCode(quint16 code)
{
    QByteArray bytes;
    if (code < 0x80) {
        bytes.append(char(code));
    } else if (code < 0x800) {
        // For code 0xE9, the shift gives 3 and so 0xC3; the low six bits are 0x29 and give 0xA9.
        bytes.append(char(0xC0 | (code >> 6)));
        bytes.append(char(0x80 | (code & 0x3F)));
    } else {
        bytes.append(char(0xE0 | (code >> 12)));
        bytes.append(char(0x80 | ((code >> 6) & 0x3F)));
        bytes.append(char(0x80 | (code & 0x3F)));
    }
    return bytes;
}

// The text of an edit field's HTML: tags dropped (line breaks and paragraph
// ends kept as carriage returns, which print as <br>), the five named XML
// entities decoded. What remains is escaped when printed, so the field's
// markup never becomes markup of the page.
QByteArray textOfFieldHTML(const QByteArray &html)
{
    QByteArray text;
    qsizetype i = 0;
    while (i < html.size()) {
        const char c = html.at(i);
        if (c == '<') {
            const qsizetype close = html.indexOf('>', i + 1);
            // A bracket that never closes is no tag: the rest of the field is kept as text.
            if (close < 0) {
                text.append(html.mid(i));
                break;
            }
            // Trimming and lower-casing let BR/ and /P with a space behind it count as breaks too.
            QByteArray tag = html.mid(i + 1, close - i - 1).trimmed().toLower();
            if (tag.startsWith("br") || tag == "/p" || tag.startsWith("/p "))
                text.append('\r');
            i = close + 1;
            continue;
        }
        if (c == '&') {
            static const struct
            {
                const char *name;
                char value;
            } entities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool decoded = false;
            for (const auto &entity : entities) {
                const qsizetype length = qsizetype(std::strlen(entity.name));
                if (html.mid(i, length) == entity.name) {
                    text.append(entity.value);
                    // The index moves past the whole entity, so the character it gave is not
                    // looked at again: an encoded ampersand followed by lt; stays text and does
                    // not turn into a bracket.
                    i += length;
                    decoded = true;
                    break;
                }
            }
            // An ampersand that starts none of the five falls through and is copied as it stands.
            if (decoded)
                continue;
        }
        text.append(c);
        ++i;
    }
    return text;
}

} // namespace

// Returns the text behind the prefix, or null on a mismatch, a text that is too short or a null
// argument. An empty prefix matches and returns the text itself.
const char *StripPrefix(const char *text, const char *prefix)
{
    if (!text || !prefix)
        return nullptr;
    while (*prefix) {
        if (!*text || lower(*text) != lower(*prefix))
            return nullptr;
        ++text;
        ++prefix;
    }
    return text;
}

// Returns where the suffix starts within the text, or null. For page.HTM and htm that is index 5,
// 8 characters less 3.
const char *StripSuffix(const char *text, const char *suffix)
{
    if (!text || !suffix)
        return nullptr;
    const size_t textLength = std::strlen(text);
    const size_t suffixLength = std::strlen(suffix);
    // Must come before the subtraction, which is unsigned and would wrap.
    if (textLength < suffixLength)
        return nullptr;
    const char *start = text + (textLength - suffixLength);
    for (size_t i = 0; i < suffixLength; ++i)
        if (lower(start[i]) != lower(suffix[i]))
            return nullptr;
    return start;
}

Swf2HtmlConverter::Swf2HtmlConverter() = default;

Swf2HtmlConverter::~Swf2HtmlConverter() = default;

// The filters are copied, so the caller's buffer may go. Null gives an empty list, which matches
// nothing.
void Swf2HtmlConverter::SetPrefixFilters(const char *filters)
{
    mPrefixFilters = filters ? QByteArray(filters) : QByteArray();
}

void Swf2HtmlConverter::SetSuffixFilters(const char *filters)
{
    mSuffixFilters = filters ? QByteArray(filters) : QByteArray();
}

// Clears what belongs to one movie, its fonts included, so that nothing reaches the next run. The
// filters are settings and stay.
void Swf2HtmlConverter::reset()
{
    mMovie = QByteArray();
    mPos = 0;
    mLimit = 0;
    mFileLength = 0;
    mFirstTag = 0;
    mVersion = 0;
    mBitsLeft = 0;
    mBitBuffer = 0;
    mFonts.clear();
    mOverrun = false;
    mStopped = false;
    mOutputCount = 0;
}

// Returns 1 once the page is written, even if its tags were damaged or cut short, and 0 with no
// HTML written when the header or the body is refused.
int Swf2HtmlConverter::ConvertSwf2Html()
{
    reset();
    char header[8];
    if (ReadInput(header, 8) != 8) {
        DisplayError("error: Can't read the header of file\n");
        return 0;
    }
    const bool compressed = header[0] == 'C' && header[1] == 'W' && header[2] == 'S';
    const bool plain = header[0] == 'F' && header[1] == 'W' && header[2] == 'S';
    if (!compressed && !plain) {
        DisplayError("error: Illegal Header - not a Macromedia Flash File\n");
        return 0;
    }
    mVersion = quint8(header[3]);
    // Lowest byte first: 10 02 00 00 in hex is 0x0210, 528 bytes. The casts widen each byte before
    // its shift, so a high top byte cannot make the length negative.
    mFileLength = qint64(quint8(header[4])) | (qint64(quint8(header[5])) << 8) | (qint64(quint8(header[6])) << 16)
                  | (qint64(quint8(header[7])) << 24);
    // The length includes these 8 header bytes, so a smaller one would make the body length
    // negative.
    if (mFileLength < 8) {
        DisplayError("error: file size is too short\n");
        return 0;
    }
    if (mFileLength > kMaxMovieLength) {
        reset();
        return 0;
    }
    // With the header kept in front, positions in mMovie are offsets in the uncompressed movie.
    mMovie = QByteArray(header, 8);
    if (!readBody(compressed, mFileLength - 8)) {
        reset();
        return 0;
    }

    mPos = 8;
    // Taken from the bytes at hand, as a compressed body may end before the claimed length.
    mLimit = mMovie.size();
    InitBits();
    GetRect();
    Skip(2);
    Skip(2);
    mFirstTag = mPos;
    // A failure here leaves out the tags only; the empty page is still written.
    const bool tagsReadable = ok();

    put("<html>\n");
    put("<head>\n");
    // From version 6 on, glyph codes are printed as UTF-8. Older movies give raw bytes in their
    // own encoding, so no charset is claimed for them.
    if (mVersion > 5)
        put("<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\n");
    put("<title></title>\n");
    put("</head>\n");
    put("<body>\n");
    if (tagsReadable)
        ParseTags(0);
    mStopped = false;
    put("</body>\n");
    put("</html>\n");
    reset();
    return 1;
}

// Appends the body to mMovie and tells whether it is complete. A plain body must deliver each
// claimed byte; a compressed one must reach the end of its zlib stream, but may give fewer bytes
// than claimed.
bool Swf2HtmlConverter::readBody(bool compressed, qint64 bodyLength)
{
    if (!compressed) {
        // Grows with what arrives, so a claimed length the data does not
        // have allocates nothing beyond the data.
        qint64 remaining = bodyLength;
        while (remaining > 0) {
            const qint64 want = std::min(remaining, kChunk);
            const qsizetype at = mMovie.size();
            mMovie.resize(at + want);
            const qint64 got = ReadInput(mMovie.data() + at, want);
            if (got <= 0)
                return false;
            // Cuts the buffer back to what came, since a read may deliver less than asked; the
            // loop then asks for the rest.
            mMovie.resize(at + got);
            remaining -= got;
        }
        return true;
    }

    z_stream stream;
    // inflateInit reads the allocator and input fields; zeros select zlib's own allocator and no
    // input yet.
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK)
        return false;
    QByteArray input(int(kChunk), Qt::Uninitialized);
    qint64 inputLeft = bodyLength;
    qint64 produced = 0;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        // Refilled only when used up, because inflate can leave input behind when its output step
        // is full.
        if (stream.avail_in == 0) {
            const qint64 got = inputLeft > 0 ? ReadInput(input.data(), std::min(inputLeft, kChunk)) : 0;
            // Input that ends before the stream does leaves the result at Z_OK, which the return
            // below counts as failure.
            if (got <= 0)
                break;
            inputLeft -= got;
            stream.next_in = reinterpret_cast<Bytef *>(input.data());
            stream.avail_in = uInt(got);
        }
        const qint64 room = bodyLength - produced;
        if (room <= 0) {
            // The body inflates to more than the header says.
            result = Z_BUF_ERROR;
            break;
        }
        const qint64 step = std::min(room, kChunk);
        const qsizetype at = mMovie.size();
        mMovie.resize(at + step);
        stream.next_out = reinterpret_cast<Bytef *>(mMovie.data() + at);
        stream.avail_out = uInt(step);
        result = inflate(&stream, Z_NO_FLUSH);
        const qint64 wrote = step - stream.avail_out;
        mMovie.resize(at + wrote);
        produced += wrote;
        if (result != Z_OK && result != Z_STREAM_END)
            break;
    }
    // The breaks of the loop lead here as well, so zlib's memory is released on failure too.
    inflateEnd(&stream);
    return result == Z_STREAM_END;
}

// ---- Output ----------------------------------------------------------------

void Swf2HtmlConverter::put(const char *string)
{
    const qint64 length = qint64(std::strlen(string));
    // All or nothing: a piece that would pass the cap is dropped whole, so no tag or entity is cut
    // in the middle. The flag then ends the tag loop.
    if (mOutputCount + length > kMaxOutputLength) {
        mStopped = true;
        return;
    }
    mOutputCount += length;
    PutString(string);
}

void Swf2HtmlConverter::putByte(uint8_t byte)
{
    if (mOutputCount + 1 > kMaxOutputLength) {
        mStopped = true;
        return;
    }
    ++mOutputCount;
    PutByte(byte);
}

// Text from the movie reaches the page through here, which keeps it from acting as markup. Bytes
// from 0x80 up pass unchanged, so UTF-8 sequences stay whole.
void Swf2HtmlConverter::PrintChar(uint8_t byte)
{
    switch (byte) {
    case 13:
        put("<br>");
        break;
    case '"':
        put("&quot;");
        break;
    case '&':
        put("&amp;");
        break;
    case '<':
        put("&lt;");
        break;
    case '>':
        put("&gt;");
        break;
    default:
        putByte(byte);
    }
}

void Swf2HtmlConverter::PrintString(const QByteArray &string)
{
    for (char c : string) {
        if (c == 0)
            break;
        PrintChar(uint8_t(c));
    }
}

// The address serves as its own visible text, escaped in both places.
void Swf2HtmlConverter::PrintLink(const QByteArray &string)
{
    if (!mLinks || !StringIsLink(string))
        return;
    put("<a href=\"");
    PrintString(string);
    put("\">");
    PrintString(string);
    put("</a>\n");
}

void Swf2HtmlConverter::PrintParagraph(const QByteArray &string)
{
    if (!mText)
        return;
    put("<p>");
    PrintString(string);
    put("</p>\n");
}

// With a colon, the text must start with http or a prefix filter, and passes at once if no path
// follows the host. Anything else needs a known suffix. So http with a bare host passes, the same
// with /page.html passes by its suffix, with /page it needs a suffix filter, and mailto: fails
// without a prefix filter.
bool Swf2HtmlConverter::StringIsLink(const QByteArray &string) const
{
    const qsizetype colon = string.indexOf(':');
    if (colon >= 0) {
        if (!StripPrefix(string.constData(), "http") && !FilterLink(string, mPrefixFilters, FilterMode::Prefix))
            return false;
        // Steps over the slashes behind the colon so that the next slash found starts a path. A
        // host with a closing slash therefore goes on to the suffix test.
        qsizetype i = colon + 1;
        while (i < string.size() && string.at(i) == '/')
            ++i;
        if (string.indexOf('/', i) < 0)
            return true;
    }
    return FilterLink(string, QByteArray(kLinkSuffixes), FilterMode::Suffix)
           || FilterLink(string, mSuffixFilters, FilterMode::Suffix);
}

// ---- Reading ---------------------------------------------------------------

bool Swf2HtmlConverter::need(qint64 count)
{
    // Failure is sticky: once the flag is set, later calls fail too, so a parser can make several
    // reads and check once. A negative count is refused because it would move the cursor
    // backwards.
    if (mOverrun || count < 0 || mPos + count > mLimit) {
        mOverrun = true;
        return false;
    }
    return true;
}

// Takes the highest bit first from a one-byte buffer that lasts between calls, so fields may cross
// byte borders. From 0xB4, binary 10110100, three bits give 5 and the next two give 2. A count of
// 0 reads nothing and gives 0.
quint32 Swf2HtmlConverter::GetBits(int count)
{
    if (count < 0 || count > 32) {
        mOverrun = true;
        return 0;
    }
    quint32 value = 0;
    for (int i = 0; i < count; ++i) {
        if (mBitsLeft == 0) {
            if (!need(1))
                return 0;
            mBitBuffer = quint8(mMovie.at(mPos++));
            mBitsLeft = 8;
        }
        --mBitsLeft;
        value = (value << 1) | ((mBitBuffer >> mBitsLeft) & 1u);
    }
    return value;
}

qint32 Swf2HtmlConverter::GetSBits(int count)
{
    const quint32 value = GetBits(count);
    // These counts must not reach the shifts below: a shift by -1 or 32 is undefined. At 32 bits
    // the cast alone gives the sign.
    if (count <= 0 || count >= 32)
        return qint32(value);
    // Extends the sign: five bits 11101 are 29, and filling the upper bits makes that -3.
    if (value & (1u << (count - 1)))
        return qint32(value | ~((1u << count) - 1));
    return qint32(value);
}

// Reads at mPos, which already lies past the byte that GetBits holds, so whole-byte reads begin on
// the next byte.
quint8 Swf2HtmlConverter::GetByte()
{
    InitBits();
    if (!need(1))
        return 0;
    return quint8(mMovie.at(mPos++));
}

quint16 Swf2HtmlConverter::GetWord()
{
    InitBits();
    if (!need(2))
        return 0;
    const quint16 value = quint16(quint8(mMovie.at(mPos)) | (quint8(mMovie.at(mPos + 1)) << 8));
    mPos += 2;
    return value;
}

quint32 Swf2HtmlConverter::GetDWord()
{
    InitBits();
    if (!need(4))
        return 0;
    quint32 value = 0;
    // Goes from the last byte back to the first, as the lowest is stored first: 01 02 00 00 gives
    // 0x0201.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(mMovie.at(mPos + i));
    mPos += 4;
    return value;
}

void Swf2HtmlConverter::Skip(qint64 count)
{
    InitBits();
    // With too few bytes left the cursor stays put and the overrun flag is set.
    if (need(count))
        mPos += count;
}

// The search for the closing zero ends at mLimit, so a string cannot run into the next tag or
// action. A missing zero is an overrun and gives an empty array; callers check ok() to tell that
// from a string that is really empty.
QByteArray Swf2HtmlConverter::GetString()
{
    InitBits();
    if (mOverrun)
        return QByteArray();
    const char *start = mMovie.constData() + mPos;
    const void *end = std::memchr(start, 0, size_t(std::max<qint64>(0, mLimit - mPos)));
    if (!end) {
        mOverrun = true;
        return QByteArray();
    }
    const qint64 length = static_cast<const char *>(end) - start;
    QByteArray string(start, qsizetype(length));
    mPos += length + 1;
    return string;
}

// Reads only to move the cursor. The first five bits give the width of the four fields behind
// them: a width of 15 makes 65 bits, so the rectangle takes 9 bytes.
void Swf2HtmlConverter::GetRect()
{
    InitBits();
    const int bits = int(GetBits(5));
    for (int i = 0; i < 4; ++i)
        GetSBits(bits);
}

// Two optional pairs, each behind its own flag bit and with its own width, then a last pair that
// has no flag. The values are dropped.
void Swf2HtmlConverter::GetMatrix()
{
    InitBits();
    if (GetBits(1)) {
        const int bits = int(GetBits(5));
        GetSBits(bits);
        GetSBits(bits);
    }
    if (GetBits(1)) {
        const int bits = int(GetBits(5));
        GetSBits(bits);
        GetSBits(bits);
    }
    const int bits = int(GetBits(5));
    GetSBits(bits);
    GetSBits(bits);
}

void Swf2HtmlConverter::GetCxform(bool alpha)
{
    InitBits();
    // The add flag is stored before the multiply flag, but the multiply terms come before the add
    // terms; neither order may be changed.
    const bool hasAdd = GetBits(1);
    const bool hasMult = GetBits(1);
    const int bits = int(GetBits(4));
    const int terms = alpha ? 4 : 3;
    if (hasMult)
        for (int i = 0; i < terms; ++i)
            GetSBits(bits);
    if (hasAdd)
        for (int i = 0; i < terms; ++i)
            GetSBits(bits);
}

void Swf2HtmlConverter::GetColor(bool alpha)
{
    Skip(alpha ? 4 : 3);
}

// The flags take two bytes up to version 5 and four from version 6; the wrong width would misplace
// all that follows.
quint32 Swf2HtmlConverter::GetEventFlags()
{
    return mVersion >= 6 ? GetDWord() : GetWord();
}

// ---- Tags ------------------------------------------------------------------

void Swf2HtmlConverter::ParseTags(int depth)
{
    // Sprites hold tag lists of their own and come back here, so the cap bounds the recursion on
    // deeply nested ones.
    if (depth > kMaxSpriteDepth)
        return;
    const qint64 listLimit = mLimit;
    while (!mStopped && !mOverrun && mPos < listLimit) {
        // The upper ten bits are the code and the lower six the length: 0x02C8 is code 11 with 8
        // bytes. A length of 63 means that the real one follows in four bytes.
        const quint16 header = GetWord();
        qint64 length = header & 0x3F;
        if (length == 63)
            length = GetDWord();
        if (mOverrun)
            break;
        const quint16 code = header >> 6;
        const qint64 tagEnd = mPos + length;
        // Confines the parser to its own tag, and a tag that claims too much to the list around
        // it.
        mLimit = std::min(tagEnd, listLimit);
        ParseTag(code, depth);
        // An overrun costs only the tag it happened in: the flag is cleared and the cursor set to
        // the tag's end below, wherever the parser stopped.
        mOverrun = false;
        mLimit = listLimit;
        InitBits();
        if (code == TagEnd || tagEnd > listLimit)
            break;
        mPos = tagEnd;
    }
}

// A code without a case needs no reading, since ParseTags steps over the tag by its length.
void Swf2HtmlConverter::ParseTag(quint16 code, int depth)
{
    switch (code) {
    case TagDefineButton:
        ParseDefineButton();
        break;
    case TagDefineFont:
        ParseDefineFont();
        break;
    case TagDefineText:
        ParseDefineText(false);
        break;
    case TagDoAction:
        ParseActions();
        break;
    case TagDefineFontInfo:
        ParseDefineFontInfo(false);
        break;
    case TagPlaceObject2:
        ParsePlaceObject2();
        break;
    case TagDefineText2:
        ParseDefineText(true);
        break;
    case TagDefineButton2:
        ParseDefineButton2();
        break;
    case TagDefineEditText:
        ParseDefineEditText();
        break;
    case TagDefineSprite:
        // Two words stand before the sprite's own tag list. That list ends with the sprite,
        // because mLimit is already narrowed to this tag.
        GetWord();
        GetWord();
        if (ok())
            ParseTags(depth + 1);
        break;
    case TagDefineFont2:
        ParseDefineFont2();
        break;
    case TagDoInitAction:
        GetWord();
        ParseActions();
        break;
    case TagDefineFontInfo2:
        ParseDefineFontInfo(true);
        break;
    default:
        break;
    }
}

// Walks a list of actions up to a zero code or the limit. Nothing is executed; the strings in the
// operands are merely tested as links.
void Swf2HtmlConverter::ParseActions()
{
    while (ok()) {
        const quint8 code = GetByte();
        if (!ok() || code == 0)
            break;
        // Codes below 0x80 have no operand and so no length field.
        const qint64 length = code >= 0x80 ? GetWord() : 0;
        if (!ok())
            break;
        const qint64 end = mPos + length;
        const qint64 outer = mLimit;
        // Narrowed for each action, so a bad operand spoils that action alone and the next starts
        // at its stated end.
        mLimit = std::min(end, outer);
        switch (code) {
        case 0x83: // GetURL
            PrintLink(GetString());
            break;
        // Push types 8 and 9 carry just an index into this pool, so its strings are tested here.
        case 0x88: { // ConstantPool
            const quint16 count = GetWord();
            for (quint32 i = 0; i < count && ok(); ++i) {
                const QByteArray string = GetString();
                if (ok())
                    PrintLink(string);
            }
            break;
        }
        case 0x96: // Push
            // One Push may hold several values, each a type byte and its data, so the loop runs to
            // the end of the operand.
            while (ok() && mPos < mLimit) {
                const quint8 type = GetByte();
                switch (type) {
                case 0: {
                    const QByteArray string = GetString();
                    if (ok())
                        PrintLink(string);
                    break;
                }
                case 1:
                case 7:
                    Skip(4);
                    break;
                case 6:
                    Skip(8);
                    break;
                case 4:
                case 5:
                case 8:
                    Skip(1);
                    break;
                case 9:
                    Skip(2);
                    break;
                default:
                    break;
                }
            }
            break;
        // Only the name and the parameters are passed over. The function's body follows as further
        // actions of the same list, and the outer loop finds its links.
        case 0x9B: { // DefineFunction
            GetString();
            const quint16 count = GetWord();
            for (quint32 i = 0; i < count && ok(); ++i)
                GetString();
            break;
        }
        default:
            break;
        }
        const bool stopped = mStopped;
        mOverrun = false;
        mLimit = outer;
        InitBits();
        if (stopped || end > outer)
            break;
        mPos = end;
    }
}

// Serves only to reach what follows the records. They have no length field and their matrix varies
// in size, so each field must be read. A zero flags byte after a record ends the list.
void Swf2HtmlConverter::ParseButtonRecords(bool withColorTransform)
{
    auto record = [this, withColorTransform] {
        GetWord();
        GetWord();
        GetMatrix();
        if (withColorTransform)
            GetCxform(true);
    };
    GetByte();
    record();
    while (ok()) {
        const quint8 flags = GetByte();
        if (!ok() || flags == 0)
            break;
        record();
    }
}

void Swf2HtmlConverter::ParseDefineButton()
{
    GetWord();
    ParseButtonRecords(false);
    // This tag has no offset to its actions, so they can be found only if the walk over the
    // records succeeded.
    if (ok())
        ParseActions();
}

void Swf2HtmlConverter::ParseDefineButton2()
{
    GetWord();
    GetByte();
    const qint64 offsetField = mPos;
    const quint16 actionOffset = GetWord();
    ParseButtonRecords(true);
    if (actionOffset == 0)
        return;
    // The place comes from the offset and not from the walk over the records, so an overrun there
    // does not matter.
    mOverrun = false;
    // The offset counts from its own field: a field at 20 with offset 30 puts the first condition
    // at 50.
    qint64 next = offsetField + actionOffset;
    while (!mStopped) {
        if (next >= mLimit)
            break;
        mPos = next;
        InitBits();
        const qint64 recordStart = mPos;
        const quint16 size = GetWord();
        GetWord();
        if (!ok())
            break;
        // A condition's actions lie within its record, so records that
        // claim to be short cannot make every one of them rescan the tag.
        const qint64 tagLimit = mLimit;
        // Size 0 marks the last record, whose actions may take the rest of the tag.
        if (size > 0)
            mLimit = std::min(tagLimit, recordStart + size);
        ParseActions();
        mLimit = tagLimit;
        if (size == 0)
            break;
        mOverrun = false;
        // The size is not 0 here, so the position grows each round and the loop comes to an end.
        next = recordStart + size;
    }
}

void Swf2HtmlConverter::ParseDefineFont()
{
    const quint16 id = GetWord();
    const quint16 firstOffset = GetWord();
    if (!ok())
        return;
    GlyphInfo info;
    // The offset table stands first with two bytes per glyph, so the first offset is also the
    // table's size: 52 means 26 glyphs.
    info.glyphCount = firstOffset / 2;
    // Text in this font prints nothing until ParseDefineFontInfo supplies its codes. An id already
    // stored keeps its first font.
    mFonts.emplace(id, std::move(info));
}

void Swf2HtmlConverter::ParseDefineFont2()
{
    const quint16 id = GetWord();
    const quint8 flags = GetByte();
    GetByte();
    const quint8 nameLength = GetByte();
    Skip(nameLength);
    const quint16 count = GetWord();
    if (!ok())
        return;
    const bool wideOffsets = flags & 0x08;
    const bool wideCodes = flags & 0x04;
    if (count > 0) {
        const qint64 offsetTable = mPos;
        for (quint32 i = 0; i < count && ok(); ++i)
            wideOffsets ? GetDWord() : GetWord();
        const qint64 codeTableOffset = wideOffsets ? GetDWord() : GetWord();
        for (quint32 i = 0; i < count && ok(); ++i)
            ParseShape();
        InitBits();
        // The stored offset checks the walk: ending elsewhere means that the outlines were
        // misread, and the font is left out rather than given wrong codes.
        if (!ok() || mPos - offsetTable != codeTableOffset)
            return;
    }
    GlyphInfo info;
    info.glyphCount = count;
    info.wide = wideCodes;
    info.hasCodeTable = true;
    const qint64 width = wideCodes ? 2 : 1;
    // Reserves no more than the remaining bytes can fill: 65535 wide codes with 100 bytes left
    // reserve 50.
    info.codes.reserve(size_t(std::min<qint64>(count, std::max<qint64>(0, mLimit - mPos) / width)));
    // A table that is cut short keeps the codes read so far; ParseDefineText checks each index
    // against their number.
    for (quint32 i = 0; i < count && ok(); ++i) {
        const quint16 code = wideCodes ? GetWord() : GetByte();
        if (ok())
            info.codes.push_back(code);
    }
    mFonts.emplace(id, std::move(info));
}

// Gives character codes to a font stored by an earlier tag, replacing those it had. An unknown id
// is ignored.
void Swf2HtmlConverter::ParseDefineFontInfo(bool version2)
{
    const quint16 id = GetWord();
    const quint8 nameLength = GetByte();
    Skip(nameLength);
    const quint8 flags = GetByte();
    if (version2)
        GetByte();
    if (!ok())
        return;
    auto font = mFonts.find(id);
    if (font == mFonts.end())
        return;
    const bool wide = flags & 0x01;
    std::vector<quint16> codes;
    const qint64 width = wide ? 2 : 1;
    codes.reserve(size_t(std::min<qint64>(font->second.glyphCount, std::max<qint64>(0, mLimit - mPos) / width)));
    for (quint32 i = 0; i < font->second.glyphCount && ok(); ++i) {
        const quint16 code = wide ? GetWord() : GetByte();
        if (ok())
            codes.push_back(code);
    }
    font->second.codes = std::move(codes);
    font->second.hasCodeTable = true;
    font->second.wide = wide;
}

// Follows one glyph outline bit by bit and keeps none of it, as ParseDefineFont2 must get past the
// outlines to reach the codes. A record that is no edge and has all five flags clear ends the
// outline.
void Swf2HtmlConverter::ParseShape()
{
    InitBits();
    mFillBits = int(GetBits(4));
    mLineBits = int(GetBits(4));
    while (ok()) {
        if (GetBits(1) == 0) {
            const quint32 flags = GetBits(5);
            if (!ok() || flags == 0)
                break;
            if (flags & 0x01) {
                const int bits = int(GetBits(5));
                GetSBits(bits);
                GetSBits(bits);
            }
            if (flags & 0x02)
                GetBits(mFillBits);
            if (flags & 0x04)
                GetBits(mFillBits);
            if (flags & 0x08)
                GetBits(mLineBits);
            // Comes last because the new index widths hold only for later records; the indexes
            // above still use the old ones.
            if (flags & 0x10) {
                ParseFillStyles();
                ParseLineStyles();
                InitBits();
                mFillBits = int(GetBits(4));
                mLineBits = int(GetBits(4));
            }
        } else {
            const bool straight = GetBits(1);
            // The stored width is two less than the real one, so 0 means 2 bits.
            const int bits = int(GetBits(4)) + 2;
            if (straight) {
                // A set bit means that both distances follow. Otherwise one bit picks the axis and
                // a single distance follows.
                if (GetBits(1)) {
                    GetSBits(bits);
                    GetSBits(bits);
                } else {
                    GetBits(1);
                    GetSBits(bits);
                }
            } else {
                for (int i = 0; i < 4; ++i)
                    GetSBits(bits);
            }
        }
    }
}

void Swf2HtmlConverter::ParseFillStyles()
{
    quint32 count = GetByte();
    // 0xFF is no count of its own: the real one follows as a word.
    if (count == 0xFF)
        count = GetWord();
    for (quint32 i = 0; i < count && ok(); ++i) {
        const quint8 type = GetByte();
        if (type == 0x00) {
            GetColor(false);
        } else if (type == 0x10 || type == 0x12 || type == 0x13) {
            GetMatrix();
            // Only the low four bits count, so at most 15 steps of a byte and a color are read.
            const quint8 gradients = GetByte() & 0x0F;
            for (quint32 g = 0; g < gradients && ok(); ++g) {
                GetByte();
                GetColor(false);
            }
            if (type == 0x13)
                GetWord();
        } else if (type >= 0x40 && type <= 0x43) {
            GetWord();
            GetMatrix();
        } else {
            // A fill this reader does not know: the shape cannot be followed.
            mOverrun = true;
        }
    }
}

void Swf2HtmlConverter::ParseLineStyles()
{
    quint32 count = GetByte();
    if (count == 0xFF)
        count = GetWord();
    for (quint32 i = 0; i < count && ok(); ++i) {
        GetWord();
        GetColor(false);
    }
}

void Swf2HtmlConverter::PrintGlyphCode(quint16 code)
{
    if (mVersion <= 5) {
        // Raw bytes in the movie's own encoding; escaped all the same, so a
        // glyph cannot open markup (the specials are never trail bytes).
        if (code > 255) {
            // High byte first: 0x82A0 goes out as 82, then A0.
            PrintChar(uint8_t(code >> 8));
            PrintChar(uint8_t(code & 0xFF));
        } else {
            PrintChar(uint8_t(code));
        }
        return;
    }
    // PrintString still escapes the result, so code 0x3C comes out as an entity.
    if (code != 0)
        PrintString(utf8OfCode(code));
}

// Prints a static text as one paragraph. Each record either changes the style (top bit set) or
// holds a run of glyph indexes; the font chosen by a style record stays in force for the runs
// after it.
void Swf2HtmlConverter::ParseDefineText(bool alpha)
{
    GetWord();
    GetRect();
    GetMatrix();
    const int glyphBits = GetByte();
    const int advanceBits = GetByte();
    // Checked before the paragraph is opened, so a tag with a damaged head leaves nothing on the
    // page.
    if (!mText || !ok())
        return;
    put("<p>");
    const GlyphInfo *font = nullptr;
    qint32 lastY = 0;
    while (ok()) {
        const quint8 flags = GetByte();
        if (!ok() || flags == 0)
            break;
        if (flags & 0x80) {
            if (flags & 0x08) {
                // An id that is not stored gives null; its glyphs are then read but not printed.
                const auto found = mFonts.find(GetWord());
                font = found == mFonts.end() ? nullptr : &found->second;
            }
            if (flags & 0x04)
                GetColor(alpha);
            if (flags & 0x01)
                GetWord();
            if (flags & 0x02) {
                const qint32 y = qint16(GetWord());
                // A change in the vertical offset starts a new line: offsets 240, 240 and 480 give
                // one break, before the third run.
                if (lastY != 0 && lastY != y)
                    put("<br>");
                lastY = y;
            }
            // The text height shares its flag with the font id but is stored behind the color and
            // the offsets, hence a second test.
            if (flags & 0x08)
                GetWord();
        } else {
            const int count = flags & 0x7F;
            InitBits();
            for (int i = 0; i < count && ok(); ++i) {
                // Both fields are read even for a glyph that cannot be printed, as the next one
                // starts right behind them.
                const quint32 index = GetBits(glyphBits);
                GetBits(advanceBits);
                if (!ok())
                    break;
                if (font && font->hasCodeTable && index < font->codes.size())
                    PrintGlyphCode(font->codes[index]);
            }
        }
    }
    // An overrun in the records also ends up here, so a text that is cut short still has its
    // paragraph closed.
    put("</p>\n");
}

void Swf2HtmlConverter::ParseDefineEditText()
{
    GetWord();
    GetRect();
    InitBits();
    const quint8 first = GetByte();
    const quint8 second = GetByte();
    if (!ok())
        return;
    const bool hasText = first & 0x80;
    const bool password = first & 0x10;
    const bool hasTextColor = first & 0x04;
    const bool hasMaxLength = first & 0x02;
    const bool hasFont = first & 0x01;
    const bool hasLayout = second & 0x20;
    const bool html = second & 0x02;
    if (password)
        return;
    // The optional fields must be passed in this order and size, or the strings behind them would
    // start at the wrong byte.
    if (hasFont)
        Skip(4);
    if (hasTextColor)
        Skip(4);
    if (hasMaxLength)
        Skip(2);
    if (hasLayout)
        Skip(9);
    // The first string is passed over; the text of the field, if it has one, is the second.
    GetString();
    if (!hasText || !ok())
        return;
    const QByteArray text = GetString();
    if (!ok())
        return;
    if (html) {
        PrintString(textOfFieldHTML(text));
        put("\n");
    } else {
        PrintParagraph(text);
    }
}

// The placement itself prints nothing. Its optional fields are read in stored order to reach the
// event handlers, whose actions may hold links.
void Swf2HtmlConverter::ParsePlaceObject2()
{
    const quint8 flags = GetByte();
    GetWord();
    if (flags & 0x02)
        GetWord();
    if (flags & 0x04)
        GetMatrix();
    if (flags & 0x08)
        GetCxform(true);
    if (flags & 0x10)
        GetWord();
    if (flags & 0x20)
        GetString();
    if (flags & 0x40)
        GetWord();
    if (!(flags & 0x80) || !ok())
        return;
    GetWord();
    GetEventFlags();
    while (ok()) {
        const quint32 events = GetEventFlags();
        if (!ok() || events == 0)
            break;
        // This value is dropped: ParseActions stops behind the zero code that ends a handler,
        // which is where the next one begins.
        GetDWord();
        // With this flag one more byte stands before the actions; left unread, it would be taken
        // for an action code.
        if (events & 0x20000)
            GetByte();
        if (ok())
            ParseActions();
    }
}

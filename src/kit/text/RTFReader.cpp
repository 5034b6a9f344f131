/*
 * Turns RTF bytes into an attributed string in a single pass. Parser::parse() sorts bytes by class
 * and hands them to plainText(), highByte() or controlWord(), which leads on to controlSymbol()
 * and applyWord(). Formatting lives on a stack copied at each opening brace, so it ends with its
 * group. Characters gather in m_para with their runs until finishParagraph() adds the paragraph
 * style and appends them to m_result. Undecoded bytes must be flushed before the state changes,
 * since the font decides their encoding. An error is stored by fail() and travels up as false.
 */
#include "kit/text/RTFReader.h"

#include "kit/encoding/StringEncoding.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/RTFCodePages_p.h"
#include "kit/text/TextAttachment.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QImageReader>
#include <QUrl>

#include <array>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kit {

namespace {

// What the text of a group goes into.
enum class Destination : quint8 {
    Text,
    // Contents are dropped, and groups opened inside inherit this. The \bin word still works here,
    // because its data must be stepped over.
    Skip,
    FontTable,
    ColorTable,
    // Hex digits and \bin data go to m_pictures.back(), so an entry has to be pushed when this
    // destination is set.
    Picture,
    FieldInstruction,
    GraphicName,   // an RTFD picture reference: the file name
};

// The control words the reader acts on. Words it does not know are ignored
// (and, after \*, skip their group).
enum class Op : quint8 {
    Rtf, Ansi, Mac, Pc, Pca, AnsiCodePage, DefaultFont, UnicodeSkip, Unicode,
    FontTable, ColorTable, SkipDestination, Picture, ShapePicture, Field, FieldInstruction, FieldResult,
    NeXTGraphic,
    Font, FontCharset, FontCodePage,
    Red, Green, Blue,
    Plain, Bold, Italic, Underline, UnderlineDotted, UnderlineDash, UnderlineDashDot, UnderlineDashDotDot,
    UnderlineDouble, UnderlineThick, UnderlineWord, UnderlineNone, UnderlineColor,
    Strike, StrikeDouble, ForeColor, BackColor, Super, Sub, NoSuperSub, Up, Down, FontSize, Hidden,
    KernTwips, KernQuarterPoints,
    Pard, AlignLeft, AlignRight, AlignCenter, AlignJustified, LeftIndent, RightIndent, FirstIndent,
    SpaceBefore, SpaceAfter, LineSpacing, LineMultiple, TabStop, BarTab, TabRight, TabCenter, TabDecimal,
    RtlPar, LtrPar,
    Par, Line, Tab, Page, Cell, Row, InTable,
    Character,   // a word that stands for one character (\emdash ...), in Word::character
    PngBlip, JpegBlip, Bin,
};

struct Word
{
    Op op;
    char16_t character = 0;
};

// The keys are views of string literals, which live as long as the program; a name built at run
// time would dangle. Lookups are case-sensitive and need no string allocation, since the reader
// passes a view of its input.
const std::unordered_map<std::string_view, Word> &wordTable()
{
    static const std::unordered_map<std::string_view, Word> table = [] {
        std::unordered_map<std::string_view, Word> t;
        // emplace() keeps an existing entry, so a name added twice would keep its first meaning.
        auto add = [&t](std::string_view name, Op op, char16_t c = 0) { t.emplace(name, Word{op, c}); };
        add("rtf", Op::Rtf);
        add("ansi", Op::Ansi);
        add("mac", Op::Mac);
        add("pc", Op::Pc);
        add("pca", Op::Pca);
        add("ansicpg", Op::AnsiCodePage);
        add("deff", Op::DefaultFont);
        add("uc", Op::UnicodeSkip);
        add("u", Op::Unicode);
        add("fonttbl", Op::FontTable);
        add("colortbl", Op::ColorTable);
        // Destinations whose contents are not part of the text, skipped even
        // when they are not marked ignorable.
        for (std::string_view name :
             {"info", "stylesheet", "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr",
              "footerf", "footnote", "annotation", "atnid", "atnauthor", "xe", "tc", "txe", "rxe", "listtable",
              "listoverridetable", "revtbl", "rsidtbl", "generator", "themedata", "colorschememapping",
              "latentstyles", "datastore", "xmlnstbl", "pgdsctbl", "objdata", "objclass", "nonshppict",
              "bkmkstart", "bkmkend", "filetbl", "expandedcolortbl", "pn", "fldtype", "private", "userprops",
              "docvar", "mmathPr", "template", "shpinst"})
            add(name, Op::SkipDestination);
        add("pict", Op::Picture);
        add("shppict", Op::ShapePicture);
        add("field", Op::Field);
        add("fldinst", Op::FieldInstruction);
        add("fldrslt", Op::FieldResult);
        add("NeXTGraphic", Op::NeXTGraphic);
        add("f", Op::Font);
        add("fcharset", Op::FontCharset);
        add("cpg", Op::FontCodePage);
        add("red", Op::Red);
        add("green", Op::Green);
        add("blue", Op::Blue);
        add("plain", Op::Plain);
        add("b", Op::Bold);
        add("i", Op::Italic);
        add("ul", Op::Underline);
        add("uld", Op::UnderlineDotted);
        add("uldash", Op::UnderlineDash);
        add("uldashd", Op::UnderlineDashDot);
        add("uldashdd", Op::UnderlineDashDotDot);
        add("uldb", Op::UnderlineDouble);
        add("ulth", Op::UnderlineThick);
        add("ulw", Op::UnderlineWord);
        // A wavy underline is read as a single one.
        add("ulwave", Op::Underline);
        add("ulnone", Op::UnderlineNone);
        add("ulc", Op::UnderlineColor);
        add("strike", Op::Strike);
        add("striked", Op::StrikeDouble);
        add("cf", Op::ForeColor);
        // Three words set the same background field, so the one read last wins.
        add("cb", Op::BackColor);
        add("highlight", Op::BackColor);
        add("chcbpat", Op::BackColor);
        add("super", Op::Super);
        add("sub", Op::Sub);
        add("nosupersub", Op::NoSuperSub);
        add("up", Op::Up);
        add("dn", Op::Down);
        add("fs", Op::FontSize);
        add("v", Op::Hidden);
        add("expndtw", Op::KernTwips);
        add("expnd", Op::KernQuarterPoints);
        add("pard", Op::Pard);
        add("ql", Op::AlignLeft);
        add("qr", Op::AlignRight);
        add("qc", Op::AlignCenter);
        add("qj", Op::AlignJustified);
        add("qd", Op::AlignJustified);
        add("li", Op::LeftIndent);
        add("lin", Op::LeftIndent);
        add("ri", Op::RightIndent);
        add("rin", Op::RightIndent);
        add("fi", Op::FirstIndent);
        add("sb", Op::SpaceBefore);
        add("sa", Op::SpaceAfter);
        add("sl", Op::LineSpacing);
        add("slmult", Op::LineMultiple);
        add("tx", Op::TabStop);
        add("tb", Op::BarTab);
        add("tqr", Op::TabRight);
        add("tqc", Op::TabCenter);
        add("tqdec", Op::TabDecimal);
        add("rtlpar", Op::RtlPar);
        add("ltrpar", Op::LtrPar);
        add("par", Op::Par);
        add("sect", Op::Par);
        add("line", Op::Line);
        add("tab", Op::Tab);
        add("page", Op::Page);
        add("cell", Op::Cell);
        add("nestcell", Op::Cell);
        add("row", Op::Row);
        add("intbl", Op::InTable);
        add("nestrow", Op::Row);
        add("emdash", Op::Character, 0x2014);
        add("endash", Op::Character, 0x2013);
        add("emspace", Op::Character, 0x2003);
        add("enspace", Op::Character, 0x2002);
        add("qmspace", Op::Character, 0x2005);
        add("bullet", Op::Character, 0x2022);
        add("lquote", Op::Character, 0x2018);
        add("rquote", Op::Character, 0x2019);
        add("ldblquote", Op::Character, 0x201C);
        add("rdblquote", Op::Character, 0x201D);
        add("zwj", Op::Character, 0x200D);
        add("zwnj", Op::Character, 0x200C);
        add("zwbo", Op::Character, 0x200B);
        add("ltrmark", Op::Character, 0x200E);
        add("rtlmark", Op::Character, 0x200F);
        add("pngblip", Op::PngBlip);
        add("jpegblip", Op::JpegBlip);
        add("bin", Op::Bin);
        return t;
    }();
    return table;
}

// How each byte is taken in running text.
enum ByteClass : quint8 { Plain, Special, Ignored, HighByte, RawTab };

// The tests run in order: the tab must be picked out before the control characters, or it would be
// ignored with them. Raw line feeds and carriage returns (below 0x20) are Ignored, so line breaks
// in the RTF source are no text; 'A' is Plain and 0x83 is a HighByte.
constexpr std::array<quint8, 256> kByteClasses = [] {
    std::array<quint8, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        if (c >= 0x80)
            classes[c] = HighByte;
        else if (c == '{' || c == '}' || c == '\\')
            classes[c] = Special;
        else if (c == '\t')
            classes[c] = RawTab;
        else if (c < 0x20 || c == 0x7F)
            classes[c] = Ignored;
        else
            classes[c] = Plain;
    }
    return classes;
}();

// Character formatting, scoped by groups. Colours are colour-table indexes,
// -1 for none; the font is the \f number, -1 for the default font.
struct CharState
{
    int font = -1;
    // Half points, as \fs counts: 24 is 12 points.
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool hidden = false;
    // An underline style combined with a pattern or by-word flag; 0 for none.
    int underline = 0;
    int underlineColor = -1;
    int strike = 0;
    int foreground = -1;
    int background = -1;
    // 1 for superscript, -1 for subscript, 0 for neither.
    int superscript = 0;
    // Positive raises the text and negative lowers it; 6 is 3 points.
    int baselineHalfPoints = 0;
    int kernTwips = 0;
    QString link;      // the HYPERLINK target of the field result being read
    QString toolTip;

    bool operator==(const CharState &) const = default;
};

// Paragraph formatting in twips, as RTF gives it.
struct ParaState
{
    // Stays true until a word sets something a paragraph style can hold, and means the paragraph
    // gets no style attribute. The words \intbl and \tqr leave it alone.
    bool isDefault = true;
    TextAlignment alignment = TextAlignment::Natural;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineSpacing = 0;
    bool lineMultiple = false;
    WritingDirection direction = WritingDirection::Natural;
    // The alignment word comes before its \tx, so it waits here; the next tab stop uses it up and
    // puts it back to Left.
    TextTab::Type nextTabType = TextTab::Left;
    // Unlike the integer fields, these locations are already converted to points.
    QList<TextTab> tabs;
    bool inTable = false;   // \intbl: a table cell's paragraph (no style of its own)

    bool operator==(const ParaState &) const = default;
};

struct GroupState
{
    Destination destination = Destination::Text;
    int unicodeSkip = 1;
    CharState chars;
    ParaState para;
};

struct FontEntry
{
    QString family;
    // -1 names no character set, so decoding falls back to the document's encoding.
    int charset = -1;
    // 0 means none was given; a positive value is tried before the character set.
    int codePage = 0;
};

struct Field
{
    int depth = 0;   // the depth of the \field group
    QString instruction;
    bool resolved = false;   // link and toolTip worked out from the instruction
    QString link;
    QString toolTip;
};

struct Picture
{
    QByteArray bytes;
    int nibble = -1;   // the high half of a byte whose low half is still to come
    bool png = false;
    bool jpeg = false;
};

// Further \tx words in the same paragraph formatting are dropped.
constexpr int kMaxTabStops = 256;
constexpr int kMaxInstructionLength = 64 * 1024;

int clampedHalfPoints(int value)
{
    // Zero and negative sizes become 24 half points (12 points); the largest size kept is 3276
    // half points, 1638 points.
    return value <= 0 ? 24 : std::min(value, 3276);
}

float twips(int value)
{
    // A twip is a twentieth of a point: 720 twips are 36 points.
    return float(value) / 20.0f;
}

// Reads one document. It keeps references to the data and the resolver, so both must outlive it,
// and parse() is meant for one call because nothing resets the members. The parsing methods return
// false after an error, which ends the main loop.
class Parser
{
public:
    Parser(const QByteArray &data, const RTFReader::Limits &limits, const RTFReader::AttachmentResolver &resolver)
        : m_data(data), m_limits(limits), m_resolver(resolver)
    {
    }

    std::optional<AttributedString> parse(QString *error);

private:
    bool fail(const QString &message)
    {
        // The first message is kept, as later failures may follow from it. The false result lets
        // callers write "return fail(...)".
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }

    // The reference is good until the stack is pushed or popped. The bottom entry is not popped,
    // so there is a state to return throughout parsing.
    GroupState &state() { return m_stack.back(); }

    bool pushGroup();
    bool popGroup();
    bool controlWord(const char *&p, const char *end);
    bool controlSymbol(char c, const char *&p, const char *end);
    bool applyWord(std::string_view name, bool hasParam, int param, const char *&p, const char *end);
    bool plainText(const char *&p, const char *end);
    bool highByte(uchar byte);
    bool codePageByte(uchar byte);
    bool doubleByte(uchar lead, uchar trail);
    bool text(QStringView chars);
    bool latin1Text(QLatin1StringView chars);
    bool prepareRun(qsizetype length);
    bool character(char16_t c) { return text(QStringView(&c, 1)); }
    bool flushBytes();
    bool endParagraph(char16_t terminator);
    void finishParagraph();
    void finishParagraph(const ParaState &para);
    void dropTrailing(char16_t c);
    bool resolvePendingCellBreak();
    bool checkLength(qsizetype more);
    void finishPicture(Picture &picture);
    void finishGraphicName();
    void beginFieldResult();
    void setCharsDirty() { m_charsDirty = true; }

    StringEncoding currentEncoding() const;
    const QVariantMap &currentCharAttributes();
    QVariant paragraphStyleValue(const ParaState &para);
    QFont fontFor(const CharState &chars);

    const QByteArray &m_data;
    RTFReader::Limits m_limits;
    const RTFReader::AttachmentResolver &m_resolver;
    QString m_error;

    // Entry 0 is the state outside the document, so a group's depth is the stack size minus one.
    // Pictures, fields and graphic names remember that depth to recognise their own closing brace.
    std::vector<GroupState> m_stack;
    std::vector<Field> m_fields;
    std::vector<Picture> m_pictures;   // one per open \pict group, with the depth below
    std::vector<int> m_pictureDepths;
    QString m_graphicName;
    // -1 while no picture reference is open.
    int m_graphicDepth = -1;
    bool m_skipGraphicFallback = false;
    // Set when a \par in a table cell has put a line feed at the end of m_para but the paragraph
    // is not finished. What follows decides: \cell and \row take the line feed away again, other
    // text makes it a real paragraph end.
    bool m_pendingCellBreak = false;
    // A copy, because the cell's group may close or \pard may reset the formatting before the
    // break is settled.
    ParaState m_pendingCellPara;

    // Document settings.
    StringEncoding m_documentEncoding = StringEncodingWindowsLatin1;
    int m_defaultFont = -1;
    QHash<int, FontEntry> m_fonts;
    int m_fontEntry = -1;       // the \f of the font-table entry being read
    QString m_fontName;
    QList<std::optional<QColor>> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    // Tells an explicit black, \red0\green0\blue0, from an entry with no components, which stands
    // for the automatic colour.
    bool m_colorSet = false;

    // \uc fallback characters still to skip, and an ignorable \* just read.
    int m_skip = 0;
    bool m_ignorable = false;

    // UTF-8 bytes waiting to be decoded together.
    QByteArray m_bytes;
    // Double-byte code pages: what each byte is alone (-1 not yet known, -2
    // a lead byte, else its character) and each pair's characters, learnt
    // from the converter as they first appear; the lead byte read last.
    struct DoubleByteCache
    {
        StringEncoding encoding = kStringEncodingInvalid;
        std::array<qint32, 256> single{};
        QHash<quint16, QString> pairs;
    } m_dbcs;
    // -1 when no lead byte waits. It can be 0x80 or above, so the sign is free for that.
    int m_leadByte = -1;

    // The paragraph being read: its text and where each run of equal
    // character formatting starts.
    struct ParagraphRun
    {
        // An index into m_para. Starts ascend, and a run reaches to the next one's start or to the
        // end of the paragraph.
        qsizetype start;
        QVariantMap attributes;
    };
    QString m_para;
    std::vector<ParagraphRun> m_paraRuns;
    // While false, the last run's attributes still fit the next characters. It must be set when
    // character formatting may have changed and when m_paraRuns is emptied, or text would be added
    // to the wrong run or to none.
    bool m_charsDirty = true;
    CharState m_runChars;
    QVariantMap m_runAttributes;
    // The last non-default paragraph formatting converted and its result, so consecutive
    // paragraphs with equal formatting reuse one value.
    ParaState m_lastPara;
    QVariant m_lastParaValue;
    bool m_hasLastPara = false;
    QHash<quint64, QFont> m_fontCache;

    MutableAttributedString m_result;
    qsizetype m_length = 0;            // characters read so far, all paragraphs
    qsizetype m_pictureTotal = 0;
    int m_pictureCount = 0;
    // Counts pictures whose header was looked at, accepted or not, whereas m_pictureCount numbers
    // the accepted ones for their file names.
    int m_picturesTried = 0;
};

// Gives no value and the stored message on failure; on success it clears the message. The error
// pointer may be null.
std::optional<AttributedString> Parser::parse(QString *error)
{
    const char *p = m_data.constData();
    const char *end = p + m_data.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        ++p;
    // The length is tested first so that the five-byte view stays inside the data.
    if (end - p < 5 || std::string_view(p, 5) != "{\\rtf") {
        if (error)
            *error = QStringLiteral("The data is not RTF: it does not begin with \"{\\rtf\".");
        return std::nullopt;
    }
    // pushGroup() lets the stack reach maxGroupDepth + 1 entries, so this reservation spares it
    // from moving while groups open.
    m_stack.reserve(size_t(m_limits.maxGroupDepth) + 2);
    // The state outside the outermost group, which the outermost one copies.
    m_stack.emplace_back();

    bool ok = true;
    while (ok && p < end) {
        const uchar c = uchar(*p);
        switch (kByteClasses[c]) {
        case Plain:
            ok = plainText(p, end);
            break;
        case Special:
            if (c == '{') {
                ++p;
                ok = pushGroup();
            } else if (c == '}') {
                ++p;
                ok = popGroup();
                if (ok && m_stack.size() == 1)
                    p = end;   // the document's group is closed: what follows is not RTF
            } else {
                ok = controlWord(p, end);
            }
            break;
        case HighByte:
            ++p;
            ok = highByte(c);
            break;
        case RawTab:
            ++p;
            ok = m_skip > 0 ? (--m_skip, true) : character(u'\t');
            break;
        default:
            ++p;
            break;
        }
    }
    // Data may end right after an encoded byte, which would still be waiting here.
    if (ok)
        ok = flushBytes();
    if (!ok) {
        if (error)
            *error = m_error;
        return std::nullopt;
    }
    // Groups left open at the end: their pictures and names still count.
    while (m_stack.size() > 1 && popGroup()) {
    }
    finishParagraph();
    if (error)
        error->clear();
    return AttributedString(m_result);
}

bool Parser::pushGroup()
{
    // Waiting bytes belong to the text before the brace and are decoded in its font.
    if (!flushBytes())
        return false;
    m_skip = 0;
    // The stack includes the outer state: with a limit of 3 it holds four entries when three
    // groups are open, and the next brace fails because 4 > 3.
    if (int(m_stack.size()) > m_limits.maxGroupDepth)
        return fail(QStringLiteral("The RTF data nests groups deeper than %1 levels.").arg(m_limits.maxGroupDepth));
    m_stack.push_back(m_stack.back());
    m_ignorable = false;
    return true;
}

bool Parser::popGroup()
{
    if (!flushBytes())
        return false;
    m_skip = 0;
    m_ignorable = false;
    // The bottom entry stays, so state() remains usable after a closing brace without a partner.
    if (m_stack.size() <= 1)
        return true;
    const int depth = int(m_stack.size()) - 1;
    const Destination destination = state().destination;
    if (destination == Destination::FontTable && m_fontEntry >= 0 && !m_fontName.isEmpty()) {
        // An entry whose name lacks its ';': "{\f0 Times}".
        FontEntry &entry = m_fonts[m_fontEntry];
        if (entry.family.isEmpty())
            entry.family = m_fontName.trimmed();
        m_fontName.clear();
    }
    // The group that opened the picture is closing; groups nested in it have another depth. It is
    // popped before finishPicture() runs, so the picture is placed with the formatting and
    // destination of the surrounding text.
    if (!m_pictureDepths.empty() && m_pictureDepths.back() == depth) {
        Picture picture = std::move(m_pictures.back());
        m_pictures.pop_back();
        m_pictureDepths.pop_back();
        m_stack.pop_back();
        finishPicture(picture);
        setCharsDirty();
        // finishPicture() returns nothing, so a length error raised in it is seen through the
        // stored message.
        return m_error.isEmpty();
    }
    if (m_graphicDepth == depth) {
        m_stack.pop_back();
        finishGraphicName();
        setCharsDirty();
        return m_error.isEmpty();
    }
    if (!m_fields.empty() && m_fields.back().depth == depth)
        m_fields.pop_back();
    // This must come before the pop: the paragraph formatting is in the group about to go.
    if (depth == 1)
        finishParagraph();   // the last paragraph, in the document group's formatting
    m_stack.pop_back();
    // The outer group's character formatting applies again, so the next text may need a new run.
    setCharsDirty();
    return true;
}

// Takes a whole stretch of plain ASCII at once, up to the next brace, backslash, control character
// or high byte, and sends it where the current destination wants it.
bool Parser::plainText(const char *&p, const char *end)
{
    const char *start = p;
    while (p < end && kByteClasses[uchar(*p)] == Plain)
        ++p;
    // Fallback characters are taken off the front: with m_skip at 1, "?abc" leaves "abc". A
    // shorter stretch uses up part of the count and the rest carries over.
    if (m_skip > 0) {
        const qsizetype skipped = std::min<qsizetype>(m_skip, p - start);
        m_skip -= int(skipped);
        start += skipped;
    }
    if (start == p)
        return true;
    if (m_leadByte >= 0) {
        // The second byte of a pair may stand as itself: "\'83@" is one character.
        if (!highByte(uchar(*start++)))
            return false;
        if (start == p)
            return true;
    }
    if (!flushBytes())
        return false;
    // Plain ASCII cannot begin with the fallback character U+00AC, so once such text comes there
    // is nothing left to wait for.
    m_skipGraphicFallback = false;
    const Destination destination = state().destination;
    if (destination == Destination::Text || destination == Destination::FieldInstruction
        || destination == Destination::GraphicName || destination == Destination::Picture) {
        if (destination == Destination::Picture) {
            Picture &picture = m_pictures.back();
            for (const char *q = start; q < p; ++q) {
                const char c = *q;
                int v;
                if (c >= '0' && c <= '9')
                    v = c - '0';
                else if (c >= 'a' && c <= 'f')
                    v = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    v = c - 'A' + 10;
                else
                    continue;
                // Two digits make a byte: "4f" stores 4, then appends 4 << 4 | 15 = 0x4F. The half
                // byte is kept in the picture because line breaks split the digits into several
                // stretches. Characters that are not hex digits are passed over.
                if (picture.nibble < 0) {
                    picture.nibble = v;
                } else {
                    // Two limits are tested before a byte is added: the size of this picture and
                    // the sum over the document's pictures.
                    if (picture.bytes.size() >= m_limits.maxPictureBytes
                        || m_pictureTotal >= m_limits.maxTextLength)
                        return fail(QStringLiteral("A picture in the RTF data is larger than %1 bytes.")
                                        .arg(m_limits.maxPictureBytes));
                    picture.bytes.append(char(picture.nibble << 4 | v));
                    ++m_pictureTotal;
                    picture.nibble = -1;
                }
            }
            return true;
        }
        return latin1Text(QLatin1StringView(start, p - start));
    }
    if (destination == Destination::FontTable || destination == Destination::ColorTable)
        return latin1Text(QLatin1StringView(start, p - start));
    return true;
}

bool Parser::highByte(uchar byte)
{
    // A high byte counts as one fallback character.
    if (m_skip > 0) {
        --m_skip;
        return true;
    }
    const Destination destination = state().destination;
    if (destination == Destination::Skip || destination == Destination::Picture)
        return true;
    return codePageByte(byte);
}

bool Parser::codePageByte(uchar byte)
{
    const StringEncoding encoding = currentEncoding();
    if (m_leadByte >= 0) {
        // The pair is formed if the encoding is still the one the lead byte was read in. Otherwise
        // flushBytes() turns the lone lead into U+FFFD and this byte starts afresh.
        if (encoding == m_dbcs.encoding)
            return doubleByte(uchar(m_leadByte), byte);
        if (!flushBytes())
            return false;
    }
    if (byte < 0x80)
        return character(char16_t(byte));
    if (const CodePageTable *table = singleByteTable(encoding)) {
        // Text already collected must go in first, or this character would overtake it.
        if (!flushBytes())
            return false;
        return character(table->at(byte));
    }
    if (encoding == StringEncodingUTF8) {
        // UTF-8 characters span several bytes, so these gather until something else calls
        // flushBytes() or the buffer reaches 4096 bytes.
        m_bytes.append(char(byte));
        return m_bytes.size() < 4096 || flushBytes();
    }
    if (!flushBytes())
        return false;
    // What was learnt about bytes and pairs holds for one encoding, so another one empties the
    // cache.
    if (m_dbcs.encoding != encoding) {
        m_dbcs.encoding = encoding;
        m_dbcs.single.fill(-1);
        m_dbcs.pairs.clear();
    }
    qint32 &known = m_dbcs.single[byte];
    if (known == -1) {
        bool ok = false;
        const QString one = decodeBytes(QByteArray(1, char(byte)), encoding, &ok);
        // A byte that is no character alone leads a pair.
        known = ok && one.size() == 1 ? qint32(one.at(0).unicode()) : -2;
    }
    if (known >= 0)
        return character(char16_t(known));
    // Nothing is output yet: the next byte completes the pair, or flushBytes() reports the lead as
    // invalid.
    m_leadByte = byte;
    return true;
}

bool Parser::doubleByte(uchar lead, uchar trail)
{
    // Cleared first, because the retry at the end calls codePageByte(), which would otherwise take
    // the trail as the second half of the same pair again.
    m_leadByte = -1;
    // Lead 0x83 and trail 0x40 give the key 0x8340.
    const quint16 key = quint16(lead << 8 | trail);
    auto it = m_dbcs.pairs.constFind(key);
    if (it == m_dbcs.pairs.constEnd()) {
        bool ok = false;
        const char pair[2] = {char(lead), char(trail)};
        const QString decoded = decodeBytes(QByteArray(pair, 2), m_dbcs.encoding, &ok);
        // Each distinct pair is decoded once per document, so hostile text
        // costs at most 32768 conversions.
        it = m_dbcs.pairs.insert(key, ok ? decoded : QString());
    }
    if (!it->isEmpty())
        return text(*it);
    // Not a pair: the lead is an invalid byte and the trail starts afresh.
    if (!character(u'\uFFFD'))
        return false;
    // The trail may be a character of its own or the lead of the next pair, so it is judged again
    // from the start.
    return codePageByte(trail);
}

// Brings m_para up to date with the bytes read so far. It must run before a group opens or closes
// and before a control word acts, since those can change the font, and with it the encoding, or
// the destination.
bool Parser::flushBytes()
{
    if (m_leadByte >= 0) {
        // A lead byte without its trail ("\'82}" or "\'82\par").
        m_leadByte = -1;
        if (!character(u'\uFFFD'))
            return false;
    }
    if (m_bytes.isEmpty())
        return true;
    const QString decoded = QString::fromUtf8(m_bytes);
    m_bytes.clear();
    return text(decoded);
}

// Tries the font's code page, then its character set, then the document's encoding. A code page or
// character set that gives no usable encoding falls through to the next choice.
StringEncoding Parser::currentEncoding() const
{
    const GroupState &s = m_stack.back();
    int fontNumber = -1;
    // A font's name is written in that font's own encoding, so inside the table the entry being
    // read decides.
    if (s.destination == Destination::FontTable)
        fontNumber = m_fontEntry;
    else
        fontNumber = s.chars.font >= 0 ? s.chars.font : m_defaultFont;
    if (fontNumber >= 0) {
        const auto it = m_fonts.constFind(fontNumber);
        if (it != m_fonts.constEnd()) {
            if (it->codePage > 0) {
                const StringEncoding e = encodingForCodePage(it->codePage);
                if (e != kStringEncodingInvalid)
                    return e;
            }
            const StringEncoding e = encodingForCharset(it->charset);
            if (e != kStringEncodingInvalid)
                return e;
        }
    }
    return m_documentEncoding;
}

bool Parser::checkLength(qsizetype more)
{
    // The count spans paragraphs already finished, so the limit is on the whole text. Passing it
    // ends the parse.
    m_length += more;
    if (m_length > m_limits.maxTextLength)
        return fail(QStringLiteral("The RTF text is longer than %1 characters.").arg(m_limits.maxTextLength));
    return true;
}

bool Parser::text(QStringView chars)
{
    GroupState &s = state();
    switch (s.destination) {
    case Destination::Text: {
        // Hidden text is dropped here, before it is counted or opens a run.
        if (s.chars.hidden)
            return true;
        if (m_skipGraphicFallback) {
            // The character an RTFD picture reference leaves for readers
            // that cannot show it.
            m_skipGraphicFallback = false;
            if (!chars.isEmpty() && chars.front() == u'\u00AC')
                chars = chars.mid(1);
            if (chars.isEmpty())
                return true;
        }
        // The run must be opened before the characters are added, because its start is the present
        // length of m_para.
        if (!prepareRun(chars.size()))
            return false;
        m_para.append(chars);
        return true;
    }
    case Destination::FontTable:
        for (QChar c : chars) {
            // The semicolon ends the entry's name. Clearing the name afterwards also tells
            // popGroup() that no unfinished name is left.
            if (c == u';') {
                if (m_fontEntry >= 0) {
                    FontEntry &entry = m_fonts[m_fontEntry];
                    entry.family = m_fontName.trimmed();
                }
                m_fontName.clear();
            } else if (m_fontName.size() < 256) {
                m_fontName.append(c);
            }
        }
        return true;
    case Destination::ColorTable:
        // The components arrive as control words; the semicolon alone closes an entry. So
        // ";\red255\green0\blue0;" gives index 0 without a colour and index 1 as red.
        for (QChar c : chars) {
            if (c != u';')
                continue;
            if (m_colors.size() >= 65536)
                continue;
            if (m_colorSet)
                m_colors.append(QColor(std::clamp(m_red, 0, 255), std::clamp(m_green, 0, 255),
                                       std::clamp(m_blue, 0, 255)));
            else
                m_colors.append(std::nullopt);   // "auto": the text's default colour
            // Components are reset for the next entry, which may name fewer than three of them;
            // those left out are 0.
            m_red = m_green = m_blue = 0;
            m_colorSet = false;
        }
        return true;
    case Destination::FieldInstruction:
        if (!m_fields.empty() && m_fields.back().instruction.size() < kMaxInstructionLength)
            m_fields.back().instruction.append(chars);
        return true;
    case Destination::GraphicName:
        if (m_graphicName.size() < 1024)
            m_graphicName.append(chars);
        return true;
    case Destination::Skip:
    case Destination::Picture:
        return true;
    }
    return true;
}

// Makes sure that a run with the current attributes covers the characters about to be added.
// Callers append to m_para straight afterwards.
bool Parser::prepareRun(qsizetype length)
{
    // Done first because it finishes the paragraph and empties m_para and its runs, on which the
    // rest depends.
    if (m_pendingCellBreak)
        resolvePendingCellBreak();
    if (!checkLength(length))
        return false;
    if (m_charsDirty) {
        const QVariantMap &attributes = currentCharAttributes();
        // Equal attributes continue the last run, so "{\b a}{\b b}" stays one run although the
        // groups changed in between.
        if (m_paraRuns.empty() || m_paraRuns.back().attributes != attributes) {
            // A run that has no characters yet is given the new attributes, which avoids two runs
            // with the same start.
            if (!m_paraRuns.empty() && m_paraRuns.back().start == m_para.size())
                m_paraRuns.back().attributes = attributes;
            else
                m_paraRuns.push_back({m_para.size(), attributes});
        }
    }
    return true;
}

bool Parser::latin1Text(QLatin1StringView chars)
{
    const GroupState &s = state();
    // The other destinations need the full handling in text(). For visible text the bytes go
    // straight into m_para without a string in between.
    if (s.destination != Destination::Text)
        return text(QString(chars));
    if (s.chars.hidden)
        return true;
    m_skipGraphicFallback = false;
    if (!prepareRun(chars.size()))
        return false;
    m_para.append(chars);
    return true;
}

QFont Parser::fontFor(const CharState &chars)
{
    const int number = chars.font >= 0 ? chars.font : m_defaultFont;
    // The font number fills the high 32 bits, the size starts at bit 2, and bold and italic are
    // the two lowest bits. Font 1 at 24 half points in bold has the low half 24 * 4 + 1 = 97.
    // Sizes are clamped to 3276, so they do not reach the number.
    const quint64 key = (quint64(quint32(number)) << 32) | (quint64(chars.halfPoints) << 2)
                        | (chars.bold ? 1u : 0u) | (chars.italic ? 2u : 0u);
    auto it = m_fontCache.constFind(key);
    if (it != m_fontCache.constEnd())
        return *it;
    QString family;
    const auto entry = m_fonts.constFind(number);
    if (entry != m_fonts.constEnd())
        family = entry->family;
    // An unknown number or an entry without a name falls back to the default font's family; size
    // and style still apply.
    if (family.isEmpty())
        family = defaultFont().family();
    QFont font(family);
    font.setPointSizeF(chars.halfPoints / 2.0);
    font.setBold(chars.bold);
    font.setItalic(chars.italic);
    m_fontCache.insert(key, font);
    return font;
}

// Builds the attribute map for the current character formatting, or returns the last one if
// nothing changed. The result is a reference to a member that later calls replace, so a caller
// that adds to it takes a copy.
const QVariantMap &Parser::currentCharAttributes()
{
    const CharState &chars = state().chars;
    if (!m_charsDirty)
        return m_runAttributes;
    m_charsDirty = false;
    // An empty map marks the cached one as dropped: a map built here has at least the font.
    if (!m_runAttributes.isEmpty() && chars == m_runChars)
        return m_runAttributes;
    m_runChars = chars;
    QVariantMap attributes;
    attributes.insert(FontAttributeName, QVariant::fromValue(fontFor(chars)));
    auto color = [this](int index) -> std::optional<QColor> {
        // An index outside the table and an automatic colour both give nothing, so the attribute
        // is left out and the text keeps its default colour.
        return index >= 0 && index < m_colors.size() ? m_colors.at(index) : std::nullopt;
    };
    if (const auto c = color(chars.foreground))
        attributes.insert(ForegroundColorAttributeName, *c);
    if (const auto c = color(chars.background))
        attributes.insert(BackgroundColorAttributeName, *c);
    if (chars.underline) {
        attributes.insert(UnderlineStyleAttributeName, chars.underline);
        if (const auto c = color(chars.underlineColor))
            attributes.insert(UnderlineColorAttributeName, *c);
    }
    if (chars.strike)
        attributes.insert(StrikethroughStyleAttributeName, chars.strike);
    if (chars.superscript)
        attributes.insert(SuperscriptAttributeName, chars.superscript);
    // Half points to points: 6 becomes 3.0.
    if (chars.baselineHalfPoints)
        attributes.insert(BaselineOffsetAttributeName, chars.baselineHalfPoints / 2.0);
    // Twips to points: 20 becomes 1.0.
    if (chars.kernTwips)
        attributes.insert(KernAttributeName, chars.kernTwips / 20.0);
    if (!chars.link.isEmpty())
        attributes.insert(LinkAttributeName, QUrl(chars.link));
    if (!chars.toolTip.isEmpty())
        attributes.insert(ToolTipAttributeName, chars.toolTip);
    m_runAttributes = attributes;
    return m_runAttributes;
}

QVariant Parser::paragraphStyleValue(const ParaState &para)
{
    // An invalid value tells finishParagraph() to set no style attribute.
    if (para.isDefault)
        return {};
    if (m_hasLastPara && para == m_lastPara)
        return m_lastParaValue;
    MutableParagraphStyle style;
    style.setAlignment(para.alignment);
    style.setHeadIndent(twips(para.leftIndent));
    // RTF counts the first line from the left indent, the style from the container's edge. With
    // \li720 and \fi-360 the head indent is 36 points and the first line starts at (720 - 360) /
    // 20 = 18.
    style.setFirstLineHeadIndent(twips(para.leftIndent + para.firstIndent));
    // Negative, because a tail indent of 0 or less is measured from the trailing edge: \ri720
    // becomes -36.
    style.setTailIndent(-twips(para.rightIndent));
    style.setParagraphSpacingBefore(twips(para.spaceBefore));
    style.setParagraphSpacing(twips(para.spaceAfter));
    if (para.lineSpacing != 0) {
        // A multiple is counted in 240ths: \sl360\slmult1 gives 360 / 240 = 1.5. Without \slmult a
        // positive value is a least height and a negative one an exact height, so \sl-240 sets
        // both minimum and maximum to 12 points.
        if (para.lineMultiple) {
            style.setLineHeightMultiple(float(std::abs(para.lineSpacing)) / 240.0f);
        } else if (para.lineSpacing > 0) {
            style.setMinimumLineHeight(twips(para.lineSpacing));
        } else {
            style.setMinimumLineHeight(twips(-para.lineSpacing));
            style.setMaximumLineHeight(twips(-para.lineSpacing));
        }
    }
    // Without tab stops of its own the style keeps the twelve defaults.
    if (!para.tabs.isEmpty())
        style.setTabStops(para.tabs);
    style.setBaseWritingDirection(para.direction);
    m_lastPara = para;
    // Formatting that adds up to the default, such as a lone \li0, is treated like none at all.
    m_lastParaValue = ParagraphStyle::defaultParagraphStyle() == style ? QVariant()
                                                                       : QVariant::fromValue(ParagraphStyle(style));
    m_hasLastPara = true;
    return m_lastParaValue;
}

bool Parser::endParagraph(char16_t terminator)
{
    // In other destinations the terminator is just a character for text() to place or drop.
    if (state().destination != Destination::Text)
        return text(QStringView(&terminator, 1));
    // A hidden paragraph end joins the text before and after it into one paragraph.
    if (state().chars.hidden)
        return true;
    // The terminator goes in before the paragraph is finished, so it carries the paragraph's style
    // too.
    if (!character(terminator))
        return false;
    finishParagraph();
    return true;
}

void Parser::finishParagraph()
{
    // The text held so far belongs to the cell's paragraph and must end in the formatting saved
    // with it. After that m_para is empty and the call below does nothing.
    if (m_pendingCellBreak) {
        m_pendingCellBreak = false;
        finishParagraph(m_pendingCellPara);
    }
    finishParagraph(m_stack.back().para);
}

// Moves m_para to the result run by run, with the paragraph's style added to each run's
// attributes. An empty paragraph leaves nothing behind.
void Parser::finishParagraph(const ParaState &para)
{
    if (m_para.isEmpty())
        return;
    const QVariant style = paragraphStyleValue(para);
    for (size_t i = 0; i < m_paraRuns.size(); ++i) {
        const qsizetype start = m_paraRuns[i].start;
        const qsizetype stop = i + 1 < m_paraRuns.size() ? m_paraRuns[i + 1].start : m_para.size();
        // Runs without characters are passed over.
        if (stop <= start)
            continue;
        QVariantMap attributes = m_paraRuns[i].attributes;
        if (style.isValid())
            attributes.insert(ParagraphStyleAttributeName, style);
        m_result.append(AttributedString(m_para.sliced(start, stop - start), attributes));
    }
    m_para.clear();
    m_paraRuns.clear();
    // The next paragraph opens its first run afresh.
    m_charsDirty = true;
    // The cached map is dropped so that the next paragraph builds its attributes anew.
    m_runAttributes.clear();
}

bool Parser::resolvePendingCellBreak()
{
    if (!m_pendingCellBreak)
        return true;
    // The paragraph ended inside a cell is followed by more of the cell:
    // it ends now, in the formatting it had.
    m_pendingCellBreak = false;
    finishParagraph(m_pendingCellPara);
    return true;
}

void Parser::dropTrailing(char16_t c)
{
    if (m_para.isEmpty() || m_para.back() != QChar(c))
        return;
    m_para.chop(1);
    // Keeps the count in step, since the character was counted when it was added.
    --m_length;
    // A run that held just the dropped character now starts at or past the end. When "A" and a
    // line feed are cut to length 1, a run starting at 1 goes and one starting at 0 stays.
    while (!m_paraRuns.empty() && m_paraRuns.back().start >= m_para.size())
        m_paraRuns.pop_back();
    m_charsDirty = true;
    m_runAttributes.clear();
}

void Parser::finishPicture(Picture &picture)
{
    // The \pict group is already popped, so this looks at the text around the picture. Pictures in
    // skipped or hidden text and those without data leave no trace.
    if (state().destination != Destination::Text || state().chars.hidden || picture.bytes.isEmpty())
        return;
    // Each picture's header is looked at, so their number is bounded too.
    if (++m_picturesTried > m_limits.maxPictures)
        return;
    QBuffer buffer(&picture.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format is read from the picture's data; PNG and JPEG are the two accepted.
    const QByteArray format = reader.format();
    const bool png = format == "png";
    const bool jpeg = format == "jpeg" || format == "jpg";
    if (!png && !jpeg)
        return;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return;
    // The decoded image must fit QImageReader's allocation limit (four bytes
    // a pixel), or the cell could never show it.
    const int limitMB = QImageReader::allocationLimit();
    // The product is taken in 64 bits because it can exceed an int. With a limit of 128 MB, 5000
    // by 5000 pixels need 100,000,000 bytes and pass, while 6000 by 6000 need 144,000,000 and are
    // left out. A limit of 0 means no limit.
    if (limitMB > 0 && qint64(size.width()) * size.height() * 4 > qint64(limitMB) * 1024 * 1024)
        return;
    ++m_pictureCount;
    const QString name = QStringLiteral("image%1.%2").arg(m_pictureCount).arg(png ? u"png" : u"jpg");
    auto attachment = std::make_shared<TextAttachment>(std::make_shared<FileWrapper>(picture.bytes, name));
    // Must come before m_para.size() is used as the run's start, as it may finish the paragraph
    // and empty m_para.
    resolvePendingCellBreak();
    if (!checkLength(1))
        return;
    QVariantMap attributes = currentCharAttributes();
    attributes.insert(AttachmentAttributeName, QVariant::fromValue(attachment));
    // The picture becomes one attachment character in a run of its own. Setting the dirty flag
    // afterwards makes the next text open another run, so the attachment does not spread to it.
    m_paraRuns.push_back({m_para.size(), attributes});
    m_para.append(QChar(AttachmentCharacter));
    m_charsDirty = true;
    m_runAttributes.clear();
}

void Parser::finishGraphicName()
{
    const QString name = m_graphicName.trimmed();
    // Name and depth are reset before the early returns, or a later picture reference would be
    // taken for a nested one and skipped.
    m_graphicName.clear();
    m_graphicDepth = -1;
    if (state().destination != Destination::Text || state().chars.hidden)
        return;
    // Set even when no file is found below: the fallback character is dropped either way.
    m_skipGraphicFallback = true;
    if (!m_resolver || name.isEmpty())
        return;
    // The resolver answers null for a name it cannot supply, and the text then goes on without an
    // attachment.
    FileWrapperRef file = m_resolver(name);
    if (!file)
        return;
    resolvePendingCellBreak();
    if (!checkLength(1))
        return;
    QVariantMap attributes = currentCharAttributes();
    attributes.insert(AttachmentAttributeName, QVariant::fromValue(std::make_shared<TextAttachment>(file)));
    m_paraRuns.push_back({m_para.size(), attributes});
    m_para.append(QChar(AttachmentCharacter));
    m_charsDirty = true;
    m_runAttributes.clear();
}

// The arguments of a field instruction: words and quoted strings, with
// switches ("\l") as words of their own.
QStringList instructionArguments(const QString &instruction)
{
    // For example, HYPERLINK \l "part two" gives three arguments: HYPERLINK, \l and part two.
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = instruction.size();
    while (i < n) {
        while (i < n && instruction.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        QString word;
        // Quotes keep spaces together and are removed. An empty pair still adds an empty argument,
        // and a string without its closing quote runs to the end.
        if (instruction.at(i) == u'"') {
            ++i;
            while (i < n && instruction.at(i) != u'"')
                word.append(instruction.at(i++));
            // Steps over the closing quote. If there is none the index ends up past the length,
            // which the loop conditions allow for.
            ++i;
        } else {
            // A quote also ends a bare word, so text directly followed by a quoted string makes
            // two arguments.
            while (i < n && !instruction.at(i).isSpace() && instruction.at(i) != u'"')
                word.append(instruction.at(i++));
        }
        out.append(word);
    }
    return out;
}

void Parser::beginFieldResult()
{
    // The result is shown as text whatever the instruction was; a hyperlink merely adds its
    // attributes.
    state().destination = Destination::Text;
    if (m_fields.empty())
        return;
    Field &field = m_fields.back();
    // Worked out once: a field may hold many results.
    if (!field.resolved) {
        field.resolved = true;
        const QStringList arguments = instructionArguments(field.instruction);
        // Other kinds of field end here with an empty link, and since the field is marked resolved
        // its later results are not parsed again.
        if (arguments.isEmpty() || arguments.front().compare(u"HYPERLINK", Qt::CaseInsensitive) != 0)
            return;
        QString target;
        QString location;
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            const QString &a = arguments.at(i);
            if (a.startsWith(u'\\') && a.size() == 2) {
                const QChar flag = a.at(1).toLower();
                // These three switches take the next argument with them. The one after \t is not
                // used, but it has to be stepped over or it would be taken for the target.
                if (i + 1 < arguments.size() && (flag == u'l' || flag == u'o' || flag == u't')) {
                    if (flag == u'l')
                        location = arguments.at(i + 1);
                    else if (flag == u'o')
                        field.toolTip = arguments.at(i + 1);
                    ++i;
                }
            } else if (target.isEmpty()) {
                target = a;
            }
        }
        // A location is joined as a fragment: "a.html" with \l "x" gives "a.html#x", and a
        // location alone gives "#x".
        if (!location.isEmpty())
            target += u'#' + location;
        if (!target.isEmpty() && QUrl(target).isValid())
            field.link = target;
        else
            field.toolTip.clear();
    }
    if (field.link.isEmpty())
        return;
    // Set on the result's group, so the link ends when that group closes.
    state().chars.link = field.link;
    state().chars.toolTip = field.toolTip;
    setCharsDirty();
}

// Reads a control word, its optional number and the delimiter after it. The pointer enters on the
// backslash and leaves at the first byte that is not part of the word.
bool Parser::controlWord(const char *&p, const char *end)
{
    ++p;   // the backslash
    if (p >= end)
        return true;
    const char c = *p;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
        ++p;
        return controlSymbol(c, p, end);
    }
    const char *nameStart = p;
    while (p < end && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
        ++p;
    const std::string_view name(nameStart, size_t(p - nameStart));
    bool hasParam = false;
    bool negative = false;
    qint64 value = 0;
    // The minus belongs to the word if a digit follows; otherwise it is left in place as text.
    if (p < end && *p == '-' && p + 1 < end && p[1] >= '0' && p[1] <= '9') {
        negative = true;
        ++p;
    }
    while (p < end && *p >= '0' && *p <= '9') {
        hasParam = true;
        // Growth stops once the value reaches the int maximum, so it cannot overflow 64 bits, but
        // the remaining digits are still consumed. The value is then cut to the int range.
        if (value < 0x7FFFFFFF)
            value = value * 10 + (*p - '0');
        ++p;
    }
    // One space is the delimiter and disappears; a second one is text.
    if (p < end && *p == ' ')
        ++p;
    value = std::min<qint64>(value, 0x7FFFFFFF);
    const int param = int(negative ? -value : value);
    if (!flushBytes())
        return false;
    // A whole control word counts as one fallback character and has no effect. The \bin word goes
    // on to applyWord() all the same, because the data after it must be stepped over.
    if (m_skip > 0 && name != "bin") {
        --m_skip;
        return true;
    }
    return applyWord(name, hasParam, param, p, end);
}

bool Parser::controlSymbol(char c, const char *&p, const char *end)
{
    if (c == '\'') {
        // \'hh: one byte of the current code page.
        auto hex = [](char h) -> int {
            if (h >= '0' && h <= '9')
                return h - '0';
            if (h >= 'a' && h <= 'f')
                return h - 'a' + 10;
            if (h >= 'A' && h <= 'F')
                return h - 'A' + 10;
            return -1;
        };
        int byte = 0;
        int digits = 0;
        // Up to two digits are read. A single digit stands for a byte of its own, and none at all
        // makes the symbol do nothing.
        while (digits < 2 && p < end && hex(*p) >= 0) {
            byte = byte * 16 + hex(*p);
            ++p;
            ++digits;
        }
        if (digits == 0)
            return true;
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        if (byte < 0x80 && m_leadByte < 0) {
            if (state().destination == Destination::Picture)
                return true;
            return character(char16_t(byte));
        }
        // A byte below 0x80 gets here if a lead byte is waiting, as the second half of its pair:
        // "\'83\'40".
        return highByte(uchar(byte));
    }
    if (!flushBytes())
        return false;
    if (m_skip > 0) {
        --m_skip;
        return true;
    }
    switch (c) {
    case '\\':
    case '{':
    case '}':
        if (state().destination == Destination::Picture)
            return true;
        return character(char16_t(c));
    case '~':
        // A no-break space; the next two symbols are the soft hyphen and the non-breaking hyphen.
        return character(u'\u00A0');
    case '-':
        return character(u'\u00AD');
    case '_':
        return character(u'\u2011');
    case '*':
        // Applies to the next control word that is carried out; an opening or closing brace
        // cancels it.
        m_ignorable = true;
        return true;
    case '\r':
    case '\n':
        // A backslash before a line break ends the paragraph, as \par does outside a table.
        return endParagraph(u'\n');
    default:
        return true;
    }
}

bool Parser::applyWord(std::string_view name, bool hasParam, int param, const char *&p, const char *end)
{
    // Read and cleared at once, so that the mark affects this one word.
    const bool ignorable = m_ignorable;
    m_ignorable = false;
    GroupState &s = state();
    const auto &table = wordTable();
    const auto found = table.find(name);
    if (found == table.end()) {
        // In "{\*\foo text}" the unknown word drops the group; in "{\foo text}" the word alone is
        // ignored and "text" is kept.
        if (ignorable)
            s.destination = Destination::Skip;
        return true;
    }
    const Word word = found->second;
    // Handled before the check for skipped groups: the bytes may contain braces and backslashes,
    // which would upset the group structure if they were read as RTF.
    if (word.op == Op::Bin) {
        // \binN: N bytes of binary data follow.
        const qsizetype length = hasParam ? std::max(param, 0) : 0;
        // Compared with the bytes that remain, so the pointer is not moved past the end even
        // briefly.
        if (length > end - p)
            return fail(QStringLiteral("A \\bin length in the RTF data runs past the end of the data."));
        // The word and its data together count as one fallback character.
        if (m_skip > 0) {
            --m_skip;
        } else if (s.destination == Destination::Picture) {
            Picture &picture = m_pictures.back();
            if (picture.bytes.size() + length > m_limits.maxPictureBytes
                || m_pictureTotal + length > m_limits.maxTextLength)
                return fail(QStringLiteral("A picture in the RTF data is larger than %1 bytes.")
                                .arg(m_limits.maxPictureBytes));
            picture.bytes.append(p, length);
            m_pictureTotal += length;
        }
        p += length;
        return true;
    }
    // No word can bring a skipped group back; its destination lasts until the closing brace.
    if (s.destination == Destination::Skip)
        return true;
    // Switch words without a number turn on: \b gives 1 and \b0 gives 0.
    const int on = hasParam ? param : 1;
    CharState &chars = s.chars;
    ParaState &para = s.para;
    auto charChange = [this] { setCharsDirty(); };

    switch (word.op) {
    case Op::Rtf:
        break;
    case Op::Ansi:
        m_documentEncoding = StringEncodingWindowsLatin1;
        break;
    case Op::Mac:
        m_documentEncoding = StringEncodingMacRoman;
        break;
    case Op::Pc:
        m_documentEncoding = StringEncodingDOSLatinUS;
        break;
    case Op::Pca:
        m_documentEncoding = StringEncodingDOSLatin1;
        break;
    case Op::AnsiCodePage:
        // An unknown or unavailable code page leaves the encoding set so far.
        if (const StringEncoding e = encodingForCodePage(param); e != kStringEncodingInvalid)
            m_documentEncoding = e;
        break;
    case Op::DefaultFont:
        m_defaultFont = param;
        // Text without a font of its own uses the default font, so its attributes may change.
        charChange();
        break;
    case Op::UnicodeSkip:
        s.unicodeSkip = std::clamp(param, 0, 16);
        break;
    case Op::Unicode: {
        int code = param;
        // RTF writes the code as a signed 16-bit number: -3913 + 65536 = 61623, which is 0xF0B7.
        // Characters beyond 16 bits come as two such words, whose halves end up side by side in
        // the text.
        if (code < 0)
            code += 65536;
        if (code < 0 || code > 0xFFFF)
            code = 0xFFFD;
        const bool ok = s.destination == Destination::Picture ? true : character(char16_t(code));
        m_skip = s.unicodeSkip;
        return ok;
    }
    case Op::FontTable:
        s.destination = Destination::FontTable;
        m_fontEntry = -1;
        m_fontName.clear();
        break;
    case Op::ColorTable:
        s.destination = Destination::ColorTable;
        m_red = m_green = m_blue = 0;
        m_colorSet = false;
        break;
    case Op::SkipDestination:
        s.destination = Destination::Skip;
        break;
    case Op::Picture:
        // A picture inside another picture, a field instruction or a table of fonts is skipped, so
        // it makes no entry.
        if (s.destination != Destination::Text) {
            s.destination = Destination::Skip;
            break;
        }
        s.destination = Destination::Picture;
        // Picture and depth are pushed together, and popGroup() removes them together.
        m_pictures.emplace_back();
        m_pictureDepths.push_back(int(m_stack.size()) - 1);
        break;
    case Op::ShapePicture:
        break;   // holds the \pict to show
    case Op::Field:
        if (s.destination == Destination::Text) {
            Field field;
            field.depth = int(m_stack.size()) - 1;
            m_fields.push_back(field);
        }
        break;
    case Op::FieldInstruction:
        // Without an open field there is nothing to hold the instruction.
        s.destination = m_fields.empty() ? Destination::Skip : Destination::FieldInstruction;
        break;
    case Op::FieldResult:
        if (s.destination == Destination::Text || s.destination == Destination::FieldInstruction)
            beginFieldResult();
        break;
    case Op::NeXTGraphic:
        // One reference is read at a time; one nested in it is skipped.
        if (s.destination == Destination::Text && m_graphicDepth < 0) {
            s.destination = Destination::GraphicName;
            m_graphicDepth = int(m_stack.size()) - 1;
            m_graphicName.clear();
        } else {
            s.destination = Destination::Skip;
        }
        break;
    case Op::Font:
        // Inside the font table \f begins an entry; elsewhere it selects a font for the text.
        if (s.destination == Destination::FontTable) {
            m_fontEntry = param;
            m_fontName.clear();
            // Creates the entry if it is new, so the number is known even when no name follows.
            m_fonts[param];
        } else {
            chars.font = param;
            charChange();
        }
        break;
    case Op::FontCharset:
        if (s.destination == Destination::FontTable && m_fontEntry >= 0)
            m_fonts[m_fontEntry].charset = param;
        break;
    case Op::FontCodePage:
        if (s.destination == Destination::FontTable && m_fontEntry >= 0)
            m_fonts[m_fontEntry].codePage = param;
        break;
    case Op::Red:
        m_red = param;
        m_colorSet = true;
        break;
    case Op::Green:
        m_green = param;
        m_colorSet = true;
        break;
    case Op::Blue:
        m_blue = param;
        m_colorSet = true;
        break;
    case Op::Plain: {
        const QString link = chars.link;
        const QString toolTip = chars.toolTip;
        // Also ends hidden text and returns the size to 24 half points.
        chars = CharState();
        chars.link = link;   // a field's link outlasts formatting resets inside it
        chars.toolTip = toolTip;
        charChange();
        break;
    }
    case Op::Bold:
        chars.bold = on != 0;
        charChange();
        break;
    case Op::Italic:
        chars.italic = on != 0;
        charChange();
        break;
    case Op::Hidden:
        chars.hidden = on != 0;
        charChange();
        break;
    case Op::Underline:
        chars.underline = on ? UnderlineStyleSingle : UnderlineStyleNone;
        charChange();
        break;
    case Op::UnderlineDotted:
        chars.underline = on ? UnderlineStyleSingle | UnderlinePatternDot : 0;
        charChange();
        break;
    case Op::UnderlineDash:
        chars.underline = on ? UnderlineStyleSingle | UnderlinePatternDash : 0;
        charChange();
        break;
    case Op::UnderlineDashDot:
        chars.underline = on ? UnderlineStyleSingle | UnderlinePatternDashDot : 0;
        charChange();
        break;
    case Op::UnderlineDashDotDot:
        chars.underline = on ? UnderlineStyleSingle | UnderlinePatternDashDotDot : 0;
        charChange();
        break;
    case Op::UnderlineDouble:
        chars.underline = on ? UnderlineStyleDouble : 0;
        charChange();
        break;
    case Op::UnderlineThick:
        chars.underline = on ? UnderlineStyleThick : 0;
        charChange();
        break;
    case Op::UnderlineWord:
        chars.underline = on ? UnderlineStyleSingle | UnderlineByWord : 0;
        charChange();
        break;
    case Op::UnderlineNone:
        chars.underline = 0;
        charChange();
        break;
    case Op::UnderlineColor:
        chars.underlineColor = param;
        charChange();
        break;
    case Op::Strike:
        chars.strike = on ? UnderlineStyleSingle : 0;
        charChange();
        break;
    case Op::StrikeDouble:
        chars.strike = on ? UnderlineStyleDouble : 0;
        charChange();
        break;
    case Op::ForeColor:
        chars.foreground = param;
        charChange();
        break;
    case Op::BackColor:
        chars.background = param;
        charChange();
        break;
    case Op::Super:
        chars.superscript = on ? 1 : 0;
        charChange();
        break;
    case Op::Sub:
        chars.superscript = on ? -1 : 0;
        charChange();
        break;
    case Op::NoSuperSub:
        chars.superscript = 0;
        charChange();
        break;
    case Op::Up:
        // The default of 6 half points is 3 points.
        chars.baselineHalfPoints = std::clamp(hasParam ? param : 6, -3276, 3276);
        charChange();
        break;
    case Op::Down:
        chars.baselineHalfPoints = -std::clamp(hasParam ? param : 6, -3276, 3276);
        charChange();
        break;
    case Op::FontSize:
        chars.halfPoints = clampedHalfPoints(hasParam ? param : 24);
        charChange();
        break;
    case Op::KernTwips:
        chars.kernTwips = std::clamp(param, -32767, 32767);
        charChange();
        break;
    case Op::KernQuarterPoints:
        // A quarter point is 5 twips. The limit of 6553 gives at most 32765, inside the range
        // \expndtw is held to.
        chars.kernTwips = std::clamp(param, -6553, 6553) * 5;
        charChange();
        break;
    case Op::Pard:
        // Clears tab stops, line spacing and the table mark along with the rest.
        para = ParaState();
        break;
    case Op::AlignLeft:
        para.alignment = TextAlignment::Left;
        para.isDefault = false;
        break;
    case Op::AlignRight:
        para.alignment = TextAlignment::Right;
        para.isDefault = false;
        break;
    case Op::AlignCenter:
        para.alignment = TextAlignment::Center;
        para.isDefault = false;
        break;
    case Op::AlignJustified:
        para.alignment = TextAlignment::Justified;
        para.isDefault = false;
        break;
    case Op::LeftIndent:
        // The bounds keep the sum of left and first-line indent, taken later, well within an int.
        para.leftIndent = std::clamp(param, -0xFFFFF, 0xFFFFF);
        para.isDefault = false;
        break;
    case Op::RightIndent:
        para.rightIndent = std::clamp(param, -0xFFFFF, 0xFFFFF);
        para.isDefault = false;
        break;
    case Op::FirstIndent:
        para.firstIndent = std::clamp(param, -0xFFFFF, 0xFFFFF);
        para.isDefault = false;
        break;
    case Op::SpaceBefore:
        para.spaceBefore = std::clamp(param, 0, 0xFFFFF);
        para.isDefault = false;
        break;
    case Op::SpaceAfter:
        para.spaceAfter = std::clamp(param, 0, 0xFFFFF);
        para.isDefault = false;
        break;
    case Op::LineSpacing:
        // \sl0 and RTF's "auto" value 1000 both mean single spacing.
        para.lineSpacing = param == 1000 ? 0 : std::clamp(param, -0xFFFFF, 0xFFFFF);
        para.isDefault = false;
        break;
    case Op::LineMultiple:
        para.lineMultiple = on != 0;
        para.isDefault = false;
        break;
    case Op::TabRight:
        // Just remembered for the next stop, so the paragraph does not count as changed yet.
        para.nextTabType = TextTab::Right;
        break;
    case Op::TabCenter:
        para.nextTabType = TextTab::Center;
        break;
    case Op::TabDecimal:
        para.nextTabType = TextTab::Decimal;
        break;
    case Op::TabStop:
    case Op::BarTab:
        if (para.tabs.size() < kMaxTabStops)
            para.tabs.append(TextTab{para.nextTabType, twips(std::clamp(param, 0, 0xFFFFF))});
        para.nextTabType = TextTab::Left;
        para.isDefault = false;
        break;
    case Op::RtlPar:
        para.direction = WritingDirection::RightToLeft;
        para.isDefault = false;
        break;
    case Op::LtrPar:
        para.direction = WritingDirection::LeftToRight;
        para.isDefault = false;
        break;
    case Op::InTable:
        para.inTable = true;
        break;
    case Op::Par:
        if (s.destination == Destination::Text && para.inTable && !chars.hidden) {
            // A cell's last paragraph ends with its \cell, not with a line:
            // "{\pard\intbl A\par}\cell" is "A" and a tab.
            if (!resolvePendingCellBreak() || !character(u'\n'))
                return false;
            m_pendingCellBreak = true;
            // From here on, \cell and \row drop the line feed just added, while other text makes
            // prepareRun() finish the paragraph in this formatting.
            m_pendingCellPara = para;
            return true;
        }
        return endParagraph(u'\n');
    case Op::Line:
        // U+2028 breaks the line without ending the paragraph.
        return character(u'\u2028');
    case Op::Tab:
        return character(u'\t');
    case Op::Cell:
        // The flag is cleared before the line feed is dropped, or the tab added next would make
        // prepareRun() finish the paragraph after all.
        if (s.destination == Destination::Text && m_pendingCellBreak) {
            m_pendingCellBreak = false;
            dropTrailing(u'\n');
        }
        return character(u'\t');
    case Op::Row:
        // "a\cell b\cell\row": the cells' tabs separate, the row ends the line.
        if (s.destination == Destination::Text) {
            if (m_pendingCellBreak) {
                m_pendingCellBreak = false;
                dropTrailing(u'\n');
            }
            // The last cell's tab gives way to the line end: "a", tab, "b", tab becomes "a", tab,
            // "b", line feed.
            dropTrailing(u'\t');
        }
        return endParagraph(u'\n');
    case Op::Page:
        return character(u'\f');
    case Op::Character:
        return character(word.character);
    case Op::PngBlip:
        if (s.destination == Destination::Picture)
            m_pictures.back().png = true;
        break;
    case Op::JpegBlip:
        if (s.destination == Destination::Picture)
            m_pictures.back().jpeg = true;
        break;
    case Op::Bin:
        break;
    }
    return true;
}

} // namespace

std::optional<AttributedString> RTFReader::read(const QByteArray &data, QString *error)
{
    // Uses the default limits and gives no resolver of its own.
    return read(data, error, Limits());
}

std::optional<AttributedString> RTFReader::read(const QByteArray &data, QString *error, const Limits &limits,
                                                const AttachmentResolver &resolver)
{
    // The parser refers to the caller's data and resolver, which stay alive through this call.
    Parser parser(data, limits, resolver);
    return parser.parse(error);
}

// Reads the TXT.rtf in a folder and lets the picture references in it load files from the same
// folder. A missing folder or text file, or one that is too large, gives no value and a message.
std::optional<AttributedString> RTFReader::readRTFD(const QString &folderPath, QString *error)
{
    const QDir folder(folderPath);
    // Empty when the folder does not exist. It has links and relative parts resolved, so it can be
    // compared with the resolved place of a picture.
    const QString canonicalFolder = QFileInfo(folderPath).canonicalFilePath();
    QFile file(folder.filePath(QStringLiteral("TXT.rtf")));
    if (canonicalFolder.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The RTFD folder \"%1\" has no readable TXT.rtf.").arg(folderPath);
        return std::nullopt;
    }
    const Limits limits;
    // Allows four bytes of RTF for each character of the text limit and is tested before the file
    // is read into memory.
    if (file.size() > limits.maxTextLength * 4) {
        if (error)
            *error = QStringLiteral("The RTF text of \"%1\" is too large.").arg(folderPath);
        return std::nullopt;
    }
    const QByteArray data = file.readAll();
    // The captures are references to locals, which is enough because the resolver is used during
    // the read() call below and not kept.
    const AttachmentResolver resolver = [&folder, &canonicalFolder, &limits](const QString &name) -> FileWrapperRef {
        // A reference must be a bare file name. Null is not an error: the text is read on without
        // that picture.
        if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == u"." || name == u"..")
            return nullptr;
        const QFileInfo info(folder.filePath(name));
        if (!info.isFile() || info.size() > limits.maxPictureBytes)
            return nullptr;
        // The resolved file must lie directly in the resolved folder, so a link to another file
        // beside it still works.
        if (QFileInfo(info.canonicalFilePath()).absolutePath() != canonicalFolder)
            return nullptr;   // a link out of the folder
        QFile picture(info.filePath());
        if (!picture.open(QIODevice::ReadOnly))
            return nullptr;
        // The read is limited as well as the size tested above, which bounds the memory used
        // should the file grow in between.
        return std::make_shared<FileWrapper>(picture.read(limits.maxPictureBytes), name);
    };
    return read(data, error, limits, resolver);
}

} // namespace kit

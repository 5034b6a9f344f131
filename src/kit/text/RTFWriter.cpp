/*
 * Turns a range of an attributed string into RTF bytes in one pass. For each character, paragraph
 * settings come first, then the link field is closed or opened, then changed character formatting,
 * then the character itself, so that each piece lands in the right RTF group. Fonts and colours
 * get their table indexes as runs are met, so the body is collected in m_body and the header with
 * its tables is put in front at the end. m_format mirrors what a reader has in effect, which lets
 * the output hold differences instead of full formatting.
 */
#include "kit/text/RTFWriter.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/RTFCodePages_p.h"
#include "kit/text/TextAttachment.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QUrl>

#include <cmath>

namespace kit {

namespace {

// Character formatting as written: font-table and colour-table indexes
// (colour 0 is "auto", no colour).
struct CharFormat
{
    // The defaults are the state a reader starts in: font 0 through \deff0, and 24 half-points,
    // which is 12 points. applyFormat() writes differences against them, so a default that departs
    // from RTF's own would lose formatting at the start of the text.
    int font = 0;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    // The attribute's raw bits, style and pattern together; applyFormat() picks the control word.
    int underline = 0;
    int underlineColor = 0;
    int strike = 0;
    int foreground = 0;
    int background = 0;
    int superscript = 0;
    int baselineHalfPoints = 0;
    int kernTwips = 0;

    bool operator==(const CharFormat &) const = default;
};

// Both members are compared, so neighbouring text with the same address but another tool tip gets
// a field of its own.
struct LinkTarget
{
    QString url;
    QString toolTip;
    bool operator==(const LinkTarget &) const = default;
};

// A twip is a twentieth of a point: 12.5 points give 250. The clamp comes before the cast because
// converting a double outside int's range is undefined.
int roundedTwips(double points)
{
    const double t = std::round(points * 20.0);
    return int(std::clamp(t, -2.0e9, 2.0e9));
}

// The Windows Latin 1 byte of each character that has one.
const QHash<char16_t, uchar> &windowsLatin1Bytes()
{
    static const QHash<char16_t, uchar> bytes = [] {
        QHash<char16_t, uchar> map;
        if (const CodePageTable *table = singleByteTable(StringEncodingWindowsLatin1)) {
            for (int b = 0x80; b < 0x100; ++b) {
                if ((*table)[b] != 0xFFFD)
                    map.insert((*table)[b], uchar(b));
            }
        }
        return map;
    }();
    return bytes;
}

// One object makes one document: the body, the tables and the reader state accumulate, so write()
// is good for a single call. The text is held by reference and must outlive the object.
class Writer
{
public:
    Writer(const AttributedString &text, Range range) : m_text(text), m_range(range) {}

    QByteArray write();

private:
    // A control word runs on until a character that cannot belong to it. m_needSpace records that
    // a delimiter may be due; a backslash, brace or newline ends the word by itself, while
    // literal() has to add the space.
    void word(const char *name) { m_body += name; m_needSpace = true; }
    void word(const char *name, int param)
    {
        m_body += name;
        m_body += QByteArray::number(param);
        m_needSpace = true;
    }
    // After \b the letter x must go out as "\b x", because "\bx" would be another control word.
    // The reader swallows that one space, so a literal space after a word comes out as two.
    void literal(char c)
    {
        if (m_needSpace) {
            m_body += ' ';
            m_needSpace = false;
        }
        m_body += c;
    }
    void unicode(char16_t c)
    {
        word("\\u", int(qint16(c)));
        m_body += '?';
        m_needSpace = false;
    }

    int fontIndex(const QString &family);
    int colorIndex(const QVariant &value);
    CharFormat formatFor(const QVariantMap &attributes);
    LinkTarget linkFor(const QVariantMap &attributes) const;
    void applyFormat(const CharFormat &format);
    void openLink(const LinkTarget &link);
    void closeLink();
    void paragraphStart(const QVariantMap &attributes);
    void writeParagraphStyle(const ParagraphStyle &style);
    void character(char16_t c, const QVariantMap &attributes);
    void attachment(const QVariantMap &attributes);
    static void escapedText(QByteArray &out, const QString &text);

    const AttributedString &m_text;
    Range m_range;
    QByteArray m_body;
    bool m_needSpace = false;

    QStringList m_fonts;
    QHash<QString, int> m_fontIndexes;
    QList<QColor> m_colors;
    QHash<QRgb, int> m_colorIndexes;

    CharFormat m_format;        // what the reader has in effect now
    CharFormat m_savedFormat;   // outside the open link's group
    LinkTarget m_link;          // the open link, empty url for none
    // True from the start, so that a range beginning in mid-paragraph still gets its paragraph's
    // settings.
    bool m_atParagraphStart = true;
    // False until the first paragraph has been handled; m_paragraphStyle means nothing before
    // that.
    bool m_hasParagraphStyle = false;
    ParagraphStyle m_paragraphStyle;
};

int Writer::fontIndex(const QString &family)
{
    const auto it = m_fontIndexes.constFind(family);
    if (it != m_fontIndexes.constEnd())
        return *it;
    // The size before appending, so the first family gets 0; write() relies on this for \deff0.
    const int index = int(m_fonts.size());
    m_fonts.append(family);
    m_fontIndexes.insert(family, index);
    return index;
}

int Writer::colorIndex(const QVariant &value)
{
    if (!value.isValid())
        return 0;
    const QColor color = value.value<QColor>();
    if (!color.isValid())
        return 0;
    // Alpha is dropped, since the colour table holds just red, green and blue: a half-transparent
    // red shares the entry of the opaque one.
    const QRgb rgb = color.rgb() | 0xFF000000u;
    const auto it = m_colorIndexes.constFind(rgb);
    if (it != m_colorIndexes.constEnd())
        return *it;
    m_colors.append(QColor::fromRgb(rgb));
    const int index = int(m_colors.size());   // index 0 is "auto"
    m_colorIndexes.insert(rgb, index);
    return index;
}

// Reduces a run's attributes to values that can be compared. It also registers the fonts and
// colours it meets, so calling it for text that is not written would add needless table entries.
CharFormat Writer::formatFor(const QVariantMap &attributes)
{
    CharFormat f;
    const QVariant fontValue = attributes.value(FontAttributeName);
    const QFont font = fontValue.isValid() ? fontValue.value<QFont>() : defaultFont();
    f.font = fontIndex(font.family().isEmpty() ? defaultFont().family() : font.family());
    // A QFont sized in pixels reports a point size of -1; its pixel count is then taken as points.
    // A size of 13.5 points becomes 27.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() > 0 ? font.pixelSize() : 12.0;
    f.halfPoints = std::clamp(int(std::lround(points * 2.0)), 1, 3276);
    f.bold = font.bold();
    f.italic = font.italic();
    f.underline = attributes.value(UnderlineStyleAttributeName).toInt();
    if (f.underline)
        f.underlineColor = colorIndex(attributes.value(UnderlineColorAttributeName));
    f.strike = attributes.value(StrikethroughStyleAttributeName).toInt();
    f.foreground = colorIndex(attributes.value(ForegroundColorAttributeName));
    f.background = colorIndex(attributes.value(BackgroundColorAttributeName));
    const int superscript = attributes.value(SuperscriptAttributeName).toInt();
    // RTF has one level each way, so 2 becomes 1 and -3 becomes -1.
    f.superscript = superscript > 0 ? 1 : superscript < 0 ? -1 : 0;
    const double offset = attributes.value(BaselineOffsetAttributeName).toDouble();
    // NaN and infinity have no integer to round to, so they leave the offset at 0. An offset of 3
    // points gives 6.
    if (std::isfinite(offset))
        f.baselineHalfPoints = std::clamp(int(std::lround(offset * 2.0)), -3276, 3276);
    const double kern = attributes.value(KernAttributeName).toDouble();
    if (std::isfinite(kern))
        f.kernTwips = std::clamp(roundedTwips(kern), -32767, 32767);
    return f;
}

LinkTarget Writer::linkFor(const QVariantMap &attributes) const
{
    const QVariant value = attributes.value(LinkAttributeName);
    if (!value.isValid())
        return {};
    // The attribute may hold a QUrl or text that parses as one. An unusable value gives the empty
    // target, which equals m_link when no link is open.
    const QUrl url = value.metaType() == QMetaType::fromType<QUrl>() ? value.toUrl() : QUrl(value.toString());
    if (!url.isValid() || url.isEmpty())
        return {};
    return {QString::fromLatin1(url.toEncoded()), attributes.value(ToolTipAttributeName).toString()};
}

void Writer::applyFormat(const CharFormat &f)
{
    CharFormat &c = m_format;
    if (f == c)
        return;
    if (f.font != c.font)
        word("\\f", f.font);
    if (f.halfPoints != c.halfPoints)
        word("\\fs", f.halfPoints);
    if (f.bold != c.bold)
        word(f.bold ? "\\b" : "\\b0");
    if (f.italic != c.italic)
        word(f.italic ? "\\i" : "\\i0");
    if (f.underline != c.underline) {
        const int u = f.underline;
        if (u == 0)
            word("\\ulnone");
        else if ((u & 0xFF) == UnderlineStyleDouble)
            word("\\uldb");
        else if ((u & 0xFF) == UnderlineStyleThick)
            word("\\ulth");
        else if ((u & 0x0F00) == UnderlinePatternDot)
            word("\\uld");
        else if ((u & 0x0F00) == UnderlinePatternDash)
            word("\\uldash");
        else if ((u & 0x0F00) == UnderlinePatternDashDot)
            word("\\uldashd");
        else if ((u & 0x0F00) == UnderlinePatternDashDotDot)
            word("\\uldashdd");
        else if (u & UnderlineByWord)
            word("\\ulw");
        else
            word("\\ul");
    }
    if (f.underlineColor != c.underlineColor)
        word("\\ulc", f.underlineColor);
    if (f.strike != c.strike) {
        if (f.strike == 0)
            word("\\strike0");
        else if ((f.strike & 0xFF) == UnderlineStyleDouble)
            word("\\striked1");
        else
            word("\\strike");
    }
    if (f.foreground != c.foreground)
        word("\\cf", f.foreground);
    if (f.background != c.background) {
        word("\\cb", f.background);
        word("\\highlight", f.background);
    }
    if (f.superscript != c.superscript)
        word(f.superscript > 0 ? "\\super" : f.superscript < 0 ? "\\sub" : "\\nosupersub");
    if (f.baselineHalfPoints != c.baselineHalfPoints) {
        if (f.baselineHalfPoints >= 0)
            word("\\up", f.baselineHalfPoints);
        else
            word("\\dn", -f.baselineHalfPoints);
    }
    if (f.kernTwips != c.kernTwips)
        word("\\expndtw", f.kernTwips);
    c = f;
}

// Text inside a field instruction's quotes or a font name: RTF's escapes,
// \u for what is not ASCII, and no quotes (they would end the argument).
void Writer::escapedText(QByteArray &out, const QString &text)
{
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += char(c);
        } else if (c == '"' || c == ';') {
            out += '\'';
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            // The same form as unicode(), but into `out`, since font names go to the header and
            // not to m_body.
            out += "\\u" + QByteArray::number(int(qint16(c))) + '?';
        }
    }
}

// Opens three groups and closes one; the field and its result stay open for closeLink(). No other
// link may be open, as m_savedFormat holds a single level.
void Writer::openLink(const LinkTarget &link)
{
    // The instruction without a group of its own: a reader that prints a
    // field's instruction for "{HYPERLINK ...}" shows the result text for this.
    m_body += "{\\field{\\*\\fldinst HYPERLINK \"";
    escapedText(m_body, link.url);
    m_body += '"';
    if (!link.toolTip.isEmpty()) {
        // The field switch is \o, and RTF needs its backslash escaped, so two backslashes reach
        // the output.
        m_body += " \\\\o \"";
        escapedText(m_body, link.toolTip);
        m_body += '"';
    }
    m_body += "}{\\fldrslt";
    m_needSpace = true;
    m_savedFormat = m_format;
    m_link = link;
}

void Writer::closeLink()
{
    if (m_link.url.isEmpty())
        return;
    // The braces end the result and the field, and the reader returns to the format it had before
    // them. m_format has to follow, or applyFormat() would compare with formatting that is gone.
    m_body += "}}";
    m_needSpace = false;
    m_format = m_savedFormat;
    m_link = {};
}

// \pard first puts the paragraph back to RTF's defaults, so what follows needs to name just the
// departures from them.
void Writer::writeParagraphStyle(const ParagraphStyle &style)
{
    word("\\pard");
    switch (style.alignment()) {
    case TextAlignment::Left:
        word("\\ql");
        break;
    case TextAlignment::Right:
        word("\\qr");
        break;
    case TextAlignment::Center:
        word("\\qc");
        break;
    case TextAlignment::Justified:
        word("\\qj");
        break;
    case TextAlignment::Natural:
        break;
    }
    const int left = roundedTwips(style.headIndent());
    // \fi counts from \li, not from the margin: a head indent of 36 points with a first line at 18
    // gives \li720 and \fi-360.
    const int first = roundedTwips(style.firstLineHeadIndent()) - left;
    if (left)
        word("\\li", left);
    if (first)
        word("\\fi", first);
    // A negative tail indent is measured in from the right margin, which \ri takes as a positive
    // number: -36 gives \ri720.
    if (style.tailIndent() < 0)
        word("\\ri", roundedTwips(-style.tailIndent()));
    if (style.paragraphSpacingBefore() > 0)
        word("\\sb", roundedTwips(style.paragraphSpacingBefore()));
    if (style.paragraphSpacing() > 0)
        word("\\sa", roundedTwips(style.paragraphSpacing()));
    // A multiple takes precedence over the heights: 1.5 gives \sl360 with \slmult1, 240 being one
    // line. Without \slmult1 the sign decides: an exact height of 18 points gives \sl-360, a
    // minimum of 18 gives \sl360.
    if (style.lineHeightMultiple() > 0) {
        word("\\sl", int(std::lround(style.lineHeightMultiple() * 240.0)));
        word("\\slmult1");
    } else if (style.maximumLineHeight() > 0 && (style.minimumLineHeight() == style.maximumLineHeight()
                                                  || style.minimumLineHeight() <= 0)) {
        word("\\sl", -roundedTwips(style.maximumLineHeight()));
    } else if (style.minimumLineHeight() > 0) {
        word("\\sl", roundedTwips(style.minimumLineHeight()));
    }
    const QList<TextTab> tabs = style.tabStops();
    if (tabs != ParagraphStyle::defaultTabStops()) {
        for (const TextTab &tab : tabs) {
            // The kind applies to the next \tx, so it has to come first. A left tab is RTF's
            // default kind and needs no word.
            if (tab.type == TextTab::Right)
                word("\\tqr");
            else if (tab.type == TextTab::Center)
                word("\\tqc");
            else if (tab.type == TextTab::Decimal)
                word("\\tqdec");
            word("\\tx", std::max(0, roundedTwips(tab.location)));
        }
    }
    if (style.baseWritingDirection() == WritingDirection::RightToLeft)
        word("\\rtlpar");
    else if (style.baseWritingDirection() == WritingDirection::LeftToRight)
        word("\\ltrpar");
}

// Runs before the first character of a paragraph, whose attributes decide for the whole paragraph;
// a style that changes further on is not looked at.
void Writer::paragraphStart(const QVariantMap &attributes)
{
    m_atParagraphStart = false;
    // A link's group never spans paragraphs: paragraph settings made inside
    // a group would end with it.
    closeLink();
    const QVariant value = attributes.value(ParagraphStyleAttributeName);
    const ParagraphStyle style =
        value.isValid() ? value.value<ParagraphStyle>() : ParagraphStyle::defaultParagraphStyle();
    if (m_hasParagraphStyle && style == m_paragraphStyle)
        return;
    // A document starts out with default settings, so a default first paragraph writes nothing.
    // Later, settings carry over from paragraph to paragraph, and returning to the default takes a
    // \pard.
    if (m_hasParagraphStyle || style != ParagraphStyle::defaultParagraphStyle())
        writeParagraphStyle(style);
    m_paragraphStyle = style;
    m_hasParagraphStyle = true;
}

void Writer::attachment(const QVariantMap &attributes)
{
    const TextAttachmentRef attachment = attributes.value(AttachmentAttributeName).value<TextAttachmentRef>();
    // The early returns here leave m_body and m_needSpace as they were, so an attachment that
    // yields no picture adds nothing to the output.
    if (!attachment || !attachment->fileWrapper())
        return;
    QByteArray bytes = attachment->fileWrapper()->regularFileContents();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // PNG and JPEG bytes are embedded as they are, without decoding. Unrecognised data has an
    // empty format, and read() below then gives a null image.
    QByteArray format = reader.format();
    QSize size = reader.size();
    if (format != "png" && format != "jpeg") {
        // Other images go as PNG.
        QImage image = reader.read();
        if (image.isNull())
            return;
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        if (!image.save(&out, "PNG"))
            return;
        bytes = png;
        format = "png";
        size = image.size();
    }
    if (!size.isValid())
        return;
    m_body += "{\\pict";
    m_body += format == "png" ? "\\pngblip" : "\\jpegblip";
    m_body += "\\picw" + QByteArray::number(size.width()) + "\\pich" + QByteArray::number(size.height());
    // The goal size is in twips and counts one pixel as one point: 100 pixels give 2000. The
    // newline ends the last control word, which would otherwise take the first hex digits into its
    // number.
    m_body += "\\picwgoal" + QByteArray::number(size.width() * 20) + "\\pichgoal"
              + QByteArray::number(size.height() * 20) + '\n';
    static const char hex[] = "0123456789abcdef";
    const qsizetype start = m_body.size();
    m_body.reserve(start + bytes.size() * 2 + bytes.size() / 64 + 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        m_body += hex[b >> 4];
        m_body += hex[b & 15];
        // Breaks the line after 64 bytes, or 128 digits; line breaks between hex digits carry no
        // meaning in RTF.
        if (i % 64 == 63)
            m_body += '\n';
    }
    m_body += '}';
    m_needSpace = false;
}

void Writer::character(char16_t c, const QVariantMap &attributes)
{
    switch (c) {
    case '\\':
    case '{':
    case '}':
        // The backslash ends a pending control word by itself, and an escaped character needs no
        // delimiter after it.
        m_body += '\\';
        m_body += char(c);
        m_needSpace = false;
        return;
    case '\n':
        // The newline serves as the delimiter after \par and is not read as text. The next
        // paragraph's settings wait for its first character, so a final newline is not followed by
        // a \pard.
        word("\\par");
        m_body += '\n';
        m_needSpace = false;
        m_atParagraphStart = true;
        return;
    case '\t':
        word("\\tab");
        return;
    case 0x2028:
        word("\\line");
        return;
    case '\f':
        word("\\page");
        return;
    case 0x00A0:
        m_body += "\\~";
        m_needSpace = false;
        return;
    case 0x00AD:
        m_body += "\\-";
        m_needSpace = false;
        return;
    case 0x2011:
        m_body += "\\_";
        m_needSpace = false;
        return;
    case AttachmentCharacter:
        if (attributes.contains(AttachmentAttributeName))
            attachment(attributes);
        else
            unicode(c);
        return;
    default:
        break;
    }
    if (c >= 0x20 && c < 0x7F) {
        literal(char(c));
        return;
    }
    if (c >= 0x80) {
        const auto &bytes = windowsLatin1Bytes();
        const auto it = bytes.constFind(c);
        if (it != bytes.constEnd()) {
            static const char hex[] = "0123456789abcdef";
            m_body += "\\'";
            m_body += hex[*it >> 4];
            m_body += hex[*it & 15];
            m_needSpace = false;
            return;
        }
    }
    // Other control characters (CR, U+2029 ...) and all the rest: as they
    // are, so that reading gives back the same text.
    unicode(c);
    if (isParagraphSeparator(QChar(c)))
        m_atParagraphStart = true;
}

QByteArray Writer::write()
{
    // Cuts the range to the text, so one that reaches past the end is written as far as the text
    // goes.
    const Range range = intersection(m_range, Range(0, m_text.length()));
    const QString &string = m_text.string();
    // Claims index 0 for the default font before a run can take it.
    fontIndex(defaultFont().family());
    m_text.enumerateAttributes(range, [&](const QVariantMap &attributes, Range run, bool *) {
        const CharFormat format = formatFor(attributes);
        const LinkTarget link = linkFor(attributes);
        for (qsizetype i = run.location; i < run.end(); ++i) {
            // Paragraph settings belong outside a link's group and character formatting inside it,
            // which fixes this order. paragraphStart() closes the link, so one that spans two
            // paragraphs differs from the emptied m_link here and is opened again as a second
            // field.
            if (m_atParagraphStart)
                paragraphStart(attributes);
            if (!(link == m_link)) {
                closeLink();
                if (!link.url.isEmpty())
                    openLink(link);
            }
            applyFormat(format);
            character(string.at(i).unicode(), attributes);
        }
    });
    // A link that reaches the end of the range still has its two groups open.
    closeLink();

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (qsizetype i = 0; i < m_fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        escapedText(out, m_fonts.at(i));
        out += ";}";
    }
    // The lone semicolon is the empty entry 0, which is why colorIndex() counts from 1.
    out += "}\n{\\colortbl;";
    for (const QColor &color : m_colors)
        out += "\\red" + QByteArray::number(color.red()) + "\\green" + QByteArray::number(color.green()) + "\\blue"
               + QByteArray::number(color.blue()) + ';';
    out += "}\n";
    out += m_body;
    out += "}\n";
    return out;
}

} // namespace

QByteArray RTFWriter::write(const AttributedString &text)
{
    return write(text, Range(0, text.length()));
}

QByteArray RTFWriter::write(const AttributedString &text, Range range)
{
    return Writer(text, range).write();
}

} // namespace kit

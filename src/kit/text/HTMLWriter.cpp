/*
 * Turns a range of an attributed string into a self-contained HTML byte array. The public write()
 * clips the range and hands it to a Writer, which cuts the text into paragraphs, walks the
 * attribute runs of each and appends markup to one growing string, encoded as UTF-8 at the end.
 * Free helpers turn attributes into CSS and link text without touching that string. Text
 * characters are escaped as they are appended, while link and run CSS values pass through
 * escaped() before they enter a double-quoted attribute. Attachments become data URLs through
 * imageElement(), unless the caller's callback supplies other markup.
 */
#include "kit/text/HTMLWriter.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/TextAttachmentCell.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QUrl>

namespace kit {

namespace {

// Six significant digits keep rounding noise out of the CSS: 12.0 gives "12" and 0.1 + 0.2 gives
// "0.3". QString::number ignores the locale, so the decimal mark is a point, as CSS needs.
QString number(double value)
{
    return QString::number(value, 'g', 6);
}

QString cssColor(const QColor &color)
{
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    // Red at alpha 128 gives rgba(255,0,0,0.501961): the channels stay 0 to 255, but CSS wants
    // alpha as a fraction.
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(number(color.alphaF()));
}

// A family name as a CSS string: quoted, with quotes and backslashes escaped.
QString cssFamily(const QString &family)
{
    QString out;
    out.reserve(family.size() + 2);
    // Single quotes, because the result ends up inside a style attribute delimited by double
    // quotes. A family named O'Neil becomes 'O\'Neil'.
    out += u'\'';
    for (QChar c : family) {
        if (c == u'\'' || c == u'\\')
            out += u'\\';
        // Control characters and angle brackets are dropped rather than escaped, so the written
        // name can differ from the font's own.
        if (c.unicode() >= 0x20 && c != u'<' && c != u'>')
            out += c;
    }
    out += u'\'';
    return out;
}

QString paragraphCSS(const QVariantMap &attributes)
{
    // The margin shorthand must come first: the margin-left, margin-right, margin-top and
    // margin-bottom added below override it, and would be reset if it followed them. pre-wrap
    // keeps runs of spaces and tabs, which HTML would otherwise collapse.
    QString css = QStringLiteral("margin:0;white-space:pre-wrap");
    const QVariant value = attributes.value(ParagraphStyleAttributeName);
    if (!value.canConvert<ParagraphStyle>())
        return css;
    const ParagraphStyle style = value.value<ParagraphStyle>();
    switch (style.alignment()) {
    case TextAlignment::Right: css += QStringLiteral(";text-align:right"); break;
    case TextAlignment::Center: css += QStringLiteral(";text-align:center"); break;
    case TextAlignment::Justified: css += QStringLiteral(";text-align:justify"); break;
    case TextAlignment::Left: css += QStringLiteral(";text-align:left"); break;
    // Nothing is written, so the reader's default alignment follows the direction set at the end.
    case TextAlignment::Natural: break;
    }
    if (style.headIndent() > 0)
        css += QStringLiteral(";margin-left:%1pt").arg(number(style.headIndent()));
    // CSS counts text-indent from the margin, while both indents here count from the same edge.
    // With a head indent of 36 and a first-line indent of 18, the result is margin-left:36pt and
    // text-indent:-18pt, a hanging indent.
    if (style.firstLineHeadIndent() != style.headIndent())
        css += QStringLiteral(";text-indent:%1pt").arg(number(style.firstLineHeadIndent() - style.headIndent()));
    // A negative tail indent is a distance back from the trailing edge, so -20 becomes
    // margin-right:20pt. A positive one is a line width measured from the leading edge and gets no
    // CSS.
    if (style.tailIndent() < 0)
        css += QStringLiteral(";margin-right:%1pt").arg(number(-style.tailIndent()));
    if (style.paragraphSpacingBefore() > 0)
        css += QStringLiteral(";margin-top:%1pt").arg(number(style.paragraphSpacingBefore()));
    if (style.paragraphSpacing() > 0)
        css += QStringLiteral(";margin-bottom:%1pt").arg(number(style.paragraphSpacing()));
    // Both settings map to line-height, so only one can be written; the multiple wins over the
    // minimum height.
    if (style.lineHeightMultiple() > 0)
        css += QStringLiteral(";line-height:%1").arg(number(style.lineHeightMultiple()));
    else if (style.minimumLineHeight() > 0)
        css += QStringLiteral(";line-height:%1pt").arg(number(style.minimumLineHeight()));
    if (style.baseWritingDirection() == WritingDirection::RightToLeft)
        css += QStringLiteral(";direction:rtl");
    return css;
}

QString runCSS(const QVariantMap &attributes)
{
    QStringList css;
    const QVariant fontValue = attributes.value(FontAttributeName);
    if (fontValue.canConvert<QFont>()) {
        const QFont font = fontValue.value<QFont>();
        if (!font.family().isEmpty())
            css << QStringLiteral("font-family:") + cssFamily(font.family());
        // QFont reports -1 here when its size was set in pixels; no font-size is written then.
        if (font.pointSizeF() > 0)
            css << QStringLiteral("font-size:%1pt").arg(number(font.pointSizeF()));
        if (font.weight() != QFont::Normal)
            css << QStringLiteral("font-weight:%1").arg(int(font.weight()));
        if (font.italic())
            css << QStringLiteral("font-style:italic");
    }
    const QVariant foreground = attributes.value(ForegroundColorAttributeName);
    if (foreground.canConvert<QColor>() && foreground.value<QColor>().isValid())
        css << QStringLiteral("color:") + cssColor(foreground.value<QColor>());
    const QVariant background = attributes.value(BackgroundColorAttributeName);
    if (background.canConvert<QColor>() && background.value<QColor>().isValid())
        css << QStringLiteral("background-color:") + cssColor(background.value<QColor>());
    // Underline and strike-through are gathered into one declaration, since a second
    // text-decoration would replace the first.
    QStringList lines;
    // The low byte holds the line style and higher bits the dash pattern, so a value with pattern
    // bits alone draws no line.
    if (attributes.value(UnderlineStyleAttributeName).toInt() & 0xFF)
        lines << QStringLiteral("underline");
    if (attributes.value(StrikethroughStyleAttributeName).toInt() & 0xFF)
        lines << QStringLiteral("line-through");
    if (!lines.isEmpty())
        css << QStringLiteral("text-decoration:") + lines.join(u' ');
    // Superscript and baseline offset both need vertical-align, so the offset counts only where
    // the superscript level is zero.
    const int script = attributes.value(SuperscriptAttributeName).toInt();
    if (script > 0)
        css << QStringLiteral("vertical-align:super");
    else if (script < 0)
        css << QStringLiteral("vertical-align:sub");
    else if (const double offset = attributes.value(BaselineOffsetAttributeName).toDouble(); offset != 0.0)
        css << QStringLiteral("vertical-align:%1pt").arg(number(offset));
    if (const double kern = attributes.value(KernAttributeName).toDouble(); kern != 0.0)
        css << QStringLiteral("letter-spacing:%1pt").arg(number(kern));
    return css.join(u';');
}

// The link of a run as an absolute URL string, or empty. Only URLs with a
// scheme are written, so nothing resolves against where the HTML lands.
QString linkOf(const QVariantMap &attributes)
{
    const QVariant value = attributes.value(LinkAttributeName);
    // A link may be stored as a QUrl or as text to be parsed. A missing attribute gives an empty
    // URL, which is not valid, so the run gets no link.
    const QUrl url = value.typeId() == QMetaType::QUrl ? value.toUrl() : QUrl(value.toString());
    if (!url.isValid() || url.isRelative())
        return QString();
    return QString::fromUtf8(url.toEncoded());
}

// Holds the output of a single write() call, which starts the string afresh; the private methods
// only append to it, so the order of calls is the order of the markup.
class Writer
{
public:
    explicit Writer(const HTMLWriter::Options &options) : m_options(options) {}

    // The range must already lie inside the text, as string.at() is called without further checks.
    // An empty range gives a document with an empty body.
    QByteArray write(const AttributedString &text, Range range)
    {
        m_out = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head>\n"
                               "<body>\n");
        const QString &string = text.string();
        qsizetype paragraphStart = range.location;
        while (paragraphStart < range.end()) {
            qsizetype end = paragraphStart;
            while (end < range.end() && string.at(end) != u'\n' && string.at(end) != QChar(0x2029))
                ++end;
            paragraph(text, Range(paragraphStart, end - paragraphStart));
            // Steps over the separator, so "a\n\nb" gives three paragraphs, the middle one empty,
            // while "a\n" gives just one: the loop ends once the start reaches the range's end.
            paragraphStart = end + 1;
        }
        m_out += QStringLiteral("</body></html>\n");
        return m_out.toUtf8();
    }

private:
    void paragraph(const AttributedString &text, Range range)
    {
        // The paragraph's style is read from its first character alone; for an empty paragraph
        // that is its separator.
        const QVariantMap first = text.attributesAtIndex(std::min(range.location, text.length() - 1));
        m_out += QStringLiteral("<p style=\"%1\">").arg(paragraphCSS(first));
        // A <p> with no content would collapse to no height, so the break keeps the blank line
        // visible.
        if (range.length == 0)
            m_out += QStringLiteral("<br>");
        QString openLink;
        text.enumerateAttributes(range, [&](const QVariantMap &attributes, Range run, bool *) {
            const QString link = linkOf(attributes);
            // The anchor stays open across neighbouring runs with the same link, so a link that is
            // partly bold is one <a> around two spans. Each span closes within its own run, which
            // keeps the nesting valid when the anchor changes.
            if (link != openLink) {
                if (!openLink.isEmpty())
                    m_out += QStringLiteral("</a>");
                if (!link.isEmpty())
                    m_out += QStringLiteral("<a href=\"%1\">").arg(HTMLWriter::escaped(link));
                openLink = link;
            }
            const QString css = runCSS(attributes);
            if (!css.isEmpty())
                m_out += QStringLiteral("<span style=\"%1\">").arg(HTMLWriter::escaped(css));
            characters(text.string(), run, attributes);
            if (!css.isEmpty())
                m_out += QStringLiteral("</span>");
        });
        if (!openLink.isEmpty())
            m_out += QStringLiteral("</a>");
        m_out += QStringLiteral("</p>\n");
    }

    void characters(const QString &string, Range run, const QVariantMap &attributes)
    {
        for (qsizetype i = run.location; i < run.end(); ++i) {
            const QChar c = string.at(i);
            switch (c.unicode()) {
            case u'&': m_out += QStringLiteral("&amp;"); break;
            case u'<': m_out += QStringLiteral("&lt;"); break;
            case u'>': m_out += QStringLiteral("&gt;"); break;
            case u'"': m_out += QStringLiteral("&quot;"); break;
            case 0x2028: m_out += QStringLiteral("<br>"); break;
            // The CR of a CR LF pair stays in the paragraph's range and is dropped here; the line
            // feed alone ended the paragraph.
            case u'\r':
            case 0x000C:   // a page break: no meaning in a pasted document
                break;
            case AttachmentCharacter:
                attachment(attributes.value(AttachmentAttributeName).value<TextAttachmentRef>());
                break;
            default:
                if (c.unicode() < 0x20 && c != u'\t')
                    break;
                m_out += c;
            }
        }
    }

    void attachment(const TextAttachmentRef &attachment)
    {
        if (!attachment)
            return;
        if (m_options.attachmentHTML) {
            if (const std::optional<QString> html = m_options.attachmentHTML(attachment)) {
                // The callback's HTML is inserted as it stands, so it must do its own escaping. An
                // empty result also returns here, which is how it leaves the attachment out.
                m_out += *html;
                return;
            }
        }
        if (!attachment->fileWrapper())
            return;
        // A default QSizeF counts as empty, which makes imageElement() use the image's pixel size
        // when there is no custom cell.
        QSizeF size;
        if (attachment->hasCustomCell())
            size = attachment->attachmentCell()->cellSize();
        m_out += HTMLWriter::imageElement(attachment->fileWrapper()->regularFileContents(), size);
    }

    // A reference, so the options must outlive the Writer; HTMLWriter::write uses it only as a
    // temporary within one expression.
    const HTMLWriter::Options &m_options;
    QString m_out;
};

} // namespace

QByteArray HTMLWriter::write(const AttributedString &text)
{
    return write(text, Range(0, text.length()));
}

QByteArray HTMLWriter::write(const AttributedString &text, Range range, const Options &options)
{
    const Range clipped = intersection(range, Range(0, text.length()));
    // A range that misses the text is swapped for an empty one, so the caller still gets a
    // complete document.
    return Writer(options).write(text, clipped.isNotFound() ? Range(0, 0) : clipped);
}

QString HTMLWriter::imageElement(const QByteArray &bytes, QSizeF size)
{
    if (bytes.isEmpty())
        return QString();
    QBuffer buffer;
    // setData() has to come before open(), as QBuffer does not accept new data while it is open.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QByteArray png;
    QSize pixels;
    // PNG bytes are embedded unchanged, without decoding the pixels or encoding them again; only
    // the size is read. If it cannot be read, png stays empty and the result is an empty string.
    if (reader.format() == "png") {
        pixels = reader.size();
        if (pixels.isValid())
            png = bytes;
    } else {
        const QImage image = reader.read();
        if (image.isNull())
            return QString();
        pixels = image.size();
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        if (!image.save(&out, "PNG"))
            return QString();
    }
    if (png.isEmpty())
        return QString();
    // A size with either side zero or negative counts as empty, so the pixel size replaces both
    // sides.
    const QSizeF shown = size.isEmpty() ? QSizeF(pixels) : size;
    // Chained arg() calls work here because base64 text holds no percent sign that a later call
    // could take for a placeholder.
    return QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\" alt=\"\">")
        .arg(QString::fromLatin1(png.toBase64()))
        .arg(qRound(shown.width()))
        .arg(qRound(shown.height()));
}

// Single quotes pass through unchanged, so a value escaped here belongs in element text or a
// double-quoted attribute.
QString HTMLWriter::escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace kit

/*
 * Pins down the exact HTML that HTMLWriter::write returns for small attributed strings. The
 * helpers build input (an encoded image, or a text with an attachment between "a" and "b") and
 * take output apart (the whole document, its body, or the bytes of an embedded image). Formatting
 * and paragraph tests compare the whole body as text, so a change in the order or spelling of CSS
 * properties fails them. Escaping and attachment tests search the document for fragments that must
 * or must not appear.
 */
#include "kit/text/AttributeNames.h"
#include "kit/text/HTMLWriter.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/TextAttachment.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

using kit::AttributedString;
using kit::HTMLWriter;
using kit::MutableAttributedString;
using kit::Range;

namespace {

QString html(const AttributedString &text)
{
    return QString::fromUtf8(HTMLWriter::write(text));
}

// The body between <body> and </body>, without the newlines between paragraphs.
QString body(const AttributedString &text)
{
    // The 6 added below is the length of "<body>", so the slice starts just after the tag.
    // Newlines are removed everywhere in the slice, so a comparison made through this helper can't
    // notice one inside a paragraph either.
    const QString all = html(text);
    const qsizetype from = all.indexOf(QLatin1String("<body>")) + 6;
    const qsizetype to = all.indexOf(QLatin1String("</body>"));
    return all.mid(from, to - from).remove(u'\n');
}

QByteArray imageBytes(const char *format, QSize size = QSize(4, 3))
{
    // RGB32 has no alpha channel, so the same picture can be encoded in each format the tests ask
    // for.
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name to infer the type from, so the format must be passed explicitly.
    image.save(&buffer, format);
    return bytes;
}

// The letters on both sides let a test see that the attachment's HTML lands between them, as in
// "a<hr>b".
AttributedString withAttachment(const QByteArray &bytes, const QString &name)
{
    MutableAttributedString text(QStringLiteral("a"));
    auto attachment = std::make_shared<kit::TextAttachment>(std::make_shared<kit::FileWrapper>(bytes, name));
    text.append(kit::TextAttachment::attributedStringWithAttachment(attachment));
    text.append(QStringLiteral("b"));
    return text;
}

// The bytes of the first data: URL in the HTML.
QByteArray firstDataURLBytes(const QString &html)
{
    // Only a PNG data URL matches. An image embedded under another type gives empty bytes, just
    // like no image at all, and callers read empty as "not written".
    static const QRegularExpression pattern(QStringLiteral("src=\"data:image/png;base64,([A-Za-z0-9+/=]*)\""));
    const QRegularExpressionMatch match = pattern.match(html);
    return match.hasMatch() ? QByteArray::fromBase64(match.captured(1).toLatin1()) : QByteArray();
}

} // namespace

TEST(HTMLWriter, WritesCharacterFormattingAsInlineStyles)
{
    QFont bold(QStringLiteral("Liberation Serif"));
    bold.setPointSizeF(14);
    bold.setBold(true);
    // The fractional size checks that 9.5 isn't rounded. Each font also shows what is left out: no
    // font-style for the bold one, no font-weight for the italic one.
    QFont italic(QStringLiteral("Liberation Sans"));
    italic.setPointSizeF(9.5);
    italic.setItalic(true);
    struct Row
    {
        const char *name;
        QVariantMap attributes;
        const char *expected;   // the paragraph's content
    };
    // An opaque colour is expected as hex and a translucent one as rgba, with alpha as a fraction:
    // 128 / 255 = 0.501961. Superscript goes by sign, 1 for super and -1 for sub. In the link,
    // quotes are percent-encoded as %22 and the ampersand becomes an entity.
    const Row rows[] = {
        {"plain", {}, "x"},
        {"bold", {{kit::FontAttributeName, bold}},
         "<span style=\"font-family:'Liberation Serif';font-size:14pt;font-weight:700\">x</span>"},
        {"italic", {{kit::FontAttributeName, italic}},
         "<span style=\"font-family:'Liberation Sans';font-size:9.5pt;font-style:italic\">x</span>"},
        {"colours", {{kit::ForegroundColorAttributeName, QColor(255, 0, 0)},
                     {kit::BackgroundColorAttributeName, QColor(0, 0, 255, 128)}},
         "<span style=\"color:#ff0000;background-color:rgba(0,0,255,0.501961)\">x</span>"},
        {"lines", {{kit::UnderlineStyleAttributeName, int(kit::UnderlineStyleSingle)},
                   {kit::StrikethroughStyleAttributeName, int(kit::UnderlineStyleSingle)}},
         "<span style=\"text-decoration:underline line-through\">x</span>"},
        {"superscript", {{kit::SuperscriptAttributeName, 1}}, "<span style=\"vertical-align:super\">x</span>"},
        {"subscript", {{kit::SuperscriptAttributeName, -1}}, "<span style=\"vertical-align:sub\">x</span>"},
        {"link", {{kit::LinkAttributeName, QUrl(QStringLiteral("http://example.org/a?b=1&c=\"2\""))}},
         "<a href=\"http://example.org/a?b=1&amp;c=%222%22\">x</a>"},
        // A relative link would resolve against wherever the HTML is pasted.
        {"relative link", {{kit::LinkAttributeName, QUrl(QStringLiteral("page.html"))}}, "x"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString expected = QStringLiteral("<p style=\"margin:0;white-space:pre-wrap\">%1</p>")
                                     .arg(QString::fromUtf8(row.expected));
        EXPECT_EQ(body(AttributedString(QStringLiteral("x"), row.attributes)).toStdString(), expected.toStdString());
    }
}

TEST(HTMLWriter, EscapesTextAndNamesSoNothingBreaksOutOfItsElement)
{
    // The family name passes through two layers of quoting: the apostrophe gets a CSS backslash,
    // the double quote becomes an HTML entity, and the angle brackets are dropped.
    QFont hostile(QStringLiteral("Evil'\"><script>alert(1)</script>"));
    // The text already holds an entity, which must come out as "&amp;amp;" so that a reader sees
    // the same characters again.
    const AttributedString text(QStringLiteral("<b>&amp;\"</b>"), {{kit::FontAttributeName, hostile}});
    const QString out = html(text);
    EXPECT_FALSE(out.contains(QLatin1String("<script"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QLatin1String("<b>"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("&lt;b&gt;&amp;amp;&quot;&lt;/b&gt;"))) << out.toStdString();
    // The family stays one quoted CSS string inside one attribute value.
    EXPECT_TRUE(out.contains(QLatin1String("font-family:'Evil\\'&quot;scriptalert(1)/script'"))) << out.toStdString();
}

TEST(HTMLWriter, WritesOneParagraphPerLineWithItsStyle)
{
    kit::MutableParagraphStyle centred;
    centred.setAlignment(kit::TextAlignment::Center);
    kit::MutableParagraphStyle indented;
    indented.setHeadIndent(36);
    indented.setFirstLineHeadIndent(18);
    indented.setParagraphSpacing(6);
    // Offsets used below: "one" and its newline are 0 to 3, the empty paragraph is the newline at
    // 4, and "three", tab, "and tab" and newline are the 14 characters from 5 to 18. The last
    // paragraph starts at 19 and has no style.
    MutableAttributedString text(QStringLiteral("one\n\nthree\tand tab\nfour\u2028five"));
    text.addAttribute(kit::ParagraphStyleAttributeName, QVariant::fromValue(kit::ParagraphStyle(centred)),
                      Range(0, 4));
    text.addAttribute(kit::ParagraphStyleAttributeName, QVariant::fromValue(kit::ParagraphStyle(indented)),
                      Range(5, 14));
    // CSS text-indent is relative to the left margin, so a first line at 18 with the others at 36
    // gives 18 - 36 = -18pt. The empty paragraph holds a <br> because an empty <p> would collapse
    // to no height. U+2028 breaks the line without starting a new paragraph.
    const QString expected = QStringLiteral(
        "<p style=\"margin:0;white-space:pre-wrap;text-align:center\">one</p>"
        "<p style=\"margin:0;white-space:pre-wrap\"><br></p>"
        "<p style=\"margin:0;white-space:pre-wrap;margin-left:36pt;text-indent:-18pt;margin-bottom:6pt\">"
        "three\tand tab</p>"
        "<p style=\"margin:0;white-space:pre-wrap\">four<br>five</p>");
    EXPECT_EQ(body(text).toStdString(), expected.toStdString());
    // Only the range asked for.
    EXPECT_EQ(QString::fromUtf8(HTMLWriter::write(text, Range(5, 5))).count(QLatin1String("<p ")), 1);
}

TEST(HTMLWriter, ImagesTravelInsideTheDocumentAsPNG)
{
    struct Row
    {
        const char *name;
        QByteArray bytes;
        bool written;
    };
    const QByteArray png = imageBytes("PNG");
    const Row rows[] = {
        {"png", png, true},
        {"jpeg", imageBytes("JPEG"), true},
        {"bmp", imageBytes("BMP"), true},
        {"not an image", QByteArray("just some bytes"), false},
        {"empty", QByteArray(), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString out = html(withAttachment(row.bytes, QStringLiteral("file")));
        EXPECT_TRUE(out.contains(QLatin1String("a")));
        const QByteArray back = firstDataURLBytes(out);
        // Bytes that don't decode as an image must produce no data URL, and those rows have
        // nothing further to check.
        EXPECT_EQ(!back.isEmpty(), row.written) << out.toStdString();
        if (back.isEmpty())
            continue;
        EXPECT_TRUE(out.contains(QLatin1String("width=\"4\" height=\"3\""))) << out.toStdString();
        QImage image;
        ASSERT_TRUE(image.loadFromData(back, "PNG"));
        EXPECT_EQ(image.size(), QSize(4, 3));
        // Only the PNG row can be compared byte for byte. JPEG and BMP input is encoded anew as
        // PNG, so for them the type and size are checked.
        if (row.bytes == png) {
            EXPECT_EQ(back, png);   // a PNG goes as it is
        }
    }
    // Nothing outside the document is referred to.
    EXPECT_FALSE(html(withAttachment(png, QStringLiteral("dot.png"))).contains(QLatin1String("dot.png")));
}

TEST(HTMLWriter, AnAttachmentCanBeWrittenByTheCaller)
{
    HTMLWriter::Options options;
    // A returned string takes the place of the attachment's HTML, while nullopt hands it back to
    // the writer's own handling.
    options.attachmentHTML = [](const kit::TextAttachmentRef &attachment) -> std::optional<QString> {
        if (attachment->fileWrapper()->preferredFilename() == QLatin1String("rule"))
            return QStringLiteral("<hr>");
        return std::nullopt;
    };
    // The content isn't an image, so the <hr> can only have come from the callback.
    const AttributedString rule = withAttachment(QByteArray("x"), QStringLiteral("rule"));
    EXPECT_TRUE(QString::fromUtf8(HTMLWriter::write(rule, Range(0, rule.length()), options))
                    .contains(QLatin1String("a<hr>b")));
    // This name isn't "rule", so the callback declines and the image must still be embedded
    // although a callback is set.
    const AttributedString image = withAttachment(imageBytes("PNG"), QStringLiteral("image"));
    EXPECT_FALSE(firstDataURLBytes(QString::fromUtf8(HTMLWriter::write(image, Range(0, image.length()), options)))
                     .isEmpty());
}

/*
 * Checks both directions of the pasteboard: which flavours a copied attributed string is offered
 * in, and what text a paste makes of the data it finds. A copy turns the text into QMimeData, with
 * flavours chosen by what is selected. A paste tries the private flavour, then HTML, RTF and plain
 * text, and goes on to the next when one gives nothing. The helpers build small images,
 * attachments and a rich text to send through both ways. Where a test calls dataForFlavour() on a
 * text with images, it passes the text through textForPasteboard() first.
 */
#include "layout/text/MQFlowPasteboard.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/HTMLWriter.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/RTFWriter.h"
#include "kit/text/TextArchiving.h"
#include "kit/text/TextAttachment.h"
#include "layout/text/MQFlowTextView.h"
#include "page/capture/MQHTMLObject.h"
#include "page/table/MQHorizRuleCell.h"
#include "page/table/MQImageDataCell.h"
#include "page/table/MQTableAttributes.h"

#include "support/TestSupport.h"
#include "support/TestImages.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>
#include <zlib.h>

using kit::AttributedString;
using kit::MutableAttributedString;
using kit::Range;
using Flavour = MQFlowPasteboard::Flavour;

namespace {

// One solid colour without alpha, so a single pixel is enough to recognise the image later. The
// default 4 by 3 is not square, so exchanged sides would show in a size check.
QByteArray png(QSize size = QSize(4, 3), QColor color = QColor(255, 0, 0))
{
    return pftest::pngBytes(size, color, QImage::Format_RGB32);
}

// A PNG whose header claims `width` by `height` pixels, with no pixels behind it.
QByteArray claimedPng(quint32 width, quint32 height)
{
    QByteArray bytes = png(QSize(1, 1));
    // A PNG starts with 8 signature bytes, then the header chunk's 4-byte length and 4-byte type,
    // so the width begins at byte 16 and the height at byte 20, both with the high byte first. For
    // 100000, which is 0x000186A0, the loop writes 00 01 86 A0.
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = char(width >> (24 - 8 * i));
        bytes[20 + i] = char(height >> (24 - 8 * i));
    }
    // The header chunk's checksum, over its type and data.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(bytes.constData() + 12), 17);
    // The checksum covers 4 type bytes and 13 data bytes from byte 12 on, so it is stored at 12 +
    // 17 = 29. With the old checksum a reader would refuse the header as damaged, and the claimed
    // size would not be what is tested.
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char(crc >> (24 - 8 * i));
    return bytes;
}

// A width of 0 leaves the cell at the width it takes from the image. The file name is set so that
// a round trip can be checked for it as well.
kit::TextAttachmentRef imageAttachment(const QByteArray &bytes, float width = 0)
{
    auto cell = MQImageDataCell::imageCellForData(std::make_shared<const QByteArray>(bytes));
    cell->setImageFilename(QStringLiteral("dot.png"));
    if (width > 0)
        cell->setWidth(width);
    auto attachment = std::make_shared<kit::TextAttachment>();
    attachment->setAttachmentCell(cell);
    return attachment;
}

// Gives null where there is no attachment, where the attachment has no custom cell, and where the
// cell is of another kind, such as the rule in richText().
std::shared_ptr<MQImageDataCell> imageCellAt(const AttributedString &text, qsizetype index)
{
    const auto attachment = text.attribute(kit::AttachmentAttributeName, index).value<kit::TextAttachmentRef>();
    if (!attachment || !attachment->hasCustomCell())
        return nullptr;
    return std::dynamic_pointer_cast<MQImageDataCell>(attachment->attachmentCell());
}

QFont font(const char *family, double size, bool bold = false, bool italic = false)
{
    QFont f(QString::fromLatin1(family));
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// "Bold red, highlighted, a link, [image] and a rule [rule]\nnext".
AttributedString richText()
{
    MutableAttributedString text(QStringLiteral("Bold red"), {{kit::FontAttributeName, font("Liberation Serif", 14, true)},
                                                             {kit::ForegroundColorAttributeName, QColor(255, 0, 0)}});
    text.append(AttributedString(QStringLiteral(", highlighted"), {{MQHighlightAttributeName, 1}}));
    text.append(AttributedString(
        QStringLiteral(", a link"),
        {{MQAnchorAttributeName, QVariantMap{{MQAnchorHRefKey, QUrl(QStringLiteral("http://example.org/"))}}}}));
    text.append(QStringLiteral(", "));
    // The image is 4 pixels wide but the cell is set to 8, so a round trip that lost the set width
    // would show.
    text.append(kit::TextAttachment::attributedStringWithAttachment(imageAttachment(png(), 8)));
    text.append(QStringLiteral(" and a rule "));
    auto rule = std::make_shared<kit::TextAttachment>();
    rule->setAttachmentCell(std::make_shared<MQHorizRuleCell>());
    text.append(kit::TextAttachment::attributedStringWithAttachment(rule));
    kit::MutableParagraphStyle centred;
    centred.setAlignment(kit::TextAlignment::Center);
    text.append(QStringLiteral("\nnext"));
    // Only the last four characters, "next", are centred, so the text has two paragraphs of
    // different style.
    text.addAttribute(kit::ParagraphStyleAttributeName, QVariant::fromValue(kit::ParagraphStyle(centred)),
                      Range(text.length() - 4, 4));
    return text;
}

// Every attribute of `a` and `b` equal, attachments compared by what they show.
void expectSameText(const AttributedString &a, const AttributedString &b)
{
    // Equal strings mean equal lengths, so each index below is valid in both texts. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.string().toStdString(), b.string().toStdString());
    for (qsizetype i = 0; i < a.length(); ++i) {
        QVariantMap x = a.attributesAtIndex(i);
        QVariantMap y = b.attributesAtIndex(i);
        // Attachments are shared pointers, and an unpacked text has new objects, so they could not
        // match by pointer. They are taken out before the maps are compared and then checked by
        // content.
        const QVariant ax = x.take(kit::AttachmentAttributeName);
        const QVariant ay = y.take(kit::AttachmentAttributeName);
        EXPECT_EQ(x, y) << "at " << i;
        EXPECT_EQ(ax.isValid(), ay.isValid()) << "at " << i;
        // An attachment without an image cell, such as the rule, is compared only for being
        // present in both texts; a test that cares about its cell has to look for itself.
        if (const auto cx = imageCellAt(a, i)) {
            const auto cy = imageCellAt(b, i);
            ASSERT_TRUE(cy) << "at " << i;
            ASSERT_TRUE(cy->imageData());
            EXPECT_EQ(*cy->imageData(), *cx->imageData());
            EXPECT_EQ(cy->width(), cx->width());
            EXPECT_EQ(cy->height(), cx->height());
            EXPECT_EQ(cy->imageFilename(), cx->imageFilename());
        }
    }
}

// The caller owns the result; the tests put it straight into a unique_ptr.
QMimeData *mimeWith(const QList<std::pair<QString, QByteArray>> &formats)
{
    auto *mime = new QMimeData;
    for (const auto &[type, data] : formats)
        mime->setData(type, data);
    return mime;
}

} // namespace

TEST(MQFlowPasteboard, ACopyOffersTheFlavoursOfWhatIsSelected)
{
    MutableAttributedString plain(QStringLiteral("words\n"));
    // The text is two characters long but the row below selects 1, so the added newline must not
    // turn a lone image into an image among text.
    MutableAttributedString lone(kit::TextAttachment::attributedStringWithAttachment(imageAttachment(png())));
    lone.append(QStringLiteral("\n"));   // the newline a copy adds at the end of a content
    MutableAttributedString mixed(QStringLiteral("a "));
    mixed.append(kit::TextAttachment::attributedStringWithAttachment(imageAttachment(png())));
    struct Row
    {
        const char *name;
        AttributedString text;
        qsizetype selected;
        QList<Flavour> flavours;
        QStringList formats;
    };
    const QString priv = PFSerializedAttribStringType;
    // The lists are compared with their order. Text without images offers plain text before RTF,
    // text with an image among it offers RTF first, and a lone image offers picture formats and no
    // text at all.
    const Row rows[] = {
        {"plain text", plain, 5, {Flavour::Private, Flavour::HTML, Flavour::PlainText, Flavour::RTF},
         {priv, "text/html", "text/plain", "text/rtf"}},
        {"a lone image", lone, 1, {Flavour::Private, Flavour::HTML, Flavour::PNG, Flavour::TIFF},
         {priv, "text/html", "image/png", "image/tiff"}},
        {"an image among text", mixed, 3, {Flavour::Private, Flavour::HTML, Flavour::RTF, Flavour::PlainText},
         {priv, "text/html", "text/rtf", "text/plain"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MQFlowPasteboard::flavoursForText(row.text, row.selected), row.flavours);
        std::unique_ptr<QMimeData> mime(MQFlowPasteboard::mimeDataForText(row.text, row.selected));
        for (const QString &format : row.formats)
            EXPECT_FALSE(mime->data(format).isEmpty()) << format.toStdString();
        for (const char *absent : {"image/png", "text/rtf", "text/plain"}) {
            if (!row.formats.contains(QString::fromLatin1(absent))) {
                EXPECT_FALSE(mime->hasFormat(QString::fromLatin1(absent))) << absent;
            }
        }
        // The character that stands for an attachment means nothing in plain text, so for the
        // mixed row it has to be left out.
        if (mime->hasText()) {
            EXPECT_FALSE(mime->text().contains(QChar(kit::AttachmentCharacter)));
        }
        for (const char *format : {"image/png", "image/tiff"}) {
            if (!mime->hasFormat(QString::fromLatin1(format)))
                continue;
            QImage image;
            ASSERT_TRUE(image.loadFromData(mime->data(QString::fromLatin1(format))));
            EXPECT_EQ(image.size(), QSize(4, 3));
            EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0));
        }
    }
}

TEST(MQFlowPasteboard, OurFlavourBringsBackTheTextWithEveryAttribute)
{
    const AttributedString text = richText();
    std::unique_ptr<QMimeData> mime(MQFlowPasteboard::mimeDataForText(text));
    // Starts as a flavour the test does not expect, so the check below passes only if the call
    // really writes to it.
    Flavour used = Flavour::PlainText;
    const auto back = MQFlowPasteboard::textFromMimeData(mime.get(), &used);
    ASSERT_TRUE(back);
    EXPECT_EQ(used, Flavour::Private);
    expectSameText(text, *back);
    // The first 'h' is at index 10, since "Bold red, " has 10 characters, and so lies inside the
    // highlighted run, which starts at 8.
    EXPECT_TRUE(back->attribute(MQHighlightAttributeName, text.string().indexOf(u'h')).isValid());
    // The rule keeps its cell.
    const auto rule = back->attribute(kit::AttachmentAttributeName, text.string().lastIndexOf(QChar(kit::AttachmentCharacter)))
                          .value<kit::TextAttachmentRef>();
    ASSERT_TRUE(rule && rule->hasCustomCell());
    EXPECT_TRUE(std::dynamic_pointer_cast<MQHorizRuleCell>(rule->attachmentCell()));
}

TEST(MQFlowPasteboard, OurFlavourHoldsTheImageBytesNotAReference)
{
    const QByteArray bytes = png(QSize(5, 5), QColor(1, 2, 3));
    const AttributedString text = kit::TextAttachment::attributedStringWithAttachment(imageAttachment(bytes));
    // The PNG must sit in the archive whole and unencoded, since contains() looks for its exact
    // bytes. Another program, or this one after a restart, could do nothing with a pointer into
    // memory.
    const QByteArray data = MQFlowPasteboard::dataForFlavour(MQFlowPasteboard::textForPasteboard(text), Flavour::Private);
    EXPECT_FALSE(data.contains("dataPtr"));
    EXPECT_TRUE(data.contains(bytes));
    // The document's own cell is left as it was.
    const auto cell = imageCellAt(text, 0);
    ASSERT_TRUE(cell && cell->imageData());
    EXPECT_EQ(*cell->imageData(), bytes);
}

TEST(MQFlowPasteboard, PrivateDataFromAnotherProgramIsReadWithinBounds)
{
    // Objects of registered classes that are not text: a captured page, a root table.
    auto page = MQHTMLObject::initWithURLString(QStringLiteral("http://example.org/"));
    const QByteArray pageArchive = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(page));
    // An empty archive would be refused for being empty, and the row for a captured page would
    // then prove nothing.
    ASSERT_FALSE(pageArchive.isEmpty());
    // A text whose attribute value is such an object.
    const QVariantMap attributes{{QStringLiteral("x"), kit::variantFromArchivable(page)}};
    const QByteArray textWithPage = kit::KeyedArchiver::archivedDataWithRootObject(
        kit::archivableTextValue(QVariant::fromValue(AttributedString(QStringLiteral("t"), attributes))));
    ASSERT_FALSE(textWithPage.isEmpty());
    // One byte over the limit, the smallest size that must be refused.
    const QByteArray huge(MQFlowPasteboard::kMaxPasteboardBytes + 1, 'x');
    const QByteArray string = kit::KeyedArchiver::archivedDataWithRootObject(QStringLiteral("just a string"));

    struct Row
    {
        const char *name;
        QByteArray data;
        const char *text;   // null: nothing
    };
    const Row rows[] = {
        {"a captured page", pageArchive, nullptr},
        {"more than 64 MB", huge, nullptr},
        {"not an archive", QByteArray("garbage"), nullptr},
        {"a string", string, nullptr},
        {"a text with a page inside", textWithPage, "t"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QString error;
        const auto text = MQFlowPasteboard::textFromPrivateData(row.data, &error);
        EXPECT_EQ(text.has_value(), row.text != nullptr);
        if (!text) {
            // Data that gives no text must also give a reason.
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(text->string().toStdString(), row.text);
        // The text around a foreign object is kept and only the attribute that holds the object is
        // dropped, so "t" arrives without its "x".
        EXPECT_FALSE(text->attribute(QStringLiteral("x"), 0).isValid());
    }

    // An image claiming more pixels than QImageReader may allocate pastes as
    // a cell that shows nothing.
    const AttributedString claimed =
        kit::TextAttachment::attributedStringWithAttachment(imageAttachment(claimedPng(100000, 100000)));
    // 100000 by 100000 is 10,000,000,000 pixels, about 40 GB at 4 bytes each. The text and the
    // cell must still arrive; only the decoding of the picture fails, which leaves a null image.
    const auto back = MQFlowPasteboard::textFromPrivateData(
        MQFlowPasteboard::dataForFlavour(MQFlowPasteboard::textForPasteboard(claimed), Flavour::Private));
    ASSERT_TRUE(back);
    const auto cell = imageCellAt(*back, 0);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->image().isNull());

    // A flavour that gives nothing gives way to the next.
    std::unique_ptr<QMimeData> mime(mimeWith({{PFSerializedAttribStringType, pageArchive}}));
    mime->setText(QStringLiteral("plain"));
    Flavour used = Flavour::Private;
    const auto plain = MQFlowPasteboard::textFromMimeData(mime.get(), &used);
    ASSERT_TRUE(plain);
    EXPECT_EQ(used, Flavour::PlainText);
    EXPECT_EQ(plain->string(), QStringLiteral("plain"));
}

// The order is private, HTML, RTF, plain text, and each row takes away the flavours that would win
// before the expected one. RTF is accepted under both of its MIME types, and a picture alone gives
// no text.
TEST(MQFlowPasteboard, PastingTakesTheFirstFlavourInOrder)
{
    const AttributedString text(QStringLiteral("ours"));
    const QByteArray priv = MQFlowPasteboard::dataForFlavour(text, Flavour::Private);
    const QByteArray html("<p>html</p>");
    const QByteArray rtf("{\\rtf1\\ansi rtf}");
    struct Row
    {
        const char *name;
        QList<std::pair<QString, QByteArray>> formats;
        bool plain;
        std::optional<Flavour> used;
        const char *text;
    };
    const Row rows[] = {
        {"everything", {{PFSerializedAttribStringType, priv}, {"text/html", html}, {"text/rtf", rtf}}, true,
         Flavour::Private, "ours"},
        {"no private", {{"text/html", html}, {"text/rtf", rtf}}, true, Flavour::HTML, "html"},
        {"rtf and plain", {{"text/rtf", rtf}}, true, Flavour::RTF, "rtf"},
        {"application/rtf", {{"application/rtf", rtf}}, false, Flavour::RTF, "rtf"},
        {"plain only", {}, true, Flavour::PlainText, "plain"},
        {"nothing usable", {{"image/png", png()}}, false, std::nullopt, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QMimeData> mime(mimeWith(row.formats));
        if (row.plain)
            mime->setText(QStringLiteral("plain"));
        // No row expects TIFF, so a call that returned a text without setting the flavour would
        // fail the check below.
        Flavour used = Flavour::TIFF;
        const auto pasted = MQFlowPasteboard::textFromMimeData(mime.get(), &used);
        EXPECT_EQ(pasted.has_value(), row.used.has_value());
        if (!pasted)
            continue;
        EXPECT_EQ(used, *row.used);
        EXPECT_EQ(pasted->string().toStdString(), row.text);
    }
}

TEST(MQFlowPasteboard, OurHTMLPastesBackWithItsFormatting)
{
    const AttributedString text = richText();
    const QByteArray html = MQFlowPasteboard::dataForFlavour(MQFlowPasteboard::textForPasteboard(text), Flavour::HTML);
    const auto back = MQFlowPasteboard::textFromHTML(html);
    ASSERT_TRUE(back);
    const QString string = back->string();
    ASSERT_TRUE(string.startsWith(QLatin1String("Bold red, highlighted, a link, "))) << string.toStdString();
    ASSERT_TRUE(string.contains(QLatin1String("next"))) << string.toStdString();
    // Character 0 lies in the bold red run at the start, which was written at 14 points, so the
    // size checked below is 14 * 4 / 3, about 18.67.
    const QFont bold = back->attribute(kit::FontAttributeName, 0).value<QFont>();
    EXPECT_TRUE(bold.bold());
    // Written in points for other programs; read as a web page is, where a
    // CSS point is 4/3 of a pixel and a pixel shows as a point.
    EXPECT_NEAR(bold.pointSizeF(), 14.0 * 4 / 3, 0.01);
    EXPECT_EQ(back->attribute(kit::ForegroundColorAttributeName, 0).value<QColor>(), QColor(255, 0, 0));
    const QVariantMap anchor = back->attribute(MQAnchorAttributeName, string.indexOf(QLatin1String("link"))).toMap();
    EXPECT_EQ(anchor.value(MQAnchorHRefKey).toUrl(), QUrl(QStringLiteral("http://example.org/")));
    // The highlight goes out as the yellow ground other programs understand.
    EXPECT_TRUE(QString::fromUtf8(html).contains(
        QLatin1String("<span style=\"background-color:#ffff00\">, highlighted</span>")))
        << html.toStdString();
    // The image came inside the HTML.
    const auto cell = imageCellAt(*back, string.indexOf(QChar(kit::AttachmentCharacter)));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->imageData());
    EXPECT_EQ(cell->image().pixelColor(0, 0), QColor(255, 0, 0));
}

// Pasted HTML may show only what its own bytes bring. An image inside a data: URL arrives with its
// bytes, while one named by a file, relative or http address leaves an attachment character with
// no bytes behind it. Scripts neither run nor show as text.
TEST(MQFlowPasteboard, PastedHTMLIsAPageOfItsOwnBytesWithTablesFlattened)
{
    const QString dot = QString::fromLatin1(png().toBase64());
    const QString dotFile = pftest::fixturePath(QStringLiteral("rtf/dot.png"));
    struct Row
    {
        const char *name;
        QString html;
        const char *text;
        int images;   // image cells that hold bytes
    };
    // In the first row the inner table sits in the cell with "a", so flattening in document order
    // gives a, b, c, d on lines of their own, then the paragraph e. The data: URL that holds a
    // page instead of an image counts 0, because what it brings must really be an image.
    const Row rows[] = {
        {"nested tables",
         QStringLiteral("<table><tr><td>a<table><tr><td>b</td><td>c</td></tr></table></td><td>d</td></tr></table>"
                        "<p>e</p>"),
         "a\nb\nc\nd\ne", 0},
        {"data: image", QStringLiteral("<p>x<img src=\"data:image/png;base64,%1\">y</p>").arg(dot), "x\uFFFCy", 1},
        {"file image", QStringLiteral("<p>x<img src=\"file://%1\">y</p>").arg(dotFile), "x\uFFFCy", 0},
        {"relative image", QStringLiteral("<p>x<img src=\"dot.png\">y</p>"), "x\uFFFCy", 0},
        {"http image", QStringLiteral("<p>x<img src=\"http://127.0.0.1:1/dot.png\">y</p>"), "x\uFFFCy", 0},
        {"data: page as image", QStringLiteral("<p>x<img src=\"data:text/html,<b>no</b>\">y</p>"), "x\uFFFCy", 0},
        {"script", QStringLiteral("<p>x<script>document.write('no')</script>y</p>"), "xy", 0},
        // The frame, with nothing to show, leaves its line.
        {"frames", QStringLiteral("<p>x</p><iframe src=\"http://127.0.0.1:1/\"></iframe><p>y</p>"), "x\n\ny", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto text = MQFlowPasteboard::textFromHTML(row.html.toUtf8());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->string().trimmed().toStdString(), row.text);
        int images = 0;
        for (qsizetype i = 0; i < text->length(); ++i) {
            // Flattening has to take the table attribute off every character; the line breaks
            // alone would not show whether it did.
            EXPECT_FALSE(text->attribute(MQTableAttributeName, i).isValid()) << "at " << i;
            if (const auto cell = imageCellAt(*text, i); cell && cell->imageData())
                ++images;
        }
        EXPECT_EQ(images, row.images);
    }
    // UTF-16 with a byte-order mark, as some programs put it.
    QByteArray utf16("\xFF\xFE");
    const QString accented = QStringLiteral("<p>café</p>");
    // The bytes FF FE mark little-endian UTF-16, and the units are copied in the machine's own
    // order, which matches the mark on a little-endian machine. Each unit takes two bytes, so the
    // 11 characters add 22 bytes.
    utf16.append(reinterpret_cast<const char *>(accented.utf16()), accented.size() * 2);
    const auto text = MQFlowPasteboard::textFromHTML(utf16);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string().trimmed(), QStringLiteral("café"));
}

// RTF links arrive under the text library's link attribute, while the page's own links use an
// anchor map with the address under MQAnchorHRefKey. The paste must move the address over and
// leave no link attribute behind.
TEST(MQFlowPasteboard, PastedRTFLinksBecomeAnchors)
{
    const AttributedString linked(QStringLiteral("site"),
                                  {{kit::LinkAttributeName, QUrl(QStringLiteral("http://example.org/"))}});
    const auto back = MQFlowPasteboard::textFromRTF(kit::RTFWriter::write(linked));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->attribute(kit::LinkAttributeName, 0).isValid());
    EXPECT_EQ(back->attribute(MQAnchorAttributeName, 0).toMap().value(MQAnchorHRefKey).toUrl(),
              QUrl(QStringLiteral("http://example.org/")));
    // Bytes that do not start as RTF give no text at all, not their raw characters.
    EXPECT_FALSE(MQFlowPasteboard::textFromRTF(QByteArray("not rtf")));
}

TEST(MQFlowPasteboard, TheFontFlavourIsRTFOfOneSpaceCarryingTheFont)
{
    const QVariantMap attributes{{kit::FontAttributeName, font("Liberation Mono", 17, true, true)},
                                 {kit::UnderlineStyleAttributeName, int(kit::UnderlineStyleSingle)}};
    const QByteArray data = MQFlowPasteboard::fontData(attributes);
    ASSERT_TRUE(data.startsWith("{\\rtf"));
    const QVariantMap back = MQFlowPasteboard::fontAttributesFromData(data);
    const QFont f = back.value(kit::FontAttributeName).value<QFont>();
    EXPECT_EQ(f.family(), QStringLiteral("Liberation Mono"));
    // RTF stores font sizes in half points, so 17 is written as 34 and comes back exactly.
    EXPECT_EQ(f.pointSizeF(), 17.0);
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.italic());
    EXPECT_EQ(back.value(kit::UnderlineStyleAttributeName).toInt(), int(kit::UnderlineStyleSingle));
    // With no attributes there is no font to carry, so the result is empty, not an RTF of a bare
    // space.
    EXPECT_TRUE(MQFlowPasteboard::fontData({}).isEmpty());
    // The groups are never closed, and broken RTF gives an empty map, not a part of one.
    EXPECT_TRUE(MQFlowPasteboard::fontAttributesFromData(QByteArray("{\\rtf1 {")).isEmpty());
}

TEST(MQFlowPasteboard, HostileRTFAndHTMLGiveWayToTheNextFlavour)
{
    struct Row
    {
        const char *name;
        QString type;
        QByteArray data;
    };
    // The first row opens 300 groups inside the outer one, 301 deep against a limit of 256. The
    // second announces 999999999 bytes of binary data where only a few follow. The third puts 7
    // bytes of tags around a body that already fills the limit, so it is 7 bytes too long.
    const Row rows[] = {
        {"RTF nested past 256 groups", QStringLiteral("text/rtf"),
         "{\\rtf1 " + QByteArray(300, '{') + "deep" + QByteArray(300, '}') + "}"},
        {"RTF \\bin longer than its data", QStringLiteral("text/rtf"), QByteArray("{\\rtf1 {\\pict\\bin999999999 ab}}")},
        {"HTML over 64 MB", QStringLiteral("text/html"),
         "<p>" + QByteArray(MQFlowPasteboard::kMaxPasteboardBytes, 'x') + "</p>"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QMimeData> mime(mimeWith({{row.type, row.data}}));
        // Plain text is added in each row, so the paste has something to fall back on and must
        // come back with a text.
        mime->setText(QStringLiteral("plain"));
        Flavour used = Flavour::Private;
        const auto text = MQFlowPasteboard::textFromMimeData(mime.get(), &used);
        ASSERT_TRUE(text);
        EXPECT_EQ(used, Flavour::PlainText);
    }
}

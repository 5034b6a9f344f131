// The converter between attributed strings and QTextDocument: exact both
// ways, positions kept.

#include "support/PinnedFonts.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/Shadow.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextAttachmentCell.h"
#include "kit/text/TextDocumentConverter.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

using namespace kit;

namespace {

// A cell with an unusual size, 17 by 9, so a test that meets this size knows it came from the
// cell. Drawing is empty because only the size is asked for.
class FixedCell : public TextAttachmentCell
{
public:
    QSizeF cellSize() const override { return QSizeF(17, 9); }
    void draw(QPainter *, const QRectF &) override {}
};

// A text with character, paragraph, link and attachment attributes, used by all the tests here.
// "Plain " is 0 to 5, "bold" 6 to 9 and the CR LF pair 10 and 11. The editing and format tests use
// positions 5, 8 and 10 as plain numbers, so a change to these first pieces must be carried over
// to them.
AttributedString richSample()
{
    MutableParagraphStyle centred;
    centred.setAlignment(TextAlignment::Center);
    centred.setHeadIndent(12.0f);
    centred.setTabStops({TextTab{TextTab::Right, 40.0f}});
    auto attachment = std::make_shared<TextAttachment>();
    attachment->setAttachmentCell(std::make_shared<FixedCell>());

    const QVariantMap plain{{FontAttributeName, pftest::liberationSans(12)}};
    QVariantMap bold = plain;
    bold.insert(FontAttributeName, pftest::pinnedFont(QStringLiteral("Liberation Sans"), 14, true));
    bold.insert(ForegroundColorAttributeName, QColor(Qt::blue));
    bold.insert(UnderlineStyleAttributeName, int(UnderlineStyleDouble));
    bold.insert(KernAttributeName, 1.5);
    // QTextDocument has no format of its own for this attribute, so it shows whether unknown
    // values are carried through.
    bold.insert(QStringLiteral("MQAnchor"), QVariantMap{{QStringLiteral("href"), QStringLiteral("http://x/")}});
    QVariantMap styled = plain;
    styled.insert(ParagraphStyleAttributeName, QVariant::fromValue(ParagraphStyle(centred)));
    styled.insert(ShadowAttributeName, QVariant::fromValue(Shadow(QSizeF(1, 1), 2)));
    QVariantMap linked = plain;
    linked.insert(LinkAttributeName, QUrl(QStringLiteral("https://example.org/")));
    linked.insert(SuperscriptAttributeName, 1);
    QVariantMap withAttachment = plain;
    withAttachment.insert(AttachmentAttributeName, QVariant::fromValue(attachment));

    MutableAttributedString text;
    text.append(AttributedString(QStringLiteral("Plain "), plain));
    text.append(AttributedString(QStringLiteral("bold"), bold));
    // One paragraph end made of two characters. Both have to survive, since positions in the
    // document must match indexes in the text.
    text.append(AttributedString(QStringLiteral("\r\n"), plain));
    // Ends with U+2029, so the paragraph style covers the whole paragraph with its terminator.
    text.append(AttributedString(QStringLiteral("centred\tline\u2029"), styled));
    text.append(AttributedString(QStringLiteral("link"), linked));
    text.append(AttributedString(QString(QChar(AttachmentCharacter)), withAttachment));
    // Mixes the remaining separators: CR, U+0085, form feed, an empty paragraph and U+2028.
    // QTextDocument itself uses U+FDD0 to mark the start of a frame, so as ordinary text it needs
    // care.
    text.append(AttributedString(QStringLiteral("\rcr\u0085nel\fpage\n\nx\u2028y\uFDD0"), plain));
    return text;
}

} // namespace

TEST(TextDocumentConverter, RoundTripIsExact)
{
    // The rows with bare terminators check that CR, LF and CR LF are kept as they were and not
    // turned into one kind.
    const std::vector<std::pair<const char *, AttributedString>> rows = {
        {"empty", AttributedString()},
        {"plain", AttributedString(QStringLiteral("abc"))},
        {"only a terminator", AttributedString(QStringLiteral("\n"))},
        {"lone CR then LF runs", AttributedString(QStringLiteral("a\r\rb\n\r\n"))},
        {"rich", richSample()},
    };
    for (const auto &[name, text] : rows) {
        SCOPED_TRACE(name);
        // The extra character is the paragraph end that a QTextDocument has even when empty, so
        // the empty text gives 1.
        const auto document = TextDocumentConverter::documentFromAttributedString(text);
        // Positions in the document are indexes in the text.
        EXPECT_EQ(document->characterCount(), text.length() + 1);
        const AttributedString back = TextDocumentConverter::attributedStringFromDocument(document.get());
        EXPECT_EQ(back.string(), text.string());
        EXPECT_TRUE(back == text) << back.description().toStdString() << "\n" << text.description().toStdString();
    }
}

TEST(TextDocumentConverter, ReadsWhatAnEditorChanged)
{
    const AttributedString text = richSample();
    const auto document = TextDocumentConverter::documentFromAttributedString(text);
    QTextCursor cursor(document.get());
    // Make "Plain" italic, and centre-align nothing else.
    cursor.setPosition(0);
    // Selects the five letters without the space after them. Merging a format with only italic set
    // leaves the font's other properties alone.
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    cursor.mergeCharFormat(italic);
    // Type text at the end of the first paragraph.
    cursor.setPosition(10);
    // Position 10 lies between the "d" of "bold" and the CR, so the new character takes the format
    // of index 9.
    cursor.insertText(QStringLiteral("!"));
    // Right-align the third paragraph.
    cursor.setPosition(text.string().indexOf(QStringLiteral("link")) + 1);
    // Starts from the block's present format because setBlockFormat replaces all of it, not just
    // the alignment.
    QTextBlockFormat right = cursor.blockFormat();
    // With AlignAbsolute, right means the right-hand side whatever the layout direction is.
    right.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    cursor.setBlockFormat(right);

    const AttributedString back = TextDocumentConverter::attributedStringFromDocument(document.get());
    EXPECT_EQ(back.string(), text.string().left(10) + QStringLiteral("!") + text.string().mid(10));
    EXPECT_TRUE(back.attribute(FontAttributeName, 0).value<QFont>().italic());
    EXPECT_FALSE(back.attribute(FontAttributeName, 6).value<QFont>().italic());
    // The typed character takes the attributes of the text before it, the
    // unknown attribute included.
    EXPECT_EQ(back.attributesAtIndex(10), text.attributesAtIndex(9));
    // Searched for again because the typed character has moved everything after it by one, here
    // from 25 to 26.
    const qsizetype link = back.string().indexOf(QStringLiteral("link"));
    const auto style = back.attribute(ParagraphStyleAttributeName, link).value<ParagraphStyle>();
    // The sample gives "link" no paragraph style, so this one can only come from the changed block
    // format.
    EXPECT_EQ(style.alignment(), TextAlignment::Right);
    EXPECT_EQ(back.attribute(LinkAttributeName, link).toUrl(), QUrl(QStringLiteral("https://example.org/")));
    // Converting again changes nothing more.
    const auto again = TextDocumentConverter::documentFromAttributedString(back);
    // A result that changed on each conversion would drift every time a text is opened and saved.
    EXPECT_TRUE(TextDocumentConverter::attributedStringFromDocument(again.get()) == back);
}

TEST(TextDocumentConverter, FormatsShowTheAttributes)
{
    const AttributedString text = richSample();
    const auto document = TextDocumentConverter::documentFromAttributedString(text);
    QTextCursor cursor(document.get());
    // charFormat describes the character before the cursor, so position 8 reads index 7, the "o"
    // of "bold".
    cursor.setPosition(8);
    const QTextCharFormat bold = cursor.charFormat();
    EXPECT_TRUE(bold.font().bold());
    EXPECT_EQ(bold.foreground().color(), QColor(Qt::blue));
    EXPECT_NE(bold.underlineStyle(), QTextCharFormat::NoUnderline);
    const QTextBlock centred = document->findBlock(int(text.string().indexOf(QStringLiteral("centred"))));
    EXPECT_EQ(centred.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // The head indent of 12 appears as the block's left margin.
    EXPECT_DOUBLE_EQ(centred.blockFormat().leftMargin(), 12.0);
    // The attachment's character is an object of the attachment type, sized by its cell.
    const qsizetype at = text.string().indexOf(QChar(AttachmentCharacter));
    // One past the attachment, again because the format belongs to the character before the
    // cursor.
    cursor.setPosition(int(at) + 1);
    EXPECT_EQ(cursor.charFormat().objectType(), TextDocumentConverter::AttachmentObjectType);
    // The handler is called directly, so the size is checked without laying out the document.
    TextAttachmentObject handler;
    EXPECT_EQ(handler.intrinsicSize(document.get(), int(at), cursor.charFormat()), QSizeF(17, 9));
}

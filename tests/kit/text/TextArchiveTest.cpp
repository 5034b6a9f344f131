/*
 * Writes attributed strings and their attribute values to a keyed archive, reads them back and
 * compares. Values made by the kit go through roundTrip, which wraps them with archivableTextValue
 * before archiving. Stored forms that the kit might not write itself go through decodeRaw, where a
 * RawObject writes hand-picked keys under a borrowed class name and the ordinary unarchiver reads
 * them. Those tests expect a normalised value or, for broken data, an invalid result together with
 * an error text.
 */
#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/Shadow.h"
#include "kit/text/TextArchiving.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextAttachmentCell.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPoint>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using kit::AttributedString;
using kit::KeyedArchiver;
using kit::KeyedUnarchiver;
using kit::MutableAttributedString;
using kit::Range;

namespace {

// A failed write is recorded with its own error text and does not stop the function, so decoding
// then runs on the empty data. The error argument receives the reading error alone; a null pointer
// means the caller does not look at it.
QVariant roundTrip(const QVariant &value, QString *error = nullptr)
{
    QString writeError;
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(kit::archivableTextValue(value), &writeError);
    EXPECT_FALSE(data.isEmpty()) << writeError.toStdString();
    return KeyedUnarchiver::unarchiveObjectWithData(data, error);
}

// Uses EXPECT and not ASSERT because a fatal assertion returns without a value, which a function
// with a result cannot do.
AttributedString roundTripText(const AttributedString &text)
{
    QString error;
    const QVariant back = roundTrip(QVariant::fromValue(text), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The type is checked first because value() on a variant of an unrelated type quietly gives a
    // default, empty string, which would pass for the row whose text is empty.
    EXPECT_EQ(back.metaType(), QMetaType::fromType<AttributedString>());
    return back.value<AttributedString>();
}

// The size is set with setPointSizeF, so a fractional size such as 14.5 stays exact.
QFont font(const char *family, qreal size, bool bold = false, bool italic = false)
{
    QFont f(QString::fromLatin1(family));
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// The callback edits a mutable style. It is then converted to ParagraphStyle before it goes into
// the variant, because fromValue records the type it is given and the tests read back
// ParagraphStyle.
QVariant style(const std::function<void(kit::MutableParagraphStyle &)> &set)
{
    kit::MutableParagraphStyle s;
    set(s);
    return QVariant::fromValue(kit::ParagraphStyle(s));
}

} // namespace

TEST(TextArchive, AttributedStringsRoundTripExactly)
{
    // Run i has 1 + (i * 37) % 300 characters: 1 for i = 0, 38 for i = 1. The number i % 150
    // differs between neighbours, even from 149 to 0, so none of the 400 runs can merge, while run
    // 150 has the same dictionary as run 0.
    MutableAttributedString manyRuns;
    // Runs up to 300 characters long and more than 127 of them, so that run
    // lengths and dictionary indices take several bytes; dictionaries repeat.
    for (int i = 0; i < 400; ++i)
        manyRuns.append(AttributedString(QString(1 + (i * 37) % 300, QLatin1Char('a' + i % 26)),
                                         {{QStringLiteral("N"), i % 150}}));

    // A dictionary as an attribute value, holding a URL and a string. The URL has a space, a query
    // and a fragment, so a change in its encoding on the way would make the comparison fail.
    const QVariantMap anchor = {{QStringLiteral("com.marlquist.AnchorHRef"), QUrl(QStringLiteral("http://example.com/a b?q=1#f"))},
                                {QStringLiteral("com.marlquist.AnchorName"), QStringLiteral("top")}};
    struct Row
    {
        // Printed when a row fails, to tell the rows apart.
        const char *name;
        AttributedString text;
    };
    // The rows go from no text at all to several attributes on one character. The background
    // colour has alpha 128, so a decoder that kept only red, green and blue would fail its row.
    const std::vector<Row> rows = {
        {"empty", AttributedString()},
        {"plain", AttributedString(QStringLiteral("plain text"))},
        {"font colour underline",
         AttributedString(QStringLiteral("styled"),
                          {{kit::FontAttributeName, font("Liberation Serif", 14.5, true, true)},
                           {kit::ForegroundColorAttributeName, QColor(10, 20, 30)},
                           {kit::BackgroundColorAttributeName, QColor(200, 100, 50, 128)},
                           {kit::UnderlineStyleAttributeName, 1},
                           {kit::StrikethroughStyleAttributeName, int(kit::UnderlineStyleDouble)}})},
        {"many runs", manyRuns},
        {"paragraph styles",
         [&] {
             // Each paragraph includes its newline: they start at 0, 4, 8 and 14 with lengths 4,
             // 4, 6 and 5. The ranges below follow these bounds, so a changed word means changed
             // ranges.
             MutableAttributedString s(QStringLiteral("one\ntwo\nthree\nfour\n"));
             // The callback changes nothing, so this is the default style. It must still come back
             // as an attribute that is present, not as a missing one.
             s.addAttribute(kit::ParagraphStyleAttributeName, style([](auto &) {}), Range(0, 4));
             s.addAttribute(kit::ParagraphStyleAttributeName, style([](auto &p) {
                                p.setAlignment(kit::TextAlignment::Left);
                                p.setTabStops({{kit::TextTab::Right, 55.0f}, {kit::TextTab::Left, 60.0f}});
                                p.setHeadIndent(60.0f);
                                // Halves and quarters, here and in the line height of 16.25, have
                                // exact float values, so the styles can be compared for equality
                                // without a tolerance.
                                p.setFirstLineHeadIndent(0.5f);
                                p.setTailIndent(-40.0f);
                            }),
                            Range(4, 4));
             s.addAttribute(kit::ParagraphStyleAttributeName, style([](auto &p) {
                                // No tab stops is a different value from the default list, so it
                                // must not turn into the defaults when read.
                                p.setTabStops({});
                                p.setAlignment(kit::TextAlignment::Justified);
                                p.setMinimumLineHeight(16.25f);
                                p.setMaximumLineHeight(30.0f);
                                p.setLineSpacing(2.0f);
                                p.setParagraphSpacing(6.0f);
                                p.setParagraphSpacingBefore(3.0f);
                                p.setBaseWritingDirection(kit::WritingDirection::RightToLeft);
                                p.setLineBreakMode(kit::LineBreakMode::CharWrapping);
                            }),
                            Range(8, 6));
             s.addAttribute(kit::ParagraphStyleAttributeName, style([](auto &p) {
                                p.setAlignment(kit::TextAlignment::Center);
                                p.setBaseWritingDirection(kit::WritingDirection::LeftToRight);
                            }),
                            Range(14, 5));
             // The lambda builds a mutable string; the Row member then takes it as a plain
             // AttributedString.
             return s;
         }()},
        {"shadow, scripts, numbers, link, anchor",
         [&] {
             // Indexes used below: "x" is 0, "2" is 1, "link" is 3 to 6, "anchor" is 8 to 13 and
             // the snowman, a character outside Latin-1, is 15.
             MutableAttributedString s(QStringLiteral("x2 link anchor \u2603 end"));
             // The first shadow is built without a colour and the one after it with an explicit
             // red, a negative offset and no blur, so both ways of building one are covered.
             s.addAttribute(kit::ShadowAttributeName, QVariant::fromValue(kit::Shadow(QSizeF(1, 2), 3)), Range(0, 2));
             s.addAttribute(kit::ShadowAttributeName,
                            QVariant::fromValue(kit::Shadow(QSizeF(-1, 0.5), 0, QColor(255, 0, 0))), Range(2, 1));
             s.superscriptRange(Range(1, 1));
             // Lands on the "2" that is already superscript and shadowed, so one dictionary has to
             // carry attributes of several kinds.
             s.addAttribute(kit::BaselineOffsetAttributeName, 2.5, Range(1, 1));
             s.addAttribute(kit::KernAttributeName, -0.25, Range(3, 4));
             s.addAttribute(kit::LinkAttributeName, QUrl(QStringLiteral("https://example.org/")), Range(3, 4));
             s.addAttribute(QStringLiteral("com.marlquist.LinkAttribute"), anchor, Range(8, 6));
             s.addAttribute(QStringLiteral("Custom"), QStringLiteral("value"), Range(15, 1));
             return s;
         }()},
    };
    for (const Row &row : rows) {
        const AttributedString back = roundTripText(row.text);
        EXPECT_EQ(back, row.text) << row.name << "\n"
                                  << back.description().toStdString() << "\n"
                                  << row.text.description().toStdString();
        // Counted apart from equality so that a decoder which splits or joins runs is noticed even
        // if the values at every index agree.
        EXPECT_EQ(back.runCount(), row.text.runCount()) << row.name;
    }
}

TEST(TextArchive, MutableAndPlainFormsBothDecode)
{
    const MutableAttributedString text(QStringLiteral("abc"), {{QStringLiteral("A"), 1}});
    // The same text under two variant types. Both must come back as the plain AttributedString,
    // since the mutable type is not restored.
    for (const QVariant &value : {QVariant::fromValue(text), QVariant::fromValue(AttributedString(text))}) {
        const QVariant back = roundTrip(value);
        ASSERT_EQ(back.metaType(), QMetaType::fromType<AttributedString>());
        EXPECT_EQ(back.value<AttributedString>(), text);
    }
    // Values of types an archive cannot hold are left out; the rest stays.
    const AttributedString odd(QStringLiteral("p"), {{QStringLiteral("A"), 1}, {QStringLiteral("P"), QPoint(1, 2)}});
    // roundTripText also expects an empty reading error, so leaving out the QPoint must not count
    // as a failure to decode.
    EXPECT_EQ(roundTripText(odd), AttributedString(QStringLiteral("p"), {{QStringLiteral("A"), 1}}));
}

namespace {

// A cell that archives its own size, as the application's image cells do.
class ArchivedCell : public kit::TextAttachmentCell, public kit::Archivable
{
public:
    // A default QSizeF is invalid, with -1 for both sides, so a cell that was never decoded cannot
    // pass for the 300 by 14 one.
    QSizeF size;
    QSizeF cellSize() const override { return size; }
    void draw(QPainter *, const QRectF &) override {}
    // Must be the same name as the one given to registerClass in the test, because the unarchiver
    // finds the factory by it.
    QString archiveClassName() const override { return QStringLiteral("TestArchivedCell"); }
    // The keys W and H must match those in decodeWithCoder.
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeDouble(size.width(), QStringLiteral("W"));
        coder.encodeDouble(size.height(), QStringLiteral("H"));
    }
    bool decodeWithCoder(KeyedUnarchiver &coder) override
    {
        size = QSizeF(coder.decodeDoubleForKey(QStringLiteral("W")), coder.decodeDoubleForKey(QStringLiteral("H")));
        return true;
    }
};

// Gives a null reference when the index has no attachment or the value has another type, so
// callers assert on the result before using it.
kit::TextAttachmentRef attachmentAt(const AttributedString &s, qsizetype index)
{
    return s.attribute(kit::AttachmentAttributeName, index).value<kit::TextAttachmentRef>();
}

} // namespace

TEST(TextArchive, AttachmentsKeepFilesCellsAndIdentity)
{
    // Has to come before the decoding. The factory makes a blank cell, which decodeWithCoder then
    // fills in.
    KeyedUnarchiver::registerClass(QStringLiteral("TestArchivedCell"), [] { return std::make_shared<ArchivedCell>(); });

    // The length 14 is given because the bytes contain a NUL; without it the QByteArray would end
    // after the first 8 bytes.
    auto shared = std::make_shared<kit::TextAttachment>(
        std::make_shared<kit::FileWrapper>(QByteArray("\x89PNG-ish\0bytes", 14), QStringLiteral("picture.png")));
    auto withCell = std::make_shared<kit::TextAttachment>();
    auto cell = std::make_shared<ArchivedCell>();
    cell->size = QSizeF(300, 14);
    withCell->setAttachmentCell(cell);

    // The finished text has five characters: "a" at 0, the shared attachment at 1, "b" at 2, the
    // one with a cell at 3 and the shared one again at 4.
    MutableAttributedString text(QStringLiteral("a"));
    text.append(kit::TextAttachment::attributedStringWithAttachment(shared));
    text.append(QStringLiteral("b"));
    text.append(kit::TextAttachment::attributedStringWithAttachment(withCell));
    text.append(kit::TextAttachment::attributedStringWithAttachment(shared));

    const AttributedString back = roundTripText(text);
    // Fatal, because the checks that follow read fixed indexes of the decoded text.
    ASSERT_EQ(back.string(), text.string());
    const kit::TextAttachmentRef first = attachmentAt(back, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(attachmentAt(back, 4), first);   // one object, referred to twice
    ASSERT_TRUE(first->fileWrapper());
    EXPECT_EQ(first->fileWrapper()->regularFileContents(), QByteArray("\x89PNG-ish\0bytes", 14));
    EXPECT_EQ(first->fileWrapper()->preferredFilename(), QStringLiteral("picture.png"));
    // The default cell shown for a file must not come back as one that was set by hand.
    EXPECT_FALSE(first->hasCustomCell());

    const kit::TextAttachmentRef second = attachmentAt(back, 3);
    ASSERT_TRUE(second && second->hasCustomCell());
    EXPECT_FALSE(second->fileWrapper());
    EXPECT_EQ(second->attachmentCell()->cellSize(), QSizeF(300, 14));
    // The pointer from cell to attachment is not among the keys ArchivedCell writes, so it has to
    // be set again while reading.
    EXPECT_EQ(second->attachmentCell()->attachment(), second.get());
}

namespace {

// Writes whatever keys a test gives it, archived under another class name,
// to stand for files this program did not write.
class RawObject : public kit::Archivable
{
public:
    // The class name the object reports to the archiver; decodeRaw maps it to the name that ends
    // up in the archive.
    QString name;
    std::function<void(KeyedArchiver &)> write;
    QString archiveClassName() const override { return name; }
    void encodeWithCoder(KeyedArchiver &coder) const override { write(coder); }
    // Instances are only written. Reading goes to whichever class is registered for the borrowed
    // name.
    bool decodeWithCoder(KeyedUnarchiver &) override { return false; }
};

// Archives an object whose keys come from the write callback, then decodes the data as className.
// The callback runs before the function returns, so callers may capture their locals by reference.
QVariant decodeRaw(const QString &className, const std::function<void(KeyedArchiver &)> &write, QString *error)
{
    auto raw = std::make_shared<RawObject>();
    raw->name = QStringLiteral("TestRawObject");
    raw->write = write;
    KeyedArchiver archiver;
    // The stored name comes first and the reported one second. Without this mapping the archive
    // would name TestRawObject and the reader under test would not be reached.
    archiver.setClassName(className, QStringLiteral("TestRawObject"));
    archiver.encodeObject(kit::variantFromArchivable(raw), QStringLiteral("root"));
    const QByteArray data = archiver.finishEncoding();
    EXPECT_FALSE(data.isEmpty()) << archiver.error().toStdString();
    return KeyedUnarchiver::unarchiveObjectWithData(data, error);
}

// Takes int because values such as 0x80 and 0xFF do not fit a signed char and would be refused as
// narrowing in a braced list.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

} // namespace

TEST(TextArchive, StoredRunsThatDoNotFitTheTextAreRefused)
{
    // Two dictionaries make 0 and 1 the valid indexes, so the row that asks for 2 is just past the
    // end.
    const QVariantList twoDictionaries = {QVariantMap{{QStringLiteral("A"), 1}}, QVariantMap{{QStringLiteral("A"), 2}}};
    struct Row
    {
        const char *name;
        QVariant string;
        QByteArray info;
    };
    // The info bytes are pairs of run length and dictionary index. {2, 0, 2, 1} means two
    // characters with dictionary 0 and two with dictionary 1, which is four for the three of
    // "abc". A byte with its high bit set says that more follow, so 0x80 at the end is cut off,
    // and the ten bytes of the huge length carry 70 bits, more than a 64-bit number holds. In the
    // empty-run row the second run alone covers the text, so only the zero length is wrong.
    const std::vector<Row> rows = {
        {"runs longer than the text", QStringLiteral("abc"), bytes({2, 0, 2, 1})},
        {"runs shorter than the text", QStringLiteral("abcd"), bytes({2, 0, 1, 1})},
        {"dictionary index out of range", QStringLiteral("abc"), bytes({2, 0, 1, 2})},
        {"empty run", QStringLiteral("abc"), bytes({0, 0, 3, 1})},
        {"number cut off", QStringLiteral("abc"), bytes({3, 0x80})},
        {"huge run length", QStringLiteral("abc"), bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0})},
        {"text that is not a string", 42, bytes({2, 0})},
    };
    for (const Row &row : rows) {
        // A fresh string for each row, so an error left by one row cannot satisfy the next.
        QString error;
        const QVariant result = decodeRaw(QStringLiteral("NSAttributedString"), [&](KeyedArchiver &coder) {
            coder.encodeObject(row.string, QStringLiteral("NSString"));
            coder.encodeObject(twoDictionaries, QStringLiteral("NSAttributes"));
            coder.encodeBytes(row.info, QStringLiteral("NSAttributeInfo"));
        }, &error);
        // Both are required: no partly read string may come out, and the caller must be told why.
        EXPECT_FALSE(result.isValid()) << row.name;
        EXPECT_FALSE(error.isEmpty()) << row.name;
    }
}

TEST(TextArchive, OtherStoredFormsRead)
{
    QString error;
    // Equal neighbouring runs, as another writer may store them, read as one.
    QVariant result = decodeRaw(QStringLiteral("NSMutableAttributedString"), [](KeyedArchiver &coder) {
        coder.encodeObject(QStringLiteral("abcd"), QStringLiteral("NSString"));
        coder.encodeObject(QVariantList{QVariantMap{{QStringLiteral("A"), 1}}, QVariantMap{{QStringLiteral("A"), 1}}},
                           QStringLiteral("NSAttributes"));
        // One character with dictionary 0, then three with dictionary 1. The indexes differ and
        // the contents are equal, so joining the runs depends on comparing the dictionaries by
        // value.
        coder.encodeBytes(bytes({1, 0, 3, 1}), QStringLiteral("NSAttributeInfo"));
    }, &error);
    EXPECT_EQ(result.value<AttributedString>(), AttributedString(QStringLiteral("abcd"), {{QStringLiteral("A"), 1}}));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    struct ColorRow
    {
        // Selects how the components are read: the rows use 1 and 2 with NSRGB and 3 with NSWhite,
        // while 9 is refused.
        int space;
        const char *key;
        // Components as decimal text with spaces between them, with or without a closing NUL. The
        // rows that have the NUL pass a length so that it is stored too.
        QByteArray text;
        QColor expected;   // invalid: the colour fails to decode
    };
    // Components outside 0 to 1 are clamped and not refused: "7 -3 nan" reads as 1, 0, 0. Text
    // that is not a number, as in "0.5 x", makes the whole colour fail.
    const std::vector<ColorRow> colors = {
        {1, "NSRGB", QByteArray("1 0.5 0\0", 8), QColor::fromRgbF(1, 0.5f, 0)},
        {2, "NSRGB", QByteArray("0 0 1 0.25"), QColor::fromRgbF(0, 0, 1, 0.25f)},
        {3, "NSWhite", QByteArray("0.5\0", 4), QColor::fromRgbF(0.5f, 0.5f, 0.5f)},
        {1, "NSRGB", QByteArray("7 -3 nan"), QColor::fromRgbF(1, 0, 0)},
        {1, "NSRGB", QByteArray("0.5 x"), QColor()},
        {9, "NSRGB", QByteArray("1 1 1"), QColor()},
    };
    for (const ColorRow &row : colors) {
        error.clear();
        result = decodeRaw(QStringLiteral("NSColor"), [&](KeyedArchiver &coder) {
            coder.encodeInt32(row.space, QStringLiteral("NSColorSpace"));
            coder.encodeBytes(row.text, QString::fromLatin1(row.key));
        }, &error);
        if (row.expected.isValid())
            EXPECT_EQ(result.value<QColor>(), row.expected) << row.text.constData();
        else
            EXPECT_FALSE(result.isValid()) << row.text.constData();
    }
}

TEST(TextArchive, AbsurdStoredSizesAreBroughtIntoRange)
{
    QString error;
    // A font of a billion points, as a hostile file might claim, reads as 12.
    for (const char *description : {"", "Liberation Sans,1000000000,-1,5,400,0,0,0,0,0,0,0,0,0,0,1",
                                    "Liberation Sans,-1,99999999,5,400,0,0,0,0,0,0,0,0,0,0,1"}) {
        // The descriptions have the layout of QFont::toString, where point size and pixel size
        // follow the family. One row has the huge number as points and another as pixels with -1
        // for points; the empty one leaves the key out, so NSSize alone decides.
        const QVariant font = decodeRaw(QStringLiteral("NSFont"), [&](KeyedArchiver &coder) {
            coder.encodeObject(QStringLiteral("Liberation Sans"), QStringLiteral("NSName"));
            coder.encodeDouble(1e9, QStringLiteral("NSSize"));
            if (*description)
                coder.encodeObject(QString::fromLatin1(description), QStringLiteral("PFFontDescription"));
        }, &error);
        ASSERT_EQ(font.metaType(), QMetaType::fromType<QFont>()) << description;
        // pointSizeF gives -1 for a font sized in pixels, so this also shows that the pixel row
        // ends up with a size in points.
        EXPECT_EQ(font.value<QFont>().pointSizeF(), 12.0) << description;
    }
    // Each bad value has its own outcome: 1e30 is cut to the limit of 1e6, NaN becomes 0, and 77,
    // which names no alignment, becomes Natural. No tab stops are written, so the default ones
    // must appear.
    const QVariant style = decodeRaw(QStringLiteral("NSParagraphStyle"), [](KeyedArchiver &coder) {
        coder.encodeFloat(1e30f, QStringLiteral("NSHeadIndent"));
        coder.encodeDouble(std::numeric_limits<double>::quiet_NaN(), QStringLiteral("NSTailIndent"));
        coder.encodeInt32(77, QStringLiteral("NSAlignment"));
    }, &error);
    ASSERT_EQ(style.metaType(), QMetaType::fromType<kit::ParagraphStyle>());
    EXPECT_EQ(style.value<kit::ParagraphStyle>().headIndent(), 1e6f);
    EXPECT_EQ(style.value<kit::ParagraphStyle>().tailIndent(), 0.0f);
    EXPECT_EQ(style.value<kit::ParagraphStyle>().alignment(), kit::TextAlignment::Natural);
    EXPECT_EQ(style.value<kit::ParagraphStyle>().tabStops(), kit::ParagraphStyle::defaultTabStops());
    const QVariant shadow = decodeRaw(QStringLiteral("NSShadow"), [](KeyedArchiver &coder) {
        coder.encodeDouble(1e12, QStringLiteral("NSShadowBlurRadius"));
    }, &error);
    EXPECT_EQ(shadow.value<kit::Shadow>().blurRadius(), 1000.0);
}

// Every text of an archive decodes dictionaries of its own; equal ones come
// out as one, across texts too.
TEST(TextArchive, DecodedTextsShareEqualAttributes)
{
    // The first and last runs use body and the middle one uses bold. Equal runs that do not touch
    // stay apart, hence the three runs expected below.
    const QVariantMap body{{kit::FontAttributeName, font("Helvetica", 12)}, {QStringLiteral("A"), 1}};
    const QVariantMap bold{{kit::FontAttributeName, font("Helvetica", 12, true)}};
    MutableAttributedString written(QStringLiteral("one "), body);
    written.append(QStringLiteral("two"), bold);
    written.append(QStringLiteral(" three"), QVariantMap(body));
    // Two separate archives are written and read, so sharing between the results cannot come from
    // references inside one archive.
    const AttributedString first = roundTripText(written);
    const AttributedString second = roundTripText(written);
    ASSERT_EQ(first, written);
    ASSERT_EQ(second, written);
    const QList<AttributedString::Run> a = first.runs();
    const QList<AttributedString::Run> b = second.runs();
    // Fatal, since the loop indexes both lists with the same i.
    ASSERT_EQ(a.size(), 3);
    ASSERT_EQ(b.size(), 3);
    // isSharedWith asks for common storage, which is stronger than the equality already checked
    // above.
    for (qsizetype i = 0; i < a.size(); ++i)
        EXPECT_TRUE(a[i].attributes.isSharedWith(b[i].attributes)) << i;
}

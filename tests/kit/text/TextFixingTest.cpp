/*
 * Checks paragraph styles as values, the methods that bring a string's attributes into a
 * consistent state, attachments with their cells, and file wrappers. The fixing tests lay
 * attributes across paragraph or character bounds, call a fix method that changes the string in
 * place, and then read the result index by index. The attachment tests follow the link between an
 * attachment and its cell, and the size a default cell takes from the file it shows.
 */
#include "kit/text/AttributeNames.h"
#include "kit/text/FontFallback.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextAttachmentCell.h"
#include "support/TestImages.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kit::AttributedString;
using kit::MutableAttributedString;
using kit::ParagraphStyle;
using kit::Range;

namespace {

// The indent serves as a label: it tells the tests which style ended up on a character.
QVariant styleWithIndent(float indent)
{
    kit::MutableParagraphStyle style;
    style.setHeadIndent(indent);
    return QVariant::fromValue(ParagraphStyle(style));
}

// The head indent of the style at each index, -1 where there is none.
QList<float> indentsOf(const AttributedString &s)
{
    QList<float> out;
    for (qsizetype i = 0; i < s.length(); ++i) {
        const QVariant v = s.attribute(kit::ParagraphStyleAttributeName, i);
        // An explicit -1 is needed, since value() on a missing attribute would give a default
        // style whose indent looks like a real one.
        out.append(v.isValid() ? v.value<ParagraphStyle>().headIndent() : -1.0f);
    }
    return out;
}

} // namespace

TEST(ParagraphStyle, DefaultsAndValueSemantics)
{
    const ParagraphStyle def;
    EXPECT_EQ(def.alignment(), kit::TextAlignment::Natural);
    EXPECT_EQ(def.baseWritingDirection(), kit::WritingDirection::Natural);
    // Twelve stops 28 apart, so the last is at 12 * 28 = 336.
    ASSERT_EQ(def.tabStops().size(), 12);
    EXPECT_EQ(def.tabStops().first(), (kit::TextTab{kit::TextTab::Left, 28.0f}));
    EXPECT_EQ(def.tabStops().last().location, 336.0f);
    EXPECT_EQ(def, ParagraphStyle::defaultParagraphStyle());

    kit::MutableParagraphStyle m(def);
    // Given out of order on purpose: setTabStops has to sort by location, and addTabStop then has
    // to put 58 between 55 and 60.
    m.setTabStops({{kit::TextTab::Left, 60.0f}, {kit::TextTab::Right, 55.0f}});
    m.addTabStop({kit::TextTab::Left, 58.0f});
    const QList<kit::TextTab> expected = {
        {kit::TextTab::Right, 55.0f}, {kit::TextTab::Left, 58.0f}, {kit::TextTab::Left, 60.0f}};
    EXPECT_EQ(m.tabStops(), expected);
    // A copy taken before the next change; setting the alignment on m must not reach it.
    const ParagraphStyle frozen = m;
    m.setAlignment(kit::TextAlignment::Justified);
    EXPECT_EQ(frozen.alignment(), kit::TextAlignment::Natural);
    EXPECT_NE(frozen, ParagraphStyle(m));
    EXPECT_NE(frozen, def);

    // Gets the same stops in one call, already sorted, where m got them in two steps.
    kit::MutableParagraphStyle same(def);
    same.setTabStops(expected);
    EXPECT_EQ(frozen, ParagraphStyle(same));   // equal by value, not by identity
}

TEST(TextFixing, OneParagraphStylePerParagraph)
{
    struct Row
    {
        const char *name;
        // The range passed to the fix. It may be empty or cover part of a paragraph; whole
        // paragraphs are fixed either way.
        Range fixed;
        QList<float> expected;
    };
    // "ab\ncd\nef": styles 10 on a, 20 on b..c, none on d, 30 on e, none on f.
    const std::vector<Row> rows = {
        {"whole text", Range(0, 8), {10, 10, 10, 20, 20, 20, 30, 30}},
        {"a range inside the second paragraph fixes all of it", Range(4, 0), {10, 20, 20, 20, 20, 20, 30, -1}},
        {"the last paragraph only", Range(7, 1), {10, 20, 20, 20, -1, -1, 30, 30}},
    };
    for (const Row &row : rows) {
        // Built anew for each row because the fix changes the string in place.
        MutableAttributedString s(QStringLiteral("ab\ncd\nef"));
        s.addAttribute(kit::ParagraphStyleAttributeName, styleWithIndent(10), Range(0, 1));
        s.addAttribute(kit::ParagraphStyleAttributeName, styleWithIndent(20), Range(1, 3));
        s.addAttribute(kit::ParagraphStyleAttributeName, styleWithIndent(30), Range(6, 1));
        s.fixParagraphStyleAttributeInRange(row.fixed);
        EXPECT_EQ(indentsOf(s), row.expected) << row.name;
    }

    // A paragraph whose first character has no style loses it everywhere.
    MutableAttributedString bare(QStringLiteral("xy\n"));
    bare.addAttribute(kit::ParagraphStyleAttributeName, styleWithIndent(5), Range(1, 2));
    bare.fixParagraphStyleAttributeInRange(Range(0, 3));
    EXPECT_EQ(indentsOf(bare), (QList<float>{-1, -1, -1}));
}

TEST(TextFixing, AttachmentOnlyOnTheAttachmentCharacter)
{
    auto attachment = std::make_shared<kit::TextAttachment>();
    // The attachment character U+FFFC is at 1, 3 and 4. The attachment is put on all six
    // characters, so the fix has to take it off 0, 2 and 5.
    MutableAttributedString s(QStringLiteral("a\uFFFCb\uFFFC\uFFFCc"));
    s.addAttribute(kit::AttachmentAttributeName, QVariant::fromValue(attachment), Range(0, 6));
    s.addAttribute(QStringLiteral("A"), 1, Range(0, 6));
    s.fixAttributesInRange(Range(0, 6));
    // One mark per index, so a failure shows at once which characters are wrong.
    QString marks;
    for (qsizetype i = 0; i < s.length(); ++i)
        marks += s.attribute(kit::AttachmentAttributeName, i).isValid() ? QLatin1Char('@') : QLatin1Char('.');
    EXPECT_EQ(marks, QStringLiteral(".@.@@."));
    EXPECT_EQ(s.attribute(QStringLiteral("A"), 5), QVariant(1));   // other attributes stay
}

TEST(TextFixing, FontSubstitutionForMissingCharacters)
{
    // A character the base font lacks but some installed font has.
    QFont base(QStringLiteral("Liberation Sans"));
    // An unusual size and bold, so the checks on the substitute can tell whether it inherited them
    // from the base font.
    base.setPointSizeF(13.0);
    base.setBold(true);
    const char32_t snowman = 0x2603;
    // Three things must hold: the base font is installed, it lacks the snowman, and a fallback has
    // it. Otherwise there is nothing to substitute and the test is skipped.
    if (!QFontDatabase::families().contains(base.family()) || kit::FontFallback::fontSupports(base, snowman)
        || kit::FontFallback::fallbackFamily(base, snowman).isEmpty())
        GTEST_SKIP() << "needs Liberation Sans and a font with U+2603 but without the first having it";

    // Seven characters: "ab " is 0 to 2, the snowmen are at 3 and 5 with a space between them, and
    // "c" is 6.
    MutableAttributedString s(QStringLiteral("ab \u2603 \u2603c"));
    s.addAttribute(kit::FontAttributeName, base, Range(0, 7));
    s.fixFontAttributeInRange(Range(0, 7));
    auto fontAt = [&](qsizetype i) { return s.attribute(kit::FontAttributeName, i).value<QFont>(); };
    EXPECT_EQ(fontAt(0), base);
    EXPECT_EQ(fontAt(2), base);   // the space before the foreign piece stays
    Range piece;
    // The third argument receives the extent of the run, which shows where the substitute starts
    // and ends.
    const QFont substitute = s.attribute(kit::FontAttributeName, 3, &piece).value<QFont>();
    EXPECT_EQ(piece, Range(3, 3));   // snowman, space, snowman: one piece
    EXPECT_NE(substitute.family(), base.family());
    EXPECT_TRUE(kit::FontFallback::fontSupports(substitute, snowman));
    EXPECT_EQ(substitute.pointSizeF(), 13.0);
    EXPECT_TRUE(substitute.bold());
    EXPECT_EQ(fontAt(6), base);

    // Text without a font attribute is fixed against the default font.
    MutableAttributedString plain(QStringLiteral("x\u2603"));
    plain.fixFontAttributeInRange(Range(0, 2));
    // If the default font has the snowman, no substitute is needed and there is nothing to check.
    if (!kit::FontFallback::fontSupports(kit::defaultFont(), snowman)) {
        // A character the default font can show is left without a font attribute; only the snowman
        // gets one.
        EXPECT_FALSE(plain.attribute(kit::FontAttributeName, 0).isValid());
        EXPECT_TRUE(plain.attribute(kit::FontAttributeName, 1).isValid());
    }
}

namespace {

// Has a fixed size and a baseline offset of 4, so the frame computed from them can be compared
// exactly.
class FixedCell : public kit::TextAttachmentCell
{
public:
    QSizeF cellSize() const override { return QSizeF(30, 20); }
    QPointF cellBaselineOffset() const override { return QPointF(0, 4); }
    void draw(QPainter *painter, const QRectF &frame) override { painter->fillRect(frame, Qt::red); }
};

} // namespace

TEST(TextAttachment, CellsAndDefaultCells)
{
    auto attachment = std::make_shared<kit::TextAttachment>();
    auto cell = std::make_shared<FixedCell>();
    attachment->setAttachmentCell(cell);
    EXPECT_EQ(cell->attachment(), attachment.get());
    EXPECT_TRUE(attachment->hasCustomCell());
    // The frame is made from the cell's own offset (0, 4) and size 30 by 20; the line rectangle
    // and the position passed in do not alter it.
    EXPECT_EQ(cell->cellFrame(QRectF(0, 0, 100, 14), QPointF(5, 10), 0), QRectF(0, 4, 30, 20));
    // Drops the only owner of the attachment, while the cell lives on through the test's own
    // pointer.
    attachment.reset();
    EXPECT_EQ(cell->attachment(), nullptr);   // the back pointer does not dangle

    // The default cell shows an image file at its own size, a placeholder else.
    QImage image(7, 5, QImage::Format_ARGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer writes into png, which therefore holds the encoded file once the image is saved.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto withImage = std::make_shared<kit::TextAttachment>(std::make_shared<kit::FileWrapper>(png, "dot.png"));
    EXPECT_FALSE(withImage->hasCustomCell());
    EXPECT_EQ(withImage->attachmentCell()->cellSize(), QSizeF(7, 5));
    // The same attachment gets a new file, so its default cell must follow: 32 by 32 for bytes
    // that are no image, then nothing at all once the file is removed.
    withImage->setFileWrapper(std::make_shared<kit::FileWrapper>(QByteArray("not an image"), "a.txt"));
    EXPECT_EQ(withImage->attachmentCell()->cellSize(), QSizeF(32, 32));
    withImage->setFileWrapper(nullptr);
    EXPECT_EQ(withImage->attachmentCell()->cellSize(), QSizeF(0, 0));

    QImage canvas(40, 40, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    withImage->attachmentCell()->draw(&painter, QRectF(0, 0, 40, 40));   // draws nothing, must not crash

    const AttributedString one = kit::TextAttachment::attributedStringWithAttachment(withImage);
    EXPECT_EQ(one.string(), QString(QChar(kit::AttachmentCharacter)));
    EXPECT_EQ(one.attribute(kit::AttachmentAttributeName, 0).value<kit::TextAttachmentRef>(), withImage);
}

// Default cells of the same bytes share one decoding; bytes of the same
// length (a 7x5 and a 5x7 image) or met after many others are their own.
TEST(TextAttachment, DefaultCellsOfManyImagesEachTakeTheirOwnSize)
{
    const auto pngOf = [](QSize size) { return pftest::pngBytes(size, Qt::blue); };
    // The first two sizes differ only in orientation, so a mix-up between them shows as swapped
    // sides.
    QList<QSize> sizes = {{7, 5}, {5, 7}};
    for (int i = 1; i <= 12; ++i)
        sizes.append(QSize(i, 3));
    // Sizes seen before come back after twelve others, so a decoding that was kept or dropped in
    // between must still give the right size.
    sizes.append({{7, 5}, {5, 7}, {1, 3}});
    for (const QSize &size : sizes) {
        kit::TextAttachment attachment(std::make_shared<kit::FileWrapper>(pngOf(size), "icon.png"));
        EXPECT_EQ(attachment.attachmentCell()->cellSize(), QSizeF(size)) << size.width() << "x" << size.height();
    }
}

TEST(FileWrapper, WritesAndReadsFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("note.txt"));
    // The length 17 counts the NUL in the middle, which must not cut the contents short.
    const kit::FileWrapper wrapper(QByteArray("contents\0with nul", 17), QStringLiteral("preferred.txt"));
    QString error;
    ASSERT_TRUE(wrapper.writeToFile(path, &error)) << error.toStdString();
    const kit::FileWrapperRef back = kit::FileWrapper::fromFile(path, &error);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->regularFileContents(), wrapper.regularFileContents());
    // The name comes from the path that was read, not from the "preferred.txt" of the wrapper that
    // wrote the file.
    EXPECT_EQ(back->preferredFilename(), QStringLiteral("note.txt"));

    // Missing files, folders and unwritable places fail with a reason.
    for (const QString &bad : {dir.filePath(QStringLiteral("missing")), dir.path()}) {
        // Cleared before each call so that the reason found afterwards belongs to that call.
        error.clear();
        EXPECT_FALSE(kit::FileWrapper::fromFile(bad, &error)) << bad.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    error.clear();
    // The parent folders do not exist, and writing must fail and not create them.
    EXPECT_FALSE(wrapper.writeToFile(dir.filePath(QStringLiteral("no/such/folder/x")), &error));
    EXPECT_FALSE(error.isEmpty());
}

/*
 * Checks the cells that stand for pictures and horizontal rules inside attributed text: their size
 * arithmetic, what they paint, and how they come through archiving. Tests of whole texts wrap a
 * cell in an attachment character, run one of the static passes over the text and look the cell up
 * again by its index. An archived picture only refers to its bytes, so the shared data store has
 * to be loaded before the archive is decoded. Selection drawing and the host width override are
 * class-wide settings, so the tests that change them set them back.
 */
#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "page/PageArchiveClasses.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextAttachment.h"
#include "page/table/MQHorizRuleCell.h"
#include "page/table/MQImageDataCell.h"
#include "page/capture/PFSharedDataController.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

QByteArray pngOf(int width, int height, QColor color = Qt::red)
{
    return pftest::pngBytes(QSize(width, height), color);
}

PFSharedDataController::Bytes bytesOf(const QByteArray &data)
{
    return std::make_shared<const QByteArray>(data);
}

// Null when the character has no attachment attribute or the attribute holds another type. The
// type is compared first so that only an exact match is unpacked.
kit::TextAttachmentRef attachmentAt(const kit::AttributedString &text, qsizetype index)
{
    const QVariant value = text.attribute(kit::AttachmentAttributeName, index);
    return value.metaType() == QMetaType::fromType<kit::TextAttachmentRef>() ? value.value<kit::TextAttachmentRef>()
                                                                           : nullptr;
}

// Null at each step that fails: no attachment, no custom cell, or a cell of another class. A test
// can therefore assert on the result alone.
std::shared_ptr<MQImageDataCell> imageCellAt(const kit::AttributedString &text, qsizetype index)
{
    auto attachment = attachmentAt(text, index);
    return attachment && attachment->hasCustomCell()
               ? std::dynamic_pointer_cast<MQImageDataCell>(attachment->attachmentCell())
               : nullptr;
}

// Gives a text of one attachment character. Without a cell the attachment has no custom cell,
// which is the state the specializing pass starts from; the wrapper then carries the picture's
// bytes and name.
kit::AttributedString attachmentText(const std::shared_ptr<kit::TextAttachmentCell> &cell,
                                     kit::FileWrapperRef wrapper = nullptr)
{
    auto attachment = std::make_shared<kit::TextAttachment>(std::move(wrapper));
    if (cell)
        attachment->setAttachmentCell(cell);
    return kit::TextAttachment::attributedStringWithAttachment(attachment);
}

TEST(MQImageDataCell, SizesFollowThePageAndTheMaximum)
{
    auto cell = MQImageDataCell::imageCellForData(bytesOf(pngOf(100, 50)));
    EXPECT_EQ(cell->originalSize(), QSizeF(100, 50));
    EXPECT_EQ(cell->cellSize(), QSizeF(100, 50));
    // Setting only the width keeps the picture's proportions: 200 * 50 / 100 gives a height of
    // 100.
    cell->setWidth(200.0f);
    EXPECT_EQ(QSizeF(cell->width(), cell->height()), QSizeF(200, 100));
    cell->setMaximumSize(QSizeF(150, 115));
    // The maximum is stored with 15 taken off its height, 115 to 100, so the getter doesn't return
    // what the setter was given.
    EXPECT_EQ(cell->maximumSize(), QSizeF(150, 100));
    // The page size of 200x100 is scaled by the tighter limit: 150 / 200 = 0.75, giving 150x75.
    EXPECT_EQ(cell->constrainedCellSize(), QSizeF(150, 75));
    cell->setHorizSpace(5.0f);
    cell->setVertSpace(2.0f);
    // Spaces count on both sides and come off the maximum first. The width left is 150 - 2 * 5 =
    // 140, so the scale is 140 / 200 = 0.7 and the picture is 140x70.
    EXPECT_EQ(cell->constrainedCellSize(), QSizeF(140, 70));
    // The cell takes the spaces back in: 140 + 2 * 5 wide and 70 + 2 * 2 high.
    EXPECT_EQ(cell->cellSize(), QSizeF(150, 74));
    EXPECT_EQ(cell->cellBaselineOffset(), QPointF(0, 0));
    // The frame depends on neither the line rectangle nor the position passed in; it starts at the
    // origin and has the cell's size.
    EXPECT_EQ(cell->cellFrame(QRectF(3, 4, 500, 20), QPointF(9, 9), 0), QRectF(0, 0, 150, 74));
    // Width and then height are both taken as given.
    cell->setHeight(33.0f);
    EXPECT_EQ(QSizeF(cell->width(), cell->height()), QSizeF(200, 33));
    // Drawing decodes again and applies the page's sizes again.
    EXPECT_FALSE(cell->image().isNull());
    EXPECT_EQ(QSizeF(cell->width(), cell->height()), QSizeF(200, 33));
}

// With no original size there is no ratio to derive the other side from, so the side that wasn't
// set has to stay 0.
TEST(MQImageDataCell, NoIntrinsicSizeNeverDividesByZero)
{
    struct Row
    {
        const char *name;
        PFSharedDataController::Bytes bytes;
    } rows[] = {{"no bytes", nullptr}, {"not an image", bytesOf("plain text, not a picture")}};
    for (const Row &row : rows) {
        auto widthOnly = MQImageDataCell::imageCellForData(row.bytes);
        widthOnly->setWidth(120.0f);
        EXPECT_EQ(QSizeF(widthOnly->width(), widthOnly->height()), QSizeF(120, 0)) << row.name;
        auto heightOnly = MQImageDataCell::imageCellForData(row.bytes);
        heightOnly->setHeight(40.0f);
        EXPECT_EQ(heightOnly->cellSize(), QSizeF(0, 40)) << row.name;
        EXPECT_TRUE(heightOnly->image().isNull()) << row.name;
    }
    // Spaces as large as the maximum leave no room: nothing, not a negative size.
    auto cell = MQImageDataCell::imageCellForData(bytesOf(pngOf(10, 10)));
    // The stored maximum is 20x20 after the height loses its 15. Two spaces of 10 use up the whole
    // width.
    cell->setMaximumSize(QSizeF(20, 35));
    cell->setHorizSpace(10.0f);
    EXPECT_EQ(cell->constrainedCellSize(), QSizeF(0, 0));
}

TEST(MQImageDataCell, DrawsImageWithSpacesAndSelection)
{
    auto cell = MQImageDataCell::imageCellForData(bytesOf(pngOf(10, 10, Qt::blue)));
    cell->setHorizSpace(4.0f);
    cell->setVertSpace(2.0f);
    QImage canvas(30, 30, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        cell->draw(&painter, QRectF(QPointF(1, 1), cell->cellSize()));
    }
    // The picture starts at x = 1 + 4 and y = 1 + 2 behind the spaces, so this is near its middle.
    // The next point, (2, 2), lies inside the cell but in its spaces, and must stay unpainted.
    EXPECT_EQ(canvas.pixelColor(1 + 4 + 5, 1 + 2 + 5), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(2, 2), QColor(Qt::white));

    // A cell that cannot decode still shows its selection, unless selections are off.
    auto broken = MQImageDataCell::imageCellForData(bytesOf("xx"));
    broken->setIsSelected(true);
    for (bool drawSelections : {true, false}) {
        MQImageDataCell::setShouldDrawSelection(drawSelections);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        broken->draw(&painter, QRectF(0, 0, 10, 10));
        // The painter is still in scope here, so it has to be ended by hand before the canvas is
        // read.
        painter.end();
        EXPECT_EQ(canvas.pixelColor(5, 5) != QColor(Qt::white), drawSelections);
    }
    // The switch is static and the loop leaves it off; later tests would otherwise draw without
    // selections.
    MQImageDataCell::setShouldDrawSelection(true);
}

TEST(MQImageDataCell, ArchivesBytesByReferenceIntoTheStore)
{
    registerPageArchiveClasses();
    PFSharedDataController store;
    auto shared = store.shareData(pngOf(100, 50));
    auto cell = MQImageDataCell::imageCellForData(shared);
    cell->setImageFilename(QStringLiteral("logo.png"));
    cell->setWidth(60.0f);
    cell->setMaximumSize(QSizeF(300, 115));
    cell->setHorizSpace(3.0f);
    const QByteArray archive = kit::KeyedArchiver::archivedDataWithRootObject(
        kit::variantFromArchivable(std::static_pointer_cast<kit::Archivable>(cell)));
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_FALSE(archive.contains(*shared)) << "bytes go by reference only";

    // Has to happen before the cell is decoded: the archive holds only a reference, which is
    // resolved against the store installed here.
    ASSERT_TRUE(PFSharedDataController::setUnarchiveSharedDataControllerFromData(store.archivedSharedData(0)));
    QString error;
    auto decoded = std::dynamic_pointer_cast<MQImageDataCell>(
        kit::archivableFromVariant(kit::KeyedUnarchiver::unarchiveObjectWithData(archive, &error)));
    ASSERT_TRUE(decoded) << error.toStdString();
    ASSERT_TRUE(decoded->imageData());
    // Contents are compared, not pointers, because the decoded bytes come from a store rebuilt out
    // of its own archive.
    EXPECT_EQ(*decoded->imageData(), *shared);
    EXPECT_EQ(decoded->imageFilename(), QStringLiteral("logo.png"));
    // Only the width was set, so the height is derived: 60 * 50 / 100 = 30.
    EXPECT_EQ(QSizeF(decoded->width(), decoded->height()), QSizeF(60, 30));
    // The height was cut from 115 to 100 when it was set. Decoding must not take the 15 off a
    // second time.
    EXPECT_EQ(decoded->maximumSize(), QSizeF(300, 100));
    EXPECT_EQ(decoded->horizSpace(), 3.0f);
    EXPECT_FALSE(decoded->isSelected());
    PFSharedDataController::unarchiveSharedDataController()->garbageCollection();

    auto empty = MQImageDataCell::imageCellForData(bytesOf(QByteArray()));
    const QByteArray emptyArchive = kit::KeyedArchiver::archivedDataWithRootObject(
        kit::variantFromArchivable(std::static_pointer_cast<kit::Archivable>(empty)));
    // A cell with empty bytes writes no reference at all. The check after it finds the same key in
    // the first archive, which proves that the search would see it.
    EXPECT_FALSE(emptyArchive.contains("dataPtr"));
    EXPECT_TRUE(archive.contains("dataPtr"));
}

TEST(MQImageDataCell, ArchivedInsideTextWithItsAttachment)
{
    registerPageArchiveClasses();
    auto cell = MQImageDataCell::imageCellForData(nullptr);
    cell->setWidth(12.0f);
    kit::MutableAttributedString text(QStringLiteral("a"));
    text.append(attachmentText(cell));
    const QByteArray archive = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(
        std::make_shared<kit::MutableAttributedString>(text)));
    const QVariant decoded = kit::KeyedUnarchiver::unarchiveObjectWithData(archive);
    // The mutable text that went in comes back as the plain attributed string type, so code that
    // unpacks the variant must ask for that type.
    ASSERT_EQ(decoded.metaType(), QMetaType::fromType<kit::AttributedString>());
    auto again = imageCellAt(decoded.value<kit::AttributedString>(), 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->width(), 12.0f);
}

TEST(MQImageDataCell, SpecializingSharesBytesAndAppliesTheMaximum)
{
    PFSharedDataController store;
    const QByteArray png = pngOf(40, 20);
    auto wrapper = std::make_shared<kit::FileWrapper>(png, QStringLiteral("pic.png"));
    kit::MutableAttributedString text(QStringLiteral("x"));
    text.append(attachmentText(nullptr, wrapper));

    kit::MutableAttributedString untouched = text;
    // Without a store there is nowhere to put the bytes, so the attachment must keep its file
    // wrapper and get no cell.
    MQImageDataCell::specializeCellsInMutableAttributedString(&untouched, QSizeF(10, 10), nullptr);
    EXPECT_FALSE(attachmentAt(untouched, 1)->hasCustomCell());
    EXPECT_TRUE(attachmentAt(untouched, 1)->fileWrapper());

    // With a store the wrapper is replaced: its bytes move to the store, its name goes to the new
    // cell, and the cell points back to its attachment. A maximum of 0 means no limit.
    MQImageDataCell::specializeCellsInMutableAttributedString(&text, QSizeF(0, 0), &store);
    auto cell = imageCellAt(text, 1);
    ASSERT_TRUE(cell);
    EXPECT_EQ(attachmentAt(text, 1)->fileWrapper(), nullptr);
    EXPECT_EQ(cell->attachment(), attachmentAt(text, 1).get());
    EXPECT_EQ(cell->imageFilename(), QStringLiteral("pic.png"));
    ASSERT_EQ(store.count(), 1);
    EXPECT_EQ(cell->imageData(), store.entries().first());
    // No limit is stored as 2147483648 on each side, and the height still has its 15 taken off in
    // single precision. Floats are too coarse there to show a difference of 15, so the expected
    // value repeats the float arithmetic instead of an exact number.
    EXPECT_EQ(cell->maximumSize(), QSizeF(2147483648.0, double(2147483648.0f - 15.0f)));
    // A cell that already exists gets the new maximum even without a store: 45 - 15 = 30 high, and
    // the 40x20 picture then fits as 30x15.
    MQImageDataCell::specializeCellsInMutableAttributedString(&text, QSizeF(30, 45), nullptr);
    EXPECT_EQ(cell->maximumSize(), QSizeF(30, 30));
    EXPECT_EQ(cell->constrainedCellSize(), QSizeF(30, 15));
}

TEST(MQImageDataCell, PastedCellsGetTheirBytesShared)
{
    // A cell that arrives by paste holds bytes no store has seen.
    PFSharedDataController store;
    auto pasted = MQImageDataCell::imageCellForData(bytesOf(pngOf(8, 8)));
    kit::MutableAttributedString text;
    text.append(attachmentText(pasted));
    MQImageDataCell::specializeCellsInMutableAttributedString(&text, QSizeF(0, 0), &store);
    ASSERT_EQ(store.count(), 1);
    // These are shared pointers, so equality means the very same object and not just equal bytes.
    EXPECT_EQ(pasted->imageData(), store.entries().first());
    // Equal bytes already in the store: the cell takes the store's object.
    auto again = MQImageDataCell::imageCellForData(bytesOf(pngOf(8, 8)));
    kit::MutableAttributedString second;
    second.append(attachmentText(again));
    MQImageDataCell::specializeCellsInMutableAttributedString(&second, QSizeF(0, 0), &store);
    EXPECT_EQ(store.count(), 1);
    EXPECT_EQ(again->imageData(), pasted->imageData());
}

TEST(MQImageDataCell, NormalizingGivesFileWrappersBack)
{
    auto named = MQImageDataCell::imageCellForData(bytesOf("BYTES"));
    named->setImageFilename(QStringLiteral("a.gif"));
    auto unnamed = MQImageDataCell::imageCellForData(bytesOf("OTHER"));
    kit::MutableAttributedString text;
    text.append(attachmentText(named));
    text.append(attachmentText(unnamed));
    // The reverse of specializing: a named cell turns back into a file wrapper with its bytes and
    // name, while a cell without a name leaves no attachment behind.
    MQImageDataCell::normalizeCellsInMutableAttributedString(&text);
    auto first = attachmentAt(text, 0);
    ASSERT_TRUE(first && first->fileWrapper());
    EXPECT_EQ(first->fileWrapper()->regularFileContents(), QByteArray("BYTES"));
    EXPECT_EQ(first->fileWrapper()->preferredFilename(), QStringLiteral("a.gif"));
    EXPECT_EQ(attachmentAt(text, 1), nullptr);
}

// The update remembers the last text and range between calls and touches only cells whose state
// differs between the two ranges. The test changes marks behind its back: a mark that stays wrong
// shows that the cell wasn't visited.
TEST(MQImageDataCell, SelectionUpdateVisitsOnlyWhatChanged)
{
    kit::MutableAttributedString text(QStringLiteral("ab"));
    std::vector<std::shared_ptr<MQImageDataCell>> cells;
    for (int i = 0; i < 6; ++i) {
        cells.push_back(MQImageDataCell::imageCellForData(nullptr));
        text.append(attachmentText(cells.back()));
    }
    auto selected = [&cells] {
        QString marks;
        for (const auto &cell : cells)
            marks += cell->isSelected() ? u'x' : u'.';
        return marks;
    };
    // Ranges are location and length. The letters "ab" take indexes 0 and 1, so indexes 2 and 3
    // are the first two cells.
    MQImageDataCell::updateSelectionForImagesInMutableAttributedString(&text, kit::Range(2, 2));
    EXPECT_EQ(selected(), QStringLiteral("xx...."));
    // Mark one cell outside what the next update must visit.
    cells[0]->setIsSelected(false);
    // Going from 2..3 to 2..6 adds only indexes 4 to 6, which are cells 2 to 4. Cell 0 is in both
    // ranges, so it keeps the mark set by hand.
    MQImageDataCell::updateSelectionForImagesInMutableAttributedString(&text, kit::Range(2, 5));
    EXPECT_EQ(selected(), QStringLiteral(".xxxx."));
    // The same text and range again: nothing visited.
    cells[5]->setIsSelected(true);
    MQImageDataCell::updateSelectionForImagesInMutableAttributedString(&text, kit::Range(2, 5));
    EXPECT_EQ(selected(), QStringLiteral(".xxxxx"));
    // Another text: everything visited.
    kit::MutableAttributedString other = text;
    // The copy still leads to the same cell objects, which is why the marks read through the
    // vector change. Range 0..2 reaches the first cell only, and the other five are cleared.
    MQImageDataCell::updateSelectionForImagesInMutableAttributedString(&other, kit::Range(0, 3));
    EXPECT_EQ(selected(), QStringLiteral("x....."));
}

TEST(MQHorizRuleCell, SettersAndSizes)
{
    MQHorizRuleCell cell;
    EXPECT_EQ(cell.size(), 2.0f);
    EXPECT_FALSE(cell.noShade());
    EXPECT_EQ(cell.alignment(), 2);
    EXPECT_EQ(cell.width(), 100.0f);
    EXPECT_TRUE(cell.widthIsPercent());
    EXPECT_EQ(cell.cellSize(), QSizeF(10, 12));
    cell.setSize(8.0f);
    EXPECT_EQ(cell.cellSize(), QSizeF(10, 16));
    struct Row
    {
        float width;
        bool percent;
        float stored;
    } rows[] = {{150.0f, true, 100.0f}, {0.5f, false, 1.0f}, {0.5f, true, 1.0f}, {600.0f, false, 600.0f}};
    // Widths below 1 become 1 in both units, but the upper limit of 100 holds for percentages
    // only: 600 stays as it is when absolute.
    for (const Row &row : rows) {
        cell.setWidth(row.width, row.percent);
        EXPECT_EQ(cell.width(), row.stored) << row.width;
        EXPECT_EQ(cell.widthIsPercent(), row.percent);
    }
    // The colour decides the shading: a valid one turns it off, and an invalid one turns it on
    // again.
    cell.setColor(Qt::green);
    EXPECT_TRUE(cell.noShade());
    cell.setColor(QColor());
    EXPECT_FALSE(cell.noShade());
    kit::TextAttachment attachment;
    cell.setAttachment(&attachment);
    // Unlike the picture cell, a rule keeps no pointer back to its attachment.
    EXPECT_EQ(cell.attachment(), nullptr);
}

// Alignment 0 is left, 1 right and 2 centred. An override of 500 leaves 497 for the rule; without
// one, a view width of 210 leaves 200. Half of 497 is 248.5, and centring moves it by (497 -
// 248.5) / 2 = 124.25. The right-aligned rule of 600 starts at 497 - 600 = -103, left of the
// frame, because it is not cut to the host. For the default size of 2 the top is 100 + 6 - 1 + 2 =
// 107.
TEST(MQHorizRuleCell, RuleGeometry)
{
    const QRectF frame(20, 100, 10, 12);
    struct Row
    {
        const char *name;
        float width;
        bool percent;
        qint32 align;
        float hostOverride;
        qreal viewWidth;
        QRectF rule;
    } rows[] = {
        {"new cell, override 500", 100, true, 2, 500, 0, QRectF(20, 107, 497, 1)},
        {"half, centred", 50, true, 2, 500, 0, QRectF(20 + 124.25, 107, 248.5, 1)},
        {"absolute wider than the host, right", 600, false, 1, 500, 0, QRectF(20 - 103, 107, 600, 1)},
        {"view width, left", 50, true, 0, 0, 210, QRectF(20, 107, 100, 1)},
    };
    for (const Row &row : rows) {
        MQHorizRuleCell cell;
        cell.setWidth(row.width, row.percent);
        cell.setAlign(row.align);
        MQHorizRuleCell::setOverrideHostWidth(row.hostOverride);
        EXPECT_EQ(cell.ruleRect(frame, row.viewWidth), row.rule) << row.name;
    }
    // The override is static. Zero gives the view width its effect back, which the drawing test
    // below depends on.
    MQHorizRuleCell::setOverrideHostWidth(0.0f);
}

TEST(MQHorizRuleCell, DrawsSolidOrEngraved)
{
    QImage canvas(120, 40, QImage::Format_ARGB32);
    MQHorizRuleCell solid;
    solid.setColor(Qt::red);
    solid.setSize(4.0f);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        // No override is set, so the view width of 110 leaves 100 for the rule. That is why x =
        // 105 must still be white.
        solid.drawWithFrame(&painter, QRectF(0, 10, 10, 12), 110);
    }
    // Centre of the rule: y = 10 + 6 - 2 + 2 = 16 .. 20, x 0 .. 100.
    EXPECT_EQ(canvas.pixelColor(50, 17), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(105, 17), QColor(Qt::white));

    MQHorizRuleCell engraved;
    // No colour is set, so the shading stays on and only the edges are drawn. With a size of 4 the
    // edges are the rows 16 and 19.
    engraved.setSize(4.0f);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        engraved.drawWithFrame(&painter, QRectF(0, 10, 10, 12), 110);
    }
    // Dark top edge, light bottom edge, nothing inside.
    EXPECT_LT(canvas.pixelColor(50, 16).lightness(), 200);
    EXPECT_GT(canvas.pixelColor(50, 19).lightness(), 200);
    EXPECT_LT(canvas.pixelColor(50, 19).lightness(), 255);
    EXPECT_EQ(canvas.pixelColor(50, 17), QColor(Qt::white));
}

// Writes the rule's keys as a stored file has them, without the setters' clamps.
class StoredRule : public kit::Archivable
{
public:
    // Writes the real cell's class name, so that decoding this archive creates a rule cell and not
    // this class.
    QString archiveClassName() const override { return QStringLiteral("MQHorizRuleCell"); }
    void encodeWithCoder(kit::KeyedArchiver &coder) const override
    {
        // Above the 100 that the setter allows for a percentage, so the value shows whether
        // decoding goes through the setter.
        coder.encodeFloat(150.0f, QStringLiteral("MQHorizRuleCellWidth"));
        coder.encodeBool(true, QStringLiteral("MQHorizRuleCellWidthIsPercent"));
        coder.encodeFloat(3.0f, QStringLiteral("MQHorizRuleCellSize"));
        coder.encodeBool(true, QStringLiteral("MQHorizRuleCellNoShade"));
        coder.encodeInt32(1, QStringLiteral("MQHorizRuleCellAlign"));
    }
    bool decodeWithCoder(kit::KeyedUnarchiver &) override { return false; }
};

TEST(MQHorizRuleCell, ArchiveRoundTripsAndReadsWithoutClamping)
{
    registerPageArchiveClasses();
    MQHorizRuleCell cell;
    cell.setColor(QColor(10, 20, 30));
    cell.setWidth(40.0f, false);
    cell.setSize(5.0f);
    cell.setAlign(0);
    const QByteArray archive = kit::KeyedArchiver::archivedDataWithRootObject(
        kit::variantFromArchivable(std::make_shared<MQHorizRuleCell>()));
    ASSERT_FALSE(archive.isEmpty());
    kit::MutableAttributedString text;
    text.append(attachmentText(std::make_shared<MQHorizRuleCell>()));
    {
        auto rule = std::make_shared<MQHorizRuleCell>();
        rule->setColor(QColor(10, 20, 30));
        rule->setWidth(40.0f, false);
        rule->setSize(5.0f);
        rule->setAlign(0);
        const QVariant decoded = kit::KeyedUnarchiver::unarchiveObjectWithData(
            kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(rule)));
        auto again = std::dynamic_pointer_cast<MQHorizRuleCell>(kit::archivableFromVariant(decoded));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->color(), QColor(10, 20, 30));
        EXPECT_EQ(again->width(), 40.0f);
        EXPECT_FALSE(again->widthIsPercent());
        EXPECT_EQ(again->size(), 5.0f);
        EXPECT_TRUE(again->noShade());
        EXPECT_EQ(again->alignment(), 0);
    }
    const QVariant stored = kit::KeyedUnarchiver::unarchiveObjectWithData(
        kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(std::make_shared<StoredRule>())));
    auto read = std::dynamic_pointer_cast<MQHorizRuleCell>(kit::archivableFromVariant(stored));
    ASSERT_TRUE(read);
    // Decoding has to keep the stored 150 unchanged, although setWidth would have made it 100.
    EXPECT_EQ(read->width(), 150.0f);
    EXPECT_TRUE(read->widthIsPercent());
    // The stored keys include no colour, so the cell must come back with an invalid one.
    EXPECT_FALSE(read->color().isValid());
    EXPECT_EQ(read->alignment(), 1);
}

} // namespace

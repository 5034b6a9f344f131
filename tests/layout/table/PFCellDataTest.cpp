/*
 * Checks how a table cell turns a renderer's attributed text into an ordered list of text and
 * table contents, and what it then works out from that list: widths, joined strings, searches,
 * copies, background pieces and vertical placement. Most tests are tables of named rows, with a
 * fresh cell or table built for a row so that no state leaks into the next. Content is either
 * split out of real text by setupContent or handed in as fakes whose widths, activity and hit
 * counts the test sets directly. Tests that involve layout follow a fixed order: column widths and
 * cell properties first, then layoutContent, then addElement, and only then the background or
 * position step under test.
 */
#include "layout/table/PFCellData.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "layout/elements/PFCellBackground.h"
#include "layout/elements/PFTableElement.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/table/PFColumnWidthData.h"
#include "layout/table/PFTableContent.h"
#include "kit/text/TextStorage.h"
#include "layout/text/PFTextContent.h"
#include "page/table/MQTableAttributes.h"
#include "page/table/MQTableObject.h"

#include "TableTestSupport.h"

#include <gtest/gtest.h>

using PFLayout::Unset_k;
using tabletest::FakeContent;
using tabletest::fakeContent;

namespace {

// Builds a cell text from pieces: plain letters, nested tables floated
// "left", "right", "center" or in the flow (empty), and clear points.
class CellText
{
public:
    // Each builder call appends at the end and returns the same object, so the order of a chain is
    // the order of the pieces in the cell text.
    CellText &letters(const char *text)
    {
        text_m.append(kit::AttributedString(QString::fromUtf8(text)));
        return *this;
    }
    // The style travels with the marker of this one table, so two tables in the same text can
    // carry different alignments. With no style an invalid QVariant is passed, and the expected
    // rows show such a table as alignment 0.
    CellText &table(const QString &side = QString(), const QVariant &style = QVariant())
    {
        MQAppendNestedTable(&text_m, tabletest::tableOf({{0, 0, 1, 1, "t"}}), style, side);
        return *this;
    }
    CellText &clear(const QString &side)
    {
        MQAppendClearPoint(&text_m, side, QVariant());
        return *this;
    }
    const kit::MutableAttributedString &text() const { return text_m; }

private:
    kit::MutableAttributedString text_m;
};

// The contents of a cell, one word per content: the text ("T:ab") with
// its in-line tables ("@2" each), or a table with its alignment and
// whether it fills the display width ("table:0:full" / "table:1:float").
QStringList describe(const PFCellData &cell)
{
    // The order of parts follows arrayOfContent, so comparing the list also checks the sequence of
    // contents. An in-line table's position is an index into the text left after the split, from
    // which the float's own marker is gone: "ab", float, "cd" gives "T:abcd@2". In the rows below
    // alignment reads 0 for left, 1 for right and 2 for centre.
    QStringList parts;
    for (const PFContentRef &content : cell.arrayOfContent()) {
        if (auto *text = dynamic_cast<PFTextContent *>(content.get())) {
            QString part = QStringLiteral("T:") + text->textStorage()->string();
            for (const PFTableContentRef &table : text->arrayOfInLineTables())
                part += QStringLiteral("@%1").arg(table->inLinePosition());
            parts << part;
        } else if (auto *table = dynamic_cast<PFTableContent *>(content.get())) {
            parts << QStringLiteral("table:%1:%2")
                         .arg(table->alignment())
                         .arg(table->contentIsFullDisplayWidth() ? QStringLiteral("full") : QStringLiteral("float"));
        } else {
            // Keeps a content of neither kind visible in the list, so that an unexpected one fails
            // the comparison instead of vanishing from it.
            parts << QStringLiteral("?");
        }
    }
    return parts;
}

} // namespace

TEST(PFCellData, SplittingTheRendererTextAtNestedTables)
{
    // The character that stands in the text for an attachment. It can also occur as an ordinary
    // character, and the row with a zero-width space expects it to stay in the text, so the
    // character alone must not be taken for a table.
    const QString z = QString(QChar(MQAttachmentCharacter));
    kit::MutableParagraphStyle centred;
    centred.setAlignment(kit::TextAlignment::Center);
    // The cast matters because QVariant::fromValue records the static type of its argument.
    // Without it the variant would hold a MutableParagraphStyle, which is a different type to
    // anyone asking the variant for a ParagraphStyle.
    const QVariant centredStyle = QVariant::fromValue(static_cast<kit::ParagraphStyle>(centred));

    // A float stays in the surrounding text and is listed by position; a block ends the current
    // text and becomes a content of its own. A float cleared on its own side, or by "all", with
    // nothing between the two is treated as a block, and the clear point's characters disappear.
    // Cleared on the other side it remains a float at 0, and the newline and marker of the clear
    // point stay in the text. Two floats count without each other's markers: "ab", float, "cd",
    // float, "ef" gives positions 2 and 4.
    const struct
    {
        const char *name;
        CellText text;
        QStringList expected;
    } cases[] = {
        {"empty text", CellText(), {"T:"}},
        {"plain text", CellText().letters("abc"), {"T:abc"}},
        {"only a table floated left", CellText().table("left"), {"table:0:float"}},
        {"only a table floated right", CellText().table("right"), {"table:1:float"}},
        {"a float between letters", CellText().letters("ab").table("left").letters("cd"), {"T:abcd@2"}},
        {"two floats", CellText().letters("ab").table("left").letters("cd").table("right").letters("ef"),
         {"T:abcdef@2@4"}},
        {"float cleared on its side", CellText().table("left").clear("left").letters("cd"), {"table:0:full", "T:cd"}},
        {"float cleared by all", CellText().table("left").clear("all").letters("cd"), {"table:0:full", "T:cd"}},
        {"float cleared on the other side", CellText().table("left").clear("right").letters("cd"),
         {QStringLiteral("T:\n") + z + QStringLiteral("cd@0")}},
        {"a block between letters", CellText().letters("abc").table().letters("def"),
         {"T:abc", "table:0:full", "T:def"}},
        {"a block takes its paragraph's alignment", CellText().letters("abc").table(QString(), centredStyle).letters("def"),
         {"T:abc", "table:2:full", "T:def"}},
        {"each block takes its own marker's alignment",
         CellText().table().letters("a").table(QString(), centredStyle).table(),
         {"table:0:full", "T:a", "table:2:full", "table:0:full"}},
        {"a centred table is a block", CellText().letters("ab").table("center").letters("cd"),
         {"T:ab", "table:2:full", "T:cd"}},
        {"a text ending with a block", CellText().letters("ab").table(), {"T:ab", "table:0:full"}},
        {"two blocks in a row", CellText().table().table(), {"table:0:full", "table:0:full"}},
        {"a float before a block", CellText().letters("a").table("right").letters("b").table().letters("c"),
         {"T:ab@1", "table:0:full", "T:c"}},
        {"a text ending with a float", CellText().letters("ab").table("left"), {"T:ab@2"}},
        {"a zero-width space that holds no table", CellText().letters("a\u200bb").table().letters("c"),
         {QStringLiteral("T:a") + z + QStringLiteral("b"), "table:0:full", "T:c"}},
        // What follows a block table counts from the block's end.
        {"blocks then a float between letters", CellText().letters("ab").table().table().letters("cd").table("left").letters("e"),
         {"T:ab", "table:0:full", "table:0:full", "T:cde@2"}},
        {"a block then a float cleared on its side", CellText().letters("ab").table().table("right").clear("right").letters("cd"),
         {"T:ab", "table:0:full", "table:1:full", "T:cd"}},
        {"a block then a float cleared later", CellText().letters("a").table().letters("b").table("left").letters("c").clear("all"),
         {"T:a", "table:0:full", QStringLiteral("T:bc\n") + z + QStringLiteral("@1")}},
        {"a float, a block, a float", CellText().letters("a").table("left").letters("b").table().letters("cd").table("right"),
         {"T:ab@1", "table:0:full", "T:cd@2"}},
        {"a block between floats only", CellText().table("left").table().table("right"),
         {"T:@0", "table:0:full", "table:1:float"}},
    };
    // The container check covers texts and tables alike: each content must point back to the very
    // cell that was set up, whichever way the split produced it.
    for (const auto &row : cases) {
        PFCellData cell;
        cell.setupContent(row.text.text());
        EXPECT_EQ(describe(cell), row.expected) << row.name;
        for (const PFContentRef &content : cell.arrayOfContent())
            EXPECT_EQ(content->container_p(), &cell) << row.name;
    }
}

TEST(PFCellData, TextContentsKeepTheRunsOfTheCellText)
{
    // The styled runs around and after nested tables reach the contents as
    // they were in the renderer's text.
    const QVariantMap bold{{QStringLiteral("bold"), true}};
    const QVariantMap large{{QStringLiteral("size"), 20}};
    kit::MutableAttributedString before;
    before.append(QStringLiteral("ab"), bold);
    before.append(QStringLiteral("cd"), large);
    kit::MutableAttributedString after;
    after.append(QStringLiteral("ef"), large);
    after.append(QStringLiteral("g"), bold);

    // The variants are built by copying and extending, so before and after stay untouched and can
    // serve as the expected values. The last one reads before, table, after, table, before, table,
    // after: four texts around three tables.
    kit::MutableAttributedString plain = before;
    kit::MutableAttributedString blocks = before;
    MQAppendNestedTable(&blocks, tabletest::tableOf({{0, 0, 1, 1, "t"}}), QVariant());
    blocks.append(after);
    kit::MutableAttributedString moreBlocks = blocks;
    MQAppendNestedTable(&moreBlocks, tabletest::tableOf({{0, 0, 1, 1, "t"}}), QVariant());
    moreBlocks.append(before);
    MQAppendNestedTable(&moreBlocks, tabletest::tableOf({{0, 0, 1, 1, "t"}}), QVariant());
    moreBlocks.append(after);

    const struct
    {
        const char *name;
        // A reference is enough here because the texts are locals that outlive the array of cases.
        const kit::MutableAttributedString &text;
        QList<kit::AttributedString> expected;
    } cases[] = {
        {"text alone", plain, {before}},
        {"text, block table, text", blocks, {before, after}},
        {"texts between three block tables", moreBlocks, {before, after, before, after}},
    };
    for (const auto &row : cases) {
        PFCellData cell;
        cell.setupContent(row.text);
        QList<kit::AttributedString> texts;
        // Tables are skipped, so only the texts are compared, in order. They are compared as
        // attributed strings because equal letters would not show a lost or shifted run.
        for (const PFContentRef &content : cell.arrayOfContent()) {
            if (auto *text = dynamic_cast<PFTextContent *>(content.get()))
                texts.append(text->textStorage()->attributedString());
        }
        EXPECT_EQ(texts, row.expected) << row.name;
    }
}

TEST(PFCellData, NewCellAndCoordinates)
{
    // An empty cell has to answer all of these without a content or a table behind it: null for a
    // content, 0 for a height, and false even when the element asked about is null.
    PFCellData cell;
    EXPECT_EQ(cell.numberOfContent(), 0);
    EXPECT_EQ(cell.verticalAlignmnet(), -1001);
    EXPECT_EQ(cell.widthType(), 0);
    EXPECT_EQ(cell.firstContent(), nullptr);
    EXPECT_EQ(cell.minmumHeightOfFirstContent(), 0.0f);
    EXPECT_FALSE(cell.isFirstElement(nullptr));
    EXPECT_EQ(cell.firstFlowActiveContent(), nullptr);

    // Coordinates are cut towards zero, neither rounded nor floored: 2.9 becomes 2, 3.7 becomes 3
    // and -1.5 becomes -1, where flooring would give -2. The column range is a start and a length,
    // hence (2, 3). A negative row count does not pass for a span.
    cell.setCellTableCoordianatesWithRect(QRectF(2.9, 1.2, 3.7, -1.5));
    EXPECT_EQ(cell.cellTableCoordinates(), (PFCellTableCoordinates{2, 1, 3, -1}));
    EXPECT_EQ(cell.columnRange(), kit::Range(2, 3));
    EXPECT_TRUE(cell.hasColoumnSpan());
    EXPECT_FALSE(cell.hasRowSpan());
}

TEST(PFCellData, WidthsIncludePaddingAndBorder)
{
    // The allowance on both widths is twice the sum of the padding, taken as at least 0, and 1 for
    // a border of any size. Padding 4 with a border gives 2 * (4 + 1) = 10, so 20 and 60 become 30
    // and 70. The desired width acts as a cap before the allowance is added, giving 150 + 10 =
    // 160, and only with width type 1, no autosizing and a value inside the content's range: 350
    // against 100 to 300 leaves 300.
    const struct
    {
        const char *name;
        float padding, border;
        int autoSize, widthType;
        float desired, contentMinimum, contentMaximum;
        float minimum, maximum;
    } cases[] = {
        {"padding 4, border 1", 4, 1, 0, 0, 0, 20, 60, 30, 70},
        {"negative padding, no border", -2, 0, 0, 0, 0, 20, 60, 20, 60},
        {"border of any size adds one", 0, 7, 0, 0, 0, 20, 60, 22, 62},
        {"widths round up", 0, 0, 0, 0, 0, 10.2f, 30.1f, 11, 31},
        {"desired width caps the maximum", 0, 0, 0, 1, 150, 100, 300, 100, 150},
        {"desired width with the allowance", 4, 1, 0, 1, 150, 100, 300, 110, 160},
        {"autosize ignores the desired width", 4, 1, 1, 1, 150, 100, 300, 110, 310},
        {"percent desired width is no cap", 0, 0, 0, 2, 150, 100, 300, 100, 300},
        {"desired width outside the range", 0, 0, 0, 1, 350, 100, 300, 100, 300},
        {"maximum never below the minimum", 0, 0, 0, 0, 0, 80, 50, 80, 80},
    };
    for (const auto &row : cases) {
        PFTableContent table(1, 1, nullptr);
        table.setCellPadding(row.padding);
        table.setBorderSize(row.border);
        table.setAutoSizeColumnWithState(row.autoSize);
        // The rows and cells of this array count from 0, and the reference is valid only as long
        // as the table lives. The cell takes padding, border and autosize state from that table,
        // so they are set before the widths are calculated.
        PFCellData &cell = *table.arrayOfRows()[0][0];
        cell.setWidthType(row.widthType);
        cell.setDesiredWidth(row.desired);
        // The second content is half as wide as the first, which shows that the widest content
        // decides. Adding them up would give 30 instead of 20 for the first row's minimum, before
        // the allowance.
        cell.setArrayOfContent({fakeContent(QStringLiteral("a"), row.contentMinimum, row.contentMaximum),
                                fakeContent(QStringLiteral("b"), row.contentMinimum / 2, row.contentMaximum / 2)});
        cell.calculateMaximumMinimumWidth();
        EXPECT_EQ(cell.minimumWidth(), row.minimum) << row.name;
        EXPECT_EQ(cell.maximumWidth(), row.maximum) << row.name;
    }
}

TEST(PFCellData, WidthsComputeOnFirstRequestAndResetWhenInactive)
{
    PFTableContent table(1, 1, nullptr);
    PFCellData &cell = *table.arrayOfRows()[0][0];
    auto content = fakeContent(QStringLiteral("a"), 20, 60);
    cell.setArrayOfContent({content});
    // With both widths unset, the next getter has to calculate them from the contents. The new
    // table adds no allowance here, so the cell shows the content's own 60 and 20.
    cell.setWidthMaximum(Unset_k, Unset_k);
    EXPECT_EQ(cell.maximumWidth(), 60.0f);
    EXPECT_EQ(cell.minimumWidth(), 20.0f);

    // Changing the content's figure alone is not enough: the cell keeps 20 until the content
    // reports itself dirty, and then picks up 30. An inactive content brings both widths to 0, not
    // to the unset value, so the cell still has known widths.
    content->minimum = 30;
    cell.reCalculateMaximumWinimumWidhtIfNecessary();
    EXPECT_EQ(cell.minimumWidth(), 20.0f) << "clean content keeps its widths";
    content->dirty = true;
    cell.reCalculateMaximumWinimumWidhtIfNecessary();
    EXPECT_EQ(cell.minimumWidth(), 30.0f);
    content->active = false;
    cell.reCalculateMaximumWinimumWidhtIfNecessary();
    EXPECT_EQ(cell.minimumWidth(), 0.0f);
    EXPECT_EQ(cell.maximumWidth(), 0.0f);
}

// The width of a cell is unknown as soon as one of its active columns has
// no width yet, not only when the widths happen to add up to -1001.
TEST(PFCellData, CellWidthOverItsColumns)
{
    // Spacing is counted between active columns only. With the middle of three columns inactive
    // one gap remains, so 100 + 80 + 2 = 182, while three active columns have two gaps and give
    // 234. An unset width matters only in an active column; in an inactive one it is passed over,
    // giving 180.
    const struct
    {
        const char *name;
        std::vector<float> values;
        std::vector<bool> active;
        float spacing;
        float expected;
    } cases[] = {
        {"two columns and the spacing between", {100, 50, 80}, {true, true, true}, 2, 100 + 50 + 80 + 2 * 2},
        {"negative spacing counts 0", {100, 50, 80}, {true, true, true}, -3, 230},
        {"an inactive column adds nothing", {100, 50, 80}, {true, false, true}, 2, 182},
        {"no active column", {100, 50, 80}, {false, false, false}, 2, 0},
        {"one active column without a width", {100, Unset_k, 80}, {true, true, true}, 2, Unset_k},
        {"an unset inactive column", {100, Unset_k, 80}, {true, false, true}, 0, 180},
    };
    for (const auto &row : cases) {
        PFTableContent table(3, 1, nullptr);
        table.setCellSpacing(row.spacing);
        for (int c = 0; c < 3; ++c) {
            PFColumnWidthData &column = *table.arrayOfColumnWidths()[c];
            column.setActiveState(row.active[c]);
            column.setValue(row.values[c]);
        }
        // One cell object is placed in all three columns of the row, which is how a span is
        // represented. Its coordinates start from 0, whereas setCellData counts rows and columns
        // from 1, hence the loop from 1 to 3.
        auto spanning = std::make_shared<PFCellData>();
        spanning->setTable(&table);
        spanning->setCellTableCoordianates({0, 0, 3, 1});
        for (int c = 1; c <= 3; ++c)
            table.setCellData(spanning, 1, c);
        EXPECT_EQ(spanning->cellWidth(), row.expected) << row.name;
    }
}

TEST(PFCellData, AggregatesWalkTheContentsInOrder)
{
    PFCellData cell;
    auto first = fakeContent(QStringLiteral("one"));
    auto second = fakeContent(QStringLiteral("two"));
    auto silent = fakeContent(QString());
    // The fakes report these numbers as their hits, so the search results below depend on the
    // counts and not on the letters of the texts.
    first->occurrences = 2;
    second->occurrences = 1;
    cell.setArrayOfContent({first, silent, second});
    // A newline follows each content, the empty one included, but the length counts only the
    // contents' own characters: 3 + 0 + 3 = 6, although the joined string has 9.
    EXPECT_EQ(cell.contentString(), QStringLiteral("one\n\ntwo\n")) << "an empty text is a line of its own";
    EXPECT_EQ(cell.lengthOfContent(), 6);
    EXPECT_EQ(cell.firstFlowActiveContent(), first.get());

    kit::Range range;
    // The first content has 2 occurrences, so a request for 2 is not met there and moves on to the
    // second, and the running total 3 comes back. A request for 5 runs through all contents and
    // returns the same 3, so the caller has to compare the result with the number it asked for.
    EXPECT_EQ(cell.findString(QStringLiteral("x"), 2, false, &range, nullptr), 3) << "found in the second content";
    EXPECT_EQ(range, kit::Range(0, 1));
    EXPECT_EQ(cell.findString(QStringLiteral("x"), 5, false, &range, nullptr), 3) << "fewer than asked for";

    // Activity is looked up at the time of the call. An active content with empty text still
    // counts as the first active one, and when none is active the last content is returned rather
    // than null, so a non-null result does not prove that the cell has active content. The search
    // skips inactive contents and finds 0.
    first->active = false;
    EXPECT_EQ(cell.firstFlowActiveContent(), silent.get());
    silent->active = false;
    second->active = false;
    EXPECT_EQ(cell.firstFlowActiveContent(), second.get()) << "the last one when none is active";
    EXPECT_FALSE(cell.isContentOfCellActive());
    EXPECT_EQ(cell.findString(QStringLiteral("x"), 0, false, &range, nullptr), 0);

    second->active = true;
    cell.removeInactiveContentFromCell();
    ASSERT_EQ(cell.numberOfContent(), 1);
    EXPECT_EQ(cell.firstContent(), second.get());

    cell.layoutContent();
    EXPECT_EQ(second->displayed, 1);
    EXPECT_TRUE(cell.arrayOfElements().isEmpty());
}

TEST(PFCellData, CopyKeepsActiveContentOnly)
{
    PFTableContent table(1, 1, nullptr);
    PFCellData &cell = *table.arrayOfRows()[0][0];
    auto active = fakeContent(QStringLiteral("kept"), 10, 20);
    auto inactive = fakeContent(QStringLiteral("dropped"));
    inactive->active = false;
    cell.setArrayOfContent({active, inactive});
    cell.setCellTableCoordianates({0, 0, 1, 1});
    cell.setDesiredWidth(40);
    cell.setDesiredHeight(12);
    cell.setWidthType(1);
    cell.setHeightType(1);
    cell.setVerticalAlignment(2);
    cell.setBackgroundColor(Qt::red);
    // Unset widths make the cell work them out from its contents. The desired width of 40 lies
    // above the content's maximum of 20 and therefore caps nothing, which leaves 10 and 20 as the
    // widths expected of the copy.
    cell.setWidthMaximum(Unset_k, Unset_k);

    const auto copy = cell.copy();
    ASSERT_EQ(copy->numberOfContent(), 1);
    EXPECT_EQ(copy->contentString(), QStringLiteral("kept\n"));
    // The kept content is itself duplicated, not shared, and its container is the copy; otherwise
    // a change made through one cell would show in the other. The copy belongs to no table until
    // it is placed in one.
    EXPECT_NE(copy->firstContent(), active.get());
    EXPECT_EQ(copy->firstContent()->container_p(), copy.get());
    EXPECT_EQ(copy->cellTableCoordinates(), cell.cellTableCoordinates());
    EXPECT_EQ(copy->desiredWidth(), 40);
    EXPECT_EQ(copy->desiredHeight(), 12);
    EXPECT_EQ(copy->widthType(), 1);
    EXPECT_EQ(copy->heightType(), 1);
    EXPECT_EQ(copy->verticalAlignmnet(), 2);
    EXPECT_EQ(copy->minimumWidth(), 10);
    EXPECT_EQ(copy->maximumWidth(), 20);
    EXPECT_EQ(copy->backgroundColor(), QColor(Qt::red));
    EXPECT_EQ(copy->containingTable(), nullptr);
}

TEST(PFCellData, BackgroundPiecesOnePerSlice)
{
    PFTableContent table(1, 1, nullptr);
    table.setCellPadding(4);
    table.setBorderSize(2);
    table.setBorderColor(Qt::darkBlue);
    table.arrayOfColumnWidths()[0]->setValue(100);
    PFCellData &cell = *table.arrayOfRows()[0][0];
    cell.setCellTableCoordianates({0, 0, 1, 1});
    cell.setBackgroundColor(Qt::yellow);
    const float a = 5; // padding 4 and 1 for the border
    const float x = table.horizontalOffsetOfColumn(1);

    std::vector<std::unique_ptr<PFTableElement>> slices;
    for (int i = 0; i < 3; ++i)
        slices.emplace_back(PFTableElement::makeTableElementForNumberOfColumn(1, &table));
    // The first two elements lie in the same slice and must yield one piece together, while the
    // other two each have a slice of their own. Their x of 7 and width of 50 differ from the
    // column's figures on purpose, because a piece takes its horizontal extent from the column.
    tabletest::FakeElement first(slices[0].get(), QRectF(7, 10, 50, 20));
    tabletest::FakeElement second(slices[0].get(), QRectF(7, 30, 50, 25));
    tabletest::FakeElement middle(slices[1].get(), QRectF(7, 0, 50, 600));
    tabletest::FakeElement last(slices[2].get(), QRectF(7, 0, 50, 40));

    // Position 0 is a piece that stands alone, 1 the first of several, 2 one in between and 3 the
    // last. The first piece starts 5 above its elements and is 10 taller than they are: heights 20
    // + 25 give 45 + 10 = 55, starting at y = 5. A middle piece keeps its element's 600 from y =
    // 0, and the last adds 5 below, 40 + 5 = 45. The place in the sequence decides, so the 600
    // tall element gets y = -5 and height 610 when it comes first.
    const struct
    {
        const char *name;
        std::vector<Element *> elements;
        std::vector<int> positions;
        std::vector<QRectF> rects;
    } cases[] = {
        {"one slice", {&first, &second}, {0}, {QRectF(x, 10 - a, 100, 45 + 2 * a)}},
        {"three slices",
         {&first, &second, &middle, &last},
         {1, 2, 3},
         {QRectF(x, 10 - a, 100, 45 + 2 * a), QRectF(x, 0, 100, 600), QRectF(x, 0, 100, 40 + a)}},
        {"two slices", {&middle, &last}, {1, 3}, {QRectF(x, -a, 100, 600 + 2 * a), QRectF(x, 0, 100, 40 + a)}},
    };
    for (const auto &row : cases) {
        // Starts each row with an empty element list; without it the elements of earlier rows
        // would still be in the cell and change the number and positions of the pieces.
        cell.layoutContent();
        for (Element *element : row.elements)
            cell.addElement(element);
        cell.setupCellBackground();
        const QList<PFCellBackground *> pieces = cell.arrayOfBackgroundViews();
        // Has to stop the test on a mismatch, since the loop below indexes the pieces by the
        // expected count.
        ASSERT_EQ(size_t(pieces.size()), row.positions.size()) << row.name;
        for (size_t i = 0; i < row.positions.size(); ++i) {
            EXPECT_EQ(pieces[qsizetype(i)]->position(), row.positions[i]) << row.name << " " << i;
            EXPECT_EQ(pieces[qsizetype(i)]->rect(), row.rects[i]) << row.name << " " << i;
            EXPECT_EQ(pieces[qsizetype(i)]->backgroundColor(), QColor(Qt::yellow));
            EXPECT_EQ(pieces[qsizetype(i)]->borderColor(), QColor(Qt::darkBlue));
            EXPECT_TRUE(pieces[qsizetype(i)]->hasBorder());
        }
        EXPECT_TRUE(row.elements.front()->containingElement_p()->cellBackgrounds().contains(pieces.first())) << row.name;
    }

    // A cell whose column has no width yet gets no piece.
    table.arrayOfColumnWidths()[0]->zeroContent();
    cell.layoutContent();
    cell.addElement(&first);
    cell.setupCellBackground();
    EXPECT_TRUE(cell.arrayOfBackgroundViews().isEmpty());
    // Empties the cell's element list while the fake elements still exist. Locals are destroyed in
    // reverse order, so the table and its cell outlive both the elements and the slices.
    cell.layoutContent();
}

TEST(PFCellData, BackgroundPiecesOnlyForCellsThatDrawOne)
{
    QImage tile(4, 4, QImage::Format_ARGB32);
    // A QImage created from a size and format has uninitialised pixels, so it is filled before
    // use.
    tile.fill(Qt::green);
    // Any one of colour, image or border is enough for a piece. The default QColor is invalid and
    // the default QImage is null, which is how a cell without either is expressed.
    const struct
    {
        const char *name;
        QColor color;
        QImage image;
        float border;
        bool piece;
    } cases[] = {
        {"colour", Qt::yellow, QImage(), 0, true},
        {"image", QColor(), tile, 0, true},
        {"border", QColor(), QImage(), 1, true},
        {"nothing to draw", QColor(), QImage(), 0, false},
    };
    for (const auto &row : cases) {
        PFTableContent table(1, 1, nullptr);
        table.setBorderSize(row.border);
        table.arrayOfColumnWidths()[0]->setValue(100);
        PFCellData &cell = *table.arrayOfRows()[0][0];
        cell.setCellTableCoordianates({0, 0, 1, 1});
        cell.setBackgroundColor(row.color);
        cell.setBackgroundImage(row.image);
        std::unique_ptr<PFTableElement> slice(PFTableElement::makeTableElementForNumberOfColumn(1, &table));
        tabletest::FakeElement element(slice.get(), QRectF(7, 10, 50, 20));
        cell.layoutContent();
        cell.addElement(&element);
        cell.setupCellBackground();
        EXPECT_EQ(cell.arrayOfBackgroundViews().size(), row.piece ? 1 : 0) << row.name;
        // The piece must be registered with the slice as well as with the cell, so both counts are
        // checked; a cell with nothing to draw adds to neither.
        EXPECT_EQ(slice->cellBackgrounds().size(), row.piece ? 1 : 0) << row.name;
        cell.layoutContent();
    }
}

// Rows 20 points taller than the content: middle moves every element down
// 10, gives the bottom one a height adjuster of 10 and the top one a
// virtual top; bottom moves them down 20; top adjusts only the bottom one.
TEST(PFCellData, VerticalAlignmentInTallerRows)
{
    // The content is 20 high in a row of 40, which leaves 20 to share out. Alignment 3 gives the
    // same result as 2, and the unknown value 7 changes nothing at all, unlike 0, which still
    // hands the 20 to the bottom element. The virtual top is 10 for a shift of 10 and of 20 alike:
    // it matches the top element's y before the move.
    const struct
    {
        int alignment;
        float shift, topVirtualY, bottomAdjuster;
    } cases[] = {
        {1, 10, 10, 10},
        {2, 20, 10, 0},
        {3, 20, 10, 0},
        {0, 0, Unset_k, 20},
        {7, 0, Unset_k, 0},
    };
    for (const auto &row : cases) {
        PFLayoutController controller;
        controller.setPaperSize(QSizeF(600, 800));
        PFRootTable root(1, 1, &controller);
        root.arrayOfColumnWidths()[0]->setValue(100);
        // The row is marked active and the cell given a set height, so that the row height comes
        // to 40 although no real layout has run.
        root.setArrayOfActiveStateOfRows({true});
        PFCellData &cell = *root.arrayOfRows()[0][0];
        cell.setCellTableCoordianates({0, 0, 1, 1});
        cell.setArrayOfContent({fakeContent(QStringLiteral("x"))});
        cell.setHeightType(1);
        cell.setDesiredHeight(40);
        cell.setVerticalAlignment(row.alignment);
        std::unique_ptr<PFTableElement> slice(PFTableElement::makeTableElementForNumberOfColumn(1, &root));
        tabletest::FakeElement top(slice.get(), QRectF(5, 10, 50, 10));
        tabletest::FakeElement bottom(slice.get(), QRectF(5, 20, 50, 10));
        cell.layoutContent();
        cell.addElement(&top);
        cell.addElement(&bottom);
        // Both conditions are prerequisites of the expected figures: the cell must stay on one
        // page, and the row must really be 40 high, or there would be no 20 points to distribute.
        ASSERT_FALSE(cell.cellSpansAcrossMultiplePages());
        ASSERT_EQ(root.heightORows(kit::Range(0, 1)), 40.0f);
        cell.setVerticalPositionOfElements();
        EXPECT_EQ(top.elementItem()->pos().y(), 10 + row.shift) << row.alignment;
        EXPECT_EQ(bottom.elementItem()->pos().y(), 20 + row.shift) << row.alignment;
        EXPECT_EQ(top.virtualY, row.topVirtualY) << row.alignment;
        EXPECT_EQ(bottom.heightAdjuster, row.bottomAdjuster) << row.alignment;
        EXPECT_EQ(top.heightAdjuster, 0.0f) << row.alignment;
    }
}

TEST(PFCellData, ClearingRowStatesReachesTheTablesOfCellsHoweverMade)
{
    // The cell's nested tables, whatever made the cell's list of contents,
    // have their row states cleared with the cell's; a text alone has none.
    auto fromText = [](const CellText &text) { return std::make_shared<PFCellData>(text.text()); };
    // Kept in a variable because two rows use it, once directly and once through copy(). The copy
    // is made while the cases are being built, before the loop changes the row states of any
    // table.
    const auto block = fromText(CellText().letters("before").table().letters("after"));
    const auto handMade = std::make_shared<PFCellData>();
    handMade->setArrayOfContent({fakeContent(QStringLiteral("x")), std::make_shared<PFTableContent>(1, 2, nullptr)});
    const struct
    {
        const char *name;
        std::shared_ptr<PFCellData> cell;
        int tables;
    } cases[] = {
        {"text alone", fromText(CellText().letters("only text")), 0},
        {"block table between texts", block, 1},
        {"floated table that is the whole cell", fromText(CellText().table(QStringLiteral("left"))), 1},
        {"two block tables", fromText(CellText().table().letters("between").table()), 2},
        {"copy of a cell", block->copy(), 1},
        {"contents given by hand", handMade, 1},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const QList<PFTableContent *> tables = row.cell->arrayOfTableContentInCell();
        ASSERT_EQ(tables.size(), row.tables);
        // Gives each table a state first, so that an empty list afterwards is the result of the
        // clearing and not just how a new table starts. With the list empty, a row reads as
        // inactive.
        for (PFTableContent *table : tables)
            table->setArrayOfActiveStateOfRows({true});
        row.cell->clearAllTableContentsActiveStateOfRow();
        for (PFTableContent *table : tables) {
            EXPECT_TRUE(table->arrayOfActiveStateOfRows().isEmpty());
            EXPECT_EQ(table->isRowActive(1), false);
        }
    }
}

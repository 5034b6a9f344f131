// What a table's widths and heights owe to the root table at the top of its
// nesting and to the layout controller that holds that root table: the
// content area caps the table width and decides whether rows' set heights
// count, a root table's 100 percent cells ask for no width, and the root
// table's autosize state rules the column activity pass.

#include "TableGridTestSupport.h"

#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"

#include <gtest/gtest.h>

using pftest::CellSpec;
using pftest::GridTable;
using PFLayout::Unset_k;

namespace {

CellSpec cell(int x, int y, float minimum, float maximum)
{
    CellSpec spec;
    spec.x = x;
    spec.y = y;
    spec.minimum = minimum;
    spec.maximum = maximum;
    return spec;
}

// A layout whose pages offer a content area of 500 x 700 (no header or
// footer).
struct Layout
{
    PFLayoutController controller;

    Layout()
    {
        controller.setPaperSize(QSizeF(550, 760));
        controller.setLeftMargin(25);
        controller.setRightMargin(25);
        controller.setTopMargin(30);
        controller.setBottomMargin(30);
        controller.setHeader(0);
        controller.setFooter(0);
    }
};

GridTable rootGrid(Layout &layout, int columns, int rows, const QList<CellSpec> &cells)
{
    return GridTable(std::make_unique<PFRootTable>(columns, rows, &layout.controller), cells);
}

} // namespace

TEST(PFRootTableWidths, ContentAreaOfTheLayout)
{
    Layout layout;
    ASSERT_EQ(layout.controller.contentAreaMax().size(), QSizeF(500, 700));
    GridTable grid = rootGrid(layout, 1, 1, {cell(0, 0, 10, 20)});
    EXPECT_EQ(grid.table->rootTable(), grid.table.get());
    EXPECT_EQ(grid.table->layoutController_p(), &layout.controller);
    EXPECT_EQ(grid.table->contentAreaMaxOfLayout().size(), QSizeF(500, 700));
}

TEST(PFRootTableWidths, TableWidthIsCappedByTheContentArea)
{
    struct Case
    {
        float desired;
        float width;
    };
    const Case cases[] = {{300, 300}, {900, 500}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desired);
        Layout layout;
        GridTable grid = rootGrid(layout, 2, 1, {cell(0, 0, 50, 100), cell(1, 0, 60, 200)});
        grid.table->setWidthType(1);
        grid.table->setDesiredWidth(c.desired);
        grid.table->calculateColumnWidthRangeValues();
        EXPECT_EQ(grid.table->tableWidth(), c.width);
        EXPECT_EQ(grid.table->cachedTableWidth(), c.width);
        grid.table->setColumnWidth();
        float sum = 0;
        for (float value : grid.values())
            sum += value;
        EXPECT_EQ(sum, c.width);
    }
}

TEST(PFRootTableWidths, HundredPercentCellOfARootTableAsksForNoWidth)
{
    Layout layout;
    CellSpec whole = cell(0, 0, 50, 100);
    whole.widthType = 2;
    whole.desiredWidth = 100;
    CellSpec half = cell(1, 0, 60, 200);
    half.widthType = 2;
    half.desiredWidth = 50;
    GridTable grid = rootGrid(layout, 2, 1, {whole, half});
    EXPECT_EQ(grid.table->actualDesiredWidthforCell(grid.cells[0].get(), 1), Unset_k);
    // 50 percent of what the columns share: the display width 500.
    EXPECT_EQ(grid.table->actualDesiredWidthforCell(grid.cells[1].get(), 2), 250);
}

TEST(PFRootTableWidths, NestedTablesFindTheirRootTable)
{
    Layout layout;
    GridTable outer = rootGrid(layout, 1, 1, {cell(0, 0, 10, 20)});
    auto inner = std::make_shared<PFTableContent>(1, 1, outer.cells[0].get());
    outer.cells[0]->setArrayOfContent({outer.contents[0], inner});
    auto innermost = std::make_shared<PFTableContent>(1, 1, inner->cellInRow(1, 1));
    EXPECT_EQ(inner->rootTable(), outer.table.get());
    EXPECT_EQ(innermost->rootTable(), outer.table.get());
    EXPECT_EQ(innermost->layoutController_p(), &layout.controller);
    EXPECT_EQ(innermost->containingTable(), inner.get());
}

TEST(PFRootTableWidths, ANestedTableFindsItsRootAgainAfterItMoves)
{
    // Each table asked once first, so that a kept answer would show.
    Layout layout, other;
    GridTable first = rootGrid(layout, 1, 1, {cell(0, 0, 10, 20)});
    GridTable second = rootGrid(other, 1, 1, {cell(0, 0, 10, 20)});
    auto middle = std::make_shared<PFTableContent>(1, 1, first.cells[0].get());
    auto inner = std::make_shared<PFTableContent>(1, 1, middle->cellInRow(1, 1));
    ASSERT_EQ(inner->rootTable(), first.table.get());
    ASSERT_EQ(middle->rootTable(), first.table.get());

    // The middle table moves into the other root's cell.
    middle->setContainer_p(second.cells[0].get());
    EXPECT_EQ(inner->rootTable(), second.table.get());
    EXPECT_EQ(inner->layoutController_p(), &other.controller);

    // The middle table's cell is handed to another table.
    auto stray = std::make_shared<PFTableContent>(1, 1, nullptr);
    middle->cellInRow(1, 1)->setTable(stray.get());
    EXPECT_EQ(inner->rootTable(), nullptr);
    middle->cellInRow(1, 1)->setTable(middle.get());
    EXPECT_EQ(inner->rootTable(), second.table.get());

    // Cut loose.
    middle->setContainer_p(nullptr);
    EXPECT_EQ(inner->rootTable(), nullptr);
    EXPECT_EQ(middle->rootTable(), nullptr);
    EXPECT_EQ(inner->layoutController_p(), nullptr);
}

TEST(PFRootTableWidths, AnAnswerKeptAboveFollowsTheTablesAboveWhenTheyMove)
{
    Layout layout, other;
    GridTable first = rootGrid(layout, 1, 1, {cell(0, 0, 10, 20)});
    GridTable second = rootGrid(other, 1, 1, {cell(0, 0, 10, 20)});
    auto middle = std::make_shared<PFTableContent>(1, 1, first.cells[0].get());
    ASSERT_EQ(middle->rootTable(), first.table.get());
    // Built after the middle table was asked, and answered from what the
    // middle table keeps.
    auto inner = std::make_shared<PFTableContent>(1, 1, middle->cellInRow(1, 1));
    auto innermost = std::make_shared<PFTableContent>(1, 1, inner->cellInRow(1, 1));
    ASSERT_EQ(innermost->rootTable(), first.table.get());
    ASSERT_EQ(inner->rootTable(), first.table.get());

    middle->setContainer_p(second.cells[0].get());
    EXPECT_EQ(innermost->rootTable(), second.table.get());
    EXPECT_EQ(inner->rootTable(), second.table.get());

    // The inner table's cell, which the look-ups went through, goes to a
    // table of no root.
    auto stray = std::make_shared<PFTableContent>(1, 1, nullptr);
    inner->cellInRow(1, 1)->setTable(stray.get());
    EXPECT_EQ(innermost->rootTable(), nullptr);
    EXPECT_EQ(inner->rootTable(), second.table.get());

    // Tables and cells no look-up went through are built and moved under
    // the stray table: asked afterwards, they find the root it gets.
    auto loose = std::make_shared<PFTableContent>(1, 1, nullptr);
    auto below = std::make_shared<PFTableContent>(1, 1, loose->cellInRow(1, 1));
    loose->setContainer_p(stray->cellInRow(1, 1));
    stray->setContainer_p(first.cells[0].get());
    EXPECT_EQ(below->rootTable(), first.table.get());
    EXPECT_EQ(innermost->rootTable(), first.table.get());
}

TEST(PFRootTableWidths, SetHeightsOfRowsCountWhenTheyFitAPage)
{
    // Nothing laid out yet, so the rows' extent is unknown: their set
    // heights (with the padding between them) are the answer while they fit
    // in the page's 700, the unknown extent once they do not.
    struct Case
    {
        float first, second;
        float height;
    };
    const Case cases[] = {{50, 60, 50 + 60 + 3}, {400, 400, Unset_k}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first + c.second);
        Layout layout;
        GridTable grid = rootGrid(layout, 1, 2, {cell(0, 0, 10, 20), cell(0, 1, 10, 20)});
        grid.table->setCellPadding(3);
        grid.cells[0]->setHeightType(1);
        grid.cells[0]->setDesiredHeight(c.first + 6);
        grid.cells[1]->setHeightType(1);
        grid.cells[1]->setDesiredHeight(c.second + 6);
        grid.table->setupActiveStateOfRows();
        EXPECT_EQ(grid.table->heightORows(kit::Range(0, 2)), c.height);
    }
}

TEST(PFRootTableWidths, AutosizingRootTableRecalculatesRanges)
{
    // With the root table autosizing, the activity pass recalculates the
    // ranges even when no column changed, and leaves the width state 3.
    Layout layout;
    GridTable grid = rootGrid(layout, 2, 1, {cell(0, 0, 50, 100), cell(1, 0, 60, 200)});
    grid.table->setTableAndContainingTablesAutoSizeState(1);
    grid.table->setupActiveStateOfColumnsFor(1);
    EXPECT_EQ(grid.table->stateOfColumnWidthReset(), 3);
    EXPECT_EQ(grid.maxima(), (QList<float>{100, 200}));

    grid.table->setColumnWidth();
    grid.table->setTableAndContainingTablesAutoSizeState(0);
    grid.table->setupActiveStateOfColumnsFor(1);
    EXPECT_EQ(grid.table->stateOfColumnWidthReset(), 1);
}

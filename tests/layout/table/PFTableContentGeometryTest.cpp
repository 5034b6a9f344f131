// Geometry and grid queries of a table: allowances, offsets, separations,
// content widths, row heights, nesting and the grid.

#include "TableGridTestSupport.h"

#include <gtest/gtest.h>

using pftest::CellSpec;
using pftest::GridTable;
using pftest::WidthContainer;
using PFLayout::NotFound_k;
using PFLayout::Unset_k;

namespace {

CellSpec at(int x, int y, int columns = 1, int rows = 1)
{
    CellSpec spec;
    spec.x = x;
    spec.y = y;
    spec.width = columns;
    spec.height = rows;
    spec.minimum = 10;
    spec.maximum = 20;
    return spec;
}

// Three active columns of widths 100, 50 and 80 over three rows.
GridTable threeColumns(float spacing, float padding, float border)
{
    GridTable grid(3, 3,
                   {at(0, 0), at(1, 0), at(2, 0), at(0, 1), at(1, 1), at(2, 1), at(0, 2), at(1, 2), at(2, 2)});
    grid.table->setCellSpacing(spacing);
    grid.table->setCellPadding(padding);
    grid.table->setBorderSize(border);
    grid.column(1).setValue(100);
    grid.column(2).setValue(50);
    grid.column(3).setValue(80);
    grid.table->setupActiveStateOfRows();
    return grid;
}

} // namespace

TEST(PFTableContentGeometry, WithoutSpacingPaddingOrBorderEverythingIsZero)
{
    GridTable grid = threeColumns(0, 0, 0);
    EXPECT_EQ(grid.table->cellSpacingPaddingBorderAdjustments(), 0);
    EXPECT_EQ(grid.table->cellSpacingWidthAdjustment(), 0);
    EXPECT_EQ(grid.table->cellPaddingBorderAdjustment(), 0);
    EXPECT_EQ(grid.table->horizontalOffsetOfContent(1), 0);
    EXPECT_EQ(grid.table->horizontalOffsetOfColumn(3), 150);
    EXPECT_EQ(grid.table->verticalSeparationOfContentInRow(1, false), 0);
}

TEST(PFTableContentGeometry, SpacingPaddingAndBorder)
{
    // Spacing 2, padding 3, border 1.
    GridTable grid = threeColumns(2, 3, 1);
    PFTableContent &table = *grid.table;
    EXPECT_EQ(table.cellSpacingPaddingBorderAdjustments(), 2 + 3 + 1 + 1);
    EXPECT_EQ(table.cellSpacingWidthAdjustment(), 10);
    EXPECT_EQ(table.cellPaddingBorderAdjustment(), 8);
    EXPECT_EQ(table.horizontalOffsetOfColumn(1), 3);
    EXPECT_EQ(table.horizontalOffsetOfColumn(3), 157);
    EXPECT_EQ(table.horizontalOffsetOfContent(3), 161);
    EXPECT_EQ(table.horizontalOffsetOfContent(0), Unset_k);
    EXPECT_EQ(table.maximumContentWidthForColumnRange(kit::Range(0, 2)), 144);
    EXPECT_EQ(table.maximumContentWidthForCell(grid.cells[2].get()), 80 - 8);

    struct Case
    {
        int row;
        bool topOfElement;
        float separation;
    };
    const Case cases[] = {
        {1, false, 2 + 1 + 3 + 1}, // the first active row: border above it
        {1, true, 2 + 1 + 3 + 1},
        {2, false, 2 + 6 + 2}, // padding and line of the row above too
        {2, true, 2 + 3 + 1},  // at the top of a slice only its own
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " top " << c.topOfElement);
        EXPECT_EQ(table.verticalSeparationOfContentInRow(c.row, c.topOfElement), c.separation);
    }
    EXPECT_EQ(table.verticalSeparationOfContentForCell(grid.cells[4].get(), false), 10);
}

TEST(PFTableContentGeometry, InactiveColumnsAndRows)
{
    GridTable grid = threeColumns(2, 3, 1);
    PFTableContent &table = *grid.table;
    grid.column(1).setActiveState(false);
    grid.column(2).setActiveState(false);
    // Left of the first active column: offset 0; a range of inactive
    // columns offers no width.
    EXPECT_EQ(table.horizontalOffsetOfColumn(1), 0);
    EXPECT_EQ(table.horizontalOffsetOfColumn(3), 3);
    EXPECT_EQ(table.horizontalOffsetOfContent(2), 0);
    EXPECT_EQ(table.maximumContentWidthForColumnRange(kit::Range(0, 2)), 0);
    EXPECT_EQ(table.columnWidth(1), 0);
    EXPECT_EQ(table.getTheSetMaximumColumnWidth(1), 0);
    EXPECT_EQ(table.cellSpacingWidthAdjustment(), 2 + 2 * 2);

    // Row 1 inactive: row 2 becomes the first active row.
    grid.contents[0]->setActive(false);
    grid.contents[1]->setActive(false);
    grid.contents[2]->setActive(false);
    table.setupActiveStateOfRows();
    EXPECT_EQ(table.verticalSeparationOfContentInRow(1, false), 0);
    EXPECT_EQ(table.verticalSeparationOfContentInRow(2, false), 7);
    EXPECT_EQ(table.verticalSeparationOfContentForCell(grid.cells[0].get(), false), 0);
}

TEST(PFTableContentGeometry, ContentWidthWithAnUnsetColumnIsUnset)
{
    GridTable grid(3, 1, {at(0, 0), at(1, 0), at(2, 0)});
    grid.column(1).setValue(100);
    // One or two columns without a width: unset either way, never -2002.
    EXPECT_EQ(grid.table->maximumContentWidthForColumnRange(kit::Range(0, 2)), Unset_k);
    EXPECT_EQ(grid.table->maximumContentWidthForColumnRange(kit::Range(1, 2)), Unset_k);
    EXPECT_EQ(grid.table->maximumContentWidthForColumnRange(kit::Range(0, 1)), 100);
}

TEST(PFTableContentGeometry, DesiredWidthOfTheTable)
{
    struct Case
    {
        const char *name;
        int widthType;
        float desired;
        float display;
        int autosize;
        float expected;
    };
    // The columns' minima add up to 20.
    const Case cases[] = {
        {"points", 1, 300, Unset_k, 0, 300},
        {"percent of the display width", 2, 50, 400, 0, 200},
        {"percent without a display width", 2, 50, Unset_k, 0, Unset_k},
        {"below the minimum width", 2, 1, 400, 0, Unset_k},
        {"unset", 1, Unset_k, 400, 0, Unset_k},
        {"autosize", 1, 300, 400, 1, Unset_k},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WidthContainer container(c.display);
        GridTable grid(2, 1, {at(0, 0), at(1, 0)}, &container);
        grid.table->calculateColumnWidthRangeValues();
        grid.table->setWidthType(c.widthType);
        grid.table->setDesiredWidth(c.desired);
        grid.table->setAutoSizeColumnWithState(c.autosize);
        EXPECT_EQ(grid.table->actualValueOfDesiredWidth(), c.expected);
        EXPECT_EQ(grid.table->maximumWidth_p(), c.expected == Unset_k ? 40 : c.expected);
    }
}

TEST(PFTableContentGeometry, MinimumWidthRoundsUpAndHonoursPoints)
{
    GridTable grid(2, 1, {at(0, 0), at(1, 0)});
    grid.table->setCellSpacing(2);
    grid.column(1).setMinimum(10.2f);
    grid.column(2).setMinimum(20);
    // 11 + 20 + 3 x 2 of spacing.
    EXPECT_EQ(grid.table->minimumWidth_p(), 37);
    grid.table->setWidthType(1);
    grid.table->setDesiredWidth(100);
    EXPECT_EQ(grid.table->minimumWidth_p(), 100);
    grid.table->setAutoSizeColumnWithState(1);
    EXPECT_EQ(grid.table->minimumWidth_p(), 37);
}

TEST(PFTableContentGeometry, SetPixelHeightOfARow)
{
    // Padding 2 and a border: the adjustment is 6.
    GridTable grid(3, 2, {at(0, 0), at(1, 0), at(2, 0, 1, 2), at(0, 1), at(1, 1)});
    grid.table->setCellPadding(2);
    grid.table->setBorderSize(1);
    const auto setHeight = [&](int index, int type, float height) {
        grid.cells[index]->setHeightType(type);
        grid.cells[index]->setDesiredHeight(height);
    };
    setHeight(0, 1, 50);
    setHeight(1, 1, 30);
    setHeight(2, 1, 500); // spans two rows: not a row's height
    setHeight(3, 2, 80);  // percent: not a points height
    setHeight(4, 1, 6);   // nothing left once padding and border are off
    EXPECT_EQ(grid.table->getTheSetPixelHeightForRow(1), 44);
    EXPECT_EQ(grid.table->getTheSetPixelHeightForRow(2), Unset_k);
    EXPECT_EQ(grid.table->getTheSetPixelHeightForRow(3), Unset_k);
}

TEST(PFTableContentGeometry, HeightOfRowsWithoutSetHeightsStaysUnset)
{
    // Nothing laid out and no row with a set height: the padding between
    // the rows is not added to the unset value.
    GridTable grid(1, 3, {at(0, 0), at(0, 1), at(0, 2)});
    grid.table->setCellPadding(3);
    grid.table->setupActiveStateOfRows();
    EXPECT_EQ(grid.table->heightORows(kit::Range(0, 3)), Unset_k);
}

TEST(PFTableContentGeometry, NestingWithoutARootTable)
{
    GridTable outer(1, 1, {at(0, 0)});
    PFCellData *cell = outer.cells[0].get();
    PFTableContent inner(1, 1, cell);
    EXPECT_EQ(inner.containingTable(), outer.table.get());
    EXPECT_EQ(inner.containingTable_p(), outer.table.get());
    EXPECT_EQ(outer.table->containingTable(), nullptr);
    EXPECT_EQ(inner.rootTable(), nullptr);
    EXPECT_EQ(inner.layoutController_p(), nullptr);
}

TEST(PFTableContentGeometry, AllCellsOnceEachInGridOrder)
{
    // A spanning cell counts once, where the walk row by row first meets
    // it; positions no listed cell covers keep cells of their own. The
    // larger grid has more positions than small grids are walked for.
    const struct
    {
        const char *name;
        int columns;
        int rows;
        QList<CellSpec> specs;
        int distinct;
    } cases[] = {
        {"small grid", 3, 3, {at(1, 0, 2, 2), at(0, 1, 1, 2)}, 9 - 3 - 1},
        {"large grid", 9, 8, {at(0, 0, 1, 8), at(2, 3, 4, 3), at(8, 7)}, 72 - 7 - 11},
    };
    for (const auto &row : cases) {
        GridTable grid(row.columns, row.rows, row.specs);
        const PFTableContent &table = *grid.table;
        const QList<PFCellData *> cells = table.arrayOfAllCells();
        EXPECT_EQ(cells.size(), row.distinct) << row.name;
        EXPECT_EQ(cells, table.getAllCells()) << row.name;
        // Each cell comes at its first position, in row-major order.
        qsizetype next = 0;
        for (int r = 1; r <= row.rows; ++r) {
            for (int c = 1; c <= row.columns; ++c) {
                PFCellData *cell = table.cellInRow(r, c);
                if (cells.indexOf(cell) >= next) {
                    EXPECT_EQ(cells.indexOf(cell), next) << row.name << " at " << r << "," << c;
                    ++next;
                }
            }
        }
        QList<PFCellData *> spanningRows;
        for (PFCellData *cell : cells) {
            if (cell->cellTableCoordinates().height >= 2)
                spanningRows.append(cell);
        }
        EXPECT_EQ(table.getAllCellsWithRowSpan(), spanningRows) << row.name;
    }
}

TEST(PFTableContentGeometry, GridQueries)
{
    // Row 1: a cell spanning two columns, then one; row 2: a cell spanning
    // rows 2 and 3, then two; row 3: the spanning cell, then two.
    GridTable grid(3, 3,
                   {at(0, 0, 2, 1), at(2, 0), at(0, 1, 1, 2), at(1, 1), at(2, 1), at(1, 2), at(2, 2)});
    PFTableContent &table = *grid.table;
    EXPECT_EQ(table.numberOfRows(), 3);
    EXPECT_EQ(table.numberOfColumns(), 3);
    EXPECT_EQ(table.cellInRow(1, 2), grid.cells[0].get());
    EXPECT_EQ(table.cellInRow(3, 1), grid.cells[2].get());
    EXPECT_EQ(table.cellInRow(4, 1), nullptr);
    EXPECT_EQ(table.cellInRow(1, 4), nullptr);
    EXPECT_EQ(table.getRow(4), nullptr);
    ASSERT_NE(table.getRow(2), nullptr);
    EXPECT_EQ(table.getRow(2)->size(), 3);

    QList<PFCellData *> all;
    for (const auto &cell : grid.cells)
        all.append(cell.get());
    EXPECT_EQ(table.arrayOfAllCells(), all);
    EXPECT_EQ(table.getAllCells(), all);
    EXPECT_EQ(table.getAllCellsWithColumnSpan(), QList<PFCellData *>{grid.cells[0].get()});
    EXPECT_EQ(table.getAllCellsWithRowSpan(), QList<PFCellData *>{grid.cells[2].get()});
    EXPECT_TRUE(table.tableContainsColumnSpans());
    EXPECT_EQ(table.getTableCoordinatesOfCellInRowNumber(3, 1), (PFCellTableCoordinates{0, 1, 1, 2}));

    int row = -1, column = -1;
    table.rowColumnOfCellData(grid.cells[2].get(), &row, &column);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 1);
    table.rowColumnOfCellData(grid.cells[0].get(), nullptr, &column);
    EXPECT_EQ(column, 1);
    PFCellData stranger;
    row = column = -1;
    table.rowColumnOfCellData(&stranger, &row, &column);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(column, -1);

    GridTable plain(2, 1, {at(0, 0), at(1, 0)});
    EXPECT_FALSE(plain.table->tableContainsColumnSpans());
}

// Column width ranges, spanning cells, the table width and the final column
// widths, on tables of cells with given widths.

#include "TableGridTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using pftest::CellSpec;
using pftest::GridTable;
using pftest::WidthContainer;
using PFLayout::Unset_k;

namespace {

constexpr float marked = PFColumnWidthData::markedColumn_k;

CellSpec cell(int x, int y, float minimum, float maximum)
{
    CellSpec spec;
    spec.x = x;
    spec.y = y;
    spec.minimum = minimum;
    spec.maximum = maximum;
    return spec;
}

CellSpec spanning(int x, int y, int columns, float minimum, float maximum)
{
    CellSpec spec = cell(x, y, minimum, maximum);
    spec.width = columns;
    return spec;
}

CellSpec withPoints(CellSpec spec, float points)
{
    spec.widthType = 1;
    spec.desiredWidth = points;
    return spec;
}

CellSpec withPercent(CellSpec spec, float percent)
{
    spec.widthType = 2;
    spec.desiredWidth = percent;
    return spec;
}

void expectNoMarkerAndMaximaAboveMinima(const GridTable &grid)
{
    for (int column = 1; column <= grid.table->numberOfColumns(); ++column) {
        EXPECT_NE(grid.column(column).value(), marked) << "column " << column;
        EXPECT_GE(grid.column(column).maximum(), grid.column(column).minimum()) << "column " << column;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Ranges

TEST(PFTableContentWidths, RangesFromCellsAndPixelWidths)
{
    // Padding 1 without a border: the adjustment is 2.
    struct Case
    {
        const char *name;
        int autosize;
        float firstColumnMaxima[2];
        float expectedMaximum;
    };
    const Case cases[] = {
        {"pixel width sets the maximum", 0, {40, 35}, 52},
        {"autosize: content maximum", 1, {40, 35}, 40},
        {"autosize: a single width widened to the pixel width", 1, {30, 20}, 52},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GridTable grid(2, 2,
                       {withPoints(cell(0, 0, 30, c.firstColumnMaxima[0]), 50), cell(0, 1, 20, c.firstColumnMaxima[1]),
                        cell(1, 0, 10, 200), cell(1, 1, 15, 150)});
        grid.table->setCellPadding(1);
        grid.table->setAutoSizeColumnWithState(c.autosize);
        grid.table->calculateColumnWidthRangeValues();
        EXPECT_EQ(grid.minima(), (QList<float>{30, 15}));
        EXPECT_EQ(grid.maxima(), (QList<float>{c.expectedMaximum, 200}));
        EXPECT_EQ(grid.table->stateOfColumnWidthReset(), 3);
    }
}

TEST(PFTableContentWidths, SpanningMaximumGoesToTheSmallerColumnFirst)
{
    GridTable grid(2, 2, {spanning(0, 0, 2, 20, 300), cell(0, 1, 10, 100), cell(1, 1, 10, 50)});
    grid.table->calculateColumnWidthRangeValues();
    // Column 2 gets 300 x 50/150 = 100, column 1 the remaining 200.
    EXPECT_EQ(grid.maxima(), (QList<float>{200, 100}));
    expectNoMarkerAndMaximaAboveMinima(grid);
}

TEST(PFTableContentWidths, SpanOverColumnsWithoutWidthsSharesEqually)
{
    struct Case
    {
        float minimum, maximum;
        QList<float> maxima, minima;
    };
    const Case cases[] = {
        // Maxima truncated with the rest to the last; minima rounded.
        {101, 202, {67, 67, 68}, {34, 34, 33}},
        // Maxima that fit in the minimum become the minima.
        {101, 101, {33, 33, 35}, {33, 33, 35}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maximum);
        GridTable grid(3, 1, {spanning(0, 0, 3, c.minimum, c.maximum)});
        grid.table->calculateColumnWidthRangeValues();
        EXPECT_EQ(grid.maxima(), c.maxima);
        EXPECT_EQ(grid.minima(), c.minima);
    }
}

TEST(PFTableContentWidths, PixelWidthColumnUnderSpanIsPinnedThenReleased)
{
    // The page gave column 1 80 points; the span needs 200, of which column
    // 2 must take the 120 that column 1's pinned 80 leaves.
    GridTable grid(2, 2, {spanning(0, 0, 2, 200, 300), withPoints(cell(0, 1, 20, 80), 80), cell(1, 1, 30, 90)});
    grid.table->calculateColumnWidthRangeValues();
    EXPECT_EQ(grid.column(1).minimum(), 80);
    EXPECT_EQ(grid.column(1).maximum(), 80);
    EXPECT_EQ(grid.column(1).value(), Unset_k);
    EXPECT_EQ(grid.column(2).minimum(), 120);
    expectNoMarkerAndMaximaAboveMinima(grid);
}

TEST(PFTableContentWidths, NarrowerSpansAreSettledFirst)
{
    // A three-column span listed before a two-column span sharing its
    // columns 2 and 3. Settling the two-column span first gives 100, 100,
    // 100 and 10, 10, 10; the other order would give 288, 50, 50 and 21, 6, 4.
    GridTable grid(3, 2, {spanning(0, 0, 3, 30, 300), cell(0, 1, 5, 50), spanning(1, 1, 2, 10, 100)});
    grid.table->calculateColumnWidthRangeValues();
    EXPECT_EQ(grid.maxima(), (QList<float>{100, 100, 100}));
    EXPECT_EQ(grid.minima(), (QList<float>{10, 10, 10}));
}

TEST(PFTableContentWidths, InactiveColumnUnderSpanStopsPinningForLaterSpans)
{
    // Column 2 is inactive. The first span covers it, which ends the pinning
    // of pixel widths for every span from there on: column 3's 80 points is
    // not pinned under the second span, whose widths are shared out
    // instead. The span passes skip the inactive column.
    GridTable grid(4, 3,
                   {spanning(0, 0, 2, 10, 100), spanning(2, 1, 2, 200, 300), withPoints(cell(0, 2, 5, 40), 40),
                    withPoints(cell(2, 2, 20, 80), 80), cell(3, 2, 30, 50)});
    grid.column(2).setActiveState(false);
    grid.column(2).setColumnToInactive();
    const float inactiveValue = grid.column(2).value();
    grid.table->calculateColumnWidthRangeValues();

    EXPECT_EQ(grid.column(1).maximum(), 100);
    EXPECT_EQ(grid.column(2).value(), inactiveValue);
    EXPECT_EQ(grid.column(3).minimum(), 85);
    EXPECT_EQ(grid.column(3).maximum(), 185);
    EXPECT_EQ(grid.column(4).minimum(), 115);
    EXPECT_EQ(grid.column(4).maximum(), 115);
    expectNoMarkerAndMaximaAboveMinima(grid);
}

TEST(PFTableContentWidths, SharesWeighUnsetAndZeroFiguresAsOne)
{
    GridTable grid(3, 1, {cell(0, 0, 0, 0), cell(1, 0, 10, 30), cell(2, 0, 0, 0)});
    grid.column(1).setMaximum(Unset_k);
    grid.column(2).setMaximum(30);
    grid.column(3).setMaximum(0);
    const QList<double> shares = grid.table->proportionalValuesFromMaxValuesForColumns({1, 2, 3});
    ASSERT_EQ(shares.size(), 3);
    EXPECT_DOUBLE_EQ(shares[0], 1.0 / 32.0);
    EXPECT_DOUBLE_EQ(shares[1], 30.0 / 32.0);
    EXPECT_DOUBLE_EQ(shares[2], 1.0 / 32.0);
}

// ---------------------------------------------------------------------------
// Final widths

TEST(PFTableContentWidths, AutomaticTableSharesTheAvailableWidth)
{
    struct Case
    {
        float available;
        QList<float> values;
        float tableWidth;
    };
    const Case cases[] = {
        {500, {100, 200}, 300}, // the maxima fit
        {200, {66, 134}, 200},  // shares of 33.3 and 66.7 percent, truncated
        {100, {50, 60}, 110},   // not even the minima fit
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.available);
        WidthContainer container(c.available);
        GridTable grid(2, 1, {cell(0, 0, 50, 100), cell(1, 0, 60, 200)}, &container);
        grid.table->calculateColumnWidthRangeValues();
        grid.table->setColumnWidth();
        EXPECT_EQ(grid.values(), c.values);
        EXPECT_EQ(grid.table->tableWidth(), c.tableWidth);
        EXPECT_EQ(grid.table->stateOfColumnWidthReset(), 0);
    }
}

TEST(PFTableContentWidths, DesiredCellWidthThenMaximumPinning)
{
    // Column 1 has a cell the page gave 150 points; column 2 takes what is
    // left but is pinned to its maximum in a plain automatic table.
    WidthContainer container(500);
    GridTable grid(2, 1, {withPoints(cell(0, 0, 50, 150), 150), cell(1, 0, 60, 200)}, &container);
    grid.table->calculateColumnWidthRangeValues();
    grid.table->setColumnWidth();
    EXPECT_EQ(grid.values(), (QList<float>{150, 200}));
    EXPECT_EQ(grid.table->tableWidth(), 350);
}

TEST(PFTableContentWidths, PercentTableWidth)
{
    WidthContainer container(400);
    GridTable grid(2, 1, {cell(0, 0, 50, 100), cell(1, 0, 60, 200)}, &container);
    grid.table->setWidthType(2);
    grid.table->setDesiredWidth(50);
    grid.table->calculateColumnWidthRangeValues();
    grid.table->setColumnWidth();
    EXPECT_EQ(grid.table->tableWidth(), 200);
    EXPECT_EQ(grid.values(), (QList<float>{66, 134}));
}

TEST(PFTableContentWidths, PointsTableWidthAndItsMinimum)
{
    struct Case
    {
        float desired;
        float tableWidth;
    };
    // Points below the columns' minima give way to the minimum width.
    const Case cases[] = {{400, 400}, {80, 110}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desired);
        WidthContainer container(1000);
        GridTable grid(2, 1, {cell(0, 0, 50, 100), cell(1, 0, 60, 200)}, &container);
        grid.table->setWidthType(1);
        grid.table->setDesiredWidth(c.desired);
        grid.table->calculateColumnWidthRangeValues();
        EXPECT_EQ(grid.table->tableWidth(), c.tableWidth);
    }
}

TEST(PFTableContentWidths, InactiveTableIsZeroWide)
{
    WidthContainer container(500);
    CellSpec spec = cell(0, 0, 50, 100);
    spec.active = false;
    GridTable grid(1, 1, {spec}, &container);
    grid.table->setTableWidth(123);
    EXPECT_EQ(grid.table->tableWidth(), 0);
}

TEST(PFTableContentWidths, UnknownTableWidthIsNotCached)
{
    // An automatic table whose columns have no values yet.
    GridTable grid(2, 1, {cell(0, 0, 50, 100), cell(1, 0, 60, 200)});
    EXPECT_EQ(grid.table->tableWidth(), Unset_k);
    grid.column(1).setValue(100);
    grid.column(2).setValue(200);
    EXPECT_EQ(grid.table->tableWidth(), 300);
}

TEST(PFTableContentWidths, SecondPassWithoutResetChangesNothing)
{
    WidthContainer container(200);
    GridTable grid(2, 1, {cell(0, 0, 50, 100), cell(1, 0, 60, 200)}, &container);
    grid.table->calculateColumnWidthRangeValues();
    grid.table->setColumnWidth();
    const QList<float> first = grid.values();
    container.displayWidth = 500;
    grid.table->setColumnWidth();
    EXPECT_EQ(grid.values(), first);
}

TEST(PFTableContentWidths, RootTableCellOfHundredPercentHasNoDesiredWidth)
{
    WidthContainer container(400);
    GridTable grid(2, 1, {withPercent(cell(0, 0, 50, 100), 100), withPercent(cell(1, 0, 60, 200), 50)}, &container);
    EXPECT_EQ(grid.table->desiredWidthOfRootTableCell(grid.cells[0].get(), 1), Unset_k);
    EXPECT_NE(grid.table->desiredWidthOfRootTableCell(grid.cells[1].get(), 2), Unset_k);
    EXPECT_NE(grid.table->actualDesiredWidthforCell(grid.cells[0].get(), 1), Unset_k);
}

TEST(PFTableContentWidths, PercentageCellsImplyTheTableWidth)
{
    // A column that must take 25 percent asks for a table in which the
    // widest set maximum (200) is that share: 800 wide, within the
    // container's 1000.
    WidthContainer container(1000);
    GridTable grid(2, 1, {withPercent(cell(0, 0, 50, 100), 25), cell(1, 0, 60, 200)}, &container);
    grid.table->setTableWidthFromContent(true);
    grid.table->calculateColumnWidthRangeValues();
    EXPECT_EQ(grid.table->getMaximumPercentageColumnValue(1), 25);
    EXPECT_EQ(grid.table->getMaximumPercentageColumnValue(2), Unset_k);
    EXPECT_EQ(grid.table->getTableWidthFromContent(), 800);
    container.displayWidth = 500;
    EXPECT_EQ(grid.table->getTableWidthFromContent(), 500);
}

TEST(PFTableContentWidths, ZeroPercentCountsAsNoPercentage)
{
    // 0 percent would ask for an infinitely wide table.
    WidthContainer container(Unset_k);
    GridTable grid(2, 1, {withPercent(cell(0, 0, 50, 100), 0), cell(1, 0, 60, 200)}, &container);
    grid.table->setTableWidthFromContent(true);
    grid.table->calculateColumnWidthRangeValues();
    EXPECT_EQ(grid.table->getTableWidthFromContent(), Unset_k);
    const float width = grid.table->tableWidth();
    EXPECT_TRUE(std::isfinite(width));
    EXPECT_EQ(width, Unset_k);
}

TEST(PFTableContentWidths, SpannedMaximaSummingToZeroShareEqually)
{
    // A percentage cell spanning two columns whose maxima are both 0.
    WidthContainer container(400);
    GridTable grid(2, 1, {withPercent(spanning(0, 0, 2, 0, 0), 50)}, &container);
    grid.column(1).setMaximum(0);
    grid.column(2).setMaximum(0);
    grid.column(1).setMinimum(0);
    grid.column(2).setMinimum(0);
    EXPECT_EQ(grid.table->getMaximumPercentageColumnValue(1), 25);
    EXPECT_EQ(grid.table->getMaximumPercentageColumnValue(2), 25);

    CellSpec points = withPoints(spanning(0, 0, 2, 0, 0), 120);
    GridTable pointsGrid(2, 1, {points}, &container);
    pointsGrid.column(1).setMaximum(0);
    pointsGrid.column(2).setMaximum(0);
    pointsGrid.column(1).setMinimum(0);
    pointsGrid.column(2).setMinimum(0);
    EXPECT_EQ(pointsGrid.table->actualDesiredWidthforCell(pointsGrid.cells[0].get(), 1), 60);
}

TEST(PFTableContentWidths, AutosizeScalesMaximaOfColumnsWantingMore)
{
    // Column 1 wants 100 points but its content only 40: its maximum is
    // scaled to share the table width (200) with no other column wanting
    // a width.
    WidthContainer container(200);
    GridTable grid(2, 1, {withPoints(cell(0, 0, 10, 40), 100), cell(1, 0, 10, 300)}, &container);
    grid.table->setAutoSizeColumnWithState(1);
    grid.table->calculateColumnWidthRangeValues();
    grid.table->setTableWidth(Unset_k);
    grid.table->setMaximumToPropotionalOfDesiedWhenAutoSizing();
    EXPECT_EQ(grid.column(1).maximum(), 200);
    EXPECT_EQ(grid.column(2).maximum(), 300);
}

TEST(PFTableContentWidths, AutosizeScalingEndsWhenNothingIsLeft)
{
    // Column 1's maximum 300 is more than the table's 200: nothing is left
    // to share, and column 2's maximum stays 50 instead of becoming a
    // division by zero.
    WidthContainer container(200);
    GridTable grid(2, 1, {withPoints(cell(0, 0, 10, 300), 100), withPoints(cell(1, 0, 10, 50), 100)}, &container);
    grid.table->setAutoSizeColumnWithState(1);
    grid.table->calculateColumnWidthRangeValues();
    grid.table->setColumnWidth();
    EXPECT_EQ(grid.column(2).maximum(), 50);
    for (float value : grid.values())
        EXPECT_TRUE(std::isfinite(value));
    EXPECT_EQ(grid.values(), (QList<float>{172, 28}));
    EXPECT_EQ(grid.table->tableWidth(), 200);
}

TEST(PFTableContentWidths, SpansWithDesiredWidthsSettleWhenTheyFit)
{
    // A table with a spanning cell: the desired width of column 1 is given,
    // the range values are recalculated and the widths fit.
    WidthContainer container(500);
    GridTable grid(2, 2, {spanning(0, 0, 2, 20, 100), withPoints(cell(0, 1, 30, 200), 120), cell(1, 1, 40, 80)},
                   &container);
    grid.table->calculateColumnWidthRangeValues();
    EXPECT_TRUE(grid.table->setColumnWidthToDesired(500));
    EXPECT_EQ(grid.column(1).value(), 120);
    EXPECT_EQ(grid.column(2).value(), Unset_k);
}

// Active rows and columns: row states of each display pass, column states
// after content became inactive or active again, and the removal of
// inactive rows, columns and contents.

#include "TableGridTestSupport.h"

#include <gtest/gtest.h>

using pftest::CellSpec;
using pftest::GridTable;
using pftest::WidthContainer;
using PFLayout::NotFound_k;
using PFLayout::Unset_k;

namespace {

CellSpec at(int x, int y, int columns = 1, int rows = 1, bool active = true)
{
    CellSpec spec;
    spec.x = x;
    spec.y = y;
    spec.width = columns;
    spec.height = rows;
    spec.minimum = 10;
    spec.maximum = 100;
    spec.active = active;
    return spec;
}

QList<bool> columnStates(const GridTable &grid)
{
    return grid.table->getTheActiveStateOfColumns();
}

} // namespace

TEST(PFTableContentActivity, RowStatesOfOneRowCells)
{
    GridTable grid(2, 3, {at(0, 0), at(1, 0, 1, 1, false), at(0, 1, 1, 1, false), at(1, 1, 1, 1, false), at(0, 2)});
    PFTableContent &table = *grid.table;
    table.setupActiveStateOfRows();
    EXPECT_EQ(table.arrayOfActiveStateOfRows(), (QList<bool>{true, false, true}));
    EXPECT_TRUE(table.isRowActive(1));
    EXPECT_FALSE(table.isRowActive(2));
    EXPECT_FALSE(table.isRowActive(4));
    EXPECT_EQ(table.firstActiveRow(), 1);
    EXPECT_EQ(table.nextActiveRow(1), 3);
    EXPECT_EQ(table.nextActiveRow(3), NotFound_k);
    EXPECT_EQ(table.lastActiveRow(), 3);

    PFTableContent empty(1, 0, nullptr);
    empty.setupActiveStateOfRows();
    EXPECT_EQ(empty.firstActiveRow(), NotFound_k);
    EXPECT_EQ(empty.lastActiveRow(), NotFound_k);
}

TEST(PFTableContentActivity, RowSpanningCellsBringBackTheirRows)
{
    // Column 1: a cell spanning rows 1 and 2; column 2: a one-row cell in
    // each row, their activity given by the case.
    struct Case
    {
        const char *name;
        bool secondColumn[2];
        QList<bool> saved;
        QList<bool> expected;
    };
    const Case cases[] = {
        // Row 2 is active through its own cell: row 1 stays inactive.
        {"a row already active", {false, true}, {}, {false, true}},
        // No row of the span active, first pass: all of its rows.
        {"first pass", {false, false}, {}, {true, true}},
        // Later passes: the rows that were active last time.
        {"later pass", {false, false}, {false, true}, {false, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GridTable grid(2, 2, {at(0, 0, 1, 2), at(1, 0, 1, 1, c.secondColumn[0]), at(1, 1, 1, 1, c.secondColumn[1])});
        PFTableContent &table = *grid.table;
        if (!c.saved.isEmpty()) {
            // Last pass's states, kept when the table is cleared.
            table.setArrayOfActiveStateOfRows(c.saved);
            table.clearAllContainingTablesActiveStateOfRow();
        }
        table.setupActiveStateOfRows();
        EXPECT_EQ(table.arrayOfActiveStateOfRows(), c.expected);
    }
}

TEST(PFTableContentActivity, EachRowSpanningCellIsJudgedOnItsOwnRows)
{
    // Rows 1-2 spanned in column 1 with row 2 active through column 2;
    // rows 3-4 spanned in column 1 with nothing else active: the first span
    // adds nothing, the second brings back both of its rows.
    GridTable grid(2, 4,
                   {at(0, 0, 1, 2), at(1, 0, 1, 1, false), at(1, 1), at(0, 2, 1, 2), at(1, 2, 1, 1, false),
                    at(1, 3, 1, 1, false)});
    grid.table->setupActiveStateOfRows();
    EXPECT_EQ(grid.table->arrayOfActiveStateOfRows(), (QList<bool>{false, true, true, true}));
}

TEST(PFTableContentActivity, RepeatedDisplayKeepsOneStatePerRow)
{
    // An in-line table is never cleared through a root table.
    GridTable grid(1, 3, {at(0, 0), at(0, 1), at(0, 2)});
    for (int pass = 0; pass < 3; ++pass) {
        grid.table->setupActiveStateOfRows();
        EXPECT_EQ(grid.table->arrayOfActiveStateOfRows().size(), 3);
    }
}

TEST(PFTableContentActivity, ClearingReachesNestedTables)
{
    GridTable outer(1, 1, {at(0, 0)});
    auto inner = std::make_shared<PFTableContent>(1, 2, outer.cells[0].get());
    outer.cells[0]->setArrayOfContent({outer.contents[0], inner});
    inner->setArrayOfActiveStateOfRows({true, false});
    outer.table->setupActiveStateOfRows();
    outer.table->clearAllContainingTablesActiveStateOfRow();
    EXPECT_TRUE(outer.table->arrayOfActiveStateOfRows().isEmpty());
    EXPECT_TRUE(inner->arrayOfActiveStateOfRows().isEmpty());
}

TEST(PFTableContentActivity, ColumnStatesFromCells)
{
    // Two columns; the cells and the states before recalculating are the
    // case's. The width state becomes 2 once anything came back or changed.
    struct Case
    {
        const char *name;
        int rows;
        QList<CellSpec> cells;
        QList<bool> before;
        QList<bool> after;
        bool changed;
        int widthState;
    };
    const Case cases[] = {
        // Column 1 is active through its own cell: the span's column 2 stays
        // inactive.
        {"span over an active column",
         2,
         {at(0, 0, 2, 1), at(0, 1), at(1, 1, 1, 1, false)},
         {true, true},
         {true, false},
         true,
         2},
        // No column of the span is active: those active before come back.
        {"span brings back the columns active before",
         2,
         {at(0, 0, 2, 1), at(0, 1, 1, 1, false), at(1, 1, 1, 1, false)},
         {false, true},
         {false, true},
         false,
         2},
        // None of them was: all of them come back.
        {"span brings back all its columns",
         2,
         {at(0, 0, 2, 1), at(0, 1, 1, 1, false), at(1, 1, 1, 1, false)},
         {false, false},
         {true, true},
         true,
         2},
        {"one-column cells", 1, {at(0, 0), at(1, 0, 1, 1, false)}, {true, true}, {true, false}, true, 2},
        {"nothing changes", 1, {at(0, 0), at(1, 0)}, {true, true}, {true, true}, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GridTable grid(2, c.rows, c.cells);
        for (int column = 1; column <= 2; ++column)
            grid.column(column).setActiveState(c.before[column - 1]);
        grid.table->setStateOfColumnWidthReset(1);
        EXPECT_EQ(grid.table->calculateActiveStateOfColumns(1), c.changed);
        EXPECT_EQ(columnStates(grid), c.after);
        EXPECT_EQ(grid.table->stateOfColumnWidthReset(), c.widthState);
    }
}

TEST(PFTableContentActivity, RecalculationNeedsWidthStateOne)
{
    GridTable grid(2, 1, {at(0, 0), at(1, 0, 1, 1, false)});
    EXPECT_FALSE(grid.table->calculateActiveStateOfColumns(1));
    EXPECT_EQ(columnStates(grid), (QList<bool>{true, true}));
}

TEST(PFTableContentActivity, ColumnComingBackGetsItsFormerWidth)
{
    WidthContainer container(500);
    GridTable grid(2, 1, {at(0, 0), at(1, 0)}, &container);
    grid.cells[0]->setWidthMaximum(100, 50);
    grid.cells[1]->setWidthMaximum(200, 60);
    grid.contents[0]->setWidths(50, 100);
    grid.contents[1]->setWidths(60, 200);
    grid.table->calculateColumnWidthRangeValues();
    grid.table->setColumnWidth();
    ASSERT_EQ(grid.values(), (QList<float>{100, 200}));

    // The second cell's content is deleted: column 2 goes, column 1 is
    // sized again on its own.
    grid.contents[1]->setActive(false);
    grid.table->setStateOfColumnWidthReset(1);
    grid.table->setupActiveStateOfColumnsFor(1);
    EXPECT_EQ(columnStates(grid), (QList<bool>{true, false}));
    EXPECT_EQ(grid.table->stateOfColumnWidthReset(), 3);
    grid.table->setColumnWidth();
    EXPECT_EQ(grid.column(1).value(), 100);
    EXPECT_EQ(grid.column(2).value(), 200);

    // Undone, with less room than both maxima: column 2 takes its former
    // 200 again and column 1 what is left (shared anew they would be 83 and
    // 167).
    container.displayWidth = 250;
    grid.contents[1]->setActive(true);
    grid.contents[1]->setDirty(true);
    grid.table->setStateOfColumnWidthReset(1);
    grid.table->setupActiveStateOfColumnsFor(2);
    EXPECT_EQ(columnStates(grid), (QList<bool>{true, true}));
    grid.table->setColumnWidth();
    EXPECT_EQ(grid.values(), (QList<float>{50, 200}));
}

TEST(PFTableContentActivity, ResetKeepsInactiveColumnsAndFreshRanges)
{
    GridTable grid(2, 1, {at(0, 0), at(1, 0)});
    grid.column(1).setValue(40);
    grid.column(2).setValue(60);
    grid.column(2).setActiveState(false);
    grid.table->setTableWidth(100);
    grid.table->setStateOfColumnWidthReset(3);
    grid.table->resetColumnWidths();
    EXPECT_EQ(grid.values(), (QList<float>{40, 60}));

    grid.table->setStateOfColumnWidthReset(0);
    grid.table->resetColumnWidths();
    EXPECT_EQ(grid.values(), (QList<float>{Unset_k, 60}));
    grid.table->setArrayOfActiveStateOfRows({true});
    grid.column(2).setActiveState(true);
    EXPECT_EQ(grid.table->tableWidth(), Unset_k);
}

TEST(PFTableContentActivity, AutosizeStateReachesNestedTables)
{
    GridTable outer(1, 1, {at(0, 0)});
    auto inner = std::make_shared<PFTableContent>(1, 1, outer.cells[0].get());
    outer.cells[0]->setArrayOfContent({outer.contents[0], inner});
    outer.table->setTableAndContainingTablesAutoSizeState(1);
    EXPECT_EQ(outer.table->autoSizeColumnWidthState(), 1);
    EXPECT_EQ(inner->autoSizeColumnWidthState(), 1);
    EXPECT_EQ(outer.table->stateOfColumnWidthReset(), 1);
    EXPECT_EQ(inner->stateOfColumnWidthReset(), 1);

    outer.table->setTableAndContainingTablesToResetColumnWidths();
    EXPECT_EQ(outer.table->stateOfColumnWidthReset(), 3);
    EXPECT_EQ(inner->stateOfColumnWidthReset(), 3);
}

TEST(PFTableContentActivity, ColumnQueries)
{
    GridTable grid(4, 1, {at(0, 0), at(1, 0), at(2, 0), at(3, 0)});
    grid.column(1).setActiveState(false);
    grid.column(3).setActiveState(false);
    PFTableContent &table = *grid.table;
    EXPECT_EQ(table.numberOfActiveColumns(), 2);
    EXPECT_EQ(table.getFirstActiveColumn(), 2);
    EXPECT_FALSE(table.isColumnActive(1));
    EXPECT_TRUE(table.isColumnActive(4));
    EXPECT_FALSE(table.isColumnActive(5));
    EXPECT_EQ(table.firstActiveColumnInRange(kit::Range(2, 2)), 4);
    EXPECT_EQ(table.firstActiveColumnInRange(kit::Range(0, 1)), NotFound_k);
    EXPECT_EQ(table.firstActiveColumnInRange(kit::Range(1, 0)), NotFound_k);
    EXPECT_EQ(table.numberOfActiveColumnsInColumnRange(kit::Range(0, 4)), 2);
    EXPECT_EQ(table.columnWidthDataForColumn(5), nullptr);
    for (int column = 1; column <= 4; ++column)
        grid.column(column).setActiveState(false);
    EXPECT_EQ(table.getFirstActiveColumn(), NotFound_k);
}

TEST(PFTableContentActivity, FlowActivityAndDirtiness)
{
    GridTable grid(2, 1, {at(0, 0, 1, 1, false), at(1, 0, 1, 1, false)});
    EXPECT_FALSE(grid.table->isFlowActive_p());
    EXPECT_FALSE(grid.table->isFlowDirty_p());
    grid.contents[1]->setActive(true);
    EXPECT_TRUE(grid.table->isFlowActive_p());
}

TEST(PFTableContentActivity, RemovingInactiveContentRenumbersTheCells)
{
    // 3 columns x 4 rows; column 3 and row 3 are inactive. Cell A spans
    // columns 1-2 of row 1, cell B rows 2-4 of column 1.
    GridTable grid(3, 4,
                   {at(0, 0, 2, 1), at(2, 0, 1, 1, false), at(0, 1, 1, 3), at(1, 1), at(2, 1, 1, 1, false),
                    at(1, 2, 1, 1, false), at(2, 2, 1, 1, false), at(1, 3), at(2, 3, 1, 1, false)});
    PFTableContent &table = *grid.table;
    table.setupActiveStateOfRows();
    ASSERT_EQ(table.arrayOfActiveStateOfRows(), (QList<bool>{true, true, false, true}));
    table.setStateOfColumnWidthReset(1);
    table.calculateActiveStateOfColumns(1);
    ASSERT_EQ(columnStates(grid), (QList<bool>{true, true, false}));

    table.removeInactiveContent_p();
    ASSERT_EQ(table.numberOfColumns(), 2);
    ASSERT_EQ(table.numberOfRows(), 3);
    EXPECT_EQ(table.arrayOfActiveStateOfRows().size(), 3);
    for (int row = 1; row <= 3; ++row)
        EXPECT_EQ(table.getRow(row)->size(), 2);

    const PFCellData *a = grid.cells[0].get();
    const PFCellData *b = grid.cells[2].get();
    EXPECT_EQ(a->cellTableCoordinates(), (PFCellTableCoordinates{0, 0, 2, 1}));
    EXPECT_EQ(b->cellTableCoordinates(), (PFCellTableCoordinates{0, 1, 1, 2}));
    EXPECT_EQ(grid.cells[3]->cellTableCoordinates(), (PFCellTableCoordinates{1, 1, 1, 1}));
    EXPECT_EQ(grid.cells[7]->cellTableCoordinates(), (PFCellTableCoordinates{1, 2, 1, 1}));
    EXPECT_EQ(table.cellInRow(3, 1), b);
    EXPECT_EQ(table.cellInRow(3, 2), grid.cells[7].get());
}

TEST(PFTableContentActivity, RowsWithoutStatesAreNotRemoved)
{
    // A table never displayed has no row states: nothing is known to be
    // inactive, so no row goes.
    GridTable grid(1, 2, {at(0, 0), at(0, 1)});
    grid.table->removeInactiveContent_p();
    EXPECT_EQ(grid.table->numberOfRows(), 2);
}

TEST(PFTableContentActivity, AnEditBetweenDisplayPassesIsSeenByTheNext)
{
    // The table's activity is kept through a display pass: an edit made
    // after one (here, the only content going inactive, then active again)
    // must be seen outside a pass and by the next pass, nested or not.
    GridTable inner(1, 1, {at(0, 0)});
    GridTable outer(1, 1, {at(0, 0)});
    outer.cells[0]->setArrayOfContent({std::shared_ptr<Content>(inner.table.get(), [](Content *) {})});
    PFTableContent &table = *outer.table;
    {
        const PFTableContent::DisplayPassSt pass;
        EXPECT_TRUE(table.isFlowActive_p());
        EXPECT_TRUE(inner.table->isFlowActive_p());
    }
    inner.contents[0]->setActive(false);
    EXPECT_FALSE(table.isFlowActive_p());
    {
        const PFTableContent::DisplayPassSt pass;
        EXPECT_FALSE(table.isFlowActive_p());
        {
            // A pass begun inside one is part of it.
            const PFTableContent::DisplayPassSt nested;
            EXPECT_FALSE(inner.table->isFlowActive_p());
        }
    }
    inner.contents[0]->setActive(true);
    {
        const PFTableContent::DisplayPassSt pass;
        EXPECT_TRUE(table.isFlowActive_p());
        EXPECT_TRUE(outer.cells[0]->isContentOfCellActive());
    }
    EXPECT_TRUE(table.isFlowActive_p());
}

TEST(PFTableContentActivity, RowStatesOfTallTablesThroughPassesAndRemoval)
{
    // One column; every third row (3, 6, ...) inactive, and a cell spanning
    // the last two rows when the case asks for it. Tables of one row up to
    // well past the few rows a table usually has.
    struct Case
    {
        int rows;
        bool spanAtEnd;
    };
    const Case cases[] = {{1, false}, {2, true}, {7, false}, {8, true}, {9, false}, {9, true}, {17, true}, {40, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows" << (c.spanAtEnd ? ", span at the end" : ""));
        QList<CellSpec> specs;
        QList<bool> expected;
        const int single = c.spanAtEnd ? c.rows - 2 : c.rows;
        for (int row = 0; row < single; ++row) {
            const bool active = (row + 1) % 3 != 0;
            specs.append(at(0, row, 1, 1, active));
            expected.append(active);
        }
        if (c.spanAtEnd) {
            specs.append(at(0, single, 1, 2));
            expected << true << true;
        }
        GridTable grid(1, c.rows, specs);
        PFTableContent &table = *grid.table;
        table.setupActiveStateOfRows();
        ASSERT_EQ(table.arrayOfActiveStateOfRows(), expected);
        // The next passes start from the states of the last one, cleared or not.
        table.clearAllContainingTablesActiveStateOfRow();
        EXPECT_TRUE(table.arrayOfActiveStateOfRows().isEmpty());
        EXPECT_FALSE(table.isRowActive(1));
        table.setupActiveStateOfRows();
        EXPECT_EQ(table.arrayOfActiveStateOfRows(), expected);
        table.setupActiveStateOfRows();
        EXPECT_EQ(table.arrayOfActiveStateOfRows(), expected);
        const int last = int(expected.lastIndexOf(true)) + 1;
        EXPECT_EQ(table.lastActiveRow(), last);
        EXPECT_EQ(table.firstActiveRow(), 1);

        // A copy keeps the states; removal drops the inactive rows and theirs.
        const std::unique_ptr<PFTableContent> copy = table.copyTable();
        EXPECT_EQ(copy->arrayOfActiveStateOfRows(), expected);
        table.removeInactiveContent_p();
        const qsizetype kept = expected.count(true);
        EXPECT_EQ(table.numberOfRows(), kept);
        EXPECT_EQ(table.arrayOfActiveStateOfRows(), QList<bool>(kept, true));
        for (int row = 1; row <= kept; ++row)
            EXPECT_TRUE(table.isRowActive(row));
        EXPECT_FALSE(table.isRowActive(int(kept) + 1));
    }
}

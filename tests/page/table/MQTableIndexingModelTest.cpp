// Indexing compared with a plain model of it that looks every position up
// by walking the cell list, step by step as the indexing rules say, over
// many random sets of cells (overlaps, holes, hanging spans, right to left).

#include "page/table/MQTableObject.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <vector>

namespace {

// One cell with its column, its row and its spans. The row span comes before the column span, in
// the same order as the arguments of addNewCell, and the brace initializers below rely on that.
struct ModelCell
{
    qint32 x, y, rowSpan, colSpan;
    bool operator==(const ModelCell &) const = default;
};

// The list order matters: the test compares cells by index with the table's array, so indexing may
// change or append entries but must not reorder them.
struct Model
{
    std::vector<ModelCell> cells;
    qint32 rows = 0;
    qint32 cols = 0;

    // A cell that starts at the position wins over one that merely covers it, whatever their
    // order; within each pass the first in the list wins. With a two-column cell at column 0 and
    // another cell at column 1, column 1 gives the second. The pointer goes stale once cells
    // grows.
    const ModelCell *lookup(qint32 c, qint32 r) const
    {
        for (const ModelCell &cell : cells)
            if (cell.x == c && cell.y == r)
                return &cell;
        for (const ModelCell &cell : cells)
            if (c >= cell.x && c < cell.x + cell.colSpan && r >= cell.y && r < cell.y + cell.rowSpan)
                return &cell;
        return nullptr;
    }

    void index(bool rightToLeft)
    {
        rows = cols = 0;
        for (const ModelCell &cell : cells) {
            rows = std::max(rows, cell.y + cell.rowSpan);
            cols = std::max(cols, cell.x + cell.colSpan);
        }
        // Drops last columns in which no position answers with a cell one column wide, shortening
        // the cells that reach into them. A lone cell spanning 3 columns shrinks to 1. At least
        // one column stays.
        while (cols > 1) {
            bool single = false;
            for (qint32 r = 0; r < rows; ++r)
                if (const ModelCell *cell = lookup(cols - 1, r); cell && cell->colSpan == 1)
                    single = true;
            if (single)
                break;
            for (ModelCell &cell : cells)
                if (cell.x <= cols - 1 && cell.x + cell.colSpan > cols - 1)
                    --cell.colSpan;
            --cols;
        }
        // The same for rows. It runs second because it looks only across the columns that are
        // left.
        while (rows > 1) {
            bool single = false;
            for (qint32 c = 0; c < cols; ++c)
                if (const ModelCell *cell = lookup(c, rows - 1); cell && cell->rowSpan == 1)
                    single = true;
            if (single)
                break;
            for (ModelCell &cell : cells)
                if (cell.y <= rows - 1 && cell.y + cell.rowSpan > rows - 1)
                    --cell.rowSpan;
            --rows;
        }
        // Settles overlaps from the bottom right to the top left. Each spanning cell is cut to
        // 1x1, so that lookups don't find the cell itself, and then grows back: down first, then
        // right where the full height is free. A 2x2 cell at (0, 0) with another cell at (1, 1)
        // ends up two rows high and one column wide.
        for (qint32 r = rows - 1; r >= 0; --r) {
            for (qint32 c = cols - 1; c >= 0; --c) {
                ModelCell *cell = const_cast<ModelCell *>(lookup(c, r));
                if (!cell || cell->x != c || cell->y != r || (cell->rowSpan <= 1 && cell->colSpan <= 1))
                    continue;
                const qint32 wantCols = cell->colSpan, wantRows = cell->rowSpan;
                cell->colSpan = cell->rowSpan = 1;
                while (cell->rowSpan < wantRows && !lookup(cell->x, cell->y + cell->rowSpan))
                    ++cell->rowSpan;
                while (cell->colSpan < wantCols) {
                    bool free = true;
                    for (qint32 dy = 0; dy < cell->rowSpan; ++dy)
                        free = free && !lookup(cell->x + cell->colSpan, cell->y + dy);
                    if (!free)
                        break;
                    ++cell->colSpan;
                }
            }
        }
        // Removes empty rows and moves the cells below up by one. Going from the bottom keeps the
        // numbers of the rows still to be checked valid.
        for (qint32 r = rows - 1; r >= 0; --r) {
            bool empty = true;
            for (qint32 c = 0; c < cols; ++c)
                empty = empty && !lookup(c, r);
            if (!empty)
                continue;
            for (ModelCell &cell : cells)
                if (cell.y > r)
                    --cell.y;
            --rows;
        }
        // Holes are filled row by row with single cells at the end of the list; the table has to
        // append its own in the same order.
        for (qint32 r = 0; r < rows; ++r)
            for (qint32 c = 0; c < cols; ++c)
                if (!lookup(c, r))
                    cells.push_back({c, r, 1, 1});
        // Numbers the columns of each row from the right. With a single cell at 0 and a two-column
        // cell at 1, the wide one moves to 0 and the single one to 2. The moves are applied only
        // after the walk, since a changed x would mislead later lookups.
        if (rightToLeft) {
            std::vector<std::pair<size_t, qint32>> moves;
            for (qint32 r = rows - 1; r >= 0; --r) {
                qint32 n = 0;
                for (qint32 c = cols - 1; c >= 0;) {
                    const ModelCell *cell = lookup(c, r);
                    if (!cell) {
                        --c;
                        continue;
                    }
                    // A cell that reaches in from a row above takes up its columns here but gets
                    // its new place in its own row.
                    if (cell->y == r)
                        moves.emplace_back(size_t(cell - cells.data()), n);
                    c -= std::max(1, cell->colSpan);
                    n += std::max(1, cell->colSpan);
                }
            }
            for (const auto &[index, column] : moves)
                cells[index].x = column;
        }
    }
};

TEST(MQTableIndexing, MatchesTheListWalkModel)
{
    // The fixed seed gives the same cells on every run, so a round number in a failure can be
    // reproduced.
    QRandomGenerator random(20261218);
    for (int round = 0; round < 3000; ++round) {
        const bool rightToLeft = round % 3 == 0;
        const int rows = random.bounded(1, 7);
        const int cols = random.bounded(1, 7);
        Model model;
        auto table = std::make_shared<MQTableObject>();
        table->setIsRightToLeft(rightToLeft);
        // Every fourth round is one row of single cells in column order (a
        // block, a list item): the shape the renderer makes most.
        const bool singleRow = round % 4 == 1;
        // The upper bound is exclusive, so there may be no cells at all or one more than the grid
        // has positions, which forces overlaps.
        const int count = singleRow ? cols : random.bounded(0, rows * cols + 2);
        for (int i = 0; i < count; ++i) {
            // Braces evaluate their values from left to right, which keeps the order of the random
            // draws the same with every compiler. Spans may reach past the chosen rows and
            // columns.
            const ModelCell cell = singleRow ? ModelCell{qint32(i), 0, 1, 1}
                                             : ModelCell{qint32(random.bounded(cols)), qint32(random.bounded(rows)),
                                                         qint32(random.bounded(1, 4)), qint32(random.bounded(1, 5))};
            model.cells.push_back(cell);
            table->addNewCell(cell.x, cell.y, cell.rowSpan, cell.colSpan);
        }
        model.index(rightToLeft);
        table->indexTable();
        ASSERT_EQ(table->numOfRows(), model.rows) << "round " << round;
        ASSERT_EQ(table->numOfCols(), model.cols) << "round " << round;
        ASSERT_EQ(table->cellCount(), qsizetype(model.cells.size())) << "round " << round;
        if (singleRow) {
            ASSERT_TRUE(table->hasFixedCellArray()) << "round " << round;
        }
        for (size_t i = 0; i < model.cells.size(); ++i) {
            const MQTableCellLocationInfo info = table->cellArray()[i]->locationInfo();
            ASSERT_EQ((ModelCell{info.xLocation, info.yLocation, info.rowSpan, info.colSpan}), model.cells[i])
                << "round " << round << " cell " << i;
        }
        // Every position answers what the list walk answers, grid or not.
        for (qint32 r = 0; r < model.rows; ++r)
            for (qint32 c = 0; c < model.cols; ++c) {
                // With a fixed cell array only the presence of a cell is compared. Otherwise the
                // model pointer's offset gives the list index, and the table must answer with
                // exactly that cell.
                const ModelCell *expected = model.lookup(c, r);
                const MQTableCell *cell = table->cellAtColumnIndex(c, r);
                ASSERT_EQ(cell == nullptr, expected == nullptr) << "round " << round;
                if (cell && !table->hasFixedCellArray()) {
                    ASSERT_EQ(cell, table->cellArray()[size_t(expected - model.cells.data())].get());
                }
            }
    }
}

} // namespace

/*
 * Holds a table's cells in list order and turns their loose origins and spans into a regular grid.
 * Cells are added first; indexing then derives the size, trims spans, drops empty rows, fills
 * holes, mirrors right-to-left tables and, if each position has exactly one cell, builds an array
 * for direct look-up. Changing the counts or adding a cell drops that array, and look-ups go back
 * to walking the list. Nested tables live as attribute values in the cells' texts, so destruction
 * and the walks over a whole tree find them there.
 */
#include "page/table/MQTableObject.h"

#include "page/table/MQTableAttributes.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// Fills all four fields of the frame returned for a position without a cell, so callers can tell
// it from a real frame.
constexpr float kNotFoundFloat = 2147483648.0f;
// Bounds the recursion of the description functions, which would otherwise not end for a table
// that contains itself.
constexpr int kMaxDescriptionDepth = 64;

// Negative values become 0 and values beyond the 32-bit range become its maximum, so sums made in
// 64 bits can be stored as counts or columns.
qint32 clampToInt32(qint64 value)
{
    return qint32(std::clamp<qint64>(value, 0, std::numeric_limits<qint32>::max()));
}

// Calls `body` with each nested table of the text. A nested table stands on
// a one-character run of U+200B, so only those characters are looked at: a
// cell of plain text with many styled runs costs one scan of its characters,
// not a dictionary look-up per run.
template <class Body>
void forEachNestedTable(const kit::AttributedString &text, Body &&body)
{
    // The body must not edit this text, since the search goes on from positions in it. A
    // zero-width space that is ordinary content has no table value and is passed over.
    const QString &string = text.string();
    for (qsizetype at = string.indexOf(QChar(MQAttachmentCharacter)); at >= 0;
         at = string.indexOf(QChar(MQAttachmentCharacter), at + 1)) {
        if (MQTableObjectRef nested = MQTableObject::tableFromAttributeValue(text.attribute(MQTableAttributeName, at)))
            body(std::move(nested));
    }
}

} // namespace

// The steps of indexing. Every step answers what looking positions up one by
// one through the cell list would answer, but works from per-position maps
// so that large tables index in time proportional to their area.
class MQTableObject::Indexer
{
public:
    explicit Indexer(MQTableObject &table) : t(table) {}

    // The size comes from the cells alone and replaces whatever counts were set before. A cell at
    // column 2 spanning 3 columns makes the table at least 5 wide; a table without cells becomes 0
    // by 0.
    void determineRealNumberOfRowsAndCols()
    {
        qint64 rows = 0;
        qint64 cols = 0;
        for (const auto &cell : t.mCellArray) {
            rows = std::max(rows, qint64(cell->yLocation()) + cell->rowSpan());
            cols = std::max(cols, qint64(cell->xLocation()) + cell->colSpan());
        }
        t.setNumOfRows(clampToInt32(rows));
        t.setNumOfCols(clampToInt32(cols));
    }

    // The cell the list walk finds at each position of one column (or row):
    // an exact origin first, else the first covering cell in list order.
    std::vector<MQTableCell *> lookupsAlongColumn(qint32 column, qint32 rows) const
    {
        // Two passes of the list walk are done in one: `exact` collects cells whose origin is the
        // position, `cover` those merely reaching over it. The first cell in list order keeps a
        // slot in both, and `cover` is used just where `exact` stayed empty.
        std::vector<MQTableCell *> exact(size_t(rows), nullptr), cover(size_t(rows), nullptr);
        for (const auto &cell : t.mCellArray) {
            const qint64 x = cell->xLocation();
            if (column < x || column >= x + cell->colSpan())
                continue;
            const qint64 y = cell->yLocation();
            if (x == column && y >= 0 && y < rows && !exact[size_t(y)])
                exact[size_t(y)] = cell.get();
            const qint64 from = std::max<qint64>(0, y);
            const qint64 to = std::min<qint64>(rows, y + cell->rowSpan());
            for (qint64 r = from; r < to; ++r)
                if (!cover[size_t(r)])
                    cover[size_t(r)] = cell.get();
        }
        for (size_t r = 0; r < exact.size(); ++r)
            if (!exact[r])
                exact[r] = cover[r];
        return exact;
    }

    // The same look-up as lookupsAlongColumn with columns and rows exchanged; the result has one
    // entry per column of the given row.
    std::vector<MQTableCell *> lookupsAlongRow(qint32 row, qint32 cols) const
    {
        std::vector<MQTableCell *> exact(size_t(cols), nullptr), cover(size_t(cols), nullptr);
        for (const auto &cell : t.mCellArray) {
            const qint64 y = cell->yLocation();
            if (row < y || row >= y + cell->rowSpan())
                continue;
            const qint64 x = cell->xLocation();
            if (y == row && x >= 0 && x < cols && !exact[size_t(x)])
                exact[size_t(x)] = cell.get();
            const qint64 from = std::max<qint64>(0, x);
            const qint64 to = std::min<qint64>(cols, x + cell->colSpan());
            for (qint64 c = from; c < to; ++c)
                if (!cover[size_t(c)])
                    cover[size_t(c)] = cell.get();
        }
        for (size_t c = 0; c < exact.size(); ++c)
            if (!exact[c])
                exact[c] = cover[c];
        return exact;
    }

    // Removes trailing columns, then rows, that exist only because spans reach into them. A last
    // column is kept once a cell found there has a span of 1; otherwise each cell reaching into it
    // loses one column and the next column is tried. Two rows with one cell of span 3 each shrink
    // from 3 columns to 2, then to 1. A row with spans 1 and 2 shrinks from 3 columns to 2 and
    // stops, as the second cell now has span 1.
    void trimHangingRowAndColSpans()
    {
        qint32 cols = t.mNumOfCols;
        qint32 rows = t.mNumOfRows;
        while (cols > 1) {
            const qint32 last = cols - 1;
            const auto found = lookupsAlongColumn(last, rows);
            if (std::any_of(found.begin(), found.end(), [](MQTableCell *c) { return c && c->colSpan() == 1; }))
                break;
            for (const auto &cell : t.mCellArray) {
                const qint64 x = cell->xLocation();
                if (x <= last && x + cell->colSpan() > last)
                    cell->setColSpan(cell->colSpan() - 1);
            }
            --cols;
        }
        // Runs after the columns are settled, so the look-up along the last row ignores columns
        // that were just cut off.
        while (rows > 1) {
            const qint32 last = rows - 1;
            const auto found = lookupsAlongRow(last, cols);
            if (std::any_of(found.begin(), found.end(), [](MQTableCell *c) { return c && c->rowSpan() == 1; }))
                break;
            for (const auto &cell : t.mCellArray) {
                const qint64 y = cell->yLocation();
                if (y <= last && y + cell->rowSpan() > last)
                    cell->setRowSpan(cell->rowSpan() - 1);
            }
            --rows;
        }
        // The counts are kept in local variables until here and written back once, only if they
        // changed.
        if (cols != t.mNumOfCols)
            t.setNumOfCols(cols);
        if (rows != t.mNumOfRows)
            t.setNumOfRows(rows);
    }

    // Multiplied in 64 bits, as two 32-bit counts can overflow. Steps that need a slot per
    // position depend on this limit.
    bool isSmallEnough() const { return qint64(t.mNumOfRows) * t.mNumOfCols <= kMaxGridPositions; }

    // How many cells cover each position of the grid.
    std::vector<qint32> coverageCounts() const
    {
        // Stored row by row: position (column, row) is at row * columns + column, the layout that
        // the other maps and the final grid use too.
        std::vector<qint32> counts(size_t(qint64(t.mNumOfRows) * t.mNumOfCols), 0);
        for (const auto &cell : t.mCellArray)
            addCoverage(counts, *cell, 1);
        return counts;
    }

    // Adds `delta` to each position the cell covers, clipped to the grid. To take a cell out
    // again, call it with -1 before the spans change, or the wrong positions are lowered.
    void addCoverage(std::vector<qint32> &counts, const MQTableCell &cell, qint32 delta) const
    {
        const qint64 x0 = std::max<qint64>(0, cell.xLocation());
        const qint64 x1 = std::min<qint64>(t.mNumOfCols, qint64(cell.xLocation()) + cell.colSpan());
        const qint64 y0 = std::max<qint64>(0, cell.yLocation());
        const qint64 y1 = std::min<qint64>(t.mNumOfRows, qint64(cell.yLocation()) + cell.rowSpan());
        for (qint64 r = y0; r < y1; ++r)
            for (qint64 c = x0; c < x1; ++c)
                counts[size_t(r * t.mNumOfCols + c)] += delta;
    }

    qint32 count(const std::vector<qint32> &counts, qint64 column, qint64 row) const
    {
        // A position outside the grid counts as uncovered, so callers that grow a cell must check
        // the table's edge themselves.
        if (column < 0 || row < 0 || column >= t.mNumOfCols || row >= t.mNumOfRows)
            return 0;
        return counts[size_t(row * t.mNumOfCols + column)];
    }

    // Shortens spans that run into other cells. Each spanning cell is taken out of the counts, cut
    // to 1 by 1 and grown again over free positions, up to the spans it had. With A at column 0
    // spanning 3 and B at column 1, A finds column 1 taken and ends with span 1; column 2 is then
    // uncovered and left to fillMissingCells.
    void trimOverlappingSpans()
    {
        const qint32 rows = t.mNumOfRows;
        const qint32 cols = t.mNumOfCols;
        std::vector<MQTableCell *> atOrigin(size_t(qint64(rows) * cols), nullptr);
        for (const auto &cell : t.mCellArray) {
            const qint64 x = cell->xLocation();
            const qint64 y = cell->yLocation();
            if (x >= 0 && y >= 0 && x < cols && y < rows && !atOrigin[size_t(y * cols + x)])
                atOrigin[size_t(y * cols + x)] = cell.get();
        }
        std::vector<qint32> counts = coverageCounts();
        // Goes from the last position to the first, so cells further down and to the right take
        // their space first and earlier cells grow into what remains.
        for (qint32 r = rows - 1; r >= 0; --r) {
            for (qint32 c = cols - 1; c >= 0; --c) {
                MQTableCell *cell = atOrigin[size_t(qint64(r) * cols + c)];
                if (!cell || (cell->rowSpan() <= 1 && cell->colSpan() <= 1))
                    continue;
                const qint32 wantCols = cell->colSpan();
                const qint32 wantRows = cell->rowSpan();
                addCoverage(counts, *cell, -1);
                cell->setRowSpan(1);
                cell->setColSpan(1);
                addCoverage(counts, *cell, 1);
                const qint64 x = cell->xLocation();
                const qint64 y = cell->yLocation();
                // Grows downward first, looking just at the cell's own column, since it is one
                // column wide at this point. The counts are raised along with the span so that
                // they stay true for the cells still to come.
                while (cell->rowSpan() < wantRows && y + cell->rowSpan() < rows
                       && count(counts, x, y + cell->rowSpan()) == 0) {
                    counts[size_t((y + cell->rowSpan()) * cols + x)] += 1;
                    cell->setRowSpan(cell->rowSpan() + 1);
                }
                // Then grows to the right, a whole column at a time: the next column must be free
                // in each row the cell now has, or the cell would stop being a rectangle.
                while (cell->colSpan() < wantCols) {
                    const qint64 next = x + cell->colSpan();
                    bool free = next < cols;
                    for (qint64 row = y; free && row < y + cell->rowSpan(); ++row)
                        free = count(counts, next, row) == 0;
                    if (!free)
                        break;
                    for (qint64 row = y; row < y + cell->rowSpan(); ++row)
                        counts[size_t(row * cols + next)] += 1;
                    cell->setColSpan(cell->colSpan() + 1);
                }
            }
        }
    }

    // Needs one counter per row, not per position, so it also runs for tables over the grid limit.
    // Cells lying wholly outside the columns do not keep a row alive.
    void removeCompletelyEmptyRows()
    {
        const qint32 rows = t.mNumOfRows;
        const qint32 cols = t.mNumOfCols;
        if (rows <= 0)
            return;
        // Rows some cell covers, by a difference array over the row spans.
        std::vector<qint32> delta(size_t(rows) + 1, 0);
        for (const auto &cell : t.mCellArray) {
            const qint64 x = cell->xLocation();
            if (cell->colSpan() <= 0 || x >= cols || x + cell->colSpan() <= 0)
                continue;
            const qint64 from = std::max<qint64>(0, cell->yLocation());
            const qint64 to = std::min<qint64>(rows, qint64(cell->yLocation()) + cell->rowSpan());
            if (from >= to)
                continue;
            // The running sum of these steps is the number of cells covering a row. The array has
            // one entry more than there are rows because a span may end exactly at the last row.
            delta[size_t(from)] += 1;
            delta[size_t(to)] -= 1;
        }
        // Removed rows below each row index (a prefix count), so every cell
        // moves up by the number of empty rows above its origin.
        std::vector<qint32> removedBefore(size_t(rows) + 1, 0);
        qint32 running = 0;
        qint32 removed = 0;
        // With 4 rows and cells in rows 0 and 3, the sums are 1, 0, 0, 1 and `removedBefore`
        // starts 0, 0, 1, 2. The cell in row 3 moves up by 2 to row 1, and 2 rows remain.
        for (qint32 r = 0; r < rows; ++r) {
            removedBefore[size_t(r)] = removed;
            running += delta[size_t(r)];
            if (running == 0)
                ++removed;
        }
        removedBefore[size_t(rows)] = removed;
        if (removed == 0)
            return;
        for (const auto &cell : t.mCellArray) {
            const qint64 y = cell->yLocation();
            if (y <= 0)
                continue;
            // Rows r < y that were removed: every removed row r with r < y.
            const qint32 shift = y > rows ? removed : removedBefore[size_t(y)];
            cell->setYLocation(qint32(y - shift));
        }
        t.setNumOfRows(rows - removed);
    }

    // Must come after removeCompletelyEmptyRows: filling first would put cells into the empty
    // rows, and they would no longer count as empty.
    void fillMissingCells()
    {
        const qint32 rows = t.mNumOfRows;
        const qint32 cols = t.mNumOfCols;
        const std::vector<qint32> counts = coverageCounts();
        for (qint32 r = 0; r < rows; ++r)
            for (qint32 c = 0; c < cols; ++c)
                if (counts[size_t(qint64(r) * cols + c)] == 0)
                    t.addNewCell(c, r);
    }

    // The list walk's answer at every position: exact origins first, then the
    // first covering cell in list order.
    std::vector<MQTableCell *> lookupMap() const
    {
        const qint32 rows = t.mNumOfRows;
        const qint32 cols = t.mNumOfCols;
        std::vector<MQTableCell *> map(size_t(qint64(rows) * cols), nullptr);
        for (const auto &cell : t.mCellArray) {
            const qint64 x = cell->xLocation();
            const qint64 y = cell->yLocation();
            if (x >= 0 && y >= 0 && x < cols && y < rows && !map[size_t(y * cols + x)])
                map[size_t(y * cols + x)] = cell.get();
        }
        std::vector<bool> exact(map.size());
        for (size_t i = 0; i < map.size(); ++i)
            exact[i] = map[i] && map[i]->xLocation() == qint32(i % size_t(cols))
                       && map[i]->yLocation() == qint32(i / size_t(cols));
        for (const auto &cell : t.mCellArray) {
            const qint64 x0 = std::max<qint64>(0, cell->xLocation());
            const qint64 x1 = std::min<qint64>(cols, qint64(cell->xLocation()) + cell->colSpan());
            const qint64 y0 = std::max<qint64>(0, cell->yLocation());
            const qint64 y1 = std::min<qint64>(rows, qint64(cell->yLocation()) + cell->rowSpan());
            for (qint64 r = y0; r < y1; ++r)
                for (qint64 c = x0; c < x1; ++c)
                    if (!map[size_t(r * cols + c)])
                        map[size_t(r * cols + c)] = cell.get();
        }
        return map;
    }

    // Mirrors each row by walking it from the right edge and handing out new columns from 0
    // upward. With 3 columns, A at 0 spanning 2 and B at 2, B is met first and goes to column 0,
    // then A goes to column 1 and covers 1 and 2.
    void swapCellsInRowsForRightToLeft()
    {
        const qint32 rows = t.mNumOfRows;
        const qint32 cols = t.mNumOfCols;
        const std::vector<MQTableCell *> map = lookupMap();
        std::vector<std::pair<MQTableCell *, qint32>> moves;
        for (qint32 r = rows - 1; r >= 0; --r) {
            qint64 n = 0;
            qint64 c = cols - 1;
            while (c >= 0) {
                MQTableCell *cell = map[size_t(qint64(r) * cols + c)];
                if (!cell) {
                    --c;
                    continue;
                }
                // A cell spanning several rows is moved just once, from its origin row. In its
                // other rows it still uses up its columns, so the cells beside it land correctly.
                if (cell->yLocation() == r)
                    moves.emplace_back(cell, clampToInt32(n));
                // At least one column per step, so that a cell with span 0 cannot stall the walk.
                const qint64 step = std::max<qint32>(1, cell->colSpan());
                c -= step;
                n += step;
            }
        }
        // Applied after the walk, so that the map and the cells' origins agree while rows are
        // being read.
        for (const auto &[cell, column] : moves)
            cell->setXLocation(column);
    }

    // Builds the array that cellAtColumnIndex reads, but only for a perfect tiling. A cell
    // reaching outside, two cells on one position or a position left over ends the attempt; as the
    // old grid was dropped first, look-ups then walk the list. The entries are plain pointers to
    // cells owned by mCellArray.
    void constructFixedCellArray()
    {
        t.dropGrid();
        const qint64 rows = t.mNumOfRows;
        const qint64 cols = t.mNumOfCols;
        if (rows <= 0 || cols <= 0 || rows * cols > kMaxGridPositions)
            return;
        std::vector<MQTableCell *> grid(size_t(rows * cols), nullptr);
        qint64 filled = 0;
        for (const auto &cell : t.mCellArray) {
            for (qint64 dy = 0; dy < cell->rowSpan(); ++dy) {
                for (qint64 dx = 0; dx < cell->colSpan(); ++dx) {
                    const qint64 r = qint64(cell->yLocation()) + dy;
                    const qint64 c = qint64(cell->xLocation()) + dx;
                    if (r < 0 || c < 0 || r >= rows || c >= cols)
                        return;
                    MQTableCell *&slot = grid[size_t(r * cols + c)];
                    if (slot)
                        return;
                    slot = cell.get();
                    ++filled;
                }
            }
        }
        if (filled != rows * cols)
            return;
        t.mFixedCellArray = std::move(grid);
        t.mHasGrid = true;
    }

private:
    MQTableObject &t;
};

MQTableObject::MQTableObject() = default;

// Takes nested tables apart with a loop instead of letting destructors call each other, since deep
// nesting could exhaust the stack.
MQTableObject::~MQTableObject()
{
    // Take the nested tables out of every text that only this table holds,
    // and let each go only once its own nested tables have been taken out.
    std::vector<MQTableObjectRef> pending;
    // The texts are taken out of their cells (which go with their table)
    // rather than replaced by empty ones.
    auto harvest = [&pending](MQTableObject &table) {
        for (const auto &cell : table.mCellArray) {
            MQMutableAttributedStringRef &text = cell->mMAString;
            // A text that someone else also holds must keep its tables, so it is left alone. Null
            // means it was already taken out, which happens when a harvested table's own
            // destructor runs.
            if (!text || text.use_count() != 1)
                continue;
            // The references are moved to `pending` before the text is released. Without them,
            // releasing the text could destroy a nested table right here and start the recursion
            // after all.
            forEachNestedTable(*text, [&pending](MQTableObjectRef nested) { pending.push_back(std::move(nested)); });
            text.reset();
        }
    };
    harvest(*this);
    while (!pending.empty()) {
        MQTableObjectRef table = std::move(pending.back());
        pending.pop_back();
        // With a count of 1 this variable is the last holder, so the table dies at the end of this
        // pass and its texts have to be emptied now. Otherwise another holder keeps it alive and
        // unchanged.
        if (table.use_count() == 1)
            harvest(*table);
    }
}

// Wraps a text as a root table of one cell. The table takes 100 percent of the width while its
// height follows from the content; a null text becomes an empty one through setMAString.
MQTableObjectRef MQTableObject::simpleTableFromMutableAttributedString(MQMutableAttributedStringRef string)
{
    auto cell = std::make_unique<MQTableCell>();
    cell->setXLocation(0, 0);
    cell->setMAString(std::move(string));
    cell->setDesiredWidth(100.0f);
    cell->setWidthSizeType(MQTableSizePercent);
    cell->setDesiredHeight(100.0f);
    cell->setHeightSizeType(MQTableSizePercent);
    cell->setContentVerticalAlignment(MQTableCellAlignTop);
    auto table = std::make_shared<MQTableObject>();
    table->setIsRootObject(true);
    table->setDesiredWidth(100.0f);
    table->setWidthSizeType(MQTableSizePercent);
    table->addCell(std::move(cell));
    table->setNumOfCols(1);
    table->setNumOfRows(1);
    table->setHeightSizeType(MQTableSizeAuto);
    table->indexTable();
    return table;
}

void MQTableObject::setNumOfRows(qint32 rows)
{
    // Negative counts become 0. The grid is dropped because its size and its index arithmetic
    // depend on both counts.
    mNumOfRows = std::max(0, rows);
    dropGrid();
}

void MQTableObject::setNumOfCols(qint32 cols)
{
    mNumOfCols = std::max(0, cols);
    dropGrid();
}

void MQTableObject::setWidthSizeType(qint32 type)
{
    // Stored before the width is set again, because the clamp looks at the type.
    mWidthSizeType = type;
    if (type == MQTableSizePercent)
        setDesiredWidth(mDesiredWidth);
}

void MQTableObject::setDesiredWidth(float width)
{
    mDesiredWidth = MQClampedDesiredWidth(mWidthSizeType, width);
}

// Takes ownership and returns a plain pointer that stays valid while the table keeps the cell,
// even when the list grows. The new cell is not in the grid, so the grid is dropped. Null adds
// nothing and returns null.
MQTableCell *MQTableObject::addCell(std::unique_ptr<MQTableCell> cell)
{
    if (!cell)
        return nullptr;
    dropGrid();
    cell->setParentTable(this);
    mCellArray.push_back(std::move(cell));
    return mCellArray.back().get();
}

// Mind the order of the arguments: column before row, but row span before column span.
MQTableCell *MQTableObject::addNewCell(qint32 column, qint32 row, qint32 rowSpan, qint32 colSpan)
{
    auto cell = std::make_unique<MQTableCell>();
    cell->setXLocation(column, row);
    cell->setRowSpan(rowSpan);
    cell->setColSpan(colSpan);
    return addCell(std::move(cell));
}

// Also gives the memory back. Moving a cell or changing its spans through the cell's own setters
// does not come through here, so the table must be indexed again after that.
void MQTableObject::dropGrid()
{
    mHasGrid = false;
    mFixedCellArray.clear();
    mFixedCellArray.shrink_to_fit();
}

// An origin wins over a span even if the spanning cell comes earlier in the list, hence two
// passes. The indexing maps follow the same order of preference.
MQTableCell *MQTableObject::listLookup(qint32 column, qint32 row) const
{
    for (const auto &cell : mCellArray)
        if (cell->xLocation() == column && cell->yLocation() == row)
            return cell.get();
    for (const auto &cell : mCellArray)
        if (cell->covers(column, row))
            return cell.get();
    return nullptr;
}

// One array read when there is a grid, a walk of the list otherwise. With a grid, positions
// outside the table give null at once.
MQTableCell *MQTableObject::cellAtColumnIndex(qint32 column, qint32 row) const
{
    if (mHasGrid) {
        if (column < 0 || row < 0 || column >= mNumOfCols || row >= mNumOfRows)
            return nullptr;
        if (MQTableCell *cell = mFixedCellArray[size_t(qint64(row) * mNumOfCols + column)])
            return cell;
    }
    return listLookup(column, row);
}

// The frame is in grid units, not points, and describes the whole cell whichever of its positions
// is asked for. A cell at column 1, row 0 spanning 2 columns gives (1, 0, 2, 1) for column 2 as
// well. Row comes first here, unlike in cellAtColumnIndex.
QRectF MQTableObject::relativeFrameOfCellAtRowIndex(qint32 row, qint32 column) const
{
    const MQTableCell *cell = cellAtColumnIndex(column, row);
    if (!cell)
        return QRectF(kNotFoundFloat, kNotFoundFloat, kNotFoundFloat, kNotFoundFloat);
    return QRectF(cell->xLocation(), cell->yLocation(), cell->colSpan(), cell->rowSpan());
}

// Null when no cell is found. The caller shares the text, so the destructor leaves it intact while
// that reference exists.
MQMutableAttributedStringRef MQTableObject::MAStringForCellAtRowIndex(qint32 row, qint32 column) const
{
    const MQTableCell *cell = cellAtColumnIndex(column, row);
    return cell ? cell->MAString() : nullptr;
}

// Shortcut for tables whose cells stand in list order at columns 0, 1, 2 and so on of row 0, with
// spans of 1. Returning false comes before any change, so the full indexing starts from the same
// state.
bool MQTableObject::indexSingleRowOfUnitCells(bool finalize)
{
    const size_t count = mCellArray.size();
    if (count == 0 || count > size_t(kMaxGridPositions))
        return false;
    for (size_t i = 0; i < count; ++i) {
        const MQTableCell &cell = *mCellArray[i];
        if (cell.xLocation() != qint32(i) || cell.yLocation() != 0 || cell.rowSpan() != 1 || cell.colSpan() != 1)
            return false;
    }
    // One row, a column per cell: nothing hangs, overlaps, is empty or is
    // missing, so only the size, the mirroring and the grid remain.
    setNumOfRows(1);
    setNumOfCols(qint32(count));
    if (!finalize)
        return true;
    // With 3 cells, columns 0, 1, 2 become 2, 1, 0. The flag keeps a later indexing from turning
    // them back; such a table no longer passes the order test above and takes the full path.
    if (mIsRightToLeft && !mIsMirrored) {
        for (size_t i = 0; i < count; ++i)
            mCellArray[i]->setXLocation(qint32(count - 1 - i));
        mIsMirrored = true;
    }
    mFixedCellArray.assign(count, nullptr);
    for (const auto &cell : mCellArray)
        mFixedCellArray[size_t(cell->xLocation())] = cell.get();
    mHasGrid = true;
    return true;
}

// The order of steps matters: sizes before trimming, overlaps before filling, empty rows out
// before holes are filled, and the grid last, because the count setters and addCell drop it.
// Without `finalize` it stops before mirroring and leaves no grid.
void MQTableObject::indexTableAndFinalize(bool finalize)
{
    // Most tables the renderer makes are a block's single cell, or a list
    // item's marker and text, side by side.
    if (indexSingleRowOfUnitCells(finalize))
        return;
    Indexer indexer(*this);
    indexer.determineRealNumberOfRowsAndCols();
    indexer.trimHangingRowAndColSpans();
    // Asked after the hanging spans are trimmed, since that can bring a table with huge spans
    // under the limit.
    const bool small = indexer.isSmallEnough();
    if (small)
        indexer.trimOverlappingSpans();
    indexer.removeCompletelyEmptyRows();
    if (small)
        indexer.fillMissingCells();
    if (!finalize)
        return;
    // The size is asked for again because removing empty rows may have changed it since.
    if (mIsRightToLeft && !mIsMirrored && indexer.isSmallEnough()) {
        indexer.swapCellsInRowsForRightToLeft();
        mIsMirrored = true;
    }
    indexer.constructFixedCellArray();
}

// Visits the texts of this table and its nested tables with an explicit stack, so depth costs no
// recursion. `seen` lets a table that occurs twice be visited once and ends cycles. The stack
// holds plain pointers kept alive by the texts, so the body must not remove tables from texts
// other than the one it is given.
void MQTableObject::forEachTextOfTree(const std::function<void(kit::MutableAttributedString &)> &body)
{
    std::vector<MQTableObject *> stack{this};
    QSet<const MQTableObject *> seen{this};
    while (!stack.empty()) {
        MQTableObject *table = stack.back();
        stack.pop_back();
        for (auto it = table->mCellArray.rbegin(); it != table->mCellArray.rend(); ++it) {
            kit::MutableAttributedString &text = *(*it)->MAString();
            // Runs before the search for nested tables, so the search sees the text as the body
            // left it.
            body(text);
            forEachNestedTable(text, [&](const MQTableObjectRef &nested) {
                if (!seen.contains(nested.get())) {
                    seen.insert(nested.get());
                    stack.push_back(nested.get());
                }
            });
        }
    }
}

// Counts back first and deletes once: "ab\n\n" has length 4, `end` stops at 2 and the range (2, 2)
// goes. A text of line feeds alone becomes empty, while line feeds before a closing table marker
// stay.
void MQTableObject::trimTrailingLinefeeds()
{
    forEachTextOfTree([](kit::MutableAttributedString &text) {
        qsizetype end = text.length();
        while (end > 0 && text.string().at(end - 1) == u'\n')
            --end;
        if (end < text.length())
            text.deleteCharacters(kit::Range(end, text.length() - end));
    });
}

void MQTableObject::shareEqualAttributes()
{
    forEachTextOfTree([](kit::MutableAttributedString &text) { text.shareEqualAttributes(); });
}

QString MQTableObject::description() const
{
    return descriptionAtDepth(0);
}

QString MQTableObject::descriptionAtDepth(int depth) const
{
    QString text = QStringLiteral("<MQTableObject: 0x%1 cells=").arg(quintptr(this), 0, 16);
    int number = 0;
    for (const auto &cell : mCellArray) {
        if (number > 0)
            text += u' ';
        ++number;
        // Cells are numbered from 1 in list order. The depth rises here, once per level of
        // nesting, and describeAtDepth checks it against the limit.
        text += QStringLiteral("%1:'%2'").arg(number).arg(describeAtDepth(*cell->MAString(), depth + 1));
    }
    text += u'>';
    return text;
}

QString MQTableObject::describeAttributedStringWithTables(const kit::AttributedString &string)
{
    return describeAtDepth(string, 0);
}

QString MQTableObject::describeAtDepth(const kit::AttributedString &string, int depth)
{
    QString result;
    // Works on runs: one without a table is copied as it is, one with a table is replaced by that
    // table's description, or by a short placeholder once the depth limit is reached.
    string.enumerateAttribute(MQTableAttributeName, kit::Range(0, string.length()),
                              [&](const QVariant &value, kit::Range range, bool *) {
                                  MQTableObjectRef nested = tableFromAttributeValue(value);
                                  if (!nested)
                                      result += string.string().mid(range.location, range.length);
                                  else if (depth >= kMaxDescriptionDepth)
                                      result += QStringLiteral("<MQTableObject ...>");
                                  else
                                      result += nested->descriptionAtDepth(depth);
                              });
    return result;
}

MQTableObjectRef MQTableObject::tableFromAttributeValue(const QVariant &value)
{
    // Compares the exact type, so an invalid value or one of another type gives null without a
    // conversion being tried.
    if (value.metaType() != QMetaType::fromType<MQTableObjectRef>())
        return nullptr;
    return value.value<MQTableObjectRef>();
}

QVariant MQTableObject::attributeValueForTable(const MQTableObjectRef &table)
{
    // A null table becomes an invalid value, which tableFromAttributeValue reads back as null.
    return table ? QVariant::fromValue(table) : QVariant();
}

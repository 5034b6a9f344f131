// Active rows and columns. Content deleted in place stays in the table but
// becomes inactive; a row or column without active content takes no room.
// Row states are worked out at the start of every display pass, column states
// when content of the table became inactive or active again; archiving an
// edited entry drops the inactive rows, columns and contents for good.

#include "layout/table/PFTableContent.h"

#include "layout/pages/PFRootTable.h"
#include "layout/table/PFCellData.h"
#include "layout/table/PFColumnWidthData.h"

#include <algorithm>

using PFLayout::NotFound_k;
using PFLayout::Unset_k;

namespace {

// Width states (stateOfColumnWidthReset).
constexpr int widthsToRecalculate = 1;
constexpr int activityChanged = 2;
constexpr int rangesCalculated = 3;

// Takes row r (counted from 1, which must exist) out of the grid. Removing
// in place would move the later rows down by assignment, and Qt's in-place
// array loses the heap block of a row assigned over that way: the grid is
// built again without the row.
void removeRow(PFTableContent::Grid &grid, int row)
{
    PFTableContent::Grid kept;
    kept.reserve(grid.size() - 1);
    for (qsizetype index = 0; index < grid.size(); ++index) {
        if (index != row - 1)
            kept.append(grid.at(index));
    }
    grid = kept;
}

} // namespace

// ---------------------------------------------------------------------------
// Row states

void PFTableContent::setupActiveStateOfRows()
{
    noteTreeMayHoldRowStates();
    // A table not cleared through its root table (an in-line table of a text
    // content) still holds last pass's states: they become the saved ones.
    if (!arrayOfActiveStateOfRows_m.isEmpty()) {
        arrayOfSavedActiveStateOfRowsBetweenRuns_m = arrayOfActiveStateOfRows_m;
        arrayOfActiveStateOfRows_m.clear();
    }

    const int rows = numberOfRows();
    arrayOfActiveStateOfRows_m.reserve(rows);
    for (int row = 1; row <= rows; ++row) {
        bool active = false;
        for (const PFCellDataRef &cell : arrayOfRows_m.at(row - 1)) {
            if (cell && !cell->hasRowSpan() && cell->isContentOfCellActive()) {
                active = true;
                break;
            }
        }
        arrayOfActiveStateOfRows_m.append(active);
    }

    // A cell spanning rows keeps them alive only when no other cell does:
    // it brings back the rows that were active in the last pass (all of them
    // on the first pass), each cell judged on its own rows as the cells
    // before it left them.
    const RowStates &saved = arrayOfSavedActiveStateOfRowsBetweenRuns_m;
    forEachCell([&](PFCellData *cell) {
        if (!cell->hasRowSpan() || !cell->isContentOfCellActive())
            return;
        const PFCellTableCoordinates coordinates = cell->cellTableCoordinates();
        const int first = std::max(coordinates.y + 1, 1);
        const int last = std::min(coordinates.y + coordinates.height, rows);
        bool anyActive = false;
        for (int row = first; row <= last && !anyActive; ++row)
            anyActive = arrayOfActiveStateOfRows_m.at(row - 1);
        if (anyActive)
            return;
        for (int row = first; row <= last; ++row) {
            if (saved.isEmpty() || (row <= saved.size() && saved.at(row - 1)))
                arrayOfActiveStateOfRows_m[row - 1] = true;
        }
    });
}

void PFTableContent::noteTreeMayHoldRowStates()
{
    // (A table that may hold states has every table above it say so: the
    // walk up stops at the first that does.)
    for (PFTableContent *table = this; table && !table->treeMayHoldRowStates_m; table = table->containingTable())
        table->treeMayHoldRowStates_m = true;
}

void PFTableContent::clearAllContainingTablesActiveStateOfRow()
{
    // A tree fresh from the renderer holds no states: the walk over every
    // cell below, long out of the cache by the time a pass starts, would
    // find nothing to clear.
    if (!treeMayHoldRowStates_m)
        return;
    arrayOfSavedActiveStateOfRowsBetweenRuns_m = arrayOfActiveStateOfRows_m;
    arrayOfActiveStateOfRows_m.clear();
    forEachCell([](PFCellData *cell) { cell->clearAllTableContentsActiveStateOfRow(); });
}

bool PFTableContent::isRowActive(int row) const
{
    if (row < 1 || row > arrayOfActiveStateOfRows_m.size())
        return false;
    return arrayOfActiveStateOfRows_m.at(row - 1);
}

int PFTableContent::nextActiveRow(int row) const
{
    const int rows = int(arrayOfActiveStateOfRows_m.size());
    for (int next = std::max(row + 1, 1); next <= rows; ++next) {
        if (arrayOfActiveStateOfRows_m.at(next - 1))
            return next;
    }
    return NotFound_k;
}

int PFTableContent::firstActiveRow() const
{
    return nextActiveRow(0);
}

int PFTableContent::lastActiveRow() const
{
    for (int row = int(arrayOfActiveStateOfRows_m.size()); row >= 1; --row) {
        if (arrayOfActiveStateOfRows_m.at(row - 1))
            return row;
    }
    return NotFound_k;
}

// ---------------------------------------------------------------------------
// Column states

void PFTableContent::setupActiveStateOfColumnsFor(int kind)
{
    // Nested tables first.
    for (PFCellData *cell : arrayOfAllCells()) {
        for (PFTableContent *table : cell->arrayOfTableContentInCell()) {
            table->setStateOfColumnWidthReset(widthsToRecalculate);
            table->setupActiveStateOfColumnsFor(kind);
        }
    }

    QList<PFColumnWidthDataRef> saved;
    saved.reserve(arrayOfColumnWidth_m.size());
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m)
        saved.append(record->copy());

    const bool changed = calculateActiveStateOfColumns(kind);
    const PFRootTable *root = rootTable();
    const bool rootAutosizes = root && root->autoSizeColumnWidthState() == 1;
    if (changed || rootAutosizes) {
        resetColumnWidths();
        resetTheMaximumMinimumOfAllCells();
        calculateColumnWidthRangeValues();
        if (kind == 2)
            resetNewActiveColumnWidthValuesToSaved(saved);
    }
    if (rootAutosizes)
        columnWidthValuesReset_m = rangesCalculated;
}

bool PFTableContent::calculateActiveStateOfColumns(int /*kind*/)
{
    if (columnWidthValuesReset_m != widthsToRecalculate)
        return false;

    const QList<bool> old = getTheActiveStateOfColumns();
    setTheActiveStateOfColumnsToUnknown();

    const int rows = numberOfRows();
    const int columns = numberOfColumns();
    for (int column = 1; column <= columns; ++column) {
        for (int row = 1; row <= rows; ++row) {
            const PFCellData *cell = cellInRow(row, column);
            if (cell && !cell->hasColoumnSpan() && cell->isContentOfCellActive()) {
                columnWidthDataForColumn(column)->setActiveStateWithInt(1);
                break;
            }
        }
    }

    // A cell spanning columns none of which is active brings back those that
    // were active before; when none was, all of its columns, once every
    // spanning cell has been seen.
    QList<PFCellData *> setAside;
    for (PFCellData *cell : getAllCellsWithColumnSpan()) {
        if (!cell->isContentOfCellActive())
            continue;
        const PFCellTableCoordinates coordinates = cell->cellTableCoordinates();
        const int first = std::max(coordinates.x + 1, 1);
        const int last = std::min(coordinates.x + coordinates.width, columns);
        bool anyActive = false;
        for (int column = first; column <= last && !anyActive; ++column)
            anyActive = columnWidthDataForColumn(column)->activeStateWithInt() > 0;
        if (anyActive)
            continue;
        bool cameBack = false;
        for (int column = first; column <= last; ++column) {
            if (column <= old.size() && old.at(column - 1)) {
                columnWidthDataForColumn(column)->setActiveStateWithInt(1);
                cameBack = true;
            }
        }
        if (cameBack)
            columnWidthValuesReset_m = activityChanged;
        else
            setAside.append(cell);
    }
    for (const PFCellData *cell : std::as_const(setAside)) {
        const PFCellTableCoordinates coordinates = cell->cellTableCoordinates();
        const int first = std::max(coordinates.x + 1, 1);
        const int last = std::min(coordinates.x + coordinates.width, columns);
        for (int column = first; column <= last; ++column)
            columnWidthDataForColumn(column)->setActiveStateWithInt(1);
    }

    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        if (record->activeStateWithInt() <= 0)
            record->setActiveStateWithInt(0);
    }

    for (int column = 1; column <= columns; ++column) {
        const bool before = column <= old.size() && old.at(column - 1);
        if (before != columnWidthDataForColumn(column)->activeState()) {
            columnWidthValuesReset_m = activityChanged;
            return true;
        }
    }
    return false;
}

void PFTableContent::setTheActiveStateOfColumnsToUnknown()
{
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m)
        record->setActiveStateWithInt(-1);
}

QList<bool> PFTableContent::getTheActiveStateOfColumns() const
{
    QList<bool> states;
    states.reserve(arrayOfColumnWidth_m.size());
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m)
        states.append(record->activeState());
    return states;
}

void PFTableContent::resetNewActiveColumnWidthValuesToSaved(const QList<PFColumnWidthDataRef> &saved)
{
    const int columns = int(std::min(saved.size(), arrayOfColumnWidth_m.size()));
    for (int index = 0; index < columns; ++index) {
        PFColumnWidthData *record = arrayOfColumnWidth_m.at(index).get();
        const PFColumnWidthData *before = saved.at(index).get();
        if (record->activeState() && before && !before->activeState())
            record->setValue(before->value());
    }
}

int PFTableContent::numberOfActiveColumns() const
{
    return int(std::count_if(arrayOfColumnWidth_m.cbegin(), arrayOfColumnWidth_m.cend(),
                             [](const PFColumnWidthDataRef &record) { return record->activeState(); }));
}

int PFTableContent::getFirstActiveColumn() const
{
    for (int column = 1; column <= arrayOfColumnWidth_m.size(); ++column) {
        if (arrayOfColumnWidth_m.at(column - 1)->activeState())
            return column;
    }
    return NotFound_k;
}

// ---------------------------------------------------------------------------
// Width resets

void PFTableContent::resetColumnWidths()
{
    // Freshly calculated ranges have nothing to reset. An inactive column
    // keeps its record, so it still has its last width when it comes back.
    if (columnWidthValuesReset_m == rangesCalculated)
        return;
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        if (record->activeState())
            record->zeroContent();
    }
    tableWidth_m = Unset_k;
}

void PFTableContent::resetTheMaximumMinimumOfAllCells()
{
    for (PFCellData *cell : getAllCells())
        cell->reCalculateMaximumWinimumWidhtIfNecessary();
}

void PFTableContent::setTableAndContainingTablesAutoSizeState(int state)
{
    for (PFCellData *cell : getAllCells()) {
        for (PFTableContent *table : cell->arrayOfTableContentInCell())
            table->setTableAndContainingTablesAutoSizeState(state);
    }
    setAutoSizeColumnWithState(state);
    columnWidthValuesReset_m = widthsToRecalculate;
}

void PFTableContent::setTableAndContainingTablesToResetColumnWidths()
{
    resetColumnWidths();
    for (PFCellData *cell : getAllCells()) {
        for (PFTableContent *table : cell->arrayOfTableContentInCell())
            table->setTableAndContainingTablesToResetColumnWidths();
    }
    resetTheMaximumMinimumOfAllCells();
    calculateColumnWidthRangeValues();
}

// ---------------------------------------------------------------------------
// Activity of the whole table

int PFTableContent::displayPassesUnderWay_s = 0;
quint64 PFTableContent::displayPass_s = 0;
quint64 PFTableContent::lastDisplayPass_s = 0;

PFTableContent::DisplayPassSt::DisplayPassSt()
{
    if (displayPassesUnderWay_s++ == 0)
        displayPass_s = ++lastDisplayPass_s;
}

PFTableContent::DisplayPassSt::~DisplayPassSt()
{
    if (--displayPassesUnderWay_s == 0)
        displayPass_s = 0;
}

bool PFTableContent::isFlowActive_p() const
{
    // Asked of a table at every level above it (each cell and row asks its
    // contents), so a chain of nested tables was walked down once for each
    // table in it. Only editing changes what is active, never a display
    // pass: during one the answer is worked out once.
    const quint64 pass = displayPass_s;
    if (pass != 0 && activityPass_m == pass)
        return activeInPass_m;
    bool active = false;
    for (const Row &row : arrayOfRows_m) {
        for (const PFCellDataRef &cell : row) {
            if (cell && cell->isContentOfCellActive()) {
                active = true;
                break;
            }
        }
        if (active)
            break;
    }
    if (pass != 0) {
        activityPass_m = pass;
        activeInPass_m = active;
    }
    return active;
}

bool PFTableContent::isFlowDirty_p() const
{
    for (const Row &row : arrayOfRows_m) {
        for (const PFCellDataRef &cell : row) {
            if (cell && cell->isContentOfCellFlowDirty())
                return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Removal

void PFTableContent::removeInactiveContent_p()
{
    removeInactiveColumns();
    for (int row = numberOfRows(); row >= 1; --row) {
        // A row without a state (a table never displayed) is kept: only
        // rows known to be inactive go.
        const bool known = row <= arrayOfActiveStateOfRows_m.size();
        if (known && !arrayOfActiveStateOfRows_m.at(row - 1)) {
            removeRow(arrayOfRows_m, row);
            arrayOfActiveStateOfRows_m.remove(row - 1);
            continue;
        }
        for (const PFCellDataRef &cell : arrayOfRows_m.at(row - 1)) {
            if (cell)
                cell->removeInactiveContentFromCell();
        }
    }
    resetCellTableCoordinates();
    arrayOfTableElements_m.clear();
}

void PFTableContent::removeInactiveColumns()
{
    for (int column = numberOfColumns(); column >= 1; --column) {
        if (!isColumnActive(column))
            deleteColumn(column);
    }
}

void PFTableContent::deleteColumn(int column)
{
    if (column < 1 || column > numberOfColumns())
        return;
    for (Row &row : arrayOfRows_m) {
        if (column <= row.size())
            row.remove(column - 1);
    }
    arrayOfColumnWidth_m.remove(column - 1);
}

void PFTableContent::resetCellTableCoordinates()
{
    const QList<PFCellData *> cells = getAllCells();
    for (PFCellData *cell : cells) {
        PFCellTableCoordinates coordinates = cell->cellTableCoordinates();
        coordinates.x = PFLayout::UnsetIndex_k;
        cell->setCellTableCoordianates(coordinates);
    }
    // The first position a cell is met at is its origin; each further column
    // or row it is met in widens its span.
    for (int r = 0; r < arrayOfRows_m.size(); ++r) {
        const Row &row = arrayOfRows_m.at(r);
        for (int c = 0; c < row.size(); ++c) {
            PFCellData *cell = row.at(c).get();
            if (!cell)
                continue;
            PFCellTableCoordinates coordinates = cell->cellTableCoordinates();
            if (coordinates.x == PFLayout::UnsetIndex_k) {
                coordinates = {c, r, 1, 1};
            } else {
                if (c >= coordinates.x + coordinates.width)
                    ++coordinates.width;
                if (r >= coordinates.y + coordinates.height)
                    ++coordinates.height;
            }
            cell->setCellTableCoordianates(coordinates);
        }
    }
}

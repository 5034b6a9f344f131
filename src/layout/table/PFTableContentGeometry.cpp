// Geometry and grid queries of a table: where columns and cell contents start,
// the room between rows, the allowances for spacing, padding and borders, how
// wide the content of a cell may be, the heights rows are given, how wide the
// table wants to be, and navigation in the grid and up the nesting of tables.
// None of them changes the table.

#include "layout/table/PFTableContent.h"

#include "layout/elements/PFTableElement.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/table/PFCellData.h"
#include "layout/table/PFColumnWidthData.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <limits>

using PFLayout::NotFound_k;
using PFLayout::Unset_k;

namespace {

// The allowances count spacing, padding and borders only when positive.
double positive(float value)
{
    return value > 0.0f ? double(value) : 0.0;
}

// S, P and B: the cell spacing, padding and border size when positive.
double spacingS(const PFTableContent &table)
{
    return positive(table.cellSpacing());
}

double paddingP(const PFTableContent &table)
{
    return positive(table.cellPadding());
}

double borderB(const PFTableContent &table)
{
    return positive(table.borderSize());
}

// b: a border is drawn one point wide inside each cell.
double borderLineB(const PFTableContent &table)
{
    return table.borderSize() > 0.0f ? 1.0 : 0.0;
}

} // namespace

// ---------------------------------------------------------------------------
// Allowances

float PFTableContent::cellSpacingWidthAdjustment() const
{
    return float(2.0 * borderB(*this) + double(numberOfActiveColumns() + 1) * spacingS(*this));
}

float PFTableContent::cellPaddingBorderAdjustment() const
{
    return float(std::max(0.0, 2.0 * paddingP(*this) + 2.0 * borderLineB(*this)));
}

// ---------------------------------------------------------------------------
// Horizontal positions

float PFTableContent::horizontalOffsetOfColumn(int column) const
{
    const int first = getFirstActiveColumn();
    if (first == NotFound_k || column < first)
        return 0.0f;
    double offset = spacingS(*this) + borderB(*this);
    const int last = std::min(column - 1, numberOfColumns());
    for (int k = 1; k <= last; ++k) {
        const PFColumnWidthData *record = columnWidthDataForColumn(k);
        if (record->activeState())
            offset += double(record->value()) + spacingS(*this);
    }
    return float(offset);
}

float PFTableContent::horizontalOffsetOfContent(int column) const
{
    if (column == 0)
        return Unset_k;
    double offset = horizontalOffsetOfColumn(column);
    const int first = getFirstActiveColumn();
    if (first != NotFound_k && column >= first)
        offset += paddingP(*this) + borderLineB(*this);
    return float(offset);
}

// ---------------------------------------------------------------------------
// Vertical separations

float PFTableContent::verticalSeparationOfRow(int row) const
{
    double separation = spacingS(*this);
    if (row == firstActiveRow())
        separation += borderB(*this);
    return float(separation);
}

float PFTableContent::verticalSeparationOfContentInRow(int row, bool topOfElement) const
{
    if (!isRowActive(row))
        return 0.0f;
    // Only row r's own padding and border line at the top of the table or
    // of a slice; under a row, that row's bottom padding and line too.
    const bool ownOnly = row == firstActiveRow() || topOfElement;
    double separation = verticalSeparationOfRow(row);
    separation += ownOnly ? paddingP(*this) : 2.0 * paddingP(*this);
    if (borderSize_m > 0.0f)
        separation += ownOnly ? 1.0 : 2.0;
    return float(separation);
}

float PFTableContent::verticalSeparationOfContentForCell(const PFCellData *cell, bool topOfElement) const
{
    if (!cell)
        return 0.0f;
    const PFCellTableCoordinates coordinates = cell->cellTableCoordinates();
    for (int row = coordinates.y + 1; row <= coordinates.y + coordinates.height; ++row) {
        if (isRowActive(row))
            return verticalSeparationOfContentInRow(row, topOfElement);
    }
    return 0.0f;
}

// ---------------------------------------------------------------------------
// Widths

float PFTableContent::getTheSetMaximumColumnWidth(int column) const
{
    const PFColumnWidthData *record = columnWidthDataForColumn(column);
    return record && record->activeState() ? record->maximum() : 0.0f;
}

float PFTableContent::getTheSetMinimumColumnWidth(int column) const
{
    const PFColumnWidthData *record = columnWidthDataForColumn(column);
    return record && record->activeState() ? record->minimum() : 0.0f;
}

float PFTableContent::maximumContentWidthForColumnRange(kit::Range columns) const
{
    const int activeColumns = numberOfActiveColumnsInColumnRange(columns);
    if (activeColumns == 0)
        return 0.0f;
    double sum = 0.0;
    for (qsizetype column = columns.location + 1; column <= columns.end(); ++column) {
        // An active column without a width leaves the whole width unknown
        // (two of them would otherwise add up to a width of -2002).
        if (isColumnActive(int(column)) && columnWidth(int(column)) == Unset_k)
            return Unset_k;
        sum += columnWidth(int(column));
    }
    const double width = sum + double(activeColumns - 1) * spacingS(*this) - (2.0 * paddingP(*this) + 2.0 * borderLineB(*this));
    return float(width > 0.0 ? width : sum);
}

float PFTableContent::maximumContentWidthForCell(const PFCellData *cell) const
{
    return cell ? maximumContentWidthForColumnRange(cell->columnRange()) : 0.0f;
}

float PFTableContent::contentWidthForCell(PFCellData *cell) const
{
    if (!cell)
        return 0.0f;
    // The width of the last open slice's room for the cell: beside a float
    // the strip there, else the width of the cell's columns, which is also
    // what a slice without room gives; so the room's height, which asks
    // every element of the columns, is not needed.
    if (!arrayOfElementsNotAdjusted_m.isEmpty()) {
        const QRectF beside = arrayOfElementsNotAdjusted_m.last()->availableAlignmentRectForCell(cell, nullptr);
        if (beside.width() > 0.0 && beside.height() > 0.0)
            return float(beside.width());
    }
    return maximumContentWidthForCell(cell);
}

float PFTableContent::totalMinimumValueOfColumnsNotSetExcludingColumn(const PFColumnWidthData *excluded) const
{
    double sum = 0.0;
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        if (record.get() != excluded && record->value() == Unset_k)
            sum += record->minimum();
    }
    return float(sum);
}

float PFTableContent::actualValueOfDesiredWidth()
{
    if (desiredWidth_m == Unset_k || autoSizeColumnWidthsState_m != 0)
        return Unset_k;
    double value;
    if (widthType_m == 1) {
        value = desiredWidth_m;
    } else {
        const float display = containerDisplayWidth();
        value = display == Unset_k ? 0.0 : double(display) * double(desiredWidth_m) / 100.0;
    }
    if (value <= 0.0 || minimumWidthExceeds(value))
        return Unset_k;
    return float(value);
}

float PFTableContent::maximumWidth_p()
{
    const float desired = actualValueOfDesiredWidth();
    if (desired != Unset_k)
        return desired;
    double sum = 0.0;
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        if (record->activeState())
            sum += record->maximum();
    }
    return float(sum + double(cellSpacingWidthAdjustment()));
}

float PFTableContent::minimumWidth_p()
{
    double sum = 0.0;
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        if (record->activeState())
            sum += std::ceil(double(record->minimum()));
    }
    sum += double(cellSpacingWidthAdjustment());
    if (widthType_m == 1 && desiredWidth_m > 0.0f && double(desiredWidth_m) > sum && autoSizeColumnWidthsState_m == 0)
        return desiredWidth_m;
    return float(sum);
}

float PFTableContent::containerDisplayWidth() const
{
    return container_m ? container_m->displayWidth_p() : Unset_k;
}

QRectF PFTableContent::contentAreaMaxOfLayout() const
{
    // Without a layout controller there is no page, and no page area.
    const PFLayoutController *controller = layoutController_p();
    return controller ? controller->contentAreaMax() : QRectF();
}

// ---------------------------------------------------------------------------
// Heights

float PFTableContent::getTheSetPixelHeightForRow(int row) const
{
    const Row *cells = getRow(row);
    if (!cells)
        return Unset_k;
    const double adjustment = cellPaddingBorderAdjustment();
    bool found = false;
    double largest = 0.0;
    for (const PFCellDataRef &cell : *cells) {
        if (cell->heightType() != 1 || cell->hasRowSpan() || cell->desiredHeight() == Unset_k)
            continue;
        const double height = double(cell->desiredHeight()) - adjustment;
        if (height == 0.0)
            continue;
        if (!found || height > largest) {
            largest = height;
            found = true;
        }
    }
    return found ? float(largest) : Unset_k;
}

float PFTableContent::topPositionOfRow(int row) const
{
    // Every grid position is looked at, a spanning cell at each it covers:
    // meeting a cell again cannot change the least top, and building the
    // list of distinct cells cost more than the rest (a root table asks
    // this of every row).
    bool found = false;
    float top = 0.0f;
    const qsizetype columns = numberOfColumns();
    for (const Row &cells : arrayOfRows_m) {
        for (qsizetype column = 0; column < std::min(columns, cells.size()); ++column) {
            PFCellData *cell = cells.at(column).get();
            if (!cell || cell->cellTableCoordinates().y != row - 1 || !cell->isContentOfCellActive())
                continue;
            const float position = cell->topPositionOfContent();
            if (!found || position < top) {
                top = position;
                found = true;
            }
        }
    }
    return found ? top : Unset_k;
}

float PFTableContent::bottomPositionOfRow(int row) const
{
    // As topPositionOfRow: a cell met again cannot change the greatest bottom.
    float bottom = 0.0f;
    const qsizetype columns = numberOfColumns();
    for (const Row &cells : arrayOfRows_m) {
        for (qsizetype column = 0; column < std::min(columns, cells.size()); ++column) {
            PFCellData *cell = cells.at(column).get();
            if (!cell)
                continue;
            const PFCellTableCoordinates coordinates = cell->cellTableCoordinates();
            if (coordinates.y + coordinates.height != row || !cell->isContentOfCellActive())
                continue;
            bottom = std::max(bottom, cell->bottomPositionOfContent());
        }
    }
    return bottom == 0.0f ? Unset_k : bottom;
}

float PFTableContent::heightORows(kit::Range rows) const
{
    const int firstRow = int(rows.location + 1);
    const int lastRow = int(rows.end());
    const float top = topPositionOfRow(firstRow);
    const float bottom = bottomPositionOfRow(lastRow);
    const double extent = top == Unset_k || bottom == Unset_k ? double(Unset_k) : double(bottom) - double(top);

    double set = Unset_k;
    if (autoSizeColumnWidthsState_m == 0) {
        bool rowSetHeight = false;
        for (int row = firstRow; row <= lastRow; ++row) {
            const float height = getTheSetPixelHeightForRow(row);
            if (height == Unset_k)
                continue;
            set = (rowSetHeight ? set : 0.0) + double(height);
            rowSetHeight = true;
        }
        // The padding between the rows adds to set heights only: without
        // one, set stays unset instead of becoming -1001 plus the padding.
        if (rowSetHeight)
            set += double(cellPadding_m) * double(rows.length - 1);
    }
    if (set > contentAreaMaxOfLayout().height())
        return float(extent);
    return float(std::max(set, extent));
}

// ---------------------------------------------------------------------------
// Nesting

std::atomic<quint64> PFTableContent::nestingGeneration_s{1};

void PFTableContent::nestingChanged()
{
    nestingGeneration_s.fetch_add(1, std::memory_order_relaxed);
}

PFRootTable *PFTableContent::findRootTable() const
{
    const quint64 generation = nestingGeneration();
    PFRootTable *found = nullptr;
    const PFTableContent *table = this;
    // Every table on the way keeps the answer too, and a table above that
    // holds one for this generation ends the walk: the tables of a new
    // cell's content, measured as the cell is built, are asked once each.
    QVarLengthArray<const PFTableContent *, 16> walked;
    // Nesting is bounded when decoding, but a chain that loops must not hang.
    for (int depth = 0; table && depth <= kMaxTableNesting + 1; ++depth) {
        table->onRootTableChain_m = true;
        if (table != this && table->rootTableGeneration_m == generation) {
            found = table->rootTable_m;
            break;
        }
        if (PFRootTable *root = const_cast<PFTableContent *>(table)->asRootTable()) {
            found = root;
            break;
        }
        walked.append(table);
        PFCellData *cell = table->container_m ? table->container_m->containerCell_p() : nullptr;
        if (!cell)
            break;
        cell->markOnRootTableChain();
        table = cell->containingTable();
    }
    for (const PFTableContent *on : walked) {
        on->rootTable_m = found;
        on->rootTableGeneration_m = generation;
    }
    rootTable_m = found;
    rootTableGeneration_m = generation;
    return found;
}

PFTableContent *PFTableContent::containingTable() const
{
    PFCellData *cell = container_m ? container_m->containerCell_p() : nullptr;
    return cell ? cell->containingTable() : nullptr;
}

PFTableContent *PFTableContent::containingTable_p() const
{
    return containingTable();
}

PFLayoutController *PFTableContent::layoutController_p() const
{
    // A root table answers its own (its container); this guards against a
    // subclass that does not.
    PFRootTable *root = rootTable();
    if (!root || root == this)
        return nullptr;
    return root->layoutController_p();
}

// ---------------------------------------------------------------------------
// Grid

const PFTableContent::Row *PFTableContent::getRow(int row) const
{
    if (row < 1 || row > numberOfRows())
        return nullptr;
    return &arrayOfRows_m.at(row - 1);
}

void PFTableContent::rowColumnOfCellData(const PFCellData *cell, int *row, int *column) const
{
    for (int r = 0; r < arrayOfRows_m.size(); ++r) {
        const Row &cells = arrayOfRows_m.at(r);
        for (int c = 0; c < cells.size(); ++c) {
            if (cells.at(c).get() != cell)
                continue;
            if (row)
                *row = r + 1;
            if (column)
                *column = c + 1;
            return;
        }
    }
}

PFCellTableCoordinates PFTableContent::getTableCoordinatesOfCellInRowNumber(int row, int column) const
{
    const PFCellData *cell = cellInRow(row, column);
    return cell ? cell->cellTableCoordinates() : PFCellTableCoordinates();
}

QList<PFCellData *> PFTableContent::arrayOfAllCells() const
{
    QList<PFCellData *> cells;
    forEachCell([&cells](PFCellData *cell) { cells.append(cell); });
    return cells;
}

QList<PFCellData *> PFTableContent::getAllCells() const
{
    QList<PFCellData *> cells;
    QSet<const PFCellData *> seen;
    for (const Row &row : arrayOfRows_m) {
        for (const PFCellDataRef &cell : row) {
            if (cell && !seen.contains(cell.get())) {
                seen.insert(cell.get());
                cells.append(cell.get());
            }
        }
    }
    return cells;
}

QList<PFCellData *> PFTableContent::getAllCellsWithColumnSpan() const
{
    QList<PFCellData *> cells;
    forEachCell([&cells](PFCellData *cell) {
        if (cell->hasColoumnSpan())
            cells.append(cell);
    });
    return cells;
}

QList<PFCellData *> PFTableContent::getAllCellsWithRowSpan() const
{
    QList<PFCellData *> cells;
    forEachCell([&cells](PFCellData *cell) {
        if (cell->hasRowSpan())
            cells.append(cell);
    });
    return cells;
}

bool PFTableContent::tableContainsColumnSpans() const
{
    for (const Row &row : arrayOfRows_m) {
        for (const PFCellDataRef &cell : row) {
            if (cell && cell->hasColoumnSpan())
                return true;
        }
    }
    return false;
}

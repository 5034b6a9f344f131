// The display pass of a table: its rows placed in order into slices
// (PFTableElement), one on each page a root table touches and one inside
// each slice of the outer cell for a nested table. Every element a cell's
// content places comes back here through PFCellData::displayElement_p and
// finds room in an open slice of the pass, or a new slice that the table's
// container places (the layout controller on a page, an outer cell in its
// own table, so nesting recurses outward until a page is reached). After
// each row the open slices line up the row's columns; after the last one
// they shrink to their content, take the table's width and get the cells'
// background pieces.

#include "layout/table/PFTableContent.h"

#include "layout/elements/MQParentView.h"
#include "layout/elements/PFTableElement.h"
#include "layout/table/PFCellData.h"

#include <cmath>

using PFLayout::NotFound_k;
using PFLayout::NothingToDisplay_k;
using PFLayout::UnsetIndex_k;

namespace {

// The cell at 1-based (row, column) of a grid row, or null.
PFCellData *cellAt(const PFTableContent::Row &row, int column)
{
    if (column < 1 || column > row.size())
        return nullptr;
    return row.at(column - 1).get();
}

// Bounds the search for room in one slice: a zeroing that closes nothing
// cannot make it go round for ever, and a real row never needs this many.
constexpr int kMaximumZeroingsPerSlice = 64;

} // namespace

void PFTableContent::displayContent_p()
{
    const FlowTaking flowTaking(this);
    startDisplayOfTable();
    for (int r = 1; r <= numberOfRows(); ++r) {
        // The first lines of all cells starting in the row demand one
        // height, so that they all fit in the current slice or all move on.
        setHeightOfContentInRow(r, int(std::trunc(heightOfContentAtTopOfRow(r))));
        QList<int> excluded;
        // Laying out a cell may not change the grid; were it to, the walk
        // reads the grid as it then stands, and the cell laid out is held
        // until it is done with.
        for (int c = 1; r <= numberOfRows() && c <= arrayOfRows_m.at(r - 1).size(); ++c) {
            const PFCellDataRef held = arrayOfRows_m.at(r - 1).at(c - 1);
            PFCellData *cell = held.get();
            if (!cell)
                continue;
            const PFCellTableCoordinates at = cell->cellTableCoordinates();
            if (at.x + 1 != c)
                continue;
            if (at.y + 1 == r)
                cell->layoutContent();
            const int lastRow = at.y + at.height;
            if (lastRow != r) {
                // The cell goes on into a later active row: it is lined up
                // there, not here.
                const int next = nextActiveRow(r);
                if (next != NotFound_k && next <= lastRow) {
                    for (int column = at.x + 1; column <= at.x + at.width; ++column)
                        excluded.append(column);
                }
            }
        }
        positionContentVerticallyInRow(r, excluded);
        // Lining up a row opens no slice: the open ones are walked where
        // they stand.
        for (qsizetype index = 0; index < arrayOfElementsNotAdjusted_m.size(); ++index)
            arrayOfElementsNotAdjusted_m.at(index)->equaliseHeightOfRow(r, excluded);
    }
    // The open slices become the table's placed slices, in the same order,
    // after any that stayed placed from an earlier pass (startDisplayOfTable
    // hands those on).
    const SliceList open = std::move(arrayOfElementsNotAdjusted_m);
    arrayOfElementsNotAdjusted_m.clear();
    // A nested table is laid out in the pass of the table around it, whose
    // slices hold this one's and are redrawn whole when that pass ends: the
    // redraw is asked once, by the outermost table, not again at each level
    // (a request climbs every level to the page).
    const bool redrawnByOuterTable = containingTable() != nullptr;
    for (PFTableElement *slice : open) {
        slice->adjustHeightOfElementToContent();
        slice->setWidthAndHorizontalPosition();
        if (!redrawnByOuterTable)
            slice->setNeedsDisplay(true);
        // The slice is finished: what it held last time and did not get
        // again leaves it.
        slice->clearUnusedElements();
    }
    arrayOfTableElements_m.append(open.constData(), open.size());
    setupTableBackground();
    endOfTableSpacingPaddingBorder();
    endDisplayOfTable();
    unusedTable_m = false;
    savedStateOfAutoSizeColumnWidth_m = autoSizeColumnWidthsState_m;
}

void PFTableContent::startDisplayOfTable()
{
    setupActiveStateOfRows();
    if (stateOfColumnWidthReset() == 3)
        setColumnWidth();
    for (PFTableElement *slice : std::as_const(arrayOfTableElements_m))
        slice->deactivateTheElementsOnDisplay();
    // Slices taken off display since the last pass are spares already.
    arrayOfUnusedTableElements_m.append(arrayOfTableElements_m.constData(), arrayOfTableElements_m.size());
    arrayOfTableElements_m.clear();
}

void PFTableContent::endDisplayOfTable()
{
    // Spare slices not reused are deleted where they stand, so that the
    // page or slice holding them forgets them as their item goes.
    const SliceList spares = std::move(arrayOfUnusedTableElements_m);
    arrayOfUnusedTableElements_m.clear();
    for (PFTableElement *slice : spares)
        delete slice;
}

void PFTableContent::displayCell(PFCellData *cell, Element *element, const QSizeF &minSize)
{
    if (!cell || !element)
        return;
    const float height = float(minSize.height());
    const float width = float(minSize.width());
    if (height == NothingToDisplay_k)
        return;
    // Where the element goes in the chosen slice, as the slice last
    // answered (availableSizeForCell is this rectangle with the additional
    // height below it).
    QRectF rect;
    float additional = 0.0f;
    const auto availableSize = [&](PFTableElement *slice) {
        rect = slice->availableContentRectForCell(cell, &additional);
        return QSizeF(rect.width(), rect.height() + additional);
    };
    // The first open slice with room for the element. Asking a slice for
    // room, or closing room in it, opens no slice: the open slices are
    // walked where they stand.
    const auto openSliceWithRoom = [&]() -> PFTableElement * {
        for (qsizetype index = 0; index < arrayOfElementsNotAdjusted_m.size(); ++index) {
            PFTableElement *slice = arrayOfElementsNotAdjusted_m.at(index);
            // A slice with no height left in the cell's columns takes
            // nothing: the slices of a table's earlier pages stay open to its
            // end, and their widths need not be worked out for every element
            // placed.
            if (!slice->roomForCell(cell, &rect, &additional))
                continue;
            QSizeF available(rect.width(), rect.height() + additional);
            for (int zeroings = 0; available.height() != 0.0; ++zeroings) {
                if (available.height() >= height && available.width() >= width)
                    return slice;
                // The free area of the cell's columns here is too small: a
                // blank closes it and the slice is asked again. When that
                // closes nothing (beside a float the blank may leave the same
                // room), asking again would go round for ever: on to the next
                // slice.
                if (zeroings >= kMaximumZeroingsPerSlice)
                    break;
                slice->zeroNextDisplayAreaForColumnsContainingCell(cell);
                const QSizeF after = availableSize(slice);
                if (after.height() >= available.height() && after.width() == available.width())
                    break;
                available = after;
            }
        }
        return nullptr;
    };
    PFTableElement *chosen = openSliceWithRoom();
    if (chosen) {
        chosen->addElementInRect(element, cell, rect, additional);
        return;
    }
    chosen = newTableElement();
    if (!chosen)
        return;
    const QSizeF minimum = adjustMinimumSize(QSizeF(width, height), cell, true);
    tableWidth();
    // The slice opens once its container has placed it: the outer cell
    // places a nested table's later slices where its first open one stands.
    if (container_m)
        container_m->displayElement_p(chosen, minimum);
    arrayOfElementsNotAdjusted_m.append(chosen);
    chosen->addElement(element, cell, float(minimum.height()));
}

QSizeF PFTableContent::adjustMinimumSize(const QSizeF &size, PFCellData *cell, bool topOfElement)
{
    if (!cell || float(size.height()) == NothingToDisplay_k)
        return size;
    const float above = verticalSeparationOfContentForCell(cell, topOfElement);
    int row = UnsetIndex_k;
    rowColumnOfCellData(cell, &row, nullptr);
    const float below =
        row == lastActiveRow() ? verticalSeparationOfContentInRow(firstActiveRow(), topOfElement) : above;
    return QSizeF(size.width() + cell->cellPaddingBorder(), size.height() + above + below);
}

float PFTableContent::heightOfContentAtTopOfRow(int row)
{
    if (row < 1 || row > numberOfRows())
        return 0.0f;
    float height = 0.0f;
    for (const PFCellDataRef &cell : arrayOfRows_m.at(row - 1)) {
        if (cell && cell->cellTableCoordinates().y + 1 == row)
            height = std::max(height, cell->minmumHeightOfFirstContent());
    }
    return height;
}

void PFTableContent::setHeightOfContentInRow(int row, int value)
{
    if (row < 1 || row > numberOfRows())
        return;
    // Setting a height changes no grid: the row is walked where it stands.
    const Row &cells = arrayOfRows_m.at(row - 1);
    for (int c = 1; c <= cells.size(); ++c) {
        PFCellData *cell = cellAt(cells, c);
        if (!cell)
            continue;
        const PFCellTableCoordinates at = cell->cellTableCoordinates();
        // Each cell once, at its first column.
        if (at.y + 1 == row && at.x + 1 == c)
            cell->setMinmumHeigthOfFirstContent(float(value));
    }
}

bool PFTableContent::contentOfRowIsTopAligned(int row, const QList<int> &excludingColumns)
{
    for (int c = 1; c <= numberOfColumns(); ++c) {
        if (excludingColumns.contains(c))
            continue;
        PFCellData *cell = cellInRow(row, c);
        if (cell && cell->verticalAlignmnet() != 0)
            return false;
    }
    return true;
}

void PFTableContent::positionContentVerticallyInRow(int row, const QList<int> &excludingColumns)
{
    if (contentOfRowIsTopAligned(row, excludingColumns) && getTheSetPixelHeightForRow(row) == PFLayout::Unset_k)
        return;
    for (int c = 1; c <= numberOfColumns(); ++c) {
        if (excludingColumns.contains(c))
            continue;
        PFCellData *cell = cellInRow(row, c);
        if (cell && cell->isContentOfCellActive() && cell->cellTableCoordinates().x + 1 == c)
            cell->setVerticalPositionOfElements();
    }
}

void PFTableContent::setupTableBackground()
{
    for (int r = 1; r <= numberOfRows(); ++r) {
        // Backgrounds change no grid: the row is walked where it stands.
        const Row &cells = arrayOfRows_m.at(r - 1);
        for (int c = 1; c <= cells.size(); ++c) {
            PFCellData *cell = cellAt(cells, c);
            if (!cell)
                continue;
            const PFCellTableCoordinates at = cell->cellTableCoordinates();
            if (at.x + 1 == c && at.y + 1 == r)
                cell->setupCellBackground();
        }
    }
}

void PFTableContent::endOfTableSpacingPaddingBorder()
{
    if (!isFlowActive_p() || arrayOfTableElements_m.isEmpty())
        return;
    const float adjustments = cellSpacingPaddingBorderAdjustments();
    if (adjustments == 0.0f)
        return;
    PFTableElement *last = arrayOfTableElements_m.last();
    QRectF frame = last->frame();
    frame.setHeight(frame.height() + adjustments);
    last->setElementFrame_p(frame);
}

PFTableElement *PFTableContent::firstTableElement() const
{
    return arrayOfTableElements_m.isEmpty() ? nullptr : arrayOfTableElements_m.first();
}

PFTableElement *PFTableContent::lastTableElement() const
{
    return arrayOfTableElements_m.isEmpty() ? nullptr : arrayOfTableElements_m.last();
}

PFTableElement *PFTableContent::firstNotAdjustedTableElement() const
{
    return arrayOfElementsNotAdjusted_m.isEmpty() ? nullptr : arrayOfElementsNotAdjusted_m.first();
}

int PFTableContent::relativePositionOfTableElement(const PFTableElement *element) const
{
    const qsizetype count = arrayOfTableElements_m.size();
    if (count == 1)
        return 0;
    const qsizetype index = arrayOfTableElements_m.indexOf(const_cast<PFTableElement *>(element));
    if (index < 0)
        return UnsetIndex_k;
    if (index == 0)
        return 1;
    if (index == count - 1)
        return 3;
    return 2;
}

QRectF PFTableContent::nextDisplayRectForCell(PFCellData *cell)
{
    for (PFTableElement *slice : std::as_const(arrayOfElementsNotAdjusted_m)) {
        const QRectF rect = slice->availableContentRectForCell(cell, nullptr);
        if (rect.width() > 0.0 && rect.height() > 0.0)
            return rect;
    }
    return QRectF(0, 0, 0, 0);
}

void PFTableContent::zeroNextDisplayRectForCell(PFCellData *cell)
{
    for (qsizetype index = 0; index < arrayOfElementsNotAdjusted_m.size(); ++index) {
        PFTableElement *slice = arrayOfElementsNotAdjusted_m.at(index);
        const QRectF rect = slice->availableContentRectForCell(cell, nullptr);
        if (rect.width() > 0.0 && rect.height() > 0.0)
            slice->zeroNextDisplayAreaForColumnsContainingCell(cell);
    }
}

float PFTableContent::maximumAvailbleDisplayHeightForCell(PFCellData *cell)
{
    float height = 0.0f;
    if (!cell)
        return height;
    for (PFTableElement *slice : std::as_const(arrayOfElementsNotAdjusted_m))
        height = std::max(height, slice->availableHeightForColumnRange(cell->columnRange()));
    return height;
}

PFTableElement *PFTableContent::firstTableElementForRow(int row)
{
    for (int c = 1; c <= numberOfColumns(); ++c) {
        if (!isColumnActive(c))
            continue;
        PFCellData *cell = cellInRow(row, c);
        if (cell && cell->cellTableCoordinates().y + 1 == row && !cell->placedElements().isEmpty())
            return cell->firstContainingElement();
    }
    return nullptr;
}

bool PFTableContent::isTableElement(PFTableElement *element, int lastElementInRow)
{
    if (!element)
        return false;
    // Compared in the coordinates of the document (the scene).
    const qreal top = MQParentView::convertRect(QRectF(), element, nullptr).y();
    for (int c = 1; c <= numberOfColumns(); ++c) {
        if (!isColumnActive(c))
            continue;
        PFCellData *cell = cellInRow(lastElementInRow, c);
        if (!cell)
            continue;
        const PFCellTableCoordinates at = cell->cellTableCoordinates();
        if (at.y + at.height != lastElementInRow)
            continue;
        PFTableElement *last = cell->lastContainingElement();
        if (last && last != element && MQParentView::convertRect(QRectF(), last, nullptr).y() > top)
            return false;
    }
    return true;
}

void PFTableContent::cellIsDirty(PFCellData *cell)
{
    if (!cell || cell->cellTableCoordinates().y != 0)
        return;
    // A change in the first row can change the first-line height the outer
    // row asks of this table: the mark travels up.
    if (PFCellData *outer = container_m ? container_m->containerCell_p() : nullptr)
        outer->tellTableToSetDityRowForCell();
}

void PFTableContent::removeContentFromDisplay_p()
{
    for (PFCellData *cell : arrayOfAllCells())
        cell->removeContentFromDisplay();
    deleteTableElements_p();
}

// The slices leave their pages. They are deleted where they stand, so that
// the page or outer slice holding them forgets them as their item goes; the
// next pass makes new ones.
void PFTableContent::deleteTableElements_p()
{
    const SliceList placed = std::move(arrayOfTableElements_m);
    arrayOfTableElements_m.clear();
    for (PFTableElement *slice : placed)
        delete slice;
}

void PFTableContent::takeDownDisplay()
{
    for (PFCellData *cell : arrayOfAllCells())
        cell->takeDownDisplay();
    deleteTableElements_p();
}

void PFTableContent::setInLineIndexFromValue(const QVariant &value)
{
    setInLinePosition(value.toInt());
    setInLineTableDisplayState(2);
}

/*
 * Holds one slice of a table as a list of elements per column, and works out the free room from
 * the virtual rectangles in those lists. A placement asks for a cell's room, then addElementInRect
 * registers the element with the cell, frames it and lists it under each column the cell spans.
 * Around a pass, deactivateTheElementsOnDisplay empties the lists but keeps the elements aside,
 * and clearUnusedElements later removes those not placed again. Column numbers start at 1, while
 * ranges start at 0, so range {1, 2} covers columns 2 and 3.
 */
#include "layout/elements/PFTableElement.h"

#include "layout/elements/PFBlankTableElement.h"
#include "layout/elements/PFCellBackground.h"
#include "layout/pages/PFPage.h"
#include "layout/pages/PFRootTable.h"
#include "layout/table/PFCellData.h"
#include "layout/table/PFColumnWidthData.h"
#include "layout/table/PFTableContent.h"
#include "util/MarlquistStringExtensions.h"

#include <QPainter>
#include <QPolygonF>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <utility>

using PFLayout::NotFound_k;
using PFLayout::Unset_k;

namespace {

QString rectText(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QString rangeText(kit::Range range)
{
    return QStringLiteral("{%1, %2}").arg(range.location).arg(range.length);
}

QString descriptionOf(Element *element)
{
    if (auto *view = dynamic_cast<MQParentView *>(element->elementItem()))
        return view->description();
    return QStringLiteral("<Element: 0x%1>").arg(quintptr(element), 0, 16);
}

// A rectangle with no positive area (NSIsEmptyRect).
bool isEmptyRect(const QRectF &rect)
{
    // The comparisons are negated so that a NaN side counts as empty as well as a zero or negative
    // one.
    return !(rect.width() > 0.0) || !(rect.height() > 0.0);
}

} // namespace

// Cuts an element out of a free area and answers the part that is left. Side 0 leaves what lies
// below the element, 1 what lies to its right, 2 what lies to its left, and other values cut
// nothing away. From an area of 100 by 200 at the origin, an element of 30 by 50 in the corner
// leaves (0, 50, 100, 150) for side 0 and (30, 0, 70, 50) for side 1.
QRectF resultingDifferenceRect(const QRectF &available, const QRectF &element, int side)
{
    // QRectF::intersects wants a positive-area overlap: touching edges and
    // empty rectangles do not intersect.
    if (isEmptyRect(available) || isEmptyRect(element) || !available.intersects(element))
        return available;
    const qreal ax = available.x(), ay = available.y(), aw = available.width(), ah = available.height();
    const qreal ex = element.x(), ey = element.y(), ew = element.width(), eh = element.height();
    qreal rx = ax, ry = ay, rw = aw, rh = ah;
    switch (side) {
    case 1: {
        const qreal d = (ex - ax) + ew;
        rx = ax + d;
        rw = aw - d;
        break;
    }
    case 2:
        rw = ex - ax;
        break;
    case 0: {
        const qreal d = eh - (ay - ey);
        ry = ay + d;
        rh = ah - d;
        break;
    }
    default:
        break;
    }
    // Beside a float the area must end at the float's bottom, even when it starts lower than the
    // float: with the area's top at 10 and a float from 0 to 50, the height is at most 40.
    if (side == 1 || side == 2)
        rh = std::min(rh, eh - (ry - ey));
    if (!(rw > 0.0) || !(rh > 0.0))
        return QRectF(0, 0, 0, 0);
    return QRectF(rx, ry, rw, rh);
}

// ---------------------------------------------------------------------------
// Creation and fields

PFTableElement::PFTableElement(int numberOfColumns) : PFDisplayElement(QRectF(0, 0, 100, 100))
{
    const int count = std::max(numberOfColumns, 0);
    arrayOfColumnWithElements_m.reserve(count);
    arrayOfColumnWithElements_m.resize(count);
}

PFTableElement::~PFTableElement()
{
    // The children belong to their contents (MQParentView detaches them);
    // the spacers are ours. Lists first, so that deleting a spacer finds
    // nothing left to forget.
    QList<PFBlankTableElement *> blanks;
    if (mExtras) {
        blanks = std::exchange(mExtras->ownedBlanks, {});
        // dropBlank leaves a blank in ownedBlanks, so emptying this second list loses nothing, and
        // the loop below deletes each spacer once.
        mExtras->droppedBlanks.clear();
    }
    for (ColumnList &list : arrayOfColumnWithElements_m)
        list.clear();
    arrayOfDeactivatedElements_m.clear();
    mElementItems.clear();
    for (PFBlankTableElement *blank : blanks) {
        MQParentView::removeFromSuperview(blank);
        delete blank;
    }
}

// Made on first use, so a slice without spacers or cell backgrounds carries none; code that only
// reads tests mExtras first instead of calling this.
PFTableElement::Extras &PFTableElement::extras()
{
    if (!mExtras)
        mExtras = std::make_unique<Extras>();
    return *mExtras;
}

PFTableElement *PFTableElement::makeTableElementForNumberOfColumn(int count, PFTableContent *table)
{
    auto *slice = new PFTableElement(count);
    slice->setTableData(table);
    return slice;
}

void PFTableElement::addCellBackground(PFCellBackground *piece)
{
    if (piece)
        extras().cellBackgrounds.emplace_back(piece);
}

QList<PFCellBackground *> PFTableElement::cellBackgrounds() const
{
    QList<PFCellBackground *> pieces;
    if (!mExtras)
        return pieces;
    pieces.reserve(qsizetype(mExtras->cellBackgrounds.size()));
    for (const auto &piece : mExtras->cellBackgrounds)
        pieces.append(piece.get());
    return pieces;
}

QList<Element *> PFTableElement::allElementsInElement() const
{
    QList<Element *> elements;
    for (const ColumnList &column : arrayOfColumnWithElements_m) {
        for (Element *element : column) {
            if (!elements.contains(element))
                elements.append(element);
        }
    }
    return elements;
}

// Pulls a number into the range of existing columns: with 3 columns, 0 gives 1 and 7 gives 3. The
// upper test comes last, so a slice without columns gives 0, which clampedColumnList avoids by
// testing for an empty slice first.
int PFTableElement::clampedColumn(int column) const
{
    if (column < 1)
        column = 1;
    if (column > numberOfColumnLists())
        column = numberOfColumnLists();
    return column;
}

QList<Element *> PFTableElement::arrayOfElementsForColumn(int column) const
{
    const ColumnList &elements = columnList(column);
    return QList<Element *>(elements.cbegin(), elements.cend());
}

const PFTableElement::ColumnList &PFTableElement::clampedColumnList(int column) const
{
    static const ColumnList none;
    if (arrayOfColumnWithElements_m.isEmpty())
        return none;
    return arrayOfColumnWithElements_m.at(clampedColumn(column) - 1);
}

// The last element is the one reaching lowest, not the one added last; on equal bottoms the later
// entry wins. Real frames are compared here, not virtual rectangles.
Element *PFTableElement::lastElementInColumn(int column) const
{
    Element *last = nullptr;
    qreal lowest = 0.0;
    for (Element *element : columnList(column)) {
        const QRectF frame = MQParentView::frameOfView(element->elementItem());
        const qreal bottom = frame.y() + frame.height();
        if (!last || bottom >= lowest) {
            last = element;
            lowest = bottom;
        }
    }
    return last;
}

bool PFTableElement::doesColumnRangeHaveContent(kit::Range columns) const
{
    if (!tableData_m)
        return false;
    // Looks only at the first active column of the range; content that stands solely in a later
    // column does not count.
    const int first = tableData_m->firstActiveColumnInRange(columns);
    if (first == NotFound_k)
        return false;
    return !columnList(first).isEmpty();
}

PFPageDisplayView *PFTableElement::parentPageView() const
{
    return PFPageDisplayView::parentPageView(this);
}

void PFTableElement::setwidth(float width)
{
    setFrameSize(QSizeF(width, frame().height()));
}

bool PFTableElement::suppressBackgrounds() const
{
    const PFRootTable *root = tableData_m ? tableData_m->rootTable() : nullptr;
    return root && root->suppressBackgrounds();
}

float PFTableElement::adjustments() const
{
    return tableData_m ? tableData_m->cellSpacingPaddingBorderAdjustments() : 0.0f;
}

// ---------------------------------------------------------------------------
// Space queries

float PFTableElement::availableHeightForColumn(int column) const
{
    return roomInColumn(column, 0.0f);
}

// The result is exact only while it is at least the amount given as enough; below that the walk
// stops early and the value is merely an upper limit, which suffices for a caller that then treats
// it as no room. Passing 0 asks for the exact figure. With a maximum height of 700, adjustments of
// 10 and a lowest bottom at 400, the room is 290.
float PFTableElement::roomInColumn(int column, float enough) const
{
    const ColumnList &elements = columnList(column);
    const double height = maxHeight();
    const double kept = adjustments();
    const auto room = [&](qreal bottom) { return float(height - bottom - kept); };
    qreal bottom = 0.0;
    // The lowest element is nearly always the last one placed: walking back,
    // a full column (every column of a table's earlier pages, which stay
    // open to its end) is answered at its last element rather than after a
    // walk over a page of them. The room only shrinks as the walk goes on.
    for (qsizetype i = elements.size() - 1; i >= 0; --i) {
        const QRectF v = elements.at(i)->virtualRect_p();
        if (v.height() == 0.0)
            continue;
        bottom = std::max(bottom, v.y() + v.height());
        const float left = room(bottom);
        if (left <= 0.0f)
            return 0.0f;
        if (left < enough)
            return left;
    }
    return std::max(0.0f, room(bottom));
}

float PFTableElement::availableHeightForColumnRange(kit::Range columns) const
{
    return roomInColumnRange(columns, 0.0f);
}

float PFTableElement::roomInColumnRange(kit::Range columns, float enough) const
{
    if (!tableData_m)
        return roomInColumn(int(columns.location + 1), enough);
    const int first = tableData_m->firstActiveColumnInRange(columns);
    // A range without an active column measures the last column, as the
    // clamping of column numbers has it.
    if (first == NotFound_k)
        return roomInColumn(first, enough);
    float least = roomInColumn(first, enough);
    for (qsizetype column = first + 1; column <= columns.end(); ++column) {
        if (least <= 0.0f || least < enough)
            break;
        if (tableData_m->isColumnActive(int(column)))
            least = std::min(least, roomInColumn(int(column), enough));
    }
    return least;
}

float PFTableElement::availableHeightExcludingColumns(const QList<int> *columns) const
{
    // Unset_k says that every column is excluded and there is nothing to measure; the size test
    // relies on the list holding no column twice.
    if (columns && columns->size() == numberOfColumnLists())
        return Unset_k;
    float least = maxHeight();
    for (int column = 1; column <= numberOfColumnLists(); ++column) {
        if (columns && columns->contains(column))
            continue;
        least = std::min(least, availableHeightForColumn(column));
    }
    return least;
}

float PFTableElement::availableHeightExcludingBlankElements() const
{
    qreal bottom = 0.0;
    for (const ColumnList &column : arrayOfColumnWithElements_m) {
        for (Element *element : column) {
            // A spacer hidden from the background must not hold the slice open, or
            // adjustHeightOfElementToContent would leave empty space at the bottom.
            if (PFBlankTableElement *blank = element->elementTableBlank_p()) {
                if (!blank->showBackgroundToElement())
                    continue;
            }
            const QRectF v = element->virtualRect_p();
            if (v.height() != 0.0)
                bottom = std::max(bottom, v.y() + v.height());
        }
    }
    return std::max(0.0f, float(maxHeight() - bottom - adjustments()));
}

QRectF PFTableElement::availableContentRectForCell(PFCellData *cell, float *additionalHeightAvailable) const
{
    float additional = 0.0f;
    QRectF result;
    if (cell && tableData_m && tableData_m->firstActiveColumnInRange(cell->columnRange()) != NotFound_k) {
        float beside = 0.0f;
        // Space beside a floating nested table is used first, and only when there is none does the
        // cell get the strip below everything in its columns. The additional height can be nonzero
        // only for the first kind, since the strip already reaches the bottom.
        const QRectF alignment = availableAlignmentRectForCell(cell, &beside);
        if (!isEmptyRect(alignment)) {
            result = alignment;
            additional = beside;
        } else {
            result = availableContenRectForColumnRange(cell->columnRange(), nullptr);
        }
    }
    if (additionalHeightAvailable)
        *additionalHeightAvailable = additional;
    return result;
}

QRectF PFTableElement::availableContenRectForColumnRange(kit::Range columns, float *additionalHeightAvailable) const
{
    if (additionalHeightAvailable)
        *additionalHeightAvailable = 0.0f;
    if (!tableData_m)
        return {};
    // Less than a point of room is none.
    return contentRectForColumnRange(columns, std::trunc(roomInColumnRange(columns, 1.0f)));
}

QRectF PFTableElement::contentRectForColumnRange(kit::Range columns, float h) const
{
    // The caller must have checked the table. The top is counted back from the bottom, so a height
    // truncated from 290.6 to 290 loses the fraction at the top: with a maximum of 700 and
    // adjustments of 10, the area runs from 400 to 690.
    const float x = tableData_m->horizontalOffsetOfContent(tableData_m->firstActiveColumnInRange(columns));
    const float y = maxHeight() - h - adjustments();
    const float w = tableData_m->maximumContentWidthForColumnRange(columns);
    return QRectF(x, y, w, h);
}

// Turns a table's alignment into the side codes of resultingDifferenceRect: 0 floats left and
// gives 1, 1 floats right and gives 2. A centred table, and anything that is not a slice or spans
// the full display width, blocks the whole width and gives 0.
int PFTableElement::floatSide(Element *element)
{
    PFTableElement *slice = element ? element->elementTableSlice_p() : nullptr;
    if (!slice || slice->isElementFullDisplayWidth_p() || !slice->tableContent())
        return 0;
    switch (slice->tableContent()->alignment()) {
    case 0:
        return 1;
    case 1:
        return 2;
    default:
        return 0;
    }
}

QRectF PFTableElement::availableAlignmentRectForCell(PFCellData *cell, float *additionalHeightAvailble) const
{
    // Only a nested table's slice can float; text and spacers span the width.
    if (!cell || !tableData_m || floatsListed_m == 0)
        return {};
    // Searches the cell's elements from the end of the list for a float with free space next to
    // it, so a later float wins over an earlier one. When nothing is found, the output height is
    // left as it was, and callers set it beforehand.
    const QList<Element *> sharing = getAllElementsSharingCell(cell);
    const kit::Range columns = cell->columnRange();
    const float width = tableData_m->maximumContentWidthForColumnRange(columns);
    const PFCellTableCoordinates at = cell->cellTableCoordinates();
    const int first = tableData_m->firstActiveColumnInRange(kit::Range(at.x, at.width));
    if (first == NotFound_k)
        return {};
    const float x0 = tableData_m->horizontalOffsetOfContent(first);
    for (qsizetype i = sharing.size() - 1; i >= 0; --i) {
        Element *element = sharing.at(i);
        if (element->isElementFullDisplayWidth_p())
            continue;
        const QRectF v = element->virtualRect_p();
        PFTableElement *slice = element->elementTableSlice_p();
        // With content starting at 0 and 300 wide, a left float 100 wide at y 50 and 80 high
        // leaves (100, 50, 200, 80); a right float of that size at x 200 leaves (0, 50, 200, 80).
        const bool floatsLeft = slice && slice->tableContent() && slice->tableContent()->alignment() == 0;
        QRectF candidate = floatsLeft ? QRectF(v.x() + v.width(), v.y(), x0 + width - v.x() - v.width(), v.height())
                                      : QRectF(x0, v.y(), v.x() - x0, v.height());
        // The float itself is in the list but meets the candidate only along an edge, so it takes
        // nothing; other elements of the cell may shorten or empty the candidate.
        candidate = adjustAvailableRect(candidate, sharing);
        if (!isEmptyRect(candidate)) {
            // Height below the candidate that an element running on past the float could also use:
            // a candidate ending at 130 in a slice of 700 with adjustments of 10 leaves 560.
            if (additionalHeightAvailble)
                *additionalHeightAvailble =
                    std::max(0.0f, float(maxHeight() - (candidate.y() + candidate.height()) - adjustments()));
            return candidate;
        }
    }
    return {};
}

QRectF PFTableElement::availableAlignRectForColumn(int column, float *additionalHeightAvailble) const
{
    Element *last = lastElementInColumn(column);
    PFTableElement *slice = last ? last->elementTableSlice_p() : nullptr;
    if (!slice || slice->isElementFullDisplayWidth_p() || !tableData_m)
        return {};
    const QRectF v = slice->virtualRect_p();
    const float width = tableData_m->maximumContentWidthForColumnRange(kit::Range(column - 1, 1));
    const int alignment = slice->tableContent() ? slice->tableContent()->alignment() : 0;
    const QRectF result = alignment == 0 ? QRectF(v.x() + v.width(), v.y(), width - v.width(), v.height())
                                         : QRectF(v.x() - (width - v.width()), v.y(), width - v.width(), v.height());
    // A float reaching below the slice leaves no free height under it,
    // rather than a negative one.
    if (additionalHeightAvailble)
        *additionalHeightAvailble = std::max(0.0f, float(maxHeight() - (v.y() + v.height())));
    return result;
}

QRectF PFTableElement::adjustAvailableRect(const QRectF &rect, const QList<Element *> &elementsInCell) const
{
    QRectF r = rect;
    for (qsizetype i = elementsInCell.size() - 1; i >= 0; --i) {
        Element *element = elementsInCell.at(i);
        r = resultingDifferenceRect(r, element->virtualRect_p(), floatSide(element));
        if (isEmptyRect(r))
            return r;
    }
    return r;
}

QList<Element *> PFTableElement::getAllElementsSharingCell(PFCellData *cell) const
{
    QList<Element *> elements;
    if (!cell)
        return elements;
    // Each element once, in column order. A cell running down a long slice
    // meets hundreds of its own elements, where looking each up in the list
    // went quadratic: past a few, a set remembers them.
    constexpr qsizetype kListedAtMost = 16;
    QSet<Element *> seen;
    const auto isNew = [&](Element *element) {
        if (elements.size() < kListedAtMost)
            return !elements.contains(element);
        // The set is built on the first lookup after the list has reached 16 elements, and it
        // stays empty before that, which the insert further down uses as its test.
        if (seen.isEmpty())
            seen = QSet<Element *>(elements.cbegin(), elements.cend());
        return !seen.contains(element);
    };
    const Container *host = cell;
    const kit::Range columns = cell->columnRange();
    for (qsizetype column = columns.location + 1; column <= columns.end(); ++column) {
        if (column < 1 || column > numberOfColumnLists())
            continue;
        for (Element *element : arrayOfColumnWithElements_m.at(column - 1)) {
            if (element->hostContainer_p() != host || !isNew(element))
                continue;
            elements.append(element);
            if (!seen.isEmpty())
                seen.insert(element);
        }
    }
    return elements;
}

QSizeF PFTableElement::availableSizeForCell(PFCellData *cell) const
{
    float additional = 0.0f;
    const QRectF rect = availableContentRectForCell(cell, &additional);
    return QSizeF(rect.width(), rect.height() + additional);
}

float PFTableElement::availableHeightForCell(PFCellData *cell) const
{
    // The height of availableSizeForCell, its width not worked out.
    if (!cell || !tableData_m || tableData_m->firstActiveColumnInRange(cell->columnRange()) == NotFound_k)
        return 0.0f;
    float beside = 0.0f;
    const QRectF alignment = availableAlignmentRectForCell(cell, &beside);
    if (!isEmptyRect(alignment))
        return float(alignment.height() + beside);
    return std::trunc(roomInColumnRange(cell->columnRange(), 1.0f));
}

// On false neither output is written; on true both are, without a null check, so both pointers
// have to be valid. Doing the float search once here saves repeating it for the height and then
// for the rectangle.
bool PFTableElement::roomForCell(PFCellData *cell, QRectF *rect, float *additionalHeightAvailable) const
{
    // availableHeightForCell and availableContentRectForCell in one.
    if (!cell || !tableData_m || tableData_m->firstActiveColumnInRange(cell->columnRange()) == NotFound_k)
        return false;
    float beside = 0.0f;
    const QRectF alignment = availableAlignmentRectForCell(cell, &beside);
    if (!isEmptyRect(alignment)) {
        if (float(alignment.height() + beside) == 0.0f)
            return false;
        *rect = alignment;
        *additionalHeightAvailable = beside;
        return true;
    }
    const kit::Range columns = cell->columnRange();
    const float h = std::trunc(roomInColumnRange(columns, 1.0f));
    if (h == 0.0f)
        return false;
    *rect = contentRectForColumnRange(columns, h);
    *additionalHeightAvailable = 0.0f;
    return true;
}

// ---------------------------------------------------------------------------
// Placing and finishing

void PFTableElement::recordItem(Element *element)
{
    QGraphicsItem *item = element->elementItem();
    mElementItems.insert(item, element);
}

void PFTableElement::recordJoiningItem(Element *element)
{
    // The pairs are those of the children (a child that leaves takes its
    // pair along, see childViewRemoved): an item that was no child has
    // none, and the search for one, over every element of a full page's
    // slice, is spared.
    mElementItems.append(element->elementItem(), element);
}

void PFTableElement::forgetElement(Element *element)
{
    for (ColumnList &column : arrayOfColumnWithElements_m)
        column.removeAll(element);
    arrayOfDeactivatedElements_m.removeAll(element);
    mElementItems.takeElement(element);
}

void PFTableElement::addElement(Element *element, PFCellData *cell, float minimumHeight)
{
    Q_UNUSED(minimumHeight);
    if (!element || !cell)
        return;
    float additional = 0.0f;
    const QRectF rect = availableContentRectForCell(cell, &additional);
    addElementInRect(element, cell, rect, additional);
}

void PFTableElement::addElementInRect(Element *element, PFCellData *cell, QRectF rect, float additional)
{
    if (!element || !cell)
        return;
    // Has to precede verticalOffset_p below, which checks the cell's placed elements to see
    // whether this one comes first.
    cell->addElement(element);
    QGraphicsItem *item = element->elementItem();
    // A new element is framed before it joins the slice (and the scene), so
    // that the scene sees it once, whole.
    MQChildView *childView = element->elementChildView_p();
    // (A child placed under a hold on joining is this slice's as soon as
    // it is placed.)
    const bool joins = item->parentItem() != this && !(childView && childView->parentView() == this);
    // The containing slice must be set before the offset is asked for, because a nested slice
    // consults it. An element already here is only taken off the deactivated list, so that
    // clearUnusedElements will not remove it.
    if (joins)
        element->setContainingElement_p(this);
    else
        arrayOfDeactivatedElements_m.removeAll(element);
    const float offset = element->verticalOffset_p();
    PFTableElement *slice = element->elementTableSlice_p();
    const bool isFloat = slice && !slice->isElementFullDisplayWidth_p();
    if (slice) {
        // A nested slice may run on below the float beside it, so its frame gets both heights at
        // once; other elements learn of the extra through setAdditionalHeightAvailable_p.
        rect.setHeight(rect.height() + additional);
        // A nested table's later slices stand where its first one does.
        if (slice->tableContent()) {
            if (PFTableElement *open = slice->tableContent()->firstNotAdjustedTableElement())
                rect.moveLeft(open->frame().x());
        }
    }
    // setY moves the top edge and keeps the bottom, so the separation comes out of the height: y
    // 400 and height 290 with an offset of 6 become 406 and 284.
    rect.setY(rect.y() + offset);
    element->setElementFrame_p(rect);
    element->setAdditionalHeightAvailable_p(additional);
    // Every child item is a lightweight child or a real subview.
    if (joins) {
        addChildView(item, childView);
        recordJoiningItem(element);
    } else {
        recordItem(element);
    }
    // Listing comes after the offset was asked for: verticalOffset_p checks whether the columns
    // already hold content, and an element listed earlier would find itself.
    const kit::Range columns = cell->columnRange();
    for (qsizetype column = columns.location + 1; column <= columns.end(); ++column) {
        if (column >= 1 && column <= numberOfColumnLists()) {
            arrayOfColumnWithElements_m[column - 1].append(element);
            // Counts list entries, so a float over two columns adds 2.
            // availableAlignmentRectForCell needs only to know whether the count is zero, to skip
            // its search.
            if (isFloat)
                ++floatsListed_m;
        }
    }
}

void PFTableElement::zeroNextDisplayAreaForColumnsContainingCell(PFCellData *cell)
{
    if (!cell)
        return;
    // The size is a placeholder, since addElement frames the blank to the cell's whole free area.
    // When that is the strip from 400 to 690 in a slice of 700 with adjustments of 10, the next
    // query finds 700 - 690 - 10 = 0 and the cell's columns are full.
    PFBlankTableElement *blank = PFBlankTableElement::makePFBlankElement(QRectF(0, 0, 1, 1));
    extras().ownedBlanks.append(blank);
    blank->setHostCell(cell);
    blank->setShowBackgroundToElement(true);
    addElement(blank, cell, 0.0f);
}

void PFTableElement::equaliseHeightOfRow(int row, const QList<int> &excludingColumns)
{
    if (!tableData_m)
        return;
    // The fullest column that is not excluded sets the level. With 100 free in one column and 160
    // in another, the second has 60 to make up.
    const float fullest = availableHeightExcludingColumns(&excludingColumns);
    if (fullest == Unset_k)
        return;
    for (int column = 1; column <= numberOfColumnLists(); ++column) {
        if (!tableData_m->isColumnActive(column))
            continue;
        // Measured again for each column, because a spacer added for a spanning cell is listed
        // under its other columns as well and lessens their gap.
        const float extra = availableHeightForColumn(column) - fullest;
        PFCellData *cell = tableData_m->cellInRow(row, column);
        // A grid position without a cell has nobody to host a spacer.
        if (!cell)
            continue;
        Element *last = nullptr;
        bool leftAlone = false;
        // A cell whose content is not active leaves last null, so its gap gets a spacer even where
        // the column holds elements, and the exclusion list does not hold that back.
        if (cell->isContentOfCellActive()) {
            last = lastElementInColumn(column);
            leftAlone = excludingColumns.contains(column);
        }
        if (extra <= 0.0f || leftAlone)
            continue;
        if (last) {
            last->addToHeightAdjuster_p(extra);
        } else {
            PFBlankTableElement *blank = PFBlankTableElement::makePFBlankElement(QRectF(0, 0, 10, 10));
            extras().ownedBlanks.append(blank);
            blank->setHostCell(cell);
            blank->setShowBackgroundToElement(true);
            blank->setContainingElement_p(this);
            addElement(blank, cell, 0.0f);
            // addElement gave the spacer all the free height; it is cut back to the gap, less the
            // separation above it. A gap of 60 and an offset of 6 give 54.
            blank->setHeight_p(extra - blank->verticalOffset_p());
        }
    }
}

void PFTableElement::adjustHeightOfElementToContent()
{
    // Resolves to the lowest counted bottom: with a maximum of 700, adjustments of 10 and content
    // ending at 400, 290 is available and the height becomes 400. Content reaching past 690 is
    // capped there, as the available height does not go below 0.
    setHeight_p(maxHeight() - availableHeightExcludingBlankElements() - adjustments());
}

void PFTableElement::setWidthAndHorizontalPosition()
{
    if (!tableData_m)
        return;
    const float tableWidth = tableData_m->tableWidth();
    QRectF rect = frame();
    if (tableWidth == float(rect.width()) || tableWidth == 0.0f)
        return;
    float offset = 0.0f;
    // A frame 300 wide and a table 200 wide give an offset of 50 when centred and 100 when right
    // aligned. A table wider than the frame gives no positive offset and keeps its left edge.
    if (tableData_m->alignment() == 2)
        offset = std::round(float(rect.width() - tableWidth) * 0.5f);
    else if (tableData_m->alignment() == 1)
        offset = float(rect.width()) - tableWidth;
    if (offset > 0.0f)
        rect.moveLeft(rect.x() + offset);
    rect.setWidth(tableWidth);
    setElementFrame_p(rect);
}

// Takes a spacer off the slice but does not delete it. The loop in deactivateTheElementsOnDisplay
// meets a spacer spanning columns once per column and still calls it, so it has to live until
// clearUnusedElements; the check for an earlier drop makes the repeats do nothing.
void PFTableElement::dropBlank(PFBlankTableElement *blank)
{
    Extras &own = extras();
    if (own.droppedBlanks.contains(blank))
        return;
    forgetElement(blank);
    MQParentView::removeFromSuperview(blank);
    own.droppedBlanks.append(blank);
}

void PFTableElement::deactivateTheElementsOnDisplay()
{
    // The lists are taken out whole, leaving empty ones (clearing a list
    // that a copy still shared would allocate a fresh one for each).
    ColumnLists columns;
    // The walk below runs on these local lists, as dropping a spacer edits the member lists
    // through forgetElement.
    columns.reserve(arrayOfColumnWithElements_m.size());
    for (ColumnList &column : arrayOfColumnWithElements_m) {
        columns.append(std::move(column));
        column.clear();
    }
    floatsListed_m = 0;
    for (const ColumnList &column : columns) {
        for (Element *element : column) {
            if (PFBlankTableElement *blank = element->elementTableBlank_p()) {
                if (mExtras && mExtras->ownedBlanks.contains(blank)) {
                    dropBlank(blank);
                    continue;
                }
            }
            if (arrayOfDeactivatedElements_m.contains(element))
                continue;
            arrayOfDeactivatedElements_m.append(element);
            // Stretching belongs to a single pass: equaliseHeightOfRow adds to the adjuster, which
            // would otherwise pile up from pass to pass.
            element->setHeightAdjuster_p(0.0f);
        }
    }
    // The cells still hold plain pointers to their pieces, so the pieces move to a second list and
    // are destroyed in clearUnusedElements.
    if (mExtras) {
        for (auto &piece : mExtras->cellBackgrounds)
            mExtras->droppedBackgrounds.push_back(std::move(piece));
        mExtras->cellBackgrounds.clear();
    }
}

void PFTableElement::clearUnusedElements()
{
    const QList<Element *> unused = arrayOfDeactivatedElements_m;
    arrayOfDeactivatedElements_m.clear();
    // Every item under the slice, by address: a kept-aside item may be gone.
    QSet<const QGraphicsItem *> under;
    if (!unused.isEmpty()) {
        const QList<QGraphicsItem *> items = childItems();
        under = QSet<const QGraphicsItem *>(items.cbegin(), items.cend());
    }
    for (Element *element : unused) {
        // A kept-aside element may since have moved on (and even gone); it
        // is matched by the address of its item alone.
        QGraphicsItem *item = mElementItems.takeElement(element);
        if (item && under.contains(item))
            removeChildView(item);
    }
    if (!mExtras)
        return;
    const QList<PFBlankTableElement *> dropped = std::exchange(mExtras->droppedBlanks, {});
    for (PFBlankTableElement *blank : dropped) {
        // Taken off the owned list before deletion, or the destructor would delete the spacer a
        // second time.
        mExtras->ownedBlanks.removeAll(blank);
        delete blank;
    }
    mExtras->droppedBackgrounds.clear();
}

void PFTableElement::childViewRemoved(QGraphicsItem *view)
{
    // Deleted by its content while standing in this slice: forget it
    // without touching it.
    if (Element *element = mElementItems.takeItem(view)) {
        for (ColumnList &column : arrayOfColumnWithElements_m)
            column.removeAll(element);
        arrayOfDeactivatedElements_m.removeAll(element);
    }
    PFDisplayElement::childViewRemoved(view);
}

// ---------------------------------------------------------------------------
// Drawing

void PFTableElement::drawRect(QPainter *painter, const QRectF &rect, const QPointF &origin)
{
    // Each layer covers the one before: table colour, table image, cell pieces, table border, then
    // the inherited drawing. Suppressing backgrounds drops the first two and is passed on to the
    // pieces, while the table border is drawn regardless.
    if (!painter)
        return;
    const bool suppress = suppressBackgrounds();
    if (!suppress && tableData_m) {
        const QColor color = tableData_m->backgroundColor();
        if (color.isValid())
            painter->fillRect(rect.translated(origin), color);
        const QImage image = tableData_m->backgroundImage();
        const qreal iw = image.width(), ih = image.height();
        if (!image.isNull() && iw > 0 && ih > 0) {
            painter->save();
            painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter->setOpacity(1.0);
            // From the bounds' origin, so tiles stay put when only part of
            // the slice is redrawn.
            const QRectF b = bounds();
            for (qreal y = b.y(); y < rect.y() + rect.height(); y += ih) {
                // Rows that end above the exposed area are skipped: with tiles 20 high and the
                // area starting at 50, the rows at 0 and 20 are passed over and drawing starts at
                // 40.
                if (!(y + ih > rect.y()))
                    continue;
                for (qreal x = b.x(); x < rect.x() + rect.width(); x += iw) {
                    if (!(x + iw > rect.x()))
                        continue;
                    painter->drawImage(QPointF(x + origin.x(), y + origin.y()), image);
                }
            }
            painter->restore();
        }
    }
    if (mExtras) {
        for (const auto &piece : mExtras->cellBackgrounds)
            piece->drawInRect(painter, rect, origin, suppress);
    }
    drawBorderAtOrigin(painter, origin);
    PFDisplayElement::drawRect(painter, rect, origin);
}

void PFTableElement::drawBorderAtOrigin(QPainter *painter, const QPointF &origin)
{
    if (!painter || !tableData_m)
        return;
    const int b = int(tableData_m->borderSize());
    if (b == 0)
        return;
    QRectF r = bounds().translated(origin);
    // The value selects the closed ends: 0 has top and bottom, 1 only the top, 2 neither and 3
    // only the bottom. Another value draws a full rectangle when there is a border colour and
    // nothing when there is none.
    const int position = tableData_m->relativePositionOfTableElement(this);
    painter->save();
    const QColor borderColor = tableData_m->borderColor();
    if (borderColor.isValid()) {
        const int inset = b / 2;
        r.adjust(inset, inset, -inset, -inset);
        // Edges where the table goes on in another slice move out of the
        // slice, whose clip hides them.
        switch (position) {
        case 1:
            r.setHeight(r.height() + 10);
            break;
        case 2:
            r.translate(0, -10);
            r.setHeight(r.height() + 20);
            break;
        case 3:
            r.translate(0, -10);
            r.setHeight(r.height() + 10);
            break;
        default:
            break;
        }
        QPen pen(borderColor, b);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(r);
    } else {
        const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
        // Top and left are light, bottom and right dark, the reverse of PFCellBackground, so that
        // the table looks raised and its cells sunken. At closed corners the inner points step in
        // by b on both axes, which gives a diagonal joint.
        QPolygonF light, dark;
        switch (position) {
        case 0:
            light << QPointF(x, y + h) << QPointF(x, y) << QPointF(x + w, y) << QPointF(x + w - b, y + b)
                  << QPointF(x + b, y + b) << QPointF(x + b, y + h - b);
            dark << QPointF(x + w, y) << QPointF(x + w, y + h) << QPointF(x, y + h) << QPointF(x + b, y + h - b)
                 << QPointF(x + w - b, y + h - b) << QPointF(x + w - b, y + b);
            break;
        case 1:
            light << QPointF(x, y + h) << QPointF(x, y) << QPointF(x + w, y) << QPointF(x + w - b, y + b)
                  << QPointF(x + b, y + b) << QPointF(x + b, y + h);
            dark << QPointF(x + w, y) << QPointF(x + w, y + h) << QPointF(x + w - b, y + h) << QPointF(x + w - b, y + b);
            break;
        case 2:
            light << QPointF(x, y + h) << QPointF(x, y) << QPointF(x + b, y) << QPointF(x + b, y + h);
            dark << QPointF(x + w, y) << QPointF(x + w, y + h) << QPointF(x + w - b, y + h) << QPointF(x + w - b, y);
            break;
        case 3:
            light << QPointF(x, y + h) << QPointF(x, y) << QPointF(x + b, y) << QPointF(x + b, y + h - b);
            dark << QPointF(x + w, y) << QPointF(x + w, y + h) << QPointF(x, y + h) << QPointF(x + b, y + h - b)
                 << QPointF(x + w - b, y + h - b) << QPointF(x + w - b, y);
            break;
        default:
            break;
        }
        painter->setPen(Qt::NoPen);
        if (!light.isEmpty()) {
            painter->setBrush(QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.6f));
            painter->drawPolygon(light);
        }
        if (!dark.isEmpty()) {
            painter->setBrush(QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.5f));
            painter->drawPolygon(dark);
        }
    }
    painter->restore();
}

// ---------------------------------------------------------------------------
// Description

QString PFTableElement::description() const
{
    const PFTableContent *table = tableData_m;
    QString text = QStringLiteral("<PFTableElement: 0x%1>, number of Columns:%2, frame:%3, cellSpacing:%4, "
                                  "cellPadding:%5, border:%6")
                       .arg(quintptr(this), 0, 16)
                       .arg(numberOfColumnLists())
                       .arg(rectText(frame()))
                       .arg(double(table ? table->cellSpacing() : 0.0f), 0, 'f', 6)
                       .arg(double(table ? table->cellPadding() : 0.0f), 0, 'f', 6)
                       .arg(double(table ? table->borderSize() : 0.0f), 0, 'f', 6);
    text += QStringLiteral(" container:");
    Container *host = hostContainer_p();
    if (PFCellData *cell = host ? host->containerCell_p() : nullptr)
        text += QStringLiteral("<PFCellData: 0x%1>, column range:%2")
                    .arg(quintptr(cell), 0, 16)
                    .arg(rangeText(cell->columnRange()));
    else
        text += QStringLiteral("<PFLayoutController 0x%1>").arg(quintptr(host), 0, 16);
    for (int column = 1; column <= numberOfColumnLists(); ++column) {
        const ColumnList &elements = arrayOfColumnWithElements_m.at(column - 1);
        const PFColumnWidthData *record = table ? table->columnWidthDataForColumn(column) : nullptr;
        QString block = QStringLiteral("\ncolumn:%1 numberOfElemnets:%2\ncolumnWidthData:%3")
                            .arg(column)
                            .arg(elements.size())
                            .arg(record ? record->description() : QStringLiteral("(null)"));
        IndentString(&block, 1);
        text += block;
        for (Element *element : elements) {
            QString line = QStringLiteral("\n") + descriptionOf(element);
            IndentString(&line, 2);
            text += line;
        }
    }
    return text;
}

// ---------------------------------------------------------------------------
// Element

void PFTableElement::setElementFrame_p(const QRectF &rect)
{
    setFrame(rect);
}

bool PFTableElement::elementFitsContent_p(float *)
{
    return true;
}

void PFTableElement::setHeight_p(float height)
{
    setFrameSize(QSizeF(frame().width(), height));
}

// Ignored, because the width follows the table's through setWidthAndHorizontalPosition.
void PFTableElement::setWidth_p(float)
{
}

// The virtual top pulls the upper edge while the bottom stays, and the adjuster then lengthens the
// bottom. A frame at y 100 and 50 high with virtual top 20 becomes 20 to 150, and an adjuster of
// 10 moves the bottom to 160. Room queries see this rectangle, while the borders are drawn from
// the real bounds.
QRectF PFTableElement::virtualRect_p() const
{
    QRectF rect = frame();
    if (virtualY_m != Unset_k) {
        const qreal frameY = rect.y();
        rect.moveTop(virtualY_m);
        rect.setHeight(rect.height() + (frameY - virtualY_m));
    }
    rect.setHeight(rect.height() + heightAdjuster_m);
    return rect;
}

void PFTableElement::setHeightAdjuster_p(float adjuster)
{
    heightAdjuster_m = adjuster;
}

void PFTableElement::addToHeightAdjuster_p(float amount)
{
    heightAdjuster_m += amount;
}

void PFTableElement::setVirtualY_p(float y)
{
    virtualY_m = y;
}

void PFTableElement::setContainingElement_p(PFTableElement *element)
{
    containingElement_m = element;
}

void PFTableElement::setAdditionalHeightAvailable_p(float height)
{
    additionalHeightAvailable_m = height;
}

float PFTableElement::verticalOffset_p()
{
    if (!tableData_m)
        return 0.0f;
    Container *host = tableData_m->container_p();
    PFCellData *cell = host ? host->containerCell_p() : nullptr;
    if (!cell)
        return 0.0f;
    const PFCellData::ElementList &elements = cell->placedElements();
    // A blank leading the cell answers for the separation in its own verticalOffset_p, so a slice
    // behind it adds none.
    if (elements.isEmpty() || (elements.first() && elements.first()->elementBlank_p()))
        return 0.0f;
    // When another element already opens the active content, this slice is a continuation and
    // needs no separation. A null answer means nothing is placed yet, and the slice counts as the
    // first.
    if (Content *content = cell->firstFlowActiveContent()) {
        Element *first = content->firstElementPlaced_p();
        if (first && first != this)
            return 0.0f;
    }
    PFTableContent *outer = cell->containingTable();
    if (!outer)
        return 0.0f;
    // Has to be asked before this slice is in the column lists, since afterwards it would count
    // itself as content.
    const bool top = !containingElement_m || !containingElement_m->doesColumnRangeHaveContent(cell->columnRange());
    return outer->verticalSeparationOfContentForCell(cell, top);
}

Container *PFTableElement::hostContainer_p() const
{
    return tableData_m ? tableData_m->container_p() : nullptr;
}

PFLayoutController *PFTableElement::layoutController_p() const
{
    return tableData_m ? tableData_m->layoutController_p() : nullptr;
}

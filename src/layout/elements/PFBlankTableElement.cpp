/*
 * Ties a spacer to the table cell that hosts it, which supplies its container, its layout
 * controller and the separation above it. Without a host cell the offset is 0 and both lookups
 * answer null.
 */
#include "layout/elements/PFBlankTableElement.h"

#include "layout/elements/PFTableElement.h"
#include "layout/table/PFCellData.h"
#include "layout/table/PFTableContent.h"

PFBlankTableElement::PFBlankTableElement(const QRectF &frame) : PFBlankElement(frame)
{
}

PFBlankTableElement::~PFBlankTableElement() = default;

PFBlankTableElement *PFBlankTableElement::makePFBlankElement(const QRectF &rect)
{
    return new PFBlankTableElement(rect);
}

float PFBlankTableElement::verticalOffset_p()
{
    PFCellData *cell = hostCell_m;
    if (!cell)
        return 0.0f;
    // At the top of the slice when the slice holds nothing yet in the
    // cell's first active column.
    bool top = false;
    if (PFTableElement *slice = containingElement_p())
        top = !slice->doesColumnRangeHaveContent(cell->columnRange());
    const PFCellData::ElementList &elements = cell->placedElements();
    const Content *content = cell->firstFlowActiveContent();
    if (content && content->isFlowActive_p() && elements.size() != 1)
        return 0.0f;
    // Needs the cell to have listed this blank already, which addElementInRect does before it asks
    // for the offset. A blank behind another element gets 0, so the separation is not added twice.
    if (elements.isEmpty() || elements.first() != this)
        return 0.0f;
    PFTableContent *table = cell->containingTable();
    return table ? table->verticalSeparationOfContentForCell(cell, top) : 0.0f;
}

Container *PFBlankTableElement::hostContainer_p() const
{
    return hostCell_m;
}

PFLayoutController *PFBlankTableElement::layoutController_p() const
{
    PFTableContent *table = hostCell_m ? hostCell_m->containingTable() : nullptr;
    return table ? table->layoutController_p() : nullptr;
}

// The table as a Content: what a cell or the layout controller asks of the
// tables it holds, mostly walks over the table's cells in grid order.

#include "layout/table/PFTableContent.h"

#include "layout/elements/PFTableElement.h"
#include "layout/table/PFCellData.h"
#include "layout/text/PFTextContent.h"

#include <cmath>

std::unique_ptr<Content> PFTableContent::copyContent() const
{
    return copyTable();
}

float PFTableContent::heightOfLineOne_p()
{
    return heightOfContentAtTopOfRow(1);
}

void PFTableContent::setMinimumHeightForDisplay_p(float height)
{
    setHeightOfContentInRow(1, int(std::trunc(height)));
}

QList<PFTextElement *> PFTableContent::flattenElementsIncludingInactive_p(bool includeInactive)
{
    QList<PFTextElement *> elements;
    appendElementsIncludingInactive(includeInactive, elements);
    return elements;
}

namespace {

// The flow the outermost table display under way takes, or the one the
// last took, until it is asked for.
struct TakenFlow
{
    // The table whose display takes or took it (null: none).
    const PFTableContent *table = nullptr;
    QList<PFTextElement *> elements;
    // The flow's number, which the texts taken keep (never 0).
    quint32 number = 0;
    // Table displays under way, and pauses (texts displaying their in-line
    // tables).
    int displays = 0;
    int pauses = 0;
    // Something the display could not take (an in-line table, a content
    // neither text nor table), or something taken changed since.
    bool stale = false;
};

TakenFlow &takenFlow()
{
    static TakenFlow flow;
    return flow;
}

} // namespace

PFTableContent::FlowTaking::FlowTaking(PFTableContent *table)
{
    TakenFlow &flow = takenFlow();
    if (flow.displays++ != 0)
        return;
    outermost_m = true;
    flow.table = table;
    flow.elements.clear();
    if (++flow.number == 0)
        flow.number = 1;
    flow.pauses = 0;
    flow.stale = false;
}

PFTableContent::FlowTaking::~FlowTaking()
{
    --takenFlow().displays;
}

PFTableContent::FlowTakingPaused::FlowTakingPaused()
{
    ++takenFlow().pauses;
}

PFTableContent::FlowTakingPaused::~FlowTakingPaused()
{
    --takenFlow().pauses;
}

QList<PFTextElement *> *PFTableContent::flowBeingTaken()
{
    TakenFlow &flow = takenFlow();
    return flow.table && flow.displays > 0 && flow.pauses == 0 && !flow.stale ? &flow.elements : nullptr;
}

quint32 PFTableContent::flowTakenNumber()
{
    const TakenFlow &flow = takenFlow();
    return flow.table ? flow.number : 0;
}

void PFTableContent::flowTakenIsStale()
{
    TakenFlow &flow = takenFlow();
    if (flow.table)
        flow.stale = true;
}

void PFTableContent::takeFlowOfDisplayedContent(Content *content)
{
    QList<PFTextElement *> *elements = flowBeingTaken();
    if (!elements)
        return;
    // A text's in-line tables stand among its elements by their anchors,
    // in the elements' ranges, which the rest of the display may still
    // change: such a text, or a content of another kind, is left to the
    // walk.
    PFTextContent *text = content ? content->contentText_p() : nullptr;
    if (!text || text->containsInLineTable()) {
        flowTakenIsStale();
        return;
    }
    text->appendToTakenFlow(*elements, takenFlow().number);
}

void PFTableContent::appendFlowOfLastDisplay(QList<PFTextElement *> &elements)
{
    TakenFlow &flow = takenFlow();
    if (flow.table == this && flow.displays == 0 && !flow.stale)
        elements.append(flow.elements);
    else
        appendElementsIncludingInactive(true, elements);
    flow.table = nullptr;
    flow.elements.clear();
}

void PFTableContent::forgetFlowTaken() const
{
    TakenFlow &flow = takenFlow();
    if (flow.table == this) {
        flow.table = nullptr;
        flow.elements.clear();
    }
}

void PFTableContent::appendElementsIncludingInactive(bool includeInactive, QList<PFTextElement *> &elements)
{
    if (!includeInactive && !isFlowActive_p())
        return;
    for (qsizetype r = 0; r < arrayOfRows_m.size(); ++r) {
        const Row &row = arrayOfRows_m.at(r);
        for (qsizetype c = 0; c < row.size(); ++c) {
            PFCellData *cell = row[c].get();
            if (!cell)
                continue;
            const PFCellTableCoordinates at = cell->cellTableCoordinates();
            // Each cell once, at its origin.
            if (at.x == c && at.y == r)
                cell->appendContentWithActiveState(includeInactive, elements);
        }
    }
}

int PFTableContent::numberOfElements_p() const
{
    return int(arrayOfTableElements_m.size());
}

bool PFTableContent::isElementFirstElement_p(const Element *element) const
{
    // The element is the slice itself when its address is the slice's.
    return element && !arrayOfTableElements_m.isEmpty()
        && static_cast<const Element *>(arrayOfTableElements_m.first()) == element;
}

bool PFTableContent::isElementLastElement_p(const Element *element) const
{
    return element && !arrayOfTableElements_m.isEmpty()
        && static_cast<const Element *>(arrayOfTableElements_m.last()) == element;
}

Element *PFTableContent::firstElementPlaced_p() const
{
    if (!arrayOfTableElements_m.isEmpty())
        return arrayOfTableElements_m.first();
    if (!arrayOfElementsNotAdjusted_m.isEmpty())
        return arrayOfElementsNotAdjusted_m.first();
    return nullptr;
}

void PFTableContent::setFlowActive_p(bool active)
{
    // A table is deactivated through its cells whatever is asked.
    Q_UNUSED(active);
    for (PFCellData *cell : arrayOfAllCells())
        cell->setContentOfCellToInactive();
}

PFTextElement *PFTableContent::firstActiveTextElement_p()
{
    const QList<PFTextElement *> elements = flattenElementsIncludingInactive_p(false);
    return elements.isEmpty() ? nullptr : elements.first();
}

PFTextElement *PFTableContent::lastActiveTextElement_p()
{
    const QList<PFTextElement *> elements = flattenElementsIncludingInactive_p(false);
    return elements.isEmpty() ? nullptr : elements.last();
}

void PFTableContent::setContainer_p(Container *container)
{
    if (container == container_m)
        return;
    container_m = container;
    nestingOfThisChanged();
}

Container *PFTableContent::container_p() const
{
    return container_m;
}

int PFTableContent::lengthOfContent_p() const
{
    int length = 0;
    forEachCell([&length](const PFCellData *cell) { length += cell->lengthOfContent(); });
    return length;
}

QString PFTableContent::contentString_p() const
{
    QString string;
    for (const PFCellData *cell : arrayOfAllCells())
        string += cell->contentString();
    return string;
}

int PFTableContent::findString_p(const QString &term, int instance, bool caseSensitive, kit::Range *range,
                                 PFTextElement **firstTextElement)
{
    if (!isFlowActive_p())
        return 0;
    int count = 0;
    for (PFCellData *cell : arrayOfAllCells()) {
        count += cell->findString(term, instance - count, caseSensitive, range, firstTextElement);
        if (count == instance + 1)
            break;
    }
    return count;
}

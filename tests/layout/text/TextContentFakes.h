#pragma once

// Stand-ins for what surrounds a text content in the layout: a cell that
// places elements on pages of a fixed size, floated tables of a given size
// and first-row height, their slices, and surroundings that answer for them.

#include "layout/table/PFTableContent.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextContentSurroundings.h"
#include "layout/text/PFTextElement.h"

#include <QHash>
#include <QList>
#include <QRectF>

#include <memory>
#include <optional>

namespace pftest {

// A floated table's slice: a plain rectangle that is not full width.
class FakeSlice : public Element
{
public:
    QRectF frame;
    QGraphicsItem *elementItem() override { return nullptr; }
    void setElementFrame_p(const QRectF &rect) override { frame = rect; }
    bool elementFitsContent_p(float *) override { return true; }
    void setHeight_p(float height) override { frame.setHeight(height); }
    void setWidth_p(float) override {}
    QRectF virtualRect_p() const override { return frame; }
    void setHeightAdjuster_p(float) override {}
    void addToHeightAdjuster_p(float) override {}
    void setVirtualY_p(float) override {}
    void setContainingElement_p(PFTableElement *) override {}
    PFTableElement *containingElement_p() const override { return nullptr; }
    bool isElementFullDisplayWidth_p() const override { return false; }
    void setAdditionalHeightAvailable_p(float) override {}
    float addintionalHeightAvailable_p() const override { return 0.0f; }
    float verticalOffset_p() override { return 0.0f; }
    Container *hostContainer_p() const override { return nullptr; }
    PFLayoutController *layoutController_p() const override { return nullptr; }
};

// A floated table: `width` wide, `height` tall, its first row `firstRow`
// tall. It places one slice through its cell when displayed.
class FakeFloat : public PFTableContent
{
public:
    FakeFloat(float w, float h, float firstRowHeight, int position)
        : width(w), height(h), firstRow(firstRowHeight)
    {
        setInLinePosition(position);
        setContentIsFullDisplayWidth(false);
    }

    float width;
    float height;
    float firstRow;
    bool active = true;
    float minimum = 0.0f;
    QString text = QStringLiteral("table");
    FakeSlice slice;
    bool placed = false;
    int displays = 0;
    QList<PFTextElement *> flattened;

    void displayContent_p() override
    {
        ++displays;
        placed = true;
        if (container_p())
            container_p()->displayElement_p(&slice, QSizeF(width, height));
    }
    void removeContentFromDisplay_p() override { placed = false; }
    bool isFlowActive_p() const override { return active; }
    float minimumWidth_p() override { return minimum; }
    int lengthOfContent_p() const override { return int(text.length()); }
    QString contentString_p() const override { return text; }
    Element *firstElementPlaced_p() const override { return placed ? const_cast<FakeSlice *>(&slice) : nullptr; }
    QList<PFTextElement *> flattenElementsIncludingInactive_p(bool) override { return flattened; }
    int findString_p(const QString &term, int instance, bool, kit::Range *range, PFTextElement **) override
    {
        int count = 0;
        for (qsizetype at = text.indexOf(term); at >= 0 && !term.isEmpty(); at = text.indexOf(term, at + term.length())) {
            ++count;
            if (range)
                *range = kit::Range(at, term.length());
            if (count == instance + 1)
                break;
        }
        return count;
    }
    void setContainer_p(Container *container) override { cell = container; }
    Container *container_p() const override { return cell; }

    Container *cell = nullptr;
};

// A cell whose table is a stack of pages `pageWidth` x `pageHeight`: each
// element goes below what the current page holds, or on a new page when
// the minimum height does not fit; an element after a float stands beside
// it, as high as the float, with the room below it as additional height.
class FakeCell : public Container
{
public:
    struct Placement
    {
        Element *element;
        int page;
        QSizeF minSize;
    };

    float pageWidth = 300.0f;
    float pageHeight = 100.0f;
    // When set, every element gets a page of its own this tall.
    std::optional<float> roomHeight;
    float desiredContentHeight = PFLayout::Unset_k;
    int heightType = 0;
    float desiredHeight = PFLayout::Unset_k;
    float minimumWidth = 10.0f;
    int numberOfContent = 1;
    PFTableContent *table = nullptr;
    Content *firstFlowActiveContent = nullptr;
    QColor backgroundColor;

    QList<Placement> placements;
    int pages = 0;

    float displayWidth_p() override { return pageWidth; }
    float maximumContentWidth_p() override { return pageWidth; }

    QList<Placement> onPage(int page) const
    {
        QList<Placement> list;
        for (const Placement &p : placements) {
            if (p.page == page)
                list.append(p);
        }
        return list;
    }

    void displayElement_p(Element *element, const QSizeF &minSize) override
    {
        if (pages == 0)
            pages = 1;
        if (roomHeight) {
            ++pages;
            place(element, QRectF(0, 0, pageWidth, *roomHeight), 0.0f, minSize);
            return;
        }
        const int page = pages - 1;
        float top = 0.0f;
        bool hasPendingFloat = false;
        QRectF pendingFloat;
        for (const Placement &p : onPage(page)) {
            const QRectF r = p.element->virtualRect_p();
            if (r.height() <= 0)
                continue;
            top = std::max(top, float(r.bottom()));
            if (!p.element->isElementFullDisplayWidth_p()) {
                pendingFloat = r;
                hasPendingFloat = true;
            } else if (hasPendingFloat && r.left() >= pendingFloat.right()) {
                hasPendingFloat = false; // the float's side is taken
            }
        }
        if (!element->isElementFullDisplayWidth_p()) {
            if (pageHeight - top < minSize.height() && top > 0) {
                ++pages;
                top = 0.0f;
            }
            place(element, QRectF(0, top, minSize.width(), minSize.height()), 0.0f, minSize);
            return;
        }
        if (hasPendingFloat && pageWidth - pendingFloat.width() >= minSize.width()) {
            place(element, QRectF(pendingFloat.right(), pendingFloat.top(), pageWidth - pendingFloat.width(),
                                  pendingFloat.height()),
                  float(pageHeight - pendingFloat.bottom()), minSize);
            return;
        }
        if (pageHeight - top < minSize.height()) {
            ++pages;
            top = 0.0f;
        }
        place(element, QRectF(0, top, pageWidth, pageHeight - top), 0.0f, minSize);
    }

private:
    void place(Element *element, const QRectF &rect, float additional, const QSizeF &minSize)
    {
        placements.append({element, pages - 1, minSize});
        element->setElementFrame_p(rect);
        element->setAdditionalHeightAvailable_p(additional);
    }
};

class FakeSurroundings : public PFTextContentSurroundings
{
public:
    QRectF contentArea{0, 0, 300, 100};
    int textLaid = 0;
    int columnWidthRuns = 0;
    struct Undo
    {
        PFTableContent *table;
        int position;
    };
    QList<Undo> undos;
    QHash<PFTableContent *, QColor> tableColors;
    QHash<PFTableContent *, Container *> tableCells;
    QList<PFTableContent *> rootTables;

    static FakeCell *fake(Container *cell) { return dynamic_cast<FakeCell *>(cell); }
    static FakeFloat *fake(PFTableContent *table) { return dynamic_cast<FakeFloat *>(table); }

    float desiredContentHeight(Container *cell) override { return fake(cell) ? fake(cell)->desiredContentHeight : PFLayout::Unset_k; }
    int heightType(Container *cell) override { return fake(cell) ? fake(cell)->heightType : 0; }
    float desiredHeight(Container *cell) override { return fake(cell) ? fake(cell)->desiredHeight : PFLayout::Unset_k; }
    float minimumWidth(Container *cell) override { return fake(cell) ? fake(cell)->minimumWidth : 0.0f; }
    int numberOfContent(Container *cell) override { return fake(cell) ? fake(cell)->numberOfContent : 0; }
    PFTableContent *containingTable(Container *cell) override { return fake(cell) ? fake(cell)->table : nullptr; }
    Content *firstFlowActiveContent(Container *cell) override { return fake(cell) ? fake(cell)->firstFlowActiveContent : nullptr; }
    kit::Range columnRange(Container *) override { return kit::Range(0, 1); }
    QColor cellBackgroundColor(Container *cell) override { return fake(cell) ? fake(cell)->backgroundColor : QColor(); }
    QImage cellBackgroundImage(Container *) override { return QImage(); }
    QString cellDescription(Container *cell) override { return QStringLiteral("<FakeCell 0x%1>").arg(quintptr(cell), 0, 16); }

    int autoSizeColumnWidthState(PFTableContent *table) override { return table ? table->autoSizeColumnWidthState() : 0; }
    bool autoSizeStateChanged(PFTableContent *table) override { return table && table->autoSizeStateChanged(); }
    void setStateOfColumnWidthReset(PFTableContent *table, int state) override { table->setStateOfColumnWidthReset(state); }
    void setTableAndContainingTablesAutoSizeState(PFTableContent *table, int state) override
    {
        table->setAutoSizeColumnWithState(state);
    }
    void setTableAndContainingTablesToResetColumnWidths(PFTableContent *) override {}
    void setColumnWidth(PFTableContent *) override { ++columnWidthRuns; }
    float tableWidth(PFTableContent *table) override { return fake(table) ? fake(table)->width : 0.0f; }
    float heightOfContentAtTopOfRow(PFTableContent *table, int) override { return fake(table) ? fake(table)->firstRow : 0.0f; }
    QList<Element *> arrayOfTableElements(PFTableContent *table) override
    {
        if (FakeFloat *f = fake(table); f && f->placed)
            return {&f->slice};
        return {};
    }
    Container *tableContainer(PFTableContent *table) override { return tableCells.value(table); }
    bool isRootTable(PFTableContent *table) override { return rootTables.contains(table); }
    QColor tableBackgroundColor(PFTableContent *table) override { return tableColors.value(table); }
    QImage tableBackgroundImage(PFTableContent *) override { return QImage(); }
    float separation = 0.0f;
    QList<bool> separationAskedWithTop;
    float verticalSeparationOfContentForCell(PFTableContent *, Container *, bool topOfElement) override
    {
        separationAskedWithTop.append(topOfElement);
        return separation;
    }
    void registerInLinePositionUndo(PFTableContent *, const std::shared_ptr<PFTableContent> &table, int position) override
    {
        undos.append({table.get(), position});
    }
    bool sliceHasContent = false;
    bool doesColumnRangeHaveContent(PFTableElement *, kit::Range) override { return sliceHasContent; }
    QRectF contentAreaMax(PFLayoutController *) override { return contentArea; }
    bool framesVisible(PFLayoutController *) override { return false; }
    void addToTotalTextLaid(int characters) override { textLaid += characters; }
};

} // namespace pftest

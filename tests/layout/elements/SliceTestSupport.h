#pragma once

// Stand-ins for laying tables out into slices without the text system or
// the layout controller: an element of a fixed kind, a content made of
// lines of one height that flows through its cell the way text does, and a
// container that opens pages of a given height the way the layout
// controller does. Tables are built with fixed column widths, so the width
// computation plays no part.

#include "layout/elements/MQParentView.h"
#include "layout/elements/PFDisplayElement.h"
#include "layout/elements/PFTableElement.h"
#include "layout/table/PFCellData.h"
#include "layout/table/PFColumnWidthData.h"
#include "layout/table/PFTableContent.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <vector>

namespace slicetest {

// A full-width element with a frame, a virtual top and a height adjuster.
class FakeElement : public MQParentView, public Element
{
public:
    explicit FakeElement(Container *host = nullptr) : MQParentView(QRectF(0, 0, 10, 10)), host_m(host) {}

    QGraphicsItem *elementItem() override { return this; }
    void setElementFrame_p(const QRectF &rect) override { setFrame(rect); }
    bool elementFitsContent_p(float *) override { return true; }
    void setHeight_p(float height) override { setFrameSize(QSizeF(frame().width(), height)); }
    void setWidth_p(float width) override { setFrameSize(QSizeF(width, frame().height())); }
    QRectF virtualRect_p() const override
    {
        QRectF rect = frame();
        if (virtualY_m != PFLayout::Unset_k) {
            rect.setHeight(rect.height() + rect.y() - virtualY_m);
            rect.moveTop(virtualY_m);
        }
        rect.setHeight(rect.height() + adjuster_m);
        return rect;
    }
    void setHeightAdjuster_p(float adjuster) override { adjuster_m = adjuster; }
    void addToHeightAdjuster_p(float amount) override { adjuster_m += amount; }
    void setVirtualY_p(float y) override { virtualY_m = y; }
    void setContainingElement_p(PFTableElement *element) override { containing_m = element; }
    PFTableElement *containingElement_p() const override { return containing_m; }
    bool isElementFullDisplayWidth_p() const override { return true; }
    void setAdditionalHeightAvailable_p(float height) override { additional_m = height; }
    float addintionalHeightAvailable_p() const override { return additional_m; }
    float verticalOffset_p() override { return offset_m; }
    Container *hostContainer_p() const override { return host_m; }
    PFLayoutController *layoutController_p() const override { return nullptr; }

    void setHost(Container *host) { host_m = host; }
    void setOffset(float offset) { offset_m = offset; }
    float heightAdjuster() const { return adjuster_m; }

private:
    Container *host_m = nullptr;
    PFTableElement *containing_m = nullptr;
    float virtualY_m = PFLayout::Unset_k;
    float adjuster_m = 0.0f;
    float additional_m = 0.0f;
    float offset_m = 0.0f;
};

// `lines` lines of `lineHeight` points each. Like a text, it asks its
// container for room for its first line (or the height its row demands),
// fills what it is given with whole lines, ends its element there and asks
// again for the rest, one line at least.
class LinesContent : public Content
{
public:
    LinesContent(int lines, float lineHeight, float width = 50.0f)
        : lines_m(lines), lineHeight_m(lineHeight), width_m(width)
    {
    }

    std::unique_ptr<Content> copyContent() const override
    {
        return std::make_unique<LinesContent>(lines_m, lineHeight_m, width_m);
    }
    void displayContent_p() override
    {
        int remaining = lines_m;
        size_t used = 0;
        bool first = true;
        while (remaining > 0 && container_m) {
            if (used == elements_m.size())
                elements_m.push_back(std::make_unique<FakeElement>(container_m));
            FakeElement *element = elements_m[used++].get();
            element->setHost(container_m);
            const float wanted = first ? std::max(lineHeight_m, minimumHeight_m) : lineHeight_m;
            first = false;
            container_m->displayElement_p(element, QSizeF(0, wanted));
            const int fit = std::max(1, int(std::floor(element->frame().height() / lineHeight_m + 1e-6)));
            const int taken = std::min(fit, remaining);
            element->setHeight_p(float(taken) * lineHeight_m);
            remaining -= taken;
        }
        placed_m = int(used);
    }
    float maximumWidth_p() override { return width_m; }
    float minimumWidth_p() override { return width_m; }
    float heightOfLineOne_p() override { return lines_m > 0 ? lineHeight_m : 0.0f; }
    void setMinimumHeightForDisplay_p(float height) override { minimumHeight_m = height; }
    QList<PFTextElement *> flattenElementsIncludingInactive_p(bool) override { return {}; }
    PFTableContent *containingTable_p() const override { return nullptr; }
    int numberOfElements_p() const override { return placed_m; }
    bool isElementFirstElement_p(const Element *element) const override
    {
        return placed_m > 0 && elements_m.front().get() == element;
    }
    bool isElementLastElement_p(const Element *element) const override
    {
        return placed_m > 0 && elements_m[size_t(placed_m - 1)].get() == element;
    }
    Element *firstElementPlaced_p() const override { return placed_m > 0 ? elements_m.front().get() : nullptr; }
    bool isFlowActive_p() const override { return active_m; }
    void setFlowActive_p(bool active) override { active_m = active; }
    bool isFlowDirty_p() const override { return false; }
    PFTextElement *firstActiveTextElement_p() override { return nullptr; }
    PFTextElement *lastActiveTextElement_p() override { return nullptr; }
    void setContainer_p(Container *container) override { container_m = container; }
    Container *container_p() const override { return container_m; }
    void removeInactiveContent_p() override {}
    int lengthOfContent_p() const override { return lines_m; }
    PFLayoutController *layoutController_p() const override { return nullptr; }
    void removeContentFromDisplay_p() override
    {
        for (auto &element : elements_m)
            MQParentView::removeFromSuperview(element.get());
        placed_m = 0;
    }
    QString contentString_p() const override { return QString(); }
    int findString_p(const QString &, int, bool, kit::Range *, PFTextElement **) override { return 0; }

    FakeElement *element(int index) const { return elements_m[size_t(index)].get(); }
    int placed() const { return placed_m; }

private:
    int lines_m;
    float lineHeight_m;
    float width_m;
    float minimumHeight_m = 0.0f;
    bool active_m = true;
    Container *container_m = nullptr;
    int placed_m = 0;
    std::vector<std::unique_ptr<FakeElement>> elements_m;
};

// Stands for the layout controller: pages of `pageHeight` x `pageWidth`
// stacked in a scene 20 points apart. An element goes on the current page
// when the page's free height is at least the minimum height, else on a new
// page (a page lower than the minimum gives the minimum plus 1), and gets
// the page's free rectangle.
class FakePages : public Container
{
public:
    FakePages(float pageHeight, float pageWidth) : pageHeight_m(pageHeight), pageWidth_m(pageWidth) {}
    ~FakePages() override
    {
        // The pages go before the scene; what stands on them belongs to
        // the tables, which tests delete first.
        for (auto &page : pages_m)
            scene_m.removeItem(page.get());
        pages_m.clear();
    }

    float displayWidth_p() override { return pageWidth_m; }
    float maximumContentWidth_p() override { return pageWidth_m; }
    void displayElement_p(Element *element, const QSizeF &minSize) override
    {
        ++requests_m;
        if (pages_m.empty() || freeHeight(pages_m.back().get()) < minSize.height() ||
            freeHeight(pages_m.back().get()) <= 0.0f)
            newPage();
        PFDisplayElement *page = pages_m.back().get();
        const float used = pageHeight_m - freeHeight(page);
        float height = pageHeight_m - used;
        if (used == 0.0f && height < minSize.height())
            height = float(minSize.height()) + 1.0f;
        element->setElementFrame_p(QRectF(0, used, pageWidth_m, height));
        page->addElement(element);
    }

    float freeHeight(PFDisplayElement *page) const
    {
        qreal bottom = 0.0;
        for (Element *element : page->elementsOnPage())
            bottom = std::max(bottom, MQParentView::frameOfView(element->elementItem()).bottom());
        return std::max(0.0f, pageHeight_m - float(bottom));
    }
    PFDisplayElement *newPage()
    {
        const qreal y = qreal(pages_m.size()) * (pageHeight_m + 20.0f);
        pages_m.push_back(std::make_unique<PFDisplayElement>(QRectF(0, y, pageWidth_m, pageHeight_m)));
        scene_m.addItem(pages_m.back().get());
        return pages_m.back().get();
    }
    int numberOfPages() const { return int(pages_m.size()); }
    PFDisplayElement *page(int index) const { return pages_m[size_t(index)].get(); }
    int requests() const { return requests_m; }
    QGraphicsScene &scene() { return scene_m; }

private:
    float pageHeight_m;
    float pageWidth_m;
    int requests_m = 0;
    QGraphicsScene scene_m;
    std::vector<std::unique_ptr<PFDisplayElement>> pages_m;
};

// A table of one-row, one-column cells, `columnWidth` points per column,
// held by `container`, with the table width cached so that no width pass
// runs.
template <typename Table = PFTableContent>
std::unique_ptr<Table> makeTable(int columns, int rows, Container *container, float columnWidth = 100.0f)
{
    auto table = std::make_unique<Table>(columns, rows, container);
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c)
            table->cellInRow(r, c)->setCellTableCoordianates({c - 1, r - 1, 1, 1});
    }
    for (int c = 1; c <= columns; ++c)
        table->columnWidthDataForColumn(c)->setValue(columnWidth);
    table->setStateOfColumnWidthReset(0);
    table->setTableWidth(float(columns) * columnWidth);
    return table;
}

// The part of the scene under the item's frame, rendered into a white
// image of that size the way the scene paints it.
inline QImage renderInScene(QGraphicsScene &scene, QGraphicsItem *item)
{
    const QRectF source = item->sceneBoundingRect();
    QImage image(source.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(QPointF(0, 0), source.size()), source);
    painter.end();
    return image;
}

// Makes one cell cover the rectangle of grid positions (from 0).
inline PFCellData *spanCell(PFTableContent &table, int x, int y, int width, int height)
{
    auto cell = std::make_shared<PFCellData>();
    cell->setTable(&table);
    cell->setCellTableCoordianates({x, y, width, height});
    for (int r = y; r < y + height; ++r) {
        for (int c = x; c < x + width; ++c)
            table.setCellData(cell, r + 1, c + 1);
    }
    return cell.get();
}

// Gives a cell one content; answers it.
inline LinesContent *giveLines(PFCellData *cell, int lines, float lineHeight)
{
    auto content = std::make_shared<LinesContent>(lines, lineHeight);
    cell->setArrayOfContent({content});
    cell->setSelfAsContainerForAllContent();
    return content.get();
}

} // namespace slicetest

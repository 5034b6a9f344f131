#pragma once

// Tables of cells whose sizes the test decides, for the width, geometry and
// activity tests: a content that is only an active flag and two widths, a
// container with a display width, and a builder that lays cells out on a
// grid by their rectangles.

#include "layout/table/PFCellData.h"
#include "layout/table/PFColumnWidthData.h"
#include "layout/table/PFTableContent.h"

#include <QList>

#include <memory>

namespace pftest {

// A cell's content: active or not, dirty or not, with fixed widths.
class SizedContent : public Content
{
public:
    SizedContent(float minimum, float maximum, bool active = true)
        : m_minimum(minimum), m_maximum(maximum), m_active(active)
    {
    }

    bool active() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    void setWidths(float minimum, float maximum)
    {
        m_minimum = minimum;
        m_maximum = maximum;
    }

    std::unique_ptr<Content> copyContent() const override
    {
        return std::make_unique<SizedContent>(m_minimum, m_maximum, m_active);
    }
    void displayContent_p() override {}
    float maximumWidth_p() override { return m_maximum; }
    float minimumWidth_p() override { return m_minimum; }
    float heightOfLineOne_p() override { return 0.0f; }
    void setMinimumHeightForDisplay_p(float) override {}
    QList<PFTextElement *> flattenElementsIncludingInactive_p(bool) override { return {}; }
    PFTableContent *containingTable_p() const override { return nullptr; }
    int numberOfElements_p() const override { return 0; }
    bool isElementFirstElement_p(const Element *) const override { return false; }
    bool isElementLastElement_p(const Element *) const override { return false; }
    Element *firstElementPlaced_p() const override { return nullptr; }
    bool isFlowActive_p() const override { return m_active; }
    void setFlowActive_p(bool) override {}
    bool isFlowDirty_p() const override { return m_dirty; }
    PFTextElement *firstActiveTextElement_p() override { return nullptr; }
    PFTextElement *lastActiveTextElement_p() override { return nullptr; }
    void setContainer_p(Container *container) override { m_container = container; }
    Container *container_p() const override { return m_container; }
    void removeInactiveContent_p() override {}
    int lengthOfContent_p() const override { return 0; }
    PFLayoutController *layoutController_p() const override { return nullptr; }
    void removeContentFromDisplay_p() override {}
    QString contentString_p() const override { return {}; }
    int findString_p(const QString &, int, bool, kit::Range *, PFTextElement **) override { return 0; }

private:
    float m_minimum;
    float m_maximum;
    bool m_active;
    bool m_dirty = false;
    Container *m_container = nullptr;
};

// What holds a table under test: only its display width matters.
class WidthContainer : public Container
{
public:
    explicit WidthContainer(float width = PFLayout::Unset_k) : displayWidth(width) {}
    float displayWidth;

    float displayWidth_p() override { return displayWidth; }
    void displayElement_p(Element *, const QSizeF &) override {}
    float maximumContentWidth_p() override { return displayWidth; }
};

// One cell: its grid rectangle (x, y from 0; columns and rows spanned), its
// minimum and maximum widths, and what the page asked of its width.
struct CellSpec
{
    int x = 0;
    int y = 0;
    int width = 1;
    int height = 1;
    float minimum = 0.0f;
    float maximum = 0.0f;
    int widthType = 0;
    float desiredWidth = PFLayout::Unset_k;
    bool active = true;
};

// A table of `columns` x `rows` whose listed cells are placed at every
// position they cover; positions no cell covers keep the table's own empty
// (inactive) cells.
struct GridTable
{
    std::unique_ptr<PFTableContent> table;
    QList<std::shared_ptr<PFCellData>> cells;
    QList<std::shared_ptr<SizedContent>> contents;

    GridTable(int columns, int rows, const QList<CellSpec> &specs, Container *container = nullptr)
        : GridTable(std::make_unique<PFTableContent>(columns, rows, container), specs)
    {
    }

    // The cells placed in a table made by the caller (a root table, say).
    GridTable(std::unique_ptr<PFTableContent> made, const QList<CellSpec> &specs) : table(std::move(made))
    {
        for (const CellSpec &spec : specs) {
            auto cell = std::make_shared<PFCellData>();
            auto content = std::make_shared<SizedContent>(spec.minimum, spec.maximum, spec.active);
            cell->setArrayOfContent({content});
            cell->setCellTableCoordianates({spec.x, spec.y, spec.width, spec.height});
            cell->setWidthType(spec.widthType);
            cell->setDesiredWidth(spec.desiredWidth);
            cell->setWidthMaximum(spec.maximum, spec.minimum);
            cell->setTable(table.get());
            for (int row = spec.y + 1; row <= spec.y + spec.height; ++row) {
                for (int column = spec.x + 1; column <= spec.x + spec.width; ++column)
                    table->setCellData(cell, row, column);
            }
            cells.append(cell);
            contents.append(content);
        }
    }

    PFColumnWidthData &column(int number) const { return *table->columnWidthDataForColumn(number); }
    QList<float> values() const { return figures(&PFColumnWidthData::value); }
    QList<float> maxima() const { return figures(&PFColumnWidthData::maximum); }
    QList<float> minima() const { return figures(&PFColumnWidthData::minimum); }

private:
    QList<float> figures(float (PFColumnWidthData::*figure)() const) const
    {
        QList<float> list;
        for (int number = 1; number <= table->numberOfColumns(); ++number)
            list.append((table->columnWidthDataForColumn(number)->*figure)());
        return list;
    }
};

} // namespace pftest

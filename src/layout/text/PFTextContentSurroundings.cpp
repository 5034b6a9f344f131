#include "layout/text/PFTextContentSurroundings.h"

#include "layout/table/PFCellData.h"
#include "layout/table/PFTableContent.h"

namespace {

PFCellData *cellOf(Container *container)
{
    return dynamic_cast<PFCellData *>(container);
}

// The surroundings of real cells, tables and controllers.
class StandardSurroundings final : public PFTextContentSurroundings
{
public:
    float desiredContentHeight(Container *cell) override
    {
        PFCellData *c = cellOf(cell);
        return c ? c->desiredContentHeight() : PFLayout::Unset_k;
    }
    int heightType(Container *cell) override
    {
        PFCellData *c = cellOf(cell);
        return c ? c->heightType() : 0;
    }
    float desiredHeight(Container *cell) override
    {
        PFCellData *c = cellOf(cell);
        return c ? c->desiredHeight() : PFLayout::Unset_k;
    }
    float minimumWidth(Container *cell) override
    {
        PFCellData *c = cellOf(cell);
        return c ? c->minimumWidth() : PFLayout::Unset_k;
    }
    int numberOfContent(Container *cell) override
    {
        PFCellData *c = cellOf(cell);
        return c ? c->numberOfContent() : 0;
    }
    PFTableContent *containingTable(Container *cell) override
    {
        PFCellData *c = cellOf(cell);
        return c ? c->containingTable() : nullptr;
    }
    Content *firstFlowActiveContent(Container *cell) override
    {
        PFCellData *c = cellOf(cell);
        return c ? c->firstFlowActiveContent() : nullptr;
    }
    kit::Range columnRange(Container *cell) override
    {
        PFCellData *c = cellOf(cell);
        return c ? c->columnRange() : kit::Range(0, 0);
    }
    QColor cellBackgroundColor(Container *cell) override
    {
        PFCellData *c = cellOf(cell);
        return c ? c->backgroundColor() : QColor();
    }
    QImage cellBackgroundImage(Container *cell) override
    {
        PFCellData *c = cellOf(cell);
        return c ? c->backgroundImage() : QImage();
    }
    QString cellDescription(Container *cell) override
    {
        PFCellData *c = cellOf(cell);
        if (!c)
            return QStringLiteral("<PFLayoutController 0x%1>").arg(quintptr(cell), 0, 16);
        const kit::Range columns = c->columnRange();
        return QStringLiteral("<PFCellData: 0x%1>, column range:{%2, %3}")
            .arg(quintptr(c), 0, 16)
            .arg(columns.location)
            .arg(columns.length);
    }

    int autoSizeColumnWidthState(PFTableContent *table) override
    {
        return table ? table->autoSizeColumnWidthState() : 0;
    }
    bool autoSizeStateChanged(PFTableContent *table) override
    {
        return table && table->autoSizeStateChanged();
    }
    void setStateOfColumnWidthReset(PFTableContent *table, int state) override
    {
        if (table)
            table->setStateOfColumnWidthReset(state);
    }
    void setTableAndContainingTablesAutoSizeState(PFTableContent *table, int state) override
    {
        // Filled in when the column widths land; until then only the table
        // itself takes the state.
        if (table)
            table->setAutoSizeColumnWithState(state);
    }
    void setTableAndContainingTablesToResetColumnWidths(PFTableContent *) override
    {
        // Filled in when the column widths land.
    }
    void setColumnWidth(PFTableContent *table) override
    {
        if (table)
            table->setColumnWidth();
    }
    float tableWidth(PFTableContent *table) override
    {
        return table ? table->tableWidth() : 0.0f;
    }
    float heightOfContentAtTopOfRow(PFTableContent *table, int row) override
    {
        return table ? table->heightOfContentAtTopOfRow(row) : 0.0f;
    }
    QList<Element *> arrayOfTableElements(PFTableContent *) override
    {
        // Filled in when the table slices land.
        return {};
    }
    Container *tableContainer(PFTableContent *table) override
    {
        return table ? table->container() : nullptr;
    }
    bool isRootTable(PFTableContent *table) override
    {
        return table && !table->containingTable_p();
    }
    QColor tableBackgroundColor(PFTableContent *table) override
    {
        return table ? table->backgroundColor() : QColor();
    }
    QImage tableBackgroundImage(PFTableContent *table) override
    {
        return table ? table->backgroundImage() : QImage();
    }
    float verticalSeparationOfContentForCell(PFTableContent *, Container *, bool) override
    {
        // Filled in when the table geometry lands.
        return 0.0f;
    }
    void registerInLinePositionUndo(PFTableContent *, PFTableContent *, int) override
    {
        // Filled in when the root table's undo manager lands.
    }

    bool doesColumnRangeHaveContent(PFTableElement *, kit::Range) override
    {
        // Filled in when the table slices land.
        return false;
    }

    QRectF contentAreaMax(PFLayoutController *) override
    {
        // Filled in when the layout controller lands: a letter page's
        // content area until then.
        return QRectF(0.0, 0.0, 540.0, 720.0);
    }
    bool framesVisible(PFLayoutController *) override
    {
        return false;
    }

    void addToTotalTextLaid(int) override
    {
        // Filled in when the root table's progress counters land.
    }
};

} // namespace

PFTextContentSurroundings::~PFTextContentSurroundings() = default;

PFTextContentSurroundings &PFTextContentSurroundings::standard()
{
    static StandardSurroundings surroundings;
    return surroundings;
}

/*
 * Answers what text layout asks of cells, tables, slices and the layout controller by forwarding
 * each question to the real object, with a fixed neutral answer when that object is null. Cell
 * questions arrive with a Container, which cellOf first turns into its PFCellData; table, slice
 * and controller questions test their pointer directly. The forwarding object keeps no data, so
 * one shared instance from standard() serves all callers. The state kept here is in the undo
 * command that registerInLinePositionUndo makes: a weak reference to an in-line table and the
 * position to give it next.
 */
#include "layout/text/PFTextContentSurroundings.h"

#include "layout/elements/PFTableElement.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/table/PFCellData.h"
#include "layout/table/PFTableContent.h"

#include "kit/undo/UndoManager.h"

#include <QUndoCommand>
#include <QUndoStack>

namespace {

// Gives an in-line table back the position it had before an edit. Pushed
// after the edit is done, so its first redo does nothing; undoing puts the
// old position back (marked as restored, so the text edit that undo replays
// leaves it alone), redoing the position the edit gave.
class InLinePositionUndo : public QUndoCommand
{
public:
    // `position` is the one to go back to, not the table's present one; that is first read when
    // the command is undone.
    InLinePositionUndo(std::weak_ptr<PFTableContent> table, int position)
        : table_m(std::move(table)), position_m(position)
    {
        setText(QStringLiteral("in-line table position"));
    }

    // Undo and redo run the same exchange, each reversing the other. With 5 held and the table at
    // 8, undo sets 5 and holds 8; redo sets 8 and holds 5 again.
    void undo() override { swap(); }
    void redo() override
    {
        // QUndoStack::push calls redo() at once. Without this flag the push itself would put the
        // old position back over the edit's.
        if (first_m) {
            first_m = false;
            return;
        }
        swap();
    }

private:
    void swap()
    {
        // The lock keeps the table alive for the whole exchange. When the table is already gone
        // the command does nothing and keeps its position.
        const std::shared_ptr<PFTableContent> table = table_m.lock();
        if (!table)
            return;
        // Read before it is overwritten, since it becomes the position the next swap gives back.
        const int current = table->inLinePosition();
        table->setInLinePosition(position_m);
        table->setInLineTableDisplayState(2);
        position_m = current;
    }

    std::weak_ptr<PFTableContent> table_m;
    int position_m;
    bool first_m = true;
};

// Null both for a null container and for one that has no cell behind it, so callers test the
// result before using it.
PFCellData *cellOf(Container *container)
{
    return container ? container->containerCell_p() : nullptr;
}

// The surroundings of real cells, tables and controllers.
class StandardSurroundings final : public PFTextContentSurroundings
{
public:
    float desiredContentHeight(Container *cell) override
    {
        PFCellData *c = cellOf(cell);
        // Unset_k keeps "no cell" apart from a real height of zero.
        return c ? c->desiredContentHeight() : PFLayout::Unset_k;
    }
    int heightType(Container *cell) override
    {
        PFCellData *c = cellOf(cell);
        // Without a cell the height counts as automatic (0).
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
        // No cell covers no columns: the range has length 0.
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
        // A container without a cell is described as the layout controller, with the container's
        // own address; a null container gives 0x0.
        if (!c)
            return QStringLiteral("<PFLayoutController 0x%1>").arg(quintptr(cell), 0, 16);
        const kit::Range columns = c->columnRange();
        // The second number is the span, not the last column: a cell over columns 2 to 4 prints
        // {2, 3}.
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
        if (table)
            table->setTableAndContainingTablesAutoSizeState(state);
    }
    void setTableAndContainingTablesToResetColumnWidths(PFTableContent *table) override
    {
        if (table)
            table->setTableAndContainingTablesToResetColumnWidths();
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
    QList<Element *> arrayOfTableElements(PFTableContent *table) override
    {
        // A list of PFTableElement pointers does not convert to a list of Element pointers, so
        // each one is converted into a new list. Changing that list leaves the table's own alone;
        // the elements themselves are shared.
        QList<Element *> slices;
        if (table) {
            for (PFTableElement *slice : table->arrayOfTableElements())
                slices.append(slice);
        }
        return slices;
    }
    Container *tableContainer(PFTableContent *table) override
    {
        return table ? table->container() : nullptr;
    }
    bool isRootTable(PFTableContent *table) override
    {
        // A null table answers false, so false alone does not prove that there is a containing
        // table.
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
    float verticalSeparationOfContentForCell(PFTableContent *table, Container *cell, bool topOfElement) override
    {
        PFCellData *c = cellOf(cell);
        // Both the table and the cell are needed; with either missing the separation is 0.
        return table && c ? table->verticalSeparationOfContentForCell(c, topOfElement) : 0.0f;
    }
    void registerInLinePositionUndo(PFTableContent *table, const std::shared_ptr<PFTableContent> &inLineTable,
                                    int position) override
    {
        PFRootTable *root = table ? table->rootTable() : nullptr;
        QUndoStack *stack = root ? root->undoManager() : nullptr;
        // Tested before a command is allocated, so none is made that no stack would take over.
        if (!stack || !inLineTable)
            return;
        // The command holds the table weakly: the text content owns it. The
        // document's undo manager groups it with the edit, also when an undo
        // replays the edit.
        if (auto *manager = qobject_cast<kit::UndoManager *>(stack))
            manager->registerCommand(new InLinePositionUndo(inLineTable, position), inLineTable.get());
        else
            stack->push(new InLinePositionUndo(inLineTable, position));
    }

    bool doesColumnRangeHaveContent(PFTableElement *slice, kit::Range columnRange) override
    {
        return slice && slice->doesColumnRangeHaveContent(columnRange);
    }

    // A letter page is 612 x 792 points, so the fallback leaves 72 points in each direction for
    // margins.
    QRectF contentAreaMax(PFLayoutController *controller) override
    {
        // Without a controller: a letter page's content area in points.
        return controller ? controller->contentAreaMax() : QRectF(0.0, 0.0, 540.0, 720.0);
    }
    bool framesVisible(PFLayoutController *controller) override
    {
        return controller && controller->framesVisible();
    }

    void addToTotalTextLaid(int characters) override
    {
        // A static function of PFRootTable: the count needs no particular root table to be at
        // hand.
        PFRootTable::addToTotalTextLaid(characters);
    }
};

} // namespace

PFTextContentSurroundings::~PFTextContentSurroundings() = default;

PFTextContentSurroundings &PFTextContentSurroundings::standard()
{
    // Built on the first call and kept until the program ends; callers get a reference and must
    // not delete it.
    static StandardSurroundings surroundings;
    return surroundings;
}

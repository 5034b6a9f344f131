#pragma once

// What a text content and its elements ask of the classes around them: the
// cell that holds the text, the tables around the cell, the in-line tables'
// width and row queries, the slice an element stands in, the layout
// controller and the root table's undo manager and progress counter. The
// standard surroundings forward to the real classes; tests give stand-ins
// (fake cells, pages and floats) through PFTextContent::setSurroundings.
//
// The Content operations of in-line tables (displayContent_p, isFlowActive_p
// ...) are asked of the tables directly.

#include "kit/core/Range.h"
#include "layout/interfaces/LayoutInterfaces.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>

#include <memory>

class PFTextContentSurroundings
{
public:
    virtual ~PFTextContentSurroundings();

    // The surroundings that talk to PFCellData, PFTableContent,
    // PFTableElement, PFRootTable and PFLayoutController.
    static PFTextContentSurroundings &standard();

    // The cell.
    virtual float desiredContentHeight(Container *cell) = 0;
    // 0 automatic, 1 points, 2 percent.
    virtual int heightType(Container *cell) = 0;
    virtual float desiredHeight(Container *cell) = 0;
    virtual float minimumWidth(Container *cell) = 0;
    virtual int numberOfContent(Container *cell) = 0;
    virtual PFTableContent *containingTable(Container *cell) = 0;
    // The cell's first flow-active content (the last one when none is).
    virtual Content *firstFlowActiveContent(Container *cell) = 0;
    // The cell's first column (from 0) and column span.
    virtual kit::Range columnRange(Container *cell) = 0;
    // Invalid / null for none.
    virtual QColor cellBackgroundColor(Container *cell) = 0;
    virtual QImage cellBackgroundImage(Container *cell) = 0;
    // Debug text of the cell: "<PFCellData: 0x...>, column range:{x, w}".
    virtual QString cellDescription(Container *cell) = 0;

    // Tables (the containing table and in-line tables alike).
    virtual int autoSizeColumnWidthState(PFTableContent *table) = 0;
    virtual bool autoSizeStateChanged(PFTableContent *table) = 0;
    virtual void setStateOfColumnWidthReset(PFTableContent *table, int state) = 0;
    virtual void setTableAndContainingTablesAutoSizeState(PFTableContent *table, int state) = 0;
    virtual void setTableAndContainingTablesToResetColumnWidths(PFTableContent *table) = 0;
    virtual void setColumnWidth(PFTableContent *table) = 0;
    virtual float tableWidth(PFTableContent *table) = 0;
    virtual float heightOfContentAtTopOfRow(PFTableContent *table, int row) = 0;
    virtual QList<Element *> arrayOfTableElements(PFTableContent *table) = 0;
    // The cell that holds the table (null for a root table).
    virtual Container *tableContainer(PFTableContent *table) = 0;
    virtual bool isRootTable(PFTableContent *table) = 0;
    virtual QColor tableBackgroundColor(PFTableContent *table) = 0;
    virtual QImage tableBackgroundImage(PFTableContent *table) = 0;
    virtual float verticalSeparationOfContentForCell(PFTableContent *table, Container *cell, bool topOfElement) = 0;
    // Registers with the undo manager of the root table above `table` the
    // undo that gives `inLineTable` back the position `position` (and in-line
    // display state 2). Nothing without an undo manager.
    virtual void registerInLinePositionUndo(PFTableContent *table, const std::shared_ptr<PFTableContent> &inLineTable,
                                            int position) = 0;

    // The slice an element stands in.
    virtual bool doesColumnRangeHaveContent(PFTableElement *slice, kit::Range columnRange) = 0;

    // The layout controller.
    virtual QRectF contentAreaMax(PFLayoutController *controller) = 0;
    virtual bool framesVisible(PFLayoutController *controller) = 0;

    // The layout progress: characters laid out.
    virtual void addToTotalTextLaid(int characters) = 0;
};

#pragma once

// The layout's model of one table: a grid of cells (PFCellData), one column
// record (PFColumnWidthData) per column, the table's presentation attributes
// and width settings, and the bookkeeping of the row slices (PFTableElement)
// that place it on pages. It is made from the renderer's MQTableObject; the
// top table of every entry is a PFRootTable, a table inside a cell's text is
// a plain PFTableContent whose container is that cell.
//
// Rows and columns are counted from 1 in every operation; cell coordinates
// (x, y) from 0. Widths are in points, PFLayout::Unset_k means unset.
//
// The class is implemented in several files, one per concern; the sections
// below name them. Each file's owner adds declarations only in its section.

#include "kit/archive/Archivable.h"
#include "kit/core/Range.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/table/PFColumnWidthData.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVarLengthArray>

#include <atomic>
#include <memory>

class MQTableObject;
class PFCellBackground;
class PFCellData;
struct PFCellTableCoordinates;
class PFColumnWidthData;
class PFRootTable;
class PFTableElement;
class PFTextElement;

// A table shares its cells among the grid positions a spanning cell covers;
// cells share their contents with nobody but a keyed unarchiver while it
// decodes them.
using PFCellDataRef = std::shared_ptr<PFCellData>;
using PFColumnWidthDataRef = std::shared_ptr<PFColumnWidthData>;
using PFContentRef = std::shared_ptr<Content>;
using PFTableContentRef = std::shared_ptr<PFTableContent>;

class PFTableContent : public Content, public kit::Archivable
{
public:
    // Most tables under a cell are one cell in one row: the grid holds its
    // first row, and a row its first cell, in place rather than in blocks of
    // their own.
    using Row = QVarLengthArray<PFCellDataRef, 1>;
    using Grid = QVarLengthArray<Row, 1>;

    // ------------------------------------------------------------------
    // Model, copies and archive (PFTableContent.cpp)
    // ------------------------------------------------------------------

    // A table of `rows` x `columns` empty cells and blank column records,
    // held by `container` (not owned; may be null).
    PFTableContent(int numberOfColumns, int numberOfRaws, Container *container);
    ~PFTableContent() override;
    PFTableContent(const PFTableContent &) = delete;
    PFTableContent &operator=(const PFTableContent &) = delete;

    // A table built from the renderer's table, its column range values
    // calculated (width state 3).
    static std::unique_ptr<PFTableContent> makeTableFromTableObject(const MQTableObject &tableObject, Container *container);
    // The same, held shared from the start: the table and its count in one
    // block (a table under a cell is always held shared).
    static PFTableContentRef makeSharedTableFromTableObject(const MQTableObject &tableObject, Container *container);

    // Fills the grid from the renderer's table: table values, each cell's
    // values and content (once, at its origin), spanning cells shared over
    // the positions they cover; then the column range values.
    void setupContentFromTableObject(const MQTableObject &tableObject);
    void setCellData(const PFCellDataRef &cell, int row, int column);
    void setSelfForAllCellsAsContainingTable();
    static bool excludeColumnNumber(int column, const QList<int> &arrayOfColumnsToExclude);
    // A slice for this table: a spare one of the previous pass, else a new
    // one. The caller places it.
    PFTableElement *newTableElement();

    float desiredWidth() const { return desiredWidth_m; }
    void setDesiredWidth(float width) { desiredWidth_m = width; }
    int widthType() const { return widthType_m; }
    void setWidthType(int type) { widthType_m = type; }
    bool tableWidthFromContent() const { return tableWidthFromContent_m; }
    void setTableWidthFromContent(bool value) { tableWidthFromContent_m = value; }
    float cellSpacing() const { return cellSpacing_m; }
    void setCellSpacing(float spacing) { cellSpacing_m = spacing; }
    float cellPadding() const { return cellPadding_m; }
    void setCellPadding(float padding) { cellPadding_m = padding; }
    float borderSize() const { return borderSize_m; }
    // Values of 0 or less store 0.
    void setBorderSize(float size) { borderSize_m = size > 0.0f ? size : 0.0f; }
    // Invalid colour / null image: none.
    QColor borderColor() const { return borderColor_m; }
    void setBorderColor(const QColor &color) { borderColor_m = color; }
    QColor backgroundColor() const { return background_m ? background_m->colour : QColor(); }
    void setBackgroundColor(const QColor &color);
    QImage backgroundImage() const { return background_m ? background_m->image : QImage(); }
    // Keeps the image tiled to at least 64 points each way.
    void setBackgroundImage(const QImage &image);
    // 0 left, 1 right, 2 centre.
    int alignment() const { return alignment_m; }
    void setAlignment(int alignment) { alignment_m = alignment; }
    // The getter, which computes the width, is in the column widths section.
    void setTableWidth(float width) { tableWidth_m = width; }
    // The width as cached, Unset_k when not computed yet.
    float cachedTableWidth() const { return tableWidth_m; }
    int autoSizeColumnWidthState() const { return autoSizeColumnWidthsState_m; }
    void setAutoSizeColumnWithState(int state) { autoSizeColumnWidthsState_m = state; }
    int stateOfColumnWidthReset() const { return columnWidthValuesReset_m; }
    void setStateOfColumnWidthReset(int state) { columnWidthValuesReset_m = state; }
    // Most tables have one slice: the lists of slices hold it in the table.
    using SliceList = QVarLengthArray<PFTableElement *, 1>;
    QList<PFTableElement *> arrayOfTableElements() const
    {
        return QList<PFTableElement *>(arrayOfTableElements_m.cbegin(), arrayOfTableElements_m.cend());
    }
    // The column records in column order; most tables have one column,
    // whose record the list holds in the table.
    using ColumnList = QVarLengthArray<PFColumnWidthDataRef, 1>;
    ColumnList &arrayOfColumnWidths() { return arrayOfColumnWidth_m; }
    const ColumnList &arrayOfColumnWidths() const { return arrayOfColumnWidth_m; }
    void setArrayOfColumnWidthsData(const QList<PFColumnWidthDataRef> &columns)
    {
        arrayOfColumnWidth_m.clear();
        arrayOfColumnWidth_m.append(columns.constData(), columns.size());
    }
    // Row states, one a row (row r is element r - 1). Most tables have a
    // row or two: the states are held in the table, not in a block of their
    // own made for every table at every pass.
    using RowStates = QVarLengthArray<bool, 8>;
    QList<bool> arrayOfActiveStateOfRows() const
    {
        return QList<bool>(arrayOfActiveStateOfRows_m.cbegin(), arrayOfActiveStateOfRows_m.cend());
    }
    void setArrayOfActiveStateOfRows(const QList<bool> &states)
    {
        arrayOfActiveStateOfRows_m.clear();
        arrayOfActiveStateOfRows_m.append(states.constData(), states.size());
        noteTreeMayHoldRowStates();
    }
    // Whether this table or one of the block tables nested in its cells, at
    // any depth, may hold row states. Only a tree built from the renderer's
    // tables and not displayed since holds none for sure: the clearing of
    // the states before a pass (clearAllContainingTablesActiveStateOfRow)
    // then has nothing to clear there and does not walk it. Once a table may
    // hold states, so may every table above it: it tells them.
    bool treeMayHoldRowStates() const { return treeMayHoldRowStates_m; }
    void noteTreeMayHoldRowStates();
    int inLinePosition() const { return inLineIndex_m; }
    void setInLinePosition(int position) { inLineIndex_m = position; }
    bool contentIsFullDisplayWidth() const { return contentIsFullDisplayWidth_m; }
    void setContentIsFullDisplayWidth(bool value) { contentIsFullDisplayWidth_m = value; }
    int inLineTableDisplayState() const { return inLineTableDisplayState_m; }
    void setInLineTableDisplayState(int state) { inLineTableDisplayState_m = state; }
    int savedStateOfAutoSizeColumnWidth() const { return savedStateOfAutoSizeColumnWidth_m; }
    void setSavedStateOfAutoSizeColumnWidth(int state) { savedStateOfAutoSizeColumnWidth_m = state; }
    Container *container() const { return container_m; }
    bool isUnusedTable() const { return unusedTable_m; }
    void setUnusedTable(bool value) { unusedTable_m = value; }
    // The grid, rows in order (row r is element r - 1).
    const Grid &arrayOfRows() const { return arrayOfRows_m; }

    // A copy of the table: copies of its cells (active content only) shared
    // over the same positions, of its column records and row states; no
    // container and no slices. PFRootTable answers a PFRootTable.
    virtual std::unique_ptr<PFTableContent> copyTable() const;
    // This table as a root table (itself for a PFRootTable), else null.
    virtual PFRootTable *asRootTable() { return nullptr; }

    // Keyed archive (kit::Archivable). An inactive table writes nothing.
    // Decoding checks what it reads (contents are text or table contents,
    // rows as long as the column list, cells inside the grid at every
    // position they cover, nesting at most kMaxTableNesting deep) and fails
    // the whole table otherwise.
    static constexpr int kMaxTableNesting = 40;
    QString archiveClassName() const override;
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;
    // Registers the table, cell and column classes with the unarchiver. It
    // happens by itself when the program starts; calling it again does
    // nothing.
    static void registerArchiveClasses();
    // The table archived as the root object of `data` with every object of
    // it decoded; null (and the reason) when anything in it is wrong.
    static PFTableContentRef tableFromArchive(const QByteArray &data, QString *error = nullptr);

    // "<PFTableContent 0x...>", the cached width, the row and column counts,
    // the column records and row states, one per line.
    QString description() const;

    // ------------------------------------------------------------------
    // Geometry and grid queries (PFTableContentGeometry.cpp)
    // ------------------------------------------------------------------

    int numberOfRows() const { return int(arrayOfRows_m.size()); }
    int numberOfColumns() const { return int(arrayOfColumnWidth_m.size()); }
    // Null outside the grid.
    PFCellData *cellInRow(int row, int column) const
    {
        if (row < 1 || row > numberOfRows() || column < 1 || column > numberOfColumns())
            return nullptr;
        const Row &cells = arrayOfRows_m.at(row - 1);
        return column > cells.size() ? nullptr : cells.at(column - 1).get();
    }
    // Every distinct cell once, row by row, left to right.
    QList<PFCellData *> arrayOfAllCells() const;
    // Calls visit(PFCellData *) for the cells of arrayOfAllCells, in its
    // order, without building the list (most tables are asked at every
    // pass and hold one or two cells). The grid must not change meanwhile.
    template <class Visit>
    void forEachCell(Visit &&visit) const;
    // Writes the first row holding the cell and 1 + its first position in
    // that row (either pointer may be null); nothing when it is not there.
    void rowColumnOfCellData(const PFCellData *cell, int *row, int *column) const;
    // The column's value when it is active, else 0.
    float columnWidth(int column) const
    {
        const PFColumnWidthData *record = columnWidthDataForColumn(column);
        return record && record->activeState() ? record->value() : 0.0f;
    }
    float horizontalOffsetOfColumn(int column) const;
    float horizontalOffsetOfContent(int column) const;
    // Ranges of columns: location = first column - 1.
    float maximumContentWidthForColumnRange(kit::Range columns) const;
    float contentWidthForCell(PFCellData *cell) const;
    float getTheSetPixelHeightForRow(int row) const;
    // Ranges of rows: location = first row - 1.
    float heightORows(kit::Range rows) const;
    // The root table above this one (itself for a root table); null when
    // the chain of containers ends without one. The answer is kept until a
    // table's container or a cell's table changes anywhere (nestingChanged),
    // so that the walk up through every level is not made on each call.
    PFRootTable *rootTable() const
    {
        return rootTableGeneration_m == nestingGeneration() ? rootTable_m : findRootTable();
    }
    // To be called whenever what holds a table or a cell changes (and as
    // one goes): every kept root table is looked up again.
    static void nestingChanged();
    // The same, for a change of this table's container or of a cell's table
    // (or their going): only a table or cell that a kept answer was found
    // through can change one. A table built under a cell, and the cells
    // made for it, change nothing that was looked up.
    void nestingOfThisChanged() const
    {
        if (onRootTableChain_m)
            nestingChanged();
    }
    // The table whose cell holds this one; null for a root table.
    PFTableContent *containingTable() const;

    // Allowances. S, P and B are the cell spacing, padding and border size
    // when positive (else 0); b is 1 with a border (a one-point line inside
    // each cell). cellSpacingPaddingBorderAdjustments: S + P (+ B + 1 with a
    // border), the room kept free at the bottom of every slice.
    // cellSpacingWidthAdjustment: 2B + (active columns + 1) S, the table's
    // width beyond its columns. cellPaddingBorderAdjustment: 2P + 2b, what a
    // cell's padding and border lines take each way.
    float cellSpacingPaddingBorderAdjustments() const
    {
        double adjustment = (cellSpacing_m > 0.0f ? double(cellSpacing_m) : 0.0)
                            + (cellPadding_m > 0.0f ? double(cellPadding_m) : 0.0);
        if (borderSize_m > 0.0f)
            adjustment += double(borderSize_m) + 1.0;
        return float(adjustment);
    }
    float cellSpacingWidthAdjustment() const;
    float cellPaddingBorderAdjustment() const;
    // The room above row r's content: the spacing (and the border above the
    // first active row), the padding and border line of the row above and
    // those of row r; only row r's own at the top of a slice or the table.
    float verticalSeparationOfRow(int row) const;
    float verticalSeparationOfContentInRow(int row, bool topOfElement) const;
    // For the first active row of the cell's rows; 0 when none is active.
    float verticalSeparationOfContentForCell(const PFCellData *cell, bool topOfElement) const;
    float getTheSetMaximumColumnWidth(int column) const;
    float getTheSetMinimumColumnWidth(int column) const;
    float maximumContentWidthForCell(const PFCellData *cell) const;
    // The minima of the other column records without a value.
    float totalMinimumValueOfColumnsNotSetExcludingColumn(const PFColumnWidthData *excluded) const;
    // The table's own desired width in points (percent of the container's
    // display width for width type 2); Unset_k when there is none, the table
    // autosizes, or it is not above 0 and the minimum width.
    float actualValueOfDesiredWidth();
    // The container's displayWidth_p; Unset_k without a container.
    float containerDisplayWidth() const;
    // The layout controller's contentAreaMax; empty without a controller.
    QRectF contentAreaMaxOfLayout() const;
    // Top of the highest content of the active cells starting in row r,
    // bottom of the lowest of those ending in it; Unset_k for none.
    float topPositionOfRow(int row) const;
    float bottomPositionOfRow(int row) const;
    // Null beyond the last row.
    const Row *getRow(int row) const;
    PFCellTableCoordinates getTableCoordinatesOfCellInRowNumber(int row, int column) const;
    // As arrayOfAllCells, walking the rows' lists.
    QList<PFCellData *> getAllCells() const;
    // The cells spanning two or more columns (rows), once each, in the order
    // of their origins.
    QList<PFCellData *> getAllCellsWithColumnSpan() const;
    QList<PFCellData *> getAllCellsWithRowSpan() const;
    bool tableContainsColumnSpans() const;

    // ------------------------------------------------------------------
    // Active rows and columns (PFTableContentActivity.cpp)
    // ------------------------------------------------------------------

    PFColumnWidthData *columnWidthDataForColumn(int column) const
    {
        return column < 1 || column > arrayOfColumnWidth_m.size() ? nullptr : arrayOfColumnWidth_m.at(column - 1).get();
    }
    bool isColumnActive(int column) const
    {
        const PFColumnWidthData *record = columnWidthDataForColumn(column);
        return record && record->activeState();
    }
    // Ranges of columns: location = first column - 1. NotFound_k for none.
    int firstActiveColumnInRange(kit::Range columns) const
    {
        for (qsizetype column = columns.location + 1; column <= columns.end(); ++column) {
            if (isColumnActive(int(column)))
                return int(column);
        }
        return PFLayout::NotFound_k;
    }
    int numberOfActiveColumnsInColumnRange(kit::Range columns) const
    {
        int count = 0;
        for (qsizetype column = columns.location + 1; column <= columns.end(); ++column) {
            if (isColumnActive(int(column)))
                ++count;
        }
        return count;
    }
    // Keeps the row states as saved ones and empties them, here and in
    // every nested table.
    void clearAllContainingTablesActiveStateOfRow();
    // Runs the activity pass for a kind of content change (1 content became
    // inactive, 2 active again). PFRootTable first sets its width state.
    virtual void setupActiveStateOfColumnsFor(int kind);

    // Row states, worked out at the start of every display pass: a row is
    // active when a one-row cell in it has active content; a cell spanning
    // rows none of which is active brings back those active in the last
    // pass (all of them on the first).
    void setupActiveStateOfRows();
    bool isRowActive(int row) const;
    // NotFound_k when there is none.
    int nextActiveRow(int row) const;
    int firstActiveRow() const;
    int lastActiveRow() const;
    // Works the column states out again while the width state is 1; true
    // when a column changed.
    bool calculateActiveStateOfColumns(int kind);
    void setTheActiveStateOfColumnsToUnknown();
    QList<bool> getTheActiveStateOfColumns() const;
    // Columns that came back take the widths they had in `saved`.
    void resetNewActiveColumnWidthValuesToSaved(const QList<PFColumnWidthDataRef> &saved);
    int numberOfActiveColumns() const;
    // NotFound_k when there is none.
    int getFirstActiveColumn() const;
    // Clears the active column records and the cached width, unless the
    // ranges were just calculated (width state 3).
    void resetColumnWidths();
    void resetTheMaximumMinimumOfAllCells();
    void setTableAndContainingTablesAutoSizeState(int state);
    void setTableAndContainingTablesToResetColumnWidths();
    // Deletes the inactive columns (the grid positions, then the records).
    void removeInactiveColumns();
    void deleteColumn(int column);
    // Gives the cells their origins and spans in the grid as it now is.
    void resetCellTableCoordinates();

    // ------------------------------------------------------------------
    // Column widths (PFTableContentWidths.cpp)
    // ------------------------------------------------------------------

    // The table width, computed when not cached. PFRootTable caps it by the
    // page's content area.
    virtual float tableWidth();
    // The range values of every column from its cells (width state 3).
    void calculateColumnWidthRangeValues();
    // The final width pass: distributes the table width over the columns
    // (only when the width state is not 0, which it leaves 0).
    void setColumnWidth();
    // Whether the autosize state differs from the one of the last pass.
    bool autoSizeStateChanged() const { return autoSizeColumnWidthsState_m != savedStateOfAutoSizeColumnWidth_m; }
    // PFRootTable answers Unset_k for a 100 percent cell.
    virtual float actualDesiredWidthforCell(PFCellData *cell, int columnNumberOfCell);

    // The widest points width the page gave a one-column cell of the column,
    // padding and border included; Unset_k for none.
    float pixelDesiredValueForColumn(int column) const;
    // The largest of the cells' minimum widths (value type 0), maximum widths
    // (1) or desired widths for the column (2); Unset_k when no cell counts.
    float calculateColumnWidth(int column, int valueType, bool excludeColumnSpanCells);
    void setMaximumMinimumToPixelDesiredIfEqual();
    void checkWidthValuesWithColumnSpan();
    void setWidthOfColSpanCellToDesiredIfCan();
    void checkMaximumWidthValuesWithColumnSpan();
    void checkMinimumWidthValuesWithColumnSpan();
    void checkMaximumIsNotLessThanMinimum();
    // Each column's share of the set maxima (minima), an unset or zero
    // figure weighing 1.
    QList<double> proportionalValuesFromMaxValuesForColumns(const QList<int> &columns) const;
    QList<double> proportionalValuesFromMinValuesForColumns(const QList<int> &columns) const;
    // What PFRootTable's overrides of tableWidth and
    // actualDesiredWidthforCell answer: the table width limited to the
    // layout's content area (and cached); Unset_k for a cell asking for 100
    // percent, else this class's answer.
    float tableWidthLimitedToContentArea();
    float desiredWidthOfRootTableCell(PFCellData *cell, int columnNumberOfCell);
    // The width the columns share: the table's (else the container's display
    // width) within the content area, less the spacing allowance.
    float widthForContent();
    // The width percentage cells imply, or Unset_k.
    float getTableWidthFromContent();
    // The smallest percentage the column's cells ask for, or Unset_k.
    float getMaximumPercentageColumnValue(int column);
    void setMaximumToPropotionalOfDesiedWhenAutoSizing();
    void calculateDesiredColumnWidths();
    void checkColumnWidthRangeWithDesired();
    void completeColumnWidthCalculations();
    void setPercentForColumnsWitNoWidth();
    void recheckTableWidth();
    // Whether the desired widths settled the columns.
    bool setColumnWidthToDesired(float availableWidth);
    float widthAvailableForColumnsWitNoWidthSet();
    // The same for a width for the content already asked for.
    float widthAvailableForColumnsWitNoWidthSet(float contentWidth);
    // Whether a column was given a value.
    bool setRelativeWidthFromContentWitNoWidthSet(float availableWidth);

    // ------------------------------------------------------------------
    // Display across pages (PFTableContentDisplay.cpp)
    // ------------------------------------------------------------------

    // PFRootTable clears the row states of itself and its nested tables first.
    virtual void startDisplayOfTable();
    // Places one element of a cell's content (PFCellData::displayElement_p).
    void displayCell(PFCellData *cell, Element *element, const QSizeF &minSize);
    QRectF nextDisplayRectForCell(PFCellData *cell);
    void zeroNextDisplayRectForCell(PFCellData *cell);
    float maximumAvailbleDisplayHeightForCell(PFCellData *cell);
    // The slice holding the first element of the first cell starting in the
    // row; null when there is none.
    PFTableElement *firstTableElementForRow(int row);
    bool isTableElement(PFTableElement *element, int lastElementInRow);
    void cellIsDirty(PFCellData *cell);
    float heightOfContentAtTopOfRow(int row);
    void setHeightOfContentInRow(int row, int value);
    // The last step of the pass: spare slices not reused go.
    void endDisplayOfTable();
    // The size a new slice must offer an element of the cell of minimum
    // size `size`: the cell's padding and border across, the separations
    // above and below the cell's content down.
    QSizeF adjustMinimumSize(const QSizeF &size, PFCellData *cell, bool topOfElement);
    // Places the content of the row's cells within their rows' height by
    // their vertical alignment; columns listed are left out.
    void positionContentVerticallyInRow(int row, const QList<int> &excludingColumns);
    bool contentOfRowIsTopAligned(int row, const QList<int> &excludingColumns);
    // Every cell builds its background pieces in the slices it lies in.
    void setupTableBackground();
    // The last slice grows by the room kept free below the last row.
    void endOfTableSpacingPaddingBorder();
    // The placed slices of the last pass; null when none.
    PFTableElement *firstTableElement() const;
    PFTableElement *lastTableElement() const;
    // The slices of the pass under way, in the order they were opened.
    QList<PFTableElement *> arrayOfElementsNotAdjusted() const
    {
        return QList<PFTableElement *>(arrayOfElementsNotAdjusted_m.cbegin(), arrayOfElementsNotAdjusted_m.cend());
    }
    // Null when none is open.
    PFTableElement *firstNotAdjustedTableElement() const;
    // 0 the only slice, 1 the first of several, 3 the last, 2 one between;
    // UnsetIndex_k for a slice that is not one of the table's.
    int relativePositionOfTableElement(const PFTableElement *element) const;
    // The in-line position from the number (an undo action of the text
    // that holds the table), and the in-line display state 2.
    void setInLineIndexFromValue(const QVariant &value);

    // ------------------------------------------------------------------
    // Content (PFTableContentContent.cpp unless marked)
    // ------------------------------------------------------------------

    std::unique_ptr<Content> copyContent() const override;
    // The display pass (PFTableContentDisplay.cpp). PFRootTable adds the
    // progress totals around it.
    void displayContent_p() override;
    // PFTableContentGeometry.cpp.
    float maximumWidth_p() override;
    // What maximumWidth_p answers now, left pending where a column's
    // maximum is (PFTableContentWidths.cpp).
    PFWidthFigure maximumWidthFigure();
    // PFTableContentGeometry.cpp.
    float minimumWidth_p() override;
    // What minimumWidth_p answers now, left pending where a column's
    // minimum is; whether it is more than `width`, worked out only where
    // its bounds do not tell (PFTableContentWidths.cpp).
    PFMinimumFigure minimumWidthFigure();
    bool minimumWidthExceeds(double width);
    float heightOfLineOne_p() override;
    void setMinimumHeightForDisplay_p(float height) override;
    QList<PFTextElement *> flattenElementsIncludingInactive_p(bool includeInactive) override;
    // The same elements added to the end of `elements`: one list for a
    // whole document, not one a cell or table copied into its outer one.
    void appendElementsIncludingInactive(bool includeInactive, QList<PFTextElement *> &elements);
    // What appendElementsIncludingInactive(true, elements) adds, asked right
    // after the table's display: the outermost display under way takes the
    // flow as it goes, each text's elements once the text is displayed (then
    // still in the cache, where a walk after the display finds every text of
    // the table out of it). It walks the table when that display did not
    // take it whole or something taken changed since (PFTextContent tells).
    // Either way the flow taken goes.
    void appendFlowOfLastDisplay(QList<PFTextElement *> &elements);
    // The list the display under way takes its flow into; null when none is
    // taken (no outermost display under way, or a text's own display, which
    // places its in-line tables: their elements come with the text's).
    static QList<PFTextElement *> *flowBeingTaken();
    // The number of the flow taken or being taken (0 when none), which the
    // texts taken keep: a change to one of them makes the flow stale.
    static quint32 flowTakenNumber();
    static void flowTakenIsStale();
    // Adds what `content`, just displayed by its cell, holds to the flow
    // being taken, where a walk over the cell would put it.
    static void takeFlowOfDisplayedContent(Content *content);
    // While one stands, the contents displayed take no flow.
    struct FlowTakingPaused
    {
        FlowTakingPaused();
        ~FlowTakingPaused();
        FlowTakingPaused(const FlowTakingPaused &) = delete;
        FlowTakingPaused &operator=(const FlowTakingPaused &) = delete;
    };
    // PFTableContentGeometry.cpp.
    PFTableContent *containingTable_p() const override;
    PFTableContent *contentTable_p() override { return this; }
    int numberOfElements_p() const override;
    bool isElementFirstElement_p(const Element *element) const override;
    bool isElementLastElement_p(const Element *element) const override;
    Element *firstElementPlaced_p() const override;
    // PFTableContentActivity.cpp.
    bool isFlowActive_p() const override;
    // Marks a display pass under way for its lifetime (a root table's
    // pass makes one): what a table answers isFlowActive_p is kept through
    // it, since only editing changes it. Passes inside one are part of it.
    struct DisplayPassSt
    {
        DisplayPassSt();
        ~DisplayPassSt();
        DisplayPassSt(const DisplayPassSt &) = delete;
        DisplayPassSt &operator=(const DisplayPassSt &) = delete;
    };
    void setFlowActive_p(bool active) override;
    // PFTableContentActivity.cpp.
    bool isFlowDirty_p() const override;
    PFTextElement *firstActiveTextElement_p() override;
    PFTextElement *lastActiveTextElement_p() override;
    void setContainer_p(Container *container) override;
    Container *container_p() const override;
    // PFTableContentActivity.cpp.
    void removeInactiveContent_p() override;
    int lengthOfContent_p() const override;
    // PFTableContentGeometry.cpp; PFRootTable answers its container.
    PFLayoutController *layoutController_p() const override;
    // PFTableContentDisplay.cpp.
    void removeContentFromDisplay_p() override;
    void deleteTableElements_p();
    // The document is going: the slices of this table and of the tables in
    // it leave their pages, innermost first, and each lets go of the text
    // views it holds as it goes (rather than every view being taken off on
    // its own first). The views stay with their texts.
    void takeDownDisplay();
    // PFRootTable overrides it.
    QString contentString_p() const override;
    int findString_p(const QString &term, int instance, bool caseSensitive, kit::Range *range,
                     PFTextElement **firstTextElement) override;

protected:
    // An empty table: no rows, no columns; for decoding and for the copies
    // of subclasses (which then call copyInto).
    PFTableContent();
    // Gives `copy` (a fresh object) this table's grid, records and values.
    void copyInto(PFTableContent &copy) const;
    // Stands through a table's display: the outermost one takes the flow
    // (see appendFlowOfLastDisplay).
    struct FlowTaking
    {
        explicit FlowTaking(PFTableContent *table);
        ~FlowTaking();
        FlowTaking(const FlowTaking &) = delete;
        FlowTaking &operator=(const FlowTaking &) = delete;
        bool outermost_m = false;
    };
    // A table that goes takes its flow along.
    void forgetFlowTaken() const;
    // Fresh fields: no width yet, empty lists, unused, in-line position unset.
    void initiliseVariables();
    void setupTableRowNumber(int rows, int columns);
    // Every column record gets zeroContent.
    void clearAllColumnWidthSettings();
    // Takes the placed slices off their pages and lets go of the spare ones.
    void releaseTableElements();

    // Fields, in the model's order.
    Grid arrayOfRows_m;
    ColumnList arrayOfColumnWidth_m;
    RowStates arrayOfActiveStateOfRows_m;
    float cellSpacing_m = 0.0f;
    float cellPadding_m = 0.0f;
    float borderSize_m = 0.0f;
    int alignment_m = 0;
    float desiredWidth_m = PFLayout::Unset_k;
    float tableWidth_m = PFLayout::Unset_k;
    int widthType_m = 0;
    bool tableWidthFromContent_m = false;
    QColor borderColor_m;
    // Few tables have a background colour or image: held apart, made when
    // one is set.
    struct Background
    {
        QColor colour;
        QImage image;
    };
    std::unique_ptr<Background> background_m;
    Background &background();
    int autoSizeColumnWidthsState_m = 0;
    int inLineIndex_m = PFLayout::UnsetIndex_k;
    bool contentIsFullDisplayWidth_m = false;
    // Slices are scene items: a placed slice belongs to its page or parent
    // slice, a spare or unsettled one to this table until it is placed.
    SliceList arrayOfTableElements_m;
    SliceList arrayOfElementsNotAdjusted_m;
    SliceList arrayOfUnusedTableElements_m;
    Container *container_m = nullptr;
    bool unusedTable_m = true;
    bool treeMayHoldRowStates_m = true;
    int columnWidthValuesReset_m = 0;
    RowStates arrayOfSavedActiveStateOfRowsBetweenRuns_m;
    int inLineTableDisplayState_m = 0;
    int savedStateOfAutoSizeColumnWidth_m = 0;
    // The root table found last, and the nesting generation it holds for
    // (0 for none yet).
    mutable PFRootTable *rootTable_m = nullptr;
    mutable quint64 rootTableGeneration_m = 0;
    // Set once a root table look-up has gone through this table.
    mutable bool onRootTableChain_m = false;
    // The activity worked out during the display pass numbered
    // activityPass_m (0: none).
    mutable quint64 activityPass_m = 0;
    mutable bool activeInPass_m = false;
    static int displayPassesUnderWay_s;
    // The pass under way (0 when none) and the last one numbered.
    static quint64 displayPass_s;
    static quint64 lastDisplayPass_s;
    // The walk up to the root table, which keeps its answer.
    PFRootTable *findRootTable() const;
    static quint64 nestingGeneration() { return nestingGeneration_s.load(std::memory_order_relaxed); }
    // Moves on whenever a table's container or a cell's table changes (or
    // one goes); starts at 1 so that a table's 0 means "never looked up".
    static std::atomic<quint64> nestingGeneration_s;
};

template <class Visit>
void PFTableContent::forEachCell(Visit &&visit) const
{
    const qsizetype columns = numberOfColumns();
    // A spanning cell stands at every position it covers: it is visited at
    // the first. Small grids look back along the cells met so far rather
    // than build a set.
    constexpr qsizetype kSmallGrid = 64;
    const bool smallGrid = qint64(numberOfRows()) * columns <= kSmallGrid;
    QVarLengthArray<const PFCellData *, kSmallGrid> met;
    QSet<const PFCellData *> seen;
    for (const Row &row : arrayOfRows_m) {
        const qsizetype count = std::min(columns, row.size());
        for (qsizetype column = 0; column < count; ++column) {
            PFCellData *cell = row.at(column).get();
            if (!cell)
                continue;
            if (smallGrid) {
                if (std::find(met.cbegin(), met.cend(), cell) != met.cend())
                    continue;
                met.append(cell);
            } else {
                if (seen.contains(cell))
                    continue;
                seen.insert(cell);
            }
            visit(cell);
        }
    }
}

#pragma once

// The part of one laid-out table (PFTableContent) that lies on one page: a
// table that runs over three pages has three of them, called slices. A
// root table's slice stands on a page's content view; a nested table's
// slice stands inside a cell column of the enclosing table's slice.
//
// For every column of its table a slice keeps the elements placed in that
// column on this page (text elements, slices of nested tables, blank
// spacers; an element of a cell spanning several columns is in the list of
// each). From these lists it answers where the next piece of a cell's
// content may go, beside the nested tables that float left or right of the
// text; it tops up a row's shorter columns so that the row ends level,
// shrinks itself to its content at the end of the table, draws the table's
// background, cell backgrounds and border, and acts as an element of its
// own container.
//
// Coordinates are those of the slice, y down. Columns are numbered from 1;
// a column range is (first column - 1, count), as PFCellData::columnRange
// gives it.
//
// Ownership: the slice belongs to its table (which keeps spare slices
// between passes); the elements in its columns belong to their contents,
// except the blank spacers, which the slice makes and deletes; the cell
// background pieces handed to it are the slice's.

#include "kit/core/Range.h"
#include "layout/elements/PFDisplayElement.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVarLengthArray>

#include <memory>
#include <utility>
#include <vector>

class PFBlankTableElement;
class PFCellBackground;
class PFCellData;
class PFPageDisplayView;
class PFTableContent;

// The part of `available` that an element rectangle leaves free: what lies
// right of it (side 1, the element floats left), left of it (side 2, floats
// right) or below it (side 0, spans the width); beside a float the strip
// ends at the float's bottom. Rectangles that only touch, and empty ones,
// do not cut; a cut that leaves no area gives the zero rectangle.
QRectF resultingDifferenceRect(const QRectF &available, const QRectF &element, int side);

class PFTableElement : public PFDisplayElement, public Element
{
public:
    // A slice of (0, 0, 100, 100) with one empty list per column, full
    // display width, no additional height, the virtual top unset.
    explicit PFTableElement(int numberOfColumns);
    ~PFTableElement() override;

    // A new slice for the table (which then owns it).
    static PFTableElement *makeTableElementForNumberOfColumn(int count, PFTableContent *table);

    void setTableData(PFTableContent *table) { tableData_m = table; }
    PFTableContent *tableContent() const { return tableData_m; }
    // Whether the slice takes the full width of its column range (every
    // table that does not float).
    void setElementIsFullDisplayWidth(bool flag) { elementIsFullDisplayWidth_m = flag; }

    // The slice takes the piece over.
    void addCellBackground(PFCellBackground *piece);
    QList<PFCellBackground *> cellBackgrounds() const;
    QList<QList<Element *>> arrayOfColumnsWithElements() const
    {
        QList<QList<Element *>> columns;
        columns.reserve(arrayOfColumnWithElements_m.size());
        for (const ColumnList &column : arrayOfColumnWithElements_m)
            columns.append(QList<Element *>(column.cbegin(), column.cend()));
        return columns;
    }
    // Every element of every column, column by column, each once.
    QList<Element *> allElementsInElement() const;
    // Column 0 (or less) is taken as 1, one above the column count as the
    // last column; empty for a slice without columns.
    QList<Element *> arrayOfElementsForColumn(int column) const;
    // The element whose frame bottom is lowest; on equal bottoms the one
    // placed later; null for an empty column.
    Element *lastElementInColumn(int column) const;
    // Whether the first active column of the range holds an element.
    bool doesColumnRangeHaveContent(kit::Range columns) const;
    // The frame's height, read from the size (the position is not needed).
    float maxHeight() const { return float(bounds().height()); }
    // The nearest page content view above the slice, or null.
    PFPageDisplayView *parentPageView() const;
    void setwidth(float width);
    // The root table's flag.
    bool suppressBackgrounds() const;
    // The deactivated elements that may be placed again this pass.
    QList<Element *> deactivatedElements() const { return arrayOfDeactivatedElements_m; }
    float heightAdjuster() const { return heightAdjuster_m; }

    // Space queries (points, slice coordinates).
    float availableHeightForColumn(int column) const;
    float availableHeightForColumnRange(kit::Range columns) const;
    // Unset_k when as many columns are excluded as the slice has; a null
    // list excludes nothing.
    float availableHeightExcludingColumns(const QList<int> *columns) const;
    float availableHeightExcludingBlankElements() const;
    // Where the cell's next content goes, and the free height below it
    // (beside a float); either pointer may be null.
    QRectF availableContentRectForCell(PFCellData *cell, float *additionalHeightAvailable) const;
    QRectF availableContenRectForColumnRange(kit::Range columns, float *additionalHeightAvailable) const;
    QRectF availableAlignmentRectForCell(PFCellData *cell, float *additionalHeightAvailble) const;
    QRectF availableAlignRectForColumn(int column, float *additionalHeightAvailble) const;
    QRectF adjustAvailableRect(const QRectF &rect, const QList<Element *> &elementsInCell) const;
    QList<Element *> getAllElementsSharingCell(PFCellData *cell) const;
    QSizeF availableSizeForCell(PFCellData *cell) const;
    float availableHeightForCell(PFCellData *cell) const;
    // availableContentRectForCell for a slice asked in turn whether it has
    // room: false, with nothing worked out beyond the height, where
    // availableHeightForCell is 0; else the rectangle and the additional
    // height, worked out once.
    bool roomForCell(PFCellData *cell, QRectF *rect, float *additionalHeightAvailable) const;

    // Placing and finishing.
    using PFDisplayElement::addElement;
    void addElement(Element *element, PFCellData *cell, float minimumHeight);
    // The same where the caller has just asked availableContentRectForCell
    // (the rectangle and the additional height) and changed nothing since.
    void addElementInRect(Element *element, PFCellData *cell, QRectF rect, float additional);
    void zeroNextDisplayAreaForColumnsContainingCell(PFCellData *cell);
    void equaliseHeightOfRow(int row, const QList<int> &excludingColumns);
    void adjustHeightOfElementToContent();
    void setWidthAndHorizontalPosition();
    void deactivateTheElementsOnDisplay() override;
    void clearUnusedElements() override;

    // Drawing: the table background, the cell background pieces, the
    // border, then the children.
    void drawRect(QPainter *painter, const QRectF &rect, const QPointF &origin) override;
    void drawBorderAtOrigin(QPainter *painter, const QPointF &origin);

    QString description() const override;
    QString className() const override { return QStringLiteral("PFTableElement"); }

    // Element.
    QGraphicsItem *elementItem() override { return this; }
    PFTableElement *elementTableSlice_p() override { return this; }
    MQChildView *elementChildView_p() override { return this; }
    void setElementFrame_p(const QRectF &rect) override;
    bool elementFitsContent_p(float *height) override;
    void setHeight_p(float height) override;
    void setWidth_p(float width) override;
    QRectF virtualRect_p() const override;
    void setHeightAdjuster_p(float adjuster) override;
    void addToHeightAdjuster_p(float amount) override;
    void setVirtualY_p(float y) override;
    void setContainingElement_p(PFTableElement *element) override;
    PFTableElement *containingElement_p() const override { return containingElement_m; }
    bool isElementFullDisplayWidth_p() const override { return elementIsFullDisplayWidth_m; }
    void setAdditionalHeightAvailable_p(float height) override;
    float addintionalHeightAvailable_p() const override { return additionalHeightAvailable_m; }
    float verticalOffset_p() override;
    Container *hostContainer_p() const override;
    PFLayoutController *layoutController_p() const override;

protected:
    void childViewRemoved(QGraphicsItem *view) override;

private:
    float adjustments() const;
    // availableHeightForColumn(Range) once the room is `enough` or more;
    // below that the walk may end early with an answer that is still below
    // `enough` (and no less than the whole walk's), which is all a caller
    // that truncates to whole points (enough 1) needs. Enough 0: exact.
    float roomInColumn(int column, float enough) const;
    float roomInColumnRange(kit::Range columns, float enough) const;
    // availableContenRectForColumnRange for the height `h` it works out.
    QRectF contentRectForColumnRange(kit::Range columns, float h) const;
    int numberOfColumnLists() const { return int(arrayOfColumnWithElements_m.size()); }
    int clampedColumn(int column) const;
    // One column's elements, in the order they were placed. A column of a
    // slice holds one to three elements nearly always: they stand in the
    // list itself, where a list of its own cost an allocation (and a free)
    // for the first element of every column of every slice.
    using ColumnList = QVarLengthArray<Element *, 3>;
    // The list itself, for the queries that only read it (asked a million
    // times a document: a column in range is answered in the caller).
    const ColumnList &columnList(int column) const
    {
        if (column >= 1 && column <= arrayOfColumnWithElements_m.size())
            return arrayOfColumnWithElements_m[column - 1];
        return clampedColumnList(column);
    }
    const ColumnList &clampedColumnList(int column) const;
    void recordItem(Element *element);
    void recordJoiningItem(Element *element);
    void forgetElement(Element *element);
    void dropBlank(PFBlankTableElement *blank);
    // Side of an element for cutting: 1 floats left, 2 floats right, 0
    // spans the width.
    static int floatSide(Element *element);

    // One list per column. The lists' headers stand in the slice itself
    // for the one or two columns most tables have: every placement asks
    // each open slice for room, and a header in a block of its own cost an
    // allocation per slice and a cache miss at every ask.
    using ColumnLists = QVarLengthArray<ColumnList, 2>;
    ColumnLists arrayOfColumnWithElements_m;
    // Floated slices (of nested tables narrower than the display width) put
    // in the column lists since they were last emptied: without one there is
    // nothing to flow beside. A slice's width flag is set when its table
    // makes it, before any slice lists it.
    int floatsListed_m = 0;
    QList<Element *> arrayOfDeactivatedElements_m;
    PFTableContent *tableData_m = nullptr;
    float heightAdjuster_m = 0.0f;
    PFTableElement *containingElement_m = nullptr;
    bool elementIsFullDisplayWidth_m = true;
    float additionalHeightAvailable_m = 0.0f;
    float virtualY_m = -1001.0f;

    // The item of every element the slice has listed, recorded when it was
    // placed, so that an item deleted under the slice is matched without
    // touching its element, and a kept-aside element is found among the
    // children by address alone. An element and its item are paired one to
    // one, each way, in a plain array: a slice lists few elements (nine in
    // ten one to three), which the array holds in the slice itself, where
    // even the smallest hash table would allocate nearly a kilobyte.
    class ElementItems
    {
    public:
        void insert(QGraphicsItem *item, Element *element)
        {
            for (Entry &entry : entries_m) {
                if (entry.item == item || entry.element == element) {
                    entry = {item, element};
                    return;
                }
            }
            entries_m.append({item, element});
        }
        // An item that has just joined the slice has no pair yet: a pair
        // goes when its item leaves.
        void append(QGraphicsItem *item, Element *element) { entries_m.append({item, element}); }
        QGraphicsItem *itemOf(const Element *element) const
        {
            for (const Entry &entry : entries_m) {
                if (entry.element == element)
                    return entry.item;
            }
            return nullptr;
        }
        // The pair goes; the item, or null.
        QGraphicsItem *takeElement(const Element *element)
        {
            for (qsizetype i = 0; i < entries_m.size(); ++i) {
                if (entries_m[i].element == element)
                    return take(i).item;
            }
            return nullptr;
        }
        // The pair goes; the element, or null.
        Element *takeItem(const QGraphicsItem *item)
        {
            for (qsizetype i = 0; i < entries_m.size(); ++i) {
                if (entries_m[i].item == item)
                    return take(i).element;
            }
            return nullptr;
        }
        void clear() { entries_m.clear(); }

    private:
        struct Entry
        {
            QGraphicsItem *item;
            Element *element;
        };
        Entry take(qsizetype i)
        {
            const Entry found = entries_m[i];
            entries_m[i] = entries_m.back();
            entries_m.removeLast();
            return found;
        }
        QVarLengthArray<Entry, 2> entries_m;
    };
    ElementItems mElementItems;

    // What few slices hold, made when first needed: the cell background
    // pieces handed to the slice, and the spacers it made and still holds,
    // placed or dropped. A dropped spacer is deleted when the pass ends
    // (clearUnusedElements), once every cell has a fresh element list; the
    // same holds for the background pieces of the previous pass.
    struct Extras
    {
        std::vector<std::unique_ptr<PFCellBackground>> cellBackgrounds;
        std::vector<std::unique_ptr<PFCellBackground>> droppedBackgrounds;
        QList<PFBlankTableElement *> ownedBlanks;
        QList<PFBlankTableElement *> droppedBlanks;
    };
    Extras &extras();
    std::unique_ptr<Extras> mExtras;
};

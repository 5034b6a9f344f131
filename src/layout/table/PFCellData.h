#pragma once

// One cell of a laid-out table. A cell that spans several grid positions is
// one object at every position it covers. It holds its content as an
// ordered list of text contents (PFTextContent) and nested tables
// (PFTableContent), built from the renderer's cell text split at its nested
// tables; it carries the cell's grid rectangle, desired size and size types,
// minimum and maximum widths, background and vertical alignment; and it is
// the Container of its content, placing the content's elements through its
// table.

#include "kit/archive/Archivable.h"
#include "kit/core/Range.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/table/PFPendingWidth.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVarLengthArray>

#include <memory>

namespace kit {
class AttributedString;
}
class MQTableObject;
class PFCellBackground;
class PFTableContent;
class PFTextContent;
class PFTextElement;

using PFContentRef = std::shared_ptr<Content>;

// The grid rectangle of a cell: first column x and first row y (both
// counted from 0), columns spanned and rows spanned.
struct PFCellTableCoordinates
{
    qint32 x = 0;
    qint32 y = 0;
    qint32 width = 0;
    qint32 height = 0;
    bool operator==(const PFCellTableCoordinates &) const = default;
};

class PFCellData : public Container, public kit::Archivable
{
public:
    // An empty cell: no content, width type 0, vertical alignment unset,
    // widths 0, no element list yet.
    PFCellData();
    // An empty cell given content from `string`.
    explicit PFCellData(const kit::AttributedString &string);
    ~PFCellData() override;
    PFCellData(const PFCellData &) = delete;
    PFCellData &operator=(const PFCellData &) = delete;

    // Construction and building

    // Appends the contents built from the renderer's cell text: runs of
    // text become text contents, nested tables table contents (a floated
    // one an in-line table of the text content around it); then computes
    // the minimum and maximum widths.
    void setupContent(const kit::AttributedString &string);
    // The first nested table at or after *index; *index becomes its marker's
    // position and *marker, when given, its marker's dictionary (which also
    // tells how the table stands). Null (index unchanged) when there is none.
    static std::shared_ptr<MQTableObject> firstTableObjectInString(const kit::AttributedString &string, int *index,
                                                                   QVariantMap *marker = nullptr);
    // The first clear marker's value ("left", "right", "all") at or after
    // *index, which becomes its position; empty when there is none.
    static QString indexOfNextClearTagInString(const kit::AttributedString &string, int *index);
    // The paragraph alignment at the range's start, 0 without a style.
    static int alignmentOfText(const kit::AttributedString &string, kit::Range range);
    void setSelfAsContainerForAllContent();
    void setArrayOfContent(const QList<PFContentRef> &contents);

    // Plain accessors

    // Most cells hold one content: it is held in the cell, not in a block
    // of its own.
    using ContentList = QVarLengthArray<PFContentRef, 1>;
    // The contents held for a walk that must see them all even if the
    // cell's list changes meanwhile: room for the few a cell holds.
    using HeldContents = QVarLengthArray<PFContentRef, 4>;
    const ContentList &arrayOfContent() const { return arrayOfContent_m; }
    void setCellTableCoordianates(const PFCellTableCoordinates &coordinates) { cellTableCoordinates_m = coordinates; }
    PFCellTableCoordinates cellTableCoordinates() const { return cellTableCoordinates_m; }
    // Each of the four truncated toward zero.
    void setCellTableCoordianatesWithRect(const QRectF &rect);
    void setDesiredWidth(float width) { desiredWidth_m = width; }
    float desiredWidth() const { return desiredWidth_m; }
    void setDesiredHeight(float height) { desiredHeight_m = height; }
    float desiredHeight() const { return desiredHeight_m; }
    // 0 automatic, 1 points, 2 percent.
    void setWidthType(int type) { widthType_m = type; }
    int widthType() const { return widthType_m; }
    void setHeightType(int type) { heightType_m = type; }
    int heightType() const { return heightType_m; }
    // 0 top, 1 middle, 2 bottom, 3 another alignment of the page (placed as
    // bottom), Unset_k-like -1001 when the page gave none.
    void setVerticalAlignment(int alignment) { verticalAlignment_m = alignment; }
    int verticalAlignmnet() const { return verticalAlignment_m; }
    void setWidthMaximum(float maximum, float minimum);
    // Computed first when the field holds the unset value; a maximum left
    // pending is worked out when first read.
    float maximumWidth();
    float minimumWidth();
    // The minimum as it stands, pending or not, without working it out.
    PFMinimumFigure minimumWidthFigure();
    // The maximum as maximumWidth would answer it, without working out one
    // that is pending.
    PFWidthFigure maximumWidthFigure();
    // Invalid colour / null image: none.
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return decoration_m ? decoration_m->colour : QColor(); }
    void setBackgroundImage(const QImage &image);
    QImage backgroundImage() const { return decoration_m ? decoration_m->image : QImage(); }
    void setTable(PFTableContent *table);
    PFTableContent *containingTable() const { return containingTable_m; }
    // Whether one of the cell's block tables may hold row states (see
    // PFTableContent::treeMayHoldRowStates).
    bool tableContentsMayHoldRowStates() const;
    // A root table look-up went through the cell: changing its table, or
    // its going, makes every kept answer be looked up again.
    void markOnRootTableChain() const { onRootTableChain_m = true; }
    void addElement(Element *element);
    int numberOfContent() const { return int(arrayOfContent_m.size()); }
    Content *firstContent() const;
    Content *lastContent() const;
    // The elements placed for the content at the last layout, in placing
    // order.
    // The list in the cell itself, without a copy (it changes as the cell's
    // content is placed).
    using ElementList = QVarLengthArray<Element *, 2>;
    const ElementList &placedElements() const { return arrayOfElements_m; }
    QList<Element *> arrayOfElements() const { return QList<Element *>(arrayOfElements_m.cbegin(), arrayOfElements_m.cend()); }
    QList<Element *> arrayOfElementsInCell() const { return arrayOfElements(); }

    // Grid queries

    // (x, width).
    kit::Range columnRange() const;
    bool hasColoumnSpan() const { return cellTableCoordinates_m.width >= 2; }
    bool hasRowSpan() const { return cellTableCoordinates_m.height >= 2; }
    // The width of the cell's columns with the spacing between the active
    // ones; 0 when none is active, Unset_k when an active column has no
    // width yet.
    float cellWidth();
    float horizontalOffSetOfContent();
    float getWidthFromColumnWidthData();
    float desiredContentHeight();
    // The table's padding (when positive) plus 1 with a border.
    float cellPaddingBorder() const;
    bool suppressBackgrounds();
    bool cellSpansAcrossMultiplePages();

    // Container (forwarded to the containing table with the cell)

    float displayWidth_p() override;
    void displayElement_p(Element *element, const QSizeF &minSize) override;
    float maximumContentWidth_p() override;
    PFCellData *containerCell_p() override { return this; }
    QRectF nextDisplayRect();
    void zeroNextDisplayRect();
    float availableDisplayHeight();

    // Content aggregates, over the contents in order

    int numberOfElements() const;
    int lengthOfContent() const;
    bool isContentOfCellActive() const;
    bool isContentOfCellFlowDirty() const;
    bool cellContainesInLineTables() const;
    // The first flow-active content; when none is, the last one (null for
    // a cell without content).
    Content *firstFlowActiveContent() const;
    PFTextElement *firstActiveElement();
    bool isFirstContent(const Content *content) const;
    bool isFirstElement(const Element *element) const;
    bool isLastElement(const Element *element) const;
    QList<PFTableContent *> arrayOfTableContentInCell() const;
    QList<PFTextElement *> flattenContentWithActiveState(bool includeInactive);
    void appendContentWithActiveState(bool includeInactive, QList<PFTextElement *> &elements);
    // Each content's string followed by a line feed.
    QString contentString() const;
    int findString(const QString &term, int instance, bool caseSensitive, kit::Range *range,
                   PFTextElement **firstTextElement);
    void setContentOfCellToInactive();
    void removeContentFromDisplay();
    // The tables in the cell (floated ones too) take down their slices.
    void takeDownDisplay();
    void removeInactiveContentFromCell();
    void clearAllTableContentsActiveStateOfRow();
    void setColumnWidthOfTableContent();
    // A fresh element list, then every content displays itself.
    void layoutContent();
    float minmumHeightOfFirstContent();
    void setMinmumHeigthOfFirstContent(float height);

    // Row notifications
    void tellTableToSetDityRowForCell();
    void tellTableToSetTheHeightOfContentInRow();

    // Layout positions of the placed elements
    PFTableElement *firstContainingElement() const;
    PFTableElement *lastContainingElement() const;
    float topPositionOfContent() const;
    float bottomPositionOfContent() const;
    float cellContentHeight() const { return bottomPositionOfContent() - topPositionOfContent(); }
    void setVerticalPositionOfElements();

    // Widths. The maximum of texts not laid out yet, and the minimum of
    // texts whose widest word has a bound, are left pending (see
    // PFPendingWidth).
    void calculateMaximumMinimumWidth();
    void reCalculateMaximumWinimumWidhtIfNecessary();

    // Background pieces, one per slice the cell's content runs through
    void setupCellBackground();
    PFCellBackground *setupBackgroundView(PFTableElement *slice, const QRectF &frameRect);
    void setPositionOfbackgroundViews();
    // The pieces of the last pass; their slices own them, and the list is
    // emptied when the next pass starts or the content leaves display.
    const QList<PFCellBackground *> &arrayOfBackgroundViews() const;

    // A copy with copies of the active contents only (made their
    // container), the same coordinates, sizes, types, alignment and widths;
    // no table, elements or pieces.
    std::shared_ptr<PFCellData> copy();

    // "<PFCellData 0x...> cellTableCoordinates x:%d y:%d width:%d heigth:%d".
    QString description() const;

    // Keyed archive: "arrayOfContent", the four "cellTableCoordinates_m_*",
    // "desiredWidth", "desiredHeight", "widthType", "heightType",
    // "verticalAlignmnet", "maximumWidth", "minimumWidth",
    // "backgroundColour", "backgroundImage". Decoding refuses contents that
    // are neither text nor table contents, or that another place holds.
    QString archiveClassName() const override;
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;

private:
    // Turns the text's plain image attachments into image cells no larger
    // than the page's content area, before the text is measured.
    void specializeImageCells(PFTextContent *text);
    // Works out again whether a content of the cell is a table, after the
    // list of contents changed.
    void noteTableContents();
    // Tells the cell's table when one of its block tables may hold row
    // states.
    void noteRowStatesOfTableContents();

    ContentList arrayOfContent_m;
    PFCellTableCoordinates cellTableCoordinates_m;
    float desiredWidth_m = 0.0f;
    float desiredHeight_m = 0.0f;
    int widthType_m = 0;
    int heightType_m = 0;
    float maximumWidth_m = 0.0f;
    float minimumWidth_m = 0.0f;
    // When set, the maximum (maximumWidth_m is not).
    PFPendingWidthRef pendingMaximum_m;
    // When its pending width is set, the minimum (minimumWidth_m is not).
    PFMinimumFigure pendingMinimum_m;
    // What few cells have, held apart: a background colour or image, and
    // the pieces of the last pass (made only for a cell that draws one).
    struct Decoration
    {
        QColor colour;
        QImage image;
        QList<PFCellBackground *> pieces;
    };
    Decoration &decoration();
    // The pieces of the last pass are let go of.
    void clearBackgroundViews()
    {
        if (decoration_m)
            decoration_m->pieces.clear();
    }
    std::unique_ptr<Decoration> decoration_m;
    int verticalAlignment_m = -1001;
    PFTableContent *containingTable_m = nullptr;
    // Most cells place one or two elements in a pass: they are held in the
    // cell, not in a block of their own made afresh for every cell.
    ElementList arrayOfElements_m;
    bool hasElementList_m = false;
    mutable bool onRootTableChain_m = false;
    // Whether a content of the cell is a table (floated ones, held by a
    // text, do not count).
    bool holdsTableContent_m = false;
};

using PFCellDataRef = std::shared_ptr<PFCellData>;

#pragma once

// The six interfaces through which the layout's three kinds of object meet:
// contents (what is laid out: tables and cell texts), containers (what places
// a content's elements: the layout controller for root tables, a cell for
// what it holds) and elements (the scene items that show content on one
// page), plus the flow interfaces between the selection controller, its
// client and the text views, and the lightweight-child interface of views a
// parent draws.
//
// Operations of Element, Content and Container end in `_p`; the flow
// interfaces' do not. Back references (containing element, container, flow
// controller, parent view) are raw pointers that nobody owns through them.

#include "kit/core/Range.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <memory>

class QGraphicsItem;
class QPainter;

class Container;
class MQChildView;
class MQFlowController;
class MQFlowTextView;
class MQParentView;
class PFBlankElement;
class PFBlankTableElement;
class PFCellData;
class PFLayoutController;
class PFSharedDataController;
class PFTableContent;
class PFTableElement;
class PFTextContent;
class PFTextElement;

// Sentinels shared by every layout class. Stored files carry them as they
// stand, so their values never change.
namespace PFLayout {
// A width, height, coordinate or index that is not set.
inline constexpr float Unset_k = -1001.0f;
inline constexpr int UnsetIndex_k = -1001;
// The first unplaced character of a text when all of it is placed.
inline constexpr int AllTextPlaced_k = -1002;
// A minimum height meaning that there is nothing to display.
inline constexpr float NothingToDisplay_k = -3005.0f;
// A column that takes no part in the layout.
inline constexpr float InactiveColumn_k = -2001.0f;
// A column pinned while spanning cells share out their widths.
inline constexpr float MarkedColumn_k = 10000001.0f;
// A height not yet computed.
inline constexpr float HeightNotComputed_k = 2147483648.0f;
// "None" for indexes and counts.
inline constexpr int NotFound_k = 2147483647;
} // namespace PFLayout

// What shows content on one page: a table slice, a text box or a blank
// spacer. Every element is a QGraphicsItem; `elementItem` answers it.
class Element
{
public:
    virtual ~Element() = default;

    // The scene item this element is (so containers can parent it to a page
    // or a slice without knowing its class).
    virtual QGraphicsItem *elementItem() = 0;

    // Places the element: its frame becomes the rectangle. A text element also
    // resizes its text container, so what fits in it is recomputed.
    virtual void setElementFrame_p(const QRectF &rect) = 0;
    // In: the height wanted so far (Unset_k when none). A text element writes
    // back the height its text needs when the value was unset, or when that is
    // larger and it holds text; answers whether its frame height already
    // equals the value. Blank and table elements answer true, value untouched.
    virtual bool elementFitsContent_p(float *height) = 0;
    virtual void setHeight_p(float height) = 0;
    // Blank and text elements take the width; a table element ignores it.
    virtual void setWidth_p(float width) = 0;
    // The rectangle the element occupies for layout (virtual y and height
    // adjuster applied).
    virtual QRectF virtualRect_p() const = 0;
    virtual void setHeightAdjuster_p(float adjuster) = 0;
    virtual void addToHeightAdjuster_p(float amount) = 0;
    // Unset_k for none.
    virtual void setVirtualY_p(float y) = 0;
    // The table slice that holds this element; null on a page.
    virtual void setContainingElement_p(PFTableElement *element) = 0;
    virtual PFTableElement *containingElement_p() const = 0;
    virtual bool isElementFullDisplayWidth_p() const = 0;
    // Extra height available below the cell's available rectangle.
    virtual void setAdditionalHeightAvailable_p(float height) = 0;
    // (The misspelling is the interface's own name.)
    virtual float addintionalHeightAvailable_p() const = 0;
    // The space to leave above the element inside its cell.
    virtual float verticalOffset_p() = 0;
    // The container of the element's content; null for blank elements.
    virtual Container *hostContainer_p() const = 0;
    // Reached through the root table of the element's content; null for
    // blank elements.
    virtual PFLayoutController *layoutController_p() const = 0;

    // What the element is, asked without a cast (a slice asks it of every
    // element it places and measures, and a cast across these classes
    // costs near a thousand instructions): a table slice, a blank spacer
    // (of a page or of a table), a blank spacer of a table. Null for
    // anything else.
    virtual PFTableElement *elementTableSlice_p() { return nullptr; }
    virtual PFBlankElement *elementBlank_p() { return nullptr; }
    virtual PFBlankTableElement *elementTableBlank_p() { return nullptr; }
    // The element's item as a view its parent draws; null when it is none.
    virtual MQChildView *elementChildView_p();
};

// What is laid out: a table model (PFTableContent, PFRootTable at the top of
// each entry) or the attributed text of one cell (PFTextContent).
class Content
{
public:
    virtual ~Content() = default;

    // A copy the caller owns (the platform's copying).
    virtual std::unique_ptr<Content> copyContent() const = 0;

    // Lays the content out from its start, placing each element through its
    // container's displayElement_p.
    virtual void displayContent_p() = 0;
    virtual float maximumWidth_p() = 0;
    virtual float minimumWidth_p() = 0;
    virtual float heightOfLineOne_p() = 0;
    virtual void setMinimumHeightForDisplay_p(float height) = 0;
    // The content's text elements in flow order; inactive ones only when
    // asked for.
    virtual QList<PFTextElement *> flattenElementsIncludingInactive_p(bool includeInactive) = 0;
    // The table whose cell holds this content; null for a root table.
    virtual PFTableContent *containingTable_p() const = 0;
    virtual int numberOfElements_p() const = 0;
    virtual bool isElementFirstElement_p(const Element *element) const = 0;
    virtual bool isElementLastElement_p(const Element *element) const = 0;
    // Null when nothing is placed.
    virtual Element *firstElementPlaced_p() const = 0;
    virtual bool isFlowActive_p() const = 0;
    virtual void setFlowActive_p(bool active) = 0;
    virtual bool isFlowDirty_p() const = 0;
    virtual PFTextElement *firstActiveTextElement_p() = 0;
    virtual PFTextElement *lastActiveTextElement_p() = 0;
    virtual void setContainer_p(Container *container) = 0;
    virtual Container *container_p() const = 0;
    // Removes deactivated parts for good (on a copy about to be archived).
    virtual void removeInactiveContent_p() = 0;
    // Characters of text, nested tables included.
    virtual int lengthOfContent_p() const = 0;
    virtual PFLayoutController *layoutController_p() const = 0;
    // Takes every element of the content off its page.
    virtual void removeContentFromDisplay_p() = 0;
    virtual QString contentString_p() const = 0;
    // Counts occurrences of `term` through the content and its nested tables,
    // stopping at occurrence number instance + 1 (instances count from 0);
    // answers the number counted. When that is instance + 1, `range` holds
    // the occurrence's character range in the text that holds it and
    // `firstTextElement` that text's first active text element. Inactive
    // content answers 0.
    virtual int findString_p(const QString &term, int instance, bool caseSensitive, kit::Range *range,
                             PFTextElement **firstTextElement) = 0;

    // What the content is, asked without a cast (cells ask it of each of
    // their contents at every listing and measuring): a table or a text.
    // Null for anything else.
    virtual PFTableContent *contentTable_p() { return nullptr; }
    virtual PFTextContent *contentText_p() { return nullptr; }
};

// What places the elements of a content: the layout controller for root
// tables, a cell for the contents it holds.
class Container
{
public:
    virtual ~Container() = default;

    virtual float displayWidth_p() = 0;
    // Places the next element of a content: chooses the page or the cell's
    // place in the current slice, sets the element's frame and adds it. The
    // minimum size's height is the least height the element must get there.
    virtual void displayElement_p(Element *element, const QSizeF &minSize) = 0;
    virtual float maximumContentWidth_p() = 0;
    // What the container is, asked without a cast (the chain from a nested
    // table up to its layout is walked at every placement): the cell of a
    // table, or the layout controller. Null for anything else.
    virtual PFCellData *containerCell_p() { return nullptr; }
    virtual PFLayoutController *containerLayoutController_p() { return nullptr; }
};

// The selection controller's client (the layout controller).
class MQFlowClient
{
public:
    virtual ~MQFlowClient() = default;

    virtual PFSharedDataController *sharedDataController() = 0;
    virtual void willEditInElement(MQFlowTextView *element) = 0;
    virtual void didEditInElement(MQFlowTextView *element, unsigned index, int netChange) = 0;
    virtual void markedElementsDirtyStartingWith(MQFlowTextView *element) = 0;
    virtual void mouseUpInElement(MQFlowTextView *element) = 0;
    virtual void flowSelectionDidChange(MQFlowController *controller) = 0;
    virtual void didClickLinkURL(const QUrl &url) = 0;
    // A null image or an invalid colour for none.
    virtual QImage backgroundImageForElement(MQFlowTextView *element) = 0;
    virtual QColor backgroundColorForElement(MQFlowTextView *element) = 0;
};

// The flow flags of a text view, set by the selection controller.
class MQFlowElement
{
public:
    virtual ~MQFlowElement() = default;

    virtual void setFlowController(MQFlowController *controller) = 0;
    virtual MQFlowController *flowController() const = 0;
    // Part of the view's text is in the cross-view selection.
    virtual void flowSetSelected(bool selected) = 0;
    virtual bool flowIsSelected() const = 0;
    // The view's text still takes part in the document.
    virtual void flowSetActive(bool active) = 0;
    virtual bool flowIsActive() const = 0;
    // The view's text changed and its content must be laid out again.
    virtual void flowSetDirty(bool dirty) = 0;
    virtual bool flowIsDirty() const = 0;
};

// A view its parent draws.
class MQChildView
{
public:
    virtual ~MQChildView() = default;

    virtual void setParentView(MQParentView *parent) = 0;
    virtual MQParentView *parentView() const = 0;
    // Draws the part of the view inside `rect` (in the view's own
    // coordinates) with the view's origin at `origin` of the coordinate system
    // the painter currently draws in.
    virtual void drawRect(QPainter *painter, const QRectF &rect, const QPointF &origin) = 0;
};

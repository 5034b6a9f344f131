#pragma once

// The scene item that shows one piece of a text content on a page: a flow
// text view over exactly one text container of the content's layout
// manager. The text content makes, reuses and sizes its elements; table
// slices and cells place them; the flow controller selects and edits text in
// them through MQFlowTextView. The element keeps the glyph range its
// container shows and knows the height its lines need.

#include "kit/core/Range.h"
#include "kit/text/TextContainer.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/text/MQFlowTextView.h"

#include <QRectF>
#include <QSizeF>


namespace kit {
class AttributedString;
class LayoutManager;
class TextStorage;
}
class PFPageDisplayView;
class PFRootTable;
class PFTextContent;

class PFTextElement : public MQFlowTextView, public Element
{
public:
    // A new element with a zero frame over a new 100 x 1 container; the
    // caller owns it until it is placed.
    static PFTextElement *makePFTextElement();
    explicit PFTextElement(const QRectF &frame);
    ~PFTextElement() override;

    // The element that shows `container` (null for the trailing container
    // or any container without an element).
    static PFTextElement *textElement(const kit::TextContainer *container)
    {
        return fromView(ofContainer(container));
    }
    // The view as an element, or null.
    static PFTextElement *fromView(MQFlowTextView *view)
    {
        return view && view->isTextElement() ? static_cast<PFTextElement *>(view) : nullptr;
    }
    static PFTextElement *fromItem(QGraphicsItem *item) { return fromView(MQFlowTextView::fromItem(item)); }

    // The height of the text's first character; for an empty text that of a
    // space in the default font.
    static float getHeightOfChar1(const kit::AttributedString &text);

    void setActive(bool active) { active_m = active; }
    bool active() const { return active_m; }
    void setHostTextContent(PFTextContent *content) { hostTextContent_m = content; }
    PFTextContent *hostTextContent() const { return hostTextContent_m; }

    // The glyph range the container shows, computed when not cached.
    kit::Range textRange();
    void setTextRange(kit::Range range) { textRange_m = range; }
    kit::Range calculateTextRange();
    void clearRangeSettings();
    // Records the frame size.
    void setSize();
    QSizeF size() const { return size_m; }
    void clearSavedValues();
    // The container keeps the size the frame had; the frame takes the
    // optimum height, so no line leaves the element when it shrinks.
    void setHeightToOptimum();
    float optimumHeight() const { return optimumHeight_m; }
    float heightAdjuster() const { return heightAdjuster_m; }
    float virtualY() const { return virtualY_m; }
    // Clears the cached range when the frame height, truncated, is below
    // the recorded one, or when the content has more than one element.
    void checkHeightEffectsRange();
    // The top of the line holding the glyph, in its own container, and
    // that line's glyphs.
    float heightOfElementtForGlyphAtIndex(qsizetype glyphIndex, kit::Range *effectiveRange);

    // The entry's root table, reached up through the containing tables.
    PFTableContent *parentRootTable() const;
    PFRootTable *containingRootTable() const;
    // The nearest enclosing page view, or null.
    PFPageDisplayView *parentPageView() const;

    // Marks the image cells inside `range` as selected and all others not,
    // then selects as the flow text view does.
    void setSelectedRange(kit::Range range, bool stillSelecting = false) override;

    // The frame in the parent's coordinates.
    QRectF elementFrame() const;
    // Leaves the slice or page it stands in (and the scene); the element
    // and its container stay with the content.
    void removeFromSuperview();

    // "<PFTextElement: 0x...>, frame:{{x, y}, {w, h}} container:...".
    QString description() const;

    // Element.
    QGraphicsItem *elementItem() override { return this; }
    MQChildView *elementChildView_p() override { return this; }
    void setElementFrame_p(const QRectF &rect) override;
    bool elementFitsContent_p(float *height) override;
    void setHeight_p(float height) override;
    void setWidth_p(float width) override;
    QRectF virtualRect_p() const override;
    void setHeightAdjuster_p(float adjuster) override { heightAdjuster_m = adjuster; }
    void addToHeightAdjuster_p(float amount) override { heightAdjuster_m += amount; }
    void setVirtualY_p(float y) override { virtualY_m = y; }
    void setContainingElement_p(PFTableElement *element) override { containingElement_m = element; }
    PFTableElement *containingElement_p() const override { return containingElement_m; }
    bool isElementFullDisplayWidth_p() const override { return true; }
    void setAdditionalHeightAvailable_p(float height) override { additionalHeightAvailable_m = height; }
    float addintionalHeightAvailable_p() const override { return additionalHeightAvailable_m; }
    float verticalOffset_p() override;
    Container *hostContainer_p() const override;
    PFLayoutController *layoutController_p() const override;

private:
    kit::LayoutManager *elementLayoutManager() const;

    // The element's container, a part of the element (the view does not
    // own it): one allocation fewer for each element a pass makes.
    kit::TextContainer ownedContainer_m{QSizeF(100.0, 1.0)};

    PFTextContent *hostTextContent_m = nullptr;
    bool active_m = false;
    kit::Range textRange_m{PFLayout::UnsetIndex_k, PFLayout::UnsetIndex_k};
    QSizeF size_m{PFLayout::Unset_k, PFLayout::Unset_k};
    float optimumHeight_m = PFLayout::Unset_k;
    float heightAdjuster_m = 0.0f;
    float virtualY_m = PFLayout::Unset_k;
    PFTableElement *containingElement_m = nullptr;
    float additionalHeightAvailable_m = 0.0f;
};

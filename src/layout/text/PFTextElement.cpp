/*
 * Shows one piece of a text content, keeping the view's frame, its text container and the cached
 * glyph range in step. setElementFrame_p sizes the container, then the frame, then drops the range
 * if the new height may change it; textRange() fetches it again from the layout manager when next
 * asked. elementFitsContent_p turns that range into the height the lines need and stores it in
 * optimumHeight_m, so it has to run before setHeightToOptimum applies that height. Tables and the
 * layout controller are found through hostTextContent_m and are null without it.
 */
#include "layout/text/PFTextElement.h"

#include "kit/text/AttributedString.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "layout/elements/MQParentView.h"
#include "layout/pages/PFPage.h"
#include "layout/table/PFTableContent.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextContentSurroundings.h"
#include "page/table/MQImageDataCell.h"

#include <cmath>

namespace {

// Drops the fraction towards zero, so 13.8 becomes 13.
float truncated(qreal value)
{
    return float(std::trunc(value));
}

} // namespace

PFTextElement *PFTextElement::makePFTextElement()
{
    return new PFTextElement(QRectF());
}

PFTextElement::PFTextElement(const QRectF &frame) : MQFlowTextView(frame, nullptr, Start::Lightweight, true)
{
    // The container is a member, made after the view: the view takes it
    // once it exists.
    setTextContainer(&ownedContainer_m);
    // (The view draws no background by default.)
    textContainer()->setLineFragmentPadding(0.0);
    // Leaves size_m unset although the view already has a frame; the size is recorded by the first
    // setSize(), directly or through calculateTextRange().
    clearSavedValues();
    additionalHeightAvailable_m = 0.0f;
    // The flow view's active flag is separate from active_m, which starts false.
    // elementFitsContent_p reads the flow view's.
    flowSetActive(true);
    active_m = false;
    textRange_m = kit::Range(PFLayout::UnsetIndex_k, PFLayout::UnsetIndex_k);
    heightAdjuster_m = 0.0f;
    virtualY_m = PFLayout::Unset_k;
    flowSetDirty(false);
    optimumHeight_m = PFLayout::Unset_k;
}

PFTextElement::~PFTextElement()
{
    // The host is told first, so that it keeps no pointer to an element being destroyed.
    if (hostTextContent_m)
        hostTextContent_m->forgetElement(this);
    // The container leaves its chain and the view before it goes.
    if (kit::LayoutManager *manager = elementLayoutManager())
        manager->removeTextContainer(&ownedContainer_m);
    // Comes after the removal above, because elementLayoutManager() finds the manager through the
    // view's container. It is needed because ownedContainer_m is destroyed before the base view,
    // which would otherwise still point to it.
    setTextContainer(nullptr);
}

float PFTextElement::getHeightOfChar1(const kit::AttributedString &text)
{
    return PFTextContent::getHeightOfChar1(text);
}

// Null when the view has no container or the container is in no layout manager; callers must test
// for both.
kit::LayoutManager *PFTextElement::elementLayoutManager() const
{
    return textContainer() ? textContainer()->layoutManager() : nullptr;
}

QRectF PFTextElement::elementFrame() const
{
    return frame();
}

void PFTextElement::removeFromSuperview()
{
    MQParentView::removeFromSuperview(this);
}

// ---- Glyph range and sizes ---------------------------------------------------

kit::Range PFTextElement::textRange()
{
    // The location alone marks the cache as empty, so an empty range such as (0, 0) counts as
    // known and is not computed again.
    if (textRange_m.location == PFLayout::UnsetIndex_k)
        calculateTextRange();
    return textRange_m;
}

// Asks the layout manager even when a range is cached. It also records the frame size, which
// checkHeightEffectsRange later compares with, and resets the height adjuster.
kit::Range PFTextElement::calculateTextRange()
{
    kit::LayoutManager *manager = elementLayoutManager();
    textRange_m = manager ? manager->glyphRangeForTextContainer(textContainer()) : kit::Range(0, 0);
    // Turned into an empty range at the start, so that elementFitsContent_p takes its branch for
    // empty text rather than computing with a not-found index.
    if (textRange_m.isNotFound())
        textRange_m = kit::Range(0, 0);
    setSize();
    heightAdjuster_m = 0.0f;
    return textRange_m;
}

// Unlike clearSavedValues, keeps the recorded size, so later height checks still have something to
// compare with.
void PFTextElement::clearRangeSettings()
{
    textRange_m = kit::Range(PFLayout::UnsetIndex_k, PFLayout::UnsetIndex_k);
}

void PFTextElement::setSize()
{
    size_m = frame().size();
}

void PFTextElement::clearSavedValues()
{
    textRange_m = kit::Range(PFLayout::UnsetIndex_k, PFLayout::UnsetIndex_k);
    size_m = QSizeF(PFLayout::Unset_k, PFLayout::Unset_k);
}

void PFTextElement::setHeightToOptimum()
{
    const QRectF current = frame();
    // The container keeps the size the frame had before (the view leaves
    // its container alone when its frame changes).
    textContainer()->setSize(current.size());
    // Uses setFrame and not setElementFrame_p, which would shrink the container too. With a 200 x
    // 50 frame and an optimum of 36, the container stays 200 x 50 while the frame and size_m
    // become 200 x 36.
    setFrame(QRectF(current.topLeft(), QSizeF(current.width(), optimumHeight_m)));
    setSize();
}

void PFTextElement::checkHeightEffectsRange()
{
    kit::LayoutManager *manager = elementLayoutManager();
    // Only the frame's height is truncated: 39.9 against a recorded 40 gives 39 and clears the
    // range, and so does 39.5 against 39.5, at the cost of computing it again. The limit is two
    // containers because the trailing one has no element.
    if (truncated(frame().height()) < size_m.height() || (manager && manager->textContainers().size() > 2))
        clearRangeSettings();
}

float PFTextElement::heightOfElementtForGlyphAtIndex(qsizetype glyphIndex, kit::Range *effectiveRange)
{
    kit::LayoutManager *manager = elementLayoutManager();
    if (!manager) {
        if (effectiveRange)
            *effectiveRange = kit::Range(kit::NotFound, 0);
        return 0.0f;
    }
    kit::Range line(kit::NotFound, 0);
    const QRectF rect = manager->lineFragmentRectForGlyphAtIndex(glyphIndex, &line);
    if (effectiveRange)
        *effectiveRange = line;
    // The exact top: lines have fractional heights, and an element cut to
    // a top truncated to a whole point would lose the line above it.
    return float(rect.y());
}

// ---- Relations ------------------------------------------------------------------

PFTableContent *PFTextElement::parentRootTable() const
{
    if (!hostTextContent_m)
        return nullptr;
    PFTableContent *table = hostTextContent_m->containingTable_p();
    // The climb ends at the table that has no containing table; the guard ends it after 10000
    // steps should the chain ever loop.
    int guard = 0;
    while (table && guard++ < 10000) {
        PFTableContent *up = table->containingTable_p();
        if (!up)
            break;
        table = up;
    }
    return table;
}

PFRootTable *PFTextElement::containingRootTable() const
{
    PFTableContent *table = hostTextContent_m ? hostTextContent_m->containingTable() : nullptr;
    return table ? table->rootTable() : nullptr;
}

PFPageDisplayView *PFTextElement::parentPageView() const
{
    // Starts at the parent and climbs, so the innermost page view is found; an element outside any
    // page gives null.
    for (QGraphicsItem *item = parentItem(); item; item = item->parentItem()) {
        if (auto *page = dynamic_cast<PFPageDisplayView *>(item))
            return page;
    }
    return nullptr;
}

QString PFTextElement::description() const
{
    const QRectF f = frame();
    const QString frameText = QStringLiteral("{{%1, %2}, {%3, %4}}").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height());
    QString container = QStringLiteral("container:");
    Container *host = hostContainer_p();
    if (hostTextContent_m && host)
        container += hostTextContent_m->surroundings().cellDescription(host);
    else
        container += QStringLiteral("<PFLayoutController 0x%1>").arg(quintptr(layoutController_p()), 0, 16);
    // Both texts go in with one arg() call, so a percent sign inside the container's description
    // is not taken for a place marker.
    return QStringLiteral("<PFTextElement: 0x%1>, frame:%2 %3").arg(quintptr(this), 0, 16).arg(frameText, container);
}

void PFTextElement::setSelectedRange(kit::Range range, bool stillSelecting)
{
    // The storage is shared by all containers of the layout manager, so image cells shown by other
    // elements are updated too. They carry their new state before the view itself selects.
    if (kit::LayoutManager *manager = elementLayoutManager()) {
        if (manager->textStorage())
            MQImageDataCell::updateSelectionForImagesInMutableAttributedString(&manager->textStorage()->attributedString(),
                                                                              range);
    }
    MQFlowTextView::setSelectedRange(range, stillSelecting);
}

// ---- Element --------------------------------------------------------------------

void PFTextElement::setElementFrame_p(const QRectF &rect)
{
    // (The view leaves its container alone when its frame changes.)
    textContainer()->setSize(rect.size());
    // The frame is set before the check, which reads it to compare with the recorded height.
    setFrame(rect);
    checkHeightEffectsRange();
}

// `height` goes in as a wish and comes out as the result. If the lines need 36, Unset_k gives 36,
// 20 is raised to 36 and 50 stays 50. The answer is whether the frame already has exactly the
// resulting height; a null `height` only asks that and stores the optimum.
bool PFTextElement::elementFitsContent_p(float *height)
{
    const kit::Range range = textRange();
    kit::LayoutManager *manager = elementLayoutManager();
    float used = 0.0f;
    // True only for an empty range at the very start. An empty range further on, such as (120, 0),
    // goes to the branch below and is measured by glyph 119.
    if (range.location + range.length == 0) {
        PFTextElement *first = manager && !manager->textContainers().isEmpty()
                                   ? textElement(manager->textContainers().first())
                                   : nullptr;
        // Empty text still takes the height of one character, provided the first container's
        // element is active in the flow; otherwise the height used stays 0.
        if (first && first->flowIsActive() && manager->textStorage())
            used = truncated(getHeightOfChar1(manager->textStorage()->attributedString()));
    } else if (manager) {
        // The bottom of the last glyph's line is the height used: range (10, 5) looks at glyph 14,
        // and a line at 24 that is 13.8 high gives 37.8, truncated to 37.
        const QRectF line = manager->lineFragmentRectForGlyphAtIndex(range.location + range.length - 1);
        used = truncated(line.y() + line.height());
        // The empty line after a final line break counts when it lies in
        // this element; it can only follow the text's last glyph.
        kit::TextStorage *storage = manager->textStorage();
        // For "a" and a line feed the length is 2 and the character at 1 ends a paragraph, so the
        // extra line's height is added: 37 + 14.5 gives 51. The test for length 0 keeps the index
        // from becoming -1.
        const qsizetype length = storage ? storage->length() : 0;
        if (storage && range.end() == length
            && (length == 0 || kit::isParagraphSeparator(storage->string().at(length - 1)))
            && manager->extraLineFragmentTextContainer() == textContainer())
            used = truncated(used + manager->extraLineFragmentRect().height());
    }
    float h = height ? *height : PFLayout::Unset_k;
    if (h == PFLayout::Unset_k)
        h = used;
    else if (h < used && range.length != 0)
        h = used;
    if (height)
        *height = h;
    // Kept for setHeightToOptimum, also when the caller passed no `height`.
    optimumHeight_m = h;
    heightAdjuster_m = 0.0f;
    return float(frame().height()) == h;
}

void PFTextElement::setHeight_p(float height)
{
    const QRectF f = frame();
    setElementFrame_p(QRectF(f.x(), f.y(), f.width(), height));
}

// Goes through setElementFrame_p so that the container takes the new width as well; setting the
// frame alone would leave the lines broken at the old one.
void PFTextElement::setWidth_p(float width)
{
    const QRectF f = frame();
    setElementFrame_p(QRectF(f.x(), f.y(), width, f.height()));
}

QRectF PFTextElement::virtualRect_p() const
{
    QRectF rect = frame();
    if (virtualY_m != PFLayout::Unset_k) {
        // Moves the top and keeps the bottom: a frame at y 100 with height 50 and a virtual y of
        // 80 becomes y 80, height 70, still ending at 150. The adjuster added afterwards moves the
        // bottom, so 5 makes it 155.
        const qreal grow = rect.y() - virtualY_m;
        rect = QRectF(rect.x(), virtualY_m, rect.width(), rect.height() + grow);
    }
    rect.setHeight(rect.height() + heightAdjuster_m);
    return rect;
}

float PFTextElement::verticalOffset_p()
{
    if (!hostTextContent_m)
        return 0.0f;
    Container *cell = hostTextContent_m->container_p();
    if (!cell)
        return 0.0f;
    PFTextContentSurroundings &s = hostTextContent_m->surroundings();
    Content *firstContent = s.firstFlowActiveContent(cell);
    Element *first = firstContent ? firstContent->firstElementPlaced_p() : nullptr;
    // Only the first element placed in the cell gets an offset; the rest answer 0. When none is
    // placed yet, this one counts as the first.
    if (first && first != static_cast<Element *>(this))
        return 0.0f;
    // The element stands at the top of its slice unless the slice already has content in the
    // cell's columns. Without a containing slice it counts as being at the top.
    const bool busy = containingElement_m && s.doesColumnRangeHaveContent(containingElement_m, s.columnRange(cell));
    return s.verticalSeparationOfContentForCell(s.containingTable(cell), cell, !busy);
}

Container *PFTextElement::hostContainer_p() const
{
    return hostTextContent_m ? hostTextContent_m->container_p() : nullptr;
}

// Asks the outermost table, so the result is null while the content has no host or stands in no
// table.
PFLayoutController *PFTextElement::layoutController_p() const
{
    PFTableContent *root = parentRootTable();
    return root ? root->layoutController_p() : nullptr;
}

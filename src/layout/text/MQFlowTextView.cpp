/*
 * Shows one text container's share of a laid-out text as a graphics item and turns keys, mouse,
 * input methods and drops into edits and selections. Views of one layout manager share a single
 * selection, whose anchor, head and goal column are kept in the first of them, so code here goes
 * through firstTextView to reach it. With a flow controller set, mouse events, edits, clipboard
 * actions and plain caret moves are handed to it; without one the view changes its text storage
 * itself. An edit is followed by setSelectedRange, which also redraws the views. Code that needs
 * to know which end of the selection moves writes anchor and head again after that call.
 */
#include "layout/text/MQFlowTextView.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "layout/elements/MQParentView.h"
#include "layout/text/MQRulerView.h"
#include "page/render/MQHTMLRenderer.h"
#include "page/table/MQHorizRuleCell.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsScene>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyleHints>
#include <QStyleOptionGraphicsItem>
#include <QTextBoundaryFinder>

#include <atomic>
#include <cmath>
#include <utility>

using kit::Range;

namespace {

// Both switches hold for the whole process. Setting one repaints nothing, so a view follows it at
// its next drawing.
bool sDrawSelection = true;
bool sDrawInsertionPoints = true;

// The font "copy font" keeps for "paste font".
QVariantMap &copiedFontAttributes()
{
    // One map for the process, so a font copied in one view can be pasted in another. An empty map
    // means nothing has been copied.
    static QVariantMap attributes;
    return attributes;
}

const QStringList &fontAttributeNames()
{
    static const QStringList names = {kit::FontAttributeName, kit::KernAttributeName, kit::LigatureAttributeName,
                                      kit::BaselineOffsetAttributeName, kit::SuperscriptAttributeName,
                                      kit::UnderlineStyleAttributeName, kit::StrikethroughStyleAttributeName,
                                      kit::StrokeWidthAttributeName, kit::ShadowAttributeName,
                                      kit::ObliquenessAttributeName, kit::ExpansionAttributeName};
    return names;
}

quint64 nextSerialNumber()
{
    // Counting starts at 1. The numbers need to be distinct but order no other memory access, so
    // relaxed ordering is enough.
    static std::atomic<quint64> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

MQFlowTextView::MQFlowTextView(const QRectF &frame, kit::TextContainer *container, QGraphicsItem *parent)
    : MQFlowTextView(frame, container, Start::Real)
{
    // The parent is set last, when the view is complete, so that Qt's notice of the new parent
    // reaches this class's itemChange.
    if (parent)
        setParentItem(parent);
}

// Makes one of two kinds of view. A real one can take the focus and the mouse. The other clips to
// its shape and takes neither, so mouse presses pass it by.
MQFlowTextView::MQFlowTextView(const QRectF &frame, kit::TextContainer *container, Start start, bool isTextElement)
    : QGraphicsItem(nullptr), m_isTextElement(isTextElement)
{
    m_serialNumber = nextSerialNumber();
    // One change of the flags: Qt hands each to itemChange.
    const GraphicsItemFlags own = ItemAcceptsInputMethod | ItemUsesExtendedStyleOption;
    if (start == Start::Real) {
        setFlags(flags() | own | ItemIsFocusable);
        setAcceptedMouseButtons(Qt::AllButtons);
    } else {
        setFlags((flags() | own | ItemClipsToShape) & ~GraphicsItemFlags(ItemIsFocusable));
        setAcceptedMouseButtons(Qt::NoButton);
    }
    setAcceptDrops(true);
    setFrame(frame);
    setTextContainer(container);
}

QVariant MQFlowTextView::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Qt sends this notice after the change, so parentItem is already the new parent. A view moved
    // under some other item forgets its old parent view. A view still waiting to join gets no such
    // notice and keeps the pointer.
    if (change == ItemParentHasChanged && mParentView && parentItem() != mParentView)
        mParentView = nullptr;
    return QGraphicsItem::itemChange(change, value);
}

// Made on first use, so a view that needs none of these fields pays for one pointer only. Code
// that just wants to look tests m_extras first, because calling this creates the object.
MQFlowTextView::Extras &MQFlowTextView::extras()
{
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    return *m_extras;
}

// Created when somebody first asks for it. The places that emit test for the object and do nothing
// without it, so a view nobody listens to never builds one.
MQFlowTextViewSignals *MQFlowTextView::viewSignals()
{
    Extras &own = extras();
    if (!own.signalObject)
        own.signalObject = std::make_unique<MQFlowTextViewSignals>(this);
    return own.signalObject.get();
}

QTimer *MQFlowTextView::caretTimer()
{
    Extras &own = extras();
    if (!own.caretTimer) {
        own.caretTimer = std::make_unique<QTimer>();
        const int flash = QGuiApplication::styleHints()->cursorFlashTime();
        // Qt's flash time covers one full cycle, on and off, so the timer runs at half of it: 1000
        // ms gives a tick every 500 ms. A time of zero or less gives 500 ms as well.
        own.caretTimer->setInterval(flash > 0 ? flash / 2 : 500);
        // The timer goes with the view: it is its own context.
        QObject::connect(own.caretTimer.get(), &QTimer::timeout, own.caretTimer.get(),
                         [this] { setInsertionPointVisible(!m_caretOn); });
    }
    return own.caretTimer.get();
}

MQFlowTextView::~MQFlowTextView()
{
    // Pointers held to the view turn null, and nothing hears from it again.
    if (m_extras)
        m_extras->signalObject.reset();
    // The controller is told while the container and parent links are still in place.
    if (flowController_m)
        flowController_m->flowElementDestroyed(this);
    // The container may have been given to another view by now, and that link must survive.
    // Clearing it only when it points here keeps the container from holding a dangling pointer
    // without cutting off its new view.
    if (m_container && m_container->textView() == this)
        m_container->setTextView(nullptr);
    // A child item is forgotten by Qt's call to its parent as the item
    // goes; a lightweight child still waiting to join tells its parent.
    if (mParentView && parentItem() != mParentView)
        std::exchange(mParentView, nullptr)->waitingChildGoes(this);
}

void MQFlowTextView::setShouldDrawSelection(bool flag)
{
    sDrawSelection = flag;
}

bool MQFlowTextView::shouldDrawSelection()
{
    return sDrawSelection;
}

void MQFlowTextView::setShouldDrawInsertionPoints(bool flag)
{
    sDrawInsertionPoints = flag;
}

bool MQFlowTextView::shouldDrawInsertionPoints()
{
    return sDrawInsertionPoints;
}

// Keeps the link in both directions. The old container is released only if it still names this
// view, then the new one is told. Null is allowed and leaves the view without text.
void MQFlowTextView::setTextContainer(kit::TextContainer *container)
{
    if (m_container == container)
        return;
    if (m_container && m_container->textView() == this)
        m_container->setTextView(nullptr);
    m_container = container;
    if (m_container)
        m_container->setTextView(this);
    // A view in no scene and under no item has nothing to redraw yet (a
    // text element takes its container as it is made): Qt's update would
    // only look for effects to tell.
    if (scene() || parentItem())
        update();
}

// Null without a container. textStorage builds on this and is null if any link of the chain is
// missing, so callers test the result before they use it.
kit::LayoutManager *MQFlowTextView::layoutManager() const
{
    return m_container ? m_container->layoutManager() : nullptr;
}

kit::TextStorage *MQFlowTextView::textStorage() const
{
    kit::LayoutManager *manager = layoutManager();
    return manager ? manager->textStorage() : nullptr;
}

QList<MQFlowTextView *> MQFlowTextView::textViewsOfLayoutManager() const
{
    QList<MQFlowTextView *> views;
    kit::LayoutManager *manager = layoutManager();
    // Without a layout manager the view stands alone and is its own only entry. The same rule in
    // firstTextView lets such a view hold its own selection.
    if (!manager)
        return {const_cast<MQFlowTextView *>(this)};
    for (kit::TextContainer *container : manager->textContainers()) {
        // Containers whose text view is absent or of another kind are skipped.
        if (MQFlowTextView *view = ofContainer(container))
            views.append(view);
    }
    return views;
}

// Finds the view that holds the shared selection: the first container with a view of this class.
// It falls back to this view, so the result is never null.
MQFlowTextView *MQFlowTextView::firstTextView() const
{
    if (kit::LayoutManager *manager = layoutManager()) {
        for (kit::TextContainer *container : manager->textContainers()) {
            if (MQFlowTextView *view = ofContainer(container))
                return view;
        }
    }
    return const_cast<MQFlowTextView *>(this);
}

Range MQFlowTextView::visibleCharacterRange() const
{
    kit::LayoutManager *manager = layoutManager();
    if (!manager)
        return Range(0, 0);
    // A container that has not received any text answers "not found". Callers get an empty range
    // at 0 instead and need no extra test.
    const Range range = manager->glyphRangeForTextContainer(m_container);
    return range.isNotFound() ? Range(0, 0) : range;
}

// A negative width or height counts as 0. The container keeps its own size, which is not touched
// here.
void MQFlowTextView::setFrame(const QRectF &frame)
{
    const QSizeF size(std::max(0.0, frame.width()), std::max(0.0, frame.height()));
    if (size != m_size) {
        // Qt must hear of a new bounding rectangle before it changes, or its scene index and the
        // area to repaint go stale. A mere move does not need this.
        prepareGeometryChange();
        m_size = size;
    }
    setPos(frame.topLeft());
}

void MQFlowTextView::setFrameSize(QSizeF size)
{
    setFrame(QRectF(pos(), size));
}

// Clamps at reading time, because the text may have become shorter since the selection was set.
// Anchor 8 and head 3 give location 3 and length 5. If only 4 characters are left, the anchor
// counts as 4 and the length is 1.
Range MQFlowTextView::selectedRange() const
{
    const MQFlowTextView *first = firstTextView();
    const qsizetype length = textStorage() ? textStorage()->length() : 0;
    const qsizetype a = std::clamp<qsizetype>(first->m_anchor, 0, length);
    const qsizetype h = std::clamp<qsizetype>(first->m_head, 0, length);
    return Range(std::min(a, h), std::abs(h - a));
}

// Orders the two ends without clamping them. setSelectedRange does the clamping.
Range MQFlowTextView::selectionFor(qsizetype anchor, qsizetype head) const
{
    return Range(std::min(anchor, head), std::abs(head - anchor));
}

// Stores the range with the anchor at its start and the head at its end, so the direction of the
// selection is lost. Extending left from 5 to 4 leaves anchor 4 and head 5 here, and the caller
// then writes 5 and 4 back.
void MQFlowTextView::setSelectedRange(Range range, bool stillSelecting)
{
    Q_UNUSED(stillSelecting);
    const qsizetype length = textStorage() ? textStorage()->length() : 0;
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    // A negative length gives a caret at the start. An end beyond the text is pulled in: location
    // 5 and length 10 in a text of 8 characters selects 5 to 8.
    const qsizetype end = std::clamp<qsizetype>(range.length < 0 ? start : start + range.length, start, length);
    MQFlowTextView *first = firstTextView();
    first->m_anchor = start;
    first->m_head = end;
    m_goalX = -1.0;
    // The caret shows at once after a move, even if the timer had just switched it off.
    setInsertionPointVisible(true);
    redrawViewsOfLayoutManager();
    if (m_extras && m_extras->signalObject)
        emit m_extras->signalObject->selectionChanged();
}

// With a controller the selection may span several elements, so it counts as focused while any
// element is the responder. Otherwise the view's own focus decides.
bool MQFlowTextView::hasSelectionFocus() const
{
    if (flowController_m)
        return flowController_m->responder() != nullptr;
    return hasFocus();
}

QColor MQFlowTextView::selectionColor() const
{
    if (hasSelectionFocus()) {
        const QPalette palette = scene() ? scene()->palette() : QGuiApplication::palette();
        return palette.color(QPalette::Active, QPalette::Highlight);
    }
    // A light grey marks a selection that stays while the focus is elsewhere.
    return QColor::fromRgbF(0.83f, 0.83f, 0.83f, 1.0f);
}

void MQFlowTextView::setDrawsBackground(bool flag)
{
    m_drawsBackground = flag;
    update();
}

void MQFlowTextView::setBackgroundColor(const QColor &color)
{
    extras().backgroundColor = color;
    update();
}

void MQFlowTextView::setFrameVisible(bool visible)
{
    mDrawsFrame = visible;
    update();
}

void MQFlowTextView::setLinksActive(bool active)
{
    if (active == mActiveLinks)
        return;
    mActiveLinks = active;
    if (kit::TextStorage *storage = textStorage()) {
        // Told as a change of attributes with a length difference of 0, so the callback may
        // recolour or mark links but must not add or remove characters.
        storage->edit(Range(0, storage->length()), 0, kit::TextStorage::EditedAttributes,
                      [active](kit::MutableAttributedString &text) {
                          MQHTMLRenderer::makeAnchorLinksActive(active, text);
                      });
    }
    setNeedsDisplay(true);
}

void MQFlowTextView::setShowTextColors(bool show)
{
    if (show == showTextColors_m)
        return;
    // Only the drawing changes: the text keeps its colours (and every edit
    // made meanwhile).
    showTextColors_m = show;
    update();
}

bool MQFlowTextView::isZoomed() const
{
    if (!scene())
        return false;
    // One view that scales the item is enough. The mapped width is compared, and the horizontal
    // factor as well for narrow items: a width of 0.5 at 101 percent grows by 0.005, below the
    // first threshold, but the factor of 1.01 is caught.
    for (QGraphicsView *view : scene()->views()) {
        const QTransform transform = deviceTransform(view->viewportTransform());
        const QRectF mapped = transform.mapRect(bounds());
        if (std::abs(mapped.width() - bounds().width()) > 0.01 || std::abs(transform.m11() - 1.0) > 1e-6)
            return true;
    }
    return false;
}

// The caret's rectangle in this view, or a null rectangle when the caret is not here.
QRectF MQFlowTextView::insertionPointRect() const
{
    kit::LayoutManager *manager = layoutManager();
    if (!manager)
        return QRectF();
    kit::TextContainer *container = nullptr;
    // The manager answers for the whole text and names the container the caret lies in. Only the
    // view of that container goes on, so the caret is not drawn twice when text flows through
    // several views.
    const QRectF rect = manager->insertionPointRect(selectedRange().location, &container);
    if (container != m_container)
        return QRectF();
    // The caret is one unit wide whatever width the manager gives. A rectangle of zero width but
    // some height is still a valid caret. Only one without any extent is dropped.
    return rect.isNull() && rect.height() <= 0 ? QRectF() : QRectF(rect.x(), rect.y(), 1.0, rect.height());
}

bool MQFlowTextView::shouldDrawInsertionPoint() const
{
    if (!sDrawInsertionPoints || !flowActive_m)
        return false;
    kit::TextStorage *storage = textStorage();
    // An empty element selected as a whole is shown filled with the selection colour, so it gets
    // no caret.
    if ((!storage || storage->length() == 0) && flowSelected_m)
        return false;
    if (isZoomed())
        return false;
    // A caret appears only for an empty selection in a focused view. This test also hides it on
    // focus loss, which is why focusOutEvent leaves m_caretOn alone.
    return hasFocus() && selectedRange().length == 0 && !insertionPointRect().isNull();
}

void MQFlowTextView::setInsertionPointVisible(bool on)
{
    if (on == m_caretOn)
        return;
    m_caretOn = on;
    const QRectF caret = insertionPointRect();
    // Repaints only around the caret, since this runs at every blink. The margin of one unit
    // covers a caret that falls between pixels.
    if (!caret.isNull())
        update(caret.adjusted(-1, -1, 1, 1));
}

// The flag is cleared by drawRect. Passing false clears it early but does not cancel a repaint Qt
// already has pending.
void MQFlowTextView::setNeedsDisplay(bool flag)
{
    mNeedsDisplay = flag;
    if (flag)
        update();
}

void MQFlowTextView::setNeedsDisplayInRect(const QRectF &rect)
{
    mNeedsDisplay = true;
    update(rect);
}

void MQFlowTextView::registerForDraggedTypes(const QStringList &types)
{
    Extras &own = extras();
    // The first registration stands. Later calls are ignored, even with other types.
    if (own.dragTypesRegistered)
        return;
    own.dragTypesRegistered = true;
    own.dragTypes = types;
    setAcceptDrops(true);
}

// Tells whether the view really has the focus afterwards. It needs a scene and the focusable flag,
// which rules out views made as the non-real kind.
bool MQFlowTextView::becomeFirstResponder()
{
    if (!(flags() & ItemIsFocusable) || !scene())
        return false;
    // The ruler takes the state this view keeps for it first.
    if (rulerView() && isRulerVisible() != mLazyRulerVisibility)
        toggleRuler();
    setFocus(Qt::OtherFocusReason);
    return hasFocus();
}

bool MQFlowTextView::resignFirstResponder()
{
    // Clearing the focus leads to focusOutEvent, which stops the caret timer and tells the
    // controller.
    if (hasFocus())
        clearFocus();
    return !hasFocus();
}

void MQFlowTextView::updateFontPanel()
{
    if (flowController_m)
        return;
    kit::TextStorage *storage = textStorage();
    if (!storage || storage->length() == 0)
        return;
    // A caret at the end of the text has no character after it, so the last one is used: with 5
    // characters and the caret at 5, the font at 4 is reported.
    const qsizetype at = std::min(selectedRange().location, storage->length() - 1);
    const QVariant font = storage->attribute(kit::FontAttributeName, at);
    if (m_extras && m_extras->signalObject)
        emit m_extras->signalObject->fontPanelUpdate(font.canConvert<QFont>() ? font.value<QFont>() : kit::defaultFont());
}

MQRulerView *MQFlowTextView::rulerView() const
{
    return MQRulerView::rulerOfScene(scene());
}

bool MQFlowTextView::isRulerVisible() const
{
    const MQRulerView *ruler = rulerView();
    return ruler && !ruler->isHidden();
}

void MQFlowTextView::toggleRuler()
{
    if (MQRulerView *ruler = rulerView()) {
        // Becoming the ruler's client happens in both directions, also when the ruler is being
        // hidden.
        ruler->setVisible(ruler->isHidden());
        ruler->setClient(this);
    }
}

void MQFlowTextView::focusInEvent(QFocusEvent *event)
{
    QGraphicsItem::focusInEvent(event);
    // becomeFirstResponder makes the same test before it sets the focus. The states then agree and
    // the ruler is not toggled twice. This one serves focus that arrives another way, such as by
    // the Tab key.
    if (rulerView() && isRulerVisible() != mLazyRulerVisibility)
        toggleRuler();
    if (MQRulerView *ruler = rulerView())
        ruler->setClient(this);
    // Set directly, without a repaint of its own, because all the views are redrawn at the end.
    // Starting the timer again gives the caret a full period before it first goes out.
    m_caretOn = true;
    caretTimer()->start();
    if (flowController_m)
        flowController_m->flowResponderChangedTo(this);
    redrawViewsOfLayoutManager();
}

void MQFlowTextView::focusOutEvent(QFocusEvent *event)
{
    QGraphicsItem::focusOutEvent(event);
    // Looks at the pointer instead of calling caretTimer, which would create a timer just to stop
    // it. The redraw below changes the selection to its unfocused colour.
    if (m_extras && m_extras->caretTimer)
        m_extras->caretTimer->stop();
    if (flowController_m)
        flowController_m->flowResponderChangedTo(nullptr);
    redrawViewsOfLayoutManager();
}

void MQFlowTextView::redrawViewsOfLayoutManager()
{
    // The selection may cover several containers, so a change in one view can alter what the
    // others show. This view is updated separately, as the list leaves it out if its container is
    // not among the manager's.
    for (MQFlowTextView *view : textViewsOfLayoutManager())
        view->update();
    update();
}

// ---------------------------------------------------------------- drawing

void MQFlowTextView::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    // The constructor sets ItemUsesExtendedStyleOption, which makes Qt put the part that needs
    // painting in exposedRect. Without that flag it would be the whole bounding rectangle.
    drawRect(painter, option ? option->exposedRect : bounds(), QPointF(0, 0));
}

// Paints in layers from the bottom up: view background, text backgrounds, highlights, selection,
// glyphs, frame, caret. A later layer covers an earlier one, so the order must stay. The rectangle
// is in the view's own coordinates, and origin moves the output, so the view can be drawn at
// another place.
void MQFlowTextView::drawRect(QPainter *painter, const QRectF &rect, const QPointF &origin)
{
    mNeedsDisplay = false;
    painter->save();
    auto fill = [&](const QRectF &r, const QColor &color) { painter->fillRect(r.translated(origin), color); };
    if (m_drawsBackground)
        fill(rect, backgroundColor());
    kit::LayoutManager *manager = layoutManager();
    kit::TextStorage *storage = textStorage();
    if (!manager || !storage) {
        // Must match the save above on this early way out as well, or the painter's state would
        // leak to the caller.
        painter->restore();
        return;
    }
    const Range glyphs = manager->glyphRangeForTextContainer(m_container);
    const Range chars = manager->characterRangeForGlyphRange(glyphs);
    const Range selected = selectedRange();
    // The selection belongs to the whole text. Only its overlap with this container's characters
    // is drawn here, and the neighbouring views draw the rest.
    const Range shown = kit::intersection(selected, chars);
    const kit::AttributedString &text = storage->attributedString();

    auto fillRuns = [&](const QString &name, const QColor *fixed) {
        if (chars.length == 0)
            return;
        text.enumerateAttribute(name, chars, [&](const QVariant &value, Range run, bool *) {
            if (!value.isValid())
                return;
            // A fixed colour is used for attributes that only mark a run, such as highlights. With
            // null, the attribute's value is itself the colour, and a value that is no valid
            // colour draws nothing.
            const QColor color = fixed ? *fixed : value.value<QColor>();
            if (!color.isValid())
                return;
            for (const QRectF &r : manager->rectsForCharacterRange(run, m_container)) {
                if (r.intersects(rect))
                    fill(r, color);
            }
        });
    };
    // Backgrounds follow the text-colour switch. Highlights do not, so they stay visible when text
    // colours are turned off.
    if (showTextColors_m)
        fillRuns(kit::BackgroundColorAttributeName, nullptr);
    const QColor yellow(Qt::yellow);
    fillRuns(MQHighlightAttributeName, &yellow);

    if (sDrawSelection && (firstTextView()->flowIsSelected() || shown.length > 0)) {
        const QColor color = selectionColor();
        // When the container's whole text is selected, or a selected element has no text, the
        // whole view is filled. Separate line rectangles would leave the margins and the space
        // below the text bare.
        if ((chars.length > 0 && shown.length == chars.length) || storage->length() == 0) {
            fill(bounds(), color);
        } else if (shown.length > 0) {
            const QList<QRectF> rects = manager->rectsForCharacterRange(shown, m_container, true);
            for (const QRectF &r : rects) {
                if (r.intersects(rect))
                    fill(r, color);
            }
            const qreal padding = m_container->lineFragmentPadding();
            if (!rects.isEmpty()) {
                const QRectF first = rects.first();
                // A selection that starts with the container's first character also covers the gap
                // before an indented first line, from the line padding on.
                if (shown.location == chars.location && first.x() > padding)
                    fill(QRectF(padding, first.y(), first.x() - padding, first.height()), color);
                if (selected.end() >= chars.end()) {
                    const QRectF last = rects.last();
                    // A selection that reaches the container's end fills the rest of the last line
                    // and then everything below it, to show that it goes on. With a view 200 wide,
                    // a padding of 5 and a last rectangle ending at 120, the strip is 75 wide.
                    const qreal width = bounds().width() - last.right() - padding;
                    if (width > 0)
                        fill(QRectF(last.right(), last.y(), width, last.height()), color);
                    if (last.bottom() < bounds().bottom())
                        fill(QRectF(0, last.bottom(), bounds().width(), bounds().bottom() - last.bottom()), color);
                }
            }
        }
    }

    // Rules in the text take their width from the view while the glyphs are drawn. The setting is
    // shared by all rule cells, so it is put back to 0 right afterwards, or rules drawn elsewhere
    // would take this view's width.
    MQHorizRuleCell::setOverrideHostWidth(float(bounds().width()));
    manager->drawGlyphsForGlyphRange(painter, glyphs, origin, showTextColors_m);
    MQHorizRuleCell::setOverrideHostWidth(0.0f);

    if (sDrawSelection && mDrawsFrame) {
        QPen pen(Qt::gray, 1.0);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // A pen one unit wide is centred on its line. Moving the line in by half a unit keeps the
        // whole stroke inside the view's bounds.
        painter->drawRect(bounds().adjusted(0.5, 0.5, -0.5, -0.5).translated(origin));
    }
    if (m_caretOn && shouldDrawInsertionPoint()) {
        const QRectF caret = insertionPointRect();
        if (!caret.isNull())
            fill(caret, Qt::black);
    }
    painter->restore();
}

// ---------------------------------------------------------------- actions

bool MQFlowTextView::textActionRelaysOut(MQTextAction action)
{
    // The actions listed change colour, alignment or underlining, or nothing in the text. The
    // default is true, so a newly added action counts as changing the layout until it is listed
    // here.
    switch (action) {
    case MQTextAction::SetSelectedTextAttributes:
    case MQTextAction::SetMarkedTextAttributes:
    case MQTextAction::ChangeColor:
    case MQTextAction::AlignLeft:
    case MQTextAction::AlignRight:
    case MQTextAction::AlignCenter:
    case MQTextAction::AlignJustified:
    case MQTextAction::Underline:
        return false;
    default:
        return true;
    }
}

// The controller gets the action together with the answer whether a new layout is needed. Without
// a controller the action applies to this view's text alone.
void MQFlowTextView::performTextAction(MQTextAction action, const QVariant &argument)
{
    if (flowController_m) {
        flowController_m->flowElementsPerformSelector(action, argument, true, textActionRelaysOut(action));
        return;
    }
    applyTextAction(action, argument);
}

// Deletes the selection, or the character before the caret when nothing is selected. At the start
// of the text it does nothing.
void MQFlowTextView::deleteBackward()
{
    if (flowController_m)
        return flowController_m->deleteBackward(this);
    kit::TextStorage *storage = textStorage();
    if (!storage)
        return;
    Range range = selectedRange();
    if (range.length == 0) {
        if (range.location == 0)
            return;
        // Deletes a whole visible character and not one code unit. With an e followed by a
        // combining accent and the caret at 2, the previous boundary is 0, so both units go. If no
        // boundary is found, one unit is taken.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, storage->string());
        finder.setPosition(range.location);
        const qsizetype previous = finder.toPreviousBoundary();
        const qsizetype from = previous < 0 ? range.location - 1 : previous;
        range = Range(from, range.location - from);
    }
    storage->deleteCharacters(range);
    setSelectedRange(Range(range.location, 0));
}

void MQFlowTextView::deleteForward()
{
    if (flowController_m)
        return flowController_m->deleteForward(this);
    kit::TextStorage *storage = textStorage();
    if (!storage)
        return;
    Range range = selectedRange();
    if (range.length == 0) {
        // A caret at the end has nothing after it. The step forward uses the same kind of boundary
        // as deleteBackward, so a surrogate pair is not split.
        if (range.location >= storage->length())
            return;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, storage->string());
        finder.setPosition(range.location);
        const qsizetype next = finder.toNextBoundary();
        range = Range(range.location, (next < 0 ? range.location + 1 : next) - range.location);
    }
    storage->deleteCharacters(range);
    setSelectedRange(Range(range.location, 0));
}

// Moves the head by one visible character. When extending, the anchor stays where it is; otherwise
// it follows the head and the selection closes.
void MQFlowTextView::moveCaret(int direction, bool extend)
{
    kit::TextStorage *storage = textStorage();
    if (!storage)
        return;
    MQFlowTextView *first = firstTextView();
    const Range range = selectedRange();
    qsizetype head = first->m_head;
    if (!extend && range.length > 0) {
        // A plain move with a selection only closes it and takes no step: for characters 3 to 7,
        // left puts the caret at 3 and right at 7.
        head = direction < 0 ? range.location : range.end();
    } else {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, storage->string());
        finder.setPosition(head);
        const qsizetype next = direction < 0 ? finder.toPreviousBoundary() : finder.toNextBoundary();
        if (next >= 0)
            head = next;
    }
    const qsizetype anchor = extend ? first->m_anchor : head;
    setSelectedRange(selectionFor(anchor, head));
    // Written again because setSelectedRange has put the anchor at the lower end. Without this, a
    // selection extended to the left would grow from the wrong end at the next key.
    first->m_anchor = anchor;
    first->m_head = head;
}

// Moves the head to the line above or below, into a neighbouring container where needed, at the
// horizontal position the run of moves began with.
void MQFlowTextView::moveVertically(int direction, bool extend)
{
    kit::LayoutManager *manager = layoutManager();
    kit::TextStorage *storage = textStorage();
    if (!manager || !storage)
        return;
    MQFlowTextView *first = firstTextView();
    const qsizetype head = first->m_head;
    kit::TextContainer *container = nullptr;
    const QRectF caret = manager->insertionPointRect(head, &container);
    // The goal is the x position to aim for. Going down from x 80 through a line that ends at 30,
    // the caret stops at 30 but returns to 80 on the next long line. A negative goal means none is
    // set, and the caret's own x is used.
    const qreal goal = first->m_goalX >= 0 ? first->m_goalX : caret.x();
    const QList<kit::TextContainer *> &containers = manager->textContainers();
    // The answer when there is no line in that direction: up from the first line goes to the start
    // of the text, down from the last to its end.
    qsizetype index = direction < 0 ? 0 : storage->length();
    int c = int(containers.indexOf(container));
    if (c >= 0) {
        QList<kit::LineFragment> lines = manager->lineFragmentsForTextContainer(container);
        int line = -1;
        for (int i = 0; i < lines.size(); ++i) {
            // Line ranges do not include their end, so a head at the end of the text lies in none
            // of them. The last line takes it.
            if (lines[i].glyphRange.contains(head) || (i == lines.size() - 1 && head >= lines[i].glyphRange.location))
                line = i;
        }
        if (line < 0 && direction > 0 && !lines.isEmpty())
            line = int(lines.size());   // on the extra line: nothing below
        int target = line + direction;
        // Leaves the container when the target lies outside its lines. Going down enters the next
        // one at its first line, going up enters the previous one at its last. A container without
        // lines keeps the target out of range, so the loop passes over it.
        while (c >= 0 && c < containers.size() && (target < 0 || target >= lines.size())) {
            c += direction;
            if (c < 0 || c >= containers.size())
                break;
            lines = manager->lineFragmentsForTextContainer(containers[c]);
            target = direction < 0 ? int(lines.size()) - 1 : 0;
        }
        if (c >= 0 && c < containers.size() && target >= 0 && target < lines.size()) {
            const qsizetype at = manager->characterIndexForPoint(QPointF(goal, lines[target].rect.center().y()),
                                                                 containers[c]);
            // Keeps the caret on the target line. For a line from 10 to 16 with its newline at 15,
            // the limit is 15, because 16 would already be the start of the next line. A line
            // without a separator at its end has the limit 16.
            if (at != kit::NotFound)
                index = std::min(at, lines[target].glyphRange.end() -
                                         (lines[target].glyphRange.end() > lines[target].glyphRange.location
                                                  && kit::isParagraphSeparator(storage->string().at(
                                                      lines[target].glyphRange.end() - 1))
                                              ? 1
                                              : 0));
        }
    }
    const qsizetype anchor = extend ? first->m_anchor : index;
    setSelectedRange(selectionFor(anchor, index));
    first->m_anchor = anchor;
    first->m_head = index;
    // Stored after setSelectedRange, which sets the goal to -1. Written earlier it would be lost,
    // and the caret would drift towards the ends of short lines.
    first->m_goalX = goal;
}

void MQFlowTextView::moveBackward()
{
    if (flowController_m)
        return flowController_m->moveBackward(this);
    moveCaret(-1, false);
}

void MQFlowTextView::moveForward()
{
    if (flowController_m)
        return flowController_m->moveForward(this);
    moveCaret(1, false);
}

void MQFlowTextView::moveUp()
{
    if (flowController_m)
        return flowController_m->moveUp(this);
    moveVertically(-1, false);
}

void MQFlowTextView::moveDown()
{
    if (flowController_m)
        return flowController_m->moveDown(this);
    moveVertically(1, false);
}

// The four moves that extend the selection do not ask the controller. They change the shared
// selection of this text directly.
void MQFlowTextView::moveBackwardAndModifySelection()
{
    moveCaret(-1, true);
}

void MQFlowTextView::moveForwardAndModifySelection()
{
    moveCaret(1, true);
}

void MQFlowTextView::moveUpAndModifySelection()
{
    moveVertically(-1, true);
}

void MQFlowTextView::moveDownAndModifySelection()
{
    moveVertically(1, true);
}

void MQFlowTextView::selectAll()
{
    if (flowController_m)
        return flowController_m->selectAll(this);
    if (kit::TextStorage *storage = textStorage())
        setSelectedRange(Range(0, storage->length()));
}

// Replaces the selection and puts the caret behind the new text. In "abcdef" with 2 to 5 selected,
// "X" gives "abXf" with the caret at 3. An empty selection makes it an insertion, an empty text a
// deletion.
void MQFlowTextView::replaceSelection(const QString &text)
{
    kit::TextStorage *storage = textStorage();
    if (!storage)
        return;
    const Range range = selectedRange();
    storage->replaceCharacters(range, text);
    setSelectedRange(Range(range.location + text.length(), 0));
}

void MQFlowTextView::insertText(const QString &text)
{
    if (flowController_m)
        return flowController_m->flowInsertText(text);
    replaceSelection(text);
}

void MQFlowTextView::copy()
{
    if (flowController_m)
        return flowController_m->flowCopy(this);
    kit::TextStorage *storage = textStorage();
    const Range range = selectedRange();
    // Without a controller only plain text is copied. An empty selection leaves the clipboard as
    // it was.
    if (storage && range.length > 0)
        QGuiApplication::clipboard()->setText(storage->string().mid(range.location, range.length));
}

void MQFlowTextView::cut()
{
    if (flowController_m)
        return flowController_m->flowCut(this);
    if (selectedRange().length == 0)
        return;
    // The copy must come first, since the replacement removes the selected text.
    copy();
    replaceSelection(QString());
}

void MQFlowTextView::paste()
{
    if (flowController_m)
        return flowController_m->flowPaste(this);
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        replaceSelection(text);
}

void MQFlowTextView::changeFont(const QVariant &argument)
{
    if (flowController_m)
        return flowController_m->flowChangeFont(argument);
    kit::TextStorage *storage = textStorage();
    const Range range = selectedRange();
    // Needs a selection and an argument that holds a font. With a caret alone nothing changes, and
    // no font is remembered for later typing.
    if (storage && range.length > 0 && argument.canConvert<QFont>())
        storage->addAttribute(kit::FontAttributeName, argument.value<QFont>(), range);
}

void MQFlowTextView::copyFont(const QVariant &argument)
{
    if (flowController_m)
        return flowController_m->flowCopyFont(argument);
    kit::TextStorage *storage = textStorage();
    if (!storage || storage->length() == 0)
        return;
    const qsizetype at = std::min(selectedRange().location, storage->length() - 1);
    const QVariantMap attributes = storage->attributesAtIndex(at);
    QVariantMap &copied = copiedFontAttributes();
    // Emptied first, so attributes of an earlier copy that the new character lacks do not linger.
    // The attributes come from the first selected character, or from the last one of the text when
    // the caret is at its end.
    copied.clear();
    for (const QString &name : fontAttributeNames()) {
        if (attributes.contains(name))
            copied.insert(name, attributes.value(name));
    }
}

// Applies one action to this view's own text. Character attributes go to the selection and have no
// effect on a caret. Alignment and paragraph style go to the whole paragraphs the selection
// touches, so they can also work from a caret.
void MQFlowTextView::applyTextAction(MQTextAction action, const QVariant &argument)
{
    kit::TextStorage *storage = textStorage();
    if (!storage)
        return;
    const Range range = selectedRange();
    const Range paragraphs = storage->attributedString().paragraphRange(range);
    // Gives the change function the present value of each run and stores its answer, so a
    // selection with mixed values keeps its differences: kerning of 0 and 2 loosened gives 1 and
    // 3. A run without the attribute passes an invalid value, which reads as 0. An invalid answer
    // removes the attribute.
    auto eachRun = [&](const QString &name, const std::function<QVariant(const QVariant &)> &change) {
        if (range.length == 0)
            return;
        // Groups the runs into one edit of the storage instead of one edit per run.
        storage->beginEditing();
        storage->attributedString().enumerateAttribute(name, range, [&](const QVariant &value, Range run, bool *) {
            const QVariant next = change(value);
            if (next.isValid())
                storage->addAttribute(name, next, run);
            else
                storage->removeAttribute(name, run);
        });
        storage->endEditing();
    };
    auto align = [&](kit::TextAlignment alignment) {
        if (paragraphs.length == 0)
            return;
        storage->beginEditing();
        storage->attributedString().enumerateAttribute(
            kit::ParagraphStyleAttributeName, paragraphs, [&](const QVariant &value, Range run, bool *) {
                // Starts from the run's own style, so indents, tabs and spacing survive and only
                // the alignment changes. A run without a style starts from the default one.
                kit::MutableParagraphStyle style(value.canConvert<kit::ParagraphStyle>()
                                                     ? value.value<kit::ParagraphStyle>()
                                                     : kit::ParagraphStyle::defaultParagraphStyle());
                style.setAlignment(alignment);
                storage->addAttribute(kit::ParagraphStyleAttributeName, QVariant::fromValue(kit::ParagraphStyle(style)),
                                      run);
            });
        storage->endEditing();
    };
    switch (action) {
    case MQTextAction::ChangeAttributes:
    case MQTextAction::SetSelectedTextAttributes:
    case MQTextAction::SetMarkedTextAttributes: {
        if (action != MQTextAction::ChangeAttributes)
            break;   // presentation of the selection only; the text does not change
        QVariantMap attributes = argument.toMap();
        if (attributes.contains(kit::ParagraphStyleAttributeName)) {
            if (paragraphs.length > 0)
                storage->addAttribute(kit::ParagraphStyleAttributeName,
                                      attributes.take(kit::ParagraphStyleAttributeName), paragraphs);
        }
        if (!attributes.isEmpty() && range.length > 0)
            storage->addAttributes(attributes, range);
        break;
    }
    case MQTextAction::TightenKerning:
    case MQTextAction::LoosenKerning: {
        const double step = action == MQTextAction::TightenKerning ? -1.0 : 1.0;
        // The result is stored even when it is 0, because an explicit 0 and a missing attribute
        // differ: a missing one stands for standard kerning, while 0 turns kerning off.
        eachRun(kit::KernAttributeName, [step](const QVariant &v) { return QVariant(v.toDouble() + step); });
        break;
    }
    case MQTextAction::UseStandardKerning:
        eachRun(kit::KernAttributeName, [](const QVariant &) { return QVariant(); });
        break;
    case MQTextAction::TurnOffKerning:
        eachRun(kit::KernAttributeName, [](const QVariant &) { return QVariant(0.0); });
        break;
    case MQTextAction::UseAllLigatures:
        // Ligatures follow the same pattern: 2 asks for all of them, 0 for none, and a missing
        // attribute for the standard ones.
        eachRun(kit::LigatureAttributeName, [](const QVariant &) { return QVariant(2); });
        break;
    case MQTextAction::UseStandardLigatures:
        eachRun(kit::LigatureAttributeName, [](const QVariant &) { return QVariant(); });
        break;
    case MQTextAction::TurnOffLigatures:
        eachRun(kit::LigatureAttributeName, [](const QVariant &) { return QVariant(0); });
        break;
    case MQTextAction::LowerBaseline:
    case MQTextAction::RaiseBaseline: {
        const double step = action == MQTextAction::LowerBaseline ? -1.0 : 1.0;
        eachRun(kit::BaselineOffsetAttributeName, [step](const QVariant &v) {
            const double next = v.toDouble() + step;
            // An offset that comes back to 0 is removed, since 0 is simply the normal baseline.
            // Raising once and lowering once leaves no trace in the text.
            return next == 0.0 ? QVariant() : QVariant(next);
        });
        break;
    }
    case MQTextAction::Subscript:
        if (range.length > 0)
            storage->subscriptRange(range);
        break;
    case MQTextAction::Superscript:
        if (range.length > 0)
            storage->superscriptRange(range);
        break;
    case MQTextAction::Unscript:
        if (range.length > 0)
            storage->unscriptRange(range);
        break;
    case MQTextAction::Outline: {
        // Outlined when the start of the selection is not, plain otherwise.
        const bool outlined = range.length > 0
            && storage->attribute(kit::StrokeWidthAttributeName, range.location).toDouble() > 0.0;
        eachRun(kit::StrokeWidthAttributeName,
                [outlined](const QVariant &) { return outlined ? QVariant() : QVariant(3.0); });
        break;
    }
    case MQTextAction::PasteFont:
        // Adds to what the text has. An attribute the copied character did not carry is left on
        // the target as it is.
        if (range.length > 0 && !copiedFontAttributes().isEmpty())
            storage->addAttributes(copiedFontAttributes(), range);
        break;
    case MQTextAction::ChangeColor:
        if (range.length > 0) {
            const QColor color = argument.value<QColor>();
            if (color.isValid())
                storage->addAttribute(kit::ForegroundColorAttributeName, color, range);
            else
                storage->removeAttribute(kit::ForegroundColorAttributeName, range);
        }
        break;
    case MQTextAction::AlignLeft: align(kit::TextAlignment::Left); break;
    case MQTextAction::AlignRight: align(kit::TextAlignment::Right); break;
    case MQTextAction::AlignCenter: align(kit::TextAlignment::Center); break;
    case MQTextAction::AlignJustified: align(kit::TextAlignment::Justified); break;
    case MQTextAction::Underline: {
        // The first selected character decides for the whole selection, so a mixed selection comes
        // out uniform. Only the low byte is tested: a value with nothing but higher bits set does
        // not count as underlined.
        const bool underlined = range.length > 0
            && (storage->attribute(kit::UnderlineStyleAttributeName, range.location).toInt() & 0xFF) != 0;
        eachRun(kit::UnderlineStyleAttributeName, [underlined](const QVariant &) {
            return underlined ? QVariant() : QVariant(int(kit::UnderlineStyleSingle));
        });
        break;
    }
    }
    redrawViewsOfLayoutManager();
}

// ---------------------------------------------------------------- events

void MQFlowTextView::keyPressEvent(QKeyEvent *event)
{
    // Checked before the bindings, so that with a controller these two keys scroll and do not move
    // the caret. With a modifier held they fall through to the code below.
    if (flowController_m && event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Home)
            return flowController_m->flowScrollHome();
        if (event->key() == Qt::Key_End)
            return flowController_m->flowScrollEnd();
    }
    // The standard keys of the platform, mapped to the actions.
    struct Binding
    {
        QKeySequence::StandardKey key;
        void (MQFlowTextView::*action)();
    };
    // Which keys match comes from the platform. The table is searched in order and the first match
    // wins, so an entry placed earlier takes precedence over a later one for the same key.
    static const Binding bindings[] = {
        {QKeySequence::Copy, &MQFlowTextView::copy},
        {QKeySequence::Cut, &MQFlowTextView::cut},
        {QKeySequence::Paste, &MQFlowTextView::paste},
        {QKeySequence::SelectAll, &MQFlowTextView::selectAll},
        {QKeySequence::Delete, &MQFlowTextView::deleteForward},
        {QKeySequence::Backspace, &MQFlowTextView::deleteBackward},
        {QKeySequence::MoveToPreviousChar, &MQFlowTextView::moveBackward},
        {QKeySequence::MoveToNextChar, &MQFlowTextView::moveForward},
        {QKeySequence::MoveToPreviousLine, &MQFlowTextView::moveUp},
        {QKeySequence::MoveToNextLine, &MQFlowTextView::moveDown},
        {QKeySequence::SelectPreviousChar, &MQFlowTextView::moveBackwardAndModifySelection},
        {QKeySequence::SelectNextChar, &MQFlowTextView::moveForwardAndModifySelection},
        {QKeySequence::SelectPreviousLine, &MQFlowTextView::moveUpAndModifySelection},
        {QKeySequence::SelectNextLine, &MQFlowTextView::moveDownAndModifySelection},
    };
    for (const Binding &binding : bindings) {
        if (event->matches(binding.key)) {
            (this->*binding.action)();
            event->accept();
            return;
        }
    }
    switch (event->key()) {
    // Catches a backspace whose modifiers kept it from matching the standard key above.
    case Qt::Key_Backspace:
        deleteBackward();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        insertText(QStringLiteral("\n"));
        return;
    case Qt::Key_Tab:
        insertText(QStringLiteral("\t"));
        return;
    case Qt::Key_Home:
    case Qt::Key_End: {
        // Without a controller: the start or end of the text.
        if (kit::TextStorage *storage = textStorage()) {
            const qsizetype at = event->key() == Qt::Key_Home ? 0 : storage->length();
            const bool extend = event->modifiers() & Qt::ShiftModifier;
            MQFlowTextView *first = firstTextView();
            const qsizetype anchor = extend ? first->m_anchor : at;
            // The same pattern as in moveCaret: the range is set first, then anchor and head.
            // Shift and Home from 7 selects 0 to 7 with the head at 0, so a further extension
            // moves the start.
            setSelectedRange(selectionFor(anchor, at));
            first->m_anchor = anchor;
            first->m_head = at;
        }
        return;
    }
    default:
        break;
    }
    const QString text = event->text();
    // Control and Meta combinations are commands and must not type their letter. Alt is let
    // through because some keyboard layouts need it for ordinary characters. Control characters
    // fail the print test.
    if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        && text.at(0).isPrint()) {
        insertText(text);
        return;
    }
    // Keys without a use here go to Qt's default, which ignores the event so that a parent item
    // can have it.
    QGraphicsItem::keyPressEvent(event);
}

void MQFlowTextView::inputMethodEvent(QInputMethodEvent *event)
{
    // Only finished text enters the storage. Text still being composed is not shown in the view.
    if (!event->commitString().isEmpty())
        insertText(event->commitString());
    event->accept();
}

QVariant MQFlowTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return insertionPointRect();
    case Qt::ImCursorPosition:
    // Counted from this container's first character, because the surrounding text below holds only
    // that part. With a container that starts at 100 and a selection at 130, the answer is 30,
    // which is the right index into that string.
    case Qt::ImAnchorPosition: return int(selectedRange().location - visibleCharacterRange().location);
    case Qt::ImSurroundingText: {
        const Range range = visibleCharacterRange();
        return textStorage() ? textStorage()->string().mid(range.location, range.length) : QString();
    }
    default: return QGraphicsItem::inputMethodQuery(query);
    }
}

qsizetype MQFlowTextView::characterIndexAt(QPointF point) const
{
    kit::LayoutManager *manager = layoutManager();
    if (!manager)
        return 0;
    const qsizetype index = manager->characterIndexForPoint(point, m_container);
    // A point that hits no character gives the container's first one, so a caller can use the
    // result as a position without a further test.
    return index == kit::NotFound ? visibleCharacterRange().location : index;
}

void MQFlowTextView::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (flowController_m) {
        flowController_m->mouseDown(this, event);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        // An ignored press goes on to the item below. An accepted one makes this view the mouse
        // grabber, so it receives the moves and the release that follow.
        event->ignore();
        return;
    }
    becomeFirstResponder();
    const qsizetype at = characterIndexAt(event->pos());
    MQFlowTextView *first = firstTextView();
    // With Shift the old anchor stays and the selection stretches to the click. Otherwise the
    // click sets both ends and leaves a caret.
    const qsizetype anchor = (event->modifiers() & Qt::ShiftModifier) ? first->m_anchor : at;
    setSelectedRange(selectionFor(anchor, at), true);
    first->m_anchor = anchor;
    first->m_head = at;
    m_mouseSelecting = true;
    event->accept();
}

void MQFlowTextView::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (flowController_m) {
        flowController_m->mouseDragged(this, event);
        return;
    }
    // Moves count only after a left press that began here.
    if (!m_mouseSelecting)
        return;
    const qsizetype at = characterIndexAt(event->pos());
    MQFlowTextView *first = firstTextView();
    // Read before setSelectedRange overwrites it with the lower end. Dragging from 10 back to 4
    // selects 4 to 10, and the anchor must be 10 again for the next move to turn around the same
    // point.
    const qsizetype anchor = first->m_anchor;
    setSelectedRange(selectionFor(anchor, at), true);
    first->m_anchor = anchor;
    first->m_head = at;
}

void MQFlowTextView::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (flowController_m) {
        flowController_m->mouseUp(this, event);
        return;
    }
    m_mouseSelecting = false;
}

// ---------------------------------------------------------------- drops

void MQFlowTextView::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    // With a controller the flow must be active and the controller must be able to paste the data.
    // A view on its own takes plain text only.
    const bool takes = flowController_m ? flowActive_m && MQFlowController::canPasteMimeData(mime)
                                        : mime && mime->hasText();
    if (takes)
        event->acceptProposedAction();
    else
        event->ignore();
}

void MQFlowTextView::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    // The decision is made afresh for every move, so it follows a change of the active state
    // during the drag.
    dragEnterEvent(event);
}

void MQFlowTextView::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (flowController_m) {
        flowController_m->flowDrop(this, event->pos(), mime);
    } else if (mime && mime->hasText()) {
        // The text goes in where it is dropped. The empty range set first closes the old
        // selection, so the drop inserts and replaces nothing.
        setSelectedRange(Range(characterIndexAt(event->pos()), 0));
        replaceSelection(mime->text());
    }
    event->acceptProposedAction();
}

/*
 * Turns left-button presses, drags and releases into a text selection that can span many text
 * views, and follows a link when press and release nearly coincide. Events arrive from a view, or
 * through eventFilter for empty scene space, and become mouseDownAt, mouseDraggedTo and mouseUpAt;
 * the last two do nothing unless a press has set mTracking. A press sets the anchor and drags move
 * the other end, then setRealFromSelectionVars puts the ends in order and runs either the
 * traditional or the marquee pass. That pass writes character ranges into the head views and
 * answers with the view that should become responder.
 */
#include "layout/text/MQFlowController.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "kit/url/Url.h"
#include "layout/elements/MQParentView.h"
#include "layout/elements/PFMarqueeView.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/text/MQFlowTextView.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QLineF>
#include <QScrollBar>
#include <QStyleHints>

#include <cmath>
#include <limits>

using kit::Range;

namespace {

// An index that names no element: larger than every flow index, so that a
// missing end sorts last.
constexpr qsizetype kNoElement = std::numeric_limits<qsizetype>::max();

// The links a click may follow: only the schemes a user means to open from
// a captured page.
bool isFollowableLink(const QUrl &url)
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                     QStringLiteral("mailto"), QStringLiteral("file")};
    // The list holds lower-case names, so the scheme is lowered before the lookup. A relative URL
    // has an empty scheme and is refused here.
    return url.isValid() && schemes.contains(url.scheme().toLower());
}

std::optional<QUrl> linkValue(const QVariant &value)
{
    // A QUrl goes through its encoded text, so both kinds of stored value are parsed by the same
    // kit::urlFromString. Any other type gives no link.
    if (value.metaType().id() == QMetaType::QUrl)
        return kit::urlFromString(QString::fromUtf8(value.toUrl().toEncoded()));
    if (value.metaType().id() == QMetaType::QString)
        return kit::urlFromString(value.toString());
    return std::nullopt;
}

} // namespace

// The event handlers: a left-button gesture on a view or on the document's
// empty space. Clicks are counted here: a view gets a double-click event
// for the second press but nothing marks the third.

void MQFlowController::mouseDown(MQFlowTextView *view, QGraphicsSceneMouseEvent *event)
{
    if (!event || event->button() != Qt::LeftButton)
        return;
    const qint64 now = mClickClock ? mClickClock() : mClickElapsed.elapsed();
    const QPointF point = event->scenePos();
    const QStyleHints *hints = QGuiApplication::styleHints();
    // A negative mLastClickTime means no press has been counted yet. Time and distance are
    // measured from the previous press, not the first: with an interval of 400 ms, presses on one
    // spot at 0, 300 and 650 ms count 1, 2 and 3, although the third is 650 ms after the first.
    const bool again = mLastClickTime >= 0 && now - mLastClickTime <= hints->mouseDoubleClickInterval()
                       && QLineF(point, mLastClickPoint).length() <= hints->startDragDistance();
    mClickCount = again ? mClickCount + 1 : 1;
    mLastClickTime = now;
    mLastClickPoint = point;
    mouseDownAt(view, point, event->modifiers(), mClickCount);
}

void MQFlowController::mouseDragged(MQFlowTextView *view, QGraphicsSceneMouseEvent *event)
{
    Q_UNUSED(view);
    if (!event || !mTracking)
        return;
    mouseDraggedTo(event->scenePos());
}

void MQFlowController::mouseUp(MQFlowTextView *view, QGraphicsSceneMouseEvent *event)
{
    Q_UNUSED(view);
    if (!event || event->button() != Qt::LeftButton || !mTracking)
        return;
    mouseUpAt(event->scenePos());
}

// Gestures on the document's empty space: between pages, in the margins,
// on a page's background. Presses over a text view go to the view (which
// hands them on); others no item would take start a gesture here.

bool MQFlowController::isEmptySpaceAt(QPointF scenePoint) const
{
    if (!mWatchedScene)
        return false;
    // Looks at everything stacked under the point, not just the top item, so a text view below a
    // plain decoration still rules out empty space.
    for (QGraphicsItem *item : mWatchedScene->items(scenePoint)) {
        if (!item->isVisible() || !item->isEnabled())
            continue;
        if (MQFlowTextView::fromItem(item))
            return false;
        // Widgets and movable or selectable items have their own use for a press. What remains,
        // such as a plain background shape, counts as empty.
        if (item->isWidget() || (item->flags() & (QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable)))
            return false;
    }
    return true;
}

// Returning true keeps the event from the scene. A gesture that began here owns the moves and
// releases that follow, until the left button comes up; without one, they pass through untouched.
bool MQFlowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != mWatchedScene || mDetached)
        return false;
    switch (event->type()) {
    case QEvent::GraphicsSceneMousePress:
    // Qt delivers the second press of a pair as a double-click event in place of a press, so both
    // start a gesture and mouseDown does the counting.
    case QEvent::GraphicsSceneMouseDoubleClick: {
        auto *mouse = static_cast<QGraphicsSceneMouseEvent *>(event);
        // While an item holds the mouse grab, the press belongs to that item even if the pointer
        // is over empty space.
        if (mouse->button() != Qt::LeftButton || mouseGrabbed() || !isEmptySpaceAt(mouse->scenePos()))
            return false;
        mEmptySpaceGesture = true;
        mouseDown(nullptr, mouse);
        mouse->accept();
        return true;
    }
    case QEvent::GraphicsSceneMouseMove:
        if (!mEmptySpaceGesture)
            return false;
        mouseDragged(nullptr, static_cast<QGraphicsSceneMouseEvent *>(event));
        event->accept();
        return true;
    case QEvent::GraphicsSceneMouseRelease: {
        if (!mEmptySpaceGesture)
            return false;
        auto *mouse = static_cast<QGraphicsSceneMouseEvent *>(event);
        // Another button released during the gesture is swallowed but doesn't end it.
        if (mouse->button() == Qt::LeftButton) {
            mEmptySpaceGesture = false;
            mouseUp(nullptr, mouse);
        }
        mouse->accept();
        return true;
    }
    default: return false;
    }
}

bool MQFlowController::mouseGrabbed() const
{
    return mWatchedScene && mWatchedScene->mouseGrabberItem();
}

// The gesture.

void MQFlowController::mouseDownAt(MQFlowTextView *view, QPointF scenePoint, Qt::KeyboardModifiers modifiers,
                                   int clickCount)
{
    Q_UNUSED(view);
    // A gesture whose end never came (the grab was lost) ends now.
    if (mTracking)
        mouseUpAt(mMouseEndPoint);

    mTracking = true;
    mClickCount = clickCount;
    // This switch is static, so it acts on all text views at once; mouseUpAt turns it back on.
    MQFlowTextView::setShouldDrawInsertionPoints(false);
    const int mode = selectionMode();
    const bool traditional = mode == TraditionalMode;
    QPointF point;
    // In traditional mode a press outside the views snaps to a nearby one. In the other modes it
    // hits nothing, and hit is null.
    MQFlowTextView *hit = overReferenceSubviewFromEvent(scenePoint, traditional, &point);
    // The link test looks at the view the mouse went down in, not at one the
    // hit test snapped to.
    mMouseDownView = traditional ? overReferenceSubviewFromEvent(scenePoint, false, nullptr) : hit;

    const bool shift = modifiers & Qt::ShiftModifier;
    // With Shift held, the marquee pass starts from the present selection on each step and adds to
    // it; otherwise it starts from nothing. mouseUpAt clears this again.
    mStartingSelectionInfo = shift ? currentSelectionInfo() : MQSelectionInfo();
    mMouseBeginPoint = scenePoint;
    mMouseEndPoint = scenePoint;

    // The cursor stays as it is for the gesture, unless a marquee step
    // changes it.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QCursor current = cursorForMode(mode);
        if (hit && hit->hasCursor() && mMouseDownView == hit)
            current = hit->cursor();
        // Override cursors form a stack. mCursorPushed records that this gesture pushed one, so
        // that mouseUpAt pops exactly one.
        QGuiApplication::setOverrideCursor(current);
        mCursorPushed = true;
    }

    if (!traditional && mReferenceView && mReferenceView->scene()) {
        // Any earlier marquee must go first, as the pointer to it is about to be replaced. The new
        // one has an empty frame until the marquee pass sets it.
        removeMarquee();
        mMarquee = new PFMarqueeView(QRectF());
        mMarqueeScene = mReferenceView->scene();
        mMarqueeScene->addItem(mMarquee);
    }

    if (!mAutoscrollTimer.isActive())
        mAutoscrollTimer.start();
    // Keeps doAutoScroll idle until the first drag has recorded a pointer position.
    mHasLastDrag = false;

    if (!hit) {
        mSelectionViewStart = nullptr;
    } else {
        forceNewResponder(hit);
        hit->setNeedsDisplay(true);
        const qsizetype c = characterIndexAtPoint(hit, point);
        if (!shift) {
            setSelectionVars(hit, c, hit, c);
        } else if (headView(hit) == headView(mSelectionViewStart) && headView(hit) == headView(mSelectionViewEnd)) {
            // Shift-click in the text that holds both ends: the selection
            // grows to the click from its end farther away, as in any text
            // view, and the gesture goes on (drags extend it further).
            const Range range = headView(hit)->selectedRange();
            // With 10 to 20 selected, a click at 4 gives 4 to 20 and one at 25 gives 10 to 25.
            // Inside the range, a click at 18 is 8 from the start and 2 from the end, so 10 stays
            // and the result is 10 to 18. A click at 15 is a tie, which keeps the end: 15 to 20.
            qsizetype anchor;
            if (c <= range.location)
                anchor = range.end();
            else if (c >= range.end())
                anchor = range.location;
            else
                anchor = (c - range.location) > (range.end() - c) ? range.location : range.end();
            setSelectionVars(hit, anchor, hit, c);
        } else {
            auto flowIndex = [this](MQFlowTextView *v) {
                const qsizetype index = indexOfElement(v);
                return index < 0 ? kNoElement : index;
            };
            // Distance is counted in elements, not characters. With ends in elements 2 and 6 and a
            // click in 3, the distances are 1 and 3, so the end in 6 becomes the anchor and the
            // click the moving end. The two are then in reverse order, which
            // setRealFromSelectionVars sorts out.
            const qsizetype hitIndex = flowIndex(hit);
            const auto distance = [hitIndex](qsizetype index) {
                return index == kNoElement ? kNoElement : std::abs(hitIndex - index);
            };
            // The end farther from the click stays as the anchor.
            if (distance(flowIndex(mSelectionViewStart)) < distance(flowIndex(mSelectionViewEnd))) {
                mSelectionViewStart = mSelectionViewEnd;
                mSelectionStart = mSelectionEnd;
            }
            mSelectionViewEnd = hit;
            mSelectionEnd = c;
        }
    }

    setRealFromSelectionVars();
    if (mMarquee)
        mMarquee->update();
}

void MQFlowController::mouseDraggedTo(QPointF scenePoint)
{
    if (!mTracking)
        return;
    // Only the moving end changes; the anchor stays in mSelectionViewStart and mSelectionStart for
    // the whole gesture.
    setSelectionEndFromEvent(scenePoint);
    MQFlowTextView *view = setRealFromSelectionVars();
    if (view && view != mSelectionResponder)
        forceNewResponder(view);
    mHasLastDrag = true;
    // Kept in viewport coordinates, because the scene point under a resting pointer changes as the
    // document scrolls.
    mLastDragViewportPoint = mReferenceView ? QPointF(mReferenceView->mapFromScene(scenePoint)) : scenePoint;
}

void MQFlowController::doAutoScroll()
{
    if (!mTracking || !mHasLastDrag || !mReferenceView)
        return;
    // The pointer stays where it is over the viewport; scrolling moves the
    // document under it.
    const QPoint viewportPoint = mLastDragViewportPoint.toPoint();
    const QRect visible = mReferenceView->viewport()->rect();
    if (visible.contains(viewportPoint))
        return;
    QScrollBar *horizontal = mReferenceView->horizontalScrollBar();
    QScrollBar *vertical = mReferenceView->verticalScrollBar();
    const int oldX = horizontal->value();
    const int oldY = vertical->value();
    // The scroll step equals the distance outside the viewport, so the farther out the pointer is,
    // the faster it goes. QRect::right() is the last pixel inside: with a viewport 800 wide it is
    // 799, and a pointer at 815 scrolls by 16.
    int dx = 0;
    int dy = 0;
    if (viewportPoint.x() < visible.left())
        dx = viewportPoint.x() - visible.left();
    else if (viewportPoint.x() > visible.right())
        dx = viewportPoint.x() - visible.right();
    if (viewportPoint.y() < visible.top())
        dy = viewportPoint.y() - visible.top();
    else if (viewportPoint.y() > visible.bottom())
        dy = viewportPoint.y() - visible.bottom();
    horizontal->setValue(oldX + dx);
    vertical->setValue(oldY + dy);
    // The scroll bars clamp their values, so at the document's edge nothing moves and the
    // selection needs no new pass.
    if (horizontal->value() == oldX && vertical->value() == oldY)
        return;
    // This stores the same viewport point again, so the next call goes on scrolling while the
    // pointer stays outside.
    mouseDraggedTo(mReferenceView->mapToScene(viewportPoint));
}

void MQFlowController::mouseUpAt(QPointF scenePoint)
{
    if (!mTracking)
        return;
    // Cleared before anything else, so a further mouseUpAt or doAutoScroll call during the steps
    // below returns at once.
    mTracking = false;
    if (mCursorPushed) {
        QGuiApplication::restoreOverrideCursor();
        mCursorPushed = false;
    }
    MQFlowTextView::setShouldDrawInsertionPoints(true);

    MQFlowTextView *first = firstElementWithSelection();
    if (!first)
        first = mSelectionResponder;
    if (first) {
        forceNewResponder(first);
        // One text can be laid out through several containers, so the views of all its containers
        // are kept, not only the first.
        QList<QGraphicsItem *> keep;
        if (kit::LayoutManager *manager = first->layoutManager()) {
            const QList<kit::TextContainer *> containers = manager->textContainers();
            for (qsizetype i = containers.size() - 1; i >= 0; --i) {
                if (MQFlowTextView *flowView = MQFlowTextView::ofContainer(containers[i]))
                    keep.append(flowView);
            }
        } else {
            keep.append(first);
        }
        MQParentView::demoteAllExceptViews(keep);
    }

    mAutoscrollTimer.stop();
    mHasLastDrag = false;

    // Only a single click applies the release point. For a double or later click the selection
    // stays as the press and drags left it.
    if (mClickCount < 2) {
        setSelectionEndFromEvent(scenePoint);
        if (MQFlowTextView *view = setRealFromSelectionVars()) {
            forceNewResponder(view);
            view->setInsertionPointVisible(true);
            if (view->hasFocus())
                view->caretTimer()->start();
        }
        normalizeSelection();
        // When text is selected, the view where the selection begins takes over as responder from
        // the view under the pointer.
        MQFlowTextView *beginning = textViewBeginningSelection();
        if (beginning && beginning->selectedRange().length != 0)
            forceNewResponder(beginning);
    }

    updateFontPanel();
    if (mDelegate) {
        mDelegate->flowSelectionDidChange(this);
        // Tested again because the call just before may have cleared the delegate.
        if (mDelegate)
            mDelegate->mouseUpInElement(mSelectionViewEnd);
    }

    if (mMarquee) {
        removeMarquee();
        if (mReferenceView)
            mReferenceView->viewport()->update();
    }

    // A double click turns the selection into a caret at its start, clears the other views and
    // enters edit mode. The test is for exactly 2, so a third click doesn't do it again.
    if (mClickCount == 2 && first) {
        first->setSelectedRange(Range(first->selectedRange().location, 0));
        first->flowSetSelected(false);
        flowDeselectAllButFirstResponder();
        beginEditModeWithAction(QStringLiteral(""));
    }

    mStartingSelectionInfo.clear();
    handleLinkClickiness();
}

void MQFlowController::removeMarquee()
{
    if (!mMarquee)
        return;
    // A scene that went away took its items, the marquee among them.
    if (mMarqueeScene) {
        if (QGraphicsScene *scene = mMarquee->scene())
            scene->removeItem(mMarquee);
        // removeItem hands ownership back to the caller, so the item must be deleted here. If the
        // scene is gone the item went with it, and a delete would be a second one.
        delete mMarquee;
    }
    mMarquee = nullptr;
    mMarqueeScene = nullptr;
}

// Hit testing.

bool MQFlowController::setSelectionEndFromEvent(QPointF scenePoint)
{
    mMouseEndPoint = scenePoint;
    QPointF point;
    MQFlowTextView *hit = overReferenceSubviewFromEvent(scenePoint, selectionMode() == TraditionalMode, &point);
    // With no hit the end view becomes null and mSelectionEnd keeps its old value;
    // setRealFromSelectionVars maps the null view to kNoElement.
    mSelectionViewEnd = hit;
    if (hit)
        mSelectionEnd = characterIndexAtPoint(hit, point);
    return true;
}

// Finds the active view at a scene point by the reference rectangles. With snap, a miss goes to
// the nearest view directly above, below or beside the point, and failing that to the start or end
// of the flow. adjustedPoint may be null; otherwise it gets the point, snapped if need be,
// relative to the view's top left corner. It isn't written when there is no hit.
MQFlowTextView *MQFlowController::overReferenceSubviewFromEvent(QPointF scenePoint, bool snap, QPointF *adjustedPoint)
{
    QPointF p = scenePoint;
    double best = 100000.0;
    qsizetype hit = -1;
    qsizetype candidate = -1;
    QPointF candidatePoint;
    qsizetype firstActive = -1;
    qsizetype lastActive = -1;
    for (qsizetype i = 0; i < mElements.size(); ++i) {
        if (!mElements[i]->flowIsActive())
            continue;
        if (firstActive < 0)
            firstActive = i;
        lastActive = i;
        const QRectF r = mReferenceRects.value(i);
        // Left and top edges count as inside, right and bottom don't, so a point on the border of
        // two touching views belongs to one only. A direct hit ends the search, whatever snap
        // candidate was found before.
        if (p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < r.y() + r.height()) {
            hit = i;
            break;
        }
        if (!snap)
            continue;
        // The point is in line with the view vertically. Above it, the snap goes to the first
        // corner, below it to the last, as text reads. For a view at x 100 to 300 and y 50 to 250,
        // a point at (200, 30) is 20 away and snaps to (101, 51).
        if (r.x() <= p.x() && p.x() <= r.x() + r.width()) {
            double d;
            QPointF snapPoint;
            if (r.y() > p.y()) {
                d = r.y() - p.y();
                snapPoint = QPointF(r.x() + 1.0, r.y() + 1.0);
            } else {
                d = p.y() - (r.y() + r.height());
                snapPoint = QPointF(r.x() + r.width() - 1.0, r.y() + r.height() - 1.0);
            }
            if (d < best) {
                best = d;
                candidate = i;
                candidatePoint = snapPoint;
            }
        }
        // The point is level with the view, so its height is kept and the hit stays on the same
        // line. For that same view, (320, 90) is 20 away and snaps to (299, 90). On equal
        // distances the earlier candidate wins, since the test is strict.
        if (r.y() <= p.y() && p.y() <= r.y() + r.height()) {
            double d;
            QPointF snapPoint;
            if (r.x() > p.x()) {
                d = r.x() - p.x();
                snapPoint = QPointF(r.x() + 1.0, p.y());
            } else {
                d = p.x() - (r.x() + r.width());
                snapPoint = QPointF(r.x() + r.width() - 1.0, p.y());
            }
            if (d < best) {
                best = d;
                candidate = i;
                candidatePoint = snapPoint;
            }
        }
    }
    if (snap && hit < 0) {
        if (candidate >= 0) {
            hit = candidate;
            p = candidatePoint;
        } else if (lastActive >= 0) {
            // The point lies diagonally off every active view. Down to the bottom of the last one
            // it means the start of the flow, and below that the end.
            const QRectF last = mReferenceRects.value(lastActive);
            if (p.y() <= last.y() + last.height()) {
                hit = firstActive;
                p = mReferenceRects.value(firstActive).topLeft();
            } else {
                hit = lastActive;
                p = QPointF(last.x() + last.width() - 1.0, last.y() + last.height() - 1.0);
            }
        }
    }
    if (hit < 0)
        return nullptr;
    if (adjustedPoint)
        *adjustedPoint = p - mReferenceRects.value(hit).topLeft();
    return mElements[hit];
}

// Answers with a position between characters, from 0 up to the text's length, so the result can be
// one past the last character and must not be used unchecked to read one.
qsizetype MQFlowController::characterIndexAtPoint(MQFlowTextView *view, QPointF point) const
{
    kit::LayoutManager *manager = view ? view->layoutManager() : nullptr;
    const kit::TextStorage *storage = view ? view->textStorage() : nullptr;
    if (!manager || !storage || storage->length() == 0)
        return 0;
    qreal fraction = 0.0;
    const qsizetype glyph = manager->glyphIndexForPoint(point, view->textContainer(), &fraction);
    if (glyph == kit::NotFound)
        return view->visibleCharacterRange().location;
    // Glyphs and characters need not match one to one, so the glyph index has to be mapped back.
    const qsizetype c = manager->characterRangeForGlyphRange(Range(glyph, 0)).location;
    // Past the middle of a glyph the position moves behind it: 0.7 on character 4 gives 5. A full
    // 1.0 does so only on the last character: in a text of 10, 1.0 on character 9 gives 10, but on
    // character 4 it stays 4.
    if (fraction > 0.5 && (c == storage->length() - 1 || fraction < 1.0))
        return c + 1;
    return c;
}

// Applying the ends.

MQFlowTextView *MQFlowController::setRealFromSelectionVars()
{
    auto flowIndex = [this](MQFlowTextView *v) {
        const qsizetype index = indexOfElement(v);
        return index < 0 ? kNoElement : index;
    };
    qsizetype s = flowIndex(mSelectionViewStart);
    qsizetype e = flowIndex(mSelectionViewEnd);
    qsizetype sc = mSelectionStart;
    qsizetype ec = mSelectionEnd;
    const bool traditional = selectionMode() == TraditionalMode;
    // Only the local copies are swapped, so the anchor survives for the next drag. Traditional
    // mode orders by place in the flow: an anchor in element 3 at 12 and a drag to element 1 at 4
    // give s 1, sc 4, e 3, ec 12. Marquee modes order by the height of the two mouse points.
    if (traditional ? e < s : mMouseBeginPoint.y() > mMouseEndPoint.y()) {
        std::swap(s, e);
        std::swap(sc, ec);
    }
    // Within one element the character positions decide, so the range built from them has no
    // negative length.
    if (s == e && sc > ec)
        std::swap(sc, ec);
    return traditional ? traditionalSelectStartElementIndex(s, sc, e, ec) : marqueeSelectStartElementIndex(s, sc, e, ec);
}

namespace {

// Whether the view's laid-out characters meet two ranges differently: then
// its share of the selection changed and it must be drawn again.
bool shareChanged(const MQFlowTextView *view, Range before, Range after)
{
    const Range own = view->visibleCharacterRange();
    const Range a = kit::intersection(before, own);
    const Range b = kit::intersection(after, own);
    // Two empty shares count as equal wherever they lie. For a view showing 100 to 200, a change
    // from 50–300 to 80–250 cuts to 100–200 both times, so nothing is redrawn.
    return a.length != b.length || (a.length != 0 && a.location != b.location);
}

} // namespace

MQFlowTextView *MQFlowController::answerOfSelectPass(MQFlowTextView *firstSelected, qsizetype startIndex)
{
    MQFlowTextView *answer = nullptr;
    // The present responder is preferred while it still has a selection, so focus doesn't jump
    // between views during a drag. The answer can be null if nothing is selected and startIndex
    // names no element.
    if (mSelectionResponder && elementHasSelection(mSelectionResponder))
        answer = mSelectionResponder;
    else if (firstSelected)
        answer = firstSelected;
    else if (startIndex >= 0 && startIndex < mElements.size())
        answer = mElements[startIndex];
    if (answer && !MQParentView::isInWindow(answer)) {
        if (MQParentView *parent = answer->parentView())
            parent->promoteToSubviewFromChild(answer);
    }
    return answer;
}

MQFlowTextView *MQFlowController::traditionalSelectStartElementIndex(qsizetype s, qsizetype sc, qsizetype e,
                                                                     qsizetype ec)
{
    if (mElements.isEmpty())
        return nullptr;
    // Ends on a content's later views count from its head view: character
    // indexes run through the whole content.
    auto headIndex = [this](qsizetype index) {
        if (index < 0 || index >= mElements.size())
            return kNoElement;
        const qsizetype head = indexOfElement(headView(mElements[index]));
        return head < 0 ? index : head;
    };
    // An end that names no element becomes kNoElement, beyond all indexes. If only e is missing,
    // the selection runs from s to the end of the flow; if both are, each active text collapses to
    // a caret.
    s = headIndex(s);
    e = headIndex(e);
    MQFlowTextView *firstSelected = nullptr;
    for (qsizetype i = 0; i < mElements.size(); ++i) {
        MQFlowTextView *x = mElements[i];
        if (!x->flowIsActive())
            continue;
        const bool was = x->flowIsSelected();
        x->flowSetSelected(s <= i && i <= e);
        if (isHeadView(x)) {
            const qsizetype length = x->textStorage() ? x->textStorage()->length() : 0;
            const Range current = x->selectedRange();
            Range next;
            // With s 1, sc 5, e 3, ec 4 and texts of 20 characters, element 1 gets 5 to 20,
            // element 2 all of its text and element 3 gets 0 to 4. Texts outside keep their
            // location with length 0.
            if (i < s || i > e) {
                next = Range(current.location, 0);
            } else if (s < i && i < e) {
                next = Range(0, length);
            } else if (i == s && s < e) {
                next = Range(sc, std::max<qsizetype>(0, length - sc));
            } else if (s < i && i == e) {
                next = Range(0, ec);
            } else {
                next = Range(sc, ec - sc);
                if (next.length == 0)
                    x->flowSetSelected(false);
            }
            // The redraw test compares old and new ranges, so it uses the value read before
            // setSelectedRange. An unchanged text is left alone, which keeps drags cheap.
            if (next != current) {
                const QList<MQFlowTextView *> views = x->textViewsOfLayoutManager();
                for (qsizetype v = views.size() - 1; v >= 0; --v) {
                    if (shareChanged(views[v], current, next))
                        views[v]->setNeedsDisplay(true);
                }
                x->setSelectedRange(next, true);
            }
            if (!firstSelected && x->selectedRange().length != 0) {
                // The view that shows where the selection begins.
                firstSelected = x;
                const qsizetype begin = x->selectedRange().location;
                for (MQFlowTextView *view : x->textViewsOfLayoutManager()) {
                    if (view->visibleCharacterRange().contains(begin)) {
                        firstSelected = view;
                        break;
                    }
                }
            }
        }
        // An empty text has no characters whose share could change, so its redraw depends on the
        // selected flag alone.
        if (elementTextIsEmpty(x) && x->flowIsSelected() != was)
            x->setNeedsDisplay(true);
    }
    return answerOfSelectPass(firstSelected, s == kNoElement ? -1 : s);
}

// Keys are read anew on each pass, so pressing one in mid-drag changes the mode at once. Control
// switches to touch, or from touch to hybrid; Alt or Meta does the same for enclose. With both
// held, the Control step never leaves enclose, so the second step always ends in enclose.
int MQFlowController::effectiveSelectionMode() const
{
    int mode = selectionMode();
    const Qt::KeyboardModifiers keys = mModifiersHook ? mModifiersHook() : QGuiApplication::queryKeyboardModifiers();
    if (keys & Qt::ControlModifier)
        mode = mode == TouchMode ? HybridMode : TouchMode;
    if (keys & (Qt::AltModifier | Qt::MetaModifier))
        mode = mode == EncloseMode ? HybridMode : EncloseMode;
    return mode;
}

MQFlowTextView *MQFlowController::marqueeSelectStartElementIndex(qsizetype s, qsizetype sc, qsizetype e,
                                                                 qsizetype ec)
{
    const int mode = effectiveSelectionMode();
    const bool hybrid = mode == HybridMode;
    const bool touching = mode != EncloseMode;

    QRectF marquee(std::min(mMouseBeginPoint.x(), mMouseEndPoint.x()), std::min(mMouseBeginPoint.y(), mMouseEndPoint.y()),
                   std::abs(mMouseEndPoint.x() - mMouseBeginPoint.x()),
                   std::abs(mMouseEndPoint.y() - mMouseBeginPoint.y()));
    // QRectF::intersects is false for a rectangle without width or height, so a plain click or a
    // straight drag needs at least 1 by 1 to touch anything.
    if (marquee.width() < 1.0)
        marquee.setWidth(1.0);
    if (marquee.height() < 1.0)
        marquee.setHeight(1.0);

    // Maps the serial number of a content's head view to the range it should have. It is filled
    // first and applied at the end, so each text is set at most once per pass.
    MQSelectionInfo working = mStartingSelectionInfo;
    bool textOnly = false;
    const bool validStart = s >= 0 && s < mElements.size();
    const bool validEnd = e >= 0 && e < mElements.size();
    MQFlowTextView *startHead = nullptr;
    MQFlowTextView *endHead = nullptr;
    if (hybrid) {
        startHead = validStart ? headView(mElements[s]) : nullptr;
        endHead = validEnd ? headView(mElements[e]) : nullptr;
        if (validStart && startHead == endHead) {
            textOnly = true;
            // The ends were ordered by height on the page, so in two views of one content sc can
            // still be larger than ec; min and abs put that right.
            working.insert(startHead->flowSerialNumber(), Range(std::min(sc, ec), std::abs(ec - sc)));
        } else {
            if (validStart) {
                const qsizetype length = startHead->textStorage() ? startHead->textStorage()->length() : 0;
                working.insert(startHead->flowSerialNumber(), Range(sc, std::max<qsizetype>(0, length - sc)));
            }
            if (validEnd)
                working.insert(endHead->flowSerialNumber(), Range(0, ec));
        }
    }

    // Touch pass.
    for (qsizetype i = 0; i < mElements.size(); ++i) {
        MQFlowTextView *x = mElements[i];
        if (!x->flowIsActive())
            continue;
        const QRectF r = mReferenceRects.value(i);
        const bool was = x->flowIsSelected();
        // Enclose mode takes only views wholly inside the marquee; the other modes also take those
        // it merely overlaps.
        const bool touched = marquee.contains(r) || (touching && marquee.intersects(r));
        x->flowSetSelected(touched);
        if (elementTextIsEmpty(x)) {
            if (touched != was)
                x->setNeedsDisplay(true);
        } else if (touched) {
            MQFlowTextView *head = headView(x);
            // The contents holding the two hybrid ends already have their partial ranges, which
            // the whole text must not replace. Any other touched view selects the full text of its
            // content, including the parts in views the marquee doesn't reach.
            if (head != startHead && head != endHead) {
                const Range whole(0, head->textStorage()->length());
                const quint64 key = head->flowSerialNumber();
                const auto it = working.find(key);
                if (it != working.end()) {
                    *it = kit::unionRange(whole, *it);
                } else {
                    working.insert(key, whole);
                    // Once another content joins, this is no longer a selection inside one text,
                    // so the rectangle and the marquee cursor come back.
                    textOnly = false;
                }
            }
        }
    }
    if (startHead)
        startHead->flowSetSelected(true);
    if (endHead)
        endHead->flowSetSelected(true);

    // Apply pass.
    MQFlowTextView *firstSelected = nullptr;
    for (MQFlowTextView *x : std::as_const(mElements)) {
        if (!x->flowIsActive() || elementTextIsEmpty(x) || !isHeadView(x))
            continue;
        const Range current = x->selectedRange();
        const auto it = working.constFind(x->flowSerialNumber());
        // A content missing from the map loses its selection but keeps its location as a caret.
        const Range next = it != working.constEnd() ? *it : Range(current.location, 0);
        if (next == current)
            continue;
        const QList<MQFlowTextView *> views = x->textViewsOfLayoutManager();
        for (qsizetype v = views.size() - 1; v >= 0; --v) {
            MQFlowTextView *view = views[v];
            const Range own = view->visibleCharacterRange();
            const Range b = kit::intersection(next, own);
            if (!firstSelected && b.length != 0)
                firstSelected = view;
            if (shareChanged(view, current, next))
                view->setNeedsDisplay(true);
            view->flowSetSelected(b.length != 0);
        }
        // Set after the loop, since the loop flags each view by its own share and the head stands
        // for the whole content, even when the selection lies only in later views.
        x->flowSetSelected(next.length != 0);
        x->setSelectedRange(next, true);
    }

    // Cursor and rectangle.
    QCursor cursor;
    bool hasCursor = true;
    switch (mode) {
    case TouchMode:
    case EncloseMode: cursor = marqueeCursor(mode); break;
    case HybridMode: cursor = textOnly ? QCursor(Qt::IBeamCursor) : marqueeCursor(mode); break;
    case TraditionalMode: cursor = QCursor(Qt::IBeamCursor); break;
    default: hasCursor = false;
    }
    if (hasCursor && mCursorPushed) {
        const QCursor *current = QGuiApplication::overrideCursor();
        // All bitmap cursors have the same shape value, so they are told apart by their pixmaps.
        // changeOverrideCursor replaces the top of the stack, so the single restore in mouseUpAt
        // still balances.
        if (!current || current->shape() != cursor.shape()
            || (cursor.shape() == Qt::BitmapCursor && current->pixmap().cacheKey() != cursor.pixmap().cacheKey()))
            QGuiApplication::changeOverrideCursor(cursor);
    }
    if (mMarquee) {
        // A selection within one text shows no rectangle, so the frame is emptied.
        mMarquee->setFrame(textOnly ? QRectF() : marquee);
        mMarquee->update();
    }
    mMarqueeTextOnly = textOnly;

    return answerOfSelectPass(firstSelected, validStart ? s : -1);
}

// Links.

void MQFlowController::handleLinkClickiness()
{
    const QPointF begin = mMouseBeginPoint;
    const QPointF end = mMouseEndPoint;
    // The release must lie within 2 units of the press, the upper bound excluded: for a press at x
    // 100, from 98 up to but not including 102. Only the two end points count, so a drag that
    // returns to its start still passes.
    if (!(end.x() >= begin.x() - 2.0 && end.x() < begin.x() + 2.0 && end.y() >= begin.y() - 2.0
          && end.y() < begin.y() + 2.0))
        return;
    MQFlowTextView *view = mMouseDownView;
    // The view may have left the flow since the press. One that is no longer an element has no
    // reference rectangle to measure from.
    if (!view || indexOfElement(view) < 0)
        return;
    kit::LayoutManager *manager = view->layoutManager();
    const kit::TextStorage *storage = view->textStorage();
    if (!manager || !storage || storage->length() == 0)
        return;
    const QPointF point = begin - referenceRectForElement(view).topLeft();
    qreal fraction = 0.0;
    const qsizetype glyph = manager->glyphIndexForPoint(point, view->textContainer(), &fraction);
    // The glyph lookup can answer with a near glyph for a point beside the text. A fraction
    // strictly between 0 and 1 is required, so a click beyond the end of a line doesn't open the
    // link there.
    if (glyph == kit::NotFound || !(fraction > 0.0 && fraction < 1.0))
        return;
    const qsizetype c = manager->characterRangeForGlyphRange(Range(glyph, 0)).location;
    if (c < 0 || c >= storage->length())
        return;
    const QVariant value = storage->attribute(kit::LinkAttributeName, c);
    if (!value.isValid())
        return;
    // Links come from captured pages: only the schemes a user opens from a
    // page go out (javascript:, data: and the rest do nothing).
    const std::optional<QUrl> url = linkValue(value);
    if (!url || !isFollowableLink(*url))
        return;
    if (mDelegate)
        mDelegate->didClickLinkURL(*url);
}

/*
 * Lays out a vertical column of thumbnail views and turns clicks on it into an index and a
 * fraction for the delegate. A caller clears the set, adds images, then tiles; tiling alone places
 * the views, computes the highlight regions, sizes the content and puts the scroll position back.
 * Three lists share the views: the current set, the set before it, whose views can be taken again
 * by image, and those on screen. A view is deleted once no list holds it. A resize of the viewport
 * tiles again, and scrolling reaches the delegate through the notification center.
 */
#include "document/PFThumbnailStrip.h"

#include "document/PFApplicationServices.h"
#include "document/PFThumbnailHighlightView.h"
#include "document/PFThumbnailView.h"
#include "kit/notify/NotificationCenter.h"
#include "util/PFScrollView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTopMargin = 6.0f;
constexpr float kGap = 12.0f;
constexpr float kLastGap = 6.0f;
// How far a highlight reaches beyond a thumbnail's top or bottom edge.
constexpr float kRegionOverhang = 2.0f;
// Where a release is looked up, below and right of where it was.
constexpr double kClickOffset = 7.0;
// Half the side of the square a press may move in and stay a click.
constexpr int kDragSlop = 2;

} // namespace

PFThumbnailDelegate::~PFThumbnailDelegate() = default;

PFThumbnailController::PFThumbnailController(QObject *parent) : QObject(parent)
{
    mScrollView = new PFScrollView;
    mScrollView->setObjectName(QStringLiteral("thumbnailStrip"));
    // The scroller is always there, so the thumbnails' width does not
    // change as the strip grows taller than its room.
    mScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mScrollView->setWidgetResizable(false);
    mScrollView->setBackgroundRole(QPalette::Base);
    mContentView = new QWidget;
    mContentView->setObjectName(QStringLiteral("thumbContentView"));
    // The same size tile() gives an empty set: no width, just the top margin.
    mContentView->resize(0, int(kTopMargin));
    mHighlightView = new PFThumbnailHighlightView(mContentView);
    mHighlightView->setGeometry(mContentView->rect());
    mScrollView->setWidget(mContentView);
    mViewport = mScrollView->viewport();
    // The filter watches the viewport for resizes, which lead through eventFilter() to a new
    // tiling at the new width.
    mViewport->installEventFilter(this);

    kit::NotificationCenter::defaultCenter().addObserver(this, PFVisibleRectDidChangeNotification,
                                                         mScrollView.data(),
                                                         [this](const kit::Notification &) {
                                                             thumbnailsVisibleRectChanged();
                                                         });
}

PFThumbnailController::~PFThumbnailController()
{
    // The registered callback holds a plain pointer to this object, so it must be gone before the
    // object is.
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    if (mScrollView) {
        if (mViewport)
            mViewport->removeEventFilter(this);
        // Never placed in a window: nobody else deletes it.
        if (!mScrollView->parent())
            delete mScrollView.data();
    }
}

PFScrollView *PFThumbnailController::scrollView() const
{
    return mScrollView;
}

QWidget *PFThumbnailController::thumbContentView() const
{
    return mContentView;
}

PFThumbnailHighlightView *PFThumbnailController::highlightView() const
{
    return mHighlightView;
}

QString PFThumbnailController::keyFor(const PFThumbnailDelegate *delegate)
{
    return PFApplicationServices::pointerString(delegate);
}

// Measured on the viewport, so the scroll bar's own width is already left out; 0 once the scroll
// view is gone.
float PFThumbnailController::contentWidth() const
{
    return mScrollView ? float(mScrollView->viewport()->width()) : 0.0f;
}

// False also while a parent is hidden, so a strip out of sight neither tiles again on a resize nor
// reports scrolling to its delegate.
bool PFThumbnailController::contentCanDraw() const
{
    return mContentView && mContentView->isVisible();
}

// Without a delegate the scroll view stops posting altogether.
void PFThumbnailController::updateNotificationsForDelegate()
{
    if (mScrollView)
        mScrollView->setPostsVisibleRectChangedNotifications(mDelegate && mDelegate->answersVisibleThumbnailsChanged());
}

// The delegate is kept as a plain pointer and not owned, so it has to be replaced, or set to null,
// before it is destroyed. The position saved here is picked up by the first tile() after the same
// delegate returns.
void PFThumbnailController::setDelegate(PFThumbnailDelegate *delegate)
{
    if (delegate == mDelegate)
        return;
    // Must come before the assignment: the key is made from the outgoing delegate's address, and
    // the strip still shows that delegate's thumbnails.
    if (mDelegate)
        mDelegateScrollPosns.insert(keyFor(mDelegate), thumbScrollPositionInfo());
    mDelegate = delegate;
    updateNotificationsForDelegate();
}

bool PFThumbnailController::hasSavedScrollPositionFor(const PFThumbnailDelegate *delegate) const
{
    return mDelegateScrollPosns.contains(keyFor(delegate));
}

void PFThumbnailController::setResponderReference(QWidget *responder)
{
    if (mHighlightView)
        mHighlightView->setResponderReference(responder);
}

// Building ------------------------------------------------------------------------

void PFThumbnailController::dropUnusedViews(const QList<PFThumbnailView *> &old)
{
    // A view none of the lists holds any more is gone (later: it may be the
    // one whose click is being handled).
    QSet<const PFThumbnailView *> held;
    // The shown views count as held as well: after clearThumbnails() they stay on screen until the
    // next tile() replaces them.
    for (const QList<PFThumbnailView *> *list : {&mThumbViews, &mOldThumbs, &mShownViews})
        for (const PFThumbnailView *view : *list)
            held.insert(view);
    for (PFThumbnailView *view : old) {
        if (!held.contains(view)) {
            // Deletion waits for the event loop, so until then the view is hidden and cut off from
            // the controller, and a late mouse event cannot reach it.
            view->hide();
            view->setNextResponder(nullptr);
            view->deleteLater();
        }
    }
}

// Moves the sets on by one generation: the current set becomes the old one, and the old one is
// released. The views on screen are left alone, so nothing changes visibly, and tile() can still
// read their geometry to find the scroll position again.
void PFThumbnailController::clearThumbnails()
{
    const QList<PFThumbnailView *> released = mOldThumbs;
    mOldThumbs = mThumbViews;
    mThumbViews.clear();
    mOldByImage.clear();
    for (PFThumbnailView *view : std::as_const(mOldThumbs)) {
        // Null images are not indexed, so a view without an image is never taken again;
        // addThumbnailImage() makes a new one for it.
        if (!view->image().isNull())
            mOldByImage[view->image().cacheKey()].append(view);
    }
    dropUnusedViews(released);
}

void PFThumbnailController::addThumbnailImage(const QImage &image, const QString &name,
                                              const QList<float> &highlights)
{
    PFThumbnailView *view = nullptr;
    // The same image as before keeps its view (and so the place the strip
    // finds again): the layout hands out one image until its page changes.
    // The last of the old views that shows it, and not taken yet.
    if (!image.isNull()) {
        const auto found = mOldByImage.find(image.cacheKey());
        if (found != mOldByImage.end() && !found.value().isEmpty()) {
            view = found.value().takeLast();
            if (found.value().isEmpty())
                mOldByImage.erase(found);
        }
    }
    if (!view) {
        view = PFThumbnailView::viewWithImage(image, contentWidth(), mContentView);
        // Kept hidden until tile() has given it a place; a child that was not hidden explicitly
        // would appear along with its parent.
        view->hide();
    }
    view->setHighlightFractions(highlights);
    view->setName(name);
    mThumbViews.append(view);
}

// Walks the set once from top to bottom with y as the running edge. Two thumbnails 126 high land
// at 6 and 6 + 126 + 12 = 144, and the content ends at 144 + 126 + 6 = 276. Highlight regions are
// gathered in the same pass because one may run on from a thumbnail into the next.
void PFThumbnailController::tile()
{
    if (!mContentView || !mHighlightView)
        return;
    const float width = contentWidth();
    float y = kTopMargin;
    mHighlightView->clearRegions();

    // The place to come back to: the delegate's saved one (used once), else
    // where the strip stands now.
    ScrollPosition restore;
    // Has to be read before any view is resized or moved, since thumbScrollPositionInfo() works
    // from the present geometry of the shown views.
    const QString key = mDelegate ? keyFor(mDelegate) : QString();
    if (mDelegate && mDelegateScrollPosns.contains(key))
        restore = mDelegateScrollPosns.take(key);
    else
        restore = thumbScrollPositionInfo();

    // Start of a region still open, or -1 for none. It lives outside the loop so that an end
    // beyond 1 carries over: (0.5, 2) on one thumbnail and (0, 0.5) on the next give a single
    // region from the middle of the first image to the middle of the second.
    float regionStart = -1.0f;
    QRect united;
    QList<PFThumbnailView *> keep;
    QSet<const PFThumbnailView *> shown(mShownViews.cbegin(), mShownViews.cend());
    const qsizetype count = mThumbViews.size();
    for (qsizetype i = 0; i < count; ++i) {
        PFThumbnailView *view = mThumbViews[i];
        // The width comes first, because it decides the height that moves y on.
        view->adaptFrameForWidth(width);
        view->move(0, int(y));
        // A view already on screen keeps its responder and visibility; only newcomers are
        // connected and shown.
        if (!shown.contains(view)) {
            view->setNextResponder(this);
            view->show();
            view->update();
        }
        keep.append(view);
        const float top = y;
        const float gap = i == count - 1 ? kLastGap : kGap;
        // Rounding each step keeps y a whole number, so the cast in move() drops nothing and the
        // regions line up with the views.
        y += std::round(float(view->height()) + gap);

        bool white = false;
        const QList<float> &fractions = view->highlightFractions();
        for (qsizetype k = 0; k + 1 < fractions.size(); k += 2) {
            const float a = fractions[k];
            const float b = fractions[k + 1];
            float start;
            if (regionStart >= 0.0f) {
                // A region carried on from an earlier pair.
                start = regionStart;
                white = true;
            } else if (a <= 0.0f) {
                // Starts above the whole view and not just above its image, so the region also
                // covers the label. That is why the name turns white; a region starting further
                // down leaves the label on the plain background.
                start = top - kRegionOverhang;
                white = true;
            } else {
                start = top + view->verticalPointForFraction(a);
            }
            regionStart = start;
            // Only an end within the image closes the region. For a view from 6 to 132, an end of
            // exactly 1 gives 132 + 2 = 134; y has already moved past the gap, hence the
            // subtraction.
            if (b <= 1.0f) {
                regionStart = -1.0f;
                const float end = b == 1.0f ? (y - gap) + kRegionOverhang : top + view->verticalPointForFraction(b);
                mHighlightView->addRegionFrom(start, end);
            }
        }
        view->setNameColor(white ? Qt::white : Qt::black);
        united |= view->geometry();
    }

    const QList<PFThumbnailView *> wereShown = mShownViews;
    const QSet<const PFThumbnailView *> kept(keep.cbegin(), keep.cend());
    // Views left over from the previous tiling are hidden first, and dropped only after
    // mShownViews has been replaced, since that list would otherwise still hold them.
    for (PFThumbnailView *view : wereShown) {
        if (!kept.contains(view))
            view->hide();
    }
    mShownViews = keep;
    dropUnusedViews(wereShown);

    const QSize contentSize = count == 0 ? QSize(0, int(kTopMargin)) : QSize(united.width(), int(y));
    mContentView->resize(contentSize);
    mHighlightView->setGeometry(QRect(QPoint(0, 0), contentSize));
    mHighlightView->lower();
    if (mScrollView) {
        // The scroll bar's range follows the new height at once, also while
        // the strip is hidden (its resize is only announced when shown).
        QScrollBar *bar = mScrollView->verticalScrollBar();
        bar->setRange(0, std::max(0, contentSize.height() - mScrollView->viewport()->height()));
        bar->setPageStep(mScrollView->viewport()->height());
    }

    // The indexes belonged to the set as it was framed. Until frameFromIndex() is called again,
    // adjustFloatingFrame() does nothing; a caller that tiles the same set again has to keep the
    // index and put it back.
    mStartFrameIndex = -1;
    mContentView->update();
    // Must follow the new scroll bar range, because a scroll bar clamps its value to the range it
    // has at that moment.
    setThumbScrollPositionFromInfo(restore);
    if (mScrollView)
        mScrollView->reflectScrolledClipView();
}

// Scroll positions ----------------------------------------------------------------

PFThumbnailController::ScrollPosition PFThumbnailController::thumbScrollPositionInfo() const
{
    ScrollPosition info;
    const QRectF visible = mScrollView ? QRectF(mScrollView->documentVisibleRect()) : QRectF();
    const float top = float(visible.top());
    if (top > 0.0f) {
        // From the last to the first: the topmost match is the one kept.
        for (auto it = mShownViews.crbegin(); it != mShownViews.crend(); ++it) {
            PFThumbnailView *view = *it;
            const QRectF frame(view->geometry());
            const float viewTop = float(frame.top());
            if (view->hasHighlightFractions() && frame.intersects(visible)) {
                info.highlightThumbImage = view->image().cacheKey();
                // One of the two values is set and the other stays -1. With the visible top at
                // 280, a view at 300 gives 20 pixels; a view at 250 that is 100 high gives a
                // fraction of 0.3.
                info.highlightPixelsFromTop = viewTop >= top ? viewTop - top : -1.0f;
                info.highlightFractionOffTop = viewTop < top ? (top - viewTop) / float(frame.height()) : -1.0f;
            }
            // Probes one point inside the visible area's top left corner. If that falls in a gap
            // between thumbnails, no view matches and the raw offset has to serve.
            if (frame.contains(QPointF(1.0, double(top) + 1.0))) {
                info.hasTopThumbView = true;
                info.topThumbView = view;
                info.topThumbFraction = (top - viewTop) / float(frame.height());
            }
        }
    }
    info.rawYPos = top;
    return info;
}

void PFThumbnailController::setThumbScrollPositionFromInfo(const ScrollPosition &info)
{
    float target = -1.0f;
    if (info.highlightThumbImage) {
        const float p = info.highlightPixelsFromTop;
        const float f = info.highlightFractionOffTop;
        for (auto it = mShownViews.crbegin(); it != mShownViews.crend() && target < 0.0f; ++it) {
            PFThumbnailView *view = *it;
            // Compared by image and not by view, so the place is found even when the thumbnail was
            // given a new view.
            if (!view->hasHighlightFractions() || view->image().cacheKey() != *info.highlightThumbImage)
                continue;
            if (p >= 0.0f)
                target = float(view->y()) - p;
            else if (f >= 0.0f)
                target = float(view->y()) + f * float(view->height());
        }
    }
    if (target < 0.0f && info.hasTopThumbView && info.topThumbView) {
        for (auto it = mShownViews.crbegin(); it != mShownViews.crend() && target < 0.0f; ++it) {
            if (*it == info.topThumbView.data())
                target = float((*it)->y()) + info.topThumbFraction * float((*it)->height());
        }
    }
    if (target < 0.0f)
        target = info.rawYPos;
    if (target >= 0.0f && mScrollView) {
        mScrollView->horizontalScrollBar()->setValue(0);
        mScrollView->verticalScrollBar()->setValue(int(std::lround(target)));
    }
}

// The visible region --------------------------------------------------------------

void PFThumbnailController::frameFromIndex(int startIndex, float startFraction, int endIndex, float endFraction)
{
    mStartFrameIndex = startIndex;
    mStartFrameFraction = startFraction;
    mEndFrameIndex = endIndex;
    mEndFrameFraction = endFraction;
    adjustFloatingFrame();
}

// Reads the views' positions, so it is only meaningful after tile(). Indexes outside the current
// set leave the band as it was.
void PFThumbnailController::adjustFloatingFrame()
{
    const int count = int(mThumbViews.size());
    if (mStartFrameIndex < 0 || mStartFrameIndex >= count || mEndFrameIndex < 0 || mEndFrameIndex >= count
        || !mHighlightView)
        return;
    const PFThumbnailView *start = mThumbViews[mStartFrameIndex];
    const PFThumbnailView *end = mThumbViews[mEndFrameIndex];
    mHighlightView->setFramedFrom(float(start->y()) + start->verticalPointForFraction(mStartFrameFraction),
                                  float(end->y()) + end->verticalPointForFraction(mEndFrameFraction));
}

void PFThumbnailController::ensureHighlightedRegionIsVisible()
{
    if (!mScrollView || !mHighlightView || mShownViews.isEmpty())
        return;
    const QRectF regions = mHighlightView->unionRegions();
    if (regions.height() <= 0.0)
        return;
    // ensureVisible() takes a point and margins around it, so the centre with half the size on
    // each side stands for the whole union: regions from 100 to 200 become the point 150 with a
    // margin of 50.
    const QPointF centre = regions.center();
    mScrollView->ensureVisible(int(centre.x()), int(centre.y()), int(regions.width() / 2),
                               int(regions.height() / 2));
}

PFThumbnailController::Range PFThumbnailController::rangeOfVisibleThumbnails() const
{
    Range range;
    if (!mScrollView)
        return range;
    const QRect visible = mScrollView->documentVisibleRect();
    int first = -1;
    int last = -1;
    for (int i = 0; i < int(mThumbViews.size()); ++i) {
        // Visibility is asked relative to the content, so the answer also holds while the whole
        // strip is hidden; views added but not yet tiled are left out.
        if (mThumbViews[i]->isVisibleTo(mContentView) && mThumbViews[i]->geometry().intersects(visible)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first >= 0) {
        range.location = first;
        // With thumbnails 3 to 5 in view this gives location 3 and length 2, not 3.
        range.length = last - first;
    }
    return range;
}

void PFThumbnailController::thumbnailsVisibleRectChanged()
{
    if (contentCanDraw() && mDelegate && mDelegate->answersVisibleThumbnailsChanged())
        mDelegate->visibleThumbnailsChanged();
}

void PFThumbnailController::thumbnailsScrollFrameChanged()
{
    if (!contentCanDraw())
        return;
    // tile() resets the start index, but the set is the same here, so the index is still good and
    // the band can be placed anew.
    const int startIndex = mStartFrameIndex;
    tile();
    mStartFrameIndex = startIndex;
    adjustFloatingFrame();
}

bool PFThumbnailController::eventFilter(QObject *watched, QEvent *event)
{
    // The strip's frame changed: its room is the viewport's, which the
    // scroll view has resized by now.
    // (The viewport is compared by its own guard: while the scroll view is
    // being deleted it is no longer one.)
    if (event->type() == QEvent::Resize && mViewport && watched == mViewport.data())
        thumbnailsScrollFrameChanged();
    // The event is passed on, so the viewport still handles its own resize.
    return QObject::eventFilter(watched, event);
}

// Clicks --------------------------------------------------------------------------

void PFThumbnailController::mouseDown(QMouseEvent *event)
{
    mIsDraggingSource = false;
    mMouseDownLocation = event->globalPosition().toPoint();
}

bool PFThumbnailController::mouseEventIsDrag(const QPoint &location) const
{
    // A move of 2 in either direction is still a click, 3 is a drag.
    return std::abs(location.x() - mMouseDownLocation.x()) > kDragSlop
           || std::abs(location.y() - mMouseDownLocation.y()) > kDragSlop;
}

void PFThumbnailController::mouseDragged(QMouseEvent *event)
{
    // Once set, the flag stays until the next press, so coming back to the starting point does not
    // turn a drag into a click.
    if (mouseEventIsDrag(event->globalPosition().toPoint()))
        mIsDraggingSource = true;
}

// Looks the view up by position among the shown views, then by index in the current set. A release
// at 140, in the gap before a view that starts at 144, is looked up at 147 and so counts for that
// view.
void PFThumbnailController::mouseUp(QMouseEvent *event)
{
    if (mIsDraggingSource || !mDelegate || !mDelegate->answersThumbnailClicked() || !mContentView)
        return;
    const QPointF inContent =
        mContentView->mapFromGlobal(event->globalPosition()) + QPointF(kClickOffset, kClickOffset);
    for (auto it = mShownViews.crbegin(); it != mShownViews.crend(); ++it) {
        PFThumbnailView *view = *it;
        if (!QRectF(view->geometry()).contains(inContent))
            continue;
        PFThumbnailClick click;
        click.index = int(mThumbViews.indexOf(view));
        // Between clearThumbnails() and tile() a view can be on screen without belonging to the
        // current set; such a click is dropped.
        if (click.index < 0)
            return;
        click.fraction = view->verticalFractionForPoint(inContent - QPointF(view->pos()));
        // The event is only lent: the pointer is good for the length of the delegate's call.
        click.mouseUp = event;
        mDelegate->thumbnailClickedWithParameters(click);
        // Leaves at once, because the delegate may have rebuilt the strip and so changed the list
        // being walked.
        return;
    }
}

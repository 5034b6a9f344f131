/*
 * Paints translucent overlays across the widget's full width: either a list of vertical regions
 * or, when there are none, a single framed band. It also follows a reference widget, and responder
 * notifications, application state changes and focus crossing the window's border all lead to one
 * check that repaints if the reference has the focus. When that check fails, it is tried once more
 * from the event loop.
 */
#include "document/PFThumbnailHighlightView.h"

#include "document/PFEntriesTableView.h"
#include "kit/notify/NotificationCenter.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

PFThumbnailHighlightView::PFThumbnailHighlightView(QWidget *parent) : QWidget(parent)
{
    // Presses go through to the strip's content.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { referenceResponderChanged(); });
}

PFThumbnailHighlightView::~PFThumbnailHighlightView()
{
    // The registered callback captures this object, so it must be gone before the object is. The
    // timer has no parent and is deleted by hand.
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    delete mDelayedResponderReactionTimer;
}

void PFThumbnailHighlightView::setResponderReference(QWidget *responder)
{
    // Returning here keeps the same widget from being observed twice.
    if (responder == mReferenceResponder)
        return;
    if (mReferenceResponder) {
        // A pending retry was meant for the old reference, so it is dropped with that widget's
        // observer before the pointer changes.
        delete mDelayedResponderReactionTimer;
        mDelayedResponderReactionTimer = nullptr;
        kit::NotificationCenter::defaultCenter().removeObserver(this, MQResponderStatusChangedNotification,
                                                                mReferenceResponder.data());
    }
    mReferenceResponder = responder;
    if (!responder)
        return;
    kit::NotificationCenter::defaultCenter().addObserver(this, MQResponderStatusChangedNotification, responder,
                                                         [this](const kit::Notification &) {
                                                             referenceResponderChanged();
                                                         });
    if (!mHaveAskedForWindowNotifications && responder->window())
        observeWindowOf(responder);
}

void PFThumbnailHighlightView::observeWindowOf(QWidget *responder)
{
    // Only the first reference that has a window is followed into it: its
    // window becoming or ceasing to be the active one shows as the focus
    // moving into or out of it.
    mHaveAskedForWindowNotifications = true;
    mObservedWindow = responder->window();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (!mObservedWindow)
            return;
        const bool oldThere = old && old->window() == mObservedWindow;
        const bool nowThere = now && now->window() == mObservedWindow;
        // Focus moving between two widgets of the window changes neither side and is ignored. A
        // null widget, as when the application loses focus, counts as outside.
        if (oldThere != nowThere)
            referenceResponderChanged();
    });
}

bool PFThumbnailHighlightView::responderReferenceActive() const
{
    QWidget *reference = mReferenceResponder;
    if (!reference)
        return false;
    QWidget *window = reference->window();
    // A window remembers its focus widget while inactive, so it must also be the active window.
    return window && window == QApplication::activeWindow() && window->focusWidget() == reference;
}

void PFThumbnailHighlightView::referenceResponderChanged()
{
    // While a retry is pending, further notifications are absorbed by it.
    if (!mReferenceResponder || mDelayedResponderReactionTimer)
        return;
    if (reactToResponderChange())
        return;
    mDelayedResponderReactionTimer = new QTimer;
    mDelayedResponderReactionTimer->setSingleShot(true);
    // The result is ignored here, so a failed retry does not start another timer.
    connect(mDelayedResponderReactionTimer, &QTimer::timeout, this, [this] { reactToResponderChange(); });
    mDelayedResponderReactionTimer->start(0);
}

bool PFThumbnailHighlightView::reactToResponderChange()
{
    if (mDelayedResponderReactionTimer) {
        // Called from the timer's own signal: deleted once it has returned.
        mDelayedResponderReactionTimer->deleteLater();
        mDelayedResponderReactionTimer = nullptr;
    }
    if (!responderReferenceActive())
        return false;
    update();
    return true;
}

void PFThumbnailHighlightView::clearRegions()
{
    mTops.clear();
    mHeights.clear();
}

void PFThumbnailHighlightView::addRegionFrom(float from, float to)
{
    mTops.append(from);
    // Tops and heights are parallel lists and must grow and be cleared together. Changing them
    // requests no repaint.
    mHeights.append(to - from);
}

QRectF PFThumbnailHighlightView::unionRegions() const
{
    QRectF united;
    // Uniting with the initial null rectangle yields the other one, so no regions give a null
    // result.
    for (qsizetype i = 0; i < mTops.size(); ++i)
        united |= QRectF(0.0, mTops[i], width(), mHeights[i]);
    return united;
}

QList<QRectF> PFThumbnailHighlightView::regionFillRects() const
{
    QList<QRectF> rects;
    // Whole-number edges avoid blended rows: a region from 10.25 to 30.75 has height 20.5 and
    // fills 11 to 31.
    for (qsizetype i = 0; i < mTops.size(); ++i)
        rects.append(QRectF(0.0, std::ceil(mTops[i]), width(), std::trunc(mHeights[i])));
    return rects;
}

QRectF PFThumbnailHighlightView::framedRect() const
{
    return QRectF(0.0, mFramedTop, width(), double(mFramedBottom) - double(mFramedTop));
}

void PFThumbnailHighlightView::setFramedFrom(float top, float bottom)
{
    if (top == mFramedTop && bottom == mFramedBottom)
        return;
    const QRectF before = framedRect();
    mFramedTop = top;
    mFramedBottom = bottom;
    const QRectF after = framedRect();
    // Covers the old band and the new one, normalized because either may be inverted. Moving from
    // 10.5–50.5 to 20.5–60.5 repaints 9 to 62, margin and outward rounding included.
    update(before.normalized().united(after.normalized()).adjusted(-1, -1, 1, 1).toAlignedRect());
}

QColor PFThumbnailHighlightView::regionColor()
{
    return QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.8f);
}

QColor PFThumbnailHighlightView::bandColor()
{
    return QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.35f);
}

void PFThumbnailHighlightView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRectF dirty(event->rect());
    // Regions take precedence over the band, and a band whose top is not above its bottom draws
    // nothing.
    if (!mTops.isEmpty()) {
        for (const QRectF &rect : regionFillRects()) {
            if (rect.intersects(dirty))
                painter.fillRect(rect, regionColor());
        }
    } else if (mFramedTop < mFramedBottom) {
        painter.fillRect(framedRect(), bandColor());
    }
}

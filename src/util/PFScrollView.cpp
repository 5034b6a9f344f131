/*
 * Turns scrolling, a resize of the view and a resize of its content into one notification. Each
 * overridden handler lets QScrollArea finish first and then calls reflectScrolledClipView(), so
 * observers that ask documentVisibleRect() see the new state. The notification itself carries no
 * rectangle.
 */
#include "util/PFScrollView.h"

#include "kit/notify/NotificationCenter.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>

PFScrollView::PFScrollView(QWidget *parent) : QScrollArea(parent)
{
}

PFScrollView::~PFScrollView() = default;

void PFScrollView::setPostsVisibleRectChangedNotifications(bool posts)
{
    mPostsVisibleRectChangedNotifications = posts;
}

bool PFScrollView::postsVisibleRectChangedNotifications() const
{
    return mPostsVisibleRectChangedNotifications;
}

QRect PFScrollView::documentVisibleRect() const
{
    const QWidget *content = widget();
    if (!content)
        return QRect();
    const QRect inViewport = viewport()->rect();
    // With a 300 by 200 viewport scrolled down by 50, tall content yields (0, 50) and 300 by 200.
    // Unscrolled content only 120 high is clipped to that height.
    return QRect(content->mapFrom(viewport(), inViewport.topLeft()), inViewport.size()).intersected(content->rect());
}

void PFScrollView::reflectScrolledClipView()
{
    if (mPostsVisibleRectChangedNotifications)
        kit::NotificationCenter::defaultCenter().postNotification(PFVisibleRectDidChangeNotification, this);
}

void PFScrollView::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    reflectScrolledClipView();
}

void PFScrollView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    reflectScrolledClipView();
}

bool PFScrollView::eventFilter(QObject *watched, QEvent *event)
{
    // The scroll area filters its content's events itself; a resize of the
    // content changes what is visible of it (a scroll moves it, and is
    // announced by scrollContentsBy).
    const bool result = QScrollArea::eventFilter(watched, event);
    // The null check matters when no content is set, since widget() is then null too.
    if (watched && watched == widget() && event->type() == QEvent::Resize)
        reflectScrolledClipView();
    return result;
}

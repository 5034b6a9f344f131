/*
 * Keeps input away from the document on two paths. Events that reach the overlay itself end in its
 * own handlers, while an application-wide event filter sees those bound for other widgets and
 * passes on what belongs to the allowed widget. A click on either path leads to
 * removeFromSuperview, which does its work once.
 */
#include "layout/edit/PFEditOverlayView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

PFEditOverlayView::PFEditOverlayView(QWidget *superview) : QWidget(superview)
{
    setObjectName(QStringLiteral("PFEditOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Taking drags (and refusing them) keeps them from the document under it.
    setAcceptDrops(true);
    if (superview)
        setGeometry(superview->rect());
    qApp->installEventFilter(this);
    show();
    raise();
}

PFEditOverlayView::~PFEditOverlayView()
{
    qApp->removeEventFilter(this);
}

QColor PFEditOverlayView::fillColor()
{
    // At half alpha a white page shows as about 0.9 and black text as about 0.4.
    return QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.5f);
}

void PFEditOverlayView::removeFromSuperview()
{
    if (mRemoved)
        return;
    // Set before the delegate is told, so a delegate that calls back into this method returns at
    // once.
    mRemoved = true;
    if (mDelegate)
        mDelegate->willRemoveFromSuperview(this);
    qApp->removeEventFilter(this);
    hide();
    // Deletion is deferred because the caller may be this object's own mouse handler or event
    // filter, still running.
    deleteLater();
}

void PFEditOverlayView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), fillColor());
}

void PFEditOverlayView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    removeFromSuperview();
}

void PFEditOverlayView::wheelEvent(QWheelEvent *event)
{
    // The document under the editor does not scroll away from it.
    event->accept();
}

void PFEditOverlayView::dragEnterEvent(QDragEnterEvent *event)
{
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void PFEditOverlayView::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void PFEditOverlayView::dropEvent(QDropEvent *event)
{
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

bool PFEditOverlayView::isInside(const QObject *object, const QWidget *widget) const
{
    // The widget counts as inside itself; with no allowed widget nothing is inside.
    for (const QObject *o = object; o && widget; o = o->parent()) {
        if (o == widget)
            return true;
    }
    return false;
}

bool PFEditOverlayView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        return false;
    }
    if (mRemoved || !isVisible())
        return false;
    switch (event->type()) {
    case QEvent::Shortcut:
        // The window's shortcuts wait while the editor has it; other
        // windows keep theirs.
        if (QApplication::activeWindow() == window() && !isInside(watched, mAllowedWidget))
            return true;
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // The native window object sees a press first; it is no QWidget and passes. Presses on the
        // overlay are left to mousePressEvent.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget == this || widget->window() != window() || isInside(widget, mAllowedWidget))
            return false;
        // Anywhere else in the window counts as a click on the overlay.
        removeFromSuperview();
        // The press is swallowed, so a button clicked outside the panel does not act as well.
        return true;
    }
    default:
        return false;
    }
}

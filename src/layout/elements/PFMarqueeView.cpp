/*
 * Draws a selection band as a plain scene item whose position holds the frame's corner and whose
 * size is kept apart, so moving it needs no geometry change.
 */
#include "layout/elements/PFMarqueeView.h"

#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>

PFMarqueeView::PFMarqueeView(const QRectF &frame, QGraphicsItem *parent) : QGraphicsItem(parent), mSize(frame.size())
{
    setPos(frame.topLeft());
    setZValue(kMarqueeZValue);
    // Mouse presses pass through to the items underneath.
    setAcceptedMouseButtons(Qt::NoButton);
}

void PFMarqueeView::setFrame(const QRectF &frame)
{
    if (frame.size() != mSize) {
        // Qt needs this before the bounding rectangle changes, or stale areas stay in the scene's
        // index.
        prepareGeometryChange();
        mSize = frame.size();
    }
    setPos(frame.topLeft());
}

void PFMarqueeView::drawRect(QPainter *painter, const QRectF &rect)
{
    if (!painter || mSize.isEmpty())
        return;
    painter->save();
    painter->fillRect(rect, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.25f));
    QPen pen(QColor::fromRgbF(0.85f, 0.85f, 0.85f, 1.0f));
    pen.setWidthF(1.0);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(boundingRect().adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

void PFMarqueeView::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    drawRect(painter, option ? option->exposedRect : boundingRect());
}

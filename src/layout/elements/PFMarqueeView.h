#pragma once

// The rubber band shown while the user drags a selection rectangle across
// the pages: an item above the pages in the document's scene, filled with a
// translucent grey and edged with a one-point light-grey line inside its
// frame. The selection controller adds it with a zero frame, sets its frame
// while the mouse is dragged and removes it when the gesture ends.

#include <QGraphicsItem>
#include <QRectF>

class PFMarqueeView : public QGraphicsItem
{
public:
    // Above every page.
    static constexpr qreal kMarqueeZValue = 1.0e6;

    explicit PFMarqueeView(const QRectF &frame = QRectF(), QGraphicsItem *parent = nullptr);

    QRectF frame() const { return QRectF(pos(), mSize); }
    void setFrame(const QRectF &frame);

    // Fills `rect` (own coordinates) and strokes the bounds inset by 0.5.
    void drawRect(QPainter *painter, const QRectF &rect);

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), mSize); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QSizeF mSize;
};

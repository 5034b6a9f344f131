/*
 * Provides three small widgets: one scales part of an image into its bounds, one fills itself with
 * a colour and one is a bare container. Setting an image, source rectangle or colour stores it and
 * schedules a repaint, and the paint handler then draws from the stored value.
 */
#include "util/MQSimpleImageView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

MQSimpleImageView::MQSimpleImageView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

MQSimpleImageView::~MQSimpleImageView() = default;

MQSimpleImageView *MQSimpleImageView::viewWithImage(const QImage &image, QWidget *parent)
{
    // Without a parent the caller owns the view.
    auto *view = new MQSimpleImageView(parent);
    view->resize(image.size());
    view->setImage(image);
    return view;
}

void MQSimpleImageView::setImage(const QImage &image)
{
    // Drops any earlier source rectangle, so to show part of a new image call setSourceRect()
    // after setImage().
    mSourceRect = QRectF(QPointF(0, 0), QSizeF(image.size()));
    mImage = image;
    update();
}

QImage MQSimpleImageView::image() const
{
    return mImage;
}

void MQSimpleImageView::setSourceRect(const QRectF &rect)
{
    mSourceRect = rect;
    update();
}

QRectF MQSimpleImageView::sourceRect() const
{
    return mSourceRect;
}

void MQSimpleImageView::setMouseDownDelegate(MouseDownHandler handler)
{
    mMouseDownDelegate = std::move(handler);
}

QSize MQSimpleImageView::sizeHint() const
{
    return mImage.isNull() ? QWidget::sizeHint() : mImage.size();
}

void MQSimpleImageView::paintEvent(QPaintEvent *)
{
    if (mImage.isNull())
        return;
    QPainter painter(this);
    // Source mode replaces the pixels; in the default mode a transparent fill would leave them
    // unchanged.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), mImage, mSourceRect);
}

void MQSimpleImageView::mousePressEvent(QMouseEvent *event)
{
    if (mMouseDownDelegate) {
        mMouseDownDelegate(event);
        // Accepting after the handler has run keeps the press from the parent, even if the handler
        // ignored the event.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

MQColorView::MQColorView(QWidget *parent) : QWidget(parent)
{
}

MQColorView::~MQColorView() = default;

void MQColorView::setColor(const QColor &color)
{
    mColor = color;
    update();
}

QColor MQColorView::color() const
{
    return mColor;
}

void MQColorView::paintEvent(QPaintEvent *event)
{
    // A default QColor is invalid, so a new view paints nothing until setColor() is called.
    if (!mColor.isValid())
        return;
    QPainter painter(this);
    painter.fillRect(event->rect(), mColor);
}

MQFlippedView::MQFlippedView(QWidget *parent) : QWidget(parent)
{
}

MQFlippedView::~MQFlippedView() = default;

#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <functional>

// A view that draws a part of an image (the source rectangle, the whole
// image unless set) scaled into its bounds, over a transparent background,
// and can hand its mouse presses to a callback.
class MQSimpleImageView : public QWidget
{
    Q_OBJECT
public:
    using MouseDownHandler = std::function<void(QMouseEvent *)>;

    explicit MQSimpleImageView(QWidget *parent = nullptr);
    ~MQSimpleImageView() override;

    // A view of the image's size showing it.
    static MQSimpleImageView *viewWithImage(const QImage &image, QWidget *parent = nullptr);

    // Shows `image` whole (the source rectangle becomes the image's).
    void setImage(const QImage &image);
    QImage image() const;
    void setSourceRect(const QRectF &rect);
    QRectF sourceRect() const;
    // Presses go to `handler`; without one they go where a plain widget's go
    // (its parent).
    void setMouseDownDelegate(MouseDownHandler handler);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QImage mImage;
    QRectF mSourceRect;
    MouseDownHandler mMouseDownDelegate;
};

// A view filled with one colour (nothing drawn without one).
class MQColorView : public QWidget
{
    Q_OBJECT
public:
    explicit MQColorView(QWidget *parent = nullptr);
    ~MQColorView() override;

    void setColor(const QColor &color);
    QColor color() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor mColor;
};

// A plain container view. Qt's widgets already have their origin at the top
// left, which is what the callers of a flipped view want.
class MQFlippedView : public QWidget
{
    Q_OBJECT
public:
    explicit MQFlippedView(QWidget *parent = nullptr);
    ~MQFlippedView() override;
    bool isFlipped() const { return true; }
};

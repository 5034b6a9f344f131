#pragma once

// One thumbnail of the strip: a name label above an image, with a frame of
// eight small pictures ("piece0" to "piece7") drawn around the image. The
// image is scaled down (never up) to leave at least 18 points on either
// side, and placed below the 18-point label area; 8 points follow below it.
// The view converts between points in its image and fractions of the image
// height, which is how the strip places its band and reports clicks.
//
// Mouse presses, moves and releases go to the strip that shows the view
// (its next responder); the wheel goes on to the scroll view around it.

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class MQTextField;
class PFThumbnailController;

class PFThumbnailView : public QWidget
{
    Q_OBJECT
public:
    explicit PFThumbnailView(QWidget *parent = nullptr);
    ~PFThumbnailView() override;

    // The height of the label area above the image.
    static constexpr float labelArea() { return 18.0f; }
    // A new view (zero frame) showing `image`, sized for a strip `width`
    // wide.
    static PFThumbnailView *viewWithImage(const QImage &image, float width, QWidget *parent = nullptr);

    const QImage &image() const { return mImage; }
    // Takes the image and its natural size: its pixel size (a null image
    // has the size zero).
    void setImage(const QImage &image);
    QSizeF originalImageSize() const { return mOrgImageSize; }

    // Pairs (start, end) of fractions of the image height; an odd last
    // value is not read.
    const QList<float> &highlightFractions() const { return mHighlightFractions; }
    void setHighlightFractions(const QList<float> &fractions) { mHighlightFractions = fractions; }
    bool hasHighlightFractions() const { return !mHighlightFractions.isEmpty(); }

    void setName(const QString &name);
    QString name() const;
    void setNameColor(const QColor &color);
    QColor nameColor() const;
    MQTextField *nameField() const { return mNameField; }

    // Where the image is drawn in a view `width` wide.
    QRectF imageDrawRectForWidth(float width) const;
    // Width `width`, and the height of the label area, the image and 8
    // points; the label across the top. Nothing at all when the view is
    // already that wide.
    void adaptFrameForWidth(float width);
    // 0 above the image, 1 below it, else how far down the image `point`
    // (in the view) lies.
    float verticalFractionForPoint(const QPointF &point) const;
    // The view's y at that fraction of the image height.
    float verticalPointForFraction(float fraction) const;

    // Who gets the view's mouse presses, moves and releases.
    void setNextResponder(PFThumbnailController *controller);
    PFThumbnailController *nextResponder() const;

    // The eight frame pictures, loaded once.
    static const QList<QImage> &framePieces();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage mImage;
    QSizeF mOrgImageSize{0, 0};
    QList<float> mHighlightFractions;
    MQTextField *mNameField = nullptr;
    QPointer<PFThumbnailController> mNextResponder;
};

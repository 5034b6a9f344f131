/*
 * Draws one thumbnail, with its label above and frame pieces around it, and converts between
 * points in the view and fractions of the image's height. Painting, sizing and both conversions
 * take the image's place from the same rectangle, computed from the width, so clicks and
 * highlights agree with what is drawn. The image has to be set before the width is adapted, since
 * the height follows from both. Mouse events go to the controller while one is set.
 */
#include "document/PFThumbnailView.h"

#include "document/PFThumbnailStrip.h"
#include "kit/core/Resources.h"
#include "util/MQTextField.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// The frame pieces' room around the image: 18 points on either side and
// the label area above (the 8 points below are the frame pieces' own).
constexpr float kSideMargin = 36.0f;
// The label: 5 points in from either side, 1 down, 14 high.
constexpr float kLabelInset = 5.0f;
constexpr float kLabelTop = 1.0f;
constexpr float kLabelHeight = 14.0f;
// The image's top rows left out when it is drawn.
constexpr float kImageTopCut = 2.0f;

} // namespace

PFThumbnailView::PFThumbnailView(QWidget *parent) : QWidget(parent)
{
    mNameField = new MQTextField(this);
    QFont font = this->font();
    font.setPixelSize(10);
    mNameField->setFont(font);
    mNameField->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    mNameField->setAutoFillBackground(false);
    mNameField->setTruncationMethod(MQTextField::TruncateEnd);
    // The strip takes the presses on the label too.
    mNameField->setAttribute(Qt::WA_TransparentForMouseEvents);
    mNameField->setGeometry(0, 0, 0, 0);
    setNameColor(Qt::black);
}

PFThumbnailView::~PFThumbnailView() = default;

// The view starts with no width so that adaptFrameForWidth() sees a change and lays it out. For a
// width of 0 it stays empty until a later call brings a real one.
PFThumbnailView *PFThumbnailView::viewWithImage(const QImage &image, float width, QWidget *parent)
{
    auto *view = new PFThumbnailView(parent);
    view->setGeometry(0, 0, 0, 0);
    view->setImage(image);
    view->adaptFrameForWidth(width);
    return view;
}

// tile() sets this when it first shows the view, and it is cleared when the view is dropped.
void PFThumbnailView::setNextResponder(PFThumbnailController *controller)
{
    mNextResponder = controller;
}

PFThumbnailController *PFThumbnailView::nextResponder() const
{
    return mNextResponder;
}

void PFThumbnailView::setImage(const QImage &image)
{
    mImage = image;
    // Kept apart from the image so that the geometry needs no null check: a null image counts as 0
    // by 0.
    mOrgImageSize = image.isNull() ? QSizeF(0, 0) : QSizeF(image.size());
    update();
}

void PFThumbnailView::setName(const QString &name)
{
    mNameField->setStringValue(name);
}

QString PFThumbnailView::name() const
{
    return mNameField->stringValue();
}

void PFThumbnailView::setNameColor(const QColor &color)
{
    QPalette palette = mNameField->palette();
    // The label's text colour is its WindowText role, which nameColor() reads back.
    palette.setColor(QPalette::WindowText, color);
    mNameField->setPalette(palette);
}

QColor PFThumbnailView::nameColor() const
{
    return mNameField->palette().color(QPalette::WindowText);
}

// Centres the image in the width and shrinks it if needed, keeping its proportions. At a width of
// 136 there is room for 100: an image of 200 by 300 becomes 100 by 150 at x 18, while one of 80 by
// 60 keeps its size at x 28.
QRectF PFThumbnailView::imageDrawRectForWidth(float width) const
{
    double w = mOrgImageSize.width();
    double h = mOrgImageSize.height();
    const double available = double(width) - kSideMargin;
    if (w > available) {
        // Scaled down to the room there is; a smaller image keeps its size.
        const double s = available / w;
        w = std::round(w * s);
        h = std::round(h * s);
    }
    return QRectF(std::round((double(width) - w) * 0.5), labelArea(), w, h);
}

void PFThumbnailView::adaptFrameForWidth(float width)
{
    // With the width unchanged the height is taken to be right as well; setImage() does not resize
    // the view.
    if (double(this->width()) == double(width))
        return;
    const QRectF image = imageDrawRectForWidth(width);
    // An image drawn 150 high makes the view 150 + 16 + 10 = 176 high; a null image leaves 26.
    resize(int(std::lround(width)), int(std::lround(image.height() + 16.0 + 10.0)));
    mNameField->setGeometry(int(kLabelInset), int(kLabelTop), int(std::lround(width - 2 * kLabelInset)),
                            int(kLabelHeight));
}

// Points on the label give 0 and points below the image give 1, so the result stays between 0 and
// 1. A point 75 below the top of an image drawn 150 high gives 0.5.
float PFThumbnailView::verticalFractionForPoint(const QPointF &point) const
{
    const QRectF r = imageDrawRectForWidth(float(width()));
    if (point.y() < r.top())
        return 0.0f;
    if (point.y() > r.bottom())
        return 1.0f;
    // A zero-size image has no height to divide by: its fraction is 0.
    if (r.height() <= 0.0)
        return 0.0f;
    return float((point.y() - r.y()) / r.height());
}

// The reverse of verticalFractionForPoint() within the image, but not clamped: a fraction beyond 1
// gives a point below it.
float PFThumbnailView::verticalPointForFraction(float fraction) const
{
    const QRectF r = imageDrawRectForWidth(float(width()));
    return float(r.y() + double(fraction) * r.height());
}

const QList<QImage> &PFThumbnailView::framePieces()
{
    // Loaded once, on first use, and shared by the views. The resources must be registered before
    // the paths are opened. The order of the pieces matches that of the targets in paintEvent().
    static const QList<QImage> pieces = [] {
        kit::ensureResources();
        QList<QImage> loaded;
        for (int k = 0; k < 8; ++k)
            loaded.append(QImage(QStringLiteral(":/images/piece%1.png").arg(k)));
        return loaded;
    }();
    return pieces;
}

void PFThumbnailView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const QRectF r = imageDrawRectForWidth(float(width()));
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const QList<QImage> &piece = framePieces();
    const auto size = [&piece](int k) { return QSizeF(piece[k].size()); };
    // Corner pieces keep their own size and the others stretch along the image. Piece 4 fills what
    // piece 2 leaves of the right side: for a height of 150 and a piece 2 of 10, it is 140 high.
    // Pieces 5 and 6 share the bottom edge in the same way.
    const QRectF targets[8] = {
        {x - size(0).width(), y - size(0).height(), size(0).width(), size(0).height()},
        {x, y - size(1).height(), w, size(1).height()},
        {x + w, y, size(2).width(), size(2).height()},
        {x - size(3).width(), y, size(3).width(), h},
        {x + w, y + size(2).height(), size(4).width(), h - size(2).height()},
        {x, y + h, size(5).width(), size(5).height()},
        {x + size(5).width(), y + h, w - size(5).width(), size(6).height()},
        {x + w, y + h, size(7).width(), size(7).height()},
    };
    for (int k = 0; k < 8; ++k) {
        // For a small image the remainders can be zero or negative, and those pieces are left out,
        // as is one that did not load.
        if (!piece[k].isNull() && targets[k].width() > 0 && targets[k].height() > 0)
            painter.drawImage(targets[k], piece[k]);
    }
    if (!mImage.isNull() && !r.isEmpty()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF source(0.0, kImageTopCut, mOrgImageSize.width(), mOrgImageSize.height() - kImageTopCut);
        // The remaining rows are stretched over the full rectangle; an image of two rows or fewer
        // has none left to draw.
        if (source.height() > 0)
            painter.drawImage(r, mImage, source);
    }
}

// Without a controller the base class ignores the press, and Qt offers it to the parent widget.
void PFThumbnailView::mousePressEvent(QMouseEvent *event)
{
    if (mNextResponder)
        mNextResponder->mouseDown(event);
    else
        QWidget::mousePressEvent(event);
}

void PFThumbnailView::mouseMoveEvent(QMouseEvent *event)
{
    if (mNextResponder)
        mNextResponder->mouseDragged(event);
    else
        QWidget::mouseMoveEvent(event);
}

void PFThumbnailView::mouseReleaseEvent(QMouseEvent *event)
{
    if (mNextResponder)
        mNextResponder->mouseUp(event);
    else
        QWidget::mouseReleaseEvent(event);
}

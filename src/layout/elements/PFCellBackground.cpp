#include "layout/elements/PFCellBackground.h"

#include "util/MQUtility.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr float kMinimumTileDimension = 64.0f;

// The two tones of a border without a colour: light falls from the top left.
QColor darkEdgeColor()
{
    return QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.5f);
}

QColor lightEdgeColor()
{
    return QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.6f);
}

void strokePolyline(QPainter *painter, const QColor &color, std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    QPen pen(color, 1.0);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->strokePath(path, pen);
}

} // namespace

PFCellBackground::PFCellBackground(const QRectF &rect) : rect_m(rect)
{
}

PFCellBackground *PFCellBackground::makeWithRect(const QRectF &rect)
{
    return new PFCellBackground(rect);
}

void PFCellBackground::setBackgroundImage(const QImage &image)
{
    backgroundImage_m = image.isNull() ? QImage() : MQUtility::tiledImage(image, kMinimumTileDimension);
}

QString PFCellBackground::description() const
{
    return QStringLiteral("<PFCellBackground: 0x%1>\n\tframe = {{%2, %3}, {%4, %5}}")
        .arg(quintptr(this), 0, 16)
        .arg(rect_m.x())
        .arg(rect_m.y())
        .arg(rect_m.width())
        .arg(rect_m.height());
}

void PFCellBackground::drawInRect(QPainter *painter, const QRectF &rect, const QPointF &origin,
                                  bool suppressBackground) const
{
    if (!painter || !rect_m.intersects(rect))
        return;
    // Most pieces have neither a background nor a border: no clip to set up
    // and take down (each one a graphics state of its own in a PDF).
    const bool drawsBackground =
        !suppressBackground && (backgroundColor_m.isValid() || !backgroundImage_m.isNull());
    if (!drawsBackground && !hasBorder_m)
        return;
    const QRectF clip = rect_m.intersected(rect);
    const QRectF shifted = clip.translated(origin);
    painter->save();
    painter->setClipRect(shifted, Qt::IntersectClip);
    if (!suppressBackground) {
        if (backgroundColor_m.isValid())
            painter->fillRect(shifted, backgroundColor_m);
        const qreal iw = backgroundImage_m.width();
        const qreal ih = backgroundImage_m.height();
        if (!backgroundImage_m.isNull() && iw > 0 && ih > 0) {
            painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter->setOpacity(1.0);
            // Tiles start at the piece's own origin, so they stay aligned
            // however little of the piece is redrawn.
            for (qreal y = rect_m.y(); y < clip.bottom(); y += ih) {
                if (y + ih <= clip.y())
                    continue;
                for (qreal x = rect_m.x(); x < clip.right(); x += iw) {
                    if (x + iw <= clip.x())
                        continue;
                    painter->drawImage(QPointF(x + origin.x(), y + origin.y()), backgroundImage_m);
                }
            }
        }
    }
    drawBorderAtOrigin(painter, origin);
    painter->restore();
}

void PFCellBackground::drawBorderAtOrigin(QPainter *painter, const QPointF &origin) const
{
    if (!painter || !hasBorder_m)
        return;
    QRectF r = rect_m.adjusted(0.5, 0.5, -0.5, -0.5).translated(origin);
    painter->save();
    if (borderColor_m.isValid()) {
        // Edges that lie at a page break move out of the piece, where the
        // clip to the piece hides them.
        switch (position_m) {
        case FirstPiece:
            r.setHeight(r.height() + 10);
            break;
        case MiddlePiece:
            r.translate(0, -10);
            r.setHeight(r.height() + 20);
            break;
        case LastPiece:
            r.translate(0, -10);
            r.setHeight(r.height() + 10);
            break;
        default:
            break;
        }
        QPen pen(borderColor_m, 1.0);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(r);
    } else {
        const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
        // The vertical edges of a top or middle piece run on down past the
        // piece and the clip ends them: no horizontal edge at a page break.
        // (2y + h lies below the piece only for a positive y; a piece drawn
        // at a negative origin still gets its edges down to the clip.)
        const qreal below = std::max(2 * y + h, y + h + 10);
        switch (position_m) {
        case OnlyPiece:
            strokePolyline(painter, darkEdgeColor(), {{x, y + h}, {x, y}, {x + w, y}});
            strokePolyline(painter, lightEdgeColor(), {{x + w, y}, {x + w, y + h}, {x, y + h}});
            break;
        case FirstPiece:
            strokePolyline(painter, darkEdgeColor(), {{x, below}, {x, y}, {x + w, y}});
            strokePolyline(painter, lightEdgeColor(), {{x + w, y}, {x + w, below}});
            break;
        case MiddlePiece:
            strokePolyline(painter, darkEdgeColor(), {{x, below}, {x, y}});
            strokePolyline(painter, lightEdgeColor(), {{x + w, y}, {x + w, below}});
            break;
        case LastPiece:
            strokePolyline(painter, darkEdgeColor(), {{x, y + h}, {x, y}});
            strokePolyline(painter, lightEdgeColor(), {{x + w, y}, {x + w, y + h}, {x, y + h}});
            break;
        default:
            break;
        }
    }
    painter->restore();
}

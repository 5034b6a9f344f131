/*
 * Paints a table in three layers: stripes, then the base class's cells and selection, then
 * vertical column lines. Stripes are worked out in content coordinates and shifted back by the
 * scroll offset, while the grid takes its positions from the header in viewport coordinates. The
 * grid function is free-standing, so any item view with a header can use it.
 */
#include "util/MQStripedTableView.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

MQStripedTableView::MQStripedTableView(QWidget *parent)
    : QTableView(parent), mStripeColor(237, 243, 254)
{
    // The grid is ours: vertical lines only.
    setShowGrid(false);
    // The base class would paint its own alternating row backgrounds over the stripes.
    setAlternatingRowColors(false);
}

MQStripedTableView::~MQStripedTableView() = default;

QColor MQStripedTableView::stripeColor() const
{
    return mStripeColor;
}

void MQStripedTableView::setStripeColor(const QColor &color)
{
    mStripeColor = color;
    viewport()->update();
}

QColor MQStripedTableView::gridColor()
{
    return QColor(170, 170, 170);
}

// Row height 16 with spacing 2 is a pitch of 18: a clip from 20 to 60 gets
// bands at 18 (row 1), 36 (row 2) and 54 (row 3), each 18 high and cut to the
// clip.
QList<MQStripeBand> MQStripedTableView::stripeBands(const QRectF &clip, double rowHeight, double spacing,
                                                    double visibleX, double visibleWidth)
{
    QList<MQStripeBand> bands;
    const float pitch = float(rowHeight + spacing);
    // A pitch of zero or less would keep the loop from reaching the bottom; the negated test turns
    // away NaN as well.
    if (!(pitch > 0.0f) || clip.isEmpty())
        return bands;
    // Starts at the top of the row that holds the clip's top, so stripes stay on their rows
    // whichever part is repainted.
    double y = std::floor(clip.y() / pitch) * pitch;
    const double bottom = clip.y() + clip.height();
    while (y < bottom) {
        // The height adds a fixed 2, not the spacing. With row height 20 and spacing 0, bands
        // start at 0, 20, 40 and are 22 high; filled in order, each covers the excess of the one
        // before.
        const QRectF band(visibleX, y, visibleWidth, rowHeight + 2.0);
        // Adding half a pitch absorbs rounding in y: at pitch 18, 35.9 still gives row 2, where a
        // plain floor would give 1.
        const int row = int(std::floor((y + pitch / 2.0) / pitch));
        const QRectF cut = band.intersected(clip);
        if (!cut.isEmpty())
            bands.append(MQStripeBand{cut, row, (row % 2) != 0});
        y += pitch;
    }
    return bands;
}

// A right edge at 120.7 puts the line at 119.5: the pixel from 119 to 120.
double MQStripedTableView::gridLineX(double rightEdge)
{
    return std::floor(rightEdge) - 0.5;
}

void MQStripedTableView::paintEvent(QPaintEvent *event)
{
    {
        // The block ends this painter before the base class opens its own; a widget takes only one
        // active painter at a time.
        QPainter painter(viewport());
        highlightSelectionInClipRect(&painter, event->rect());
    }
    QTableView::paintEvent(event);
    {
        QPainter painter(viewport());
        drawGridInClipRect(&painter, event->rect());
    }
}

void MQStripedTableView::highlightSelectionInClipRect(QPainter *painter, const QRect &clip)
{
    // Bands are worked out in content coordinates, so that they scroll with
    // the rows.
    const int offset = verticalOffset();
    const QRectF contentClip(clip.x(), clip.y() + offset, clip.width(), clip.height());
    // One height serves all stripes; heights set on single rows are not consulted.
    const double rowHeight = verticalHeader()->defaultSectionSize();
    const QRect visible = viewport()->rect();
    const QList<MQStripeBand> bands =
        stripeBands(contentClip, rowHeight, 0.0, visible.x(), visible.width());
    for (const MQStripeBand &band : bands)
        painter->fillRect(band.rect.translated(0, -offset), band.odd ? mStripeColor : QColor(Qt::white));
}

void MQStripedTableView::drawGridInClipRect(QPainter *painter, const QRect &clip)
{
    MQDrawColumnGrid(painter, clip, horizontalHeader());
}

void MQDrawColumnGrid(QPainter *painter, const QRect &clip, const QHeaderView *header)
{
    if (!header)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(MQStripedTableView::gridColor(), 1));
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        const int left = header->sectionViewportPosition(logical);
        const int right = left + header->sectionSize(logical);
        // QRect::right() is the last pixel inside the clip, so adding 1 gives the clip's outer
        // edge.
        if (right < clip.left() || left > clip.right() + 1)
            continue;
        // The pixel column the line at gridLineX(right) covers.
        const int x = int(std::floor(MQStripedTableView::gridLineX(right)));
        // A right edge of 121 gives a centre of 120.5 and so x = 120, the column's last pixel.
        painter->drawLine(QPoint(x, clip.top()), QPoint(x, clip.bottom()));
    }
    painter->restore();
}

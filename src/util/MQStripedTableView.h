#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QTableView>

// One stripe of a striped list: the rectangle to fill and whether the row is
// odd (the list's stripe colour) or even (white).
struct MQStripeBand {
    QRectF rect;
    int row = 0;
    bool odd = false;
};

// A table view that paints alternating row stripes under its rows (white for
// even rows, the stripe colour for odd ones, also below the last row) and
// its own column grid: a light gray vertical line at the right edge of every
// column, no horizontal lines. Selection, editing, tooltips and drags are the
// plain table view's; cells paint over the stripes.
class MQStripedTableView : public QTableView
{
    Q_OBJECT
public:
    explicit MQStripedTableView(QWidget *parent = nullptr);
    ~MQStripedTableView() override;

    // The colour of odd rows (a light blue unless set).
    QColor stripeColor() const;
    void setStripeColor(const QColor &color);

    // The stripes that cover `clip` (in content coordinates, row 0 at the
    // top) for rows of `rowHeight` with `spacing` between them; `visibleX`
    // and `visibleWidth` are the visible part's across.
    static QList<MQStripeBand> stripeBands(const QRectF &clip, double rowHeight, double spacing, double visibleX,
                                           double visibleWidth);
    // Where the grid line of a column whose right edge is at `rightEdge` is
    // centred: on the last pixel inside the edge.
    static double gridLineX(double rightEdge);
    static QColor gridColor();

protected:
    void paintEvent(QPaintEvent *event) override;
    // Stripes behind the rows, then (the view's own painting) the cells and
    // the selection highlight.
    virtual void highlightSelectionInClipRect(QPainter *painter, const QRect &clip);
    // The column grid over the cells.
    virtual void drawGridInClipRect(QPainter *painter, const QRect &clip);

private:
    QColor mStripeColor;
};

// Draws the grid of `view`'s columns over `clip` (viewport coordinates); the
// striped table and outline share it.
void MQDrawColumnGrid(QPainter *painter, const QRect &clip, const QHeaderView *header);

#pragma once

// The background and border of one piece of a table cell: the part of the
// cell that lies in one slice (PFTableElement) of its table. A cell that
// lies in one slice has one piece; one whose content runs over page breaks
// has a top piece, middle pieces and a bottom piece, and the edges of a
// piece that lie at a page break are not drawn.
//
// The cell makes its pieces at the end of every display pass and hands
// them to the slice that holds them (PFTableElement::addCellBackground),
// which owns them and draws them after the table's own background and
// before the table border and the elements. The cell keeps plain pointers
// to its pieces until its next pass.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

class PFCellBackground
{
public:
    // Where the piece lies in its cell.
    enum Position {
        OnlyPiece = 0,
        FirstPiece = 1,
        MiddlePiece = 2,
        LastPiece = 3,
    };

    explicit PFCellBackground(const QRectF &rect = QRectF());

    // A new piece (colours and image none, no border, position 0) that the
    // caller hands to a slice.
    static PFCellBackground *makeWithRect(const QRectF &rect);

    // The rectangle in the coordinates of the piece's slice.
    QRectF rect() const { return rect_m; }
    void setRect(const QRectF &rect) { rect_m = rect; }
    // An invalid colour for none.
    QColor backgroundColor() const { return backgroundColor_m; }
    void setBackgroundColor(const QColor &color) { backgroundColor_m = color; }
    // Kept tiled to at least 64 points each way, so that tiling needs
    // fewer, larger draws. A null image for none.
    QImage backgroundImage() const { return backgroundImage_m; }
    void setBackgroundImage(const QImage &image);
    // An invalid colour draws the two-tone border.
    QColor borderColor() const { return borderColor_m; }
    void setBorderColor(const QColor &color) { borderColor_m = color; }
    bool hasBorder() const { return hasBorder_m; }
    void setHasBorder(bool flag) { hasBorder_m = flag; }
    int position() const { return position_m; }
    void setPosition(int position) { position_m = position; }

    bool isFlipped() const { return true; }

    // "<PFCellBackground: 0x...>\n\tframe = {{x, y}, {w, h}}".
    QString description() const;

    // Draws the part of the piece inside `rect` (slice coordinates) with the
    // slice's origin at `origin`, clipped to the piece: the colour and the
    // tiled image unless `suppressBackground`, then the border in any case.
    // A piece that misses `rect` draws nothing, not even its border.
    void drawInRect(QPainter *painter, const QRectF &rect, const QPointF &origin, bool suppressBackground) const;
    // The border alone, open where the cell continues in another slice.
    void drawBorderAtOrigin(QPainter *painter, const QPointF &origin) const;

private:
    QRectF rect_m;
    QColor backgroundColor_m;
    QImage backgroundImage_m;
    QColor borderColor_m;
    bool hasBorder_m = false;
    int position_m = OnlyPiece;
};

// Drawing of cell background pieces and table slices, probed pixel by
// pixel: colours and tiles clipped to the piece, two-tone and coloured
// borders open where the cell or table goes on in another slice, and the
// backgrounds left out when the root table suppresses them.

#include "SliceTestSupport.h"

#include "layout/elements/PFCellBackground.h"

#include <gtest/gtest.h>

using namespace slicetest;

namespace {

// White stands for "nothing was drawn here": each canvas starts white, so a pixel still equal to
// this was left alone by the piece.
const QColor kWhite(Qt::white);
// Its HSL lightness is (200 + 40) / 2 = 120, and both helpers below depend on that: `isDark` needs
// less than 120, `isLightOverFill` more. Bare fill therefore passes neither, and a changed fill
// colour means a changed limit there.
const QColor kFill(200, 40, 40);
const QColor kBorder(0, 0, 255);

// The default size matches the 100 by 60 dirty rectangle that most tests pass, so such a call
// redraws the whole canvas. The fill is needed because a new QImage has undefined pixels.
QImage canvas(int width = 100, int height = 60)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(kWhite);
    return image;
}

// Paints one piece on a fresh canvas, so no call sees what an earlier one drew. `origin` shifts
// the piece and defaults to no shift.
QImage drawPiece(const PFCellBackground &piece, const QRectF &dirty, bool suppress, const QPointF &origin = {})
{
    QImage image = canvas();
    QPainter painter(&image);
    piece.drawInRect(&painter, dirty, origin, suppress);
    // The painter has to let go of the image before the image is handed to the caller.
    painter.end();
    return image;
}

QColor at(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

// The limit is strict, so the fill itself, at exactly 120, does not count as a dark edge.
bool isDark(const QColor &color)
{
    return color.lightness() < 120;
}

// Lighter than the fill and not white: the light edge over the fill.
bool isLightOverFill(const QColor &color)
{
    return color != kFill && color != kWhite && color.lightness() > kFill.lightness();
}

} // namespace

TEST(PFCellBackground, FillsAndDrawsATwoToneBorderLitFromTheTopLeft)
{
    // Covers x 10 to 90 and y 10 to 50, so the outermost pixels inside are 10 and 89 across, 10
    // and 49 down. The edge probes here and in the tests below use these numbers.
    PFCellBackground piece(QRectF(10, 10, 80, 40));
    piece.setBackgroundColor(kFill);
    // No border colour is set, which is what selects the two-tone border; the next test sets one
    // and expects that single colour on the edges.
    piece.setHasBorder(true);
    const QImage image = drawPiece(piece, QRectF(0, 0, 100, 60), false);
    EXPECT_EQ(at(image, 50, 30), kFill);
    EXPECT_EQ(at(image, 5, 5), kWhite);
    EXPECT_EQ(at(image, 95, 55), kWhite);
    // Dark left and top, light right and bottom.
    EXPECT_TRUE(isDark(at(image, 10, 30)));
    EXPECT_TRUE(isDark(at(image, 50, 10)));
    EXPECT_TRUE(isLightOverFill(at(image, 89, 30)));
    EXPECT_TRUE(isLightOverFill(at(image, 50, 49)));
}

TEST(PFCellBackground, SuppressedBackgroundsStillDrawTheBorder)
{
    PFCellBackground piece(QRectF(10, 10, 80, 40));
    piece.setBackgroundColor(kFill);
    piece.setBorderColor(kBorder);
    piece.setHasBorder(true);
    const QImage image = drawPiece(piece, QRectF(0, 0, 100, 60), true);
    EXPECT_EQ(at(image, 50, 30), kWhite);
    EXPECT_EQ(at(image, 10, 30), kBorder);
    EXPECT_EQ(at(image, 50, 49), kBorder);
}

TEST(PFCellBackground, APieceOutsideTheDirtyRectDrawsNothing)
{
    PFCellBackground piece(QRectF(10, 10, 30, 30));
    piece.setBackgroundColor(kFill);
    piece.setBorderColor(kBorder);
    piece.setHasBorder(true);
    // The piece ends at x = 40 and the redrawn area starts at 50, so the two do not even touch.
    const QImage image = drawPiece(piece, QRectF(50, 0, 50, 60), false);
    // Steps of 3 are enough to notice a stray piece: the grid meets the fill from 12 on and the
    // right and bottom edges at 39, though not the left and top edges at 10.
    for (int x = 0; x < 100; x += 3)
        for (int y = 0; y < 60; y += 3)
            ASSERT_EQ(at(image, x, y), kWhite) << x << "," << y;
}

TEST(PFCellBackground, ACellOverThreeSlicesIsOpenAtEveryPageBreak)
{
    struct Case
    {
        int position;
        bool top, bottom, sides;
    };
    const Case cases[] = {
        {PFCellBackground::OnlyPiece, true, true, true},
        {PFCellBackground::FirstPiece, true, false, true},
        {PFCellBackground::MiddlePiece, false, false, true},
        {PFCellBackground::LastPiece, false, true, true},
    };
    // Four positions in two border styles, with the same openings expected of both.
    for (const Case &c : cases) {
        for (bool colored : {true, false}) {
            PFCellBackground piece(QRectF(10, 10, 80, 40));
            piece.setBackgroundColor(kFill);
            piece.setHasBorder(true);
            if (colored)
                piece.setBorderColor(kBorder);
            piece.setPosition(c.position);
            const QImage image = drawPiece(piece, QRectF(0, 0, 100, 60), false);
            // Comparing with the fill suits both border styles, as either changes the pixel. It
            // also checks the open sides: a gap in the background at a cut would be white, count
            // as an edge and fail.
            auto edge = [&](int x, int y) { return at(image, x, y) != kFill; };
            EXPECT_EQ(edge(50, 10), c.top) << c.position << colored;
            EXPECT_EQ(edge(50, 49), c.bottom) << c.position << colored;
            EXPECT_EQ(edge(10, 30), c.sides) << c.position << colored;
            EXPECT_EQ(edge(89, 30), c.sides) << c.position << colored;
            // Nothing outside the piece.
            EXPECT_EQ(at(image, 50, 5), kWhite) << c.position << colored;
            EXPECT_EQ(at(image, 50, 55), kWhite) << c.position << colored;
        }
    }
}

TEST(PFCellBackground, TilesStartAtThePiecesOriginWhateverIsRedrawn)
{
    // Left half blue, right half green, 8 points wide: tiled to 64.
    QImage tile(8, 8, QImage::Format_ARGB32);
    tile.fill(Qt::green);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            tile.setPixelColor(x, y, Qt::blue);
    PFCellBackground piece(QRectF(10, 10, 80, 40));
    piece.setBackgroundImage(tile);
    // The getter returns the enlarged image, not the 8 by 8 tile that was set.
    EXPECT_GE(piece.backgroundImage().width(), 64);
    EXPECT_GE(piece.backgroundImage().height(), 64);

    const QImage whole = drawPiece(piece, QRectF(0, 0, 100, 60), false);
    // With tiles starting at x = 10, the offset modulo 8 gives the colour, 0 to 3 blue and 4 to 7
    // green. So 11 is at 1, blue; 15 at 5, green; 87 at 77, which is 5 again, green; 83 at 73,
    // which is 1, blue.
    EXPECT_EQ(at(whole, 11, 20), QColor(Qt::blue));
    EXPECT_EQ(at(whole, 15, 20), QColor(Qt::green));
    EXPECT_EQ(at(whole, 87, 20), QColor(Qt::green));
    EXPECT_EQ(at(whole, 83, 20), QColor(Qt::blue));
    // Only a part redrawn, from x = 13: the same tiles, nothing outside.
    const QImage part = drawPiece(piece, QRectF(13, 12, 20, 20), false);
    // Offset 3 from the piece, blue. Tiles counted from the canvas corner would put 13 at 5,
    // green; tiles counted from the redrawn area would turn 15 blue and 19 green.
    EXPECT_EQ(at(part, 13, 20), QColor(Qt::blue));
    EXPECT_EQ(at(part, 15, 20), QColor(Qt::green));
    EXPECT_EQ(at(part, 19, 20), QColor(Qt::blue));
    EXPECT_EQ(at(part, 12, 20), kWhite);
    EXPECT_EQ(at(part, 40, 20), kWhite);
    // Moved by the origin.
    const QImage moved = drawPiece(piece, QRectF(0, 0, 100, 60), false, QPointF(4, 0));
    // The piece now starts at 14, so this pixel is at offset 1 and blue; unmoved it was green. The
    // tiles travel with the piece.
    EXPECT_EQ(at(moved, 15, 20), QColor(Qt::blue));
}

TEST(PFCellBackground, DescriptionGivesTheFrame)
{
    // The factory returns a plain pointer that the test has to delete. The expectations after the
    // frame pin the state of a piece on which no setter was called.
    PFCellBackground *piece = PFCellBackground::makeWithRect(QRectF(1, 2, 3, 4));
    EXPECT_TRUE(piece->description().endsWith(QStringLiteral("\n\tframe = {{1, 2}, {3, 4}}")));
    EXPECT_EQ(piece->position(), 0);
    EXPECT_FALSE(piece->hasBorder());
    EXPECT_FALSE(piece->backgroundColor().isValid());
    delete piece;
}

// ---------------------------------------------------------------------------
// A table slice draws its own part of the table.

namespace {

// A one-column table 100 wide of one cell of `lines` lines of 10, laid out
// on pages 100 high.
struct DrawnTable
{
    // Declared before the table because the constructor passes its address to `makeTable`; members
    // are destroyed in reverse order, so the table goes first.
    FakePages pages{100.0f, 100.0f};
    std::unique_ptr<PFTableContent> table;

    // An invalid `borderColor` asks for the bevelled border, and an invalid `cellColor` leaves the
    // cell without a background.
    DrawnTable(int lines, float border, const QColor &borderColor, const QColor &cellColor = QColor())
    {
        table = makeTable(1, 1, &pages);
        table->setBorderSize(border);
        table->setBorderColor(borderColor);
        PFCellData *cell = table->cellInRow(1, 1);
        cell->setBackgroundColor(cellColor);
        giveLines(cell, lines, 10.0f);
        // Laying out comes last, once the cell has its lines and colours, and produces the slices
        // that `slice` reads.
        table->displayContent_p();
    }
    // The index must exist, so tests check the number of slices before asking for one.
    QImage slice(int index) { return renderInScene(pages.scene(), table->arrayOfTableElements().at(index)); }
};

} // namespace

TEST(PFTableElementDrawing, BorderWidthIsTheWholePointsOfTheBorderSize)
{
    // 0.6 has no whole point in it, so the border disappears instead of being rounded up to 1.
    DrawnTable none(3, 0.6f, kBorder);
    ASSERT_EQ(none.table->arrayOfTableElements().size(), 1);
    const QImage thin = none.slice(0);
    // No table border; the cell's one-point line lies inside it.
    EXPECT_EQ(at(thin, 0, 5), kWhite);

    DrawnTable two(3, 2.9f, kBorder);
    const QImage image = two.slice(0);
    const QSize size = image.size();
    // A stroke of 2 along the bounds inset by 1.
    EXPECT_EQ(at(image, 0, size.height() / 2), kBorder);
    EXPECT_EQ(at(image, 1, size.height() / 2), kBorder);
    // 2.9 counts as 2: had it been rounded to 3, this third pixel would be blue.
    EXPECT_EQ(at(image, 2, size.height() / 2), kWhite);
    EXPECT_EQ(at(image, size.width() / 2, 0), kBorder);
    EXPECT_EQ(at(image, size.width() / 2, size.height() - 1), kBorder);
}

TEST(PFTableElementDrawing, ATableCutByPageBreaksIsDrawnOpenAtTheCuts)
{
    struct Case
    {
        int slice;
        bool top, bottom;
    };
    const Case cases[] = {{0, true, false}, {1, false, false}, {2, false, true}};
    for (bool colored : {true, false}) {
        // 25 lines: 100 + 100 + 50 points over three pages.
        DrawnTable drawn(25, 3.0f, colored ? kBorder : QColor());
        ASSERT_EQ(drawn.table->arrayOfTableElements().size(), 3);
        for (const Case &c : cases) {
            const QImage image = drawn.slice(c.slice);
            // Taken from each image, since the last slice is shorter than the others. Probing at
            // the middle of a side keeps clear of the corners, where a side border would mark the
            // pixel even at an open cut.
            const int w = image.width(), h = image.height();
            auto marked = [&](int x, int y) { return at(image, x, y) != kWhite; };
            EXPECT_EQ(marked(w / 2, 0), c.top) << c.slice << colored;
            EXPECT_EQ(marked(w / 2, h - 1), c.bottom) << c.slice << colored;
            EXPECT_TRUE(marked(0, h / 2)) << c.slice << colored;
            EXPECT_TRUE(marked(w - 1, h / 2)) << c.slice << colored;
            // The cell has no colour, so the middle stays white and the marks above can only come
            // from lines.
            EXPECT_FALSE(marked(w / 2, h / 2)) << c.slice << colored;
        }
    }
}

TEST(PFTableElementDrawing, TheBevelIsLightAtTheTopLeftAndDarkAtTheBottomRight)
{
    DrawnTable drawn(3, 2.0f, QColor());
    const QImage image = drawn.slice(0);
    const int w = image.width(), h = image.height();
    EXPECT_GT(at(image, 0, h / 2).lightness(), at(image, w - 1, h / 2).lightness());
    EXPECT_GT(at(image, w / 2, 0).lightness(), at(image, w / 2, h - 1).lightness());
    // The comparisons above are only relative; this bound makes sure the dark side is clearly
    // darker than untouched white.
    EXPECT_LT(at(image, w - 1, h / 2).lightness(), 200);
}

TEST(PFTableElementDrawing, ACellOverThreeSlicesGetsAPieceInEach)
{
    const QColor cellColor(240, 200, 40);
    DrawnTable drawn(25, 1.0f, kBorder, cellColor);
    const QList<PFTableElement *> slices = drawn.table->arrayOfTableElements();
    ASSERT_EQ(slices.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Stops the test before `first()` is called on an empty list further down.
        ASSERT_EQ(slices[i]->cellBackgrounds().size(), 1) << i;
        const QImage image = drawn.slice(i);
        EXPECT_EQ(at(image, image.width() / 2, image.height() / 2), cellColor) << i;
    }
    EXPECT_EQ(slices[0]->cellBackgrounds().first()->position(), PFCellBackground::FirstPiece);
    EXPECT_EQ(slices[1]->cellBackgrounds().first()->position(), PFCellBackground::MiddlePiece);
    EXPECT_EQ(slices[2]->cellBackgrounds().first()->position(), PFCellBackground::LastPiece);
}

TEST(PFTableElementDrawing, TableBackgroundColourAndTilesFillTheSlice)
{
    // With a border size of 0 the background has to reach the very last pixel of the slice, which
    // the corner probes check.
    DrawnTable drawn(3, 0.0f, QColor());
    // Set after the layout has run, with no new call to `displayContent_p` here: rendering the
    // slice again is enough to show it.
    drawn.table->setBackgroundColor(kFill);
    const QImage image = drawn.slice(0);
    EXPECT_EQ(at(image, 5, 5), kFill);
    EXPECT_EQ(at(image, image.width() - 1, image.height() - 1), kFill);

    QImage tile(4, 4, QImage::Format_ARGB32);
    tile.fill(Qt::green);
    // The colour is cleared first, so the green can only come from the tiles. The tile is a single
    // colour, so this checks coverage and not where the tiles start.
    drawn.table->setBackgroundColor(QColor());
    drawn.table->setBackgroundImage(tile);
    const QImage tiled = drawn.slice(0);
    EXPECT_EQ(at(tiled, 5, 5), QColor(Qt::green));
    EXPECT_EQ(at(tiled, tiled.width() - 1, tiled.height() - 1), QColor(Qt::green));
}

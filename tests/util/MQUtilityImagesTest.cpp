/*
 * Checks how MQUtility::tiledImage repeats an image until its sides reach a minimum length. The
 * table compares sizes alone; the probes after it show that the copies sit edge to edge, and the
 * last check shows that an image already large enough is handed back.
 */
#include "util/MQUtility.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(MQUtilityImages, TiledImageIsWholeCopiesUpToTheMinimum)
{
    QImage tile(30, 20, QImage::Format_RGB32);
    tile.fill(Qt::white);
    tile.setPixel(0, 0, qRgb(255, 0, 0));
    // Sides round up to whole copies: 30 wide takes four to pass 100, giving 120, and 20 high
    // takes exactly five.
    const struct
    {
        const char *name;
        QImage image;
        float minimum;
        bool horizontal, vertical;
        QSize size;
    } cases[] = {
        {"both ways", tile, 100, true, true, QSize(120, 100)},
        {"across only", tile, 100, true, false, QSize(120, 20)},
        {"down only", tile, 100, false, true, QSize(30, 100)},
        {"minimum below 1", tile, 0.5f, true, true, QSize(30, 20)},
        {"already large enough", tile, 20, true, true, QSize(30, 20)},
        {"no image", QImage(), 100, true, true, QSize(0, 0)},
    };
    for (const auto &row : cases) {
        const QImage tiled = MQUtility::tiledImage(row.image, row.minimum, row.horizontal, row.vertical);
        EXPECT_EQ(tiled.size(), row.size) << row.name;
    }
    const QImage tiled = MQUtility::tiledImage(tile, 100);
    // Every copy starts with the marked pixel.
    for (int y = 0; y < 100; y += 20) {
        for (int x = 0; x < 120; x += 30)
            EXPECT_EQ(tiled.pixel(x, y), qRgb(255, 0, 0)) << x << "," << y;
    }
    EXPECT_EQ(tiled.pixel(1, 1), qRgb(255, 255, 255));
    // Equal cache keys mean shared pixel data, so nothing was redrawn.
    const QImage big(200, 200, QImage::Format_RGB32);
    EXPECT_EQ(MQUtility::tiledImage(big, 100).cacheKey(), big.cacheKey()) << "the image itself";
}

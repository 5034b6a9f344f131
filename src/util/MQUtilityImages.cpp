#include "util/MQUtility.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// Copies needed along one side to reach the minimum; 1 when not tiling
// that way. Capped so that a one-pixel image and a huge minimum cannot ask
// for an image beyond what QImage can hold.
int copiesFor(int side, float minimum, bool tile)
{
    if (!tile || side <= 0 || double(side) >= double(minimum))
        return 1;
    const double copies = std::ceil(double(minimum) / double(side));
    const double cap = double(32768 / side);
    return int(std::max(1.0, std::min(copies, cap)));
}

} // namespace

QImage MQUtility::tiledImage(const QImage &image, float minimumDimension, bool horizontal, bool vertical)
{
    if (image.isNull() || !(minimumDimension >= 1.0f))
        return image;
    const int across = copiesFor(image.width(), minimumDimension, horizontal);
    const int down = copiesFor(image.height(), minimumDimension, vertical);
    if (across == 1 && down == 1)
        return image;
    QImage tiled(image.width() * across, image.height() * down,
                 image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (tiled.isNull())
        return image;
    tiled.fill(Qt::transparent);
    QPainter painter(&tiled);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int row = 0; row < down; ++row) {
        for (int column = 0; column < across; ++column)
            painter.drawImage(QPoint(column * image.width(), row * image.height()), image);
    }
    return tiled;
}

QImage MQUtility::tiledImage(const QImage &image, float minimumDimension)
{
    return tiledImage(image, minimumDimension, true, true);
}

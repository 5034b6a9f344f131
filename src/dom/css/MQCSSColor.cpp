/*
 * Turns CSS colours into opaque QColor values by clamping the components, answering black and
 * white from ready-made colours and scaling the rest from 0..255 to 0..1.
 */
#include "dom/css/MQCSSColor.h"

#include <algorithm>

namespace {

SCSSRGBColor clamped(const SCSSRGBColor &c)
{
    return {std::clamp(c.r, 0, 255), std::clamp(c.g, 0, 255), std::clamp(c.b, 0, 255)};
}

QColor rgbColor(const SCSSRGBColor &c)
{
    return QColor::fromRgbF(float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, 1.0f);
}

} // namespace

QColor MQCSSColor::calibratedRGBColorWithSCSSRGBColor(const SCSSRGBColor &color)
{
    const SCSSRGBColor c = clamped(color);
    // Comparing after the clamp lets out-of-range input reach the shared colours too: rgb(300,
    // 255, 260) becomes 255, 255, 255 and gives white.
    if (c == SCSSRGBColor{0, 0, 0}) {
        static const QColor black = QColor::fromRgbF(0.0f, 0.0f, 0.0f, 1.0f);
        return black;
    }
    if (c == SCSSRGBColor{255, 255, 255}) {
        static const QColor white = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f);
        return white;
    }
    return rgbColor(c);
}

QColor MQCSSColor::calibratedColorWithSCSSRGBColor(const SCSSRGBColor &color)
{
    const SCSSRGBColor c = clamped(color);
    if (c.r == c.g && c.g == c.b) {
        if (c.r == 0)
            return QColor(Qt::black);
        if (c.r == 255)
            return QColor(Qt::white);
        // One level serves all three components: 51, 51, 51 gives 51 / 255 = 0.2 for each.
        const float level = float(c.r) / 255.0f;
        return QColor::fromRgbF(level, level, level, 1.0f);
    }
    return rgbColor(c);
}

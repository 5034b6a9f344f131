#pragma once

#include "dom/css/SCSSRGBColor.h"

#include <QColor>

// Drawing colours from CSS colours; each component is clamped to 0..255 first.
class MQCSSColor
{
public:
    // An RGB colour with alpha 1.0; black and white are shared objects made once.
    static QColor calibratedRGBColorWithSCSSRGBColor(const SCSSRGBColor &color);
    // The same, but equal components give a grey (Qt::black / Qt::white at the ends).
    static QColor calibratedColorWithSCSSRGBColor(const SCSSRGBColor &color);
};

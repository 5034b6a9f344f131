#pragma once

// A colour as read from CSS: components nominally 0..255; rgb() values are not
// clamped until a drawing colour is made from them.
struct SCSSRGBColor
{
    int r = 0;
    int g = 0;
    int b = 0;

    bool operator==(const SCSSRGBColor &other) const = default;
};

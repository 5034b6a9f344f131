#pragma once

#include <cmath>
#include <limits>

// A CSS number with its kind. Absolute lengths are held in CSS pixels;
// percentages as fractions (50% is 0.5); em and ex as written.
struct SCSSNumber
{
    enum Type : int {
        kInvalid = 0,
        kNumber = 1,
        kPercentage = 2,
        kEm = 3,
        kEx = 4,
        kPixels = 5,
        kDeg = 6,     // reserved: never produced by the scanner
        kRad = 7,
        kGrad = 8,
        kSeconds = 9,
        kHertz = 10,
        kUnknownUnit = 11,
    };

    int type = kInvalid;
    double value = std::numeric_limits<double>::quiet_NaN();
    bool isInteger = false;

    // A unitless zero, which CSS accepts wherever a length is required.
    bool IsAbsoluteLength() const { return type == kNumber && value == 0.0; }

    static SCSSNumber invalid() { return {}; }
    static SCSSNumber make(int type, double value, bool isInteger = false) { return {type, value, isInteger}; }

    bool operator==(const SCSSNumber &other) const
    {
        return type == other.type && isInteger == other.isInteger
            && (value == other.value || (std::isnan(value) && std::isnan(other.value)));
    }
};

inline constexpr double kCSSPixelsPerInch = 96.0;

#pragma once

#include "dom/css/SCSSNumber.h"

// A length or percentage that may also be "auto".
struct SCSSPositionerInfo
{
    enum Kind : int { kAuto = 0, kLength = 1 };

    int kind = kAuto;
    SCSSNumber number;   // the invalid number for auto

    bool operator==(const SCSSPositionerInfo &other) const = default;
};

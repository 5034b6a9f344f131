/*
 * Keeps the cell's stored values within their rules: percent widths are clamped, the text is never
 * set to null, and grid coverage is computed from origin and spans.
 */
#include "page/table/MQTableCell.h"

float MQClampedDesiredWidth(qint32 sizeType, float width)
{
    if (sizeType != MQTableSizePercent)
        return width;
    if (width >= 100.0f)
        return 100.0f;
    if (width <= 0.0f)
        return 0.0f;
    return width;
}

MQTableCell::MQTableCell() : mMAString(std::make_shared<kit::MutableAttributedString>()) {}

MQTableCell::~MQTableCell() = default;

bool MQTableCell::covers(qint32 column, qint32 row) const
{
    // Widened to 64 bits so that origin plus span cannot overflow. A span of 0 covers nothing.
    const qint64 x = mLocationInfo.xLocation;
    const qint64 y = mLocationInfo.yLocation;
    return column >= x && column < x + mLocationInfo.colSpan && row >= y && row < y + mLocationInfo.rowSpan;
}

void MQTableCell::setWidthSizeType(qint32 type)
{
    // The type is stored first because setDesiredWidth reads it. The clamp loses the old value:
    // 250 points turned to percent becomes 100 and stays 100 after turning back.
    mWidthSizeType = type;
    if (type == MQTableSizePercent)
        setDesiredWidth(mDesiredWidth);
}

void MQTableCell::setDesiredWidth(float width)
{
    mDesiredWidth = MQClampedDesiredWidth(mWidthSizeType, width);
}

void MQTableCell::setMAString(MQMutableAttributedStringRef string)
{
    mMAString = string ? std::move(string) : std::make_shared<kit::MutableAttributedString>();
}

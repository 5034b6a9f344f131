#pragma once

// One cell of a rendered table: its place in the grid, the sizes the page
// asked for, its background and the attributed text of its content.

#include "kit/text/MutableAttributedString.h"

#include <QColor>
#include <QImage>

#include <memory>

class MQTableObject;

using MQMutableAttributedStringRef = std::shared_ptr<kit::MutableAttributedString>;

// Grid place of a cell: origin column and row (counted from 0) and spans.
struct MQTableCellLocationInfo
{
    qint32 xLocation = 0;
    qint32 yLocation = 0;
    qint32 rowSpan = 1;
    qint32 colSpan = 1;
    bool operator==(const MQTableCellLocationInfo &) const = default;
};

// Size types of tables and cells.
enum MQTableSizeType : qint32 {
    MQTableSizeAuto = 0,      // follows from the content
    MQTableSizeAbsolute = 1,  // points
    MQTableSizePercent = 2,   // 0 to 100, a share of the space available
};

// Vertical alignments of a cell's content.
enum MQTableCellVerticalAlignment : qint32 {
    MQTableCellAlignTop = 0,
    MQTableCellAlignMiddle = 1,
    MQTableCellAlignBottom = 2,
    MQTableCellAlignOther = 3,
    MQTableCellAlignUnset = -1001,
};

inline constexpr float MQTableUnsetValue = -1001.0f;

class MQTableCell
{
public:
    // Origin (0, 0), spans 1 by 1, vertical alignment unset, an empty text.
    MQTableCell();
    ~MQTableCell();
    MQTableCell(const MQTableCell &) = delete;
    MQTableCell &operator=(const MQTableCell &) = delete;

    MQTableCellLocationInfo locationInfo() const { return mLocationInfo; }
    qint32 xLocation() const { return mLocationInfo.xLocation; }
    qint32 colNum() const { return mLocationInfo.xLocation; }
    qint32 yLocation() const { return mLocationInfo.yLocation; }
    qint32 rowNum() const { return mLocationInfo.yLocation; }
    qint32 rowSpan() const { return mLocationInfo.rowSpan; }
    qint32 colSpan() const { return mLocationInfo.colSpan; }
    void setXLocation(qint32 x, qint32 y)
    {
        mLocationInfo.xLocation = x;
        mLocationInfo.yLocation = y;
    }
    void setXLocation(qint32 x) { mLocationInfo.xLocation = x; }
    void setYLocation(qint32 y) { mLocationInfo.yLocation = y; }
    void setRowSpan(qint32 span) { mLocationInfo.rowSpan = span; }
    void setColSpan(qint32 span) { mLocationInfo.colSpan = span; }
    // Whether the cell covers grid position (column, row).
    bool covers(qint32 column, qint32 row) const;

    qint32 widthSizeType() const { return mWidthSizeType; }
    // With the percent type the current desired width is clamped again.
    void setWidthSizeType(qint32 type);
    qint32 heightSizeType() const { return mHeightSizeType; }
    void setHeightSizeType(qint32 type) { mHeightSizeType = type; }
    float desiredWidth() const { return mDesiredWidth; }
    // Percent widths are kept within 0 to 100; other types store the value.
    void setDesiredWidth(float width);
    float desiredHeight() const { return mDesiredHeight; }
    void setDesiredHeight(float height) { mDesiredHeight = height; }

    qint32 contentVerticalAlignment() const { return mContentVerticalAlignment; }
    void setContentVerticalAlignment(qint32 alignment) { mContentVerticalAlignment = alignment; }
    // Stored with the cell by the renderer; the layout takes both from the table.
    void setCellSpacing(float spacing) { mCellSpacing = spacing; }
    void setCellPadding(float padding) { mCellPadding = padding; }

    // Invalid colour / null image: none.
    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const QColor &color) { mBackgroundColor = color; }
    QImage backgroundImage() const { return mBackgroundImage; }
    void setBackgroundImage(const QImage &image) { mBackgroundImage = image; }

    // The cell's content; the renderer appends to it while filling the cell.
    // Never null.
    const MQMutableAttributedStringRef &MAString() const { return mMAString; }
    // Null is taken as a new empty text.
    void setMAString(MQMutableAttributedStringRef string);

    bool isFrame() const { return mIsFrame; }
    void setIsFrame(bool isFrame) { mIsFrame = isFrame; }

    // The table holding the cell (a back pointer), set by MQTableObject::addCell.
    MQTableObject *parentTable() const { return mParentTable; }
    void setParentTable(MQTableObject *table) { mParentTable = table; }

private:
    // A table being destroyed takes the texts out of its cells.
    friend class MQTableObject;

    MQTableCellLocationInfo mLocationInfo;
    qint32 mWidthSizeType = 0;
    qint32 mHeightSizeType = 0;
    float mDesiredWidth = 0.0f;
    float mDesiredHeight = 0.0f;
    qint32 mContentVerticalAlignment = MQTableCellAlignUnset;
    float mCellSpacing = 0.0f;
    float mCellPadding = 0.0f;
    QColor mBackgroundColor;
    QImage mBackgroundImage;
    bool mIsFrame = false;
    MQTableObject *mParentTable = nullptr;
    MQMutableAttributedStringRef mMAString;
};

// Percent widths stay within 0 to 100.
float MQClampedDesiredWidth(qint32 sizeType, float width);

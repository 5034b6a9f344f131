#pragma once

// One rendered table: a grid of rows and columns covered by cells, each cell
// holding attributed text, which may hold nested tables in turn (under
// MQTableAttributeName). The renderer builds it on the render thread; the
// layout reads it once to build its own tables.
//
// Grid positions are counted from 0. Indexing (indexTableAndFinalize)
// normalises any set of cells into a clean grid: real size, hanging spans
// trimmed, overlaps removed, empty rows dropped, holes filled; finalising
// also mirrors right-to-left tables (once) and builds the lookup grid.

#include "page/table/MQTableCell.h"

#include <QMetaType>
#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

class MQTableObject;
using MQTableObjectRef = std::shared_ptr<MQTableObject>;

// A handle (two pointers) that moves as plain bytes: an attribute value holds
// it in place, with no block of its own for each nested table.
Q_DECLARE_TYPEINFO(MQTableObjectRef, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(MQTableObjectRef)

class MQTableObject
{
public:
    // Tables this large (rows x columns) get no lookup grid, no overlap
    // trimming and no filling of holes: the renderer keeps real tables far
    // below it.
    static constexpr qint64 kMaxGridPositions = qint64(1) << 22;

    // All numbers zero, all flags off, no cells, no grid.
    MQTableObject();
    // Nested tables are let go of one by one, so deeply nested pages do not
    // exhaust the stack.
    ~MQTableObject();
    MQTableObject(const MQTableObject &) = delete;
    MQTableObject &operator=(const MQTableObject &) = delete;

    // A root table of one cell holding `string` itself (null: a new empty
    // text): cell width and height 100 percent, aligned top; table width 100
    // percent, height type auto; indexed.
    static MQTableObjectRef simpleTableFromMutableAttributedString(MQMutableAttributedStringRef string);

    qint32 numOfRows() const { return mNumOfRows; }
    qint32 numOfCols() const { return mNumOfCols; }
    // Negative values are stored as 0; the grid is dropped.
    void setNumOfRows(qint32 rows);
    void setNumOfCols(qint32 cols);

    qint32 widthSizeType() const { return mWidthSizeType; }
    void setWidthSizeType(qint32 type);
    qint32 heightSizeType() const { return mHeightSizeType; }
    void setHeightSizeType(qint32 type) { mHeightSizeType = type; }
    float desiredWidth() const { return mDesiredWidth; }
    void setDesiredWidth(float width);
    float desiredHeight() const { return mDesiredHeight; }
    void setDesiredHeight(float height) { mDesiredHeight = height; }

    // Points; -1001 (MQTableUnsetValue) for an HTML table that gives none.
    float borderSize() const { return mBorderSize; }
    void setBorderSize(float size) { mBorderSize = size; }
    float cellSpacing() const { return mCellSpacing; }
    void setCellSpacing(float spacing) { mCellSpacing = spacing; }
    float cellPadding() const { return mCellPadding; }
    void setCellPadding(float padding) { mCellPadding = padding; }

    // Invalid colour / null image: none.
    QColor borderColor() const { return mBorderColor; }
    void setBorderColor(const QColor &color) { mBorderColor = color; }
    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const QColor &color) { mBackgroundColor = color; }
    QImage backgroundImage() const { return mBackgroundImage; }
    void setBackgroundImage(const QImage &image) { mBackgroundImage = image; }

    bool isFrameSet() const { return mIsFrameSet; }
    void setIsFrameSet(bool value) { mIsFrameSet = value; }
    bool isRootObject() const { return mIsRootObject; }
    void setIsRootObject(bool value) { mIsRootObject = value; }
    bool isRightToLeft() const { return mIsRightToLeft; }
    void setIsRightToLeft(bool value) { mIsRightToLeft = value; }

    // Takes the cell (null is ignored), drops the grid, sets its parent table
    // and answers it.
    MQTableCell *addCell(std::unique_ptr<MQTableCell> cell);
    // A new cell at (column, row), added.
    MQTableCell *addNewCell(qint32 column, qint32 row, qint32 rowSpan = 1, qint32 colSpan = 1);
    // The cells in the order they were added.
    const std::vector<std::unique_ptr<MQTableCell>> &cellArray() const { return mCellArray; }
    qsizetype cellCount() const { return qsizetype(mCellArray.size()); }

    // Whether the lookup grid exists (after a finalising index, until the
    // next change of the cells or the size).
    bool hasFixedCellArray() const { return mHasGrid; }

    // The cell covering (column, row), or null.
    MQTableCell *cellAtColumnIndex(qint32 column, qint32 row) const;
    // x = column, y = row, width = colSpan, height = rowSpan of the cell
    // covering the position; all four 2147483648.0 when none does.
    QRectF relativeFrameOfCellAtRowIndex(qint32 row, qint32 column) const;
    // The text of the cell covering the position, or null.
    MQMutableAttributedStringRef MAStringForCellAtRowIndex(qint32 row, qint32 column) const;

    void indexTable() { indexTableAndFinalize(true); }
    void indexTableAndFinalize(bool finalize);

    // Removes trailing line feeds from every cell's text, nested tables' included.
    void trimTrailingLinefeeds();
    // Makes the runs of equal attributes in every cell's text, nested
    // tables' included, hold one shared dictionary
    // (kit::AttributedString::shareEqualAttributes), with those of every
    // other text so treated: done once a rendering is complete, so that
    // layout knows each format by its dictionary.
    void shareEqualAttributes();

    // "<MQTableObject: 0x... cells=1:'...' 2:'...'>".
    QString description() const;
    // The text with each nested table's run replaced by its description.
    static QString describeAttributedStringWithTables(const kit::AttributedString &string);

    // The nested table a text attribute value holds, or null.
    static MQTableObjectRef tableFromAttributeValue(const QVariant &value);
    // The attribute value holding a table.
    static QVariant attributeValueForTable(const MQTableObjectRef &table);

private:
    class Indexer;
    friend class Indexer;

    QString descriptionAtDepth(int depth) const;
    static QString describeAtDepth(const kit::AttributedString &string, int depth);
    MQTableCell *listLookup(qint32 column, qint32 row) const;
    // Indexes a table whose cells are one row of single cells in column
    // order, as the full indexing would, and answers true; false (nothing
    // changed) for any other table.
    bool indexSingleRowOfUnitCells(bool finalize);
    void dropGrid();
    // Calls `body` with every cell's text, nested tables' included (each
    // table once), a table's nested tables found after `body` has run.
    void forEachTextOfTree(const std::function<void(kit::MutableAttributedString &)> &body);

    qint32 mNumOfRows = 0;
    qint32 mNumOfCols = 0;
    qint32 mWidthSizeType = 0;
    qint32 mHeightSizeType = 0;
    float mDesiredWidth = 0.0f;
    float mDesiredHeight = 0.0f;
    float mBorderSize = 0.0f;
    float mCellSpacing = 0.0f;
    float mCellPadding = 0.0f;
    QImage mBackgroundImage;
    QColor mBackgroundColor;
    QColor mBorderColor;
    bool mIsFrameSet = false;
    bool mIsRootObject = false;
    bool mIsRightToLeft = false;
    // Columns have been mirrored for right to left; later finalising runs
    // leave them as they are.
    bool mIsMirrored = false;
    std::vector<std::unique_ptr<MQTableCell>> mCellArray;
    std::vector<MQTableCell *> mFixedCellArray;
    bool mHasGrid = false;
};

/*
 * Checks the stripes and column grid lines of a table view and an outline view. The table's band
 * and grid arithmetic is tested first as plain functions with fixed numbers, and then through
 * pixels of the grabbed viewport. The cells are empty, so a sampled pixel shows a stripe, the
 * selection or the grid and never text. The outline test takes its expected grid colour from the
 * table view, which ties the two looks together.
 */
#include "util/MQStripedOutlineView.h"
#include "util/MQStripedTableView.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>

namespace {

// A model of empty cells, so that only stripes, selection and grid paint.
QStandardItemModel *emptyModel(int rows, int columns, QObject *parent)
{
    auto *model = new QStandardItemModel(rows, columns, parent);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            model->setItem(r, c, new QStandardItem());
    return model;
}

QColor pixel(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace

TEST(MQStripedTableViewTest, BandsFollowTheRowPitch)
{
    struct Row {
        QRectF clip;
        QList<MQStripeBand> bands;
    };
    // Row 1 spans 18 to 36, so a clip starting at 20 keeps 16 of its 18; row 3 starts at 54 and is
    // cut to 6 by the clip's end at 60. An empty clip yields no bands.
    const Row rows[] = {
        // Row height 16 and spacing 2: a pitch of 18.
        {QRectF(0, 20, 100, 40),
         {{QRectF(0, 20, 100, 16), 1, true}, {QRectF(0, 36, 100, 18), 2, false}, {QRectF(0, 54, 100, 6), 3, true}}},
        {QRectF(0, 0, 100, 20), {{QRectF(0, 0, 100, 18), 0, false}, {QRectF(0, 18, 100, 2), 1, true}}},
        {QRectF(0, 0, 100, 0), {}},
    };
    for (const Row &row : rows) {
        const QList<MQStripeBand> bands = MQStripedTableView::stripeBands(row.clip, 16, 2, 0, 100);
        // Must stop the test on a mismatch, since the loop below indexes the expected list by the
        // actual size.
        ASSERT_EQ(bands.size(), row.bands.size()) << row.clip.y();
        for (qsizetype i = 0; i < bands.size(); ++i) {
            EXPECT_EQ(bands[i].rect, row.bands[i].rect) << i;
            EXPECT_EQ(bands[i].row, row.bands[i].row) << i;
            EXPECT_EQ(bands[i].odd, row.bands[i].odd) << i;
        }
    }
    // The fraction is dropped and a half taken off: 120.7 gives 119.5, the middle of pixel column
    // 119, the last one before the edge at 120.
    EXPECT_DOUBLE_EQ(MQStripedTableView::gridLineX(120.7), 119.5);
    EXPECT_DOUBLE_EQ(MQStripedTableView::gridLineX(50.0), 49.5);
}

TEST(MQStripedTableViewTest, PaintsStripesSelectionAndGrid)
{
    MQStripedTableView view;
    view.setModel(emptyModel(3, 2, &view));
    view.horizontalHeader()->hide();
    view.verticalHeader()->hide();
    view.verticalHeader()->setDefaultSectionSize(16);
    // The columns end at 50 and 120, which puts their grid lines in pixel columns 49 and 119. The
    // model has to be set before this, because only existing columns can be resized.
    view.setColumnWidth(0, 50);
    view.setColumnWidth(1, 70);
    // Makes a scroll bar value count pixels instead of rows, which the scrolling check at the end
    // relies on.
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setFrameShape(QFrame::NoFrame);
    view.resize(200, 100);
    view.show();
    const QColor stripe = view.stripeColor();
    const QColor white(Qt::white);
    const QColor grid = MQStripedTableView::gridColor();

    QImage image = view.viewport()->grab().toImage();
    struct Probe {
        int x, y;
        QColor colour;
    };
    // With rows 16 high, y 8, 24 and 40 lie in the middle of rows 0, 1 and 2; y 56 and 72 are
    // where rows 3 and 4 would be.
    const Probe probes[] = {
        {10, 8, white},   {10, 24, stripe}, {10, 40, white},
        {10, 56, stripe}, // below the last row the stripes go on
        {10, 72, white},  {49, 8, grid},    {48, 8, white},   {119, 24, grid}, {120, 24, stripe},
        {119, 90, grid}, // the grid runs down the whole clip
    };
    for (const Probe &p : probes)
        EXPECT_EQ(pixel(image, p.x, p.y), p.colour) << p.x << "," << p.y;

    // A selected row is highlighted over its stripe, the grid over that.
    view.selectRow(1);
    image = view.viewport()->grab().toImage();
    EXPECT_NE(pixel(image, 10, 24), stripe);
    EXPECT_NE(pixel(image, 10, 24), white);
    EXPECT_EQ(pixel(image, 49, 24), grid);

    // Stripes scroll with the rows.
    view.clearSelection();
    // Three rows take 48 pixels and would fit in the old height of 100, leaving nothing to scroll.
    // At 30 high the value 16 is reachable and moves row 1 to the top.
    view.resize(200, 30);
    view.verticalScrollBar()->setValue(16);
    image = view.viewport()->grab().toImage();
    EXPECT_EQ(pixel(image, 10, 4), stripe);
    EXPECT_EQ(pixel(image, 10, 20), white);
}

TEST(MQStripedOutlineViewTest, AlternatingRowsAndTheSameGrid)
{
    MQStripedOutlineView view;
    view.setModel(emptyModel(3, 2, &view));
    view.header()->hide();
    // A tree's header stretches its last column by default, which would move the second grid line
    // away from x 99.
    view.header()->setStretchLastSection(false);
    view.setColumnWidth(0, 60);
    view.setColumnWidth(1, 40);
    view.setFrameShape(QFrame::NoFrame);
    view.resize(200, 100);
    view.show();
    EXPECT_TRUE(view.alternatingRowColors());

    const QImage image = view.viewport()->grab().toImage();
    // The row height is not set here but comes from the style and font, so the sample points are
    // derived from it.
    const int rowHeight = view.visualRect(view.model()->index(0, 0)).height();
    ASSERT_GT(rowHeight, 0);
    EXPECT_EQ(pixel(image, 59, rowHeight / 2), MQStripedTableView::gridColor());
    EXPECT_EQ(pixel(image, 99, rowHeight / 2), MQStripedTableView::gridColor());
    EXPECT_NE(pixel(image, 58, rowHeight / 2), MQStripedTableView::gridColor());
    // Rows 0 and 1 differ: the style's alternate base.
    EXPECT_NE(pixel(image, 30, rowHeight / 2), pixel(image, 30, rowHeight + rowHeight / 2));
}

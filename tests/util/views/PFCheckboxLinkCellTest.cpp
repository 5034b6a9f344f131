/*
 * Drives a check-box table delegate and a modal choice sheet through live widgets, with synthetic
 * clicks and keys and pixels read back from grabs. The delegate tests share a fixture whose small
 * table has fixed cell sizes, so points and rectangles can be written as plain numbers. Whether a
 * click hit the box or the link is kept in a static flag, which tests set to the wrong value
 * before an event to see it rewritten. The sheet test answers from a timer, because the asking
 * call blocks until the sheet closes.
 */
#include "util/PFCheckboxLinkCell.h"
#include "util/PFMultiCheckboxController.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QMainWindow>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

// A one-column table of check-box cells, 16 high and 60 wide, row 0 at the top.
struct CellFixture : ::testing::Test {
    QTableView view;
    QStandardItemModel model{3, 1};
    PFCheckboxLinkCell cell;
    int setDataCalls = 0;

    void SetUp() override
    {
        for (int r = 0; r < 3; ++r) {
            auto *item = new QStandardItem();
            item->setCheckable(true);
            item->setCheckState(Qt::Unchecked);
            model.setItem(r, 0, item);
        }
        QObject::connect(&model, &QStandardItemModel::dataChanged, [this]() { ++setDataCalls; });
        view.setModel(&model);
        view.setItemDelegate(&cell);
        view.horizontalHeader()->hide();
        view.verticalHeader()->hide();
        // The literal points in the tests count on row r covering y = 16r to 16r + 15: y = 40, for
        // example, lies in row 2.
        view.verticalHeader()->setDefaultSectionSize(16);
        view.setColumnWidth(0, 60);
        // With a grid, each cell would be painted a pixel smaller than its section, and rectangles
        // computed from the full 60 by 16 would no longer match.
        view.setShowGrid(false);
        view.setFrameShape(QFrame::NoFrame);
        view.setSelectionMode(QAbstractItemView::NoSelection);
        // Leaves 40 pixels beside the column and 12 below the three rows, so a point such as (80,
        // 40) is in the view but in no cell.
        view.resize(100, 60);
        view.show();
    }
    Qt::CheckState state(int row) const { return model.item(row)->checkState(); }
    QImage picture() { return view.viewport()->grab().toImage(); }
    // Whether the arrow's disc is drawn in the cell of `row`.
    bool arrowDrawn(const QImage &image, int row)
    {
        const QRect arrow = PFCheckboxLinkCell::linkArrowRectForCellFrame(QRect(0, row * 16, 60, 16));
        // x = 58 is one pixel in from the right edge of the 60-wide cell and taken to be clear of
        // box and arrow; a single arrow pixel unlike it counts as drawn.
        const QColor background = image.pixelColor(58, row * 16 + 8);
        for (int y = arrow.top(); y <= arrow.bottom(); ++y)
            for (int x = arrow.left(); x <= arrow.right(); ++x)
                if (image.pixelColor(x, y) != background)
                    return true;
        return false;
    }
};

} // namespace

TEST_F(CellFixture, GeometryOfTheBoxAndArrow)
{
    const QSize box = PFCheckboxLinkCell::checkboxSize();
    const QRect frame(10, 20, 60, 16);
    const QRect rect = PFCheckboxLinkCell::checkboxRectForCellFrame(frame);
    // The box is inset 2 from the left and centred with integer division: were it 13 high, (16 -
    // 13) / 2 = 1 would put its top at 21. A further 4 pixels separate it from the arrow.
    EXPECT_EQ(rect.topLeft(), QPoint(12, 20 + (16 - box.height()) / 2));
    EXPECT_EQ(rect.size(), box);
    EXPECT_EQ(PFCheckboxLinkCell::linkArrowRectForCellFrame(frame).left(), 12 + box.width() + 4);
    // The click point of the checks below is inside the box of row 0.
    EXPECT_TRUE(PFCheckboxLinkCell::checkboxRectForCellFrame(QRect(0, 0, 60, 16)).contains(QPoint(6, 8)));
}

TEST_F(CellFixture, ClicksOnTheBoxAndBesideIt)
{
    struct Row {
        QPoint at;
        bool link;
    };
    const Row rows[] = {
        {QPoint(6, 8), false},  // the box
        {QPoint(40, 8), true},  // right of it: the link
        {QPoint(6, 8), false},
        {QPoint(55, 3), true},
    };
    Qt::CheckState expected = Qt::Unchecked;
    for (const Row &row : rows) {
        // Set to the opposite first, so that a flag left over from the previous click cannot pass
        // for a fresh answer.
        PFCheckboxLinkCell::setLastClickWasLink(!row.link);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, row.at);
        EXPECT_EQ(PFCheckboxLinkCell::lastClickWasLink(), row.link) << row.at.x();
        // Either way the button's tracking follows: the state flips through
        // the model, which tells the two apart by lastClickWasLink.
        expected = expected == Qt::Checked ? Qt::Unchecked : Qt::Checked;
        EXPECT_EQ(state(0), expected) << row.at.x();
    }

    // Space toggles the current row's box; that is no click on the link.
    view.setCurrentIndex(model.index(0, 0));
    view.setFocus();
    const Qt::CheckState beforeKey = state(0);
    PFCheckboxLinkCell::setLastClickWasLink(true);
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_NE(state(0), beforeKey);
    EXPECT_FALSE(PFCheckboxLinkCell::lastClickWasLink());

    // A press that ends outside the cell does not toggle.
    const Qt::CheckState before = state(0);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(6, 8));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(80, 40));
    EXPECT_EQ(state(0), before);
}

TEST_F(CellFixture, DisabledCellsRefuseClicksAndDrawNoArrow)
{
    model.item(1)->setCheckState(Qt::Checked);
    model.item(2)->setCheckState(Qt::Checked);
    model.item(2)->setEnabled(false);
    const QImage image = picture();
    EXPECT_FALSE(arrowDrawn(image, 0)); // unchecked
    EXPECT_TRUE(arrowDrawn(image, 1));  // checked
    EXPECT_FALSE(arrowDrawn(image, 2)); // checked but disabled

    // The box itself is drawn in all three.
    for (int row = 0; row < 3; ++row) {
        const QRect box = PFCheckboxLinkCell::checkboxRectForCellFrame(QRect(0, row * 16, 60, 16));
        EXPECT_NE(image.pixelColor(box.left(), box.center().y()), image.pixelColor(58, row * 16 + 8)) << row;
    }
    // A disabled box looks unlike an enabled one in the same state.
    const QRect box1 = PFCheckboxLinkCell::checkboxRectForCellFrame(QRect(0, 16, 60, 16));
    const QRect box2 = PFCheckboxLinkCell::checkboxRectForCellFrame(QRect(0, 32, 60, 16));
    // Both rows are checked and both rectangles have the same size and offset within their cells,
    // so being enabled is what makes the images differ.
    EXPECT_NE(image.copy(box1), image.copy(box2));

    // Here the flag must stay as set: false afterwards would mean that the disabled cell had
    // handled the click, which lands on row 2.
    PFCheckboxLinkCell::setLastClickWasLink(true);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(6, 40));
    EXPECT_EQ(state(2), Qt::Checked);
    EXPECT_TRUE(PFCheckboxLinkCell::lastClickWasLink());
}

TEST_F(CellFixture, SelectedRowsUseTheSelectedArrow)
{
    model.item(0)->setCheckState(Qt::Checked);
    const QRect arrow = PFCheckboxLinkCell::linkArrowRectForCellFrame(QRect(0, 0, 60, 16));
    const QPoint disc = arrow.topLeft() + QPoint(2, arrow.height() / 2);
    const QColor normal = picture().pixelColor(disc);
    cell.setSelected(true);
    view.viewport()->update();
    const QColor selected = picture().pixelColor(disc);
    EXPECT_NE(normal, selected);
    EXPECT_EQ(selected, QColor(Qt::white));
}

TEST(PFMultiCheckboxControllerTest, AnswersTheChoiceAsBits)
{
    QMainWindow host;
    host.resize(400, 300);
    host.show();
    PFMultiCheckboxController controller(&host);

    struct Row {
        int choice;
        bool always;
        bool cancel;
        // The answer is 1 or 2 for the choice, plus 4 when the always button is checked: choice 1
        // with always gives 2 + 4 = 6.
        int expected;
    };
    const Row rows[] = {
        {0, false, false, 1},
        {0, true, false, 5},
        {1, false, false, 2},
        {1, true, false, 6},
        {1, true, true, 8}, // cancelling answers 8 whatever was chosen
        {0, false, true, 8},
    };
    for (const Row &row : rows) {
        bool wasSheet = false;
        // Runs inside the event loop of the blocking call below, so it has to be queued first, or
        // nothing would answer the sheet. Visibility and modality are noted here because the sheet
        // is hidden again afterwards.
        QTimer::singleShot(0, &controller, [&]() {
            wasSheet = controller.isVisible() && controller.windowModality() == Qt::WindowModal &&
                       controller.parentWidget() == &host;
            controller.choice(row.choice)->click();
            // The controller is reused for all rows, so the button may still hold the previous
            // row's state; clicking only on a difference sets it right either way.
            if (controller.alwaysButton()->isChecked() != row.always)
                controller.alwaysButton()->click();
            if (row.cancel)
                controller.cancelSheet();
            else
                controller.acceptSheet();
        });
        EXPECT_EQ(controller.invokeSheetToAskUserWhatToDo(), row.expected)
            << row.choice << row.always << row.cancel;
        EXPECT_TRUE(wasSheet);
        EXPECT_FALSE(controller.isVisible());
    }

    // Escape cancels.
    QTimer::singleShot(0, &controller, [&]() { QTest::keyClick(&controller, Qt::Key_Escape); });
    EXPECT_EQ(controller.invokeSheetToAskUserWhatToDo(), 8);
}

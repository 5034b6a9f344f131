// Blank table elements: the room they keep above themselves when they
// stand in for a cell's first content, and nothing otherwise.

#include "SliceTestSupport.h"

#include "layout/elements/PFBlankTableElement.h"

#include <gtest/gtest.h>

using namespace slicetest;

namespace {

struct BlankFixture
{
    std::unique_ptr<PFTableContent> table;
    std::unique_ptr<PFTableElement> slice;

    BlankFixture()
    {
        // Two rows of two cells, spacing 2, padding 3, a border.
        table = makeTable(2, 2, nullptr);
        table->setCellSpacing(2.0f);
        table->setCellPadding(3.0f);
        table->setBorderSize(1.0f);
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= 2; ++c)
                giveLines(table->cellInRow(r, c), 1, 10.0f);
        table->setupActiveStateOfRows();
        slice.reset(PFTableElement::makeTableElementForNumberOfColumn(2, table.get()));
        slice->setElementFrame_p(QRectF(0, 0, 200, 500));
    }
    ~BlankFixture() { slice.reset(); }
};

} // namespace

TEST(PFBlankTableElement, TheOnlyElementOfAnInactiveCellAtTheTopOfASliceKeepsTheRowsOwnRoom)
{
    BlankFixture f;
    PFCellData *cell = f.table->cellInRow(2, 1);
    cell->firstContent()->setFlowActive_p(false);
    f.slice->zeroNextDisplayAreaForColumnsContainingCell(cell);
    auto *blank = dynamic_cast<PFBlankTableElement *>(f.slice->lastElementInColumn(1));
    ASSERT_NE(blank, nullptr);
    // Placed with the room above it of spacing, padding and one border
    // line: not the doubled values used below another row, as the slice
    // held nothing yet in the cell's column.
    EXPECT_DOUBLE_EQ(blank->frame().y(), 2.0 + 3.0 + 1.0);
    // Now that it stands there, the slice has content in the column.
    EXPECT_FLOAT_EQ(blank->verticalOffset_p(), 2.0f + 2 * 3.0f + 2.0f);
    EXPECT_DOUBLE_EQ(blank->frame().bottom(), 500.0 - f.table->cellSpacingPaddingBorderAdjustments());
}

TEST(PFBlankTableElement, NoRoomWhenItIsNotTheCellsFirstContent)
{
    BlankFixture f;
    PFCellData *cell = f.table->cellInRow(2, 1);
    FakeElement text(cell);
    f.slice->addElement(&text, cell, 0.0f);
    text.setHeight_p(40.0f);
    f.slice->zeroNextDisplayAreaForColumnsContainingCell(cell);
    auto *blank = dynamic_cast<PFBlankTableElement *>(f.slice->lastElementInColumn(1));
    ASSERT_NE(blank, nullptr);
    // Active content and not its only element; nor its first element.
    EXPECT_FLOAT_EQ(blank->verticalOffset_p(), 0.0f);
    cell->firstContent()->setFlowActive_p(false);
    EXPECT_FLOAT_EQ(blank->verticalOffset_p(), 0.0f);
    f.slice.reset();
}

TEST(PFBlankTableElement, WithoutAHostCellItHasNoLayoutControllerAndNoRoom)
{
    PFBlankTableElement *blank = PFBlankTableElement::makePFBlankElement(QRectF(0, 0, 10, 10));
    EXPECT_EQ(blank->hostContainer_p(), nullptr);
    EXPECT_EQ(blank->layoutController_p(), nullptr);
    EXPECT_FLOAT_EQ(blank->verticalOffset_p(), 0.0f);
    EXPECT_EQ(blank->className(), QStringLiteral("PFBlankTableElement"));
    EXPECT_FALSE(blank->showBackgroundToElement());
    delete blank;
}

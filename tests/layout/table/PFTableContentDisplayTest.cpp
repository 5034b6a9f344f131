// The display pass on pages of a given height: rows that fit share one
// slice, a row whose first lines do not fit moves on as a whole, a cell
// longer than a page runs on through a slice per page with the row lined up
// in each, nothing to display opens nothing, slices are reused by the next
// pass and taken off display.

#include "../elements/SliceTestSupport.h"

#include "layout/elements/PFBlankTableElement.h"

#include <gtest/gtest.h>

using namespace slicetest;

namespace {

// A table whose open slices a test may seed.
class OpenTable : public PFTableContent
{
public:
    using PFTableContent::PFTableContent;
    void open(PFTableElement *slice) { arrayOfElementsNotAdjusted_m.append(slice); }
};

QList<PFBlankTableElement *> blanksIn(const PFTableElement *slice, int column)
{
    QList<PFBlankTableElement *> blanks;
    for (Element *element : slice->arrayOfElementsForColumn(column)) {
        if (auto *blank = dynamic_cast<PFBlankTableElement *>(element))
            blanks.append(blank);
    }
    return blanks;
}

} // namespace

TEST(PFTableContentDisplay, RowsThatFitEndInOneSliceOnThePage)
{
    FakePages pages(1000.0f, 300.0f);
    auto table = makeTable(2, 2, &pages);
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 2; ++c)
            giveLines(table->cellInRow(r, c), 2, 10.0f);
    table->displayContent_p();

    ASSERT_EQ(table->arrayOfTableElements().size(), 1);
    PFTableElement *slice = table->firstTableElement();
    EXPECT_EQ(slice, table->lastTableElement());
    EXPECT_EQ(table->firstNotAdjustedTableElement(), nullptr);
    EXPECT_EQ(pages.numberOfPages(), 1);
    EXPECT_EQ(MQParentView::superview(slice), pages.page(0));
    EXPECT_EQ(slice->frame(), QRectF(0, 0, 200, 40));
    EXPECT_EQ(table->relativePositionOfTableElement(slice), 0);
    EXPECT_FALSE(table->isUnusedTable());
    // Row 2 starts below row 1 in both columns.
    auto *second = dynamic_cast<LinesContent *>(table->cellInRow(2, 2)->firstContent());
    EXPECT_EQ(second->element(0)->frame(), QRectF(100, 20, 100, 20));
    EXPECT_EQ(table->firstTableElementForRow(2), slice);
    EXPECT_TRUE(table->isTableElement(slice, 2));
}

TEST(PFTableContentDisplay, ARowWhoseFirstLinesDoNotFitMovesOnAsAWhole)
{
    FakePages pages(100.0f, 300.0f);
    auto table = makeTable(2, 3, &pages);
    for (int c = 1; c <= 2; ++c) {
        giveLines(table->cellInRow(1, c), 2, 20.0f);
        giveLines(table->cellInRow(2, c), 2, 20.0f);
        // 20 points are left on the first page; the lines are 30 high.
        giveLines(table->cellInRow(3, c), 1, 30.0f);
    }
    table->displayContent_p();

    ASSERT_EQ(table->arrayOfTableElements().size(), 2);
    EXPECT_EQ(pages.numberOfPages(), 2);
    PFTableElement *first = table->firstTableElement();
    PFTableElement *second = table->lastTableElement();
    EXPECT_EQ(MQParentView::superview(second), pages.page(1));
    for (int c = 1; c <= 2; ++c) {
        auto *lines = dynamic_cast<LinesContent *>(table->cellInRow(3, c)->firstContent());
        ASSERT_EQ(lines->placed(), 1);
        EXPECT_EQ(lines->element(0)->containingElement_p(), second) << c;
        EXPECT_DOUBLE_EQ(lines->element(0)->frame().y(), 0.0) << c;
        // The old slice's free area in the cell's column is closed by a
        // blank that shows the cell's background.
        const QList<PFBlankTableElement *> blanks = blanksIn(first, c);
        ASSERT_EQ(blanks.size(), 1) << c;
        EXPECT_EQ(blanks.first()->hostContainer_p(), table->cellInRow(3, c));
        EXPECT_TRUE(blanks.first()->showBackgroundToElement());
        EXPECT_EQ(blanks.first()->frame(), QRectF((c - 1) * 100, 80, 100, 20));
    }
    // The row's first element is the blank it left in the old slice.
    EXPECT_EQ(table->firstTableElementForRow(3), first);
    EXPECT_FALSE(table->isTableElement(first, 3));
    EXPECT_TRUE(table->isTableElement(second, 3));
    EXPECT_EQ(table->relativePositionOfTableElement(first), 1);
    EXPECT_EQ(table->relativePositionOfTableElement(second), 3);
}

TEST(PFTableContentDisplay, ACellLongerThanAPageRunsOnAndTheRowIsLinedUpInEverySlice)
{
    FakePages pages(100.0f, 300.0f);
    auto table = makeTable(2, 1, &pages);
    LinesContent *longCell = giveLines(table->cellInRow(1, 1), 25, 10.0f);
    LinesContent *shortCell = giveLines(table->cellInRow(1, 2), 3, 10.0f);
    table->displayContent_p();

    const QList<PFTableElement *> slices = table->arrayOfTableElements();
    ASSERT_EQ(slices.size(), 3);
    EXPECT_EQ(pages.numberOfPages(), 3);
    ASSERT_EQ(longCell->placed(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(longCell->element(i)->containingElement_p(), slices[i]) << i;
    EXPECT_EQ(longCell->element(2)->frame().height(), 50.0);
    // The short cell ends in the first slice; its last element reaches the
    // row's bottom there, blanks fill its column in the others.
    ASSERT_EQ(shortCell->placed(), 1);
    EXPECT_FLOAT_EQ(shortCell->element(0)->heightAdjuster(), 70.0f);
    EXPECT_EQ(blanksIn(slices[1], 2).size(), 1);
    EXPECT_EQ(blanksIn(slices[2], 2).size(), 1);
    for (PFTableElement *slice : slices)
        EXPECT_FLOAT_EQ(slice->availableHeightForColumn(1), slice->availableHeightForColumn(2));
    EXPECT_DOUBLE_EQ(slices[0]->frame().height(), 100.0);
    EXPECT_DOUBLE_EQ(slices[1]->frame().height(), 100.0);
    EXPECT_DOUBLE_EQ(slices[2]->frame().height(), 50.0);
    EXPECT_EQ(table->relativePositionOfTableElement(slices[1]), 2);
    // The row's cell whose last element lies lower on the document.
    EXPECT_EQ(table->firstTableElementForRow(1), slices[0]);
    EXPECT_FALSE(table->isTableElement(slices[0], 1));
    EXPECT_TRUE(table->isTableElement(slices[2], 1));
    EXPECT_FALSE(table->isTableElement(nullptr, 1));
}

TEST(PFTableContentDisplay, NothingToDisplayOpensNoSlice)
{
    FakePages pages(100.0f, 300.0f);
    auto table = makeTable(1, 1, &pages);
    giveLines(table->cellInRow(1, 1), 0, 10.0f);
    table->displayContent_p();
    EXPECT_TRUE(table->arrayOfTableElements().isEmpty());

    FakeElement element(table->cellInRow(1, 1));
    table->displayCell(table->cellInRow(1, 1), &element, QSizeF(0, PFLayout::NothingToDisplay_k));
    EXPECT_EQ(table->firstNotAdjustedTableElement(), nullptr);
    EXPECT_EQ(pages.requests(), 0);
}

TEST(PFTableContentDisplay, AZeroingThatClosesNothingGoesOnToTheNextSlice)
{
    FakePages pages(1000.0f, 100.0f);
    auto table = makeTable<OpenTable>(1, 2, &pages);
    table->setCellPadding(4.0f);
    table->setCellSpacing(2.0f);
    PFCellData *above = table->cellInRow(1, 1);
    PFCellData *below = table->cellInRow(2, 1);
    giveLines(above, 1, 10.0f);
    giveLines(below, 1, 10.0f);
    table->setupActiveStateOfRows();

    // The free height left for the lower cell is exactly the room its first
    // element keeps above itself, so the blank that closes it has no
    // height and closes nothing.
    const float separation = table->verticalSeparationOfContentForCell(below, false);
    const float adjustments = table->cellSpacingPaddingBorderAdjustments();
    ASSERT_GT(separation, 0.0f);
    PFTableElement *slice = PFTableElement::makeTableElementForNumberOfColumn(1, table.get());
    table->open(slice);
    slice->setElementFrame_p(QRectF(0, 0, 100, 50.0f + adjustments + separation));
    FakeElement top(above);
    slice->addElement(&top, above, 0.0f);
    top.setHeight_p(50.0f - float(top.frame().y()));
    ASSERT_FLOAT_EQ(slice->availableHeightForCell(below), separation);

    FakeElement next(below);
    table->displayCell(below, &next, QSizeF(0, separation + 10.0f));
    EXPECT_EQ(blanksIn(slice, 1).size(), 1);
    EXPECT_NE(next.containingElement_p(), slice);
    EXPECT_EQ(next.containingElement_p(), table->arrayOfElementsNotAdjusted().value(1));
    EXPECT_EQ(pages.requests(), 1);
}

TEST(PFTableContentDisplay, ACellOffersItsContentTheWidthOfItsRoomInTheLastOpenSlice)
{
    FakePages pages(1000.0f, 400.0f);
    auto table = makeTable<OpenTable>(2, 1, &pages, 200.0f);
    table->setCellPadding(4.0f);
    PFCellData *cell = table->cellInRow(1, 1);
    giveLines(cell, 1, 10.0f);
    giveLines(table->cellInRow(1, 2), 1, 10.0f);
    table->setupActiveStateOfRows();
    const float columns = table->maximumContentWidthForCell(cell);
    ASSERT_GT(columns, 0.0f);
    // No slice open: the width of the cell's columns.
    EXPECT_FLOAT_EQ(table->contentWidthForCell(cell), columns);

    PFTableElement *slice = PFTableElement::makeTableElementForNumberOfColumn(2, table.get());
    table->open(slice);
    slice->setElementFrame_p(QRectF(0, 0, 400, 300));
    const auto offered = [&] { return table->contentWidthForCell(cell); };
    const auto roomWidth = [&] { return float(slice->availableContentRectForCell(cell, nullptr).width()); };
    // Room below: the room's width, which is the columns'.
    EXPECT_FLOAT_EQ(offered(), columns);
    EXPECT_FLOAT_EQ(offered(), roomWidth());

    // Beside a nested table floating left: the strip right of it, to the
    // bottom of the float.
    PFTableContent nested(1, 1, cell);
    nested.setAlignment(0);
    std::unique_ptr<PFTableElement> floating(PFTableElement::makeTableElementForNumberOfColumn(1, &nested));
    floating->setElementIsFullDisplayWidth(false);
    slice->addElement(floating.get(), cell, 0.0f);
    const float x0 = table->horizontalOffsetOfContent(1);
    floating->setElementFrame_p(QRectF(x0, 0, 120, 100));
    EXPECT_FLOAT_EQ(offered(), columns - 120.0f);
    EXPECT_FLOAT_EQ(offered(), roomWidth());

    // Text below the float fills the slice: no room left, the columns'
    // width again.
    FakeElement text(cell);
    slice->addElement(&text, cell, 0.0f);
    text.setElementFrame_p(QRectF(x0, 0, columns, 300));
    ASSERT_FLOAT_EQ(slice->availableHeightForCell(cell), 0.0f);
    EXPECT_FLOAT_EQ(offered(), columns);
    // The other column is untouched by all this.
    EXPECT_FLOAT_EQ(table->contentWidthForCell(table->cellInRow(1, 2)),
                    table->maximumContentWidthForCell(table->cellInRow(1, 2)));
}

TEST(PFTableContentDisplay, TheNextPassReusesItsSlicesAndElements)
{
    FakePages pages(100.0f, 300.0f);
    auto table = makeTable(1, 1, &pages);
    LinesContent *lines = giveLines(table->cellInRow(1, 1), 15, 10.0f);
    table->displayContent_p();
    const QList<PFTableElement *> before = table->arrayOfTableElements();
    ASSERT_EQ(before.size(), 2);
    table->displayContent_p();
    EXPECT_EQ(table->arrayOfTableElements(), before);
    EXPECT_EQ(before[0]->childViews(), QList<QGraphicsItem *>{lines->element(0)});
    EXPECT_EQ(before[1]->childViews(), QList<QGraphicsItem *>{lines->element(1)});
}

// Passes needing fewer and then more slices: the spare slice goes (off its
// page), the one kept is taken again first, and every slice lists only what
// its pass placed in it.
TEST(PFTableContentDisplay, APassNeedingFewerSlicesDeletesTheSpareAndOneNeedingMoreReusesFirst)
{
    FakePages pages(100.0f, 300.0f);
    auto table = makeTable(1, 1, &pages);
    giveLines(table->cellInRow(1, 1), 15, 10.0f);
    table->displayContent_p();
    const QList<PFTableElement *> first = table->arrayOfTableElements();
    ASSERT_EQ(first.size(), 2);

    LinesContent *shorter = giveLines(table->cellInRow(1, 1), 5, 10.0f);
    table->displayContent_p();
    ASSERT_EQ(table->arrayOfTableElements(), QList<PFTableElement *>{first[0]});
    EXPECT_EQ(first[0]->arrayOfElementsForColumn(1), QList<Element *>{shorter->element(0)});
    // The pages hold the one slice kept, nothing of the spare.
    QList<Element *> onPages;
    for (int i = 0; i < pages.numberOfPages(); ++i)
        onPages += pages.page(i)->elementsOnPage();
    EXPECT_EQ(onPages, QList<Element *>{first[0]});

    LinesContent *longer = giveLines(table->cellInRow(1, 1), 25, 10.0f);
    table->displayContent_p();
    const QList<PFTableElement *> last = table->arrayOfTableElements();
    ASSERT_EQ(last.size(), 3);
    EXPECT_EQ(last[0], first[0]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(last[i]->arrayOfElementsForColumn(1), QList<Element *>{longer->element(i)}) << i;
        EXPECT_EQ(table->relativePositionOfTableElement(last[i]), i + 1) << i;
    }
}

TEST(PFTableContentDisplay, TakenOffDisplayTheTableHasNoSlices)
{
    FakePages pages(100.0f, 300.0f);
    auto table = makeTable(1, 1, &pages);
    giveLines(table->cellInRow(1, 1), 15, 10.0f);
    table->displayContent_p();
    ASSERT_EQ(table->arrayOfTableElements().size(), 2);
    table->removeContentFromDisplay_p();
    EXPECT_EQ(table->firstTableElement(), nullptr);
    EXPECT_EQ(table->lastTableElement(), nullptr);
    EXPECT_TRUE(pages.page(0)->elementsOnPage().isEmpty());
    EXPECT_TRUE(pages.page(1)->elementsOnPage().isEmpty());
    // Laid out again, it comes back.
    table->displayContent_p();
    EXPECT_EQ(table->arrayOfTableElements().size(), 2);
}

TEST(PFTableContentDisplay, MinimumSizeOfANewSliceAddsTheCellsRoom)
{
    FakePages pages(100.0f, 300.0f);
    auto table = makeTable(1, 2, &pages);
    table->setCellPadding(3.0f);
    table->setCellSpacing(2.0f);
    table->setBorderSize(1.0f);
    giveLines(table->cellInRow(1, 1), 1, 10.0f);
    giveLines(table->cellInRow(2, 1), 1, 10.0f);
    table->setupActiveStateOfRows();
    PFCellData *cell = table->cellInRow(1, 1);
    const float above = table->verticalSeparationOfContentForCell(cell, true);
    EXPECT_EQ(table->adjustMinimumSize(QSizeF(40, 10), cell, true),
              QSizeF(40 + cell->cellPaddingBorder(), 10 + 2 * above));
    // The last row's cell adds the first row's separation below.
    PFCellData *last = table->cellInRow(2, 1);
    const float lastAbove = table->verticalSeparationOfContentForCell(last, true);
    const float firstRow = table->verticalSeparationOfContentInRow(1, true);
    EXPECT_EQ(table->adjustMinimumSize(QSizeF(40, 10), last, true),
              QSizeF(40 + last->cellPaddingBorder(), 10 + lastAbove + firstRow));
    EXPECT_EQ(table->adjustMinimumSize(QSizeF(40, PFLayout::NothingToDisplay_k), cell, true),
              QSizeF(40, PFLayout::NothingToDisplay_k));
}

TEST(PFTableContentDisplay, ANestedTableSplitsThroughItsOuterCellIntoASlicePerPage)
{
    FakePages pages(100.0f, 300.0f);
    auto outer = makeTable(1, 1, &pages, 200.0f);
    PFCellData *outerCell = outer->cellInRow(1, 1);
    std::shared_ptr<PFTableContent> nested = makeTable(1, 1, outerCell, 80.0f);
    outerCell->setArrayOfContent({nested});
    outerCell->setSelfAsContainerForAllContent();
    LinesContent *lines = giveLines(nested->cellInRow(1, 1), 25, 10.0f);
    outer->displayContent_p();

    const QList<PFTableElement *> outerSlices = outer->arrayOfTableElements();
    const QList<PFTableElement *> nestedSlices = nested->arrayOfTableElements();
    ASSERT_EQ(outerSlices.size(), 3);
    ASSERT_EQ(nestedSlices.size(), 3);
    ASSERT_EQ(lines->placed(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(MQParentView::superview(outerSlices[i]), pages.page(i)) << i;
        EXPECT_EQ(nestedSlices[i]->containingElement_p(), outerSlices[i]) << i;
        EXPECT_EQ(MQParentView::superview(nestedSlices[i]), outerSlices[i]) << i;
        EXPECT_EQ(lines->element(i)->containingElement_p(), nestedSlices[i]) << i;
        EXPECT_DOUBLE_EQ(nestedSlices[i]->frame().width(), 80.0) << i;
    }
    EXPECT_DOUBLE_EQ(nestedSlices[2]->frame().height(), 50.0);
    EXPECT_DOUBLE_EQ(outerSlices[2]->frame().height(), 50.0);
    EXPECT_EQ(outerCell->arrayOfElements().size(), 3);
}

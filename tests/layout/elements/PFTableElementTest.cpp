// Table slices: where a cell's next content goes (below the fullest column
// of its range, beside floating nested tables), spacers that close a cell
// or level a row, shrinking and aligning the finished slice, and the
// Element answers.

#include "SliceTestSupport.h"

#include "layout/elements/PFBlankTableElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace slicetest;

namespace {

// A table of one-row cells with fixed column widths and no spacing,
// padding or border, so that content runs from x = column offset over the
// column widths; slices it makes are deleted before it.
struct SliceFixture
{
    std::unique_ptr<PFTableContent> table;
    std::vector<std::unique_ptr<PFTableElement>> slices;
    std::vector<std::unique_ptr<FakeElement>> elements;
    std::vector<std::unique_ptr<PFTableContent>> nested;

    SliceFixture(int columns, int rows, float columnWidth)
    {
        table = makeTable(columns, rows, nullptr, columnWidth);
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= columns; ++c) {
                PFCellData *cell = table->cellInRow(r, c);
                if (cell)
                    giveLines(cell, 1, 10.0f);
            }
        }
        table->setupActiveStateOfRows();
    }
    ~SliceFixture()
    {
        elements.clear();
        slices.clear();
        nested.clear();
    }
    PFTableElement *slice(float height, float width = 400.0f)
    {
        slices.push_back(std::unique_ptr<PFTableElement>(
            PFTableElement::makeTableElementForNumberOfColumn(table->numberOfColumns(), table.get())));
        slices.back()->setElementFrame_p(QRectF(0, 0, width, height));
        return slices.back().get();
    }
    // Places a text-like element for the cell and gives it `height`.
    FakeElement *place(PFTableElement *slice, PFCellData *cell, float height)
    {
        elements.push_back(std::make_unique<FakeElement>(cell));
        FakeElement *element = elements.back().get();
        slice->addElement(element, cell, 0.0f);
        element->setHeight_p(height);
        return element;
    }
    // Places a slice of a nested table floating by `alignment` (0 left, 1
    // right) and gives it the frame its own pass would.
    PFTableElement *placeFloat(PFTableElement *slice, PFCellData *cell, int alignment, const QRectF &frame)
    {
        nested.push_back(std::make_unique<PFTableContent>(1, 1, cell));
        nested.back()->setAlignment(alignment);
        slices.push_back(std::unique_ptr<PFTableElement>(
            PFTableElement::makeTableElementForNumberOfColumn(1, nested.back().get())));
        PFTableElement *floating = slices.back().get();
        floating->setElementIsFullDisplayWidth(false);
        slice->addElement(floating, cell, 0.0f);
        floating->setElementFrame_p(frame);
        return floating;
    }
};

} // namespace

TEST(PFTableElement, ResultingDifferenceRectCutsByTheElementsSide)
{
    struct Case
    {
        const char *name;
        QRectF available, element;
        int side;
        QRectF expected;
    };
    const Case cases[] = {
        {"apart", {0, 0, 100, 100}, {200, 0, 50, 50}, 0, {0, 0, 100, 100}},
        {"touching edges do not cut", {0, 0, 100, 100}, {100, 0, 50, 50}, 1, {0, 0, 100, 100}},
        {"touching bottom does not cut", {0, 0, 100, 100}, {0, 100, 100, 20}, 0, {0, 0, 100, 100}},
        {"empty element does not cut", {0, 0, 100, 100}, {10, 10, 0, 50}, 0, {0, 0, 100, 100}},
        {"floats left: right of it, down to its bottom", {0, 0, 400, 500}, {0, 0, 120, 100}, 1, {120, 0, 280, 100}},
        {"floats right: left of it", {0, 0, 400, 500}, {280, 0, 120, 100}, 2, {0, 0, 280, 100}},
        {"spans: below it", {0, 0, 400, 500}, {0, 0, 400, 100}, 0, {0, 100, 400, 400}},
        {"spans all: nothing left", {0, 0, 400, 100}, {0, 0, 400, 100}, 0, {0, 0, 0, 0}},
        {"unknown side leaves it", {0, 0, 400, 100}, {0, 0, 50, 50}, 7, {0, 0, 400, 100}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resultingDifferenceRect(c.available, c.element, c.side), c.expected) << c.name;
}

TEST(PFTableElement, TextGoesBesideALeftFloatThenBelowAtFullWidth)
{
    SliceFixture f(1, 1, 400.0f);
    PFTableElement *slice = f.slice(1000.0f);
    PFCellData *cell = f.table->cellInRow(1, 1);
    f.placeFloat(slice, cell, 0, QRectF(0, 0, 120, 100));

    float additional = -1.0f;
    EXPECT_EQ(slice->availableContentRectForCell(cell, &additional), QRectF(120, 0, 280, 100));
    EXPECT_FLOAT_EQ(additional, 900.0f);
    EXPECT_EQ(slice->availableSizeForCell(cell), QSizeF(280, 1000));

    // Text fills the strip; text counts as full width and cuts what is
    // above its bottom, so the next piece goes below everything.
    QRectF room;
    EXPECT_TRUE(slice->roomForCell(cell, &room, &additional));
    EXPECT_EQ(room, QRectF(120, 0, 280, 100));
    EXPECT_FLOAT_EQ(additional, 900.0f);

    FakeElement *text = f.place(slice, cell, 100.0f);
    EXPECT_EQ(text->frame(), QRectF(120, 0, 280, 100));
    EXPECT_FLOAT_EQ(text->addintionalHeightAvailable_p(), 900.0f);
    EXPECT_EQ(slice->availableContentRectForCell(cell, &additional), QRectF(0, 100, 400, 900));
    EXPECT_FLOAT_EQ(additional, 0.0f);
}

TEST(PFTableElement, TextGoesLeftOfARightFloatPlacedFlushRight)
{
    SliceFixture f(1, 1, 400.0f);
    PFTableElement *slice = f.slice(1000.0f);
    PFCellData *cell = f.table->cellInRow(1, 1);
    f.placeFloat(slice, cell, 1, QRectF(280, 0, 120, 60));
    EXPECT_EQ(slice->availableContentRectForCell(cell, nullptr), QRectF(0, 0, 280, 60));
}

TEST(PFTableElement, FreeHeightBesideAFloatIsNeverNegative)
{
    SliceFixture f(1, 1, 400.0f);
    PFTableElement *slice = f.slice(200.0f);
    PFCellData *cell = f.table->cellInRow(1, 1);
    // The float reaches below the slice.
    f.placeFloat(slice, cell, 0, QRectF(0, 0, 120, 300));
    float additional = -1.0f;
    EXPECT_EQ(slice->availableAlignmentRectForCell(cell, &additional), QRectF(120, 0, 280, 300));
    EXPECT_FLOAT_EQ(additional, 0.0f);
    // The single-column form too: 200 - 300 would be -100.
    additional = -1.0f;
    EXPECT_EQ(slice->availableAlignRectForColumn(1, &additional), QRectF(120, 0, 280, 300));
    EXPECT_FLOAT_EQ(additional, 0.0f);
    // Above the bottom it is what lies below the float, without the
    // adjustments.
    f.slices.back()->setElementFrame_p(QRectF(0, 0, 120, 50));
    EXPECT_EQ(slice->availableAlignRectForColumn(1, &additional), QRectF(120, 0, 280, 50));
    EXPECT_FLOAT_EQ(additional, 150.0f);
}

TEST(PFTableElement, SpanningCellGoesBelowTheFullestColumnOfItsRange)
{
    SliceFixture f(3, 2, 100.0f);
    PFCellData *spanning = spanCell(*f.table, 1, 1, 2, 1);
    giveLines(spanning, 1, 10.0f);
    PFTableElement *slice = f.slice(1000.0f, 300.0f);
    f.place(slice, f.table->cellInRow(1, 2), 50.0f);
    f.place(slice, f.table->cellInRow(1, 3), 200.0f);
    EXPECT_FLOAT_EQ(slice->availableHeightForColumn(2), 950.0f);
    EXPECT_FLOAT_EQ(slice->availableHeightForColumn(3), 800.0f);
    EXPECT_EQ(slice->availableContentRectForCell(spanning, nullptr), QRectF(100, 200, 200, 800));

    // The piece placed there is listed in both columns.
    FakeElement *piece = f.place(slice, spanning, 30.0f);
    EXPECT_TRUE(slice->arrayOfElementsForColumn(2).contains(piece));
    EXPECT_TRUE(slice->arrayOfElementsForColumn(3).contains(piece));
    EXPECT_EQ(slice->allElementsInElement().count(piece), 1);
    EXPECT_EQ(slice->getAllElementsSharingCell(spanning), QList<Element *>{piece});
}

TEST(PFTableElement, ColumnQueriesClampAndBreakTies)
{
    SliceFixture f(2, 1, 100.0f);
    PFTableElement *slice = f.slice(500.0f, 200.0f);
    PFCellData *cell = f.table->cellInRow(1, 1);
    FakeElement *first = f.place(slice, cell, 40.0f);
    FakeElement *second = f.place(slice, cell, 40.0f);
    // Same bottoms: the later one.
    second->setElementFrame_p(first->frame());
    EXPECT_EQ(slice->lastElementInColumn(1), second);
    EXPECT_EQ(slice->lastElementInColumn(2), nullptr);
    EXPECT_EQ(slice->arrayOfElementsForColumn(0), slice->arrayOfElementsForColumn(1));
    EXPECT_EQ(slice->arrayOfElementsForColumn(9), slice->arrayOfElementsForColumn(2));
    EXPECT_TRUE(slice->doesColumnRangeHaveContent(kit::Range(0, 2)));
    EXPECT_FALSE(slice->doesColumnRangeHaveContent(kit::Range(1, 1)));
}

TEST(PFTableElement, RoomBelowAColumnIsMeasuredFromItsLowestElementWhereverItWasPlaced)
{
    // The frames of the column's elements in placing order, in a slice 300
    // high: the room below the lowest one (a zero-height one does not
    // count), and what a cell is offered (whole points only).
    struct Case
    {
        const char *name;
        std::vector<QRectF> frames;
        float column;
        float cell;
    };
    const Case cases[] = {
        {"the last is the lowest", {{0, 0, 100, 50}, {0, 50, 100, 100}}, 150.0f, 150.0f},
        {"an earlier one is the lowest", {{0, 0, 100, 250}, {0, 10, 100, 20}}, 50.0f, 50.0f},
        {"an earlier one fills the column", {{0, 0, 100, 300}, {0, 10, 100, 20}}, 0.0f, 0.0f},
        {"an earlier one reaches below the slice", {{0, 0, 100, 320}, {0, 10, 100, 20}}, 0.0f, 0.0f},
        {"the last fills it", {{0, 0, 100, 20}, {0, 20, 100, 280}}, 0.0f, 0.0f},
        {"under a point left below the lowest, placed first", {{0, 0, 100, 299.5}, {0, 0, 100, 10}}, 0.5f, 0.0f},
        {"a point and a half left: one whole point", {{0, 0, 100, 10}, {0, 0, 100, 298.5}}, 1.5f, 1.0f},
        {"a zero-height one further down does not count", {{0, 0, 100, 100}, {0, 290, 100, 0}}, 200.0f, 200.0f},
    };
    for (const Case &c : cases) {
        SliceFixture f(2, 1, 100.0f);
        PFTableElement *slice = f.slice(300.0f, 200.0f);
        PFCellData *cell = f.table->cellInRow(1, 1);
        for (const QRectF &frame : c.frames)
            f.place(slice, cell, 10.0f)->setElementFrame_p(frame);
        EXPECT_FLOAT_EQ(slice->availableHeightForColumn(1), c.column) << c.name;
        EXPECT_FLOAT_EQ(slice->availableHeightForColumnRange(kit::Range(0, 1)), c.column) << c.name;
        EXPECT_FLOAT_EQ(slice->availableHeightForCell(cell), c.cell) << c.name;
        EXPECT_FLOAT_EQ(float(slice->availableContentRectForCell(cell, nullptr).height()), c.cell) << c.name;
        // Asked in one go, the same answer, or none where there is no room.
        QRectF rect;
        float additional = -1.0f;
        EXPECT_EQ(slice->roomForCell(cell, &rect, &additional), c.cell != 0.0f) << c.name;
        if (c.cell != 0.0f) {
            EXPECT_EQ(rect, slice->availableContentRectForCell(cell, nullptr)) << c.name;
            EXPECT_FLOAT_EQ(additional, 0.0f) << c.name;
        }
        // The other column is empty, and a range over both is as full as
        // the fuller one.
        EXPECT_FLOAT_EQ(slice->availableHeightForColumn(2), 300.0f) << c.name;
        EXPECT_FLOAT_EQ(slice->availableHeightForColumnRange(kit::Range(0, 2)), c.column) << c.name;
        EXPECT_FLOAT_EQ(slice->availableHeightForColumnRange(kit::Range(1, 1)), 300.0f) << c.name;
    }
}

TEST(PFTableElement, ZeroingClosesTheCellsFreeAreaWithABlankShowingTheBackground)
{
    SliceFixture f(2, 1, 100.0f);
    PFTableElement *slice = f.slice(300.0f, 200.0f);
    PFCellData *cell = f.table->cellInRow(1, 1);
    f.place(slice, cell, 100.0f);
    slice->zeroNextDisplayAreaForColumnsContainingCell(cell);
    auto *blank = dynamic_cast<PFBlankTableElement *>(slice->lastElementInColumn(1));
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->hostContainer_p(), cell);
    EXPECT_TRUE(blank->showBackgroundToElement());
    EXPECT_EQ(blank->frame(), QRectF(0, 100, 100, 200));
    EXPECT_FLOAT_EQ(slice->availableHeightForCell(cell), 0.0f);
    EXPECT_EQ(cell->arrayOfElements().last(), blank);
    // The other column is untouched.
    EXPECT_FLOAT_EQ(slice->availableHeightForColumn(2), 300.0f);
}

TEST(PFTableElement, RowEqualisationTopsUpShorterColumns)
{
    SliceFixture f(3, 1, 100.0f);
    PFTableElement *slice = f.slice(500.0f, 300.0f);
    FakeElement *tall = f.place(slice, f.table->cellInRow(1, 1), 100.0f);
    FakeElement *shortOne = f.place(slice, f.table->cellInRow(1, 2), 40.0f);
    // Column 3's cell placed nothing: a spacer takes its place.
    slice->equaliseHeightOfRow(1, {});
    EXPECT_FLOAT_EQ(tall->heightAdjuster(), 0.0f);
    EXPECT_FLOAT_EQ(shortOne->heightAdjuster(), 60.0f);
    auto *blank = dynamic_cast<PFBlankTableElement *>(slice->lastElementInColumn(3));
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->hostContainer_p(), f.table->cellInRow(1, 3));
    EXPECT_EQ(blank->containingElement_p(), slice);
    EXPECT_EQ(blank->frame(), QRectF(200, 0, 100, 100));
    for (int column = 1; column <= 3; ++column)
        EXPECT_FLOAT_EQ(slice->availableHeightForColumn(column), 400.0f) << column;
}

TEST(PFTableElement, RowEqualisationLeavesExcludedActiveColumnsAndMissingCells)
{
    SliceFixture f(3, 1, 100.0f);
    PFTableElement *slice = f.slice(500.0f, 300.0f);
    f.place(slice, f.table->cellInRow(1, 1), 100.0f);
    FakeElement *excluded = f.place(slice, f.table->cellInRow(1, 2), 40.0f);
    // A grid position without a cell has nobody to host a spacer.
    f.table->setCellData(nullptr, 1, 3);
    slice->equaliseHeightOfRow(1, {2});
    EXPECT_FLOAT_EQ(excluded->heightAdjuster(), 0.0f);
    EXPECT_TRUE(slice->arrayOfElementsForColumn(3).isEmpty());
}

TEST(PFTableElement, RowEqualisationFillsAnInactiveCellsColumnEvenWhenExcluded)
{
    SliceFixture f(2, 1, 100.0f);
    PFTableElement *slice = f.slice(500.0f, 200.0f);
    f.place(slice, f.table->cellInRow(1, 1), 100.0f);
    PFCellData *inactive = f.table->cellInRow(1, 2);
    inactive->firstContent()->setFlowActive_p(false);
    ASSERT_FALSE(inactive->isContentOfCellActive());
    slice->equaliseHeightOfRow(1, {2});
    auto *blank = dynamic_cast<PFBlankTableElement *>(slice->lastElementInColumn(2));
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->hostContainer_p(), inactive);
}

TEST(PFTableElement, AllColumnsExcludedEqualisesNothing)
{
    SliceFixture f(2, 1, 100.0f);
    PFTableElement *slice = f.slice(500.0f, 200.0f);
    FakeElement *element = f.place(slice, f.table->cellInRow(1, 1), 100.0f);
    const QList<int> all{1, 2};
    EXPECT_FLOAT_EQ(slice->availableHeightExcludingColumns(&all), PFLayout::Unset_k);
    slice->equaliseHeightOfRow(1, all);
    EXPECT_TRUE(slice->arrayOfElementsForColumn(2).isEmpty());
    EXPECT_FLOAT_EQ(element->heightAdjuster(), 0.0f);
}

TEST(PFTableElement, FinishedSliceShrinksToContentAndTakesTheTableWidth)
{
    struct Case
    {
        const char *name;
        float tableWidth;
        int alignment;
        QRectF expected;
    };
    const Case cases[] = {
        {"no width", 0.0f, 2, {10, 0, 400, 120}},
        {"same width", 400.0f, 2, {10, 0, 400, 120}},
        {"centred", 300.0f, 2, {60, 0, 300, 120}},
        {"right", 300.0f, 1, {110, 0, 300, 120}},
        {"left", 300.0f, 0, {10, 0, 300, 120}},
        {"wider widens without moving", 500.0f, 1, {10, 0, 500, 120}},
    };
    for (const Case &c : cases) {
        SliceFixture f(1, 1, 100.0f);
        PFTableElement *slice = f.slice(1000.0f);
        slice->setElementFrame_p(QRectF(10, 0, 400, 1000));
        FakeElement *text = f.place(slice, f.table->cellInRow(1, 1), 100.0f);
        // A blank that does not show the background does not count.
        auto *hidden = PFBlankTableElement::makePFBlankElement(QRectF(0, 0, 1, 1));
        hidden->setHostCell(f.table->cellInRow(1, 1));
        slice->addElement(hidden, f.table->cellInRow(1, 1), 0.0f);
        text->setHeightAdjuster_p(20.0f);
        slice->adjustHeightOfElementToContent();
        f.table->setTableWidth(c.tableWidth);
        f.table->setAlignment(c.alignment);
        slice->setWidthAndHorizontalPosition();
        EXPECT_EQ(slice->frame(), c.expected) << c.name;
        f.slices.clear();
        delete hidden;
    }
}

TEST(PFTableElement, VirtualRectStretchesToTheVirtualTopAndAddsTheAdjuster)
{
    SliceFixture f(1, 1, 100.0f);
    PFTableElement *slice = f.slice(30.0f);
    slice->setElementFrame_p(QRectF(0, 100, 200, 30));
    EXPECT_EQ(slice->virtualRect_p(), QRectF(0, 100, 200, 30));
    slice->setVirtualY_p(40.0f);
    slice->setHeightAdjuster_p(5.0f);
    EXPECT_EQ(slice->virtualRect_p(), QRectF(0, 40, 200, 95));
    // A slice ignores widths it is given, takes heights.
    slice->setWidth_p(10.0f);
    slice->setHeight_p(50.0f);
    EXPECT_EQ(slice->frame(), QRectF(0, 100, 200, 50));
    float height = 12.0f;
    EXPECT_TRUE(slice->elementFitsContent_p(&height));
    EXPECT_FLOAT_EQ(height, 12.0f);
}

TEST(PFTableElement, DeactivationDropsBlanksAndKeepsOtherElementsForReuse)
{
    SliceFixture f(2, 1, 100.0f);
    PFTableElement *slice = f.slice(300.0f, 200.0f);
    PFCellData *left = f.table->cellInRow(1, 1);
    PFCellData *right = f.table->cellInRow(1, 2);
    FakeElement *kept = f.place(slice, left, 100.0f);
    FakeElement *dropped = f.place(slice, right, 50.0f);
    kept->setHeightAdjuster_p(7.0f);
    slice->zeroNextDisplayAreaForColumnsContainingCell(right);
    ASSERT_EQ(slice->childViews().size(), 3);

    slice->deactivateTheElementsOnDisplay();
    EXPECT_TRUE(slice->arrayOfElementsForColumn(1).isEmpty());
    EXPECT_TRUE(slice->arrayOfElementsForColumn(2).isEmpty());
    EXPECT_EQ(slice->deactivatedElements(), (QList<Element *>{kept, dropped}));
    EXPECT_FLOAT_EQ(kept->heightAdjuster(), 0.0f);
    // The blank left; the others stay children.
    EXPECT_EQ(slice->childViews().size(), 2);

    // Placing one again takes it back without adding it a second time.
    slice->addElement(kept, left, 0.0f);
    EXPECT_EQ(slice->childViews().size(), 2);
    EXPECT_EQ(slice->deactivatedElements(), QList<Element *>{dropped});
    slice->clearUnusedElements();
    EXPECT_EQ(slice->childViews(), QList<QGraphicsItem *>{kept});
    EXPECT_EQ(MQParentView::superview(dropped), nullptr);
    EXPECT_TRUE(slice->deactivatedElements().isEmpty());
}

TEST(PFTableElement, AnElementDeletedByItsContentLeavesTheSlice)
{
    SliceFixture f(1, 1, 100.0f);
    PFTableElement *slice = f.slice(300.0f, 100.0f);
    PFCellData *cell = f.table->cellInRow(1, 1);
    f.place(slice, cell, 100.0f);
    f.elements.clear();
    EXPECT_TRUE(slice->arrayOfElementsForColumn(1).isEmpty());
    EXPECT_FLOAT_EQ(slice->availableHeightForColumn(1), 300.0f);
    slice->deactivateTheElementsOnDisplay();
    slice->clearUnusedElements();
}

TEST(PFTableElement, ColumnListsKeepTheirOrderHoweverManyColumnsAndElements)
{
    // Slices of one to five columns with one to seven elements in each
    // column, placed row after row so the columns fill in turn: each list
    // holds its column's elements in placing order, through an element
    // deleted by its content, a deactivation and a second pass that places
    // them again.
    struct Case
    {
        int columns;
        int perColumn;
    };
    const Case cases[] = {{1, 1}, {1, 3}, {1, 4}, {2, 3}, {2, 7}, {3, 4}, {5, 2}, {5, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " columns, " << c.perColumn << " each");
        SliceFixture f(c.columns, 1, 100.0f);
        PFTableElement *slice = f.slice(1000.0f, 100.0f * c.columns);
        // Compared element by element: Qt compares two empty lists' data
        // with memcmp even where one of them has none.
        const auto listedIn = [&](int n) {
            const QList<Element *> elements = slice->arrayOfElementsForColumn(n);
            return std::vector<Element *>(elements.cbegin(), elements.cend());
        };
        const auto listed = [](const QList<Element *> &elements) {
            return std::vector<Element *>(elements.cbegin(), elements.cend());
        };
        std::vector<QList<Element *>> expected(c.columns);
        for (int n = 0; n < c.perColumn; ++n) {
            for (int column = 1; column <= c.columns; ++column)
                expected[column - 1].append(f.place(slice, f.table->cellInRow(1, column), 10.0f));
        }
        for (int n = 1; n <= c.columns; ++n) {
            EXPECT_EQ(listedIn(n), listed(expected[n - 1])) << n;
            EXPECT_EQ(slice->lastElementInColumn(n), expected[n - 1].last()) << n;
            EXPECT_FLOAT_EQ(slice->availableHeightForColumn(n), 1000.0f - 10.0f * c.perColumn) << n;
        }
        EXPECT_EQ(slice->arrayOfColumnsWithElements(),
                  QList<QList<Element *>>(expected.cbegin(), expected.cend()));

        // The first element of the last column goes with its content.
        Element *gone = expected.back().takeFirst();
        f.elements.erase(std::find_if(f.elements.begin(), f.elements.end(),
                                      [&](const auto &element) { return element.get() == gone; }));
        EXPECT_EQ(listedIn(c.columns), listed(expected.back()));

        slice->deactivateTheElementsOnDisplay();
        QList<Element *> deactivated;
        for (int column = 1; column <= c.columns; ++column) {
            EXPECT_TRUE(slice->arrayOfElementsForColumn(column).isEmpty()) << column;
            deactivated.append(expected[column - 1]);
        }
        EXPECT_EQ(listed(slice->deactivatedElements()), listed(deactivated));

        // Placed again, last column first: the lists fill as new.
        for (int column = c.columns; column >= 1; --column) {
            for (Element *element : expected[column - 1])
                slice->addElement(element, f.table->cellInRow(1, column), 0.0f);
        }
        for (int n = 1; n <= c.columns; ++n)
            EXPECT_EQ(listedIn(n), listed(expected[n - 1])) << n;
        EXPECT_TRUE(slice->deactivatedElements().isEmpty());
    }
}

TEST(PFTableElement, DescriptionListsColumnsAndTheirElements)
{
    SliceFixture f(2, 1, 100.0f);
    PFTableElement *slice = f.slice(300.0f, 200.0f);
    f.place(slice, f.table->cellInRow(1, 1), 10.0f);
    const QString text = slice->description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<PFTableElement: 0x"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("number of Columns:2"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("<PFLayoutController 0x0>"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\n    column:1 numberOfElemnets:1"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\n    column:2 numberOfElemnets:0"))) << qPrintable(text);
}

// What becomes of an element a pass kept aside decides what the end of the
// pass does with it: one placed again stays, one another slice took or its
// content deleted is let go by address alone, one left alone leaves the
// slice; the slice's spacers of every pass go, and placing a spacer again
// on the next pass works as on the first.
TEST(PFTableElement, TheEndOfAPassLetsGoOfWhatWasKeptAsideWhateverBecameOfIt)
{
    struct Row
    {
        const char *name;
        std::function<void(SliceFixture &, PFTableElement *, PFTableElement *, FakeElement *, PFCellData *)> meanwhile;
        bool staysInFirst;
        bool inSecond;
    };
    const QList<Row> rows = {
        {"placed again", [](SliceFixture &, PFTableElement *first, PFTableElement *, FakeElement *e,
                            PFCellData *cell) { first->addElement(e, cell, 0.0f); },
         true, false},
        {"taken by another slice", [](SliceFixture &, PFTableElement *, PFTableElement *second, FakeElement *e,
                                      PFCellData *cell) { second->addElement(e, cell, 0.0f); },
         false, true},
        {"taken by another slice and brought back",
         [](SliceFixture &, PFTableElement *first, PFTableElement *second, FakeElement *e, PFCellData *cell) {
             second->addElement(e, cell, 0.0f);
             first->addElement(e, cell, 0.0f);
         },
         true, false},
        {"deleted by its content",
         [](SliceFixture &f, PFTableElement *, PFTableElement *, FakeElement *e, PFCellData *) {
             f.elements.erase(std::find_if(f.elements.begin(), f.elements.end(),
                                           [&](const auto &element) { return element.get() == e; }));
         },
         false, false},
        {"left alone", [](SliceFixture &, PFTableElement *, PFTableElement *, FakeElement *, PFCellData *) {}, false,
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SliceFixture f(1, 1, 100.0f);
        PFCellData *cell = f.table->cellInRow(1, 1);
        PFTableElement *first = f.slice(300.0f, 100.0f);
        PFTableElement *second = f.slice(300.0f, 100.0f);
        FakeElement *other = f.place(first, cell, 20.0f);
        FakeElement *watched = f.place(first, cell, 20.0f);
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            first->zeroNextDisplayAreaForColumnsContainingCell(cell);
            ASSERT_EQ(first->childViews().size(), 3);
            first->deactivateTheElementsOnDisplay();
            EXPECT_EQ(first->childViews().size(), 2);   // the spacer left
            first->addElement(other, cell, 0.0f);
            if (pass == 1)
                row.meanwhile(f, first, second, watched, cell);
            else
                first->addElement(watched, cell, 0.0f);
            first->clearUnusedElements();
        }
        const QList<QGraphicsItem *> children = first->childViews();
        EXPECT_TRUE(children.contains(other));
        EXPECT_EQ(children.size(), row.staysInFirst ? 2 : 1);
        EXPECT_EQ(first->arrayOfElementsForColumn(1).size(), row.staysInFirst ? 2 : 1);
        EXPECT_EQ(second->childViews().size(), row.inSecond ? 1 : 0);
        EXPECT_TRUE(first->deactivatedElements().isEmpty());
        // Deleting the element now leaves the first slice with the other
        // one alone, in its children and in its column.
        auto found = std::find_if(f.elements.begin(), f.elements.end(),
                                  [&](const auto &element) { return element.get() == watched; });
        if (found != f.elements.end())
            f.elements.erase(found);
        EXPECT_EQ(first->childViews(), QList<QGraphicsItem *>{other});
        EXPECT_EQ(first->arrayOfElementsForColumn(1), QList<Element *>{other});
        EXPECT_TRUE(second->childViews().isEmpty());
        first->deactivateTheElementsOnDisplay();
        first->clearUnusedElements();
        EXPECT_TRUE(first->childViews().isEmpty());
    }
}

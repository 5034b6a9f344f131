#include "LayoutPagesTestSupport.h"

#include "layout/elements/PFBlankElement.h"
#include "layout/pages/PFDocPrintView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <QGraphicsScene>
#include <QTest>

using namespace pftest;

namespace {

// One case of settings with the two areas they must give. The display area is paper minus margins;
// the content area also loses the header and the footer, each with the header-footer offset added
// when it is not zero. Both are relative to the inside of the margins, so the display area starts
// at 0, 0.
struct GeometryRow
{
    QSizeF paper;
    float left, right, top, bottom;
    float header, footer;
    QRectF displayArea;
    QRectF contentArea;
};

} // namespace

TEST(PFLayoutController, SetUpDefaults)
{
    PFLayoutController controller;
    EXPECT_EQ(controller.topMargin(), 40.0f);
    EXPECT_EQ(controller.bottomMargin(), 30.0f);
    EXPECT_EQ(controller.leftMargin(), 25.0f);
    EXPECT_EQ(controller.rightMargin(), 25.0f);
    EXPECT_EQ(controller.headerFooterOffset(), 6.0f);
    EXPECT_EQ(controller.header(), 0.0f);
    EXPECT_FALSE(controller.hidePageNumbers());
    // The default footer depends on the font, so it is compared with the page's own figure and not
    // with a constant.
    EXPECT_EQ(controller.footer(), PFPage::footerLineHeight());
    EXPECT_GT(controller.footer(), 10.0f);
    EXPECT_EQ(controller.totalPages(), 0);
    EXPECT_EQ(controller.numberOfPages(), 0);
    ASSERT_NE(controller.docView(), nullptr);
    EXPECT_EQ(controller.docView()->scene(), controller.scene());

    controller.setHidePageNumbers(true);
    EXPECT_EQ(controller.footer(), 0.0f);
    // A footer of 3 serves as a marker: if repeating the same hide setting were not ignored, it
    // would set the footer to 0 again and wipe this value.
    controller.setFooter(3.0f);
    controller.setHidePageNumbers(true); // unchanged: nothing
    EXPECT_EQ(controller.footer(), 3.0f);
}

TEST(PFLayoutController, EachSettingMovesTheAreasAtOnce)
{
    // One setting changed at a time, each followed at once by the areas.
    PFLayoutController controller;
    // With page numbers hidden the footer is 0, so the content area equals the display area for
    // the first five steps. Otherwise the font's line height would enter those numbers.
    controller.setHidePageNumbers(true);
    // The steps build on one another and their order matters. The left margin of 35 narrows 562 to
    // 552, and the right margin of 15 brings it back, as 612 - (35 + 15) = 562. A footer of 4
    // takes 4 + 6 = 10 from 706, leaving 696. Showing page numbers then replaces that 4 with the
    // line height, which is why the last row starts again from 706.
    const struct
    {
        const char *name;
        std::function<void(PFLayoutController &)> change;
        QRectF displayArea;
        QRectF contentArea;
    } steps[] = {
        {"paper", [](PFLayoutController &c) { c.setPaperSize({612, 792}); }, {0, 0, 562, 722}, {0, 0, 562, 722}},
        {"left", [](PFLayoutController &c) { c.setLeftMargin(35); }, {0, 0, 552, 722}, {0, 0, 552, 722}},
        {"right", [](PFLayoutController &c) { c.setRightMargin(15); }, {0, 0, 562, 722}, {0, 0, 562, 722}},
        {"top", [](PFLayoutController &c) { c.setTopMargin(50); }, {0, 0, 562, 712}, {0, 0, 562, 712}},
        {"bottom", [](PFLayoutController &c) { c.setBottomMargin(20); }, {0, 0, 562, 722}, {0, 0, 562, 722}},
        {"header", [](PFLayoutController &c) { c.setHeader(10); }, {0, 0, 562, 722}, {0, 16, 562, 706}},
        {"footer", [](PFLayoutController &c) { c.setFooter(4); }, {0, 0, 562, 722}, {0, 16, 562, 696}},
        {"page numbers shown",
         [](PFLayoutController &c) { c.setHidePageNumbers(false); },
         {0, 0, 562, 722},
         {0, 16, 562, 706 - std::trunc(PFPage::footerLineHeight() + 6.0)}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // No layout call comes between the change and the checks: the setters alone must bring
        // both areas up to date.
        step.change(controller);
        EXPECT_EQ(controller.displayArea(), step.displayArea);
        EXPECT_EQ(controller.contentAreaMax(), step.contentArea);
    }
}

TEST(PFLayoutController, PageGeometryTable)
{
    // The last row tells the two ways of rounding apart: trunc(792.7) - trunc(70.9) = 722, while
    // cutting the difference of 721.8 would give 721.
    const GeometryRow rows[] = {
        // Letter with the default margins, no header or footer.
        {{612, 792}, 25, 25, 40, 30, 0, 0, {0, 0, 562, 722}, {0, 0, 562, 722}},
        // A header of 10 with offset 6 moves the content down by 16.
        {{612, 792}, 25, 25, 40, 30, 10, 0, {0, 0, 562, 722}, {0, 16, 562, 706}},
        // A footer of 14.3 with offset 6 takes trunc(20.3) = 20 more.
        {{612, 792}, 25, 25, 40, 30, 10, 14.3f, {0, 0, 562, 722}, {0, 16, 562, 686}},
        // Fractions are cut before subtracting: trunc(612.9) - trunc(50.9).
        {{612.9, 792}, 25.5f, 25.4f, 40, 30, 0, 0, {0, 0, 562, 722}, {0, 0, 562, 722}},
        {{612, 792.7}, 25, 25, 40.5f, 30.4f, 0, 0, {0, 0, 562, 722}, {0, 0, 562, 722}},
    };
    for (const GeometryRow &row : rows) {
        // A new controller for each row keeps settings of the row before from leaking in.
        PFLayoutController controller;
        controller.setPaperSize(row.paper);
        controller.setLeftMargin(row.left);
        controller.setRightMargin(row.right);
        controller.setTopMargin(row.top);
        controller.setBottomMargin(row.bottom);
        controller.setHeader(row.header);
        // This must be set even when the row says 0, because a new controller shows page numbers
        // and so starts with a footer of one line.
        controller.setFooter(row.footer);
        SCOPED_TRACE(row.paper.width());
        EXPECT_EQ(controller.displayArea(), row.displayArea);
        EXPECT_EQ(controller.contentAreaMax(), row.contentArea);
        EXPECT_EQ(controller.displayWidth_p(), float(row.displayArea.width()));
        EXPECT_EQ(controller.maximumContentWidth_p(), float(row.displayArea.width()));
        // The padding is added to the paper size as given, without cutting fractions: 612.9
        // becomes 712.9.
        EXPECT_EQ(controller.pageAndPadding(), QSizeF(row.paper.width() + 100, row.paper.height() + 40));
    }
}

// The page frame is the paper plus padding of 100 by 40. The content view sits at half the padding
// plus the margin: 50 + 25 = 75 across and 20 + 40 = 60 down.
TEST(PFLayoutController, LetterPageFrameAndContentView)
{
    PFLayoutController controller;
    setLetterPaper(controller);
    PFPage *page = controller.newPage();
    EXPECT_EQ(page->frame(), QRectF(0, 0, 712, 832));
    EXPECT_EQ(page->contentView()->frame(), QRectF(75, 60, 562, 722));
    EXPECT_EQ(page->scene(), controller.scene());
}

TEST(PFLayoutController, PagesStackAtOnePitchWhereverTheyAreFramed)
{
    // 792.6 + 40: made at ceil (833), re-framed at round (833), sized at
    // trunc (832) before; now every place uses the truncated height.
    PFLayoutController controller;
    controller.setPaperSize(QSizeF(612, 792.6));
    EXPECT_EQ(controller.pagePitch(), 832.0f);
    auto a = fakeTable({500});
    auto b = fakeTable({500});
    auto c = fakeTable({500});
    controller.insertRootTable(a, 0);
    controller.insertRootTable(b, 1);
    controller.insertRootTable(c, 2);

    // The cycle is run by hand, in its required order of start, display and end, so that the
    // frames can be checked both before and after the closing step. The three tables land on three
    // pages.
    controller.startDisplayProcess({a.get(), b.get(), c.get()});
    controller.displayRootTables({a.get(), b.get(), c.get()});
    // Before the end of the cycle: the pages newPage made.
    ASSERT_EQ(controller.numberOfPages(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(controller.pageAtIndex(i)->frame().y(), 832.0 * i);
    controller.endDisplayProcess();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(controller.pageAtIndex(i)->frame().y(), 832.0 * i);
        EXPECT_EQ(controller.pageAtIndex(i)->frame().height(), 832.0);
    }
    // Laying out the content sizes the scene to the whole stack, 3 * 832 = 2496 high, with no gap
    // or rounding left over.
    controller.layoutContent();
    EXPECT_EQ(controller.scene()->sceneRect(), QRectF(0, 0, 712, 3 * 832));
}

TEST(PFLayoutController, PaginationFillsPagesAndGivesTallContentAPageOfItsOwn)
{
    PFLayoutController controller;
    setLetterPaper(controller);
    // The usable height is read from the controller because the footer's share of it depends on
    // the font.
    const float full = float(controller.contentAreaMax().height());
    // Traced through: 300 + 300 fits on the first page, and a third 300 would need 900, so it
    // opens page two. The slice of full + 200 fits nowhere and gets page three to itself, and the
    // 50 goes on to page four.
    auto table = fakeTable({300, 300, 300, full + 200, 50});
    controller.insertRootTable(table, 0);
    controller.relayOutRootTablesNeedingDisplay();

    ASSERT_EQ(controller.numberOfPages(), 4);
    const QList<PFTableElement *> slices = table->slices();
    EXPECT_EQ(slices.at(0)->frame(), QRectF(0, 0, 562, 300));
    EXPECT_EQ(slices.at(1)->frame(), QRectF(0, 300, 562, 300));
    EXPECT_EQ(slices.at(2)->frame().y(), 0.0);
    EXPECT_TRUE(controller.pageAtIndex(1)->pageContainsElement(slices.at(2)));
    // Taller than a page: a fresh empty page, the minimum height + 1.
    EXPECT_TRUE(controller.pageAtIndex(2)->pageContainsElement(slices.at(3)));
    EXPECT_EQ(slices.at(3)->frame().height(), double(full + 200));
    EXPECT_TRUE(controller.pageAtIndex(3)->pageContainsElement(slices.at(4)));
    EXPECT_EQ(controller.totalPages(), 4);
    // The first page is made before the count of 4 is known, so its footer can only be right if it
    // is written once the total is settled.
    EXPECT_EQ(controller.pageAtIndex(0)->footerText(), QStringLiteral("1 / 4"));
    EXPECT_EQ(controller.pageAtIndex(3)->footerText(), QStringLiteral("4 / 4"));
    // The end of every page holds a blank spacer so nothing more fits; an
    // overflowing page gets none.
    EXPECT_NE(controller.pageAtIndex(0)->doesPageContainBlankElement(), nullptr);
    EXPECT_EQ(controller.pageAtIndex(0)->availableHeight(), 0.0f);
    EXPECT_EQ(controller.pageAtIndex(2)->doesPageContainBlankElement(), nullptr);
}

TEST(PFLayoutController, TallElementFrameIsItsMinimumHeightPlusOne)
{
    PFLayoutController controller;
    setLetterPaper(controller);
    const float full = float(controller.contentAreaMax().height());
    // The current page offers less than the element asks: a new page, which
    // is empty, takes it with the minimum height + 1.
    controller.newPage();
    auto *slice = new PFTableElement(1);
    controller.displayElement_p(slice, QSizeF(100, full + 50));
    EXPECT_EQ(slice->frame().height(), double(full) + 51.0);
    EXPECT_EQ(slice->frame().y(), 0.0);
    ASSERT_EQ(controller.numberOfPages(), 2);
    EXPECT_TRUE(controller.pageAtIndex(1)->pageContainsElement(slice));
    // No table owns this slice, so the test frees it, and does so while the page showing it still
    // exists. Left in place, it would be a child of a page that is being destroyed.
    delete slice;
}

// Re-layout covers a run of tables that starts at a changed one and ends before the next table
// that has been displayed and starts on a new page. Display counts show which tables were laid out
// again.
TEST(PFLayoutController, ReLayoutStopsAtTheNextFirmBoundary)
{
    PFLayoutController controller;
    setLetterPaper(controller);
    auto a = fakeTable({500});
    auto b = fakeTable({500, 500});
    auto c = fakeTable({100});
    controller.insertRootTable(a, 0);
    controller.insertRootTable(b, 1);
    controller.insertRootTable(c, 2);
    // New tables are firm boundaries only after their first display: the
    // first re-layout covers them all.
    EXPECT_EQ(controller.arrayOfContinuesRootTables({a.get()}).size(), 3);
    controller.relayOutRootTablesNeedingDisplay();
    ASSERT_EQ(controller.numberOfPages(), 4);
    EXPECT_EQ(a->displayCount, 1);
    EXPECT_EQ(c->displayCount, 1);
    // Now that all three have been displayed, c starts a page of its own and so ends the run that
    // begins at b.
    EXPECT_EQ(controller.arrayOfContinuesRootTables({b.get()}), QList<PFRootTable *>{b.get()});
    // The pointer is kept to prove later that c's page is moved, not thrown away and rebuilt.
    PFPage *pageOfC = controller.firstPageOfRootTable(c.get());
    EXPECT_EQ(controller.firstPageIndexOfRootTable(c.get()), 3);

    // b shrinks to one slice: only b is laid again, its second page goes and
    // c's page moves up one pitch.
    b->sliceHeights = {500};
    // Changing the heights tells the controller nothing; the table has to be queued or the next
    // run would skip it.
    controller.setRootTableNeedsDisplay(b.get());
    controller.relayOutRootTablesNeedingDisplay();
    EXPECT_EQ(a->displayCount, 1);
    EXPECT_EQ(b->displayCount, 2);
    EXPECT_EQ(c->displayCount, 1);
    ASSERT_EQ(controller.numberOfPages(), 3);
    EXPECT_EQ(controller.firstPageOfRootTable(c.get()), pageOfC);
    // The page goes from index 3 to index 2, so its top moves from 3 * 832 to 2 * 832 = 1664. Its
    // footer changes as well, although c itself is not displayed again.
    EXPECT_EQ(pageOfC->frame().y(), 2.0 * controller.pagePitch());
    EXPECT_EQ(pageOfC->footerText(), QStringLiteral("3 / 3"));
    EXPECT_TRUE(controller.rootTablesNeedingDisplay().isEmpty());
    EXPECT_EQ(controller.scene()->sceneRect().height(), 3.0 * controller.pagePitch());
}

// Tables start on a new page by default, so 200 and 100 take two pages at first although both
// would fit on one.
TEST(PFLayoutController, TableThatDoesNotStartANewPageFlowsIntoTheFreeSpaceBefore)
{
    PFLayoutController controller;
    setLetterPaper(controller);
    auto a = fakeTable({200});
    auto b = fakeTable({100});
    controller.insertRootTable(a, 0);
    controller.insertRootTable(b, 1);
    controller.relayOutRootTablesNeedingDisplay();
    ASSERT_EQ(controller.numberOfPages(), 2);

    PFPage *lastOfA = controller.lastPageOfRootTable(a.get());
    // The thumbnail is made so that its loss can be seen: this is the page that b will flow into,
    // and its picture goes stale as soon as the flag changes.
    lastOfA->createThumbnail();
    ASSERT_TRUE(lastOfA->hasThumbnail());
    controller.setRootTableAtIndex(1, false);
    EXPECT_FALSE(lastOfA->hasThumbnail());
    EXPECT_EQ(controller.rootTablesNeedingDisplay(), QList<PFRootTable *>{b.get()});
    controller.relayOutRootTablesNeedingDisplay();
    ASSERT_EQ(controller.numberOfPages(), 1);
    EXPECT_EQ(b->slices().at(0)->frame().y(), 200.0);
    EXPECT_EQ(controller.firstRootTableOnPageIndex(0), a.get());

    // On for table 0 changes the flag only.
    a->setStartOnNewPage(false);
    controller.setRootTableAtIndex(0, true);
    EXPECT_TRUE(a->rootTableStartsOnNewPage());
    EXPECT_TRUE(controller.rootTablesNeedingDisplay().isEmpty());

    // The outer list has an entry for each page and the inner one an entry for each table on it,
    // in order. Positions run from 0 to 1, and the last table reaches 1.0 even though the slices
    // fill just 300 units of the page.
    const auto extents = controller.pageRootTableExtents();
    ASSERT_EQ(extents.size(), 1);
    ASSERT_EQ(extents.at(0).size(), 2);
    EXPECT_EQ(extents.at(0).at(0).table, a.get());
    EXPECT_EQ(extents.at(0).at(0).start, 0.0f);
    EXPECT_GT(extents.at(0).at(0).end, 0.0f);
    EXPECT_EQ(extents.at(0).at(1).table, b.get());
    EXPECT_EQ(extents.at(0).at(1).end, 1.0f);
}

TEST(PFLayoutController, DeletingTheLastRootTableStillFinishesTheCycle)
{
    // The progress state and the delegate are declared before the controller, so they are
    // destroyed after it and its pointer to the delegate stays valid throughout.
    ProgressSt progress;
    RecordingDelegate delegate;
    PFLayoutController controller;
    controller.setDelegate(&delegate);
    setLetterPaper(controller);
    auto table = fakeTable({300});
    controller.insertRootTable(table, 0);
    controller.relayOutRootTablesNeedingDisplay();
    ASSERT_EQ(controller.numberOfPages(), 1);
    ASSERT_EQ(controller.totalPages(), 1);

    // A long re-layout left the panel open; the queue holds the table again.
    progress.panel.open = true;
    // This flag is static and shared by all tables. If the deletion did not reset it, it would
    // still be set for whatever runs next.
    PFRootTable::setInitiatedProgressIndicator(true);
    controller.setRootTableNeedsDisplay(table.get());
    // With no table left there is nothing to lay out, yet the cycle must still run to its end:
    // that is what empties the queue, removes the pages and closes the panel.
    controller.deleteRootTableAtIndex(0);
    EXPECT_EQ(controller.numberOfRootTables(), 0);
    EXPECT_EQ(controller.numberOfPages(), 0);
    EXPECT_EQ(controller.totalPages(), 0);
    EXPECT_TRUE(controller.rootTablesNeedingDisplay().isEmpty());
    EXPECT_TRUE(controller.flowElementArray().isEmpty());
    EXPECT_FALSE(progress.panel.open);
    EXPECT_FALSE(PFRootTable::initiatedProgressIndicator());
    EXPECT_EQ(controller.scene()->items().size(), 0);
    controller.layoutContent();
    // An empty document keeps a scene height of 1, not 0.
    EXPECT_EQ(controller.scene()->sceneRect().height(), 1.0);
    EXPECT_EQ(controller.printableViewAtDPI(116), nullptr);
    EXPECT_TRUE(controller.firstPageThumbnailPICT().isNull());
}

// With two tables, 2 is the first index past the end and -1 the first below the start. The empty
// queue and the display count of 1 show that none of these calls caused a layout.
TEST(PFLayoutController, IndexesOutOfRangeDoNothing)
{
    PFLayoutController controller;
    setLetterPaper(controller);
    auto a = fakeTable({100});
    auto b = fakeTable({100});
    controller.insertRootTable(a, 0);
    controller.insertRootTable(b, 1);
    controller.relayOutRootTablesNeedingDisplay();
    ASSERT_EQ(controller.numberOfPages(), 2);

    controller.moveObjectAtIndex(5, 0);
    controller.moveObjectAtIndex(-1, 0);
    controller.deleteRootTableAtIndex(2);
    controller.setRootTableAtIndex(2, false);
    controller.setRootTableAtIndex(-1, false);
    controller.setRootTableAtIndexAutosizeOverride(2, true);
    controller.setRootTableAtIndexAutosizeOverride(-1, true);
    controller.setRootTableAtIndexSuppressBackgrounds(7, true);
    controller.scrollDocumentToRootTableIndex(2);
    controller.scrollDocumentToPageIndex(2);
    controller.scrollDocumentToPageIndex(-1, 0.5f);
    EXPECT_EQ(controller.rootTableAtIndex(0), a.get());
    EXPECT_EQ(controller.rootTableAtIndex(1), b.get());
    EXPECT_TRUE(controller.rootTablesNeedingDisplay().isEmpty());
    EXPECT_EQ(a->displayCount, 1);
    EXPECT_FALSE(controller.hasThumbnailForPage(2));
    EXPECT_TRUE(controller.thumbnailForPage(2).isNull());
    // An index without a page gives a null image, not the placeholder that an existing page
    // returns before its thumbnail is made.
    EXPECT_TRUE(controller.createThumbnailForPage(-1).isNull());
    EXPECT_EQ(controller.pageAtIndex(2), nullptr);
}

TEST(PFLayoutController, InsertMoveAndIndexes)
{
    PFLayoutController controller;
    setLetterPaper(controller);
    QList<std::shared_ptr<FakeRootTable>> tables;
    for (int i = 0; i < 4; ++i)
        tables.append(fakeTable({100}));
    // Both -1 and the not-found value append, as does an index equal to the count. Numbering the
    // tables by creation, the order grows as 0, then 0 1, then 0 1 2, and the insertion at the
    // front makes it 3 0 1 2.
    controller.insertRootTable(tables.at(0), -1);
    controller.insertRootTable(tables.at(1), PFLayout::NotFound_k);
    controller.insertRootTable(tables.at(2), 2);
    controller.insertRootTable(tables.at(3), 0);
    EXPECT_EQ(controller.indexOfRootTable(tables.at(3).get()), 0);
    EXPECT_EQ(controller.indexOfRootTable(tables.at(2).get()), 3);
    EXPECT_EQ(controller.indexOfRootTable(nullptr), PFLayout::NotFound_k);
    EXPECT_EQ(tables.at(0)->container_p(), &controller);
    controller.relayOutRootTablesNeedingDisplay();
    EXPECT_EQ(controller.numberOfPages(), 4);

    // Moving table 0 before index 3 re-inserts it at position 2.
    PFRootTable *moved = controller.rootTableAtIndex(0);
    // The target index counts positions before the removal. From 3 0 1 2, taking out the first
    // leaves 0 1 2, and putting it in before table 2 gives 0 1 3 2, so it ends at 2 and not 3. The
    // move also lays the pages out again, as the checks below make no such call.
    controller.moveObjectAtIndex(0, 3);
    EXPECT_EQ(controller.indexOfRootTable(moved), 2);
    EXPECT_EQ(controller.numberOfPages(), 4);
    EXPECT_EQ(controller.firstPageIndexOfRootTable(moved), 2);
    // First and last go by position in the document, not in the list passed in, which is why the
    // list is given in reverse.
    EXPECT_EQ(controller.firstRootTableInArray({tables.at(2).get(), moved}), moved);
    EXPECT_EQ(controller.lastRootTableInArray({tables.at(2).get(), moved}), tables.at(2).get());
    EXPECT_EQ(controller.firstRootTableInArray({}), nullptr);
}

TEST(PFLayoutController, HiddenPageNumbersLeaveFootersEmpty)
{
    PFLayoutController controller;
    setLetterPaper(controller);
    controller.setHidePageNumbers(true);
    // The table is passed as a temporary, so the controller's own share of it is what keeps it
    // alive for the layout.
    controller.insertRootTable(fakeTable({100}), 0);
    controller.relayOutRootTablesNeedingDisplay();
    PFPage *page = controller.pageAtIndex(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->pageNumber(), 0);
    EXPECT_TRUE(page->footerText().isEmpty());
    EXPECT_EQ(page->footerFrame(), QRectF());

    controller.setHidePageNumbers(false);
    // This brings existing pages in line with the new setting: the same page object gains its
    // number, its text and a footer frame 6 units below the content area.
    controller.paperLayoutChanged();
    EXPECT_EQ(page->pageNumber(), 1);
    EXPECT_EQ(page->footerText(), QStringLiteral("1 / 1"));
    const QRectF content = controller.contentAreaMax();
    EXPECT_EQ(page->footerFrame(), QRectF(content.x(), content.bottom() + 6, content.width(), controller.footer()));
}

// Several changes before the delegate is told must reach it as one notice. A change that names a
// page also drops that page's thumbnail, and a null page is accepted and just marks the notice as
// pending.
TEST(PFLayoutController, PageChangesAreCoalescedIntoOneNotice)
{
    RecordingDelegate delegate;
    PFLayoutController controller;
    controller.setDelegate(&delegate);
    setLetterPaper(controller);
    PFPage *page = controller.newPage();
    page->createThumbnail();
    controller.pageHasChanged(page);
    EXPECT_FALSE(page->hasThumbnail());
    EXPECT_TRUE(controller.isPageChangeNotificationPending());
    controller.pageHasChanged(nullptr);
    // The notice is delivered by a direct call, so the test does not have to wait for the event
    // loop.
    controller.notifyDelegatePageDirtied();
    EXPECT_EQ(delegate.thumbnailNotices, 1);
    EXPECT_FALSE(controller.isPageChangeNotificationPending());
    controller.pageHasChanged(nullptr);
    // Detaching cancels the pending notice, so the delegate's count stays at 1.
    controller.detach();
    EXPECT_FALSE(controller.isPageChangeNotificationPending());
    EXPECT_EQ(delegate.thumbnailNotices, 1);
}

TEST(PFLayoutController, RangeOfVisiblePagesFollowsTheScrolledView)
{
    PFLayoutController controller;
    setLetterPaper(controller);
    // Without pages the range starts at the unset index.
    EXPECT_EQ(controller.rangeOfVisiblePages().location, PFLayout::UnsetIndex_k);
    for (int i = 0; i < 5; ++i)
        controller.insertRootTable(fakeTable({100}), i);
    controller.relayOutRootTablesNeedingDisplay();
    QGraphicsView *view = controller.docView();
    view->resize(760, 1000);
    view->show();
    // The view must really be on screen first, because its viewport size and scroll range settle
    // when it is shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    controller.scrollDocumentToPageIndex(2);
    const kit::Range range = controller.rangeOfVisiblePages();
    // The range counts pages from 1, so scrolling to index 2 reports page 3.
    EXPECT_EQ(range.location, 3);
    EXPECT_EQ(range.length, 1);
    // Scrolling stops 10 units below the page's top, at 2 * 832 + 10 = 1674. The tolerance of 1
    // allows for scroll bars that hold whole numbers.
    EXPECT_NEAR(controller.visibleRect().top(), 2 * controller.pagePitch() + 10, 1.0);
}

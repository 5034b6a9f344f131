// The document as the thumbnail strip's delegate, in a real window on a
// page that lays out into several pages: one thumbnail per page, the band
// where the document's visible rectangle says, the missing page images
// filled in one a tick for the visible thumbnails only, a click that
// scrolls and selects, and the strip handed to the browser and back.

#include "document/DocumentWindowSupport.h"
#include "document/PFDocument.h"
#include "document/PFDocumentController.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntriesTableView.h"
#include "document/PFEntry.h"
#include "document/PFThumbnailHighlightView.h"
#include "document/PFThumbnailStrip.h"
#include "document/PFThumbnailView.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFPage.h"
#include "util/MarlquistSplitExtensions.h"
#include "util/PFScrollView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Builds enough paragraphs for the layout to reach the four pages that SetUp waits for, and for
// some thumbnails to lie out of sight in the strip.
QByteArray longPage()
{
    QByteArray html = "<html><head><title>Long</title></head><body><h1>A long page</h1>";
    for (int i = 0; i < 160; ++i)
        html += "<p>Paragraph " + QByteArray::number(i)
                + " of the long page, with words enough to take a line or two of the laid-out page.</p>";
    return html + "</body></html>";
}

// Where the band should start and end for the document's visible part.
struct Band
{
    // Indices count pages from 0, and fractions run from 0 at the top of a page towards 1 at its
    // bottom.
    int startIndex;
    float startFraction;
    int endIndex;
    float endFraction;
};

// Works out the band independently of the strip, by dividing the scene into equal heights, one per
// page. With pages 800 high, a visible top at 1000 gives index 1 and fraction 0.25.
Band expectedBand(PFLayoutController *layout)
{
    const QRectF bounds = layout->scene()->sceneRect();
    // The view can show more than the scene holds. Clipping keeps the indices within the pages.
    const QRectF visible = layout->visibleRect().intersected(bounds);
    const double h = bounds.height() / layout->numberOfPages();
    const double top = visible.top() - bounds.top();
    // The 1 taken off keeps a bottom edge that lies on a page boundary with the page above. With
    // pages 800 high and 0 to 800 visible, the bottom is 799 and the index 0; without it the band
    // would end on page 1.
    const double bottom = top + visible.height() - 1.0;
    return {int(top / h), float(std::fmod(top, h) / h), int(bottom / h), float(std::fmod(bottom, h) / h)};
}

// Opens the long page in a real window, waits for its layout and shows the thumbnail tab. Tests
// start with the update timer stopped, so they can call the update themselves.
class DocumentThumbnails : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = writeFileIn(dir, QStringLiteral("long.html"), longPage());
        ASSERT_FALSE(path.isEmpty());
        useBrowserStandIn();
        PFDocumentController::setUnsavedChangesQuestion(
            [](PFDocument *) { return PFDocumentController::UnsavedAnswer::DontSave; });
        document = controller.openDocumentWithContentsOfFile(path);
        ASSERT_NE(document, nullptr);
        window = document->theWindow();
        window->resize(1000, 800);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        layout = document->theLayout();
        // The layout is finished while events are processed, so the page count is polled, with a
        // generous limit for slow machines.
        QTRY_VERIFY_WITH_TIMEOUT(layout->numberOfPages() >= 4, 30000);
        // The timer is driven by hand here.
        document->thumbUpdateTimer()->stop();
        // The call toggles, so it is made only when the drawer is hidden; otherwise it would close
        // it.
        if (!document->drawerVisible())
            document->doToggleDrawer(nullptr);
        document->activateTab(QStringLiteral("thumb"));
        QApplication::processEvents();
        strip = document->thumbController();
        ASSERT_NE(strip, nullptr);
    }

    void TearDown() override
    {
        // The document is null if SetUp stopped early. Clearing the count leaves nothing unsaved
        // when the documents are closed.
        if (document)
            document->updateChangeCount(PFDocument::ChangeCleared);
        controller.closeAllDocuments();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PFDocument::setBrowserFactory({});
        PFDocumentController::setUnsavedChangesQuestion({});
    }

    QTemporaryDir dir;
    PFDocumentController controller;
    PFDocument *document = nullptr;
    PFDocumentWindow *window = nullptr;
    PFLayoutController *layout = nullptr;
    PFThumbnailController *strip = nullptr;
};

} // namespace

TEST_F(DocumentThumbnails, OneThumbnailPerPageAndTheBandWhereTheDocumentShows)
{
    ASSERT_TRUE(document->documentThumbnailsVisible());
    ASSERT_NE(strip->delegate(), nullptr);
    ASSERT_EQ(strip->thumbViews().size(), layout->numberOfPages());
    EXPECT_EQ(strip->thumbViews()[0]->name(), QStringLiteral("Page 1"));
    EXPECT_EQ(strip->thumbViews()[2]->name(), QStringLiteral("Page 3"));
    EXPECT_EQ(strip->highlightView()->responderReference(), document->entriesTable());
    EXPECT_TRUE(strip->scrollView()->isVisible());

    // Scrolled into the second page and beyond: the band follows.
    QGraphicsView *view = window->theDocumentView;
    // Three places: the very top, three tenths into the second page and the start of the third.
    // They give the band different start pages and fractions.
    for (int y : {0, int(layout->pagePitch() * 1.3), int(layout->pagePitch() * 2)}) {
        view->verticalScrollBar()->setValue(y);
        QApplication::processEvents();
        const Band band = expectedBand(layout);
        const PFThumbnailView *start = strip->thumbViews()[band.startIndex];
        const PFThumbnailView *end = strip->thumbViews()[band.endIndex];
        // The expected edge is in the strip's coordinates: the top of the thumbnail's view plus
        // the point inside that view which stands for the fraction.
        EXPECT_FLOAT_EQ(strip->highlightView()->framedTop(),
                        float(start->y()) + start->verticalPointForFraction(band.startFraction))
            << y;
        EXPECT_FLOAT_EQ(strip->highlightView()->framedBottom(),
                        float(end->y()) + end->verticalPointForFraction(band.endFraction))
            << y;
        EXPECT_LT(strip->highlightView()->framedTop(), strip->highlightView()->framedBottom());
    }
    // A top exactly on a page boundary starts the band there at 0.
    view->verticalScrollBar()->setValue(int(layout->pagePitch() * 2));
    QApplication::processEvents();
    // The scroll bar takes whole numbers, so the top lies exactly on the boundary only if twice
    // the pitch is whole. Otherwise there is nothing to check here.
    if (expectedBand(layout).startFraction == 0.0f) {
        // Fraction 0 lies 18 points below the top of the thumbnail's view, where the band has to
        // start.
        EXPECT_FLOAT_EQ(strip->highlightView()->framedTop(), float(strip->thumbViews()[2]->y()) + 18.0f);
    }

    // The strip shows something.
    const QImage grabbed = strip->scrollView()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < grabbed.height(); y += 2)
        for (int x = 0; x < grabbed.width(); x += 2)
            dark += grabbed.pixelColor(x, y).lightness() < 160;
    EXPECT_GT(dark, 100);
}

TEST_F(DocumentThumbnails, MissingImagesAreMadeOneATickForTheVisibleThumbnails)
{
    strip->scrollView()->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    const PFThumbnailController::Range visible = strip->rangeOfVisibleThumbnails();
    ASSERT_EQ(visible.location, 0);
    // The sum is used as the index of the last visible thumbnail itself, not one past it, and is
    // held to the last page.
    const int last = std::min(visible.location + visible.length, layout->numberOfPages() - 1);
    // At least one page has to be out of sight, or the check that no image is made for hidden
    // pages would prove nothing.
    ASSERT_LT(last, layout->numberOfPages() - 1) << "every thumbnail is in sight";
    QTimer *timer = document->thumbUpdateTimer();
    // The test ticks the timer itself from here on. On a slow machine a tick
    // can already have come while the strip settled: its images are made.
    timer->stop();
    // Skips the leading pages that already have an image, so that made is the index of the page
    // the next tick should fill.
    int made = 0;
    while (made <= last && layout->hasThumbnailForPage(made))
        ++made;
    // The limit only stops a loop that never settles; it normally ends at the break below.
    for (int tick = 0; tick < 20; ++tick) {
        // Counts over all pages and not just the visible ones, so an image made for a hidden page
        // would show up as well.
        int missingBefore = 0;
        for (int i = 0; i < layout->numberOfPages(); ++i)
            missingBefore += !layout->hasThumbnailForPage(i);
        // On the closing tick made is already last + 1, so the index is held at the last visible
        // thumbnail.
        const QImage before = strip->thumbViews()[std::min(made, last)]->image();
        // Called directly with the timer, as one tick would do, so no time has to pass between
        // steps.
        document->getMissingThumbnail(timer);
        int missingAfter = 0;
        for (int i = 0; i < layout->numberOfPages(); ++i)
            missingAfter += !layout->hasThumbnailForPage(i);
        if (missingAfter == missingBefore) {
            // Nothing left in sight: asleep until the strip moves.
            EXPECT_FALSE(timer->isActive());
            break;
        }
        EXPECT_EQ(missingAfter, missingBefore - 1);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 100);
        // The page's view shows its new image.
        EXPECT_NE(strip->thumbViews()[made]->image().cacheKey(), before.cacheKey());
        ++made;
    }
    // Images are made from the top down, so reaching last + 1 means that each visible page has
    // one.
    EXPECT_EQ(made, last + 1);
    for (int i = last + 1; i < layout->numberOfPages(); ++i)
        EXPECT_FALSE(layout->hasThumbnailForPage(i)) << i;

    // Scrolling the strip wakes the timer 0.1 s on.
    timer->stop();
    strip->scrollView()->verticalScrollBar()->setValue(strip->thumbViews().last()->y());
    QApplication::processEvents();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 100);
    // Either end of the visible range may be filled first, so the check below accepts the last
    // page or the first one in sight.
    document->getMissingThumbnail(timer);
    EXPECT_TRUE(layout->hasThumbnailForPage(layout->numberOfPages() - 1)
                || layout->hasThumbnailForPage(strip->rangeOfVisibleThumbnails().location));
}

TEST_F(DocumentThumbnails, AClickScrollsToThePlaceAndSelectsItsEntry)
{
    // Starts with nothing selected, so the entry found selected at the end was selected by the
    // click.
    document->setSelectedEntryIndices({});
    PFThumbnailView *third = strip->thumbViews()[2];
    strip->scrollView()->ensureWidgetVisible(third);
    QApplication::processEvents();
    // The image fills only part of the view, so the place to click is measured from the image's
    // own rectangle.
    const QRectF image = third->imageDrawRectForWidth(float(third->width()));
    // Half-way down the image (the lookup adds 7 points).
    const QPoint at(third->width() / 2, int(image.y() + image.height() / 2) - 7);
    QTest::mouseClick(third, Qt::LeftButton, {}, at);
    QApplication::processEvents();
    const QRectF visible = layout->visibleRect();
    const double expected = layout->pageAtIndex(2)->frame().y() + layout->pageAtIndex(2)->frame().height() * 0.5;
    // The click falls on a whole pixel of a small image, and one such pixel covers a larger
    // stretch of the page, so 2% of a page is allowed.
    EXPECT_NEAR(visible.center().y(), expected, layout->pagePitch() * 0.02);
    // The document has a single entry, so a click on any of its pages selects index 0.
    EXPECT_EQ(document->selectedEntryIndices(), QList<int>{0});
}

TEST_F(DocumentThumbnails, TheBrowserTabTakesTheStripAndTheEditorGetsItsPlaceBack)
{
    QScrollBar *bar = strip->scrollView()->verticalScrollBar();
    // The extra 20 puts the position away from a thumbnail's edge, so a strip that merely returned
    // to the start of a page would fail below.
    bar->setValue(strip->thumbViews()[2]->y() + 20);
    // Read back from the bar, because setValue() limits the value to the bar's range.
    const int editorPosition = bar->value();
    ASSERT_GT(editorPosition, 0);

    window->selectTabWithIdentifier(QStringLiteral("browser"));
    QApplication::processEvents();
    // The stand-in browser has no thumbnails: the strip is empty.
    EXPECT_TRUE(strip->thumbViews().isEmpty());
    EXPECT_FALSE(document->documentThumbnailsVisible());
    EXPECT_EQ(strip->highlightView()->responderReference(), nullptr);

    window->selectTabWithIdentifier(QStringLiteral("editor"));
    QApplication::processEvents();
    EXPECT_EQ(strip->thumbViews().size(), layout->numberOfPages());
    // The strip was emptied and filled again in between, so the position must have been kept apart
    // from the views.
    EXPECT_EQ(bar->value(), editorPosition);
    // The saved window state keeps what shows of the strip.
    const QRect shown = strip->scrollView()->documentVisibleRect();
    // A rectangle at the top could match a default value; one further down shows that the position
    // was really saved.
    ASSERT_GT(shown.y(), 0);
    // The state holds the rectangle as a string, so it is parsed before it is compared.
    EXPECT_EQ(MarlquistSplitExtensions::rectFromString(document->documentState().value(QStringLiteral("thumbVisibleRect")).toString()),
              QRectF(shown));
    EXPECT_EQ(strip->highlightView()->responderReference(), document->entriesTable());
}

TEST_F(DocumentThumbnails, TheStripFollowsANewlyLaidOutEntry)
{
    const int before = layout->numberOfPages();
    ASSERT_EQ(strip->thumbViews().size(), before);
    const QString second = writeFileIn(dir, QStringLiteral("second.html"), longPage());
    ASSERT_FALSE(second.isEmpty());
    // The method takes URL strings and not paths, hence the conversion.
    document->addURLsForExtraction({QUrl::fromLocalFile(second).toString()});
    // Waits for three things together: the entry exists, it is rendered, and its pages have joined
    // the layout. Comparing after the first alone could see the old page count.
    QTRY_VERIFY_WITH_TIMEOUT(document->pfEntries().size() == 2 && document->pfEntries().last()->isRendered()
                                 && layout->numberOfPages() > before,
                             30000);
    QApplication::processEvents();
    EXPECT_EQ(strip->thumbViews().size(), layout->numberOfPages());
    // Checks the views on show as well as the list of thumbnails, since both have to follow the
    // new page count.
    EXPECT_EQ(strip->shownViews().size(), layout->numberOfPages());
}

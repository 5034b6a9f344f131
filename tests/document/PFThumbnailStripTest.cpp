// The thumbnail strip: tiling and the highlight regions, views kept for
// unchanged images, the scroll position kept per delegate and across
// rebuilds, the visible band, the visible range, clicks and drags.

#include "document/PFThumbnailHighlightView.h"
#include "document/PFThumbnailStrip.h"
#include "document/PFThumbnailView.h"
#include "util/PFScrollView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>

namespace {

QImage pageImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// An image whose thumbnail view, in a strip 150 wide, is `viewHeight` high.
QImage imageForViewHeight(int viewHeight)
{
    return pageImage(100, viewHeight - 26);
}

struct RecordingDelegate : PFThumbnailDelegate
{
    bool answersThumbnailClicked() const override { return answersClicks; }
    void thumbnailClickedWithParameters(const PFThumbnailClick &click) override { clicks.append(click); }
    bool answersVisibleThumbnailsChanged() const override { return answersVisible; }
    void visibleThumbnailsChanged() override { ++visibleChanges; }

    bool answersClicks = true;
    bool answersVisible = true;
    QList<PFThumbnailClick> clicks;
    int visibleChanges = 0;
};

// A strip shown at a content width of 150 and a visible height of 400.
struct Strip
{
    Strip()
    {
        PFScrollView *view = controller.scrollView();
        view->setFrameShape(QFrame::NoFrame);
        view->resize(150 + view->verticalScrollBar()->sizeHint().width(), 400);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
        QApplication::processEvents();
        EXPECT_EQ(controller.contentWidth(), 150.0f);
        controller.setDelegate(&delegate);
    }

    void build(const QList<QImage> &images, const QList<QList<float>> &highlights = {})
    {
        controller.clearThumbnails();
        for (int i = 0; i < images.size(); ++i)
            controller.addThumbnailImage(images[i], QStringLiteral("Page %1").arg(i + 1),
                                         i < highlights.size() ? highlights[i] : QList<float>());
        controller.tile();
    }

    int scrollY() const { return controller.scrollView()->verticalScrollBar()->value(); }
    void scrollTo(int y) { controller.scrollView()->verticalScrollBar()->setValue(y); }
    PFThumbnailView *view(int i) const { return controller.thumbViews().at(i); }

    RecordingDelegate delegate;
    PFThumbnailController controller;
};

QList<QImage> images(int count, int viewHeight)
{
    QList<QImage> list;
    for (int i = 0; i < count; ++i)
        list.append(imageForViewHeight(viewHeight));
    return list;
}

} // namespace

TEST(PFThumbnailStrip, TilesWithMarginsAndGaps)
{
    Strip strip;
    strip.build({});
    EXPECT_EQ(strip.controller.thumbContentView()->size(), QSize(0, 6));
    EXPECT_TRUE(strip.controller.highlightView()->framedRect().isEmpty());
    EXPECT_EQ(strip.controller.rangeOfVisibleThumbnails().location, 2147483647);

    strip.build(images(3, 200));
    QList<int> tops;
    for (PFThumbnailView *view : strip.controller.thumbViews())
        tops << view->y();
    EXPECT_EQ(tops, (QList<int>{6, 218, 430}));
    EXPECT_EQ(strip.controller.thumbContentView()->size(), QSize(150, 636));
    EXPECT_EQ(strip.controller.highlightView()->geometry(), QRect(0, 0, 150, 636));
    EXPECT_EQ(strip.view(1)->name(), QStringLiteral("Page 2"));
    EXPECT_EQ(strip.controller.shownViews().size(), 3);
}

TEST(PFThumbnailStrip, HighlightPairsBecomeRegions)
{
    struct Row
    {
        const char *what;
        QList<QList<float>> highlights;
        QList<QPair<float, float>> regions;
        QList<bool> whiteLabels;
    };
    // Views 200 high at 6 and 218; images from 24 to 198 and 236 to 410.
    const Row rows[] = {
        {"whole thumbnail", {{0, 1}}, {{4, 208}}, {true, false}},
        {"inside the image", {{0.5f, 0.75f}}, {{24 + 87, 24 + 130.5f}}, {false, false}},
        {"carried into the next", {{0.5f, 1.5f}, {0.2f, 0.25f}}, {{24 + 87, 236 + 43.5f}}, {false, true}},
        {"odd last value", {{0.5f, 0.75f, 0.9f}}, {{24 + 87, 24 + 130.5f}}, {false, false}},
        {"two pairs", {{0, 0.25f, 0.5f, 1}}, {{4, 24 + 43.5f}, {24 + 87, 208}}, {true, false}},
        {"none", {{}, {}}, {}, {false, false}},
    };
    for (const Row &row : rows) {
        Strip strip;
        strip.build(images(2, 200), row.highlights);
        PFThumbnailHighlightView *highlight = strip.controller.highlightView();
        ASSERT_EQ(highlight->numberOfRegions(), row.regions.size()) << row.what;
        QRectF united;
        for (const auto &region : row.regions)
            united |= QRectF(0, region.first, 150, region.second - region.first);
        if (!row.regions.isEmpty()) {
            EXPECT_FLOAT_EQ(highlight->unionRegions().top(), united.top()) << row.what;
            EXPECT_FLOAT_EQ(highlight->unionRegions().bottom(), united.bottom()) << row.what;
        }
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(strip.view(i)->nameColor(), row.whiteLabels[i] ? QColor(Qt::white) : QColor(Qt::black))
                << row.what << i;
    }
}

TEST(PFThumbnailStrip, KeepsTheViewsOfUnchangedImages)
{
    Strip strip;
    QList<QImage> first = images(3, 200);
    strip.build(first);
    PFThumbnailView *kept = strip.view(0);
    PFThumbnailView *replaced = strip.view(1);

    // Page 2 changed: a new image, a new view; the others stay.
    QList<QImage> second = first;
    second[1] = imageForViewHeight(200);
    strip.build(second);
    EXPECT_EQ(strip.view(0), kept);
    EXPECT_NE(strip.view(1), replaced);
    EXPECT_FALSE(replaced->isVisible());
    EXPECT_EQ(strip.controller.shownViews(), strip.controller.thumbViews());

    // A copy of the image is the same image.
    QList<QImage> copies;
    for (const QImage &image : second)
        copies.append(image);
    PFThumbnailView *middle = strip.view(1);
    strip.build(copies);
    EXPECT_EQ(strip.view(1), middle);
}

TEST(PFThumbnailStrip, KeepsItsPlaceAcrossRebuildsAndDelegates)
{
    Strip strip;
    QList<QImage> pages = images(10, 200);
    strip.build(pages);
    // The top 50 points into the third view (at 430).
    strip.scrollTo(480);
    ASSERT_EQ(strip.scrollY(), 480);
    PFThumbnailController::ScrollPosition info = strip.controller.thumbScrollPositionInfo();
    EXPECT_EQ(info.rawYPos, 480.0f);
    ASSERT_TRUE(info.hasTopThumbView);
    EXPECT_EQ(info.topThumbView.data(), strip.view(2));
    EXPECT_FLOAT_EQ(info.topThumbFraction, 0.25f);
    EXPECT_FALSE(info.highlightThumbImage);

    // A rebuild with a new page in front: the same point of the same view
    // stays at the top.
    QList<QImage> more = pages;
    more.prepend(imageForViewHeight(100));
    strip.build(more);
    EXPECT_EQ(strip.view(3), info.topThumbView.data());
    EXPECT_EQ(strip.scrollY(), strip.view(3)->y() + 50);

    // A highlighted thumbnail keeps its distance from the top even when it
    // is a new view for the same image.
    QList<QList<float>> highlights(more.size());
    highlights[4] = {0, 1};
    strip.build(more, highlights);
    strip.scrollTo(strip.view(4)->y() - 30);
    info = strip.controller.thumbScrollPositionInfo();
    ASSERT_TRUE(info.highlightThumbImage);
    EXPECT_EQ(info.highlightPixelsFromTop, 30.0f);
    EXPECT_EQ(info.highlightFractionOffTop, -1.0f);
    QList<QImage> fewer = more.mid(2);
    QList<QList<float>> fewerHighlights = highlights.mid(2);
    strip.controller.clearThumbnails();
    strip.controller.clearThumbnails(); // the old views are gone
    for (int i = 0; i < fewer.size(); ++i)
        strip.controller.addThumbnailImage(fewer[i], QString(), fewerHighlights[i]);
    strip.controller.tile();
    EXPECT_EQ(strip.scrollY(), strip.view(2)->y() - 30);

    // Another delegate and back: its saved position is used once; the new
    // views are not the saved one, so the raw offset applies.
    strip.scrollTo(700);
    RecordingDelegate other;
    strip.controller.setDelegate(&other);
    EXPECT_TRUE(strip.controller.hasSavedScrollPositionFor(&strip.delegate));
    strip.build({imageForViewHeight(200)});
    EXPECT_EQ(strip.scrollY(), 0);
    strip.controller.setDelegate(&strip.delegate);
    strip.controller.clearThumbnails();
    strip.controller.clearThumbnails();
    for (int i = 0; i < 10; ++i)
        strip.controller.addThumbnailImage(imageForViewHeight(200), QString(), {});
    strip.controller.tile();
    EXPECT_EQ(strip.scrollY(), 700);
    EXPECT_FALSE(strip.controller.hasSavedScrollPositionFor(&strip.delegate));
}

TEST(PFThumbnailStrip, PlacesTheBandAndKeepsItAcrossAResize)
{
    Strip strip;
    strip.build(images(3, 200));
    PFThumbnailHighlightView *highlight = strip.controller.highlightView();
    // From the middle of the first image to a quarter of the third.
    strip.controller.frameFromIndex(0, 0.5f, 2, 0.25f);
    EXPECT_FLOAT_EQ(highlight->framedTop(), 6 + 18 + 87);
    EXPECT_FLOAT_EQ(highlight->framedBottom(), 430 + 18 + 43.5f);
    // Images wider than the strip, which a wider strip shows larger.
    strip.build({pageImage(256, 331), pageImage(256, 331)});
    strip.controller.frameFromIndex(0, 0.5f, 1, 0.25f);
    EXPECT_FLOAT_EQ(highlight->framedTop(), 6 + 18 + 147 / 2.0f);

    // Indices that name no thumbnail leave the band where it was.
    strip.controller.frameFromIndex(1, 0.0f, 2, 0.5f);
    strip.controller.frameFromIndex(-1, 0.0f, 0, 0.5f);
    EXPECT_FLOAT_EQ(highlight->framedTop(), 6 + 18 + 147 / 2.0f);

    strip.controller.frameFromIndex(0, 0.0f, 0, 1.0f);
    const float before = highlight->framedBottom();
    PFScrollView *view = strip.controller.scrollView();
    view->resize(view->width() + 100, view->height());
    QApplication::processEvents();
    EXPECT_EQ(strip.view(0)->width(), 250);
    EXPECT_EQ(strip.controller.startFrameIndex(), 0);
    EXPECT_GT(highlight->framedBottom(), before);
    EXPECT_FLOAT_EQ(highlight->framedBottom(), 6 + strip.view(0)->verticalPointForFraction(1.0f));
}

TEST(PFThumbnailStrip, ReportsTheVisibleThumbnailsAndScrolling)
{
    Strip strip;
    strip.build(images(10, 200));
    // Views at 6 + 212 i; 900-1300 shows 4 (854-1054), 5 and 6 (1278-1478).
    strip.delegate.visibleChanges = 0;
    strip.scrollTo(900);
    EXPECT_GT(strip.delegate.visibleChanges, 0);
    PFThumbnailController::Range range = strip.controller.rangeOfVisibleThumbnails();
    EXPECT_EQ(range.location, 4);
    EXPECT_EQ(range.length, 2);

    // A delegate that does not listen is not told.
    RecordingDelegate deaf;
    deaf.answersVisible = false;
    strip.controller.setDelegate(&deaf);
    strip.scrollTo(100);
    EXPECT_EQ(deaf.visibleChanges, 0);
}

TEST(PFThumbnailStrip, AClickIsAnIndexAndAFractionAndADragIsNothing)
{
    Strip strip;
    strip.build(images(3, 126)); // images 100 high; views at 6, 144, 282
    PFThumbnailView *second = strip.view(1);
    // 10 points below the top of the second image: looked up 7 lower.
    const QPoint inImage(40, 18 + 10);
    QTest::mouseClick(second, Qt::LeftButton, {}, inImage);
    ASSERT_EQ(strip.delegate.clicks.size(), 1);
    EXPECT_EQ(strip.delegate.clicks[0].index, 1);
    EXPECT_FLOAT_EQ(strip.delegate.clicks[0].fraction, 0.17f);

    struct Row
    {
        QPoint move;
        bool clicks;
    };
    const Row rows[] = {{{2, 2}, true}, {{-2, 0}, true}, {{3, 0}, false}, {{0, -3}, false}};
    for (const Row &row : rows) {
        strip.delegate.clicks.clear();
        QTest::mousePress(second, Qt::LeftButton, {}, inImage);
        QMouseEvent move(QEvent::MouseMove, QPointF(inImage + row.move), second->mapTo(second->window(), QPointF(inImage + row.move)),
                         second->mapToGlobal(QPointF(inImage + row.move)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(second, &move);
        QTest::mouseRelease(second, Qt::LeftButton, {}, inImage + row.move);
        EXPECT_EQ(strip.delegate.clicks.size(), row.clicks ? 1 : 0) << row.move.x() << row.move.y();
    }

    // A release near a view's bottom is looked up in the gap below it.
    strip.delegate.clicks.clear();
    QTest::mouseClick(strip.view(0), Qt::LeftButton, {}, QPoint(40, strip.view(0)->height() - 2));
    EXPECT_TRUE(strip.delegate.clicks.isEmpty());

    // A delegate that does not answer gets nothing.
    strip.delegate.clicks.clear();
    strip.delegate.answersClicks = false;
    QTest::mouseClick(second, Qt::LeftButton, {}, inImage);
    EXPECT_TRUE(strip.delegate.clicks.isEmpty());
}

TEST(PFThumbnailStrip, ScrollsHighlightedRegionsIntoView)
{
    Strip strip;
    QList<QList<float>> highlights(10);
    highlights[8] = {0, 1};
    strip.build(images(10, 200), highlights);
    EXPECT_EQ(strip.scrollY(), 0);
    strip.controller.ensureHighlightedRegionIsVisible();
    const QRect visible = strip.controller.scrollView()->documentVisibleRect();
    EXPECT_TRUE(visible.contains(strip.view(8)->geometry())) << visible.y();

    // A grab shows the thumbnails and the dark region.
    const QImage grabbed = strip.controller.scrollView()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < grabbed.height(); ++y)
        dark += grabbed.pixelColor(5, y).lightness() < 140;
    EXPECT_GT(dark, 100);
}

// The strip's two views: where a thumbnail puts its image and its label,
// how it turns points into fractions of the image and back, its frame; the
// highlight view's regions, band and reference responder.

#include "document/PFEntriesTableView.h"
#include "document/PFThumbnailHighlightView.h"
#include "document/PFThumbnailView.h"
#include "kit/notify/NotificationCenter.h"
#include "util/MQTextField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace {

QImage filledImage(int width, int height, QColor colour = QColor(40, 90, 200))
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The highlight view drawn onto white.
QImage drawnOnWhite(QWidget &view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

} // namespace

TEST(PFThumbnailView, PlacesTheImageBelowTheLabelWithinTheSideMargins)
{
    struct Row
    {
        QSize image;
        float width;
        QRectF expected;
    };
    const Row rows[] = {
        // Too wide: scaled to 150 - 36, the height by the same factor.
        {{256, 331}, 150.0f, {18, 18, 114, 147}},
        // Narrow enough: its own size, centred.
        {{100, 60}, 150.0f, {25, 18, 100, 60}},
        // Exactly the room there is.
        {{114, 50}, 150.0f, {18, 18, 114, 50}},
        // No image: an empty rectangle in the middle below the label.
        {{0, 0}, 150.0f, {75, 18, 0, 0}},
    };
    for (const Row &row : rows) {
        PFThumbnailView view;
        view.setImage(row.image.isEmpty() ? QImage() : filledImage(row.image.width(), row.image.height()));
        EXPECT_EQ(view.imageDrawRectForWidth(row.width), row.expected) << row.image.width();
    }
}

TEST(PFThumbnailView, FrameFollowsTheWidthOnlyWhenItChanges)
{
    std::unique_ptr<PFThumbnailView> view(PFThumbnailView::viewWithImage(filledImage(256, 331), 150.0f));
    // Label area, the image, 8 points below it.
    EXPECT_EQ(view->size(), QSize(150, 147 + 26));
    EXPECT_EQ(view->nameField()->geometry(), QRect(5, 1, 140, 14));
    EXPECT_EQ(view->nameField()->truncationMethod(), MQTextField::TruncateEnd);

    view->nameField()->setGeometry(0, 0, 30, 30);
    view->adaptFrameForWidth(150.0f);
    EXPECT_EQ(view->nameField()->geometry(), QRect(0, 0, 30, 30));

    view->adaptFrameForWidth(200.0f);
    EXPECT_EQ(view->size(), QSize(200, int(std::round(331 * (164.0 / 256))) + 26));
    EXPECT_EQ(view->nameField()->geometry(), QRect(5, 1, 190, 14));
}

TEST(PFThumbnailView, PointsAndFractionsOfTheImage)
{
    std::unique_ptr<PFThumbnailView> view(PFThumbnailView::viewWithImage(filledImage(100, 100), 150.0f));
    struct Row
    {
        float y;
        float fraction;
    };
    // The image runs from 18 to 118.
    const Row rows[] = {{13, 0.0f}, {18, 0.0f}, {68, 0.5f}, {35, 0.17f}, {118, 1.0f}, {123, 1.0f}};
    for (const Row &row : rows)
        EXPECT_FLOAT_EQ(view->verticalFractionForPoint(QPointF(50, row.y)), row.fraction) << row.y;
    EXPECT_FLOAT_EQ(view->verticalPointForFraction(0.0f), 18.0f);
    EXPECT_FLOAT_EQ(view->verticalPointForFraction(0.25f), 43.0f);
    EXPECT_FLOAT_EQ(view->verticalPointForFraction(1.0f), 118.0f);

    // A zero-size image: 0 at its place, never 0/0.
    PFThumbnailView empty;
    empty.adaptFrameForWidth(150.0f);
    const float atImage = empty.verticalFractionForPoint(QPointF(75, 18));
    EXPECT_FALSE(std::isnan(atImage));
    EXPECT_FLOAT_EQ(atImage, 0.0f);
    EXPECT_FLOAT_EQ(empty.verticalFractionForPoint(QPointF(75, 5)), 0.0f);
    EXPECT_FLOAT_EQ(empty.verticalFractionForPoint(QPointF(75, 30)), 1.0f);
}

TEST(PFThumbnailView, DrawsTheFrameAroundTheImageAndLeavesOutItsTopRows)
{
    const QList<QImage> &pieces = PFThumbnailView::framePieces();
    ASSERT_EQ(pieces.size(), 8);
    for (int k = 0; k < 8; ++k)
        EXPECT_FALSE(pieces[k].isNull()) << "piece" << k;

    // Two red rows on top of a blue image: they are not drawn.
    QImage image = filledImage(100, 60);
    for (int x = 0; x < 100; ++x) {
        image.setPixelColor(x, 0, Qt::red);
        image.setPixelColor(x, 1, Qt::red);
    }
    std::unique_ptr<PFThumbnailView> view(PFThumbnailView::viewWithImage(image, 150.0f));
    view->setName(QStringLiteral("Page 1"));
    QImage drawn(view->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // The image spans (25, 18)-(125, 78).
    EXPECT_EQ(drawn.pixelColor(75, 19).red(), 40);
    EXPECT_EQ(drawn.pixelColor(75, 19).blue(), 200);
    // The outline just left of and above the image, the shadow to the right.
    EXPECT_LT(drawn.pixelColor(24, 40).lightness(), 200);
    EXPECT_GT(drawn.pixelColor(24, 40).alpha(), 200);
    EXPECT_LT(drawn.pixelColor(75, 17).lightness(), 200);
    EXPECT_GT(drawn.pixelColor(127, 40).alpha(), 0);
    // Nothing far from it (no background).
    EXPECT_EQ(drawn.pixelColor(3, 50).alpha(), 0);
    EXPECT_EQ(view->name(), QStringLiteral("Page 1"));
}

TEST(PFThumbnailHighlightView, RegionsAndBand)
{
    PFThumbnailHighlightView view;
    view.resize(100, 200);
    EXPECT_TRUE(view.unionRegions().isEmpty());
    EXPECT_TRUE(view.framedRect().isEmpty());

    // Drawn from the ceiling of the top, the height truncated.
    view.addRegionFrom(10.4f, 31.3f);
    view.addRegionFrom(100.0f, 150.0f);
    ASSERT_EQ(view.regionFillRects().size(), 2);
    EXPECT_EQ(view.regionFillRects()[0], QRectF(0, 11, 100, 20));
    EXPECT_EQ(view.unionRegions().top(), double(10.4f));
    EXPECT_EQ(view.unionRegions().bottom(), 150.0);

    // With regions, the band is never drawn.
    view.setFramedFrom(40.0f, 90.0f);
    EXPECT_EQ(view.framedRect(), QRectF(0, 40, 100, 50));
    QImage drawn = drawnOnWhite(view);
    EXPECT_LT(drawn.pixelColor(50, 20).lightness(), 200);
    EXPECT_EQ(drawn.pixelColor(50, 60), QColor(Qt::white));
    EXPECT_LT(drawn.pixelColor(50, 120).lightness(), 200);
    EXPECT_EQ(drawn.pixelColor(50, 11).lightness(), drawn.pixelColor(50, 30).lightness());
    EXPECT_EQ(drawn.pixelColor(50, 10), QColor(Qt::white));
    EXPECT_EQ(drawn.pixelColor(50, 31), QColor(Qt::white));

    // Without them, the band in translucent black.
    view.clearRegions();
    EXPECT_TRUE(view.unionRegions().isEmpty());
    drawn = drawnOnWhite(view);
    EXPECT_EQ(drawn.pixelColor(50, 20), QColor(Qt::white));
    const QColor band = drawn.pixelColor(50, 60);
    EXPECT_NEAR(band.red(), 255 * 0.65, 2);
    EXPECT_EQ(drawn.pixelColor(50, 95), QColor(Qt::white));

    // An upside-down band is empty and not drawn.
    view.setFramedFrom(90.0f, 40.0f);
    EXPECT_EQ(drawnOnWhite(view).pixelColor(50, 60), QColor(Qt::white));
}

TEST(PFThumbnailHighlightView, FollowsTheFocusOfItsReferenceResponder)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *reference = new QLineEdit(&window);
    auto *other = new QLineEdit(&window);
    layout->addWidget(reference);
    layout->addWidget(other);
    auto *view = new PFThumbnailHighlightView(&window);
    layout->addWidget(view);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const auto post = [](QWidget *from) {
        kit::NotificationCenter::defaultCenter().postNotification(MQResponderStatusChangedNotification, from);
    };

    // No reference: nothing to follow.
    EXPECT_FALSE(view->responderReferenceActive());
    view->referenceResponderChanged();
    EXPECT_FALSE(view->hasPendingResponderReaction());

    view->setResponderReference(reference);
    view->setResponderReference(reference);
    EXPECT_EQ(view->responderReference(), reference);
    other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(view->responderReferenceActive());
    // Not active yet: it looks again on the next pass, once.
    post(reference);
    EXPECT_TRUE(view->hasPendingResponderReaction());
    post(reference);
    QApplication::processEvents();
    EXPECT_FALSE(view->hasPendingResponderReaction());

    reference->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(view->responderReferenceActive());
    post(reference);
    EXPECT_FALSE(view->hasPendingResponderReaction());

    // Another widget's notice is not followed; after null, neither is the
    // old reference's.
    other->setFocus();
    QApplication::processEvents();
    post(other);
    EXPECT_FALSE(view->hasPendingResponderReaction());
    view->setResponderReference(nullptr);
    post(reference);
    EXPECT_FALSE(view->hasPendingResponderReaction());
    EXPECT_FALSE(view->responderReferenceActive());
}

/*
 * Paints small widgets into images and checks single pixels, then checks mouse delivery, PNG
 * output and icon labels on tabs. One two-coloured picture serves as input wherever an image is
 * needed, so a red or blue pixel tells which part of it was drawn. The painting tests put the
 * tested view on a green parent, and a green pixel therefore proves that the view left that spot
 * alone. Steps within a test build on the state left by earlier ones, so their order matters.
 */
#include "util/MQIconTabViewItem.h"
#include "util/MQPictExport.h"
#include "util/MQSimpleImageView.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTest>

namespace {

// Left half red, right half blue.
QImage halves()
{
    QImage image(20, 10, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            image.setPixelColor(x, y, x < 10 ? QColor(Qt::red) : QColor(Qt::blue));
    return image;
}

// A parent that notes the presses that reach it.
class PressRecorder : public QWidget
{
public:
    int presses = 0;

protected:
    // QWidget's own handler would ignore the press and pass it on up; this one counts it and
    // leaves the event accepted.
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

} // namespace

TEST(MQSimpleImageViewTest, DrawsTheSourceRectScaledIntoItsBounds)
{
    QWidget holder;
    holder.setAutoFillBackground(true);
    holder.setPalette(QPalette(Qt::green));
    holder.resize(60, 60);
    MQSimpleImageView *view = MQSimpleImageView::viewWithImage(halves(), &holder);
    EXPECT_EQ(view->size(), QSize(20, 10));
    EXPECT_EQ(view->sourceRect(), QRectF(0, 0, 20, 10));
    // The 20 x 10 picture is now stretched by 2 across and 4 down, so x 5 shows source column 2
    // (red) and x 35 shows column 17 (blue).
    view->resize(40, 40);

    QImage image = holder.grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 20), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(35, 20), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::green)); // outside the view

    // Only the right half, filling the whole view.
    view->setSourceRect(QRectF(10, 0, 10, 10));
    // The 10 wide source now fills 40, so x 5 falls in source column 11, which is blue.
    image = holder.grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 20), QColor(Qt::blue));
    // A new image is shown whole again.
    view->setImage(halves());
    EXPECT_EQ(view->sourceRect(), QRectF(0, 0, 20, 10));

    // Without an image nothing is drawn: the parent shows through.
    view->setImage(QImage());
    image = holder.grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 20), QColor(Qt::green));
}

TEST(MQSimpleImageViewTest, PressesGoToTheDelegateOrThrough)
{
    PressRecorder parent;
    parent.resize(50, 50);
    MQSimpleImageView *view = MQSimpleImageView::viewWithImage(halves(), &parent);
    parent.show();

    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(parent.presses, 1);

    QPoint delivered;
    view->setMouseDownDelegate([&](QMouseEvent *event) { delivered = event->position().toPoint(); });
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(7, 3));
    EXPECT_EQ(delivered, QPoint(7, 3));
    // Still 1: a press handled by the delegate must not reach the parent as well.
    EXPECT_EQ(parent.presses, 1);
}

TEST(MQColorViewTest, FillsWithItsColourOrNothing)
{
    QWidget holder;
    holder.setAutoFillBackground(true);
    holder.setPalette(QPalette(Qt::green));
    holder.resize(20, 20);
    auto *view = new MQColorView(&holder);
    view->resize(10, 10);
    // No colour has been set yet, so the parent shows through.
    EXPECT_EQ(holder.grab().toImage().pixelColor(5, 5), QColor(Qt::green));
    view->setColor(QColor(10, 20, 30));
    EXPECT_EQ(holder.grab().toImage().pixelColor(5, 5), QColor(10, 20, 30));
    EXPECT_EQ(holder.grab().toImage().pixelColor(15, 15), QColor(Qt::green));
}

TEST(MQPictExportTest, AnswersPNGOfTheImage)
{
    const QImage source = halves();
    QByteArray bytes = PICTRepresentationWithQuality(source, 768);
    ASSERT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n"));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    const QImage back = reader.read();
    ASSERT_FALSE(back.isNull());
    // QImage equality also compares the pixel format, and the PNG reader picks its own, hence the
    // conversion before comparing.
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), source);
    EXPECT_TRUE(PICTRepresentationWithQuality(QImage(), 768).isEmpty());
}

TEST(MQIconTabViewItemTest, ImageLabelAndBack)
{
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("General"));
    tabs.addTab(new QWidget, QStringLiteral("Browser"));
    const QImage image = halves();
    MQIconTabViewItem::setLabelImage(&tabs, 1, image);
    MQIconTabViewItem::setLabelImage(&tabs, 1, image); // twice keeps the text to give back
    EXPECT_EQ(tabs.tabText(1), QString());
    EXPECT_FALSE(tabs.tabIcon(1).isNull());
    EXPECT_EQ(MQIconTabViewItem::labelImage(&tabs, 1), image);
    // The icon size belongs to the whole tab widget, so it must be at least the image's 20 x 10 or
    // the icon would be drawn shrunk.
    EXPECT_TRUE(tabs.iconSize().width() >= 20 && tabs.iconSize().height() >= 10);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("General"));

    // A null image takes the label image away. Had the second call above saved the text again, it
    // would have saved the emptied one, and "Browser" would be lost.
    MQIconTabViewItem::setLabelImage(&tabs, 1, QImage());
    EXPECT_EQ(tabs.tabText(1), QStringLiteral("Browser"));
    EXPECT_TRUE(tabs.tabIcon(1).isNull());
    MQIconTabViewItem::setLabelImage(&tabs, 7, image); // no such tab
}

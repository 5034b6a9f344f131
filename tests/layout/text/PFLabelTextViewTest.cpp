/*
 * Checks that a label placed on a page item lets clicks through and refuses the focus, and that
 * its font, frame and alignment read back as set. The first test sends real mouse events through a
 * shown view: the label is the topmost item but accepts no button, so the scene offers the press
 * to the page beneath, which records it. The second needs neither scene nor view.
 */
#include "layout/text/PFLabelTextView.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A page that records the clicks it gets.
class RecordingPage : public QGraphicsRectItem
{
public:
    explicit RecordingPage(const QRectF &rect) : QGraphicsRectItem(rect) {}
    QList<QPointF> presses;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        presses.append(event->pos());
        // Accepting ends the delivery here, so one click adds exactly one entry.
        event->accept();
    }
};

TEST(PFLabelTextViewTest, ClickOnAFooterLabelReachesThePageAndTheLabelNeverTakesFocus)
{
    QGraphicsScene scene(0, 0, 400, 300);
    auto *page = new RecordingPage(QRectF(0, 0, 400, 300));
    page->setFlag(QGraphicsItem::ItemIsFocusable, true);
    // The scene now owns the page, and the page owns the label as its child, so neither is deleted
    // by hand.
    scene.addItem(page);
    auto *label = new PFLabelTextView(page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(12.0);
    label->setLabelText(QStringLiteral("Page 3 of 12"), font);
    label->setAlignment(Qt::AlignHCenter);
    label->setFrame(QRectF(50, 250, 300, 20));

    QGraphicsView view(&scene);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.resize(420, 320);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    EXPECT_EQ(label->acceptedMouseButtons(), Qt::NoButton);
    EXPECT_FALSE(label->flags() & QGraphicsItem::ItemIsFocusable);
    EXPECT_FALSE(label->acceptsFirstResponder());
    EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction);

    // Click on the label's text.
    const QPointF inLabel = label->mapToScene(label->boundingRect().center());
    // Without the label on top at this point, the click would reach the page directly and prove
    // nothing.
    ASSERT_EQ(scene.itemAt(inLabel, QTransform()), label);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.mapFromScene(inLabel));
    ASSERT_EQ(page->presses.size(), 1);
    // The view maps to whole pixels, hence the tolerance of one.
    EXPECT_NEAR(page->presses.first().x(), inLabel.x(), 1.0);
    EXPECT_NEAR(page->presses.first().y(), inLabel.y(), 1.0);
    EXPECT_NE(scene.focusItem(), label);

    // Asked for the focus, it still does not take it.
    label->setFocus();
    EXPECT_FALSE(label->hasFocus());
    QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::NoModifier, view.mapFromScene(inLabel));
    EXPECT_EQ(page->presses.size(), 2);
}

TEST(PFLabelTextViewTest, LabelFontIsInPointsAndTheFrameAlignsIt)
{
    PFLabelTextView label;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(12.0);
    label.setLabelText(QStringLiteral("x"), font);
    // A QFont sized in points reports a pixelSize() of -1, so 12 shows the label turned the 12
    // points into as many pixels, whatever the screen's resolution.
    EXPECT_EQ(label.font().pixelSize(), 12);
    label.setFrame(QRectF(10, 20, 200, 16));
    EXPECT_EQ(label.frame(), QRectF(10, 20, 200, 16));
    label.setAlignment(Qt::AlignRight);
    EXPECT_EQ(label.alignment(), Qt::AlignRight);
}

} // namespace

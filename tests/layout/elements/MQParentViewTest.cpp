#include "layout/elements/MQParentView.h"
#include "layout/elements/PFBlankElement.h"
#include "layout/elements/PFDisplayElement.h"
#include "layout/elements/PFMarqueeView.h"
#include "layout/text/MQFlowTextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTest>

#include <functional>

namespace {

// A parent that records the redraws asked of it.
class RecordingParent : public MQParentView
{
public:
    using MQParentView::MQParentView;
    void setNeedsDisplayInRect(const QRectF &rect) override
    {
        requests.append(rect);
        MQParentView::setNeedsDisplayInRect(rect);
    }
    QList<QRectF> requests;
};

// A child view that records how it is asked to draw and clicked.
class RecordingChild : public MQParentView
{
public:
    using MQParentView::MQParentView;
    void drawRect(QPainter *painter, const QRectF &rect, const QPointF &origin) override
    {
        drawnRects.append(rect);
        origins.append(origin);
        clips.append(painter->clipBoundingRect());
        MQParentView::drawRect(painter, rect, origin);
    }
    QList<QRectF> drawnRects;
    QList<QPointF> origins;
    QList<QRectF> clips;
    int presses = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};

// A plain item (no child-view interface) that records its paint calls.
class PlainItem : public QGraphicsItem
{
public:
    explicit PlainItem(const QRectF &frame) : size(frame.size()) { setPos(frame.topLeft()); }
    QRectF boundingRect() const override { return QRectF(QPointF(), size); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *) override
    {
        translations.append(QPointF(painter->transform().dx(), painter->transform().dy()));
        exposed.append(option->exposedRect);
    }
    QSizeF size;
    QList<QPointF> translations;
    QList<QRectF> exposed;
};

} // namespace

TEST(MQParentView, ChildRedrawRequestsReachTheParentInItsCoordinates)
{
    RecordingParent parent(QRectF(0, 0, 500, 500));
    auto *child = new MQParentView(QRectF(100, 200, 50, 50));
    parent.addChildView(child);
    ASSERT_EQ(child->parentView(), &parent);

    child->setNeedsDisplay(false);
    EXPECT_TRUE(parent.requests.isEmpty());
    child->setNeedsDisplay(true);
    ASSERT_EQ(parent.requests.size(), 1);
    EXPECT_EQ(parent.requests.at(0), QRectF(100, 200, 50, 50));
    child->setNeedsDisplayInRect(QRectF(10, 10, 5, 5));
    ASSERT_EQ(parent.requests.size(), 2);
    EXPECT_EQ(parent.requests.at(1), QRectF(110, 210, 5, 5));
    delete child;
    EXPECT_TRUE(parent.childViews().isEmpty());
}

TEST(MQParentView, DrawingClipsEachChildToItsPartOfTheRequest)
{
    MQParentView parent(QRectF(0, 0, 500, 500));
    auto *child = new RecordingChild(QRectF(100, 200, 50, 50));
    parent.addChildView(child);
    auto *missed = new RecordingChild(QRectF(300, 300, 10, 10));
    parent.addChildView(missed);

    QImage image(500, 500, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    parent.drawHierarchy(&painter, QRectF(90, 190, 40, 40), QPointF(0, 0));
    painter.end();

    ASSERT_EQ(child->drawnRects.size(), 1);
    EXPECT_EQ(child->drawnRects.at(0), QRectF(0, 0, 30, 30));
    EXPECT_EQ(child->origins.at(0), QPointF(100, 200));
    EXPECT_EQ(child->clips.at(0), QRectF(100, 200, 30, 30));
    EXPECT_TRUE(missed->drawnRects.isEmpty());
    delete child;
    delete missed;
}

TEST(MQParentView, PlainViewTwoLevelsDownIsDrawnMovedByBothOrigins)
{
    MQParentView parent(QRectF(0, 0, 500, 500));
    auto *middle = new MQParentView(QRectF(50, 60, 200, 200));
    parent.addChildView(middle);
    auto *plain = new PlainItem(QRectF(10, 20, 30, 30));
    middle->addChildView(plain);

    QImage image(500, 500, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    parent.drawHierarchy(&painter, QRectF(0, 0, 500, 500));
    painter.end();

    ASSERT_EQ(plain->translations.size(), 1);
    EXPECT_EQ(plain->translations.at(0), QPointF(60, 80));
    EXPECT_EQ(plain->exposed.at(0), QRectF(0, 0, 30, 30));
    delete plain;
    delete middle;
}

TEST(MQParentView, ChildAndSubviewsListsSubviewsFirstAndOffSceneDrawsBoth)
{
    MQParentView parent(QRectF(0, 0, 100, 100));
    auto *sub = new RecordingChild(QRectF(0, 0, 10, 10));
    auto *child = new RecordingChild(QRectF(20, 20, 10, 10));
    EXPECT_TRUE(parent.childAndSubviews().isEmpty());
    parent.addSubview(sub);
    EXPECT_EQ(parent.childAndSubviews(), QList<QGraphicsItem *>{sub});
    parent.addChildView(child);
    EXPECT_EQ(parent.childAndSubviews(), (QList<QGraphicsItem *>{sub, child}));
    EXPECT_TRUE(parent.isAChild(child));
    EXPECT_FALSE(parent.isAChild(sub));

    // Off the scene (no window) the real subviews are drawn too.
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    parent.drawHierarchy(&painter, QRectF(0, 0, 100, 100));
    painter.end();
    EXPECT_EQ(sub->drawnRects.size(), 1);
    EXPECT_EQ(child->drawnRects.size(), 1);

    parent.removeChildView(child);
    EXPECT_EQ(child->parentView(), nullptr);
    EXPECT_EQ(child->parentItem(), nullptr);
    parent.removeChildView(child); // neither child nor subview: nothing
    delete child;
    delete sub;
}

// A slice holds a handful of children or hundreds: either way the real
// subviews are the child items that are not lightweight children, in the
// order of the child items, and a promoted child counts among them.
TEST(MQParentView, SubviewsAreTheChildItemsThatAreNotLightweightAtAnyCount)
{
    for (const int count : {3, 8, 9, 40}) {
        SCOPED_TRACE(count);
        MQParentView parent(QRectF(0, 0, 1000, 1000));
        QList<QGraphicsItem *> children;
        QList<QGraphicsItem *> real;
        for (int i = 0; i < count; ++i) {
            auto *child = new MQParentView(QRectF(0, i * 10, 10, 10));
            parent.addChildView(child);
            children.append(child);
            if (i % 4 == 1) {
                auto *sub = new MQParentView(QRectF(20, i * 10, 10, 10));
                parent.addSubview(sub);
                real.append(sub);
            }
        }
        QGraphicsItem *promoted = children.at(count / 2);
        parent.promoteToSubviewFromChild(promoted);
        children.removeAll(promoted);
        QList<QGraphicsItem *> expected;
        for (QGraphicsItem *item : parent.childItems()) {
            if (item == promoted || real.contains(item))
                expected.append(item);
        }
        EXPECT_EQ(parent.subviews(), expected);
        EXPECT_EQ(parent.childAndSubviews(), expected + children);
        for (QGraphicsItem *child : std::as_const(children)) {
            EXPECT_EQ(child->acceptedMouseButtons(), Qt::NoButton);
            EXPECT_FALSE(child->flags() & QGraphicsItem::ItemIsFocusable);
            EXPECT_TRUE(child->flags() & QGraphicsItem::ItemClipsToShape);
        }
        // Demoted, the promoted child is lightweight again.
        parent.demoteToChildFromSubview(promoted);
        EXPECT_EQ(promoted->acceptedMouseButtons(), Qt::NoButton);
        EXPECT_FALSE(promoted->flags() & QGraphicsItem::ItemIsFocusable);
        EXPECT_FALSE(parent.subviews().contains(promoted));
        qDeleteAll(parent.childItems());
    }
}

// A view keeps its position beside Qt's: whichever way it is moved (its
// frame, its position, through a plain item pointer, before and after it
// joins a scene), its frame and the item Qt places agree.
TEST(MQParentView, EveryMoveKeepsTheFrameWhereQtPlacesTheItem)
{
    struct Move
    {
        const char *name;
        std::function<void(QGraphicsItem *)> move;
        std::function<QPointF(QPointF)> expected;   // from where the item was
    };
    const QList<Move> moves = {
        {"to a place", [](QGraphicsItem *v) { MQParentView::setFrameOriginOfView(v, {3, 4}); },
         [](QPointF) { return QPointF(3, 4); }},
        {"down, read and moved through a plain item pointer",
         [](QGraphicsItem *v) { MQParentView::setFrameOriginOfView(v, v->pos() + QPointF(0, 7)); },
         [](QPointF before) { return before + QPointF(0, 7); }},
        {"to where it is", [](QGraphicsItem *v) { MQParentView::setFrameOriginOfView(v, v->pos()); },
         [](QPointF before) { return before; }},
    };
    for (const bool inScene : {false, true}) {
        for (const Move &move : moves) {
            SCOPED_TRACE(move.name);
            SCOPED_TRACE(inScene ? "in a scene" : "off the scene");
            QGraphicsScene scene;
            auto *parent = new MQParentView(QRectF(100, 200, 300, 300));
            if (inScene)
                scene.addItem(parent);
            auto *view = new MQParentView(QRectF(10, 20, 30, 40));
            kit::TextContainer container;
            auto *text = new MQFlowTextView(QRectF(1, 2, 50, 60), &container);
            parent->addChildView(view);
            parent->addChildView(text);
            const QList<QGraphicsItem *> items = {view, text};
            for (QGraphicsItem *item : items) {
                const QPointF before = item->pos();
                move.move(item);
                const QPointF expected = move.expected(before);
                EXPECT_EQ(item->pos(), expected);
                EXPECT_EQ(item->sceneBoundingRect().topLeft(), expected + QPointF(100, 200));
            }
            EXPECT_EQ(view->frame().topLeft(), view->QGraphicsItem::pos());
            EXPECT_EQ(text->frame().topLeft(), text->QGraphicsItem::pos());
            // The view's own moves.
            view->setPos(5, 6);
            view->moveBy(1, 1);
            text->setFrameOrigin(QPointF(8, 9));
            text->moveBy(-1, 0);
            EXPECT_EQ(view->frame(), QRectF(6, 7, 30, 40));
            EXPECT_EQ(view->QGraphicsItem::pos(), QPointF(6, 7));
            EXPECT_EQ(text->frame(), QRectF(7, 9, 50, 60));
            EXPECT_EQ(text->QGraphicsItem::pos(), QPointF(7, 9));
            view->setFrame(QRectF(2, 3, 4, 5));
            EXPECT_EQ(view->QGraphicsItem::pos(), QPointF(2, 3));
            EXPECT_EQ(view->sceneBoundingRect(), QRectF(102, 203, 4, 5));
            delete text;
            delete view;
            if (!inScene)
                delete parent;
        }
    }
}

TEST(MQParentView, ConvertRectAddsTheFrameOriginsUpToTheAncestor)
{
    MQParentView top(QRectF(0, 0, 1000, 1000));
    auto *parent = new MQParentView(QRectF(100, 200, 300, 300));
    top.addChildView(parent);
    auto *view = new MQParentView(QRectF(10, 20, 50, 50));
    parent->addChildView(view);
    EXPECT_EQ(MQParentView::convertRect(QRectF(0, 0, 5, 5), view, &top), QRectF(110, 220, 5, 5));
    EXPECT_EQ(MQParentView::convertRect(QRectF(1, 1, 5, 5), view, parent), QRectF(11, 21, 5, 5));
    delete view;
    delete parent;
}

TEST(MQParentView, SuperviewIsTheViewOrItemAViewStandsUnder)
{
    MQParentView top(QRectF(0, 0, 1000, 1000));
    auto *parent = new MQParentView(QRectF(100, 200, 300, 300));
    top.addChildView(parent);
    auto *other = new MQParentView(QRectF(500, 500, 100, 100));
    top.addSubview(other);
    auto *child = new MQParentView(QRectF(10, 20, 50, 50));
    auto *promoted = new MQParentView(QRectF(10, 80, 50, 50));
    auto *sub = new MQParentView(QRectF(70, 20, 50, 50));
    auto *plain = new PlainItem(QRectF(70, 80, 5, 5));
    auto *moved = new MQParentView(QRectF(1, 2, 3, 4));
    auto *removed = new MQParentView(QRectF(1, 2, 3, 4));
    for (MQParentView *view : {child, promoted, moved, removed})
        parent->addChildView(view);
    parent->addChildView(plain);
    parent->addSubview(sub);
    parent->promoteToSubviewFromChild(promoted);
    // Moved by the scene's own call, the view leaves its parent view's list
    // and answers where it stands now.
    moved->setParentItem(other);
    MQParentView::removeFromSuperview(removed);
    const struct
    {
        const char *name;
        QGraphicsItem *view;
        QGraphicsItem *superview;
    } rows[] = {
        {"lightweight child", child, parent},
        {"promoted child", promoted, parent},
        {"real subview", sub, parent},
        {"plain item child", plain, parent},
        {"moved under another item", moved, other},
        {"removed from its superview", removed, nullptr},
        {"top view", &top, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MQParentView::superview(row.view), row.superview);
        // Frames carry no transforms: converting to the top is the items'
        // own mapping.
        const QRectF rect(1, 2, 3, 4);
        EXPECT_EQ(MQParentView::convertRect(rect, row.view, nullptr), row.view->mapRectToScene(rect));
    }
    EXPECT_FALSE(parent->isAChild(moved));
    delete removed;
    qDeleteAll(parent->childItems());
    delete parent;
    // The moved view outlives the view it left, and goes with its new
    // parent item.
    EXPECT_EQ(MQParentView::superview(moved), other);
    delete other;
}

TEST(MQParentView, ClickPromotesTheChildChainAndDemotionHandsItBack)
{
    QGraphicsScene scene;
    auto *page = new MQParentView(QRectF(0, 0, 400, 400));
    scene.addItem(page);
    auto *slice = new MQParentView(QRectF(50, 50, 300, 300));
    page->addChildView(slice);
    auto *text = new RecordingChild(QRectF(10, 10, 100, 40));
    slice->addChildView(text);
    auto *other = new RecordingChild(QRectF(10, 100, 100, 40));
    slice->addChildView(other);
    EXPECT_FALSE(MQParentView::isInWindow(text));
    EXPECT_TRUE(MQParentView::isInWindow(page));

    QGraphicsView view(&scene);
    view.setSceneRect(0, 0, 400, 400);
    view.resize(420, 420);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QPoint at = view.mapFromScene(QPointF(50 + 10 + 20, 50 + 10 + 20));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);

    EXPECT_EQ(text->presses, 1);
    EXPECT_EQ(other->presses, 0);
    EXPECT_TRUE(MQParentView::isInWindow(text));
    EXPECT_TRUE(MQParentView::isInWindow(slice));
    EXPECT_FALSE(slice->isAChild(text));
    EXPECT_EQ(text->parentView(), nullptr);

    // Keeping only the other (still lightweight) view real demotes the
    // clicked one again.
    page->promoteToSubviewFromChild(other);
    MQParentView::demoteAllExceptViews({other});
    EXPECT_TRUE(slice->isAChild(text));
    EXPECT_FALSE(slice->isAChild(other));
    EXPECT_FALSE(page->isAChild(slice));
    EXPECT_EQ(text->parentView(), slice);
    page->rawDemoteAllExcept({});
    EXPECT_TRUE(slice->isAChild(other));
    EXPECT_TRUE(page->isAChild(slice));
    delete text;
    delete other;
    delete slice;
}

namespace {

class FakeElement : public PFBlankElement
{
public:
    using PFBlankElement::PFBlankElement;
};

} // namespace

TEST(PFDisplayElement, PlacedAndLeftOverListsFollowThePass)
{
    PFDisplayElement holder(QRectF(0, 0, 100, 100));
    auto *a = new FakeElement(QRectF(0, 0, 10, 10));
    auto *b = new FakeElement(QRectF(0, 10, 10, 10));
    holder.addElement(a);
    holder.addElement(b);
    EXPECT_EQ(holder.lastElement(), b);
    EXPECT_EQ(a->parentItem(), &holder);

    holder.deactivateTheElementsOnDisplay();
    EXPECT_TRUE(holder.elementsOnPage().isEmpty());
    EXPECT_EQ(holder.unusedElements().size(), 2);
    // Placed again from the left-over list: not added to the view a second
    // time, it stays where it is.
    const int before = int(holder.childItems().size());
    holder.addElement(a);
    EXPECT_EQ(int(holder.childItems().size()), before);
    EXPECT_EQ(holder.unusedElements(), QList<Element *>{b});

    holder.clearUnusedElements();
    EXPECT_EQ(b->parentItem(), nullptr);
    EXPECT_TRUE(holder.unusedElements().isEmpty());
    EXPECT_EQ(holder.removeElement(a), 0);
    delete b;

    // An element its content deletes leaves the lists by itself.
    auto *c = new FakeElement(QRectF(0, 0, 5, 5));
    holder.addElement(c);
    delete c;
    EXPECT_TRUE(holder.elementsOnPage().isEmpty());
    delete a;
}

TEST(PFBlankElement, AnswersOfASpacer)
{
    std::unique_ptr<PFBlankElement> blank(PFBlankElement::makePFBlankElement(QRectF(0, 100, 200, 30)));
    float height = 17.0f;
    EXPECT_TRUE(blank->elementFitsContent_p(&height));
    EXPECT_EQ(height, 17.0f);
    EXPECT_EQ(blank->addintionalHeightAvailable_p(), 0.0f);
    EXPECT_EQ(blank->verticalOffset_p(), 0.0f);
    EXPECT_EQ(blank->hostContainer_p(), nullptr);
    EXPECT_EQ(blank->layoutController_p(), nullptr);
    EXPECT_TRUE(blank->isElementFullDisplayWidth_p());
    EXPECT_EQ(blank->virtualY(), PFLayout::Unset_k);
    EXPECT_EQ(blank->virtualRect_p(), QRectF(0, 100, 200, 30));
    blank->setVirtualY_p(40);
    blank->setHeightAdjuster_p(12);
    EXPECT_EQ(blank->virtualRect_p(), QRectF(0, 40, 200, 30));
    blank->setHeight_p(50);
    blank->setWidth_p(120);
    EXPECT_EQ(blank->frame(), QRectF(0, 100, 120, 50));
    EXPECT_TRUE(blank->description().endsWith(QStringLiteral("\n\tframe:{{0, 100}, {120, 50}}")));

    // Invisible with the debug-frames preference at its default.
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionGraphicsItem option;
    option.exposedRect = blank->bounds();
    blank->paint(&painter, &option, nullptr);
    painter.end();
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
}

TEST(PFMarqueeView, TranslucentFillAndAOnePointBorderInside)
{
    PFMarqueeView marquee(QRectF(10, 10, 100, 50));
    EXPECT_GT(marquee.zValue(), 1000.0);
    QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    marquee.drawRect(&painter, marquee.boundingRect());
    painter.end();
    // Grey 0.5 at 0.25 over white: about 0.875 of white inside.
    const QColor inside = image.pixelColor(50, 25);
    EXPECT_NEAR(inside.redF(), 0.875, 0.02);
    // The border lies on the outermost pixels, light grey.
    EXPECT_NEAR(image.pixelColor(0, 25).redF(), 0.85, 0.03);
    EXPECT_NEAR(image.pixelColor(99, 25).redF(), 0.85, 0.03);

    PFMarqueeView empty;
    QImage blank(10, 10, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    QPainter p2(&blank);
    empty.drawRect(&p2, QRectF(0, 0, 10, 10));
    p2.end();
    EXPECT_EQ(blank.pixelColor(5, 5), QColor(Qt::white));
}

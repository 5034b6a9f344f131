/*
 * Exercises the layout views and elements by building small trees of graphics items and comparing
 * what comes out with numbers worked out by hand. A parent view keeps a list of lightweight child
 * views beside the child items Qt knows, and much of the code checks that list, the item tree, the
 * frames and the scene against each other after adding, moving, promoting, demoting, holding and
 * deleting. Small recording subclasses stand in for parents and children so that redraw requests,
 * draw calls and mouse presses can be counted. Ownership is by hand: an item taken out of its
 * parent has to be deleted by the test, and children are mostly deleted before the item they stand
 * under. The last tests cover the placed and left-over lists of an element holder, the answers of
 * a spacer and the pixels of a marquee.
 */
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
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// A parent that records the redraws asked of it.
class RecordingParent : public MQParentView
{
public:
    using MQParentView::MQParentView;
    // The rect is noted as it arrives, in this view's own coordinates, before the base class
    // handles it and may pass it on.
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
    // The clip is read before the base class draws, so it is the one the caller set up for this
    // child and not one changed by the child's own drawing. clipBoundingRect answers in the
    // painter's current coordinates, which also shows whether the caller moved the painter.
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
    // Accepting the event keeps the scene from offering the same press to the items beneath, so
    // one click counts for one view only.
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
    // The frame is split as Qt wants it: the top left becomes the position in the parent, the size
    // a bounding rect that starts at (0, 0).
    explicit PlainItem(const QRectF &frame) : size(frame.size()) { setPos(frame.topLeft()); }
    QRectF boundingRect() const override { return QRectF(QPointF(), size); }
    // The test painter starts on an image with no transform, so dx and dy here are the sum of the
    // moves made on the way down to this item.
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

    // A false flag asks for nothing, so the parent must not hear of it. The true flag below sends
    // the whole child, its bounds (0, 0, 50, 50) moved by its origin to (100, 200, 50, 50).
    child->setNeedsDisplay(false);
    EXPECT_TRUE(parent.requests.isEmpty());
    child->setNeedsDisplay(true);
    ASSERT_EQ(parent.requests.size(), 1);
    EXPECT_EQ(parent.requests.at(0), QRectF(100, 200, 50, 50));
    child->setNeedsDisplayInRect(QRectF(10, 10, 5, 5));
    ASSERT_EQ(parent.requests.size(), 2);
    // A part of the child is moved the same way and keeps its size: 10 + 100 and 10 + 200.
    EXPECT_EQ(parent.requests.at(1), QRectF(110, 210, 5, 5));
    // Deleting a child must also take it out of the parent's list, or the parent would be left
    // with a dangling pointer.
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
    // The request covers 90 to 130 across and 190 to 230 down. The first child begins at (100,
    // 200), so the shared part is 100 to 130 by 200 to 230, a square of 30. The second child
    // begins at (300, 300) and shares nothing, so it gets no draw call at all.
    parent.drawHierarchy(&painter, QRectF(90, 190, 40, 40), QPointF(0, 0));
    painter.end();

    ASSERT_EQ(child->drawnRects.size(), 1);
    // A child view is handed its rect in its own coordinates and its origin as a separate value.
    // The painter itself is not moved, which is why the clip below still reads (100, 200, 30, 30)
    // and not (0, 0, 30, 30).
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
    // A plain item has no origin argument to read, so the painter has to be moved for it: 50 + 10
    // across and 60 + 20 down. Its exposed rect stays in its own coordinates.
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

    // Removal clears both links, the parent view and the Qt parent item, but does not delete the
    // view. The child is the test's to delete afterwards.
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
            // Real subviews are mixed in between the lightweight children, at i = 1, 5, 9 and so
            // on: one of them for a count of 3, two for 8 or 9, ten for 40.
            if (i % 4 == 1) {
                auto *sub = new MQParentView(QRectF(20, i * 10, 10, 10));
                parent.addSubview(sub);
                real.append(sub);
            }
        }
        // The middle child is promoted, for example index 1 of 3 or index 20 of 40, so that
        // lightweight children stand on both sides of it in the list.
        QGraphicsItem *promoted = children.at(count / 2);
        parent.promoteToSubviewFromChild(promoted);
        children.removeAll(promoted);
        QList<QGraphicsItem *> expected;
        // The expected order is taken from the child items themselves, since the place of the
        // promoted view among them is Qt's to say and not the order in which the test added
        // things.
        for (QGraphicsItem *item : parent.childItems()) {
            if (item == promoted || real.contains(item))
                expected.append(item);
        }
        EXPECT_EQ(parent.subviews(), expected);
        EXPECT_EQ(parent.childAndSubviews(), expected + children);
        // What marks a lightweight child on the Qt side: it takes no mouse buttons and no focus,
        // and it clips its drawing to its shape.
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
        // childItems() returns the list by value, so the deletions, each of which unlinks an item
        // from the parent, do not disturb the list being walked.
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
        // Given the old position because some moves are relative: 7 down takes the view from (10,
        // 20) to (10, 27) and the text from (1, 2) to (1, 9).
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
    // Each move runs on freshly made views, once with and once without a scene, so no row depends
    // on where an earlier one left them.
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
                // The parent stands at (100, 200) with nothing above it, so its origin is all that
                // is added: a view set to (3, 4) is found at (103, 204). Qt maps through the
                // parent items, so this holds without a scene too.
                EXPECT_EQ(item->sceneBoundingRect().topLeft(), expected + QPointF(100, 200));
            }
            // The qualified call asks the Qt base class for its position, whatever the view class
            // declares under the same name. That makes this a comparison of two answers and not of
            // one with itself.
            EXPECT_EQ(view->frame().topLeft(), view->QGraphicsItem::pos());
            EXPECT_EQ(text->frame().topLeft(), text->QGraphicsItem::pos());
            // The view's own moves.
            view->setPos(5, 6);
            view->moveBy(1, 1);
            text->setFrameOrigin(QPointF(8, 9));
            text->moveBy(-1, 0);
            // Position and frame must follow a mix of setters: (5, 6) moved by (1, 1) is (6, 7),
            // and for the text (8, 9) moved by (-1, 0) is (7, 9). The sizes stay as they were
            // made.
            EXPECT_EQ(view->frame(), QRectF(6, 7, 30, 40));
            EXPECT_EQ(view->QGraphicsItem::pos(), QPointF(6, 7));
            EXPECT_EQ(text->frame(), QRectF(7, 9, 50, 60));
            EXPECT_EQ(text->QGraphicsItem::pos(), QPointF(7, 9));
            view->setFrame(QRectF(2, 3, 4, 5));
            EXPECT_EQ(view->QGraphicsItem::pos(), QPointF(2, 3));
            EXPECT_EQ(view->sceneBoundingRect(), QRectF(102, 203, 4, 5));
            // The text view was given a pointer to the container, which is a local declared after
            // the scene and so destroyed before it. Deleting the view here keeps it from outliving
            // its container when the scene owns the parent.
            delete text;
            delete view;
            // In the scene case the scene owns the parent and deletes it at the end of the loop
            // body; deleting it here as well is only right when no scene has it.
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
    // From the view up to the top: 0 + 10 + 100 and 0 + 20 + 200. The next line stops at the
    // direct parent and so adds only the view's own origin, 1 + 10 and 1 + 20.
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
        // With null as the target the conversion runs to the topmost item. For the lightweight
        // child that is 1 + 10 + 100 and 2 + 20 + 200, so (111, 222, 3, 4); for the removed view,
        // which stands under nothing, only its own origin is added, giving (2, 4, 3, 4).
        EXPECT_EQ(MQParentView::convertRect(rect, row.view, nullptr), row.view->mapRectToScene(rect));
    }
    EXPECT_FALSE(parent->isAChild(moved));
    // It has neither a parent item nor a scene, so nothing else would delete it.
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
    // A lightweight child does not count as being in the window although its page is in the scene.
    // The page itself does count, even before a view shows the scene.
    EXPECT_FALSE(MQParentView::isInWindow(text));
    EXPECT_TRUE(MQParentView::isInWindow(page));

    QGraphicsView view(&scene);
    view.setSceneRect(0, 0, 400, 400);
    view.resize(420, 420);
    view.show();
    // The click is sent through the real viewport, so the window has to be on screen before
    // positions are mapped and events delivered.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The text begins at 50 + 10 = 60 in the scene both ways; 20 further in, the point (80, 80)
    // lies inside it and above the other view, which begins at 150 down.
    const QPoint at = view.mapFromScene(QPointF(50 + 10 + 20, 50 + 10 + 20));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);

    EXPECT_EQ(text->presses, 1);
    EXPECT_EQ(other->presses, 0);
    EXPECT_TRUE(MQParentView::isInWindow(text));
    // The press promotes the whole chain above the clicked view: a text made real under a slice
    // that stayed lightweight would still not be in the window. Once promoted, a view has no
    // parent view, only a parent item.
    EXPECT_TRUE(MQParentView::isInWindow(slice));
    EXPECT_FALSE(slice->isAChild(text));
    EXPECT_EQ(text->parentView(), nullptr);

    // Keeping only the other (still lightweight) view real demotes the
    // clicked one again.
    page->promoteToSubviewFromChild(other);
    // The slice is not in the list of views to keep, yet it stays real because the kept view
    // stands under it. Only the text goes back to being a lightweight child.
    MQParentView::demoteAllExceptViews({other});
    EXPECT_TRUE(slice->isAChild(text));
    EXPECT_FALSE(slice->isAChild(other));
    EXPECT_FALSE(page->isAChild(slice));
    EXPECT_EQ(text->parentView(), slice);
    // With nothing to keep, demotion from the page reaches both levels: the other view goes back
    // to the slice and the slice to the page.
    page->rawDemoteAllExcept({});
    EXPECT_TRUE(slice->isAChild(other));
    EXPECT_TRUE(page->isAChild(slice));
    // The two children go before the slice, since Qt's item destructor deletes the child items it
    // still has and a later delete would hit them a second time. The page is left to the scene.
    delete text;
    delete other;
    delete slice;
}

namespace {

// Views in a scene, made and named by a test, that record what their
// parents are told of the children that leave them.
struct ViewWorld
{
    // A parent view that records the children it is told have left.
    class Parent : public MQParentView
    {
    public:
        Parent(ViewWorld *world, const QRectF &frame) : MQParentView(frame), world(world) {}
        ViewWorld *world;

    protected:
        // Both names come from the world's table, keyed by address. The table keeps its entries
        // when a view is destroyed, so a view that is on its way out can still be named here.
        void childViewRemoved(QGraphicsItem *view) override
        {
            world->removals << world->names.value(this) + QStringLiteral(" lost ") + world->names.value(view);
            MQParentView::childViewRemoved(view);
        }
    };

    QGraphicsScene scene;
    Parent *root = nullptr;
    QHash<const QGraphicsItem *, QString> names;
    // Newest last: they go in the reverse order.
    std::vector<std::unique_ptr<QGraphicsItem>> owned;
    QStringList removals;

    ViewWorld()
    {
        // The root is made first and so stands first in the owned list, which makes it the last to
        // be deleted. Deleting an item also takes it out of its scene, so the scene does not
        // delete it again.
        root = parent(QStringLiteral("root"), QRectF(0, 0, 1000, 1000));
        scene.addItem(root);
    }
    ~ViewWorld()
    {
        // Emptied here and not left to the member destructors: the list of removals is declared
        // after the owned views and would be gone before them, while a deleted view can still make
        // its parent write to it.
        while (!owned.empty())
            owned.pop_back();
    }
    Parent *parent(const QString &name, const QRectF &frame)
    {
        auto *view = new Parent(this, frame);
        names.insert(view, name);
        owned.emplace_back(view);
        return view;
    }
    MQFlowTextView *text(const QString &name, const QRectF &frame)
    {
        auto *view = new MQFlowTextView(frame, nullptr);
        names.insert(view, name);
        owned.emplace_back(view);
        return view;
    }
    // The view of that name, null once it went.
    QGraphicsItem *live(const QString &name) const
    {
        for (const auto &item : owned) {
            if (item && names.value(item.get()) == name)
                return item.get();
        }
        return nullptr;
    }
    void destroy(QGraphicsItem *view)
    {
        // The slot is set to null and not erased, so the remaining views keep their order and the
        // lines of two worlds can be compared one by one. The other methods skip null slots.
        for (auto &item : owned) {
            if (item.get() == view)
                item.reset();
        }
    }
    QString namesOf(const QList<QGraphicsItem *> &items) const
    {
        QStringList list;
        // A view the world did not make shows as a question mark, so a stray entry in a parent's
        // list makes the comparison fail visibly.
        for (const QGraphicsItem *item : items)
            list << names.value(item, QStringLiteral("?"));
        return list.join(QLatin1Char(','));
    }
    // Every view as Qt and the parent views hold it: the item above it and
    // its place among that item's children (the drawing order), whether it
    // is in the scene, where the scene puts it, what it takes, and the
    // parent views' lists.
    QStringList tree() const
    {
        // Two worlds hold different objects at different addresses, so the state is written out as
        // text with names in place of pointers. A view with nothing above it reads "under - #-1".
        QStringList lines;
        for (const auto &item : owned) {
            if (!item)
                continue;
            const QGraphicsItem *view = item.get();
            const QGraphicsItem *above = view->parentItem();
            QString line = QStringLiteral("%1 under %2 #%3 scene:%4 at %5,%6 buttons:%7 flags:%8")
                               .arg(names.value(view), names.value(above, QStringLiteral("-")))
                               .arg(above ? above->childItems().indexOf(const_cast<QGraphicsItem *>(view)) : -1)
                               .arg(view->scene() ? 1 : 0)
                               .arg(view->scenePos().x())
                               .arg(view->scenePos().y())
                               .arg(int(view->acceptedMouseButtons()))
                               .arg(int(view->flags()));
            if (auto *parentView = dynamic_cast<const MQParentView *>(view))
                line += QStringLiteral(" children:") + namesOf(parentView->childViews())
                        + QStringLiteral(" subviews:") + namesOf(parentView->subviews());
            lines << line;
        }
        // The notices to the parents come last, so their number and order are compared along with
        // the final state.
        lines << removals;
        return lines;
    }
};

} // namespace

// Children added while joins are held are the parent views' children at
// once and join the items (and the scene) when the hold ends, in an order
// and with a state that joining at once gives: whatever happens to them in
// between, the items, their drawing order, the parents' lists and what the
// parents are told come out the same.
TEST(MQParentView, ChildrenHeldFromJoiningEndAsChildrenJoinedAtOnce)
{
    using Build = std::function<void(ViewWorld &)>;
    // Slices nested three deep under the root, with text views in each.
    const auto nest = [](ViewWorld &w) {
        // Each slice is added to its parent before it gets its own children, and b goes in between
        // a1 and a2. Under a hold this leaves waiting views on every level, and the drawing order
        // in a mixes slices and text.
        ViewWorld::Parent *a = w.parent(QStringLiteral("a"), QRectF(10, 10, 500, 500));
        w.root->addChildView(a);
        ViewWorld::Parent *b = w.parent(QStringLiteral("b"), QRectF(20, 20, 300, 300));
        a->addChildView(w.text(QStringLiteral("a1"), QRectF(0, 0, 50, 10)));
        a->addChildView(b);
        a->addChildView(w.text(QStringLiteral("a2"), QRectF(0, 400, 50, 10)));
        ViewWorld::Parent *c = w.parent(QStringLiteral("c"), QRectF(5, 5, 100, 100));
        b->addChildView(c);
        for (int i = 0; i < 4; ++i)
            c->addChildView(w.text(QStringLiteral("c%1").arg(i), QRectF(0, i * 20, 50, 10)));
        b->addChildView(w.text(QStringLiteral("b1"), QRectF(0, 200, 50, 10)));
    };
    const auto named = [](ViewWorld &w, const QString &name) { return w.live(name); };
    const struct
    {
        const char *name;
        Build build;
    } rows[] = {
        {"nested slices", nest},
        {"a child removed before it joined",
         [&](ViewWorld &w) {
             nest(w);
             static_cast<MQParentView *>(named(w, QStringLiteral("c")))->removeChildView(named(w, QStringLiteral("c2")));
         }},
        {"a child moved to another parent",
         [&](ViewWorld &w) {
             nest(w);
             static_cast<MQParentView *>(named(w, QStringLiteral("a")))->addChildView(named(w, QStringLiteral("c1")));
         }},
        {"a text view deleted before it joined",
         [&](ViewWorld &w) {
             nest(w);
             w.destroy(named(w, QStringLiteral("c0")));
         }},
        {"a nested slice deleted with its children",
         [&](ViewWorld &w) {
             nest(w);
             w.destroy(named(w, QStringLiteral("c")));
         }},
        {"a parent view deleted, its children left",
         [&](ViewWorld &w) {
             nest(w);
             w.destroy(named(w, QStringLiteral("b")));
         }},
        {"a slice taken out of its parent and put back",
         [&](ViewWorld &w) {
             nest(w);
             MQParentView::removeFromSuperview(named(w, QStringLiteral("b")));
             static_cast<MQParentView *>(named(w, QStringLiteral("a")))->addChildView(named(w, QStringLiteral("b")));
         }},
        {"a child promoted and demoted again",
         [&](ViewWorld &w) {
             nest(w);
             auto *b = static_cast<MQParentView *>(named(w, QStringLiteral("b")));
             b->addSubview(named(w, QStringLiteral("b1")));
             b->demoteToChildFromSubview(named(w, QStringLiteral("b1")));
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Built before the hold exists. A hold names no parent or world, so it would delay the
        // joins of this one as well.
        ViewWorld atOnce;
        row.build(atOnce);
        ViewWorld held;
        // Kept in an optional so that the hold can be ended at a chosen line while the world it
        // acted on is still there to be looked at.
        std::optional<MQParentView::JoinHoldSt> hold(std::in_place);
        row.build(held);
        // Waiting, a child is its parent view's, answers through it, and is
        // in no scene.
        if (QGraphicsItem *c3 = named(held, QStringLiteral("c3")); c3 && named(held, QStringLiteral("c"))) {
            QGraphicsItem *c = named(held, QStringLiteral("c"));
            EXPECT_EQ(MQParentView::superview(c3), c);
            EXPECT_TRUE(static_cast<MQParentView *>(c)->isAChild(c3));
            EXPECT_EQ(c3->scene(), nullptr);
            // The conversion has to climb through the parent views, as the waiting items have no
            // parent item yet. In the plain nested row c3 stands at 10 + 20 + 5 = 35 across and 10
            // + 20 + 5 + 60 = 95 down, so the rect becomes (36, 97, 3, 4) in both worlds.
            EXPECT_EQ(MQParentView::convertRect(QRectF(1, 2, 3, 4), c3, nullptr),
                      MQParentView::convertRect(QRectF(1, 2, 3, 4), named(atOnce, QStringLiteral("c3")), nullptr));
        }
        hold.reset();
        EXPECT_EQ(held.tree(), atOnce.tree());
    }
}

// Holds nest: an inner hold ends with the children placed under it, the
// outer one's wait for it to end, and a view placed with no hold joins at
// once.
TEST(MQParentView, EachHoldOnJoiningEndsWithTheChildrenPlacedUnderIt)
{
    ViewWorld w;
    auto *slice = w.parent(QStringLiteral("slice"), QRectF(0, 0, 100, 100));
    // Both slices join before any hold begins, so whatever waits below is the text views alone.
    w.root->addSubview(slice);
    auto *other = w.parent(QStringLiteral("other"), QRectF(0, 200, 100, 100));
    w.root->addSubview(other);
    std::optional<MQParentView::JoinHoldSt> outer(std::in_place);
    MQFlowTextView *first = w.text(QStringLiteral("first"), QRectF(0, 0, 10, 10));
    slice->addChildView(first);
    MQFlowTextView *inside = w.text(QStringLiteral("inside"), QRectF(0, 0, 10, 10));
    {
        const MQParentView::JoinHoldSt inner;
        other->addChildView(inside);
        // The state of a waiting child: its parent view is set at once, its parent item only when
        // the hold ends.
        EXPECT_EQ(inside->parentItem(), nullptr);
        EXPECT_EQ(inside->parentView(), other);
    }
    EXPECT_EQ(inside->parentItem(), other);
    EXPECT_EQ(inside->scene(), &w.scene);
    // The end of the inner hold must not carry along the child placed earlier under the outer one,
    // which still has no parent item.
    EXPECT_EQ(first->parentItem(), nullptr);
    EXPECT_EQ(first->parentView(), slice);
    outer.reset();
    EXPECT_EQ(first->parentItem(), slice);
    EXPECT_EQ(first->scene(), &w.scene);
    MQFlowTextView *later = w.text(QStringLiteral("later"), QRectF(0, 20, 10, 10));
    slice->addChildView(later);
    EXPECT_EQ(later->parentItem(), slice);
}

// A child that joined before the hold and leaves during it moves the
// waiting ones down the parent's list: they still join, in their order.
TEST(MQParentView, WaitingChildrenJoinWhenAnEarlierChildLeaves)
{
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "removed");
        ViewWorld w;
        auto *slice = w.parent(QStringLiteral("slice"), QRectF(0, 0, 100, 100));
        w.root->addSubview(slice);
        MQFlowTextView *early = w.text(QStringLiteral("early"), QRectF(0, 0, 10, 10));
        MQFlowTextView *kept = w.text(QStringLiteral("kept"), QRectF(0, 10, 10, 10));
        slice->addChildView(early);
        slice->addChildView(kept);
        QList<QGraphicsItem *> waiting;
        {
            const MQParentView::JoinHoldSt hold;
            for (int i = 0; i < 3; ++i) {
                waiting.append(w.text(QStringLiteral("w%1").arg(i), QRectF(0, 20 + i * 10, 10, 10)));
                slice->addChildView(waiting.last());
            }
            // The early child was first in the list, so the waiting ones move from places 2, 3 and
            // 4 to 1, 2 and 3. A place remembered from when they were added would now point one
            // too far.
            if (deleted)
                w.destroy(early);
            else
                slice->removeChildView(early);
        }
        // The block has closed and the hold with it. The item list and the parent's list must
        // agree: the kept child first, then the waiting ones in the order they were added.
        EXPECT_EQ(slice->childItems(), QList<QGraphicsItem *>{kept} + waiting);
        EXPECT_EQ(slice->childViews(), QList<QGraphicsItem *>{kept} + waiting);
        // Deleted or removed, the parent is told of the departure exactly once, and the late joins
        // cause no notice.
        EXPECT_EQ(w.removals, QStringList{QStringLiteral("slice lost early")});
    }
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

    // Begins a new pass: the placed elements move to the left-over list but remain child items of
    // the holder, so one that is placed again need not join a second time.
    holder.deactivateTheElementsOnDisplay();
    EXPECT_TRUE(holder.elementsOnPage().isEmpty());
    EXPECT_EQ(holder.unusedElements().size(), 2);
    // Placed again from the left-over list: not added to the view a second
    // time, it stays where it is.
    const int before = int(holder.childItems().size());
    holder.addElement(a);
    EXPECT_EQ(int(holder.childItems().size()), before);
    EXPECT_EQ(holder.unusedElements(), QList<Element *>{b});

    // What is still left over at the end of the pass is taken out of the holder but not deleted,
    // so b is the test's to delete.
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
    // The height is passed by pointer and could be changed; a spacer fits as it is and leaves the
    // 17 alone.
    EXPECT_EQ(height, 17.0f);
    EXPECT_EQ(blank->addintionalHeightAvailable_p(), 0.0f);
    EXPECT_EQ(blank->verticalOffset_p(), 0.0f);
    EXPECT_EQ(blank->hostContainer_p(), nullptr);
    EXPECT_EQ(blank->layoutController_p(), nullptr);
    EXPECT_TRUE(blank->isElementFullDisplayWidth_p());
    // While no virtual y is set, the virtual rect falls back on the frame and so starts at 100.
    // Setting 40 replaces only the y, and the height adjuster of 12 leaves the rect's height at
    // 30.
    EXPECT_EQ(blank->virtualY(), PFLayout::Unset_k);
    EXPECT_EQ(blank->virtualRect_p(), QRectF(0, 100, 200, 30));
    blank->setVirtualY_p(40);
    blank->setHeightAdjuster_p(12);
    EXPECT_EQ(blank->virtualRect_p(), QRectF(0, 40, 200, 30));
    blank->setHeight_p(50);
    blank->setWidth_p(120);
    // Height and width change the real frame, whose y is still 100: the virtual y of 40 set above
    // does not move the view.
    EXPECT_EQ(blank->frame(), QRectF(0, 100, 120, 50));
    EXPECT_TRUE(blank->description().endsWith(QStringLiteral("\n\tframe:{{0, 100}, {120, 50}}")));

    // Invisible with the debug-frames preference at its default.
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionGraphicsItem option;
    // Painting outside a scene, so the exposed rect has to be filled in by hand.
    option.exposedRect = blank->bounds();
    blank->paint(&painter, &option, nullptr);
    painter.end();
    // The element paints in its own coordinates, where it covers 120 by 50 from the corner, so
    // this pixel would show any fill it made.
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
}

TEST(PFMarqueeView, TranslucentFillAndAOnePointBorderInside)
{
    PFMarqueeView marquee(QRectF(10, 10, 100, 50));
    EXPECT_GT(marquee.zValue(), 1000.0);
    // The image has the size of the marquee, and drawing is in the marquee's own coordinates: its
    // position of (10, 10) does not shift the result, and columns 0 and 99 are its outer edges.
    QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    marquee.drawRect(&painter, marquee.boundingRect());
    painter.end();
    // Grey 0.5 at 0.25 over white: about 0.875 of white inside.
    const QColor inside = image.pixelColor(50, 25);
    // Worked out as 0.5 * 0.25 + 1.0 * 0.75 = 0.875. The tolerance leaves room for colours stored
    // in eight bits.
    EXPECT_NEAR(inside.redF(), 0.875, 0.02);
    // The border lies on the outermost pixels, light grey.
    EXPECT_NEAR(image.pixelColor(0, 25).redF(), 0.85, 0.03);
    EXPECT_NEAR(image.pixelColor(99, 25).redF(), 0.85, 0.03);

    PFMarqueeView empty;
    QImage blank(10, 10, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    QPainter p2(&blank);
    // A marquee with no frame draws nothing even when asked for a rect of 10 by 10: what it fills
    // depends on its own size and not only on the request.
    empty.drawRect(&p2, QRectF(0, 0, 10, 10));
    p2.end();
    EXPECT_EQ(blank.pixelColor(5, 5), QColor(Qt::white));
}

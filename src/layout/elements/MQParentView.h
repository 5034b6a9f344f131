#pragma once

// A scene item that holds lightweight children: the base of every element of
// the layout (pages, table slices, blank spacers) and the parent of the text
// views.
//
// Every view is a QGraphicsItem whose frame (position and size) is in its
// parent item's coordinates, y down. A child view is in one of three states
// towards a parent view:
// - unrelated;
// - lightweight child: in the parent's child list, told its parent view, an
//   item under the parent that takes no mouse buttons and no focus, so the
//   parent gets the clicks meant for it;
// - real subview: an item under the parent that takes mouse buttons and
//   focus, with no parent view.
// A click on a lightweight child promotes it (and the lightweight parents
// above it) to real subviews and hands it the click; the selection
// controller demotes every view but the ones it needs at the end of a
// gesture. So promotion and demotion decide which items the scene routes
// events and focus to.
//
// Drawing: the scene paints every item itself, so an item's paint routine
// draws only the item's own content (drawRect with the origin 0, 0).
// Drawing a view hierarchy off the scene (drawHierarchy) walks the children
// the way drawRect describes: each child clipped to its frame, asked to draw
// the part of the request inside it.
//
// The parent does not own its children or subviews: they belong to the
// content that made them. Removing a child detaches it from the parent and
// the scene; deleting a child takes it out of its parent's lists. Items a
// view makes for itself (a page's content view and labels) are plain child
// items, owned and deleted with it.

#include "layout/interfaces/LayoutInterfaces.h"

#include <QGraphicsItem>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVarLengthArray>

class QGraphicsSceneMouseEvent;

class MQParentView : public QGraphicsItem, public MQChildView
{
public:
    explicit MQParentView(const QRectF &frame = QRectF(), QGraphicsItem *parent = nullptr);
    ~MQParentView() override;
    MQParentView(const MQParentView &) = delete;
    MQParentView &operator=(const MQParentView &) = delete;

    // Frame (in the parent item's coordinates) and bounds (origin 0, 0).
    QRectF frame() const { return QRectF(mOrigin, mSize); }
    // The item's position, kept beside the size as well as in Qt's own
    // record: the layout reads frames far more often than it moves views,
    // and Qt keeps the position in a block of its own, a cache miss per
    // read. Every move goes through these (frameOriginOfView moves any
    // item); the item's own setPos and moveBy are hidden.
    QPointF pos() const { return mOrigin; }
    void setPos(const QPointF &origin);
    void setPos(qreal x, qreal y) { setPos(QPointF(x, y)); }
    void moveBy(qreal dx, qreal dy) { setPos(mOrigin + QPointF(dx, dy)); }
    virtual void setFrame(const QRectF &frame);
    void setFrameOrigin(const QPointF &origin);
    void setFrameSize(const QSizeF &size);
    QRectF bounds() const { return QRectF(QPointF(0, 0), mSize); }
    // The frame of any item: its bounding rectangle moved by its position.
    static QRectF frameOfView(const QGraphicsItem *view);
    // Moves any item, a view through its own setPos.
    static void setFrameOriginOfView(QGraphicsItem *view, const QPointF &origin);

    // Child management.
    void addChildView(QGraphicsItem *view);
    // The same for a caller that knows the view's kind already: `childView`
    // is the view as a child view, null when it is none.
    void addChildView(QGraphicsItem *view, MQChildView *childView);
    void removeChildView(QGraphicsItem *view);
    bool isAChild(const QGraphicsItem *view) const;
    // Makes the view a real subview of this one (taking it out of where it
    // was first).
    void addSubview(QGraphicsItem *view);
    // The lightweight children, in drawing order.
    QList<QGraphicsItem *> childViews() const
    {
        return QList<QGraphicsItem *>(mChildViews.cbegin(), mChildViews.cend());
    }
    // The real subviews: every child item that is not a lightweight child.
    QList<QGraphicsItem *> subviews() const;
    // The real subviews followed by the lightweight children.
    QList<QGraphicsItem *> childAndSubviews() const;
    void promoteToSubviewFromChild(QGraphicsItem *view);
    void demoteToChildFromSubview(QGraphicsItem *view);
    void rawDemoteAllExcept(const QList<QGraphicsItem *> &keep);
    static void demoteAllExceptViews(const QList<QGraphicsItem *> &views);

    // Held joins. While a hold lasts, a lightweight child view added to a
    // parent view is the parent's child at once (in its list, told its
    // parent view, made lightweight) but joins the parent's item, and so the
    // scene, when the hold ends. A root table's slices nest a dozen deep,
    // and Qt marks the whole chain of parents above an item at every join
    // and every change of a frame in the scene: held, the views are placed,
    // moved and sized off the scene, and each joins once. When a hold ends,
    // the parents that took children under it join them, the last to take
    // its first child first (a slice placed inside another takes its own
    // children before it joins the outer one), each parent's in the order
    // they were added: the items, their order and the scene are what joining
    // at once makes. Until then a waiting child is under no item and in no
    // scene; superview, convertRect and the parent's lists answer for it
    // through its parent view. Holds nest: an inner one ends with the
    // children it held.
    class JoinHoldSt
    {
    public:
        JoinHoldSt();
        ~JoinHoldSt();
        JoinHoldSt(const JoinHoldSt &) = delete;
        JoinHoldSt &operator=(const JoinHoldSt &) = delete;

    private:
        size_t mFirstParent;
    };
    // Told by a lightweight child that goes before it joined: the parent
    // forgets it as it forgets a child item that leaves.
    void waitingChildGoes(QGraphicsItem *view);

    // The parent view of a lightweight child, otherwise the parent item.
    static QGraphicsItem *superview(const QGraphicsItem *view);
    // A lightweight child leaves its parent's list; any other view leaves
    // its parent item. Either way it leaves the scene.
    static void removeFromSuperview(QGraphicsItem *view);
    // Whether the view takes part in the scene's event and focus routing:
    // it and every view above it are real (none is a lightweight child) and
    // the top one is in a scene.
    static bool isInWindow(const QGraphicsItem *view);
    // The rectangle moved from the view's coordinates into those of the
    // ancestor (or of the scene when the ancestor is not above the view).
    static QRectF convertRect(const QRectF &rect, const QGraphicsItem *fromView, const QGraphicsItem *toSuperview);

    // Redraw requests. In the scene the item updates; a lightweight child
    // asks its parent to redisplay its frame (or the rectangle moved into
    // the parent's coordinates). A NO does nothing.
    virtual void setNeedsDisplay(bool flag);
    virtual void setNeedsDisplayInRect(const QRectF &rect);

    // MQChildView.
    void setParentView(MQParentView *parent) override;
    MQParentView *parentView() const override { return mParentView; }
    // Draws the children (lightweight ones in the scene, real subviews too
    // off it) that meet `rect`, each clipped to its frame. Subclasses draw
    // their own content first, then call this. Called from paint (where
    // the scene draws the children itself) it draws no children.
    void drawRect(QPainter *painter, const QRectF &rect, const QPointF &origin) override;
    // Draws the view and its hierarchy, off the scene's own painting, for
    // the part of the bounds inside `rect`, with the view's origin at
    // `origin` of the painter's coordinates.
    void drawHierarchy(QPainter *painter, const QRectF &rect, const QPointF &origin = QPointF());

    // "<ClassName: 0x...>".
    virtual QString description() const;
    // The class name, the object, the frame and the number of children, then
    // each child numbered with its class, then the same for the subviews.
    QString verboseDescription() const;
    virtual QString className() const { return QStringLiteral("MQParentView"); }

    // QGraphicsItem.
    QRectF boundingRect() const override { return bounds(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    // Told whenever an item under this view leaves it: removed, moved to
    // another parent, or deleted by its owner. The item may be half
    // destroyed, so only its address may be used.
    virtual void childViewRemoved(QGraphicsItem *view);

private:
    static void makeLightweight(QGraphicsItem *view);
    // What the view does when an item under it leaves.
    void forgetChild(QGraphicsItem *child);
    // Takes the view out of the lightweight children.
    void dropChildView(QGraphicsItem *view);
    // Joins the waiting children to this view's item.
    void joinWaitingChildren();
    static void makeReal(QGraphicsItem *view);
    static void clipToFrame(QGraphicsItem *view);
    void forwardMouseEvent(QGraphicsSceneMouseEvent *event);

    // Most views (table slices) hold one to three children: they are kept
    // in the view itself, with no allocation of their own.
    QVarLengthArray<QGraphicsItem *, 3> mChildViews;
    QList<QGraphicsItem *> mSubviews;
    MQParentView *mParentView = nullptr;
    QPointF mOrigin;
    QSizeF mSize;
    // The promoted child that receives the rest of a mouse gesture this
    // view passed on.
    QGraphicsItem *mMouseTarget = nullptr;
    // Set while the view goes: its subclasses' parts are gone already.
    bool mInDestructor = false;
    // Set while the view stands in the list of parents whose children wait
    // to join their items; the children before mFirstWaiting had joined.
    bool mJoinsWaiting = false;
    int mFirstWaiting = 0;
};

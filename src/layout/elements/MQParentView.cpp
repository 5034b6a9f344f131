#include "layout/elements/MQParentView.h"

#include "layout/text/MQFlowTextView.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QSet>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <vector>

namespace {

// Set while the scene paints an item: the scene draws the children itself.
bool sPaintingFromScene = false;

struct PaintingFromSceneSt
{
    bool saved = sPaintingFromScene;
    PaintingFromSceneSt() { sPaintingFromScene = true; }
    ~PaintingFromSceneSt() { sPaintingFromScene = saved; }
};

struct NotPaintingFromSceneSt
{
    bool saved = sPaintingFromScene;
    NotPaintingFromSceneSt() { sPaintingFromScene = false; }
    ~NotPaintingFromSceneSt() { sPaintingFromScene = saved; }
};

// The holds on joining, and the parent views that took children under them,
// in the order of their first waiting child (a parent that goes leaves a
// null behind, so that each hold's part of the list stays where it began).
thread_local int sJoinHolds = 0;
thread_local std::vector<MQParentView *> sParentsWaiting;

QString addressText(const void *pointer)
{
    return QStringLiteral("0x%1").arg(quintptr(pointer), 0, 16);
}

QString rectText(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QString classNameOf(const QGraphicsItem *item)
{
    if (auto *view = dynamic_cast<const MQParentView *>(item))
        return view->className();
    return QStringLiteral("QGraphicsItem");
}

} // namespace

MQParentView::MQParentView(const QRectF &frame, QGraphicsItem *parent)
    : QGraphicsItem(parent), mSize(frame.size())
{
    setPos(frame.topLeft());
    setFlag(ItemClipsToShape);
    // Only a real view takes clicks and focus; a fresh view is real until a
    // parent adopts it as a child.
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton | Qt::MiddleButton);
}

MQParentView::~MQParentView()
{
    // The children belong to their contents: they are detached, not
    // deleted.
    QList<QGraphicsItem *> children = childViews();
    children.append(mSubviews);
    mInDestructor = true;
    if (mJoinsWaiting)
        *std::find(sParentsWaiting.begin(), sParentsWaiting.end(), this) = nullptr;
    // Emptied first: each child leaving would otherwise be searched for in
    // them (a slice holds hundreds).
    mChildViews.clear();
    mSubviews.clear();
    for (QGraphicsItem *child : children) {
        if (auto *childView = dynamic_cast<MQChildView *>(child))
            childView->setParentView(nullptr);
        if (child->parentItem() == this) {
            if (child->scene())
                child->scene()->removeItem(child);
            child->setParentItem(nullptr);
        }
    }
    if (mParentView) {
        MQParentView *parent = mParentView;
        mParentView = nullptr;
        // A child item that goes is forgotten by Qt's call to its parent;
        // one still waiting to join tells its parent itself.
        if (parentItem() != parent)
            parent->waitingChildGoes(this);
        else
            parent->dropChildView(this);
    }
}

void MQParentView::setFrame(const QRectF &frame)
{
    if (frame.size() != mSize) {
        prepareGeometryChange();
        mSize = frame.size();
    }
    if (frame.topLeft() != pos())
        setPos(frame.topLeft());
}

void MQParentView::setPos(const QPointF &origin)
{
    mOrigin = origin;
    QGraphicsItem::setPos(origin);
}

void MQParentView::setFrameOriginOfView(QGraphicsItem *view, const QPointF &origin)
{
    if (auto *parentView = dynamic_cast<MQParentView *>(view))
        parentView->setPos(origin);
    else if (auto *textView = MQFlowTextView::fromItem(view))
        textView->setPos(origin);
    else if (view)
        view->setPos(origin);
}

void MQParentView::setFrameOrigin(const QPointF &origin)
{
    setFrame(QRectF(origin, mSize));
}

void MQParentView::setFrameSize(const QSizeF &size)
{
    setFrame(QRectF(pos(), size));
}

QRectF MQParentView::frameOfView(const QGraphicsItem *view)
{
    if (!view)
        return {};
    return view->boundingRect().translated(view->pos());
}

void MQParentView::makeLightweight(QGraphicsItem *view)
{
    // Qt hands every flag change to itemChange through a QVariant, set or
    // not: a child placed again is lightweight already and is left alone.
    if (view->acceptedMouseButtons() != Qt::NoButton)
        view->setAcceptedMouseButtons(Qt::NoButton);
    if (view->hasFocus())
        view->clearFocus();
    if (view->flags() & ItemIsFocusable)
        view->setFlag(ItemIsFocusable, false);
}

void MQParentView::clipToFrame(QGraphicsItem *view)
{
    if (!(view->flags() & ItemClipsToShape))
        view->setFlag(ItemClipsToShape);
}

void MQParentView::makeReal(QGraphicsItem *view)
{
    view->setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton | Qt::MiddleButton);
    view->setFlag(ItemIsFocusable, true);
}

void MQParentView::addChildView(QGraphicsItem *view)
{
    if (!view || view == this)
        return;
    // The view's kind is asked once: a slice takes thousands of children.
    addChildView(view, dynamic_cast<MQChildView *>(view));
}

void MQParentView::addChildView(QGraphicsItem *view, MQChildView *childView)
{
    if (!view || view == this)
        return;
    if ((childView && childView->parentView()) || view->parentItem())
        removeFromSuperview(view);
    mChildViews.append(view);
    // Made lightweight before it joins: off the scene the item has no
    // focus or grab to give up, which the scene would be asked about.
    clipToFrame(view);
    makeLightweight(view);
    if (sJoinHolds > 0 && childView) {
        childView->setParentView(this);
        if (!mJoinsWaiting) {
            mJoinsWaiting = true;
            mFirstWaiting = int(mChildViews.size() - 1);
            sParentsWaiting.push_back(this);
        }
        return;
    }
    view->setParentItem(this);
    if (childView)
        childView->setParentView(this);
}

MQParentView::JoinHoldSt::JoinHoldSt() : mFirstParent(sParentsWaiting.size())
{
    ++sJoinHolds;
}

MQParentView::JoinHoldSt::~JoinHoldSt()
{
    --sJoinHolds;
    // Last first: a parent placed in another joins its children before it
    // joins that one, off the scene. (Joining adds no parent to the list.)
    for (size_t i = sParentsWaiting.size(); i-- > mFirstParent;) {
        if (MQParentView *parent = sParentsWaiting[i]) {
            parent->mJoinsWaiting = false;
            parent->joinWaitingChildren();
        }
    }
    sParentsWaiting.resize(mFirstParent);
}

void MQParentView::joinWaitingChildren()
{
    // Joining tells no one who changes this view's lists. The children
    // before the first that waited had joined (a slice holds hundreds), and
    // Qt leaves a child that stands under this item already as it is.
    for (qsizetype i = mFirstWaiting; i < mChildViews.size(); ++i)
        mChildViews.at(i)->setParentItem(this);
}

void MQParentView::waitingChildGoes(QGraphicsItem *view)
{
    forgetChild(view);
}

void MQParentView::addSubview(QGraphicsItem *view)
{
    if (!view || view == this)
        return;
    if (view->parentItem() == this && !mChildViews.contains(view)) {
        if (!mSubviews.contains(view))
            mSubviews.append(view);
        return;
    }
    if (superview(view))
        removeFromSuperview(view);
    // An item that joins now stands above the children added before it:
    // those waiting join first.
    if (mJoinsWaiting)
        joinWaitingChildren();
    mSubviews.append(view);
    view->setParentItem(this);
    makeReal(view);
}

void MQParentView::removeChildView(QGraphicsItem *view)
{
    if (!view)
        return;
    const bool isChild = mChildViews.contains(view);
    const bool isSubview = !isChild && view->parentItem() == this;
    if (!isChild && !isSubview)
        return;
    if (auto *childView = dynamic_cast<MQChildView *>(view))
        childView->setParentView(nullptr);
    if (isChild && view->parentItem() != this) {
        // Still waiting to join: no item leaves, so no call from Qt tells
        // this view; it forgets the child itself.
        forgetChild(view);
        makeReal(view);
        return;
    }
    dropChildView(view);
    mSubviews.removeAll(view);
    if (mMouseTarget == view)
        mMouseTarget = nullptr;
    if (view->scene())
        view->scene()->removeItem(view);
    view->setParentItem(nullptr);
    makeReal(view);
}

bool MQParentView::isAChild(const QGraphicsItem *view) const
{
    return mChildViews.contains(const_cast<QGraphicsItem *>(view));
}

QList<QGraphicsItem *> MQParentView::subviews() const
{
    const QList<QGraphicsItem *> items = childItems();
    if (mChildViews.isEmpty())
        return items;
    QList<QGraphicsItem *> result;
    // A slice holds hundreds of children, which searching the list for
    // each item would square: past a few, a set holds them.
    constexpr qsizetype kSearchedAtMost = 8;
    if (mChildViews.size() <= kSearchedAtMost) {
        for (QGraphicsItem *item : items) {
            if (!mChildViews.contains(item))
                result.append(item);
        }
        return result;
    }
    const QSet<QGraphicsItem *> children(mChildViews.cbegin(), mChildViews.cend());
    for (QGraphicsItem *item : items) {
        if (!children.contains(item))
            result.append(item);
    }
    return result;
}

QList<QGraphicsItem *> MQParentView::childAndSubviews() const
{
    QList<QGraphicsItem *> result = subviews();
    result.append(childViews());
    return result;
}

QGraphicsItem *MQParentView::superview(const QGraphicsItem *view)
{
    if (!view)
        return nullptr;
    // A lightweight child stands under its parent view as its item, so an
    // item's parent answers without asking the view's kind (a cast across
    // the view's bases costs near a thousand instructions, and converting
    // a rectangle asks it at every level).
    if (QGraphicsItem *parent = view->parentItem())
        return parent;
    if (auto *childView = dynamic_cast<const MQChildView *>(view)) {
        if (MQParentView *parent = childView->parentView())
            return parent;
    }
    return view->parentItem();
}

void MQParentView::removeFromSuperview(QGraphicsItem *view)
{
    if (!view)
        return;
    if (auto *parent = dynamic_cast<MQParentView *>(view->parentItem())) {
        parent->removeChildView(view);
        return;
    }
    if (auto *childView = dynamic_cast<MQChildView *>(view)) {
        if (MQParentView *parent = childView->parentView()) {
            parent->removeChildView(view);
            return;
        }
    }
    if (view->scene())
        view->scene()->removeItem(view);
    view->setParentItem(nullptr);
}

bool MQParentView::isInWindow(const QGraphicsItem *view)
{
    for (const QGraphicsItem *item = view; item; item = item->parentItem()) {
        if (auto *parent = dynamic_cast<const MQParentView *>(item->parentItem())) {
            if (parent->isAChild(item))
                return false;
        }
        if (!item->parentItem())
            return item->scene() != nullptr;
    }
    return false;
}

QRectF MQParentView::convertRect(const QRectF &rect, const QGraphicsItem *fromView, const QGraphicsItem *toSuperview)
{
    // Frames carry no transforms, so moving through the frame origins is
    // the scene's own mapping whether the views are real or lightweight.
    QRectF result = rect;
    for (const QGraphicsItem *view = fromView; view && view != toSuperview; view = superview(view))
        result.translate(view->pos());
    return result;
}

void MQParentView::promoteToSubviewFromChild(QGraphicsItem *view)
{
    if (!view)
        return;
    // The chain from the view up to the first real view.
    QList<QGraphicsItem *> chain;
    for (QGraphicsItem *item = view; item && !isInWindow(item); item = superview(item))
        chain.append(item);
    // Outer end first; a promotion causes no redraw by itself.
    for (qsizetype i = chain.size() - 1; i >= 0; --i) {
        QGraphicsItem *item = chain.at(i);
        auto *parent = dynamic_cast<MQParentView *>(superview(item));
        if (!parent || !parent->isAChild(item))
            continue;
        // A real subview is an item under its parent.
        if (item->parentItem() != parent)
            parent->joinWaitingChildren();
        parent->dropChildView(item);
        if (auto *childView = dynamic_cast<MQChildView *>(item))
            childView->setParentView(nullptr);
        parent->mSubviews.append(item);
        makeReal(item);
    }
}

void MQParentView::demoteToChildFromSubview(QGraphicsItem *view)
{
    if (!view || isAChild(view))
        return;
    if (view->parentItem() != this) {
        addChildView(view);
    } else {
        mSubviews.removeAll(view);
        mChildViews.append(view);
        clipToFrame(view);
        makeLightweight(view);
        if (auto *childView = dynamic_cast<MQChildView *>(view))
            childView->setParentView(this);
    }
    if (auto *parentView = dynamic_cast<MQParentView *>(view))
        parentView->setNeedsDisplay(true);
    else
        setNeedsDisplayInRect(frameOfView(view));
}

void MQParentView::rawDemoteAllExcept(const QList<QGraphicsItem *> &keep)
{
    const QList<QGraphicsItem *> real = subviews();
    for (qsizetype i = real.size() - 1; i >= 0; --i) {
        QGraphicsItem *view = real.at(i);
        // Only views that were made real (added or promoted) go back to
        // being children; the view's own parts stay as they are.
        if (!keep.contains(view) && mSubviews.contains(view))
            demoteToChildFromSubview(view);
        if (auto *parentView = dynamic_cast<MQParentView *>(view))
            parentView->rawDemoteAllExcept(keep);
    }
}

void MQParentView::demoteAllExceptViews(const QList<QGraphicsItem *> &views)
{
    QList<QGraphicsItem *> keep = views;
    QList<MQParentView *> outermost;
    for (QGraphicsItem *view : views) {
        MQParentView *outer = nullptr;
        for (QGraphicsItem *item = superview(view); item; item = superview(item)) {
            auto *parentView = dynamic_cast<MQParentView *>(item);
            if (!parentView)
                break;
            if (!keep.contains(item))
                keep.append(item);
            outer = parentView;
        }
        if (outer && !outermost.contains(outer))
            outermost.append(outer);
    }
    for (MQParentView *outer : outermost)
        outer->rawDemoteAllExcept(keep);
}

void MQParentView::setNeedsDisplay(bool flag)
{
    if (!flag)
        return;
    if (mParentView)
        mParentView->setNeedsDisplayInRect(frame());
    else
        update();
}

void MQParentView::setNeedsDisplayInRect(const QRectF &rect)
{
    if (mParentView)
        mParentView->setNeedsDisplayInRect(rect.translated(pos()));
    else
        update(rect);
}

void MQParentView::setParentView(MQParentView *parent)
{
    mParentView = parent;
}

void MQParentView::drawRect(QPainter *painter, const QRectF &rect, const QPointF &origin)
{
    if (sPaintingFromScene || !painter)
        return;
    const QList<QGraphicsItem *> views = isInWindow(this) ? childViews() : childAndSubviews();
    for (QGraphicsItem *view : views) {
        if (!view->isVisible())
            continue;
        const QRectF viewFrame = frameOfView(view);
        if (!viewFrame.intersects(rect))
            continue;
        const QRectF clip = rect.intersected(viewFrame);
        const QRectF inView = clip.translated(-viewFrame.topLeft());
        if (auto *childView = dynamic_cast<MQChildView *>(view)) {
            painter->save();
            painter->setClipRect(clip.translated(origin), Qt::IntersectClip);
            childView->drawRect(painter, inView, viewFrame.topLeft() + origin);
            painter->restore();
        } else {
            const QPointF shift = viewFrame.topLeft() + origin;
            painter->translate(shift);
            painter->save();
            painter->setClipRect(inView, Qt::IntersectClip);
            QStyleOptionGraphicsItem option;
            option.exposedRect = inView;
            view->paint(painter, &option, nullptr);
            painter->restore();
            painter->translate(-shift);
        }
    }
}

void MQParentView::drawHierarchy(QPainter *painter, const QRectF &rect, const QPointF &origin)
{
    NotPaintingFromSceneSt st;
    drawRect(painter, rect, origin);
}

void MQParentView::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    PaintingFromSceneSt st;
    painter->save();
    drawRect(painter, option ? option->exposedRect : bounds(), QPointF());
    painter->restore();
}

QString MQParentView::description() const
{
    return QStringLiteral("<%1: %2>").arg(className(), addressText(this));
}

QString MQParentView::verboseDescription() const
{
    QString text = QStringLiteral("%1 %2 frame:%3 children:%4")
                       .arg(className(), addressText(this), rectText(frame()))
                       .arg(mChildViews.size());
    int index = 0;
    for (QGraphicsItem *child : mChildViews)
        text += QStringLiteral("\n\t%1: %2").arg(index++).arg(classNameOf(child));
    const QList<QGraphicsItem *> real = subviews();
    text += QStringLiteral("\nsubviews:%1").arg(real.size());
    index = 0;
    for (QGraphicsItem *view : real)
        text += QStringLiteral("\n\t%1: %2").arg(index++).arg(classNameOf(view));
    return text;
}

void MQParentView::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    mMouseTarget = nullptr;
    const QPointF point = event->pos();
    for (qsizetype i = mChildViews.size() - 1; i >= 0; --i) {
        QGraphicsItem *child = mChildViews.at(i);
        if (!frameOfView(child).contains(point))
            continue;
        promoteToSubviewFromChild(child);
        mMouseTarget = child;
        forwardMouseEvent(event);
        return;
    }
    event->ignore();
}

void MQParentView::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (mMouseTarget)
        forwardMouseEvent(event);
    else
        event->ignore();
}

void MQParentView::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (mMouseTarget) {
        forwardMouseEvent(event);
        mMouseTarget = nullptr;
    } else {
        event->ignore();
    }
}

void MQParentView::forwardMouseEvent(QGraphicsSceneMouseEvent *event)
{
    // The promoted view gets the same event in its own coordinates; this
    // view keeps the gesture's grab and passes the rest on.
    QGraphicsItem *target = mMouseTarget;
    const QPointF savedPos = event->pos();
    const QPointF savedLastPos = event->lastPos();
    const QPointF savedButtonDown = event->buttonDownPos(event->button());
    event->setPos(target->mapFromItem(this, savedPos));
    event->setLastPos(target->mapFromItem(this, savedLastPos));
    if (event->button() != Qt::NoButton)
        event->setButtonDownPos(event->button(), target->mapFromItem(this, savedButtonDown));
    if (target->scene())
        target->scene()->sendEvent(target, event);
    event->setPos(savedPos);
    event->setLastPos(savedLastPos);
    if (event->button() != Qt::NoButton)
        event->setButtonDownPos(event->button(), savedButtonDown);
    event->accept();
}

QVariant MQParentView::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemChildRemovedChange) {
        forgetChild(value.value<QGraphicsItem *>());
    } else if (change == ItemParentHasChanged && mParentView && parentItem() != mParentView) {
        // Moved by the scene's own call rather than through a parent view:
        // the view it left has dropped it from its lists, and may go
        // before this one does.
        mParentView = nullptr;
    }
    // What the base answers for every change: the value as it came.
    return value;
}

void MQParentView::dropChildView(QGraphicsItem *view)
{
    // The first waiting child may have moved down: the next joining looks
    // at every child.
    if (mChildViews.removeAll(view) > 0 && mJoinsWaiting)
        mFirstWaiting = 0;
}

void MQParentView::forgetChild(QGraphicsItem *child)
{
    dropChildView(child);
    mSubviews.removeAll(child);
    if (mMouseTarget == child)
        mMouseTarget = nullptr;
    if (!mInDestructor)
        childViewRemoved(child);
}

void MQParentView::childViewRemoved(QGraphicsItem *)
{
}

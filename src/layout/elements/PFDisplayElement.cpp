/*
 * Keeps two lists of elements, placed and left over, in step with the item tree while a layout
 * pass takes elements off and puts them back. A hash from item to element lets an item that leaves
 * the tree drop its element from both lists by address. Methods that remove items copy and empty
 * their list first, since childViewRemoved edits the same lists.
 */
#include "layout/elements/PFDisplayElement.h"

#include <QImage>
#include <QPainter>

PFDisplayElement::PFDisplayElement(const QRectF &frame, QGraphicsItem *parent)
    : MQParentView(frame, parent)
{
}

PFDisplayElement::~PFDisplayElement() = default;

void PFDisplayElement::remember(Element *element)
{
    if (QGraphicsItem *item = element->elementItem())
        mElementOfItem.insert(item, element);
}

void PFDisplayElement::forgetIfUnlisted(Element *element)
{
    if (arrayOfElements_m.contains(element) || arrayOfUnusedElements_m.contains(element))
        return;
    // Searched by value, comparing pointers only, so the element itself is not called here.
    for (auto it = mElementOfItem.begin(); it != mElementOfItem.end();) {
        if (it.value() == element)
            it = mElementOfItem.erase(it);
        else
            ++it;
    }
}

void PFDisplayElement::setElementLists(const QList<Element *> &placed, const QList<Element *> &unused)
{
    const QList<Element *> before = arrayOfElements_m + arrayOfUnusedElements_m;
    arrayOfElements_m = placed;
    arrayOfUnusedElements_m = unused;
    // New records go in before old ones are dropped, and only elements in neither new list lose
    // theirs.
    for (Element *element : placed + unused)
        remember(element);
    for (Element *element : before)
        forgetIfUnlisted(element);
}

void PFDisplayElement::addElement(Element *element)
{
    if (!element)
        return;
    remember(element);
    arrayOfElements_m.append(element);
    if (arrayOfUnusedElements_m.removeAll(element) > 0)
        return;
    elementHolder()->addSubview(element->elementItem());
}

int PFDisplayElement::removeElement(Element *element)
{
    arrayOfElements_m.removeAll(element);
    forgetIfUnlisted(element);
    return int(arrayOfElements_m.size());
}

Element *PFDisplayElement::lastElement() const
{
    return arrayOfElements_m.isEmpty() ? nullptr : arrayOfElements_m.last();
}

void PFDisplayElement::deactivateTheElementsOnDisplay()
{
    // Replaces the left-over list rather than adding to it, so leftovers of an earlier pass must
    // be cleared first, or they drop out of both lists while still in the view.
    arrayOfUnusedElements_m = arrayOfElements_m;
    arrayOfElements_m.clear();
}

void PFDisplayElement::clearUnusedElements()
{
    const QList<Element *> unused = arrayOfUnusedElements_m;
    if (unused.isEmpty())
        return;
    MQParentView *holder = elementHolder();
    arrayOfUnusedElements_m.clear();
    const QList<QGraphicsItem *> under = holder->childAndSubviews();
    for (Element *element : unused) {
        QGraphicsItem *item = element->elementItem();
        // An item that has already moved elsewhere, or an element that is also placed, keeps its
        // position in the tree.
        if (under.contains(item) && !arrayOfElements_m.contains(element))
            holder->removeChildView(item);
        forgetIfUnlisted(element);
    }
}

void PFDisplayElement::removeAllElementsFromDisplay()
{
    MQParentView *holder = elementHolder();
    const QList<Element *> placed = arrayOfElements_m;
    arrayOfElements_m.clear();
    for (Element *element : placed) {
        holder->removeChildView(element->elementItem());
        forgetIfUnlisted(element);
    }
}

void PFDisplayElement::drawImage(QPainter *painter, const QImage &image, const QRectF &rect)
{
    if (!painter || image.isNull())
        return;
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->setOpacity(1.0);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(rect, image, QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter->restore();
}

void PFDisplayElement::childViewRemoved(QGraphicsItem *view)
{
    forgetElementsOfItem(view);
}

void PFDisplayElement::forgetElementsOfItem(const QGraphicsItem *item)
{
    auto found = mElementOfItem.find(item);
    if (found == mElementOfItem.end())
        return;
    Element *element = found.value();
    // The hash entry goes first, and the element is used only as an address, since its item may be
    // in the middle of destruction.
    mElementOfItem.erase(found);
    arrayOfElements_m.removeAll(element);
    arrayOfUnusedElements_m.removeAll(element);
}

#pragma once

// The common base of a page and a table slice: a view that keeps the
// elements placed on it in the current layout pass and those left over from
// the previous pass. A pass moves every placed element to the left-over
// list (deactivateTheElementsOnDisplay), places elements again (addElement,
// which takes an element back from the left-over list without touching the
// view tree) and drops what is still left over (clearUnusedElements). An
// element placed again keeps its item and state.
//
// The lists do not own the elements. An element that leaves the view by any
// road (deleted by its content, taken off by it, moved elsewhere) leaves
// both lists too, so the lists never hold an element that is not here.

#include "layout/elements/MQParentView.h"

#include <QHash>
#include <QList>
#include <QRectF>

class QImage;

class PFDisplayElement : public MQParentView
{
public:
    explicit PFDisplayElement(const QRectF &frame = QRectF(), QGraphicsItem *parent = nullptr);
    ~PFDisplayElement() override;

    // Appends the element to the placed list; one that was left over leaves
    // that list and stays where it is, any other becomes a subview of this
    // view (a page puts it on its content view).
    virtual void addElement(Element *element);
    // Takes the element out of the placed list; answers how many are left.
    int removeElement(Element *element);
    // A copy of the placed list.
    QList<Element *> elementsOnPage() const { return arrayOfElements_m; }
    QList<Element *> unusedElements() const { return arrayOfUnusedElements_m; }
    // Null when nothing is placed.
    Element *lastElement() const;
    // Everything placed becomes left over.
    virtual void deactivateTheElementsOnDisplay();
    // Each left-over element still under this view leaves it; the left-over
    // list is emptied.
    virtual void clearUnusedElements();
    // Each placed element leaves this view; the placed list is emptied.
    void removeAllElementsFromDisplay();
    // The whole image scaled into the rectangle, source over, opacity 1.
    static void drawImage(QPainter *painter, const QImage &image, const QRectF &rect);

    QString className() const override { return QStringLiteral("PFDisplayElement"); }

    // Forgets the element whose item left the view holding the elements.
    void forgetElementsOfItem(const QGraphicsItem *item);

protected:
    // The view elements are added to: this one; a page answers its content
    // view.
    virtual MQParentView *elementHolder() { return this; }
    void childViewRemoved(QGraphicsItem *view) override;
    // Replaces the lists (subclasses that rebuild them).
    void setElementLists(const QList<Element *> &placed, const QList<Element *> &unused);

    QList<Element *> arrayOfElements_m;
    QList<Element *> arrayOfUnusedElements_m;

private:
    // The item of each listed element, recorded when it was listed, so that
    // a departing item is matched without touching the element.
    QHash<const QGraphicsItem *, Element *> mElementOfItem;
    void remember(Element *element);
    void forgetIfUnlisted(Element *element);
};

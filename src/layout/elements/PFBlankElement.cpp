/*
 * Gives a blank box real geometry and fixed answers for nearly everything else: the size and frame
 * setters pass straight to the view's frame, while height adjusters and spare height are ignored.
 * The virtual top is separate state, which virtualRect_p lays over the real frame so that layout
 * can measure the blank from another top.
 */
#include "layout/elements/PFBlankElement.h"

#include "util/PFPreferences.h"

#include <QPainter>

PFBlankElement::PFBlankElement(const QRectF &frame) : MQParentView(frame)
{
}

PFBlankElement::~PFBlankElement() = default;

PFBlankElement *PFBlankElement::makePFBlankElement(const QRectF &rect)
{
    return new PFBlankElement(rect);
}

QString PFBlankElement::description() const
{
    const QRectF f = frame();
    return MQParentView::description()
           + QStringLiteral("\n\tframe:{{%1, %2}, {%3, %4}}").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height());
}

void PFBlankElement::drawRect(QPainter *painter, const QRectF &rect, const QPointF &origin)
{
    // The preference is not in the defaults table; missing means off.
    const qint32 debugFrames = painter ? PFPreferences::integerForKey(PFPrefsDebugFrames) : 0;
    // Painted before the inherited drawing, so the tint lies beneath whatever that adds.
    if (debugFrames != 0 && debugFrames != PFPreferences::kMissingInteger)
        painter->fillRect(rect.translated(origin), QColor::fromRgbF(1.0f, 0.2f, 0.2f, 0.8f));
    MQParentView::drawRect(painter, rect, origin);
}

void PFBlankElement::setElementFrame_p(const QRectF &rect)
{
    setFrame(rect);
}

bool PFBlankElement::elementFitsContent_p(float *)
{
    return true;
}

void PFBlankElement::setHeight_p(float height)
{
    setFrameSize(QSizeF(frame().width(), height));
}

void PFBlankElement::setWidth_p(float width)
{
    setFrameSize(QSizeF(width, frame().height()));
}

QRectF PFBlankElement::virtualRect_p() const
{
    // Only the top moves and the height stays: a frame at y 100 with height 50 and virtual top 20
    // gives 20 to 70.
    QRectF rect = frame();
    if (virtualY_m != PFLayout::Unset_k)
        rect.moveTop(virtualY_m);
    return rect;
}

// Discarded, so virtualRect_p reports no stretch; PFTableElement sizes a spacer through
// setHeight_p instead.
void PFBlankElement::setHeightAdjuster_p(float)
{
}

void PFBlankElement::addToHeightAdjuster_p(float)
{
}

void PFBlankElement::setVirtualY_p(float y)
{
    virtualY_m = y;
}

void PFBlankElement::setContainingElement_p(PFTableElement *element)
{
    containingElement_m = element;
}

bool PFBlankElement::isElementFullDisplayWidth_p() const
{
    return true;
}

void PFBlankElement::setAdditionalHeightAvailable_p(float)
{
}

float PFBlankElement::addintionalHeightAvailable_p() const
{
    return 0.0f;
}

float PFBlankElement::verticalOffset_p()
{
    return 0.0f;
}

Container *PFBlankElement::hostContainer_p() const
{
    return nullptr;
}

PFLayoutController *PFBlankElement::layoutController_p() const
{
    return nullptr;
}

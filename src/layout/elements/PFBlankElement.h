#pragma once

// An empty element that fills a vertical gap: the free space at the end of a
// page and, through PFBlankTableElement, the space a table column leaves
// below a cell's content. It answers the Element operations with the fixed
// values of something that holds no content, and draws nothing unless the
// "debugFrames" preference is set.

#include "layout/elements/MQParentView.h"

class PFBlankElement : public MQParentView, public Element
{
public:
    // The frame given, the virtual top unset.
    explicit PFBlankElement(const QRectF &frame = QRectF());
    ~PFBlankElement() override;

    // A new blank element the caller places (and so owns until then).
    // PFBlankTableElement has its own.
    static PFBlankElement *makePFBlankElement(const QRectF &rect);

    float virtualY() const { return virtualY_m; }

    // The inherited description and "\n\tframe:{{x, y}, {w, h}}".
    QString description() const override;
    QString className() const override { return QStringLiteral("PFBlankElement"); }
    // Fills the rectangle with a translucent red when frames are debugged.
    void drawRect(QPainter *painter, const QRectF &rect, const QPointF &origin) override;

    // Element.
    QGraphicsItem *elementItem() override { return this; }
    PFBlankElement *elementBlank_p() override { return this; }
    MQChildView *elementChildView_p() override { return this; }
    void setElementFrame_p(const QRectF &rect) override;
    bool elementFitsContent_p(float *height) override;
    void setHeight_p(float height) override;
    void setWidth_p(float width) override;
    QRectF virtualRect_p() const override;
    void setHeightAdjuster_p(float adjuster) override;
    void addToHeightAdjuster_p(float amount) override;
    void setVirtualY_p(float y) override;
    void setContainingElement_p(PFTableElement *element) override;
    PFTableElement *containingElement_p() const override { return containingElement_m; }
    bool isElementFullDisplayWidth_p() const override;
    void setAdditionalHeightAvailable_p(float height) override;
    float addintionalHeightAvailable_p() const override;
    float verticalOffset_p() override;
    Container *hostContainer_p() const override;
    PFLayoutController *layoutController_p() const override;

private:
    PFTableElement *containingElement_m = nullptr;
    float virtualY_m = PFLayout::Unset_k;
};

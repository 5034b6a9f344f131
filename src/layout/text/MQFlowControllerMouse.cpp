#include "layout/text/MQFlowController.h"

#include "layout/text/MQFlowTextView.h"

#include <QGraphicsSceneMouseEvent>

// Mouse selection.

void MQFlowController::mouseDown(MQFlowTextView *view, QGraphicsSceneMouseEvent *event)
{
    Q_UNUSED(view);
    Q_UNUSED(event);
}

void MQFlowController::mouseDragged(MQFlowTextView *view, QGraphicsSceneMouseEvent *event)
{
    Q_UNUSED(view);
    Q_UNUSED(event);
}

void MQFlowController::mouseUp(MQFlowTextView *view, QGraphicsSceneMouseEvent *event)
{
    Q_UNUSED(view);
    Q_UNUSED(event);
}

void MQFlowController::doAutoScroll()
{
}

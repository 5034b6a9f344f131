#include "layout/text/MQFlowController.h"

// Pasteboard, highlight and formatting. Until the pasteboard commands land
// these do nothing.

void MQFlowController::flowCopy(MQFlowTextView *sender)
{
    Q_UNUSED(sender);
}

void MQFlowController::flowCut(MQFlowTextView *sender)
{
    Q_UNUSED(sender);
}

void MQFlowController::flowPaste(MQFlowTextView *sender)
{
    Q_UNUSED(sender);
}

void MQFlowController::flowChangeFont(const QVariant &argument)
{
    Q_UNUSED(argument);
}

void MQFlowController::flowCopyFont(const QVariant &argument)
{
    Q_UNUSED(argument);
}

void MQFlowController::flowElementsPerformSelector(MQTextAction action, const QVariant &argument, bool selectedOnly,
                                                   bool relayout)
{
    Q_UNUSED(action);
    Q_UNUSED(argument);
    Q_UNUSED(selectedOnly);
    Q_UNUSED(relayout);
}

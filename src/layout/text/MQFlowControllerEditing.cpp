#include "layout/text/MQFlowController.h"

// Editing and undo. Until the editing commands land these do nothing, so a
// view in a flow ignores typing and deleting instead of editing alone.

void MQFlowController::deleteBackward(MQFlowTextView *sender)
{
    Q_UNUSED(sender);
}

void MQFlowController::deleteForward(MQFlowTextView *sender)
{
    Q_UNUSED(sender);
}

void MQFlowController::flowInsertText(const QString &text)
{
    Q_UNUSED(text);
}

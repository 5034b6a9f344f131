#include "layout/text/MQFlowController.h"

// Edit mode. Until the in-place editor lands a double click opens nothing.

void MQFlowController::beginEditModeWithAction(const QString &action)
{
    Q_UNUSED(action);
}

#pragma once

// The text views and text contents of a laid-out document, in flow order:
// what the flow controller tests hand to the controller and read back.

#include "layout/pages/PFLayoutController.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"

#include <QList>

inline QList<MQFlowTextView *> flowViewsOf(const PFLayoutController &layout)
{
    QList<MQFlowTextView *> views;
    for (PFTextElement *element : layout.flowElementArray())
        views.append(element);
    return views;
}

// Each content once, where its first view stands in the flow.
inline QList<PFTextContent *> flowContentsOf(const PFLayoutController &layout)
{
    QList<PFTextContent *> found;
    for (PFTextElement *element : layout.flowElementArray()) {
        if (PFTextContent *content = element->hostTextContent(); content && !found.contains(content))
            found.append(content);
    }
    return found;
}

#pragma once

// The text views and text contents of a laid-out document, in flow order:
// what the flow controller tests hand to the controller and read back; and
// a flow client that records what the controller tells it.

#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QUrl>

#include <functional>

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

class RecordingFlowClient : public MQFlowClient
{
public:
    struct Edit
    {
        MQFlowTextView *element;
        unsigned index;
        int netChange;
        bool operator==(const Edit &) const = default;
    };

    PFSharedDataController *sharedDataController() override { return sharedData; }
    void willEditInElement(MQFlowTextView *element) override { willEdit.append(element); }
    void didEditInElement(MQFlowTextView *element, unsigned index, int netChange) override
    {
        edits.append({element, index, netChange});
    }
    void markedElementsDirtyStartingWith(MQFlowTextView *element) override
    {
        dirtyStarts.append(element);
        if (onDirty)
            onDirty();
    }
    void mouseUpInElement(MQFlowTextView *) override {}
    void flowSelectionDidChange(MQFlowController *) override {}
    void didClickLinkURL(const QUrl &) override {}
    QImage backgroundImageForElement(MQFlowTextView *) override { return backgroundImage; }
    QColor backgroundColorForElement(MQFlowTextView *) override { return backgroundColor; }

    PFSharedDataController *sharedData = nullptr;   // the store the client offers, if any
    QList<MQFlowTextView *> willEdit;
    QList<Edit> edits;
    QList<MQFlowTextView *> dirtyStarts;   // where each dirty notice starts
    QColor backgroundColor;
    QImage backgroundImage;
    std::function<void()> onDirty;          // the re-layout a notice asks for
};

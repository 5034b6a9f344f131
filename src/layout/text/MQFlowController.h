#pragma once

// What a flow text view hands to the selection controller of the layout: one
// virtual per forwarded message. The controller selects and edits across all
// the text views of the layout, so a view with a controller passes its
// editing, moving, pasteboard and formatting actions here and does nothing
// itself; a view without one acts as a plain text view.

#include <QVariant>

class MQFlowTextView;
class QGraphicsSceneMouseEvent;

// The formatting actions a text view offers (the font panel's and the
// format menu's). A view without a controller applies them to its own
// selection; with one, they go to flowElementsPerformSelector.
enum class MQTextAction {
    ChangeAttributes,        // argument: a QVariantMap of attributes to set
    TightenKerning,
    LoosenKerning,
    UseStandardKerning,
    TurnOffKerning,
    UseAllLigatures,
    UseStandardLigatures,
    TurnOffLigatures,
    LowerBaseline,
    RaiseBaseline,
    Subscript,
    Superscript,
    Unscript,
    Outline,
    PasteFont,
    SetSelectedTextAttributes,   // argument: a QVariantMap
    SetMarkedTextAttributes,     // argument: a QVariantMap
    ChangeColor,                 // argument: a QColor
    AlignLeft,
    AlignRight,
    AlignCenter,
    AlignJustified,
    Underline,
};

class MQFlowController
{
public:
    virtual ~MQFlowController() = default;

    // The view that has the keyboard now (null when none): a view shows a
    // focused selection only while its controller has one.
    virtual MQFlowTextView *responder() const = 0;
    // The view became (or, with null, a view stopped being) the responder.
    virtual void flowResponderChangedTo(MQFlowTextView *view) = 0;

    // Home and End.
    virtual void flowScrollHome() = 0;
    virtual void flowScrollEnd() = 0;

    // Mouse gestures on a view (positions in the event are the view's).
    virtual void mouseDown(MQFlowTextView *view, QGraphicsSceneMouseEvent *event) = 0;
    virtual void mouseDragged(MQFlowTextView *view, QGraphicsSceneMouseEvent *event) = 0;
    virtual void mouseUp(MQFlowTextView *view, QGraphicsSceneMouseEvent *event) = 0;

    // Editing and moving, with the view that received the message.
    virtual void deleteBackward(MQFlowTextView *sender) = 0;
    virtual void deleteForward(MQFlowTextView *sender) = 0;
    virtual void moveBackward(MQFlowTextView *sender) = 0;
    virtual void moveForward(MQFlowTextView *sender) = 0;
    virtual void moveUp(MQFlowTextView *sender) = 0;
    virtual void moveDown(MQFlowTextView *sender) = 0;
    virtual void selectAll(MQFlowTextView *sender) = 0;
    virtual void flowInsertText(const QString &text) = 0;

    // Pasteboard.
    virtual void flowCopy(MQFlowTextView *sender) = 0;
    virtual void flowCut(MQFlowTextView *sender) = 0;
    virtual void flowPaste(MQFlowTextView *sender) = 0;

    // Fonts: `argument` is what the view received (the chosen QFont for
    // changeFont, nothing for copyFont).
    virtual void flowChangeFont(const QVariant &argument) = 0;
    virtual void flowCopyFont(const QVariant &argument) = 0;

    // A formatting action for the views of the selection (or all views when
    // `selectedOnly` is false), laying the text out again when `relayout`.
    virtual void flowElementsPerformSelector(MQTextAction action, const QVariant &argument, bool selectedOnly,
                                             bool relayout) = 0;
};

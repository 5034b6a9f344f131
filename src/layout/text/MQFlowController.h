#pragma once

// The selection controller of one document's layout: it makes every flow
// text view of the laid-out document behave like one selectable, editable
// text. It holds the text views in document order (the flow), keeps one
// selection across them in one of four modes, owns the mode's cursors,
// tracks the responder (the view with the keyboard: the scene's focus item),
// answers selection queries for the layout controller, moves the insertion
// point across views, turns mouse gestures into selections, edits with undo,
// hands edits to the in-place editor and speaks to the clipboard.
//
// A flow text view with a controller passes its mouse, editing, moving,
// pasteboard and formatting actions here (the virtuals of the first block)
// and does nothing itself; a view without one acts as a plain text view.
//
// Coordinates: the reference view is the document's QGraphicsView; its
// coordinates here are the scene's (y down). Reference rectangles, mouse
// points and the marquee are scene rectangles and points.
//
// Views are never named by address: a selection info and an undo record key
// a view by its serial number (MQFlowTextView::flowSerialNumber), which no
// later view reuses, so a record made before a re-layout cannot land in a
// view that happens to get the old address.
//
// The class is defined in several files, one per concern, each with its own
// section below: MQFlowController.cpp (selection model and modes),
// MQFlowControllerMouse.cpp (mouse selection), MQFlowControllerEditing.cpp
// (editing and undo), MQFlowControllerEditMode.cpp (edit mode) and
// MQFlowControllerPasteboard.cpp (pasteboard, highlight and formatting).

#include "kit/core/Range.h"
#include "kit/text/AttributedString.h"
#include "layout/text/MQFlowPasteboard.h"
#include "layout/text/MQFlowTextViewSignals.h"

#include <QColor>
#include <QCursor>
#include <QElapsedTimer>
#include <QFont>
#include <QGraphicsView>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>

class MQFlowClient;
class MQFlowTextView;
class PFEditController;
class PFEditOverlayView;
class PFEditTextView;
class PFLayoutController;
class PFMarqueeView;
class PFTextContent;
class QColorDialog;
class QFontDialog;
class QMimeData;
class QFont;
class QGraphicsScene;
class QGraphicsSceneMouseEvent;

namespace kit {
class AttributedString;
class UndoManager;
} // namespace kit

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

// Posted through kit::NotificationCenter's default centre whenever the
// process-wide selection mode is set; the user info holds the mode under
// "mode" (the object pointer carries nothing).
inline const QString PFSelectionModeChangedNotification = QStringLiteral("PFSelectionModeChangedNotification");

// A selection as it stood: one entry per active flow element, keyed by the
// element's serial number. The value is the element's selected range; for an
// element with empty text, (0, 1) when it is flow-selected, else (0, 0). It
// lives in memory only (undo records, the Shift-click capture).
using MQSelectionInfo = QHash<quint64, kit::Range>;

class MQFlowController : public QObject
{
    Q_OBJECT

public:
    // The selection modes (the preference "selectionMode" holds the number).
    enum SelectionMode {
        HybridMode = 0,       // text inside the end contents, whole contents the marquee touches between
        TouchMode = 1,        // every content whose view the marquee touches
        EncloseMode = 2,      // every content whose view lies wholly inside the marquee
        TraditionalMode = 3,  // text from the mouse-down point to the pointer, in flow order
    };

    // A controller for the layout, registering its undo in `undo`. Either may
    // be null (a controller without a layout has no reference view until one
    // is set; without an undo manager nothing is registered). Observes the
    // mode notification; edit mode and ruler off.
    explicit MQFlowController(PFLayoutController *layout = nullptr, kit::UndoManager *undo = nullptr,
                              QObject *parent = nullptr);
    ~MQFlowController() override;

    PFLayoutController *layoutController() const { return mLayoutController; }
    kit::UndoManager *undoManager() const { return mUndo; }

    // ---- What a flow text view hands to its controller ----

    // The view that has the keyboard now (null when none): a view shows a
    // focused selection only while its controller has one.
    virtual MQFlowTextView *responder() const;
    // The view became (or, with null, a view stopped being) the responder.
    virtual void flowResponderChangedTo(MQFlowTextView *view);

    // Home and End.
    virtual void flowScrollHome();
    virtual void flowScrollEnd();

    // Mouse gestures on a view, or on the document view's empty space when
    // `view` is null (positions: the event's scenePos). Defined with the
    // mouse selection.
    virtual void mouseDown(MQFlowTextView *view, QGraphicsSceneMouseEvent *event);
    virtual void mouseDragged(MQFlowTextView *view, QGraphicsSceneMouseEvent *event);
    virtual void mouseUp(MQFlowTextView *view, QGraphicsSceneMouseEvent *event);

    // Editing (defined with editing and undo).
    virtual void deleteBackward(MQFlowTextView *sender);
    virtual void deleteForward(MQFlowTextView *sender);
    virtual void flowInsertText(const QString &text);
    // Moving and selecting.
    virtual void moveBackward(MQFlowTextView *sender);
    virtual void moveForward(MQFlowTextView *sender);
    virtual void moveUp(MQFlowTextView *sender);
    virtual void moveDown(MQFlowTextView *sender);
    virtual void selectAll(MQFlowTextView *sender);

    // Pasteboard (defined with the pasteboard).
    virtual void flowCopy(MQFlowTextView *sender);
    virtual void flowCut(MQFlowTextView *sender);
    virtual void flowPaste(MQFlowTextView *sender);

    // Fonts: `argument` is what the view received (the chosen QFont for
    // changeFont, nothing for copyFont). Defined with the pasteboard.
    virtual void flowChangeFont(const QVariant &argument);
    virtual void flowCopyFont(const QVariant &argument);

    // A formatting action for the views of the selection (or all views when
    // `selectedOnly` is false), laying the text out again when `relayout`.
    // Defined with the pasteboard.
    virtual void flowElementsPerformSelector(MQTextAction action, const QVariant &argument, bool selectedOnly,
                                             bool relayout);

    // ---- Selection model and modes ----

    // The process-wide mode: stores it and posts
    // PFSelectionModeChangedNotification. The preferences set it at start-up
    // and whenever the user changes it; hybrid until then.
    static void setSelectionMode(int mode);
    static int selectionMode();

    // Set-up and teardown (the layout controller calls these).
    void setEditController(PFEditController *controller);
    PFEditController *editController() const { return mEditController; }
    void setDelegate(MQFlowClient *delegate) { mDelegate = delegate; }
    MQFlowClient *delegate() const { return mDelegate; }
    // The document view; its viewport shows the mode cursor, its scene's
    // coordinates are the reference coordinates.
    void setReferenceView(QGraphicsView *view);
    QGraphicsView *referenceView() const { return mReferenceView; }
    // Replaces the flow (after every re-layout, all text elements of the
    // document in document order): old elements lose the controller, new
    // ones get it and the ruler state, the reference rectangles are rebuilt,
    // the pending dirty index cleared.
    void setFlowElementArray(const QList<MQFlowTextView *> &elements);
    const QList<MQFlowTextView *> &flowElementArray() const { return mElements; }
    // The element's index in the flow, -1 when it is not in it.
    qsizetype indexOfElement(const MQFlowTextView *element) const;
    // The element with the serial number, null when none is in the flow.
    MQFlowTextView *elementWithSerialNumber(quint64 serial) const;
    // A view of the flow is being destroyed (its destructor tells): it leaves
    // the flow and the selection ends, so nothing reaches it before the next
    // setFlowElementArray.
    void flowElementDestroyed(MQFlowTextView *element);
    // Each element's bounds in scene coordinates, computed once per flow;
    // then the cursors are set again.
    void buildReferenceRectArray();
    // The element's stored rectangle, the null rectangle when it is not in
    // the flow.
    QRectF referenceRectForElement(const MQFlowTextView *element) const;
    const QList<QRectF> &referenceRects() const { return mReferenceRects; }
    // No more delegate messages, notifications or timer firings. The owner
    // calls it before it lets the controller go.
    void detach();
    void setRulerVisible(bool visible);
    bool rulerVisible() const { return mRulerVisible; }

    // Cursors. selectionModeChanged sets them again on the next pass of the
    // event loop. resetCursorRects gives the viewport the mode's cursor and,
    // in hybrid mode, every visible text view the I-beam (item cursors).
    void selectionModeChanged();
    void resetCursorRects();
    // The marquee cursors (drawn PNGs, hot spot 7, 7; the cross when an image
    // is missing). Made once per process.
    static QCursor marqueeCursor(int mode);
    // The cursor the viewport shows over the document in a mode.
    static QCursor cursorForMode(int mode);

    // Selection queries.
    // Whether an element has a selection: empty text and flow-selected, or a
    // selected range with a length.
    bool elementHasSelection(const MQFlowTextView *element) const;
    bool hasSelection() const;
    // Each content counted once.
    unsigned numberOfSelectedChars() const;
    // The selected text of every content in flow order, attachments removed,
    // newlines as spaces, pieces joined by one space where neither side is
    // white space.
    QString plainTextSelection() const;
    MQFlowTextView *firstElementWithSelection() const;
    MQFlowTextView *firstActiveElement() const;
    MQFlowTextView *textViewBeginningSelection() const;
    MQFlowTextView *textViewEndingSelection() const;
    MQSelectionInfo currentSelectionInfo() const;
    void setSelectionFromInfo(const MQSelectionInfo &info);
    // The views that have a selection, in flow order (every element, not
    // only head views).
    QList<MQFlowTextView *> selectedElements() const;

    // The selection variables: the two ends as the user made them, not yet
    // ordered.
    MQFlowTextView *selectionViewStart() const { return mSelectionViewStart; }
    MQFlowTextView *selectionViewEnd() const { return mSelectionViewEnd; }
    qsizetype selectionStart() const { return mSelectionStart; }
    qsizetype selectionEnd() const { return mSelectionEnd; }
    void setSelectionVars(MQFlowTextView *startView, qsizetype start, MQFlowTextView *endView, qsizetype end);
    void getSelectionVarsFromFirstResponder();
    // Orders the ends in flow order, each on its content's head view; true
    // when anything changed.
    bool normalizeSelection();

    // Responder.
    void forceNewResponder(MQFlowTextView *view);
    void pickAResponderWithDefault(MQFlowTextView *view);

    // Selection commands.
    void selectAllFrom(MQFlowTextView *from, MQFlowTextView *through);
    void deselectAll();
    void flowDeselectAllButFirstResponder();
    void selectAndRevealInElement(MQFlowTextView *view, kit::Range range);
    void tellViewsWithSelectionsToRedraw();
    void redrawSiblingTextViewsOf(MQFlowTextView *view, kit::Range range);

    // Keyboard navigation across views.
    bool moveToEndOfTextViewPreceding(MQFlowTextView *view);
    bool moveToBeginningOfTextViewFollowing(MQFlowTextView *view);

    // Tells the font panel the selection's font: emits selectedFontChanged.
    void updateFontPanel();

    // ---- Mouse selection ----

    // The gesture with its parts given directly (the event handlers above
    // come here): a scene point, the keyboard modifiers of the moment
    // (Ctrl stands for Command; Alt or Meta for Option) and, for mouse-down,
    // the click count (1 single, 2 double, 3 triple...), which the event
    // handlers count themselves.
    void mouseDownAt(MQFlowTextView *view, QPointF scenePoint, Qt::KeyboardModifiers modifiers, int clickCount);
    void mouseDraggedTo(QPointF scenePoint);
    void mouseUpAt(QPointF scenePoint);

    // Autoscroll: every 0.2 s while the button is down and the pointer lies
    // past the view's edge, the view scrolls and the last drag is repeated.
    void doAutoScroll();
    QTimer *autoscrollTimer() { return &mAutoscrollTimer; }
    bool isTracking() const { return mTracking; }

    // Moves the selection end to the scene point; always true.
    bool setSelectionEndFromEvent(QPointF scenePoint);
    // The hit test: the element under (or, snapping, nearest) the point,
    // with the point in the hit's own coordinates in `adjustedPoint`.
    MQFlowTextView *overReferenceSubviewFromEvent(QPointF scenePoint, bool snap, QPointF *adjustedPoint);
    // The character at a point in the view's coordinates, by the rule that a
    // click past the middle of a glyph lands after it.
    qsizetype characterIndexAtPoint(MQFlowTextView *view, QPointF point) const;
    MQFlowTextView *setRealFromSelectionVars();
    MQFlowTextView *traditionalSelectStartElementIndex(qsizetype start, qsizetype startChar, qsizetype end,
                                                       qsizetype endChar);
    MQFlowTextView *marqueeSelectStartElementIndex(qsizetype start, qsizetype startChar, qsizetype end,
                                                   qsizetype endChar);
    void handleLinkClickiness();
    // The marquee of the running gesture (null when none).
    PFMarqueeView *marqueeView() const { return mMarqueeScene ? mMarquee : nullptr; }

    // Presses on the reference view's empty space (no text view under them)
    // start a gesture here too: the controller watches the scene's mouse
    // events and takes the left-button gestures no text view takes.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Whether a press at the scene point would reach no text view and no
    // other item that handles clicks.
    bool isEmptySpaceAt(QPointF scenePoint) const;
    bool mouseGrabbed() const;

    // Hooks tests drive: the keyboard modifiers read during a marquee step
    // (default QGuiApplication::queryKeyboardModifiers) and the clock the
    // click counter reads, in milliseconds.
    void setModifiersHook(std::function<Qt::KeyboardModifiers()> hook) { mModifiersHook = std::move(hook); }
    void setClickClock(std::function<qint64()> clock) { mClickClock = std::move(clock); }

    // ---- Editing and undo ----

    // Dirty tracking. Marks coalesce: however many views one pass of the
    // event loop marks, the client hears once, on the next pass, with the
    // first marked view in flow order (markedElementsDirtyStartingWith); a
    // view outside the flow re-flows from the first view.
    void dirtyElement(MQFlowTextView *element);
    // Marks the view that shows the range's first character (its content's
    // first view for location 0; `view` when no view shows it).
    void dirtyFirstAffectedTextElementIn(MQFlowTextView *view, kit::Range range);
    // The notice itself, the pending timer's action. Without a client only
    // the timer goes; the index stays for the next notice.
    void notifyDelegateAboutDirtyElement();
    // Sends the pending notice now, so the layout re-flows before control
    // returns to the user; nothing when none is pending.
    void fireDirtyNotification();
    bool hasPendingDirtyNotification() const { return mDirtyNotifyTimer.isActive(); }
    // The lowest flow index marked since the last notice; 2147483647 for none.
    int dirtyViewIndex() const { return mDirtyViewIndex; }

    // Text changes. Each goes through the content's text storage, registers
    // its undo, tells the client (didEditInElement) and marks the views that
    // show it dirty.
    //
    // Replaces `range` of the element's content by `string` (plain
    // characters take the attributes of the first replaced character); a
    // null string deletes. An empty range with a null string does nothing.
    // The undo step is named "UndoInsert" for an empty range, "UndoDelete"
    // for a deletion, else "UndoReplace" (localized).
    void replaceInElement(MQFlowTextView *element, kit::Range range, const QString &string);
    void replaceInElement(MQFlowTextView *element, kit::Range range, const kit::AttributedString &string);
    // Deletes the whole selection ("Clear"); contents it empties leave the
    // document (inactive), except, with `preserve`, the one where the
    // selection begins (text is about to replace the selection). The
    // insertion point ends where the selection began, and a content the
    // selection ended in that stands in the same column is merged into it.
    // True when anything was deleted.
    bool deleteSelectionAndPreserveFirstElement(bool preserve);
    // Whether `b`'s content can join `a`'s: two active contents in one column
    // (same x and width).
    bool shouldMergeTextView(MQFlowTextView *a, MQFlowTextView *b) const;
    // Moves all of `b`'s text to the end of `a`'s; `b` leaves the document.
    void doMergeTextView(MQFlowTextView *a, MQFlowTextView *b);
    // Keeps only the selected text of the contents from `from` through
    // `through` (the isolate command, "Isolate"); contents without selection
    // lose all their text and leave the document. Nothing unless both are in
    // the flow in that order.
    void inverseDeleteSelectionFrom(MQFlowTextView *from, MQFlowTextView *through);
    // Changes an element's activity with undo (callers mark it dirty).
    void setElement(MQFlowTextView *element, bool active);
    // A view in the flow changed its own text: its images become image cells,
    // it is marked dirty and every other selection goes.
    void textDidChange(MQFlowTextView *view);
    void notifyDelegateTextViewChanged(MQFlowTextView *view);

    // Page breaks, into the responder (or, while the in-place editor is
    // open, into the editor's text): a form feed at the insertion point,
    // after a newline that stands there, followed by a space when it would
    // end the text.
    bool canInsertPageBreak() const;
    void insertPageBreakInResponder();

    // Undo records, registered on the undo manager already applied. Each
    // names its text by the text content (held weakly) and the view's place
    // among the content's views; undoing one whose content has gone does
    // nothing. Undo and redo restore the exact attributed text.
    //
    // The selection as it is now (the edit commands register it first, so
    // undoing an edit also gives back the selection before it).
    void putCurrentSelectionOnUndoStack();
    // `range` of the view's content was just inserted.
    void registerTextInsertion(MQFlowTextView *view, kit::Range range);
    // `text` was just deleted at `range.location` of the view's content.
    void registerTextDeletion(MQFlowTextView *view, kit::Range range, const kit::AttributedString &text);
    // The attributes of `range` just changed (the length is the same);
    // `text` is the range as it was.
    void registerTextReplacement(MQFlowTextView *view, kit::Range range, const kit::AttributedString &text);
    // Names the undo step being built.
    void setUndoActionName(const QString &name);

    // ---- Edit mode ----

    // Opens the in-place editor on the responder's content, the action done
    // in it first: a null QVariant deletes backward, a number deletes
    // forward, a string is typed ("" only places the insertion point: a
    // double click). The editor opens on the next pass of the event loop
    // (the view that sent the key may be gone after an edit); actions sent
    // before then are done in it in order. Nothing without an editor or a
    // responder.
    void beginEditModeWithAction(const QVariant &action);
    // Whether the editor is open.
    bool isInEditMode() const { return mInEditMode; }
    // The editor's delegate operations. Approving replaces the content's
    // whole text by the editor's as one undoable change (the selection too),
    // reports every logged edit to the client and lays out again from the
    // first; an edit that changed nothing registers and reports nothing.
    // Cancelling changes nothing.
    void acceptEditChangesToFirstResponderFrom(PFEditController *editor);
    void cancelledEditChangesToFirstResponderFrom(PFEditController *editor);
    // The overlay over the document view while the editor is open.
    PFEditOverlayView *editOverlay() const;

    // ---- Pasteboard, highlight and formatting ----

    // The selection as one text, what a copy puts on the clipboard: the
    // selected text of every active content in flow order, each followed by
    // a newline where the selection reaches the end of its content's text.
    kit::AttributedString selectionForPasteboard() const;
    // Writes one flavour of the selection into `pasteboard`; false when the
    // flavour has nothing to say (an image flavour without a leading image).
    bool writeSelectionToPasteboard(QMimeData *pasteboard, MQFlowPasteboard::Flavour flavour) const;
    // A paste of `mime` (the clipboard's, or a drop's) at the responder's
    // insertion point, in place of the selection: the first flavour of the
    // paste order that gives text. Beeps when none does; a selection it
    // replaced stays deleted (one undo brings back both).
    void pasteFromMimeData(const QMimeData *mime);
    // Whether a drop of `mime` would paste anything.
    static bool canPasteMimeData(const QMimeData *mime);
    // A drop on `view` at `viewPoint` (the view's coordinates): the
    // insertion point goes there and the drop is pasted.
    void flowDrop(MQFlowTextView *view, QPointF viewPoint, const QMimeData *mime);

    // Highlight and colour of the selected text, each one undoable change.
    void setHighlightOfSelectionTo(bool on);
    bool hasHighlightedTextSelected() const;
    void setSelectionToColor(const QColor &color);

    // The font panel: a non-modal QFontDialog that follows the selection's
    // font (selectedFontChanged) and, when the user changes it, converts
    // each selected run's font in only what the user changed.
    QFontDialog *fontPanel();
    void orderFrontFontPanel();
    // `font` with what differs between `from` (what the panel showed) and
    // `to` (what the user chose) applied: family, size, weight, italic.
    static QFont convertFont(const QFont &font, const QFont &from, const QFont &to);
    // The font pasteboard (copy font, paste font): our own, apart from the
    // clipboard, holding PFFontPboardType.
    static QMimeData *fontPasteboard();
    // The colour panel: a non-modal QColorDialog whose colour goes to the
    // selected text as the views' colour action.
    QColorDialog *colorPanel();
    void orderFrontColorPanel();

    // The system beep (QApplication::beep); tests hook it.
    void beep();
    void setBeepHook(std::function<void()> hook) { mBeepHook = std::move(hook); }

signals:
    // The font panel should show `font` (a QFont; null when the selection
    // has none), `multiple` when the selection holds more than one font.
    void selectedFontChanged(const QVariant &font, bool multiple);

private:
    // ---- Selection model and modes ----
    MQFlowTextView *headView(const MQFlowTextView *element) const;
    bool isHeadView(const MQFlowTextView *element) const;
    bool elementTextIsEmpty(const MQFlowTextView *element) const;
    kit::Range ownCharacters(const MQFlowTextView *element) const;
    void notifyDelegateSelectionChangedLater();
    void rebuildSerialIndex() const;
    // One arrow key: the view's own move from the selection's start (or
    // end), continuing into the text view before (or after) when the caret
    // could not move; `fromCaretOnly` when a selection only collapses.
    void moveThroughFlow(bool towardsStart, void (MQFlowTextView::*move)(), bool fromCaretOnly);

    PFLayoutController *mLayoutController = nullptr;
    QList<MQFlowTextView *> mElements;
    // Flow index by serial number; rebuilt when first needed after the flow
    // changed.
    mutable QHash<quint64, qsizetype> mIndexBySerial;
    mutable bool mIndexBySerialStale = false;
    QPointer<QGraphicsView> mReferenceView;
    QList<QRectF> mReferenceRects;
    kit::UndoManager *mUndo = nullptr;
    bool mInEditMode = false;
    PFEditController *mEditController = nullptr;
    MQFlowClient *mDelegate = nullptr;
    qsizetype mSelectionStart = 0;
    qsizetype mSelectionEnd = 0;
    MQFlowTextView *mSelectionViewStart = nullptr;
    MQFlowTextView *mSelectionViewEnd = nullptr;
    MQFlowTextView *mSelectionResponder = nullptr;
    bool mRulerVisible = false;
    bool mDetached = false;
    quint64 mModeObserverToken = 0;

    // ---- Mouse selection ----
    int effectiveSelectionMode() const;
    MQFlowTextView *answerOfSelectPass(MQFlowTextView *firstSelected, qsizetype startIndex);
    void removeMarquee();

    QPointF mMouseBeginPoint;
    QPointF mMouseEndPoint;
    MQSelectionInfo mStartingSelectionInfo;
    QTimer mAutoscrollTimer;
    bool mHasLastDrag = false;
    // Where the pointer was over the viewport at the last drag.
    QPointF mLastDragViewportPoint;
    bool mTracking = false;
    bool mCursorPushed = false;
    bool mMarqueeTextOnly = false;
    int mClickCount = 0;
    MQFlowTextView *mMouseDownView = nullptr;
    QPointer<QGraphicsScene> mWatchedScene;
    bool mEmptySpaceGesture = false;
    PFMarqueeView *mMarquee = nullptr;
    QPointer<QGraphicsScene> mMarqueeScene;
    std::function<Qt::KeyboardModifiers()> mModifiersHook;
    std::function<qint64()> mClickClock;
    QElapsedTimer mClickElapsed;
    qint64 mLastClickTime = -1;
    QPointF mLastClickPoint;

    // ---- Editing and undo ----
    void replaceInElementWith(MQFlowTextView *element, kit::Range range, const QString *plain,
                              const kit::AttributedString *attributed);
    // The in-place editor's text view (null without an editor).
    PFEditTextView *editorTextView() const;
    QTimer mDirtyNotifyTimer;
    bool mDirtyTimerReady = false;
    int mDirtyViewIndex = 2147483647;

    // ---- Edit mode ----
    class EditModeDelegate;
    void openEditor();
    void leaveEditMode();
    MQFlowTextView *editedHeadView() const;
    EditModeDelegate *mEditModeDelegate = nullptr;   // a child of the controller
    QPointer<QWidget> mEditOverlay;
    MQFlowTextViewPointer<MQFlowTextView> mEditView; // the view the editor opened over
    std::weak_ptr<PFTextContent> mEditContent;       // its content, should the views be laid anew
    QList<QVariant> mPendingEditActions;
    bool mEditOpenQueued = false;

    // ---- Pasteboard, highlight and formatting ----
    QFont firstSelectedFont() const;
    // Sets one attribute over the selected range of every selected text
    // (removed first; set only when `value` is valid), each change on the
    // undo stack and reported.
    void setAttributeOfSelectedRanges(const QString &name, const QVariant &value);
    QPointer<QFontDialog> mFontPanel;
    QPointer<QColorDialog> mColorPanel;
    // What the font panel showed last, the base of the next change.
    QFont mFontPanelBase;
    bool mHasFontPanelBase = false;
    std::function<void()> mBeepHook;
};

#pragma once

// The in-place editor: a panel inside the document window holding a copy of
// the whole text of one text content in its text view (PFEditTextView).
//
// The panel opens over the edited text (setGlobalTextFrame, in the host
// window's coordinates) and grows, animated, to a comfortable size near the
// top of the window (beginEditModal). It runs no event loop of its own: the
// window goes on, while an overlay over the document (PFEditOverlayView)
// takes every click and blocks the window's other shortcuts. Approving
// (Done, keypad Enter, a click on the overlay) animates the panel back over
// the text, hides it and tells the delegate, which copies the text back;
// cancelling (Cancel, Escape) hides it and tells the delegate, if it wants
// to know.
//
// Geometry, with H the host window's rectangle and the panel's frame F
// starting as the frame over the text:
// - width: at most H's width - 100, at least the panel's minimum width;
//   height likewise;
// - over centred text the panel grows about its centre (x moves left by
//   half the growth), over right-aligned text to the left (by all of it);
// - then x is kept at least 50 from H's left edge and the panel within H's
//   right edge, and its top edge 50 below H's top edge.

#include "kit/core/Range.h"
#include "layout/edit/PFEditTextView.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

class PFEditController;
class QFrame;
class QPropertyAnimation;
class QPushButton;
class QWidget;

// What the editor tells the one it edits for.
class PFEditControllerDelegate
{
public:
    virtual ~PFEditControllerDelegate() = default;
    // The user approved: the editor's text is to replace the edited text.
    virtual void acceptEditChangesToFirstResponderFrom(PFEditController *editor) = 0;
    // The user cancelled; by default nobody needs to know.
    virtual void cancelledEditChangesToFirstResponderFrom(PFEditController *editor) { Q_UNUSED(editor); }
};

class PFEditController : public QObject
{
    Q_OBJECT

public:
    // A hidden panel inside `hostWindow`, measured once (the text view's
    // place in the panel and what the panel adds around it).
    explicit PFEditController(QWidget *hostWindow, QObject *parent = nullptr);
    ~PFEditController() override;

    QWidget *hostWindow() const { return mHostWindow; }
    QFrame *editPanel() const { return mEditPanel; }
    PFEditTextView *textView() const { return mEditTextView; }
    const QList<PFEditTextView::Edit> &edits() const { return mEditTextView->edits(); }

    // Not owned.
    void setDelegate(PFEditControllerDelegate *delegate) { mDelegate = delegate; }
    PFEditControllerDelegate *delegate() const { return mDelegate; }

    // Frames the panel so that its text view covers `rect` (host window
    // coordinates), taller by the ruler while it shows.
    void setGlobalTextFrame(const QRectF &rect);
    // Shows the panel, animated from where it is to its frame in the host
    // window, and gives its text the keyboard. Returns at once.
    void beginEditModal();
    // Whether an edit is open (from beginEditModal to approve or cancel).
    bool isEditing() const { return mEditing; }

    // The panel goes back over the text, animated, and hides; then the
    // delegate accepts the edit. Without a delegate the panel just closes.
    void approveEdit();
    // The panel hides; the delegate hears of it.
    void cancelEdit();
    // Closing the panel approves (as approveEdit) while it has a delegate.
    void windowWillClose();

    void toggleRuler();
    bool isRulerVisible() const;

    // The text's background: none gives opaque white. The caret is white
    // over dark colours (brightness (r + 1.3 g + b) / 3.3 below 0.3), black
    // over the others.
    void setBackgroundColor(const QColor &color);
    void setBackgroundImage(const QImage &image);
    static QColor insertionPointColorForBackground(const QColor &color);

    // What the measuring found: the text view's origin in the panel, what
    // the panel adds around the text view, and the panel's smallest size.
    QPointF textViewOffset() const { return mTextViewOffset; }
    QSizeF editWindowSizeDiff() const { return mEditWindowSizeDiff; }
    QSizeF minimumSize() const { return mMinimumSize; }
    // The panel's frame when the edit began, and the one it grows to.
    QRectF initialEditFrame() const { return mInitialEditFrame; }
    QRectF editFrame() const { return mEditFrame; }
    // The frame the panel grows to from `initial` in a host window of
    // rectangle `host`, for a text whose first paragraph has `alignment`
    // (0 left, 1 right, 2 centred, 3 justified, 4 natural).
    static QRectF editFrameFor(const QRectF &initial, const QRectF &host, QSizeF minimumSize, int alignment);

    // The animation of the panel's geometry; 0 ms moves it at once.
    void setAnimationDuration(int milliseconds);
    int animationDuration() const { return mAnimationDuration; }
    QPropertyAnimation *animation() const { return mAnimation; }

private:
    void measurePanel();
    void animatePanelTo(const QRectF &frame, bool hideWhenDone);
    int firstParagraphAlignment() const;

    QPointer<QWidget> mHostWindow;
    QFrame *mEditPanel = nullptr;
    PFEditTextView *mEditTextView = nullptr;
    QWidget *mRuler = nullptr;
    QPushButton *mApproveButton = nullptr;
    QPushButton *mCancelButton = nullptr;
    QPropertyAnimation *mAnimation = nullptr;
    PFEditControllerDelegate *mDelegate = nullptr;
    QPointF mTextViewOffset;
    QSizeF mEditWindowSizeDiff;
    QSizeF mMinimumSize;
    QRectF mInitialEditFrame;
    QRectF mEditFrame;
    int mAnimationDuration = 180;
    bool mEditing = false;
    bool mHideWhenAnimationEnds = false;
};

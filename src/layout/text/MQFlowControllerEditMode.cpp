#include "layout/text/MQFlowController.h"

// Edit mode: handing the responder's content to the in-place editor and
// taking the edited text back as one undoable change.

#include "kit/text/LayoutManager.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "layout/edit/PFEditController.h"
#include "layout/edit/PFEditOverlayView.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/table/PFCellData.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"
#include "page/table/MQImageDataCell.h"

#include <QGraphicsView>
#include <QScrollBar>

#include <algorithm>

// The flow controller as the editor's and the overlay's delegate.
class MQFlowController::EditModeDelegate : public QObject,
                                           public PFEditControllerDelegate,
                                           public PFEditOverlayDelegate
{
public:
    explicit EditModeDelegate(MQFlowController *flow) : QObject(flow), mFlow(flow) {}

    void acceptEditChangesToFirstResponderFrom(PFEditController *editor) override
    {
        mFlow->acceptEditChangesToFirstResponderFrom(editor);
    }
    void cancelledEditChangesToFirstResponderFrom(PFEditController *editor) override
    {
        mFlow->cancelledEditChangesToFirstResponderFrom(editor);
    }
    // A click on the overlay approves, as closing the panel does.
    void willRemoveFromSuperview(PFEditOverlayView *) override
    {
        if (mFlow->mInEditMode && mFlow->mEditController)
            mFlow->mEditController->approveEdit();
    }

private:
    MQFlowController *mFlow;
};

namespace {

// The view of the container after `view`'s in its layout manager's chain
// (null when `view`'s is the last).
MQFlowTextView *nextViewOfLayoutManager(MQFlowTextView *view)
{
    const QList<MQFlowTextView *> views = view->textViewsOfLayoutManager();
    const qsizetype at = views.indexOf(view);
    return at >= 0 && at + 1 < views.size() ? views.at(at + 1) : nullptr;
}

// The shared owner of the view's text content (its cell holds it), so the
// edit can find its text again when the views were laid anew meanwhile.
std::shared_ptr<PFTextContent> contentOf(MQFlowTextView *view)
{
    auto *element = dynamic_cast<PFTextElement *>(view);
    PFTextContent *content = element ? element->hostTextContent() : nullptr;
    auto *cell = content ? dynamic_cast<PFCellData *>(content->containingCell()) : nullptr;
    if (!cell)
        return nullptr;
    for (const PFContentRef &held : cell->arrayOfContent()) {
        if (held.get() == content)
            return std::dynamic_pointer_cast<PFTextContent>(held);
    }
    return nullptr;
}

// The span of the edited text that the logged edits touched, each edit
// given as the range it replaced (in the text just before it) and the length
// of its replacement; `length` is the edited text's.
kit::Range changedSpan(const QList<PFEditTextView::Edit> &edits, qsizetype length)
{
    qsizetype from = -1;
    qsizetype to = -1;
    for (const PFEditTextView::Edit &edit : edits) {
        const qsizetype start = edit.range.location;
        const qsizetype oldEnd = edit.range.end();
        const qsizetype newEnd = start + edit.replacementLength;
        if (from < 0) {
            from = start;
            to = newEnd;
            continue;
        }
        // The span so far, moved by this edit.
        if (to > oldEnd)
            to += newEnd - oldEnd;
        else if (to > start)
            to = newEnd;
        from = std::min(from, start);
        to = std::max(to, newEnd);
    }
    if (from < 0)
        return kit::Range(0, 0);
    from = std::clamp<qsizetype>(from, 0, length);
    to = std::clamp<qsizetype>(to, from, length);
    return kit::Range(from, to - from);
}

// Performs one opening action in the editor's text view.
void performEditAction(PFEditTextView *textView, const QVariant &action)
{
    if (!action.isValid())
        textView->deleteBackward();
    else if (action.typeId() == QMetaType::QString)
        textView->insertText(action.toString());
    else
        textView->deleteForward();
}

} // namespace

void MQFlowController::beginEditModeWithAction(const QVariant &action)
{
    if (!mEditController || !responder())
        return;
    // The editor opens on a later pass of the event loop: the view that sent
    // the key is still on the call stack now. Keys typed before it opens
    // are performed in it, in order.
    mPendingEditActions.append(action);
    if (mEditOpenQueued)
        return;
    mEditOpenQueued = true;
    QMetaObject::invokeMethod(this, [this] { openEditor(); }, Qt::QueuedConnection);
}

void MQFlowController::openEditor()
{
    mEditOpenQueued = false;
    const QList<QVariant> actions = std::exchange(mPendingEditActions, {});
    PFEditController *editor = mEditController;
    MQFlowTextView *view = responder();
    if (!editor || !view || actions.isEmpty())
        return;
    PFEditTextView *textView = editor->textView();
    if (mInEditMode) {
        for (const QVariant &action : actions)
            performEditAction(textView, action);
        return;
    }
    kit::TextStorage *storage = view->textStorage();
    kit::LayoutManager *manager = view->layoutManager();
    QWidget *host = editor->hostWindow();
    if (!storage || !manager || !host)
        return;
    if (!mEditModeDelegate)
        mEditModeDelegate = new EditModeDelegate(this);

    // Collapsed text boxes are skipped.
    while (view->frame().height() < 1.0 || view->frame().width() < 1.0) {
        MQFlowTextView *next = nextViewOfLayoutManager(view);
        if (!next)
            break;
        view = next;
    }
    mEditView = view;
    mEditContent = contentOf(view);

    // The overlay dims the document and holds the window.
    if (mReferenceView) {
        auto *overlay = new PFEditOverlayView(mReferenceView);
        overlay->setDelegate(mEditModeDelegate);
        overlay->setAllowedWidget(editor->editPanel());
        mEditOverlay = overlay;
    }
    editor->setDelegate(mEditModeDelegate);
    if (mDelegate) {
        editor->setBackgroundColor(mDelegate->backgroundColorForElement(view));
        editor->setBackgroundImage(mDelegate->backgroundImageForElement(view));
    } else {
        editor->setBackgroundColor(QColor());
        editor->setBackgroundImage(QImage());
    }

    // The part of the view the document shows, in the view's coordinates,
    // and the top of the line at its top.
    const QRectF reference = referenceRectForElement(view);
    QRectF visibleScene = reference;
    if (mReferenceView)
        visibleScene = mReferenceView->mapToScene(mReferenceView->viewport()->rect()).boundingRect();
    const QRectF shown = reference.intersected(visibleScene);
    const QRectF visibleInView = shown.isEmpty() ? view->bounds() : view->mapFromScene(shown).boundingRect();
    qsizetype glyph = manager->glyphIndexForPoint(visibleInView.topLeft(), view->textContainer());
    if (glyph == kit::NotFound)
        glyph = 0;
    const qsizetype glyphs = manager->numberOfGlyphs();
    qreal lineTop = 0.0;
    if (glyph != 0 && glyphs > 0)
        lineTop = manager->lineFragmentRectForGlyphAtIndex(std::min(glyph, glyphs - 1)).y();

    // The editor's frame in the host window: over the shown part of the
    // view; centred in the window at the view's whole size when that part is
    // not inside the window.
    QRectF frame;
    if (mReferenceView && !shown.isEmpty()) {
        const QRectF inViewport = mReferenceView->mapFromScene(shown).boundingRect();
        frame = QRectF(mReferenceView->viewport()->mapTo(host, inViewport.topLeft().toPoint()), inViewport.size());
    }
    const QRectF window(host->rect());
    if (frame.isEmpty() || !window.contains(frame)) {
        QSizeF size = reference.size();
        if (mReferenceView)
            size = mReferenceView->mapFromScene(QRectF(QPointF(0, 0), size)).boundingRect().size();
        frame = QRectF(window.x() + window.width() * 0.5 - size.width() * 0.5,
                       window.y() + window.height() * 0.5 - size.height() * 0.5, size.width(), size.height());
    }
    editor->setGlobalTextFrame(frame);

    // A copy of the whole text and the selection; the log starts with the
    // opening action.
    textView->setUndoRedoEnabled(false);
    textView->setAttributedString(storage->attributedString());
    textView->setSelectedRange(view->selectedRange());
    textView->beginEditing();
    for (const QVariant &action : actions)
        performEditAction(textView, action);
    textView->sizeToFit();

    mInEditMode = true;
    editor->beginEditModal();

    // The line that stood at the top of the shown part stands at the same
    // height in the editor.
    QPointF lineOrigin;
    if (glyph != 0 && textView->textLength() > 0)
        lineOrigin = textView->lineFragmentRectForCharacterAtIndex(glyph).topLeft();
    textView->scrollToPoint(QPointF(lineOrigin.x(), visibleInView.y() - lineTop + lineOrigin.y()));
}

void MQFlowController::leaveEditMode()
{
    mInEditMode = false;
    if (auto *overlay = qobject_cast<PFEditOverlayView *>(mEditOverlay.data()))
        overlay->removeFromSuperview();
    mEditOverlay = nullptr;
    // The document view has the keyboard again, and the edited view with it.
    if (mReferenceView)
        mReferenceView->setFocus(Qt::OtherFocusReason);
    MQFlowTextView *view = mEditView.data();
    if (!view || indexOfElement(view) < 0)
        view = editedHeadView();
    if (view && responder() != view && indexOfElement(view) >= 0)
        forceNewResponder(view);
}

MQFlowTextView *MQFlowController::editedHeadView() const
{
    if (MQFlowTextView *view = mEditView.data(); view && view->textStorage())
        return view->firstTextView();
    // The views were laid anew while the editor was open: the content's
    // first view now.
    if (const std::shared_ptr<PFTextContent> content = mEditContent.lock()) {
        if (MQFlowTextView *head = content->textElements().value(0); head && head->textStorage())
            return head;
    }
    return nullptr;
}

void MQFlowController::acceptEditChangesToFirstResponderFrom(PFEditController *editor)
{
    leaveEditMode();
    MQFlowTextView *head = editedHeadView();
    mEditView = nullptr;
    mEditContent.reset();
    if (!editor || !head)
        return;
    kit::TextStorage *storage = head->textStorage();
    PFEditTextView *textView = editor->textView();
    const QList<PFEditTextView::Edit> edits = editor->edits();
    const kit::Range editorSelection = textView->selectedRange();

    // Nothing changed: nothing to register, report or lay out again; the
    // insertion point goes where the editor left it.
    if (edits.isEmpty()) {
        head->setSelectedRange(kit::Range(std::min(editorSelection.end(), storage->length()), 0));
        getSelectionVarsFromFirstResponder();
        return;
    }

    if (mDelegate)
        mDelegate->willEditInElement(head);
    putCurrentSelectionOnUndoStack();

    // The editor's text replaces the content's. Only the span the logged
    // edits touched differs (every change of the editor's text is logged),
    // so only that span is replaced: the rest of the text keeps its layout.
    const kit::AttributedString edited = textView->attributedString();
    const qsizetype oldLength = storage->length();
    const kit::Range changed = changedSpan(edits, edited.length());
    const qsizetype net = edited.length() - oldLength;
    const kit::Range replaced(changed.location, std::max<qsizetype>(0, changed.length - net));
    const kit::AttributedString old = storage->attributedString().attributedSubstring(replaced);
    kit::MutableAttributedString inserted(edited.attributedSubstring(changed));
    // Images pasted or kept become image cells whose bytes the document
    // shares.
    MQImageDataCell::specializeCellsInMutableAttributedString(&inserted, QSizeF(0, 0),
                                                              mDelegate ? mDelegate->sharedDataController() : nullptr);
    storage->replaceCharacters(replaced, inserted);
    if (!replaced.isEmpty())
        registerTextDeletion(head, replaced, old);
    head->setSelectedRange(kit::Range(std::min(editorSelection.end(), storage->length()), 0));
    MQImageDataCell::updateSelectionForImagesInMutableAttributedString(&storage->attributedString(),
                                                                       head->selectedRange());
    // Undoing takes the new text out, puts the old back, then the selection.
    if (inserted.length() > 0)
        registerTextInsertion(head, kit::Range(changed.location, inserted.length()));

    qsizetype first = storage->length();
    for (const PFEditTextView::Edit &edit : edits) {
        if (mDelegate)
            mDelegate->didEditInElement(head, unsigned(edit.range.location), int(edit.netChange()));
        first = std::min(first, edit.range.location);
    }
    getSelectionVarsFromFirstResponder();
    dirtyFirstAffectedTextElementIn(head, kit::Range(first, storage->length() - first));
    fireDirtyNotification();
}

void MQFlowController::cancelledEditChangesToFirstResponderFrom(PFEditController *editor)
{
    Q_UNUSED(editor);
    leaveEditMode();
    MQFlowTextView *head = editedHeadView();
    mEditView = nullptr;
    mEditContent.reset();
    if (!head)
        return;
    MQImageDataCell::updateSelectionForImagesInMutableAttributedString(&head->textStorage()->attributedString(),
                                                                       head->selectedRange());
}

PFEditOverlayView *MQFlowController::editOverlay() const
{
    return qobject_cast<PFEditOverlayView *>(mEditOverlay.data());
}

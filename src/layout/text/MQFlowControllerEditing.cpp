// Editing and undo of the flow controller: typing and deleting (mostly
// handed to the in-place editor), deleting a selection across contents,
// merging two contents of one column, isolating the selection, page breaks,
// the activity of text views, the coalesced dirty notification that makes
// the layout re-flow, and the undo records.
//
// Every change of text goes through the content's text storage and is
// followed by an undo record registered (already applied) on the document's
// undo manager, a didEditInElement report to the flow client and a dirty
// mark, which on the next pass of the event loop asks the client to lay out
// again from the first dirtied view.
//
// A record names its text by the text content, held weakly, and the view's
// place among the content's views, never by the view's address: a re-layout
// may delete views and make new ones at the same addresses. An undo or redo
// whose content has gone does nothing.

#include "layout/text/MQFlowController.h"

#include "kit/strings/LocalizedStrings.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "kit/undo/UndoManager.h"
#include "layout/edit/PFEditController.h"
#include "layout/edit/PFEditTextView.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/table/PFCellData.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"
#include "page/table/MQImageDataCell.h"

#include <QPointer>
#include <QUndoCommand>

#include <memory>

using kit::Range;

namespace {

constexpr int NotFoundIndex = 2147483647;

// The text a record acts on, held without owning it: the text content
// (weakly) with the place of the record's view among the content's views;
// for a view that belongs to no content, the view through a guarded pointer.
struct FlowTextRef
{
    std::weak_ptr<PFTextContent> content;
    bool inContent = false;
    qsizetype viewIndex = 0;
    MQFlowTextViewPointer<MQFlowTextView> view;
};

// The text of a record as it is now. `storage` is null when the text has
// gone; `view` (the record's view) and `head` (the content's first view) may
// be null while the content shows in no view.
struct ResolvedText
{
    std::shared_ptr<PFTextContent> keep;
    kit::TextStorage *storage = nullptr;
    MQFlowTextView *view = nullptr;
    MQFlowTextView *head = nullptr;
};

// The shared owner of a text content: the cell that holds it.
std::shared_ptr<PFTextContent> sharedContent(PFTextContent *content)
{
    if (!content)
        return nullptr;
    if (auto *cell = dynamic_cast<PFCellData *>(content->containingCell())) {
        for (const PFContentRef &held : cell->arrayOfContent()) {
            if (held.get() == content)
                return std::dynamic_pointer_cast<PFTextContent>(held);
        }
    }
    return nullptr;
}

FlowTextRef refOf(MQFlowTextView *view)
{
    FlowTextRef ref;
    if (PFTextElement *element = PFTextElement::fromView(view)) {
        PFTextContent *content = element->hostTextContent();
        if (std::shared_ptr<PFTextContent> shared = sharedContent(content)) {
            ref.content = shared;
            ref.inContent = true;
            ref.viewIndex = std::max<qsizetype>(content->textElements().indexOf(element), 0);
            return ref;
        }
    }
    ref.view = view;
    return ref;
}

ResolvedText resolve(const FlowTextRef &ref)
{
    ResolvedText text;
    if (ref.inContent) {
        text.keep = ref.content.lock();
        if (!text.keep || !text.keep->textStorage())
            return text;
        text.storage = text.keep->textStorage();
        const QList<PFTextElement *> views = text.keep->textElements();
        text.head = views.value(0);
        text.view = views.value(ref.viewIndex, views.value(0));
        return text;
    }
    if (!ref.view || !ref.view->textStorage())
        return text;
    text.view = ref.view;
    text.head = ref.view->firstTextView();
    text.storage = ref.view->textStorage();
    return text;
}

// After an edit of the storage behind the views (not through a view), the
// shared selection follows the text: a selection wholly before the edit
// stays, one wholly after it moves by the change in length, one that meets
// the edited range becomes an insertion point after the new characters.
void followEdit(MQFlowTextView *head, Range edited, qsizetype newLength)
{
    if (!head)
        return;
    const Range selection = head->selectedRange();
    if (selection.end() < edited.location)
        return;
    if (selection.location > edited.end()) {
        head->setSelectedRange(Range(selection.location + newLength - edited.length, selection.length));
        return;
    }
    head->setSelectedRange(Range(edited.location + newLength, 0));
}

bool textIsEmpty(const MQFlowTextView *view)
{
    const kit::TextStorage *storage = view ? view->textStorage() : nullptr;
    return !storage || storage->length() == 0;
}

// The views of a content whose own characters meet `range` (a length of at
// least one is asked for), in chain order.
QList<MQFlowTextView *> viewsShowing(MQFlowTextView *view, Range range)
{
    QList<MQFlowTextView *> views;
    const Range probe(range.location, std::max<qsizetype>(range.length, 1));
    for (MQFlowTextView *candidate : view->textViewsOfLayoutManager()) {
        if (kit::intersection(candidate->visibleCharacterRange(), probe).length > 0)
            views.append(candidate);
    }
    return views;
}

// ---- Records -----------------------------------------------------------------

// The base of the records: registered already applied, so its first redo
// (the registration's) does nothing; undo does the record's action and redo
// its opposite, each turning the record into the other.
class FlowRecord : public QUndoCommand
{
public:
    explicit FlowRecord(MQFlowController *controller) : controller_m(controller) {}

    void undo() override { apply(); }
    void redo() override
    {
        if (first_m) {
            first_m = false;
            return;
        }
        apply();
    }

protected:
    virtual void apply() = 0;

    QPointer<MQFlowController> controller_m;

private:
    bool first_m = true;
};

// A selection as it stood: undoing puts it back and keeps the one it
// replaced for the redo.
class SelectionRecord final : public FlowRecord
{
public:
    SelectionRecord(MQFlowController *controller, MQSelectionInfo info)
        : FlowRecord(controller), info_m(std::move(info))
    {
    }

protected:
    void apply() override
    {
        MQFlowController *controller = controller_m;
        if (!controller)
            return;
        MQSelectionInfo before = controller->currentSelectionInfo();
        controller->setSelectionFromInfo(info_m);
        if (MQFlowClient *client = controller->delegate())
            client->flowSelectionDidChange(controller);
        info_m = std::move(before);
    }

private:
    MQSelectionInfo info_m;
};

// Characters that were inserted (`range` holds them; undoing deletes them and
// keeps them) or deleted (`text` holds them; undoing inserts them at the
// range's location).
class TextRecord final : public FlowRecord
{
public:
    TextRecord(MQFlowController *controller, FlowTextRef ref, Range range, bool inserted,
               kit::AttributedString text = {})
        : FlowRecord(controller), ref_m(std::move(ref)), range_m(range), inserted_m(inserted), text_m(std::move(text))
    {
    }

protected:
    void apply() override
    {
        MQFlowController *controller = controller_m;
        const ResolvedText target = resolve(ref_m);
        if (!controller || !target.storage)
            return;
        MQFlowClient *client = controller->delegate();
        if (inserted_m) {
            if (range_m.end() > target.storage->length())
                return;
            text_m = target.storage->attributedString().attributedSubstring(range_m);
            if (target.head)
                controller->dirtyFirstAffectedTextElementIn(target.head, range_m);
            target.storage->deleteCharacters(range_m);
            followEdit(target.head, range_m, 0);
            if (client && target.head)
                client->didEditInElement(target.head, unsigned(range_m.location), -int(range_m.length));
        } else {
            if (range_m.location > target.storage->length())
                return;
            target.storage->insert(text_m, range_m.location);
            range_m.length = text_m.length();
            if (client && target.head)
                client->didEditInElement(target.head, unsigned(range_m.location), int(text_m.length()));
            if (target.head) {
                target.head->setSelectedRange(range_m);
                controller->dirtyFirstAffectedTextElementIn(target.head, range_m);
            }
            text_m = kit::AttributedString();
        }
        inserted_m = !inserted_m;
    }

private:
    FlowTextRef ref_m;
    Range range_m;
    bool inserted_m;
    kit::AttributedString text_m;
};

// Characters whose attributes changed (the length stays): undoing swaps the
// text in the range with the kept one.
class ReplacementRecord final : public FlowRecord
{
public:
    ReplacementRecord(MQFlowController *controller, FlowTextRef ref, Range range, kit::AttributedString text)
        : FlowRecord(controller), ref_m(std::move(ref)), range_m(range), text_m(std::move(text))
    {
    }

protected:
    void apply() override
    {
        MQFlowController *controller = controller_m;
        const ResolvedText target = resolve(ref_m);
        if (!controller || !target.storage || range_m.end() > target.storage->length())
            return;
        kit::AttributedString now = target.storage->attributedString().attributedSubstring(range_m);
        target.storage->replaceCharacters(range_m, text_m);
        range_m.length = text_m.length();
        if (MQFlowClient *client = controller->delegate(); client && target.head)
            client->didEditInElement(target.head, unsigned(range_m.location), 0);
        if (target.head)
            controller->dirtyFirstAffectedTextElementIn(target.head, range_m);
        text_m = std::move(now);
    }

private:
    FlowTextRef ref_m;
    Range range_m;
    kit::AttributedString text_m;
};

// A view's activity as it was: undoing sets it back and keeps the other.
class ActivityRecord final : public FlowRecord
{
public:
    ActivityRecord(MQFlowController *controller, FlowTextRef ref, bool active)
        : FlowRecord(controller), ref_m(std::move(ref)), active_m(active)
    {
    }

protected:
    void apply() override
    {
        MQFlowController *controller = controller_m;
        const ResolvedText target = resolve(ref_m);
        if (!controller || !target.view)
            return;
        const bool now = target.view->flowIsActive();
        target.view->flowSetActive(active_m);
        controller->dirtyElement(target.view);
        active_m = now;
    }

private:
    FlowTextRef ref_m;
    bool active_m;
};

} // namespace

// ---- Dirty tracking ------------------------------------------------------------

void MQFlowController::dirtyElement(MQFlowTextView *element)
{
    if (!element)
        return;
    element->flowSetDirty(true);
    const qsizetype index = indexOfElement(element);
    if (index < 0)
        mDirtyViewIndex = 0;
    else if (index < mDirtyViewIndex)
        mDirtyViewIndex = int(index);
    if (mDetached)
        return;
    if (!mDirtyTimerReady) {
        mDirtyTimerReady = true;
        mDirtyNotifyTimer.setSingleShot(true);
        mDirtyNotifyTimer.setInterval(0);
        connect(&mDirtyNotifyTimer, &QTimer::timeout, this, &MQFlowController::notifyDelegateAboutDirtyElement);
    }
    if (!mDirtyNotifyTimer.isActive())
        mDirtyNotifyTimer.start();
}

void MQFlowController::notifyDelegateAboutDirtyElement()
{
    mDirtyNotifyTimer.stop();
    if (!mDelegate || mDetached)
        return;
    if (mDirtyViewIndex < 0 || mDirtyViewIndex >= mElements.size())
        return;
    MQFlowTextView *element = mElements.at(mDirtyViewIndex);
    mDirtyViewIndex = NotFoundIndex;
    // The client lays out again from the element on, which ends in a new
    // flow (setFlowElementArray).
    mDelegate->markedElementsDirtyStartingWith(element);
}

void MQFlowController::fireDirtyNotification()
{
    if (mDirtyNotifyTimer.isActive())
        notifyDelegateAboutDirtyElement();
}

void MQFlowController::dirtyFirstAffectedTextElementIn(MQFlowTextView *view, Range range)
{
    if (!view)
        return;
    kit::LayoutManager *manager = view->layoutManager();
    const kit::TextStorage *storage = view->textStorage();
    if (!manager || !storage || manager->textContainers().isEmpty()) {
        dirtyElement(view);
        return;
    }
    kit::TextContainer *container = nullptr;
    if (range.location == 0 || storage->length() == 0) {
        container = manager->textContainers().first();
    } else {
        const qsizetype at = std::min(range.location, storage->length() - 1);
        const Range glyphs = manager->glyphRangeForCharacterRange(Range(at, 1));
        container = manager->textContainerForGlyphAtIndex(glyphs.location);
    }
    MQFlowTextView *shown = MQFlowTextView::ofContainer(container);
    dirtyElement(shown ? shown : view);
}

// ---- Undo records --------------------------------------------------------------

void MQFlowController::putCurrentSelectionOnUndoStack()
{
    if (mUndo)
        mUndo->registerCommand(new SelectionRecord(this, currentSelectionInfo()), this);
}

void MQFlowController::registerTextInsertion(MQFlowTextView *view, Range range)
{
    if (mUndo && view)
        mUndo->registerCommand(new TextRecord(this, refOf(view), range, true), this);
}

void MQFlowController::registerTextDeletion(MQFlowTextView *view, Range range, const kit::AttributedString &text)
{
    if (mUndo && view)
        mUndo->registerCommand(new TextRecord(this, refOf(view), Range(range.location, text.length()), false, text),
                               this);
}

void MQFlowController::registerTextReplacement(MQFlowTextView *view, Range range, const kit::AttributedString &text)
{
    if (mUndo && view)
        mUndo->registerCommand(new ReplacementRecord(this, refOf(view), range, text), this);
}

void MQFlowController::setElement(MQFlowTextView *element, bool active)
{
    if (!element || element->flowIsActive() == active)
        return;
    if (mUndo)
        mUndo->registerCommand(new ActivityRecord(this, refOf(element), element->flowIsActive()), this);
    element->flowSetActive(active);
}

void MQFlowController::setUndoActionName(const QString &name)
{
    if (mUndo)
        mUndo->setActionName(name);
}

// ---- Text changes --------------------------------------------------------------

void MQFlowController::replaceInElement(MQFlowTextView *element, Range range, const QString &string)
{
    replaceInElementWith(element, range, string.isNull() ? nullptr : &string, nullptr);
}

void MQFlowController::replaceInElement(MQFlowTextView *element, Range range, const kit::AttributedString &string)
{
    replaceInElementWith(element, range, nullptr, &string);
}

void MQFlowController::replaceInElementWith(MQFlowTextView *element, Range range, const QString *plain,
                                            const kit::AttributedString *attributed)
{
    const bool nil = !plain && !attributed;
    if (!element || (range.length == 0 && nil))
        return;
    MQFlowTextView *head = headView(element);
    kit::TextStorage *storage = head ? head->textStorage() : nullptr;
    if (!storage || range.location < 0 || range.length < 0 || range.end() > storage->length())
        return;

    // The views that show the range are laid out again; the first of them is
    // the edited view. An insertion after the last laid-out character is
    // shown by none of them: it lands in the content's last view.
    const QList<MQFlowTextView *> showing = viewsShowing(head, range);
    for (auto it = showing.rbegin(); it != showing.rend(); ++it)
        dirtyElement(*it);
    MQFlowTextView *edited = showing.value(0);
    if (!edited) {
        const QList<MQFlowTextView *> views = head->textViewsOfLayoutManager();
        edited = views.isEmpty() ? head : views.last();
        dirtyElement(edited);
    }

    if (range.length == 0)
        setUndoActionName(kit::localizedString(QStringLiteral("UndoInsert")));
    else if (nil)
        setUndoActionName(kit::localizedString(QStringLiteral("UndoDelete")));
    else
        setUndoActionName(kit::localizedString(QStringLiteral("UndoReplace")));

    if (range.length > 0)
        registerTextDeletion(head, range, storage->attributedString().attributedSubstring(range));

    const qsizetype length = attributed ? attributed->length() : plain ? plain->size() : 0;
    if (length == 0) {
        storage->deleteCharacters(range);
        followEdit(head, range, 0);
        if (mDelegate)
            mDelegate->didEditInElement(edited, unsigned(range.location), -int(range.length));
        return;
    }
    if (attributed)
        storage->replaceCharacters(range, *attributed);
    else
        storage->replaceCharacters(range, *plain);
    followEdit(head, range, length);
    registerTextInsertion(head, Range(range.location, length));
    if (mDelegate)
        mDelegate->didEditInElement(edited, unsigned(range.location), int(length - range.length));
}

bool MQFlowController::deleteSelectionAndPreserveFirstElement(bool preserve)
{
    MQFlowTextView *beginning = textViewBeginningSelection();
    MQFlowTextView *ending = textViewEndingSelection();
    // The content where the selection begins survives when asked, whichever
    // of its views the selection begins in.
    MQFlowTextView *preserved = preserve && beginning ? headView(beginning) : nullptr;
    MQFlowTextView *affected = nullptr;

    const QList<MQFlowTextView *> elements = mElements;
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        MQFlowTextView *element = *it;
        if (!element->flowIsActive() || !isHeadView(element))
            continue;
        bool emptied = element->flowIsSelected() && textIsEmpty(element);
        const Range selected = element->selectedRange();
        if (selected.length > 0) {
            kit::TextStorage *storage = element->textStorage();
            QList<MQFlowTextView *> showing = viewsShowing(element, selected);
            if (showing.isEmpty()) {
                // Text not laid out yet (after the last laid-out character)
                // belongs to the content's last view.
                const QList<MQFlowTextView *> views = element->textViewsOfLayoutManager();
                showing.append(views.isEmpty() ? element : views.last());
            }
            for (auto view = showing.rbegin(); view != showing.rend(); ++view) {
                dirtyElement(*view);
                affected = *view;
            }
            setUndoActionName(QStringLiteral("Clear"));
            registerTextDeletion(element, selected, storage->attributedString().attributedSubstring(selected));
            storage->deleteCharacters(selected);
            element->setSelectedRange(Range(selected.location, 0));
            if (mDelegate)
                mDelegate->didEditInElement(element, unsigned(selected.location), -int(selected.length));
            emptied = textIsEmpty(element);
        }
        if (emptied && element != preserved) {
            setElement(element, false);
            dirtyElement(element);
            affected = element;
        }
    }
    if (!affected)
        return false;
    if (!affected->flowIsActive() || !headView(affected)->flowIsActive()) {
        if (!moveToEndOfTextViewPreceding(affected))
            moveToBeginningOfTextViewFollowing(affected);
    } else {
        forceNewResponder(affected);
        if (shouldMergeTextView(affected, ending))
            doMergeTextView(affected, ending);
    }
    return true;
}

bool MQFlowController::shouldMergeTextView(MQFlowTextView *a, MQFlowTextView *b) const
{
    if (!a || !b || indexOfElement(a) < 0 || indexOfElement(b) < 0)
        return false;
    MQFlowTextView *headA = headView(a);
    MQFlowTextView *headB = headView(b);
    if (headA == headB || !a->flowIsActive() || !b->flowIsActive() || !headA->flowIsActive()
        || !headB->flowIsActive())
        return false;
    const QRectF ra = referenceRectForElement(a);
    const QRectF rb = referenceRectForElement(b);
    return ra.x() == rb.x() && ra.width() == rb.width();
}

void MQFlowController::doMergeTextView(MQFlowTextView *a, MQFlowTextView *b)
{
    if (!a || !b)
        return;
    MQFlowTextView *headA = headView(a);
    MQFlowTextView *headB = headView(b);
    kit::TextStorage *storageA = headA->textStorage();
    kit::TextStorage *storageB = headB->textStorage();
    if (!storageA || !storageB || storageA == storageB)
        return;
    const qsizetype lengthA = storageA->length();
    const kit::AttributedString moved = storageB->attributedString();

    registerTextDeletion(headB, Range(0, moved.length()), moved);
    dirtyElement(headB);
    storageB->deleteCharacters(Range(0, moved.length()));
    headB->setSelectedRange(Range(0, 0));
    if (mDelegate)
        mDelegate->didEditInElement(headB, 0, -int(moved.length()));
    setElement(headB, false);

    registerTextInsertion(headA, Range(lengthA, moved.length()));
    storageA->append(moved);
    const QList<MQFlowTextView *> views = headA->textViewsOfLayoutManager();
    dirtyElement(views.isEmpty() ? headA : views.last());
    if (mDelegate)
        mDelegate->didEditInElement(headA, unsigned(lengthA), int(moved.length()));
    a->setSelectedRange(Range(lengthA, 0));
    a->flowSetSelected(false);
}

void MQFlowController::inverseDeleteSelectionFrom(MQFlowTextView *from, MQFlowTextView *through)
{
    setUndoActionName(QStringLiteral("Isolate"));
    const qsizetype first = indexOfElement(from);
    const qsizetype last = indexOfElement(through);
    if (first < 0 || last < 0 || first > last)
        return;
    putCurrentSelectionOnUndoStack();

    for (qsizetype i = last; i >= first; --i) {
        MQFlowTextView *element = mElements.at(i);
        if (!element->flowIsActive() || !isHeadView(element))
            continue;
        kit::TextStorage *storage = element->textStorage();
        const Range selected = element->selectedRange();
        const qsizetype length = storage ? storage->length() : 0;
        if (length == selected.length) {
            // All of it selected, or an empty text: only an empty text that
            // is not selected goes.
            if (length == 0 && !element->flowIsSelected()) {
                setElement(element, false);
                dirtyElement(element);
            }
            continue;
        }
        for (MQFlowTextView *view : element->textViewsOfLayoutManager())
            dirtyElement(view);
        const Range after(selected.end(), length - selected.end());
        if (after.length > 0) {
            registerTextDeletion(element, after, storage->attributedString().attributedSubstring(after));
            storage->deleteCharacters(after);
            if (mDelegate)
                mDelegate->didEditInElement(element, unsigned(after.location), -int(after.length));
        }
        if (selected.location > 0) {
            const Range before(0, selected.location);
            registerTextDeletion(element, before, storage->attributedString().attributedSubstring(before));
            storage->deleteCharacters(before);
            if (mDelegate)
                mDelegate->didEditInElement(element, 0, -int(before.length));
        }
        element->setSelectedRange(Range(0, selected.length));
        if (storage->length() == 0)
            setElement(element, false);
    }

    // The first view that still shows text of an active content keeps the
    // insertion point.
    MQFlowTextView *kept = nullptr;
    for (qsizetype i = first; i <= last && !kept; ++i) {
        MQFlowTextView *element = mElements.at(i);
        if (element->flowIsActive() && headView(element)->flowIsActive())
            kept = element;
    }
    if (!kept)
        return;
    forceNewResponder(kept);
    flowDeselectAllButFirstResponder();
    kept->setSelectedRange(Range(kept->selectedRange().location, 0));
    kept->flowSetSelected(false);
    getSelectionVarsFromFirstResponder();
    fireDirtyNotification();
}

void MQFlowController::textDidChange(MQFlowTextView *view)
{
    if (!view || indexOfElement(view) < 0 || !view->flowController())
        return;
    if (kit::TextStorage *storage = view->textStorage()) {
        PFSharedDataController *store = mDelegate ? mDelegate->sharedDataController() : nullptr;
        storage->edit(Range(0, storage->length()), 0, kit::TextStorage::EditedAttributes,
                      [store](kit::MutableAttributedString &text) {
                          MQImageDataCell::specializeCellsInMutableAttributedString(&text, QSizeF(0, 0), store);
                      });
    }
    dirtyElement(view);
    flowDeselectAllButFirstResponder();
}

void MQFlowController::notifyDelegateTextViewChanged(MQFlowTextView *view)
{
    textDidChange(view);
}

// ---- Typing and deleting ---------------------------------------------------------

void MQFlowController::deleteBackward(MQFlowTextView *)
{
    if (hasSelection()) {
        putCurrentSelectionOnUndoStack();
        deleteSelectionAndPreserveFirstElement(false);
        getSelectionVarsFromFirstResponder();
        fireDirtyNotification();
        return;
    }
    MQFlowTextView *responder = this->responder();
    if (!responder)
        return;
    if (responder->selectedRange().location != 0) {
        beginEditModeWithAction(QVariant());
        return;
    }
    const kit::TextStorage *storage = responder->textStorage();
    const bool leadingNewline = storage && storage->length() > 0 && storage->string().at(0) == u'\n';
    if (leadingNewline && mElements.value(0) != responder) {
        // The newline goes like any other deletion: recorded, reported and
        // re-laid, so that undo puts it back and the entry counts as edited.
        putCurrentSelectionOnUndoStack();
        replaceInElement(responder, Range(0, 1), QString());
        dirtyElement(responder);
        moveToEndOfTextViewPreceding(responder);
        getSelectionVarsFromFirstResponder();
        return;
    }
    if (moveToEndOfTextViewPreceding(responder))
        beginEditModeWithAction(QVariant());
}

void MQFlowController::deleteForward(MQFlowTextView *)
{
    if (hasSelection()) {
        putCurrentSelectionOnUndoStack();
        deleteSelectionAndPreserveFirstElement(false);
        getSelectionVarsFromFirstResponder();
        return;
    }
    MQFlowTextView *responder = this->responder();
    if (!responder)
        return;
    const kit::TextStorage *storage = responder->textStorage();
    if (storage && responder->selectedRange().end() < storage->length()) {
        beginEditModeWithAction(QVariant(1));
        return;
    }
    if (moveToBeginningOfTextViewFollowing(responder))
        beginEditModeWithAction(QVariant(1));
}

void MQFlowController::flowInsertText(const QString &text)
{
    if (text.size() == 1 && (!hasSelection() || mSelectionViewStart == mSelectionViewEnd)) {
        beginEditModeWithAction(QVariant(text));
        return;
    }
    putCurrentSelectionOnUndoStack();
    deleteSelectionAndPreserveFirstElement(true);
    MQFlowTextView *responder = this->responder();
    if (!responder)
        return;
    setElement(responder, true);
    replaceInElement(responder, responder->selectedRange(), text);
    getSelectionVarsFromFirstResponder();
}

// ---- Page breaks -----------------------------------------------------------------

bool MQFlowController::canInsertPageBreak() const
{
    if (mInEditMode) {
        const PFEditTextView *editor = editorTextView();
        return editor && editor->selectedRange().length == 0;
    }
    const MQFlowTextView *target = responder();
    return target && target->selectedRange().length == 0;
}

PFEditTextView *MQFlowController::editorTextView() const
{
    return mEditController ? mEditController->textView() : nullptr;
}

void MQFlowController::insertPageBreakInResponder()
{
    // A form feed sends the text after it into the next text box of its
    // content. One at the very end of a text (or in an empty text) is
    // followed by a space, so that it is never the last character.
    auto breakText = [](const QString &text, qsizetype *at) {
        const qsizetype length = text.size();
        if (length != 0 && *at < length - 1 && text.at(*at) == u'\n')
            ++*at;
        return length != 0 && *at < length - 1 ? QStringLiteral("\f") : QStringLiteral("\f ");
    };

    if (mInEditMode) {
        // Into the editor's text, which the accepted edit brings into the
        // content. The editor logs the insertion like any change it shows,
        // so the in-line tables after it move with their text.
        PFEditTextView *editor = editorTextView();
        if (!editor)
            return;
        qsizetype at = editor->selectedRange().location;
        const QString text = breakText(editor->attributedString().string(), &at);
        editor->setSelectedRange(Range(at, 0));
        editor->insertText(text);
        return;
    }
    MQFlowTextView *target = responder();
    if (!target || !target->textStorage())
        return;
    qsizetype at = target->selectedRange().location;
    const QString text = breakText(target->textStorage()->string(), &at);
    replaceInElement(target, Range(at, 0), text);
    dirtyElement(target);
    getSelectionVarsFromFirstResponder();
    fireDirtyNotification();
}

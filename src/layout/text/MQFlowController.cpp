/*
 * Runs one selection and one responder across an ordered list of text views, so that separate
 * texts can be selected and walked through like one document. setFlowElementArray() adopts the
 * views, and their order is the flow order used by selecting, keyboard moves and normalizing.
 * Views that show the same text share a head view; counting and bulk selection go through that
 * head, while a view's own characters tell where a selection can be seen. The selection mode is
 * one value shared by all controllers, and a change reaches them by notification. detach() ends
 * observing, timers and a running gesture, and the destructor runs it first.
 */
#include "layout/text/MQFlowController.h"

#include "kit/notify/NotificationCenter.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "kit/undo/UndoManager.h"
#include "layout/elements/MQParentView.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/text/MQFlowTextView.h"

#include <QFont>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <algorithm>

using kit::Range;

namespace {

// Shared by all controllers, so a change has to be announced for each of them to refresh its
// cursors.
int sSelectionMode = MQFlowController::HybridMode;

// The attachment character, which plain text leaves out.
const QString &attachmentCharacterString()
{
    static const QString string(QChar(0xFFFC));
    return string;
}

bool isWhiteSpaceOrNewline(QChar c)
{
    return c.isSpace();
}

} // namespace

MQFlowController::MQFlowController(PFLayoutController *layout, kit::UndoManager *undo, QObject *parent)
    : QObject(parent), mLayoutController(layout), mUndo(undo)
{
    // Registered under this, which is what lets detach() drop it with removeObserver(this).
    mModeObserverToken = kit::NotificationCenter::defaultCenter().addObserver(
        this, PFSelectionModeChangedNotification, nullptr, [this](const kit::Notification &) { selectionModeChanged(); });
    // In milliseconds: while the timer runs, doAutoScroll() is called about five times a second.
    mAutoscrollTimer.setInterval(200);
    connect(&mAutoscrollTimer, &QTimer::timeout, this, &MQFlowController::doAutoScroll);
    mDirtyNotifyTimer.setSingleShot(true);
    mClickElapsed.start();
    if (layout)
        setReferenceView(layout->docView());
}

// Detaching comes first so that no timer or notification reaches a half-destroyed controller. A
// view that another controller has adopted meanwhile keeps that controller.
MQFlowController::~MQFlowController()
{
    detach();
    for (MQFlowTextView *element : std::as_const(mElements)) {
        if (element->flowController() == this)
            element->setFlowController(nullptr);
    }
}

// ---- Selection model and modes ----

void MQFlowController::setSelectionMode(int mode)
{
    // Stored before the notification goes out, because observers such as resetCursorRects() read
    // the static value and not the one in the notification.
    sSelectionMode = mode;
    kit::NotificationCenter::defaultCenter().postNotification(PFSelectionModeChangedNotification, nullptr,
                                                              {{QStringLiteral("mode"), mode}});
}

int MQFlowController::selectionMode()
{
    return sSelectionMode;
}

void MQFlowController::setEditController(PFEditController *controller)
{
    mEditController = controller;
}

// The event filter follows the scene the view has at this moment. If the view is given another
// scene later, this must be called again. A null view just drops the filter and leaves the
// controller without a view to scroll or set cursors on.
void MQFlowController::setReferenceView(QGraphicsView *view)
{
    if (mWatchedScene)
        mWatchedScene->removeEventFilter(this);
    mReferenceView = view;
    mWatchedScene = view ? view->scene() : nullptr;
    if (mWatchedScene)
        mWatchedScene->installEventFilter(this);
    resetCursorRects();
}

// The old views are dereferenced here, so a view that dies earlier must have been reported through
// flowElementDestroyed(). A view in both lists is released and then adopted again.
void MQFlowController::setFlowElementArray(const QList<MQFlowTextView *> &elements)
{
    for (MQFlowTextView *element : std::as_const(mElements)) {
        if (element->flowController() == this)
            element->setFlowController(nullptr);
    }
    mElements = elements;
    for (MQFlowTextView *element : std::as_const(mElements))
        element->setFlowController(this);
    // The ends of the selection and the responder may be views the last
    // layout let go of.
    auto stillInFlow = [this](MQFlowTextView *&view) {
        // Compares pointers and does not dereference the view, since it may already be gone.
        if (view && !mElements.contains(view))
            view = nullptr;
    };
    // Rebuilt at once and not just marked stale, so that lookups made by the calls below already
    // see the new list.
    rebuildSerialIndex();
    stillInFlow(mSelectionViewStart);
    stillInFlow(mSelectionViewEnd);
    stillInFlow(mSelectionResponder);
    stillInFlow(mMouseDownView);
    // Views new to the flow have not been told the ruler state yet, so the remembered one is
    // applied to the whole list.
    setRulerVisible(mRulerVisible);
    buildReferenceRectArray();
    mDirtyViewIndex = int(kit::NotFound);
}

// Called while a view goes away, so it works with the pointer alone and asks the view nothing. The
// view and its rectangle are removed at the same index because the two lists run in parallel.
void MQFlowController::flowElementDestroyed(MQFlowTextView *element)
{
    const qsizetype index = mElements.indexOf(element);
    if (index >= 0) {
        mElements.removeAt(index);
        if (index < mReferenceRects.size())
            mReferenceRects.removeAt(index);
        // Later positions shift down by one: removing index 2 of 5 makes 3 and 4 into 2 and 3.
        // Marking the index stale defers the work to the next lookup, so a series of destroyed
        // views costs one rebuild.
        mIndexBySerialStale = true;
    }
    for (MQFlowTextView **end : {&mSelectionViewStart, &mSelectionViewEnd, &mSelectionResponder, &mMouseDownView}) {
        if (*end == element)
            *end = nullptr;
    }
}

// Serial numbers have to be unique within the flow. With a duplicate the later view would take
// over the entry, and indexOfElement() would report the earlier one as not in the flow.
void MQFlowController::rebuildSerialIndex() const
{
    mIndexBySerialStale = false;
    mIndexBySerial.clear();
    mIndexBySerial.reserve(mElements.size());
    for (qsizetype i = 0; i < mElements.size(); ++i)
        mIndexBySerial.insert(mElements[i]->flowSerialNumber(), i);
}

// Gives the view's place in the flow, or -1 for null or for a view outside it. The view must still
// be alive, as its serial number is read.
qsizetype MQFlowController::indexOfElement(const MQFlowTextView *element) const
{
    if (!element)
        return -1;
    if (mIndexBySerialStale)
        rebuildSerialIndex();
    // A matching number is not enough: the entry must lead back to this very view. value() returns
    // null for an index out of range, which fails the comparison as well.
    const auto it = mIndexBySerial.constFind(element->flowSerialNumber());
    if (it == mIndexBySerial.constEnd() || mElements.value(*it) != element)
        return -1;
    return *it;
}

MQFlowTextView *MQFlowController::elementWithSerialNumber(quint64 serial) const
{
    if (mIndexBySerialStale)
        rebuildSerialIndex();
    const auto it = mIndexBySerial.constFind(serial);
    return it == mIndexBySerial.constEnd() ? nullptr : mElements.value(*it);
}

// Takes a snapshot of the view bounds in scene coordinates, index for index with mElements. It
// does not follow views that move or resize afterwards, so it has to be rebuilt after a layout
// change.
void MQFlowController::buildReferenceRectArray()
{
    mReferenceRects.clear();
    mReferenceRects.reserve(mElements.size());
    for (MQFlowTextView *element : std::as_const(mElements))
        mReferenceRects.append(MQParentView::convertRect(element->bounds(), element, nullptr));
    resetCursorRects();
}

// A view outside the flow gives a null rectangle, and so does an index for which no rectangle has
// been built.
QRectF MQFlowController::referenceRectForElement(const MQFlowTextView *element) const
{
    const qsizetype index = indexOfElement(element);
    return index < 0 ? QRectF() : mReferenceRects.value(index);
}

// Can be called more than once; the destructor calls it again after an explicit detach. The
// delegate is cleared early, so callbacks already queued by notifyDelegateSelectionChangedLater()
// find none and do nothing.
void MQFlowController::detach()
{
    if (mDetached)
        return;
    mDetached = true;
    mDelegate = nullptr;
    // A gesture still running ends without telling anyone.
    if (mCursorPushed) {
        // Override cursors form a stack in Qt, so each push needs exactly one restore. The flag
        // prevents popping a cursor that somebody else pushed.
        QGuiApplication::restoreOverrideCursor();
        mCursorPushed = false;
    }
    if (mTracking) {
        mTracking = false;
        // This switch is static and affects text views of other controllers too, so it is turned
        // back on when tracking is cut short.
        MQFlowTextView::setShouldDrawInsertionPoints(true);
    }
    removeMarquee();
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    mAutoscrollTimer.stop();
    mDirtyNotifyTimer.stop();
}

void MQFlowController::setRulerVisible(bool visible)
{
    mRulerVisible = visible;
    for (MQFlowTextView *element : std::as_const(mElements))
        element->setRulerVisibleLazy(visible);
}

// Cursors.

void MQFlowController::selectionModeChanged()
{
    if (!mReferenceView)
        return;
    // Waits for the next pass of the event loop, when the notification has been delivered. The
    // mode is read at that time, so after several quick changes each queued call applies the
    // latest one. A controller detached in between is left alone.
    QPointer<MQFlowController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->mDetached)
            self->resetCursorRects();
    });
}

// The cursors are built once, on the first call, which needs a running GUI application because of
// the pixmaps. Modes other than touch and enclose get the hybrid cursor.
QCursor MQFlowController::marqueeCursor(int mode)
{
    struct Cursors
    {
        QCursor hybrid, touch, enclose;
    };
    static const Cursors cursors = [] {
        auto make = [](const char *name) {
            const QPixmap pixmap(QStringLiteral(":/images/%1.png").arg(QLatin1String(name)));
            // The hot spot is the pixel 7, 7 of the image. If the image can't be loaded, a cross
            // cursor takes its place.
            return pixmap.isNull() ? QCursor(Qt::CrossCursor) : QCursor(pixmap, 7, 7);
        };
        return Cursors{make("cursor_marquee_hybrid"), make("cursor_marquee_touch"), make("cursor_marquee_enclose")};
    }();
    switch (mode) {
    case TouchMode: return cursors.touch;
    case EncloseMode: return cursors.enclose;
    default: return cursors.hybrid;
    }
}

QCursor MQFlowController::cursorForMode(int mode)
{
    switch (mode) {
    case HybridMode:
    case TouchMode:
    case EncloseMode: return marqueeCursor(mode);
    case TraditionalMode: return QCursor(Qt::IBeamCursor);
    default: return QCursor(Qt::ArrowCursor);
    }
}

// Sets the cursor on the viewport as the default for the document and then on the views that
// differ from it. Depends on the current mode and on mReferenceRects, so it runs again whenever
// either changes.
void MQFlowController::resetCursorRects()
{
    if (!mReferenceView)
        return;
    const int mode = sSelectionMode;
    QWidget *viewport = mReferenceView->viewport();
    // Relies on the enum order: the modes with a cursor of their own must lie between HybridMode
    // and TraditionalMode. Other values give the viewport its inherited cursor back.
    if (mode >= HybridMode && mode <= TraditionalMode)
        viewport->setCursor(cursorForMode(mode));
    else
        viewport->unsetCursor();
    // The text views show the I-beam in hybrid mode (and in traditional mode,
    // where the whole view has it anyway); in the marquee modes they show
    // the mode's cursor like the rest of the document.
    const bool iBeam = mode == HybridMode || mode == TraditionalMode;
    for (qsizetype i = mElements.size() - 1; i >= 0; --i) {
        MQFlowTextView *element = mElements[i];
        // value() yields an empty rectangle when none is stored, so such a view is treated like
        // one of zero height and gets no I-beam.
        if (iBeam && mReferenceRects.value(i).height() != 0.0)
            element->setCursor(Qt::IBeamCursor);
        else if (element->hasCursor())
            element->unsetCursor();
    }
}

// Contents and head views.

MQFlowTextView *MQFlowController::headView(const MQFlowTextView *element) const
{
    return element ? element->firstTextView() : nullptr;
}

bool MQFlowController::isHeadView(const MQFlowTextView *element) const
{
    return element && element->firstTextView() == element;
}

// No storage counts as empty. After a false result callers may therefore use textStorage() without
// another null check, as selectAllFrom() does.
bool MQFlowController::elementTextIsEmpty(const MQFlowTextView *element) const
{
    const kit::TextStorage *storage = element->textStorage();
    return !storage || storage->length() == 0;
}

// The part of the text laid out in this one view. The selected range belongs to the whole text, so
// it is intersected with this to find out which views show the selection.
Range MQFlowController::ownCharacters(const MQFlowTextView *element) const
{
    return element->visibleCharacterRange();
}

// The delegate is looked up when the call fires, not when it is queued. Requests are not merged:
// two of them in one event produce two calls.
void MQFlowController::notifyDelegateSelectionChangedLater()
{
    QPointer<MQFlowController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->mDelegate)
            self->mDelegate->flowSelectionDidChange(self);
    });
}

// Selection queries.

bool MQFlowController::elementHasSelection(const MQFlowTextView *element) const
{
    if (!element)
        return false;
    // An empty text can't hold a range with a length, so a separate flag on the view records
    // whether it is selected.
    if (elementTextIsEmpty(element))
        return element->flowIsSelected();
    return element->selectedRange().length != 0;
}

bool MQFlowController::hasSelection() const
{
    return std::any_of(mElements.cbegin(), mElements.cend(), [this](const MQFlowTextView *element) {
        return element->flowIsActive() && elementHasSelection(element);
    });
}

unsigned MQFlowController::numberOfSelectedChars() const
{
    unsigned count = 0;
    for (const MQFlowTextView *element : mElements) {
        // Counting heads alone keeps a text from being counted once per view: 10 characters
        // selected in a text that runs over three views count as 10, not 30.
        if (element->flowIsActive() && isHeadView(element))
            count += unsigned(element->selectedRange().length);
    }
    return count;
}

QString MQFlowController::plainTextSelection() const
{
    QString text;
    for (const MQFlowTextView *element : mElements) {
        if (!element->flowIsActive() || !isHeadView(element))
            continue;
        const Range range = element->selectedRange();
        if (range.length == 0 || !element->textStorage())
            continue;
        QString piece = element->textStorage()->string().mid(range.location, range.length);
        // Attachments go first, so that a piece made of nothing else ends up empty and is skipped
        // below. Without that skip, front() would be called on an empty string.
        piece.remove(attachmentCharacterString());
        piece.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (piece.isEmpty())
            continue;
        // Keeps words of neighbouring texts apart without doubling spaces: "one" and "two" become
        // "one two", while "one " and "two" are joined as they are.
        if (!text.isEmpty() && !isWhiteSpaceOrNewline(text.back()) && !isWhiteSpaceOrNewline(piece.front()))
            text += QLatin1Char(' ');
        text += piece;
    }
    return text;
}

// Does not narrow the result to heads or to the characters a view shows.
// textViewBeginningSelection() and textViewEndingSelection() are the ones that find the view where
// the selection is visible.
QList<MQFlowTextView *> MQFlowController::selectedElements() const
{
    QList<MQFlowTextView *> selected;
    for (MQFlowTextView *element : mElements) {
        if (element->flowIsActive() && elementHasSelection(element))
            selected.append(element);
    }
    return selected;
}

// Stricter than selectedElements(): the view must also have a superview and some height, since the
// result is about to become the responder.
MQFlowTextView *MQFlowController::firstElementWithSelection() const
{
    for (MQFlowTextView *element : mElements) {
        if (element->flowIsActive() && MQParentView::superview(element) && element->frame().height() > 0.0
            && elementHasSelection(element))
            return element;
    }
    return nullptr;
}

MQFlowTextView *MQFlowController::firstActiveElement() const
{
    for (MQFlowTextView *element : mElements) {
        if (element->flowIsActive() && MQParentView::superview(element))
            return element;
    }
    return nullptr;
}

// Finds the first view that shows part of the selection. If one view shows characters 0 to 99 and
// the next 100 to 199, a range at 120 with length 10 leads to the second. A caret has no length
// and intersects nothing, so it falls back to the responder, which may be null.
MQFlowTextView *MQFlowController::textViewBeginningSelection() const
{
    for (MQFlowTextView *element : mElements) {
        if (!element->flowIsActive() || !MQParentView::superview(element))
            continue;
        if (elementTextIsEmpty(element) ? element->flowIsSelected()
                                        : kit::intersection(ownCharacters(element), element->selectedRange()).length != 0)
            return element;
    }
    return mSelectionResponder;
}

// Searches from the end of the flow. With views showing 0 to 99 and 100 to 199, a range at 90 with
// length 20 ends in the second view and begins in the first.
MQFlowTextView *MQFlowController::textViewEndingSelection() const
{
    for (qsizetype i = mElements.size() - 1; i >= 0; --i) {
        MQFlowTextView *element = mElements[i];
        if (!element->flowIsActive())
            continue;
        if (elementTextIsEmpty(element) ? element->flowIsSelected()
                                        : kit::intersection(ownCharacters(element), element->selectedRange()).length != 0)
            return element;
    }
    return mSelectionResponder;
}

MQSelectionInfo MQFlowController::currentSelectionInfo() const
{
    MQSelectionInfo info;
    info.reserve(mElements.size());
    for (const MQFlowTextView *element : mElements) {
        if (!element->flowIsActive())
            continue;
        // A selected empty text is stored as length 1, a marker and not a real range. That way a
        // nonzero length means selected for both kinds of text.
        const Range range = elementTextIsEmpty(element) ? Range(0, element->flowIsSelected() ? 1 : 0)
                                                        : element->selectedRange();
        info.insert(element->flowSerialNumber(), range);
    }
    return info;
}

// Applies what currentSelectionInfo() saved, matching views by serial number. Views without an
// entry keep their state. Ranges are not clipped, so they must still fit the text they are applied
// to.
void MQFlowController::setSelectionFromInfo(const MQSelectionInfo &info)
{
    for (qsizetype i = mElements.size() - 1; i >= 0; --i) {
        MQFlowTextView *element = mElements[i];
        const auto it = info.constFind(element->flowSerialNumber());
        if (it == info.constEnd())
            continue;
        element->flowSetSelected(it->length != 0);
        // While the text is empty, the marker length 1 stops at the flag above and is not set as a
        // range. The comparison avoids setting a range that is already there.
        if (!elementTextIsEmpty(element) && isHeadView(element) && element->selectedRange() != *it)
            element->setSelectedRange(*it);
    }
}

// Selection variables.

void MQFlowController::setSelectionVars(MQFlowTextView *startView, qsizetype start, MQFlowTextView *endView,
                                        qsizetype end)
{
    mSelectionViewStart = startView;
    mSelectionStart = start;
    mSelectionViewEnd = endView;
    mSelectionEnd = end;
}

// Takes both ends from the responder, so the selection is then within one view: a range at 5 with
// length 3 gives start 5 and end 8, a caret gives the same value twice. Without a responder the
// old ends stay.
void MQFlowController::getSelectionVarsFromFirstResponder()
{
    MQFlowTextView *responder = mSelectionResponder;
    if (!responder)
        return;
    const Range range = responder->selectedRange();
    if (mSelectionViewStart == responder && mSelectionViewEnd == responder && mSelectionStart == range.location
        && mSelectionEnd == range.end())
        return;
    setSelectionVars(responder, range.location, responder, range.end());
}

// Replaces both ends by their head views and puts them in flow order. Returns true if that altered
// anything, which includes a mere switch from a later view to its head.
bool MQFlowController::normalizeSelection()
{
    MQFlowTextView *startView = headView(mSelectionViewStart);
    MQFlowTextView *endView = headView(mSelectionViewEnd);
    qsizetype start = mSelectionStart;
    qsizetype end = mSelectionEnd;
    // A missing end counts as the last (not found is the largest index).
    auto flowIndex = [this](MQFlowTextView *view) {
        const qsizetype index = indexOfElement(view);
        return index < 0 ? std::numeric_limits<qsizetype>::max() : index;
    };
    // An offset is meaningful only in its own view, so the two are swapped together. Going from
    // offset 40 in the third text to offset 10 in the first yields start 10 in the first and end
    // 40 in the third. Within one text the offsets alone are swapped.
    if (flowIndex(startView) > flowIndex(endView)) {
        std::swap(startView, endView);
        std::swap(start, end);
    } else if (startView == endView && end < start) {
        std::swap(start, end);
    }
    const bool changed = startView != mSelectionViewStart || endView != mSelectionViewEnd
                         || start != mSelectionStart || end != mSelectionEnd;
    setSelectionVars(startView, start, endView, end);
    return changed;
}

// Responder.

MQFlowTextView *MQFlowController::responder() const
{
    return mSelectionResponder;
}

void MQFlowController::flowResponderChangedTo(MQFlowTextView *view)
{
    if (view == mSelectionResponder)
        return;
    const bool had = mSelectionResponder != nullptr;
    mSelectionResponder = view;
    // Only gaining or losing a responder counts here. A change from one view to another causes
    // neither a redraw nor a call to the delegate.
    if (had != (view != nullptr)) {
        tellViewsWithSelectionsToRedraw();
        notifyDelegateSelectionChangedLater();
    }
}

void MQFlowController::forceNewResponder(MQFlowTextView *view)
{
    if (!view)
        return;
    // The head is brought into the window as well, before the view itself, because the selection
    // of the text is handled through it.
    MQFlowTextView *head = headView(view);
    if (head != view && !MQParentView::isInWindow(head)) {
        if (MQParentView *parent = head->parentView())
            parent->promoteToSubviewFromChild(head);
    }
    if (!MQParentView::isInWindow(view)) {
        if (MQParentView *parent = view->parentView()) {
            parent->promoteToSubviewFromChild(view);
            view->update();
        }
    }
    if (!view->hasFocus())
        view->becomeFirstResponder();
    // In a scene that is not active (its window is not, or it is shown in
    // no view) focus only arrives with activation; the view is the one that
    // will have the keyboard, so it is the responder already.
    if (!view->hasFocus())
        flowResponderChangedTo(view);
}

// Prefers a view that already shows a selection, then the given view if it is active and in the
// flow, then the first active one. With null nothing is picked at all, and with no candidate the
// responder stays.
void MQFlowController::pickAResponderWithDefault(MQFlowTextView *view)
{
    if (!view)
        return;
    MQFlowTextView *chosen = firstElementWithSelection();
    if (!chosen && indexOfElement(view) >= 0 && view->flowIsActive())
        chosen = view;
    if (!chosen)
        chosen = firstActiveElement();
    if (chosen)
        forceNewResponder(chosen);
}

// Selection commands.

void MQFlowController::selectAll(MQFlowTextView *sender)
{
    Q_UNUSED(sender);
    // An empty flow passes null for both ends. selectAllFrom() then changes no selection but still
    // refreshes the font panel and tells the delegate.
    selectAllFrom(mElements.isEmpty() ? nullptr : mElements.first(),
                  mElements.isEmpty() ? nullptr : mElements.last());
}

// Selects the texts from one view through another and deselects the active ones outside. If an end
// is not in the flow or the two are in reverse order, the selection stays as it is, but the
// redraw, font update and delegate call still happen.
void MQFlowController::selectAllFrom(MQFlowTextView *from, MQFlowTextView *through)
{
    const qsizetype fromIndex = indexOfElement(from);
    const qsizetype throughIndex = indexOfElement(through);
    if (fromIndex >= 0 && throughIndex >= 0 && fromIndex <= throughIndex) {
        for (qsizetype i = mElements.size() - 1; i >= 0; --i) {
            MQFlowTextView *element = mElements[i];
            if (!element->flowIsActive())
                continue;
            const bool selected = fromIndex <= i && i <= throughIndex;
            element->flowSetSelected(selected);
            if (isHeadView(element) && !elementTextIsEmpty(element)) {
                // The range is set on the head for its whole text, so the head's position decides:
                // a text whose head lies before from is deselected even if a later view of it lies
                // inside.
                const Range range(0, selected ? element->textStorage()->length() : 0);
                if (element->selectedRange() != range)
                    element->setSelectedRange(range);
            }
        }
        // Read after the loop, so the length is that of the new range.
        setSelectionVars(from, 0, through, through->selectedRange().length);
    }
    tellViewsWithSelectionsToRedraw();
    updateFontPanel();
    if (mDelegate)
        mDelegate->flowSelectionDidChange(this);
}

void MQFlowController::deselectAll()
{
    flowDeselectAllButFirstResponder();
    // The call above passes over the responder, so its range is collapsed here to a caret at its
    // start: location 5 with length 3 becomes 5 with length 0.
    if (MQFlowTextView *responder = mSelectionResponder)
        responder->setSelectedRange(Range(responder->selectedRange().location, 0));
}

void MQFlowController::flowDeselectAllButFirstResponder()
{
    for (qsizetype i = mElements.size() - 1; i >= 0; --i) {
        MQFlowTextView *element = mElements[i];
        if (!element->flowIsActive() || element == mSelectionResponder)
            continue;
        if (isHeadView(element)) {
            // An empty text has no range whose change would redraw it. The redraw is requested
            // here, while flowIsSelected() still tells the old state, since the flag is cleared
            // below.
            if (elementTextIsEmpty(element)) {
                if (element->flowIsSelected())
                    element->setNeedsDisplay(true);
            } else {
                const Range range = element->selectedRange();
                if (range.length != 0) {
                    // Setting the range redraws every view of the content.
                    element->setSelectedRange(Range(range.location, 0));
                }
            }
        }
        element->flowSetSelected(false);
    }
    notifyDelegateSelectionChangedLater();
}

// The range is set on the given view, but the responder becomes the view that shows the first
// glyph of the range, which may be a later view of the same text.
void MQFlowController::selectAndRevealInElement(MQFlowTextView *view, Range range)
{
    if (!view)
        return;
    kit::LayoutManager *manager = view->layoutManager();
    MQFlowTextView *shown = view;
    QRectF bounds;
    if (manager) {
        const Range glyphs = manager->glyphRangeForCharacterRange(range);
        if (kit::TextContainer *container = manager->textContainerForGlyphAtIndex(glyphs.location)) {
            if (MQFlowTextView *textView = MQFlowTextView::ofContainer(container))
                shown = textView;
            bounds = manager->boundingRectForGlyphRange(glyphs, container);
        }
    }
    // The responder must be in place before the others are deselected, as that step spares
    // whichever view is the responder. The new range comes last, so the deselecting can't collapse
    // it.
    forceNewResponder(shown);
    flowDeselectAllButFirstResponder();
    view->setSelectedRange(range);
    redrawSiblingTextViewsOf(view, range);
    if (mReferenceView) {
        // Leaves 30 units of room on each side, so bounds of 100 by 20 are revealed as 160 by 80.
        // The margins passed to ensureVisible() are zero because the room is already included.
        const QRectF sceneRect = MQParentView::convertRect(bounds, shown, nullptr).adjusted(-30.0, -30.0, 30.0, 30.0);
        mReferenceView->ensureVisible(sceneRect, 0, 0);
    }
    // The delegate gets this mouse-up call at once, although no mouse was involved; the selection
    // change queued by the deselecting arrives later.
    if (mDelegate)
        mDelegate->mouseUpInElement(mSelectionResponder);
}

void MQFlowController::tellViewsWithSelectionsToRedraw()
{
    for (MQFlowTextView *element : std::as_const(mElements)) {
        if (!element->flowIsActive())
            continue;
        if (elementTextIsEmpty(element) ? element->flowIsSelected()
                                        : kit::intersection(ownCharacters(element), element->selectedRange()).length != 0)
            element->setNeedsDisplay(true);
    }
}

void MQFlowController::redrawSiblingTextViewsOf(MQFlowTextView *view, Range range)
{
    if (!view)
        return;
    const QList<MQFlowTextView *> views = view->textViewsOfLayoutManager();
    for (qsizetype i = views.size() - 1; i >= 0; --i) {
        // An empty range intersects nothing, so a caret causes no redraw here.
        if (kit::intersection(ownCharacters(views[i]), range).length != 0)
            views[i]->setNeedsDisplay(true);
    }
}

// Keyboard navigation.

namespace {

// The view's own move, not handed back to the controller.
template <class Move>
Range moveDetached(MQFlowTextView *view, MQFlowController *controller, Move move)
{
    // Without a controller the view carries out the move itself, so the call doesn't come back
    // into moveThroughFlow(). The controller must be restored before anything else relies on the
    // view being in the flow.
    view->setFlowController(nullptr);
    (view->*move)();
    view->setFlowController(controller);
    return view->selectedRange();
}

} // namespace

// Lets the view make the move and continues in the neighbouring text if the caret could not get
// further. The view becomes responder before the others are deselected, so that it is the one
// spared.
void MQFlowController::moveThroughFlow(bool towardsStart, void (MQFlowTextView::*move)(), bool fromCaretOnly)
{
    MQFlowTextView *view = towardsStart ? textViewBeginningSelection() : textViewEndingSelection();
    if (!view)
        return;
    forceNewResponder(view);
    flowDeselectAllButFirstResponder();
    const Range before = view->selectedRange();
    const Range after = moveDetached(view, this, move);
    // Moving back from a caret at 0 leaves it at 0, so it has stayed. Moving forward with a range
    // at 3 of length 4 ends at 7, which is the old end; with fromCaretOnly that is a plain
    // collapse and the caret remains in this text.
    const bool stayed = after.location == (towardsStart ? before.location : before.end());
    if (stayed && (!fromCaretOnly || before.length == 0)) {
        if (towardsStart)
            moveToEndOfTextViewPreceding(view);
        else
            moveToBeginningOfTextViewFollowing(view);
    }
    // The two helpers record just the views of the new position; the offsets are filled in from
    // the responder here.
    getSelectionVarsFromFirstResponder();
}

void MQFlowController::moveBackward(MQFlowTextView *)
{
    moveThroughFlow(true, &MQFlowTextView::moveBackward, true);
}

void MQFlowController::moveForward(MQFlowTextView *)
{
    moveThroughFlow(false, &MQFlowTextView::moveForward, true);
}

void MQFlowController::moveUp(MQFlowTextView *)
{
    // Passing false lets an up or down move leave the text even when it began with a selection and
    // not a caret.
    moveThroughFlow(true, &MQFlowTextView::moveUp, false);
}

void MQFlowController::moveDown(MQFlowTextView *)
{
    moveThroughFlow(false, &MQFlowTextView::moveDown, false);
}

// Puts the caret behind the last character of the nearest earlier active text, at 12 for a text of
// 12 characters. Returns false and moves nothing if there is none, so the caret stays at the start
// of the flow.
bool MQFlowController::moveToEndOfTextViewPreceding(MQFlowTextView *view)
{
    const qsizetype index = indexOfElement(view);
    if (index < 0)
        return false;
    // The views before this one that show the same text are not a preceding
    // text: the move continues in the content before it.
    const MQFlowTextView *ownHead = headView(view);
    for (qsizetype i = index - 1; i >= 0; --i) {
        MQFlowTextView *element = mElements[i];
        if (!element->flowIsActive() || !isHeadView(element) || element == ownHead)
            continue;
        forceNewResponder(element);
        element->setSelectedRange(Range(element->textStorage() ? element->textStorage()->length() : 0, 0));
        element->flowSetSelected(false);
        mSelectionViewStart = element;
        mSelectionViewEnd = element;
        return true;
    }
    return false;
}

bool MQFlowController::moveToBeginningOfTextViewFollowing(MQFlowTextView *view)
{
    const qsizetype index = indexOfElement(view);
    if (index < 0)
        return false;
    const MQFlowTextView *ownHead = headView(view);
    // Later views of the same text are passed over because they are not heads, so the search ends
    // at the start of a different text.
    for (qsizetype i = index + 1; i < mElements.size(); ++i) {
        MQFlowTextView *element = mElements[i];
        if (!element->flowIsActive() || !isHeadView(element) || element == ownHead)
            continue;
        forceNewResponder(element);
        element->setSelectedRange(Range(0, 0));
        element->flowSetSelected(false);
        mSelectionViewStart = element;
        mSelectionViewEnd = element;
        return true;
    }
    return false;
}

void MQFlowController::flowScrollHome()
{
    if (!mReferenceView)
        return;
    const QRectF frame = mReferenceView->sceneRect();
    // A strip one unit high at the top edge is enough to bring the view to the top; asking for the
    // whole scene would not name an edge.
    mReferenceView->ensureVisible(QRectF(frame.x(), frame.y(), frame.width(), 1.0), 0, 0);
}

void MQFlowController::flowScrollEnd()
{
    if (!mReferenceView)
        return;
    const QRectF frame = mReferenceView->sceneRect();
    // The strip is the last unit of the scene: with y 0 and height 1000 it covers 999 to 1000.
    mReferenceView->ensureVisible(QRectF(frame.x(), frame.y() + frame.height() - 1.0, frame.width(), 1.0), 0, 0);
}

// Font panel.

void MQFlowController::updateFontPanel()
{
    // The loop looks at heads alone, so the responder is represented by its head. Carets in other
    // texts are ignored; only their selections contribute a font.
    const MQFlowTextView *responderHead = headView(mSelectionResponder);
    QFont font;
    bool known = false;
    bool multiple = false;
    for (const MQFlowTextView *element : std::as_const(mElements)) {
        if (multiple)
            break;
        if (!element->flowIsActive() || !isHeadView(element))
            continue;
        const Range range = element->selectedRange();
        if (element != responderHead && range.length == 0)
            continue;
        const kit::TextStorage *storage = element->textStorage();
        if (!storage)
            continue;
        if (range.length == 0) {
            // A caret supplies a font only if no earlier text has done so. It takes the character
            // after it, or the last one at the end of the text: with 10 characters and the caret
            // at 10, index 9 is read.
            if (storage->length() != 0 && !known) {
                const qsizetype at = range.location >= storage->length() ? range.location - 1 : range.location;
                const QVariant value = storage->attribute(kit::FontAttributeName, at);
                if (value.canConvert<QFont>()) {
                    font = value.value<QFont>();
                    known = true;
                }
            }
            continue;
        }
        qsizetype at = range.location;
        while (at < range.end()) {
            Range run;
            const QVariant value = storage->attributedString().attribute(kit::FontAttributeName, at, &run, range);
            // Steps ahead by one character if no run is reported; otherwise at would not advance
            // and the loop would not end.
            if (run.length <= 0)
                run = Range(at, 1);
            // Runs without a font are skipped and don't count as a difference.
            if (value.canConvert<QFont>()) {
                const QFont runFont = value.value<QFont>();
                if (!known) {
                    font = runFont;
                    known = true;
                } else if (runFont != font) {
                    // One differing font settles the answer. The break leaves this text, and the
                    // check at the top of the outer loop stops the rest.
                    multiple = true;
                    break;
                }
            }
            at = run.end();
        }
    }
    // An invalid variant says that no font was found. With several fonts the first one found is
    // sent, together with the flag.
    emit selectedFontChanged(known ? QVariant::fromValue(font) : QVariant(), multiple);
}

// Coalesced re-layout and the per-entry layout options: any number of
// re-layout requests in one pass of the event loop give one re-layout at the
// start of the next; each option toggles one entry, with undo.

#include "document/PFDocument.h"

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "document/PFOptionsController.h"
#include "kit/strings/LocalizedStrings.h"
#include "kit/undo/UndoManager.h"
#include "layout/pages/PFLayoutController.h"
#include "util/PFProgressController.h"

#include <QPointer>
#include <QProgressBar>
#include <QTimer>

namespace {

// How long the progress panel of an options change stays after the work.
constexpr int kProgressEndDelayMs = 250;

// Turns one option's state before and after the sheet into an order for the entries. No value
// means leave the option as each entry has it: nothing was changed, or the end state is Mixed and
// so names no single value. From Mixed to On gives true and from On to Mixed gives no value; any
// other changed end state gives false.
std::optional<bool> changedState(int start, int end)
{
    if (start == end || end == PFOptionsController::Mixed)
        return std::nullopt;
    return end == PFOptionsController::On;
}

} // namespace

void PFDocument::setNeedsLayout()
{
    // The timer is made on the first request and belongs to the document. With a zero interval it
    // fires once control is back in the event loop, after the caller has finished its changes.
    if (!mRelayoutTimer) {
        mRelayoutTimer = new QTimer(this);
        mRelayoutTimer->setSingleShot(true);
        mRelayoutTimer->setInterval(0);
        connect(mRelayoutTimer, &QTimer::timeout, this, &PFDocument::doLayoutCallback);
    }
    // A pending timer already covers this request, because the layout reads the state as it is
    // when the timer fires.
    if (!mRelayoutTimer->isActive())
        mRelayoutTimer->start();
}

void PFDocument::doLayoutCallback()
{
    // Stopping first lets a direct call absorb a pending request. A request made during the layout
    // below starts the timer afresh and is not lost.
    if (mRelayoutTimer)
        mRelayoutTimer->stop();
    if (mLayout)
        mLayout->relayOutRootTablesNeedingDisplay();
    // Has to follow the table layout, since the strip is rebuilt from the layout's page count and
    // page images.
    layoutThumbnails();
}

// Marks the document changed and registers the undo; the caller flips the value itself. Flipping
// twice restores it, so the undo is the same toggle, which registers its own reverse when it runs.
void PFDocument::toggleEntryOption(PFEntry *entry, void (PFDocument::*toggle)(PFEntry *))
{
    updateChangeCount(ChangeDone);
    if (mUndoManager) {
        // The undo action keeps neither the document nor the entry alive, and does nothing once
        // either is gone.
        QPointer<PFDocument> self(this);
        std::weak_ptr<PFEntry> weak = entryRef(entry);
        mUndoManager->registerUndo(this, [self, weak, toggle] {
            if (const PFEntryRef again = weak.lock(); again && self)
                (self->*toggle)(again.get());
        });
    }
}

void PFDocument::newPageToggleForEntry(PFEntry *entry)
{
    // Checked before the undo is registered, so an entry outside the list neither marks the
    // document changed nor leaves an undo step.
    if (indexOfEntry(entry) < 0)
        return;
    toggleEntryOption(entry, &PFDocument::newPageToggleForEntry);
    entry->setStartsOnNewPage(!entry->startsOnNewPage());
    setNeedsLayout();
}

void PFDocument::autosizeToggleForEntry(PFEntry *entry)
{
    if (indexOfEntry(entry) < 0)
        return;
    toggleEntryOption(entry, &PFDocument::autosizeToggleForEntry);
    entry->setAutosizeOverride(!entry->autosizeOverride());
    setNeedsLayout();
}

void PFDocument::suppressBackgroundsToggleForEntry(PFEntry *entry)
{
    if (indexOfEntry(entry) < 0)
        return;
    toggleEntryOption(entry, &PFDocument::suppressBackgroundsToggleForEntry);
    // The layout redraws the table's pages at once; nothing moves.
    entry->setSuppressBackgrounds(!entry->suppressBackgrounds());
}

// Goes through the toggles, so each real change gets its own undo; an entry that already has the
// wanted value is left untouched.
void PFDocument::applyEntryOptionStates(const QList<PFEntryRef> &entries, const EntryOptionStates &states,
                                        bool showProgress)
{
    QProgressBar *indicator = nullptr;
    if (showProgress) {
        PFProgressController *progress = PFProgressController::sharedInstance();
        progress->invokeWithTaskTitle(kit::localizedString(QStringLiteral("LayingOutContent")),
                                      kit::localizedString(QStringLiteral("RelayingOutXItems")).arg(entries.size()),
                                      mWindow);
        indicator = progress->indicator();
        indicator->setRange(0, int(entries.size()));
        indicator->setValue(0);
    }

    for (const PFEntryRef &ref : entries) {
        PFEntry *entry = ref.get();
        if (indicator) {
            indicator->setValue(indicator->value() + 1);
            // Painted at once, because this loop does not return to the event loop between
            // entries.
            indicator->repaint();
        }
        // The list may have changed under a sheet: only entries still in
        // it, and rendered, change.
        if (!entry || indexOfEntry(entry) < 0 || !entry->isRendered())
            continue;
        // The option is the opposite of the entry's flag: if flowing is wanted (true) and the
        // entry starts on a new page, !true differs from true and the flag is toggled off.
        if (states.flowFromPrevious && !entry->startsOnNewPage() != *states.flowFromPrevious)
            newPageToggleForEntry(entry);
        if (entry->sourceType() != PFEntry::SourceWebPage)
            continue;
        if (states.suppressBackgrounds && entry->suppressBackgrounds() != *states.suppressBackgrounds)
            suppressBackgroundsToggleForEntry(entry);
        if (states.fitToPage && entry->autosizeOverride() != *states.fitToPage)
            autosizeToggleForEntry(entry);
    }

    if (indicator) {
        indicator->setRange(0, 0); // indeterminate, animating
        indicator->repaint();
        // Only the panel shown here is ended: one that another task shows
        // in the meantime stays.
        performAfterDelay(kProgressEndDelayMs, "endProgress", [] {
            PFProgressController *panel = PFProgressController::sharedInstance();
            if (panel->isInUse())
                panel->endProgress();
        });
    }
}

PFOptionsController *PFDocument::optionsController()
{
    if (!mOptionsController)
        mOptionsController = new PFOptionsController(this, mWindow);
    return mOptionsController;
}

void PFDocument::doShowEditOptionsSheet()
{
    const QList<PFEntryRef> entries = selectedEntries();
    if (entries.isEmpty())
        return;
    PFOptionsController *sheet = optionsController();
    if (!sheet->doSheetForEntries(entries))
        return;
    EntryOptionStates states;
    states.fitToPage = changedState(sheet->startFitToPageState(), sheet->endFitToPageState());
    states.suppressBackgrounds =
        changedState(sheet->startSuppressBackgroundState(), sheet->endSuppressBackgroundState());
    states.flowFromPrevious = changedState(sheet->startFlowFromPreviousState(), sheet->endFlowFromPreviousState());
    if (!states.fitToPage && !states.suppressBackgrounds && !states.flowFromPrevious)
        return;
    // Progress is shown only for two or more entries.
    applyEntryOptionStates(entries, states, entries.size() > 1);
    // The toggles only ask for a layout on the next pass, so this one shows the result now. The
    // pending callback still runs and rebuilds the thumbnails.
    if (mLayout)
        mLayout->relayOutRootTablesNeedingDisplay();
}

void PFDocument::doShowGetInfoSheet(QObject *)
{
    if (isBrowserShown()) {
        if (mBrowser)
            mBrowser->doInfoSheet();
        return;
    }
    doShowEditOptionsSheet();
}

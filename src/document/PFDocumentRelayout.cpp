// Coalesced re-layout and the per-entry layout options: any number of
// re-layout requests in one pass of the event loop give one re-layout at the
// start of the next; each option toggles one entry, with undo.

#include "document/PFDocument.h"

#include "document/PFEntry.h"
#include "kit/undo/UndoManager.h"
#include "layout/pages/PFLayoutController.h"

#include <QPointer>
#include <QTimer>

void PFDocument::setNeedsLayout()
{
    if (!mRelayoutTimer) {
        mRelayoutTimer = new QTimer(this);
        mRelayoutTimer->setSingleShot(true);
        mRelayoutTimer->setInterval(0);
        connect(mRelayoutTimer, &QTimer::timeout, this, &PFDocument::doLayoutCallback);
    }
    if (!mRelayoutTimer->isActive())
        mRelayoutTimer->start();
}

void PFDocument::doLayoutCallback()
{
    if (mRelayoutTimer)
        mRelayoutTimer->stop();
    if (mLayout)
        mLayout->relayOutRootTablesNeedingDisplay();
}

void PFDocument::toggleEntryOption(PFEntry *entry, void (PFDocument::*toggle)(PFEntry *))
{
    updateChangeCount(ChangeDone);
    if (mUndoManager) {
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

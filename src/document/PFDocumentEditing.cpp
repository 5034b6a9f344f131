// The document's side of editing the laid-out text: what the layout reports
// of clicks, edits and selection changes, and the commands of the edit bar
// and of the Edit menu that act on the layout's text (the window performs
// the Format menu's on the text view that has the keyboard).

#include "document/PFDocument.h"

#include <QAbstractButton>
#include <QAction>
#include <QToolButton>

#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/text/MQFlowController.h"

// What the layout reports --------------------------------------------------------

void PFDocument::mouseClickInLayoutAtIndex(int index)
{
    // Rows and layout indices differ, because an entry without a table in the layout has a row but
    // no index. With rows A (no table), B and C, a click at layout index 1 therefore selects row
    // 2.
    for (qsizetype i = 0; i < mEntries.size(); ++i) {
        if (indexInLayoutOfEntry(mEntries.at(i).get()) != index)
            continue;
        // The click is in the layout already: selecting the entry must not
        // scroll the layout to its top.
        _reactToSelectionChanges = false;
        setSelectedEntryIndex(int(i));
        _reactToSelectionChanges = true;
        // Only the layout's own scrolling was held back; the entries table still has to bring the
        // newly selected row into view.
        scrollEntriesTableToFirstSelectedEntry();
        return;
    }
}

// The document counts as changed and the search is refreshed for each report, even when no entry
// has a table at this index. The loop only serves the mark in the edited column.
void PFDocument::editedItemInLayoutAtIndex(int index)
{
    updateChangeCount(ChangeDone);
    refreshSearchIfLayoutIsSource();
    for (qsizetype i = mEntries.size() - 1; i >= 0; --i) {
        PFEntry *entry = mEntries.at(i).get();
        if (indexInLayoutOfEntry(entry) != index)
            continue;
        // Only the first edit sets the mark and reloads the table; later edits of the same entry
        // leave the table alone.
        if (!entry->hasBeenEdited()) {
            entry->setHasBeenEdited(true);
            entryNeedsDisplay(entry);
        }
        return;
    }
}

void PFDocument::layoutSelectionChanged(PFLayoutController *controller)
{
    Q_UNUSED(controller);
    validateInterfaceForCurrentSelection();
}

// Commands -----------------------------------------------------------------------

void PFDocument::setUpEditBar()
{
    // Meant to run once for a window: a second call would connect the buttons again, and one click
    // on the highlight button would then toggle twice. A button the window lacks is passed over.
    PFDocumentWindow *window = mWindow;
    if (!window)
        return;
    if (window->isolateButton)
        connect(window->isolateButton, &QAbstractButton::clicked, this, [this] { doCrop(this); });
    if (window->stripColorButton)
        connect(window->stripColorButton, &QAbstractButton::clicked, this, [this] { stripColor(this); });
    if (window->highlightBackgroundButton)
        connect(window->highlightBackgroundButton, &QAbstractButton::clicked, this, [this] { highlightToggle(this); });
}

// Needs the layout in view rather than the browser, and a responder in its flow controller.
// stripColor and validateEditingCommand both ask here, so the command is enabled for the same
// target it will act on.
bool PFDocument::layoutTextHasKeyboard() const
{
    if (isBrowserShown() || !mLayout)
        return false;
    MQFlowController *flow = mLayout->flowController();
    return flow && flow->responder();
}

void PFDocument::doCrop(QObject *sender)
{
    Q_UNUSED(sender);
    if (mLayout)
        mLayout->doIsolateSelection();
}

void PFDocument::insertPageforagerPageBreak(QObject *sender)
{
    Q_UNUSED(sender);
    if (mLayout)
        mLayout->doInsertPageBreak();
}

// One command serves both directions: if the layout reports highlighted text in the selection the
// highlight is taken off, otherwise it is put on.
void PFDocument::highlightToggle(QObject *sender)
{
    Q_UNUSED(sender);
    if (!mLayout)
        return;
    if (mLayout->hasHighlightedTextSelected())
        mLayout->removeHighlightFromSelection();
    else
        mLayout->addHighlightToSelection();
}

void PFDocument::stripColor(QObject *sender)
{
    Q_UNUSED(sender);
    if (!mLayout)
        return;
    // With the keyboard in the text, the command means the selected text and nothing else.
    // Otherwise it means the whole tables of the entries selected in the list.
    if (layoutTextHasKeyboard()) {
        mLayout->stripColorFromSelection();
        return;
    }
    const QList<PFEntryRef> selected = selectedEntries();
    for (qsizetype i = selected.size() - 1; i >= 0; --i) {
        PFRootTable *table = selected.at(i)->bodyRootTable().get();
        // A selected entry may have no root table yet, or hold one that is not in the layout at
        // the moment; both are passed over.
        if (table && mLayout->indexOfRootTable(table) != PFLayout::NotFound_k)
            mLayout->stripColorFromRootTable(table);
    }
}

void PFDocument::orderFrontFontPanel(QObject *sender)
{
    Q_UNUSED(sender);
    // Both the layout and its flow controller may be absent, and the command then does nothing.
    // validateEditingCommand disables it in the same cases, and also while the browser is shown.
    if (MQFlowController *flow = mLayout ? mLayout->flowController() : nullptr)
        flow->orderFrontFontPanel();
}

void PFDocument::orderFrontColorPanel(QObject *sender)
{
    Q_UNUSED(sender);
    if (MQFlowController *flow = mLayout ? mLayout->flowController() : nullptr)
        flow->orderFrontColorPanel();
}

// Validation ---------------------------------------------------------------------

bool PFDocument::validateEditingCommand(const QByteArray &command)
{
    if (command == "orderFrontFontPanel" || command == "orderFrontColorPanel")
        return !isBrowserShown() && mLayout && mLayout->flowController();
    if (command == "stripColor") {
        if (isBrowserShown() || !mLayout)
            return false;
        // Follows the two branches of stripColor: selected text counts when the layout has the
        // keyboard, selected rows when it does not.
        return layoutTextHasKeyboard() ? mLayout->hasSelection() : !selectedEntryIndices().isEmpty();
    }
    // Only the commands named above have conditions here; other names are answered with yes.
    return true;
}

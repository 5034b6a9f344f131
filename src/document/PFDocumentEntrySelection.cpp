// The selected entries (the selected rows of the entries table), stopping
// entries that are still loading, reloading entries, and links clicked in
// the laid-out document.

#include "document/PFDocument.h"

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "kit/strings/LocalizedStrings.h"
#include "kit/undo/UndoManager.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "util/MQUtility.h"

#include <QAbstractItemModel>
#include <QDesktopServices>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTableView>

#include <algorithm>

namespace {

// The key passes through fromLatin1, so keys have to stay plain Latin-1 literals.
QString text(const char *key)
{
    return kit::localizedString(QString::fromLatin1(key));
}

} // namespace

// The entries table ----------------------------------------------------------------

QTableView *PFDocument::entriesTableView() const
{
    // A table given to setEntriesTableForSelection wins over the window's own one. With neither,
    // the result is null, which callers have to test for.
    return mEntriesTableForSelection ? mEntriesTableForSelection.data()
                                     : (mWindow ? mWindow->theEntriesTable : nullptr);
}

void PFDocument::setEntriesTableForSelection(QTableView *table)
{
    mEntriesTableForSelection = table;
}

// Sets both cached counts to -1, which numberOfSelectedReloadableEntries and
// numberOfSelectedLoadingEntries read as "not counted yet", and then validates the interface. The
// order matters: a validation that asks for the counts must get fresh ones. The setters below call
// this themselves after changing the selection.
void PFDocument::selectionChangedHere()
{
    _cacheNumSelectedLoadingEntries = -1;
    _cacheNumSelectedReloadableEntries = -1;
    validateInterfaceForCurrentSelection();
}

// Selection ------------------------------------------------------------------------

QList<int> PFDocument::selectedEntryIndices() const
{
    QList<int> indices;
    const QTableView *table = entriesTableView();
    if (!table || !table->selectionModel())
        return indices;
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    // Rows beyond the end of mEntries are dropped, so callers may pass an index from the result
    // straight to mEntries.at().
    for (const QModelIndex &row : rows) {
        if (row.row() >= 0 && row.row() < mEntries.size())
            indices.append(row.row());
    }
    // The selection model promises no order for its rows. Sorting makes first() the topmost
    // selected entry, which scrolling and the feedback sheet rely on, and puts duplicates side by
    // side for unique: 4, 1, 4 becomes 1, 4.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

QList<PFEntryRef> PFDocument::selectedEntries() const
{
    QList<PFEntryRef> entries;
    for (int index : selectedEntryIndices())
        entries.append(mEntries.at(index));
    return entries;
}

// Replaces the whole selection; an empty list clears it. Without a table nothing can be selected,
// but the cached counts are still reset at the end.
void PFDocument::setSelectedEntryIndices(const QList<int> &indices)
{
    QTableView *table = entriesTableView();
    if (table && table->selectionModel() && table->model()) {
        QAbstractItemModel *model = table->model();
        const int lastColumn = qMax(0, model->columnCount() - 1);
        QItemSelection selection;
        for (qsizetype i = indices.size() - 1; i >= 0; --i) {
            const int row = indices.at(i);
            // Rows outside the model are skipped one by one, so a stale index does not spoil the
            // others: in a table of 3 rows the list 1, 7 still selects row 1.
            if (row < 0 || row >= model->rowCount())
                continue;
            selection.select(model->index(row, 0), model->index(row, lastColumn));
        }
        table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Moves the current row to the first index of the list. NoUpdate keeps this step from
        // changing the selection just made.
        if (!indices.isEmpty() && !selection.isEmpty())
            table->selectionModel()->setCurrentIndex(model->index(indices.first(), 0), QItemSelectionModel::NoUpdate);
    }
    selectionChangedHere();
}

// Entries the document does not hold have a negative index and are left out. If none is found the
// list is empty and the selection is cleared, unlike setSelectedEntry, which then leaves the
// selection alone.
void PFDocument::setSelectedEntries(const QList<PFEntryRef> &entries)
{
    QList<int> indices;
    for (const PFEntryRef &entry : entries) {
        const int index = indexOfEntry(entry.get());
        if (index >= 0)
            indices.append(index);
    }
    setSelectedEntryIndices(indices);
}

void PFDocument::selectAllEntries()
{
    if (QTableView *table = entriesTableView())
        table->selectAll();
    selectionChangedHere();
}

void PFDocument::setSelectedEntryIndex(int index)
{
    setSelectedEntryIndices({index});
}

void PFDocument::setSelectedEntry(const PFEntry *entry)
{
    const int index = indexOfEntry(entry);
    if (index >= 0)
        setSelectedEntryIndex(index);
}

// An index that is selected already changes nothing and resets no count. Otherwise the whole
// selection is set again with the new index at the end of the list, so the current row goes to the
// topmost entry selected before, or to the new one if there was none.
void PFDocument::addSelectedEntryIndex(int index)
{
    QList<int> indices = selectedEntryIndices();
    if (indices.contains(index))
        return;
    indices.append(index);
    setSelectedEntryIndices(indices);
}

void PFDocument::addSelectedEntry(const PFEntry *entry)
{
    const int index = indexOfEntry(entry);
    if (index >= 0)
        addSelectedEntryIndex(index);
}

// Removing one occurrence is enough, because selectedEntryIndices returns no duplicates.
void PFDocument::deselectEntryIndex(int index)
{
    QList<int> indices = selectedEntryIndices();
    if (!indices.removeOne(index))
        return;
    setSelectedEntryIndices(indices);
}

void PFDocument::deselectEntry(const PFEntry *entry)
{
    const int index = indexOfEntry(entry);
    if (index >= 0)
        deselectEntryIndex(index);
}

int PFDocument::numberOfSelectedEntries() const
{
    return int(selectedEntryIndices().size());
}

// Counts when the cache is negative and keeps the result until selectionChangedHere or
// doReloadEntriesWithIndices resets it. Web pages count once they are rendered, the other three
// kinds in the switch as they are: a file, a rendered page and an unrendered page selected
// together give 2.
int PFDocument::numberOfSelectedReloadableEntries()
{
    if (_cacheNumSelectedReloadableEntries < 0) {
        _cacheNumSelectedReloadableEntries = 0;
        const QList<PFEntryRef> entries = selectedEntries();
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            const PFEntryRef &entry = entries.at(i);
            switch (entry->sourceType()) {
            case PFEntry::SourceFile:
            case PFEntry::SourceContents:
            case PFEntry::SourceBibliography: ++_cacheNumSelectedReloadableEntries; break;
            case PFEntry::SourceWebPage:
                if (entry->isRendered())
                    ++_cacheNumSelectedReloadableEntries;
                break;
            default: break;
            }
        }
    }
    return _cacheNumSelectedReloadableEntries;
}

// Cached in the same way. Both counts ask isRendered(), so a selected web page falls into one or
// the other, not into both.
int PFDocument::numberOfSelectedLoadingEntries()
{
    if (_cacheNumSelectedLoadingEntries < 0) {
        _cacheNumSelectedLoadingEntries = 0;
        const QList<PFEntryRef> entries = selectedEntries();
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            if (entries.at(i)->sourceType() == PFEntry::SourceWebPage && !entries.at(i)->isRendered())
                ++_cacheNumSelectedLoadingEntries;
        }
    }
    return _cacheNumSelectedLoadingEntries;
}

void PFDocument::selectPreviousEntry(QObject *sender)
{
    Q_UNUSED(sender);
    if (browserTabActive() && mBrowser)
        mBrowser->goBack();
}

void PFDocument::selectNextEntry(QObject *sender)
{
    Q_UNUSED(sender);
    if (browserTabActive() && mBrowser)
        mBrowser->goForward();
}

// Goes from the table to its entry and from there to the entry's index. A null table, a table
// without an entry and an entry that is not selected give false.
bool PFDocument::isEntrySelectedForBodyTableObject(PFRootTable *table)
{
    if (!table)
        return false;
    const PFEntry *entry = entryForBodyTableObject(table);
    return entry && selectedEntryIndices().contains(indexOfEntry(entry));
}

void PFDocument::scrollDocumentViewToFirstSelectedEntry()
{
    const QList<int> indices = selectedEntryIndices();
    if (indices.isEmpty() || !mLayout)
        return;
    // Positions in mEntries and in the layout can differ, because an entry without a body table
    // has no place in the layout. NotFound_k means there is nothing to scroll to.
    const int index = indexInLayoutOfEntry(mEntries.at(indices.first()).get());
    if (index != PFLayout::NotFound_k)
        mLayout->scrollDocumentToRootTableIndex(index);
}

// Stopping -------------------------------------------------------------------------

void PFDocument::stopSelectedEntriesLoading()
{
    const QList<int> indices = selectedEntryIndices();
    if (indices.isEmpty())
        return;
    // Removal waits until the loop is done, because it shifts the later entries: with 2 and 3
    // selected, removing entry 2 at once would make index 3 name the entry that was at 4.
    QList<PFEntryRef> setAside;
    for (int index : indices) {
        const PFEntryRef entry = mEntries.at(index);
        switch (entry->status()) {
        // An entry in this state has its load stopped and keeps its place in the list. One in
        // StatusNotLoaded is stopped and also removed.
        case PFEntry::StatusLoading:
            if (mBrowser)
                mBrowser->stopLoadingURL(entry->address());
            break;
        case PFEntry::StatusNotLoaded:
            if (mBrowser)
                mBrowser->stopLoadingURL(entry->address());
            setAside.append(entry);
            break;
        default: break;
        }
    }
    if (setAside.isEmpty())
        return;
    for (const PFEntryRef &entry : std::as_const(setAside))
        removeEntry(entry.get(), false);
    entryNeedsDisplay(nullptr);
}

// Reloading ------------------------------------------------------------------------

void PFDocument::askShouldReloadSelectedEntries()
{
    const QList<PFEntryRef> entries = selectedEntries();
    const int n = int(entries.size());
    if (n == 0)
        return;
    bool edited = false;
    for (qsizetype i = entries.size() - 1; i >= 0 && !edited; --i)
        edited = entries.at(i)->hasBeenEdited();
    QString title;
    QString message;
    if (!edited) {
        title = text(n == 1 ? "ReloadSingleTitle" : "ReloadMultipleTitle");
        message = text("ReloadUneditedMessage");
    } else if (n == 1) {
        title = text("ReloadEditedSingleTitle");
        message = text("ReloadEditedSingleMessage");
    } else {
        title = text("ReloadEditedMultipleTitle");
        message = text("ReloadEditedMultipleMessage").arg(n);
    }
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), title, QMessageBox::NoButton, mWindow);
    box->setObjectName(QStringLiteral("reloadQuestion"));
    box->setInformativeText(message);
    QPushButton *reload = box->addButton(text("ReloadOKButton"), QMessageBox::AcceptRole);
    box->addButton(text("ReloadCancelButton"), QMessageBox::RejectRole);
    box->setDefaultButton(reload);
    // Without a window the box has no parent to be modal to, so it blocks the whole application
    // instead.
    box->setWindowModality(mWindow ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<PFDocument> self(this);
    // The answer arrives here later, since open() returns at once. Any way of closing the box
    // other than the reload button gives 0, which reloadSheetDidEnd ignores.
    connect(box, &QMessageBox::finished, this, [self, box, reload] {
        if (self)
            self->reloadSheetDidEnd(box->clickedButton() == static_cast<QAbstractButton *>(reload) ? 1 : 0);
    });
    box->open();
}

// Starts the reload after 100 ms and the clearing of the undo actions after 200 ms, so that the
// clearing comes second and also takes whatever the reload left there. The selection is read when
// the reload starts, not when the question was answered.
void PFDocument::reloadSheetDidEnd(int returnCode)
{
    if (returnCode != 1)
        return;
    QPointer<PFDocument> self(this);
    performAfterDelay(100, "doReloadEntriesWithIndices", [self] {
        if (self)
            self->doReloadEntriesWithIndices(self->selectedEntryIndices());
    });
    performAfterDelay(200, "clearAllUndos", [self] {
        if (self)
            self->clearAllUndos();
    });
}

// The set-aside entries, their placement, the undo actions and the layout's inactive content are
// dropped together, because an undo action that outlived the entries it brings back would have
// nothing to restore.
void PFDocument::clearAllUndos()
{
    mDeactivatedEntries.clear();
    mDeactivatedEntryPlacement.clear();
    if (mUndoManager)
        mUndoManager->removeAllActions();
    if (mLayout)
        mLayout->removeInactiveContent();
}

void PFDocument::doReloadEntriesWithIndices(const QList<int> &indices)
{
    bool relayoutDue = false;
    for (int index : indices) {
        if (index < 0 || index >= mEntries.size())
            continue;
        PFEntryRef entry = mEntries.at(index);
        switch (entry->sourceType()) {
        case PFEntry::SourceFile: {
            // The path is brought up to date first, in case the file has moved. An empty address
            // afterwards means there is nothing to read, and the old entry stays.
            entry->updatePathFromAlias();
            if (entry->address().isEmpty())
                break;
            // The fresh entry is made before the old one is touched, so a file that gives no entry
            // leaves the old one standing. The old entry marks the place for the new one, hence
            // the insertion before the removal. One in and one out keeps the remaining indices
            // valid.
            if (PFEntryRef fresh = createEntryFromFilePath(entry->address())) {
                insertEntry(fresh, entry.get());
                removeEntry(entry.get(), false);
                entry = fresh;
            }
            break;
        }
        case PFEntry::SourceWebPage:
            // A web page keeps its entry and gives up its layout. If there was no layout to
            // remove, the page is neither reset nor queued for loading again.
            if (removeLayoutOfEntry(entry.get())) {
                entry->reload();
                if (mBrowser)
                    mBrowser->addURLForLoading(entry->address(), entry.get());
                relayoutDue = true;
            }
            break;
        case PFEntry::SourceContents:
        case PFEntry::SourceBibliography:
            // Made again in its place, with today's page numbers and entries.
            if (PFEntry *rebuilt = rebuildGeneratedEntry(entry.get())) {
                entry = entryRef(rebuilt);
                relayoutDue = true;
            }
            break;
        default:
            break;
        }
        // Where a replacement was made, entry names it by now, so the update goes to the new entry
        // and not to the removed one.
        entryNeedsDisplay(entry.get());
    }
    // A reload can turn a rendered page into a loading one without any change of the selection, so
    // the counts are reset here.
    _cacheNumSelectedLoadingEntries = -1;
    _cacheNumSelectedReloadableEntries = -1;
    performEntryMaintenance();
    if (relayoutDue && mLayout)
        mLayout->relayOutRootTablesNeedingDisplay();
}

// Links clicked in the layout ------------------------------------------------------

PFDocument::LinkDisposition PFDocument::dispositionOfLink(const QUrl &url)
{
    // A relative URL has an empty scheme and ends as LinkIgnored.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file"))
        return LinkToBrowser;
    if (scheme == QLatin1String("mailto"))
        return LinkToDesktop;
    return LinkIgnored;
}

void PFDocument::didClickLinkURL(const QUrl &url)
{
    // A page's links are the page's to choose: only what a browser shows
    // goes to the browser, mail addresses go to the desktop's mail program,
    // and nothing else ("javascript:", custom schemes of other programs)
    // is followed.
    switch (dispositionOfLink(url)) {
    case LinkIgnored: return;
    case LinkToDesktop: QDesktopServices::openUrl(url); return;
    case LinkToBrowser: break;
    }
    // The fragment is cut off for the comparison, so a link ending in #notes finds the entry of
    // the page itself, and notes is then revealed inside it.
    const QString target = MQUtility::URLWithoutFragment(url).toString(QUrl::FullyEncoded);
    for (const PFEntryRef &entry : std::as_const(mEntries)) {
        if (entry->address() != target)
            continue;
        // The selection has to be set first, because scrollDocumentViewToFirstSelectedEntry takes
        // its target from it.
        setSelectedEntry(entry.get());
        scrollEntriesTableToEntryIndex(indexOfEntry(entry.get()));
        if (url.fragment().isEmpty()) {
            scrollDocumentViewToFirstSelectedEntry();
            moveInsertionPointToTopOfEntry(entry.get());
        } else if (mLayout) {
            mLayout->revealFragmentPosition(url.fragment(), entry->bodyRootTable().get());
        }
        return;
    }
    if (hasBrowserView())
        browserActivate(this);
    if (mBrowser)
        mBrowser->goToURLOnlyCaptureNewIfNecessary(url);
}

// The document's entries: making them from captured pages, addresses and
// files, keeping them in list order, putting their rendered tables into the
// layout at the place that keeps the layout in that order, and taking them
// out again (removal with undo, deactivation while an edit has emptied
// them).

#include "document/PFDocument.h"

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "document/PFFileEntryReader.h"
#include "document/PFPageLoader.h"
#include "kit/undo/UndoManager.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "page/capture/MQHTMLObject.h"
#include "page/capture/MQHTTPObject.h"
#include "page/table/MQTableObject.h"
#include "util/MQUtility.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QUrl>

namespace {

// Every status change of a page the document made is reported.
constexpr qint32 kAllStatusChanges = 0x7FFF;

// Tries the desktop theme first, then the style's file icon. The style is asked only when the
// application object is a QApplication, since a program without widgets has none; the result is
// then a null image.
QImage defaultEntryIcon()
{
    QIcon icon = QIcon::fromTheme(QStringLiteral("text-html"));
    if (icon.isNull() && qobject_cast<QApplication *>(QCoreApplication::instance()))
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon.isNull() ? QImage() : icon.pixmap(32, 32).toImage();
}

// A null entry counts as not being a web entry, so callers need no check of their own.
bool isWebEntry(const PFEntry *entry)
{
    return entry && entry->sourceType() == PFEntry::SourceWebPage;
}

} // namespace

// Look-ups ---------------------------------------------------------------------

int PFDocument::indexOfEntry(const PFEntry *entry) const
{
    // Null and entries outside the list both give -1. insertEntry relies on this: a null "before"
    // comes out as -1 and means "append".
    if (!entry)
        return -1;
    for (qsizetype i = 0; i < mEntries.size(); ++i) {
        if (mEntries.at(i).get() == entry)
            return int(i);
    }
    return -1;
}

// Turns a plain pointer into the list's shared reference, for callers that must keep the entry
// alive after it leaves the list. Gives null for an entry that is not in the list.
PFEntryRef PFDocument::entryRef(const PFEntry *entry) const
{
    const int index = indexOfEntry(entry);
    return index < 0 ? nullptr : mEntries.at(index);
}

PFEntry *PFDocument::entryForBodyTableObject(const PFRootTable *table) const
{
    if (!table)
        return nullptr;
    for (qsizetype i = mEntries.size() - 1; i >= 0; --i) {
        if (mEntries.at(i)->bodyRootTable().get() == table)
            return mEntries.at(i).get();
    }
    return nullptr;
}

int PFDocument::indexInLayoutOfEntry(const PFEntry *entry) const
{
    // An entry that is not rendered, or a document without a layout, gives the same answer as a
    // table the layout does not contain, so callers test for NotFound_k alone.
    if (!entry || !entry->bodyRootTable() || !mLayout)
        return PFLayout::NotFound_k;
    return mLayout->indexOfRootTable(entry->bodyRootTable().get());
}

// Finds the layout index at which this entry's table keeps the layout in list order. Take entries
// A, B, C, D with only A and D in the layout, at 0 and 1: for B the search passes C, finds D at 1,
// and B goes in between.
int PFDocument::indexInLayoutOfFirstEntryAfterEntry(const PFEntry *entry) const
{
    const int index = indexOfEntry(entry);
    if (index < 0)
        return PFLayout::NotFound_k;
    for (qsizetype i = index + 1; i < mEntries.size(); ++i) {
        const int found = indexInLayoutOfEntry(mEntries.at(i).get());
        if (found != PFLayout::NotFound_k)
            return found;
    }
    // No later entry is in the layout, so the table goes behind the last one placed. If only A is
    // there, at 0, the answer is 1; with an empty layout it is 0.
    for (qsizetype i = mEntries.size() - 1; i >= 0; --i) {
        const int found = indexInLayoutOfEntry(mEntries.at(i).get());
        if (found != PFLayout::NotFound_k)
            return found + 1;
    }
    return 0;
}

// Answers 0 when no date has an entry with this address, 1 when all have one, and -1 when only
// some do. Three dates of which two match give -1; an empty list of dates gives 0.
int PFDocument::statusOfAddress(const QString &address, const QList<QDateTime> &dates) const
{
    if (address.isNull())
        return 0;
    // Each date counts once, whatever number of entries match it, so that
    // "all captures are entries" means every date found its entry.
    int matched = 0;
    for (const QDateTime &date : dates) {
        for (const PFEntryRef &entry : mEntries) {
            if (entry->address() == address && entry->objectCreationDate() == date) {
                ++matched;
                break;
            }
        }
    }
    if (matched == 0)
        return 0;
    return matched < dates.size() ? -1 : 1;
}

// Making entries ---------------------------------------------------------------

void PFDocument::bringWindowToFront()
{
    if (!mWindow)
        return;
    mWindow->raise();
    mWindow->activateWindow();
}

void PFDocument::observeHTMLObject(const std::shared_ptr<MQHTMLObject> &html)
{
    if (!html)
        return;
    // The page may outlive the document (an undo record or a sheet holds
    // its entry): it reports to nobody once the document has gone.
    QPointer<PFDocument> self(this);
    html->setNotifyMethod(
        [self](MQHTMLObject &page) {
            if (self)
                self->extractURLStatusChanged(page);
        },
        this, kAllStatusChanges);
}

// The new entry is not in the list yet. Until insertEntry puts it there, extractURLStatusChanged
// finds no entry for the page and drops its reports.
PFEntryRef PFDocument::createEntryFromHTMLObject(const std::shared_ptr<MQHTMLObject> &html)
{
    if (!html)
        return nullptr;
    observeHTMLObject(html);
    PFEntryRef entry = PFEntry::initWithHTMLObject(html);
    if (entry->icon().isNull())
        entry->setIcon(defaultEntryIcon());
    entry->setAddress(html->URLString());
    return entry;
}

// Gives null for a blank address or one that may not be loaded, so callers must check before
// inserting. Nothing is fetched here; addURLsForExtraction asks the browser for that.
PFEntryRef PFDocument::createEntryFromURL(const QString &url)
{
    if (url.trimmed().isEmpty())
        return nullptr;
    std::shared_ptr<MQHTMLObject> html = MQHTMLObject::initWithURLString(url.trimmed());
    // Only pages the browser may show become entries: a "javascript:"
    // address would run in the page shown, others have nothing to fetch.
    if (!html || !PFPageLoader::isLoadableURLString(html->URLString()))
        return nullptr;
    PFEntryRef entry = createEntryFromHTMLObject(html);
    entry->setNameAndAddressFromHTML();
    return entry;
}

// There are two routes. An HTML file becomes a page entry with a file address, to be loaded like
// any other page; another accepted kind is read on the spot, so its entry already has its table
// when it is returned.
PFEntryRef PFDocument::createEntryFromFilePath(const QString &givenPath)
{
    if (givenPath.isEmpty())
        return nullptr;
    const QString path = MQUtility::resolvedPath(givenPath);
    if (MQUtility::typeIsHTML(path)) {
        // The path's characters are the file's name: a "%" in it is a
        // literal percent sign, escaped like any other character.
        return createEntryFromURL(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
    }
    const PFFileEntryReader::Kind kind = PFFileEntryReader::kindOfFile(path);
    if (!PFFileEntryReader::isAcceptedKind(kind))
        return nullptr;
    QString error;
    const PFFileEntryReader::Text text = PFFileEntryReader::readFile(path, kind, sharedDataController(), &error);
    // A file that cannot be read gives no entry. The reason goes to the log and the caller only
    // sees null.
    if (!text) {
        qInfo("%s", qPrintable(error));
        return nullptr;
    }
    std::shared_ptr<MQTableObject> table = MQTableObject::simpleTableFromMutableAttributedString(text);
    if (!table)
        return nullptr;
    PFEntryRef entry = PFEntry::create();
    entry->setSourceType(PFEntry::SourceFile);
    entry->setAliasFromPath(path);
    const QIcon icon = MQUtility::fileIconForURL(QUrl::fromLocalFile(path));
    entry->setIcon(icon.isNull() ? defaultEntryIcon() : icon.pixmap(32, 32).toImage());
    entry->setName(QFileInfo(path).completeBaseName());
    entry->setAddress(path);
    entry->setBodyTableObject(std::move(table));
    entry->resetCreationTime();
    // canonicalFilePath follows symbolic links and is empty for a file that does not exist; no
    // modification date is set then.
    const QFileInfo info(QFileInfo(path).canonicalFilePath());
    if (info.exists() && info.lastModified().isValid())
        entry->setSourceLastModifiedDate(info.lastModified());
    // The content was read a moment ago, so the entry starts out as matching its file.
    entry->setFreshness(PFEntry::FreshnessUnchanged);
    return entry;
}

PFEntryRef PFDocument::addHTMLObjectToDocument(const std::shared_ptr<MQHTMLObject> &html)
{
    PFEntryRef entry = createEntryFromHTMLObject(html);
    if (!entry)
        return nullptr;
    // The entry takes the capture's own date instead of the present time. statusOfAddress compares
    // exactly this date to tell which captures are already entries.
    entry->setObjectCreationDate(html->creationDate());
    entry->setNameAndAddressFromHTML();
    insertEntry(entry, nullptr);
    entryNeedsDisplay(nullptr);
    return entry;
}

void PFDocument::addURLsForExtraction(const QStringList &urls)
{
    bringWindowToFront();
    // The new entries appear in the list of the editor, so the browser tab is left first.
    if (browserTabActive())
        editorActivate(this);
    for (const QString &url : urls) {
        if (url.isNull())
            continue;
        PFEntryRef entry = createEntryFromURL(url);
        if (!entry)
            continue;
        // The entry has to be in the list before its loading is asked for, because
        // extractURLStatusChanged looks for the page's entry only there.
        insertEntry(entry, nullptr);
        if (mBrowser)
            mBrowser->addURLForLoading(entry->address(), entry.get());
    }
}

void PFDocument::addURLsForBrowsing(const QStringList &urls)
{
    if (!mBrowser || urls.isEmpty())
        return;
    bringWindowToFront();
    // A browser that shows pages shows them in its tab; the stand-in makes
    // them entries, seen in the editor.
    if (hasBrowserView() && !browserTabActive())
        browserActivate(this);
    // No entry is handed over here, unlike in addURLsForExtraction: the pages are for viewing. A
    // single address is loaded in the ordinary way, several are passed on together to be captured
    // in the background.
    if (urls.size() == 1)
        mBrowser->addURLForLoading(urls.first(), nullptr);
    else
        mBrowser->backgroundCaptureURLStringArray(urls, nullptr);
}

// Puts the entry in front of "before", or at the end when "before" is null or not in the list. It
// registers no undo, which is left to callers such as restoreRemovedEntry, and it does not touch
// the layout.
PFEntry *PFDocument::insertEntry(const PFEntryRef &entry, const PFEntry *before)
{
    if (!entry)
        return nullptr;
    if (isWebEntry(entry.get()) && mBrowser && entry->HTMLObject())
        mBrowser->editStatusOfURLChanged(entry->HTMLObject()->URLString());
    updateChangeCount(ChangeDone);
    entry->setParentDocument(this);
    const int at = indexOfEntry(before);
    if (at < 0)
        mEntries.append(entry);
    else
        mEntries.insert(at, entry);
    // The cached count was taken from the old list, so it is dropped before the table reloads.
    _cacheNumSelectedLoadingEntries = -1;
    // The table learns of the new row before it scrolls to it.
    entryNeedsDisplay(nullptr);
    scrollEntriesTableToEntryIndex(indexOfEntry(entry.get()));
    return entry.get();
}

// Status and rendering ---------------------------------------------------------

void PFDocument::extractURLStatusChanged(MQHTMLObject &html)
{
    // The page is matched by identity and not by address, since several entries may have been
    // captured from the same address.
    PFEntry *entry = nullptr;
    for (const PFEntryRef &candidate : std::as_const(mEntries)) {
        if (candidate->HTMLObject().get() == &html) {
            entry = candidate.get();
            break;
        }
    }
    if (!entry)
        return;
    const std::shared_ptr<MQHTTPObject> &main = html.HTTPObject();
    // Reports that arrive before the main object carries the loaded status are ignored; name and
    // creation time are taken over only from then on.
    if (!main || !(main->currentStatus() & MQHTTPObject::MQHTTPStatusLoaded))
        return;
    entry->setNameAndAddressFromHTML();
    entry->resetCreationTime();
    entryNeedsDisplay(entry);
    // Status changes can go on arriving after loading, so an entry that is already rendered is not
    // rendered again. The page as a whole must also be loaded, not just its main object.
    if (!entry->isRendered() && html.isLoaded())
        entry->loadAllImagesAndRender();
}

// Places a freshly rendered table in the layout and makes it the entry's body. An entry that has
// left the list in the meantime is turned away, so a late rendering cannot bring its table back.
void PFDocument::didRender(PFEntry *entry, const std::shared_ptr<MQTableObject> &table, bool doLayout)
{
    if (!table || indexOfEntry(entry) < 0 || !mLayout)
        return;
    // Has to be read before the insertion, which may create the first pages; it decides further
    // down whether the insertion point moves.
    const bool hadNoPages = mLayout->numberOfPages() == 0;
    const int target = indexInLayoutOfFirstEntryAfterEntry(entry);
    const PFRootTableRef root = mLayout->insertTable(*table, target);
    if (root) {
        // The entry's name goes on the table before the table becomes the
        // body (setName passes it on only when the name changes).
        root->setName(entry->name() + QLatin1Char(' ')
                      + entry->objectCreationDate().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        entry->setBodyRootTable(root);
        // The options go by layout index, so the layout is asked where the table now stands.
        // Setting them before the insertion would reach whichever table held that index.
        const int index = mLayout->indexOfRootTable(root.get());
        mLayout->setRootTableAtIndex(index, entry->startsOnNewPage());
        mLayout->setRootTableAtIndexSuppressBackgrounds(index, entry->suppressBackgrounds());
        mLayout->setRootTableAtIndexAutosizeOverride(index, entry->autosizeOverride());
    }
    // Rendering changes what the toolbar may offer for a selected entry, so the cached counts are
    // dropped before it is validated. For an unselected entry they stay valid.
    if (selectedEntryIndices().contains(indexOfEntry(entry))) {
        _cacheNumSelectedLoadingEntries = -1;
        _cacheNumSelectedReloadableEntries = -1;
        forceValidateToolbar();
    }
    // With doLayout false the caller takes over laying out, and can insert several tables first
    // and lay out once.
    if (doLayout)
        mLayout->relayOutRootTablesNeedingDisplay();
    layoutThumbnails();
    // Only the change from no pages to some moves the insertion point; tables that arrive later
    // leave the user's place in the text alone.
    if (hadNoPages && mLayout->numberOfPages() > 0 && mWindow && !browserTabActive())
        moveInsertionPointToTopOfEntry(nullptr);
    if (isWebEntry(entry) && mBrowser && entry->HTMLObject())
        mBrowser->editStatusOfURLChanged(entry->HTMLObject()->URLString());
    if (isWebEntry(entry))
        refreshLinksView();
    applyRulerVisibility();
}

void PFDocument::performEntryMaintenance()
{
    bool tidied = false;
    // From the last to the first: each table lands before the tables of
    // the entries after it, which are then already in place.
    const QList<PFEntryRef> entries = mEntries;
    // The loop walks a copy of the list, so its indices hold and its entries stay alive even if
    // tidying up changes mEntries.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const PFEntryRef &entry = entries.at(i);
        // Picks out entries that have a table object and count as rendered but are missing from
        // the layout. Entries already placed are skipped, so a repeated call does not add them
        // twice.
        if (entry->isRendered() && indexInLayoutOfEntry(entry.get()) == PFLayout::NotFound_k && entry->bodyTableObject()) {
            entry->tidyUpAfterRendering();
            tidied = true;
        }
    }
    if (tidied && mLayout) {
        // One pass of layout at the end serves all the tables, and none is made when nothing was
        // tidied.
        mLayout->relayOutRootTablesNeedingDisplay();
        layoutThumbnails();
    }
}

// Takes the table out of the layout only. The entry's own reference to its root table is not
// cleared here, and restoreRemovedEntry uses that reference to put the same table back.
bool PFDocument::removeLayoutOfEntry(PFEntry *entry)
{
    const int index = indexInLayoutOfEntry(entry);
    if (index == PFLayout::NotFound_k)
        return false;
    mLayout->deleteRootTableAtIndex(index);
    return true;
}

// Renaming and removing ----------------------------------------------------------

void PFDocument::renameEntry(PFEntry *entry, const QString &name)
{
    const PFEntryRef held = entryRef(entry);
    if (!held)
        return;
    if (mUndoManager) {
        const QString oldName = held->name();
        QPointer<PFDocument> self(this);
        std::weak_ptr<PFEntry> weak = held;
        // Renaming "A" to "B" records "A"; undoing it calls this method again, which records "B"
        // for the redo. The weak reference keeps the record from holding the entry, and it does
        // nothing once the entry has gone.
        mUndoManager->registerUndo(this, [self, weak, oldName] {
            if (const PFEntryRef again = weak.lock(); again && self)
                self->renameEntry(again.get(), oldName);
        });
    }
    held->setName(name);
    updateChangeCount(ChangeDone);
    updateSearchIfLayoutIsSource();
}

// A full removal registers an undo and takes the table out of the layout. With deactivateOnly
// neither happens: the emptied table stays where the edit is going on, and
// activateEntryForBodyTableObject can bring the entry back.
void PFDocument::removeEntry(PFEntry *entry, bool deactivateOnly)
{
    if (!entry || mEntries.isEmpty())
        return;
    const int index = indexOfEntry(entry);
    if (index < 0)
        return;
    // The list's hold goes below; this one keeps the entry alive until the
    // end of the operation, the undo record's beyond it.
    const PFEntryRef held = mEntries.at(index);
    if (!deactivateOnly) {
        if (mUndoManager) {
            QPointer<PFDocument> self(this);
            // The record holds a strong reference, because after the removal it may be the only
            // owner left. The index remembers the row to return to.
            mUndoManager->registerUndo(this, [self, held, index] {
                if (self)
                    self->restoreRemovedEntry(held, index);
            });
        }
        removeLayoutOfEntry(entry);
    }
    updateChangeCount(ChangeDone);
    // Callers may go on using the entry until the event is over.
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [held] {});
    held->detach();
    mEntries.removeAt(index);
    _cacheNumSelectedLoadingEntries = -1;
    _cacheNumSelectedReloadableEntries = -1;
    entryNeedsDisplay(nullptr);
    refreshLinksView();
    // By this time the entry has left the list, so statusOfAddress no longer counts it.
    if (isWebEntry(held.get()) && mBrowser && held->HTMLObject())
        mBrowser->editStatusOfURLChanged(held->HTMLObject()->URLString());
}

void PFDocument::restoreRemovedEntry(const PFEntryRef &entry, int index)
{
    // An entry that is already back in the list is left alone, so it cannot appear twice.
    if (!entry || indexOfEntry(entry.get()) >= 0)
        return;
    // The entry now at the old index is the one to insert before. If the last of three was
    // removed, index 2 equals the new size of 2, "before" is null, and the entry is appended at 2
    // again.
    const PFEntry *before = index >= 0 && index < mEntries.size() ? mEntries.at(index).get() : nullptr;
    // Inserting registers nothing; the removal done by the redo registers
    // this undo again.
    insertEntry(entry, before);
    if (mUndoManager) {
        QPointer<PFDocument> self(this);
        std::weak_ptr<PFEntry> weak = entry;
        mUndoManager->registerUndo(this, [self, weak] {
            if (const PFEntryRef again = weak.lock(); again && self)
                self->removeEntry(again.get(), false);
        });
    }
    // The old root table goes back as it is, without another rendering. Its place follows from the
    // entry's neighbours in the list, so this must come after insertEntry.
    if (const PFRootTableRef &root = entry->bodyRootTable(); root && mLayout) {
        mLayout->insertRootTable(root, indexInLayoutOfFirstEntryAfterEntry(entry.get()));
        mLayout->setRootTableAtIndex(mLayout->indexOfRootTable(root.get()), entry->startsOnNewPage());
    }
    entryNeedsDisplay(nullptr);
    setNeedsLayout();
}

// Deactivation while an edit has emptied an entry's table ------------------------

void PFDocument::deactivateEntryForBodyTableObject(PFRootTable *table)
{
    if (!table)
        return;
    PFEntry *entry = entryForBodyTableObject(table);
    if (!entry)
        return;
    // The table's address, written as text, is the key under which entry and row are kept.
    // Activation has to be given the same table object to find them.
    const QString key = QString::asprintf("%p", static_cast<const void *>(table));
    // Both the reference and the row are looked up in the list, so they must be recorded before
    // removeEntry takes the entry out.
    mDeactivatedEntries.insert(key, entryRef(entry));
    mDeactivatedEntryPlacement.insert(key, indexOfEntry(entry));
    removeEntry(entry, true);
}

// The counterpart of deactivateEntryForBodyTableObject: it puts the entry back in its row and
// leaves the layout alone, since the table was not taken out. A table that was never deactivated
// has no record, and nothing happens.
void PFDocument::activateEntryForBodyTableObject(PFRootTable *table)
{
    const QString key = QString::asprintf("%p", static_cast<const void *>(table));
    const PFEntryRef entry = mDeactivatedEntries.value(key);
    if (!entry)
        return;
    const int placement = mDeactivatedEntryPlacement.value(key, -1);
    // The unsigned comparison checks both ends at once: -1 becomes a very large number and fails
    // like a row past the end. In either case "before" is null and the entry is appended.
    const PFEntry *before =
        unsigned(placement) < unsigned(mEntries.size()) ? mEntries.at(placement).get() : nullptr;
    insertEntry(entry, before);
    entryNeedsDisplay(nullptr);
    refreshLinksView();
    if (isWebEntry(entry.get()) && mBrowser && entry->HTMLObject())
        mBrowser->editStatusOfURLChanged(entry->HTMLObject()->URLString());
    // Forgetting the record makes a second activation of the same table do nothing, and lets a
    // later deactivation start afresh.
    mDeactivatedEntries.remove(key);
    mDeactivatedEntryPlacement.remove(key);
}

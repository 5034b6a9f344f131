// The document as the entries table's data source and delegate: one row per
// entry, values and images by column, enabling, tooltips, the browse
// column's link arrows, renaming in place, the layout options' check boxes
// (for one entry or every selected one) and what follows a selection change.

#include "document/PFDocument.h"

#include <QTableView>

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocumentImages.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntriesTableView.h"
#include "document/PFEntry.h"
#include "document/PFMenuTable.h"
#include "kit/strings/LocalizedStrings.h"
#include "util/PFMultiCheckboxController.h"
#include "util/PFPreferences.h"

namespace {

QString text(const char *key)
{
    return kit::localizedString(QString::fromLatin1(key));
}

// One question is shared by all documents of the process. It is made on first use and stays empty
// until setMultiAffectQuestion fills it; while empty, the sheet asks the user instead.
PFDocument::MultiAffectQuestion &multiAffectQuestion()
{
    static PFDocument::MultiAffectQuestion question;
    return question;
}


} // namespace

// The table's side of the document: forwards every question to it.
class PFDocument::EntriesTableSource : public QObject, public PFEntriesTableDataSource
{
public:
    // The document is also the QObject parent, so Qt deletes this object along with it. By then
    // the document's own members are gone, which is why the destructor uses the table and not
    // mDocument.
    explicit EntriesTableSource(PFDocument *document) : QObject(document), mDocument(document) {}
    ~EntriesTableSource() override
    {
        // A table that outlives the document asks it nothing more.
        if (table && table->dataSource() == this)
            table->setDataSource(nullptr);
    }

    // Becomes null by itself when the table is destroyed first, so the destructor can test it.
    QPointer<PFEntriesTableView> table;

    int numberOfRowsInTableView(PFEntriesTableView *) override { return mDocument->numberOfRowsInTableView(); }
    QVariant tableViewObjectValue(PFEntriesTableView *, const QString &column, int row) override
    {
        return mDocument->tableViewObjectValueForTableColumn(column, row);
    }
    QIcon tableViewImage(PFEntriesTableView *, const QString &column, int row) override
    {
        return mDocument->tableViewImageForTableColumn(column, row);
    }
    void tableViewSetObjectValue(PFEntriesTableView *, const QVariant &value, const QString &column, int row) override
    {
        mDocument->tableViewSetObjectValue(value, column, row);
    }
    bool tableViewCellEnabled(PFEntriesTableView *, const QString &column, int row) override
    {
        return mDocument->tableViewWillDisplayCell(column, row);
    }
    bool tableViewShouldEdit(PFEntriesTableView *, const QString &column, int row) override
    {
        return mDocument->tableViewShouldEditTableColumn(column, row);
    }
    QString tableViewToolTip(PFEntriesTableView *, const QString &column, int row) override
    {
        return mDocument->tableViewToolTipForTableColumn(column, row);
    }
    PFEntriesCell dataCellForTableColumn(PFEntriesTableView *, const QString &column, int row) override
    {
        return mDocument->dataCellForTableColumn(column, row);
    }
    void tableViewSelectionDidChange(PFEntriesTableView *) override { mDocument->tableViewSelectionDidChange(); }
    void tableDidMouseDown(PFEntriesTableView *) override { mDocument->tableDidMouseDownWithEvent(); }
    void deleteSelectedEntries() override
    {
        // Goes by command name through the menu bar's dispatch instead of calling the document's
        // method directly, so the table triggers the same command as the menu.
        PFMenuBar::invokeCommand(mDocument, "deleteSelectedEntries", nullptr);
    }
    void showDOMInspector() override { PFMenuBar::invokeCommand(mDocument, "showDOMInspector", nullptr); }
    std::unique_ptr<QMimeData> tableViewWriteRows(PFEntriesTableView *, const QList<int> &rows) override
    {
        return mDocument->tableViewWriteRows(rows);
    }
    Qt::DropAction tableViewValidateDrop(PFEntriesTableView *, const QMimeData *data, int row) override
    {
        return mDocument->tableViewValidateDrop(data, row);
    }
    bool tableViewAcceptDrop(PFEntriesTableView *, const QMimeData *data, int row) override
    {
        return mDocument->tableViewAcceptDrop(data, row);
    }

    // The multi-affect sheet on the document window, made on first use.
    PFMultiCheckboxController *multiCheckbox()
    {
        if (!mMultiCheckbox)
            mMultiCheckbox = new PFMultiCheckboxController(mDocument->theWindow());
        // Set on each use and not just at creation, since the document's window may be another one
        // by now.
        mMultiCheckbox->setHostWindow(mDocument->theWindow());
        return mMultiCheckbox;
    }

private:
    PFDocument *mDocument;
    // Reads as null once the controller has been destroyed; the next use then makes a new one.
    QPointer<PFMultiCheckboxController> mMultiCheckbox;
};

// Set-up ---------------------------------------------------------------------------

void PFDocument::setUpEntriesTable()
{
    if (!mWindow)
        return;
    // A table already in the window is used as it is. Only when there is none, or the widget is of
    // another class, is one made and handed to the window.
    auto *table = qobject_cast<PFEntriesTableView *>(mWindow->theEntriesTable);
    if (!table) {
        table = new PFEntriesTableView;
        table->setObjectName(QStringLiteral("theEntriesTable"));
        mWindow->setEntriesTable(table);
    }
    // The source is made once and kept, so setting up again only points it at the current table.
    if (!mEntriesTableSource)
        mEntriesTableSource = new EntriesTableSource(this);
    mIsEditingRow = -1;
    // The source must know its table, or its destructor could not take itself off that table
    // again.
    mEntriesTableSource->table = table;
    table->setDataSource(mEntriesTableSource);
}

void PFDocument::detachEntriesTable()
{
    if (PFEntriesTableView *table = entriesTable())
        table->setDataSource(nullptr);
}

// Null without a window, and also when the window's widget is not a PFEntriesTableView; callers
// check for both with one test.
PFEntriesTableView *PFDocument::entriesTable() const
{
    return mWindow ? qobject_cast<PFEntriesTableView *>(mWindow->theEntriesTable) : nullptr;
}

void PFDocument::setMultiAffectQuestion(MultiAffectQuestion question)
{
    // Replaces the question for every document, not just one. An empty function brings the sheet
    // back.
    multiAffectQuestion() = std::move(question);
}

// Data source ----------------------------------------------------------------------

PFEntry *PFDocument::entryAtRow(int row) const
{
    // The range check for all the row questions below: -1 or a row past the end gives null, and
    // the callers answer with an empty value or a refusal.
    return row >= 0 && row < mEntries.size() ? mEntries.at(row).get() : nullptr;
}

int PFDocument::numberOfRowsInTableView() const
{
    return int(mEntries.size());
}

QVariant PFDocument::tableViewObjectValueForTableColumn(const QString &column, int row) const
{
    const PFEntry *entry = entryAtRow(row);
    if (!entry)
        return {};
    if (column == PFEntriesColumn::name)
        return entry->name();
    if (column == PFEntriesColumn::url)
        return entry->address();
    // Ticked when the entry runs on after the previous one.
    if (column == PFEntriesColumn::newpage)
        return !entry->startsOnNewPage();
    if (column == PFEntriesColumn::autosize)
        return entry->autosizeOverride();
    if (column == PFEntriesColumn::drawbackgrounds)
        return entry->suppressBackgrounds();
    // Columns without a value of their own, such as those that show only an image, get an invalid
    // variant.
    return {};
}

QIcon PFDocument::tableViewImageForTableColumn(const QString &column, int row) const
{
    const PFEntry *entry = entryAtRow(row);
    if (!entry)
        return {};
    if (column == PFEntriesColumn::name) {
        // The name shows its icon, except while it is being edited.
        if (row == mIsEditingRow || entry->icon().isNull())
            return {};
        return QIcon(QPixmap::fromImage(entry->icon()));
    }
    if (column == PFEntriesColumn::edited)
        return PFDocumentImage(entry->hasBeenEdited() ? QStringLiteral("state_modified")
                                                      : QStringLiteral("uptodate_fresh"));
    if (column == PFEntriesColumn::freshness) {
        // Entries that come neither from a web page nor from a file have no source to compare
        // with, and show no image.
        if (entry->sourceType() != PFEntry::SourceWebPage && entry->sourceType() != PFEntry::SourceFile)
            return {};
        return freshnessImage(entry->freshness(), false);
    }
    return {};
}

QIcon PFDocument::freshnessImage(int freshness, bool isChecking)
{
    // Any value other than changed or unchanged is shown as unknown. While a check is running the
    // suffix is added, so a changed entry gives "freshness_stale_checking".
    const QString base = freshness == PFEntry::FreshnessChanged     ? QStringLiteral("freshness_stale")
                         : freshness == PFEntry::FreshnessUnchanged ? QStringLiteral("freshness_fresh")
                                                                    : QStringLiteral("freshness_unknown");
    return PFDocumentImage(isChecking ? base + QStringLiteral("_checking") : base);
}

bool PFDocument::tableViewWillDisplayCell(const QString &column, int row) const
{
    const PFEntry *entry = entryAtRow(row);
    // An entry that is not rendered has its whole row disabled, whatever the column.
    if (!entry || !entry->isRendered())
        return false;
    // The page options of a captured page only apply to web pages.
    if (column == PFEntriesColumn::autosize || column == PFEntriesColumn::drawbackgrounds)
        return entry->sourceType() == PFEntry::SourceWebPage;
    return true;
}

// Saying yes also records the row as being edited, which hides the icon beside the name. The
// record stands until tableViewSetObjectValue clears it, so this is not a question to ask without
// meaning to edit.
bool PFDocument::tableViewShouldEditTableColumn(const QString &column, int row)
{
    Q_UNUSED(column);
    const PFEntry *entry = entryAtRow(row);
    if (!entry || !entry->isRendered())
        return false;
    mIsEditingRow = row;
    return true;
}

QString PFDocument::tableViewToolTipForTableColumn(const QString &column, int row) const
{
    const PFEntry *entry = entryAtRow(row);
    if (!entry)
        return {};
    // Stays null for columns without a tooltip, and the answer is then an empty string. Otherwise
    // it is the key of the localized text for the entry's present state.
    const char *key = nullptr;
    if (column == PFEntriesColumn::browse)
        key = hasBrowserPageForEntry(entry) ? "EditBrowseCan" : "EditBrowseCannot";
    else if (column == PFEntriesColumn::autosize)
        key = entry->autosizeOverride() ? "EditFitToPage" : "EditNoFitToPage";
    else if (column == PFEntriesColumn::drawbackgrounds)
        key = entry->suppressBackgrounds() ? "EditSuppressBgs" : "EditNoSuppressBgs";
    else if (column == PFEntriesColumn::newpage)
        key = entry->startsOnNewPage() ? "EditDoesBeginNewPage" : "EditNotBeginNewPage";
    else if (column == PFEntriesColumn::edited)
        key = entry->hasBeenEdited() ? "EditHasBeenEdited" : "EditHasNotBeenEdited";
    else if (column == PFEntriesColumn::freshness) {
        // Generated tables have no freshness; an empty entry has one (and
        // no image).
        if (entry->sourceType() == PFEntry::SourceContents || entry->sourceType() == PFEntry::SourceBibliography)
            return {};
        key = entry->freshness() == PFEntry::FreshnessChanged     ? "EditStale"
              : entry->freshness() == PFEntry::FreshnessUnchanged ? "EditFresh"
                                                                  : "EditUnknown";
    }
    return key ? text(key) : QString();
}

bool PFDocument::hasBrowserPageForEntry(const PFEntry *entry) const
{
    // The browser's history is not kept yet (the stand-in browser keeps no
    // pages), so no entry has a page there to go back to.
    Q_UNUSED(entry);
    return false;
}

PFEntriesCell PFDocument::dataCellForTableColumn(const QString &column, int row) const
{
    const PFEntry *entry = entryAtRow(row);
    if (column != PFEntriesColumn::browse || !entry || !hasBrowserPageForEntry(entry))
        return PFEntriesCell::Column;
    // The selected look needs both the keyboard focus in the table and the row selected; a
    // selected row in a table without focus gets the plain link.
    PFEntriesTableView *table = entriesTable();
    return table && table->isFirstResponder() && table->isRowSelected(row) ? PFEntriesCell::BrowseLinkSelected
                                                                          : PFEntriesCell::BrowseLink;
}

// Setting values -------------------------------------------------------------------

void PFDocument::tableViewSetObjectValue(const QVariant &value, const QString &column, int row)
{
    // Editing ends with any value that arrives, even for a row that no longer exists, so this
    // comes before the check of the row.
    mIsEditingRow = -1;
    PFEntry *clicked = entryAtRow(row);
    if (!clicked)
        return;
    if (column == PFEntriesColumn::name) {
        // Goes through renameEntry so that the change can be undone and marks the document as
        // changed.
        renameEntry(clicked, value.toString());
        return;
    }
    if (column == PFEntriesColumn::browse) {
        // Shows the entry's page in the browser tab, once the browser keeps
        // pages to show (hasBrowserPageForEntry).
        if (hasBrowserPageForEntry(clicked))
            PFMenuBar::invokeCommand(this, "browserActivate", nullptr);
        return;
    }
    const bool isCheckBox = column == PFEntriesColumn::newpage || column == PFEntriesColumn::autosize
        || column == PFEntriesColumn::drawbackgrounds;
    if (!isCheckBox)
        return;
    // The tick may arrive as a number or as a truth value: 1, 2 and true switch the option on, 0
    // and false switch it off.
    const bool flag = value.toInt() > 0 || value.toBool();

    // Which entries change: the clicked one, or every selected one when the
    // clicked one is among several selected (as the preference or the user
    // says).
    const QList<PFEntryRef> selected = selectedEntries();
    QList<PFEntryRef> changing;
    // A click on a box outside the selection concerns that row alone: with rows 1 to 3 selected, a
    // click in row 5 changes only row 5, and no question is asked.
    bool clickedIsSelected = false;
    for (const PFEntryRef &entry : selected)
        clickedIsSelected = clickedIsSelected || entry.get() == clicked;
    bool all = false;
    if (clickedIsSelected && selected.size() > 1) {
        // 1 stands for all selected entries and 0 for the clicked one only; a negative value means
        // that the user is asked each time.
        const qint32 always = PFPreferences::integerForKey(PFPrefsAlwaysCheckboxMultiAffect);
        if (always == 1) {
            all = true;
        } else if (always < 0) {
            int answer = 0;
            if (multiAffectQuestion())
                answer = multiAffectQuestion()(this);
            else if (mEntriesTableSource)
                answer = mEntriesTableSource->multiCheckbox()->invokeSheetToAskUserWhatToDo(nullptr);
            // The answer is a set of flags. A cancelled question, or one left without an answer,
            // changes no entry and leaves the preference as it was.
            if (answer & PFMultiCheckboxController::Cancelled)
                return;
            if (answer == PFMultiCheckboxController::NoAnswer)
                return;
            all = (answer & PFMultiCheckboxController::OtherChoice) != 0;
            // Stores 1 or 0 in place of the negative value, so later clicks are decided without
            // asking.
            if (answer & PFMultiCheckboxController::Always)
                PFPreferences::setInteger(all ? 1 : 0, PFPrefsAlwaysCheckboxMultiAffect);
        }
    }
    if (all)
        changing = selected;
    else
        changing.append(mEntries.at(row));

    // Laying out many entries again takes a while: the progress panel shows
    // it (not for backgrounds, which only redraw).
    EntryOptionStates states;
    // Only the clicked column's option is filled in. The new page column is passed on without
    // being turned round, because its tick already means that the entry follows on from the
    // previous one.
    if (column == PFEntriesColumn::newpage)
        states.flowFromPrevious = flag;
    else if (column == PFEntriesColumn::drawbackgrounds)
        states.suppressBackgrounds = flag;
    else if (column == PFEntriesColumn::autosize)
        states.fitToPage = flag;
    // The last argument asks for the progress panel, which is wanted only when the change goes to
    // the whole selection and lays it out again.
    applyEntryOptionStates(changing, states,
                           all && (column == PFEntriesColumn::newpage || column == PFEntriesColumn::autosize));
}

// Selection and redisplay ----------------------------------------------------------

void PFDocument::tableViewSelectionDidChange()
{
    // Both counts belong to the old selection and are dropped first, so that the validation that
    // follows cannot work from them.
    _cacheNumSelectedLoadingEntries = -1;
    _cacheNumSelectedReloadableEntries = -1;
    validateInterfaceForCurrentSelection();
    // The layout scrolls only for a single selected entry, as several have no one place to show.
    // mouseClickInLayoutAtIndex lowers the flag while it selects, so a click in the layout does
    // not move the text under the pointer.
    if (_reactToSelectionChanges && numberOfSelectedEntries() == 1)
        scrollDocumentViewToFirstSelectedEntry();
    updateSearchIfLayoutIsSource();
}

void PFDocument::tableDidMouseDownWithEvent()
{
    // A click on a row that was already selected changes no selection; the
    // layout still scrolls to it, on the next pass.
    performAfterDelay(0, "tableViewSelectionDidChange", [this] { tableViewSelectionDidChange(); });
}

// The whole table is reloaded whichever entry is given, so null, which callers pass when the list
// itself has changed, has the same effect as an entry.
void PFDocument::entryNeedsDisplay(PFEntry *entry)
{
    Q_UNUSED(entry);
    if (PFEntriesTableView *table = entriesTable())
        table->reloadData();
    refreshSearchIfLayoutIsSource();
}

// Despite the name this gives a row number, and -1 when no name is being edited. Row 0 is a valid
// answer, so the result must not be tested as a truth value.
int PFDocument::isEditingRow() const
{
    return mIsEditingRow;
}

/*
 * Builds a search panel from Qt widgets, runs the text of its field through PFSearchEngine against
 * the current source and shows the hits as a tree of groups and results. Typing, a new source and
 * a finished replacement go through refresh(), which waits a moment before doPerformSearch(); a
 * changed option searches at once. A search replaces the whole list, so selection and open groups
 * are carried across it as string keys. Selecting one hit makes the source reveal it, unless
 * mReactToSelectionChanges is off. Stepping and replacing count in visible rows, cached until the
 * tree changes. The source is held by plain pointer, so detach() or setSearchSource() must drop it
 * before it dies.
 */
#include "document/PFSearchController.h"

#include "kit/strings/LocalizedStrings.h"
#include "util/PFPreferences.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString loc(const char *key)
{
    return kit::localizedString(QString::fromLatin1(key));
}

// Turns an address into text for use as a map or selection key. It identifies an object only as
// long as that object lives, and means nothing in another run of the program.
QString pointerKey(const void *object)
{
    return QString::asprintf("%p", object);
}

// Process-wide hook that stays an empty function until one is set; invokeReplaceDialog() tests it
// and falls back to exec() on the sheet.
PFSearchController::SheetRunner &sheetRunner()
{
    static PFSearchController::SheetRunner runner;
    return runner;
}

// The same kind of hook for the delay before a search; while it is empty, refresh() uses a
// single-shot QTimer.
PFSearchController::DelayScheduler &delayScheduler()
{
    static PFSearchController::DelayScheduler scheduler;
    return scheduler;
}

QString &findString()
{
    static QString text;
    return text;
}

// Every live panel, for the application's find string.
QList<QPointer<PFSearchController>> &controllers()
{
    static QList<QPointer<PFSearchController>> list;
    return list;
}

} // namespace

// Set-up ----------------------------------------------------------------------------

PFSearchController::PFSearchController(QObject *parent) : QObject(parent)
{
    // The model has to exist before buildPanel(), which gives it to the view and connects to its
    // signals.
    mModel = new PFSearchResultsModel(this);
    buildPanel();

    // The options as the preferences keep them.
    mCaseInsensitive = PFPreferences::integerForKey(PFPrefsSearchCaseInsensitive) != 0;
    mWholeWordsOnly = PFPreferences::integerForKey(PFPrefsSearchWholeWords) != 0;
    mAsPhrase = PFPreferences::integerForKey(PFPrefsSearchAsPhrase) != 0;
    // setChecked() does not emit clicked(), so showing the stored options neither writes the
    // preferences back nor starts a search.
    ignoreCaseButton_m->setChecked(mCaseInsensitive);
    wholeWordsButton_m->setChecked(mWholeWordsOnly);
    asPhraseButton_m->setChecked(mAsPhrase);

    // Sorted by the first column, as a click on it.
    mReverseSort = false;
    didClickTableColumn(PFSearchResultsModel::ResultColumn);

    mCanReplace = false;
    mSelectFirstResultAfterSearch = false;
    mSimplyJustSelectFirstResult = false;
    mReactToSelectionChanges = true;

    // A new panel starts with the text the other panels share. setText() does not emit
    // textEdited(), so no search runs yet.
    searchStringField_m->setText(findString());
    controllers().append(this);
}

PFSearchController::~PFSearchController()
{
    detach();
    // Drops the entries whose controllers are already gone, then this one. The QPointer to this
    // object still holds here, as QObject clears it only in its own destructor.
    controllers().removeAll(QPointer<PFSearchController>());
    controllers().removeAll(this);
    // The panel belongs to whoever shows it; one never shown goes with the
    // controller.
    if (mPanel && !mPanel->parent())
        delete mPanel.data();
    if (mReplacePanel && !mParentWindow)
        delete mReplacePanel.data();
}

// Creates the widgets without a parent for the panel itself, then wires their signals. The
// connections come last because they need the view's header and its selection model, and the
// latter is there only once setModel() has run.
void PFSearchController::buildPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("searchPanel"));
    mPanel = panel;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    auto *fieldRow = new QHBoxLayout;
    searchStringField_m = new QLineEdit(panel);
    searchStringField_m->setObjectName(QStringLiteral("searchStringField"));
    searchStringField_m->setPlaceholderText(loc("SearchPlaceholder"));
    searchStringField_m->setClearButtonEnabled(true);
    searchStringField_m->setMinimumWidth(60);
    fieldRow->addWidget(searchStringField_m, 1);
    spinnyIndicator_m = new QProgressBar(panel);
    spinnyIndicator_m->setObjectName(QStringLiteral("spinnyIndicator"));
    // An empty range makes the bar a busy indicator without a percentage, as the length of a
    // search is not known.
    spinnyIndicator_m->setRange(0, 0);
    spinnyIndicator_m->setTextVisible(false);
    spinnyIndicator_m->setFixedWidth(24);
    spinnyIndicator_m->hide();
    fieldRow->addWidget(spinnyIndicator_m);
    layout->addLayout(fieldRow);

    // The drawer may be as narrow as 180: the options go one under another.
    auto *options = new QVBoxLayout;
    options->setSpacing(0);
    const auto makeBox = [panel, options](const char *name, const char *title) {
        auto *box = new QCheckBox(loc(title), panel);
        box->setObjectName(QString::fromLatin1(name));
        options->addWidget(box, 0, Qt::AlignLeft);
        return box;
    };
    ignoreCaseButton_m = makeBox("ignoreCaseButton", "SearchIgnoreCase");
    wholeWordsButton_m = makeBox("wholeWordsButton", "SearchWholeWords");
    asPhraseButton_m = makeBox("asPhraseButton", "SearchAsPhrase");
    layout->addLayout(options);

    resultsOutlineView_m = new PFSearchResultsView(panel);
    resultsOutlineView_m->setObjectName(QStringLiteral("resultsOutlineView"));
    resultsOutlineView_m->setModel(mModel);
    resultsOutlineView_m->setSelectionMode(QAbstractItemView::SingleSelection);
    resultsOutlineView_m->setExpandsOnDoubleClick(false);
    QHeaderView *header = resultsOutlineView_m->header();
    // The result column takes whatever width is left beside the fixed rank column, so resizing the
    // panel changes the width that getContextWidth() passes on.
    header->setSectionResizeMode(PFSearchResultsModel::ResultColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(PFSearchResultsModel::RankColumn, QHeaderView::Fixed);
    header->resizeSection(PFSearchResultsModel::RankColumn, 52);
    layout->addWidget(resultsOutlineView_m, 1);

    auto *expandAll = new QAction(loc("SearchExpandAll"), resultsOutlineView_m);
    auto *collapseAll = new QAction(loc("SearchCollapseAll"), resultsOutlineView_m);
    resultsOutlineView_m->addAction(expandAll);
    resultsOutlineView_m->addAction(collapseAll);
    // With this policy Qt builds the context menu from the actions added to the view, so no menu
    // code is needed.
    resultsOutlineView_m->setContextMenuPolicy(Qt::ActionsContextMenu);

    resultSummaryField_m = new QLabel(panel);
    resultSummaryField_m->setObjectName(QStringLiteral("resultSummaryField"));
    // The label's text width is ignored in the layout, so a long summary cannot force the panel
    // wider.
    resultSummaryField_m->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(resultSummaryField_m);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    replaceButton_m = new QPushButton(loc("SearchReplaceButton"), panel);
    replaceButton_m->setObjectName(QStringLiteral("replaceButton"));
    replaceButton_m->setEnabled(false);
    bottom->addWidget(replaceButton_m);
    layout->addLayout(bottom);

    // Only the user's own edits search (not text put in the field).
    connect(searchStringField_m, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    // clicked() comes from the user only, unlike toggled(). setOption() may therefore call
    // setChecked() on the same box without being called again.
    connect(ignoreCaseButton_m, &QCheckBox::clicked, this, [this](bool on) { setCaseInsensitive(on ? 1 : 0); });
    connect(wholeWordsButton_m, &QCheckBox::clicked, this, [this](bool on) { setWholeWords(on ? 1 : 0); });
    connect(asPhraseButton_m, &QCheckBox::clicked, this, [this](bool on) { setAsPhrase(on ? 1 : 0); });
    connect(replaceButton_m, &QPushButton::clicked, this, [this] { invokeReplaceDialog(); });
    connect(expandAll, &QAction::triggered, this, [this] { openAllResults(); });
    connect(collapseAll, &QAction::triggered, this, [this] { closeAllResults(); });

    PFSearchResultsView *view = resultsOutlineView_m;
    // Tied to the present selection model: another setModel() on the view would install a new one,
    // and this connection would no longer hear of selections.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { outlineViewSelectionDidChange(); });
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { didClickTableColumn(column); });
    connect(header, &QHeaderView::sectionResized, this, [this] { getContextWidth(); });
    connect(view, &PFSearchResultsView::resized, this, [this] { getContextWidth(); });
    connect(view, &PFSearchResultsView::didMouseDown, this, [this](const QPoint &at) { didMouseDownAt(at); });
    connect(view, &PFSearchResultsView::paletteChanged, this, [this] { systemColorsChanged(); });
    // Opening or closing a group shifts the rows below it, so the row table is dropped each time.
    // The state is saved only for changes not made by setResultsExpandednessFromDictionary(),
    // which would otherwise store a half-restored list.
    const auto expansionChanged = [this] {
        invalidateRows();
        if (!mIgnoreCollapseAndExpand)
            saveCurrentExpandedItems();
    };
    connect(view, &QTreeView::expanded, this, expansionChanged);
    connect(view, &QTreeView::collapsed, this, expansionChanged);
    // A reset or a new layout leaves the cached row numbers pointing at other groups, so they are
    // dropped as well.
    connect(mModel, &QAbstractItemModel::modelReset, this, [this] { invalidateRows(); });
    connect(mModel, &QAbstractItemModel::layoutChanged, this, [this] { invalidateRows(); });
    mModel->setHighlightColor(view->palette().color(QPalette::Highlight));
}

// Cuts the controller off from its source for good: afterwards setSearchSource(), refresh() and
// doPerformSearch() return at once. A second call does nothing.
void PFSearchController::detach()
{
    if (mDetached)
        return;
    mDetached = true;
    mSearchPending = false;
    // A search already scheduled holds an older generation number and so will not run when its
    // delay ends.
    ++mSearchGeneration;
    mSearchSource = nullptr;
    mFirstResultAfterSelection = nullptr;
}

// Hooks -----------------------------------------------------------------------------

void PFSearchController::setSheetRunner(SheetRunner runner)
{
    sheetRunner() = std::move(runner);
}

void PFSearchController::setDelayScheduler(DelayScheduler scheduler)
{
    delayScheduler() = std::move(scheduler);
}

QString PFSearchController::applicationFindString()
{
    return findString();
}

// Stores the shared text and puts it in the field of each live panel that shows something else,
// with a delayed search there. A panel that already has the text is left alone, so the one that
// supplied it does not search twice.
void PFSearchController::setApplicationFindString(const QString &text)
{
    findString() = text;
    for (const QPointer<PFSearchController> &controller : std::as_const(controllers())) {
        if (!controller || controller->mDetached || !controller->searchStringField_m)
            continue;
        if (controller->searchStringField_m->text() == text)
            continue;
        controller->searchStringField_m->setText(text);
        controller->refresh();
    }
}

// Fills the placeholders %d, %i, %u and %@ from left to right with ready-made strings; the letter
// makes no difference. "%d of 100%%" with "7" gives "7 of 100%". A missing argument becomes empty
// text, and surplus ones are ignored. Inserted text is not scanned again, so a percent sign within
// it stays as it is.
QString PFSearchController::formatted(const QString &format, const QStringList &arguments)
{
    QString out;
    out.reserve(format.size() + 16);
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A percent sign at the very end has no letter after it and is copied like an ordinary
        // character.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out.append(c);
            continue;
        }
        const QChar d = format.at(i + 1);
        if (d == QLatin1Char('%')) {
            out.append(c);
            ++i;
        } else if (d == QLatin1Char('d') || d == QLatin1Char('@') || d == QLatin1Char('i') || d == QLatin1Char('u')) {
            out.append(next < arguments.size() ? arguments.at(next) : QString());
            ++next;
            ++i;
        } else {
            // For an unknown letter only the percent sign is copied here; the letter follows on
            // the next pass, so the pair comes out unchanged.
            out.append(c);
        }
    }
    return out;
}

// The source --------------------------------------------------------------------------

void PFSearchController::setSearchSource(PFSearchSource *source)
{
    // Setting the same source again keeps the list and the selection, and a detached controller
    // accepts no source.
    if (source == mSearchSource || mDetached)
        return;
    // The old groups go before the pointer changes, because updateWithoutReSearch() asks the
    // current source about the identifiers of the groups in the model.
    mModel->setGroups({});
    mFirstResultAfterSelection = nullptr;
    mTotalHits = 0;
    // Replacing is offered only if the source also implements PFReplaceSource; a null source gives
    // false. This decides too whether several hits can be selected at once.
    mCanReplace = dynamic_cast<PFReplaceSource *>(source) != nullptr;
    if (resultsOutlineView_m)
        resultsOutlineView_m->setSelectionMode(mCanReplace ? QAbstractItemView::ExtendedSelection
                                                           : QAbstractItemView::SingleSelection);
    if (replaceButton_m)
        replaceButton_m->setEnabled(false);
    mSearchSource = source;
    refresh();
}

// Typing and scheduling ---------------------------------------------------------------

void PFSearchController::controlTextDidChange()
{
    // Without a selection the coming search has no keys to restore, so a hit of the old text is
    // not selected again under the new one.
    if (resultsOutlineView_m)
        resultsOutlineView_m->clearSelection();
    refresh();
}

bool PFSearchController::listCanDraw() const
{
    return resultsOutlineView_m && resultsOutlineView_m->isVisible();
}

// Schedules a search and cancels the one scheduled before. Each call takes a new generation
// number, and a delayed call runs only if its number is still the latest: three quick edits
// numbered 4, 5 and 6 lead to one search, that of 6. With the list hidden nothing is scheduled.
void PFSearchController::refresh()
{
    if (mDetached || !listCanDraw())
        return;
    const quint64 generation = ++mSearchGeneration;
    mSearchPending = true;
    mFirstResultAfterSelection = nullptr;
    // An installed scheduler may keep the call longer than this object lives, so the call checks a
    // QPointer instead of relying on the timer's context object.
    QPointer<PFSearchController> self(this);
    auto call = [self, generation] {
        if (self && self->mSearchPending && self->mSearchGeneration == generation)
            self->doPerformSearch();
    };
    if (delayScheduler())
        delayScheduler()(this, SearchDelayMilliseconds_k, std::move(call));
    else
        QTimer::singleShot(SearchDelayMilliseconds_k, this, std::move(call));
}

void PFSearchController::searchFieldSelectAndMakeKey()
{
    if (!searchStringField_m)
        return;
    if (QWidget *window = searchStringField_m->window()) {
        window->raise();
        window->activateWindow();
    }
    // Focus comes after the window is raised and activated, and the whole text is selected so that
    // typing replaces it.
    searchStringField_m->setFocus(Qt::ShortcutFocusReason);
    searchStringField_m->selectAll();
}

void PFSearchController::doSearchForString(const QString &text)
{
    if (resultsOutlineView_m)
        resultsOutlineView_m->clearSelection();
    if (searchStringField_m)
        searchStringField_m->setText(text);
    // Text set by code does not emit textEdited(), so the search has to be asked for here.
    refresh();
}

// Options -------------------------------------------------------------------------------

void PFSearchController::setOption(bool *option, QCheckBox *box, const QString &key, int value)
{
    const bool on = value > 0;
    if (on == *option) {
        if (box)
            box->setChecked(on);
        return;
    }
    *option = on;
    if (box)
        box->setChecked(on);
    PFPreferences::setInteger(on ? 1 : 0, key);
    doPerformSearch();
}

void PFSearchController::setCaseInsensitive(int value)
{
    setOption(&mCaseInsensitive, ignoreCaseButton_m, PFPrefsSearchCaseInsensitive, value);
}

void PFSearchController::setWholeWords(int value)
{
    setOption(&mWholeWordsOnly, wholeWordsButton_m, PFPrefsSearchWholeWords, value);
}

void PFSearchController::setAsPhrase(int value)
{
    setOption(&mAsPhrase, asPhraseButton_m, PFPrefsSearchAsPhrase, value);
}

// The search ------------------------------------------------------------------------------

void PFSearchController::doPerformSearch()
{
    if (mDetached)
        return;
    mSearchPending = false;
    // This search covers whatever was scheduled, so a delayed call still under way finds its
    // number outdated and does nothing.
    ++mSearchGeneration;
    PFSearchResultsView *view = resultsOutlineView_m;
    if (spinnyIndicator_m)
        spinnyIndicator_m->show();
    const int scrolledTo = view ? view->verticalScrollBar()->value() : 0;
    // Rebuilding and reselecting change the selection, and with reactions on each change to a
    // single hit would make the source jump to it.
    mReactToSelectionChanges = false;
    const QStringList keys = selectedIdentifiers();

    const QString fieldText = searchStringField_m ? searchStringField_m->text() : QString();
    const QStringList terms = PFSearchEngine::termsForFieldText(fieldText, mAsPhrase);
    PFSearchEngine::Outcome outcome;
    mFirstResultAfterSelection = nullptr;
    // Without a source or terms the outcome stays empty, which clears the list rather than leaving
    // old hits in it.
    if (mSearchSource && !terms.isEmpty()) {
        PFSearchEngine::Options options;
        options.caseInsensitive = mCaseInsensitive;
        options.wholeWordsOnly = mWholeWordsOnly;
        options.asPhrase = mAsPhrase;
        outcome = PFSearchEngine::search(*mSearchSource, terms, options);
    }
    mTotalHits = outcome.totalHits;
    // A plain pointer to a result inside the groups. It survives their move into the model and the
    // sorting, as the group objects stay where they are, but it must be cleared before its group
    // is destroyed.
    mFirstResultAfterSelection = outcome.firstResultAfterSelection;
    // Counted now because the groups are moved away before the function ends.
    const size_t groupCount = outcome.groups.size();

    if (resultSummaryField_m) {
        // An empty field shows nothing, which differs from a search without hits. Seven hits in
        // one group pass "7" to the first text; seven hits in three groups pass "7" and "3" to the
        // other.
        QString summary;
        if (fieldText.isEmpty())
            summary = QString();
        else if (groupCount == 0)
            summary = loc("NoResult");
        else if (groupCount == 1)
            summary = formatted(loc("1Result"), {QString::number(mTotalHits)});
        else
            summary = formatted(loc("NResults"), {QString::number(mTotalHits), QString::number(groupCount)});
        resultSummaryField_m->setText(summary);
    }

    mModel->setGroups(std::move(outcome.groups));
    // Sorting takes the groups out and sets them again, so names and open groups are applied after
    // it; expansion set earlier would be lost with the reset.
    sortResultsByIdentifier(mSortColumnIdentifier, mReverseSort);
    updateWithoutReSearch();
    applySavedExpandedItems();

    if (mSelectFirstResultAfterSearch) {
        // This path turns the reactions back on by itself before it selects, so that the chosen
        // hit is revealed. The other path waits until the old selection is back, so that nothing
        // is revealed twice.
        selectFirstVisibleResultAfterSelection();
    } else {
        if (!selectIdentifiers(keys) && view)
            view->clearSelection();
        mReactToSelectionChanges = true;
    }
    mSelectFirstResultAfterSearch = false;

    // Runs after the scrollTo() of a reselection, so the list stays where the user had it, or at
    // its end if it has become shorter.
    if (view)
        view->verticalScrollBar()->setValue(std::min(scrolledTo, view->verticalScrollBar()->maximum()));
    if (spinnyIndicator_m)
        spinnyIndicator_m->hide();
    emit searchFinished();
}

// Asks the source again for the name and selectedness of each group and redraws, keeping the hits.
// Good for changes that do not affect what was found.
void PFSearchController::updateWithoutReSearch()
{
    if (mSearchSource) {
        for (const auto &group : mModel->groups()) {
            group->setSourceName(mSearchSource->nameOfSearchableItemWithIdentifier(group->identifier()));
            group->setSourceSelected(mSearchSource->selectednessOfSearchableItemWithIdentifier(group->identifier()));
        }
    }
    mModel->reloadData();
    if (resultsOutlineView_m)
        resultsOutlineView_m->viewport()->update();
}

// Sorting -----------------------------------------------------------------------------------

void PFSearchController::sortResultsByIdentifier(const QString &identifier, bool reverseOrder)
{
    // The model is empty from here until setGroups() at the end, so nothing in between may look at
    // its rows.
    PFSearchResultGroups groups = mModel->takeGroups();
    PFSearchResultGroups sorted;
    sorted.reserve(groups.size());
    if (identifier == QLatin1String("rank")) {
        // Highest rank first; equal ranks and the ranks of 0 keep their order.
        PFSearchResultGroups remaining = std::move(groups);
        while (!remaining.empty()) {
            // Each pass moves out the groups that share the highest rank left. Ranks 0.5, 1, 0 and
            // 0.5 take two passes, 1 and then both 0.5 in their old order; the third finds no rank
            // above 0 and appends the rest.
            float highest = remaining.front()->rankFraction();
            for (const auto &group : remaining)
                highest = std::max(highest, group->rankFraction());
            // Written as a negation so that a rank that is not a number also ends the loop; such a
            // rank equals nothing, itself included, and would never be moved out.
            if (!(highest > 0.0f)) {
                for (auto &group : remaining)
                    sorted.push_back(std::move(group));
                break;
            }
            PFSearchResultGroups rest;
            for (auto &group : remaining) {
                if (group->rankFraction() == highest)
                    sorted.push_back(std::move(group));
                else
                    rest.push_back(std::move(group));
            }
            remaining = std::move(rest);
        }
    } else {
        // The source's order; groups of items it no longer lists go.
        QHash<const void *, std::vector<size_t>> byItem;
        // Maps each item to the positions of its groups, so that one walk over the source's items
        // puts them in order: groups C, A with a source listing A, B, C come out as A, C.
        for (size_t g = 0; g < groups.size(); ++g)
            byItem[groups[g]->identifier().get()].push_back(g);
        const int items = mSearchSource ? mSearchSource->numberOfSearchableItems() : 0;
        for (int i = 0; i < items && !byItem.isEmpty(); ++i) {
            const PFSearchItemIdentifier item = mSearchSource->identifierOfSearchableItemAtIndex(i);
            const auto found = byItem.constFind(item.get());
            if (found == byItem.constEnd())
                continue;
            for (size_t g : found.value())
                sorted.push_back(std::move(groups[g]));
            // Its groups have been moved from, so an item the source lists twice must not be found
            // again. An empty map also ends the walk early.
            byItem.erase(found);
        }
        // A dropped group takes its results with it. The check has to run here, while the dropped
        // groups still live in the local list and the pointer can be followed to its parent.
        if (mFirstResultAfterSelection) {
            const bool kept = std::any_of(sorted.begin(), sorted.end(), [this](const auto &group) {
                return group.get() == mFirstResultAfterSelection->parent();
            });
            if (!kept)
                mFirstResultAfterSelection = nullptr;
        }
    }
    // Reverses the finished list, so groups of equal rank swap their order too.
    if (reverseOrder)
        std::reverse(sorted.begin(), sorted.end());
    mModel->setGroups(std::move(sorted));
}

// A click on another column sorts by it in its normal order; a click on the current one turns the
// list round. Either way the model is reset, so selection and open groups are saved before and
// restored after.
void PFSearchController::didClickTableColumn(int column)
{
    const QString identifier = PFSearchResultsModel::columnIdentifier(column);
    const QStringList keys = selectedIdentifiers();
    const QVariantMap expanded = resultsExpandedness();
    // The earlier value is kept and put back rather than set to true, in case the caller had
    // switched reactions off itself.
    const bool react = mReactToSelectionChanges;
    mReactToSelectionChanges = false;
    if (identifier != mSortColumnIdentifier) {
        mReverseSort = false;
        mSortColumnIdentifier = identifier;
        sortResultsByIdentifier(identifier, false);
    } else {
        mReverseSort = !mReverseSort;
        // Turning the present list round needs no ranks and no source, and a second click restores
        // exactly the order before the first.
        PFSearchResultGroups groups = mModel->takeGroups();
        std::reverse(groups.begin(), groups.end());
        mModel->setGroups(std::move(groups));
    }
    if (resultsOutlineView_m)
        resultsOutlineView_m->header()->setSortIndicator(column, mReverseSort ? Qt::AscendingOrder
                                                                              : Qt::DescendingOrder);
    setResultsExpandednessFromDictionary(expanded);
    selectIdentifiers(keys);
    mReactToSelectionChanges = react;
    if (resultsOutlineView_m && numberOfRows() > 0)
        resultsOutlineView_m->scrollToTop();
}

// Expanded groups ---------------------------------------------------------------------------

QString PFSearchController::expandednessKey() const
{
    return pointerKey(mSearchSource);
}

// Records for each group whether it is open, under the address of its item. The item outlasts a
// search while the group does not; two groups of one item share an entry, and the later one
// counts.
QVariantMap PFSearchController::resultsExpandedness() const
{
    QVariantMap expandedness;
    if (!resultsOutlineView_m)
        return expandedness;
    const auto &groups = mModel->groups();
    for (size_t g = 0; g < groups.size(); ++g)
        expandedness.insert(pointerKey(groups[g]->identifier().get()),
                            resultsOutlineView_m->isExpanded(mModel->indexForGroup(int(g))));
    return expandedness;
}

void PFSearchController::saveCurrentExpandedItems()
{
    mExpandednessBySource.insert(expandednessKey(), resultsExpandedness());
}

void PFSearchController::applySavedExpandedItems()
{
    const QVariantMap saved = mExpandednessBySource.value(expandednessKey());
    if (!saved.isEmpty())
        setResultsExpandednessFromDictionary(saved);
}

// Opens and closes groups to match the saved state and tells whether anything changed. A group
// without an entry, such as one that is new to the results, stays as it is.
bool PFSearchController::setResultsExpandednessFromDictionary(const QVariantMap &expandedness)
{
    if (!resultsOutlineView_m || expandedness.isEmpty())
        return false;
    bool changed = false;
    // Keeps the view's signals from saving while the restoring is half done.
    mIgnoreCollapseAndExpand = true;
    const auto &groups = mModel->groups();
    for (size_t g = groups.size(); g-- > 0;) {
        const auto found = expandedness.constFind(pointerKey(groups[g]->identifier().get()));
        if (found == expandedness.constEnd())
            continue;
        const QModelIndex index = mModel->indexForGroup(int(g));
        const bool want = found.value().toBool();
        if (resultsOutlineView_m->isExpanded(index) != want) {
            resultsOutlineView_m->setExpanded(index, want);
            changed = true;
        }
    }
    mIgnoreCollapseAndExpand = false;
    invalidateRows();
    return changed;
}

// The saving on expansion signals stays on here, unlike in setResultsExpandednessFromDictionary(),
// so the result is remembered for the source.
void PFSearchController::setAllResultsExpanded(bool expanded)
{
    if (!resultsOutlineView_m)
        return;
    const auto &groups = mModel->groups();
    for (size_t g = groups.size(); g-- > 0;) {
        const QModelIndex index = mModel->indexForGroup(int(g));
        if (resultsOutlineView_m->isExpanded(index) != expanded)
            resultsOutlineView_m->setExpanded(index, expanded);
    }
    invalidateRows();
}

void PFSearchController::openAllResults()
{
    setAllResultsExpanded(true);
}

void PFSearchController::closeAllResults()
{
    setAllResultsExpanded(false);
}

// Rows ----------------------------------------------------------------------------------------

void PFSearchController::rebuildRows() const
{
    if (mRowsValid)
        return;
    const auto &groups = mModel->groups();
    mGroupFirstRow.assign(groups.size() + 1, 0);
    int row = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        mGroupFirstRow[g] = row;
        row += 1;
        if (resultsOutlineView_m && resultsOutlineView_m->isExpanded(mModel->indexForGroup(int(g))))
            row += int(groups[g]->results().size());
    }
    mGroupFirstRow[groups.size()] = row;
    mRowsValid = true;
}

int PFSearchController::numberOfRows() const
{
    rebuildRows();
    return mGroupFirstRow.empty() ? 0 : mGroupFirstRow.back();
}

// Finds the last group starting at or before the row. With starts 0, 3, 4 and total 6, row 2 falls
// in the first group at offset 2, its second hit, and row 3 is the second group itself. A row out
// of range gives an invalid index.
QModelIndex PFSearchController::indexOfRow(int row) const
{
    if (row < 0 || row >= numberOfRows())
        return QModelIndex();
    // The final entry is the total and not a group, so the search leaves it out.
    const auto groupEnd = mGroupFirstRow.end() - 1;
    const auto after = std::upper_bound(mGroupFirstRow.begin(), groupEnd, row);
    const int group = int(after - mGroupFirstRow.begin()) - 1;
    const int offset = row - mGroupFirstRow[size_t(group)];
    const QModelIndex groupIndex = mModel->indexForGroup(group);
    return offset == 0 ? groupIndex : mModel->index(offset - 1, 0, groupIndex);
}

// The inverse of indexOfRow(): with the starts 0, 3 and 4, the first hit of the third group is at
// 4 + 1 + 0 = 5. A hit in a closed group has no row and gives -1.
int PFSearchController::rowOfIndex(const QModelIndex &index) const
{
    rebuildRows();
    const QModelIndex first = index.siblingAtColumn(0);
    if (mModel->groupForIndex(first))
        return mGroupFirstRow[size_t(first.row())];
    PFSearchResult *result = mModel->resultForIndex(first);
    if (!result)
        return -1;
    const QModelIndex parent = first.parent();
    if (!resultsOutlineView_m || !resultsOutlineView_m->isExpanded(parent))
        return -1;
    return mGroupFirstRow[size_t(parent.row())] + 1 + first.row();
}

QList<int> PFSearchController::selectedRows() const
{
    QList<int> rows;
    if (!resultsOutlineView_m || !resultsOutlineView_m->selectionModel())
        return rows;
    for (const QModelIndex &index : resultsOutlineView_m->selectionModel()->selectedRows(0)) {
        const int row = rowOfIndex(index);
        if (row >= 0)
            rows.append(row);
    }
    // Qt promises no order for the selected indexes, while callers take the first and last entry
    // as the top and bottom of the selection.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The kept selection ----------------------------------------------------------------------------

QStringList PFSearchController::selectedIdentifiers() const
{
    QStringList keys;
    for (int row : selectedRows()) {
        PFSearchResult *result = mModel->resultForIndex(indexOfRow(row));
        if (!result)
            continue;
        keys.append(pointerKey(result->identifier()) + QLatin1Char('-') + result->term() + QLatin1Char('-')
                    + QString::number(result->instance()));
    }
    return keys;
}

// Selects the hits whose keys match and returns false, with the selection untouched, if none does.
// Only visible rows are looked at, so open groups have to be restored first.
bool PFSearchController::selectIdentifiers(const QStringList &identifiers)
{
    if (identifiers.isEmpty() || !resultsOutlineView_m)
        return false;
    const QSet<QString> wanted(identifiers.begin(), identifiers.end());
    QItemSelectionModel *selection = resultsOutlineView_m->selectionModel();
    QModelIndex last;
    for (int row = numberOfRows() - 1; row >= 0; --row) {
        const QModelIndex index = indexOfRow(row);
        PFSearchResult *result = mModel->resultForIndex(index);
        if (!result)
            continue;
        const QString key = pointerKey(result->identifier()) + QLatin1Char('-') + result->term() + QLatin1Char('-')
                            + QString::number(result->instance());
        if (!wanted.contains(key))
            continue;
        // The first match clears the old selection and the later ones add to it.
        selection->select(index, (last.isValid() ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect)
                                     | QItemSelectionModel::Rows);
        last = index;
    }
    if (!last.isValid())
        return false;
    // Going upwards, the last match is the topmost hit. It becomes the current one without an
    // update, which would reduce a selection of several.
    selection->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
    resultsOutlineView_m->scrollTo(last);
    return true;
}

// Revealing -------------------------------------------------------------------------------------

void PFSearchController::outlineViewSelectionDidChange()
{
    const QList<int> rows = selectedRows();
    // The button follows every selection change, even with reactions off, because canReplace()
    // reads its state.
    if (replaceButton_m)
        replaceButton_m->setEnabled(mCanReplace && !rows.isEmpty());
    // Only a single hit is revealed; with several selected there is no one place to show.
    if (!mReactToSelectionChanges || rows.size() != 1 || !mSearchSource)
        return;
    PFSearchResult *result = mModel->resultForIndex(indexOfRow(rows.first()));
    if (!result || !result->parent())
        return;
    mSearchSource->revealWithinSearchableItemWithIdentifier(result->parent()->identifier(), result->term(),
                                                            int(result->instance()), !mCaseInsensitive);
}

// A click on a group's title opens it and selects its first hit, which the source then reveals. A
// group without hits is left alone.
void PFSearchController::didMouseDownAt(const QPoint &position)
{
    if (!resultsOutlineView_m)
        return;
    const QModelIndex index = resultsOutlineView_m->indexAt(position).siblingAtColumn(0);
    PFSearchResultGroup *group = mModel->groupForIndex(index);
    // A click on the disclosure mark is the tree's own.
    if (!group || group->results().empty() || position.x() < resultsOutlineView_m->visualRect(index).left())
        return;
    if (!resultsOutlineView_m->isExpanded(index))
        resultsOutlineView_m->expand(index);
    invalidateRows();
    selectRowAlone(mModel->index(0, 0, index));
}

void PFSearchController::systemColorsChanged()
{
    if (resultsOutlineView_m)
        mModel->setHighlightColor(resultsOutlineView_m->palette().color(QPalette::Highlight));
    mModel->systemColorsChanged();
    if (resultsOutlineView_m)
        resultsOutlineView_m->viewport()->update();
}

// Hands the width of the result column to the model, despite the name; nothing is returned.
void PFSearchController::getContextWidth()
{
    if (resultsOutlineView_m)
        mModel->setContextWidth(resultsOutlineView_m->columnWidth(PFSearchResultsModel::ResultColumn));
}

// Navigation ------------------------------------------------------------------------------------

// With nothing selected, a list of one closed group still has hits to go
// to (the step opens the group): any row will do.
bool PFSearchController::canFindNext() const
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return numberOfRows() > 0;
    return rows.last() < numberOfRows() - 1;
}

bool PFSearchController::canFindPrevious() const
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return numberOfRows() > 0;
    // Row 0 is a group and row 1, when that group is open, its first hit, so a step back needs a
    // selection from row 2 on.
    return rows.first() > 1;
}

bool PFSearchController::canReplace() const
{
    return replaceButton_m && replaceButton_m->isEnabled();
}

void PFSearchController::selectRowAlone(const QModelIndex &index)
{
    if (!resultsOutlineView_m || !index.isValid())
        return;
    QItemSelectionModel *selection = resultsOutlineView_m->selectionModel();
    selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The current index moves along without touching the selection, so that the arrow keys
    // continue from this row.
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    resultsOutlineView_m->scrollTo(index);
}

void PFSearchController::doSelectNextResult()
{
    if (mModel->groups().empty() || !resultsOutlineView_m)
        return;
    const QList<int> rows = selectedRows();
    // Starts from the lowest selected row, or from the first group when nothing is selected. After
    // the last row the index is invalid and the selection stays, without going round to the top.
    QModelIndex candidate = rows.isEmpty() ? mModel->indexForGroup(0) : indexOfRow(rows.last() + 1);
    // A group is not a stop of its own: it is opened and its first hit taken.
    if (mModel->groupForIndex(candidate)) {
        resultsOutlineView_m->expand(candidate);
        invalidateRows();
        candidate = mModel->index(0, 0, candidate);
    }
    if (mModel->resultForIndex(candidate))
        selectRowAlone(candidate);
}

void PFSearchController::doSelectPreviousResult()
{
    if (!resultsOutlineView_m)
        return;
    const QList<int> rows = selectedRows();
    QModelIndex candidate;
    if (rows.isEmpty()) {
        candidate = indexOfRow(numberOfRows() - 1);
    } else {
        // The row above a group's first hit is the group itself, so one more step leads to the
        // group before. With starts 0, 3, 4 and the hit at row 5 selected, row 4 is skipped and
        // the closed group at row 3 is opened at its last hit. From row 1 this ends at -1, and
        // nothing changes.
        int row = rows.first() - 1;
        if (mModel->groupForIndex(indexOfRow(row)))
            --row;
        candidate = indexOfRow(row);
    }
    if (PFSearchResultGroup *group = mModel->groupForIndex(candidate)) {
        resultsOutlineView_m->expand(candidate);
        invalidateRows();
        candidate = mModel->index(int(group->results().size()) - 1, 0, candidate);
    }
    if (mModel->resultForIndex(candidate))
        selectRowAlone(candidate);
}

// With a search still pending the present hits are out of date, so the wish is noted and
// doPerformSearch() carries it out when the new list is ready.
void PFSearchController::doSelectFirstVisibleResultAfterSearch()
{
    if (!mSearchPending)
        selectFirstVisibleResultAfterSelection();
    else
        mSelectFirstResultAfterSearch = true;
}

void PFSearchController::selectFirstVisibleResultAfterSelection()
{
    if (resultsOutlineView_m)
        resultsOutlineView_m->clearSelection();
    // Must be on before anything is selected, or the chosen hit would not be revealed.
    mReactToSelectionChanges = true;
    if (mSimplyJustSelectFirstResult) {
        mSimplyJustSelectFirstResult = false;
        doSelectNextResult();
        return;
    }
    if (mFirstResultAfterSelection && mFirstResultAfterSelection->parent() && resultsOutlineView_m) {
        const QModelIndex index = mModel->indexForResult(mFirstResultAfterSelection);
        if (index.isValid()) {
            // The group has to be open before its hit is selected, since selectedRows() leaves out
            // hits in closed groups and the selection would count as empty.
            resultsOutlineView_m->expand(index.parent());
            invalidateRows();
            // Used once: asking again without a new search ends in the beep.
            mFirstResultAfterSelection = nullptr;
            selectRowAlone(index);
            return;
        }
    }
    QApplication::beep();
}

// Replace ---------------------------------------------------------------------------------------

void PFSearchController::invokeReplaceDialog()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty() || mDetached)
        return;
    const QString fieldText = searchStringField_m ? searchStringField_m->text() : QString();
    const QString open = loc("ldquo");
    const QString close = loc("rdquo");
    const QStringList words = fieldText.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    QString quoted;
    // Separate words are quoted one by one, a phrase as a whole: with red fox in the field the
    // sheet names two quoted words, or one quoted text if the phrase option is on.
    if (!mAsPhrase && words.size() > 1) {
        QStringList wrapped;
        for (const QString &word : words)
            wrapped.append(open + word + close);
        quoted = wrapped.join(QStringLiteral(", "));
    } else {
        quoted = open + fieldText + close;
    }

    // The sheet is built at its first use and kept, so the last replacement text is still there
    // the next time; selecting it below lets typing overwrite it.
    if (!mReplacePanel) {
        QWidget *window = mParentWindow ? mParentWindow.data() : (mPanel ? mPanel->window() : nullptr);
        auto *sheet = new QDialog(window);
        sheet->setObjectName(QStringLiteral("replacePanel"));
        sheet->setWindowTitle(loc("ReplaceSheetTitle"));
        sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        auto *layout = new QVBoxLayout(sheet);
        replaceActionDescription_m = new QLabel(sheet);
        replaceActionDescription_m->setObjectName(QStringLiteral("replaceActionDescription"));
        replaceActionDescription_m->setWordWrap(true);
        layout->addWidget(replaceActionDescription_m);
        replaceStringField_m = new QLineEdit(sheet);
        replaceStringField_m->setObjectName(QStringLiteral("replaceStringField"));
        layout->addWidget(replaceStringField_m);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *cancel = new QPushButton(loc("ReplaceSheetCancel"), sheet);
        cancel->setObjectName(QStringLiteral("sheetCancelButton"));
        auto *replace = new QPushButton(loc("ReplaceSheetReplace"), sheet);
        replace->setObjectName(QStringLiteral("sheetReplaceButton"));
        replace->setDefault(true);
        buttons->addWidget(cancel);
        buttons->addWidget(replace);
        layout->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, [this] { doSheetCancel(); });
        connect(replace, &QPushButton::clicked, this, [this] { doSheetReplace(); });
        mReplacePanel = sheet;
    }
    replaceActionDescription_m->setText(
        formatted(loc("ReplaceSheetDescription"), {QString::number(rows.size()), quoted}));
    replaceStringField_m->selectAll();
    replaceStringField_m->setFocus(Qt::OtherFocusReason);
    // The sheet runs its own event loop, during which its window may be closed and deleted. A
    // local QPointer notices this, and nothing after the loop touches a member of the controller.
    QPointer<QDialog> sheet = mReplacePanel;
    if (sheetRunner())
        sheetRunner()(sheet);
    else
        sheet->exec();
    if (sheet)
        sheet->hide();
}

void PFSearchController::doSheetCancel()
{
    if (mReplacePanel)
        mReplacePanel->reject();
}

void PFSearchController::doSheetReplace()
{
    // Null if there is no source or it cannot replace; the sheet then closes without any edit.
    auto *replacer = dynamic_cast<PFReplaceSource *>(mSearchSource);
    const QString replacement = replaceStringField_m ? replaceStringField_m->text() : QString();
    // What to replace is taken first: replacing edits the source, which
    // may report back before the last replacement is made.
    struct Replacement
    {
        // Copied values instead of a pointer to the result, as the results may be gone once the
        // source reports its first change.
        PFSearchItemIdentifier identifier;
        QString term;
        int instance;
    };
    QList<Replacement> replacements;
    const QList<int> rows = selectedRows();
    // The last hit first, so that no replacement renumbers one still to come.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        PFSearchResult *result = mModel->resultForIndex(indexOfRow(rows.at(i)));
        if (result && result->parent())
            replacements.append({result->parent()->identifier(), result->term(), int(result->instance())});
    }
    if (replacer) {
        for (const Replacement &r : std::as_const(replacements))
            replacer->replaceWithinSearchableItemWithIdentifier(r.identifier, r.term, replacement, r.instance,
                                                                !mCaseInsensitive);
    }
    if (resultsOutlineView_m)
        resultsOutlineView_m->clearSelection();
    if (mReplacePanel)
        mReplacePanel->accept();
    // The hits shown may no longer match the edited text, so the list is searched anew after the
    // usual delay.
    refresh();
}

#pragma once

// The find panel of a document window (the drawer's "search" tab): a search
// field, three options (ignore case, whole words, as a phrase, kept as
// preferences), the list of hits grouped by item with a relevance bar per
// item, a summary line and the Replace button. It searches one source at a
// time (the layout's root tables in the editor, the browser's captures in
// the browser), half a second after the last change of the field, steps
// from hit to hit, reveals the selected hit in the source and, when the
// source can replace, replaces the selected hits through a window-modal
// sheet.
//
// There is one find string for the whole application: "Use Selection for
// Find" sets it and every find panel's field shows it.

#include "document/PFSearchResults.h"

#include <QCheckBox>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class PFSearchController : public QObject
{
    Q_OBJECT

public:
    // The delay between the last change and the search.
    static constexpr int SearchDelayMilliseconds_k = 500;

    // The panel is made here and handed to whoever shows it (the window
    // takes it into its drawer); the controller follows its widgets by
    // guarded pointers.
    explicit PFSearchController(QObject *parent = nullptr);
    ~PFSearchController() override;

    QWidget *panel() const { return mPanel; }
    QLineEdit *searchStringField() const { return searchStringField_m; }
    PFSearchResultsView *resultsOutlineView() const { return resultsOutlineView_m; }
    PFSearchResultsModel *resultsModel() const { return mModel; }
    QLabel *resultSummaryField() const { return resultSummaryField_m; }
    QPushButton *replaceButton() const { return replaceButton_m; }
    QCheckBox *ignoreCaseButton() const { return ignoreCaseButton_m; }
    QCheckBox *wholeWordsButton() const { return wholeWordsButton_m; }
    QCheckBox *asPhraseButton() const { return asPhraseButton_m; }
    // The window the replace sheet is modal on.
    void setParentWindow(QWidget *window) { mParentWindow = window; }

    // The source; a replace source too when it implements PFReplaceSource.
    // Switching drops the results and searches again (when shown).
    PFSearchSource *searchSource() const { return mSearchSource; }
    void setSearchSource(PFSearchSource *source);
    bool canReplaceInSource() const { return mCanReplace; }

    // The field gets the keyboard with its text selected.
    void searchFieldSelectAndMakeKey();
    // Clears the list's selection, puts the text in the field and searches.
    void doSearchForString(const QString &text);
    // Schedules a search; nothing while the list is not showing (whoever
    // shows it calls again).
    void refresh();
    // Asks the source again for each group's name and selectedness and
    // redraws, without searching.
    void updateWithoutReSearch();
    // The search now (what the delay ends in).
    void doPerformSearch();
    bool hasPendingSearch() const { return mSearchPending; }

    // Options; a sender's value above 0 means on. A changed option is kept
    // as a preference and searched with at once.
    void setCaseInsensitive(int value);
    void setWholeWords(int value);
    void setAsPhrase(int value);
    bool caseInsensitive() const { return mCaseInsensitive; }
    bool wholeWordsOnly() const { return mWholeWordsOnly; }
    bool asPhrase() const { return mAsPhrase; }

    // Navigation.
    bool canFindNext() const;
    bool canFindPrevious() const;
    bool canReplace() const;
    void doSelectNextResult();
    void doSelectPreviousResult();
    void setOverrideToSimplySelectTheFirstResult(bool simply) { mSimplyJustSelectFirstResult = simply; }
    void doSelectFirstVisibleResultAfterSearch();

    // The replace sheet: the selected hits, last first, are replaced by the
    // sheet's text; the list is searched again afterwards.
    void invokeReplaceDialog();
    void doSheetReplace();
    void doSheetCancel();
    QDialog *replacePanel() const { return mReplacePanel; }
    QLineEdit *replaceStringField() const { return replaceStringField_m; }
    QLabel *replaceActionDescription() const { return replaceActionDescription_m; }
    // Who runs the sheet (tests answer for the user); the default is the
    // dialog's own exec().
    using SheetRunner = std::function<void(QDialog *)>;
    static void setSheetRunner(SheetRunner runner);

    // The results, in display order.
    const PFSearchResultGroups &results() const { return mModel->groups(); }
    int totalHits() const { return mTotalHits; }
    // Sorting: by "result" (the source's order) or "rank" (highest first),
    // reversed as a whole. A header click sorts by that column, or reverses
    // the order when it is the column sorted by.
    void sortResultsByIdentifier(const QString &identifier, bool reverseOrder);
    void didClickTableColumn(int column);
    QString sortColumnIdentifier() const { return mSortColumnIdentifier; }
    bool reverseSort() const { return mReverseSort; }

    // Expanded groups, remembered per source by "%p" keys.
    QVariantMap resultsExpandedness() const;
    bool setResultsExpandednessFromDictionary(const QVariantMap &expandedness);
    void applySavedExpandedItems();
    void saveCurrentExpandedItems();
    void setAllResultsExpanded(bool expanded);
    void openAllResults();
    void closeAllResults();

    // The keys "%p-term-n" of the selected hits, and selecting hits again by
    // them (false when none was found).
    QStringList selectedIdentifiers() const;
    bool selectIdentifiers(const QStringList &identifiers);

    // The visible rows of the list (groups, and the hits of expanded ones).
    int numberOfRows() const;
    QModelIndex indexOfRow(int row) const;
    int rowOfIndex(const QModelIndex &index) const;
    QList<int> selectedRows() const;
    // A click at `position` (viewport coordinates) on a group row beyond its
    // disclosure mark opens the group and selects its first hit.
    void didMouseDownAt(const QPoint &position);
    void systemColorsChanged();

    // The field's text, or the width the snippets are built for.
    void getContextWidth();

    // No more timers or broadcasts; the source is dropped.
    void detach();

    // The application's find string: set by "Use Selection for Find", shown
    // by every panel's field.
    static QString applicationFindString();
    static void setApplicationFindString(const QString &text);

    // Who runs a delayed call (tests run them by hand); the default is a
    // single-shot timer on the controller.
    using DelayScheduler = std::function<void(PFSearchController *, int milliseconds, std::function<void()>)>;
    static void setDelayScheduler(DelayScheduler scheduler);

    // Localised "%d"/"%@" formats with their arguments in order.
    static QString formatted(const QString &format, const QStringList &arguments);

signals:
    // A search ended (the list holds its results).
    void searchFinished();

private:
    void buildPanel();
    void controlTextDidChange();
    void outlineViewSelectionDidChange();
    void selectFirstVisibleResultAfterSelection();
    void selectRowAlone(const QModelIndex &index);
    void setOption(bool *option, QCheckBox *box, const QString &key, int value);
    void invalidateRows() { mRowsValid = false; }
    void rebuildRows() const;
    bool listCanDraw() const;
    QString expandednessKey() const;

    QPointer<QWidget> mPanel;
    QPointer<PFSearchResultsView> resultsOutlineView_m;
    QPointer<QLineEdit> searchStringField_m;
    QPointer<QProgressBar> spinnyIndicator_m;
    QPointer<QCheckBox> ignoreCaseButton_m;
    QPointer<QCheckBox> wholeWordsButton_m;
    QPointer<QCheckBox> asPhraseButton_m;
    QPointer<QPushButton> replaceButton_m;
    QPointer<QWidget> mParentWindow;
    QPointer<QDialog> mReplacePanel;
    QPointer<QLabel> replaceActionDescription_m;
    QPointer<QLineEdit> replaceStringField_m;
    QPointer<QLabel> resultSummaryField_m;

    PFSearchResultsModel *mModel = nullptr; // a child of the controller
    PFSearchSource *mSearchSource = nullptr;
    QString mSortColumnIdentifier;
    bool mReverseSort = false;
    PFSearchResult *mFirstResultAfterSelection = nullptr;
    QHash<QString, QVariantMap> mExpandednessBySource;
    bool mSearchPending = false;
    quint64 mSearchGeneration = 0;
    bool mIgnoreCollapseAndExpand = false;
    bool mCaseInsensitive = true;
    bool mWholeWordsOnly = false;
    bool mAsPhrase = true;
    bool mReactToSelectionChanges = true;
    bool mCanReplace = false;
    bool mSelectFirstResultAfterSearch = false;
    bool mSimplyJustSelectFirstResult = false;
    int mTotalHits = 0;
    bool mDetached = false;

    // The first visible row of each group (and one past the last row).
    mutable std::vector<int> mGroupFirstRow;
    mutable bool mRowsValid = false;
};

// The find panel as a person uses it, offscreen: typing searches half a
// second after the last key (on a clock the test drives), options, the
// summary line, stepping from hit to hit, revealing, sorting, expanded
// groups per source, the kept selection, the replace sheet and the
// application's one find string.

#include "SearchTestSupport.h"

#include "document/PFSearchController.h"
#include "kit/strings/LocalizedStrings.h"
#include "util/PFPreferences.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Runs a real, visible panel against an in-memory source. Delayed searches land in `pending`
// instead of on a timer, and runPending stands for the half second passing, so no test has to wait
// for the clock.
class SearchControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Options are kept in the preferences and read when a controller is made, so they have to
        // be set before the one below is built.
        PFPreferences::setInteger(1, PFPrefsSearchCaseInsensitive);
        PFPreferences::setInteger(0, PFPrefsSearchWholeWords);
        PFPreferences::setInteger(1, PFPrefsSearchAsPhrase);
        PFSearchController::setApplicationFindString(QString());
        // Records the delay asked for and keeps the call. It is installed before the controller
        // exists, so that no search of its can reach a real timer.
        PFSearchController::setDelayScheduler([this](PFSearchController *, int ms, std::function<void()> call) {
            delays.append(ms);
            pending.push_back(std::move(call));
        });
        controller = std::make_unique<PFSearchController>();
        QObject::connect(controller.get(), &PFSearchController::searchFinished, [this] { ++searches; });
        panel = controller->panel();
        panel->resize(420, 520);
        panel->show();
        // A hidden panel schedules no searches, so the tests depend on it being on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    }

    void TearDown() override
    {
        // The controller goes first, while `source` and the scheduler it uses are still there.
        // Calls left in `pending` are dropped without being run.
        controller.reset();
        PFSearchController::setDelayScheduler({});
        // Sheet runners capture locals of the test by reference, and those are gone by now.
        PFSearchController::setSheetRunner({});
        PFSearchController::setApplicationFindString(QString());
        // The same values as in SetUp, so that an option changed by one test, such as whole words,
        // doesn't reach whatever uses the preferences next.
        PFPreferences::setInteger(0, PFPrefsSearchWholeWords);
        PFPreferences::setInteger(1, PFPrefsSearchCaseInsensitive);
        PFPreferences::setInteger(1, PFPrefsSearchAsPhrase);
    }

    // The half second passes.
    void runPending()
    {
        // The calls are moved out before they run. One that schedules another search then adds to
        // an empty `pending`, not to the vector being walked, and the new call waits for the next
        // runPending.
        auto calls = std::move(pending);
        pending.clear();
        for (auto &call : calls)
            call();
    }

    // Can directly follow setSearchSource: the search scheduled for the new source is then still
    // in `pending`, but it has been superseded and running it does nothing.
    void searchFor(const QString &text)
    {
        controller->doSearchForString(text);
        runPending();
    }

    QString summary() const { return controller->resultSummaryField()->text(); }

    // The selected hits as "item:instance".
    QStringList selectedHits() const
    {
        QStringList hits;
        for (int row : controller->selectedRows()) {
            // A group row has no result behind it and comes out as "group". For a hit, the item
            // number is its place in the source, not the row of its group, so "2:0" is the first
            // hit of the third item even when the second item has none.
            PFSearchResult *hit = controller->resultsModel()->resultForIndex(controller->indexOfRow(row));
            hits.append(hit ? QStringLiteral("%1:%2").arg(source.indexOf(hit->parent()->identifier())).arg(hit->instance())
                            : QStringLiteral("group"));
        }
        return hits;
    }

    // Declared before `controller`, so it outlives it; the controller is handed a plain pointer to
    // it.
    MemorySearchSource source;
    std::unique_ptr<PFSearchController> controller;
    QWidget *panel = nullptr;
    // Not emptied by runPending, so it lists the delays of the whole test, including the one that
    // setSearchSource causes.
    QList<int> delays;
    std::vector<std::function<void()>> pending;
    // Counts finished searches, not scheduled ones; the difference between the two is what the
    // typing test looks at.
    int searches = 0;
};

} // namespace

TEST_F(SearchControllerTest, TypingSearchesHalfASecondAfterTheLastKey)
{
    source.add(QStringLiteral("a cat and a cat"));
    source.add(QStringLiteral("no match"));
    source.add(QStringLiteral("one cat"));
    controller->setSearchSource(&source);
    // Runs the search that setting the source scheduled. It accounts for the first of the 4 delays
    // and for `searches` being 1 below; the three keys add the other delays.
    runPending();
    QTest::keyClicks(controller->searchStringField(), QStringLiteral("cat"));
    // Every key put the search off again; nothing searched yet.
    EXPECT_EQ(delays.size(), 4);
    for (int ms : delays)
        EXPECT_EQ(ms, 500);
    EXPECT_TRUE(controller->hasPendingSearch());
    EXPECT_EQ(searches, 1);
    runPending();
    // Only the last scheduled search ran.
    EXPECT_EQ(searches, 2);
    EXPECT_FALSE(controller->hasPendingSearch());
    // "cat" is found twice in item 0 and once in item 2, which makes 3 hits in 2 groups. Item 1
    // gets no group, so results()[1] belongs to item 2.
    ASSERT_EQ(controller->results().size(), 2u);
    EXPECT_EQ(controller->totalHits(), 3);
    EXPECT_EQ(summary(), PFSearchController::formatted(kit::localizedString(QStringLiteral("NResults")), {"3", "2"}));
    // Names come from the source.
    EXPECT_EQ(controller->results()[1]->sourceName().string(), QStringLiteral("item 2"));
}

TEST_F(SearchControllerTest, SummaryLine)
{
    source.add(QStringLiteral("apple pie"));
    source.add(QStringLiteral("apple tart"));
    controller->setSearchSource(&source);
    // Pairs what is typed with the line expected for it. The plural form takes the number of hits
    // and then the number of groups, so "apple", once in each of two items, gives 2 and 2.
    struct Row
    {
        const char *field;
        QString summary;
    };
    const Row rows[] = {
        {"", QString()},
        {"plum", kit::localizedString(QStringLiteral("NoResult"))},
        // Spaces only: nothing is searched.
        {"   ", kit::localizedString(QStringLiteral("NoResult"))},
        {"pie", PFSearchController::formatted(kit::localizedString(QStringLiteral("1Result")), {"1"})},
        {"apple", PFSearchController::formatted(kit::localizedString(QStringLiteral("NResults")), {"2", "2"})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.field);
        searchFor(QString::fromLatin1(row.field));
        EXPECT_EQ(summary(), row.summary);
    }
    // Arguments are strings whatever the placeholder: %d and %@ are filled in turn, and %% gives a
    // single percent sign without using one up.
    EXPECT_EQ(PFSearchController::formatted(QStringLiteral("%d of %@, 100%%"), {"3", "x"}), QStringLiteral("3 of x, 100%"));
}

TEST_F(SearchControllerTest, NothingIsScheduledWhileTheListIsHidden)
{
    source.add(QStringLiteral("cat"));
    panel->hide();
    controller->setSearchSource(&source);
    controller->doSearchForString(QStringLiteral("cat"));
    EXPECT_TRUE(pending.empty());
    panel->show();
    // Text and source were set while the panel was hidden and nothing was scheduled for them, so
    // the refresh is what brings the search about.
    controller->refresh();
    ASSERT_EQ(pending.size(), 1u);
    runPending();
    EXPECT_EQ(controller->results().size(), 1u);
    // A detached controller schedules nothing more.
    controller->detach();
    controller->refresh();
    EXPECT_TRUE(pending.empty());
}

TEST_F(SearchControllerTest, AChangedOptionIsKeptAndSearchesAtOnce)
{
    source.add(QStringLiteral("cat concat"));
    controller->setSearchSource(&source);
    searchFor(QStringLiteral("cat"));
    ASSERT_EQ(controller->totalHits(), 2);
    const int before = searches;
    // The values it already has: no search.
    controller->setWholeWords(0);
    // Any non-zero number counts as on. The option is on already, so 7 changes nothing and starts
    // no search.
    controller->setCaseInsensitive(7);
    EXPECT_EQ(searches, before);

    // The click searches by itself, without runPending. Of the 2 hits in "cat concat" the one
    // inside "concat" drops out, which leaves 1.
    QTest::mouseClick(controller->wholeWordsButton(), Qt::LeftButton);
    EXPECT_EQ(searches, before + 1);
    EXPECT_TRUE(controller->wholeWordsOnly());
    EXPECT_EQ(controller->totalHits(), 1);
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsSearchWholeWords), 1);
    // A new panel starts with the kept options.
    PFSearchController other;
    EXPECT_TRUE(other.wholeWordsOnly());
    EXPECT_TRUE(other.wholeWordsButton()->isChecked());
    EXPECT_TRUE(other.caseInsensitive());
    EXPECT_TRUE(pending.empty());
}

TEST_F(SearchControllerTest, StepsFromHitToHitOpeningGroupsAndRevealingEach)
{
    source.add(QStringLiteral("cat cat"));
    source.add(QStringLiteral("Cat and cat"));
    controller->setSearchSource(&source);
    searchFor(QStringLiteral("cat"));
    // Two closed groups: two rows.
    EXPECT_EQ(controller->numberOfRows(), 2);
    EXPECT_TRUE(controller->canFindNext());
    EXPECT_TRUE(controller->canFindPrevious());

    // Five steps over four hits: the last step finds nothing further and leaves the selection
    // where it was.
    const QStringList forward[] = {{"0:0"}, {"0:1"}, {"1:0"}, {"1:1"}, {"1:1"}};
    for (const QStringList &expected : forward) {
        controller->doSelectNextResult();
        EXPECT_EQ(selectedHits(), expected);
    }
    EXPECT_FALSE(controller->canFindNext());
    // Two group rows and four hit rows, because stepping into a group opens it and leaves it open.
    EXPECT_EQ(controller->numberOfRows(), 6);
    // Each newly selected hit was revealed once, by its spelling, number
    // and the inverse of the case option.
    ASSERT_EQ(source.reveals.size(), 4);
    EXPECT_EQ(source.reveals.at(2).item, 1);
    EXPECT_EQ(source.reveals.at(2).term, QStringLiteral("Cat"));
    EXPECT_EQ(source.reveals.at(2).instance, 0);
    EXPECT_FALSE(source.reveals.at(2).caseSensitive);

    const QStringList backward[] = {{"1:0"}, {"0:1"}, {"0:0"}, {"0:0"}};
    for (const QStringList &expected : backward) {
        controller->doSelectPreviousResult();
        EXPECT_EQ(selectedHits(), expected);
    }
    EXPECT_FALSE(controller->canFindPrevious());

    // From no selection, Previous takes the last hit, opening its group.
    controller->closeAllResults();
    controller->resultsOutlineView()->clearSelection();
    controller->doSelectPreviousResult();
    EXPECT_EQ(selectedHits(), QStringList{"1:1"});

    // One closed group is still somewhere to go; an empty list is not.
    searchFor(QStringLiteral("and"));
    controller->closeAllResults();
    ASSERT_EQ(controller->numberOfRows(), 1);
    EXPECT_TRUE(controller->canFindNext());
    EXPECT_TRUE(controller->canFindPrevious());
    // "and" occurs in item 1 alone. The step opens its closed group and lands on the hit, not on
    // the group row.
    controller->doSelectNextResult();
    EXPECT_EQ(selectedHits(), QStringList{"1:0"});
    searchFor(QStringLiteral("zebra"));
    EXPECT_FALSE(controller->canFindNext());
    EXPECT_FALSE(controller->canFindPrevious());
    controller->doSelectNextResult();
    controller->doSelectPreviousResult();
    EXPECT_TRUE(selectedHits().isEmpty());
}

TEST_F(SearchControllerTest, ASelectedHitIsSelectedAgainAfterASearchWhileItStaysTheSame)
{
    source.add(QStringLiteral("cat cats cat"));
    source.add(QStringLiteral("cat"));
    controller->setSearchSource(&source);
    // The hits in item 0 are "cat", the start of "cats", and the last "cat", so three steps lead
    // to number 2.
    searchFor(QStringLiteral("cat"));
    controller->openAllResults();
    controller->doSelectNextResult();
    controller->doSelectNextResult();
    controller->doSelectNextResult();
    ASSERT_EQ(selectedHits(), QStringList{"0:2"});
    const int reveals = int(source.reveals.size());

    // An edit elsewhere: the same item, spelling and number come back.
    *source.items[1].text = QStringLiteral("dog");
    controller->refresh();
    runPending();
    EXPECT_EQ(selectedHits(), QStringList{"0:2"});
    // Selecting it again is not revealing it again.
    EXPECT_EQ(source.reveals.size(), reveals);

    // One more letter typed: the term changed, the selection goes.
    QTest::keyClick(controller->searchStringField(), Qt::Key_End);
    QTest::keyClicks(controller->searchStringField(), QStringLiteral("s"));
    runPending();
    EXPECT_TRUE(selectedHits().isEmpty());
    EXPECT_EQ(controller->totalHits(), 1);
}

TEST_F(SearchControllerTest, SortingByRankAndBackByTheSourcesOrder)
{
    source.add(QStringLiteral("x"));
    source.add(QStringLiteral("x y x"));
    source.add(QStringLiteral("y"));
    source.add(QStringLiteral("x y x"));
    // With the phrase option off, "x y" matches the words separately. Items 1 and 3 contain both
    // and share the higher rank; items 0 and 2 contain one each and share the lower.
    controller->asPhraseButton()->click();
    ASSERT_FALSE(controller->asPhrase());
    controller->setSearchSource(&source);
    searchFor(QStringLiteral("x y"));
    // Gives the item number of each group as displayed, so a sort can be checked as a list of
    // numbers.
    const auto order = [this] {
        QList<int> items;
        for (const auto &group : controller->results())
            items.append(source.indexOf(group->identifier()));
        return items;
    };
    QHeaderView *header = controller->resultsOutlineView()->header();
    EXPECT_EQ(controller->sortColumnIdentifier(), QStringLiteral("result"));
    EXPECT_EQ(order(), (QList<int>{0, 1, 2, 3}));

    // The rank header: highest first, equal ranks in item order.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
    EXPECT_EQ(controller->sortColumnIdentifier(), QStringLiteral("rank"));
    EXPECT_EQ(order(), (QList<int>{1, 3, 0, 2}));
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Again: reversed, the lowest first.
    controller->didClickTableColumn(1);
    EXPECT_TRUE(controller->reverseSort());
    // The whole list is turned round, ties included: 1, 3, 0, 2 becomes 2, 0, 3, 1.
    EXPECT_EQ(order(), (QList<int>{2, 0, 3, 1}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // A search keeps the column and direction.
    searchFor(QStringLiteral("x y"));
    EXPECT_EQ(order(), (QList<int>{2, 0, 3, 1}));
    // Choosing another column starts it unreversed, so the source's order comes back forwards
    // although the rank sort was reversed.
    controller->didClickTableColumn(0);
    EXPECT_EQ(order(), (QList<int>{0, 1, 2, 3}));

    // Ranks of 0 come last in item order; groups of items the source no
    // longer lists go when sorted by its order.
    auto *model = controller->resultsModel();
    // The list is in item order at this point, so groups[0] and groups[2] are items 0 and 2. The
    // groups are moved out of the model, changed, and have to be given back before sorting.
    PFSearchResultGroups groups = model->takeGroups();
    groups[0]->setRankFraction(0.0f);
    groups[2]->setRankFraction(0.0f);
    model->setGroups(std::move(groups));
    controller->sortResultsByIdentifier(QStringLiteral("rank"), false);
    EXPECT_EQ(order(), (QList<int>{1, 3, 0, 2}));
    // Item 3 leaves the source while its group is still in the results; the next sort by source
    // order drops that group.
    source.items.removeAt(3);
    controller->sortResultsByIdentifier(QStringLiteral("result"), false);
    EXPECT_EQ(order(), (QList<int>{0, 1, 2}));
}

TEST_F(SearchControllerTest, OpenGroupsAreRememberedPerSource)
{
    source.add(QStringLiteral("cat"));
    source.add(QStringLiteral("cat"));
    // Has the same number of items and the same texts, so the groups of both sources look alike
    // and their open state can be told apart by source alone.
    MemorySearchSource other({QStringLiteral("cat"), QStringLiteral("cat")});
    controller->setSearchSource(&source);
    searchFor(QStringLiteral("cat"));
    QTreeView *view = controller->resultsOutlineView();
    PFSearchResultsModel *model = controller->resultsModel();
    view->expand(model->indexForGroup(1));

    controller->setSearchSource(&other);
    // The find string stays when the source changes, so this searches for "cat" again and builds
    // the new source's groups.
    runPending();
    EXPECT_FALSE(view->isExpanded(model->indexForGroup(1)));
    view->expand(model->indexForGroup(0));

    controller->setSearchSource(&source);
    runPending();
    EXPECT_FALSE(view->isExpanded(model->indexForGroup(0)));
    EXPECT_TRUE(view->isExpanded(model->indexForGroup(1)));
    // And across searches of the same source.
    searchFor(QStringLiteral("ca"));
    EXPECT_TRUE(view->isExpanded(model->indexForGroup(1)));
    // One record for each of the two sources; the extra searches added none.
    EXPECT_EQ(controller->resultsExpandedness().size(), 2);
}

TEST_F(SearchControllerTest, AClickOnAGroupOpensItAndSelectsItsFirstHit)
{
    source.add(QStringLiteral("dog"));
    source.add(QStringLiteral("a dog, a dog"));
    controller->setSearchSource(&source);
    searchFor(QStringLiteral("dog"));
    QTreeView *view = controller->resultsOutlineView();
    const QModelIndex group = controller->resultsModel()->indexForGroup(1);
    // visualRect is in the viewport's coordinates, so the click has to go to the viewport and not
    // to the view itself.
    const QRect rect = view->visualRect(group);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    EXPECT_TRUE(view->isExpanded(group));
    EXPECT_EQ(selectedHits(), QStringList{"1:0"});
    ASSERT_EQ(source.reveals.size(), 1);
    EXPECT_EQ(source.reveals.first().item, 1);
    // The panel draws its field, options, rows and bars.
    const QImage image = panel->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8);
}

TEST_F(SearchControllerTest, ReplacingSelectedHitsLastFirstThenSearchingAgain)
{
    source.add(QStringLiteral("cat cat cat"));
    source.add(QStringLiteral("cat"));
    controller->setSearchSource(&source);
    EXPECT_EQ(controller->resultsOutlineView()->selectionMode(), QAbstractItemView::ExtendedSelection);
    searchFor(QStringLiteral("cat"));
    // The source can replace, but nothing is selected yet.
    EXPECT_FALSE(controller->canReplace());
    controller->openAllResults();
    QItemSelectionModel *selection = controller->resultsOutlineView()->selectionModel();
    const QModelIndex group = controller->resultsModel()->indexForGroup(0);
    // The hits are children of the group's row, so they are addressed through its index and
    // selected one by one to build up a selection of three.
    for (int i = 0; i < 3; ++i)
        selection->select(controller->resultsModel()->index(i, 0, group),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(controller->canReplace());

    QString description;
    // Takes the place of showing the sheet: the runner fills in the field and presses the button,
    // and invoking the dialog comes back when the runner does.
    PFSearchController::setSheetRunner([&](QDialog *sheet) {
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        description = controller->replaceActionDescription()->text();
        sheet->findChild<QLineEdit *>(QStringLiteral("replaceStringField"))->setText(QStringLiteral("dog"));
        QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("sheetReplaceButton")), Qt::LeftButton);
    });
    QWidget window;
    controller->setParentWindow(&window);
    QTest::mouseClick(controller->replaceButton(), Qt::LeftButton);
    EXPECT_EQ(description, PFSearchController::formatted(kit::localizedString(QStringLiteral("ReplaceSheetDescription")),
                                                         {"3", kit::localizedString(QStringLiteral("ldquo")) + "cat"
                                                                   + kit::localizedString(QStringLiteral("rdquo"))}));
    ASSERT_EQ(source.replaces.size(), 3);
    // Hits are numbered within the item's text. Replacing number 0 of "cat cat cat" first would
    // leave two hits numbered 0 and 1, and number 2 would no longer exist; working from the last
    // keeps the remaining numbers valid.
    EXPECT_EQ(source.replaces.at(0).instance, 2);
    EXPECT_EQ(source.replaces.at(1).instance, 1);
    EXPECT_EQ(source.replaces.at(2).instance, 0);
    EXPECT_EQ(source.replaces.at(0).replacement, QStringLiteral("dog"));
    EXPECT_EQ(*source.items[0].text, QStringLiteral("dog dog dog"));
    EXPECT_TRUE(selectedHits().isEmpty());
    // Searched again half a second later.
    ASSERT_TRUE(controller->hasPendingSearch());
    runPending();
    // Item 0 now reads "dog dog dog", so the one hit left is in item 1.
    EXPECT_EQ(controller->totalHits(), 1);

    // Cancel replaces nothing.
    controller->openAllResults();
    controller->doSelectNextResult();
    PFSearchController::setSheetRunner([](QDialog *sheet) {
        QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("sheetCancelButton")), Qt::LeftButton);
    });
    controller->invokeReplaceDialog();
    // Still the three from before, although a hit was selected and the sheet was opened.
    EXPECT_EQ(source.replaces.size(), 3);
}

TEST_F(SearchControllerTest, TheReplaceSheetQuotesEachWordWithoutThePhraseOption)
{
    source.add(QStringLiteral("red and blue"));
    controller->setSearchSource(&source);
    // Without the phrase option "red blue" is found in "red and blue" as two separate words, and
    // the sheet then quotes the two words one by one with a comma between.
    controller->setAsPhrase(0);
    searchFor(QStringLiteral("red blue"));
    // A hit has to be selected before there is anything to replace.
    controller->doSelectNextResult();
    QString description;
    PFSearchController::setSheetRunner([&](QDialog *sheet) {
        description = controller->replaceActionDescription()->text();
        sheet->reject();
    });
    controller->invokeReplaceDialog();
    const QString open = kit::localizedString(QStringLiteral("ldquo"));
    const QString close = kit::localizedString(QStringLiteral("rdquo"));
    EXPECT_TRUE(description.contains(open + "red" + close + ", " + open + "blue" + close)) << description.toStdString();
    EXPECT_TRUE(source.replaces.isEmpty());
}

TEST_F(SearchControllerTest, ASourceThatCannotReplaceSelectsOneHit)
{
    ReadOnlySearchSource readOnly({QStringLiteral("cat cat")});
    controller->setSearchSource(&readOnly);
    EXPECT_FALSE(controller->canReplaceInSource());
    EXPECT_EQ(controller->resultsOutlineView()->selectionMode(), QAbstractItemView::SingleSelection);
    searchFor(QStringLiteral("cat"));
    controller->doSelectNextResult();
    // A hit is selected here, so it is the source that rules out replacing.
    EXPECT_FALSE(controller->canReplace());
    EXPECT_FALSE(controller->replaceButton()->isEnabled());
    // Besides checking that the results are emptied, this lets go of `readOnly`, a local that is
    // gone before TearDown destroys the controller.
    controller->setSearchSource(nullptr);
    EXPECT_TRUE(controller->results().empty());
}

TEST_F(SearchControllerTest, TheFirstHitAfterTheSelectionOnceTheSearchIsDone)
{
    source.add(QStringLiteral("cat"));
    // The hits in "cat cat" start at 0 and 4. The first one after location 2 is the second, which
    // is why "1:1" is expected below.
    source.add(QStringLiteral("cat cat")).selectionLocation = 2;
    controller->setSearchSource(&source);
    runPending();
    controller->doSearchForString(QStringLiteral("cat"));
    // The search is still pending, so the request is remembered and carried out when the results
    // are in.
    controller->doSelectFirstVisibleResultAfterSearch();
    EXPECT_TRUE(selectedHits().isEmpty());
    runPending();
    EXPECT_EQ(selectedHits(), QStringList{"1:1"});
    ASSERT_FALSE(source.reveals.isEmpty());
    EXPECT_EQ(source.reveals.last().item, 1);

    // Told to simply take the first hit.
    controller->setOverrideToSimplySelectTheFirstResult(true);
    controller->doSelectFirstVisibleResultAfterSearch();
    EXPECT_EQ(selectedHits(), QStringList{"0:0"});
}

TEST_F(SearchControllerTest, TheApplicationsFindStringShowsInEveryField)
{
    source.add(QStringLiteral("pear"));
    controller->setSearchSource(&source);
    runPending();
    // Exists before the string is set, so it has to be told of the change, while `third` further
    // down picks the string up when it is made.
    PFSearchController second;
    PFSearchController::setApplicationFindString(QStringLiteral("pear"));
    EXPECT_EQ(controller->searchStringField()->text(), QStringLiteral("pear"));
    EXPECT_EQ(second.searchStringField()->text(), QStringLiteral("pear"));
    // The shown panel searches for it; a panel made later starts with it.
    runPending();
    EXPECT_EQ(controller->totalHits(), 1);
    PFSearchController third;
    EXPECT_EQ(third.searchStringField()->text(), QStringLiteral("pear"));
}

// The document's side of the find drawer: the panel sits in the window's
// "search" tab, searches the layout in the editor and the browser's captures
// in the browser, follows the Edit menu's find commands, and finds, reveals
// and replaces words in a page laid out from a file.

#include "document/DocumentWindowSupport.h"
#include "SearchTestSupport.h"

#include "document/PFDocumentController.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "document/PFMenuTable.h"
#include "document/PFSearchController.h"
#include "kit/defaults/UserDefaults.h"
#include "kit/undo/UndoManager.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/text/MQFlowController.h"
#include "util/PFPreferences.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The search's half second, run by hand.
struct SearchDelays
{
    // Calls wait here in the order they were scheduled. Since run() is what empties the list, a
    // test can check that it is empty to show that nothing new was scheduled.
    std::vector<std::function<void()>> pending;
    // The scheduler is set on the class and captures this, so the object must outlive every panel
    // that may still schedule. The controller and the delay it is handed are ignored.
    SearchDelays()
    {
        PFSearchController::setDelayScheduler([this](PFSearchController *, int, std::function<void()> call) {
            pending.push_back(std::move(call));
        });
    }
    // Without this the static scheduler would keep a lambda pointing at a destroyed object.
    ~SearchDelays() { PFSearchController::setDelayScheduler({}); }
    void run()
    {
        // The list is moved out before the loop because a call may schedule another, and growing
        // the vector being walked would invalidate the iteration. Such a follow-up waits for the
        // next run().
        auto calls = std::move(pending);
        pending.clear();
        for (auto &call : calls)
            call();
    }
};

// The options and the find string belong to the application, not to a document, so a value left by
// one test would change the hits of the next. The fixture calls this both before and after each
// test.
void resetSearchOptions()
{
    PFPreferences::setInteger(1, PFPrefsSearchCaseInsensitive);
    PFPreferences::setInteger(0, PFPrefsSearchWholeWords);
    PFPreferences::setInteger(1, PFPrefsSearchAsPhrase);
    PFSearchController::setApplicationFindString(QString());
}

// A browser whose captures are searchable and whose page has a selection.
class SearchableBrowser : public RecordingBrowser
{
public:
    using RecordingBrowser::RecordingBrowser;
    // The source is a member of the browser, so the pointer handed out is good only as long as the
    // browser lives.
    PFSearchSource *searchSource() override { return &pages; }
    QString plainTextSelection() const override { return selection; }
    bool canUseSelectionForFind() const override { return !selection.isEmpty(); }

    ReadOnlySearchSource pages{{}};
    QString selection;
};

// Puts a searchable browser into a document shown in a real window. The member order matters:
// delays and log are declared before document, so they are destroyed after it and stay valid for
// the panel and the browser that use them.
class DocumentSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetSearchOptions();
        kit::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("pf_toolbar"));
        document = std::make_unique<PFDocument>();
        auto made = std::make_unique<SearchableBrowser>(&log);
        // The raw pointer is taken before the move, so that tests can still reach the browser once
        // the document owns it.
        browser = made.get();
        browser->view = new QWidget;
        // One page has two hits for "seeds" and the other has none, which gives one result group
        // with two hits in the first test.
        browser->pages.inner.add(QStringLiteral("seeds and more seeds"), QStringLiteral("Seeds"));
        browser->pages.inner.add(QStringLiteral("no match here"), QStringLiteral("Other"));
        document->setBrowser(std::move(made));
        window = showWindowOf(*document);
        // A fatal failure here also keeps the test body from running, so the tests use window and
        // search without checking them again.
        ASSERT_NE(window, nullptr);
        search = document->searchController();
        ASSERT_NE(search, nullptr);
    }

    void TearDown() override
    {
        closeWindowOf(document);
        resetSearchOptions();
    }

    SearchDelays delays;
    RecordingBrowser::Log log;
    SearchableBrowser *browser = nullptr;
    std::unique_ptr<PFDocument> document;
    PFDocumentWindow *window = nullptr;
    PFSearchController *search = nullptr;
};

} // namespace

TEST_F(DocumentSearchTest, ThePanelSearchesTheSourceOfTheTabShown)
{
    EXPECT_EQ(window->searchStringField, search->searchStringField());
    EXPECT_TRUE(window->searchPanel->isAncestorOf(search->resultsOutlineView()));
    ASSERT_TRUE(document->browserTabActive());
    // The cast makes both sides pointers to the same base class, so that the comparison is between
    // the same subobject.
    EXPECT_EQ(search->searchSource(), static_cast<PFSearchSource *>(&browser->pages));
    EXPECT_FALSE(search->canReplaceInSource());

    document->editorActivate(nullptr);
    EXPECT_EQ(search->searchSource(), static_cast<PFSearchSource *>(document->theLayout()));
    EXPECT_TRUE(search->canReplaceInSource());

    // Nothing searches while the find tab is hidden; showing it does.
    document->browserActivate(nullptr);
    // Clears what the tab changes above may have scheduled. The list being empty afterwards shows
    // that none of those calls scheduled a further one.
    delays.run();
    EXPECT_TRUE(delays.pending.empty());
    document->searchDocumentForString(QStringLiteral("seeds"));
    EXPECT_TRUE(document->searchPanelVisible());
    EXPECT_EQ(QApplication::focusWidget(), search->searchStringField());
    // The request does not search at once: it leaves a delayed call, and results are there to read
    // only after run().
    ASSERT_FALSE(delays.pending.empty());
    delays.run();
    // Results are counted per page and hits per word: "seeds and more seeds" is one result with
    // two hits.
    ASSERT_EQ(search->results().size(), 1u);
    EXPECT_EQ(search->totalHits(), 2);
    // The window grabs the drawer's rows.
    const QImage image = window->searchPanel->grab().toImage();
    // Samples each third pixel in both directions. More than eight distinct colours means that
    // something was painted over a plain background, without tying the test to a font or style.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8);

    // The Edit menu's commands go to the panel, enabled by its state.
    EXPECT_TRUE(document->canFindNext());
    PFMenuBar *bar = window->menuBarTable();
    // The actions are validated by hand, because the enabled state read below has to reflect the
    // search that has just run.
    bar->validateAll();
    QAction *next = window->menuActionForTag(PFMenuTag::FindNext);
    ASSERT_TRUE(next->isEnabled());
    next->trigger();
    ASSERT_EQ(browser->pages.inner.reveals.size(), 1);
    EXPECT_EQ(browser->pages.inner.reveals.first().term, QStringLiteral("seeds"));
    document->findNext(nullptr);
    // Instances count from 0. The first Find Next revealed instance 0 and this one reveals 1, the
    // last of the two hits; the search does not wrap, so only Find Previous is left.
    EXPECT_EQ(browser->pages.inner.reveals.last().instance, 1);
    EXPECT_FALSE(document->canFindNext());
    EXPECT_TRUE(document->canFindPrevious());
    document->findPrevious(nullptr);
    EXPECT_EQ(browser->pages.inner.reveals.last().instance, 0);
    // The browser cannot replace.
    EXPECT_FALSE(document->canReplace());
}

TEST_F(DocumentSearchTest, UseSelectionForFindSetsTheApplicationsFindString)
{
    document->findTabActivate(nullptr);
    delays.run();
    EXPECT_FALSE(document->canUseSelectionForFind());
    // Called although the check above said no: with an empty selection the command must leave the
    // search field as it was.
    document->useSelectionForFind(nullptr);
    EXPECT_TRUE(search->searchStringField()->text().isEmpty());

    browser->selection = QStringLiteral("more");
    ASSERT_TRUE(document->canUseSelectionForFind());
    document->useSelectionForFind(nullptr);
    // The command sets both the string shared by the application and the field of this panel.
    EXPECT_EQ(PFSearchController::applicationFindString(), QStringLiteral("more"));
    EXPECT_EQ(search->searchStringField()->text(), QStringLiteral("more"));
    delays.run();
    EXPECT_EQ(search->totalHits(), 1);

    // In the editor, the layout's selected text (as the validation reads it).
    document->editorActivate(nullptr);
    // The provider is static and answers for whichever document asks, so it is removed again
    // straight after the one call that needs it.
    PFDocument::setTextSelectionProvider([](const PFDocument *) {
        PFDocument::TextSelectionState state;
        state.textViewIsFirstResponder = true;
        state.hasSelection = true;
        state.plainTextSelection = QStringLiteral("orchard");
        return state;
    });
    document->useSelectionForFind(nullptr);
    PFDocument::setTextSelectionProvider({});
    EXPECT_EQ(search->searchStringField()->text(), QStringLiteral("orchard"));
}

TEST_F(DocumentSearchTest, ABrowserThatGoesTakesItsPagesOutOfThePanel)
{
    ASSERT_EQ(search->searchSource(), static_cast<PFSearchSource *>(&browser->pages));
    document->setBrowser(std::make_unique<RecordingBrowser>(&log));
    // The document has been given another browser, so the fixture's pointer must not be used any
    // more.
    browser = nullptr;
    EXPECT_EQ(search->searchSource(), nullptr);
    document->findTabActivate(nullptr);
    // With no source to search, the request must end in an empty list and not reach for the pages
    // of the old browser.
    search->doSearchForString(QStringLiteral("seeds"));
    delays.run();
    EXPECT_TRUE(search->results().empty());

    // Once the window closes the panel schedules nothing.
    document->close();
    // The document object still exists after close(), so the panel can be called, but it must not
    // queue work for a closed window.
    search->refresh();
    EXPECT_TRUE(delays.pending.empty());
}

// A page laid out from a file: its words are found in the layout, revealed
// as the layout's selection and replaced as an undoable edit.
TEST(PFDocumentSearch, FindsRevealsAndReplacesWordsOfALaidOutPage)
{
    // This test does not use the fixture, so it has to reset the shared options itself.
    resetSearchOptions();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeFileIn(dir, QStringLiteral("page.html"),
                                     "<html><head><title>Orchard</title></head><body>"
                                     "<p>Apples and pears ripen along the north wall.</p>"
                                     "<p>The pears keep till spring.</p></body></html>");
    ASSERT_FALSE(path.isEmpty());
    useBrowserStandIn();
    PFDocumentController::setUnsavedChangesQuestion(
        [](PFDocument *) { return PFDocumentController::UnsavedAnswer::DontSave; });
    // Declared outside the block below, so that it outlives the controller and the panels of its
    // documents.
    SearchDelays delays;
    {
        PFDocumentController controller;
        PFDocument *document = openLaidOutDocument(controller, path);
        ASSERT_NE(document, nullptr);
        PFLayoutController *layout = document->theLayout();
        PFSearchController *search = document->searchController();
        ASSERT_NE(search, nullptr);
        ASSERT_EQ(search->searchSource(), static_cast<PFSearchSource *>(layout));

        document->findTabActivate(nullptr);
        // Typed in capitals while the page has "pears" in lower case, so the two hits also depend
        // on the case-insensitive option set by resetSearchOptions().
        QTest::keyClicks(search->searchStringField(), QStringLiteral("PEARS"));
        delays.run();
        ASSERT_EQ(search->results().size(), 1u);
        EXPECT_EQ(search->totalHits(), 2);

        // Find Next selects the first hit and the layout shows it selected.
        document->findNext(nullptr);
        QApplication::processEvents();
        // The selection is read from the page, hence the lower case of the text and not the
        // capitals that were typed.
        EXPECT_EQ(layout->plainTextSelection(), QStringLiteral("pears"));

        // Replace both hits.
        search->openAllResults();
        QItemSelectionModel *selection = search->resultsOutlineView()->selectionModel();
        const QModelIndex group = search->resultsModel()->indexForGroup(0);
        // Row 1 of the group is the second hit. Select without Clear adds it to the first hit,
        // which Find Next has already selected, so the replacement covers both.
        selection->select(search->resultsModel()->index(1, 0, group),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ASSERT_TRUE(document->canReplace());
        // The runner gets the sheet in place of a user: it finds the field and the button by
        // object name, fills in the word and clicks, so replace() does not wait for input.
        PFSearchController::setSheetRunner([](QDialog *sheet) {
            sheet->findChild<QLineEdit *>(QStringLiteral("replaceStringField"))->setText(QStringLiteral("plums"));
            QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("sheetReplaceButton")), Qt::LeftButton);
        });
        document->replace(nullptr);
        PFSearchController::setSheetRunner({});
        // Closes the open undo group by hand, so that the replacement is a finished step which the
        // single undo() below takes back whole.
        document->undoManager()->endEventGroup();
        // Reads the text from the layout on each call, so the same lambda serves after the
        // replacement and after the undo.
        const auto text = [&] {
            return layout->plainTextOfSearchableItemWithIdentifier(layout->identifierOfSearchableItemAtIndex(0));
        };
        EXPECT_FALSE(text().contains(QStringLiteral("pears"))) << text().toStdString();
        EXPECT_EQ(text().count(QStringLiteral("plums")), 2);
        EXPECT_TRUE(document->pfEntries().first()->hasBeenEdited());
        // The list is searched again and finds nothing more.
        delays.run();
        EXPECT_TRUE(search->results().empty());

        document->undoManager()->undo();
        QApplication::processEvents();
        EXPECT_EQ(text().count(QStringLiteral("pears")), 2) << text().toStdString();

        controller.closeDocument(document, false);
        // Objects given to deleteLater() are destroyed here, while the controller and the delays
        // still exist.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    PFDocumentController::setUnsavedChangesQuestion({});
    PFDocument::setBrowserFactory({});
}

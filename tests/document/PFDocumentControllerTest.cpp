// The document controller as a person meets it: new windows, closing with
// unsaved changes (Save, Don't Save, Cancel), quitting, the warning before a
// document that watches pages closes, File > Open Recent.

#include "DocumentWindowSupport.h"

#include "document/PFDocument.h"
#include "document/PFDocumentController.h"
#include "document/PFEntry.h"
#include "document/PFDocumentWindow.h"
#include "document/PFMenuTable.h"
#include "util/PFPreferences.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using Answer = PFDocumentController::UnsavedAnswer;

// Replaces each dialog the controller or a document would show with a lambda that records the
// request and returns a prepared answer. A test sets the answer, acts, then reads the lists;
// without the lambdas a modal question would halt the run.
class DocumentControllerTest : public ::testing::Test
{
protected:
    // The hooks are static and capture this fixture, so they outlive it unless TearDown clears
    // them.
    void SetUp() override
    {
        PFDocumentController::setUnsavedChangesQuestion([this](PFDocument *document) {
            asked << document->displayName();
            return answer;
        });
        // Counts the request to quit, so the test process keeps running after a terminate command.
        PFDocumentController::setQuitHandler([this] { ++quits; });
        PFDocumentController::setAlert([this](QWidget *, const QString &title, const QString &) { alerts << title; });
        PFDocument::setAlertSheetHook([this](PFDocument *, const QString &title, const QString &) {
            sheets << title;
            return sheetAnswer;
        });
        controller = std::make_unique<PFDocumentController>();
        // Begins with an empty recent list, so files noted by an earlier controller cannot shift
        // the positions that tests check.
        controller->clearRecentDocuments();
    }

    void TearDown() override
    {
        PFDocumentController::setUnsavedChangesQuestion({});
        controller->setQuitHandler({});
        controller.reset();
        PFDocumentController::setAlert({});
        PFDocument::setAlertSheetHook({});
        // Objects handed to deleteLater wait for an event loop, which is not running between
        // tests. Sending the deferred deletions here destroys them before the next test starts.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Closes the window as a person does: its shortcut.
    void pressClose(PFDocument *document)
    {
        // A shortcut is matched only in an active window, hence the activation before the key
        // press. The events are then processed so that the effects of closing are in place when
        // the caller looks. The document may be gone on return, so callers first ask the
        // controller whether it is still listed.
        PFDocumentWindow *window = document->theWindow();
        window->activateWindow();
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QApplication::processEvents();
    }

    std::unique_ptr<PFDocumentController> controller;
    QStringList asked;
    QStringList alerts;
    QStringList sheets;
    // Cancel is the answer unless a test chooses another, so an unexpected question leaves the
    // document open and shows up in the checks.
    Answer answer = Answer::Cancel;
    int sheetAnswer = PFDocument::AlertOtherReturn;
    int quits = 0;
};

} // namespace

TEST_F(DocumentControllerTest, NewDocumentsAreNumberedAndKeptInOrder)
{
    PFDocument *first = controller->openUntitledDocument();
    PFDocument *second = controller->openUntitledDocument();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(controller->documents(), (QList<PFDocument *>{first, second}));
    EXPECT_EQ(first->displayName(), QStringLiteral("Untitled"));
    EXPECT_EQ(second->displayName(), QStringLiteral("Untitled 2"));
    EXPECT_TRUE(second->theWindow()->isVisible());
    // Compares only the beginning, since the title may carry more after the document's name.
    EXPECT_TRUE(second->theWindow()->windowTitle().startsWith(QStringLiteral("Untitled 2")));
    // File > New from a window's menu makes a third.
    second->theWindow()->menuBarTable()->actionForCommand("newDocument")->trigger();
    ASSERT_EQ(controller->documents().size(), 3);
    EXPECT_EQ(controller->documents().last()->displayName(), QStringLiteral("Untitled 3"));
    // A closed number is given again.
    ASSERT_TRUE(controller->closeDocument(first));
    // With "Untitled 2" and "Untitled 3" still open, the lowest free number is the first, which is
    // written without a digit. Numbering therefore follows the names in use and is not a running
    // counter.
    EXPECT_EQ(controller->openUntitledDocument()->displayName(), QStringLiteral("Untitled"));
}

TEST_F(DocumentControllerTest, ClosingAskesAboutUnsavedChangesOnlyWhenThereAreSome)
{
    struct Row
    {
        bool edited;
        Answer answer;
        bool asked;
        bool closed;
    };
    const Row rows[] = {
        {false, Answer::Cancel, false, true},
        {true, Answer::Cancel, true, false},
        {true, Answer::DontSave, true, true},
        // Saving an untitled document needs a name; the save panel is
        // cancelled here, so the document stays.
        {true, Answer::Save, true, false},
    };
    // An empty path is how the panel reports that it was cancelled.
    PFDocument::setSavePanel([](PFDocument *, const QString &) { return QString(); });
    for (const Row &row : rows) {
        // Puts the row into one number for failure messages: the answer's value, plus 10 when the
        // document was edited.
        SCOPED_TRACE(int(row.answer) + 10 * row.edited);
        PFDocument *document = controller->openUntitledDocument();
        // The shortcut needs a window that is really on screen, so the test waits for it before
        // pressing keys.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(document->theWindow()));
        if (row.edited)
            document->updateChangeCount(PFDocument::ChangeDone);
        EXPECT_EQ(document->theWindow()->isWindowModified(), row.edited);
        asked.clear();
        answer = row.answer;
        pressClose(document);
        EXPECT_EQ(!asked.isEmpty(), row.asked);
        // After a close the pointer is only compared with the list and never followed, because the
        // document may already be destroyed.
        EXPECT_EQ(!controller->documents().contains(document), row.closed);
        if (!row.closed) {
            EXPECT_TRUE(document->theWindow()->isVisible());
            // A document that its row kept open is closed here, so it does not stay around for the
            // next row.
            controller->closeDocument(document, false);
        }
    }
    PFDocument::setSavePanel({});
}

TEST_F(DocumentControllerTest, QuittingAsksEachDocumentAndStopsAtTheFirstCancel)
{
    PFDocument *older = controller->openUntitledDocument();
    PFDocument *newer = controller->openUntitledDocument();
    older->updateChangeCount(PFDocument::ChangeDone);
    newer->updateChangeCount(PFDocument::ChangeDone);

    // Cancel at the newest: nothing closes, the application stays.
    answer = Answer::Cancel;
    // Quitting starts from the newer window here and from the older one below, yet the newest
    // document is asked first both times. The order comes from the controller's list, not from the
    // window that sent the command.
    newer->theWindow()->menuBarTable()->actionForCommand("terminate")->trigger();
    // One name only: the older document also has changes, but the first Cancel ends the round
    // before its turn.
    EXPECT_EQ(asked, QStringList{newer->displayName()});
    EXPECT_EQ(controller->documents().size(), 2);
    EXPECT_EQ(quits, 0);

    // Don't Save: each is asked, newest first, then the application quits.
    asked.clear();
    answer = Answer::DontSave;
    // Names are copied before quitting, since both documents are closed by the time they are
    // compared.
    const QStringList names{newer->displayName(), older->displayName()};
    older->theWindow()->menuBarTable()->actionForCommand("terminate")->trigger();
    EXPECT_EQ(asked, names);
    EXPECT_TRUE(controller->documents().isEmpty());
    EXPECT_EQ(quits, 1);
}

// The sheet's three answers lead to three results: Other keeps the window as it is, Alternate
// keeps the document but minimises the window, Default closes it. The sheet appears only if update
// checking is on and the browser reports automatic captures, so either 0 captures or checking
// switched off goes straight to the unsaved-changes question.
TEST_F(DocumentControllerTest, TheWarningBeforeClosingADocumentThatWatchesPages)
{
    struct Row
    {
        bool checking;
        int autoCaptures;
        int sheetAnswer;
        bool warned;
        bool closed;
        bool minimised;
    };
    const Row rows[] = {
        {true, 2, PFDocument::AlertOtherReturn, true, false, false},
        {true, 2, PFDocument::AlertAlternateReturn, true, false, true},
        {true, 2, PFDocument::AlertDefaultReturn, true, true, false},
        {true, 0, PFDocument::AlertOtherReturn, false, true, false},
        // With update checking off the warning is never shown.
        {false, 2, PFDocument::AlertOtherReturn, false, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.sheetAnswer + 10 * row.autoCaptures + 100 * row.checking);
        PFPreferences::setBool(row.checking, PFPrefsAllowWebPageUpdateChecking);
        // The browser writes to this log until it is destroyed, so the log must outlive the
        // document of its row.
        RecordingBrowser::Log log;
        // The factory captures this row's locals by reference, so it is removed as soon as the
        // document has been made.
        PFDocument::setBrowserFactory([&log, &row](PFDocument *) {
            auto browser = std::make_unique<RecordingBrowser>(&log);
            browser->autoCaptures = row.autoCaptures;
            return std::unique_ptr<PFBrowserControllerInterface>(std::move(browser));
        });
        PFDocument *document = controller->openUntitledDocument();
        PFDocument::setBrowserFactory({});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(document->theWindow()));
        // The document is marked as edited so that a close which goes ahead must ask about
        // changes. The number of questions then shows how far the closing came.
        document->updateChangeCount(PFDocument::ChangeDone);
        sheets.clear();
        asked.clear();
        sheetAnswer = row.sheetAnswer;
        answer = Answer::DontSave;
        pressClose(document);
        EXPECT_EQ(sheets.size(), row.warned ? 1 : 0);
        EXPECT_EQ(!controller->documents().contains(document), row.closed);
        // After the warning's "close" the unsaved-changes question follows,
        // and no second warning.
        EXPECT_EQ(asked.size(), row.closed ? 1 : 0);
        if (row.closed) {
            EXPECT_GE(log.detached, 1);
        } else {
            EXPECT_EQ(document->theWindow()->isMinimized(), row.minimised);
            controller->closeDocument(document, false);
        }
        // The document goes before its browser's log does.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(DocumentControllerTest, AClosedDocumentsTimersStopAndItsBrowserIsDetached)
{
    RecordingBrowser::Log log;
    PFDocument::setBrowserFactory([&log](PFDocument *) {
        return std::unique_ptr<PFBrowserControllerInterface>(std::make_unique<RecordingBrowser>(&log));
    });
    PFDocument *document = controller->openUntitledDocument();
    PFDocument::setBrowserFactory({});
    // QPointers, because the timers may be destroyed along with their document; a plain pointer
    // could not tell that apart from a live timer.
    QPointer<QTimer> freshness = document->checkFreshnessTimer();
    QPointer<QTimer> thumbnails = document->thumbUpdateTimer();
    ASSERT_TRUE(freshness && thumbnails);
    EXPECT_TRUE(freshness->isActive());
    EXPECT_TRUE(thumbnails->isActive());
    // Closes the document directly, without the controller. Timers and browser must therefore be
    // stopped by close() itself, and the object stays usable until the controller lets go of it
    // below.
    document->close();
    EXPECT_FALSE(freshness->isActive());
    EXPECT_FALSE(thumbnails->isActive());
    // Exactly one detach, read before the controller's own close is called.
    EXPECT_EQ(log.detached, 1);
    EXPECT_TRUE(document->isClosed());
    controller->closeDocument(document, false);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(DocumentControllerTest, OpenRecentListsTheLatestFilesFirstAndForgetsGoneOnes)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 12; ++i) {
        const QString path = dir.filePath(QStringLiteral("doc%1.forage").arg(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        paths << path;
        // Each file is noted as it is created, so doc11 is the most recent when the loop ends.
        controller->noteNewRecentDocumentPath(path);
    }
    // Noting a known path moves it to the front instead of listing it twice: the order becomes 3,
    // 11, 10, 9 and so on, cut at the maximum count.
    controller->noteNewRecentDocumentPath(paths.at(3));
    QStringList recent = controller->recentDocumentPaths();
    ASSERT_EQ(recent.size(), PFDocumentController::maximumRecentDocumentCount);
    EXPECT_EQ(recent.first(), paths.at(3));
    EXPECT_EQ(recent.at(1), paths.at(11));
    QFile::remove(paths.at(11));
    // The list is read again because vanished files are dropped when it is asked for. With doc11
    // deleted, doc10 moves up to index 1.
    recent = controller->recentDocumentPaths();
    EXPECT_EQ(recent.at(1), paths.at(10));

    // The menu, as it opens in a window.
    PFDocument *document = controller->openUntitledDocument();
    QMenu *menu = document->theWindow()->menuBarTable()->menuForTag(PFMenuTag::OpenRecent);
    ASSERT_NE(menu, nullptr);
    // The menu is filled when it is about to show. Emitting the signal by hand does that without
    // opening a popup.
    emit menu->aboutToShow();
    QStringList titles;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            titles << action->text();
    // One title per recent file plus the clearing item, which is the last action; separators were
    // skipped above.
    ASSERT_EQ(titles.size(), recent.size() + 1);
    EXPECT_EQ(titles.first(), QStringLiteral("doc3.forage"));
    // Clear Menu empties it.
    menu->actions().last()->trigger();
    EXPECT_TRUE(controller->recentDocumentPaths().isEmpty());
}

TEST_F(DocumentControllerTest, AFileThatCannotBeOpenedIsReportedAndLeavesNoDocument)
{
    QString error;
    EXPECT_EQ(controller->openDocumentWithContentsOfFile(QStringLiteral("/nonexistent/x.forage"), true, &error),
              nullptr);
    EXPECT_FALSE(error.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.forage"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Starts with the signature of a binary property list but has no valid content after it, so a
    // check of the first bytes alone would let it through.
    file.write("bplist00 not really");
    // Closing flushes the bytes to disk before the controller reads the file.
    file.close();
    EXPECT_EQ(controller->openDocumentWithContentsOfFile(path, true), nullptr);
    // Two failures but a single alert: the first call was given a string to receive its error, the
    // second had none.
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(controller->documents().isEmpty());
}

TEST_F(DocumentControllerTest, SaveAsRevertAndOpenGoThroughTheMenus)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.forage"));
    PFDocument::setSavePanel([&](PFDocument *, const QString &) { return path; });
    PFDocument *document = controller->openUntitledDocument();
    PFEntryRef entry = document->createEntryFromURL(QStringLiteral("www.example.org/"));
    ASSERT_TRUE(entry);
    document->insertEntry(entry, nullptr);
    ASSERT_TRUE(document->isDocumentEdited());
    PFMenuBar *bar = document->theWindow()->menuBarTable();

    // Revert needs a saved file.
    bar->validateAll();
    EXPECT_FALSE(bar->actionForCommand("revertDocumentToSaved")->isEnabled());
    bar->actionForCommand("saveDocumentAs")->trigger();
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(document->fileName(), path);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(document->theWindow()->windowTitle().startsWith(QStringLiteral("kept")));
    EXPECT_FALSE(document->theWindow()->isWindowModified());
    EXPECT_EQ(controller->recentDocumentPaths().value(0), path);

    // An edit, then Revert: asked, and the saved state comes back.
    document->insertEntry(document->createEntryFromURL(QStringLiteral("www.example.org/2")), nullptr);
    ASSERT_EQ(document->pfEntries().size(), 2);
    bar->validateAll();
    ASSERT_TRUE(bar->actionForCommand("revertDocumentToSaved")->isEnabled());
    int revertAsked = 0;
    PFDocumentController::setRevertQuestion([&](PFDocument *) {
        ++revertAsked;
        return true;
    });
    bar->actionForCommand("revertDocumentToSaved")->trigger();
    EXPECT_EQ(revertAsked, 1);
    ASSERT_EQ(controller->documents().size(), 1);
    // The document is fetched from the controller again, because reverting may put a new object in
    // place of the old one. The earlier pointer is not used after this point.
    PFDocument *reverted = controller->documents().first();
    EXPECT_EQ(reverted->fileName(), path);
    // Two entries before, one after: the second was added after the save and is not in the file.
    EXPECT_EQ(reverted->pfEntries().size(), 1);
    EXPECT_FALSE(reverted->isDocumentEdited());

    // File > Open of a file already open brings its window forward; once
    // closed it opens again.
    PFDocumentController::setOpenPanel([&](QWidget *) { return QStringList{path}; });
    reverted->theWindow()->menuBarTable()->actionForCommand("openDocument")->trigger();
    // The list still holds only the same pointer, so opening the path again made no second
    // document.
    EXPECT_EQ(controller->documents(), QList<PFDocument *>{reverted});
    // Nothing was changed since the revert, so the close succeeds without a question.
    ASSERT_TRUE(controller->closeDocument(reverted));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    controller->openDocument(nullptr);
    ASSERT_EQ(controller->documents().size(), 1);
    EXPECT_EQ(controller->documents().first()->fileName(), path);
    EXPECT_EQ(controller->documents().first()->pfEntries().size(), 1);
    // These three hooks are not cleared by TearDown and their lambdas refer to locals of this
    // test, so they have to be removed before it returns.
    PFDocumentController::setOpenPanel({});
    PFDocumentController::setRevertQuestion({});
    PFDocument::setSavePanel({});
}

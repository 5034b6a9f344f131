// The application delegate as the application runs it: the launch with and
// without documents, the splash and about windows, the current and the
// empty document, pointer strings, the purge event, the cache cleared at
// launch.

#include "shell/PFAppDelegate.h"

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocument.h"
#include "document/PFDocumentController.h"
#include "document/PFDocumentWindow.h"
#include "document/PFMenuTable.h"
#include "kit/events/AppleEvent.h"
#include "layout/pages/PFLayoutController.h"
#include "shell/PFAppleEventHandlers.h"
#include "shell/PFCompanionItems.h"
#include "util/MQSimpleImageView.h"
#include "util/PFPreferences.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// Builds a real document controller and the delegate over it, then drives the delegate's entry
// points by hand and looks at the documents, windows and files they leave. A launch is played in
// three steps: applicationWillFinishLaunching, openArguments, applicationDidFinishLaunching.
// Whatever would stop a test or run later is caught by hooks set in SetUp: alert titles go to
// controllerAlerts, delayed calls to delayed, and questions about unsaved changes answer
// themselves. Live resources come from a map that a test can fill at any moment before the
// delegate asks. Tests that need a launch from scratch put a new controller and delegate in place
// of the fixture's.
class AppDelegateTest : public ::testing::Test
{
protected:
    // The hooks go in before the controller and the delegate are made, so they already hold for
    // anything these two do while being built.
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, which
        // copes with a controller and a delegate that were never made.
        ASSERT_TRUE(settingsDir.isValid());
        // setPath acts on settings objects made after it. It has to come before the clear() below,
        // which is meant for the temporary folder and not for the settings of whoever runs the
        // tests.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings().clear();
        // Keeps the title and lets the parent widget and the text go. Launch tests expect this
        // list to stay empty; the broken file adds one entry to it.
        PFDocumentController::setAlert(
            [this](QWidget *, const QString &title, const QString &) { controllerAlerts << title; });
        // With a fixed answer, closing a changed document does not wait for a click that would
        // never come.
        PFDocumentController::setUnsavedChangesQuestion(
            [](PFDocument *) { return PFDocumentController::UnsavedAnswer::DontSave; });
        // Nothing is run here: the call is stored with its delay, so a test can check the 250 ms
        // without waiting for them and then run the call itself. The name is copied into a
        // QByteArray, which does not depend on how long the caller's characters live.
        PFDocument::setDelayScheduler([this](PFDocument *document, int ms, const char *name,
                                             PFDocument::DelayedCall call) {
            delayed.append({document, ms, QByteArray(name), std::move(call)});
        });
        // The delegate is given a plain pointer to the controller, hence this order here and the
        // reverse one in TearDown.
        controller = std::make_unique<PFDocumentController>();
        delegate = std::make_unique<PFAppDelegate>(controller.get());
        // The lambda reads the member when it is called, so an entry inserted by a test later on
        // is seen the next time the delegate asks.
        delegate->setLiveResourcesSource([this] { return liveResources; });
    }

    // The hooks are static and outlive the fixture, and two of them capture it. They are emptied
    // here so that no later test calls into a fixture that is gone.
    void TearDown() override
    {
        delegate.reset();
        controller.reset();
        PFDocumentController::setAlert({});
        PFDocumentController::setUnsavedChangesQuestion({});
        PFDocument::setDelayScheduler({});
        // No event loop runs between tests, so objects waiting on deleteLater() would pile up into
        // the next one. Sending the deferred deletes by hand removes them now.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A saved, empty document file.
    QString savedDocument(const QString &name)
    {
        const QString path = files.filePath(name);
        // This document lives on the stack and is gone on return; what the caller gets is the
        // file, to be opened through the controller under test.
        PFDocument document;
        QString error;
        EXPECT_TRUE(document.writeToFile(path, PFDocument::nativeType(), &error)) << error.toStdString();
        return path;
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        // The file is closed, and its bytes are flushed, when this object goes at the return, so
        // the caller can open the path straight away.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // One call that a document asked to have run later. The document pointer is not owned and
    // serves to check who asked; the call runs when a test invokes it.
    struct Delayed
    {
        PFDocument *document;
        int ms;
        QByteArray name;
        PFDocument::DelayedCall call;
    };
    QTemporaryDir settingsDir;
    QTemporaryDir files;
    // Declared before the delegate, so that even plain member destruction, which goes backwards,
    // takes the delegate first.
    std::unique_ptr<PFDocumentController> controller;
    std::unique_ptr<PFAppDelegate> delegate;
    QVariantMap liveResources;
    QStringList controllerAlerts;
    QList<Delayed> delayed;
};

// Closes the next message box that shows, noting its text.
void closeNextMessageBox(QString *text, int attemptsLeft = 200)
{
    // Has to be armed before the command that shows the box: a modal box runs its own event loop,
    // and this timer fires inside it. With 200 attempts left it looks 201 times, 10 ms apart,
    // which is about two seconds. If no box comes, *text stays as it was. The string must live as
    // long as the timers may still fire.
    QTimer::singleShot(10, [text, attemptsLeft]() {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            *text = box->text();
            // Ends the box's own event loop, so the command under test can return to the test. The
            // return after it keeps the timer from being armed again for a later box.
            box->done(0);
            return;
        }
        if (attemptsLeft > 0)
            closeNextMessageBox(text, attemptsLeft - 1);
    });
}

} // namespace

// Exactly one untitled document when nothing was given; none added when the
// launch opens a document; none at all without the splash picture.
TEST_F(AppDelegateTest, launchOpensTheUntitledDocumentUnlessGivenOne)
{
    struct Row
    {
        const char *what;
        QStringList arguments;
        bool splash;
        QStringList expectedNames; // display names of the open documents
    };
    const QString forage = savedDocument(QStringLiteral("Trips.forage"));
    const QString html = writeFile(QStringLiteral("page.html"), "<html><body><p>Hello</p></body></html>");
    // The second and third rows give the same file, once as a path and once as a file address, and
    // both must end as "Trips", the file name without its ending. The first and last rows both
    // give nothing and differ in the splash picture alone: with it there is one untitled document,
    // without it none.
    const QList<Row> rows{
        {"nothing given", {}, true, {"Untitled"}},
        {"a document", {forage}, true, {"Trips"}},
        {"a document as a file address", {QUrl::fromLocalFile(forage).toString()}, true, {"Trips"}},
        {"no splash picture", {}, false, {}},
    };
    for (const Row &row : rows) {
        // A new controller for the row, so that documents opened by the row before are not counted
        // among its names.
        controller = std::make_unique<PFDocumentController>();
        delegate = std::make_unique<PFAppDelegate>(controller.get());
        delegate->setLiveResourcesSource([this] { return liveResources; });
        // The picture has to be taken away before the next call, which is the one that puts up the
        // splash window.
        if (!row.splash)
            delegate->setSplashImage(QImage());
        delegate->applicationWillFinishLaunching();
        QWidget *splash = delegate->splashWindow();
        EXPECT_EQ(splash != nullptr, row.splash) << row.what;
        if (splash) {
            EXPECT_TRUE(splash->isVisible()) << row.what;
            EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint) << row.what;
            EXPECT_TRUE(splash->testAttribute(Qt::WA_TranslucentBackground)) << row.what;
            // The field is found by its object name. Its expected top is the height less 100
            // because Qt measures from the top: 80 up from the bottom plus the field's own height
            // of 20. For a splash 300 high the top would be at 200.
            auto *version = splash->findChild<QLabel *>(QStringLiteral("versionField"));
            ASSERT_TRUE(version) << row.what;
            EXPECT_EQ(version->text(), QCoreApplication::applicationVersion());
            // 40 in and 80 up from the bottom left, 200 x 20.
            EXPECT_EQ(version->geometry(), QRect(40, splash->height() - 100, 200, 20)) << row.what;
        }
        // The arguments go in between the two launch calls. The second call then sees whether a
        // document has been opened and adds the untitled one if not; in the other order a launch
        // with a document would end with two.
        delegate->openArguments(row.arguments);
        delegate->applicationDidFinishLaunching();
        EXPECT_FALSE(delegate->splashWindow()) << row.what;
        QStringList names;
        for (PFDocument *document : controller->documents())
            names << document->displayName();
        EXPECT_EQ(names, row.expectedNames) << row.what;
        EXPECT_TRUE(controllerAlerts.isEmpty()) << row.what << " " << controllerAlerts.join(", ").toStdString();
    }
    // An HTML file opens as a document of its own, which counts as open.
    controller = std::make_unique<PFDocumentController>();
    delegate = std::make_unique<PFAppDelegate>(controller.get());
    delegate->setLiveResourcesSource([this] { return liveResources; });
    delegate->applicationWillFinishLaunching();
    delegate->openArguments({html});
    delegate->applicationDidFinishLaunching();
    // Two documents here would mean that the HTML page had not counted and the untitled document
    // had been added beside it.
    EXPECT_EQ(controller->documents().size(), 1);
}

// What cannot be opened is said; addresses of other kinds are refused, so
// "javascript:" never reaches a page.
TEST_F(AppDelegateTest, argumentsThatCannotBeOpenedAreReported)
{
    delegate->applicationWillFinishLaunching();
    for (const QString &argument : {QStringLiteral("javascript:alert(1)"), QStringLiteral("ftp://example.com/x"),
                                    files.filePath(QStringLiteral("missing.forage"))}) {
        QString shown;
        // openArguments reports these three with a modal box and would wait in it, so the closer
        // is armed first. The string is fresh in each round, so text from the round before cannot
        // satisfy the check.
        closeNextMessageBox(&shown);
        delegate->openArguments({argument});
        EXPECT_TRUE(shown.contains(argument)) << argument.toStdString() << " " << shown.toStdString();
        EXPECT_TRUE(controller->documents().isEmpty()) << argument.toStdString();
    }
    // A file that is not a document the controller can read: its own alert.
    const QString broken = writeFile(QStringLiteral("broken.forage"), "bplist00 but nothing else");
    // The file exists, so the failure comes from reading it. That is reported by the controller
    // through its alert hook and not by a message box, which is why no closer is armed here.
    delegate->openArguments({broken});
    EXPECT_EQ(controllerAlerts.size(), 1);
    // The failed arguments have left no document behind, so the launch still ends with the
    // untitled one.
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(controller->documents().size(), 1) << "the untitled document";
}

// The empty document: the last empty one, brought back from the dock; a new
// one when none is empty.
TEST_F(AppDelegateTest, emptyDocumentIsTheLastEmptyOne)
{
    EXPECT_TRUE(controller->documents().isEmpty());
    // With no document open, the request itself makes one, and the controller's list shows it.
    PFDocument *made = delegate->emptyDocument();
    ASSERT_TRUE(made);
    EXPECT_EQ(controller->documents(), QList<PFDocument *>{made});
    // Both documents are empty now; the one opened later is the one to be chosen.
    PFDocument *second = controller->openUntitledDocument(true);
    EXPECT_EQ(delegate->emptyDocument(), second);
    // A minimised window does not rule its document out. Asking for the empty document brings the
    // same one back and restores its window.
    second->theWindow()->showMinimized();
    ASSERT_TRUE(second->theWindow()->isMinimized());
    EXPECT_EQ(delegate->emptyDocument(), second);
    EXPECT_FALSE(second->theWindow()->isMinimized());
    // Still two: neither of the later requests made a third document.
    EXPECT_EQ(controller->documents().size(), 2);
}

// The current document follows the main window, is told to the documents,
// goes with a minimised window, and is never a closed document.
TEST_F(AppDelegateTest, currentDocumentFollowsTheMainWindow)
{
    PFDocument *a = controller->openUntitledDocument(true);
    PFDocument *b = controller->openUntitledDocument(true);
    // Opening documents makes none of them current by itself. The test passes on the window
    // notices with its own calls below.
    EXPECT_EQ(delegate->currentDocument(), nullptr);
    delegate->windowBecameMain(a->theWindow());
    EXPECT_EQ(delegate->currentDocument(), a);
    delegate->windowBecameMain(b->theWindow());
    EXPECT_EQ(delegate->currentDocument(), b);
    // Another window (not a document's) makes none current.
    QWidget other;
    delegate->windowBecameMain(&other);
    EXPECT_EQ(delegate->currentDocument(), nullptr);

    delegate->windowBecameMain(a->theWindow());
    // Losing the main window is not enough to drop the current document. It goes when its window
    // is minimised at the time of the notice, as in the second call below.
    delegate->windowResignedMain(a->theWindow());
    EXPECT_EQ(delegate->currentDocument(), a) << "kept while its window is still there";
    a->theWindow()->showMinimized();
    delegate->windowResignedMain(a->theWindow());
    EXPECT_EQ(delegate->currentDocument(), nullptr);

    delegate->windowBecameMain(b->theWindow());
    // Makes sure that b really is current, or the null found after closing it would prove nothing.
    ASSERT_EQ(delegate->currentDocument(), b);
    ASSERT_TRUE(controller->closeDocument(b, false));
    EXPECT_EQ(delegate->currentDocument(), nullptr) << "closed, even before any window notice";
    // A closed document may still exist until its deferred delete is sent. The question is
    // therefore asked twice, before and after, so that a pointer left over in either state would
    // show.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(delegate->currentDocument(), nullptr);
}

// Pointer strings name the open documents, their browsers and layouts, and
// nothing else.
TEST_F(AppDelegateTest, pointerStringsFindOpenObjectsOnly)
{
    PFDocument *a = controller->openUntitledDocument(false);
    PFDocument *b = controller->openUntitledDocument(false);
    using Kind = PFAppDelegate::DocumentObject::Kind;
    struct Row
    {
        const char *what;
        QString text;
        Kind kind;
        PFDocument *document;
    };
    // The delegate's own pointer string is well formed and names a live object, yet it must find
    // nothing. A string that reads as an address is not enough: it has to match an open document
    // or something belonging to one.
    const QList<Row> rows{
        {"a document", a->pointerString(), Kind::Document, a},
        {"a layout", PFApplicationServices::pointerString(b->theLayout()), Kind::Layout, b},
        {"another object", PFApplicationServices::pointerString(delegate.get()), Kind::None, nullptr},
        {"garbage", QStringLiteral("0xdeadbeef"), Kind::None, nullptr},
        {"empty", QString(), Kind::None, nullptr},
    };
    for (const Row &row : rows) {
        const auto found = delegate->objectFromPointerString(row.text);
        EXPECT_EQ(found.kind, row.kind) << row.what;
        EXPECT_EQ(found.document, row.document) << row.what;
        // The narrower lookup answers for documents alone. For the layout row the general one
        // gives b, while this one gives null.
        EXPECT_EQ(delegate->documentObjectFromPointerString(row.text),
                  row.kind == Kind::Document ? row.document : nullptr)
            << row.what;
    }
    // Taken while b is open, since b must not be used once it is closed. The same text that found
    // the document before must then find nothing.
    const QString stale = b->pointerString();
    controller->closeDocument(b, false);
    EXPECT_EQ(delegate->objectFromPointerString(stale).kind, Kind::None);
}

// Every 600 s one event of the application's own type, behind what waits.
TEST_F(AppDelegateTest, purgeTimerPostsTheEventBehindWaitingOnes)
{
    delegate->applicationWillFinishLaunching();
    QTimer *timer = delegate->purgeTimer();
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(timer->isSingleShot());
    // 600 s in milliseconds.
    EXPECT_EQ(timer->interval(), 600000);

    struct Recorder : QObject
    {
        QList<int> types;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // A filter on the application object sees the events of other objects too, so the
            // receiver is checked as well as the type.
            if (watched == qApp && (event->type() == PFAppDelegate::PurgeEventType || event->type() == QEvent::User))
                types << int(event->type());
            return false;
        }
    } recorder;
    qApp->installEventFilter(&recorder);
    // Posted first, with normal priority. The purge event must come out after it; posted with a
    // higher priority it would overtake, and the list below would be the other way round.
    QCoreApplication::postEvent(qApp, new QEvent(QEvent::User));
    // Fires the timer's signal by name, in place of a ten-minute wait. The next line delivers what
    // has been posted to the application at once.
    QMetaObject::invokeMethod(timer, "timeout");
    QCoreApplication::sendPostedEvents(qApp);
    qApp->removeEventFilter(&recorder);
    EXPECT_EQ(recorder.types, (QList<int>{QEvent::User, PFAppDelegate::PurgeEventType}));
}

// About: one window while it is up (asked again, it comes to the front), a
// click ends it, the next command makes a new one; without the picture the
// desktop's about box.
TEST_F(AppDelegateTest, aboutWindowIsOneAtATime)
{
    delegate->orderFrontAboutPanel();
    // QPointer turns null when the widget is deleted, which lets the test tell a window that is
    // merely closed from one that is gone.
    QPointer<QWidget> about = delegate->aboutWindow();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowModality(), Qt::ApplicationModal);
    auto *version = about->findChild<QLabel *>(QStringLiteral("versionField"));
    ASSERT_TRUE(version);
    // The top is the height less 213: 193 up from the bottom plus the field's own height of 20.
    EXPECT_EQ(version->geometry(), QRect(36, about->height() - 213, 200, 20));
    delegate->orderFrontAboutPanel();
    EXPECT_EQ(delegate->aboutWindow(), about.data());
    // Counts by object name over the top-level windows, because a second window that the delegate
    // did not keep would not show in aboutWindow().
    int visibleAbouts = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        visibleAbouts += widget->objectName() == QLatin1String("aboutWindow") && widget->isVisible();
    EXPECT_EQ(visibleAbouts, 1);

    auto *image = about->findChild<MQSimpleImageView *>();
    ASSERT_TRUE(image);
    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(50, 50));
    // The delegate lets go of the window at the click, while the widget itself goes with the
    // deferred delete sent on the next line.
    EXPECT_FALSE(delegate->aboutWindow());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(about) << "closed and gone";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no modal state left behind";

    delegate->orderFrontAboutPanel();
    ASSERT_TRUE(delegate->aboutWindow());
    // Escape must end the window just as the click did, and on a window made anew.
    QTest::keyClick(delegate->aboutWindow(), Qt::Key_Escape);
    EXPECT_FALSE(delegate->aboutWindow());

    delegate->setAboutImage(QImage());
    QString shown;
    // Without the picture the command shows a modal message box, so the closer has to be waiting
    // before the command is given.
    closeNextMessageBox(&shown);
    delegate->orderFrontAboutPanel();
    EXPECT_TRUE(shown.contains(QLatin1String("Pageforager"))) << shown.toStdString();
    EXPECT_FALSE(delegate->aboutWindow());
}

// The commands forwarded to the empty document run there 0.25 s later.
TEST_F(AppDelegateTest, forwardedCommandsRunInTheEmptyDocumentLater)
{
    // No document is open, so the command first has to make the empty one. What it wants done
    // there is handed to the scheduler hook and waits in delayed.
    delegate->openLocation(nullptr);
    ASSERT_EQ(controller->documents().size(), 1);
    ASSERT_EQ(delayed.size(), 1);
    EXPECT_EQ(delayed.first().ms, 250);
    EXPECT_EQ(delayed.first().name, QByteArray("openLocation"));
    EXPECT_EQ(delayed.first().document, controller->documents().first());
    PFDocumentWindow *window = controller->documents().first()->theWindow();
    // A widget gets keyboard focus in an active window, so the window is shown and activated
    // before the stored call is run. The check accepts focus or selected text.
    window->show();
    window->activateWindow();
    delayed.first().call();
    EXPECT_TRUE(window->addURLField->hasFocus() || window->addURLField->selectedText() == window->addURLField->text());
}

// Commands forwarded to documents that documents do not perform yet are
// disabled rather than doing nothing.
TEST_F(AppDelegateTest, forwardedCommandsAreEnabledOnlyWhenDocumentsPerformThem)
{
    struct Row
    {
        const char *command;
        bool enabled;
    };
    // The middle row works out its expectation from the document's meta-object, where
    // indexOfMethod gives -1 for a method that is not there. The row therefore stays right on the
    // day documents gain that method.
    const QList<Row> rows{
        {"openLocation", true},
        {"invokeBugFeedbackSheet", PFDocument::staticMetaObject.indexOfMethod("invokeBugFeedbackSheet(QObject*)") >= 0},
        {"orderFrontAboutPanel", true},
    };
    for (const Row &row : rows)
        EXPECT_EQ(delegate->validateCommand(row.command, nullptr), row.enabled) << row.command;
}

// The cache folder is emptied when the live resources ask for it, and a
// link in it (or the folder itself being a link) is removed, never followed.
TEST_F(AppDelegateTest, clearingTheCacheNeverFollowsALinkOut)
{
    // Holds both the cache and the folder outside it, so the links lead out of the cache but stay
    // inside the temporary folder.
    QTemporaryDir root;
    const QString outside = root.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QFile keep(outside + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("mine");
    keep.close();

    const QString cache = root.filePath(QStringLiteral("cache"));
    QDir().mkpath(cache + QStringLiteral("/pages/deep"));
    QFile page(cache + QStringLiteral("/pages/deep/p.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    // One link to a folder, lying a level down, and one to a file at the top, so both kinds are
    // met while the tree is being removed.
    ASSERT_TRUE(QFile::link(outside, cache + QStringLiteral("/pages/link")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), cache + QStringLiteral("/file-link")));
    EXPECT_TRUE(PFAppDelegate::removeFolderWithoutFollowingLinks(cache));
    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));

    const QString linkedCache = root.filePath(QStringLiteral("linked-cache"));
    ASSERT_TRUE(QFile::link(outside, linkedCache));
    EXPECT_TRUE(PFAppDelegate::removeFolderWithoutFollowingLinks(linkedCache));
    // isSymLink() asks about the link itself, whereas exists() on a link answers for its target.
    // The target has to be still there, as the next line checks.
    EXPECT_FALSE(QFileInfo(linkedCache).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));

    // At launch, only when asked (in the tests' own cache folder).
    QStandardPaths::setTestModeEnabled(true);
    // Made after the switch to test mode, since that changes the standard locations. The folder
    // must exist, or the launch that leaves it alone could not be told from the one that removes
    // it.
    QDir().mkpath(PFAppDelegate::cacheFolder());
    delegate->applicationWillFinishLaunching();
    EXPECT_TRUE(QFileInfo::exists(PFAppDelegate::cacheFolder()));
    delegate->applicationWillTerminate();
    // Inserted before the second launch, because the launch is when the delegate looks for it. A
    // new delegate stands in for the application started again.
    liveResources.insert(QStringLiteral("clearCacheAtLaunch"), 1);
    delegate = std::make_unique<PFAppDelegate>(controller.get());
    delegate->setLiveResourcesSource([this] { return liveResources; });
    delegate->applicationWillFinishLaunching();
    EXPECT_FALSE(QFileInfo::exists(PFAppDelegate::cacheFolder()));
    QStandardPaths::setTestModeEnabled(false);
}

// The internet-search item is titled after the chosen engine, else the first
// of the live resources' list.
TEST_F(AppDelegateTest, internetSearchItemNamesTheEngine)
{
    PFDocument *document = controller->openUntitledDocument(true);
    QAction *item = document->theWindow()->menuActionForTag(10024);
    ASSERT_TRUE(item);
    // Kept for comparison: with neither a chosen engine nor a list, the update must leave the
    // title as it is.
    const QString before = item->text();
    delegate->updateInternetSearchMenu();
    EXPECT_EQ(item->text(), before) << "no engine known: unchanged";
    liveResources.insert(QStringLiteral("searchEngines"),
                         QVariantList{QVariantMap{{"name", "Seekers"}}, QVariantMap{{"name", "Other"}}});
    delegate->updateInternetSearchMenu();
    EXPECT_TRUE(item->text().contains(QLatin1String("Seekers"))) << item->text().toStdString();
    // The chosen name is not in the list of live resources and still wins over the list's first
    // entry.
    PFPreferences::setObject(QStringLiteral("Finders"), QStringLiteral("searchEngine"));
    delegate->updateInternetSearchMenu();
    EXPECT_TRUE(item->text().contains(QLatin1String("Finders"))) << item->text().toStdString();
    // Preferences are not part of the fixture, so the choice is taken back here by hand.
    PFPreferences::setObject(QVariant(), QStringLiteral("searchEngine"));
}

namespace {

// A browser that notes what the document and the events ask of it.
class NotingBrowser : public PFBrowserControllerInterface
{
public:
    explicit NotingBrowser(QStringList *log) : mLog(log) {}
    void addURLForLoading(const QString &url, PFEntry *) override { mLog->append(QStringLiteral("load ") + url); }
    void revealLatestUnseenCaptureOfURL(const QString &url) override { mLog->append(QStringLiteral("reveal ") + url); }
    void detach() override {}

private:
    // Not owned: the lines belong to the test, which reads them while the browser is in use.
    QStringList *mLog;
};

} // namespace

// The events as they reach the application's own documents: the empty one
// takes a URL without a new one being made, an open document at once, the
// current one reveals.
TEST_F(AppDelegateTest, eventsReachTheOpenDocuments)
{
    // One log for each document, keyed by its address, so the test can tell which document was
    // asked and not merely that one was.
    QHash<PFDocument *, QStringList> logs;
    PFDocument::setBrowserFactory([&logs](PFDocument *document) {
        return std::make_unique<NotingBrowser>(&logs[document]);
    });
    const QString path = savedDocument(QStringLiteral("Research.forage"));
    controller = std::make_unique<PFDocumentController>();
    delegate = std::make_unique<PFAppDelegate>(controller.get());
    // The order of opening matters: research is opened second and, having been saved with no
    // content, is empty too. It is therefore the last empty document and takes the URL that names
    // no file.
    PFDocument *empty = controller->openUntitledDocument(true);
    PFDocument *research = controller->openDocumentWithContentsOfFile(path, true);
    ASSERT_TRUE(empty && research);
    PFAppleEventDocuments documents(delegate.get(), {});
    PFAppleEventHandlers handlers(&documents);

    // Puts the address under pnam and, when a file is given, its file address under kfil as UTF-8
    // bytes. Without a file the key is left out altogether.
    auto addURL = [](kit::FourCharCode id, const QString &url, const QString &file) {
        kit::AppleEvent event(PFAppleEventHandlers::kClassDirU, id);
        QVariantMap record { { QStringLiteral("pnam"), url } };
        if (!file.isEmpty())
            record.insert(QStringLiteral("kfil"), QUrl::fromLocalFile(file).toString().toUtf8());
        event.setDirectObject(record);
        return event;
    };
    // Both documents are empty; the later one takes it.
    handlers.addURLToDocumentWithEvent(addURL(PFAppleEventHandlers::kNewURL, QStringLiteral("https://a/"), {}));
    handlers.addURLToDocumentWithEvent(addURL(PFAppleEventHandlers::kOpenURL, QStringLiteral("https://b/"), path));
    EXPECT_EQ(controller->documents().size(), 2);
    EXPECT_EQ(handlers.pendingRequestCount(), 0);
    EXPECT_EQ(logs.value(research), (QStringList { QStringLiteral("load https://a/"), QStringLiteral("load https://b/") }));
    EXPECT_TRUE(logs.value(empty).isEmpty());

    kit::AppleEvent reveal(PFAppleEventHandlers::kClassDirU, PFAppleEventHandlers::kUnseenURL);
    reveal.setDirectObject(QStringLiteral("https://b/"));
    handlers.revealUnseenURLInCurrentDocumentWithEvent(reveal);
    // The two loads from before are all there is: the reveal has added nothing to either log.
    EXPECT_EQ(logs.value(empty).size() + logs.value(research).size(), 2) << "no current document: nothing revealed";
    delegate->windowBecameMain(empty->theWindow());
    handlers.revealUnseenURLInCurrentDocumentWithEvent(reveal);
    // Goes to the document whose window is main, although it was research that loaded this
    // address.
    EXPECT_EQ(logs.value(empty), QStringList { QStringLiteral("reveal https://b/") });
    // The factory captures the local logs by reference, so it has to be taken out before they go.
    PFDocument::setBrowserFactory({});
}

// The item that installs the file managers' actions goes from every
// window's menu once there is nothing (left) to install.
TEST_F(AppDelegateTest, theInstallItemGoesWhenNothingIsLeftToInstall)
{
    QTemporaryDir nothing;
    PFCompanionPlaces places;
    // This folder is never made, so the launch finds nothing to install.
    places.itemsFolder = nothing.filePath(QStringLiteral("no-items"));
    places.dataHome = nothing.filePath(QStringLiteral("data"));
    setCompanionPlaces(places);
    QAction item;
    // Before the launch has looked, the command still counts as available.
    EXPECT_TRUE(delegate->validateCommand("installContextualMenuPlugin", &item));
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    // Put back as soon as the launch is over. The checks below rest on what the delegate found out
    // during it.
    setCompanionPlaces({});
    EXPECT_TRUE(delegate->installCMMenuItemRemoved());
    EXPECT_FALSE(delegate->validateCommand("installContextualMenuPlugin", &item));
    EXPECT_FALSE(item.isVisible());
    PFDocument *document = controller->documents().value(0);
    ASSERT_TRUE(document);
    // The window's own item can still be found by its tag, and its data holds the command name
    // that validateCommand was asked about above.
    QAction *shown = document->theWindow()->menuActionForTag(PFMenuTag::InstallContextualMenu);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->data().toByteArray(), QByteArray("installContextualMenuPlugin"));
}

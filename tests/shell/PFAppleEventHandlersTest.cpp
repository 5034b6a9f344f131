// The events other programs send, handled over a recording document side on
// a clock the test drives: URLs for given, late and missing documents, the
// empty document, revealing, raising windows; and a second `pageforager`
// handing its arguments to the running one through a real socket.

#include "shell/PFAppleEventHandlers.h"

#include "kit/events/AppleEventTransport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

using kit::AppleEvent;
using kit::fourCharCode;
using H = PFAppleEventHandlers;

namespace {

// Sends events to the handlers and compares what they ask of the document side, written down as
// lines of text in order, so no real document is needed. Events are built by small helpers that
// can also leave parts out or give them the wrong type. A browse in a document that is not open
// yet is tried again through the scheduler, which here is a clock moved by the test, so a minute
// passes at once. The tests at the end of the chain use more of the real thing: titled windows, a
// socket with a second thread as sender, and the log messages.
class RecordingDocuments : public PFAppleEventDocumentSide
{
public:
    QStringList open;          // file names of the open documents
    bool hasCurrentBrowser = true;
    QStringList log;           // what was done, in order

    // False tells the handlers that the document is not open, which makes them keep the request
    // and try again. The comparison is exact, so a path differing in case counts as another one.
    bool browseInDocumentAtPath(const QString &url, const QString &path) override
    {
        if (!open.contains(path))
            return false;
        log << QStringLiteral("browse %1 in %2").arg(url, path);
        return true;
    }
    void browseInEmptyDocument(const QString &url) override { log << QStringLiteral("browse %1 in empty").arg(url); }
    // The answer matters as well as the line: on false the handlers write to the log that there is
    // no browser.
    bool revealUnseenInCurrentDocument(const QString &url) override
    {
        if (hasCurrentBrowser)
            log << QStringLiteral("reveal %1").arg(url);
        return hasCurrentBrowser;
    }
    // Joined with a bar, so that one call with two files can be told from two calls. A call with
    // no files would still leave a line.
    void openFiles(const QStringList &paths) override { log << QStringLiteral("open ") + paths.join(QLatin1Char('|')); }
    void reopen() override { log << QStringLiteral("reopen"); }
};

// Delayed calls on a clock the test moves.
class TestClock
{
public:
    // Kept under the time at which the call is due, not under its delay. A multimap keeps calls
    // due at the same time in the order they were added.
    void schedule(int ms, std::function<void()> call) { mCalls.emplace(mNow + ms, std::move(call)); }
    void advance(int ms)
    {
        const qint64 until = mNow + ms;
        while (!mCalls.empty() && mCalls.begin()->first <= until) {
            // Taken out before it is run, because the call may schedule another one and so change
            // the map.
            auto node = mCalls.extract(mCalls.begin());
            // The clock stands at the call's own time while it runs, so a call it schedules counts
            // from there. Starting at 0, a call that renews itself after 100 ms runs ten times
            // within advance(1000): at 100, 200 and so on up to 1000, which is still included.
            mNow = node.key();
            node.mapped()();
        }
        // Moves on to the full time even when the last call was due earlier or there was none.
        mNow = until;
    }
    qint64 now() const { return mNow; }

private:
    qint64 mNow = 0;
    std::multimap<qint64, std::function<void()>> mCalls;
};

// Takes variants, not strings, so that a test can pass a number or bytes where text is expected.
// An invalid variant leaves its key out of the record; an empty record is still set as the direct
// object.
AppleEvent addURL(kit::FourCharCode id, const QVariant &url, const QVariant &file = {})
{
    AppleEvent event(H::kClassDirU, id);
    QVariantMap record;
    if (url.isValid())
        record.insert(QStringLiteral("pnam"), url);
    if (file.isValid())
        record.insert(QStringLiteral("kfil"), file);
    event.setDirectObject(record);
    return event;
}

// An invalid variant leaves the event without any direct object, which is a different case from an
// empty string.
AppleEvent withText(kit::FourCharCode eventClass, kit::FourCharCode id, const QVariant &text)
{
    AppleEvent event(eventClass, id);
    if (text.isValid())
        event.setDirectObject(text);
    return event;
}

// The document side and the clock are declared before the handlers that use them, so they are made
// first and destroyed last. Waiting calls stay in the clock until a test advances it.
class AppleEventHandlersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        handlers.setScheduler([this](int ms, std::function<void()> call) { clock.schedule(ms, std::move(call)); });
    }
    RecordingDocuments documents;
    TestClock clock;
    PFAppleEventHandlers handlers { &documents };
};

// Each document in two forms: the plain path, by which the document side knows it, and the file
// address, as events carry it. The handlers have to turn the second into the first.
const QString kA = QStringLiteral("/docs/a.forage");
const QString kB = QStringLiteral("/docs/b.forage");
const QString kFileA = QStringLiteral("file:///docs/a.forage");
const QString kFileB = QStringLiteral("file:///docs/b.forage");

} // namespace

TEST_F(AppleEventHandlersTest, AddingURLsToDocuments)
{
    // The events are sent one after another before any time passes. The documents in
    // openAfterOneSecond are added while requests may already be waiting for them.
    struct Row {
        const char *what;
        QList<AppleEvent> events;
        QStringList openAtStart;
        QStringList openAfterOneSecond;
        QStringList expected;
    };
    const QString url = QStringLiteral("http://example.org/");
    const QString url2 = QStringLiteral("https://example.org/2");
    // Note how kfil is treated in its variants. Left out, or given as a number, it sends the URL
    // to the empty document; given as an address that is not a file's, it drops the event
    // altogether. With the two pending requests, each goes to its own document as soon as both are
    // open.
    const Row rows[] = {
        { "open document: at once", { addURL(H::kOpenURL, url, kFileA.toUtf8()) }, { kB, kA }, {},
          { QStringLiteral("browse %1 in %2").arg(url, kA) } },
        { "kfil as text works too", { addURL(H::kOpenURL, url, kFileA) }, { kA }, {},
          { QStringLiteral("browse %1 in %2").arg(url, kA) } },
        { "document opening 1 s later", { addURL(H::kOpenURL, url, kFileA.toUtf8()) }, {}, { kA },
          { QStringLiteral("browse %1 in %2").arg(url, kA) } },
        { "two pending for two documents",
          { addURL(H::kOpenURL, url, kFileA.toUtf8()), addURL(H::kOpenURL, url2, kFileB.toUtf8()) }, {}, { kA, kB },
          { QStringLiteral("browse %1 in %2").arg(url, kA), QStringLiteral("browse %1 in %2").arg(url2, kB) } },
        { "path differing in case never matches",
          { addURL(H::kOpenURL, url, QByteArray("file:///docs/A.forage")) }, { kA }, {}, {} },
        { "nUrl: empty document", { addURL(H::kNewURL, url) }, { kA }, {},
          { QStringLiteral("browse %1 in empty").arg(url) } },
        { "nUrl ignores kfil", { addURL(H::kNewURL, url, kFileA.toUtf8()) }, { kA }, {},
          { QStringLiteral("browse %1 in empty").arg(url) } },
        { "oUrl without kfil: empty document", { addURL(H::kOpenURL, url) }, {}, {},
          { QStringLiteral("browse %1 in empty").arg(url) } },
        { "oUrl with kfil no URL: empty document", { addURL(H::kOpenURL, url, qint64(5)) }, {}, {},
          { QStringLiteral("browse %1 in empty").arg(url) } },
        { "kfil not a file URL: dropped", { addURL(H::kOpenURL, url, QByteArray("http://elsewhere/a.forage")) },
          {}, {}, {} },
        { "no URL text: nothing", { addURL(H::kOpenURL, QVariant(), kFileA), addURL(H::kNewURL, qint64(1)) },
          { kA }, {}, {} },
        { "direct object no record", { withText(H::kClassDirU, H::kNewURL, url) }, {}, {}, {} },
        { "javascript: dropped",
          { addURL(H::kNewURL, QStringLiteral("javascript:alert(1)")),
            addURL(H::kOpenURL, QStringLiteral("javascript:alert(1)"), kFileA) },
          { kA }, {}, {} },
        { "file URL taken", { addURL(H::kNewURL, QStringLiteral("file:///tmp/p.html")) }, {}, {},
          { QStringLiteral("browse file:///tmp/p.html in empty") } },
    };
    for (const Row &row : rows) {
        // A new recording, clock and handlers for the row, so requests left waiting by one row
        // cannot show up in the next.
        RecordingDocuments recording;
        TestClock rowClock;
        PFAppleEventHandlers rowHandlers(&recording);
        rowHandlers.setScheduler(
            [&rowClock](int ms, std::function<void()> call) { rowClock.schedule(ms, std::move(call)); });
        recording.open = row.openAtStart;
        for (const AppleEvent &event : row.events)
            rowHandlers.addURLToDocumentWithEvent(event);
        // A request for a document that is not open is tried again and again during this second
        // without result.
        rowClock.advance(1000);
        recording.open += row.openAfterOneSecond;
        // Seen at the next retry, within 0.1 s.
        rowClock.advance(H::kRetryMilliseconds);
        EXPECT_EQ(recording.log, row.expected) << row.what;
        // Compared as a std::string, so it is the text that counts and not the address of the
        // characters. This is the one row whose document never opens, and the request is still
        // waiting because far less than a minute has passed.
        if (row.what == std::string("path differing in case never matches"))
            EXPECT_EQ(rowHandlers.pendingRequestCount(), 1) << row.what;
        else
            EXPECT_EQ(rowHandlers.pendingRequestCount(), 0) << row.what;
    }
}

TEST_F(AppleEventHandlersTest, ADeferredBrowseGivesUpAfterAMinute)
{
    // The open document differs from the requested one in the case of a single letter, so the
    // request has to wait.
    documents.open = { kA };
    handlers.addURLToDocumentWithEvent(addURL(H::kOpenURL, QStringLiteral("http://x/"), QByteArray("file:///docs/A.forage")));
    // Stops one retry short of the limit, where the request must still be waiting.
    clock.advance(H::kGiveUpMilliseconds - H::kRetryMilliseconds);
    EXPECT_EQ(handlers.pendingRequestCount(), 1);
    // Opened just in time: still taken.
    documents.open << QStringLiteral("/docs/A.forage");
    // This reaches the limit exactly. The document has been opened in the meantime, so the attempt
    // due now must come before giving up.
    clock.advance(H::kRetryMilliseconds);
    EXPECT_EQ(documents.log, QStringList { QStringLiteral("browse http://x/ in /docs/A.forage") });
    EXPECT_EQ(handlers.pendingRequestCount(), 0);

    // Goes in below the event, with the plain path that an event's file address would have been
    // turned into.
    handlers.doBrowseURLString(QStringLiteral("http://y/"), QStringLiteral("/docs/never.forage"));
    clock.advance(H::kGiveUpMilliseconds);
    EXPECT_EQ(handlers.pendingRequestCount(), 0);
    // Ten times the limit further on, the log still holds just the line from the first half:
    // nothing was left on the clock that could browse.
    clock.advance(10 * H::kGiveUpMilliseconds);
    EXPECT_EQ(documents.log.size(), 1);
}

TEST_F(AppleEventHandlersTest, RetriesOutlivingTheHandlersDoNothing)
{
    // On the heap, so that the handlers can be destroyed while their retry is still waiting on the
    // fixture's clock.
    auto gone = std::make_unique<PFAppleEventHandlers>(&documents);
    gone->setScheduler([this](int ms, std::function<void()> call) { clock.schedule(ms, std::move(call)); });
    gone->doBrowseURLString(QStringLiteral("http://x/"), kA);
    gone.reset();
    // The document is opened now so that a retry reaching the document side would leave a line.
    // Without this the log would be empty in any case.
    documents.open = { kA };
    clock.advance(1000);
    EXPECT_TRUE(documents.log.isEmpty());
}

TEST_F(AppleEventHandlersTest, GetURLRevealAndOpen)
{
    struct Row {
        const char *what;
        AppleEvent event;
        bool hasBrowser;
        QStringList expected;
    };
    // The list for odoc may mix text and bytes. Entries that are not absolute file addresses are
    // left out and the rest is still opened, in one call. An empty list makes no call at all,
    // otherwise the log would hold a line with no files.
    const Row rows[] = {
        { "GURL", withText(H::kClassGURL, H::kGetURL, QStringLiteral("http://g/")), true,
          { QStringLiteral("browse http://g/ in empty") } },
        { "GURL without URL", withText(H::kClassGURL, H::kGetURL, QVariant()), true, {} },
        { "GURL javascript", withText(H::kClassGURL, H::kGetURL, QStringLiteral("javascript:x")), true, {} },
        { "uURL", withText(H::kClassDirU, H::kUnseenURL, QStringLiteral("http://u/")), true,
          { QStringLiteral("reveal http://u/") } },
        { "uURL without URL", withText(H::kClassDirU, H::kUnseenURL, QVariant()), true, {} },
        { "uURL without browser", withText(H::kClassDirU, H::kUnseenURL, QStringLiteral("http://u/")), false, {} },
        { "odoc", withText(H::kClassCore, H::kOpenDocuments, QVariantList { kFileA, kFileB.toUtf8() }), true,
          { QStringLiteral("open %1|%2").arg(kA, kB) } },
        { "odoc drops what is no absolute file URL",
          withText(H::kClassCore, H::kOpenDocuments,
                   QVariantList { QStringLiteral("http://a/b"), QStringLiteral("relative"), kFileA }),
          true, { QStringLiteral("open %1").arg(kA) } },
        { "odoc of nothing", withText(H::kClassCore, H::kOpenDocuments, QVariantList {}), true, {} },
        { "rapp", AppleEvent(H::kClassCore, H::kReopen), true, { QStringLiteral("reopen") } },
    };
    kit::AppleEventListener listener;
    // Connects the handlers to the listener, but no socket is opened: the rows call the handler
    // methods directly.
    handlers.firstAppleEventInevitable(listener);
    for (const Row &row : rows) {
        documents.log.clear();
        // The document side is shared by the rows, so both its log and this answer are set anew in
        // each.
        documents.hasCurrentBrowser = row.hasBrowser;
        // Does the sorting that would otherwise happen on arrival: the GURL class first, then the
        // ID within the other classes.
        if (row.event.eventClass() == H::kClassGURL)
            handlers.systemGetURLWithEvent(row.event);
        else if (row.event.eventID() == H::kUnseenURL)
            handlers.revealUnseenURLInCurrentDocumentWithEvent(row.event);
        else if (row.event.eventID() == H::kOpenDocuments)
            handlers.openDocumentsWithEvent(row.event);
        else
            handlers.reopenWithEvent(row.event);
        EXPECT_EQ(documents.log, row.expected) << row.what;
    }
}

TEST_F(AppleEventHandlersTest, RevealWindowsByTitle)
{
    QWidget plain;
    plain.setWindowTitle(QStringLiteral("Notes"));
    plain.show();
    QWidget minimised;
    minimised.setWindowTitle(QStringLiteral("Research"));
    minimised.show();
    minimised.showMinimized();
    QWidget modified;
    // Qt shows "[*]" as a star while the window is modified and as nothing otherwise. This window
    // is not modified, so its title reads "Draft".
    modified.setWindowTitle(QStringLiteral("Draft[*]"));
    modified.setWindowModified(false);
    modified.show();
    // Without this the first loop could not show that the window stays minimised.
    ASSERT_TRUE(minimised.isMinimized());

    // No title, an empty one and one that no window has: none of them may bring a window up.
    for (const QVariant &nothing : { QVariant(), QVariant(QString()), QVariant(QStringLiteral("Nobody")) }) {
        handlers.revealWindowsWithEvent(withText(H::kClassDirU, H::kRevealWindows, nothing));
        EXPECT_TRUE(minimised.isMinimized());
    }
    // Raising has to undo the minimising too; a window merely marked as visible would still be out
    // of sight.
    handlers.revealWindowsWithEvent(withText(H::kClassDirU, H::kRevealWindows, QStringLiteral("Research")));
    EXPECT_FALSE(minimised.isMinimized());
    EXPECT_TRUE(minimised.isVisible());
    // The title as shown, without the modified mark's placeholder.
    modified.showMinimized();
    handlers.revealWindowsWithEvent(withText(H::kClassDirU, H::kRevealWindows, QStringLiteral("Draft")));
    EXPECT_FALSE(modified.isMinimized());
}

TEST(AppleEventArgumentsTest, ArgumentsBecomeEvents)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Opening for writing creates the file, and the temporary object closes it at the end of the
    // statement. The test needs it to exist, not to have content.
    QFile(folder.filePath(QStringLiteral("here.forage"))).open(QIODevice::WriteOnly);
    const QString here = QUrl::fromLocalFile(folder.filePath(QStringLiteral("here.forage"))).toString();
    // An address for a file that is deliberately not made.
    const QString missing = QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.html"))).toString();
    struct Row {
        QStringList arguments;
        QStringList expected; // "class/id: direct object"
    };
    // Turns events into text that can be compared. A list is joined with bars; an event without a
    // direct object ends after the colon and space.
    auto describe = [](const QList<AppleEvent> &events) {
        QStringList lines;
        for (const AppleEvent &event : events) {
            QString object = event.directObject().typeId() == QMetaType::QVariantList
                ? event.directObject().toStringList().join(QLatin1Char('|'))
                : event.directObject().toString();
            lines << kit::fourCharCodeText(event.eventClass()) + QLatin1Char('/') + kit::fourCharCodeText(event.eventID())
                    + QStringLiteral(": ") + object;
        }
        return lines;
    };
    // Nothing given means reopen. Paths are taken relative to the folder passed in and tidied, so
    // "./sub/../here.forage" becomes the file itself although there is no folder named sub. A file
    // that is missing is passed on all the same. Files are gathered into one event that goes ahead
    // of the web addresses, even where an address came first, and the addresses then follow in
    // their own order.
    const Row rows[] = {
        { {}, { QStringLiteral("aevt/rapp: ") } },
        { { QStringLiteral("here.forage") }, { QStringLiteral("aevt/odoc: ") + here } },
        { { QStringLiteral("./sub/../here.forage"), QStringLiteral("missing.html") },
          { QStringLiteral("aevt/odoc: ") + here + QLatin1Char('|') + missing } },
        { { QStringLiteral("https://example.org/a"), QStringLiteral("here.forage"), QStringLiteral("http://b/") },
          { QStringLiteral("aevt/odoc: ") + here, QStringLiteral("GURL/GURL: https://example.org/a"),
            QStringLiteral("GURL/GURL: http://b/") } },
        { { here }, { QStringLiteral("aevt/odoc: ") + here } },
    };
    for (const Row &row : rows)
        EXPECT_EQ(describe(H::eventsForArguments(row.arguments, folder.path())), row.expected)
            << row.arguments.join(QLatin1Char(' ')).toStdString();
}

TEST(AppleEventArgumentsTest, ASecondInstanceHandsItsArgumentsOver)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QString socketPath = runtime.filePath(QStringLiteral("events"));
    // Nobody running: this process starts normally.
    EXPECT_FALSE(H::handOverToRunningInstance({ QStringLiteral("/docs/a.forage") }, socketPath));

    RecordingDocuments documents;
    PFAppleEventHandlers handlers(&documents);
    kit::AppleEventListener listener;
    // Done before listening starts, so an event that arrives at once already finds its handler.
    handlers.firstAppleEventInevitable(listener);
    ASSERT_EQ(listener.listen(socketPath), kit::AppleEventListener::ListenResult::Listening);
    int handled = 0;
    QObject::connect(&listener, &kit::AppleEventListener::eventReceived, [&] { ++handled; });

    // Plays the second process on a thread of its own. Handing over waits for the running side,
    // and that side answers from this thread's event loop; called directly, the two would wait for
    // each other.
    auto secondInstance = [&](const QStringList &arguments, int events) {
        // -1 stands for no answer yet, 0 for not handed over and 1 for handed over.
        std::atomic<int> result = -1;
        std::thread sender([&] { result = H::handOverToRunningInstance(arguments, socketPath) ? 1 : 0; });
        QElapsedTimer waited;
        waited.start();
        const int until = handled + events;
        // Waits for the sender's answer and for the expected number of events, as either may come
        // first. After five seconds it stops, so a lost event ends in a failed comparison.
        while ((result.load() < 0 || handled < until) && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        sender.join();
        return result.load();
    };
    // Two arguments of different kinds make two events, the files before the web address.
    EXPECT_EQ(secondInstance({ QStringLiteral("/docs/a.forage"), QStringLiteral("http://example.org/") }, 2), 1);
    EXPECT_EQ(documents.log, (QStringList { QStringLiteral("open /docs/a.forage"),
                                            QStringLiteral("browse http://example.org/ in empty") }));
    documents.log.clear();
    EXPECT_EQ(secondInstance({}, 1), 1);
    EXPECT_EQ(documents.log, QStringList { QStringLiteral("reopen") });
    // Options are this process's own to answer.
    documents.log.clear();
    // With no events expected, the loop ends as soon as the sender has its answer.
    EXPECT_EQ(secondInstance({ QStringLiteral("--help") }, 0), 0);
    EXPECT_TRUE(documents.log.isEmpty());
}

namespace {

// The lines the handlers write to the log while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        sLines = &lines;
        // Qt takes a plain function pointer here, and a lambda converts to one only if it captures
        // nothing. The lines are therefore reached through the static pointer, which is set first.
        mPrevious = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
            if (sLines)
                sLines->append(message);
        });
    }
    ~LogCapture()
    {
        // The earlier handler goes back in before the pointer is cleared.
        qInstallMessageHandler(mPrevious);
        sLines = nullptr;
    }
    QStringList lines;

private:
    // Shared by the whole class, so one capture at a time: a second one would take over the lines
    // of the first.
    static inline QStringList *sLines = nullptr;
    QtMessageHandler mPrevious = nullptr;
};

} // namespace

TEST_F(AppleEventHandlersTest, WhatIsLoggedForEventsThatCannotBeCarriedOut)
{
    struct Row {
        const char *what;
        AppleEvent event;
        bool hasBrowser;
        QString logged;     // a line that contains this; empty: nothing logged
    };
    // An absent URL and an empty one must give the same message. The two silent rows matter as
    // much as the others: those events cannot be carried out either, and still nothing is written.
    const Row rows[] = {
        { "GURL without URL", withText(H::kClassGURL, H::kGetURL, QVariant()), true, QStringLiteral("GURL with no URL") },
        { "GURL with an empty URL", withText(H::kClassGURL, H::kGetURL, QString()), true,
          QStringLiteral("GURL with no URL") },
        { "uURL without URL", withText(H::kClassDirU, H::kUnseenURL, QVariant()), true,
          QStringLiteral("!! reveal unseen no URL") },
        { "uURL with no current document", withText(H::kClassDirU, H::kUnseenURL, QStringLiteral("http://u/")), false,
          QStringLiteral("!! reveal no browser") },
        { "uURL revealed: nothing logged", withText(H::kClassDirU, H::kUnseenURL, QStringLiteral("http://u/")), true,
          QString() },
        { "GURL javascript: dropped", withText(H::kClassGURL, H::kGetURL, QStringLiteral("javascript:alert(1)")), true,
          QStringLiteral("Dropped") },
        { "oUrl without URL text: silent", addURL(H::kOpenURL, QVariant(), kFileA), true, QString() },
        { "rWin without title: silent", withText(H::kClassDirU, H::kRevealWindows, QString()), true, QString() },
    };
    for (const Row &row : rows) {
        documents.hasCurrentBrowser = row.hasBrowser;
        // Made for the row and gone at its end, so the lines belong to this row's event.
        LogCapture log;
        if (row.event.eventClass() == H::kClassGURL)
            handlers.systemGetURLWithEvent(row.event);
        else if (row.event.eventID() == H::kUnseenURL)
            handlers.revealUnseenURLInCurrentDocumentWithEvent(row.event);
        else if (row.event.eventID() == H::kRevealWindows)
            handlers.revealWindowsWithEvent(row.event);
        else
            handlers.addURLToDocumentWithEvent(row.event);
        if (row.logged.isEmpty()) {
            // The capture takes messages of any kind, whoever writes them, so an unrelated warning
            // during the call would fail this too. The lines are printed to show where it came
            // from.
            EXPECT_TRUE(log.lines.isEmpty()) << row.what << ": " << log.lines.join(QLatin1Char('|')).toStdString();
        } else {
            // Fatal, because first() below needs a line to be there.
            ASSERT_EQ(log.lines.size(), 1) << row.what;
            EXPECT_TRUE(log.lines.first().contains(row.logged)) << row.what << ": " << log.lines.first().toStdString();
        }
    }
}

TEST_F(AppleEventHandlersTest, APathThroughALinkIsAnotherPath)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Both names lead to the same file, but the document is open under this one and the event
    // names the link. Paths are compared as text and links are not resolved, so the request waits.
    const QString real = folder.filePath(QStringLiteral("a.forage"));
    const QString link = folder.filePath(QStringLiteral("link.forage"));
    QFile(real).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(real, link));
    documents.open = { real };
    handlers.addURLToDocumentWithEvent(addURL(H::kOpenURL, QStringLiteral("http://x/"),
                                              QUrl::fromLocalFile(link).toString().toUtf8()));
    clock.advance(5000);
    EXPECT_TRUE(documents.log.isEmpty());
    EXPECT_EQ(handlers.pendingRequestCount(), 1);
    // It keeps trying until it gives up, and then says so.
    LogCapture log;
    // Together with the five seconds before, this goes past the limit. The capture begins after
    // those earlier retries, so the single line expected is the one written on giving up.
    clock.advance(H::kGiveUpMilliseconds);
    EXPECT_EQ(handlers.pendingRequestCount(), 0);
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines.first().startsWith(QStringLiteral("Gave up browsing"))) << log.lines.first().toStdString();
}

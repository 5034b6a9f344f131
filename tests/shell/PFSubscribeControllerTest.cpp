// The subscription offer on a clock the test drives: its schedule, the Join
// rule, the form a loopback server receives, and what an answer does to the
// window; endpoints other than https (or http to this machine) are refused
// before anything is sent.

#include "shell/PFSubscribeController.h"

#include "kit/defaults/UserDefaults.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

// Runs the event loop until done() holds, because posts and their answers arrive through it and a
// plain wait would block them. The condition is tested first, so one that already holds returns
// true without handling any event. After ten seconds it gives up with false, which callers turn
// into a failure with ASSERT_TRUE.
bool spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000)
            return false;
        // Handles what is pending for about 10 ms at most and does not wait for more, so the
        // condition and the time limit are looked at often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Controllers made here share one defaults object and read now through a callback. A fresh make()
// therefore acts like another launch of the program: only the stored date carries over, and the
// test moves the clock by assigning to now. The controllers hold plain pointers into the fixture
// and must be gone before it is.
class SubscribeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Made here and not in the member list, so that the folder is known to be valid before its
        // path is used.
        defaults = std::make_unique<kit::UserDefaults>(folder.filePath(QStringLiteral("defaults.plist")));
    }
    std::unique_ptr<PFSubscribeController> make(std::function<QUrl()> url = {})
    {
        PFSubscribeController::Environment environment;
        environment.defaults = defaults.get();
        environment.now = [this] { return now; };
        // Left out by the schedule tests, which never submit; the function is then empty.
        environment.subscribeURL = std::move(url);
        // Stands in for a message to the user, which a test could not answer. Only the title is
        // kept, with the outcome in front, as in "ok: You are on the list."; the longer text is
        // dropped.
        environment.alert = [this](QWidget *, const QString &title, const QString &, bool failed) {
            alerts << (failed ? QStringLiteral("failed: ") : QStringLiteral("ok: ")) + title;
        };
        return std::make_unique<PFSubscribeController>(environment);
    }
    bool shown(const PFSubscribeController &controller) const
    {
        // theWindow() may be null, so a controller that has made no window counts as not shown.
        return controller.theWindow() && controller.theWindow()->isVisible();
    }

    QTemporaryDir folder;
    std::unique_ptr<kit::UserDefaults> defaults;
    // UTC keeps a day at 86400 seconds, with no clock change in between. It must stay declared
    // above now, which is initialised from it.
    const QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    QDateTime now = start;
    QStringList alerts;
};

} // namespace

TEST_F(SubscribeTest, TheScheduleOfTheOffer)
{
    struct Launch {
        qint64 secondsAfterStart;
        bool shows;
    };
    struct Row {
        const char *what;
        QList<Launch> launches;
    };
    // In seconds, as the launches are. With the first launch storing start minus six days, a
    // launch at one day is exactly 7 * 86400 = 604800 seconds later and shows nothing; one second
    // more does. After an offer at day 2 the same limit falls on day 9.
    const qint64 day = 86400;
    const Row rows[] = {
        // The first launch stores six days ago: nothing within a day, an
        // offer after more than one.
        { "first launches", { { 0, false }, { day / 2, false }, { day + 1, true } } },
        { "exactly seven days after is not enough", { { 0, false }, { day, false }, { day + 1, true } } },
        // Once shown, the next offer is seven days after that.
        { "after an offer", { { 0, false }, { 2 * day, true }, { 9 * day, false }, { 9 * day + 1, true } } },
    };
    for (const Row &row : rows) {
        // Each row begins as a first launch; otherwise the date left by the row before would
        // decide.
        defaults->removeObjectForKey(QStringLiteral("lastOfferedDate"));
        for (const Launch &launch : row.launches) {
            now = start.addSecs(launch.secondsAfterStart);
            // A new controller for each launch, so its answer can come only from the stored date
            // and the clock.
            auto controller = make();
            controller->checkIfTimeToOfferSubscribe();
            EXPECT_EQ(shown(*controller), launch.shows) << row.what << " at " << launch.secondsAfterStart;
            if (launch.secondsAfterStart == 0) {
                EXPECT_EQ(controller->lastOfferedDate(), start.addDays(-6)) << row.what;
            }
            if (launch.shows) {
                // Showing the offer moves the stored date to now, which starts the next seven
                // days.
                EXPECT_EQ(controller->lastOfferedDate(), now) << row.what;
            }
        }
    }
    // The boundary itself, in seconds since the stored date.
    for (const auto &[seconds, shows] : { std::pair { 604800, false }, std::pair { 604801, true } }) {
        // Stored directly, without the six-day head start of a first launch, so the seconds in the
        // table are the whole distance.
        defaults->setObject(start, QStringLiteral("lastOfferedDate"));
        now = start.addSecs(seconds);
        auto controller = make();
        controller->checkIfTimeToOfferSubscribe();
        EXPECT_EQ(shown(*controller), shows) << seconds;
    }
    // A date ahead (after a subscription) postpones the offer, and a window
    // shown by hand leaves it ahead; asking again starts afresh.
    now = start;
    auto controller = make();
    // Declining further offers is stored as a date one year ahead, 2 March 2027, and not as a
    // separate flag. Day 300 is 27 December 2026, still before it, so the check stays quiet.
    controller->setShouldAskToSubscribe(false);
    EXPECT_EQ(controller->lastOfferedDate(), start.addYears(1));
    now = start.addDays(300);
    controller->checkIfTimeToOfferSubscribe();
    EXPECT_FALSE(shown(*controller));
    // showWindow() skips the schedule and writes no date. If it stored now, as an offer does,
    // opening the window by hand would cut the year short.
    controller->showWindow();
    EXPECT_TRUE(shown(*controller));
    EXPECT_EQ(controller->lastOfferedDate(), start.addYears(1));
    EXPECT_FALSE(controller->theWindow()->grab().toImage().isNull());
    controller->setShouldAskToSubscribe(true);
    // An invalid date means none is stored, the same state as before a first launch.
    EXPECT_FALSE(controller->lastOfferedDate().isValid());
}

TEST(SubscribeRuleTest, JoinNeedsANameAndAnAddress)
{
    struct Row {
        const char *email;
        const char *name;
        bool enabled;
    };
    // Counting from 0 in an address of n characters, the "@" must be at 1 or later and below n -
    // 4, with a "." after it below n - 2. The rows sit on both sides of these limits, so moving
    // one by a single character makes a row fail.
    const Row rows[] = {
        { "a@b.cd", "Ann", true },      // six characters, "@" second (1 < 2), "." fourth (3 < 4)
        { "@ab.cd", "Ann", false },     // "@" first
        { "abc@e.f", "Ann", false },    // seven, "@" fourth: 3 is not below 3
        { "ab@cd.f", "Ann", false },    // seven, "@" third, its only "." sixth: 5 is not below 5
        { "ab@c.ef", "Ann", true },     // seven, "." fifth: 4 below 5
        { "a@b.cd", "", false },        // no name
        { "a@bcde", "Ann", false },     // no "." after the "@"
        { "a.b@cd", "Ann", false },     // the "." is before the "@"
        { "a@b.c", "Ann", false },      // five characters
        { "ann@example.org", "Ann", true },
    };
    for (const Row &row : rows)
        EXPECT_EQ(PFSubscribeController::canJoin(QString::fromUtf8(row.email), QString::fromUtf8(row.name)), row.enabled)
            << row.email << " / " << row.name;

    // Typing keeps the button in step.
    PFSubscribeController controller;
    // Must come before the fields are touched. The window itself need not be shown for typing to
    // reach them.
    controller.prepareWindow();
    controller.nameField->setText(QStringLiteral("Ann"));
    controller.emailField->clear();
    // Key events go through the field as a user's typing does. The result has 14 characters with
    // the "." at 11, and 11 < 12 allows Join.
    QTest::keyClicks(controller.emailField, QStringLiteral("ann@example.or"));
    EXPECT_TRUE(controller.joinButton->isEnabled());
    // One backspace leaves 13 characters, where 11 is no longer below 11; the second leaves the
    // "." at the very end.
    QTest::keyClick(controller.emailField, Qt::Key_Backspace);
    QTest::keyClick(controller.emailField, Qt::Key_Backspace);
    EXPECT_FALSE(controller.joinButton->isEnabled());
}

TEST(SubscribeEndpointTest, HttpsOnlyAndHttpToThisMachine)
{
    struct Row {
        const char *url;
        bool allowed;
    };
    // The host has to match as a whole: 127.0.0.1.example.org begins like this machine's address
    // but is another host. Plain http is let through for the local names alone, which is also what
    // lets the tests below post to their own server.
    const Row rows[] = {
        { "https://updates.pageforager.org/cgi/pageforagerinfosubscribe.cgi", true },
        { "http://127.0.0.1:8080/cgi/x.cgi", true },
        { "http://localhost/x", true },
        { "http://[::1]/x", true },
        { "http://updates.pageforager.org/cgi/x.cgi", false },
        { "http://127.0.0.1.example.org/x", false },
        { "ftp://updates.pageforager.org/x", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "", false },
    };
    for (const Row &row : rows)
        EXPECT_EQ(PFSubscribeController::isAllowedEndpoint(QUrl(QString::fromUtf8(row.url))), row.allowed) << row.url;
    // The shipped endpoint is one of them.
    EXPECT_TRUE(PFSubscribeController::subscribeURL().isValid());
    // Checked on its own because the rule above would also accept plain http to this machine.
    EXPECT_EQ(PFSubscribeController::subscribeURL().scheme(), QStringLiteral("https"));
}

// Each row plays one offer from its appearance to the outcome: the window opens by schedule, the
// form is filled in and Join pressed, and then the signal, the request body, the alert, the window
// and the stored date have to agree. A refused endpoint ends the same way as a server error, with
// submitFinished(false), but sends nothing.
TEST_F(SubscribeTest, TheFormReachesTheServerAndItsAnswerDecides)
{
    LoopbackHttpServer server;
    server.add("/cgi/pageforagerinfosubscribe.cgi", "text/plain", "OK");
    server.add("/broken", "text/plain", "no", 500);
    struct Row {
        const char *what;
        QString path;
        bool subscribed;
        // How many bodies the server must have received, 0 where the address is refused
        // beforehand.
        int requests;
        QStringList alerts;
    };
    const Row rows[] = {
        { "200: subscribed", QStringLiteral("/cgi/pageforagerinfosubscribe.cgi"), true, 1,
          { QStringLiteral("ok: You are on the list.") } },
        { "500: the window stays", QStringLiteral("/broken"), false, 1,
          { QStringLiteral("failed: You could not be put on the list.") } },
        { "not https: nothing sent", QStringLiteral("http://updates.pageforager.org/x"), false, 0,
          { QStringLiteral("failed: You could not be put on the list.") } },
    };
    for (const Row &row : rows) {
        // The server and the alert list serve all rows, so what the last row left would spoil the
        // counts.
        server.bodies.clear();
        alerts.clear();
        // A successful row leaves a date one year ahead, which would hold back the next offer.
        // Eight days after start is past the seven-day limit, so the window opens.
        defaults->setObject(start, QStringLiteral("lastOfferedDate"));
        now = start.addDays(8);
        // A path that starts with a slash is put on the loopback server; anything else is taken as
        // a complete address.
        const QUrl url = row.path.startsWith(u'/') ? QUrl(server.url(row.path)) : QUrl(row.path);
        auto controller = make([url] { return url; });
        controller->checkIfTimeToOfferSubscribe();
        ASSERT_TRUE(shown(*controller)) << row.what;
        controller->nameField->setText(QStringLiteral("Zoë Example"));
        controller->emailField->setText(QStringLiteral("zoe@example.org"));
        controller->pfVersionField->setText(QStringLiteral("1.6"));
        ASSERT_TRUE(controller->joinButton->isEnabled()) << row.what;
        bool finished = false;
        bool result = false;
        // Connected before the click, since a refused address may finish while the click is still
        // being handled and the signal would be missed.
        QObject::connect(controller.get(), &PFSubscribeController::submitFinished, [&](bool ok) {
            finished = true;
            result = ok;
        });
        QTest::mouseClick(controller->joinButton, Qt::LeftButton);
        // Asynchronous: the window answers meanwhile, Join cannot be pressed twice.
        if (row.requests) {
            // Checked only where something is sent: a refused submission may already be over by
            // now, with Join enabled again.
            EXPECT_FALSE(controller->joinButton->isEnabled()) << row.what;
        }
        ASSERT_TRUE(spinUntil([&] { return finished; })) << row.what;
        EXPECT_EQ(result, row.subscribed) << row.what;
        ASSERT_EQ(server.bodies.size(), row.requests) << row.what;
        if (row.requests) {
            EXPECT_EQ(server.bodies.first(),
                      QByteArray("version=1.6&email=zoe%40example.org&realname=Zo%5Cu00eb%20Example&subject=subscribe"))
                << row.what;
        }
        EXPECT_EQ(alerts, row.alerts) << row.what;
        EXPECT_EQ(shown(*controller), !row.subscribed) << row.what;
        // Success sets the date one year after now. A failure leaves the date that showing the
        // offer stored, which is now and no longer start.
        EXPECT_EQ(controller->lastOfferedDate(), row.subscribed ? now.addYears(1) : now) << row.what;
        if (!row.subscribed) {
            // After a failure the filled-in form can be sent again.
            EXPECT_TRUE(controller->joinButton->isEnabled()) << row.what;
        }
    }
}

TEST_F(SubscribeTest, CancellingAPostSaysNothingLater)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Route silent;
    // This route is to give no answer, so the post is still open when it is cancelled.
    silent.silent = true;
    server.routes.insert("/slow", silent);
    defaults->setObject(start, QStringLiteral("lastOfferedDate"));
    now = start.addDays(8);
    const QUrl url(server.url(QStringLiteral("/slow")));
    auto controller = make([url] { return url; });
    controller->checkIfTimeToOfferSubscribe();
    controller->nameField->setText(QStringLiteral("Ann"));
    controller->emailField->setText(QStringLiteral("ann@example.org"));
    controller->doSubmit();
    ASSERT_TRUE(controller->isPosting());
    // Waits until the request has arrived, so that the cancel meets a post under way and not one
    // still to be sent.
    ASSERT_TRUE(spinUntil([&] { return server.requests.size() == 1; }));
    // Cancelling has to end the post and close the window together; both are checked before any
    // further event is handled.
    controller->doCancel();
    EXPECT_FALSE(controller->isPosting());
    EXPECT_FALSE(shown(*controller));
    // Gives anything the ended post left in the queue a chance to run, since a late failure would
    // add an alert here.
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts.isEmpty());
}

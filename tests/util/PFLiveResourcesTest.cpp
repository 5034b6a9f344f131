/*
 * Drives PFLiveResources through an injected environment: a clock, a reachability flag, a download
 * question answered from a flag, and a list that records opened addresses. The defaults live in a
 * property list inside a temporary directory. Some cases hand reply bytes straight to
 * gotNewResources, others run a real HTTP exchange against a loopback server. The outcome is read
 * from the resources dictionary, the stored defaults and the count of change notifications. The
 * last test stands apart and checks the bundled default list.
 */
#include "util/PFLiveResources.h"

#include "support/LoopbackHttpServer.h"
#include "kit/defaults/UserDefaults.h"
#include "kit/notify/NotificationCenter.h"
#include "kit/plist/PropertyList.h"
#include "kit/plist/PropertyListUID.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Serves both as the default list and as the body of a server reply, since the code under test
// reads property list bytes in either case.
QByteArray plist(const QVariantMap &map)
{
    return kit::PropertyList::write(map, kit::PropertyList::Format::Xml);
}

// A fixed whole second in UTC, so that intervals come out exact and a stored date can be compared
// for equality.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);

// The environment's lambdas capture the fixture, so a test may change the reachability or the
// answer after make() and the object sees it at its next call. The deadline and the URL are copied
// inside make() and have to be set before it. Objects from make() must not outlive the fixture.
class LiveResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults = std::make_unique<kit::UserDefaults>(dir.filePath(QStringLiteral("d.plist")));
        // The notification centre is shared by the whole process, so the count also rises for
        // objects a test made earlier and still keeps alive. Registering with the fixture as
        // observer lets TearDown remove exactly this entry.
        kit::NotificationCenter::defaultCenter().addObserver(this, PFLiveResourcesChangedNotification, nullptr,
                                                             [this](const kit::Notification &) { ++changes; });
    }
    // Without this the centre would keep a lambda that points to a destroyed fixture, and the next
    // test's notification would run it.
    void TearDown() override { kit::NotificationCenter::defaultCenter().removeObserver(this); }

    // Builds a new object over the same defaults, so calling it twice in one test plays two starts
    // of the program. The default address uses the reserved .invalid domain, which does not
    // resolve.
    std::unique_ptr<PFLiveResources> make(const QVariantMap &defaultList, const QUrl &url = QUrl(QStringLiteral("https://updates.invalid/checkupdates/pageforager_1.6_res.xml")))
    {
        PFLiveResources::Environment env;
        env.requestDeadlineMs = deadlineMs;
        // A bare pointer: the fixture keeps ownership, so a test that replaces the defaults has to
        // drop the objects built on the old ones first.
        env.defaults = defaults.get();
        // An empty map becomes empty bytes, not a well-formed list without entries. That is how a
        // test asks for a start with no readable default list.
        env.defaultList = defaultList.isEmpty() ? QByteArray() : plist(defaultList);
        env.liveResURL = url;
        env.now = [this] { return now; };
        env.updateServerIsAvailable = [this] {
            // Counting the question shows that an update was found due, even when the answer is no
            // and no request follows.
            ++reachabilityQuestions;
            return serverReachable;
        };
        // Of the four texts the message alone is kept, because that is where the announcement's
        // wording is checked.
        env.askToDownload = [this](const QString &, const QString &message, const QString &, const QString &) {
            alerts.append(message);
            return chooseDownload;
        };
        env.openURL = [this](const QUrl &url) { opened.append(url); };
        return std::make_unique<PFLiveResources>(std::move(env));
    }

    QTemporaryDir dir;
    std::unique_ptr<kit::UserDefaults> defaults;
    QDateTime now = kNow;
    int deadlineMs = PFLiveResources::kRequestDeadlineMs;
    // False unless a test opts in, so a due update stops at the question and opens no connection.
    bool serverReachable = false;
    int reachabilityQuestions = 0;
    bool chooseDownload = false;
    QStringList alerts;
    QList<QUrl> opened;
    int changes = 0;
};

// The value of _lrn ends up in the storage key: 5 gives _liveRes_5. _hbu is the number of hours
// between two checks.
const QVariantMap kDefaultList{{QStringLiteral("_lrn"), 5},
                               {QStringLiteral("_hbu"), 10},
                               {QStringLiteral("searchEngines"), QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("E")}}}}};

TEST_F(LiveResourcesTest, FirstStartStoresTheDefaultListUnderThisReleasesKey)
{
    auto live = make(kDefaultList);
    EXPECT_EQ(live->thisReleaseNumber(), 5);
    EXPECT_EQ(live->resStorageKey(), QStringLiteral("_liveRes_5"));
    EXPECT_EQ(live->resources(), kDefaultList);
    EXPECT_EQ(defaults->dictionaryForKey(QStringLiteral("_liveRes_5")), kDefaultList);

    // A later start keeps what is stored.
    defaults->setObject(QVariantMap{{QStringLiteral("_lrn"), 5}, {QStringLiteral("x"), 1}}, QStringLiteral("_liveRes_5"));
    // Had the second start seeded again, x would be gone, because the default list has no such
    // entry.
    auto again = make(kDefaultList);
    EXPECT_EQ(again->resources().value(QStringLiteral("x")).toInt(), 1);
}

TEST_F(LiveResourcesTest, WithoutAReadableDefaultListNothingIsSeeded)
{
    auto live = make({});
    EXPECT_EQ(live->thisReleaseNumber(), 0);
    // The key is null rather than a prefix with number 0, so nothing can be stored under a made-up
    // release.
    EXPECT_TRUE(live->resStorageKey().isNull());
    EXPECT_TRUE(live->resources().isEmpty());
    EXPECT_TRUE(defaults->dictionaryRepresentation().isEmpty());
}

TEST_F(LiveResourcesTest, UpdateIsDueAfterTheInterval)
{
    struct Row
    {
        QVariant hoursBetweenUpdates;
        // Subtracted from the clock: 36001 puts the last check ten hours and a second back, -60
        // puts it a minute ahead.
        qint64 secondsSinceCheck;   // negative: the last check lies in the future
        bool due;
    };
    // The limit is strict: with 10 hours, 36000 seconds is not due and 36001 is. 0 and 6000 are
    // not used as given; both behave as 48 hours, while 5040 still counts as itself. The text "2"
    // is read as a number, since 3 hours would not be due under the 48-hour fallback. A last check
    // in the future counts as due, so a clock once set wrong cannot block updates.
    const Row rows[] = {
        {10, 10 * 3600, false},   {10, 10 * 3600 + 1, true},  {0, 47 * 3600, false},   {0, 48 * 3600 + 1, true},
        {6000, 47 * 3600, false}, {6000, 48 * 3600 + 1, true}, {5040, 5000 * 3600, false}, {5040, 5041 * 3600, true},
        {QStringLiteral("2"), 3 * 3600, true}, {10, -60, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.hoursBetweenUpdates.toString().toStdString() + " " + std::to_string(row.secondsSinceCheck));
        QVariantMap list = kDefaultList;
        list.insert(QStringLiteral("_hbu"), row.hoursBetweenUpdates);
        // A start keeps a dictionary that is already stored, so without this removal the rows
        // after the first would run with the first row's interval.
        defaults->removeObjectForKey(QStringLiteral("_liveRes_5"));
        defaults->setObject(kNow.addSecs(-row.secondsSinceCheck), PFStoredLastCheckedDateKey);
        auto live = make(list);
        // The counter runs on across rows, and resetting it after make() leaves just the call
        // below to be counted.
        reachabilityQuestions = 0;
        live->getLiveResourcesIfNecessaryWithIdentifier();
        EXPECT_EQ(reachabilityQuestions, row.due ? 1 : 0);
    }
    // No last check date at all: due.
    defaults->removeObjectForKey(PFStoredLastCheckedDateKey);
    auto live = make(kDefaultList);
    reachabilityQuestions = 0;
    live->getLiveResourcesIfNecessaryWithIdentifier();
    EXPECT_EQ(reachabilityQuestions, 1);
    // An unreachable server leaves the date alone, so the next chance tries again.
    EXPECT_FALSE(defaults->dateForKey(PFStoredLastCheckedDateKey).isValid());
    EXPECT_FALSE(live->isRequestInProgress());
}

TEST_F(LiveResourcesTest, RepliesOfThisReleaseOrNewerAreMerged)
{
    auto live = make(kDefaultList);
    live->gotNewResources(plist({{QStringLiteral("_lrn"), 4}, {QStringLiteral("new"), 1}}));
    EXPECT_FALSE(live->resources().contains(QStringLiteral("new")));
    // Release 4 is below this release's 5, so the reply is not merged, yet the notification still
    // goes out.
    EXPECT_EQ(changes, 1);

    // The merge works key by key: _hbu is replaced, new is added, and searchEngines, which the
    // reply lacks, stays as it was.
    live->gotNewResources(plist({{QStringLiteral("_lrn"), 5}, {QStringLiteral("_hbu"), 24}, {QStringLiteral("new"), 1}}));
    const QVariantMap merged = live->resources();
    EXPECT_EQ(merged.value(QStringLiteral("_hbu")).toInt(), 24);
    EXPECT_EQ(merged.value(QStringLiteral("new")).toInt(), 1);
    EXPECT_EQ(merged.value(QStringLiteral("searchEngines")), kDefaultList.value(QStringLiteral("searchEngines")));
    // A second UserDefaults opened on the same path shows that the merged dictionary reached the
    // file and not just memory.
    EXPECT_EQ(kit::UserDefaults(defaults->filePath()).dictionaryForKey(QStringLiteral("_liveRes_5")), merged);
    EXPECT_EQ(changes, 2);

    // A readable list without a release number is not merged but still announced;
    // unreadable or empty bytes are neither.
    live->gotNewResources(plist({{QStringLiteral("other"), 1}}));
    EXPECT_EQ(changes, 3);
    live->gotNewResources(QByteArray("<plist><dict><key>"));
    live->gotNewResources(QByteArray());
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(live->resources(), merged);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(LiveResourcesTest, OnlyPlainValuesArriveFromTheServer)
{
    auto live = make(kDefaultList);
    // Written in binary because the XML form of a property list has no type of its own for a UID.
    const QByteArray reply = kit::PropertyList::write(
        QVariantMap{{QStringLiteral("_lrn"), 5},
                    {QStringLiteral("ref"), QVariant::fromValue(kit::PropertyListUID{7})},
                    {QStringLiteral("list"), QVariantList{1, QVariant::fromValue(kit::PropertyListUID{3}), QStringLiteral("s")}}},
        kit::PropertyList::Format::Binary);
    // Empty bytes are ignored by gotNewResources, so the check on ref would pass without having
    // tested anything.
    ASSERT_FALSE(reply.isEmpty());
    live->gotNewResources(reply);
    EXPECT_FALSE(live->resources().contains(QStringLiteral("ref")));
    // The filter reaches into nested lists: the UID in the middle is dropped and its neighbours
    // close up, leaving two elements.
    EXPECT_EQ(live->resources().value(QStringLiteral("list")).toList(), (QVariantList{1, QStringLiteral("s")}));
}

TEST_F(LiveResourcesTest, NewerReleaseIsOfferedWhenFullyAnnounced)
{
    const QVariantMap announcement{{QStringLiteral("_lrn"), 6},
                                   {QStringLiteral("_lrs"), QStringLiteral("2.0 %1 %@")},
                                   {QStringLiteral("_lru"), QStringLiteral("https://example.org/get")},
                                   {QStringLiteral("_lrnote"), QStringLiteral("Faster.")}};
    {
        auto live = make(kDefaultList);
        QVariantMap partial = announcement;
        // Without the download address there is nothing to offer, so one absent key is enough to
        // suppress the question.
        partial.remove(QStringLiteral("_lru"));
        live->gotNewResources(plist(partial));
        EXPECT_TRUE(alerts.isEmpty());
    }
    // A second file keeps whatever the partial reply stored out of the next start. The object made
    // above has already been destroyed at the end of its block, so nothing still points to the
    // defaults being replaced here.
    defaults = std::make_unique<kit::UserDefaults>(dir.filePath(QStringLiteral("e.plist")));
    auto live = make(kDefaultList);
    chooseDownload = true;
    live->gotNewResources(plist(announcement));
    ASSERT_EQ(alerts.size(), 1);
    // The server's texts are placed once, never read as a format themselves.
    EXPECT_TRUE(alerts.front().contains(QStringLiteral("2.0 %1 %@"))) << alerts.front().toStdString();
    EXPECT_TRUE(alerts.front().contains(QStringLiteral("Faster.")));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/get"))}));

    // Only web addresses are opened.
    QVariantMap hostile = announcement;
    hostile.insert(QStringLiteral("_lru"), QStringLiteral("file:///etc/passwd"));
    // The same release is offered a second time and the answer is still yes, so it is the
    // address's scheme that keeps the list of opened addresses at one.
    live->gotNewResources(plist(hostile));
    EXPECT_EQ(alerts.size(), 2);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(LiveResourcesTest, RequestURLEscapesTheIdentifier)
{
    auto live = make(kDefaultList);
    EXPECT_EQ(live->requestURL(QString()).toString(),
              QStringLiteral("https://updates.invalid/checkupdates/pageforager_1.6_res.xml"));
    // The identifier becomes the whole query, without a name before it. Space, slash, question
    // mark, ampersand and equals sign are escaped so that they cannot split it. The encoded form
    // is compared because toString() would show %20 as a space again.
    EXPECT_EQ(live->requestURL(QStringLiteral("a b/c?&=")).toEncoded(),
              QByteArray("https://updates.invalid/checkupdates/pageforager_1.6_res.xml?a%20b%2Fc%3F%26%3D"));
    EXPECT_EQ(PFLiveResources::defaultLiveResURL().path(), QStringLiteral("/checkupdates/pageforager_1.6_res.xml"));
    EXPECT_EQ(PFLiveResources::defaultLiveResURL().scheme(), QStringLiteral("https"));
}

TEST_F(LiveResourcesTest, FetchesAndMergesFromTheServer)
{
    LoopbackHttpServer server;
    server.fallback = LoopbackHttpServer::route(200, "text/xml", {});
    server.fallback.body = plist({{QStringLiteral("_lrn"), 5}, {QStringLiteral("fresh"), QStringLiteral("yes")}});
    auto live = make(kDefaultList, server.url(QLatin1String(PFLiveResources::kRequestPath)));
    serverReachable = true;
    live->getLiveResourcesIfNecessaryWithIdentifier();
    EXPECT_EQ(defaults->dateForKey(PFStoredLastCheckedDateKey), kNow);   // stored before any answer
    ASSERT_TRUE(live->isRequestInProgress());
    live->getLiveResourcesIfNecessaryWithIdentifier();   // one request at a time
    // The reply arrives through the event loop, which qWaitFor keeps running. Waiting for the
    // notification means the merge is over when the checks below run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 10000));
    EXPECT_FALSE(live->isRequestInProgress());
    EXPECT_EQ(live->resources().value(QStringLiteral("fresh")).toString(), QStringLiteral("yes"));
    // One entry proves that the second call, made while the first request was under way, sent
    // nothing.
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests.front().startsWith("GET /checkupdates/pageforager_1.6_res.xml HTTP/1.1"));

    // Now the interval has not passed: no request.
    live->getLiveResourcesIfNecessaryWithIdentifier();
    // The clock still stands at the stored date, so zero seconds have passed out of ten hours.
    EXPECT_FALSE(live->isRequestInProgress());
}

TEST_F(LiveResourcesTest, ErrorStatusLeavesTheDictionaryAndPostsNothing)
{
    LoopbackHttpServer server;
    server.fallback = LoopbackHttpServer::route(200, "text/xml", {});
    server.fallback.status = 404;
    // The body would merge under status 200, so the status alone explains why fresh does not
    // arrive.
    server.fallback.body = plist({{QStringLiteral("_lrn"), 5}, {QStringLiteral("fresh"), 1}});
    auto live = make(kDefaultList, server.url(QLatin1String(PFLiveResources::kRequestPath)));
    serverReachable = true;
    live->getLiveResourcesIfNecessaryWithIdentifier();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live->isRequestInProgress(); }, 10000));
    // Runs the event loop once more, so that a notification queued behind the end of the request
    // would still be counted.
    QTest::qWait(0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(live->resources(), kDefaultList);
    // The date was stored when the request started and a failure does not take it back, so the
    // next attempt waits for the full interval.
    EXPECT_EQ(defaults->dateForKey(PFStoredLastCheckedDateKey), kNow);
}

// A reply past the cap is cut off while it arrives and merges nothing.
TEST_F(LiveResourcesTest, RepliesPastTheCapAreRefused)
{
    LoopbackHttpServer server;
    server.fallback = LoopbackHttpServer::route(200, "text/xml", {});
    // The padding is plain ASCII, one byte a character, so it alone exceeds the cap by 1000 bytes.
    // The list is otherwise valid and of the right release, which leaves size as the reason for
    // refusing it.
    server.fallback.body = plist({{QStringLiteral("_lrn"), 5}, {QStringLiteral("fresh"), 1},
                         {QStringLiteral("padding"), QString(int(PFLiveResources::kMaxReplyBytes) + 1000, u'x')}});
    ASSERT_GT(server.fallback.body.size(), PFLiveResources::kMaxReplyBytes);
    auto live = make(kDefaultList, server.url(QLatin1String(PFLiveResources::kRequestPath)));
    serverReachable = true;
    live->getLiveResourcesIfNecessaryWithIdentifier();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live->isRequestInProgress(); }, 10000));
    QTest::qWait(0);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(live->resources().contains(QStringLiteral("fresh")));
}

// A server that sends part of its answer and then nothing more holds the
// request only until the deadline; nothing of the half answer is merged.
TEST_F(LiveResourcesTest, AStalledReplyEndsAtTheDeadline)
{
    LoopbackHttpServer server;
    server.fallback = LoopbackHttpServer::route(200, "text/xml", {});
    server.fallback.body = plist({{QStringLiteral("_lrn"), 5}, {QStringLiteral("fresh"), 1}});
    server.fallback.holdAfterBodyBytes = 20;
    // Has to come before make(), which copies the value into the environment.
    deadlineMs = 200;
    auto live = make(kDefaultList, server.url(QLatin1String(PFLiveResources::kRequestPath)));
    serverReachable = true;
    live->getLiveResourcesIfNecessaryWithIdentifier();
    ASSERT_TRUE(live->isRequestInProgress());
    // Makes sure the request reached the server, so the end awaited next is that of a started
    // answer and not of a failed connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests.isEmpty(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live->isRequestInProgress(); }, 5000));
    QTest::qWait(0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(live->resources(), kDefaultList);
}

TEST(LiveResourcesBundle, DefaultListCarriesThePartsKeys)
{
    QFile file(QStringLiteral(":/defaultres.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Unreadable data gives an empty map, whose _lrn reads as 0 and fails the next check.
    const QVariantMap list = kit::PropertyList::read(file.readAll()).toMap();
    EXPECT_GT(list.value(QStringLiteral("_lrn")).toInt(), 0);
    for (const char *key : {"_hbu", "clearCacheAtLaunch", "searchEngines", "needPlugInTypes", "defaultAutoBrowseSettings",
                            "columnsBrowseDefault", "insertHTML", "ampcodesOverrides"})
        EXPECT_TRUE(list.contains(QString::fromLatin1(key))) << key;
    // value(0) on an empty list yields an invalid variant and then an empty map, so a list without
    // engines fails the key checks instead of indexing past its end.
    const QVariantMap engine = list.value(QStringLiteral("searchEngines")).toList().value(0).toMap();
    for (const char *key : {"name", "searchURL", "mainURL", "supportsOR", "substitutions"})
        EXPECT_TRUE(engine.contains(QString::fromLatin1(key))) << key;
}

} // namespace

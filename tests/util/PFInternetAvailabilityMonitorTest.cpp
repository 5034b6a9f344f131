/*
 * Checks how reachability reports for three hosts become two states, internet available and update
 * server available, and when changes are posted. FakeBackend stands in for the system service: the
 * monitor registers its hosts with it on construction, and the tests then send flags through the
 * stored callbacks. The fixture counts the notifications of its own monitor, so tests can tell a
 * change from a repeated report. The last test runs the Qt backend against real sockets on the
 * loopback interface and needs the event loop to receive its reports.
 */
#include "util/PFInternetAvailabilityMonitor.h"

#include "kit/notify/NotificationCenter.h"
#include "util/PFQtReachabilityBackend.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

#include <map>

namespace {

// A reachability service that the test drives by hand.
class FakeBackend : public PFReachabilityBackend
{
public:
    std::map<QString, Target> targets;
    std::map<Target, Callback> callbacks;
    std::vector<QString> scheduled;
    QString refuseCallbackFor;

    Target createTarget(const QString &host) override
    {
        // Handles start at 1, leaving 0 free as the value for a failed target. They stay distinct
        // as long as each host is created once.
        const Target target = targets.size() + 1;
        targets[host] = target;
        return target;
    }
    bool setCallback(Target target, Callback callback) override
    {
        // The monitor passes only handles, so the host name is looked up again from the map. A
        // refusal stores nothing, and the monitor learns of it from the false result.
        for (const auto &[host, t] : targets)
            if (t == target && host == refuseCallbackFor)
                return false;
        callbacks[target] = std::move(callback);
        return true;
    }
    bool schedule(Target target) override
    {
        for (const auto &[host, t] : targets)
            if (t == target)
                scheduled.push_back(host);
        return true;
    }
    void report(const QString &host, quint32 flags)
    {
        // at() throws for a host that was never registered, so a misspelt name fails the test
        // instead of doing nothing.
        const Target target = targets.at(host);
        if (callbacks.count(target))
            callbacks.at(target)(target, flags);
    }
};

struct Posted
{
    int available = 0;
    int unavailable = 0;
};

class MonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto fake = std::make_unique<FakeBackend>();
        // Taken before ownership moves to the monitor; the pointer is valid only while the monitor
        // exists.
        backend = fake.get();
        monitor = std::make_unique<PFInternetAvailabilityMonitor>(std::move(fake), QStringLiteral("update:443"),
                                                                  QStringLiteral("one:443"), QStringLiteral("two:443"));
        auto &center = kit::NotificationCenter::defaultCenter();
        // Filtering by this monitor keeps posts from other instances out of the counts, since the
        // notification center is shared by the whole process. Anything posted during construction
        // is not counted.
        center.addObserver(this, PFInternetBecameAvailableNotification, monitor.get(),
                           [this](const kit::Notification &) { ++posted.available; });
        center.addObserver(this, PFInternetBecameUnavailableNotification, monitor.get(),
                           [this](const kit::Notification &) { ++posted.unavailable; });
    }
    // The shared center outlives the fixture and its handlers capture `this`, so they must go
    // before the fixture is destroyed.
    void TearDown() override { kit::NotificationCenter::defaultCenter().removeObserver(this); }

    FakeBackend *backend = nullptr;
    std::unique_ptr<PFInternetAvailabilityMonitor> monitor;
    Posted posted;
};

constexpr quint32 R = PFReachabilityBackend::kReachable;
constexpr quint32 C = PFReachabilityBackend::kConnectionRequired;

TEST_F(MonitorTest, WatchesTheThreeHostsInOrder)
{
    // Construction alone registers the hosts, and both states start as false until a report
    // arrives.
    EXPECT_EQ(backend->scheduled, (std::vector<QString>{QStringLiteral("update:443"), QStringLiteral("one:443"),
                                                        QStringLiteral("two:443")}));
    EXPECT_FALSE(monitor->internetIsAvailable());
    EXPECT_FALSE(monitor->updateServerIsAvailable());
}

TEST_F(MonitorTest, PublicHostsDecideAvailability)
{
    // The two post counts are running totals since the start of the test, not the posts caused by
    // a single step.
    struct Step
    {
        const char *host;
        quint32 flags;
        bool available;
        int availablePosts;
        int unavailablePosts;
    };
    // One run through the states; each row is a report and what follows it.
    const Step steps[] = {
        {"two:443", R, true, 1, 0},        // the second host alone, reachable without a connection
        {"two:443", R, true, 1, 0},        // the same again posts nothing
        {"one:443", R | C, false, 1, 1},   // the other host needs a connection first
        {"one:443", 0, true, 2, 1},
        {"two:443", 0, false, 2, 2},       // both unreachable after being available
        {"one:443", 0, false, 2, 2},
        {"update:443", R, false, 2, 2},    // the update server never counts
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(std::string(step.host) + " " + std::to_string(step.flags));
        backend->report(QString::fromLatin1(step.host), step.flags);
        EXPECT_EQ(monitor->internetIsAvailable(), step.available);
        EXPECT_EQ(posted.available, step.availablePosts);
        EXPECT_EQ(posted.unavailable, step.unavailablePosts);
    }
}

TEST_F(MonitorTest, UpdateServerFollowsItsOwnFlags)
{
    // Available means reachable with no connection required, so C alone is not enough and
    // unrelated bits do not matter. The rows run in sequence on one monitor.
    const std::pair<quint32, bool> rows[] = {{R, true}, {R | C, false}, {0, false}, {C, false}, {R | 1 | 8, true}};
    for (const auto &[flags, expected] : rows) {
        backend->report(QStringLiteral("update:443"), flags);
        EXPECT_EQ(monitor->updateServerIsAvailable(), expected) << flags;
        EXPECT_FALSE(monitor->internetIsAvailable());
    }
    // Changes of the update server's state are not announced by these notifications.
    EXPECT_EQ(posted.available + posted.unavailable, 0);
}

TEST_F(MonitorTest, SettingTheStateDirectlyPostsOnChangeOnly)
{
    // The state starts as false, so only the first and third calls change it, and each change
    // posts once.
    monitor->setInternetIsAvailable(true);
    monitor->setInternetIsAvailable(true);
    monitor->setInternetIsAvailable(false);
    monitor->setInternetIsAvailable(false);
    EXPECT_EQ(posted.available, 1);
    EXPECT_EQ(posted.unavailable, 1);
}

TEST(MonitorRegistration, TargetWithoutCallbackIsNeverScheduled)
{
    auto fake = std::make_unique<FakeBackend>();
    // Must be set before the monitor is built, because the hosts are registered in its
    // constructor. That is why this test does not use the fixture.
    fake->refuseCallbackFor = QStringLiteral("one:443");
    FakeBackend *backend = fake.get();
    PFInternetAvailabilityMonitor monitor(std::move(fake), QStringLiteral("update:443"), QStringLiteral("one:443"),
                                          QStringLiteral("two:443"));
    EXPECT_EQ(backend->scheduled, (std::vector<QString>{QStringLiteral("update:443"), QStringLiteral("two:443")}));
}

TEST(MonitorHosts, HostAndPortOfURL)
{
    // A missing port is filled in from the scheme, 443 for https and 80 for http; an explicit port
    // wins and the path is dropped. Text without a usable host gives an empty string.
    EXPECT_EQ(PFInternetAvailabilityMonitor::hostAndPortOfURL(QStringLiteral("https://updates.example.org")),
              QStringLiteral("updates.example.org:443"));
    EXPECT_EQ(PFInternetAvailabilityMonitor::hostAndPortOfURL(QStringLiteral("http://127.0.0.1:8080/x")),
              QStringLiteral("127.0.0.1:8080"));
    EXPECT_EQ(PFInternetAvailabilityMonitor::hostAndPortOfURL(QStringLiteral("http://h/")), QStringLiteral("h:80"));
    EXPECT_TRUE(PFInternetAvailabilityMonitor::hostAndPortOfURL(QStringLiteral("not a url")).isEmpty());
}

// The real backend against servers on the loopback interface.
TEST(QtReachabilityBackend, ProbesLoopbackServers)
{
    QTcpServer listening;
    // No port is given, so the system picks a free one and parallel test runs do not collide.
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Read before closing, as a closed server no longer reports its port. Nothing listens there
    // afterwards, so a connection attempt is refused.
    const quint16 closedPort = closed.serverPort();
    closed.close();

    PFQtReachabilityBackend::Timing timing;
    // Shorter than the 10 s waits below, so even a probe that times out can still deliver its
    // report in time.
    timing.probeTimeoutMs = 5000;
    PFQtReachabilityBackend backend(timing, /*useNetworkInformation=*/false);
    std::map<PFReachabilityBackend::Target, std::vector<quint32>> reports;
    const auto watch = [&](const QString &host) {
        const auto target = backend.createTarget(host);
        EXPECT_NE(target, 0u);
        EXPECT_TRUE(backend.setCallback(target, [&](PFReachabilityBackend::Target t, quint32 f) { reports[t].push_back(f); }));
        EXPECT_TRUE(backend.schedule(target));
        return target;
    };
    const auto up = watch(QStringLiteral("127.0.0.1:%1").arg(listening.serverPort()));
    const auto down = watch(QStringLiteral("127.0.0.1:%1").arg(closedPort));
    // Checked before the wait, whose reports[up] would itself insert an empty entry. The wait then
    // runs the event loop in which the probes finish.
    EXPECT_TRUE(reports.empty());   // nothing is reported inside schedule()
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports[up].size() == 1 && reports[down].size() == 1; }, 10000));
    EXPECT_EQ(reports[up].front(), PFReachabilityBackend::kReachable);
    EXPECT_EQ(reports[down].front(), 0u);

    // Probing again reports only what changed.
    listening.close();
    backend.probeAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports[up].size() == 2; }, 10000));
    EXPECT_EQ(reports[up].back(), 0u);
    EXPECT_EQ(reports[down].size(), 1u);

    // A port that is not a number and an empty name are both turned down with 0, which is never a
    // valid target.
    EXPECT_EQ(backend.createTarget(QStringLiteral("host:notaport")), 0u);
    EXPECT_EQ(backend.createTarget(QString()), 0u);
}

} // namespace

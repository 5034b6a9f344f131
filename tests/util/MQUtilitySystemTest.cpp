/*
 * Checks the parts of MQUtility that depend on the system around them: bundle versions read from
 * disk, a version limit taken from live resources, process numbers, a global flag, the build date
 * and network probing. Each outside source is replaced by something local, such as bundles written
 * to a temporary folder, a shared PFLiveResources swapped in for one scope, or servers on the
 * loopback address. The live resources, the open-failure flag and the probe hosts are
 * process-wide, so the tests that change them put them back.
 */
#include "util/MQUtility.h"
#include "util/PFLiveResources.h"

#include "kit/defaults/UserDefaults.h"
#include "kit/plist/PropertyList.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

// A bundle folder whose Info.plist gives `version` as CFBundleVersion.
QString makeBundle(const QTemporaryDir &dir, const QString &name, const QVariant &version, bool contents = true)
{
    const QString bundle = dir.filePath(name);
    // With contents false the plist lies directly in the bundle folder, the second layout a
    // version is read from.
    const QString folder = contents ? bundle + QStringLiteral("/Contents") : bundle;
    QDir().mkpath(folder);
    QVariantMap info{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("x.y")}};
    // An invalid QVariant leaves the key out, giving a readable plist that has no version.
    if (version.isValid())
        info.insert(QStringLiteral("CFBundleVersion"), version);
    QFile file(folder + QStringLiteral("/Info.plist"));
    file.open(QIODevice::WriteOnly);
    file.write(kit::PropertyList::write(info, kit::PropertyList::Format::Xml));
    return bundle;
}

// Installs a live-resource dictionary as the shared one for the life of the object.
class LiveResources
{
public:
    explicit LiveResources(const QVariantMap &resources)
        : m_defaults(m_dir.filePath(QStringLiteral("defaults.plist")))
    {
        PFLiveResources::Environment env;
        env.defaults = &m_defaults;
        QVariantMap list = resources;
        list.insert(QStringLiteral("_lrn"), 5); // this release's number
        env.defaultList = kit::PropertyList::write(list, kit::PropertyList::Format::Xml);
        env.liveResURL = QUrl(QStringLiteral("https://updates.invalid/res.xml"));
        // With the server reported as unavailable, a fixed clock and prompts that decline, the
        // instance depends on nothing but the given dictionary.
        env.updateServerIsAvailable = [] { return false; };
        env.now = [] { return QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC); };
        env.askToDownload = [](const QString &, const QString &, const QString &, const QString &) { return false; };
        env.openURL = [](const QUrl &) {};
        // The instance replaced here is kept, so that the destructor can put it back.
        m_previous = PFLiveResources::setSharedInstance(std::make_unique<PFLiveResources>(std::move(env)));
    }
    // A destructor body runs before the members are destroyed, so the test's instance is replaced
    // while m_defaults, which its environment points to, still exists.
    ~LiveResources() { PFLiveResources::setSharedInstance(std::move(m_previous)); }

private:
    // This has to be declared before m_defaults, whose path comes from it; members are built in
    // order of declaration and destroyed in reverse.
    QTemporaryDir m_dir;
    kit::UserDefaults m_defaults;
    std::unique_ptr<PFLiveResources> m_previous;
};

} // namespace

TEST(MQUtilitySystem, VersionAnswersOfThisPlatform)
{
    EXPECT_TRUE(MQUtility::isPantherOrLater());
    EXPECT_TRUE(MQUtility::isTigerOrLater());
    EXPECT_FALSE(IsCrashableWebKit());
    const QString version = WebKitFrameworkVersion();
    EXPECT_FALSE(version.isEmpty());
    EXPECT_NE(version, QStringLiteral("0"));
    EXPECT_TRUE(version.at(0).isDigit()) << version.toStdString();
    EXPECT_EQ(WebKitFrameworkVersion(), version); // kept
}

TEST(MQUtilitySystem, BundleVersionNumbers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The expected number holds two decimal digits of major version, one digit each for minor and
    // bug fix, a stage byte (0x20 d, 0x40 a, 0x60 b, 0x80 final or fc) and a revision byte. So
    // "2.1.1d12" gives 02, 1, 1, 20 and 0C. A part that does not fit its field makes the whole
    // result 0.
    struct Row { const char *version; quint32 expected; };
    const Row rows[] = {
        {"7.0.0", 0x07008000u},
        {"6.0.1", 0x06018000u},
        {"10.3.9", 0x10398000u},
        {"1.2", 0x01208000u},
        {"3", 0x03008000u},
        {"1.0b3", 0x01006003u},
        {"2.1.1d12", 0x0211200Cu},
        {"1.0a1", 0x01004001u},
        {"1.0fc2", 0x01008002u},
        {"1.0b256", 0u},          // revision out of range
        {"100.0", 0u},            // major beyond two digits
        {"1.10", 0u},             // minor beyond one digit
        {"1.0x1", 0u},
        {"", 0u},
        {"abc", 0u},
    };
    int n = 0;
    for (const Row &row : rows) {
        // The counter gives every row a bundle of its own, so no row reads a plist written for
        // another.
        const QString bundle = makeBundle(dir, QStringLiteral("b%1.plugin").arg(n++), QString::fromUtf8(row.version));
        EXPECT_EQ(MQUtility::versionOfFileAtPath(bundle), row.expected) << row.version;
    }
    EXPECT_EQ(MQUtility::versionOfFileAtPath(makeBundle(dir, QStringLiteral("flat.bundle"), QStringLiteral("2.0"), false)),
              0x02008000u);
    EXPECT_EQ(MQUtility::versionOfFileAtPath(makeBundle(dir, QStringLiteral("none.bundle"), QVariant())), 0u);
    // A version stored as a number instead of a string is not accepted.
    EXPECT_EQ(MQUtility::versionOfFileAtPath(makeBundle(dir, QStringLiteral("num.bundle"), 7)), 0u);
    EXPECT_EQ(MQUtility::versionOfFileAtPath(dir.filePath(QStringLiteral("nothing-here"))), 0u);
    EXPECT_EQ(MQUtility::versionOfFileAtPath(QString()), 0u);
    // No PDF plug-in is where the original platform kept them.
    EXPECT_FALSE(MQUtility::acrobatWantsToDisplayPDFBadly());
}

TEST(MQUtilitySystem, BadAcrobatRangeFollowsTheLiveResource)
{
    {
        // The dictionary lacks the key, so the built-in upper limit applies. Each block ends
        // before the next installs its resources, and the limit must be read afresh on every call
        // for the later blocks to see theirs.
        LiveResources resources({{QStringLiteral("other"), 1}});
        EXPECT_EQ(GetBadAcrobatMaxVersion(), 0x7F008000u);
        EXPECT_TRUE(IsBadAcrobatVersion(0x07008000u));   // 7.0.0 final
        EXPECT_TRUE(IsBadAcrobatVersion(0x08008000u));
        EXPECT_FALSE(IsBadAcrobatVersion(0x06018000u));  // 6.0.1
        // The stage byte decides here: 0x07006005 is below 0x07008000, the number of the final
        // 7.0.0, where the range starts.
        EXPECT_FALSE(IsBadAcrobatVersion(0x07006005u));  // 7.0.0 beta
        EXPECT_FALSE(IsBadAcrobatVersion(0));
    }
    {
        LiveResources resources({{QStringLiteral("badAcrobatMaxVersion"), 0x07008000}});
        EXPECT_EQ(GetBadAcrobatMaxVersion(), 0x07008000u);
        // The upper limit is inclusive: with both ends at 0x07008000 exactly this version is in
        // the range.
        EXPECT_TRUE(IsBadAcrobatVersion(0x07008000u));
        EXPECT_FALSE(IsBadAcrobatVersion(0x07018000u));  // 7.0.1: later than the bad range
    }
    {
        // Untrusted data of the wrong type or range counts as absent.
        LiveResources resources({{QStringLiteral("badAcrobatMaxVersion"), QStringLiteral("lots")}});
        EXPECT_EQ(GetBadAcrobatMaxVersion(), 0x7F008000u);
    }
    {
        LiveResources resources({{QStringLiteral("badAcrobatMaxVersion"), -5}});
        EXPECT_EQ(GetBadAcrobatMaxVersion(), 0x7F008000u);
    }
}

TEST(MQUtilitySystem, ProcessesFlagsAndBuildDate)
{
    EXPECT_EQ(MQUtility::psnForApplicationWithSignature(0x44697255u).lowLongOfPSN,
              quint32(QCoreApplication::applicationPid())); // 'DirU': this application
    EXPECT_EQ(MQUtility::psnForApplicationWithSignature(0x6D726A47u), MQUtility::ProcessSerialNumber{}); // 'mrjG'

    EXPECT_FALSE(MQUtility::documentOpenFailure());
    MQUtility::setDocumentOpenFailure(true);
    EXPECT_TRUE(MQUtility::documentOpenFailure());
    // The flag outlives the test, so it has to end up false again.
    MQUtility::setDocumentOpenFailure(false);
    EXPECT_FALSE(MQUtility::documentOpenFailure());

    // A day the month does not have is refused, not carried over into March, and month names must
    // match in case.
    struct Row { const char *text; std::optional<QDate> expected; };
    const Row rows[] = {
        {"Dec 18 2026", QDate(2026, 12, 18)},
        {"Mar  4 2006", QDate(2006, 3, 4)},     // the build tool pads the day with a space
        {"Feb 30 2006", std::nullopt},
        {"Foo 1 2006", std::nullopt},
        {"dec 18 2026", std::nullopt},
        {"Dec 2026", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row &row : rows) {
        const std::optional<QDateTime> date = BuildDateFromText(QString::fromUtf8(row.text));
        EXPECT_EQ(date.has_value(), row.expected.has_value()) << row.text;
        // The optionals are read only when both hold a value; a mismatch has already been reported
        // by the line before.
        if (date && row.expected) {
            EXPECT_EQ(date->date(), *row.expected);
            EXPECT_EQ(date->time(), QTime(0, 0));
            EXPECT_EQ(date->offsetFromUtc(), 0);
        }
    }
    const std::optional<QDateTime> built = GetBuildDate();
    ASSERT_TRUE(built);
    // The day of slack allows for a local date that is behind the one recorded by the build.
    EXPECT_LE(built->date(), QDate::currentDate().addDays(1));
}

TEST(MQUtilitySystem, InternetAvailabilityProbesTheHostsInOrder)
{
    // Listening is enough for a probe to succeed, since the system completes connections to a
    // listening port before the program accepts them.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // Binding first and closing again yields a port number that was free a moment ago, so
    // connecting to it is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close(); // nothing listens there any more

    // The assertions that can leave the test early stand before this point, so the saved hosts are
    // restored once they have been changed.
    const QStringList saved = MQUtility::internetProbeHosts();
    const QString up = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    const QString down = QStringLiteral("127.0.0.1:%1").arg(closedPort);
    struct Row { QStringList hosts; bool expected; };
    const Row rows[] = {
        {{up, down}, true},
        {{down, up}, true},           // the second host counts when the first fails
        {{down, down}, false},
        {{down, down, up}, false},    // only two hosts are asked
        {{}, false},
    };
    for (const Row &row : rows) {
        MQUtility::setInternetProbeHosts(row.hosts);
        EXPECT_EQ(MQUtility::internetAvailable(), row.expected) << row.hosts.join(u' ').toStdString();
    }
    MQUtility::setInternetProbeHosts(saved);
}

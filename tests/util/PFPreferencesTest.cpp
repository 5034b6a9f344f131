/*
 * Exercises the static accessors of PFPreferences with the standard user defaults pointed at a
 * file in a temporary directory. What the setters write is read back through the accessors and
 * also by a new UserDefaults opened on the file, which shows what was saved. The shared panel and
 * its visible flag belong to the whole process, so the fixture resets them after a test. The last
 * two tests need no file and cover font lookup and the user agent string.
 */
#include "util/PFPreferences.h"

#include "kit/defaults/UserDefaults.h"
#include "kit/encoding/StringEncoding.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFontInfo>
#include <QTemporaryDir>

namespace {

// Every test starts from a fresh user with its own defaults file.
class PFPreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // directory for its file.
        ASSERT_TRUE(dir.isValid());
        kit::UserDefaults::setStandardUserDefaultsPath(filePath());
    }
    void TearDown() override
    {
        PFPreferences::setPanelVisible(false);
        // The panel a test registers is a local of the test body and is destroyed by now. Clearing
        // the pointer keeps the next test's setters from reaching it.
        PFPreferences::setSharedInstance(nullptr);
        kit::UserDefaults::setStandardUserDefaultsPath(QString());
    }
    QString filePath() const { return dir.filePath(QStringLiteral("Pageforager.plist")); }
    // What another reader of the file finds.
    QVariant onDisk(const QString &key) const { return kit::UserDefaults(filePath()).objectForKey(key); }

    QTemporaryDir dir;
};

TEST_F(PFPreferencesTest, FreshUserReadsTheBuiltInDefaults)
{
    // Nothing has been stored yet, so this and the reads below are answered from the built-in
    // values.
    EXPECT_EQ(PFPreferences::objectForKey(PFPrefsDefaultFontName).toString(), QStringLiteral("Helvetica"));
    EXPECT_EQ(PFPreferences::floatForKey(PFPrefsDefaultFontSize), 16.0f);
    EXPECT_EQ(PFPreferences::objectForKey(PFPrefsMonoFontName).toString(), QStringLiteral("Courier"));
    EXPECT_EQ(PFPreferences::floatForKey(PFPrefsMonoFontSize), 14.0f);
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsDefaultEncoding), 513);
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsCookiePolicy), 2);
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsFreshnessCheckAge), 60);
    EXPECT_EQ(PFPreferences::objectForKey(PFPrefsReloadPolicy).toString(), PFReloadPolicy_AskIfIdentical);
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsAlwaysCheckboxMultiAffect), -1);
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsSearchCaseInsensitive), 1);
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsSearchWholeWords), 0);
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsSelectionMode), 0);
    // Just the type is pinned here; the entries of the map may change without failing the test.
    EXPECT_EQ(PFPreferences::objectForKey(PFPrefsNewWindowPolicies).typeId(), QMetaType::QVariantMap);
    EXPECT_TRUE(PFPreferences::boolForKey(PFPrefsBlockPopUpWindows));
    // No panel object exists, which shows that the static reads above do not depend on one.
    EXPECT_TRUE(PFPreferences::sharedInstance() == nullptr);
    EXPECT_FALSE(PFPreferences::advancedFeaturesEnabled());
    EXPECT_FALSE(PFPreferences::boolForKey(PFPrefsDisableSuggestions));
    EXPECT_TRUE(PFPreferences::objectForKey(PFPrefsEditModeUserStyleSheet).isNull());
    EXPECT_TRUE(PFPreferences::objectForKey(PFPrefsUpdateServerURL).toString().startsWith(QStringLiteral("https://")));
}

TEST_F(PFPreferencesTest, UnknownKeysReadAsTheSentinels)
{
    const QString key = QStringLiteral("noSuchPreference");
    EXPECT_FALSE(PFPreferences::objectForKey(key).isValid());
    EXPECT_FALSE(PFPreferences::defaultForKey(key).isValid());
    // The largest qint32 marks a value that cannot be read as an integer, so callers have to tell
    // it apart from a real setting.
    EXPECT_EQ(PFPreferences::integerForKey(key), 2147483647);
    // A float cannot hold 2147483647; the nearest value is 2147483648, which is exact and can be
    // compared with EXPECT_EQ.
    EXPECT_EQ(PFPreferences::floatForKey(key), 2147483648.0f);
    // A boolean has no spare value to mark a missing key, so an unknown key looks the same as a
    // stored false.
    EXPECT_FALSE(PFPreferences::boolForKey(key));
}

TEST_F(PFPreferencesTest, StoredValuesFollowTheReadingRules)
{
    struct Row
    {
        QVariant stored;
        qint32 integer;
        float real;
        bool boolean;
    };
    // Text is read by its leading number: "12px" gives 12 and "none" gives 0. Fractions are cut,
    // not rounded, so 7.9 becomes 7. "YES" is true although its number is 0, so the truth of a
    // text does not follow from its number alone. Dates, maps and lists have no reading as a
    // number: they give the two sentinels and false.
    const Row rows[] = {
        {QStringLiteral("12px"), 12, 12.0f, true},
        {QStringLiteral("2.75"), 2, 2.75f, true},
        {QStringLiteral("none"), 0, 0.0f, false},
        {QStringLiteral("YES"), 0, 0.0f, true},
        {QVariant(7.9), 7, 7.9f, true},
        {QVariant(0), 0, 0.0f, false},
        {QVariant(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), 2147483647, 2147483648.0f, false},
        {QVariant(QVariantMap{{QStringLiteral("a"), 1}}), 2147483647, 2147483648.0f, false},
        {QVariant(QVariantList{1, 2}), 2147483647, 2147483648.0f, false},
    };
    // This key has a built-in value of 60, so the sentinel rows also show that an unreadable
    // stored value does not fall back to the default.
    const QString key = PFPrefsFreshnessCheckAge;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.stored.typeName());
        PFPreferences::setObject(row.stored, key);
        EXPECT_EQ(PFPreferences::integerForKey(key), row.integer);
        // Compared with a small tolerance, because 7.9 has no exact binary form and is narrowed
        // from double to float on the way.
        EXPECT_FLOAT_EQ(PFPreferences::floatForKey(key), row.real);
        EXPECT_EQ(PFPreferences::boolForKey(key), row.boolean);
    }
}

TEST_F(PFPreferencesTest, SettersStoreTypedValuesAndSaveAtOnce)
{
    PFPreferences::setBool(false, PFPrefsBlockPopUpWindows);
    EXPECT_FALSE(PFPreferences::boolForKey(PFPrefsBlockPopUpWindows));
    EXPECT_EQ(onDisk(PFPrefsBlockPopUpWindows).toInt(), 0);
    // toInt() would also give 0 for a stored boolean, so the type is checked separately: the
    // setter writes an integer.
    EXPECT_TRUE(onDisk(PFPrefsBlockPopUpWindows).typeId() == QMetaType::LongLong);

    PFPreferences::setFloat(11.5f, PFPrefsMonoFontSize);
    EXPECT_EQ(PFPreferences::floatForKey(PFPrefsMonoFontSize), 11.5f);
    // 11.5 is exact in binary, so it survives the way from float through the file to double
    // unchanged.
    EXPECT_DOUBLE_EQ(onDisk(PFPrefsMonoFontSize).toDouble(), 11.5);

    PFPreferences::setInteger(-7, PFPrefsSelectionMode);
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsSelectionMode), -7);
    EXPECT_EQ(onDisk(PFPrefsSelectionMode).toInt(), -7);

    PFPreferences::setObject(PFReloadPolicy_DeleteOlderAlways, PFPrefsReloadPolicy);
    EXPECT_EQ(onDisk(PFPrefsReloadPolicy).toString(), PFReloadPolicy_DeleteOlderAlways);
}

// Counts the refresh calls that reach the virtual method, which is how the test sees whether a
// setter notified the panel.
class CountingPanel : public PFPreferences
{
public:
    int refreshes = 0;
    void updatePreferencesDisplay() override { ++refreshes; }
};

TEST_F(PFPreferencesTest, SettersRefreshTheVisiblePanelOnly)
{
    CountingPanel panel;
    PFPreferences::setSharedInstance(&panel);
    EXPECT_EQ(PFPreferences::sharedInstance(), &panel);
    PFPreferences::setInteger(1, PFPrefsDebugFrames);
    // The panel is registered but not yet visible, so the setter above must leave it alone.
    EXPECT_EQ(panel.refreshes, 0);
    PFPreferences::setPanelVisible(true);
    PFPreferences::setInteger(0, PFPrefsDebugFrames);
    PFPreferences::setBool(true, PFPrefsSearchWholeWords);
    // Two setters ran since the panel became visible, one refresh for either of them.
    EXPECT_EQ(panel.refreshes, 2);
    EXPECT_TRUE(panel.allowWebPageUpdateChecking());
}

TEST_F(PFPreferencesTest, ValidationRepairsUnusableFontsAndEncodings)
{
    // Validation is an instance method, but it works on the same stored values as the static
    // setters. This object is not registered as the shared panel.
    PFPreferences prefs;
    PFPreferences::setObject(QStringLiteral("No Such Font Family 3000"), PFPrefsDefaultFontName);
    // The size is usable by itself, yet it goes back to 16 below: name and size are repaired as a
    // pair when either is unusable.
    PFPreferences::setFloat(12.0f, PFPrefsDefaultFontSize);
    PFPreferences::setObject(QStringLiteral("Monaco"), PFPrefsMonoFontName);
    // The opposite case: Monaco can be made, but a size of 0 cannot, so both return to Courier at
    // 14.
    PFPreferences::setFloat(0.0f, PFPrefsMonoFontSize);
    PFPreferences::setInteger(0x7FFFFFF0, PFPrefsDefaultEncoding);
    prefs.validatePreferences();
    EXPECT_EQ(onDisk(PFPrefsDefaultFontName).toString(), QStringLiteral("Helvetica"));
    EXPECT_EQ(PFPreferences::floatForKey(PFPrefsDefaultFontSize), 16.0f);
    EXPECT_EQ(onDisk(PFPrefsMonoFontName).toString(), QStringLiteral("Courier"));   // the size was unusable
    EXPECT_EQ(PFPreferences::floatForKey(PFPrefsMonoFontSize), 14.0f);
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsDefaultEncoding), 513);

    // Usable values stay as they are.
    PFPreferences::setObject(QStringLiteral("Monaco"), PFPrefsMonoFontName);
    PFPreferences::setFloat(10.0f, PFPrefsMonoFontSize);
    PFPreferences::setInteger(qint32(kit::StringEncodingUTF8), PFPrefsDefaultEncoding);
    prefs.validatePreferences();
    EXPECT_EQ(PFPreferences::objectForKey(PFPrefsMonoFontName).toString(), QStringLiteral("Monaco"));
    EXPECT_EQ(PFPreferences::floatForKey(PFPrefsMonoFontSize), 10.0f);
    // The constant was cast to qint32 for storing; casting back to quint32 undoes that even when
    // the top bit is set.
    EXPECT_EQ(quint32(PFPreferences::integerForKey(PFPrefsDefaultEncoding)), kit::StringEncodingUTF8);
}

TEST(PFPreferencesFonts, FamiliesLinuxLacksResolveToMetricTwins)
{
    struct Row
    {
        const char *family;
        const char *installed;
    };
    // These names have to resolve to fonts installed on the machine that runs the test. The last
    // row shows that a family which is present maps to itself.
    const Row rows[] = {
        {"Helvetica", "Liberation Sans"},
        {"Times", "Liberation Serif"},
        {"Courier", "Liberation Mono"},
        {"Monaco", "DejaVu Sans Mono"},
        {"DejaVu Sans", "DejaVu Sans"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.family);
        const QString family = QString::fromLatin1(row.family);
        EXPECT_EQ(PFPreferences::resolvedFontFamily(family), QString::fromLatin1(row.installed));
        EXPECT_TRUE(PFPreferences::canMakeFont(family, 12.0));
        // QFontInfo reports the font actually matched, not the one asked for, so a missing twin is
        // noticed here.
        EXPECT_EQ(QFontInfo(PFPreferences::fontWithFamily(family, 12.0)).family(), QString::fromLatin1(row.installed));
        // This is the value floatForKey gives for an unreadable size, so such a preference must be
        // refused as a font size.
        EXPECT_FALSE(PFPreferences::canMakeFont(family, 2147483648.0));
    }
    EXPECT_FALSE(PFPreferences::canMakeFont(QStringLiteral("No Such Font Family 3000"), 12.0));
    EXPECT_FALSE(PFPreferences::canMakeFont(QString(), 12.0));
}

TEST(PFPreferencesAgent, UserAgentKeepsItsFormWithThisPlatformsToken)
{
    const QString agent = PFPreferences::userAgentString();
    EXPECT_TRUE(agent.startsWith(QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Pageforager")))
        << agent.toStdString();
    // Start and end are pinned while the text between them is left open, so it may change without
    // touching this test.
    EXPECT_TRUE(agent.endsWith(QStringLiteral(" (like Safari)")));
    EXPECT_EQ(PFPreferences::userAgentString(), agent);
}

} // namespace

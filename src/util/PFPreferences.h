#pragma once

#include <QFont>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace kit { class UserDefaults; }

// Preference keys. Other layers name keys only through these constants.
inline const QString PFPrefsDefaultFontName = QStringLiteral("defaultFontFamilyName");
inline const QString PFPrefsDefaultFontSize = QStringLiteral("defaultFontSize");
inline const QString PFPrefsMonoFontName = QStringLiteral("monoFontFamilyName");
inline const QString PFPrefsMonoFontSize = QStringLiteral("monoFontSize");
inline const QString PFPrefsDefaultEncoding = QStringLiteral("defaultEncoding");
inline const QString PFPrefsDebugFrames = QStringLiteral("debugFrames");
inline const QString PFPrefsDisableParentView = QStringLiteral("disableParentView");
inline const QString PFPrefsFreshnessCheckAge = QStringLiteral("updateCheckAge");
inline const QString PFPrefsCookiePolicy = QStringLiteral("cookiePolicy");
inline const QString PFPrefsNewWindowPolicies = QStringLiteral("newWindowPolicies");
inline const QString PFPrefsSelectionMode = QStringLiteral("selectionMode");
inline const QString PFPrefsAlwaysCheckboxMultiAffect = QStringLiteral("alwaysMultiAffect");
inline const QString PFPrefsReloadPolicy = QStringLiteral("reloadPolicy");
inline const QString PFPrefsSearchCaseInsensitive = QStringLiteral("searchCaseInsensitive");
inline const QString PFPrefsSearchWholeWords = QStringLiteral("searchWholeWords");
inline const QString PFPrefsSearchAsPhrase = QStringLiteral("searchAsPhrase");
inline const QString PFPrefsBlockPopUpWindows = QStringLiteral("blockPopUps");
inline const QString PFPrefsAllowWebPageUpdateChecking = QStringLiteral("allowWebUpdateChecking");
inline const QString PFPrefsEditModeUserStyleSheet = QStringLiteral("editModeUserStyleSheet");
inline const QString PFPrefsEnableAdvancedFeatures = QStringLiteral("enableAdvancedFeatures");
inline const QString PFPrefsSearchEngine = QStringLiteral("searchEngine");
inline const QString PFPrefsDisableSuggestions = QStringLiteral("noSuggestions");

// Where the application's own servers and the reachability probes point.
// They are settings so that an installation can move them; their defaults are
// in the built-in table like every other preference.
inline const QString PFPrefsUpdateServerURL = QStringLiteral("updateServerURL");              // "https://updates.pageforager.org"
inline const QString PFPrefsReachabilityHost1 = QStringLiteral("reachabilityHost1");          // "www.wikipedia.org"
inline const QString PFPrefsReachabilityHost2 = QStringLiteral("reachabilityHost2");          // "www.debian.org"

// The values of PFPrefsReloadPolicy.
inline const QString PFReloadPolicy_AskIfIdentical = QStringLiteral("askIfIdentical");
inline const QString PFReloadPolicy_DeleteOlderNever = QStringLiteral("deleteOlderNever");
inline const QString PFReloadPolicy_DeleteOlderAlways = QStringLiteral("deleteOlderAlways");
inline const QString PFReloadPolicy_DeleteOlderIfIdentical = QStringLiteral("deleteOlderIfIdentical");

// User-defaults keys outside the preference table.
inline const QString PFSuppressQuickStartAtLaunch = QStringLiteral("suppressQuickStart");

// Posted by the preferences panel when the user switches these settings.
inline const QString PFSuggestionsPrefsChangedNotification = QStringLiteral("PFSuggestionsPrefsChangedNotification");
inline const QString PFAutoUpdateCheckingPrefsChangedNotification =
    QStringLiteral("PFAutoUpdateCheckingPrefsChangedNotification");

// The application's preferences: typed getters and setters over the user
// defaults (kit::UserDefaults::standardUserDefaults()), with a built-in table
// of defaults behind every getter. Every setter writes the store to disk at
// once.
//
// Reading rules: a missing integer reads 2147483647 and a missing float
// 2147483648.0 (so callers can tell "unset" from 0); so does a stored value
// without a numeric value (a date, data, an array, a dictionary). A stored
// string reads as its own leading number (0 when it holds none).
//
// The class side may be called from any thread. The instance side is the
// preferences panel's controller: the panel subclasses this class, registers
// itself with setSharedInstance() and repaints in updatePreferencesDisplay().
class PFPreferences
{
public:
    static constexpr qint32 kMissingInteger = 2147483647;
    static constexpr float kMissingFloat = 2147483648.0f;

    PFPreferences();
    virtual ~PFPreferences();

    // The built-in default of the key, or an invalid QVariant.
    static QVariant defaultForKey(const QString &key);
    // The whole built-in table.
    static QVariantMap defaultsTable();
    // The stored value of the key, else its built-in default.
    static QVariant objectForKey(const QString &key);
    static qint32 integerForKey(const QString &key);
    static float floatForKey(const QString &key);
    // The store's boolean reading when a value is stored; else whether the
    // built-in default is a non-zero integer; else false.
    static bool boolForKey(const QString &key);

    static void setObject(const QVariant &value, const QString &key);
    static void setInteger(qint32 value, const QString &key);
    static void setFloat(float value, const QString &key);
    static void setBool(bool value, const QString &key);

    static QString userAgentString();
    static bool advancedFeaturesEnabled();

    // The preferences panel's controller, or nullptr before it registers.
    static PFPreferences *sharedInstance();
    static void setSharedInstance(PFPreferences *instance);
    // While the panel shows, every setter refreshes it.
    static void setPanelVisible(bool visible);
    static bool isPanelVisible();

    bool allowWebPageUpdateChecking() const;
    // Repairs stored values that cannot be used: a font that cannot be made
    // (family or size) goes back to its default pair; an encoding this
    // system lacks goes back to ISO Latin 1.
    void validatePreferences();
    // Repaints the panel; the panel's controller implements it.
    virtual void updatePreferencesDisplay();

    // Fonts. Families named by the defaults that Linux lacks ("Helvetica",
    // "Times", "Courier", "Monaco", ...) resolve to installed fonts of the same
    // metrics ("Liberation Sans/Serif/Mono", "DejaVu Sans Mono"), so text
    // measures the same on every machine that has those packages.
    //
    // The installed family used for `family`, or `family` itself when it is
    // installed or has no known stand-in.
    static QString resolvedFontFamily(const QString &family);
    // Whether a usable font can be made from the family at the size.
    static bool canMakeFont(const QString &family, double pointSize);
    // The font for a family and size, with the stand-ins above.
    static QFont fontWithFamily(const QString &family, double pointSize);
};

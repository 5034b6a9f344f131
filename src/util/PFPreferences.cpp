/*
 * Reads and writes the application's settings and finds usable fonts for them. A read takes the
 * stored value first and the built-in table second; the typed readers convert what objectForKey()
 * finds, except that boolForKey() treats the two sources differently. Writes all pass through
 * setObject(), which stores, synchronizes and refreshes the panel if it is visible. The registered
 * instance and the visibility flag are atomics shared by the static methods. Font names go through
 * resolvedFontFamily(), on which both the validation and the making of fonts depend.
 */
#include "util/PFPreferences.h"

#include "kit/defaults/UserDefaults.h"
#include "kit/encoding/StringEncoding.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

// Borrowed, not owned: the destructor takes the pointer out again, so it does not outlast its
// object.
std::atomic<PFPreferences *> gSharedInstance{nullptr};
std::atomic<bool> gPanelVisible{false};

kit::UserDefaults &store()
{
    return kit::UserDefaults::standardUserDefaults();
}

// Built once; the one-time construction is safe when the first readers come
// from the render thread and the main thread together.
const QVariantMap &builtInDefaults()
{
    static const QVariantMap table = [] {
        QVariantMap t;
        t.insert(PFPrefsDefaultFontName, QStringLiteral("Helvetica"));
        t.insert(PFPrefsMonoFontName, QStringLiteral("Courier"));
        t.insert(PFPrefsDefaultFontSize, QVariant(16.0f));
        t.insert(PFPrefsMonoFontSize, QVariant(14.0f));
        t.insert(PFPrefsDefaultEncoding, QVariant(quint32(kit::StringEncodingISOLatin1)));   // 513
        t.insert(PFPrefsDebugFrames, 0);
        t.insert(PFPrefsDisableParentView, 0);
        t.insert(PFPrefsFreshnessCheckAge, 60);
        t.insert(PFPrefsCookiePolicy, 2);
        t.insert(PFPrefsNewWindowPolicies, QVariantMap());
        t.insert(PFPrefsSelectionMode, 0);
        t.insert(PFPrefsAlwaysCheckboxMultiAffect, -1);
        t.insert(PFPrefsReloadPolicy, PFReloadPolicy_AskIfIdentical);
        t.insert(PFPrefsSearchCaseInsensitive, 1);
        t.insert(PFPrefsSearchWholeWords, 0);
        t.insert(PFPrefsSearchAsPhrase, 1);
        t.insert(PFPrefsBlockPopUpWindows, 1);
        t.insert(PFPrefsAllowWebPageUpdateChecking, 1);
        t.insert(PFPrefsUpdateServerURL, QStringLiteral("https://updates.pageforager.org"));
        t.insert(PFPrefsReachabilityHost1, QStringLiteral("www.wikipedia.org"));
        t.insert(PFPrefsReachabilityHost2, QStringLiteral("www.debian.org"));
        return t;
    }();
    return table;
}

// The flag and the instance are set independently, so both are tested; a visible panel without a
// registered instance is skipped.
void refreshVisiblePanel()
{
    if (!gPanelVisible.load())
        return;
    if (PFPreferences *panel = gSharedInstance.load())
        panel->updatePreferencesDisplay();
}

// Installed fonts with the metrics of the families that the defaults and
// older documents name, first choice first.
struct FontStandIn
{
    const char *family;
    const char *standIns[2];
};
// Family names are in lower case because resolvedFontFamily() lowers the name it looks up; an
// entry with a capital letter would never match.
constexpr FontStandIn kFontStandIns[] = {
    {"helvetica", {"Liberation Sans", "DejaVu Sans"}},
    {"arial", {"Liberation Sans", "DejaVu Sans"}},
    {"times", {"Liberation Serif", "DejaVu Serif"}},
    {"times new roman", {"Liberation Serif", "DejaVu Serif"}},
    {"courier", {"Liberation Mono", "DejaVu Sans Mono"}},
    {"courier new", {"Liberation Mono", "DejaVu Sans Mono"}},
    {"monaco", {"DejaVu Sans Mono", "Liberation Mono"}},
};

// Teaches QFont the same stand-ins, so a QFont made anywhere from one of
// these names gets the same face.
void installFontSubstitutions()
{
    // QFont's substitution table is shared by the whole process, so filling it once is enough,
    // however often a font is resolved.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const FontStandIn &entry : kFontStandIns) {
            QStringList list;
            for (const char *standIn : entry.standIns)
                list << QString::fromLatin1(standIn);
            QFont::insertSubstitutions(QString::fromLatin1(entry.family), list);
        }
    });
}

// QFontDatabase needs a QGuiApplication. Without one each family counts as not installed, so call
// validatePreferences() only once that object exists, or it puts the built-in fonts in place of
// the stored ones.
bool familyIsInstalled(const QString &family)
{
    if (family.isEmpty() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    return QFontDatabase::hasFamily(family);
}

} // namespace

PFPreferences::PFPreferences() = default;

PFPreferences::~PFPreferences()
{
    PFPreferences *self = this;
    // Clears the registration only if it still points to this object, so destroying an old
    // instance leaves a newer one registered. The local copy is needed because a failed exchange
    // writes the current pointer into it.
    gSharedInstance.compare_exchange_strong(self, nullptr);
}

QVariant PFPreferences::defaultForKey(const QString &key)
{
    return builtInDefaults().value(key);
}

QVariantMap PFPreferences::defaultsTable()
{
    return builtInDefaults();
}

// An invalid QVariant comes back when neither the store nor the table knows the key.
QVariant PFPreferences::objectForKey(const QString &key)
{
    const QVariant stored = store().objectForKey(key);
    return stored.isValid() ? stored : defaultForKey(key);
}

// A stored value that is no number gives kMissingInteger, not the built-in value, since the table
// is consulted only when nothing is stored. Numbers beyond 32 bits are clamped.
qint32 PFPreferences::integerForKey(const QString &key)
{
    const auto value = kit::UserDefaults::integerValueOf(objectForKey(key));
    if (!value)
        return kMissingInteger;
    return qint32(std::clamp<qint64>(*value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

float PFPreferences::floatForKey(const QString &key)
{
    const auto value = kit::UserDefaults::doubleValueOf(objectForKey(key));
    return value ? float(*value) : kMissingFloat;
}

// A stored value follows the store's own rules for booleans. The built-in ones are integers, and
// any number but 0 counts as true.
bool PFPreferences::boolForKey(const QString &key)
{
    const QVariant stored = store().objectForKey(key);
    if (stored.isValid())
        return kit::UserDefaults::boolValueOf(stored);
    const auto fallback = kit::UserDefaults::integerValueOf(defaultForKey(key));
    return fallback && *fallback != 0;
}

// Each call writes through to the store at once, so a series of settings costs one synchronize()
// and perhaps one panel refresh apiece.
void PFPreferences::setObject(const QVariant &value, const QString &key)
{
    store().setObject(value, key);
    store().synchronize();
    refreshVisiblePanel();
}

void PFPreferences::setInteger(qint32 value, const QString &key)
{
    setObject(QVariant(value), key);
}

void PFPreferences::setFloat(float value, const QString &key)
{
    setObject(QVariant(value), key);
}

// Stored as 1 or 0, the same form as the flags in the built-in table, so integerForKey() can read
// it too.
void PFPreferences::setBool(bool value, const QString &key)
{
    setInteger(value ? 1 : 0, key);
}

QString PFPreferences::userAgentString()
{
    static const QString agent = [] {
        // The web engine in use reports this WebKit version in its own
        // user-agent string.
        const QString engine = QStringLiteral("/537.36");
        // Read at the first call and then fixed, so the application version must be set before.
        // Version "2.0" adds "/2.0" after the application's name; an empty version adds nothing,
        // not even the slash.
        const QString version = QCoreApplication::applicationVersion();
        const QString application = version.isEmpty() ? QString() : QStringLiteral("/") + version;
        return QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit%1 (KHTML, like Gecko) Pageforager%2 (like Safari)")
            .arg(engine, application);
    }();
    return agent;
}

// The built-in table has no entry for this key, so the answer is false until a value is stored.
bool PFPreferences::advancedFeaturesEnabled()
{
    return boolForKey(PFPrefsEnableAdvancedFeatures);
}

PFPreferences *PFPreferences::sharedInstance()
{
    return gSharedInstance.load();
}

void PFPreferences::setSharedInstance(PFPreferences *instance)
{
    gSharedInstance.store(instance);
}

void PFPreferences::setPanelVisible(bool visible)
{
    gPanelVisible.store(visible);
}

bool PFPreferences::isPanelVisible()
{
    return gPanelVisible.load();
}

bool PFPreferences::allowWebPageUpdateChecking() const
{
    return boolForKey(PFPrefsAllowWebPageUpdateChecking);
}

void PFPreferences::validatePreferences()
{
    // Name and size are judged and replaced as a pair: a bad size also resets a good name. A name
    // that is no string becomes empty, which familyIsInstalled() refuses.
    const auto checkFont = [](const QString &nameKey, const QString &sizeKey) {
        const QVariant family = objectForKey(nameKey);
        const QString name = family.typeId() == QMetaType::QString ? family.toString() : QString();
        if (!canMakeFont(name, floatForKey(sizeKey))) {
            setObject(defaultForKey(nameKey), nameKey);
            setObject(defaultForKey(sizeKey), sizeKey);
        }
    };
    checkFont(PFPrefsDefaultFontName, PFPrefsDefaultFontSize);
    checkFont(PFPrefsMonoFontName, PFPrefsMonoFontSize);

    // The range is tested before the cast, because 4294967809 cut to 32 bits would be 513, a valid
    // encoding.
    const auto encoding = kit::UserDefaults::integerValueOf(objectForKey(PFPrefsDefaultEncoding));
    if (!encoding || *encoding < 0 || *encoding > 0xFFFFFFFFLL
        || !kit::isEncodingAvailable(kit::StringEncoding(*encoding)))
        setObject(defaultForKey(PFPrefsDefaultEncoding), PFPrefsDefaultEncoding);
}

void PFPreferences::updatePreferencesDisplay()
{
}

QString PFPreferences::resolvedFontFamily(const QString &family)
{
    installFontSubstitutions();
    if (familyIsInstalled(family))
        return family;
    const QString lower = family.trimmed().toLower();
    for (const FontStandIn &entry : kFontStandIns) {
        if (lower != QLatin1String(entry.family))
            continue;
        for (const char *standIn : entry.standIns) {
            const QString candidate = QString::fromLatin1(standIn);
            if (familyIsInstalled(candidate))
                return candidate;
        }
    }
    return family;
}

bool PFPreferences::canMakeFont(const QString &family, double pointSize)
{
    // The isfinite() test is needed for NaN, which fails both comparisons and would otherwise pass
    // as a usable size.
    if (!std::isfinite(pointSize) || pointSize <= 0.0 || pointSize > 10000.0)
        return false;
    return familyIsInstalled(resolvedFontFamily(family));
}

// Gives a font in any case: a size that is not finite or not positive is left out and QFont's
// default size stays. Ask canMakeFont() first when the family must really exist.
QFont PFPreferences::fontWithFamily(const QString &family, double pointSize)
{
    QFont font(resolvedFontFamily(family));
    if (std::isfinite(pointSize) && pointSize > 0.0)
        font.setPointSizeF(pointSize);
    return font;
}

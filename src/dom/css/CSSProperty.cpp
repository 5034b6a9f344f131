/*
 * Maps CSS property names to the classes that implement them and supplies the common behaviour of
 * property objects. A name is turned into a class name, looked up in a registry under one lock and
 * remembered in a holder, together with a shared initial property where the class permits one. The
 * factories then let the class make an object and have it parse its text, or reset it to its
 * initial value. Subclasses supply the specifics by overriding the hooks, most of which do nothing
 * here. URL values are brought to one escaped form before they are resolved against a property's
 * base URL.
 */
#include "dom/css/CSSProperty.h"

#include "dom/css/CSSScanner.h"

#include <QDebug>
#include <QStringDecoder>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

// ---------------------------------------------------------------- the registry

// The process-wide registry: property name to holder, the table of property
// classes by class name, the snapshot of longhands and the names without a
// class. One lock guards all of it; it is made before the program's entry
// (below) and never freed, so threads still parsing at exit are safe.
struct CSSPropertyRegistry
{
    // Recursive, so that a class's resetToInitial may itself ask the registry
    // while its shared initial property is being made.
    std::recursive_mutex lock;
    // Names without a class are held here too, with a null class in their holder, so that asking
    // again is a plain lookup.
    QHash<QString, PropertyClassHolder *> registeredProperties;   // only grows
    // The class objects are not owned, so whatever is registered must live as long as the
    // registry.
    QHash<QString, const CSSPropertyClass *> classesByName;
    bool builtInsRegistered = false;
    std::shared_ptr<const CSSRegisteredPropertyClasses> snapshot;
    // Starts at -1, which no table size equals, so the first request builds a snapshot.
    qsizetype snapshotCount = -1;
    // Absent until the first name is counted, and again after releaseUnimplementedProperties.
    std::optional<QHash<QString, quint32>> notImplemented;
    // Names without a class that are remembered; pages choose such names
    // freely, so only so many are kept (later misses are looked up again).
    qsizetype rememberedMisses = 0;
    static constexpr qsizetype kMaxRememberedMisses = 4096;
    // Names that resolve to a class are bounded as well: the naming rule drops
    // characters, so «font-size» followed by any run of non-ASCII letters
    // names the same class under ever new names.
    static constexpr qsizetype kMaxRegisteredNames = 8192;

    static CSSPropertyRegistry &shared()
    {
        static CSSPropertyRegistry *registry = new CSSPropertyRegistry;
        return *registry;
    }

    // Under the lock.
    void ensureBuiltIns()
    {
        if (builtInsRegistered)
            return;
        // The flag is set before registration starts. Registering may look up names on the same
        // thread, which the recursive lock lets through, and a flag set afterwards would start the
        // registration again without end.
        builtInsRegistered = true;
        CSSPropertyClass::registerBuiltInClasses();
    }
};

namespace {

// Creates the registry and its lock before main() runs.
const bool sRegistryMade = (CSSPropertyRegistry::shared(), true);

// Atomic because constructors on several threads draw from it without the registry lock. The first
// property gets 1.
std::atomic<quint32> sCreationOrder{0};

} // namespace

void CSSPropertyClass::registerClass(const CSSPropertyClass &propertyClass)
{
    CSSPropertyRegistry &registry = CSSPropertyRegistry::shared();
    std::lock_guard<std::recursive_mutex> guard(registry.lock);
    // The first class registered under a name stays, and a later one with the same name is
    // ignored.
    if (!registry.classesByName.contains(propertyClass.className()))
        registry.classesByName.insert(propertyClass.className(), &propertyClass);
}

const CSSPropertyClass *CSSPropertyClass::classNamed(const QString &className)
{
    CSSPropertyRegistry &registry = CSSPropertyRegistry::shared();
    std::lock_guard<std::recursive_mutex> guard(registry.lock);
    registry.ensureBuiltIns();
    return registry.classesByName.value(className);
}

// «font-size» becomes «CSSProperty_font_size»: hyphens turn into underscores, ASCII letters,
// digits and underscores stay as they are, and other characters are dropped. A name with nothing
// left after that gives a null string, not the bare prefix.
QString CSSProperty::classNameForProperty(const QString &name)
{
    if (name.isEmpty())
        return QString();
    QString className = QStringLiteral("CSSProperty_");
    const qsizetype prefix = className.size();
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'-')
            className.append(u'_');
        else if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_')
            className.append(c);
    }
    if (className.size() == prefix)
        return QString();
    return className;
}

bool CSSProperty::classIsProperPropertyClass(const CSSPropertyClass *propertyClass)
{
    return propertyClass && (propertyClass->isLonghand() || propertyClass->isShorthand());
}

// Answers from the name's holder if there is one. Otherwise it resolves the class, notes a miss,
// and stores a holder as long as the limits allow. The lock is held throughout, so two threads
// can't make two holders for one name.
const CSSPropertyClass *CSSProperty::classForProperty(const QString &name)
{
    if (name.isNull())
        return nullptr;
    CSSPropertyRegistry &registry = CSSPropertyRegistry::shared();
    std::lock_guard<std::recursive_mutex> guard(registry.lock);
    // A holder with a null class is a remembered miss and ends the search here as well.
    if (const PropertyClassHolder *holder = registry.registeredProperties.value(name))
        return holder->mPropertyClass;

    // Registering the built-in classes may look names up itself (this one
    // included): ask again afterwards, so that a name never gets two holders.
    if (!registry.builtInsRegistered) {
        registry.ensureBuiltIns();
        if (const PropertyClassHolder *holder = registry.registeredProperties.value(name))
            return holder->mPropertyClass;
    }

    const CSSPropertyClass *propertyClass = nullptr;
    const QString className = classNameForProperty(name);
    if (!className.isEmpty())
        propertyClass = registry.classesByName.value(className);
    if (propertyClass) {
        // The class found by name may hand over to another one. The result has to be a longhand or
        // a shorthand, otherwise the name counts as having no class.
        propertyClass = propertyClass->resolvedClassForPropertyClass(propertyClass);
        if (!classIsProperPropertyClass(propertyClass))
            propertyClass = nullptr;
    }
    if (!propertyClass) {
        // Beyond the limit a miss leaves no holder and no count, so the tables stop growing
        // however many unknown names pages use.
        if (registry.rememberedMisses >= CSSPropertyRegistry::kMaxRememberedMisses)
            return nullptr;
        ++registry.rememberedMisses;
        if (!name.isEmpty()) {
            if (!registry.notImplemented)
                registry.notImplemented.emplace();
            // A remembered name gets here once, since later lookups end at its holder. Further
            // uses are counted through addUnimplementedProperty.
            ++(*registry.notImplemented)[name];
        }
    }

    if (registry.registeredProperties.size() >= CSSPropertyRegistry::kMaxRegisteredNames)
        return propertyClass;   // answered, not remembered

    // The holder is in the registry before the shared initial property is
    // made, so that a class whose resetToInitial asks for its own name finds it.
    auto *holder = new PropertyClassHolder;   // lives until the process ends
    holder->mPropertyClass = propertyClass;
    registry.registeredProperties.insert(name, holder);
    // A shared initial property is made just for longhands whose initial value does not vary. For
    // other names the holder's pointer stays null.
    if (propertyClass && propertyClass->isLonghand() && propertyClass->initialPropertyIsAlwaysTheSame()) {
        std::shared_ptr<CSSProperty> initial = propertyClass->makeProperty(name, QString(), kCSSOriginUserAgent);
        initial->resetToInitial();
        // Stored after the reset is complete, so a nested lookup during resetToInitial sees a null
        // pointer and not a half-made property.
        holder->mImmutableInitialProperty = std::move(initial);
    }
    return propertyClass;
}

// Counts classes, not names: several property names may lead to the same class.
qsizetype CSSProperty::registeredClassCount()
{
    CSSPropertyRegistry &registry = CSSPropertyRegistry::shared();
    std::lock_guard<std::recursive_mutex> guard(registry.lock);
    registry.ensureBuiltIns();
    return registry.classesByName.size();
}

// Called for its effect on the registry, which is to give the name a holder before the next
// snapshot is taken.
void CSSProperty::registerPropertyClassForProperty(const QString &name)
{
    classForProperty(name);
}

// Returns an immutable map of the longhand names looked up so far. It does not register the
// built-in classes itself, so a name that nobody has asked for is missing from it. Callers can
// walk the map without the lock, because a later change makes a new map and leaves theirs alone.
std::shared_ptr<const CSSRegisteredPropertyClasses> CSSProperty::registeredPropertyClasses()
{
    CSSPropertyRegistry &registry = CSSPropertyRegistry::shared();
    std::lock_guard<std::recursive_mutex> guard(registry.lock);
    try {
        // Names are added and not removed, so an equal count means equal contents. The count
        // covers shorthands and misses too, so such a name also leads to a new snapshot.
        if (registry.registeredProperties.size() != registry.snapshotCount || !registry.snapshot) {
            registry.snapshotCount = registry.registeredProperties.size();
            auto snapshot = std::make_shared<CSSRegisteredPropertyClasses>();
            for (auto it = registry.registeredProperties.constBegin(); it != registry.registeredProperties.constEnd();
                 ++it) {
                const CSSPropertyClass *propertyClass = it.value()->mPropertyClass;
                if (propertyClass && propertyClass->isLonghand())
                    snapshot->insert(it.key(), it.value());
            }
            // Holders of the previous snapshot stay valid: the snapshot is shared.
            registry.snapshot = std::move(snapshot);
        }
    } catch (...) {
        // Whatever snapshot is recorded stands; the lock is released by the guard.
    }
    // Callers get an empty map instead of null when no snapshot could be made.
    return registry.snapshot ? registry.snapshot : std::make_shared<const CSSRegisteredPropertyClasses>();
}

CSSPropertyRef CSSProperty::sharedInitialPropertyForName(const QString &name)
{
    // The lookup comes first for its side effect: it creates the holder and, where permitted, the
    // initial property read below.
    if (!classForProperty(name))
        return nullptr;
    CSSPropertyRegistry &registry = CSSPropertyRegistry::shared();
    std::lock_guard<std::recursive_mutex> guard(registry.lock);
    const PropertyClassHolder *holder = registry.registeredProperties.value(name);
    // Null also comes back for a known class when the name table was full and the name got no
    // holder, or when the class's initial value varies.
    return holder ? holder->mImmutableInitialProperty : nullptr;
}

// Adds to the count without looking the name up, so it neither creates a holder nor uses up the
// allowance for remembered misses.
void CSSProperty::addUnimplementedProperty(const QString &name)
{
    if (name.isEmpty())
        return;
    CSSPropertyRegistry &registry = CSSPropertyRegistry::shared();
    std::lock_guard<std::recursive_mutex> guard(registry.lock);
    if (!registry.notImplemented)
        registry.notImplemented.emplace();
    ++(*registry.notImplemented)[name];
}

QHash<QString, quint32> CSSProperty::unimplementedProperties()
{
    CSSPropertyRegistry &registry = CSSPropertyRegistry::shared();
    std::lock_guard<std::recursive_mutex> guard(registry.lock);
    // The caller gets its own copy of the table, which it can read after the lock is released.
    return registry.notImplemented.value_or(QHash<QString, quint32>());
}

void CSSProperty::printUnimplementedProperties()
{
    const QHash<QString, quint32> names = unimplementedProperties();
    if (names.isEmpty())
        return;
    QStringList lines;
    for (auto it = names.constBegin(); it != names.constEnd(); ++it)
        lines << QStringLiteral("%1 = %2").arg(it.key()).arg(it.value());
    // Hash order is arbitrary, so the lines are sorted to make two printouts comparable.
    lines.sort();
    qInfo().noquote() << QStringLiteral("Unimplemented CSS properties: {%1}").arg(lines.join(QStringLiteral("; ")));
}

void CSSProperty::releaseUnimplementedProperties()
{
    CSSPropertyRegistry &registry = CSSPropertyRegistry::shared();
    std::lock_guard<std::recursive_mutex> guard(registry.lock);
    // Just the counts go. Holders of unknown names stay, so looking such a name up again does not
    // count it anew.
    registry.notImplemented.reset();
}

// ---------------------------------------------------------------- factories

CSSPropertyRef CSSProperty::propertyWithName(const QString &name, const QString &value, int origin)
{
    if (name.isNull() || value.isNull())
        return nullptr;
    const CSSPropertyClass *propertyClass = classForProperty(name);
    // A shorthand has no single property object, so it gives null here. Callers that accept
    // shorthands go through longhandPropertiesForProperty.
    if (!propertyClass || !propertyClass->isLonghand())
        return nullptr;
    std::shared_ptr<CSSProperty> property = propertyClass->makeProperty(name, value, origin);
    // A value the class can't parse gives null, and the half-filled object is discarded.
    if (!property->parseEntirety())
        return nullptr;
    return property;
}

// Makes a fresh object that the caller may still change, unlike the shared initial property of the
// registry. It carries the origin passed in.
std::shared_ptr<CSSProperty> CSSProperty::newInitialPropertyWithName(const QString &name, int origin)
{
    if (name.isNull())
        return nullptr;
    const CSSPropertyClass *propertyClass = classForProperty(name);
    if (!propertyClass || !propertyClass->isLonghand())
        return nullptr;
    std::shared_ptr<CSSProperty> property = propertyClass->makeProperty(name, QString(), origin);
    property->resetToInitial();
    return property;
}

CSSPropertyRef CSSProperty::initialPropertyWithName(const QString &name, int origin)
{
    return newInitialPropertyWithName(name, origin);
}

// The entry for parsed declarations. The class decides how the value is split, and a name without
// a class gives no dictionary.
std::optional<CSSPropertyDictionary> CSSProperty::longhandPropertiesForProperty(const QString &name,
                                                                                const QString &value, int origin)
{
    if (name.isNull() || value.isNull())
        return std::nullopt;
    const CSSPropertyClass *propertyClass = classForProperty(name);
    if (!propertyClass)
        return std::nullopt;
    return propertyClass->longhandPropertyDictionaryForProperty(name, value, origin);
}

// The plain case of one longhand: the dictionary holds that single property, or there is none at
// all if the value does not parse.
std::optional<CSSPropertyDictionary> CSSProperty::longhandPropertyDictionaryForProperty(const QString &name,
                                                                                        const QString &value,
                                                                                        int origin)
{
    CSSPropertyRef property = propertyWithName(name, value, origin);
    if (!property)
        return std::nullopt;
    CSSPropertyDictionary dictionary;
    dictionary.addProperty(property);
    return dictionary;
}

// Asks the longhand classes that map HTML attributes for their properties and merges the answers.
// Which names are asked depends on the snapshot, so names must have been looked up before to take
// part.
std::optional<CSSPropertyDictionary> CSSProperty::propertiesFromHTMLAttributesForElement(const HTMLElementNode *element)
{
    if (!element)
        return std::nullopt;
    const std::shared_ptr<const CSSRegisteredPropertyClasses> longhands = registeredPropertyClasses();
    // The longhands whose classes map attributes at all, in the snapshot's
    // order, listed once per snapshot and thread.
    thread_local std::shared_ptr<const CSSRegisteredPropertyClasses> listed;
    thread_local std::vector<std::pair<QString, const CSSPropertyClass *>> mapping;
    // Comparing pointers is enough because a snapshot is not altered once published. Keeping the
    // old one in «listed» also prevents a new snapshot from being allocated at its address and
    // passing for it.
    if (listed != longhands) {
        mapping.clear();
        for (auto it = longhands->constBegin(); it != longhands->constEnd(); ++it) {
            if (it.value()->mPropertyClass->mapsHTMLAttributes())
                mapping.emplace_back(it.key(), it.value()->mPropertyClass);
        }
        listed = longhands;
    }
    CSSPropertyDictionary result;
    for (const auto &[name, propertyClass] : mapping) {
        const std::optional<CSSPropertyDictionary> part =
            propertyClass->propertyDictionaryFromHTMLAttributesForElement(element, name);
        if (part)
            result.merge(*part);
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

QString CSSProperty::originDescription(int origin)
{
    switch (origin) {
    case kCSSOriginUserAgent: return QStringLiteral("User Agent");
    case kCSSOriginUserSheet: return QStringLiteral("User Sheet");
    case kCSSOriginHTMLAttribute: return QStringLiteral("HTML Attribute");
    case kCSSOriginAuthor: return QStringLiteral("Author");
    default: return QStringLiteral("UNKNOWN");
    }
}

// ---------------------------------------------------------------- instances

CSSProperty::CSSProperty(const QString &name, const QString &value, int origin)
    : mName(name),
      mValueString(value),
      mOrigin(origin),
      mCreationOrder(++sCreationOrder),
      mNameKey(CSSPropertyNameKeys::keyForName(name))
{
}

CSSProperty::~CSSProperty() = default;

// Reads the value in the order keyword or specifics, then «!important». For «red !important» the
// class reads «red», and the mark is looked for where it stopped. Failure of the specifics is the
// one case that returns false.
bool CSSProperty::parseEntirety()
{
    CSSScanner scanner(mValueString);
    scanner.skipWhitespace();
    if (scanner.scan_inherit()) {
        // No specifics are read for inherit, so the object's own value means nothing while this
        // flag is set.
        mInherited = true;
    } else if (scanner.scan_initial()) {
        resetToInitial();
    } else {
        scanner.skipWhitespace();
        if (!parseSpecificsWithScanner(scanner))
            return false;
    }
    scanner.skipWhitespace();
    if (scanner.scan_important())
        mImportant = true;
    return true;
}

// Narrows mValueString to the part the class consumed. If reading starts at 1 in « red !important»
// and stops at 4, the stored text is «red». An override of the Self method must therefore leave
// the scanner just behind its value.
bool CSSProperty::parseSpecificsWithScanner(CSSScanner &scanner)
{
    const qsizetype start = scanner.scanLocation();
    if (!parseSpecificsWithScannerSelf(scanner))
        return false;
    // The end is kept between start and the text's length. A negative length would make mid()
    // return the whole rest of the text.
    const qsizetype end = std::max(start, std::min(scanner.scanLocation(), scanner.length()));
    mValueString = scanner.string().mid(start, end - start);
    return true;
}

void CSSProperty::resetToInitial()
{
}

bool CSSProperty::parseSpecificsWithScannerSelf(CSSScanner &)
{
    return true;
}

QStringList CSSProperty::keysOfSiblingPropertiesNeededToCompute() const
{
    // Names none by default. A class whose computed value depends on other properties lists them
    // in its override.
    return {};
}

QString CSSProperty::initialDescription() const
{
    return QStringLiteral("INITIAL");
}

QString CSSProperty::valueDescription() const
{
    return initialDescription();
}

QString CSSProperty::description() const
{
    QString value;
    if (mInherited) {
        value = QStringLiteral("inherit");
    } else {
        value = valueDescription();
        // A class with nothing to say about its value falls back to the text it was parsed from.
        if (value.isEmpty())
            value = mValueString;
    }
    if (mImportant)
        value += QStringLiteral(" !important");
    // The three strings are passed in one arg() call, so a «%1» inside a value is printed as it is
    // and not taken for a placeholder.
    return QStringLiteral("%1:%2; (Origin - %3)").arg(mName, value, originDescription(mOrigin));
}

void CSSProperty::setSpecificsFrom(const CSSProperty &)
{
}

// Copies the value, inheritance and importance, but keeps this object's own name, origin and
// creation order.
void CSSProperty::setValueFrom(const CSSProperty &other)
{
    // The exact types must match, so that an override of setSpecificsFrom can rely on being given
    // its own class.
    if (&other == this || typeid(other) != typeid(*this))
        return;
    mInherited = other.mInherited;
    mImportant = other.mImportant;
    mValueString = other.mValueString;
    // An inherited value has no specifics worth copying.
    if (!mInherited)
        setSpecificsFrom(other);
}

CSSPropertyRef CSSProperty::computedPropertyWithSiblingProperties(const CSSPropertyDictionary &,
                                                                  const CSSPropertyDictionary *) const
{
    // Needs no computing, so the same object is returned without a copy. It must already be owned
    // by a shared pointer, otherwise shared_from_this throws.
    return shared_from_this();
}

CSSPropertyRef CSSProperty::computedPropertyForElement(const HTMLElementNode *,
                                                       const CSSPropertyDictionary &siblingProperties,
                                                       const CSSPropertyDictionary *parentProperties) const
{
    // The element is ignored by default. A class that needs it overrides this method, and others
    // need just the sibling form.
    return computedPropertyWithSiblingProperties(siblingProperties, parentProperties);
}

// The parser calls this on the properties it is about to store. A class that holds URLs has to
// keep the base and return it from baseURL, otherwise relative URLs stay relative.
void CSSProperty::setBaseURL(const QUrl &)
{
}

QUrl CSSProperty::baseURL() const
{
    return QUrl();
}

bool CSSProperty::mightNeedComputing() const
{
    // Agrees with the default computing methods, which return the property itself. A class that
    // overrides those has to override this as well.
    return false;
}

namespace {

// Percent escapes replaced by their bytes, read as UTF-8; none when an escape
// is malformed or the bytes are not UTF-8.
std::optional<QString> replacingPercentEscapes(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes.append(utf8[i]);
            continue;
        }
        // Two digits must follow the percent sign. In «%4» the index i + 2 is 2 and the size is 2,
        // so the escape is cut short and the whole text is refused.
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const int high = CharacterToNumber(char16_t(uchar(utf8[i + 1])), true);
        const int low = CharacterToNumber(char16_t(uchar(utf8[i + 2])), true);
        if (high < 0 || low < 0)
            return std::nullopt;
        // «%41» gives 4 * 16 + 1 = 65, the letter A. Skipping 2 here and 1 in the loop header
        // moves past the three characters.
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    // Decoding waits until the bytes are complete, because one character may span several escapes:
    // «%C3%A9» is a single é.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// UTF-8, with every byte escaped that may not stand in a URL as it is: controls,
// space, non-ASCII and " < > \ ^ ` { | } and %. Reserved characters stay.
QString addingPercentEscapes(const QString &text)
{
    static const QByteArray legal = QByteArrayLiteral("-._~:/?#[]@!$&'()*+,;=");
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        // Works on UTF-8 bytes, so a space becomes «%20» and é becomes «%C3%A9». The percent sign
        // is not among the legal characters and becomes «%25», so the input must have been
        // unescaped before.
        const uchar c = uchar(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || legal.contains(char(c)))
            out.append(QChar(c));
        else
            out.append(QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper());
    }
    return out;
}

} // namespace

// Unescapes first and escapes again, so text that mixes both spellings ends in one form: «a%20b
// c.png» becomes «a b c.png» and then «a%20b%20c.png». Escaping directly would turn the existing
// «%20» into «%2520».
std::optional<QUrl> CSSProperty::standardizedURLForString(const QString &text) const
{
    if (text.isNull())
        return std::nullopt;
    const std::optional<QString> unescaped = replacingPercentEscapes(text);
    if (!unescaped)
        return std::nullopt;
    const QUrl relative(addingPercentEscapes(*unescaped), QUrl::StrictMode);
    if (!relative.isValid())
        return std::nullopt;
    const QUrl base = baseURL();
    // Without a usable base the URL is returned as written, so the caller may receive a relative
    // one.
    QUrl url = base.isValid() && !base.isEmpty() ? base.resolved(relative) : relative;
    return url.adjusted(QUrl::NormalizePathSegments);
}

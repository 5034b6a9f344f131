/*
 * Reads a keyed archive back into QVariants and objects, decoding an entry of "$objects" when
 * something first refers to it. The constructor checks the outer dictionary; a decode call then
 * looks its key up in the current context, and objectAt and decodeAt follow the reference to a
 * plain value, a registered factory or a built-in family. Two kinds of number are passed about:
 * positions in the property list, as the view gives them, and indexes into "$objects", as UIDs
 * hold them. The first error is kept while decoding goes on, so check it even when a result comes
 * back.
 */
#include "kit/archive/KeyedUnarchiver.h"

#include "kit/archive/ArchiveClassNames.h"
#include "kit/plist/BinaryPropertyListView.h"
#include "kit/plist/PropertyList.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QMutex>
#include <QTimeZone>
#include <QUrl>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace kit {

using namespace archive_names;

namespace {

constexpr double kReferenceDateOffset = 978307200.0;

// Process-wide table of factories. The mutex covers each access, so classes can be registered on
// one thread while another decodes.
struct Registry {
    QMutex mutex;
    QHash<QString, KeyedUnarchiver::Factory> factories;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

// Returns a copy, so the lock is not held while a factory runs. An unknown name gives an empty
// factory, which tests false.
KeyedUnarchiver::Factory factoryFor(const QString &className)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.factories.value(className);
}

using Kind = BinaryPropertyListView::Kind;

// No object: what an absent value or an invalid archive refers to.
constexpr quint64 kNoRef = ~quint64(0);

enum class Family { None, String, Data, Date, Url, Array, Dictionary, Null };

// Maps the class names that are decoded without a factory. Mutable and immutable variants give the
// same result, and sets come back as lists in their stored order.
Family familyOf(const QString &className)
{
    static const QHash<QString, Family> families = {
        {QStringLiteral("NSString"), Family::String},
        {QStringLiteral("NSMutableString"), Family::String},
        {QStringLiteral("NSData"), Family::Data},
        {QStringLiteral("NSMutableData"), Family::Data},
        {QStringLiteral("NSDate"), Family::Date},
        {QStringLiteral("NSURL"), Family::Url},
        {QStringLiteral("NSArray"), Family::Array},
        {QStringLiteral("NSMutableArray"), Family::Array},
        {QStringLiteral("NSSet"), Family::Array},
        {QStringLiteral("NSMutableSet"), Family::Array},
        {QStringLiteral("NSOrderedSet"), Family::Array},
        {QStringLiteral("NSMutableOrderedSet"), Family::Array},
        {QStringLiteral("NSDictionary"), Family::Dictionary},
        {QStringLiteral("NSMutableDictionary"), Family::Dictionary},
        {QStringLiteral("NSNull"), Family::Null},
    };
    return families.value(className, Family::None);
}

} // namespace

// The state of one archive being read. The vectors states and results run parallel to "$objects";
// an entry starts Unseen and ends Done or Failed once it has been decoded.
class KeyedUnarchiver::Private
{
public:
    // DecodingObject already has a result and can be referred to from inside itself. DecodingValue
    // has none until its contents are complete, so a reference back to it is an error.
    enum class State : uchar { Unseen, DecodingObject, DecodingValue, Done, Failed };

    // The archived object whose keys are being read: its dictionary in the
    // property list.
    struct Context {
        quint64 dictionary = kNoRef;
        int positional = 0;
    };

    explicit Private(const QByteArray &bytes) : view(bytes, PropertyList::kMaxNestingDepth) {}

    Context &current() { return contexts.back(); }
    void fail(Error code, const QString &message)
    {
        if (error.isEmpty()) {
            error = message;
            errorCode = code;
            errorIndex = currentIndex;
        }
    }
    QString nextPositionalKey() { return positionalKey(current().positional++); }

    // The value under `key` of the object being decoded, or kNoRef.
    template <class Key>
    quint64 valueForKey(quint64 dictionary, const Key &key) const
    {
        quint64 ref = kNoRef;
        return view.find(dictionary, key, &ref) ? ref : kNoRef;
    }
    quint64 currentValue(const QString &key) const { return valueForKey(contexts.back().dictionary, key); }
    // A plain value as the property list holds it: leaves as QVariant,
    // arrays and dictionaries (never a value of a keyed archive's fields)
    // as nothing.
    QVariant plainValue(quint64 ref) const { return view.value(ref); }

    // Takes a position in the property list that must hold a UID, while decodeAt takes the index
    // inside that UID, already checked against objectCount.
    QVariant objectAt(quint64 reference);
    QVariant decodeAt(qsizetype index);
    QVariant decodeBuiltIn(Family family, const QString &className, quint64 object);
    QVariant decodeArchivable(qsizetype index, const QString &className, const Factory &factory, quint64 object);
    bool className(quint64 object, QString *name);
    std::vector<quint64> referenceList(quint64 object, QLatin1StringView listKey, const QString &itemPrefix);

    // Typed reads of a primitive value in the current object.
    bool numberForKey(const QString &key, double *real, qint64 *integer, bool *isReal);

    KeyedUnarchiver *q = nullptr;
    BinaryPropertyListView view;
    bool valid = false;
    quint64 objects = kNoRef;   // the "$objects" array
    qsizetype objectCount = 0;
    std::vector<State> states;
    std::vector<QVariant> results;
    std::vector<Context> contexts;   // the first is the top level
    QHash<QString, QString> substitutes;
    // Class names and their factories, looked up once per class
    // description rather than once per object.
    QHash<quint64, QString> classNames;
    QHash<QString, Factory> factories;
    // Unset accepts every registered class; an empty set accepts none.
    std::optional<QSet<QString>> allowed;
    int depth = 0;
    qint64 currentIndex = -1;   // the object being decoded; -1 at the top level
    QString error;
    Error errorCode = Error::None;
    qint64 errorIndex = -1;
};

// Finds the class name of an archived object through its "$class" reference; false means an error
// has been recorded. The cache is keyed by the index of the description, so a thousand objects of
// one class check and read it once.
bool KeyedUnarchiver::Private::className(quint64 object, QString *name)
{
    const quint64 classRef = valueForKey(object, QLatin1StringView("$class"));
    if (view.kind(classRef) != Kind::UID) {
        fail(Error::NoClass, QStringLiteral("An archived object has no class."));
        return false;
    }
    const quint64 index = view.uid(classRef);
    if (const auto found = classNames.constFind(index); found != classNames.constEnd()) {
        *name = *found;
        return true;
    }
    const quint64 description = index < quint64(objectCount) ? view.element(objects, index) : kNoRef;
    if (view.kind(description) != Kind::Dictionary) {
        fail(Error::MissingClassDescription, QStringLiteral("An archived object refers to a class description that does not exist."));
        return false;
    }
    const QVariant classNameValue = plainValue(valueForKey(description, QLatin1StringView("$classname")));
    if (classNameValue.typeId() != QMetaType::QString) {
        fail(Error::NoClassName, QStringLiteral("An archived class description has no class name."));
        return false;
    }
    *name = classNameValue.toString();
    classNames.insert(index, *name);
    return true;
}

QVariant KeyedUnarchiver::Private::objectAt(quint64 reference)
{
    if (view.kind(reference) != Kind::UID) {
        fail(Error::NotAReference, QStringLiteral("An archived object reference is not a reference."));
        return {};
    }
    const quint64 index = view.uid(reference);
    // decodeAt indexes its vectors without a check, so this is the bounds test. The comparison is
    // unsigned, so huge UIDs fail too, and with an empty "$objects" even index 0 does.
    if (index >= quint64(objectCount)) {
        fail(Error::MissingObject, QStringLiteral("The archive refers to object %1, which it does not hold.").arg(index));
        return {};
    }
    return decodeAt(qsizetype(index));
}

// Decodes one entry or returns what is already known of it. An entry that is done gives the same
// result to every later reference, and one that failed gives nothing, with no second message.
// Errors do not stop the walk: a list with one bad element still comes back, with an invalid
// QVariant in that place.
QVariant KeyedUnarchiver::Private::decodeAt(qsizetype index)
{
    if (index == 0)
        return {};   // "$null"
    switch (states[size_t(index)]) {
    case State::Done:
    case State::DecodingObject:   // a reference back to an object being decoded: the same object
        return results[size_t(index)];
    case State::Failed:
        return {};
    case State::DecodingValue:
        // Lists and maps are built as values, so there is nothing yet to point to. An array at 1
        // whose "NS.objects" refers to 1 ends as a list holding one invalid QVariant, with this
        // error set.
        fail(Error::ContainsItself, QStringLiteral("An archived collection contains itself."));
        return {};
    case State::Unseen:
        break;
    }
    // The entry stays Unseen here, so a less deeply nested reference can still decode it later.
    if (depth >= kMaxNestingDepth) {
        fail(Error::NestedTooDeep, QStringLiteral("The archive is nested more than %1 levels deep.").arg(kMaxNestingDepth));
        return {};
    }
    // Restores both on every return. The saved index matters because errors raised after a nested
    // object is finished belong to the outer one again.
    struct DepthGuard {
        int &depth;
        qint64 &current;
        qint64 saved;
        DepthGuard(int &d, qint64 &c, qint64 index) : depth(d), current(c), saved(c) { ++depth; current = index; }
        ~DepthGuard() { --depth; current = saved; }
    } guard(depth, currentIndex, index);

    const quint64 stored = view.element(objects, quint64(index));
    switch (view.kind(stored)) {
    case Kind::String:
    case Kind::Integer:
    case Kind::Real:
    case Kind::Bool:
    case Kind::Data: {
        states[size_t(index)] = State::Done;
        results[size_t(index)] = plainValue(stored);
        return results[size_t(index)];
    }
    case Kind::Dictionary:
        break;
    default:
        fail(Error::UnknownKind, QStringLiteral("Archived object %1 is of a kind no object is stored as.").arg(index));
        states[size_t(index)] = State::Failed;
        return {};
    }

    QString name;
    if (!className(stored, &name)) {
        states[size_t(index)] = State::Failed;
        return {};
    }
    // One step only: with A read as B and B read as C, an object of class A is decoded as B.
    const QString decodeAs = substitutes.value(name, name);
    // An empty factory is cached too, so a class asks the shared registry once per unarchiver; one
    // registered after that is not noticed by it.
    auto known = factories.constFind(decodeAs);
    if (known == factories.constEnd())
        known = factories.insert(decodeAs, factoryFor(decodeAs));
    // A registered class comes before the built-in families, so registering NSArray replaces the
    // built-in decoding. The allowed set is matched against the substituted name, before the
    // factory runs; the built-in families are not subject to it.
    if (const Factory &factory = *known) {
        if (allowed && !allowed->contains(decodeAs)) {
            fail(Error::ClassNotAllowed,
                 QStringLiteral("The archive holds an object of class \"%1\", which is not accepted here.").arg(name));
            states[size_t(index)] = State::Failed;
            return {};
        }
        return decodeArchivable(index, decodeAs, factory, stored);
    }
    const Family family = familyOf(decodeAs);
    if (family == Family::None) {
        fail(Error::UnknownClass, QStringLiteral("The archive holds an object of class \"%1\", which cannot be decoded.").arg(name));
        states[size_t(index)] = State::Failed;
        return {};
    }
    states[size_t(index)] = State::DecodingValue;
    QVariant result = decodeBuiltIn(family, name, stored);
    // An invalid QVariant means failure, except for NSNull, whose proper result it is.
    if (!result.isValid() && family != Family::Null) {
        states[size_t(index)] = State::Failed;
        return {};
    }
    states[size_t(index)] = State::Done;
    results[size_t(index)] = result;
    return result;
}

QVariant KeyedUnarchiver::Private::decodeArchivable(qsizetype index, const QString &className,
                                                    const Factory &factory, quint64 object)
{
    // Called before any nested decoding, because the reference points into the factories hash,
    // which nested objects can grow and so move.
    const ArchivableRef made = factory();
    if (!made) {
        fail(Error::CannotMakeObject, QStringLiteral("No object of class \"%1\" could be made.").arg(className));
        states[size_t(index)] = State::Failed;
        return {};
    }
    // Recorded before its fields are read, so that references back to it
    // (cycles, or itself) resolve to this very object.
    const QVariant self = QVariant::fromValue(made);
    results[size_t(index)] = self;
    states[size_t(index)] = State::DecodingObject;
    contexts.push_back({object, 0});
    const bool ok = made->decodeWithCoder(*q);
    contexts.pop_back();
    if (!ok) {
        fail(Error::ObjectRefused, QStringLiteral("An object of class \"%1\" could not be decoded.").arg(className));
        results[size_t(index)] = QVariant();
        states[size_t(index)] = State::Failed;
        return {};
    }
    // The object may put another in its place. References met after this get the replacement,
    // while those from inside its own fields have already been given the original.
    const QVariant result = made->objectAfterDecoding(self);
    results[size_t(index)] = result;
    states[size_t(index)] = State::Done;
    return result;
}

// The references of a collection: the list under `listKey`, or the older
// form with one key per element ("NS.object.0", "NS.object.1", ...).
std::vector<quint64> KeyedUnarchiver::Private::referenceList(quint64 object, QLatin1StringView listKey,
                                                             const QString &itemPrefix)
{
    // The one-key-per-element form is tried only when there is no array under listKey. Probing is
    // bounded by the dictionary's count and stops at the first gap: with items 0, 1 and 3 present,
    // 0 and 1 are returned. An object with neither form gives an empty list.
    std::vector<quint64> result;
    const quint64 list = valueForKey(object, listKey);
    if (view.kind(list) == Kind::Array) {
        const quint64 count = view.count(list);
        result.reserve(size_t(count));
        for (quint64 i = 0; i < count; ++i)
            result.push_back(view.element(list, i));
        return result;
    }
    const quint64 size = view.count(object);
    for (quint64 i = 0; i < size; ++i) {
        const quint64 found = valueForKey(object, itemPrefix + QString::number(i));
        if (found == kNoRef)
            break;
        result.push_back(found);
    }
    return result;
}

// Decodes the classes that need no factory; a malformed object gives an invalid QVariant with an
// error recorded. The field helper follows references through objectAt, so nested values obey the
// same depth and state rules.
QVariant KeyedUnarchiver::Private::decodeBuiltIn(Family family, const QString &className, quint64 object)
{
    auto malformed = [&]() {
        fail(Error::Malformed, QStringLiteral("An archived object of class \"%1\" is malformed.").arg(className));
        return QVariant();
    };
    // A field that is either the value itself or a reference to it.
    auto field = [&](QLatin1StringView key) {
        const quint64 value = valueForKey(object, key);
        return view.kind(value) == Kind::UID ? objectAt(value) : plainValue(value);
    };
    switch (family) {
    case Family::Null:
        return {};
    case Family::String: {
        const QVariant value = field(QLatin1StringView("NS.string"));
        if (value.typeId() == QMetaType::QString)
            return value;
        const QVariant bytes = field(QLatin1StringView("NS.bytes"));
        if (bytes.typeId() == QMetaType::QByteArray)
            return QString::fromUtf8(bytes.toByteArray());
        return malformed();
    }
    case Family::Data: {
        const QVariant value = field(QLatin1StringView("NS.data"));
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        return malformed();
    }
    case Family::Date: {
        const quint64 time = valueForKey(object, QLatin1StringView("NS.time"));
        const Kind kind = view.kind(time);
        const QVariant value = plainValue(time);
        if (kind != Kind::Real && !(kind == Kind::Integer && value.typeId() == QMetaType::LongLong))
            return malformed();
        // Back to the Unix epoch: 1.5 becomes 978307201.5 and then 978307201500 ms. The limit of
        // 1e14 seconds is 1e17 ms, below the 9.2e18 a qint64 holds. Rounding, not truncation,
        // keeps a fraction stored just under a whole millisecond from losing it.
        const double seconds = value.toDouble() + kReferenceDateOffset;
        // QDateTime holds milliseconds in a qint64; keep well inside it.
        if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14)
            return malformed();
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
    }
    case Family::Url: {
        const QVariant relative = field(QLatin1StringView("NS.relative"));
        QUrl url;
        if (relative.typeId() == QMetaType::QString)
            url = QUrl(relative.toString());
        else if (relative.typeId() == QMetaType::QUrl)
            url = relative.toUrl();
        else
            return malformed();
        // The archiver writes a nil base, which leaves the URL as it is. With a base path ending
        // in "docs/", the relative part "a.txt" becomes "docs/a.txt".
        const QVariant base = field(QLatin1StringView("NS.base"));
        if (base.typeId() == QMetaType::QUrl)
            url = base.toUrl().resolved(url);
        return url;
    }
    case Family::Array: {
        const std::vector<quint64> refs =
            referenceList(object, QLatin1StringView("NS.objects"), QStringLiteral("NS.object."));
        QVariantList result;
        result.reserve(qsizetype(refs.size()));
        for (quint64 ref : refs)
            result.append(objectAt(ref));
        return result;
    }
    case Family::Dictionary: {
        const std::vector<quint64> keys = referenceList(object, QLatin1StringView("NS.keys"), QStringLiteral("NS.key."));
        const std::vector<quint64> values =
            referenceList(object, QLatin1StringView("NS.objects"), QStringLiteral("NS.object."));
        // Keys and values are paired by position, so unequal lengths leave no way to tell which
        // belong together.
        if (keys.size() != values.size())
            return malformed();
        QVariantMap result;
        for (size_t i = 0; i < keys.size(); ++i) {
            // Number and bool keys become text, 7 as "7" and true as "true", so the keys 7 and "7"
            // share one entry and the later value wins. Other keys are reported and their pair is
            // left out, the value not decoded through it.
            const QVariant key = objectAt(keys[i]);
            QString text;
            if (key.typeId() == QMetaType::QString)
                text = key.toString();
            else if (key.typeId() == QMetaType::LongLong || key.typeId() == QMetaType::Double
                     || key.typeId() == QMetaType::Bool)
                text = key.toString();
            else {
                fail(Error::KeyNotAString, QStringLiteral("An archived dictionary has a key that is not a string."));
                continue;
            }
            result.insert(text, objectAt(values[i]));
        }
        return result;
    }
    case Family::None:
        break;
    }
    return malformed();
}

// Reads a number stored inline in the current object. False covers both an absent key, which is no
// error, and a value of another type or a reference, which is. On true just one of real and
// integer has been set, and isReal says which.
bool KeyedUnarchiver::Private::numberForKey(const QString &key, double *real, qint64 *integer, bool *isReal)
{
    const quint64 ref = currentValue(key);
    if (ref == kNoRef)
        return false;
    const QVariant value = view.kind(ref) == Kind::UID ? QVariant() : plainValue(ref);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
        *integer = value.toLongLong();
        *isReal = false;
        return true;
    case QMetaType::Double:
    case QMetaType::ULongLong:   // at or above 2^63: out of range for the integer reads
        *real = value.toDouble();
        *isReal = true;
        return true;
    default:
        fail(Error::WrongValueType, QStringLiteral("The archived value for \"%1\" is not a number.").arg(key));
        return false;
    }
}

namespace {

// The bytes as a binary property list: as they are, or any other form read
// and written again in that one, so that one reader serves every form.
QByteArray binaryForm(const QByteArray &data, QString *error)
{
    if (data.startsWith("bplist00"))
        return data;
    const QVariant value = PropertyList::read(data, error);
    if (value.typeId() != QMetaType::QVariantMap)
        return {};
    return PropertyList::write(value, PropertyList::Format::Binary, error);
}

} // namespace

KeyedUnarchiver::KeyedUnarchiver(const QByteArray &data)
{
    QString readError;
    const QByteArray binary = binaryForm(data, &readError);
    d = std::make_unique<Private>(binary);
    d->q = this;
    const BinaryPropertyListView &view = d->view;
    quint64 objects = kNoRef;
    quint64 top = kNoRef;
    const quint64 root = view.top();
    if (binary.isEmpty() || !view.isValid() || view.kind(root) != Kind::Dictionary) {
        if (readError.isEmpty() && !binary.isEmpty())
            readError = view.error();
        d->fail(Error::NotAnArchive, readError.isEmpty() ? QStringLiteral("The data is not a keyed archive.") : readError);
    } else if (d->plainValue(d->valueForKey(root, QLatin1StringView("$archiver"))).toString() != archiverName()
               || !view.find(root, QLatin1StringView("$objects"), &objects) || view.kind(objects) != Kind::Array
               || !view.find(root, QLatin1StringView("$top"), &top) || view.kind(top) != Kind::Dictionary) {
        d->fail(Error::NotAnArchive, QStringLiteral("The data is not a keyed archive."));
    } else {
        d->valid = true;
        d->objects = objects;
        d->objectCount = qsizetype(view.count(objects));
        d->states.assign(size_t(d->objectCount), Private::State::Unseen);
        d->results.assign(size_t(d->objectCount), QVariant());
    }
    // The bottom context is needed even for an invalid archive, since reads take the last context
    // without checking that there is one.
    d->contexts.push_back({d->valid ? top : kNoRef, 0});
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

QVariant KeyedUnarchiver::unarchiveObjectWithData(const QByteArray &data, QString *error)
{
    return unarchiveObjectWithData(data, error, nullptr, nullptr);
}

// A nil root is present and gives an invalid QVariant with no error; only a missing key is
// reported here. For an invalid archive the constructor has already recorded the reason.
QVariant KeyedUnarchiver::decodeRoot()
{
    if (!isValid())
        return {};
    if (!containsValueForKey(rootKey())) {
        d->fail(Error::NoRootObject, QStringLiteral("The archive has no root object."));
        return {};
    }
    return decodeObjectForKey(rootKey());
}

// Registering a name again replaces its factory for later lookups; an unarchiver that has already
// looked the name up keeps the old one.
void KeyedUnarchiver::registerClass(const QString &className, Factory factory)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.factories.insert(className, std::move(factory));
}

bool KeyedUnarchiver::isClassRegistered(const QString &className)
{
    return bool(factoryFor(className));
}

void KeyedUnarchiver::setClassName(const QString &substitute, const QString &forClassName)
{
    d->substitutes.insert(forClassName, substitute);
}

void KeyedUnarchiver::setAllowedClasses(const QStringList &classNames)
{
    d->allowed = QSet<QString>(classNames.cbegin(), classNames.cend());
}

bool KeyedUnarchiver::isValid() const { return d->valid; }

// True for a stored nil as well, since its key holds a reference to object 0.
bool KeyedUnarchiver::containsValueForKey(const QString &key) const
{
    return d->currentValue(key) != kNoRef;
}

// An absent key gives nil and no error. A value stored inline, such as one from encodeInt64, is
// reported as not being a reference.
QVariant KeyedUnarchiver::decodeObjectForKey(const QString &key)
{
    const quint64 reference = d->currentValue(key);
    if (reference == kNoRef)
        return {};
    return d->objectAt(reference);
}

bool KeyedUnarchiver::decodeBoolForKey(const QString &key)
{
    double real = 0;
    qint64 integer = 0;
    bool isReal = false;
    if (!d->numberForKey(key, &real, &integer, &isReal))
        return false;
    return isReal ? real != 0 : integer != 0;
}

qint64 KeyedUnarchiver::decodeInt64ForKey(const QString &key)
{
    double real = 0;
    qint64 integer = 0;
    bool isReal = false;
    if (!d->numberForKey(key, &real, &integer, &isReal))
        return 0;
    if (!isReal)
        return integer;
    // 2^63 is exact as a double but 2^63 - 1 is not, so the upper test is >= while -2^63 itself is
    // let through. Converting a value outside the range would be undefined behaviour.
    if (!std::isfinite(real) || real >= 9223372036854775808.0 || real < -9223372036854775808.0) {
        d->fail(Error::ValueOutOfRange, QStringLiteral("The archived value for \"%1\" is out of range.").arg(key));
        return 0;
    }
    // Drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    return qint64(real);
}

qint32 KeyedUnarchiver::decodeInt32ForKey(const QString &key)
{
    // Goes through the 64-bit read so that 2147483648 is reported instead of wrapping to a
    // negative number.
    const qint64 value = decodeInt64ForKey(key);
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) {
        d->fail(Error::ValueOutOfRange, QStringLiteral("The archived value for \"%1\" is too large for a 32-bit integer.").arg(key));
        return 0;
    }
    return qint32(value);
}

double KeyedUnarchiver::decodeDoubleForKey(const QString &key)
{
    double real = 0;
    qint64 integer = 0;
    bool isReal = false;
    if (!d->numberForKey(key, &real, &integer, &isReal))
        return 0;
    return isReal ? real : double(integer);
}

float KeyedUnarchiver::decodeFloatForKey(const QString &key)
{
    return float(decodeDoubleForKey(key));
}

QByteArray KeyedUnarchiver::decodeBytesForKey(const QString &key)
{
    const quint64 ref = d->currentValue(key);
    if (ref == kNoRef)
        return {};
    // Only inline data will do; a byte array written with encodeObject is a reference and has to
    // be read with decodeObject.
    if (d->view.kind(ref) != Kind::Data) {
        d->fail(Error::WrongValueType, QStringLiteral("The archived value for \"%1\" is not bytes.").arg(key));
        return {};
    }
    return d->plainValue(ref).toByteArray();
}

// The counter moves on even when a value is absent or of the wrong type, so later reads stay lined
// up with the order of writing.
QVariant KeyedUnarchiver::decodeObject() { return decodeObjectForKey(d->nextPositionalKey()); }
bool KeyedUnarchiver::decodeBool() { return decodeBoolForKey(d->nextPositionalKey()); }
qint32 KeyedUnarchiver::decodeInt32() { return decodeInt32ForKey(d->nextPositionalKey()); }
qint64 KeyedUnarchiver::decodeInt64() { return decodeInt64ForKey(d->nextPositionalKey()); }
float KeyedUnarchiver::decodeFloat() { return decodeFloatForKey(d->nextPositionalKey()); }
double KeyedUnarchiver::decodeDouble() { return decodeDoubleForKey(d->nextPositionalKey()); }
QByteArray KeyedUnarchiver::decodeBytes() { return decodeBytesForKey(d->nextPositionalKey()); }

// Records the reason but stops nothing; decodeWithCoder must still return false for its object to
// be dropped.
void KeyedUnarchiver::failWithError(const QString &message) { d->fail(Error::ReportedByObject, message); }
bool KeyedUnarchiver::hasError() const { return !d->error.isEmpty(); }
QString KeyedUnarchiver::error() const { return d->error; }
KeyedUnarchiver::Error KeyedUnarchiver::errorCode() const { return d->errorCode; }
// The index is -1 both when there was no error and when it arose at the top level.
qint64 KeyedUnarchiver::errorObjectIndex() const { return d->errorIndex; }

// The out values are read after decoding, and each pointer may be null. A partly decoded result is
// returned along with an error, so a valid QVariant alone does not mean success.
QVariant KeyedUnarchiver::unarchiveObjectWithData(const QByteArray &data, QString *error, Error *code, qint64 *objectIndex)
{
    KeyedUnarchiver unarchiver(data);
    QVariant result = unarchiver.decodeRoot();
    if (error)
        *error = unarchiver.error();
    if (code)
        *code = unarchiver.errorCode();
    if (objectIndex)
        *objectIndex = unarchiver.errorObjectIndex();
    return result;
}

} // namespace kit

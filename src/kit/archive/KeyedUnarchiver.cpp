#include "kit/archive/KeyedUnarchiver.h"

#include "kit/archive/ArchiveClassNames.h"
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

struct Registry {
    QMutex mutex;
    QHash<QString, KeyedUnarchiver::Factory> factories;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

KeyedUnarchiver::Factory factoryFor(const QString &className)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.factories.value(className);
}

bool isUID(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<PropertyListUID>();
}

bool isInteger(const QVariant &value)
{
    return value.typeId() == QMetaType::LongLong;
}

enum class Family { None, String, Data, Date, Url, Array, Dictionary, Null };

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

class KeyedUnarchiver::Private
{
public:
    enum class State : uchar { Unseen, DecodingObject, DecodingValue, Done, Failed };

    struct Context {
        QVariantMap values;
        int positional = 0;
    };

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

    QVariant objectAt(const QVariant &reference);
    QVariant decodeAt(qsizetype index);
    QVariant decodeBuiltIn(Family family, const QString &className, const QVariantMap &object);
    QVariant decodeArchivable(qsizetype index, const QString &className, const Factory &factory,
                              const QVariantMap &object);
    bool className(const QVariantMap &object, QString *name);
    QVariantList referenceList(const QVariantMap &object, const QString &listKey, const QString &itemPrefix);

    // Typed reads of a primitive value in the current object.
    bool numberForKey(const QString &key, double *real, qint64 *integer, bool *isReal);

    KeyedUnarchiver *q = nullptr;
    bool valid = false;
    QVariantList objects;
    std::vector<State> states;
    std::vector<QVariant> results;
    std::vector<Context> contexts;   // the first is the top level
    QHash<QString, QString> substitutes;
    std::optional<QSet<QString>> allowed;
    int depth = 0;
    qint64 currentIndex = -1;   // the object being decoded; -1 at the top level
    QString error;
    Error errorCode = Error::None;
    qint64 errorIndex = -1;
};

bool KeyedUnarchiver::Private::className(const QVariantMap &object, QString *name)
{
    const QVariant classRef = object.value(classKey());
    if (!isUID(classRef)) {
        fail(Error::NoClass, QStringLiteral("An archived object has no class."));
        return false;
    }
    const quint64 index = classRef.value<PropertyListUID>().value();
    if (index >= quint64(objects.size()) || objects.at(qsizetype(index)).typeId() != QMetaType::QVariantMap) {
        fail(Error::MissingClassDescription, QStringLiteral("An archived object refers to a class description that does not exist."));
        return false;
    }
    const QVariant classNameValue = objects.at(qsizetype(index)).toMap().value(classNameKey());
    if (classNameValue.typeId() != QMetaType::QString) {
        fail(Error::NoClassName, QStringLiteral("An archived class description has no class name."));
        return false;
    }
    *name = classNameValue.toString();
    return true;
}

QVariant KeyedUnarchiver::Private::objectAt(const QVariant &reference)
{
    if (!isUID(reference)) {
        fail(Error::NotAReference, QStringLiteral("An archived object reference is not a reference."));
        return {};
    }
    const quint64 index = reference.value<PropertyListUID>().value();
    if (index >= quint64(objects.size())) {
        fail(Error::MissingObject, QStringLiteral("The archive refers to object %1, which it does not hold.").arg(index));
        return {};
    }
    return decodeAt(qsizetype(index));
}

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
        fail(Error::ContainsItself, QStringLiteral("An archived collection contains itself."));
        return {};
    case State::Unseen:
        break;
    }
    if (depth >= kMaxNestingDepth) {
        fail(Error::NestedTooDeep, QStringLiteral("The archive is nested more than %1 levels deep.").arg(kMaxNestingDepth));
        return {};
    }
    struct DepthGuard {
        int &depth;
        qint64 &current;
        qint64 saved;
        DepthGuard(int &d, qint64 &c, qint64 index) : depth(d), current(c), saved(c) { ++depth; current = index; }
        ~DepthGuard() { --depth; current = saved; }
    } guard(depth, currentIndex, index);

    const QVariant &stored = objects.at(index);
    switch (stored.typeId()) {
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::QByteArray:
        states[size_t(index)] = State::Done;
        results[size_t(index)] = stored;
        return stored;
    case QMetaType::QVariantMap:
        break;
    default:
        fail(Error::UnknownKind, QStringLiteral("Archived object %1 is of a kind no object is stored as.").arg(index));
        states[size_t(index)] = State::Failed;
        return {};
    }

    const QVariantMap object = stored.toMap();
    QString name;
    if (!className(object, &name)) {
        states[size_t(index)] = State::Failed;
        return {};
    }
    const QString decodeAs = substitutes.value(name, name);
    if (const Factory factory = factoryFor(decodeAs)) {
        if (allowed && !allowed->contains(decodeAs)) {
            fail(Error::ClassNotAllowed,
                 QStringLiteral("The archive holds an object of class \"%1\", which is not accepted here.").arg(name));
            states[size_t(index)] = State::Failed;
            return {};
        }
        return decodeArchivable(index, decodeAs, factory, object);
    }
    const Family family = familyOf(decodeAs);
    if (family == Family::None) {
        fail(Error::UnknownClass, QStringLiteral("The archive holds an object of class \"%1\", which cannot be decoded.").arg(name));
        states[size_t(index)] = State::Failed;
        return {};
    }
    states[size_t(index)] = State::DecodingValue;
    QVariant result = decodeBuiltIn(family, name, object);
    if (!result.isValid() && family != Family::Null) {
        states[size_t(index)] = State::Failed;
        return {};
    }
    states[size_t(index)] = State::Done;
    results[size_t(index)] = result;
    return result;
}

QVariant KeyedUnarchiver::Private::decodeArchivable(qsizetype index, const QString &className,
                                                    const Factory &factory, const QVariantMap &object)
{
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
    const QVariant result = made->objectAfterDecoding(self);
    results[size_t(index)] = result;
    states[size_t(index)] = State::Done;
    return result;
}

// The references of a collection: the list under `listKey`, or the older
// form with one key per element ("NS.object.0", "NS.object.1", ...).
QVariantList KeyedUnarchiver::Private::referenceList(const QVariantMap &object, const QString &listKey,
                                                    const QString &itemPrefix)
{
    const QVariant list = object.value(listKey);
    if (list.typeId() == QMetaType::QVariantList)
        return list.toList();
    QVariantList result;
    for (qsizetype i = 0; i < object.size(); ++i) {
        const auto found = object.constFind(itemPrefix + QString::number(i));
        if (found == object.constEnd())
            break;
        result.append(*found);
    }
    return result;
}

QVariant KeyedUnarchiver::Private::decodeBuiltIn(Family family, const QString &className, const QVariantMap &object)
{
    auto malformed = [&]() {
        fail(Error::Malformed, QStringLiteral("An archived object of class \"%1\" is malformed.").arg(className));
        return QVariant();
    };
    // A field that is either the value itself or a reference to it.
    auto field = [&](const QString &key) {
        const QVariant value = object.value(key);
        return isUID(value) ? objectAt(value) : value;
    };
    switch (family) {
    case Family::Null:
        return {};
    case Family::String: {
        const QVariant value = field(QStringLiteral("NS.string"));
        if (value.typeId() == QMetaType::QString)
            return value;
        const QVariant bytes = field(QStringLiteral("NS.bytes"));
        if (bytes.typeId() == QMetaType::QByteArray)
            return QString::fromUtf8(bytes.toByteArray());
        return malformed();
    }
    case Family::Data: {
        const QVariant value = field(QStringLiteral("NS.data"));
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        return malformed();
    }
    case Family::Date: {
        const QVariant value = object.value(QStringLiteral("NS.time"));
        if (value.typeId() != QMetaType::Double && !isInteger(value))
            return malformed();
        const double seconds = value.toDouble() + kReferenceDateOffset;
        // QDateTime holds milliseconds in a qint64; keep well inside it.
        if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14)
            return malformed();
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
    }
    case Family::Url: {
        const QVariant relative = field(QStringLiteral("NS.relative"));
        QUrl url;
        if (relative.typeId() == QMetaType::QString)
            url = QUrl(relative.toString());
        else if (relative.typeId() == QMetaType::QUrl)
            url = relative.toUrl();
        else
            return malformed();
        const QVariant base = field(QStringLiteral("NS.base"));
        if (base.typeId() == QMetaType::QUrl)
            url = base.toUrl().resolved(url);
        return url;
    }
    case Family::Array: {
        const QVariantList refs = referenceList(object, QStringLiteral("NS.objects"), QStringLiteral("NS.object."));
        QVariantList result;
        result.reserve(refs.size());
        for (const QVariant &ref : refs)
            result.append(objectAt(ref));
        return result;
    }
    case Family::Dictionary: {
        const QVariantList keys = referenceList(object, QStringLiteral("NS.keys"), QStringLiteral("NS.key."));
        const QVariantList values = referenceList(object, QStringLiteral("NS.objects"), QStringLiteral("NS.object."));
        if (keys.size() != values.size())
            return malformed();
        QVariantMap result;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QVariant key = objectAt(keys.at(i));
            QString text;
            if (key.typeId() == QMetaType::QString)
                text = key.toString();
            else if (isInteger(key) || key.typeId() == QMetaType::Double || key.typeId() == QMetaType::Bool)
                text = key.toString();
            else {
                fail(Error::KeyNotAString, QStringLiteral("An archived dictionary has a key that is not a string."));
                continue;
            }
            result.insert(text, objectAt(values.at(i)));
        }
        return result;
    }
    case Family::None:
        break;
    }
    return malformed();
}

bool KeyedUnarchiver::Private::numberForKey(const QString &key, double *real, qint64 *integer, bool *isReal)
{
    const QVariant value = current().values.value(key);
    if (!value.isValid())
        return false;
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

KeyedUnarchiver::KeyedUnarchiver(const QByteArray &data) : d(std::make_unique<Private>())
{
    d->q = this;
    QString readError;
    const QVariant archive = PropertyList::read(data, &readError);
    const QVariantMap root = archive.toMap();
    const QVariant objects = root.value(objectsKey());
    const QVariant top = root.value(topKey());
    if (archive.typeId() != QMetaType::QVariantMap) {
        d->fail(Error::NotAnArchive, readError.isEmpty() ? QStringLiteral("The data is not a keyed archive.") : readError);
    } else if (root.value(archiverKey()).toString() != archiverName()
               || objects.typeId() != QMetaType::QVariantList || top.typeId() != QMetaType::QVariantMap) {
        d->fail(Error::NotAnArchive, QStringLiteral("The data is not a keyed archive."));
    } else {
        d->valid = true;
        d->objects = objects.toList();
        d->states.assign(size_t(d->objects.size()), Private::State::Unseen);
        d->results.assign(size_t(d->objects.size()), QVariant());
    }
    d->contexts.push_back({d->valid ? top.toMap() : QVariantMap(), 0});
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

QVariant KeyedUnarchiver::unarchiveObjectWithData(const QByteArray &data, QString *error)
{
    return unarchiveObjectWithData(data, error, nullptr, nullptr);
}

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

bool KeyedUnarchiver::containsValueForKey(const QString &key) const
{
    return d->contexts.back().values.contains(key);
}

QVariant KeyedUnarchiver::decodeObjectForKey(const QString &key)
{
    const QVariant reference = d->current().values.value(key);
    if (!reference.isValid())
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
    if (!std::isfinite(real) || real >= 9223372036854775808.0 || real < -9223372036854775808.0) {
        d->fail(Error::ValueOutOfRange, QStringLiteral("The archived value for \"%1\" is out of range.").arg(key));
        return 0;
    }
    return qint64(real);
}

qint32 KeyedUnarchiver::decodeInt32ForKey(const QString &key)
{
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
    const QVariant value = d->current().values.value(key);
    if (!value.isValid())
        return {};
    if (value.typeId() != QMetaType::QByteArray) {
        d->fail(Error::WrongValueType, QStringLiteral("The archived value for \"%1\" is not bytes.").arg(key));
        return {};
    }
    return value.toByteArray();
}

QVariant KeyedUnarchiver::decodeObject() { return decodeObjectForKey(d->nextPositionalKey()); }
bool KeyedUnarchiver::decodeBool() { return decodeBoolForKey(d->nextPositionalKey()); }
qint32 KeyedUnarchiver::decodeInt32() { return decodeInt32ForKey(d->nextPositionalKey()); }
qint64 KeyedUnarchiver::decodeInt64() { return decodeInt64ForKey(d->nextPositionalKey()); }
float KeyedUnarchiver::decodeFloat() { return decodeFloatForKey(d->nextPositionalKey()); }
double KeyedUnarchiver::decodeDouble() { return decodeDoubleForKey(d->nextPositionalKey()); }
QByteArray KeyedUnarchiver::decodeBytes() { return decodeBytesForKey(d->nextPositionalKey()); }

void KeyedUnarchiver::failWithError(const QString &message) { d->fail(Error::ReportedByObject, message); }
bool KeyedUnarchiver::hasError() const { return !d->error.isEmpty(); }
QString KeyedUnarchiver::error() const { return d->error; }
KeyedUnarchiver::Error KeyedUnarchiver::errorCode() const { return d->errorCode; }
qint64 KeyedUnarchiver::errorObjectIndex() const { return d->errorIndex; }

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

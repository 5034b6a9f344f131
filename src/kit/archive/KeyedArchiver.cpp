/*
 * Turns a graph of QVariants and archivable objects into one flat list of entries that point at
 * each other by index, then hands that list to the property-list writer. encodeObject goes through
 * encodeValue, which filters out nil and repeats, to encodeArchivable or encodeShareable, which
 * append to the shared list and return an index. While an object writes its fields, a context on
 * top of a stack collects them, so the same public calls serve the top level and nested objects.
 * The first error sticks, and finishEncoding, called last, then gives nothing.
 */
#include "kit/archive/KeyedArchiver.h"

#include "kit/archive/ArchiveClassNames.h"
#include "kit/archive/KeyedUnarchiver.h"

#include <QDateTime>
#include <QHash>
#include <QUrl>

#include <vector>

namespace kit {

using namespace archive_names;

namespace {

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
constexpr double kReferenceDateOffset = 978307200.0;

QVariant uid(quint64 value)
{
    return QVariant::fromValue(PropertyListUID(value));
}

} // namespace

class KeyedArchiver::Private
{
public:
    // The fields written so far for one object, with its own count of positional keys. A nested
    // object gets a new context, so its keys start again at "$0".
    struct Context {
        QVariantMap values;
        int positional = 0;
    };

    // Slot 0 must hold the null object before anything else is appended, since uid(0) is how nil
    // is written. The bottom context must exist because current() takes the last one unchecked.
    Private()
    {
        objects.append(nullObject());
        contexts.push_back({});
    }

    Context &current() { return contexts.back(); }
    void fail(const QString &message)
    {
        if (error.isEmpty())
            error = message;
    }
    QString nextPositionalKey() { return positionalKey(current().positional++); }

    quint64 classUID(const QString &name, QStringList hierarchy);
    quint64 encodeValue(const QVariant &value);
    quint64 encodeShareable(const QVariant &value);
    quint64 encodeArchivable(const ArchivableRef &object);
    // Adds nothing once an error is set and returns 0 then. Slot 0 counts towards the limit: at
    // 16777216 objects the last index given out is 16777215.
    quint64 appendObject(const QVariant &value)
    {
        if (objects.size() >= kMaxObjects && error.isEmpty())
            fail(QStringLiteral("The archive would hold more than %1 objects.").arg(kMaxObjects));
        if (!error.isEmpty())
            return 0;
        objects.append(value);
        return quint64(objects.size() - 1);
    }
    // The identity of a list's, map's or data's shared contents (copies of
    // one value share it), or 0 for values that have none or are empty.
    static std::pair<quintptr, qsizetype> sharedIdentity(const QVariant &value);

    // However it got there, an archive past this many objects is refused
    // rather than grown without end.
    static constexpr qsizetype kMaxObjects = qsizetype(1) << 24;

    QVariantList objects;
    std::vector<Context> contexts;        // the first is the top level
    QHash<const Archivable *, quint64> objectUIDs;
    std::vector<ArchivableRef> keptAlive;  // so no address is reused while encoding
    QHash<QString, quint64> stringUIDs;
    // A value met again (one list, map or data shared by several places)
    // is written once and referred to; the values are kept so that no
    // address is reused while encoding.
    QHash<std::pair<quintptr, qsizetype>, quint64> sharedUIDs;
    std::vector<QVariant> keptValues;
    QHash<QString, quint64> classUIDs;
    QHash<QString, QString> classNameMap;
    KeyedArchiver *q = nullptr;
    int depth = 0;
    QString error;
};

// Returns the index of a class description, adding it on first use. The hierarchy of the first
// object seen under a coded name serves the later ones too. An empty hierarchy, as the built-in
// types pass, becomes the name followed by NSObject.
quint64 KeyedArchiver::Private::classUID(const QString &name, QStringList hierarchy)
{
    const QString codedName = classNameMap.value(name, name);
    const auto found = classUIDs.constFind(codedName);
    if (found != classUIDs.constEnd())
        return *found;
    if (hierarchy.isEmpty())
        hierarchy = {codedName, QStringLiteral("NSObject")};
    // The first entry must agree with "$classname": with A coded as B, the hierarchy A, NSObject
    // is written as B, NSObject.
    hierarchy[0] = codedName;
    QVariantMap description;
    description.insert(classNameKey(), codedName);
    description.insert(classesKey(), QVariant(hierarchy));
    const quint64 result = appendObject(description);
    classUIDs.insert(codedName, result);
    return result;
}

// Encodes an object by letting it write its own fields into a fresh context. Objects are
// recognised by address, so two equal but separate ones are written twice.
quint64 KeyedArchiver::Private::encodeArchivable(const ArchivableRef &object)
{
    const auto found = objectUIDs.constFind(object.get());
    if (found != objectUIDs.constEnd())
        return *found;
    // The slot is taken before the fields are encoded, so a reference back
    // to this object from inside them finds it.
    const quint64 result = appendObject(QVariant());
    objectUIDs.insert(object.get(), result);
    keptAlive.push_back(object);
    contexts.push_back({});
    object->encodeWithCoder(*q);
    QVariantMap values = std::move(contexts.back().values);
    contexts.pop_back();
    values.insert(classKey(), uid(classUID(object->archiveClassName(), object->archiveClassHierarchy())));
    // After an error the index may be 0 and this lands on the null entry; finishEncoding writes no
    // archive then.
    objects[qsizetype(result)] = values;
    return result;
}

// Takes the address of the first element or byte through const access, which does not detach, so
// copies that still share storage give the same pair. The size is part of it because two byte
// arrays over one buffer, say 4 and 8 bytes long, start at the same address.
std::pair<quintptr, qsizetype> KeyedArchiver::Private::sharedIdentity(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList: {
        const auto *list = static_cast<const QVariantList *>(value.constData());
        return {list->isEmpty() ? 0 : quintptr(list->constData()), list->size()};
    }
    case QMetaType::QStringList: {
        const auto *list = static_cast<const QStringList *>(value.constData());
        return {list->isEmpty() ? 0 : quintptr(list->constData()), list->size()};
    }
    case QMetaType::QVariantMap: {
        const auto *map = static_cast<const QVariantMap *>(value.constData());
        return {map->isEmpty() ? 0 : quintptr(&*map->constBegin()), map->size()};
    }
    case QMetaType::QVariantHash: {
        const auto *hash = static_cast<const QVariantHash *>(value.constData());
        return {hash->isEmpty() ? 0 : quintptr(&*hash->constBegin()), hash->size()};
    }
    case QMetaType::QByteArray: {
        const auto *bytes = static_cast<const QByteArray *>(value.constData());
        return {bytes->isEmpty() ? 0 : quintptr(bytes->constData()), bytes->size()};
    }
    default:
        return {0, 0};
    }
}

// Returns the index of the object written for a value, or 0 for nil. An empty but non-null string
// is not nil and gets an object. Each nested call adds a level, so a string inside a root list is
// at level 2.
quint64 KeyedArchiver::Private::encodeValue(const QVariant &value)
{
    // A null QString or QByteArray, an empty QUrl and an invalid date are nil.
    if (!value.isValid())
        return 0;
    if ((value.typeId() == QMetaType::QString && value.toString().isNull())
        || (value.typeId() == QMetaType::QByteArray && value.toByteArray().isNull())
        || (value.typeId() == QMetaType::QUrl && value.toUrl().isEmpty()))
        return 0;
    // Deeper than the unarchiver reads would make an archive that cannot
    // be read back whole.
    if (depth >= KeyedUnarchiver::kMaxNestingDepth) {
        fail(QStringLiteral("The objects are nested more than %1 levels deep.").arg(KeyedUnarchiver::kMaxNestingDepth));
        return 0;
    }
    struct DepthGuard {
        int &depth;
        explicit DepthGuard(int &d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(depth);

    if (value.metaType() == QMetaType::fromType<ArchivableRef>()) {
        const ArchivableRef object = value.value<ArchivableRef>();
        return object ? encodeArchivable(object) : 0;
    }
    // Sharing goes by storage, not by content: equal lists built separately are written
    // separately. A result is remembered only if no error is set, as the index may be 0 otherwise.
    const auto identity = sharedIdentity(value);
    if (identity.first) {
        const auto found = sharedUIDs.constFind(identity);
        if (found != sharedUIDs.constEnd())
            return *found;
        const quint64 result = encodeShareable(value);
        if (error.isEmpty()) {
            sharedUIDs.insert(identity, result);
            keptValues.push_back(value);
        }
        return result;
    }
    return encodeShareable(value);
}

// Writes one value in the layout of its type. Containers take their slot first and fill it last:
// the list ["a", "a"] as the root goes to 1, "a" to 2 and the NSArray description to 3, with
// "NS.objects" holding 2 twice.
quint64 KeyedArchiver::Private::encodeShareable(const QVariant &value)
{
    const int type = value.typeId();
    switch (type) {
    // Strings are shared by text, dictionary keys included. The text "$null" gets a slot of its
    // own, so it stays distinct from the nil at slot 0.
    case QMetaType::QString: {
        const QString s = value.toString();
        const auto found = stringUIDs.constFind(s);
        if (found != stringUIDs.constEnd())
            return *found;
        const quint64 result = appendObject(s);
        stringUIDs.insert(s, result);
        return result;
    }
    case QMetaType::Bool:
        return appendObject(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return appendObject(value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return appendObject(value);   // the property-list writer refuses what does not fit
    case QMetaType::Double:
    case QMetaType::Float:
        return appendObject(value.toDouble());
    case QMetaType::QByteArray:
        return appendObject(value.toByteArray());
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return 0;
        QVariantMap object;
        // Seconds from the 2001 reference date, negative before it: 978307201500 ms since the Unix
        // epoch becomes 1.5. The time zone is not kept.
        object.insert(QStringLiteral("NS.time"), double(date.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset);
        object.insert(classKey(), uid(classUID(QStringLiteral("NSDate"), {})));
        return appendObject(object);
    }
    case QMetaType::QUrl: {
        // An archive never keeps a URL's user name and password in clear.
        const QUrl url = value.toUrl().adjusted(QUrl::RemoveUserInfo);
        const quint64 result = appendObject(QVariant());
        QVariantMap object;
        object.insert(QStringLiteral("NS.base"), uid(0));
        object.insert(QStringLiteral("NS.relative"), uid(encodeValue(QString::fromUtf8(url.toEncoded()))));
        object.insert(classKey(), uid(classUID(QStringLiteral("NSURL"), {})));
        objects[qsizetype(result)] = object;
        return result;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        const quint64 result = appendObject(QVariant());
        QVariantList refs;
        refs.reserve(list.size());
        for (const QVariant &element : list)
            refs.append(uid(encodeValue(element)));
        QVariantMap object;
        object.insert(QStringLiteral("NS.objects"), refs);
        object.insert(classKey(), uid(classUID(QStringLiteral("NSArray"), {})));
        objects[qsizetype(result)] = object;
        return result;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QStringList keys;
        QVariantList values;
        if (type == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                keys.append(it.key());
                values.append(it.value());
            }
        } else {
            const QVariantHash hash = value.toHash();
            keys = hash.keys();
            // A hash has no fixed order; sorting makes the same entries come out in the same
            // order.
            keys.sort();
            for (const QString &key : keys)
                values.append(hash.value(key));
        }
        const quint64 result = appendObject(QVariant());
        QVariantList keyRefs;
        QVariantList valueRefs;
        // All keys are encoded before all values, and the two lists stay parallel: keyRefs[i]
        // belongs to valueRefs[i].
        for (const QString &key : keys)
            keyRefs.append(uid(encodeValue(key)));
        for (const QVariant &element : values)
            valueRefs.append(uid(encodeValue(element)));
        QVariantMap object;
        object.insert(QStringLiteral("NS.keys"), keyRefs);
        object.insert(QStringLiteral("NS.objects"), valueRefs);
        object.insert(classKey(), uid(classUID(QStringLiteral("NSDictionary"), {})));
        objects[qsizetype(result)] = object;
        return result;
    }
    default:
        fail(QStringLiteral("A value of type %1 cannot be archived.")
                 .arg(QString::fromLatin1(value.metaType().name())));
        return 0;
    }
}

KeyedArchiver::KeyedArchiver() : d(std::make_unique<Private>())
{
    d->q = this;
}

KeyedArchiver::~KeyedArchiver() = default;

QByteArray KeyedArchiver::archivedDataWithRootObject(const QVariant &root, QString *error)
{
    KeyedArchiver archiver;
    archiver.encodeObject(root, rootKey());
    // Must run before error() is read, since a failure of the property-list writer is recorded
    // here.
    const QByteArray result = archiver.finishEncoding();
    if (error)
        *error = archiver.error();
    return result;
}

void KeyedArchiver::encodeObject(const QVariant &object, const QString &key)
{
    // Encoded before current() is taken: encoding can push contexts, which may move the vector's
    // storage and leave an earlier reference dangling.
    const quint64 ref = d->encodeValue(object);
    d->current().values.insert(key, uid(ref));
}

// Primitives go straight into the object's fields and not into the objects list, so they are read
// back with the typed calls and not with decodeObjectForKey. Writing a key twice keeps the later
// value.
void KeyedArchiver::encodeBool(bool value, const QString &key) { d->current().values.insert(key, value); }
void KeyedArchiver::encodeInt32(qint32 value, const QString &key) { d->current().values.insert(key, qint64(value)); }
void KeyedArchiver::encodeInt64(qint64 value, const QString &key) { d->current().values.insert(key, value); }
void KeyedArchiver::encodeFloat(float value, const QString &key) { d->current().values.insert(key, double(value)); }
void KeyedArchiver::encodeDouble(double value, const QString &key) { d->current().values.insert(key, value); }
void KeyedArchiver::encodeBytes(const QByteArray &bytes, const QString &key) { d->current().values.insert(key, bytes); }

// The positional calls share one counter per object, so a bool followed by an int takes "$0" and
// "$1" and must be read in that order. The key is taken before the object is encoded, and objects
// nested in it count on their own.
void KeyedArchiver::encodeObject(const QVariant &object) { encodeObject(object, d->nextPositionalKey()); }
void KeyedArchiver::encodeBool(bool value) { encodeBool(value, d->nextPositionalKey()); }
void KeyedArchiver::encodeInt32(qint32 value) { encodeInt32(value, d->nextPositionalKey()); }
void KeyedArchiver::encodeInt64(qint64 value) { encodeInt64(value, d->nextPositionalKey()); }
void KeyedArchiver::encodeFloat(float value) { encodeFloat(value, d->nextPositionalKey()); }
void KeyedArchiver::encodeDouble(double value) { encodeDouble(value, d->nextPositionalKey()); }
void KeyedArchiver::encodeBytes(const QByteArray &bytes) { encodeBytes(bytes, d->nextPositionalKey()); }

// The name is looked up as each class is written, so call this before encoding. Built-in names
// such as NSArray go through the same map.
void KeyedArchiver::setClassName(const QString &codedName, const QString &forClassName)
{
    d->classNameMap.insert(forClassName, codedName);
}

// Copies the state rather than consuming it, so encoding can go on and a later call gives the
// larger archive. Do not call it from inside encodeWithCoder: the slots of objects still being
// encoded are only placeholders then.
QByteArray KeyedArchiver::finishEncoding(PropertyList::Format format)
{
    if (!d->error.isEmpty())
        return {};
    QVariantMap archive;
    archive.insert(archiverKey(), archiverName());
    archive.insert(versionKey(), kArchiveVersion);
    archive.insert(topKey(), d->contexts.front().values);
    archive.insert(objectsKey(), d->objects);
    QString error;
    const QByteArray result = PropertyList::write(archive, format, &error);
    if (result.isEmpty())
        d->fail(error);
    return result;
}

bool KeyedArchiver::hasError() const { return !d->error.isEmpty(); }
QString KeyedArchiver::error() const { return d->error; }

} // namespace kit

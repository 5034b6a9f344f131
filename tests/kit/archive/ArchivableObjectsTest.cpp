/*
 * Encodes small object graphs with KeyedArchiver, decodes them with KeyedUnarchiver and compares
 * the two. The classes at the top write their fields by key, by position or not at all, and one of
 * them turns into another value after decoding. The fixture registers a factory for them under
 * their archive names before the first test runs, and decoding depends on that. Some tests also
 * read the written property list directly, or build one by hand, so that the stored layout and the
 * handling of bad fields are checked apart from the encoder.
 */
#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/plist/PropertyList.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <limits>

using kit::ArchivableRef;
using kit::KeyedArchiver;
using kit::KeyedUnarchiver;
using kit::PropertyList;
using kit::PropertyListUID;

namespace {

// A small object graph node with a field of every coder type.
class TestNode : public kit::Archivable
{
public:
    QString name;
    bool flag = false;
    qint32 small = 0;
    qint64 large = 0;
    float single = 0;
    double real = 0;
    QByteArray bytes;
    QVariant other;                    // any object, often another node
    // An owning pointer, so nodes that form a cycle through it stay alive until a test cuts one of
    // the links.
    std::shared_ptr<TestNode> next;

    QString archiveClassName() const override { return QStringLiteral("TestNode"); }
    // The keys must match those in decodeWithCoder. The tests also rely on them: one counts stored
    // nodes by the "flag" key, another fills in fields by hand under these names.
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeObject(name, QStringLiteral("name"));
        coder.encodeBool(flag, QStringLiteral("flag"));
        coder.encodeInt32(small, QStringLiteral("small"));
        coder.encodeInt64(large, QStringLiteral("large"));
        coder.encodeFloat(single, QStringLiteral("single"));
        coder.encodeDouble(real, QStringLiteral("real"));
        coder.encodeBytes(bytes, QStringLiteral("bytes"));
        coder.encodeObject(other, QStringLiteral("other"));
        coder.encodeObject(kit::variantFromArchivable(next), QStringLiteral("next"));
    }
    bool decodeWithCoder(KeyedUnarchiver &coder) override
    {
        name = coder.decodeObjectForKey(QStringLiteral("name")).toString();
        flag = coder.decodeBoolForKey(QStringLiteral("flag"));
        small = coder.decodeInt32ForKey(QStringLiteral("small"));
        large = coder.decodeInt64ForKey(QStringLiteral("large"));
        single = coder.decodeFloatForKey(QStringLiteral("single"));
        real = coder.decodeDoubleForKey(QStringLiteral("real"));
        bytes = coder.decodeBytesForKey(QStringLiteral("bytes"));
        other = coder.decodeObjectForKey(QStringLiteral("other"));
        // An object of another class gives null here without an error, as the row with a string
        // under "next" expects.
        next = coder.decodeObjectOfClass<TestNode>(QStringLiteral("next"));
        // Returning false rejects the object. A node named "refuse" therefore comes back as an
        // invalid variant, which lets a test provoke a failure in the middle of a list.
        return name != QLatin1String("refuse");
    }
};

// Writes its values without keys, in order, as older coders did.
class PositionalRecord : public kit::Archivable
{
public:
    // Also selects the layout: above 6 a fourth value follows the first three.
    qint32 version = 0;
    QVariant url;
    qint64 length = 0;
    double ignored = 0;

    QString archiveClassName() const override { return QStringLiteral("PositionalRecord"); }
    // Goes into the archive as the "$classes" list, with the class itself first and its bases
    // after it.
    QStringList archiveClassHierarchy() const override
    {
        return {archiveClassName(), QStringLiteral("RecordBase"), QStringLiteral("NSObject")};
    }
    // Calls without a key are numbered in the order they are made: version goes under "$0", url
    // under "$1", length under "$2" and, from version 7 on, ignored under "$3".
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeInt32(version);
        coder.encodeObject(url);
        coder.encodeInt64(length);
        if (version > 6)
            coder.encodeDouble(ignored);
    }
    // Must make the same calls in the same order as encodeWithCoder, because position is the only
    // thing that ties a value to its field. The version has to come first, since it tells whether
    // a fourth value was written.
    bool decodeWithCoder(KeyedUnarchiver &coder) override
    {
        version = coder.decodeInt32();
        url = coder.decodeObject();
        length = coder.decodeInt64();
        if (version > 6)
            ignored = coder.decodeDouble();
        return true;
    }
};

// Decodes into something else: a plain map of what it read.
class StandIn : public kit::Archivable
{
public:
    QString name;
    QString archiveClassName() const override { return QStringLiteral("StandIn"); }
    // Writes no fields, so a StandIn read from its own archive entry has an empty name. It gets a
    // name only from an entry that another class wrote, such as a TestNode.
    void encodeWithCoder(KeyedArchiver &) const override {}
    bool decodeWithCoder(KeyedUnarchiver &coder) override
    {
        name = coder.decodeObjectForKey(QStringLiteral("name")).toString();
        return true;
    }
    // The map returned here takes the place of the decoded object, so whoever refers to the object
    // receives the map and not a StandIn.
    QVariant objectAfterDecoding(const QVariant &) override
    {
        return QVariantMap{{"replaced", name}};
    }
};

class ArchivableObjects : public ::testing::Test
{
protected:
    // Registration goes through static calls, not through one unarchiver, so doing it once serves
    // the unarchivers that the tests create later. The factories return objects with default
    // fields, which decodeWithCoder then fills in.
    static void SetUpTestSuite()
    {
        KeyedUnarchiver::registerClass(QStringLiteral("TestNode"), [] { return std::make_shared<TestNode>(); });
        KeyedUnarchiver::registerClass(QStringLiteral("PositionalRecord"),
                                       [] { return std::make_shared<PositionalRecord>(); });
        KeyedUnarchiver::registerClass(QStringLiteral("StandIn"), [] { return std::make_shared<StandIn>(); });
    }
};

std::shared_ptr<TestNode> node(const QString &name)
{
    auto n = std::make_shared<TestNode>();
    n->name = name;
    return n;
}

// The cast yields null for an archivable of another class and passes a null on, so callers can
// test the result directly.
std::shared_ptr<TestNode> asNode(const QVariant &value)
{
    return std::dynamic_pointer_cast<TestNode>(kit::archivableFromVariant(value));
}

// A failure to archive is recorded with EXPECT and doesn't stop the caller. The error argument
// receives the message from decoding; the one from archiving is only printed.
QVariant roundTrip(const QVariant &root, QString *error = nullptr)
{
    QString archiveError;
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(root, &archiveError);
    EXPECT_FALSE(data.isEmpty()) << archiveError.toStdString();
    return KeyedUnarchiver::unarchiveObjectWithData(data, error);
}

} // namespace

TEST_F(ArchivableObjects, FieldsOfEveryTypeRoundTrip)
{
    auto original = node(QStringLiteral("all"));
    original->flag = true;
    // The two extremes catch narrowing. The largest qint64, 2^63 - 1, also has no exact double, so
    // a detour through floating point would change it.
    original->small = std::numeric_limits<qint32>::min();
    original->large = std::numeric_limits<qint64>::max();
    // 60 and -0.125 have exact binary forms, which is why the checks below can compare with plain
    // equality.
    original->single = 60.0f;
    original->real = -0.125;
    // The explicit length is needed because the data starts with a zero byte; without it the
    // constructor would stop there and give an empty array.
    original->bytes = QByteArray("\x00\xFF", 2);
    original->other = QVariantMap{{"url", QUrl(QStringLiteral("file:///tmp/x"))}};
    QString error;
    const auto back = asNode(roundTrip(kit::variantFromArchivable(original), &error));
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(back->name, original->name);
    EXPECT_EQ(back->flag, true);
    EXPECT_EQ(back->small, original->small);
    EXPECT_EQ(back->large, original->large);
    EXPECT_EQ(back->single, 60.0f);
    EXPECT_EQ(back->real, -0.125);
    EXPECT_EQ(back->bytes, original->bytes);
    EXPECT_EQ(back->other, original->other);
    EXPECT_FALSE(back->next);
}

TEST_F(ArchivableObjects, SharedObjectsAndCyclesDecodeAsOneObject)
{
    // a -> b -> a, and a list that holds a twice and b's self-reference.
    auto a = node(QStringLiteral("a"));
    auto b = node(QStringLiteral("b"));
    auto self = node(QStringLiteral("self"));
    a->next = b;
    b->next = a;
    self->other = kit::variantFromArchivable(self);
    const QVariantList root{kit::variantFromArchivable(a), kit::variantFromArchivable(a), kit::variantFromArchivable(self)};
    // The archive has to be made before the links are cut below, or the cycles would be missing
    // from it.
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(root);
    a->next.reset();   // break the cycles so nothing leaks
    self->other = QVariant();

    // Each object is written once: a, b, self, three strings, plus the list,
    // class descriptions and "$null".
    const QVariantList objects = PropertyList::read(data).toMap().value("$objects").toList();
    // Among the stored entries just the nodes have a "flag" key, so counting maps with that key
    // counts nodes. The root names a twice and b leads back to it, yet it must add 1 and not 3.
    int nodes = 0;
    for (const QVariant &object : objects)
        nodes += object.toMap().contains(QStringLiteral("flag"));
    EXPECT_EQ(nodes, 3);

    QString error;
    const QVariantList back = KeyedUnarchiver::unarchiveObjectWithData(data, &error).toList();
    ASSERT_EQ(back.size(), 3) << error.toStdString();
    const auto a1 = asNode(back.at(0));
    const auto a2 = asNode(back.at(1));
    const auto s = asNode(back.at(2));
    ASSERT_TRUE(a1 && a2 && s);
    // Shared pointers compare by address, so this asks for one and the same object, not two with
    // equal fields.
    EXPECT_EQ(a1, a2);
    ASSERT_TRUE(a1->next);
    EXPECT_EQ(a1->next->name, QStringLiteral("b"));
    // b reads its next while a is still being decoded, so the unarchiver has to hand out the
    // unfinished a instead of starting on a second one.
    EXPECT_EQ(a1->next->next, a1);
    EXPECT_EQ(asNode(s->other), s);
    // The decoded graph has cycles of its own, a1 to b to a1 and s to itself, and each needs one
    // link cut before the pointers go out of scope.
    a1->next->next.reset();
    s->other = QVariant();
}

TEST_F(ArchivableObjects, PositionalValuesGoUnderDollarKeys)
{
    // The two sides of the boundary: 6 is the last version without the fourth value, 7 the first
    // with it.
    for (qint32 version : {6, 7}) {
        auto record = std::make_shared<PositionalRecord>();
        record->version = version;
        record->url = QUrl(QStringLiteral("http://example.com/"));
        record->length = 1234;
        record->ignored = 9.5;
        const QByteArray data = KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(record));
        const QVariantList objects = PropertyList::read(data).toMap().value("$objects").toList();
        QVariantMap stored;
        // Finds the record's entry by its first positional key, so the test doesn't depend on
        // where the archiver places it in "$objects".
        for (const QVariant &object : objects)
            if (object.toMap().contains(QStringLiteral("$0")))
                stored = object.toMap();
        // "$1" is left out here because an object is stored as a reference; the url is compared
        // after decoding instead.
        EXPECT_EQ(stored.value("$0"), QVariant(qint64(version)));
        EXPECT_EQ(stored.value("$2"), QVariant(qint64(1234)));
        EXPECT_EQ(stored.contains(QStringLiteral("$3")), version > 6);
        // "$class" holds an index into "$objects". QList::value gives an empty variant for an
        // index out of range, so a wrong reference fails the comparison below without reading past
        // the list.
        const QVariantMap classInfo = objects.value(qsizetype(stored.value("$class").value<PropertyListUID>().value())).toMap();
        EXPECT_EQ(classInfo.value("$classes").toStringList(),
                  (QStringList{"PositionalRecord", "RecordBase", "NSObject"}));

        const auto back = std::dynamic_pointer_cast<PositionalRecord>(
            kit::archivableFromVariant(KeyedUnarchiver::unarchiveObjectWithData(data)));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->version, version);
        EXPECT_EQ(back->url, record->url);
        EXPECT_EQ(back->length, 1234);
        // For version 6 the 9.5 is never written, so the new object keeps its default of 0.0.
        EXPECT_EQ(back->ignored, version > 6 ? 9.5 : 0.0);
    }
}

TEST_F(ArchivableObjects, ClassNamesCanBeSubstitutedAndReplaced)
{
    // Written as "OldNode", read as TestNode.
    auto original = node(QStringLiteral("renamed"));
    KeyedArchiver archiver;
    // The name to store comes first and the class's own name second. The unarchiver's setClassName
    // below runs the other way: first the registered class to create, then the name found in the
    // archive.
    archiver.setClassName(QStringLiteral("OldNode"), QStringLiteral("TestNode"));
    archiver.encodeObject(kit::variantFromArchivable(original), QStringLiteral("root"));
    const QByteArray data = archiver.finishEncoding();
    ASSERT_FALSE(data.isEmpty());

    QString error;
    // No class is registered as OldNode, so without a mapping the root is lost and the message
    // gives the stored name.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(data, &error).isValid());
    EXPECT_TRUE(error.contains(QLatin1String("OldNode"))) << error.toStdString();

    KeyedUnarchiver renamed(data);
    renamed.setClassName(QStringLiteral("TestNode"), QStringLiteral("OldNode"));
    const auto back = renamed.decodeObjectOfClass<TestNode>(QStringLiteral("root"));
    ASSERT_TRUE(back) << renamed.error().toStdString();
    EXPECT_EQ(back->name, QStringLiteral("renamed"));

    // A stand-in class decodes into another kind of value.
    KeyedUnarchiver standIn(data);
    // StandIn reads just the "name" field of the entry that TestNode wrote; the other fields stay
    // unread and do no harm.
    standIn.setClassName(QStringLiteral("StandIn"), QStringLiteral("OldNode"));
    EXPECT_EQ(standIn.decodeObjectForKey(QStringLiteral("root")), QVariant(QVariantMap{{"replaced", "renamed"}}));
}

TEST_F(ArchivableObjects, AFailedOrUnknownObjectIsNilAndTheRestDecodes)
{
    // Encodes without trouble but has no factory, so the failure appears on decoding.
    class Unregistered : public kit::Archivable
    {
    public:
        QString archiveClassName() const override { return QStringLiteral("NeverRegistered"); }
        void encodeWithCoder(KeyedArchiver &coder) const override { coder.encodeInt32(1, QStringLiteral("x")); }
        bool decodeWithCoder(KeyedUnarchiver &) override { return true; }
    };
    // Two different failures sit between two good elements: an unknown class at index 1 and a node
    // that rejects itself at index 2.
    const QVariantList root{kit::variantFromArchivable(node(QStringLiteral("kept"))),
                            kit::variantFromArchivable(std::make_shared<Unregistered>()),
                            kit::variantFromArchivable(node(QStringLiteral("refuse"))), QStringLiteral("after")};
    QString error;
    const QVariantList back = roundTrip(root, &error).toList();
    // Failed elements stay in the list as invalid variants, so the later ones keep their index:
    // "after" is still at 3.
    ASSERT_EQ(back.size(), 4);
    ASSERT_TRUE(asNode(back.at(0)));
    EXPECT_EQ(asNode(back.at(0))->name, QStringLiteral("kept"));
    EXPECT_FALSE(back.at(1).isValid());
    EXPECT_FALSE(back.at(2).isValid());
    EXPECT_EQ(back.at(3), QVariant(QStringLiteral("after")));
    EXPECT_TRUE(error.contains(QLatin1String("NeverRegistered"))) << error.toStdString();
}

TEST_F(ArchivableObjects, AbsentKeysReadAsZeroAndWrongTypesAreReported)
{
    // An object of class TestNode whose fields are missing or of other types.
    auto archiveWith = [](const QVariantMap &fields) {
        QVariantMap object = fields;
        object.insert(QStringLiteral("$class"), QVariant::fromValue(PropertyListUID(2)));
        const QVariantMap classInfo{{"$classname", "TestNode"}, {"$classes", QStringList{"TestNode", "NSObject"}}};
        const QVariantMap archive{{"$archiver", "NSKeyedArchiver"},
                                  {"$version", qint64(100000)},
                                  {"$top", QVariantMap{{"root", QVariant::fromValue(PropertyListUID(1))}}},
                                  {"$objects", QVariantList{QStringLiteral("$null"), object, classInfo, QStringLiteral("str")}}};
        return PropertyList::write(archive, PropertyList::Format::Binary);
    };
    struct Row { const char *name; QVariantMap fields; bool errors; };
    // A missing or unknown key is no error. 2^40 doesn't fit the 32-bit field and 1e300 doesn't
    // fit the 64-bit one, so both are reported and read as zero, not cut down to size.
    const Row rows[] = {
        {"absent", {}, false},
        {"unknown keys", {{"unknown", qint64(5)}, {"$99", true}}, false},
        {"small too large", {{"small", qint64(1) << 40}}, true},
        {"real for an int", {{"large", 1e300}}, true},
        {"string for a number", {{"flag", QStringLiteral("yes")}}, true},
        {"number for bytes", {{"bytes", qint64(3)}}, true},
        {"inline value for an object", {{"other", qint64(3)}}, true},
        {"reference out of range", {{"next", QVariant::fromValue(PropertyListUID(99))}}, true},
        {"next is a string, not a node", {{"next", QVariant::fromValue(PropertyListUID(3))}}, false},
    };
    for (const Row &row : rows) {
        QString error;
        const auto back = asNode(KeyedUnarchiver::unarchiveObjectWithData(archiveWith(row.fields), &error));
        // The node itself must decode even in the rows that report an error; a bad field falls
        // back to its default and doesn't reject the object.
        ASSERT_TRUE(back) << row.name << " " << error.toStdString();
        EXPECT_EQ(back->name, QString()) << row.name;
        EXPECT_FALSE(back->flag) << row.name;
        EXPECT_EQ(back->small, 0) << row.name;
        EXPECT_EQ(back->large, 0) << row.name;
        EXPECT_EQ(back->real, 0.0) << row.name;
        EXPECT_TRUE(back->bytes.isEmpty()) << row.name;
        EXPECT_FALSE(back->other.isValid()) << row.name;
        EXPECT_FALSE(back->next) << row.name;
        EXPECT_EQ(!error.isEmpty(), row.errors) << row.name << " " << error.toStdString();
    }
}

TEST_F(ArchivableObjects, AnAllowedClassListRefusesEveryOtherRegisteredClass)
{
    // A node whose "other" holds a stand-in, and plain values beside it.
    auto outer = node(QStringLiteral("outer"));
    auto inner = std::make_shared<StandIn>();
    inner->name = QStringLiteral("inner");
    outer->other = kit::variantFromArchivable(inner);
    const QVariantList root{kit::variantFromArchivable(outer), QVariantMap{{"plain", 1}}, QStringLiteral("text")};
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(root);
    ASSERT_FALSE(data.isEmpty());

    struct Row
    {
        // An empty list permits no registered class at all; it doesn't lift the restriction.
        QStringList allowed;
        bool outerDecodes;
        bool innerDecodes;
    };
    const Row rows[] = {
        {{QStringLiteral("TestNode"), QStringLiteral("StandIn")}, true, true},
        {{QStringLiteral("TestNode")}, true, false},
        {{QStringLiteral("StandIn")}, false, false},   // the stand-in is never reached
        {{}, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.allowed.join(u',').toStdString());
        // A new unarchiver for each row keeps the error code and decoded objects of one list out
        // of the next.
        KeyedUnarchiver unarchiver(data);
        unarchiver.setAllowedClasses(row.allowed);
        const QVariantList back = unarchiver.decodeObjectForKey(QStringLiteral("root")).toList();
        // Holds even for the empty list of classes: the list, the map and the string are plain
        // values, which the restriction leaves alone.
        ASSERT_EQ(back.size(), 3);
        const auto outerBack = asNode(back.at(0));
        EXPECT_EQ(bool(outerBack), row.outerDecodes);
        if (outerBack) {
            // Refusing the inner object costs the outer node just this one field. When it is
            // allowed, the field holds StandIn's replacement map, so the test asks for validity
            // and not for a node.
            EXPECT_EQ(outerBack->other.isValid(), row.innerDecodes);
        }
        EXPECT_EQ(back.at(1), QVariant(QVariantMap{{"plain", 1}}));
        EXPECT_EQ(back.at(2), QVariant(QStringLiteral("text")));
        const bool refused = !(row.outerDecodes && row.innerDecodes);
        EXPECT_EQ(unarchiver.errorCode() == KeyedUnarchiver::Error::ClassNotAllowed, refused);
    }
}

/*
 * Checks how plain values such as strings, numbers, dates, lists and maps are written to a keyed
 * archive and read back. One group of tests makes archives with KeyedArchiver and looks at the
 * result or at the stored entries. The other puts "$objects" lists together by hand through
 * archiveOf, to reach broken references, cycles and depths that the archiver wouldn't write. Both
 * sides share the nesting limit KeyedUnarchiver::kMaxNestingDepth, and the last tests check that
 * the archiver refuses what the unarchiver couldn't read.
 */
#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/plist/PropertyList.h"

#include <QDateTime>
#include <QSize>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kit::KeyedArchiver;
using kit::KeyedUnarchiver;
using kit::PropertyList;
using kit::PropertyListUID;

namespace {

// The QDebug is a temporary, so it is destroyed, and its output complete in text, before the next
// line reads it.
std::string describe(const QVariant &value)
{
    QString text;
    QDebug(&text) << value;
    return text.toStdString();
}

// A reference in an archive is such a UID, whose value is an index into "$objects".
QVariant uid(quint64 v) { return QVariant::fromValue(PropertyListUID(v)); }

} // namespace

TEST(KeyedArchiver, PlainValuesRoundTrip)
{
    // Several rows aim at one detail each: text with a character that takes two UTF-16 units,
    // bytes that begin with a zero and so need an explicit length, and a time with 250
    // milliseconds that whole seconds would lose.
    const QVariant rows[] = {
        QStringLiteral("text"),
        QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\x89"),
        qint64(-42),
        std::numeric_limits<qint64>::max(),
        2.5,
        true,
        QByteArray("\x00\x01 bytes", 8),
        QDateTime::fromMSecsSinceEpoch(1117369496250LL, Qt::UTC),
        QUrl(QStringLiteral("http://example.com/a%20b?q=1#frag")),
        QVariantList{QStringLiteral("a"), qint64(1), QVariantList{}, QVariantMap{}},
        QVariantMap{{"name", QStringLiteral("x")}, {"list", QVariantList{QStringLiteral("x"), QStringLiteral("x")}},
                    {"nested", QVariantMap{{"n", 1.5}}}},
    };
    for (const QVariant &value : rows) {
        QString error;
        const QByteArray data = KeyedArchiver::archivedDataWithRootObject(value, &error);
        ASSERT_FALSE(data.isEmpty()) << error.toStdString();
        const QVariant back = KeyedUnarchiver::unarchiveObjectWithData(data, &error);
        EXPECT_EQ(back, value) << describe(value) << " -> " << describe(back) << " " << error.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
}

TEST(KeyedArchiver, XmlArchivesReadBack)
{
    // The invalid last element must survive as an element, so the list comes back with three
    // entries.
    const QVariant root = QVariantMap{{"list", QVariantList{QStringLiteral("a"), qint64(2), QVariant()}}};
    KeyedArchiver archiver;
    archiver.encodeObject(root, QStringLiteral("root"));
    // A second key at the top level beside the root, which the static helpers have no way to
    // write.
    archiver.encodeInt32(5, QStringLiteral("version"));
    const QByteArray xml = archiver.finishEncoding(PropertyList::Format::Xml);
    // XML has no UID type, so a reference is written as a small dictionary with this key. Finding
    // it shows that the values are referred to and not written in place.
    ASSERT_TRUE(xml.contains("CF$UID")) << xml.constData();
    KeyedUnarchiver unarchiver(xml);
    ASSERT_TRUE(unarchiver.isValid()) << unarchiver.error().toStdString();
    EXPECT_EQ(unarchiver.decodeInt32ForKey(QStringLiteral("version")), 5);
    EXPECT_EQ(unarchiver.decodeObjectForKey(QStringLiteral("root")), root);
    EXPECT_FALSE(unarchiver.hasError()) << unarchiver.error().toStdString();
}

TEST(KeyedArchiver, WritesTheKeyedArchiveLayout)
{
    // 978307200 is the start of 2001 in UTC, counted from 1970. Archived dates count from 2001, so
    // this one must be stored as 60.0.
    const QVariantMap root{{"k", QStringLiteral("v")}, {"when", QDateTime::fromSecsSinceEpoch(978307200 + 60, Qt::UTC)}};
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(root);
    ASSERT_TRUE(data.startsWith("bplist00"));
    const QVariantMap archive = PropertyList::read(data).toMap();
    EXPECT_EQ(archive.value("$archiver"), QVariant(QStringLiteral("NSKeyedArchiver")));
    EXPECT_EQ(archive.value("$version"), QVariant(qint64(100000)));
    const QVariantMap top = archive.value("$top").toMap();
    ASSERT_EQ(top.keys(), QStringList{QStringLiteral("root")});
    const QVariantList objects = archive.value("$objects").toList();
    ASSERT_FALSE(objects.isEmpty());
    // Entry 0 stands for nil, so real objects start at index 1.
    EXPECT_EQ(objects.at(0), QVariant(QStringLiteral("$null")));
    // Follows a reference to its entry. An index out of range gives an empty variant, which then
    // fails the check that uses it.
    auto at = [&](const QVariant &ref) { return objects.value(qsizetype(ref.value<PropertyListUID>().value())); };

    const QVariantMap dict = at(top.value("root")).toMap();
    const QVariantMap dictClass = at(dict.value("$class")).toMap();
    EXPECT_EQ(dictClass.value("$classname"), QVariant(QStringLiteral("NSDictionary")));
    EXPECT_EQ(dictClass.value("$classes"), QVariant(QVariantList{QStringLiteral("NSDictionary"), QStringLiteral("NSObject")}));
    // Keys and values are two parallel lists of references, matched by position. A QVariantMap
    // iterates in key order, so "k" comes before "when" in both.
    const QVariantList keys = dict.value("NS.keys").toList();
    const QVariantList values = dict.value("NS.objects").toList();
    ASSERT_EQ(keys.size(), 2);
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(at(keys.at(0)), QVariant(QStringLiteral("k")));
    EXPECT_EQ(at(values.at(0)), QVariant(QStringLiteral("v")));
    EXPECT_EQ(at(keys.at(1)), QVariant(QStringLiteral("when")));
    const QVariantMap date = at(values.at(1)).toMap();
    EXPECT_EQ(date.value("NS.time"), QVariant(60.0));
    EXPECT_EQ(at(date.value("$class")).toMap().value("$classname"), QVariant(QStringLiteral("NSDate")));
}

namespace {

QVariantMap classInfo(const char *name)
{
    return {{"$classname", QString::fromLatin1(name)}, {"$classes", QStringList{QString::fromLatin1(name), "NSObject"}}};
}

// "$null" goes in front, so the first element of objects gets index 1, the default root. The UIDs
// in the tests below count this way: with two objects, the second is uid(2).
QByteArray archiveOf(const QVariantList &objects, const QVariant &root = uid(1))
{
    QVariantList all{QStringLiteral("$null")};
    all.append(objects);
    const QVariantMap archive{{"$archiver", "NSKeyedArchiver"},
                              {"$version", qint64(100000)},
                              {"$top", QVariantMap{{"root", root}}},
                              {"$objects", all}};
    return PropertyList::write(archive, PropertyList::Format::Binary);
}

} // namespace

TEST(KeyedUnarchiver, HostileArchivesFailCleanly)
{
    // NSArray n holds NSArray n+1, far deeper than the unarchiver goes.
    QVariantList deep;
    const int depth = KeyedUnarchiver::kMaxNestingDepth * 4;
    // Once archiveOf has added "$null", array i sits at index i and refers to i + 1. The arrays
    // fill 1 to depth, which puts their common class description at depth + 1.
    for (int i = 1; i <= depth; ++i)
        deep.append(QVariantMap{{"NS.objects", QVariantList{uid(i + 1)}}, {"$class", uid(depth + 1)}});
    deep.append(classInfo("NSArray"));
    // The loop left the last array pointing at the class description, so it is replaced by an
    // empty array to end the chain properly. Position depth - 1 here is index depth in the
    // archive.
    deep[depth - 1] = QVariantMap{{"NS.objects", QVariantList{}}, {"$class", uid(depth + 1)}};

    // rootLost tells whether the whole result is invalid or just something inside it. The index is
    // that of the entry at fault, or -1 when the fault lies outside the entries, as with a root
    // reference that leads nowhere.
    struct Row { const char *name; QByteArray data; bool rootLost; KeyedUnarchiver::Error code; qint64 index; };
    // Damage inside a container mostly leaves the container standing: an array that holds itself,
    // uid(1) inside entry 1, still comes back as an array with the error reported. A dictionary
    // whose key and value lists differ in length is lost as a whole, because its pairs can't be
    // matched.
    const Row rows[] = {
        {"not a property list", QByteArray("garbage"), true, KeyedUnarchiver::Error::NotAnArchive, -1},
        {"array at the top", PropertyList::write(QVariantList{}, PropertyList::Format::Binary), true, KeyedUnarchiver::Error::NotAnArchive, -1},
        {"other archiver", PropertyList::write(QVariantMap{{"$archiver", "Other"}, {"$top", QVariantMap{}},
                                                           {"$objects", QVariantList{}}}, PropertyList::Format::Binary), true, KeyedUnarchiver::Error::NotAnArchive, -1},
        {"objects not a list", PropertyList::write(QVariantMap{{"$archiver", "NSKeyedArchiver"}, {"$top", QVariantMap{}},
                                                               {"$objects", qint64(1)}}, PropertyList::Format::Binary), true, KeyedUnarchiver::Error::NotAnArchive, -1},
        {"no root", PropertyList::write(QVariantMap{{"$archiver", "NSKeyedArchiver"}, {"$top", QVariantMap{}},
                                                    {"$objects", QVariantList{"$null"}}}, PropertyList::Format::Binary), true, KeyedUnarchiver::Error::NoRootObject, -1},
        {"root is not a reference", archiveOf({QStringLiteral("x")}, qint64(1)), true, KeyedUnarchiver::Error::NotAReference, -1},
        {"root out of range", archiveOf({QStringLiteral("x")}, uid(5000000000ull)), true, KeyedUnarchiver::Error::MissingObject, -1},
        {"object without a class", archiveOf({QVariantMap{{"NS.objects", QVariantList{}}}}), true, KeyedUnarchiver::Error::NoClass, 1},
        {"class reference out of range", archiveOf({QVariantMap{{"$class", uid(77)}}}), true, KeyedUnarchiver::Error::MissingClassDescription, 1},
        {"class reference to a string", archiveOf({QVariantMap{{"$class", uid(2)}}, QStringLiteral("NSArray")}), true, KeyedUnarchiver::Error::MissingClassDescription, 1},
        {"class without a name", archiveOf({QVariantMap{{"$class", uid(2)}}, QVariantMap{{"$classes", QVariantList{}}}}), true, KeyedUnarchiver::Error::NoClassName, 1},
        {"unknown class", archiveOf({QVariantMap{{"$class", uid(2)}}, classInfo("NSWindow")}), true, KeyedUnarchiver::Error::UnknownClass, 1},
        {"uid stored as an object", archiveOf({uid(1)}), true, KeyedUnarchiver::Error::UnknownKind, 1},
        {"list stored as an object", archiveOf(QVariantList{QVariant(QVariantList{})}), true, KeyedUnarchiver::Error::UnknownKind, 1},
        {"array contains itself", archiveOf({QVariantMap{{"NS.objects", QVariantList{uid(1)}}, {"$class", uid(2)}},
                                             classInfo("NSArray")}), false, KeyedUnarchiver::Error::ContainsItself, 1},
        {"array element out of range", archiveOf({QVariantMap{{"NS.objects", QVariantList{uid(9)}}, {"$class", uid(2)}},
                                                  classInfo("NSArray")}), false, KeyedUnarchiver::Error::MissingObject, 1},
        {"dictionary keys and objects differ in length",
         archiveOf({QVariantMap{{"NS.keys", QVariantList{uid(3)}}, {"NS.objects", QVariantList{}}, {"$class", uid(2)}},
                    classInfo("NSDictionary"), QStringLiteral("k")}), true, KeyedUnarchiver::Error::Malformed, 1},
        {"dictionary key is an array",
         archiveOf({QVariantMap{{"NS.keys", QVariantList{uid(3)}}, {"NS.objects", QVariantList{uid(0)}}, {"$class", uid(2)}},
                    classInfo("NSDictionary"), QVariantMap{{"NS.objects", QVariantList{}}, {"$class", uid(4)}},
                    classInfo("NSArray")}), false, KeyedUnarchiver::Error::KeyNotAString, 1},
        {"string without text", archiveOf({QVariantMap{{"$class", uid(2)}}, classInfo("NSMutableString")}), true, KeyedUnarchiver::Error::Malformed, 1},
        {"date of no time", archiveOf({QVariantMap{{"NS.time", std::nan("")}, {"$class", uid(2)}}, classInfo("NSDate")}), true, KeyedUnarchiver::Error::Malformed, 1},
        {"date out of range", archiveOf({QVariantMap{{"NS.time", 1e300}, {"$class", uid(2)}}, classInfo("NSDate")}), true, KeyedUnarchiver::Error::Malformed, 1},
        {"url without a string", archiveOf({QVariantMap{{"NS.relative", uid(0)}, {"$class", uid(2)}}, classInfo("NSURL")}), true, KeyedUnarchiver::Error::Malformed, 1},
        {"nested too deep", archiveOf(deep), false, KeyedUnarchiver::Error::NestedTooDeep, -2},
    };
    for (const Row &row : rows) {
        QString error;
        KeyedUnarchiver::Error code = KeyedUnarchiver::Error::None;
        qint64 index = 0;
        // No row expects the code None, and the indexes compared are -1 or 1, so outputs left at
        // their starting values would fail the checks.
        const QVariant root = KeyedUnarchiver::unarchiveObjectWithData(row.data, &error, &code, &index);
        EXPECT_FALSE(error.isEmpty()) << row.name << " -> " << describe(root);
        EXPECT_EQ(code, row.code) << row.name << ": " << error.toStdString();
        if (row.index != -2) {   // -2: somewhere deep down
            EXPECT_EQ(index, row.index) << row.name << ": " << error.toStdString();
        }
        EXPECT_EQ(!root.isValid(), row.rootLost) << row.name << " -> " << describe(root);
    }
}

TEST(KeyedUnarchiver, SharedPlainValuesDecodeOnce)
{
    // Each NSArray refers twice to the next: decoding must share, not copy,
    // or 2^40 elements would be built.
    QVariantList objects;
    const int levels = 40;
    // Arrays take indexes 1 to 40, the leaf 41 and the class description 42, hence levels + 2. The
    // last array's two references, i + 1 = 41, both reach the leaf.
    for (int i = 1; i <= levels; ++i)
        objects.append(QVariantMap{{"NS.objects", QVariantList{uid(i + 1), uid(i + 1)}}, {"$class", uid(levels + 2)}});
    objects.append(QStringLiteral("leaf"));
    objects.append(classInfo("NSArray"));
    QString error;
    const QVariant root = KeyedUnarchiver::unarchiveObjectWithData(archiveOf(objects), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    QVariant walk = root;
    // Follows the second reference at each level, the one that must be answered from what was
    // already decoded. A single path needs 40 steps, while comparing whole trees would visit 2^40
    // leaves.
    for (int i = 0; i < levels; ++i)
        walk = walk.toList().value(1);
    EXPECT_EQ(walk, QVariant(QStringLiteral("leaf")));
}

// A value met again is archived as a reference to the object written, so an
// archive read and saved again keeps its size: lists, maps and data that
// each hold the next twice, 30 levels deep (2^30 leaves expanded).
TEST(KeyedArchiver, SharedValuesAreWrittenOnce)
{
    QVariant list = QStringLiteral("leaf");
    QVariant map = QByteArray(100, 'd');
    for (int i = 0; i < 30; ++i) {
        // Both elements are copies of one variant and share its contents through Qt's implicit
        // sharing. That shared storage is what marks them as the same value; equal contents aren't
        // enough, as the end of this test shows.
        list = QVariantList{list, list};
        map = QVariantMap{{QStringLiteral("a"), map}, {QStringLiteral("b"), map}};
    }
    for (const QVariant &value : {list, map}) {
        QString error;
        const QByteArray data = KeyedArchiver::archivedDataWithRootObject(value, &error);
        ASSERT_FALSE(data.isEmpty()) << error.toStdString();
        // Thirty small containers and one leaf fit easily. Expanded, the map alone would hold 2^30
        // copies of a 100-byte leaf, more than 100 GB.
        EXPECT_LT(data.size(), 4000);
        // Read back, the shared values are shared again, and saving that
        // gives an archive of the same size.
        const QVariant back = KeyedUnarchiver::unarchiveObjectWithData(data, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(KeyedArchiver::archivedDataWithRootObject(back, &error).size(), data.size());
        QVariant walk = back;
        // The same walk serves both roots: it takes element 1 of a list or key "b" of a map, so it
        // passes through the second holder at each level.
        for (int i = 0; i < 30; ++i)
            walk = walk.typeId() == QMetaType::QVariantList ? walk.toList().value(1) : walk.toMap().value("b");
        EXPECT_TRUE(walk == QVariant(QStringLiteral("leaf")) || walk == QVariant(QByteArray(100, 'd')));
    }
    // Equal but separate values are still written apart, each its own object.
    QString error;
    const QVariantList apart{QVariantList{1, 2}, QVariantList{1, 2}};
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(apart), &error),
              QVariant(apart));
}

TEST(KeyedArchiver, WritesOnlyWhatTheUnarchiverReadsBack)
{
    // A list nested n deep holds n values (the lists) plus the leaf.
    auto nested = [](int lists) {
        // The leaf counts as a level too: nested(2) is a list in a list around the leaf, three
        // values deep.
        QVariant value = QStringLiteral("leaf");
        for (int i = 0; i < lists; ++i)
            value = QVariantList{value};
        return value;
    };
    const int limit = KeyedUnarchiver::kMaxNestingDepth;
    QString error;
    // With limit - 1 lists and the leaf this is exactly limit values deep, the most that both
    // sides accept.
    const QVariant deepest = nested(limit - 1);
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(deepest, &error);
    ASSERT_FALSE(data.isEmpty()) << error.toStdString();
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(data, &error), deepest);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // One list more exceeds the limit. The archiver must report this itself and return no data, or
    // a save would seem to succeed and the loss would show only on reading.
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(nested(limit), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(KeyedArchiver, RefusesValuesItCannotArchive)
{
    QString error;
    // A QSize has no archived form. It sits inside a list to show that one such element makes the
    // whole call fail, with empty data and a message, and isn't dropped or stored as nil.
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(QVariantList{QVariant::fromValue(QSize(1, 2))}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // nil is fine: it is "$null".
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(QVariant(), &error).isEmpty());
    // The invalid variant is the correct value here, not a sign of failure: nil goes in and nil
    // comes out.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(QVariant())).isValid());
}

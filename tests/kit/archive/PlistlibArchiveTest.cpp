/*
 * Checks the keyed archive code against Python's plistlib in both directions: one test decodes a
 * stored fixture, the other writes an archive and has a Python script take it apart. TestPoint is
 * the custom class that travels through both, filled by its decoder in the first and written by
 * its encoder in the second. The fixture test runs without Python, while the other skips itself
 * when python3 is not found.
 */
#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"

#include "support/TestSupport.h"

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using kit::KeyedArchiver;
using kit::KeyedUnarchiver;

namespace {

class TestPoint : public kit::Archivable
{
public:
    qint32 x = 0;
    double y = 0;
    QString label;
    // An owning pointer, so a point that refers to itself stays alive until this is reset.
    std::shared_ptr<TestPoint> self;

    QString archiveClassName() const override { return QStringLiteral("TestPoint"); }
    // Leaves self out, so the Python script finds only x, y and label to read back from a point.
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeInt32(x, QStringLiteral("x"));
        coder.encodeDouble(y, QStringLiteral("y"));
        coder.encodeObject(label, QStringLiteral("label"));
    }
    bool decodeWithCoder(KeyedUnarchiver &coder) override
    {
        x = coder.decodeInt32ForKey(QStringLiteral("x"));
        y = coder.decodeDoubleForKey(QStringLiteral("y"));
        label = coder.decodeObjectForKey(QStringLiteral("label")).toString();
        // Read while this very object is still being decoded, so for a self reference the
        // unarchiver has to hand back the instance in progress, not begin a second one.
        self = coder.decodeObjectOfClass<TestPoint>(QStringLiteral("self"));
        return true;
    }
};

std::string describe(const QVariant &value)
{
    QString text;
    QDebug(&text) << value;
    return text.toStdString();
}

} // namespace

// tests/fixtures/archive/make_fixtures.py built this archive with plistlib.
TEST(PlistlibArchive, DecodesAnArchivePlistlibBuilt)
{
    // Ties the class name in the archive to a factory for blank points, so it has to run before
    // the archive is decoded.
    KeyedUnarchiver::registerClass(QStringLiteral("TestPoint"), [] { return std::make_shared<TestPoint>(); });
    QString error;
    const QVariant root = KeyedUnarchiver::unarchiveObjectWithData(
        pftest::readFixture(QStringLiteral("archive/plistlib_archive.bplist")), &error);
    // Stops here with the unarchiver's message, because toMap on another type gives an empty map
    // and the later failures would hide the cause.
    ASSERT_EQ(root.typeId(), QMetaType::QVariantMap) << error.toStdString();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    QVariantMap map = root.toMap();

    // Entries that hold points are taken out of the map and compared by identity; what stays
    // behind is compared by value at the end.
    const auto point = std::dynamic_pointer_cast<TestPoint>(kit::archivableFromVariant(map.take(QStringLiteral("point"))));
    ASSERT_TRUE(point);
    EXPECT_EQ(point->x, 3);
    EXPECT_EQ(point->y, -4.5);
    EXPECT_EQ(point->label, QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(point->self, point);
    // Breaks the ownership cycle, without which the point would never be freed.
    point->self.reset();

    QVariantList array = map.take(QStringLiteral("array")).toList();
    ASSERT_EQ(array.size(), 3);
    // Elements 0 and 2 must be the very object found under "point": repeated references decode to
    // one instance, not to equal copies.
    EXPECT_EQ(kit::archivableFromVariant(array.at(0)), point);
    EXPECT_EQ(kit::archivableFromVariant(array.at(2)), point);
    EXPECT_EQ(array.at(1), QVariant(QString::fromUtf8("caf\xC3\xA9")));

    // The set is expected as a list whose null member is an invalid QVariant, and the mutable
    // string and data as plain values. The data needs its explicit length of 4 because it begins
    // with a zero byte.
    const QVariantMap expected{
        {"string", QString::fromUtf8("caf\xC3\xA9")},
        {"integer", qint64(-123456789012)},
        {"real", 2.5},
        {"bool", true},
        {"data", QByteArray("\x00\x01\xFE\xFF", 4)},
        {"date", QDateTime(QDate(2005, 4, 29), QTime(12, 34, 56), Qt::UTC)},
        {"mutable string", QStringLiteral("mutable")},
        {"url", QUrl(QStringLiteral("http://example.com/dir/page.html"))},
        {"old dictionary", QVariantMap{{"string", QString::fromUtf8("caf\xC3\xA9")}}},
        {"set", QVariantList{QStringLiteral("string"), QStringLiteral("integer"), QVariant()}},
        {"mutable data", QByteArray("mutable bytes")},
    };
    EXPECT_EQ(QVariant(map), QVariant(expected)) << describe(map);
}

TEST(PlistlibArchive, PlistlibReadsOurArchives)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    KeyedUnarchiver::registerClass(QStringLiteral("TestPoint"), [] { return std::make_shared<TestPoint>(); });
    auto point = std::make_shared<TestPoint>();
    point->x = 7;
    point->y = 0.5;
    point->label = QStringLiteral("pt");
    // The same point is listed twice so that the script can check it was stored once: both
    // references must lead to one object index. The date must come out as 136470896 seconds since
    // the start of 2001, which is 1579 days of 86400 seconds plus 45296 for 12:34:56.
    const QVariantMap root{
        {"name", QString::fromUtf8("\xC3\xA9t\xC3\xA9")},
        {"count", qint64(-3)},
        {"when", QDateTime(QDate(2005, 4, 29), QTime(12, 34, 56), Qt::UTC)},
        {"list", QVariantList{kit::variantFromArchivable(point), kit::variantFromArchivable(point), true}},
        {"url", QUrl(QStringLiteral("http://example.com/x"))},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("archive.bplist"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(KeyedArchiver::archivedDataWithRootObject(root));
    // Flushes the buffered bytes before the other process opens the file.
    file.close();

    // Resolves the archive the way its layout says, independently of our code.
    const QString script = QStringLiteral(R"PY(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    archive = plistlib.load(f)
assert archive['$archiver'] == 'NSKeyedArchiver', archive['$archiver']
assert archive['$version'] == 100000
objects = archive['$objects']
assert objects[0] == '$null'
assert list(archive['$top']) == ['root']
def resolve(ref, seen):
    assert isinstance(ref, plistlib.UID), ref
    o = objects[ref.data]
    if not isinstance(o, dict):
        return o
    name = objects[o['$class'].data]['$classname']
    if name == 'NSDictionary':
        return {resolve(k, seen): resolve(v, seen) for k, v in zip(o['NS.keys'], o['NS.objects'])}
    if name == 'NSArray':
        return [resolve(v, seen) for v in o['NS.objects']]
    if name == 'NSDate':
        return ('date', o['NS.time'])
    if name == 'NSURL':
        assert o['NS.base'] == plistlib.UID(0)
        return ('url', resolve(o['NS.relative'], seen))
    if name == 'TestPoint':
        seen.add(ref.data)
        assert objects[o['$class'].data]['$classes'] == ['TestPoint', 'NSObject']
        return ('point', ref.data, o['x'], o['y'], resolve(o['label'], seen))
    raise AssertionError('unexpected class ' + name)
seen = set()
got = resolve(archive['$top']['root'], seen)
p = got['list'][0]
expected = {
    'name': '\u00e9t\u00e9', 'count': -3, 'when': ('date', 136470896.0),
    'list': [p, p, True], 'url': ('url', 'http://example.com/x'),
}
assert p[0] == 'point' and p[2:] == (7, 0.5, 'pt'), p
assert len(seen) == 1, seen
assert got == expected, got
print('OK')
)PY");
    QProcess process;
    // With -c the script text is not a file, so the archive's path arrives as sys.argv[1].
    process.start(QStandardPaths::findExecutable(QStringLiteral("python3")), {QStringLiteral("-c"), script, path});
    ASSERT_TRUE(process.waitForFinished(60000));
    // Standard error goes last: it brings the traceback of a failed assert into the message
    // without disturbing the check for a leading OK.
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    // The script prints OK after its last assert, so this shows that it ran to the end.
    EXPECT_TRUE(output.startsWith(QLatin1String("OK"))) << output.toStdString();
}

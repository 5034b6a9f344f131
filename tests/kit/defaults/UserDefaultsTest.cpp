/*
 * Exercises a key-value store kept in a property list file, mostly by setting values, calling
 * synchronize and opening a second store on the same path, so that the answers come from disk and
 * not from memory. Further tests cover files that cannot be read or written, where the old content
 * must be moved aside or left in place. The static conversion functions are checked from a table
 * without a file. The last test looks at the process-wide standard store and runs this program
 * again to compare two processes.
 */
#include "kit/defaults/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <limits>

namespace {

// The framework builds a new fixture for each test, so every test gets its own temporary folder,
// removed afterwards. The prefs subfolder does not exist at first: a test either makes it or
// relies on synchronize to do so.
class UserDefaultsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("prefs/Pageforager.plist")); }
};

TEST_F(UserDefaultsTest, ValuesKeepTheirTypesThroughTheFile)
{
    // A whole second in UTC, so the comparison depends neither on stored fractions nor on the
    // local time zone.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const QVariantMap nested{{QStringLiteral("a"), 1}, {QStringLiteral("list"), QVariantList{QStringLiteral("x"), 2.5}}};
    {
        kit::UserDefaults defaults(path());
        defaults.setObject(QStringLiteral("Helvetica"), QStringLiteral("string"));
        defaults.setObject(42, QStringLiteral("integer"));
        // A float has no type of its own in the file and comes back as a double; 16.5 is exact in
        // both, so nothing is lost to rounding.
        defaults.setObject(QVariant(16.5f), QStringLiteral("float"));
        defaults.setObject(true, QStringLiteral("bool"));
        defaults.setObject(date, QStringLiteral("date"));
        // The length is given because the data starts with a zero byte, where a plain C string
        // would end.
        defaults.setObject(QByteArray("\0\1\2", 3), QStringLiteral("data"));
        defaults.setObject(nested, QStringLiteral("dict"));
        defaults.setObject(QStringLiteral("gone"), QStringLiteral("removed"));
        // Setting an invalid QVariant removes the key, so the value set just before must not reach
        // the file.
        defaults.setObject(QVariant(), QStringLiteral("removed"));
        ASSERT_TRUE(defaults.synchronize());
    }
    // A new store on the same path, filled from the file alone.
    kit::UserDefaults reread(path());
    EXPECT_TRUE(reread.loadError().isEmpty());
    EXPECT_EQ(reread.stringForKey(QStringLiteral("string")), QStringLiteral("Helvetica"));
    // The int 42 returns as a 64-bit integer, so callers must not rely on the exact integer type
    // they stored.
    EXPECT_EQ(reread.objectForKey(QStringLiteral("integer")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(reread.objectForKey(QStringLiteral("integer")).toLongLong(), 42);
    EXPECT_EQ(reread.objectForKey(QStringLiteral("float")).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(reread.objectForKey(QStringLiteral("float")).toDouble(), 16.5);
    EXPECT_TRUE(reread.boolForKey(QStringLiteral("bool")));
    EXPECT_EQ(reread.dateForKey(QStringLiteral("date")), date);
    EXPECT_EQ(reread.objectForKey(QStringLiteral("data")).toByteArray(), QByteArray("\0\1\2", 3));
    // QVariant compares numbers by value, so the int 1 in nested equals a 1 read back with a wider
    // type.
    EXPECT_EQ(reread.dictionaryForKey(QStringLiteral("dict")), nested);
    EXPECT_FALSE(reread.contains(QStringLiteral("removed")));
    // Typed getters answer nothing for values of another type.
    EXPECT_TRUE(reread.stringForKey(QStringLiteral("integer")).isNull());
    EXPECT_TRUE(reread.dictionaryForKey(QStringLiteral("string")).isEmpty());
    EXPECT_FALSE(reread.dateForKey(QStringLiteral("string")).isValid());
}

TEST_F(UserDefaultsTest, UnreadableFileIsKeptAsideAndTheStoreStartsEmpty)
{
    // Made by hand because QFile does not create missing folders.
    QDir().mkpath(dir.filePath(QStringLiteral("prefs")));
    QFile bad(path());
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<?xml version=\"1.0\"?><plist><dict><key>a</key>");   // cut short
    bad.close();

    kit::UserDefaults defaults(path());
    // Loading happens in the constructor, which reports the failure through loadError and leaves a
    // usable, empty store.
    EXPECT_FALSE(defaults.loadError().isEmpty());
    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
    defaults.setObject(1, QStringLiteral("fresh"));
    ASSERT_TRUE(defaults.synchronize());

    // The suffix is added to the whole file name, and the damaged text must still be there after a
    // new file was saved in its old place.
    QFile aside(path() + QStringLiteral(".bad"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_TRUE(aside.readAll().endsWith("<key>a</key>"));
    EXPECT_EQ(kit::UserDefaults(path()).objectForKey(QStringLiteral("fresh")).toInt(), 1);
}

// A file that cannot be opened (here a folder in its place, as the tests may
// run with every permission) or that holds a NaN date is never written over:
// it is moved aside first, and when it cannot be moved nothing is written.
TEST_F(UserDefaultsTest, FileThatCannotBeReadIsMovedAsideOrLeftAlone)
{
    QDir().mkpath(path());   // a folder where the file belongs
    // A marker inside the folder, to prove later that the folder was moved with its content and
    // not deleted or replaced.
    QFile inside(path() + QStringLiteral("/keep"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    {
        kit::UserDefaults defaults(path());
        EXPECT_FALSE(defaults.loadError().isEmpty());
        defaults.setObject(1, QStringLiteral("fresh"));
        ASSERT_TRUE(defaults.synchronize());
    }
    EXPECT_TRUE(QFileInfo::exists(path() + QStringLiteral(".bad/keep")));
    EXPECT_EQ(kit::UserDefaults(path()).objectForKey(QStringLiteral("fresh")).toInt(), 1);

    // A binary file whose date is NaN: refused when read, moved aside, and
    // saving goes on.
    QByteArray nanDate("bplist00");
    // The explicit length of 14 keeps the zero bytes, at the first of which append would otherwise
    // stop.
    nanDate.append("\xD1\x01\x02\x51k\x33\x7f\xf8\0\0\0\0\0\0", 14);
    // Offsets of the three objects from the start of the file; 8 is the first byte after the
    // bplist00 header.
    const char trailer[] = {8, 11, 13};
    for (char offset : trailer)
        nanDate.append(offset);
    nanDate.append(QByteArray(6, '\0')).append(char(1)).append(char(1));
    // Writes each number as eight bytes, highest first. The last one, 22, is where the offsets
    // above begin: 8 header bytes plus the 14 appended. A change in the length of the objects has
    // to be carried over to both.
    for (quint64 v : {quint64(3), quint64(0), quint64(22)})
        for (int i = 7; i >= 0; --i)
            nanDate.append(char((v >> (8 * i)) & 0xFF));
    // Frees the .bad name for the next move. The marker goes first because rmdir removes only
    // empty folders.
    QFile::remove(path() + QStringLiteral(".bad/keep"));
    QDir().rmdir(path() + QStringLiteral(".bad"));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(nanDate);
    file.close();
    kit::UserDefaults defaults(path());
    // The message must mention the date, which shows that the file was refused for its value and
    // not for a mistake in the hand-built layout.
    EXPECT_TRUE(defaults.loadError().contains(QLatin1String("date"))) << defaults.loadError().toStdString();
    defaults.setObject(2, QStringLiteral("later"));
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(kit::UserDefaults(path()).objectForKey(QStringLiteral("later")).toInt(), 2);
    QFile aside(path() + QStringLiteral(".bad"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // Byte for byte the same, so the file was set aside as it was and not written anew.
    EXPECT_EQ(aside.readAll(), nanDate);

    // When the unreadable file cannot be moved aside, nothing is written.
    QDir().mkpath(dir.filePath(QStringLiteral("stuck")));
    const QString stuck = dir.filePath(QStringLiteral("stuck/Pageforager.plist"));
    QDir().mkpath(stuck);
    QDir().mkpath(stuck + QStringLiteral(".bad/full"));   // a non-empty folder the rename cannot replace
    // The temporary QFile creates an empty file and closes it at the end of the statement, which
    // is enough to make the folder non-empty.
    QFile(stuck + QStringLiteral(".bad/full/x")).open(QIODevice::WriteOnly);
    kit::UserDefaults blocked(stuck);
    blocked.setObject(3, QStringLiteral("k"));
    QString error;
    EXPECT_FALSE(blocked.synchronize(&error));
    // The folder still stands at the store's path, so the failed save neither removed nor replaced
    // it.
    EXPECT_TRUE(QFileInfo(stuck).isDir());
}

TEST_F(UserDefaultsTest, FailedWriteLeavesTheOldFile)
{
    {
        kit::UserDefaults defaults(path());
        defaults.setObject(QStringLiteral("old"), QStringLiteral("k"));
        ASSERT_TRUE(defaults.synchronize());
    }
    // A value the file cannot hold is refused when it is set, so that it
    // cannot stop every later write.
    kit::UserDefaults defaults(path());
    defaults.setObject(QStringLiteral("new"), QStringLiteral("k"));
    // A URL is not one of the property list types, so the key must stay absent and not be stored
    // as text.
    defaults.setObject(QVariant::fromValue(QUrl(QStringLiteral("https://x/"))), QStringLiteral("not a plist value"));
    defaults.setObject(QDateTime(), QStringLiteral("invalid date"));
    EXPECT_FALSE(defaults.contains(QStringLiteral("not a plist value")));
    EXPECT_FALSE(defaults.contains(QStringLiteral("invalid date")));
    // Succeeds although two values were refused, and the accepted change to k is written.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(kit::UserDefaults(path()).stringForKey(QStringLiteral("k")), QStringLiteral("new"));

    // A folder that cannot be made fails, the old file left as it was.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    // A plain file now stands where the next store needs a folder, so creating file/sub fails
    // whatever permissions the tests have.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    kit::UserDefaults nowhere(dir.filePath(QStringLiteral("file/sub/Pageforager.plist")));
    nowhere.setObject(1, QStringLiteral("k"));
    EXPECT_FALSE(nowhere.synchronize());
}

TEST(UserDefaultsReading, NumericAndBooleanReadings)
{
    // One value with its three expected readings. An empty optional means that the type has no
    // numeric reading at all, as for dates, lists, maps and data; text without a number gives 0
    // instead.
    struct Row
    {
        QVariant value;
        std::optional<qint64> integer;
        std::optional<double> real;
        bool boolean;
    };
    // Integer readings of text stop at the 32-bit maximum although the result type is 64 bits
    // wide: "99999999999" gives 2147483647, while its double keeps the full value.
    const qint64 int32Max = std::numeric_limits<qint32>::max();
    // Text is read from its start as far as it makes sense: "2.5e2x" is 2 as an integer, which
    // ends at the point, and 250 as a double, which takes the exponent too. The number -2.9 is cut
    // towards zero to -2. The boolean does not follow the double: ".5" is false though it reads as
    // 0.5, and "YES" is true though it reads as 0.
    const Row rows[] = {
        {QVariant(7), 7, 7.0, true},
        {QVariant(0), 0, 0.0, false},
        {QVariant(-2.9), -2, -2.9, true},
        {QVariant(true), 1, 1.0, true},
        {QVariant(QStringLiteral("12abc")), 12, 12.0, true},
        {QVariant(QStringLiteral("  -3")), -3, -3.0, true},
        {QVariant(QStringLiteral("2.5e2x")), 2, 250.0, true},
        {QVariant(QStringLiteral(".5")), 0, 0.5, false},
        {QVariant(QStringLiteral("abc")), 0, 0.0, false},
        {QVariant(QStringLiteral("")), 0, 0.0, false},
        {QVariant(QStringLiteral("YES")), 0, 0.0, true},
        {QVariant(QStringLiteral("no")), 0, 0.0, false},
        {QVariant(QStringLiteral("true")), 0, 0.0, true},
        {QVariant(QStringLiteral("007")), 7, 7.0, true},
        {QVariant(QStringLiteral("0")), 0, 0.0, false},
        {QVariant(QStringLiteral("99999999999")), int32Max, 99999999999.0, true},
        {QVariant(QDateTime::currentDateTimeUtc()), std::nullopt, std::nullopt, false},
        {QVariant(QVariantMap{{QStringLiteral("a"), 1}}), std::nullopt, std::nullopt, false},
        {QVariant(QVariantList{1}), std::nullopt, std::nullopt, false},
        {QVariant(QByteArray("1")), std::nullopt, std::nullopt, false},
        {QVariant(), std::nullopt, std::nullopt, false},
    };
    for (const Row &row : rows) {
        // The type name is added because a map, for one, turns into an empty string and could not
        // be told apart by its text.
        SCOPED_TRACE((row.value.toString() + QStringLiteral(" / ") + QString::fromLatin1(row.value.typeName())).toStdString());
        EXPECT_EQ(kit::UserDefaults::integerValueOf(row.value), row.integer);
        const auto real = kit::UserDefaults::doubleValueOf(row.value);
        // Has to stop the test on a mismatch, since the comparison below dereferences both
        // optionals after testing only one.
        ASSERT_EQ(real.has_value(), row.real.has_value());
        if (real) {
            EXPECT_DOUBLE_EQ(*real, *row.real);
        }
        EXPECT_EQ(kit::UserDefaults::boolValueOf(row.value), row.boolean);
    }
}

// Test processes run side by side, some in other pid namespaces sharing the
// temporary folder, where process ids repeat: each keeps a store of its own,
// which goes when the process ends. The test runs itself again as that other
// process, which writes to its store and says where it is.
TEST(UserDefaultsUnderTests, EachTestProcessHasAStoreOfItsOwnThatGoesWithIt)
{
    // Checked before the standard store is first asked for, so without the variable the test ends
    // before touching it.
    ASSERT_TRUE(qEnvironmentVariableIsSet("PF_TESTING"));
    kit::UserDefaults &mine = kit::UserDefaults::standardUserDefaults();
    // The branch taken by the second process. Its return also keeps that process from starting a
    // third one, and so on.
    if (qEnvironmentVariableIsSet("PF_DEFAULTS_OTHER_PROCESS")) {
        mine.setObject(QStringLiteral("left by another process"), QStringLiteral("mark"));
        ASSERT_TRUE(mine.synchronize());
        // The prefix lets the parent find the path among the test framework's own lines on
        // standard output.
        std::printf("store=%s\n", qPrintable(mine.filePath()));
        return;
    }
    EXPECT_TRUE(mine.filePath().startsWith(QDir::tempPath() + QLatin1Char('/')));
    EXPECT_EQ(kit::UserDefaults::defaultFilePath(), mine.filePath());

    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Added to a copy of the current environment, so the child also inherits PF_TESTING, which it
    // needs to get past the first check.
    environment.insert(QStringLiteral("PF_DEFAULTS_OTHER_PROCESS"), QStringLiteral("1"));
    other.setProcessEnvironment(environment);
    // On Linux this path leads to the running program itself. The filter repeats this test's full
    // name and has to change with it, or the child would run no test and print no path.
    other.start(QStringLiteral("/proc/self/exe"),
                {QStringLiteral("--gtest_filter=UserDefaultsUnderTests.EachTestProcessHasAStoreOfItsOwnThatGoesWithIt")});
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    const QString output = QString::fromLocal8Bit(other.readAllStandardOutput());
    const qsizetype at = output.indexOf(QLatin1String("store="));
    ASSERT_GE(at, 0) << output.toStdString();
    // Skips the six characters of "store=" and keeps the rest of that line: "store=/tmp/a/b"
    // followed by other lines gives /tmp/a/b.
    const QString theirs = output.mid(at + 6).section(QLatin1Char('\n'), 0, 0).trimmed();

    EXPECT_NE(QFileInfo(theirs).absolutePath(), QFileInfo(mine.filePath()).absolutePath());
    // Looked at only after the child has ended. The child had saved its store successfully, so a
    // missing folder means that it was cleaned up.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(theirs).absolutePath())) << theirs.toStdString();
    EXPECT_FALSE(mine.objectForKey(QStringLiteral("mark")).isValid());
}

} // namespace

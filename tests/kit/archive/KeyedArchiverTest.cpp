#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/plist/PropertyList.h"

#include <QDateTime>
#include <QUrl>

#include <gtest/gtest.h>

#include <limits>

using kit::KeyedArchiver;
using kit::KeyedUnarchiver;
using kit::PropertyList;
using kit::PropertyListUID;

namespace {

std::string describe(const QVariant &value)
{
    QString text;
    QDebug(&text) << value;
    return text.toStdString();
}

[[maybe_unused]] QVariant uid(quint64 v) { return QVariant::fromValue(PropertyListUID(v)); }

} // namespace

TEST(KeyedArchiver, PlainValuesRoundTrip)
{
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

TEST(KeyedArchiver, WritesTheKeyedArchiveLayout)
{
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
    EXPECT_EQ(objects.at(0), QVariant(QStringLiteral("$null")));
    auto at = [&](const QVariant &ref) { return objects.value(qsizetype(ref.value<PropertyListUID>().value())); };

    const QVariantMap dict = at(top.value("root")).toMap();
    const QVariantMap dictClass = at(dict.value("$class")).toMap();
    EXPECT_EQ(dictClass.value("$classname"), QVariant(QStringLiteral("NSDictionary")));
    EXPECT_EQ(dictClass.value("$classes"), QVariant(QVariantList{QStringLiteral("NSDictionary"), QStringLiteral("NSObject")}));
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

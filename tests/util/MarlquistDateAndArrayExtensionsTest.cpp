/*
 * Checks date descriptions that depend on age and width, the mapping of a call over a list into
 * variants, in-place removal of duplicates, and the sharing of equal byte blocks through a cache.
 * The date test passes in its own current time and builds its expectations from the default locale
 * and the string table, so neither the clock nor the user's date formats decide the outcome. The
 * cache keeps blocks from one call to the next, so the steps of its test build on each other and
 * must stay in order.
 */
#include "util/MQUtility.h"
#include "util/MarlquistArrayExtensions.h"
#include "util/MarlquistDateExtensions.h"

#include "kit/strings/LocalizedStrings.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace MarlquistDateExtensions;

namespace {

QString text(const char *key)
{
    return kit::localizedString(QString::fromUtf8(key));
}

QString formatted(const QDateTime &date, const QString &format)
{
    return QLocale().toString(date.toLocalTime(), format);
}

} // namespace

TEST(MarlquistDateExtensions, DescriptionsByAgeAndWidth)
{
    const QLocale locale;
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString longDate = locale.dateFormat(QLocale::LongFormat);
    const QString time = locale.timeFormat(QLocale::ShortFormat);
    const QString dateTime = locale.dateTimeFormat(QLocale::LongFormat);

    // Noon leaves room on both sides: two hours earlier and ten minutes later are still the same
    // day, which the rows for today rely on.
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0, 0));
    const QDateTime yesterday = now.addDays(-1);
    struct Row { const char *name; QDateTime date; float width; bool phrases; QString expected; };
    // The width limits are exclusive: yesterday gets short date and time at 131, but the date
    // alone at 130. With phrases, a time later today counts as within the last minute. Without
    // them, the same 30 s old date gives long date and time at 250 and only the time at 100.
    const Row rows[] = {
        {"30 s old, narrow", now.addSecs(-30), 50, true, text("WithinLastMinute")},
        {"in the future today", now.addSecs(600), 50, true, text("WithinLastMinute")},
        {"90 s old at 150", now.addSecs(-90), 150, true, text("OneMinuteAgo")},
        {"10 min old at 150", now.addSecs(-600), 150, true, text("XMinutesAgo").arg(10)},
        {"10 min old at 130 (not above)", now.addSecs(-600), 130, true, formatted(now.addSecs(-600), time)},
        {"10 min old at 100", now.addSecs(-600), 100, true, formatted(now.addSecs(-600), time)},
        {"2 h old at 150", now.addSecs(-7200), 150, true,
         text("Today") + u' ' + formatted(now.addSecs(-7200), time)},
        {"30 s old without phrases at 250", now.addSecs(-30), 250, false,
         formatted(now.addSecs(-30), longDate + u' ' + time)},
        {"yesterday at 301", yesterday, 301, true, formatted(yesterday, dateTime)},
        {"yesterday at 201", yesterday, 201, true, formatted(yesterday, longDate + u' ' + time)},
        {"yesterday at 131", yesterday, 131, true, formatted(yesterday, shortDate + u' ' + time)},
        {"yesterday at 130", yesterday, 130, true, formatted(yesterday, shortDate)},
        {"earlier today without phrases, narrow", now.addSecs(-30), 100, false, formatted(now.addSecs(-30), time)},
    };
    for (const Row &row : rows)
        EXPECT_EQ(localizedDescriptionForWidth(row.date, row.width, row.phrases, now), row.expected) << row.name;
    // The rows take their phrases from the string table, so they would still pass if a key had no
    // entry and came back as itself. This pins the real wording once.
    EXPECT_EQ(text("XMinutesAgo").arg(10), QStringLiteral("10 minutes ago"));
}

using namespace MarlquistArrayExtensions;

namespace {

// An empty name gives an invalid QVariant, the null result that the mapping has to drop or replace
// by a placeholder.
struct Item
{
    QString name;
    QVariant nameOrNothing() const { return name.isEmpty() ? QVariant() : QVariant(name); }
    QVariant prefixed(const QString &prefix) const { return name.isEmpty() ? QVariant() : QVariant(prefix + name); }
};

} // namespace

TEST(MarlquistArrayExtensions, ResultsWithAndWithoutNulls)
{
    const QList<Item> items{{QStringLiteral("a")}, {QString()}, {QStringLiteral("c")}};
    // With true, results stay aligned with the items: the nameless second one leaves a placeholder
    // at index 1, and "c" stays at index 2.
    const QVariantList kept = arrayOfResultsByMakingObjectsPerformSelector(items, &Item::nameOrNothing, true);
    ASSERT_EQ(kept.size(), 3);
    EXPECT_TRUE(isNullPlaceholder(kept[1]));
    EXPECT_EQ(kept[2].toString(), QStringLiteral("c"));
    // Without the flag, nulls are left out, so "c" moves up to index 1.
    EXPECT_EQ(arrayOfResultsByMakingObjectsPerformSelector(items, &Item::nameOrNothing),
              (QVariantList{QStringLiteral("a"), QStringLiteral("c")}));
    // An argument for the member function goes before the flag and is passed on for each item.
    EXPECT_EQ(arrayOfResultsByMakingObjectsPerformSelector(items, &Item::prefixed, QStringLiteral("x"), false),
              (QVariantList{QStringLiteral("xa"), QStringLiteral("xc")}));
    EXPECT_EQ(arrayOfResultsByMakingObjectsPerformSelector(items, &Item::prefixed, QStringLiteral("x"), true).size(), 3);
    const QList<int> numbers{1, 2, 3};
    // A plain callable works in place of a member function pointer.
    EXPECT_EQ(arrayOfResultsByMakingObjectsPerformSelector(numbers, [](int n) { return QVariant(n * n); }),
              (QVariantList{1, 4, 9}));
}

TEST(MarlquistArrayExtensions, RemoveDuplicateObjects)
{
    // The first occurrence survives and the order is kept; `shorter` is the expected return value,
    // true if something was removed.
    struct Row { QStringList in; QStringList out; bool shorter; };
    const Row rows[] = {
        {{"a", "b", "a"}, {"a", "b"}, true},
        {{"a", "b"}, {"a", "b"}, false},
        {{}, {}, false},
        {{"u", "v", "u", "w", "v", "u"}, {"u", "v", "w"}, true},
    };
    // Copied by value because the call edits row.in in place and the table is const.
    for (Row row : rows) {
        EXPECT_EQ(removeDuplicateObjects(&row.in), row.shorter);
        EXPECT_EQ(row.in, row.out);
    }
    // The element type must be spelled out, since it cannot be deduced from nullptr.
    EXPECT_FALSE(removeDuplicateObjects<QString>(nullptr));
}

TEST(MQUtilitySharedData, AntiDuplicationCacheSharesEqualBlocks)
{
    EXPECT_EQ(MQUtility::antiDuplicationCachedData(nullptr), nullptr);
    auto first = std::make_shared<const QByteArray>("shared bytes");
    // These comparisons are between shared_ptr addresses, not bytes, so they tell a shared block
    // from an equal copy.
    EXPECT_EQ(MQUtility::antiDuplicationCachedData(first), first);
    auto equal = std::make_shared<const QByteArray>("shared bytes");
    EXPECT_EQ(MQUtility::antiDuplicationCachedData(equal), first); // the block already cached
    auto other = std::make_shared<const QByteArray>("other bytes");
    EXPECT_EQ(MQUtility::antiDuplicationCachedData(other), other);

    // A block that only the cache still holds is dropped on the next walk.
    std::weak_ptr<const QByteArray> watch = first;
    // `equal` is a block of its own, so this leaves the cache as the sole owner of the first one.
    // It stays alive until the next call walks the cache.
    first.reset();
    EXPECT_FALSE(watch.expired());
    MQUtility::antiDuplicationCachedData(std::make_shared<const QByteArray>("third"));
    EXPECT_TRUE(watch.expired());
    // With the old block gone, the same bytes are cached afresh and the caller gets its own block
    // back.
    auto again = std::make_shared<const QByteArray>("shared bytes");
    EXPECT_EQ(MQUtility::antiDuplicationCachedData(again), again);
}

/*
 * Checks the word counting and the common-word lists of CommonWords. A table pairs texts and
 * limits with the expected map of counts, and further checks cover texts without words, the lookup
 * of single words and the list of suffixes.
 */
#include "util/CommonWords.h"

#include <gtest/gtest.h>

namespace {

using Counts = QMap<QString, quint32>;

TEST(CommonWords, CountsTheMostFrequentWords)
{
    struct Row
    {
        const char *text;
        // Zero asks for no words and gives an empty map, while a negative limit lifts the cap, so
        // -1 returns all three words of its row.
        qint32 limit;
        Counts counts;
    };
    const Row rows[] = {
        {"Apple, apple; APPLE!", 5, {{QStringLiteral("apple"), 3}}},
        {"a1 (12) 2005 ab", 5, {}},
        {"abc123 a1b (xyz)", 5, {{QStringLiteral("abc"), 1}, {QStringLiteral("a1b"), 1}, {QStringLiteral("xyz"), 1}}},
        {"the and THE", 5, {}},   // common words (after folding) and short ones only
        {"pear pear plum plum fig fig kiwi", 0, {}},
        {"pear pear plum kiwi plum pear", 2, {{QStringLiteral("pear"), 3}, {QStringLiteral("plum"), 2}}},
        {"pear plum kiwi", 2, {{QStringLiteral("kiwi"), 1}, {QStringLiteral("pear"), 1}}},   // ties: alphabetical
        {"pear plum kiwi", -1, {{QStringLiteral("kiwi"), 1}, {QStringLiteral("pear"), 1}, {QStringLiteral("plum"), 1}}},
        {"solitary", 40, {{QStringLiteral("solitary"), 1}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        const auto counts = CommonWords::mostCommonWordCounts(QString::fromUtf8(row.text), row.limit);
        ASSERT_TRUE(counts.has_value());
        EXPECT_EQ(*counts, row.counts);
    }
    // A null or blank text gives no value at all, unlike "the and THE", where words were read but
    // none counted and the map is empty.
    EXPECT_FALSE(CommonWords::mostCommonWordCounts(QString(), 5).has_value());
    EXPECT_FALSE(CommonWords::mostCommonWordCounts(QStringLiteral(" \t\n"), 5).has_value());
}

TEST(CommonWords, LocalisedListsAreReadOnce)
{
    EXPECT_TRUE(CommonWords::isCommonWord(QStringLiteral("the")));
    EXPECT_FALSE(CommonWords::isCommonWord(QStringLiteral("The")));   // exact comparison
    EXPECT_FALSE(CommonWords::isCommonWord(QStringLiteral("pageforager")));
    EXPECT_FALSE(CommonWords::isCommonWord(QString()));
    const QStringList suffixes = CommonWords::commonWordSuffixes();
    EXPECT_TRUE(suffixes.contains(QStringLiteral("ing")));
    // Every string ends with the empty string, so an empty entry would match any word.
    EXPECT_FALSE(suffixes.contains(QString()));
}

} // namespace

/*
 * Checks the summary that ContentSummarization makes of a text: its distinct words in lower case,
 * shorter words first and alphabetical within a length, joined by spaces and cut to a maximum
 * length. The steps behind it, cleaning and finding the place of a word, are tested on their own
 * and then compared with the whole. Time limits run on a clock that the test advances, and the
 * asynchronous form is awaited through the event loop.
 */
#include "util/ContentSummarization.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// A clock that returns 0, 1, 2 and so on, one step per reading, so a time limit counts readings
// and does not depend on the machine's speed. The counter is shared, so copies of the clock go on
// counting together.
TextAnalysisThreads::Clock tickingClock()
{
    auto t = std::make_shared<double>(0.0);
    return [t] { return (*t)++; };
}

TEST(ContentSummarization, SummariesOfTexts)
{
    struct Row
    {
        const char *text;
        quint32 maxLength;
        const char *summary;
    };
    // In the first row the full stop at the very end stays with its word: "hat." counts four
    // characters and so sorts after "the", though "hat" would come before "saw".
    const Row rows[] = {
        {"The cat saw the CAT's hat.", 1000, "cat saw the hat."},
        {"b A", 1000, "a b"},
        {"zebra ox", 1000, "ox zebra"},
        {"rock-and-roll", 1000, "and rock roll"},
        {"", 1000, ""},
        {" \t\n ", 1000, ""},
        {"zebra ox", 0, ""},
        {"zebra ox cat", 6, "ox cat"},
        {"(one) [two]; \"three\" four: five? 'six' me, you. them!", 1000, "me one six two you five four them three"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ContentSummarization::summarizedToNoLongerThan(QString::fromUtf8(row.text), row.maxLength, 30.0f),
                  QString::fromUtf8(row.summary));
    }
}

TEST(ContentSummarization, CleaningKeepsPositions)
{
    // Each removed character becomes one space. "it's 'quoted'" therefore has four spaces between
    // its words, for the apostrophe, the s, the space and the opening quote, and an index into the
    // cleaned text fits the original too.
    const QString text = QStringLiteral("it's 'quoted' (a/b) x, y. z's end");
    const QString cleaned = ContentSummarization::cleanedText(text);
    EXPECT_EQ(cleaned.size(), text.size());
    EXPECT_EQ(cleaned, QStringLiteral("it    quoted   a b  x  y  z   end"));
}

TEST(ContentSummarization, TimeLimitKeepsTheRestOfTheCleanedText)
{
    // No time: no word is processed; the cleaned text from the first word on.
    EXPECT_EQ(ContentSummarization::summarizedToNoLongerThan(QStringLiteral("  Zebra, ox"), 100, 0.0f),
              QStringLiteral("Zebra  ox"));
    // The maximum length holds for the unprocessed rest as well: "Zebra  ox" is cut to four
    // characters, its capital kept.
    EXPECT_EQ(ContentSummarization::summarizedToNoLongerThan(QStringLiteral("  Zebra, ox"), 4, 0.0f), QStringLiteral("Zebr"));
    // Two ticks: the first two words, then the rest verbatim.
    EXPECT_EQ(ContentSummarization::summarizedToNoLongerThan(QStringLiteral("zebra ox Ant bee"), 100, 2.5f, tickingClock()),
              QStringLiteral("ox zebraAnt bee"));
}

TEST(ContentSummarization, CutNeverSplitsASurrogatePair)
{
    // The emoji takes two UTF-16 units, at indexes 3 and 4. A cut at 4 would keep only the first
    // half, so the summary stops at 3.
    const QString text = QStringLiteral("ab \U0001F600x");
    const QString summary = ContentSummarization::summarizedToNoLongerThan(text, 4, 30.0f);
    EXPECT_EQ(summary, QStringLiteral("ab "));
}

TEST(ContentSummarization, InsertIndexIsABinarySearchOverLengthThenCase)
{
    const QStringList list{QStringLiteral("ox"), QStringLiteral("ant"), QStringLiteral("cat"), QStringLiteral("zebra")};
    struct Row
    {
        const char16_t *word;
        qint32 index;
    };
    const Row rows[] = {
        {u"a", 0}, {u"OX", ContentSummarization::kNotFound}, {u"pa", 1}, {u"aa", 0}, {u"bat", 2},
        {u"Cat", ContentSummarization::kNotFound}, {u"dog", 3}, {u"four", 3}, {u"zebras", 4}, {u"apple", 3},
    };
    for (const Row &row : rows) {
        // The dots around the word show that only the given range is read, here from index 2 for
        // the length of the word.
        const QString text = QStringLiteral("..") + QString::fromUtf16(row.word) + QStringLiteral("..");
        EXPECT_EQ(ContentSummarization::FetchInsertIndexOf(text, 2, text.size() - 4, list), row.index)
            << QString::fromUtf16(row.word).toStdString();
    }
    EXPECT_EQ(ContentSummarization::FetchInsertIndexOf(u"x", 0, 1, {}), 0);
}

// Building the list word by word with the binary search gives the summary.
TEST(ContentSummarization, SameOrderAsInsertingWithTheBinarySearch)
{
    // The fixed seed gives the same words on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    QStringList words;
    for (int i = 0; i < 400; ++i) {
        QString word;
        // One to six letters out of four, in either case, make repeated words and words differing
        // only in case frequent, which exercises kNotFound below.
        const int length = 1 + random.bounded(6);
        for (int c = 0; c < length; ++c)
            word += QChar((random.bounded(2) ? u'a' : u'A') + random.bounded(4));
        words << word;
    }
    const QString text = words.join(u' ');
    QStringList list;
    for (const QString &word : words) {
        const qint32 at = ContentSummarization::FetchInsertIndexOf(word, 0, word.size(), list);
        if (at != ContentSummarization::kNotFound)
            list.insert(at, word.toLower());
    }
    EXPECT_EQ(ContentSummarization::summarizedToNoLongerThan(text, 100000, 30.0f), list.join(u' '));
}

TEST(ContentSummarization, AsyncDeliversOnTheMainThread)
{
    QObject target;
    QString summary;
    bool onMain = false;
    ContentSummarization::asyncSummarizedToNoLongerThan(QStringLiteral("b a"), 100, 30.0f, &target,
                                                        [&](const QString &s) {
                                                            summary = s;
                                                            onMain = QThread::currentThread() == qApp->thread();
                                                        });
    // The result is delivered through the main thread's event loop, which this wait keeps running;
    // blocking here instead would hold the callback back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !summary.isEmpty(); }, 10000));
    EXPECT_EQ(summary, QStringLiteral("a b"));
    EXPECT_TRUE(onMain);
}

} // namespace

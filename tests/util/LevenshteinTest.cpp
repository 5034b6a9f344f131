/*
 * Checks the edit distance of Levenshtein at three levels: between two words, between two texts as
 * the mean of each receiver word's best match, and as a background job with a callback. The text
 * score is also compared with a plain search over all pairs. Time limits use a clock that advances
 * per reading, and words of 400,000 characters stand for work that must be interrupted. The
 * asynchronous tests count the running workers and process events afterwards to show that a
 * stopped job delivers nothing.
 */
#include "util/Levenshtein.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// A clock that moves one second each time it is read.
TextAnalysisThreads::Clock tickingClock()
{
    // Shared, so that copies of the clock advance one counter; the first reading is 0.
    auto t = std::make_shared<double>(0.0);
    return [t] { return (*t)++; };
}

TEST(LevenshteinWords, DistanceOfWordPairs)
{
    struct Row
    {
        const char16_t *a;
        const char16_t *b;
        float distance;
    };
    // The emoji is two UTF-16 units, so turning it into "x" takes one replacement and one
    // deletion.
    const Row rows[] = {
        {u"kitten", u"sitting", 3}, {u"sitting", u"kitten", 3}, {u"", u"abc", 3}, {u"abc", u"", 3},
        {u"", u"", 0},              {u"same", u"same", 0},     {u"A", u"a", 1},    {u"flaw", u"lawn", 2},
        {u"abc", u"cab", 2},        {u"\U0001F600", u"x", 2},  // code units, not characters
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.a).toStdString() + "/" + QString::fromUtf16(row.b).toStdString());
        EXPECT_EQ(Levenshtein::levenshteinCompareWithWord(QStringView(row.a), QStringView(row.b)), row.distance);
    }
    EXPECT_EQ(Levenshtein::smallestOf(3, 1, 2), 1);
    EXPECT_EQ(Levenshtein::smallestOf(-1, 0, -5), -5);
}

TEST(LevenshteinTexts, ScoresOfTextPairs)
{
    struct Row
    {
        const char *receiver;
        const char *other;
        // The mean over the receiver's words of the distance to the nearest word of the other
        // text, so swapping the texts can change it: "the cat sat" against "The cat" gives (0 + 0
        // + 1) / 3, the other way round a perfect match. Texts equal but for case score 0, a mean
        // of zero for other texts is reported as 0.042, and 42 marks a pair where only one text
        // has words.
        float score;
    };
    const Row rows[] = {
        {"Hello World", "hello world", 0.0f},
        {"a b", "a  b", 0.042f},
        {"The cat", "the cat sat", 0.042f},
        {"the cat sat", "The cat", 1.0f / 3.0f},
        {"", "x", 42.0f},
        {"x", "", 42.0f},
        {" ", "  ", 0.042f},
        {"kitten", "sitting", 3.0f},
        {"kitten\tx", "kitten", 2.0f},   // the tab stays inside its piece
        {"one two", "\n \t", 42.0f},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.receiver) + " / " + row.other);
        EXPECT_FLOAT_EQ(Levenshtein::threadedLevenshteinCompare(QString::fromUtf8(row.receiver),
                                                                QString::fromUtf8(row.other), 10.0f),
                        row.score);
    }
}

TEST(LevenshteinTexts, WordsAreSplitAtSpacesOnly)
{
    // Words come back in lower case. The tab inside "b\tC" survives, while the piece holding
    // nothing but a line break is dropped.
    EXPECT_EQ(Levenshtein::comparisonWords(QStringLiteral(" A  b\tC \n d")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b\tc"), QStringLiteral("d")}));
}

TEST(LevenshteinTexts, ReceiverWordsAreVisitedInStridesOfAHundred)
{
    // Every hundredth word is taken first, then the same from 1, 2 and so on, so a comparison that
    // runs out of time has sampled the whole text. With 250 words, starts 0 to 49 yield three
    // words each and 50 to 99 only two, which is why 150 is followed by 51 and the last word is
    // 199.
    const QList<qsizetype> order = Levenshtein::visitingOrder(250);
    ASSERT_EQ(order.size(), 250);
    EXPECT_EQ(order.mid(0, 6), (QList<qsizetype>{0, 100, 200, 1, 101, 201}));
    const qsizetype at49 = order.indexOf(49);
    EXPECT_EQ(order.mid(at49, 5), (QList<qsizetype>{49, 149, 249, 50, 150}));
    EXPECT_EQ(order.back(), 199);
    EXPECT_EQ(Levenshtein::visitingOrder(3), (QList<qsizetype>{0, 1, 2}));
    EXPECT_TRUE(Levenshtein::visitingOrder(0).isEmpty());
}

TEST(LevenshteinTexts, TimeLimitStopsAfterTheWordThatPassesIt)
{
    // Receiver words: "aaa" (distance 0), then "b" and "c" (distance 3 each).
    const QString receiver = QStringLiteral("aaa b c");
    const QString other = QStringLiteral("aaa");
    // All three words count: (0 + 3 + 3) / 3 = 2.
    EXPECT_FLOAT_EQ(Levenshtein::threadedLevenshteinCompare(receiver, other, 100.0f, tickingClock()), 2.0f);
    // A limit of 0 compares exactly the first word, a perfect match.
    EXPECT_FLOAT_EQ(Levenshtein::threadedLevenshteinCompare(receiver, other, 0.0f, tickingClock()), 0.042f);
    // A limit of 1.5 ticks: the deadline passes after the second word.
    EXPECT_FLOAT_EQ(Levenshtein::threadedLevenshteinCompare(receiver, other, 1.5f, tickingClock()), 1.5f);
}

// The pruned search must give the mean that comparing every pair gives.
TEST(LevenshteinTexts, SameScoreAsComparingEveryPair)
{
    // A fixed seed keeps the texts the same on each run.
    QRandomGenerator random(20261218);
    const auto text = [&](int words) {
        QStringList list;
        for (int i = 0; i < words; ++i) {
            QString word;
            // Up to nine letters out of five, so many words lie close to each other and pruning
            // has near ties to decide.
            const int length = 1 + random.bounded(9);
            for (int c = 0; c < length; ++c)
                word += QChar(u'a' + random.bounded(5));
            list << word;
        }
        return list.join(u' ');
    };
    for (int round = 0; round < 20; ++round) {
        const QString a = text(1 + random.bounded(60));
        const QString b = text(1 + random.bounded(60));
        const QStringList wordsA = Levenshtein::comparisonWords(a);
        const QStringList wordsB = Levenshtein::comparisonWords(b);
        float sum = 0;
        for (const qsizetype i : Levenshtein::visitingOrder(wordsA.size())) {
            // Larger than any distance between these short words, so the first comparison replaces
            // it.
            float best = 100000000.0f;
            for (const QString &w : wordsB)
                best = std::min(best, Levenshtein::levenshteinCompareWithWord(wordsA[i], w));
            sum += best;
        }
        float expected = sum / float(wordsA.size());
        // The same substitution as in the code under test, which keeps an exact 0 for texts that
        // are equal but for case.
        if (expected == 0.0f)
            expected = 0.042f;
        EXPECT_FLOAT_EQ(Levenshtein::threadedLevenshteinCompare(a, b, 1000.0f), expected) << a.toStdString();
    }
}

TEST(LevenshteinMemory, RowStaysLinearInTheShorterWord)
{
    Levenshtein::Workspace workspace;
    const QString a(3000, u'a');
    const QString b(2000, u'b');
    // 2000 replacements and 1000 deletions, since the words share no letter.
    EXPECT_EQ(workspace.distance(a, b), 3000);
    // A full table would need about six million cells. The bound allows up to twice a row of the
    // shorter word plus one.
    EXPECT_LE(workspace.capacity(), std::size_t(2 * (2000 + 1)));
    EXPECT_GE(workspace.capacity(), std::size_t(2000 + 1));
}

TEST(LevenshteinMemory, CutoffAndStopGiveLowerBounds)
{
    Levenshtein::Workspace workspace;
    // Given up at the cutoff: the answer is at least the cutoff, never more than the distance.
    const int cut = workspace.distance(u"aaaaaaaaaa", u"bbbbbbbbbb", 4);
    EXPECT_GE(cut, 4);
    EXPECT_LE(cut, 10);
    EXPECT_EQ(workspace.distance(u"ab", u"abcdefgh", 3), 6);   // the length difference alone

    // A stop request during a long pair ends it with a lower bound.
    const QString longA(300000, u'x');
    QString longB(300000, u'x');
    // One differing character makes the true distance 1, which is the upper limit for the bound
    // checked below.
    longB[5] = u'y';
    bool stopped = false;
    int asked = 0;
    // INT_MAX rules out the cutoff as the reason for ending. The request says stop at its first
    // call, and the count of 1 shows that it is not asked again after that.
    const int bound = workspace.distance(longA, longB, INT_MAX, [&] { return ++asked >= 1; }, &stopped);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(asked, 1);
    EXPECT_LE(bound, 1);
}

// One word of 400,000 characters against another would take 1.6e11 cell
// updates; the time limit must stop it anyway.
TEST(LevenshteinTexts, TimeLimitStopsAComparisonOfHugeWords)
{
    const QString a(400000, u'p');
    // Ten replacements turn one word into the other, so a score from an interrupted comparison may
    // lie anywhere from 0.042, standing for zero, up to 10.
    const QString b = QString(399990, u'p') + QStringLiteral("qqqqqqqqqq");
    const float score = Levenshtein::threadedLevenshteinCompare(a, b, 2.0f, tickingClock());
    EXPECT_GE(score, 0.042f);
    EXPECT_LE(score, 10.0f);
}

// A target for callbacks that keeps each delivery in a list, so a second one would show as well as
// a missing one.
class Receiver : public QObject
{
public:
    std::vector<float> scores;
    std::vector<bool> onMainThread;
};

TEST(LevenshteinAsync, DeliversOnTheMainThreadWhileTheTargetLives)
{
    Receiver receiver;
    Levenshtein::asyncLevenshteinCompareWithString(QStringLiteral("kitten"), QStringLiteral("sitting"), 3.0f, &receiver,
                                                   [&](float score) {
                                                       receiver.scores.push_back(score);
                                                       receiver.onMainThread.push_back(QThread::currentThread()
                                                                                       == qApp->thread());
                                                   });
    // Runs the event loop until the callback has been called.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.scores.empty(); }, 10000));
    EXPECT_EQ(receiver.scores, std::vector<float>{3.0f});
    EXPECT_EQ(receiver.onMainThread, std::vector<bool>{true});

    // A target that goes before the result arrives gets nothing.
    bool called = false;
    {
        auto gone = std::make_unique<Receiver>();
        Levenshtein::asyncLevenshteinCompareWithString(QStringLiteral("a b c"), QStringLiteral("d e f"), 3.0f, gone.get(),
                                                       [&](float) { called = true; });
    }
    // Joins the workers first, so that whatever they may still have posted is already queued when
    // the events are processed below.
    TextAnalysisThreads::stopAllAndWait();
    EXPECT_EQ(TextAnalysisThreads::runningCount(), 0);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

} // namespace

namespace {

// Two one-word texts that would take minutes to compare in full.
struct HugePair
{
    // Both words have 400,000 characters and differ in the last ten.
    QString a = QString(400000, u'p');
    QString b = QString(399990, u'p') + QStringLiteral("qqqqqqqqqq");
};

TEST(LevenshteinAsync, ShutdownStopsAndJoinsRunningWorkers)
{
    const HugePair pair;
    QObject target;
    bool called = false;
    Levenshtein::asyncLevenshteinCompareWithString(pair.a, pair.b, 1.0e6f, &target, [&](float) { called = true; });
    // The worker cannot have finished yet: the pair is far too long and the limit is a million
    // seconds.
    EXPECT_EQ(TextAnalysisThreads::runningCount(), 1);
    TextAnalysisThreads::stopAllAndWait();   // what the application's destruction runs
    EXPECT_EQ(TextAnalysisThreads::runningCount(), 0);
    // A result posted before the stop would be delivered here.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(LevenshteinAsync, DestroyingTheTargetStopsItsWorker)
{
    const HugePair pair;
    auto target = std::make_unique<QObject>();
    bool called = false;
    Levenshtein::asyncLevenshteinCompareWithString(pair.a, pair.b, 1.0e6f, target.get(), [&](float) { called = true; });
    // Destroying the target only has to ask the worker to stop, so the end is awaited; reaching a
    // count of zero within 20 seconds cannot come from the time limit.
    target.reset();
    ASSERT_TRUE(QTest::qWaitFor([] { return TextAnalysisThreads::runningCount() == 0; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

} // namespace

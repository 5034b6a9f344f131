#pragma once

#include "util/TextAnalysisThreads.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <atomic>
#include <climits>
#include <functional>
#include <vector>

class QObject;

// How far one text is from another, word by word: each word of the receiver
// is matched with its nearest word of the other text by Levenshtein edit
// distance, and the score is the mean of those nearest distances.
//
// Scores: 0.0 the texts are equal ignoring case; 42.0 exactly one of them has
// no words; 0.042 every compared word of the receiver occurs in the other
// text (or neither has words) although the texts differ; otherwise the mean
// number of character edits.
namespace Levenshtein {

inline constexpr float kScoreEqual = 0.0f;
inline constexpr float kScoreOneSideEmpty = 42.0f;
inline constexpr float kScoreAllWordsFound = 0.042f;

// The distance of one word pair in linear memory: one row over the shorter
// word, reused from pair to pair.
class Workspace
{
public:
    // The Levenshtein distance of a and b (UTF-16 code units, unit costs).
    // With a `cutoff`, a pair is given up as soon as its distance is known to
    // be at least the cutoff; the answer is then some value >= cutoff.
    // `shouldStop` is asked every kCellsBetweenChecks cells; when it answers
    // true the pair is given up, `*stopped` is set and the answer is a lower
    // bound of the distance (what was established before stopping).
    int distance(QStringView a, QStringView b, int cutoff = INT_MAX, const std::function<bool()> &shouldStop = {},
                 bool *stopped = nullptr);
    // Integers held for the row, for checking that memory stays linear.
    std::size_t capacity() const { return mRow.capacity(); }
    // Starts counting cells towards the next stop test afresh.
    void resetCheckCounter();

    static constexpr qint64 kCellsBetweenChecks = 1 << 16;

private:
    std::vector<int> mRow;
    qint64 mCellsSinceCheck = 0;
};

int smallestOf(int a, int b, int c);

// The edit distance between the receiver and a word.
float levenshteinCompareWithWord(QStringView receiver, QStringView word);

// The words that the comparison uses: the text lower-cased, split at every
// space (U+0020), pieces that are empty once white space is trimmed dropped;
// the pieces that stay are not trimmed.
QStringList comparisonWords(const QString &text);

// The order in which `count` receiver words are visited: 0, 100, 200, ...,
// then 1, 101, ..., so that a comparison cut short by time is a sample of the
// whole text.
QList<qsizetype> visitingOrder(qsizetype count);

// The score of the receiver against `other`, on the calling thread. The time
// limit is checked after each word of the receiver and, within a long word,
// every Workspace::kCellsBetweenChecks cells; at least one word is always
// counted. `stop` (when given) ends the work early like the time limit.
float threadedLevenshteinCompare(const QString &receiver, const QString &other, float maxSeconds,
                                 const TextAnalysisThreads::Clock &clock = {},
                                 const std::atomic<bool> *stop = nullptr);

// Computes the score on a worker thread and hands it to `callback` on the
// main thread, while `target` exists.
void asyncLevenshteinCompareWithString(const QString &receiver, const QString &other, float maxSeconds,
                                       QObject *target, std::function<void(float score)> callback,
                                       TextAnalysisThreads::Clock clock = {});

} // namespace Levenshtein

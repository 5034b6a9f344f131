#include "util/Levenshtein.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>

namespace Levenshtein {

int smallestOf(int a, int b, int c)
{
    return std::min(std::min(a, b), c);
}

namespace {
int clampToInt(qsizetype value)
{
    return int(std::min<qsizetype>(value, INT_MAX));
}
} // namespace

int Workspace::distance(QStringView a, QStringView b, int cutoff, const std::function<bool()> &shouldStop,
                        bool *stopped)
{
    if (stopped)
        *stopped = false;
    // The distance is symmetric: the row runs over the shorter word.
    const QStringView shorter = a.size() <= b.size() ? a : b;
    const QStringView longer = a.size() <= b.size() ? b : a;
    const qsizetype n = shorter.size();
    const qsizetype m = longer.size();
    if (n == 0)
        return clampToInt(m);
    int lowerBound = clampToInt(m - n);
    if (lowerBound >= cutoff)
        return lowerBound;

    if (mRow.size() < std::size_t(n + 1))
        mRow.resize(std::size_t(n + 1));
    int *row = mRow.data();
    const char16_t *s = shorter.utf16();
    const char16_t *l = longer.utf16();
    for (qsizetype j = 0; j <= n; ++j)
        row[j] = int(j);

    // row[j] holds d(i, j) of the longer word's first i units against the
    // shorter word's first j; `diagonal` is d(i-1, j-1).
    for (qsizetype i = 1; i <= m; ++i) {
        const char16_t c = l[i - 1];
        int diagonal = row[0];
        row[0] = int(i);
        int rowMinimum = row[0];
        for (qsizetype j = 1; j <= n; ++j) {
            const int above = row[j];
            const int value = smallestOf(above + 1, row[j - 1] + 1, diagonal + (s[j - 1] != c ? 1 : 0));
            diagonal = above;
            row[j] = value;
            rowMinimum = std::min(rowMinimum, value);
        }
        // The smallest value of a row never decreases from row to row, so it
        // bounds the final distance from below.
        if (rowMinimum >= cutoff)
            return rowMinimum;
        lowerBound = std::max(lowerBound, rowMinimum);
        mCellsSinceCheck += n;
        if (shouldStop && mCellsSinceCheck >= kCellsBetweenChecks) {
            mCellsSinceCheck = 0;
            if (shouldStop()) {
                if (stopped)
                    *stopped = true;
                return lowerBound;
            }
        }
    }
    return row[n];
}

void Workspace::resetCheckCounter()
{
    mCellsSinceCheck = 0;
}

float levenshteinCompareWithWord(QStringView receiver, QStringView word)
{
    Workspace workspace;
    return float(workspace.distance(receiver, word));
}

QStringList comparisonWords(const QString &text)
{
    QStringList words;
    const QString lower = text.toLower();
    for (const QStringView piece : QStringView(lower).split(u' ')) {
        if (!piece.trimmed().isEmpty())
            words.append(piece.toString());
    }
    return words;
}

QList<qsizetype> visitingOrder(qsizetype count)
{
    QList<qsizetype> order;
    order.reserve(count);
    const qsizetype strides = std::min<qsizetype>(100, count);
    for (qsizetype start = 0; start < strides; ++start) {
        for (qsizetype i = start; i < count; i += 100)
            order.append(i);
    }
    return order;
}

namespace {

// The words of the other text, each once, by length: a receiver word looks
// at the lengths nearest its own first and stops once the length difference
// alone reaches the best distance found, which gives the same minimum as
// comparing with every word in turn.
class OtherWords
{
public:
    explicit OtherWords(const QStringList &words)
    {
        for (const QString &word : words) {
            if (mAll.contains(word))
                continue;
            mAll.insert(word);
            mByLength[word.size()].push_back(word);
        }
    }

    // The smallest distance of `word` to any of the words; `*stopped` when
    // the stop test cut it short (the answer is then a lower bound of the
    // nearest distance among the words compared so far, or of the pair cut).
    float nearest(const QString &word, Workspace &workspace, const std::function<bool()> &shouldStop, bool *stopped)
    {
        *stopped = false;
        if (mAll.contains(word))
            return 0.0f;
        float best = 100000000.0f;
        const qsizetype length = word.size();
        const qsizetype shortest = mByLength.begin()->first;
        const qsizetype longest = mByLength.rbegin()->first;
        for (qsizetype delta = 0; float(delta) < best; ++delta) {
            if (length - delta < shortest && length + delta > longest)
                break;
            for (const qsizetype candidateLength : {length - delta, length + delta}) {
                if (delta == 0 && candidateLength != length)
                    continue;
                const auto bucket = mByLength.find(candidateLength);
                if (bucket == mByLength.end())
                    continue;
                for (const QString &other : bucket->second) {
                    const int cutoff = int(std::min(best, float(INT_MAX / 2)));
                    bool cut = false;
                    const int d = workspace.distance(word, other, cutoff, shouldStop, &cut);
                    if (float(d) < best)
                        best = float(d);
                    if (cut) {
                        *stopped = true;
                        return best;
                    }
                }
            }
        }
        return best;
    }

private:
    QSet<QString> mAll;
    std::map<qsizetype, std::vector<QString>> mByLength;
};

} // namespace

float threadedLevenshteinCompare(const QString &receiver, const QString &other, float maxSeconds,
                                 const TextAnalysisThreads::Clock &clock, const std::atomic<bool> *stop)
{
    const TextAnalysisThreads::Clock now = clock ? clock : TextAnalysisThreads::Clock(&TextAnalysisThreads::steadySeconds);
    const double limit = std::isfinite(maxSeconds) ? double(maxSeconds) : 0.0;
    const double deadline = now() + limit;

    if (QString::compare(receiver, other, Qt::CaseInsensitive) == 0)
        return kScoreEqual;
    const QStringList wordsA = comparisonWords(receiver);
    const QStringList wordsB = comparisonWords(other);
    if (wordsA.isEmpty() != wordsB.isEmpty())
        return kScoreOneSideEmpty;
    if (wordsA.isEmpty())
        return kScoreAllWordsFound;

    const auto shouldStop = [&] { return (stop && stop->load(std::memory_order_relaxed)) || now() > deadline; };
    OtherWords others(wordsB);
    QHash<QString, float> nearestOfWord;   // receiver words repeat; their nearest distance does not change
    Workspace workspace;
    float sum = 0.0f;
    qint64 compared = 0;
    for (const qsizetype index : visitingOrder(wordsA.size())) {
        const QString &word = wordsA[index];
        float best = 0.0f;
        bool cut = false;
        const auto known = nearestOfWord.constFind(word);
        if (known != nearestOfWord.cend()) {
            best = *known;
        } else {
            workspace.resetCheckCounter();
            best = others.nearest(word, workspace, shouldStop, &cut);
            if (!cut)
                nearestOfWord.insert(word, best);
        }
        sum += best;
        ++compared;
        if (cut || shouldStop())
            break;
    }
    float score = sum / float(compared);
    if (score == 0.0f)
        score = kScoreAllWordsFound;
    return score;
}

void asyncLevenshteinCompareWithString(const QString &receiver, const QString &other, float maxSeconds,
                                       QObject *target, std::function<void(float score)> callback,
                                       TextAnalysisThreads::Clock clock)
{
    TextAnalysisThreads::start(
        target,
        [receiver, other, maxSeconds, clock = std::move(clock)](const std::atomic<bool> &stop) {
            return QVariant(threadedLevenshteinCompare(receiver, other, maxSeconds, clock, &stop));
        },
        [callback = std::move(callback)](const QVariant &result) {
            if (callback)
                callback(result.toFloat());
        });
}

} // namespace Levenshtein

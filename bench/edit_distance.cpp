// Word-wise edit distance of two page texts of 5,000 words each (an earlier
// and a later capture of one page sharing most of their vocabulary, and two
// unrelated texts), against the plain method of comparing every word pair; and the memory of one
// comparison of two long words (no spaces), which must grow with the word
// length, not with its square.

#include "support/TextSamples.h"

#include "util/Levenshtein.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

struct Texts
{
    QString earlier;
    QString later;
};

const Texts &texts()
{
    static const Texts t = [] {
        const QStringList words = benchtext::vocabulary(3000, 11);
        return Texts{benchtext::prose(words, 5000, 1), benchtext::prose(words, 5000, 2)};
    }();
    return t;
}

void BM_EditDistance5000Words(benchmark::State &state)
{
    const Texts &t = texts();
    float score = 0;
    for (auto _ : state) {
        score = Levenshtein::threadedLevenshteinCompare(t.later, t.earlier, 1.0e6f);
        benchmark::DoNotOptimize(score);
    }
    state.counters["score"] = score;
}
BENCHMARK(BM_EditDistance5000Words)->Unit(benchmark::kMillisecond);

// Two texts of 5,000 words from unrelated vocabularies: no word is found
// exactly, every receiver word needs a real search.
void BM_EditDistance5000WordsUnrelated(benchmark::State &state)
{
    const QString a = benchtext::prose(benchtext::vocabulary(3000, 21), 5000, 4);
    const QString b = benchtext::prose(benchtext::vocabulary(3000, 22), 5000, 5);
    float score = 0;
    for (auto _ : state) {
        score = Levenshtein::threadedLevenshteinCompare(a, b, 1.0e6f);
        benchmark::DoNotOptimize(score);
    }
    state.counters["score"] = score;
}
BENCHMARK(BM_EditDistance5000WordsUnrelated)->Unit(benchmark::kMillisecond);

// Every receiver word against every other word, one full comparison each.
void BM_EditDistance5000WordsAllPairs(benchmark::State &state)
{
    const Texts &t = texts();
    const QStringList a = Levenshtein::comparisonWords(t.later);
    const QStringList b = Levenshtein::comparisonWords(t.earlier);
    float score = 0;
    for (auto _ : state) {
        Levenshtein::Workspace workspace;
        float sum = 0;
        for (const QString &wa : a) {
            int best = 100000000;
            for (const QString &wb : b)
                best = std::min(best, workspace.distance(wa, wb));
            sum += float(best);
        }
        score = sum / float(a.size());
        benchmark::DoNotOptimize(score);
    }
    state.counters["score"] = score;
}
BENCHMARK(BM_EditDistance5000WordsAllPairs)->Unit(benchmark::kMillisecond)->Iterations(1);

long maxResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Two texts that are one long word each, differing near the end.
void BM_LongWordMemory(benchmark::State &state)
{
    const qsizetype length = state.range(0);
    const QString a(length, u'k');
    QString b = a;
    b[length - 3] = u'z';
    Levenshtein::Workspace workspace;
    const long before = maxResidentKilobytes();
    int distance = 0;
    for (auto _ : state) {
        distance = workspace.distance(a, b);
        benchmark::DoNotOptimize(distance);
    }
    state.counters["distance"] = distance;
    state.counters["row_bytes"] = double(workspace.capacity() * sizeof(int));
    state.counters["full_matrix_bytes"] = double(length + 1) * double(length + 1) * sizeof(int);
    state.counters["peak_rss_growth_kb"] = double(maxResidentKilobytes() - before);
}
BENCHMARK(BM_LongWordMemory)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();

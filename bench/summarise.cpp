// Summary of a page text of 1 MB (about 150,000 words drawn from 40,000
// distinct ones): the ordered tree the summariser uses, against keeping a
// sorted list and inserting into it at the binary search's index.

#include "support/TextSamples.h"

#include "util/ContentSummarization.h"
#include "util/MarlquistStringExtensions.h"

#include <benchmark/benchmark.h>

namespace {

const QString &megabyteText()
{
    // Built once, by whichever benchmark asks first, and outside its timed loop. Both benchmarks
    // therefore work on identical text. The cut at 1,000,000 characters may fall inside a word.
    static const QString text = [] {
        const QStringList words = benchtext::vocabulary(40000, 5);
        QString t = benchtext::prose(words, 200000, 3);
        t.truncate(1000000);
        return t;
    }();
    return text;
}

void BM_Summarise1MB(benchmark::State &state)
{
    const QString &text = megabyteText();
    qsizetype length = 0;
    for (auto _ : state) {
        const QString summary = ContentSummarization::summarizedToNoLongerThan(text, 1000000, 1.0e6f);
        length = summary.size();
        benchmark::DoNotOptimize(length);
    }
    state.counters["text_chars"] = double(text.size());
    state.counters["summary_chars"] = double(length);
    // A QChar takes two bytes, so 1,000,000 characters count as 2,000,000 bytes per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_Summarise1MB)->Unit(benchmark::kMillisecond);

void BM_Summarise1MBSortedListInsert(benchmark::State &state)
{
    const QString &text = megabyteText();
    qsizetype length = 0;
    for (auto _ : state) {
        // Cleaning and splitting are part of the timed work, and the list starts empty each round.
        const QString cleaned = ContentSummarization::cleanedText(text);
        const auto ranges = MarlquistStringExtensions::createWordRanges(cleaned);
        QStringList list;
        for (const auto &range : ranges) {
            // The index holds only for the list as it stands now, so search and insertion must
            // alternate word by word. A range that yields kNotFound adds nothing. Each insertion
            // may shift the entries behind it, a cost that grows with the list.
            const qint32 at = ContentSummarization::FetchInsertIndexOf(cleaned, range.location, range.length, list);
            if (at != ContentSummarization::kNotFound)
                list.insert(at, cleaned.mid(range.location, range.length).toLower());
        }
        // Joining the words with single spaces gives a text whose length can be reported like the
        // other benchmark's.
        length = list.join(u' ').size();
        benchmark::DoNotOptimize(length);
    }
    state.counters["summary_chars"] = double(length);
}
BENCHMARK(BM_Summarise1MBSortedListInsert)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

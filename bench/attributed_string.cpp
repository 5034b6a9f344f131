// Attribute lookup and appending on long attributed texts: a text of
// 1,000,000 characters split into 1,000 .. 100,000 runs. Lookup should grow
// with the logarithm of the run count; an append should cost the same
// whatever the length of the text it extends.

#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"

#include <QColor>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr qsizetype kTextLength = 1000000;

QVariantMap attributesFor(qsizetype run)
{
    // Alternating values keep neighbouring runs distinct.
    return {{kit::ForegroundColorAttributeName, QColor::fromRgb(QRgb(0x100000 + (run % 2)))},
            {kit::UnderlineStyleAttributeName, int(run % 3)}};
}

kit::MutableAttributedString textWithRuns(qsizetype runs)
{
    const qsizetype runLength = kTextLength / runs;
    const QString piece(runLength, QLatin1Char('x'));
    kit::MutableAttributedString text;
    for (qsizetype run = 0; run < runs; ++run)
        text.append(kit::AttributedString(piece, attributesFor(run)));
    return text;
}

void BM_AttributesAtIndex(benchmark::State &state)
{
    const kit::MutableAttributedString text = textWithRuns(state.range(0));
    std::mt19937 random(7);
    std::uniform_int_distribution<qsizetype> pick(0, text.length() - 1);
    std::vector<qsizetype> indices(4096);
    for (qsizetype &index : indices)
        index = pick(random);
    size_t next = 0;
    for (auto _ : state) {
        kit::Range range;
        benchmark::DoNotOptimize(text.attributesAtIndex(indices[next], &range));
        benchmark::DoNotOptimize(range);
        next = (next + 1) % indices.size();
    }
    state.counters["runs"] = double(text.runCount());
}
BENCHMARK(BM_AttributesAtIndex)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_AttributeLongestRange(benchmark::State &state)
{
    const kit::MutableAttributedString text = textWithRuns(state.range(0));
    std::mt19937 random(11);
    std::uniform_int_distribution<qsizetype> pick(0, text.length() - 1);
    std::vector<qsizetype> indices(4096);
    for (qsizetype &index : indices)
        index = pick(random);
    size_t next = 0;
    const kit::Range all(0, text.length());
    for (auto _ : state) {
        kit::Range range;
        benchmark::DoNotOptimize(text.attribute(kit::UnderlineStyleAttributeName, indices[next], &range, all));
        next = (next + 1) % indices.size();
    }
}
BENCHMARK(BM_AttributeLongestRange)->Arg(1000)->Arg(10000)->Arg(100000);

// One append of a 10-character run onto a text that already has the given
// number of runs (the text is rebuilt outside the timing when it grows too far).
void BM_AppendRun(benchmark::State &state)
{
    const qsizetype initialRuns = state.range(0);
    kit::MutableAttributedString base = initialRuns ? textWithRuns(initialRuns) : kit::MutableAttributedString();
    kit::MutableAttributedString text = base;
    const QString piece(10, QLatin1Char('y'));
    const kit::AttributedString pieces[2] = {kit::AttributedString(piece, attributesFor(0)),
                                             kit::AttributedString(piece, attributesFor(1))};
    qsizetype appended = 0;
    for (auto _ : state) {
        text.append(pieces[appended % 2]);
        if (++appended == 200000) {
            state.PauseTiming();
            text = base;
            appended = 0;
            state.ResumeTiming();
        }
    }
    state.counters["runs"] = double(text.runCount());
}
BENCHMARK(BM_AppendRun)->Arg(0)->Arg(10000)->Arg(100000);

// The whole 1,000,000-character, 100,000-run text built by appending.
void BM_BuildByAppending(benchmark::State &state)
{
    for (auto _ : state) {
        kit::MutableAttributedString text = textWithRuns(100000);
        benchmark::DoNotOptimize(text.runCount());
    }
}
BENCHMARK(BM_BuildByAppending)->Unit(benchmark::kMillisecond);

void BM_AttributedSubstring(benchmark::State &state)
{
    const kit::MutableAttributedString text = textWithRuns(100000);
    for (auto _ : state)
        benchmark::DoNotOptimize(text.attributedSubstring(kit::Range(500003, 200)));
}
BENCHMARK(BM_AttributedSubstring);

} // namespace

BENCHMARK_MAIN();

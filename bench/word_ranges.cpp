// The system's word splitter over whole page texts, and tag removal, on about
// 1 MB of mixed text: both should stay linear in the text's length.

#include "util/MarlquistStringExtensions.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

// Appends whole chunks until the length is reached, so no tag is cut in half; the result can
// overshoot by just under one chunk, and zero gives an empty string.
QString pageText(qsizetype characters)
{
    const QString chunk = QString::fromUtf8(
        "Captured pages, titles and (visible) text: words-with-dashes, numbers 1.5/2 and "
        "\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89 ideographs, \xe3\x82\xab\xe3\x82\xbf\xe3\x82\xab\xe3\x83\x8a runs. "
        "<b>bold</b> <a href='x.html'>link</a>\n");
    QString text;
    text.reserve(characters + chunk.size());
    while (text.size() < characters)
        text += chunk;
    return text;
}

void BM_CreateWordRanges(benchmark::State &state)
{
    // Built before the timed loop, so the rate covers the splitting alone.
    const QString text = pageText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(MarlquistStringExtensions::createWordRanges(text));
    // QString holds two-byte UTF-16 units, hence the factor 2; size() includes the overshoot that
    // range(0) leaves out.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
// 65536 and 1048576 characters, 16 times apart: linear work keeps bytes per second about level.
BENCHMARK(BM_CreateWordRanges)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_StringByDeletingHTMLTags(benchmark::State &state)
{
    const QString text = pageText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(MarlquistStringExtensions::stringByDeletingHTMLTags(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_StringByDeletingHTMLTags)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

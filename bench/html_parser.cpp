// Throughput and memory of the HTML parser on a corpus of real pages (the
// HTML documentation that scripts/setup installs), against libxml2's HTML
// parser in recovering mode and gumbo, measured in the same run.
//
//     build/bench/bench_html_parser [--benchmark_filter=...]
//     PF_HTML_CORPUS=/some/folder build/bench/bench_html_parser
//
// Each benchmark reports bytes per second (MB/s of page) and, as the counter
// "MB_per_MB", the heap that the parsed result keeps per byte of page
// (mallinfo2 before and after parsing each page, while its result is alive).
// libxml2 and gumbo are loaded at run time, so the build needs neither.

#include "dom/html/HTMLParser.h"

#include "support/Corpus.h"
#include "support/Peers.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QFile>

#include <malloc.h>

#include <vector>

namespace {

using pfbench::Gumbo;
using pfbench::LibXML2;

const std::vector<QByteArray> &corpus()
{
    static const std::vector<QByteArray> pages = [] {
        std::vector<QByteArray> list;
        const QStringList paths = pfbench::htmlCorpusPaths();
        for (const QString &path : paths) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                list.push_back(file.readAll());
        }
        return list;
    }();
    return pages;
}

qint64 corpusBytes()
{
    qint64 total = 0;
    for (const QByteArray &page : corpus())
        total += page.size();
    return total;
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

bool checkCorpus(benchmark::State &state)
{
    if (corpus().empty()) {
        state.SkipWithError("no corpus: run scripts/setup or set PF_HTML_CORPUS");
        return false;
    }
    return true;
}

template <typename ParseAndHold>
void measureMemory(benchmark::State &state, ParseAndHold parseAndHold)
{
    // Retained heap per byte of page, page by page.
    double kept = 0;
    for (const QByteArray &page : corpus()) {
        const size_t before = heapInUse();
        parseAndHold(page, [&] { kept += double(heapInUse()) - double(before); });
    }
    state.counters["MB_per_MB"] = kept / double(corpusBytes());
}

// --- the benchmarks ---------------------------------------------------------

void BM_HTMLParser_FlatEntityList(benchmark::State &state)
{
    if (!checkCorpus(state))
        return;
    for (auto _ : state) {
        for (const QByteArray &page : corpus()) {
            HTMLParser parser(page);
            benchmark::DoNotOptimize(parser.flatEntityTree());
        }
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes());
    measureMemory(state, [](const QByteArray &page, auto measure) {
        HTMLParser parser(page);
        parser.flatEntityTree();
        measure();
    });
}
BENCHMARK(BM_HTMLParser_FlatEntityList)->Unit(benchmark::kMillisecond);

void BM_HTMLParser_FlatListAndTree(benchmark::State &state)
{
    if (!checkCorpus(state))
        return;
    for (auto _ : state) {
        for (const QByteArray &page : corpus()) {
            HTMLParser parser(page);
            benchmark::DoNotOptimize(parser.documentTree());
        }
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes());
    measureMemory(state, [](const QByteArray &page, auto measure) {
        HTMLParser parser(page);
        parser.documentTree();
        measure();
    });
}
BENCHMARK(BM_HTMLParser_FlatListAndTree)->Unit(benchmark::kMillisecond);

void BM_LibXML2_HTMLRecovering(benchmark::State &state)
{
    const LibXML2 &lib = LibXML2::get();
    if (!lib.ok()) {
        state.SkipWithError("libxml2 not found");
        return;
    }
    if (!checkCorpus(state))
        return;
    for (auto _ : state) {
        for (const QByteArray &page : corpus())
            lib.xmlFreeDoc(lib.parse(page));
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes());
    measureMemory(state, [&lib](const QByteArray &page, auto measure) {
        void *doc = lib.parse(page);
        measure();
        lib.xmlFreeDoc(doc);
    });
}
BENCHMARK(BM_LibXML2_HTMLRecovering)->Unit(benchmark::kMillisecond);

void BM_Gumbo(benchmark::State &state)
{
    const Gumbo &lib = Gumbo::get();
    if (!lib.ok()) {
        state.SkipWithError("gumbo not found");
        return;
    }
    if (!checkCorpus(state))
        return;
    for (auto _ : state) {
        for (const QByteArray &page : corpus())
            lib.destroy(lib.parse(page));
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes());
    measureMemory(state, [&lib](const QByteArray &page, auto measure) {
        void *output = lib.parse(page);
        measure();
        lib.destroy(output);
    });
}
BENCHMARK(BM_Gumbo)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

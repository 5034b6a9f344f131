// Throughput and memory of the HTML parser on a corpus of real pages (the
// HTML documentation that scripts/setup installs), against libxml2's HTML
// parser in recovering mode and gumbo, measured in the same run.
//
//     build/bench/bench_html_parser [--benchmark_filter=...]
//     PF_HTML_CORPUS=/some/folder build/bench/bench_html_parser
//
// The throughput benchmarks report bytes per second (MB/s of page). The
// memory benchmarks parse every page of a band of page sizes in a forked
// child that keeps all the results alive, as the peers' own measurements
// do, and report per MB of page:
//   - "heap_MB_per_MB": the heap in use that the results keep (mallinfo2
//     growth from before the first parse to after the last);
//   - "peakRSS_MB_per_MB": the growth of the child's resident set at its
//     peak (the high-water mark reset when the child starts).
// Band 0 is every page; bands 1 to 3 are the pages under 32 KB, from 32 KB
// to 128 KB and from 128 KB on. libxml2 and gumbo are loaded at run time,
// so the build needs neither.

#include "dom/html/HTMLParser.h"

#include "support/Corpus.h"
#include "support/Peers.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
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

bool checkCorpus(benchmark::State &state)
{
    if (corpus().empty()) {
        state.SkipWithError("no corpus: run scripts/setup or set PF_HTML_CORPUS");
        return false;
    }
    return true;
}

// --- memory, measured in a child ------------------------------------------

constexpr qsizetype kBandLimits[] = {0, 0, 32 * 1024, 128 * 1024};

bool inBand(const QByteArray &page, int band)
{
    switch (band) {
    case 1:
        return page.size() < kBandLimits[2];
    case 2:
        return page.size() >= kBandLimits[2] && page.size() < kBandLimits[3];
    case 3:
        return page.size() >= kBandLimits[3];
    default:
        return true;
    }
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A "Vm..." line of /proc/self/status, in bytes.
double statusBytes(const char *key)
{
    FILE *file = std::fopen("/proc/self/status", "r");
    if (!file)
        return 0;
    char line[256];
    double value = 0;
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            value = std::atof(line + keyLength + 1) * 1024.0;
            break;
        }
    }
    std::fclose(file);
    return value;
}

void resetPeakRSS()
{
    if (FILE *file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
}

struct MemoryFigures
{
    double heapKept = 0;
    double peakRSS = 0;
    double pageBytes = 0;
    double pages = 0;
};

// Runs `parseAll(pages)` in a forked child, which must keep everything it
// parsed alive until it returns, and answers what the child measured.
template <typename ParseAll>
bool measureInChild(int band, ParseAll parseAll, MemoryFigures *figures)
{
    std::vector<const QByteArray *> pages;
    for (const QByteArray &page : corpus()) {
        if (inBand(page, band)) {
            pages.push_back(&page);
            figures->pageBytes += double(page.size());
        }
    }
    figures->pages = double(pages.size());
    if (pages.empty())
        return false;
    int channel[2];
    if (pipe(channel) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(channel[0]);
        resetPeakRSS();
        const double rssBefore = statusBytes("VmRSS");
        const size_t heapBefore = heapInUse();
        double measured[2] = {0, 0};
        parseAll(pages, [&] {
            measured[0] = double(heapInUse()) - double(heapBefore);
            measured[1] = statusBytes("VmHWM") - rssBefore;
        });
        const ssize_t written = write(channel[1], measured, sizeof measured);
        _exit(written == ssize_t(sizeof measured) ? 0 : 1);
    }
    close(channel[1]);
    double measured[2] = {0, 0};
    const ssize_t got = read(channel[0], measured, sizeof measured);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != ssize_t(sizeof measured) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    figures->heapKept = measured[0];
    figures->peakRSS = measured[1];
    return true;
}

template <typename ParseAll>
void reportMemory(benchmark::State &state, ParseAll parseAll)
{
    if (!checkCorpus(state))
        return;
    const int band = int(state.range(0));
    MemoryFigures figures;
    for (auto _ : state) {
        figures = MemoryFigures();
        if (!measureInChild(band, parseAll, &figures)) {
            state.SkipWithError("no pages in the band, or the measuring child failed");
            return;
        }
    }
    state.counters["pages"] = figures.pages;
    state.counters["page_MB"] = figures.pageBytes / 1e6;
    state.counters["heap_MB_per_MB"] = figures.heapKept / figures.pageBytes;
    state.counters["peakRSS_MB_per_MB"] = figures.peakRSS / figures.pageBytes;
}

using Pages = std::vector<const QByteArray *>;

void BM_Memory_FlatEntityList(benchmark::State &state)
{
    reportMemory(state, [](const Pages &pages, auto measure) {
        std::vector<std::unique_ptr<HTMLParser>> kept;
        for (const QByteArray *page : pages) {
            kept.push_back(std::make_unique<HTMLParser>(*page));
            kept.back()->flatEntityTree();
        }
        measure();
    });
}

void BM_Memory_FlatListAndTree(benchmark::State &state)
{
    reportMemory(state, [](const Pages &pages, auto measure) {
        std::vector<std::unique_ptr<HTMLParser>> kept;
        for (const QByteArray *page : pages) {
            kept.push_back(std::make_unique<HTMLParser>(*page));
            kept.back()->documentTree();
        }
        measure();
    });
}

// A peer's heap: every page parsed by `parse` and kept until measured, then
// freed by `free`.
template <typename Peer, typename Free>
void reportPeerMemory(benchmark::State &state, const Peer &lib, const char *missing, Free free)
{
    if (!lib.ok()) {
        state.SkipWithError(missing);
        return;
    }
    reportMemory(state, [&lib, free](const Pages &pages, auto measure) {
        std::vector<void *> kept;
        for (const QByteArray *page : pages)
            kept.push_back(lib.parse(*page));
        measure();
        for (void *result : kept)
            free(lib, result);
    });
}

void BM_Memory_LibXML2(benchmark::State &state)
{
    reportPeerMemory(state, LibXML2::get(), "libxml2 not found",
                     [](const LibXML2 &lib, void *doc) { lib.xmlFreeDoc(doc); });
}

void BM_Memory_Gumbo(benchmark::State &state)
{
    reportPeerMemory(state, Gumbo::get(), "gumbo not found",
                     [](const Gumbo &lib, void *output) { lib.destroy(output); });
}

void memoryBands(benchmark::internal::Benchmark *b)
{
    b->DenseRange(0, 3)->ArgName("band")->Iterations(1)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Memory_FlatEntityList)->Apply(memoryBands);
BENCHMARK(BM_Memory_FlatListAndTree)->Apply(memoryBands);
BENCHMARK(BM_Memory_LibXML2)->Apply(memoryBands);
BENCHMARK(BM_Memory_Gumbo)->Apply(memoryBands);

// --- throughput -------------------------------------------------------------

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
}
BENCHMARK(BM_Gumbo)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

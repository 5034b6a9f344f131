// The shared data store: sharing many distinct blocks and many duplicates,
// and writing and reading the block of a 50 MB store.

#include "page/capture/PFSharedDataController.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QRandomGenerator>

#include <vector>

namespace {

using Bytes = PFSharedDataController::Bytes;

// Page-like bytes: words from a small vocabulary, so compression has work.
QByteArray pageBytes(quint32 seed, qsizetype length)
{
    static const char *words[] = {"<div class=\"item\">", "the ", "shared ", "data ", "</div>\n", "store ",
                                  "<a href=\"/x\">", "page ", "</a>", "capture ", "0123456789 "};
    // The seed fixes the whole sequence of words, so a given seed and length give the same bytes
    // in each run and results stay comparable.
    QRandomGenerator random(seed);
    QByteArray out;
    // The loop below can overshoot by at most 17 bytes, since the longest word has 18, so the 32
    // spare bytes spare it a reallocation before the cut.
    out.reserve(length + 32);
    // Leading with the seed makes blocks of different seeds differ from their first bytes, "7 "
    // against "12 ", whatever words follow.
    out.append(QByteArray::number(seed)).append(' ');
    while (out.size() < length)
        out.append(words[random.bounded(int(std::size(words)))]);
    out.truncate(length);
    return out;
}

std::vector<Bytes> distinctBlocks(int count, qsizetype length)
{
    std::vector<Bytes> blocks;
    blocks.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        blocks.push_back(std::make_shared<const QByteArray>(pageBytes(quint32(i), length)));
    return blocks;
}

void BM_ShareDistinctBlocks(benchmark::State &state)
{
    const int count = int(state.range(0));
    const std::vector<Bytes> blocks = distinctBlocks(count, 2048);
    for (auto _ : state) {
        // A new store per iteration makes the blocks new to it again; with a store kept across
        // iterations, later rounds would measure duplicates. Its construction and destruction are
        // timed too.
        PFSharedDataController store;
        for (const Bytes &block : blocks)
            benchmark::DoNotOptimize(store.shareData(block));
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ShareDistinctBlocks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ShareDuplicateBlocks(benchmark::State &state)
{
    const int count = int(state.range(0));
    const std::vector<Bytes> blocks = distinctBlocks(count, 2048);
    std::vector<Bytes> copies;   // equal bytes, other objects
    // The pointer-and-length constructor copies the bytes. Copying the QByteArray itself would
    // share its buffer, and a comparison could then succeed on the pointer alone.
    for (const Bytes &block : blocks)
        copies.push_back(std::make_shared<const QByteArray>(QByteArray(block->constData(), block->size())));
    // Filled before timing starts, so the timed calls offer bytes the store has already been
    // given.
    PFSharedDataController store;
    for (const Bytes &block : blocks)
        store.shareData(block);
    for (auto _ : state) {
        for (const Bytes &copy : copies)
            benchmark::DoNotOptimize(store.shareData(copy));
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ShareDuplicateBlocks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// 50 MB in 500 blocks of 100 KB.
struct FiftyMegabytes {
    PFSharedDataController store;
    std::vector<Bytes> held;
    FiftyMegabytes()
    {
        // What shareData returns is kept, since the vector made here is gone after the loop. The
        // content comes to 500 * 102,400 = 51,200,000 bytes.
        for (const Bytes &block : distinctBlocks(500, 100 * 1024))
            held.push_back(store.shareData(block));
    }
};

FiftyMegabytes &fiftyMegabytes()
{
    // Built on the first call, which the benchmarks make before their timed loops, and then shared
    // by the write and read runs.
    static FiftyMegabytes store;
    return store;
}

void BM_WriteBlock50MB(benchmark::State &state)
{
    auto &fixture = fiftyMegabytes();
    const int level = int(state.range(0));
    qsizetype written = 0;
    for (auto _ : state) {
        const QByteArray block = fixture.store.archivedSharedData(level);
        written = block.size();
        benchmark::DoNotOptimize(block.constData());
    }
    // The rate counts the content put in, not the archived block, so the levels can be compared.
    // iterations() stands first to make the product 64-bit; 42 rounds already exceed a 32-bit int.
    state.SetBytesProcessed(state.iterations() * 500 * 100 * 1024);
    state.counters["blockMB"] = double(written) / (1024.0 * 1024.0);
}
BENCHMARK(BM_WriteBlock50MB)->Arg(0)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_ReadBlock50MB(benchmark::State &state)
{
    const QByteArray block = fiftyMegabytes().store.archivedSharedData(int(state.range(0)));
    for (auto _ : state) {
        // A new dictionary per round keeps entries of the last one from changing the work.
        PFSharedDataController::Dictionary dictionary;
        PFSharedDataController::readBlock(block, &dictionary);
        benchmark::DoNotOptimize(dictionary.size());
    }
    state.SetBytesProcessed(state.iterations() * 500 * 100 * 1024);
}
BENCHMARK(BM_ReadBlock50MB)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

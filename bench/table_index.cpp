// Indexing rendered tables: a plain grid of rows x columns, the same with
// every third row holding a cell that spans the row and the next, and a
// right-to-left grid; then the layout's three lookups of every position.

#include "page/table/MQTableObject.h"

#include <benchmark/benchmark.h>

namespace {

// Without spans, each position gets a cell of its own. With spans, rows 0, 3, 6 and so on hold one
// cell as wide as the grid and two rows high: 2000 rows make 667 such cells and 666 plain rows,
// the last pair being rows 1998 and 1999.
MQTableObjectRef makeTable(int rows, int cols, bool spans, bool rightToLeft)
{
    auto table = std::make_shared<MQTableObject>();
    table->setIsRightToLeft(rightToLeft);
    for (int r = 0; r < rows; ++r) {
        if (spans && r % 3 == 0) {
            table->addNewCell(0, r, 2, cols);
            // Together with the loop's own step this passes over the covered row: r goes 0, 2, 3,
            // 5, 6.
            ++r;
            continue;
        }
        for (int c = 0; c < cols; ++c)
            table->addNewCell(c, r);
    }
    return table;
}

void BM_IndexTable(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const int cols = int(state.range(1));
    // The third argument is a bit mask: 1 asks for spans, 2 for right to left.
    const bool spans = state.range(2) & 1;
    const bool rtl = state.range(2) & 2;
    for (auto _ : state) {
        // The table is built anew with the clock stopped, so each iteration indexes one that was
        // not indexed before.
        state.PauseTiming();
        auto table = makeTable(rows, cols, spans, rtl);
        state.ResumeTiming();
        table->indexTable();
        benchmark::DoNotOptimize(table->hasFixedCellArray());
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows * cols);
}
BENCHMARK(BM_IndexTable)
    ->Args({100, 10, 0})
    ->Args({2000, 10, 0})
    ->Args({2000, 10, 1})
    ->Args({2000, 10, 2})
    ->Args({20000, 50, 0})
    ->Unit(benchmark::kMillisecond);

void BM_LayoutLookups(benchmark::State &state)
{
    auto table = makeTable(int(state.range(0)), 10, true, false);
    table->indexTable();
    for (auto _ : state) {
        for (qint32 r = 0; r < table->numOfRows(); ++r)
            for (qint32 c = 0; c < table->numOfCols(); ++c) {
                benchmark::DoNotOptimize(table->relativeFrameOfCellAtRowIndex(r, c));
                benchmark::DoNotOptimize(table->MAStringForCellAtRowIndex(r, c));
                // This lookup takes the column first, unlike the two above.
                benchmark::DoNotOptimize(table->cellAtColumnIndex(c, r));
            }
    }
    state.SetItemsProcessed(state.iterations() * table->numOfRows() * table->numOfCols());
}
BENCHMARK(BM_LayoutLookups)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

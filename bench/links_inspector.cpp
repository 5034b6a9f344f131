// The links inspector over the Python documentation (530 pages of
// python3-doc, installed by scripts/setup), every page in the set: what one
// change of the current page costs.
//
//     build/bench/bench_links_inspector
//     PF_HTML_CORPUS=/other/html build/bench/bench_links_inspector
//
// BM_PageChangeWithIndex: the inspector shown, its current page moved to
// the next page of the set: the categories worked out (Unique and Inactive
// as look-ups in the index of what the set's pages are and link to) and the
// outline's rows rebuilt. Goal: under 5 ms.
// BM_PageChangeByScan: the same categories by comparing every link of the
// current page with every link of every other page (the anchor).
// BM_IndexRebuild: the index made again, as when an owner hands over a
// set of other pages.
// BM_SetGrowsByOnePage: a document hands over its pages again after one
// more entry rendered (the set one page longer), and the current page is
// set: the index takes the new page, the categories follow.
// Every benchmark reports "same_answers": 1 when both ways give every page
// of the set the same categories.

#include "document/PFLinksInspector.h"
#include "page/capture/MQHTMLObject.h"

#include "support/BenchMain.h"
#include "support/Corpus.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QUrl>

namespace {

using Pages = QList<std::shared_ptr<MQHTMLObject>>;

struct Corpus
{
    Pages pages;
    qint64 links = 0;
    bool sameAnswers = false;
};

const Corpus &corpus()
{
    static const Corpus shared = [] {
        Corpus c;
        for (const QString &file : pfbench::htmlCorpusPaths()) {
            const QString url = QUrl::fromLocalFile(file).toString();
            auto page = MQHTMLObject::initWithURLString(url);
            page->setChildDataFromResources(
                {{url, std::make_shared<const QByteArray>(pfbench::readFile(file))}},
                {{url, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}}}}, {});
            // The page's links are found once, as the inspector's first look
            // at a captured page does.
            c.links += page->linkHREFs().size();
            c.pages.append(page);
        }
        PFLinksSource::LinkIndex index;
        index.rebuild(c.pages);
        c.sameAnswers = true;
        for (int i = 0; i < c.pages.size() && c.sameAnswers; ++i) {
            const auto indexed = PFLinksSource::categoriesForPage(c.pages, i, &index);
            const auto scanned = PFLinksSource::categoriesForPage(c.pages, i, nullptr);
            for (int category = 0; category < 7; ++category)
                c.sameAnswers = c.sameAnswers && indexed.lists[category] == scanned.lists[category];
        }
        return c;
    }();
    return shared;
}

bool ready(benchmark::State &state)
{
    if (corpus().pages.isEmpty()) {
        state.SkipWithError("python3-doc is not installed");
        return false;
    }
    state.counters["pages"] = double(corpus().pages.size());
    state.counters["links"] = double(corpus().links);
    state.counters["same_answers"] = corpus().sameAnswers ? 1.0 : 0.0;
    return true;
}

void BM_PageChangeWithIndex(benchmark::State &state)
{
    if (!ready(state))
        return;
    PFLinksSource source;
    source.setHTMLObjectArray(corpus().pages);
    source.becameVisible(true);
    source.setCurrentIndex(0);
    int index = 0;
    for (auto _ : state) {
        index = (index + 1) % int(corpus().pages.size());
        source.setCurrentIndex(index);
        benchmark::DoNotOptimize(source.categoryAtIndex(PFLinksSource::Unique)->numberOfChildren());
    }
}
BENCHMARK(BM_PageChangeWithIndex)->Unit(benchmark::kMillisecond);

void BM_PageChangeByScan(benchmark::State &state)
{
    if (!ready(state))
        return;
    int index = 0;
    for (auto _ : state) {
        index = (index + 1) % int(corpus().pages.size());
        const auto categories = PFLinksSource::categoriesForPage(corpus().pages, index, nullptr);
        benchmark::DoNotOptimize(categories.lists[PFLinksSource::Unique].size());
    }
}
BENCHMARK(BM_PageChangeByScan)->Unit(benchmark::kMillisecond);

void BM_IndexRebuild(benchmark::State &state)
{
    if (!ready(state))
        return;
    PFLinksSource::LinkIndex index;
    for (auto _ : state) {
        index.rebuild(corpus().pages);
        benchmark::DoNotOptimize(index.pagesLinkingTo(QStringLiteral("x")));
    }
}
BENCHMARK(BM_IndexRebuild)->Unit(benchmark::kMillisecond);

void BM_SetGrowsByOnePage(benchmark::State &state)
{
    if (!ready(state))
        return;
    const Pages &all = corpus().pages;
    PFLinksSource source;
    source.becameVisible(true);
    const Pages most = all.mid(0, all.size() - 1);
    for (auto _ : state) {
        state.PauseTiming();
        source.setHTMLObjectArray(most);
        source.setCurrentIndex(0);
        state.ResumeTiming();
        source.setHTMLObjectArray(all);
        source.setCurrentIndex(int(all.size()) - 1);
        benchmark::DoNotOptimize(source.categoryAtIndex(PFLinksSource::Unique)->numberOfChildren());
    }
}
BENCHMARK(BM_SetGrowsByOnePage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return pfbench::runBenchmarksInApplication<QApplication>(argc, argv);
}

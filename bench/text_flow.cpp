// Pouring real rendered text through page-sized containers.
//
//     build/bench/bench_text_flow [--benchmark_filter=...]
//
// The text is the cells' attributed texts of the HTML documentation corpus
// (support/Corpus.h), rendered by our renderer before anything is timed and
// joined into one text.
//
// BM_Pour/<KB>: the engine lays the first <KB> kilobytes of that text out
// through a chain of 468 x 648 point containers (a page's content area),
// adding containers as the text needs them, as a cell's text content does.
// It reports lines and bytes per second, "ms_per_MB", and, from the same
// run, "qt_ms_per_MB" and "ratio" for QTextDocument laying out the same
// text (same formats, same 72-dpi fonts) at the same width:
// ratio = QTextDocument's time / the engine's, so above 1.0 the engine is faster.
//
// BM_TypeAndRequery/<percent>: a 1 MB text already poured through about 300
// such containers; one character is typed at that percentage of the text and
// the layout queried again to the end. "share_of_pour" is the time of that
// edit and re-query over the time of the full pour.

#include "kit/text/LayoutManager.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextFormat_p.h"
#include "kit/text/TextStorage.h"
#include "page/capture/MQHTMLObject.h"
#include "page/render/MQHTMLRenderer.h"
#include "page/table/MQTableAttributes.h"
#include "page/table/MQTableCell.h"
#include "page/table/MQTableObject.h"
#include "page/capture/PFSharedDataController.h"

#include "support/BenchMain.h"
#include "support/Corpus.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <vector>

namespace {

constexpr QSizeF PageSize(468, 648);

// The cells' texts of rendered corpus pages, joined, until there is `bytes` of it.
const kit::AttributedString &corpusText()
{
    static const kit::AttributedString text = [] {
        kit::MutableAttributedString all;
        const qsizetype wanted = 1100 * 1024;
        for (const QString &path : pfbench::htmlCorpusPaths()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString url = QStringLiteral("http://corpus.example/page.html");
            auto page = MQHTMLObject::initWithURLString(url);
            page->setChildDataFromResources(
                {{url, std::make_shared<const QByteArray>(file.readAll())}},
                {{url, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}}}}, {});
            auto renderer = MQHTMLRenderer::rendererWithHTML(page);
            renderer->setSharedDataController(std::make_shared<PFSharedDataController>());
            std::vector<MQTableObjectRef> pending{renderer->bodyTableObject()};
            while (!pending.empty()) {
                const MQTableObjectRef table = pending.back();
                pending.pop_back();
                if (!table)
                    continue;
                for (const auto &cell : table->cellArray()) {
                    if (!cell->MAString())
                        continue;
                    const kit::MutableAttributedString &cellText = *cell->MAString();
                    for (qsizetype i = 0; i < cellText.length(); ++i) {
                        if (cellText.string().at(i) == QChar(MQAttachmentCharacter)) {
                            if (auto nested = MQTableObject::tableFromAttributeValue(
                                    cellText.attribute(MQTableAttributeName, i)))
                                pending.push_back(nested);
                        }
                    }
                    all.append(cellText);
                    all.append(QStringLiteral("\n"));
                }
            }
            if (all.length() * 2 >= wanted)
                break;
        }
        return kit::AttributedString(all);
    }();
    return text;
}

kit::AttributedString prefixOf(qsizetype bytes)
{
    const kit::AttributedString &all = corpusText();
    return all.attributedSubstring(kit::Range(0, std::min(all.length(), bytes / 2)));
}

// The engine's pour, as a cell's text content makes it: a trailing container
// that no page shows measures the text not placed yet, and page containers
// are inserted before it while text remains.
struct Pour
{
    kit::TextStorage storage;
    kit::LayoutManager layout;
    kit::TextContainer trailing{QSizeF(PageSize.width(), 10000.0)};
    std::vector<std::unique_ptr<kit::TextContainer>> containers;
    qsizetype lines = 0;

    explicit Pour(const kit::AttributedString &text) : storage(text)
    {
        storage.addLayoutManager(&layout);
        layout.addTextContainer(&trailing);
    }
    void run()
    {
        const qsizetype length = storage.length();
        qsizetype end = 0;
        while (end < length) {
            containers.push_back(std::make_unique<kit::TextContainer>(PageSize));
            layout.insertTextContainer(containers.back().get(), qsizetype(containers.size()) - 1);
            const kit::Range range = layout.glyphRangeForTextContainer(containers.back().get());
            if (range.length == 0 && range.location >= end && containers.size() > 1
                && layout.glyphRangeForTextContainer(containers[containers.size() - 2].get()).length == 0)
                break;   // a line that fits no page: the trailing container keeps it
            end = range.end();
        }
        lines = 0;
        for (const auto &container : containers)
            lines += layout.lineFragmentsForTextContainer(container.get()).size();
    }
};

QImage &seventyTwoDpi()
{
    static QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32_Premultiplied);
        i.setDotsPerMeterX(2835);
        i.setDotsPerMeterY(2835);
        return i;
    }();
    return image;
}

// QTextDocument laying out the same text at the same width: the same
// character formats as the engine's (design metrics, 72-dpi fonts), the
// blocks of the same paragraphs, and
// its own layout made only once the text is in (so the build does not lay
// out as it goes).
double qtDocumentMs(const kit::AttributedString &text)
{
    QElapsedTimer timer;
    timer.start();
    QTextDocument document;
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    const QString &string = text.string();
    text.enumerateAttributes(kit::Range(0, text.length()), [&](const QVariantMap &attributes, kit::Range run, bool *) {
        const QTextCharFormat format = kit::textformat::layoutCharFormat(attributes);
        qsizetype from = run.location;
        for (qsizetype i = run.location; i < run.end(); ++i) {
            if (string.at(i) == u'\n') {
                if (i > from)
                    cursor.insertText(string.mid(from, i - from), format);
                cursor.insertBlock(QTextBlockFormat(), format);
                from = i + 1;
            }
        }
        if (run.end() > from)
            cursor.insertText(string.mid(from, run.end() - from), format);
    });
    cursor.endEditBlock();
    document.documentLayout()->setPaintDevice(&seventyTwoDpi());
    document.setDocumentMargin(0);
    document.setUseDesignMetrics(true);
    document.setTextWidth(PageSize.width());
    // pageCount finishes the layout.
    benchmark::DoNotOptimize(document.pageCount());
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_Pour(benchmark::State &state)
{
    const kit::AttributedString text = prefixOf(qsizetype(state.range(0)) * 1024);
    if (text.length() == 0) {
        state.SkipWithError("no corpus: run scripts/setup or set PF_HTML_CORPUS");
        return;
    }
    const double megabytes = double(text.length()) * 2.0 / (1024.0 * 1024.0);
    // The machine is shared: each iteration runs the engine and QTextDocument
    // in turn, three times, and the figures are the fastest of each.
    double ours = 1e300;
    double theirs = 1e300;
    double building = 0.0;
    qsizetype lines = 0;
    qsizetype containers = 0;
    for (auto _ : state) {
        double best = 1e300;
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer timer;
            timer.start();
            Pour pour(text);
            const double built = double(timer.nsecsElapsed()) / 1e6;
            pour.run();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (ms < best) {
                best = ms;
                building = built;
            }
            lines = pour.lines;
            containers = qsizetype(pour.containers.size());
            theirs = std::min(theirs, qtDocumentMs(text));
        }
        state.SetIterationTime(best / 1000.0);
        if (best < ours)
            ours = best;
    }
    state.SetBytesProcessed(qint64(state.iterations()) * text.length() * 2);
    state.SetItemsProcessed(qint64(state.iterations()) * lines);
    state.counters["lines"] = double(lines);
    state.counters["containers"] = double(containers);
    state.counters["ms_per_MB"] = ours / megabytes;
    state.counters["qt_ms_per_MB"] = theirs / megabytes;
    state.counters["ratio"] = theirs / ours;
    state.counters["build_share"] = building / ours;
}
BENCHMARK(BM_Pour)->Arg(256)->Arg(512)->Arg(1024)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TypeAndRequery(benchmark::State &state)
{
    const kit::AttributedString text = prefixOf(1024 * 1024);
    if (text.length() == 0) {
        state.SkipWithError("no corpus: run scripts/setup or set PF_HTML_CORPUS");
        return;
    }
    // The chain holds about 300 containers of equal height; the last takes the rest.
    kit::TextStorage storage(text);
    kit::LayoutManager layout;
    storage.addLayoutManager(&layout);
    std::vector<std::unique_ptr<kit::TextContainer>> containers;
    for (int i = 0; i < 300; ++i) {
        containers.push_back(std::make_unique<kit::TextContainer>(PageSize));
        layout.addTextContainer(containers.back().get());
    }
    QElapsedTimer timer;
    timer.start();
    layout.glyphRangeForTextContainer(containers.back().get());
    const double pourMs = double(timer.nsecsElapsed()) / 1e6;
    const qsizetype at = storage.length() * state.range(0) / 100;
    double editMs = 0.0;
    bool insert = true;
    for (auto _ : state) {
        timer.restart();
        if (insert)
            storage.replaceCharacters(kit::Range(at, 0), QStringLiteral("x"));
        else
            storage.deleteCharacters(kit::Range(at, 1));
        insert = !insert;
        benchmark::DoNotOptimize(layout.glyphRangeForTextContainer(containers.back().get()));
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        editMs += ms;
    }
    state.counters["pour_ms"] = pourMs;
    state.counters["share_of_pour"] = editMs / double(state.iterations()) / pourMs;
}
BENCHMARK(BM_TypeAndRequery)->Arg(10)->Arg(50)->Arg(90)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return pfbench::runBenchmarksInApplication(argc, argv);
}

// Laying rendered pages out on paper, and exporting them as PDF, on the
// Python documentation that scripts/setup installs.
//
//     build/bench/bench_layout_pages [--benchmark_filter=...]
//     PF_HTML_CORPUS=/some/folder PF_LAYOUT_PAGES=50 build/bench/bench_layout_pages
//
// BM_LayoutPages: the corpus's pages, rendered beforehand, laid out as the
// entries of one document on letter paper (root tables, column widths, rows
// into slices on pages, text flowed). Reports HTML pages and paper pages
// per second, and the time of its two phases in CPU time of the laying
// thread (the machine is shared): "build_ms" (root tables, cells, column
// widths) and "paginate_ms" (rows into slices on pages, text poured). Each
// iteration starts with no text measurements kept. "teardown_ms" is the
// time the laid-out document then takes to go (what closing its window
// costs), outside the timing like the peer's. "heap_growth_mb", on both,
// is what the heap holds in use after the timed part beyond what it held
// before: the memory laying out keeps and first touches.
// BM_QTextDocumentPaginate: the peer, QTextDocument paginating the same HTML
// (parsed beforehand) at the same content size: setPageSize + pageCount.
// The ratio of the two "html_pages_per_second" figures is the comparison.
// BM_OneEntryRelayout: a 50-entry document where one entry changed (what an
// edit of one cell ends in): the re-layout runs from that entry to the next
// firm boundary; "share_of_full" is its time over a full re-layout.
// BM_OneCellEdit: the same document with a word typed into one cell of that
// entry and taken out again, through the flow as the in-place editor ends.
// BM_PdfExport: render + layout + QPdfWriter of each of the first 50 pages
// into its own PDF, against wkhtmltopdf on the same files (JavaScript off,
// offscreen, its start-up on an empty page subtracted), and the word recall
// of pdftotext on both PDFs against each page's visible words.

#include "dom/utilities/DOMUtilities.h"
#include "layout/pages/PFDocPrintView.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFPage.h"
#include "layout/pages/PFRootTable.h"
#include "layout/text/MQFlowController.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"
#include "kit/text/TextStorage.h"
#include "kit/undo/UndoManager.h"
#include "layout/text/PFTextServices.h"
#include "page/capture/MQHTMLObject.h"
#include "page/capture/PFSharedDataController.h"
#include "page/render/MQHTMLRenderer.h"
#include "page/table/MQTableObject.h"

#include "support/BenchMain.h"
#include "support/Corpus.h"
#include "support/RenderedCorpus.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

#include <chrono>
#include <ctime>
#include <malloc.h>
#include <vector>

namespace {

constexpr double kUnitsPerPoint = 116.0 / 72.0;

using Page = pfbench::RenderedPage;

const std::vector<Page> &corpus()
{
    return pfbench::renderedCorpus();
}

void setLetter(PFLayoutController &controller)
{
    controller.setPaperSize(QSizeF(612 * kUnitsPerPoint, 792 * kUnitsPerPoint));
}

std::unique_ptr<PFLayoutController> layOut(const std::vector<Page> &pages, size_t count)
{
    auto controller = std::make_unique<PFLayoutController>();
    setLetter(*controller);
    for (size_t i = 0; i < count && i < pages.size(); ++i)
        controller->insertTable(*pages[i].table, PFLayout::NotFound_k);
    controller->relayOutRootTablesNeedingDisplay();
    return controller;
}

// Bytes the heap holds in use now (all arenas): the growth over the timed
// part is what laying out keeps, which is also what it first touches.
double heapInUseMB()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// CPU seconds of the calling thread.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

bool checkCorpus(benchmark::State &state)
{
    if (corpus().empty()) {
        state.SkipWithError("no corpus: run scripts/setup or set PF_HTML_CORPUS");
        return false;
    }
    return true;
}

void BM_LayoutPages(benchmark::State &state)
{
    if (!checkCorpus(state))
        return;
    qint64 paperPages = 0;
    double building = 0.0;   // root tables, cells and column widths
    double paginating = 0.0; // rows into slices on pages, text poured
    double tearingDown = 0.0;
    double heapGrowth = 0.0;
    // Every iteration starts cold: the text measurements kept from the one
    // before are forgotten.
    PFTextServices::clearMeasurementCache();
    for (auto _ : state) {
        state.PauseTiming();
        const double heapBefore = heapInUseMB();
        state.ResumeTiming();
        const double start = threadSeconds();
        auto controller = std::make_unique<PFLayoutController>();
        setLetter(*controller);
        for (const Page &page : corpus())
            controller->insertTable(*page.table, PFLayout::NotFound_k);
        const double built = threadSeconds();
        controller->relayOutRootTablesNeedingDisplay();
        building += built - start;
        paginating += threadSeconds() - built;
        paperPages += controller->numberOfPages();
        state.PauseTiming();
        heapGrowth += heapInUseMB() - heapBefore;
        const double laid = threadSeconds();
        controller.reset();
        tearingDown += threadSeconds() - laid;
        PFTextServices::clearMeasurementCache();
        state.ResumeTiming();
    }
    const double pages = double(corpus().size());
    state.counters["html_pages"] = pages;
    state.counters["paper_pages"] = double(paperPages) / double(state.iterations());
    state.counters["html_pages_per_second"] =
        benchmark::Counter(pages * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["paper_pages_per_second"] = benchmark::Counter(double(paperPages), benchmark::Counter::kIsRate);
    state.counters["build_ms"] = building * 1000.0 / double(state.iterations());
    state.counters["paginate_ms"] = paginating * 1000.0 / double(state.iterations());
    state.counters["teardown_ms"] = tearingDown * 1000.0 / double(state.iterations());
    state.counters["heap_growth_mb"] = heapGrowth / double(state.iterations());
}
BENCHMARK(BM_LayoutPages)->Unit(benchmark::kMillisecond);

void BM_QTextDocumentPaginate(benchmark::State &state)
{
    if (!checkCorpus(state))
        return;
    // The content area of a letter page with the layout's margins, in the
    // same units (a point of text is one unit).
    PFLayoutController geometry;
    setLetter(geometry);
    const QSizeF area = geometry.contentAreaMax().size();
    std::vector<std::unique_ptr<QTextDocument>> parsed;
    for (const Page &page : corpus()) {
        auto document = std::make_unique<QTextDocument>();
        document->setHtml(QString::fromUtf8(page.bytes));
        parsed.push_back(std::move(document));
    }
    qint64 paperPages = 0;
    double heapGrowth = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<QTextDocument>> documents;
        for (const auto &document : parsed)
            documents.emplace_back(document->clone());
        const double heapBefore = heapInUseMB();
        state.ResumeTiming();
        for (const auto &document : documents) {
            document->setPageSize(area);
            paperPages += document->pageCount();
        }
        state.PauseTiming();
        heapGrowth += heapInUseMB() - heapBefore;
        documents.clear();
        state.ResumeTiming();
    }
    const double pages = double(corpus().size());
    state.counters["html_pages"] = pages;
    state.counters["paper_pages"] = double(paperPages) / double(state.iterations());
    state.counters["html_pages_per_second"] =
        benchmark::Counter(pages * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["paper_pages_per_second"] = benchmark::Counter(double(paperPages), benchmark::Counter::kIsRate);
    state.counters["heap_growth_mb"] = heapGrowth / double(state.iterations());
}
BENCHMARK(BM_QTextDocumentPaginate)->Unit(benchmark::kMillisecond);

void BM_OneEntryRelayout(benchmark::State &state)
{
    if (!checkCorpus(state))
        return;
    const size_t entries = std::min<size_t>(50, corpus().size());
    auto controller = layOut(corpus(), entries);
    // A full re-layout of the same document, timed on its own.
    const auto fullStart = std::chrono::steady_clock::now();
    controller->relayOutAllContent();
    const double full = std::chrono::duration<double>(std::chrono::steady_clock::now() - fullStart).count();
    PFRootTable *edited = controller->rootTableAtIndex(int(entries / 2));
    double edits = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        controller->setRootTableNeedsDisplay(edited);
        controller->relayOutRootTablesNeedingDisplay();
        edits += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["entries"] = double(entries);
    state.counters["pages"] = controller->numberOfPages();
    state.counters["full_relayout_ms"] = full * 1000.0;
    state.counters["share_of_full"] = full > 0.0 ? edits / double(state.iterations()) / full : 0.0;
}
BENCHMARK(BM_OneEntryRelayout)->Unit(benchmark::kMillisecond);

// A word typed into one cell of the middle entry, as the in-place editor
// ends an edit: the text changes in its storage, the flow is told, and the
// layout lays out again from that cell's element on.
void BM_OneCellEdit(benchmark::State &state)
{
    if (!checkCorpus(state))
        return;
    const size_t entries = std::min<size_t>(50, corpus().size());
    // The document's undo manager, so that the layout has a flow controller.
    kit::UndoManager undo;
    auto controller = layOut(corpus(), entries);
    controller->setUndoManager(&undo);
    controller->makeFlowController();
    const auto fullStart = std::chrono::steady_clock::now();
    controller->relayOutAllContent();
    const double full = std::chrono::duration<double>(std::chrono::steady_clock::now() - fullStart).count();
    PFRootTable *edited = controller->rootTableAtIndex(int(entries / 2));
    PFTextElement *cell = nullptr;
    for (PFTextElement *element : edited->flattenElementsIncludingInactive_p(false)) {
        PFTextContent *content = element->hostTextContent();
        if (content && content->textStorage() && element->textRange().length > 0) {
            cell = element;
            break;
        }
    }
    MQFlowController *flow = controller->flowController();
    if (!cell || !flow) {
        state.SkipWithError("no text cell in the middle entry");
        return;
    }
    const QString word = QStringLiteral("word ");
    double edits = 0.0;
    bool inserted = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        kit::TextStorage *storage = cell->hostTextContent()->textStorage();
        const kit::Range at(cell->textRange().location, 0);
        // Typed and taken out again in turn, so every iteration edits the
        // same text.
        if (inserted)
            storage->deleteCharacters(kit::Range(at.location, word.size()));
        else
            storage->replaceCharacters(at, word);
        inserted = !inserted;
        flow->textDidChange(cell);
        flow->fireDirtyNotification();
        edits += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["entries"] = double(entries);
    state.counters["pages"] = controller->numberOfPages();
    state.counters["full_relayout_ms"] = full * 1000.0;
    state.counters["share_of_full"] = full > 0.0 ? edits / double(state.iterations()) / full : 0.0;
}
BENCHMARK(BM_OneCellEdit)->Unit(benchmark::kMillisecond);

QHash<QString, int> wordCounts(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("\\w+"), QRegularExpression::UseUnicodePropertiesOption);
    QHash<QString, int> counts;
    for (auto it = word.globalMatch(text); it.hasNext();)
        ++counts[it.next().captured().toCaseFolded()];
    return counts;
}

// Adds the visible words the found text holds (a multiset) to `hit`, all of
// them to `total`.
void countRecall(const QHash<QString, int> &visible, const QHash<QString, int> &found, qint64 *hit, qint64 *total)
{
    for (auto it = visible.constBegin(); it != visible.constEnd(); ++it) {
        *total += it.value();
        *hit += std::min(it.value(), found.value(it.key()));
    }
}

QString pdfText(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    process.waitForFinished(120000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Seconds one wkhtmltopdf run takes; negative when it made no PDF.
double runPeer(const QString &input, const QString &output)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("wkhtmltopdf"),
                  {QStringLiteral("-q"), QStringLiteral("--disable-javascript"), input, output});
    process.waitForFinished(300000);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // Exit code 1 means a resource could not be reached; the PDF counts
    // when it was written.
    return QFile::exists(output) ? seconds : -1.0;
}

void BM_PdfExport(benchmark::State &state)
{
    if (!checkCorpus(state))
        return;
    const size_t count = std::min<size_t>(50, corpus().size());
    QTemporaryDir dir;
    double ours = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < count; ++i) {
            const Page &page = corpus()[i];
            const MQTableObjectRef table = pfbench::renderPage(pfbench::capturedPage(page.path, page.bytes));
            PFLayoutController controller;
            setLetter(controller);
            controller.insertTable(*table, 0);
            controller.relayOutRootTablesNeedingDisplay();
            std::unique_ptr<PFDocPrintView> view = controller.printableViewAtDPI(116);
            if (!view)
                continue;
            QPdfWriter writer(dir.filePath(QStringLiteral("ours-%1.pdf").arg(i)));
            view->setUpPageLayout(&writer);
            view->printToDevice(&writer);
        }
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ours /= double(state.iterations());
    state.counters["pages"] = double(count);
    state.counters["ours_s"] = ours;

    qint64 ourHit = 0, ourTotal = 0, peerHit = 0, peerTotal = 0;
    const bool havePdfToText = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
    const bool havePeer = !QStandardPaths::findExecutable(QStringLiteral("wkhtmltopdf")).isEmpty();
    double peer = 0.0;
    int peerFailures = 0;
    if (havePeer) {
        const QString empty = dir.filePath(QStringLiteral("empty.html"));
        QFile file(empty);
        if (file.open(QIODevice::WriteOnly))
            file.write("<!DOCTYPE html><html><body></body></html>");
        file.close();
        double startUp = 0.0;
        for (int run = 0; run < 3; ++run)
            startUp += std::max(0.0, runPeer(empty, dir.filePath(QStringLiteral("empty-%1.pdf").arg(run))));
        startUp /= 3.0;
        for (size_t i = 0; i < count; ++i) {
            const double seconds = runPeer(corpus()[i].path, dir.filePath(QStringLiteral("peer-%1.pdf").arg(i)));
            if (seconds < 0.0)
                ++peerFailures;
            else
                peer += std::max(0.0, seconds - startUp);
        }
        state.counters["peer_s"] = peer;
        state.counters["peer_startup_s"] = startUp;
        state.counters["peer_failures"] = peerFailures;
        state.counters["peer_over_ours"] = ours > 0.0 ? peer / ours : 0.0;
    }
    if (havePdfToText) {
        for (size_t i = 0; i < count; ++i) {
            const QHash<QString, int> visible = wordCounts(
                DOMUtilities::fullyDecodedTextFromHTMLParser(pfbench::capturedPage(corpus()[i].path, corpus()[i].bytes)->HTMLParserWithParsedCSS(), true));
            countRecall(visible, wordCounts(pdfText(dir.filePath(QStringLiteral("ours-%1.pdf").arg(i)))), &ourHit,
                        &ourTotal);
            if (havePeer)
                countRecall(visible, wordCounts(pdfText(dir.filePath(QStringLiteral("peer-%1.pdf").arg(i)))),
                            &peerHit, &peerTotal);
        }
        state.counters["word_recall"] = ourTotal ? double(ourHit) / double(ourTotal) : 0.0;
        if (havePeer)
            state.counters["peer_word_recall"] = peerTotal ? double(peerHit) / double(peerTotal) : 0.0;
    }
}
BENCHMARK(BM_PdfExport)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    return pfbench::runBenchmarksInApplication<QApplication>(argc, argv);
}

// The thumbnail strip of a document window.
//
//     build/bench/bench_thumbnail_strip
//     PF_STDTYPES=/path/to/html/library/stdtypes.html build/bench/bench_thumbnail_strip
//
// BM_FillStdtypesStrip: library/stdtypes.html of the Python documentation
// (installed by scripts/setup), fetched from a loopback server, rendered and
// laid out once (about 100 pages); one iteration forgets every page image
// and fills the strip as the document's thumbnail timer does, without its
// 0.1 s pauses: one page image made, the strip rebuilt, page after page.
// Counters: "pages" and "pages_per_s".
// BM_PdftoppmSamePDF: the peer, `pdftoppm -png -scale-to 256` on the PDF the
// document exports (the same pages), start-up included. Counters as above.
// Goal: more pages a second than the peer.
// BM_RebuildStripWithUnchangedImages/500: rebuilding a strip of 500
// thumbnails whose images did not change (every view kept); ms each.

#include "document/PFBrowserStandIn.h"
#include "document/PFDocument.h"
#include "document/PFEntry.h"
#include "document/PFRenderQueue.h"
#include "document/PFThumbnailStrip.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFPage.h"
#include "util/PFScrollView.h"

#include "support/BenchMain.h"
#include "support/Corpus.h"
#include "support/EventLoop.h"
#include "support/LoopbackFileServer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

using pfbench::spinUntil;
using pfbench::stdtypesPath;

// The laid-out page and its PDF, made once for the benchmarks that need them.
struct LaidOutStdtypes
{
    // Members are destroyed in reverse order, so the document goes before the server it loaded
    // from; the folder goes before both and takes the exported PDF with it.
    std::unique_ptr<pfbench::LoopbackFileServer> server;
    std::unique_ptr<PFDocument> document;
    QTemporaryDir folder;
    // Empty unless the export succeeded, which is how the pdftoppm benchmark knows whether it has
    // input.
    QString pdf;
    QString error;
};

// Made on first use, gone before the application.
std::unique_ptr<LaidOutStdtypes> gStdtypes;

LaidOutStdtypes &stdtypes()
{
    if (gStdtypes)
        return *gStdtypes;
    // Stored before the work starts, so a failed attempt is kept too: a later benchmark gets the
    // same error at once instead of waiting for the page again.
    gStdtypes = std::make_unique<LaidOutStdtypes>();
    LaidOutStdtypes &result = *gStdtypes;
    {
        const QString page = stdtypesPath();
        if (page.isEmpty()) {
            result.error = QStringLiteral("library/stdtypes.html of python3-doc is not installed");
            return result;
        }
        // The root is the parent of the page's own folder, so that the path library/stdtypes.html
        // requested below resolves, and files in sibling folders can be served as well.
        result.server = std::make_unique<pfbench::LoopbackFileServer>(
            QFileInfo(page).dir().absoluteFilePath(QStringLiteral("..")));
        if (!result.server->isListening()) {
            result.error = QStringLiteral("no loopback server");
            return result;
        }
        // The factory is set on the class, not on one document, so it is in place before the
        // document is made and taken away again after the wait, whether or not the layout
        // succeeded.
        PFDocument::setBrowserFactory(
            [](PFDocument *document) { return std::make_unique<PFBrowserStandIn>(document); });
        result.document = std::make_unique<PFDocument>();
        PFDocument *document = result.document.get();
        document->theBrowser()->addURLForLoading(
            result.server->url(QStringLiteral("library/stdtypes.html")).toString(), nullptr);
        PFRenderQueue &queue = PFRenderQueue::shared();
        const bool laidOut = spinUntil(
            [&] {
                if (document->pfEntries().isEmpty())
                    return false;
                const PFEntryRef &entry = document->pfEntries().first();
                const QTimer *relayout = document->relayoutTimer();
                // A rendered entry is not enough: a render still under way or a pending relayout
                // could yet change the pages. A missing relayout timer counts as idle, and at
                // least one page must exist.
                return entry->isRendered() && !queue.isRenderUnderWay() && (!relayout || !relayout->isActive())
                       && document->theLayout()->numberOfPages() > 0;
            },
            90000);
        PFDocument::setBrowserFactory({});
        if (!laidOut) {
            result.error = QStringLiteral("the page was not laid out");
            return result;
        }
        result.pdf = result.folder.filePath(QStringLiteral("stdtypes.pdf"));
        // A failed export leaves its reason in error but keeps the document, so the strip can
        // still be measured without a PDF.
        if (!document->writePDFToFile(result.pdf, &result.error))
            result.pdf.clear();
    }
    return result;
}

void BM_FillStdtypesStrip(benchmark::State &state)
{
    // The first benchmark to get here pays for loading and layout, but before its loop starts, so
    // that time is not measured.
    LaidOutStdtypes &made = stdtypes();
    if (!made.document) {
        state.SkipWithError(qPrintable(made.error));
        return;
    }
    PFLayoutController *layout = made.document->theLayout();
    const int pages = layout->numberOfPages();
    PFThumbnailController strip;
    PFThumbnailDelegate delegate;
    strip.setDelegate(&delegate);
    strip.scrollView()->resize(180, 700);
    // Every page is added on each rebuild, whether or not its image has been made again. Filling
    // 100 pages therefore means 100 rebuilds of 100 entries, 10,000 additions in one iteration.
    const auto rebuild = [&] {
        strip.clearThumbnails();
        for (int i = 0; i < pages; ++i)
            strip.addThumbnailImage(layout->thumbnailForPage(i), QStringLiteral("Page %1").arg(i + 1), {});
        strip.tile();
    };
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < pages; ++i)
            layout->pageAtIndex(i)->clearThumbnail();
        // Run after the images are dropped and before the clock resumes, so the timed part starts
        // from a strip already rebuilt without the previous iteration's images.
        rebuild();
        state.ResumeTiming();
        for (int i = 0; i < pages; ++i) {
            layout->createThumbnailForPage(i);
            rebuild();
        }
    }
    state.counters["pages"] = pages;
    // The library divides the total by the elapsed time: three iterations of 100 pages count as
    // 300 pages.
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PdftoppmSamePDF(benchmark::State &state)
{
    LaidOutStdtypes &made = stdtypes();
    if (made.pdf.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        state.SkipWithError(made.pdf.isEmpty() ? qPrintable(made.error) : "pdftoppm (poppler-utils) is not installed");
        return;
    }
    // The PDF was exported from this layout, so its page count serves for both and the two rates
    // can be compared.
    const int pages = made.document->theLayout()->numberOfPages();
    QTemporaryDir out;
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-scale-to"),
                                                    QStringLiteral("256"), made.pdf, out.filePath(QStringLiteral("p"))});
        process.waitForFinished(300000);
        if (process.exitCode() != 0) {
            state.SkipWithError("pdftoppm failed");
            return;
        }
    }
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RebuildStripWithUnchangedImages(benchmark::State &state)
{
    const int count = int(state.range(0));
    QList<QImage> images;
    for (int i = 0; i < count; ++i) {
        // Each image is constructed separately, so the entries do not share one pixel buffer.
        QImage image(256, 331, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        images.append(image);
    }
    PFThumbnailController strip;
    PFThumbnailDelegate delegate;
    strip.setDelegate(&delegate);
    strip.scrollView()->resize(180, 700);
    const auto rebuild = [&] {
        strip.clearThumbnails();
        for (int i = 0; i < count; ++i)
            strip.addThumbnailImage(images[i], QStringLiteral("Page %1").arg(i + 1), {});
        strip.tile();
    };
    // The first rebuild makes the views outside the timing; the timed ones should only find them
    // again.
    rebuild();
    const QList<PFThumbnailView *> first = strip.thumbViews();
    for (auto _ : state)
        rebuild();
    // Compares pointers and their order. If a view was replaced, the loop timed the making of
    // views and not their reuse, so the result is rejected.
    if (strip.thumbViews() != first)
        state.SkipWithError("views were not kept");
}

} // namespace

BENCHMARK(BM_FillStdtypesStrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Real time matters here: pdftoppm works in a child process, whose CPU time would not show up in
// this one's.
BENCHMARK(BM_PdftoppmSamePDF)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RebuildStripWithUnchangedImages)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform plugin when constructed;
    // offscreen lets the run do without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int result = pfbench::runBenchmarks(argc, argv);
    // Left to static destruction, the document would outlive app, which ends with main.
    gStdtypes.reset();
    return result;
}

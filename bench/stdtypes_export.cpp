// library/stdtypes.html of the Python documentation (706 KB, installed by
// scripts/setup) the way a person gets it into a PDF: its address given to
// a document, which fetches it from a loopback server with one level of
// style sheets and images, renders it on the render thread, lays it out on
// pages and exports the PDF.
//
//     build/bench/bench_stdtypes_export
//     PF_STDTYPES=/path/to/html/library/stdtypes.html build/bench/bench_stdtypes_export
//     PF_STDTYPES_PDF=/tmp/stdtypes.pdf build/bench/bench_stdtypes_export   (keeps the last PDF of each)
//
// BM_StdtypesUserPath: one iteration is one new document: fetch, render,
// lay out, export; the counters split the time ("fetch_ms" until the page
// has come, "render_layout_ms" until it is laid out, "export_ms" the PDF)
// and give "pages" and "pdf_kb". Goal: under 0.6 s in all.
// BM_StdtypesExportOnly: the export alone, again and again, of one document
// fetched and laid out once, in the main thread's processor time ("pages",
// "pdf_kb"), so that the PDF path can be measured and profiled on its own.
// BM_WkhtmltopdfSameAddress: the peer, wkhtmltopdf 0.12 on the same address
// (JavaScript off), start-up included, as a person runs it.

#include "document/PFBrowserStandIn.h"
#include "document/PFDocument.h"
#include "document/PFEntry.h"
#include "document/PFRenderQueue.h"
#include "layout/pages/PFLayoutController.h"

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
#include <QThread>
#include <QTimer>

namespace {

using pfbench::spinUntil;
using pfbench::stdtypesPath;

void BM_StdtypesUserPath(benchmark::State &state)
{
    const QString page = stdtypesPath();
    if (page.isEmpty()) {
        state.SkipWithError("library/stdtypes.html of python3-doc is not installed");
        return;
    }
    // The documentation's root, so that its style sheets and images are
    // served beside the page.
    const QString root = QFileInfo(page).dir().absoluteFilePath(QStringLiteral(".."));
    pfbench::LoopbackFileServer server(root);
    if (!server.isListening()) {
        state.SkipWithError("no loopback server");
        return;
    }
    const QString address = server.url(QStringLiteral("library/stdtypes.html")).toString();
    PFDocument::setBrowserFactory(
        [](PFDocument *document) { return std::make_unique<PFBrowserStandIn>(document); });
    QTemporaryDir out;
    double fetch = 0, renderLayout = 0, exporting = 0, kilobytes = 0;
    int pages = 0, runs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto document = std::make_unique<PFDocument>();
        auto *browser = static_cast<PFBrowserStandIn *>(document->theBrowser());
        browser->addURLForLoading(address, nullptr);
        if (!spinUntil([&] { return !document->pfEntries().isEmpty() && document->pfEntries().first()->isLoaded(); },
                       30000)) {
            state.SkipWithError("the page did not come");
            return;
        }
        const qint64 fetched = timer.nsecsElapsed();
        PFRenderQueue &queue = PFRenderQueue::shared();
        const auto laidOut = [&] {
            const PFEntryRef &entry = document->pfEntries().first();
            const QTimer *relayout = document->relayoutTimer();
            return entry->isRendered() && !queue.isRenderUnderWay() && (!relayout || !relayout->isActive())
                   && document->theLayout()->numberOfPages() > 0;
        };
        if (!spinUntil(laidOut, 60000)) {
            state.SkipWithError("the page was not laid out");
            return;
        }
        const qint64 rendered = timer.nsecsElapsed();
        const QString pdf = out.filePath(QStringLiteral("stdtypes-%1.pdf").arg(runs));
        QString error;
        if (!document->writePDFToFile(pdf, &error)) {
            state.SkipWithError(qPrintable(QStringLiteral("no PDF: ") + error));
            return;
        }
        const qint64 exported = timer.nsecsElapsed();
        fetch += double(fetched) / 1e6;
        renderLayout += double(rendered - fetched) / 1e6;
        exporting += double(exported - rendered) / 1e6;
        pages = document->theLayout()->numberOfPages();
        kilobytes = double(QFileInfo(pdf).size()) / 1024.0;
        ++runs;
        state.PauseTiming();
        document.reset();
        if (const QString kept = qEnvironmentVariable("PF_STDTYPES_PDF"); !kept.isEmpty()) {
            QFile::remove(kept);
            QFile::copy(pdf, kept);
        }
        QFile::remove(pdf);
        state.ResumeTiming();
    }
    PFDocument::setBrowserFactory({});
    if (runs) {
        state.counters["fetch_ms"] = fetch / runs;
        state.counters["render_layout_ms"] = renderLayout / runs;
        state.counters["export_ms"] = exporting / runs;
        state.counters["pages"] = pages;
        state.counters["pdf_kb"] = kilobytes;
    }
}

void BM_StdtypesExportOnly(benchmark::State &state)
{
    const QString page = stdtypesPath();
    if (page.isEmpty()) {
        state.SkipWithError("library/stdtypes.html of python3-doc is not installed");
        return;
    }
    pfbench::LoopbackFileServer server(QFileInfo(page).dir().absoluteFilePath(QStringLiteral("..")));
    if (!server.isListening()) {
        state.SkipWithError("no loopback server");
        return;
    }
    PFDocument::setBrowserFactory(
        [](PFDocument *document) { return std::make_unique<PFBrowserStandIn>(document); });
    auto document = std::make_unique<PFDocument>();
    static_cast<PFBrowserStandIn *>(document->theBrowser())
        ->addURLForLoading(server.url(QStringLiteral("library/stdtypes.html")).toString(), nullptr);
    PFRenderQueue &queue = PFRenderQueue::shared();
    const auto laidOut = [&] {
        if (document->pfEntries().isEmpty() || !document->pfEntries().first()->isRendered())
            return false;
        const QTimer *relayout = document->relayoutTimer();
        return !queue.isRenderUnderWay() && (!relayout || !relayout->isActive())
               && document->theLayout()->numberOfPages() > 0;
    };
    if (!spinUntil(laidOut, 60000)) {
        state.SkipWithError("the page was not laid out");
        PFDocument::setBrowserFactory({});
        return;
    }
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("stdtypes.pdf"));
    for (auto _ : state) {
        QString error;
        if (!document->writePDFToFile(pdf, &error)) {
            state.SkipWithError(qPrintable(QStringLiteral("no PDF: ") + error));
            break;
        }
    }
    state.counters["pages"] = document->theLayout()->numberOfPages();
    state.counters["pdf_kb"] = double(QFileInfo(pdf).size()) / 1024.0;
    if (const QString kept = qEnvironmentVariable("PF_STDTYPES_PDF"); !kept.isEmpty()) {
        QFile::remove(kept);
        QFile::copy(pdf, kept);
    }
    document.reset();
    PFDocument::setBrowserFactory({});
}

void BM_WkhtmltopdfSameAddress(benchmark::State &state)
{
    const QString page = stdtypesPath();
    if (page.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("wkhtmltopdf")).isEmpty()) {
        state.SkipWithError("python3-doc or wkhtmltopdf is not installed");
        return;
    }
    pfbench::LoopbackFileServer server(QFileInfo(page).dir().absoluteFilePath(QStringLiteral("..")));
    const QString address = server.url(QStringLiteral("library/stdtypes.html")).toString();
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("peer.pdf"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("wkhtmltopdf"), {QStringLiteral("-q"), QStringLiteral("--disable-javascript"),
                                                       address, pdf});
        process.waitForFinished(300000);
        if (!QFileInfo::exists(pdf)) {
            state.SkipWithError("wkhtmltopdf wrote no PDF");
            return;
        }
    }
    state.counters["pdf_kb"] = double(QFileInfo(pdf).size()) / 1024.0;
}

} // namespace

BENCHMARK(BM_StdtypesUserPath)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StdtypesExportOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WkhtmltopdfSameAddress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    return pfbench::runBenchmarksInApplication<QApplication>(argc, argv);
}

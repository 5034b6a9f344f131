// The document file of the Python documentation (530 pages of python3-doc,
// installed by scripts/setup) as entries of one document: each page captured
// with its bytes in the document's store, rendered and laid out.
//
//     build/bench/bench_document_file
//     PF_HTML_CORPUS=/other/html PF_DOCUMENT_PAGES=100 build/bench/bench_document_file
//     PF_DOCUMENT_FILE=/tmp/doc.forage build/bench/bench_document_file
//
// PF_DOCUMENT_FILE keeps the document file at that path: made there when it
// does not exist, measured as it is when it does (to profile the decoding
// without making the document again each time).
//
// BM_SaveDocument: one save to disk (archive and write); counters "file_mb",
// "pages_mb" (the pages' own bytes) and "size_ratio" (file over pages).
// BM_ReopenToFirstLaidOutPage: the file read, decoded and built as a window
// would build it, until the layout has its first page.
// BM_DecodeDocumentFile: only the decoding (the root archive and every
// entry's archive), what BM_PlistlibDecodesTheSameFile does in python3's
// plistlib (the anchor: its own timing of the parse, start-up left out);
// "ratio_vs_plistlib" is plistlib's time over ours. Goal: at least 5.

#include "document/PFDocument.h"
#include "document/PFEntry.h"
#include "document/PFRenderQueue.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "layout/pages/PFLayoutController.h"
#include "page/capture/MQHTMLObject.h"
#include "page/capture/MQHTTPObject.h"
#include "page/capture/PFSharedDataController.h"

#include "support/BenchMain.h"
#include "support/Corpus.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

namespace {

struct Corpus {
    QTemporaryDir folder;
    QString path;
    qint64 pageBytes = 0;
    int pages = 0;
    QString error;
};

// The document made once: every page an entry, rendered on the render
// thread and laid out, then saved to a file.
Corpus &corpus()
{
    static Corpus shared = [] {
        Corpus c;
        PFDocument::setShowsProgressPanel(false);
        PFDocument::setAlertPresenter([](PFDocument *, const PFDocument::Alert &) { return 0; });
        QStringList paths = pfbench::htmlCorpusPaths();
        const int limit = qEnvironmentVariableIntValue("PF_DOCUMENT_PAGES");
        if (limit > 0 && limit < paths.size())
            paths = paths.mid(0, limit);
        if (paths.isEmpty()) {
            c.error = QStringLiteral("python3-doc is not installed");
            return c;
        }
        const QString kept = qEnvironmentVariable("PF_DOCUMENT_FILE");
        if (!kept.isEmpty() && QFile::exists(kept)) {
            c.path = kept;
            c.pages = int(paths.size());
            for (const QString &file : paths)
                c.pageBytes += QFileInfo(file).size();
            return c;
        }
        PFDocument document;
        for (const QString &file : paths) {
            const QByteArray html = pfbench::readFile(file);
            const QString url = QUrl::fromLocalFile(file).toString();
            auto page = MQHTMLObject::initWithURLString(url);
            auto bytes = document.sharedDataController()->shareData(html);
            page->setChildDataFromResources(
                {{url, bytes}}, {{url, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}}}}, {});
            page->HTTPObject()->setData(bytes);
            page->HTTPObject()->setStatus(MQHTTPObject::MQHTTPStatusLoaded);
            PFEntryRef entry = document.createEntryFromHTMLObject(page);
            document.insertEntry(entry, nullptr);
            entry->beginRender();
            c.pageBytes += html.size();
        }
        PFRenderQueue::shared().waitUntilIdle(30 * 60 * 1000);
        document.theLayout()->relayOutRootTablesNeedingDisplay();
        c.pages = int(paths.size());
        c.path = kept.isEmpty() ? c.folder.filePath(QStringLiteral("python-doc.forage")) : kept;
        QString error;
        if (!document.writeToFile(c.path, PFDocument::nativeType(), &error))
            c.error = error;
        return c;
    }();
    return shared;
}

bool ready(benchmark::State &state)
{
    if (!corpus().error.isEmpty()) {
        state.SkipWithError(qPrintable(corpus().error));
        return false;
    }
    return true;
}

double fileMB()
{
    return double(QFile(corpus().path).size()) / (1024.0 * 1024.0);
}

void BM_SaveDocument(benchmark::State &state)
{
    if (!ready(state))
        return;
    auto document = std::make_unique<PFDocument>();
    if (!document->readFromFile(corpus().path, PFDocument::nativeType()) || !document->useLoadedDocument()) {
        state.SkipWithError("the document did not open");
        return;
    }
    const QString target = corpus().folder.filePath(QStringLiteral("saved.forage"));
    for (auto _ : state) {
        QString error;
        if (!document->writeToFile(target, PFDocument::nativeType(), &error))
            state.SkipWithError(qPrintable(error));
    }
    const double mb = double(QFile(target).size()) / (1024.0 * 1024.0);
    state.counters["entries"] = double(document->pfEntries().size());
    state.counters["file_mb"] = mb;
    state.counters["pages_mb"] = double(corpus().pageBytes) / (1024.0 * 1024.0);
    state.counters["size_ratio"] = mb * 1024.0 * 1024.0 / double(corpus().pageBytes);
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReopenToFirstLaidOutPage(benchmark::State &state)
{
    if (!ready(state))
        return;
    int pages = 0;
    for (auto _ : state) {
        auto document = std::make_unique<PFDocument>();
        if (!document->readFromFile(corpus().path, PFDocument::nativeType()) || !document->useLoadedDocument()) {
            state.SkipWithError("the document did not open");
            return;
        }
        pages = document->theLayout()->numberOfPages();
        if (pages == 0)
            state.SkipWithError("nothing was laid out");
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["layout_pages"] = pages;
    state.counters["file_mb"] = fileMB();
}
BENCHMARK(BM_ReopenToFirstLaidOutPage)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same decoding the reader does, without building the document.
void BM_DecodeDocumentFile(benchmark::State &state)
{
    if (!ready(state))
        return;
    PFEntry::registerArchiveClasses();
    QFile file(corpus().path);
    file.open(QIODevice::ReadOnly);
    const QByteArray data = file.readAll();
    qint64 entries = 0;
    for (auto _ : state) {
        const QVariantMap root = kit::KeyedUnarchiver::unarchiveObjectWithData(data).toMap();
        const QVariantMap dict = root.value(QStringLiteral("documentDict")).toMap();
        PFSharedDataController::setUnarchiveSharedDataControllerFromData(dict.value(QStringLiteral("sharedData")).toByteArray());
        entries = 0;
        for (const QVariant &element : dict.value(QStringLiteral("serializedEntries")).toList()) {
            const QVariant entry = kit::KeyedUnarchiver::unarchiveObjectWithData(element.toByteArray());
            entries += entry.isValid() ? 1 : 0;
        }
        PFSharedDataController::unarchiveSharedDataController()->garbageCollection();
    }
    state.counters["entries"] = double(entries);
    state.counters["file_mb"] = fileMB();
}
BENCHMARK(BM_DecodeDocumentFile)->Unit(benchmark::kMillisecond)->Iterations(1);

// python3's plistlib on the same file: the root, then every entry's archive.
double plistlibMilliseconds(QString *error)
{
    static const char script[] = R"(
import plistlib, sys, time
data = open(sys.argv[1], 'rb').read()
best = None
for _ in range(3):
    t = time.perf_counter()
    root = plistlib.loads(data)
    objects = root['$objects']
    for o in objects:
        if isinstance(o, bytes) and o[:8] == b'bplist00':
            plistlib.loads(o)
    e = time.perf_counter() - t
    best = e if best is None else min(best, e)
print(best * 1000.0)
)";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), corpus().path});
    if (!python.waitForFinished(10 * 60 * 1000) || python.exitCode() != 0) {
        *error = QString::fromUtf8(python.readAllStandardError());
        return -1;
    }
    return python.readAllStandardOutput().trimmed().toDouble();
}

void BM_PlistlibDecodesTheSameFile(benchmark::State &state)
{
    if (!ready(state))
        return;
    double ms = 0;
    for (auto _ : state) {
        QString error;
        ms = plistlibMilliseconds(&error);
        if (ms < 0)
            state.SkipWithError(qPrintable(error));
        state.SetIterationTime(ms / 1000.0);
    }
    // Our own decoding, timed the same way (best of three).
    PFEntry::registerArchiveClasses();
    QFile file(corpus().path);
    file.open(QIODevice::ReadOnly);
    const QByteArray data = file.readAll();
    double ours = 1e300;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QVariantMap root = kit::KeyedUnarchiver::unarchiveObjectWithData(data).toMap();
        const QVariantMap dict = root.value(QStringLiteral("documentDict")).toMap();
        PFSharedDataController::setUnarchiveSharedDataControllerFromData(dict.value(QStringLiteral("sharedData")).toByteArray());
        for (const QVariant &element : dict.value(QStringLiteral("serializedEntries")).toList())
            kit::KeyedUnarchiver::unarchiveObjectWithData(element.toByteArray());
        PFSharedDataController::unarchiveSharedDataController()->garbageCollection();
        ours = std::min(ours, double(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["plistlib_ms"] = ms;
    state.counters["ours_ms"] = ours;
    state.counters["ratio_vs_plistlib"] = ms / ours;
}
BENCHMARK(BM_PlistlibDecodesTheSameFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return pfbench::runBenchmarksInApplication<QApplication>(argc, argv);
}

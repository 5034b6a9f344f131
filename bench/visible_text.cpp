// Visible text of real pages (the HTML documentation that scripts/setup
// installs), compared word for word with what the text-mode browser w3m
// prints for the same files, and the speed of the extraction.
//
//     build/bench/bench_visible_text [--benchmark_filter=...]
//     PF_HTML_CORPUS=/some/folder PF_VISIBLE_TEXT_PAGES=40 build/bench/bench_visible_text
//
// Before the benchmarks run it prints, with and without CSS, the share of
// w3m's words that our text holds too (a multiset intersection: a word that
// w3m prints three times counts three times) and the share of our words that
// w3m prints. Words are runs of letters and digits, compared case-folded.
// Pages are styled like the renderer styles them: the bundled user-agent
// sheet, then the page's own sheets read from the files beside it.

#include "dom/css/CSSParser.h"
#include "dom/css/CSSParserDelegate.h"
#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/HTMLParser.h"
#include "dom/utilities/DOMUtilities.h"
#include "page/capture/MQHTMLObject.h"

#include "support/BenchMain.h"
#include "support/Corpus.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <cstdio>
#include <vector>

namespace {

// The captured-page layer's decoder, with its full table of references.
// Linked sheets come from the files beside the page.
class FileSheets final : public CSSParserDelegate
{
public:
    QByteArray dataForCSSFromURL(const QUrl &url) override
    {
        if (!url.isLocalFile())
            return {};
        QFile file(url.toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

struct CorpusPage
{
    QString path;
    QByteArray bytes;
};

const std::vector<CorpusPage> &corpus()
{
    static const std::vector<CorpusPage> pages = [] {
        std::vector<CorpusPage> list;
        const QStringList paths = pfbench::htmlCorpusPaths();
        const int wanted = qEnvironmentVariableIsSet("PF_VISIBLE_TEXT_PAGES")
                               ? qEnvironmentVariableIntValue("PF_VISIBLE_TEXT_PAGES")
                               : 60;
        // An even spread over the sorted list.
        const qsizetype step = std::max<qsizetype>(1, paths.size() / std::max(1, wanted));
        for (qsizetype i = 0; i < paths.size() && qsizetype(list.size()) < wanted; i += step) {
            QFile file(paths.at(i));
            if (file.open(QIODevice::ReadOnly))
                list.push_back({paths.at(i), file.readAll()});
        }
        return list;
    }();
    return pages;
}

const QString &userAgentSheet()
{
    static const QString sheet = [] {
        QFile file(QStringLiteral(PF_SOURCE_DIR "/resources/default.css"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return sheet;
}

QString visibleText(const CorpusPage &page, bool useCSS)
{
    static FileSheets sheets;
    HTMLParser parser(page.bytes);
    HTMLDocumentTree *tree = parser.documentTree();
    if (useCSS) {
        tree->setBaseURL(QUrl::fromLocalFile(page.path));
        tree->cssParser()->setDelegate(&sheets);
        tree->cssParser()->parseSheet(userAgentSheet(), 0);
        tree->parseCSS();
    }
    return DOMUtilities::fullyDecodedTextFromHTMLParser(&parser, useCSS);
}

QHash<QString, int> wordCounts(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
    QHash<QString, int> counts;
    for (auto it = word.globalMatch(text); it.hasNext();)
        ++counts[it.next().captured().toCaseFolded()];
    return counts;
}

QString browserText(const QString &path)
{
    QProcess w3m;
    w3m.start(QStringLiteral("w3m"), {QStringLiteral("-dump"), QStringLiteral("-T"), QStringLiteral("text/html"),
                                      QStringLiteral("-cols"), QStringLiteral("2000"), QStringLiteral("-O"),
                                      QStringLiteral("UTF-8"), path});
    if (!w3m.waitForFinished(60000) || w3m.exitCode() != 0)
        return QString();
    return QString::fromUtf8(w3m.readAllStandardOutput());
}

void reportCommonWords()
{
    if (corpus().empty()) {
        std::printf("visible text: no corpus (run scripts/setup or set PF_HTML_CORPUS)\n");
        return;
    }
    qint64 browserWords[2] = {0, 0}, ourWords[2] = {0, 0}, common[2] = {0, 0};
    int pages = 0;
    for (const CorpusPage &page : corpus()) {
        const QHash<QString, int> theirs = wordCounts(browserText(page.path));
        if (theirs.isEmpty())
            continue;
        ++pages;
        for (int css = 0; css < 2; ++css) {
            const QHash<QString, int> ours = wordCounts(visibleText(page, css == 1));
            for (auto it = theirs.constBegin(); it != theirs.constEnd(); ++it) {
                browserWords[css] += it.value();
                common[css] += std::min(it.value(), ours.value(it.key()));
            }
            for (int n : ours)
                ourWords[css] += n;
        }
    }
    if (pages == 0) {
        std::printf("visible text: w3m printed nothing (is it installed? run scripts/setup)\n");
        return;
    }
    for (int css = 0; css < 2; ++css) {
        std::printf("visible text %s CSS, %d pages: %lld w3m words, %lld ours, %lld common: "
                    "%.1f%% of w3m's words, %.1f%% of ours\n",
                    css ? "with" : "without", pages, static_cast<long long>(browserWords[css]),
                    static_cast<long long>(ourWords[css]), static_cast<long long>(common[css]),
                    100.0 * double(common[css]) / double(std::max<qint64>(1, browserWords[css])),
                    100.0 * double(common[css]) / double(std::max<qint64>(1, ourWords[css])));
    }
    std::fflush(stdout);
}

void extract(benchmark::State &state, bool useCSS)
{
    if (corpus().empty()) {
        state.SkipWithError("no corpus: run scripts/setup or set PF_HTML_CORPUS");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        for (const CorpusPage &page : corpus()) {
            benchmark::DoNotOptimize(visibleText(page, useCSS));
            bytes += page.bytes.size();
        }
    }
    state.SetBytesProcessed(bytes);
}

void BM_VisibleTextWithoutCSS(benchmark::State &state) { extract(state, false); }
void BM_VisibleTextWithCSS(benchmark::State &state) { extract(state, true); }
BENCHMARK(BM_VisibleTextWithoutCSS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisibleTextWithCSS)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    MQHTMLObject::installDOMTextDecoder();
    reportCommonWords();
    return pfbench::runBenchmarks(argc, argv);
}

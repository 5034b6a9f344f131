// Rendering real pages (the HTML documentation that scripts/setup installs,
// the corpus of the HTML parser benchmark) from bytes to root table.
//
//     build/bench/bench_render_pages [--benchmark_filter=...]
//     PF_HTML_CORPUS=/some/folder build/bench/bench_render_pages
//
// BM_RenderPages reports pages and bytes per second (a fresh page object per
// page, so parsing, styling and rendering are all measured). BM_WordShare
// runs once and reports, as "word_share", the share of the words of each
// page's visible text (CSS deciding what is hidden) that reach the text of
// the rendered tables, nested tables included; "pages_below_99" counts the
// pages that lose more than one word in a hundred.

#include "dom/html/HTMLParser.h"
#include "dom/utilities/DOMUtilities.h"
#include "page/capture/MQHTMLObject.h"
#include "page/render/MQHTMLRenderer.h"
#include "page/table/MQTableAttributes.h"

#include "support/Corpus.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>

#include <vector>

namespace {

struct Page
{
    QString path;
    QByteArray bytes;
};

const std::vector<Page> &corpus()
{
    static const std::vector<Page> pages = [] {
        std::vector<Page> list;
        for (const QString &path : pfbench::htmlCorpusPaths()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                list.push_back({path, file.readAll()});
        }
        return list;
    }();
    return pages;
}

std::shared_ptr<MQHTMLObject> capturedPage(const QByteArray &bytes)
{
    const QString url = QStringLiteral("http://corpus.example/page.html");
    auto page = MQHTMLObject::initWithURLString(url);
    page->setChildDataFromResources({{url, std::make_shared<const QByteArray>(bytes)}},
                                    {{url, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}}}},
                                    {});
    return page;
}

MQTableObjectRef render(const std::shared_ptr<MQHTMLObject> &page)
{
    auto renderer = MQHTMLRenderer::rendererWithHTML(page);
    renderer->setSharedDataController(std::make_shared<PFSharedDataController>());
    return renderer->bodyTableObject();
}

// The text of every cell of the tree, nested tables in place.
QString renderedText(const MQTableObjectRef &root)
{
    QString out;
    std::vector<MQTableObjectRef> pending{root};
    while (!pending.empty()) {
        const MQTableObjectRef table = pending.back();
        pending.pop_back();
        for (const auto &cell : table->cellArray()) {
            const kit::MutableAttributedString &text = *cell->MAString();
            const QString &string = text.string();
            for (qsizetype i = 0; i < string.size(); ++i) {
                if (string.at(i) == QChar(MQAttachmentCharacter)) {
                    if (auto nested = MQTableObject::tableFromAttributeValue(text.attribute(MQTableAttributeName, i)))
                        pending.push_back(nested);
                    out += QLatin1Char(' ');
                } else {
                    out += string.at(i);
                }
            }
            out += QLatin1Char(' ');
        }
    }
    return out;
}

QHash<QString, int> wordCounts(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[\\w]+"), QRegularExpression::UseUnicodePropertiesOption);
    QHash<QString, int> counts;
    for (auto it = word.globalMatch(text); it.hasNext();)
        ++counts[it.next().captured().toLower()];
    return counts;
}

bool checkCorpus(benchmark::State &state)
{
    if (corpus().empty()) {
        state.SkipWithError("no corpus: run scripts/setup or set PF_HTML_CORPUS");
        return false;
    }
    return true;
}

void BM_RenderPages(benchmark::State &state)
{
    if (!checkCorpus(state))
        return;
    qint64 bytes = 0;
    for (const Page &page : corpus())
        bytes += page.bytes.size();
    for (auto _ : state) {
        for (const Page &page : corpus())
            benchmark::DoNotOptimize(render(capturedPage(page.bytes)));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * qint64(corpus().size()));
    state.counters["pages"] = double(corpus().size());
}
BENCHMARK(BM_RenderPages)->Unit(benchmark::kMillisecond);

void BM_WordShare(benchmark::State &state)
{
    if (!checkCorpus(state))
        return;
    qint64 visibleWords = 0;
    qint64 foundWords = 0;
    int pagesBelow = 0;
    QString worst;
    double worstShare = 1.0;
    for (auto _ : state) {
        for (const Page &page : corpus()) {
            auto captured = capturedPage(page.bytes);
            const QHash<QString, int> rendered = wordCounts(renderedText(render(captured)));
            const QHash<QString, int> visible =
                wordCounts(DOMUtilities::fullyDecodedTextFromHTMLParser(captured->HTMLParserWithParsedCSS(), true));
            qint64 pageVisible = 0;
            qint64 pageFound = 0;
            for (auto it = visible.constBegin(); it != visible.constEnd(); ++it) {
                pageVisible += it.value();
                pageFound += std::min(it.value(), rendered.value(it.key()));
            }
            visibleWords += pageVisible;
            foundWords += pageFound;
            const double share = pageVisible ? double(pageFound) / double(pageVisible) : 1.0;
            if (share < 0.99)
                ++pagesBelow;
            if (share < worstShare) {
                worstShare = share;
                worst = page.path;
            }
        }
    }
    state.counters["word_share"] = visibleWords ? double(foundWords) / double(visibleWords) : 1.0;
    state.counters["pages_below_99"] = pagesBelow;
    state.counters["visible_words"] = double(visibleWords);
    state.counters["worst_share"] = worstShare;
    state.SetLabel(worst.toStdString());
}
BENCHMARK(BM_WordShare)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

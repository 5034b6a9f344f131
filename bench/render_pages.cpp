// Rendering real pages (the HTML documentation that scripts/setup installs,
// the corpus of the HTML parser benchmark) from bytes to root table, each
// page captured with the style sheets it links (and those they import), as a
// capture holds them.
//
//     build/bench/bench_render_pages [--benchmark_filter=...]
//     PF_HTML_CORPUS=/some/folder build/bench/bench_render_pages
//
// BM_RenderPages reports pages and bytes per second (a fresh page object per
// page, so parsing, styling and rendering are all measured).
// BM_RenderBesideLibXML2 times rendering and libxml2's HTML parse of the same
// pages in the same run, page by page in turn, in processor time of the
// thread, and reports both in MB/s and their ratio
// ("render_over_libxml2"; 0.5 means rendering runs at half libxml2's parsing
// speed); one page of each goes first untimed, so that neither side's
// one-time set-up counts as a page's cost. BM_WordShare
// runs once and reports, as "word_share", the share of the words of each
// page's visible text (CSS deciding what is hidden) that reach the text of
// the rendered tables, nested tables included; "pages_below_99" counts the
// pages that lose more than one word in a hundred.

#include "dom/html/HTMLParser.h"
#include "dom/utilities/DOMUtilities.h"
#include "page/capture/MQHTMLObject.h"
#include "page/render/MQHTMLRenderer.h"
#include "page/table/MQTableAttributes.h"

#include "support/BenchMain.h"
#include "support/Corpus.h"
#include "support/Peers.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <ctime>
#include <vector>

namespace {

// A page of the corpus with the style sheets it links, as captured resources:
// URL to bytes, every URL under one made-up host that mirrors the corpus
// folder, so relative links resolve as they do on disk.
struct Page
{
    QString path;
    QByteArray bytes;
    QString url;
    MQHTMLObject::ResourceDictionary resources;
    QVariantMap headers;
};

const QString kCorpusHost = QStringLiteral("http://corpus.example/");

// The style sheets a page or sheet names: LINK rel=stylesheet hrefs in HTML,
// @import urls in CSS (query strings dropped, since the files have none).
QStringList referencedSheets(const QByteArray &bytes, bool isSheet)
{
    static const QRegularExpression link(
        QStringLiteral("<link[^>]*rel=[\"']?stylesheet[^>]*href=[\"']([^\"'?#>]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression import(QStringLiteral("@import\\s+(?:url\\()?[\"']?([^\"')?#;]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    const QString text = QString::fromLatin1(bytes);
    for (auto it = (isSheet ? import : link).globalMatch(text); it.hasNext();)
        found << it.next().captured(1).trimmed();
    return found;
}

Page capturedResources(const QString &root, const QString &path, const QByteArray &bytes)
{
    Page page{path, bytes, kCorpusHost + QDir(root).relativeFilePath(path), {}, {}};
    page.resources.insert(page.url, std::make_shared<const QByteArray>(bytes));
    page.headers.insert(page.url, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}});
    // Sheets to fetch: (URL of what names them, the name, whether that is a sheet).
    struct Pending { QString base; QString name; };
    std::vector<Pending> pending;
    for (const QString &name : referencedSheets(bytes, false))
        pending.push_back({page.url, name});
    while (!pending.empty() && page.resources.size() < 64) {
        const Pending next = pending.back();
        pending.pop_back();
        const QUrl url = QUrl(next.base).resolved(QUrl(next.name));
        const QString key = url.toString();
        if (!key.startsWith(kCorpusHost) || page.resources.contains(key))
            continue;
        const QByteArray sheet = pfbench::readFile(QDir(root).filePath(key.mid(kCorpusHost.size())));
        if (sheet.isNull())
            continue;
        page.resources.insert(key, std::make_shared<const QByteArray>(sheet));
        page.headers.insert(key, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/css")}});
        for (const QString &name : referencedSheets(sheet, true))
            pending.push_back({key, name});
    }
    return page;
}

const std::vector<Page> &corpus()
{
    static const std::vector<Page> pages = [] {
        std::vector<Page> list;
        const QString root = pfbench::htmlCorpusRoot();
        for (const QString &path : pfbench::htmlCorpusPaths()) {
            const QByteArray bytes = pfbench::readFile(path);
            if (!bytes.isNull())
                list.push_back(capturedResources(root, path, bytes));
        }
        return list;
    }();
    return pages;
}

std::shared_ptr<MQHTMLObject> capturedPage(const Page &source)
{
    auto page = MQHTMLObject::initWithURLString(source.url);
    page->setChildDataFromResources(source.resources, source.headers, {});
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
            benchmark::DoNotOptimize(render(capturedPage(page)));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * qint64(corpus().size()));
    state.counters["pages"] = double(corpus().size());
    qint64 sheets = 0;
    for (const Page &page : corpus())
        sheets += page.resources.size() - 1;
    state.counters["sheets_per_page"] = double(sheets) / double(corpus().size());
}
BENCHMARK(BM_RenderPages)->Unit(benchmark::kMillisecond);

void BM_RenderBesideLibXML2(benchmark::State &state)
{
    if (!checkCorpus(state))
        return;
    const pfbench::LibXML2 &libxml2 = pfbench::LibXML2::get();
    if (!libxml2.ok()) {
        state.SkipWithError("libxml2 not found: run scripts/setup");
        return;
    }
    qint64 bytes = 0;
    for (const Page &page : corpus())
        bytes += page.bytes.size();
    // Both run on this thread: its processor time, not the wall clock, so
    // that other work on a shared machine does not weigh on either side. They
    // take turns page by page, each going first on every other page, so that
    // a machine whose speed drifts during the run (a shared or throttled one)
    // weighs on both alike, and neither always finds the page's bytes warm.
    const auto threadSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    double renderSeconds = 0.0;
    double parseSeconds = 0.0;
    const auto renderOne = [&](const Page &page) {
        const double start = threadSeconds();
        benchmark::DoNotOptimize(render(capturedPage(page)));
        renderSeconds += threadSeconds() - start;
    };
    const auto parseOne = [&](const Page &page) {
        const double start = threadSeconds();
        libxml2.xmlFreeDoc(libxml2.parse(page.bytes));
        parseSeconds += threadSeconds() - start;
    };
    // What either side sets up once in a process (the renderer's font
    // look-ups, libxml2's own initialisation) is no cost of a page: one page
    // of each goes first, untimed.
    benchmark::DoNotOptimize(render(capturedPage(corpus().front())));
    libxml2.xmlFreeDoc(libxml2.parse(corpus().front().bytes));
    for (auto _ : state) {
        bool renderFirst = true;
        for (const Page &page : corpus()) {
            if (renderFirst) {
                renderOne(page);
                parseOne(page);
            } else {
                parseOne(page);
                renderOne(page);
            }
            renderFirst = !renderFirst;
        }
    }
    const double megabytes = double(bytes) * double(state.iterations()) / 1e6;
    state.counters["render_MB_per_s"] = megabytes / renderSeconds;
    state.counters["libxml2_MB_per_s"] = megabytes / parseSeconds;
    state.counters["render_over_libxml2"] = parseSeconds / renderSeconds;
}
BENCHMARK(BM_RenderBesideLibXML2)->Iterations(2)->Unit(benchmark::kMillisecond);

// A list of n items, each a line of text: rendering must cost in proportion
// to n ("ns_per_item" stays flat from 50,000 to 200,000 items), and so must
// the memory its table keeps ("kept_per_page_MB": heap per byte of page).
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_ListItems(benchmark::State &state)
{
    const int items = int(state.range(0));
    QByteArray html = "<body><ol type='a'>";
    for (int i = 0; i < items; ++i)
        html += "<li>item " + QByteArray::number(i) + "</li>";
    html += "</ol></body>";
    Page source;
    source.url = kCorpusHost + QStringLiteral("list.html");
    source.bytes = html;
    source.resources.insert(source.url, std::make_shared<const QByteArray>(html));
    source.headers.insert(source.url, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}});
    double keptBytes = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        auto table = render(capturedPage(source));
        benchmark::DoNotOptimize(table);
        keptBytes = std::max(keptBytes, double(heapInUse()) - double(before));
    }
    state.SetBytesProcessed(state.iterations() * html.size());
    // Heap held by the rendered table (the page freed), per MB of page.
    state.counters["kept_MB"] = keptBytes / 1e6;
    state.counters["kept_per_page_MB"] = keptBytes / double(html.size());
    state.counters["ns_per_item"] =
        benchmark::Counter(double(items) * double(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ListItems)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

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
            auto captured = capturedPage(page);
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
    return pfbench::runBenchmarksInApplication(argc, argv);
}

// Explicit and computed styles for every element of a large real page with
// its real style sheets: the example pages that Debian's libjs-bootstrap4
// ships (four times over, as one page) styled by the Bootstrap 4 sheet they
// are written against, after the user-agent sheet. Each iteration parses the
// page afresh, so every element's caches start empty, and asks every element
// for its explicit and computed properties. Figures are per element.
//
// BM_ParsePage: the HTML parse alone; BM_ParseAndStylePage: the parse and the
// styles; BM_StyleSheets: reading the two sheets, once per page (shared
// between pages, or afresh);
// BM_ParseAndStyleDocumentation: the same on pages of the Python
// documentation with their own sheets.

#include "dom/css/CSSParser.h"
#include "dom/css/CSSParserDelegate.h"
#include "dom/css/CSSStyleSheetCache.h"
#include "dom/css/properties/CSSPropertyFamilies.h"
#include "dom/html/HTMLParser.h"
#include "dom/style/HTMLElementStyles.h"
#include "dom/tree/MQTreeEnumerator.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include "support/Corpus.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {


QString userAgentSheet()
{
    return CSSParser::decodeSheetData(pfbench::readFile(QStringLiteral(PF_SOURCE_DIR "/resources/default.css")));
}

QString authorSheet()
{
    return CSSParser::decodeSheetData(pfbench::readFile(QString::fromLatin1(pfbench::kBootstrapSheetPath)));
}

void readSheets(CSSParser &parser)
{
    parser.parseSheet(userAgentSheet(), 0);
    parser.parseSheet(QStringLiteral("HTML {-marlquist-default-font-size:16px;}"), 0);
    parser.parseSheet(authorSheet(), 3);
}

std::vector<const HTMLElementNode *> elementsOf(HTMLDocumentTree *tree)
{
    std::vector<const HTMLElementNode *> elements;
    MQTreeEnumerator walk(tree, MQTreeNode::DepthFirst);
    while (MQTreeNode *node = walk.nextObject()) {
        if (static_cast<HTMLTreeNode *>(node)->entityKind() == EHTMLEntity_StartTag
            && static_cast<HTMLTreeNode *>(node)->elementKind() != EHTMLElement_PseudoRoot)
            elements.push_back(static_cast<const HTMLElementNode *>(node));
    }
    return elements;
}

bool available(benchmark::State &state)
{
    if (pfbench::bootstrapExamplesPage().size() < 1000 || authorSheet().isEmpty()) {
        state.SkipWithError("the Bootstrap 4 sheet or its examples are not installed (scripts/setup)");
        return false;
    }
    return true;
}

void BM_StyleSheets(benchmark::State &state)
{
    const bool cold = state.range(0) != 0;
    if (!available(state))
        return;
    registerCSSPropertyFamilyNames();
    for (auto _ : state) {
        if (cold)
            CSSStyleSheetCache::shared().clear();
        CSSParser parser;
        readSheets(parser);
        benchmark::DoNotOptimize(parser.ruleSets().size());
    }
}
// Argument 0: the sheets as the second and later pages read them (shared
// with the first); 1: read afresh, as the first page reads them.
BENCHMARK(BM_StyleSheets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ParsePage(benchmark::State &state)
{
    if (!available(state))
        return;
    size_t elements = 0;
    for (auto _ : state) {
        HTMLParser html(pfbench::bootstrapExamplesPage());
        elements = elementsOf(html.documentTree()).size();
        benchmark::DoNotOptimize(elements);
    }
    state.counters["elements"] = double(elements);
    state.counters["us_per_element"] =
        benchmark::Counter(double(elements) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParsePage)->Unit(benchmark::kMillisecond);

void BM_ParseAndStylePage(benchmark::State &state)
{
    const bool computedToo = state.range(0) != 0;
    if (!available(state))
        return;
    registerCSSPropertyFamilyNames();
    CSSParser parser;
    readSheets(parser);
    size_t elements = 0;
    qint64 properties = 0;
    for (auto _ : state) {
        HTMLParser html(pfbench::bootstrapExamplesPage());
        HTMLDocumentTree *tree = html.documentTree();
        HTMLElementStyles::setCSSParserForDocumentTree(tree, &parser);
        const std::vector<const HTMLElementNode *> all = elementsOf(tree);
        elements = all.size();
        properties = 0;
        for (const HTMLElementNode *element : all) {
            const CSSPropertyDictionaryRef explicitProperties = HTMLElementStyles::explicitCSSProperties(element);
            const CSSPropertyDictionaryRef computed =
                computedToo ? HTMLElementStyles::computedCSSProperties(element) : nullptr;
            properties += (explicitProperties ? explicitProperties->size() : 0) + (computed ? computed->size() : 0);
        }
        benchmark::DoNotOptimize(properties);
    }
    state.counters["elements"] = double(elements);
    state.counters["rule_sets"] = double(parser.ruleSets().size());
    state.counters["us_per_element"] =
        benchmark::Counter(double(elements) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
// Argument 0: explicit properties only; 1: explicit and computed.
BENCHMARK(BM_ParseAndStylePage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Reads the documentation's sheets (and their imports) from its folder.
class FolderSheets final : public CSSParserDelegate
{
public:
    QByteArray dataForCSSFromURL(const QUrl &url) override
    {
        return url.isLocalFile() ? pfbench::readFile(url.toLocalFile()) : QByteArray();
    }
};

// The first pages of the documentation corpus, each parsed afresh and every
// element asked for its explicit and computed styles, with the sheets the
// pages link (pygments.css and pydoctheme.css with its imports) after the
// user-agent sheet, read once for all pages as a document shares them.
void BM_ParseAndStyleDocumentation(benchmark::State &state)
{
    static const std::vector<QByteArray> pages = [] {
        std::vector<QByteArray> list;
        const QStringList paths = pfbench::htmlCorpusPaths();
        for (qsizetype i = 0; i < paths.size() && list.size() < 60; i += qMax<qsizetype>(1, paths.size() / 60))
            list.push_back(pfbench::readFile(paths.at(i)));
        return list;
    }();
    const QString staticFolder = pfbench::htmlCorpusRoot() + QStringLiteral("/_static/");
    if (pages.empty() || !QFile::exists(staticFolder + QStringLiteral("pydoctheme.css"))) {
        state.SkipWithError("no documentation corpus: run scripts/setup or set PF_HTML_CORPUS");
        return;
    }
    registerCSSPropertyFamilyNames();
    FolderSheets folder;
    CSSParser parser;
    parser.setDelegate(&folder);
    parser.parseSheet(userAgentSheet(), 0);
    parser.parseSheet(QStringLiteral("HTML {-marlquist-default-font-size:16px;}"), 0);
    parser.parseSheetFromURL(QUrl::fromLocalFile(staticFolder + QStringLiteral("pygments.css")), 3);
    parser.parseSheetFromURL(QUrl::fromLocalFile(staticFolder + QStringLiteral("pydoctheme.css")), 3);
    size_t elements = 0;
    for (auto _ : state) {
        elements = 0;
        for (const QByteArray &page : pages) {
            HTMLParser html(page);
            HTMLDocumentTree *tree = html.documentTree();
            HTMLElementStyles::setCSSParserForDocumentTree(tree, &parser);
            const std::vector<const HTMLElementNode *> all = elementsOf(tree);
            elements += all.size();
            qint64 properties = 0;
            for (const HTMLElementNode *element : all) {
                const CSSPropertyDictionaryRef computed = HTMLElementStyles::computedCSSProperties(element);
                properties += computed ? computed->size() : 0;
            }
            benchmark::DoNotOptimize(properties);
        }
    }
    state.counters["pages"] = double(pages.size());
    state.counters["elements"] = double(elements);
    state.counters["rule_sets"] = double(parser.ruleSets().size());
    state.counters["us_per_element"] =
        benchmark::Counter(double(elements) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseAndStyleDocumentation)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

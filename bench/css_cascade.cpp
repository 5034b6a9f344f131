// Explicit and computed styles for every element of a large real page with
// its real style sheets: the example pages that Debian's libjs-bootstrap4
// ships (four times over, as one page) styled by the Bootstrap 4 sheet they
// are written against, after the user-agent sheet. Each iteration parses the
// page afresh, so every element's caches start empty, and asks every element
// for its explicit and computed properties. Figures are per element.
//
// BM_ParsePage: the HTML parse alone; BM_ParseAndStylePage: the parse and the
// styles; BM_StyleSheets: reading the two sheets, once per page.

#include "dom/css/CSSParser.h"
#include "dom/css/properties/CSSPropertyFamilies.h"
#include "dom/html/HTMLParser.h"
#include "dom/style/HTMLElementStyles.h"
#include "dom/tree/MQTreeEnumerator.h"

#include <QDir>
#include <QFile>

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
    if (!available(state))
        return;
    registerCSSPropertyFamilyNames();
    for (auto _ : state) {
        CSSParser parser;
        readSheets(parser);
        benchmark::DoNotOptimize(parser.ruleSets().size());
    }
}
BENCHMARK(BM_StyleSheets)->Unit(benchmark::kMillisecond);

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

} // namespace

BENCHMARK_MAIN();

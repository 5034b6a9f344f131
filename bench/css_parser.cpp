// Parsing a large real style sheet (the Bootstrap 4 sheet that Debian's
// libjs-bootstrap4 installs, about 200 KB) and matching its selectors against
// every element of a large page made of that package's example pages (four
// times over), which are written against the same sheet.
//
// A declared name without a property class gets a stand-in that accepts any
// value, so that every rule set survives; names with a class keep it.

#include "dom/css/CSSParser.h"
#include "dom/css/CSSProperty.h"
#include "dom/css/CSSScanner.h"
#include "dom/html/HTMLParser.h"
#include "dom/tree/MQTreeEnumerator.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "support/Corpus.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {


// Times the parsing of one large style sheet and the matching of its selectors against the
// elements of a page. Both benchmarks get the sheet from sheetText(), whose first call also
// registers an AnyValuePropertyClass for each matched name that lacks a class, so that call has to
// come before any parse. Those classes make AnyValueProperty objects, which take whatever value
// they are given. The registrations are made once and shared by both benchmarks.
class AnyValueProperty : public CSSUninheritedProperty
{
public:
    using CSSUninheritedProperty::CSSUninheritedProperty;
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override
    {
        // Jumping to the end consumes the value without examining it, so an unknown syntax can't
        // make the declaration fail.
        scanner.setScanLocationToEnd();
        return true;
    }
};

class AnyValuePropertyClass final : public CSSPropertyClass
{
public:
    explicit AnyValuePropertyClass(const QString &className) : mClassName(className) {}
    QString className() const override { return mClassName; }
    bool isLonghand() const override { return true; }
    bool isShorthand() const override { return false; }
    const CSSPropertyClass *resolvedClassForPropertyClass(const CSSPropertyClass *c) const override { return c; }
    bool initialPropertyIsAlwaysTheSame() const override { return true; }
    bool implicitlyInheritedForElement(const HTMLElementNode *) const override { return false; }
    std::shared_ptr<CSSProperty> makeProperty(const QString &name, const QString &value, int origin) const override
    {
        return std::make_shared<AnyValueProperty>(name, value, origin);
    }
    std::optional<CSSPropertyDictionary> longhandPropertyDictionaryForProperty(const QString &name,
                                                                               const QString &value,
                                                                               int origin) const override
    {
        // The CSSProperty:: qualifier matters: the bare name would find this same override and
        // recurse without end.
        return CSSProperty::longhandPropertyDictionaryForProperty(name, value, origin);
    }
    std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *,
                                                                                        const QString &) const override
    {
        return std::nullopt;
    }

private:
    QString mClassName;
};

const QString &sheetText()
{
    // The static initialiser runs once, so later calls neither read the file nor register classes
    // again. Callers test for an empty string before using the text.
    static const QString text = [] {
        const QString t = CSSParser::decodeSheetData(pfbench::readFile(QString::fromLatin1(pfbench::kBootstrapSheetPath)));
        // Stand-ins for the declared names that have no class of their own.
        static const QRegularExpression declaration(QStringLiteral("[{;]\\s*(-?[a-zA-Z][-a-zA-Z0-9]*)\\s*:"));
        // Registration takes a reference, so the objects are kept in a static vector that outlives
        // this lambda, and through pointers so that their addresses stay put when the vector
        // grows.
        static std::vector<std::unique_ptr<AnyValuePropertyClass>> classes;
        // Captures a name that follows "{" or ";" and precedes a colon: "a{color:red;margin:0}"
        // yields color, then margin. One leading hyphen is allowed, so "-webkit-x" matches but
        // "--x" does not.
        for (const QRegularExpressionMatch &m : declaration.globalMatch(t)) {
            const QString className = CSSProperty::classNameForProperty(m.captured(1).toLower());
            if (!className.isEmpty() && !CSSPropertyClass::classNamed(className)) {
                classes.push_back(std::make_unique<AnyValuePropertyClass>(className));
                CSSPropertyClass::registerClass(*classes.back());
            }
        }
        return t;
    }();
    return text;
}

void BM_ParseStyleSheet(benchmark::State &state)
{
    // Fetched before the loop, which keeps the file read and the class registration out of the
    // timing.
    const QString &text = sheetText();
    if (text.isEmpty()) {
        state.SkipWithError("the Bootstrap 4 sheet is not installed (scripts/setup)");
        return;
    }
    qsizetype ruleSets = 0;
    for (auto _ : state) {
        // A new parser for each iteration, so rule sets do not pile up from one parse to the next.
        CSSParser parser;
        parser.parseSheet(text, 3);
        ruleSets = parser.ruleSets().size();
        benchmark::DoNotOptimize(ruleSets);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * text.size());   // the sheet is ASCII: one byte per character
    state.counters["sheet_KB"] = double(text.size()) / 1024.0;
    state.counters["rule_sets"] = double(ruleSets);
}
BENCHMARK(BM_ParseStyleSheet)->Unit(benchmark::kMillisecond);

// state.range(0): 1 to match through a cache of nearest ancestors kept for the page.
void BM_MatchSelectorsAgainstPage(benchmark::State &state)
{
    const bool cached = state.range(0) != 0;
    const QString &text = sheetText();
    const QByteArray &page = pfbench::bootstrapExamplesPage();
    if (text.isEmpty() || page.size() < 1000) {
        state.SkipWithError("the Bootstrap 4 sheet or its examples are not installed (scripts/setup)");
        return;
    }
    CSSParser parser;
    parser.parseSheet(text, 3);
    // The element pointers collected below belong to this parser's tree, so it must live until the
    // matching ends.
    HTMLParser html(page);
    std::vector<const HTMLElementNode *> elements;
    MQTreeEnumerator walk(html.documentTree(), MQTreeNode::DepthFirst);
    while (MQTreeNode *node = walk.nextObject()) {
        // The kind is tested before the cast; text and other nodes are left out.
        if (static_cast<HTMLTreeNode *>(node)->entityKind() == EHTMLEntity_StartTag)
            elements.push_back(static_cast<const HTMLElementNode *>(node));
    }
    // These point into rule sets reached through the CSS parser, which therefore has to stay alive
    // and unchanged during the loop.
    std::vector<const CSS_selector *> selectors;
    for (const CSSRuleSetRef &ruleSet : parser.ruleSets())
        selectors.push_back(&ruleSet->selector());

    qint64 matches = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports the matches of a single pass, not a sum over
        // iterations.
        matches = 0;
        // Built anew in each iteration, so the cost of filling it is part of the cached figure.
        // The uncached run passes null instead.
        CSSSelectorMatchCache cache;
        CSSSelectorMatchCache *useCache = cached ? &cache : nullptr;
        for (const HTMLElementNode *element : elements) {
            for (const CSS_selector *selector : selectors)
                matches += selector->matchesForElement(element, useCache);
        }
        benchmark::DoNotOptimize(matches);
    }
    // Each element is tried against each selector: 2,000 elements and 1,500 selectors make
    // 3,000,000 tests per pass. Converting before multiplying does the product in floating point.
    const double tests = double(elements.size()) * double(selectors.size());
    state.counters["elements"] = double(elements.size());
    state.counters["selectors"] = double(selectors.size());
    state.counters["matches"] = double(matches);
    state.counters["page_KB"] = double(page.size()) / 1024.0;
    // The library multiplies this per-pass value by the iteration count and divides by the elapsed
    // time, so 3,000,000 tests in half a second show as 6,000,000 per second.
    state.counters["tests_per_s"] = benchmark::Counter(tests, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MatchSelectorsAgainstPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

#include "dom/css/CSS_selector.h"

#include "dom/css/CSSScanner.h"
#include "dom/html/nodes/HTMLElementNode.h"

#include <QVarLengthArray>

CSS_selector::CSS_selector(std::vector<std::unique_ptr<CSS_simple_selector>> simpleSelectors)
    : mSimpleSelectors(std::move(simpleSelectors)),
      mEndSelectorCache(mSimpleSelectors.back().get()),
      mSimpleSelectorsCountCache(int(mSimpleSelectors.size()))
{
    for (auto it = mSimpleSelectors.rbegin(); it != mSimpleSelectors.rend(); ++it)
        mSpecificity = AddSpecificities(mSpecificity, (*it)->specificity());
}

std::shared_ptr<CSS_selector> CSS_selector::initWithScanner(CSSScanner &scanner)
{
    const qsizetype start = scanner.scanLocation();
    std::unique_ptr<CSS_simple_selector> first = CSS_simple_selector::initWithScanner(scanner);
    if (!first || first->combinator() != CSS_simple_selector::kNone) {
        scanner.setScanLocation(start);
        return nullptr;
    }
    std::vector<std::unique_ptr<CSS_simple_selector>> list;
    list.push_back(std::move(first));
    while (std::unique_ptr<CSS_simple_selector> next = CSS_simple_selector::initWithScanner(scanner))
        list.push_back(std::move(next));
    return std::shared_ptr<CSS_selector>(new CSS_selector(std::move(list)));
}

std::shared_ptr<CSS_selector> CSS_selector::initInlineStyle()
{
    std::vector<std::unique_ptr<CSS_simple_selector>> list;
    list.push_back(CSS_simple_selector::initInlineStyle());
    return std::shared_ptr<CSS_selector>(new CSS_selector(std::move(list)));
}

namespace {

enum class Match { Matches, FailsLocally, FailsCompletely };

const HTMLElementNode *parentElementOf(const HTMLElementNode *element)
{
    const HTMLTreeNode *parent = element->parentNode();
    return parent && parent->entityKind() == EHTMLEntity_StartTag ? static_cast<const HTMLElementNode *>(parent)
                                                                   : nullptr;
}

// The nearest element at or above `from` that the simple selector matches, by walking up.
const HTMLElementNode *nearestByWalking(const CSS_simple_selector &selector, const HTMLElementNode *from)
{
    while (from && !selector.matchesForElement(from))
        from = parentElementOf(from);
    return from;
}

} // namespace

const HTMLElementNode *CSSSelectorMatchCache::nearestAtOrAbove(const CSS_simple_selector &selector,
                                                               const HTMLElementNode *from)
{
    std::vector<const HTMLElementNode *> walked;
    const HTMLElementNode *answer = nullptr;
    for (const HTMLElementNode *at = from; at; at = parentElementOf(at)) {
        const auto it = mNearest.constFind(qMakePair(static_cast<const void *>(&selector), static_cast<const void *>(at)));
        if (it != mNearest.constEnd()) {
            answer = it.value();
            break;
        }
        walked.push_back(at);
        if (selector.matchesForElement(at)) {
            answer = at;
            break;
        }
    }
    for (const HTMLElementNode *at : walked)
        mNearest.insert(qMakePair(static_cast<const void *>(&selector), static_cast<const void *>(at)), answer);
    return answer;
}

// Matching walks from the subject towards the first simple selector. A
// descendant combinator tries the ancestors one after another; the others have
// one candidate. The walk keeps an explicit stack of open descendant searches
// (no recursion, whatever the selector's length), and a search whose
// ancestors ran out fails every search outside it too, since those could only
// offer candidates higher up: «div div div p» against a deep chain of DIVs
// stays linear instead of trying every combination.
bool CSS_selector::matchesForElement(const HTMLElementNode *element, CSSSelectorMatchCache *cache) const
{
    auto nearest = [cache](const CSS_simple_selector &selector, const HTMLElementNode *from) {
        return cache ? cache->nearestAtOrAbove(selector, from) : nearestByWalking(selector, from);
    };
    if (!element || !mEndSelectorCache->matchesForElement(element))
        return false;
    if (mSimpleSelectorsCountCache == 1)
        return true;

    struct Search
    {
        int index;                        // the simple selector whose combinator is descendant
        const HTMLElementNode *ancestor;  // the candidate tried last
    };
    QVarLengthArray<Search, 8> searches;

    // The pending step: simple selector `index` matched `at`; find the
    // candidate for the one before it.
    int index = mSimpleSelectorsCountCache - 1;
    const HTMLElementNode *at = element;
    for (;;) {
        Match result;
        const CSS_simple_selector &selector = *mSimpleSelectors[size_t(index)];
        const CSS_simple_selector &previous = *mSimpleSelectors[size_t(index - 1)];
        const HTMLElementNode *candidate = nullptr;
        switch (selector.combinator()) {
        case CSS_simple_selector::kDescendant:
            // No ancestor at all matches: the search is exhausted at once.
            candidate = nearest(previous, parentElementOf(at));
            if (!candidate) {
                result = Match::FailsCompletely;
                break;
            }
            searches.push_back({index, candidate});
            result = Match::Matches;
            break;
        case CSS_simple_selector::kChild:
            candidate = parentElementOf(at);
            result = !candidate ? Match::FailsCompletely
                                : previous.matchesForElement(candidate) ? Match::Matches : Match::FailsLocally;
            break;
        case CSS_simple_selector::kAdjacentSibling:
            candidate = at->previousSiblingElement();
            result = candidate && previous.matchesForElement(candidate) ? Match::Matches : Match::FailsLocally;
            break;
        default:
            result = Match::FailsCompletely;
            break;
        }

        if (result == Match::Matches) {
            if (index - 1 == 0)
                return true;
            index -= 1;
            at = candidate;
            continue;
        }
        // Hand the failure to the innermost open descendant search.
        for (;;) {
            if (searches.empty())
                return false;
            if (result == Match::FailsCompletely) {
                searches.pop_back();
                continue;
            }
            Search &search = searches.back();
            const CSS_simple_selector &searched = *mSimpleSelectors[size_t(search.index - 1)];
            const HTMLElementNode *next = nearest(searched, parentElementOf(search.ancestor));
            if (!next) {
                searches.pop_back();
                result = Match::FailsCompletely;
                continue;
            }
            search.ancestor = next;
            break;
        }
        const Search &resumed = searches.back();
        if (resumed.index - 1 == 0)
            return true;
        index = resumed.index - 1;
        at = resumed.ancestor;
    }
}

QString CSS_selector::description() const
{
    QString text;
    for (const std::unique_ptr<CSS_simple_selector> &simple : mSimpleSelectors) {
        switch (simple->combinator()) {
        case CSS_simple_selector::kChild: text += QStringLiteral(" > "); break;
        case CSS_simple_selector::kDescendant: text += QLatin1Char(' '); break;
        case CSS_simple_selector::kAdjacentSibling: text += QStringLiteral(" + "); break;
        default: break;
        }
        text += simple->description();
    }
    return text;
}

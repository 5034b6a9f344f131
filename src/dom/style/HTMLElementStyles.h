#pragma once

// The style of each element of a document tree, worked out on first request
// and kept for the life of the page: the rule set of its "style" attribute,
// its explicit properties (its presentational attributes merged with what the
// cascade gives it) and its computed properties (every registered longhand
// with a value). The work is done by the cascade over the document tree's
// CSS parser; the element only asks, merges and caches. Nothing is ever
// invalidated, so every sheet must be in the parser before the first element
// is asked.

#include "dom/css/CSSPropertyDictionary.h"
#include "dom/css/CSSRuleSet.h"

class CSSParser;
class HTMLDocumentTree;
class HTMLElementNode;

class HTMLElementStyles
{
public:
    // The rule set of the element's "style" attribute, or none.
    static CSSRuleSetRef inlineCSSRuleSet(const HTMLElementNode *element);
    // The explicit properties, or none when the element has none.
    static CSSPropertyDictionaryRef explicitCSSProperties(const HTMLElementNode *element);
    // The computed properties; none for a node outside a document tree and
    // for the document tree itself. Ancestors are worked out first, without
    // recursion, so the first request on a deep element fills their caches too.
    static CSSPropertyDictionaryRef computedCSSProperties(const HTMLElementNode *element);
    static CSSPropertyDictionaryRef cssProperties(const HTMLElementNode *element)
    {
        return computedCSSProperties(element);
    }

    // The parser whose rule sets style the element: the one given to its
    // document tree, else the tree's own.
    static CSSParser *cssParserForElement(const HTMLElementNode *element);
    // Gives a document tree the parser to style it with in place of its own
    // (sheets read once and shared by many trees, a tree built by hand); the
    // parser must outlive the tree's styles.
    static void setCSSParserForDocumentTree(HTMLDocumentTree *tree, CSSParser *parser);
};

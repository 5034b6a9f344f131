#pragma once

// The cascade and the computed style over one parser's rule sets.

#include "dom/css/CSSPropertyDictionary.h"
#include "dom/css/CSSRuleSet.h"

class CSSCascadeState;
class CSSParser;
class CSSProperty;
class HTMLElementNode;

class CSSCascade
{
public:
    // The rule properties of the element after the cascade: for each name the
    // declaration with the highest precedence among the element's own inline
    // rule set and every matching rule set; none when nothing applies.
    static CSSPropertyDictionaryRef calculateExplicitPropertiesForElement(CSSParser *parser,
                                                                          const HTMLElementNode *element);
    // The computed properties of the element; none for the document tree
    // itself. Asks for the parent's computed properties, which the parent
    // caches.
    static CSSPropertyDictionaryRef calculateComputedPropertiesForElement(CSSParser *parser,
                                                                          const HTMLElementNode *element);
    // The same for a caller that has the element's inputs at hand: the
    // page's cascade state (none outside a document tree), the element's
    // inline rule set, its explicit properties and its parent's computed
    // properties, which must stay alive meanwhile.
    static CSSPropertyDictionaryRef calculateExplicitPropertiesForElement(CSSCascadeState *state,
                                                                          const HTMLElementNode *element,
                                                                          const CSSRuleSetRef &inlineRuleSet);
    static CSSPropertyDictionaryRef calculateComputedPropertiesForElement(
        CSSCascadeState *state, const HTMLElementNode *element, const CSSPropertyDictionaryRef &explicitProperties,
        const CSSPropertyDictionary *parentProperties);
    // The cascade's working state of the element's page for the parser,
    // made when the page has none for it; none for an element outside a
    // document tree.
    static CSSCascadeState *cascadeStateOfPage(CSSParser *parser, const HTMLElementNode *element);
    // Computes in place, first, the properties that `property` depends on.
    static void ensurePropertyDictionary(CSSPropertyDictionary &dictionary, const CSSProperty &property,
                                         const HTMLElementNode *element, const CSSPropertyDictionary *parentProperties,
                                         int nestingLevel);
};

#pragma once

#include "dom/css/CSS_simple_selector.h"

#include <QHash>
#include <QPair>

#include <memory>
#include <vector>

// Remembers, for the simple selectors of descendant steps, the nearest
// element at or above a given element that each matches. A cascade that
// matches many selectors against every element of one page keeps one, so that
// «body *» on a very deep page costs one walk up per element in all instead of
// one per element and ancestor. It refers to the page's elements: it must not
// outlive the tree, and the tree must not change while it is used.
class CSSSelectorMatchCache
{
public:
    const HTMLElementNode *nearestAtOrAbove(const CSS_simple_selector &selector, const HTMLElementNode *from);
    void clear() { mNearest.clear(); }
    qsizetype size() const { return mNearest.size(); }

private:
    QHash<QPair<const void *, const void *>, const HTMLElementNode *> mNearest;
};

// One selector of a rule's comma list: simple selectors in source order, the
// last being the subject. Made once by the parser, never changed, shared by
// the rule sets and the cascade.
class CSS_selector
{
public:
    static std::shared_ptr<CSS_selector> initWithScanner(CSSScanner &scanner);
    static std::shared_ptr<CSS_selector> initInlineStyle();

    // With a cache, descendant steps look their candidates up in it; the
    // answer is the same either way.
    bool matchesForElement(const HTMLElementNode *element, CSSSelectorMatchCache *cache = nullptr) const;
    const SCSSSpecificity &specificity() const { return mSpecificity; }
    int compareSpecificity(const CSS_selector &other) const
    {
        return CompareSpecificities(mSpecificity, other.mSpecificity);
    }
    QString description() const;
    const std::vector<std::unique_ptr<CSS_simple_selector>> &simpleSelectors() const { return mSimpleSelectors; }

private:
    explicit CSS_selector(std::vector<std::unique_ptr<CSS_simple_selector>> simpleSelectors);

    std::vector<std::unique_ptr<CSS_simple_selector>> mSimpleSelectors;
    // Summed once, when the selector is made (it never changes, and being
    // ready before any thread asks needs no lock).
    SCSSSpecificity mSpecificity;
    const CSS_simple_selector *mEndSelectorCache;
    int mSimpleSelectorsCountCache;
};

using CSSSelectorRef = std::shared_ptr<const CSS_selector>;

#pragma once

#include "dom/css/CSS_simple_selector.h"

#include <memory>
#include <vector>

// One selector of a rule's comma list: simple selectors in source order, the
// last being the subject. Made once by the parser, never changed, shared by
// the rule sets and the cascade.
class CSS_selector
{
public:
    static std::shared_ptr<CSS_selector> initWithScanner(CSSScanner &scanner);
    static std::shared_ptr<CSS_selector> initInlineStyle();

    bool matchesForElement(const HTMLElementNode *element) const;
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

#pragma once

#include "dom/css/CSSSimpleSelectorPortion.h"

#include <memory>
#include <vector>

// A simple selector: the portions that one element must all match, and how it
// relates to the element matched by the simple selector after it.
class CSS_simple_selector
{
public:
    enum ECombinator : int { kNone = 0, kDescendant = 1, kChild = 2, kAdjacentSibling = 3 };

    // None (location restored) when no portion could be read.
    static std::unique_ptr<CSS_simple_selector> initWithScanner(CSSScanner &scanner);
    static std::unique_ptr<CSS_simple_selector> initInlineStyle();

    bool matchesForElement(const HTMLElementNode *element) const
    {
        if (!mFirstPortionCache->matchesForElement(element))
            return false;
        for (int i = 1; i < mPortionsCountCache; ++i) {
            if (!mPortions[size_t(i)]->matchesForElement(element))
                return false;
        }
        return true;
    }
    SCSSSpecificity specificity() const;
    int combinator() const { return mCombinator; }
    QString description() const;
    const std::vector<CSSSimpleSelectorPortionPtr> &portions() const { return mPortions; }

private:
    CSS_simple_selector(int combinator, std::vector<CSSSimpleSelectorPortionPtr> portions);

    int mCombinator;
    std::vector<CSSSimpleSelectorPortionPtr> mPortions;
    const CSSSimpleSelectorPortion *mFirstPortionCache;
    int mPortionsCountCache;
};

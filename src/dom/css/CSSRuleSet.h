#pragma once

#include "dom/css/CSSPropertyDictionary.h"
#include "dom/css/CSS_selector.h"

#include <memory>

// One selector with the properties declared for it. The rule sets made from
// one selector list share one dictionary.
class CSSRuleSet
{
public:
    CSSRuleSet(CSSSelectorRef selector, CSSPropertyDictionaryRef properties)
        : mSelector(std::move(selector)),
          mProperties(std::move(properties))
    {
    }

    const CSS_selector &selector() const { return *mSelector; }
    const CSSSelectorRef &selectorRef() const { return mSelector; }
    const CSSPropertyDictionary &properties() const { return *mProperties; }
    const CSSPropertyDictionaryRef &propertiesRef() const { return mProperties; }
    // "%@ {%@}"
    QString description() const
    {
        return QStringLiteral("%1 {%2}").arg(mSelector->description(), mProperties->description());
    }

private:
    CSSSelectorRef mSelector;
    CSSPropertyDictionaryRef mProperties;
};

using CSSRuleSetRef = std::shared_ptr<const CSSRuleSet>;

#pragma once

// One declaration that applies to an element while its cascade is worked out:
// the selector of the rule set it came from and the declared property.

#include "dom/css/CSSProperty.h"
#include "dom/css/CSS_selector.h"

class CSSResolvedProperty
{
public:
    CSSResolvedProperty() = default;
    CSSResolvedProperty(const CSS_selector *selector, const CSSProperty *property)
        : mSelector(selector),
          mProperty(property),
          mOrder(property ? property->orderSpecified() : 0)
    {
    }
    // With the declaration's place among the element's declarations: sheets
    // shared between pages keep the properties made when they were first
    // read, so their creation order says nothing of this page's order.
    CSSResolvedProperty(const CSS_selector *selector, const CSSProperty *property, quint32 order)
        : mSelector(selector),
          mProperty(property),
          mOrder(order)
    {
    }
    static CSSResolvedProperty initWithSelector(const CSS_selector *selector, const CSSProperty *property)
    {
        return CSSResolvedProperty(selector, property);
    }

    const CSS_selector *selector() const { return mSelector; }
    const CSSProperty *property() const { return mProperty; }

    // Ascending precedence, the later wins: important above normal; among
    // important ones the user sheet above all; then the higher origin, the
    // more specific selector and the later declaration.
    int compare(const CSSResolvedProperty &other) const;
    bool operator<(const CSSResolvedProperty &other) const { return compare(other) < 0; }

    // "%@ {%@}"
    QString description() const;

private:
    const CSS_selector *mSelector = nullptr;
    const CSSProperty *mProperty = nullptr;
    quint32 mOrder = 0;
};

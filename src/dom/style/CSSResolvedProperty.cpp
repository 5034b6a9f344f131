/*
 * Ranks two declarations by the first criterion on which they differ, and formats one as text.
 */
#include "dom/style/CSSResolvedProperty.h"

int CSSResolvedProperty::compare(const CSSResolvedProperty &other) const
{
    // Both sides must hold a property; a default-made object has none.
    const CSSProperty &a = *mProperty;
    const CSSProperty &b = *other.mProperty;
    if (a.important() != b.important())
        return a.important() ? 1 : -1;
    if (a.origin() != b.origin()) {
        if (a.important()) {
            // The origins differ here, so at most one side is the user sheet.
            if (a.origin() == kCSSOriginUserSheet)
                return 1;
            if (b.origin() == kCSSOriginUserSheet)
                return -1;
        }
        return a.origin() > b.origin() ? 1 : -1;
    }
    // Unless both sides have a selector, specificity is skipped and order decides.
    if (mSelector && other.mSelector) {
        const int specificity = mSelector->compareSpecificity(*other.mSelector);
        if (specificity != 0)
            return specificity;
    }
    if (mOrder != other.mOrder)
        return mOrder > other.mOrder ? 1 : -1;
    return 0;
}

QString CSSResolvedProperty::description() const
{
    return QStringLiteral("%1 {%2}").arg(mSelector ? mSelector->description() : QString(),
                                         mProperty ? mProperty->description() : QString());
}

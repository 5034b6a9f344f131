/*
 * Copies a clipped stretch of styled text by taking its plain characters first and then laying the
 * attribute runs over them.
 */
#include "util/MQExtensions.h"

namespace MQExtensions {

kit::MutableAttributedString mutableCopyOfAttributedSubstringFromRange(const kit::AttributedString &text,
                                                                      kit::Range range)
{
    const kit::Range r = kit::intersection(range, kit::Range(0, text.length()));
    kit::MutableAttributedString copy(text.string().mid(r.location, r.length));
    qsizetype position = r.location;
    while (position < r.end()) {
        kit::Range effective;
        const QVariantMap attributes = text.attributesAtIndex(position, &effective, r);
        // An empty run would leave position where it is, and the loop would not end.
        if (effective.length <= 0)
            break;
        if (!attributes.isEmpty())
            copy.setAttributes(attributes, kit::Range(effective.location - r.location, effective.length));
        // Runs are found in the source's positions but set in the copy's: with r starting at 10, a
        // run at 14 lands at 4.
        position = effective.end();
    }
    return copy;
}

kit::MutableAttributedString mutableAttributedSubstringFromRange(const kit::AttributedString &text, kit::Range range)
{
    return mutableCopyOfAttributedSubstringFromRange(text, range);
}

} // namespace MQExtensions

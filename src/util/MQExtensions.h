#pragma once

// Copies of stretches of styled text.

#include "kit/core/Range.h"
#include "kit/text/MutableAttributedString.h"

namespace MQExtensions {

// A new mutable copy of the characters of `range` (clipped to the text) with,
// run by run, the attributes they have in `text`.
kit::MutableAttributedString mutableCopyOfAttributedSubstringFromRange(const kit::AttributedString &text,
                                                                      kit::Range range);
// The same (kept for the callers that ask by this name).
kit::MutableAttributedString mutableAttributedSubstringFromRange(const kit::AttributedString &text, kit::Range range);

} // namespace MQExtensions

#pragma once

// Small questions asked of strings and of styled text storages.

#include "kit/core/Range.h"

#include <QString>

namespace kit {
class AttributedString;
}

namespace MarlquistExtensions {

// Whether `text` has the code unit `c` at `index` (false out of range).
bool hasCharacter(const QString &text, char16_t c, qsizetype index);

// The longest stretch between line feeds (the line feed not counted), the
// first among equals; {0, 0} for an empty text.
kit::Range longestParagraphRange(const kit::AttributedString &text);

// The point size of the first font met in `range`, runs without a font
// skipped; 12 when the range holds none or is empty.
float firstFontSizeInRange(const kit::AttributedString &text, kit::Range range);

// About how wide the text wants to be: 0 for an empty text; for a longest
// paragraph of more than 2000 characters, half its first font size per
// character; otherwise the widest paragraph as laid out in its fonts, plus 12.
float estimatedMaximumWidth(const kit::AttributedString &text);

} // namespace MarlquistExtensions

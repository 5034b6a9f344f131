#pragma once

#include "kit/core/Range.h"
#include "kit/text/AttributedString.h"

#include <QByteArray>

namespace kit {

// Writes an attributed string as Rich Text Format that RTFReader reads back
// to the same text and attributes it understands: a font table of the
// families used, a colour table, paragraph styles as \pard settings,
// character formatting per run, links as HYPERLINK fields, image attachments
// as PNG or JPEG pictures (other image formats converted to PNG; attachments
// that hold no image are left out). Characters outside Windows Latin 1 are
// written as \u with a '?' fallback; the output is plain 7-bit ASCII.
class RTFWriter
{
public:
    static QByteArray write(const AttributedString &text);
    // Only the characters in `range` (clipped to the text).
    static QByteArray write(const AttributedString &text, Range range);
};

} // namespace kit

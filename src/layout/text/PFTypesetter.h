#pragma once

// The one typesetter of laid-out cell text and of the in-place editor. It
// changes one thing in line layout: a line that holds nothing but a text
// attachment (an image or a rule standing alone in its paragraph) is made
// exactly as tall as the attachment's cell, so that an image paragraph takes
// no extra line height above or below the image. Every other line is left as
// the engine laid it.
//
// The instance keeps no state between lines, so every layout manager shares
// it (main thread only, like all layout).

#include "kit/core/Range.h"
#include "kit/text/Typesetter.h"

namespace kit {
class AttributedString;
}

class PFTypesetter : public kit::Typesetter
{
public:
    // The shared instance, made on first use and never released.
    static PFTypesetter *sharedTypesetter();

    void willSetLineFragmentRect(QRectF *lineFragmentRect, kit::Range glyphRange, QRectF *usedRect,
                                 qreal *baselineOffset) override;

    // The height of the attachment cell when the character of `glyphIndex`
    // (of the layout manager being laid out) is an attachment alone in its
    // paragraph; -1.0 otherwise.
    float loneAttachmentLineHeightAtIndex(qsizetype glyphIndex) const;
    // The same for a character of `text`.
    static float loneAttachmentLineHeight(const kit::AttributedString &text, qsizetype characterIndex);
};

#pragma once

#include "kit/core/Range.h"

#include <QRectF>

namespace kit {

class LayoutManager;
class TextContainer;

// Lays lines out for a layout manager. The engine breaks and places the lines
// itself; a typesetter sees every line before it is stored and may change its
// rectangles and baseline (willSetLineFragmentRect). One typesetter may serve
// many layout managers: during the hook, layoutManager() and textContainer()
// answer the ones being laid out.
class Typesetter
{
public:
    virtual ~Typesetter();

    // The typesetter layout managers use when given none; it changes nothing.
    static Typesetter *sharedSystemTypesetter();

    // Called for every line before it is stored: `lineFragmentRect` is the
    // line's rectangle across the container (spacing included), `usedRect` the
    // part its glyphs and the padding take, `baselineOffset` the distance from
    // the top of `lineFragmentRect` to the baseline; all three may be changed.
    // `glyphRange` is the line's glyphs (glyph index = character index). A
    // line that moves on to the next container because it does not fit is
    // offered again there.
    virtual void willSetLineFragmentRect(QRectF *lineFragmentRect, Range glyphRange, QRectF *usedRect,
                                         qreal *baselineOffset);

    // The layout manager and container being laid out (null outside layout).
    LayoutManager *layoutManager() const { return m_layoutManager; }
    TextContainer *textContainer() const { return m_textContainer; }

private:
    friend class LayoutManager;
    LayoutManager *m_layoutManager = nullptr;
    TextContainer *m_textContainer = nullptr;
};

} // namespace kit

#pragma once

#include <QFont>
#include <QString>

namespace kit {

// Which installed font can show a character, for fixing the fonts of text.
// Answers are cached per thread (font engines are not shared between threads).
class FontFallback
{
public:
    // Whether the font `font` resolves to has a glyph for `ucs4`.
    static bool fontSupports(const QFont &font, char32_t ucs4);
    // The family of an installed font that has a glyph for `ucs4`, trying
    // the font's own substitutes first; empty when none has.
    static QString fallbackFamily(const QFont &font, char32_t ucs4);
    // Whether `ucs4` needs no glyph of its own (controls, format characters,
    // separators, the attachment character), so fixing fonts leaves it alone.
    static bool needsNoGlyph(char32_t ucs4);
};

} // namespace kit

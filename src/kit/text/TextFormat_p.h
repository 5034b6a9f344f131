#pragma once

// How text attributes become Qt's text formats, shared by the layout engine
// and the converter to QTextDocument. Internal to kit/text.

#include "kit/text/ParagraphStyle.h"

#include <QFont>
#include <QTextCharFormat>
#include <QTextOption>
#include <QVariantMap>

class QPaintDevice;

namespace kit::textformat {

// A paint device of 72 dots per inch: fonts resolved against it measure one
// unit per point.
QPaintDevice *referenceDevice();
// Qt scales tab positions by the paint device's dpi over the screen's; this is
// the factor that undoes it for referenceDevice().
qreal tabPositionScale();

// The attribute's font or the default font.
QFont attributeFont(const QVariantMap &attributes);
// The font as the engine measures it: no hinting, and the attributes that Qt
// keeps in the font (kern as letter spacing, expansion as stretch, ligatures
// off as no shaping).
QFont layoutFontForAttributes(const QVariantMap &attributes);
// Points the attributes raise the glyphs (baseline offset and superscript).
qreal baselineRise(const QVariantMap &attributes, const QFont &layoutFont);
// The character format the engine lays the run out with (font, colour,
// outline, baseline offset). Underlines, strikethroughs and shadows are drawn
// by the engine itself. Without `withFont` the format leaves the font out,
// for runs in the layout's own font.
QTextCharFormat layoutCharFormat(const QVariantMap &attributes, bool withFont = true);

ParagraphStyle paragraphStyleOf(const QVariantMap &attributes);
// A stroke width (percent of the font size) as an outline pen; NoPen for none.
QPen strokePen(const QVariantMap &attributes, const QFont &font);
QColor foregroundColor(const QVariantMap &attributes);

// Characters Qt's documents treat as structure, and what the engine shows for
// them so indexes never shift.
inline bool isDocumentStructureCharacter(char16_t c)
{
    return c == 0xFDD0 || c == 0xFDD1 || c == u'\n' || c == u'\r' || c == 0x2029;
}

} // namespace kit::textformat

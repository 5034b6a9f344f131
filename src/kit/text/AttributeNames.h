#pragma once

#include <QString>

// The names of the standard text attributes, and the type of value each one
// holds in an attribute dictionary (QVariantMap). The strings are the names
// stored in files and on the pasteboard, so they never change. Other layers
// add their own names (tables, anchors, float markers ...) the same way: a
// QString constant whose text is the stored name.
//
// These are namespace-scope objects with dynamic initialisation: do not read
// them from another static initialiser.

namespace kit {

// QFont. A character without one is drawn in kit::defaultFont() (AttributedString.h).
inline const QString FontAttributeName = QStringLiteral("NSFont");
// kit::ParagraphStyle.
inline const QString ParagraphStyleAttributeName = QStringLiteral("NSParagraphStyle");
// QColor; text without one is black.
inline const QString ForegroundColorAttributeName = QStringLiteral("NSColor");
// QColor; no background when absent.
inline const QString BackgroundColorAttributeName = QStringLiteral("NSBackgroundColor");
// int, a kit::UnderlineStyle mask; 0 or absent means none.
inline const QString UnderlineStyleAttributeName = QStringLiteral("NSUnderline");
// QColor of the underline; the foreground colour when absent.
inline const QString UnderlineColorAttributeName = QStringLiteral("NSUnderlineColor");
// int, a kit::UnderlineStyle mask for the line through the text.
inline const QString StrikethroughStyleAttributeName = QStringLiteral("NSStrikethrough");
// QColor of the line through; the foreground colour when absent.
inline const QString StrikethroughColorAttributeName = QStringLiteral("NSStrikethroughColor");
// kit::Shadow.
inline const QString ShadowAttributeName = QStringLiteral("NSShadow");
// int: superscript levels, negative for subscript.
inline const QString SuperscriptAttributeName = QStringLiteral("NSSuperScript");
// double, points the glyphs are raised above the baseline.
inline const QString BaselineOffsetAttributeName = QStringLiteral("NSBaselineOffset");
// double, points added after each character.
inline const QString KernAttributeName = QStringLiteral("NSKern");
// int: 0 no ligatures, 1 the default ones.
inline const QString LigatureAttributeName = QStringLiteral("NSLigature");
// double, percent of the font size; positive strokes only, negative strokes and fills.
inline const QString StrokeWidthAttributeName = QStringLiteral("NSStrokeWidth");
// QColor of the stroke.
inline const QString StrokeColorAttributeName = QStringLiteral("NSStrokeColor");
// double, skew applied to the glyphs.
inline const QString ObliquenessAttributeName = QStringLiteral("NSObliqueness");
// double, log of the horizontal expansion factor.
inline const QString ExpansionAttributeName = QStringLiteral("NSExpansion");
// kit::TextAttachmentRef; stands on U+FFFC (AttachmentCharacter) only.
inline const QString AttachmentAttributeName = QStringLiteral("NSAttachment");
// QUrl (or a QString holding one).
inline const QString LinkAttributeName = QStringLiteral("NSLink");
// QString shown when the pointer rests on the text.
inline const QString ToolTipAttributeName = QStringLiteral("NSToolTip");

// The character an attachment stands on.
inline constexpr char16_t AttachmentCharacter = 0xFFFC;

// Bits of the underline and strikethrough values.
enum UnderlineStyle : int {
    UnderlineStyleNone = 0x00,
    UnderlineStyleSingle = 0x01,
    UnderlineStyleThick = 0x02,
    UnderlineStyleDouble = 0x09,
    UnderlinePatternDot = 0x0100,
    UnderlinePatternDash = 0x0200,
    UnderlinePatternDashDot = 0x0300,
    UnderlinePatternDashDotDot = 0x0400,
    UnderlineByWord = 0x8000,
};

} // namespace kit

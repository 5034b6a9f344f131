#pragma once

#include <QVariant>

namespace kit {

// What to hand KeyedArchiver::encodeObject for a value held in text: an
// AttributedString, ParagraphStyle, TextAttachmentRef or FileWrapperRef
// becomes its archivable object; a QFont an "NSFont" ("NSName" family,
// "NSSize" points, and the full description under "PFFontDescription"); a
// QColor an "NSColor" ("NSColorSpace" 1, "NSRGB" the text "r g b a"); a
// kit::Shadow an "NSShadow". Lists and dictionaries convert their members;
// values the archiver takes as they are (strings, numbers, bytes, dates,
// URLs, archivable objects) pass unchanged. A value of any other type cannot
// be archived: the result is invalid (nil).
//
// Each of these decodes back as the QVariant type it came from (QFont,
// QColor, kit::Shadow ...).
QVariant archivableTextValue(const QVariant &value);

// Registers the text classes with KeyedUnarchiver. It happens by itself
// when the program starts; calling it again does nothing.
void registerTextArchiveClasses();

} // namespace kit

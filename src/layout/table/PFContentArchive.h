#pragma once

// What the layout's archived classes share when they decode: the
// unarchiver hands out every object once, however often the archive refers
// to it, and lets an object refer to itself. A table, a cell or a text
// content that took such an object as its own would give one content two
// holders, or make a loop that never ends when laid out. So each decoding
// object stands on this thread's stack of objects being decoded while it
// reads its keys, and a content is taken only when it is a text or table
// content, not an ancestor still being decoded, and held by nobody yet.

#include "layout/interfaces/LayoutInterfaces.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QVariant>

#include <memory>

namespace kit {
class Archivable;
class KeyedUnarchiver;
}

namespace PFContentArchive {

// Puts `object` on the stack of objects being decoded for its lifetime.
// `isTable`: the object is a table, counted for the nesting depth.
class DecodingSt
{
public:
    DecodingSt(const kit::Archivable *object, bool isTable);
    ~DecodingSt();
    DecodingSt(const DecodingSt &) = delete;
    DecodingSt &operator=(const DecodingSt &) = delete;

private:
    const kit::Archivable *object_m;
};

// Objects are compared as the archivable objects the unarchiver hands out.
bool isBeingDecoded(const kit::Archivable *object);
// The number of tables being decoded on this thread, the innermost
// included.
int tableNestingDepth();

// The content a decoded archive value holds: a PFTableContent (or a class
// derived from it) or a PFTextContent that has no container yet and is not
// being decoded. Null otherwise, with the reason in `error`.
std::shared_ptr<Content> contentFromArchiveValue(const QVariant &value, QString *error);

// The value to encode for a content (its archivable object).
QVariant archiveValueForContent(const std::shared_ptr<Content> &content);

// Floats of layout archives are finite; anything else is a corrupt file.
bool decodeFiniteFloat(kit::KeyedUnarchiver &coder, const QString &key, float *value);

// A colour encoded as a text value (NSColor); invalid for none.
QVariant archiveValueForColor(const QColor &color);
// False when the key holds something that is not a colour.
bool decodeColor(kit::KeyedUnarchiver &coder, const QString &key, QColor *color);
// An image encoded as PNG bytes; nil for none.
QVariant archiveValueForImage(const QImage &image);
// False when the key holds something other than bytes of a readable PNG
// image within the image reader's allocation limit.
bool decodeImage(kit::KeyedUnarchiver &coder, const QString &key, QImage *image);

} // namespace PFContentArchive

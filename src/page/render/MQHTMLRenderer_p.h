#pragma once

// Helpers shared by the renderer's source files; not for other layers.

#include "dom/css/CSSPropertyDictionary.h"

#include <QString>

#include <memory>

namespace MQHTMLRendererPrivate {

// Thresholds of the renderer, each with the reason it exists.

// Text indented further left than this (in pixels) is pushed off the page on
// purpose, as pages do to hide a heading behind its picture: hidden text.
inline constexpr double kHiddenTextIndentPixels = -600.0;
// The longest length, in pixels, a page may give a width, height, space,
// indent or line height; a larger one is no real layout but a broken or
// hostile number and is not used (no page is 100,000 pixels across).
inline constexpr double kMaxLengthPixels = 100000.0;
// Whole numbers read from attributes stop growing past this, so a string of
// digits cannot overflow; every real count or size is far below it.
inline constexpr qint64 kMaxAttributeNumber = 1000000;
// The most pixels a picture may claim and still be decoded (64 megapixels,
// 256 MB as 32-bit pixels): more than any page background needs.
inline constexpr qint64 kMaxDecodedImagePixels = qint64(1) << 26;
// Per-thread caches of looked-up fonts and stand-in families start again past
// this many entries, so a page with endless distinct names cannot grow them.
inline constexpr int kMaxCachedFontLookups = 4096;

// The property of that name among an element's computed properties when it
// is of class T; none when the element has no properties or another class.
template <class T>
std::shared_ptr<const T> typedProperty(const CSSPropertyDictionaryRef &properties, const QString &name)
{
    if (!properties)
        return nullptr;
    return std::dynamic_pointer_cast<const T>(properties->property(name));
}

} // namespace MQHTMLRendererPrivate

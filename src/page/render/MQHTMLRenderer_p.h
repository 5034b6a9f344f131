#pragma once

// Helpers shared by the renderer's source files; not for other layers.

#include "dom/css/CSSPropertyDictionary.h"

#include <QString>

#include <atomic>
#include <memory>
#include <typeinfo>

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

// The names of the properties the renderer reads, with their dictionary
// keys: every run and element asks for several of them.
struct RendererPropertyNames
{
    const CSSPropertyName backgroundColor{QStringLiteral("background-color")};
    const CSSPropertyName backgroundImage{QStringLiteral("background-image")};
    const CSSPropertyName clear{QStringLiteral("clear")};
    const CSSPropertyName color{QStringLiteral("color")};
    const CSSPropertyName direction{QStringLiteral("direction")};
    const CSSPropertyName display{QStringLiteral("display")};
    const CSSPropertyName cssFloat{QStringLiteral("float")};
    const CSSPropertyName fontFamily{QStringLiteral("font-family")};
    const CSSPropertyName fontSize{QStringLiteral("font-size")};
    const CSSPropertyName fontStyle{QStringLiteral("font-style")};
    const CSSPropertyName fontWeight{QStringLiteral("font-weight")};
    const CSSPropertyName height{QStringLiteral("height")};
    const CSSPropertyName lineHeight{QStringLiteral("line-height")};
    const CSSPropertyName listStyleImage{QStringLiteral("list-style-image")};
    const CSSPropertyName listStylePosition{QStringLiteral("list-style-position")};
    const CSSPropertyName listStyleType{QStringLiteral("list-style-type")};
    const CSSPropertyName marginLeft{QStringLiteral("margin-left")};
    const CSSPropertyName marginRight{QStringLiteral("margin-right")};
    const CSSPropertyName paddingBottom{QStringLiteral("padding-bottom")};
    const CSSPropertyName paddingLeft{QStringLiteral("padding-left")};
    const CSSPropertyName paddingRight{QStringLiteral("padding-right")};
    const CSSPropertyName paddingTop{QStringLiteral("padding-top")};
    const CSSPropertyName textAlign{QStringLiteral("text-align")};
    const CSSPropertyName textDecoration{QStringLiteral("text-decoration")};
    const CSSPropertyName textIndent{QStringLiteral("text-indent")};
    const CSSPropertyName textShadow{QStringLiteral("text-shadow")};
    const CSSPropertyName textTransform{QStringLiteral("text-transform")};
    const CSSPropertyName verticalAlign{QStringLiteral("vertical-align")};
    const CSSPropertyName visibility{QStringLiteral("visibility")};
    const CSSPropertyName whiteSpace{QStringLiteral("white-space")};
    const CSSPropertyName width{QStringLiteral("width")};
};
const RendererPropertyNames &propertyNames();

// The property of that name among an element's computed properties when it
// is of class T; none when the element has no properties or another class.
// The property lives as long as the dictionary, which the element keeps.
template <class T>
const T *typedProperty(const CSSPropertyDictionary *properties, const CSSPropertyName &name)
{
    if (!properties)
        return nullptr;
    const CSSProperty *property = properties->property(name).get();
    if (!property)
        return nullptr;
    // A dynamic cast walks the class hierarchy each time, and the renderer
    // asks for a dozen properties a run; the class that converted last is
    // remembered (a property of one name mostly comes in one class), and an
    // object of that class converts by a plain cast.
    static std::atomic<const std::type_info *> lastConverted{nullptr};
    const std::type_info *type = &typeid(*property);
    if (type == lastConverted.load(std::memory_order_relaxed))
        return static_cast<const T *>(property);
    const T *typed = dynamic_cast<const T *>(property);
    if (typed)
        lastConverted.store(type, std::memory_order_relaxed);
    return typed;
}

} // namespace MQHTMLRendererPrivate

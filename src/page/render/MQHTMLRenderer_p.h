#pragma once

// Helpers shared by the renderer's source files; not for other layers.

#include "dom/css/CSSPropertyDictionary.h"

#include <QString>

#include <memory>

namespace MQHTMLRendererPrivate {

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

#pragma once

// Declarations read the way the style-sheet parser reads them, written back
// as compact text for tables of cases.

#include "dom/css/CSSProperty.h"
#include "dom/css/properties/CSSPropertyFamilies.h"

#include <QStringList>

#include <algorithm>
#include <memory>

namespace proptest {

inline const bool kFamiliesRegistered = (registerCSSPropertyFamilyClasses(), registerCSSPropertyFamilyNames(), true);

inline QString text(const CSSProperty &property)
{
    QString value = property.inherited() ? QStringLiteral("inherit") : property.valueDescription();
    if (property.important())
        value += QStringLiteral(" !");
    return value;
}

// "name=value; ..." sorted by name, "none" for a dropped declaration.
inline QString expand(const char *name, const char *value, int origin = kCSSOriginAuthor)
{
    const std::optional<CSSPropertyDictionary> longhands =
        CSSProperty::longhandPropertiesForProperty(QString::fromUtf8(name), QString::fromUtf8(value), origin);
    if (!longhands)
        return QStringLiteral("none");
    QStringList parts;
    for (const CSSPropertyRef &property : *longhands)
        parts << property->name() + u'=' + text(*property);
    std::sort(parts.begin(), parts.end());
    return parts.join(QStringLiteral("; "));
}

// One longhand's value text, "none" when the declaration is dropped.
inline QString parsed(const char *name, const char *value)
{
    const CSSPropertyRef property =
        CSSProperty::propertyWithName(QString::fromUtf8(name), QString::fromUtf8(value), kCSSOriginAuthor);
    return property ? text(*property) : QStringLiteral("none");
}

template <class T>
std::shared_ptr<const T> parse(const char *name, const char *value)
{
    return std::dynamic_pointer_cast<const T>(
        CSSProperty::propertyWithName(QString::fromUtf8(name), QString::fromUtf8(value), kCSSOriginAuthor));
}

} // namespace proptest

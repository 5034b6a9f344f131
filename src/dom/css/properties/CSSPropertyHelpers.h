#pragma once

// Class-level helpers that many property classes share: the four-sided
// shorthand expansion, the CSS text of numbers and colours, and the font size
// that em and ex lengths resolve against.

#include "dom/css/CSSProperty.h"
#include "dom/css/SCSSNumber.h"
#include "dom/css/SCSSRGBColor.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <span>
#include <typeinfo>

class CSSPropertyHelpers
{
public:
    // «1px 2px» and the like: one to four values for top, right, bottom and
    // left, the missing sides copied from the ones given; none when the value
    // does not read in full.
    static std::optional<CSSPropertyDictionary>
    longhandPropertyDictionaryForTRBLProperties(const QString &tName, const QString &rName, const QString &bName,
                                                const QString &lName, const QString &value, int origin);

    // «square inside», «red solid thin»: a shorthand whose parts come in any
    // order, each at most once; at each position the value is offered to the
    // longhands in the order of `names`, and the ones not given stay initial.
    // None when no part reads or something is left over.
    static std::optional<CSSPropertyDictionary>
    longhandPropertyDictionaryForAnyOrderProperties(std::span<const QString> names, const QString &value, int origin);

    static QString descriptionForCSSNumber(const SCSSNumber &number);
    static QString descriptionForCSSRGBColor(const SCSSRGBColor &color);

    // The computed font size in pixels among an element's properties; 14.0
    // when there is none.
    static double resolvedFontSizeForComputedProperties(const CSSPropertyDictionary &properties);

    // A fresh property of the same class, name and origin as `property`, at
    // its initial value, to be filled in by a computing step; none when the
    // registry has no class of that name or the class differs.
    template <class T>
    static std::shared_ptr<T> freshPropertyLike(const CSSProperty &property)
    {
        std::shared_ptr<CSSProperty> fresh = CSSProperty::newInitialPropertyWithName(property.name(), property.origin());
        return std::dynamic_pointer_cast<T>(fresh);
    }

    // A fresh property of a name at its initial value, as class T, or none.
    template <class T>
    static std::shared_ptr<T> freshProperty(const QString &name, int origin)
    {
        return std::dynamic_pointer_cast<T>(CSSProperty::newInitialPropertyWithName(name, origin));
    }

    // One dictionary holding one property.
    static CSSPropertyDictionary dictionaryWithProperty(const CSSPropertyRef &property)
    {
        CSSPropertyDictionary dictionary;
        dictionary.addProperty(property);
        return dictionary;
    }

    // A typed look-up among an element's properties.
    template <class T>
    static const T *propertyOfClass(const CSSPropertyDictionary *properties, const QString &name)
    {
        if (!properties)
            return nullptr;
        const auto it = properties->find(name);
        if (it == properties->end())
            return nullptr;
        // Mostly the value is of the very class asked for: told by its type
        // alone, without the search through the class tree.
        const CSSProperty *property = it->get();
        if (typeid(*property) == typeid(T))
            return static_cast<const T *>(property);
        return dynamic_cast<const T *>(property);
    }

    // The base URL of the element's document tree; empty without one.
    static QUrl baseURLOfElement(const HTMLElementNode *element);

    // The one-name dependency list "font-size", made once.
    static const QStringList &fontSizeKeys();
};

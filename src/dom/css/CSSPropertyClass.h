#pragma once

#include "dom/css/CSSPropertyDictionary.h"

#include <QString>

#include <memory>
#include <optional>

class CSSProperty;
class HTMLElementNode;

// The class-level side of a property class: what the registry asks of a class
// found by its name. Each property class T has one, `cssPropertyClass<T>()`,
// which forwards to T's static members (inherited from CSSProperty unless T
// overrides them):
//     static constexpr const char *kClassName;          "CSSProperty_font_size"
//     static constexpr bool kIsShorthand;               false for longhands
//     static const CSSPropertyClass *resolvedClassForPropertyClass(const CSSPropertyClass *);
//     static bool initialPropertyIsAlwaysTheSame();
//     static bool implicitlyInheritedForElement(const HTMLElementNode *);
//     static std::optional<CSSPropertyDictionary> longhandPropertyDictionaryForProperty(name, value, origin);
//     static std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(element, name);
// and a constructor T(const QString &name, const QString &value, int origin).
//
// Classes become findable by name through `registerClass`; the built-in ones
// are registered once, on the registry's first use, by
// `registerBuiltInClasses()` (CSSPropertyClassTable.cpp), which calls each
// property family's registration function.
class CSSPropertyClass
{
public:
    virtual ~CSSPropertyClass() = default;

    virtual QString className() const = 0;
    // Conforms to the longhand interface (parse, reset, typed value).
    virtual bool isLonghand() const = 0;
    virtual bool isShorthand() const = 0;
    virtual const CSSPropertyClass *resolvedClassForPropertyClass(const CSSPropertyClass *propertyClass) const = 0;
    virtual bool initialPropertyIsAlwaysTheSame() const = 0;
    virtual bool implicitlyInheritedForElement(const HTMLElementNode *element) const = 0;
    // A new, unparsed property of this class.
    virtual std::shared_ptr<CSSProperty> makeProperty(const QString &name, const QString &value, int origin) const = 0;
    virtual std::optional<CSSPropertyDictionary> longhandPropertyDictionaryForProperty(const QString &name,
                                                                                       const QString &value,
                                                                                       int origin) const = 0;
    virtual std::optional<CSSPropertyDictionary>
    propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *element, const QString &name) const = 0;
    // False when the class makes no properties from HTML attributes at all
    // (it keeps the base's answer of none): the attribute mappings of an
    // element then pass it over.
    virtual bool mapsHTMLAttributes() const { return true; }

    // Makes a class findable by its class name (the first registration of a
    // name stays). Thread-safe.
    static void registerClass(const CSSPropertyClass &propertyClass);
    // The class of that class name, or none.
    static const CSSPropertyClass *classNamed(const QString &className);

private:
    static void registerBuiltInClasses();
    friend struct CSSPropertyRegistry;
};

template <class T>
class CSSPropertyClassOf final : public CSSPropertyClass
{
public:
    QString className() const override { return QString::fromLatin1(T::kClassName); }
    bool isLonghand() const override { return !T::kIsShorthand; }
    bool isShorthand() const override { return T::kIsShorthand; }
    const CSSPropertyClass *resolvedClassForPropertyClass(const CSSPropertyClass *propertyClass) const override
    {
        return T::resolvedClassForPropertyClass(propertyClass);
    }
    bool initialPropertyIsAlwaysTheSame() const override { return T::initialPropertyIsAlwaysTheSame(); }
    bool implicitlyInheritedForElement(const HTMLElementNode *element) const override
    {
        return T::implicitlyInheritedForElement(element);
    }
    std::shared_ptr<CSSProperty> makeProperty(const QString &name, const QString &value, int origin) const override
    {
        return std::make_shared<T>(name, value, origin);
    }
    std::optional<CSSPropertyDictionary> longhandPropertyDictionaryForProperty(const QString &name, const QString &value,
                                                                               int origin) const override
    {
        return T::longhandPropertyDictionaryForProperty(name, value, origin);
    }
    std::optional<CSSPropertyDictionary>
    propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *element, const QString &name) const override
    {
        return T::propertyDictionaryFromHTMLAttributesForElement(element, name);
    }
    bool mapsHTMLAttributes() const override
    {
        // (T::CSSProperty, the base's own name seen through T, keeps the
        // comparison for when T is complete.)
        return &T::propertyDictionaryFromHTMLAttributesForElement
            != &T::CSSProperty::propertyDictionaryFromHTMLAttributesForElement;
    }
};

// The one class object of property class T.
template <class T>
const CSSPropertyClass &cssPropertyClass()
{
    static const CSSPropertyClassOf<T> instance;
    return instance;
}

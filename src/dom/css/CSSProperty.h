#pragma once

#include "dom/css/CSSPropertyClass.h"
#include "dom/css/CSSPropertyDictionary.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class CSSScanner;
class HTMLElementNode;

// CSS origins: where a property comes from.
enum ECSSOrigin : int {
    kCSSOriginUserAgent = 0,       // built-in sheets, generated rules, initial values
    kCSSOriginUserSheet = 1,
    kCSSOriginHTMLAttribute = 2,   // presentational HTML attributes
    kCSSOriginAuthor = 3,          // the page's sheets and "style" attributes
};

// One registry entry: the class of a property name (none for a name without
// one) and, for classes whose initial value never varies, the one shared
// initial property that every untouched element points at.
struct PropertyClassHolder
{
    const CSSPropertyClass *mPropertyClass = nullptr;
    CSSPropertyRef mImmutableInitialProperty;
};

using CSSRegisteredPropertyClasses = QHash<QString, const PropertyClassHolder *>;

// The base of every CSS value the engine holds: its name, declared text,
// origin, "!important" and "inherit" flags and creation order, and the
// class-level factories through which the parser, the cascade and the
// property families make properties.
//
// A property is given its values while it is made (by a factory, an attribute
// mapping, a shorthand or the parser); once stored in a dictionary it never
// changes, so it is shared as `std::shared_ptr<const CSSProperty>`; computing
// a value makes a new object.
//
// The property classes follow one convention: a longhand "font-size" is the
// class named by `classNameForProperty` ("CSSProperty_font_size"), derived
// from CSSInheritedProperty or CSSUninheritedProperty (or a family base that
// is), registered with `CSSPropertyClass::registerClass(cssPropertyClass<T>())`;
// it overrides resetToInitial, parseSpecificsWithScannerSelf, valueDescription
// and, where needed, setSpecificsFrom, the computing hooks and the class-level
// statics documented on CSSPropertyClass. A shorthand derives from CSSProperty
// directly, sets kIsShorthand and overrides the static
// longhandPropertyDictionaryForProperty.
class CSSProperty : public std::enable_shared_from_this<CSSProperty>
{
public:
    static constexpr const char *kClassName = "CSSProperty";
    static constexpr bool kIsShorthand = false;

    CSSProperty(const QString &name, const QString &value, int origin);
    virtual ~CSSProperty();
    CSSProperty(const CSSProperty &) = delete;
    CSSProperty &operator=(const CSSProperty &) = delete;

    // ---- class level: the registry
    static QString classNameForProperty(const QString &name);
    static bool classIsProperPropertyClass(const CSSPropertyClass *propertyClass);
    static const CSSPropertyClass *classForProperty(const QString &name);
    static void registerPropertyClassForProperty(const QString &name);
    // Name to holder for every registered longhand; rebuilt only when the
    // registry has grown, the same snapshot otherwise.
    static std::shared_ptr<const CSSRegisteredPropertyClasses> registeredPropertyClasses();
    // How many property classes are known: a sheet read again after a class
    // was added may read differently.
    static qsizetype registeredClassCount();
    // The shared initial property of a registered name, or none.
    static CSSPropertyRef sharedInitialPropertyForName(const QString &name);
    // Names without a class are remembered (and listed) once each, up to a
    // few thousand: a page can invent any number of them.
    static void addUnimplementedProperty(const QString &name);
    static void printUnimplementedProperties();
    static void releaseUnimplementedProperties();
    static QHash<QString, quint32> unimplementedProperties();

    // ---- class level: factories
    static CSSPropertyRef propertyWithName(const QString &name, const QString &value, int origin);
    static CSSPropertyRef initialPropertyWithName(const QString &name, int origin);
    static std::optional<CSSPropertyDictionary> longhandPropertiesForProperty(const QString &name, const QString &value,
                                                                              int origin);
    static std::optional<CSSPropertyDictionary> propertiesFromHTMLAttributesForElement(const HTMLElementNode *element);
    // A new property of the name's class at its initial value, still mutable
    // for its maker (attribute mappings, shorthands, computing); none without
    // a class.
    static std::shared_ptr<CSSProperty> newInitialPropertyWithName(const QString &name, int origin);

    // ---- class level: defaults that property classes override (see CSSPropertyClass)
    static const CSSPropertyClass *resolvedClassForPropertyClass(const CSSPropertyClass *propertyClass)
    {
        return propertyClass;
    }
    static bool initialPropertyIsAlwaysTheSame() { return true; }
    static bool implicitlyInheritedForElement(const HTMLElementNode *) { return false; }
    static std::optional<CSSPropertyDictionary> longhandPropertyDictionaryForProperty(const QString &name,
                                                                                      const QString &value, int origin);
    static std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *,
                                                                                              const QString &)
    {
        return std::nullopt;
    }

    static QString originDescription(int origin);

    // ---- instance
    const QString &valueString() const { return mValueString; }
    void setValueString(const QString &value) { mValueString = value; }
    // Parses the value text: "inherit", "initial" or the class's own syntax,
    // then an optional "!important". False when the class rejects the value.
    bool parseEntirety();
    bool parseSpecificsWithScanner(CSSScanner &scanner);

    virtual void resetToInitial();
    virtual bool parseSpecificsWithScannerSelf(CSSScanner &scanner);
    virtual QStringList keysOfSiblingPropertiesNeededToCompute() const;
    virtual QString initialDescription() const;
    virtual QString valueDescription() const;
    QString description() const;
    virtual void setSpecificsFrom(const CSSProperty &other);
    void setValueFrom(const CSSProperty &other);
    virtual CSSPropertyRef computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                                 const CSSPropertyDictionary *parentProperties) const;
    virtual CSSPropertyRef computedPropertyForElement(const HTMLElementNode *element,
                                                      const CSSPropertyDictionary &siblingProperties,
                                                      const CSSPropertyDictionary *parentProperties) const;
    virtual void setBaseURL(const QUrl &url);
    virtual QUrl baseURL() const;
    // The text with its escapes normalised (unescaped, then escaped again as
    // UTF-8), resolved against the base URL, dot segments removed; none when
    // the escapes are malformed.
    std::optional<QUrl> standardizedURLForString(const QString &text) const;
    virtual bool mightNeedComputing() const;

    const QString &name() const { return mName; }
    // The name's key in dictionaries (CSSPropertyNameKeys).
    quint32 nameKey() const { return mNameKey; }
    int origin() const { return mOrigin; }
    bool important() const { return mImportant; }
    void setImportant(bool important) { mImportant = important; }
    bool inherited() const { return mInherited; }
    void setInherited(bool inherited) { mInherited = inherited; }
    quint32 orderSpecified() const { return mCreationOrder; }

protected:
    QString mName;
    QString mValueString;
    int mOrigin;
    bool mImportant = false;
    bool mInherited = false;
    quint32 mCreationOrder;
    quint32 mNameKey;
};

// Longhands that inherit when nothing sets them, and those that do not.
class CSSInheritedProperty : public CSSProperty
{
public:
    using CSSProperty::CSSProperty;
    static bool implicitlyInheritedForElement(const HTMLElementNode *) { return true; }
};

class CSSUninheritedProperty : public CSSProperty
{
public:
    using CSSProperty::CSSProperty;
    static bool implicitlyInheritedForElement(const HTMLElementNode *) { return false; }
};

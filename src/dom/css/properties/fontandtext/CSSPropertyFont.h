/*
 * Declares the value classes behind colour and font styling, together with the small structs that
 * hold font size, weight and line height before and after computing. A value enters an object
 * through its scanner parser, an HTML attribute, a copy from another property, or a reset to the
 * initial value. Values that depend on something else report it through mightNeedComputing(), and
 * the computed...() overrides then return a property settled against the element, its sibling
 * properties or its parent. The resolved...() accessors turn the stored info into plain numbers,
 * so they are meant to be read after that step. The font shorthand stores no value of its own and
 * expands into a dictionary of longhands.
 */
#pragma once

// The font properties: color, font-family, font-size and the page's medium
// size "-marlquist-default-font-size", font-style, font-variant, font-weight,
// line-height, and the font shorthand.

#include "dom/css/CSSProperty.h"
#include "dom/css/SCSSNumber.h"
#include "dom/css/SCSSRGBColor.h"

#include "dom/fundamentals/MQCharacterSet.h"

#include <QList>

// The smallest size to which a size not given in pixels resolves, and the
// smallest medium size.
inline constexpr double kCSSMinimumImplicitFontSize_WebKit = 9.0;
// The medium size when the page supplies none.
inline constexpr double kCSSDefaultMediumFontSize = 14.0;

// Stands for the colour of the enclosing BODY: red holds the pattern 0x87654321.
inline constexpr SCSSRGBColor kMetaColor_BODYColor{int(0x87654321u), 0, 0};
// The initial text colour, used both for a newly made color property and by resetToInitial().
inline constexpr SCSSRGBColor kCSSRGBColor_Black{0, 0, 0};

// Holds one colour, which is either a real one or the BODY placeholder. The placeholder is stored
// like any other colour, so code that reads textColor() before computing can receive it.
class CSSProperty_color : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_color";
    using CSSInheritedProperty::CSSInheritedProperty;

    void resetToInitial() override { mRGB = kCSSRGBColor_Black; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    SCSSRGBColor textColor() const { return mRGB; }
    void setTextColor(const SCSSRGBColor &color) { mRGB = color; }
    // FONT "color" and BODY "text".
    static std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(
        const HTMLElementNode *element, const QString &name);
    // Only the placeholder depends on another element; every other colour is final as parsed. The
    // comparison is on the whole colour value, so the placeholder must stay a value that no real
    // colour can equal.
    bool mightNeedComputing() const override { return mRGB == kMetaColor_BODYColor; }
    // Overrides the form that is given the element, while font-size, font-weight and line-height
    // override the form that sees only sibling and parent properties.
    CSSPropertyRef computedPropertyForElement(const HTMLElementNode *element,
                                              const CSSPropertyDictionary &siblingProperties,
                                              const CSSPropertyDictionary *parentProperties) const override;
    QString valueDescription() const override;

private:
    SCSSRGBColor mRGB = kCSSRGBColor_Black;
};

// One entry of a family list: a generic family, or a named one.
class CSSFontFamily
{
public:
    // kNamed goes with a name in mName, and the other codes stand alone with a null name. A
    // default-constructed entry is kNamed with a null name, so it names no family yet.
    enum : int { kNamed = 0, kSerif = 1, kSansSerif = 2, kCursive = 3, kFantasy = 4, kMonospace = 5 };

    CSSFontFamily() = default;
    // Takes the pair as given and does not check that the name fits the generic code, so the
    // caller must keep the two consistent.
    CSSFontFamily(int generic, const QString &name) : mGeneric(generic), mName(name) {}
    // One entry read at the scanner's location, or none.
    static std::optional<CSSFontFamily> initWithScanner(CSSScanner &scanner);
    static const MQCharacterSet &characterSet_FontFamily_Terminators();

    int genericFontFamily() const { return mGeneric; }
    // The name of a named family; null for a generic one.
    QString namedFontFamily() const { return mName; }
    QString description() const;

    // Compares the generic code and the name. QString equality is case-sensitive, so "Arial" and
    // "arial" count as different families.
    bool operator==(const CSSFontFamily &other) const = default;

private:
    int mGeneric = kNamed;
    QString mName;
};

class CSSProperty_font_family : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_font_family";
    using CSSInheritedProperty::CSSInheritedProperty;

    // Drops the list altogether instead of emptying it, so that fontFamilies() returns null for
    // the initial value.
    void resetToInitial() override { mFamilies.reset(); }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    // In order of preference; none for the initial value.
    const QList<CSSFontFamily> *fontFamilies() const { return mFamilies ? &*mFamilies : nullptr; }
    // FONT "face".
    static std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(
        const HTMLElementNode *element, const QString &name);
    QString valueDescription() const override;

private:
    // No value means the initial family. The pointer from fontFamilies() points into this member,
    // so it must not be kept across a reset, a new parse or a copy into this object.
    std::optional<QList<CSSFontFamily>> mFamilies;
};

// A font size as specified or as computed. The kind says which of the three value fields counts;
// the other two are to be ignored. For example, "medium" is kAbsolute with absolute 3, and
// "larger" is kRelative with relative 1.
struct SCSSFontSizeInfo
{
    enum Kind : int { kUnset = 0, kAbsolute = 1, kRelative = 2, kNumber = 3 };

    int kind = kUnset;
    // One of these, by kind: the keyword index (0 xx-small .. 6 xx-large, 7
    // from <FONT size=7>), the step (-1 smaller, +1 larger), the number.
    int absolute = 0;
    int relative = 0;
    SCSSNumber number;
    // Given in pixels, or stepped from an ancestor size that was.
    bool computedValueIsExplicit = false;
};

class CSSProperty_font_size : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_font_size";
    using CSSInheritedProperty::CSSInheritedProperty;

    // Each element that takes the initial size gets its own object.
    static bool initialPropertyIsAlwaysTheSame() { return false; }

    void resetToInitial() override;
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    SCSSFontSizeInfo fontSizeInfo() const { return mInfo; }
    void setFontSizeInfo(const SCSSFontSizeInfo &info) { mInfo = info; }
    // Applies the usual floor of 9 to implicit sizes. Callers that need another floor use
    // resolvedFontSizePinningImplicitSizeTo() directly.
    double resolvedFontSize() const { return resolvedFontSizePinningImplicitSizeTo(kCSSMinimumImplicitFontSize_WebKit); }
    double resolvedFontSizePinningImplicitSizeTo(double minimum) const;
    static double mediumFontSizeFromComputedProperties(const CSSPropertyDictionary &properties);
    static double scaleForAbsoluteFontSize(int index, double mediumSize);
    // FONT "size".
    static std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(
        const HTMLElementNode *element, const QString &name);
    QStringList keysOfSiblingPropertiesNeededToCompute() const override;
    bool mightNeedComputing() const override;
    CSSPropertyRef computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                         const CSSPropertyDictionary *parentProperties) const override;
    QString valueDescription() const override;

protected:
    // Protected, so that the medium-size class below can reach the same storage and share the
    // accessors of this class.
    SCSSFontSizeInfo mInfo;
};

// The page's medium font size, inherited like font-size; set in pixels only.
class CSSProperty__marlquist_default_font_size : public CSSProperty_font_size
{
public:
    // Hides the inherited constant; without it this class would go by the name of the font-size
    // class.
    static constexpr const char *kClassName = "CSSProperty__marlquist_default_font_size";
    using CSSProperty_font_size::CSSProperty_font_size;

    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    // Hides the static function of the base class. Statics are not virtual, so without this one a
    // lookup through this class would find the font-size version, and a FONT "size" attribute
    // would also set the medium size.
    static std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *,
                                                                                              const QString &)
    {
        return std::nullopt;
    }
};

class CSSProperty_font_style : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_font_style";
    using CSSInheritedProperty::CSSInheritedProperty;
    enum : int { kNormal = 0, kItalic = 1, kOblique = 2 };

    void resetToInitial() override { mStyle = kNormal; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    int fontStyle() const { return mStyle; }
    QString valueDescription() const override;

private:
    int mStyle = kNormal;
};

class CSSProperty_font_variant : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_font_variant";
    using CSSInheritedProperty::CSSInheritedProperty;
    enum : int { kNormal = 0, kSmallCaps = 1 };

    void resetToInitial() override { mVariant = kNormal; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    int fontVariant() const { return mVariant; }
    QString valueDescription() const override;

private:
    int mVariant = kNormal;
};

// A weight as specified or as computed. "bold" is kAbsolute with absolute 700, while "bolder" is
// kRelative with relative kBolder and has no number until it is computed.
struct SCSSFontWeightInfo
{
    enum Kind : int { kUnset = 0, kAbsolute = 1, kRelative = 2 };
    enum Relative : int { kLighter = 0, kBolder = 1 };

    int kind = kUnset;
    quint32 absolute = 400;   // 100 .. 900 in hundreds, for kAbsolute
    int relative = 0;         // kLighter or kBolder, for kRelative
};

class CSSProperty_font_weight : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_font_weight";
    using CSSInheritedProperty::CSSInheritedProperty;

    void resetToInitial() override;
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    SCSSFontWeightInfo fontWeightInfo() const { return mInfo; }
    // Anything not yet absolute reads as 400, so "bolder" gives 400 here until it has been
    // computed. Read the weight from the computed property.
    quint32 resolvedFontWeight() const { return mInfo.kind == SCSSFontWeightInfo::kAbsolute ? mInfo.absolute : 400; }
    // An unset weight counts as needing computing too, not just lighter and bolder.
    bool mightNeedComputing() const override { return mInfo.kind != SCSSFontWeightInfo::kAbsolute; }
    // CSS defines lighter and bolder against the weight of the parent, which is why the parent's
    // properties matter here.
    CSSPropertyRef computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                         const CSSPropertyDictionary *parentProperties) const override;
    QString valueDescription() const override;

private:
    SCSSFontWeightInfo mInfo;
};

// For kNormal the number carries no meaning; check the kind before reading it.
struct SCSSLineHeightInfo
{
    enum Kind : int { kNormal = 0, kNumber = 1 };
    int kind = kNormal;
    SCSSNumber number;
};

class CSSProperty_line_height : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_line_height";
    using CSSInheritedProperty::CSSInheritedProperty;

    void resetToInitial() override { mInfo = SCSSLineHeightInfo(); }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    SCSSLineHeightInfo lineHeightInfo() const { return mInfo; }
    float resolvedLineHeightForFontSize(float fontSize) const;
    // Passes a font size of 0, so the result is useful only for a line height that no longer
    // depends on the font size. Percentages of vertical-align are taken from this value.
    float resolvedLineHeight() const { return resolvedLineHeightForFontSize(0.0f); }
    QStringList keysOfSiblingPropertiesNeededToCompute() const override;
    bool mightNeedComputing() const override;
    CSSPropertyRef computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                         const CSSPropertyDictionary *parentProperties) const override;
    QString valueDescription() const override;

private:
    SCSSLineHeightInfo mInfo;
};

// Derives from CSSProperty and not from the inherited base, since it is only a carrier: the
// longhands it expands into are what take part in inheritance.
class CSSProperty_font : public CSSProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_font";
    static constexpr bool kIsShorthand = true;
    using CSSProperty::CSSProperty;
    // The origin is passed in because the longhands are new properties that need one of their own.
    static std::optional<CSSPropertyDictionary> longhandPropertyDictionaryForProperty(const QString &name,
                                                                                      const QString &value, int origin);
};

void registerCSSFontPropertyClasses();

/*
 * Declares two families of box lengths: plain ones that hold a number, and positioners that may
 * also be "auto". The base of a family does the scanning, copying and printing, and its subclasses
 * settle by small virtual answers whether negative values are allowed and whether em and ex are
 * computed. Concrete properties are leaves made by a macro on top of these classes. After parsing,
 * a caller asks mightNeedComputing and then passes the siblings, including the font size, to
 * computedPropertyWithSiblingProperties. The two shorthands stand apart: they store nothing and
 * only expand into longhands.
 */
#pragma once

// The lengths of the CSS box: paddings, margins, width and height, the four
// offsets, and the margin and padding shorthands.

#include "dom/css/CSSProperty.h"
#include "dom/css/SCSSNumber.h"
#include "dom/css/properties/CSSPropertyLeaf.h"
#include "dom/css/properties/layout/SCSSPositionerInfo.h"

// A plain length or percentage; em and ex become pixels when computed.
class CSSPropertyDimension : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSPropertyDimension";
    using CSSUninheritedProperty::CSSUninheritedProperty;

    void resetToInitial() override;
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    SCSSNumber dimension() const { return mDimension; }
    // Stores the number without the sign check that parsing makes, so the caller has to keep to
    // the range itself. The "cellpadding" code does so by scanning with negative numbers refused.
    void setDimension(const SCSSNumber &dimension) { mDimension = dimension; }
    QStringList keysOfSiblingPropertiesNeededToCompute() const override;
    bool mightNeedComputing() const override;
    CSSPropertyRef computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                         const CSSPropertyDictionary *parentProperties) const override;
    QString valueDescription() const override;

    // em and ex in pixels against a font size; other numbers unchanged.
    static SCSSNumber numberInPixels(const SCSSNumber &number, double fontSize);

protected:
    // Consulted at parse time only. The default suits paddings, which CSS does not let go below
    // zero; text-indent overrides it.
    virtual bool negativeNumbersAllowed() const { return false; }

    // Has no initialiser in this class; the zero pixel start value comes from resetToInitial.
    SCSSNumber mDimension;
};

// The four paddings are all objects of this class, told apart by name.
class CSSPropertyPadding : public CSSPropertyDimension
{
public:
    static constexpr const char *kClassName = "CSSPropertyPadding";
    using CSSPropertyDimension::CSSPropertyDimension;
    static const CSSPropertyClass *resolvedClassForPropertyClass(const CSSPropertyClass *);
    // TD and TH take the "cellpadding" of their table.
    static std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(
        const HTMLElementNode *element, const QString &name);
};
// The leaves give the sides classes of their own to register. They resolve to CSSPropertyPadding,
// so do not test an object's type to find its side.
PF_CSS_PROPERTY_LEAF(CSSProperty_padding_top, CSSPropertyPadding)
PF_CSS_PROPERTY_LEAF(CSSProperty_padding_right, CSSPropertyPadding)
PF_CSS_PROPERTY_LEAF(CSSProperty_padding_bottom, CSSPropertyPadding)
PF_CSS_PROPERTY_LEAF(CSSProperty_padding_left, CSSPropertyPadding)

// A length or percentage, or "auto".
class CSSPropertyPositioner : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSPropertyPositioner";
    using CSSUninheritedProperty::CSSUninheritedProperty;

    void resetToInitial() override;
    SCSSPositionerInfo positionerInfo() const { return mInfo; }
    void setPositionerInfo(const SCSSPositionerInfo &info) { mInfo = info; }
    // Static, so a positioner value can be scanned without a property object. The return value
    // tells success from failure, as info is overwritten in both cases.
    static bool scanPositionerInfo(CSSScanner &scanner, SCSSPositionerInfo *info, bool negativeAllowed);
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    // Negative values are allowed unless a subclass refuses them, the reverse of
    // CSSPropertyDimension. Width and height are the ones that refuse.
    virtual bool negativeNumbersAllowed() const { return true; }
    QString valueDescription() const override;

protected:
    // The em/ex computing that margins, width and height share.
    bool lengthMightNeedComputing() const;
    // Returns this object when no conversion is due and a new one otherwise. The siblings must
    // include the font size, so a class that uses this also has to name the font size keys in
    // keysOfSiblingPropertiesNeededToCompute.
    CSSPropertyRef computedLength(const CSSPropertyDictionary &siblingProperties) const;

    // The kind has to be looked at before the number: for "auto" the number carries no length.
    SCSSPositionerInfo mInfo;
};

// The four margins are all objects of this class, told apart by name.
class CSSPropertyMarginDimension : public CSSPropertyPositioner
{
public:
    static constexpr const char *kClassName = "CSSPropertyMarginDimension";
    using CSSPropertyPositioner::CSSPropertyPositioner;
    static const CSSPropertyClass *resolvedClassForPropertyClass(const CSSPropertyClass *);
    // Overridden because a margin starts at zero pixels, not at the default of SCSSPositionerInfo.
    void resetToInitial() override;
    bool negativeNumbersAllowed() const override { return true; }
    QStringList keysOfSiblingPropertiesNeededToCompute() const override;
    // The base offers the em and ex test only as a protected helper. This override is what
    // switches computing on for margins, and the method below does the work.
    bool mightNeedComputing() const override { return lengthMightNeedComputing(); }
    CSSPropertyRef computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                         const CSSPropertyDictionary *) const override
    {
        return computedLength(siblingProperties);
    }
};
PF_CSS_PROPERTY_LEAF(CSSProperty_margin_top, CSSPropertyMarginDimension)
PF_CSS_PROPERTY_LEAF(CSSProperty_margin_right, CSSPropertyMarginDimension)
PF_CSS_PROPERTY_LEAF(CSSProperty_margin_bottom, CSSPropertyMarginDimension)
PF_CSS_PROPERTY_LEAF(CSSProperty_margin_left, CSSPropertyMarginDimension)

// width and height.
class CSSPropertyContentDimension : public CSSPropertyPositioner
{
public:
    static constexpr const char *kClassName = "CSSPropertyContentDimension";
    using CSSPropertyPositioner::CSSPropertyPositioner;
    // A text such as "-10px" is thus refused as a width or height, though it is a valid margin or
    // offset.
    bool negativeNumbersAllowed() const override { return false; }
    bool mightNeedComputing() const override { return lengthMightNeedComputing(); }
    QStringList keysOfSiblingPropertiesNeededToCompute() const override;
    CSSPropertyRef computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                         const CSSPropertyDictionary *) const override
    {
        // "10em" with a font size of 16 comes back as 160 pixels, while "auto" and "50%" come back
        // as the same object.
        return computedLength(siblingProperties);
    }
    // The "width" and "height" attributes of images, tables, cells and the like.
    static std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(
        const HTMLElementNode *element, const QString &name);
};
PF_CSS_PROPERTY_LEAF(CSSProperty_width, CSSPropertyContentDimension)
PF_CSS_PROPERTY_LEAF(CSSProperty_height, CSSPropertyContentDimension)

// top, right, bottom and left: never computed, an offset in em stays in em.
class CSSPropertyBoxOffset : public CSSPropertyPositioner
{
public:
    static constexpr const char *kClassName = "CSSPropertyBoxOffset";
    using CSSPropertyPositioner::CSSPropertyPositioner;
    // Says again what the base already answers, so the offsets stay signed even if that default
    // changes. No computing method is overridden here, and that absence is what leaves em alone.
    bool negativeNumbersAllowed() const override { return true; }
};
PF_CSS_PROPERTY_LEAF(CSSProperty_top, CSSPropertyBoxOffset)
PF_CSS_PROPERTY_LEAF(CSSProperty_right, CSSPropertyBoxOffset)
PF_CSS_PROPERTY_LEAF(CSSProperty_bottom, CSSPropertyBoxOffset)
PF_CSS_PROPERTY_LEAF(CSSProperty_left, CSSPropertyBoxOffset)

class CSSProperty_margin : public CSSProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_margin";
    // Marks the class as one that is expanded instead of stored. It has no value member and no
    // parser of its own.
    static constexpr bool kIsShorthand = true;
    using CSSProperty::CSSProperty;
    // Static because no shorthand object is needed: the text goes in and a dictionary of the four
    // sides comes out, carrying the given origin. An empty optional means there is no expansion.
    static std::optional<CSSPropertyDictionary> longhandPropertyDictionaryForProperty(const QString &name,
                                                                                      const QString &value, int origin);
};

class CSSProperty_padding : public CSSProperty
{
public:
    // Expands in the same way as margin, into padding-top, padding-right, padding-bottom and
    // padding-left.
    static constexpr const char *kClassName = "CSSProperty_padding";
    static constexpr bool kIsShorthand = true;
    using CSSProperty::CSSProperty;
    static std::optional<CSSPropertyDictionary> longhandPropertyDictionaryForProperty(const QString &name,
                                                                                      const QString &value, int origin);
};

void registerCSSBoxLengthPropertyClasses();

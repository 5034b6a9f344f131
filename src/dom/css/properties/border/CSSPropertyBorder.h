/*
 * Declares what borders need from style sheets and HTML attributes. The colour, style and width
 * classes each serve all four sides. Each of these classes takes its value from a scanner, copies
 * it from another property or resets it; colour and width also declare a computing step that turns
 * a value depending on other properties into a final one. The shorthand classes hold no value of
 * their own: they declare a static function that splits a value into a dictionary of side
 * properties. The collapse and spacing properties derive from the inherited base class, while the
 * side properties derive from the uninherited one.
 */
#pragma once

// The border properties: the colour, style and width of each side, their
// shorthands, and the table properties border-collapse and border-spacing.

#include "dom/css/CSSProperty.h"
#include "dom/css/SCSSNumber.h"
#include "dom/css/SCSSRGBColor.h"
#include "dom/css/properties/CSSPropertyLeaf.h"

// The four side colours are objects of this class, told apart by name.
class CSSPropertyBorderColor : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSPropertyBorderColor";
    using CSSUninheritedProperty::CSSUninheritedProperty;
    static const CSSPropertyClass *resolvedClassForPropertyClass(const CSSPropertyClass *);

    void resetToInitial() override;
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    // Ask isInitial() and transparentBorderColor() first, since the RGB value alone shows neither
    // state.
    SCSSRGBColor borderColor() const { return mRGB; }
    bool transparentBorderColor() const { return mTransparent; }
    // Still to take the element's colour.
    bool isInitial() const { return mIsInitial; }
    // The table's "bordercolor", for the table and its rows and cells.
    static std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(
        const HTMLElementNode *element, const QString &name);
    QStringList keysOfSiblingPropertiesNeededToCompute() const override;
    // Tied to the flag alone: whatever gives the property a colour must also clear mIsInitial, or
    // the colour would still be taken for one that has to be worked out.
    bool mightNeedComputing() const override { return mIsInitial; }
    CSSPropertyRef computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                         const CSSPropertyDictionary *parentProperties) const override;
    QString valueDescription() const override;

private:
    // The three fields belong together. A new object is initial and not transparent, and a copy
    // that left out one of them could hold a colour and still pass for initial.
    bool mIsInitial = true;
    bool mTransparent = false;
    SCSSRGBColor mRGB;
};
PF_CSS_PROPERTY_LEAF(CSSProperty_border_top_color, CSSPropertyBorderColor)
PF_CSS_PROPERTY_LEAF(CSSProperty_border_right_color, CSSPropertyBorderColor)
PF_CSS_PROPERTY_LEAF(CSSProperty_border_bottom_color, CSSPropertyBorderColor)
PF_CSS_PROPERTY_LEAF(CSSProperty_border_left_color, CSSPropertyBorderColor)

class CSSPropertyBorderStyle : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSPropertyBorderStyle";
    using CSSUninheritedProperty::CSSUninheritedProperty;
    static const CSSPropertyClass *resolvedClassForPropertyClass(const CSSPropertyClass *);
    enum : int {
        // The enum is unscoped with int beneath, so its values go straight into mBorderStyle and
        // the keyword table. Hidden is kept apart from none because CSS lets hidden win over the
        // other styles where collapsed table borders meet, while none loses to them.
        kNone = 0, kHidden = 1, kDotted = 2, kDashed = 3, kSolid = 4, kDouble = 5, kGroove = 6, kRidge = 7,
        kInset = 8, kOutset = 9
    };

    static const QHash<QString, int> &mappingDictionary();
    // None is the initial style in CSS, so a side given only a width and a colour draws no border.
    void resetToInitial() override { mBorderStyle = kNone; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    // One of the enum values above, handed out as a plain int.
    int borderStyle() const { return mBorderStyle; }
    QString valueDescription() const override;

private:
    int mBorderStyle = kNone;
};
PF_CSS_PROPERTY_LEAF(CSSProperty_border_top_style, CSSPropertyBorderStyle)
PF_CSS_PROPERTY_LEAF(CSSProperty_border_right_style, CSSPropertyBorderStyle)
PF_CSS_PROPERTY_LEAF(CSSProperty_border_bottom_style, CSSPropertyBorderStyle)
PF_CSS_PROPERTY_LEAF(CSSProperty_border_left_style, CSSPropertyBorderStyle)

struct SCSSBorderWidthInfo
{
    // The first three are keywords without a length of their own; they keep their identity here
    // until resolvedBorderWidth() gives them pixels.
    enum Kind : int { kThin = 0, kMedium = 1, kThick = 2, kLength = 3 };
    // Medium is the initial width in CSS. A default-built info therefore needs no further setting
    // and resolves to 3 pixels.
    int kind = kMedium;
    SCSSNumber number;   // for kLength
};

// Keeps the width as it was given, keyword or length, and leaves the conversion to pixels to
// resolvedBorderWidth(). A length that is not in pixels resolves to 0 there, so it has to be
// computed before it is asked for its size.
class CSSPropertyBorderWidth : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSPropertyBorderWidth";
    using CSSUninheritedProperty::CSSUninheritedProperty;
    static const CSSPropertyClass *resolvedClassForPropertyClass(const CSSPropertyClass *);

    // Replaces the whole struct and not just the kind, so no earlier length stays behind in
    // number.
    void resetToInitial() override { mInfo = SCSSBorderWidthInfo(); }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    // Returned by value, so changing the result does not change the property.
    SCSSBorderWidthInfo borderWidthInfo() const { return mInfo; }
    // Pixels: 1, 3 or 5 for the keywords, a px length's value, 0 otherwise.
    double resolvedBorderWidth() const;
    // The table's "border", for each side of the table.
    static std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(
        const HTMLElementNode *element, const QString &name);
    QStringList keysOfSiblingPropertiesNeededToCompute() const override;
    bool mightNeedComputing() const override;
    CSSPropertyRef computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                         const CSSPropertyDictionary *parentProperties) const override;
    QString valueDescription() const override;

private:
    SCSSBorderWidthInfo mInfo;
};
PF_CSS_PROPERTY_LEAF(CSSProperty_border_top_width, CSSPropertyBorderWidth)
PF_CSS_PROPERTY_LEAF(CSSProperty_border_right_width, CSSPropertyBorderWidth)
PF_CSS_PROPERTY_LEAF(CSSProperty_border_bottom_width, CSSPropertyBorderWidth)
PF_CSS_PROPERTY_LEAF(CSSProperty_border_left_width, CSSPropertyBorderWidth)

class CSSProperty_border_collapse : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_border_collapse";
    using CSSInheritedProperty::CSSInheritedProperty;

    // False stands for separate, the initial value in CSS 2.1.
    void resetToInitial() override { mCollapse = false; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    // This getter and the next read the same flag, so exactly one of them is true at a time.
    bool borderCollapse() const { return mCollapse; }
    bool borderSeparate() const { return !mCollapse; }
    QString valueDescription() const override;

private:
    bool mCollapse = false;
};

// Holds the gaps between table cells as two lengths, one for each axis. They are full numbers with
// a unit, since a length such as 1em has to be computed against other properties before it is a
// pixel distance.
class CSSProperty_border_spacing : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_border_spacing";
    using CSSInheritedProperty::CSSInheritedProperty;

    void resetToInitial() override;
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    // In CSS the horizontal length is written first, and a single length counts for both axes.
    SCSSNumber horizontalBorderSpacing() const { return mHorizontal; }
    SCSSNumber verticalBorderSpacing() const { return mVertical; }
    // The table's "cellspacing".
    static std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(
        const HTMLElementNode *element, const QString &name);
    QStringList keysOfSiblingPropertiesNeededToCompute() const override;
    bool mightNeedComputing() const override;
    CSSPropertyRef computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                         const CSSPropertyDictionary *parentProperties) const override;
    QString valueDescription() const override;

private:
    // Both gaps start at zero pixels, the initial value in CSS, so a new object is usable before
    // anything is parsed.
    SCSSNumber mHorizontal{SCSSNumber::kPixels, 0.0, true};
    SCSSNumber mVertical{SCSSNumber::kPixels, 0.0, true};
};

// Splits one side's value («1px solid red») into its width, style and colour.
class CSSPropertyBorderSide
{
public:
    // The caller passes the names of the three properties to fill, so one splitter can serve every
    // side. An empty optional means that there is no dictionary to use, which differs from a
    // dictionary without entries.
    static std::optional<CSSPropertyDictionary> longhandPropertyDictionaryForBorderWidth(const QString &widthName,
                                                                                         const QString &styleName,
                                                                                         const QString &colorName,
                                                                                         const QString &value,
                                                                                         int origin);
};

// The class name is also turned into the kClassName string, so CSSProperty_border gets
// "CSSProperty_border". The macro supplies the closing semicolon itself, which is why the uses
// below have none.
#define PF_CSS_BORDER_SHORTHAND(Class)                                                                                \
    class Class : public CSSProperty                                                                                  \
    {                                                                                                                 \
    public:                                                                                                           \
        static constexpr const char *kClassName = #Class;                                                             \
        static constexpr bool kIsShorthand = true;                                                                    \
        using CSSProperty::CSSProperty;                                                                               \
        static std::optional<CSSPropertyDictionary> longhandPropertyDictionaryForProperty(const QString &name,        \
                                                                                          const QString &value,       \
                                                                                          int origin);                \
    };
// Each use only declares the splitting function; a new line here also calls for a definition of
// that function for the new class.
PF_CSS_BORDER_SHORTHAND(CSSProperty_border)
PF_CSS_BORDER_SHORTHAND(CSSProperty_border_top)
PF_CSS_BORDER_SHORTHAND(CSSProperty_border_right)
PF_CSS_BORDER_SHORTHAND(CSSProperty_border_bottom)
PF_CSS_BORDER_SHORTHAND(CSSProperty_border_left)
PF_CSS_BORDER_SHORTHAND(CSSProperty_border_color)
PF_CSS_BORDER_SHORTHAND(CSSProperty_border_style)
PF_CSS_BORDER_SHORTHAND(CSSProperty_border_width)
#undef PF_CSS_BORDER_SHORTHAND

void registerCSSBorderPropertyClasses();

/*
 * Declares the values behind the text properties and how they are read, copied, computed and
 * printed. A value begins in its initial state, is filled by parseSpecificsWithScannerSelf or
 * taken from another object by setSpecificsFrom, and is then read through plain accessors. Where
 * the result depends on other properties, mightNeedComputing says so, and
 * computedPropertyWithSiblingProperties receives the sibling and parent dictionaries and gives
 * back a property reference instead of changing the object. Keyword values are kept as small
 * codes, bits or flags, while vertical-align, text-indent and text-shadow also carry numbers with
 * units.
 */
#pragma once

// The text properties: text-decoration, text-transform, text-align,
// white-space, direction, vertical-align, text-indent and text-shadow.

#include "dom/css/CSSProperty.h"
#include "dom/css/SCSSNumber.h"
#include "dom/css/SCSSRGBColor.h"
#include "dom/css/properties/layout/CSSPropertyBoxLengths.h"

#include <QColor>
#include <QList>
#include <QPointF>

class CSSProperty_text_decoration : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_text_decoration";
    using CSSInheritedProperty::CSSInheritedProperty;
    // Separate bits, so several decorations fit in one value: underline with line-through is 1 | 4
    // = 5. A new constant has to be the next free power of two, or it would read as a mix of
    // existing ones.
    enum : quint32 { kUnderline = 1, kOverline = 2, kLineThrough = 4, kBlink = 8 };

    void resetToInitial() override { mTextDecoration = 0; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    quint32 textDecoration() const { return mTextDecoration; }
    // A child adds decorations to its ancestors', it never removes them.
    bool mightNeedComputing() const override { return true; }
    // Needs the parent's properties as well as the siblings, because the decorations of the
    // ancestors reach a child through its parent's dictionary.
    CSSPropertyRef computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                         const CSSPropertyDictionary *parentProperties) const override;
    QString valueDescription() const override;

private:
    // Zero means that no bit is set, hence no decoration. This initialiser and resetToInitial have
    // to agree, so that a new object and a reset one hold the same value.
    quint32 mTextDecoration = 0;
};

class CSSProperty_text_transform : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_text_transform";
    using CSSInheritedProperty::CSSInheritedProperty;
    enum : int { kNone = 0, kCapitalize = 1, kUppercase = 2, kLowercase = 3 };

    void resetToInitial() override { mTextTransform = kNone; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    int textTransform() const { return mTextTransform; }
    QString valueDescription() const override;

private:
    int mTextTransform = kNone;
};

// Derives from CSSProperty itself rather than from the inherited or uninherited base, since
// whether text-align is inherited depends on the element and is answered by
// implicitlyInheritedForElement.
class CSSProperty_text_align : public CSSProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_text_align";
    using CSSProperty::CSSProperty;
    // The first four codes match the numbers nsTextAlignment() returns, but the two sets part at
    // 4: here it is kMarlquistLeft, there it is natural alignment. Do not use textAlign() where an
    // nsTextAlignment() value is expected.
    enum : int {
        kLeft = 0, kRight = 1, kCenter = 2, kJustify = 3,
        kMarlquistLeft = 4, kMarlquistRight = 5, kMarlquistCenter = 6
    };

    static const QHash<QString, int> &mappingDictionary();
    // Inherited everywhere but into tables, which start again from the initial value.
    static bool implicitlyInheritedForElement(const HTMLElementNode *element);
    void resetToInitial() override;
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    int textAlign() const { return mTextAlign; }
    // 0 left, 1 right, 2 centred, 3 justified, 4 natural.
    int nsTextAlignment() const;
    bool isOrWasInheritedFromInitial() const { return mIsOrWasInheritedFromInitial; }
    // The "align" attribute of CENTER, DIV, H1-H6, P, TD and TR.
    static std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(
        const HTMLElementNode *element, const QString &name);
    QStringList keysOfSiblingPropertiesNeededToCompute() const override;
    // The flag alone decides this. An alignment for which it is false is taken as it stands,
    // whatever its code.
    bool mightNeedComputing() const override { return mIsOrWasInheritedFromInitial; }
    CSSPropertyRef computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                         const CSSPropertyDictionary *parentProperties) const override;
    QString valueDescription() const override;

private:
    // Starts true together with kLeft, so a new object counts as holding the initial value and
    // asks for computing. The flag tells such a "left" from one that was really asked for, which
    // the code alone cannot do.
    bool mIsOrWasInheritedFromInitial = true;
    int mTextAlign = kLeft;
};

class CSSProperty_white_space : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_white_space";
    using CSSInheritedProperty::CSSInheritedProperty;
    enum : int { kNormal = 0, kPre = 1, kNowrap = 2, kPreWrap = 3, kPreLine = 4 };

    void resetToInitial() override { mWhitespace = kNormal; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    int whitespace() const { return mWhitespace; }
    QString valueDescription() const override;

private:
    int mWhitespace = kNormal;
};

class CSSProperty_direction : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_direction";
    using CSSInheritedProperty::CSSInheritedProperty;

    void resetToInitial() override { mLeftToRight = true; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    bool leftToRight() const { return mLeftToRight; }
    bool rightToLeft() const { return !mLeftToRight; }
    // The "dir" attribute.
    static std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(
        const HTMLElementNode *element, const QString &name);
    QString valueDescription() const override;

private:
    // One flag serves both accessors, so leftToRight() and rightToLeft() can never agree. True is
    // the initial direction.
    bool mLeftToRight = true;
};

struct SCSSVerticalAlignInfo
{
    // Codes 0 to 7 are the keywords and need no number; kLength is kept last, apart from them, for
    // a value given as a number.
    enum Kind : int {
        kBaseline = 0, kSub = 1, kSuper = 2, kTop = 3, kTextTop = 4, kMiddle = 5, kBottom = 6, kTextBottom = 7,
        kLength = 8
    };
    int kind = kBaseline;
    // A new object is thus a baseline alignment with a zero pixel number, which is also what
    // resetToInitial restores by assigning a fresh struct.
    SCSSNumber number{SCSSNumber::kPixels, 0.0, true};
};

class CSSProperty_vertical_align : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_vertical_align";
    using CSSUninheritedProperty::CSSUninheritedProperty;

    void resetToInitial() override { mInfo = SCSSVerticalAlignInfo(); }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    SCSSVerticalAlignInfo verticalAlignInfo() const { return mInfo; }
    QStringList keysOfSiblingPropertiesNeededToCompute() const override;
    bool mightNeedComputing() const override;
    CSSPropertyRef computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                         const CSSPropertyDictionary *parentProperties) const override;
    QString valueDescription() const override;

private:
    SCSSVerticalAlignInfo mInfo;
};

// Inherited, although the lengths of its base are not.
class CSSProperty_text_indent : public CSSPropertyDimension
{
public:
    static constexpr const char *kClassName = "CSSProperty_text_indent";
    using CSSPropertyDimension::CSSPropertyDimension;
    // Hides the answer of the uninherited base. It is static, so it is picked by the class named
    // in the call and not by the object: asking through CSSPropertyDimension would give the base's
    // answer.
    static bool implicitlyInheritedForElement(const HTMLElementNode *) { return true; }

protected:
    // The parser of the base passes this to the scanner, so a hanging indent such as "-2em" is
    // accepted. With a font size of 12 it computes to -2 * 12 = -24 pixels.
    bool negativeNumbersAllowed() const override { return true; }
};

// A drawing shadow as the text system takes it.
struct CSSPlatformShadow
{
    QColor color;      // invalid when the shadow names no colour
    // CSS counts downwards as positive, so a shadow 2 pixels to the right and 3 down is held as
    // (2, -3).
    QPointF offset;    // horizontal, and the vertical offset negated
    float blurRadius = 0.0f;
};

// One shadow of a text-shadow list.
class CSSShadow
{
public:
    CSSShadow() = default;
    static std::optional<CSSShadow> initWithScanner(CSSScanner &scanner);
    // The amounts come in as plain pixels, so a caller must have resolved any em or ex beforehand.
    static CSSShadow initWithColor(const SCSSRGBColor &color, double hOffsetInPixels, double vOffsetInPixels,
                                   double blurRadiusInPixels);
    void setColor(const SCSSRGBColor &color) { mColor = color; }
    const std::optional<SCSSRGBColor> &color() const { return mColor; }
    SCSSNumber hOffset() const { return mHOffset; }
    SCSSNumber vOffset() const { return mVOffset; }
    SCSSNumber blurRadius() const { return mBlurRadius; }
    bool mightNeedComputing() const;
    QString description() const;

private:
    // Empty when the shadow names no colour, which is different from black and becomes an invalid
    // QColor in the platform shadow.
    std::optional<SCSSRGBColor> mColor;
    SCSSNumber mHOffset;
    SCSSNumber mVOffset;
    SCSSNumber mBlurRadius;
};

class CSSProperty_text_shadow : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_text_shadow";
    using CSSInheritedProperty::CSSInheritedProperty;

    void resetToInitial() override { mShadows.clear(); }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    // Refers to the list inside the property, so it must not outlive the object, and a later parse
    // or reset changes what it shows.
    const QList<CSSShadow> &shadows() const { return mShadows; }
    // The first shadow, or none for an empty list.
    std::optional<CSSPlatformShadow> nsShadow() const;
    QStringList keysOfSiblingPropertiesNeededToCompute() const override;
    bool mightNeedComputing() const override;
    CSSPropertyRef computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                         const CSSPropertyDictionary *parentProperties) const override;
    QString valueDescription() const override;

private:
    QList<CSSShadow> mShadows;
};

void registerCSSTextPropertyClasses();

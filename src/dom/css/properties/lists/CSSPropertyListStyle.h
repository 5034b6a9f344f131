/*
 * Declares the value classes for list markers and the numbering of marker types that they share.
 * The three longhands derive from the inherited base and each keep one member, which is filled by
 * the scanner or by setSpecificsFrom and read through a plain getter. The shorthand derives from
 * CSSProperty directly and keeps no value; it only splits its text into a dictionary of longhands.
 * The order of the marker enum carries meaning, because the counter test compares numbers.
 */
#pragma once

// How list items are marked: list-style-type, list-style-position,
// list-style-image and the list-style shorthand.

#include "dom/css/CSSProperty.h"

// Keep the markers that don't count at 0 to 3 and the counting ones above them, since
// IsCounterBasedListStyleType relies on that split. A new bullet added at the end would be treated
// as a numbering.
enum ECSSListStyleType : int {
    kCSSListStyleType_disc = 0,
    kCSSListStyleType_none = 1,
    kCSSListStyleType_circle = 2,
    kCSSListStyleType_square = 3,
    kCSSListStyleType_decimal = 4,
    kCSSListStyleType_decimal_leading_zero = 5,
    kCSSListStyleType_lower_roman = 6,
    kCSSListStyleType_upper_roman = 7,
    kCSSListStyleType_hebrew = 8,
    kCSSListStyleType_lower_greek = 9,
    kCSSListStyleType_lower_alpha = 10,
    kCSSListStyleType_upper_alpha = 11,
    kCSSListStyleType_armenian = 12,
    kCSSListStyleType_georgian = 13,
    kCSSListStyleType_cjk_ideographic = 14,
    kCSSListStyleType_hiragana = 15,
    kCSSListStyleType_katakana = 16,
    kCSSListStyleType_hiragana_iroha = 17,
    kCSSListStyleType_katakana_iroha = 18,
};

// Whether the markers of the type number the items.
inline bool IsCounterBasedListStyleType(int type)
{
    // Square (3) is the last type that doesn't count, so none (1) gives false and decimal (4)
    // gives true.
    return type > kCSSListStyleType_square;
}

class CSSProperty_list_style_type : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_list_style_type";
    using CSSInheritedProperty::CSSInheritedProperty;

    static const QHash<QString, int> &mappingDictionary();
    // Disc is 0 and is also the member's starting value; change both places together.
    void resetToInitial() override { mListStyleType = kCSSListStyleType_disc; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    int listStyleType() const { return mListStyleType; }
    // The "type" attribute of OL, UL and LI.
    static std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(
        const HTMLElementNode *element, const QString &name);
    QString valueDescription() const override;

private:
    int mListStyleType = kCSSListStyleType_disc;
};

class CSSProperty_list_style_position : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_list_style_position";
    using CSSInheritedProperty::CSSInheritedProperty;
    enum : int { kOutside = 0, kInside = 1 };

    void resetToInitial() override { mPosition = kOutside; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    int listStylePosition() const { return mPosition; }
    QString valueDescription() const override;

private:
    int mPosition = kOutside;
};

// One string holds both states: null stands for none, and anything else is the url text.
class CSSProperty_list_style_image : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_list_style_image";
    using CSSInheritedProperty::CSSInheritedProperty;

    // Must assign a null QString, not an empty literal, because listStyleImageNone tests isNull
    // and would answer false for an empty string.
    void resetToInitial() override { mURI = QString(); }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    // As written inside url(), not resolved; null for none.
    QString listStyleImageURI() const { return mURI; }
    bool listStyleImageNone() const { return mURI.isNull(); }
    QString valueDescription() const override;

private:
    QString mURI;
};

class CSSProperty_list_style : public CSSProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_list_style";
    // Marks the class as a shorthand at compile time, so the fact can be read without an object.
    static constexpr bool kIsShorthand = true;
    using CSSProperty::CSSProperty;
    // Static because the result is a set of other properties; no instance of the shorthand is
    // needed to expand it.
    static std::optional<CSSPropertyDictionary> longhandPropertyDictionaryForProperty(const QString &name,
                                                                                      const QString &value, int origin);
};

void registerCSSListStylePropertyClasses();

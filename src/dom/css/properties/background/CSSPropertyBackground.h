/*
 * Declares the values behind the background properties: scroll or fixed attachment, colour, image
 * address, position and tiling. Each longhand object keeps its parsed value in private fields
 * whose initialisers give it a usable state before anything is parsed. The overridden virtuals
 * reset that value, read it from a scanner, copy it from another property or put it into words,
 * while the getters hand it out unchanged. The shorthand holds no value and offers a static
 * function that expands its text into a dictionary of properties. Colour and image can also be
 * built from HTML attributes.
 */
#pragma once

// The background family: the "background" shorthand and its five longhands.

#include "dom/css/CSSProperty.h"
#include "dom/css/SCSSNumber.h"
#include "dom/css/SCSSRGBColor.h"

#include <QUrl>

class CSSProperty_background : public CSSProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_background";
    static constexpr bool kIsShorthand = true;
    using CSSProperty::CSSProperty;
    // Static, because the shorthand has no state to work on. The empty optional leaves room for a
    // value that gives no longhands, which callers must test for.
    static std::optional<CSSPropertyDictionary> longhandPropertyDictionaryForProperty(const QString &name,
                                                                                      const QString &value, int origin);
};

class CSSProperty_background_attachment : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_background_attachment";
    using CSSUninheritedProperty::CSSUninheritedProperty;
    enum : int { kScroll = 0, kFixed = 1 };

    // Has to agree with the initialiser of mAttachment, so that a reset object equals a newly
    // built one.
    void resetToInitial() override { mAttachment = kScroll; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    int backgroundAttachment() const { return mAttachment; }
    QString valueDescription() const override;

private:
    int mAttachment = kScroll;
};

class CSSProperty_background_color : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_background_color";
    using CSSUninheritedProperty::CSSUninheritedProperty;

    void resetToInitial() override;
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    // Ask this before using backgroundColor(), which returns mRGB whatever the flag says.
    bool transparentBackgroundColor() const { return mTransparent; }
    SCSSRGBColor backgroundColor() const { return mRGB; }
    // The "bgcolor" attribute of BODY, TABLE, TD, TH and TR.
    static std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(
        const HTMLElementNode *element, const QString &name);
    QString valueDescription() const override;

private:
    bool mTransparent = true;
    SCSSRGBColor mRGB;
};

class CSSProperty_background_image : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_background_image";
    using CSSUninheritedProperty::CSSUninheritedProperty;

    void resetToInitial() override;
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    // Tests for null, not for empty: a QString that is empty but not null still counts as an image
    // here.
    bool backgroundImageNone() const { return mURI.isNull(); }
    // The URI as written, or null.
    QString backgroundImageURIString() const { return mURI; }
    // The URI resolved against the sheet's (or page's) address; empty when none.
    QUrl backgroundImageURL() const;
    // The address is kept apart from mURI, so the text stays as written and a relative one can be
    // resolved later by backgroundImageURL().
    void setBaseURL(const QUrl &url) override;
    QUrl baseURL() const override { return mBaseURL; }
    // The "background" attribute of BODY, TABLE, TD, TH and TR.
    static std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(
        const HTMLElementNode *element, const QString &name);
    QString valueDescription() const override;

private:
    QString mURI;
    QUrl mBaseURL;
};

class CSSProperty_background_position : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_background_position";
    using CSSUninheritedProperty::CSSUninheritedProperty;

    // Percentages are stored as fractions: 50% is 0.5, not 50. Code that compares or builds
    // positions must use the same scale.
    static inline const SCSSNumber k0Percent{SCSSNumber::kPercentage, 0.0, true};
    static inline const SCSSNumber k50Percent{SCSSNumber::kPercentage, 0.5, true};
    static inline const SCSSNumber k100Percent{SCSSNumber::kPercentage, 1.0, true};

    void resetToInitial() override;
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    SCSSNumber backgroundPositionAcross() const { return mAcross; }
    SCSSNumber backgroundPositionDown() const { return mDown; }
    static bool validNumber(const SCSSNumber &number);
    bool mightNeedComputing() const override;
    QStringList keysOfSiblingPropertiesNeededToCompute() const override;
    CSSPropertyRef computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                         const CSSPropertyDictionary *parentProperties) const override;
    QString valueDescription() const override;

private:
    // Both axes start at 0%, the top left corner, copied from k0Percent whenever an object is
    // constructed.
    SCSSNumber mAcross = k0Percent;
    SCSSNumber mDown = k0Percent;
};

class CSSProperty_background_repeat : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_background_repeat";
    using CSSUninheritedProperty::CSSUninheritedProperty;

    void resetToInitial() override { mRepeatX = mRepeatY = true; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    bool backgroundRepeatX() const { return mRepeatX; }
    bool backgroundRepeatY() const { return mRepeatY; }
    QString valueDescription() const override;

private:
    // Two independent flags are enough for the four CSS keywords: repeat-x, for example, is true
    // here and false for Y, and no-repeat is false for both.
    bool mRepeatX = true;
    bool mRepeatY = true;
};

void registerCSSBackgroundPropertyClasses();

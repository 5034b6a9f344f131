/*
 * Holds the parsed values of five CSS properties that decide where a box goes and whether it
 * shows, each in a small class backed by an int or a pair of flags. A value arrives from the
 * scanner, as a copy taken from another property or, for display, position and float, through a
 * setter; resetToInitial puts back the same value that the member starts with. Display and float
 * also override the computing methods, which receive sibling and parent properties as arguments
 * instead of storing them. Visibility alone derives from the inherited base.
 */
#pragma once

// How an element takes part in layout: display, position, float, clear and
// visibility.

#include "dom/css/CSSProperty.h"

#include <QHash>

class CSSProperty_display : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_display";
    using CSSUninheritedProperty::CSSUninheritedProperty;

    // Unscoped but local to the class, so the same name can carry another number elsewhere: kNone
    // is 15 here and 0 in CSSProperty_float. Always qualify it with the class that owns the value.
    enum : int {
        kInline = 0, kBlock = 1, kListItem = 2, kRunIn = 3, kInlineBlock = 4, kTable = 5, kInlineTable = 6,
        kTableRowGroup = 7, kTableHeaderGroup = 8, kTableFooterGroup = 9, kTableRow = 10, kTableColumnGroup = 11,
        kTableColumn = 12, kTableCell = 13, kTableCaption = 14, kNone = 15
    };

    static const QHash<QString, int> &mappingDictionary();
    void resetToInitial() override { mDisplay = kInline; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    int display() const { return mDisplay; }
    // The names given here belong with the lookups made in computedPropertyWithSiblingProperties;
    // change the two together.
    QStringList keysOfSiblingPropertiesNeededToCompute() const override;
    bool mightNeedComputing() const override;
    // The siblings come by reference and the parent by pointer, so only the parent's dictionary
    // can be absent.
    CSSPropertyRef computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                         const CSSPropertyDictionary *parentProperties) const override;
    QString valueDescription() const override;

    // The int is stored unchecked, so callers must pass one of the enum values above.
    void setDisplay(int display) { mDisplay = display; }

private:
    int mDisplay = kInline;
};

class CSSProperty_position : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_position";
    using CSSUninheritedProperty::CSSUninheritedProperty;

    enum : int { kStatic = 0, kRelative = 1, kAbsolute = 2, kFixed = 3 };

    void resetToInitial() override { mPosition = kStatic; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    int position() const { return mPosition; }
    QString valueDescription() const override;

    // No range check is made here either; pass kStatic to kFixed.
    void setPosition(int position) { mPosition = position; }
    // Absolute or fixed, as the element's computed properties say.
    static bool isPositionedOutOfFlow(const CSSPropertyDictionary &properties);

private:
    int mPosition = kStatic;
};

class CSSProperty_float : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_float";
    using CSSUninheritedProperty::CSSUninheritedProperty;

    enum : int { kNone = 0, kLeft = 1, kRight = 2 };

    void resetToInitial() override { mValue = kNone; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    int cssFloat() const { return mValue; }
    // The "align" attribute of images, tables and embedded objects.
    static std::optional<CSSPropertyDictionary> propertyDictionaryFromHTMLAttributesForElement(
        const HTMLElementNode *element, const QString &name);
    QStringList keysOfSiblingPropertiesNeededToCompute() const override;
    // A float of none answers false and so counts as computed already; only left and right may
    // turn into something else once the siblings are known.
    bool mightNeedComputing() const override { return mValue == kLeft || mValue == kRight; }
    CSSPropertyRef computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                         const CSSPropertyDictionary *parentProperties) const override;
    QString valueDescription() const override;

    void setCSSFloat(int value) { mValue = value; }

private:
    int mValue = kNone;
};

class CSSProperty_clear : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_clear";
    using CSSUninheritedProperty::CSSUninheritedProperty;

    void resetToInitial() override { mClearLeft = mClearRight = false; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    bool clearLeft() const { return mClearLeft; }
    bool clearRight() const { return mClearRight; }
    QString valueDescription() const override;

private:
    // Two independent flags take the place of an enum: both false is the initial state, and both
    // true clears the two sides at once.
    bool mClearLeft = false;
    bool mClearRight = false;
};

// Unlike the other classes here this one builds on CSSInheritedProperty, so the value can pass
// from parent to child.
class CSSProperty_visibility : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_visibility";
    using CSSInheritedProperty::CSSInheritedProperty;

    enum : int { kVisible = 0, kHidden = 1, kCollapse = 2 };

    void resetToInitial() override { mVisibility = kVisible; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override;
    void setSpecificsFrom(const CSSProperty &other) override;
    int visibility() const { return mVisibility; }
    QString valueDescription() const override;

private:
    int mVisibility = kVisible;
};

void registerCSSDisplayPositioningPropertyClasses();

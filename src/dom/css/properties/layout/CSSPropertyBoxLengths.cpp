/*
 * Reads, copies and computes box lengths, and builds them from HTML attributes. A value comes
 * either from the scanner or from an attribute such as "cellpadding" or "width", which yields a
 * one-property dictionary of HTML origin. Computing turns em and ex into pixels with the font size
 * found among the siblings; it returns a new object, or the same one when there is nothing to
 * convert. The margin and padding shorthands hold no length and only split their text into four
 * longhands. The registration function at the end lists the concrete classes.
 */
#include "dom/css/properties/layout/CSSPropertyBoxLengths.h"

#include "dom/css/CSSPropertyClass.h"
#include "dom/css/CSSScanner.h"
#include "dom/css/properties/CSSPropertyHelpers.h"
#include "dom/html/nodes/HTMLElementNode.h"

// ---------------------------------------------------------------- CSSPropertyDimension

void CSSPropertyDimension::resetToInitial()
{
    mDimension = SCSSNumber::make(SCSSNumber::kPixels, 0.0, true);
}

bool CSSPropertyDimension::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // Scans straight into the member. Whether a minus sign is accepted is asked of the virtual
    // method, which lets text-indent take negative values through this same parser.
    return scanner.scanPercentageOrLength(&mDimension, negativeNumbersAllowed());
}

void CSSPropertyDimension::setSpecificsFrom(const CSSProperty &other)
{
    // A property of an unrelated class is ignored and the old length stays. The cast is to the
    // shared base, so a padding can take its length from any other CSSPropertyDimension.
    if (const auto *dimension = dynamic_cast<const CSSPropertyDimension *>(&other))
        mDimension = dimension->mDimension;
}

QStringList CSSPropertyDimension::keysOfSiblingPropertiesNeededToCompute() const
{
    // Names the siblings that the computing step reads; without the font size there, em and ex
    // could not be resolved.
    return CSSPropertyHelpers::fontSizeKeys();
}

bool CSSPropertyDimension::mightNeedComputing() const
{
    // Only the two font-relative units count. Percentages and absolute lengths keep their form
    // through computing.
    return mDimension.type == SCSSNumber::kEm || mDimension.type == SCSSNumber::kEx;
}

SCSSNumber CSSPropertyDimension::numberInPixels(const SCSSNumber &number, double fontSize)
{
    // For example, 1.5em at a font size of 16 gives 1.5 * 16 = 24 pixels.
    if (number.type == SCSSNumber::kEm)
        return SCSSNumber::make(SCSSNumber::kPixels, number.value * fontSize, false);
    // An ex is taken as half the font size rather than measured from the font: 3ex at 16 gives 3 *
    // 16 * 0.5 = 24 pixels.
    if (number.type == SCSSNumber::kEx)
        return SCSSNumber::make(SCSSNumber::kPixels, number.value * fontSize * 0.5, false);
    return number;
}

CSSPropertyRef CSSPropertyDimension::computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                                           const CSSPropertyDictionary *) const
{
    // Hands back this very object instead of a copy, so it has to be owned by a shared pointer
    // already.
    if (!mightNeedComputing())
        return shared_from_this();
    // The result goes into a separate object, so the specified length keeps its em and can be
    // computed again against another font size. If no such object can be made, the uncomputed
    // property is returned rather than null.
    auto computed = CSSPropertyHelpers::freshPropertyLike<CSSPropertyDimension>(*this);
    if (!computed)
        return shared_from_this();
    computed->mDimension =
        numberInPixels(mDimension, CSSPropertyHelpers::resolvedFontSizeForComputedProperties(siblingProperties));
    return computed;
}

QString CSSPropertyDimension::valueDescription() const
{
    return CSSPropertyHelpers::descriptionForCSSNumber(mDimension);
}

// ---------------------------------------------------------------- CSSPropertyPadding

const CSSPropertyClass *CSSPropertyPadding::resolvedClassForPropertyClass(const CSSPropertyClass *)
{
    // The argument is ignored: whichever padding leaf is asked about, the shared class is the
    // answer. The side therefore lives in the property's name, not in its type.
    return &cssPropertyClass<CSSPropertyPadding>();
}

std::optional<CSSPropertyDictionary>
CSSPropertyPadding::propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *element, const QString &name)
{
    if (!element || (element->elementKind() != EHTMLElement_TD && element->elementKind() != EHTMLElement_TH))
        return std::nullopt;
    // The attribute sits on the table while the padding belongs to the cell, so a cell outside any
    // table gets nothing.
    const HTMLElementNode *table = element->tableOfTablePart();
    if (!table)
        return std::nullopt;
    const QString cellPadding = table->attributeForKey(u"cellpadding");
    if (cellPadding.isEmpty())
        return std::nullopt;
    CSSScanner scanner(cellPadding);
    SCSSNumber number;
    // The whole text must be one number that is not negative. With "5 6" the scanner stops before
    // its end and the attribute is dropped altogether, not half used.
    if (!scanner.scanNumber(&number, false) || !scanner.isAtEnd())
        return std::nullopt;
    // A bare number means pixels in HTML, so "5" becomes 5px. A percentage stays one, and a number
    // of any other type is refused.
    if (number.type == SCSSNumber::kNumber)
        number.type = SCSSNumber::kPixels;
    else if (number.type != SCSSNumber::kPercentage)
        return std::nullopt;
    // Made by name, so one function serves all four sides: it is called with the padding wanted
    // and returns a dictionary holding just that.
    auto padding = CSSPropertyHelpers::freshProperty<CSSPropertyDimension>(name, kCSSOriginHTMLAttribute);
    if (!padding)
        return std::nullopt;
    padding->setDimension(number);
    return CSSPropertyHelpers::dictionaryWithProperty(padding);
}

// ---------------------------------------------------------------- CSSPropertyPositioner

void CSSPropertyPositioner::resetToInitial()
{
    mInfo = SCSSPositionerInfo();
}

// Accepts "auto" or a length. The result is gathered in a local and written to info at the end,
// also on failure, where it is a kLength with an invalid number. Callers must go by the return
// value, and may pass null for info when they only want to move past the value.
bool CSSPropertyPositioner::scanPositionerInfo(CSSScanner &scanner, SCSSPositionerInfo *info, bool negativeAllowed)
{
    SCSSPositionerInfo read;
    bool found;
    if (scanner.skip_ident_IfEquals(u"auto")) {
        read.kind = SCSSPositionerInfo::kAuto;
        found = true;
    } else {
        read.kind = SCSSPositionerInfo::kLength;
        found = scanner.scanPercentageOrLength(&read.number, negativeAllowed);
        if (!found)
            read.number = SCSSNumber::invalid();
    }
    if (info)
        *info = read;
    return found;
}

bool CSSPropertyPositioner::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    return scanPositionerInfo(scanner, &mInfo, negativeNumbersAllowed());
}

void CSSPropertyPositioner::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *positioner = dynamic_cast<const CSSPropertyPositioner *>(&other))
        mInfo = positioner->mInfo;
}

QString CSSPropertyPositioner::valueDescription() const
{
    if (mInfo.kind == SCSSPositionerInfo::kAuto)
        return QStringLiteral("auto");
    return CSSPropertyHelpers::descriptionForCSSNumber(mInfo.number);
}

bool CSSPropertyPositioner::lengthMightNeedComputing() const
{
    // The kind is tested first because the number has a meaning only for kLength; "auto" is never
    // converted.
    return mInfo.kind == SCSSPositionerInfo::kLength
        && (mInfo.number.type == SCSSNumber::kEm || mInfo.number.type == SCSSNumber::kEx);
}

// Shared by margins, width and height, which call it from their own overrides.
// CSSPropertyPositioner does not call it itself, which is why the box offsets keep their em.
CSSPropertyRef CSSPropertyPositioner::computedLength(const CSSPropertyDictionary &siblingProperties) const
{
    if (!lengthMightNeedComputing())
        return shared_from_this();
    auto computed = CSSPropertyHelpers::freshPropertyLike<CSSPropertyPositioner>(*this);
    if (!computed)
        return shared_from_this();
    computed->mInfo.kind = SCSSPositionerInfo::kLength;
    computed->mInfo.number = CSSPropertyDimension::numberInPixels(
        mInfo.number, CSSPropertyHelpers::resolvedFontSizeForComputedProperties(siblingProperties));
    return computed;
}

// ---------------------------------------------------------------- margins, width and height

const CSSPropertyClass *CSSPropertyMarginDimension::resolvedClassForPropertyClass(const CSSPropertyClass *)
{
    return &cssPropertyClass<CSSPropertyMarginDimension>();
}

void CSSPropertyMarginDimension::resetToInitial()
{
    // Margins begin as a length of zero pixels, where the base would put back a default
    // SCSSPositionerInfo.
    mInfo.kind = SCSSPositionerInfo::kLength;
    mInfo.number = SCSSNumber::make(SCSSNumber::kPixels, 0.0, true);
}

QStringList CSSPropertyMarginDimension::keysOfSiblingPropertiesNeededToCompute() const
{
    return CSSPropertyHelpers::fontSizeKeys();
}

QStringList CSSPropertyContentDimension::keysOfSiblingPropertiesNeededToCompute() const
{
    return CSSPropertyHelpers::fontSizeKeys();
}

std::optional<CSSPropertyDictionary>
CSSPropertyContentDimension::propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *element,
                                                                            const QString &name)
{
    if (!element)
        return std::nullopt;
    // The same elements are accepted for width and for height; the name only decides which
    // attribute is read and which property is made.
    switch (element->elementKind()) {
    case EHTMLElement_APPLET:
    case EHTMLElement_EMBED:
    case EHTMLElement_HR:
    case EHTMLElement_IFRAME:
    case EHTMLElement_IMG:
    case EHTMLElement_OBJECT:
    case EHTMLElement_TABLE:
    case EHTMLElement_TD:
    case EHTMLElement_TH: break;
    default: return std::nullopt;
    }
    const QString text = element->lowercaseAttributeForKey(name);
    // A null string ends the work here, but an empty one goes on to the scanner, unlike
    // "cellpadding", where both are dropped at once.
    if (text.isNull())
        return std::nullopt;
    CSSScanner scanner(text);
    SCSSNumber number;
    // The final false refuses negative sizes, in line with negativeNumbersAllowed() of this class.
    if (!scanner.scanPercentageOrLengthFromHTMLAttributeString(text, &number, false))
        return std::nullopt;
    auto dimension = CSSPropertyHelpers::freshProperty<CSSPropertyPositioner>(name, kCSSOriginHTMLAttribute);
    if (!dimension)
        return std::nullopt;
    dimension->setPositionerInfo({SCSSPositionerInfo::kLength, number});
    return CSSPropertyHelpers::dictionaryWithProperty(dimension);
}

// ---------------------------------------------------------------- shorthands

std::optional<CSSPropertyDictionary> CSSProperty_margin::longhandPropertyDictionaryForProperty(const QString &,
                                                                                               const QString &value,
                                                                                               int origin)
{
    // The names go in the CSS order top, right, bottom, left, which decides who gets which value:
    // in "1px 2px" the first is for top and bottom and the second for right and left. Swapping two
    // names would silently swap the sides.
    return CSSPropertyHelpers::longhandPropertyDictionaryForTRBLProperties(
        QStringLiteral("margin-top"), QStringLiteral("margin-right"), QStringLiteral("margin-bottom"),
        QStringLiteral("margin-left"), value, origin);
}

std::optional<CSSPropertyDictionary> CSSProperty_padding::longhandPropertyDictionaryForProperty(const QString &,
                                                                                                const QString &value,
                                                                                                int origin)
{
    return CSSPropertyHelpers::longhandPropertyDictionaryForTRBLProperties(
        QStringLiteral("padding-top"), QStringLiteral("padding-right"), QStringLiteral("padding-bottom"),
        QStringLiteral("padding-left"), value, origin);
}

void registerCSSBoxLengthPropertyClasses()
{
    // The leaves are registered under their own classes, while the classes they share, such as
    // CSSPropertyPadding, are not. A new box property needs a line here besides its declaration.
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_padding_top>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_padding_right>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_padding_bottom>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_padding_left>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_margin_top>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_margin_right>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_margin_bottom>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_margin_left>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_width>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_height>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_top>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_right>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_bottom>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_left>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_margin>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_padding>());
}

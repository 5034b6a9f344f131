/*
 * Implements the background shorthand and its five longhands: attachment, colour, image, position
 * and repeat. Each longhand parses its own text into a few fields, copies them from another
 * property of its class and writes them back as CSS text. The shorthand stores nothing and leaves
 * the splitting to the any-order helper, which makes the longhands by name, so the classes must be
 * registered first. Colour and image can also come from HTML attributes, and position has a
 * computing step that replaces em and ex lengths.
 */
#include "dom/css/properties/background/CSSPropertyBackground.h"

#include "dom/css/CSSPropertyClass.h"
#include "dom/css/CSSScanner.h"
#include "dom/css/properties/CSSPropertyHelpers.h"
#include "dom/css/properties/layout/CSSPropertyBoxLengths.h"
#include "dom/html/nodes/HTMLElementNode.h"

namespace {

// Gate for both the bgcolor and background attributes. It answers false for a null element, so
// callers may use the element without a further test once this is true.
bool takesBackgroundAttributes(const HTMLElementNode *element)
{
    if (!element)
        return false;
    switch (element->elementKind()) {
    case EHTMLElement_BODY:
    case EHTMLElement_TABLE:
    case EHTMLElement_TD:
    case EHTMLElement_TH:
    case EHTMLElement_TR: return true;
    default: return false;
    }
}

} // namespace

// ---------------------------------------------------------------- the shorthand

std::optional<CSSPropertyDictionary> CSSProperty_background::longhandPropertyDictionaryForProperty(const QString &,
                                                                                                   const QString &value,
                                                                                                   int origin)
{
    // The order in which a value is offered to the longhands.
    static const QString names[5] = {QStringLiteral("background-color"), QStringLiteral("background-image"),
                                     QStringLiteral("background-repeat"), QStringLiteral("background-position"),
                                     QStringLiteral("background-attachment")};
    // With «no-repeat red», colour and image refuse the first word and repeat takes it; at the
    // second position colour takes «red». Image, position and attachment stay initial.
    return CSSPropertyHelpers::longhandPropertyDictionaryForAnyOrderProperties(names, value, origin);
}

// ---------------------------------------------------------------- attachment

bool CSSProperty_background_attachment::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    QString keyword;
    if (!scanner.scan_ident(&keyword))
        return false;
    // The field changes only on a known keyword. An unknown one has already been read by then, so
    // a caller that wants to try another class must put the scanner back.
    if (keyword == u"scroll")
        mAttachment = kScroll;
    else if (keyword == u"fixed")
        mAttachment = kFixed;
    else
        return false;
    return true;
}

void CSSProperty_background_attachment::setSpecificsFrom(const CSSProperty &other)
{
    // A property of another class is ignored and the value here stays as it was; the other
    // longhands below do the same.
    if (const auto *attachment = dynamic_cast<const CSSProperty_background_attachment *>(&other))
        mAttachment = attachment->mAttachment;
}

QString CSSProperty_background_attachment::valueDescription() const
{
    switch (mAttachment) {
    case kScroll: return QStringLiteral("scroll");
    case kFixed: return QStringLiteral("fixed");
    default: return QStringLiteral("UNKNOWN");
    }
}

// ---------------------------------------------------------------- colour

void CSSProperty_background_color::resetToInitial()
{
    // mTransparent decides whether mRGB counts. Resetting mRGB along with it keeps an old colour
    // from lingering behind a transparent value.
    mTransparent = true;
    mRGB = SCSSRGBColor();
}

bool CSSProperty_background_color::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // The scanner writes straight into mRGB, so the flag has to be cleared with it or the new
    // colour would still count as transparent.
    if (scanner.scan_color_IntoRGB(&mRGB)) {
        mTransparent = false;
        return true;
    }
    if (scanner.skip_ident_IfEquals(u"transparent")) {
        mTransparent = true;
        mRGB = SCSSRGBColor();
        return true;
    }
    return false;
}

void CSSProperty_background_color::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *color = dynamic_cast<const CSSProperty_background_color *>(&other)) {
        mTransparent = color->mTransparent;
        mRGB = color->mRGB;
    }
}

std::optional<CSSPropertyDictionary>
CSSProperty_background_color::propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *element,
                                                                             const QString &name)
{
    if (!takesBackgroundAttributes(element))
        return std::nullopt;
    const QString text = element->attributeForKey(u"bgcolor");
    // A missing and an empty bgcolor are treated alike here, unlike the background attribute
    // further down.
    if (text.isEmpty())
        return std::nullopt;
    CSSScanner scanner(text);
    SCSSRGBColor color;
    // An attribute that doesn't start with a readable colour adds no property at all, rather than
    // a transparent one.
    if (!scanner.scan_color_IntoRGB(&color))
        return std::nullopt;
    auto property = CSSPropertyHelpers::freshProperty<CSSProperty_background_color>(name, kCSSOriginHTMLAttribute);
    if (!property)
        return std::nullopt;
    // The fresh property starts out transparent and no parse runs on this path, so both fields are
    // set by hand.
    property->mTransparent = false;
    property->mRGB = color;
    return CSSPropertyHelpers::dictionaryWithProperty(property);
}

QString CSSProperty_background_color::valueDescription() const
{
    if (mTransparent)
        return QStringLiteral("transparent");
    return CSSPropertyHelpers::descriptionForCSSRGBColor(mRGB);
}

// ---------------------------------------------------------------- image

void CSSProperty_background_image::resetToInitial()
{
    // A null mURI stands for «none», while an empty but non-null one is a URI that was given.
    // Tests must use isNull, not isEmpty, to keep the two apart.
    mURI = QString();
    mBaseURL = QUrl();
}

bool CSSProperty_background_image::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    if (scanner.skip_ident_IfEquals(u"none")) {
        resetToInitial();
        return true;
    }
    QString uri;
    if (!scanner.scan_uri(&uri))
        return false;
    // Only the text is stored. Parsing leaves mBaseURL alone; it is supplied through setBaseURL.
    mURI = uri;
    return true;
}

void CSSProperty_background_image::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *image = dynamic_cast<const CSSProperty_background_image *>(&other)) {
        mURI = image->mURI;
        mBaseURL = image->mBaseURL;
    }
}

QUrl CSSProperty_background_image::backgroundImageURL() const
{
    if (mURI.isNull())
        return QUrl();
    // An empty result has two meanings: no image, or a URI that could not be made into a URL.
    return standardizedURLForString(mURI).value_or(QUrl());
}

void CSSProperty_background_image::setBaseURL(const QUrl &url)
{
    // Without an image the given URL is dropped, so mURI has to be set before this is called.
    mBaseURL = mURI.isNull() ? QUrl() : url;
}

std::optional<CSSPropertyDictionary>
CSSProperty_background_image::propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *element,
                                                                             const QString &name)
{
    if (!takesBackgroundAttributes(element))
        return std::nullopt;
    // Present but empty gives an empty URI, not none.
    const QString text = element->attributeForKey(u"background");
    if (text.isNull())
        return std::nullopt;
    auto property = CSSPropertyHelpers::freshProperty<CSSProperty_background_image>(name, kCSSOriginHTMLAttribute);
    if (!property)
        return std::nullopt;
    // The order matters: setBaseURL would discard the base URL while mURI is still null.
    property->mURI = text;
    property->setBaseURL(CSSPropertyHelpers::baseURLOfElement(element));
    return CSSPropertyHelpers::dictionaryWithProperty(property);
}

QString CSSProperty_background_image::valueDescription() const
{
    if (mURI.isNull())
        return QStringLiteral("none");
    // This shows the URL made from mURI, not the text as written, so a URI that can't be turned
    // into one appears as «url()».
    return QStringLiteral("url(%1)").arg(backgroundImageURL().toString());
}

// ---------------------------------------------------------------- position

void CSSProperty_background_position::resetToInitial()
{
    mAcross = k0Percent;
    mDown = k0Percent;
}

bool CSSProperty_background_position::validNumber(const SCSSNumber &number)
{
    switch (number.type) {
    case SCSSNumber::kPercentage:
    case SCSSNumber::kEm:
    case SCSSNumber::kEx:
    case SCSSNumber::kPixels: return true;
    // A bare number passes only if it is zero: «0» is accepted and «5» is refused, as are angles,
    // times and unknown units.
    default: return number.IsAbsoluteLength();
    }
}

// Reads either lengths and percentages, across before down, or one or two keywords in either
// order. A first number settles which form is used.
bool CSSProperty_background_position::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    SCSSNumber number;
    if (scanner.scanNumber(&number, true)) {
        if (!validNumber(number))
            return false;
        mAcross = number;
        scanner.skipWhitespace();
        SCSSNumber down;
        if (scanner.scanNumber(&down, true) && validNumber(down))
            mDown = down;
        else
            mDown = k50Percent;
        return true;
    }

    // From here the old value is gone. If the parse fails, the fields may stay invalid, so the
    // object should not be used as a value.
    mAcross = SCSSNumber::invalid();
    mDown = SCSSNumber::invalid();
    bool acrossSet = false;
    bool downSet = false;
    bool centerFirst = false;
    for (int i = 0; i < 2; ++i) {
        scanner.skipWhitespace();
        QString keyword;
        if (!scanner.scan_ident(&keyword))
            break;
        if (keyword == u"left" || keyword == u"right") {
            // Two words for the same axis, such as «left right» or «top top», make the whole value
            // fail.
            if (acrossSet)
                return false;
            mAcross = keyword == u"left" ? k0Percent : k100Percent;
            acrossSet = true;
        } else if (keyword == u"top" || keyword == u"bottom") {
            if (downSet)
                return false;
            mDown = keyword == u"top" ? k0Percent : k100Percent;
            downSet = true;
        } else if (keyword == u"center") {
            // Only a leading «center» needs remembering. When it comes second, the first word has
            // already set an axis or was «center» itself.
            if (i == 0)
                centerFirst = true;
        } else {
            break;
        }
    }
    if (!acrossSet && !downSet && !centerFirst)
        return false;
    // An axis that no word named is centred: «top» gives 50% across and 0% down, «center left»
    // gives 0% across and 50% down, and «center» alone gives 50% for both.
    if (!acrossSet)
        mAcross = k50Percent;
    if (!downSet)
        mDown = k50Percent;
    return true;
}

void CSSProperty_background_position::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *position = dynamic_cast<const CSSProperty_background_position *>(&other)) {
        mAcross = position->mAcross;
        mDown = position->mDown;
    }
}

bool CSSProperty_background_position::mightNeedComputing() const
{
    // Only em and ex depend on the font size. Pixels are final, and percentages are kept as
    // fractions.
    const auto relative = [](const SCSSNumber &n) { return n.type == SCSSNumber::kEm || n.type == SCSSNumber::kEx; };
    return relative(mAcross) || relative(mDown);
}

QStringList CSSProperty_background_position::keysOfSiblingPropertiesNeededToCompute() const
{
    // Computing reads font-size from the sibling dictionary, so it is named here as a dependency;
    // without it the lengths would resolve against the fallback size.
    return CSSPropertyHelpers::fontSizeKeys();
}

// Leaves this property unchanged and returns it when nothing is relative; otherwise the result is
// a new property with the same name and origin. The object must be owned by a shared_ptr, because
// shared_from_this throws otherwise.
CSSPropertyRef
CSSProperty_background_position::computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                                       const CSSPropertyDictionary *) const
{
    if (!mightNeedComputing())
        return shared_from_this();
    auto computed = CSSPropertyHelpers::freshPropertyLike<CSSProperty_background_position>(*this);
    if (!computed)
        return shared_from_this();
    // One font size serves both axes: at 20 pixels, «2em 1em» becomes 40px across and 20px down.
    const double fontSize = CSSPropertyHelpers::resolvedFontSizeForComputedProperties(siblingProperties);
    computed->mAcross = CSSPropertyDimension::numberInPixels(mAcross, fontSize);
    computed->mDown = CSSPropertyDimension::numberInPixels(mDown, fontSize);
    return computed;
}

QString CSSProperty_background_position::valueDescription() const
{
    return QStringLiteral("%1 %2").arg(CSSPropertyHelpers::descriptionForCSSNumber(mAcross),
                                       CSSPropertyHelpers::descriptionForCSSNumber(mDown));
}

// ---------------------------------------------------------------- repeat

bool CSSProperty_background_repeat::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // Both axes are switched on before anything is read, so the keywords below only have to switch
    // axes off. A failed parse therefore also leaves plain «repeat» behind.
    mRepeatX = mRepeatY = true;
    QString keyword;
    if (!scanner.scan_ident(&keyword))
        return false;
    if (keyword == u"repeat")
        return true;
    if (keyword == u"repeat-x") {
        // Repeating along x means switching off y, and the other way round for «repeat-y».
        mRepeatY = false;
        return true;
    }
    if (keyword == u"repeat-y") {
        mRepeatX = false;
        return true;
    }
    if (keyword == u"no-repeat") {
        mRepeatX = mRepeatY = false;
        return true;
    }
    return false;
}

void CSSProperty_background_repeat::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *repeat = dynamic_cast<const CSSProperty_background_repeat *>(&other)) {
        mRepeatX = repeat->mRepeatX;
        mRepeatY = repeat->mRepeatY;
    }
}

QString CSSProperty_background_repeat::valueDescription() const
{
    // The four combinations of the two flags map back to the four keywords, so the text reads in
    // again as the same value.
    if (mRepeatX && mRepeatY)
        return QStringLiteral("repeat");
    if (mRepeatX)
        return QStringLiteral("repeat-x");
    if (mRepeatY)
        return QStringLiteral("repeat-y");
    return QStringLiteral("no-repeat");
}

// Makes the six classes findable by class name. A new background longhand needs a line here, a
// place in the shorthand's names if it belongs there, and its property name in
// registerCSSPropertyFamilyNames.
void registerCSSBackgroundPropertyClasses()
{
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_background>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_background_attachment>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_background_color>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_background_image>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_background_position>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_background_repeat>());
}

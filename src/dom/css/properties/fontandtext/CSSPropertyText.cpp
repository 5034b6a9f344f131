/*
 * Parses, copies, computes and describes the values of the text properties. A value comes from a
 * CSSScanner, or from an "align" or "dir" attribute that yields a fresh property of HTML-attribute
 * origin. Computing then settles whatever depends on other properties: decorations unite with the
 * parent's, an initial alignment follows the direction, and font-relative lengths become pixels.
 * It leaves the receiver unchanged, returning the same object when there is nothing to settle and
 * a fresh one otherwise. The keyword tables serve both ways, for parsing and for turning a code
 * back into text.
 */
#include "dom/css/properties/fontandtext/CSSPropertyText.h"

#include "dom/css/CSSPropertyClass.h"
#include "dom/css/CSSScanner.h"
#include "dom/css/MQCSSColor.h"
#include "dom/css/properties/CSSPropertyHelpers.h"
#include "dom/css/properties/fontandtext/CSSPropertyFont.h"
#include "dom/html/nodes/HTMLElementNode.h"

namespace {

// Searches a keyword table backwards, from code to keyword. QHash has no fixed iteration order, so
// taking the smallest match also keeps the result the same from run to run. A code with no keyword
// gives "UNKNOWN".
QString keywordForCode(const QHash<QString, int> &table, int code)
{
    QString found;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        // The smallest keyword of a code, so that synonyms describe alike.
        if (it.value() == code && (found.isNull() || it.key() < found))
            found = it.key();
    }
    return found.isNull() ? QStringLiteral("UNKNOWN") : found;
}

// Each code except none is a separate bit, so that several decorations fit in one integer:
// "underline line-through" is 1 | 4 = 5. A new keyword needs the next free power of two.
const QHash<QString, int> &decorationKeywords()
{
    static const QHash<QString, int> table{{QStringLiteral("none"), 0},
                                           {QStringLiteral("underline"), 1},
                                           {QStringLiteral("overline"), 2},
                                           {QStringLiteral("line-through"), 4},
                                           {QStringLiteral("blink"), 8}};
    return table;
}

const QHash<QString, int> &transformKeywords()
{
    static const QHash<QString, int> table{{QStringLiteral("none"), 0},
                                           {QStringLiteral("capitalize"), 1},
                                           {QStringLiteral("uppercase"), 2},
                                           {QStringLiteral("lowercase"), 3}};
    return table;
}

const QHash<QString, int> &whiteSpaceKeywords()
{
    static const QHash<QString, int> table{{QStringLiteral("normal"), 0},
                                           {QStringLiteral("pre"), 1},
                                           {QStringLiteral("nowrap"), 2},
                                           {QStringLiteral("pre-wrap"), 3},
                                           {QStringLiteral("pre-line"), 4}};
    return table;
}

// The codes are stored directly as the kind of a vertical-align value, so they must agree with the
// kinds in SCSSVerticalAlignInfo and stay clear of kLength.
const QHash<QString, int> &verticalAlignKeywords()
{
    static const QHash<QString, int> table{{QStringLiteral("baseline"), 0}, {QStringLiteral("sub"), 1},
                                           {QStringLiteral("super"), 2},    {QStringLiteral("top"), 3},
                                           {QStringLiteral("text-top"), 4}, {QStringLiteral("middle"), 5},
                                           {QStringLiteral("bottom"), 6},   {QStringLiteral("text-bottom"), 7}};
    return table;
}

// The names below are built once, on first use, and shared by the lists of needed siblings and the
// lookups, so that both use the same spelling.
const QString &textDecorationName()
{
    static const QString name = QStringLiteral("text-decoration");
    return name;
}

const QString &directionName()
{
    static const QString name = QStringLiteral("direction");
    return name;
}

const QString &colorName()
{
    static const QString name = QStringLiteral("color");
    return name;
}

const QString &lineHeightName()
{
    static const QString name = QStringLiteral("line-height");
    return name;
}

} // namespace

// ---------------------------------------------------------------- text-decoration

bool CSSProperty_text_decoration::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // Bits are gathered locally and stored only at the end, so a declaration that fails leaves the
    // old value in place.
    quint32 bits = 0;
    bool any = false;
    for (;;) {
        scanner.skipWhitespace();
        QString keyword;
        // Remembered so that the loop can tell whether the scan moved on.
        const qsizetype before = scanner.scanLocation();
        if (!scanner.scan_ident(&keyword))
            break;
        const auto it = decorationKeywords().constFind(keyword);
        // One unknown keyword rejects the whole declaration, even after valid ones.
        if (it == decorationKeywords().constEnd())
            return false;
        if (it.value() == 0) {
            // «none» alone is the empty set; after another keyword it is an error.
            if (any)
                return false;
            any = true;
            // Nothing after "none" is read here; the scanner is left just behind it.
            break;
        }
        bits |= quint32(it.value());
        any = true;
        // Guards against an endless loop should a scan succeed without consuming anything.
        if (scanner.scanLocation() == before)
            break;
    }
    // Tells "none", which is valid with no bits set, from input that held no keyword at all.
    if (!any)
        return false;
    mTextDecoration = bits;
    return true;
}

// A property of another class leaves this one untouched, as in the other setSpecificsFrom()
// methods here.
void CSSProperty_text_decoration::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *decoration = dynamic_cast<const CSSProperty_text_decoration *>(&other))
        mTextDecoration = decoration->mTextDecoration;
}

// Adds the parent's decorations to its own, so a decoration carries down to descendants. With a
// parent underline (1) and an own line-through (4) the result is 5. It follows that "none" on a
// child does not remove what the parent draws.
CSSPropertyRef CSSProperty_text_decoration::computedPropertyWithSiblingProperties(const CSSPropertyDictionary &,
                                                                                  const CSSPropertyDictionary *parentProperties) const
{
    quint32 parentBits = 0;
    if (const auto *parent =
            CSSPropertyHelpers::propertyOfClass<CSSProperty_text_decoration>(parentProperties, textDecorationName()))
        parentBits = parent->mTextDecoration;
    const quint32 united = parentBits | mTextDecoration;
    // The parent adds no new bit, so this object already is the computed value and no copy is
    // made.
    if (united == mTextDecoration)
        return shared_from_this();
    auto computed = CSSPropertyHelpers::freshPropertyLike<CSSProperty_text_decoration>(*this);
    // Without a fresh object the uncomputed property is returned, so callers still get a usable
    // reference.
    if (!computed)
        return shared_from_this();
    computed->mTextDecoration = united;
    return computed;
}

QString CSSProperty_text_decoration::valueDescription() const
{
    if (mTextDecoration == 0)
        return QStringLiteral("none");
    // The parts follow a fixed order, whatever the order in the source text: "blink underline" is
    // described as "underline blink".
    QStringList parts;
    if (mTextDecoration & kUnderline)
        parts << QStringLiteral("underline");
    if (mTextDecoration & kOverline)
        parts << QStringLiteral("overline");
    if (mTextDecoration & kLineThrough)
        parts << QStringLiteral("line-through");
    if (mTextDecoration & kBlink)
        parts << QStringLiteral("blink");
    return parts.join(u' ');
}

// ---------------------------------------------------------------- text-transform

bool CSSProperty_text_transform::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // The scan writes the code straight into the member, and its result is the result of the
    // parse.
    return scanner.scan_ident_FromDictionary(&transformKeywords(), &mTextTransform);
}

void CSSProperty_text_transform::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *transform = dynamic_cast<const CSSProperty_text_transform *>(&other))
        mTextTransform = transform->mTextTransform;
}

QString CSSProperty_text_transform::valueDescription() const
{
    return keywordForCode(transformKeywords(), mTextTransform);
}

// ---------------------------------------------------------------- text-align

const QHash<QString, int> &CSSProperty_text_align::mappingDictionary()
{
    static const QHash<QString, int> table{{QStringLiteral("left"), kLeft},
                                           {QStringLiteral("right"), kRight},
                                           {QStringLiteral("center"), kCenter},
                                           {QStringLiteral("justify"), kJustify},
                                           {QStringLiteral("marlquist-left"), kMarlquistLeft},
                                           {QStringLiteral("marlquist-right"), kMarlquistRight},
                                           {QStringLiteral("marlquist-center"), kMarlquistCenter}};
    return table;
}

// A table does not take its alignment from its surroundings by itself. A null element is treated
// as one that inherits.
bool CSSProperty_text_align::implicitlyInheritedForElement(const HTMLElementNode *element)
{
    return !element || element->elementKind() != EHTMLElement_TABLE;
}

void CSSProperty_text_align::resetToInitial()
{
    // Marks the alignment as not chosen by anyone. kLeft is then only a starting point, and
    // computing replaces it with the side that the direction asks for.
    mIsOrWasInheritedFromInitial = true;
    mTextAlign = kLeft;
}

bool CSSProperty_text_align::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // A parsed alignment is an explicit choice, so the direction must no longer override it.
    mIsOrWasInheritedFromInitial = false;
    return scanner.scan_ident_FromDictionary(&mappingDictionary(), &mTextAlign);
}

void CSSProperty_text_align::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *align = dynamic_cast<const CSSProperty_text_align *>(&other)) {
        // The flag travels with the code. Otherwise a copy of an initial value would look like an
        // explicit "left" and would stay left in right-to-left text.
        mIsOrWasInheritedFromInitial = align->mIsOrWasInheritedFromInitial;
        mTextAlign = align->mTextAlign;
    }
}

// Folds the marlquist- alignments onto the plain ones, since they differ only in what they mean
// for nested tables. A code outside the list gives 4.
int CSSProperty_text_align::nsTextAlignment() const
{
    switch (mTextAlign) {
    case kLeft:
    case kMarlquistLeft: return 0;
    case kRight:
    case kMarlquistRight: return 1;
    case kCenter:
    case kMarlquistCenter: return 2;
    case kJustify: return 3;
    default: return 4;
    }
}

std::optional<CSSPropertyDictionary>
CSSProperty_text_align::propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *element,
                                                                       const QString &name)
{
    if (!element)
        return std::nullopt;
    const qint32 kind = element->elementKind();
    // These three elements also place the tables inside them, and get the marlquist- form further
    // down.
    const bool ownAlignment = kind == EHTMLElement_DIV || kind == EHTMLElement_TD || kind == EHTMLElement_TR;
    // CENTER, P and the headings take the plain alignment. The range test needs the codes of H1 to
    // H6 to be consecutive.
    if (!ownAlignment && kind != EHTMLElement_CENTER && kind != EHTMLElement_P
        && !(kind >= EHTMLElement_H1 && kind <= EHTMLElement_H6))
        return std::nullopt;
    const QString text = element->attributeForKey(u"align");
    // Tests for null and not for empty: an empty string goes on to the parser like any other text.
    if (text.isNull())
        return std::nullopt;
    auto align = CSSPropertyHelpers::freshProperty<CSSProperty_text_align>(name, kCSSOriginHTMLAttribute);
    if (!align)
        return std::nullopt;
    CSSScanner scanner(text);
    // Attribute text goes through the same parser as a style sheet value, which also clears the
    // initial-value flag. Text it rejects produces no property at all.
    if (!align->parseSpecificsWithScannerSelf(scanner))
        return std::nullopt;
    // Keeps the text as the attribute gave it; the code may still be changed below.
    align->setValueString(text);
    // An alignment from HTML also places nested tables.
    if (ownAlignment && align->mTextAlign >= kLeft && align->mTextAlign <= kCenter && align->mTextAlign != kJustify)
        align->mTextAlign += kMarlquistLeft;
    return CSSPropertyHelpers::dictionaryWithProperty(align);
}

QStringList CSSProperty_text_align::keysOfSiblingPropertiesNeededToCompute() const
{
    // Must name each sibling that the computation below looks up.
    static const QStringList keys{directionName()};
    return keys;
}

// Only a value that goes back to the initial one is changed here. With direction "rtl" it becomes
// kRight, and with "ltr" or no direction property it becomes kLeft.
CSSPropertyRef CSSProperty_text_align::computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                                             const CSSPropertyDictionary *) const
{
    if (!mIsOrWasInheritedFromInitial)
        return shared_from_this();
    const auto *direction = CSSPropertyHelpers::propertyOfClass<CSSProperty_direction>(&siblingProperties, directionName());
    const int code = direction && direction->rightToLeft() ? kRight : kLeft;
    // Already the alignment the direction asks for: an equal value.
    if (code == mTextAlign)
        return shared_from_this();
    auto computed = CSSPropertyHelpers::freshPropertyLike<CSSProperty_text_align>(*this);
    if (!computed)
        return shared_from_this();
    computed->mTextAlign = code;
    return computed;
}

QString CSSProperty_text_align::valueDescription() const
{
    return keywordForCode(mappingDictionary(), mTextAlign);
}

// ---------------------------------------------------------------- white-space

bool CSSProperty_white_space::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // As with text-transform, the code goes directly into the member.
    return scanner.scan_ident_FromDictionary(&whiteSpaceKeywords(), &mWhitespace);
}

void CSSProperty_white_space::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *whiteSpace = dynamic_cast<const CSSProperty_white_space *>(&other))
        mWhitespace = whiteSpace->mWhitespace;
}

QString CSSProperty_white_space::valueDescription() const
{
    return keywordForCode(whiteSpaceKeywords(), mWhitespace);
}

// ---------------------------------------------------------------- direction

bool CSSProperty_direction::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // Only the two exact keywords are accepted; on anything else the previous direction stays.
    QString keyword;
    if (!scanner.scan_ident(&keyword))
        return false;
    if (keyword == u"ltr")
        mLeftToRight = true;
    else if (keyword == u"rtl")
        mLeftToRight = false;
    else
        return false;
    return true;
}

void CSSProperty_direction::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *direction = dynamic_cast<const CSSProperty_direction *>(&other))
        mLeftToRight = direction->mLeftToRight;
}

std::optional<CSSPropertyDictionary>
CSSProperty_direction::propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *element,
                                                                      const QString &name)
{
    if (!element)
        return std::nullopt;
    // These elements take no direction from a "dir" attribute, so they stop here before any
    // attribute is read.
    switch (element->elementKind()) {
    case EHTMLElement_APPLET:
    case EHTMLElement_BASE:
    case EHTMLElement_BASEFONT:
    case EHTMLElement_BR:
    case EHTMLElement_FRAME:
    case EHTMLElement_FRAMESET:
    case EHTMLElement_IFRAME:
    case EHTMLElement_PARAM:
    case EHTMLElement_SCRIPT: return std::nullopt;
    default: break;
    }
    // Saves the attribute lookup for the many elements that carry no attributes.
    if (element->attributes().isEmpty())
        return std::nullopt;
    // The value is lowercased first, so "RTL" works like "rtl". A missing attribute or another
    // value ends without a property.
    const QString dir = element->lowercaseAttributeForKey(u"dir");
    bool leftToRight;
    if (dir == u"ltr")
        leftToRight = true;
    else if (dir == u"rtl")
        leftToRight = false;
    else
        return std::nullopt;
    auto direction = CSSPropertyHelpers::freshProperty<CSSProperty_direction>(name, kCSSOriginHTMLAttribute);
    if (!direction)
        return std::nullopt;
    // Set directly, with no need for a scanner, because the text has already been matched above.
    direction->mLeftToRight = leftToRight;
    return CSSPropertyHelpers::dictionaryWithProperty(direction);
}

QString CSSProperty_direction::valueDescription() const
{
    return mLeftToRight ? QStringLiteral("ltr") : QStringLiteral("rtl");
}

// ---------------------------------------------------------------- vertical-align

bool CSSProperty_vertical_align::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    SCSSNumber number;
    // Numbers are tried before keywords. The keyword scan below starts wherever this one stops, so
    // it relies on a failed number scan consuming nothing.
    if (scanner.scanPercentageOrLength(&number, true)) {
        if (number.IsAbsoluteLength())
            number = SCSSNumber::make(SCSSNumber::kPixels, 0.0, true);
        mInfo.number = number;
        // Zero in any unit means no shift, so it is stored as the baseline. That also keeps values
        // such as 0em out of mightNeedComputing().
        mInfo.kind = number.value == 0.0 ? SCSSVerticalAlignInfo::kBaseline : SCSSVerticalAlignInfo::kLength;
        return true;
    }
    // Here the keyword code becomes the kind itself, and the stored number is not used.
    return scanner.scan_ident_FromDictionary(&verticalAlignKeywords(), &mInfo.kind);
}

void CSSProperty_vertical_align::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *align = dynamic_cast<const CSSProperty_vertical_align *>(&other))
        mInfo = align->mInfo;
}

QStringList CSSProperty_vertical_align::keysOfSiblingPropertiesNeededToCompute() const
{
    // Percentages are taken from the line height, em and ex from the font size.
    static const QStringList keys{QStringLiteral("font-size"), lineHeightName()};
    return keys;
}

// Keywords and lengths in other units are final as parsed. Only percentages, em and ex need a
// sibling to become pixels.
bool CSSProperty_vertical_align::mightNeedComputing() const
{
    return mInfo.kind == SCSSVerticalAlignInfo::kLength
        && (mInfo.number.type == SCSSNumber::kPercentage || mInfo.number.type == SCSSNumber::kEm
            || mInfo.number.type == SCSSNumber::kEx);
}

// Turns a relative shift into pixels. With a font size of 14, 1.5em gives 21 and 2ex gives 14.
CSSPropertyRef CSSProperty_vertical_align::computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                                                 const CSSPropertyDictionary *) const
{
    if (!mightNeedComputing())
        return shared_from_this();
    auto computed = CSSPropertyHelpers::freshPropertyLike<CSSProperty_vertical_align>(*this);
    if (!computed)
        return shared_from_this();
    double value;
    if (mInfo.number.type == SCSSNumber::kPercentage) {
        const auto *lineHeight =
            CSSPropertyHelpers::propertyOfClass<CSSProperty_line_height>(&siblingProperties, lineHeightName());
        // No font size is handed over, so the sibling line height must already be settled. With no
        // line-height property the shift is 0.
        value = mInfo.number.value * (lineHeight ? lineHeight->resolvedLineHeight() : 0.0);
    } else {
        const double fontSize = CSSPropertyHelpers::resolvedFontSizeForComputedProperties(siblingProperties);
        // An ex counts as half an em, whatever the actual font.
        value = mInfo.number.value * fontSize * (mInfo.number.type == SCSSNumber::kEx ? 0.5 : 1.0);
    }
    // The result is a pixel length, so mightNeedComputing() is false for it and a second pass
    // would return it unchanged.
    computed->mInfo.kind = SCSSVerticalAlignInfo::kLength;
    computed->mInfo.number = SCSSNumber::make(SCSSNumber::kPixels, value, false);
    return computed;
}

QString CSSProperty_vertical_align::valueDescription() const
{
    if (mInfo.kind == SCSSVerticalAlignInfo::kLength)
        return CSSPropertyHelpers::descriptionForCSSNumber(mInfo.number);
    // Keeps codes outside the known kinds away from the table lookup.
    if (mInfo.kind < 0 || mInfo.kind > SCSSVerticalAlignInfo::kLength)
        return QStringLiteral("UNKNOWN");
    return keywordForCode(verticalAlignKeywords(), mInfo.kind);
}

// ---------------------------------------------------------------- shadows

std::optional<CSSShadow> CSSShadow::initWithScanner(CSSScanner &scanner)
{
    CSSShadow shadow;
    SCSSRGBColor color;
    scanner.skipWhitespace();
    if (scanner.scan_color_IntoRGB(&color))
        shadow.mColor = color;
    scanner.skipWhitespace();
    if (!scanner.scanLength(&shadow.mHOffset, true))
        return std::nullopt;
    scanner.skipWhitespace();
    if (!scanner.scanLength(&shadow.mVOffset, true))
        return std::nullopt;
    scanner.skipWhitespace();
    // A missing blur becomes 0 pixels, which keeps it from making the shadow need computing.
    if (!scanner.scanLength(&shadow.mBlurRadius, false))
        shadow.mBlurRadius = SCSSNumber::make(SCSSNumber::kPixels, 0.0, true);
    scanner.skipWhitespace();
    // Skipped when a colour came first. In "red 1px 1px blue" the second colour therefore stays
    // unread, and the check below rejects the shadow.
    if (!shadow.mColor && scanner.scan_color_IntoRGB(&color))
        shadow.mColor = color;
    scanner.skipWhitespace();
    // A shadow must be followed by the end, by the comma before the next one, or by the "!" that
    // starts a priority such as !important.
    if (!scanner.isAtEnd() && scanner.peekCharacter() != u',' && scanner.peekCharacter() != u'!')
        return std::nullopt;
    return shadow;
}

// Builds a shadow that is already settled: it has a colour and all its lengths are in pixels, so
// mightNeedComputing() is false for it.
CSSShadow CSSShadow::initWithColor(const SCSSRGBColor &color, double hOffsetInPixels, double vOffsetInPixels,
                                   double blurRadiusInPixels)
{
    CSSShadow shadow;
    shadow.mColor = color;
    shadow.mHOffset = SCSSNumber::make(SCSSNumber::kPixels, hOffsetInPixels, false);
    shadow.mVOffset = SCSSNumber::make(SCSSNumber::kPixels, vOffsetInPixels, false);
    shadow.mBlurRadius = SCSSNumber::make(SCSSNumber::kPixels, blurRadiusInPixels, false);
    return shadow;
}

// A shadow without its own colour needs the text colour of the element, and a length in another
// unit has to be converted.
bool CSSShadow::mightNeedComputing() const
{
    return !mColor || mHOffset.type != SCSSNumber::kPixels || mVOffset.type != SCSSNumber::kPixels
        || mBlurRadius.type != SCSSNumber::kPixels;
}

QString CSSShadow::description() const
{
    QString text = QStringLiteral("%1 %2").arg(CSSPropertyHelpers::descriptionForCSSNumber(mHOffset),
                                               CSSPropertyHelpers::descriptionForCSSNumber(mVOffset));
    // A zero blur is left out, so "1px 1px 0" and "1px 1px" are described alike.
    if (mBlurRadius.value != 0.0)
        text += u' ' + CSSPropertyHelpers::descriptionForCSSNumber(mBlurRadius);
    if (mColor)
        text += u' ' + CSSPropertyHelpers::descriptionForCSSRGBColor(*mColor);
    return text;
}

// Collects shadows separated by commas. The list is built aside and moved into the member only
// when it holds at least one shadow, so a failed parse keeps the old value.
bool CSSProperty_text_shadow::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    QList<CSSShadow> shadows;
    for (;;) {
        scanner.skipWhitespace();
        const qsizetype before = scanner.scanLocation();
        std::optional<CSSShadow> shadow = CSSShadow::initWithScanner(scanner);
        if (!shadow)
            break;
        shadows.append(*shadow);
        // Goes on only after a comma; the location check ends the loop if nothing was consumed.
        if (scanner.isAtEnd() || scanner.peekCharacter() != u',' || scanner.scanLocation() == before)
            break;
        scanner.skipCharacter();
    }
    if (shadows.isEmpty())
        return false;
    mShadows = std::move(shadows);
    return true;
}

void CSSProperty_text_shadow::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *shadow = dynamic_cast<const CSSProperty_text_shadow *>(&other))
        mShadows = shadow->mShadows;
}

// Converts the first shadow alone. The lengths are taken as plain numbers with their unit ignored,
// so this is to be called on the computed property.
std::optional<CSSPlatformShadow> CSSProperty_text_shadow::nsShadow() const
{
    if (mShadows.isEmpty())
        return std::nullopt;
    const CSSShadow &first = mShadows.first();
    CSSPlatformShadow shadow;
    // A shadow without a colour leaves the colour of the platform shadow at its default.
    if (first.color())
        shadow.color = MQCSSColor::calibratedColorWithSCSSRGBColor(*first.color());
    // CSS counts a positive vertical offset downwards, and the sign is turned here for an axis
    // that points up: an offset of 3px becomes -3.
    shadow.offset = QPointF(float(first.hOffset().value), -float(first.vOffset().value));
    shadow.blurRadius = float(first.blurRadius().value);
    return shadow;
}

QStringList CSSProperty_text_shadow::keysOfSiblingPropertiesNeededToCompute() const
{
    // The font size converts em and ex, and the text colour fills in for a missing shadow colour.
    static const QStringList keys{QStringLiteral("font-size"), colorName()};
    return keys;
}

bool CSSProperty_text_shadow::mightNeedComputing() const
{
    // Looks at the first shadow only, the same one that computing and nsShadow() use.
    return !mShadows.isEmpty() && mShadows.first().mightNeedComputing();
}

CSSPropertyRef CSSProperty_text_shadow::computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                                              const CSSPropertyDictionary *) const
{
    if (!mightNeedComputing())
        return shared_from_this();
    auto computed = CSSPropertyHelpers::freshPropertyLike<CSSProperty_text_shadow>(*this);
    if (!computed)
        return shared_from_this();
    const CSSShadow &first = mShadows.first();
    // The shadow's own colour wins, then the text colour of the element, and black remains if
    // neither is there.
    SCSSRGBColor color{0, 0, 0};
    if (first.color())
        color = *first.color();
    else if (const auto *text = CSSPropertyHelpers::propertyOfClass<CSSProperty_color>(&siblingProperties, colorName()))
        color = text->textColor();
    const double fontSize = CSSPropertyHelpers::resolvedFontSizeForComputedProperties(siblingProperties);
    // With a font size of 14, 0.5em becomes 7 and so does 1ex.
    const auto inPixels = [fontSize](const SCSSNumber &n) {
        double value = n.value;
        if (n.type == SCSSNumber::kEm)
            value *= fontSize;
        else if (n.type == SCSSNumber::kEx)
            value *= fontSize * 0.5;
        // The detour through float rounds to single precision, the same precision that nsShadow()
        // uses.
        return double(float(value));
    };
    // The computed value holds just the one settled shadow; later entries of the list are not
    // carried over.
    computed->mShadows = {CSSShadow::initWithColor(color, inPixels(first.hOffset()), inPixels(first.vOffset()),
                                                   inPixels(first.blurRadius()))};
    return computed;
}

// Shadows appear in source order, separated by commas as in the parsed syntax.
QString CSSProperty_text_shadow::valueDescription() const
{
    if (mShadows.isEmpty())
        return QStringLiteral("none");
    QStringList parts;
    for (const CSSShadow &shadow : mShadows)
        parts << shadow.description();
    return parts.join(QStringLiteral(", "));
}

// Registers one class per call. A text property class that is added needs a line of its own here.
void registerCSSTextPropertyClasses()
{
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_text_decoration>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_text_transform>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_text_align>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_white_space>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_direction>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_vertical_align>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_text_indent>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_text_shadow>());
}

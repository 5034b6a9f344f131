/*
 * Parses, computes and describes the text colour and the font properties, and splits the font
 * shorthand into its parts. Values come from a scanner over style text or from attributes of FONT
 * and BODY elements. The computing methods then turn relative values into final ones with the help
 * of parent and sibling properties, returning the property itself when nothing has to change and a
 * fresh one otherwise. The order matters: font size builds on the default font size, and line
 * height builds on the computed font size. The last function registers the classes.
 */
#include "dom/css/properties/fontandtext/CSSPropertyFont.h"

#include "dom/css/CSSPropertyClass.h"
#include "dom/css/CSSScanner.h"
#include "dom/css/properties/CSSPropertyHelpers.h"
#include "dom/html/nodes/HTMLElementNode.h"
#include "dom/style/HTMLElementStyles.h"

#include <algorithm>

namespace {

const QString &fontSizeName()
{
    static const QString name = QStringLiteral("font-size");
    return name;
}

// Names the property that says how large "medium" is. The lookup and the list of needed siblings
// both use this function, so they cannot come to name different properties.
const QString &defaultFontSizeName()
{
    static const QString name = QStringLiteral("-marlquist-default-font-size");
    return name;
}

const QString &fontWeightName()
{
    static const QString name = QStringLiteral("font-weight");
    return name;
}

// The position in this list is the number kept in mInfo.absolute, so the order must match the
// columns of the scale table: "medium" is 3 in both. Index 7 has no keyword and comes only from a
// FONT size.
const char *const kAbsoluteSizeKeywords[] = {"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large"};

} // namespace

// ---------------------------------------------------------------- color

bool CSSProperty_color::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    return scanner.scan_color_IntoRGB(&mRGB);
}

void CSSProperty_color::setSpecificsFrom(const CSSProperty &other)
{
    // A property of another class is ignored and the present colour stays.
    if (const auto *color = dynamic_cast<const CSSProperty_color *>(&other))
        mRGB = color->mRGB;
}

std::optional<CSSPropertyDictionary>
CSSProperty_color::propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *element, const QString &name)
{
    if (!element)
        return std::nullopt;
    // The attribute depends on the element: FONT has "color", BODY has "text". Other elements give
    // no colour here.
    QString text;
    if (element->elementKind() == EHTMLElement_FONT)
        text = element->attributeForKey(u"color");
    else if (element->elementKind() == EHTMLElement_BODY)
        text = element->attributeForKey(u"text");
    else
        return std::nullopt;
    // Only a null string stops here; an attribute that is present but empty still goes to the
    // parser, which decides.
    if (text.isNull())
        return std::nullopt;
    CSSPropertyRef color = CSSProperty::propertyWithName(name, text, kCSSOriginHTMLAttribute);
    if (!color)
        return std::nullopt;
    return CSSPropertyHelpers::dictionaryWithProperty(color);
}

CSSPropertyRef CSSProperty_color::computedPropertyForElement(const HTMLElementNode *element,
                                                             const CSSPropertyDictionary &,
                                                             const CSSPropertyDictionary *) const
{
    if (!mightNeedComputing())
        return shared_from_this();
    // The method is const and the specified property may be shared, so the result goes into a
    // fresh object.
    auto computed = CSSPropertyHelpers::freshPropertyLike<CSSProperty_color>(*this);
    if (!computed)
        return shared_from_this();
    // The search starts at the parent, so a BODY never asks for its own computed style while that
    // style is still being made.
    const HTMLElementNode *parent = element ? element->parentElement() : nullptr;
    if (const HTMLElementNode *body = parent ? parent->ancestorElementOfKind(EHTMLElement_BODY) : nullptr) {
        // The BODY is an ancestor, so its computed style is already made.
        const CSSPropertyDictionaryRef bodyProperties = HTMLElementStyles::computedCSSProperties(body);
        // If the BODY's colour is still the marker kMetaColor_BODYColor, black takes its place, so
        // the marker is not handed down as if it were a real colour. With no BODY above, or no
        // colour on it, the fresh property keeps the colour it started with.
        if (const auto *bodyColor = CSSPropertyHelpers::propertyOfClass<CSSProperty_color>(
                bodyProperties.get(), name()))
            computed->mRGB = bodyColor->mRGB == kMetaColor_BODYColor ? kCSSRGBColor_Black : bodyColor->mRGB;
    }
    return computed;
}

QString CSSProperty_color::valueDescription() const
{
    return CSSPropertyHelpers::descriptionForCSSRGBColor(mRGB);
}

// ---------------------------------------------------------------- font-family

const MQCharacterSet &CSSFontFamily::characterSet_FontFamily_Terminators()
{
    // The comma ends one family; the exclamation mark ends the list, so that «!important» is left
    // for the caller to read.
    static const MQCharacterSet set = MQCharacterSet::fromString(u",!");
    return set;
}

std::optional<CSSFontFamily> CSSFontFamily::initWithScanner(CSSScanner &scanner)
{
    // Derived from the same terminators that the scan below receives. The two sets must agree, or
    // the scan would run past a terminator or stop too early.
    static const MQCharacterSet passThru =
        CSSScanner::passThruSetFor_nestableSectionUpToSet(&characterSet_FontFamily_Terminators());
    scanner.skipWhitespace();
    if (scanner.isAtEnd())
        return std::nullopt;
    const char16_t first = scanner.peekCharacter();
    if (first == u'"' || first == u'\'') {
        QString name;
        // An empty quoted name becomes an empty string that is not null, so a named family always
        // has a name object. If the string cannot be read, control falls through to the unquoted
        // reading below.
        if (scanner.scanStringContentsIntoString(&name))
            return CSSFontFamily(kNamed, name.isNull() ? QStringLiteral("") : name);
    }
    const qsizetype start = scanner.scanLocation();
    QString ident;
    // Generic names count only without quotes: «serif» is the generic family, while «"serif"» was
    // already returned above as a font of that name.
    if (scanner.scan_ident(&ident)) {
        static const QHash<QString, int> generics{{QStringLiteral("serif"), kSerif},
                                                  {QStringLiteral("sans-serif"), kSansSerif},
                                                  {QStringLiteral("cursive"), kCursive},
                                                  {QStringLiteral("fantasy"), kFantasy},
                                                  {QStringLiteral("monospace"), kMonospace}};
        const auto it = generics.constFind(ident);
        if (it != generics.constEnd())
            return CSSFontFamily(it.value(), QString());
        // The identifier was only the first word of a longer name. For «Times New Roman» it is
        // "Times", so the scanner goes back and the whole name is read below.
        scanner.setScanLocation(start);
    }
    QString name;
    // Takes everything up to a comma or exclamation mark, inner spaces included. From «Times New
    // Roman , serif» it gets the name with a trailing space, which the trim removes.
    scanner.scan_nestableSectionUpToSet(&characterSet_FontFamily_Terminators(), &passThru, &name);
    name = name.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return CSSFontFamily(kNamed, name);
}

QString CSSFontFamily::description() const
{
    switch (mGeneric) {
    case kSerif: return QStringLiteral("serif");
    case kSansSerif: return QStringLiteral("sans-serif");
    case kCursive: return QStringLiteral("cursive");
    case kFantasy: return QStringLiteral("fantasy");
    case kMonospace: return QStringLiteral("monospace");
    default: return QStringLiteral("\"%1\"").arg(mName);
    }
}

bool CSSProperty_font_family::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // Collected in a local list, so a value without a single family leaves mFamilies as it was.
    QList<CSSFontFamily> families;
    for (;;) {
        const qsizetype before = scanner.scanLocation();
        std::optional<CSSFontFamily> family = CSSFontFamily::initWithScanner(scanner);
        if (!family)
            break;
        families.append(*family);
        // White space may stand before the comma: «"A B" , serif» lists both.
        const qsizetype afterFamily = scanner.scanLocation();
        scanner.skipWhitespace();
        // Besides the end and a missing comma, a scanner that has not moved also ends the list,
        // which keeps the loop from running forever.
        if (scanner.isAtEnd() || scanner.peekCharacter() != u',' || scanner.scanLocation() == before) {
            // The white space was skipped only to look for a comma, so it is given back and the
            // scanner ends right behind the last family.
            scanner.setScanLocation(afterFamily);
            break;
        }
        scanner.skipCharacter();
    }
    if (families.isEmpty())
        return false;
    mFamilies = std::move(families);
    return true;
}

void CSSProperty_font_family::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *family = dynamic_cast<const CSSProperty_font_family *>(&other))
        mFamilies = family->mFamilies;
}

std::optional<CSSPropertyDictionary>
CSSProperty_font_family::propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *element,
                                                                        const QString &name)
{
    if (!element || element->elementKind() != EHTMLElement_FONT)
        return std::nullopt;
    const QString face = element->attributeForKey(u"face");
    if (face.isEmpty())
        return std::nullopt;
    auto family = CSSPropertyHelpers::freshProperty<CSSProperty_font_family>(name, kCSSOriginHTMLAttribute);
    if (!family)
        return std::nullopt;
    // This property is built by hand and not by propertyWithName(), so its text is set and its
    // scanner made here.
    family->setValueString(face);
    CSSScanner scanner(face);
    scanner.skipWhitespace();
    if (!family->parseSpecificsWithScanner(scanner))
        return std::nullopt;
    return CSSPropertyHelpers::dictionaryWithProperty(family);
}

QString CSSProperty_font_family::valueDescription() const
{
    // No list at all means that nothing was specified, which is different from a list with
    // entries; the initial description is used instead.
    if (!mFamilies)
        return initialDescription();
    QStringList parts;
    for (const CSSFontFamily &family : *mFamilies)
        parts << family.description();
    return parts.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------- font-size

void CSSProperty_font_size::resetToInitial()
{
    mInfo = SCSSFontSizeInfo();
    mInfo.kind = SCSSFontSizeInfo::kAbsolute;
    // Index 3 is "medium", whose scale is 1.0 in every row of the table.
    mInfo.absolute = 3;
}

bool CSSProperty_font_size::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // Cleared first, so that a refused value leaves the kind unset and not a mixture of old and
    // new fields. The return value at the end relies on this.
    mInfo = SCSSFontSizeInfo();
    SCSSNumber number;
    if (scanner.scanNumber(&number, true)) {
        // Written as a negated comparison so that a NaN is refused together with zero and negative
        // sizes.
        if (!(number.value > 0.0))
            return false;
        // A number without a unit is refused here. The font shorthand depends on that: in «700
        // 12px Arial» the 700 must fail as a size so that it can be tried as a weight.
        switch (number.type) {
        case SCSSNumber::kPercentage:
        case SCSSNumber::kPixels:
        case SCSSNumber::kEm:
        case SCSSNumber::kEx: break;
        default: return false;
        }
        mInfo.kind = SCSSFontSizeInfo::kNumber;
        mInfo.number = number;
        // Marks a size the style asked for in pixels; such a size is later exempt from the
        // minimum.
        mInfo.computedValueIsExplicit = number.type == SCSSNumber::kPixels;
        return true;
    }
    QString keyword;
    if (scanner.scan_ident(&keyword)) {
        if (keyword == u"smaller") {
            mInfo.kind = SCSSFontSizeInfo::kRelative;
            mInfo.relative = -1;
        } else if (keyword == u"larger") {
            mInfo.kind = SCSSFontSizeInfo::kRelative;
            mInfo.relative = 1;
        } else {
            // An unknown word matches nothing, leaves the kind unset and so makes the method
            // return false.
            for (int i = 0; i < 7; ++i) {
                if (keyword == QLatin1String(kAbsoluteSizeKeywords[i])) {
                    mInfo.kind = SCSSFontSizeInfo::kAbsolute;
                    mInfo.absolute = i;
                    break;
                }
            }
        }
    }
    return mInfo.kind != SCSSFontSizeInfo::kUnset;
}

void CSSProperty_font_size::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *size = dynamic_cast<const CSSProperty_font_size *>(&other))
        mInfo = size->mInfo;
}

double CSSProperty_font_size::resolvedFontSizePinningImplicitSizeTo(double minimum) const
{
    // A size that is not yet in pixels has no usable value, and 0 tells the caller so.
    if (mightNeedComputing())
        return 0.0;
    if (mInfo.computedValueIsExplicit)
        return mInfo.number.value;
    // Only implicit sizes are raised. With a minimum of 9, an implicit 7 becomes 9, while an
    // explicit 7 has already been returned unchanged.
    return std::max(mInfo.number.value, minimum);
}

double CSSProperty_font_size::mediumFontSizeFromComputedProperties(const CSSPropertyDictionary &properties)
{
    const auto *medium = CSSPropertyHelpers::propertyOfClass<CSSProperty_font_size>(&properties, defaultFontSizeName());
    // The default size counts only once it is in pixels, and is raised to the minimum for implicit
    // sizes. Without it the built-in medium size is used.
    if (medium && !medium->mightNeedComputing())
        return std::max(medium->mInfo.number.value, kCSSMinimumImplicitFontSize_WebKit);
    return kCSSDefaultMediumFontSize;
}

double CSSProperty_font_size::scaleForAbsoluteFontSize(int index, double mediumSize)
{
    // The row follows the medium size (up to 16, up to 32, above), the column is the absolute
    // index. With a medium of 16, "small" is index 2 and gives 0.8125 * 16 = 13 pixels; with 40 it
    // gives 0.89 * 40 = 35.6.
    static const double scales[3][8] = {
        {0.5625, 0.625, 0.8125, 1.0, 1.125, 1.5, 2.0, 3.0},
        {0.5938, 0.75, 0.875, 1.0, 1.1875, 1.5, 2.0, 3.0},
        {0.6, 0.75, 0.89, 1.0, 1.12, 1.5, 2.0, 3.0},
    };
    if (index < 0 || index > 7)
        return 1.0;
    const int column = mediumSize <= 16.0 ? 0 : mediumSize <= 32.0 ? 1 : 2;
    return scales[column][index];
}

std::optional<CSSPropertyDictionary>
CSSProperty_font_size::propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *element,
                                                                      const QString &name)
{
    if (!element || element->elementKind() != EHTMLElement_FONT)
        return std::nullopt;
    const QString size = element->attributeForKey(u"size");
    if (size.isEmpty())
        return std::nullopt;
    // «+2», «-1», «5»: nothing is skipped, so a leading space gives nothing.
    qsizetype at = 0;
    // Zero means that no sign was written and the number is an absolute size; with a sign it is a
    // step from size 3.
    int sign = 0;
    if (size.at(0) == u'+' || size.at(0) == u'-') {
        sign = size.at(0) == u'+' ? 1 : -1;
        ++at;
    }
    qint64 integer = 0;
    const qsizetype digitsStart = at;
    while (at < size.size() && size.at(at) >= u'0' && size.at(at) <= u'9') {
        // Capped at every digit, so even a very long row of digits cannot overflow. The cap is far
        // above 7, so it does not change the clamped result. Characters after the digits are
        // ignored: «5px» reads as 5.
        integer = std::min<qint64>(integer * 10 + (size.at(at).unicode() - u'0'), 1000000);
        ++at;
    }
    if (at == digitsStart)
        return std::nullopt;
    // «+2» gives 3 + 2 = 5 and «-1» gives 2. Results outside the range are pulled in, so «-5»
    // gives -2 and then 1, and «10» gives 7.
    qint64 index = sign ? 3 + sign * integer : integer;
    index = std::clamp<qint64>(index, 1, 7);
    auto property = CSSPropertyHelpers::freshProperty<CSSProperty_font_size>(name, kCSSOriginHTMLAttribute);
    if (!property)
        return std::nullopt;
    property->mInfo.kind = SCSSFontSizeInfo::kAbsolute;
    property->mInfo.absolute = int(index);
    return CSSPropertyHelpers::dictionaryWithProperty(property);
}

QStringList CSSProperty_font_size::keysOfSiblingPropertiesNeededToCompute() const
{
    // Tells the computing code which sibling mediumFontSizeFromComputedProperties() will look up.
    static const QStringList keys{defaultFontSizeName()};
    return keys;
}

bool CSSProperty_font_size::mightNeedComputing() const
{
    // Only a pixel number is final. Keywords, relative sizes, other units and an unset value all
    // still need work.
    return !(mInfo.kind == SCSSFontSizeInfo::kNumber && mInfo.number.type == SCSSNumber::kPixels);
}

CSSPropertyRef CSSProperty_font_size::computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                                            const CSSPropertyDictionary *parentProperties) const
{
    if (!mightNeedComputing())
        return shared_from_this();

    const double medium = mediumFontSizeFromComputedProperties(siblingProperties);
    // The parent's size, when it has one that is worked out.
    double parentSize = medium;
    // Without a usable parent the base is the medium size, and that counts as implicit.
    bool parentExplicit = false;
    if (const auto *parent = CSSPropertyHelpers::propertyOfClass<CSSProperty_font_size>(parentProperties, name())) {
        if (!parent->mightNeedComputing()) {
            // The explicit mark travels with the size: 1.5em inside a parent set to 20px is 30
            // pixels and stays exempt from the minimum, just as the parent is.
            parentSize = parent->mInfo.number.value;
            parentExplicit = parent->mInfo.computedValueIsExplicit;
        }
    }

    double factor;
    double base = parentSize;
    bool isExplicit = parentExplicit;
    switch (mInfo.kind) {
    case SCSSFontSizeInfo::kNumber:
        // Percentages are multiplied in just like em, so they have to be stored as fractions, 1.2
        // for 120%. An ex is taken as half an em.
        if (mInfo.number.type == SCSSNumber::kPercentage || mInfo.number.type == SCSSNumber::kEm)
            factor = mInfo.number.value;
        else if (mInfo.number.type == SCSSNumber::kEx)
            factor = mInfo.number.value * 0.5;
        else
            return shared_from_this();
        break;
    case SCSSFontSizeInfo::kAbsolute:
        // Keywords and FONT sizes ignore the parent: their base is the medium size, and the result
        // is implicit even if the parent was explicit.
        base = medium;
        factor = scaleForAbsoluteFontSize(mInfo.absolute, medium);
        isExplicit = false;
        break;
    case SCSSFontSizeInfo::kRelative:
        // The two factors undo each other: "larger" makes 24 from a parent of 20, and "smaller"
        // brings 24 back to 20.
        factor = mInfo.relative < 0 ? 0.8333333333333334 : 1.2;
        break;
    default: return shared_from_this();
    }

    auto computed = CSSPropertyHelpers::freshPropertyLike<CSSProperty_font_size>(*this);
    if (!computed)
        return shared_from_this();
    // Starts from an empty info, so no keyword or relative step is left beside the pixel value.
    // Afterwards mightNeedComputing() is false and children can use the size as their base.
    computed->mInfo = SCSSFontSizeInfo();
    computed->mInfo.kind = SCSSFontSizeInfo::kNumber;
    computed->mInfo.number = SCSSNumber::make(SCSSNumber::kPixels, factor * base, false);
    computed->mInfo.computedValueIsExplicit = isExplicit;
    return computed;
}

QString CSSProperty_font_size::valueDescription() const
{
    switch (mInfo.kind) {
    case SCSSFontSizeInfo::kAbsolute:
        if (mInfo.absolute >= 0 && mInfo.absolute < 7)
            return QString::fromLatin1(kAbsoluteSizeKeywords[mInfo.absolute]);
        // Size 7 lies past the end of the keyword list, so it must not be used as an index there
        // and gets its own text.
        if (mInfo.absolute == 7)
            return QStringLiteral("<FONT size=7> (or equivalent)");
        return QStringLiteral("UNKNOWN");
    case SCSSFontSizeInfo::kRelative:
        return mInfo.relative < 0 ? QStringLiteral("smaller") : QStringLiteral("larger");
    case SCSSFontSizeInfo::kNumber: return CSSPropertyHelpers::descriptionForCSSNumber(mInfo.number);
    default: return QStringLiteral("UNKNOWN");
    }
}

bool CSSProperty__marlquist_default_font_size::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // Accepts pixel lengths only. Any other size would have to be computed from the medium size,
    // which is the very thing this property defines.
    return CSSProperty_font_size::parseSpecificsWithScannerSelf(scanner) && !mightNeedComputing();
}

// ---------------------------------------------------------------- style, variant

bool CSSProperty_font_style::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    static const QHash<QString, int> keywords{
        {QStringLiteral("normal"), kNormal}, {QStringLiteral("italic"), kItalic}, {QStringLiteral("oblique"), kOblique}};
    return scanner.scan_ident_FromDictionary(&keywords, &mStyle);
}

void CSSProperty_font_style::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *style = dynamic_cast<const CSSProperty_font_style *>(&other))
        mStyle = style->mStyle;
}

QString CSSProperty_font_style::valueDescription() const
{
    // The number in mStyle is one of the three the parser's table can store; anything else is
    // shown as unknown.
    switch (mStyle) {
    case kNormal: return QStringLiteral("normal");
    case kItalic: return QStringLiteral("italic");
    case kOblique: return QStringLiteral("oblique");
    default: return QStringLiteral("UNKNOWN");
    }
}

bool CSSProperty_font_variant::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // Only these two words are accepted; the table is built once and serves all later calls.
    static const QHash<QString, int> keywords{{QStringLiteral("normal"), kNormal},
                                              {QStringLiteral("small-caps"), kSmallCaps}};
    return scanner.scan_ident_FromDictionary(&keywords, &mVariant);
}

void CSSProperty_font_variant::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *variant = dynamic_cast<const CSSProperty_font_variant *>(&other))
        mVariant = variant->mVariant;
}

QString CSSProperty_font_variant::valueDescription() const
{
    switch (mVariant) {
    case kNormal: return QStringLiteral("normal");
    case kSmallCaps: return QStringLiteral("small-caps");
    default: return QStringLiteral("UNKNOWN");
    }
}

// ---------------------------------------------------------------- weight

void CSSProperty_font_weight::resetToInitial()
{
    mInfo = SCSSFontWeightInfo();
    mInfo.kind = SCSSFontWeightInfo::kAbsolute;
    // 400 is the number for "normal", so the keyword and the number end up as the same value.
    mInfo.absolute = 400;
}

bool CSSProperty_font_weight::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // Set before reading, so a refused weight does not leave the earlier one in force.
    mInfo.kind = SCSSFontWeightInfo::kUnset;
    SCSSNumber number;
    if (scanner.scanNumber(&number, true)) {
        // Weights are plain whole numbers from 100 to 900; percentages and lengths such as 400px
        // are refused.
        if (!number.isInteger || number.type != SCSSNumber::kNumber || number.value < 100.0 || number.value > 900.0)
            return false;
        const int weight = int(number.value);
        // Only full hundreds pass, so 450 is refused. The comparison with the original value
        // catches a fraction that the cast to int would have dropped.
        if (weight % 100 != 0 || double(weight) != number.value)
            return false;
        mInfo.kind = SCSSFontWeightInfo::kAbsolute;
        mInfo.absolute = quint32(weight);
        return true;
    }
    QString keyword;
    if (!scanner.scan_ident(&keyword))
        return false;
    if (keyword == u"lighter") {
        mInfo.kind = SCSSFontWeightInfo::kRelative;
        // For a relative weight only the direction is kept; the number is worked out later from
        // the parent.
        mInfo.relative = SCSSFontWeightInfo::kLighter;
    } else if (keyword == u"bolder") {
        mInfo.kind = SCSSFontWeightInfo::kRelative;
        mInfo.relative = SCSSFontWeightInfo::kBolder;
    } else if (keyword == u"normal") {
        mInfo.kind = SCSSFontWeightInfo::kAbsolute;
        mInfo.absolute = 400;
    } else if (keyword == u"bold") {
        mInfo.kind = SCSSFontWeightInfo::kAbsolute;
        mInfo.absolute = 700;
    } else {
        return false;
    }
    return true;
}

void CSSProperty_font_weight::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *weight = dynamic_cast<const CSSProperty_font_weight *>(&other))
        mInfo = weight->mInfo;
}

CSSPropertyRef CSSProperty_font_weight::computedPropertyWithSiblingProperties(const CSSPropertyDictionary &,
                                                                              const CSSPropertyDictionary *parentProperties) const
{
    if (mInfo.kind != SCSSFontWeightInfo::kRelative)
        return shared_from_this();
    auto computed = CSSPropertyHelpers::freshPropertyLike<CSSProperty_font_weight>(*this);
    if (!computed)
        return shared_from_this();
    // Without a parent of known weight the result is 400, whether "bolder" or "lighter" was asked
    // for.
    int weight = 400;
    const auto *parent = CSSPropertyHelpers::propertyOfClass<CSSProperty_font_weight>(parentProperties, fontWeightName());
    if (parent && parent->mInfo.kind == SCSSFontWeightInfo::kAbsolute) {
        // One step of 100 from the parent: "bolder" below 400 gives 500. The clamp keeps "bolder"
        // below 900 at 900 and "lighter" below 100 at 100. The sum is done in int because the
        // stored weight is unsigned.
        weight = int(parent->mInfo.absolute) + (mInfo.relative == SCSSFontWeightInfo::kLighter ? -100 : 100);
        weight = std::clamp(weight, 100, 900);
    }
    computed->mInfo.kind = SCSSFontWeightInfo::kAbsolute;
    computed->mInfo.absolute = quint32(weight);
    return computed;
}

QString CSSProperty_font_weight::valueDescription() const
{
    if (mInfo.kind == SCSSFontWeightInfo::kRelative)
        return mInfo.relative == SCSSFontWeightInfo::kLighter ? QStringLiteral("lighter") : QStringLiteral("bolder");
    if (mInfo.kind != SCSSFontWeightInfo::kAbsolute)
        return QStringLiteral("UNKNOWN");
    // The two weights that have keywords are shown by them, so «font-weight: 700» is described as
    // "bold".
    if (mInfo.absolute == 400)
        return QStringLiteral("normal");
    if (mInfo.absolute == 700)
        return QStringLiteral("bold");
    return QString::asprintf("%d", int(mInfo.absolute));
}

// ---------------------------------------------------------------- line-height

bool CSSProperty_line_height::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    SCSSNumber number;
    if (scanner.scanNumber(&number, true)) {
        // Zero is allowed here, unlike in a font size; only negative heights are refused.
        if (number.value < 0.0)
            return false;
        switch (number.type) {
        case SCSSNumber::kNumber:
        case SCSSNumber::kPercentage:
        case SCSSNumber::kEm:
        case SCSSNumber::kEx:
        case SCSSNumber::kPixels: break;
        default: return false;
        }
        mInfo.kind = SCSSLineHeightInfo::kNumber;
        mInfo.number = number;
        return true;
    }
    if (scanner.skip_ident_IfEquals(u"normal")) {
        // The whole info is replaced, so no earlier number stays behind the keyword.
        mInfo = SCSSLineHeightInfo();
        return true;
    }
    return false;
}

void CSSProperty_line_height::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *lineHeight = dynamic_cast<const CSSProperty_line_height *>(&other))
        mInfo = lineHeight->mInfo;
}

float CSSProperty_line_height::resolvedLineHeightForFontSize(float fontSize) const
{
    // "normal" carries no number, so it gives 0, the same as a height of zero pixels. A caller
    // that needs to tell them apart has to look at the kind.
    if (mInfo.kind != SCSSLineHeightInfo::kNumber)
        return 0.0f;
    switch (mInfo.number.type) {
    case SCSSNumber::kPixels: return float(mInfo.number.value);
    case SCSSNumber::kNumber:
    case SCSSNumber::kPercentage:
    // A plain number, a percentage and an em are all factors of the font size: 1.5 at a size of 20
    // gives 30. A font size of zero or less gives 0 and never a negative height.
    case SCSSNumber::kEm: return fontSize > 0.0f ? float(mInfo.number.value * fontSize) : 0.0f;
    case SCSSNumber::kEx: return fontSize > 0.0f ? float(mInfo.number.value * fontSize * 0.5) : 0.0f;
    default: return 0.0f;
    }
}

QStringList CSSProperty_line_height::keysOfSiblingPropertiesNeededToCompute() const
{
    // The percentage, em and ex cases multiply by the font size, so that sibling has to be
    // computed first.
    return CSSPropertyHelpers::fontSizeKeys();
}

bool CSSProperty_line_height::mightNeedComputing() const
{
    // A plain number is left out on purpose: it stays a factor, so it can be applied later to
    // whichever font size is passed to resolvedLineHeightForFontSize().
    return mInfo.kind == SCSSLineHeightInfo::kNumber
        && (mInfo.number.type == SCSSNumber::kPercentage || mInfo.number.type == SCSSNumber::kEm
            || mInfo.number.type == SCSSNumber::kEx);
}

CSSPropertyRef CSSProperty_line_height::computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                                              const CSSPropertyDictionary *) const
{
    if (!mightNeedComputing())
        return shared_from_this();
    auto computed = CSSPropertyHelpers::freshPropertyLike<CSSProperty_line_height>(*this);
    if (!computed)
        return shared_from_this();
    // Uses the same rules as resolvedLineHeightForFontSize(): at a font size of 20, 1.5em becomes
    // 30 pixels and 3ex becomes 3 * 0.5 * 20 = 30 pixels. Once in pixels, the height no longer
    // follows the font size.
    const double factor = mInfo.number.type == SCSSNumber::kEx ? mInfo.number.value * 0.5 : mInfo.number.value;
    computed->mInfo.kind = SCSSLineHeightInfo::kNumber;
    computed->mInfo.number = SCSSNumber::make(
        SCSSNumber::kPixels, factor * CSSPropertyHelpers::resolvedFontSizeForComputedProperties(siblingProperties), false);
    return computed;
}

QString CSSProperty_line_height::valueDescription() const
{
    if (mInfo.kind == SCSSLineHeightInfo::kNormal)
        return QStringLiteral("normal");
    return CSSPropertyHelpers::descriptionForCSSNumber(mInfo.number);
}

// ---------------------------------------------------------------- the shorthand

std::optional<CSSPropertyDictionary> CSSProperty_font::longhandPropertyDictionaryForProperty(const QString &,
                                                                                             const QString &value,
                                                                                             int origin)
{
    // These numbers index both the names and the longhands below, so the two lists must keep the
    // same order. kCount is their length.
    enum { kSize, kFamily, kStyle, kVariant, kWeight, kLineHeight, kCount };
    static const QString names[kCount] = {fontSizeName(), QStringLiteral("font-family"),
                                          QStringLiteral("font-style"), QStringLiteral("font-variant"),
                                          fontWeightName(), QStringLiteral("line-height")};
    std::shared_ptr<CSSProperty> longhands[kCount];
    for (int i = 0; i < kCount; ++i) {
        // Every part starts out initial, because a part the shorthand does not mention is reset:
        // «12px Arial» also sets the weight back to normal. If one of the six cannot be made, the
        // whole shorthand gives nothing.
        longhands[i] = CSSProperty::newInitialPropertyWithName(names[i], origin);
        if (!longhands[i])
            return std::nullopt;
    }
    // Joined only when some class implements them.
    QList<std::shared_ptr<CSSProperty>> optional;
    for (const QString &name : {QStringLiteral("font-stretch"), QStringLiteral("font-size-adjust")}) {
        if (std::shared_ptr<CSSProperty> property = CSSProperty::newInitialPropertyWithName(name, origin))
            optional.append(property);
    }
    if (value.isNull())
        return std::nullopt;

    // Parses longhand i at the scanner's location into a fresh property,
    // which replaces the initial one on success; the location is restored
    // on failure.
    const auto parseInto = [&](CSSScanner &scanner, int i) {
        const qsizetype remembered = scanner.scanLocation();
        // Works on a new object because a failed parse can change its target: size and weight
        // clear their fields before reading.
        std::shared_ptr<CSSProperty> fresh = CSSProperty::newInitialPropertyWithName(names[i], origin);
        if (fresh && fresh->parseSpecificsWithScanner(scanner)) {
            longhands[i] = fresh;
            return true;
        }
        // The next candidate must see the same word from its start.
        scanner.setScanLocation(remembered);
        return false;
    };

    CSSScanner scanner(value);
    scanner.skipWhitespace();
    // "inherit" and "initial" stand for the whole value and go to every longhand, so no single
    // parts are read after them.
    if (scanner.scan_inherit()) {
        for (auto &longhand : longhands)
            longhand->setInherited(true);
        for (auto &property : optional)
            property->setInherited(true);
    } else if (scanner.scan_initial()) {
        // all stay initial
    } else {
        bool sizeRead = false;
        bool styleRead = false, variantRead = false, weightRead = false;
        // Style, variant and weight may come in any order before the size, so each round tries
        // them all. In «italic 700 12px/1.5 Arial» the rounds read the style, the weight and then
        // the size, which ends the loop.
        for (int iteration = 0; iteration < 3 && !sizeRead; ++iteration) {
            scanner.skipWhitespace();
            const qsizetype remembered = scanner.scanLocation();
            if (parseInto(scanner, kSize)) {
                sizeRead = true;
                break;
            }
            // "normal" could mean the style, the variant or the weight. All three already have
            // that value, so the word is just skipped.
            if (scanner.skip_ident_IfEquals(u"normal")) {
                // consumed; changes nothing
            } else if (!styleRead && parseInto(scanner, kStyle)) {
                styleRead = true;
            } else if (!variantRead && parseInto(scanner, kVariant)) {
                variantRead = true;
            } else if (!weightRead && parseInto(scanner, kWeight)) {
                weightRead = true;
            }
            // Nothing recognised the word, so more rounds would not help. In «italic oblique 12px
            // Arial» the second style is refused because styleRead is set, and the size attempt
            // below then fails on the same word.
            if (scanner.scanLocation() == remembered)
                break;
        }
        // After three leading words the loop ends before it has tried the size, as in «italic
        // small-caps bold 12px Arial», so it is read here. The size is required.
        if (!sizeRead) {
            scanner.skipWhitespace();
            if (!parseInto(scanner, kSize))
                return std::nullopt;
        }
        scanner.skipWhitespace();
        // The slash announces a line height, so a missing or bad one after it makes the whole
        // value invalid.
        if (!scanner.isAtEnd() && scanner.peekCharacter() == u'/') {
            scanner.skipCharacter();
            scanner.skipWhitespace();
            if (!parseInto(scanner, kLineHeight))
                return std::nullopt;
            scanner.skipWhitespace();
        }
        // The family is required and comes last, because an unquoted name takes in all words up to
        // a comma or exclamation mark.
        if (!parseInto(scanner, kFamily))
            return std::nullopt;
    }

    scanner.skipWhitespace();
    // Read after all three branches, so «inherit !important» works too. The mark goes to every
    // longhand, including those the value did not mention.
    if (scanner.scan_important()) {
        for (auto &longhand : longhands)
            longhand->setImportant(true);
        for (auto &property : optional)
            property->setImportant(true);
    }
    CSSPropertyDictionary dictionary;
    // The dictionary is filled only now, so a value refused halfway hands out no partial result.
    for (auto &longhand : longhands)
        dictionary.addProperty(longhand);
    for (auto &property : optional)
        dictionary.addProperty(property);
    return dictionary;
}

void registerCSSFontPropertyClasses()
{
    // The shorthand creates its longhands by name through CSSProperty, so the classes for its six
    // parts belong in this list along with the shorthand itself.
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_color>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_font_family>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_font_size>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty__marlquist_default_font_size>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_font_style>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_font_variant>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_font_weight>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_line_height>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_font>());
}

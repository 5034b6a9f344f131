/*
 * Implements the border values (colour, style, width, collapse and spacing) and expands the border
 * shorthands into longhands. A value comes either from CSS text through a scanner or from a
 * table's HTML attributes, in which case a fresh property of HTML attribute origin is returned in
 * a dictionary. Computing then replaces what depends on other properties: an initial border colour
 * takes the sibling text colour, and em or ex lengths become pixels by way of the font size.
 * Values that need no such work return themselves. Shared state is limited to constant tables and
 * names built on first use, and a cache of computed colours for each thread.
 */
#include "dom/css/properties/border/CSSPropertyBorder.h"

#include "dom/css/CSSPropertyClass.h"
#include "dom/css/CSSScanner.h"
#include "dom/css/properties/CSSPropertyHelpers.h"
#include "dom/css/properties/fontandtext/CSSPropertyFont.h"
#include "dom/css/properties/layout/CSSPropertyBoxLengths.h"
#include "dom/html/nodes/HTMLElementNode.h"

namespace {

// Built at the first call and kept for the life of the program, so the pointer given to the
// scanner stays valid.
const QHash<QString, int> &widthKeywords()
{
    static const QHash<QString, int> table{{QStringLiteral("thin"), SCSSBorderWidthInfo::kThin},
                                           {QStringLiteral("medium"), SCSSBorderWidthInfo::kMedium},
                                           {QStringLiteral("thick"), SCSSBorderWidthInfo::kThick}};
    return table;
}

// px, em, ex or a bare 0: what border widths and spacings accept.
bool isBorderLength(const SCSSNumber &number)
{
    return number.type == SCSSNumber::kPixels || number.type == SCSSNumber::kEm || number.type == SCSSNumber::kEx
        || number.IsAbsoluteLength();
}

// A table attribute that must be a plain number and the whole text: «2», not «2px».
std::optional<double> plainNumberAttribute(const HTMLElementNode *table, QStringView key)
{
    const QString text = table->attributeForKey(key);
    if (text.isEmpty())
        return std::nullopt;
    CSSScanner scanner(text);
    SCSSNumber number;
    // Both later tests are needed: the type test drops a number that was read together with a
    // unit, and the end test drops a number followed by other text.
    if (!scanner.scanNumber(&number, false) || number.type != SCSSNumber::kNumber || !scanner.isAtEnd())
        return std::nullopt;
    return number.value;
}

// Used both to announce the needed sibling and to look it up, so the two cannot drift apart.
// CSSPropertyBorderSide's longhand function has a parameter of the same name, which hides this
// function there.
const QString &colorName()
{
    static const QString name = QStringLiteral("color");
    return name;
}

} // namespace

// ---------------------------------------------------------------- colour

const CSSPropertyClass *CSSPropertyBorderColor::resolvedClassForPropertyClass(const CSSPropertyClass *)
{
    // The argument is ignored: whatever class is asked about, the answer is the shared border
    // colour class. Style and width do the same with theirs.
    return &cssPropertyClass<CSSPropertyBorderColor>();
}

// Initial means that the colour is still to be taken from the text colour. The RGB value set here
// is a placeholder until computedPropertyWithSiblingProperties supplies the real one.
void CSSPropertyBorderColor::resetToInitial()
{
    mIsInitial = true;
    mTransparent = false;
    mRGB = SCSSRGBColor();
}

bool CSSPropertyBorderColor::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // Cleared before scanning, since a declared colour must not be replaced by the text colour
    // when it is computed. It stays cleared when nothing matches.
    mIsInitial = false;
    if (scanner.scan_color_IntoRGB(&mRGB))
        return true;
    if (scanner.skip_ident_IfEquals(u"transparent")) {
        mTransparent = true;
        return true;
    }
    return false;
}

void CSSPropertyBorderColor::setSpecificsFrom(const CSSProperty &other)
{
    // The cast is to the shared class, so a value of one side can be copied to another side. A
    // property of an unrelated class leaves this one unchanged.
    if (const auto *color = dynamic_cast<const CSSPropertyBorderColor *>(&other)) {
        mIsInitial = color->mIsInitial;
        mTransparent = color->mTransparent;
        mRGB = color->mRGB;
    }
}

// Turns the table's bordercolor into a property called name, so the caller chooses which side the
// result is for. Every way of failing, from a wrong element to unreadable text, gives an empty
// optional and not a default colour.
std::optional<CSSPropertyDictionary>
CSSPropertyBorderColor::propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *element,
                                                                       const QString &name)
{
    if (!element)
        return std::nullopt;
    const HTMLElementNode *table = nullptr;
    switch (element->elementKind()) {
    case EHTMLElement_TABLE: table = element; break;
    case EHTMLElement_TD:
    case EHTMLElement_TH:
    // Cells and rows take the colour from their enclosing table; a bordercolor attribute of their
    // own is not read.
    case EHTMLElement_TR: table = element->tableOfTablePart(); break;
    default: return std::nullopt;
    }
    // Reached with null when a cell or row has no table around it.
    if (!table)
        return std::nullopt;
    const QString text = table->attributeForKey(u"bordercolor");
    if (text.isEmpty())
        return std::nullopt;
    CSSScanner scanner(text);
    SCSSRGBColor color;
    // Only the beginning of the text has to be a colour: unlike plainNumberAttribute, there is no
    // test that the scanner reached the end.
    if (!scanner.scan_color_IntoRGB(&color))
        return std::nullopt;
    auto property = CSSPropertyHelpers::freshProperty<CSSPropertyBorderColor>(name, kCSSOriginHTMLAttribute);
    if (!property)
        return std::nullopt;
    // Without this the attribute's colour would still count as initial, and computing would
    // replace it with the text colour.
    property->mIsInitial = false;
    property->mTransparent = false;
    property->mRGB = color;
    return CSSPropertyHelpers::dictionaryWithProperty(property);
}

QStringList CSSPropertyBorderColor::keysOfSiblingPropertiesNeededToCompute() const
{
    static const QStringList keys{colorName()};
    return keys;
}

CSSPropertyRef CSSPropertyBorderColor::computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                                             const CSSPropertyDictionary *) const
{
    // A declared colour, transparent included, is already its own computed value, so it never
    // reaches the cache.
    if (!mIsInitial)
        return shared_from_this();
    // May be null. The cache treats null as a key like any other, and the computed colour is then
    // left as freshPropertyLike made it.
    const auto *color = CSSPropertyHelpers::propertyOfClass<CSSProperty_color>(&siblingProperties, colorName());
    // The answer depends on this value and the colour alone: the answers
    // given last are kept (with what they were made from, so that neither
    // address can stand for another value meanwhile) and given again, to
    // every element of that colour.
    struct Made
    {
        CSSPropertyRef from;
        CSSPropertyRef color;
        // Null marks a slot that has not been filled yet.
        CSSPropertyRef computed;
    };
    // Room for the four sides of each colour a page uses, so that the pairs
    // seldom take each other's places.
    constexpr size_t kSlots = 256;
    // One table for each thread, so no lock is needed. The entries are strong references: up to
    // 256 sets of properties stay alive until they are overwritten or the thread ends.
    thread_local Made made[kSlots];
    // The shift drops low address bits, which alignment leaves mostly equal. Multiplication binds
    // tighter than ^, so only this object's address is multiplied; the two addresses are thus
    // treated differently, and swapping them gives another key.
    const quint64 key = (quint64(quintptr(this)) >> 4) * 0x9E3779B97F4A7C15ull ^ (quint64(quintptr(color)) >> 4);
    // Shifting 64 bits right by 56 leaves the top 8, a number from 0 to 255, which fits the 256
    // slots exactly. The mask needs kSlots to be a power of two. With more slots the shift would
    // have to shrink as well, or those above 255 would never be used.
    Made &slot = made[size_t((key * 0xC2B2AE3D27D4EB4Full) >> 56) & (kSlots - 1)];
    // Different pairs can land in the same slot, so both addresses are compared. The contents are
    // not, which means an answer holds only as long as neither property is changed after it was
    // cached.
    if (slot.computed && slot.from.get() == this && slot.color.get() == color)
        return slot.computed;
    auto computed = CSSPropertyHelpers::freshPropertyLike<CSSPropertyBorderColor>(*this);
    if (!computed)
        return shared_from_this();
    // The result no longer counts as initial, so computing it once more returns it as it is.
    computed->mIsInitial = false;
    computed->mTransparent = false;
    if (color)
        computed->mRGB = color->textColor();
    // Overwrites whatever pair held the slot and releases its references. Both properties must
    // already be owned by shared pointers, as shared_from_this requires.
    slot = {shared_from_this(), color ? color->shared_from_this() : nullptr, computed};
    return computed;
}

QString CSSPropertyBorderColor::valueDescription() const
{
    // The flag is tested first because mRGB says nothing about transparency.
    if (mTransparent)
        return QStringLiteral("transparent");
    return CSSPropertyHelpers::descriptionForCSSRGBColor(mRGB);
}

// ---------------------------------------------------------------- style

const CSSPropertyClass *CSSPropertyBorderStyle::resolvedClassForPropertyClass(const CSSPropertyClass *)
{
    return &cssPropertyClass<CSSPropertyBorderStyle>();
}

// Serves both directions: parsing looks up the keyword, and valueDescription searches for the
// number. Each number should therefore have one keyword, since with two the description would
// depend on the order of the hash.
const QHash<QString, int> &CSSPropertyBorderStyle::mappingDictionary()
{
    static const QHash<QString, int> table{
        {QStringLiteral("none"), kNone},     {QStringLiteral("hidden"), kHidden}, {QStringLiteral("dotted"), kDotted},
        {QStringLiteral("dashed"), kDashed}, {QStringLiteral("solid"), kSolid},   {QStringLiteral("double"), kDouble},
        {QStringLiteral("groove"), kGroove}, {QStringLiteral("ridge"), kRidge},   {QStringLiteral("inset"), kInset},
        {QStringLiteral("outset"), kOutset}};
    return table;
}

bool CSSPropertyBorderStyle::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // The scanner writes the style straight into the field, with no local copy in between.
    return scanner.scan_ident_FromDictionary(&mappingDictionary(), &mBorderStyle);
}

void CSSPropertyBorderStyle::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *style = dynamic_cast<const CSSPropertyBorderStyle *>(&other))
        mBorderStyle = style->mBorderStyle;
}

QString CSSPropertyBorderStyle::valueDescription() const
{
    const QHash<QString, int> &table = mappingDictionary();
    // A QHash has no lookup by value, so the table is walked; with ten entries that costs little.
    // A number that is not in the table falls through to UNKNOWN.
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        if (it.value() == mBorderStyle)
            return it.key();
    }
    return QStringLiteral("UNKNOWN");
}

// ---------------------------------------------------------------- width

const CSSPropertyClass *CSSPropertyBorderWidth::resolvedClassForPropertyClass(const CSSPropertyClass *)
{
    return &cssPropertyClass<CSSPropertyBorderWidth>();
}

bool CSSPropertyBorderWidth::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // Left without a value on purpose of the scan: it is read only after the scanner reports
    // success.
    int keyword;
    if (scanner.scan_ident_FromDictionary(&widthKeywords(), &keyword)) {
        mInfo.kind = keyword;
        // A keyword has no number, so one left from an earlier length is wiped. Readers must check
        // kind before they use number.
        mInfo.number = SCSSNumber::invalid();
        return true;
    }
    // A number may be read and then refused by isBorderLength. Going back to this position on
    // failure lets the caller try something else on the same text, while mInfo keeps its old value
    // because the number was read into a local.
    const qsizetype start = scanner.scanLocation();
    SCSSNumber number;
    if (scanner.scanLength(&number, false) && isBorderLength(number)) {
        mInfo.kind = SCSSBorderWidthInfo::kLength;
        mInfo.number = number;
        return true;
    }
    scanner.setScanLocation(start);
    return false;
}

void CSSPropertyBorderWidth::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *width = dynamic_cast<const CSSPropertyBorderWidth *>(&other))
        mInfo = width->mInfo;
}

// Gives the width in pixels: 1, 3 or 5 for the keywords. An em or ex length yields 0 here, so ask
// the computed property and not the declared one; a bare 0 also comes out as 0.
double CSSPropertyBorderWidth::resolvedBorderWidth() const
{
    switch (mInfo.kind) {
    case SCSSBorderWidthInfo::kThin: return 1.0;
    case SCSSBorderWidthInfo::kMedium: return 3.0;
    case SCSSBorderWidthInfo::kThick: return 5.0;
    case SCSSBorderWidthInfo::kLength:
        // Going through float rounds to single precision: 0.1 becomes about 0.1000000015.
        return mInfo.number.type == SCSSNumber::kPixels ? double(float(mInfo.number.value)) : 0.0;
    default: return 0.0;
    }
}

std::optional<CSSPropertyDictionary>
CSSPropertyBorderWidth::propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *element,
                                                                       const QString &name)
{
    // Unlike the border colour, this applies to the table element alone; cells and rows get
    // nothing from here.
    if (!element || element->elementKind() != EHTMLElement_TABLE)
        return std::nullopt;
    const std::optional<double> border = plainNumberAttribute(element, u"border");
    if (!border)
        return std::nullopt;
    auto property = CSSPropertyHelpers::freshProperty<CSSPropertyBorderWidth>(name, kCSSOriginHTMLAttribute);
    if (!property)
        return std::nullopt;
    property->mInfo.kind = SCSSBorderWidthInfo::kLength;
    // The last argument is true for a whole number: border="2" passes 2 and true, border="1.5"
    // passes 1.5 and false.
    property->mInfo.number = SCSSNumber::make(SCSSNumber::kPixels, *border, *border == std::floor(*border));
    return CSSPropertyHelpers::dictionaryWithProperty(property);
}

QStringList CSSPropertyBorderWidth::keysOfSiblingPropertiesNeededToCompute() const
{
    return CSSPropertyHelpers::fontSizeKeys();
}

// Only em and ex depend on the font size. Keywords, pixels and a bare 0 stay as declared, and
// computedPropertyWithSiblingProperties relies on this test to return early.
bool CSSPropertyBorderWidth::mightNeedComputing() const
{
    return mInfo.kind == SCSSBorderWidthInfo::kLength
        && (mInfo.number.type == SCSSNumber::kEm || mInfo.number.type == SCSSNumber::kEx);
}

CSSPropertyRef CSSPropertyBorderWidth::computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                                             const CSSPropertyDictionary *) const
{
    if (!mightNeedComputing())
        return shared_from_this();
    // Works on a fresh property, because the declared one is const and may be shared. If none can
    // be made, the declared value is returned in its place.
    auto computed = CSSPropertyHelpers::freshPropertyLike<CSSPropertyBorderWidth>(*this);
    if (!computed)
        return shared_from_this();
    computed->mInfo.kind = SCSSBorderWidthInfo::kLength;
    // The font size comes from the sibling properties named by fontSizeKeys(). At a font size of
    // 16 pixels, a width of 2em becomes 32 pixels.
    computed->mInfo.number = CSSPropertyDimension::numberInPixels(
        mInfo.number, CSSPropertyHelpers::resolvedFontSizeForComputedProperties(siblingProperties));
    return computed;
}

QString CSSPropertyBorderWidth::valueDescription() const
{
    switch (mInfo.kind) {
    case SCSSBorderWidthInfo::kThin: return QStringLiteral("thin");
    case SCSSBorderWidthInfo::kMedium: return QStringLiteral("medium");
    case SCSSBorderWidthInfo::kThick: return QStringLiteral("thick");
    case SCSSBorderWidthInfo::kLength: return CSSPropertyHelpers::descriptionForCSSNumber(mInfo.number);
    default: return QStringLiteral("UNKNOWN");
    }
}

// ---------------------------------------------------------------- collapse and spacing

bool CSSProperty_border_collapse::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    QString keyword;
    if (!scanner.scan_ident(&keyword))
        return false;
    // The comparison is case-sensitive, so the keyword must match in the form scan_ident delivers
    // it. An unknown word leaves mCollapse unchanged, but the scanner has already moved past it.
    if (keyword == u"collapse")
        mCollapse = true;
    else if (keyword == u"separate")
        mCollapse = false;
    else
        return false;
    return true;
}

QString CSSProperty_border_collapse::valueDescription() const
{
    return mCollapse ? QStringLiteral("collapse") : QStringLiteral("separate");
}

void CSSProperty_border_spacing::resetToInitial()
{
    // The zero is typed as pixels, not as a bare number, so mightNeedComputing is false for the
    // initial value.
    mHorizontal = SCSSNumber::make(SCSSNumber::kPixels, 0.0, true);
    mVertical = mHorizontal;
}

// Reads one length for both directions or two, horizontal first: «4px 2px» is 4 across and 2 down.
// The fields are written only once everything has been accepted, so a refused value leaves the old
// spacing in place.
bool CSSProperty_border_spacing::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    SCSSNumber horizontal;
    if (!scanner.scanNumber(&horizontal, false) || !isBorderLength(horizontal))
        return false;
    const qsizetype afterFirst = scanner.scanLocation();
    scanner.skipWhitespace();
    // One length for both, also before «!important»: «2px !important» stays.
    if (scanner.isAtEnd() || scanner.peekCharacter() == u'!') {
        // Returns to just behind the first length, so the whitespace skipped while looking ahead
        // is still there for the caller.
        scanner.setScanLocation(afterFirst);
        mHorizontal = mVertical = horizontal;
        return true;
    }
    SCSSNumber vertical;
    // Once other text follows the first length it has to be a second length: «2px red» fails as a
    // whole and does not fall back to 2px.
    if (!scanner.scanNumber(&vertical, false) || !isBorderLength(vertical))
        return false;
    mHorizontal = horizontal;
    mVertical = vertical;
    return true;
}

std::optional<CSSPropertyDictionary>
CSSProperty_border_spacing::propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *element,
                                                                           const QString &name)
{
    if (!element || element->elementKind() != EHTMLElement_TABLE)
        return std::nullopt;
    const std::optional<double> spacing = plainNumberAttribute(element, u"cellspacing");
    if (!spacing)
        return std::nullopt;
    auto property = CSSPropertyHelpers::freshProperty<CSSProperty_border_spacing>(name, kCSSOriginHTMLAttribute);
    if (!property)
        return std::nullopt;
    // The attribute has a single number, so cellspacing="2" gives 2 pixels in both directions.
    property->mHorizontal = SCSSNumber::make(SCSSNumber::kPixels, *spacing, *spacing == std::floor(*spacing));
    property->mVertical = property->mHorizontal;
    return CSSPropertyHelpers::dictionaryWithProperty(property);
}

QStringList CSSProperty_border_spacing::keysOfSiblingPropertiesNeededToCompute() const
{
    return CSSPropertyHelpers::fontSizeKeys();
}

// Broader than the test for widths: anything not in pixels answers true, a bare 0 included. The
// computing method below sorts out which of those can really be converted.
bool CSSProperty_border_spacing::mightNeedComputing() const
{
    return mHorizontal.type != SCSSNumber::kPixels || mVertical.type != SCSSNumber::kPixels;
}

CSSPropertyRef CSSProperty_border_spacing::computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                                                 const CSSPropertyDictionary *) const
{
    if (!mightNeedComputing())
        return shared_from_this();
    // Pixels are accepted too, because one half may already be in pixels while the other is not,
    // as in «2px 1em».
    const auto convertible = [](const SCSSNumber &n) {
        return n.type == SCSSNumber::kPixels || n.type == SCSSNumber::kEm || n.type == SCSSNumber::kEx;
    };
    // A bare 0 has no computed value: the declared one stays.
    if (!convertible(mHorizontal) || !convertible(mVertical))
        return shared_from_this();
    auto computed = CSSPropertyHelpers::freshPropertyLike<CSSProperty_border_spacing>(*this);
    if (!computed)
        return shared_from_this();
    // Looked up once and used for both directions, after the early returns, so values that stay as
    // declared do not pay for it.
    const double fontSize = CSSPropertyHelpers::resolvedFontSizeForComputedProperties(siblingProperties);
    computed->mHorizontal = CSSPropertyDimension::numberInPixels(mHorizontal, fontSize);
    computed->mVertical = CSSPropertyDimension::numberInPixels(mVertical, fontSize);
    return computed;
}

QString CSSProperty_border_spacing::valueDescription() const
{
    // The form of arg() with two arguments fills both places in one pass, so a percent sign in the
    // first text cannot be taken for a place marker. Both lengths are written even when they are
    // equal.
    return QStringLiteral("%1 %2").arg(CSSPropertyHelpers::descriptionForCSSNumber(mHorizontal),
                                       CSSPropertyHelpers::descriptionForCSSNumber(mVertical));
}

// ---------------------------------------------------------------- shorthands

std::optional<CSSPropertyDictionary> CSSPropertyBorderSide::longhandPropertyDictionaryForBorderWidth(
    const QString &widthName, const QString &styleName, const QString &colorName, const QString &value, int origin)
{
    // Tried in this order at each position.
    const QString names[3] = {colorName, styleName, widthName};
    // The array runs opposite to the parameters, which come as width, style, colour. colorName is
    // the parameter here, not the function at the top.
    return CSSPropertyHelpers::longhandPropertyDictionaryForAnyOrderProperties(names, value, origin);
}

namespace {

// Builds the three longhand names of one side: «top» gives border-top-width, border-top-style and
// border-top-color.
std::optional<CSSPropertyDictionary> sideLonghands(const char *side, const QString &value, int origin)
{
    const QString prefix = QStringLiteral("border-") + QLatin1String(side);
    return CSSPropertyBorderSide::longhandPropertyDictionaryForBorderWidth(
        prefix + QStringLiteral("-width"), prefix + QStringLiteral("-style"), prefix + QStringLiteral("-color"), value,
        origin);
}

// The counterpart of sideLonghands, with one kind of value for all four sides: «color» gives
// border-top-color through border-left-color. The names are passed as top, right, bottom, left,
// the order in which CSS reads four values.
std::optional<CSSPropertyDictionary> fourSides(const char *kind, const QString &value, int origin)
{
    const QString suffix = u'-' + QLatin1String(kind);
    return CSSPropertyHelpers::longhandPropertyDictionaryForTRBLProperties(
        QStringLiteral("border-top") + suffix, QStringLiteral("border-right") + suffix,
        QStringLiteral("border-bottom") + suffix, QStringLiteral("border-left") + suffix, value, origin);
}

} // namespace

// Expands the same text once for each side, which gives up to twelve longhands. The property name
// is unnamed in the signature because the class already determines it, as in the shorthands below.
std::optional<CSSPropertyDictionary> CSSProperty_border::longhandPropertyDictionaryForProperty(const QString &,
                                                                                               const QString &value,
                                                                                               int origin)
{
    static const QString sides[4] = {QStringLiteral("border-top"), QStringLiteral("border-right"),
                                     QStringLiteral("border-bottom"), QStringLiteral("border-left")};
    CSSPropertyDictionary dictionary;
    bool any = false;
    for (const QString &side : sides) {
        if (std::optional<CSSPropertyDictionary> part = CSSProperty::longhandPropertiesForProperty(side, value, origin)) {
            // The names include the side, so merging one side does not overwrite the longhands of
            // another.
            dictionary.merge(*part);
            any = true;
        }
    }
    // Returns empty only if no side could be expanded, so callers can tell a refused value from an
    // empty dictionary.
    if (!any)
        return std::nullopt;
    return dictionary;
}

std::optional<CSSPropertyDictionary> CSSProperty_border_top::longhandPropertyDictionaryForProperty(const QString &,
                                                                                                   const QString &value,
                                                                                                   int origin)
{
    return sideLonghands("top", value, origin);
}

std::optional<CSSPropertyDictionary> CSSProperty_border_right::longhandPropertyDictionaryForProperty(const QString &,
                                                                                                     const QString &value,
                                                                                                     int origin)
{
    return sideLonghands("right", value, origin);
}

std::optional<CSSPropertyDictionary> CSSProperty_border_bottom::longhandPropertyDictionaryForProperty(const QString &,
                                                                                                      const QString &value,
                                                                                                      int origin)
{
    return sideLonghands("bottom", value, origin);
}

std::optional<CSSPropertyDictionary> CSSProperty_border_left::longhandPropertyDictionaryForProperty(const QString &,
                                                                                                    const QString &value,
                                                                                                    int origin)
{
    return sideLonghands("left", value, origin);
}

// This and the two shorthands after it spread one kind of value over the four sides, whereas the
// side shorthands above set three kinds on one side.
std::optional<CSSPropertyDictionary> CSSProperty_border_color::longhandPropertyDictionaryForProperty(const QString &,
                                                                                                     const QString &value,
                                                                                                     int origin)
{
    return fourSides("color", value, origin);
}

std::optional<CSSPropertyDictionary> CSSProperty_border_style::longhandPropertyDictionaryForProperty(const QString &,
                                                                                                     const QString &value,
                                                                                                     int origin)
{
    return fourSides("style", value, origin);
}

std::optional<CSSPropertyDictionary> CSSProperty_border_width::longhandPropertyDictionaryForProperty(const QString &,
                                                                                                     const QString &value,
                                                                                                     int origin)
{
    return fourSides("width", value, origin);
}

// Registers the twelve side longhands, then collapse and spacing, then the eight shorthands. The
// shared colour, style and width classes are not registered themselves, only the classes for the
// sides. A border property added to this group needs its own line here.
void registerCSSBorderPropertyClasses()
{
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_top_color>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_right_color>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_bottom_color>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_left_color>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_top_style>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_right_style>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_bottom_style>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_left_style>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_top_width>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_right_width>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_bottom_width>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_left_width>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_collapse>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_spacing>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_top>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_right>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_bottom>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_left>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_color>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_style>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_border_width>());
}

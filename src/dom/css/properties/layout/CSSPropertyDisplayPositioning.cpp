/*
 * Parses, prints and computes the properties that decide how a box takes part in layout. Keywords
 * are turned into integer codes by shared tables, which also serve to print them back; clear is
 * the exception and keeps two flags. Computing links three of the properties: position is read
 * first of all, an absolute or fixed box loses its float, and a box that floats or is out of flow
 * gets a block-level display. These steps read the sibling dictionary and return a new object when
 * the value changes, leaving the specified one as it was.
 */
#include "dom/css/properties/layout/CSSPropertyDisplayPositioning.h"

#include "dom/css/CSSPropertyClass.h"
#include "dom/css/CSSScanner.h"
#include "dom/css/properties/CSSPropertyHelpers.h"
#include "dom/html/nodes/HTMLElementNode.h"

namespace {

// Searches the table backwards, from code to keyword, by walking through it. The order of a QHash
// is not fixed, so a code must appear once in a table: with two keywords for one code, either
// could be printed.
QString keywordForCode(const QHash<QString, int> &table, int code)
{
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        if (it.value() == code)
            return it.key();
    }
    return QStringLiteral("UNKNOWN");
}

const QHash<QString, int> &positionKeywords()
{
    // Built on the first call and kept, so the reference returned stays valid. The codes are
    // written as numbers but are compared with constants such as kAbsolute and kFixed, so table
    // and enum have to be changed together.
    static const QHash<QString, int> table{{QStringLiteral("static"), 0},
                                           {QStringLiteral("relative"), 1},
                                           {QStringLiteral("absolute"), 2},
                                           {QStringLiteral("fixed"), 3}};
    return table;
}

const QHash<QString, int> &floatKeywords()
{
    static const QHash<QString, int> table{
        {QStringLiteral("none"), 0}, {QStringLiteral("left"), 1}, {QStringLiteral("right"), 2}};
    return table;
}

const QHash<QString, int> &visibilityKeywords()
{
    // "collapse" has its own code and is kept apart from "hidden" after parsing, although both
    // print as "hidden".
    static const QHash<QString, int> table{
        {QStringLiteral("visible"), 0}, {QStringLiteral("hidden"), 1}, {QStringLiteral("collapse"), 2}};
    return table;
}

const QString &positionName()
{
    static const QString name = QStringLiteral("position");
    return name;
}

const QString &floatName()
{
    static const QString name = QStringLiteral("float");
    return name;
}

} // namespace

// ---------------------------------------------------------------- display

const QHash<QString, int> &CSSProperty_display::mappingDictionary()
{
    static const QHash<QString, int> table{
        {QStringLiteral("inline"), kInline},
        {QStringLiteral("block"), kBlock},
        {QStringLiteral("list-item"), kListItem},
        {QStringLiteral("run-in"), kRunIn},
        {QStringLiteral("inline-block"), kInlineBlock},
        {QStringLiteral("table"), kTable},
        {QStringLiteral("inline-table"), kInlineTable},
        {QStringLiteral("table-row-group"), kTableRowGroup},
        {QStringLiteral("table-header-group"), kTableHeaderGroup},
        {QStringLiteral("table-footer-group"), kTableFooterGroup},
        {QStringLiteral("table-row"), kTableRow},
        {QStringLiteral("table-column-group"), kTableColumnGroup},
        {QStringLiteral("table-column"), kTableColumn},
        {QStringLiteral("table-cell"), kTableCell},
        {QStringLiteral("table-caption"), kTableCaption},
        {QStringLiteral("none"), kNone},
    };
    return table;
}

bool CSSProperty_display::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // The scanner looks the word up in the table and stores its code, so a keyword is accepted
    // exactly when it has an entry there.
    return scanner.scan_ident_FromDictionary(&mappingDictionary(), &mDisplay);
}

void CSSProperty_display::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *display = dynamic_cast<const CSSProperty_display *>(&other))
        mDisplay = display->mDisplay;
}

QStringList CSSProperty_display::keysOfSiblingPropertiesNeededToCompute() const
{
    // Both are needed, since either a float or an absolute position can force the display to
    // change. A key left out here might be missing from the dictionary when the value is computed.
    static const QStringList keys{positionName(), floatName()};
    return keys;
}

bool CSSProperty_display::mightNeedComputing() const
{
    // These four are the values the rules for floats and positioned boxes leave alone, so the
    // siblings need not be looked at for them.
    return mDisplay != kBlock && mDisplay != kListItem && mDisplay != kTable && mDisplay != kNone;
}

CSSPropertyRef CSSProperty_display::computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                                          const CSSPropertyDictionary *) const
{
    if (!mightNeedComputing())
        return shared_from_this();
    const auto *floating = CSSPropertyHelpers::propertyOfClass<CSSProperty_float>(&siblingProperties, floatName());
    // A missing float property counts as "none".
    const bool floats = floating && floating->cssFloat() != CSSProperty_float::kNone;
    // Position is tested here on its own and not through the float. An absolute box whose float
    // has already been computed to "none" is therefore still turned into a block.
    if (!floats && !CSSProperty_position::isPositionedOutOfFlow(siblingProperties))
        return shared_from_this();

    int blockLevel = mDisplay;
    // The comparison relies on the enum keeping all the inner table parts, from row group to
    // caption, next to one another. A constant placed between them would become a block too. So a
    // floated "table-cell" turns into "block", while "inline-table" turns into "table" below and
    // keeps its table layout.
    if (mDisplay == kInline || mDisplay == kRunIn || mDisplay == kInlineBlock
        || (mDisplay >= kTableRowGroup && mDisplay <= kTableCaption))
        blockLevel = kBlock;
    else if (mDisplay == kInlineTable)
        blockLevel = kTable;
    // A code that neither branch maps ends here, which spares a copy equal to the original.
    if (blockLevel == mDisplay)
        return shared_from_this();
    auto computed = CSSPropertyHelpers::freshPropertyLike<CSSProperty_display>(*this);
    if (!computed)
        return shared_from_this();
    computed->mDisplay = blockLevel;
    return computed;
}

QString CSSProperty_display::valueDescription() const
{
    return keywordForCode(mappingDictionary(), mDisplay);
}

// ---------------------------------------------------------------- position

bool CSSProperty_position::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    return scanner.scan_ident_FromDictionary(&positionKeywords(), &mPosition);
}

void CSSProperty_position::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *position = dynamic_cast<const CSSProperty_position *>(&other))
        mPosition = position->mPosition;
}

QString CSSProperty_position::valueDescription() const
{
    return keywordForCode(positionKeywords(), mPosition);
}

bool CSSProperty_position::isPositionedOutOfFlow(const CSSPropertyDictionary &properties)
{
    const auto *position = CSSPropertyHelpers::propertyOfClass<CSSProperty_position>(&properties, positionName());
    // Without a position property the box counts as in flow. "relative" does too, because such a
    // box keeps its place in the normal layout.
    return position && (position->position() == kAbsolute || position->position() == kFixed);
}

// ---------------------------------------------------------------- float

bool CSSProperty_float::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    return scanner.scan_ident_FromDictionary(&floatKeywords(), &mValue);
}

void CSSProperty_float::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *floating = dynamic_cast<const CSSProperty_float *>(&other))
        mValue = floating->mValue;
}

std::optional<CSSPropertyDictionary>
CSSProperty_float::propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *element, const QString &name)
{
    if (!element)
        return std::nullopt;
    // Only for these elements does "align" mean floating. On others, such as a paragraph or a
    // table cell, the same attribute sets text-align instead.
    switch (element->elementKind()) {
    case EHTMLElement_APPLET:
    case EHTMLElement_IFRAME:
    case EHTMLElement_IMG:
    case EHTMLElement_INPUT:
    case EHTMLElement_OBJECT:
    case EHTMLElement_TABLE: break;
    default: return std::nullopt;
    }
    const QString align = element->lowercaseAttributeForKey(u"align");
    int value;
    // Values such as "middle" or "top" do not float the element, so they give no property at all
    // rather than an explicit "none", and other declarations are not disturbed.
    if (align == u"left")
        value = kLeft;
    else if (align == u"right")
        value = kRight;
    else
        return std::nullopt;
    auto floating = CSSPropertyHelpers::freshProperty<CSSProperty_float>(name, kCSSOriginHTMLAttribute);
    if (!floating)
        return std::nullopt;
    // Set directly, as the keyword was already checked above and no scanner is involved.
    floating->mValue = value;
    return CSSPropertyHelpers::dictionaryWithProperty(floating);
}

QStringList CSSProperty_float::keysOfSiblingPropertiesNeededToCompute() const
{
    static const QStringList keys{positionName()};
    return keys;
}

CSSPropertyRef CSSProperty_float::computedPropertyWithSiblingProperties(const CSSPropertyDictionary &siblingProperties,
                                                                        const CSSPropertyDictionary *) const
{
    // A float only gives way to an absolute or fixed position: "left" with "relative" stays
    // "left", and the same object is returned.
    if (!mightNeedComputing() || !CSSProperty_position::isPositionedOutOfFlow(siblingProperties))
        return shared_from_this();
    auto computed = CSSPropertyHelpers::freshPropertyLike<CSSProperty_float>(*this);
    if (!computed)
        return shared_from_this();
    // An absolutely positioned box cannot float, so its computed value is "none" whichever side
    // was asked for.
    computed->mValue = kNone;
    return computed;
}

QString CSSProperty_float::valueDescription() const
{
    return keywordForCode(floatKeywords(), mValue);
}

// ---------------------------------------------------------------- clear

bool CSSProperty_clear::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // Both flags are cleared before anything is read. A reused object therefore keeps nothing from
    // its last value, "none" needs no further work, and a failed parse leaves it at "none".
    mClearLeft = mClearRight = false;
    QString keyword;
    if (!scanner.scan_ident(&keyword))
        return false;
    if (keyword == u"none")
        return true;
    if (keyword == u"left") {
        mClearLeft = true;
        return true;
    }
    if (keyword == u"right") {
        mClearRight = true;
        return true;
    }
    if (keyword == u"both") {
        mClearLeft = mClearRight = true;
        return true;
    }
    // The unknown word has been read from the scanner by now; the caller learns of it only through
    // this result.
    return false;
}

void CSSProperty_clear::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *clear = dynamic_cast<const CSSProperty_clear *>(&other)) {
        // Both flags are copied together, as only the pair makes up the value: left and right both
        // set means "both".
        mClearLeft = clear->mClearLeft;
        mClearRight = clear->mClearRight;
    }
}

QString CSSProperty_clear::valueDescription() const
{
    // The pair has to be tested before the single flags, or "both" would print as "left".
    if (mClearLeft && mClearRight)
        return QStringLiteral("both");
    if (mClearLeft)
        return QStringLiteral("left");
    if (mClearRight)
        return QStringLiteral("right");
    return QStringLiteral("none");
}

// ---------------------------------------------------------------- visibility

bool CSSProperty_visibility::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    return scanner.scan_ident_FromDictionary(&visibilityKeywords(), &mVisibility);
}

void CSSProperty_visibility::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *visibility = dynamic_cast<const CSSProperty_visibility *>(&other))
        mVisibility = visibility->mVisibility;
}

QString CSSProperty_visibility::valueDescription() const
{
    // Written out instead of using keywordForCode because two codes share one text here. A parsed
    // "collapse" prints as "hidden", so the text cannot be used to recover the exact code.
    switch (mVisibility) {
    case kVisible: return QStringLiteral("visible");
    case kHidden:
    case kCollapse: return QStringLiteral("hidden");
    default: return QStringLiteral("UNKNOWN");
    }
}

void registerCSSDisplayPositioningPropertyClasses()
{
    // A property class that is missing from this list is not registered by this function, even if
    // its code above is complete.
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_display>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_position>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_float>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_clear>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_visibility>());
}

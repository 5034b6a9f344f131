/*
 * Expands shorthand values into longhand dictionaries and supplies the small conversions that
 * property classes share. Both expansions take the same path: make a longhand for each name at its
 * initial value, read «inherit», «initial» or real values into them, then accept «!important» or
 * the end of the text. They answer with a full dictionary or with none, never with part of one.
 * The rest writes numbers and colours as CSS text and finds the font size and base URL that other
 * values depend on.
 */
#include "dom/css/properties/CSSPropertyHelpers.h"

#include <vector>

#include "dom/css/CSSScanner.h"
#include "dom/css/properties/fontandtext/CSSPropertyFont.h"

#include "dom/html/nodes/HTMLElementNode.h"
#if __has_include("dom/html/HTMLDocumentTree.h")
#include "dom/html/HTMLDocumentTree.h"
// Defined only if the document tree header exists at build time; otherwise baseURLOfElement
// answers an empty URL for any element.
#define PF_HAS_DOCUMENT_TREE 1
#endif

#include <cmath>

// The values are read strictly in the order top, right, bottom, left, and each side parses its
// own, so the class behind each name decides what is valid.
std::optional<CSSPropertyDictionary>
CSSPropertyHelpers::longhandPropertyDictionaryForTRBLProperties(const QString &tName, const QString &rName,
                                                                const QString &bName, const QString &lName,
                                                                const QString &value, int origin)
{
    std::shared_ptr<CSSProperty> sides[4];
    const QString *names[4] = {&tName, &rName, &bName, &lName};
    for (int i = 0; i < 4; ++i) {
        sides[i] = CSSProperty::newInitialPropertyWithName(*names[i], origin);
        if (!sides[i])
            return std::nullopt;
    }
    if (value.isNull())
        return std::nullopt;

    CSSScanner scanner(value);
    scanner.skipWhitespace();
    if (scanner.scan_inherit()) {
        for (auto &side : sides)
            side->setInherited(true);
    } else if (scanner.scan_initial()) {
        // all four stay at their initial values
    } else {
        int read = 0;
        while (read < 4) {
            scanner.skipWhitespace();
            const qsizetype before = scanner.scanLocation();
            // A side that takes no text counts as missing even if it reports success. Whatever a
            // failed attempt left in a side is overwritten by the copying below.
            if (!sides[read]->parseSpecificsWithScanner(scanner) || scanner.scanLocation() == before)
                break;
            ++read;
        }
        if (read == 0)
            return std::nullopt;
        // The side a missing one copies: «1px 2px» gives bottom top's value
        // and left right's.
        static const int copyFrom[5][4] = {
            {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
        // The row is the number of values read, and the source is always a side that was read.
        // With «1px 2px 3px», read is 3 and only left is open: copyFrom[3][3] is 1, so it takes
        // right's 2px.
        for (int i = read; i < 4; ++i)
            sides[i]->setValueFrom(*sides[copyFrom[read][i]]);
    }

    scanner.skipWhitespace();
    if (scanner.scan_important()) {
        // The mark belongs to the whole shorthand, so copied and inherited sides get it as well.
        for (auto &side : sides)
            side->setImportant(true);
    } else if (!scanner.isAtEnd()) {
        return std::nullopt;
    }

    CSSPropertyDictionary dictionary;
    for (auto &side : sides)
        dictionary.addProperty(side);
    return dictionary;
}

// Tries the names in turn at each position in the value and skips those already given, so a second
// value for the same part finds no taker and ends up as left-over text.
std::optional<CSSPropertyDictionary>
CSSPropertyHelpers::longhandPropertyDictionaryForAnyOrderProperties(std::span<const QString> names,
                                                                    const QString &value, int origin)
{
    std::vector<std::shared_ptr<CSSProperty>> longhands(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        longhands[i] = CSSProperty::newInitialPropertyWithName(names[i], origin);
        if (!longhands[i])
            return std::nullopt;
    }
    if (value.isNull())
        return std::nullopt;

    CSSScanner scanner(value);
    scanner.skipWhitespace();
    if (scanner.scan_inherit()) {
        for (auto &longhand : longhands)
            longhand->setInherited(true);
    } else if (scanner.scan_initial()) {
        // every part stays initial
    } else {
        std::vector<bool> given(names.size(), false);
        bool any = false;
        for (size_t position = 0; position < names.size(); ++position) {
            scanner.skipWhitespace();
            const qsizetype remembered = scanner.scanLocation();
            for (size_t i = 0; i < names.size(); ++i) {
                if (given[i])
                    continue;
                // Each attempt gets a new object because a failed parse may already have changed
                // its fields, as background-position does. The entry in longhands is replaced only
                // on success and otherwise keeps its initial value.
                std::shared_ptr<CSSProperty> fresh = CSSProperty::newInitialPropertyWithName(names[i], origin);
                if (fresh && fresh->parseSpecificsWithScanner(scanner)) {
                    longhands[i] = fresh;
                    given[i] = any = true;
                    break;
                }
                // The next candidate must start at the same text. After the last refusal this also
                // leaves the location at remembered, which ends the outer loop.
                scanner.setScanLocation(remembered);
            }
            if (scanner.scanLocation() == remembered)
                break;
        }
        if (!any)
            return std::nullopt;
    }

    scanner.skipWhitespace();
    if (scanner.scan_important()) {
        for (auto &longhand : longhands)
            longhand->setImportant(true);
    } else if (!scanner.isAtEnd()) {
        return std::nullopt;
    }
    // Parts that were not written go in too, so «background: red» also puts background-image back
    // to its initial value.
    CSSPropertyDictionary dictionary;
    for (auto &longhand : longhands)
        dictionary.addProperty(longhand);
    return dictionary;
}

QString CSSPropertyHelpers::descriptionForCSSNumber(const SCSSNumber &number)
{
    if (number.type <= SCSSNumber::kInvalid || number.type > SCSSNumber::kUnknownUnit)
        return QStringLiteral("UNKNOWN NUMBER");
    // Percentages are held as fractions, so 0.5 is written as «50%». Whole values get no decimals
    // and others get two: 1.5 em gives «1.50em». Types without a suffix below are written as bare
    // numbers.
    double value = number.value;
    QString suffix;
    switch (number.type) {
    case SCSSNumber::kPercentage:
        suffix = QStringLiteral("%");
        value *= 100.0;
        break;
    case SCSSNumber::kEm: suffix = QStringLiteral("em"); break;
    case SCSSNumber::kEx: suffix = QStringLiteral("ex"); break;
    case SCSSNumber::kPixels: suffix = QStringLiteral("px"); break;
    case SCSSNumber::kUnknownUnit: suffix = QStringLiteral("UNKNOWN DIMENSION"); break;
    default: break;
    }
    const bool whole = value == std::floor(value);
    return QString::asprintf(whole ? "%.0f" : "%.2f", value) + suffix;
}

QString CSSPropertyHelpers::descriptionForCSSRGBColor(const SCSSRGBColor &color)
{
    // A colour with a keyword is written by that name. Others show their components as stored,
    // which may lie outside 0..255.
    const QString keyword = CSSScanner::keywordStringFromCSSRGBColor(color);
    if (!keyword.isEmpty())
        return keyword;
    return QString::asprintf("rgb(%d, %d, %d)", color.r, color.g, color.b);
}

double CSSPropertyHelpers::resolvedFontSizeForComputedProperties(const CSSPropertyDictionary &properties)
{
    static const QString fontSize = QStringLiteral("font-size");
    // A font-size entry of some other class counts as absent and also leads to the fallback.
    if (const auto *size = propertyOfClass<CSSProperty_font_size>(&properties, fontSize))
        return size->resolvedFontSize();
    return 14.0;
}

const QStringList &CSSPropertyHelpers::fontSizeKeys()
{
    static const QStringList keys{QStringLiteral("font-size")};
    return keys;
}

QUrl CSSPropertyHelpers::baseURLOfElement(const HTMLElementNode *element)
{
#ifdef PF_HAS_DOCUMENT_TREE
    if (element && element->owningDocumentTree())
        return element->owningDocumentTree()->baseURL();
#else
    Q_UNUSED(element);
#endif
    return QUrl();
}

/*
 * Turns list-style text and the HTML type attribute into property objects, and the objects back
 * into text. Each longhand reads its value from a CSSScanner, copies it only from a property of
 * its own class and describes it as a keyword or url. The type longhand keeps one keyword table
 * that serves both parsing and description, while HTML attributes go through two smaller tables of
 * their own. The shorthand stores nothing and hands its text to a helper along with the three
 * longhand names. The last function registers all four classes with CSSPropertyClass.
 */
#include "dom/css/properties/lists/CSSPropertyListStyle.h"

#include "dom/css/CSSPropertyClass.h"
#include "dom/css/CSSScanner.h"
#include "dom/css/properties/CSSPropertyHelpers.h"
#include "dom/html/nodes/HTMLElementNode.h"

// Two pairs of keywords share a number: lower-latin gives the same value as lower-alpha, and
// upper-latin the same as upper-alpha. The table therefore can't be reversed one to one, which
// valueDescription has to allow for.
const QHash<QString, int> &CSSProperty_list_style_type::mappingDictionary()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const QHash<QString, int> table{
        {QStringLiteral("disc"), kCSSListStyleType_disc},
        {QStringLiteral("none"), kCSSListStyleType_none},
        {QStringLiteral("circle"), kCSSListStyleType_circle},
        {QStringLiteral("square"), kCSSListStyleType_square},
        {QStringLiteral("decimal"), kCSSListStyleType_decimal},
        {QStringLiteral("decimal-leading-zero"), kCSSListStyleType_decimal_leading_zero},
        {QStringLiteral("lower-roman"), kCSSListStyleType_lower_roman},
        {QStringLiteral("upper-roman"), kCSSListStyleType_upper_roman},
        {QStringLiteral("hebrew"), kCSSListStyleType_hebrew},
        {QStringLiteral("lower-greek"), kCSSListStyleType_lower_greek},
        {QStringLiteral("lower-alpha"), kCSSListStyleType_lower_alpha},
        {QStringLiteral("lower-latin"), kCSSListStyleType_lower_alpha},
        {QStringLiteral("upper-alpha"), kCSSListStyleType_upper_alpha},
        {QStringLiteral("upper-latin"), kCSSListStyleType_upper_alpha},
        {QStringLiteral("armenian"), kCSSListStyleType_armenian},
        {QStringLiteral("georgian"), kCSSListStyleType_georgian},
        {QStringLiteral("cjk-ideographic"), kCSSListStyleType_cjk_ideographic},
        {QStringLiteral("hiragana"), kCSSListStyleType_hiragana},
        {QStringLiteral("katakana"), kCSSListStyleType_katakana},
        {QStringLiteral("hiragana-iroha"), kCSSListStyleType_hiragana_iroha},
        {QStringLiteral("katakana-iroha"), kCSSListStyleType_katakana_iroha},
    };
    return table;
}

bool CSSProperty_list_style_type::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    return scanner.scan_ident_FromDictionary(&mappingDictionary(), &mListStyleType);
}

void CSSProperty_list_style_type::setSpecificsFrom(const CSSProperty &other)
{
    // The cast gives null for a property of another class, and the current value then stays as it
    // was.
    if (const auto *type = dynamic_cast<const CSSProperty_list_style_type *>(&other))
        mListStyleType = type->mListStyleType;
}

// Tries the bullet names first and the numbering letters second, with the element deciding which
// tables apply. An LI with type "CIRCLE" becomes circle (2); an LI with type "I" finds no bullet
// and becomes upper-roman (6). A UL with type "A" matches nothing and gives nullopt, because
// numberings aren't looked up for UL.
std::optional<CSSPropertyDictionary>
CSSProperty_list_style_type::propertyDictionaryFromHTMLAttributesForElement(const HTMLElementNode *element,
                                                                            const QString &name)
{
    if (!element)
        return std::nullopt;
    const qint32 kind = element->elementKind();
    if (kind != EHTMLElement_OL && kind != EHTMLElement_UL && kind != EHTMLElement_LI)
        return std::nullopt;
    const QString written = element->attributeForKey(u"type");
    // Only a null string stops here. An empty one goes on, matches no key in either table and ends
    // in nullopt as well.
    if (written.isNull())
        return std::nullopt;
    static const QHash<QString, int> bullets{{QStringLiteral("disc"), kCSSListStyleType_disc},
                                             {QStringLiteral("circle"), kCSSListStyleType_circle},
                                             {QStringLiteral("square"), kCSSListStyleType_square}};
    // Case matters among numberings: «a» and «A» differ.
    static const QHash<QString, int> numberings{{QStringLiteral("1"), kCSSListStyleType_decimal},
                                                {QStringLiteral("i"), kCSSListStyleType_lower_roman},
                                                {QStringLiteral("I"), kCSSListStyleType_upper_roman},
                                                {QStringLiteral("a"), kCSSListStyleType_lower_alpha},
                                                {QStringLiteral("A"), kCSSListStyleType_upper_alpha}};
    // Minus one marks "not found", since 0 is already taken by disc; the tests below must compare
    // with less than zero, not with zero.
    int type = -1;
    // Bullet names are matched in lower case, so the lowercased attribute is used here and the
    // text as written is kept for the numberings.
    if (kind == EHTMLElement_UL || kind == EHTMLElement_LI)
        type = bullets.value(element->lowercaseAttributeForKey(u"type"), -1);
    // The check on type keeps a bullet already found for an LI from being replaced by -1 in this
    // second lookup.
    if (type < 0 && (kind == EHTMLElement_OL || kind == EHTMLElement_LI))
        type = numberings.value(written, -1);
    if (type < 0)
        return std::nullopt;
    auto property = CSSPropertyHelpers::freshProperty<CSSProperty_list_style_type>(name, kCSSOriginHTMLAttribute);
    if (!property)
        return std::nullopt;
    // The number goes straight into the member without a scanner pass, because the tables above
    // can yield only valid enum values.
    property->mListStyleType = type;
    return CSSPropertyHelpers::dictionaryWithProperty(property);
}

QString CSSProperty_list_style_type::valueDescription() const
{
    // A QHash has no fixed iteration order, so the alphabetically smallest keyword wins to make
    // the result repeatable. Value 10 matches lower-alpha and lower-latin and always comes out as
    // "lower-alpha". The loop must run to the end for this; stopping at the first match would let
    // the answer vary.
    QString found;
    const QHash<QString, int> &table = mappingDictionary();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        if (it.value() == mListStyleType && (found.isNull() || it.key() < found))
            found = it.key();
    }
    return found.isNull() ? QStringLiteral("UNKNOWN") : found;
}

bool CSSProperty_list_style_position::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    static const QHash<QString, int> keywords{{QStringLiteral("outside"), kOutside},
                                              {QStringLiteral("inside"), kInside}};
    return scanner.scan_ident_FromDictionary(&keywords, &mPosition);
}

void CSSProperty_list_style_position::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *position = dynamic_cast<const CSSProperty_list_style_position *>(&other))
        mPosition = position->mPosition;
}

QString CSSProperty_list_style_position::valueDescription() const
{
    switch (mPosition) {
    case kOutside: return QStringLiteral("outside");
    case kInside: return QStringLiteral("inside");
    // Reached only when the int holds neither enum value.
    default: return QStringLiteral("UNKNOWN");
    }
}

bool CSSProperty_list_style_image::parseSpecificsWithScannerSelf(CSSScanner &scanner)
{
    // The keyword has to be tried before the url. It succeeds by clearing the member to null,
    // which is how this class represents none.
    if (scanner.skip_ident_IfEquals(u"none")) {
        resetToInitial();
        return true;
    }
    // Scanned into a local so that a failed or empty url leaves mURI untouched. Refusing the empty
    // string also keeps a parsed url distinct from none.
    QString uri;
    if (!scanner.scan_uri(&uri) || uri.isEmpty())
        return false;
    mURI = uri;
    return true;
}

void CSSProperty_list_style_image::setSpecificsFrom(const CSSProperty &other)
{
    if (const auto *image = dynamic_cast<const CSSProperty_list_style_image *>(&other))
        mURI = image->mURI;
}

QString CSSProperty_list_style_image::valueDescription() const
{
    // Tests for null rather than empty, in step with listStyleImageNone.
    if (mURI.isNull())
        return QStringLiteral("none");
    return QStringLiteral("url(%1)").arg(mURI);
}

// The property name is ignored, as this shorthand always expands to the same three longhands.
std::optional<CSSPropertyDictionary> CSSProperty_list_style::longhandPropertyDictionaryForProperty(const QString &,
                                                                                                   const QString &value,
                                                                                                   int origin)
{
    static const QString names[3] = {QStringLiteral("list-style-type"), QStringLiteral("list-style-image"),
                                     QStringLiteral("list-style-position")};
    return CSSPropertyHelpers::longhandPropertyDictionaryForAnyOrderProperties(names, value, origin);
}

void registerCSSListStylePropertyClasses()
{
    // The shorthand is registered in the same way as its longhands. A class added to this group
    // needs its own line here.
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_list_style_type>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_list_style_position>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_list_style_image>());
    CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_list_style>());
}

/*
 * Checks font, line height and text colour from the written value to the computed one. The first
 * tables only parse: text goes in, a normalised description or "none" for a refusal comes out. The
 * later ones build a small page, usually a P inside a DIV inside BODY, and ask for the computed
 * property, because relative sizes, weights and heights depend on the parent or on the element's
 * own font size. The last tests turn HTML attributes into properties and resolve a colour that
 * refers to BODY.
 */
#include "PropertyTestSupport.h"
#include "dom/style/StyleTestSupport.h"

#include "dom/css/properties/fontandtext/CSSPropertyFont.h"

#include <gtest/gtest.h>

using proptest::expand;
using proptest::parsed;
using styletest::computed;
using styletest::Page;

TEST(CSSFontProperties, ValuesReadAndDescribe)
{
    struct Row
    {
        const char *name;
        const char *value;
        const char *expected;
    };
    // Font sizes must be above zero and have a unit, while a line height may be 0 or a bare factor
    // but not negative. Weights are whole hundreds, so 450, 1000 and 400.0 are refused. Fractions
    // are described with two decimals. Unquoted family names are put in lower case, their blanks
    // collapsed and quotes added; quoted ones keep their case, and "Serif" in quotes is a family
    // name, not the generic serif.
    const Row rows[] = {
        {"font-size", "0", "none"},
        {"font-size", "0px", "none"},
        {"font-size", "-2px", "none"},
        {"font-size", "12", "none"},
        {"font-size", "0.5em", "0.50em"},
        {"font-size", "x-large", "x-large"},
        {"font-size", "smaller", "smaller"},
        {"font-size", "huge", "none"},
        {"-marlquist-default-font-size", "16px", "16px"},
        {"-marlquist-default-font-size", "medium", "none"},
        {"font-weight", "450", "none"},
        {"font-weight", "1000", "none"},
        {"font-weight", "400.0", "none"},
        {"font-weight", "600", "600"},
        {"font-weight", "bold", "bold"},
        {"font-weight", "normal", "normal"},
        {"font-weight", "bolder", "bolder"},
        {"line-height", "0", "0"},
        {"line-height", "-1", "none"},
        {"line-height", "1.5", "1.50"},
        {"line-height", "normal", "normal"},
        {"line-height", "150%", "150%"},
        {"font-style", "oblique", "oblique"},
        {"font-style", "slanted", "none"},
        {"font-variant", "small-caps", "small-caps"},
        {"color", "#ff0000", "red"},
        {"color", "rgb(1, 2, 3)", "rgb(1, 2, 3)"},
        {"color", "nocolour", "none"},
        {"font-family", "Times   New Roman, serif", "\"times new roman\", serif"},
        {"font-family", "\"Serif\"", "\"Serif\""},
        {"font-family", "'A B' , serif", "\"A B\", serif"},
        {"font-family", "\"A B\" , \"C\" ,monospace", "\"A B\", \"C\", monospace"},
        {"font-family", "sans-serif,cursive , fantasy", "sans-serif, cursive, fantasy"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(parsed(row.name, row.value), QString::fromUtf8(row.expected)) << row.name << ": " << row.value;
}

TEST(CSSFontProperties, FontShorthandExpands)
{
    struct Row
    {
        const char *value;
        const char *expected;
    };
    // Size and family are required, so "bold" and "12px" alone are refused, as are two weights or
    // a slash without a line height. Up to three leading "normal" words are accepted, and the
    // longhands that are not given become normal.
    const Row rows[] = {
        {"12px/1.5 serif", "font-family=serif; font-size=12px; font-style=normal; font-variant=normal; "
                           "font-weight=normal; line-height=1.50"},
        {"italic bold 12px Georgia, serif", "font-family=\"georgia\", serif; font-size=12px; font-style=italic; "
                                            "font-variant=normal; font-weight=bold; line-height=normal"},
        {"normal normal normal 12px serif", "font-family=serif; font-size=12px; font-style=normal; "
                                            "font-variant=normal; font-weight=normal; line-height=normal"},
        {"12px serif !important", "font-family=serif !; font-size=12px !; font-style=normal !; "
                                  "font-variant=normal !; font-weight=normal !; line-height=normal !"},
        {"bold", "none"},
        {"12px", "none"},
        {"bold 700 12px serif", "none"},
        {"12px/ serif", "none"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(expand("font", row.value), QString::fromUtf8(row.expected)) << row.value;
}

TEST(CSSFontProperties, SizesComputeFromTheMediumAndTheParent)
{
    struct Row
    {
        const char *sheet;
        double resolved;   // the child's resolvedFontSize
    };
    // Sizes grow out of a medium of 14 px unless the sheet sets another default. A result below 9
    // px is raised to 9 only while the size is implicit, that is, derived from keywords; a size
    // that goes back to pixels is explicit and may be smaller. So 50% of 10px stays 5, but 50% of
    // small becomes 9. One ex is half an em, and "larger" multiplies by 1.2: 12 becomes 14.4.
    const Row rows[] = {
        {"p { font-size: xx-small }", 9.0},                       // 7.875 px, pinned to 9
        {"p { font-size: 6px }", 6.0},                            // pixels are explicit
        {"div { font-size: 10px } p { font-size: 50% }", 5.0},    // stays explicit
        {"div { font-size: small } p { font-size: 50% }", 9.0},   // pinned: the parent was implicit
        {"div { font-size: 10px } p { font-size: 2em }", 20.0},
        {"div { font-size: 10px } p { font-size: 2ex }", 10.0},
        {"div { font-size: 12px } p { font-size: larger }", 14.4},
        {"html { -marlquist-default-font-size: 16px } p { font-size: x-small }", 10.0},
        {"html { -marlquist-default-font-size: 32px } p { font-size: xx-small }", 19.0016},
        {"html { -marlquist-default-font-size: 40px } p { font-size: xx-small }", 24.0},
        {"html { -marlquist-default-font-size: 4px } p { font-size: medium }", 9.0},
        {"p { }", 14.0},
    };
    for (const Row &row : rows) {
        Page page(QString::fromLatin1(row.sheet));
        HTMLElementNode *div = page.add(page.body, EHTMLElement_DIV);
        HTMLElementNode *p = page.add(div, EHTMLElement_P);
        // The size is asked from P, so rows with a rule for DIV also test what is passed down from
        // the parent.
        const auto *size = computed<CSSProperty_font_size>(p, "font-size");
        ASSERT_TRUE(size) << row.sheet;
        // Products such as 12 times 1.2 are not exact in binary, hence a tolerance instead of
        // equality.
        EXPECT_NEAR(size->resolvedFontSize(), row.resolved, 1e-9) << row.sheet;
    }
    // The factor for a keyword depends on the medium size, in bands whose upper end belongs to the
    // band: 16.0 still gives 0.5625 for index 0, while 16.5 gives 0.5938. The 32px row above uses
    // the latter: 32 times 0.5938 is 19.0016.
    EXPECT_DOUBLE_EQ(CSSProperty_font_size::scaleForAbsoluteFontSize(0, 16.0), 0.5625);
    EXPECT_DOUBLE_EQ(CSSProperty_font_size::scaleForAbsoluteFontSize(0, 16.5), 0.5938);
    EXPECT_DOUBLE_EQ(CSSProperty_font_size::scaleForAbsoluteFontSize(4, 32.0), 1.1875);
    EXPECT_DOUBLE_EQ(CSSProperty_font_size::scaleForAbsoluteFontSize(4, 33.0), 1.12);
    // Index 9 falls back to a factor of 1.0.
    EXPECT_DOUBLE_EQ(CSSProperty_font_size::scaleForAbsoluteFontSize(9, 12.0), 1.0);
}

TEST(CSSFontProperties, WeightsAndLineHeightsCompute)
{
    struct Row
    {
        const char *sheet;
        quint32 weight;
        float lineHeight;   // resolvedLineHeight
    };
    // "bolder" and "lighter" move by 100 and stop at 900 and 100; applied on DIV and again on P,
    // 400 becomes 500 and then 600. A percentage or ex height resolves against the element's own
    // font size: 150% of 12 is 18, and 2ex is 2 times 6. A bare factor or normal resolves to 0,
    // meaning that no fixed height is known.
    const Row rows[] = {
        {"div { font-weight: 900 } p { font-weight: bolder }", 900, 0.0f},
        {"div { font-weight: 100 } p { font-weight: lighter }", 100, 0.0f},
        {"div { font-weight: bolder } p { font-weight: bolder }", 600, 0.0f},
        {"p { font-size: 12px; line-height: 150% }", 400, 18.0f},
        {"p { font-size: 12px; line-height: 2ex }", 400, 12.0f},
        {"p { font-size: 12px; line-height: 1.5 }", 400, 0.0f},
        {"p { line-height: 20px }", 400, 20.0f},
    };
    for (const Row &row : rows) {
        Page page(QString::fromLatin1(row.sheet));
        HTMLElementNode *div = page.add(page.body, EHTMLElement_DIV);
        HTMLElementNode *p = page.add(div, EHTMLElement_P);
        EXPECT_EQ(computed<CSSProperty_font_weight>(p, "font-weight")->resolvedFontWeight(), row.weight) << row.sheet;
        EXPECT_FLOAT_EQ(computed<CSSProperty_line_height>(p, "line-height")->resolvedLineHeight(), row.lineHeight)
            << row.sheet;
    }
    const auto factor = proptest::parse<CSSProperty_line_height>("line-height", "1.5");
    // A factor needs the font size as an argument: 1.5 times 12 gives 18. The plain getter still
    // answers 0 for it, so a caller has to tell this case apart.
    EXPECT_FLOAT_EQ(factor->resolvedLineHeightForFontSize(12.0f), 18.0f);
    EXPECT_FLOAT_EQ(factor->resolvedLineHeight(), 0.0f);
}

TEST(CSSFontProperties, FontAndBodyAttributesGiveFontValues)
{
    struct Row
    {
        qint32 kind;
        const char *attribute;
        const char *value;
        const char *property;
        const char *expected;   // null: nothing
    };
    // Signed sizes count from 3, so +2 is 5, x-large, and -5 is pinned to 1, x-small. Above 7 the
    // size is pinned to 7, which has no CSS keyword and is described in words. "3.5" is read as 3,
    // but a leading blank or a word gives nothing. SPAN ignores the colour attribute that FONT
    // accepts.
    const Row rows[] = {
        {EHTMLElement_FONT, "size", "+2", "font-size", "x-large"},
        {EHTMLElement_FONT, "size", "-5", "font-size", "x-small"},
        {EHTMLElement_FONT, "size", "9", "font-size", "<FONT size=7> (or equivalent)"},
        {EHTMLElement_FONT, "size", "3.5", "font-size", "medium"},
        {EHTMLElement_FONT, "size", "0", "font-size", "x-small"},
        {EHTMLElement_FONT, "size", " 3", "font-size", nullptr},
        {EHTMLElement_FONT, "size", "big", "font-size", nullptr},
        {EHTMLElement_FONT, "color", "green", "color", "green"},
        {EHTMLElement_FONT, "color", "", "color", nullptr},
        {EHTMLElement_BODY, "text", "#0000ff", "color", "blue"},
        {EHTMLElement_SPAN, "color", "green", "color", nullptr},
        {EHTMLElement_FONT, "face", "Arial, Helvetica", "font-family", "\"arial\", \"helvetica\""},
        {EHTMLElement_FONT, "face", "", "font-family", nullptr},
    };
    for (const Row &row : rows) {
        Page page;
        HTMLElementNode *element =
            page.add(page.html, row.kind, {{QString::fromLatin1(row.attribute), QString::fromLatin1(row.value)}});
        const CSSPropertyDictionaryRef properties = HTMLElementStyles::explicitCSSProperties(element);
        // No dictionary and a dictionary without the property are treated alike, so the rows that
        // expect nothing hold in both cases.
        const CSSPropertyRef property = properties ? properties->property(QString::fromLatin1(row.property)) : nullptr;
        if (!row.expected) {
            EXPECT_FALSE(property) << row.attribute << "=" << row.value;
            continue;
        }
        ASSERT_TRUE(property) << row.attribute << "=" << row.value;
        EXPECT_EQ(property->valueDescription(), QString::fromLatin1(row.expected)) << row.attribute << "=" << row.value;
        // A right value is not enough: it must also be marked as coming from an attribute.
        EXPECT_EQ(property->origin(), kCSSOriginHTMLAttribute);
    }
}

TEST(CSSFontProperties, TheBodyMetaColourTakesTheColourOfTheEnclosingBody)
{
    // SPAN lies two levels below BODY, so the colour cannot be read from the direct parent's tag;
    // BODY has to be found further up.
    Page page(QStringLiteral("body { color: green }"));
    HTMLElementNode *div = page.add(page.body, EHTMLElement_DIV);
    HTMLElementNode *span = page.add(div, EHTMLElement_SPAN);
    auto meta = std::dynamic_pointer_cast<CSSProperty_color>(
        CSSProperty::newInitialPropertyWithName(QStringLiteral("color"), kCSSOriginUserAgent));
    meta->setTextColor(kMetaColor_BODYColor);
    // The meta colour has no fixed value of its own until it is computed for an element.
    ASSERT_TRUE(meta->mightNeedComputing());
    // The dictionary is held in a local because it is passed by reference to both calls below.
    const CSSPropertyDictionaryRef siblings = HTMLElementStyles::computedCSSProperties(span);
    // The temporary dictionary of DIV lives until the end of the full expression, so the raw
    // pointer taken from it is valid during the call, but must not be kept.
    const auto value = std::dynamic_pointer_cast<const CSSProperty_color>(
        meta->computedPropertyForElement(span, *siblings, HTMLElementStyles::computedCSSProperties(div).get()));
    ASSERT_TRUE(value);
    // The keyword green is (0, 128, 0), not full green.
    EXPECT_EQ(value->textColor(), (SCSSRGBColor{0, 128, 0}));
    // Without a BODY above, black.
    const auto outside = std::dynamic_pointer_cast<const CSSProperty_color>(
        meta->computedPropertyForElement(page.html, *siblings, nullptr));
    EXPECT_EQ(outside->textColor(), kCSSRGBColor_Black);
}

/*
 * Checks the helpers that property classes share: spreading one to four values over the sides of a
 * box, describing numbers and colours as text, and choosing the font size for em lengths. The side
 * rules are tried through the margin shorthand, the rest by direct calls, so no page is needed.
 */
#include "PropertyTestSupport.h"

#include "dom/css/properties/CSSPropertyHelpers.h"
#include "dom/css/properties/layout/CSSPropertyBoxLengths.h"

#include <gtest/gtest.h>

using proptest::expand;

TEST(CSSPropertyHelpers, FourSidedValuesFillTheSidesInOrder)
{
    struct Row
    {
        const char *value;
        const char *expected;
    };
    // A missing side copies another: right takes top, bottom takes top, and left takes right. So
    // "1px 2px 3px" gives top 1, right 2, bottom 3 and left 2. A fifth value, an unknown word or
    // an empty text drops everything, while inherit and initial stand alone for the four sides.
    const Row rows[] = {
        {"1px", "margin-bottom=1px; margin-left=1px; margin-right=1px; margin-top=1px"},
        {"1px 2px", "margin-bottom=1px; margin-left=2px; margin-right=2px; margin-top=1px"},
        {"1px 2px 3px", "margin-bottom=3px; margin-left=2px; margin-right=2px; margin-top=1px"},
        {"1px 2px 3px 4px", "margin-bottom=3px; margin-left=4px; margin-right=2px; margin-top=1px"},
        {"1px 2px 3px 4px 5px", "none"},
        {"1px foo", "none"},
        {"inherit", "margin-bottom=inherit; margin-left=inherit; margin-right=inherit; margin-top=inherit"},
        {"inherit !important",
         "margin-bottom=inherit !; margin-left=inherit !; margin-right=inherit !; margin-top=inherit !"},
        {"initial", "margin-bottom=0px; margin-left=0px; margin-right=0px; margin-top=0px"},
        {"1px !important", "margin-bottom=1px !; margin-left=1px !; margin-right=1px !; margin-top=1px !"},
        {"", "none"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(expand("margin", row.value), QString::fromUtf8(row.expected)) << row.value;
}

TEST(CSSPropertyHelpers, DescribesNumbersAndColours)
{
    struct Row
    {
        SCSSNumber number;
        const char *expected;
    };
    // Percentages are held as fractions, so 0.5 prints as 50%. Where the flag is false, em and
    // plain numbers print two decimals, as in 1.50em; where it is true, 2.0 prints as 2. An
    // unknown unit still shows its value, but an invalid or unlisted type hides it.
    const Row rows[] = {
        {{SCSSNumber::kPixels, 12.0, true}, "12px"},
        {{SCSSNumber::kPercentage, 0.5, false}, "50%"},
        {{SCSSNumber::kEm, 1.5, false}, "1.50em"},
        {{SCSSNumber::kEm, 2.0, true}, "2em"},
        {{SCSSNumber::kEx, 3.0, true}, "3ex"},
        {{SCSSNumber::kNumber, 0.25, false}, "0.25"},
        {{SCSSNumber::kUnknownUnit, 3.0, true}, "3UNKNOWN DIMENSION"},
        {{SCSSNumber::kInvalid, 2.0, true}, "UNKNOWN NUMBER"},
        {{12, 2.0, true}, "UNKNOWN NUMBER"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(CSSPropertyHelpers::descriptionForCSSNumber(row.number), QString::fromUtf8(row.expected));
    EXPECT_EQ(CSSPropertyHelpers::descriptionForCSSRGBColor({255, 0, 0}), QStringLiteral("red"));
    EXPECT_EQ(CSSPropertyHelpers::descriptionForCSSRGBColor({1, 2, 3}), QStringLiteral("rgb(1, 2, 3)"));
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the commas inside the braces.
    EXPECT_TRUE((SCSSRGBColor{1, 2, 3} == SCSSRGBColor{1, 2, 3}));
    EXPECT_FALSE((SCSSRGBColor{1, 2, 3} == SCSSRGBColor{1, 2, 4}));
}

TEST(CSSPropertyHelpers, EmResolvesAgainstFourteenPixelsWithoutAFontSize)
{
    // An empty set of properties holds no font size, so the fallback of 14 applies, and 2em on
    // that base gives 28 pixels.
    EXPECT_DOUBLE_EQ(CSSPropertyHelpers::resolvedFontSizeForComputedProperties({}), 14.0);
    const SCSSNumber twoEm{SCSSNumber::kEm, 2.0, true};
    EXPECT_DOUBLE_EQ(CSSPropertyDimension::numberInPixels(twoEm, 14.0).value, 28.0);
}

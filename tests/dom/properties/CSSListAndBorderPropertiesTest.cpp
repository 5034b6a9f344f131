/*
 * Checks the list-style and border families: how shorthands split, which values are refused, what
 * widths and colours compute to, and which list and table attributes turn into properties. Text
 * cases use the proptest helpers, where "none" can also stand for a dropped declaration. The
 * others build a Page and read computed or explicit properties from its elements. The last test
 * also covers the climb from a cell to its table, through which the cell gets its border colour.
 */
#include "PropertyTestSupport.h"
#include "dom/style/StyleTestSupport.h"

#include "dom/css/properties/border/CSSPropertyBorder.h"
#include "dom/css/properties/lists/CSSPropertyListStyle.h"

#include <gtest/gtest.h>

using proptest::expand;
using proptest::parsed;
using styletest::computed;
using styletest::Page;

TEST(CSSListStyleProperties, ValuesAndShorthand)
{
    // A shorthand sets its three longhands even when some are left out: here the image goes back
    // to none, and in the next case the position goes back to outside.
    EXPECT_EQ(expand("list-style", "square inside"),
              QStringLiteral("list-style-image=none; list-style-position=inside; list-style-type=square"));
    EXPECT_EQ(expand("list-style", "url(dot.png) square"),
              QStringLiteral("list-style-image=url(dot.png); list-style-position=outside; list-style-type=square"));
    // A lone none has to reach the type as well as the image; if it were taken for the image only,
    // the type would not read none.
    EXPECT_EQ(expand("list-style", "none"),
              QStringLiteral("list-style-image=none; list-style-position=outside; list-style-type=none"));
    // Giving the position twice makes the declaration invalid as a whole, so the disc is lost too.
    EXPECT_EQ(expand("list-style", "inside disc outside"), QStringLiteral("none"));
    // The trailing " !" marks an important value. It also appears on the two longhands that the
    // declaration never named.
    EXPECT_EQ(expand("list-style", "circle !important"),
              QStringLiteral("list-style-image=none !; list-style-position=outside !; list-style-type=circle !"));

    const auto latin = proptest::parse<CSSProperty_list_style_type>("list-style-type", "lower-latin");
    const auto alpha = proptest::parse<CSSProperty_list_style_type>("list-style-type", "lower-alpha");
    // Both names share one number, so a parsed value no longer tells which of them was written.
    // The literal 10 here and 7 below pin the numbers themselves, and reordering the constants
    // would break the test.
    EXPECT_EQ(latin->listStyleType(), 10);
    EXPECT_EQ(alpha->listStyleType(), 10);
    const auto roman = proptest::parse<CSSProperty_list_style_type>("list-style-type", "upper-roman");
    EXPECT_EQ(roman->listStyleType(), 7);
    // Roman numerals need the position of the item to be drawn, whereas a square looks the same
    // for every item.
    EXPECT_TRUE(IsCounterBasedListStyleType(roman->listStyleType()));
    EXPECT_FALSE(IsCounterBasedListStyleType(proptest::parse<CSSProperty_list_style_type>("list-style-type", "square")
                                                 ->listStyleType()));
    EXPECT_EQ(parsed("list-style-type", "katakana-iroha"), QStringLiteral("katakana-iroha"));
    EXPECT_EQ(parsed("list-style-type", "klingon"), QStringLiteral("none"));
    // The typed getter is used because the text "none" could not tell this valid keyword from a
    // dropped declaration.
    EXPECT_TRUE(proptest::parse<CSSProperty_list_style_image>("list-style-image", "none")->listStyleImageNone());
    // The quotes are taken off and the space inside the name survives.
    EXPECT_EQ(proptest::parse<CSSProperty_list_style_image>("list-style-image", "url(\"my dot.png\")")
                  ->listStyleImageURI(),
              QStringLiteral("my dot.png"));
}

TEST(CSSListStyleProperties, TypeAttributesOfLists)
{
    struct Row
    {
        qint32 kind;
        const char *type;
        int expected;   // -1: nothing
    };
    const Row rows[] = {
        {EHTMLElement_UL, "SQUARE", kCSSListStyleType_square},
        {EHTMLElement_OL, "I", kCSSListStyleType_upper_roman},
        {EHTMLElement_OL, "i", kCSSListStyleType_lower_roman},
        {EHTMLElement_OL, "disc", -1},
        {EHTMLElement_LI, "a", kCSSListStyleType_lower_alpha},
        {EHTMLElement_LI, "circle", kCSSListStyleType_circle},
        {EHTMLElement_UL, "1", -1},
        {EHTMLElement_DIV, "1", -1},
    };
    for (const Row &row : rows) {
        Page page;
        HTMLElementNode *element = page.add(page.body, row.kind, {{QStringLiteral("type"), QString::fromLatin1(row.type)}});
        const CSSPropertyDictionaryRef properties = HTMLElementStyles::explicitCSSProperties(element);
        const CSSPropertyRef property = properties ? properties->property(QStringLiteral("list-style-type")) : nullptr;
        // A negative expectation is met by a null dictionary as well as by one without the entry.
        if (row.expected < 0) {
            EXPECT_FALSE(property) << row.type;
            continue;
        }
        ASSERT_TRUE(property) << row.type;
        // The cast is unchecked and relies on the dictionary holding this class under the name
        // list-style-type.
        EXPECT_EQ(static_cast<const CSSProperty_list_style_type *>(property.get())->listStyleType(), row.expected);
    }
}

TEST(CSSBorderProperties, ShorthandsExpand)
{
    // Four sides times width, style and colour make twelve longhands, so each of the three values
    // must turn up four times. The equals sign in the search text ties the match to the start of a
    // value.
    const QString twelve = expand("border", "1px solid red");
    EXPECT_EQ(twelve.count(QStringLiteral("=1px")), 4);
    EXPECT_EQ(twelve.count(QStringLiteral("=solid")), 4);
    EXPECT_EQ(twelve.count(QStringLiteral("=red")), 4);
    EXPECT_EQ(expand("border", "1px solid red !important").count(QStringLiteral(" !")), 12);
    // A second colour is refused whether it repeats the first or differs from it, and a valid
    // width and style beside it do not save the declaration.
    EXPECT_EQ(expand("border", "red red"), QStringLiteral("none"));
    EXPECT_EQ(expand("border", "1px solid red blue"), QStringLiteral("none"));
    // The colour left out is filled with the initial one, which describes itself as black. That is
    // not what gets painted: once computed, it follows the colour of the element, as the next test
    // shows.
    EXPECT_EQ(expand("border-top", "2px dotted"),
              QStringLiteral("border-top-color=black; border-top-style=dotted; border-top-width=2px"));
    // The first width goes to top and bottom, the second to right and left, in the same way as for
    // margins.
    EXPECT_EQ(expand("border-width", "thin thick"),
              QStringLiteral("border-bottom-width=thin; border-left-width=thick; border-right-width=thick; "
                             "border-top-width=thin"));
    EXPECT_EQ(expand("border-color", "transparent"),
              QStringLiteral("border-bottom-color=transparent; border-left-color=transparent; "
                             "border-right-color=transparent; border-top-color=transparent"));

    struct Row
    {
        const char *name;
        const char *value;
        const char *expected;
    };
    // Widths must be lengths or width keywords, so a percentage and a negative number are dropped.
    // A single border-spacing value is doubled for the vertical direction, and the important mark
    // must not be mistaken for that second value: "2px !important" reads "2px 2px !". An unknown
    // second word drops the whole value.
    const Row rows[] = {
        {"border-top-width", "-1px", "none"},
        {"border-top-width", "5%", "none"},
        {"border-top-width", "0", "0px"},
        {"border-top-width", "medium", "medium"},
        {"border-left-style", "groove", "groove"},
        {"border-left-style", "wavy", "none"},
        {"border-collapse", "collapse", "collapse"},
        {"border-collapse", "merge", "none"},
        {"border-spacing", "2px", "2px 2px"},
        {"border-spacing", "2px 4px", "2px 4px"},
        {"border-spacing", "10%", "none"},
        {"border-spacing", "2px !important", "2px 2px !"},
        {"border-spacing", "2px 4px !important", "2px 4px !"},
        {"border-spacing", "2px foo", "none"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(parsed(row.name, row.value), QString::fromUtf8(row.expected)) << row.name << ": " << row.value;
    EXPECT_EQ(CSSProperty::classForProperty(QStringLiteral("border-top-color")),
              &cssPropertyClass<CSSPropertyBorderColor>());
}

TEST(CSSBorderProperties, WidthsColoursAndSpacingsCompute)
{
    // The div rule supplies the colour and the 10px font size on which the class rules depend, so
    // changing either shifts the numbers expected below.
    Page page(QStringLiteral("div { color: green; font-size: 10px } .solid { border: solid }"
                             " .em { border-width: 2em; border-spacing: 1em 1ex } .zero { border-width: 0 }"
                             " .thick { border-width: thin medium thick }"));
    const auto element = [&page](const char *className) {
        return page.add(page.body, EHTMLElement_DIV, {{QStringLiteral("class"), QString::fromLatin1(className)}});
    };
    HTMLElementNode *solid = element("solid");
    const auto *colour = computed<CSSPropertyBorderColor>(solid, "border-left-color");
    EXPECT_EQ(colour->borderColor(), (SCSSRGBColor{0, 128, 0}));
    // Computing swaps the initial colour for the green of the element, so the result no longer
    // counts as initial.
    EXPECT_FALSE(colour->isInitial());
    EXPECT_EQ(computed<CSSPropertyBorderStyle>(solid, "border-left-style")->borderStyle(), CSSPropertyBorderStyle::kSolid);
    // The rule names only a style, so the width is the initial one, and its 3 pixels equal those
    // of medium further down.
    EXPECT_DOUBLE_EQ(computed<CSSPropertyBorderWidth>(solid, "border-left-width")->resolvedBorderWidth(), 3.0);
    // The initial colour follows the element's colour also when it is inherited.
    HTMLElementNode *inner = page.add(solid, EHTMLElement_SPAN);
    EXPECT_EQ(computed<CSSPropertyBorderColor>(inner, "border-top-color")->borderColor(), (SCSSRGBColor{0, 128, 0}));

    HTMLElementNode *em = element("em");
    // 2em at a 10px font gives 20. The rule sets no border style, and the width resolves all the
    // same.
    EXPECT_DOUBLE_EQ(computed<CSSPropertyBorderWidth>(em, "border-top-width")->resolvedBorderWidth(), 20.0);
    const auto *spacing = computed<CSSProperty_border_spacing>(em, "border-spacing");
    // The first length is horizontal and the second vertical: 1em is 10 and 1ex is half of that,
    // 5.
    EXPECT_DOUBLE_EQ(spacing->horizontalBorderSpacing().value, 10.0);
    EXPECT_DOUBLE_EQ(spacing->verticalBorderSpacing().value, 5.0);
    HTMLElementNode *zero = element("zero");
    EXPECT_DOUBLE_EQ(computed<CSSPropertyBorderWidth>(zero, "border-top-width")->resolvedBorderWidth(), 0.0);
    HTMLElementNode *thick = element("thick");
    // Three values go to top, right and left, then bottom, so the keywords thin, medium and thick
    // are read off as 1, 3 and 5 pixels on three different sides.
    EXPECT_DOUBLE_EQ(computed<CSSPropertyBorderWidth>(thick, "border-top-width")->resolvedBorderWidth(), 1.0);
    EXPECT_DOUBLE_EQ(computed<CSSPropertyBorderWidth>(thick, "border-right-width")->resolvedBorderWidth(), 3.0);
    EXPECT_DOUBLE_EQ(computed<CSSPropertyBorderWidth>(thick, "border-bottom-width")->resolvedBorderWidth(), 5.0);
}

TEST(CSSBorderProperties, TableAttributes)
{
    struct Row
    {
        const char *attribute;
        const char *value;
        const char *property;
        const char *expected;   // null: nothing
    };
    // These attributes take bare numbers: 2 becomes 2px, but "2px" with its unit yields nothing,
    // and neither does an empty border. A cellspacing of 4 fills both directions of the spacing.
    const Row rows[] = {
        {"border", "2", "border-right-width", "2px"},
        {"border", "", "border-right-width", nullptr},
        {"border", "2px", "border-right-width", nullptr},
        {"cellspacing", "4", "border-spacing", "4px 4px"},
        {"cellspacing", "4px", "border-spacing", nullptr},
        {"bordercolor", "red", "border-bottom-color", "red"},
    };
    for (const Row &row : rows) {
        Page page;
        HTMLElementNode *table =
            page.add(page.body, EHTMLElement_TABLE, {{QString::fromLatin1(row.attribute), QString::fromLatin1(row.value)}});
        const CSSPropertyDictionaryRef properties = HTMLElementStyles::explicitCSSProperties(table);
        const CSSPropertyRef property = properties ? properties->property(QString::fromLatin1(row.property)) : nullptr;
        if (!row.expected) {
            EXPECT_FALSE(property) << row.attribute << "=" << row.value;
            continue;
        }
        ASSERT_TRUE(property) << row.attribute << "=" << row.value;
        EXPECT_EQ(property->valueDescription(), QString::fromLatin1(row.expected));
        EXPECT_EQ(property->origin(), kCSSOriginHTMLAttribute);
    }

    // A cell takes its table's bordercolor, not its own.
    Page page;
    HTMLElementNode *table = page.add(page.body, EHTMLElement_TABLE, {{QStringLiteral("bordercolor"), QStringLiteral("red")}});
    HTMLElementNode *row = page.add(page.add(table, EHTMLElement_TBODY), EHTMLElement_TR);
    HTMLElementNode *cell = page.add(row, EHTMLElement_TD, {{QStringLiteral("bordercolor"), QStringLiteral("blue")}});
    const CSSPropertyDictionaryRef properties = HTMLElementStyles::explicitCSSProperties(cell);
    // The loop below goes through this pointer without a further check, so the test has to stop
    // here if it is null.
    ASSERT_TRUE(properties);
    for (const char *side : {"border-top-color", "border-right-color", "border-bottom-color", "border-left-color"}) {
        const CSSPropertyRef colour = properties->property(QString::fromLatin1(side));
        ASSERT_TRUE(colour) << side;
        EXPECT_EQ(colour->valueDescription(), QStringLiteral("red"));
        // The value still counts as coming from an attribute although that attribute sits on
        // another element.
        EXPECT_EQ(colour->origin(), kCSSOriginHTMLAttribute);
    }

    // The look-up goes through table parts only: a cell nested in a DIV of
    // an outer table's cell (a tree no parse makes) finds no table, and a
    // cell at the bottom of 3,000 nested row groups answers at once instead
    // of walking every level to the top.
    HTMLElementNode *div = page.add(cell, EHTMLElement_DIV);
    HTMLElementNode *stray = page.add(page.add(div, EHTMLElement_TR), EHTMLElement_TD);
    // The dictionary itself is expected to be null here, not merely to lack the border colours.
    EXPECT_FALSE(HTMLElementStyles::explicitCSSProperties(stray));
    HTMLElementNode *deep = cell;
    // A round adds three levels, so deep ends 9,000 levels below the cell. That cell does lie in a
    // table, so an unlimited climb through these table parts would reach it and return it; the
    // null below shows that the climb gives up first.
    for (int i = 0; i < 3000; ++i)
        deep = page.add(page.add(page.add(deep, EHTMLElement_TBODY), EHTMLElement_TR), EHTMLElement_TD);
    EXPECT_EQ(deep->tableOfTablePart(), nullptr);
    // The shallow cell must still reach its table by way of TR and TBODY, which shows that the
    // null above comes from depth and not from the nodes added since.
    EXPECT_EQ(cell->tableOfTablePart(), table);
}

/*
 * Checks how box lengths, display, float, position, clear and visibility declarations are read
 * from text, computed for elements and derived from HTML attributes. Text cases go through the
 * proptest helpers and compare description strings, in which "none" can mean a dropped declaration
 * as well as the keyword. Element cases build a Page, add nodes below its body and then ask for
 * computed or explicit properties. The tests share no state, so they can run in any order.
 */
#include "PropertyTestSupport.h"
#include "dom/style/StyleTestSupport.h"

#include "dom/css/properties/layout/CSSPropertyBoxLengths.h"
#include "dom/css/properties/layout/CSSPropertyDisplayPositioning.h"

#include <gtest/gtest.h>

using proptest::expand;
using proptest::parsed;
using styletest::computed;
using styletest::Page;

TEST(CSSBoxLengths, ShorthandsAndLonghandsReadTheirValues)
{
    // With two values the first goes to top and bottom and the second to right and left. The
    // expected text lists the longhands alphabetically, not in the top, right, bottom, left order
    // of the declaration.
    EXPECT_EQ(expand("padding", "5px 10px"),
              QStringLiteral("padding-bottom=5px; padding-left=10px; padding-right=10px; padding-top=5px"));
    // A padding may not be negative, so the whole shorthand is dropped and no side survives.
    EXPECT_EQ(expand("padding", "-1px"), QStringLiteral("none"));
    // A margin may be negative and may be auto, so the value form refused for padding above is
    // accepted here.
    EXPECT_EQ(expand("margin", "-1px auto"),
              QStringLiteral("margin-bottom=-1px; margin-left=auto; margin-right=auto; margin-top=-1px"));

    struct Row
    {
        const char *name;
        const char *value;
        const char *expected;
    };
    // The rows pair neighbouring cases: a bare 0 becomes 0px while a bare 12 is dropped for want
    // of a unit, and a negative length is fine for left but not for width. The padded keyword "
    // left  " is a word that margins do not know.
    const Row rows[] = {
        {"width", "-5px", "none"},       {"width", "50%", "50%"},        {"width", "auto", "auto"},
        {"height", "12em", "12em"},      {"left", "-2em", "-2em"},       {"top", "auto", "auto"},
        {"padding-top", "0", "0px"},       {"padding-top", "3ex", "3ex"},  {"margin-left", "  left  ", "none"},
        {"width", "12", "none"},         {"margin-top", "inherit", "inherit"},
    };
    // The name and value are streamed because the comparison sits in a loop, where the source line
    // alone would not tell which row failed.
    for (const Row &row : rows)
        EXPECT_EQ(parsed(row.name, row.value), QString::fromUtf8(row.expected)) << row.name << ": " << row.value;

    // Every padding is one class, told apart by name; width is its own leaf.
    const std::optional<CSSPropertyDictionary> paddings =
        CSSProperty::longhandPropertiesForProperty(QStringLiteral("padding"), QStringLiteral("1px"), 3);
    // This must stop the test on failure, because the loop below dereferences the optional.
    ASSERT_TRUE(paddings);
    // Dereferencing inside typeid yields the dynamic type of the object, so a subclass made for
    // one side would fail here.
    for (const CSSPropertyRef &side : *paddings)
        EXPECT_EQ(typeid(*side), typeid(CSSPropertyPadding)) << qPrintable(side->name());
    // Class objects are compared by address, so both look-ups have to hand out the same object.
    EXPECT_EQ(CSSProperty::classForProperty(QStringLiteral("padding-top")), &cssPropertyClass<CSSPropertyPadding>());
    EXPECT_EQ(CSSProperty::classForProperty(QStringLiteral("margin-left")),
              &cssPropertyClass<CSSPropertyMarginDimension>());
    EXPECT_EQ(CSSProperty::classForProperty(QStringLiteral("width")), &cssPropertyClass<CSSProperty_width>());
}

TEST(CSSBoxLengths, EmAndExComputeAgainstTheFontSizeOffsetsDoNot)
{
    // The font size stands in the same rule as the lengths, so it is the base for them: 2em is 2 *
    // 12 = 24px, and an ex counts as half an em, which makes 3ex 3 * 6 = 18px and 1ex 6px.
    Page page(QStringLiteral("div { font-size: 12px; margin-left: 2em; padding-top: 3ex; left: 2em; width: 50%;"
                             " height: 1ex }"));
    HTMLElementNode *div = page.add(page.body, EHTMLElement_DIV);
    const auto *margin = computed<CSSPropertyPositioner>(div, "margin-left");
    ASSERT_TRUE(margin);
    EXPECT_EQ(margin->positionerInfo().number, SCSSNumber::make(SCSSNumber::kPixels, 24.0, false));
    EXPECT_EQ(computed<CSSPropertyDimension>(div, "padding-top")->dimension(),
              SCSSNumber::make(SCSSNumber::kPixels, 18.0, false));
    // Unlike the margin above, the offset keeps its em unit after computing, so whoever reads it
    // still gets a relative length.
    EXPECT_EQ(computed<CSSPropertyPositioner>(div, "left")->positionerInfo().number.type, SCSSNumber::kEm);
    // A percentage also stays relative, and it is held as a fraction: 50% is 0.5, not 50.
    const SCSSNumber width = computed<CSSPropertyPositioner>(div, "width")->positionerInfo().number;
    EXPECT_EQ(width.type, SCSSNumber::kPercentage);
    EXPECT_DOUBLE_EQ(width.value, 0.5);
    EXPECT_DOUBLE_EQ(computed<CSSPropertyPositioner>(div, "height")->positionerInfo().number.value, 6.0);

    // Untouched margins are the one shared initial object of 0px.
    HTMLElementNode *span = page.add(page.body, EHTMLElement_SPAN);
    const auto *initial = computed<CSSPropertyPositioner>(span, "margin-top");
    ASSERT_TRUE(initial);
    // This compares pointers, not values: an equal copy of the initial margin would fail.
    EXPECT_EQ(initial, CSSProperty::sharedInitialPropertyForName(QStringLiteral("margin-top")).get());
    EXPECT_EQ(initial->positionerInfo().number, SCSSNumber::make(SCSSNumber::kPixels, 0.0, true));
}

TEST(CSSBoxLengths, TableAttributesMapToPaddingsAndSizes)
{
    struct Row
    {
        qint32 kind;
        const char *attribute;
        const char *value;
        const char *property;
        const char *expected;   // null: no property from the attribute
    };
    // The same width of 120 counts on an IMG but yields nothing on a DIV, so the mapping depends
    // on the element kind as well as the attribute. A bare number turns into pixels, a percentage
    // stays one, and a negative width is ignored.
    const Row rows[] = {
        {EHTMLElement_IMG, "width", "120", "width", "120px"},
        {EHTMLElement_IMG, "width", "50%", "width", "50%"},
        {EHTMLElement_IMG, "width", "-3", "width", nullptr},
        {EHTMLElement_DIV, "width", "120", "width", nullptr},
        {EHTMLElement_TABLE, "height", "40", "height", "40px"},
    };
    for (const Row &row : rows) {
        // Each row gets its own page, so elements from earlier rows cannot influence the result.
        Page page;
        HTMLElementNode *element =
            page.add(page.body, row.kind, {{QString::fromLatin1(row.attribute), QString::fromLatin1(row.value)}});
        const CSSPropertyDictionaryRef explicitProperties = HTMLElementStyles::explicitCSSProperties(element);
        // The dictionary itself may be null when an element has no explicit properties, so a null
        // dictionary and a missing entry both count as no property.
        const CSSPropertyRef property =
            explicitProperties ? explicitProperties->property(QString::fromLatin1(row.property)) : nullptr;
        if (!row.expected) {
            EXPECT_FALSE(property) << row.attribute << "=" << row.value;
            continue;
        }
        ASSERT_TRUE(property) << row.attribute << "=" << row.value;
        EXPECT_EQ(property->valueDescription(), QString::fromLatin1(row.expected));
        // The origin tells a value mapped from an attribute apart from one declared in a style
        // sheet.
        EXPECT_EQ(property->origin(), kCSSOriginHTMLAttribute);
    }

    // The first string is the cellpadding and the second the padding expected on the cell, with
    // null for none. A plain 4 means 4px and 10% is kept, but 4em is refused although the padding
    // property itself accepts font-relative units.
    const char *const paddings[][2] = {{"4", "4px"}, {"10%", "10%"}, {"4em", nullptr}};
    for (const auto &padding : paddings) {
        Page page;
        HTMLElementNode *table = page.add(page.body, EHTMLElement_TABLE,
                                          {{QStringLiteral("cellpadding"), QString::fromLatin1(padding[0])}});
        // The attribute sits on the TABLE and is read on the TD, so the value has to be found
        // across the TR and TBODY in between.
        HTMLElementNode *row = page.add(page.add(table, EHTMLElement_TBODY), EHTMLElement_TR);
        HTMLElementNode *cell = page.add(row, EHTMLElement_TD);
        const CSSPropertyDictionaryRef explicitProperties = HTMLElementStyles::explicitCSSProperties(cell);
        for (const char *side : {"padding-top", "padding-right", "padding-bottom", "padding-left"}) {
            const CSSPropertyRef property =
                explicitProperties ? explicitProperties->property(QString::fromLatin1(side)) : nullptr;
            // Going on with the next side instead of leaving the loop makes sure that a refused
            // value sets none of the four paddings.
            if (!padding[1]) {
                EXPECT_FALSE(property) << padding[0];
                continue;
            }
            ASSERT_TRUE(property) << padding[0] << " " << side;
            EXPECT_EQ(property->valueDescription(), QString::fromLatin1(padding[1]));
            EXPECT_EQ(property->origin(), kCSSOriginHTMLAttribute);
        }
    }
}

TEST(CSSDisplayPositioning, KeywordsReadAndDescribe)
{
    struct Row
    {
        const char *name;
        const char *value;
        const char *expected;
    };
    // Keywords match whatever their case, as BLOCK shows, and "left right" for clear keeps only
    // the first word. The unknown words compact and center are dropped, while "none" for display
    // and clear is a real value with the same text. A collapsed visibility describes itself as
    // hidden.
    const Row rows[] = {
        {"display", "compact", "none"},    {"display", "BLOCK", "block"},      {"display", "table-cell", "table-cell"},
        {"display", "none", "none"},       {"float", "center", "none"},        {"float", "left", "left"},
        {"position", "fixed", "fixed"},    {"clear", "both", "both"},          {"clear", "left right", "left"},
        {"clear", "none", "none"},         {"visibility", "collapse", "hidden"}, {"visibility", "visible", "visible"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(parsed(row.name, row.value), QString::fromUtf8(row.expected)) << row.name << ": " << row.value;

    // The description of collapse reads hidden, so only the typed value can show that the two are
    // kept apart.
    const auto collapse = proptest::parse<CSSProperty_visibility>("visibility", "collapse");
    ASSERT_TRUE(collapse);
    EXPECT_EQ(collapse->visibility(), CSSProperty_visibility::kCollapse);
    const auto both = proptest::parse<CSSProperty_clear>("clear", "both");
    // There is no separate state to test for both: it answers yes for the left and for the right
    // side.
    EXPECT_TRUE(both->clearLeft() && both->clearRight());
    // "none" as a display value is the keyword, not a dropped declaration.
    EXPECT_EQ(proptest::parse<CSSProperty_display>("display", "none")->display(), CSSProperty_display::kNone);
}

TEST(CSSDisplayPositioning, FloatedAndPositionedElementsBecomeBlocks)
{
    struct Row
    {
        const char *style;
        int display;
        int cssFloat;
    };
    // Floating or taking an element out of the flow turns inline and run-in into block and
    // inline-table into table, while list-item and none stay. A fixed position also cancels the
    // float, so "float: left; position: fixed" ends as a block with float none. A relative
    // position changes neither, which leaves table-row alone.
    const Row rows[] = {
        {"display: inline; float: left", CSSProperty_display::kBlock, CSSProperty_float::kLeft},
        {"display: inline-table; position: absolute", CSSProperty_display::kTable, CSSProperty_float::kNone},
        {"display: list-item; float: right", CSSProperty_display::kListItem, CSSProperty_float::kRight},
        {"display: none; float: left", CSSProperty_display::kNone, CSSProperty_float::kLeft},
        {"float: left; position: fixed", CSSProperty_display::kBlock, CSSProperty_float::kNone},
        {"display: table-row; position: relative", CSSProperty_display::kTableRow, CSSProperty_float::kNone},
        {"display: run-in; float: right", CSSProperty_display::kBlock, CSSProperty_float::kRight},
    };
    for (const Row &row : rows) {
        // The declarations go into a rule for span, so display, float and position meet on one
        // element before either property is asked for.
        Page page(QStringLiteral("span { %1 }").arg(QString::fromLatin1(row.style)));
        HTMLElementNode *span = page.add(page.body, EHTMLElement_SPAN);
        EXPECT_EQ(computed<CSSProperty_display>(span, "display")->display(), row.display) << row.style;
        EXPECT_EQ(computed<CSSProperty_float>(span, "float")->cssFloat(), row.cssFloat) << row.style;
    }
}

TEST(CSSDisplayPositioning, AlignAttributeFloatsImagesAndVisibilityInherits)
{
    Page page(QStringLiteral("img.plain { float: none } div { visibility: hidden }"));
    // The upper case value checks that the attribute is matched without regard to case.
    HTMLElementNode *left = page.add(page.body, EHTMLElement_IMG, {{QStringLiteral("align"), QStringLiteral("LEFT")}});
    // This image has the same align as the first, but its class rule says float: none, and the
    // style sheet wins over the attribute.
    HTMLElementNode *plain = page.add(page.body, EHTMLElement_IMG,
                                      {{QStringLiteral("align"), QStringLiteral("left")},
                                       {QStringLiteral("class"), QStringLiteral("plain")}});
    HTMLElementNode *middle =
        page.add(page.body, EHTMLElement_IMG, {{QStringLiteral("align"), QStringLiteral("middle")}});
    // On a paragraph the same attribute must not cause a float; that is kept to images here.
    HTMLElementNode *paragraph = page.add(page.body, EHTMLElement_P, {{QStringLiteral("align"), QStringLiteral("left")}});
    EXPECT_EQ(computed<CSSProperty_float>(left, "float")->cssFloat(), CSSProperty_float::kLeft);
    EXPECT_EQ(computed<CSSProperty_float>(left, "float")->origin(), kCSSOriginHTMLAttribute);
    // A float that comes from an attribute makes the image a block just as a declared one does.
    EXPECT_EQ(computed<CSSProperty_display>(left, "display")->display(), CSSProperty_display::kBlock);
    EXPECT_EQ(computed<CSSProperty_float>(plain, "float")->cssFloat(), CSSProperty_float::kNone);
    EXPECT_EQ(computed<CSSProperty_float>(middle, "float")->cssFloat(), CSSProperty_float::kNone);
    EXPECT_EQ(computed<CSSProperty_float>(paragraph, "float")->cssFloat(), CSSProperty_float::kNone);

    HTMLElementNode *div = page.add(page.body, EHTMLElement_DIV);
    HTMLElementNode *child = page.add(div, EHTMLElement_SPAN);
    // The span has no rule of its own and takes hidden from the DIV, while the body above it stays
    // visible because inheritance only runs downwards.
    EXPECT_EQ(computed<CSSProperty_visibility>(child, "visibility")->visibility(), CSSProperty_visibility::kHidden);
    EXPECT_EQ(computed<CSSProperty_visibility>(page.body, "visibility")->visibility(), CSSProperty_visibility::kVisible);
}

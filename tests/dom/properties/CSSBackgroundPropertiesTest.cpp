/*
 * Checks how background values are read, expanded, computed and taken from HTML attributes. Most
 * tests are tables: each row's text goes through a parsing helper or a small styled page, and the
 * resulting description is compared with the expected one. The row is printed on failure, since
 * many cases share one assertion. In the parsing tables "none" is what the helpers give for a
 * refused value.
 */
#include "PropertyTestSupport.h"
#include "dom/style/StyleTestSupport.h"

#include "dom/css/properties/background/CSSPropertyBackground.h"

#include <gtest/gtest.h>

using proptest::expand;
using proptest::parsed;
using styletest::computed;
using styletest::Page;

TEST(CSSBackgroundProperties, ShorthandExpands)
{
    struct Row
    {
        const char *value;
        const char *expected;
    };
    // The expansion lists the longhands by name, marks important ones with "!" and fills parts
    // that were not given with their initial values. One bad part refuses the whole: "red red" has
    // a second colour, "10px foo" an unknown word.
    const Row rows[] = {
        {"url(a.png) no-repeat fixed 10px 20px #FF0000",
         "background-attachment=fixed; background-color=red; background-image=url(a.png); "
         "background-position=10px 20px; background-repeat=no-repeat"},
        {"red red", "none"},
        {"none", "background-attachment=scroll; background-color=transparent; background-image=none; "
                 "background-position=0% 0%; background-repeat=repeat"},
        {"transparent !important",
         "background-attachment=scroll !; background-color=transparent !; background-image=none !; "
         "background-position=0% 0% !; background-repeat=repeat !"},
        {"10px foo", "none"},
        {"inherit", "background-attachment=inherit; background-color=inherit; background-image=inherit; "
                    "background-position=inherit; background-repeat=inherit"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(expand("background", row.value), QString::fromUtf8(row.expected)) << row.value;
}

TEST(CSSBackgroundProperties, LonghandsRead)
{
    struct Row
    {
        const char *name;
        const char *value;
        const char *expected;
    };
    // A single position leaves the other axis at 50%. Keywords may come in either order, but two
    // for the same axis are refused, and a number without a unit passes only if it is 0. For
    // background-image, "none" is also the value itself.
    const Row rows[] = {
        {"background-color", "transparent", "transparent"},
        {"background-color", "#00F", "blue"},
        {"background-repeat", "repeat-x", "repeat-x"},
        {"background-repeat", "round", "none"},
        {"background-attachment", "fixed", "fixed"},
        {"background-position", "10px", "10px 50%"},
        {"background-position", "0 0", "0 0"},
        {"background-position", "10 20", "none"},
        {"background-position", "left left", "none"},
        {"background-position", "top bottom", "none"},
        {"background-position", "center center", "50% 50%"},
        {"background-position", "center", "50% 50%"},
        {"background-position", "top", "50% 0%"},
        {"background-position", "right bottom", "100% 100%"},
        {"background-position", "bottom right", "100% 100%"},
        {"background-position", "left right", "none"},
        {"background-image", "none", "none"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(parsed(row.name, row.value), QString::fromUtf8(row.expected)) << row.name << ": " << row.value;

    const auto repeat = proptest::parse<CSSProperty_background_repeat>("background-repeat", "repeat-x");
    EXPECT_TRUE(repeat->backgroundRepeatX());
    EXPECT_FALSE(repeat->backgroundRepeatY());

    // The factory returns the base type, so a cast is needed to reach the image's own methods. The
    // initial value is then replaced by the string to be parsed.
    auto image = std::dynamic_pointer_cast<CSSProperty_background_image>(
        CSSProperty::newInitialPropertyWithName(QStringLiteral("background-image"), kCSSOriginAuthor));
    image->setValueString(QStringLiteral("url(\"../img/A b%20c.png\")"));
    ASSERT_TRUE(image->parseEntirety());
    // The base URL may be set after parsing because it does not touch the stored text: the URI
    // string stays as written, without quotes. Only the URL is resolved, "../img" climbing out of
    // "css", with the space encoded and the existing %20 not encoded twice.
    image->setBaseURL(QUrl(QStringLiteral("http://example.com/css/site.css")));
    EXPECT_EQ(image->backgroundImageURIString(), QStringLiteral("../img/A b%20c.png"));
    EXPECT_EQ(image->backgroundImageURL(), QUrl(QStringLiteral("http://example.com/img/A%20b%20c.png")));
}

TEST(CSSBackgroundProperties, PositionsInEmComputeAndAttributesMap)
{
    // With a font size of 16px, 2em is 32px, and 1ex counts as half an em, 8px.
    Page page(QStringLiteral("div { font-size: 16px; background-position: 2em 1ex }"));
    HTMLElementNode *div = page.add(page.body, EHTMLElement_DIV);
    EXPECT_EQ(computed<CSSProperty_background_position>(div, "background-position")->valueDescription(),
              QStringLiteral("32px 8px"));

    struct Row
    {
        qint32 kind;
        const char *attribute;
        const char *value;
        const char *property;
        const char *expected;   // null: nothing
    };
    // The colour works with or without "#", but an empty one or one with a leading blank gives
    // nothing, and DIV does not take the attribute at all. An empty background, in contrast, still
    // gives an image with an empty URL.
    const Row rows[] = {
        {EHTMLElement_TD, "bgcolor", "ff0000", "background-color", "red"},
        {EHTMLElement_TD, "bgcolor", "#ff0000", "background-color", "red"},
        {EHTMLElement_DIV, "bgcolor", "#ff0000", "background-color", nullptr},
        {EHTMLElement_TD, "bgcolor", "", "background-color", nullptr},
        {EHTMLElement_BODY, "bgcolor", " red", "background-color", nullptr},
        {EHTMLElement_TABLE, "background", "", "background-image", "url()"},
        {EHTMLElement_TABLE, "background", "tile.gif", "background-image", "url(tile.gif)"},
    };
    for (const Row &row : rows) {
        // A new page for each row keeps the elements of earlier rows out of the result.
        Page rowPage;
        HTMLElementNode *element =
            rowPage.add(rowPage.html, row.kind, {{QString::fromLatin1(row.attribute), QString::fromLatin1(row.value)}});
        const CSSPropertyDictionaryRef properties = HTMLElementStyles::explicitCSSProperties(element);
        // The dictionary itself may be null for an element without explicit properties, which
        // counts as "nothing" here.
        const CSSPropertyRef property = properties ? properties->property(QString::fromLatin1(row.property)) : nullptr;
        if (!row.expected) {
            EXPECT_FALSE(property) << row.attribute << "=" << row.value;
            continue;
        }
        ASSERT_TRUE(property) << row.attribute << "=" << row.value;
        EXPECT_EQ(property->valueDescription(), QString::fromLatin1(row.expected)) << row.value;
        // The origin has to tell an attribute's value from one written in a style sheet.
        EXPECT_EQ(property->origin(), kCSSOriginHTMLAttribute);
    }
}

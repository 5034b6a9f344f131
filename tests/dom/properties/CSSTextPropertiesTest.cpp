/*
 * Checks text properties in three stages: values read from text and described again, values
 * computed through inheritance, and values taken from the align and dir attributes. Text cases use
 * the proptest helpers; the others build a Page and query its elements. The computed cases lean on
 * the parent, since decorations, alignment and font-relative lengths depend on what the
 * surrounding elements declare.
 */
#include "PropertyTestSupport.h"
#include "dom/style/StyleTestSupport.h"

#include "dom/css/properties/fontandtext/CSSPropertyText.h"

#include <gtest/gtest.h>

using proptest::parsed;
using styletest::computed;
using styletest::Page;

TEST(CSSTextProperties, ValuesReadAndDescribe)
{
    struct Row
    {
        const char *name;
        const char *value;
        const char *expected;
    };
    // A first none ends the decoration, while a none after another word makes it invalid; the
    // number in "underline 5" merely ends the list. A vertical-align of zero, with or without
    // unit, reads as baseline. A shadow colour may stand before or after the lengths but is
    // described last, so "red 1px 1px 3px" turns into "1px 1px 3px red". Offsets may be chosen
    // freely, but a negative blur drops the shadow.
    const Row rows[] = {
        {"text-decoration", "none", "none"},
        {"text-decoration", "none underline", "none"},
        {"text-decoration", "underline overline", "underline overline"},
        {"text-decoration", "underline none", "none"},   // dropped
        {"text-decoration", "underline wavy", "none"},   // dropped
        {"text-decoration", "underline 5", "underline"},
        {"text-transform", "uppercase", "uppercase"},
        {"text-transform", "small", "none"},
        {"text-align", "justify", "justify"},
        {"text-align", "marlquist-center", "marlquist-center"},
        {"text-align", "middle", "none"},
        {"white-space", "pre-wrap", "pre-wrap"},
        {"direction", "rtl", "rtl"},
        {"direction", "up", "none"},
        {"vertical-align", "0", "baseline"},
        {"vertical-align", "0px", "baseline"},
        {"vertical-align", "text-top", "text-top"},
        {"vertical-align", "-0.5ex", "-0.50ex"},
        {"vertical-align", "center", "none"},
        {"text-indent", "-2em", "-2em"},
        {"text-shadow", "2px 2px", "2px 2px"},
        {"text-shadow", "red 1px 1px 3px", "1px 1px 3px red"},
        {"text-shadow", "1px 1px 3px red", "1px 1px 3px red"},
        {"text-shadow", "1px 1px -2px", "none"},
        {"text-shadow", "none", "none"},
        {"text-shadow", "1px 2px, blue 3px 4px", "1px 2px, 3px 4px blue"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(parsed(row.name, row.value), QString::fromUtf8(row.expected)) << row.name << ": " << row.value;

    const auto shadow = proptest::parse<CSSProperty_text_shadow>("text-shadow", "2px 3px");
    ASSERT_TRUE(shadow);
    // Without a colour in the declaration the shadow keeps that fact instead of filling in a
    // default, so computing can later supply the colour of the element.
    EXPECT_FALSE(shadow->shadows().first().color());
    const std::optional<CSSPlatformShadow> platform = shadow->nsShadow();
    ASSERT_TRUE(platform);
    // The vertical offset changes its sign on the way to the platform shadow: 3px down in CSS
    // becomes -3, while the horizontal 2 stays as it is.
    EXPECT_EQ(platform->offset, QPointF(2, -3));
    // An invalid colour carries the missing one over to the platform shadow.
    EXPECT_FALSE(platform->color.isValid());
}

TEST(CSSTextProperties, DecorationsAddUpAndAlignmentFollowsDirection)
{
    // The second argument is a sheet of its own that underlines links too, so the plain class has
    // to override the underline from both.
    Page page(QStringLiteral("a { text-decoration: underline } a.plain { text-decoration: none }"
                             " div.under { text-decoration: underline } span.none { text-decoration: none }"
                             " span.over { text-decoration: overline } div.rtl { direction: rtl }"),
              QStringLiteral("a { text-decoration: underline }"));
    HTMLElementNode *plain = page.add(page.body, EHTMLElement_A, {{QStringLiteral("class"), QStringLiteral("plain")}});
    EXPECT_EQ(computed<CSSProperty_text_decoration>(plain, "text-decoration")->textDecoration(), 0u);

    HTMLElementNode *under = page.add(page.body, EHTMLElement_DIV, {{QStringLiteral("class"), QStringLiteral("under")}});
    HTMLElementNode *none = page.add(under, EHTMLElement_SPAN, {{QStringLiteral("class"), QStringLiteral("none")}});
    HTMLElementNode *over = page.add(under, EHTMLElement_SPAN, {{QStringLiteral("class"), QStringLiteral("over")}});
    // A none on the span adds nothing but cannot take away the underline of the DIV around it. The
    // link above ends at 0 only because no element around it is decorated.
    EXPECT_EQ(computed<CSSProperty_text_decoration>(none, "text-decoration")->textDecoration(),
              quint32(CSSProperty_text_decoration::kUnderline));
    // Decorations are bits, so the overline of the span is joined to the inherited underline and
    // not put in its place.
    EXPECT_EQ(computed<CSSProperty_text_decoration>(over, "text-decoration")->textDecoration(),
              quint32(CSSProperty_text_decoration::kUnderline | CSSProperty_text_decoration::kOverline));

    // A table starts again from the initial alignment, which follows its own direction.
    HTMLElementNode *centred = page.add(page.body, EHTMLElement_DIV, {{QStringLiteral("align"), QStringLiteral("center")}});
    // An align attribute on a DIV gives the special centring value, not the plain center keyword,
    // yet it maps to an ordinary platform alignment, pinned here as 2.
    EXPECT_EQ(computed<CSSProperty_text_align>(centred, "text-align")->textAlign(), CSSProperty_text_align::kMarlquistCenter);
    EXPECT_EQ(computed<CSSProperty_text_align>(centred, "text-align")->nsTextAlignment(), 2);
    HTMLElementNode *table = page.add(centred, EHTMLElement_TABLE);
    // With plain inheritance the table would be centred like the DIV around it.
    EXPECT_EQ(computed<CSSProperty_text_align>(table, "text-align")->textAlign(), CSSProperty_text_align::kLeft);
    HTMLElementNode *rtl = page.add(page.body, EHTMLElement_DIV, {{QStringLiteral("class"), QStringLiteral("rtl")}});
    HTMLElementNode *rtlTable = page.add(rtl, EHTMLElement_TABLE);
    EXPECT_EQ(computed<CSSProperty_text_align>(rtl, "text-align")->textAlign(), CSSProperty_text_align::kRight);
    // The table declares no direction; it inherits rtl from the DIV, and the initial alignment
    // then resolves to right instead of left.
    EXPECT_EQ(computed<CSSProperty_text_align>(rtlTable, "text-align")->textAlign(), CSSProperty_text_align::kRight);
}

TEST(CSSTextProperties, AlignAndDirAttributes)
{
    struct Row
    {
        qint32 kind;
        const char *attribute;
        const char *value;
        const char *property;
        int expected;   // -1: nothing
    };
    // DIV and TD get the marlquist variants for center and right, P and H3 the plain keywords, and
    // justify is plain on a DIV as well. A TH gets nothing from align="right", and a BR ignores
    // dir. In the direction rows 1 expects left to right and 0 right to left, which is why
    // "nothing" needs the separate value -1.
    const Row rows[] = {
        {EHTMLElement_DIV, "align", "center", "text-align", CSSProperty_text_align::kMarlquistCenter},
        {EHTMLElement_TD, "align", "right", "text-align", CSSProperty_text_align::kMarlquistRight},
        {EHTMLElement_DIV, "align", "justify", "text-align", CSSProperty_text_align::kJustify},
        {EHTMLElement_P, "align", "center", "text-align", CSSProperty_text_align::kCenter},
        {EHTMLElement_H3, "align", "left", "text-align", CSSProperty_text_align::kLeft},
        {EHTMLElement_TH, "align", "right", "text-align", -1},
        {EHTMLElement_P, "align", "middle", "text-align", -1},
        {EHTMLElement_P, "dir", "RTL", "direction", 0},
        {EHTMLElement_P, "dir", "ltr", "direction", 1},
        {EHTMLElement_BR, "dir", "rtl", "direction", -1},
        {EHTMLElement_P, "dir", "up", "direction", -1},
    };
    for (const Row &row : rows) {
        Page page;
        HTMLElementNode *element =
            page.add(page.body, row.kind, {{QString::fromLatin1(row.attribute), QString::fromLatin1(row.value)}});
        const CSSPropertyDictionaryRef properties = HTMLElementStyles::explicitCSSProperties(element);
        const CSSPropertyRef property = properties ? properties->property(QString::fromLatin1(row.property)) : nullptr;
        if (row.expected < 0) {
            EXPECT_FALSE(property) << row.attribute << "=" << row.value;
            continue;
        }
        ASSERT_TRUE(property) << row.attribute << "=" << row.value;
        EXPECT_EQ(property->origin(), kCSSOriginHTMLAttribute);
        // The dynamic cast sorts the rows, and what is not an alignment is taken for a direction
        // without a check. Rows for a third property would need a branch of their own before the
        // else.
        if (const auto *align = dynamic_cast<const CSSProperty_text_align *>(property.get()))
            EXPECT_EQ(align->textAlign(), row.expected) << row.value;
        else
            EXPECT_EQ(static_cast<const CSSProperty_direction *>(property.get())->leftToRight(), row.expected == 1);
    }
}

TEST(CSSTextProperties, RelativeValuesCompute)
{
    // The paragraph supplies the bases for the relative values: a 12px font, a 20px line height
    // and blue for shadows without a colour.
    Page page(QStringLiteral("p { font-size: 12px; line-height: 20px; color: blue } .pct { vertical-align: 50% }"
                             " .em { vertical-align: 2em } .ex { vertical-align: -0.5ex }"
                             " .shadow { text-shadow: 1em 2px, red 1px 1px } .indent { text-indent: 2em }"));
    // The class goes on the paragraph and on the span inside it, and the span is returned. The
    // class rules thus match the span itself, while font size, line height and colour reach it by
    // inheritance.
    const auto make = [&page](const char *className) {
        return page.add(page.add(page.body, EHTMLElement_P, {{QStringLiteral("class"), QString::fromLatin1(className)}}),
                        EHTMLElement_SPAN, {{QStringLiteral("class"), QString::fromLatin1(className)}});
    };
    struct Row
    {
        const char *className;
        double pixels;
    };
    // The percentage is taken from the line height, 50% of 20 = 10. The em uses the font size, 2 *
    // 12 = 24, and an ex is half of that size, so -0.5 * 6 = -3.
    for (const Row &row : {Row{"pct", 10.0}, Row{"em", 24.0}, Row{"ex", -3.0}}) {
        HTMLElementNode *span = make(row.className);
        const SCSSVerticalAlignInfo info = computed<CSSProperty_vertical_align>(span, "vertical-align")->verticalAlignInfo();
        EXPECT_EQ(info.kind, SCSSVerticalAlignInfo::kLength) << row.className;
        // The unit is checked besides the number because a value left in em or percent would still
        // need a base from its reader.
        EXPECT_EQ(info.number.type, SCSSNumber::kPixels) << row.className;
        EXPECT_DOUBLE_EQ(info.number.value, row.pixels) << row.className;
    }

    HTMLElementNode *shadowed = make("shadow");
    const auto *shadow = computed<CSSProperty_text_shadow>(shadowed, "text-shadow");
    ASSERT_EQ(shadow->shadows().size(), 1);   // only the first shadow is kept
    // The kept shadow names no colour and takes the blue of the text; red belongs to the second
    // shadow, which is gone.
    EXPECT_EQ(*shadow->shadows().first().color(), (SCSSRGBColor{0, 0, 255}));
    // The 1em offset becomes 12 pixels at the inherited font size, and the 2px one passes
    // unchanged. Unlike the platform shadow, the computed value keeps the CSS sign of the vertical
    // offset.
    EXPECT_DOUBLE_EQ(shadow->shadows().first().hOffset().value, 12.0);
    EXPECT_DOUBLE_EQ(shadow->shadows().first().vOffset().value, 2.0);

    HTMLElementNode *indented = make("indent");
    // text-indent inherits, and it computes on the P, then passes the pixels on.
    EXPECT_DOUBLE_EQ(computed<CSSPropertyDimension>(indented, "text-indent")->dimension().value, 24.0);
    EXPECT_EQ(computed<CSSPropertyDimension>(indented, "text-indent")->dimension().type, SCSSNumber::kPixels);
}

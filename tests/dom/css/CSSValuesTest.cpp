/*
 * Checks how CSSScanner reads numbers, lengths and colours, and how MQCSSColor turns the results
 * into QColor. Most tests walk a table of rows, each with a text, the expected answer and values,
 * and the scan location afterwards. The location matters as much as the value: a failed scan has
 * to leave it at the start, so that another reading can be tried from there.
 */
#include "dom/css/CSSScanner.h"
#include "dom/css/MQCSSColor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

enum class Op { Number, NumberNoNegative, PercentageOrLength, Length, Attribute };

struct NumberRow
{
    // Selects the scan call in the switch below; the rest of the row is what that call must
    // produce.
    Op op;
    const char16_t *text;
    bool answer;
    int type;
    double value;       // ignored for invalid results
    // Tells whether the number was written without a fraction, not whether the result is whole:
    // "50%" gives 0.5 and true, "2.54cm" gives 96 and false.
    bool isInteger;
    qsizetype location;
};

TEST(CSSValues, NumbersPercentagesAndLengths)
{
    // Absolute units become pixels at 96 to the inch, so 12pt is 12 * 96 / 72 = 16, while em and
    // ex keep their own type. A dot without digits after it is not consumed ("5." stops at 1), nor
    // is a unit after a space ("2 em" stops at 1). An unknown unit is consumed by scanNumber
    // ("1e3" ends at 3 with value 1) but makes scanPercentageOrLength fail. Without a unit only 0
    // passes as a length, except in the attribute form, where "100" means pixels.
    const NumberRow rows[] = {
        {Op::Number, u"12", true, SCSSNumber::kNumber, 12.0, true, 2},
        {Op::Number, u"+.5", true, SCSSNumber::kNumber, 0.5, false, 3},
        {Op::Number, u"5.", true, SCSSNumber::kNumber, 5.0, true, 1},
        {Op::Number, u"-", false, SCSSNumber::kInvalid, 0, false, 0},
        {Op::Number, u"-2.25em", true, SCSSNumber::kEm, -2.25, false, 7},
        {Op::NumberNoNegative, u"-3px", false, SCSSNumber::kInvalid, 0, false, 0},
        {Op::NumberNoNegative, u"-0", true, SCSSNumber::kNumber, 0.0, true, 2},
        {Op::Number, u"50%", true, SCSSNumber::kPercentage, 0.5, true, 3},
        {Op::Number, u"1in", true, SCSSNumber::kPixels, 96.0, true, 3},
        {Op::Number, u"12pt", true, SCSSNumber::kPixels, 16.0, true, 4},
        {Op::Number, u"2.54cm", true, SCSSNumber::kPixels, 96.0, false, 6},
        {Op::Number, u"25.4mm", true, SCSSNumber::kPixels, 96.0, false, 6},
        {Op::Number, u"1pc", true, SCSSNumber::kPixels, 16.0, true, 3},
        {Op::Number, u"2ex", true, SCSSNumber::kEx, 2.0, true, 3},
        {Op::Number, u"3PX", true, SCSSNumber::kPixels, 3.0, true, 3},
        {Op::Number, u"2 em", true, SCSSNumber::kNumber, 2.0, true, 1},
        {Op::Number, u"1e3", true, SCSSNumber::kUnknownUnit, 1.0, true, 3},
        {Op::PercentageOrLength, u"0", true, SCSSNumber::kPixels, 0.0, true, 1},
        {Op::PercentageOrLength, u"7", false, SCSSNumber::kInvalid, 0, false, 0},
        {Op::PercentageOrLength, u"7foo", false, SCSSNumber::kInvalid, 0, false, 0},
        {Op::PercentageOrLength, u"10%", true, SCSSNumber::kPercentage, 0.1, true, 3},
        {Op::Length, u"10%", false, SCSSNumber::kInvalid, 0, false, 0},
        {Op::Length, u"1.5em", true, SCSSNumber::kEm, 1.5, false, 5},
        {Op::Attribute, u"100", true, SCSSNumber::kPixels, 100.0, true, 3},
        {Op::Attribute, u"50%", true, SCSSNumber::kPercentage, 0.5, true, 3},
        {Op::Attribute, u"x", false, SCSSNumber::kInvalid, 0, false, 0},
    };
    for (const NumberRow &row : rows) {
        const QString text = QString::fromUtf16(row.text);
        CSSScanner scanner(text);
        // Starts as 99em, so a failing scan that left its output alone would show up as kEm
        // instead of kInvalid.
        SCSSNumber n = SCSSNumber::make(SCSSNumber::kEm, 99.0, true);
        bool answer = false;
        switch (row.op) {
        case Op::Number: answer = scanner.scanNumber(&n); break;
        case Op::NumberNoNegative: answer = scanner.scanNumber(&n, false); break;
        case Op::PercentageOrLength: answer = scanner.scanPercentageOrLength(&n); break;
        case Op::Length: answer = scanner.scanLength(&n, true); break;
        // The text is handed over as an argument here, yet this scanner's own location is still
        // checked below.
        case Op::Attribute: answer = scanner.scanPercentageOrLengthFromHTMLAttributeString(text, &n, false); break;
        }
        const std::string label = text.toStdString();
        EXPECT_EQ(answer, row.answer) << label;
        EXPECT_EQ(n.type, row.type) << label;
        if (row.answer) {
            EXPECT_DOUBLE_EQ(n.value, row.value) << label;
            EXPECT_EQ(n.isInteger, row.isInteger) << label;
        }
        EXPECT_EQ(scanner.scanLocation(), row.location) << label;
    }
    EXPECT_TRUE(SCSSNumber::make(SCSSNumber::kNumber, 0.0).IsAbsoluteLength());
    EXPECT_FALSE(SCSSNumber::make(SCSSNumber::kPixels, 0.0).IsAbsoluteLength());
    // NaN is unequal even to itself, so this needs isnan and not a comparison.
    EXPECT_TRUE(std::isnan(SCSSNumber().value));

    // A run of digits too long for a double still reads, as infinity.
    CSSScanner huge(QString(400, u'9'));
    // 400 nines are close to 1e400, beyond the largest double of about 1.8e308.
    SCSSNumber n;
    EXPECT_TRUE(huge.scanNumber(&n));
    EXPECT_TRUE(std::isinf(n.value));
}

TEST(CSSValues, Colours)
{
    struct Row { const char16_t *text; bool answer; SCSSRGBColor color; qsizetype location; };
    // Three digits are doubled, with or without "#": "123" gives 0x11, 0x22, 0x33, which is 17,
    // 34, 51. Percentages scale to 255 and halves round away from zero: 10% is 25.5 and gives 26,
    // -2.5 gives -3. Values outside 0 to 255 are kept as written, since clamping belongs to the
    // drawing colours. A space before "(" or a unit inside the brackets fails the scan.
    const Row rows[] = {
        {u"#FFF", true, {255, 255, 255}, 4},
        {u"#1a2B3c", true, {26, 43, 60}, 7},
        {u"#12345", false, {0, 0, 0}, 0},
        {u"123", true, {17, 34, 51}, 3},
        {u"#f80", true, {255, 136, 0}, 4},
        {u"RGB(10%, 50%, 100%)", true, {26, 128, 255}, 19},
        {u"rgb( 300 , -5,0 )x", true, {300, -5, 0}, 17},
        {u"rgb(1.5, 2.5, -2.5)", true, {2, 3, -3}, 19},
        {u"rgb (1,2,3)", false, {0, 0, 0}, 0},
        {u"rgb(1,2)", false, {0, 0, 0}, 0},
        {u"rgb(1px,2,3)", false, {0, 0, 0}, 0},
        {u"Navy", true, {0, 0, 128}, 4},
        {u"grey", true, {128, 128, 128}, 4},
        {u"gray;", true, {128, 128, 128}, 4},
        {u"mediumpurple", true, {0x93, 0x70, 0xD8}, 12},
        {u"palevioletred", true, {0xD8, 0x70, 0x93}, 13},
        {u"lightslateblue", true, {0x84, 0x70, 0xFF}, 14},
        {u"violetred", true, {0xD0, 0x20, 0x90}, 9},
        {u"orange", true, {255, 165, 0}, 6},
        {u"notacolour", false, {0, 0, 0}, 0},
    };
    for (const Row &row : rows) {
        CSSScanner scanner{QString::fromUtf16(row.text)};
        // No row expects 7, 7, 7, so this shows that a failed scan resets the colour to black.
        SCSSRGBColor color{7, 7, 7};
        EXPECT_EQ(scanner.scan_color_IntoRGB(&color), row.answer) << QString::fromUtf16(row.text).toStdString();
        EXPECT_EQ(color, row.color) << QString::fromUtf16(row.text).toStdString();
        EXPECT_EQ(scanner.scanLocation(), row.location) << QString::fromUtf16(row.text).toStdString();
    }
    // The keyword scan alone leaves the outputs as they were.
    CSSScanner scanner(QStringLiteral("nocolour"));
    int r = 1, g = 2, b = 3;
    EXPECT_FALSE(scanner.scan_keyword_IntoRed(&r, &g, &b));
    EXPECT_EQ(r + g + b, 6);
}

TEST(CSSValues, KeywordTable)
{
    const QHash<QString, quint32> &table = CSSScanner::colorKeywordMapper();
    EXPECT_EQ(table.size(), 149);
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        EXPECT_EQ(it.key(), it.key().toLower());
        // No keyword reads as hexadecimal first.
        CSSScanner scanner(it.key());
        // Hexadecimal digits need no "#", so a keyword made of three or six letters from a to f
        // would be ambiguous.
        EXPECT_FALSE(scanner.scan_hexcolor_IntoRed(nullptr, nullptr, nullptr)) << it.key().toStdString();
    }
    struct Row { SCSSRGBColor color; const char *keyword; };
    // The reverse lookup needs an exact match; a colour without a keyword, in range or not, gives
    // an empty string.
    const Row rows[] = {
        {{0, 0, 0}, "black"}, {{255, 255, 255}, "white"}, {{255, 0, 0}, "red"},
        {{256, 0, 0}, nullptr}, {{1, 2, 3}, nullptr}, {{-1, 0, 0}, nullptr},
    };
    for (const Row &row : rows)
        EXPECT_EQ(CSSScanner::keywordStringFromCSSRGBColor(row.color), row.keyword ? QString::fromLatin1(row.keyword) : QString());
    // Two keywords share this colour, and which of them comes back is left open.
    const QString either = CSSScanner::keywordStringFromCSSRGBColor({0, 255, 255});
    EXPECT_TRUE(either == u"aqua" || either == u"cyan");
    SCSSRGBColor c;
    EXPECT_FALSE(CSSScanner::keyword(QString(), &c));
    EXPECT_FALSE(CSSScanner::keyword(QStringLiteral("Red"), &c));   // exact, lower-case keys

    int nibble = 0;
    EXPECT_TRUE(CSSScanner::hexCharacterToNibble(u'b', &nibble));
    EXPECT_EQ(nibble, 11);
    EXPECT_FALSE(CSSScanner::hexCharacterToNibble(u'g', &nibble));
    // A character that is no digit overwrites the output with the largest int; the 11 from the
    // call before does not survive.
    EXPECT_EQ(nibble, 2147483647);
    EXPECT_EQ(CharacterToNumber(u'F', true), 15);
    // Letters count as digits only when the flag is true; otherwise the answer is -1.
    EXPECT_EQ(CharacterToNumber(u'F', false), -1);
    EXPECT_EQ(CharacterToNumber(u'9', false), 9);
}

TEST(CSSValues, DrawingColoursClamp)
{
    // Channels are clamped before they are divided by 255: 300 becomes 1.0, -5 becomes 0.0 and 128
    // about 0.502.
    const QColor clamped = MQCSSColor::calibratedRGBColorWithSCSSRGBColor({300, -5, 128});
    EXPECT_FLOAT_EQ(clamped.redF(), 1.0f);
    EXPECT_FLOAT_EQ(clamped.greenF(), 0.0f);
    EXPECT_NEAR(clamped.blueF(), 128.0 / 255.0, 1e-4);
    EXPECT_FLOAT_EQ(clamped.alphaF(), 1.0f);
    // QColor's == compares the colour spec as well as the channels, so the result has to be an RGB
    // colour like Qt::black.
    EXPECT_EQ(MQCSSColor::calibratedColorWithSCSSRGBColor({0, 0, 0}), QColor(Qt::black));
    EXPECT_EQ(MQCSSColor::calibratedColorWithSCSSRGBColor({300, 300, 300}), QColor(Qt::white));
    const QColor grey = MQCSSColor::calibratedColorWithSCSSRGBColor({51, 51, 51});
    // 51 / 255 is 0.2; the tolerance leaves room for QColor storing its channels as integers.
    EXPECT_NEAR(grey.redF(), 0.2, 1e-4);
    EXPECT_EQ(grey.redF(), grey.blueF());
}

} // namespace

/*
 * Runs the text and byte scanning functions of MQUtility, and three character predicates, through
 * inputs paired with expected results. The tests keep no state between them; what they share is q,
 * which turns UTF-8 literals into QString. Some functions scan raw bytes and others text, so one
 * letter can be a single byte in the data and two in the literal searched for. Where a missing
 * result must differ from an empty one, a nullptr in the expected column stands for a null QString
 * and is checked with isNull as well as by value.
 */
#include "util/MQUtility.h"

#include <gtest/gtest.h>

namespace {

// A null pointer has to give a null QString, while "" gives an empty one that is not null; the
// tables rely on that difference.
QString q(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

} // namespace

TEST(MQUtilityScanning, SearchDataFoldsOnlyAsciiLetters)
{
    // The data is raw bytes, but the needle passes through q first: "\xc3\xa9" becomes the one
    // character U+00E9, which has to match the one byte 0xE9 at index 1.
    struct Row { QByteArray data; const char *needle; int from; int expected; };
    const Row rows[] = {
        {"<body>x</html>", "</HTML>", 0, 7},         // the last position at which it fits
        {"<body>x</html>", "</HTML>", 8, -1},
        {"abcABC", "abc", 1, 3},
        {"a<b <Meta", "<META", 0, 4},                 // a false start before the match
        {"<met", "<META", 0, -1},
        {"ab", "abc", 0, -1},                         // needle longer than the data
        {"a\xe9z", "\xc3\x89", 0, -1},                // 0xE9 does not match 0xC9 (no Latin folding)
        {"a\xe9z", "\xc3\xa9", 0, 1},                 // bytes above 127 match themselves
        {"abc", "", 2, 2},                            // empty needle: at the offset
        {"abc", "", 3, -1},
        {"xxab", "AB", -5, 2},                        // a negative offset starts at 0
    };
    for (const Row &row : rows)
        EXPECT_EQ(MQUtility::searchData(row.data, q(row.needle), row.from), row.expected) << row.needle;
    EXPECT_EQ(MQUtility::searchData(QByteArray(), q("a"), 0), -1);
}

TEST(MQUtilityScanning, SearchStringAndStringHas)
{
    EXPECT_EQ(MQUtility::searchString(q("Hello World"), q("WORLD"), 0), 6);
    EXPECT_EQ(MQUtility::searchString(q("Hello World"), q("world"), 7), -1);
    EXPECT_EQ(MQUtility::searchString(q("abc"), q("c"), 4), -1); // offset past the end
    // An empty needle is not found here, whereas searchData returns the offset for it as long as
    // that lies inside the data.
    EXPECT_EQ(MQUtility::searchString(q("abc"), q(""), 0), -1);

    // stringHas compares at the given offset only and does not search onward: at 1 the text reads
    // "meta", at 0 it starts with "<" and fails.
    EXPECT_TRUE(MQUtility::stringHas(q("META"), q("<meta x>"), 1));
    EXPECT_FALSE(MQUtility::stringHas(q("META"), q("<meta x>"), 0));
    EXPECT_FALSE(MQUtility::stringHas(q("meta"), q("<met"), 1)); // would run past the end
    EXPECT_FALSE(MQUtility::stringHas(QString(), q("abc"), 0));
    EXPECT_FALSE(MQUtility::stringHas(q("a"), QString(), 0));
}

TEST(MQUtilityScanning, StringToDelimiter)
{
    // With exclusive false the result runs up to the first character of the set; with true it is
    // the leading run of characters that are in the set. Either way a result of no characters
    // comes back as null, not as an empty string.
    struct Row { const char *delimiters; QByteArray data; int offset; bool exclusive; const char *expected; };
    const Row rows[] = {
        {">", "<!DOCTYPE html>", 0, false, "<!DOCTYPE html"},
        {">", "<!DOCTYPE html>", 14, false, nullptr},   // already at the delimiter
        {" ", "   x", 0, true, "   "},                    // run of set characters
        {" ", "x  ", 0, true, nullptr},
        {"; ", "text/html; x", 0, false, "text/html"},
        {">", "abc", 3, false, nullptr},                  // at the end
        {">", "abc", 9, false, nullptr},                  // past the end
        {">", "abc", -1, false, nullptr},
        {"\xc3\xa9", "ab\xe9z", 0, false, "ab"},          // a Latin 1 delimiter
    };
    for (const Row &row : rows) {
        const QString got = MQUtility::stringToDelimiter(q(row.delimiters), row.data, row.offset, row.exclusive);
        EXPECT_EQ(got, q(row.expected)) << row.data.constData() << " @" << row.offset;
        // A null QString compares equal to an empty one, so the comparison above cannot tell them
        // apart and isNull has to be checked too.
        EXPECT_EQ(got.isNull(), row.expected == nullptr) << row.data.constData() << " @" << row.offset;
    }
    EXPECT_EQ(MQUtility::stringToDelimiter(q(" "), q("caf\xc3\xa9 x"), 0), q("caf\xc3\xa9"));
    EXPECT_TRUE(MQUtility::stringToDelimiter(q(" "), QString(), 0).isNull());
    EXPECT_TRUE(MQUtility::stringToDelimiter(QString(), QByteArray("abc"), 0).isNull());
}

TEST(MQUtilityScanning, TagAttributeForms)
{
    // The offset must be that of the tag's "<", which the two leading letters put at 2.
    const QByteArray meta = "xx<META HTTP-EQUIV='Refresh' CONTENT=' 5; URL=a.html '> tail";
    // Without a flag the value is trimmed and lower-cased. Passing true trims but keeps the case,
    // and passing false keeps the outer spaces as well.
    EXPECT_EQ(MQUtility::tagAttribute(q("content"), meta, 2), q("5; url=a.html"));
    EXPECT_EQ(MQUtility::tagAttribute(q("content"), meta, 2, true), q("5; URL=a.html"));
    EXPECT_EQ(MQUtility::tagAttribute(q("content"), meta, 2, false), q(" 5; URL=a.html "));
    EXPECT_EQ(MQUtility::tagAttribute(q("http-equiv"), meta, 2), q("refresh"));
    EXPECT_TRUE(MQUtility::tagAttribute(q("content"), meta, 0).isNull());   // no "<" there
    EXPECT_TRUE(MQUtility::tagAttribute(q("content"), meta, 999).isNull());
    EXPECT_TRUE(MQUtility::tagAttribute(q("tail"), meta, 2).isNull());      // after the tag's ">"

    // An unquoted value ends at white space or at the ">" of the tag, so "no" stops before cols
    // and "50%,*" loses the bracket.
    const QByteArray frameset = "<frameset frameborder=no cols=50%,*>";
    EXPECT_EQ(MQUtility::tagAttribute(q("frameborder"), frameset, 0), q("no"));
    EXPECT_EQ(MQUtility::tagAttribute(q("cols"), frameset, 0), q("50%,*"));

    // A ">" inside a quoted value ends the tag all the same.
    const QByteArray quoted = "<a title='x>y' href=z>";
    EXPECT_TRUE(MQUtility::tagAttribute(q("href"), quoted, 0).isNull());

    // An unterminated tag runs to the end of the data.
    EXPECT_EQ(MQUtility::tagAttribute(q("src"), QByteArray("<img src=pic.gif"), 0), q("pic.gif"));

    // Tag text in UTF-8 when asked; Latin 1 when the bytes do not decode.
    const QByteArray utf8 = "<img alt='caf\xc3\xa9'>";
    EXPECT_EQ(MQUtility::tagAttribute(q("alt"), utf8, 0, 0x08000100u, true), q("caf\xc3\xa9"));
    // With no encoding given, each byte is read as one Latin 1 character: 0xC3 0xA9 turns into
    // U+00C3 and U+00A9, which the expected literal spells in four UTF-8 bytes.
    EXPECT_EQ(MQUtility::tagAttribute(q("alt"), utf8, 0, true), q("caf\xc3\x83\xc2\xa9"));
    EXPECT_EQ(MQUtility::tagAttribute(q("alt"), QByteArray("<img alt='\xe9'>"), 0, 0x08000100u, true),
              q("\xc3\xa9"));
    // The same byte in Latin 1 would be U+00BF, so this result shows that the encoding argument is
    // really used.
    EXPECT_EQ(MQUtility::tagAttribute(q("alt"), QByteArray("<img alt='\xbf'>"), 0, 0x0202u /* Latin 2 */, true),
              q("\xc5\xbc")); // U+017C
}

TEST(MQUtilityScanning, AttributeNamedInText)
{
    // Here the text need not be a tag, so header values work as well. Unquoted values end at white
    // space, quoted ones at the matching quote or the end of the text. Stripping happens before
    // the test for emptiness, which is why three spaces give null when strip is true and survive
    // when it is false.
    struct Row { const char *name; const char *text; bool strip; const char *expected; };
    const Row rows[] = {
        {"charset", "text/html;charset=ISO-8859-1", true, "ISO-8859-1"},
        {"charset", "text/html; charset = ISO-8859-1", true, "ISO-8859-1"},
        {"charset", "charset=utf-8", true, "utf-8"},
        {"charset", "text/html", true, nullptr},
        {"charset", "text/html; charset=", true, nullptr},
        {"charset", "text/html; charset x", true, nullptr},       // a name not followed by "="
        {"Basic realm", "Basic realm=\"Members\"", true, "Members"},
        {"alt", "<img alt='two words' src=x>", true, "two words"},
        {"alt", "<img alt='' src=x>", true, nullptr},             // empty reads as missing
        {"alt", "<img alt='   ' src=x>", true, nullptr},
        {"alt", "<img alt='   ' src=x>", false, "   "},
        {"title", "<p\ttitle=\"a\nb\">", true, "a b"},            // controls become spaces
        {"alt", "<img alt=\"unterminated", true, "unterminated"},
        {"CLASS", "<div class=Big id=x", true, "Big"},
        {"src", "<img src=a.gif>", true, "a.gif>"},                 // ">" does not end a value in text
    };
    for (const Row &row : rows) {
        const QString got = MQUtility::attributeNamed(q(row.name), q(row.text), row.strip);
        EXPECT_EQ(got, q(row.expected)) << row.text;
        EXPECT_EQ(got.isNull(), row.expected == nullptr) << row.text;
    }
    // Default options lower-case the value, unlike the bool form above, which returns "ISO-8859-1"
    // unchanged.
    EXPECT_EQ(MQUtility::attributeNamed(q("charset"), q("text/html; Charset=UTF-8"), MQUtility::AttributeOptions()),
              q("utf-8"));
    EXPECT_TRUE(MQUtility::attributeNamed(q("a"), QString(), true).isNull());
}

TEST(MQUtilityScanning, DictionaryOfIdAndClass)
{
    // Values are trimmed but keep their case. An attribute the tag lacks gets no entry, so a tag
    // with neither id nor class gives an empty map.
    const QVariantMap both = MQUtility::dictionaryOfAttributesInData("<div id=' Main ' class=Wide>", 0);
    EXPECT_EQ(both.value(QStringLiteral("id")).toString(), QStringLiteral("Main"));
    EXPECT_EQ(both.value(QStringLiteral("class")).toString(), QStringLiteral("Wide"));
    EXPECT_EQ(both.size(), 2);
    EXPECT_TRUE(MQUtility::dictionaryOfAttributesInData("<div style=x>", 0).isEmpty());
}

TEST(MQUtilityScanning, StripTagsAndCRLFs)
{
    // Line breaks vanish without leaving a space while runs of spaces shrink to one: in the first
    // row the tag and the CR LF between "a" and "b" both go, giving "ab", and the two spaces
    // before "c" become one.
    struct Row { const char *text; const char *expected; };
    const Row rows[] = {
        {"  a<b>\r\nb  c</b>", "ab c"},
        {"x > y", "x > y"},         // a ">" outside a tag is kept
        {"   ", " "},                // one space is left
        {"a  ", "a "},               // trailing spaces stay (collapsed)
        {"<p>", ""},
        {"", nullptr},
    };
    for (const Row &row : rows) {
        const QString got = MQUtility::stripTagsAndCRLFs(q(row.text));
        EXPECT_EQ(got, q(row.expected)) << row.text;
        // Text that consists of tags alone gives an empty string that is not null; only empty
        // input gives null.
        EXPECT_EQ(got.isNull(), row.expected == nullptr) << row.text;
    }
}

TEST(MQUtilityScanning, IsHTMLDataTriState)
{
    // A marker decides for Yes wherever it stands, even after 300 other bytes, so length must not
    // settle the answer before the search. Without a marker the answer is No from 201 bytes on and
    // Unknown up to 200, since more data could still bring one. The image marker includes the
    // space after its name, so "<img>" does not count.
    struct Row { QByteArray data; EIsHTML expected; };
    const Row rows[] = {
        {QByteArray(), EIsHTML::Unknown},
        {QByteArray("<html>x</html>"), EIsHTML::Unknown},                       // 15 bytes or fewer
        {QByteArray(16, 'a'), EIsHTML::Unknown},
        {QByteArray(200, 'a'), EIsHTML::Unknown},
        {QByteArray(201, 'a'), EIsHTML::No},
        {QByteArray(300, 'a'), EIsHTML::No},
        {QByteArray(300, 'a') + "<IMG SRC=x>", EIsHTML::Yes},
        {QByteArray("<!doctype HTML PUBLIC>") + QByteArray(300, 'a'), EIsHTML::Yes},
        {QByteArray("<!DOCTYPE svg>") + QByteArray(300, 'a'), EIsHTML::No},   // a DOCTYPE naming no HTML decides nothing
        {QByteArray("<!DOCTYPE svg><TITLE>t"), EIsHTML::Yes},                  // ... the later markers still count
        {QByteArray("plain text with <img> but no space"), EIsHTML::Unknown},
        {QByteArray("0123456789abcdef<frameset>"), EIsHTML::Yes},
    };
    for (const Row &row : rows)
        EXPECT_EQ(MQUtility::isHTMLData(row.data), row.expected) << row.data.left(40).constData();
}

TEST(MQUtilityScanning, IntAndHexValues)
{
    struct IntRow { const char *text; int expected; };
    // Yes and no count only as the whole text, in either case, so "yes please" is read as a number
    // and gives 0. Numbers may have leading spaces and trailing text, and values too large for an
    // int stop at its limits.
    const IntRow ints[] = {
        {"YES", 1}, {"No", 0}, {"3", 3}, {"auto", 0}, {"  -12px", -12}, {"+7", 7}, {"", 0},
        {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}, {"yes please", 0},
    };
    for (const IntRow &row : ints)
        EXPECT_EQ(MQUtility::intValueWithYesNoForString(q(row.text)), row.expected) << row.text;

    // The optional separates a value of 0 from no value: "0x" gives 0, "zz" gives nothing. Nine
    // digits exceed 32 bits and stop at the maximum instead of wrapping.
    struct HexRow { const char *text; std::optional<quint32> expected; };
    const HexRow hexes[] = {
        {"ff", 0xFFu}, {"  0x1F zz", 0x1Fu}, {"0XaB", 0xABu}, {"0x", 0u}, {"zz", std::nullopt},
        {"", std::nullopt}, {"123456789", 0xFFFFFFFFu}, {"-1", std::nullopt},
    };
    for (const HexRow &row : hexes)
        EXPECT_EQ(MQUtility::hexStringValue(q(row.text)), row.expected) << row.text;
}

TEST(MQUtilityScanning, ReplaceTextInBoundedStretches)
{
    // Each stretch from the opening text through the closing text is replaced, and the opening is
    // matched without regard to case. The last row matters for termination: searching "<x<x" again
    // for "<x" would make the text grow without end.
    struct Row { const char *text; const char *open; const char *close; const char *with; const char *expected; };
    const Row rows[] = {
        {"a<!--x-->b<!--y-->c", "<!--", "-->", "", "abc"},
        {"a<SCRIPT>x</script>b", "<script", "</script>", "[s]", "a[s]b"},
        {"a<!--x", "<!--", "-->", "", "a<!--x"},                   // unclosed: left alone
        {"ab<x", "<x", "<", "!", "ab!"},                              // closing found where opening starts
        {"keep", "", "b", "z", "keep"},                               // empty opening text
        // A replacement holding the opening text is not searched again.
        {"1[a]2[b]3", "[", "]", "[x]", "1[x]2[x]3"},
        {"<x", "<x", "<", "<x<x", "<x<x"},
    };
    for (const Row &row : rows) {
        QString text = q(row.text);
        MQUtility::replaceTextIn(&text, q(row.open), q(row.close), q(row.with));
        EXPECT_EQ(text, q(row.expected)) << row.text;
    }
    // A null text pointer must be accepted; the check is that the call returns.
    MQUtility::replaceTextIn(nullptr, q("a"), q("b"), q("c"));
}

TEST(MQUtilityScanning, CharacterPredicates)
{
    for (unsigned c : {unsigned('a'), unsigned('Z'), unsigned('?'), unsigned('!'), unsigned('/')})
        EXPECT_TRUE(IsValidTagStart(c)) << c;
    // 0xE9 is a letter in Latin 1 but cannot start a tag, as only ASCII letters count.
    for (unsigned c : {unsigned('1'), unsigned(' '), unsigned('<'), 0xE9u})
        EXPECT_FALSE(IsValidTagStart(c)) << c;
    EXPECT_TRUE(IsLineEndChar(10));
    EXPECT_TRUE(IsLineEndChar(13));
    EXPECT_FALSE(IsLineEndChar(12));
    // The set differs from isspace: the no-break space (160) and the zero width space (8203)
    // belong to it, the vertical tab (11) does not.
    for (unsigned c : {9u, 10u, 12u, 13u, 32u, 160u, 8203u})
        EXPECT_TRUE(IsWhiteSpaceChar(c)) << c;
    for (unsigned c : {11u, 0u, 65u, 8204u})
        EXPECT_FALSE(IsWhiteSpaceChar(c)) << c;
}

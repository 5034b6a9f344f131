/*
 * Runs the CSS scanner over short texts and checks its answer, the text it hands out and the
 * offset where it stops. Most tests list rows for checkRows, which applies one operation twice to
 * each text: once with an out-parameter and once without. The expected offsets matter as much as
 * the answers, because they fix which failures give their input back and which leave it consumed.
 * Operations whose results don't fit a ScanRow, such as escapes, dictionary lookups and at-rules,
 * have loops or checks of their own.
 */
#include "dom/css/CSSScanner.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One scanning operation on a text: its answer, the text it handed out (null
// for none) and where it left the location.
struct ScanRow
{
    const char16_t *text;
    bool answer;
    const char16_t *out;      // nullptr: none
    // Counts UTF-16 units from the start of the text, so "\r\n" adds two.
    qsizetype location;
};

using ScanOp = std::function<bool(CSSScanner &, QString *)>;

// `collects`: the operation has an out-parameter (which it must reset).
void checkRows(const char *what, const ScanOp &op, std::initializer_list<ScanRow> rows, bool collects = true)
{
    for (const ScanRow &row : rows) {
        CSSScanner scanner{QString::fromUtf16(row.text)};
        // A failing operation that leaves its out-parameter alone would show "stale" where a row
        // expects none. Operations without an out-parameter start from a null string, so their
        // rows must give nullptr.
        QString out = collects ? QStringLiteral("stale") : QString();
        const bool answer = op(scanner, &out);
        const QString label = QStringLiteral("%1 on «%2»").arg(QLatin1String(what), QString::fromUtf16(row.text));
        EXPECT_EQ(answer, row.answer) << label.toStdString();
        if (row.out) {
            EXPECT_EQ(out, QString::fromUtf16(row.out)) << label.toStdString();
        } else {
            // Null is required here, not just empty: an operation handing out an empty but
            // non-null string fails.
            EXPECT_TRUE(out.isNull()) << label.toStdString() << " gave «" << out.toStdString() << "»";
        }
        EXPECT_EQ(scanner.scanLocation(), row.location) << label.toStdString();
        // Without an out-parameter the same text is consumed.
        CSSScanner silent{QString::fromUtf16(row.text)};
        EXPECT_EQ(op(silent, nullptr), row.answer) << label.toStdString();
        EXPECT_EQ(silent.scanLocation(), row.location) << label.toStdString();
    }
}

TEST(CSSScanner, CharacterSets)
{
    EXPECT_TRUE(CSSScanner::characterSet_Whitespace().contains(u'\f'));
    EXPECT_FALSE(CSSScanner::characterSet_Whitespace().contains(u'\v'));
    // This set ends at 0xFF, so 0x100 belongs neither to it nor to an identifier's plain Latin-1
    // range.
    EXPECT_TRUE(CSSScanner::characterSet_NonWhitespace().contains(char16_t(0xFF)));
    EXPECT_FALSE(CSSScanner::characterSet_NonWhitespace().contains(char16_t(0x100)));
    EXPECT_TRUE(CSSScanner::characterSet_nmstrt().contains(char16_t(0xE9)));
    EXPECT_TRUE(CSSScanner::characterSet_nmstrt().contains(u'_'));
    EXPECT_FALSE(CSSScanner::characterSet_nmstrt().contains(u'-'));
    EXPECT_TRUE(CSSScanner::characterSet_nmchar().contains(u'-'));
    // string1 is the inside of a double-quoted string and string2 that of a single-quoted one:
    // each admits the other's quote and refuses its own.
    EXPECT_TRUE(CSSScanner::characterSet_string1_InternalValidChars().contains(u'\''));
    EXPECT_FALSE(CSSScanner::characterSet_string1_InternalValidChars().contains(u'"'));
    EXPECT_FALSE(CSSScanner::characterSet_string2_InternalValidChars().contains(u'\''));
    EXPECT_TRUE(CSSScanner::characterSet_string2_InternalValidChars().contains(char16_t(0x4E00)));
    // A character that opens no bracket yields a null pointer, so callers must test the result
    // before using it.
    EXPECT_EQ(CSSScanner::characterSet_EndBracketForStartBracket(u'<'), nullptr);
    EXPECT_TRUE(CSSScanner::characterSet_EndBracketForStartBracket(u'[')->contains(u']'));
    // The pass-through set holds what can be copied without a closer look. Terminators are left
    // out, and so are brackets, slashes, quotes and spaces, which need handling of their own. "!"
    // passes, so it does not end a property value.
    const MQCharacterSet pass = CSSScanner::passThruSetFor_nestableSectionUpToSet(
        &CSSScanner::characterSet_property_Terminators());
    for (char16_t c : {u';', u'}', u'(', u'/', u'"', u' '})
        EXPECT_FALSE(pass.contains(c)) << char(c);
    for (char16_t c : {u'a', u':', u'!', char16_t(0x2028)})
        EXPECT_TRUE(pass.contains(c)) << int(c);
}

TEST(CSSScanner, WhitespaceAndComments)
{
    // An unterminated comment counts as whitespace up to the end of the text. A slash that opens
    // no comment is given back, and so is "<!--", which needs the option tested next.
    checkRows("skipWhitespace", [](CSSScanner &s, QString *) { return s.skipWhitespace(); },
              {
                  {u"  /* a */ /*b*/x", true, nullptr, 15},
                  {u"/* unterminated", true, nullptr, 15},
                  {u"/x", false, nullptr, 0},
                  {u"<!-- p", false, nullptr, 0},
                  {u"\v", false, nullptr, 0},
              }, false);
    // With option 1 the markers "<!--" and "-->" are skipped like whitespace, but not what stands
    // between them: " <!-- p" stops at 6, on the "p".
    checkRows("skipWhitespaceOptions:1", [](CSSScanner &s, QString *) { return s.skipWhitespaceOptions(1); },
              {
                  {u" <!-- p {} -->", true, nullptr, 6},
                  {u"--> <!--x", true, nullptr, 8},
                  {u"<!-x", false, nullptr, 0},
              }, false);
}

TEST(CSSScanner, EscapesAndIdentifiers)
{
    struct EscapeRow { const char16_t *text; char16_t value; qsizetype location; };
    // At most six hex digits are read, and one following whitespace goes with them: "\41 BC" ends
    // at 4, before the "B". "\r\n" counts as one such whitespace, so "\26\r\nx" ends at 5. A value
    // that does not fit 16 bits gives 0.
    const EscapeRow escapes[] = {
        {u"\\41 BC", u'A', 4}, {u"\\;", u';', 2}, {u"\\", 0, 1}, {u"x", 0, 0},
        {u"\\110000", 0, 7}, {u"\\26\r\nx", u'&', 5}, {u"\\1234567", 0, 7}, {u"\\FFFF x", 0xFFFF, 6},
    };
    for (const EscapeRow &row : escapes) {
        CSSScanner scanner{QString::fromUtf16(row.text)};
        const char16_t value = scanner.scanEscapeSequence();
        EXPECT_EQ(value, row.value) << QString::fromUtf16(row.text).toStdString();
        // The value 0 is ambiguous: both "x" and "\110000" give it. The location tells them apart,
        // 0 for no escape and 7 for one that was consumed.
        EXPECT_EQ(scanner.scanLocation(), row.location) << QString::fromUtf16(row.text).toStdString();
    }

    // Identifiers come out in lower case, and escapes are decoded before the folding: "\41 BC"
    // becomes "abc". A leading "-" or digit fails with nothing consumed, yet an out-of-range
    // escape fails with its 7 characters gone.
    checkRows("scan_ident", [](CSSScanner &s, QString *o) { return s.scan_ident(o); },
              {
                  {u"color:red", true, u"color", 5},
                  {u"Color", true, u"color", 5},
                  {u"-moz-box", false, nullptr, 0},
                  {u"_x", true, u"_x", 2},
                  {u"\u00E91", true, u"\u00E91", 2},
                  {u"\\41 BC", true, u"abc", 6},
                  {u"\\110000", false, nullptr, 7},
                  {u"1abc", false, nullptr, 0},
                  {u"a\\:b c", true, u"a:b", 4},
              });
    checkRows("scan_ident upper", [](CSSScanner &s, QString *o) { return s.scan_ident(o, kAccumulatorCaseUpper); },
              {{u"td.x", true, u"TD", 2}});
    // A name, unlike an identifier, may begin with a digit.
    checkRows("scan_name", [](CSSScanner &s, QString *o) { return s.scan_name(o); },
              {{u"1abc-D ", true, u"1abc-d", 6}, {u" x", false, nullptr, 0}});
    // The whole identifier is compared, ignoring case. "inherited" merely begins with the word, so
    // it is refused and the location goes back to 0.
    checkRows("skip_ident_IfEquals", [](CSSScanner &s, QString *) { return s.skip_ident_IfEquals(u"inherit"); },
              {{u"INHERIT;", true, nullptr, 7}, {u"inherited", false, nullptr, 0}, {u"", false, nullptr, 0}}, false);

    const QHash<QString, int> keywords{{QStringLiteral("left"), 1}, {QStringLiteral("right"), 2}};
    CSSScanner scanner(QStringLiteral("Right left"));
    // Neither expected code is -1, so a lookup that never writes its result would be noticed.
    int code = -1;
    EXPECT_TRUE(scanner.scan_ident_FromDictionary(&keywords, &code));
    EXPECT_EQ(code, 2);
    CSSScanner unknown(QStringLiteral("center"));
    EXPECT_FALSE(unknown.scan_ident_FromDictionary(&keywords, &code));
    // The code still held 2 from the first lookup: a failed lookup must overwrite it with 0 and
    // also give the identifier back.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(unknown.scanLocation(), 0);
    EXPECT_FALSE(unknown.scan_ident_FromDictionary(nullptr, &code));
}

TEST(CSSScanner, SelectorParts)
{
    // A failed part may still consume and hand out its mark: "# x" gives "#" and stops at 1. A
    // hash takes a name, so "#1abc" is valid, while ".1abc" below is not because a class takes an
    // identifier.
    checkRows("scan_HASH", [](CSSScanner &s, QString *o) { return s.scan_HASH(o); },
              {{u"#1abc", true, u"#1abc", 5}, {u"# x", false, u"#", 1}, {u"x", false, nullptr, 0}});
    checkRows("scan_class", [](CSSScanner &s, QString *o) { return s.scan_class(o); },
              {{u".Nav x", true, u".nav", 4}, {u".1abc", false, u".", 1}});
    // Spaces just inside the parentheses are dropped from the text but counted in the location,
    // hence 11 for a result of 9 characters.
    checkRows("scan_pseudo", [](CSSScanner &s, QString *o) { return s.scan_pseudo(o); },
              {{u":Lang( EN )x", true, u":lang(en)", 11}, {u":(", false, u":", 1}});
    // Everything is folded to lower case except quoted values, which keep their case and their
    // quotes.
    checkRows("scan_simple_selector", [](CSSScanner &s, QString *o) { return s.scan_simple_selector(o); },
              {
                  {u"a.B#C[Foo=Bar]:Hover", true, u"a.b#c[foo=bar]:hover", 20},
                  {u"*", true, u"*", 1},
                  {u" p", false, nullptr, 0},
                  {u"[title=\"A B\"]", true, u"[title=\"A B\"]", 13},
              });
    // Whitespace around a combinator is dropped. A combinator with nothing after it is consumed
    // but not handed out: "ul li > " gives "ul li" and stops at 8.
    checkRows("scan_selector", [](CSSScanner &s, QString *o) { return s.scan_selector(o); },
              {
                  {u"div  >  p", true, u"div>p", 9},
                  {u"div , p", true, u"div", 4},
                  {u"h1+p{", true, u"h1+p", 4},
                  {u"ul li > ", true, u"ul li", 8},
                  {u"ul > ", true, u"ul", 5},
                  {u"{", false, nullptr, 0},
              });
}

TEST(CSSScanner, BracketsAndNestableSections)
{
    // A closing bracket of the wrong kind is ordinary text, so the "]" in "(a ] b)" closes
    // nothing. When the text ends first, the answer is false but what was collected is still
    // handed out.
    checkRows("scanBracketIntoString", [](CSSScanner &s, QString *o) { return s.scanBracketIntoString(o); },
              {
                  {u"( a )", true, u"(a)", 5},
                  {u"[A=\"B c\"] x", true, u"[a=\"B c\"]", 9},
                  {u"{a{B}c}", true, u"{a{b}c}", 7},
                  {u"(a(b", false, u"(a(b", 4},
                  {u"x(", false, nullptr, 0},
                  {u"(a ] b)", true, u"(a ] b)", 7},
              });
    checkRows("scanBracketContentsIntoString",
              [](CSSScanner &s, QString *o) { return s.scanBracketContentsIntoString(o); },
              {{u"( Foo.PNG )", true, u"foo.png", 11}});

    const MQCharacterSet &terminators = CSSScanner::characterSet_property_Terminators();
    // The terminator itself is not consumed, and one inside brackets or quotes does not count:
    // "x{a;b}y;" stops at 7. Reaching the end without one answers false but keeps the text. A
    // string broken by a newline is dropped; in "'abc\n def';" the second quote then opens another
    // string that swallows the ";", leaving "def".
    checkRows("nestable section", [&](CSSScanner &s, QString *o) { return s.scan_nestableSectionUpToSet(&terminators, o); },
              {
                  {u"1px  solid /*c*/ Red;", true, u"1px solid red", 20},
                  {u"'A B' X", false, u"'A B' x", 7},
                  {u"a/*x*/b}", true, u"a b", 7},
                  {u"a / b", false, u"a / b", 5},
                  {u"url( 'Pic.PNG' ) ;", true, u"url('Pic.PNG')", 17},
                  {u"rgb(1,2, 3) !Important", false, u"rgb(1,2, 3) !important", 22},
                  {u"x{a;b}y;", true, u"x{a;b}y", 7},
                  {u"'abc\n def';", false, u"def", 11},
                  {u"  ;", true, nullptr, 2},
                  {u"<!-- a", false, u"<!-- a", 6},
              });
}

TEST(CSSScanner, DeepNestingNeedsNoRecursion)
{
    const qsizetype depth = 200000;
    // With 200000 levels, a scanner calling itself once per level could exhaust the stack.
    const QString text = QString(depth, u'(') + QStringLiteral("x") + QString(depth, u')') + QStringLiteral(";");
    CSSScanner scanner(text);
    QString out;
    EXPECT_TRUE(scanner.scan_nestableSectionUpToSet(&CSSScanner::characterSet_property_Terminators(), &out));
    // All brackets are kept, plus the "x" in the middle.
    EXPECT_EQ(out.size(), 2 * depth + 1);
    EXPECT_EQ(scanner.peekCharacter(), u';');

    CSSScanner unclosed(QString(depth, u'['));
    EXPECT_FALSE(unclosed.scanBracketIntoString(&out));
    EXPECT_EQ(out, QString(depth, u'['));
    EXPECT_TRUE(unclosed.isAtEnd());
}

TEST(CSSScanner, StringsUrisAndKeywords)
{
    // Inside strings "\A" becomes a newline, but other hex escapes are not decoded: "\26" just
    // loses its backslash and gives "26". An escaped newline vanishes, while a bare one ends the
    // string as a failure and is itself consumed, hence location 3.
    checkRows("scanStringContentsIntoString",
              [](CSSScanner &s, QString *o) { return s.scanStringContentsIntoString(o); },
              {
                  {u"'abc", false, u"abc", 4},
                  {u"'a\\Ab'", true, u"a\nb", 6},
                  {u"\"x\\26\"", true, u"x26", 6},
                  {u"'a\\\nb'", true, u"ab", 6},
                  {u"'a\nb'", false, u"a", 3},
                  {u"\"It's\"", true, u"It's", 6},
                  {u"x", false, nullptr, 0},
              });
    // The closing quote is added even when the text lacks it, so the result is a complete string
    // although the answer is false.
    checkRows("scanStringIntoString", [](CSSScanner &s, QString *o) { return s.scanStringIntoString(o); },
              {{u"'abc", false, u"'abc'", 4}, {u"''", true, u"''", 2}});
    // An unquoted address is folded to lower case, a quoted one keeps its case. Once "url" has
    // been read, failure does not rewind: "url x" stops at 4, past the space where a bracket was
    // looked for.
    checkRows("scan_uri", [](CSSScanner &s, QString *o) { return s.scan_uri(o); },
              {
                  {u"url(Foo.PNG)", true, u"foo.png", 12},
                  {u"url(\"Foo.PNG\")", true, u"Foo.PNG", 14},
                  {u"URL ( 'a b' ) x", true, u"a b", 13},
                  {u"url()", false, nullptr, 5},
                  {u"url x", false, nullptr, 4},
                  {u"uri(x)", false, nullptr, 0},
              });
    // A failure gives back the "!" too, so the caller sees the text unchanged.
    checkRows("scan_important", [](CSSScanner &s, QString *) { return s.scan_important(); },
              {{u"!  Important", true, nullptr, 12}, {u"! IMPORTANT", true, nullptr, 11},
               {u"!importantly", false, nullptr, 0}, {u"important", false, nullptr, 0}}, false);
    checkRows("scan_inherit", [](CSSScanner &s, QString *) { return s.scan_inherit(); },
              {{u"Inherit !important", true, nullptr, 7}}, false);
}

TEST(CSSScanner, AtRules)
{
    struct Row { const char16_t *text; bool answer; const char16_t *name; const char16_t *contents; };
    // The contents run through the closing ";" or "}" and include it. Whitespace before the outer
    // block and just inside brackets is dropped, but the space in "p {" within the block stays. A
    // rule cut off by the end of the text answers false with its partial contents.
    const Row rows[] = {
        {u"@import url(a.css) screen;", true, u"import", u"url(a.css) screen;"},
        {u"@media print { p { color: red } }", true, u"media", u"print{p {color: red}}"},
        {u"@charset \"UTF-8\";", true, u"charset", u"\"UTF-8\";"},
        {u"@media screen { p {", false, u"media", u"screen{p {"},
        {u"@import 'x'", false, u"import", u"'x'"},
        {u"@;", false, nullptr, u";"},
        {u"x", false, nullptr, nullptr},
    };
    for (const Row &row : rows) {
        CSSScanner scanner{QString::fromUtf16(row.text)};
        QString name, contents;
        EXPECT_EQ(scanner.scan_atrule_IntoRule(&name, &contents), row.answer) << QString::fromUtf16(row.text).toStdString();
        // Qt compares a null and an empty string as equal, so this line cannot tell them apart;
        // the isNull check on the contents can.
        EXPECT_EQ(name, row.name ? QString::fromUtf16(row.name) : QString());
        if (row.contents) {
            EXPECT_EQ(contents, QString::fromUtf16(row.contents));
        } else {
            EXPECT_TRUE(contents.isNull());
        }
    }
}

} // namespace

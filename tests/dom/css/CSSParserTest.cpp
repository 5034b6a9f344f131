/*
 * Feeds short style sheets to CSSParser and compares the rule sets it collects with expected text,
 * so one table row can state a whole outcome. Sheets go in as text, bytes, a file, an inline style
 * or a URL answered by a delegate, and the results are read back from ruleSets(), mostly through
 * summary(). The fixture registers the test properties first, because a declaration whose name has
 * no class is dropped. The delegates here take the place of the network and count requests, which
 * shows how far imports are followed. Parsers share one process-wide sheet cache, so the tests on
 * sharing compare rule sets by identity as well as by content.
 */
#include "CSSTestProperties.h"
#include "CSSTestTree.h"

#include "dom/css/CSSParser.h"
#include "dom/css/CSSScanner.h"
#include "dom/css/CSSStyleSheetCache.h"
#include "kit/encoding/StringEncoding.h"
#include "support/TestSupport.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Serves sheets by URL and counts how often each was asked for.
class SheetServer : public CSSParserDelegate
{
public:
    QHash<QString, QByteArray> sheets;
    QHash<QString, int> requests;

    QByteArray dataForCSSFromURL(const QUrl &url) override
    {
        const QString key = url.toString();
        // Counted before the look-up, so a URL with no sheet is recorded as well. The first use of
        // a key starts from zero.
        ++requests[key];
        // An unlisted URL gives a null array, which is how a failed fetch looks to the parser. The
        // missing.css row of the Imports test relies on this.
        return sheets.value(key);
    }
};

// The file name matters as well as the folder: relative addresses resolve against /css/, so
// "a.css" becomes /css/a.css and "../b.css" becomes /b.css.
const QUrl kBase(QStringLiteral("http://example.com/css/main.css"));

class CSSParserTest : public ::testing::Test
{
protected:
    // Runs before every test of the fixture, so the registration has to stand being repeated
    // within one process.
    void SetUp() override { registerCSSTestProperties(); }

    // "selector {name:description; ...}" per rule set, joined with " | ".
    static QString summary(const CSSParser &parser)
    {
        QStringList parts;
        for (const CSSRuleSetRef &ruleSet : parser.ruleSets()) {
            QStringList properties;
            QStringList names = ruleSet->properties().names();
            // A dictionary is walked in the order of its numeric name keys, which depends on when
            // names were first met. Sorting by text makes the expected strings independent of that
            // order.
            names.sort();
            for (const QString &name : names) {
                const CSSPropertyRef p = ruleSet->properties().property(name);
                // An inherited property is written as the bare word, not through its value
                // description. The mark for importance comes last, so "inherit !important" reads
                // as "x-color:inherit!".
                properties << name + QLatin1Char(':') + (p->inherited() ? QStringLiteral("inherit") : p->valueDescription())
                        + (p->important() ? QStringLiteral("!") : QString());
            }
            parts << ruleSet->selector().description() + QStringLiteral(" {") + properties.join(QStringLiteral("; "))
                    + QLatin1Char('}');
        }
        return parts.join(QStringLiteral(" | "));
    }

    // Takes a fresh parser per call, because rule sets pile up in a parser from one sheet to the
    // next and a table row must see only its own.
    static QString parsed(const char *sheet)
    {
        CSSParser parser;
        parser.parseSheet(QString::fromUtf8(sheet), kCSSOriginAuthor, kBase);
        return summary(parser);
    }
};

TEST_F(CSSParserTest, StatementsAndRecovery)
{
    struct Row { const char *sheet; const char *result; };
    // The rows fix how much is lost to an error. One bad selector drops its whole list, so "h1,
    // h2!" leaves nothing, yet the next rule survives. A stray "}" is read as the start of the
    // next selector and costs that rule, so only DIV remains. A bad declaration costs just itself,
    // and "x-color red" is read even without its colon. End of input closes an open rule, but a
    // rule that ends up with no properties is not kept.
    const Row rows[] = {
        {"p { x-float: left }", "P {x-float:left}"},
        {"h1, h2 { x-float: right }", "H1 {x-float:right} | H2 {x-float:right}"},
        {"h1, h2! { x-float: right } p { x-float: left }", "P {x-float:left}"},
        {"} p { x-float: left } div { x-float: right }", "DIV {x-float:right}"},
        {"p { x-color: red !important; x-color: blue }", "P {x-color:rgb(255, 0, 0)!}"},
        {"p { x-color: red; x-color: blue !important }", "P {x-color:rgb(0, 0, 255)!}"},
        {"p { x-color: red; x-color: blue }", "P {x-color:rgb(0, 0, 255)}"},
        {"p { x-color red }", "P {x-color:rgb(255, 0, 0)}"},
        {"p { colour: red }", ""},
        {"p { x-color: ; x-float: left; x-color: nocolour; x-pad 1px }",
         "P {x-float:left; x-pad-bottom:1px; x-pad-left:1px; x-pad-right:1px; x-pad-top:1px}"},
        {"p { x-color: inherit !important }", "P {x-color:inherit!}"},
        {"<!-- p { x-float: left } --> <!-- div { x-float: right } -->", "P {x-float:left} | DIV {x-float:right}"},
        {"@media print { p { x-float: left } } h1 { x-float: right }", "H1 {x-float:right}"},
        {"@unknown foo; h1 { x-float: right }", "H1 {x-float:right}"},
        {"@media print { p {", ""},
        {"p { x-float: left ", "P {x-float:left}"},
        {"p { x-float: left } garbage", "P {x-float:left}"},
        {"p:hover, a:link { x-float: left }", "P:hover {x-float:left} | A:link {x-float:left}"},
        {"a# { x-float: left } p: { x-float: left } p[=x] { x-float: right }", "P {x-float:right}"},
        {"p { x-float: left; } p { }", "P {x-float:left}"},
        {"p { x-float: {left;} }", ""},
        {"p { x-float: left; -x-unknown: 1 }", "P {x-float:left}"},
        {"", ""},
    };
    // The sheet text is printed on failure, since it is the only thing that tells one row from
    // another.
    for (const Row &row : rows)
        EXPECT_EQ(parsed(row.sheet), QString::fromUtf8(row.result)) << row.sheet;
}

TEST_F(CSSParserTest, RuleSetsOfOneListShareTheirProperties)
{
    CSSParser parser;
    parser.parseSheet(QStringLiteral("h1, h2 { x-float: right }"), kCSSOriginAuthor);
    ASSERT_EQ(parser.ruleSets().size(), 2);
    // Compares the references, not the contents. Two equal copies would give the same summary, so
    // only this check shows that one dictionary serves both selectors of the list.
    EXPECT_EQ(parser.ruleSets()[0]->propertiesRef(), parser.ruleSets()[1]->propertiesRef());
    // The description places the origin after the declaration, inside the braces, unlike the
    // shorter form that summary() builds.
    EXPECT_EQ(parser.ruleSets()[0]->description(), QStringLiteral("H1 {x-float:right; (Origin - Author)}"));
    parser.removeAllRuleSets();
    EXPECT_TRUE(parser.ruleSets().isEmpty());
}

TEST_F(CSSParserTest, ValuesAreFoldedButStringsKeepTheirCase)
{
    CSSParser parser;
    parser.parseSheet(QStringLiteral("p { x-image: url(Pic.PNG) } div { x-image: url('Pic.PNG') }"), kCSSOriginAuthor,
                      kBase);
    ASSERT_EQ(parser.ruleSets().size(), 2);
    // The cast gives null both when the property is absent and when it has another class, so the
    // assertion below covers the two cases before either pointer is used.
    const auto *lower = dynamic_cast<const CSSProperty_x_image *>(
        parser.ruleSets()[0]->properties().property(QStringLiteral("x-image")).get());
    const auto *kept = dynamic_cast<const CSSProperty_x_image *>(
        parser.ruleSets()[1]->properties().property(QStringLiteral("x-image")).get());
    ASSERT_TRUE(lower && kept);
    // Without quotes the address is folded to lower case along with the rest of the value; the
    // quoted one in the second rule keeps its capitals. A sheet that needs exact case in an
    // address has to quote it.
    EXPECT_EQ(lower->uri(), QStringLiteral("pic.png"));
    EXPECT_EQ(kept->uri(), QStringLiteral("Pic.PNG"));
    EXPECT_EQ(kept->baseURL(), kBase);   // every property is handed its sheet's URL
    // The last part of the base, main.css, is replaced by the address, which leaves the folder
    // /css/ in place.
    EXPECT_EQ(kept->standardizedURLForString(kept->uri())->toString(), QStringLiteral("http://example.com/css/Pic.PNG"));
}

TEST_F(CSSParserTest, InlineStyle)
{
    CSSParser parser;
    // Takes declarations alone, with neither selector nor braces, as a style attribute holds them.
    parser.parseInlineRuleSetForProperties(QStringLiteral("x-color: red; x-pad: 1px"), kBase);
    ASSERT_EQ(parser.ruleSets().size(), 1);
    const CSSRuleSet &ruleSet = *parser.ruleSets().front();
    // One for x-color and four for x-pad, which is stored as its four sides and not under its own
    // name.
    EXPECT_EQ(ruleSet.properties().size(), 5);
    // The leading 1 stands in a place of its own ahead of the other three numbers, so an inline
    // style outranks a sheet's selector however many parts that selector has.
    EXPECT_EQ(ruleSet.selector().specificity(), (SCSSSpecificity{1, 0, 0, 0}));
    // No origin is passed in; the parser files inline declarations under the author.
    EXPECT_EQ(ruleSet.properties().property(QStringLiteral("x-color"))->origin(), kCSSOriginAuthor);

    CSSParser empty;
    // Neither a lone semicolon nor a name without a value yields a property, and then no rule set
    // is added at all. The same parser is reused for the null string, so both calls must leave the
    // list empty.
    empty.parseInlineRuleSetForProperties(QStringLiteral(" ; bogus "), kBase);
    empty.parseInlineRuleSetForProperties(QString(), kBase);
    EXPECT_TRUE(empty.ruleSets().isEmpty());
}

TEST_F(CSSParserTest, Imports)
{
    SheetServer server;
    server.sheets[QStringLiteral("http://example.com/css/a.css")] = "a { x-float: left }";
    server.sheets[QStringLiteral("http://example.com/b.css")] = "b { x-float: right }";
    struct Row { const char *sheet; const char *result; };
    // An import counts only ahead of the first rule set, so the second row keeps P alone. Its
    // media list has to admit the screen: "print" is skipped, "screen, print" is followed. An
    // import that lacks its semicolon is dropped, and one whose sheet can't be had doesn't stop
    // the import after it.
    const Row rows[] = {
        {"@import url(a.css); p { x-float: none }", "A {x-float:left} | P {x-float:none}"},
        {"p { x-float: none } @import url(a.css);", "P {x-float:none}"},
        {"@import url(a.css) print; p { x-float: none }", "P {x-float:none}"},
        {"@import 'a.css' all;", "A {x-float:left}"},
        {"@import \"../b.css\" screen, print;", "B {x-float:right}"},
        {"@import url(a.css) screen", ""},
        {"@import url(missing.css); @import url(a.css);", "A {x-float:left}"},
        {"@import ;", ""},
    };
    for (const Row &row : rows) {
        CSSParser parser;
        // The parser is given a plain pointer. The server is declared outside the loop and so
        // outlives each parser that uses it.
        parser.setDelegate(&server);
        parser.parseSheet(QString::fromUtf8(row.sheet), kCSSOriginAuthor, kBase);
        EXPECT_EQ(summary(parser), QString::fromUtf8(row.result)) << row.sheet;
    }

    // Without a delegate, nothing is fetched.
    CSSParser lonely;
    lonely.parseSheet(QStringLiteral("@import url(a.css);"), kCSSOriginAuthor, kBase);
    // The top-level sheet is fetched through the delegate as well, so without one this call adds
    // nothing either.
    lonely.parseSheetFromURL(kBase, kCSSOriginAuthor);
    EXPECT_TRUE(lonely.ruleSets().isEmpty());
}

TEST_F(CSSParserTest, EachSheetIsReadOncePerChain)
{
    SheetServer server;
    // A sheet that imports itself.
    server.sheets[QStringLiteral("http://example.com/self.css")] = "@import url(self.css); s { x-float: left }";
    // Each level imports the next twice: read naively, level n is read 2^n times.
    const int levels = 24;
    for (int i = 0; i < levels; ++i) {
        // Sheet i names sheet i + 1, so the chain runs from l0.css to l24.css. The last of these
        // is added after the loop and imports nothing.
        const QByteArray next = "l" + QByteArray::number(i + 1) + ".css";
        server.sheets[QStringLiteral("http://example.com/l%1.css").arg(i)] =
            "@import url(" + next + "); @import url(" + next + "); p" + QByteArray::number(i) + " { x-float: left }";
    }
    server.sheets[QStringLiteral("http://example.com/l%1.css").arg(levels)] = "last { x-float: right }";

    CSSParser parser;
    parser.setDelegate(&server);
    parser.parseSheetFromURL(QUrl(QStringLiteral("http://example.com/self.css")), kCSSOriginAuthor);
    EXPECT_EQ(summary(parser), QStringLiteral("S {x-float:left}"));
    // The import inside the sheet names a URL already read in this chain, so it is passed over
    // before the delegate is asked. The rule after it is still read.
    EXPECT_EQ(server.requests.value(QStringLiteral("http://example.com/self.css")), 1);

    CSSParser chain;
    chain.setDelegate(&server);
    chain.parseSheetFromURL(QUrl(QStringLiteral("http://example.com/l0.css")), kCSSOriginAuthor);
    // 24 sheets of the loop and the last one make 25 rule sets. The second import of a URL adds
    // neither a request nor a second copy of its rules.
    EXPECT_EQ(chain.ruleSets().size(), levels + 1);
    for (int i = 0; i <= levels; ++i)
        EXPECT_EQ(server.requests.value(QStringLiteral("http://example.com/l%1.css").arg(i)), 1) << i;
    // Innermost first: an import's rules come before those of the sheet that imports it.
    EXPECT_EQ(chain.ruleSets().front()->selector().description(), QStringLiteral("LAST"));

    // A later top-level sheet starts a chain of its own.
    chain.parseSheetFromURL(QUrl(QStringLiteral("http://example.com/l%1.css").arg(levels)), kCSSOriginAuthor);
    // The chain above had already read l24.css. That it is read again shows that the record of
    // read URLs is dropped between top-level calls, while the rule sets are kept: 25 + 1 = 26.
    EXPECT_EQ(chain.ruleSets().size(), levels + 2);
}

TEST_F(CSSParserTest, ImportsNestOnlySoDeep)
{
    SheetServer server;
    // The names are all different, so the check for repeated URLs can't end this chain. The limit
    // on depth has to be below 100 for this test to reach it.
    for (int i = 0; i < 100; ++i) {
        server.sheets[QStringLiteral("http://example.com/d%1.css").arg(i)] =
            "@import url(d" + QByteArray::number(i + 1) + ".css); p { x-float: left }";
    }
    CSSParser parser;
    parser.setDelegate(&server);
    parser.parseSheetFromURL(QUrl(QStringLiteral("http://example.com/d0.css")), kCSSOriginAuthor);
    // Every sheet read adds one rule set. The sheet at the top is not an import itself, which
    // accounts for the extra one.
    EXPECT_EQ(parser.ruleSets().size(), CSSParser::kMaxImportDepth + 1);
}

// Every URL answers the same sheet, which imports two targets below its own
// folder: each level makes new URLs, so only the limit on sheets per chain
// stops 2^32 reads (the fuzzer's timeout).
class EverySheetServer : public CSSParserDelegate
{
public:
    int requests = 0;
    QByteArray dataForCSSFromURL(const QUrl &) override
    {
        // The sheet returned holds exactly one rule of its own, so this count can be compared
        // directly with the number of rule sets.
        ++requests;
        return "@import \"a/x.css\"; @import \"b/x.css\"; p { x-float: left }";
    }
};

TEST_F(CSSParserTest, RelativeImportsThatNeverRepeatStillEnd)
{
    EverySheetServer server;
    CSSParser parser;
    parser.setDelegate(&server);
    parser.parseSheetFromURL(QUrl(QStringLiteral("http://example.com/top.css")), kCSSOriginAuthor);
    // The extra one leaves room for the top-level sheet beside those it leads to.
    EXPECT_LE(server.requests, CSSParser::kMaxSheetsPerChain + 1);
    // Equality shows that a sheet which was fetched was also read. A limit applied after the fetch
    // would leave more requests than rule sets.
    EXPECT_EQ(parser.ruleSets().size(), server.requests);

    // The fuzzer's own input, answered for every URL it asks for.
    class Echo : public CSSParserDelegate
    {
    public:
        QByteArray bytes;
        int requests = 0;
        // The comma operator counts the request first and then returns the same bytes whatever the
        // URL is.
        QByteArray dataForCSSFromURL(const QUrl &) override { return ++requests, bytes; }
    } echo;
    echo.bytes = pftest::readFixture(QStringLiteral("css/regression-relative-imports.css"));
    // An empty fixture has no imports, so the limit below would hold without having been tested.
    ASSERT_FALSE(echo.bytes.isEmpty());
    CSSParser fuzzed;
    fuzzed.setDelegate(&echo);
    fuzzed.parseSheetFromURL(QUrl(QStringLiteral("http://example.com/a.css")), kCSSOriginAuthor);
    // Only the number of requests is checked, since how many rules the input yields doesn't matter
    // here.
    EXPECT_LE(echo.requests, CSSParser::kMaxSheetsPerChain + 1);
}

TEST_F(CSSParserTest, SheetBytesAreDecoded)
{
    struct Row { const char *file; const char *uri; };
    const Row rows[] = {
        {"utf8.css", "caf\u00e9.png"},
        {"latin1.css", "caf\u00e9.png"},
        {"charset-latin2.css", "\u0105.png"},
    };
    for (const Row &row : rows) {
        CSSParser parser;
        parser.parseSheetFromFilePath(pftest::fixturePath(QStringLiteral("css/") + QString::fromLatin1(row.file)),
                                      kCSSOriginUserSheet);
        // Stops the test here, because back() on an empty list is undefined.
        ASSERT_FALSE(parser.ruleSets().isEmpty()) << row.file;
        const auto *image = dynamic_cast<const CSSProperty_x_image *>(
            parser.ruleSets().back()->properties().property(QStringLiteral("x-image")).get());
        ASSERT_TRUE(image) << row.file;
        EXPECT_EQ(image->uri(), QString::fromUtf8(row.uri)) << row.file;
        EXPECT_EQ(image->origin(), kCSSOriginUserSheet);
        // The file's path becomes a file URL and serves as the base, so addresses in the sheet
        // resolve beside it on disk.
        EXPECT_TRUE(image->baseURL().isLocalFile());
    }
    // The three leading bytes are the UTF-8 byte order mark. They select the encoding and must not
    // stay in the text, where they would become part of the first selector.
    EXPECT_EQ(CSSParser::decodeSheetData(QByteArray("\xEF\xBB\xBFp{}")), QStringLiteral("p{}"));
    // FF FE marks UTF-16 with the low byte first, so 70 00 7B 00 reads as "p{". The length 6 is
    // given because the array would otherwise end at the first zero byte.
    EXPECT_EQ(CSSParser::decodeSheetData(QByteArray("\xFF\xFEp\0{\0", 6)), QStringLiteral("p{"));
    // An encoding name that isn't known is ignored and the bytes are read as UTF-8, where C3 A9 is
    // one letter. The rule itself stays in the text.
    EXPECT_EQ(CSSParser::decodeSheetData(QByteArray("@charset \"nonsense\"; \xC3\xA9")), QStringLiteral("@charset \"nonsense\"; \u00e9"));
    // A rule that can be read byte by byte shows that the sheet is not in UTF-16. Following its
    // claim would join pairs of letters into single characters, so it is set aside.
    EXPECT_EQ(CSSParser::decodeSheetData(QByteArray("@charset \"utf-16\"; x")), QStringLiteral("@charset \"utf-16\"; x"));
    // No data gives a null string and not just an empty one.
    EXPECT_TRUE(CSSParser::decodeSheetData(QByteArray()).isNull());

    CSSParser missing;
    missing.parseSheetFromFilePath(pftest::fixturePath(QStringLiteral("css/no-such-sheet.css")), kCSSOriginAuthor);
    EXPECT_TRUE(missing.ruleSets().isEmpty());
}

TEST_F(CSSParserTest, MediaLists)
{
    struct Row { const char *media; bool valid; };
    // No attribute at all applies to any medium, but an empty one applies to none. Case and outer
    // spaces are ignored, and one fitting entry of the list is enough. "allergic" and "screens"
    // count as fitting, though they merely begin with "all" and "screen".
    const Row rows[] = {
        {nullptr, true}, {"", false}, {"screen", true}, {" Screen and (color)", true}, {"print", false},
        {"print, all", true}, {"allergic", true}, {"tv, projection", false}, {"screens", true}, {"print ,screen", true},
    };
    for (const Row &row : rows) {
        // Keeps the two kinds of nothing apart: nullptr becomes a null string, while "" becomes an
        // empty string that is not null.
        const QString media = row.media ? QString::fromLatin1(row.media) : QString();
        EXPECT_EQ(CSSParser::mediaAttributeIsValidForMedia(media, u"screen"), row.valid) << (row.media ? row.media : "(none)");
    }
}

TEST_F(CSSParserTest, ParsedRulesMatchElements)
{
    CSSParser parser;
    parser.parseSheet(QStringLiteral("ul > li { x-float: left } .nav a:link, #main { x-float: right }"), kCSSOriginAuthor);
    // The notation gives tag, id, class and attributes, with children in parentheses. Only the
    // first of the two links has an href, which is what :link asks for.
    const CSSTestTree tree = CSSTestTree::build(QStringLiteral("ul#u(li#l(div#main.nav(a#a[href=x] a#b)))"));
    QStringList matched;
    for (const CSSRuleSetRef &ruleSet : parser.ruleSets())
        matched << tree.idsWhere([&](HTMLElementNode *e) { return ruleSet->selector().matchesForElement(e); });
    // One element per selector, in the order of the rules and not of the tree: "a" comes before
    // "main", although main is its parent. The link b has no href and is left out.
    EXPECT_EQ(matched, (QStringList{QStringLiteral("l"), QStringLiteral("a"), QStringLiteral("main")}));
}

} // namespace

TEST_F(CSSParserTest, UnclosedBracketsAreReadOnce)
{
    // A «[» that never closes reads to the end of the sheet once; what it
    // swallowed is not read again from every position after it. The work is
    // the characters the scanner's sections pass over: a few times the
    // sheet's length, where reading from every position is its square.
    const QString filler = QStringLiteral("p { x-float: left } ").repeated(2100);
    // Each sheet is about 40000 characters long; the first is 2100 times 20 and a short head.
    // Reading onward from every position could pass over more than a thousand million characters,
    // while the bound below allows some 80000. The shapes differ in where the bracket opens: an
    // attribute, :not(, another function, or the second selector of a list.
    const QString sheets[] = {
        QStringLiteral("a[href ") + filler,
        QStringLiteral("a[") + QStringLiteral("x").repeated(40000),
        QStringLiteral("[").repeated(40000),
        QStringLiteral("a[b ").repeated(10000),
        QStringLiteral("p:not(").repeated(7000),
        QStringLiteral(":x(").repeated(13000),
        QStringLiteral("a, b[").repeated(8000),
    };
    for (const QString &sheet : sheets) {
        CSSParser parser;
        // The counter is a running total for the whole process, so only the difference belongs to
        // this sheet.
        const quint64 before = CSSScanner::sectionCharactersScanned();
        parser.parseSheet(sheet, kCSSOriginAuthor, kBase);
        const quint64 scanned = CSSScanner::sectionCharactersScanned() - before;
        EXPECT_LE(scanned, 2 * quint64(sheet.size())) << qPrintable(sheet.left(12));
        // The open bracket takes in all that follows, well-formed rules included, so nothing is
        // left to become a rule set.
        EXPECT_TRUE(parser.ruleSets().isEmpty()) << qPrintable(sheet.left(12));
    }
    // A closed bracket still reads as before.
    EXPECT_EQ(parsed("a[href] { x-float: left }"), QStringLiteral("A[href] {x-float:left}"));
}

TEST_F(CSSParserTest, SheetsReadAgainShareTheirRuleSets)
{
    // The same text, origin and URL in two parsers: the same rule sets; any
    // of the three apart: rule sets of its own.
    const QString text = QStringLiteral("p { x-float: left } q { x-float: right }");
    const QUrl other(QStringLiteral("http://example.org/other.css"));
    struct Row { int origin; QUrl url; bool shared; };
    // One row agrees in text, origin and URL; the two after it change one of these at a time.
    // Origin and base URL are stored in the properties themselves, so sharing across either would
    // hand out wrong ones.
    const Row rows[] = {
        {kCSSOriginAuthor, kBase, true},
        {kCSSOriginUserAgent, kBase, false},
        {kCSSOriginAuthor, other, false},
    };
    CSSParser first;
    first.parseSheet(text, kCSSOriginAuthor, kBase);
    ASSERT_EQ(first.ruleSets().size(), 2);
    for (const Row &row : rows) {
        CSSParser again;
        again.parseSheet(text, row.origin, row.url);
        ASSERT_EQ(again.ruleSets().size(), 2);
        // Compares pointers, which is the only visible difference. The summaries on the next line
        // are equal in all three rows.
        EXPECT_EQ(again.ruleSets().at(1) == first.ruleSets().at(1), row.shared) << row.url.toString().toStdString();
        EXPECT_EQ(summary(again), summary(first));
    }
    CSSParser changed;
    changed.parseSheet(text + QStringLiteral(" r { x-float: none }"), kCSSOriginAuthor, kBase);
    EXPECT_EQ(changed.ruleSets().size(), 3);
    // The first rule reads the same in both sheets, yet it is not shared. Sharing goes by the
    // whole text and not by single rules.
    EXPECT_NE(changed.ruleSets().at(0), first.ruleSets().at(0));

    // The imports of a shared sheet are followed afresh: what the delegate
    // answers now is what the parser reads.
    SheetServer server;
    server.sheets[QStringLiteral("http://example.com/css/a.css")] = "a { x-float: left }";
    const QString importing = QStringLiteral("@import url(a.css); p { x-float: none }");
    CSSParser before;
    before.setDelegate(&server);
    before.parseSheet(importing, kCSSOriginAuthor, kBase);
    EXPECT_EQ(summary(before), QStringLiteral("A {x-float:left} | P {x-float:none}"));
    server.sheets[QStringLiteral("http://example.com/css/a.css")] = "b { x-float: right }";
    CSSParser after;
    after.setDelegate(&server);
    after.parseSheet(importing, kCSSOriginAuthor, kBase);
    EXPECT_EQ(summary(after), QStringLiteral("B {x-float:right} | P {x-float:none}"));
    // One request for each of the two parsers that have a delegate. The second found the importing
    // sheet's text known and still had to ask for the import.
    EXPECT_EQ(server.requests.value(QStringLiteral("http://example.com/css/a.css")), 2);
    CSSParser alone;
    alone.parseSheet(importing, kCSSOriginAuthor, kBase);
    // With no delegate only the sheet's own rule is left, so rules that came from an import are
    // not kept as part of the shared sheet.
    EXPECT_EQ(summary(alone), QStringLiteral("P {x-float:none}"));
}

TEST_F(CSSParserTest, SheetBytesReadAgainAreKnownByTheBytesAndTheirDecoding)
{
    // Each reading of bytes gives the sheet those bytes decode to, however
    // often they or bytes like them were read before.
    const QByteArray latin = QByteArrayLiteral("p { x-image: url('\xB1.png') }");
    QByteArray changed = latin;
    // Writing detaches this array from the one it was copied from, so latin keeps its first byte.
    changed[0] = 'q';   // as long, one byte apart
    char buffer[64] = {};
    std::memcpy(buffer, latin.constData(), size_t(latin.size()));   // its first byte changes below
    // fromRawData makes no copy; the array goes on pointing into buffer. The buffer therefore has
    // to outlive it, and a write to the buffer changes what the array holds.
    const QByteArray borrowed = QByteArray::fromRawData(buffer, latin.size());

    const auto read = [](const QByteArray &bytes, kit::StringEncoding encoding) {
        auto parser = std::make_unique<CSSParser>();
        parser->parseSheetData(bytes, encoding, kCSSOriginAuthor, kBase);
        return parser;
    };
    // Joins the last rule's selector to its image address, so one string shows both the first byte
    // and the non-ASCII byte of the sheet. It is null when there is no rule or no image.
    const auto imageOf = [](const CSSParser &parser) {
        const auto *image = parser.ruleSets().isEmpty() ? nullptr
                                                        : dynamic_cast<const CSSProperty_x_image *>(
                                                              parser.ruleSets().back()->properties().property(
                                                                  QStringLiteral("x-image")).get());
        return image ? parser.ruleSets().back()->selector().description() + u' ' + image->uri() : QString();
    };
    const auto first = read(latin, kit::StringEncodingISOLatin1);
    ASSERT_EQ(imageOf(*first), QStringLiteral("P \u00b1.png"));
    struct Row { const char *name; QByteArray bytes; kit::StringEncoding encoding; const char16_t *image; bool shared; };
    // Byte B1 is the plus-minus sign in Latin 1 and the letter U+0105 in Latin 2, so the same
    // bytes make two different sheets. The copy lies at another address, so its row demands a
    // comparison by content.
    const Row rows[] = {
        {"the same bytes", latin, kit::StringEncodingISOLatin1, u"P \u00b1.png", true},
        {"a copy of them", QByteArray(latin.constData(), latin.size()), kit::StringEncodingISOLatin1, u"P \u00b1.png", true},
        {"another encoding", latin, kit::StringEncodingISOLatin2, u"P \u0105.png", false},
        {"one byte apart", changed, kit::StringEncodingISOLatin1, u"Q \u00b1.png", false},
    };
    for (const Row &row : rows) {
        const auto again = read(row.bytes, row.encoding);
        EXPECT_EQ(imageOf(*again), QString::fromUtf16(row.image)) << row.name;
        // The test for emptiness comes first, so that a failed reading is reported as a mismatch
        // and back() isn't called on an empty list.
        EXPECT_EQ(!again->ruleSets().isEmpty() && again->ruleSets().back() == first->ruleSets().back(), row.shared)
            << row.name;
    }
    // Bytes the array does not own, read, then changed in place and read again.
    buffer[0] = 'a';
    // Address and length are the same for both readings below, and only the first byte differs.
    // Bytes remembered by their address would bring back the A rule for the second.
    EXPECT_EQ(imageOf(*read(borrowed, kit::StringEncodingISOLatin1)), QStringLiteral("A \u00b1.png"));
    buffer[0] = 'b';
    EXPECT_EQ(imageOf(*read(borrowed, kit::StringEncodingISOLatin1)), QStringLiteral("B \u00b1.png"));
    // A sheet fetched by URL is decoded as a sheet: Windows Latin 1 for bytes
    // that are not UTF-8.
    SheetServer server;
    server.sheets[QStringLiteral("http://example.com/css/b.css")] = latin;
    CSSParser fetched;
    fetched.setDelegate(&server);
    fetched.parseSheetFromURL(QUrl(QStringLiteral("http://example.com/css/b.css")), kCSSOriginAuthor);
    // A lone B1 is not valid UTF-8, so the fallback applies. It agrees with Latin 1 on this byte
    // and gives the same address as the first reading.
    EXPECT_EQ(imageOf(fetched), QStringLiteral("P \u00b1.png"));
    EXPECT_TRUE(read(QByteArray(""), kit::StringEncodingISOLatin1)->ruleSets().isEmpty());
}

TEST_F(CSSParserTest, SharedSheetsAreBounded)
{
    CSSStyleSheetCache &cache = CSSStyleSheetCache::shared();
    // Runs once more than the bound, with a different text each time, so at least one sheet has to
    // give way.
    for (qsizetype i = 0; i <= CSSStyleSheetCache::kMaxSheets; ++i) {
        CSSParser parser;
        parser.parseSheet(QStringLiteral("p%1 { x-float: left }").arg(i), kCSSOriginAuthor, kBase);
    }
    // Holds whatever earlier tests left in the shared cache, since the loop alone brings enough
    // sheets to fill it.
    EXPECT_EQ(cache.size(), CSSStyleSheetCache::kMaxSheets);
    // A sheet larger than the whole bound is read, not kept.
    cache.clear();
    // The repeated rule is 19 characters long. The division rounds down and the added one carries
    // the total past the bound: with a bound of 100 it would be 6 repeats, or 114 characters.
    const QString huge = QStringLiteral("p { x-float: left }").repeated(CSSStyleSheetCache::kMaxCharacters / 19 + 1);
    // Put in directly with an empty parsed sheet, so the size rule is tested without parsing the
    // huge text.
    cache.insert(huge, kCSSOriginAuthor, kBase, std::make_shared<CSSParsedSheet>());
    EXPECT_EQ(cache.size(), 0);
}

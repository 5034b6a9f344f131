/*
 * Reads selectors from text and checks which elements they match, how they describe themselves and
 * how they rank. Matching tests build a small element tree from a compact notation, then compare
 * the ids of the matched elements with an expected list, both with and without a cache of
 * ancestors. Other tests call the attribute comparison directly, where edge cases are easier to
 * list than through a tree. The last one builds a very deep tree by hand to show that matching and
 * freeing cope with depth.
 */
#include "CSSTestTree.h"

#include "dom/css/CSSScanner.h"
#include "dom/css/CSS_selector.h"

#include <gtest/gtest.h>

namespace {

// Returns null when the text does not begin with a selector, so callers expecting one may
// dereference the result only for texts known to be readable. The optional end receives the offset
// where reading stopped, also on failure.
std::shared_ptr<CSS_selector> selectorFrom(const QString &text, qsizetype *end = nullptr)
{
    CSSScanner scanner(text);
    std::shared_ptr<CSS_selector> selector = CSS_selector::initWithScanner(scanner);
    if (end)
        *end = scanner.scanLocation();
    return selector;
}

struct MatchRow
{
    // Parentheses hold an element's children and quotes a text node. An underscore in an attribute
    // value stands for a space, which would otherwise separate siblings.
    const char *tree;
    const char *selector;
    const char *matchingIDs;   // the ids of the elements it matches, in document order
};

TEST(CSSSelector, MatchesElements)
{
    // The retry matters for "body > div p". In "body(div#x(center(div(p#c))))" the nearest DIV
    // above the P is a child of CENTER and fails, so the search must go on to div#x, whose parent
    // is BODY. In the row before it, both DIVs above c sit under a CENTER, so only d matches.
    const MatchRow rows[] = {
        // Child chains.
        {"ul(li(p#a) li(li(p#b)))", "ul > li > p", "a"},
        // Descendants, and the retry past a nearest ancestor that fails a child test.
        {"div(span(p#a)) p#b", "div p", "a"},
        {"body(center(div(center(div(p#c)))) div(p#d))", "body > div p", "d"},
        {"body(div#x(center(div(p#c))))", "body > div p", "c"},
        {"html(body(div(div(div(p#p)))))", "html div div div p", "p"},
        {"html(body(div(div(p#p))))", "html div div div p", ""},
        // Adjacent siblings: text between does not count, an element does.
        {"div(h1 'text' p#a h1 span p#b)", "h1 + p", "a"},
        {"div(h1 p#a p#b)", "h1 + p + p", "b"},
        // Universal and unknown names.
        {"html#h(body#b(p#p))", "*", "h b p"},
        {"html#h(body#b(p#p))", "nosuchelement", ""},
        {"html#h(body#b(p#p))", "P", "p"},
        // Ids and classes ignore case; classes are whole words.
        {"div#main div#other", "#Main", "main"},
        {"div#a.main.nav div#b.navigation div#c.Nav", ".Nav", "a c"},
        {"div#a.x.y div#b.x", ".x.y", "a"},
        // Attribute tests.
        {"p#a[lang=en] p#b[lang=en-US] p#c[lang=english] p#d", "[lang|=en]", "a b"},
        {"p#a[class=b_a_c] p#b[class=ab] p#c[class=a]", "[class~=a]", "a c"},
        {"p#a[title] p#b", "p[title]", "a"},
        {"p#a[align=Center] p#b[align=left]", "p[align=center]", "a"},
        {"p#a[title=A_B] p#b[title=a_b]", "[title=\"A B\"]", "a b"},
        // Pseudo-classes.
        {"a#a[href=x] a#b", "a:link", "a"},
        {"a#a[href=x]", "a:hover", ""},
        {"p#a", "p:first-line", ""},
        {"div(p#a p#b) div('t' p#c)", "p:first-child", "a c"},
        {"div(p#a)", "p:first-child:link", ""},
    };
    for (const MatchRow &row : rows) {
        const CSSTestTree tree = CSSTestTree::build(QString::fromLatin1(row.tree));
        const std::shared_ptr<CSS_selector> selector = selectorFrom(QString::fromLatin1(row.selector));
        // The lines below dereference the selector, so a null one must end the test here, not
        // merely be recorded.
        ASSERT_TRUE(selector) << row.selector;
        EXPECT_EQ(tree.idsWhere([&](HTMLElementNode *e) { return selector->matchesForElement(e); }),
                  QString::fromLatin1(row.matchingIDs))
            << row.selector << " on " << row.tree;
        // The same answers through a cache of nearest ancestors, asked twice.
        CSSSelectorMatchCache cache;
        // The first pass fills the cache and the second meets its entries, so a wrongly stored
        // ancestor shows up as a different list of ids.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(tree.idsWhere([&](HTMLElementNode *e) { return selector->matchesForElement(e, &cache); }),
                      QString::fromLatin1(row.matchingIDs))
                << row.selector << " on " << row.tree << " with a cache";
        }
    }
}

TEST(CSSSelector, TheDocumentTreeItselfMatchesNothing)
{
    // The tree has a root node above HTML, which is not an element of the document and must not
    // match even "*".
    const CSSTestTree tree = CSSTestTree::build(QStringLiteral("html"));
    for (const char *text : {"*", "*:first-child", "[id]"})
        EXPECT_FALSE(selectorFrom(QString::fromLatin1(text))->matchesForElement(tree.root.get())) << text;
    // HTML counts as a first child although its parent is that root.
    EXPECT_TRUE(selectorFrom(QStringLiteral("*:first-child"))->matchesForElement(tree.elements.front()));
    EXPECT_FALSE(selectorFrom(QStringLiteral("*"))->matchesForElement(nullptr));
}

TEST(CSSSelector, ReadingAndDescriptions)
{
    struct Row { const char *text; bool read; const char *description; qsizetype end; };
    // Descriptions put element names in upper case and classes in lower case, space the
    // combinators evenly and drop the quotes of a value. A malformed attribute test is left out of
    // the selector, but with nothing else to keep, as in "[foo bar]", reading fails and goes back
    // to 0. A combinator without a right side is given back: "h1 + {" stops at 3, before the "+".
    const Row rows[] = {
        {"ul  >  LI+p.X", true, "UL > LI + P.x", 13},
        {"div p", true, "DIV P", 5},
        {"a#", true, "A", 1},            // the "#" is given back: the list sees it and voids itself
        {"p:", true, "P", 1},
        {"p[=x] {", true, "P", 6},       // the bracket stays consumed
        {"a:LANG(en)", true, "A:lang(en)", 10},
        {"a:link(x)", true, "A:link(x)", 9},
        {"*.a[href~='Q']", true, "*.a[href~=Q]", 14},
        {"[foo bar]", false, nullptr, 0},
        {"[foo] x", true, "[foo] X", 7},
        {"#1abc", true, "#1abc", 5},
        {"> p", false, nullptr, 0},
        {"{", false, nullptr, 0},
        {"h1 + {", true, "H1", 3},
    };
    for (const Row &row : rows) {
        // No row expects -1, so it would reveal an offset that was never written.
        qsizetype end = -1;
        const std::shared_ptr<CSS_selector> selector = selectorFrom(QString::fromLatin1(row.text), &end);
        EXPECT_EQ(bool(selector), row.read) << row.text;
        if (selector) {
            EXPECT_EQ(selector->description(), QString::fromLatin1(row.description)) << row.text;
        }
        EXPECT_EQ(end, row.end) << row.text;
    }
}

TEST(CSSSelector, Specificity)
{
    // The four counts are, from the left: inline style, ids, then classes with attribute tests and
    // supported pseudo-classes, then element names. "ul li > a.b#c" has one id, one class and
    // three names, hence {0, 1, 1, 3}.
    struct Row { const char *text; SCSSSpecificity specificity; };
    const Row rows[] = {
        {"#x .y p", {0, 1, 1, 1}},
        {"li:first-child", {0, 0, 1, 1}},
        {"*", {0, 0, 0, 0}},
        {"a[href]:hover", {0, 0, 1, 1}},   // an unsupported pseudo part counts nothing
        {"ul li > a.b#c", {0, 1, 1, 3}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(selectorFrom(QString::fromLatin1(row.text))->specificity(), row.specificity) << row.text;
    // Stands for a style attribute: it outranks an id but matches no element through the selector
    // path.
    const std::shared_ptr<CSS_selector> inlineStyle = CSS_selector::initInlineStyle();
    EXPECT_EQ(inlineStyle->specificity(), (SCSSSpecificity{1, 0, 0, 0}));
    // The temporary tree lives until the end of this statement, so the element taken from it is
    // still there during the call.
    EXPECT_FALSE(inlineStyle->matchesForElement(CSSTestTree::build(QStringLiteral("p")).elements.front()));
    EXPECT_EQ(inlineStyle->compareSpecificity(*selectorFrom(QStringLiteral("#x"))), 1);
    EXPECT_EQ(selectorFrom(QStringLiteral("p.a"))->compareSpecificity(*selectorFrom(QStringLiteral("p"))), 1);
    // Equal counts compare as 0, whatever the names are.
    EXPECT_EQ(selectorFrom(QStringLiteral("p"))->compareSpecificity(*selectorFrom(QStringLiteral("div"))), 0);
    // Counts are compared from the left without carrying over: five classes still lose to one id.
    EXPECT_EQ(CompareSpecificities({0, 0, 5, 0}, {0, 1, 0, 0}), -1);
    EXPECT_EQ(AddSpecificities({1, 2, 3, 4}, {1, 1, 1, 1}), (SCSSSpecificity{2, 3, 4, 5}));
}

TEST(CSSSelector, AttributeValueMatching)
{
    struct Row { const char *actual; const char *wanted; int matching; bool matches; };
    // Matching 0 asks only for presence, 1 for equality ignoring case, 2 for the value itself or
    // the value followed by a hyphen, and 3 for one word of a list. So "en-US" passes 2 for "en"
    // and "english" does not. In a list only a space separates words: "a\tb" does not contain "a".
    const Row rows[] = {
        {"en", "EN", 1, true}, {"en-us", "en", 1, false}, {"en-US", "en", 2, true}, {"english", "en", 2, false},
        {"en", "en", 2, true}, {"b a c", "a", 3, true}, {"ab a", "a", 3, true}, {"ab", "a", 3, false},
        {"aa a", "a", 3, true}, {"a\tb", "a", 3, false}, {"x", nullptr, 1, false}, {nullptr, "x", 0, false},
        {"x", nullptr, 0, true}, {"a", "abc", 3, false},
    };
    for (const Row &row : rows) {
        // A null pointer becomes a null string, meaning no value at all, which differs from a
        // value that fails to match.
        const QString actual = row.actual ? QString::fromLatin1(row.actual) : QString();
        const QString wanted = row.wanted ? QString::fromLatin1(row.wanted) : QString();
        EXPECT_EQ(CSSSimpleSelectorPortion::attributeValueMatchesValue(actual, wanted, row.matching), row.matches)
            << (row.actual ? row.actual : "(none)") << " / " << (row.wanted ? row.wanted : "(none)");
    }
    const HTMLAttributes attributes{{QStringLiteral("lang"), QStringLiteral("en")}};
    // Presence needs no wanted value, but the next line shows that equality without one fails.
    EXPECT_TRUE(CSSSimpleSelectorPortion::attributesContainAttribute(&attributes, QStringLiteral("lang"), QString(), 0));
    EXPECT_FALSE(CSSSimpleSelectorPortion::attributesContainAttribute(&attributes, QStringLiteral("lang"), QString(), 1));
    // An element without attributes may pass a null map, which simply contains nothing.
    EXPECT_FALSE(CSSSimpleSelectorPortion::attributesContainAttribute(nullptr, QStringLiteral("lang"), QString(), 0));
    EXPECT_FALSE(CSSSimpleSelectorPortion::attributesContainAttribute(&attributes, QStringLiteral("dir"), QString(), 0));
}

TEST(CSSSelector, WordInListMatchesWholeWordsOnly)
{
    // «~=» as the class test uses it: a whole word between single spaces or
    // the ends, compared ignoring ASCII case only.
    struct Row { const char16_t *actual; const char16_t *wanted; bool matches; };
    // A hit inside a longer word must not end the search: in "btn-primary btn" the first "btn"
    // runs into a hyphen and the second one counts. Only the two ends of a hit are checked, so a
    // wanted text with a space, "b c", matches across two words of "a b c". "É" and "é" stay
    // different because folding covers ASCII only.
    const Row rows[] = {
        {u"btn btn-primary", u"btn", true},      {u"btn-primary btn", u"btn", true},
        {u"btn-primary", u"btn", false},         {u"xbtn btnx", u"btn", false},
        {u"  BTN  ", u"btn", true},              {u"a  b", u"b", true},
        {u"nav nav-link", u"Nav-Link", true},    {u"nav-lin", u"nav-link", false},
        {u"\u00e9t\u00e9 x", u"\u00c9T\u00c9", false}, {u"\u00e9t\u00e9 x", u"\u00e9t\u00e9", true},
        {u"a b c", u"b c", true},                {u"a bc", u"b c", false},
        {u"b c a", u"b c", true},                {u"b", u"b c", false},
        {u"a\tb c", u"b", false},                {u"xx x", u"x", true},
    };
    for (const Row &row : rows) {
        const QString actual = QString::fromUtf16(row.actual);
        const QString wanted = QString::fromUtf16(row.wanted);
        EXPECT_EQ(CSSSimpleSelectorPortion::attributeValueMatchesValue(actual, wanted,
                                                                      CSSSimpleSelectorPortion::kIncludes),
                  row.matches)
            << actual.toStdString() << " / " << wanted.toStdString();
    }
}

TEST(CSSSelector, DeepTreesAndLongSelectorsStayLinear)
{
    // 20,000 nested DIVs and a selector of 2,000 descendant steps that cannot
    // match: a combinatorial retry would never finish.
    MQTreeNodeRef<HTMLElementNode> root = HTMLElementNode::initWithElementKind(EHTMLElement_PseudoRoot);
    // A plain pointer is enough for walking down: the reference made in each round goes away at
    // its end, and the parent keeps the child alive.
    HTMLElementNode *parent = root.get();
    for (int i = 0; i < 20000; ++i) {
        MQTreeNodeRef<HTMLElementNode> div = HTMLElementNode::initWithName(u"DIV");
        parent->appendChild(div.get());
        parent = div.get();
    }
    MQTreeNodeRef<HTMLElementNode> p = HTMLElementNode::initWithName(u"P");
    parent->appendChild(p.get());

    QString text = QStringLiteral("span");
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral(" div");
    text += QStringLiteral(" p");
    // The 2000 DIV steps can be satisfied in a vast number of ways, but no SPAN exists above them,
    // so retrying each combination would fail each time.
    EXPECT_FALSE(selectorFrom(text)->matchesForElement(p.get()));
    // Cutting the first five characters removes "span ", leaving DIV steps that the 20000
    // ancestors can satisfy.
    EXPECT_TRUE(selectorFrom(text.mid(5))->matchesForElement(p.get()));
    // Each DIV above the P is a candidate for the middle step, but none has a BODY as its parent.
    EXPECT_FALSE(selectorFrom(QStringLiteral("body > div p"))->matchesForElement(p.get()));

    // A universal subject under a descendant step, against every element of
    // the chain: with a cache each element costs one step up.
    const std::shared_ptr<CSS_selector> universal = selectorFrom(QStringLiteral("div *"));
    const std::shared_ptr<CSS_selector> nothing = selectorFrom(QStringLiteral("span *"));
    CSSSelectorMatchCache cache;
    int matched = 0;
    int unmatched = 0;
    // Goes from the P up to the outermost DIV, 20001 elements in all, and stops before the root
    // node.
    for (HTMLElementNode *e = p.get(); e && e->elementKind() != EHTMLElement_PseudoRoot; e = e->parentElement()) {
        // The boolean answer adds 0 or 1 to the count.
        matched += universal->matchesForElement(e, &cache);
        unmatched += nothing->matchesForElement(e, &cache);
    }
    EXPECT_EQ(matched, 20000);   // every DIV but the outermost, and the P
    EXPECT_EQ(unmatched, 0);
    // Two selectors share the cache, so it may hold at most one entry per element for each of
    // them.
    EXPECT_LE(cache.size(), 2 * 20001);

    // Freeing the chain must not recurse either.
    root.reset();
}

} // namespace

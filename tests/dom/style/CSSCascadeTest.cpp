#include "dom/style/StyleTestSupport.h"

#include "dom/css/properties/fontandtext/CSSPropertyFont.h"
#include "dom/css/properties/layout/CSSPropertyBoxLengths.h"
#include "dom/css/properties/layout/CSSPropertyDisplayPositioning.h"
#include "dom/style/CSSCascade.h"

#include "dom/html/HTMLParser.h"
#include "dom/support/HeapUse.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>

using styletest::computed;
using styletest::Page;

namespace {

QString colourOf(const HTMLElementNode *element)
{
    const auto *color = computed<CSSProperty_color>(element, "color");
    return color ? color->valueDescription() : QStringLiteral("none");
}

// "NAME:colour" of each element below `root`, in document order, the
// colours asked in document order or from the last element to the first.
QString coloursOfElementsBelow(const MQTreeNode *root, bool reversed)
{
    std::vector<const HTMLElementNode *> elements;
    for (MQTreeNode *n = root->nextDepthFirstNodeWithRoot(root); n; n = n->nextDepthFirstNodeWithRoot(root)) {
        if (static_cast<HTMLTreeNode *>(n)->entityKind() == EHTMLEntity_StartTag)
            elements.push_back(static_cast<const HTMLElementNode *>(n));
    }
    if (reversed)
        std::reverse(elements.begin(), elements.end());
    QStringList seen;
    for (const HTMLElementNode *element : elements)
        seen << element->elementName() + QLatin1Char(':') + colourOf(element);
    if (reversed)
        std::reverse(seen.begin(), seen.end());
    return seen.join(QLatin1Char(' '));
}

} // namespace

TEST(CSSCascade, PrecedenceOfOriginsImportanceSpecificityAndOrder)
{
    struct Row
    {
        const char *userAgent;
        const char *user;
        const char *author;
        const char *style;   // the element's style attribute, or null
        const char *expected;
    };
    const Row rows[] = {
        {"p { color: blue !important }", nullptr, "p { color: red }", nullptr, "blue"},
        {nullptr, "p { color: green !important }", "p#x { color: red !important }", nullptr, "green"},
        {nullptr, nullptr, "p { color: red } p { color: blue }", nullptr, "blue"},
        {nullptr, nullptr, "p.a { color: red } p { color: blue }", nullptr, "red"},
        {nullptr, nullptr, "#x { color: red }", "color: blue", "blue"},
        {nullptr, nullptr, "p { color: red !important }", "color: blue", "red"},
        {"p { color: blue }", "p { color: green }", nullptr, nullptr, "green"},
        {"p { color: blue !important }", "p { color: green !important }", nullptr, nullptr, "green"},
        {nullptr, nullptr, "p, .a { color: red }", nullptr, "red"},
        {nullptr, nullptr, "div p { color: red } body > p { color: blue }", nullptr, "blue"},
        {nullptr, nullptr, "div > p { color: red }", nullptr, "black"},
    };
    for (const Row &row : rows) {
        Page page;
        if (row.userAgent)
            page.parser.parseSheet(QString::fromLatin1(row.userAgent), kCSSOriginUserAgent);
        if (row.user)
            page.parser.parseSheet(QString::fromLatin1(row.user), kCSSOriginUserSheet);
        if (row.author)
            page.parser.parseSheet(QString::fromLatin1(row.author), kCSSOriginAuthor);
        HTMLAttributes attributes{{QStringLiteral("id"), QStringLiteral("x")}, {QStringLiteral("class"), QStringLiteral("a")}};
        if (row.style)
            attributes.insert(QStringLiteral("style"), QString::fromLatin1(row.style));
        HTMLElementNode *p = page.add(page.body, EHTMLElement_P, attributes);
        EXPECT_EQ(colourOf(p), QString::fromLatin1(row.expected)) << row.author << " / " << row.style;
    }
}

TEST(CSSCascade, LaterSheetWinsWhenSheetsAreShared)
{
    // The second page reads a sheet the first page read before it: shared,
    // its rules were made first, and yet they come later on this page.
    const QString blue = QStringLiteral("p { color: blue } .a { color: blue }");
    const QString red = QStringLiteral("p { color: red } .a { color: red }");
    Page first(blue);
    HTMLElementNode *p1 = first.add(first.body, EHTMLElement_P);
    EXPECT_EQ(colourOf(p1), QStringLiteral("blue"));
    Page second(red);
    second.parser.parseSheet(blue, kCSSOriginAuthor);
    HTMLElementNode *p2 = second.add(second.body, EHTMLElement_P, {{QStringLiteral("class"), QStringLiteral("a")}});
    EXPECT_EQ(colourOf(p2), QStringLiteral("blue"));
    // The style attribute still comes after every sheet.
    HTMLElementNode *p3 =
        second.add(second.body, EHTMLElement_P, {{QStringLiteral("style"), QStringLiteral("color: green")}});
    EXPECT_EQ(colourOf(p3), QStringLiteral("green"));
}

TEST(CSSCascade, AttributesAgainstRules)
{
    struct Row
    {
        const char *userAgent;
        const char *author;
        const char *expected;
        int origin;
    };
    const Row rows[] = {
        {"font { color: blue }", nullptr, "red", kCSSOriginHTMLAttribute},
        {"font { color: blue !important }", nullptr, "blue", kCSSOriginUserAgent},
        {"font { color: blue }", "font { color: green }", "green", kCSSOriginAuthor},
    };
    for (const Row &row : rows) {
        Page page(row.author ? QString::fromLatin1(row.author) : QString(), QString::fromLatin1(row.userAgent));
        HTMLElementNode *font = page.add(page.body, EHTMLElement_FONT, {{QStringLiteral("color"), QStringLiteral("red")}});
        EXPECT_EQ(colourOf(font), QString::fromLatin1(row.expected)) << row.userAgent;
        EXPECT_EQ(HTMLElementStyles::explicitCSSProperties(font)->property(QStringLiteral("color"))->origin(), row.origin);
    }
}

TEST(CSSCascade, InheritanceInitialValuesAndSharing)
{
    Page page(QStringLiteral("html { color: inherit } div { color: red; margin-top: 1px }"));
    HTMLElementNode *paragraph = page.add(page.body, EHTMLElement_P);
    // HTML keeps the value marked inherit; its descendants fall back to the initial colour.
    const CSSPropertyDictionaryRef root = HTMLElementStyles::computedCSSProperties(page.html);
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->property(QStringLiteral("color"))->inherited());
    EXPECT_EQ(colourOf(paragraph), QStringLiteral("black"));

    HTMLElementNode *div = page.add(page.body, EHTMLElement_DIV);
    HTMLElementNode *span = page.add(div, EHTMLElement_SPAN);
    const CSSPropertyDictionaryRef divStyle = HTMLElementStyles::computedCSSProperties(div);
    const CSSPropertyDictionaryRef spanStyle = HTMLElementStyles::computedCSSProperties(span);
    // Inherited: the parent's very object; not inherited: the shared initial object.
    EXPECT_EQ(spanStyle->property(QStringLiteral("color")), divStyle->property(QStringLiteral("color")));
    EXPECT_EQ(spanStyle->property(QStringLiteral("margin-top")),
              CSSProperty::sharedInitialPropertyForName(QStringLiteral("margin-top")));
    // Every registered longhand has a value.
    EXPECT_EQ(spanStyle->size(), CSSProperty::registeredPropertyClasses()->size());

    // Siblings of one kind with the same rules share one computed dictionary.
    HTMLElementNode *second = page.add(div, EHTMLElement_SPAN);
    EXPECT_EQ(HTMLElementStyles::computedCSSProperties(second), spanStyle);

    // The document tree itself has no computed style, nor a node outside a tree.
    EXPECT_FALSE(HTMLElementStyles::computedCSSProperties(page.tree.get()));
    MQTreeNodeRef<HTMLElementNode> loose = HTMLElementNode::initWithElementKind(EHTMLElement_P);
    EXPECT_FALSE(HTMLElementStyles::computedCSSProperties(loose.get()));
}

TEST(CSSCascade, ElementCachesAndInlineRuleSets)
{
    Page page(QStringLiteral("b { font-weight: bold }"));
    struct Row
    {
        const char *style;
        bool hasRuleSet;
    };
    for (const Row &row : {Row{"", false}, Row{"color: red", true}, Row{"color: red; margin: 1px", true},
                           Row{"}", false}}) {
        HTMLElementNode *span = page.add(page.body, EHTMLElement_SPAN, {{QStringLiteral("style"), QString::fromLatin1(row.style)}});
        EXPECT_EQ(bool(HTMLElementStyles::inlineCSSRuleSet(span)), row.hasRuleSet) << row.style;
    }
    HTMLElementNode *plain = page.add(page.body, EHTMLElement_SPAN);
    EXPECT_FALSE(HTMLElementStyles::explicitCSSProperties(plain));
    EXPECT_FALSE(HTMLElementStyles::explicitCSSProperties(plain));
    HTMLElementNode *bold = page.add(page.body, EHTMLElement_B);
    const CSSPropertyDictionaryRef first = HTMLElementStyles::explicitCSSProperties(bold);
    ASSERT_TRUE(first);
    // Rules added after the first cascade do not change what is cached.
    page.parser.parseSheet(QStringLiteral("b { color: red }"), kCSSOriginAuthor);
    EXPECT_EQ(HTMLElementStyles::explicitCSSProperties(bold), first);
}

TEST(CSSCascade, RelativeLengthsComputeAgainstTheElementsFontSize)
{
    Page page(QStringLiteral("div { font-size: 10px; margin-left: 2em; margin-right: 2ex }"));
    HTMLElementNode *div = page.add(page.body, EHTMLElement_DIV);
    EXPECT_DOUBLE_EQ(computed<CSSPropertyPositioner>(div, "margin-left")->positionerInfo().number.value, 20.0);
    EXPECT_DOUBLE_EQ(computed<CSSPropertyPositioner>(div, "margin-right")->positionerInfo().number.value, 10.0);
}

TEST(CSSCascade, ADeepPageComputesWithoutRecursion)
{
    Page page(QStringLiteral("div { margin-left: 1em } div div { font-size: 12px }"));
    HTMLElementNode *deepest = page.body;
    for (int i = 0; i < 100000; ++i)
        deepest = page.add(deepest, EHTMLElement_DIV);
    EXPECT_DOUBLE_EQ(computed<CSSPropertyPositioner>(deepest, "margin-left")->positionerInfo().number.value, 12.0);
}

// On a deep page descendant steps go through the cascade's memo of nearest
// matching ancestors; the answers are those of a shallow page, where every
// ancestor is walked. «p div» over a long DIV chain with no P above costs a
// walk to the root per element without the memo.
TEST(CSSCascade, DeepPagesMatchDescendantsAsShallowOnesDo)
{
    const QString sheet = QStringLiteral("p div { color: red } span div { color: green } em p div div { color: blue }");
    struct Shape
    {
        HTMLElementNode *aboveP;
        HTMLElementNode *underP;
        HTMLElementNode *deepest;
    };
    auto build = [](Page &page, int chain) {
        HTMLElementNode *node = page.body;
        for (int i = 0; i < chain; ++i)
            node = page.add(node, EHTMLElement_DIV);
        Shape shape{node, nullptr, nullptr};
        node = page.add(node, EHTMLElement_P);
        shape.underP = node = page.add(node, EHTMLElement_DIV);
        for (int i = 0; i < chain; ++i)
            node = page.add(node, EHTMLElement_DIV);
        shape.deepest = node;
        return shape;
    };
    Page shallowPage(sheet);
    const Shape shallow = build(shallowPage, 3);
    Page deepPage(sheet);
    const Shape deep = build(deepPage, 20000);

    EXPECT_EQ(colourOf(deep.aboveP), colourOf(shallow.aboveP));
    EXPECT_EQ(colourOf(deep.underP), colourOf(shallow.underP));
    EXPECT_EQ(colourOf(deep.deepest), colourOf(shallow.deepest));
    EXPECT_NE(colourOf(shallow.underP), colourOf(shallow.aboveP));
}

// 100,000 nested BLOCKQUOTEs with the user-agent sheet took 876 MB in the
// cascade (8 KB an element, against 450 bytes for the parse): every element
// kept its own computed dictionary and its own child base although each
// computes exactly as its parent. Elements that compute as their parent
// share the parent's dictionary, so a deep chain costs about 100 bytes a level
// (the list items' chain some more, for the memo of its descendant rules).
TEST(CSSCascade, DeepChainsShareTheirAncestorsStyles)
{
    QFile file(QStringLiteral(PF_SOURCE_DIR "/resources/default.css"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    CSSParser sheets;
    sheets.parseSheet(CSSParser::decodeSheetData(file.readAll()), kCSSOriginUserAgent);
    struct Shape { const char *open; int depth; };
    for (const Shape shape : {Shape{"<blockquote>", 100000}, Shape{"<div class=a>", 100000}, Shape{"<span>", 100000}, Shape{"<div><span>", 50000}, Shape{"<ul><li>", 50000}}) {
        HTMLParser html(QByteArray(shape.open).repeated(shape.depth) + "x");
        HTMLDocumentTree *tree = html.documentTree();
        HTMLElementStyles::setCSSParserForDocumentTree(tree, &sheets);
        std::vector<const HTMLElementNode *> elements;
        for (MQTreeNode *n = tree->nextDepthFirstNodeWithRoot(tree); n; n = n->nextDepthFirstNodeWithRoot(tree)) {
            if (static_cast<HTMLTreeNode *>(n)->entityKind() == EHTMLEntity_StartTag)
                elements.push_back(static_cast<const HTMLElementNode *>(n));
        }
        const std::size_t before = domtest::heapBytesInUse();
        for (const HTMLElementNode *element : elements)
            HTMLElementStyles::computedCSSProperties(element);
        const double perElement = double(domtest::heapBytesInUse() - before) / double(elements.size());
        EXPECT_LT(perElement, 1000.0) << shape.open;
        const HTMLElementNode *deepest = elements.back();
        const auto *margin = computed<CSSPropertyPositioner>(deepest, "margin-left");
        ASSERT_TRUE(margin) << shape.open;
        EXPECT_DOUBLE_EQ(margin->positionerInfo().number.value,
                         QByteArray(shape.open) == "<blockquote>" ? 40.0 : 0.0) << shape.open;
    }
}

// Later HTML's block elements display as blocks by the user-agent sheet, and
// type selectors tell them from the DIVs whose kind they share.
TEST(CSSCascade, LaterElementsTakeTheirOwnRules)
{
    QFile file(QStringLiteral(PF_SOURCE_DIR "/resources/default.css"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    CSSParser sheets;
    sheets.parseSheet(CSSParser::decodeSheetData(file.readAll()), kCSSOriginUserAgent);
    sheets.parseSheet(QStringLiteral("section { color: red } div { color: blue } mark { color: green }"),
                      kCSSOriginAuthor);
    HTMLParser html("<section>a</section><div>b</div><nav>c</nav><p><mark>d</mark><span>e</span>");
    HTMLDocumentTree *tree = html.documentTree();
    HTMLElementStyles::setCSSParserForDocumentTree(tree, &sheets);
    QStringList seen;
    for (MQTreeNode *n = tree->nextDepthFirstNodeWithRoot(tree); n; n = n->nextDepthFirstNodeWithRoot(tree)) {
        if (static_cast<HTMLTreeNode *>(n)->entityKind() != EHTMLEntity_StartTag)
            continue;
        const auto *element = static_cast<const HTMLElementNode *>(n);
        const auto *display = computed<CSSProperty_display>(element, "display");
        seen << element->elementName() + QLatin1Char(':') + colourOf(element) + QLatin1Char(':')
                + (display ? display->valueDescription() : QStringLiteral("none"));
    }
    EXPECT_EQ(seen.join(QLatin1Char(' ')),
              QStringLiteral("HTML:black:block BODY:black:block SECTION:red:block DIV:blue:block NAV:black:block "
                             "P:black:block MARK:green:inline SPAN:black:inline"));
}

// Rules whose subject tests only an attribute reach the elements that have
// it, whether the sheet tests few attribute names or many.
TEST(CSSCascade, AttributeSubjectsReachElementsWithTheAttribute)
{
    const QByteArray html = "<p hidden>a</p><p dir=rtl>b</p><span dir=ltr>c</span><p title=x>d</p><p>e</p>"
                            "<em lang=fr-ca>f</em><em lang=en>g</em><b class=c title='a b'>h</b>";
    const QString rules = QStringLiteral(
        ".c { color: lime } [hidden] { color: red } *[dir=rtl] { color: green } [dir=ltr] { color: blue }"
        " p[title] { color: navy } [lang|=fr] { color: olive } [title~=b] { color: teal }");
    QString many;
    for (int i = 0; i < 12; ++i)
        many += QStringLiteral(" [data-%1] { color: maroon }").arg(i);
    for (const QString &sheet : {rules, rules + many}) {
        CSSParser sheets;
        sheets.parseSheet(sheet, kCSSOriginAuthor);
        HTMLParser parser(html);
        HTMLDocumentTree *tree = parser.documentTree();
        HTMLElementStyles::setCSSParserForDocumentTree(tree, &sheets);
        EXPECT_EQ(coloursOfElementsBelow(tree, false).toStdString(),
                  "HTML:black BODY:black P:red P:green SPAN:blue P:navy P:black EM:olive EM:black B:teal")
            << sheet.size();
    }
}

// Rules with ancestor steps are passed over when the ancestors lack a kind,
// id or class the steps need; the answers are those of a walk, whatever the
// order in which elements are asked.
TEST(CSSCascade, AncestorFilterKeepsEveryMatch)
{
    const QString sheet = QStringLiteral(
        "div p { color: red } #main em { color: green } .note > span { color: blue } ul li em { color: navy }"
        " .a .b .c { color: olive } table td b { color: teal } h1 + p span { color: maroon } #MAIN i { color: lime }");
    const QByteArray html =
        "<div id=main><p>a<em>b</em><i>i</i></p><span class='x note'><span>c</span><em>d</em></span></div>"
        "<ul><li><em>e</em></li></ul><p class=a><span class=b><b class=c>f</b></span></p>"
        "<table><tr><td><b>g</b></td></tr></table><h1>h</h1><p><span>k</span></p><em>plain</em>";
    auto colours = [&](bool reversed) {
        CSSParser sheets;
        sheets.parseSheet(sheet, kCSSOriginAuthor);
        HTMLParser parser(html);
        HTMLDocumentTree *tree = parser.documentTree();
        HTMLElementStyles::setCSSParserForDocumentTree(tree, &sheets);
        return coloursOfElementsBelow(tree, reversed);
    };
    const QString inOrder = colours(false);
    EXPECT_EQ(inOrder, colours(true));
    EXPECT_EQ(inOrder.toStdString(),
              "HTML:black BODY:black DIV:black P:red EM:green I:lime SPAN:black SPAN:blue EM:green UL:black "
              "LI:black EM:navy P:black SPAN:black B:olive TABLE:black TBODY:black TR:black TD:black B:teal "
              "H1:black P:black SPAN:maroon EM:black");
}

// Siblings that agree on what the cascade reads share their rules' answers;
// those that differ in anything a rule or an attribute mapping reads, or
// meet a rule that tells siblings apart, keep their own. Each page is asked
// in document order (later siblings find earlier ones styled) and in
// reverse (none are), with the same answers.
TEST(CSSCascade, LikeSiblingsShareOnlyWhatTheyAgreeOn)
{
    struct Row
    {
        const char *sheet;
        const char *html;
        const char *colours;   // of the BODY's descendants, in document order
    };
    const Row rows[] = {
        {"li:first-child { color: red }", "<ul><li>a<li>b<li>c</ul>", "UL:black LI:red LI:black LI:black"},
        {".b:first-child { color: red }", "<p class=b>a</p><p class=b>b</p>", "P:red P:black"},
        {"#a:first-child { color: red }", "<div><i id=a>a</i><i id=A>b</i></div>", "DIV:black I:red I:black"},
        {"h1 + p { color: red }", "<h1>x</h1><p>a</p><p>b</p>", "H1:black P:red P:black"},
        {"div > :first-child { color: red } .d > :first-child { color: blue }",
         "<div><i>a</i><i>b</i></div><p class=d><i>c</i><i>d</i></p><p><i>e</i><i>f</i></p>",
         "DIV:black I:red I:black P:black I:blue I:black P:black I:black I:black"},
        {"p :first-child { color: red }", "<p><i>a</i><i>b</i></p>", "P:black I:red I:black"},
        {"[title=x] { color: red }", "<p title=x>a</p><p title=y>b</p><p title=x>c</p>", "P:red P:black P:red"},
        {"p { color: green }", "<p title=x>a</p><p title=y>b</p>", "P:green P:green"},
        {"[data-k=one] { color: red }", "<p data-k=one>a</p><p data-k=two>b</p><p data-k=one>c</p>",
         "P:red P:black P:red"},
        // A value left out is the name itself, unlike an empty one.
        {"[title=title] { color: red }", "<p title>a</p><p title=title>b</p><p title=''>c</p><p title>d</p>",
         "P:red P:red P:black P:red"},
        {nullptr, "<p><font color=red>a</font><font color=blue>b</font></p>", "P:black FONT:red FONT:blue"},
        {nullptr, "<span style='color:red'>a</span><span style='color:blue'>b</span>", "SPAN:red SPAN:blue"},
        {":link { color: red }", "<p><a href=1>a</a><a href=2>b</a><a name=x>c</a></p>", "P:black A:red A:red A:black"},
        {"#b { color: red }", "<p id=a>a</p><p id=b>b</p><p id=a>c</p>", "P:black P:red P:black"},
        {".x { color: red }", "<p class=x>a</p><p class=y>b</p><p class='x'>c</p>", "P:red P:black P:red"},
        {".x.y { color: red }", "<p class='x y'>a</p><p class='y x'>b</p><p class='x z'>c</p>", "P:red P:red P:black"},
        {"dt { color: red } dd { color: blue }", "<dl><dt>a<dd>b<dt>c<dd>d</dl>",
         "DL:black DT:red DD:blue DT:red DD:blue"},
        // A name the element table does not know names no element.
        {"video { color: red } em { color: green }", "<em>a</em><video>b</video>", "EM:green"},
    };
    for (const Row &row : rows) {
        auto colours = [&](bool reversed) {
            CSSParser sheets;
            if (row.sheet)
                sheets.parseSheet(QString::fromLatin1(row.sheet), kCSSOriginAuthor);
            HTMLParser parser(QByteArray("<body>") + row.html);
            HTMLDocumentTree *tree = parser.documentTree();
            HTMLElementStyles::setCSSParserForDocumentTree(tree, &sheets);
            return coloursOfElementsBelow(tree->findBODYElementCreatingIfNeeded(false), reversed).toStdString();
        };
        EXPECT_EQ(colours(false), row.colours) << row.html;
        EXPECT_EQ(colours(true), row.colours) << row.html;
    }
}

// An element of 20,000 classes against a sheet of a rule for each: every
// rule is a candidate, and each must find its class among the element's
// without reading all of them.
TEST(CSSCascade, ManyClassesAgainstManyRules)
{
    const int count = 20000;
    QString sheet;
    QByteArray classes;
    for (int i = 0; i < count; ++i) {
        sheet += QStringLiteral(".c%1 { margin-left: %2px }").arg(i).arg(i % 7 == 3 ? 5 : 1);
        classes += (i ? " C" : "C") + QByteArray::number(i);
    }
    sheet += QStringLiteral(".c3 { margin-left: 9px }");
    CSSParser sheets;
    sheets.parseSheet(sheet, kCSSOriginAuthor);
    HTMLParser html("<p class='" + classes + "'>x");
    HTMLDocumentTree *tree = html.documentTree();
    HTMLElementStyles::setCSSParserForDocumentTree(tree, &sheets);
    const HTMLElementNode *p = tree->findBODYElementCreatingIfNeeded(false)->firstChildElement();
    ASSERT_TRUE(p);
    const quint64 before = HTMLElementNode::classNamesCompared();
    const auto *margin = computed<CSSPropertyPositioner>(p, "margin-left");
    // Each rule (indexed, then matched) compares the few names of its
    // class's hash, not all 20,000 (which took most of a minute: the square
    // of the class count).
    EXPECT_LE(HTMLElementNode::classNamesCompared() - before, quint64(4 * count));
    ASSERT_TRUE(margin);
    EXPECT_DOUBLE_EQ(margin->positionerInfo().number.value, 9.0);
    EXPECT_FALSE(p->hasClassWithHash(HTMLElementNode::classNameHash(u"c20000")));
    EXPECT_TRUE(p->hasClassWithHash(HTMLElementNode::classNameHash(u"c19999")));
}

TEST(CSSCascade, ChildrenOfParentsThatDifferInOneInheritedValueComputeApart)
{
    // Two sibling parents alike but for one value that passes to their
    // children (or one that does not, which the children then share): each
    // child computes as it would under its parent alone, in either order.
    struct Row
    {
        const char *sheet;
        const char *name;   // of the child's value compared
        bool differs;       // whether the two children's values differ
    };
    const Row rows[] = {
        {".a { font-size: 10px } .b { font-size: 20px } .c { margin-left: 2em }", "margin-left", true},
        {".a { font-size: 10px } .b { font-size: 20px } .c { line-height: 1.5em }", "line-height", true},
        {".a { font-weight: 100 } .b { font-weight: 700 } .c { font-weight: bolder }", "font-weight", true},
        {".a { text-decoration: underline } .b { text-decoration: line-through } .c { text-decoration: overline }",
         "text-decoration", true},
        {".a { color: red } .b { color: blue } .c { margin-left: 1px }", "color", true},
        {".a { text-align: right } .b { text-align: center } .c { margin-left: 1px }", "text-align", true},
        {".a { margin-left: 3px } .b { margin-left: 9px } .c { font-size: 2em }", "font-size", false},
    };
    const auto valueOf = [](const HTMLElementNode *element, const char *name) {
        const CSSPropertyDictionaryRef properties = HTMLElementStyles::computedCSSProperties(element);
        const CSSPropertyRef value = properties ? properties->property(QString::fromLatin1(name)) : nullptr;
        return value ? value->valueDescription() : QStringLiteral("none");
    };
    const HTMLAttributes a{{QStringLiteral("class"), QStringLiteral("a")}};
    const HTMLAttributes b{{QStringLiteral("class"), QStringLiteral("b")}};
    const HTMLAttributes c{{QStringLiteral("class"), QStringLiteral("c")}};
    for (const Row &row : rows) {
        const QString sheet = QString::fromLatin1(row.sheet);
        QString alone[2];
        for (int which = 0; which < 2; ++which) {
            Page page(sheet);
            HTMLElementNode *parent = page.add(page.body, EHTMLElement_DIV, which ? b : a);
            alone[which] = valueOf(page.add(parent, EHTMLElement_P, c), row.name);
        }
        EXPECT_EQ(alone[0] != alone[1], row.differs) << row.sheet;
        for (const bool firstA : {true, false}) {
            Page page(sheet);
            HTMLElementNode *children[2];
            for (int which = 0; which < 2; ++which)
                children[which] = page.add(page.add(page.body, EHTMLElement_DIV, which ? b : a), EHTMLElement_P, c);
            QString together[2];
            together[firstA ? 0 : 1] = valueOf(children[firstA ? 0 : 1], row.name);
            together[firstA ? 1 : 0] = valueOf(children[firstA ? 1 : 0], row.name);
            EXPECT_EQ(together[0], alone[0]) << row.sheet << (firstA ? " a first" : " b first");
            EXPECT_EQ(together[1], alone[1]) << row.sheet << (firstA ? " a first" : " b first");
        }
    }
}

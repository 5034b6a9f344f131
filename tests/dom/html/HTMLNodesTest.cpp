#include "dom/fundamentals/MQScannerTraits.h"
#include "dom/html/HTMLParser.h"
#include "dom/html/nodes/HTMLCommentNode.h"
#include "dom/html/nodes/HTMLElementNode.h"
#include "dom/html/nodes/HTMLEndTagNode.h"
#include "dom/html/nodes/HTMLPlingNode.h"
#include "dom/html/nodes/HTMLTextNode.h"

#include "dom/support/HeapUse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using ElementRef = MQTreeNodeRef<HTMLElementNode>;

ElementRef element(EHTMLElement kind, const HTMLAttributes &attributes = {})
{
    return HTMLElementNode::initWithElementKind(kind, attributes);
}

MQTreeNodeRef<HTMLTextNode> text(const char *content)
{
    return makeTreeNode<HTMLTextNode>(QByteArray(content));
}

HTMLElementNode *paragraphOf(HTMLParser &parser)
{
    return parser.documentTree()->findBODYElementCreatingIfNeeded(false)->firstChildElementOfKind(EHTMLElement_P);
}

} // namespace

TEST(HTMLNodes, KindsOfEachClass)
{
    EXPECT_EQ(makeTreeNode<HTMLTreeNode>()->entityKind(), EHTMLEntity_None);
    EXPECT_EQ(text("x")->entityKind(), EHTMLEntity_Text);
    EXPECT_EQ(text("x")->elementKind(), 0);
    EXPECT_EQ(makeTreeNode<HTMLCommentNode>(QByteArray("<!---->"))->entityKind(), EHTMLEntity_Comment);
    EXPECT_EQ(makeTreeNode<HTMLPlingNode>(QByteArray("DOCTYPE html"))->entityKind(), EHTMLEntity_Declaration);
    auto endTag = makeTreeNode<HTMLEndTagNode>(EHTMLElement_TD);
    EXPECT_EQ(endTag->entityKind(), EHTMLEntity_EndTag);
    EXPECT_EQ(endTag->elementKind(), EHTMLElement_TD | kHTMLEndTagKindBit);
    endTag->setRange(5, 5);
    EXPECT_EQ(endTag->description(), "</TD> {5, 5}");

    auto td = element(EHTMLElement_TD);
    EXPECT_EQ(td->entityKind(), EHTMLEntity_StartTag);
    EXPECT_EQ(td->elementKind(), EHTMLElement_TD);
    EXPECT_EQ(td->elementName(), "TD");
    EXPECT_EQ(td->descriptionForDOMInspector(), "<TD>");
    EXPECT_FALSE(td->hasRange());
    td->setRange(HTMLRange::kNotFound, 4);
    EXPECT_FALSE(td->hasRange());
    td->setRange(0, 4);
    EXPECT_TRUE(td->hasRange());

    EXPECT_FALSE(HTMLElementNode::initWithElementKind(0));
    EXPECT_FALSE(HTMLElementNode::initWithElementKind(96));
    EXPECT_FALSE(HTMLElementNode::initWithName(u"BLINK"));
    EXPECT_FALSE(HTMLElementNode::initWithName(u"td"));
    EXPECT_EQ(HTMLElementNode::initWithName(u"IMAGE")->elementKind(), EHTMLElement_IMG);
    EXPECT_EQ(HTMLElementNode::elementKindFromString(QStringView()), 0);
    EXPECT_EQ(HTMLElementNode::elementKindFromString(u"TABLE"), EHTMLElement_TABLE);

    // Walks among elements tell an element by a mark of its own instead of
    // asking its entity kind: every class answers both alike.
    HTMLParser parser(QByteArray("<!DOCTYPE html><section>a<!-- c --><b>x</b></section>"));
    parser.documentTree();
    std::vector<MQTreeNodeRef<HTMLTreeNode>> nodes = {
        makeTreeNode<HTMLTreeNode>(), text("x"), makeTreeNode<HTMLCommentNode>(QByteArray("<!---->")),
        makeTreeNode<HTMLPlingNode>(QByteArray("DOCTYPE html")), endTag, td,
        HTMLElementNode::initWithElementInfo(ElementInfoForName("SECTION")), makeTreeNode<HTMLDocumentTree>(false),
        MQTreeNodeRef<HTMLTreeNode>(parser.documentTree())};
    const HTMLFlatEntityList *flat = parser.flatEntityTree();
    for (qsizetype i = 0; i < flat->size(); ++i) {
        if (HTMLTreeNode *node = flat->nodeAt(i))
            nodes.push_back(MQTreeNodeRef<HTMLTreeNode>(node));
    }
    for (const auto &node : nodes)
        EXPECT_EQ(node->isElement(), node->entityKind() == EHTMLEntity_StartTag) << node->nodeDescription().toStdString();
}

TEST(HTMLNodes, SerialisationQuotesAndEmptyElements)
{
    struct Row { HTMLAttributes attributes; const char *html; };
    const Row rows[] = {
        {{}, "<P>x</P>"},
        {{{"class", "a b"}}, "<P class=\"a b\">x</P>"},
        {{{"title", "say \"hi\""}}, "<P title='say \"hi\"'>x</P>"},
        {{{"title", "it's"}}, "<P title=\"it's\">x</P>"},
        // Both kinds of quote: the single quotes inside are escaped.
        {{{"title", "a\"b'c"}}, "<P title='a\"b&#39;c'>x</P>"},
        {{{"nowrap", QString()}, {"id", ""}}, "<P nowrap id=\"\">x</P>"},
    };
    for (const Row &row : rows) {
        auto p = element(EHTMLElement_P, row.attributes);
        p->appendChild(text("x").get());
        EXPECT_EQ(p->htmlString(), QString::fromUtf8(row.html));
    }

    auto root = element(EHTMLElement_PseudoRoot);
    root->appendChild(makeTreeNode<HTMLPlingNode>(QByteArray("DOCTYPE html")).get());
    auto body = element(EHTMLElement_BODY);
    root->appendChild(body.get());
    body->appendChild(element(EHTMLElement_IMG, {{"src", "a.png"}}).get());
    body->appendChild(element(EHTMLElement_BR).get());
    body->appendChild(makeTreeNode<HTMLCommentNode>(QByteArray("<!-- c -->")).get());
    body->appendChild(makeTreeNode<HTMLEndTagNode>(EHTMLElement_B).get());
    EXPECT_EQ(root->htmlString(), "<!DOCTYPE html><BODY><IMG src=\"a.png\"><BR><!-- c --></BODY>");
    EXPECT_EQ(root->htmlData(), QByteArray("<!DOCTYPE html><BODY><IMG src=\"a.png\"><BR><!-- c --></BODY>"));

    // Page text holds one character per byte, so bytes above 127 come back as they were.
    auto latin = text("caf\xe9");
    EXPECT_EQ(latin->htmlData(), QByteArray("caf\xe9"));
    auto wide = element(EHTMLElement_SPAN, {{"title", QStringLiteral("\u20ac")}});
    EXPECT_TRUE(wide->htmlData().isNull());
}

TEST(HTMLNodes, ContentSlicesShareTheBuffer)
{
    const QByteArray page("<p>hello</p>");
    auto node = makeTreeNode<HTMLTextNode>(page, 3, 5);
    EXPECT_EQ(node->content(), QByteArray("hello"));
    EXPECT_EQ(node->contentView().data(), page.constData() + 3);
    node->setRange(3, 5);
    EXPECT_EQ(node->nodeDescription(), "{3, 5} hello");
    // A slice past the end of the buffer is cut at the end.
    EXPECT_EQ(makeTreeNode<HTMLTextNode>(page, 10, 50)->content(), QByteArray("p>"));
}

TEST(HTMLNodes, ClassNamesAndHashes)
{
    auto nav = element(EHTMLElement_DIV, {{"class", "Nav  main"}});
    EXPECT_EQ(nav->classAttribute(), "Nav  main");
    EXPECT_TRUE(nav->hasClassWithHash(HTMLElementNode::classNameHash(u"main")));
    EXPECT_TRUE(nav->hasClassWithHash(HTMLElementNode::classNameHash(u"nav")));
    EXPECT_TRUE(nav->hasClassWithHash(HTMLElementNode::classNameHash(u"")));
    EXPECT_FALSE(nav->hasClassWithHash(HTMLElementNode::classNameHash(u"Main")));

    auto one = element(EHTMLElement_DIV, {{"class", "Solo"}});
    EXPECT_TRUE(one->hasClassWithHash(HTMLElementNode::classNameHash(u"solo")));
    EXPECT_FALSE(one->hasClassWithHash(HTMLElementNode::classNameHash(u"main")));

    auto none = element(EHTMLElement_DIV);
    EXPECT_TRUE(none->classAttribute().isNull());
    EXPECT_FALSE(none->hasClassWithHash(HTMLElementNode::classNameHash(u"")));
    // The cached answers are not refreshed by later attribute changes.
    none->setAttributes({{"class", "late"}});
    EXPECT_FALSE(none->hasClassWithHash(HTMLElementNode::classNameHash(u"late")));
    EXPECT_TRUE(none->classAttribute().isNull());
}

// Class names read straight from the page's bytes (no string made of them)
// answer as those of the same attribute held as a string.
TEST(HTMLNodes, ClassNamesFromThePageAnswerAsFromAString)
{
    struct Row { const char *tag; const char *classes; };
    const Row rows[] = {
        {"<p class=\"Nav  main\">", "Nav  main"},
        {"<p CLASS='A b' id=x>", "A b"},
        {"<p id=x class=solo>", "solo"},
        {"<p class=\"\">", ""},
        {"<p class>", "class"},
        {"<p class=\" x \">", "x"},
        {"<p class=\"caf\xe9 CAF\xc9\">", "caf\xe9 CAF\xc9"},
        {"<p title=class>", nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.tag);
        HTMLParser parser(QByteArray(row.tag) + "x</p>");
        HTMLElementNode *parsed = paragraphOf(parser);
        ASSERT_NE(parsed, nullptr);
        const QString expected = row.classes ? QString::fromLatin1(row.classes) : QString();
        auto byString = element(EHTMLElement_P, expected.isNull() ? HTMLAttributes() : HTMLAttributes{{"class", expected}});
        EXPECT_EQ(parsed->classAttribute(), expected);
        EXPECT_EQ(parsed->classAttribute().isNull(), expected.isNull());
        ASSERT_EQ(parsed->classHashCount(), byString->classHashCount());
        for (qsizetype i = 0; i < parsed->classHashCount(); ++i)
            EXPECT_EQ(parsed->classHashAt(i), byString->classHashAt(i));
        const QStringList names = expected.isNull() ? QStringList() : expected.split(QLatin1Char(' '));
        for (const QString &name : names) {
            // Class names match ASCII letters in either case only.
            QString lower = name;
            for (QChar &c : lower)
                c = QChar(MQToLowerASCII(c.unicode()));
            const quint32 hash = HTMLElementNode::classNameHash(lower);
            EXPECT_EQ(parsed->hasClassNamed(lower, hash), byString->hasClassNamed(lower, hash));
            QString upper = name;
            for (QChar &c : upper)
                c = QChar(MQToUpperASCII(c.unicode()));
            EXPECT_EQ(parsed->hasClassNamed(upper, hash), byString->hasClassNamed(upper, hash));
            EXPECT_TRUE(parsed->hasClassNamed(upper, hash)) << qPrintable(name);
            EXPECT_TRUE(parsed->hasClassNamed(lower, hash)) << qPrintable(name);
        }
    }
}

TEST(HTMLNodes, URLAttributeCleaning)
{
    struct Row { QString value; QString cleaned; };
    const Row rows[] = {
        {QStringLiteral(" \t/a\nb c.html\r "), QStringLiteral("/ab c.html")},
        {QStringLiteral("  "), QString()},
        {QStringLiteral(""), QString()},
        {QStringLiteral("x\x01y"), QStringLiteral("xy")},
        {QStringLiteral("plain.html"), QStringLiteral("plain.html")},
    };
    for (const Row &row : rows) {
        HTMLAttributes attributes{{"href", row.value}};
        const QString cleaned = attributes.URLStringForHTMLAttributeKey(u"href");
        EXPECT_EQ(cleaned, row.cleaned) << row.value.toStdString();
        EXPECT_EQ(cleaned.isNull(), row.cleaned.isNull());
    }
    HTMLAttributes attributes{{"href", QStringLiteral("plain.html")}};
    // Nothing to clean: the very same string comes back.
    EXPECT_EQ(attributes.URLStringForHTMLAttributeKey(u"href").constData(), attributes.list().first().value.constData());
    EXPECT_TRUE(attributes.URLStringForHTMLAttributeKey(u"src").isNull());
}

TEST(HTMLNodes, NavigationAmongElements)
{
    auto table = element(EHTMLElement_TABLE);
    auto tbody = element(EHTMLElement_TBODY);
    auto tr = element(EHTMLElement_TR);
    auto td1 = element(EHTMLElement_TD);
    auto td2 = element(EHTMLElement_TD);
    table->appendChild(tbody.get());
    tbody->appendChild(tr.get());
    tr->appendChild(text("a").get());
    tr->appendChild(td1.get());
    tr->appendChild(makeTreeNode<HTMLCommentNode>(QByteArray("<!---->")).get());
    tr->appendChild(td2.get());

    quint32 level = 0;
    EXPECT_EQ(td1->ancestorElementOfKind(EHTMLElement_TD, &level), td1.get());
    EXPECT_EQ(level, 0u);
    EXPECT_EQ(td1->ancestorElementOfKind(EHTMLElement_TABLE, &level), table.get());
    EXPECT_EQ(level, 3u);
    EXPECT_EQ(td1->ancestorElementOfKind(EHTMLElement_FORM, &level), nullptr);
    EXPECT_EQ(level, HTMLRange::kNotFound);

    EXPECT_EQ(tr->firstChildElement(), td1.get());
    EXPECT_EQ(tr->lastChildElement(), td2.get());
    EXPECT_EQ(td1->nextSiblingElement(), td2.get());
    EXPECT_EQ(td2->previousSiblingElement(), td1.get());
    EXPECT_EQ(td1->previousSiblingElement(), nullptr);
    EXPECT_EQ(tr->firstChildElementOfKind(EHTMLElement_TD), td1.get());
    EXPECT_EQ(tr->lastChildElementOfKind(EHTMLElement_TD), td2.get());
    EXPECT_EQ(td1->nextSiblingElementOfKind(EHTMLElement_TD), td2.get());
    EXPECT_EQ(td2->previousSiblingElementOfKind(EHTMLElement_TD), td1.get());
    EXPECT_EQ(tr->firstChildElementOfKind(0), nullptr);
    EXPECT_EQ(tr->firstChildEntityOfKind(EHTMLEntity_Comment)->entityKind(), EHTMLEntity_Comment);
    EXPECT_EQ(tr->firstChildEntityOfKind(EHTMLEntity_None), nullptr);
    EXPECT_EQ(table->findSubElementOfKind(EHTMLElement_TD, MQTreeNode::DepthFirst), td1.get());
    EXPECT_EQ(table->findSubElementOfKind(EHTMLElement_TD, MQTreeNode::BreadthFirst), td1.get());
    EXPECT_EQ(table->findSubElementOfKind(EHTMLElement_TABLE, MQTreeNode::DepthFirst), table.get());
    EXPECT_EQ(table->findSubElementOfKind(EHTMLElement_P, MQTreeNode::DepthFirst), nullptr);
    EXPECT_EQ(td1->parentElement(), tr.get());
}

TEST(HTMLNodes, MergingRepeatedChildren)
{
    auto html = element(EHTMLElement_HTML);
    auto body1 = element(EHTMLElement_BODY);
    auto body2 = element(EHTMLElement_BODY, {{"bgcolor", "red"}});
    auto body3 = element(EHTMLElement_BODY, {{"text", "blue"}, {"bgcolor", "green"}});
    body2->setRange(10, 6);
    html->appendChild(body1.get());
    body1->appendChild(text("a").get());
    html->appendChild(element(EHTMLElement_HEAD).get());
    html->appendChild(body2.get());
    body2->appendChild(text("b").get());
    html->appendChild(body3.get());
    body3->appendChild(text("c").get());

    EXPECT_EQ(html->mergeAllChildElementsOfKind(EHTMLElement_BODY), body1.get());
    EXPECT_EQ(html->htmlString(), "<HTML><BODY bgcolor=\"red\" text=\"blue\">abc</BODY><HEAD></HEAD></HTML>");
    EXPECT_EQ(body1->range(), (HTMLRange{10, 6}));
    EXPECT_EQ(body2->parent(), nullptr);
    EXPECT_EQ(html->mergeAllChildElementsOfKind(EHTMLElement_FRAMESET), nullptr);
    EXPECT_EQ(html->nestedFindConsistencyFaults(), 0);

    auto p = element(EHTMLElement_P);
    p->mergeAttributes({{"id", "x"}});
    EXPECT_EQ(p->attributeForKey(u"id"), "x");
    p->mergeAttributes({{"id", "y"}, {"lang", "EN"}});
    EXPECT_EQ(p->attributeForKey(u"id"), "x");
    EXPECT_EQ(p->lowercaseAttributeForKey(u"lang"), "en");
    EXPECT_TRUE(p->attributeForKey(u"dir").isNull());
}

TEST(HTMLNodes, DeepElementTreeSerialisesAndFrees)
{
    auto root = element(EHTMLElement_PseudoRoot);
    HTMLElementNode *deepest = root.get();
    for (int i = 0; i < 100000; ++i) {
        auto div = element(EHTMLElement_DIV);
        deepest->appendChild(div.get());
        deepest = div.get();
    }
    deepest->appendChild(text("x").get());
    const QString html = root->htmlString();
    EXPECT_EQ(html.size(), 100000 * 11 + 1);
    EXPECT_TRUE(html.startsWith(QStringLiteral("<DIV><DIV>")));
    EXPECT_EQ(html.indexOf(QLatin1Char('x')), 100000 * 5);
    EXPECT_TRUE(html.endsWith(QStringLiteral("</DIV></DIV>")));
}

TEST(HTMLNodes, NodesOfAParseShareItsBytesAndTree)
{
    MQTreeNodeRef<HTMLTextNode> kept;
    MQTreeNodeRef<HTMLElementNode> keptElement;
    MQTreeNodeRef<HTMLTextNode> copied;
    {
        QByteArray page("<title>T</title><p class=x>hello<!-- c --></p>");
        HTMLParser parser(page);
        const HTMLFlatEntityList *flat = parser.flatEntityTree();
        // Before the tree is built the list's nodes belong to no tree, and an
        // element holds only its raw text.
        for (qsizetype i = 0; i < flat->size(); ++i) {
            if (HTMLTreeNode *n = flat->nodeAt(i)) {
                EXPECT_EQ(n->owningDocumentTree(), nullptr);
                EXPECT_EQ(n->parent(), nullptr);
            }
        }
        EXPECT_EQ(flat->elementAt(0)->elementKind(), EHTMLElement_TITLE);
        EXPECT_EQ(flat->elementAt(0)->childCount(), 1u);
        EXPECT_EQ(flat->elementAt(1)->elementKind(), EHTMLElement_P);
        EXPECT_EQ(flat->elementAt(1)->childCount(), 0u);
        HTMLDocumentTree *tree = parser.documentTree();
        // The tree is made of the list's own nodes; the end tags are no nodes.
        for (qsizetype i = 0; i < flat->size(); ++i) {
            if (HTMLTreeNode *n = flat->nodeAt(i))
                EXPECT_EQ(n->findRoot(), tree) << i;
            else
                EXPECT_EQ(flat->entityKindAt(i), EHTMLEntity_EndTag) << i;
        }
        EXPECT_EQ(flat->elementAt(1)->childCount(), 2u);   // its text and the comment
        int nodes = 0;
        for (MQTreeNode *n = tree->nextDepthFirstNodeWithRoot(tree); n; n = n->nextDepthFirstNodeWithRoot(tree), ++nodes)
            EXPECT_EQ(static_cast<HTMLTreeNode *>(n)->owningDocumentTree(), tree);
        EXPECT_EQ(nodes, 8);   // HTML, HEAD, TITLE and its text, BODY, P, its text and the comment
        HTMLElementNode *p = tree->findBODYElementCreatingIfNeeded(false)->firstChildElementOfKind(EHTMLElement_P);
        ASSERT_TRUE(p);
        auto *text = static_cast<HTMLTextNode *>(p->firstChildEntityOfKind(EHTMLEntity_Text));
        ASSERT_TRUE(text);
        // The tree's text is the page's own bytes, as the flat list's is.
        EXPECT_EQ(text->contentView().data(), page.constData() + 27);
        kept = MQTreeNodeRef<HTMLTextNode>(text);
        keptElement = MQTreeNodeRef<HTMLElementNode>(p);
        // A node made outside the parse from one of its nodes holds its own bytes.
        copied = makeTreeNode<HTMLTextNode>(static_cast<const HTMLRawContentNode *>(text));
        page = QByteArray("gone");
    }
    // Nodes outlive their parser with their bytes and attributes.
    EXPECT_EQ(kept->content(), QByteArray("hello"));
    EXPECT_EQ(copied->content(), QByteArray("hello"));
    EXPECT_EQ(keptElement->attributeForKey(u"class"), QStringLiteral("x"));
    EXPECT_EQ(keptElement->elementName(), QStringLiteral("P"));
    EXPECT_TRUE(keptElement->hasClassNamed(u"X", HTMLElementNode::classNameHash(u"x")));

    // A tree built by hand owns the nodes it is given once, the first owner staying.
    auto root = makeTreeNode<HTMLDocumentTree>(false);
    auto other = makeTreeNode<HTMLDocumentTree>(false);
    auto body = element(EHTMLElement_BODY);
    auto words = text("words");
    root->appendChild(body.get());
    body->appendChild(words.get());
    EXPECT_EQ(words->owningDocumentTree(), nullptr);
    for (HTMLTreeNode *n : {static_cast<HTMLTreeNode *>(body.get()), static_cast<HTMLTreeNode *>(words.get())}) {
        n->setOwningDocumentTree(root.get());
        n->setOwningDocumentTree(other.get());
        EXPECT_EQ(n->owningDocumentTree(), root.get());
    }
    EXPECT_EQ(words->content(), QByteArray("words"));
    // Later elements keep their own names.
    auto section = HTMLElementNode::initWithElementInfo(ElementInfoForName("SECTION"));
    ASSERT_TRUE(section);
    EXPECT_EQ(section->elementName(), QStringLiteral("SECTION"));
    EXPECT_EQ(section->elementKind(), EHTMLElement_DIV);
}

TEST(HTMLNodes, ANodeHeldPastItsParserStaysWholeHoweverItIsHeld)
{
    // Each row holds one node of a parse a different way: past its parser
    // the node keeps what hangs below it as it was, and once let go it
    // takes with it everything the parse had.
    using NodeRef = MQTreeNodeRef<HTMLTreeNode>;
    struct Row
    {
        const char *name;
        NodeRef (*pick)(HTMLParser &);
    };
    const Row rows[] = {
        {"an element of the tree and the list", [](HTMLParser &p) { return NodeRef(paragraphOf(p)); }},
        {"raw text under a listed element",
         [](HTMLParser &p) {
             HTMLElementNode *head = p.documentTree()->findHEADElementCreatingIfNeeded(false);
             return NodeRef(head->firstChildElementOfKind(EHTMLElement_TITLE)->firstChildNode());
         }},
        {"the list's own BODY, which the tree copied",
         [](HTMLParser &p) {
             p.documentTree();
             const HTMLFlatEntityList *flat = p.flatEntityTree();
             return NodeRef(flat->elementAt(flat->indexOfElementOfKind(EHTMLElement_BODY)));
         }},
        {"listed text taken out of the tree",
         [](HTMLParser &p) {
             NodeRef text(paragraphOf(p)->firstChildNode());
             text->remove();   // the list holds it too
             return text;
         }},
        {"an element the tree made, taken out of it with its subtree",
         [](HTMLParser &p) {
             NodeRef html(p.documentTree()->firstChildNode());
             html->remove();
             return html;
         }},
        {"the document tree", [](HTMLParser &p) { return NodeRef(p.documentTree()); }},
    };
    const QByteArray page("<title>T</title><body id=b><p class=x>hello<!-- c --></p>");
    constexpr int kRounds = 8;
    for (const Row &row : rows) {
        {
            // What stays made once (tables, per-thread caches) is made here.
            HTMLParser warm(page);
            row.pick(warm);
        }
        const std::size_t heap = domtest::heapBytesInUse();
        for (int round = 0; round < kRounds; ++round) {
            NodeRef held;
            QString html;
            quint32 children = 0;
            {
                HTMLParser parser(page);
                held = row.pick(parser);
                ASSERT_TRUE(held) << row.name;
                html = held->htmlString();
                children = held->childCount();
                if (held->entityKind() == EHTMLEntity_StartTag)
                    static_cast<HTMLElementNode *>(held.get())->hasClassNamed(u"x", HTMLElementNode::classNameHash(u"x"));
            }
            EXPECT_FALSE(html.isEmpty()) << row.name;
            EXPECT_EQ(held->htmlString(), html) << row.name;
            EXPECT_EQ(held->childCount(), children) << row.name;
            EXPECT_EQ(held->nestedFindConsistencyFaults(), 0) << row.name;
        }
        // A parse kept by mistake keeps its arena's blocks, several kilobytes
        // each round; what the heap holds besides comes and goes.
        const std::size_t now = domtest::heapBytesInUse();
        EXPECT_LT(now > heap ? now - heap : 0, std::size_t(kRounds) * 512) << row.name;
    }
}

// The records an element makes when its styles are first asked for come from
// its page's arena on whichever thread asks: threads asking at once never
// get the same memory, however often a block runs out under them.
TEST(HTMLNodes, LateRecordsOfThreadsAskingAtOnceNeverOverlap)
{
    auto *arena = new HTMLNodeArena;
    arena->expectPageSize(1024);   // the smallest blocks: they run out often
    if (!arena->allocateLate(16)) {
        arena->release();
        GTEST_SKIP() << "every record is a heap block of its own";
    }
    constexpr int kThreads = 4;
    constexpr int kRecords = 20000;
    struct Taken { unsigned char *at; std::size_t size; unsigned char mark; };
    std::vector<std::vector<Taken>> taken(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kRecords; ++i) {
                const std::size_t size = 16 + std::size_t((i * 7 + t) % 5) * 24;
                auto *at = static_cast<unsigned char *>(arena->allocateLate(size));
                const auto mark = static_cast<unsigned char>(1 + t * 50 + i % 50);
                std::memset(at, mark, size);
                taken[size_t(t)].push_back({at, size, mark});
            }
        });
    }
    go = true;
    for (std::thread &thread : threads)
        thread.join();
    std::vector<Taken> all;
    for (const auto &list : taken)
        all.insert(all.end(), list.begin(), list.end());
    ASSERT_EQ(all.size(), std::size_t(kThreads * kRecords));
    for (const Taken &record : all)
        ASSERT_TRUE(std::all_of(record.at, record.at + record.size, [&](unsigned char c) { return c == record.mark; }));
    std::sort(all.begin(), all.end(), [](const Taken &a, const Taken &b) { return a.at < b.at; });
    for (std::size_t i = 1; i < all.size(); ++i)
        ASSERT_LE(all[i - 1].at + all[i - 1].size, all[i].at);
    arena->release();
}

TEST(HTMLNodes, APageGivesBackAllItKeptWhenItsParserGoes)
{
    QByteArray page;
    for (int i = 0; i < 2000; ++i)
        page += "<div class='a B" + QByteArray::number(i % 7) + "'><p>text " + QByteArray::number(i) + "</p></div>";
    // A first parse makes what stays made once (tables, per-thread caches).
    {
        HTMLParser warm(page);
        warm.documentTree();
    }
    const std::size_t before = domtest::heapBytesInUse();
    {
        HTMLParser parser(page);
        HTMLDocumentTree *tree = parser.documentTree();
        // Class names are records of the page's own, made when asked.
        int classed = 0;
        for (MQTreeNode *n = tree->firstChild(); n; n = n->nextDepthFirstNodeWithRoot(tree)) {
            auto *node = static_cast<HTMLTreeNode *>(n);
            if (node->entityKind() == EHTMLEntity_StartTag
                && static_cast<HTMLElementNode *>(node)->hasClassNamed(u"b3", HTMLElementNode::classNameHash(u"b3")))
                ++classed;
        }
        EXPECT_GT(classed, 200);
        EXPECT_GT(domtest::heapBytesInUse(), before + std::size_t(page.size()));
    }
    EXPECT_LE(domtest::heapBytesInUse(), before + 4096);
}

// Nodes made under a scope come from its arena and each holds it; the scope
// takes the references for them from the arena a batch at a time and gives
// back what it did not hand out. A scope within another, on another arena or
// on none, leaves the outer one's reserve as it found it, so every arena goes
// exactly when the last of its owner and its nodes lets go: not before (a
// node would read freed memory) and not never (its blocks would stay).
TEST(HTMLNodes, ArenaScopesWithinScopesGiveEachArenaTheReferencesItsNodesHold)
{
    using TextRef = MQTreeNodeRef<HTMLTextNode>;
    const auto make = [](std::vector<TextRef> &into, int count, const char *content) {
        for (int i = 0; i < count; ++i)
            into.push_back(makeTreeNode<HTMLTextNode>(QByteArray(content)));
    };
    {
        // Per-thread and static state made once.
        HTMLParser warm(QByteArray("<p>x</p>"));
        warm.documentTree();
    }
    const std::size_t before = domtest::heapBytesInUse();
    {
        auto *outer = new HTMLNodeArena;
        auto *inner = new HTMLNodeArena;
        std::vector<TextRef> outerNodes, innerNodes, heapNodes;
        {
            HTMLNodeArena::Scope outerScope(outer);
            make(outerNodes, 300, "outer");
            {
                HTMLNodeArena::Scope innerScope(inner);
                make(innerNodes, 900, "inner");   // more than one batch
                HTMLNodeArena::Scope none(nullptr);
                make(heapNodes, 3, "heap");
            }
            make(outerNodes, 700, "outer");   // past the reserve taken before the inner scope
        }
        for (const TextRef &n : outerNodes)
            ASSERT_EQ(HTMLNodeArena::arenaOfNode(n.get()), outer);
        for (const TextRef &n : innerNodes)
            ASSERT_EQ(HTMLNodeArena::arenaOfNode(n.get()), inner);
        for (const TextRef &n : heapNodes)
            ASSERT_NE(HTMLNodeArena::arenaOfNode(n.get()), outer);
        // The owners go first: the nodes keep their arenas and their bytes.
        outer->release();
        inner->release();
        EXPECT_EQ(outerNodes.back()->content(), QByteArray("outer"));
        EXPECT_EQ(innerNodes.front()->content(), QByteArray("inner"));
        innerNodes.clear();
        EXPECT_EQ(outerNodes.front()->content(), QByteArray("outer"));
        outerNodes.clear();

        // An owner that lets go while its scope is open, none of whose nodes
        // is kept: the reserve given back at the scope's end is the last
        // reference.
        auto *brief = new HTMLNodeArena;
        {
            HTMLNodeArena::Scope scope(brief);
            std::vector<TextRef> gone;
            make(gone, 40, "brief");
            brief->release();
        }
    }
    EXPECT_LE(domtest::heapBytesInUse(), before + 4096);
}

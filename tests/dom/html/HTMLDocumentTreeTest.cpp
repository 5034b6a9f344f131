/*
 * Exercises the document tree as the owner of page-wide knowledge: its main elements, the node at
 * a source offset, its text encodings and its style sheets. Some tests build a bare tree with
 * makeTreeNode, while others let HTMLParser fill one from a short page and use the tree it hands
 * out. The style sheet tests set the base URL before asking for sources or calling parseCSS, since
 * relative links are resolved against it. The last test follows the sheets through the delegate
 * into the rule sets of the CSS parser.
 */
#include "dom/css/CSSParser.h"
#include "dom/css/CSSTestProperties.h"
#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/HTMLParser.h"

#include <gtest/gtest.h>

TEST(HTMLDocumentTree, MainStructuralElements)
{
    auto tree = makeTreeNode<HTMLDocumentTree>(false);
    EXPECT_FALSE(tree->quirksMode());
    EXPECT_TRUE(makeTreeNode<HTMLDocumentTree>()->quirksMode());
    EXPECT_EQ(tree->elementKind(), EHTMLElement_PseudoRoot);
    EXPECT_EQ(tree->findMainAncestorElementOfKind(EHTMLElement_PseudoRoot, false), tree.get());
    // Asking without permission to create must leave the tree untouched, which the isLeaf check
    // after it confirms.
    EXPECT_EQ(tree->findBODYElementCreatingIfNeeded(false), nullptr);
    EXPECT_TRUE(tree->isLeaf());
    // Creating BODY also creates the HTML element it belongs in, as the markup below shows.
    HTMLElementNode *body = tree->findBODYElementCreatingIfNeeded(true);
    ASSERT_TRUE(body);
    EXPECT_EQ(tree->findBODYElementCreatingIfNeeded(false), body);
    HTMLElementNode *head = tree->findHEADElementCreatingIfNeeded(true);
    // A HEAD made after BODY comes after it.
    EXPECT_EQ(tree->htmlString(), "<HTML><BODY></BODY><HEAD></HEAD></HTML>");
    EXPECT_EQ(head->parent(), body->parent());
    // TABLE is not one of the main structural kinds, so nothing is made for it even though
    // creation is allowed. FRAMESET is one, but the next call does not allow creation.
    EXPECT_EQ(tree->findMainAncestorElementOfKind(EHTMLElement_TABLE, true), nullptr);
    EXPECT_EQ(tree->findMainAncestorElementOfKind(EHTMLElement_FRAMESET, false), nullptr);
}

TEST(HTMLDocumentTree, OffsetLookups)
{
    const QByteArray page("<p>one</p><b>two</b>");
    HTMLParser parser(page);
    HTMLDocumentTree *tree = parser.documentTree();
    auto *p = tree->findSubElementOfKind(EHTMLElement_P, MQTreeNode::DepthFirst);
    auto *b = tree->findSubElementOfKind(EHTMLElement_B, MQTreeNode::DepthFirst);
    struct Row { quint32 offset; HTMLTreeNode *node; HTMLElementNode *element; HTMLElementNode *endTag; };
    // In the page the P tag covers offsets 0 to 2, its text 3 to 5 and its end tag 6 to 9; B
    // follows with 10 to 12, 13 to 15 and 16 to 19. The order of the rows is part of the test:
    // lookups go forwards, backwards, past the end twice and back again, so no answer may depend
    // on the one before it.
    const Row rows[] = {
        {0, p, p, nullptr},
        {2, p, p, nullptr},
        {4, p->firstChildNode(), p, nullptr},
        {7, nullptr, nullptr, p},          // inside "</p>"
        {14, b->firstChildNode(), b, nullptr},
        {10, b, b, nullptr},
        {3, p->firstChildNode(), p, nullptr},   // backwards from the last answer
        {200, nullptr, nullptr, nullptr},
        {200, nullptr, nullptr, nullptr},
        {17, nullptr, nullptr, b},
        {12, b, b, nullptr},
        {15, b->firstChildNode(), b, nullptr},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(tree->findNodeForLocation(row.offset), row.node) << row.offset;
        EXPECT_EQ(tree->findElementNodeForLocation(row.offset), row.element) << row.offset;
        EXPECT_EQ(tree->findElementForEndTagLocation(row.offset), row.endTag) << row.offset;
    }
}

TEST(HTMLDocumentTree, EncodingsKeepTheFirstOfEach)
{
    auto tree = makeTreeNode<HTMLDocumentTree>();
    EXPECT_EQ(tree->preferredStringEncoding(), kit::StringEncodingWindowsLatin1);
    // An unknown charset name and a null one are both ignored and leave the list empty.
    tree->addStringEncodingForIANACharSet(QStringLiteral("no-such-charset"));
    tree->addStringEncodingForIANACharSet(QString());
    EXPECT_TRUE(tree->stringEncodings().isEmpty());
    tree->addStringEncodingForIANACharSet(QStringLiteral("utf-8"));
    tree->addStringEncodingForIANACharSet(QStringLiteral("ISO-8859-2"));
    // UTF-8 is already in the list under its charset name, so this adds nothing. The order of
    // arrival is kept, and the first entry becomes the preferred encoding in place of the Windows
    // Latin 1 default.
    tree->addStringEncoding(kit::StringEncodingUTF8);
    EXPECT_EQ(tree->stringEncodings(), (QList<kit::StringEncoding>{kit::StringEncodingUTF8, kit::StringEncodingISOLatin2}));
    EXPECT_EQ(tree->preferredStringEncoding(), kit::StringEncodingUTF8);
}

TEST(HTMLDocumentTree, StyleSheetsOfThePage)
{
    // Four of these ten sources survive. The case of rel and type does not matter, href is
    // trimmed, and a media list counts if screen is in it. Dropped are the wrong type, print-only
    // media, the alternate sheet, the link without href and the empty STYLE.
    const QByteArray page(
        "<head>"
        "<link rel=STYLESHEET href=' a.css '>"
        "<link rel=stylesheet href=b.css type=text/xsl>"
        "<link rel=stylesheet href=c.css media=print>"
        "<link rel='alternate stylesheet' href=d.css>"
        "<link rel=stylesheet href=e.css media='screen, print' type=TEXT/CSS>"
        "<link rel=stylesheet>"
        "<style>p { color: red }</style>"
        "<style media=print>q {}</style>"
        "<style></style>"
        "</head><body><style>in body</style>");
    HTMLParser parser(page);
    HTMLDocumentTree *tree = parser.documentTree();
    tree->setBaseURL(QUrl(QStringLiteral("http://example.com/dir/page.html")));
    QStringList read;
    for (const HTMLDocumentTree::StyleSheetSource &source : tree->styleSheetSources())
        read << (source.url.isEmpty() ? QString::fromLatin1(source.text) : source.url.toString());
    // The STYLE in BODY was moved to HEAD by the parser, so it is read too, last.
    EXPECT_EQ(read, (QStringList{QStringLiteral("http://example.com/dir/a.css"),
                                 QStringLiteral("http://example.com/dir/e.css"),
                                 QStringLiteral("p { color: red }"), QStringLiteral("in body")}));

    auto bare = makeTreeNode<HTMLDocumentTree>();
    EXPECT_TRUE(bare->styleSheetSources().isEmpty());
}

namespace {

class RecordingDelegate : public CSSParserDelegate
{
public:
    // Each request is noted, also those answered with no data, so the test can tell a sheet that
    // was never asked for from one that was missing.
    QByteArray dataForCSSFromURL(const QUrl &url) override
    {
        requested << url.toString();
        return url.fileName() == QLatin1StringView("a.css") ? QByteArray("q { x-float: right }") : QByteArray();
    }
    QStringList requested;
};

} // namespace

TEST(HTMLDocumentTree, ParsesThePagesOwnSheets)
{
    registerCSSTestProperties();
    HTMLParser parser(QByteArray("<head><style>p { x-float: left }</style><link rel=stylesheet href=a.css>"
                                 "<link rel=stylesheet href=missing.css></head><body><p>x"));
    HTMLDocumentTree *tree = parser.documentTree();
    ASSERT_TRUE(tree->cssParser());
    RecordingDelegate delegate;
    // The CSS parser is given a pointer to a local object, which must stay alive until parseCSS
    // has returned.
    tree->cssParser()->setDelegate(&delegate);
    tree->setBaseURL(QUrl(QStringLiteral("http://example.com/dir/page.html")));
    tree->parseCSS();
    EXPECT_EQ(delegate.requested, (QStringList{QStringLiteral("http://example.com/dir/a.css"),
                                               QStringLiteral("http://example.com/dir/missing.css")}));
    // Three sheets give two rule sets, since the missing one adds none. The inline sheet is first,
    // as in the page, and was never requested from the delegate. As an ASSERT this also guards the
    // two index accesses below.
    ASSERT_EQ(tree->cssParser()->ruleSets().size(), 2);
    EXPECT_TRUE(tree->cssParser()->ruleSets()[0]->description().startsWith(QStringLiteral("P {x-float:left")));
    EXPECT_TRUE(tree->cssParser()->ruleSets()[1]->description().startsWith(QStringLiteral("Q {x-float:right")));
}

/*
 * Checks HTML parsing from the outside: small byte pages go in, and the flat entity list, the
 * document tree or the answers of single nodes are compared with expected values. Two helpers turn
 * a whole result into one string, documentHTML() for the tree and flatList() for the entity list,
 * so that most table rows need only a page and a string. A parser builds the list and the tree
 * when asked and keeps them, and nodes are used through raw pointers, so each parser stays in
 * scope while its nodes are read. Other tests use large pages to bound depth, node count and time.
 */
#include "dom/html/HTMLParser.h"
#include "dom/html/HTMLScanner.h"
#include "dom/html/nodes/HTMLCommentNode.h"
#include "dom/html/nodes/HTMLEndTagNode.h"
#include "dom/html/nodes/HTMLTextNode.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringList>

namespace {

// Gives the tree as serialised markup, after checking that the links between its nodes agree. A
// row that expects the right text therefore also fails when the text came from a badly linked
// tree. The returned string is independent of the parser, which goes away here together with its
// tree.
QString documentHTML(const QByteArray &page)
{
    HTMLParser parser(page);
    HTMLDocumentTree *tree = parser.documentTree();
    EXPECT_EQ(tree->nestedFindConsistencyFaults(), 0) << page.constData();
    return tree->htmlString();
}

// The flat entity list, one entry per node: kind letter, range, and the
// content or element name; a raw-content element lists its text after "|".
QString flatList(const QByteArray &page)
{
    HTMLParser parser(page);
    QStringList entries;
    // The list belongs to the parser, so this reference holds only while the parser above is in
    // scope.
    const HTMLFlatEntityList &list = *parser.flatEntityTree();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // The list keeps no node for an end tag, so the pointer is null for those entries. Kind
        // and range are therefore asked of the list by index, and the pointer is used only in the
        // cases that have a node.
        HTMLTreeNode *n = list.nodeAt(i);
        const HTMLRange r = list.rangeAt(i);
        const QString range = QStringLiteral("%1+%2").arg(r.location).arg(r.length);
        switch (list.entityKindAt(i)) {
        case EHTMLEntity_Text:
            entries << QStringLiteral("T%1'%2'").arg(range, QString::fromLatin1(static_cast<HTMLTextNode *>(n)->content()));
            break;
        case EHTMLEntity_Comment:
            entries << QStringLiteral("C%1'%2'").arg(range, QString::fromLatin1(static_cast<HTMLCommentNode *>(n)->content()));
            break;
        case EHTMLEntity_Declaration:
            entries << QStringLiteral("D%1'%2'").arg(range, QString::fromLatin1(static_cast<HTMLRawContentNode *>(n)->content()));
            break;
        case EHTMLEntity_EndTag:
            // No node exists here, so the name comes from the element table. The mask keeps the
            // low sixteen bits, since a flag carried above the element number must not become part
            // of the index.
            entries << QStringLiteral("/%1%2").arg(QLatin1StringView(kHTMLElementInfo[list.elementKindAt(i) & 0xFFFF].infoName), range);
            break;
        case EHTMLEntity_StartTag: {
            auto *e = static_cast<HTMLElementNode *>(n);
            QString entry = e->elementName() + range;
            // Before the document tree is built, only raw-content elements such as TITLE or SCRIPT
            // have a text child; a P gets its text later. Calling documentTree() earlier in this
            // helper would add children to ordinary elements and change the entries.
            if (auto *text = static_cast<HTMLTextNode *>(e->firstChildEntityOfKind(EHTMLEntity_Text))) {
                entry += QStringLiteral("|%1+%2'%3'").arg(text->range().location).arg(text->range().length)
                             .arg(QString::fromLatin1(text->content()));
            }
            // A range of 0+0 means that no end tag range was recorded, and nothing is printed. An
            // unclosed raw-content element has the not-found location with length 0 instead, which
            // is why both parts are tested: an unclosed TITLE prints /2147483647+0.
            if (e->endTagRange().location != 0 || e->endTagRange().length != 0)
                entry += QStringLiteral("/%1+%2").arg(qint64(e->endTagRange().location)).arg(e->endTagRange().length);
            entries << entry;
            break;
        }
        default:
            // An unexpected kind leaves a visible mark, so the row fails instead of quietly losing
            // an entry.
            entries << QStringLiteral("?");
        }
    }
    return entries.join(QLatin1Char(' '));
}

} // namespace

// Ranges count bytes of the page, while content is what the node reports, and the two can differ
// in length.
TEST(HTMLParser, FlatEntityList)
{
    struct Row { QByteArray page; const char *entries; };
    // In "<p>\nx\n</p>" the newline after the tag joins its range (0+4), and the one before the
    // end tag is in the text's range (4+2) but not in its content 'x'. Unknown tags, processing
    // instructions and "</>" make no entry but still take up bytes: after "<blink>a</blink><?xml
    // x?>" the B starts at 25. A "</script>" inside a closed comment does not end the script, but
    // it does when the comment is never closed.
    const Row rows[] = {
        {"one<b>two</b>", "T0+3'one' B3+3 T6+3'two' /B9+4"},
        {"<p>\nx\n</p>", "P0+4 T4+2'x' /P6+4"},
        {"<!-- c --><!DOCTYPE html>", "C0+10'<!-- c -->' D10+15'DOCTYPE html'"},
        {"<!-- open > x", "C0+11'<!-- open >-->' T11+2' x'"},
        {"<blink>a</blink><?xml x?><b></>", "T7+1'a' B25+3"},
        {"<title>a</b>c</TITLE>x", "TITLE0+7|7+6'a</b>c'/13+8 T21+1'x'"},
        {"<script>if (a<b) x()\n</script>", "SCRIPT0+8|8+13'if (a<b) x()'/21+9"},
        {"<script><!-- </script> --></script>", "SCRIPT0+8|8+18'<!-- </script> -->'/26+9"},
        {"<script><!-- </script>", "SCRIPT0+8|8+5'<!-- '/13+9"},
        {"<style>a\n</b>c</style>", "STYLE0+7|7+7'a</b>c'/14+8"},
        {"<title>never closed", "TITLE0+7|7+12'never closed'/2147483647+0"},
        {"<title></title>", "TITLE0+7/7+8"},
        {"<td nowrap align=left>", "TD0+22"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(flatList(row.page), QString::fromLatin1(row.entries)) << row.page.constData();

    // End tags of any length keep their range, on both sides of the longest
    // that a list entry holds in itself.
    for (const qsizetype spaces : {0, 65530, 65531, 65532, 70000}) {
        const QByteArray page = "<b>x</b" + QByteArray(spaces, ' ') + "><i>";
        const QString expected = QStringLiteral("B0+3 T3+1'x' /B4+%1 I%2+3").arg(spaces + 4).arg(spaces + 8);
        EXPECT_EQ(flatList(page), expected) << spaces;
    }
}

// The tree's HTML, HEAD, BODY and FRAMESET take the attributes of later tags
// of their kind; the flat list, which the frameset is read from, keeps each
// tag's own, whether the tree was built before it is read or not.
TEST(HTMLParser, FlatListKeepsEachTagsOwnAttributes)
{
    // The first tag of the page carries the attribute named by own, the second the one named by
    // merged. The tree must show both on a single element, the list one on each of its two.
    struct Row { QByteArray page; qint32 kind; const char16_t *own; const char16_t *merged; };
    const Row rows[] = {
        {"<frameset cols=1,2><frameset rows=3,4><frame></frameset></frameset>", EHTMLElement_FRAMESET, u"cols", u"rows"},
        {"<body a=1><p>x<body b=2>y", EHTMLElement_BODY, u"a", u"b"},
        {"<html lang=en><head><html dir=rtl>", EHTMLElement_HTML, u"lang", u"dir"},
        {"<head profile=p><title>t</title><head id=h>", EHTMLElement_HEAD, u"profile", u"id"},
    };
    for (const Row &row : rows) {
        HTMLParser parser(row.page);
        // The list is fetched before the tree is built and read after it, so merging in the tree
        // has had its chance to alter the listed elements.
        const HTMLFlatEntityList *flat = parser.flatEntityTree();
        // Passing false asks for an existing element only; one created on demand would carry none
        // of the page's attributes.
        HTMLElementNode *tree = parser.documentTree()->findMainAncestorElementOfKind(row.kind, false);
        ASSERT_TRUE(tree) << row.page.constData();
        EXPECT_FALSE(tree->attributeForKey(row.own).isNull()) << row.page.constData();
        EXPECT_FALSE(tree->attributeForKey(row.merged).isNull()) << row.page.constData();
        const qsizetype first = flat->indexOfElementOfKind(row.kind);
        // The search resumes one past the first hit, as starting at the hit itself would find the
        // same tag again.
        const qsizetype second = flat->indexOfElementOfKind(row.kind, first + 1);
        // Both positions must be real before elementAt() is given them, because a failed search is
        // a negative index.
        ASSERT_TRUE(first >= 0 && second > first) << row.page.constData();
        EXPECT_FALSE(flat->elementAt(first)->attributeForKey(row.own).isNull()) << row.page.constData();
        // For "<body a=1><p>x<body b=2>y" the first listed BODY has a but not b and the second has
        // b but not a, although the tree's BODY has both.
        EXPECT_TRUE(flat->elementAt(first)->attributeForKey(row.merged).isNull()) << row.page.constData();
        EXPECT_TRUE(flat->elementAt(second)->attributeForKey(row.own).isNull()) << row.page.constData();
        EXPECT_FALSE(flat->elementAt(second)->attributeForKey(row.merged).isNull()) << row.page.constData();
    }
}

// Each row is a whole page and its whole serialised tree, so an element placed wrongly anywhere
// shows up. The output is normalised: names in capitals, attribute values in double quotes, and
// end tags written even where the page left them out.
TEST(HTMLParser, DocumentTrees)
{
    struct Row { QByteArray page; const char *html; };
    const Row rows[] = {
        // Placing start tags.
        {"<p>one<p>two", "<HTML><BODY><P>one</P><P>two</P></BODY></HTML>"},
        {"<ul><li>a<li>b</ul>", "<HTML><BODY><UL><LI>a</LI><LI>b</LI></UL></BODY></HTML>"},
        {"<dl><dt>t<dd>d<dt>u</dl>", "<HTML><BODY><DL><DT>t</DT><DD>d</DD><DT>u</DT></DL></BODY></HTML>"},
        {"<table><tr><td>x", "<HTML><BODY><TABLE><TBODY><TR><TD>x</TD></TR></TBODY></TABLE></BODY></HTML>"},
        {"<table><td>x", "<HTML><BODY><TABLE><TBODY><TR><TD>x</TD></TR></TBODY></TABLE></BODY></HTML>"},
        {"<td>x", "<HTML><BODY>x</BODY></HTML>"},
        {"<option>x", "<HTML><BODY>x</BODY></HTML>"},
        {"<table><tr><td>a<tr><td>b</table>",
         "<HTML><BODY><TABLE><TBODY><TR><TD>a</TD></TR></TBODY><TBODY><TR><TD>b</TD></TR></TBODY></TABLE></BODY></HTML>"},
        {"<table><tr><td>a</td></tr><tr><td>b</table>",
         "<HTML><BODY><TABLE><TBODY><TR><TD>a</TD></TR><TR><TD>b</TD></TR></TBODY></TABLE></BODY></HTML>"},
        {"<table><tr><td><p>a<td>b</table>",
         "<HTML><BODY><TABLE><TBODY><TR><TD><P>a</P></TD><TD>b</TD></TR></TBODY></TABLE></BODY></HTML>"},
        {"<html><head><title>T</title><p>x", "<HTML><HEAD><TITLE>T</TITLE></HEAD><BODY><P>x</P></BODY></HTML>"},
        {"<body><style>s</style><link rel=x><meta name=a><base href=u><title>t</title><script>j</script>",
         "<HTML><HEAD><STYLE>s</STYLE><LINK rel=\"x\"><META name=\"a\"><BASE href=\"u\"><TITLE>t</TITLE></HEAD>"
         "<BODY><SCRIPT>j</SCRIPT></BODY></HTML>"},
        {"<html lang=en><body><html dir=rtl>", "<HTML lang=\"en\" dir=\"rtl\"><BODY></BODY></HTML>"},
        {"<body bgcolor=blue><body bgcolor=red text=x>", "<HTML><BODY bgcolor=\"blue\" text=\"x\"></BODY></HTML>"},
        {"<head><title>t</title></head><p>x", "<HTML><HEAD><TITLE>t</TITLE></HEAD><BODY><P>x</P></BODY></HTML>"},
        {"<title>a</b>c</title>", "<HTML><HEAD><TITLE>a</b>c</TITLE></HEAD></HTML>"},
        {"<script>if (a<b) x()</script>", "<HTML><SCRIPT>if (a<b) x()</SCRIPT></HTML>"},
        {"<b>x<img src=a><br>y</b>", "<HTML><BODY><B>x<IMG src=\"a\"><BR>y</B></BODY></HTML>"},
        {"<table><tr><td>x</p>y</table>", "<HTML><BODY><TABLE><TBODY><TR><TD>x<P></P>y</TD></TR></TBODY></TABLE></BODY></HTML>"},
        {"</p>", "<HTML><BODY><P></P></BODY></HTML>"},
        {"</i>x", "<HTML><BODY>x</BODY></HTML>"},
        // Form controls stay where they stand instead of opening a FORM that never closes.
        {"<p><textarea>x</textarea>y</p>z", "<HTML><BODY><P><TEXTAREA>x</TEXTAREA>y</P>z</BODY></HTML>"},
        {"<legend>x", "<HTML><BODY><LEGEND>x</LEGEND></BODY></HTML>"},
        {"<form><textarea>x</textarea></form>y", "<HTML><BODY><FORM><TEXTAREA>x</TEXTAREA></FORM>y</BODY></HTML>"},
        // End tags and residual style.
        {"<b><i>x</b>y", "<HTML><BODY><B><I>x</I></B><I>y</I></BODY></HTML>"},
        {"<p><b>x</p>y", "<HTML><BODY><P><B>x</B></P><B>y</B></BODY></HTML>"},
        {"<div><span>x</div>y", "<HTML><BODY><DIV><SPAN>x</SPAN></DIV>y</BODY></HTML>"},
        {"<b><p>x</b>y</p>z", "<HTML><BODY><B></B><P><B>x</B>y</P>z</BODY></HTML>"},
        {"<b><p><i>x</b>y</p>", "<HTML><BODY><B></B><P><B><I>x</I></B><I>y</I></P><I></I></BODY></HTML>"},
        {"<b><p><span>x</b>y", "<HTML><BODY><B></B><P><B><SPAN>x</SPAN></B>y</P></BODY></HTML>"},
        {"<a href=u><p>x</a>y", "<HTML><BODY><A href=\"u\"></A><P><A href=\"u\">x</A>y</P></BODY></HTML>"},
        {"<b><table><tr><td>x</b>y", "<HTML><BODY><B><TABLE><TBODY><TR><TD>xy</TD></TR></TBODY></TABLE></B></BODY></HTML>"},
        {"<form><table><tr><td>x</form>y", "<HTML><BODY><FORM><TABLE><TBODY><TR><TD>xy</TD></TR></TBODY></TABLE></FORM></BODY></HTML>"},
        {"<table><tr><td><b>x</table>y", "<HTML><BODY><TABLE><TBODY><TR><TD><B>x</B></TD></TR></TBODY></TABLE>y</BODY></HTML>"},
        {"<table><tr><td><b>x</td><td>y</table>",
         "<HTML><BODY><TABLE><TBODY><TR><TD><B>x</B></TD><TD>y</TD></TR></TBODY></TABLE></BODY></HTML>"},
        {"<body><p>x</body>y", "<HTML><BODY><P>xy</P></BODY></HTML>"},
        {"<body>x</body>y", "<HTML><BODY>xy</BODY></HTML>"},
        // Repair passes.
        {"x<html><body bgcolor=red>y", "<HTML><BODY bgcolor=\"red\">xy</BODY></HTML>"},
        {"<head>junk<title>t</title></head><body>b", "<HTML><HEAD><TITLE>t</TITLE></HEAD><BODY>junkb</BODY></HTML>"},
        {"<html><body>a</body></html>b", "<HTML><BODY>ab</BODY></HTML>"},
        {"<frameset><frame></frameset><head>", "<HTML><HEAD></HEAD><FRAMESET><FRAME></FRAMESET></HTML>"},
        {"<!-- c --><!DOCTYPE html><p>x", "<!DOCTYPE html><!-- c --><HTML><BODY><P>x</P></BODY></HTML>"},
        {"<p>a<!DOCTYPE x>b", "<HTML><BODY><P>a<!DOCTYPE x>b</P></BODY></HTML>"},
        {"<table>x<tr><td>y</table>", "<HTML><BODY>x<TABLE><TBODY><TR><TD>y</TD></TR></TBODY></TABLE></BODY></HTML>"},
        {"<table><tr><td>a</td><b>c</b></tr></table>",
         "<HTML><BODY><B>c</B><TABLE><TBODY><TR><TD>a</TD></TR></TBODY></TABLE></BODY></HTML>"},
        {"<table><caption>c</caption>", "<HTML><BODY><TABLE><CAPTION>c</CAPTION></TABLE></BODY></HTML>"},
        {"<table><tr><td>x</td><caption>c</caption></table>",
         "<HTML><BODY><TABLE><CAPTION>c</CAPTION><TBODY><TR><TD>x</TD></TR></TBODY></TABLE></BODY></HTML>"},
        {"<table><form><input name=q></form><tr><td>x</table>",
         "<HTML><BODY><INPUT name=\"q\"><TABLE><FORM></FORM><TBODY><TR><TD>x</TD></TR></TBODY></TABLE></BODY></HTML>"},
        {"<table><font color=red><tbody><tr><td>x</table>",
         "<HTML><BODY><FONT color=\"red\"></FONT><TABLE><TBODY><TR><TD>x</TD></TR></TBODY></TABLE></BODY></HTML>"},
        {"<table><tr><table><tr><td>i</table></table>",
         "<HTML><BODY><TABLE><TBODY><TR><TD>i</TD></TR></TBODY></TABLE><TABLE><TBODY><TR></TR></TBODY></TABLE></BODY></HTML>"},
        {"<table><tr><td><table>t<tr><td>i</table></table>",
         "<HTML><BODY><TABLE><TBODY><TR><TD>t<TABLE><TBODY><TR><TD>i</TD></TR></TBODY></TABLE></TD></TR></TBODY></TABLE></BODY></HTML>"},
        {"", ""},
        {"<!-- only -->", "<!-- only -->"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(documentHTML(row.page), QString::fromLatin1(row.html)) << row.page.constData();
}

// Twenty B elements may stand directly inside one another; further tags are dropped while their
// text is kept.
TEST(HTMLParser, NestingLimitDropsTheTwentyFirst)
{
    const QByteArray page = QByteArray("<b>").repeated(25) + "x";
    // Of 25 tags the last five leave no element, and the x lands in the twentieth B.
    const QString expected = QStringLiteral("<HTML><BODY>") + QStringLiteral("<B>").repeated(20) + QStringLiteral("x")
                           + QStringLiteral("</B>").repeated(20) + QStringLiteral("</BODY></HTML>");
    EXPECT_EQ(documentHTML(page), expected);
    // A break in the chain starts the count again.
    const QByteArray broken = QByteArray("<b>").repeated(15) + "<i>" + QByteArray("<b>").repeated(15) + "x";
    EXPECT_EQ(documentHTML(broken).count(QStringLiteral("<B>")), 30);
}

// White space, comments, processing instructions and other declarations may come before the
// DOCTYPE without effect. A start tag may not, not even one of an unknown element such as BLINK.
TEST(HTMLParser, QuirksModeFromTheFirstDeclarations)
{
    struct Row { QByteArray page; bool quirks; };
    // A DOCTYPE of an unknown name does not settle the matter, as the row with "foo" followed by
    // "html" shows. The HTML 4.01 Transitional declaration stands here without a system
    // identifier, which is what makes it a quirks one.
    const Row rows[] = {
        {"<p>x", true},
        {"<!DOCTYPE html><p>x", false},
        {"<!-- c -->\n <!DOCTYPE html>", false},
        {"<br><!DOCTYPE html>", true},
        {"<blink><!DOCTYPE html>", true},
        {"<?xml version=\"1.0\"?><!DOCTYPE html>", false},
        {"<!ELEMENT x><!DOCTYPE html>", false},
        {"<!DOCTYPE html><!ELEMENT x>", false},
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", true},
        {"<!DOCTYPE foo><!DOCTYPE html>", false},
    };
    for (const Row &row : rows) {
        HTMLParser parser(row.page);
        // The tree is asked first, which makes the parser build it; parser and tree must then
        // agree.
        EXPECT_EQ(parser.documentTree()->quirksMode(), row.quirks) << row.page.constData();
        EXPECT_EQ(parser.quirksMode(), row.quirks) << row.page.constData();
    }
}

// An element's range covers its start tag alone, and its end tag has a range of its own. The tags
// and texts of this page lie end to end: 0+11, 11+4, 15+4, 19+8, 27+1 and 28+9, which adds up to
// its 37 bytes.
TEST(HTMLParser, RangesInTheDocumentTree)
{
    const QByteArray page("<p class=a>text</p><script>s</script>");
    HTMLParser parser(page);
    HTMLDocumentTree *tree = parser.documentTree();
    HTMLElementNode *p = tree->findSubElementOfKind(EHTMLElement_P, MQTreeNode::DepthFirst);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->range(), (HTMLRange{0, 11}));
    EXPECT_EQ(p->endTagRange(), (HTMLRange{15, 4}));
    EXPECT_EQ(p->firstChildNode()->range(), (HTMLRange{11, 4}));
    HTMLElementNode *script = tree->findSubElementOfKind(EHTMLElement_SCRIPT, MQTreeNode::DepthFirst);
    EXPECT_EQ(script->range(), (HTMLRange{19, 8}));
    EXPECT_EQ(script->endTagRange(), (HTMLRange{28, 9}));
    EXPECT_EQ(script->firstChildNode()->range(), (HTMLRange{27, 1}));
    // Elements made while repairing have no range.
    EXPECT_FALSE(tree->findBODYElementCreatingIfNeeded(false)->hasRange());
    // Every node knows its document tree; the root has none.
    EXPECT_EQ(tree->owningDocumentTree(), nullptr);
    EXPECT_EQ(p->owningDocumentTree(), tree);
    EXPECT_EQ(p->firstChildNode()->owningDocumentTree(), tree);
    // Text in both trees is the page's own bytes.
    auto *text = static_cast<HTMLTextNode *>(p->firstChildNode());
    // Comparing addresses rather than bytes proves that the text was not copied; equal content
    // would pass with a copy too.
    EXPECT_EQ(text->contentView().data(), parser.data().constData() + 11);
    // Both structures are built once.
    EXPECT_EQ(parser.documentTree(), tree);
    // parse() returns the tree already built, so pointers taken earlier stay valid after a second
    // call.
    EXPECT_EQ(parser.parse(), tree);
}

// The encoding comes from the first META that names a known one, wherever it stands in the page,
// and is Windows Latin 1 when there is none.
TEST(HTMLParser, DeclaredEncodings)
{
    struct Row { QByteArray page; kit::StringEncoding preferred; };
    // The http-equiv form is read strictly: a space before the semicolon, another media type or
    // quotes around the name make the declaration count for nothing. The charset form allows
    // spaces around the name. An unknown name is passed over, so "no-such-set" leaves the choice
    // to the META after it.
    const Row rows[] = {
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">", kit::StringEncodingISOLatin1},
        {"<meta http-equiv=\"content-type\" content=\"text/html;charset=utf-8\">", kit::StringEncodingUTF8},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html ; charset=utf-8\">", kit::StringEncodingWindowsLatin1},
        {"<meta http-equiv=\"Content-Type\" content=\"text/plain; charset=utf-8\">", kit::StringEncodingWindowsLatin1},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset='utf-8'\">", kit::StringEncodingWindowsLatin1},
        {"<meta charset=\"utf-8\">", kit::StringEncodingUTF8},
        {"<meta charset=\" UTF-8 \"><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-2\">",
         kit::StringEncodingUTF8},
        {"<meta charset=\"no-such-set\"><meta charset=iso-8859-2>", kit::StringEncodingISOLatin2},
        {"<body><p><meta charset=utf-8>", kit::StringEncodingUTF8},
        {"<p>nothing declared", kit::StringEncodingWindowsLatin1},
    };
    for (const Row &row : rows) {
        HTMLParser parser(row.page);
        EXPECT_EQ(parser.documentTree()->preferredStringEncoding(), row.preferred) << row.page.constData();
    }
    // Text nodes decode in the preferred encoding.
    HTMLParser utf8(QByteArray("<meta charset=utf-8><p>caf\xc3\xa9"));
    // The text is owned by the tree of its parser, so both parsers below are named variables that
    // live to the end of the test.
    auto *text = static_cast<HTMLTextNode *>(
        utf8.documentTree()->findSubElementOfKind(EHTMLElement_P, MQTreeNode::DepthFirst)->firstChildNode());
    EXPECT_EQ(text->unencodedContent(), QStringLiteral("caf\u00e9"));
    // An encoding given by the caller overrides the declared one: the bytes C3 A9 are one
    // character in UTF-8 and two in Windows Latin 1.
    EXPECT_EQ(text->unencodedContentWithEncoding(kit::StringEncodingWindowsLatin1), QStringLiteral("caf\u00c3\u00a9"));
    HTMLParser broken(QByteArray("<meta charset=utf-8><p>caf\xe9"));
    text = static_cast<HTMLTextNode *>(
        broken.documentTree()->findSubElementOfKind(EHTMLElement_P, MQTreeNode::DepthFirst)->firstChildNode());
    // E9 opens a three-byte UTF-8 sequence that the end of the page cuts off. The answer is then a
    // null string, not a text with a replacement character.
    EXPECT_TRUE(text->unencodedContent().isNull());
}

// One start tag of a known element is enough, in either case and after other text. Of the end tags
// here "</body>" counts and "</b>" does not, and comments and a DOCTYPE alone do not make a page
// HTML.
TEST(HTMLParser, ContentTest)
{
    struct Row { QByteArray data; bool html; };
    const Row rows[] = {
        {"hello <b>world", true}, {"</body>", true}, {"<HTML>", true}, {"", false},
        {"plain text", false},   {"<foo>bar</foo>", false}, {"</b>", false},
        {"<!-- c --><!DOCTYPE html>", false}, {"a < b > c", false}, {"<?xml?><p>", true},
    };
    for (const Row &row : rows)
        EXPECT_EQ(HTMLParser::dataIsProbablyHTML(row.data), row.html) << row.data.constData();
}

// Building, checking, serialising and freeing a tree this deep must not recurse once per level,
// which could exhaust the stack. The DIVs also show that the limit of twenty for nested B elements
// does not hold for them.
TEST(HTMLParser, HundredThousandNestedElements)
{
    const int depth = 100000;
    // Only half of the DIVs are closed, so the end of the page has to close the other 50,000.
    QByteArray page = QByteArray("<div>").repeated(depth) + "x" + QByteArray("</div>").repeated(depth / 2);
    HTMLParser parser(page);
    HTMLDocumentTree *tree = parser.documentTree();
    EXPECT_EQ(tree->nestedFindConsistencyFaults(), 0);
    MQTreeNode *deepest = tree->findFirstChildlessDescendantOfFirstChildren();
    // The root is level 0, HTML 1 and BODY 2, so the DIVs take levels 3 to 100,002 and the text is
    // at 100,003.
    EXPECT_EQ(deepest->nestingLevel(), quint32(depth + 3));   // HTML, BODY, the DIVs, the text
    // "<HTML><BODY>" has 12 characters, each DIV pair 5 + 6 = 11, the text 1 and the two closing
    // tags 14.
    EXPECT_EQ(tree->htmlString().size(), 12 + depth * 11 + 1 + 14);

    // Misnested inline markup of the same depth.
    HTMLParser spans(QByteArray("<span><b>").repeated(depth / 2) + "</p>");
    EXPECT_EQ(spans.documentTree()->nestedFindConsistencyFaults(), 0);
}

TEST(HTMLParser, ReopenedStylesAreBounded)
{
    // Every «</div>» re-opens the styles still open inside it; with a hundred
    // of them open and a thousand blocks, only the innermost twenty carry on.
    const QByteArray page = "<div>" + QByteArray("<b><i>").repeated(50) + QByteArray("<div>x</div>").repeated(1000);
    HTMLParser parser(page);
    HTMLDocumentTree *tree = parser.documentTree();
    int nodes = 0;
    for (MQTreeNode *n = tree; n; n = n->nextDepthFirstNodeWithRoot(tree))
        ++nodes;
    // Twenty styles, a DIV and a text for each of the thousand blocks come to about 22,000 nodes.
    // Carrying all hundred styles along would give more than 100,000.
    EXPECT_LT(nodes, 30000);
    EXPECT_EQ(tree->nestedFindConsistencyFaults(), 0);
}

TEST(HTMLParser, ManyAttributesParseInLinearTime)
{
    // 100,000 distinct attributes on one element (1.2 MB) took 47 s when each
    // new name was compared with every earlier one. The order stays as
    // written and the first of a repeated name wins.
    QByteArray page = "<p";
    const int count = 100000;
    for (int i = 0; i < count; ++i)
        page += " a" + QByteArray::number(i) + "=" + QByteArray::number(i);
    // Three names come a second time, near the start, at the end and in capitals. They add nothing
    // to the count, so the element still has exactly 100,000 attributes.
    page += " a7=late a99999=late A5=late>x";
    QElapsedTimer timer;
    // The clock starts before the parser is constructed and is read after the tree is built, so
    // the limit covers the work whichever of the two steps does it.
    timer.start();
    HTMLParser parser(page);
    HTMLElementNode *p = parser.documentTree()->findBODYElementCreatingIfNeeded(false)->firstChildElement();
    EXPECT_LT(timer.elapsed(), 3000);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->attributes().size(), count);
    EXPECT_EQ(p->attributes().list().at(0).name, QStringLiteral("a0"));
    EXPECT_EQ(p->attributes().list().at(count - 1).name, QStringLiteral("a99999"));
    EXPECT_EQ(p->attributeForKey(u"a7"), QStringLiteral("7"));
    EXPECT_EQ(p->attributeForKey(u"a5"), QStringLiteral("5"));
    EXPECT_EQ(p->attributeForKey(u"a99999"), QStringLiteral("99999"));
    // The highest name written is a99999, so this looks up an absent name among a great many
    // present ones.
    EXPECT_TRUE(p->attributeForKey(u"a100000").isNull());

    // Repeated BODY tags give their attributes to the first, each in turn.
    QByteArray bodies;
    // The first tag reads "b0=1 b0=2" and the later ones repeat b0=2. The value 1 must win first
    // within its own tag and then against 19,999 merges, while each later tag adds one new name,
    // 20,000 in the end.
    for (int i = 0; i < 20000; ++i)
        bodies += "<body b" + QByteArray::number(i) + "=1 b0=2>";
    timer.restart();
    HTMLParser merged(bodies + "x");
    HTMLElementNode *body = merged.documentTree()->findBODYElementCreatingIfNeeded(false);
    EXPECT_LT(timer.elapsed(), 3000);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->attributes().size(), 20000);
    EXPECT_EQ(body->attributeForKey(u"b0"), QStringLiteral("1"));

    // The short form answers the same.
    HTMLAttributes few{{QStringLiteral("b"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}};
    // Duplicates are dropped on construction too, so size() counts distinct names.
    EXPECT_EQ(few.size(), 1);
    EXPECT_EQ(few.value(u"b"), QStringLiteral("1"));
}

// A THEAD, TBODY or TFOOT that comes while a cell is open closes the cell, its row and its group,
// together with anything left open in the cell such as the DIV of the second row.
TEST(HTMLParser, RowGroupsCloseTheOpenCell)
{
    struct Row { QByteArray page; const char *html; };
    const Row rows[] = {
        {"<table><thead><tr><td>a<tbody><tr><td>b<tfoot><tr><td>c</table>",
         "<HTML><BODY><TABLE><THEAD><TR><TD>a</TD></TR></THEAD><TBODY><TR><TD>b</TD></TR></TBODY>"
         "<TFOOT><TR><TD>c</TD></TR></TFOOT></TABLE></BODY></HTML>"},
        {"<table><tr><td><div>a<tbody><tr><td>b</table>",
         "<HTML><BODY><TABLE><TBODY><TR><TD><DIV>a</DIV></TD></TR></TBODY><TBODY><TR><TD>b</TD></TR></TBODY>"
         "</TABLE></BODY></HTML>"},
        // A row group of an inner table closes nothing of the outer one.
        {"<table><tr><td><table><tbody><tr><td>a</table>b</table>",
         "<HTML><BODY><TABLE><TBODY><TR><TD><TABLE><TBODY><TR><TD>a</TD></TR></TBODY></TABLE>b</TD></TR></TBODY>"
         "</TABLE></BODY></HTML>"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(documentHTML(row.page), QString::fromLatin1(row.html)) << row.page.constData();

    // «TABLE > THEAD > TR > TD > TBODY > ...» nested 9,000 deep from 48 KB;
    // now the groups are siblings and the tree stays shallow.
    const QByteArray page = "<table>" + QByteArray("<thead><tr><td>x<tbody><tr><td>y").repeated(3000) + "</table>";
    HTMLParser parser(page);
    HTMLDocumentTree *tree = parser.documentTree();
    quint32 deepest = 0;
    for (MQTreeNode *n = tree; n; n = n->nextDepthFirstNodeWithRoot(tree))
        deepest = qMax(deepest, n->nestingLevel());
    // With the root at 0, the path HTML, BODY, TABLE, group, TR, TD and text ends at level 7. The
    // depth must not grow with the 3000 repeats.
    EXPECT_LE(deepest, 8u);
}

// Later block elements share the kind of DIV but keep their own names, so the names in the output
// show that serialising goes by the element's own name and not by its kind.
TEST(HTMLParser, LaterElements)
{
    struct Row { QByteArray page; const char *html; };
    // Nested templates and drawings are counted: in "<template>x</template>still</template>" the
    // first end tag closes only the inner one, so "still" remains hidden. The x after an inner
    // "</svg>" is likewise still in the outer drawing and, standing outside a text element, is
    // dropped. The self-closing "<svg/>" ends at once, which leaves b beside it.
    const Row rows[] = {
        // Block elements of later HTML stand as DIVs do, under their own names.
        {"<p>a<section>b<article>c</article></section>d",
         "<HTML><BODY><P>a</P><SECTION>b<ARTICLE>c</ARTICLE></SECTION>d</BODY></HTML>"},
        {"<nav><header>h</header><main><figure><figcaption>f</figcaption></figure></main><footer>x</footer></nav>",
         "<HTML><BODY><NAV><HEADER>h</HEADER><MAIN><FIGURE><FIGCAPTION>f</FIGCAPTION></FIGURE></MAIN>"
         "<FOOTER>x</FOOTER></NAV></BODY></HTML>"},
        {"<aside><details><summary>s</summary>d</details></aside>",
         "<HTML><BODY><ASIDE><DETAILS><SUMMARY>s</SUMMARY>d</DETAILS></ASIDE></BODY></HTML>"},
        {"<p>a <mark>b</mark> <time>c</time>", "<HTML><BODY><P>a <MARK>b</MARK> <TIME>c</TIME></P></BODY></HTML>"},
        // A break opportunity is empty: what follows is its sibling.
        {"<p>long<wbr>word<wbr></wbr>end", "<HTML><BODY><P>long<WBR>word<WBR>end</P></BODY></HTML>"},
        // A template's content is never shown.
        {"a<template><p>hidden<template>x</template>still</template>b",
         "<HTML><BODY>ab</BODY></HTML>"},
        // A drawing keeps the text of its text elements only.
        {"a<svg viewBox=\"0 0 9 9\"><title>t</title><style>p{color:red}</style><g><text x=1>Label"
         "<tspan>more</tspan></text></g> <path d=x/></svg>b",
         "<HTML><BODY>a<SVG viewbox=\"0 0 9 9\">Labelmore</SVG>b</BODY></HTML>"},
        {"a<svg/>b", "<HTML><BODY>a<SVG></SVG>b</BODY></HTML>"},
        {"a<svg><svg><text>in</text></svg>x</svg>b", "<HTML><BODY>a<SVG>in</SVG>b</BODY></HTML>"},
        // An HTML block in an unclosed drawing ends it; the rest of the page stays.
        {"<svg><desc>d</desc><p>after", "<HTML><BODY><SVG></SVG><P>after</P></BODY></HTML>"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(documentHTML(row.page), QString::fromLatin1(row.html)) << row.page.constData();
}

TEST(HTMLParser, AttributesReadFromThePageAnswerAsStrings)
{
    // The parser keeps attributes as ranges of the page; every answer must be
    // the one the scanner gives as strings for the same tag.
    const QByteArray tags[] = {
        "<td ALIGN=Center NoWrap>",
        "<a href = ' x.html ' TITLE=\"\" Href=late>",
        "<p class=a CLASS=b data-X=\"Y\" x=>",
        "<img src=a.png alt='say \"hi\"' width=10 height=\"20\" border=0 hspace=1 vspace=2 usemap=#m ismap "
        "name=n id=i class=c style=s title=t lang=en dir=ltr onclick=f onload=g align=left a1=1 A1=2>",
    };
    for (const QByteArray &tag : tags) {
        HTMLScanner scanner(tag);
        QByteArray name;
        HTMLAttributes expected;
        bool end = false;
        // The scanner reads the same bytes on its own, so what is expected does not depend on how
        // the parser stores attributes.
        ASSERT_TRUE(scanner.scanElementTagIntoName(&name, &expected, &end)) << tag.constData();

        // Declared outside the inner block so that it is still there after the parser and its
        // nodes are gone.
        HTMLAttributes kept;
        {
            HTMLParser parser(tag);
            const HTMLFlatEntityList *list = parser.flatEntityTree();
            HTMLElementNode *element = list->isEmpty() ? nullptr : list->elementAt(0);
            ASSERT_TRUE(element) << tag.constData();
            EXPECT_EQ(element->attributes(), expected) << tag.constData();
            // The description also compares the written form and the order of the attributes.
            EXPECT_EQ(element->attributes().description(), expected.description()) << tag.constData();
            for (const HTMLAttribute &attribute : expected.list()) {
                EXPECT_EQ(element->attributeForKey(attribute.name), attribute.value) << tag.constData();
                EXPECT_TRUE(element->attributes().contains(attribute.name)) << tag.constData();
            }
            EXPECT_TRUE(element->attributeForKey(u"missing").isNull());
            kept = element->attributes();
        }
        // A copy outlives the parser and its nodes, and changing it changes
        // no other copy.
        EXPECT_EQ(kept, expected) << tag.constData();
        HTMLAttributes changed = kept;
        // insert() reports whether it added the name. For a name already present it returns false
        // and adds nothing, which is why the size grows by one after two calls.
        EXPECT_TRUE(changed.insert(QStringLiteral("added"), QStringLiteral("1")));
        EXPECT_FALSE(changed.insert(expected.nameAt(0), QStringLiteral("other")));
        EXPECT_EQ(changed.size(), expected.size() + 1);
        // The copies may share storage until one changes; the insert above must not reach the copy
        // it was made from.
        EXPECT_EQ(kept, expected) << tag.constData();
    }
}

TEST(HTMLParser, NamesInAnyCaseWhereverTheyStandInThePage)
{
    // Element and attribute names are looked up in one case however the page
    // writes them, both where a dozen more bytes of the page follow the name
    // and at the very end of the page; no other byte stands for a letter.
    struct Row { QByteArray name; qint32 kind; };
    // A letter's two cases differ in the bit 0x20, and so do 0x11 and '1' (0x31): folding without
    // checking for letters would read "h\x11" as H1. 0x91 is the same byte with the top bit set,
    // and '[' and '{' stand just after Z and z. The last two rows begin with a valid name and must
    // not match by that beginning.
    const Row rows[] = {
        {"a", EHTMLElement_A},
        {"Td", EHTMLElement_TD},
        {"bLoCkQuOtE", EHTMLElement_BLOCKQUOTE},
        {"H1", EHTMLElement_H1},
        {"image", EHTMLElement_IMG},
        {"TEXTAREA", EHTMLElement_TEXTAREA},
        {"h\x11", EHTMLElement_Unknown},
        {"H\x91", EHTMLElement_Unknown},
        {"b\x80", EHTMLElement_Unknown},
        {"t[", EHTMLElement_Unknown},
        {"bod{", EHTMLElement_Unknown},
        {"blockquotes", EHTMLElement_Unknown},
        {"blockquoteabc", EHTMLElement_Unknown},
    };
    for (const Row &row : rows) {
        // With nothing after it the name ends at the last byte of the page, the tag not even
        // closed, and a lookup must not depend on bytes beyond. The other ending puts 25 bytes
        // behind the name.
        for (const QByteArray &after : {QByteArray(), QByteArray(" class=c>") + QByteArray(16, ' ')}) {
            const QByteArray page = "<" + row.name + after;
            SCOPED_TRACE(page.constData());
            HTMLParser parser(page);
            const HTMLFlatEntityList &list = *parser.flatEntityTree();
            // The sixteen spaces can leave a text entry in the list even when the tag is unknown,
            // so the list need not be empty; elementAt() answers null for an entry that is no
            // element.
            HTMLElementNode *element = list.isEmpty() ? nullptr : list.elementAt(0);
            if (row.kind == EHTMLElement_Unknown) {
                EXPECT_EQ(element, nullptr);
                continue;
            }
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(element->elementKind(), row.kind);
        }
    }
    struct AttributeRow { QByteArray tag; QString classes; QString href; };
    // Names one letter short or long must not match. 0xC1 and 0xC8 are 'A' and 'H' with the top
    // bit set, so dropping that bit would make "class" and "href" of them.
    const AttributeRow attributeRows[] = {
        {"<p CLASS=c HrEf=h", QStringLiteral("c"), QStringLiteral("h")},
        {"<p cLaSs=c hReF=h>", QStringLiteral("c"), QStringLiteral("h")},
        {"<p clas=c hre=h>", QString(), QString()},
        {"<p classe=c hrefs=h>", QString(), QString()},
        {"<p cl\xc1ss=c \xc8ref=h>", QString(), QString()},
    };
    for (const AttributeRow &row : attributeRows) {
        for (const QByteArray &after : {QByteArray(), QByteArray(16, ' ')}) {
            const QByteArray page = row.tag + after;
            SCOPED_TRACE(page.constData());
            HTMLParser parser(page);
            HTMLElementNode *element = parser.flatEntityTree()->elementAt(0);
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(element->classAttribute(), row.classes);
            EXPECT_EQ(element->attributeForKey(u"href"), row.href);
            // QString compares null and empty as equal, so the two checks above cannot tell a
            // missing attribute from an empty one. The count adds that no class was recorded where
            // the name did not match.
            EXPECT_EQ(element->classHashCount(), row.classes.isNull() ? 0 : 1);
        }
    }
}

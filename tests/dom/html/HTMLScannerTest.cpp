/*
 * Pins down how HTMLScanner splits raw HTML bytes into text, comments, declarations and tags.
 * Apart from the character-set checks, the tests build a new scanner on a short literal, make one
 * call, and compare the outputs and usually the byte offset where the scanner stopped. That offset
 * matters because the next scan call would resume there, so a wrong value would lose or repeat
 * input. Most cases sit in tables whose rows are independent, with the input text streamed into
 * failures to identify the row.
 */
#include "dom/html/HTMLElementInfo.h"
#include "dom/html/HTMLScanner.h"

#include <gtest/gtest.h>

TEST(HTMLScanner, PeekEntityNeverMoves)
{
    struct Row { const char *text; qint32 entity; };
    // What follows '<' decides the kind: a space or digit leaves it as text, '?' counts as a start
    // tag, and "<!" needs two dashes to be a comment, so "<!-x" is a declaration. Empty input
    // gives None.
    const Row rows[] = {
        {"", EHTMLEntity_None},           {"a<b", EHTMLEntity_Text},
        {"<b>", EHTMLEntity_StartTag},    {"</b>", EHTMLEntity_EndTag},
        {"</ >", EHTMLEntity_EndTag},     {"<!-- x -->", EHTMLEntity_Comment},
        {"<!DOCTYPE html>", EHTMLEntity_Declaration}, {"< b", EHTMLEntity_Text},
        {"<3", EHTMLEntity_Text},         {"<?xml", EHTMLEntity_StartTag},
        {"<!-x", EHTMLEntity_Declaration}, {"<", EHTMLEntity_Text},
    };
    for (const Row &row : rows) {
        HTMLScanner scanner(QByteArray(row.text));
        EXPECT_EQ(scanner.peekEntity(), row.entity) << row.text;
        EXPECT_EQ(scanner.scanLocation(), 0) << row.text;
    }
}

TEST(HTMLScanner, TextUpToTheNextTag)
{
    struct Row { QByteArray text; QByteArray collected; qint32 kind; qsizetype stop; };
    // One line break directly before an end tag is consumed but not collected: "line\r\n</td>"
    // yields "line" yet stops at 6, past both bytes. CR LF and LF CR count as one break, while
    // "\n\n" loses only its second. Before a start tag the break is kept. A '<' that opens no
    // markup stays in the text.
    const Row rows[] = {
        {"one < two</p>", "one < two", EHTMLEntity_EndTag, 9},
        {"line\r\n</td>", "line", EHTMLEntity_EndTag, 6},
        {"line\n\r</td>", "line", EHTMLEntity_EndTag, 6},
        {"line\n\n</td>", "line\n", EHTMLEntity_EndTag, 6},
        {"x\n<br>", "x\n", EHTMLEntity_StartTag, 2},
        {"a <!-- c -->", "a ", EHTMLEntity_Comment, 2},
        {"a <!x>", "a ", EHTMLEntity_Declaration, 2},
        {"tail", "tail", EHTMLEntity_None, 4},
        {"a<", "a<", EHTMLEntity_None, 2},
        {"\n</p>", QByteArray(), EHTMLEntity_EndTag, 1},
    };
    for (const Row &row : rows) {
        HTMLScanner scanner(row.text);
        qint32 kind = -1;
        // Starting from stale values proves that the call overwrites its outputs instead of
        // appending or leaving them alone.
        QByteArray text("stale");
        EXPECT_TRUE(scanner.scanUpToNextTag(&kind, &text));
        EXPECT_EQ(text, row.collected) << row.text.constData();
        // QByteArray's == treats null and empty as equal, so nullness is compared separately; the
        // lone "\n" row must give a null string.
        EXPECT_EQ(text.isNull(), row.collected.isNull()) << row.text.constData();
        EXPECT_EQ(kind, row.kind) << row.text.constData();
        EXPECT_EQ(scanner.scanLocation(), row.stop) << row.text.constData();
    }
    HTMLScanner atTag(QByteArray("<p>"));
    qint32 kind = -1;
    // False means no text came before the tag; the kind is still reported, and the text pointer
    // may be null.
    EXPECT_FALSE(atTag.scanUpToNextTag(&kind, nullptr));
    EXPECT_EQ(kind, EHTMLEntity_StartTag);
}

TEST(HTMLScanner, Comments)
{
    struct Row { QByteArray text; QByteArray comment; bool terminated; qsizetype stop; };
    // Without a proper end, the comment is cut after the first '>' and "-->" is appended: "<!-- a
    // > b" stops at 8 and gives "<!-- a >-->". With no '>' at all, the rest of the input is taken.
    // "--!>" also counts as a proper end.
    const Row rows[] = {
        {"<!-- a -- b -->x", "<!-- a -- b -->", true, 15},
        {"<!-- a --->x", "<!-- a --->", true, 11},
        {"<!-- a --!>x", "<!-- a --!>", true, 11},
        {"<!-- a > b", "<!-- a >-->", false, 8},
        {"<!-->", "<!-->-->", false, 5},
        {"<!-- a -- b", "<!-- a -- b-->", false, 11},
        {"<!-- a --", "<!---->", false, 9},
        {"<!---->", "<!---->", true, 7},
    };
    for (const Row &row : rows) {
        HTMLScanner scanner(row.text);
        QByteArray comment;
        // Seeded with the opposite of the expected flag, so a call that never writes it fails.
        bool terminated = !row.terminated;
        EXPECT_TRUE(scanner.scanCommentIntoString(&comment, &terminated));
        EXPECT_EQ(comment, row.comment) << row.text.constData();
        EXPECT_EQ(terminated, row.terminated) << row.text.constData();
        EXPECT_EQ(scanner.scanLocation(), row.stop) << row.text.constData();
    }
    HTMLScanner notComment(QByteArray("<!x>"));
    QByteArray comment("stale");
    EXPECT_FALSE(notComment.scanCommentIntoString(&comment));
    // A failed scan resets the string to null and leaves the position alone.
    EXPECT_TRUE(comment.isNull());
    EXPECT_EQ(notComment.scanLocation(), 0);
}

TEST(HTMLScanner, Declarations)
{
    HTMLScanner doctype(QByteArray("<!DOCTYPE html>x"));
    QByteArray contents;
    EXPECT_TRUE(doctype.scanPlingTagContentsIntoString(&contents));
    EXPECT_EQ(contents, "DOCTYPE html");
    EXPECT_EQ(doctype.scanLocation(), 15);

    HTMLScanner empty(QByteArray("<!>"));
    EXPECT_TRUE(empty.scanPlingTagContentsIntoString(&contents));
    // contents still holds the previous doctype here, so this also shows that an empty declaration
    // clears it.
    EXPECT_TRUE(contents.isNull());
    EXPECT_EQ(empty.scanLocation(), 3);

    HTMLScanner open(QByteArray("<!unclosed"));
    EXPECT_TRUE(open.scanPlingTagContentsIntoString(&contents));
    EXPECT_EQ(contents, "unclosed");
    EXPECT_TRUE(open.isAtEnd());

    HTMLScanner none(QByteArray("<p>"));
    EXPECT_FALSE(none.scanPlingTagContentsIntoString(&contents));
}

TEST(HTMLScanner, Tags)
{
    struct Row
    {
        QByteArray text;
        QByteArray name;
        bool end;
        HTMLAttributes attributes;
        qsizetype stop;
    };
    // Tag names come back in upper case and attribute names in lower case, with value case kept
    // and outer whitespace trimmed. The first of two duplicate attributes wins, and an attribute
    // without a value gets its own name as value, unlike alt="" which stays empty. End tags drop
    // attributes. A line break right after a start tag is swallowed, so "<p>\r\nx" stops at 5, but
    // "</p>\nx" stops at 4. A slash belongs to an unquoted value, as in "x/", but is otherwise
    // skipped.
    const Row rows[] = {
        {"<Td ALIGN=Center>", "TD", false, {{"align", "Center"}}, 17},
        {"<a href = ' x.html ' >", "A", false, {{"href", "x.html"}}, 22},
        {"<img alt=\"\">", "IMG", false, {{"alt", ""}}, 12},
        {"<td nowrap>", "TD", false, {{"nowrap", "nowrap"}}, 11},
        {"<a href=>", "A", false, {{"href", "href"}}, 9},
        {"<p class=a class=b>", "P", false, {{"class", "a"}}, 19},
        {"<p CLASS=a class=b>", "P", false, {{"class", "a"}}, 19},
        {"<br/>", "BR", false, {}, 5},
        {"<br />", "BR", false, {}, 6},
        {"<a href=x/>", "A", false, {{"href", "x/"}}, 11},
        {"</b foo=1>", "B", true, {}, 10},
        {"</>", QByteArray(), true, {}, 3},
        {"</ >", QByteArray(), true, {}, 4},
        {"<a / href=x>", "A", false, {{"href", "x"}}, 12},
        {"<p>\r\nx", "P", false, {}, 5},
        {"<p>\n\rx", "P", false, {}, 5},
        {"</p>\nx", "P", true, {}, 4},
        {"<p title='open", "P", false, {{"title", "open"}}, 14},
        {"<p x=\"a\tb \">", "P", false, {{"x", "a\tb"}}, 12},
        {"<?xml version=\"1.0\"?>", "?XML", false, {{"version", "1.0"}, {"?", "?"}}, 21},
    };
    for (const Row &row : rows) {
        HTMLScanner scanner(row.text);
        QByteArray name("stale");
        HTMLAttributes attributes{{"stale", "x"}};
        bool end = !row.end;
        EXPECT_TRUE(scanner.scanElementTagIntoName(&name, &attributes, &end)) << row.text.constData();
        EXPECT_EQ(name, row.name) << row.text.constData();
        EXPECT_EQ(end, row.end) << row.text.constData();
        EXPECT_EQ(attributes, row.attributes) << row.text.constData();
        EXPECT_EQ(scanner.scanLocation(), row.stop) << row.text.constData();
    }
    for (const char *text : {"< b>", "<3>", "x"}) {
        // The extra parentheses are required: without them this line would declare a function
        // taking a parameter named text.
        HTMLScanner scanner((QByteArray(text)));
        QByteArray name;
        bool end = true;
        EXPECT_FALSE(scanner.scanElementTagIntoName(&name, nullptr, &end)) << text;
        // end is reset to false even when no tag is found.
        EXPECT_FALSE(end);
        EXPECT_EQ(scanner.scanLocation(), 0) << text;
    }
}

TEST(HTMLScanner, CharacterSets)
{
    const MQCharacterSet &white = HTMLScanner::characterSet_Whitespace();
    for (char c : {' ', '\t', '\n', '\f', '\r'})
        EXPECT_TRUE(white.contains(c));
    // Vertical tab is excluded, unlike in C's isspace.
    EXPECT_FALSE(white.contains('\v'));
    EXPECT_TRUE(HTMLScanner::characterSet_ElementNameFirst().contains('?'));
    EXPECT_FALSE(HTMLScanner::characterSet_ElementNameFirst().contains('1'));
    for (char c : {'>', '=', '/', ' '})
        EXPECT_FALSE(HTMLScanner::characterSet_ElementNameRest().contains(c));
    EXPECT_TRUE(HTMLScanner::characterSet_ElementNameRest().contains('<'));
    // The cast gives a negative value where char is signed, so bytes above 0x7F must be looked up
    // correctly too.
    EXPECT_TRUE(HTMLScanner::characterSet_ElementNameRest().contains(char(0xE9)));
    EXPECT_TRUE(HTMLScanner::characterSet_AttributeValue().contains('/'));
    EXPECT_FALSE(HTMLScanner::characterSet_AttributeValue().contains('>'));
}

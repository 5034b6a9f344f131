/*
 * Checks the utilities that work on a parsed page: colouring its source, extracting its visible
 * text and writing a copy that carries its own styles, and the text decoder. A test parses HTML
 * into a Page, with a user-agent sheet when styles matter and a null sheet when they do not, then
 * hands the page's tree or parser to a utility and looks at the result. Many tests are tables of
 * input and expected output run through one loop. Expected ids and indexes depend on the exact
 * HTML, so a change to an input usually means counting again.
 */
#include "dom/utilities/DOMTestPage.h"

#include "dom/utilities/DOMTextDecoder.h"
#include "dom/utilities/DOMUtilities.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"

#include <gtest/gtest.h>

using domtest::Page;

namespace {

// Where the string has no colour at the index, the conversion gives an invalid QColor, which a
// test can tell from any real colour.
QColor colourAt(const kit::MutableAttributedString &string, qsizetype index)
{
    return string.attribute(kit::ForegroundColorAttributeName, index).value<QColor>();
}

// The source of a page coloured with a dictionary (null: the default one).
kit::MutableAttributedString coloured(const Page &page, const DOMUtilities::ColorDictionary *colors = nullptr)
{
    // Latin 1 makes exactly one character of each byte, so an index into this string is also an
    // offset into the page's data. A decoding of variable length would shift the colours after the
    // first character of several bytes.
    kit::MutableAttributedString source(QString::fromLatin1(page.parser->data()));
    DOMUtilities::colorizeAttributedString(source, page.tree, colors);
    return source;
}

} // namespace

TEST(DOMUtilities, ColoursEachKindOfRange)
{
    const DOMUtilities::ColorDictionary &colors = DOMUtilities::defaultColorsDictionary();
    const QColor name = colors.value(DOMUtilities::kElementNameColorKey);
    const QColor attributes = colors.value(DOMUtilities::kElementAttributesColorKey);
    //                  0         1         2         3         4         5         6
    //                  0123456789012345678901234567890123456789012345678901234567890123
    const char *html = "<!DOCTYPE html><p class=x>hi<!-- c --></p><script>s()</script>";
    // Colouring works on the source and the tree alone, so the page is left unstyled.
    const Page page(html, nullptr);
    const kit::MutableAttributedString source = coloured(page);
    // Each index picks one character inside a range. In the start tag of P only the name at 16 has
    // the name colour; the bracket at 15 and the attribute at 18 share another. In the end tag, 39
    // is the slash, which is coloured with the name.
    const struct
    {
        qsizetype index;
        QColor expected;
    } rows[] = {
        {2, colors.value(DOMUtilities::kPlingColorKey)},
        {15, attributes},   // "<" of <p class=x>
        {16, name},         // "p"
        {18, attributes},   // "class"
        {26, colors.value(DOMUtilities::kTextColorKey)},
        {31, colors.value(DOMUtilities::kCommentColorKey)},
        {39, name},         // "</p>"
        {51, colors.value(DOMUtilities::kScriptTextColorKey)},
    };
    for (const auto &row : rows)
        EXPECT_EQ(colourAt(source, row.index), row.expected) << "index " << row.index;
}

TEST(DOMUtilities, ColourDictionaryOverridesAndClipping)
{
    // A caller's dictionary maps the element's table name.
    DOMUtilities::ColorDictionary colors = DOMUtilities::defaultColorsDictionary();
    // The entry is for A alone: the b element, for which nothing was inserted here, keeps the
    // general name colour. Both the start tag and the end tag of the link take the new one.
    colors.insert(QStringLiteral("A"), QColor(Qt::red));
    const Page links("<b>x</b><a href=y>z</a>", nullptr);
    const kit::MutableAttributedString source = coloured(links, &colors);
    EXPECT_EQ(colourAt(source, 1), colors.value(DOMUtilities::kElementNameColorKey));   // b
    EXPECT_EQ(colourAt(source, 9), QColor(Qt::red));                                  // a
    EXPECT_EQ(colourAt(source, 20), QColor(Qt::red));                                 // </a>
    EXPECT_EQ(colourAt(source, 11), colors.value(DOMUtilities::kElementAttributesColorKey));

    // IMAGE is an IMG: only three characters take the name colour.
    const Page image("<IMAGE src=x>", nullptr);
    const kit::MutableAttributedString imageSource = coloured(image);
    // The name range covers 1 to 3, the length of IMG and not of the word in the source, so the G
    // at 4 already has the attributes' colour.
    EXPECT_EQ(colourAt(imageSource, 3), colors.value(DOMUtilities::kElementNameColorKey));
    EXPECT_EQ(colourAt(imageSource, 4), colors.value(DOMUtilities::kElementAttributesColorKey));

    // An empty string stays empty; a range past the end is coloured up to the end.
    kit::MutableAttributedString empty;
    DOMUtilities::colorizeAttributedString(empty, image.tree, nullptr);
    EXPECT_TRUE(empty.isEmpty());
    // The tree comes from a source of 13 characters while this string has 4, so the tag's range
    // reaches past the end; index 3 is the last that can be coloured.
    kit::MutableAttributedString shortSource(QStringLiteral("<IMA"));
    DOMUtilities::colorizeAttributedString(shortSource, image.tree, nullptr);
    EXPECT_EQ(colourAt(shortSource, 3), colors.value(DOMUtilities::kElementNameColorKey));
    kit::MutableAttributedString plain(QStringLiteral("abc"));
    // This range starts at 5, beyond the 3 characters, and colours nothing. The next call has a
    // good range but an invalid colour, which sets nothing either.
    DOMUtilities::setColor(QColor(Qt::red), {5, 3}, plain);
    DOMUtilities::setColor(QColor(), {0, 3}, plain);
    EXPECT_FALSE(colourAt(plain, 0).isValid());
}

TEST(DOMUtilities, VisibleText)
{
    const char *noCSS = nullptr;
    const char *ua = domtest::kUserAgentSheet;
    // Without CSS, paragraphs do not break the line ("ab"), while BR and HR do. A break at the
    // start is dropped and two in a row count as one, so "<br>a<br><br>b<hr>" gives "a\nb\n". Runs
    // of white space become one space, across hidden elements too. The row whose sheet only covers
    // p shows the title's text, because nothing there hides it.
    const struct
    {
        const char *html;
        const char *sheet;
        const char *expected;
    } rows[] = {
        {"<p>a</p><p>b</p>", noCSS, "ab"},
        {"<p>a</p> <p>b</p>", noCSS, "a b"},
        {"<p>a</p><p>b</p>", ua, "a\nb"},
        {"<br>a<br><br>b<hr>", noCSS, "a\nb\n"},
        {"long<wbr>word<br>x", noCSS, "longword\nx"},
        {"<title>T</title><script>s</script><style>p{}</style>x", noCSS, "x"},
        {"<title>T</title><p>x</p>", "p { display: block }", "T\nx"},
        {"<title>T</title><p>x</p>", ua, "x"},
        {"<select><option>one<option>two</select>z", noCSS, "z"},
        {"<select><option>one<option>two</select>z", ua, "z"},
        {"<p>a &amp; b&#33;</p>", noCSS, "a & b!"},
        {"<p>  a\r\n\tb  </p>", noCSS, "a b "},
        {"<div>a<span style='display:none'>x</span>b</div>", ua, "ab"},
        // Text after a hidden child of a visible element stays visible.
        {"<div>a <span style='visibility:hidden'>x<b>y</b></span> b</div>", ua, "a b"},
        {"<div style='visibility:hidden'>h<span style='visibility:visible'>v</span>h</div><p>z</p>", ua, "v\nz"},
        {"", noCSS, ""},
    };
    for (const auto &row : rows) {
        const Page page(row.html, row.sheet);
        // The second argument says whether styles count; it follows the sheet, so an unstyled page
        // is never asked for its computed display or visibility.
        EXPECT_EQ(DOMUtilities::fullyDecodedTextFromHTMLParser(page.parser.get(), row.sheet != nullptr),
                  QString::fromLatin1(row.expected))
            << row.html << " / " << (row.sheet ? row.sheet : "no CSS");
    }
    EXPECT_EQ(DOMUtilities::fullyDecodedTextFromHTMLParser(nullptr, true), QString());
}

TEST(DOMUtilities, VisibleTextDecodesInThePageEncoding)
{
    // Bytes that do not decode are read one character per byte, C1 codes as Windows Latin 1.
    const struct
    {
        const char *html;
        const char *expected;   // UTF-8
    } rows[] = {
        {"<p>caf\xC3\xA9</p>", "caf\xC3\xA9"},
        {"<p>caf\xC3\xA9 \x93q\x94</p>", "caf\xC3\x83\xC2\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"},
    };
    for (const auto &row : rows) {
        const Page page(row.html, nullptr);
        // Set before the text is asked for, since the decoding happens in that call.
        page.tree->addStringEncoding(kit::StringEncodingUTF8);
        EXPECT_EQ(DOMUtilities::fullyDecodedTextFromHTMLParser(page.parser.get(), false), QString::fromUtf8(row.expected));
    }
}

// In these rows both conditions are needed: the item is displayed as a block and its list style is
// a number. A disc, or the usual list-item display, gives false.
TEST(DOMUtilities, NumberedBlockListItems)
{
    const struct
    {
        const char *sheet;
        bool expected;
    } rows[] = {
        {"li { display: block; list-style-type: decimal }", true},
        {"li { display: block; list-style-type: disc }", false},
        {"li { display: list-item; list-style-type: decimal }", false},
    };
    for (const auto &row : rows) {
        const Page page("<ol><li>x</ol>", row.sheet);
        EXPECT_EQ(DOMUtilities::webKitWillCrashTryingToCreateAnAttributedStringFromThisTree(page.tree), row.expected)
            << row.sheet;
    }
}

TEST(DOMUtilities, CSSDictionaryAndOriginNotes)
{
    // The CSS text is the key and the selectors are the value, so elements with equal styles end
    // up in one rule.
    DOMUtilities::CSSDictionary css;
    DOMUtilities::addCSSString(QStringLiteral("color:red;"), QStringLiteral("#P_2"), css);
    DOMUtilities::addCSSString(QStringLiteral("color:blue;"), QStringLiteral("#B_3"), css);
    DOMUtilities::addCSSString(QStringLiteral("color:red;"), QStringLiteral("#P_4"), css);
    // The second selector for the same text is appended after a comma; the blue rule added in
    // between is not touched.
    EXPECT_EQ(css.value(QStringLiteral("color:red;")), QStringLiteral("#P_2, #P_4"));
    EXPECT_TRUE(DOMUtilities::stringFromSpecialCSSDictionary(css).contains(
        QStringLiteral("#P_2, #P_4\n{\ncolor:red;\n}\n\n")));
    // The space in front of each note goes with it, but the line breaks between declarations stay.
    EXPECT_EQ(DOMUtilities::stringWithoutAnyCSSOriginStuff(
                  QStringLiteral("a:b; (Origin - User Agent)\nc:d; (Origin - Author)\ne:f; (Origin - User Sheet)"
                                 "\ng:h; (Origin - HTML Attribute)")),
              QStringLiteral("a:b;\nc:d;\ne:f;\ng:h;"));
}

TEST(DOMUtilities, SelfContainedHTMLOfPage)
{
    const Page page("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><html><head><title>T</title></head>"
                    "<body><p class=c style='color:red'>a</p><p>b</p><script>x()</script>"
                    "<select><option>n<option selected>s</select></body></html>");
    // The document type in the copy depends on this, so the checks below would mean nothing for a
    // page in quirks mode.
    ASSERT_FALSE(page.tree->quirksMode());
    const QString html = DOMUtilities::generateSelfContainedHTMLForDocumentTree(page.tree);
    // The copy gets the Transitional type whatever the page declared; this page named a different
    // public identifier.
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"\n"
                                               "        \"http://www.w3.org/TR/html4/loose.dtd\">\n<HTML>\n<HEAD>\n")))
        << qPrintable(html);
    EXPECT_TRUE(html.contains(QStringLiteral("<BODY id='BODY_1'><P id='P_2'>a</P><P id='P_3'>b</P>")));
    EXPECT_FALSE(html.contains(QStringLiteral("class=")));
    EXPECT_FALSE(html.contains(QStringLiteral("x()")));
    // Ids take one running number in document order: BODY 1, the paragraphs 2 and 3, SELECT 4. The
    // script is left out and uses no number, and neither does the unselected option, so the
    // selected one is 5.
    EXPECT_TRUE(html.contains(QStringLiteral("<SELECT id='SELECT_4'><OPTION id='OPTION_5' selected=")));
    EXPECT_FALSE(html.contains(QStringLiteral(">n<")));
    EXPECT_TRUE(html.contains(QStringLiteral("<TITLE>T</TITLE>\n")));
    EXPECT_TRUE(html.contains(QStringLiteral("<STYLE type='text/css' media='all'>\n\n")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</BODY>\n</HTML>")));

    // The two P elements (the first one's inline style is dropped from the
    // copy but counts in its computed CSS) and one shared rule for identical styles.
    const Page same("<body><p>a</p><p>b</p></body>");
    const QString sameHTML = DOMUtilities::generateSelfContainedHTMLForDocumentTree(same.tree);
    // Both paragraphs have the same computed style, so their selectors share a rule instead of
    // each having its own.
    EXPECT_TRUE(sameHTML.contains(QStringLiteral("#P_2, #P_3\n{\n"))) << qPrintable(sameHTML);
    EXPECT_TRUE(sameHTML.startsWith(QStringLiteral("\n<HTML>\n")));   // quirks: no document type

    const Page frames("<frameset><frame src=a></frameset>");
    // A page built from a frameset cannot be copied this way, and the result is a null string, not
    // an empty page.
    EXPECT_TRUE(DOMUtilities::generateSelfContainedHTMLForDocumentTree(frames.tree).isNull());
}

TEST(DOMUtilities, SelfContainedHTMLOfElementInsideTable)
{
    const Page page("<body><table><tbody><tr><td>x<b>y</b></td></tr></tbody></table></body>");
    // The element and what it contains are numbered first, then its ancestors from the inside out:
    // TD 1, B 2, TR 3, TBODY 4, TABLE 5, BODY 6. The ancestors are kept because a cell needs its
    // table around it to be parsed as a cell.
    const QString html = DOMUtilities::generateSelfContainedHTMLForPrunedElement(page.element(EHTMLElement_TD));
    EXPECT_TRUE(html.contains(QStringLiteral("<BODY id='BODY_6'><TABLE id='TABLE_5'><TBODY id='TBODY_4'>"
                                             "<TR id='TR_3'><TD id='TD_1'>x<B id='B_2'>y</B></TD></TR></TBODY>"
                                             "</TABLE></BODY>")))
        << qPrintable(html);
    EXPECT_TRUE(DOMUtilities::generateSelfContainedHTMLForPrunedElement(nullptr).isNull());
}

TEST(DOMUtilities, SelfContainedHTMLCarriesNoScript)
{
    // Values that try to close their quotes, handlers and redirects in HEAD,
    // and CSS text that tries to close the STYLE block.
    const Page page("<html><head>"
                    "<meta http-equiv=Refresh content='0;url=http://elsewhere.example/'>"
                    "<meta name=k content='x\"><script>alert(1)</script>' onload=alert(2)>"
                    "<title>a &lt;b&gt; &amp; c</title><base href='http://h.example/' onclick=alert(3)>"
                    "<style>p { font-family: \"</style><script>alert(4)</script>\" }</style></head>"
                    "<body onload=alert(5)><a href='x\" onmouseover=\"alert(6)' title=\"it's\">l</a>"
                    "<p>&amp; &copy;</p></body></html>");
    const QString html = DOMUtilities::generateSelfContainedHTMLForDocumentTree(page.tree);
    ASSERT_FALSE(html.isEmpty());
    // The word occurs only in the refresh target, so finding it would mean that the META element
    // had been copied.
    EXPECT_FALSE(html.contains(QStringLiteral("elsewhere"), Qt::CaseInsensitive)) << qPrintable(html);
    EXPECT_TRUE(html.contains(QStringLiteral("<TITLE>a &lt;b&gt; &amp; c</TITLE>"))) << qPrintable(html);
    // The quotes inside the value become references, so the text that looks like a handler stays
    // part of the href value.
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"x&quot; onmouseover=&quot;alert(6)\""))) << qPrintable(html);
    EXPECT_TRUE(html.contains(QStringLiteral("title=\"it&#39;s\"")));
    // References in the text are copied as written and neither decoded nor escaped a second time.
    EXPECT_TRUE(html.contains(QStringLiteral("<P id='P_3'>&amp; &copy;</P>")));

    // Read back, the copy holds no script, no handler and no refresh.
    HTMLParser reparsed(html.toLatin1());
    HTMLDocumentTree *tree = reparsed.documentTree();
    int elements = 0;
    for (MQTreeNode *walk = tree->nextDepthFirstNodeWithRoot(tree); walk; walk = walk->nextDepthFirstNodeWithRoot(tree)) {
        auto *node = static_cast<HTMLTreeNode *>(walk);
        if (node->entityKind() != EHTMLEntity_StartTag)
            continue;
        ++elements;
        auto *element = static_cast<HTMLElementNode *>(node);
        EXPECT_NE(element->elementKind(), EHTMLElement_SCRIPT);
        for (const HTMLAttribute &attribute : element->attributes())
            EXPECT_FALSE(attribute.name.startsWith(QStringLiteral("on"))) << qPrintable(attribute.name);
        if (element->elementKind() == EHTMLElement_META) {
            EXPECT_NE(element->lowercaseAttributeForKey(u"http-equiv"), QStringLiteral("refresh"));
        }
    }
    // Keeps the loop from passing merely because it met few or no elements.
    EXPECT_GT(elements, 6);

    // A bare ampersand is escaped, while one that already begins a reference is left alone, so
    // "&amp;" does not turn into "&amp;amp;".
    EXPECT_EQ(DOMUtilities::escapedAttributeValue(QStringLiteral("a&b &amp; &#38; <\"'>")),
              QStringLiteral("a&amp;b &amp; &#38; &lt;&quot;&#39;&gt;"));
}

TEST(DOMUtilities, DeepPagesNeedNoRecursion)
{
    const int depth = 5000;
    QByteArray html("<body>");
    // The spans are never closed, so each is nested in the one before and the text ends up 5000
    // levels deep.
    for (int i = 0; i < depth; ++i)
        html += "<span>";
    html += "x";
    const Page page(html.constData());
    // The page has a single text node, so the first one found is the x, and its parent is the
    // innermost span.
    HTMLTreeNode *deepest = page.entity(EHTMLEntity_Text);
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(DOMUtilities::fullyDecodedTextFromHTMLParser(page.parser.get(), true), QStringLiteral("x"));
    // Numbering starts at the element asked for, so the innermost span is 1 and BODY, the
    // outermost, comes last.
    const QString copy = DOMUtilities::generateSelfContainedHTMLForPrunedElement(
        static_cast<HTMLElementNode *>(deepest->parentNode()));
    EXPECT_TRUE(copy.contains(QStringLiteral("<BODY id='BODY_")));
    EXPECT_TRUE(copy.contains(QStringLiteral("<SPAN id='SPAN_1'>x</SPAN></SPAN>")));
    // The pruned copy keeps all ancestors of the innermost span, and no span has a second child,
    // so both copies must hold the same number of spans.
    EXPECT_EQ(DOMUtilities::generateSelfContainedHTMLForDocumentTree(page.tree).count(QStringLiteral("</SPAN>")),
              copy.count(QStringLiteral("</SPAN>")));
}

TEST(DOMUtilities, HEADOfCopyAddsBaseFromTheTree)
{
    // The tree's base URL is used when the page has no BASE of its own; in the third row the
    // page's element wins. A relative URL adds nothing. Style sheets and links are left out, while
    // the title is kept.
    const struct
    {
        const char *html;
        const char *base;
        const char *expected;
    } rows[] = {
        {"<p>x", "http://a.example/dir/", "<BASE href='http://a.example/dir/'>\n"},
        {"<head><link rel=stylesheet href=s.css><style>p{}</style><title>T</title></head>", nullptr,
         "<TITLE>T</TITLE>\n"},
        {"<head><base href='http://b.example/'></head>", "http://a.example/", "<BASE href=\"http://b.example/\">\n"},
        {"<p>x", "relative/path", ""},
    };
    for (const auto &row : rows) {
        const Page page(row.html, nullptr);
        // Only set when the row gives one; the second row leaves the tree as parsed and expects no
        // BASE element.
        if (row.base)
            page.tree->setBaseURL(QUrl(QString::fromLatin1(row.base)));
        EXPECT_EQ(DOMUtilities::generateSelfContainedHTMLForHEADElementOfDocumentTree(page.tree),
                  QString::fromLatin1(row.expected))
            << row.html;
    }
}

TEST(DOMTextDecoder, BuiltInDecoding)
{
    const DOMTextDecoder &decoder = DOMTextDecoder::builtIn();
    const QString empty;
    const QString spaced = QStringLiteral("x ");
    const QString word = QStringLiteral("x");
    // The string pointed to is the text that the bytes come after. Leading white space is dropped
    // when there is none, or it is empty or ends in a space, and kept as one space after "x".
    // White space at the end always leaves one space in these rows. A no-break space is not
    // folded, and unknown or zero references stay as written.
    const struct
    {
        const char *bytes;
        const QString *following;
        const char16_t *expected;
    } rows[] = {
        {"  a  b  ", nullptr, u"a b "},
        {"  a", &empty, u"a"},
        {"  a", &spaced, u"a"},
        {"  a", &word, u" a"},
        {"&lt;&#65;&#x42;&nbsp;&bogus;&", nullptr, u"<AB\u00A0&bogus;&"},
        {"\x93q\x94", nullptr, u"\u201Cq\u201D"},
        {"&#150;&#0;", nullptr, u"\u2013&#0;"},
    };
    for (const auto &row : rows) {
        const QByteArray data(row.bytes);
        // The range is a start and a length, here the whole of the data.
        EXPECT_EQ(decoder.fullyDecodedTextFromData(data, {0, quint32(data.size())}, kit::StringEncodingWindowsLatin1,
                                                   0, row.following),
                  QString::fromUtf16(row.expected))
            << row.bytes;
    }
    // An empty range, or one that starts beyond the data, gives a null string. A range that starts
    // inside but is too long is cut at the end: from 1 in "abc" that leaves "bc".
    EXPECT_TRUE(decoder.fullyDecodedTextFromData("abc", {1, 0}, kit::StringEncodingUTF8, 0, nullptr).isNull());
    EXPECT_TRUE(decoder.fullyDecodedTextFromData("abc", {9, 2}, kit::StringEncodingUTF8, 0, nullptr).isNull());
    EXPECT_EQ(decoder.fullyDecodedTextFromData("abc", {1, 99}, kit::StringEncodingUTF8, 0, nullptr), QStringLiteral("bc"));
    // Compares addresses: both functions must return the very same object, not merely an equal
    // one.
    EXPECT_EQ(&DOMTextDecoder::shared(), &decoder);
}

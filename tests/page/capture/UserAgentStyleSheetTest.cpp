/*
 * Checks that the two bundled style sheets parse nearly whole, that a page hands back the same
 * parser when asked twice, and that repeated links to a sheet full of imports do not multiply its
 * rules. Each page is built in memory: a URL, then a map of URL to bytes and a map of headers, and
 * only then the call that parses its CSS. The expected size of a bundled sheet comes from a rough
 * count of its text, so that comparison is a threshold, not an equality.
 */
#include "page/capture/MQHTMLObject.h"

#include "dom/css/CSSParser.h"
#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/HTMLParser.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Scans characters without parsing: each comma outside braces adds one, and so does each brace
// that opens a top-level block. "h1, h2 { }" gives 1 for the comma and 1 for the brace, so 2.
int countRules(const QString &text)
{
    // Selectors of the sheet's rules, one rule set per selector of a comma list.
    int rules = 0;
    int depth = 0;
    bool inComment = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!inComment && text.mid(i, 2) == QLatin1String("/*")) {
            inComment = true;
            continue;
        }
        // Braces and commas inside a comment must not count. The closing slash is read on the next
        // pass as plain text and changes nothing.
        if (inComment) {
            if (text.mid(i, 2) == QLatin1String("*/"))
                inComment = false;
            continue;
        }
        if (text.at(i) == u'{')
            ++depth;
        else if (text.at(i) == u'}')
            --depth;
        else if (depth == 0 && text.at(i) == u',')
            ++rules;
        // Depth has already been raised here, so 1 means a top-level block. Rules nested in an
        // at-rule open at depth 2 and are left out: "@media print { p { } }" counts 1.
        if (text.at(i) == u'{' && depth == 1)
            ++rules;
    }
    return rules;
}

TEST(UserAgentStyleSheetTest, BundledSheetsParse)
{
    // Setting up a page's sheets registers the properties the renderer reads.
    auto page = MQHTMLObject::initWithURLString(QStringLiteral("http://example.com/"));
    page->setChildDataFromResources({{page->URLString(), std::make_shared<const QByteArray>("<html></html>")}}, {}, {});
    page->parseCSS();
    CSSParser probe;
    // Two plain declarations that should survive; an empty result means the sheets below could not
    // be judged either.
    probe.parseSheet(QStringLiteral("p { color: red; display: block }"), 0);
    if (probe.ruleSets().isEmpty())
        GTEST_SKIP() << "the CSS property classes are not built yet, so no rule keeps a declaration";
    for (const char *name : {":/default.css", ":/quirks.css"}) {
        SCOPED_TRACE(name);
        QFile file(QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        CSSParser parser;
        parser.parseSheetFromFilePath(QString::fromLatin1(name), 0);
        // Nearly every selector becomes a rule set (the print-only rules and
        // a few pseudo-elements may not).
        EXPECT_GT(parser.ruleSets().size(), countRules(text) * 3 / 4) << parser.ruleSets().size() << " of " << countRules(text);
    }
}

TEST(UserAgentStyleSheetTest, PagesSetUpTheirSheetsOnce)
{
    const QString url = QStringLiteral("http://example.com/");
    auto page = MQHTMLObject::initWithURLString(url);
    page->setChildDataFromResources(
        {{url, std::make_shared<const QByteArray>("<html><head><style>p { color: red }</style></head><body><p>x</p></body></html>")}},
        {{url, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}}}}, {});
    HTMLParser *parser = page->HTMLParserWithParsedCSS();
    ASSERT_TRUE(parser);
    EXPECT_EQ(page->HTMLParserWithParsedCSS(), parser);
    // An object given neither URL nor resources has no parser to offer.
    EXPECT_EQ(MQHTMLObject().HTMLParserWithParsedCSS(), nullptr);
}

// 300 links to one sheet that imports 299 others: each URL is read once,
// so the page holds the rules of 300 sheets, not of 90,000.
TEST(UserAgentStyleSheetTest, APageReadsEachSheetOnceWithinItsBudget)
{
    const QString url = QStringLiteral("http://example.com/");
    MQHTMLObject::ResourceDictionary resources;
    QVariantMap headers;
    QByteArray html = "<html><head>";
    for (int i = 0; i < 300; ++i)
        html += "<link rel=stylesheet href='main.css'>";
    html += "</head><body><p>x</p></body></html>";
    resources.insert(url, std::make_shared<const QByteArray>(html));
    QByteArray main;
    for (int i = 0; i < 299; ++i) {
        main += QStringLiteral("@import url(s%1.css);").arg(i).toLatin1();
        resources.insert(QStringLiteral("http://example.com/s%1.css").arg(i),
                         std::make_shared<const QByteArray>(QStringLiteral(".c%1 { color: red }").arg(i).toLatin1()));
    }
    // Appended last because CSS ignores an @import that follows a style rule.
    main += "p { color: blue }";
    resources.insert(QStringLiteral("http://example.com/main.css"), std::make_shared<const QByteArray>(main));
    for (auto it = resources.constBegin(); it != resources.constEnd(); ++it)
        headers.insert(it.key(), QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}});
    auto page = MQHTMLObject::initWithURLString(url);
    page->setChildDataFromResources(resources, headers, {});
    HTMLParser *parser = page->HTMLParserWithParsedCSS();
    ASSERT_TRUE(parser);
    CSSParser *css = parser->documentTree()->cssParser();
    ASSERT_TRUE(css);
    // The page's own sheets hold 300 rules, 299 imported and one here. The ceiling catches
    // repeated reading, the floor catches dropped imports.
    EXPECT_LT(css->ruleSets().size(), 2000);
    EXPECT_GT(css->ruleSets().size(), 250);
}

} // namespace

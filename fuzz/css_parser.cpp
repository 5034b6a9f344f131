// Feeds arbitrary bytes to the CSS engine: as a style sheet (decoded as the
// parser decodes sheets, with its imports answered from the same bytes), as a
// "style" attribute, and to the value scanners; then matches every selector
// read against every element of a small fixed page. Crashes, hangs and
// sanitizer reports are the findings; results are not checked.

#include "dom/css/CSSParser.h"
#include "dom/css/CSSScanner.h"
#include "dom/html/HTMLParser.h"
#include "dom/tree/MQTreeEnumerator.h"

#include <QByteArray>
#include <QUrl>

#include <cstddef>
#include <cstdint>

namespace {

// Every sheet the parser asks for is the input again, so @import chains run
// as far as the parser lets them.
class EchoDelegate : public CSSParserDelegate
{
public:
    explicit EchoDelegate(const QByteArray &data) : mData(data) {}
    QByteArray dataForCSSFromURL(const QUrl &) override { return mData; }

private:
    QByteArray mData;
};

const char kPage[] =
    "<html><head><title>t</title></head><body class='main nav'>"
    "<div id=main><ul><li><a href='x'>a</a><li><p lang=en-US>p<b>b</b></p></ul>"
    "<h1>h</h1>text<p class=\"a b\">q</p><table><tr><td>c</td></tr></table></div>"
    "<form><input type=text name=n></form></body></html>";

void scanValues(const QString &text)
{
    CSSScanner scanner(text);
    while (!scanner.isAtEnd()) {
        const qsizetype start = scanner.scanLocation();
        SCSSNumber number;
        SCSSRGBColor color;
        QString out;
        scanner.skipWhitespace();
        if (!scanner.scanPercentageOrLength(&number) && !scanner.scan_color_IntoRGB(&color)
            && !scanner.scan_uri(&out) && !scanner.scan_important() && !scanner.scanStringIntoString(&out)
            && !scanner.scan_selector(&out)) {
            scanner.scan_nestableSectionUpToSet(&CSSScanner::characterSet_property_Terminators(), &out);
        }
        if (scanner.scanLocation() == start)
            scanner.skipCharacter();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    static HTMLParser page{QByteArray(kPage)};
    static HTMLDocumentTree *tree = page.documentTree();

    EchoDelegate delegate(bytes);
    CSSParser parser;
    parser.setDelegate(&delegate);
    parser.parseSheetFromURL(QUrl(QStringLiteral("http://example.com/a.css")), 3);
    const QString text = CSSParser::decodeSheetData(bytes);
    parser.parseSheet(text, 0);
    parser.parseInlineRuleSetForProperties(text, QUrl(QStringLiteral("http://example.com/")));
    (void)parser.description();

    MQTreeEnumerator walk(tree, MQTreeNode::DepthFirst);
    while (MQTreeNode *node = walk.nextObject()) {
        auto *element = static_cast<HTMLTreeNode *>(node);
        if (element->entityKind() != EHTMLEntity_StartTag)
            continue;
        for (const CSSRuleSetRef &ruleSet : parser.ruleSets())
            (void)ruleSet->selector().matchesForElement(static_cast<HTMLElementNode *>(element));
    }

    scanValues(text);
    return 0;
}

// Styles a small fixed page with an arbitrary style sheet: the bytes are read
// as a user-agent and as an author sheet, and as the "style" attribute of one
// element; every element is then asked for its explicit and computed
// properties, which are described. Runs of like siblings share their styles
// where the sheet lets them. The text is also offered as the value of
// every registered property and shorthand. Crashes, hangs and sanitizer
// reports are the findings; results are not checked.

#include "dom/css/CSSParser.h"
#include "dom/css/CSSProperty.h"
#include "dom/css/properties/CSSPropertyFamilies.h"
#include "dom/html/HTMLParser.h"
#include "dom/style/HTMLElementStyles.h"
#include "dom/tree/MQTreeEnumerator.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

const char kPage[] =
    "<html><head><title>t</title></head><body class='main nav' bgcolor=red text=blue>"
    "<div id=main align=center dir=rtl><ul type=square><li><a href='x'>a</a><li type=I><p>p<b>b</b></p></ul>"
    "<h1 align=right>h</h1>text<p class=\"a b\">q<font color=green face='A, B' size=+2>f</font></p>"
    "<table border=2 cellpadding=3 cellspacing=4 bordercolor=red width=50% background=t.png>"
    "<tr bgcolor=#00f><td align=left height=20>c</td><th>d</th></tr></table>"
    "<img src=i.png align=left width=10 height=20><ol type=a><li>x<li>y<li class=k>z<li class=k>w</ol></div>"
    "<p class=\"a b\" title=t>r</p><p class=\"a b\" title=u>s</p><dl><dt>t<dd>u<dt>v<dd>w</dl>"
    "<form><input type=text name=n></form></body></html>";

const QStringList &allNames()
{
    static const QStringList names = [] {
        registerCSSPropertyFamilyNames();
        QStringList list = CSSProperty::registeredPropertyClasses()->keys();
        for (const char *shorthand : {"margin", "padding", "background", "font", "list-style", "border", "border-top",
                                      "border-right", "border-bottom", "border-left", "border-color", "border-style",
                                      "border-width"})
            list << QString::fromLatin1(shorthand);
        list.sort();
        return list;
    }();
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = CSSParser::decodeSheetData(bytes);
    const QStringList &names = allNames();

    // A fresh page each time: element styles are worked out once per page.
    QByteArray page(kPage);
    page.replace("<li type=I>", "<li type=I style=\"" + text.toUtf8().replace('"', ' ') + "\">");
    HTMLParser html(page);
    HTMLDocumentTree *tree = html.documentTree();
    CSSParser *parser = tree->cssParser();
    CSSParser own;
    if (!parser) {
        parser = &own;
        HTMLElementStyles::setCSSParserForDocumentTree(tree, parser);
    }
    parser->parseSheet(text, 0);
    parser->parseSheet(QStringLiteral("HTML {-marlquist-default-font-size:16px;}"), 0);
    parser->parseSheet(text, 3);

    MQTreeEnumerator walk(tree, MQTreeNode::DepthFirst);
    while (MQTreeNode *node = walk.nextObject()) {
        auto *element = static_cast<HTMLTreeNode *>(node);
        if (element->entityKind() != EHTMLEntity_StartTag)
            continue;
        const auto *htmlElement = static_cast<const HTMLElementNode *>(element);
        if (const CSSPropertyDictionaryRef explicitProperties = HTMLElementStyles::explicitCSSProperties(htmlElement))
            (void)explicitProperties->description();
        if (const CSSPropertyDictionaryRef computed = HTMLElementStyles::computedCSSProperties(htmlElement)) {
            for (const CSSPropertyRef &property : *computed)
                (void)property->description();
        }
    }

    // Every class's own reading of the text as a value.
    if (text.size() <= 512) {
        for (const QString &name : names) {
            if (const auto longhands = CSSProperty::longhandPropertiesForProperty(name, text, 3)) {
                for (const CSSPropertyRef &property : *longhands)
                    (void)property->description();
            }
        }
    }
    return 0;
}

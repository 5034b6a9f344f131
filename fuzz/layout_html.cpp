// Fuzzes the layout: any bytes (up to 32 KB) as a captured HTML page,
// rendered and laid out on small pages, so that pagination, column widths
// and text flow meet pages, tables and floats of every shape. Invariants:
// every element placed on a page lies inside the page's content area (bar
// an element taller than a page, which overflows an empty page of its own);
// the text the elements show is the root table's text, none lost or
// repeated.

#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFPage.h"
#include "layout/pages/PFRootTable.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"
#include "kit/text/TextStorage.h"
#include "page/capture/MQHTMLObject.h"
#include "page/capture/PFSharedDataController.h"
#include "page/render/MQHTMLRenderer.h"
#include "page/table/MQTableObject.h"

#include <QApplication>
#include <QHash>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "layout_html: %s\n", what);
        std::abort();
    }
}

// The characters that are text: no white space, no attachment or
// zero-width markers (nested tables stand in the text on them).
QString inkOf(const QString &text)
{
    QString ink;
    ink.reserve(text.size());
    for (QChar c : text) {
        if (c.isSpace() || c == QChar(0x200B) || c == QChar(0xFFFC) || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format)
            continue;
        ink += c;
    }
    return ink;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 32 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString url = QStringLiteral("http://fuzz.example/page.html");
    const QVariantMap html{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}};
    auto page = MQHTMLObject::initWithURLString(url);
    page->setChildDataFromResources({{url, std::make_shared<const QByteArray>(bytes)}}, {{url, html}}, {});
    auto renderer = MQHTMLRenderer::rendererWithHTML(page);
    if (!renderer)
        return 0;
    renderer->setSharedDataController(std::make_shared<PFSharedDataController>());
    const MQTableObjectRef rendered = renderer->bodyTableObject();
    if (!rendered)
        return 0;

    // Small pages, so that a short input already runs over several.
    PFLayoutController controller;
    controller.setPaperSize(QSizeF(300, 260));
    PFRootTableRef table = controller.insertTable(*rendered, 0);
    if (!table)
        return 0;
    controller.relayOutRootTablesNeedingDisplay();

    const QRectF area = controller.contentAreaMax();
    for (PFPage *paper : controller.activePages()) {
        for (Element *element : paper->elementsOnPage()) {
            const QRectF frame = MQParentView::frameOfView(element->elementItem());
            if (frame.height() > area.height())
                continue;
            check(frame.top() >= area.top() - 0.5, "an element starts above its page's content area");
            check(frame.bottom() <= area.bottom() + 0.5, "an element ends below its page's content area");
        }
    }

    // Each text content's elements come in the order of its text, without
    // overlap, and what lies between two of them is no ink (an element of
    // height 0 is not in the flow). A floated table's elements come before
    // the element that holds its anchor, while the table's text follows
    // all of the plain text: across contents the characters are compared
    // as multisets.
    QString shown;
    QHash<PFTextContent *, qsizetype> shownUpTo;
    for (PFTextElement *element : table->flattenElementsIncludingInactive_p(false)) {
        PFTextContent *content = element->hostTextContent();
        check(content != nullptr, "a text element without its text");
        const kit::Range range = element->textRange();
        const QString &text = content->textStorage()->string();
        check(range.location >= 0 && range.location + range.length <= text.size(), "a text element shows characters its text does not have");
        const qsizetype from = shownUpTo.value(content, 0);
        check(range.location >= from, "a text element repeats or goes back in its text");
        check(inkOf(text.mid(from, range.location - from)).isEmpty(), "text between two elements of one content is not shown");
        if (range.length > 0)
            shownUpTo[content] = range.end();
        shown += text.mid(range.location, range.length);
    }
    for (auto it = shownUpTo.constBegin(); it != shownUpTo.constEnd(); ++it) {
        const QString &text = it.key()->textStorage()->string();
        check(inkOf(text.mid(it.value())).isEmpty(), "the end of a text is not shown");
    }
    QString shownInk = inkOf(shown);
    QString tableInk = inkOf(table->PFTableContent::contentString_p());
    std::sort(shownInk.begin(), shownInk.end());
    std::sort(tableInk.begin(), tableInk.end());
    check(shownInk == tableInk, "the text elements do not show the root table's text");
    return 0;
}

// Not a measurement: the digests of what laying the corpus out decides, so
// that a change made for speed can show it left the layout alone.
//
//     PF_LAYOUT_PAGES=200 build/bench/bench_layout_digest
//
// Lays the corpus out as BM_LayoutPages does (one document, letter paper)
// and prints one FNV-1a digest and a count for each of:
//   lines  - every laid-out line of every text element: its rectangle and
//            used rectangle in scene coordinates (exact float bits), its
//            glyph range and baseline;
//   widths - every text content's minimum and maximum width (float bits),
//            a maximum never needed by the layout measured after it;
//   items  - every scene item: its class and scene bounding rectangle;
//   pages  - the paper pages, with each page's scene rectangle.
// The records of each kind are sorted before they are digested, so the
// order in which items were made or stacked does not count; "items" changes
// when the item structure changes even where the layout does not, "lines"
// and "widths" only when what the reader sees moves.

#include "kit/text/LayoutManager.h"
#include "kit/text/TextContainer.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFPage.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"

#include "support/RenderedCorpus.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <typeinfo>
#include <vector>

namespace {

constexpr double kUnitsPerPoint = 116.0 / 72.0;

class Records
{
public:
    void add(const QByteArray &record) { records_m.push_back(record); }

    QByteArray digest()
    {
        std::sort(records_m.begin(), records_m.end());
        quint64 hash = 1469598103934665603ULL;
        for (const QByteArray &record : records_m) {
            for (const char c : record) {
                hash ^= quint8(c);
                hash *= 1099511628211ULL;
            }
            hash ^= 0xff;
            hash *= 1099511628211ULL;
        }
        return QByteArray::number(hash, 16).rightJustified(16, '0');
    }

    size_t count() const { return records_m.size(); }

private:
    std::vector<QByteArray> records_m;
};

QByteArray bits(float value)
{
    quint32 word = 0;
    std::memcpy(&word, &value, sizeof word);
    return QByteArray::number(word, 16);
}

QByteArray rectBits(const QRectF &rect)
{
    return bits(float(rect.x())) + ',' + bits(float(rect.y())) + ',' + bits(float(rect.width())) + ','
        + bits(float(rect.height()));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto &corpus = pfbench::renderedCorpus();
    if (corpus.empty()) {
        std::fprintf(stderr, "no corpus: run scripts/setup or set PF_HTML_CORPUS\n");
        return 1;
    }
    PFLayoutController controller;
    controller.setPaperSize(QSizeF(612 * kUnitsPerPoint, 792 * kUnitsPerPoint));
    for (const auto &page : corpus)
        controller.insertTable(*page.table, PFLayout::NotFound_k);
    controller.relayOutRootTablesNeedingDisplay();

    Records lines, widths, items, pages;
    std::set<PFTextContent *> contents;
    for (QGraphicsItem *item : controller.scene()->items()) {
        items.add(QByteArray(typeid(*item).name()) + ' ' + rectBits(item->sceneBoundingRect()));
        auto *element = dynamic_cast<PFTextElement *>(item);
        if (!element)
            continue;
        if (PFTextContent *content = element->hostTextContent())
            contents.insert(content);
        kit::LayoutManager *manager = element->layoutManager();
        if (!manager || !element->textContainer())
            continue;
        for (const kit::LineFragment &line : manager->lineFragmentsForTextContainer(element->textContainer())) {
            lines.add(rectBits(element->mapRectToScene(line.rect)) + ' ' + rectBits(element->mapRectToScene(line.usedRect))
                      + ' ' + QByteArray::number(line.glyphRange.location) + '+'
                      + QByteArray::number(line.glyphRange.length) + ' ' + bits(float(line.baselineOffset)));
        }
    }
    // (A text whose table never needed its minimum or maximum width is
    // measured here.)
    for (PFTextContent *content : contents)
        widths.add(bits(content->minimumWidthAsMeasured()) + ' ' + bits(content->maximumWidthAsMeasured()));
    for (int i = 0; i < controller.numberOfPages(); ++i) {
        if (PFPage *page = controller.pageAtIndex(i))
            pages.add(QByteArray::number(i) + ' ' + rectBits(page->sceneBoundingRect()));
    }

    std::printf("html pages %zu\n", corpus.size());
    std::printf("lines  %s %zu\n", lines.digest().constData(), lines.count());
    std::printf("widths %s %zu\n", widths.digest().constData(), widths.count());
    std::printf("items  %s %zu\n", items.digest().constData(), items.count());
    std::printf("pages  %s %zu\n", pages.digest().constData(), pages.count());
    return 0;
}

// Column widths of tables made from rendered pages: the page's own widths
// reach the columns through the renderer's table, the cells and their text.

#include "dom/html/HTMLParser.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/table/PFCellData.h"
#include "layout/table/PFColumnWidthData.h"
#include "page/capture/MQHTMLObject.h"
#include "page/render/MQHTMLRenderer.h"
#include "page/table/MQTableAttributes.h"

#include <gtest/gtest.h>

namespace {

const QString kPageURL = QStringLiteral("http://test.example/widths.html");

MQTableObjectRef render(const QByteArray &html)
{
    auto page = MQHTMLObject::initWithURLString(kPageURL);
    page->setChildDataFromResources({{kPageURL, std::make_shared<const QByteArray>(html)}},
                                    {{kPageURL, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}}}},
                                    {});
    auto renderer = MQHTMLRenderer::rendererWithHTML(page);
    renderer->setSharedDataController(std::make_shared<PFSharedDataController>());
    return renderer->bodyTableObject();
}

// The first table of two columns or more nested in the table's cells, at
// any depth (the renderer may wrap the page's table in tables of its own).
PFTableContent *pageTable(PFTableContent &table, QList<PFTableContent *> *path)
{
    for (PFCellData *cell : table.arrayOfAllCells()) {
        for (PFTableContent *nested : cell->arrayOfTableContentInCell()) {
            path->append(nested);
            if (nested->numberOfColumns() >= 2)
                return nested;
            if (PFTableContent *found = pageTable(*nested, path))
                return found;
            path->removeLast();
        }
    }
    return nullptr;
}

} // namespace

TEST(PFTableWidthsFromPages, PageWidthsReachTheColumns)
{
    struct Case
    {
        const char *name;
        QByteArray html;
        float tableWidth;
        QList<float> values;
    };
    const Case cases[] = {
        {"points table, one points cell",
         "<table width=400 cellspacing=0 cellpadding=0 border=0><tr><td width=100>alpha</td><td>beta</td></tr></table>",
         400,
         {100, 300}},
        {"percent table",
         "<table width=\"50%\" cellspacing=0 cellpadding=0 border=0><tr><td>alpha</td><td>beta</td></tr></table>",
         -1, // half the root cell's width
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PFLayoutController layout;
        layout.setPaperSize(QSizeF(900, 1200));
        const MQTableObjectRef body = render(c.html);
        ASSERT_TRUE(body);
        auto root = PFRootTable::makeTableFromTableObject(*body, &layout);
        ASSERT_TRUE(root);
        // Tables settle their widths from the outside in, as their display
        // starts.
        QList<PFTableContent *> path;
        PFTableContent *table = pageTable(*root, &path);
        ASSERT_NE(table, nullptr);
        for (PFTableContent *outer : path.mid(0, path.size() - 1))
            outer->setColumnWidth();
        ASSERT_EQ(table->stateOfColumnWidthReset(), 3);
        table->setColumnWidth();
        EXPECT_EQ(table->stateOfColumnWidthReset(), 0);
        QList<float> values;
        for (int column = 1; column <= table->numberOfColumns(); ++column)
            values.append(table->columnWidthDataForColumn(column)->value());
        if (c.tableWidth > 0) {
            EXPECT_EQ(table->tableWidth(), c.tableWidth);
            EXPECT_EQ(values, c.values);
        } else {
            PFTableContent *holder = path.size() > 1 ? path.at(path.size() - 2) : root.get();
            const float half = holder->maximumContentWidthForColumnRange(kit::Range(0, 1)) / 2;
            EXPECT_NEAR(table->tableWidth(), half, 1.0f);
            ASSERT_EQ(values.size(), 2);
            EXPECT_NEAR(values[0] + values[1], half, 1.0f);
        }
    }
}

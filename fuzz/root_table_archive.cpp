// Fuzzes the layout's table archive: any bytes decoded as a root table with
// its cells, column records, text contents and nested tables (or, for an
// archive of a plain table, as that table). A table that decodes must be
// sound (each grid position holds a cell that covers it, rows as long as
// the column list, nesting within the limit, every content held by its own
// cell), must walk, copy and archive again, and its archive must decode to
// a table of the same text. A root table is then laid out on small pages:
// its text elements show ranges of their texts.

#include "kit/archive/KeyedArchiver.h"
#include "kit/text/TextStorage.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/table/PFCellData.h"
#include "layout/table/PFColumnWidthData.h"
#include "layout/table/PFTableContent.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Aborts, naming the broken invariant.
#define check(condition) checkAt((condition), #condition)

void checkAt(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "root_table_archive: %s\n", what);
        std::abort();
    }
}

// A decoded cell holds at least one content; a copy leaves inactive ones
// out and may hold none.
void checkTable(PFTableContent &table, int depth, bool decoded)
{
    check(depth <= PFTableContent::kMaxTableNesting);
    const qsizetype columns = table.numberOfColumns();
    for (qsizetype r = 0; r < table.numberOfRows(); ++r) {
        const PFTableContent::Row &row = table.arrayOfRows()[r];
        check(row.size() == columns);
        for (qsizetype c = 0; c < columns; ++c) {
            PFCellData *cell = row[c].get();
            check(cell && cell->containingTable() == &table);
            const PFCellTableCoordinates at = cell->cellTableCoordinates();
            check(at.x <= c && c < qint64(at.x) + at.width && at.y <= r && r < qint64(at.y) + at.height);
            if (at.x != c || at.y != r)
                continue;
            check(!decoded || cell->numberOfContent() >= 1);
            for (const PFContentRef &content : cell->arrayOfContent()) {
                check(content->container_p() == cell);
                if (auto *nested = dynamic_cast<PFTableContent *>(content.get()))
                    checkTable(*nested, depth + 1, decoded);
            }
        }
    }
}

// Whether every content of the table and its nested tables takes part in
// the flow (an inactive one archives as nothing).
bool allActive(const PFTableContent &table)
{
    for (const PFTableContent::Row &row : table.arrayOfRows()) {
        for (const PFCellDataRef &cell : row) {
            for (const PFContentRef &content : cell->arrayOfContent()) {
                if (!content->isFlowActive_p())
                    return false;
                if (auto *nested = dynamic_cast<PFTableContent *>(content.get()); nested && !allActive(*nested))
                    return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A hostile archive lays out into cells too small for their text, and
    // the layout says so as a warning: expected here, and thousands of lines
    // a minute. Critical messages still show.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::shared_ptr<PFRootTable> root = PFRootTable::rootTableFromArchive(bytes);
    const PFTableContentRef table = root ? PFTableContentRef(root) : PFTableContent::tableFromArchive(bytes);
    if (!table)
        return 0;
    checkTable(*table, 1, true);
    const QString text = table->contentString_p();
    table->lengthOfContent_p();
    table->flattenElementsIncludingInactive_p(true);
    const std::unique_ptr<PFTableContent> copy = table->copyTable();
    checkTable(*copy, 1, false);

    QString error;
    const QByteArray again = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(table), &error);
    check(!again.isEmpty());
    const PFTableContentRef reread = PFTableContent::tableFromArchive(again, &error);
    check(reread != nullptr);
    if (allActive(*table))
        check(reread->contentString_p() == text);
    if (!root)
        return 0;

    // Small pages, so that a short text already runs over several.
    PFLayoutController controller;
    controller.setPaperSize(QSizeF(300, 260));
    controller.insertRootTable(root, 0);
    controller.relayOutRootTablesNeedingDisplay();
    for (PFTextElement *element : root->flattenElementsIncludingInactive_p(true)) {
        PFTextContent *content = element->hostTextContent();
        check(content != nullptr);
        const kit::Range range = element->textRange();
        check(range.location >= 0 && range.location + range.length <= content->textStorage()->length());
    }
    return 0;
}

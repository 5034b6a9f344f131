/*
 * Checks how a PFTableContent is built, copied, archived, read back and displayed, with each test
 * making its own tables. Most tests start from a renderer table described cell by cell, turn it
 * into a layout table with makeTableFromTableObject, and compare the result or what copyTable and
 * an archive round trip give back. The decoding tests take another path: they write archive
 * records by hand, so the reader can be given grids that contradict themselves. Cell identity is
 * central, since a spanning cell has to be one object at each position it covers, and the sharing
 * helper turns that identity into a short string. The last tests deal with slices, inactive
 * content, and the mark that tells whether a tree of nested tables may hold row states.
 */
#include "layout/table/PFTableContent.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/text/TextArchiving.h"
#include "layout/elements/PFTableElement.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/table/PFCellData.h"
#include "layout/table/PFColumnWidthData.h"
#include "layout/text/PFTextContent.h"
#include "page/table/MQTableObject.h"

#include "TableTestSupport.h"

#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using PFLayout::Unset_k;
using tabletest::fakeContent;
using tabletest::handCell;
using tabletest::handTable;
using tabletest::HandArchived;
using tabletest::HandArchivedRef;
using tabletest::tableOf;

namespace {

// The cell objects of the grid as letters, one per distinct cell in order
// of first appearance: "a a b|c c b".
QString sharing(const PFTableContent &table)
{
    // Keyed by address, not by value: two cells with equal text and coordinates still get
    // different letters, so the string shows which positions hold the same object.
    QHash<const PFCellData *, QChar> names;
    QStringList rows;
    for (const PFTableContent::Row &row : table.arrayOfRows()) {
        QStringList letters;
        for (const PFCellDataRef &cell : row) {
            // The letter comes from the number of names known before the insertion, so the first
            // new cell gets 'a' and the next 'b'. A cell met again keeps its first letter, which
            // is how a span shows up as a repeated letter.
            if (!names.contains(cell.get()))
                names.insert(cell.get(), QChar(char16_t(u'a' + names.size())));
            letters << names.value(cell.get());
        }
        rows << letters.join(u' ');
    }
    return rows.join(u'|');
}

// Writes the table to archive bytes and reads a new table from them. The caller keeps ownership of
// the original and can compare both afterwards; on failure the result is null and the reason is in
// `error`, if one was passed.
PFTableContentRef roundTrip(const PFTableContent &table, QString *error = nullptr)
{
    // The archiver wants a shared pointer, but the table may live on the stack or belong to
    // another pointer. The empty deleter lends it out without taking ownership; with the default
    // deleter the table would be destroyed here and again by its owner.
    const QByteArray data = kit::KeyedArchiver::archivedDataWithRootObject(
        kit::variantFromArchivable(std::const_pointer_cast<PFTableContent>(
            std::shared_ptr<const PFTableContent>(&table, [](const PFTableContent *) {}))));
    return PFTableContent::tableFromArchive(data, error);
}

// Uses the same reader as roundTrip but starts from records written by hand, so a test can present
// a short row or an infinite width without first having to build such a table.
PFTableContentRef fromHand(const HandArchivedRef &root, QString *error)
{
    return PFTableContent::tableFromArchive(tabletest::archiveOf(root), error);
}

// A table of one cell holding `table` as its only content, `depth` tables deep.
HandArchivedRef nestedHand(int depth)
{
    // Builds from the inside out: the innermost table comes first and each pass wraps it in one
    // more. The loop starts at 1 because that table already counts, so a depth of 3 makes two
    // passes and gives three tables.
    HandArchivedRef table = handTable({{handCell(0, 0)}}, 1);
    for (int level = 1; level < depth; ++level)
        table = handTable({{handCell(0, 0, 1, 1, {tabletest::archived(table)})}}, 1);
    return table;
}

// A table whose slice lists a test may fill.
class SliceTable : public PFTableContent
{
public:
    // The using declarations make the two slice lists public here, so a test can fill them
    // directly without running a layout. Whatever a test puts in must respect the table's
    // ownership of its slices, since the table deletes those in arrayOfTableElements_m.
    SliceTable(int columns, int rows) : PFTableContent(columns, rows, nullptr) {}
    using PFTableContent::arrayOfTableElements_m;
    using PFTableContent::arrayOfUnusedTableElements_m;
};

} // namespace

TEST(PFTableContent, SpanningCellsAreOneObjectAtEveryPositionTheyCover)
{
    // Each entry reads column, row, row span, column span, text. The spans are in the opposite
    // order to PFCellTableCoordinates, which has x, y, width, height: "wide" with 1, 2 here
    // becomes width 2, height 1 below.
    const auto source = tableOf({{0, 0, 1, 2, "wide"}, {2, 0, 2, 1, "tall"}, {0, 1, 1, 1, "c"}, {1, 1, 1, 1, "d"}});
    const auto table = PFTableContent::makeTableFromTableObject(*source, nullptr);
    ASSERT_EQ(table->numberOfRows(), 2);
    ASSERT_EQ(table->numberOfColumns(), 3);
    // "wide" is the a at the first two positions of row one, and "tall" is the b that ends both
    // rows. A cell made anew for each covered position would give a b c in the first row instead.
    EXPECT_EQ(sharing(*table), QStringLiteral("a a b|c d b"));
    const PFCellData &wide = *table->arrayOfRows()[0][0];
    EXPECT_EQ(wide.cellTableCoordinates(), (PFCellTableCoordinates{0, 0, 2, 1}));
    EXPECT_EQ(table->arrayOfRows()[0][2]->cellTableCoordinates(), (PFCellTableCoordinates{2, 0, 1, 2}));
    // Its content was built once, at its origin.
    ASSERT_EQ(wide.numberOfContent(), 1);
    // The cell's text ends with a line break that the source did not have. Content built again for
    // the second covered position would repeat the word, and the count above would be 2.
    EXPECT_EQ(wide.contentString(), QStringLiteral("wide\n"));
    for (const PFTableContent::Row &row : table->arrayOfRows()) {
        for (const PFCellDataRef &cell : row)
            EXPECT_EQ(cell->containingTable(), table.get());
    }
}

TEST(PFTableContent, ValuesFromTheRendererTable)
{
    auto source = tableOf({{0, 0, 1, 1, "a"}, {1, 0, 1, 1, "b"}});
    // A negative border from the renderer has to arrive as 0, while the positive padding and
    // spacing pass through unchanged.
    source->setBorderSize(-3);
    source->setCellPadding(4);
    source->setCellSpacing(2);
    source->setDesiredWidth(80);
    source->setWidthSizeType(2);
    source->setBorderColor(Qt::blue);
    MQTableCell *first = source->cellAtColumnIndex(0, 0);
    // -1001 is the unset marker. It must not reach the layout cell as an alignment, so it is
    // turned into 0, whereas the explicit 2 of the second cell is kept.
    first->setContentVerticalAlignment(-1001);
    first->setBackgroundColor(Qt::green);
    MQTableCell *second = source->cellAtColumnIndex(1, 0);
    second->setContentVerticalAlignment(2);
    // Type 2 means percent. One such cell is enough to make tableWidthFromContent true for the
    // whole table, although the first cell has no width of its own.
    second->setWidthSizeType(2);
    second->setDesiredWidth(30);

    const auto table = PFTableContent::makeTableFromTableObject(*source, nullptr);
    EXPECT_EQ(table->borderSize(), 0.0f);
    EXPECT_EQ(table->cellPadding(), 4.0f);
    EXPECT_EQ(table->cellSpacing(), 2.0f);
    EXPECT_EQ(table->desiredWidth(), 80.0f);
    EXPECT_EQ(table->widthType(), 2);
    EXPECT_EQ(table->borderColor(), QColor(Qt::blue));
    EXPECT_TRUE(table->tableWidthFromContent()) << "a percent cell";
    EXPECT_EQ(table->cachedTableWidth(), Unset_k);
    EXPECT_EQ(table->inLinePosition(), PFLayout::UnsetIndex_k);
    // A table fresh from the renderer starts with 3 here, while a copy and a table read from an
    // archive start with 0, as the tests further down check.
    EXPECT_EQ(table->stateOfColumnWidthReset(), 3);
    EXPECT_TRUE(table->contentIsFullDisplayWidth());
    EXPECT_EQ(table->alignment(), 0);
    EXPECT_EQ(table->arrayOfRows()[0][0]->verticalAlignmnet(), 0) << "unset becomes top";
    EXPECT_EQ(table->arrayOfRows()[0][0]->backgroundColor(), QColor(Qt::green));
    EXPECT_EQ(table->arrayOfRows()[0][1]->verticalAlignmnet(), 2);
    EXPECT_EQ(table->arrayOfRows()[0][1]->widthType(), 2);

    // Made by the constructor alone, with no renderer values, so it shows the defaults: no percent
    // cell has been seen, and a positive border is stored as given.
    PFTableContent plain(1, 1, nullptr);
    EXPECT_FALSE(plain.tableWidthFromContent());
    plain.setBorderSize(2);
    EXPECT_EQ(plain.borderSize(), 2.0f);
    PFTableContent empty(0, 0, nullptr);
    EXPECT_FALSE(empty.contentIsFullDisplayWidth()) << "full width only with a row";
}

TEST(PFTableContent, BackgroundImageIsKeptTiled)
{
    PFTableContent table(1, 1, nullptr);
    // The table hands back a tiled picture, not the one it was given: 30 by 20 becomes 90 by 80,
    // which is three tiles across and four down. Code that needs the size of the original tile
    // can't get it from backgroundImage().
    QImage tile(30, 20, QImage::Format_RGB32);
    tile.fill(Qt::yellow);
    table.setBackgroundImage(tile);
    EXPECT_EQ(table.backgroundImage().size(), QSize(90, 80));
    // A null image clears the background; it must not be tiled into an empty picture that no
    // longer counts as null.
    table.setBackgroundImage(QImage());
    EXPECT_TRUE(table.backgroundImage().isNull());
}

TEST(PFTableContent, ExcludeColumnNumber)
{
    // A plain membership test: column 3 is in the list, column 2 is not, and an empty list
    // excludes nothing.
    EXPECT_TRUE(PFTableContent::excludeColumnNumber(3, {1, 3}));
    EXPECT_FALSE(PFTableContent::excludeColumnNumber(2, {1, 3}));
    EXPECT_FALSE(PFTableContent::excludeColumnNumber(3, {}));
}

TEST(PFTableContent, CopyKeepsTheSharingOfSpanningCells)
{
    // "tall" spans two rows, so its one object stands at the first position of both. The copy has
    // to make one new cell for it, not two.
    auto source = tableOf({{0, 0, 2, 1, "tall"}, {1, 0, 1, 1, "b"}, {1, 1, 1, 1, "c"}});
    source->setCellSpacing(3);
    source->setBackgroundColor(Qt::gray);
    auto original = PFTableContent::makeTableFromTableObject(*source, nullptr);
    original->setAlignment(2);
    original->setAutoSizeColumnWithState(1);
    original->setInLinePosition(7);
    original->setTableWidth(240);
    original->setArrayOfActiveStateOfRows({true, false});
    // The fraction is deliberate: 120.5 is expected back from the copy as 121, so widths end up as
    // whole numbers on this path.
    original->arrayOfColumnWidths()[0]->setValue(120.5f);

    const auto copy = original->copyTable();
    EXPECT_EQ(sharing(*copy), QStringLiteral("a b|a c"));
    for (qsizetype r = 0; r < 2; ++r) {
        for (qsizetype c = 0; c < 2; ++c) {
            // Both halves matter at each position: the cell must be a new object, and its way back
            // must lead to the copy. A cell still pointing at the original would dangle once the
            // original is gone.
            EXPECT_NE(copy->arrayOfRows()[r][c], original->arrayOfRows()[r][c]);
            EXPECT_EQ(copy->arrayOfRows()[r][c]->containingTable(), copy.get());
        }
    }
    EXPECT_EQ(copy->arrayOfRows()[0][0]->contentString(), QStringLiteral("tall\n"));
    // Column records are copied too, not shared, so a width set later on one table does not change
    // the other.
    EXPECT_NE(copy->arrayOfColumnWidths()[0], original->arrayOfColumnWidths()[0]);
    EXPECT_EQ(copy->arrayOfColumnWidths()[0]->value(), 121.0f);
    EXPECT_EQ(copy->arrayOfActiveStateOfRows(), (QList<bool>{true, false}));
    EXPECT_EQ(copy->cellSpacing(), 3.0f);
    EXPECT_EQ(copy->alignment(), 2);
    EXPECT_EQ(copy->autoSizeColumnWidthState(), 1);
    EXPECT_EQ(copy->inLinePosition(), 7);
    EXPECT_EQ(copy->cachedTableWidth(), 240.0f);
    EXPECT_EQ(copy->backgroundColor(), QColor(Qt::gray));
    // The copy belongs to no cell even if the original did. Whoever places it has to set its
    // container.
    EXPECT_EQ(copy->container(), nullptr);
    EXPECT_EQ(copy->stateOfColumnWidthReset(), 0);
}

TEST(PFTableContent, ColumnRecordsKeptElsewhereOutliveTheirTable)
{
    // Records are held by lists other than the table's (saved widths, a
    // copy's list): each stays whole after its table, or its column, goes.
    struct Case
    {
        const char *name;
        int columns;
        bool deleteAColumnFirst;
    };
    const Case cases[] = {{"one column", 1, false}, {"three columns", 3, false}, {"a column deleted", 3, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto table = std::make_unique<PFTableContent>(c.columns, 2, nullptr);
        // A second list of references to the same records. It is what keeps them alive once the
        // table lets go of its own list.
        const QList<PFColumnWidthDataRef> kept(table->arrayOfColumnWidths().cbegin(), table->arrayOfColumnWidths().cend());
        for (qsizetype i = 0; i < kept.size(); ++i) {
            // Each record gets its own mark, 10, 20 and 30 for three columns, so that a mixed-up
            // or overwritten record shows after the table is gone. The inner loop makes sure that
            // no two columns share one record.
            kept[i]->setMaximum(float(10 * (i + 1)));
            for (qsizetype j = 0; j < i; ++j)
                EXPECT_NE(kept[i].get(), kept[j].get());
        }
        if (c.deleteAColumnFirst) {
            // The table is now down to two columns while `kept` still holds three records; the one
            // whose column was removed must stay as usable as the others.
            table->deleteColumn(2);
            EXPECT_EQ(table->numberOfColumns(), c.columns - 1);
        }
        // From here on only `kept` refers to the records. They are read and also written, and a
        // minimum of 4.5 must still be rounded up to 5, so a record has to work in full without
        // its table.
        table.reset();
        for (qsizetype i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i]->maximum(), float(10 * (i + 1)));
            kept[i]->setMinimum(4.5f);
            EXPECT_EQ(kept[i]->minimum(), 5.0f);
        }
    }
}

TEST(PFTableContent, BackgroundsSetClearedCopiedAndArchived)
{
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30));
    struct Case
    {
        const char *name;
        QColor colour;
        QImage image;
        bool clearAfter;
    };
    const Case cases[] = {
        {"none", QColor(), QImage(), false},
        {"a colour", QColor(Qt::blue), QImage(), false},
        {"an image", QColor(), image, false},
        {"both", QColor(Qt::red), image, false},
        {"both, then cleared", QColor(Qt::red), image, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto source = tableOf({{0, 0, 1, 1, "text"}});
        auto table = PFTableContent::makeTableFromTableObject(*source, nullptr);
        table->setArrayOfActiveStateOfRows({true});
        PFCellData &cell = *table->arrayOfRows()[0][0];
        cell.setBackgroundColor(c.colour);
        cell.setBackgroundImage(c.image);
        table->setBackgroundColor(c.colour);
        table->setBackgroundImage(c.image);
        // An invalid colour and a null image are the way to take a background away. This case sets
        // both first, so it catches a setter that ignores empty values and leaves the old ones
        // standing.
        if (c.clearAfter) {
            cell.setBackgroundColor(QColor());
            cell.setBackgroundImage(QImage());
            table->setBackgroundColor(QColor());
            table->setBackgroundImage(QImage());
        }
        // What the cell, both copies and the archive should show: nothing after clearing,
        // otherwise the values of the case.
        const QColor colour = c.clearAfter ? QColor() : c.colour;
        const QImage picture = c.clearAfter ? QImage() : c.image;
        EXPECT_EQ(cell.backgroundColor(), colour);
        EXPECT_EQ(cell.backgroundImage().isNull(), picture.isNull());
        // Setting a background stores the values without creating any views for them.
        EXPECT_TRUE(cell.arrayOfBackgroundViews().isEmpty());

        EXPECT_EQ(table->backgroundColor(), colour);
        EXPECT_EQ(table->backgroundImage().isNull(), picture.isNull());

        const std::shared_ptr<PFCellData> copy = cell.copy();
        EXPECT_EQ(copy->backgroundColor(), colour);
        EXPECT_EQ(copy->backgroundImage().isNull(), picture.isNull());
        const auto tableCopy = table->copyTable();
        EXPECT_EQ(tableCopy->backgroundColor(), colour);
        EXPECT_EQ(tableCopy->backgroundImage().isNull(), picture.isNull());

        QString error;
        const PFTableContentRef read = roundTrip(*table, &error);
        ASSERT_TRUE(read) << error.toStdString();
        const PFCellData &readCell = *read->arrayOfRows()[0][0];
        EXPECT_EQ(readCell.backgroundColor(), colour);
        EXPECT_EQ(readCell.backgroundImage().isNull(), picture.isNull());
        // QImage compares formats as well as pixels, so the decoded picture is first brought to
        // the format of the source. The cell's picture comes back at its own size, 6 by 4, unlike
        // the table's, which is kept tiled.
        if (!picture.isNull()) {
            EXPECT_EQ(readCell.backgroundImage().convertToFormat(QImage::Format_ARGB32), picture);
        }
        EXPECT_EQ(read->backgroundColor(), colour);
        // Compared with the table's own tiled image, not with the source picture. The size has to
        // be the same after reading, so an image already tiled must not grow again on its way
        // through the archive.
        EXPECT_EQ(read->backgroundImage().size(), table->backgroundImage().size());
    }
}

TEST(PFTableContent, ContentWalksTheCellsInGridOrder)
{
    PFTableContent table(2, 2, nullptr);
    // The grid is put together by hand, so each step falls to the test: coordinates on the cell,
    // then the same object at both positions it covers, and at the end the links back to the
    // table.
    auto spanning = std::make_shared<PFCellData>();
    spanning->setCellTableCoordianates({0, 0, 2, 1});
    spanning->setArrayOfContent({fakeContent(QStringLiteral("a"))});
    // setCellData takes row, then column, counted from 1, while arrayOfRows() below is indexed
    // from 0 in the same order.
    table.setCellData(spanning, 1, 1);
    table.setCellData(spanning, 1, 2);
    auto b = fakeContent(QStringLiteral("b"));
    auto c = fakeContent(QStringLiteral("c"));
    table.arrayOfRows()[1][0]->setCellTableCoordianates({0, 1, 1, 1});
    table.arrayOfRows()[1][0]->setArrayOfContent({b});
    table.arrayOfRows()[1][1]->setCellTableCoordianates({1, 1, 1, 1});
    table.arrayOfRows()[1][1]->setArrayOfContent({c});
    table.setSelfForAllCellsAsContainingTable();

    // The spanning cell sits at two positions but gives its "a" once. The length is 3, one for
    // each letter, so the line breaks in the string are not counted.
    EXPECT_EQ(table.contentString_p(), QStringLiteral("a\nb\nc\n"));
    EXPECT_EQ(table.lengthOfContent_p(), 3);

    b->occurrences = 2;
    c->occurrences = 1;
    kit::Range range;
    // The result is the number of matches, not the place of the one asked for: 2 in b and 1 in c
    // make 3. Asking for match 5, beyond the last, gives the same 3.
    EXPECT_EQ(table.findString_p(QStringLiteral("w"), 2, false, &range, nullptr), 3);
    EXPECT_EQ(table.findString_p(QStringLiteral("w"), 5, false, &range, nullptr), 3);

    // No slice has been made yet, so there is nothing to flatten or count. With an empty slice
    // list, a null element must not pass as the first one.
    EXPECT_TRUE(table.flattenElementsIncludingInactive_p(false).isEmpty());
    EXPECT_EQ(table.firstActiveTextElement_p(), nullptr);
    EXPECT_FALSE(table.isElementFirstElement_p(nullptr)) << "not displayed yet";
    EXPECT_EQ(table.numberOfElements_p(), 0);

    // The argument is true, yet the table ends up inactive, and a search in it then finds nothing
    // although b and c still report matches.
    table.setFlowActive_p(true);
    EXPECT_FALSE(table.isFlowActive_p()) << "deactivated whatever the argument";
    EXPECT_EQ(table.findString_p(QStringLiteral("w"), 0, false, &range, nullptr), 0);
}

TEST(PFTableContent, ArchiveRoundTripKeepsTheGridAndValues)
{
    // "big" covers two rows and two columns, and "foot" runs across all three columns of the last
    // row, so the archive has to keep sharing in both directions.
    auto source = tableOf({{0, 0, 2, 2, "big"}, {2, 0, 1, 1, "x"}, {2, 1, 1, 1, "y"}, {0, 2, 1, 3, "foot"}});
    source->setBorderColor(QColor(10, 20, 30));
    source->setCellPadding(1.5f);
    source->cellAtColumnIndex(2, 0)->setWidthSizeType(2);
    // The renderer table is asked by column, then row, but arrayOfRows() by row, then column: the
    // cell coloured here as (2, 1) is read back further down as [1][2].
    source->cellAtColumnIndex(2, 1)->setBackgroundColor(QColor(200, 100, 50));
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(QColor(1, 2, 3, 200));
    source->cellAtColumnIndex(2, 1)->setBackgroundImage(image);
    source->setBackgroundImage(image);
    auto table = PFTableContent::makeTableFromTableObject(*source, nullptr);
    // One state for each of the three rows. The last is false, so a reader that filled in true for
    // all of them would be noticed.
    table->setArrayOfActiveStateOfRows({true, true, false});
    table->setInLinePosition(4);
    table->setAlignment(1);

    QString error;
    const PFTableContentRef read = roundTrip(*table, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(sharing(*read), QStringLiteral("a a b|a a c|d d d"));
    EXPECT_EQ(read->arrayOfRows()[0][0]->cellTableCoordinates(), (PFCellTableCoordinates{0, 0, 2, 2}));
    EXPECT_EQ(read->contentString_p(), table->contentString_p());
    EXPECT_EQ(read->numberOfColumns(), 3);
    EXPECT_EQ(read->arrayOfActiveStateOfRows(), (QList<bool>{true, true, false}));
    EXPECT_TRUE(read->tableWidthFromContent());
    EXPECT_EQ(read->borderColor(), QColor(10, 20, 30));
    EXPECT_EQ(read->cellPadding(), 1.5f);
    EXPECT_EQ(read->inLinePosition(), 4);
    EXPECT_EQ(read->alignment(), 1);
    // The cached width was never set, and the unset marker must survive the trip without turning
    // into 0.
    EXPECT_EQ(read->cachedTableWidth(), Unset_k);
    EXPECT_EQ(read->stateOfColumnWidthReset(), 0);
    // A table that was read is detached: it counts as unused and has no container until someone
    // places it.
    EXPECT_TRUE(read->isUnusedTable());
    EXPECT_EQ(read->container(), nullptr);
    EXPECT_EQ(read->backgroundImage().size(), table->backgroundImage().size());
    const PFCellData &colored = *read->arrayOfRows()[1][2];
    EXPECT_EQ(colored.backgroundColor(), QColor(200, 100, 50));
    EXPECT_EQ(colored.backgroundImage().convertToFormat(QImage::Format_ARGB32), image);
    for (const PFTableContent::Row &row : read->arrayOfRows()) {
        for (const PFCellDataRef &cell : row) {
            // Links upwards must lead to the objects just read, from content to cell and from cell
            // to table. Spanning cells are visited more than once here, which does no harm.
            EXPECT_EQ(cell->containingTable(), read.get());
            for (const PFContentRef &content : cell->arrayOfContent())
                EXPECT_EQ(content->container_p(), cell.get());
        }
    }
}

TEST(PFTableContent, NestedTablesGoInsideTheirCellsArchive)
{
    // Text, table, text in one cell: the conversion has to split this string into three contents,
    // with the nested table in the middle at index 1.
    kit::MutableAttributedString text(QStringLiteral("before"));
    MQAppendNestedTable(&text, tableOf({{0, 0, 1, 1, "inner"}}), QVariant());
    text.append(kit::AttributedString(QStringLiteral("after")));
    auto source = tableOf({{0, 0, 1, 1, ""}});
    source->cellAtColumnIndex(0, 0)->MAString()->setAttributedString(text);
    const auto table = PFTableContent::makeTableFromTableObject(*source, nullptr);
    QString error;
    const PFTableContentRef read = roundTrip(*table, &error);
    ASSERT_TRUE(read) << error.toStdString();
    const PFCellData &cell = *read->arrayOfRows()[0][0];
    ASSERT_EQ(cell.numberOfContent(), 3);
    auto *inner = dynamic_cast<PFTableContent *>(cell.arrayOfContent()[1].get());
    ASSERT_TRUE(inner);
    // The nested table has two links up, its cell and the table of that cell, and both must lead
    // into the table that was read.
    EXPECT_EQ(inner->container(), &cell);
    EXPECT_EQ(inner->containingTable(), read.get());
    // The empty line after "inner" comes from nesting: the inner cell ends its text with a line
    // break, and the nested table, as a content of the outer cell, adds one more.
    EXPECT_EQ(read->contentString_p(), QStringLiteral("before\ninner\n\nafter\n"));
}

TEST(PFTableContent, InactiveTableWritesAnEmptyRecord)
{
    PFTableContent table(1, 1, nullptr);
    table.setCellSpacing(4);
    auto inactive = fakeContent(QStringLiteral("gone"));
    // The only content is inactive, and that makes the whole table count as inactive when it is
    // written.
    inactive->active = false;
    table.arrayOfRows()[0][0]->setArrayOfContent({inactive});
    QString error;
    const PFTableContentRef read = roundTrip(table, &error);
    ASSERT_TRUE(read) << error.toStdString();
    // The record still reads as a table, but with no grid, and the spacing of 4 is lost.
    EXPECT_EQ(read->numberOfRows(), 0);
    EXPECT_EQ(read->numberOfColumns(), 0);
    EXPECT_TRUE(read->arrayOfActiveStateOfRows().isEmpty());
    EXPECT_EQ(read->cellSpacing(), 0.0f);
    // Here the width is 0, not the unset marker that an active table without a width brings back.
    // Code that tests for the marker will not recognise an empty record by it.
    EXPECT_EQ(read->cachedTableWidth(), 0.0f);
    EXPECT_FALSE(read->contentIsFullDisplayWidth());
    EXPECT_FALSE(read->backgroundColor().isValid());
}

TEST(PFTableContent, CellWithoutContentReadsAsOneEmptyText)
{
    QString error;
    const PFTableContentRef read = fromHand(handTable({{handCell(0, 0)}}, 1), &error);
    ASSERT_TRUE(read) << error.toStdString();
    const PFCellData &cell = *read->arrayOfRows()[0][0];
    // The reader adds an empty text of length 0 that points back to its cell, so firstContent()
    // has something to return even though the archive listed no content.
    ASSERT_EQ(cell.numberOfContent(), 1);
    EXPECT_TRUE(dynamic_cast<PFTextContent *>(cell.firstContent()));
    EXPECT_EQ(cell.lengthOfContent(), 0);
    EXPECT_EQ(cell.firstContent()->container_p(), &cell);
    EXPECT_EQ(read->cellSpacing(), 2.0f);
}

// Decoding takes nothing on trust: each of these archives fails as a whole.
TEST(PFTableContent, DecodingRefusesUnsoundTables)
{
    // One record used at several places of a case below. Identity survives archiving, so the
    // reader can tell a cell or table listed twice from two equal ones.
    const auto shared = handCell(0, 0);
    const auto sharedTable = handTable({{handCell(0, 0)}}, 1);
    const auto sharedText = handTable({{handCell(0, 0)}}, 1);
    // Made empty first so that a cell can refer to it; its contents are then replaced in place,
    // which closes the circle. Building it in one step is impossible, because the cell needs the
    // table before the table has the cell.
    auto selfHolding = handTable({}, 1);
    {
        // A table whose only cell holds the table itself.
        auto cell = handCell(0, 0, 1, 1, {tabletest::archived(selfHolding)});
        *selfHolding = *handTable({{cell}}, 1);
    }
    // The records from here on start from a small table or cell and get one value that does not
    // fit, so a refusal can be traced to that value.
    auto notAColor = handTable({{handCell(0, 0)}}, 1);
    notAColor->object(QStringLiteral("borderColor"), QStringLiteral("red"));
    auto notAnImage = handTable({{handCell(0, 0)}}, 1);
    // Starts with the PNG signature, so the data looks like an image at first, but what follows
    // cannot be decoded. Recognising the format is therefore not enough.
    notAnImage->object(QStringLiteral("backgroundImage"), QByteArray("\x89PNG\r\n\x1a\n broken"));
    auto nanWidth = handTable({{handCell(0, 0)}}, 1);
    nanWidth->number(QStringLiteral("desiredWidth"), std::numeric_limits<float>::quiet_NaN());
    // Despite its name this cell holds an infinite minimum, while nanWidth above holds the value
    // that is not a number. Both kinds of non-finite value must be refused, on cells as well as on
    // tables.
    auto cellNaN = handCell(0, 0);
    cellNaN->number(QStringLiteral("minimumWidth"), std::numeric_limits<float>::infinity());
    auto badStates = handTable({{handCell(0, 0)}}, 1);
    badStates->object(QStringLiteral("arrayOfActiveStateOfRows"), QVariantList{true, false});
    auto stringStates = handTable({{handCell(0, 0)}}, 1);
    stringStates->object(QStringLiteral("arrayOfActiveStateOfRows"), QVariantList{QStringLiteral("yes")});
    auto rowsNotAList = handTable({}, 1);
    rowsNotAList->object(QStringLiteral("arrayOfRows"), QStringLiteral("rows"));
    // No columns are asked for, then a list with one entry is put in. Its length fits the one cell
    // in the row, so what is wrong is the class of the entry and not the count.
    auto columnOfAnotherClass = handTable({{handCell(0, 0)}}, 0);
    columnOfAnotherClass->object(QStringLiteral("arrayOfColumnWidth"), QVariantList{tabletest::archived(handCell(0, 0))});
    auto contentOfAnotherClass = handCell(0, 0, 1, 1, {tabletest::archived(tabletest::handColumn())});
    auto contentsNotAList = handCell(0, 0);
    contentsNotAList->object(QStringLiteral("arrayOfContent"), QStringLiteral("text"));
    auto nilContent = handCell(0, 0, 1, 1, {QVariant()});

    // A text floating a table that the cell also holds as a block, and two
    // texts floating one table.
    const auto floated = handTable({{handCell(0, 0)}}, 1);
    auto floatingText = std::make_shared<HandArchived>(QStringLiteral("PFTextContent"));
    floatingText->object(QStringLiteral("textStorage"),
                         kit::archivableTextValue(QVariant::fromValue(kit::AttributedString(QStringLiteral("ab")))))
        .object(QStringLiteral("arrayOfInLineTables"), QVariantList{tabletest::archived(floated)});
    // A copy of the record is a different text, but its list still refers to the same floated
    // table. That gives the table two owners.
    auto secondText = std::make_shared<HandArchived>(*floatingText);

    // Most grids here break one rule while keeping others. The cell at column -1 with width 2 does
    // cover position 0, so covering alone would let it pass. In the case of the missing spanning
    // cell, the second cell covers its own position correctly; what is wrong is that the first,
    // two columns wide, is not found there.
    const struct
    {
        const char *name;
        HandArchivedRef root;
    } cases[] = {
        {"a floated table also a block",
         handTable({{handCell(0, 0, 1, 1, {tabletest::archived(floatingText), tabletest::archived(floated)})}}, 1)},
        {"one table floated by two texts",
         handTable({{handCell(0, 0, 1, 1, {tabletest::archived(floatingText), tabletest::archived(secondText)})}}, 1)},
        {"a row shorter than the column list", handTable({{handCell(0, 0)}, {}}, 1)},
        {"a row longer than the column list", handTable({{handCell(0, 0), handCell(1, 0)}}, 1)},
        {"a cell reaching outside the grid", handTable({{handCell(0, 0, 2, 1)}}, 1)},
        {"a cell of no width", handTable({{handCell(0, 0, 0, 1)}}, 1)},
        {"a cell at a negative place", handTable({{handCell(-1, 0, 2, 1), handCell(1, 0)}}, 2)},
        {"a cell not covering its position", handTable({{handCell(0, 0), handCell(0, 0)}}, 2)},
        {"a spanning cell missing where it reaches", handTable({{handCell(0, 0, 2, 1), handCell(1, 0)}}, 2)},
        {"a cell in two places it does not span", handTable({{shared, shared}}, 2)},
        {"one cell in two tables",
         handTable({{shared, handCell(1, 0, 1, 1, {tabletest::archived(handTable({{shared}}, 1))})}}, 2)},
        {"one table in two cells",
         handTable({{handCell(0, 0, 1, 1, {tabletest::archived(sharedTable)}),
                     handCell(1, 0, 1, 1, {tabletest::archived(sharedTable)})}},
                   2)},
        {"one table twice in a cell",
         handTable({{handCell(0, 0, 1, 1, {tabletest::archived(sharedText), tabletest::archived(sharedText)})}}, 1)},
        {"a table holding itself", selfHolding},
        {"a content of another class", handTable({{contentOfAnotherClass}}, 1)},
        {"contents that are not a list", handTable({{contentsNotAList}}, 1)},
        {"a missing content", handTable({{nilContent}}, 1)},
        {"a column record of another class", columnOfAnotherClass},
        {"a grid position holding a column record", handTable({{tabletest::handColumn()}}, 1)},
        {"rows that are not a list", rowsNotAList},
        {"more row states than rows", badStates},
        {"a row state that is not a number", stringStates},
        {"a colour that is not a colour", notAColor},
        {"an image that does not read", notAnImage},
        {"a width that is not a number", nanWidth},
        {"a cell width that is infinite", handTable({{cellNaN}}, 1)},
        {"tables nested 41 deep", nestedHand(41)},
    };
    // A refusal has two parts: no table, and a reason in `error`. The string is new for each case,
    // so a message left from an earlier one can't hide a missing one.
    for (const auto &row : cases) {
        QString error;
        const PFTableContentRef read = fromHand(row.root, &error);
        EXPECT_FALSE(read) << row.name;
        EXPECT_FALSE(error.isEmpty()) << row.name;
    }
    // Break the loop the hand-written table holds, so it can go.
    *selfHolding = HandArchived(QStringLiteral("PFTableContent"));

    // Together with the case of 41 this fixes the limit exactly: 40 tables are read and one more
    // is refused.
    QString error;
    EXPECT_TRUE(fromHand(nestedHand(40), &error)) << "40 deep is allowed: " << error.toStdString();
    // The same floating text is accepted when nothing else holds its table, which shows that the
    // two refusals above are about sharing and not about floating.
    const PFTableContentRef floating =
        fromHand(handTable({{handCell(0, 0, 1, 1, {tabletest::archived(floatingText)})}}, 1), &error);
    ASSERT_TRUE(floating) << "a text floating a table: " << error.toStdString();
    auto *text = dynamic_cast<PFTextContent *>(floating->arrayOfRows()[0][0]->firstContent());
    ASSERT_TRUE(text);
    ASSERT_EQ(text->arrayOfInLineTables().size(), 1);
    // A floated table has the cell as its container, not the text that lists it.
    EXPECT_EQ(text->arrayOfInLineTables().first()->container_p(), floating->arrayOfRows()[0][0].get());
    // Both cells have the right size and each covers both positions, but they are two objects. A
    // span needs the same object at each position, so equal coordinates are not enough.
    EXPECT_TRUE(fromHand(handTable({{handCell(0, 0, 2, 1), handCell(0, 0, 2, 1)}}, 2), &error) == nullptr)
        << "two cells claiming one span";
    EXPECT_FALSE(PFTableContent::tableFromArchive(QByteArray("not an archive"), &error));
    EXPECT_FALSE(fromHand(tabletest::handColumn(), &error)) << "a root that is not a table";
}

// plistlib, the reference reader of property lists, finds the table's keys
// in the archive's object table.
TEST(PFTableContent, PlistlibReadsTheArchivedKeys)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    auto source = tableOf({{0, 0, 1, 2, "span"}, {0, 1, 1, 1, "a"}, {1, 1, 1, 1, "b"}});
    source->setBackgroundColor(QColor(255, 0, 0));
    const auto table = PFTableContent::makeTableFromTableObject(*source, nullptr);
    // Lent with an empty deleter, as in roundTrip, because the local pointer goes on owning the
    // table.
    const QByteArray data = kit::KeyedArchiver::archivedDataWithRootObject(
        kit::variantFromArchivable(std::shared_ptr<PFTableContent>(table.get(), [](PFTableContent *) {})));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("table.archive"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    // Closing writes out what is still buffered; without it the Python process could find a file
    // that is cut short.
    file.close();

    // Starts at the root and follows references through the object table by index. The first two
    // entries of row one must be the same index, so the spanning cell is stored once and referred
    // to twice. borderColor and backgroundImage may be absent, since this table has neither. "OK"
    // is printed at the very end, after all assertions have held.
    const QString script = QStringLiteral(R"(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    archive = plistlib.load(f)
assert archive['$archiver'] == 'NSKeyedArchiver', archive['$archiver']
objects = archive['$objects']
def get(uid):
    return objects[uid.data]
root = get(archive['$top']['root'])
klass = get(root['$class'])
assert klass['$classname'] == 'PFTableContent', klass
keys = [k for k in root if k != '$class']
expected = ['arrayOfRows', 'arrayOfColumnWidth', 'arrayOfActiveStateOfRows', 'cellSpacing', 'cellPadding',
            'borderSize', 'alignment', 'desiredWidth', 'tableWidth', 'widthType', 'tableWidthFromContent',
            'backgroundColour', 'borderColor', 'backgroundImage', 'autoSizeColumnWidthsState', 'inLinePosition',
            'contentIsFullDisplayWidth']
missing = [k for k in expected if k not in keys and k not in ('borderColor', 'backgroundImage')]
assert not missing, missing
assert root['tableWidth'] == -1001.0, root['tableWidth']
assert root['contentIsFullDisplayWidth'] is True
rows = get(root['arrayOfRows'])['NS.objects']
first = [u.data for u in get(rows[0])['NS.objects']]
assert first[0] == first[1], first
cell = get(get(rows[0])['NS.objects'][0])
assert get(cell['$class'])['$classname'] == 'PFCellData'
cellKeys = [k for k in cell if k != '$class']
for k in ['arrayOfContent', 'cellTableCoordinates_m_x', 'cellTableCoordinates_m_y',
          'cellTableCoordinates_m_width', 'cellTableCoordinates_m_height', 'desiredWidth', 'desiredHeight',
          'widthType', 'heightType', 'verticalAlignmnet', 'maximumWidth', 'minimumWidth']:
    assert k in cellKeys, (k, cellKeys)
assert cell['cellTableCoordinates_m_width'] == 2
column = get(get(root['arrayOfColumnWidth'])['NS.objects'][0])
assert get(column['$class'])['$classname'] == 'PFColumnWidthData'
assert sorted(k for k in column if k != '$class') == sorted(['maximum', 'minimum', 'percent', 'desiredWidth', 'value', 'activeState'])
colour = get(root['backgroundColour'])
assert get(colour['$class'])['$classname'] == 'NSColor', colour
print('OK')
)");
    QProcess process;
    // With -c the script itself takes the first place in sys.argv, so the path arrives as
    // sys.argv[1].
    process.start(QStandardPaths::findExecutable(QStringLiteral("python3")), {QStringLiteral("-c"), script, path});
    ASSERT_TRUE(process.waitForFinished(60000));
    // Standard output goes first so that a successful run begins with "OK". A failed assertion
    // writes its traceback to the error stream, and joining the two puts it into the test's
    // message.
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.startsWith(QLatin1String("OK"))) << output.toStdString();
}

TEST(PFTableContent, NewSlicesComeFromTheSparesFirst)
{
    SliceTable table(2, 1);
    PFTableElement *a = PFTableElement::makeTableElementForNumberOfColumn(2, &table);
    PFTableElement *b = PFTableElement::makeTableElementForNumberOfColumn(2, &table);
    // Two spares in a known order: the first must be handed out and leave the list, otherwise the
    // same slice could be given out twice.
    table.arrayOfUnusedTableElements_m = {a, b};
    EXPECT_EQ(table.newTableElement(), a);
    EXPECT_EQ(table.arrayOfUnusedTableElements_m, PFTableContent::SliceList{b});
    // Putting the slice among the placed ones also hands it to the table for deletion. As the only
    // one there it is first and last at once, while b, still a spare, is neither.
    table.arrayOfTableElements_m = {a};
    EXPECT_TRUE(table.isElementFirstElement_p(a));
    EXPECT_TRUE(table.isElementLastElement_p(a));
    EXPECT_FALSE(table.isElementFirstElement_p(b));
    EXPECT_EQ(table.firstElementPlaced_p(), static_cast<Element *>(a));
    EXPECT_EQ(table.numberOfElements_p(), 1);

    // The list is emptied before b is deleted by hand, so the table keeps no pointer to it. With
    // no spares left, the next calls have to make new slices.
    table.arrayOfUnusedTableElements_m.clear();
    delete b;
    for (bool full : {true, false}) {
        // A new slice takes its full-width setting from the table at the moment it is made, so the
        // setting has to be in place before the call.
        table.setContentIsFullDisplayWidth(full);
        PFTableElement *made = table.newTableElement();
        ASSERT_TRUE(made);
        EXPECT_EQ(made->tableContent(), &table);
        EXPECT_EQ(made->isElementFullDisplayWidth_p(), full);
        table.arrayOfTableElements_m.append(made); // the table deletes it
    }
}

// The layout's own removeInactiveContent does nothing: inactive content
// stays in the tables until a copy about to be archived drops it.
TEST(PFTableContent, LayoutKeepsInactiveContentUntilACopyDropsIt)
{
    PFLayoutController controller;
    auto root = std::make_shared<PFRootTable>(1, 1, nullptr);
    // A reference into the root table, which the test also holds itself, so it stays valid after
    // the table is handed to the controller.
    PFCellData &cell = *root->arrayOfRows()[0][0];
    cell.setCellTableCoordianates({0, 0, 1, 1});
    auto kept = fakeContent(QStringLiteral("kept"));
    auto gone = fakeContent(QStringLiteral("gone"));
    gone->active = false;
    cell.setArrayOfContent({kept, gone});
    controller.insertRootTable(root, 0);
    // The count must still be 2 after this call; the inactive content goes with the call on the
    // cell itself, which keeps the active one as the same object.
    controller.removeInactiveContent();
    EXPECT_EQ(cell.numberOfContent(), 2);
    cell.removeInactiveContentFromCell();
    ASSERT_EQ(cell.numberOfContent(), 1);
    EXPECT_EQ(cell.firstContent(), kept.get());
}

TEST(PFTableContent, GridShapesKeepTheirCellsThroughCopyAndArchive)
{
    // Shapes from one cell up to grids of several rows of several cells,
    // spans across rows and columns, and a cell holding a nested table:
    // each position answers the cell covering it, made once at its origin,
    // in the table, its copy and what its archive reads back.
    struct Case
    {
        const char *name;
        MQTableObjectRef source;
        const char *sharing;
        const char *text;
    };
    auto nested = [] {
        kit::MutableAttributedString text(QStringLiteral("out"));
        // "in3" spans two rows beside "in1" and "in2". Reading row by row gives in1, in3, in2,
        // which is the order expected in the text of this case.
        MQAppendNestedTable(&text, tableOf({{0, 0, 1, 1, "in1"}, {0, 1, 1, 1, "in2"}, {1, 0, 2, 1, "in3"}}), QVariant());
        auto source = tableOf({{0, 0, 1, 1, ""}, {1, 0, 1, 1, "side"}});
        source->cellAtColumnIndex(0, 0)->MAString()->setAttributedString(text);
        return source;
    };
    const Case cases[] = {
        {"one cell", tableOf({{0, 0, 1, 1, "only"}}), "a", "only\n"},
        {"one row", tableOf({{0, 0, 1, 1, "p"}, {1, 0, 1, 1, "q"}, {2, 0, 1, 1, "r"}}), "a b c", "p\nq\nr\n"},
        {"one column", tableOf({{0, 0, 1, 1, "p"}, {0, 1, 1, 1, "q"}, {0, 2, 1, 1, "r"}}), "a|b|c", "p\nq\nr\n"},
        {"spans", tableOf({{0, 0, 2, 1, "tall"}, {1, 0, 1, 2, "wide"}, {1, 1, 1, 1, "c"}, {2, 1, 1, 1, "d"}}),
         "a b b|a c d", "tall\nwide\nc\nd\n"},
        {"nested table", nested(), "a b", "out\nin1\nin3\nin2\n\nside\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto table = PFTableContent::makeTableFromTableObject(*c.source, nullptr);
        const auto copy = table->copyTable();
        QString error;
        const PFTableContentRef read = roundTrip(*table, &error);
        ASSERT_TRUE(read) << error.toStdString();
        // The table, its copy and the one read back are held to the same expectations, so a
        // difference points to the step that lost something.
        for (const PFTableContent *made : {table.get(), copy.get(), read.get()}) {
            EXPECT_EQ(sharing(*made), QString::fromUtf8(c.sharing));
            EXPECT_EQ(made->contentString_p(), QString::fromUtf8(c.text));
            for (int row = 1; row <= made->numberOfRows(); ++row) {
                for (int column = 1; column <= made->numberOfColumns(); ++column) {
                    const PFCellData *cell = made->cellInRow(row, column);
                    ASSERT_TRUE(cell);
                    EXPECT_EQ(cell->containingTable(), made);
                    const PFCellTableCoordinates at = cell->cellTableCoordinates();
                    // Coordinates count from 0 but row and column here from 1, hence < on one side
                    // and <= on the other. "wide", at x 1 with width 2, covers columns 2 and 3.
                    EXPECT_TRUE(at.x < column && column <= at.x + at.width && at.y < row && row <= at.y + at.height);
                }
            }
            // One step past the last row or column answers null, so callers can walk off the edge
            // and test for it.
            EXPECT_EQ(made->cellInRow(made->numberOfRows() + 1, 1), nullptr);
            EXPECT_EQ(made->cellInRow(1, made->numberOfColumns() + 1), nullptr);
        }
    }
}

namespace {

// Every table of the block tree under `table`, itself first.
QList<PFTableContent *> tablesOfTree(PFTableContent *table)
{
    // A table comes before those nested in it, so in a tree with one nested table per level the
    // last entry is the deepest. arrayOfAllCells gives a spanning cell once, so the tables inside
    // it are not listed again for each position.
    QList<PFTableContent *> tables{table};
    for (PFCellData *cell : table->arrayOfAllCells()) {
        for (PFTableContent *nested : cell->arrayOfTableContentInCell())
            tables += tablesOfTree(nested);
    }
    return tables;
}

bool someTableHoldsRowStates(PFTableContent *table)
{
    // Looks at the states themselves and not at treeMayHoldRowStates, which makes it an
    // independent check of that answer.
    const QList<PFTableContent *> tables = tablesOfTree(table);
    return std::any_of(tables.cbegin(), tables.cend(),
                       [](PFTableContent *each) { return !each->arrayOfActiveStateOfRows().isEmpty(); });
}

} // namespace

// A tree fresh from the renderer holds no row states, and the clearing
// before a pass skips it; whatever may give a table of a tree states makes
// the tree say so, and the clearing then reaches every table of it.
TEST(PFTableContent, ClearingOfRowStatesSkipsOnlyTreesThatHoldNone)
{
    // Three tables deep: an outer cell holding a table whose cell holds one.
    auto source = [] {
        // Built from the inside out, since each table has to be complete before it goes into the
        // text of a cell one level up. The root has two rows, the middle table two columns and the
        // innermost two rows.
        kit::MutableAttributedString inner(QStringLiteral("middle"));
        MQAppendNestedTable(&inner, tableOf({{0, 0, 1, 1, "in1"}, {0, 1, 1, 1, "in2"}}), QVariant());
        auto middle = tableOf({{0, 0, 1, 1, ""}, {1, 0, 1, 1, "beside"}});
        middle->cellAtColumnIndex(0, 0)->MAString()->setAttributedString(inner);
        kit::MutableAttributedString outer(QStringLiteral("outer"));
        MQAppendNestedTable(&outer, middle, QVariant());
        auto root = tableOf({{0, 0, 1, 1, ""}, {0, 1, 1, 1, "below"}});
        root->cellAtColumnIndex(0, 0)->MAString()->setAttributedString(outer);
        return root;
    }();
    // What is done to the tree before the clearing, and whether the tree
    // then says it may hold states.
    struct Case
    {
        const char *name;
        // Takes a tree and returns the one to test, because copying and archiving produce a
        // different root.
        std::function<PFTableContentRef(PFTableContentRef)> step;
        bool mayHold;
        // Three is the size of the tree as built; the two cases that put one more table into a
        // cell expect 4.
        qsizetype tables = 3;
    };
    const auto deepest = [](const PFTableContentRef &root) { return tablesOfTree(root.get()).last(); };
    const auto cellHoldingMiddle = [](const PFTableContentRef &root) { return root->cellInRow(1, 1); };
    const Case cases[] = {
        {"as built", [](PFTableContentRef root) { return root; }, false},
        {"the deepest table displayed",
         [&](PFTableContentRef root) {
             // Done to the innermost table alone, so the root can learn of it only if the mark
             // travels up through the table between them.
             deepest(root)->setupActiveStateOfRows();
             return root;
         },
         true},
        {"states read for the deepest table",
         [&](PFTableContentRef root) {
             deepest(root)->setArrayOfActiveStateOfRows({true, true});
             return root;
         },
         true},
        {"a table holding states put into a cell",
         [&](PFTableContentRef root) {
             // This table gets its states while it stands alone, with nothing above it to tell.
             // The mark has to reach the root later, when the table is joined to the cell.
             auto held = PFTableContent::makeSharedTableFromTableObject(*tableOf({{0, 0, 1, 1, "x"}}), nullptr);
             held->setupActiveStateOfRows();
             PFCellData *cell = cellHoldingMiddle(root);
             // setArrayOfContent replaces the whole list, so the existing contents are carried
             // over. Without them the middle table would drop out, and the tree would not have the
             // four tables expected.
             QList<PFContentRef> contents(cell->arrayOfContent().cbegin(), cell->arrayOfContent().cend());
             contents.append(held);
             held->setContainer_p(cell);
             cell->setArrayOfContent(contents);
             return root;
         },
         true, 4},
        {"a fresh table put into a cell",
         [&](PFTableContentRef root) {
             // The counterpart to the case above: the same insertion, but with no states set up,
             // must leave the tree unmarked. Joining a table is not in itself a reason to mark.
             auto fresh = PFTableContent::makeSharedTableFromTableObject(*tableOf({{0, 0, 1, 1, "x"}}), nullptr);
             PFCellData *cell = cellHoldingMiddle(root);
             QList<PFContentRef> contents(cell->arrayOfContent().cbegin(), cell->arrayOfContent().cend());
             contents.append(fresh);
             fresh->setContainer_p(cell);
             cell->setArrayOfContent(contents);
             return root;
         },
         false, 4},
        {"copied", [](PFTableContentRef root) { return PFTableContentRef(root->copyTable()); }, true},
        {"read from its archive", [](PFTableContentRef root) { return roundTrip(*root); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on a new tree built from the shared source, so marks and states from one
        // step can't leak into the next.
        PFTableContentRef root = c.step(PFTableContent::makeSharedTableFromTableObject(*source, nullptr));
        ASSERT_TRUE(root);
        ASSERT_EQ(tablesOfTree(root.get()).size(), c.tables);
        // True means that states are possible, not that there are any: a copy and a table read
        // from an archive say true even though the tree they came from held none. The mistake to
        // avoid is the other one, a false for a tree that does hold states.
        EXPECT_EQ(root->treeMayHoldRowStates(), c.mayHold);
        // The kept answer against a walk over the tree: a tree that says it
        // holds none holds none.
        if (!root->treeMayHoldRowStates()) {
            EXPECT_FALSE(someTableHoldsRowStates(root.get()));
        }
        // A table that may hold states has every table above it say so.
        for (PFTableContent *table : tablesOfTree(root.get())) {
            // The clearing starts at the root and skips a tree that says it holds none. One
            // unmarked table on the way up would therefore cut off the marked ones below it, and
            // their states would stay.
            if (table->treeMayHoldRowStates()) {
                for (PFTableContent *above = table->containingTable(); above; above = above->containingTable())
                    EXPECT_TRUE(above->treeMayHoldRowStates());
            }
        }
        // After this the walk must find no states anywhere, whether the clearing went through the
        // tree or skipped it.
        root->clearAllContainingTablesActiveStateOfRow();
        EXPECT_FALSE(someTableHoldsRowStates(root.get()));
        // Displayed once, the tree may hold states from then on.
        root->setupActiveStateOfRows();
        // Clearing must not stop the mark from being set again. A second round of setting up and
        // clearing shows that states given later are still found and removed.
        EXPECT_TRUE(root->treeMayHoldRowStates());
        root->clearAllContainingTablesActiveStateOfRow();
        EXPECT_FALSE(someTableHoldsRowStates(root.get()));
    }
}

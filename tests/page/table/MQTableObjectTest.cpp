/*
 * Checks a table model whose cells carry an origin and spans, and the helpers that place tables,
 * clear points and anchors in attributed text. The layout tests build a table from literal cells,
 * index it and print the resulting grid as one string, so a single comparison covers origins,
 * spans and fillers. Indexing turns loosely placed cells into a full rectangle with a fast lookup
 * grid, and later changes to the table drop that grid again. Nested tables hang on a marker
 * character as an attribute value, which is how trimming, description and destruction reach them
 * from the outer table.
 */
#include "kit/text/AttributeNames.h"
#include "page/table/MQTableAttributes.h"
#include "page/table/MQTableObject.h"

#include <gtest/gtest.h>

#include <QThread>

#include <thread>

namespace {

struct Placed
{
    // The column comes before the row, but the row span before the column span: {0, 1, 1, 5, "w"}
    // starts in column 0 of row 1 and is one row high and five columns wide.
    qint32 x, y, rowSpan, colSpan;
    const char *text;
};

// The table comes back unindexed, so a test can still set the direction, look cells up without a
// grid, or index without finalising.
MQTableObjectRef tableOf(std::initializer_list<Placed> cells)
{
    auto table = std::make_shared<MQTableObject>();
    for (const Placed &p : cells) {
        MQTableCell *cell = table->addNewCell(p.x, p.y, p.rowSpan, p.colSpan);
        // A new cell already has an empty string of its own, so text can be appended without
        // setting one first.
        cell->MAString()->append(QString::fromUtf8(p.text));
    }
    return table;
}

// The grid as rows of the text of each position's cell ('.' for none),
// '+' after a position covered by a span from elsewhere.
QString gridOf(const MQTableObject &table)
{
    QStringList rows;
    for (qint32 r = 0; r < table.numOfRows(); ++r) {
        QStringList row;
        for (qint32 c = 0; c < table.numOfCols(); ++c) {
            // This lookup takes the column first, while MAStringForCellAtRowIndex and
            // relativeFrameOfCellAtRowIndex take the row first.
            const MQTableCell *cell = table.cellAtColumnIndex(c, r);
            QString entry = cell ? cell->MAString()->string() : QStringLiteral(".");
            // A cell without text prints as '_', which keeps the fillers made by indexing apart
            // from '.', a position with no cell at all.
            if (entry.isEmpty())
                entry = QStringLiteral("_");
            // A spanning cell is returned for all the positions it covers, so comparing its own
            // origin with the position asked for tells the two apart. A cell one row high and two
            // columns wide at the start of a row prints as "w w+".
            if (cell && (cell->xLocation() != c || cell->yLocation() != r))
                entry += u'+';
            row << entry;
        }
        rows << row.join(u' ');
    }
    return rows.join(u'|');
}

TEST(MQTableObject, SimpleTableWrapsTheTextItself)
{
    auto text = std::make_shared<kit::MutableAttributedString>();
    auto table = MQTableObject::simpleTableFromMutableAttributedString(text);
    EXPECT_TRUE(table->isRootObject());
    EXPECT_EQ(table->numOfRows(), 1);
    EXPECT_EQ(table->numOfCols(), 1);
    EXPECT_EQ(table->widthSizeType(), MQTableSizePercent);
    EXPECT_EQ(table->desiredWidth(), 100.0f);
    EXPECT_EQ(table->heightSizeType(), MQTableSizeAuto);
    // The grid is there although the test never indexed the table, so a simple table can be looked
    // up at once.
    EXPECT_TRUE(table->hasFixedCellArray());
    MQTableCell *cell = table->cellAtColumnIndex(0, 0);
    ASSERT_NE(cell, nullptr);
    // These are shared pointers, so equality means the very same string: edits made through the
    // caller's text show up in the cell.
    EXPECT_EQ(cell->MAString(), text);
    EXPECT_EQ(table->MAStringForCellAtRowIndex(0, 0), text);
    EXPECT_EQ(cell->desiredWidth(), 100.0f);
    EXPECT_EQ(cell->widthSizeType(), MQTableSizePercent);
    EXPECT_EQ(cell->desiredHeight(), 100.0f);
    EXPECT_EQ(cell->heightSizeType(), MQTableSizePercent);
    EXPECT_EQ(cell->contentVerticalAlignment(), MQTableCellAlignTop);
    EXPECT_EQ(cell->parentTable(), table.get());
}

TEST(MQTableObject, NewObjectsStartEmpty)
{
    MQTableCell cell;
    EXPECT_EQ(cell.locationInfo(), (MQTableCellLocationInfo{0, 0, 1, 1}));
    // The value a cell reports while no alignment has been set. Fillers keep it as well, which
    // CutSpansAndFilledCells relies on.
    EXPECT_EQ(cell.contentVerticalAlignment(), -1001);
    EXPECT_EQ(cell.widthSizeType(), 0);
    EXPECT_FALSE(cell.backgroundColor().isValid());
    EXPECT_TRUE(cell.backgroundImage().isNull());
    ASSERT_TRUE(cell.MAString());
    EXPECT_TRUE(cell.MAString()->isEmpty());
    MQTableObject table;
    EXPECT_EQ(table.numOfRows(), 0);
    EXPECT_EQ(table.borderSize(), 0.0f);
    EXPECT_FALSE(table.hasFixedCellArray());
    // A negative count is stored as 0, so loops over the rows need no check of their own.
    table.setNumOfRows(-4);
    EXPECT_EQ(table.numOfRows(), 0);
}

TEST(MQTableObject, PercentWidthsAreClampedHeightsNever)
{
    // Type 2 limits widths to 0 through 100, so 150 is stored as 100 and -5 as 0. Types 1 and 0
    // store the number as given, even a negative one for type 1.
    struct Row
    {
        qint32 type;
        float given;
        float stored;
    } rows[] = {{2, 150.0f, 100.0f}, {2, -5.0f, 0.0f}, {2, 42.5f, 42.5f}, {1, 150.0f, 150.0f},
                {1, -5.0f, -5.0f},   {0, 250.0f, 250.0f}};
    for (const Row &row : rows) {
        MQTableCell cell;
        MQTableObject table;
        cell.setWidthSizeType(row.type);
        cell.setDesiredWidth(row.given);
        table.setWidthSizeType(row.type);
        table.setDesiredWidth(row.given);
        EXPECT_EQ(cell.desiredWidth(), row.stored) << row.type << " " << row.given;
        EXPECT_EQ(table.desiredWidth(), row.stored) << row.type << " " << row.given;
    }
    MQTableCell cell;
    // The order of the setters must not matter: 250 is accepted while the cell still has its
    // initial type, and the later change to percent has to cut the stored value to 100. Heights go
    // through the same type but keep 150.
    cell.setDesiredWidth(250.0f);
    cell.setWidthSizeType(MQTableSizePercent);
    EXPECT_EQ(cell.desiredWidth(), 100.0f);
    cell.setHeightSizeType(MQTableSizePercent);
    cell.setDesiredHeight(150.0f);
    EXPECT_EQ(cell.desiredHeight(), 150.0f);
}

TEST(MQTableObject, IndexingNormalisesTheGrid)
{
    // Spans end where no cell starts in the further columns or where another cell has its origin.
    // In the first case w asks for five columns but only three hold origins, so it covers three.
    // In the fifth, w asks for two columns, but b starts in the second, so w keeps one. Rows
    // without an origin vanish: b given in row 2 ends up in row 1.
    struct Case
    {
        const char *name;
        // The array behind the list lives as long as the case because Case is an aggregate
        // initialised with braces. A constructor taking the list would end that and leave it
        // dangling before the loop runs.
        std::initializer_list<Placed> cells;
        const char *grid;
    } cases[] = {
        {"colspan past the other rows",
         {{0, 0, 1, 1, "a"}, {1, 0, 1, 1, "b"}, {2, 0, 1, 1, "c"}, {0, 1, 1, 5, "w"}},
         "a b c|w w+ w+"},
        {"rowspan 2 colspan 4 over rows of 3",
         {{0, 0, 2, 4, "w"}, {0, 2, 1, 1, "a"}, {1, 2, 1, 1, "b"}, {2, 2, 1, 1, "c"}},
         "w w+ w+|w+ w+ w+|a b c"},
        {"empty row removed",
         {{0, 0, 1, 1, "a"}, {0, 2, 1, 1, "b"}},
         "a|b"},
        {"hole filled",
         {{0, 0, 1, 1, "a"}, {1, 1, 1, 1, "b"}},
         "a _|_ b"},
        {"colspan overlapping a later origin",
         {{0, 0, 1, 2, "w"}, {1, 0, 1, 1, "b"}},
         "w b"},
        {"rowspan overlapping a later origin",
         {{0, 0, 2, 1, "t"}, {0, 1, 1, 1, "b"}, {1, 0, 2, 1, "x"}},
         "t x|b x+"},
        {"no cells", {}, ""},
    };
    for (const Case &c : cases) {
        auto table = tableOf(c.cells);
        table->indexTable();
        EXPECT_EQ(gridOf(*table), QString::fromUtf8(c.grid)) << c.name;
        // A table without rows has nothing to look up, so no grid is demanded of it.
        if (table->numOfRows() > 0) {
            EXPECT_TRUE(table->hasFixedCellArray()) << c.name;
        }
    }
}

TEST(MQTableObject, CutSpansAndFilledCells)
{
    auto wide = tableOf({{0, 0, 2, 4, "w"}, {0, 2, 1, 1, "a"}, {1, 2, 1, 1, "b"}, {2, 2, 1, 1, "c"}});
    wide->indexTable();
    // The printed grid shows only what positions answer, so the stored numbers are checked too:
    // the column span is cut from 4 to 3, while the row span of 2 fits and stays.
    EXPECT_EQ(wide->cellAtColumnIndex(0, 0)->colSpan(), 3);
    EXPECT_EQ(wide->cellAtColumnIndex(0, 0)->rowSpan(), 2);

    auto holes = tableOf({{0, 0, 1, 1, "a"}, {1, 1, 1, 1, "b"}});
    holes->indexTable();
    // Two cells were given and the 2 x 2 rectangle has two holes, at column 1 of row 0 and column
    // 0 of row 1. Fillers are real cells that count and belong to the table.
    EXPECT_EQ(holes->cellCount(), 4);
    const MQTableCell *filler = holes->cellAtColumnIndex(1, 0);
    ASSERT_NE(filler, nullptr);
    EXPECT_EQ(filler->contentVerticalAlignment(), -1001);
    EXPECT_EQ(filler->parentTable(), holes.get());
}

TEST(MQTableObject, GroupsAreCutBackBeforeTheNextGroup)
{
    // A rowspan hanging below a head group is cut back when the group is
    // indexed without finalising, so the body's first row is free.
    auto table = tableOf({{0, 0, 3, 1, "h"}, {1, 0, 1, 1, "i"}});
    table->indexTableAndFinalize(false);
    EXPECT_FALSE(table->hasFixedCellArray());
    // The count covers the one row in which cells start, not the three that h asked for, so the
    // next group can begin at row 1.
    EXPECT_EQ(table->numOfRows(), 1);
    EXPECT_EQ(table->cellAtColumnIndex(0, 0)->rowSpan(), 1);
    table->addNewCell(0, 1)->MAString()->append(QStringLiteral("b"));
    table->addNewCell(1, 1)->MAString()->append(QStringLiteral("c"));
    table->indexTable();
    EXPECT_EQ(gridOf(*table), QStringLiteral("h i|b c"));
}

TEST(MQTableObject, RightToLeftIsMirroredOnce)
{
    // Mirroring puts a cell at column count minus its column minus its column span. With three
    // columns, B at column 1 and two wide goes to 3 - 1 - 2 = 0, and A goes from 0 to 2.
    auto table = tableOf({{0, 0, 1, 1, "A"}, {1, 0, 1, 2, "B"}, {0, 1, 1, 1, "c"}, {1, 1, 1, 1, "d"},
                          {2, 1, 1, 1, "e"}});
    table->setIsRightToLeft(true);
    table->indexTable();
    EXPECT_EQ(gridOf(*table), QStringLiteral("B B+ A|e d c"));
    // Finalising again keeps the mirrored order.
    table->indexTable();
    EXPECT_EQ(gridOf(*table), QStringLiteral("B B+ A|e d c"));

    // One row of single cells, as a list item's marker and text.
    auto row = tableOf({{0, 0, 1, 1, "m"}, {1, 0, 1, 1, "t"}, {2, 0, 1, 1, "u"}});
    row->setIsRightToLeft(true);
    row->indexTable();
    EXPECT_EQ(gridOf(*row), QStringLiteral("u t m"));
    row->indexTable();
    EXPECT_EQ(gridOf(*row), QStringLiteral("u t m"));
    // The cell's own location is rewritten, not just its place in the grid: u was added at column
    // 2 and now reports 0.
    EXPECT_EQ(row->cellAtColumnIndex(0, 0)->xLocation(), 0);

    // Only columns are mirrored. R moves to column 1 and still hangs down from row 0 into row 1.
    auto spanning = tableOf({{0, 0, 2, 1, "R"}, {1, 0, 1, 1, "a"}, {1, 1, 1, 1, "b"}});
    spanning->setIsRightToLeft(true);
    spanning->indexTable();
    EXPECT_EQ(gridOf(*spanning), QStringLiteral("a R|b R+"));
}

TEST(MQTableObject, LookupWithAndWithoutGrid)
{
    auto table = tableOf({{0, 0, 1, 2, "w"}, {1, 0, 1, 1, "b"}});
    // Without a grid an exact origin wins over an earlier covering cell.
    EXPECT_EQ(table->cellAtColumnIndex(1, 0)->MAString()->string(), QStringLiteral("b"));
    EXPECT_EQ(table->cellAtColumnIndex(5, 5), nullptr);
    table->indexTable();
    ASSERT_TRUE(table->hasFixedCellArray());
    // The column count is one past the last valid index. Positions outside the grid give null
    // rather than a neighbouring cell.
    EXPECT_EQ(table->cellAtColumnIndex(table->numOfCols(), 0), nullptr);
    EXPECT_EQ(table->cellAtColumnIndex(-1, 0), nullptr);
    const QRectF none = table->relativeFrameOfCellAtRowIndex(3, 3);
    // A position without a cell gives this rectangle, not an empty one, so isEmpty() does not
    // detect it.
    EXPECT_EQ(none, QRectF(2147483648.0, 2147483648.0, 2147483648.0, 2147483648.0));
    EXPECT_EQ(table->MAStringForCellAtRowIndex(3, 3), nullptr);

    auto spans = tableOf({{0, 0, 2, 2, "w"}, {2, 0, 1, 1, "a"}, {2, 1, 1, 1, "b"}});
    spans->indexTable();
    // Frames are measured in grid positions, and a covered position gives the frame of the whole
    // cell: row 1, column 1 lies under w, whose frame starts at 0, 0 and is 2 by 2.
    EXPECT_EQ(spans->relativeFrameOfCellAtRowIndex(1, 1), QRectF(0, 0, 2, 2));
    EXPECT_EQ(spans->relativeFrameOfCellAtRowIndex(1, 2), QRectF(2, 1, 1, 1));
    // Any change drops the grid.
    spans->addNewCell(0, 2);
    EXPECT_FALSE(spans->hasFixedCellArray());
    // Indexed again so that a grid exists; otherwise the check after setNumOfCols would pass
    // without proving anything.
    spans->indexTable();
    spans->setNumOfCols(7);
    EXPECT_FALSE(spans->hasFixedCellArray());
}

TEST(MQTableObject, LargeTablesIndexQuickly)
{
    // 2000 x 50 positions with a diagonal of holes: filling and the grid
    // must not walk the cell list per position.
    auto table = std::make_shared<MQTableObject>();
    // Each row leaves one column open, row 51 for example column 1. That makes 98000 added cells
    // and 2000 holes, and filling them brings the count to 100000.
    for (qint32 r = 0; r < 2000; ++r)
        for (qint32 c = 0; c < 50; ++c)
            if (c != r % 50)
                table->addNewCell(c, r);
    table->indexTable();
    EXPECT_TRUE(table->hasFixedCellArray());
    EXPECT_EQ(table->cellCount(), 100000);
}

// The attribute value keeps the nested table alive, so the text is enough to hold it. The text on
// both sides may be empty.
MQMutableAttributedStringRef textWithTable(const QString &before, const MQTableObjectRef &nested,
                                           const QString &after)
{
    auto text = std::make_shared<kit::MutableAttributedString>(before);
    text->append(kit::AttributedString(MQAttachmentString(),
                                       {{MQTableAttributeName, MQTableObject::attributeValueForTable(nested)}}));
    text->append(kit::AttributedString(after));
    return text;
}

TEST(MQTableObject, TrailingLinefeedsTrimmedInNestedTablesToo)
{
    // Line feeds at the very end go, however many there are. A carriage return stops the trimming,
    // so "abc\r\n" keeps its "\r", and line feeds inside the text stay.
    struct Row
    {
        QString text;
        QString trimmed;
    } rows[] = {{QStringLiteral("abc\n\n"), QStringLiteral("abc")},
                {QStringLiteral("\n"), QString()},
                {QStringLiteral("abc\r\n"), QStringLiteral("abc\r")},
                {QStringLiteral("a\nb"), QStringLiteral("a\nb")}};
    for (const Row &row : rows) {
        auto inner = MQTableObject::simpleTableFromMutableAttributedString(
            std::make_shared<kit::MutableAttributedString>(row.text));
        auto outer = MQTableObject::simpleTableFromMutableAttributedString(
            textWithTable(QStringLiteral("x"), inner, row.text));
        // Called on the outer table alone, yet the inner string must change as well. In the outer
        // text trimming ends at the marker at the latest: "x", marker, "\n" becomes "x" and the
        // marker.
        outer->trimTrailingLinefeeds();
        EXPECT_EQ(inner->cellAtColumnIndex(0, 0)->MAString()->string(), row.trimmed);
        EXPECT_EQ(outer->cellAtColumnIndex(0, 0)->MAString()->string(),
                  QStringLiteral("x") + MQAttachmentString() + row.trimmed);
    }
}

TEST(MQTableObject, DescriptionShowsNestedTables)
{
    auto inner = MQTableObject::simpleTableFromMutableAttributedString(
        std::make_shared<kit::MutableAttributedString>(QStringLiteral("in")));
    auto outer = tableOf({{0, 0, 1, 1, "a"}});
    outer->addCell(std::make_unique<MQTableCell>())->setMAString(textWithTable(QStringLiteral("b"), inner, "c"));
    // The address is written in hexadecimal without padding, and cells are numbered from 1.
    const QString innerText = QStringLiteral("<MQTableObject: 0x%1 cells=1:'in'>").arg(quintptr(inner.get()), 0, 16);
    EXPECT_EQ(inner->description(), innerText);
    // The nested table's description takes the place of its marker between b and c. The address
    // has to be filled in first, because arg() replaces the lowest numbered place left.
    EXPECT_EQ(outer->description(), QStringLiteral("<MQTableObject: 0x%1 cells=1:'a' 2:'b%2c'>")
                                        .arg(quintptr(outer.get()), 0, 16)
                                        .arg(innerText));
}

TEST(MQTableObject, DeeplyNestedTablesGoWithoutRecursion)
{
    // A weak pointer watches the innermost table without keeping it alive, so its expiry shows
    // that the whole chain was released.
    std::weak_ptr<MQTableObject> innermost;
    {
        MQTableObjectRef table = MQTableObject::simpleTableFromMutableAttributedString(nullptr);
        innermost = table;
        // Each round wraps the previous table in a new one that becomes its sole owner. Trimming
        // or destroying with one nested call per level would need 200000 levels of stack.
        for (int i = 0; i < 200000; ++i)
            table = MQTableObject::simpleTableFromMutableAttributedString(textWithTable(QString(), table, QString()));
        table->trimTrailingLinefeeds();
        EXPECT_FALSE(innermost.expired());
    }
    EXPECT_TRUE(innermost.expired());
}

TEST(MQTableAttributes, NamesAndMarkerString)
{
    EXPECT_EQ(MQTableAttributeName, QStringLiteral("MQTableAttribute"));
    EXPECT_EQ(MQObjectAlignmentAttributeName, QStringLiteral("MQObjectAlignmentAttribute"));
    EXPECT_EQ(MQObjectAlignmentClearAttributeName, QStringLiteral("MQObjectAlignmentClearAttribute"));
    EXPECT_EQ(MQAnchorAttributeName, QStringLiteral("com.marlquist.LinkAttribute"));
    EXPECT_EQ(MQAnchorHRefKey, QStringLiteral("com.marlquist.AnchorHRef"));
    EXPECT_EQ(MQAnchorNameKey, QStringLiteral("com.marlquist.AnchorName"));
    // Both threads must get a reference to one and the same string, so addresses are compared, not
    // contents. The join makes the pointer written by the other thread readable here.
    const QString *fromThread = nullptr;
    std::thread other([&] { fromThread = &MQAttachmentString(); });
    other.join();
    EXPECT_EQ(fromThread, &MQAttachmentString());
    // The marker is a single character, so a nested table takes up exactly one index in the ranges
    // checked elsewhere.
    EXPECT_EQ(MQAttachmentString(), QString(QChar(0x200B)));
}

} // namespace

namespace {

TEST(MQTableAttributes, NestedTablesClearPointsAndAnchors)
{
    auto table = MQTableObject::simpleTableFromMutableAttributedString(nullptr);
    const QVariant style = QStringLiteral("a paragraph style");
    kit::MutableAttributedString text(QStringLiteral("x"));
    // The same table is appended twice, at indexes 1 and 2. The run found for the first must still
    // be one character long, and the alignment given to it must not appear on the second.
    MQAppendNestedTable(&text, table, style, MQObjectAlignmentRight);
    MQAppendNestedTable(&text, table, QVariant());
    EXPECT_EQ(text.string(), QStringLiteral("x") + MQAttachmentString() + MQAttachmentString());
    kit::Range run;
    EXPECT_EQ(MQTableObject::tableFromAttributeValue(text.attribute(MQTableAttributeName, 1, &run)), table);
    EXPECT_EQ(run, kit::Range(1, 1));
    EXPECT_EQ(text.attribute(MQObjectAlignmentAttributeName, 1).toString(), QStringLiteral("right"));
    EXPECT_EQ(text.attribute(kit::ParagraphStyleAttributeName, 1), style);
    EXPECT_FALSE(text.attribute(MQObjectAlignmentAttributeName, 2).isValid());
    EXPECT_FALSE(text.attribute(MQTableAttributeName, 0).isValid());

    // The marker must start a line. A line feed is put in front unless the text already ends in
    // one, and empty text gets one too. "both" is not an accepted side, so the text stays as it
    // was.
    struct Row
    {
        QString before;
        QString side;
        QString after;
    } rows[] = {
        {QStringLiteral("a"), QStringLiteral("left"), QStringLiteral("a\n") + MQAttachmentString()},
        {QStringLiteral("a\n"), QStringLiteral("all"), QStringLiteral("a\n") + MQAttachmentString()},
        {QString(), QStringLiteral("right"), QStringLiteral("\n") + MQAttachmentString()},
        {QStringLiteral("a"), QStringLiteral("both"), QStringLiteral("a")},
    };
    for (const Row &row : rows) {
        kit::MutableAttributedString clear(row.before);
        MQAppendClearPoint(&clear, row.side, style);
        EXPECT_EQ(clear.string(), row.after) << row.side.toStdString();
        if (row.after.endsWith(MQAttachmentString())) {
            EXPECT_EQ(clear.attribute(MQObjectAlignmentClearAttributeName, clear.length() - 1).toString(), row.side);
        }
    }

    // Behind a nested table the line feed is no part of the table's marker.
    kit::MutableAttributedString behindTable;
    MQAppendNestedTable(&behindTable, std::make_shared<MQTableObject>(), style, QStringLiteral("left"));
    MQAppendClearPoint(&behindTable, QStringLiteral("left"), style);
    ASSERT_EQ(behindTable.string(), MQAttachmentString() + QStringLiteral("\n") + MQAttachmentString());
    kit::Range marker;
    EXPECT_TRUE(behindTable.attribute(MQTableAttributeName, 0, &marker).isValid());
    EXPECT_EQ(marker, kit::Range(0, 1));
    // Index 1 is the line feed between the two markers. It carries the paragraph style but not the
    // alignment of the table before it.
    EXPECT_FALSE(behindTable.attribute(MQObjectAlignmentAttributeName, 1).isValid());
    EXPECT_EQ(behindTable.attribute(kit::ParagraphStyleAttributeName, 1), style);

    // With neither a link nor a name the value is invalid. Otherwise the map holds keys just for
    // the parts given, so a name alone leaves no empty link entry.
    EXPECT_FALSE(MQAnchorAttributeValue(QUrl(), QString()).isValid());
    const QVariantMap both = MQAnchorAttributeValue(QUrl(QStringLiteral("http://a.example/")), QStringLiteral("top")).toMap();
    EXPECT_EQ(both.value(MQAnchorHRefKey).toUrl(), QUrl(QStringLiteral("http://a.example/")));
    EXPECT_EQ(both.value(MQAnchorNameKey).toString(), QStringLiteral("top"));
    EXPECT_EQ(MQAnchorAttributeValue(QUrl(), QStringLiteral("n")).toMap().keys(), QStringList{MQAnchorNameKey});
}

} // namespace

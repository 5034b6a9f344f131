/*
 * Checks saving and restoring of column layouts in tables and outlines, sizing of chosen columns
 * to the viewport, and the text form in which split view panes are stored. Columns are found by an
 * identifier kept in the header data of the model, not by index, so a layout can move from one
 * view to another. Table builds a view with exact, predictable widths, and its layout() reads the
 * result back as text through the same function that saves configurations. The split view test
 * saves the panes of one splitter and applies them to another with a different number of panes.
 */
#include "util/MarlquistSplitExtensions.h"
#include "util/MarlquistTableExtensions.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

using namespace MarlquistTableExtensions;

namespace {

// A table with columns named by `ids`, each `width` wide, its viewport
// `viewportWidth` wide.
struct Table
{
    QStandardItemModel model;
    QTableView view;

    explicit Table(const QStringList &ids, int width = 50, int viewportWidth = 400)
        : model(2, int(ids.size()))
    {
        // The identifiers must be in the header data before a configuration is applied, because
        // columns are looked up by them.
        for (int i = 0; i < ids.size(); ++i)
            model.setHeaderData(i, Qt::Horizontal, ids[i], ColumnIdentifierRole);
        view.setModel(&model);
        view.verticalHeader()->hide();
        // A stretching last section would take up the free space itself and change the widths
        // under test.
        view.horizontalHeader()->setStretchLastSection(false);
        // Low enough for the narrowest widths used here, such as 30, which the header could
        // otherwise raise.
        view.horizontalHeader()->setMinimumSectionSize(10);
        for (int i = 0; i < ids.size(); ++i)
            view.horizontalHeader()->resizeSection(i, width);
        // With no scroll bars, frame or row header, the viewport is as wide as the view, and the
        // slack computed in the sizing tests comes out exactly.
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(viewportWidth, 200);
        view.show();
    }

    QHeaderView *header() { return view.horizontalHeader(); }

    // Shown identifiers in order, with widths.
    QString layout()
    {
        QStringList parts;
        for (const QVariant &entry : columnConfigurationWithWidths(&view, true)) {
            const QVariantMap column = entry.toMap();
            parts << QStringLiteral("%1:%2").arg(column.value(QStringLiteral("identifier")).toString())
                         .arg(column.value(QStringLiteral("width")).toFloat());
        }
        return parts.join(u' ');
    }
};

// Without a width the key is absent altogether, which leaves the column at its present width.
QVariantMap column(const char *id, std::optional<float> width = std::nullopt)
{
    QVariantMap map{{QStringLiteral("identifier"), QString::fromUtf8(id)}};
    if (width)
        map.insert(QStringLiteral("width"), *width);
    return map;
}

} // namespace

TEST(MarlquistTableExtensions, ConfigurationListsShownColumnsInOrder)
{
    Table table({"title", "date", "url"});
    // Moves url to the front of the display order; the model still has it at index 2, so the
    // listing must follow the order shown, not the model's.
    table.header()->moveSection(2, 0);
    const QVariantList plain = columnConfigurationWithWidths(&table.view, false);
    ASSERT_EQ(plain.size(), 3);
    EXPECT_EQ(plain[0].toMap(), (QVariantMap{{QStringLiteral("identifier"), QStringLiteral("url")}}));
    const QVariantMap withWidth = columnConfigurationWithWidths(&table.view, true).at(1).toMap();
    EXPECT_EQ(withWidth.value(QStringLiteral("identifier")).toString(), QStringLiteral("title"));
    // The width has to be stored as a float, not as a double, so the type is checked along with
    // the value.
    EXPECT_EQ(withWidth.value(QStringLiteral("width")).metaType(), QMetaType::fromType<float>());
    EXPECT_EQ(withWidth.value(QStringLiteral("width")).toFloat(), 50.0f);

    // Takes the index in the model, so this hides title although url is shown first.
    table.header()->setSectionHidden(0, true); // a removed column is not listed
    EXPECT_EQ(table.layout(), QStringLiteral("url:50 date:50"));
}

TEST(MarlquistTableExtensions, ApplyingConfigurations)
{
    struct Row {
        const char *name;
        QVariantList configuration;
        bool remove;
        const char *expected;
    };
    // Listed columns move to the front in the given order and unlisted ones follow in their old
    // order. An unknown identifier takes no place: after "zz", b goes to position 0, not 1. If no
    // entry matches a column, even remove = true hides nothing, so a foreign configuration cannot
    // leave the table empty.
    const Row rows[] = {
        {"reorders and sizes", {column("c", 80), column("a", 60)}, false, "c:80 a:60 b:50 d:50"},
        {"skips unknown without using a place", {column("zz", 99), column("b"), column("a")}, false,
         "b:50 a:50 c:50 d:50"},
        {"removes unlisted", {column("d"), column("b", 70)}, true, "d:50 b:70"},
        {"removes nothing when none is found", {column("x"), column("y")}, true, "a:50 b:50 c:50 d:50"},
        {"empty changes nothing", {}, true, "a:50 b:50 c:50 d:50"},
        {"already in place", {column("a", 55), column("b")}, false, "a:55 b:50 c:50 d:50"},
    };
    for (const Row &row : rows) {
        // Each row starts from a fresh table with all four columns at 50.
        Table table({"a", "b", "c", "d"});
        applyColumnConfiguration(&table.view, row.configuration, row.remove);
        EXPECT_EQ(table.layout(), QString::fromUtf8(row.expected)) << row.name;
    }
}

TEST(MarlquistTableExtensions, WidthOfAFixedColumnIsIgnored)
{
    Table table({"a", "b"});
    // The user could not resize this column, so the 90 in the configuration must not do so either.
    table.header()->setSectionResizeMode(0, QHeaderView::Fixed);
    applyColumnConfiguration(&table.view, {column("a", 90), column("b", 90)}, false);
    EXPECT_EQ(table.layout(), QStringLiteral("a:50 b:90"));
}

TEST(MarlquistTableExtensions, ConfigurationRoundTripsThroughAnotherTable)
{
    Table saved({"a", "b", "c"});
    // Drops b and reorders the rest, so the saved configuration differs from the defaults in
    // order, widths and number of columns.
    applyColumnConfiguration(&saved.view, {column("c", 120), column("a", 30)}, true);
    const QVariantList configuration = columnConfigurationWithWidths(&saved.view, true);
    Table restored({"a", "b", "c"});
    applyColumnConfiguration(&restored.view, configuration, true);
    EXPECT_EQ(restored.layout(), saved.layout());
    // The literal guards against both tables agreeing merely because neither was changed.
    EXPECT_EQ(restored.layout(), QStringLiteral("c:120 a:30"));
}

TEST(MarlquistTableExtensions, SizeToFitGivesTheSlackToListedColumns)
{
    {
        // 30 points of slack, the first listed column already at its maximum.
        Table table({"a", "b", "c"}, 50, 180);
        // The expected numbers hold only if the viewport really has the requested width.
        ASSERT_EQ(table.view.viewport()->width(), 180);
        table.model.setHeaderData(0, Qt::Horizontal, 50, ColumnMaximumWidthRole);
        // Three columns of 50 leave 30 of 180. Column a cannot grow past 50, so b gets all 30; c
        // is not listed and keeps its width.
        sizeToFitUsingColumnIdentifiers(&table.view, {QStringLiteral("a"), QStringLiteral("b")});
        EXPECT_EQ(table.layout(), QStringLiteral("a:50 b:80 c:50"));
    }
    {
        // Shared in turn: each takes its part of what is left.
        Table table({"a", "b", "c"}, 50, 250);
        // 100 points are free: c takes half, and a, as the last one, takes the 50 that remain.
        sizeToFitUsingColumnIdentifiers(&table.view, {QStringLiteral("c"), QStringLiteral("a")});
        EXPECT_EQ(table.layout(), QStringLiteral("a:100 b:50 c:100"));
    }
    {
        // Narrowing stops at the minimum; the table takes the rest itself.
        Table table({"a", "b"}, 100, 120);
        table.model.setHeaderData(0, Qt::Horizontal, 90, ColumnMinimumWidthRole);
        // The columns are 80 too wide. Column a can give up only 10 before reaching 90, so the
        // remaining 70 come from b, although it is not listed.
        sizeToFitUsingColumnIdentifiers(&table.view, {QStringLiteral("a")});
        EXPECT_EQ(table.layout(), QStringLiteral("a:90 b:30"));
    }
    {
        // No listed column can be resized: the table fits all of them.
        Table table({"a", "b"}, 50, 160);
        table.header()->setSectionResizeMode(0, QHeaderView::Fixed);
        // Column a is fixed and "zz" does not exist, so the 60 free points go to b.
        sizeToFitUsingColumnIdentifiers(&table.view, {QStringLiteral("a"), QStringLiteral("zz")});
        EXPECT_EQ(table.layout(), QStringLiteral("a:50 b:110"));
    }
}

TEST(MarlquistTableExtensions, WorksOnOutlines)
{
    QStandardItemModel model(1, 2);
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("title"), ColumnIdentifierRole);
    model.setHeaderData(1, Qt::Horizontal, QStringLiteral("date"), ColumnIdentifierRole);
    QTreeView outline;
    outline.setModel(&model);
    // A tree view stretches its last column by default, which would override the 70 set for date.
    outline.header()->setStretchLastSection(false);
    // The outline is never shown on screen, so a column counts as shown when it is not hidden in
    // the header.
    applyColumnConfiguration(&outline, {column("date", 70)}, true);
    const QVariantList configuration = columnConfigurationWithWidths(&outline, true);
    ASSERT_EQ(configuration.size(), 1);
    EXPECT_EQ(configuration[0].toMap().value(QStringLiteral("identifier")).toString(), QStringLiteral("date"));
    EXPECT_EQ(configuration[0].toMap().value(QStringLiteral("width")).toFloat(), 70.0f);
}

using namespace MarlquistSplitExtensions;

TEST(MarlquistSplitExtensions, RectTextForm)
{
    EXPECT_EQ(stringFromRect(QRectF(0, 10, 300, 120.5)), QStringLiteral("{{0, 10}, {300, 120.5}}"));
    struct Row { const char *text; std::optional<QRectF> expected; };
    // Parsing tolerates missing spaces and exponents, with 1e1 read as 10. Two numbers give a
    // rectangle of zero size, and a text without numbers gives no rectangle, which callers can
    // tell apart from an empty one.
    const Row rows[] = {
        {"{{0, 10}, {300, 120.5}}", QRectF(0, 10, 300, 120.5)},
        {"{{-4,1e1},{5, 6}}", QRectF(-4, 10, 5, 6)},
        {"{{1, 2}}", QRectF(1, 2, 0, 0)},
        {"garbage", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(rectFromString(QString::fromUtf8(row.text)), row.expected) << row.text;
}

TEST(MarlquistSplitExtensions, SavesAndRestoresPanes)
{
    // Owns both splitters as their parent, and they own their labels, so nothing needs deleting.
    QWidget window;
    window.resize(300, 400);
    auto *two = new QSplitter(Qt::Vertical, &window);
    two->setHandleWidth(10);
    two->addWidget(new QLabel(QStringLiteral("top")));
    two->addWidget(new QLabel(QStringLiteral("bottom")));
    two->setGeometry(0, 0, 300, 400);
    // 100 and 290 plus the handle of 10 fill the height of 400, so the panes get exactly these
    // sizes.
    two->setSizes({100, 290});
    window.show();

    const SplitConfiguration saved = archivedConfiguration(two);
    // Key -1 holds the split view's own rectangle; the panes follow from 0.
    EXPECT_EQ(saved.keys(), (QList<int>{-1, 0, 1}));
    EXPECT_EQ(rectFromString(saved.value(-1))->size(), QSizeF(300, 400));
    EXPECT_EQ(rectFromString(saved.value(0))->height(), 100);

    // Applied to a split view with three panes: the first two take their
    // heights, the third keeps its own.
    auto *three = new QSplitter(Qt::Vertical, &window);
    for (const char *name : {"a", "b", "c"})
        three->addWidget(new QLabel(QString::fromUtf8(name)));
    three->setGeometry(0, 0, 300, 400);
    // A child created after its window was shown stays hidden until it is shown itself.
    three->show();
    three->setSizes({130, 130, 128});
    applyArchivedConfiguration(three, saved);
    const QList<int> sizes = three->sizes();
    ASSERT_GT(sizes.value(1), 0);
    // 100, 290 and the third pane's 128 exceed the height of 400, so the splitter scales them
    // down. Only the ratio of the first two can be compared, with some tolerance for rounding to
    // whole pixels.
    EXPECT_NEAR(double(sizes.value(0)) / sizes.value(1), 100.0 / 290.0, 0.03) << sizes.value(0) << " " << sizes.value(1);
    EXPECT_GT(sizes.value(2), 0);

    // Nothing for no configuration; archive-shaped maps work too.
    const QList<int> before = two->sizes();
    // The explicit type selects the optional overload, since an empty configuration could also be
    // meant as a map.
    applyArchivedConfiguration(two, std::optional<SplitConfiguration>());
    EXPECT_EQ(two->sizes(), before);
    // Here the keys are strings and there is no entry for the split view itself. 250, the handle
    // and 140 add up to 400, so nothing is scaled and the first pane gets exactly 250.
    applyArchivedConfiguration(two, QVariantMap{{QStringLiteral("0"), QStringLiteral("{{0, 0}, {300, 250}}")},
                                                {QStringLiteral("1"), QStringLiteral("{{0, 256}, {300, 140}}")}});
    EXPECT_EQ(two->sizes().value(0), 250);
}

// The entries table as a person uses it: clicks on check boxes and link
// arrows, renaming in place, keys, focus, tooltips and the context menu, over
// a small stand-in for the document.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include "document/PFEntriesTableView.h"
#include "kit/notify/NotificationCenter.h"
#include "kit/strings/LocalizedStrings.h"
#include "util/MarlquistTableExtensions.h"
#include "util/PFPreferences.h"

// Readable failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

struct Row {
    QString name;
    QString url;
    bool rendered = true;
    bool newpage = false;
    bool autosize = false;
    bool suppress = false;
    bool hasPage = false;
};

struct SetValue {
    QVariant value;
    QString column;
    int row;
};

// The document's side of the table, recording what the table asks of it.
class FakeSource : public PFEntriesTableDataSource {
public:
    QList<Row> rows;
    QList<SetValue> sets;
    QList<int> editsAsked;
    int selectionChanges = 0;
    int mouseDowns = 0;
    int deletes = 0;
    int inspects = 0;

    int numberOfRowsInTableView(PFEntriesTableView *) override { return int(rows.size()); }
    QVariant tableViewObjectValue(PFEntriesTableView *, const QString &column, int row) override
    {
        if (row < 0 || row >= rows.size())
            return {};
        const Row &r = rows[row];
        if (column == PFEntriesColumn::name)
            return r.name;
        if (column == PFEntriesColumn::url)
            return r.url;
        if (column == PFEntriesColumn::newpage)
            return r.newpage;
        if (column == PFEntriesColumn::autosize)
            return r.autosize;
        if (column == PFEntriesColumn::drawbackgrounds)
            return r.suppress;
        return {};
    }
    QIcon tableViewImage(PFEntriesTableView *, const QString &, int) override { return {}; }
    void tableViewSetObjectValue(PFEntriesTableView *table, const QVariant &value, const QString &column,
                                 int row) override
    {
        // Recorded before the row is checked and for every column, so a press on a link arrow,
        // whose browse column matches no branch below, still shows up in sets while the row stays
        // as it was.
        sets.append({value, column, row});
        if (row < 0 || row >= rows.size())
            return;
        Row &r = rows[row];
        if (column == PFEntriesColumn::name)
            r.name = value.toString();
        else if (column == PFEntriesColumn::newpage)
            r.newpage = value.toBool();
        else if (column == PFEntriesColumn::autosize)
            r.autosize = value.toBool();
        else if (column == PFEntriesColumn::drawbackgrounds)
            r.suppress = value.toBool();
        // Makes the table read the changed row again, as the check state a test reads from the
        // model right after a press must already be the new one. This also runs while a rename is
        // being committed, so the table has to keep its selection through it.
        table->reloadData();
    }
    bool tableViewCellEnabled(PFEntriesTableView *, const QString &, int row) override
    {
        return row >= 0 && row < rows.size() && rows[row].rendered;
    }
    bool tableViewShouldEdit(PFEntriesTableView *, const QString &, int row) override
    {
        editsAsked.append(row);
        return row >= 0 && row < rows.size() && rows[row].rendered;
    }
    QString tableViewToolTip(PFEntriesTableView *, const QString &column, int row) override
    {
        if (column == PFEntriesColumn::newpage && row >= 0 && row < rows.size())
            return rows[row].newpage ? QStringLiteral("runs on") : QStringLiteral("new page");
        return {};
    }
    PFEntriesCell dataCellForTableColumn(PFEntriesTableView *table, const QString &, int row) override
    {
        // The answer depends on the row and not on the column. A row without a page gets the
        // column's own cell; otherwise the selected arrow needs both the focus and the selection,
        // so a selected row in an unfocused table shows the plain arrow.
        if (row < 0 || row >= rows.size() || !rows[row].hasPage)
            return PFEntriesCell::Column;
        return table->isFirstResponder() && table->isRowSelected(row) ? PFEntriesCell::BrowseLinkSelected
                                                                       : PFEntriesCell::BrowseLink;
    }
    void tableViewSelectionDidChange(PFEntriesTableView *) override { ++selectionChanges; }
    void tableDidMouseDown(PFEntriesTableView *) override { ++mouseDowns; }
    void deleteSelectedEntries() override { ++deletes; }
    void showDOMInspector() override { ++inspects; }
};

class EntriesTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // First is plain, Second starts with newpage and autosize on and has no page, and Loading
        // is not rendered but has a page. The flags in each line are rendered, newpage, autosize,
        // suppress and hasPage.
        source.rows = {
            {QStringLiteral("First"), QStringLiteral("http://a.test/"), true, false, false, false, true},
            {QStringLiteral("Second"), QStringLiteral("http://b.test/"), true, true, true, false, false},
            {QStringLiteral("Loading"), QStringLiteral("http://c.test/"), false, false, false, false, true},
        };
        window.resize(800, 300);
        table = new PFEntriesTableView(&window);
        window.setCentralWidget(table);
        table->setDataSource(&source);
        window.show();
        window.activateWindow();
        // The focus tests and the in-place editor need an active window. A failed assertion in
        // SetUp keeps gtest from running the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        table->setFocus();
        source.selectionChanges = 0;
    }
    void TearDown() override { table->setDataSource(nullptr); }

    QPoint centreOf(const QString &column, int row) const
    {
        return table->frameOfCellAtColumn(PFEntriesTableView::columnWithIdentifier(column), row).center();
    }
    void press(const QString &column, int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(table->viewport(), Qt::LeftButton, modifiers, centreOf(column, row));
    }
    void release(const QString &column, int row)
    {
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, centreOf(column, row));
    }
    void click(const QString &column, int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, centreOf(column, row));
    }
    // What the window system sends for a double click.
    void doubleClick(const QString &column, int row)
    {
        // The point is taken once, as the first press may reload the table. The second press
        // arrives as a double-click event in place of an ordinary press, so a table that handled
        // only ordinary presses would miss it.
        const QPoint at = centreOf(column, row);
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
    }

    // Declared before the window because members are destroyed in reverse order: the window, with
    // the table it owns as its central widget, goes first and the source is still there. TearDown
    // has cut the link between them by then.
    FakeSource source;
    QMainWindow window;
    PFEntriesTableView *table = nullptr;
};

// Each case names a cell and the value it starts with. For newpage in row 0 that is false, so the
// press must write true and leave the box checked; row 1 starts at true and goes the other way.
// The rows are not reset between cases, so a cell may appear in the table only once.
TEST_F(EntriesTableTest, CheckBoxesActOnPressWithoutSelecting)
{
    struct Case {
        QString column;
        int row;
        bool before;
    };
    const Case cases[] = {
        {PFEntriesColumn::newpage, 0, false},
        {PFEntriesColumn::newpage, 1, true},
        {PFEntriesColumn::autosize, 1, true},
        {PFEntriesColumn::drawbackgrounds, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column.toStdString() + " row " + std::to_string(c.row));
        table->selectRowIndexes({2}, false);
        source.sets.clear();
        source.selectionChanges = 0;
        source.mouseDowns = 0;

        press(c.column, c.row);
        ASSERT_EQ(source.sets.size(), 1) << "the press itself acts";
        EXPECT_EQ(source.sets[0].column, c.column);
        EXPECT_EQ(source.sets[0].row, c.row);
        EXPECT_EQ(source.sets[0].value.toBool(), !c.before);
        release(c.column, c.row);
        EXPECT_EQ(source.sets.size(), 1) << "the release adds nothing";

        EXPECT_EQ(table->selectedRowIndexes(), QList<int>{2});
        EXPECT_EQ(source.selectionChanges, 0);
        EXPECT_EQ(source.mouseDowns, 0);
        EXPECT_EQ(table->model()->index(c.row, PFEntriesTableView::columnWithIdentifier(c.column))
                      .data(Qt::CheckStateRole).toInt(),
                  c.before ? Qt::Unchecked : Qt::Checked);
    }
}

// Row 2 is not rendered, so its box is disabled. The click must neither write a value nor fall
// through to selecting the row, hence the selection of row 0 made first as a marker.
TEST_F(EntriesTableTest, DisabledCheckBoxTakesTheClickAndDoesNothing)
{
    table->selectRowIndexes({0}, false);
    click(PFEntriesColumn::newpage, 2);
    EXPECT_TRUE(source.sets.isEmpty());
    EXPECT_EQ(table->selectedRowIndexes(), QList<int>{0});
    EXPECT_FALSE(source.rows[2].newpage);
}

// Both the ordinary press and the double-click event toggle: autosize in row 0 goes from false to
// true and back to false, leaving two writes and an unchanged row. No row is selected, as the
// fixture selects none to begin with.
TEST_F(EntriesTableTest, DoubleClickOnACheckBoxTogglesTwice)
{
    doubleClick(PFEntriesColumn::autosize, 0);
    ASSERT_EQ(source.sets.size(), 2);
    EXPECT_TRUE(source.sets[0].value.toBool());
    EXPECT_FALSE(source.sets[1].value.toBool());
    EXPECT_FALSE(source.rows[0].autosize);
    EXPECT_TRUE(table->selectedRowIndexes().isEmpty());
}

// Row 0 has a page, so its browse cell is an arrow: the press is written to the source under the
// browse column and the selection stays on row 1.
TEST_F(EntriesTableTest, LinkArrowActsOnPressAndOtherCellsSelect)
{
    table->selectRowIndexes({1}, false);
    click(PFEntriesColumn::browse, 0);
    ASSERT_EQ(source.sets.size(), 1);
    EXPECT_EQ(source.sets[0].column, PFEntriesColumn::browse);
    EXPECT_EQ(source.sets[0].row, 0);
    EXPECT_EQ(table->selectedRowIndexes(), QList<int>{1});

    // Row 1 has no page in the browser: its browse cell is a plain cell and
    // a click selects as anywhere else.
    click(PFEntriesColumn::browse, 0 + 1);
    EXPECT_EQ(source.sets.size(), 1);
    click(PFEntriesColumn::name, 0);
    EXPECT_EQ(table->selectedRowIndexes(), QList<int>{0});
    EXPECT_GE(source.selectionChanges, 1);
    EXPECT_EQ(source.mouseDowns, 2);

    // The selected, focused row's arrow is the selected variant.
    const QModelIndex browse = table->model()->index(0, PFEntriesTableView::columnWithIdentifier(PFEntriesColumn::browse));
    EXPECT_EQ(PFEntriesCell(browse.data(PFEntriesTableModel::CellKindRole).toInt()), PFEntriesCell::BrowseLinkSelected);
}

// The shift click extends from row 0, set by the first click, through row 2, although that row is
// not rendered and the click is in another column. The control click then takes only row 1 out,
// leaving 0 and 2.
TEST_F(EntriesTableTest, ShiftAndControlClicksExtendTheSelection)
{
    click(PFEntriesColumn::name, 0);
    click(PFEntriesColumn::url, 2, Qt::ShiftModifier);
    EXPECT_EQ(table->selectedRowIndexes(), (QList<int>{0, 1, 2}));
    click(PFEntriesColumn::name, 1, Qt::ControlModifier);
    EXPECT_EQ(table->selectedRowIndexes(), (QList<int>{0, 2}));
    EXPECT_EQ(table->numberOfSelectedRows(), 2);
}

// Follows a rename from the double click to the write. The source reloads the table during the
// commit, so the last checks matter: row 1 must still be selected, the focus must be back on the
// table and the edit must not move on to row 2.
TEST_F(EntriesTableTest, RenameInPlaceEndsOnReturnWithTheRowSelected)
{
    doubleClick(PFEntriesColumn::name, 1);
    ASSERT_TRUE(table->isEditing());
    EXPECT_EQ(source.editsAsked, QList<int>{1});
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Second"));

    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor commits on the next pass

    ASSERT_EQ(source.sets.size(), 1);
    EXPECT_EQ(source.sets[0].column, PFEntriesColumn::name);
    EXPECT_EQ(source.sets[0].value.toString(), QStringLiteral("Renamed"));
    EXPECT_EQ(source.rows[1].name, QStringLiteral("Renamed"));
    EXPECT_FALSE(table->isEditing()) << "no edit of the next row";
    EXPECT_EQ(table->selectedRowIndexes(), QList<int>{1});
    EXPECT_TRUE(table->hasFocus());
}

// The source is asked once about row 2 and says no, so no editor opens. In the second half the
// typed zzz is dropped: Escape writes nothing to the source.
TEST_F(EntriesTableTest, LoadingEntryCannotBeRenamedAndEscapeChangesNothing)
{
    doubleClick(PFEntriesColumn::name, 2);
    EXPECT_FALSE(table->isEditing());
    EXPECT_EQ(source.editsAsked, QList<int>{2});

    // F2 edits too; Escape leaves the name as it was.
    table->selectRowIndexes({0}, false);
    // F2 edits the view's current index, which Qt keeps apart from the selection, so both are set.
    table->setCurrentIndex(table->model()->index(0, 0));
    QTest::keyClick(table, Qt::Key_F2);
    ASSERT_TRUE(table->isEditing());
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("zzz"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(source.sets.isEmpty());
    EXPECT_EQ(source.rows[0].name, QStringLiteral("First"));
}

// The fake only counts deletes and keeps its rows, so row 0 is still there and current for both
// keys, and Down can move from it to row 1. The unchanged count after Down shows that this key
// does not delete.
TEST_F(EntriesTableTest, DeleteKeysRemoveTheSelectionOtherKeysMoveIt)
{
    table->selectRowIndexes({0}, false);
    table->setCurrentIndex(table->model()->index(0, 0));
    QTest::keyClick(table, Qt::Key_Delete);
    QTest::keyClick(table, Qt::Key_Backspace);
    EXPECT_EQ(source.deletes, 2);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(source.deletes, 2);
    EXPECT_EQ(table->selectedRowIndexes(), QList<int>{1});
}

TEST_F(EntriesTableTest, FocusChangesArePosted)
{
    // Lives on the stack but is a child of the window; it is destroyed first, which takes it off
    // the window before the window deletes its children.
    QLineEdit other(&window);
    other.show();
    QList<const void *> objects;
    auto &center = kit::NotificationCenter::defaultCenter();
    center.addObserver(this, MQResponderStatusChangedNotification, nullptr,
                       [&](const kit::Notification &n) { objects.append(n.object); });
    other.setFocus();
    EXPECT_FALSE(table->isFirstResponder());
    table->setFocus();
    EXPECT_TRUE(table->isFirstResponder());
    // The centre is shared by the whole process and the callback holds a reference to the local
    // list, so it must go before the test returns.
    center.removeObserver(this);
    EXPECT_EQ(objects, (QList<const void *>{table, table}));
}

// With rows 0 and 2 selected, appending a fourth row keeps both, and removing rows 1 to 3 leaves
// only row 0 to stay selected.
TEST_F(EntriesTableTest, ReloadKeepsTheSelectedRowsThatStillExist)
{
    table->selectRowIndexes({0, 2}, false);
    source.rows.append({QStringLiteral("Fourth"), QString(), true});
    table->reloadData();
    EXPECT_EQ(table->model()->rowCount(), 4);
    EXPECT_EQ(table->selectedRowIndexes(), (QList<int>{0, 2}));
    source.rows.remove(1, 3);
    table->reloadData();
    EXPECT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(table->selectedRowIndexes(), QList<int>{0});
    // Rows out of range are skipped when selecting.
    table->selectRowIndexes({5, -1, 0}, false);
    EXPECT_EQ(table->selectedRowIndexes(), QList<int>{0});
    table->selectRowIndexes({}, false);
    EXPECT_TRUE(table->selectedRowIndexes().isEmpty());
}

TEST_F(EntriesTableTest, LoadingRowsAreGreyAndTooltipsComeFromTheDocument)
{
    QAbstractItemModel *model = table->model();
    const int name = PFEntriesTableView::columnWithIdentifier(PFEntriesColumn::name);
    const int newpage = PFEntriesTableView::columnWithIdentifier(PFEntriesColumn::newpage);
    EXPECT_FALSE(model->index(0, name).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(qvariant_cast<QColor>(model->index(2, name).data(Qt::ForegroundRole)), QColor::fromRgbF(0.7f, 0.7f, 0.7f));
    EXPECT_EQ(model->index(0, newpage).data(Qt::ToolTipRole).toString(), QStringLiteral("new page"));
    EXPECT_EQ(model->index(1, newpage).data(Qt::ToolTipRole).toString(), QStringLiteral("runs on"));
    EXPECT_FALSE(model->index(0, name).data(Qt::ToolTipRole).isValid());
    // Header tooltips: the column's own text.
    EXPECT_EQ(model->headerData(name, Qt::Horizontal, Qt::ToolTipRole).toString(),
              kit::localizedString(QStringLiteral("EditHeader_name")));
    EXPECT_FALSE(model->headerData(newpage, Qt::Horizontal, Qt::DecorationRole).isNull());
    // Every column is found by identifier in the header, for saved layouts.
    for (const QString &identifier : PFEntriesTableModel::columnIdentifiers()) {
        const int column = PFEntriesTableView::columnWithIdentifier(identifier);
        EXPECT_EQ(model->headerData(column, Qt::Horizontal, MarlquistTableExtensions::ColumnIdentifierRole).toString(),
                  identifier);
    }
}

TEST_F(EntriesTableTest, ColumnArrangementComesBackInAnotherTable)
{
    // The user drags "url" to the front and widens "name".
    QHeaderView *header = table->horizontalHeader();
    // moveSection takes visual positions while resizeSection takes the column's logical number,
    // hence the conversion in only one of the two calls.
    header->moveSection(header->visualIndex(PFEntriesTableView::columnWithIdentifier(PFEntriesColumn::url)), 0);
    header->resizeSection(PFEntriesTableView::columnWithIdentifier(PFEntriesColumn::name), 311);
    // Saved in the order on screen: url, moved to the front, is the first item, and name follows
    // it at position 1.
    const QVariantList saved = MarlquistTableExtensions::columnConfigurationWithWidths(table, true);
    ASSERT_EQ(saved.size(), PFEntriesTableModel::columnIdentifiers().size());
    EXPECT_EQ(saved[0].toMap().value(QStringLiteral("identifier")).toString(), PFEntriesColumn::url);

    // A fresh table still has its default arrangement, so the order and the width of 311 found
    // below have to come from the saved list.
    PFEntriesTableView other;
    other.setDataSource(&source);
    MarlquistTableExtensions::applyColumnConfiguration(&other, saved, false);
    QHeaderView *otherHeader = other.horizontalHeader();
    EXPECT_EQ(otherHeader->logicalIndex(0), PFEntriesTableView::columnWithIdentifier(PFEntriesColumn::url));
    EXPECT_EQ(otherHeader->logicalIndex(1), PFEntriesTableView::columnWithIdentifier(PFEntriesColumn::name));
    EXPECT_EQ(otherHeader->sectionSize(PFEntriesTableView::columnWithIdentifier(PFEntriesColumn::name)), 311);
    other.setDataSource(nullptr);
}

TEST_F(EntriesTableTest, ContextMenuOffersTheDomTreeWithAdvancedFeatures)
{
    // The preference belongs to the process and not to the fixture, so the value found here is put
    // back at the end.
    const QVariant before = PFPreferences::objectForKey(PFPrefsEnableAdvancedFeatures);
    PFPreferences::setBool(false, PFPrefsEnableAdvancedFeatures);
    EXPECT_EQ(table->menuForEvent(centreOf(PFEntriesColumn::name, 0)), nullptr);
    PFPreferences::setBool(true, PFPrefsEnableAdvancedFeatures);
    std::unique_ptr<QMenu> menu = table->menuForEvent(centreOf(PFEntriesColumn::name, 0));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("View DOM Tree"));
    EXPECT_TRUE(menu->actions()[0]->shortcut().isEmpty());
    menu->actions()[0]->trigger();
    EXPECT_EQ(source.inspects, 1);
    PFPreferences::setObject(before, PFPrefsEnableAdvancedFeatures);
}

} // namespace

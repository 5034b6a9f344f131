#include "util/MQTableColumn.h"
#include "util/MQTableHeaderView.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>

namespace {

// A cell that notes the rows it painted.
class RecordingCell : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    mutable QList<int> painted;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painted.append(index.row());
        QStyledItemDelegate::paint(painter, option, index);
    }
};

// Gives row 1 a cell of its own; the other rows keep the column's.
class OddRowDelegate : public MQTableColumnDelegate
{
public:
    RecordingCell special;
    QList<int> asked;
    QAbstractItemDelegate *dataCellForTableColumn(MQTableColumn *, int row) override
    {
        asked.append(row);
        return row == 1 ? &special : nullptr;
    }
};

QStandardItemModel *model(QObject *parent)
{
    auto *m = new QStandardItemModel(3, 2, parent);
    m->setHorizontalHeaderLabels({QStringLiteral("name"), QStringLiteral("address")});
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            m->setItem(r, c, new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
    return m;
}

} // namespace

TEST(MQTableColumnTest, RowsAskTheDelegateForTheirCells)
{
    QTableView view;
    view.setModel(model(&view));
    auto *columnCell = new RecordingCell(&view);
    view.setItemDelegateForColumn(1, columnCell);
    OddRowDelegate delegate;
    MQTableColumn::replaceColumn(&view, 1, &delegate);
    MQTableColumn *column = MQTableColumn::columnOfView(&view, 1);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->identifier(), QStringLiteral("address"));
    EXPECT_EQ(column->dataCell(), columnCell);
    EXPECT_EQ(column->dataCellForRow(1), &delegate.special);
    EXPECT_EQ(column->dataCellForRow(2), columnCell);

    view.resize(300, 200);
    view.show();
    (void)view.grab();
    EXPECT_EQ(delegate.special.painted, QList<int>{1});
    std::sort(columnCell->painted.begin(), columnCell->painted.end());
    EXPECT_EQ(columnCell->painted, (QList<int>{0, 2}));

    // Without a delegate the column's own cell draws every row.
    column->setDelegate(nullptr);
    EXPECT_EQ(column->dataCellForRow(1), columnCell);

    // The per-row cell's requests reach the view through the column.
    column->setDelegate(&delegate);
    QSignalSpy commits(column, &QAbstractItemDelegate::commitData);
    QWidget editor;
    emit delegate.special.commitData(&editor);
    EXPECT_EQ(commits.count(), 1);
}

TEST(MQTableColumnTest, ReplacingColumns)
{
    QTreeView view;
    view.setModel(model(&view));
    OddRowDelegate first;
    OddRowDelegate second;

    struct Row {
        int column;
        bool replaced;
    };
    const Row rows[] = {{0, true}, {5, false}, {-1, false}};
    for (const Row &row : rows) {
        MQTableColumn::replaceColumn(&view, row.column, &first);
        EXPECT_EQ(MQTableColumn::columnOfView(&view, row.column) != nullptr, row.replaced) << row.column;
    }
    // A column that already is one keeps its delegate.
    MQTableColumn *column0 = MQTableColumn::columnOfView(&view, 0);
    MQTableColumn::replaceColumn(&view, 0, &second);
    EXPECT_EQ(MQTableColumn::columnOfView(&view, 0), column0);
    EXPECT_EQ(column0->delegate(), &first);

    // Replacing all clones even those, with the new delegate and the old cell.
    QAbstractItemDelegate *cell0 = column0->dataCell();
    MQTableColumn::replaceAllColumnsForTableView(&view, &second);
    for (int c = 0; c < 2; ++c) {
        MQTableColumn *column = MQTableColumn::columnOfView(&view, c);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->delegate(), &second);
    }
    EXPECT_NE(MQTableColumn::columnOfView(&view, 0), column0);
    EXPECT_EQ(MQTableColumn::columnOfView(&view, 0)->dataCell(), cell0);
    EXPECT_EQ(MQTableColumn::columnOfView(&view, 0)->identifier(), QStringLiteral("name"));
}

namespace {

// A model answering the header's menu: empty or with one item.
class MenuModel : public QStandardItemModel, public MQHeaderMenuSource
{
public:
    using QStandardItemModel::QStandardItemModel;
    QMenu menu;
    QMenu *headerContextualMenuForTableView(QAbstractItemView *) override { return &menu; }
};

} // namespace

TEST(MQTableHeaderViewTest, MenuFromTheModelWhenItHasItems)
{
    struct Row {
        bool headerHasActions;
        bool sourceHasItems;
        bool expectSource;
    };
    const Row rows[] = {
        {true, false, false}, // an empty menu leaves the header's own in place
        {true, true, true},   // one with items replaces it
        {false, false, true}, // no menu of its own: the model's, even empty
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.headerHasActions << row.sourceHasItems);
        QTableView view;
        auto *m = new MenuModel(2, 3, &view);
        view.setModel(m);
        view.horizontalHeader()->resizeSection(1, 77);
        if (row.headerHasActions)
            view.horizontalHeader()->addAction(QStringLiteral("Hide Column"));
        if (row.sourceHasItems)
            m->menu.addAction(QStringLiteral("Columns"));
        MQTableHeaderView *header = MQTableHeaderView::replaceHeaderView(&view);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(view.horizontalHeader(), header);
        EXPECT_EQ(header->sectionSize(1), 77);
        EXPECT_TRUE(header->hasMenuSource());
        EXPECT_EQ(header->actions().size(), row.headerHasActions ? 1 : 0);
        QMenu *menu = header->menuForEvent(QPoint(5, 5));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu == &m->menu, row.expectSource);
    }

    // A plain model is no menu source; a model set later is not noticed.
    QTableView view;
    view.setModel(new QStandardItemModel(1, 1, &view));
    MQTableHeaderView *header = MQTableHeaderView::replaceHeaderView(&view);
    EXPECT_FALSE(header->hasMenuSource());
    view.setModel(new MenuModel(1, 1, &view));
    EXPECT_FALSE(header->hasMenuSource());
    EXPECT_EQ(header->menuForEvent(QPoint(1, 1)), nullptr);
}

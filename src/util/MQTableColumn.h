#pragma once

#include <QAbstractItemDelegate>
#include <QPointer>
#include <QSet>

class QAbstractItemView;
class MQTableColumn;

// What a column asks for the cell of each row: the object that draws and
// edits that row's value (a delegate of the view's kind). Answering nullptr
// leaves the row to the column's own data cell.
class MQTableColumnDelegate
{
public:
    virtual ~MQTableColumnDelegate() = default;
    virtual QAbstractItemDelegate *dataCellForTableColumn(MQTableColumn *column, int row) = 0;
};

// A column of a table or tree view whose rows may each have a cell of their
// own: installed as the view's delegate for that column, it hands painting,
// sizing, editing and events of each index to the cell its delegate names
// for the row, or to its data cell (the delegate the column had before).
// The cells' signals reach the view through the column.
class MQTableColumn : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    // A column of `view` at `column`, drawing with `dataCell` (nullptr: the
    // view's delegate) until a delegate is set. Owned by the view.
    MQTableColumn(QAbstractItemView *view, int column, QAbstractItemDelegate *dataCell = nullptr);
    ~MQTableColumn() override;

    // The column's identifier: the model's header text for it at creation.
    QString identifier() const;
    int column() const;
    QAbstractItemView *tableView() const;

    // The object asked for per-row cells; not owned.
    void setDelegate(MQTableColumnDelegate *delegate);
    MQTableColumnDelegate *delegate() const;
    QAbstractItemDelegate *dataCell() const;
    void setDataCell(QAbstractItemDelegate *cell);

    // The delegate's cell for the row, else the data cell.
    QAbstractItemDelegate *dataCellForRow(int row) const;

    // A new column like `column` (same view, place, identifier and data
    // cell; no delegate) installed in its place.
    static MQTableColumn *cloneOfTableColumn(MQTableColumn *column);
    // Makes the view's `column` an MQTableColumn asking `delegate`; a column
    // that already is one, or one the view does not have, is left alone.
    static void replaceColumn(QAbstractItemView *view, int column, MQTableColumnDelegate *delegate);
    // Does that for every column, also ones that already are MQTableColumns.
    static void replaceAllColumnsForTableView(QAbstractItemView *view, MQTableColumnDelegate *delegate);
    // The view's MQTableColumn at `column`, or nullptr.
    static MQTableColumn *columnOfView(const QAbstractItemView *view, int column);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    QAbstractItemDelegate *cellFor(const QModelIndex &index) const;
    void relay(QAbstractItemDelegate *cell) const;

    QPointer<QAbstractItemView> mView;
    int mColumn = 0;
    QString mIdentifier;
    MQTableColumnDelegate *mDataCellDelegate = nullptr;
    QPointer<QAbstractItemDelegate> mDataCell;
    mutable QSet<QAbstractItemDelegate *> mRelayed;
};

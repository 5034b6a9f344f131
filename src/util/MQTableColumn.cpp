/*
 * Acts as the item delegate of one view column and forwards painting, sizing, editing and help
 * calls to another delegate chosen by row. The choice asks the column delegate first and falls
 * back to the data cell; the chosen cell's signals are relayed, since the view is connected to the
 * column alone. A column is installed by wrapping the delegate already in place or by cloning an
 * existing wrapper. The view is the parent of its wrappers and deletes them with itself.
 */
#include "util/MQTableColumn.h"

#include <QAbstractItemView>
#include <QHelpEvent>

MQTableColumn::MQTableColumn(QAbstractItemView *view, int column, QAbstractItemDelegate *dataCell)
    : QAbstractItemDelegate(view), mView(view), mColumn(column)
{
    // Read once: later changes to the header text do not reach the identifier, and without a model
    // it stays empty.
    if (view && view->model())
        mIdentifier = view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    setDataCell(dataCell ? dataCell : (view ? view->itemDelegate() : nullptr));
}

MQTableColumn::~MQTableColumn() = default;

QString MQTableColumn::identifier() const
{
    return mIdentifier;
}

int MQTableColumn::column() const
{
    return mColumn;
}

QAbstractItemView *MQTableColumn::tableView() const
{
    return mView;
}

void MQTableColumn::setDelegate(MQTableColumnDelegate *delegate)
{
    mDataCellDelegate = delegate;
}

MQTableColumnDelegate *MQTableColumn::delegate() const
{
    return mDataCellDelegate;
}

QAbstractItemDelegate *MQTableColumn::dataCell() const
{
    return mDataCell;
}

// A former cell's connections stay in place; only the forwarding of calls moves to the new cell.
void MQTableColumn::setDataCell(QAbstractItemDelegate *cell)
{
    // A column is never its own data cell (that would recurse).
    mDataCell = cell == this ? nullptr : cell;
    if (mDataCell)
        relay(mDataCell);
}

// The choice is not remembered. Creating, filling, reading and destroying an editor each ask
// again, so the column delegate must name the same cell for a row while its editor is open.
QAbstractItemDelegate *MQTableColumn::dataCellForRow(int row) const
{
    if (mDataCellDelegate) {
        QAbstractItemDelegate *cell = mDataCellDelegate->dataCellForTableColumn(const_cast<MQTableColumn *>(this), row);
        // A null answer, or the column itself, falls through to the data cell; forwarding to
        // itself would recurse without end.
        if (cell && cell != this) {
            relay(cell);
            return cell;
        }
    }
    return mDataCell;
}

QAbstractItemDelegate *MQTableColumn::cellFor(const QModelIndex &index) const
{
    return dataCellForRow(index.row());
}

// The view listens to its column delegate only: the cells' requests to
// commit, close an editor or size again pass through the column.
void MQTableColumn::relay(QAbstractItemDelegate *cell) const
{
    // Cells are looked up at every paint, and connecting each time would make one signal arrive
    // many times over.
    if (!cell || mRelayed.contains(cell))
        return;
    mRelayed.insert(cell);
    // Const calls such as paint() lead here, but the signals need a non-const receiver.
    auto *self = const_cast<MQTableColumn *>(this);
    connect(cell, &QAbstractItemDelegate::commitData, self, &QAbstractItemDelegate::commitData);
    connect(cell, &QAbstractItemDelegate::closeEditor, self, &QAbstractItemDelegate::closeEditor);
    connect(cell, &QAbstractItemDelegate::sizeHintChanged, self, &QAbstractItemDelegate::sizeHintChanged);
    // A later cell may get the same address; if the old entry stayed, that cell would be taken as
    // already connected.
    connect(cell, &QObject::destroyed, self, [self, cell]() { self->mRelayed.remove(cell); });
}

MQTableColumn *MQTableColumn::columnOfView(const QAbstractItemView *view, int column)
{
    // Also null when the column's delegate is of another class.
    return view ? qobject_cast<MQTableColumn *>(view->itemDelegateForColumn(column)) : nullptr;
}

MQTableColumn *MQTableColumn::cloneOfTableColumn(MQTableColumn *column)
{
    if (!column || !column->mView)
        return nullptr;
    // The clone starts without a column delegate, so the caller has to set one. The original is
    // replaced in the view but not deleted, which is also left to the caller.
    auto *clone = new MQTableColumn(column->mView, column->mColumn, column->mDataCell);
    // Replaces the title the constructor has just read from the model, which may differ from the
    // original's.
    clone->mIdentifier = column->mIdentifier;
    column->mView->setItemDelegateForColumn(column->mColumn, clone);
    return clone;
}

void MQTableColumn::replaceColumn(QAbstractItemView *view, int column, MQTableColumnDelegate *delegate)
{
    if (!view || !view->model() || column < 0 || column >= view->model()->columnCount())
        return;
    // A column already wrapped keeps its present delegate, and the one passed in is not used; this
    // avoids wrapping a wrapper.
    if (columnOfView(view, column))
        return;
    QAbstractItemDelegate *old = view->itemDelegateForColumn(column);
    // The delegate in place becomes the data cell, so rows for which the column delegate names no
    // cell look and edit as before.
    auto *replacement = new MQTableColumn(view, column, old ? old : view->itemDelegate());
    replacement->setDelegate(delegate);
    view->setItemDelegateForColumn(column, replacement);
}

// Unlike replaceColumn(), this also renews columns that are already wrapped, so that each one ends
// up with the new delegate.
void MQTableColumn::replaceAllColumnsForTableView(QAbstractItemView *view, MQTableColumnDelegate *delegate)
{
    if (!view || !view->model())
        return;
    const int columns = view->model()->columnCount();
    for (int column = 0; column < columns; ++column) {
        QAbstractItemDelegate *old = view->itemDelegateForColumn(column);
        MQTableColumn *replacement = nullptr;
        if (auto *existing = qobject_cast<MQTableColumn *>(old)) {
            // The clone takes over the old wrapper's data cell directly, so repeated calls do not
            // stack wrappers.
            replacement = cloneOfTableColumn(existing);
            // Deletion waits for the event loop, so a call still running in the old column can
            // return first.
            existing->deleteLater();
        } else {
            replacement = new MQTableColumn(view, column, old ? old : view->itemDelegate());
            view->setItemDelegateForColumn(column, replacement);
        }
        replacement->setDelegate(delegate);
    }
}

void MQTableColumn::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (QAbstractItemDelegate *cell = cellFor(index))
        cell->paint(painter, option, index);
}

QSize MQTableColumn::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QAbstractItemDelegate *cell = cellFor(index);
    return cell ? cell->sizeHint(option, index) : QSize();
}

QWidget *MQTableColumn::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    QAbstractItemDelegate *cell = cellFor(index);
    return cell ? cell->createEditor(parent, option, index) : nullptr;
}

void MQTableColumn::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    // The editor goes back to the row's cell, which may have its own way to dispose of it; the
    // base class schedules its deletion.
    if (QAbstractItemDelegate *cell = cellFor(index))
        cell->destroyEditor(editor, index);
    else
        QAbstractItemDelegate::destroyEditor(editor, index);
}

void MQTableColumn::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (QAbstractItemDelegate *cell = cellFor(index))
        cell->setEditorData(editor, index);
}

void MQTableColumn::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (QAbstractItemDelegate *cell = cellFor(index))
        cell->setModelData(editor, model, index);
}

void MQTableColumn::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    if (QAbstractItemDelegate *cell = cellFor(index))
        cell->updateEditorGeometry(editor, option, index);
}

bool MQTableColumn::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    QAbstractItemDelegate *cell = cellFor(index);
    // Without a cell the event counts as not handled, which leaves it to the view.
    return cell && cell->editorEvent(event, model, option, index);
}

bool MQTableColumn::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                              const QModelIndex &index)
{
    QAbstractItemDelegate *cell = cellFor(index);
    // Without a cell the base class still shows the item's own tool tip.
    return cell ? cell->helpEvent(event, view, option, index)
                : QAbstractItemDelegate::helpEvent(event, view, option, index);
}

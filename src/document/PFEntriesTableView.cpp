/*
 * Shows the entries and turns mouse, keyboard and drag events into calls on the data source held
 * by its model. A left press is first offered to trackButtonCell: a button cell acts at once and
 * sets mSwallowMouse, which keeps the following moves and release from the base class, while other
 * clicks select, edit or drag in Qt's way. mPressedButton tells the delegate which cell to draw
 * pressed until the release. Drops are judged in validateDrop, which caches the source's answer in
 * mDropData and mDropAction; paintEvent draws the drop line from mDropRow.
 */
#include "document/PFEntriesTableView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>
#include <QStyledItemDelegate>

#include <algorithm>

#include "document/PFDocumentImages.h"
#include "kit/notify/NotificationCenter.h"
#include "util/MQUtility.h"
#include "util/PFPreferences.h"

namespace {

// Draws the cells: check boxes and images centred in their cells, the link
// arrow in its pressed variant while pressed, texts and the name's icon as
// any item view does (grey while their entry cannot be used).
class PFEntriesItemDelegate : public QStyledItemDelegate {
public:
    explicit PFEntriesItemDelegate(PFEntriesTableView *table) : QStyledItemDelegate(table), mTable(table) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A role without an answer reads as 0, which is PFEntriesCell::Column, so a table without
        // a source paints plain cells.
        const auto cell = PFEntriesCell(index.data(PFEntriesTableModel::CellKindRole).toInt());
        const bool enabled = index.data(PFEntriesTableModel::CellEnabledRole).toBool();
        const QString column = index.data(PFEntriesTableModel::ColumnIdentifierRole).toString();
        // "browse" is named as well because its rows may be of kind Column; such a row gets just
        // its background.
        const bool centred = cell != PFEntriesCell::Column || column == PFEntriesColumn::edited
            || column == PFEntriesColumn::freshness || column == PFEntriesColumn::browse;
        if (!centred) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }

        // The row's background and selection, without text or image.
        QStyleOptionViewItem background = option;
        // initStyleOption loads text, icon and check mark from the model, so they have to be
        // cleared after it; otherwise the style would draw them here and the code below would draw
        // them again.
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        background.features &= ~(QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration);
        QStyle *style = mTable->style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, mTable);

        if (cell == PFEntriesCell::CheckBox) {
            QStyleOptionButton box;
            box.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
            box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
            const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, mTable);
            box.rect = QRect(QPoint(), indicator.size());
            box.rect.moveCenter(option.rect.center());
            box.palette = option.palette;
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, mTable);
            return;
        }

        QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
        if (icon.isNull())
            return;
        // Check boxes have returned by now, so a pressed cell that gets here is a link arrow.
        if (mTable->pressedButtonCell() == index) {
            // The pressed ("_hilite") variant of the link arrow.
            const QString pressed = cell == PFEntriesCell::BrowseLinkSelected
                ? QStringLiteral("link_arrow_sel_hilite") : QStringLiteral("link_arrow_hilite");
            icon = PFDocumentImage(pressed);
        }
        // At most 16 pixels and no larger than the cell: 26 wide and 14 high gives a square of 14.
        const int side = qMin(16, qMin(option.rect.width(), option.rect.height()));
        QRect target(0, 0, side, side);
        target.moveCenter(option.rect.center());
        icon.paint(painter, target, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
    }

private:
    PFEntriesTableView *mTable;
};

} // namespace

// The order matters: the setModel override compares with mModel, so the model is made first, and
// the header sections and the selection model used further down exist only once it is set.
PFEntriesTableView::PFEntriesTableView(QWidget *parent) : PFEntriesTableViewBase(parent)
{
    mModel = new PFEntriesTableModel(this);
    setModel(mModel);
    setItemDelegate(new PFEntriesItemDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Rows drag out; drops land between rows, marked by the table's own line.
    setDragDropMode(QAbstractItemView::DragDrop);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    // Measured once, from the font at construction: a font 15 pixels high gives rows of 19.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setMinimumSectionSize(20);

    // Initial widths: the texts wide, the button and image columns just wide
    // enough for their images.
    for (int column = 0; column < mModel->columnCount(); ++column) {
        const QString identifier = identifierOfColumn(column);
        const bool text = identifier == PFEntriesColumn::name || identifier == PFEntriesColumn::url;
        // The 26-pixel columns are also fixed against resizing, while the text columns stay
        // adjustable. As the last section stretches, the 260 of "url" is a starting width.
        horizontalHeader()->resizeSection(column, identifier == PFEntriesColumn::name ? 220 : text ? 260 : 26);
        if (!text)
            horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
    }

    // This connects to the selection model that setModel created above. Installing another model
    // brings a new selection model, which this handler does not follow.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // The selected rows' link arrows change with the selection.
        viewport()->update();
        if (PFEntriesTableDataSource *source = dataSource())
            source->tableViewSelectionDidChange(this);
    });
}

// The model is a child of the table and outlives this body, so it can still be used. Clearing the
// source removes the rows, and a selection change caused by that finds no source to call.
PFEntriesTableView::~PFEntriesTableView()
{
    // No call back into a document while the table goes.
    mModel->setDataSource(nullptr, this);
}

void PFEntriesTableView::setDataSource(PFEntriesTableDataSource *source)
{
    // While another model is installed the table does not show the entries model, so that model is
    // kept without a source.
    if (model() != mModel)
        source = nullptr;
    mModel->setDataSource(source, this);
}

void PFEntriesTableView::setModel(QAbstractItemModel *model)
{
    // mModel is null until the constructor has made it. Installing another model detaches the
    // source; putting mModel back does not restore it, so setDataSource must be called again.
    if (mModel && model != mModel)
        mModel->setDataSource(nullptr, this);
    PFEntriesTableViewBase::setModel(model);
}

void PFEntriesTableView::reloadData()
{
    mModel->reloadData();
}

QString PFEntriesTableView::identifierOfColumn(int column)
{
    const QStringList &identifiers = PFEntriesTableModel::columnIdentifiers();
    // A column of -1, as columnAtPoint gives beside the columns, yields a null string.
    return column >= 0 && column < identifiers.size() ? identifiers.at(column) : QString();
}

int PFEntriesTableView::columnWithIdentifier(const QString &identifier)
{
    return PFEntriesTableModel::columnOfIdentifier(identifier);
}

int PFEntriesTableView::columnAtPoint(const QPoint &point) const
{
    // Takes viewport coordinates and gives the logical column, which stays right after the user
    // has moved columns in the header.
    return columnAt(point.x());
}

int PFEntriesTableView::rowAtPoint(const QPoint &point) const
{
    return rowAt(point.y());
}

QRect PFEntriesTableView::frameOfCellAtColumn(int column, int row) const
{
    return visualRect(mModel->index(row, column));
}

QList<int> PFEntriesTableView::selectedRowIndexes() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    // selectedRows promises no order. Sorted, the rows reach tableViewWriteRows from top to
    // bottom, and the first one is the topmost.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int PFEntriesTableView::numberOfSelectedRows() const
{
    return selectionModel() ? int(selectionModel()->selectedRows().size()) : 0;
}

bool PFEntriesTableView::isRowSelected(int row) const
{
    return selectionModel() && row >= 0 && row < mModel->rowCount() && selectionModel()->isRowSelected(row, {});
}

void PFEntriesTableView::selectRowIndexes(const QList<int> &rows, bool extend)
{
    if (!selectionModel())
        return;
    // Numbers outside the table are skipped. Rows 2 and 5 without extend deselect everything else
    // and make row 5 current; an empty list without extend clears the selection.
    QItemSelection selection;
    const int last = mModel->columnCount() - 1;
    for (int row : rows) {
        if (row >= 0 && row < mModel->rowCount())
            selection.select(mModel->index(row, 0), mModel->index(row, last));
    }
    const auto command = (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect)
        | QItemSelectionModel::Rows;
    selectionModel()->select(selection, command);
    // NoUpdate moves the current row, where keyboard navigation starts, without touching the
    // selection just made. It is the last number in the list that counts, not the highest.
    if (!rows.isEmpty() && rows.last() >= 0 && rows.last() < mModel->rowCount())
        selectionModel()->setCurrentIndex(mModel->index(rows.last(), 0), QItemSelectionModel::NoUpdate);
}

void PFEntriesTableView::deselectAll()
{
    if (selectionModel())
        selectionModel()->clearSelection();
}

void PFEntriesTableView::scrollRowToVisible(int row)
{
    if (row >= 0 && row < mModel->rowCount())
        scrollTo(mModel->index(row, 0), QAbstractItemView::EnsureVisible);
}

bool PFEntriesTableView::isFirstResponder() const
{
    // The window's focus widget stays the same while the window is inactive, where hasFocus()
    // would be false. An open name editor holds the focus itself, and the answer is then false.
    return window() && window()->focusWidget() == this;
}

void PFEntriesTableView::postResponderStatusChanged()
{
    // The link arrows of selected rows are drawn for the focused table.
    viewport()->update();
    kit::NotificationCenter::defaultCenter().postNotification(MQResponderStatusChangedNotification, this);
}

void PFEntriesTableView::focusInEvent(QFocusEvent *event)
{
    PFEntriesTableViewBase::focusInEvent(event);
    postResponderStatusChanged();
}

void PFEntriesTableView::focusOutEvent(QFocusEvent *event)
{
    PFEntriesTableViewBase::focusOutEvent(event);
    postResponderStatusChanged();
}

// Returns true when the press belongs to a button cell, even if it has no effect: a disabled cell
// or a missing source still uses up the click, so the row is not selected by it.
bool PFEntriesTableView::trackButtonCell(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    const QPoint at = event->position().toPoint();
    const int column = columnAtPoint(at);
    const int row = rowAtPoint(at);
    if (column < 0 || row < 0)
        return false;
    if (model() != mModel)
        return false;
    const QModelIndex index = mModel->index(row, column);
    const PFEntriesCell cell = mModel->cellKind(index);
    if (!PFEntriesTableModel::isButtonCell(cell))
        return false;

    // A button cell takes the click whole: the selection stays as it was and
    // the rest of the click (move, release) goes nowhere else.
    mSwallowMouse = true;
    PFEntriesTableDataSource *source = dataSource();
    const QString identifier = identifierOfColumn(column);
    if (!source || !source->tableViewCellEnabled(this, identifier, row))
        return true;
    // Set before the source is called, because the source may reload the table during that call.
    // The index is persistent: if its row is removed, it turns invalid and the release has nothing
    // to repaint.
    mPressedButton = index;
    viewport()->update(frameOfCellAtColumn(column, row));
    // The action happens on the press, without waiting for the release. A check box sends the
    // opposite of its present state, so an unchecked one sends true; a link arrow has no state and
    // sends true each time.
    if (cell == PFEntriesCell::CheckBox) {
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        source->tableViewSetObjectValue(this, !on, identifier, row);
    } else {
        source->tableViewSetObjectValue(this, true, identifier, row);
    }
    return true;
}

void PFEntriesTableView::mousePressEvent(QMouseEvent *event)
{
    // Cleared here too, in case the release of an earlier press did not reach the table.
    mSwallowMouse = false;
    if (trackButtonCell(event)) {
        event->accept();
        return;
    }
    PFEntriesTableViewBase::mousePressEvent(event);
    // After the base, so the source finds the selection already changed by the click.
    if (PFEntriesTableDataSource *source = dataSource())
        source->tableDidMouseDown(this);
}

void PFEntriesTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second click of a double click on a check box is one more press:
    // it toggles again, as two single clicks would.
    mSwallowMouse = false;
    if (trackButtonCell(event)) {
        event->accept();
        return;
    }
    PFEntriesTableViewBase::mouseDoubleClickEvent(event);
}

void PFEntriesTableView::mouseMoveEvent(QMouseEvent *event)
{
    // Passed on, the movement could start a drag or extend the selection.
    if (mSwallowMouse) {
        event->accept();
        return;
    }
    PFEntriesTableViewBase::mouseMoveEvent(event);
}

void PFEntriesTableView::mouseReleaseEvent(QMouseEvent *event)
{
    if (mSwallowMouse) {
        mSwallowMouse = false;
        if (mPressedButton.isValid()) {
            // The frame is read before the index is cleared, because a cleared index has no place
            // on screen. The repaint brings back the arrow's normal image.
            const QRect frame = visualRect(mPressedButton);
            mPressedButton = QPersistentModelIndex();
            viewport()->update(frame);
        }
        event->accept();
        return;
    }
    PFEntriesTableViewBase::mouseReleaseEvent(event);
}

void PFEntriesTableView::keyPressEvent(QKeyEvent *event)
{
    // While a name is being edited these keys belong to the text. Otherwise they are accepted even
    // without a source, so they do not travel on to the parent widget.
    if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        && state() != QAbstractItemView::EditingState) {
        if (PFEntriesTableDataSource *source = dataSource())
            source->deleteSelectedEntries();
        event->accept();
        return;
    }
    PFEntriesTableViewBase::keyPressEvent(event);
}

std::unique_ptr<QMenu> PFEntriesTableView::menuForEvent(const QPoint &point)
{
    Q_UNUSED(point);
    // No menu makes contextMenuEvent ignore the event, which leaves it to the parent widget.
    if (!PFPreferences::advancedFeaturesEnabled())
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    QAction *inspect = menu->addAction(QStringLiteral("View DOM Tree"));
    connect(inspect, &QAction::triggered, this, [this] {
        if (PFEntriesTableDataSource *source = dataSource())
            source->showDOMInspector();
    });
    return menu;
}

void PFEntriesTableView::contextMenuEvent(QContextMenuEvent *event)
{
    std::unique_ptr<QMenu> menu = menuForEvent(event->pos());
    if (!menu) {
        event->ignore();
        return;
    }
    // exec blocks until the menu closes, and a chosen action fires before it returns, so the menu
    // can be destroyed right after.
    menu->exec(event->globalPos());
    event->accept();
}

bool PFEntriesTableView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Opening the name's editor asks the document first (a loading entry
    // cannot be renamed); key presses and other triggers that open nothing
    // pass as they are.
    const bool opensEditor = index.isValid() && (mModel->flags(index) & Qt::ItemIsEditable)
        && state() != QAbstractItemView::EditingState
        && (trigger == QAbstractItemView::AllEditTriggers || (editTriggers() & trigger));
    // The source is asked only when an editor would open, because its yes already starts the edit
    // on its side. AllEditTriggers is what a direct edit(index) call passes; NoEditTriggers fails
    // both tests and goes straight to the base.
    if (opensEditor) {
        PFEntriesTableDataSource *source = dataSource();
        if (!source || !source->tableViewShouldEdit(this, identifierOfColumn(index.column()), index.row()))
            return false;
    }
    return PFEntriesTableViewBase::edit(index, trigger, event);
}

// Drag and drop --------------------------------------------------------------------

int PFEntriesTableView::dropRowAtPoint(const QPoint &point) const
{
    const int count = mModel->rowCount();
    const int row = rowAt(point.y());
    // Empty space below the rows means the end of the list.
    if (row < 0)
        return count;
    const int height = rowHeight(row);
    // The lowest quarter of a row means "after it", the rest "before it". Row 3, 20 high and
    // starting at y 60, switches at 60 + 20 - 5 = 75: y 74 gives 3 and y 75 gives 4.
    return point.y() >= rowViewportPosition(row) + height - height / 4 ? row + 1 : row;
}

QImage PFEntriesTableView::dragImageForRows(const QList<int> &rows, const QPoint &pointer, QPoint *hotSpot)
{
    if (rows.size() > 1) {
        QPoint offset;
        // Several rows share one badged image. The offset shifts the hot spot from the image's
        // middle: a width of 60 with an x offset of 6 gives 30 - 6 = 24.
        const QImage badged =
            MQUtility::badgedDragImageForDragItemCount(int(rows.size()), QStringLiteral("DragURLImage"), &offset);
        // The pointer holds the middle of the address image, not of the
        // image with its badge.
        if (hotSpot)
            *hotSpot = QPoint(badged.width() / 2 - offset.x(), badged.height() / 2 - offset.y());
        return badged;
    }
    if (rows.isEmpty() || rows.first() < 0 || rows.first() >= mModel->rowCount())
        return {};
    const int row = rows.first();
    const QRect rect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
    const QImage base = viewport()->grab(rect).toImage();
    QImage image = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return base;
    {
        // The block ends the painter before the image is returned.
        QPainter painter(&image);
        // In device-independent pixels, the painter's units, so veil and frame also fit an image
        // grabbed at double resolution.
        const QRect bounds(QPoint(), image.deviceIndependentSize().toSize());
        painter.fillRect(bounds, QColor(255, 255, 255, 102));
        painter.setPen(Qt::black);
        // A one-pixel outline reaches one pixel beyond the given size, so an image of 200 by 20 is
        // framed with 199 by 19.
        painter.drawRect(bounds.adjusted(0, 0, -1, -1));
    }
    if (hotSpot) {
        // The pointer may have left the row before the drag began, so the spot is clamped: 25
        // pixels below the top of a row 20 high becomes 19.
        const QPoint inside = pointer - rect.topLeft();
        *hotSpot = QPoint(qBound(0, inside.x(), rect.width() - 1), qBound(0, inside.y(), rect.height() - 1));
    }
    return image;
}

void PFEntriesTableView::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions);
    PFEntriesTableDataSource *source = dataSource();
    const QList<int> rows = selectedRowIndexes();
    if (!source || rows.isEmpty())
        return;
    std::unique_ptr<QMimeData> data = source->tableViewWriteRows(this, rows);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    // QDrag takes ownership of the data, hence release(). The drag object is not deleted here, as
    // Qt disposes of it after exec.
    drag->setMimeData(data.release());
    QPoint hotSpot;
    const QImage image = dragImageForRows(rows, viewport()->mapFromGlobal(QCursor::pos()), &hotSpot);
    if (!image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image));
        drag->setHotSpot(hotSpot);
    }
    // Copies go to other documents and programs, moves stay within this
    // table. Whatever the drop did, nothing is deleted here: the desktop's
    // trash takes only files, so no drag of entries ends in a delete.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void PFEntriesTableView::setDropRow(int row)
{
    if (row == mDropRow)
        return;
    // -1 stands for no line. The whole viewport is repainted because the old line must vanish as
    // the new one appears.
    mDropRow = row;
    viewport()->update();
}

bool PFEntriesTableView::validateDrop(QDropEvent *event, bool askAgain)
{
    // The answer depends on the data only (every drop goes between rows),
    // and working it out may read the dragged files: asked once when the
    // drag enters, and again when it drops.
    if (askAgain || event->mimeData() != mDropData) {
        PFEntriesTableDataSource *source = dataSource();
        // The pointer serves as the key of the cached action and is only compared, not read
        // through.
        mDropData = event->mimeData();
        mDropAction = source ? source->tableViewValidateDrop(this, event->mimeData(),
                                                             dropRowAtPoint(event->position().toPoint()))
                             : Qt::IgnoreAction;
    }
    if (mDropAction == Qt::IgnoreAction) {
        setDropRow(-1);
        event->ignore();
        return false;
    }
    // Worked out on each call, even when the action comes from the cache, so the line follows the
    // pointer.
    setDropRow(dropRowAtPoint(event->position().toPoint()));
    // Goes with accept(), since acceptProposedAction() would replace the source's choice with the
    // sender's proposal.
    event->setDropAction(mDropAction);
    event->accept();
    return true;
}

// The base handler would judge the data by the model's MIME types, so it is not called; the
// dragging state it would set is set here instead.
void PFEntriesTableView::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepted for every point: whether a drop is possible may change as
    // the pointer moves.
    if (validateDrop(event, true))
        setState(DraggingState);
}

void PFEntriesTableView::dragMoveEvent(QDragMoveEvent *event)
{
    // The base scrolls near the edges; the answer is the data source's.
    PFEntriesTableViewBase::dragMoveEvent(event);
    // Runs after the base so that this accept or ignore overrides the base's own verdict.
    validateDrop(event, false);
}

void PFEntriesTableView::dragLeaveEvent(QDragLeaveEvent *event)
{
    PFEntriesTableViewBase::dragLeaveEvent(event);
    // Forgotten, so that later data at the same address is not matched with the old answer.
    mDropData = nullptr;
    setDropRow(-1);
}

void PFEntriesTableView::dropEvent(QDropEvent *event)
{
    // The base dropEvent is not called, so the automatic scrolling and the dragging state are
    // ended here.
    stopAutoScroll();
    setState(NoState);
    PFEntriesTableDataSource *source = dataSource();
    const int row = dropRowAtPoint(event->position().toPoint());
    const bool valid = validateDrop(event, true);
    mDropData = nullptr;
    // The line goes before the drop is carried out, since the source may reload the table then.
    setDropRow(-1);
    if (!valid || !source)
        return;
    // validateDrop has already accepted the event, so a drop the source does not take has to be
    // ignored again explicitly.
    if (source->tableViewAcceptDrop(this, event->mimeData(), row))
        event->accept();
    else
        event->ignore();
}

void PFEntriesTableView::paintEvent(QPaintEvent *event)
{
    // The base goes first: the line then lies on top of the rows, and the base's painter is
    // finished before another opens on the viewport.
    PFEntriesTableViewBase::paintEvent(event);
    if (mDropRow < 0)
        return;
    // The line between the rows the drop goes between.
    const int count = mModel->rowCount();
    // An empty table keeps 0. With three rows of 20 from y 0, drop row 3 gives 40 + 20 - 1 = 59,
    // the last pixel of the last row, because row 3 has no position of its own.
    int y = 0;
    if (mDropRow < count)
        y = rowViewportPosition(mDropRow);
    else if (count > 0)
        y = rowViewportPosition(count - 1) + rowHeight(count - 1) - 1;
    QPainter painter(viewport());
    QStyleOption option;
    option.initFrom(this);
    // For a height of 0 Qt's common style draws a single line; a taller rectangle would be drawn
    // as a box.
    option.rect = QRect(0, y, viewport()->width(), 0);
    style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemDrop, &option, &painter, this);
}

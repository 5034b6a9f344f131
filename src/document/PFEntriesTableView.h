#pragma once

// The entries table of a document window: one row per entry, a striped table
// with check-box and link-arrow cells that act on the press of the mouse
// without changing the selection, tooltips per header and per cell, a context
// menu, deletion by key and renaming in place.

#include <QList>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QTableView>

#include <memory>

#include "document/PFEntriesTableModel.h"
#include "util/MQStripedTableView.h"

using PFEntriesTableViewBase = MQStripedTableView;

// Posted (object: the table) when the table gains or loses the keyboard focus.
inline const QString MQResponderStatusChangedNotification = QStringLiteral("MQResponderStatusChanged");

class PFEntriesTableView : public PFEntriesTableViewBase {
    Q_OBJECT
public:
    explicit PFEntriesTableView(QWidget *parent = nullptr);
    ~PFEntriesTableView() override;

    PFEntriesTableModel *entriesModel() const { return mModel; }
    // The document; nullptr detaches the table (it then shows no rows).
    void setDataSource(PFEntriesTableDataSource *source);
    PFEntriesTableDataSource *dataSource() const { return mModel->dataSource(); }

    // Another model (or none) leaves the entries: the data source is
    // dropped and asked nothing again.
    void setModel(QAbstractItemModel *model) override;

    // Asks the data source again for rows and values; the selection stays.
    void reloadData();

    // The column identifier of a logical column, and the logical column of
    // an identifier (-1 when none).
    static QString identifierOfColumn(int column);
    static int columnWithIdentifier(const QString &identifier);
    // The column and row under a point of the viewport, -1 when none.
    int columnAtPoint(const QPoint &point) const;
    int rowAtPoint(const QPoint &point) const;
    // The frame of a cell in viewport coordinates.
    QRect frameOfCellAtColumn(int column, int row) const;

    // Selection, by row number.
    QList<int> selectedRowIndexes() const; // ascending
    int numberOfSelectedRows() const;
    bool isRowSelected(int row) const;
    // Selects exactly the rows given (out-of-range rows are skipped), or adds
    // them to the selection with `extend`.
    void selectRowIndexes(const QList<int> &rows, bool extend);
    void deselectAll();
    void scrollRowToVisible(int row);

    // Whether the table has the window's keyboard focus.
    bool isFirstResponder() const;

    // The context menu for a click at `point` (viewport coordinates), or
    // nullptr when there is none: "View DOM Tree" while the advanced features
    // are enabled.
    std::unique_ptr<QMenu> menuForEvent(const QPoint &point);

    // Whether a name is being edited in place.
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

    // The button cell being pressed, for its pressed look.
    QModelIndex pressedButtonCell() const { return mPressedButton; }

    // Drag and drop. Rows drag out with the data the data source writes;
    // drops go between rows. The row a drop at `point` (viewport
    // coordinates) goes before: the row under the point, or the next one
    // when the point is in the row's lowest quarter; the number of rows
    // below the last row.
    int dropRowAtPoint(const QPoint &point) const;
    // The row the drop being dragged over the table goes before, -1 when
    // none; the line above it marks the place.
    int dropRow() const { return mDropRow; }
    // The picture dragged with the rows, and the point of it under the
    // pointer: one row as it is drawn, washed with white and outlined;
    // several as the address image with a badge of their number.
    QImage dragImageForRows(const QList<int> &rows, const QPoint &pointer, QPoint *hotSpot);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // A left press in a button cell: acts at once and answers true, or
    // answers false for any other cell.
    bool trackButtonCell(QMouseEvent *event);
    void postResponderStatusChanged();
    // The data source's answer for the event's data (asked again, or kept
    // from the last question about the same data): the drop row and the
    // event's action follow it; false when refused.
    bool validateDrop(QDropEvent *event, bool askAgain);
    void setDropRow(int row);

    PFEntriesTableModel *mModel = nullptr;
    QPersistentModelIndex mPressedButton;
    bool mSwallowMouse = false; // the rest of a press taken by a button cell
    int mDropRow = -1;
    const QMimeData *mDropData = nullptr; // compared only, never read
    Qt::DropAction mDropAction = Qt::IgnoreAction;
};

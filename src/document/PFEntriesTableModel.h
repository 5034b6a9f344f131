#pragma once

// The entries table's model: one row per entry of a document, eight columns
// addressed by identifier. The model holds nothing of the entries itself; it
// asks its data source (the document) for every value, and passes edits and
// clicks back to it.

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <QList>
#include <QMimeData>
#include <QStringList>

#include <memory>

#include "util/MarlquistTableExtensions.h"

class PFEntriesTableView;

// Column identifiers, as the document and its saved column configuration
// name them.
namespace PFEntriesColumn {
inline const QString name = QStringLiteral("name");
inline const QString url = QStringLiteral("url");
inline const QString browse = QStringLiteral("browse");
inline const QString newpage = QStringLiteral("newpage");
inline const QString autosize = QStringLiteral("autosize");
inline const QString drawbackgrounds = QStringLiteral("drawbackgrounds");
inline const QString edited = QStringLiteral("edited");
inline const QString freshness = QStringLiteral("freshness");
} // namespace PFEntriesColumn

// The cell that draws one row of a column. Check-box columns always use the
// shared check box; "browse" asks the data source row by row.
enum class PFEntriesCell {
    Column,             // the column's own cell (text or image, by column)
    CheckBox,           // the shared check box (a button cell)
    BrowseLink,         // the link arrow (a button cell)
    BrowseLinkSelected, // the link arrow of a selected row in the focused table
};

// What the entries table asks of its owner. Every row argument may be out of
// range (the table may lag the entry list by one reload): answer nothing then.
class PFEntriesTableDataSource {
public:
    virtual ~PFEntriesTableDataSource() = default;

    virtual int numberOfRowsInTableView(PFEntriesTableView *table) = 0;
    // The value shown: a QString for "name" (the plain name while the row is
    // being edited) and "url", a bool for the check-box columns, nothing for
    // the others.
    virtual QVariant tableViewObjectValue(PFEntriesTableView *table, const QString &column, int row) = 0;
    // The image shown beside or instead of the value ("name": the entry's
    // icon; "edited", "freshness": the state image), or a null icon.
    virtual QIcon tableViewImage(PFEntriesTableView *table, const QString &column, int row) = 0;
    // A value set through the table: a renamed "name", a clicked check box
    // (its new state as a bool), a clicked link arrow.
    virtual void tableViewSetObjectValue(PFEntriesTableView *table, const QVariant &value, const QString &column,
                                         int row) = 0;
    // Whether the cell is enabled (drawn normally, its button acting).
    virtual bool tableViewCellEnabled(PFEntriesTableView *table, const QString &column, int row) = 0;
    // Whether the row's name may be edited now; a yes starts the edit.
    virtual bool tableViewShouldEdit(PFEntriesTableView *table, const QString &column, int row) = 0;
    virtual QString tableViewToolTip(PFEntriesTableView *table, const QString &column, int row) = 0;
    // The cell of one row of "browse".
    virtual PFEntriesCell dataCellForTableColumn(PFEntriesTableView *table, const QString &column, int row) = 0;

    virtual void tableViewSelectionDidChange(PFEntriesTableView *table) = 0;
    // After an ordinary click (one the table did not take as a button's).
    virtual void tableDidMouseDown(PFEntriesTableView *table) { Q_UNUSED(table); }
    // Delete or Backspace in the table.
    virtual void deleteSelectedEntries() {}
    // The context menu's "View DOM Tree".
    virtual void showDOMInspector() {}

    // Drag and drop: the data of dragged rows (null: no drag); the operation
    // a drop before `row` (0 to the number of rows) would perform
    // (Qt::IgnoreAction: refused); the drop itself, true when it took the
    // data.
    virtual std::unique_ptr<QMimeData> tableViewWriteRows(PFEntriesTableView *table, const QList<int> &rows)
    {
        Q_UNUSED(table);
        Q_UNUSED(rows);
        return nullptr;
    }
    virtual Qt::DropAction tableViewValidateDrop(PFEntriesTableView *table, const QMimeData *data, int row)
    {
        Q_UNUSED(table);
        Q_UNUSED(data);
        Q_UNUSED(row);
        return Qt::IgnoreAction;
    }
    virtual bool tableViewAcceptDrop(PFEntriesTableView *table, const QMimeData *data, int row)
    {
        Q_UNUSED(table);
        Q_UNUSED(data);
        Q_UNUSED(row);
        return false;
    }
};

class PFEntriesTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Roles beyond Qt's. Qt::ToolTipRole, Qt::DisplayRole, Qt::EditRole,
    // Qt::DecorationRole, Qt::CheckStateRole and Qt::ForegroundRole answer as
    // usual.
    enum Role {
        CellEnabledRole = Qt::UserRole + 0x5121, // bool
        CellKindRole,                            // int, a PFEntriesCell
        // QString; answered as header data, so the saved column
        // configuration finds the columns.
        ColumnIdentifierRole = MarlquistTableExtensions::ColumnIdentifierRole,
    };

    explicit PFEntriesTableModel(QObject *parent = nullptr);

    // Every column identifier, in the model's (logical) order.
    static const QStringList &columnIdentifiers();
    static int columnOfIdentifier(const QString &identifier);

    void setDataSource(PFEntriesTableDataSource *source, PFEntriesTableView *table);
    PFEntriesTableDataSource *dataSource() const { return mSource; }

    // Asks the data source for the number of rows again and redraws every
    // cell. Rows are added or removed at the end, so selected row numbers
    // stay selected (those past the new end are dropped).
    void reloadData();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The cell of a row of a column (asks the data source for "browse").
    PFEntriesCell cellKind(const QModelIndex &index) const;
    static bool isButtonCell(PFEntriesCell cell) { return cell != PFEntriesCell::Column; }

private:
    PFEntriesTableDataSource *mSource = nullptr;
    PFEntriesTableView *mTable = nullptr;
    int mRowCount = 0;
};

/*
 * Turns the questions of Qt's view framework into calls on one data source, and keeps no more than
 * the row count between them. reloadData brings that count up to date and signals rows added or
 * removed at the end; rowCount and data then answer from the stored count and the live source. A
 * column number becomes an identifier through columnIdentifiers, and the identifier decides which
 * roles have a value. Edits travel the other way, from setData to the source, with no change
 * signal of their own. Without a source the table has no rows.
 */
#include "document/PFEntriesTableModel.h"

#include <QColor>

#include "document/PFDocumentImages.h"
#include "kit/strings/LocalizedStrings.h"

namespace {

// Text of a cell that cannot be used now (its entry is still loading).
const QColor &disabledTextColor()
{
    static const QColor grey = QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1.0f);
    return grey;
}

// The single test for check-box columns: cellKind, data, setData and flags all go through it, so
// they agree on which columns can be checked.
bool isCheckBoxColumn(const QString &column)
{
    return column == PFEntriesColumn::newpage || column == PFEntriesColumn::autosize
        || column == PFEntriesColumn::drawbackgrounds;
}

// The header image of a column, by identifier; "name" and "url" have texts.
QString headerImageName(const QString &column)
{
    if (column == PFEntriesColumn::browse)
        return QStringLiteral("tableheader_browse");
    if (column == PFEntriesColumn::newpage)
        return QStringLiteral("tableheader_newpage");
    if (column == PFEntriesColumn::autosize)
        return QStringLiteral("tableheader_fitpage");
    if (column == PFEntriesColumn::drawbackgrounds)
        return QStringLiteral("tableheader_suppressbg");
    if (column == PFEntriesColumn::edited)
        return QStringLiteral("tableheader_modified");
    if (column == PFEntriesColumn::freshness)
        return QStringLiteral("miniBeacon");
    // headerData turns the empty name into no decoration.
    return {};
}

} // namespace

PFEntriesTableModel::PFEntriesTableModel(QObject *parent) : QAbstractTableModel(parent) {}

const QStringList &PFEntriesTableModel::columnIdentifiers()
{
    // The position in this list is the logical column number: "name" is 0, "browse" 1, "url" 7. An
    // identifier inserted in the middle renumbers those after it.
    static const QStringList identifiers = {
        PFEntriesColumn::name,     PFEntriesColumn::browse,          PFEntriesColumn::newpage,
        PFEntriesColumn::autosize, PFEntriesColumn::drawbackgrounds, PFEntriesColumn::edited,
        PFEntriesColumn::freshness, PFEntriesColumn::url,
    };
    return identifiers;
}

int PFEntriesTableModel::columnOfIdentifier(const QString &identifier)
{
    // Compares with case; an unknown identifier gives -1, and a model index built from that is
    // invalid.
    return int(columnIdentifiers().indexOf(identifier));
}

void PFEntriesTableModel::setDataSource(PFEntriesTableDataSource *source, PFEntriesTableView *table)
{
    // Both pointers are stored before the reload, because reloadData passes the table to the
    // source at once, and removing rows can change the selection and so lead to a call on the
    // source. A null source counts as zero rows, which empties the table.
    mSource = source;
    mTable = table;
    reloadData();
}

void PFEntriesTableModel::reloadData()
{
    // A negative answer counts as 0. Growing from 5 rows to 8 announces rows 5 to 7 as inserted;
    // shrinking from 8 to 5 announces 5 to 7 as removed.
    const int rows = mSource ? qMax(0, mSource->numberOfRowsInTableView(mTable)) : 0;
    if (rows > mRowCount) {
        beginInsertRows({}, mRowCount, rows - 1);
        // The count changes between the begin and end calls, since views and the selection model
        // expect the old number before and the new one after.
        mRowCount = rows;
        endInsertRows();
    } else if (rows < mRowCount) {
        beginRemoveRows({}, rows, mRowCount - 1);
        mRowCount = rows;
        endRemoveRows();
    }
    // Rows that stayed may have other values now, so the whole table is reported as changed. An
    // empty table has no valid corner indexes for the signal.
    if (mRowCount > 0)
        emit dataChanged(index(0, 0), index(mRowCount - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int PFEntriesTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : mRowCount;
}

int PFEntriesTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columnIdentifiers().size());
}

PFEntriesCell PFEntriesTableModel::cellKind(const QModelIndex &index) const
{
    // Column is also the answer when there is nothing to ask; isButtonCell is then false and a
    // click stays an ordinary one.
    if (!index.isValid() || !mSource)
        return PFEntriesCell::Column;
    const QString &column = columnIdentifiers().at(index.column());
    if (isCheckBoxColumn(column))
        return PFEntriesCell::CheckBox;
    if (column == PFEntriesColumn::browse)
        return mSource->dataCellForTableColumn(mTable, column, index.row());
    return PFEntriesCell::Column;
}

QVariant PFEntriesTableModel::data(const QModelIndex &index, int role) const
{
    // An index kept from before the table shrank can still look valid, so its row is compared with
    // the current count as well.
    if (!index.isValid() || !mSource || index.row() >= mRowCount)
        return {};
    const QString &column = columnIdentifiers().at(index.column());
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (column == PFEntriesColumn::name || column == PFEntriesColumn::url)
            return mSource->tableViewObjectValue(mTable, column, row).toString();
        return {};
    case Qt::CheckStateRole:
        if (isCheckBoxColumn(column))
            return mSource->tableViewObjectValue(mTable, column, row).toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole: {
        if (column == PFEntriesColumn::browse) {
            switch (cellKind(index)) {
            case PFEntriesCell::BrowseLink:
                return PFDocumentImage(QStringLiteral("link_arrow"));
            case PFEntriesCell::BrowseLinkSelected:
                return PFDocumentImage(QStringLiteral("link_arrow_sel"));
            // A "browse" row that the source calls Column stays empty; tableViewImage is not asked
            // for this column.
            default:
                return {};
            }
        }
        const QIcon icon = mSource->tableViewImage(mTable, column, row);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::ToolTipRole: {
        const QString tip = mSource->tableViewToolTip(mTable, column, row);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::ForegroundRole:
        if (!mSource->tableViewCellEnabled(mTable, column, row))
            return disabledTextColor();
        return {};
    case CellEnabledRole:
        return mSource->tableViewCellEnabled(mTable, column, row);
    case CellKindRole:
        return int(cellKind(index));
    case ColumnIdentifierRole:
        return column;
    default:
        return {};
    }
}

bool PFEntriesTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !mSource || index.row() >= mRowCount)
        return false;
    const QString &column = columnIdentifiers().at(index.column());
    // Whether the name may be edited is settled earlier, in the view's edit(). The result true
    // means the text was handed over, not that the source kept it.
    if (role == Qt::EditRole && column == PFEntriesColumn::name) {
        mSource->tableViewSetObjectValue(mTable, value.toString(), column, index.row());
        return true;
    }
    if (role == Qt::CheckStateRole && isCheckBoxColumn(column)) {
        // A check box set from the keyboard: the same path as a click.
        if (!mSource->tableViewCellEnabled(mTable, column, index.row()))
            return false;
        // Only Qt::Checked counts as on; a partially checked value is passed on as false.
        const bool on = value.toInt() == Qt::Checked;
        mSource->tableViewSetObjectValue(mTable, on, column, index.row());
        return true;
    }
    return false;
}

Qt::ItemFlags PFEntriesTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every cell can be clicked to select its row, even while its entry is
    // loading: only its looks and its button follow the cell's enabling.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    const QString &column = columnIdentifiers().at(index.column());
    if (column == PFEntriesColumn::name)
        flags |= Qt::ItemIsEditable;
    // With this flag Qt's delegate can toggle the box from the keyboard, which ends in setData.
    if (isCheckBoxColumn(column))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant PFEntriesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const QString &column = columnIdentifiers().at(section);
    switch (role) {
    case Qt::DisplayRole:
        if (column == PFEntriesColumn::name)
            return kit::localizedString(QStringLiteral("EntriesColumnName"));
        if (column == PFEntriesColumn::url)
            return kit::localizedString(QStringLiteral("EntriesColumnAddress"));
        return {};
    case Qt::DecorationRole: {
        const QString image = headerImageName(column);
        return image.isEmpty() ? QVariant() : QVariant(PFDocumentImage(image));
    }
    case Qt::ToolTipRole: {
        // A column without a text of its own has no header tooltip.
        const QString key = QStringLiteral("EditHeader_%1").arg(column);
        const QString tip = kit::localizedString(key);
        // A result equal to the key is read as "no text found": for "newpage" the key is
        // "EditHeader_newpage", and getting that back gives no tooltip.
        return tip != key ? QVariant(tip) : QVariant();
    }
    case ColumnIdentifierRole:
        return column;
    default:
        return {};
    }
}

#pragma once

// Saving and restoring the columns of tables and outlines: their order and
// widths in the column-configuration form that documents and the browser's
// saved state hold, and fitting listed columns into the visible width.
//
// A column is a section of a view's horizontal header. Its identifier, and
// optionally its own minimum and maximum width, come from the model's header
// data under the roles below; a column without an identifier takes no part.
// A hidden section counts as a column the table does not have (removing a
// column hides it), and only interactive sections can be resized by the user.

#include <QStringList>
#include <QtCore/qnamespace.h>
#include <QVariantList>

class QHeaderView;
class QTableView;
class QTreeView;

namespace MarlquistTableExtensions {

inline constexpr int ColumnIdentifierRole = Qt::UserRole + 0x5101;   // QString
inline constexpr int ColumnMinimumWidthRole = Qt::UserRole + 0x5102; // number; else the header's minimum
inline constexpr int ColumnMaximumWidthRole = Qt::UserRole + 0x5103; // number; else the header's maximum

// Keys of one column's dictionary in a configuration.
inline constexpr char kColumnIdentifierKey[] = "identifier";
inline constexpr char kColumnWidthKey[] = "width";

// One map per shown column, in the current column order: "identifier" and,
// with `withWidths`, "width" (a float).
QVariantList columnConfigurationWithWidths(const QHeaderView *header, bool withWidths);

// Moves the listed columns to the front in the listed order (entries naming
// no column are skipped without using a place), gives user-resizable columns
// their listed widths, and with `removeUnlistedColumns` hides every column
// after the placed ones (none when no listed column was found).
void applyColumnConfiguration(QHeaderView *header, const QVariantList &configuration, bool removeUnlistedColumns);

// Makes the shown columns fill the view's visible width by widening or
// narrowing the listed user-resizable columns in turn, each within its
// minimum and maximum; what they cannot take is spread over all resizable
// columns the same way.
void sizeToFitUsingColumnIdentifiers(QHeaderView *header, const QStringList &identifiers);

// The same on a table's or an outline's horizontal header.
QVariantList columnConfigurationWithWidths(const QTableView *table, bool withWidths);
void applyColumnConfiguration(QTableView *table, const QVariantList &configuration, bool removeUnlistedColumns);
void sizeToFitUsingColumnIdentifiers(QTableView *table, const QStringList &identifiers);
QVariantList columnConfigurationWithWidths(const QTreeView *outline, bool withWidths);
void applyColumnConfiguration(QTreeView *outline, const QVariantList &configuration, bool removeUnlistedColumns);
void sizeToFitUsingColumnIdentifiers(QTreeView *outline, const QStringList &identifiers);

} // namespace MarlquistTableExtensions

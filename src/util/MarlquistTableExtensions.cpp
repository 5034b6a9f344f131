/*
 * Reads, restores and fits the columns of Qt item views through their QHeaderView. The table and
 * outline overloads merely fetch the view's header and pass it on, so the work happens in the
 * three header functions. Those hold columns by logical index, which stays the same when a section
 * moves, and ask shownColumns again whenever they need current positions. Order, widths and hidden
 * flags live in the header, identifiers and limits in its model, so the model must be set before a
 * configuration is applied or no entry finds its column.
 */
#include "util/MarlquistTableExtensions.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

#include <cmath>

namespace MarlquistTableExtensions {

namespace {

QString identifierOf(const QHeaderView *header, int logical)
{
    const QAbstractItemModel *model = header->model();
    if (!model)
        return {};
    return model->headerData(logical, header->orientation(), ColumnIdentifierRole).toString();
}

// The shown columns' logical indices in their current order.
QList<int> shownColumns(const QHeaderView *header)
{
    QList<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && !header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

// Searches shown columns only, so a configuration never brings a hidden column back. An empty
// identifier is refused first, because columns without one also read as an empty string and would
// match it. If two columns share an identifier, the first in visual order wins.
int columnNamed(const QHeaderView *header, const QString &identifier)
{
    if (identifier.isEmpty())
        return -1;
    for (int logical : shownColumns(header)) {
        if (identifierOf(header, logical) == identifier)
            return logical;
    }
    return -1;
}

bool isUserResizable(const QHeaderView *header, int logical)
{
    return header->sectionResizeMode(logical) == QHeaderView::Interactive;
}

// A missing model, a missing value or one that does not convert to a number all leave ok false and
// give the fallback.
double limitOf(const QHeaderView *header, int logical, int role, double fallback)
{
    const QAbstractItemModel *model = header->model();
    const QVariant value = model ? model->headerData(logical, header->orientation(), role) : QVariant();
    bool ok = false;
    const double limit = value.toDouble(&ok);
    return ok ? limit : fallback;
}

// The viewport is measured because it leaves out the view's frame and vertical scroll bar; a
// header outside a scroll area falls back to its own width.
double visibleWidth(const QHeaderView *header)
{
    if (auto *area = qobject_cast<const QAbstractScrollArea *>(header->parentWidget()))
        return area->viewport()->width();
    return header->width();
}

// Shares `slack` among `columns` in order: each takes its part of what is
// left, cut to its limits; answers what none of them could take.
double share(QHeaderView *header, const QList<int> &columns, double slack)
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const int logical = columns[i];
        const double left = double(columns.size() - i);
        const double current = header->sectionSize(logical);
        // Dividing by the columns still to come passes on what a limited column refuses. With
        // slack 90 and three columns of 100, the first limited to 110, the widths become 110, 140
        // and 140: 10 is taken, then 80 / 2, then 40 / 1.
        double wanted = current + slack / left;
        wanted = qMin(wanted, limitOf(header, logical, ColumnMaximumWidthRole, header->maximumSectionSize()));
        // The minimum is applied after the maximum, so it wins when the two contradict each other.
        wanted = qMax(wanted, limitOf(header, logical, ColumnMinimumWidthRole, header->minimumSectionSize()));
        const int width = int(std::lround(wanted));
        // Subtracting the rounded width carries the rounding error to the next column: slack 10
        // over three columns of 100 gives 103, 104 and 103, with nothing left over.
        slack -= width - current;
        header->resizeSection(logical, width);
    }
    return slack;
}

} // namespace

QVariantList columnConfigurationWithWidths(const QHeaderView *header, bool withWidths)
{
    QVariantList configuration;
    if (!header)
        return configuration;
    for (int logical : shownColumns(header)) {
        const QString identifier = identifierOf(header, logical);
        if (identifier.isEmpty())
            continue;
        QVariantMap column;
        column.insert(QLatin1String(kColumnIdentifierKey), identifier);
        if (withWidths)
            column.insert(QLatin1String(kColumnWidthKey), float(header->sectionSize(logical)));
        configuration.append(column);
    }
    return configuration;
}

void applyColumnConfiguration(QHeaderView *header, const QVariantList &configuration, bool removeUnlistedColumns)
{
    if (!header || configuration.isEmpty())
        return;
    // Position among the shown columns that was filled last; it advances only for entries that
    // name a column. With A B C D shown and C, X, B listed, C takes 0, X is skipped and B takes 1,
    // giving C B A D; removal then hides A and D.
    int target = -1;
    for (const QVariant &entry : configuration) {
        const QVariantMap column = entry.toMap();
        const int logical = columnNamed(header, column.value(QLatin1String(kColumnIdentifierKey)).toString());
        if (logical < 0)
            continue;
        ++target;
        // Read again for each entry, since the previous move shifted the positions.
        const QList<int> shown = shownColumns(header);
        // target counts shown columns, while moveSection takes visual indices that count hidden
        // ones too, so both ends are translated through visualIndex.
        if (shown.indexOf(logical) != target)
            header->moveSection(header->visualIndex(logical), header->visualIndex(shown.at(target)));
        const QVariant width = column.value(QLatin1String(kColumnWidthKey));
        // An entry saved without a width leaves ok false, and the column keeps its present size.
        bool ok = false;
        const double w = width.toDouble(&ok);
        if (ok && isUserResizable(header, logical))
            header->resizeSection(logical, int(std::lround(w)));
    }
    if (removeUnlistedColumns && target >= 0) {
        // This list is taken once before hiding starts, so the index i is not shifted by columns
        // that disappear during the loop.
        const QList<int> shown = shownColumns(header);
        for (qsizetype i = target + 1; i < shown.size(); ++i)
            header->setSectionHidden(shown[i], true);
    }
}

void sizeToFitUsingColumnIdentifiers(QHeaderView *header, const QStringList &identifiers)
{
    if (!header)
        return;
    QList<int> listed;
    for (const QString &identifier : identifiers) {
        const int logical = columnNamed(header, identifier);
        if (logical >= 0 && isUserResizable(header, logical))
            listed.append(logical);
    }
    QList<int> resizable;
    double used = 0;
    for (int logical : shownColumns(header)) {
        used += header->sectionSize(logical);
        if (isUserResizable(header, logical))
            resizable.append(logical);
    }
    // Positive slack widens and negative slack narrows: 500 visible with 450 used gives 50, with
    // 600 used gives -100. Columns the user cannot resize still count as used, because they occupy
    // width.
    double slack = visibleWidth(header) - used;
    if (!listed.isEmpty())
        slack = share(header, listed, slack);
    // What the listed columns could not take, the table spreads over all of
    // its resizable columns itself.
    if (slack != 0 && !resizable.isEmpty())
        share(header, resizable, slack);
}

QVariantList columnConfigurationWithWidths(const QTableView *table, bool withWidths)
{
    return table ? columnConfigurationWithWidths(table->horizontalHeader(), withWidths) : QVariantList();
}

void applyColumnConfiguration(QTableView *table, const QVariantList &configuration, bool removeUnlistedColumns)
{
    if (table)
        applyColumnConfiguration(table->horizontalHeader(), configuration, removeUnlistedColumns);
}

void sizeToFitUsingColumnIdentifiers(QTableView *table, const QStringList &identifiers)
{
    if (table)
        sizeToFitUsingColumnIdentifiers(table->horizontalHeader(), identifiers);
}

QVariantList columnConfigurationWithWidths(const QTreeView *outline, bool withWidths)
{
    return outline ? columnConfigurationWithWidths(outline->header(), withWidths) : QVariantList();
}

void applyColumnConfiguration(QTreeView *outline, const QVariantList &configuration, bool removeUnlistedColumns)
{
    if (outline)
        applyColumnConfiguration(outline->header(), configuration, removeUnlistedColumns);
}

void sizeToFitUsingColumnIdentifiers(QTreeView *outline, const QStringList &identifiers)
{
    if (outline)
        sizeToFitUsingColumnIdentifiers(outline->header(), identifiers);
}

} // namespace MarlquistTableExtensions

// Column widths of a table, in two passes.
//
// The range pass gives every column a minimum (the narrowest its content can
// be laid out in) and a maximum (the widest its content or the page's pixel
// width asks for), shares the widths of cells spanning several columns among
// those columns, narrowest span first, and leaves no maximum below its
// minimum. The final pass gives each active column its width (its value) and
// fixes the table's width: the page's desired widths of cells first, then the
// table's own width (points, percent of its container, or derived from
// percentage cells), else the available width shared in proportion to the
// columns' maxima. Autosizing (state 1) lets the content decide throughout.
//
// Everything is worked out in double and stored in the records' floats.

#include "layout/table/PFTableContent.h"

#include "layout/pages/PFLayoutController.h"
#include "layout/table/PFCellData.h"
#include "layout/table/PFColumnWidthData.h"

#include <algorithm>
#include <cmath>
#include <limits>

using PFLayout::Unset_k;

namespace {

constexpr float markedColumn_k = PFColumnWidthData::markedColumn_k;
constexpr int rangesCalculated = 3;
constexpr int widthsSettled = 0;

// Value types of calculateColumnWidth.
constexpr int minimumWidthValue = 0;
constexpr int maximumWidthValue = 1;
constexpr int desiredWidthValue = 2;

bool isUnset(double value)
{
    return value == double(Unset_k);
}

// Calls `visit` with each cell of `column`, top to bottom, once: a cell
// spanning rows is met once per row and counts once. Cells spanning columns
// are left out when `withoutColumnSpans` is set.
template <typename Visit>
void forEachCellOfColumn(const PFTableContent &table, int column, bool withoutColumnSpans, Visit visit)
{
    const int rows = table.numberOfRows();
    PFCellData *previous = nullptr;
    for (int row = 1; row <= rows; ++row) {
        PFCellData *cell = table.cellInRow(row, column);
        if (!cell || cell == previous)
            continue;
        previous = cell;
        if (withoutColumnSpans && cell->hasColoumnSpan())
            continue;
        visit(cell);
    }
}

// The columns a cell covers, numbered from 1.
struct ColumnSpan
{
    int first;
    int last;
};

ColumnSpan columnsOfCell(const PFCellData *cell)
{
    const kit::Range range = cell->columnRange();
    return {int(range.location) + 1, int(range.end())};
}

// Takes the cell with the smallest column span off the list (the earliest of
// those that share it), so narrow spans are settled before wide ones.
PFCellData *takeNarrowestSpan(QList<PFCellData *> &cells)
{
    qsizetype narrowest = 0;
    for (qsizetype index = 1; index < cells.size(); ++index) {
        if (cells.at(index)->columnRange().length < cells.at(narrowest)->columnRange().length)
            narrowest = index;
    }
    return cells.takeAt(narrowest);
}

// A spanning cell's figure for one of its columns.
double shareOfSpanningCell(const PFTableContent &table, const PFCellData *cell, int column, double amount)
{
    // In proportion to the set maxima of the spanned columns; equally when
    // they add up to nothing.
    const ColumnSpan span = columnsOfCell(cell);
    double sum = 0.0;
    for (int spanned = span.first; spanned <= span.last; ++spanned) {
        const double maximum = table.getTheSetMaximumColumnWidth(spanned);
        if (!isUnset(maximum))
            sum += maximum;
    }
    if (sum <= 0.0)
        return amount / double(std::max(1, span.last - span.first + 1));
    double maximum = table.getTheSetMaximumColumnWidth(column);
    if (isUnset(maximum))
        maximum = 0.0;
    return amount * (maximum / sum);
}

// Each weight's share of their sum, an unset or zero figure weighing 1.
QList<double> sharesOfWeights(QList<double> weights)
{
    double total = 0.0;
    for (double &weight : weights) {
        if (isUnset(weight) || weight == 0.0)
            weight = 1.0;
        total += weight;
    }
    for (double &weight : weights)
        weight = total != 0.0 ? weight / total : 0.0;
    return weights;
}

// The largest of the figures' values, worked out each in turn (Unset_k for
// none).
template <typename Figures>
double largestValueOf(const Figures &figures)
{
    double largest = Unset_k;
    bool found = false;
    for (const auto &figure : figures) {
        const double value = figure.value();
        if (!found || value > largest) {
            largest = value;
            found = true;
        }
    }
    return largest;
}

// The largest of a column's cells' maxima (calculateColumnWidth's maximum,
// Unset_k when no cell counts), no less than the column's minimum.
template <typename Maxima>
float columnMaximumOf(const Maxima &maxima, const PFMinimumFigure &minimum)
{
    const float maximum = float(largestValueOf(maxima));
    // (A maximum no less than the minimum's bound is no less than it.)
    if (minimum.isPending() && !(maximum < minimum.upper))
        return maximum;
    const float least = minimum.value();
    return maximum < least ? least : maximum;
}

using CellMaxima = QVarLengthArray<PFWidthFigure, 4>;

class PendingColumnMaximum final : public PFPendingMaximum
{
public:
    PendingColumnMaximum(CellMaxima maxima, PFMinimumFigure minimum)
        : maxima_m(std::move(maxima)), minimum_m(std::move(minimum))
    {
    }

protected:
    float compute() override { return columnMaximumOf(maxima_m, minimum_m); }
    void forget() override
    {
        maxima_m.clear();
        minimum_m = PFMinimumFigure();
    }

private:
    CellMaxima maxima_m;
    PFMinimumFigure minimum_m;
};

// The largest of a column's cells' minima (calculateColumnWidth's minimum:
// Unset_k when no cell counts).
template <typename Minima>
float columnMinimumOf(const Minima &minima)
{
    return float(largestValueOf(minima));
}

using CellMinima = QVarLengthArray<PFMinimumFigure, 4>;

// A column's minimum as its record keeps it (rounded up), worked out when
// first read.
class PendingColumnMinimum final : public PFPendingWidth
{
public:
    explicit PendingColumnMinimum(CellMinima minima) : minima_m(std::move(minima)) {}

protected:
    float compute() override { return std::ceil(columnMinimumOf(minima_m)); }
    void forget() override { minima_m.clear(); }

private:
    CellMinima minima_m;
};

// A table's minimum (minimumWidth_p) from its active columns' minima,
// worked out when first read: their sum, each rounded up, with the
// spacing; the table's points width instead where `desired` is more.
class PendingTableMinimum final : public PFPendingWidth
{
public:
    using Minima = QVarLengthArray<PFMinimumFigure, 2>;
    PendingTableMinimum(Minima minima, double spacing, float desired)
        : minima_m(std::move(minima)), spacing_m(spacing), desired_m(desired)
    {
    }

    // The table's minimum when its columns' minima, rounded up, add up to
    // `sum` (spacing not included).
    static float tableMinimumOf(double sum, double spacing, float desired)
    {
        sum += spacing;
        if (desired > 0.0f && double(desired) > sum)
            return desired;
        return float(sum);
    }

protected:
    float compute() override
    {
        double sum = 0.0;
        for (const PFMinimumFigure &figure : std::as_const(minima_m))
            sum += std::ceil(double(figure.value()));
        return tableMinimumOf(sum, spacing_m, desired_m);
    }
    void forget() override { minima_m.clear(); }

private:
    Minima minima_m;
    double spacing_m;
    float desired_m;   // 0 without the points-width rule
};

// A table's maximum width from its active columns' maxima (maximumWidth_p
// without a desired width).
// Most tables have one or two columns.
using ColumnMaxima = QVarLengthArray<PFWidthFigure, 2>;

class PendingTableMaximum final : public PFPendingMaximum
{
public:
    PendingTableMaximum(ColumnMaxima maxima, float spacing)
        : maxima_m(std::move(maxima)), spacing_m(spacing)
    {
    }

protected:
    float compute() override
    {
        double sum = 0.0;
        for (const PFWidthFigure &figure : std::as_const(maxima_m))
            sum += figure.value();
        return float(sum + double(spacing_m));
    }
    void forget() override { maxima_m.clear(); }

private:
    ColumnMaxima maxima_m;
    float spacing_m;
};

} // namespace

// ---------------------------------------------------------------------------
// Range pass

void PFTableContent::calculateColumnWidthRangeValues()
{
    const int columns = numberOfColumns();
    // Without autosizing or spanning cells a column's maximum is its cells'
    // largest, no less than its minimum, whatever the steps below do: it
    // can be left pending until it is read.
    const bool maximaMayWait = autoSizeColumnWidthsState_m == 0 && !tableContainsColumnSpans();
    for (int column = 1; column <= columns; ++column) {
        PFColumnWidthData *record = columnWidthDataForColumn(column);
        // Columns with a value (inactive or pinned ones too) stay as they are.
        if (record->value() != Unset_k)
            continue;
        // The minimum, left pending while its cells' are (calculateColumnWidth
        // would work it out).
        CellMinima minima;
        bool minimumPending = false;
        forEachCellOfColumn(*this, column, true, [&](PFCellData *cell) {
            PFMinimumFigure figure = cell->minimumWidthFigure();
            minimumPending = minimumPending || figure.isPending();
            minima.append(std::move(figure));
        });
        float lower = Unset_k;
        float upper = Unset_k;
        if (minimumPending) {
            for (const PFMinimumFigure &figure : std::as_const(minima)) {
                lower = std::max(lower, figure.lower);
                upper = std::max(upper, figure.upper);
            }
        }
        double pixels = Unset_k;
        if (autoSizeColumnWidthsState_m == 0)
            pixels = pixelDesiredValueForColumn(column);
        // A pixel width no less than the minimum's bound is the maximum
        // whatever the minimum.
        if (minimumPending && !isUnset(pixels) && pixels < double(upper))
            minimumPending = false;
        double minimum = Unset_k;
        if (minimumPending) {
            // The column's one cell, without padding, has the column's
            // minimum (rounded up already); several are worked out together.
            PFPendingWidthRef pending = minima.size() == 1 && minima.first().allowance == 0.0f
                ? minima.first().pending
                : std::make_shared<PendingColumnMinimum>(std::move(minima));
            record->setPendingMinimum({std::move(pending), 0.0f, 0.0f, std::ceil(lower), std::ceil(upper)});
        } else {
            minimum = columnMinimumOf(minima);
            record->setMinimum(float(minimum));
        }
        double maximum = Unset_k;
        bool fromPixels = false;
        if (!isUnset(pixels)) {
            maximum = minimumPending ? pixels : std::max(pixels, minimum);
            fromPixels = true;
        }
        if (!fromPixels && maximaMayWait) {
            CellMaxima maxima;
            bool pending = false;
            forEachCellOfColumn(*this, column, true, [&](PFCellData *cell) {
                PFWidthFigure figure = cell->maximumWidthFigure();
                pending = pending || figure.pending;
                maxima.append(std::move(figure));
            });
            const PFMinimumFigure least = record->minimumFigure();
            if (pending && maxima.size() == 1 && !maxima.first().hasFloor())
                // The column's one cell: its maximum, no less than the
                // column's minimum, is the column's.
                record->setPendingMaximum(std::move(maxima.first().pending), least);
            else if (pending)
                record->setPendingMaximum(std::make_shared<PendingColumnMaximum>(std::move(maxima), least), least);
            else
                record->setMaximum(columnMaximumOf(maxima, least));
            continue;
        }
        if (!fromPixels)
            maximum = calculateColumnWidth(column, maximumWidthValue, true);
        record->setMaximum(float(maximum));
    }
    if (autoSizeColumnWidthsState_m == 1)
        setMaximumMinimumToPixelDesiredIfEqual();
    checkWidthValuesWithColumnSpan();
    checkMaximumIsNotLessThanMinimum();
    columnWidthValuesReset_m = rangesCalculated;
}

float PFTableContent::pixelDesiredValueForColumn(int column) const
{
    bool found = false;
    double widest = 0.0;
    const int rows = numberOfRows();
    for (int row = 1; row <= rows; ++row) {
        const PFCellData *cell = cellInRow(row, column);
        // A points width without a figure gives the column nothing.
        if (!cell || cell->widthType() != 1 || cell->columnRange().length != 1 || cell->desiredWidth() == Unset_k)
            continue;
        if (!found || cell->desiredWidth() > widest) {
            widest = cell->desiredWidth();
            found = true;
        }
    }
    return found ? float(widest + double(cellPaddingBorderAdjustment())) : Unset_k;
}

float PFTableContent::calculateColumnWidth(int column, int valueType, bool excludeColumnSpanCells)
{
    double largest = Unset_k;
    bool found = false;
    forEachCellOfColumn(*this, column, excludeColumnSpanCells, [&](PFCellData *cell) {
        double value;
        if (valueType == maximumWidthValue)
            value = cell->maximumWidth();
        else if (valueType == desiredWidthValue)
            value = actualDesiredWidthforCell(cell, column);
        else
            value = cell->minimumWidth();
        if (!found || value > largest) {
            largest = value;
            found = true;
        }
    });
    return float(largest);
}

void PFTableContent::setMaximumMinimumToPixelDesiredIfEqual()
{
    const int columns = numberOfColumns();
    for (int column = 1; column <= columns; ++column) {
        PFColumnWidthData *record = columnWidthDataForColumn(column);
        if (record->maximum() != record->minimum())
            continue;
        const float pixels = pixelDesiredValueForColumn(column);
        if (pixels != Unset_k && record->minimum() < pixels)
            record->setMaximum(pixels);
    }
}

void PFTableContent::checkWidthValuesWithColumnSpan()
{
    if (!tableContainsColumnSpans())
        return;
    setWidthOfColSpanCellToDesiredIfCan();
    checkMaximumWidthValuesWithColumnSpan();
    checkMinimumWidthValuesWithColumnSpan();
    // No pin outlives the pass (setValue writes over the mark).
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        if (record->value() == markedColumn_k)
            record->setValue(Unset_k);
    }
}

void PFTableContent::setWidthOfColSpanCellToDesiredIfCan()
{
    for (PFCellData *cell : getAllCellsWithColumnSpan()) {
        const double minimum = cell->minimumWidth();
        const ColumnSpan span = columnsOfCell(cell);
        double sum = 0.0;
        for (int column = span.first; column <= span.last; ++column) {
            // An inactive column under a spanning cell ends the whole step.
            if (!isColumnActive(column))
                return;
            const double columnMinimum = columnWidthDataForColumn(column)->minimum();
            const double pixels = pixelDesiredValueForColumn(column);
            sum += isUnset(pixels) ? columnMinimum : std::max(pixels, columnMinimum);
        }
        if (sum > minimum)
            continue;
        for (int column = span.first; column <= span.last; ++column) {
            PFColumnWidthData *record = columnWidthDataForColumn(column);
            const float pixels = pixelDesiredValueForColumn(column);
            if (pixels == Unset_k || pixels < record->minimum())
                continue;
            record->setMinimum(pixels);
            if (autoSizeColumnWidthsState_m == 0) {
                record->setMaximum(pixels);
                record->setValue(markedColumn_k);
            }
        }
    }
}

QList<double> PFTableContent::proportionalValuesFromMaxValuesForColumns(const QList<int> &columns) const
{
    QList<double> weights;
    weights.reserve(columns.size());
    for (int column : columns)
        weights.append(getTheSetMaximumColumnWidth(column));
    return sharesOfWeights(weights);
}

QList<double> PFTableContent::proportionalValuesFromMinValuesForColumns(const QList<int> &columns) const
{
    QList<double> weights;
    weights.reserve(columns.size());
    for (int column : columns)
        weights.append(getTheSetMinimumColumnWidth(column));
    return sharesOfWeights(weights);
}


void PFTableContent::checkMaximumWidthValuesWithColumnSpan()
{
    QList<PFCellData *> cells = getAllCellsWithColumnSpan();
    while (!cells.isEmpty()) {
        PFCellData *cell = takeNarrowestSpan(cells);
        const ColumnSpan span = columnsOfCell(cell);
        QList<int> open;
        double fixed = 0.0;
        for (int column = span.first; column <= span.last; ++column) {
            if (!isColumnActive(column))
                continue;
            const PFColumnWidthData *record = columnWidthDataForColumn(column);
            if (record->value() == Unset_k)
                open.append(column);
            else
                fixed += record->value() == markedColumn_k ? record->minimum() : record->value();
        }
        double remaining = double(cell->maximumWidth()) - fixed;

        bool withoutMaximum = false;
        while (!open.isEmpty() && remaining > 0.0) {
            const QList<double> shares = proportionalValuesFromMaxValuesForColumns(open);
            qsizetype picked = -1;
            double smallest = 0.0;
            for (qsizetype index = 0; index < open.size(); ++index) {
                double maximum = getTheSetMaximumColumnWidth(open.at(index));
                if (isUnset(maximum))
                    maximum = 0.0;
                if (maximum > 0.0 && (picked < 0 || maximum < smallest)) {
                    picked = index;
                    smallest = maximum;
                }
            }
            if (picked < 0) {
                withoutMaximum = true;
                break;
            }
            PFColumnWidthData *record = columnWidthDataForColumn(open.at(picked));
            const double share = std::round(remaining * shares.at(picked));
            record->setMaximum(float(std::max(share, double(record->maximum()))));
            // Reduced by the share given, whatever the column kept.
            remaining -= share;
            open.removeAt(picked);
        }
        if (!withoutMaximum)
            continue;
        // What is left goes to the columns without a maximum in equal,
        // truncated shares, the rest of it to the last.
        const qsizetype count = open.size();
        const double each = std::trunc(remaining / double(count));
        for (qsizetype index = 0; index < count; ++index) {
            PFColumnWidthData *record = columnWidthDataForColumn(open.at(index));
            const double maximum = index + 1 < count ? each : remaining - each * double(count - 1);
            record->setMaximum(float(maximum));
        }
    }
}

void PFTableContent::checkMinimumWidthValuesWithColumnSpan()
{
    const double adjustment = cellPaddingBorderAdjustment();
    QList<PFCellData *> cells = getAllCellsWithColumnSpan();
    while (!cells.isEmpty()) {
        PFCellData *cell = takeNarrowestSpan(cells);
        const ColumnSpan span = columnsOfCell(cell);
        QList<int> open;
        double openMinima = 0.0;
        double fixed = 0.0;
        for (int column = span.first; column <= span.last; ++column) {
            if (!isColumnActive(column))
                continue;
            const PFColumnWidthData *record = columnWidthDataForColumn(column);
            if (record->value() == Unset_k) {
                open.append(column);
                openMinima += std::max(double(record->minimum()), 0.0);
            } else {
                fixed += record->value() == markedColumn_k ? record->minimum() : record->value();
            }
        }
        double needed = double(cell->minimumWidth()) - fixed;
        if (openMinima >= needed)
            continue;

        bool withoutMinimum = false;
        while (!open.isEmpty() && needed > 0.0) {
            const QList<double> shares = proportionalValuesFromMinValuesForColumns(open);
            qsizetype picked = 0;
            double largestMinimum = getTheSetMinimumColumnWidth(open.at(0));
            for (qsizetype index = 1; index < open.size(); ++index) {
                const double minimum = getTheSetMinimumColumnWidth(open.at(index));
                if (minimum > largestMinimum) {
                    picked = index;
                    largestMinimum = minimum;
                }
            }
            if (isUnset(largestMinimum)) {
                withoutMinimum = true;
                break;
            }
            // Columns whose content is a single point wide (their minimum is
            // the padding and border plus 1): the narrowest column takes the
            // share, and when they all have one maximum it caps nothing.
            bool commonMaximum = false;
            if (largestMinimum - adjustment == 1.0) {
                const double firstMaximum = getTheSetMaximumColumnWidth(open.at(0));
                commonMaximum = std::all_of(open.cbegin(), open.cend(), [&](int column) {
                    return double(getTheSetMaximumColumnWidth(column)) == firstMaximum;
                });
                picked = 0;
                double smallestMaximum = firstMaximum;
                for (qsizetype index = 1; index < open.size(); ++index) {
                    const double maximum = getTheSetMaximumColumnWidth(open.at(index));
                    if (maximum < smallestMaximum) {
                        picked = index;
                        smallestMaximum = maximum;
                    }
                }
            }
            PFColumnWidthData *record = columnWidthDataForColumn(open.at(picked));
            double share = std::round(needed * shares.at(picked));
            const double maximum = getTheSetMaximumColumnWidth(open.at(picked));
            if (share > maximum && !commonMaximum && open.size() > 1)
                share = maximum;
            record->setMinimum(float(std::max(largestMinimum, share)));
            needed -= share;
            open.removeAt(picked);
        }
        if (!withoutMinimum)
            continue;
        // No open column has a minimum: their maxima when those fit in what
        // is needed, else equal rounded shares, the rest to the last.
        double maxima = 0.0;
        bool maximaSet = true;
        for (int column : std::as_const(open)) {
            const double maximum = columnWidthDataForColumn(column)->maximum();
            if (isUnset(maximum)) {
                maximaSet = false;
                break;
            }
            maxima += maximum;
        }
        if (maximaSet && maxima <= needed) {
            for (int column : std::as_const(open)) {
                PFColumnWidthData *record = columnWidthDataForColumn(column);
                record->setMinimum(record->maximum());
            }
            continue;
        }
        const qsizetype count = open.size();
        const double each = std::round(needed / double(count));
        for (qsizetype index = 0; index < count; ++index) {
            PFColumnWidthData *record = columnWidthDataForColumn(open.at(index));
            const double minimum = index + 1 < count ? each : needed - each * double(count - 1);
            record->setMinimum(float(minimum));
        }
    }
}

void PFTableContent::checkMaximumIsNotLessThanMinimum()
{
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m)
        record->setMaiximunToMinimumIfSmaller();
}

PFWidthFigure PFTableContent::maximumWidthFigure()
{
    if (actualValueOfDesiredWidth() == Unset_k) {
        ColumnMaxima maxima;
        bool pending = false;
        for (const PFColumnWidthDataRef &record : std::as_const(arrayOfColumnWidth_m)) {
            if (!record->activeState())
                continue;
            PFWidthFigure figure = record->maximumFigure();
            pending = pending || figure.pending;
            maxima.append(std::move(figure));
        }
        if (pending)
            return {0.0f, std::make_shared<PendingTableMaximum>(std::move(maxima), cellSpacingWidthAdjustment())};
    }
    return {maximumWidth_p(), nullptr};
}

PFMinimumFigure PFTableContent::minimumWidthFigure()
{
    PendingTableMinimum::Minima minima;
    bool pending = false;
    for (const PFColumnWidthDataRef &record : std::as_const(arrayOfColumnWidth_m)) {
        if (!record->activeState())
            continue;
        PFMinimumFigure figure = record->minimumFigure();
        pending = pending || figure.isPending();
        minima.append(std::move(figure));
    }
    if (!pending)
        return PFMinimumFigure::of(minimumWidth_p());
    double lower = 0.0;
    double upper = 0.0;
    for (const PFMinimumFigure &figure : std::as_const(minima)) {
        lower += std::ceil(double(figure.lower));
        upper += std::ceil(double(figure.upper));
    }
    const double spacing = double(cellSpacingWidthAdjustment());
    const float desired = widthType_m == 1 && autoSizeColumnWidthsState_m == 0 ? desiredWidth_m : 0.0f;
    return {std::make_shared<PendingTableMinimum>(std::move(minima), spacing, desired), 0.0f, 0.0f,
            PendingTableMinimum::tableMinimumOf(lower, spacing, desired),
            PendingTableMinimum::tableMinimumOf(upper, spacing, desired)};
}

bool PFTableContent::minimumWidthExceeds(double width)
{
    // The bounds of minimumWidth_p, from its columns' bounds.
    double lower = 0.0;
    double upper = 0.0;
    bool pending = false;
    for (const PFColumnWidthDataRef &record : std::as_const(arrayOfColumnWidth_m)) {
        if (!record->activeState())
            continue;
        pending = pending || record->minimumIsPending();
        lower += std::ceil(double(record->minimumLowerBound()));
        upper += std::ceil(double(record->minimumUpperBound()));
    }
    if (pending) {
        const double spacing = double(cellSpacingWidthAdjustment());
        const float desired = widthType_m == 1 && autoSizeColumnWidthsState_m == 0 ? desiredWidth_m : 0.0f;
        if (double(PendingTableMinimum::tableMinimumOf(lower, spacing, desired)) > width)
            return true;
        if (!(double(PendingTableMinimum::tableMinimumOf(upper, spacing, desired)) > width))
            return false;
    }
    return double(minimumWidth_p()) > width;
}

// ---------------------------------------------------------------------------
// Table width

float PFTableContent::tableWidth()
{
    if (!isFlowActive_p()) {
        tableWidth_m = 0.0f;
        return 0.0f;
    }
    if (tableWidth_m != Unset_k)
        return tableWidth_m;

    double width = Unset_k;
    const double display = containerDisplayWidth();
    const bool hasDesired = desiredWidth_m != Unset_k;
    if (autoSizeColumnWidthsState_m == 0) {
        if (widthType_m == 1) {
            width = desiredWidth_m;
        } else if (widthType_m == 2 && hasDesired) {
            if (!isUnset(display))
                width = display * double(desiredWidth_m) / 100.0;
        } else if (widthType_m == 0 && tableWidthFromContent_m) {
            width = getTableWidthFromContent();
        }
    } else {
        if (widthType_m == 0 && tableWidthFromContent_m) {
            const double fromContent = getTableWidthFromContent();
            if (fromContent == display)
                width = fromContent;
        }
        if (isUnset(width) && (!hasDesired || widthType_m == 1)) {
            // Columns whose content has a single possible width.
            bool fixed = true;
            double maxima = 0.0;
            for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
                if (!record->activeState() || record->maximum() != record->minimum()) {
                    fixed = false;
                    break;
                }
                maxima += record->maximum();
            }
            if (fixed)
                width = maxima;
        }
        if (isUnset(width)) {
            if (hasDesired && widthType_m == 2) {
                const double fromContent = getTableWidthFromContent();
                if (fromContent >= display)
                    width = display;
            } else {
                width = std::min(double(maximumWidth_p()), display);
            }
        }
    }

    if (isUnset(width)) {
        // The columns' own widths, once every active one has one.
        double sum = 0.0;
        for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
            if (!record->activeState())
                continue;
            if (record->value() == Unset_k)
                return Unset_k;
            sum += record->value();
        }
        width = sum + double(cellSpacingWidthAdjustment());
    }

    if (width > 0.0 && minimumWidthExceeds(width)) {
        const double minimum = minimumWidth_p();
        // Only a percentage width can take the maximum.
        const double maximum = widthType_m == 2 ? double(maximumWidth_p()) : 0.0;
        width = widthType_m == 2 && maximum > 0.0 && maximum < display ? maximum : minimum;
    }
    tableWidth_m = float(width);
    return tableWidth_m;
}

float PFTableContent::widthForContent()
{
    double width = tableWidth();
    if (isUnset(width))
        width = containerDisplayWidth();
    // Nothing known to offer: unset, not unset less the allowances.
    if (isUnset(width))
        return Unset_k;
    if (const PFLayoutController *controller = layoutController_p())
        width = std::min(width, controller->contentAreaMax().width());
    return float(width - double(cellSpacingWidthAdjustment()));
}

float PFTableContent::getTableWidthFromContent()
{
    double percentage = Unset_k;
    double widestMaximum = 0.0;
    const int columns = numberOfColumns();
    for (int column = 1; column <= columns; ++column) {
        if (!isColumnActive(column))
            continue;
        const double columnPercentage = getMaximumPercentageColumnValue(column);
        if (columnPercentage >= percentage)
            percentage = columnPercentage;
        widestMaximum = std::max(widestMaximum, double(getTheSetMaximumColumnWidth(column)));
    }
    const double display = containerDisplayWidth();
    double width;
    if (percentage <= 0.0) {
        // No percentage at all (or one of 0, which would ask for an
        // infinitely wide table): nothing to derive the width from.
        width = Unset_k;
    } else if (percentage < 100.0) {
        width = widestMaximum / (percentage / 100.0) + double(cellSpacingWidthAdjustment());
        if (width <= 0.0)
            width = Unset_k;
    } else {
        width = display;
        if (width <= 0.0)
            width = Unset_k;
    }
    if (!isUnset(display) && width > display)
        width = display;
    return float(width);
}

float PFTableContent::getMaximumPercentageColumnValue(int column)
{
    bool found = false;
    double smallest = 0.0;
    const int rows = numberOfRows();
    for (int row = 1; row <= rows; ++row) {
        PFCellData *cell = cellInRow(row, column);
        if (!cell || cell->widthType() != 2 || cell->desiredWidth() == Unset_k)
            continue;
        double percentage = cell->desiredWidth();
        if (cell->hasColoumnSpan())
            percentage = shareOfSpanningCell(*this, cell, column, percentage);
        if (!found || percentage < smallest) {
            smallest = percentage;
            found = true;
        }
    }
    return found ? float(smallest) : Unset_k;
}


float PFTableContent::actualDesiredWidthforCell(PFCellData *cell, int columnNumberOfCell)
{
    if (!cell)
        return Unset_k;
    const double desired = cell->desiredWidth();
    if (isUnset(desired))
        return Unset_k;
    double value = desired;
    if (cell->widthType() == 2) {
        const double available = widthForContent();
        if (!isUnset(available))
            value = available * desired / 100.0;
        else if (desired >= 100.0)
            value = contentAreaMaxOfLayout().width();
        else
            value = double(maximumWidth_p()) * desired / 100.0;
    }
    if (cell->hasColoumnSpan()) {
        value = shareOfSpanningCell(*this, cell, columnNumberOfCell, value);
        const double minimum = getTheSetMinimumColumnWidth(columnNumberOfCell);
        if (value < minimum)
            value = minimum;
    }
    return float(value + double(cellPaddingBorderAdjustment()));
}

float PFTableContent::tableWidthLimitedToContentArea()
{
    // A root table no layout holds yet has no page to fit.
    const double width = PFTableContent::tableWidth();
    if (!layoutController_p())
        return float(width);
    const float limited = float(std::min(width, contentAreaMaxOfLayout().width()));
    setTableWidth(limited);
    return limited;
}

float PFTableContent::desiredWidthOfRootTableCell(PFCellData *cell, int columnNumberOfCell)
{
    // A cell the page gave the whole width counts as having no width.
    if (cell && cell->widthType() == 2 && cell->desiredWidth() == 100.0f)
        return Unset_k;
    return PFTableContent::actualDesiredWidthforCell(cell, columnNumberOfCell);
}

// ---------------------------------------------------------------------------
// Final width pass

void PFTableContent::setColumnWidth()
{
    if (columnWidthValuesReset_m == widthsSettled)
        return;
    tableWidth_m = Unset_k;
    const double available = widthForContent();

    // When even the minima (or the widths already given) fill the width,
    // every column left takes its minimum.
    const auto minimaFill = [&] {
        // (The minima's bounds tell most tables they do not fill it.)
        double bound = 0.0;
        for (const PFColumnWidthDataRef &record : std::as_const(arrayOfColumnWidth_m)) {
            if (record->activeState())
                bound += record->columnHasValue() ? record->value() : record->minimumUpperBound();
        }
        if (bound < available)
            return false;
        double minima = 0.0;
        for (const PFColumnWidthDataRef &record : std::as_const(arrayOfColumnWidth_m)) {
            if (record->activeState())
                minima += record->columnHasValue() ? record->value() : record->minimum();
        }
        if (minima < available)
            return false;
        for (const PFColumnWidthDataRef &record : std::as_const(arrayOfColumnWidth_m)) {
            if (record->activeState() && !record->columnHasValue())
                record->setValueToMinimum();
        }
        return true;
    };
    // A plain automatic table whose maxima fit gives every column left its
    // maximum.
    const auto maximaFit = [&] {
        if (desiredWidth_m != Unset_k || tableWidthFromContent_m || autoSizeColumnWidthsState_m != 0)
            return false;
        double maxima = 0.0;
        for (const PFColumnWidthDataRef &record : std::as_const(arrayOfColumnWidth_m)) {
            if (!record->activeState())
                continue;
            record->setMaiximunToMinimumIfSmaller();
            maxima += record->columnHasValue() ? record->value() : record->maximum();
        }
        if (available < maxima)
            return false;
        for (const PFColumnWidthDataRef &record : std::as_const(arrayOfColumnWidth_m)) {
            if (record->activeState() && !record->columnHasValue())
                record->setValueToMaximum();
        }
        return true;
    };

    bool settled = false;
    if (autoSizeColumnWidthsState_m == 0) {
        if (setColumnWidthToDesired(float(available))) {
            completeColumnWidthCalculations();
            settled = true;
        }
    } else {
        setMaximumToPropotionalOfDesiedWhenAutoSizing();
    }
    if (!settled && !minimaFill() && !maximaFit())
        completeColumnWidthCalculations();

    recheckTableWidth();
    columnWidthValuesReset_m = widthsSettled;
}

bool PFTableContent::setColumnWidthToDesired(float availableWidth)
{
    const double available = availableWidth;
    calculateDesiredColumnWidths();
    double desired = 0.0;
    double minima = 0.0;
    // The minima's sum between the sums of their bounds, worked out only
    // where those do not tell the answer.
    double lowerMinima = 0.0;
    double upperMinima = 0.0;
    bool pending = false;
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        if (!record->activeState())
            continue;
        if (record->desired() > 0.0f) {
            desired += record->desired();
        } else {
            pending = pending || record->minimumIsPending();
            lowerMinima += record->minimumLowerBound();
            upperMinima += record->minimumUpperBound();
        }
    }
    const auto exactMinima = [&] {
        double sum = 0.0;
        for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
            if (record->activeState() && !(record->desired() > 0.0f))
                sum += record->minimum();
        }
        return sum;
    };
    const auto giveDesiredWidths = [this] {
        bool any = false;
        for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
            if (record->activeState() && record->desired() > 0.0f) {
                record->setValueToDesired();
                any = true;
            }
        }
        return any;
    };
    if (!pending || tableContainsColumnSpans()) {
        minima = exactMinima();
        pending = false;
    }
    if (pending) {
        // (total < available && minima != 0) || total == available, from
        // the bounds: the minima are no less than lowerMinima and no more
        // than upperMinima.
        const double lowerTotal = desired + lowerMinima;
        const double upperTotal = desired + upperMinima;
        const bool below = upperTotal < available;
        const bool notBelow = !(lowerTotal < available);
        const bool nonZero = lowerMinima > 0.0;
        const bool notEqual = upperTotal < available || lowerTotal > available;
        if (below && nonZero)
            return giveDesiredWidths();
        if (notBelow && notEqual)
            return false;
        minima = exactMinima();
    }
    const double total = desired + minima;


    if (!tableContainsColumnSpans()) {
        if ((total < available && minima != 0.0) || total == available)
            return giveDesiredWidths();
        return false;
    }
    if (total > available || desired <= 0.0)
        return false;
    giveDesiredWidths();
    calculateColumnWidthRangeValues();
    double widths = 0.0;
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        if (record->activeState())
            widths += record->value() != Unset_k ? record->value() : record->minimum();
    }
    if (widths <= available)
        return true;
    // The desired values just given stay.
    calculateColumnWidthRangeValues();
    return false;
}

void PFTableContent::calculateDesiredColumnWidths()
{
    const int columns = numberOfColumns();
    for (int column = 1; column <= columns; ++column) {
        const float desired = calculateColumnWidth(column, desiredWidthValue, false);
        PFColumnWidthData *record = columnWidthDataForColumn(column);
        if (!record->minimumExceeds(desired))
            record->setDesired(desired);
    }
    checkColumnWidthRangeWithDesired();
}

void PFTableContent::checkColumnWidthRangeWithDesired()
{
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        if (record->desired() > 0.0f && !record->minimumExceeds(record->desired()))
            record->setMaximum(record->desired());
    }
}

void PFTableContent::setMaximumToPropotionalOfDesiedWhenAutoSizing()
{
    double width = tableWidth();
    double desiredSum = 0.0;
    const int columns = numberOfColumns();
    QList<double> desired(columns, double(Unset_k));
    for (int column = 1; column <= columns; ++column) {
        desired[column - 1] = calculateColumnWidth(column, desiredWidthValue, false);
        if (isUnset(desired.at(column - 1)))
            continue;
        const double maximum = columnWidthDataForColumn(column)->maximum();
        if (maximum > desired.at(column - 1)) {
            width -= maximum;
            // Nothing left to share: no maximum is scaled at all.
            if (width <= 0.0)
                return;
        } else {
            desiredSum += desired.at(column - 1);
        }
    }
    // Desired widths of 0 have no proportion to share out.
    if (desiredSum <= 0.0)
        return;
    for (int column = 1; column <= columns; ++column) {
        if (isUnset(desired.at(column - 1)))
            continue;
        PFColumnWidthData *record = columnWidthDataForColumn(column);
        if (record->maximum() < desired.at(column - 1))
            record->setMaximum(float(desired.at(column - 1) * (width / desiredSum)));
    }
}

void PFTableContent::completeColumnWidthCalculations()
{
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        // A pending maximum known to be more than 0 is neither unset nor 0.
        if (record->maximumIsPending() && record->maximumLowerBoundIsPositive())
            continue;
        if (record->maximum() == Unset_k)
            record->setMaximum(1.0f);
        else if (record->maximum() == 0.0f)
            record->setValueToMaximum();
    }
    // Each round settles one column, so there are at most as many rounds as
    // columns. The width for the content is asked again only while the
    // table's width is unknown: a known one stays as it is while columns
    // get their values.
    float content = Unset_k;
    bool contentSettled = false;
    for (int round = 0; round <= numberOfColumns(); ++round) {
        if (!contentSettled) {
            content = widthForContent();
            contentSettled = tableWidth_m != Unset_k;
        }
        const float available = widthAvailableForColumnsWitNoWidthSet(content);
        if (available == 0.0f)
            break;
        setPercentForColumnsWitNoWidth();
        if (!setRelativeWidthFromContentWitNoWidthSet(available))
            break;
    }
}

float PFTableContent::widthAvailableForColumnsWitNoWidthSet()
{
    return widthAvailableForColumnsWitNoWidthSet(widthForContent());
}

float PFTableContent::widthAvailableForColumnsWitNoWidthSet(float contentWidth)
{
    double available = contentWidth;
    if (isUnset(available))
        available = double(containerDisplayWidth()) - double(cellSpacingWidthAdjustment());
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        if (record->activeState() && record->columnHasValue())
            available -= record->value();
    }
    return float(available);
}

void PFTableContent::setPercentForColumnsWitNoWidth()
{
    // A single open column whose maximum is more than 0 has all of the sum
    // of the maxima, 100 percent, whatever its maximum.
    PFColumnWidthData *single = nullptr;
    qsizetype open = 0;
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        if (record->activeState() && !record->columnHasValue()) {
            single = record.get();
            ++open;
        }
    }
    if (open == 1 && single->maximumIsPending() && single->maximumLowerBoundIsPositive()) {
        single->setPercent(100.0f);
        return;
    }
    double sum = 0.0;
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        if (record->activeState() && !record->columnHasValue())
            sum += record->maximum();
    }
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        if (record->activeState() && !record->columnHasValue())
            record->setPercent(sum != 0.0 ? float(double(record->maximum()) / sum * 100.0) : 0.0f);
    }
}

bool PFTableContent::setRelativeWidthFromContentWitNoWidthSet(float availableWidth)
{
    const double available = availableWidth;
    // Only the active columns share the width: an inactive one has no share
    // and settling it would change nothing.
    const auto isOpen = [](const PFColumnWidthData *record) {
        return record->activeState() && record->value() == Unset_k;
    };
    const auto shareOf = [available](const PFColumnWidthData *record) {
        return std::trunc(available * double(record->percent()) / 100.0);
    };

    // Whether the narrowest share that leaves the other open columns their
    // minima could be the column's, with `best` the narrowest so far.
    // The minima of the open columns but `record` (none without another).
    const auto othersMinima = [&](const PFColumnWidthData *record) {
        const bool others = std::any_of(arrayOfColumnWidth_m.cbegin(), arrayOfColumnWidth_m.cend(),
                                        [record](const PFColumnWidthDataRef &other) {
                                            return other.get() != record && other->value() == Unset_k;
                                        });
        return others ? totalMinimumValueOfColumnsNotSetExcludingColumn(record) : 0.0f;
    };
    const auto shareFits = [&](const PFColumnWidthData *record, double best, double *share) {
        *share = shareOf(record);
        if (record->minimumReaches(*share))
            *share = record->minimum();
        return *share < best && available - *share >= othersMinima(record);
    };
    constexpr double none = std::numeric_limits<double>::infinity();

    PFColumnWidthData *chosen = nullptr;
    // A single open column whose share fits is the one either way: its
    // maximum is not needed to choose it.
    PFColumnWidthData *single = nullptr;
    qsizetype open = 0;
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        if (isOpen(record.get())) {
            single = record.get();
            ++open;
        }
    }
    double share = 0.0;
    if (open == 1 && shareFits(single, none, &share))
        chosen = single;
    // A column whose range is a single width first.
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        if (chosen)
            break;
        if (isOpen(record.get()) && record->maximum() == record->minimum())
            chosen = record.get();
    }
    // Else the narrowest share that leaves the other open columns their
    // minima.
    if (!chosen) {
        double best = none;
        for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
            if (isOpen(record.get()) && shareFits(record.get(), best, &share)) {
                best = share;
                chosen = record.get();
            }
        }
    }
    if (!chosen)
        return false;

    const double width = shareOf(chosen);
    if (chosen->minimumExceeds(width))
        chosen->setValueToMinimum();
    else if (widthType_m == 0 && !tableWidthFromContent_m && autoSizeColumnWidthsState_m == 0
             && width > chosen->maximum())
        chosen->setValueToMaximum();
    else
        chosen->setValue(float(width));
    return true;
}

void PFTableContent::recheckTableWidth()
{
    double sum = 0.0;
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        if (record->activeState() && record->value() != Unset_k)
            sum += record->value();
    }
    tableWidth_m = float(sum + double(cellSpacingWidthAdjustment()));
    // Left-over columns take their minima (the stored width does not count
    // them).
    for (const PFColumnWidthDataRef &record : arrayOfColumnWidth_m) {
        if (record->value() == Unset_k)
            record->setValueToMinimum();
    }
}

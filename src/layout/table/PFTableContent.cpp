/*
 * Builds, copies, archives and frees a table: a grid of shared cells, a list of column records and
 * the slices that show it. A spanning cell is one object stored at every position it covers, and
 * building, copying and decoding all keep that sharing. Building sizes an empty grid first, then
 * fills it from the renderer's table and works out the column width ranges last. Decoding reads
 * and checks everything into local values before it touches the table, so a corrupt archive leaves
 * the members as they were. Cells point back to their table, so they are claimed again after a
 * copy or a decode.
 */
#include "layout/table/PFTableContent.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/text/MutableAttributedString.h"
#include "layout/elements/PFTableElement.h"
#include "layout/table/PFCellData.h"
#include "layout/table/PFColumnWidthData.h"
#include "layout/table/PFContentArchive.h"
#include "page/table/MQTableObject.h"
#include "util/MQUtility.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace {

// The encoder and the decoder share these keys. Changing one of the list keys would not be
// reported as such: in archives already written the new key is absent, and an absent list reads as
// an empty one.
const QString kKeyRows = QStringLiteral("arrayOfRows");
const QString kKeyColumnWidth = QStringLiteral("arrayOfColumnWidth");
const QString kKeyActiveStateOfRows = QStringLiteral("arrayOfActiveStateOfRows");
const QString kKeyCellSpacing = QStringLiteral("cellSpacing");
const QString kKeyCellPadding = QStringLiteral("cellPadding");
const QString kKeyBorderSize = QStringLiteral("borderSize");
const QString kKeyAlignment = QStringLiteral("alignment");
const QString kKeyDesiredWidth = QStringLiteral("desiredWidth");
const QString kKeyTableWidth = QStringLiteral("tableWidth");
const QString kKeyWidthType = QStringLiteral("widthType");
const QString kKeyTableWidthFromContent = QStringLiteral("tableWidthFromContent");
const QString kKeyBackgroundColour = QStringLiteral("backgroundColour");
const QString kKeyBorderColor = QStringLiteral("borderColor");
const QString kKeyBackgroundImage = QStringLiteral("backgroundImage");
const QString kKeyAutoSizeColumnWidthsState = QStringLiteral("autoSizeColumnWidthsState");
const QString kKeyInLinePosition = QStringLiteral("inLinePosition");
const QString kKeyContentIsFullDisplayWidth = QStringLiteral("contentIsFullDisplayWidth");

// Whether a decoded value is a number or a bool (a row state).
bool isNumberValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Initialising this constant registers the classes at program start, before anything here is asked
// to decode. The comma expression only serves to give the void call a value. tableFromArchive
// registers again for a caller that runs earlier, during static initialisation elsewhere.
const bool registered = (PFTableContent::registerArchiveClasses(), true);

} // namespace

// Leaves the grid empty and does not run initiliseVariables: copyInto runs it for a copy, and
// decodeWithCoder sets the fields itself once the archive has passed its checks.
PFTableContent::PFTableContent() = default;

PFTableContent::PFTableContent(int numberOfColumns, int numberOfRaws, Container *container)
    : container_m(container)
{
    // Must come before the grid is sized, because setupTableRowNumber appends to the column
    // records and this is what empties them.
    initiliseVariables();
    setupTableRowNumber(numberOfRaws, numberOfColumns);
}

PFTableContent::~PFTableContent()
{
    // The slices go last, after the flow and nesting bookkeeping, while the table's other members
    // still exist: member destructors run only after this body.
    forgetFlowTaken();
    nestingOfThisChanged();
    releaseTableElements();
}

// Gathers the slices of the three lists into one, each slice once, so that a slice which is both
// placed and waiting for adjustment is not deleted twice. The placed list is taken as it stands,
// so it must not name a slice twice itself.
void PFTableContent::releaseTableElements()
{
    // The table owns its slices, placed or not: deleting a placed one takes
    // it off the page or outer slice holding it, which forgets it.
    SliceList slices = arrayOfTableElements_m;
    for (PFTableElement *slice : std::as_const(arrayOfElementsNotAdjusted_m)) {
        if (!slices.contains(slice))
            slices.append(slice);
    }
    for (PFTableElement *slice : std::as_const(arrayOfUnusedTableElements_m)) {
        if (!slices.contains(slice))
            slices.append(slice);
    }
    // The members are emptied before the first delete, so that no list of the table holds a
    // dangling pointer while the slices are going away. The local list keeps them reachable for
    // the loop.
    arrayOfTableElements_m.clear();
    arrayOfElementsNotAdjusted_m.clear();
    arrayOfUnusedTableElements_m.clear();
    for (PFTableElement *slice : std::as_const(slices))
        delete slice;
}

// Reuses the spare that has waited longest before making a new slice. A spare has left the unused
// list by the time it is returned, so the caller has to put it into one of the table's lists
// again, or releaseTableElements will not find it.
PFTableElement *PFTableContent::newTableElement()
{
    if (!arrayOfUnusedTableElements_m.isEmpty()) {
        PFTableElement *spare = arrayOfUnusedTableElements_m.first();
        arrayOfUnusedTableElements_m.remove(0);
        return spare;
    }
    PFTableElement *slice = PFTableElement::makeTableElementForNumberOfColumn(numberOfColumns(), this);
    slice->setElementIsFullDisplayWidth(contentIsFullDisplayWidth_m);
    return slice;
}

// Works in two steps: the constructor makes a grid of blank cells of the right size, then
// setupContentFromTableObject fills it. Note the order of the counts, columns before rows. The
// cells keep the table's address, so the table must stay where it was allocated.
std::unique_ptr<PFTableContent> PFTableContent::makeTableFromTableObject(const MQTableObject &tableObject,
                                                                          Container *container)
{
    auto table = std::make_unique<PFTableContent>(tableObject.numOfCols(), tableObject.numOfRows(), container);
    table->setupContentFromTableObject(tableObject);
    return table;
}

// The same two steps as makeTableFromTableObject, with the table under shared ownership from the
// start, for holders that keep a PFTableContentRef.
PFTableContentRef PFTableContent::makeSharedTableFromTableObject(const MQTableObject &tableObject, Container *container)
{
    auto table = std::make_shared<PFTableContent>(tableObject.numOfCols(), tableObject.numOfRows(), container);
    table->setupContentFromTableObject(tableObject);
    return table;
}

// Empties the slice lists without deleting what they name, so it is meant for a table that has no
// slices yet, such as one under construction or a fresh copy. Freeing slices is the work of
// releaseTableElements.
void PFTableContent::initiliseVariables()
{
    tableWidthFromContent_m = false;
    tableWidth_m = PFLayout::Unset_k;
    arrayOfRows_m.clear();
    arrayOfActiveStateOfRows_m.clear();
    arrayOfSavedActiveStateOfRowsBetweenRuns_m.clear();
    arrayOfColumnWidth_m.clear();
    arrayOfTableElements_m.clear();
    arrayOfUnusedTableElements_m.clear();
    arrayOfElementsNotAdjusted_m.clear();
    unusedTable_m = true;
    columnWidthValuesReset_m = 0;
    inLineIndex_m = PFLayout::UnsetIndex_k;
    if (background_m)
        background_m->colour = QColor();
    autoSizeColumnWidthsState_m = 0;
    inLineTableDisplayState_m = 0;
}

// Replaces the rows but appends the column records, so the record list has to be empty on entry:
// setting up 3 columns twice would leave 6 records. The constructor and copyInto both run
// initiliseVariables first. Negative counts are taken as 0, which gives an empty grid.
void PFTableContent::setupTableRowNumber(int rows, int columns)
{
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    arrayOfColumnWidth_m.reserve(arrayOfColumnWidth_m.size() + columns);
    if (columns > 0) {
        // The table's column records in one block: each shares the block's
        // ownership, so a record kept by another holder keeps the block.
        const std::shared_ptr<PFColumnWidthData[]> records = std::make_shared<PFColumnWidthData[]>(columns);
        // Uses the aliasing form of shared_ptr: each reference points at its own record but counts
        // as an owner of the whole array, so the array is freed only when the last reference to
        // any of its records is gone.
        for (int column = 0; column < columns; ++column)
            arrayOfColumnWidth_m.append(PFColumnWidthDataRef(records, &records[column]));
    }
    clearAllColumnWidthSettings();
    arrayOfRows_m.clear();
    arrayOfRows_m.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        Row &cells = arrayOfRows_m.emplace_back();
        cells.reserve(columns);
        // Every position gets a cell of its own here, spans included. Filling or copying the table
        // later puts the spanning cell in place of the blank ones it covers.
        for (int column = 0; column < columns; ++column) {
            auto cell = std::make_shared<PFCellData>();
            cell->setTable(this);
            cells.append(std::move(cell));
        }
        contentIsFullDisplayWidth_m = true;
    }
}

void PFTableContent::clearAllColumnWidthSettings()
{
    for (const PFColumnWidthDataRef &column : std::as_const(arrayOfColumnWidth_m))
        column->zeroContent();
}

// Walks the grid row by row, left to right. The cell whose origin is at the current position is
// filled in; at a covered position the origin's cell is stored again instead. The order matters,
// since a covered position relies on its origin having been handled already. The grid must have
// been sized from the same table object.
void PFTableContent::setupContentFromTableObject(const MQTableObject &tableObject)
{
    setDesiredWidth(tableObject.desiredWidth());
    setWidthType(tableObject.widthSizeType());
    setBackgroundColor(tableObject.backgroundColor());
    setBackgroundImage(tableObject.backgroundImage());
    setCellPadding(tableObject.cellPadding());
    setCellSpacing(tableObject.cellSpacing());
    setBorderSize(tableObject.borderSize());
    setBorderColor(tableObject.borderColor());

    const int rows = numberOfRows();
    const int columns = numberOfColumns();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // The renderer's cell covering the position, looked up once for
            // its frame, values and text.
            const MQTableCell *source = tableObject.cellAtColumnIndex(c, r);
            // The rectangle is in grid units, not points: x and y are the origin's column and row,
            // width and height the numbers of columns and rows spanned.
            const QRectF frame = source ? QRectF(source->xLocation(), source->yLocation(), source->colSpan(),
                                                 source->rowSpan())
                                        : tableObject.relativeFrameOfCellAtRowIndex(r, c);
            // Holds the blank cell by its own reference, so it stays alive to the end of this pass
            // even when setCellData replaces it in the grid.
            const PFCellDataRef cell = arrayOfRows_m[r][c];
            // A position no renderer cell covers (which a finished table
            // never has) stands for itself, one by one.
            const bool covered = frame.x() >= 0 && frame.y() >= 0 && frame.x() <= c && frame.y() <= r
                                 && frame.width() >= 1 && frame.height() >= 1 && frame.x() < columns
                                 && frame.y() < rows;
            // For a cell with origin column 1, row 0 that spans 2 by 2, the position c = 2, r = 1
            // gives x = 1 and y = 0. That differs from the position, so the cell at [0][1] is
            // stored there too.
            const int x = covered ? int(frame.x()) : c;
            const int y = covered ? int(frame.y()) : r;
            if (y == r && x == c) {
                // In a table of 3 columns, a cell at column 1 that claims to span 5 gets a width
                // of min(5, 3 - 1) = 2. decodeWithCoder refuses a cell reaching outside the grid,
                // so an untrimmed span would make an archive that cannot be read back.
                QRectF rect = covered ? frame : QRectF(c, r, 1, 1);
                // Spans stay inside the grid.
                rect.setWidth(std::min<qreal>(int(rect.width()), columns - c));
                rect.setHeight(std::min<qreal>(int(rect.height()), rows - r));
                cell->setCellTableCoordianatesWithRect(rect);
                if (source) {
                    cell->setDesiredWidth(source->desiredWidth());
                    const int vertical = source->contentVerticalAlignment();
                    // An alignment the renderer left unset becomes 0, the same value a position
                    // without a source cell gets below.
                    cell->setVerticalAlignment(vertical == PFLayout::UnsetIndex_k ? 0 : vertical);
                    cell->setDesiredHeight(source->desiredHeight());
                    cell->setWidthType(source->widthSizeType());
                    cell->setBackgroundColor(source->backgroundColor());
                    cell->setBackgroundImage(source->backgroundImage());
                    cell->setHeightType(source->heightSizeType());
                    // One cell with this width type is enough to set the flag for the whole table;
                    // no later cell clears it again.
                    if (source->widthSizeType() == 2)
                        tableWidthFromContent_m = true;
                } else {
                    cell->setVerticalAlignment(0);
                }
                // A cell without text is still set up, with an empty attributed string, so every
                // origin cell goes through setupContent.
                const kit::MutableAttributedString *text = source ? source->MAString().get() : nullptr;
                cell->setupContent(text ? static_cast<const kit::AttributedString &>(*text) : kit::AttributedString());
            } else {
                // Covered by a spanning cell whose origin, above or to the
                // left, was visited first.
                setCellData(arrayOfRows_m[y][x], r + 1, c + 1);
            }
        }
    }
    // Made from the renderer's table, with tables made from its nested
    // ones: no table of the tree holds row states until one is displayed.
    bool nestedMayHold = false;
    // Once one cell has answered yes, the remaining ones are no longer asked.
    forEachCell([&](PFCellData *cell) { nestedMayHold = nestedMayHold || cell->tableContentsMayHoldRowStates(); });
    treeMayHoldRowStates_m =
        nestedMayHold || !arrayOfActiveStateOfRows_m.isEmpty() || !arrayOfSavedActiveStateOfRowsBetweenRuns_m.isEmpty();
    // Comes last because the width ranges depend on the finished grid: the cells' contents, their
    // width settings and the spans.
    calculateColumnWidthRangeValues();
}

// Row and column count from 1 here, unlike the grid's own indices, so position [r][c] is passed as
// r + 1, c + 1. A position outside the grid is ignored. Storing a cell drops the table's reference
// to the one that was there.
void PFTableContent::setCellData(const PFCellDataRef &cell, int row, int column)
{
    if (row < 1 || row > numberOfRows() || column < 1 || column > arrayOfRows_m[row - 1].size())
        return;
    arrayOfRows_m[row - 1][column - 1] = cell;
}

// Needed wherever cells come from somewhere other than setupTableRowNumber, as after a copy or a
// decode. A spanning cell is met at each position it covers and is simply given the same table
// again.
void PFTableContent::setSelfForAllCellsAsContainingTable()
{
    for (const Row &row : std::as_const(arrayOfRows_m)) {
        for (const PFCellDataRef &cell : row) {
            if (cell)
                cell->setTable(this);
        }
    }
}

bool PFTableContent::excludeColumnNumber(int column, const QList<int> &arrayOfColumnsToExclude)
{
    return arrayOfColumnsToExclude.contains(column);
}

void PFTableContent::setBackgroundImage(const QImage &image)
{
    // A null image does not create a background record for a table that has none. Once a record
    // exists the null image is stored too, since otherwise an earlier image could not be removed.
    if (background_m || !image.isNull())
        background().image = MQUtility::tiledImage(image, 64.0f);
}

void PFTableContent::setBackgroundColor(const QColor &color)
{
    // The same rule as for the image: an invalid colour is written only when there is a record
    // whose colour it may have to replace.
    if (background_m || color != QColor())
        background().colour = color;
}

// Creates the record on first use, so a table with neither colour nor image carries none. Callers
// that only want to clear a value test background_m first, to avoid creating one.
PFTableContent::Background &PFTableContent::background()
{
    if (!background_m)
        background_m = std::make_unique<Background>();
    return *background_m;
}

// Copies ------------------------------------------------------------------

std::unique_ptr<PFTableContent> PFTableContent::copyTable() const
{
    std::unique_ptr<PFTableContent> copy(new PFTableContent());
    copyInto(*copy);
    return copy;
}

// Sizes the target like this table, copies each cell once, then carries over the settings. The
// container is not passed on: a copy belongs to no holder until one takes it. The saved row states
// are not copied either, only the active ones.
void PFTableContent::copyInto(PFTableContent &copy) const
{
    copy.initiliseVariables();
    const int rows = numberOfRows();
    const int columns = numberOfColumns();
    copy.setupTableRowNumber(rows, columns);
    for (int r = 0; r < rows; ++r) {
        const Row &row = arrayOfRows_m[r];
        for (int c = 0; c < columns && c < row.size(); ++c) {
            const PFCellDataRef &cell = row[c];
            // The position keeps the blank cell that setupTableRowNumber made for the copy.
            if (!cell)
                continue;
            const PFCellTableCoordinates at = cell->cellTableCoordinates();
            // A position covered by a spanning cell takes the copy already
            // placed at the cell's origin, so the copy shares it the same way.
            const bool originBefore = (at.y < r && at.y >= 0) || (at.y == r && at.x < c && at.x >= 0);
            // For a cell with origin x = 1, y = 0 spanning 2 by 2, the position r = 1, c = 2 has
            // at.y < r, so it takes the copy already at [0][1]. Copying the cell again would break
            // one spanning cell into several separate ones. When the recorded origin does not lie
            // before the position, there is no finished copy to share, and the cell is copied by
            // itself.
            if ((at.x != c || at.y != r) && originBefore && at.x < columns) {
                copy.arrayOfRows_m[r][c] = copy.arrayOfRows_m[at.y][at.x];
                continue;
            }
            copy.arrayOfRows_m[r][c] = cell->copy();
        }
    }
    // The records made while sizing the copy are blank, so they are replaced by copies of this
    // table's. Copying each record keeps the two tables from changing each other's widths.
    copy.arrayOfColumnWidth_m.clear();
    for (const PFColumnWidthDataRef &column : arrayOfColumnWidth_m)
        copy.arrayOfColumnWidth_m.append(column->copy());
    copy.arrayOfActiveStateOfRows_m = arrayOfActiveStateOfRows_m;
    copy.setCellSpacing(cellSpacing_m);
    copy.setCellPadding(cellPadding_m);
    copy.setBorderSize(borderSize_m);
    copy.setAlignment(alignment_m);
    copy.setDesiredWidth(desiredWidth_m);
    // Asks tableWidth() instead of reading the member as the encoder does. That method is not
    // const, hence the cast.
    copy.setTableWidth(const_cast<PFTableContent *>(this)->tableWidth());
    copy.setWidthType(widthType_m);
    copy.setTableWidthFromContent(tableWidthFromContent_m);
    copy.setBackgroundColor(backgroundColor());
    copy.setBorderColor(borderColor_m);
    copy.setBackgroundImage(backgroundImage());
    copy.setAutoSizeColumnWithState(autoSizeColumnWidthsState_m);
    copy.setInLinePosition(inLineIndex_m);
    copy.setContentIsFullDisplayWidth(contentIsFullDisplayWidth_m);
    // The copied cells have to name the copy as their table, not the table they were copied from.
    copy.setSelfForAllCellsAsContainingTable();
}

// Archive -----------------------------------------------------------------

QString PFTableContent::archiveClassName() const
{
    return QStringLiteral("PFTableContent");
}

// Writes the rows as lists of cells, with a spanning cell listed at every position it covers.
// decodeWithCoder counts on that: it wants full rows, and the very same object at each covered
// position. Slices, container and saved row states are not written.
void PFTableContent::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    if (!isFlowActive_p())
        return;
    QVariantList rows;
    rows.reserve(arrayOfRows_m.size());
    for (const Row &row : arrayOfRows_m) {
        QVariantList cells;
        cells.reserve(row.size());
        for (const PFCellDataRef &cell : row)
            cells.append(kit::variantFromArchivable(cell));
        rows.append(QVariant(cells));
    }
    QVariantList columns;
    columns.reserve(arrayOfColumnWidth_m.size());
    for (const PFColumnWidthDataRef &column : arrayOfColumnWidth_m)
        columns.append(kit::variantFromArchivable(column));
    QVariantList states;
    states.reserve(arrayOfActiveStateOfRows_m.size());
    for (bool state : arrayOfActiveStateOfRows_m)
        states.append(state);

    coder.encodeObject(rows, kKeyRows);
    coder.encodeObject(columns, kKeyColumnWidth);
    coder.encodeObject(states, kKeyActiveStateOfRows);
    coder.encodeFloat(cellSpacing_m, kKeyCellSpacing);
    coder.encodeFloat(cellPadding_m, kKeyCellPadding);
    coder.encodeFloat(borderSize_m, kKeyBorderSize);
    coder.encodeInt32(alignment_m, kKeyAlignment);
    coder.encodeFloat(desiredWidth_m, kKeyDesiredWidth);
    coder.encodeFloat(tableWidth_m, kKeyTableWidth);
    coder.encodeInt32(widthType_m, kKeyWidthType);
    coder.encodeBool(tableWidthFromContent_m, kKeyTableWidthFromContent);
    coder.encodeObject(PFContentArchive::archiveValueForColor(backgroundColor()), kKeyBackgroundColour);
    coder.encodeObject(PFContentArchive::archiveValueForColor(borderColor_m), kKeyBorderColor);
    coder.encodeObject(PFContentArchive::archiveValueForImage(backgroundImage()), kKeyBackgroundImage);
    coder.encodeInt32(autoSizeColumnWidthsState_m, kKeyAutoSizeColumnWidthsState);
    coder.encodeInt32(inLineIndex_m, kKeyInLinePosition);
    coder.encodeBool(contentIsFullDisplayWidth_m, kKeyContentIsFullDisplayWidth);
}

bool PFTableContent::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    // Must stand before the first key is read, because reading the rows decodes the cells and any
    // tables nested in them, and these have to see this table as an ancestor. It lasts until the
    // method returns, by whichever path.
    PFContentArchive::DecodingSt decoding(this, true);
    // Reports the reason to the unarchiver and returns false, so each check can end the method
    // with a single return.
    auto fail = [&coder](const QString &reason) {
        coder.failWithError(QStringLiteral("PFTableContent: ") + reason);
        return false;
    };
    // The depth includes this table, so exactly kMaxTableNesting levels still pass. Checking
    // before the rows are read is what stops the recursion; afterwards the deeper tables would
    // have been decoded already.
    if (PFContentArchive::tableNestingDepth() > kMaxTableNesting)
        return fail(QStringLiteral("tables nested more than %1 deep").arg(kMaxTableNesting));

    // A list key reads as an empty list when absent; anything but a list
    // under it is a corrupt file.
    auto decodeList = [&coder](const QString &key, QVariantList *list) {
        const QVariant value = coder.decodeObjectForKey(key);
        // No value is acceptable only when the key is missing altogether. A key that is present
        // but yields nothing counts as corrupt.
        if (!value.isValid())
            return !coder.containsValueForKey(key);
        if (value.typeId() != QMetaType::QVariantList)
            return false;
        *list = value.toList();
        return true;
    };

    QVariantList rowValues;
    if (!decodeList(kKeyRows, &rowValues))
        return fail(QStringLiteral("the rows are not a list"));
    QVariantList columnValues;
    if (!decodeList(kKeyColumnWidth, &columnValues))
        return fail(QStringLiteral("the column records are not a list"));
    QVariantList stateValues;
    if (!decodeList(kKeyActiveStateOfRows, &stateValues))
        return fail(QStringLiteral("the row states are not a list"));

    QList<PFColumnWidthDataRef> columns;
    columns.reserve(columnValues.size());
    for (const QVariant &value : std::as_const(columnValues)) {
        auto column = std::dynamic_pointer_cast<PFColumnWidthData>(kit::archivableFromVariant(value));
        if (!column)
            return fail(QStringLiteral("a column record is missing or of another class"));
        columns.append(std::move(column));
    }
    // The column records set the width of the grid. Each row has to hold exactly this many cells,
    // which is what lets the checks below index rows[r][c] without testing the row's length.
    const qsizetype columnCount = columns.size();

    Grid rows;
    rows.reserve(rowValues.size());
    for (const QVariant &rowValue : std::as_const(rowValues)) {
        if (rowValue.typeId() != QMetaType::QVariantList)
            return fail(QStringLiteral("a row is not a list"));
        const QVariantList cellValues = rowValue.toList();
        if (cellValues.size() != columnCount)
            return fail(QStringLiteral("a row of %1 cells in a table of %2 columns").arg(cellValues.size()).arg(columnCount));
        Row row;
        row.reserve(cellValues.size());
        for (const QVariant &cellValue : cellValues) {
            auto cell = std::dynamic_pointer_cast<PFCellData>(kit::archivableFromVariant(cellValue));
            if (!cell)
                return fail(QStringLiteral("a grid position holds no cell"));
            row.append(std::move(cell));
        }
        rows.append(std::move(row));
    }
    const qsizetype rowCount = rows.size();

    // Each distinct cell: held by no other table, not an ancestor being
    // decoded, inside the grid and at every position it covers; every
    // position holds a cell covering it.
    QSet<const PFCellData *> checked;
    for (qsizetype r = 0; r < rowCount; ++r) {
        for (qsizetype c = 0; c < columnCount; ++c) {
            const PFCellData *cell = rows[r][c].get();
            const PFCellTableCoordinates at = cell->cellTableCoordinates();
            // Widened to 64 bits because the figures come from the file: a sum such as x + width
            // could overflow in a narrower type and slip past the comparisons.
            const qint64 x = at.x, y = at.y, width = at.width, height = at.height;
            // Tested at every position, before cells already seen are skipped. A cell with x = 0
            // and width 1 that is listed again at column 1 fails here, since 1 < 0 + 1 does not
            // hold.
            if (!(x <= c && c < x + width && y <= r && r < y + height))
                return fail(QStringLiteral("the cell at row %1, column %2 does not cover it").arg(r + 1).arg(c + 1));
            if (checked.contains(cell))
                continue;
            checked.insert(cell);
            // Catches a nested table that lists a cell of an outer table still being decoded, and
            // a cell another table has already claimed. Either would give one cell two tables.
            if (PFContentArchive::isBeingDecoded(cell) || (cell->containingTable() && cell->containingTable() != this))
                return fail(QStringLiteral("a cell belongs to another table"));
            // Has to precede the loops below, which use x, y and the spans as indices into the
            // rows.
            if (x < 0 || y < 0 || width < 1 || height < 1 || x + width > columnCount || y + height > rowCount)
                return fail(QStringLiteral("a cell reaches outside the grid"));
            for (qint64 rr = y; rr < y + height; ++rr) {
                for (qint64 cc = x; cc < x + width; ++cc) {
                    // Compares the objects themselves, not their contents. As a position holds one
                    // cell, it can match for one cell only, so the loops cost little more than one
                    // pass over the grid however large the spans claim to be.
                    if (rows[rr][cc].get() != cell)
                        return fail(QStringLiteral("a spanning cell is missing from a position it covers"));
                }
            }
        }
    }

    QList<bool> states;
    // No states at all is a valid archive; otherwise there must be one for each row.
    if (!stateValues.isEmpty() && stateValues.size() != rowCount)
        return fail(QStringLiteral("%1 row states for %2 rows").arg(stateValues.size()).arg(rowCount));
    states.reserve(stateValues.size());
    for (const QVariant &value : std::as_const(stateValues)) {
        // QVariant would turn text into a bool without complaint, any text but an empty one, "0"
        // or "false" reading as true, so the type is checked before the conversion.
        if (!isNumberValue(value))
            return fail(QStringLiteral("a row state is not a number"));
        states.append(value.toBool());
    }

    float cellSpacing = 0, cellPadding = 0, borderSize = 0, desiredWidth = 0, tableWidth = 0;
    if (!PFContentArchive::decodeFiniteFloat(coder, kKeyCellSpacing, &cellSpacing)
        || !PFContentArchive::decodeFiniteFloat(coder, kKeyCellPadding, &cellPadding)
        || !PFContentArchive::decodeFiniteFloat(coder, kKeyBorderSize, &borderSize)
        || !PFContentArchive::decodeFiniteFloat(coder, kKeyDesiredWidth, &desiredWidth)
        || !PFContentArchive::decodeFiniteFloat(coder, kKeyTableWidth, &tableWidth))
        return fail(QStringLiteral("a width is not a finite number"));
    QColor backgroundColour, borderColor;
    if (!PFContentArchive::decodeColor(coder, kKeyBackgroundColour, &backgroundColour)
        || !PFContentArchive::decodeColor(coder, kKeyBorderColor, &borderColor))
        return fail(QStringLiteral("a colour is not a colour"));
    QImage backgroundImage;
    if (!PFContentArchive::decodeImage(coder, kKeyBackgroundImage, &backgroundImage))
        return fail(QStringLiteral("the background image is not a readable PNG image"));

    // From here on nothing fails: the checks are done and the members are overwritten. A new check
    // that can refuse the archive belongs above this line, or a failure would leave the table half
    // replaced.
    arrayOfRows_m = rows;
    setArrayOfColumnWidthsData(columns);
    setArrayOfActiveStateOfRows(states);
    cellSpacing_m = cellSpacing;
    cellPadding_m = cellPadding;
    borderSize_m = borderSize;
    alignment_m = coder.decodeInt32ForKey(kKeyAlignment);
    desiredWidth_m = desiredWidth;
    tableWidth_m = tableWidth;
    widthType_m = coder.decodeInt32ForKey(kKeyWidthType);
    tableWidthFromContent_m = coder.decodeBoolForKey(kKeyTableWidthFromContent);
    // Drops the old colour and image while keeping the record itself, so a table decoded into
    // again does not show its earlier background.
    if (background_m)
        *background_m = Background();
    setBackgroundColor(backgroundColour);
    borderColor_m = borderColor;
    // Stored already tiled.
    if (background_m || !backgroundImage.isNull())
        background().image = backgroundImage;
    autoSizeColumnWidthsState_m = coder.decodeInt32ForKey(kKeyAutoSizeColumnWidthsState);
    inLineIndex_m = coder.decodeInt32ForKey(kKeyInLinePosition);
    contentIsFullDisplayWidth_m = coder.decodeBoolForKey(kKeyContentIsFullDisplayWidth);

    // The cells are claimed only now, after every check has passed. From this point
    // containingTable() answers this table, which is how another table listing the same cells is
    // refused.
    setSelfForAllCellsAsContainingTable();
    // The archive names no container. contentFromArchiveValue takes only a content without one, so
    // the table must come out free for whoever decodes it as its own.
    container_m = nullptr;
    nestingChanged();
    arrayOfSavedActiveStateOfRowsBetweenRuns_m.clear();
    arrayOfTableElements_m.clear();
    arrayOfUnusedTableElements_m.clear();
    arrayOfElementsNotAdjusted_m.clear();
    columnWidthValuesReset_m = 0;
    unusedTable_m = true;
    return true;
}

// Registers the table together with the cell and column record classes, since a table's archive
// holds objects of all three. The static local makes repeated calls harmless: the lambda runs
// once, even with several threads calling.
void PFTableContent::registerArchiveClasses()
{
    static const bool once = [] {
        kit::KeyedUnarchiver::registerClass(QStringLiteral("PFTableContent"),
                                            [] { return kit::ArchivableRef(new PFTableContent()); });
        kit::KeyedUnarchiver::registerClass(QStringLiteral("PFCellData"),
                                            [] { return std::make_shared<PFCellData>(); });
        kit::KeyedUnarchiver::registerClass(QStringLiteral("PFColumnWidthData"), [] {
            return kit::ArchivableRef(new PFColumnWidthData(PFColumnWidthData::ForDecoding()));
        });
        return true;
    }();
    Q_UNUSED(once);
}

// Returns the table, or null with a reason. A reason given by the unarchiver wins over the ones
// made up here, and it discards the result even if a table came back. `error` may be null, and it
// is left untouched on success.
PFTableContentRef PFTableContent::tableFromArchive(const QByteArray &data, QString *error)
{
    registerArchiveClasses();
    QString reason;
    const QVariant root = kit::KeyedUnarchiver::unarchiveObjectWithData(data, &reason);
    auto table = std::dynamic_pointer_cast<PFTableContent>(kit::archivableFromVariant(root));
    if (reason.isEmpty() && !table)
        reason = root.isValid() ? QStringLiteral("the archive's root is not a table")
                                : QStringLiteral("the archive holds no table");
    if (!reason.isEmpty()) {
        if (error)
            *error = reason;
        return nullptr;
    }
    return table;
}

// Reads the stored width instead of calling tableWidth(), so describing a table does not set off
// any working out of widths.
QString PFTableContent::description() const
{
    QStringList lines;
    lines << QStringLiteral("<%1 %2>")
                 .arg(archiveClassName())
                 .arg(quintptr(this), 0, 16);
    lines << QStringLiteral("tableWidth: %1").arg(double(tableWidth_m));
    lines << QStringLiteral("rows: %1 columns: %2").arg(numberOfRows()).arg(numberOfColumns());
    for (const PFColumnWidthDataRef &column : arrayOfColumnWidth_m)
        lines << column->description();
    for (bool state : arrayOfActiveStateOfRows_m)
        lines << (state ? QStringLiteral("1") : QStringLiteral("0"));
    return lines.join(QLatin1Char('\n'));
}

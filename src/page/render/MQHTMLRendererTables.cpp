// Blocks, list items and HTML tables as nested tables; in-line frames and
// framesets.

#include "page/render/MQHTMLRenderer.h"
#include "page/render/MQHTMLRenderer_p.h"

#include "dom/css/MQCSSColor.h"
#include "dom/css/properties/background/CSSPropertyBackground.h"
#include "dom/css/properties/fontandtext/CSSPropertyText.h"
#include "dom/css/properties/layout/CSSPropertyBoxLengths.h"
#include "dom/css/properties/layout/CSSPropertyDisplayPositioning.h"
#include "dom/css/properties/lists/CSSPropertyListStyle.h"
#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/HTMLParser.h"
#include "page/capture/MQHTMLFrame.h"
#include "page/capture/MQHTMLFrameSet.h"
#include "page/capture/MQHTMLObject.h"
#include "page/capture/MQHTTPObject.h"
#include "page/table/MQImageDataCell.h"
#include "kit/text/AttributeNames.h"
#include "page/table/MQTableAttributes.h"

#include <algorithm>
#include <limits>

namespace {

using MQHTMLRendererPrivate::propertyNames;
using MQHTMLRendererPrivate::typedProperty;

// A width or height the page gives: a percentage above 0 or at least one
// pixel; anything else counts as none (auto).
SCSSPositionerInfo resolvedPositionerInfo(const CSSPropertyDictionary *properties, const CSSPropertyName &name)
{
    // Kinds other than a length go through unchanged; only a length is checked for being usable. A
    // width of 0.5 pixels or 0% therefore comes back as an empty info, just like a missing
    // property.
    const auto property = typedProperty<CSSPropertyPositioner>(properties, name);
    if (!property)
        return {};
    SCSSPositionerInfo info = property->positionerInfo();
    if (info.kind == SCSSPositionerInfo::kLength) {
        const SCSSNumber &n = info.number;
        const bool usable = (n.type == SCSSNumber::kPercentage && n.value > 0.0)
                         || (n.type == SCSSNumber::kPixels && n.value >= 1.0);
        // Infinity passes the comparisons above, so it needs a test of its own before the value is
        // used in layout arithmetic.
        if (!usable || !std::isfinite(n.value))
            return {};
    }
    return info;
}

bool isRightToLeft(const CSSPropertyDictionary *properties)
{
    const auto direction = typedProperty<CSSProperty_direction>(properties, propertyNames().direction);
    // A missing direction property reads as left to right.
    return direction && direction->rightToLeft();
}

// An invalid QColor stands for "no background". Callers test isValid() before they set a colour,
// which is what lets a cell without its own background take the one of its row.
QColor backgroundColorOf(const CSSPropertyDictionary *properties)
{
    const auto property = typedProperty<CSSProperty_background_color>(properties, propertyNames().backgroundColor);
    if (!property || property->transparentBackgroundColor())
        return QColor();
    return MQCSSColor::calibratedRGBColorWithSCSSRGBColor(property->backgroundColor());
}

// Reads a signed whole number from an attribute: "12px" gives 12, "-3" gives -3. A missing
// attribute also gives 0, so a caller that must tell it from a written 0 passes present.
qint32 attributeInteger(HTMLElementNode *element, QStringView name, bool *present = nullptr)
{
    const QString value = element->attributeForKey(name);
    if (present)
        *present = !value.isNull();
    // Leading digits, as HTML reads numbers; words read 0.
    qint64 number = 0;
    bool negative = false;
    qsizetype i = 0;
    const QString trimmed = value.trimmed();
    if (i < trimmed.size() && (trimmed.at(i) == QLatin1Char('-') || trimmed.at(i) == QLatin1Char('+')))
        negative = trimmed.at(i++) == QLatin1Char('-');
    // The bound is tested before each digit is added, so the result has at most nine significant
    // digits and fits a qint32: "1234567890123" stops at 123456789.
    for (; i < trimmed.size() && trimmed.at(i).isDigit() && number < 100000000; ++i)
        number = number * 10 + trimmed.at(i).digitValue();
    return qint32(negative ? -number : number);
}

// These kinds keep an automatic width as it is and paint their own background;
// readStandardParametersForElement treats other elements differently on both points.
bool isTableOrCell(HTMLElementNode *element)
{
    const qint32 kind = element->elementKind();
    return kind == EHTMLElement_TABLE || kind == EHTMLElement_TD || kind == EHTMLElement_TH;
}

// The padding a table made of an element takes: twice the mean of the
// padding sides given in pixels.
float paddingOf(const CSSPropertyDictionary *properties)
{
    double sum = 0.0;
    int count = 0;
    const auto &names = propertyNames();
    for (const CSSPropertyName *name : {&names.paddingTop, &names.paddingLeft, &names.paddingBottom, &names.paddingRight}) {
        const auto padding = typedProperty<CSSPropertyDimension>(properties, *name);
        // Sides in other units are left out of both the sum and the count, so they don't pull the
        // mean down. With 4 and 8 pixels on two sides and none on the others, the result is 2 * 12
        // / 2 = 12.
        if (padding && padding->dimension().type == SCSSNumber::kPixels && std::isfinite(padding->dimension().value)) {
            sum += padding->dimension().value;
            ++count;
        }
    }
    // The zero count is handled first to avoid dividing by it, and the clamp keeps extreme page
    // values within a range a float holds well.
    return count ? float(std::clamp(2.0 * sum / count, -100000.0, 100000.0)) : 0.0f;
}

} // namespace

// Works out the layout values of an element on first use and keeps them in its ElementStyle. Later
// calls return the kept block, so a change to the properties after the first call does not show
// here. The reference points into that cached style and must not outlive it.
const MQHTMLRenderer::ElementStyle::Block &MQHTMLRenderer::blockStyleFor(HTMLTreeNode *entity)
{
    ElementStyle &style = elementStyleFor(entity);
    if (!style.block) {
        const CSSPropertyDictionary *properties = style.properties.get();
        ElementStyle::Block block;
        block.padding = paddingOf(properties);
        block.width = resolvedPositionerInfo(properties, propertyNames().width);
        block.height = resolvedPositionerInfo(properties, propertyNames().height);
        const auto floatProperty = typedProperty<CSSProperty_float>(properties, propertyNames().cssFloat);
        // True only when a float property exists and says none. Without the property it stays
        // false, and the element then misses the full-width default in
        // readStandardParametersForElement.
        block.floatNone = floatProperty && floatProperty->cssFloat() == CSSProperty_float::kNone;
        block.rightToLeft = isRightToLeft(properties);
        block.background = backgroundColorOf(properties);
        style.block = block;
    }
    return *style.block;
}

// One number serves for all four sides, because tables and cells take a single cell padding here.
float MQHTMLRenderer::horribleHackPaddingForEntity(HTMLElementNode *element)
{
    return blockStyleFor(element).padding;
}


// Writes size and background to the table if one is given, otherwise to the cell. A fake cell is
// the content cell parseElementAsTable puts inside its table: its width is skipped since the table
// already carries it, while height and background are set on it.
void MQHTMLRenderer::readStandardParametersForElement(HTMLElementNode *element, MQTableObject *table,
                                                      MQTableCell *cell, bool isFakeCell)
{
    const auto apply = [&](bool width, qint32 type, float value) {
        if (table) {
            if (width) {
                table->setWidthSizeType(type);
                table->setDesiredWidth(value);
            } else {
                table->setHeightSizeType(type);
                table->setDesiredHeight(value);
            }
        } else if (cell) {
            if (width) {
                cell->setWidthSizeType(type);
                cell->setDesiredWidth(value);
            } else {
                cell->setHeightSizeType(type);
                cell->setDesiredHeight(value);
            }
        }
    };
    const auto applyInfo = [&](bool width, const SCSSPositionerInfo &info) {
        // Auto is written out explicitly, together with the unset value, so that it replaces
        // whatever size the table or cell had before.
        if (info.kind != SCSSPositionerInfo::kLength)
            apply(width, MQTableSizeAuto, MQTableUnsetValue);
        else if (info.number.type == SCSSNumber::kPercentage)
            apply(width, MQTableSizePercent, float(info.number.value * 100.0));
        else
            apply(width, MQTableSizeAbsolute, float(std::min(info.number.value, 1.0e6)));
    };
    if (!isFakeCell) {
        // Taken as a copy, so the default put in below does not get into the cached block style.
        SCSSPositionerInfo width = blockStyleFor(element).width;
        if (width.kind == SCSSPositionerInfo::kAuto && !isTableOrCell(element)) {
            // A block that does not float fills the line it is on: 1.0 here ends up as 100
            // percent. Floats keep an automatic width, and so do tables and cells.
            if (blockStyleFor(element).floatNone)
                width = {SCSSPositionerInfo::kLength, SCSSNumber::make(SCSSNumber::kPercentage, 1.0)};
        }
        applyInfo(true, width);
    }
    applyInfo(false, blockStyleFor(element).height);
    // For an ordinary block the call for the table stops here and the later call for its fake cell
    // paints the background, so it is painted once. A real table or cell paints its own.
    if (isFakeCell || isTableOrCell(element)) {
        const CSSPropertyDictionary *properties = cssPropertiesForEntity(element);
        const QColor color = blockStyleFor(element).background;
        const QImage image = properties ? resolvedBackgroundImageForCSSProperties(*properties) : QImage();
        if (table) {
            if (color.isValid())
                table->setBackgroundColor(color);
            if (!image.isNull())
                table->setBackgroundImage(image);
        } else if (cell) {
            if (color.isValid())
                cell->setBackgroundColor(color);
            if (!image.isNull())
                cell->setBackgroundImage(image);
        }
    }
}

// Renders a block as a table of one row. The content comes from element, while padding, size,
// direction and list marker come from propertiesElement when one is given; an in-line frame uses
// this to show another page's content in its own box. The table is returned even if
// appendTableObject declines to add it to the text.
MQTableObjectRef MQHTMLRenderer::parseElementAsTable(HTMLElementNode *element, kit::MutableAttributedString &text,
                                                     MQASFormatState *format, HTMLElementNode *propertiesElement)
{
    HTMLElementNode *p = propertiesElement ? propertiesElement : element;
    MQASFormatState *f = format ? format : defaultFormat();
    auto table = std::make_shared<MQTableObject>();
    table->setCellPadding(horribleHackPaddingForEntity(p));
    readStandardParametersForElement(p, table.get(), nullptr, false);
    table->setIsRightToLeft(blockStyleFor(p).rightToLeft);

    MQMutableAttributedStringRef marker;
    bool markerInside = false;
    if (displayPropertyForEntity(p) == CSSProperty_display::kListItem) {
        bool hasValue = false;
        // An explicit value restarts the numbering: after value="10" the next item without one
        // gets 11. The attribute's presence is tested rather than its number, so value="0" counts
        // as well.
        qint32 number = attributeInteger(p, u"value", &hasValue);
        if (!hasValue) {
            const qint32 current = mListCounterStack.empty() ? 0 : mListCounterStack.back();
            // The counter stays at the largest qint32 instead of overflowing.
            number = current < 2147483647 ? current + 1 : current;
        }
        // The number is stored before the content is parsed. An item met with no counter on the
        // stack pushes one, and this method does not pop it, so a following item can count on from
        // there.
        if (!mListCounterStack.empty())
            mListCounterStack.back() = number;
        else
            mListCounterStack.push_back(number);

        const QString imageURI = listStyleImageURIForEntity(p);
        // An image that loads takes precedence over the text marker. If there is no image address
        // or no data for it, the list style type decides the marker, and that may be none at all.
        const Bytes imageBytes = imageURI.isEmpty() ? nullptr : dataFromURLString(imageURI);
        if (imageBytes) {
            marker = mutableAttributedStringForImageInData(imageBytes);
            MQImageDataCell::specializeCellsInMutableAttributedString(marker.get(), QSizeF(0, 0), mStore.get());
        } else {
            const QString markerText = markerStringForListType(listStyleTypeForEntity(p), number);
            if (!markerText.isEmpty())
                marker = std::make_shared<kit::MutableAttributedString>(markerText);
        }
        if (marker) {
            const auto position = typedProperty<CSSProperty_list_style_position>(
                cssPropertiesForEntity(p), propertyNames().listStylePosition);
            // Without a position property the marker goes outside, in a column of its own.
            markerInside = position && position->listStylePosition() == CSSProperty_list_style_position::kInside;
            if (markerInside) {
                // The no-break space separates the marker from the text that shares its cell. It
                // is added before the format is applied, so it gets the same attributes as the
                // marker.
                marker->append(QString(QChar(0x00A0)), QVariantMap());
                applyCSSForEntity(p, *f);
                f->applyCurrentFormatTo(*marker, kit::Range(0, marker->length()));
            } else {
                applyCSSForEntity(p, *f);
                f->applyCurrentFormatTo(*marker, kit::Range(0, marker->length()));
                // The marker is aligned right with a gap before the content column. This style is
                // added after the format has been applied, so that it replaces the paragraph style
                // of the surrounding text.
                kit::MutableParagraphStyle style;
                style.setAlignment(kit::TextAlignment::Right);
                style.setTailIndent(-10.0f);
                style.setTabStops({});
                marker->addAttribute(kit::ParagraphStyleAttributeName, QVariant::fromValue(kit::ParagraphStyle(style)),
                                     kit::Range(0, marker->length()));
            }
        }
    }

    qint32 column = 0;
    // An outside marker takes column 0, as wide as the list's indent, and pushes the content to
    // column 1. Otherwise the content cell is the only one.
    if (marker && !markerInside) {
        MQTableCell *markerCell = table->addNewCell(0, 0);
        markerCell->setMAString(marker);
        markerCell->setWidthSizeType(MQTableSizeAbsolute);
        markerCell->setDesiredWidth(listIndentForEntity(element->parentElement()));
        column = 1;
    }
    MQTableCell *cell = table->addNewCell(column, 0);
    // An inside marker has to be in the cell before the branch is parsed into it, so that it leads
    // the text.
    if (marker && markerInside)
        cell->setMAString(marker);
    cell->setCellSpacing(table->cellSpacing());
    cell->setCellPadding(table->cellPadding());
    readStandardParametersForElement(p, nullptr, cell, true);
    parseHTMLTreeBranchIntoCell(element, f, cell);

    // The counts must be set before the table is appended, since appendTableObject drops a table
    // without columns or rows.
    table->setNumOfCols(column + 1);
    table->setNumOfRows(1);
    appendTableObject(table, element, f, text);
    return table;
}

// What one parsed row reports back. A row that is not valid was hidden and must not use up a row
// number; columns is the column just past its last cell.
struct MQHTMLRenderer::Row
{
    bool valid = false;
    qint32 columns = 0;
    MQTableCell *captionCell = nullptr;
};

// Recomputes the coverage from the cells the table holds now, for use after the table has been
// indexed and the earlier record may no longer match it.
void MQHTMLRenderer::RowCoverage::rebuild(const MQTableObject &table)
{
    coveredUntil.clear();
    for (const auto &cell : table.cellArray())
        cover(cell->xLocation(), cell->yLocation(), cell->rowSpan(), cell->colSpan());
}

// Marks the columns a cell occupies. For each column, coveredUntil holds the first row that is
// free again: a cell at x 2, y 1 spanning three rows and two columns sets columns 2 and 3 to 4.
void MQHTMLRenderer::RowCoverage::cover(qint32 x, qint32 y, qint32 rowSpan, qint32 colSpan)
{
    if (x < 0 || colSpan <= 0 || rowSpan <= 0)
        return;
    const size_t end = size_t(x) + size_t(colSpan);
    if (coveredUntil.size() < end)
        coveredUntil.resize(end, 0);
    // The sum is taken in 64 bits and capped, so a large row plus a large span cannot overflow.
    const qint32 until = qint32(std::min<qint64>(qint64(y) + rowSpan, std::numeric_limits<qint32>::max()));
    for (size_t c = size_t(x); c < end; ++c)
        coveredUntil[c] = std::max(coveredUntil[c], until);
}

// Adds the cells of one row at height y and parses their content. A caption is handled as a row
// whose single cell is the caption element itself. The coverage is carried from row to row by the
// caller, so rows have to be parsed from top to bottom.
MQHTMLRenderer::Row MQHTMLRenderer::parseRowForElement(HTMLElementNode *rowElement, MQTableObject &table, qint32 y,
                                                       MQASFormatState *format, RowCoverage &coverage)
{
    Row result;
    // The result is still not valid here, which tells the caller to give the next row the same y.
    if (displayPropertyForEntity(rowElement) == CSSProperty_display::kNone)
        return result;
    result.valid = true;
    const CSSPropertyDictionary *rowProperties = cssPropertiesForEntity(rowElement);
    const QColor rowColor = blockStyleFor(rowElement).background;
    const QImage rowImage = rowProperties ? resolvedBackgroundImageForCSSProperties(*rowProperties) : QImage();
    const bool isCaption = rowElement->elementKind() == EHTMLElement_CAPTION;

    std::vector<HTMLElementNode *> cells;
    if (isCaption) {
        cells.push_back(rowElement);
    } else {
        for (HTMLElementNode *child = rowElement->firstChildElement(); child; child = child->nextSiblingElement()) {
            if (child->elementKind() == EHTMLElement_TD || child->elementKind() == EHTMLElement_TH)
                cells.push_back(child);
        }
    }
    // Spans stay within what a real table needs: at most 1000 columns, and
    // no more rows than the table has from this one on.
    constexpr qint32 kMaxSpan = 1000;
    qint32 x = 0;
    for (HTMLElementNode *cellElement : cells) {
        // Steps over columns still held by a row span from above: if the first cell of row 0 spans
        // two rows, the first cell of row 1 starts at x 1. The limit bounds the search.
        while (x < 100000 && coverage.covers(x, y))
            ++x;
        MQTableCell *cell = table.addNewCell(x, y);
        cell->setCellSpacing(table.cellSpacing());
        cell->setCellPadding(horribleHackPaddingForEntity(cellElement));
        if (const auto vertical = typedProperty<CSSProperty_vertical_align>(cssPropertiesForEntity(cellElement),
                                                                             propertyNames().verticalAlign)) {
            switch (vertical->verticalAlignInfo().kind) {
            case SCSSVerticalAlignInfo::kMiddle: cell->setContentVerticalAlignment(MQTableCellAlignMiddle); break;
            case SCSSVerticalAlignInfo::kTop: cell->setContentVerticalAlignment(MQTableCellAlignTop); break;
            case SCSSVerticalAlignInfo::kBottom: cell->setContentVerticalAlignment(MQTableCellAlignBottom); break;
            default: cell->setContentVerticalAlignment(MQTableCellAlignOther); break;
            }
        }
        qint32 rowSpan = 1;
        qint32 colSpan = 1;
        if (!isCaption) {
            const qint32 rs = attributeInteger(cellElement, u"rowspan");
            const qint32 cs = attributeInteger(cellElement, u"colspan");
            // rowsLeft still includes the current row, so with two rows left a rowspan of 5
            // becomes 2. Zero, negative and unreadable spans become 1.
            rowSpan = rs >= 2 ? std::min({rs, kMaxSpan, std::max<qint32>(1, coverage.rowsLeft)}) : 1;
            colSpan = cs >= 2 ? std::min(cs, kMaxSpan) : 1;
        }
        cell->setRowSpan(rowSpan);
        cell->setColSpan(colSpan);
        // Recorded at once, so that the rows below find these columns taken.
        coverage.cover(x, y, rowSpan, colSpan);
        x += colSpan;
        readStandardParametersForElement(cellElement, nullptr, cell, false);
        // The table has no object for a row, so its background is handed to the cells. This must
        // follow the call above, because a cell's own image or colour has precedence over the
        // row's.
        if (cell->backgroundImage().isNull() && !rowImage.isNull())
            cell->setBackgroundImage(rowImage);
        if (!cell->backgroundColor().isValid() && rowColor.isValid())
            cell->setBackgroundColor(rowColor);
        if (isCaption)
            result.captionCell = cell;
        parseHTMLTreeBranchIntoCell(cellElement, format, cell);
    }
    // Columns held only by a span from above and lying after the last cell are not counted here;
    // the row in which that span starts has already counted them.
    result.columns = x;
    return result;
}

// Builds a real HTML table: a top caption, then the rows in document order, then a bottom caption,
// whose place depends on the final row count. The caption is widened over all columns at the end,
// and the finished table is added to the text.
void MQHTMLRenderer::parseTableElement(HTMLElementNode *element, kit::MutableAttributedString &text,
                                       MQASFormatState *format)
{
    MQASFormatState *f = format ? format : defaultFormat();
    auto table = std::make_shared<MQTableObject>();
    table->setIsRightToLeft(blockStyleFor(element).rightToLeft);
    bool present = false;
    const qint32 border = attributeInteger(element, u"border", &present);
    // A missing or negative border leaves the size unset, which differs from border="0", a size of
    // zero.
    table->setBorderSize(present && border >= 0 ? float(border) : MQTableUnsetValue);
    const QColor borderColor = colorFromHTMLColor(element->attributeForKey(u"bordercolor"));
    if (borderColor.isValid())
        table->setBorderColor(borderColor);
    const qint32 spacing = attributeInteger(element, u"cellspacing", &present);
    table->setCellSpacing(present && spacing >= 0 ? float(spacing) : MQTableUnsetValue);
    table->setCellPadding(horribleHackPaddingForEntity(element));
    readStandardParametersForElement(element, table.get(), nullptr, false);

    // If there are several captions, only the last one is shown.
    HTMLElementNode *caption = element->lastChildElementOfKind(EHTMLElement_CAPTION);
    const bool captionBelow = caption && caption->lowercaseAttributeForKey(u"align") == QLatin1String("bottom");
    qint32 rows = 0;
    qint32 columns = 0;
    MQTableCell *captionCell = nullptr;
    RowCoverage coverage;
    if (caption && !captionBelow) {
        // A visible top caption takes row 0, so the first table row gets y 1. If it is hidden, the
        // rows start at 0.
        const Row row = parseRowForElement(caption, *table, 0, f, coverage);
        if (row.valid) {
            if (row.columns > 0)
                columns = row.columns;
            rows = 1;
            captionCell = row.captionCell;
        }
    }
    // A row span ends with its section (or run of rows outside any section),
    // as in browsers: no span reaches past the rows that follow it there, so
    // the rows of one section never have to be re-indexed before the next.
    const auto parseRow = [&](HTMLElementNode *tr) {
        const Row row = parseRowForElement(tr, *table, rows, f, coverage);
        // Counted down after the row is parsed, because its spans are limited by a count that
        // includes it. Hidden rows are counted down too, as they were part of the count taken
        // beforehand, but they do not advance rows.
        --coverage.rowsLeft;
        if (row.valid) {
            columns = std::max(columns, row.columns);
            ++rows;
        }
    };
    for (HTMLElementNode *child = element->firstChildElement(); child; child = child->nextSiblingElement()) {
        const qint32 kind = child->elementKind();
        if (kind == EHTMLElement_THEAD || kind == EHTMLElement_TBODY || kind == EHTMLElement_TFOOT) {
            if (displayPropertyForEntity(child) == CSSProperty_display::kNone)
                continue;
            // The rows are counted before the first is parsed, so that its spans can already be
            // cut to the section's length.
            coverage.rowsLeft = 0;
            for (HTMLElementNode *tr = child->firstChildElementOfKind(EHTMLElement_TR); tr;
                 tr = tr->nextSiblingElementOfKind(EHTMLElement_TR))
                ++coverage.rowsLeft;
            for (HTMLElementNode *tr = child->firstChildElementOfKind(EHTMLElement_TR); tr;
                 tr = tr->nextSiblingElementOfKind(EHTMLElement_TR))
                parseRow(tr);
        } else if (kind == EHTMLElement_TR) {
            // A row the parser left outside a section still belongs to the
            // table; consecutive ones make a run, as a section's rows do.
            if (coverage.rowsLeft <= 0) {
                // Counted only at the start of a run. For three loose rows the count is 3, 2 and 1
                // as each is parsed; the later ones find it above zero and leave it alone.
                for (HTMLElementNode *tr = child; tr && tr->elementKind() == EHTMLElement_TR; tr = tr->nextSiblingElement())
                    ++coverage.rowsLeft;
            }
            parseRow(child);
            // Ends the run when something other than a row follows, so that the next loose row
            // starts a new count.
            if (!child->nextSiblingElement() || child->nextSiblingElement()->elementKind() != EHTMLElement_TR)
                coverage.rowsLeft = 0;
        }
    }
    table->setNumOfCols(columns);
    table->setNumOfRows(rows);
    if (caption && captionBelow) {
        table->indexTableAndFinalize(false);
        // Indexing works on the table's cells, so the caption's free column is looked up from the
        // positions and spans they have afterwards.
        coverage.rebuild(*table);
        const Row row = parseRowForElement(caption, *table, rows, f, coverage);
        if (row.valid)
            captionCell = row.captionCell;
        // The row count was set without the caption, so it grows by one unless the table already
        // has room for it.
        if (captionCell && table->numOfRows() <= rows)
            table->setNumOfRows(rows + 1);
        // A table holding nothing but a caption needs one column, or appendTableObject would drop
        // it.
        if (captionCell && table->numOfCols() == 0)
            table->setNumOfCols(1);
    }
    if (captionCell)
        captionCell->setColSpan(std::max<qint32>(1, table->numOfCols()));
    appendTableObject(table, element, f, text);
}

// Indexes a finished table, works out how it is aligned on its line and adds it to the text as a
// nested table. Tables without rows or columns and those of invisible elements are left out.
// Automatic margins decide the alignment first, then the special text-align values.
void MQHTMLRenderer::appendTableObject(const MQTableObjectRef &table, HTMLElementNode *element,
                                       MQASFormatState *format, kit::MutableAttributedString &text)
{
    if (!table || table->numOfCols() <= 0 || table->numOfRows() <= 0 || !entityIsVisible(element))
        return;
    table->indexTable();

    std::optional<kit::TextAlignment> alignment;
    const CSSPropertyDictionary *properties = cssPropertiesForEntity(element);
    const auto left = typedProperty<CSSPropertyPositioner>(properties, propertyNames().marginLeft);
    const auto right = typedProperty<CSSPropertyPositioner>(properties, propertyNames().marginRight);
    if (left && right) {
        const SCSSPositionerInfo l = left->positionerInfo();
        const SCSSPositionerInfo r = right->positionerInfo();
        // A margin of at most 30 pixels or 5 percent counts as none; percentages are fractions,
        // hence 0.05.
        const auto small = [](const SCSSPositionerInfo &info) {
            return info.kind == SCSSPositionerInfo::kLength
                && ((info.number.type == SCSSNumber::kPixels && info.number.value <= 30.0)
                    || (info.number.type == SCSSNumber::kPercentage && info.number.value <= 0.05));
        };
        // Two automatic margins centre the table, while one pushes it to the other side if the
        // margin there is small. An automatic left margin with 10 pixels on the right aligns
        // right; with 50 pixels on the right, the margins decide nothing.
        if (l.kind == SCSSPositionerInfo::kAuto && r.kind == SCSSPositionerInfo::kAuto)
            alignment = kit::TextAlignment::Center;
        else if (l.kind == SCSSPositionerInfo::kAuto && small(r))
            alignment = kit::TextAlignment::Right;
        else if (r.kind == SCSSPositionerInfo::kAuto && small(l))
            alignment = kit::TextAlignment::Left;
    }
    if (!alignment) {
        // Only the three special values move the table itself. Plain left, right and center give
        // no answer here.
        const auto marlquistAlignment = [](const CSSPropertyDictionary *props) -> std::optional<kit::TextAlignment> {
            const auto align = typedProperty<CSSProperty_text_align>(props, propertyNames().textAlign);
            if (!align)
                return std::nullopt;
            switch (align->textAlign()) {
            case CSSProperty_text_align::kMarlquistLeft: return kit::TextAlignment::Left;
            case CSSProperty_text_align::kMarlquistRight: return kit::TextAlignment::Right;
            case CSSProperty_text_align::kMarlquistCenter: return kit::TextAlignment::Center;
            default: return std::nullopt;
            }
        };
        // A TABLE element's own value comes before that of its parent; for other elements only the
        // parent is asked.
        if (element->elementKind() == EHTMLElement_TABLE)
            alignment = marlquistAlignment(properties);
        if (!alignment && element->parentElement())
            alignment = marlquistAlignment(cssPropertiesForEntity(element->parentElement()));
    }
    QVariant paragraphStyle;
    if (format) {
        if (alignment) {
            // The alignment is changed just long enough to read a paragraph style with it. It is
            // put back because the caller goes on using the same format for the text that follows.
            const kit::TextAlignment saved = format->currentTextAlignment();
            format->setCurrentTextAlignment(*alignment);
            paragraphStyle = format->currentParagraphStyleValue();
            format->setCurrentTextAlignment(saved);
        } else {
            paragraphStyle = format->currentParagraphStyleValue();
        }
    }
    MQAppendNestedTable(&text, table, paragraphStyle, resolvedAlignAtributeForEntity(element));
}

// Renders the page of an in-line frame as a table in the surrounding text. The cheap checks on
// address, depth and budget come before any data is fetched, and the budget is charged only once
// it is clear that the frame can be shown.
void MQHTMLRenderer::parseIFrameElement(HTMLElementNode *element, kit::MutableAttributedString &text)
{
    if (!mPage)
        return;
    QString url = mPage->completeURL(element->URLStringAttributeForKey(u"src"));
    if (url.isEmpty())
        return;
    // A frame showing a page already on its path (itself, or a cycle), or
    // nested too deep, renders nothing.
    QStringList path = mFramePath;
    // The path lists the pages from the outermost down to the one holding this frame. It is passed
    // to the nested renderer below, so each level adds one entry and the depth limit applies
    // across all of them.
    path.append(mPage->URLString());
    if (path.size() >= kMaxFrameDepth)
        return;
    if (mFrameBudget->remaining <= 0)
        return;
    Bytes bytes = dataFromURLString(url);
    // If there is no data under the address, it is tried again with a slash at the end. The
    // changed address then also serves for the page lookup and the cycle check.
    if (!bytes && !url.endsWith(QLatin1Char('/'))) {
        url += QLatin1Char('/');
        bytes = dataFromURLString(url);
    }
    if (!bytes)
        return;
    // Pages are kept by address in the shared budget, so several frames with the same source use
    // one page object.
    std::shared_ptr<MQHTMLObject> page = mFrameBudget->inlineFramePages.value(url);
    const bool made = !page;
    if (made)
        page = MQHTMLObject::initWithURLString(url);
    if (!page)
        return;
    // This runs before take(), so a frame refused as a cycle uses up nothing.
    for (const QString &onPath : std::as_const(path)) {
        if (page->isSameURLAs(onPath) || onPath == url)
            return;
    }
    if (!mFrameBudget->take())
        return;
    // Only a new page gets the outer page's resources and headers, and it is stored after that, so
    // a page found by lookup has them already.
    if (made) {
        QVariantMap headers;
        if (mPage->headerDictionary())
            headers = *mPage->headerDictionary();
        page->setChildDataFromResources(mPage->resourceDictionary(), headers, {});
        mFrameBudget->inlineFramePages.insert(url, page);
    }
    if (page->isHTML() == EIsHTML::Yes) {
        MQHTMLRenderer renderer(page);
        renderer.setSharedDataController(mStore);
        renderer.setFramePath(path);
        // The nested renderer draws on the same budget, so frames at all levels count against one
        // total, and the nesting depth continues from here instead of starting at zero.
        renderer.mFrameBudget = mFrameBudget;
        renderer.mNestingDepth = mNestingDepth;
        HTMLElementNode *html = nullptr;
        if (renderer.mDocTree) {
            // Walks the tree in document order without recursion: to the first child if there is
            // one, else to the next sibling of the node or of its nearest ancestor that has one.
            // It ends at the first HTML start tag or back at the root.
            for (HTMLTreeNode *node = renderer.mDocTree->firstChildNode(); node;) {
                if (node->entityKind() == EHTMLEntity_StartTag && node->elementKind() == EHTMLElement_HTML) {
                    html = static_cast<HTMLElementNode *>(node);
                    break;
                }
                HTMLTreeNode *next = node->firstChildNode();
                for (HTMLTreeNode *n = node; !next && n && n != renderer.mDocTree; n = n->parentNode())
                    next = n->nextSiblingNode();
                node = next;
            }
        }
        if (html)
            renderer.parseElementAsTable(html, text, nullptr, element);
    } else if (page->isImage()) {
        appendImageForElement(element, text, nullptr);
    }
}

// Fills the table with one cell per frame, from left to right and top to bottom, and calls itself
// for frame sets inside frames. The outermost call may pass no budget; the one made then is handed
// down, so all levels share it.
void MQHTMLRenderer::parseFrameSet(const MQHTMLFrameSet &frameSet, MQTableObject &table,
                                   const std::shared_ptr<PFSharedDataController> &store, int depth,
                                   const FrameBudgetRef &budget)
{
    const FrameBudgetRef shared = budget ? budget : std::make_shared<FrameBudget>();
    table.setIsRootObject(true);
    const qint32 columns = std::max(0, frameSet.numberOfColumns());
    table.setNumOfCols(columns);
    table.setNumOfRows(std::max(0, frameSet.numberOfRows()));
    // A negative border or spacing means that none was given, and the table keeps its own value.
    if (frameSet.frameBorderPixels() >= 0)
        table.setBorderSize(float(frameSet.frameBorderPixels()));
    if (frameSet.frameSpacingPixels() >= 0)
        table.setCellSpacing(float(frameSet.frameSpacingPixels()));
    qint32 x = 0;
    qint32 y = 0;
    for (const kit::ArchivableRef &entry : frameSet.frames()) {
        MQTableCell *cell = table.addNewCell(x, y);
        cell->setIsFrame(true);
        // Type 1 is a fixed size, type 2 a percentage, and everything else is automatic.
        // Percentages are passed on as they are, without the scaling that fractions from the style
        // get.
        switch (frameSet.constraintTypeForColumn(x)) {
        case 1: cell->setWidthSizeType(MQTableSizeAbsolute); cell->setDesiredWidth(float(frameSet.constraintValueForColumn(x))); break;
        case 2: cell->setWidthSizeType(MQTableSizePercent); cell->setDesiredWidth(float(frameSet.constraintValueForColumn(x))); break;
        default: cell->setWidthSizeType(MQTableSizeAuto); break;
        }
        switch (frameSet.constraintTypeForRow(y)) {
        case 1: cell->setHeightSizeType(MQTableSizeAbsolute); cell->setDesiredHeight(float(frameSet.constraintValueForRow(y))); break;
        case 2: cell->setHeightSizeType(MQTableSizePercent); cell->setDesiredHeight(float(frameSet.constraintValueForRow(y))); break;
        default: cell->setHeightSizeType(MQTableSizeAuto); break;
        }
        const auto nestedSet = std::dynamic_pointer_cast<MQHTMLFrameSet>(entry);
        const auto frame = std::dynamic_pointer_cast<MQHTMLFrame>(entry);
        const std::shared_ptr<MQHTMLObject> page = frame ? frame->HTMLObject() : nullptr;
        // A set nested directly and a frame whose page is itself a frame set are handled the same
        // way, through inner.
        const MQHTMLFrameSet *inner = nestedSet ? nestedSet.get() : (page && page->frameSet() ? page->frameSet().get() : nullptr);
        // Past the budget the frame's cell stays empty.
        const bool render = (inner || page) && shared->take();
        if (render && inner) {
            // At the depth limit the cell stays without content, which also ends sets that contain
            // themselves.
            if (depth + 1 < kMaxFrameDepth) {
                auto nested = std::make_shared<MQTableObject>();
                nested->setIsFrameSet(true);
                parseFrameSet(*inner, *nested, store, depth + 1, shared);
                auto string = std::make_shared<kit::MutableAttributedString>();
                MQAppendNestedTable(string.get(), nested, QVariant());
                string->append(QStringLiteral("\n"));
                cell->setMAString(string);
            }
        } else if (render && page) {
            if (page->isHTML() == EIsHTML::Yes) {
                MQHTMLRenderer renderer(page);
                renderer.setSharedDataController(store);
                renderer.mFrameBudget = shared;
                if (renderer.mDocTree) {
                    cell->setMAString(renderer.parseHTMLTree(renderer.mDocTree, nullptr));
                    // The cell stands for the whole frame, so it takes over the page's background;
                    // an unset colour or image leaves the cell as it is.
                    const QColor color = renderer.backgroundColor();
                    if (color.isValid())
                        cell->setBackgroundColor(color);
                    const QImage image = renderer.backgroundImage();
                    if (!image.isNull())
                        cell->setBackgroundImage(image);
                }
            } else if (page->isImage() && page->HTTPObject()) {
                MQMutableAttributedStringRef string = mutableAttributedStringForImageInHTTPObject(*page->HTTPObject());
                MQImageDataCell::specializeCellsInMutableAttributedString(string.get(), QSizeF(0, 0), store.get());
                cell->setMAString(string);
            }
        }
        // With two columns, four frames land at (0,0), (1,0), (0,1) and (1,1). If the column count
        // is zero, each frame gets a row of its own.
        if (++x >= columns) {
            x = 0;
            ++y;
        }
    }
    // Done once after the loop, when all cells and their sizes are in place.
    table.indexTable();
}

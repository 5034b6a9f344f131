/*
 * Splits a cell's attributed text into text and table contents, measures them, lays them out and
 * archives them. setupContent builds the list, notes which contents are tables and computes the
 * widths, which may stay pending until maximumWidth or minimumWidth asks for the number.
 * layoutContent displays the contents in order; vertical alignment and background pieces work on
 * the resulting list of elements and so come after it. The containing table is a borrowed pointer
 * that may be null, which the methods test before asking it. Code that changes the content list
 * has to call noteTableContents, since the shortcuts for cells of plain text rely on its flag.
 */
#include "layout/table/PFCellData.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "layout/elements/MQParentView.h"
#include "layout/elements/PFCellBackground.h"
#include "layout/elements/PFTableElement.h"
#include "layout/pages/PFRootTable.h"
#include "layout/table/PFColumnWidthData.h"
#include "layout/table/PFContentArchive.h"
#include "layout/table/PFTableContent.h"
#include "layout/text/PFTextContent.h"
#include "kit/text/TextStorage.h"
#include "page/table/MQImageDataCell.h"
#include "page/table/MQTableAttributes.h"
#include "page/table/MQTableObject.h"

#include <QGraphicsItem>
#include <QSet>

#include <algorithm>
#include <utility>
#include <cmath>
#include <limits>

using PFLayout::NotFound_k;
using PFLayout::Unset_k;

namespace {

// A content's kind, asked of the content itself (null contents are none).
PFTableContent *tableOf(Content *content)
{
    return content ? content->contentTable_p() : nullptr;
}

PFTextContent *textOf(Content *content)
{
    return content ? content->contentText_p() : nullptr;
}

const QString kKeyContent = QStringLiteral("arrayOfContent");
const QString kKeyX = QStringLiteral("cellTableCoordinates_m_x");
const QString kKeyY = QStringLiteral("cellTableCoordinates_m_y");
const QString kKeyWidth = QStringLiteral("cellTableCoordinates_m_width");
const QString kKeyHeight = QStringLiteral("cellTableCoordinates_m_height");
const QString kKeyDesiredWidth = QStringLiteral("desiredWidth");
const QString kKeyDesiredHeight = QStringLiteral("desiredHeight");
const QString kKeyWidthType = QStringLiteral("widthType");
const QString kKeyHeightType = QStringLiteral("heightType");
// The key is part of the stored format: with another spelling the alignment in existing archives
// would no longer be found.
const QString kKeyVerticalAlignment = QStringLiteral("verticalAlignmnet");
const QString kKeyMaximumWidth = QStringLiteral("maximumWidth");
const QString kKeyMinimumWidth = QStringLiteral("minimumWidth");
const QString kKeyBackgroundColour = QStringLiteral("backgroundColour");
const QString kKeyBackgroundImage = QStringLiteral("backgroundImage");

// The frame of a placed element in its parent's coordinates.
QRectF frameOfElement(Element *element)
{
    // An element that is not placed gives an empty rectangle at the origin, so its y and its
    // bottom are both 0.
    QGraphicsItem *item = element ? element->elementItem() : nullptr;
    return item ? MQParentView::frameOfView(item) : QRectF();
}

// Moves a placed element down by `offset`, its size kept.
void moveElementDown(Element *element, qreal offset)
{
    if (QGraphicsItem *item = element ? element->elementItem() : nullptr)
        MQParentView::setFrameOriginOfView(item, item->pos() + QPointF(0, offset));
}

// The renderer's alignment numbers for a float side.
int textAlignmentTypeForHTMLText(const QString &side)
{
    return side == MQObjectAlignmentRight ? 1 : 0;
}

} // namespace

PFCellData::PFCellData()
{
    // No case in setVerticalPositionOfElements matches this value, so the elements of a cell whose
    // alignment was never set stay where the layout put them.
    setVerticalAlignment(-1001);
}

PFCellData::PFCellData(const kit::AttributedString &string) : PFCellData()
{
    setupContent(string);
}

PFCellData::~PFCellData()
{
    // A root table look-up that went through this cell may have left a kept answer, which is out
    // of date once the cell is gone.
    if (onRootTableChain_m)
        PFTableContent::nestingChanged();
}

void PFCellData::setTable(PFTableContent *table)
{
    if (table == containingTable_m)
        return;
    containingTable_m = table;
    // Reads containingTable_m, so it has to follow the assignment: it is the new table that must
    // learn about the row states of the nested ones.
    noteRowStatesOfTableContents();
    // A cell no root table look-up went through changes no kept answer.
    if (onRootTableChain_m)
        PFTableContent::nestingChanged();
}

// Building the content ----------------------------------------------------

std::shared_ptr<MQTableObject> PFCellData::firstTableObjectInString(const kit::AttributedString &string, int *index,
                                                                    QVariantMap *marker)
{
    // A negative index counts as 0. The index is changed only when a table is found, so a caller
    // can tell nothing from it after a null result.
    const qsizetype from = std::max(0, *index);
    if (from >= string.length())
        return nullptr;
    // A nested table stands on a one-character run of the attachment
    // character: only those characters are looked at, so that a cell of
    // text with many styled runs costs one scan of its characters rather
    // than an attribute look-up per run.
    const QString &characters = string.string();
    for (qsizetype at = characters.indexOf(QChar(MQAttachmentCharacter), from); at >= 0;
         at = characters.indexOf(QChar(MQAttachmentCharacter), at + 1)) {
        QVariantMap attributes = string.attributesAtIndex(at);
        // The attachment character also stands for other things than tables. With one of those at
        // 2 and a table at 4, a search from 0 passes over the first and sets the index to 4.
        if (MQTableObjectRef table = MQTableObject::tableFromAttributeValue(attributes.value(MQTableAttributeName))) {
            *index = int(at);
            if (marker)
                *marker = std::move(attributes);
            return table;
        }
    }
    return nullptr;
}

// Gives the side named by the first clear tag at or after the index and moves the index to it.
// When there is none the index stays as it was and the string is null; setupContent depends on
// both.
QString PFCellData::indexOfNextClearTagInString(const kit::AttributedString &string, int *index)
{
    const qsizetype from = std::max(0, *index);
    if (from >= string.length())
        return QString();
    QString found;
    string.enumerateAttribute(MQObjectAlignmentClearAttributeName, kit::Range(from, string.length() - from),
                              [&](const QVariant &value, kit::Range range, bool *stop) {
                                  // Stretches of text that lack the attribute are reported too,
                                  // with an invalid value, and are passed over.
                                  if (!value.isValid())
                                      return;
                                  found = value.toString();
                                  *index = int(range.location);
                                  *stop = true;
                              });
    return found;
}

int PFCellData::alignmentOfText(const kit::AttributedString &string, kit::Range range)
{
    // The alignment at the first character of the range speaks for the whole range; text without a
    // paragraph style counts as 0.
    const QVariant style = string.attribute(kit::ParagraphStyleAttributeName, range.location);
    if (!style.canConvert<kit::ParagraphStyle>() || style.metaType() != QMetaType::fromType<kit::ParagraphStyle>())
        return 0;
    return int(style.value<kit::ParagraphStyle>().alignment());
}

// Walks the text from table to table. A block table ends the text before it and becomes a content
// of its own, while a floated one is handed to the text around it. Take "ab", a block table and
// "cd", five characters in all: the first round finds the table at 2, stores "ab" and the table,
// and moves the base to 3 with 2 characters left; the second finds no table and stores "cd". The
// result is text, table, text. The container of the contents is this cell.
void PFCellData::setupContent(const kit::AttributedString &string)
{
    // The text still to split is the source from `base` on. It is not cut
    // off as a text of its own behind every block table: a cell holding a
    // page of tables would copy the runs of the rest of the page once per
    // table. Positions (start, position, clear) count from `base`.
    const kit::AttributedString source = string;
    qsizetype base = 0;
    qsizetype length = source.length();          // of what is left
    kit::MutableAttributedString pending;
    QList<PFTableContentRef> inLineTables;
    // Within the remaining text, `start` is the first character not yet taken, `position` is where
    // the next search for a table begins, and `remaining` is `length - start`.
    qsizetype start = 0;
    int position = 0;
    qsizetype remaining = length;

    const auto rest = [&] {
        // A base of 0 means that nothing has been cut off, so the source itself can serve.
        return base == 0 ? source : source.attributedSubstring(kit::Range(base, length));
    };
    // `whole`: the text to take as it stands (the rest of the cell's text,
    // nothing pending), not copied run by run into `pending` first.
    auto appendTextContent = [&](const kit::AttributedString *whole = nullptr) {
        std::shared_ptr<PFTextContent> content = PFTextContent::textContentWithString(whole ? *whole : pending, this);
        // The floated tables go with the text that was pending when they were met. Both lists are
        // emptied together, so that the next text starts with neither.
        content->setArrayOfInLineTables(inLineTables);
        arrayOfContent_m.append(std::move(content));
        pending = kit::MutableAttributedString();
        inLineTables.clear();
    };
    auto appendUpTo = [&](qsizetype end) {
        // Nothing is added when a table follows directly on another one or stands first, as `end`
        // then equals `start`.
        if (end > start)
            pending.append(source.attributedSubstring(kit::Range(base + start, end - start)));
    };

    // The test comes at the end so that an empty cell still goes round once and gets one empty
    // text as its content.
    do {
        int clear = PFLayout::UnsetIndex_k;
        // Only an empty cell starts with nothing left.
        std::shared_ptr<MQTableObject> tableObject;
        QVariantMap marker;
        if (remaining != 0) {
            // The search counts from the start of the source, while `position` counts from `base`,
            // hence the conversion there and back.
            int at = int(base) + position;
            tableObject = firstTableObjectInString(source, &at, &marker);
            if (tableObject)
                position = at - int(base);
        }
        // The last round. When floated tables have been met since the last block table, `start` is
        // past 0, and the tail joins the pending text so that it flows with them as one content.
        // Leaving by the break means that inLineTables has just been emptied, so the append after
        // the loop does nothing.
        if (!tableObject) {
            // Most cells hold no nested table: their text is the content.
            if (start == 0 && (remaining == 0 || remaining == length) && pending.isEmpty()) {
                const kit::AttributedString whole = remaining == 0 ? kit::AttributedString() : rest();
                appendTextContent(&whole);
            } else {
                appendUpTo(start + remaining);
                appendTextContent();
            }
            break;
        }
        // How the table stands, read from its marker while the marker is at
        // hand (making the table reads its whole text).
        const QVariant floatValue = marker.value(MQObjectAlignmentAttributeName);
        const QVariant style = marker.value(kit::ParagraphStyleAttributeName);
        PFTableContentRef table = PFTableContent::makeSharedTableFromTableObject(*tableObject, this);

        const QString side = floatValue.isValid() ? floatValue.toString() : QString();
        bool inLine = false;
        bool decided = false;
        if (floatValue.isValid()) {
            // With no clear tag ahead the index comes back unchanged, so `clear` equals `position`
            // and can't match `position + 2` below.
            int clearIndex = int(base) + position;
            const QString clearSide = indexOfNextClearTagInString(source, &clearIndex);
            clear = clearIndex - int(base);
            // The marker is expected two characters behind the table, after a line feed. A table
            // floated left at 4 with a tag for left or for both sides at 6 becomes a block; with
            // the tag at 9, or with a tag for the right side at 6, it stays floated and text runs
            // beside it.
            if (side != MQObjectAlignmentCenter && clear == position + 2
                && (side == clearSide || clearSide == MQObjectAlignmentClearAll)) {
                // Floated and cleared at once: a block on that side.
                if (side == MQObjectAlignmentLeft)
                    table->setAlignment(0);
                else if (side == MQObjectAlignmentRight)
                    table->setAlignment(1);
                decided = true;
            } else if (side == MQObjectAlignmentLeft || side == MQObjectAlignmentRight) {
                inLine = true;
                decided = true;
            } else if (side == MQObjectAlignmentCenter) {
                table->setAlignment(2);
                decided = true;
            }
        }
        // Reached by a table that is not floated, or is floated to a side not known here. It takes
        // the alignment of the paragraph it stands in, and without a paragraph style it keeps the
        // one it was made with.
        if (!decided) {
            if (style.metaType() == QMetaType::fromType<kit::ParagraphStyle>())
                table->setAlignment(int(style.value<kit::ParagraphStyle>().alignment()));
        }

        if (inLine) {
            table->setAlignment(textAlignmentTypeForHTMLText(side));
            table->setContentIsFullDisplayWidth(false);
            // With no text to stand beside, a floated table needs no text content to hold it and
            // goes into the list directly.
            if (position == 0 && length == 1) {
                // The cell holds nothing but this table.
                arrayOfContent_m.append(std::move(table));
            } else {
                appendUpTo(position);
                // The place counts in the pending text, which leaves out the tables' own
                // characters. For "a", a table, "bc" and a second table, the places are 1 and 3,
                // although the second table stands at 4 in the source.
                table->setInLinePosition(int(pending.length()));
                inLineTables.append(std::move(table));
            }
            start = position + 1;
            position = int(start);
            remaining = length - start;
            continue;
        }

        // A block table: the text before it is one content, the table the
        // next; a line feed and clear marker right behind a table that
        // starts the remaining text are dropped with it.
        if (position != 0) {
            appendUpTo(position);
            appendTextContent();
        }
        // `start` is 0 unless a floated table was taken since the last block table. With the table
        // at 0, the marker at 2 and 10 characters left, 3 are passed over and 7 remain; without a
        // marker, 1 is passed over and 9 remain.
        const qsizetype next =
            std::min<qsizetype>((start == 0 && clear == position + 2) ? position + 3 : position + 1, length);
        base += next;
        length -= next;
        remaining = length;
        start = 0;
        position = 0;
        arrayOfContent_m.append(std::move(table));
    } while (remaining != 0);

    // Needed when a floated table is the last character: "ab" and such a table end the loop with
    // nothing remaining, while the text and its table are still pending.
    if (!inLineTables.isEmpty())
        appendTextContent();
    noteTableContents();
    calculateMaximumMinimumWidth();
}

void PFCellData::noteTableContents()
{
    // Counts the tables that are contents themselves. One floated in a text does not set the flag
    // and has to be reached through that text, as takeDownDisplay does.
    holdsTableContent_m = std::any_of(arrayOfContent_m.cbegin(), arrayOfContent_m.cend(),
                                      [](const PFContentRef &content) { return tableOf(content.get()); });
    noteRowStatesOfTableContents();
    // A flow taken before the change may miss or hold what changed.
    PFTableContent::flowTakenIsStale();
}

bool PFCellData::tableContentsMayHoldRowStates() const
{
    if (!holdsTableContent_m)
        return false;
    return std::any_of(arrayOfContent_m.cbegin(), arrayOfContent_m.cend(), [](const PFContentRef &content) {
        const PFTableContent *table = tableOf(content.get());
        return table && table->treeMayHoldRowStates();
    });
}

void PFCellData::noteRowStatesOfTableContents()
{
    // A table that may hold row states, come into a tree that holds none,
    // tells the tables above it.
    if (containingTable_m && !containingTable_m->treeMayHoldRowStates() && tableContentsMayHoldRowStates())
        containingTable_m->noteTreeMayHoldRowStates();
}

void PFCellData::setSelfAsContainerForAllContent()
{
    for (const PFContentRef &content : std::as_const(arrayOfContent_m))
        content->setContainer_p(this);
}

void PFCellData::setArrayOfContent(const QList<PFContentRef> &contents)
{
    // Neither the containers nor the widths are touched here; setSelfAsContainerForAllContent and
    // calculateMaximumMinimumWidth do that.
    arrayOfContent_m.clear();
    arrayOfContent_m.append(contents.constData(), contents.size());
    noteTableContents();
}

// Accessors ---------------------------------------------------------------

void PFCellData::setCellTableCoordianatesWithRect(const QRectF &rect)
{
    auto truncated = [](qreal value) {
        // Converting a double outside the range of int is undefined in C++, so the value is
        // clamped first and an infinity or NaN becomes 0. 2.9 gives 2, -2.9 gives -2 and 1e12
        // gives 2147483647.
        if (!std::isfinite(value))
            return 0;
        return int(std::clamp<qreal>(std::trunc(value), std::numeric_limits<int>::min(),
                                     std::numeric_limits<int>::max()));
    };
    cellTableCoordinates_m = {truncated(rect.x()), truncated(rect.y()), truncated(rect.width()),
                              truncated(rect.height())};
}

PFCellData::Decoration &PFCellData::decoration()
{
    if (!decoration_m)
        decoration_m = std::make_unique<Decoration>();
    return *decoration_m;
}

void PFCellData::setBackgroundColor(const QColor &color)
{
    // Most cells have none: they hold nothing for it.
    if (decoration_m || color != QColor())
        decoration().colour = color;
}

void PFCellData::setBackgroundImage(const QImage &image)
{
    // Once a decoration exists, a null image is stored as well; otherwise a former image could not
    // be taken away.
    if (decoration_m || !image.isNull())
        decoration().image = image;
}

const QList<PFCellBackground *> &PFCellData::arrayOfBackgroundViews() const
{
    // The result is a reference, so a cell without a decoration needs an empty list that outlives
    // the call.
    static const QList<PFCellBackground *> none;
    return decoration_m ? decoration_m->pieces : none;
}

void PFCellData::setWidthMaximum(float maximum, float minimum)
{
    // Pending figures go first: the getters prefer them to the stored numbers, and would overwrite
    // what is set here.
    pendingMaximum_m.reset();
    pendingMinimum_m = PFMinimumFigure();
    maximumWidth_m = maximum;
    minimumWidth_m = minimum;
}

float PFCellData::maximumWidth()
{
    // A width is in one of three states: known, pending, or neither, with the number at Unset_k.
    // The last one starts a calculation, which may itself end in a pending figure; that is why the
    // test for one comes second. Once settled, the figure is released and later calls read the
    // number.
    if (!pendingMaximum_m && maximumWidth_m == Unset_k)
        calculateMaximumMinimumWidth();
    if (pendingMaximum_m) {
        maximumWidth_m = pendingMaximum_m->value();
        pendingMaximum_m.reset();
    }
    return maximumWidth_m;
}

PFWidthFigure PFCellData::maximumWidthFigure()
{
    if (!pendingMaximum_m && maximumWidth_m == Unset_k)
        calculateMaximumMinimumWidth();
    // Hands on a pending maximum as it is. Unlike maximumWidth, this does not force it to be
    // worked out.
    return {maximumWidth_m, pendingMaximum_m};
}

float PFCellData::minimumWidth()
{
    if (!pendingMinimum_m.pending && minimumWidth_m == Unset_k)
        calculateMaximumMinimumWidth();
    // The figure is taken out of the member before its value is asked for, so the cell is no
    // longer pending while the number is worked out.
    if (pendingMinimum_m.pending)
        minimumWidth_m = std::exchange(pendingMinimum_m, PFMinimumFigure()).value();
    return minimumWidth_m;
}

PFMinimumFigure PFCellData::minimumWidthFigure()
{
    if (!pendingMinimum_m.pending && minimumWidth_m == Unset_k)
        calculateMaximumMinimumWidth();
    return pendingMinimum_m.pending ? pendingMinimum_m : PFMinimumFigure::of(minimumWidth_m);
}

void PFCellData::addElement(Element *element)
{
    // Tells an empty list from one that was never made; layoutContent and decodeWithCoder set the
    // flag for an empty list too.
    hasElementList_m = true;
    arrayOfElements_m.append(element);
}

Content *PFCellData::firstContent() const
{
    return arrayOfContent_m.isEmpty() ? nullptr : arrayOfContent_m.first().get();
}

Content *PFCellData::lastContent() const
{
    return arrayOfContent_m.isEmpty() ? nullptr : arrayOfContent_m.last().get();
}

// Grid queries ------------------------------------------------------------

kit::Range PFCellData::columnRange() const
{
    return kit::Range(cellTableCoordinates_m.x, cellTableCoordinates_m.width);
}

float PFCellData::cellWidth()
{
    if (!containingTable_m)
        return 0.0f;
    const kit::Range columns = columnRange();
    const int active = containingTable_m->numberOfActiveColumnsInColumnRange(columns);
    if (active == 0)
        return 0.0f;
    // The width is unknown as soon as one of its active columns has none.
    double sum = 0.0;
    // The range counts columns from 0 and the table from 1: x 1 with width 2 means columns 2 and
    // 3.
    for (qsizetype column = columns.location + 1; column <= columns.end(); ++column) {
        const float width = containingTable_m->columnWidth(int(column));
        if (width == Unset_k)
            return Unset_k;
        sum += width;
    }
    const double spacing = std::max(0.0f, containingTable_m->cellSpacing());
    // Spacing lies between the active columns, so there is one less of it than of columns. Widths
    // of 50 and 70 with a spacing of 4 give 124; a negative spacing counts as 0.
    return float(sum + (active - 1) * spacing);
}

float PFCellData::horizontalOffSetOfContent()
{
    if (!containingTable_m)
        return 2147483648.0f;
    const int column = containingTable_m->firstActiveColumnInRange(columnRange());
    if (column == NotFound_k)
        return 2147483648.0f;
    return containingTable_m->horizontalOffsetOfContent(column);
}

float PFCellData::getWidthFromColumnWidthData()
{
    if (!containingTable_m)
        return Unset_k;
    // Columns count from 1 here, so a 0 left in place means that the table did not find the cell.
    int column = 0;
    containingTable_m->rowColumnOfCellData(this, nullptr, &column);
    PFColumnWidthData *record = column > 0 ? containingTable_m->columnWidthDataForColumn(column) : nullptr;
    return record ? record->value() : Unset_k;
}

float PFCellData::desiredContentHeight()
{
    // A cell of one row takes the height set for that row, whatever it asks for itself. A cell of
    // several rows has no single row to ask and falls back on its own height, provided its type is
    // 1. Rows count from 1 in the table, so a y of 3 asks for row 4.
    if (cellTableCoordinates_m.height == 1)
        return containingTable_m ? containingTable_m->getTheSetPixelHeightForRow(cellTableCoordinates_m.y + 1) : Unset_k;
    if (heightType_m == 1 && desiredHeight_m != Unset_k)
        return desiredHeight_m;
    return Unset_k;
}

float PFCellData::cellPaddingBorder() const
{
    if (!containingTable_m)
        return 0.0f;
    // The allowance for one side of the content; the width calculation adds it twice. A border
    // adds 1 however thick it is: padding 3 gives 4 with a border of 1 and also with a border of
    // 5. Negative padding counts as 0.
    float allowance = containingTable_m->cellPadding() > 0.0f ? containingTable_m->cellPadding() : 0.0f;
    if (containingTable_m->borderSize() > 0.0f)
        allowance += 1.0f;
    return allowance;
}

bool PFCellData::suppressBackgrounds()
{
    PFRootTable *root = containingTable_m ? containingTable_m->rootTable() : nullptr;
    return root && root->suppressBackgrounds();
}

bool PFCellData::cellSpansAcrossMultiplePages()
{
    if (!containingTable_m)
        return true;
    // Looks up the slice where the cell's first row begins and asks whether its last row is in
    // that slice too. For y 2 and height 3 these are rows 3 and 5.
    PFTableElement *first = containingTable_m->firstTableElementForRow(cellTableCoordinates_m.y + 1);
    return !containingTable_m->isTableElement(first, cellTableCoordinates_m.y + cellTableCoordinates_m.height);
}

// Container ---------------------------------------------------------------

float PFCellData::displayWidth_p()
{
    return containingTable_m ? containingTable_m->contentWidthForCell(this) : Unset_k;
}

void PFCellData::displayElement_p(Element *element, const QSizeF &minSize)
{
    if (containingTable_m)
        containingTable_m->displayCell(this, element, minSize);
}

float PFCellData::maximumContentWidth_p()
{
    return containingTable_m ? containingTable_m->maximumContentWidthForColumnRange(columnRange()) : Unset_k;
}

QRectF PFCellData::nextDisplayRect()
{
    return containingTable_m ? containingTable_m->nextDisplayRectForCell(this) : QRectF();
}

void PFCellData::zeroNextDisplayRect()
{
    if (containingTable_m)
        containingTable_m->zeroNextDisplayRectForCell(this);
}

float PFCellData::availableDisplayHeight()
{
    return containingTable_m ? containingTable_m->maximumAvailbleDisplayHeightForCell(this) : 0.0f;
}

// Content aggregates ------------------------------------------------------

int PFCellData::numberOfElements() const
{
    int count = 0;
    for (const PFContentRef &content : arrayOfContent_m)
        count += content->numberOfElements_p();
    return count;
}

int PFCellData::lengthOfContent() const
{
    int length = 0;
    for (const PFContentRef &content : arrayOfContent_m)
        length += content->lengthOfContent_p();
    return length;
}

bool PFCellData::isContentOfCellActive() const
{
    for (const PFContentRef &content : arrayOfContent_m) {
        if (content->isFlowActive_p())
            return true;
    }
    return false;
}

bool PFCellData::isContentOfCellFlowDirty() const
{
    for (const PFContentRef &content : arrayOfContent_m) {
        if (content->isFlowDirty_p())
            return true;
    }
    return false;
}

bool PFCellData::cellContainesInLineTables() const
{
    for (const PFContentRef &content : arrayOfContent_m) {
        if (auto *text = textOf(content.get()); text && text->containsInLineTable())
            return true;
    }
    return false;
}

Content *PFCellData::firstFlowActiveContent() const
{
    // When no content is active the loop runs out and the last one is returned, so a result is no
    // proof of an active content. It is null only for an empty list.
    Content *looked = nullptr;
    for (const PFContentRef &content : arrayOfContent_m) {
        looked = content.get();
        if (looked->isFlowActive_p())
            break;
    }
    return looked;
}

PFTextElement *PFCellData::firstActiveElement()
{
    for (const PFContentRef &content : std::as_const(arrayOfContent_m)) {
        if (!content->isFlowActive_p())
            continue;
        if (PFTextElement *element = content->firstActiveTextElement_p())
            return element;
    }
    return nullptr;
}

bool PFCellData::isFirstContent(const Content *content) const
{
    return !arrayOfContent_m.isEmpty() && arrayOfContent_m.first().get() == content;
}

bool PFCellData::isFirstElement(const Element *element) const
{
    return !arrayOfContent_m.isEmpty() && arrayOfContent_m.first()->isElementFirstElement_p(element);
}

bool PFCellData::isLastElement(const Element *element) const
{
    return !arrayOfContent_m.isEmpty() && arrayOfContent_m.last()->isElementLastElement_p(element);
}

QList<PFTableContent *> PFCellData::arrayOfTableContentInCell() const
{
    QList<PFTableContent *> tables;
    for (const PFContentRef &content : arrayOfContent_m) {
        if (auto *table = tableOf(content.get()))
            tables.append(table);
    }
    return tables;
}

QList<PFTextElement *> PFCellData::flattenContentWithActiveState(bool includeInactive)
{
    QList<PFTextElement *> elements;
    appendContentWithActiveState(includeInactive, elements);
    return elements;
}

void PFCellData::appendContentWithActiveState(bool includeInactive, QList<PFTextElement *> &elements)
{
    // Asked of every cell of a document after each pass: most hold text
    // only, and their contents need not be asked their kind.
    for (const PFContentRef &content : std::as_const(arrayOfContent_m)) {
        if (auto *table = holdsTableContent_m ? tableOf(content.get()) : nullptr)
            table->appendElementsIncludingInactive(includeInactive, elements);
        else if (auto *text = textOf(content.get()))
            text->appendElementsIncludingInactive(includeInactive, elements);
        else
            elements.append(content->flattenElementsIncludingInactive_p(includeInactive));
    }
}

QString PFCellData::contentString() const
{
    // Every content gives a string (an empty text gives an empty one,
    // which Qt may hold as a null string): each adds its line feed.
    QString string;
    for (const PFContentRef &content : arrayOfContent_m) {
        string += content->contentString_p();
        string += QLatin1Char('\n');
    }
    return string;
}

int PFCellData::findString(const QString &term, int instance, bool caseSensitive, kit::Range *range,
                           PFTextElement **firstTextElement)
{
    if (!isContentOfCellActive())
        return 0;
    int count = 0;
    for (const PFContentRef &content : std::as_const(arrayOfContent_m)) {
        // `instance` counts from 0, and each content is asked for what is left of it. For instance
        // 2, a first content with one match returns 1, the next is asked for instance 1 and
        // returns 2 when it has that match, and the sum of 3 ends the search. A smaller result
        // means that the instance was not found, and is the number of matches passed.
        count += content->findString_p(term, instance - count, caseSensitive, range, firstTextElement);
        if (count == instance + 1)
            return count;
    }
    return count;
}

void PFCellData::setContentOfCellToInactive()
{
    for (const PFContentRef &content : std::as_const(arrayOfContent_m))
        content->setFlowActive_p(false);
}

void PFCellData::removeContentFromDisplay()
{
    clearBackgroundViews();
    // The loop runs over its own list of references, so it holds even if taking a content down
    // changes the cell's list or drops a content.
    const HeldContents contents(arrayOfContent_m.cbegin(), arrayOfContent_m.cend());
    for (const PFContentRef &content : contents)
        content->removeContentFromDisplay_p();
}

void PFCellData::takeDownDisplay()
{
    clearBackgroundViews();
    for (const PFContentRef &content : std::as_const(arrayOfContent_m)) {
        // Tables are taken down whether they are contents themselves or float in a text. Unlike in
        // removeContentFromDisplay, the texts are not told anything.
        if (auto *table = tableOf(content.get())) {
            table->takeDownDisplay();
        } else if (auto *text = textOf(content.get())) {
            for (const PFTableContentRef &inLine : text->arrayOfInLineTables())
                inLine->takeDownDisplay();
        }
    }
}

void PFCellData::removeInactiveContentFromCell()
{
    // Goes backwards so that a removal does not shift the contents still to be looked at. The
    // local reference keeps the content alive until its round ends.
    for (qsizetype index = arrayOfContent_m.size() - 1; index >= 0; --index) {
        const PFContentRef content = arrayOfContent_m[index];
        if (!content->isFlowActive_p())
            arrayOfContent_m.remove(index);
        else
            content->removeInactiveContent_p();
    }
    noteTableContents();
}

void PFCellData::clearAllTableContentsActiveStateOfRow()
{
    // Asked of every cell of a document at each pass: most hold text only.
    if (!holdsTableContent_m)
        return;
    for (const PFContentRef &content : std::as_const(arrayOfContent_m)) {
        if (auto *table = tableOf(content.get()))
            table->clearAllContainingTablesActiveStateOfRow();
    }
}

void PFCellData::setColumnWidthOfTableContent()
{
    for (PFTableContent *table : arrayOfTableContentInCell())
        table->setColumnWidth();
}

void PFCellData::layoutContent()
{
    // The pieces of the last pass belong to its slices, which let them go.
    clearBackgroundViews();
    // The elements of the last pass must be gone before the contents are displayed again, or the
    // alignment and the background pieces would work on both sets.
    arrayOfElements_m.clear();
    hasElementList_m = true;
    // The contents stay alive through the pass even if one goes.
    const HeldContents contents(arrayOfContent_m.cbegin(), arrayOfContent_m.cend());
    for (const PFContentRef &content : contents) {
        // The flow the display under way takes gets the contents' elements
        // in the order a walk over the cell finds them: a nested table's
        // through its own cells as it displays them; a text's once it is
        // displayed (its display places its in-line tables, which take
        // none of their own).
        if ((holdsTableContent_m && tableOf(content.get())) || !PFTableContent::flowBeingTaken()) {
            content->displayContent_p();
            continue;
        }
        {
            const PFTableContent::FlowTakingPaused paused;
            content->displayContent_p();
        }
        // Stands behind the inner block on purpose: the pause ends with that block, and the flow
        // can then take the elements in one go.
        PFTableContent::takeFlowOfDisplayedContent(content.get());
    }
}

float PFCellData::minmumHeightOfFirstContent()
{
    return arrayOfContent_m.isEmpty() ? 0.0f : arrayOfContent_m.first()->heightOfLineOne_p();
}

void PFCellData::setMinmumHeigthOfFirstContent(float height)
{
    if (!arrayOfContent_m.isEmpty())
        arrayOfContent_m.first()->setMinimumHeightForDisplay_p(height);
}

// Row notifications -------------------------------------------------------

void PFCellData::tellTableToSetDityRowForCell()
{
    if (containingTable_m)
        containingTable_m->cellIsDirty(this);
}

void PFCellData::tellTableToSetTheHeightOfContentInRow()
{
    if (!containingTable_m)
        return;
    int row = 0;
    containingTable_m->rowColumnOfCellData(this, &row, nullptr);
    // Rows count from 1, so 0 means that the table does not know the cell. The height is then
    // stored as a whole number cut off downwards: 41.8 becomes 41.
    if (row < 1)
        return;
    const float height = containingTable_m->heightOfContentAtTopOfRow(row);
    containingTable_m->setHeightOfContentInRow(row, int(std::trunc(height)));
}

// Layout positions --------------------------------------------------------

PFTableElement *PFCellData::firstContainingElement() const
{
    return arrayOfElements_m.isEmpty() ? nullptr : arrayOfElements_m.first()->containingElement_p();
}

PFTableElement *PFCellData::lastContainingElement() const
{
    return arrayOfElements_m.isEmpty() ? nullptr : arrayOfElements_m.last()->containingElement_p();
}

float PFCellData::topPositionOfContent() const
{
    // Without elements the result is the largest float, which is no position;
    // setVerticalPositionOfElements returns before asking in that case.
    float top = std::numeric_limits<float>::max();
    for (Element *element : arrayOfElements_m)
        top = std::min(top, float(frameOfElement(element).y()));
    return top;
}

float PFCellData::bottomPositionOfContent() const
{
    float bottom = 0.0f;
    for (Element *element : arrayOfElements_m)
        bottom = std::max(bottom, float(frameOfElement(element).bottom()));
    return bottom;
}

void PFCellData::setVerticalPositionOfElements()
{
    // Element positions are relative to their parent, so top, bottom and the free height can be
    // compared only while the cell stands in a single slice.
    if (!containingTable_m || arrayOfElements_m.isEmpty() || cellSpansAcrossMultiplePages())
        return;
    const float rows = containingTable_m->heightORows(
        kit::Range(cellTableCoordinates_m.y, cellTableCoordinates_m.height));
    const float content = cellContentHeight();
    if (rows == content)
        return;
    // The free height is shared out by alignment. With rows of 100 and content of 60 there are 40
    // over: case 1 moves the elements down by 20, cases 2 and 3 by 40, and case 0 moves nothing
    // but gives the lowest elements 40 as their height adjuster.
    const float extra = rows - content;
    // Both edges are taken before the loop, since it moves the elements they are read from. The
    // comparisons in the loop pick out the elements that stood at an edge beforehand; several side
    // by side can match.
    const float top = topPositionOfContent();
    const float bottom = bottomPositionOfContent();
    for (Element *element : std::as_const(arrayOfElements_m)) {
        const QRectF frame = frameOfElement(element);
        switch (verticalAlignment_m) {
        case 1:
            if (float(frame.y()) == top)
                element->setVirtualY_p(top);
            if (float(frame.bottom()) == bottom)
                element->setHeightAdjuster_p(extra * 0.5f);
            moveElementDown(element, extra * 0.5f);
            break;
        case 2:
        case 3:
            if (float(frame.y()) == top)
                element->setVirtualY_p(top);
            moveElementDown(element, extra);
            break;
        case 0:
            if (float(frame.bottom()) == bottom)
                element->setHeightAdjuster_p(extra);
            break;
        default:
            break;
        }
    }
}

// Widths ------------------------------------------------------------------

void PFCellData::specializeImageCells(PFTextContent *text)
{
    kit::TextStorage *storage = text->textStorage();
    // Only a text with attachments has image cells to make; an edit of the
    // storage would make its layout managers lay it out again.
    if (!storage || !storage->string().contains(QChar(kit::AttachmentCharacter)))
        return;
    // Without a table there is no content area to ask, and the size passed on is the invalid one
    // of a default QSizeF.
    const QSizeF maxSize = containingTable_m ? containingTable_m->contentAreaMaxOfLayout().size() : QSizeF();
    storage->edit(kit::Range(0, storage->length()), 0, kit::TextStorage::EditedAttributes,
                  [&maxSize](kit::MutableAttributedString &string) {
                      MQImageDataCell::specializeCellsInMutableAttributedString(&string, maxSize, nullptr);
                  });
}

namespace {

// A cell's maximum width from its contents' maxima and the figures it had
// when they were taken.
template <typename Maxima>
float cellMaximumOf(const PFCellMaximumRule &rule, const Maxima &maxima)
{
    // Each maximum is rounded up before they are compared: 40.2 and 55.1 give 56, to which the
    // rule then applies the cell's own figures.
    double maximum = 0.0;
    for (const PFWidthFigure &figure : maxima)
        maximum = std::max(maximum, std::ceil(double(figure.value())));
    return rule.cellMaximum(maximum);
}

using ContentMaxima = QVarLengthArray<PFWidthFigure, 2>;

// Holds the contents' figures and a copy of the rule, not the cell. A value worked out later
// therefore uses the padding, width type and desired width as they were when the calculation was
// made.
class PendingCellMaximum final : public PFPendingMaximum
{
public:
    PendingCellMaximum(ContentMaxima maxima, const PFCellMaximumRule &rule)
        : maxima_m(std::move(maxima)), rule_m(rule)
    {
    }

protected:
    float compute() override { return cellMaximumOf(rule_m, maxima_m); }
    void forget() override { maxima_m.clear(); }

private:
    ContentMaxima maxima_m;
    PFCellMaximumRule rule_m;
};

} // namespace

// Collects a maximum and a minimum from each content and keeps them pending where the contents do,
// so that measuring is put off until a number is needed. The minimum is settled first, because the
// rule for the maximum carries it, either as a number or as a pending figure. Earlier pending
// figures are replaced in every case.
void PFCellData::calculateMaximumMinimumWidth()
{
    PFCellMaximumRule figures;
    figures.allowance = cellPaddingBorder();
    ContentMaxima maxima;
    bool pending = false;
    PFPendingContentsMinimum::Minima minima;
    bool minimumPending = false;
    const HeldContents contents(arrayOfContent_m.cbegin(), arrayOfContent_m.cend());
    for (const PFContentRef &content : contents) {
        PFWidthFigure maximum;
        if (auto *text = textOf(content.get())) {
            // Image cells have to be in place before the text is measured, as they take part in
            // its widths.
            specializeImageCells(text);
            maximum = text->maximumWidthFigure();
        } else if (auto *table = tableOf(content.get())) {
            maximum = table->maximumWidthFigure();
        } else {
            maximum.known = content->maximumWidth_p();
        }
        pending = pending || maximum.pending;
        maxima.append(std::move(maximum));
        PFMinimumFigure least;
        if (auto *text = textOf(content.get()))
            least = text->minimumWidthFigure();
        else if (auto *table = tableOf(content.get()))
            least = table->minimumWidthFigure();
        else
            least = PFMinimumFigure::of(content->minimumWidth_p());
        minimumPending = minimumPending || least.isPending();
        minima.append(std::move(least));
    }
    // The minimum is left pending only within bounds a float holds exactly
    // as a whole number (the contents' minima are rounded up).
    double lower = 0.0;
    double upper = 0.0;
    for (const PFMinimumFigure &least : std::as_const(minima)) {
        // Each bound of the cell is the largest among its contents. With one minimum between 10.2
        // and 30.5 and another between 20 and 25, the bounds are 20 and 31; an allowance of 4 on
        // both sides later makes them 28 and 39.
        lower = std::max(lower, std::ceil(double(least.lower)));
        upper = std::max(upper, std::ceil(double(least.upper)));
    }
    // Beyond this limit the minimum is worked out at once in the branch below. The negated test
    // also sends a NaN that way.
    if (minimumPending && !(upper < 16777216.0))
        minimumPending = false;
    pendingMinimum_m = PFMinimumFigure();
    if (minimumPending) {
        // One content's pending minimum is the cell's; several are worked
        // out together.
        const float allowance = figures.allowance;
        PFPendingWidthRef pending = minima.size() == 1 && minima.first().lower >= 0.0f
            ? minima.first().pending
            : std::make_shared<PFPendingContentsMinimum>(std::move(minima));
        // The rule gets its reference first, since the next statement moves the pointer away.
        figures.pendingMinimum = pending;
        pendingMinimum_m = {std::move(pending), 0.0f, allowance, float(lower + 2.0 * allowance),
                            float(upper + 2.0 * allowance)};
    } else {
        figures.minimum = PFPendingContentsMinimum::largestOf(minima);
    }
    const double minimum = figures.minimum;
    // The rule has to be complete before the branches below, which hand it on to the pending
    // figure.
    figures.autoSize = containingTable_m ? containingTable_m->autoSizeColumnWidthState() : 0;
    figures.widthType = widthType_m;
    figures.desiredWidth = desiredWidth_m;
    // If something else held the figure, making it the cell's would change what the other holder
    // reads. A figure that is shared, has a floor or is already known is wrapped by the next
    // branch instead.
    if (pending && maxima.size() == 1 && !maxima.first().hasFloor() && maxima.first().pending.use_count() == 1
        && !maxima.first().pending->isKnown()) {
        // Most cells hold one content: its pending maximum, which nothing
        // else holds, becomes the cell's.
        pendingMaximum_m = std::move(maxima.first().pending);
        // (A content's maximum is a PFPendingMaximum.)
        static_cast<PFPendingMaximum *>(pendingMaximum_m.get())->becomeCellMaximum(figures);
        maximumWidth_m = Unset_k;
    } else if (pending) {
        pendingMaximum_m = std::make_shared<PendingCellMaximum>(std::move(maxima), figures);
        maximumWidth_m = Unset_k;
    } else {
        pendingMaximum_m.reset();
        maximumWidth_m = cellMaximumOf(figures, maxima);
    }
    // A pending minimum leaves Unset_k here, and the getters look at the figure first. Otherwise a
    // largest minimum of 30 with an allowance of 4 gives 38.
    minimumWidth_m = pendingMinimum_m.pending ? Unset_k : float(minimum + 2.0 * figures.allowance);
}

void PFCellData::reCalculateMaximumWinimumWidhtIfNecessary()
{
    const bool active = isContentOfCellActive();
    if (active && isContentOfCellFlowDirty()) {
        calculateMaximumMinimumWidth();
    } else if (!active) {
        // A cell with nothing active must not widen its columns. The pending figures have to go
        // along with the numbers, or the next call of a getter would put a width back.
        pendingMaximum_m.reset();
        pendingMinimum_m = PFMinimumFigure();
        maximumWidth_m = 0.0f;
        minimumWidth_m = 0.0f;
    } else if (containingTable_m && containingTable_m->autoSizeStateChanged()) {
        calculateMaximumMinimumWidth();
    }
}

// Background pieces -------------------------------------------------------

void PFCellData::setupCellBackground()
{
    if (arrayOfElements_m.isEmpty() || !containingTable_m)
        return;
    const float width = cellWidth();
    const int column = containingTable_m->firstActiveColumnInRange(columnRange());
    if (column == NotFound_k)
        return;
    const float x = containingTable_m->horizontalOffsetOfColumn(column);
    // The old pieces go before the test that follows, so a cell that has lost its colour or border
    // also loses its pieces.
    clearBackgroundViews();
    // A piece of a cell without a colour or an image, in a table without a
    // border, would draw nothing: most cells make none.
    if (!backgroundColor().isValid() && (!decoration_m || decoration_m->image.isNull())
        && !(containingTable_m->borderSize() > 0.0f))
        return;
    // One piece per run of elements standing in the same slice, from the
    // run's top to its lowest bottom.
    QRectF accumulated;
    PFTableElement *previous = nullptr;
    for (Element *element : std::as_const(arrayOfElements_m)) {
        PFTableElement *slice = element->containingElement_p();
        const QRectF virtualRect = element->virtualRect_p();
        // Left edge and width come from the columns, not from the element, so that the piece fills
        // the cell even where the text is narrow.
        const QRectF rect(x, virtualRect.y(), width, virtualRect.height());
        // Also true after an element that stands in no slice: what was gathered for it is dropped
        // and a new run begins.
        if (!previous) {
            accumulated = rect;
        } else if (slice == previous) {
            // The run only ever grows. With a top of 10 and a bottom of 30, an element reaching
            // down to 55 makes the height 45, while one ending at 25 changes nothing.
            if (accumulated.bottom() < rect.bottom())
                accumulated.setHeight(rect.bottom() - accumulated.y());
        } else {
            setupBackgroundView(previous, accumulated);
            accumulated = rect;
        }
        previous = slice;
    }
    // The loop closes a run when the slice changes, so the last run is still open here. For slices
    // A, A, B it made the piece in A, and this makes the one in B.
    setupBackgroundView(arrayOfElements_m.last()->containingElement_p(), accumulated);
    setPositionOfbackgroundViews();
}

PFCellBackground *PFCellData::setupBackgroundView(PFTableElement *slice, const QRectF &frameRect)
{
    // A piece is drawn by its slice, which owns it: without one (or without
    // room) there is nothing to draw.
    if (!slice || !containingTable_m || !(frameRect.width() > 0) || !(frameRect.height() > 0))
        return nullptr;
    PFCellBackground *piece = PFCellBackground::makeWithRect(frameRect);
    piece->setBackgroundColor(backgroundColor());
    if (decoration_m)
        piece->setBackgroundImage(decoration_m->image);
    piece->setBorderColor(containingTable_m->borderColor());
    piece->setHasBorder(containingTable_m->borderSize() > 0.0f);
    // The cell keeps the pointer only to place the piece afterwards and to clear it; the slice is
    // the one that owns it.
    decoration().pieces.append(piece);
    slice->addCellBackground(piece);
    return piece;
}

void PFCellData::setPositionOfbackgroundViews()
{
    const float allowance = std::max(cellPaddingBorder(), 0.0f);
    const QList<PFCellBackground *> &pieces = arrayOfBackgroundViews();
    const qsizetype count = pieces.size();
    for (qsizetype index = 0; index < count; ++index) {
        PFCellBackground *piece = pieces[index];
        QRectF rect = piece->rect();
        if (count == 1 || index == 0) {
            piece->setPosition(count == 1 ? PFCellBackground::OnlyPiece : PFCellBackground::FirstPiece);
            // With an allowance of 4, a piece from 20 to 70 first grows to 16 and then, through
            // the height, down to 74. This holds for an only piece and for the first of several; a
            // last piece grows at the bottom alone, and the middle ones keep their size.
            rect.setY(rect.y() - allowance);   // keeps the bottom
            rect.setHeight(rect.height() + allowance);
        } else if (index == count - 1) {
            piece->setPosition(PFCellBackground::LastPiece);
            rect.setHeight(rect.height() + allowance);
        } else {
            piece->setPosition(PFCellBackground::MiddlePiece);
        }
        piece->setRect(rect);
    }
}

// Copies and archive ------------------------------------------------------

std::shared_ptr<PFCellData> PFCellData::copy()
{
    auto copy = std::make_shared<PFCellData>();
    for (const PFContentRef &content : std::as_const(arrayOfContent_m)) {
        // Inactive contents are left out, so the copy of a cell with nothing active has an empty
        // list.
        if (content->isFlowActive_p())
            copy->arrayOfContent_m.append(PFContentRef(content->copyContent()));
    }
    copy->cellTableCoordinates_m = cellTableCoordinates_m;
    copy->desiredWidth_m = desiredWidth_m;
    copy->desiredHeight_m = desiredHeight_m;
    copy->widthType_m = widthType_m;
    copy->heightType_m = heightType_m;
    copy->verticalAlignment_m = verticalAlignment_m;
    // Asking through the getters settles pending widths in this cell, and the copy receives plain
    // numbers that depend on nothing here.
    copy->setWidthMaximum(maximumWidth(), minimumWidth());
    if (decoration_m) {
        copy->setBackgroundColor(decoration_m->colour);
        // QImage shares its pixels between copies; copy() gives the new cell pixels of its own.
        copy->setBackgroundImage(decoration_m->image.copy());
    }
    // The list was filled directly, so the flag for nested tables has to be brought up to date
    // here.
    copy->noteTableContents();
    copy->setSelfAsContainerForAllContent();
    return copy;
}

QString PFCellData::description() const
{
    return QStringLiteral("<PFCellData 0x%1> cellTableCoordinates x:%2 y:%3 width:%4 heigth:%5")
        .arg(quintptr(this), 0, 16)
        .arg(cellTableCoordinates_m.x)
        .arg(cellTableCoordinates_m.y)
        .arg(cellTableCoordinates_m.width)
        .arg(cellTableCoordinates_m.height);
}

QString PFCellData::archiveClassName() const
{
    return QStringLiteral("PFCellData");
}

void PFCellData::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    QVariantList contents;
    contents.reserve(arrayOfContent_m.size());
    for (const PFContentRef &content : arrayOfContent_m)
        contents.append(PFContentArchive::archiveValueForContent(content));
    coder.encodeObject(contents, kKeyContent);
    coder.encodeInt32(cellTableCoordinates_m.x, kKeyX);
    coder.encodeInt32(cellTableCoordinates_m.y, kKeyY);
    coder.encodeInt32(cellTableCoordinates_m.width, kKeyWidth);
    coder.encodeInt32(cellTableCoordinates_m.height, kKeyHeight);
    coder.encodeFloat(desiredWidth_m, kKeyDesiredWidth);
    coder.encodeFloat(desiredHeight_m, kKeyDesiredHeight);
    coder.encodeInt32(widthType_m, kKeyWidthType);
    coder.encodeInt32(heightType_m, kKeyHeightType);
    coder.encodeInt32(verticalAlignment_m, kKeyVerticalAlignment);
    // The method is const and can't settle the width as maximumWidth does. A pending figure is
    // asked for its value, but the member stays pending.
    coder.encodeFloat(pendingMaximum_m ? pendingMaximum_m->value() : maximumWidth_m, kKeyMaximumWidth);
    coder.encodeFloat(pendingMinimum_m.pending ? pendingMinimum_m.value() : minimumWidth_m, kKeyMinimumWidth);
    coder.encodeObject(PFContentArchive::archiveValueForColor(backgroundColor()), kKeyBackgroundColour);
    coder.encodeObject(PFContentArchive::archiveValueForImage(backgroundImage()), kKeyBackgroundImage);
}

bool PFCellData::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    // Has to live until the method returns, so it is a named object and not a temporary.
    PFContentArchive::DecodingSt decoding(this, false);
    auto fail = [&coder](const QString &reason) {
        coder.failWithError(QStringLiteral("PFCellData: ") + reason);
        return false;
    };

    QList<PFContentRef> contents;
    const QVariant contentValue = coder.decodeObjectForKey(kKeyContent);
    if (contentValue.isValid()) {
        if (contentValue.typeId() != QMetaType::QVariantList)
            return fail(QStringLiteral("the contents are not a list"));
        QSet<const Content *> seen;
        const QVariantList values = contentValue.toList();
        for (const QVariant &value : values) {
            QString reason;
            PFContentRef content = PFContentArchive::contentFromArchiveValue(value, &reason);
            if (!content)
                return fail(reason);
            // In a keyed archive two entries can refer to the same object. Taken twice, one
            // content would be displayed and removed in two places while having a single
            // container.
            if (seen.contains(content.get()))
                return fail(QStringLiteral("a content stands in two places"));
            seen.insert(content.get());
            contents.append(std::move(content));
        }
        // A table floated in a text is held by that text: it may stand in
        // no other place of the cell either.
        for (const PFContentRef &content : std::as_const(contents)) {
            auto *text = textOf(content.get());
            if (!text)
                continue;
            for (const PFTableContentRef &table : text->arrayOfInLineTables()) {
                if (seen.contains(table.get()) || table->container_p())
                    return fail(QStringLiteral("a floated table stands in two places"));
                seen.insert(table.get());
            }
        }
    } else if (coder.containsValueForKey(kKeyContent)) {
        return fail(QStringLiteral("the contents could not be read"));
    }

    float desiredWidth = 0, desiredHeight = 0, maximumWidth = 0, minimumWidth = 0;
    // The sizes are read into locals; an infinity or NaN would spread through the width sums of
    // the whole table.
    if (!PFContentArchive::decodeFiniteFloat(coder, kKeyDesiredWidth, &desiredWidth)
        || !PFContentArchive::decodeFiniteFloat(coder, kKeyDesiredHeight, &desiredHeight)
        || !PFContentArchive::decodeFiniteFloat(coder, kKeyMaximumWidth, &maximumWidth)
        || !PFContentArchive::decodeFiniteFloat(coder, kKeyMinimumWidth, &minimumWidth))
        return fail(QStringLiteral("a size is not a finite number"));
    QColor backgroundColour;
    if (!PFContentArchive::decodeColor(coder, kKeyBackgroundColour, &backgroundColour))
        return fail(QStringLiteral("the background colour is not a colour"));
    QImage backgroundImage;
    if (!PFContentArchive::decodeImage(coder, kKeyBackgroundImage, &backgroundImage))
        return fail(QStringLiteral("the background image is not a readable PNG image"));

    // The checks that can refuse the archive are done, and up to here only locals were written. A
    // failed decode therefore leaves the cell as it was.
    arrayOfContent_m.clear();
    arrayOfContent_m.append(contents.constData(), contents.size());
    noteTableContents();
    cellTableCoordinates_m.x = coder.decodeInt32ForKey(kKeyX);
    cellTableCoordinates_m.y = coder.decodeInt32ForKey(kKeyY);
    cellTableCoordinates_m.width = coder.decodeInt32ForKey(kKeyWidth);
    cellTableCoordinates_m.height = coder.decodeInt32ForKey(kKeyHeight);
    desiredWidth_m = desiredWidth;
    desiredHeight_m = desiredHeight;
    widthType_m = coder.decodeInt32ForKey(kKeyWidthType);
    heightType_m = coder.decodeInt32ForKey(kKeyHeightType);
    verticalAlignment_m = coder.decodeInt32ForKey(kKeyVerticalAlignment);
    // Figures still pending from before would win over the decoded numbers.
    pendingMaximum_m.reset();
    pendingMinimum_m = PFMinimumFigure();
    maximumWidth_m = maximumWidth;
    minimumWidth_m = minimumWidth;
    if (decoration_m) {
        decoration_m->colour = QColor();
        decoration_m->image = QImage();
    }
    setBackgroundColor(backgroundColour);
    setBackgroundImage(backgroundImage);

    // Pieces and elements belong to a display of the former contents, so they are let go until the
    // next layout.
    clearBackgroundViews();
    arrayOfElements_m.clear();
    hasElementList_m = true;
    setSelfAsContainerForAllContent();
    // A cell needs at least one content. An empty string gives it one empty text, and setupContent
    // then works out the widths anew in place of the decoded ones.
    if (arrayOfContent_m.isEmpty())
        setupContent(kit::AttributedString());
    return true;
}

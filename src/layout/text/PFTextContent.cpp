/*
 * Holds one attributed string with its storage, layout manager and chain of text containers, plus
 * the tables anchored in the text by character position. The chain ends in a trailing container
 * that has no element; the containers before it belong to text elements hosted here. Edits come in
 * through setEditedIndex, which moves the anchors, and appendElementsIncludingInactive later lists
 * elements and tables in reading order. Both widths are cached and may be handed out as pending
 * measurements that call back into the content, so the destructor cuts these loose first.
 * initialiseTextSystem resets all this, and decoding builds on it.
 */
#include "layout/text/PFTextContent.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextArchiving.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "layout/table/PFContentArchive.h"
#include "layout/table/PFTableContent.h"
#include "layout/text/PFTextContentSurroundings.h"
#include "layout/text/PFTextElement.h"
#include "layout/text/PFTextServices.h"
#include "layout/text/PFTypesetter.h"
#include "page/table/MQImageDataCell.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString textStorageKey = QStringLiteral("textStorage");
const QString maximumWidthKey = QStringLiteral("maximumWidth");
const QString minimumWidthKey = QStringLiteral("minimumWidth");
const QString inLineTablesKey = QStringLiteral("arrayOfInLineTables");

// A width read from a document file: a non-finite or negative one is taken
// as not computed, so it is measured again.
float storedWidth(float width)
{
    return std::isfinite(width) && width >= 0.0f ? width : PFLayout::Unset_k;
}

// Gives `table` the in-line position `position` and marks it as just
// restored, so that the edit that triggered the restore leaves it alone.
void setInLineIndexFromValue(PFTableContent *table, int position)
{
    table->setInLinePosition(position);
    table->setInLineTableDisplayState(2);
}

// Runs while the program loads, so an archive that names the class can be decoded before the first
// content is made.
[[maybe_unused]] const bool registered = [] {
    PFTextContent::registerArchiveClass();
    return true;
}();

// Measures the content's own text in the content's own layout manager, one
// line per paragraph in its trailing container made wide for the while, so
// that the shaping stays with the paragraphs for the pour that follows
// (which then only breaks the lines again). Only widths are asked of it; the
// heights are the content's, with its typesetter. Other texts, a content
// whose elements hold lines already, and lines wider than the typesetter
// keeps go to the default measurer.
class OwnTextMeasurer final : public PFTextServices::Measurer
{
public:
    OwnTextMeasurer(const kit::TextStorage &storage, kit::LayoutManager &layout, kit::TextContainer &trailing)
        : m_storage(storage), m_layout(layout), m_trailing(trailing)
    {
    }

    QSizeF sizeOfAttributedString(const kit::AttributedString &text) const override
    {
        const PFTextServices::Measurer &standard = PFTextServices::defaultMeasurer();
        const QList<kit::TextContainer *> &chain = m_layout.textContainers();
        // The content's own layout answers only while the trailing container stands alone in the
        // chain, without padding, and the text is exactly the storage's. With an element's
        // container ahead of it, the lines would be broken at that element's width.
        if (chain.size() != 1 || chain.first() != &m_trailing || m_trailing.lineFragmentPadding() != 0.0
            || text.isEmpty() || !(text == m_storage.attributedString()))
            return standard.sizeOfAttributedString(text);
        // The size is put back right after the loop, ahead of both returns, so the trailing
        // container is never left wide.
        const QSizeF saved = m_trailing.size();
        m_trailing.setSize(QSizeF(Wide_k, Wide_k));
        qreal width = 0.0;
        qreal top = 0.0;
        qreal bottom = 0.0;
        bool first = true;
        for (const kit::LineFragment &line : m_layout.lineFragmentsForTextContainer(&m_trailing)) {
            const QRectF &used = line.usedRect;
            // A line that starts near the left edge counts up to its right edge, so its indent is
            // included: 36 of indent and 200 of text give 236. A centred or right-aligned line
            // starts millions of points in, where the right edge says nothing, so only its own
            // width counts: 200.
            width = std::max(width, used.left() < Wide_k / 4.0 ? used.right() : used.width());
            // The first line sets both edges; starting from the zeros above would count the gap
            // over a text whose first line begins lower.
            top = first ? line.rect.top() : std::min(top, line.rect.top());
            bottom = first ? line.rect.bottom() : std::max(bottom, line.rect.bottom());
            first = false;
        }
        m_trailing.setSize(saved);
        // The typesetter keeps line rectangles within a million points.
        if (!(width < 1.0e6))
            return standard.sizeOfAttributedString(text);
        return QSizeF(width, bottom - top);
    }

private:
    static constexpr qreal Wide_k = 10000000.0;
    const kit::TextStorage &m_storage;
    kit::LayoutManager &m_layout;
    kit::TextContainer &m_trailing;
};

// A width of a content's text as it stood, worked out when first asked
// for; the content, while it lives and holds that text, is asked first.
template <typename Base>
class PendingTextWidth : public Base
{
public:
    PendingTextWidth(PFTextContent *content, const kit::AttributedString &text) : content_m(content), text_m(text) {}

    // Reached through letPendingGo while the content is still alive. From then on compute() works
    // from text_m alone and does not touch the content.
    void contentGoes() { content_m = nullptr; }

protected:
    void forget() override
    {
        content_m = nullptr;
        text_m = kit::AttributedString();
    }

    PFTextContent *content_m;
    kit::AttributedString text_m;
};

// The maximum width: the content, while it lives, measures it where it can.
class PendingTextMaximum final : public PendingTextWidth<PFPendingMaximum>
{
public:
    using PendingTextWidth::PendingTextWidth;

protected:
    float compute() override
    {
        return content_m ? content_m->maximumWidthOfTextAsItStood(text_m)
                         : PFTextContent::maximumWidthOfTextAlone(text_m);
    }
};

// The minimum width: the content, while it lives, keeps what it works out.
class PendingTextMinimum final : public PendingTextWidth<PFPendingWidth>
{
public:
    using PendingTextWidth::PendingTextWidth;

protected:
    float compute() override
    {
        // A widest word already kept for this text saves measuring it again. Otherwise
        // minimumWidthOfText measures it and hands it back through largest, so that the content
        // can store the word together with the minimum.
        float largest = content_m ? content_m->largestWordKeptFor(text_m) : PFLayout::Unset_k;
        const float minimum = largest != PFLayout::Unset_k
            ? std::max(PFTextServices::minWidthForLargestWord(largest), 1.0f)
            : PFTextContent::minimumWidthOfText(text_m, &largest);
        if (content_m)
            content_m->keepMinimumWorkedOut(text_m, minimum, largest);
        return minimum;
    }
};

// Tells a pending measurement still wanted elsewhere that its content goes.
template <typename Pending>
void letPendingGo(const std::weak_ptr<PFPendingWidth> &pending)
{
    // The lock succeeds only while someone still holds the measurement. The cast relies on the
    // caller pairing each weak pointer with the type that made it: pendingMaximum_m with
    // PendingTextMaximum, pendingMinimum_m with PendingTextMinimum.
    if (const std::shared_ptr<PFPendingWidth> measurement = pending.lock())
        static_cast<Pending *>(measurement.get())->contentGoes();
}

} // namespace

PFTextContent::PFTextContent()
    : surroundings_m(&PFTextContentSurroundings::standard())
{
    initialiseTextSystem(kit::AttributedString());
}

PFTextContent::PFTextContent(const kit::AttributedString &string, Container *container)
    : container_m(container), surroundings_m(&PFTextContentSurroundings::standard())
{
    initialiseTextSystem(string);
}

// The content keeps only the piece cut out, so table anchors and character ranges count from the
// start of the piece, not of the string passed in.
PFTextContent::PFTextContent(const kit::AttributedString &string, kit::Range range, Container *container)
    : container_m(container), surroundings_m(&PFTextContentSurroundings::standard())
{
    initialiseTextSystem(string.attributedSubstring(range));
}

PFTextContent::~PFTextContent()
{
    noteFlowChanged();
    // The back pointers are cleared before anything else is torn down. A measurement asked for its
    // value later then measures its own copy of the text instead of calling into a dead content.
    letPendingGo<PendingTextMaximum>(pendingMaximum_m);
    letPendingGo<PendingTextMinimum>(pendingMinimum_m);
    // Elements still alive go first: their containers leave the layout
    // manager while it exists.
    const ElementList elements = std::exchange(elements_m, ElementList());
    // The loop runs over a list already taken out of elements_m, so a forgetElement call made
    // during a deletion cannot disturb it.
    for (PFTextElement *element : elements) {
        element->setHostTextContent(nullptr);
        delete element;
    }
    destroyTextSystem();
}

// Takes the text system apart in the reverse of the order it was built: container, layout manager,
// storage. chain_m points into the layout manager, so it is cleared before that goes. The flag
// makes a second call, or one before the first set-up, do nothing.
void PFTextContent::destroyTextSystem()
{
    if (!textSystemMade_m)
        return;
    textSystemMade_m = false;
    chain_m = nullptr;
    dummyTextContainer_m.destroy();
    layoutManager_m.destroy();
    textStorage_m.destroy();
}

std::shared_ptr<PFTextContent> PFTextContent::textContentWithString(const kit::AttributedString &string,
                                                                    Container *container)
{
    return std::make_shared<PFTextContent>(string, container);
}

// Builds the text system anew, for the constructors and for decodeWithCoder. Elements hosted so
// far are deleted, so pointers to them held elsewhere are dead after this call. Widths, anchored
// tables and the recorded edit all go back to their unset values, so a caller that wants to fill
// them must do it afterwards.
void PFTextContent::initialiseTextSystem(const kit::AttributedString &string)
{
    // Held first: `string` may be the text of the storage made again below.
    const kit::AttributedString text = string;
    noteFlowChanged();
    const ElementList elements = std::exchange(elements_m, ElementList());
    for (PFTextElement *element : elements) {
        element->setHostTextContent(nullptr);
        delete element;
    }
    destroyTextSystem();

    textStorage_m.make(text);
    // Made with its storage and typesetter: the text is split into
    // paragraphs once.
    layoutManager_m.make(*textStorage_m, PFTypesetter::sharedTypesetter());
    // This is the address of the manager's own list, not a copy, so containers that join or leave
    // the chain later show up without a refresh.
    chain_m = &layoutManager_m->textContainers();
    dummyTextContainer_m.make(QSizeF(TrailingContainerWidth_k, TrailingContainerHeight_k));
    dummyTextContainer_m->setLineFragmentPadding(0.0);
    layoutManager_m->addTextContainer(&*dummyTextContainer_m);
    textSystemMade_m = true;

    heightOFirstUnlaidLine_m = PFLayout::HeightNotComputed_k;
    indexOfUnlaidText_m = PFLayout::NotFound_k;
    allContentLaid_m = false;
    minimumWidthForFirstUnlaidLine_m = PFLayout::Unset_k;
    arrayOfInLineTables_m.clear();
    indexOfLastInLineTablePlaced_m = PFLayout::UnsetIndex_k;
    inLineTablesPlaced_m = 0;
    editedRange_m = EditedRange();
    maximumWidth_m = PFLayout::Unset_k;
    minimumWidth_m = PFLayout::Unset_k;
    // A pending minimum still held elsewhere belongs to the old text, so it is cut off and will
    // measure its own copy. A pending maximum may stay connected, because
    // maximumWidthOfTextAsItStood compares the texts before it uses the content.
    letPendingGo<PendingTextMinimum>(pendingMinimum_m);
    pendingMinimum_m.reset();
    minimumLeftPending_m = false;
    largestWordOfText_m = PFLayout::Unset_k;
    largestWordText_m = kit::AttributedString();
    savedFlowActiveState_m = true;
}

void PFTextContent::setSurroundings(PFTextContentSurroundings *surroundings)
{
    // Null brings the standard surroundings back, so the pointer can be used without a check.
    surroundings_m = surroundings ? surroundings : &PFTextContentSurroundings::standard();
}

PFTableContent *PFTextContent::containingTable() const
{
    return container_m ? surroundings().containingTable(container_m) : nullptr;
}

void PFTextContent::setArrayOfInLineTables(const QList<PFTableContentRef> &tables)
{
    noteFlowChanged();
    arrayOfInLineTables_m.clear();
    // Null entries are dropped here because the loops over arrayOfInLineTables_m use each entry
    // unchecked.
    for (const PFTableContentRef &table : tables) {
        if (table)
            arrayOfInLineTables_m.append(table);
    }
}

float PFTextContent::getHeightOfChar1(const kit::AttributedString &text)
{
    const PFTextServices::Measurer &measurer = PFTextServices::defaultMeasurer();
    // An empty text is measured as a single space, so it still gets the height of a line.
    if (text.isEmpty())
        return float(measurer.sizeOfAttributedString(kit::AttributedString(QStringLiteral(" "))).height());
    return float(measurer.sizeOfAttributedString(text.attributedSubstring(kit::Range(0, 1))).height());
}

// ---- Chain of containers --------------------------------------------------

PFTextElement *PFTextContent::elementOfContainerAtIndex(qsizetype index) const
{
    // The result is also null for the trailing container, so index 0 gives null as long as no
    // element hosts the text. isFlowActive_p and widthsAreStale build on that.
    if (!chain_m || index < 0 || index >= chain_m->size())
        return nullptr;
    return PFTextElement::textElement(chain_m->at(index));
}

QList<PFTextElement *> PFTextContent::textElements() const
{
    QList<PFTextElement *> elements;
    elements.reserve(numberOfContainers());
    forEachTextElement([&](PFTextElement *element) { elements.append(element); });
    return elements;
}

// Strikes the element from the list of hosted ones and does not delete it.
void PFTextContent::forgetElement(PFTextElement *element)
{
    noteFlowChanged();
    elements_m.removeOne(element);
}

// flowTakenIn_m is the number of the flow list this text was last put into, 0 for none. A change
// makes the list stale only if that number is still the current one; a text that is not part of
// the current list leaves it valid.
void PFTextContent::noteFlowChanged() const
{
    if (flowTakenIn_m != 0 && flowTakenIn_m == PFTableContent::flowTakenNumber())
        PFTableContent::flowTakenIsStale();
}

void PFTextContent::appendToTakenFlow(QList<PFTextElement *> &elements, quint32 number)
{
    appendElementsIncludingInactive(true, elements);
    // Stored after the walk, for noteFlowChanged to compare with the current number.
    flowTakenIn_m = number;
}

// ---- Background -------------------------------------------------------------

QColor PFTextContent::backgroundColor() const
{
    PFTextContentSurroundings &s = surroundings();
    if (!container_m)
        return QColor();
    QColor color = s.cellBackgroundColor(container_m);
    if (color.isValid())
        return color;
    PFTableContent *table = s.containingTable(container_m);
    int guard = 0;
    // Climbs outwards from table to the cell that holds it, to that cell's table and so on, and
    // stops at the first valid colour. The root table ends the climb with whatever it has, even an
    // invalid colour. The guard gives up after 1000 tables, so nesting that runs in a ring cannot
    // hang the loop.
    while (table && guard++ < 1000) {
        color = s.tableBackgroundColor(table);
        if (color.isValid() || s.isRootTable(table))
            return color;
        Container *cell = s.tableContainer(table);
        if (!cell)
            return color;
        color = s.cellBackgroundColor(cell);
        if (color.isValid())
            return color;
        table = s.containingTable(cell);
    }
    return QColor();
}

QImage PFTextContent::backgroundImage() const
{
    PFTextContentSurroundings &s = surroundings();
    if (!container_m)
        return QImage();
    QImage image = s.cellBackgroundImage(container_m);
    if (!image.isNull())
        return image;
    PFTableContent *table = s.containingTable(container_m);
    int guard = 0;
    // The same climb as for the colour, with a null image standing for none.
    while (table && guard++ < 1000) {
        image = s.tableBackgroundImage(table);
        if (!image.isNull() || s.isRootTable(table))
            return image;
        Container *cell = s.tableContainer(table);
        if (!cell)
            return image;
        image = s.cellBackgroundImage(cell);
        if (!image.isNull())
            return image;
        table = s.containingTable(cell);
    }
    return QImage();
}

// ---- Element order for positioning -----------------------------------------

QList<Element *> PFTextContent::arrayOfElements()
{
    QList<Element *> elements;
    for (PFTextElement *element : textElements())
        elements.append(element);
    QList<Element *> slices;
    for (const PFTableContentRef &table : arrayOfInLineTables_m)
        slices += surroundings().arrayOfTableElements(table.get());

    // Merges the two lists by the bottom edge of their next items, keeping the order within each.
    // Rectangles compare only inside one containing element, so the first item looked at sets the
    // reference, and an item in another containing element counts as an empty rectangle with its
    // bottom at 0. A text element ending at 200 goes before a table slice ending at 260; on a tie
    // the text goes first.
    QList<Element *> ordered;
    bool haveReference = false;
    PFTableElement *reference = nullptr;
    auto rectOf = [&](Element *head) {
        if (!haveReference) {
            reference = head->containingElement_p();
            haveReference = true;
        }
        return head->containingElement_p() == reference ? head->virtualRect_p() : QRectF();
    };
    qsizetype a = 0, b = 0;
    while (a < elements.size() || b < slices.size()) {
        Element *headA = a < elements.size() ? elements.at(a) : nullptr;
        Element *headB = b < slices.size() ? slices.at(b) : nullptr;
        const QRectF rectA = headA ? rectOf(headA) : QRectF();
        const QRectF rectB = headB ? rectOf(headB) : QRectF();
        if (headA && (!headB || rectA.y() + rectA.height() <= rectB.y() + rectB.height())) {
            ordered.append(headA);
            ++a;
        } else {
            ordered.append(headB);
            ++b;
        }
    }
    return ordered;
}

// ---- Edit bookkeeping -------------------------------------------------------

void PFTextContent::setEditedIndex(int index, int length)
{
    noteFlowChanged();
    editedRange_m.index = index;
    // A zero length only records the index and clears the counts; no anchor is looked at until
    // resetIndexOfInLineTables is called. Any other length is handled at once, negative as a
    // deletion and positive as an insertion.
    if (length == 0) {
        editedRange_m.lengthDeleted = 0;
        editedRange_m.lengthInserted = 0;
        return;
    }
    // The smallest int has no positive counterpart, so it is turned into the largest int instead
    // of being negated.
    if (length < 0)
        editedRange_m.lengthDeleted = length == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -length;
    else
        editedRange_m.lengthInserted = length;
    resetIndexOfInLineTables();
}

// Applies the recorded edit to the anchors and then clears it, so a second call without a new edit
// moves nothing. Inserting 4 characters at 5 moves an anchor at 5 to 9 and leaves one at 4 alone.
// A table in display state 2 was just restored: it keeps its position this once and goes back to
// state 0, so the next edit moves it again.
void PFTextContent::resetIndexOfInLineTables()
{
    noteFlowChanged();
    if (editedRange_m.index != PFLayout::UnsetIndex_k) {
        PFTableContent *table = containingTable();
        // The sums below are done in 64 bits, since a position plus an inserted length can pass
        // the range of int.
        const qint64 index = editedRange_m.index;
        for (const PFTableContentRef &inLine : arrayOfInLineTables_m) {
            const int position = inLine->inLinePosition();
            if (inLine->inLineTableDisplayState() == 2 || position == PFLayout::UnsetIndex_k) {
                inLine->setInLineTableDisplayState(0);
            } else if (!inLine->isFlowActive_p()) {
                setInLineIndexFromValue(inLine.get(), PFLayout::UnsetIndex_k);
                // This has to follow the call above, which leaves the state at 2. State 1 is what
                // removeInactiveContent_p later looks for.
                inLine->setInLineTableDisplayState(1);
                // position was read before the anchor was cleared, so the undo is given the old
                // place.
                surroundings().registerInLinePositionUndo(table, inLine, position);
            } else if (position < index) {
                // Before the edit: stays.
            } else {
                // An anchor inside a deleted range moves to the edit point,
                // never before it: deleting 3 at 5 moves 6 to 5.
                const qint64 moved = std::max<qint64>(index, qint64(position) - editedRange_m.lengthDeleted)
                                     + editedRange_m.lengthInserted;
                inLine->setInLinePosition(int(std::clamp<qint64>(moved, 0, std::numeric_limits<int>::max() - 1)));
                surroundings().registerInLinePositionUndo(table, inLine, position);
            }
        }
    }
    editedRange_m = EditedRange();
}

QList<int> PFTextContent::arrayOfInLineTablePositions() const
{
    QList<int> positions;
    for (const PFTableContentRef &table : arrayOfInLineTables_m)
        positions.append(table->inLinePosition());
    return positions;
}

// Positions are matched to tables by their place in the list, so the array should come from
// arrayOfInLineTablePositions for the same tables in the same order. An array of another length
// changes nothing. Each table ends in state 2, which makes the next resetIndexOfInLineTables keep
// the position given here.
void PFTextContent::resetPositionOfInLineTablesFromArray(const QList<int> &positions)
{
    noteFlowChanged();
    if (positions.size() != arrayOfInLineTables_m.size())
        return;
    for (qsizetype i = 0; i < positions.size(); ++i)
        setInLineIndexFromValue(arrayOfInLineTables_m.at(i).get(), positions.at(i));
}

// ---- Widths -----------------------------------------------------------------

bool PFTextContent::widthsAreStale() const
{
    // Only the first element is asked whether it is dirty. A text with neither an element nor a
    // table is never stale.
    PFTextElement *first = elementOfContainerAtIndex(0);
    PFTableContent *table = containingTable();
    return (first && first->flowIsDirty()) || (table && surroundings().autoSizeStateChanged(table));
}

// True until an element puts its container ahead of the trailing one; up to then the whole text
// flows into the trailing container.
bool PFTextContent::laysOutAlone() const
{
    const QList<kit::TextContainer *> &chain = layoutManager_m->textContainers();
    return chain.size() == 1 && chain.first() == &*dummyTextContainer_m;
}

// Tells whether measuring here gives the same as maximumWidthOfTextAlone would: the text is
// active, no table floats in it, and it still lies unpadded in the trailing container alone.
bool PFTextContent::measuresAsAlone() const
{
    return isFlowActive_p() && !containsInLineTable() && laysOutAlone()
        && dummyTextContainer_m->lineFragmentPadding() == 0.0;
}

// Measures in a text system made for this call only, so it works without a content and disturbs no
// lines already laid. Its chain holds just the unpadded trailing container, which is what
// OwnTextMeasurer needs to measure by itself instead of passing the text on.
float PFTextContent::maximumWidthOfTextAlone(const kit::AttributedString &text)
{
    // The text system of a content, as initialiseTextSystem makes it.
    kit::TextStorage storage(text);
    kit::LayoutManager layoutManager;
    layoutManager.setTypesetter(PFTypesetter::sharedTypesetter());
    kit::TextContainer trailing(QSizeF(TrailingContainerWidth_k, TrailingContainerHeight_k));
    trailing.setLineFragmentPadding(0.0);
    storage.addLayoutManager(&layoutManager);
    layoutManager.addTextContainer(&trailing);
    const OwnTextMeasurer own(storage, layoutManager, trailing);
    const float width = PFTextServices(storage.attributedString(), &own).maxWidth();
    return std::max(width, 1.0f);
}

PFWidthFigure PFTextContent::maximumWidthFigure()
{
    // Only a width never measured is left pending: the kept one of an
    // edited text is measured again where it stands.
    const kit::AttributedString &text = textStorage_m->attributedString();
    if (!PFPendingWidth::mayWait() || maximumWidth_m != PFLayout::Unset_k || !measuresAsAlone()
        || text.containsAttachmentCharacter())
        return {maximumWidth_p(), nullptr};
    // Only the newest measurement is tracked, so the one before it must lose its back pointer
    // here; the destructor could no longer reach it.
    letPendingGo<PendingTextMaximum>(pendingMaximum_m);
    auto pending = std::make_shared<PendingTextMaximum>(this, text);
    pendingMaximum_m = pending;
    // The 0 is not a width: while a measurement is attached, the width has to come from that.
    return {0.0f, std::move(pending)};
}

// The content answers only if nothing has happened since the figure was handed out: still no width
// kept, the same text, no element or table in the way, nothing dirty. maximumWidth_p then fills
// the cache as well. In all other cases the copied text is measured alone, so the answer fits the
// text as it was, not as it is now.
float PFTextContent::maximumWidthOfTextAsItStood(const kit::AttributedString &text)
{
    if (maximumWidth_m == PFLayout::Unset_k && textStorage_m->attributedString() == text && measuresAsAlone()
        && !widthsAreStale())
        return maximumWidth_p();
    return maximumWidthOfTextAlone(text);
}

// Unlike maximumWidth_p, this returns a kept width without asking whether it is stale.
float PFTextContent::maximumWidthAsMeasured()
{
    return maximumWidth_m != PFLayout::Unset_k ? maximumWidth_m : maximumWidth_p();
}

// Works out either width through a reference to its cached member, so whatever is returned is also
// what is kept. An inactive text gets 0, a measured one at least 1. A kept width is used again
// unless the first element is dirty or the table's auto-size state has changed.
float PFTextContent::measuredWidth(bool maximum)
{
    float &cached = maximum ? maximumWidth_m : minimumWidth_m;
    if (!isFlowActive_p()) {
        cached = 0.0f;
        return cached;
    }
    const bool stale = widthsAreStale();
    if (cached != PFLayout::Unset_k && !stale)
        return cached;

    const kit::AttributedString &text = textStorage_m->attributedString();
    float width = 0.0f;
    if (maximum && cached == PFLayout::Unset_k && !stale && !laysOutAlone() && !containsInLineTable()) {
        // Never measured (its cell's table did not need it) and laid out
        // since, unedited: measured as it would have been before.
        width = maximumWidthOfTextAlone(text);
    } else if (maximum) {
        const OwnTextMeasurer own(*textStorage_m, *layoutManager_m, *dummyTextContainer_m);
        width = PFTextServices(text, &own).maxWidth();
        const float areaWidth = float(surroundings().contentAreaMax(layoutController_p()).width());
        // A text that already fills the content area by itself is not measured a second time with
        // its tables.
        if (width < areaWidth && containsInLineTable() && !text.isEmpty()) {
            // Each floated table stands on its anchor as a placeholder of its
            // own width, so it widens the line it stands on.
            kit::MutableAttributedString withTables(text);
            qsizetype inserted = 0;
            for (const PFTableContentRef &inLine : arrayOfInLineTables_m) {
                const int position = inLine->inLinePosition();
                if (position == PFLayout::UnsetIndex_k)
                    continue;
                // The columns are set before tableWidth is read below, so the placeholder takes
                // its width from them.
                surroundings().setStateOfColumnWidthReset(inLine.get(), 1);
                surroundings().setColumnWidth(inLine.get());
                std::shared_ptr<MQImageDataCell> cell = MQImageDataCell::imageCellForData(nullptr);
                cell->setWidth(surroundings().tableWidth(inLine.get()));
                cell->setHeight(14.0f);
                auto attachment = std::make_shared<kit::TextAttachment>();
                attachment->setAttachmentCell(cell);
                // Each placeholder already put in pushes the text after it along by one. With
                // anchors at 5 and 9 the first goes in at 5 and the second at 10. The clamp keeps
                // an anchor beyond the text at its end.
                const qsizetype at = std::clamp<qsizetype>(qsizetype(position) + inserted, 0, withTables.length());
                withTables.insert(kit::TextAttachment::attributedStringWithAttachment(attachment), at);
                ++inserted;
            }
            // OwnTextMeasurer is not passed here, since it answers only for the storage's exact
            // text and this one has placeholders in it.
            width = PFTextServices(withTables).maxWidth();
        }
    } else {
        // The widest word is kept for the first line (largestWordOfRange).
        if (largestWordKeptFor(text) == PFLayout::Unset_k) {
            largestWordText_m = text;
            largestWordOfText_m = PFTextServices(text).largestWord();
        }
        width = PFTextServices::minWidthForLargestWord(largestWordOfText_m);
        // A table cannot be broken like a line, so the widest need wins: a table that needs 120
        // raises a text minimum of 50 to 120.
        for (const PFTableContentRef &inLine : arrayOfInLineTables_m)
            width = std::max(width, inLine->minimumWidth_p());
    }
    width = std::max(width, 1.0f);
    cached = width;
    return cached;
}

// Only a request for the whole text uses the kept word; a part is cut out and measured each time.
// The word is stored together with the text it was measured from, so that it can be matched
// against the text later.
float PFTextContent::largestWordOfRange(kit::Range characters)
{
    const kit::AttributedString &text = textStorage_m->attributedString();
    const bool whole = characters.location == 0 && characters.length == text.length();
    if (!whole)
        return PFTextServices(text.attributedSubstring(characters)).largestWord();
    if (largestWordKeptFor(text) == PFLayout::Unset_k) {
        // (Kept for the minimum width, when it is worked out.)
        largestWordText_m = text;
        largestWordOfText_m = PFTextServices(text).largestWord();
    }
    return largestWordOfText_m;
}

// largestWord may be null. Otherwise it receives the widest word as measured, before that is
// turned into a width and raised to at least 1.
float PFTextContent::minimumWidthOfText(const kit::AttributedString &text, float *largestWord)
{
    const float largest = PFTextServices(text).largestWord();
    if (largestWord)
        *largestWord = largest;
    return std::max(PFTextServices::minWidthForLargestWord(largest), 1.0f);
}

PFMinimumFigure PFTextContent::minimumWidthFigure()
{
    // Only a minimum never measured is left pending, of a text whose
    // minimum is its widest word's.
    if (!PFPendingWidth::mayWait() || minimumWidth_m != PFLayout::Unset_k || !isFlowActive_p()
        || containsInLineTable())
        return PFMinimumFigure::of(minimumWidth_p());
    const kit::AttributedString &text = textStorage_m->attributedString();
    // With the widest word at hand the minimum costs next to nothing, so there is no point in
    // leaving it pending.
    const float kept = largestWordKeptFor(text);
    if (kept != PFLayout::Unset_k)
        return PFMinimumFigure::of(minimumWidth_p());
    qreal advances = 0.0;
    const float bound = PFTextServices::largestWordUpperBound(text, &advances);
    // A text that may set on one line of the page is measured now: its
    // first line, which the display lays, is mostly the whole text and
    // asks for its widest word anyway, and measuring it among the others
    // costs less than alone in the middle of the display. Longer texts,
    // whose minimum seldom counts, are left pending.
    if (bound < 0.0f || advances < qreal(surroundings().contentAreaMax(layoutController_p()).width()))
        return PFMinimumFigure::of(minimumWidth_p());
    letPendingGo<PendingTextMinimum>(pendingMinimum_m);
    auto pending = std::make_shared<PendingTextMinimum>(this, text);
    pendingMinimum_m = pending;
    // Lets minimumWidthAsMeasured tell a minimum that was put off from one that nobody asked for.
    minimumLeftPending_m = true;
    // The last two numbers bracket the width still to come: it is at least 1, the floor
    // minimumWidthOfText applies, and at most the width made from the upper bound of the widest
    // word.
    return {std::move(pending), 0.0f, 0.0f, 1.0f, std::max(PFTextServices::minWidthForLargestWord(bound), 1.0f)};
}

// PendingTextMinimum calls this with its result. A minimum already kept is not overwritten, and a
// result for a text that has been edited since is dropped, because it says nothing about the
// present one.
void PFTextContent::keepMinimumWorkedOut(const kit::AttributedString &text, float minimum, float largestWord)
{
    if (minimumWidth_m != PFLayout::Unset_k || !(textStorage_m->attributedString() == text))
        return;
    minimumWidth_m = minimum;
    largestWordText_m = text;
    largestWordOfText_m = largestWord;
}

// Gives back the unset value when no minimum was ever asked for, so that archiving does not force
// the measurement. For one left pending, value() can fill minimumWidth_m by way of
// keepMinimumWorkedOut. The direct measurement covers a pending object that is gone or that held
// another text.
float PFTextContent::minimumWidthAsMeasured()
{
    if (minimumWidth_m != PFLayout::Unset_k || !minimumLeftPending_m)
        return minimumWidth_m;
    if (const std::shared_ptr<PFPendingWidth> pending = pendingMinimum_m.lock())
        pending->value();
    if (minimumWidth_m == PFLayout::Unset_k)
        minimumWidth_m = minimumWidthOfText(textStorage_m->attributedString());
    return minimumWidth_m;
}

float PFTextContent::maximumWidth_p()
{
    return measuredWidth(true);
}

float PFTextContent::minimumWidth_p()
{
    return measuredWidth(false);
}

// ---- Content ------------------------------------------------------------------

std::unique_ptr<Content> PFTextContent::copyContent() const
{
    // The copy starts without a container and with unset widths, so it is measured when first
    // asked.
    auto content = std::make_unique<PFTextContent>(textStorage_m->attributedString(), nullptr);
    for (const PFTableContentRef &table : arrayOfInLineTables_m) {
        PFTableContentRef copy = table->copyTable();
        if (!copy)
            continue;
        // Anchor, display state, alignment and the full-width flag are carried over one by one. A
        // table that gives no copy is left out.
        copy->setInLinePosition(table->inLinePosition());
        copy->setInLineTableDisplayState(table->inLineTableDisplayState());
        copy->setAlignment(table->alignment());
        copy->setContentIsFullDisplayWidth(table->contentIsFullDisplayWidth());
        content->arrayOfInLineTables_m.append(copy);
    }
    return content;
}

std::shared_ptr<PFTextContent> PFTextContent::copy() const
{
    std::unique_ptr<Content> content = copyContent();
    return std::shared_ptr<PFTextContent>(static_cast<PFTextContent *>(content.release()));
}

QList<PFTextElement *> PFTextContent::flattenElementsIncludingInactive_p(bool includeInactive)
{
    QList<PFTextElement *> flattened;
    appendElementsIncludingInactive(includeInactive, flattened);
    return flattened;
}

// This is not a pure read: it clears the dirty flag of the elements it passes, so widthsAreStale
// and isFlowDirty_p can answer differently afterwards. Anything that depends on those flags has to
// ask before the walk.
void PFTextContent::appendElementsIncludingInactive(bool includeInactive, QList<PFTextElement *> &flattened)
{
    if (!includeInactive && !isFlowActive_p())
        return;

    // The chain's elements in order. The walk runs over every text of a
    // table once its display is done, when little of it is still in the
    // cache: a text hosting one element (nearly every one) answers it from
    // the element, without reading the layout manager's chain (every
    // container of the chain but the trailing one is that of an element the
    // text hosts: addTextElementToLayout is the only way in); others read
    // the chain in place (a copy of the list writes its count) and pass
    // over the trailing container, which has no element, without reading it.
    PFTextElement *sole = nullptr;
    const QList<kit::TextContainer *> *containers = nullptr;
    if (elements_m.size() == 1) {
        PFTextElement *only = elements_m.front();
        const kit::TextContainer *container = only->textContainer();
        // An element whose container is not in this layout manager is passed over, as the walk
        // along the chain would not find it either.
        if (container && container->layoutManager() == layoutManager())
            sole = only;
    } else if (elements_m.size() > 1) {
        containers = chain_m;
    }
    qsizetype nextContainer = 0;
    const auto nextElement = [&]() -> PFTextElement * {
        if (!containers)
            return std::exchange(sole, nullptr);
        const kit::TextContainer *trailing = dummyTextContainer();
        while (nextContainer < containers->size()) {
            const kit::TextContainer *container = containers->at(nextContainer++);
            if (container == trailing)
                continue;
            if (PFTextElement *view = PFTextElement::textElement(container))
                return view;
        }
        return nullptr;
    };
    qsizetype nextTable = 0;
    PFTextElement *element = nullptr;
    kit::Range range;
    PFTableContent *table = nullptr;
    int position = 0;
    // Each turn holds at most one element and one table and lets go of one of them. The table goes
    // first if its anchor lies in the element's range or no element is left. With elements
    // covering 0 to 100 and 100 to 200 and an anchor at 120, the order is first element, table,
    // second element.
    for (;;) {
        if (!element) {
            if ((element = nextElement())) {
                element->flowSetDirty(false);
                range = element->textRange();
            }
        }
        if (!table && nextTable < arrayOfInLineTables_m.size()) {
            table = arrayOfInLineTables_m.at(nextTable++).get();
            position = table->inLinePosition();
        }
        // As an unsigned number a negative anchor becomes very large and lies in no ordinary
        // range, so its table comes after the elements. So does a table anchored at the very end
        // of the text, because the end of a range is exclusive.
        const auto unsignedPosition = quint32(position);
        if (table && (!element || (unsignedPosition >= quint32(range.location) && unsignedPosition < quint32(range.end())))) {
            flattened += table->flattenElementsIncludingInactive_p(includeInactive);
            table = nullptr;
        } else if (element) {
            // Elements without height are listed only when inactive ones are wanted.
            if (includeInactive || element->elementFrame().height() > 0)
                flattened.append(element);
            element = nullptr;
        } else {
            break;
        }
    }
}

PFTableContent *PFTextContent::containingTable_p() const
{
    return containingTable();
}

int PFTextContent::numberOfElements_p() const
{
    // The trailing container is in the chain but has no element, so it is not counted.
    return int(std::max<qsizetype>(numberOfContainers() - 1, 0));
}

bool PFTextContent::isElementFirstElement_p(const Element *element) const
{
    const auto *view = dynamic_cast<const PFTextElement *>(element);
    PFTextElement *first = elementOfContainerAtIndex(0);
    return view && first && view == first;
}

bool PFTextContent::isElementLastElement_p(const Element *element) const
{
    const auto *view = dynamic_cast<const PFTextElement *>(element);
    PFTextElement *last = lastTextElement();
    return view && last && view == last;
}

Element *PFTextContent::firstElementPlaced_p() const
{
    // A table anchored at 0 stands before the first character, so its first element comes ahead of
    // the text's own.
    for (const PFTableContentRef &table : arrayOfInLineTables_m) {
        if (table->inLinePosition() == 0)
            return table->firstElementPlaced_p();
    }
    return elementOfContainerAtIndex(0);
}

bool PFTextContent::isFlowActive_p() const
{
    // A text without elements counts as active, which lets it be measured before it is laid out.
    // After that the first element decides; if it is inactive, an active table that still has its
    // anchor keeps the text active.
    PFTextElement *first = elementOfContainerAtIndex(0);
    if (!first)
        return true;
    if (first->flowIsActive())
        return true;
    for (const PFTableContentRef &table : arrayOfInLineTables_m) {
        if (table->inLinePosition() != PFLayout::UnsetIndex_k && table->isFlowActive_p())
            return true;
    }
    return false;
}

void PFTextContent::setFlowActive_p(bool)
{
    // The activity of text lives in its text views.
}

bool PFTextContent::isFlowDirty_p() const
{
    return firstTextElementWhere([](const PFTextElement *element) { return element->flowIsDirty(); }) != nullptr;
}

PFTextElement *PFTextContent::firstActiveTextElement_p()
{
    if (!isFlowActive_p())
        return nullptr;
    return firstTextElementWhere([](PFTextElement *element) { return element->elementFrame().height() != 0.0; });
}

PFTextElement *PFTextContent::lastActiveTextElement_p()
{
    return lastTextElement();
}

void PFTextContent::setContainer_p(Container *container)
{
    container_m = container;
    // Handed on to the tables listed now; setArrayOfInLineTables does not pass the container to
    // tables that come later.
    for (const PFTableContentRef &table : arrayOfInLineTables_m)
        table->setContainer_p(container);
}

void PFTextContent::removeInactiveContent_p()
{
    // Runs backwards, because removing an entry shifts only those after it, which have been looked
    // at already.
    for (qsizetype i = arrayOfInLineTables_m.size() - 1; i >= 0; --i) {
        if (arrayOfInLineTables_m.at(i)->inLineTableDisplayState() == 1)
            arrayOfInLineTables_m.removeAt(i);
    }
}

int PFTextContent::lengthOfContent_p() const
{
    // Summed in 64 bits and cut to the largest int at the end, so nested tables cannot make the
    // total wrap round.
    qint64 length = textStorage_m->length();
    for (const PFTableContentRef &table : arrayOfInLineTables_m) {
        if (table->inLinePosition() != PFLayout::UnsetIndex_k)
            length += table->lengthOfContent_p();
    }
    return int(std::min<qint64>(length, std::numeric_limits<int>::max()));
}

PFLayoutController *PFTextContent::layoutController_p() const
{
    // A text outside a table has no controller, and the width code passes that null on to
    // contentAreaMax.
    PFTableContent *table = containingTable();
    return table ? table->layoutController_p() : nullptr;
}

void PFTextContent::removeContentFromDisplay_p()
{
    noteFlowChanged();
    // textElements() builds a list of its own, so the loop does not depend on the chain staying as
    // it is.
    for (PFTextElement *element : textElements())
        element->removeFromSuperview();
}

QString PFTextContent::contentString_p() const
{
    QString string = textStorage_m->string();
    for (const PFTableContentRef &table : arrayOfInLineTables_m)
        string += table->contentString_p();
    return string;
}

// Looks in the text first and then in its tables, in list order. instance counts from 0, so the
// wanted match is reached when the count is instance + 1. Any other result is the number of
// matches found in all, and range then points at no wanted match. An inactive text counts none.
int PFTextContent::findString_p(const QString &term, int instance, bool caseSensitive, kit::Range *range,
                                PFTextElement **firstTextElement)
{
    if (!isFlowActive_p())
        return 0;
    const QString &text = textStorage_m->string();
    const Qt::CaseSensitivity sensitivity = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    int count = 0;
    qsizetype from = 0;
    // An empty term is found nowhere.
    while (!term.isEmpty() && from < text.length()) {
        const qsizetype found = text.indexOf(term, from, sensitivity);
        if (range)
            *range = found < 0 ? kit::Range(kit::NotFound, 0) : kit::Range(found, term.length());
        if (found < 0)
            break;
        ++count;
        if (count == instance + 1) {
            if (firstTextElement)
                *firstTextElement = firstActiveTextElement_p();
            return count;
        }
        // The search goes on behind the match, so matches do not overlap: "aa" is found twice in
        // "aaaa", at 0 and 2.
        from = found + term.length();
    }
    for (const PFTableContentRef &table : arrayOfInLineTables_m) {
        // The table is asked for what is still missing. If instance is 3 and the text had 2
        // matches, the table looks for its own instance 1 and returns 2 when it finds it, which
        // makes the 4 tested below.
        count += table->findString_p(term, instance - count, caseSensitive, range, firstTextElement);
        if (count == instance + 1)
            return count;
    }
    return count;
}

QString PFTextContent::description() const
{
    const QString text = textStorage_m->string();
    const QString shown = text.length() > 50 ? QStringLiteral("%1%2").arg(text.left(50), QStringLiteral(" ..."))
                                             : text;
    QStringList tables;
    for (const PFTableContentRef &table : arrayOfInLineTables_m)
        tables.append(table->description());
    // The text and the table descriptions go in last and in a single arg call, so a "%1" that
    // happens to stand in the text is not taken for a place to fill.
    return QStringLiteral("<PFTextContent:%1>, activeState:%2, textLength:%3, number of TextContainers:%4, "
                          "string:%5\narrayOfInLineTables: (%6)")
        .arg(QStringLiteral("0x%1").arg(quintptr(this), 0, 16))
        .arg(int(isFlowActive_p()))
        .arg(text.length())
        .arg(numberOfContainers())
        .arg(shown, tables.join(QStringLiteral(",\n")));
}

// ---- Archive --------------------------------------------------------------------

QString PFTextContent::archiveClassName() const
{
    return QStringLiteral("PFTextContent");
}

void PFTextContent::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    // An inactive text writes no keys at all; decodeWithCoder takes a missing text as an empty
    // one.
    if (!isFlowActive_p())
        return;
    coder.encodeObject(kit::archivableTextValue(QVariant::fromValue(textStorage_m->attributedString())),
                       textStorageKey);
    // A width never measured is measured for the archive.
    coder.encodeFloat(const_cast<PFTextContent *>(this)->maximumWidthAsMeasured(), maximumWidthKey);
    coder.encodeFloat(const_cast<PFTextContent *>(this)->minimumWidthAsMeasured(), minimumWidthKey);
    QVariantList tables;
    for (const PFTableContentRef &table : arrayOfInLineTables_m)
        tables.append(PFContentArchive::archiveValueForContent(table));
    coder.encodeObject(tables, inLineTablesKey);
}

bool PFTextContent::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    // Stands on the stack of objects being decoded under the address the
    // unarchiver hands out, so that an archive that puts this content
    // inside one of its own in-line tables is refused.
    PFContentArchive::DecodingSt decoding(static_cast<const kit::Archivable *>(this), false);
    const QVariant storage = coder.decodeObjectForKey(textStorageKey);
    kit::AttributedString text;
    if (storage.isValid()) {
        if (!storage.canConvert<kit::AttributedString>()) {
            coder.failWithError(QStringLiteral("PFTextContent: \"textStorage\" is not an attributed string"));
            return false;
        }
        text = storage.value<kit::AttributedString>();
    }
    // This has to come before the widths and tables are read, because it resets both. It also
    // means that a failure further down leaves the content with its text but without tables.
    initialiseTextSystem(text);
    maximumWidth_m = storedWidth(coder.decodeFloatForKey(maximumWidthKey));
    minimumWidth_m = storedWidth(coder.decodeFloatForKey(minimumWidthKey));

    const QVariant tablesValue = coder.decodeObjectForKey(inLineTablesKey);
    // The exact type is tested because toList() would turn a value of another type into an empty
    // or converted list without a word.
    if (tablesValue.isValid() && tablesValue.metaType() != QMetaType::fromType<QVariantList>()) {
        coder.failWithError(QStringLiteral("PFTextContent: \"arrayOfInLineTables\" is not a list"));
        return false;
    }
    // Gathered in a local list and taken over only when every entry has passed.
    QList<PFTableContentRef> tables;
    const qsizetype length = text.length();
    for (const QVariant &value : tablesValue.toList()) {
        QString error;
        std::shared_ptr<Content> content = PFContentArchive::contentFromArchiveValue(value, &error);
        // Null both when the entry could not be decoded and when it is content of another kind, so
        // one test covers the two.
        PFTableContentRef table = std::dynamic_pointer_cast<PFTableContent>(content);
        if (!table) {
            coder.failWithError(QStringLiteral("PFTextContent: an in-line table is not a table (%1)").arg(error));
            return false;
        }
        // A table still being decoded holds this content; one listed twice
        // would be laid out twice.
        if (PFContentArchive::isBeingDecoded(static_cast<const kit::Archivable *>(table.get()))
            || tables.contains(table)) {
            coder.failWithError(QStringLiteral("PFTextContent: an in-line table holds the text or stands twice"));
            return false;
        }
        // Anchors from a file are clamped into the text; a deleted anchor
        // keeps its mark.
        const int position = table->inLinePosition();
        if (position != PFLayout::UnsetIndex_k)
            table->setInLinePosition(int(std::clamp<qsizetype>(position, 0, length)));
        tables.append(table);
    }
    arrayOfInLineTables_m = tables;
    return true;
}

void PFTextContent::registerArchiveClass()
{
    // The static runs its initialiser once, so the call at load time and the later ones from
    // textContentFromArchive register the class a single time.
    static const bool once = [] {
        kit::KeyedUnarchiver::registerClass(QStringLiteral("PFTextContent"),
                                            [] { return std::make_shared<PFTextContent>(); });
        return true;
    }();
    (void)once;
}

std::shared_ptr<PFTextContent> PFTextContent::textContentFromArchive(const QByteArray &data, QString *error)
{
    registerArchiveClass();
    QString reason;
    const QVariant root = kit::KeyedUnarchiver::unarchiveObjectWithData(data, &reason);
    auto content = std::dynamic_pointer_cast<PFTextContent>(kit::archivableFromVariant(root));
    // A reported error counts even if an object came out, so a partly read content is never
    // returned. On success error is left as it was.
    if (!reason.isEmpty() || !content) {
        if (error)
            *error = reason.isEmpty() ? QStringLiteral("the archive holds no text content") : reason;
        return nullptr;
    }
    return content;
}

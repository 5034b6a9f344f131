// The text flow of a text content across pages: how many elements it uses,
// how its text is divided among them, what decides each element's size,
// where its in-line tables go, and the height of its first line for row
// alignment.

#include "layout/text/PFTextContent.h"

#include "kit/core/FlatHashTable.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "layout/table/PFTableContent.h"
#include "layout/text/PFTextContentSurroundings.h"
#include "layout/text/PFTextElement.h"
#include "layout/text/PFTextServices.h"

#include <QDebug>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// A container as tall as any text can get, for the element that takes the
// rest of a text that would not go anywhere else.
constexpr qreal OverflowHeight_k = 10000000.0;

// The first lines of texts laid alone in their trailing container, as the
// row's first-line query finds them: a text's first line there is set by
// its characters and attributes and by the container's width and padding
// alone (the line starts the text, at the top of the only container, with
// the shared typesetter, which changes only lines of lone attachments:
// texts holding an attachment, whose cell may change size under the same
// text, are not kept). The same navigation link, heading or label on every
// page is laid once: the others answer without laying their first line,
// which would also break the one-line layout of their width pass at a
// width they are then not poured at (a nested table is asked before its
// column widths are set, at its cell's minimum width).
//
// Texts are told apart by their characters and their runs, each run by
// its dictionary's identity: texts made in bulk share equal dictionaries
// (AttributedString::shareEqualAttributes), and comparing dictionaries
// value by value costs more than laying a short line. (Texts equal but for
// dictionaries of their own are laid each; the same link text to another
// address is another text.)

// A text as the look-up reads it: its characters and its runs'
// dictionaries where the text keeps them, neither copied (a copy writes the
// count of each, a miss of its own for a dictionary not met lately).
struct FirstLineProbe
{
    const QString *string = nullptr;
    QVarLengthArray<std::pair<qsizetype, const QVariantMap *>, 4> runs;
    qreal width = 0.0;
    qreal padding = 0.0;
    size_t hash = 0;

    // The pointers stand while `text` stays unchanged.
    FirstLineProbe(const kit::AttributedString &text, qreal lineWidth, qreal linePadding)
        : string(&text.string()), width(lineWidth), padding(linePadding)
    {
        hash = qHashMulti(0, *string, width, padding);
        text.enumerateAttributes(kit::Range(0, string->length()),
                                 [this](const QVariantMap &attributes, kit::Range run, bool *) {
                                     // (A dictionary's first value stands where the
                                     // dictionary's data does, which its copies share.)
                                     const quintptr identity =
                                         attributes.isEmpty() ? 0 : quintptr(&*attributes.constBegin());
                                     hash = qHashMulti(hash, run.location, identity);
                                     runs.append({run.location, &attributes});
                                 });
    }
};

// A text as the table keeps it: its own copies of the characters and of
// the dictionaries, which keep the dictionaries' identities from being
// taken by others while the entry stands.
struct FirstLineKey
{
    QString string;
    QVarLengthArray<std::pair<qsizetype, QVariantMap>, 4> runs;
    qreal width = 0.0;
    qreal padding = 0.0;

    explicit FirstLineKey(const FirstLineProbe &probe)
        : string(*probe.string), width(probe.width), padding(probe.padding)
    {
        runs.reserve(probe.runs.size());
        for (const auto &[start, attributes] : probe.runs)
            runs.append({start, *attributes});
    }
    bool matches(const FirstLineProbe &probe) const
    {
        if (width != probe.width || padding != probe.padding || runs.size() != probe.runs.size()
            || string != *probe.string)
            return false;
        for (qsizetype i = 0; i < runs.size(); ++i) {
            if (runs[i].first != probe.runs[i].first || !runs[i].second.isSharedWith(*probe.runs[i].second))
                return false;
        }
        return true;
    }
};

// The line's height and the widest word of its characters, rounded up.
struct FirstLine
{
    float height = 0.0f;
    float minimumWidth = 0.0f;
};

// Bounds the memory the answers take; the rendering of a few hundred pages
// asks far fewer.
constexpr size_t MaximumFirstLines_k = 1 << 16;

using FirstLines = kit::FlatHashTable<std::pair<FirstLineKey, FirstLine>>;

FirstLines &firstLines()
{
    thread_local FirstLines lines;
    return lines;
}

} // namespace

void PFTextContent::clearFirstLineCache()
{
    firstLines().clear();
}

void PFTextContent::displayContent_p()
{
    PFTextContentSurroundings &s = surroundings();
    resetAllTextElements();
    // Placements in a row that took no character and placed no float: a
    // cell that never offers room enough (a line taller than any page) would
    // otherwise make pages for ever. A float placed at its anchor cuts the
    // element before the anchor's line, so the element holds nothing and the
    // text goes on beside the float: that placement made progress.
    int emptyPlacements = 0;
    for (;;) {
        PFTextElement *element = getTextElement();
        const bool placeholder = !element->textContainer()->layoutManager();
        addTextElementToLayout(element);
        if (placeholder)
            widenPlaceholderForFirstUnlaidLine(element);
        const float height = minimumHeightOfElementForDisplay();

        if (height == PFLayout::NothingToDisplay_k) {
            indexOfUnlaidText_m = PFLayout::NotFound_k;
            heightOFirstUnlaidLine_m = PFLayout::HeightNotComputed_k;
            element->setActive(true);
            element->flowSetDirty(false);
            break;
        }
        if (height == 0.0f && (indexOfUnlaidText_m == PFLayout::AllTextPlaced_k || areThereActiveTextElements())) {
            // Nothing is left to place: the element just taken is not
            // needed. It goes with the stale ones in the clean-up, which also
            // fits the last element and places the floats still waiting.
            // (A first line of height 0, which a row may ask for, is placed.)
            indexOfUnlaidText_m = PFLayout::NotFound_k;
            heightOFirstUnlaidLine_m = PFLayout::HeightNotComputed_k;
            element->setActive(false);
            element->flowSetDirty(false);
            element->setHeight_p(0.0f);
            break;
        }

        const bool overflow = emptyPlacements >= 2;
        if (container_m)
            container_m->displayElement_p(element, QSizeF(minimumWidthForFirstUnlaidLine_m, height));

        if (overflow) {
            // The rest goes into this one element, as tall as it needs.
            const QRectF frame = element->elementFrame();
            element->setElementFrame_p(QRectF(frame.x(), frame.y(), frame.width(), OverflowHeight_k));
            float used = PFLayout::Unset_k;
            if (!element->elementFitsContent_p(&used))
                element->setHeightToOptimum();
            if (!toldOfNoRoom_m) {
                toldOfNoRoom_m = true;
                qWarning().noquote() << QStringLiteral("text content %1: the cell offers no room for the text from "
                                                       "character %2 on; it goes into one element of height %3")
                                            .arg(QStringLiteral("0x%1").arg(quintptr(this), 0, 16))
                                            .arg(element->textRange().location)
                                            .arg(double(element->elementFrame().height()));
            }
        } else {
            const QRectF frame = element->elementFrame();
            if (frame.height() <= height && element->addintionalHeightAvailable_p() + frame.height() > height)
                element->setElementFrame_p(QRectF(frame.x(), frame.y(), frame.width(), height));
            if (container_m && container_m->maximumContentWidth_p() != float(element->elementFrame().width()))
                adjustTextElementToEndOfLine(element);
        }

        indexOfUnlaidText_m = PFLayout::NotFound_k;
        heightOFirstUnlaidLine_m = PFLayout::HeightNotComputed_k;
        element->setActive(true);
        element->flowSetDirty(false);

        const qsizetype floatsBefore = inLineTablesPlaced_m;
        const bool done = allTextPlaced();
        const qsizetype placed = element->textRange().length;
        const bool progress = placed > 0 || inLineTablesPlaced_m > floatsBefore;
        s.addToTotalTextLaid(int(std::min<qsizetype>(placed, std::numeric_limits<int>::max())));
        // (An overflow element that a float then cut holds none of the rest:
        // the text goes on in the next element.)
        if (done || (overflow && !progress))
            break;
        emptyPlacements = progress ? 0 : emptyPlacements + 1;
    }
    cleanLayoutManager();
    if (isFlowActive_p())
        layoutInLineTablesAfterLastCharLaid();
}

void PFTextContent::resetAllTextElements()
{
    // (The flow taken of the elements stays right: it holds the chain's
    // elements whatever their state, and the reset keeps the chain.)
    PFTextContentSurroundings &s = surroundings();
    if (indexOfUnlaidText_m == PFLayout::NotFound_k || heightOFirstUnlaidLine_m == PFLayout::HeightNotComputed_k) {
        indexOfUnlaidText_m = PFLayout::NotFound_k;
        heightOFirstUnlaidLine_m = PFLayout::HeightNotComputed_k;
        indexOfLastInLineTablePlaced_m = PFLayout::UnsetIndex_k;
        inLineTablesPlaced_m = 0;
        float pageHeight = PFLayout::Unset_k;
        forEachTextElement([&](PFTextElement *element) {
            if (pageHeight == PFLayout::Unset_k)
                pageHeight = float(s.contentAreaMax(layoutController_p()).height()) + 20.0f;
            element->setActive(false);
            element->setAdditionalHeightAvailable_p(0.0f);
            element->setHeight_p(pageHeight);
            element->clearRangeSettings();
        });
        const float width = container_m ? container_m->displayWidth_p() : PFLayout::Unset_k;
        dummyTextContainer_m->setSize(QSizeF(width, TrailingContainerHeight_k));
    }
    // (Walked as a const list: the list of a text without in-line tables
    // holds no data, and a non-const walk detaches it, a trip through the
    // list's reallocation at every reset.)
    for (const PFTableContentRef &table : std::as_const(arrayOfInLineTables_m))
        table->removeContentFromDisplay_p();
}

PFTextElement *PFTextContent::getTextElement()
{
    if (PFTextElement *idle = firstTextElementWhere([](const PFTextElement *element) { return !element->active(); })) {
        if (idle->flowIsDirty())
            idle->clearRangeSettings();
        return idle;
    }
    PFTextElement *element = PFTextElement::makePFTextElement();
    // (A new element draws no frame: most layouts show none.)
    if (surroundings().framesVisible(layoutController_p()))
        element->setFrameVisible(true);
    element->setHostTextContent(this);
    elements_m.append(element);
    return element;
}

void PFTextContent::addTextElementToLayout(PFTextElement *element)
{
    if (!element || element->textContainer()->layoutManager())
        return;
    noteFlowChanged();
    layoutManager_m->insertTextContainer(element->textContainer(), numberOfContainers() - 1);
    // The content's elements are those it hosts (see elements_m).
    if (element->hostTextContent() != this) {
        if (PFTextContent *previous = element->hostTextContent())
            previous->forgetElement(element);
        element->setHostTextContent(this);
        elements_m.append(element);
    }
}

float PFTextContent::trailingContainerWidth()
{
    float width = container_m ? container_m->displayWidth_p() : PFLayout::Unset_k;
    if (width == PFLayout::Unset_k && container_m)
        width = surroundings().minimumWidth(container_m);
    return width;
}

void PFTextContent::widenPlaceholderForFirstUnlaidLine(PFTextElement *element)
{
    // The line minimumHeightOfElementForDisplay asks for is laid in the new
    // element's container first, whose height of 1 holds no line a point or
    // more tall: the line moves on to the trailing container and is broken
    // again there. A container as wide as the trailing one breaks it once,
    // at the width the text goes on at, and the pour finds it broken at that
    // width. (A line under a point tall stays in the element, now broken at
    // the trailing container's width rather than at the placeholder's.)
    // Where the trailing container is narrower than the placeholder, the
    // placeholder stays: a line broken at two widths keeps the taller height
    // of both, and the one at the placeholder's width may be the taller.
    if (heightOFirstUnlaidLine_m != PFLayout::HeightNotComputed_k || !isFlowActive_p())
        return;
    kit::TextContainer *container = element->textContainer();
    const qreal width = qreal(trailingContainerWidth());
    if (width > container->width())
        container->setSize(QSizeF(width, container->height()));
}

float PFTextContent::minimumHeightOfElementForDisplay()
{
    PFTextContentSurroundings &s = surroundings();
    // The height the cell asks of its content, when it sets one that a page
    // can hold (0 or less otherwise); asked only where it counts.
    auto desiredHeight = [&] {
        if (!container_m)
            return PFLayout::Unset_k;
        const float desired = s.desiredContentHeight(container_m);
        // (Only a height above 0 counts: most cells set none.)
        if (!(desired > 0.0f))
            return desired;
        if (desired > float(s.contentAreaMax(layoutController_p()).height()) || s.heightType(container_m) != 1)
            return PFLayout::Unset_k;
        PFTableContent *table = containingTable();
        if (table && s.autoSizeColumnWidthState(table) == 1 && desired > 25.0f)
            return PFLayout::Unset_k;
        return desired;
    };

    // A cell asking a height of its only content gets at least that.
    auto finish = [&] {
        if (container_m && !areThereActiveTextElements() && s.numberOfContent(container_m) == 1) {
            const float desired = desiredHeight();
            if (desired > 0.0f && desired > heightOFirstUnlaidLine_m)
                heightOFirstUnlaidLine_m = desired;
        }
        return heightOFirstUnlaidLine_m;
    };

    dummyTextContainer_m->setSize(QSizeF(trailingContainerWidth(), TrailingContainerHeight_k));

    if (!isFlowActive_p())
        return PFLayout::NothingToDisplay_k;

    if (heightOFirstUnlaidLine_m == PFLayout::HeightNotComputed_k) {
        setIndexOfUnlaidText();
        const kit::AttributedString &text = textStorage_m->attributedString();
        if (text.isEmpty()) {
            heightOFirstUnlaidLine_m = container_m && desiredHeight() > 0.0f ? s.desiredHeight(container_m)
                                                                              : getHeightOfChar1(text);
            minimumWidthForFirstUnlaidLine_m = 0.0f;
            return heightOFirstUnlaidLine_m;
        }
        if (indexOfUnlaidText_m == PFLayout::AllTextPlaced_k || indexOfUnlaidText_m < 0
            || indexOfUnlaidText_m >= text.length()) {
            heightOFirstUnlaidLine_m = 0.0f;
        } else {
            // The text's first line, laid alone in the trailing container, is
            // kept for texts made of the same characters and attributes.
            const bool keep = indexOfUnlaidText_m == 0 && numberOfContainers() == 1
                && !text.containsAttachmentCharacter();
            std::optional<FirstLineProbe> key;
            if (keep) {
                key.emplace(text, dummyTextContainer_m->width(), dummyTextContainer_m->lineFragmentPadding());
                const auto *found = firstLines().find(key->hash, [&key](const std::pair<FirstLineKey, FirstLine> &entry) {
                    return entry.first.matches(*key);
                });
                if (found) {
                    heightOFirstUnlaidLine_m = found->second.height;
                    minimumWidthForFirstUnlaidLine_m = found->second.minimumWidth;
                    return finish();
                }
            }
            kit::Range lineGlyphs;
            const QRectF line = layoutManager_m->lineFragmentRectForGlyphAtIndex(indexOfUnlaidText_m, &lineGlyphs);
            heightOFirstUnlaidLine_m = float(line.height());
            const kit::Range characters = layoutManager_m->characterRangeForGlyphRange(lineGlyphs);
            if (characters.isNotFound()) {
                minimumWidthForFirstUnlaidLine_m = 0.0f;
            } else {
                minimumWidthForFirstUnlaidLine_m = std::ceil(largestWordOfRange(characters));
            }
            if (keep) {
                if (firstLines().size() >= MaximumFirstLines_k)
                    firstLines().clear();
                const size_t hash = key->hash;
                firstLines().insert(hash, {FirstLineKey(*key),
                                           FirstLine{heightOFirstUnlaidLine_m, minimumWidthForFirstUnlaidLine_m}});
            }
        }
    }
    return finish();
}

void PFTextContent::setIndexOfUnlaidText()
{
    if (indexOfUnlaidText_m != PFLayout::NotFound_k)
        return;
    if (!areThereActiveTextElements()) {
        indexOfUnlaidText_m = 0;
        return;
    }
    const qsizetype length = textStorage_m->length();
    const qsizetype count = numberOfContainers();
    for (qsizetype i = 0; i < count; ++i) {
        if (i == count - 1) {
            PFTextElement *before = elementOfContainerAtIndex(i - 1);
            const qsizetype end = before ? before->textRange().end() : length;
            indexOfUnlaidText_m = before && end < length ? int(end) : PFLayout::AllTextPlaced_k;
            return;
        }
        PFTextElement *element = elementOfContainerAtIndex(i);
        if (!element || element->active() || length == 0)
            continue;
        // An empty element with room means that the elements before it
        // hold the whole text, unless its room was too small for the next
        // line (a line taller than the element): that line is where the
        // unplaced text starts.
        const kit::Range range = element->textRange();
        if (range.length == 0 && element->elementFrame().height() != 0.0 && range.location >= length)
            indexOfUnlaidText_m = PFLayout::AllTextPlaced_k;
        else
            indexOfUnlaidText_m = int(std::clamp<qsizetype>(range.location, 0, length));
        return;
    }
    indexOfUnlaidText_m = PFLayout::AllTextPlaced_k;
}

void PFTextContent::adjustTextElementToEndOfLine(PFTextElement *element)
{
    if (!element)
        return;
    const float available = element->addintionalHeightAvailable_p();
    const qsizetype length = textStorage_m->length();
    if (available == 0.0f || length == 0) {
        if (element->textRange().end() == length) {
            float height = PFLayout::Unset_k;
            if (!element->elementFitsContent_p(&height))
                element->setHeightToOptimum();
        }
        return;
    }
    const QRectF frame = element->elementFrame();
    const kit::Range range = element->textRange();
    const qsizetype last = range.location + range.length - 1;
    if (last <= 0)
        return;
    kit::Range line;
    float y = element->heightOfElementtForGlyphAtIndex(last, &line);
    qsizetype next = line.end();
    bool extended = false;
    element->setHeight_p(float(frame.height()) + available);
    while (y < frame.height()) {
        if (next < length) {
            extended = true;
            kit::Range nextLine;
            y = element->heightOfElementtForGlyphAtIndex(next, &nextLine);
            if (nextLine.isNotFound() || nextLine.end() <= next)
                break;
            next = nextLine.end();
        } else {
            // The text ends inside the enlarged element.
            if (!element->elementFitsContent_p(&y))
                element->setHeightToOptimum();
            break;
        }
    }
    if (y - float(frame.height()) <= available && extended)
        element->setHeight_p(y);
}

bool PFTextContent::allTextPlaced()
{
    PFTextContentSurroundings &s = surroundings();
    const int length = int(textStorage_m->length());
    allContentLaid_m = false;
    setIndexOfUnlaidText();
    int index = indexOfUnlaidText_m;
    if (index == PFLayout::AllTextPlaced_k) {
        allContentLaid_m = true;
        index = length - 1;
    }
    const qsizetype listIndex = nextInLineTableIndexBeforeIndex(index);
    if (listIndex < 0)
        return allContentLaid_m;
    PFTableContent *table = arrayOfInLineTables_m.at(listIndex).get();

    const int position = table->inLinePosition();
    PFTextElement *last = lastActiveTextElementPlaced();

    s.setStateOfColumnWidthReset(table, 1);
    if (s.autoSizeColumnWidthState(table) == 1) {
        s.setTableAndContainingTablesAutoSizeState(table, 0);
        s.setTableAndContainingTablesToResetColumnWidths(table);
    }
    s.setColumnWidth(table);

    const QRectF virtualRect = last ? last->virtualRect_p() : QRectF();
    const float tableWidth = s.tableWidth(table);
    const float firstRow = s.heightOfContentAtTopOfRow(table, 1);
    const float room = (last ? last->addintionalHeightAvailable_p() : 0.0f) + float(virtualRect.height())
                       - heightOfLastElementatIndex(position);
    if (tableWidth > virtualRect.width() || room < firstRow) {
        // The table does not fit under the anchor's line in this element: it
        // goes where the cell finds room below it.
        if (last) {
            indexOfUnlaidText_m = PFLayout::NotFound_k;
            heightOFirstUnlaidLine_m = PFLayout::HeightNotComputed_k;
            adjustTextElementToEndOfLine(last);
        }
    } else {
        resetHeightOfLastElementToIndex(position);
        indexOfUnlaidText_m = std::min(position + 1, length - 1);
    }

    table->displayContent_p();
    indexOfLastInLineTablePlaced_m = position;
    inLineTablesPlaced_m = listIndex + 1;

    if (last && last->textRange().end() == length) {
        allContentLaid_m = true;
    } else {
        allContentLaid_m = false;
        setIndexOfUnlaidText();
    }
    return allContentLaid_m;
}

qsizetype PFTextContent::nextInLineTableIndexBeforeIndex(int index) const
{
    for (qsizetype i = inLineTablesPlaced_m; i < arrayOfInLineTables_m.size(); ++i) {
        const PFTableContentRef &table = arrayOfInLineTables_m.at(i);
        const int position = table->inLinePosition();
        if (position <= index && position != PFLayout::UnsetIndex_k && position >= indexOfLastInLineTablePlaced_m
            && table->isFlowActive_p())
            return i;
    }
    return -1;
}

PFTableContent *PFTextContent::getNextInLineTableBeforeIndex(int index) const
{
    const qsizetype i = nextInLineTableIndexBeforeIndex(index);
    return i < 0 ? nullptr : arrayOfInLineTables_m.at(i).get();
}

PFTableContent *PFTextContent::inLineTableAtIndex(int index) const
{
    return index >= 0 && index < arrayOfInLineTables_m.size() ? arrayOfInLineTables_m.at(index).get() : nullptr;
}

PFTextElement *PFTextContent::lastActiveTextElementPlaced() const
{
    for (qsizetype i = numberOfContainers() - 1; i >= 0; --i) {
        PFTextElement *element = elementOfContainerAtIndex(i);
        if (element && element->active())
            return element;
    }
    return nullptr;
}

float PFTextContent::heightOfLastElementatIndex(int glyphIndex)
{
    if (!isFlowActive_p())
        return 0.0f;
    PFTextElement *last = lastActiveTextElementPlaced();
    return last ? last->heightOfElementtForGlyphAtIndex(glyphIndex, nullptr) : 0.0f;
}

void PFTextContent::resetHeightOfLastElementToIndex(int glyphIndex)
{
    if (PFTextElement *last = lastActiveTextElementPlaced())
        last->setHeight_p(heightOfLastElementatIndex(glyphIndex));
}

void PFTextContent::cleanLayoutManager()
{
    PFTextContentSurroundings &s = surroundings();
    bool leftOver = false;
    forEachTextElement([&](PFTextElement *element) {
        element->flowSetDirty(false);
        leftOver = leftOver || !element->active();
    });
    if (leftOver) {
        noteFlowChanged();
        for (PFTextElement *element : textElements()) {
            if (!element->active()) {
                // Left over from a longer earlier layout.
                layoutManager_m->removeTextContainer(element->textContainer());
                element->removeFromSuperview();
            }
        }
    }

    PFTextElement *last = lastTextElement();
    float height = PFLayout::Unset_k;
    const bool active = isFlowActive_p();
    if (active && textStorage_m->length() == 0) {
        PFTableContent *table = containingTable();
        float desired = container_m ? s.desiredContentHeight(container_m) : PFLayout::Unset_k;
        if (table && s.autoSizeColumnWidthState(table) == 1 && desired > 25.0f)
            desired = PFLayout::Unset_k;
        height = std::min(PFTextElement::getHeightOfChar1(textStorage_m->attributedString()), desired);
        if (height > float(s.contentAreaMax(layoutController_p()).height()))
            height = PFLayout::Unset_k;
    }
    if (last) {
        if (!active)
            last->setHeight_p(0.0f);
        else if (!last->elementFitsContent_p(&height))
            last->setHeightToOptimum();
    }
    allContentLaid_m = true;
    // (The heights set above leave the activity as it was.)
    savedFlowActiveState_m = active;
}

PFTextElement *PFTextContent::lastTextElement() const
{
    return elementOfContainerAtIndex(numberOfContainers() - 2);
}

void PFTextContent::layoutInLineTablesAfterLastCharLaid()
{
    PFTextContentSurroundings &s = surroundings();
    PFTableContent *containing = containingTable();
    const bool empty = containing && s.autoSizeColumnWidthState(containing) != 0 && textStorage_m->length() == 0;
    const QList<PFTableContentRef> tables = arrayOfInLineTables_m;
    for (qsizetype i = inLineTablesPlaced_m; i < tables.size(); ++i) {
        const PFTableContentRef &table = tables.at(i);
        const int position = table->inLinePosition();
        // Once one is placed, a table anchored before it, or whose anchor
        // was deleted, stays off the display.
        if (indexOfLastInLineTablePlaced_m != PFLayout::UnsetIndex_k && position < indexOfLastInLineTablePlaced_m)
            continue;
        const int state = empty ? 1 : 0;
        if (s.autoSizeColumnWidthState(table.get()) != state) {
            s.setStateOfColumnWidthReset(table.get(), 1);
            s.setTableAndContainingTablesAutoSizeState(table.get(), state);
            s.setTableAndContainingTablesToResetColumnWidths(table.get());
        }
        s.setColumnWidth(table.get());
        table->displayContent_p();
        indexOfLastInLineTablePlaced_m = position;
        inLineTablesPlaced_m = i + 1;
    }
}

bool PFTextContent::areThereActiveTextElements() const
{
    return firstTextElementWhere([](const PFTextElement *element) { return element->active(); }) != nullptr;
}

int PFTextContent::numberOfActiveTextElements() const
{
    int active = 0;
    forEachTextElement([&](const PFTextElement *element) { active += element->active() ? 1 : 0; });
    return active;
}

float PFTextContent::heightOfLineOne_p()
{
    resetAllTextElements();
    return minimumHeightOfElementForDisplay();
}

void PFTextContent::setMinimumHeightForDisplay_p(float height)
{
    heightOFirstUnlaidLine_m = height;
}

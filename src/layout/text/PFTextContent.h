#pragma once

// One run of a table cell's text in the layout: the attributed text between
// two block tables of the cell (or the whole text of a cell without tables),
// with the nested tables that float beside it, its in-line tables.
//
// The content owns the text system that lays the text out: one text
// storage, one layout manager using the shared PFTypesetter, and a chain of
// text containers, one per PFTextElement placed on a page, followed by a
// trailing container of 100 x 10000 points that no view shows: it takes the
// text not placed yet, so that the next line's height and widest word can be
// measured before a view exists for it.
//
// The content pours its text into elements page by page (displayContent_p):
// it hands each element to its cell with a minimum size, the cell places it
// in a table slice, and the element's container takes as many lines as fit;
// an in-line table goes under the element that holds its anchor line when it
// fits there, and the text goes on beside it.
//
// In-line positions are character indexes into the text; PFLayout::
// UnsetIndex_k marks a table whose anchor was deleted.
//
// Keyed archive ("PFTextContent"): "textStorage", "maximumWidth",
// "minimumWidth", "arrayOfInLineTables"; an inactive content writes nothing.

#include "kit/archive/Archivable.h"
#include "kit/core/Range.h"
#include "kit/text/AttributedString.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/table/PFPendingWidth.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <memory>
#include <new>
#include <utility>

class PFTextContentSurroundings;

using PFTableContentRef = std::shared_ptr<PFTableContent>;

class PFTextContent : public Content, public kit::Archivable
{
public:
    // The record of an edit whose effect on the in-line positions is still
    // to be applied; index UnsetIndex_k when there is none.
    struct EditedRange
    {
        int index = PFLayout::UnsetIndex_k;
        int lengthDeleted = 0;
        int lengthInserted = 0;
        bool operator==(const EditedRange &) const = default;
    };

    // Size of the trailing container; its width follows the cell's.
    static constexpr float TrailingContainerWidth_k = 100.0f;
    static constexpr float TrailingContainerHeight_k = 10000.0f;

    // An empty text (also what the unarchiver starts from).
    PFTextContent();
    // A content holding a copy of `string`, held by `container` (a cell; may
    // be null).
    PFTextContent(const kit::AttributedString &string, Container *container);
    // A content holding a copy of the characters of `range` of `string`.
    PFTextContent(const kit::AttributedString &string, kit::Range range, Container *container);
    ~PFTextContent() override;
    PFTextContent(const PFTextContent &) = delete;
    PFTextContent &operator=(const PFTextContent &) = delete;

    static std::shared_ptr<PFTextContent> textContentWithString(const kit::AttributedString &string,
                                                                Container *container);

    // Builds the text system for `string`: storage, layout manager with the
    // shared typesetter, the trailing container; resets the pass state.
    void initialiseTextSystem(const kit::AttributedString &string);

    kit::LayoutManager *layoutManager() const { return pointerTo(layoutManager_m); }
    kit::TextStorage *textStorage() const { return pointerTo(textStorage_m); }
    kit::TextContainer *dummyTextContainer() const { return pointerTo(dummyTextContainer_m); }
    // The cell that holds the content (null for none).
    Container *containingCell() const { return container_m; }
    bool savedActiveFlowState() const { return savedFlowActiveState_m; }
    // The cell's containing table.
    PFTableContent *containingTable() const;

    // In-line tables, in order of their positions. The content holds them.
    void setArrayOfInLineTables(const QList<PFTableContentRef> &tables);
    const QList<PFTableContentRef> &arrayOfInLineTables() const { return arrayOfInLineTables_m; }
    bool containsInLineTable() const { return !arrayOfInLineTables_m.isEmpty(); }

    // The height of the text's first character (the size height of the text
    // cut to it); for an empty text that of a space in the default font.
    static float getHeightOfChar1(const kit::AttributedString &text);

    // Forgets the first lines kept for the row's first-line query (see
    // minimumHeightOfElementForDisplay); PFTextServices::clearMeasurementCache
    // calls it with the other measurements.
    static void clearFirstLineCache();

    // The background behind the text: the innermost cell, table or
    // enclosing cell outwards that has one, up to the root table's own.
    QColor backgroundColor() const;
    QImage backgroundImage() const;

    // The content's elements and its in-line tables' slices in vertical
    // order, for positioning inside the cell.
    QList<Element *> arrayOfElements();

    // The content's text elements, in container order (the trailing
    // container has none).
    QList<PFTextElement *> textElements() const;

    // ---- Edit bookkeeping ---------------------------------------------

    // Records an edit at `index` with net change `length` (negative: that
    // many characters deleted) and applies it to the in-line positions.
    void setEditedIndex(int index, int length);
    const EditedRange &editedRange() const { return editedRange_m; }
    // Applies the recorded edit: a table standing at or after the edit index
    // moves to max(index, position - deleted) + inserted, so an anchor inside
    // the deleted range ends at the edit point; a table whose content went
    // inactive loses its position (UnsetIndex_k) and is marked for removal.
    void resetIndexOfInLineTables();
    QList<int> arrayOfInLineTablePositions() const;
    // The undo of an edit: one position per in-line table, else nothing.
    void resetPositionOfInLineTablesFromArray(const QList<int> &positions);

    // ---- Widths ---------------------------------------------------------

    float cachedMaximumWidth() const { return maximumWidth_m; }
    float cachedMinimumWidth() const { return minimumWidth_m; }
    // The minimum width as kept, worked out first when it was left pending
    // (a text whose cell's table did not need it).
    float minimumWidthAsMeasured();
    // What minimumWidth_p answers now, or, for a text without in-line
    // tables or attachments never measured, that measurement left pending
    // with bounds found without setting the text (it answers the same
    // whenever it is made).
    PFMinimumFigure minimumWidthFigure();
    // The minimum width minimumWidth_p gives `text` (without in-line
    // tables), and in `largestWord` the widest word it is made of.
    static float minimumWidthOfText(const kit::AttributedString &text, float *largestWord = nullptr);
    // Keeps what a pending minimum worked out for `text` (and its widest
    // word), when the content still holds that text and has no minimum of
    // its own; the widest word known for `text`, or Unset_k.
    void keepMinimumWorkedOut(const kit::AttributedString &text, float minimum, float largestWord);
    float largestWordKeptFor(const kit::AttributedString &text) const
    {
        return largestWordOfText_m != PFLayout::Unset_k && largestWordText_m == text ? largestWordOfText_m
                                                                                     : PFLayout::Unset_k;
    }
    // The maximum width as kept, measured first when it never was (a text
    // whose cell's table did not need it).
    float maximumWidthAsMeasured();
    // What maximumWidth_p answers now, or, where it would measure a text
    // without in-line tables or attachments that is not laid out yet, that
    // measurement left pending (it answers the same whenever it is made).
    PFWidthFigure maximumWidthFigure();
    // The maximum width maximumWidth_p gives `text` (without in-line
    // tables) in a content of its own that is not laid out yet.
    static float maximumWidthOfTextAlone(const kit::AttributedString &text);
    // The same for `text` as this content held it: measured in the
    // content's own layout while it holds the text unedited and is not laid
    // out (the pour then finds the text shaped, as after a measurement made
    // at once), else alone.
    float maximumWidthOfTextAsItStood(const kit::AttributedString &text);

    // ---- Content --------------------------------------------------------

    std::unique_ptr<Content> copyContent() const override;
    std::shared_ptr<PFTextContent> copy() const;
    void displayContent_p() override;
    float maximumWidth_p() override;
    float minimumWidth_p() override;
    float heightOfLineOne_p() override;
    void setMinimumHeightForDisplay_p(float height) override;
    QList<PFTextElement *> flattenElementsIncludingInactive_p(bool includeInactive) override;
    // The same elements added to the end of `elements`: a document's flow
    // list is built in one list, without one for each text on the way.
    void appendElementsIncludingInactive(bool includeInactive, QList<PFTextElement *> &elements);
    // The same, all of them, for the flow numbered `number` that the table
    // display under way takes (see PFTableContent::appendFlowOfLastDisplay):
    // the content keeps the number, and tells the flow when its elements
    // change while it is kept.
    void appendToTakenFlow(QList<PFTextElement *> &elements, quint32 number);
    PFTableContent *containingTable_p() const override;
    PFTextContent *contentText_p() override { return this; }
    int numberOfElements_p() const override;
    bool isElementFirstElement_p(const Element *element) const override;
    bool isElementLastElement_p(const Element *element) const override;
    Element *firstElementPlaced_p() const override;
    bool isFlowActive_p() const override;
    void setFlowActive_p(bool active) override;
    bool isFlowDirty_p() const override;
    PFTextElement *firstActiveTextElement_p() override;
    PFTextElement *lastActiveTextElement_p() override;
    void setContainer_p(Container *container) override;
    Container *container_p() const override { return container_m; }
    void removeInactiveContent_p() override;
    int lengthOfContent_p() const override;
    PFLayoutController *layoutController_p() const override;
    void removeContentFromDisplay_p() override;
    QString contentString_p() const override;
    int findString_p(const QString &term, int instance, bool caseSensitive, kit::Range *range,
                     PFTextElement **firstTextElement) override;

    // ---- Text flow across pages (PFTextContentFlow.cpp) ------------------

    void resetAllTextElements();
    PFTextElement *getTextElement();
    void addTextElementToLayout(PFTextElement *element);
    float minimumHeightOfElementForDisplay();
    void setIndexOfUnlaidText();
    void adjustTextElementToEndOfLine(PFTextElement *element);
    bool allTextPlaced();
    PFTableContent *getNextInLineTableBeforeIndex(int index) const;
    PFTableContent *inLineTableAtIndex(int index) const;
    PFTextElement *lastActiveTextElementPlaced() const;
    float heightOfLastElementatIndex(int glyphIndex);
    void resetHeightOfLastElementToIndex(int glyphIndex);
    void cleanLayoutManager();
    PFTextElement *lastTextElement() const;
    void layoutInLineTablesAfterLastCharLaid();
    bool areThereActiveTextElements() const;
    int numberOfActiveTextElements() const;

    // The pass state.
    int indexOfUnlaidText() const { return indexOfUnlaidText_m; }
    float heightOFirstUnlaidLine() const { return heightOFirstUnlaidLine_m; }
    float minimumWidthForFirstUnlaidLine() const { return minimumWidthForFirstUnlaidLine_m; }
    int indexOfLastInLineTablePlaced() const { return indexOfLastInLineTablePlaced_m; }
    bool allContentLaid() const { return allContentLaid_m; }

    // What the content asks of its cell, tables and layout controller; the
    // standard one talks to the real classes, tests give a stand-in. Not
    // owned; null restores the standard one.
    void setSurroundings(PFTextContentSurroundings *surroundings);
    PFTextContentSurroundings &surroundings() const { return *surroundings_m; }

    // "<PFTextContent:0x...>, activeState:..., textLength:..., number of
    // TextContainers:..., string:...\narrayOfInLineTables: ...".
    QString description() const;

    // ---- Archive ----------------------------------------------------------

    QString archiveClassName() const override;
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;
    // Registers "PFTextContent" with the unarchiver (done at start-up;
    // calling again does nothing).
    static void registerArchiveClass();
    // The text content archived as the root object of `data`; null (and the
    // reason) when the archive holds anything else or anything wrong.
    static std::shared_ptr<PFTextContent> textContentFromArchive(const QByteArray &data, QString *error = nullptr);

private:
    friend class PFTextElement;

    // The element of the container at `index` in the chain (null for the
    // trailing one or one without a view).
    PFTextElement *elementOfContainerAtIndex(qsizetype index) const;
    qsizetype numberOfContainers() const { return chain_m ? chain_m->size() : 0; }
    // Walks the chain's text elements in container order without a list of
    // them (asked several times for each element placed): the first that
    // `matches`, null for none; and `visit` called with each.
    template <typename Matches>
    PFTextElement *firstTextElementWhere(Matches &&matches) const
    {
        for (qsizetype i = 0, count = numberOfContainers(); i < count; ++i) {
            PFTextElement *element = elementOfContainerAtIndex(i);
            if (element && matches(element))
                return element;
        }
        return nullptr;
    }
    template <typename Visit>
    void forEachTextElement(Visit &&visit) const
    {
        firstTextElementWhere([&](PFTextElement *element) {
            visit(element);
            return false;
        });
    }
    void forgetElement(PFTextElement *element);
    // The elements of the chain, their order or the in-line tables change:
    // a flow that took them is stale.
    void noteFlowChanged() const;
    float measuredWidth(bool maximum);
    // Whether the kept widths were measured before an edit or a change of
    // the table's autosizing.
    bool widthsAreStale() const;
    // Whether the layout manager has the trailing container alone (no
    // element has taken the text yet).
    bool laysOutAlone() const;
    // Whether its own text system measures its maximum width as a fresh one
    // of its text would: active, without in-line tables, laid out alone in
    // a trailing container without padding.
    bool measuresAsAlone() const;
    // The width the trailing container takes for the next line: the cell's
    // display width, else its minimum width.
    float trailingContainerWidth();
    // Gives a new element, just put in the chain with its placeholder
    // container, the trailing container's width when that is wider and the
    // first unlaid line is still to be measured.
    void widenPlaceholderForFirstUnlaidLine(PFTextElement *element);
    // The list index of the next in-line table anchored at `index` or
    // before it that this pass has still to place; -1 when there is none.
    qsizetype nextInLineTableIndexBeforeIndex(int index) const;

    // The text system stands in the content itself (one block of the heap
    // for what every text has, where each part had one of its own); it is
    // made again in place by initialiseTextSystem. The parts are made in the
    // order of their declarations and go in the reverse order: the trailing
    // container leaves the layout manager, and the layout manager its
    // storage, before either goes. One flag says whether they stand (they
    // always do but while initialiseTextSystem makes them again), where an
    // optional would have kept one for each, with its padding.
    template <typename T>
    class Part
    {
    public:
        Part() = default;
        Part(const Part &) = delete;
        Part &operator=(const Part &) = delete;
        T *operator->() const { return get(); }
        T &operator*() const { return *get(); }
        T *get() const { return std::launder(reinterpret_cast<T *>(const_cast<unsigned char *>(space_m))); }
        template <typename... Args>
        void make(Args &&...args)
        {
            new (space_m) T(std::forward<Args>(args)...);
        }
        void destroy() { get()->~T(); }

    private:
        alignas(T) unsigned char space_m[sizeof(T)];
    };
    template <typename T>
    T *pointerTo(const Part<T> &part) const
    {
        return textSystemMade_m ? part.get() : nullptr;
    }
    // Takes the text system down, trailing container first.
    void destroyTextSystem();
    Part<kit::TextStorage> textStorage_m;
    Part<kit::LayoutManager> layoutManager_m;
    Part<kit::TextContainer> dummyTextContainer_m;
    // The layout manager's chain of containers, which stays where it is
    // while the manager lives: the walks over the chain (several for each
    // element placed) read it without a call into the manager at each step.
    const QList<kit::TextContainer *> *chain_m = nullptr;
    QList<PFTableContentRef> arrayOfInLineTables_m;
    // Every element made for this content, exactly those whose host it is:
    // an element leaves the list when it goes (its destructor tells its
    // host), so the list holds no dead one. The content deletes those still
    // alive when it goes (a placed element also belongs to its slice, which
    // may delete it first). Nearly every text takes one element: it
    // stands in the list itself, with no allocation of its own. (Beside the
    // in-line tables: the walks over a document's texts read both.)
    using ElementList = QVarLengthArray<PFTextElement *, 1>;
    ElementList elements_m;
    bool textSystemMade_m = false;
    bool allContentLaid_m = false;
    bool savedFlowActiveState_m = true;
    // Whether the log was told that a cell offers no room for this text: it
    // is told once, not at every pass that meets the same cell.
    bool toldOfNoRoom_m = false;
    int indexOfUnlaidText_m = PFLayout::NotFound_k;
    Container *container_m = nullptr;
    float heightOFirstUnlaidLine_m = PFLayout::HeightNotComputed_k;
    float minimumWidthForFirstUnlaidLine_m = PFLayout::Unset_k;
    int indexOfLastInLineTablePlaced_m = PFLayout::UnsetIndex_k;
    EditedRange editedRange_m;
    // How many in-line tables, in list order, this pass has placed or passed
    // over: the next candidate's list index. Tables anchored at the same
    // position (two floats side by side) are told apart by it, where the
    // position of the last one placed alone would skip the second.
    qsizetype inLineTablesPlaced_m = 0;
    // The pending measurements of the text made last, told when the
    // content goes.
    std::weak_ptr<PFPendingWidth> pendingMaximum_m;
    std::weak_ptr<PFPendingWidth> pendingMinimum_m;
    // Whether the minimum was left pending since the text was set (it is
    // then kept once worked out).
    bool minimumLeftPending_m = false;
    float minimumWidth_m = PFLayout::Unset_k;
    float maximumWidth_m = PFLayout::Unset_k;
    // The widest word of the whole text as the minimum width found it
    // (Unset_k before), and the text it was found in: a first line that
    // holds the whole text has the same widest word.
    float largestWordOfText_m = PFLayout::Unset_k;
    // The number of the flow that took the elements last (0: none).
    quint32 flowTakenIn_m = 0;
    kit::AttributedString largestWordText_m;
    // The widest word of `characters` of the text (the whole text's kept
    // from the minimum width).
    float largestWordOfRange(kit::Range characters);

    // Never null (set by the constructors): the standard one unless a
    // stand-in was set.
    PFTextContentSurroundings *surroundings_m = nullptr;
};

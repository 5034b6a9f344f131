// The layout controller between the flow controller and the document: what
// an edit means for the root tables (pages whose thumbnails go, columns
// worked out again, the run that is laid out again, entries that leave the
// document while their text is gone), the root tables as the find panel's
// searchable items, the selection questions the menus ask, and the text
// commands of the menus and the edit bar.

#include "layout/pages/PFLayoutController.h"

#include "kit/text/LayoutManager.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "kit/undo/UndoManager.h"
#include "kit/url/Url.h"
#include "layout/edit/PFEditController.h"
#include "layout/pages/PFLayoutControllerDelegate.h"
#include "layout/pages/PFPage.h"
#include "layout/pages/PFRootTable.h"
#include "layout/table/PFCellData.h"
#include "layout/text/MQFlowController.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"
#include "layout/text/PFTextServices.h"

#include <QPointer>
#include <QUndoCommand>

namespace {

PFTextElement *textElementOf(MQFlowTextView *view)
{
    return PFTextElement::fromView(view);
}

// The cell's own pointer to one of its text contents (null when the content
// is not in a cell).
std::shared_ptr<PFTextContent> sharedTextContent(PFTextContent *content)
{
    // Null runs down the chain: no content gives no host, no host gives no cell, and the one test
    // on the cell covers all three.
    Container *host = content ? content->containingCell() : nullptr;
    PFCellData *cell = host ? host->containerCell_p() : nullptr;
    if (!cell)
        return nullptr;
    // The caller has a raw pointer but needs shared ownership to make a weak reference, so the
    // cell's list is searched for the entry with the same address. The cast down is sound because
    // that entry is the very object passed in as a PFTextContent.
    for (const PFContentRef &held : cell->arrayOfContent()) {
        if (held.get() == content)
            return std::static_pointer_cast<PFTextContent>(held);
    }
    return nullptr;
}

// Puts a content's in-line tables back where they were before an edit. The
// content is held weakly: a record whose content went does nothing.
class InLineTablePositionsUndo : public QUndoCommand
{
public:
    InLineTablePositionsUndo(const std::shared_ptr<PFTextContent> &content, QList<int> positions)
        : content_m(content), positions_m(std::move(positions))
    {
    }
    // Undo and redo do the same thing, because apply swaps the stored positions with the current
    // ones. With 3 and 9 stored and the tables now at 5 and 11, undo puts back 3 and 9 and keeps 5
    // and 11, which the next redo puts back in turn.
    void undo() override { apply(); }
    void redo() override
    {
        // The first redo is the registration of a change already made.
        if (first_m) {
            first_m = false;
            return;
        }
        apply();
    }

private:
    void apply()
    {
        if (const std::shared_ptr<PFTextContent> content = content_m.lock()) {
            // Read before the reset, which overwrites these positions; taken afterwards, they
            // would be the ones just restored and redo would change nothing.
            const QList<int> now = content->arrayOfInLineTablePositions();
            content->resetPositionOfInLineTablesFromArray(positions_m);
            positions_m = now;
        }
    }

    // Weak, so that a command waiting on the undo stack does not keep alive a content its cell has
    // let go.
    std::weak_ptr<PFTextContent> content_m;
    QList<int> positions_m;
    bool first_m = true;
};

} // namespace

// Set-up -------------------------------------------------------------------------

void PFLayoutController::setUndoManager(QUndoStack *undo)
{
    undo_m = undo;
    if (!undo) {
        // The document is closing: the flow says nothing more and lets go
        // of the text views, which may go before the layout does.
        if (flow_m) {
            // The flow controller is emptied but not destroyed, so flowController() still returns
            // it and a later makeFlowController returns early without making another. The layout's
            // own flowElementArray_m is left as it is.
            flow_m->detach();
            flow_m->setEditController(nullptr);
            flow_m->setFlowElementArray({});
        }
    }
}

void PFLayoutController::makeFlowController()
{
    // The cast gives null both for no undo manager and for a plain QUndoStack, and either way no
    // flow controller is made. The test on flow_m makes repeated calls harmless.
    auto *manager = qobject_cast<kit::UndoManager *>(undo_m);
    if (!manager || flow_m)
        return;
    flow_m = std::make_unique<MQFlowController>(this, manager);
    // Goes through the accessor rather than the raw field, so an editor that has been destroyed
    // since it was set arrives as null.
    flow_m->setEditController(editController());
    flow_m->setDelegate(this);
    flow_m->setReferenceView(docView_m);
    // Elements may have been laid out before the flow controller existed, so it is given the
    // current list here. The list is rebuilt from iterators because a QList of PFTextElement
    // pointers does not convert to one of base class pointers.
    flow_m->setFlowElementArray(QList<MQFlowTextView *>(flowElementArray_m.cbegin(), flowElementArray_m.cend()));
}

void PFLayoutController::setEditController(PFEditController *editor)
{
    // The raw pointer and its guard must be set together: the QPointer turns null when the editor
    // is destroyed, and editController() returns the raw pointer only while the guard holds.
    editController_m = editor;
    editControllerGuard_m = editor;
    if (flow_m)
        flow_m->setEditController(editor);
}

// Flow client ----------------------------------------------------------------------

PFSharedDataController *PFLayoutController::sharedDataController()
{
    return delegate_m ? delegate_m->sharedDataController() : nullptr;
}

void PFLayoutController::willEditInElement(MQFlowTextView *element)
{
    PFTextElement *text = textElementOf(element);
    PFTextContent *content = text ? text->hostTextContent() : nullptr;
    auto *manager = qobject_cast<kit::UndoManager *>(undo_m);
    if (!content || !manager)
        return;
    // The undo command holds the content weakly, which takes a shared pointer to start from. A
    // content that is in no cell has none to offer, so no positions are recorded for it.
    const std::shared_ptr<PFTextContent> shared = sharedTextContent(content);
    if (!shared)
        return;
    // The positions are read now, ahead of the edit, since the edit may shift the characters the
    // tables are anchored to.
    manager->registerCommand(new InLineTablePositionsUndo(shared, content->arrayOfInLineTablePositions()), content);
}

void PFLayoutController::didEditInElement(MQFlowTextView *element, unsigned index, int netChange)
{
    PFTextElement *text = textElementOf(element);
    if (!text)
        return;
    if (kit::LayoutManager *layout = text->layoutManager()) {
        const QList<kit::TextContainer *> containers = layout->textContainers();
        // One text can run through several containers, on different pages. Each is tested by where
        // its characters end, so those lying wholly before the edit are passed over without ending
        // the loop.
        for (qsizetype i = containers.size() - 1; i >= 0; --i) {
            kit::TextContainer *container = containers.at(i);
            PFTextElement *view = PFTextElement::textElement(container);
            if (!view)
                continue;
            const kit::Range characters =
                layout->characterRangeForGlyphRange(layout->glyphRangeForTextContainer(container));
            // With containers ending at 100, 250 and 300, an edit at 120 marks the pages of the
            // second and third. An edit at exactly 100 marks the first as well, because the
            // boundary counts as part of the container before it.
            if (characters.end() >= qsizetype(index)) {
                if (PFPage *page = pageForContentView(PFPageDisplayView::parentPageView(view)))
                    pageHasChanged(page);
            }
        }
    }
    // An edit that keeps the length, such as a change of attributes, leaves the content's edited
    // range alone, yet the pages above and the root table below still hear of it.
    if (netChange != 0 && text->hostTextContent())
        text->hostTextContent()->setEditedIndex(int(index), netChange);
    rootTableHasBeenEdited(text->containingRootTable());
}

void PFLayoutController::markedElementsDirtyStartingWith(MQFlowTextView *element)
{
    // The element is not needed, because editedTextContent finds the run from the dirty flags of
    // the elements themselves.
    Q_UNUSED(element);
    editedTextContent();
    layoutContent();
}

void PFLayoutController::mouseUpInElement(MQFlowTextView *element)
{
    PFTextElement *text = textElementOf(element);
    PFRootTable *table = text ? text->containingRootTable() : nullptr;
    // A table that has left the layout has no index, so a late mouse-up in one of its views is not
    // reported.
    const int index = indexOfRootTable(table);
    if (table && index != PFLayout::NotFound_k && delegate_m)
        delegate_m->mouseClickInLayoutAtIndex(index);
}

void PFLayoutController::flowSelectionDidChange(MQFlowController *controller)
{
    Q_UNUSED(controller);
    // The caches are cleared before the delegate is told, since it may ask about the selection
    // from inside the call and would otherwise get the old answers. The value -1 means not yet
    // worked out.
    cachedPlainTextSelection_m.clear();
    hasCachedPlainTextSelection_m = false;
    cachedHasSelection_m = -1;
    hasHighlightedTextSelected_m = -1;
    if (delegate_m)
        delegate_m->layoutSelectionChanged(this);
}

bool PFLayoutController::isFollowableLinkURL(const QUrl &url)
{
    if (!url.isValid())
        return false;
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                     QStringLiteral("mailto"), QStringLiteral("file")};
    if (!schemes.contains(url.scheme().toLower()))
        return false;
    // The text as the page gave it (escapes kept), read by the strict
    // parser: a host or port that only a lenient reading repairs is refused.
    const std::optional<QUrl> parsed = kit::urlFromString(kit::absoluteString(url));
    // The scheme is compared again after the second parse, so a link passes only when both
    // readings agree on what kind of URL it is. Text the strict parser rejects gives no value and
    // ends as false.
    return parsed && parsed->scheme().compare(url.scheme(), Qt::CaseInsensitive) == 0;
}

void PFLayoutController::didClickLinkURL(const QUrl &url)
{
    // A link that fails the test is dropped without any message to the delegate.
    if (delegate_m && isFollowableLinkURL(url))
        delegate_m->didClickLinkURL(url);
}

QImage PFLayoutController::backgroundImageForElement(MQFlowTextView *element)
{
    PFTextElement *text = textElementOf(element);
    PFRootTable *table = text ? text->containingRootTable() : nullptr;
    // An element outside any root table can still have a background, as only a table that is there
    // can suppress it. The null image stands for no background.
    if (!text || !text->hostTextContent() || (table && table->suppressBackgrounds()))
        return QImage();
    return text->hostTextContent()->backgroundImage();
}

QColor PFLayoutController::backgroundColorForElement(MQFlowTextView *element)
{
    PFTextElement *text = textElementOf(element);
    PFRootTable *table = text ? text->containingRootTable() : nullptr;
    // The same rule as for the background image, with an invalid colour standing for none.
    if (!text || !text->hostTextContent() || (table && table->suppressBackgrounds()))
        return QColor();
    return text->hostTextContent()->backgroundColor();
}

// Edit bookkeeping ---------------------------------------------------------------

void PFLayoutController::rootTableHasBeenEdited(PFRootTable *table)
{
    if (!table)
        return;
    // Cleared before the index is looked up, so a table that is not in the layout, or has no
    // delegate to report to, still loses its outdated text. The find panel reads that text through
    // contentString_p.
    table->clearContentString();
    const int index = indexOfRootTable(table);
    if (delegate_m && index != PFLayout::NotFound_k)
        delegate_m->editedItemInLayoutAtIndex(index);
}

void PFLayoutController::editedTextContent()
{
    // The first and last dirty elements bound the run to lay out again; clean elements between
    // them are laid out with it.
    PFTextElement *firstDirty = nullptr;
    PFTextElement *lastDirty = nullptr;
    // These two remember the table whose contents are being switched off or on, so that a row of
    // elements in one table leads to one call for its columns. If elements of tables A, A and B
    // were emptied, A is set up when B is met and B after the loop.
    PFRootTable *offTable = nullptr;
    PFRootTable *onTable = nullptr;
    PFRootTable *currentTable = nullptr;
    QList<PFRootTable *> cameBack;
    QList<PFRootTable *> widthsToReset;
    const QSizeF maximumImageSize = contentAreaMax().size();

    // A copy of the list, so the loop keeps its sequence even if a call below leads to
    // flowElementArray_m being replaced.
    const QList<PFTextElement *> elements = flowElementArray_m;
    for (PFTextElement *element : elements) {
        if (!element || !element->flowIsDirty())
            continue;
        if (!firstDirty)
            firstDirty = element;
        // Set before the content is looked at, so a dirty element without a content still extends
        // the run.
        lastDirty = element;
        PFTextContent *content = element->hostTextContent();
        if (!content)
            continue;
        PFRootTable *table = element->containingRootTable();
        // Comparing the present state with the saved one tells what the edit did: active now but
        // not before means text came back, the reverse means it was emptied. When the two are
        // equal only the widths can matter, which is the last branch.
        const bool active = content->isFlowActive_p();
        const bool saved = content->savedActiveFlowState();
        if (!active && saved) {
            // The edit just emptied the content.
            if (table != offTable) {
                if (offTable)
                    offTable->setupActiveStateOfColumnsFor(1);
                offTable = table;
            }
        } else if (active && !saved) {
            // The content came back (a deletion undone).
            if (table != onTable) {
                if (onTable)
                    onTable->setupActiveStateOfColumnsFor(2);
                onTable = table;
            }
            // Marking the table as current keeps its next dirty elements from queueing it for a
            // width reset. Elements measured before this one may already have queued it, which the
            // removal after the loop takes care of.
            currentTable = table;
            if (table && !cameBack.contains(table))
                cameBack.append(table);
        } else if (content->textStorage()) {
            Container *host = content->containingCell();
            PFCellData *cell = host ? host->containerCell_p() : nullptr;
            std::unique_ptr<PFTextServices> service =
                PFTextServices::serviceForMutableAttributedString(content->textStorage()->attributedString());
            // Images are measured at no more than the content area of a page, so a huge picture
            // does not ask for a column wider than the page can hold.
            service->setMaximumImageSize(maximumImageSize);
            const float width = service->minWidth();
            const float cellMinimum = cell ? cell->minimumWidth() : 0.0f;
            // If the cell's minimum is 80, text needing 95 has the cell measured again and its
            // table queued. Text needing 60 does neither, unless the table's auto-size state is 1,
            // when the table is queued but the cell is left alone. Without a cell the minimum
            // counts as 0.
            if (width > cellMinimum || (table && table->autoSizeColumnWidthState() == 1)) {
                if (cell && width > cellMinimum)
                    cell->calculateMaximumMinimumWidth();
                if (table != currentTable) {
                    currentTable = table;
                    if (table && !widthsToReset.contains(table))
                        widthsToReset.append(table);
                }
            }
        }
    }
    // The loop sets up a table only on meeting the next one, so the last table of each kind is
    // still waiting here.
    if (offTable)
        offTable->setupActiveStateOfColumnsFor(1);
    if (onTable)
        onTable->setupActiveStateOfColumnsFor(2);
    // Tables whose text came back have already had their columns set up through
    // setupActiveStateOfColumnsFor, so they are taken out of the width reset.
    for (PFRootTable *table : std::as_const(cameBack))
        widthsToReset.removeAll(table);
    // Has to come before displayContent, so that the run is laid out with the new column widths.
    for (PFRootTable *table : std::as_const(widthsToReset))
        table->setTableAndContainingTablesToResetColumnWidths();

    // Nothing dirty: no run to lay out again (and nothing about the tables
    // changed since the last time they were looked at).
    if (!firstDirty)
        return;
    // Replaces the queue rather than adding to it: what displayContent lays out now is the run
    // around the dirty elements.
    arrayOfRootTablesNeedDisplay_m = arrayOfRootTablesFromElement(firstDirty, lastDirty);
    displayContent();

    // Walks from the end because the delegate may take the entry, and its root table with it, out
    // of the layout during the call. Removing table 5 leaves the indexes 4 to 0 still to be
    // visited unchanged.
    for (qsizetype i = arrayOfRootTables_m.size() - 1; i >= 0; --i) {
        PFRootTable *table = arrayOfRootTables_m.at(i).get();
        if (table->isFlowActive_p())
            continue;
        // The list takes a table once, but the delegate is told again on each pass that finds the
        // table in the layout without active flow.
        if (!arrayOfFlowInactiveRootTables_m.contains(table))
            arrayOfFlowInactiveRootTables_m.append(table);
        if (delegate_m)
            delegate_m->deactivateEntryForBodyTableObject(table);
    }
}

// Search source ------------------------------------------------------------------

int PFLayoutController::numberOfSearchableItems() const
{
    return numberOfRootTables();
}

PFSearchItemIdentifier PFLayoutController::identifierOfSearchableItemAtIndex(int index) const
{
    if (index < 0 || index >= numberOfRootTables())
        return nullptr;
    // The table's address is what identifies the item, so an identifier stays good when tables are
    // moved and their indexes change.
    return arrayOfRootTables_m.at(index);
}

PFRootTable *PFLayoutController::rootTableForIdentifier(const PFSearchItemIdentifier &identifier) const
{
    if (!identifier)
        return nullptr;
    for (const PFRootTableRef &table : arrayOfRootTables_m) {
        // Only addresses are compared and the identifier is never dereferenced. One for a table
        // that has since been removed matches nothing and gives null, which the search methods
        // below treat as an unknown item.
        if (static_cast<const void *>(table.get()) == identifier.get())
            return table.get();
    }
    return nullptr;
}

kit::AttributedString PFLayoutController::nameOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier) const
{
    PFRootTable *table = rootTableForIdentifier(identifier);
    return table ? kit::AttributedString(table->name()) : kit::AttributedString();
}

QString PFLayoutController::plainTextOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier) const
{
    PFRootTable *table = rootTableForIdentifier(identifier);
    return table ? table->contentString_p() : QString();
}

unsigned PFLayoutController::currentSelectionLocationForIdentifier(const PFSearchItemIdentifier &identifier) const
{
    // The answer is per entry, not per character: a selected entry gives 0 wherever in its text
    // the selection lies.
    return selectednessOfSearchableItemWithIdentifier(identifier) ? 0u : PFSearchSource::NotFound_k;
}

bool PFLayoutController::selectednessOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier) const
{
    PFRootTable *table = rootTableForIdentifier(identifier);
    // Selected here means the document's choice of entries, which the delegate knows, and not the
    // text selection held by the flow controller.
    return table && delegate_m && delegate_m->isEntrySelectedForBodyTableObject(table);
}

namespace {

// Occurrence `instance` of the term in the table: the element whose text
// holds it and its range there; null when there are not that many.
PFTextElement *findOccurrence(PFRootTable *table, const QString &term, int instance, bool caseSensitive,
                              kit::Range *range)
{
    if (!table || term.isEmpty() || instance < 0)
        return nullptr;
    PFTextElement *element = nullptr;
    // Instances count from 0 while the result is a number of occurrences, so instance 2 is found
    // when the count comes back as 3. A count of 2 means the table has only two, and the element
    // and range are then not to be used.
    const int counted = table->findString_p(term, instance, caseSensitive, range, &element);
    return counted == instance + 1 ? element : nullptr;
}

} // namespace

void PFLayoutController::revealWithinSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier,
                                                                  const QString &searchTerm, int instanceNumber,
                                                                  bool caseSensitive)
{
    kit::Range range;
    PFTextElement *element =
        findOccurrence(rootTableForIdentifier(identifier), searchTerm, instanceNumber, caseSensitive, &range);
    // Without a flow controller there is nothing to select with, and the call does nothing.
    if (element && flow_m)
        flow_m->selectAndRevealInElement(element, range);
}

void PFLayoutController::replaceWithinSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier,
                                                                   const QString &searchTerm,
                                                                   const QString &replaceTerm, int instanceNumber,
                                                                   bool caseSensitive)
{
    // The occurrence is looked up anew on each call, so the number counts in the text as it is
    // now. After the first of three is replaced by text without the term, the former second one is
    // number 0.
    kit::Range range;
    PFTextElement *element =
        findOccurrence(rootTableForIdentifier(identifier), searchTerm, instanceNumber, caseSensitive, &range);
    if (element && flow_m)
        // An empty replacement deletes the occurrence.
        flow_m->replaceInElement(element, range, replaceTerm.isEmpty() ? QString() : replaceTerm);
}

// Selection ----------------------------------------------------------------------

void PFLayoutController::deselectAll()
{
    if (flow_m)
        flow_m->deselectAll();
}

bool PFLayoutController::hasSelection()
{
    // Worked out on the first question after a selection change and kept as 0 or 1. The
    // conditional applies to the whole "and" expression, so having no flow controller counts as
    // having no selection.
    if (cachedHasSelection_m < 0)
        cachedHasSelection_m = flow_m && flow_m->hasSelection() ? 1 : 0;
    return cachedHasSelection_m == 1;
}

QString PFLayoutController::plainTextSelection()
{
    // A separate flag marks the cache as filled, since an empty string is a proper answer and
    // could not also mean not yet asked.
    if (!hasCachedPlainTextSelection_m) {
        cachedPlainTextSelection_m = flow_m ? flow_m->plainTextSelection() : QString();
        hasCachedPlainTextSelection_m = true;
    }
    return cachedPlainTextSelection_m;
}

bool PFLayoutController::hasHighlightedTextSelected()
{
    // Kept like hasSelection, but the highlight commands also reset it, because they change the
    // answer while the selection stays the same.
    if (hasHighlightedTextSelected_m < 0)
        hasHighlightedTextSelected_m = flow_m && flow_m->hasHighlightedTextSelected() ? 1 : 0;
    return hasHighlightedTextSelected_m == 1;
}

// Commands -----------------------------------------------------------------------

void PFLayoutController::doIsolateSelection()
{
    if (!flow_m)
        return;
    PFTextElement *begin = PFTextElement::fromView(flow_m->textViewBeginningSelection());
    PFTextElement *end = PFTextElement::fromView(flow_m->textViewEndingSelection());
    PFRootTable *a = begin ? begin->containingRootTable() : nullptr;
    PFRootTable *b = end ? end->containingRootTable() : nullptr;
    if (!a || !b)
        return;
    // Taken before the deletion, which may change the tables in the layout; afterwards the first
    // table might no longer be found.
    const int index = indexOfRootTable(a);
    // The bounds are whole entries. For a selection from the middle of table 4 to the middle of
    // table 6, the text of 4 before it and of 6 after it goes, and tables outside 4 to 6 are not
    // touched.
    flow_m->inverseDeleteSelectionFrom(a->firstActiveTextElement_p(), b->lastActiveTextElement_p());
    scrollDocumentToRootTableIndex(index);
}

bool PFLayoutController::canInsertPageBreak()
{
    return flow_m && flow_m->canInsertPageBreak();
}

void PFLayoutController::doInsertPageBreak()
{
    if (flow_m)
        flow_m->insertPageBreakInResponder();
}

void PFLayoutController::setRulerVisible(bool visible)
{
    if (flow_m)
        flow_m->setRulerVisible(visible);
}

void PFLayoutController::setFramesVisible(bool visible)
{
    newTextFramesVisible_m = visible;
    // Inactive elements are left out and keep the frame state they had; the flag above is what
    // framesVisible reports.
    for (PFTextElement *element : flattenContentWithActiveState(false))
        element->setFrameVisible(visible);
}

void PFLayoutController::addHighlightToSelection()
{
    if (flow_m)
        flow_m->setHighlightOfSelectionTo(true);
    // The selection stays; what it holds changed.
    hasHighlightedTextSelected_m = -1;
}

void PFLayoutController::removeHighlightFromSelection()
{
    if (flow_m)
        flow_m->setHighlightOfSelectionTo(false);
    hasHighlightedTextSelected_m = -1;
}

void PFLayoutController::stripColorFromSelection()
{
    // Set here so that stripping a selection and stripping a whole root table, which calls this
    // method, carry the same name in the undo menu.
    if (auto *manager = qobject_cast<kit::UndoManager *>(undo_m))
        manager->setActionName(QStringLiteral("Strip Color"));
    if (flow_m)
        flow_m->setSelectionToColor(Qt::black);
}

void PFLayoutController::stripColorFromRootTable(PFRootTable *table)
{
    if (!flow_m || !table || indexOfRootTable(table) == PFLayout::NotFound_k)
        return;
    // The colour command works on the selection, so the table's text is selected for a moment and
    // the user's own selection is kept here to be put back at the end.
    const auto kept = flow_m->currentSelectionInfo();
    // Must come before selectAllFrom, or the selection recorded for undo would be the temporary
    // one over the whole table.
    flow_m->putCurrentSelectionOnUndoStack();
    flow_m->selectAllFrom(table->firstActiveTextElement_p(), table->lastActiveTextElement_p());
    stripColorFromSelection();
    flow_m->setSelectionFromInfo(kept);
}

void PFLayoutController::revealFragmentPosition(const QString &fragment, PFRootTable *table)
{
    Q_UNUSED(fragment);
    Q_UNUSED(table);
    if (delegate_m)
        delegate_m->scrollDocumentViewToFirstSelectedEntry();
}

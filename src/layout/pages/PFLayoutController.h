#pragma once

// One document's paginated layout: the ordered root tables (one per laid-out
// entry), the pages stacked in the document's scene, the page geometry every
// layout class asks for, and the re-layout cycle that lays a run of root
// tables out on pages again.
//
// Units: a layout unit is a scene unit and a point of text. The document
// sets paper and margins in points x 116/72 / print scale, so pages print at
// 116 units to the inch. The controller owns one QGraphicsScene (y down);
// docView is the QGraphicsView on it, its zoom the view's transform.
//
// A re-layout never starts from scratch: it lays again only the run of root
// tables from the first changed one up to the next firm boundary (a table
// that starts on a new page now and did at its last layout), reusing the
// pages that run occupied and leaving the pages before and after it alone.
// Root tables lay themselves out and hand each element back through
// displayElement_p, which picks the page (the pagination).
//
// Pages are stacked at one pitch, the truncated height of a page frame, in
// every place that frames them.

#include "kit/core/Range.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/interfaces/PFSearchSource.h"
#include "layout/text/MQFlowTextViewSignals.h"

#include <QByteArray>
#include <QGraphicsView>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <memory>

class MQFlowController;
class MQFlowTextView;
class MQTableObject;
class PFDocPrintView;
class PFEditController;
class PFLayoutControllerDelegate;
class PFPage;
class PFRootTable;
class QGraphicsItem;
class QGraphicsScene;
class QTimer;
class QUndoStack;

namespace kit {
class UndoManager;
}

using PFRootTableRef = std::shared_ptr<PFRootTable>;

class PFLayoutController : public QObject,
                           public Container,
                           public MQFlowClient,
                           public PFSearchSource,
                           public PFReplaceSource
{
public:
    // The set-up of a fresh layout: margins top 40, bottom 30, left 25,
    // right 25, header/footer offset 6, no header, the footer as high as a
    // line of the footer font, no pages, no paper yet.
    explicit PFLayoutController(QObject *parent = nullptr);
    ~PFLayoutController() override;

    // Set-up and teardown.
    // The document's undo manager; null (the document closing) detaches the
    // flow controller.
    void setUndoManager(QUndoStack *undo);
    // Makes the flow controller (selection and editing across the text
    // views), once, registering its undo on the undo manager when that is a
    // kit::UndoManager; without one it makes nothing. The document makes it
    // with its layout.
    void makeFlowController();
    QUndoStack *undoManager() const { return undo_m; }
    // Stops the page-change timer and detaches the flow controller (the
    // document calls it when it closes).
    void detach();
    void setDelegate(PFLayoutControllerDelegate *delegate) { delegate_m = delegate; }
    PFLayoutControllerDelegate *delegate() const { return delegate_m; }
    // The field that shows "Pages: N"; not owned, may be null.
    void setPageCounterField(QLabel *field) { pageCount_m = field; }

    // Scene and document view.
    QGraphicsScene *scene() const { return scene_m.get(); }
    // The view on the scene; the document puts it in its window (which
    // then owns it). Zoom is its transform.
    QGraphicsView *docView() const { return docView_m; }
    // The part of the scene the view shows.
    QRectF visibleRect() const;
    // Scrolls so that the scene rectangle is visible.
    void scrollRectToVisible(const QRectF &sceneRect);

    // Paper and margins, in layout units. The geometry below follows them at
    // once; pages and content follow at paperLayoutChanged.
    QSizeF paperSize() const { return paperSize_m; }
    void setPaperSize(const QSizeF &size)
    {
        paperSize_m = size;
        areasChanged();
    }
    float leftMargin() const { return leftMargin_m; }
    void setLeftMargin(float margin)
    {
        leftMargin_m = margin;
        areasChanged();
    }
    float rightMargin() const { return rightMargin_m; }
    void setRightMargin(float margin)
    {
        rightMargin_m = margin;
        areasChanged();
    }
    float topMargin() const { return topMargin_m; }
    void setTopMargin(float margin)
    {
        topMargin_m = margin;
        areasChanged();
    }
    float bottomMargin() const { return bottomMargin_m; }
    void setBottomMargin(float margin)
    {
        bottomMargin_m = margin;
        areasChanged();
    }
    float header() const { return header_m; }
    void setHeader(float height)
    {
        header_m = height;
        areasChanged();
    }
    float footer() const { return footer_m; }
    void setFooter(float height)
    {
        footer_m = height;
        areasChanged();
    }
    float headerFooterOffset() const { return headerFooterOffset_m; }
    int totalPages() const { return totalPages_m; }
    void setTotalPages(int pages) { totalPages_m = pages; }
    bool hidePageNumbers() const { return hidePageNumbers_m; }
    // Nothing when unchanged; hiding sets the footer height to 0, showing to
    // the line height of the footer font.
    void setHidePageNumbers(bool hide);

    // Geometry.
    // (0, 0, trunc(W) - trunc(left + right), trunc(H) - trunc(top + bottom)).
    // Kept as the paper, margins, header and footer are set: asked for
    // every element placed.
    QRectF displayArea() const { return displayArea_m; }
    // The display area less the header and the footer with their offsets
    // (each truncated, only when above 0).
    QRectF contentAreaMax() const { return contentAreaMax_m; }
    // The page frame: paper + 2 x the page frame padding (50 by 20).
    QSizeF pageAndPadding() const;
    // The distance from one page's top to the next: the truncated height of
    // the page frame.
    float pagePitch() const;

    // Container.
    float displayWidth_p() override;
    void displayElement_p(Element *element, const QSizeF &minSize) override;
    float maximumContentWidth_p() override;
    PFLayoutController *containerLayoutController_p() override { return this; }

    // Pages.
    int numberOfPages() const { return int(arrayOfActivePages_m.size()); }
    QList<PFPage *> activePages() const { return arrayOfActivePages_m; }
    // Null for an index out of range.
    PFPage *pageAtIndex(int index) const;
    PFPage *newPage();
    void adjustDocumentViewToFit();
    void setPageCounter();
    // After a change of paper, margins or the page-number flag: pages adapt,
    // thumbnails go, everything is laid out again.
    void paperLayoutChanged();
    // The active page whose content view is `view`, searched from the last.
    PFPage *pageForContentView(const QGraphicsItem *view) const;

    // Thumbnails by page index; an index out of range does nothing (false,
    // a null image, null data).
    bool hasThumbnailForPage(int index) const;
    QImage thumbnailForPage(int index);
    QImage createThumbnailForPage(int index);
    // PNG data of the first page's real thumbnail; null without pages.
    QByteArray firstPageThumbnailPICT();

    // Scrolling; an index out of range does nothing.
    void scrollDocumentToPageIndex(int index);
    void scrollDocumentToPageIndex(int index, float centeredAtFractionThrough);
    void scrollDocumentToRootTableIndex(int index);
    // Location: 1-based number of the first page meeting the visible area
    // (Unset index when none); length: the further pages meeting it.
    kit::Range rangeOfVisiblePages() const;
    void runTest_debug() const;

    // Printing: null without pages.
    std::unique_ptr<PFDocPrintView> printableViewAtDPI(float dpi);
    // Every text view under `hierarchy` shows (or hides) the text's own
    // colours when printed.
    static void setPrintTextColors(bool flag, QGraphicsItem *hierarchy);

    // Root tables (sent by the document).
    // Makes a root table from the renderer's table and inserts it; null when
    // none could be made.
    PFRootTableRef insertTable(const MQTableObject &tableObject, int index);
    // Inserts at the index (appends when the index, taken as unsigned, is
    // not below the count), makes the controller its container and queues
    // it for display.
    void insertRootTable(const PFRootTableRef &table, int index);
    void deleteRootTableAtIndex(int index);
    void moveObjectAtIndex(int from, int toBeforeIndex);
    void setRootTableAtIndex(int index, bool beginsOnNewPage);
    void setRootTableAtIndexAutosizeOverride(int index, bool autosizeOverride);
    void setRootTableAtIndexSuppressBackgrounds(int index, bool suppressBackgrounds);
    void setRootTableNeedsDisplay(PFRootTable *table);
    // NotFound_k for null or absent.
    int indexOfRootTable(const PFRootTable *table) const;
    int numberOfRootTables() const { return int(arrayOfRootTables_m.size()); }
    PFRootTable *rootTableAtIndex(int index) const;
    QList<PFTextElement *> flattenContentWithActiveState(bool includeInactive);
    // Kept empty: the document sends it when it clears its undo stack.
    void removeInactiveContent();

    // Re-layout.
    void relayOutRootTablesNeedingDisplay();
    void relayOutAllContent();
    void displayContent();
    void layoutContent();
    void deleteContent();

    // Lookups.
    PFPage *firstPageOfRootTable(const PFRootTable *table) const;
    PFPage *lastPageOfRootTable(const PFRootTable *table) const;
    int firstPageIndexOfRootTable(const PFRootTable *table) const;
    PFRootTable *firstRootTableOnPageIndex(int pageIndex) const;
    PFRootTable *firstRootTableInArray(const QList<PFRootTable *> &tables) const;
    PFRootTable *lastRootTableInArray(const QList<PFRootTable *> &tables) const;
    QList<Element *> allTableElementsInArrayOfRootTable(const QList<PFRootTable *> &tables) const;
    QList<PFRootTable *> arrayOfContinuesRootTables(const QList<PFRootTable *> &tables) const;
    // The root tables of the two elements, the run between them (either
    // order), widened to the next firm boundary.
    QList<PFRootTable *> arrayOfRootTablesFromElement(PFTextElement *from, PFTextElement *to) const;
    QList<PFRootTable *> arrayOfTablesMadeDirtyByDeletingTables() const;
    // One list per page of (root table, start fraction, end fraction).
    struct RootTableExtent
    {
        PFRootTable *table = nullptr;
        float start = 0.0f;
        float end = 1.0f;
    };
    QList<QList<RootTableExtent>> pageRootTableExtents() const;
    QList<PFRootTable *> rootTablesNeedingDisplay() const { return arrayOfRootTablesNeedDisplay_m; }
    QList<PFRootTable *> flowInactiveRootTables() const { return arrayOfFlowInactiveRootTables_m; }
    // The text views in the order of the last re-layout (for the flow
    // controller).
    QList<PFTextElement *> flowElementArray() const { return flowElementArray_m; }

    // Page changes: the page (when given) drops its thumbnail, and one 0.1 s
    // single-shot timer tells the delegate.
    void pageHasChanged(PFPage *page);
    bool isPageChangeNotificationPending() const;
    void notifyDelegatePageDirtied();

    // The re-layout's steps (public for the lookups' tests).
    void startDisplayProcess(const QList<PFRootTable *> &tables);
    void displayRootTables(const QList<PFRootTable *> &tables);
    void endDisplayProcess();
    int indexOfNextPageToBeInserted() const { return indexOfNextPageToBeInserted_m; }
    QList<PFPage *> dirtyPages() const { return arrayOfDirtyPages_m; }

    // ---------------------------------------------------------------------
    // Flow client, search and commands
    // ---------------------------------------------------------------------
    // The selection and editing controller; null until the undo manager is
    // given.
    MQFlowController *flowController() const { return flow_m.get(); }
    // The in-place editor (a panel of the document window; not owned),
    // handed to the flow controller.
    void setEditController(PFEditController *editor);
    PFEditController *editController() const { return editControllerGuard_m ? editController_m : nullptr; }

    // MQFlowClient: what the flow controller reports.
    PFSharedDataController *sharedDataController() override;
    // Registers an undo that puts the content's in-line tables back where
    // they are now.
    void willEditInElement(MQFlowTextView *element) override;
    // The pages showing the edited text from `index` on drop their
    // thumbnails; the content notes the edited range; the root table is
    // reported edited.
    void didEditInElement(MQFlowTextView *element, unsigned index, int netChange) override;
    // The flow's dirty timer fired: the edited run is laid out again.
    void markedElementsDirtyStartingWith(MQFlowTextView *element) override;
    void mouseUpInElement(MQFlowTextView *element) override;
    void flowSelectionDidChange(MQFlowController *controller) override;
    // Passed on only for the links isFollowableLinkURL accepts.
    void didClickLinkURL(const QUrl &url) override;
    QImage backgroundImageForElement(MQFlowTextView *element) override;
    QColor backgroundColorForElement(MQFlowTextView *element) override;
    // Links come from captured pages: only http, https, ftp, mailto and
    // file URLs whose text the strict URL parser accepts are followed;
    // javascript:, data: and every other scheme are not.
    static bool isFollowableLinkURL(const QUrl &url);

    // Edit bookkeeping.
    // The table drops its cached text and the delegate hears that the
    // entry at its position was edited; nothing for null.
    void rootTableHasBeenEdited(PFRootTable *table);
    // The re-layout after edits: columns of the tables whose text changed
    // width are worked out again, the run from the first to the last dirty
    // element is laid out, and tables left without active text are
    // reported (their entries leave the document until an undo brings the
    // text back). With no dirty element nothing is laid out.
    void editedTextContent();

    // PFSearchSource: the items are the root tables, valid while they are
    // in the layout.
    int numberOfSearchableItems() const override;
    PFSearchItemIdentifier identifierOfSearchableItemAtIndex(int index) const override;
    kit::AttributedString nameOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier) const override;
    QString plainTextOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier) const override;
    // 0 for the table of a selected entry, NotFound_k otherwise.
    unsigned currentSelectionLocationForIdentifier(const PFSearchItemIdentifier &identifier) const override;
    bool selectednessOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier) const override;
    void revealWithinSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier, const QString &searchTerm,
                                                  int instanceNumber, bool caseSensitive) override;
    // PFReplaceSource: an undoable edit through the flow controller.
    void replaceWithinSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier,
                                                   const QString &searchTerm, const QString &replaceTerm,
                                                   int instanceNumber, bool caseSensitive) override;
    // The root table an identifier names, null when it is not in the
    // layout.
    PFRootTable *rootTableForIdentifier(const PFSearchItemIdentifier &identifier) const;

    // Selection, answered from caches that every selection change clears.
    void deselectAll();
    bool hasSelection();
    QString plainTextSelection();
    bool hasHighlightedTextSelected();

    // Commands (the document's menu and edit bar).
    // Deletes the text of the selection's entries outside the selection
    // and scrolls to the first of them.
    void doIsolateSelection();
    bool canInsertPageBreak();
    void doInsertPageBreak();
    void setRulerVisible(bool visible);
    // Every active text element shows (or hides) its frame.
    void setFramesVisible(bool visible);
    bool framesVisible() const { return newTextFramesVisible_m; }
    void addHighlightToSelection();
    void removeHighlightFromSelection();
    // The selected text turns black ("Strip Color").
    void stripColorFromSelection();
    // All the table's text turns black; the selection stays as it was.
    void stripColorFromRootTable(PFRootTable *table);
    // The delegate scrolls to its first selected entry (the fragment's
    // place in laid-out text is not known).
    void revealFragmentPosition(const QString &fragment, PFRootTable *table);

private:
    void setArrayOfDirtyPages(const QList<PFRootTable *> &tables);
    int indexOfPage(const PFPage *page) const;
    void removePage(PFPage *page);
    PFRootTable *rawRootTable(int index) const;
    MQFlowTextView *viewBeginningSelectionOfText(MQFlowTextView *firstView) const;
    // flattenContentWithActiveState(true) at the end of a pass, taking the
    // part of each table laid out in it from what its display gathered.
    QList<PFTextElement *> flowOfElements();

    QPointer<QLabel> pageCount_m;
    std::unique_ptr<QGraphicsScene> scene_m;
    QPointer<QGraphicsView> docView_m;
    QList<PFPage *> arrayOfActivePages_m;
    QList<PFPage *> arrayOfDirtyPages_m;
    QList<PFRootTableRef> arrayOfRootTables_m;
    QList<PFRootTable *> arrayOfFlowInactiveRootTables_m;
    QList<PFRootTable *> arrayOfRootTablesNeedDisplay_m;
    QList<PFRootTable *> arrayOfRootTablesToBeDeleted_m;
    QList<PFTextElement *> flowElementArray_m;
    // The text elements of each root table laid out in the current pass,
    // in flow order, gathered as its display ends: the table's elements
    // are still in the cache then, where the end of the pass finds them
    // long gone (a walk over every element of a document, nearly all of it
    // misses). Emptied at both ends of a pass.
    QHash<const PFRootTable *, QList<PFTextElement *>> elementsOfTablesDisplayed_m;
    QUndoStack *undo_m = nullptr;
    std::unique_ptr<MQFlowController> flow_m;
    PFEditController *editController_m = nullptr;
    QPointer<QObject> editControllerGuard_m;
    QString cachedPlainTextSelection_m;
    bool hasCachedPlainTextSelection_m = false;
    MQFlowTextViewPointer<MQFlowTextView> storedResponderBase_m;
    QPointF storedVisiblePoint_m;
    QTimer *notifyPageDirtied_m = nullptr;
    PFLayoutControllerDelegate *delegate_m = nullptr;
    int indexOfNextPageToBeInserted_m = PFLayout::UnsetIndex_k;
    bool newTextFramesVisible_m = false;
    bool hidePageNumbers_m = true;
    int cachedHasSelection_m = -1;
    int hasHighlightedTextSelected_m = -1;
    float topMargin_m = 40.0f;
    float bottomMargin_m = 30.0f;
    float leftMargin_m = 25.0f;
    float rightMargin_m = 25.0f;
    float header_m = 0.0f;
    float footer_m = 0.0f;
    float headerFooterOffset_m = 6.0f;
    // displayArea and contentAreaMax as the fields above give them.
    QRectF displayArea_m;
    QRectF contentAreaMax_m;
    void areasChanged();
    QSizeF paperSize_m;
    int totalPages_m = 0;
};

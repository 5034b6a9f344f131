/*
 * Keeps an ordered list of root tables and lays their elements out on a stack of pages in one
 * graphics scene. Changes to the list queue tables, and a display pass widens the queued tables to
 * one contiguous run. The pass moves that run's pages from the active list to a pool, lays the
 * tables again with pages drawn from the pool or newly made, then puts leftovers back or deletes
 * them and renumbers the stack. The page insertion index and the pool carry the state between
 * these steps, so start, display and end must run in that order. Scene size and page counter
 * follow only with the separate layout step that callers run after a pass.
 */
#include "layout/pages/PFLayoutController.h"

#include "kit/strings/LocalizedStrings.h"
#include "layout/pages/PFDocPrintView.h"
#include "layout/pages/PFLayoutControllerDelegate.h"
#include "layout/pages/PFPage.h"
#include "layout/pages/PFRootTable.h"
#include "page/table/MQTableObject.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QSet>
#include <QTimer>

#include <cmath>

#include "layout/elements/PFTableElement.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/TextContainer.h"
#include "layout/text/MQFlowController.h"
#include "layout/text/PFTextElement.h"

namespace {

// The slice as an element (null until slices exist).
Element *elementOfSlice(PFTableElement *slice)
{
    return slice;
}

// The conversion to the base item keeps a null element null, so callers can pass on the result of
// a failed lookup.
QGraphicsItem *itemOfTextElement(PFTextElement *element)
{
    return element;
}

// Gets the graphics item from the element itself, not by a cast of the slice; null when there is
// no slice.
QGraphicsItem *itemOfSlice(PFTableElement *slice)
{
    Element *element = elementOfSlice(slice);
    return element ? element->elementItem() : nullptr;
}

// The scene polishes the items added to it on the next turn of the event
// loop, and until then looks an item up in its list of them whenever one
// leaves. A pass that places thousands of items and takes many off again
// (a re-layout, the document going) spent most of its time in those
// searches; polishing the new items at once keeps the list empty.
void polishNewItems(QGraphicsScene *scene)
{
    // The scene queued its polish as a call to itself when the first item
    // came: delivering the scene's queued calls now runs it.
    QCoreApplication::sendPostedEvents(scene, QEvent::MetaCall);
}

// Holds the pages while the scene is cleared, and gives them up as it goes:
// they leave the scene whole, with their items, and nothing is deleted.
class PageHolder final : public QGraphicsItem
{
public:
    // The pages must leave before the base destructor runs, because QGraphicsItem deletes the
    // children it still has.
    ~PageHolder() override
    {
        // A copy of the child list, since removing a page from the scene also takes it from its
        // parent and so changes the children while the loop runs.
        const QList<QGraphicsItem *> pages = childItems();
        for (QGraphicsItem *page : pages)
            scene()->removeItem(page);
    }
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
};

// Takes the pages, and every item on them, out of the scene at once. The
// scene keeps its items in one list in address order, and an item that
// leaves moves every item behind it: a document's items leaving one by one
// cost the square of their number (1.5 s of closing 200 entries). Clearing
// the scene empties that list first and then deletes the top-level items,
// so the pages wait under a holder that takes them out instead. Only when
// the pages are all the scene's top-level items: clearing would delete any
// other.
void takePagesOutOfScene(QGraphicsScene *scene, const QList<PFPage *> &pages)
{
    // Only pages that stand at the top level of this very scene count; a page elsewhere or under a
    // parent is left as it is.
    QSet<QGraphicsItem *> ours;
    for (PFPage *page : pages) {
        if (page->scene() == scene && !page->parentItem())
            ours.insert(page);
    }
    if (ours.isEmpty())
        return;
    qsizetype topLevel = 0;
    // The scene lists nested items too, so these are skipped. One top-level item that is not a
    // page ends the attempt with nothing changed.
    for (QGraphicsItem *item : scene->items()) {
        if (item->parentItem())
            continue;
        if (!ours.contains(item))
            return;
        ++topLevel;
    }
    // The top-level items met were all pages; equal counts show that the scene listed every page
    // expected.
    if (topLevel != ours.size())
        return;
    // Once the pages hang under the holder it is the scene's only top-level item. Clearing the
    // scene then deletes the holder alone, and its destructor releases the pages, which the caller
    // still has to delete.
    auto *holder = new PageHolder;
    scene->addItem(holder);
    for (PFPage *page : pages) {
        if (ours.contains(page))
            page->setParentItem(holder);
    }
    scene->clear();
}

} // namespace

PFLayoutControllerDelegate::~PFLayoutControllerDelegate() = default;

PFLayoutController::PFLayoutController(QObject *parent) : QObject(parent), scene_m(new QGraphicsScene)
{
    // No index for the scene: items move at every re-layout, and a scene
    // this tall is searched fastest by walking the pages.
    scene_m->setItemIndexMethod(QGraphicsScene::NoIndex);
    // The view gets no parent here. Until something gives it one, the destructor of this class
    // deletes it.
    docView_m = new QGraphicsView(scene_m.get());
    docView_m->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The desk the pages lie on; the scene itself has no background, so
    // printing and thumbnails render the pages alone.
    docView_m->setBackgroundBrush(QColor(0x9a, 0x9a, 0x9a));
    docView_m->setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    docView_m->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // A fixed scene rectangle keeps the scene from working out its extent from its items. The
    // height of 1 is also what adjustDocumentViewToFit uses when there are no pages.
    const QSizeF padded = pageAndPadding();
    scene_m->setSceneRect(QRectF(0, 0, padded.width(), 1));

    // Gathers the page changes of a tenth of a second into one call to the delegate.
    notifyPageDirtied_m = new QTimer(this);
    notifyPageDirtied_m->setSingleShot(true);
    notifyPageDirtied_m->setInterval(100);
    connect(notifyPageDirtied_m, &QTimer::timeout, this, [this] { notifyDelegatePageDirtied(); });

    // Worked out from the footer font.
    hidePageNumbers_m = true;
    // The flag was set to the opposite just before because the setter returns early when nothing
    // changes; without that, the footer height and the page areas would not be computed.
    setHidePageNumbers(false);
    totalPages_m = 0;
}

PFLayoutController::~PFLayoutController()
{
    // Stops the timer and detaches the flow first, so neither acts on the content while it is
    // taken down.
    detach();
    // Must come before items leave the scene, while the items still waiting for their polish would
    // make each removal a search.
    polishNewItems(scene_m.get());
    // The flow lets go of the text views before they go with their tables.
    if (flow_m) {
        flow_m->setFlowElementArray({});
        flow_m.reset();
    }
    // Runs while the tables and pages all exist: afterwards their items belong to no scene, and
    // the removals below no longer touch its item list.
    takePagesOutOfScene(scene_m.get(), arrayOfActivePages_m + arrayOfDirtyPages_m);
    // The root tables go first: their elements leave the pages as they go,
    // so the pages take only their own spacers with them. (An entry may
    // keep its table past the document's layout: it keeps no slice.)
    arrayOfRootTablesNeedDisplay_m.clear();
    arrayOfRootTablesToBeDeleted_m.clear();
    arrayOfFlowInactiveRootTables_m.clear();
    // Each table is taken down while the list still holds it, so no table dies halfway through the
    // loop.
    for (qsizetype i = arrayOfRootTables_m.size() - 1; i >= 0; --i) {
        const PFRootTableRef &table = arrayOfRootTables_m.at(i);
        table->takeDownDisplay();
        // A table that someone else still references outlives this object and must not keep a
        // pointer to it. One that already has another container keeps that.
        if (table->container_p() == this)
            table->setContainer_p(nullptr);
    }
    arrayOfRootTables_m.clear();
    // The pages are copied out so that both lists are empty before the first page is deleted, and
    // neither holds a dangling pointer meanwhile.
    const QList<PFPage *> pages = arrayOfActivePages_m + arrayOfDirtyPages_m;
    arrayOfActivePages_m.clear();
    arrayOfDirtyPages_m.clear();
    qDeleteAll(pages);
    // A view with a parent belongs to that parent and is only cut off from the scene, which dies
    // with this object. A view without one is deleted here, while the scene still exists.
    if (docView_m && !docView_m->parent())
        delete docView_m.data();
    else if (docView_m)
        docView_m->setScene(nullptr);
}

void PFLayoutController::detach()
{
    // A pending notification is dropped, not delivered early: the delegate hears nothing of those
    // page changes.
    if (notifyPageDirtied_m)
        notifyPageDirtied_m->stop();
    if (flow_m)
        flow_m->detach();
}

// Scene and view ---------------------------------------------------------------

QRectF PFLayoutController::visibleRect() const
{
    if (!docView_m)
        return {};
    // The viewport's corners are mapped to a polygon and its bounding rectangle taken, so the
    // result is in scene units at the current zoom.
    return docView_m->mapToScene(docView_m->viewport()->rect()).boundingRect();
}

// With no margins the view moves just far enough. The scrolling methods pass a rectangle as large
// as the visible area, so showing it puts the view at that position, as far as the scroll range
// allows.
void PFLayoutController::scrollRectToVisible(const QRectF &sceneRect)
{
    if (docView_m)
        docView_m->ensureVisible(sceneRect, 0, 0);
}

// A hidden footer has height 0, which areasChanged takes as no footer and reserves neither its
// line nor the offset. Only the areas are recomputed; content already placed stays until the next
// re-layout.
void PFLayoutController::setHidePageNumbers(bool hide)
{
    if (hide == hidePageNumbers_m)
        return;
    hidePageNumbers_m = hide;
    footer_m = hide ? 0.0f : PFPage::footerLineHeight();
    areasChanged();
}

// Geometry -------------------------------------------------------------------------

void PFLayoutController::areasChanged()
{
    // The margins are added before truncation, so their fractions count together. A paper width of
    // 595.3 with margins of 36.6 each gives 595 - 73 = 522, where truncating each margin would
    // give 523.
    const double width = std::trunc(paperSize_m.width()) - std::trunc(double(leftMargin_m) + double(rightMargin_m));
    const double height = std::trunc(paperSize_m.height()) - std::trunc(double(topMargin_m) + double(bottomMargin_m));
    displayArea_m = QRectF(0, 0, width, height);
    QRectF area = displayArea_m;
    if (header_m > 0.0f) {
        // Moving the top keeps the bottom where it is, so the header's space comes off the height.
        // A header of 20 with an offset of 5.5 moves the top down by 25.
        const double d = std::trunc(double(header_m) + double(headerFooterOffset_m));
        area.setTop(area.top() + d);
    }
    // The footer is taken from the bottom after the header. A height of 675 with a footer of 14.4
    // and an offset of 5.5 becomes 675 - 19 = 656.
    if (footer_m > 0.0f)
        area.setHeight(area.height() - std::trunc(double(footer_m) + double(headerFooterOffset_m)));
    contentAreaMax_m = area;
}

// The padding of the page frame counts on both sides of the paper, so a page item is larger than
// its sheet.
QSizeF PFLayoutController::pageAndPadding() const
{
    const QSizeF padding = PFPage::pageFramePadding();
    return QSizeF(paperSize_m.width() + 2.0 * padding.width(), paperSize_m.height() + 2.0 * padding.height());
}

// The distance from one page's top to the next, cut to whole units so that page tops fall on whole
// coordinates. A padded height of 812.6 gives 812, and the page at index 3 starts at 2436.
float PFLayoutController::pagePitch() const
{
    return float(std::trunc(pageAndPadding().height()));
}

float PFLayoutController::displayWidth_p()
{
    return float(displayArea().width());
}

float PFLayoutController::maximumContentWidth_p()
{
    return displayWidth_p();
}

// Pagination -------------------------------------------------------------------

void PFLayoutController::displayElement_p(Element *element, const QSizeF &minSize)
{
    if (!element)
        return;
    // The height of this area is what an empty page offers, and the loop below recognises an empty
    // page by exact equality with it.
    const QRectF content = contentAreaMax();
    const float full = float(content.height());
    const float wanted = float(minSize.height());
    PFPage *page = nullptr;
    // The insertion index points behind the page being filled, so the current page is the one
    // before it. At 0 or unset there is no current page.
    if (indexOfNextPageToBeInserted_m >= 1 && indexOfNextPageToBeInserted_m <= numberOfPages())
        page = arrayOfActivePages_m.at(indexOfNextPageToBeInserted_m - 1);
    float available = page ? page->availableHeight() : 0.0f;
    if (!page || available < wanted) {
        // A new page until one is empty or offers the height: content taller
        // than a page gets an empty page to itself.
        for (;;) {
            // The page is left for good as far as this element goes, so what it holds unused is
            // cleared before the next one is taken.
            if (page)
                page->clearUnusedElements();
            page = newPage();
            available = page->availableHeight();
            // Pages from the pool may still hold elements and offer too little, so the search goes
            // on past them. With a full height of 650, an element of 200 takes the first page with
            // 200 free, while one of 900 stops at the first empty page.
            if (available == full || available >= wanted)
                break;
        }
    }
    QRectF rect = page->availableRect();
    // Content taller than the page gets a frame of its own height plus one unit, reaching past the
    // content area: 900 wanted on a page of 650 gives a frame of 901.
    if (available == full && available < wanted)
        rect.setHeight(double(wanted) + 1.0);
    element->setElementFrame_p(rect);
    page->addElement(element);
    element->elementItem()->update();
}

// Pages ------------------------------------------------------------------------

PFPage *PFLayoutController::pageAtIndex(int index) const
{
    if (index < 0 || index >= numberOfPages())
        return nullptr;
    return arrayOfActivePages_m.at(index);
}

int PFLayoutController::indexOfPage(const PFPage *page) const
{
    // The cast only serves the comparison of pointers. Pages waiting in the pool are not in this
    // list and count as not found.
    const qsizetype index = arrayOfActivePages_m.indexOf(const_cast<PFPage *>(page));
    return index < 0 ? PFLayout::NotFound_k : int(index);
}

// Gives the next page of the pass and moves the insertion index behind it, so repeated calls yield
// consecutive pages. Reusing pool pages saves making new items and adding them to the scene.
PFPage *PFLayoutController::newPage()
{
    const float pitch = pagePitch();
    if (indexOfNextPageToBeInserted_m > numberOfPages())
        indexOfNextPageToBeInserted_m = numberOfPages();
    // Outside a re-layout the index is not known: new pages go first.
    if (indexOfNextPageToBeInserted_m < 0)
        indexOfNextPageToBeInserted_m = 0;
    PFPage *page = nullptr;
    if (arrayOfDirtyPages_m.isEmpty()) {
        const QSizeF padded = pageAndPadding();
        page = PFPage::createNewPage(QRectF(0, 0, padded.width(), pitch), this);
        scene_m->addItem(page);
    } else {
        // Pool pages never left the scene, so this one needs no adding. Taking the first keeps the
        // pages in their former order.
        page = arrayOfDirtyPages_m.takeFirst();
    }
    const QRectF frame = page->frame();
    // Only this page is placed. The pages behind it keep their old positions until
    // endDisplayProcess sets the whole stack.
    page->setFrameOrigin(QPointF(frame.x(), double(indexOfNextPageToBeInserted_m) * pitch));
    arrayOfActivePages_m.insert(indexOfNextPageToBeInserted_m, page);
    ++indexOfNextPageToBeInserted_m;
    return page;
}

// Deletes the page after taking it off both lists; pointers to it held elsewhere are invalid from
// here on.
void PFLayoutController::removePage(PFPage *page)
{
    arrayOfActivePages_m.removeAll(page);
    arrayOfDirtyPages_m.removeAll(page);
    delete page;
}

void PFLayoutController::adjustDocumentViewToFit()
{
    const QSizeF padded = pageAndPadding();
    // Three pages at a pitch of 812 give 2436. An empty document keeps a height of 1, so the
    // rectangle is not empty.
    const double height = arrayOfActivePages_m.isEmpty() ? 1.0 : double(pagePitch()) * numberOfPages();
    const QRectF rect(0, 0, padded.width(), height);
    // The zoom is the view's transform, which a new scene rectangle keeps.
    if (scene_m->sceneRect() != rect)
        scene_m->setSceneRect(rect);
}

void PFLayoutController::setPageCounter()
{
    if (pageCount_m)
        pageCount_m->setText(kit::localizedString(QStringLiteral("PageCounter")).arg(numberOfPages()));
}

void PFLayoutController::paperLayoutChanged()
{
    // The pages take the new dimensions before the content is laid again, since the re-layout
    // reuses them and asks them for their free space.
    for (PFPage *page : std::as_const(arrayOfActivePages_m))
        page->adaptToAdjustedDimensions();
    for (PFPage *page : std::as_const(arrayOfActivePages_m))
        page->clearThumbnail();
    // Without a page this only schedules the notice to the delegate; the thumbnails were cleared
    // just above.
    pageHasChanged(nullptr);
    relayOutAllContent();
}

// Maps the view an item sits in back to its page. Null when the view belongs to no active page,
// which includes pages in the pool during a pass.
PFPage *PFLayoutController::pageForContentView(const QGraphicsItem *view) const
{
    for (qsizetype i = arrayOfActivePages_m.size() - 1; i >= 0; --i) {
        PFPage *page = arrayOfActivePages_m.at(i);
        if (page->contentView() == view)
            return page;
    }
    return nullptr;
}

bool PFLayoutController::hasThumbnailForPage(int index) const
{
    PFPage *page = pageAtIndex(index);
    return page && page->hasThumbnail();
}

QImage PFLayoutController::thumbnailForPage(int index)
{
    PFPage *page = pageAtIndex(index);
    return page ? page->thumbnail() : QImage();
}

QImage PFLayoutController::createThumbnailForPage(int index)
{
    PFPage *page = pageAtIndex(index);
    return page ? page->createThumbnail() : QImage();
}

QByteArray PFLayoutController::firstPageThumbnailPICT()
{
    PFPage *page = pageAtIndex(0);
    return page ? page->thumbnailPICT() : QByteArray();
}

// Scrolling --------------------------------------------------------------------

void PFLayoutController::scrollDocumentToPageIndex(int index)
{
    PFPage *page = pageAtIndex(index);
    if (!page)
        return;
    // The top of the visible area 10 units below the top of the page frame,
    // from the document's left edge.
    const QRectF visible = visibleRect();
    const QRectF pageFrame = page->frame();
    // The rectangle has the size of the visible area, so the whole view moves there and not only
    // the page's top edge.
    scrollRectToVisible(QRectF(0.0, pageFrame.y() + 10.0, visible.width(), visible.height()));
}

void PFLayoutController::scrollDocumentToPageIndex(int index, float centeredAtFractionThrough)
{
    PFPage *page = pageAtIndex(index);
    if (!page)
        return;
    const QRectF visible = visibleRect();
    const QRectF pageFrame = page->frame();
    // Puts the given fraction of the page at the middle of the view. For a page top of 812, a
    // height of 812, a fraction of 0.5 and 400 visible, y is 812 + 406 - 200 = 1018, and the
    // middle lies at 1218.
    const double y = pageFrame.y() + pageFrame.height() * double(centeredAtFractionThrough) - visible.height() / 2.0;
    scrollRectToVisible(QRectF(visible.x(), y, visible.width(), visible.height()));
}

void PFLayoutController::scrollDocumentToRootTableIndex(int index)
{
    PFRootTable *table = rootTableAtIndex(index);
    if (!table)
        return;
    // A table at the top of its page is shown with the page's edge above it. Another table may
    // begin in the middle of a page, so the view goes to its first slice instead.
    if (table->rootTableStartsOnNewPage() || index == 0) {
        const int pageIndex = firstPageIndexOfRootTable(table);
        if (pageIndex != PFLayout::NotFound_k)
            scrollDocumentToPageIndex(pageIndex);
        return;
    }
    const QList<PFTableElement *> slices = table->arrayOfTableElements();
    QGraphicsItem *first = slices.isEmpty() ? nullptr : itemOfSlice(slices.first());
    if (!first)
        return;
    const QRectF visible = visibleRect();
    const QPointF top = first->mapToScene(QPointF(0, 0));
    scrollRectToVisible(QRectF(0.0, top.y(), visible.width(), visible.height()));
}

// The location is the first visible page counted from 1, and the length is the number of visible
// pages after it. Pages 3 to 5 give {3, 2} and a single page 3 gives {3, 0}; with none visible the
// location stays unset.
kit::Range PFLayoutController::rangeOfVisiblePages() const
{
    const QRectF visible = visibleRect();
    int first = PFLayout::UnsetIndex_k;
    int length = 0;
    for (int i = 0; i < numberOfPages(); ++i) {
        if (!arrayOfActivePages_m.at(i)->frame().intersects(visible))
            continue;
        if (first == PFLayout::UnsetIndex_k)
            first = i + 1;
        else
            ++length;
    }
    return kit::Range(first, length);
}

void PFLayoutController::runTest_debug() const
{
    const kit::Range range = rangeOfVisiblePages();
    qInfo().noquote() << QStringLiteral("the range of visible pages:{%1, %2}").arg(range.location).arg(range.length);
}

// Printing ---------------------------------------------------------------------

std::unique_ptr<PFDocPrintView> PFLayoutController::printableViewAtDPI(float dpi)
{
    // A print view needs at least one page, so callers must be ready for null.
    if (arrayOfActivePages_m.isEmpty())
        return nullptr;
    return std::make_unique<PFDocPrintView>(this, dpi);
}

void PFLayoutController::setPrintTextColors(bool flag, QGraphicsItem *hierarchy)
{
    PFDocPrintView::setPrintTextColors(flag, hierarchy);
}

// Root tables ------------------------------------------------------------------

PFRootTableRef PFLayoutController::insertTable(const MQTableObject &tableObject, int index)
{
    PFRootTableRef table = PFRootTable::makeTableFromTableObject(tableObject, this);
    // The table is only listed and queued here; it reaches a page with the next displayContent. A
    // null result means no table was made and nothing changed.
    if (table)
        insertRootTable(table, index);
    return table;
}

void PFLayoutController::insertRootTable(const PFRootTableRef &table, int index)
{
    if (!table)
        return;
    table->setContainer_p(this);
    // As unsigned numbers, negative indexes become huge and fail the test like those past the end.
    // With three tables, -1 and 3 both append.
    if (unsigned(index) < unsigned(arrayOfRootTables_m.size()))
        arrayOfRootTables_m.insert(index, table);
    else
        arrayOfRootTables_m.append(table);
    // A table may be queued twice without harm, because displayContent uses only the lowest and
    // highest position in the queue.
    arrayOfRootTablesNeedDisplay_m.append(table.get());
}

// Does not check the index: callers must keep it within the list.
PFRootTable *PFLayoutController::rawRootTable(int index) const
{
    return arrayOfRootTables_m.at(index).get();
}

PFRootTable *PFLayoutController::rootTableAtIndex(int index) const
{
    if (index < 0 || index >= numberOfRootTables())
        return nullptr;
    return rawRootTable(index);
}

void PFLayoutController::deleteRootTableAtIndex(int index)
{
    if (index < 0 || index >= numberOfRootTables())
        return;
    // Queued by plain pointer, which stays valid because the table list holds its reference until
    // deleteContent has taken it out.
    arrayOfRootTablesToBeDeleted_m.append(rawRootTable(index));
    deleteContent();
}

void PFLayoutController::moveObjectAtIndex(int from, int toBeforeIndex)
{
    // An index out of range does nothing (not even a re-layout).
    if (from < 0 || from >= numberOfRootTables() || toBeforeIndex < 0)
        return;
    // This reference keeps the table alive while deleteContent drops the list's own, and it lets
    // the table keep its container.
    const PFRootTableRef table = arrayOfRootTables_m.at(from);
    arrayOfRootTablesToBeDeleted_m.append(table.get());
    deleteContent();
    if (from > toBeforeIndex) {
        insertRootTable(table, toBeforeIndex);
    } else {
        // For a table moved down the list, the removal has shifted the target up by one. Moving A
        // before D in A B C D leaves B C D, and inserting at 3 - 1 = 2 gives B C A D.
        insertRootTable(table, toBeforeIndex - 1);
        pageHasChanged(nullptr);
    }
    displayContent();
}

void PFLayoutController::setRootTableAtIndex(int index, bool beginsOnNewPage)
{
    PFRootTable *table = rootTableAtIndex(index);
    if (!table || table->rootTableStartsOnNewPage() == beginsOnNewPage)
        return;
    table->setStartOnNewPage(beginsOnNewPage);
    // The first table has no page before it to share, so a changed flag moves nothing and no
    // re-layout is queued.
    if (index <= 0)
        return;
    // Without the forced break the table can move up onto the page where its predecessor ends, so
    // that page's picture is out of date.
    if (!beginsOnNewPage) {
        if (PFPage *page = lastPageOfRootTable(rawRootTable(index - 1)))
            page->clearThumbnail();
    }
    arrayOfRootTablesNeedDisplay_m.append(table);
}

void PFLayoutController::setRootTableAtIndexAutosizeOverride(int index, bool autosizeOverride)
{
    PFRootTable *table = rootTableAtIndex(index);
    if (!table)
        return;
    const int state = autosizeOverride ? 1 : 0;
    if (table->autoSizeColumnWidthState() == state)
        return;
    // The widths computed under the old state are reset along with it, and the table is queued so
    // that the next pass lays it with new ones.
    table->setTableAndContainingTablesAutoSizeState(state);
    table->setTableAndContainingTablesToResetColumnWidths();
    arrayOfRootTablesNeedDisplay_m.append(table);
}

void PFLayoutController::setRootTableAtIndexSuppressBackgrounds(int index, bool suppressBackgrounds)
{
    PFRootTable *table = rootTableAtIndex(index);
    if (!table)
        return;
    table->setSuppressBackgrounds(suppressBackgrounds);
    const QList<PFTableElement *> slices = table->arrayOfTableElements();
    // Backgrounds do not affect the layout, so the slices are only repainted and their pages'
    // thumbnails dropped; no table is queued.
    for (qsizetype i = slices.size() - 1; i >= 0; --i) {
        QGraphicsItem *item = itemOfSlice(slices.at(i));
        if (!item)
            continue;
        if (PFPage *page = pageForContentView(PFPageDisplayView::parentPageView(item)))
            pageHasChanged(page);
        item->update();
    }
}

void PFLayoutController::setRootTableNeedsDisplay(PFRootTable *table)
{
    if (!table)
        return;
    if (!arrayOfRootTablesNeedDisplay_m.contains(table))
        arrayOfRootTablesNeedDisplay_m.append(table);
    // Runs even when the table was queued already, so widths computed since then are reset as
    // well.
    table->setTableAndContainingTablesToResetColumnWidths();
}

// A linear search that compares addresses and never looks into the table asked for.
int PFLayoutController::indexOfRootTable(const PFRootTable *table) const
{
    if (!table)
        return PFLayout::NotFound_k;
    for (int i = 0; i < numberOfRootTables(); ++i) {
        if (rawRootTable(i) == table)
            return i;
    }
    return PFLayout::NotFound_k;
}

QList<PFTextElement *> PFLayoutController::flattenContentWithActiveState(bool includeInactive)
{
    QList<PFTextElement *> elements;
    // A document's list runs to thousands of elements: about as many as
    // the last pass found, to grow it seldom.
    elements.reserve(flowElementArray_m.size());
    // Walking the tables in document order gives the elements in reading order.
    for (const PFRootTableRef &table : std::as_const(arrayOfRootTables_m))
        table->appendElementsIncludingInactive(includeInactive, elements);
    return elements;
}

QList<PFTextElement *> PFLayoutController::flowOfElements()
{
    QList<PFTextElement *> elements;
    elements.reserve(flowElementArray_m.size());
    for (const PFRootTableRef &table : std::as_const(arrayOfRootTables_m)) {
        // A table laid in this pass has left its elements on record. The others are walked again,
        // so the result covers the whole document even when one run was laid.
        const auto displayed = elementsOfTablesDisplayed_m.constFind(table.get());
        if (displayed != elementsOfTablesDisplayed_m.cend())
            elements.append(*displayed);
        else
            table->appendElementsIncludingInactive(true, elements);
    }
    // The records hold for one pass only, since a later change to a table could leave them naming
    // the wrong elements.
    elementsOfTablesDisplayed_m.clear();
    return elements;
}

void PFLayoutController::removeInactiveContent()
{
}

// Re-layout --------------------------------------------------------------------

void PFLayoutController::relayOutRootTablesNeedingDisplay()
{
    displayContent();
    layoutContent();
}

void PFLayoutController::relayOutAllContent()
{
    // Works on a copy of the list, so the loop and the tables' lifetimes do not depend on what
    // happens to the member during the passes.
    const QList<PFRootTableRef> tables = arrayOfRootTables_m;
    for (const PFRootTableRef &table : tables) {
        table->setTableAndContainingTablesToResetColumnWidths();
        arrayOfRootTablesNeedDisplay_m.append(table.get());
        displayContent();
    }
    layoutContent();
}

void PFLayoutController::displayContent()
{
    // Tables after the queued ones move with them when heights change, so the run is wider than
    // the queue. It is empty when no queued table is in the list.
    const QList<PFRootTable *> run = arrayOfContinuesRootTables(arrayOfRootTablesNeedDisplay_m);
    if (run.isEmpty())
        return;
    startDisplayProcess(run);
    displayRootTables(run);
    endDisplayProcess();
}

void PFLayoutController::layoutContent()
{
    const QRectF visible = visibleRect();
    scene_m->update();
    setPageCounter();
    scrollRectToVisible(visible);
    arrayOfRootTablesNeedDisplay_m.clear();
    adjustDocumentViewToFit();
}

void PFLayoutController::deleteContent()
{
    if (arrayOfRootTablesToBeDeleted_m.isEmpty())
        return;
    // Must be worked out before any table leaves the list, because the run is found by the tables'
    // positions in it.
    const QList<PFRootTable *> dirty = arrayOfTablesMadeDirtyByDeletingTables();
    // The run still includes the tables to be deleted, so their pages go to the pool and their
    // elements come off them.
    startDisplayProcess(arrayOfContinuesRootTables(arrayOfRootTablesToBeDeleted_m));
    // The deleted tables (and their text views) live until the flow has the
    // new order of views, so that it never holds a view that is gone.
    QList<PFRootTableRef> leaving;
    for (PFRootTable *table : std::as_const(arrayOfRootTablesToBeDeleted_m)) {
        const int i = indexOfRootTable(table);
        if (i == PFLayout::NotFound_k)
            continue;
        // When the table after the deleted one needs no new page, it can move up to where the
        // table before ends, so the thumbnail of that page goes stale.
        if (i > 0 && i < numberOfRootTables() - 1 && !rawRootTable(i + 1)->rootTableStartsOnNewPage()) {
            QGraphicsItem *last = itemOfTextElement(rawRootTable(i - 1)->lastActiveTextElement_p());
            if (PFPage *page = pageForContentView(PFPageDisplayView::parentPageView(last)))
                pageHasChanged(page);
        }
        // Both lists hold plain pointers, which would dangle once the table is gone.
        arrayOfFlowInactiveRootTables_m.removeAll(table);
        arrayOfRootTablesNeedDisplay_m.removeAll(table);
        const PFRootTableRef keep = arrayOfRootTables_m.at(i);
        arrayOfRootTables_m.removeAt(i);
        // The table's elements are already off their pages (they left with
        // the start of the run); what the table still holds goes with it.
        keep->removeContentFromDisplay_p();
        // One reference means this local one is the last and the table goes at the end of this
        // method. A table held elsewhere, as by moveObjectAtIndex, keeps its container.
        if (keep->container_p() == this && keep.use_count() == 1)
            keep->setContainer_p(nullptr);
        leaving.append(keep);
    }
    arrayOfRootTablesToBeDeleted_m.clear();
    // Nothing is left to lay when the deleted tables made up the whole run. The end of the pass
    // still has to run, to put away the pool and update the flow.
    if (!dirty.isEmpty())
        displayRootTables(dirty);
    endDisplayProcess();
}

// Lookups ----------------------------------------------------------------------

PFPage *PFLayoutController::firstPageOfRootTable(const PFRootTable *table) const
{
    if (!table)
        return nullptr;
    const QList<PFTableElement *> slices = table->arrayOfTableElements();
    Element *first = slices.isEmpty() ? nullptr : elementOfSlice(slices.first());
    if (!first)
        return nullptr;
    // Searches the active pages only, so a table whose pages are in the pool during a pass has no
    // first page. setArrayOfDirtyPages therefore asks before the pages are moved.
    for (PFPage *page : arrayOfActivePages_m) {
        if (page->pageContainsElement(first))
            return page;
    }
    return nullptr;
}

PFPage *PFLayoutController::lastPageOfRootTable(const PFRootTable *table) const
{
    if (!table)
        return nullptr;
    const QList<PFTableElement *> slices = table->arrayOfTableElements();
    Element *last = slices.isEmpty() ? nullptr : elementOfSlice(slices.last());
    if (!last)
        return nullptr;
    // Looks for the page of the last slice, since a table can be spread over several pages.
    for (PFPage *page : arrayOfActivePages_m) {
        if (page->pageContainsElement(last))
            return page;
    }
    return nullptr;
}

int PFLayoutController::firstPageIndexOfRootTable(const PFRootTable *table) const
{
    PFPage *page = firstPageOfRootTable(table);
    return page ? indexOfPage(page) : PFLayout::NotFound_k;
}

// Finds the first table that begins on the page, or else the last one begun before it, which is
// the one running across it. With tables beginning on pages 0, 0 and 3, page 0 gives the first,
// page 2 the second and page 3 the third.
PFRootTable *PFLayoutController::firstRootTableOnPageIndex(int pageIndex) const
{
    PFRootTable *candidate = nullptr;
    for (const PFRootTableRef &table : arrayOfRootTables_m) {
        if (!table->isFlowActive_p())
            continue;
        const int first = firstPageIndexOfRootTable(table.get());
        if (first == pageIndex)
            return table.get();
        if (first == PFLayout::NotFound_k)
            continue;
        // Relies on the tables' pages rising in list order: the first table that begins after the
        // page ends the search.
        if (first < pageIndex)
            candidate = table.get();
        else
            break;
    }
    return candidate;
}

PFRootTable *PFLayoutController::firstRootTableInArray(const QList<PFRootTable *> &tables) const
{
    PFRootTable *best = nullptr;
    int bestIndex = PFLayout::NotFound_k;
    for (PFRootTable *table : tables) {
        const int index = indexOfRootTable(table);
        // The search starts from NotFound_k as its best index, which works because that value is
        // larger than the indexes of listed tables.
        if (index != PFLayout::NotFound_k && index < bestIndex) {
            best = table;
            bestIndex = index;
        }
    }
    return best;
}

PFRootTable *PFLayoutController::lastRootTableInArray(const QList<PFRootTable *> &tables) const
{
    PFRootTable *best = nullptr;
    int bestIndex = -1;
    for (PFRootTable *table : tables) {
        const int index = indexOfRootTable(table);
        // The test for NotFound_k is essential here: being the larger number, it would otherwise
        // let an unlisted table win.
        if (index != PFLayout::NotFound_k && index > bestIndex) {
            best = table;
            bestIndex = index;
        }
    }
    return best;
}

QList<Element *> PFLayoutController::allTableElementsInArrayOfRootTable(const QList<PFRootTable *> &tables) const
{
    QList<Element *> elements;
    for (PFRootTable *table : tables) {
        for (PFTableElement *slice : table->arrayOfTableElements()) {
            if (Element *element = elementOfSlice(slice))
                elements.append(element);
        }
    }
    return elements;
}

// Fills the gaps between the given tables and goes on to the next lasting page break. With tables
// 2 and 4 given and table 6 the next that starts a page, the run is 2, 3, 4, 5; without such a
// break it reaches the end of the list.
QList<PFRootTable *> PFLayoutController::arrayOfContinuesRootTables(const QList<PFRootTable *> &tables) const
{
    PFRootTable *first = firstRootTableInArray(tables);
    PFRootTable *last = lastRootTableInArray(tables);
    if (!first || !last)
        return {};
    const int i0 = indexOfRootTable(first);
    const int i1 = indexOfRootTable(last);
    int end = numberOfRootTables() - 1;
    for (int i = i1 + 1; i < numberOfRootTables(); ++i) {
        PFRootTable *table = rawRootTable(i);
        // The break must hold now and have held at the last display. A table whose flag has just
        // changed either shared a page with the run before or may share one now, so it has to be
        // laid again with it.
        if (table->rootTableStartsOnNewPage() && table->savedStartOnNewPage()) {
            end = i - 1;
            break;
        }
    }
    QList<PFRootTable *> run;
    for (int i = i0; i <= end; ++i)
        run.append(rawRootTable(i));
    return run;
}

QList<PFRootTable *> PFLayoutController::arrayOfRootTablesFromElement(PFTextElement *from, PFTextElement *to) const
{
    // Without an element of a listed root table at one end, the run is the
    // other end's alone; with neither, nothing.
    const int a = from ? indexOfRootTable(from->containingRootTable()) : PFLayout::NotFound_k;
    const int b = to ? indexOfRootTable(to->containingRootTable()) : PFLayout::NotFound_k;
    if (a == PFLayout::NotFound_k && b == PFLayout::NotFound_k)
        return {};
    const int first = a == PFLayout::NotFound_k ? b : (b == PFLayout::NotFound_k ? a : std::min(a, b));
    const int last = a == PFLayout::NotFound_k ? b : (b == PFLayout::NotFound_k ? a : std::max(a, b));
    QList<PFRootTable *> run;
    for (int i = first; i <= last; ++i)
        run.append(rawRootTable(i));
    // Widened like other runs, because the tables behind the last one may move with it.
    return arrayOfContinuesRootTables(run);
}

QList<PFRootTable *> PFLayoutController::arrayOfTablesMadeDirtyByDeletingTables() const
{
    // Keeps the list order of the survivors, which displayRootTables needs to fill the pages from
    // front to back.
    QList<PFRootTable *> run = arrayOfContinuesRootTables(arrayOfRootTablesToBeDeleted_m);
    for (PFRootTable *table : arrayOfRootTablesToBeDeleted_m)
        run.removeAll(table);
    return run;
}

QList<QList<PFLayoutController::RootTableExtent>> PFLayoutController::pageRootTableExtents() const
{
    QList<QList<RootTableExtent>> extents(numberOfPages());
    // Tables with no page among the active pages (nothing of them placed)
    // occupy no page and are skipped.
    struct Start
    {
        PFRootTable *table;
        int page;
        float fraction;
    };
    QList<Start> starts;
    for (int i = 0; i < numberOfRootTables(); ++i) {
        PFRootTable *table = rawRootTable(i);
        PFPage *page = firstPageOfRootTable(table);
        const int pageIndex = page ? indexOfPage(page) : PFLayout::NotFound_k;
        if (pageIndex == PFLayout::NotFound_k)
            continue;
        float fraction = 0.0f;
        // A table that starts a page, or the first one placed, counts from the page's top.
        // Otherwise the offset of its first slice within the page is divided by the page height.
        if (!table->rootTableStartsOnNewPage() && !starts.isEmpty()) {
            const QList<PFTableElement *> slices = table->arrayOfTableElements();
            QGraphicsItem *first = slices.isEmpty() ? nullptr : itemOfSlice(slices.first());
            const double height = page->bounds().height();
            if (first && height > 0.0)
                fraction = float(first->mapToItem(page, QPointF(0, 0)).y() / height);
        }
        starts.append({table, pageIndex, fraction});
    }
    // An end mark one page behind the last, so the last table's extent is closed by the same loop
    // as the others.
    starts.append({nullptr, numberOfPages(), 0.0f});
    for (qsizetype i = 1; i < starts.size(); ++i) {
        const Start &from = starts.at(i - 1);
        const Start &to = starts.at(i);
        // A table reaches onto the next one's first page only if that one begins below the top.
        // With A at page 0 and B at page 2, a fraction of 0.4 gives A the upper 0.4 of page 2,
        // while a fraction of 0 ends A with page 1.
        const int lastPage = to.fraction > 0.0f ? to.page : to.page - 1;
        for (int p = from.page; p <= lastPage && p < numberOfPages(); ++p) {
            RootTableExtent extent;
            extent.table = from.table;
            // Only the first page can begin partway down; on the pages after it the table
            // continues from the top.
            extent.start = p == from.page ? from.fraction : 0.0f;
            extent.end = (p == to.page && to.fraction > 0.0f) ? to.fraction : 1.0f;
            extents[p].append(extent);
        }
    }
    return extents;
}

// Page changes -----------------------------------------------------------------

void PFLayoutController::pageHasChanged(PFPage *page)
{
    if (page)
        page->clearThumbnail();
    // A running timer is not restarted, so steady changes cannot put the notice off: it comes
    // about 100 ms after the first.
    if (!notifyPageDirtied_m->isActive())
        notifyPageDirtied_m->start();
}

bool PFLayoutController::isPageChangeNotificationPending() const
{
    return notifyPageDirtied_m->isActive();
}

void PFLayoutController::notifyDelegatePageDirtied()
{
    // Also cancels a pending timeout when the call does not come from the timer, so the delegate
    // is not told twice.
    notifyPageDirtied_m->stop();
    if (delegate_m)
        delegate_m->thumbnailsBecameDirty(this);
}

// The cycle --------------------------------------------------------------------

MQFlowTextView *PFLayoutController::viewBeginningSelectionOfText(MQFlowTextView *firstView) const
{
    // The view whose laid-out characters hold the start of the text's
    // selection; the first view when none does.
    kit::LayoutManager *layout = firstView ? firstView->layoutManager() : nullptr;
    if (!layout)
        return firstView;
    const qsizetype start = firstView->selectedRange().location;
    for (kit::TextContainer *container : layout->textContainers()) {
        MQFlowTextView *view = MQFlowTextView::ofContainer(container);
        if (!view)
            continue;
        // Containers are laid out in glyphs while the selection counts characters, so the range is
        // converted before comparing.
        const kit::Range characters =
            layout->characterRangeForGlyphRange(layout->glyphRangeForTextContainer(container));
        if (start >= characters.location && start < characters.end())
            return view;
    }
    return firstView;
}

void PFLayoutController::setArrayOfDirtyPages(const QList<PFRootTable *> &tables)
{
    int a = PFLayout::NotFound_k;
    // Tables without a page are passed over from both ends, so unplaced tables in the run do not
    // hide the pages of the others.
    for (PFRootTable *table : tables) {
        if (PFPage *page = table->firstPageOfRootTable()) {
            a = indexOfPage(page);
            break;
        }
    }
    int b = PFLayout::NotFound_k;
    for (qsizetype i = tables.size() - 1; i >= 0; --i) {
        if (PFPage *page = lastPageOfRootTable(tables.at(i))) {
            b = indexOfPage(page);
            break;
        }
    }
    arrayOfDirtyPages_m.clear();
    if (a == PFLayout::NotFound_k || b == PFLayout::NotFound_k)
        return;
    if (a > b)
        std::swap(a, b);
    // Takes every page between the two ends, both included: indexes 2 and 4 give three pages. The
    // pages at the ends may also hold elements of tables outside the run.
    arrayOfDirtyPages_m = arrayOfActivePages_m.mid(a, b - a + 1);
    for (qsizetype i = arrayOfDirtyPages_m.size() - 1; i >= 0; --i)
        pageHasChanged(arrayOfDirtyPages_m.at(i));
}

void PFLayoutController::startDisplayProcess(const QList<PFRootTable *> &tables)
{
    PFRootTable::resetLayoutTime();
    elementsOfTablesDisplayed_m.clear();
    // The text the keyboard is in, by the first view of its text: the view
    // itself may not survive the re-layout.
    storedResponderBase_m.clear();
    if (QGraphicsItem *focus = scene_m->focusItem()) {
        if (PFTextElement *element = PFTextElement::fromItem(focus))
            storedResponderBase_m = element->firstTextView();
    }
    // Kept in scene coordinates until endDisplayProcess, since the view can jump while pages are
    // moved and removed.
    storedVisiblePoint_m = visibleRect().topLeft();
    setArrayOfDirtyPages(tables);
    QList<Element *> elements = allTableElementsInArrayOfRootTable(tables);
    indexOfNextPageToBeInserted_m = PFLayout::UnsetIndex_k;
    if (!arrayOfDirtyPages_m.isEmpty()) {
        bool first = true;
        for (PFPage *page : std::as_const(arrayOfDirtyPages_m)) {
            if (first) {
                // Has to be read before the first page leaves the active list. New pages then go
                // in exactly where the old ones were.
                indexOfNextPageToBeInserted_m = indexOfPage(page);
                first = false;
            }
            // Takes the run's elements off the page and leaves those of other tables, which is why
            // a pool page need not be empty.
            page->deactivateElements(&elements);
            arrayOfActivePages_m.removeAll(page);
        }
        return;
    }
    // No page belongs to the run yet, as for a table just inserted, so its place follows from the
    // tables before it.
    indexOfNextPageToBeInserted_m = 0;
    const int start = tables.isEmpty() ? PFLayout::NotFound_k : indexOfRootTable(tables.first());
    if (start == PFLayout::NotFound_k)
        return;
    for (int i = start - 1; i >= 0; --i) {
        PFRootTable *table = rawRootTable(i);
        if (!table->isFlowActive_p())
            continue;
        PFPage *last = lastPageOfRootTable(table);
        const int index = last ? indexOfPage(last) : PFLayout::NotFound_k;
        // New pages go behind the page where the nearest earlier active table ends: if that is
        // index 1, insertion starts at 2.
        indexOfNextPageToBeInserted_m = index == PFLayout::NotFound_k ? 0 : index + 1;
        break;
    }
}

void PFLayoutController::displayRootTables(const QList<PFRootTable *> &tables)
{
    for (PFRootTable *table : tables) {
        // A table that was listed as inactive and is now active has its entry activated by the
        // delegate before it is laid out.
        if (table->isFlowActive_p() && arrayOfFlowInactiveRootTables_m.contains(table)) {
            if (delegate_m)
                delegate_m->activateEntryForBodyTableObject(table);
            arrayOfFlowInactiveRootTables_m.removeAll(table);
        }
        if (table->rootTableStartsOnNewPage()) {
            // The page being filled is closed below its last element, so this table cannot start
            // in the free space there. That page is the first of the pool if it still holds
            // elements, and otherwise the one before the insertion index.
            if (!arrayOfDirtyPages_m.isEmpty() && arrayOfDirtyPages_m.first()->pageContainsAtLeastOneElement())
                arrayOfDirtyPages_m.first()->deactivateEndOfPage();
            else if (indexOfNextPageToBeInserted_m > 0 && indexOfNextPageToBeInserted_m <= numberOfPages())
                arrayOfActivePages_m.at(indexOfNextPageToBeInserted_m - 1)->deactivateEndOfPage();
        } else if (table == tables.first() && indexOfNextPageToBeInserted_m > 0
                   && indexOfNextPageToBeInserted_m <= numberOfPages()) {
            // The table's content may flow up into the free space at the end
            // of the page before.
            PFPage *firstPage = firstPageOfRootTable(table);
            // The table's own pages are usually in the pool by now, so this is NotFound_k. The
            // lookup below then returns the first active table without a page. If that is an
            // earlier table, its page is in the pool too and the active page before is left alone.
            const int p = firstPage ? indexOfPage(firstPage) : PFLayout::NotFound_k;
            if (firstRootTableOnPageIndex(p) == table) {
                PFPage *before = arrayOfActivePages_m.at(indexOfNextPageToBeInserted_m - 1);
                if (!arrayOfDirtyPages_m.contains(before)) {
                    before->removeBlankElements();
                    // Put at the front of the pool, so that newPage hands it out first. With the
                    // insertion index at 3, page 2 leaves the active list, the index drops to 2,
                    // and newPage puts the page back at 2.
                    arrayOfDirtyPages_m.prepend(before);
                    arrayOfActivePages_m.removeAll(before);
                    --indexOfNextPageToBeInserted_m;
                }
            }
        }
        {
            // The shaping of the table's paragraphs goes once they are set
            // (Qt shapes a paragraph again where it is drawn or asked
            // about): the next table is shaped in the memory it held.
            const kit::LayoutManager::ShapingScope shaping;
            // The table's views join the scene when it is laid, each slice
            // whole (see MQParentView::JoinHoldSt).
            const MQParentView::JoinHoldSt joins;
            table->displayContent_p();
        }
        // Stored after the table is laid, so that the next arrayOfContinuesRootTables can tell a
        // lasting break from one just changed.
        table->saveTheStateOfStartOnNewPage();
        // Nothing later in the pass changes which elements the table's
        // contents hold, or their order: its part of the flow is taken
        // now, while its elements are at hand.
        QList<PFTextElement *> &elements = elementsOfTablesDisplayed_m[table];
        elements.clear();
        table->appendFlowOfLastDisplay(elements);
    }
}

void PFLayoutController::endDisplayProcess()
{
    // Works on a copy with the member already empty, because removePage also edits the pool and
    // would disturb the loop.
    const QList<PFPage *> pool = arrayOfDirtyPages_m;
    arrayOfDirtyPages_m.clear();
    for (PFPage *page : pool) {
        // A page not drawn by the pass may still hold elements of tables outside the run. It
        // returns at the insertion index, in order; an empty one is deleted.
        if (page->pageContainsAtLeastOneElement()) {
            // The index can still be unset if no page was placed, or too large after removals, and
            // inserting needs a position within the list.
            const int index = std::clamp(indexOfNextPageToBeInserted_m, 0, numberOfPages());
            arrayOfActivePages_m.insert(index, page);
            indexOfNextPageToBeInserted_m = index + 1;
        } else {
            page->clearUnusedElements();
            removePage(page);
        }
    }
    if (!arrayOfActivePages_m.isEmpty()) {
        const float pitch = pagePitch();
        setTotalPages(numberOfPages());
        for (int i = 0; i < numberOfPages(); ++i) {
            PFPage *page = arrayOfActivePages_m.at(i);
            page->clearUnusedElements();
            const double y = double(i) * pitch;
            // Moving an item makes the scene update it, so pages already in place are left alone.
            if (page->frame().y() != y)
                page->setFrameOrigin(QPointF(page->frame().x(), y));
            // A number of 0 marks a page without a visible number; otherwise pages count from 1.
            page->setPageNumber(hidePageNumbers_m ? 0 : i + 1);
            page->setPageFooter();
        }
    } else {
        // The last root table went: no pages, nothing to count.
        setTotalPages(0);
    }
    arrayOfRootTablesNeedDisplay_m.clear();
    // Replaces the whole flow, not only the run's part. In deleteContent this happens while the
    // removed tables are still alive, so the flow can let go of their views.
    flowElementArray_m = flowOfElements();
    if (flow_m) {
        flow_m->setFlowElementArray(QList<MQFlowTextView *>(flowElementArray_m.cbegin(), flowElementArray_m.cend()));
        // Gives the keyboard back to the view that now holds the start of the selection, which may
        // have moved to another page. Skipped when no text had the focus.
        if (storedResponderBase_m)
            flow_m->pickAResponderWithDefault(viewBeginningSelectionOfText(storedResponderBase_m));
    }
    storedResponderBase_m.clear();
    if (!arrayOfActivePages_m.isEmpty() && docView_m) {
        QRectF visible = visibleRect();
        visible.moveTopLeft(storedVisiblePoint_m);
        const QRectF bounds = scene_m->sceneRect();
        // Keeps the restored area from reaching below the scene. With a scene height of 2436 and
        // 500 visible, a stored top of 2100 would end at 2600, so the top becomes 1936.
        if (visible.bottom() >= bounds.bottom())
            visible.moveTop(bounds.height() - visible.height());
        scrollRectToVisible(visible);
    }
    PFRootTable::endProgressIfInitiated(this);
}

// PFDocument: the thumbnail strip's side of the document. The document is
// the strip's delegate in the editor: it builds one thumbnail per laid-out
// page, maps its visible rectangle onto the strip as the band, turns a click
// on a thumbnail into a scroll and a selection, and fills in missing page
// images with its thumbnail timer, only for the thumbnails in sight. In the
// browser tab the strip goes to the browser.

#include "document/PFDocument.h"

#include "document/PFApplicationServices.h"
#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntriesTableView.h"
#include "document/PFEntry.h"
#include "document/PFThumbnailStrip.h"
#include "kit/strings/LocalizedStrings.h"
#include "layout/pages/PFLayoutController.h"
#include "util/PFScrollView.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollBar>
#include <QTimer>

// The strip's delegate for the document, and what the document keeps of the
// strip.
class PFDocument::ThumbnailSupport : public QObject, public PFThumbnailDelegate
{
public:
    explicit ThumbnailSupport(PFDocument *document) : QObject(document), mDocument(document)
    {
        mStrip = new PFThumbnailController(this);
    }

    bool answersThumbnailClicked() const override { return true; }
    void thumbnailClickedWithParameters(const PFThumbnailClick &click) override
    {
        mDocument->thumbnailClickedWithParameters(click);
    }
    bool answersVisibleThumbnailsChanged() const override { return true; }
    void visibleThumbnailsChanged() override { mDocument->visibleThumbnailsChanged(); }

    PFDocument *mDocument;
    PFThumbnailController *mStrip = nullptr;
    // Whether the document view's scrolling is mapped onto the strip (while
    // the document's thumbnails show).
    bool mPostsDocumentVisibleRect = false;
};

void PFDocument::setUpThumbnails()
{
    if (!mThumbnailSupport)
        mThumbnailSupport = new ThumbnailSupport(this);
    PFDocumentWindow *window = mWindow;
    if (!window)
        return;
    window->setThumbnailView(mThumbnailSupport->mStrip->scrollView());
    // The document view's visible rectangle changes with its scrolling, its
    // size and the pages' extent.
    if (QGraphicsView *view = mLayout->docView()) {
        const auto changed = [this] {
            if (mThumbnailSupport && mThumbnailSupport->mPostsDocumentVisibleRect)
                documentVisibleRectChanged();
        };
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, changed);
        connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, this, changed);
        connect(window, &PFDocumentWindow::documentViewResized, this, changed);
    }
    // Only the current document fills in its missing page images: one that
    // becomes current starts on those in sight.
    connect(window, &PFDocumentWindow::activationChanged, this, [this](bool active) {
        if (active && documentThumbnailsVisible())
            visibleThumbnailsChanged();
    });
}

PFThumbnailController *PFDocument::thumbController() const
{
    return mThumbnailSupport ? mThumbnailSupport->mStrip : nullptr;
}

void PFDocument::takeThumbnailStrip()
{
    PFThumbnailController *strip = thumbController();
    if (!strip)
        return;
    strip->setDelegate(mThumbnailSupport);
    strip->setResponderReference(entriesTable());
}

void PFDocument::giveThumbnailStripToBrowser()
{
    PFThumbnailController *strip = thumbController();
    if (!strip)
        return;
    PFThumbnailDelegate *delegate = mBrowser ? mBrowser->thumbnailDelegate() : nullptr;
    strip->setDelegate(delegate);
    strip->setResponderReference(mBrowser ? mBrowser->thumbnailResponderReference() : nullptr);
    if (delegate && mBrowser) {
        mBrowser->layoutThumbnails(strip);
    } else {
        // A browser without thumbnails leaves the strip empty.
        strip->clearThumbnails();
        strip->tile();
    }
}

void PFDocument::thumbnailsVisibilityChanged()
{
    PFThumbnailController *strip = thumbController();
    if (!mWindow)
        return;
    if (browserTabActive()) {
        if (strip)
            strip->tile();
        return;
    }
    const bool visible = documentThumbnailsVisible();
    if (mThumbnailSupport)
        mThumbnailSupport->mPostsDocumentVisibleRect = visible;
    if (visible) {
        // The missing thumbnails come half a second on.
        setThumbUpdateTimerFireIn(500);
        layoutThumbnails();
    }
}

void PFDocument::setThumbUpdateTimerFireIn(int milliseconds)
{
    if (!_thumbUpdateTimer || mIsClosed)
        return;
    if (milliseconds < 0)
        _thumbUpdateTimer->stop();
    else
        _thumbUpdateTimer->start(milliseconds);
}

bool PFDocument::isCurrentDocumentForThumbnails() const
{
    if (PFApplicationServices *services = PFApplicationServices::shared())
        return services->currentDocument() == this;
    return mIsCurrentDocument;
}

// Building ------------------------------------------------------------------------

void PFDocument::layoutThumbnails()
{
    PFThumbnailController *strip = thumbController();
    if (!strip || strip->delegate() != mThumbnailSupport)
        return;
    strip->clearThumbnails();
    const QString format = kit::localizedString(QStringLiteral("ThumbnailPageName"));
    const int pages = mLayout->numberOfPages();
    for (int i = 0; i < pages; ++i)
        strip->addThumbnailImage(mLayout->thumbnailForPage(i), format.arg(i + 1), {});
    strip->tile();
    updateVisibleRectOnThumbnails();
    visibleThumbnailsChanged();
}

void PFDocument::thumbnailsBecameDirty(PFLayoutController *controller)
{
    Q_UNUSED(controller);
    if (documentThumbnailsVisible())
        layoutThumbnails();
}

void PFDocument::visibleThumbnailsChanged()
{
    setThumbUpdateTimerFireIn(100);
}

// The band ------------------------------------------------------------------------

void PFDocument::documentVisibleRectChanged()
{
    if (!documentThumbnailsVisible())
        return;
    updateVisibleRectOnThumbnails();
    if (PFThumbnailController *strip = thumbController())
        strip->ensureHighlightedRegionIsVisible();
}

void PFDocument::updateVisibleRectOnThumbnails()
{
    PFThumbnailController *strip = thumbController();
    const int pages = mLayout->numberOfPages();
    if (!strip || strip->delegate() != mThumbnailSupport || pages < 1)
        return;
    // The document view's bounds are the pages' extent; what shows of it is
    // the view's visible part within them.
    const QRectF bounds = mLayout->scene()->sceneRect();
    const QRectF visible = mLayout->visibleRect().intersected(bounds);
    if (bounds.height() <= 0.0 || visible.isEmpty())
        return;
    const double pageHeight = bounds.height() / pages;
    const double top = visible.top() - bounds.top();
    const double bottom = top + visible.height() - 1.0;
    const int startIndex = int(top / pageHeight);
    const int endIndex = int(bottom / pageHeight);
    // The remainders within a page (a negative value stays as it is).
    const auto within = [pageHeight](double y) {
        while (y >= pageHeight)
            y -= pageHeight;
        return float(y / pageHeight);
    };
    strip->frameFromIndex(startIndex, within(top), endIndex, within(bottom));
}

// Clicks --------------------------------------------------------------------------

void PFDocument::thumbnailClickedWithParameters(const PFThumbnailClick &click)
{
    const int index = click.index;
    const float fraction = click.fraction;
    mLayout->scrollDocumentToPageIndex(index, fraction);
    const QList<QList<PFLayoutController::RootTableExtent>> extents = mLayout->pageRootTableExtents();
    if (index < 0 || index >= extents.size())
        return;
    PFRootTable *table = nullptr;
    for (const PFLayoutController::RootTableExtent &extent : extents[index]) {
        if (extent.start <= fraction && fraction <= extent.end) {
            table = extent.table;
            break;
        }
    }
    if (!table)
        return;
    if (PFEntry *entry = entryForBodyTableObject(table)) {
        // The selection change does not scroll the document back to the
        // entry's top.
        _reactToSelectionChanges = false;
        setSelectedEntry(entry);
        scrollEntriesTableToFirstSelectedEntry();
        _reactToSelectionChanges = true;
    }
}

// Missing thumbnails --------------------------------------------------------------

void PFDocument::getMissingThumbnail(QObject *timer)
{
    Q_UNUSED(timer);
    PFThumbnailController *strip = thumbController();
    int missing = -1;
    if (strip && isCurrentDocumentForThumbnails() && strip->delegate() == mThumbnailSupport) {
        const PFThumbnailController::Range range = strip->rangeOfVisibleThumbnails();
        if (range.location != 2147483647) {
            const int pages = mLayout->numberOfPages();
            for (int i = range.location; i <= range.location + range.length && i < pages; ++i) {
                if (!mLayout->hasThumbnailForPage(i)) {
                    missing = i;
                    break;
                }
            }
        }
    }
    if (missing >= 0) {
        mLayout->createThumbnailForPage(missing);
        layoutThumbnails();
        setThumbUpdateTimerFireIn(100);
    } else {
        setThumbUpdateTimerFireIn(-1);
    }
}

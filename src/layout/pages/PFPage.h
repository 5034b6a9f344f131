#pragma once

// One sheet of the paginated layout as the user sees it: a piece of paper
// with a drawn frame and shadow around it, a content view at the paper's
// margins holding the elements placed on the page (root-table slices and
// blank spacers), a footer under the content with "page / pages", and a
// cached thumbnail.
//
// The page is a top-level item of its layout's scene; its frame is the
// paper plus the page frame padding (50 by 20) on every side, its height
// the layout's page pitch. The content view sits at (trunc(50 + left),
// trunc(20 + top)), as large as the paper less the margins; elements and the
// footer are placed in its coordinates.

#include "layout/elements/PFDisplayElement.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QString>

class PFBlankElement;
class PFLayoutController;
class PFPage;

// The content view of a page. Table slices find their page by looking up
// their ancestors for one.
class PFPageDisplayView : public MQParentView
{
public:
    explicit PFPageDisplayView(PFPage *page);
    PFPage *page() const { return page_m; }
    QString className() const override { return QStringLiteral("PFPageDisplayView"); }

    // The nearest page content view above `view` (itself included).
    static PFPageDisplayView *parentPageView(const QGraphicsItem *view);

protected:
    void childViewRemoved(QGraphicsItem *view) override;

private:
    friend class PFPage;
    PFPage *page_m;
};

class PFPage : public PFDisplayElement
{
public:
    PFPage(const QRectF &frame, PFLayoutController *controller);
    ~PFPage() override;

    // A new page the caller adds to its scene.
    static PFPage *createNewPage(const QRectF &frame, PFLayoutController *controller);
    // (50, 20).
    static QSizeF pageFramePadding();
    // The footer's 12-point sans-serif.
    static QFont footerFont();
    // The line height of the footer font.
    static float footerLineHeight();

    // The frame size and the content view from the layout's paper and
    // margins; the page keeps its origin.
    void adaptToAdjustedDimensions();
    QSizeF pageAndPadding() const;
    void setLayoutController(PFLayoutController *controller) { layoutController_m = controller; }
    PFLayoutController *layoutController() const { return layoutController_m; }
    PFPageDisplayView *contentView() const { return displayView_m; }

    void setPageNumber(int number) { pageNumber_m = number; }
    int pageNumber() const { return pageNumber_m; }
    // "%d / %d" with the number and the layout's total under the content
    // area, or nothing (and a zero frame) for page number 0 or less. Text and
    // attributes are set only when the text changes.
    void setPageFooter();
    QString footerText() const;
    QRectF footerFrame() const;

    // Elements.
    void addElement(Element *element) override;
    // Content area height less the bounds heights of every placed element,
    // blank ones included.
    float availableHeight() const;
    // The free rectangle below the placed content, each non-blank element's
    // height added and cut to a whole number in turn.
    QRectF availableRect() const;
    bool pageContainsElement(const Element *element) const;
    bool pageContainsAtLeastOneElement() const { return !arrayOfElements_m.isEmpty(); }
    PFBlankElement *doesPageContainBlankElement() const;
    void removeBlankElements();
    // Fills the free space at the end of the page with a blank element, so
    // nothing more fits.
    void deactivateEndOfPage();
    void deactivateTheElementsOnDisplay() override;
    // Takes the listed elements found on the page off it (they become left
    // over); what stays in the list was not on this page.
    void deactivateElements(QList<Element *> *elements);
    void clearUnusedElements() override;

    // Thumbnails, 256 wide at the paper's proportions.
    bool hasThumbnail() const { return hasThumbnail_m; }
    // The cached image, made first when there is none: the page's content
    // rendered through the scene once a real thumbnail was asked for, else
    // the placeholder centred on white.
    QImage thumbnail();
    QImage createThumbnail();
    void clearThumbnail();
    // PNG data of the real thumbnail with a half-black frame, for the
    // saved document's preview; null unless a real thumbnail is cached.
    QByteArray thumbnailPICT();

    // "\n\t<PFPage:0x...>".
    QString description() const override;
    QString className() const override { return QStringLiteral("PFPage"); }

    // Draws the frame pieces and the white paper.
    void drawPage(QPainter *painter);
    void drawRect(QPainter *painter, const QRectF &rect, const QPointF &origin) override;

    // While set (printing, thumbnails), pages draw neither frame nor paper.
    static void setDrawsPageFrames(bool draws);
    static bool drawsPageFrames();

protected:
    MQParentView *elementHolder() override;

private:
    class Label;

    PFPageDisplayView *displayView_m = nullptr;
    Label *headerTextView_m = nullptr;
    Label *footerTextView_m = nullptr;
    QImage thumbnail_m;
    bool hasThumbnail_m = false;
    int pageNumber_m = 0;
    PFLayoutController *layoutController_m = nullptr;
};

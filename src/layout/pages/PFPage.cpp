/*
 * Manages one sheet of a paginated layout: its geometry, placed elements, footer and cached
 * thumbnail. Paper size and margins are read from the layout controller at each use, so methods
 * that need it test for null first. Elements sit in the content view and are tracked in inherited
 * placed and unused lists. A blank spacer closes a page with room left; it is dropped before
 * elements are taken off and measured again once the unused ones are cleared.
 */
#include "layout/pages/PFPage.h"

#include "layout/elements/PFBlankElement.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/text/MQFlowTextView.h"
#include "page/table/MQImageDataCell.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

bool sDrawsPageFrames = true;

// The eight frame pieces, loaded once.
struct FramePieces
{
    // framePieces() fills these by position, so the order here must match the order of the names
    // there.
    QImage topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight;
};

QImage imageInBundle(const QString &name)
{
    return QImage(QStringLiteral(":/images/%1.png").arg(name));
}

const FramePieces &framePieces()
{
    static const FramePieces pieces{imageInBundle(QStringLiteral("top_left")),
                                    imageInBundle(QStringLiteral("top")),
                                    imageInBundle(QStringLiteral("top_right")),
                                    imageInBundle(QStringLiteral("left")),
                                    imageInBundle(QStringLiteral("right")),
                                    imageInBundle(QStringLiteral("bottom_left")),
                                    imageInBundle(QStringLiteral("bottom")),
                                    imageInBundle(QStringLiteral("bottom_right"))};
    return pieces;
}

const QImage &placeholderImage()
{
    static const QImage image = [] {
        QImage loaded = imageInBundle(QStringLiteral("thumbnail_unimaged"));
        // A missing resource loads as a null image; the transparent substitute then keeps callers
        // from drawing a null one.
        if (loaded.isNull()) {
            loaded = QImage(10, 10, QImage::Format_ARGB32_Premultiplied);
            loaded.fill(Qt::transparent);
        }
        return loaded;
    }();
    return image;
}

const QImage &errorIcon()
{
    static const QImage image(QStringLiteral(":/images/erroricon.png"));
    return image;
}

constexpr float kThumbnailWidth = 256.0f;

} // namespace

// A one-line, centred, unselectable label of the page (header or footer).
class PFPage::Label : public QGraphicsItem
{
public:
    explicit Label(QGraphicsItem *parent) : QGraphicsItem(parent) { setAcceptedMouseButtons(Qt::NoButton); }

    QRectF frame() const { return QRectF(pos(), mSize); }
    void setFrame(const QRectF &frame)
    {
        if (frame.size() != mSize) {
            // The scene must hear of a new bounding rectangle before mSize changes, or its index
            // would keep the old one. A mere move goes through setPos, which needs no such notice.
            prepareGeometryChange();
            mSize = frame.size();
        }
        setPos(frame.topLeft());
    }
    QString text() const { return mText; }
    void setText(const QString &text, const QFont &font)
    {
        mText = text;
        mFont = font;
        update();
    }

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), mSize); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        if (mText.isEmpty() || mSize.isEmpty())
            return;
        painter->save();
        painter->setFont(mFont);
        painter->setPen(Qt::black);
        painter->drawText(boundingRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, mText);
        painter->restore();
    }

private:
    QString mText;
    QFont mFont;
    QSizeF mSize;
};

// Content view ---------------------------------------------------------------

PFPageDisplayView::PFPageDisplayView(PFPage *page) : MQParentView(QRectF(), page), page_m(page)
{
}

PFPageDisplayView *PFPageDisplayView::parentPageView(const QGraphicsItem *view)
{
    for (const QGraphicsItem *item = view; item; item = MQParentView::superview(item)) {
        if (auto *pageView = dynamic_cast<const PFPageDisplayView *>(item))
            return const_cast<PFPageDisplayView *>(pageView);
    }
    return nullptr;
}

void PFPageDisplayView::childViewRemoved(QGraphicsItem *view)
{
    // Null once the page's destructor has run; children leaving after that must not reach a
    // half-destroyed page.
    if (page_m)
        page_m->forgetElementsOfItem(view);
}

// Page -------------------------------------------------------------------------

PFPage::PFPage(const QRectF &frame, PFLayoutController *controller)
    : PFDisplayElement(frame), layoutController_m(controller)
{
    // The paper is drawn by the page; the items on it take the clicks.
    setFlag(ItemClipsToShape, false);
    // The content view and labels are the page's own parts (plain child
    // items deleted with it).
    displayView_m = new PFPageDisplayView(this);
    headerTextView_m = new Label(displayView_m);
    footerTextView_m = new Label(displayView_m);
    adaptToAdjustedDimensions();
}

PFPage::~PFPage()
{
    // The page's own blank spacers go with it; the other elements belong to
    // their contents and only leave the page.
    removeBlankElements();
    arrayOfElements_m.clear();
    arrayOfUnusedElements_m.clear();
    // The content view outlives this destructor body, since the base item deletes its children
    // later; without this reset, childViewRemoved could call into a page that is already gone.
    displayView_m->page_m = nullptr;
}

PFPage *PFPage::createNewPage(const QRectF &frame, PFLayoutController *controller)
{
    return new PFPage(frame, controller);
}

QSizeF PFPage::pageFramePadding()
{
    return QSizeF(50.0, 20.0);
}

QFont PFPage::footerFont()
{
    static const QFont font = [] {
        QFont f(QStringLiteral("Sans Serif"));
        f.setStyleHint(QFont::SansSerif);
        // Layout units are points: a 12-point font is 12 units high.
        f.setPixelSize(12);
        return f;
    }();
    return font;
}

float PFPage::footerLineHeight()
{
    return float(QFontMetricsF(footerFont()).height());
}

QSizeF PFPage::pageAndPadding() const
{
    return layoutController_m ? layoutController_m->pageAndPadding() : QSizeF();
}

void PFPage::adaptToAdjustedDimensions()
{
    if (!layoutController_m)
        return;
    const QSizeF paper = layoutController_m->paperSize();
    const QSizeF padding = pageFramePadding();
    setFrameSize(QSizeF(layoutController_m->pageAndPadding().width(), layoutController_m->pagePitch()));
    const float left = layoutController_m->leftMargin();
    const float right = layoutController_m->rightMargin();
    const float top = layoutController_m->topMargin();
    const float bottom = layoutController_m->bottomMargin();
    // Only the origin is cut to whole units: a left margin of 36.5 gives trunc(50 + 36.5) = 86,
    // while the width keeps its fraction. Margins changed on the controller do not move the view
    // until this runs again.
    displayView_m->setFrame(QRectF(std::trunc(padding.width() + left), std::trunc(padding.height() + top),
                                   paper.width() - left - right, paper.height() - top - bottom));
}

MQParentView *PFPage::elementHolder()
{
    return displayView_m;
}

// Must be called again after setPageNumber or a change of the total, since neither updates the
// label by itself.
void PFPage::setPageFooter()
{
    if (pageNumber_m <= 0) {
        if (!footerTextView_m->text().isEmpty())
            footerTextView_m->setText(QString(), footerFont());
        if (footerTextView_m->frame() != QRectF())
            footerTextView_m->setFrame(QRectF());
        return;
    }
    if (!layoutController_m)
        return;
    const QRectF content = layoutController_m->contentAreaMax();
    const QRectF footerRect(content.x(), content.y() + content.height() + layoutController_m->headerFooterOffset(),
                            content.width(), layoutController_m->footer());
    if (footerTextView_m->frame() != footerRect)
        footerTextView_m->setFrame(footerRect);
    const QString text = QStringLiteral("%1 / %2").arg(pageNumber_m).arg(layoutController_m->totalPages());
    if (text != footerTextView_m->text())
        footerTextView_m->setText(text, footerFont());
}

QString PFPage::footerText() const
{
    return footerTextView_m->text();
}

QRectF PFPage::footerFrame() const
{
    return footerTextView_m->frame();
}

void PFPage::addElement(Element *element)
{
    PFDisplayElement::addElement(element);
}

// Unlike availableRect this counts spacers, so a page closed by deactivateEndOfPage has next to no
// height left. Without a controller nothing fits.
float PFPage::availableHeight() const
{
    if (!layoutController_m)
        return 0.0f;
    float height = float(layoutController_m->contentAreaMax().height());
    for (Element *element : arrayOfElements_m)
        height -= float(element->elementItem()->boundingRect().height());
    return height;
}

QRectF PFPage::availableRect() const
{
    const QRectF content = layoutController_m ? layoutController_m->contentAreaMax() : QRectF();
    float used = 0.0f;
    for (Element *element : arrayOfElements_m) {
        // Spacers do not count as used, so deactivateEndOfPage can measure the gap again while one
        // is in place.
        if (element->elementBlank_p())
            continue;
        // The running sum is cut after each addition, not once at the end: heights 100.6 and 50.7
        // give 100, then 150, where a single cut would give 151.
        used = std::trunc(used + float(MQParentView::frameOfView(element->elementItem()).height()));
    }
    // The height goes negative when the elements are taller than the content area; callers must
    // test for that.
    return QRectF(content.x(), content.y() + used, content.width(), content.height() - used);
}

bool PFPage::pageContainsElement(const Element *element) const
{
    return arrayOfElements_m.contains(const_cast<Element *>(element));
}

PFBlankElement *PFPage::doesPageContainBlankElement() const
{
    for (QGraphicsItem *item : displayView_m->childAndSubviews()) {
        if (auto *blank = dynamic_cast<PFBlankElement *>(item))
            return blank;
    }
    return nullptr;
}

void PFPage::removeBlankElements()
{
    QList<PFBlankElement *> blanks;
    for (QGraphicsItem *item : displayView_m->childAndSubviews()) {
        if (auto *blank = dynamic_cast<PFBlankElement *>(item))
            blanks.append(blank);
    }
    for (PFBlankElement *blank : blanks) {
        // Both element lists and the view must let go of the spacer before it is deleted, or they
        // would hold a dangling pointer.
        arrayOfUnusedElements_m.removeAll(blank);
        removeElement(blank);
        displayView_m->removeChildView(blank);
        delete blank;
    }
}

void PFPage::deactivateEndOfPage()
{
    const QRectF rect = availableRect();
    // A page whose content overflows it (an element taller than a page)
    // has a negative free height: a spacer of negative height would hand
    // that height back to the page, so only a real gap gets one.
    if (!(rect.height() > 0.0))
        return;
    // An existing spacer is resized to the new gap, so repeated calls do not pile up spacers.
    if (PFBlankElement *blank = doesPageContainBlankElement()) {
        blank->setElementFrame_p(rect);
        return;
    }
    addElement(PFBlankElement::makePFBlankElement(rect));
}

void PFPage::deactivateTheElementsOnDisplay()
{
    removeBlankElements();
    PFDisplayElement::deactivateTheElementsOnDisplay();
}

// Splits the placed elements by whether they are listed, and strikes each match from the caller's
// list. With A and B placed and A and X listed, B stays placed, A becomes unused and the list
// keeps X. A null list takes off nothing but the spacers.
void PFPage::deactivateElements(QList<Element *> *elements)
{
    removeBlankElements();
    QList<Element *> placed = arrayOfElements_m;
    QList<Element *> unused;
    if (elements) {
        for (Element *element : std::as_const(placed)) {
            if (elements->removeAll(element) > 0)
                unused.append(element);
        }
    }
    for (Element *element : std::as_const(unused))
        placed.removeAll(element);
    setElementLists(placed, unused);
}

void PFPage::clearUnusedElements()
{
    PFDisplayElement::clearUnusedElements();
    // deactivateElements dropped the spacer, so the gap is measured and filled again here, once
    // the unused elements are cleared.
    deactivateEndOfPage();
}

void PFPage::clearThumbnail()
{
    // Dropping the flag as well as the image makes the next thumbnail() show the placeholder until
    // createThumbnail() asks for real content.
    thumbnail_m = QImage();
    hasThumbnail_m = false;
}

QImage PFPage::createThumbnail()
{
    if (!hasThumbnail_m) {
        // A placeholder cached so far is thrown away, or thumbnail() would return it again. Once
        // the flag is set, later calls reuse the cache until clearThumbnail().
        thumbnail_m = QImage();
        hasThumbnail_m = true;
    }
    return thumbnail();
}

// The real picture and the placeholder share one cache, and hasThumbnail_m decides which is made.
// A change to the page's content shows only after clearThumbnail() and createThumbnail().
QImage PFPage::thumbnail()
{
    if (!thumbnail_m.isNull())
        return thumbnail_m;
    const QSizeF paper = layoutController_m ? layoutController_m->paperSize() : QSizeF();
    const float left = layoutController_m ? layoutController_m->leftMargin() : 0.0f;
    const float right = layoutController_m ? layoutController_m->rightMargin() : 0.0f;
    const float top = layoutController_m ? layoutController_m->topMargin() : 0.0f;
    const float bottom = layoutController_m ? layoutController_m->bottomMargin() : 0.0f;
    // Paper without a width (or height) has no proportions to keep and
    // nothing to scale: that page shows the placeholder on a square.
    const bool measurable = paper.width() > 0.0 && paper.height() > 0.0;
    // Paper of 595 by 842 gives s = 256 / 595, about 0.430, and a canvas of 256 by 362. The lower
    // bound of 1 below keeps very flat paper from making an image without height.
    const double s = measurable ? kThumbnailWidth / paper.width() : 0.0;
    const QSize canvasSize = measurable
                                 ? QSize(std::max(1, int(std::lround(paper.width() * s))),
                                         std::max(1, int(std::lround(paper.height() * s))))
                                 : QSize(int(kThumbnailWidth), int(kThumbnailWidth));
    QImage canvas(canvasSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (hasThumbnail_m && measurable) {
        // Margins are scaled too, so the content lands where it sits on the paper and the border
        // stays white.
        const QRectF target(left * s, top * s, (paper.width() - left - right) * s,
                            (paper.height() - top - bottom) * s);
        const QRectF source = displayView_m->mapRectToScene(displayView_m->bounds());
        if (scene() && !source.isEmpty() && !target.isEmpty()) {
            // These switches are class-wide, so each is saved, turned off and put back after the
            // render; otherwise views on screen would lose their selection and frames. Nothing in
            // between may return early.
            const bool imagesDrewSelection = MQImageDataCell::shouldDrawSelection();
            MQImageDataCell::setShouldDrawSelection(false);
            const bool textDrewSelection = MQFlowTextView::shouldDrawSelection();
            MQFlowTextView::setShouldDrawSelection(false);
            const bool drewFrames = drawsPageFrames();
            setDrawsPageFrames(false);
            scene()->render(&painter, target, source, Qt::IgnoreAspectRatio);
            setDrawsPageFrames(drewFrames);
            MQFlowTextView::setShouldDrawSelection(textDrewSelection);
            MQImageDataCell::setShouldDrawSelection(imagesDrewSelection);
        } else if (!target.isEmpty()) {
            // Without a scene, or with an empty content view, there is nothing to render; the
            // canvas with the icon is then cached like a real thumbnail.
            drawImage(&painter, errorIcon(), target);
        }
    } else {
        const int w = canvas.width();
        const int h = canvas.height();
        // The largest centred square: on a 256 by 362 canvas it starts at y = (362 - 256) / 2 = 53
        // and is 256 on each side.
        const QRectF square = w < h ? QRectF(0, (h - w) / 2.0, w, w) : QRectF((w - h) / 2.0, 0, h, h);
        drawImage(&painter, placeholderImage(), square);
    }
    painter.end();
    thumbnail_m = canvas;
    return thumbnail_m;
}

QByteArray PFPage::thumbnailPICT()
{
    if (!hasThumbnail_m || thumbnail_m.isNull())
        return {};
    QImage preview(thumbnail_m.size(), QImage::Format_ARGB32_Premultiplied);
    preview.fill(Qt::transparent);
    QPainter painter(&preview);
    painter.drawImage(QPointF(0, 0), thumbnail_m);
    QPen pen(QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.5f));
    pen.setWidthF(1.0);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // The half-unit inset puts the 1-wide line over the outermost pixels: at a width of 256 it
    // runs from 0.5 to 255.5 and covers the first and last columns whole.
    painter.drawRect(QRectF(QPointF(0, 0), QSizeF(preview.size())).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    preview.save(&buffer, "PNG");
    return bytes;
}

QString PFPage::description() const
{
    return QStringLiteral("\n\t<PFPage:0x%1>").arg(quintptr(this), 0, 16);
}

void PFPage::setDrawsPageFrames(bool draws)
{
    sDrawsPageFrames = draws;
}

bool PFPage::drawsPageFrames()
{
    return sDrawsPageFrames;
}

void PFPage::drawRect(QPainter *painter, const QRectF &rect, const QPointF &origin)
{
    // Frame and paper are drawn before the base class draws, so they lie beneath whatever it
    // paints. The translation is undone first because the base call receives the origin itself.
    if (painter && sDrawsPageFrames) {
        painter->save();
        painter->translate(origin);
        drawPage(painter);
        painter->restore();
    }
    PFDisplayElement::drawRect(painter, rect, origin);
}

void PFPage::drawPage(QPainter *painter)
{
    if (!layoutController_m || !painter)
        return;
    const QSizeF paper = layoutController_m->paperSize();
    const QSizeF padding = pageFramePadding();
    const qreal pw = padding.width();
    const qreal ph = padding.height();
    const qreal cornerWidth = 80.0;
    const qreal cornerHeight = 50.0;
    // Each corner piece reaches 30 units past the padding into the paper, both ways, so the edges
    // shrink by 60. For 595 by 842 paper, tw is 535 and lh 782; the pieces then span 80 + 535 + 80
    // = 695 by 882, the paper plus its padding. Paper under 60 in either direction would make an
    // edge negative.
    const qreal tw = paper.width() - 2.0 * (cornerWidth - pw);
    const qreal lh = paper.height() - 2.0 * (cornerHeight - ph);
    const FramePieces &pieces = framePieces();
    drawImage(painter, pieces.topLeft, QRectF(0, 0, cornerWidth, cornerHeight));
    drawImage(painter, pieces.top, QRectF(cornerWidth, 0, tw, cornerHeight));
    drawImage(painter, pieces.topRight, QRectF(cornerWidth + tw, 0, cornerWidth, cornerHeight));
    drawImage(painter, pieces.left, QRectF(0, cornerHeight, cornerWidth, lh));
    painter->fillRect(QRectF(cornerWidth, cornerHeight, tw, lh), Qt::white);
    drawImage(painter, pieces.right, QRectF(cornerWidth + tw, cornerHeight, cornerWidth, lh));
    drawImage(painter, pieces.bottomLeft, QRectF(0, cornerHeight + lh, cornerWidth, cornerHeight));
    drawImage(painter, pieces.bottom, QRectF(cornerWidth, cornerHeight + lh, tw, cornerHeight));
    drawImage(painter, pieces.bottomRight, QRectF(cornerWidth + tw, cornerHeight + lh, cornerWidth, cornerHeight));
}

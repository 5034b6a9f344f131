#include "layout/pages/PFDocPrintView.h"

#include "layout/elements/MQParentView.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFPage.h"
#include "layout/text/MQFlowTextView.h"
#include "page/table/MQImageDataCell.h"

#include <QGraphicsScene>
#include <QPageLayout>
#include <QPainterPath>
#include <QPaintEngine>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <optional>

namespace {

// Switches off what only the screen shows (selections, carets, page
// frames) for the life of the object, and puts it back afterwards. Element
// frames are drawn only with the selections, and the items are painted
// directly, never through the scene's item cache.
class PrintingSt
{
public:
    PrintingSt()
    {
        mImagesDrewSelection = MQImageDataCell::shouldDrawSelection();
        MQImageDataCell::setShouldDrawSelection(false);
        mTextDrewSelection = MQFlowTextView::shouldDrawSelection();
        MQFlowTextView::setShouldDrawSelection(false);
        mTextDrewCaret = MQFlowTextView::shouldDrawInsertionPoints();
        MQFlowTextView::setShouldDrawInsertionPoints(false);
        mDrewFrames = PFPage::drawsPageFrames();
        PFPage::setDrawsPageFrames(false);
    }
    ~PrintingSt()
    {
        PFPage::setDrawsPageFrames(mDrewFrames);
        MQFlowTextView::setShouldDrawInsertionPoints(mTextDrewCaret);
        MQFlowTextView::setShouldDrawSelection(mTextDrewSelection);
        MQImageDataCell::setShouldDrawSelection(mImagesDrewSelection);
    }
    PrintingSt(const PrintingSt &) = delete;
    PrintingSt &operator=(const PrintingSt &) = delete;

private:
    bool mImagesDrewSelection = true;
    bool mTextDrewSelection = true;
    bool mTextDrewCaret = true;
    bool mDrewFrames = true;
};

// A paint engine that draws nothing and notes whether anything was drawn.
class DrawProbeEngine final : public QPaintEngine
{
public:
    DrawProbeEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawRects(const QRect *, int) override { drew = true; }
    void drawRects(const QRectF *, int) override { drew = true; }
    void drawLines(const QLine *, int) override { drew = true; }
    void drawLines(const QLineF *, int) override { drew = true; }
    void drawEllipse(const QRectF &) override { drew = true; }
    void drawEllipse(const QRect &) override { drew = true; }
    void drawPath(const QPainterPath &) override { drew = true; }
    void drawPoints(const QPointF *, int) override { drew = true; }
    void drawPoints(const QPoint *, int) override { drew = true; }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { drew = true; }
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override { drew = true; }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { drew = true; }
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override { drew = true; }
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
    {
        drew = true;
    }
    void drawTextItem(const QPointF &, const QTextItem &) override { drew = true; }

    bool drew = false;
};

// A device with the measures of another, painted on through an engine of
// its own.
class DeviceLike : public QPaintDevice
{
public:
    DeviceLike(const QPaintDevice *like, QPaintEngine *engine) : mLike(like), mEngine(engine) {}
    ~DeviceLike() override = default;
    DeviceLike(const DeviceLike &) = delete;
    DeviceLike &operator=(const DeviceLike &) = delete;

    QPaintEngine *paintEngine() const override { return mEngine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        if (!mLike)
            return QPaintDevice::metric(metric);
        switch (metric) {
        case PdmWidth:
            return mLike->width();
        case PdmHeight:
            return mLike->height();
        case PdmWidthMM:
            return mLike->widthMM();
        case PdmHeightMM:
            return mLike->heightMM();
        case PdmNumColors:
            return mLike->colorCount();
        case PdmDepth:
            return mLike->depth();
        case PdmDpiX:
            return mLike->logicalDpiX();
        case PdmDpiY:
            return mLike->logicalDpiY();
        case PdmPhysicalDpiX:
            return mLike->physicalDpiX();
        case PdmPhysicalDpiY:
            return mLike->physicalDpiY();
        case PdmDevicePixelRatio:
            return int(mLike->devicePixelRatio());
        case PdmDevicePixelRatioScaled:
            return int(mLike->devicePixelRatioF() * QPaintDevice::devicePixelRatioFScale());
        }
        return QPaintDevice::metric(metric);
    }

private:
    const QPaintDevice *mLike;
    QPaintEngine *mEngine;
};

// A device with the measures of another that paints nothing: an element is
// painted on it first to learn whether it draws anything. On a PDF every
// element costs its clip and transform, written out whole, even when it
// draws nothing (its own save and restore hand them to the writer), and
// most of the nested table slices of a page draw nothing.
class DrawProbe final : public DeviceLike
{
public:
    explicit DrawProbe(const QPaintDevice *like) : DeviceLike(like, &mEngine) {}

    DrawProbeEngine &engine() { return mEngine; }

private:
    DrawProbeEngine mEngine;
};

// The features of an engine, as a set.
QPaintEngine::PaintEngineFeatures featuresOf(const QPaintEngine *engine)
{
    QPaintEngine::PaintEngineFeatures features;
    for (unsigned bit = 1; bit != 0; bit <<= 1) {
        const auto feature = QPaintEngine::PaintEngineFeatures(QPaintEngine::PaintEngineFeature(bit));
        if (engine->hasFeature(feature))
            features |= feature;
    }
    return features;
}

// A PDF (and a picture) takes every state change its painter is given as it
// comes and writes it out: a clip set and restored around a drawing that
// never happens, a restore that replays every clip of the chain, a pen set
// for nothing are each a graphics state of their own, written whole (its
// clips, transform, pen and brush) and compressed. A painter on this engine
// keeps its state here, and the device's own painter is given, just before
// each drawing, only what that drawing is made in and only the part of it
// that changed since the one before. What is drawn is drawn unchanged, in
// the same order, on the same device coordinates.
class StateFilterEngine final : public QPaintEngine
{
public:
    explicit StateFilterEngine(QPainter *target)
        : QPaintEngine(featuresOf(target->paintEngine())), mTarget(target)
    {
        mPen = target->pen();
        mBrush = target->brush();
        mBrushOrigin = target->brushOrigin();
        mMatrix = target->worldTransform();
        mOpacity = target->opacity();
        mHints = target->renderHints();
        mMode = target->compositionMode();
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &state) override
    {
        const DirtyFlags flags = state.state();
        if (flags & DirtyPen)
            mPen = state.pen();
        if (flags & DirtyBrush)
            mBrush = state.brush();
        if (flags & DirtyBrushOrigin)
            mBrushOrigin = state.brushOrigin();
        if (flags & DirtyTransform)
            mMatrix = state.transform();
        if (flags & DirtyOpacity)
            mOpacity = state.opacity();
        if (flags & DirtyHints)
            mHints = state.renderHints();
        if (flags & DirtyCompositionMode)
            mMode = state.compositionMode();
        // Clips are kept as the device keeps them: paths in device
        // coordinates, each one intersecting the ones before.
        if (flags & DirtyClipPath) {
            clipTo(state.clipPath(), state.clipOperation());
        } else if (flags & DirtyClipRegion) {
            QPainterPath path;
            for (const QRect &rect : state.clipRegion())
                path.addRect(rect);
            clipTo(path, state.clipOperation());
        }
        if (flags & DirtyClipEnabled) {
            mClipEnabled = state.isClipEnabled();
            mClipChanged = true;
        }
    }

    void drawRects(const QRectF *rects, int count) override
    {
        if (skipsDecoration())
            return;
        sync();
        mTarget->drawRects(rects, count);
    }
    void drawLines(const QLineF *lines, int count) override
    {
        if (skipsDecoration())
            return;
        sync();
        mTarget->drawLines(lines, count);
    }
    void drawEllipse(const QRectF &rect) override
    {
        if (skipsDecoration())
            return;
        sync();
        mTarget->drawEllipse(rect);
    }
    void drawPath(const QPainterPath &path) override
    {
        if (skipsDecoration())
            return;
        sync();
        mTarget->drawPath(path);
    }
    void drawPoints(const QPointF *points, int count) override
    {
        if (skipsDecoration())
            return;
        sync();
        mTarget->drawPoints(points, count);
    }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        if (skipsDecoration())
            return;
        sync();
        switch (mode) {
        case OddEvenMode:
            mTarget->drawPolygon(points, count, Qt::OddEvenFill);
            break;
        case WindingMode:
            mTarget->drawPolygon(points, count, Qt::WindingFill);
            break;
        case ConvexMode:
            mTarget->drawConvexPolygon(points, count);
            break;
        case PolylineMode:
            mTarget->drawPolyline(points, count);
            break;
        }
    }
    void drawPixmap(const QRectF &rect, const QPixmap &pixmap, const QRectF &source) override
    {
        if (skipsDecoration())
            return;
        sync();
        mTarget->drawPixmap(rect, pixmap, source);
    }
    void drawTiledPixmap(const QRectF &rect, const QPixmap &pixmap, const QPointF &offset) override
    {
        if (skipsDecoration())
            return;
        sync();
        mTarget->drawTiledPixmap(rect, pixmap, offset);
    }
    void drawImage(const QRectF &rect, const QImage &image, const QRectF &source,
                   Qt::ImageConversionFlags flags) override
    {
        if (skipsDecoration())
            return;
        sync();
        mTarget->drawImage(rect, image, source, flags);
    }
    void drawTextItem(const QPointF &point, const QTextItem &item) override
    {
        // The device's painter draws the lines an item's own font asks for
        // (underline, overline, line through) itself, after its glyphs:
        // those the painter on this engine draws next are left out.
        mDecorationsToSkip = 0;
        sync(true);
        mTarget->drawTextItem(point, item);
        const QTextItem::RenderFlags flags = item.renderFlags();
        mDecorationsToSkip = int(bool(flags & QTextItem::Underline)) + int(bool(flags & QTextItem::Overline))
            + int(bool(flags & QTextItem::StrikeOut));
    }

private:
    // A clip as it came (a path, the transform it came in) and on the
    // device.
    struct Clip
    {
        QPainterPath path;
        QTransform matrix;
        QPainterPath onDevice;
    };

    // Whether this drawing is a line of the last text item's font, which
    // the device's painter has drawn already.
    bool skipsDecoration()
    {
        if (mDecorationsToSkip == 0)
            return false;
        --mDecorationsToSkip;
        return true;
    }

    void clipTo(const QPainterPath &path, Qt::ClipOperation operation)
    {
        mClipChanged = true;
        switch (operation) {
        case Qt::NoClip:
            mClipEnabled = false;
            mClips.clear();
            break;
        case Qt::ReplaceClip:
            mClipEnabled = true;
            mClips.clear();
            mClips.append(Clip{path, mMatrix, mMatrix.map(path)});
            break;
        case Qt::IntersectClip:
            mClipEnabled = true;
            mClips.append(Clip{path, mMatrix, mMatrix.map(path)});
            break;
        }
    }

    // The clips that make the wanted one: of rectangles on the device,
    // one that lies inside all the others is the whole clip, and it alone
    // is given (most items are clipped to a part of the page, inside the
    // page's own clip).
    QList<Clip> effectiveClips() const
    {
        if (mClips.size() < 2)
            return mClips;
        QList<QRectF> rects;
        rects.reserve(mClips.size());
        for (const Clip &clip : mClips) {
            QRectF rect;
            if (!isDeviceRectangle(clip.onDevice, &rect))
                return mClips;
            rects.append(rect);
        }
        for (qsizetype k = 0; k < rects.size(); ++k) {
            const QRectF &inner = rects.at(k);
            const bool inside = std::all_of(rects.cbegin(), rects.cend(), [&inner](const QRectF &outer) {
                return inner.left() >= outer.left() && inner.right() <= outer.right()
                    && inner.top() >= outer.top() && inner.bottom() <= outer.bottom();
            });
            if (inside)
                return {mClips.at(k)};
        }
        return mClips;
    }

    // Whether `path` is a rectangle with its sides along the device's axes
    // (a rectangle added to a path, under a transform that only scales and
    // moves), and which.
    static bool isDeviceRectangle(const QPainterPath &path, QRectF *rect)
    {
        if (path.elementCount() != 5 || !path.elementAt(0).isMoveTo())
            return false;
        for (int i = 1; i < 5; ++i) {
            const QPainterPath::Element a = path.elementAt(i - 1);
            const QPainterPath::Element b = path.elementAt(i);
            if (!b.isLineTo() || (a.x != b.x && a.y != b.y))
                return false;
        }
        const QPainterPath::Element first = path.elementAt(0);
        const QPainterPath::Element last = path.elementAt(4);
        if (first.x != last.x || first.y != last.y)
            return false;
        *rect = path.boundingRect();
        return true;
    }

    // Gives the device's painter the clips wanted, keeping those it has
    // that are still wanted.
    void sendClips()
    {
        const QList<Clip> wanted = effectiveClips();
        qsizetype same = 0;
        while (same < wanted.size() && same < mSentClips.size()
               && wanted.at(same).onDevice == mSentClips.at(same).onDevice)
            ++same;
        if (same == wanted.size() && same == mSentClips.size())
            return;
        // Only added clips are intersected with those given; any other
        // change gives them all again.
        const qsizetype from = same == mSentClips.size() ? same : 0;
        for (qsizetype i = from; i < wanted.size(); ++i) {
            const Clip &clip = wanted.at(i);
            // Given as they came, in the coordinates they came in: the
            // device maps them as it would have.
            if (mTarget->worldTransform() != clip.matrix)
                mTarget->setWorldTransform(clip.matrix);
            mTarget->setClipPath(clip.path, i == 0 ? Qt::ReplaceClip : Qt::IntersectClip);
        }
        mSentClips = wanted;
    }

    // Gives the device's painter the state the next drawing is made in.
    // Text is drawn with a pen of width 1 in place of a cosmetic one of the
    // same solid colour (the glyphs are filled with the pen's colour, and
    // its width draws nothing of them): a PDF writes the transform once for
    // every drawing made under a cosmetic pen, once for all under another.
    void sync(bool text = false)
    {
        if (mClipChanged) {
            mClipChanged = false;
            const bool clips = mClipEnabled && !mClips.isEmpty();
            if (clips) {
                if (!mSentClipEnabled)
                    mSentClips.clear();
                sendClips();
            } else if (mSentClipEnabled) {
                mTarget->setClipping(false);
                mSentClips.clear();
            }
            mSentClipEnabled = clips;
        }
        if (mTarget->worldTransform() != mMatrix)
            mTarget->setWorldTransform(mMatrix);
        const QBrush penBrush = mPen.brush();
        if (text && mPen.style() != Qt::NoPen && mPen.isCosmetic() && penBrush.style() == Qt::SolidPattern
            && penBrush.isOpaque() && mOpacity == 1.0) {
            const QPen pen(penBrush, 1.0);
            if (mTarget->pen() != pen)
                mTarget->setPen(pen);
        } else if (mTarget->pen() != mPen) {
            mTarget->setPen(mPen);
        }
        if (mTarget->brush() != mBrush)
            mTarget->setBrush(mBrush);
        if (mTarget->brushOrigin() != mBrushOrigin)
            mTarget->setBrushOrigin(mBrushOrigin);
        if (mTarget->opacity() != mOpacity)
            mTarget->setOpacity(mOpacity);
        if (mTarget->renderHints() != mHints) {
            mTarget->setRenderHints(mTarget->renderHints() & ~mHints, false);
            mTarget->setRenderHints(mHints, true);
        }
        if (mTarget->compositionMode() != mMode)
            mTarget->setCompositionMode(mMode);
    }

    QPainter *mTarget;
    QPen mPen;
    QBrush mBrush;
    QPointF mBrushOrigin;
    QTransform mMatrix;
    qreal mOpacity = 1.0;
    QPainter::RenderHints mHints;
    QPainter::CompositionMode mMode = QPainter::CompositionMode_SourceOver;
    bool mClipEnabled = false;
    bool mClipChanged = false;
    QList<Clip> mClips;
    // What the device's painter was last given.
    bool mSentClipEnabled = false;
    QList<Clip> mSentClips;
    int mDecorationsToSkip = 0;
};

// How a page is painted: scene coordinates to the painter's world
// coordinates, and the clip of the page, when it is a rectangle there.
struct PagePainting
{
    QPainter *painter = nullptr;
    QTransform toDevice;
    // Clips kept as one rectangle in world coordinates and set whole
    // (page ∩ item), rather than intersected on the painter and undone by
    // restoring it: a restored clip is replayed clip by clip, and a PDF
    // writes every clip path of the chain again at each step, for every
    // item of every page.
    bool rectangularClips = false;
    QRectF pageClip;
    QRectF currentClip;
    // Where an element is painted first to learn whether it draws anything
    // (null: every item is painted).
    QPainter *probe = nullptr;
    DrawProbeEngine *probeEngine = nullptr;
};

bool shapeIsBoundingRect(const QGraphicsItem *item)
{
    QPainterPath rect;
    rect.addRect(item->boundingRect());
    return item->shape() == rect;
}

// Whether painting `item` draws anything, asked of the page's probe: the
// item is painted there as it would be on the page, and nothing of it
// reaches the page's painter.
bool drawsAnything(QGraphicsItem *item, const QTransform &toDevice, qreal opacity,
                   const QStyleOptionGraphicsItem &option, PagePainting &page)
{
    if (!page.probe)
        return true;
    page.probeEngine->drew = false;
    page.probe->save();
    page.probe->setWorldTransform(toDevice);
    page.probe->setOpacity(opacity);
    item->paint(page.probe, &option, nullptr);
    page.probe->restore();
    return page.probeEngine->drew;
}

void setWorldTransform(QPainter *painter, const QTransform &transform)
{
    if (painter->worldTransform() != transform)
        painter->setWorldTransform(transform);
}

// Puts `clip` (world coordinates) on the painter as its only clip, given in
// the coordinates of `transform`, which becomes the painter's: the state the
// clip is written with is then the one the item draws in. False when the
// transform cannot be inverted (the item has no area on the page).
bool setWorldClip(PagePainting &page, const QRectF &clip, const QTransform &transform)
{
    setWorldTransform(page.painter, transform);
    if (clip == page.currentClip)
        return true;
    bool invertible = false;
    const QTransform toItem = transform.inverted(&invertible);
    if (!invertible)
        return false;
    page.painter->setClipRect(toItem.mapRect(clip), Qt::ReplaceClip);
    page.currentClip = clip;
    return true;
}

// Paints `item` and the items under it as the scene would (children that
// stack behind their parent first, then the item, then the others, in
// stacking order; hidden items and what they hold not at all), each item's
// own painting clipped to its shape when it clips to it. Printing a page
// this way asks the scene for nothing: a scene of every page has no index
// (its items move at every re-layout), and finding the items over one
// page's rectangle walked all of them, for every page printed.
void paintSubtree(QGraphicsItem *item, PagePainting &page)
{
    if (!item->isVisible())
        return;
    QPainter *painter = page.painter;
    const QList<QGraphicsItem *> children = item->childItems();
    qsizetype i = 0;
    for (; i < children.size() && (children.at(i)->flags() & QGraphicsItem::ItemStacksBehindParent); ++i)
        paintSubtree(children.at(i), page);
    if (!(item->flags() & QGraphicsItem::ItemHasNoContents)) {
        const qreal opacity = item->effectiveOpacity();
        if (opacity > 0.0) {
            const QTransform toDevice = item->sceneTransform() * page.toDevice;
            QStyleOptionGraphicsItem option;
            option.exposedRect = item->boundingRect();
            option.rect = option.exposedRect.toAlignedRect();
            // Elements put the painter back as they found it (theirs is
            // one save() ... restore() pair), and so do text views: they
            // are painted without one of ours around them. A PDF writes the
            // whole graphics state again whenever the painter's state
            // changes under a restore, so a pair of our own around every
            // item wrote a state that nothing was drawn in for each of them.
            // An element that draws nothing (most table slices) is not
            // painted at all: its own pair wrote the clip and transform set
            // for it.
            const bool element = dynamic_cast<const MQParentView *>(item);
            const bool restores = element || dynamic_cast<const MQFlowTextView *>(item);
            const bool clips = item->flags() & QGraphicsItem::ItemClipsToShape;
            const bool asRectangle = page.rectangularClips && toDevice.type() <= QTransform::TxScale
                && (!clips || shapeIsBoundingRect(item));
            bool paints = !element || drawsAnything(item, toDevice, opacity, option, page);
            if (paints && asRectangle)
                paints = setWorldClip(page,
                                      clips ? page.pageClip.intersected(toDevice.mapRect(item->boundingRect()))
                                            : page.pageClip,
                                      toDevice);
            else if (paints && page.rectangularClips)
                // The page's rectangle stays one under a turned transform
                // only when it is given in world coordinates.
                paints = setWorldClip(page, page.pageClip,
                                      toDevice.type() <= QTransform::TxScale ? toDevice : QTransform());
            if (paints) {
                // Our own save and restore only where something must be
                // undone afterwards: a clip of the item's shape, or an item
                // that may leave its pen, brush or font behind.
                const bool saves = (clips && !asRectangle) || !restores;
                if (saves)
                    painter->save();
                setWorldTransform(painter, toDevice);
                painter->setOpacity(opacity);
                if (clips && !asRectangle)
                    painter->setClipPath(item->shape(), Qt::IntersectClip);
                item->paint(painter, &option, nullptr);
                if (saves)
                    painter->restore();
            }
        }
    }
    for (; i < children.size(); ++i)
        paintSubtree(children.at(i), page);
}

} // namespace

PFDocPrintView::PFDocPrintView(PFLayoutController *controller, float dpi) : controller_m(controller), dpi_m(dpi)
{
    double y = 0.0;
    if (controller_m) {
        pages_m = controller_m->activePages();
        for (PFPage *page : std::as_const(pages_m)) {
            const QRectF content = page->contentView()->frame();
            const QRectF rect(0.0, y, content.width(), content.height());
            pageRects_m.append(rect);
            bounds_m = bounds_m.isNull() ? rect : bounds_m.united(rect);
            y += content.height();
        }
    }
    const double scale = dpi_m > 0.0f ? 72.0 / double(dpi_m) : 0.0;
    frame_m = QRectF(bounds_m.x(), bounds_m.y(), float(bounds_m.width() * scale), float(bounds_m.height() * scale));
}

PFDocPrintView::~PFDocPrintView() = default;

bool PFDocPrintView::knowsPageRange(kit::Range *range) const
{
    if (range)
        *range = kit::Range(1, numberOfPages());
    return true;
}

QRectF PFDocPrintView::rectForPage(int n) const
{
    if (n < 1 || n > numberOfPages())
        return {};
    return pageRects_m.at(n - 1);
}

void PFDocPrintView::setUpPageLayout(QPagedPaintDevice *device) const
{
    if (!device || !controller_m || !(dpi_m > 0.0f))
        return;
    const double scale = 72.0 / double(dpi_m);
    const QSizeF paper = controller_m->paperSize() * scale;
    const QMarginsF margins(controller_m->leftMargin() * scale, controller_m->topMargin() * scale,
                            controller_m->rightMargin() * scale, controller_m->bottomMargin() * scale);
    const QPageSize size(paper, QPageSize::Point, QString(), QPageSize::ExactMatch);
    device->setPageLayout(QPageLayout(size, QPageLayout::Portrait, margins, QPageLayout::Point));
}

bool PFDocPrintView::drawPage(int n, QPainter *painter, const QRectF &target) const
{
    if (n < 1 || n > numberOfPages() || !painter || !controller_m)
        return false;
    PFPage *page = pages_m.at(n - 1);
    // A page the layout dropped since the view was made prints nothing.
    if (controller_m->pageAtIndex(n - 1) != page || !page->scene())
        return false;
    PFPageDisplayView *content = page->contentView();
    const QRectF source = content->mapRectToScene(content->bounds());
    if (source.isEmpty() || target.isEmpty())
        return true;
    PrintingSt printing;
    // The content rectangle of the scene onto the target, stretched to it.
    const QTransform toTarget = QTransform::fromTranslate(-source.left(), -source.top())
        * QTransform::fromScale(target.width() / source.width(), target.height() / source.height())
        * QTransform::fromTranslate(target.left(), target.top());
    painter->save();
    PagePainting painting;
    painting.painter = painter;
    painting.toDevice = toTarget * painter->worldTransform();
    // A painter clipped already, or turned, keeps the clips as paths.
    painting.rectangularClips = !painter->hasClipping() && painter->worldTransform().type() <= QTransform::TxScale;
    // On a PDF (or a picture) the items paint on a painter of their own,
    // whose state reaches the device only as far as something is drawn in
    // it.
    const QPaintEngine *engine = painter->paintEngine();
    const bool filters = painting.rectangularClips && engine
        && (engine->type() == QPaintEngine::Pdf || engine->type() == QPaintEngine::Picture)
        && painter->deviceTransform().isIdentity();
    std::optional<StateFilterEngine> filterEngine;
    std::optional<DeviceLike> filterDevice;
    QPainter filtered;
    if (filters) {
        filterEngine.emplace(painter);
        filterDevice.emplace(painter->device(), &*filterEngine);
        if (filtered.begin(&*filterDevice)) {
            filtered.setRenderHints(painter->renderHints());
            filtered.setFont(painter->font());
            filtered.setPen(painter->pen());
            filtered.setBrush(painter->brush());
            filtered.setBrushOrigin(painter->brushOrigin());
            filtered.setOpacity(painter->opacity());
            filtered.setCompositionMode(painter->compositionMode());
            filtered.setWorldTransform(painter->worldTransform());
            painting.painter = &filtered;
        }
    }
    if (painting.rectangularClips) {
        painting.pageClip = painter->worldTransform().mapRect(target);
        painting.currentClip = QRectF();   // none yet
        setWorldClip(painting, painting.pageClip, painter->worldTransform());
    } else {
        painter->setClipRect(target, Qt::IntersectClip);
    }
    // (An element that draws nothing gives a filtered painter's device
    // nothing: it needs no probe.)
    DrawProbe probeDevice(painter->device());
    QPainter probe;
    if (!filtered.isActive() && painter->device() && probe.begin(&probeDevice)) {
        probe.setRenderHints(painter->renderHints());
        probe.setFont(painter->font());
        painting.probe = &probe;
        painting.probeEngine = &probeDevice.engine();
    }
    paintSubtree(content, painting);
    if (probe.isActive())
        probe.end();
    if (filtered.isActive())
        filtered.end();
    painter->restore();
    return true;
}

bool PFDocPrintView::printToDevice(QPagedPaintDevice *device, QString *error) const
{
    if (!device || !(dpi_m > 0.0f)) {
        if (error)
            *error = QStringLiteral("no device to print on");
        return false;
    }
    QPainter painter;
    if (!painter.begin(device)) {
        if (error)
            *error = QStringLiteral("the device cannot be painted on");
        return false;
    }
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Device pixels per layout unit.
    const double scale = double(device->logicalDpiX()) / double(dpi_m);
    for (int n = 1; n <= numberOfPages(); ++n) {
        if (n > 1 && !device->newPage()) {
            if (error)
                *error = QStringLiteral("the device refused a new page");
            painter.end();
            return false;
        }
        const QRectF rect = rectForPage(n);
        drawPage(n, &painter, QRectF(0, 0, rect.width() * scale, rect.height() * scale));
    }
    painter.end();
    return true;
}

void PFDocPrintView::setPrintTextColors(bool flag, QGraphicsItem *hierarchy)
{
    if (!hierarchy)
        return;
    if (auto *text = dynamic_cast<MQFlowTextView *>(hierarchy))
        text->setShowTextColors(flag);
    // Children of parent views (lightweight or real) and plain items alike,
    // last first.
    const QList<QGraphicsItem *> children = hierarchy->childItems();
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        setPrintTextColors(flag, children.at(i));
}

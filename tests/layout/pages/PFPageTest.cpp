#include "LayoutPagesTestSupport.h"

#include "layout/elements/PFBlankElement.h"
#include "layout/pages/PFDocPrintView.h"

#include <gtest/gtest.h>

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPicture>
#include <QPdfWriter>
#include <QTemporaryDir>

using namespace pftest;

namespace {

// A non-blank element of a given frame.
class BoxElement : public PFBlankElement
{
public:
    using PFBlankElement::PFBlankElement;
};

// A slice that paints its table's background: red boxes on white pages.
std::shared_ptr<FakeRootTable> redTable(QList<float> heights)
{
    auto table = fakeTable(std::move(heights));
    table->setBackgroundColor(QColor(Qt::red));
    return table;
}

qint64 redPixels(const QImage &image)
{
    qint64 count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    return count;
}

// Paints a blue square reaching 20 units beyond its 40 x 40 bounds on every
// side.
class SpillingItem : public QGraphicsRectItem
{
public:
    SpillingItem(qreal x, qreal y, bool clips) : QGraphicsRectItem(0, 0, 40, 40)
    {
        setPos(x, y);
        setFlag(ItemClipsToShape, clips);
    }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->fillRect(QRectF(-20, -20, 80, 80), Qt::blue);
    }
};

// Paints as a careless item might: a red brush, a thick green pen, half
// opacity and a shifted origin, none of it put back.
class LeavingItem : public QGraphicsRectItem
{
public:
    LeavingItem(qreal x, qreal y) : QGraphicsRectItem(0, 0, 40, 40) { setPos(x, y); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->setBrush(Qt::red);
        painter->setPen(QPen(Qt::green, 8));
        painter->setOpacity(0.5);
        painter->translate(200, 0);
        painter->drawRect(QRectF(0, 0, 40, 40));
    }
};

// Draws a square with whatever pen and brush the painter holds.
class TakingItem : public QGraphicsRectItem
{
public:
    TakingItem(qreal x, qreal y) : QGraphicsRectItem(0, 0, 40, 40) { setPos(x, y); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->drawRect(QRectF(0, 0, 40, 40));
    }
};

bool isBlue(const QImage &image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return c.blue() > 200 && c.red() < 80 && c.green() < 80;
}

// An element of 40 x 40 that draws one kind of thing in blue, in its own
// save and restore as elements do, or only changes the painter's state.
class DrawingElement : public PFBlankElement
{
public:
    enum Kind { StateOnly, Fill, Line, Ellipse, Path, Image, Text };

    DrawingElement(Kind kind, qreal x, qreal y) : PFBlankElement(QRectF(x, y, 40, 40)), mKind(kind) {}

    void drawRect(QPainter *painter, const QRectF &, const QPointF &origin) override
    {
        painter->save();
        painter->translate(origin);
        painter->setPen(QPen(Qt::blue, 8));
        painter->setBrush(Qt::blue);
        switch (mKind) {
        case StateOnly:
            painter->setClipRect(QRectF(0, 0, 40, 40));
            painter->setOpacity(0.5);
            break;
        case Fill:
            painter->fillRect(QRectF(0, 0, 40, 40), Qt::blue);
            break;
        case Line:
            painter->drawLine(QPointF(0, 20), QPointF(40, 20));
            break;
        case Ellipse:
            painter->drawEllipse(QRectF(0, 0, 40, 40));
            break;
        case Path: {
            QPainterPath path;
            path.moveTo(0, 0);
            path.cubicTo(40, 0, 40, 40, 0, 40);
            painter->drawPath(path);
            break;
        }
        case Image: {
            QImage image(40, 40, QImage::Format_RGB32);
            image.fill(Qt::blue);
            painter->drawImage(QPointF(0, 0), image);
            break;
        }
        case Text: {
            QFont font;
            font.setPixelSize(40);
            painter->setFont(font);
            painter->drawText(QRectF(0, 0, 40, 40), Qt::AlignCenter, QStringLiteral("\u2588"));
            break;
        }
        }
        painter->restore();
    }

private:
    Kind mKind;
};

// Changes every part of the painter's state, clips in nested saves and
// draws nothing.
class StateOnlyItem : public QGraphicsRectItem
{
public:
    StateOnlyItem(qreal x, qreal y) : QGraphicsRectItem(0, 0, 40, 40)
    {
        setPos(x, y);
        setFlag(ItemClipsToShape, true);
    }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->save();
        painter->setClipRect(QRectF(5, 5, 30, 30), Qt::IntersectClip);
        painter->setPen(QPen(Qt::green, 3));
        painter->setBrush(Qt::red);
        painter->translate(7, 9);
        painter->save();
        painter->setClipRect(QRectF(0, 0, 10, 10), Qt::IntersectClip);
        painter->setOpacity(0.25);
        painter->restore();
        painter->restore();
    }
};

// Draws text in fonts that draw their own lines (under, over and through
// the text), beside a plain word, at positions between pixels.
class DecoratedTextItem : public QGraphicsRectItem
{
public:
    DecoratedTextItem(qreal x, qreal y) : QGraphicsRectItem(0, 0, 200, 120) { setPos(x, y); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        QFont font;
        font.setPixelSize(23);
        painter->setPen(Qt::blue);
        painter->setFont(font);
        painter->drawText(QPointF(2.3, 25.6), QStringLiteral("plain"));
        font.setUnderline(true);
        painter->setFont(font);
        painter->drawText(QPointF(80.4, 25.6), QStringLiteral("under"));
        font.setStrikeOut(true);
        font.setOverline(true);
        painter->setFont(font);
        painter->drawText(QPointF(2.7, 70.2), QStringLiteral("all three"));
        painter->setPen(QPen(Qt::darkGreen, 0));
        painter->drawText(QPointF(4.1, 105.5), QStringLiteral("thin pen"));
    }
};

} // namespace

TEST(PFPage, FreeRectangleCutsEachHeightAndAvailableHeightCountsAll)
{
    PFLayoutController controller;
    setLetterPaper(controller);
    controller.setFooter(0);
    PFPage *page = controller.newPage();
    auto *slice1 = new PFTableElement(1);
    auto *slice2 = new PFTableElement(1);
    slice1->setElementFrame_p(QRectF(0, 0, 100, 10.6));
    slice2->setElementFrame_p(QRectF(0, 10.6, 100, 10.6));
    page->addElement(slice1);
    page->addElement(slice2);
    // 10.6 + 10.6 counts as trunc(trunc(10.6) + 10.6) = 20, not 21.2.
    EXPECT_EQ(page->availableRect(), QRectF(0, 20, 562, 702));
    EXPECT_FLOAT_EQ(page->availableHeight(), 722.0f - 21.2f);
    EXPECT_TRUE(page->pageContainsElement(slice1));

    page->deactivateEndOfPage();
    PFBlankElement *blank = page->doesPageContainBlankElement();
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->frame(), QRectF(0, 20, 562, 702));
    EXPECT_LT(page->availableHeight(), 0.0f);
    EXPECT_EQ(page->availableRect().top(), 20.0);

    QList<Element *> wanted{slice2, slice1};
    page->removeBlankElements();
    EXPECT_EQ(page->doesPageContainBlankElement(), nullptr);
    QList<Element *> listed{slice2};
    page->deactivateElements(&listed);
    EXPECT_TRUE(listed.isEmpty());
    EXPECT_EQ(page->unusedElements(), QList<Element *>{slice2});
    EXPECT_EQ(page->elementsOnPage(), QList<Element *>{slice1});
    page->clearUnusedElements();
    EXPECT_EQ(slice2->parentItem(), nullptr);
    delete slice2;
    delete slice1;
    EXPECT_FALSE(page->pageContainsAtLeastOneElement() && page->elementsOnPage().contains(slice1));
}

TEST(PFPage, FullPageGetsNoBlankElement)
{
    PFLayoutController controller;
    setLetterPaper(controller);
    controller.setFooter(0);
    PFPage *page = controller.newPage();
    auto *slice = new PFTableElement(1);
    slice->setElementFrame_p(QRectF(0, 0, 100, 722));
    page->addElement(slice);
    page->deactivateEndOfPage();
    EXPECT_EQ(page->doesPageContainBlankElement(), nullptr);
    delete slice;
}

TEST(PFPage, FooterIsSetOnlyWhenItChanges)
{
    PFLayoutController controller;
    setLetterPaper(controller);
    controller.setTotalPages(3);
    PFPage *page = controller.newPage();
    page->setPageNumber(0);
    page->setPageFooter();
    EXPECT_TRUE(page->footerText().isEmpty());
    EXPECT_EQ(page->footerFrame(), QRectF());
    page->setPageNumber(2);
    page->setPageFooter();
    EXPECT_EQ(page->footerText(), QStringLiteral("2 / 3"));
    page->setPageFooter();
    EXPECT_EQ(page->footerText(), QStringLiteral("2 / 3"));
    EXPECT_EQ(PFPage::footerFont().pixelSize(), 12);
    EXPECT_EQ(PFPage::footerFont().styleHint(), QFont::SansSerif);
    EXPECT_TRUE(page->description().startsWith(QStringLiteral("\n\t<PFPage:0x")));
}

TEST(PFPage, ThumbnailStates)
{
    PFLayoutController controller;
    setLetterPaper(controller);
    auto table = redTable({300});
    controller.insertRootTable(table, 0);
    controller.relayOutRootTablesNeedingDisplay();
    PFPage *page = controller.pageAtIndex(0);
    ASSERT_NE(page, nullptr);

    // Before createThumbnail: the placeholder, the same image each time.
    const QImage placeholder = page->thumbnail();
    EXPECT_EQ(placeholder.width(), 256);
    EXPECT_EQ(placeholder.height(), 331);
    EXPECT_EQ(page->thumbnail().cacheKey(), placeholder.cacheKey());
    EXPECT_EQ(redPixels(placeholder), 0);
    // Portrait: the placeholder is centred in a 256 square, white above.
    EXPECT_EQ(placeholder.pixelColor(128, 10), QColor(Qt::white));
    EXPECT_NE(placeholder.pixelColor(128, 165), QColor(Qt::white));
    EXPECT_TRUE(page->thumbnailPICT().isNull());
    EXPECT_TRUE(controller.firstPageThumbnailPICT().isNull());

    const QImage real = controller.createThumbnailForPage(0);
    EXPECT_TRUE(controller.hasThumbnailForPage(0));
    EXPECT_EQ(real.width(), 256);
    EXPECT_NE(real.cacheKey(), placeholder.cacheKey());
    EXPECT_GT(redPixels(real), 1000);
    // The red box starts at the content area's top left margin.
    EXPECT_EQ(real.pixelColor(2, 2), QColor(Qt::white));
    const QByteArray pict = controller.firstPageThumbnailPICT();
    EXPECT_TRUE(pict.startsWith("\x89PNG"));
    QImage preview;
    ASSERT_TRUE(preview.loadFromData(pict, "PNG"));
    EXPECT_EQ(preview.size(), real.size());

    page->clearThumbnail();
    EXPECT_FALSE(page->hasThumbnail());
    EXPECT_EQ(redPixels(page->thumbnail()), 0);
}

TEST(PFPage, PaperWithoutWidthGetsThePlaceholder)
{
    PFLayoutController controller;
    controller.setPaperSize(QSizeF(0, 792));
    PFPage *page = controller.newPage();
    const QImage image = page->createThumbnail();
    EXPECT_EQ(image.size(), QSize(256, 256));
    EXPECT_NE(image.pixelColor(128, 128), QColor(Qt::white));
}

TEST(PFPage, FramePiecesSurroundWhitePaper)
{
    PFLayoutController controller;
    setLetterPaper(controller);
    PFPage *page = controller.newPage();
    QImage image(712, 832, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    page->drawPage(&painter);
    painter.end();
    EXPECT_EQ(image.pixelColor(356, 416), QColor(Qt::white));
    // The paper's edge inside the corner piece, a shadow beside it, nothing
    // far outside.
    EXPECT_EQ(image.pixelColor(70, 40).alpha(), 255);
    EXPECT_GT(image.pixelColor(663, 420).alpha(), 0);
    EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);
}

TEST(PFDocPrintView, PagesAreTheContentAreasStacked)
{
    PFLayoutController controller;
    setLetterPaper(controller);
    EXPECT_EQ(controller.printableViewAtDPI(116), nullptr);
    for (int i = 0; i < 3; ++i)
        controller.insertRootTable(redTable({200.0f + 100 * i}), i);
    controller.relayOutRootTablesNeedingDisplay();
    ASSERT_EQ(controller.numberOfPages(), 3);
    std::unique_ptr<PFDocPrintView> view = controller.printableViewAtDPI(116);
    ASSERT_TRUE(view);
    kit::Range range(0, 0);
    EXPECT_TRUE(view->knowsPageRange(&range));
    EXPECT_TRUE(view->knowsPageRange(nullptr));
    EXPECT_EQ(range.location, 1);
    EXPECT_EQ(range.length, 3);
    EXPECT_EQ(view->rectForPage(1), QRectF(0, 0, 562, 722));
    EXPECT_EQ(view->rectForPage(2), QRectF(0, 722, 562, 722));
    EXPECT_EQ(view->rectForPage(3), QRectF(0, 1444, 562, 722));
    for (int n : {0, -1, 4})
        EXPECT_EQ(view->rectForPage(n), QRectF()) << n;
    EXPECT_EQ(view->bounds(), QRectF(0, 0, 562, 3 * 722));
    EXPECT_FLOAT_EQ(float(view->frame().width()), float(562 * 72.0 / 116.0));
    EXPECT_FLOAT_EQ(float(view->frame().height()), float(3 * 722 * 72.0 / 116.0));

    // Page 2 shows the second page's content: a 300-high red box.
    QImage image(562, 722, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    EXPECT_TRUE(view->drawPage(2, &painter, QRectF(0, 0, 562, 722)));
    EXPECT_FALSE(view->drawPage(4, &painter, QRectF(0, 0, 562, 722)));
    painter.end();
    EXPECT_GT(redPixels(image.copy(0, 0, 562, 290)), 50000);
    EXPECT_EQ(image.pixelColor(281, 310), QColor(Qt::white));
    // What the page shows hidden prints nothing, neither itself nor what it holds.
    const QList<QGraphicsItem *> shown = controller.pageAtIndex(1)->contentView()->childItems();
    for (QGraphicsItem *item : shown)
        item->setVisible(false);
    QImage hidden(562, 722, QImage::Format_ARGB32_Premultiplied);
    hidden.fill(Qt::white);
    QPainter hiddenPainter(&hidden);
    EXPECT_TRUE(view->drawPage(2, &hiddenPainter, QRectF(0, 0, 562, 722)));
    hiddenPainter.end();
    EXPECT_EQ(redPixels(hidden), 0);
    for (QGraphicsItem *item : shown)
        item->setVisible(true);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("three.pdf"));
    {
        QPdfWriter writer(path);
        view->setUpPageLayout(&writer);
        EXPECT_NEAR(writer.pageLayout().fullRect(QPageLayout::Point).width(), 612.0 * 72.0 / 116.0, 0.5);
        QString error;
        EXPECT_TRUE(view->printToDevice(&writer, &error)) << error.toStdString();
    }
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 3);
}

TEST(PFPage, ElementsThatLeaveThePageLeaveItsLists)
{
    PFLayoutController controller;
    setLetterPaper(controller);
    PFPage *page = controller.newPage();
    auto *kept = new PFTableElement(1);
    auto *deleted = new PFTableElement(1);
    auto *takenOff = new PFTableElement(1);
    for (PFTableElement *slice : {kept, deleted, takenOff}) {
        slice->setElementFrame_p(QRectF(0, 0, 100, 50));
        page->addElement(slice);
    }
    QList<Element *> all{kept, deleted, takenOff};
    page->deactivateElements(&all);
    ASSERT_EQ(page->unusedElements().size(), 3);
    // Deleted by its table, or taken off by it, while left over: the page
    // must not touch it when it clears what is left.
    delete deleted;
    MQParentView::removeFromSuperview(takenOff);
    EXPECT_EQ(page->unusedElements(), QList<Element *>{kept});
    page->clearUnusedElements();
    EXPECT_EQ(kept->parentItem(), nullptr);
    EXPECT_TRUE(page->unusedElements().isEmpty());
    delete kept;
    delete takenOff;
}

// One letter page laid out with a short red table: the items a test puts
// on its content are printed with it.
class PFDocPrintViewOfOnePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLetterPaper(controller);
        controller.insertRootTable(redTable({100.0f}), 0);
        controller.relayOutRootTablesNeedingDisplay();
        ASSERT_EQ(controller.numberOfPages(), 1);
        content = controller.pageAtIndex(0)->contentView();
    }

    PFLayoutController controller;
    PFPageDisplayView *content = nullptr;
};

TEST_F(PFDocPrintViewOfOnePage, EachItemIsClippedToItsShapeAndThePageToItsArea)
{
    // A clipping item inside the page, one that does not clip, and a
    // clipping one across the page's right edge (562 wide): at twice the
    // scale, in pixels.
    auto *clipping = new SpillingItem(100, 300, true);
    auto *spilling = new SpillingItem(300, 300, false);
    auto *acrossTheEdge = new SpillingItem(540, 500, true);
    for (QGraphicsItem *item : {static_cast<QGraphicsItem *>(clipping), static_cast<QGraphicsItem *>(spilling),
                                static_cast<QGraphicsItem *>(acrossTheEdge)})
        item->setParentItem(content);
    std::unique_ptr<PFDocPrintView> view = controller.printableViewAtDPI(116);
    ASSERT_TRUE(view);
    struct Probe
    {
        int x, y;
        bool blue;
    } probes[] = {
        {2 * 120, 2 * 320, true},  {2 * 100 - 10, 2 * 320, false}, {2 * 140 + 10, 2 * 320, false},
        {2 * 120, 2 * 300 - 10, false}, {2 * 320, 2 * 290, true}, {2 * 290, 2 * 320, true},
        {2 * 550, 2 * 520, true},  {2 * 540 - 10, 2 * 520, false}, {2 * 562 + 10, 2 * 520, false},
    };
    // As printing draws (a painter of its own), on a painter clipped already,
    // on a turned painter (upside down: the probes turn with it), and
    // recorded as a picture (a device that, like a PDF, takes each state
    // change as it comes), then played.
    enum Painter { Plain, Clipped, Turned, Recorded };
    for (Painter kind : {Plain, Clipped, Turned, Recorded}) {
        QImage image(2 * 600, 2 * 760, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPicture picture;
        QPainter painter;
        if (kind == Recorded)
            painter.begin(&picture);
        else
            painter.begin(&image);
        if (kind == Clipped)
            painter.setClipRect(QRect(0, 0, 2 * 600, 2 * 760));
        if (kind == Turned) {
            painter.translate(image.width(), image.height());
            painter.rotate(180);
        }
        EXPECT_TRUE(view->drawPage(1, &painter, QRectF(0, 0, 2 * 562, 2 * 722)));
        painter.end();
        if (kind == Turned)
            image = image.mirrored(true, true);
        if (kind == Recorded) {
            QPainter player(&image);
            player.drawPicture(0, 0, picture);
        }
        for (const Probe &probe : probes)
            EXPECT_EQ(isBlue(image, probe.x, probe.y), probe.blue)
                << "painter " << kind << " at " << probe.x << "," << probe.y;
    }
}

TEST_F(PFDocPrintViewOfOnePage, ElementsArePrintedWhateverTheyDrawAndOnlyThen)
{
    // Elements that draw nothing are left out of a print: whatever else an
    // element draws must still reach the page.
    const struct
    {
        DrawingElement::Kind kind;
        bool drawn;
    } cases[] = {
        {DrawingElement::StateOnly, false}, {DrawingElement::Fill, true},  {DrawingElement::Line, true},
        {DrawingElement::Ellipse, true},    {DrawingElement::Path, true},  {DrawingElement::Image, true},
        {DrawingElement::Text, true},
    };
    for (const auto &c : cases) {
        auto element = std::make_unique<DrawingElement>(c.kind, 100, 300);
        content->addChildView(element.get());
        std::unique_ptr<PFDocPrintView> view = controller.printableViewAtDPI(116);
        ASSERT_TRUE(view);
        QImage image(600, 760, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        EXPECT_TRUE(view->drawPage(1, &painter, QRectF(0, 0, 562, 722)));
        painter.end();
        int blue = 0;
        for (int y = 290; y < 350; ++y)
            for (int x = 90; x < 150; ++x)
                blue += isBlue(image, x, y);
        EXPECT_EQ(blue > 0, c.drawn) << "kind " << c.kind << ": " << blue << " blue pixels";
        MQParentView::removeFromSuperview(element.get());
    }
}

TEST_F(PFDocPrintViewOfOnePage, WhatOneItemLeavesOnThePainterNeverReachesTheNext)
{
    auto *leaving = new LeavingItem(100, 300);
    auto *taking = new TakingItem(100, 400);
    leaving->setParentItem(content);
    taking->setParentItem(content);
    std::unique_ptr<PFDocPrintView> view = controller.printableViewAtDPI(116);
    ASSERT_TRUE(view);
    // Into an image, and recorded as a picture (a device that, like a PDF,
    // takes each state change as it comes), then played.
    for (bool recorded : {false, true}) {
        QImage image(600, 760, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPicture picture;
        QPainter painter;
        if (recorded)
            painter.begin(&picture);
        else
            painter.begin(&image);
        EXPECT_TRUE(view->drawPage(1, &painter, QRectF(0, 0, 562, 722)));
        painter.end();
        if (recorded) {
            QPainter player(&image);
            player.drawPicture(0, 0, picture);
        }
        // The second square: a thin black outline in place, its inside
        // untouched, nothing of it 200 to the right.
        EXPECT_EQ(image.pixelColor(120, 420), QColor(Qt::white)) << recorded;
        EXPECT_LT(image.pixelColor(100, 420).lightness(), 100) << recorded;
        EXPECT_EQ(image.pixelColor(104, 420), QColor(Qt::white)) << recorded;
        EXPECT_EQ(image.pixelColor(300, 420), QColor(Qt::white)) << recorded;
        // The first one drew as it asked: red inside, 200 to the right.
        const QColor first = image.pixelColor(320, 320);
        EXPECT_GT(first.red(), 200) << recorded;
        EXPECT_LT(first.green(), 200) << recorded;
    }
}

TEST_F(PFDocPrintViewOfOnePage, OnAPdfOrAPictureOnlyTheStateSomethingIsDrawnInReachesTheDevice)
{
    // The page recorded as a picture (a device that, like a PDF, takes every
    // state change it is given and keeps it), alone and again with items
    // that set clips, pens, transforms and opacity in nested saves and draw
    // nothing: nothing of them is recorded.
    std::unique_ptr<PFDocPrintView> view = controller.printableViewAtDPI(116);
    ASSERT_TRUE(view);
    const auto record = [&view](QPicture *picture) {
        QPainter painter(picture);
        EXPECT_TRUE(view->drawPage(1, &painter, QRectF(0, 0, 562, 722)));
    };
    QPicture alone;
    record(&alone);
    ASSERT_GT(alone.size(), 0u);
    std::vector<std::unique_ptr<DrawingElement>> elements;
    for (int i = 0; i < 10; ++i) {
        (new StateOnlyItem(20 + 45 * i, 200))->setParentItem(content);
        elements.push_back(std::make_unique<DrawingElement>(DrawingElement::StateOnly, 20 + 45 * i, 260));
        content->addChildView(elements.back().get());
    }
    view = controller.printableViewAtDPI(116);
    QPicture withThem;
    record(&withThem);
    EXPECT_EQ(withThem.size(), alone.size());
    for (const auto &element : elements)
        MQParentView::removeFromSuperview(element.get());
}

TEST_F(PFDocPrintViewOfOnePage, APictureOfAPageShowsWhatAPictureOfEachDrawingShows)
{
    // Text whose font draws its own lines, a thin and a wide pen, fills,
    // shapes and images between clipped items. A page recorded as a picture
    // keeps only the state each drawing is made in; recorded on a painter
    // clipped already, it keeps every state change as it came. Played, the
    // two are the same image (each line drawn once: drawn twice, its soft
    // edges come out darker).
    auto *text = new DecoratedTextItem(30.3, 150.4);
    auto *clipping = new SpillingItem(250.5, 150.25, true);
    auto *leaving = new LeavingItem(100.2, 300.6);
    auto *taking = new TakingItem(100.7, 380.3);
    for (QGraphicsItem *item : std::initializer_list<QGraphicsItem *>{text, clipping, leaving, taking})
        item->setParentItem(content);
    std::vector<std::unique_ptr<DrawingElement>> elements;
    const DrawingElement::Kind kinds[] = {DrawingElement::Fill, DrawingElement::Line, DrawingElement::Ellipse,
                                          DrawingElement::Path, DrawingElement::Image, DrawingElement::Text};
    for (int i = 0; i < 6; ++i) {
        elements.push_back(std::make_unique<DrawingElement>(kinds[i], 300.5 + 45 * (i % 3), 450.3 + 50 * (i / 3)));
        content->addChildView(elements.back().get());
    }
    std::unique_ptr<PFDocPrintView> view = controller.printableViewAtDPI(116);
    ASSERT_TRUE(view);
    QImage images[2];
    for (bool clipped : {false, true}) {
        QPicture picture;
        {
            QPainter painter(&picture);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            if (clipped)
                painter.setClipRect(QRectF(0, 0, 1124, 1444));
            EXPECT_TRUE(view->drawPage(1, &painter, QRectF(0, 0, 1124, 1444)));
        }
        QImage &image = images[clipped];
        image = QImage(1124, 1444, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter player(&image);
        player.drawPicture(0, 0, picture);
    }
    int differing = 0, blue = 0;
    for (int y = 0; y < images[0].height(); ++y)
        for (int x = 0; x < images[0].width(); ++x) {
            differing += images[0].pixel(x, y) != images[1].pixel(x, y);
            blue += isBlue(images[0], x, y);
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(blue, 10000);
    for (const auto &element : elements)
        MQParentView::removeFromSuperview(element.get());
}

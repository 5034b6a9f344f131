#include "LayoutPagesTestSupport.h"
#include "RealPagesSupport.h"
#include "support/TestSupport.h"

#include "kit/text/TextStorage.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPointer>
#include <QHash>
#include <QGraphicsView>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <functional>

using namespace pftest;

namespace {

QByteArray picturePng()
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 200));
    QPainter painter(&image);
    painter.fillRect(QRect(20, 20, 80, 40), QColor(220, 60, 40));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct LaidOutPage
{
    std::shared_ptr<MQHTMLObject> page;
    std::unique_ptr<PFLayoutController> controller;
    PFRootTableRef table;
};

LaidOutPage layOut(const QByteArray &html, const QString &url, const QList<QPair<QString, QByteArray>> &resources = {})
{
    LaidOutPage result;
    result.page = capturedPage(html, url, resources);
    const MQTableObjectRef rendered = renderPage(result.page);
    if (!rendered)
        return result;
    result.controller = std::make_unique<PFLayoutController>();
    setLetterPaperInPoints(*result.controller);
    result.table = result.controller->insertTable(*rendered, PFLayout::NotFound_k);
    result.controller->relayOutRootTablesNeedingDisplay();
    return result;
}

// Every element placed on a page lies inside the page's content area, bar
// an element taller than a page.
void expectElementsInsideContentAreas(PFLayoutController &controller)
{
    const QRectF area = controller.contentAreaMax();
    for (PFPage *page : controller.activePages()) {
        for (Element *element : page->elementsOnPage()) {
            const QRectF frame = MQParentView::frameOfView(element->elementItem());
            if (frame.height() > area.height())
                continue;
            EXPECT_GE(frame.top(), area.top() - 0.01);
            EXPECT_LE(frame.bottom(), area.bottom() + 0.01) << "page " << page->pageNumber();
        }
    }
}

// The characters that are text: no white space, no markers of nested
// tables or attachments.
QString inkOf(const QString &text)
{
    QString ink;
    for (QChar c : text) {
        if (c.isSpace() || c == QChar(0x200B) || c == QChar(0xFFFC) || c.category() == QChar::Other_Format
            || c.category() == QChar::Other_Control)
            continue;
        ink += c;
    }
    return ink;
}

// The text elements show the whole text of the root table: pagination
// loses and repeats nothing.
void expectFlowShowsAllText(PFRootTable &table)
{
    // Each text content's elements follow the order of its text with no
    // ink between them. A floated table's elements come before the element
    // holding its anchor and its text after all the plain text of the
    // table's text, so across contents the characters are compared as
    // multisets.
    QString shown;
    QHash<PFTextContent *, qsizetype> shownUpTo;
    for (PFTextElement *element : table.flattenElementsIncludingInactive_p(false)) {
        PFTextContent *content = element->hostTextContent();
        ASSERT_NE(content, nullptr);
        const kit::Range range = element->textRange();
        const QString &text = content->textStorage()->string();
        const qsizetype from = shownUpTo.value(content, 0);
        ASSERT_GE(range.location, from) << "an element repeats or goes back in its text";
        EXPECT_EQ(inkOf(text.mid(from, range.location - from)), QString()) << "text skipped between two elements";
        if (range.length > 0)
            shownUpTo[content] = range.end();
        shown += text.mid(range.location, range.length);
    }
    for (auto it = shownUpTo.constBegin(); it != shownUpTo.constEnd(); ++it)
        EXPECT_EQ(inkOf(it.key()->textStorage()->string().mid(it.value())), QString()) << "the end of a text is not shown";
    QString shownInk = inkOf(shown);
    QString tableInk = inkOf(table.PFTableContent::contentString_p());
    EXPECT_GT(tableInk.size(), 0);
    std::sort(shownInk.begin(), shownInk.end());
    std::sort(tableInk.begin(), tableInk.end());
    EXPECT_TRUE(shownInk == tableInk) << shownInk.size() << " characters shown, " << tableInk.size() << " in the table";
}

// Prints the laid-out page into images and a PDF and checks them with the
// outside tools; answers the PDF's text.
QString printAndCheck(PFLayoutController &controller, const QString &name)
{
    std::unique_ptr<PFDocPrintView> view = controller.printableViewAtDPI(116);
    EXPECT_TRUE(view);
    if (!view)
        return {};
    kit::Range range;
    EXPECT_TRUE(view->knowsPageRange(&range));
    EXPECT_EQ(range.location, 1);
    EXPECT_EQ(range.length, controller.numberOfPages());
    for (int n = 1; n <= view->numberOfPages(); ++n) {
        const QImage image = printedPageImage(*view, n);
        EXPECT_GT(pixelsUnlike(image, qRgb(255, 255, 255)), 200) << name.toStdString() << " page " << n;
        image.save(QStringLiteral("%1/%2-page%3.png").arg(outputDir(), name).arg(n));
    }
    const QString pdf = QStringLiteral("%1/%2.pdf").arg(outputDir(), name);
    QString error;
    EXPECT_TRUE(writePdf(*view, pdf, &error)) << error.toStdString();
    if (!hasTool(QStringLiteral("qpdf")) || !hasTool(QStringLiteral("pdfinfo")) || !hasTool(QStringLiteral("pdftotext"))) {
        ADD_FAILURE() << "qpdf and poppler-utils are missing: run scripts/setup";
        return {};
    }
    int exitCode = 0;
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &exitCode);
    EXPECT_EQ(exitCode, 0) << "qpdf --check " << pdf.toStdString();
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    EXPECT_TRUE(pages.hasMatch()) << info.toStdString();
    EXPECT_EQ(pages.captured(1).toInt(), controller.numberOfPages());
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")},
                   &exitCode);
}

// A page of floats laid out shows the whole text of its root table.
void expectPageShowsAllText(const char *html)
{
    SCOPED_TRACE(html);
    LaidOutPage laid = layOut(QByteArray(html), QStringLiteral("http://fixture.example/floats.html"));
    ASSERT_TRUE(laid.table);
    expectFlowShowsAllText(*laid.table);
}

} // namespace

TEST(RealPages, FixturePageGoesThroughRendererLayoutAndPrintView)
{
    const QByteArray html = readFixture(QStringLiteral("layout/pages_fixture.html"));
    ASSERT_FALSE(html.isEmpty());
    const QString url = QStringLiteral("http://fixture.example/pages_fixture.html");
    LaidOutPage laid = layOut(html, url, {{QStringLiteral("http://fixture.example/picture.png"), picturePng()}});
    ASSERT_TRUE(laid.table);
    PFLayoutController &controller = *laid.controller;
    EXPECT_GE(controller.numberOfPages(), 2);
    EXPECT_EQ(controller.totalPages(), controller.numberOfPages());
    expectElementsInsideContentAreas(controller);
    expectFlowShowsAllText(*laid.table);

    const QString text = printAndCheck(controller, QStringLiteral("fixture"));
    for (const char *word : {"zephyrquartz", "omegafinish", "spanningheader", "rowspancell", "nestedone", "nestedtwo",
                             "floatedtable", "floatneighbour", "marker01", "marker40"})
        EXPECT_TRUE(text.contains(QLatin1String(word))) << word;
    const double recall = wordRecall(wordCounts(visibleText(laid.page)), wordCounts(text));
    EXPECT_GE(recall, 0.99);
    RecordProperty("word_recall", QString::number(recall).toStdString());
}

TEST(RealPages, PythonDocumentationPageGoesThroughRendererLayoutAndPrintView)
{
    const QString path = QStringLiteral("/usr/share/doc/python3/html/tutorial/introduction.html");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "python3-doc is not installed: run scripts/setup";
    LaidOutPage laid = layOut(file.readAll(), QUrl::fromLocalFile(path).toString());
    ASSERT_TRUE(laid.table);
    PFLayoutController &controller = *laid.controller;
    EXPECT_GE(controller.numberOfPages(), 3);
    expectElementsInsideContentAreas(controller);
    expectFlowShowsAllText(*laid.table);

    const QString text = printAndCheck(controller, QStringLiteral("python-introduction"));
    for (const char *word : {"Informal", "Introduction", "Python", "calculator"})
        EXPECT_TRUE(text.contains(QLatin1String(word))) << word;
    const double recall = wordRecall(wordCounts(visibleText(laid.page)), wordCounts(text));
    EXPECT_GE(recall, 0.95);
    RecordProperty("word_recall", QString::number(recall).toStdString());
}

TEST(RealPages, OffscreenViewOfALaidOutDocumentScrollsAndZooms)
{
    const QByteArray html = readFixture(QStringLiteral("layout/pages_fixture.html"));
    LaidOutPage laid = layOut(html, QStringLiteral("http://fixture.example/pages_fixture.html"));
    ASSERT_TRUE(laid.table);
    PFLayoutController &controller = *laid.controller;
    QGraphicsView *view = controller.docView();
    view->resize(900, 700);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    QScrollBar *vertical = view->verticalScrollBar();
    const int top = vertical->value();

    QTest::keyClick(view->viewport(), Qt::Key_PageDown);
    EXPECT_GT(vertical->value(), top);
    const QPoint centre = view->viewport()->rect().center();
    QWheelEvent wheel(centre, view->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    const int beforeWheel = vertical->value();
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_GT(vertical->value(), beforeWheel);

    // Zoom is the view's transform; the scene keeps its size.
    const QRectF sceneRect = controller.scene()->sceneRect();
    view->setTransform(QTransform::fromScale(0.5, 0.5));
    EXPECT_EQ(controller.scene()->sceneRect(), sceneRect);
    EXPECT_NEAR(controller.visibleRect().width(), 2.0 * view->viewport()->width(), 2.0);
    controller.scrollDocumentToPageIndex(1);
    EXPECT_EQ(controller.rangeOfVisiblePages().location, 2);

    const QImage shot = view->grab().toImage();
    shot.save(outputDir() + QStringLiteral("/offscreen-view.png"));
    const QRgb background = shot.pixel(2, 2);
    EXPECT_GT(pixelsUnlike(shot, background), shot.width() * shot.height() / 10);
    // Text on white paper: dark pixels somewhere.
    qint64 dark = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 20);
}

TEST(RealPages, RunOfRootTablesBetweenTwoTextElements)
{
    PFLayoutController controller;
    setLetterPaperInPoints(controller);
    QList<PFRootTableRef> tables;
    for (const char *html : {"<p>first entry</p>", "<p>second entry</p>", "<p>third entry</p>", "<p>fourth</p>"}) {
        const MQTableObjectRef rendered =
            renderPage(capturedPage(QByteArray(html), QStringLiteral("http://fixture.example/small.html")));
        ASSERT_TRUE(rendered);
        tables.append(controller.insertTable(*rendered, PFLayout::NotFound_k));
    }
    controller.relayOutRootTablesNeedingDisplay();
    ASSERT_EQ(controller.numberOfPages(), 4);
    const QList<PFTextElement *> first = tables.at(0)->flattenElementsIncludingInactive_p(false);
    const QList<PFTextElement *> third = tables.at(2)->flattenElementsIncludingInactive_p(false);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(third.isEmpty());
    const QList<PFRootTable *> expected{tables.at(0).get(), tables.at(1).get(), tables.at(2).get()};
    EXPECT_EQ(controller.arrayOfRootTablesFromElement(third.first(), first.first()), expected);
    EXPECT_EQ(controller.arrayOfRootTablesFromElement(first.first(), nullptr), QList<PFRootTable *>{tables.at(0).get()});
    EXPECT_TRUE(controller.arrayOfRootTablesFromElement(nullptr, nullptr).isEmpty());
    EXPECT_EQ(controller.flattenContentWithActiveState(false).size(),
              first.size() + third.size() + tables.at(1)->flattenElementsIncludingInactive_p(false).size()
                  + tables.at(3)->flattenElementsIncludingInactive_p(false).size());
    // The page of the second entry holds its first slice.
    EXPECT_EQ(controller.firstPageIndexOfRootTable(tables.at(1).get()), 1);
    EXPECT_EQ(tables.at(1)->firstPageOfRootTable(), controller.pageAtIndex(1));
    EXPECT_EQ(PFPageDisplayView::parentPageView(first.first()), controller.pageAtIndex(0)->contentView());
}

// Found by the layout fuzzer: of two floated tables side by side at the top
// of a cell, only the first was laid out and the second's text reached no
// text element. Every float anchored at one position is placed, whatever
// their sides, how many there are, and what text stands around them.
TEST(RealPages, AdjacentFloatedTablesAreBothShown)
{
    const char *const cases[] = {
        "<table align=right><tr><td>c</td></tr></table>"
        "<table align=right><tr><td>x</td></tr></table>",
        "<table align=left><tr><td>c</td></tr></table>"
        "<table align=left><tr><td>x</td></tr></table>",
        "<table align=left><tr><td>c</td></tr></table>"
        "<table align=right><tr><td>x</td></tr></table>",
        "<table align=right><tr><td>one</td></tr></table>"
        "<table align=right><tr><td>two</td></tr></table>"
        "<table align=right><tr><td>three</td></tr></table>",
        "before<table align=right><tr><td>c</td></tr></table>"
        "<table align=right><tr><td>x</td></tr></table>after",
        "<table><tr><td><table align=right><tr><td>c</td></tr></table>"
        "<table align=right><tr><td>x</td></tr></table>inside</td></tr></table>",
    };
    for (const char *html : cases)
        expectPageShowsAllText(html);
}

// Found by the layout fuzzer: floats anchored one character apart each cut
// the cell's element before their anchor's line, so element after element
// took no character; the flow took that for a cell that never offers room,
// put the text into one overflowing element, and the next float cut that
// one too, leaving the rest of the text in no element at all.
TEST(RealPages, FloatsAnchoredCharacterAfterCharacterLeaveAllTheTextShown)
{
    const char *const cases[] = {
        "<table align=right><td>a</table>b<table align=right><td>c</table>d"
        "<table align=right><td></table>e",
        "<table align=left><td>a</table>b<table align=right><td>c</table>d"
        "<table align=left><td>x</table>e<table align=right><td>y</table>f",
        "<table><tr><td>g<table align=right><td>a</table>b<table align=right><td>c</table>d"
        "<table align=right><td>x</table>e f g h</td><td>q</td></tr></table>",
    };
    for (const char *html : cases)
        expectPageShowsAllText(html);
}

// A document going deletes every item of its pages, whether its pages are
// all the scene holds (they leave the scene at once) or the scene holds an
// item of someone else's beside them (they leave it one by one).
TEST(RealPages, ClosingADocumentDeletesEveryItemOfItsPages)
{
    const QByteArray html = readFixture(QStringLiteral("layout/pages_fixture.html"));
    ASSERT_FALSE(html.isEmpty());
    for (const bool foreignItem : {false, true}) {
        SCOPED_TRACE(foreignItem ? "beside another item" : "pages alone");
        LaidOutPage laid = layOut(html, QStringLiteral("http://fixture.example/pages_fixture.html"),
                                  {{QStringLiteral("http://fixture.example/picture.png"), picturePng()}});
        ASSERT_TRUE(laid.table);
        ASSERT_GE(laid.controller->numberOfPages(), 2);
        QGraphicsScene *scene = laid.controller->scene();
        QPointer<QGraphicsTextItem> other;
        if (foreignItem) {
            other = new QGraphicsTextItem(QStringLiteral("not a page"));
            scene->addItem(other);
        }
        // The items that can be watched: Qt's objects (labels) and the text
        // views, which are items without a QObject of their own.
        QList<QPointer<QGraphicsObject>> objects;
        QList<MQFlowTextViewPointer<MQFlowTextView>> textViews;
        for (QGraphicsItem *item : scene->items()) {
            if (QGraphicsObject *object = item->toGraphicsObject(); object && object != other)
                objects.append(object);
            else if (MQFlowTextView *view = MQFlowTextView::fromItem(item))
                textViews.append(view);
        }
        ASSERT_GT(textViews.size(), 10);
        // The root tables' text elements go with the tables.
        laid.controller.reset();
        laid.table.reset();
        for (const QPointer<QGraphicsObject> &object : objects)
            EXPECT_TRUE(object.isNull());
        for (const MQFlowTextViewPointer<MQFlowTextView> &view : textViews)
            EXPECT_TRUE(view.isNull());
        // The scene went with the controller, and its own item with it.
        EXPECT_TRUE(other.isNull());
    }
}

// A root table its entry keeps past the document's layout holds no slice of
// the pages that went (nested and floated tables' slices included) and lays
// out again in another layout, every text view of it placed there.
TEST(RealPages, ATableKeptPastItsLayoutLaysOutAgainInAnother)
{
    const QByteArray html = readFixture(QStringLiteral("layout/pages_fixture.html"));
    ASSERT_FALSE(html.isEmpty());
    LaidOutPage laid = layOut(html, QStringLiteral("http://fixture.example/pages_fixture.html"),
                              {{QStringLiteral("http://fixture.example/picture.png"), picturePng()}});
    ASSERT_TRUE(laid.table);
    const int pages = laid.controller->numberOfPages();
    ASSERT_GE(pages, 2);
    laid.controller.reset();
    EXPECT_TRUE(laid.table->arrayOfTableElements().isEmpty());
    for (PFTextElement *element : laid.table->flattenElementsIncludingInactive_p(true))
        EXPECT_EQ(element->parentItem(), nullptr);

    PFLayoutController again;
    setLetterPaperInPoints(again);
    again.insertRootTable(laid.table, PFLayout::NotFound_k);
    again.relayOutRootTablesNeedingDisplay();
    EXPECT_EQ(again.numberOfPages(), pages);
    expectElementsInsideContentAreas(again);
    expectFlowShowsAllText(*laid.table);
}

// Every view a pass places stands in the scene under its parent view when
// the pass ends (the views join the scene as the pass ends, not as each is
// placed): the pages' items are the scene's, each lightweight child is an
// item under the view that lists it, and each text view of the entries is
// on a page. The same after each thing that lays pages out again, and the
// printed page is the same after a re-layout as before.
TEST(RealPages, EveryViewAPassPlacesStandsInTheSceneUnderItsParentView)
{
    const QByteArray html = readFixture(QStringLiteral("layout/pages_fixture.html"));
    ASSERT_FALSE(html.isEmpty());
    const QList<QPair<QString, QByteArray>> resources{{QStringLiteral("http://fixture.example/picture.png"), picturePng()}};
    LaidOutPage laid = layOut(html, QStringLiteral("http://fixture.example/pages_fixture.html"), resources);
    ASSERT_TRUE(laid.table);
    PFLayoutController &controller = *laid.controller;
    const MQTableObjectRef other = renderPage(laid.page);
    ASSERT_TRUE(other);

    const auto expectWhole = [&](const char *when) {
        SCOPED_TRACE(when);
        qsizetype walked = 0;
        std::function<void(QGraphicsItem *)> walk = [&](QGraphicsItem *item) {
            ++walked;
            EXPECT_EQ(item->scene(), controller.scene());
            if (auto *view = dynamic_cast<MQParentView *>(item)) {
                for (QGraphicsItem *child : view->childViews())
                    EXPECT_EQ(child->parentItem(), view);
            }
            for (QGraphicsItem *child : item->childItems())
                walk(child);
        };
        for (PFPage *page : controller.activePages())
            walk(page);
        EXPECT_EQ(walked, controller.scene()->items().size());
        for (int i = 0; i < controller.numberOfRootTables(); ++i) {
            for (PFTextElement *element : controller.rootTableAtIndex(i)->flattenElementsIncludingInactive_p(false)) {
                EXPECT_EQ(element->scene(), controller.scene());
                EXPECT_NE(PFPageDisplayView::parentPageView(element), nullptr);
            }
        }
    };
    const auto firstPage = [&] {
        const std::unique_ptr<PFDocPrintView> view = controller.printableViewAtDPI(72);
        return printedPageImage(*view, 1);
    };
    expectWhole("laid out");
    const QImage printed = firstPage();

    controller.setRootTableNeedsDisplay(laid.table.get());
    controller.relayOutRootTablesNeedingDisplay();
    expectWhole("the entry laid out again");
    EXPECT_EQ(firstPage(), printed);

    controller.insertTable(*other, 0);
    controller.relayOutRootTablesNeedingDisplay();
    expectWhole("another entry before it");

    controller.relayOutAllContent();
    expectWhole("everything laid out again");

    controller.deleteRootTableAtIndex(0);
    expectWhole("the other entry deleted");
    EXPECT_EQ(firstPage(), printed);
}

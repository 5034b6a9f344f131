/*
 * Drives mouse gestures through a text document laid out in a graphics scene and checks the
 * selection ranges, cursors, marquee, autoscrolling and link notifications that result. Each test
 * sets the selection mode first and then builds a document, so the mode is already in place when
 * the document is set up and outlives it. Gestures are aimed at characters where possible and
 * turned into scene points by the document, which keeps the expectations independent of font
 * metrics. Table-driven tests build a new document for each row where an earlier selection would
 * spoil the next result.
 */
#include "layout/text/FlowTestSupport.h"

#include "layout/elements/PFMarqueeView.h"

#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

using kit::Range;
using pftest::FlowDocument;
using pftest::SelectionModeSt;

namespace {

// Three one-view contents stacked down the page, 60 points apart.
struct ThreeContents : FlowDocument
{
    // The order of the calls fixes the content indices 0, 1 and 2 used throughout the tests. The
    // views cover y 0 to 40, 100 to 140 and 200 to 240, all from x 0 to 300, and several rows
    // depend on those bounds and on the empty bands between them. Contents are added before
    // attach().
    ThreeContents()
    {
        addContent(QStringLiteral("alpha beta gamma"), {QRectF(0, 0, 300, 40)});
        addContent(QStringLiteral("delta epsilon"), {QRectF(0, 100, 300, 40)});
        addContent(QStringLiteral("zeta eta theta"), {QRectF(0, 200, 300, 40)});
        attach();
    }
    // Gathers the three selections in content order so that one comparison also catches a stray
    // selection in a content the gesture should not have changed.
    QList<Range> ranges() const { return {range(0), range(1), range(2)}; }
};

// A drag's two ends: a character of a content, or a scene point.
struct End
{
    // A negative value marks a scene point, in which case the character is ignored; from 0 upwards
    // it is a content index and the point is ignored.
    int content = -1;
    qsizetype character = 0;
    QPointF point;
};

End at(int content, qsizetype character)
{
    return End{content, character, {}};
}
End scene(qreal x, qreal y)
{
    return End{-1, 0, QPointF(x, y)};
}

// Resolves an end only once a document exists. The tables are built before their documents, so
// they can hold character indices but not the positions of those characters.
QPointF place(ThreeContents &doc, const End &end)
{
    return end.content >= 0 ? doc.pointAtCharacter(end.content, end.character) : end.point;
}

// One drag with its mode and the selection wanted afterwards. The name is reported through
// SCOPED_TRACE when a row fails.
struct DragRow
{
    const char *name;
    int mode;
    End from;
    End to;
    QList<Range> expected;   // per content; a length of -1 means "to the end"
};

// Ranges are start and length: a drag from character 6 of the first content to character 4 of the
// third takes 16 - 6 = 10 characters, then all 13, then 4, in either direction. The enclosing
// marquee from (-10, -10) to (310, 170) contains the views ending at y 40 and 140 but not the one
// starting at 200; with its bottom at 130 it cuts the second view, which then stays unselected.
// The touch row on empty space stays right of x 300 and between two views.
TEST(MQFlowControllerMouse, DragsSelectByMode)
{
    // Lengths: "alpha beta gamma" 16, "delta epsilon" 13, "zeta eta theta" 14.
    const QList<DragRow> rows{
        {"traditional forwards over three", MQFlowController::TraditionalMode, at(0, 6), at(2, 4),
         {Range(6, 10), Range(0, 13), Range(0, 4)}},
        {"traditional backwards over three", MQFlowController::TraditionalMode, at(2, 4), at(0, 6),
         {Range(6, 10), Range(0, 13), Range(0, 4)}},
        {"traditional inside one", MQFlowController::TraditionalMode, at(1, 2), at(1, 7),
         {Range(0, 0), Range(2, 5), Range(0, 0)}},
        {"traditional from the left margin snaps to the line start", MQFlowController::TraditionalMode,
         scene(-40, 112), at(2, 4), {Range(0, 0), Range(0, 13), Range(0, 4)}},
        {"traditional below everything snaps to the last character", MQFlowController::TraditionalMode, at(0, 6),
         scene(150, 600), {Range(6, 10), Range(0, 13), Range(0, 14)}},
        {"traditional straight above a view starts at its start", MQFlowController::TraditionalMode,
         scene(100, -30), at(0, 5), {Range(0, 5), Range(0, 0), Range(0, 0)}},
        {"hybrid inside one content", MQFlowController::HybridMode, at(0, 2), at(0, 9),
         {Range(2, 7), Range(0, 0), Range(0, 0)}},
        {"hybrid inside one content, backwards", MQFlowController::HybridMode, at(0, 9), at(0, 2),
         {Range(2, 7), Range(0, 0), Range(0, 0)}},
        {"hybrid across three", MQFlowController::HybridMode, at(0, 6), at(2, 4),
         {Range(6, 10), Range(0, 13), Range(0, 4)}},
        {"touch: a click selects its content whole", MQFlowController::TouchMode, at(1, 3), at(1, 3),
         {Range(0, 0), Range(0, 13), Range(0, 0)}},
        {"touch: a drag selects what it touches whole", MQFlowController::TouchMode, at(0, 6), at(1, 2),
         {Range(0, 16), Range(0, 13), Range(0, 0)}},
        {"touch: empty space selects nothing", MQFlowController::TouchMode, scene(400, 50), scene(420, 80),
         {Range(0, 0), Range(0, 0), Range(0, 0)}},
        {"enclose: only views wholly inside", MQFlowController::EncloseMode, scene(-10, -10), scene(310, 170),
         {Range(0, 16), Range(0, 13), Range(0, 0)}},
        {"enclose: a view cut by the marquee stays out", MQFlowController::EncloseMode, scene(-10, -10),
         scene(310, 130), {Range(0, 16), Range(0, 0), Range(0, 0)}},
    };
    for (const DragRow &row : rows) {
        SCOPED_TRACE(row.name);
        SelectionModeSt mode(row.mode);
        // A new document for each row keeps one row's selection from leaking into the next.
        ThreeContents doc;
        doc.drag(place(doc, row.from), place(doc, row.to));
        EXPECT_EQ(doc.ranges(), row.expected);
        EXPECT_FALSE(doc.controller->isTracking());
    }
}

// Follows a single hybrid drag step by step, since the switch from text selection to marquee
// happens while the button is still down and cannot be seen from the final ranges.
TEST(MQFlowControllerMouse, HybridDragShowsTextCursorInsideAContentAndTheMarqueeAcross)
{
    SelectionModeSt mode(MQFlowController::HybridMode);
    ThreeContents doc;
    QWidget *viewport = doc.view.viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, doc.viewportPoint(doc.pointAtCharacter(0, 2)));
    QTest::mouseMove(viewport, doc.viewportPoint(doc.pointAtCharacter(0, 9)));
    // An assertion that stops the test, because the next line dereferences the pointer. The
    // marquee view already exists during a drag inside one content, but its frame stays empty.
    ASSERT_NE(doc.controller->marqueeView(), nullptr);
    EXPECT_TRUE(doc.controller->marqueeView()->frame().isEmpty());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::IBeamCursor);

    // Crossing into the second content is what gives the marquee a frame and replaces the I-beam
    // cursor.
    QTest::mouseMove(viewport, doc.viewportPoint(doc.pointAtCharacter(1, 4)));
    EXPECT_FALSE(doc.controller->marqueeView()->frame().isEmpty());
    // The marquee shows: the gap between the first two views, inside the
    // marquee, is no longer the plain background.
    const QRectF marquee = doc.controller->marqueeView()->frame();
    // Height 70 lies between the first view's bottom at 40 and the second's top at 100, so no text
    // can colour the sampled pixel.
    const QPoint gap = doc.viewportPoint(QPointF(marquee.center().x(), 70));
    const QImage shot = viewport->grab().toImage();
    // Copying the screenshot before filling it keeps the same size and format, so the two pixels
    // are compared like for like. Without a background brush the palette's base colour serves as
    // the plain background.
    const QImage plain = [&] {
        QImage image = shot;
        image.fill(doc.view.backgroundBrush().style() == Qt::NoBrush ? viewport->palette().base().color()
                                                                     : doc.view.backgroundBrush().color());
        return image;
    }();
    EXPECT_NE(shot.pixelColor(gap), plain.pixelColor(gap));
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(),
              MQFlowController::marqueeCursor(MQFlowController::HybridMode).shape());

    // The release must take down both the marquee and the override cursor. The selection runs from
    // character 2 to the end of the first content, 16 - 2 = 14, and over the first 4 characters of
    // the second.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, doc.viewportPoint(doc.pointAtCharacter(1, 4)));
    EXPECT_EQ(doc.controller->marqueeView(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(doc.range(0), Range(2, 14));
    EXPECT_EQ(doc.range(1), Range(0, 4));
}

// Control swaps hybrid and touch and turns enclose into touch. Alt turns hybrid and touch into
// enclose, and enclose into hybrid. Both together give enclose from each starting mode, and Meta
// acts like Alt in the hybrid row.
TEST(MQFlowControllerMouse, CommandAndOptionToggleTheMarqueeMode)
{
    // A drag from inside the first content to inside the second tells the
    // effective mode apart: hybrid selects text from the press, touch both
    // contents whole, enclose neither (no view lies wholly inside).
    enum Effect { Hybrid, Touch, Enclose };
    struct Row
    {
        int mode;
        Qt::KeyboardModifiers keys;
        Effect effect;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const QList<Row> rows{
        {MQFlowController::HybridMode, none, Hybrid},
        {MQFlowController::HybridMode, Qt::ControlModifier, Touch},
        {MQFlowController::HybridMode, Qt::AltModifier, Enclose},
        {MQFlowController::HybridMode, Qt::MetaModifier, Enclose},
        {MQFlowController::HybridMode, Qt::ControlModifier | Qt::AltModifier, Enclose},
        {MQFlowController::TouchMode, none, Touch},
        {MQFlowController::TouchMode, Qt::ControlModifier, Hybrid},
        {MQFlowController::TouchMode, Qt::AltModifier, Enclose},
        {MQFlowController::TouchMode, Qt::ControlModifier | Qt::AltModifier, Enclose},
        {MQFlowController::EncloseMode, none, Enclose},
        {MQFlowController::EncloseMode, Qt::ControlModifier, Touch},
        {MQFlowController::EncloseMode, Qt::AltModifier, Hybrid},
        {MQFlowController::EncloseMode, Qt::ControlModifier | Qt::AltModifier, Enclose},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " keys " << int(row.keys));
        SelectionModeSt mode(row.mode);
        ThreeContents doc;
        // The modifiers are set on the document before the drag starts, not passed as an argument
        // to it.
        doc.keys = row.keys;
        doc.drag(doc.pointAtCharacter(0, 6), doc.pointAtCharacter(1, 5));
        // Hybrid takes characters 6 to 16 of the first content and 0 to 5 of the second, touch
        // takes both whole. The enclose entry only matters for its zero lengths; its start
        // positions are not compared.
        const QList<Range> expected = row.effect == Hybrid  ? QList<Range>{Range(6, 10), Range(0, 5), Range(0, 0)}
                                      : row.effect == Touch ? QList<Range>{Range(0, 16), Range(0, 13), Range(0, 0)}
                                                            : QList<Range>{Range(6, 0), Range(5, 0), Range(0, 0)};
        const QList<Range> got = doc.ranges();
        // Lengths alone are enough to tell the three effects apart: 10 and 5, 16 and 13, or 0 and
        // 0. Full ranges are compared only where something is selected, so the caret position left
        // by an enclosing drag is not pinned down.
        EXPECT_EQ(got[0].length, expected[0].length);
        EXPECT_EQ(got[1].length, expected[1].length);
        if (row.effect != Enclose) {
            EXPECT_EQ(got, expected);
        }
    }
}

// The first click sets the anchor and the Shift click moves the other end, on either side of it: a
// caret at 8 and a Shift click at 3 give Range(3, 5). Across contents, a caret at 3 and a Shift
// click at character 2 of the third give 16 - 3 = 13, then 13, then 2.
TEST(MQFlowControllerMouse, ShiftClickExtendsAndEveryGestureEnds)
{
    struct Row
    {
        const char *name;
        int mode;
        End click;
        End shiftClick;
        QList<Range> expected;
    };
    const QList<Row> rows{
        {"same content, forwards", MQFlowController::TraditionalMode, at(0, 3), at(0, 8),
         {Range(3, 5), Range(0, 0), Range(0, 0)}},
        {"same content, before the caret", MQFlowController::TraditionalMode, at(0, 8), at(0, 3),
         {Range(3, 5), Range(0, 0), Range(0, 0)}},
        {"same content in hybrid mode", MQFlowController::HybridMode, at(0, 3), at(0, 8),
         {Range(3, 5), Range(0, 0), Range(0, 0)}},
        {"another content keeps the far end as anchor", MQFlowController::TraditionalMode, at(0, 3), at(2, 2),
         {Range(3, 13), Range(0, 13), Range(0, 2)}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SelectionModeSt mode(row.mode);
        ThreeContents doc;
        doc.click(place(doc, row.click));
        doc.click(place(doc, row.shiftClick), Qt::ShiftModifier);
        EXPECT_EQ(doc.ranges(), row.expected);
        // The mouse-up ran: no tracking, no timer, the cursor stack empty,
        // no marquee left, carets drawn again.
        EXPECT_FALSE(doc.controller->isTracking());
        EXPECT_FALSE(doc.controller->autoscrollTimer()->isActive());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(doc.controller->marqueeView(), nullptr);
        EXPECT_TRUE(MQFlowTextView::shouldDrawInsertionPoints());
        // One notification for each of the two clicks, so the Shift click finishes through the
        // same path as a plain one.
        EXPECT_EQ(doc.client.mouseUps.size(), 2);
    }
}

// The second drag spans x 200 to 350 and y 90 to 120. It crosses the second view but neither the
// first, ending at y 40, nor the third, starting at 200, so whatever remains in the third content
// comes from the earlier selection.
TEST(MQFlowControllerMouse, ShiftMarqueeKeepsWhatWasSelectedAndAddsWhatItTouches)
{
    struct Row
    {
        const char *name;
        Qt::KeyboardModifiers keys;
        QList<Range> expected;
    };
    const QList<Row> rows{
        {"with Shift the earlier text stays selected", Qt::ShiftModifier, {Range(0, 0), Range(0, 13), Range(2, 4)}},
        {"without Shift it becomes an insertion point", Qt::NoModifier, {Range(0, 0), Range(0, 13), Range(0, 0)}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SelectionModeSt mode(MQFlowController::HybridMode);
        ThreeContents doc;
        doc.drag(doc.pointAtCharacter(2, 2), doc.pointAtCharacter(2, 6));
        // Stops here if the first drag failed, since the rows differ only in what happens to this
        // earlier selection.
        ASSERT_EQ(doc.range(2), Range(2, 4));
        // From the empty space right of the views across the second one.
        doc.drag(QPointF(350, 90), QPointF(200, 120), row.keys);
        EXPECT_EQ(doc.ranges(), row.expected);
    }
}

// The end farther from the click becomes the anchor. With 4 to 8 selected, a click at 1 is 7 away
// from 8 and 3 away from 4, so 8 stays and the result is 1 to 8. A click at 12 is then farther
// from 1, giving 1 to 12, a length of 11.
TEST(MQFlowControllerMouse, ShiftClickInTheSelectedContentGrowsFromTheFartherEnd)
{
    SelectionModeSt mode(MQFlowController::TraditionalMode);
    ThreeContents doc;
    doc.drag(doc.pointAtCharacter(0, 4), doc.pointAtCharacter(0, 8));
    ASSERT_EQ(doc.range(0), Range(4, 4));
    doc.click(doc.pointAtCharacter(0, 1), Qt::ShiftModifier);
    EXPECT_EQ(doc.range(0), Range(1, 7));
    doc.click(doc.pointAtCharacter(0, 12), Qt::ShiftModifier);
    EXPECT_EQ(doc.range(0), Range(1, 11));
}

TEST(MQFlowControllerMouse, ClickSetsTheCaretWithTheHalfGlyphRule)
{
    SelectionModeSt mode(MQFlowController::TraditionalMode);
    ThreeContents doc;
    kit::LayoutManager &layout = doc.contents[0]->layout;
    kit::TextContainer *container = doc.contents[0]->containers.front().get();
    // Measured from the layout rather than written as numbers, so the test survives a change of
    // font metrics. Glyph 3 is taken to be character 3, which needs one glyph per character.
    const QRectF glyph = layout.boundingRectForGlyphRange(Range(3, 1), container);
    MQFlowTextView *view = doc.firstView(0);
    struct Row
    {
        const char *name;
        QPointF local;
        qsizetype caret;
    };
    // Index 15 is the last of 16 characters; a click 30 points to its right must give caret 16,
    // the position after the text.
    const QRectF last = layout.boundingRectForGlyphRange(Range(15, 1), container);
    const QList<Row> rows{
        {"before the middle", QPointF(glyph.left() + glyph.width() * 0.3, glyph.center().y()), 3},
        {"past the middle", QPointF(glyph.left() + glyph.width() * 0.7, glyph.center().y()), 4},
        {"beyond the last character", QPointF(last.right() + 30, last.center().y()), 16},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The rectangles come from the text container and are used as view coordinates, so they
        // have to be mapped to the scene before clicking.
        doc.click(view->mapToScene(row.local));
        EXPECT_EQ(doc.range(0), Range(row.caret, 0));
    }
}

struct LinkDoc : FlowDocument
{
    // "go to example now": "example" (6..13) links to `url`; the text flows
    // through two narrow views, the link on the second.
    explicit LinkDoc(const QVariant &url)
    {
        kit::MutableAttributedString string(QStringLiteral("go to example now"),
                                            {{kit::FontAttributeName, pftest::liberationSans(12)}});
        string.addAttribute(kit::LinkAttributeName, url, Range(6, 7));
        addContent(string, {QRectF(0, 0, 40, 16), QRectF(0, 100, 300, 40)});
        attach();
    }
};

// The rows show a half-open square around the press: an offset of -2.0 still counts as a click,
// while 2.0 does not. Without any movement, http, https and mailto links are reported, but
// javascript and data links are not.
TEST(MQFlowControllerMouse, LinkClicksInsideTheSquareOnly)
{
    struct Row
    {
        const char *name;
        QVariant url;
        QPointF moved;   // from the mouse-down point to the mouse-up point
        bool sent;
    };
    const QVariant web = QUrl(QStringLiteral("http://example.org/a"));
    const QList<Row> rows{
        {"a click", web, QPointF(0, 0), true},
        {"moved within the square", web, QPointF(1.5, -2.0), true},
        {"moved to the square's open edge", web, QPointF(2.0, 0), false},
        {"moved out of the square", web, QPointF(0, 3.0), false},
        {"a link held as text", QStringLiteral("https://example.org/b"), QPointF(0, 0), true},
        {"a mail link", QUrl(QStringLiteral("mailto:a@example.org")), QPointF(0, 0), true},
        {"a script link", QUrl(QStringLiteral("javascript:alert(1)")), QPointF(0, 0), false},
        {"a data link", QStringLiteral("data:text/html,x"), QPointF(0, 0), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SelectionModeSt mode(MQFlowController::TraditionalMode);
        LinkDoc doc(row.url);
        const QPointF down = doc.pointAtCharacter(0, 8);
        // Calls the controller directly because widget mouse events sent through QTest take whole
        // pixels, which would lose offsets such as 1.5.
        doc.controller->mouseDownAt(nullptr, down, Qt::NoModifier, 1);
        doc.controller->mouseDraggedTo(down + row.moved);
        doc.controller->mouseUpAt(down + row.moved);
        EXPECT_EQ(doc.client.links.size(), row.sent ? 1 : 0);
        // A failed EXPECT does not end the test, so the list is checked again before first() is
        // called on it.
        if (row.sent && !doc.client.links.isEmpty()) {
            EXPECT_EQ(doc.client.links.first().scheme(), QUrl(row.url.toString()).scheme());
        }
    }
}

// Character 2 lies before the link at 6 to 13. The second click, on the link, shows that the same
// document does report links, so the empty list before it is meaningful.
TEST(MQFlowControllerMouse, LinkClickBesideALinkSendsNothing)
{
    SelectionModeSt mode(MQFlowController::TraditionalMode);
    LinkDoc doc(QUrl(QStringLiteral("http://example.org/a")));
    doc.click(doc.pointAtCharacter(0, 2));
    EXPECT_TRUE(doc.client.links.isEmpty());
    doc.click(doc.pointAtCharacter(0, 8));
    EXPECT_EQ(doc.client.links.size(), 1);
}

// Eight contents at steps of 100 reach down to y 740, well past a document view 200 high, which
// leaves room to scroll.
TEST(MQFlowControllerMouse, AutoscrollFollowsThePointerPastTheEdge)
{
    SelectionModeSt mode(MQFlowController::TraditionalMode);
    FlowDocument doc(QSize(400, 200));
    for (int i = 0; i < 8; ++i)
        doc.addContent(QStringLiteral("line %1 of the column").arg(i), {QRectF(0, i * 100, 300, 40)});
    doc.attach();
    QWidget *viewport = doc.view.viewport();
    const QPointF start = doc.pointAtCharacter(0, 2);
    QTest::mousePress(viewport, Qt::LeftButton, {}, doc.viewportPoint(start));
    EXPECT_TRUE(doc.controller->autoscrollTimer()->isActive());
    EXPECT_EQ(doc.controller->autoscrollTimer()->interval(), 200);
    const QPoint below(250, viewport->height() + 40);
    QTest::mouseMove(viewport, below);
    // Both values are read after the pointer has moved below the edge, so any later growth comes
    // from scrolling and not from the move itself.
    const int before = doc.view.verticalScrollBar()->value();
    const qsizetype reached = doc.controller->numberOfSelectedChars();
    // Called by hand instead of waiting for the 200 ms timer. The pointer stays still, yet the
    // selection grows because later text scrolls up beneath it.
    doc.controller->doAutoScroll();
    doc.controller->doAutoScroll();
    EXPECT_GT(doc.view.verticalScrollBar()->value(), before);
    EXPECT_GT(doc.controller->numberOfSelectedChars(), reached);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, below);
    EXPECT_FALSE(doc.controller->autoscrollTimer()->isActive());
}

// The clock advances by 10 on each reading, so clicks at the same point follow closely enough to
// count as a series. The document is kept throughout, as a new one would start the count again.
TEST(MQFlowControllerMouse, DoubleClickCollapsesAndTripleClickDoesNot)
{
    SelectionModeSt mode(MQFlowController::TraditionalMode);
    ThreeContents doc;
    // The clicks come quickly now.
    doc.controller->setClickClock([&doc] { return doc.clock += 10; });
    const QPointF point = doc.pointAtCharacter(1, 4);
    doc.click(point);
    EXPECT_EQ(doc.range(1), Range(4, 0));
    doc.click(point);
    EXPECT_EQ(doc.range(1), Range(4, 0));
    EXPECT_FALSE(doc.firstView(1)->flowIsSelected());
    // A triple click makes no end update: a third press that moves before
    // its release leaves the selection where the press put it.
    QWidget *viewport = doc.view.viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, doc.viewportPoint(point));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, doc.viewportPoint(doc.pointAtCharacter(1, 9)));
    // Had the release at character 9 updated the end, the range would have become Range(4, 5).
    EXPECT_EQ(doc.range(1), Range(4, 0));
}

} // namespace

/*
 * Checks how one controller keeps a selection across a flow of separate texts, where one text may
 * run through several views. A test adds contents to a FlowDocument with the rectangles of their
 * views, calls attach() so that the controller knows the flow, then drives the controller or a
 * view. Results are read back from the contents' ranges, the responder or the client's count of
 * selection changes. Some effects reach the client or the cursors only on the next pass of the
 * event loop, so the tests of those call processEvents() before they look.
 */
#include "layout/text/FlowTestSupport.h"

#include "kit/notify/NotificationCenter.h"
#include "kit/text/TextAttachment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using kit::Range;
using pftest::FlowDocument;
using pftest::SelectionModeSt;

namespace {

// Gives one range per content, not per view, in the order the contents were added, so a test can
// compare the whole flow in one expectation.
QList<Range> rangesOf(const FlowDocument &doc)
{
    QList<Range> ranges;
    for (size_t i = 0; i < doc.contents.size(); ++i)
        ranges.append(doc.range(int(i)));
    return ranges;
}

// Pieces are joined by one space, unless the piece before already ends in white space or the next
// one starts with it, as "\tthree" does.
TEST(MQFlowController, PlainTextSelectionJoinsPiecesInDocumentOrder)
{
    struct Row
    {
        const char *name;
        QStringList texts;
        QString expected;
    };
    const QString attachment(QChar(0xFFFC));
    // In the third row "one\n" turns into "one ", so nothing is added before "two lines"; that
    // ends in a letter, so a space goes before "three". In the last row the first piece shrinks to
    // "ab", and the piece that is only an attachment becomes empty and adds no second space, which
    // gives "ab c".
    const QList<Row> rows{
        {"words meet with one space", {"one", "two", "three"}, "one two three"},
        {"no space where a piece ends in white space", {"one ", "two", "\tthree"}, "one two\tthree"},
        {"newlines become spaces and count as white space", {"one\n", "two\nlines", "three"},
         "one two lines three"},
        {"attachments leave nothing", {"a" + attachment + "b", attachment, "c"}, "ab c"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FlowDocument doc;
        for (qsizetype i = 0; i < row.texts.size(); ++i)
            doc.addContent(row.texts[i], {QRectF(0, i * 100.0, 300, 40)});
        doc.attach();
        doc.controller->selectAll(nullptr);
        EXPECT_EQ(doc.controller->plainTextSelection(), row.expected);
    }
}

TEST(MQFlowController, ContentsThroughSeveralViewsCountOnce)
{
    FlowDocument doc;
    // One text broken over three narrow views, then a short one.
    doc.addContent(QStringLiteral("a text long enough to run on"),
                   {QRectF(0, 0, 60, 16), QRectF(0, 100, 60, 16), QRectF(0, 200, 300, 40)});
    doc.addContent(QStringLiteral("next"), {QRectF(0, 300, 300, 40)});
    doc.attach();
    doc.controller->selectAll(nullptr);
    // The first text has 28 characters and "next" has 4, so 32 in all; counting by views would
    // give 3 * 28 + 4 = 88. The space that joins the pieces in the plain text is not a selected
    // character and is not counted.
    EXPECT_EQ(doc.controller->numberOfSelectedChars(), unsigned(28 + 4));
    EXPECT_EQ(doc.controller->plainTextSelection(), QStringLiteral("a text long enough to run on next"));
    EXPECT_EQ(doc.controller->textViewBeginningSelection(), doc.views[0].get());
    EXPECT_EQ(doc.controller->textViewEndingSelection(), doc.views[3].get());
}

// The saved selection maps a view's serial number to a range. A text without characters has no
// range to select, so its selected state is a separate flag that must travel through the same map.
TEST(MQFlowController, SelectionInfoRestoresRangesAndEmptyElements)
{
    FlowDocument doc;
    doc.addContent(QStringLiteral("first text"), {QRectF(0, 0, 300, 40)});
    doc.addContent(QString(), {QRectF(0, 100, 300, 40)});
    doc.addContent(QStringLiteral("third text"), {QRectF(0, 200, 300, 40)});
    doc.attach();
    doc.firstView(0)->setSelectedRange(Range(2, 5));
    doc.firstView(1)->flowSetSelected(true);
    doc.firstView(2)->setSelectedRange(Range(3, 0));
    const MQSelectionInfo info = doc.controller->currentSelectionInfo();
    // An empty text marked as selected is saved with length 1, a range it could never really have,
    // so it cannot be mistaken for a caret at 0.
    EXPECT_EQ(info.value(doc.firstView(1)->flowSerialNumber()), Range(0, 1));

    doc.controller->selectAll(nullptr);
    doc.controller->deselectAll();
    // The flag is cleared by hand as well, so the checks below pass only if setSelectionFromInfo()
    // sets it again.
    doc.firstView(1)->flowSetSelected(false);
    doc.controller->setSelectionFromInfo(info);
    EXPECT_EQ(rangesOf(doc), (QList<Range>{Range(2, 5), Range(0, 0), Range(3, 0)}));
    EXPECT_TRUE(doc.firstView(1)->flowIsSelected());
    EXPECT_TRUE(doc.controller->hasSelection());
}

TEST(MQFlowController, SelectionInfoNeverLandsInALaterView)
{
    // A selection captured before a re-layout names views that are gone;
    // their successors (which may well get the same addresses) keep their
    // own selections.
    FlowDocument doc;
    doc.addContent(QStringLiteral("some text"), {QRectF(0, 0, 300, 40)});
    doc.attach();
    doc.firstView(0)->setSelectedRange(Range(0, 4));
    const MQSelectionInfo info = doc.controller->currentSelectionInfo();

    for (int round = 0; round < 4; ++round) {
        // The flow is a list of plain pointers, so it is emptied before the views are destroyed
        // and filled again once the new view exists.
        doc.controller->setFlowElementArray({});
        doc.views.clear();
        kit::TextContainer *container = doc.contents[0]->containers.front().get();
        doc.views.push_back(std::make_unique<MQFlowTextView>(QRectF(100, 100, 300, 40), container));
        doc.page->addSubview(doc.views.back().get());
        doc.controller->setFlowElementArray({doc.views.back().get()});
        // A caret at 5 differs from the saved (0, 4), so a write from the old info would show.
        doc.views.back()->setSelectedRange(Range(5, 0));
        doc.controller->setSelectionFromInfo(info);
        EXPECT_EQ(doc.views.back()->selectedRange(), Range(5, 0));
        EXPECT_EQ(doc.controller->elementWithSerialNumber(info.keys().first()), nullptr);
    }
}

TEST(MQFlowController, AViewDestroyedBeforeTheNextFlowLeavesIt)
{
    // A re-layout deletes views before it hands over the new flow; until
    // then the controller must not reach them.
    FlowDocument doc;
    doc.addContent(QStringLiteral("one"), {QRectF(0, 0, 300, 40)});
    doc.addContent(QStringLiteral("two"), {QRectF(0, 100, 300, 40)});
    doc.addContent(QStringLiteral("three"), {QRectF(0, 200, 300, 40)});
    doc.attach();
    MQFlowTextView *second = doc.firstView(1);
    doc.controller->forceNewResponder(second);
    second->setSelectedRange(Range(0, 2));
    doc.controller->setSelectionVars(second, 0, second, 2);
    // Only the view dies. Its slot in doc.views stays as a null pointer and its content stays in
    // the document, so the controller has to drop the view by itself.
    doc.views[1].reset();
    EXPECT_EQ(doc.controller->flowElementArray(), (QList<MQFlowTextView *>{doc.firstView(0), doc.firstView(2)}));
    EXPECT_EQ(doc.controller->responder(), nullptr);
    EXPECT_EQ(doc.controller->selectionViewStart(), nullptr);
    EXPECT_EQ(doc.controller->referenceRectForElement(doc.firstView(2)).top(), 200.0);
    EXPECT_FALSE(doc.controller->hasSelection());
    doc.controller->tellViewsWithSelectionsToRedraw();
    doc.controller->normalizeSelection();
    doc.controller->selectAll(nullptr);
    EXPECT_EQ(doc.controller->plainTextSelection(), QStringLiteral("one three"));
}

// Normalizing puts the two ends in document order and moves each to the first view of its content.
// It returns true when it changed something and false when the ends already had that form.
TEST(MQFlowController, NormalizeOrdersTheEndsOnHeadViews)
{
    FlowDocument doc;
    doc.addContent(QStringLiteral("a text long enough to run on"), {QRectF(0, 0, 60, 16), QRectF(0, 100, 300, 40)});
    doc.addContent(QStringLiteral("next"), {QRectF(0, 200, 300, 40)});
    doc.attach();
    MQFlowTextView *second = doc.views[1].get();
    MQFlowTextView *next = doc.views[2].get();
    // The ends are given backwards, and one lies on the second view of the first text. The offset
    // 20 counts from the start of the text, not of the view, so it stays 20 when that end moves to
    // views[0].
    doc.controller->setSelectionVars(next, 2, second, 20);
    EXPECT_TRUE(doc.controller->normalizeSelection());
    EXPECT_EQ(doc.controller->selectionViewStart(), doc.views[0].get());
    EXPECT_EQ(doc.controller->selectionStart(), 20);
    EXPECT_EQ(doc.controller->selectionViewEnd(), next);
    EXPECT_EQ(doc.controller->selectionEnd(), 2);
    EXPECT_FALSE(doc.controller->normalizeSelection());

    doc.controller->setSelectionVars(next, 3, next, 1);
    EXPECT_TRUE(doc.controller->normalizeSelection());
    EXPECT_EQ(doc.controller->selectionStart(), 1);
    EXPECT_EQ(doc.controller->selectionEnd(), 3);
}

// An arrow leaves a content only from its very edge: up at caret 4 first goes to 0, and down at 12
// first goes to 14. Inactive contents are stepped over in both directions, and at either end of
// the flow the caret stays put.
TEST(MQFlowController, ArrowsContinueIntoTheNeighbouringContent)
{
    struct Row
    {
        const char *name;
        int content;
        qsizetype caret;
        void (MQFlowTextView::*move)();
        int expectedContent;
        qsizetype expectedCaret;
    };
    // "one" (3), an inactive "gone" (4), "two lines\nhere" (14), "three" (5).
    const QList<Row> rows{
        {"forward at a content's end goes to the next active start", 0, 3, &MQFlowTextView::moveForward, 2, 0},
        {"forward inside a content moves inside it", 2, 1, &MQFlowTextView::moveForward, 2, 2},
        {"forward at the last content's end stays", 3, 5, &MQFlowTextView::moveForward, 3, 5},
        {"backward at a content's start goes to the previous end", 2, 0, &MQFlowTextView::moveBackward, 0, 3},
        {"backward at the first content's start stays", 0, 0, &MQFlowTextView::moveBackward, 0, 0},
        {"up at the very start goes to the previous end", 2, 0, &MQFlowTextView::moveUp, 0, 3},
        {"up on the first line goes to its start first", 2, 4, &MQFlowTextView::moveUp, 2, 0},
        {"down at the very end goes to the next start", 2, 14, &MQFlowTextView::moveDown, 3, 0},
        {"down on the last line goes to its end first", 2, 12, &MQFlowTextView::moveDown, 2, 14},
        {"down on a first line stays inside", 2, 2, &MQFlowTextView::moveDown, 2, -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FlowDocument doc;
        doc.addContent(QStringLiteral("one"), {QRectF(0, 0, 300, 40)});
        doc.addContent(QStringLiteral("gone"), {QRectF(0, 100, 300, 40)});
        doc.addContent(QStringLiteral("two lines\nhere"), {QRectF(0, 200, 300, 40)});
        doc.addContent(QStringLiteral("three"), {QRectF(0, 300, 300, 40)});
        doc.firstView(1)->flowSetActive(false);
        doc.attach();
        MQFlowTextView *view = doc.firstView(row.content);
        doc.controller->forceNewResponder(view);
        view->setSelectedRange(Range(row.caret, 0));
        (view->*row.move)();
        MQFlowTextView *responder = doc.controller->responder();
        ASSERT_NE(responder, nullptr);
        EXPECT_EQ(responder, doc.firstView(row.expectedContent));
        if (row.expectedCaret >= 0) {
            EXPECT_EQ(responder->selectedRange(), Range(row.expectedCaret, 0));
        } else {
            // In "two lines\nhere" the first line is characters 0 to 8 and the newline is 9, so a
            // caret above 9 is on the second line. The exact column depends on glyph widths, so
            // the row gives -1 instead of a number.
            EXPECT_GT(responder->selectedRange().location, 9);
        }
    }
}

TEST(MQFlowController, MovingBackFromALaterViewOfOneContentLeavesTheContent)
{
    // The caret at the start of a text that runs through two views, the
    // second the responder: moving back goes to the content before, not to
    // the end of the same text.
    FlowDocument doc;
    doc.addContent(QStringLiteral("before"), {QRectF(0, 0, 300, 40)});
    doc.addContent(QStringLiteral("a text long enough to run on"), {QRectF(0, 100, 60, 16), QRectF(0, 200, 300, 40)});
    doc.attach();
    MQFlowTextView *later = doc.views[2].get();
    doc.controller->forceNewResponder(later);
    // Both views show one text and share its caret, so this also puts content 1 at 0.
    later->setSelectedRange(Range(0, 0));
    later->moveBackward();
    EXPECT_EQ(doc.controller->responder(), doc.firstView(0));
    EXPECT_EQ(doc.range(0), Range(6, 0));
    EXPECT_EQ(doc.range(1), Range(0, 0));
}

TEST(MQFlowController, SelectAllOnAnEmptyFlowStillTellsTheClient)
{
    FlowDocument doc;
    doc.attach();
    doc.controller->selectAll(nullptr);
    // There is nothing to select, yet the client hears of the call once, and without a pass of the
    // event loop.
    EXPECT_EQ(doc.client.selectionChanges, 1);
    EXPECT_FALSE(doc.controller->hasSelection());
}

TEST(MQFlowController, SelectAllFromThroughSelectsTheRunOnly)
{
    struct Row
    {
        const char *name;
        int from;
        int through;
        QList<Range> expected;
    };
    // Both ends belong to the run: from 1 through 2 takes all of "first" (5) and all of "two" (3).
    const QList<Row> rows{
        {"the middle run", 1, 2, {Range(0, 0), Range(0, 5), Range(0, 3), Range(0, 0)}},
        {"ends in the wrong order select nothing", 2, 1, {Range(0, 0), Range(0, 0), Range(0, 0), Range(0, 0)}},
        {"an end outside the flow selects nothing", -1, 2, {Range(0, 0), Range(0, 0), Range(0, 0), Range(0, 0)}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FlowDocument doc;
        for (const char *text : {"zero", "first", "two", "three"})
            doc.addContent(QString::fromLatin1(text), {QRectF(0, doc.views.size() * 100.0, 300, 40)});
        doc.attach();
        // A view that was never added to the flow serves as the end outside it.
        MQFlowTextView stranger(QRectF(0, 0, 10, 10), nullptr);
        doc.controller->selectAllFrom(row.from < 0 ? &stranger : doc.firstView(row.from), doc.firstView(row.through));
        EXPECT_EQ(rangesOf(doc), row.expected);
        EXPECT_EQ(doc.client.selectionChanges, 1);
    }
}

TEST(MQFlowController, ResponderComesAndGoesWithFocus)
{
    FlowDocument doc;
    doc.addContent(QStringLiteral("one"), {QRectF(0, 0, 300, 40)});
    doc.addContent(QStringLiteral("two"), {QRectF(0, 100, 300, 40)});
    doc.attach();
    EXPECT_EQ(doc.controller->responder(), nullptr);
    doc.controller->forceNewResponder(doc.firstView(1));
    EXPECT_EQ(doc.controller->responder(), doc.firstView(1));
    EXPECT_TRUE(doc.firstView(1)->hasFocus());
    // The change of responder reaches the client from the event loop, so the count is read after a
    // pass.
    QCoreApplication::processEvents();
    EXPECT_EQ(doc.client.selectionChanges, 1);
    doc.firstView(1)->resignFirstResponder();
    EXPECT_EQ(doc.controller->responder(), nullptr);
    doc.controller->pickAResponderWithDefault(nullptr);
    EXPECT_EQ(doc.controller->responder(), nullptr);
    doc.firstView(0)->setSelectedRange(Range(0, 2));
    // A view that holds a selection is preferred to the default passed in.
    doc.controller->pickAResponderWithDefault(doc.firstView(1));
    EXPECT_EQ(doc.controller->responder(), doc.firstView(0));
}

TEST(MQFlowController, ModeChangePostsOnceAndSetsCursorsOnTheNextPass)
{
    FlowDocument doc;
    doc.addContent(QStringLiteral("one"), {QRectF(0, 0, 300, 40)});
    doc.attach();
    int posted = 0;
    QVariant mode;
    // Only the address matters: it is the key by which the observer is added and later removed.
    const int observer = 0;
    kit::NotificationCenter::defaultCenter().addObserver(&observer, PFSelectionModeChangedNotification, nullptr,
                                                         [&](const kit::Notification &n) {
                                                             ++posted;
                                                             mode = n.userInfo.value(QStringLiteral("mode"));
                                                         });
    struct Row
    {
        int mode;
        Qt::CursorShape viewport;
        bool textViewIBeam;
    };
    const QList<Row> rows{
        {MQFlowController::TraditionalMode, Qt::IBeamCursor, true},
        {MQFlowController::TouchMode, Qt::BitmapCursor, false},
        {MQFlowController::EncloseMode, Qt::BitmapCursor, false},
        {MQFlowController::HybridMode, Qt::BitmapCursor, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.mode);
        posted = 0;
        // The mode is set on the class, not on doc.controller. The notification is posted before
        // the call returns, while the cursors wait for the event loop.
        MQFlowController::setSelectionMode(row.mode);
        EXPECT_EQ(posted, 1);
        EXPECT_EQ(mode.toInt(), row.mode);
        QCoreApplication::processEvents();
        EXPECT_EQ(doc.view.viewport()->cursor().shape(), row.viewport);
        if (row.viewport == Qt::BitmapCursor) {
            EXPECT_EQ(doc.view.viewport()->cursor().hotSpot(), QPoint(7, 7));
        }
        EXPECT_EQ(doc.firstView(0)->hasCursor() && doc.firstView(0)->cursor().shape() == Qt::IBeamCursor,
                  row.textViewIBeam);
    }
    // The observer's lambda holds references to locals of this test, so it has to be removed
    // before they go. The loop above uses EXPECT and no ASSERT, since an early return would skip
    // this line.
    kit::NotificationCenter::defaultCenter().removeObserver(&observer);
}

TEST(MQFlowController, DetachedControllerTellsNobody)
{
    FlowDocument doc;
    doc.addContent(QStringLiteral("one"), {QRectF(0, 0, 300, 40)});
    doc.attach();
    // This leaves a report to the client waiting in the event loop. Because detach() comes before
    // that pass, the report must come to nothing when its turn comes.
    doc.controller->forceNewResponder(doc.firstView(0));
    doc.controller->detach();
    doc.controller->flowDeselectAllButFirstResponder();
    QCoreApplication::processEvents();
    doc.controller->selectAll(nullptr);
    // An attached client would have been told by selectAll() too, so 0 covers both the waiting
    // report and the direct one.
    EXPECT_EQ(doc.client.selectionChanges, 0);
}

} // namespace

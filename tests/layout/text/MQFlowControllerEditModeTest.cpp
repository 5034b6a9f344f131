// Edit mode: typing, deleting or a double click hands the responder's
// content to the in-place editor; approving brings the edited text back as
// one undoable change with every logged edit reported, cancelling changes
// nothing.
//
// The fixture lays real contents out on letter pages in a document view
// inside a window, with the editor's panel in the same window and a
// recording client that lays the document out again when asked, as the
// layout controller does.

#include "layout/text/LaidOutFlowSupport.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextStorage.h"
#include "kit/undo/UndoManager.h"
#include "layout/edit/PFEditController.h"
#include "layout/edit/PFEditOverlayView.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/text/MQFlowController.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"
#include "page/table/MQTableObject.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsView>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using kit::AttributedString;
using kit::Range;

using RecordingClient = RecordingFlowClient;

// Puts one font on the whole text and red on the first word only, so a test can tell whether
// attributes outside an edit survive. In "three four" the red covers (0, 5) and " four" has no
// colour.
AttributedString styled(const QString &text)
{
    kit::MutableAttributedString string(text);
    QFont font(QStringLiteral("DejaVu Sans"), 12);
    string.addAttribute(kit::FontAttributeName, font, Range(0, text.size()));
    const qsizetype space = text.indexOf(u' ');
    // A text without a space, such as "three", turns red as a whole; indexOf gives -1 there, which
    // cannot serve as a length.
    string.addAttribute(kit::ForegroundColorAttributeName, QColor(Qt::red), Range(0, space < 0 ? text.size() : space));
    return string;
}

// One entry of contents in one column, shown in a document view that fills
// a window; the editor's panel lives in the same window.
class EditModeFixture
{
public:
    // The order matters: the table has to be laid out before the controller can be given the
    // layout's text elements, and the document view has to sit in the window before the controller
    // takes it as its reference view.
    explicit EditModeFixture(const QStringList &texts)
    {
        window.resize(900, 700);
        layout.setPaperSize(QSizeF(612, 792));
        auto object = std::make_shared<MQTableObject>();
        // Text i becomes the cell in column 0, row i, so the index a test passes to view(), text()
        // or string() is the position of its text in the constructor's list.
        for (qsizetype i = 0; i < texts.size(); ++i)
            object->addNewCell(0, qint32(i))->MAString()->setAttributedString(styled(texts.at(i)));
        object->indexTable();
        table = layout.insertTable(*object, PFLayout::NotFound_k);
        layout.relayOutRootTablesNeedingDisplay();
        QGraphicsView *view = layout.docView();
        view->setParent(&window);
        view->setGeometry(window.rect());
        editor = std::make_unique<PFEditController>(&window);
        // With no animation the panel appears and goes at once, so tests can check its visibility
        // straight after opening or closing without waiting for the event loop.
        editor->setAnimationDuration(0);
        flow = std::make_unique<MQFlowController>(&layout, &undo);
        flow->setDelegate(&client);
        flow->setEditController(editor.get());
        flow->setReferenceView(view);
        flow->setFlowElementArray(elements());
        // Runs inside the dirty notice itself. Laying out may replace the text elements, so the
        // controller is handed the current list straight afterwards. The lambda keeps this, so the
        // fixture must stay where it was built.
        client.onDirty = [this] {
            layout.relayOutAllContent();
            flow->setFlowElementArray(elements());
        };
        window.show();
        QApplication::setActiveWindow(&window);
        view->setFocus();
    }
    // The controller goes first, while the client, editor and layout it was given still exist. The
    // document view leaves the window last, because a QWidget deletes its children and this view
    // comes from the layout.
    ~EditModeFixture()
    {
        flow->detach();
        flow.reset();
        editor.reset();
        layout.docView()->setParent(nullptr);
    }

    QList<MQFlowTextView *> elements() const { return flowViewsOf(layout); }
    QList<PFTextContent *> contents() const { return flowContentsOf(layout); }
    // Looks the view up anew on each call, since laying out again may replace it. The index must
    // be that of a laid-out content; value() yields null beyond the list.
    MQFlowTextView *view(int i) const { return contents().value(i)->textElements().value(0); }
    AttributedString text(int i) const { return contents().value(i)->textStorage()->attributedString(); }
    QString string(int i) const { return contents().value(i)->textStorage()->string(); }

    // Puts the insertion point (or a selection) into content i and makes its
    // view the responder.
    void place(int i, Range range)
    {
        // The responder has to be in place first: the last call reads the selection from it, so
        // the range must already be set on that view by then.
        flow->forceNewResponder(view(i));
        view(i)->setSelectedRange(range);
        flow->getSelectionVarsFromFirstResponder();
    }
    // Opens the editor with `action` (the open is a queued call).
    void open(const QVariant &action)
    {
        // Delivering only the controller's queued calls opens the editor at a known moment and
        // leaves the pending events of other objects alone.
        flow->beginEditModeWithAction(action);
        QCoreApplication::sendPostedEvents(flow.get(), QEvent::MetaCall);
    }
    PFEditTextView *textView() const { return editor->textView(); }
    // Closes the undo group by hand, as the tests do not return to an event loop between steps.
    // Calling it before an edit keeps whatever placing the selection recorded out of the edit's
    // own group.
    void endPass() { undo.endEventGroup(); }

    QWidget window;
    kit::UndoManager undo;
    PFLayoutController layout;
    PFRootTableRef table;
    RecordingClient client;
    std::unique_ptr<PFEditController> editor;
    std::unique_ptr<MQFlowController> flow;
};

// Opens the editor once per kind of action and compares its text and its log, then checks that the
// document and the client saw nothing. The action's type picks the edit: a string types, an
// invalid QVariant deletes backward, the number 1 deletes forward.
TEST(MQFlowControllerEditMode, EachOpeningActionIsTheFirstEditOfTheLog)
{
    struct Row
    {
        const char *name;
        Range selection;
        QVariant action;
        QString editorText;
        QList<PFEditTextView::Edit> log;
    };
    // A log entry is the replaced range and the length of what replaced it. Deleting backward from
    // 7 in "one two" takes the character at 6, hence {{6, 1}, 0}. The empty string stands for the
    // double click: it opens the editor without logging anything.
    const QList<Row> rows = {
        {"a typed letter", {3, 0}, QStringLiteral("X"), QStringLiteral("oneX two"), {{{3, 0}, 1}}},
        {"a typed letter over a selection", {0, 3}, QStringLiteral("X"), QStringLiteral("X two"), {{{0, 3}, 1}}},
        {"deleting backward", {7, 0}, QVariant(), QStringLiteral("one tw"), {{{6, 1}, 0}}},
        {"deleting forward", {0, 0}, QVariant(1), QStringLiteral("ne two"), {{{0, 1}, 0}}},
        {"a double click", {4, 3}, QStringLiteral(""), QStringLiteral("one two"), {}},
    };
    for (const Row &row : rows) {
        EditModeFixture f({QStringLiteral("one two"), QStringLiteral("three")});
        f.place(0, row.selection);
        f.open(row.action);
        EXPECT_TRUE(f.flow->isInEditMode()) << row.name;
        EXPECT_TRUE(f.editor->isEditing()) << row.name;
        EXPECT_TRUE(f.editor->editPanel()->isVisible()) << row.name;
        EXPECT_EQ(f.textView()->attributedString().string(), row.editorText) << row.name;
        EXPECT_EQ(f.editor->edits(), row.log) << row.name;
        // Nothing reaches the document before the edit is approved.
        EXPECT_EQ(f.string(0), QStringLiteral("one two")) << row.name;
        EXPECT_TRUE(f.client.edits.isEmpty()) << row.name;
        f.editor->cancelEdit();
    }
}

TEST(MQFlowControllerEditMode, ApprovingAppliesTheTextReportsEveryEditAndLaysOutAgain)
{
    EditModeFixture f({QStringLiteral("one two"), QStringLiteral("three four")});
    f.place(1, Range(5, 0));
    // Kept from before the approval, because the client lays out again during it and view(1) may
    // then give another view. The reports are compared with the view that showed the text when the
    // edit was applied.
    MQFlowTextView *head = f.view(1);
    // Keys typed before the editor opens are performed in it, in order.
    f.flow->beginEditModeWithAction(QStringLiteral("a"));
    // The second call arrives while the first is still queued. Both keys must end up in one editor
    // session, in order, so the text reads "threeab four" once the queue is delivered.
    f.flow->beginEditModeWithAction(QStringLiteral("b"));
    QCoreApplication::sendPostedEvents(f.flow.get(), QEvent::MetaCall);
    EXPECT_EQ(f.textView()->attributedString().string(), QStringLiteral("threeab four"));
    QTest::keyClicks(f.textView(), QStringLiteral("c"));
    // A restyle in the editor: net change 0.
    QTextCursor cursor(f.textView()->document());
    // Goes through a text cursor to change the format of characters 0 and 1 without touching the
    // characters, which has to be logged like typing.
    cursor.setPosition(0);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(bold);
    f.textView()->setSelectedRange(Range(8, 0));
    f.editor->approveEdit();

    EXPECT_FALSE(f.flow->isInEditMode());
    EXPECT_FALSE(f.editor->editPanel()->isVisible());
    EXPECT_EQ(f.string(1), QStringLiteral("threeabc four"));
    EXPECT_EQ(f.string(0), QStringLiteral("one two"));
    EXPECT_EQ(f.client.willEdit, QList<MQFlowTextView *>{head});
    // Indexes count in the text as it stood when each edit was made: a goes in at 5, b at 6, c at
    // 7. The restyle comes last although it starts at 0, because the log keeps the order of
    // editing and not of position.
    const QList<RecordingClient::Edit> expected = {
        {head, 5, 1}, {head, 6, 1}, {head, 7, 1}, {head, 0, 0}};
    EXPECT_EQ(f.client.edits, expected);
    // Laid out again at once, from the view showing the first edit.
    ASSERT_EQ(f.client.dirtyStarts.size(), 1);
    EXPECT_EQ(f.client.dirtyStarts.first(), head);
    // The insertion point is where the editor left it, in the document view.
    EXPECT_EQ(f.view(1)->selectedRange(), Range(8, 0));
    EXPECT_EQ(f.flow->responder(), f.view(1));
    // The bold came along, the colour of the rest stayed.
    const QFont font = f.text(1).attribute(kit::FontAttributeName, 0).value<QFont>();
    // Index 0 lies in the restyled range (0, 2). Index 3, checked next, lies outside it but inside
    // the red first word, so it shows that approving keeps attributes the editor did not change.
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(f.text(1).attribute(kit::ForegroundColorAttributeName, 3).value<QColor>(), QColor(Qt::red));
}

// Edits a content in several ways within one editor session, approves, and expects one undo step
// that swaps the whole attributed text both ways. Comparing attributed texts and not strings is
// what makes the row with a restyle alone meaningful.
TEST(MQFlowControllerEditMode, UndoGivesBackTheOldTextAndSelectionAndRedoTheEditedOne)
{
    auto restyle = [](PFEditTextView *view, Range range) {
        QTextCursor cursor(view->document());
        cursor.setPosition(int(range.location));
        cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setFontItalic(true);
        cursor.mergeCharFormat(format);
    };
    struct Row
    {
        const char *name;
        Range selection;
        QVariant action;
        std::function<void(PFEditTextView *)> more;
        QString expected;
    };
    // In the second row "one two three" becomes "one tawo three", 14 characters long, so the "!"
    // goes in at 14. In the third, Return at 3 gives "one\n two three", and the range (8, 6) is
    // then " three".
    const QList<Row> rows = {
        {"a selection replaced", {4, 3}, QStringLiteral("2"), nullptr, QStringLiteral("one 2 three")},
        {"edits apart: a letter, a restyle before it, a letter at the end", {5, 0}, QStringLiteral("a"),
         [&](PFEditTextView *v) {
             restyle(v, Range(0, 2));
             v->setSelectedRange(Range(14, 0));
             QTest::keyClicks(v, QStringLiteral("!"));
         },
         QStringLiteral("one tawo three!")},
        {"a line broken and a word deleted", {3, 0}, QStringLiteral(""),
         [](PFEditTextView *v) {
             QTest::keyClick(v, Qt::Key_Return);
             v->setSelectedRange(Range(8, 6));
             v->deleteBackward();
         },
         QStringLiteral("one\n two")},
        {"a restyle alone", {0, 0}, QStringLiteral(""), [&](PFEditTextView *v) { restyle(v, Range(4, 3)); },
         QStringLiteral("one two three")},
    };
    for (const Row &row : rows) {
        EditModeFixture f({QStringLiteral("one two three"), QStringLiteral("four")});
        const AttributedString before = f.text(0);
        f.place(0, row.selection);
        // Ends the group that placing the selection may have opened, so that the count of 1
        // checked below belongs to the approved edit.
        f.endPass();
        f.open(row.action);
        if (row.more)
            row.more(f.textView());
        // Taken before the approval, which ends the session, so that the content can be compared
        // with what the editor last held.
        const AttributedString inEditor = f.textView()->attributedString();
        f.editor->approveEdit();
        f.endPass();
        const AttributedString after = f.text(0);
        EXPECT_EQ(after.string(), row.expected) << row.name;
        // The content holds exactly what the editor held.
        EXPECT_EQ(after, inEditor) << row.name;
        EXPECT_NE(after, before) << row.name;
        ASSERT_TRUE(f.undo.canUndo()) << row.name;
        EXPECT_EQ(f.undo.count(), 1) << row.name;

        f.undo.undo();
        // Lets work that undoing has queued run before the text and the selection are read. The
        // view is then looked up again, as it may have been replaced.
        QCoreApplication::processEvents();
        EXPECT_EQ(f.text(0), before) << row.name;
        EXPECT_EQ(f.view(0)->selectedRange(), row.selection) << row.name;
        f.undo.redo();
        QCoreApplication::processEvents();
        EXPECT_EQ(f.text(0), after) << row.name;
    }
}

// Closes the editor in two ways without an edit in its log. Both must leave no trace: no undo
// step, no notice to the client and no overlay.
TEST(MQFlowControllerEditMode, WithoutAChangeNothingIsRegisteredReportedOrLaidOut)
{
    struct Row
    {
        const char *name;
        std::function<void(PFEditController &)> close;
    };
    const QList<Row> rows = {
        {"cancelled", [](PFEditController &e) { e.cancelEdit(); }},
        {"approved with an empty log", [](PFEditController &e) { e.approveEdit(); }},
    };
    for (const Row &row : rows) {
        EditModeFixture f({QStringLiteral("one two"), QStringLiteral("three")});
        const AttributedString before = f.text(0);
        f.place(0, Range(2, 0));
        f.endPass();
        // The empty string opens the editor without a first edit. A letter here would fill the
        // log, and approving would then be a real change.
        f.open(QStringLiteral(""));
        row.close(*f.editor);
        f.endPass();
        EXPECT_FALSE(f.flow->isInEditMode()) << row.name;
        EXPECT_EQ(f.text(0), before) << row.name;
        EXPECT_FALSE(f.undo.canUndo()) << row.name;
        EXPECT_EQ(f.undo.count(), 0) << row.name;
        EXPECT_TRUE(f.client.willEdit.isEmpty()) << row.name;
        EXPECT_TRUE(f.client.edits.isEmpty()) << row.name;
        EXPECT_TRUE(f.client.dirtyStarts.isEmpty()) << row.name;
        EXPECT_EQ(f.flow->editOverlay(), nullptr) << row.name;
    }
}

TEST(MQFlowControllerEditMode, TheOverlayDimsTheDocumentUntilTheEditEndsAndAClickOnItApproves)
{
    struct Row
    {
        const char *name;
        std::function<void(EditModeFixture &)> close;
        QString expected;
    };
    const QList<Row> rows = {
        {"a click on the overlay approves",
         [](EditModeFixture &f) {
             QTest::mouseClick(f.flow->editOverlay(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
         },
         QStringLiteral("Xone two")},
        {"keypad Enter approves",
         [](EditModeFixture &f) { QTest::keyClick(f.textView(), Qt::Key_Enter, Qt::KeypadModifier); },
         QStringLiteral("Xone two")},
        {"Escape cancels", [](EditModeFixture &f) { QTest::keyClick(f.textView(), Qt::Key_Escape); },
         QStringLiteral("one two")},
    };
    for (const Row &row : rows) {
        EditModeFixture f({QStringLiteral("one two"), QStringLiteral("three")});
        f.place(0, Range(0, 0));
        f.open(QStringLiteral("X"));
        // A guarded pointer, since closing the editor may delete the overlay. The check after
        // closing therefore accepts either a pointer that has become null or a hidden widget.
        QPointer<PFEditOverlayView> overlay = f.flow->editOverlay();
        ASSERT_TRUE(overlay) << row.name;
        QGraphicsView *view = f.layout.docView();
        EXPECT_EQ(overlay->parentWidget(), view) << row.name;
        EXPECT_EQ(overlay->geometry(), view->rect()) << row.name;
        EXPECT_TRUE(overlay->isVisible()) << row.name;
        // The panel is above the overlay: the window shows both.
        const QImage shot = f.window.grab().toImage();
        // Samples a point just inside the editor's text view, in window coordinates. It is plain
        // white only if the overlay does not cover the panel.
        const QPoint inPanel = f.editor->textView()->mapTo(&f.window, QPoint(3, 3));
        EXPECT_EQ(shot.pixelColor(inPanel), QColor(Qt::white)) << row.name;
        // Samples near the lower left corner of the document view. The view fills the window from
        // its origin, so view and window coordinates agree here.
        const QColor dimmed = shot.pixelColor(5, view->height() - 5);
        EXPECT_NE(dimmed, view->backgroundBrush().color()) << row.name;
        row.close(f);
        EXPECT_FALSE(f.flow->isInEditMode()) << row.name;
        EXPECT_TRUE(!overlay || !overlay->isVisible()) << row.name;
        EXPECT_FALSE(f.editor->editPanel()->isVisible()) << row.name;
        EXPECT_EQ(f.string(0), row.expected) << row.name;
    }
}

TEST(MQFlowControllerEditMode, TheEditorOpensOverTheShownTextOrCentredWhenItIsNotShown)
{
    EditModeFixture f({QStringLiteral("one two"), QStringLiteral("three")});
    QGraphicsView *docView = f.layout.docView();
    MQFlowTextView *view = f.view(0);
    f.place(0, Range(0, 0));
    f.open(QStringLiteral(""));
    // The text view of the panel starts over the element's place in the window.
    const QRectF scene = f.flow->referenceRectForElement(view);
    // Takes the element's corner from scene to viewport to window coordinates, the ones the
    // panel's frame is given in. The frame includes the panel's borders, so the text view's offset
    // is added before comparing.
    const QPoint shown = docView->viewport()->mapTo(&f.window, docView->mapFromScene(scene.topLeft()));
    const QPointF start = f.editor->initialEditFrame().topLeft() + f.editor->textViewOffset();
    EXPECT_NEAR(start.x(), shown.x(), 1.0);
    EXPECT_NEAR(start.y(), shown.y(), 1.0);
    f.editor->cancelEdit();

    // Scrolled out of sight: centred in the window at its whole size.
    docView->verticalScrollBar()->setValue(docView->verticalScrollBar()->maximum());
    docView->horizontalScrollBar()->setValue(docView->horizontalScrollBar()->maximum());
    // Guards the second half of the test: if part of the text were still in sight after scrolling,
    // the centred case would not be the one exercised.
    ASSERT_FALSE(docView->mapToScene(docView->viewport()->rect()).boundingRect().intersects(scene));
    f.place(0, Range(0, 0));
    f.open(QStringLiteral(""));
    const QRectF frame = f.editor->initialEditFrame();
    // The text's size is the frame's size less the panel's own share, editWindowSizeDiff. Half of
    // it added to the text's corner gives the centre, which must match the window's within
    // rounding.
    const QPointF textCentre = frame.topLeft() + f.editor->textViewOffset()
                               + QPointF((frame.width() - f.editor->editWindowSizeDiff().width()) / 2,
                                         (frame.height() - f.editor->editWindowSizeDiff().height()) / 2);
    EXPECT_NEAR(textCentre.x(), f.window.width() / 2.0, 1.5);
    EXPECT_NEAR(textCentre.y(), f.window.height() / 2.0, 1.5);
    EXPECT_NEAR(frame.width() - f.editor->editWindowSizeDiff().width(), scene.width(), 1.0);
    f.editor->cancelEdit();
}

// Lays the document out between two keystrokes of one editor session. The edit must still reach
// content 1, so the session cannot depend on the view it was opened from.
TEST(MQFlowControllerEditMode, AnEditSurvivesTheDocumentBeingLaidOutWhileTheEditorIsOpen)
{
    EditModeFixture f({QStringLiteral("one two"), QStringLiteral("three")});
    f.place(1, Range(5, 0));
    f.open(QStringLiteral("s"));
    // An entry rendered meanwhile: the document is laid out again and its
    // text boxes placed anew.
    f.layout.relayOutAllContent();
    f.flow->setFlowElementArray(f.elements());
    QTest::keyClicks(f.textView(), QStringLiteral("!"));
    f.editor->approveEdit();
    EXPECT_EQ(f.string(1), QStringLiteral("threes!"));
    EXPECT_EQ(f.string(0), QStringLiteral("one two"));
    // One report for the letter that opened the editor and one for the key typed after the new
    // layout: the log spans both.
    EXPECT_EQ(f.client.edits.size(), 2);
}

TEST(MQFlowControllerEditMode, NothingOpensWithoutAResponderOrAnEditor)
{
    EditModeFixture f({QStringLiteral("one")});
    f.open(QStringLiteral("X"));
    EXPECT_FALSE(f.flow->isInEditMode());
    f.place(0, Range(0, 0));
    // Takes the editor away from the controller only; the fixture still owns it. The first attempt
    // fails for want of a responder, this one for want of an editor.
    f.flow->setEditController(nullptr);
    f.open(QStringLiteral("X"));
    EXPECT_FALSE(f.flow->isInEditMode());
    EXPECT_EQ(f.string(0), QStringLiteral("one"));
}

} // namespace

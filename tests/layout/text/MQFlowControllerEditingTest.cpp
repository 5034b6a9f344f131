// Editing across the flow: deletions over several contents, merging, typing
// over a selection, isolating, page breaks, the coalesced dirty notice, and
// undo and redo giving back exactly the attributed text (attributes too),
// the activity of the contents and the selection.
//
// The fixture lays real contents out: a root table whose cells stand in one
// column (so every two contents may merge) on letter pages, the controller's
// flow being the layout's text elements. A recording client stands in for
// the layout controller; when asked, it lays the document out again as the
// real one does, which gives the flow new (or reused) views.

#include "layout/text/LaidOutFlowSupport.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextStorage.h"
#include "kit/undo/UndoManager.h"
#include "layout/edit/PFEditController.h"
#include "layout/edit/PFEditTextView.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/text/MQFlowController.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"
#include "page/table/MQTableObject.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QGraphicsView>
#include <QWidget>

#include <functional>
#include <memory>
#include <ostream>

// GoogleTest finds PrintTo through the namespace of the printed type, so this one stands in the
// global namespace with QString and the next two stand in kit. Without them a failed comparison
// would not show readable texts.
inline void PrintTo(const QString &string, std::ostream *os)
{
    *os << '"' << string.toStdString() << '"';
}

namespace kit {
inline void PrintTo(const AttributedString &text, std::ostream *os)
{
    *os << text.description().toStdString();
}
inline void PrintTo(const Range &range, std::ostream *os)
{
    *os << '(' << range.location << ", " << range.length << ')';
}
} // namespace kit

namespace {

using kit::AttributedString;
using kit::Range;

using RecordingClient = RecordingFlowClient;

// A text of two runs: its first word red, the rest bold, so that a lost
// attribute shows as a difference.
AttributedString styled(const QString &text)
{
    kit::MutableAttributedString string(text);
    const qsizetype space = text.indexOf(u' ');
    // Splits at the first space: "Alpha one" is red over (0, 5) and bold over (5, 4). A text
    // without a space is red throughout and its bold range is empty.
    const qsizetype split = space < 0 ? text.size() : space;
    string.addAttribute(kit::ForegroundColorAttributeName, QColor(Qt::red), Range(0, split));
    QFont bold(QStringLiteral("DejaVu Sans"), 12);
    bold.setBold(true);
    string.addAttribute(kit::FontAttributeName, bold, Range(split, text.size() - split));
    return string;
}

// What undo and redo must give back: every content's text with its
// attributes and whether it takes part in the document.
struct Snapshot
{
    // The two lists run in parallel, one entry per content in flow order, so equality also covers
    // the number and order of the contents.
    QList<AttributedString> texts;
    QList<bool> active;
    bool operator==(const Snapshot &) const = default;
};

void PrintTo(const Snapshot &snapshot, std::ostream *os)
{
    for (qsizetype i = 0; i < snapshot.texts.size(); ++i)
        *os << "\n  [" << i << (snapshot.active.value(i) ? "] " : "] (inactive) ")
            << snapshot.texts.at(i).description().toStdString();
}

// One entry whose cells stand in one column, laid out on letter pages.
class EditFixture
{
public:
    // With sharedUndo a test supplies an undo manager that outlives the fixture's controller;
    // otherwise the fixture makes its own. undo_m is declared before undo, so the reference has
    // something to bind to.
    explicit EditFixture(const QStringList &texts, kit::UndoManager *sharedUndo = nullptr)
        : undo_m(sharedUndo ? nullptr : std::make_unique<kit::UndoManager>()),
          undo(sharedUndo ? *sharedUndo : *undo_m)
    {
        layout.setPaperSize(QSizeF(612, 792));
        table = layout.insertTable(*tableOf(texts), PFLayout::NotFound_k);
        layout.relayOutRootTablesNeedingDisplay();
        flow = std::make_unique<MQFlowController>(&layout, &undo);
        flow->setDelegate(&client);
        flow->setFlowElementArray(elements());
        // Laying out again is off unless a test sets the flag. Left off, the views, their dirty
        // flags and their selections stay as the controller left them and can be checked after the
        // notice.
        client.onDirty = [this] {
            if (relayOutWhenDirty)
                relayOut();
        };
    }
    // The controller goes before the editor it may refer to. Detaching is done through the
    // pointer, so a controller has to exist at this point. The document view leaves the window, if
    // there is one, because a QWidget deletes its children.
    ~EditFixture()
    {
        flow->detach();
        flow.reset();
        editor.reset();
        if (window)
            layout.docView()->setParent(nullptr);
    }

    // Shows the document in a window with the in-place editor, for the
    // commands that hand over to it.
    void showWithEditor()
    {
        // Kept apart from the constructor because most edits here act on the contents directly.
        // Without an editor a single typed key or a deletion has nothing to be handed to.
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        QGraphicsView *view = layout.docView();
        view->setParent(window.get());
        view->setGeometry(window->rect());
        editor = std::make_unique<PFEditController>(window.get());
        editor->setAnimationDuration(0);
        flow->setEditController(editor.get());
        flow->setReferenceView(view);
        flow->setFlowElementArray(elements());
        window->show();
        QApplication::setActiveWindow(window.get());
        view->setFocus();
    }
    // The editor opens on the next pass of the event loop.
    void letTheEditorOpen() { QCoreApplication::sendPostedEvents(flow.get(), QEvent::MetaCall); }

    // Static, so that a test can also build a second table for a fixture that already has one.
    // Cell i stands in column 0, row i.
    static MQTableObjectRef tableOf(const QStringList &texts)
    {
        auto object = std::make_shared<MQTableObject>();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            MQTableCell *cell = object->addNewCell(0, qint32(i));
            cell->MAString()->setAttributedString(styled(texts.at(i)));
        }
        object->indexTable();
        return object;
    }

    QList<MQFlowTextView *> elements() const { return flowViewsOf(layout); }

    // What the real client does when the dirty notice comes.
    void relayOut()
    {
        // The two steps belong together: after the layout the controller may still hold views that
        // are no longer in the flow, until it gets the new list.
        layout.relayOutAllContent();
        flow->setFlowElementArray(elements());
    }

    // The contents in flow order.
    QList<PFTextContent *> contents() const { return flowContentsOf(layout); }
    PFTextContent *content(int i) const { return contents().value(i); }
    // The first view of content i.
    MQFlowTextView *view(int i) const { return content(i)->textElements().value(0); }
    AttributedString text(int i) const { return content(i)->textStorage()->attributedString(); }
    QString string(int i) const { return content(i)->textStorage()->string(); }

    // Reads the contents through the layout each time, so snapshots from before and after a new
    // layout can be compared: they hold texts and flags, no views.
    Snapshot snapshot() const
    {
        Snapshot shot;
        for (PFTextContent *c : contents()) {
            shot.texts.append(c->textStorage()->attributedString());
            shot.active.append(c->isFlowActive_p());
        }
        return shot;
    }

    // Selects characters of one content (the flow's own selection also
    // knows its ends).
    void select(int i, Range range)
    {
        // Sets the view's range and its selected flag together; an empty range clears the flag.
        // For a selection over several contents the caller must also give the controller the two
        // ends through setSelectionVars.
        view(i)->setSelectedRange(range);
        view(i)->flowSetSelected(range.length > 0);
    }

    // The end of one pass of the event loop: the undo group closes.
    void endPass() { undo.endEventGroup(); }

    std::unique_ptr<kit::UndoManager> undo_m;
    // Refers either to undo_m or to the manager a test passed in; in the second case undo_m is
    // null, so tests should go through this reference.
    kit::UndoManager &undo;
    std::unique_ptr<QWidget> window;
    PFLayoutController layout;
    PFRootTableRef table;
    RecordingClient client;
    std::unique_ptr<PFEditController> editor;
    std::unique_ptr<MQFlowController> flow;
    bool relayOutWhenDirty = false;
};

// ---- Dirty marks ------------------------------------------------------------------

TEST(MQFlowControllerEditing, DirtyMarksOfOnePassGiveOneNoticeFromTheLowestIndex)
{
    // A mark is an index into the flow. The marks are made in one pass, and the one notice must
    // start at the lowest of them; a view the flow does not know counts as index 0, so marks 6 and
    // -1 give 0.
    struct Row
    {
        const char *name;
        QList<int> marks; // flow indexes; -1: a view outside the flow
        int expected;
    };
    const Row rows[] = {
        {"7 then 3", {7, 3}, 3},
        {"3 then 7", {3, 7}, 3},
        {"one mark", {5}, 5},
        {"the same view twice", {2, 2}, 2},
        {"a view outside the flow re-flows from the first", {6, -1}, 0},
    };
    const QStringList texts = {"a a", "b b", "c c", "d d", "e e", "f f", "g g", "h h"};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EditFixture f(texts);
        ASSERT_EQ(f.flow->flowElementArray().size(), 8);
        // Made outside the layout, so it is not in the flow and the test deletes it itself.
        PFTextElement *outside = PFTextElement::makePFTextElement();
        for (int mark : row.marks)
            f.flow->dirtyElement(mark < 0 ? outside : f.flow->flowElementArray().at(mark));
        EXPECT_TRUE(f.client.dirtyStarts.isEmpty()) << "the notice waits for the next pass";
        QCoreApplication::processEvents();
        ASSERT_EQ(f.client.dirtyStarts.size(), 1);
        EXPECT_EQ(f.client.dirtyStarts.first(), f.flow->flowElementArray().at(row.expected));
        // Once the notice is sent the index is back at the largest int, above every real flow
        // index, so the next mark is bound to be lower and takes its place.
        EXPECT_EQ(f.flow->dirtyViewIndex(), 2147483647);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.client.dirtyStarts.size(), 1) << "one notice, not one per mark";
        delete outside;
    }
}

TEST(MQFlowControllerEditing, DirtyNoticeFiredAtOnceAndKeptWithoutAClient)
{
    EditFixture f({"a a", "b b", "c c"});
    // Firing with nothing marked must not reach the client, so callers may fire without asking
    // first.
    f.flow->fireDirtyNotification();
    EXPECT_TRUE(f.client.dirtyStarts.isEmpty()) << "nothing pending, nothing fired";

    f.flow->dirtyElement(f.view(2));
    f.flow->fireDirtyNotification();
    ASSERT_EQ(f.client.dirtyStarts.size(), 1);
    EXPECT_EQ(f.client.dirtyStarts.first(), f.view(2));
    EXPECT_FALSE(f.flow->hasPendingDirtyNotification());

    // Without a client the timer goes, the index stays for the next notice.
    f.flow->setDelegate(nullptr);
    // Marked at 1 with no client: the pass goes by without a notice and the index is kept. The
    // later mark at 2 must not raise it, so the notice that finally goes out starts at view 1.
    f.flow->dirtyElement(f.view(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.flow->dirtyViewIndex(), 1);
    f.flow->setDelegate(&f.client);
    f.flow->dirtyElement(f.view(2));
    QCoreApplication::processEvents();
    ASSERT_EQ(f.client.dirtyStarts.size(), 2);
    EXPECT_EQ(f.client.dirtyStarts.last(), f.view(1));
}

// ---- Replacing ----------------------------------------------------------------------

TEST(MQFlowControllerEditing, ReplaceInElementRecordsReportsAndUndoesExactly)
{
    // The nil flag tells a null string from an empty one. Null deletes and is named "Delete"; an
    // empty string replaces and is named "Replace", although both only remove characters.
    struct Row
    {
        const char *name;
        Range range;
        bool nil;
        QString with;
        QString expected;
        QString actionName;
        int netChange;
    };
    // The net change is the new length less the old: "three" over (6, 3) gives 5 - 3 = 2, and "-"
    // over (3, 4) gives 1 - 4 = -3. That last range also crosses the border between the red and
    // the bold run at 5.
    const Row rows[] = {
        {"insertion in the middle", {5, 0}, false, "XY", "AlphaXY one", "Typing", 2},
        {"insertion after the last character", {9, 0}, false, "!", "Alpha one!", "Typing", 1},
        {"insertion into an empty range at the start", {0, 0}, false, ">", ">Alpha one", "Typing", 1},
        {"deletion", {1, 4}, true, {}, "A one", "Delete", -4},
        {"deletion of everything", {0, 9}, true, {}, "", "Delete", -9},
        {"replacement, longer", {6, 3}, false, "three", "Alpha three", "Replace", 2},
        {"replacement by the empty string", {5, 4}, false, "", "Alpha", "Replace", -4},
        {"replacement across the two runs", {3, 4}, false, "-", "Alp-ne", "Replace", -3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EditFixture f({"Alpha one", "Bravo two"});
        const Snapshot before = f.snapshot();
        if (row.nil)
            f.flow->replaceInElement(f.view(0), row.range, QString());
        else
            f.flow->replaceInElement(f.view(0), row.range, row.with);
        f.endPass();
        EXPECT_EQ(f.string(0), row.expected);
        EXPECT_EQ(f.string(1), QStringLiteral("Bravo two"));
        EXPECT_EQ(f.undo.undoActionName(), row.actionName);
        ASSERT_EQ(f.client.edits.size(), 1);
        // The edited view is the view of the changed characters; an
        // insertion after the last laid-out character is the content's last
        // view, never none.
        EXPECT_EQ(f.client.edits.first().element, f.view(0));
        EXPECT_EQ(f.client.edits.first().index, unsigned(row.range.location));
        EXPECT_EQ(f.client.edits.first().netChange, row.netChange);
        EXPECT_TRUE(f.view(0)->flowIsDirty());
        EXPECT_TRUE(f.flow->hasPendingDirtyNotification());
        const Snapshot after = f.snapshot();

        f.undo.undo();
        EXPECT_EQ(f.snapshot(), before);
        f.undo.redo();
        EXPECT_EQ(f.snapshot(), after);
        // A second undo after the redo shows that redoing records its own inverse; one round alone
        // would not.
        f.undo.undo();
        EXPECT_EQ(f.snapshot(), before);
    }
}

TEST(MQFlowControllerEditing, AnEditIsReportedWithTheViewThatShowsIt)
{
    // One content flowing over two pages: its text boxes show the start and
    // the rest; an insertion after the last laid-out character belongs to
    // the last box.
    QString text;
    // Ninety lines are enough to need a second page, which the check on two views confirms. The
    // final newline is cut so that the last laid-out character belongs to a line with text.
    for (int i = 0; i < 90; ++i)
        text += QStringLiteral("Line %1 of a text that runs over two pages\n").arg(i);
    text.chop(1);
    EditFixture f({text});
    const QList<PFTextElement *> views = f.content(0)->textElements();
    ASSERT_EQ(views.size(), 2);
    const qsizetype second = views.at(1)->visibleCharacterRange().location;
    ASSERT_GT(second, 0);
    struct Row
    {
        const char *name;
        Range range;
        int view;
    };
    // The second box starts at character second. Deleting (second - 2, 4) touches both boxes and
    // is reported with the first, where the change begins; inserting at second + 1 belongs to the
    // second.
    const Row rows[] = {
        {"an insertion in the first box", {3, 0}, 0},
        {"a deletion over both boxes", {second - 2, 4}, 0},
        {"an insertion in the second box", {second + 1, 0}, 1},
        {"an insertion after the last laid-out character", {text.size(), 0}, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        f.client.edits.clear();
        // Clears the marks left by the row before, so that the dirty flag checked below comes from
        // this row's edit.
        for (PFTextElement *view : views)
            view->flowSetDirty(false);
        // Always passes the content's first view, even for a change in the second box. The
        // controller has to work out from the range which view to report and to mark.
        f.flow->replaceInElement(f.view(0), row.range, row.range.length ? QString() : QStringLiteral("+"));
        ASSERT_EQ(f.client.edits.size(), 1);
        EXPECT_EQ(f.client.edits.first().element, views.at(row.view));
        EXPECT_TRUE(views.at(row.view)->flowIsDirty());
        f.endPass();
        // Restores the text so that the next row's ranges still fit. No layout happens in between,
        // so the views and the positions they show stay valid too.
        f.undo.undo();
    }
    EXPECT_EQ(f.string(0), text);
}

TEST(MQFlowControllerEditing, ReplacingWithAttributedTextKeepsItsAttributesThroughUndoAndRedo)
{
    EditFixture f({"Alpha one"});
    kit::MutableAttributedString with(QStringLiteral("NEW"));
    // The new text carries an underline and no colour. The comparison below demands exactly that,
    // so the red of the replaced "Alpha" must not spread into it.
    with.addAttribute(kit::UnderlineStyleAttributeName, 1, Range(0, 3));
    const Snapshot before = f.snapshot();
    f.flow->replaceInElement(f.view(0), Range(0, 5), with);
    f.endPass();
    EXPECT_EQ(f.text(0).attributedSubstring(Range(0, 3)), AttributedString(with));
    const Snapshot after = f.snapshot();
    f.undo.undo();
    EXPECT_EQ(f.snapshot(), before);
    f.undo.redo();
    EXPECT_EQ(f.snapshot(), after);
}

// The null text with an empty range is neither an insertion nor a deletion. It must stop before
// anything is recorded, reported or marked, or an undo step without effect would appear.
TEST(MQFlowControllerEditing, AnEmptyRangeWithoutTextChangesNothing)
{
    EditFixture f({"Alpha one"});
    f.flow->replaceInElement(f.view(0), Range(3, 0), QString());
    f.endPass();
    EXPECT_FALSE(f.undo.canUndo());
    EXPECT_TRUE(f.client.edits.isEmpty());
    EXPECT_FALSE(f.flow->hasPendingDirtyNotification());
}

// ---- Deleting a selection across contents -------------------------------------------------

TEST(MQFlowControllerEditing, BackspaceOverTwoContentsOfOneColumnMergesThemAndOneUndoGivesAllBack)
{
    EditFixture f({"Alpha one", "Bravo two", "Charlie three"});
    // "Alpha| one" ... "Bra|vo two": the end of the first and the start of
    // the second content.
    f.select(0, Range(5, 4));
    f.select(1, Range(0, 3));
    // Gives the two ends of the selection: character 5 of the first content and character 3 of the
    // second. They must agree with the ranges selected in the views just before.
    f.flow->setSelectionVars(f.view(0), 5, f.view(1), 3);
    const Snapshot before = f.snapshot();
    const MQSelectionInfo selectionBefore = f.flow->currentSelectionInfo();

    f.flow->deleteBackward(f.view(0));
    f.endPass();
    EXPECT_EQ(f.string(0), QStringLiteral("Alphavo two"));
    // Builds the expected text from the pieces that stay: "Alpha" in red, then "vo two" from the
    // second content, with "vo" red and " two" bold. Merging must not restyle the moved part after
    // the text it joins.
    EXPECT_EQ(f.text(0), [] {
        // The moved text keeps its own attributes.
        kit::MutableAttributedString merged(styled(QStringLiteral("Alpha one")).attributedSubstring(Range(0, 5)));
        merged.append(styled(QStringLiteral("Bravo two")).attributedSubstring(Range(3, 6)));
        return AttributedString(merged);
    }());
    // The second content gave its rest to the first and is left empty, so it no longer takes part
    // in the document. Undo has to restore its text and its activity in one step.
    EXPECT_EQ(f.string(1), QString());
    EXPECT_FALSE(f.content(1)->isFlowActive_p());
    EXPECT_EQ(f.string(2), QStringLiteral("Charlie three"));
    EXPECT_EQ(f.flow->responder(), f.view(0));
    EXPECT_EQ(f.view(0)->selectedRange(), Range(5, 0));
    EXPECT_EQ(f.undo.undoActionName(), QStringLiteral("Clear"));
    const Snapshot after = f.snapshot();

    f.undo.undo();
    EXPECT_EQ(f.snapshot(), before);
    EXPECT_EQ(f.flow->currentSelectionInfo(), selectionBefore);
    EXPECT_EQ(f.view(0)->selectedRange(), Range(5, 4));
    EXPECT_EQ(f.view(1)->selectedRange(), Range(0, 3));
    f.undo.redo();
    EXPECT_EQ(f.snapshot(), after);
    f.undo.undo();
    EXPECT_EQ(f.snapshot(), before);
}

TEST(MQFlowControllerEditing, DeletingWholeContentsDeactivatesThemAndUndoBringsThemBack)
{
    struct Row
    {
        const char *name;
        bool forward;
        QList<Range> selections; // per content; empty ranges select nothing
        QStringList expected;
        QList<bool> active;
    };
    // In the third row the first content is emptied and becomes inactive, so "two" stays in the
    // second content; nothing is merged into a content that has dropped out. In the last row no
    // content stays active.
    const Row rows[] = {
        {"the middle content whole, backward",
         false,
         {{0, 0}, {0, 9}, {0, 0}},
         {"Alpha one", "", "Charlie three"},
         {true, false, true}},
        {"the middle content whole, forward",
         true,
         {{0, 0}, {0, 9}, {0, 0}},
         {"Alpha one", "", "Charlie three"},
         {true, false, true}},
        {"all of the first and the start of the second",
         false,
         {{0, 9}, {0, 6}, {0, 0}},
         {"", "two", "Charlie three"},
         {false, true, true}},
        {"everything",
         false,
         {{0, 9}, {0, 9}, {0, 13}},
         {"", "", ""},
         {false, false, false}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EditFixture f({"Alpha one", "Bravo two", "Charlie three"});
        int first = -1;
        int last = -1;
        // Finds the first and last content with a real range; they supply the start and end given
        // to the controller. A content in between with an empty range would not move them.
        for (int i = 0; i < 3; ++i) {
            f.select(i, row.selections.at(i));
            if (row.selections.at(i).length > 0) {
                first = first < 0 ? i : first;
                last = i;
            }
        }
        f.flow->setSelectionVars(f.view(first), row.selections.at(first).location, f.view(last),
                                 row.selections.at(last).end());
        const Snapshot before = f.snapshot();
        if (row.forward)
            f.flow->deleteForward(f.view(first));
        else
            f.flow->deleteBackward(f.view(first));
        f.endPass();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(f.string(i), row.expected.at(i)) << "content " << i;
            EXPECT_EQ(f.content(i)->isFlowActive_p(), row.active.at(i)) << "content " << i;
        }
        // There may be no responder, for instance when nothing active is left to hold the
        // insertion point. If there is one, it and the first view of its content must be active.
        if (MQFlowTextView *responder = f.flow->responder()) {
            EXPECT_TRUE(responder->flowIsActive()) << "the insertion point stays in an active content";
            EXPECT_TRUE(responder->firstTextView()->flowIsActive());
        }
        f.undo.undo();
        EXPECT_EQ(f.snapshot(), before);
        f.undo.redo();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(f.string(i), row.expected.at(i)) << "content " << i << " after redo";
    }
}

TEST(MQFlowControllerEditing, ContentsInTwoColumnsDoNotMerge)
{
    // Two cells side by side: the second's rest stays where it is.
    auto object = std::make_shared<MQTableObject>();
    // The first argument is the column, so these two cells stand side by side, which the fixture's
    // single column cannot offer. The layout and the controller are therefore put together by
    // hand.
    object->addNewCell(0, 0)->MAString()->setAttributedString(styled(QStringLiteral("Left side")));
    object->addNewCell(1, 0)->MAString()->setAttributedString(styled(QStringLiteral("Right side")));
    object->indexTable();
    kit::UndoManager undo;
    PFLayoutController layout;
    layout.setPaperSize(QSizeF(612, 792));
    layout.insertTable(*object, PFLayout::NotFound_k);
    layout.relayOutRootTablesNeedingDisplay();
    MQFlowController flow(&layout, &undo);
    QList<MQFlowTextView *> views;
    for (PFTextElement *element : layout.flowElementArray())
        views.append(element);
    flow.setFlowElementArray(views);
    ASSERT_EQ(views.size(), 2);
    MQFlowTextView *left = views.at(0);
    MQFlowTextView *right = views.at(1);

    EXPECT_FALSE(flow.shouldMergeTextView(left, right));
    EXPECT_FALSE(flow.shouldMergeTextView(left, left)) << "one content";
    // Selects " side" in the left text and "Right " in the right one. In one column the remaining
    // "side" would join "Left"; here each rest has to stay in its own content.
    left->setSelectedRange(Range(4, 5));
    right->setSelectedRange(Range(0, 6));
    flow.setSelectionVars(left, 4, right, 6);
    flow.deleteBackward(left);
    EXPECT_EQ(left->textStorage()->string(), QStringLiteral("Left"));
    EXPECT_EQ(right->textStorage()->string(), QStringLiteral("side"));
    flow.detach();
}

TEST(MQFlowControllerEditing, MergeNeedsTwoActiveContentsOfOneColumn)
{
    EditFixture f({"Alpha one", "Bravo two", "Charlie three"});
    EXPECT_TRUE(f.flow->shouldMergeTextView(f.view(0), f.view(1)));
    // The contents need not be neighbours: the first and the third may merge as well, since
    // sharing the column is what counts.
    EXPECT_TRUE(f.flow->shouldMergeTextView(f.view(0), f.view(2)));
    EXPECT_FALSE(f.flow->shouldMergeTextView(f.view(1), f.view(1)));
    EXPECT_FALSE(f.flow->shouldMergeTextView(f.view(0), nullptr));
    PFTextElement *outside = PFTextElement::makePFTextElement();
    EXPECT_FALSE(f.flow->shouldMergeTextView(f.view(0), outside)) << "a view outside the flow";
    delete outside;
    f.flow->setElement(f.view(1), false);
    EXPECT_FALSE(f.flow->shouldMergeTextView(f.view(0), f.view(1)));
}

// ---- Backspace at the start of a content ---------------------------------------------------

TEST(MQFlowControllerEditing, BackspaceBeforeALeadingNewlineIsRecordedReportedAndUndone)
{
    // A leading newline is a case of its own: backspace at position 0 removes it from this content
    // directly, where another text would send the deletion to the end of the preceding content.
    EditFixture f({"Alpha one", "\nBravo two"});
    f.flow->forceNewResponder(f.view(1));
    f.view(1)->setSelectedRange(Range(0, 0));
    const Snapshot before = f.snapshot();

    f.flow->deleteBackward(f.view(1));
    f.endPass();
    EXPECT_EQ(f.string(1), QStringLiteral("Bravo two"));
    // The expected piece is cut from the styled original, whose red run (0, 6) covers the newline
    // and "Bravo"; after the cut the word must still be red.
    EXPECT_EQ(f.text(1), styled(QStringLiteral("\nBravo two")).attributedSubstring(Range(1, 9)));
    EXPECT_EQ(f.flow->responder(), f.view(0));
    EXPECT_EQ(f.view(0)->selectedRange(), Range(9, 0)) << "the insertion point ends the preceding content";
    ASSERT_EQ(f.client.edits.size(), 1) << "the entry is told it was edited";
    EXPECT_EQ(f.client.edits.first().netChange, -1);
    EXPECT_TRUE(f.view(1)->flowIsDirty());
    EXPECT_TRUE(f.flow->hasPendingDirtyNotification());
    ASSERT_TRUE(f.undo.canUndo());

    f.undo.undo();
    EXPECT_EQ(f.snapshot(), before);
    f.undo.redo();
    EXPECT_EQ(f.string(1), QStringLiteral("Bravo two"));
}

// ---- Handing over to the in-place editor ------------------------------------------------

TEST(MQFlowControllerEditing, KeysAtAnInsertionPointOpenTheEditorOnTheRightContent)
{
    // Runs each command from a bare insertion point and checks which content the editor opens on.
    // Since the edits are cancelled, both texts stay as they were and nothing can be undone.
    enum Command { Backward, Forward, Type };
    struct Row
    {
        const char *name;
        Command command;
        QString typed;
        int content;  // where the insertion point is
        qsizetype at;
        int opensOn;  // the content the editor shows; -1: it stays closed
        QString editorText;
    };
    // In "Bravo two" with the insertion point at 3, backspace takes the "a" at 2 and delete takes
    // the "v" at 3. At a content's edge the edit moves to the neighbour: backspace at 0 of the
    // second gives "Alpha on". With no neighbour the editor stays closed.
    const Row rows[] = {
        {"backspace inside a text", Backward, {}, 1, 3, 1, "Brvo two"},
        {"backspace at the start goes to the end of the preceding content", Backward, {}, 1, 0, 0, "Alpha on"},
        {"backspace at the start of the first content", Backward, {}, 0, 0, -1, {}},
        {"delete inside a text", Forward, {}, 1, 3, 1, "Brao two"},
        {"delete at the end goes to the start of the following content", Forward, {}, 0, 9, 1, "ravo two"},
        {"delete at the end of the last content", Forward, {}, 1, 9, -1, {}},
        {"one typed letter", Type, "x", 0, 5, 0, "Alphax one"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EditFixture f({"Alpha one", "Bravo two"});
        f.showWithEditor();
        f.flow->forceNewResponder(f.view(row.content));
        f.view(row.content)->setSelectedRange(Range(row.at, 0));
        // The controller keeps its own copy of the selection, so it has to read the new insertion
        // point from the responder before a command is given.
        f.flow->getSelectionVarsFromFirstResponder();
        if (row.command == Backward)
            f.flow->deleteBackward(f.view(row.content));
        else if (row.command == Forward)
            f.flow->deleteForward(f.view(row.content));
        else
            f.flow->flowInsertText(row.typed);
        f.letTheEditorOpen();
        ASSERT_EQ(f.flow->isInEditMode(), row.opensOn >= 0);
        EXPECT_EQ(f.string(0), QStringLiteral("Alpha one")) << "nothing changes before the edit is approved";
        EXPECT_EQ(f.string(1), QStringLiteral("Bravo two"));
        if (row.opensOn >= 0) {
            EXPECT_EQ(f.editor->textView()->attributedString().string(), row.editorText);
            f.editor->cancelEdit();
        }
        f.endPass();
        EXPECT_FALSE(f.undo.canUndo());
    }
}

TEST(MQFlowControllerEditing, PageBreakWhileTheEditorIsOpenGoesIntoTheEditorsText)
{
    EditFixture f({"Alpha one", "Bravo two"});
    f.showWithEditor();
    f.flow->forceNewResponder(f.view(0));
    f.view(0)->setSelectedRange(Range(5, 0));
    f.flow->beginEditModeWithAction(QStringLiteral(""));
    f.letTheEditorOpen();
    ASSERT_TRUE(f.flow->isInEditMode());
    PFEditTextView *text = f.editor->textView();
    // The responder's view still has an empty range at 5, where a page break would be allowed.
    // Selecting a character in the editor tells the two apart.
    text->setSelectedRange(Range(2, 1));
    EXPECT_FALSE(f.flow->canInsertPageBreak()) << "the editor's selection counts, not the responder's";
    text->setSelectedRange(Range(9, 0));
    EXPECT_TRUE(f.flow->canInsertPageBreak());
    f.flow->insertPageBreakInResponder();
    // At the end of the text the break is followed by a space, so the logged replacement is 2
    // characters long: (9, 0) becomes "\f ".
    EXPECT_EQ(text->attributedString().string(), QStringLiteral("Alpha one\f "));
    EXPECT_EQ(f.string(0), QStringLiteral("Alpha one")) << "the content waits for the approval";
    ASSERT_EQ(text->edits().size(), 1) << "logged, so the text after it moves with its anchors";
    EXPECT_EQ(text->edits().first().range, Range(9, 0));
    EXPECT_EQ(text->edits().first().replacementLength, 2);
    f.editor->approveEdit();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.string(0), QStringLiteral("Alpha one\f "));
}

TEST(MQFlowControllerEditing, TypingSeveralCharactersEditsTheContentDirectly)
{
    EditFixture f({"Alpha one", "Bravo two"});
    f.showWithEditor();
    f.flow->forceNewResponder(f.view(0));
    f.view(0)->setSelectedRange(Range(5, 0));
    f.flow->getSelectionVarsFromFirstResponder();
    const Snapshot before = f.snapshot();
    // Three characters at once do not go through the editor, although one is available. Delivering
    // the queued calls next shows that no opening was left waiting.
    f.flow->flowInsertText(QStringLiteral("xyz"));
    f.letTheEditorOpen();
    f.endPass();
    EXPECT_FALSE(f.flow->isInEditMode());
    EXPECT_EQ(f.string(0), QStringLiteral("Alphaxyz one"));
    EXPECT_EQ(f.view(0)->selectedRange(), Range(8, 0));
    // The insertion moves the caret from 5 to 8. Index 6 is the typed "y", which is red because it
    // was inserted at the end of the red "Alpha".
    EXPECT_EQ(f.text(0).attribute(kit::ForegroundColorAttributeName, 6), QVariant(QColor(Qt::red)))
        << "typed text takes the attributes where it is typed";
    f.undo.undo();
    EXPECT_EQ(f.snapshot(), before);
    EXPECT_EQ(f.view(0)->selectedRange(), Range(5, 0));
}

// ---- Typing over a selection ------------------------------------------------------------

TEST(MQFlowControllerEditing, TypingOverASelectionAcrossContentsKeepsTheFirstContent)
{
    struct Row
    {
        const char *name;
        QString typed;
        Range first;  // selected in content 0
        Range second; // selected in content 1
        QString expected0;
        bool active1;
    };
    // Row one empties the first content before the letter goes in, which elsewhere would make it
    // inactive. Here it must stay active, take the "x" and then the second content's rest, giving
    // "xtwo"; the second content drops out.
    const Row rows[] = {
        // The first content wholly selected survives and takes the rest of
        // the second (they stand in one column).
        {"one letter, the first content whole", "x", {0, 9}, {0, 6}, "xtwo", false},
        {"one letter, part of the first", "x", {5, 4}, {0, 6}, "Alphaxtwo", false},
        {"several letters", "xyz", {5, 4}, {0, 6}, "Alphaxyztwo", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EditFixture f({"Alpha one", "Bravo two", "Charlie three"});
        f.select(0, row.first);
        f.select(1, row.second);
        f.flow->setSelectionVars(f.view(0), row.first.location, f.view(1), row.second.end());
        const Snapshot before = f.snapshot();
        f.flow->flowInsertText(row.typed);
        f.endPass();
        EXPECT_EQ(f.string(0), row.expected0);
        EXPECT_TRUE(f.content(0)->isFlowActive_p());
        EXPECT_EQ(f.content(1)->isFlowActive_p(), row.active1);
        EXPECT_EQ(f.flow->responder(), f.view(0));
        EXPECT_EQ(f.view(0)->selectedRange().length, 0);
        // Worked out from the expected text: in "Alphaxyztwo" the typed part starts at 5 and is 3
        // long, so the insertion point belongs at 8.
        EXPECT_EQ(f.view(0)->selectedRange().location, row.expected0.indexOf(row.typed) + row.typed.size())
            << "the insertion point follows the typed text";
        f.undo.undo();
        EXPECT_EQ(f.snapshot(), before);
    }
}

// ---- Isolating ------------------------------------------------------------------------------

TEST(MQFlowControllerEditing, IsolateKeepsOnlyTheSelectedTextAndUndoGivesEverythingBack)
{
    // Five contents, so that there are unselected ones before, between and after the two that hold
    // the ends. All three must be emptied and made inactive, whichever side of the selection they
    // are on.
    EditFixture f({"Alpha one", "Bravo two", "Charlie three", "Delta four", "Echo five"});
    // Inside the second and the fourth content.
    f.select(1, Range(2, 3));
    f.select(3, Range(0, 5));
    // The selection runs from character 2 of "Bravo two" to character 5 of "Delta four". With the
    // ranges (2, 3) and (0, 5) that leaves "avo" and "Delta".
    f.flow->setSelectionVars(f.view(1), 2, f.view(3), 5);
    const Snapshot before = f.snapshot();

    f.flow->inverseDeleteSelectionFrom(f.view(0), f.view(4));
    f.endPass();
    EXPECT_EQ(f.undo.undoActionName(), QStringLiteral("Isolate"));
    const QStringList expected = {"", "avo", "", "Delta", ""};
    const QList<bool> active = {false, true, false, true, false};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.string(i), expected.at(i)) << "content " << i;
        EXPECT_EQ(f.content(i)->isFlowActive_p(), active.at(i)) << "content " << i;
    }
    EXPECT_EQ(f.text(1), styled(QStringLiteral("Bravo two")).attributedSubstring(Range(2, 3)));
    EXPECT_EQ(f.flow->responder(), f.view(1));
    EXPECT_FALSE(f.flow->hasSelection());
    EXPECT_FALSE(f.flow->hasPendingDirtyNotification()) << "the re-flow was asked for at once";
    ASSERT_FALSE(f.client.dirtyStarts.isEmpty());
    // The notice starts at the first view passed in and not at the selection, since contents ahead
    // of the selection were emptied too.
    EXPECT_EQ(f.client.dirtyStarts.first(), f.view(0));

    const Snapshot after = f.snapshot();
    f.undo.undo();
    EXPECT_EQ(f.snapshot(), before);
    EXPECT_EQ(f.view(1)->selectedRange(), Range(2, 3));
    EXPECT_EQ(f.view(3)->selectedRange(), Range(0, 5));
    f.undo.redo();
    EXPECT_EQ(f.snapshot(), after);
}

TEST(MQFlowControllerEditing, IsolateWithEndsOutOfOrderOrOutsideTheFlowDoesNothing)
{
    EditFixture f({"Alpha one", "Bravo two"});
    f.select(0, Range(0, 3));
    const Snapshot before = f.snapshot();
    PFTextElement *outside = PFTextElement::makePFTextElement();
    // Two ways to give a range that cannot be walked: the last view before the first, and a start
    // the flow does not contain. Neither may change a text or leave an undo step.
    f.flow->inverseDeleteSelectionFrom(f.view(1), f.view(0));
    f.flow->inverseDeleteSelectionFrom(outside, f.view(1));
    f.endPass();
    EXPECT_EQ(f.snapshot(), before);
    EXPECT_FALSE(f.undo.canUndo());
    delete outside;
}

// ---- Page breaks --------------------------------------------------------------------------

TEST(MQFlowControllerEditing, PageBreakIsNeverTheLastCharacterAndGoesAfterANewline)
{
    struct Row
    {
        const char *name;
        QString text;
        qsizetype caret;
        QString expected;
    };
    // A break that would come last or just before the last character gets a space after it: "Alpha
    // on\f e". Before a newline it moves behind it, "Alpha\n\fone", unless that newline ends the
    // text; then it stays in front, "Alpha\f \n".
    const Row rows[] = {
        {"at the very end", "Alpha one", 9, "Alpha one\f "},
        {"in the middle", "Alpha one", 2, "Al\fpha one"},
        {"before a newline in the middle", "Alpha\none", 5, "Alpha\n\fone"},
        {"just before the last character", "Alpha one", 8, "Alpha on\f e"},
        {"at the start", "Alpha one", 0, "\fAlpha one"},
        {"before a final newline", "Alpha\n", 5, "Alpha\f \n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EditFixture f({row.text, "Bravo two"});
        f.flow->forceNewResponder(f.view(0));
        f.view(0)->setSelectedRange(Range(row.caret, 0));
        ASSERT_TRUE(f.flow->canInsertPageBreak());
        const Snapshot before = f.snapshot();
        f.flow->insertPageBreakInResponder();
        f.endPass();
        EXPECT_EQ(f.string(0), row.expected);
        EXPECT_EQ(f.undo.undoActionName(), QStringLiteral("Typing"));
        EXPECT_FALSE(f.flow->hasPendingDirtyNotification()) << "the re-flow was asked for at once";
        // The event loop has not run since the command, so this notice was sent from within it.
        // That nothing is pending means a second one will not follow.
        EXPECT_EQ(f.client.dirtyStarts.size(), 1);
        f.undo.undo();
        EXPECT_EQ(f.snapshot(), before);
    }
}

TEST(MQFlowControllerEditing, PageBreakNeedsAnInsertionPoint)
{
    EditFixture f({"Alpha one"});
    EXPECT_FALSE(f.flow->canInsertPageBreak()) << "no responder";
    // The command checks for itself: called without a responder it must leave the text alone, even
    // if the caller did not ask canInsertPageBreak first.
    f.flow->insertPageBreakInResponder();
    EXPECT_EQ(f.string(0), QStringLiteral("Alpha one"));
    f.flow->forceNewResponder(f.view(0));
    f.view(0)->setSelectedRange(Range(1, 2));
    EXPECT_FALSE(f.flow->canInsertPageBreak()) << "a selected range";
    f.view(0)->setSelectedRange(Range(1, 0));
    EXPECT_TRUE(f.flow->canInsertPageBreak());
}

TEST(MQFlowControllerEditing, PageBreakSendsTheRestIntoTheNextTextBox)
{
    EditFixture f({"Alpha one", "Bravo two"});
    // Needed here because the test looks at the text boxes after the break, and those change only
    // when the document is laid out again.
    f.relayOutWhenDirty = true;
    f.flow->forceNewResponder(f.view(0));
    f.view(0)->setSelectedRange(Range(6, 0));
    f.flow->insertPageBreakInResponder();
    ASSERT_EQ(f.content(0)->textElements().size(), 2);
    // The break goes in at 6, giving "Alpha \fone". It stays in the first box, so the second
    // starts with the "o" at 7, on a new page.
    EXPECT_EQ(f.content(0)->textElements().at(1)->visibleCharacterRange().location, 7);
    EXPECT_EQ(f.layout.numberOfPages(), 2);
}

// ---- Activity ---------------------------------------------------------------------------

TEST(MQFlowControllerEditing, ActivityChangesAreRecordedOnlyWhenTheyChange)
{
    EditFixture f({"Alpha one", "Bravo two"});
    // Setting the state a content already has must leave no record, or undo would have a step that
    // changes nothing.
    f.flow->setElement(f.view(1), true);
    f.endPass();
    EXPECT_FALSE(f.undo.canUndo()) << "already active";
    f.flow->setElement(f.view(1), false);
    f.endPass();
    EXPECT_FALSE(f.view(1)->flowIsActive());
    // Changing the activity does not itself mark the view for layout. Undo has no such caller, so
    // it has to mark the view, as the check after the undo shows.
    EXPECT_FALSE(f.view(1)->flowIsDirty()) << "the callers mark";
    f.undo.undo();
    EXPECT_TRUE(f.view(1)->flowIsActive());
    EXPECT_TRUE(f.view(1)->flowIsDirty());
    f.undo.redo();
    EXPECT_FALSE(f.view(1)->flowIsActive());
}

TEST(MQFlowControllerEditing, AttributeChangeRecordSwapsTheTextBothWays)
{
    EditFixture f({"Alpha one"});
    const Snapshot before = f.snapshot();
    // The range takes in "pha o" and so crosses from the red run into the bold one at 5; undo has
    // to restore two different sets of attributes.
    const Range range(2, 5);
    // The old text is registered before the storage is changed, since the record needs the
    // attributes as they were. Undo then puts that text back and keeps the changed one for redo.
    f.flow->registerTextReplacement(f.view(0), range, f.text(0).attributedSubstring(range));
    f.content(0)->textStorage()->addAttribute(kit::UnderlineStyleAttributeName, 1, range);
    f.endPass();
    const Snapshot after = f.snapshot();
    ASSERT_NE(after, before);
    f.undo.undo();
    EXPECT_EQ(f.snapshot(), before);
    // The direct change to the storage reported nothing, so this one report comes from the undo.
    // The length stays the same, hence the net change of 0.
    ASSERT_EQ(f.client.edits.size(), 1);
    EXPECT_EQ(f.client.edits.first().netChange, 0);
    f.undo.redo();
    EXPECT_EQ(f.snapshot(), after);
}

TEST(MQFlowControllerEditing, ATextViewThatChangedItsOwnTextIsLaidOutAgainAloneSelected)
{
    EditFixture f({"Alpha one", "Bravo two"});
    f.flow->forceNewResponder(f.view(0));
    f.view(0)->setSelectedRange(Range(0, 2));
    f.select(1, Range(1, 3));
    // Stands for a view that edited its own text. The controller marks it and collapses the
    // selection in the other view to its start, from (1, 3) to (1, 0), without touching the
    // responder's range.
    f.flow->notifyDelegateTextViewChanged(f.view(0));
    EXPECT_TRUE(f.view(0)->flowIsDirty());
    EXPECT_EQ(f.view(1)->selectedRange(), Range(1, 0)) << "the other selections go";
    EXPECT_FALSE(f.view(1)->flowIsSelected());
    EXPECT_EQ(f.view(0)->selectedRange(), Range(0, 2)) << "the responder keeps its own";
    QCoreApplication::processEvents();
    ASSERT_EQ(f.client.dirtyStarts.size(), 1);

    PFTextElement *outside = PFTextElement::makePFTextElement();
    f.flow->textDidChange(outside);
    EXPECT_FALSE(outside->flowIsDirty()) << "a view outside the flow is not the controller's";
    delete outside;
}

// ---- Records and re-layouts -------------------------------------------------------------------

TEST(MQFlowControllerEditing, UndoAfterARelayoutLandsInTheSameContent)
{
    EditFixture f({"Alpha one", "Bravo two", "Charlie three"});
    f.relayOutWhenDirty = true;
    const Snapshot before = f.snapshot();
    f.flow->replaceInElement(f.view(1), Range(0, 5), QStringLiteral("Zulu"));
    f.endPass();
    // Runs the waiting notice, and with it the new layout, between the edit and its undo. The
    // record therefore has to find its content without relying on the view that was edited.
    QCoreApplication::processEvents();
    ASSERT_EQ(f.client.dirtyStarts.size(), 1) << "the layout was made again";
    f.undo.undo();
    EXPECT_EQ(f.snapshot(), before);
    QCoreApplication::processEvents();
    f.undo.redo();
    EXPECT_EQ(f.string(1), QStringLiteral("Zulu two"));
    EXPECT_EQ(f.string(0), QStringLiteral("Alpha one"));
}

TEST(MQFlowControllerEditing, UndoWhoseContentHasGoneDoesNothing)
{
    // Declared before the fixture, so it is destroyed after it, and passed in so that the test
    // holds the records itself while the contents they refer to go away.
    kit::UndoManager undo;
    EditFixture f({"Alpha one", "Bravo two"}, &undo);
    f.select(0, Range(0, 5));
    f.flow->setSelectionVars(f.view(0), 0, f.view(0), 5);
    // Together with the replacement below this records changes of different kinds in one group, a
    // deletion in the first content and a replacement in the second, so undoing has to pass over
    // both.
    f.flow->deleteBackward(f.view(0));
    f.flow->replaceInElement(f.view(1), Range(0, 5), QStringLiteral("Zulu"));
    f.endPass();

    // The entry goes; a new one with the same texts takes its place (its
    // contents may well get the freed addresses). The flow lets go of the
    // views before they go with their table.
    f.flow->setFlowElementArray({});
    f.table.reset();
    f.layout.deleteRootTableAtIndex(0);
    f.layout.insertTable(*EditFixture::tableOf({"Alpha one", "Bravo two"}), PFLayout::NotFound_k);
    f.layout.relayOutRootTablesNeedingDisplay();
    f.flow->setFlowElementArray(f.elements());
    // The new entry has the same texts as the old one before its edits. A record wrongly applied
    // to it would change this snapshot, during the undo or the redo.
    const Snapshot fresh = f.snapshot();
    f.client.edits.clear();

    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(f.snapshot(), fresh);
    EXPECT_TRUE(f.client.edits.isEmpty());
    undo.redo();
    EXPECT_EQ(f.snapshot(), fresh);
}

TEST(MQFlowControllerEditing, UndoAfterTheControllerWentDoesNothing)
{
    kit::UndoManager undo;
    EditFixture f({"Alpha one", "Bravo two"}, &undo);
    f.flow->replaceInElement(f.view(1), Range(0, 5), QStringLiteral("Zulu"));
    // Adds a change of activity to the text replacement, so both kinds of record are undone after
    // the controller has gone.
    f.flow->setElement(f.view(0), false);
    f.endPass();
    const Snapshot edited = f.snapshot();
    // The layout and the contents live on and only the controller goes. Undo could still reach the
    // texts, but without a controller its records must leave them as edited.
    f.flow->detach();
    f.flow.reset();
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(f.snapshot(), edited);
    // The fixture's own teardown needs a controller.
    f.flow = std::make_unique<MQFlowController>(&f.layout, &undo);
}

} // namespace

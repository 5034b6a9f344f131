// The layout controller between the flow controller and the document: the
// root tables as the find panel's items (reveal and replace by occurrence),
// what an edit reports and re-lays, an entry whose text an edit removed
// leaving the document and coming back with undo, and which links are
// followed.

#include "RealPagesSupport.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextStorage.h"
#include "kit/undo/UndoManager.h"
#include "layout/pages/PFLayoutControllerDelegate.h"
#include "layout/pages/PFPage.h"
#include "layout/table/PFCellData.h"
#include "layout/table/PFTableContent.h"
#include "layout/text/MQFlowController.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"
#include "page/table/MQTableObject.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>

#include <functional>

using namespace pftest;

namespace {

// Drives a layout controller through inserts, edits, searches and undo, and checks what reaches
// its flow, its delegate and its text. Each test builds its own FlowLayout, which joins an undo
// manager, this recording delegate and a controller, so no state passes between tests. Tables go
// in through insertTable and get their text elements only when a re-layout pass runs; the checks
// then compare pointers, ranges and text prefixes. Edits made through the flow are re-laid from
// the event loop, so tests that depend on this process events before they look. An undo group has
// to be ended before its step is undone or counted.
class FlowDelegate : public PFLayoutControllerDelegate
{
public:
    void mouseClickInLayoutAtIndex(int index) override { clicked.append(index); }
    void editedItemInLayoutAtIndex(int index) override { edited.append(index); }
    void layoutSelectionChanged(PFLayoutController *) override { ++selectionChanges; }
    void didClickLinkURL(const QUrl &url) override { links.append(url); }
    // The one callback that answers instead of recording: the controller learns which entries are
    // selected from the set a test has filled.
    bool isEntrySelectedForBodyTableObject(PFRootTable *table) override { return selected.contains(table); }
    void activateEntryForBodyTableObject(PFRootTable *table) override { activated.append(table); }
    void deactivateEntryForBodyTableObject(PFRootTable *table) override { deactivated.append(table); }
    void scrollDocumentViewToFirstSelectedEntry() override { ++scrolledToSelection; }

    // Indexes are appended in call order and are not merged, so two reports for the same entry
    // give two equal items. Tests that compare a whole list rely on this.
    QList<int> clicked;
    QList<int> edited;
    int selectionChanges = 0;
    QList<QUrl> links;
    // Input from the test, unlike the other fields, which are output. It holds plain pointers, so
    // a table deleted from the layout stays in the set until a test removes it.
    QSet<PFRootTable *> selected;
    QList<PFRootTable *> activated;
    QList<PFRootTable *> deactivated;
    int scrolledToSelection = 0;
};

// A layout with the document's undo manager, so that it has a flow
// controller, on letter paper.
struct FlowLayout
{
    // The order of these three matters. Members are destroyed in reverse, so the controller goes
    // first while the undo manager and the delegate it points to still exist.
    kit::UndoManager undo;
    FlowDelegate delegate;
    PFLayoutController controller;

    FlowLayout()
    {
        setLetterPaperInPoints(controller);
        controller.setDelegate(&delegate);
        // The undo manager has to be in place before makeFlowController: the flow is made from it,
        // and with none of this kind set there would be no flow for the tests to use.
        controller.setUndoManager(&undo);
        controller.makeFlowController();
    }
    // Runs before any member is destroyed, so nothing the controller does while it is torn down
    // can call back into the delegate.
    ~FlowLayout() { controller.setDelegate(nullptr); }

    // A root table of one cell holding `text`, laid out at the end.
    PFRootTable *add(const QString &text)
    {
        const MQTableObjectRef table =
            MQTableObject::simpleTableFromMutableAttributedString(std::make_shared<kit::MutableAttributedString>(text));
        // NotFound_k as the index means "append". The table is only queued at this point and has
        // no text element until the next line lays it out.
        const PFRootTableRef root = controller.insertTable(*table, PFLayout::NotFound_k);
        controller.relayOutRootTablesNeedingDisplay();
        // The local reference ends here and the layout keeps the table alive. The returned pointer
        // is therefore good until the table is deleted from the layout.
        return root.get();
    }

    MQFlowController *flow() const { return controller.flowController(); }

    // Gives an empty string for a null table, a table without an active text element or an element
    // without storage, so a failed lookup shows as a text mismatch and not as a crash. Callers
    // compare the start of the string, which leaves room for whatever the storage holds after the
    // entry's own text.
    static QString textOf(PFRootTable *table)
    {
        PFTextElement *element = table ? table->firstActiveTextElement_p() : nullptr;
        return element && element->textStorage() ? element->textStorage()->string() : QString();
    }
};

} // namespace

// Checks both conditions for a flow: the kind of undo stack decides whether one is made, and after
// two separate re-layouts it must list the elements of both entries, not just those of the last
// pass.
TEST(PFLayoutControllerFlow, TheFlowHasTheTextViewsOfEveryRelayout)
{
    // A plain stack takes the layout's own records but makes no flow.
    {
        QUndoStack stack;
        PFLayoutController plain;
        plain.setUndoManager(&stack);
        plain.makeFlowController();
        EXPECT_EQ(plain.flowController(), nullptr);
    }

    FlowLayout layout;
    ASSERT_NE(layout.flow(), nullptr);
    EXPECT_EQ(layout.flow()->undoManager(), &layout.undo);
    layout.add(QStringLiteral("First entry's text."));
    layout.add(QStringLiteral("Second entry's text."));
    const QList<PFTextElement *> elements = layout.controller.flattenContentWithActiveState(true);
    ASSERT_EQ(elements.size(), 2);
    const QList<MQFlowTextView *> flow = layout.flow()->flowElementArray();
    ASSERT_EQ(flow.size(), 2);
    // Compares by identity and in order: the flow has to hold the very elements of the layout, and
    // each element has to point back to the same flow.
    for (qsizetype i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(flow.at(i), elements.at(i));
        EXPECT_EQ(elements.at(i)->flowController(), layout.flow());
    }
}

// The flow's list of text views, in document order, is taken as each
// table's display ends: whatever a pass lays out (every table, one of
// them, the tables after a deletion or an insertion), the list is the one
// a walk over every table gives afterwards.
TEST(PFLayoutControllerFlow, TheFlowListIsTheWalkOverEveryTableAfterEachPass)
{
    FlowLayout layout;
    PFLayoutController &controller = layout.controller;
    // Renders the HTML into a table and queues it at the given index without laying it out, so a
    // step can insert several tables and have one pass handle them all.
    const auto addHtml = [&](const QByteArray &html, int index, bool startsOnNewPage) {
        const MQTableObjectRef rendered = renderPage(capturedPage(html, QStringLiteral("http://fixture.example/a.html")));
        EXPECT_TRUE(rendered);
        const PFRootTableRef root = controller.insertTable(*rendered, index);
        root->setStartOnNewPage(startsOnNewPage);
        return root.get();
    };
    // 120 paragraphs make the text run over several pages, so this single entry is split among
    // several text elements and the list has to keep them in order.
    QByteArray longText;
    for (int i = 0; i < 120; ++i)
        longText += "<p>Paragraph " + QByteArray::number(i) + " of a text that runs over several pages.</p>";
    // Puts a floated table inside a cell of another table, with text before, beside and after it,
    // so document order has to go down into the inner table and come back out.
    const QByteArray nested = "<p>before</p><table border=1><tr><td>one</td><td>two<table align=left><tr><td>"
                              "floated</td></tr></table>beside the float</td></tr><tr><td colspan=2>"
                              "spanning</td></tr></table><p>after</p>";
    const QByteArray inLine = "text<table align=right><tr><td>a</td></tr></table>more text"
                              "<table align=left><tr><td>b</td></tr></table>end";

    // The fresh walk is the reference. Both the controller's list and the flow's own copy must
    // equal it, and the check for an empty walk keeps two empty lists from passing as a match.
    const auto expectWalk = [&](const char *step) {
        SCOPED_TRACE(step);
        const QList<PFTextElement *> walked = controller.flattenContentWithActiveState(true);
        EXPECT_FALSE(walked.isEmpty());
        EXPECT_EQ(controller.flowElementArray(), walked);
        EXPECT_EQ(layout.flow()->flowElementArray(), QList<MQFlowTextView *>(walked.cbegin(), walked.cend()));
    };

    // The steps build on each other and their indexes depend on this order. The first leaves long,
    // nested, inLine, last at 0 to 3, so index 2 in the second step is inLine. The third inserts
    // at 0 and moves the long table to 1, which is the index the fourth deletes. A step added or
    // moved changes what the later ones act on.
    const struct
    {
        const char *name;
        std::function<void()> act;
    } steps[] = {
        {"every table laid out at once",
         [&] {
             addHtml(longText, PFLayout::NotFound_k, true);
             addHtml(nested, PFLayout::NotFound_k, false);
             addHtml(inLine, PFLayout::NotFound_k, false);
             addHtml("<p>last</p>", PFLayout::NotFound_k, true);
             controller.relayOutRootTablesNeedingDisplay();
         }},
        {"one table in the middle laid out again",
         [&] {
             controller.setRootTableNeedsDisplay(controller.rootTableAtIndex(2));
             controller.relayOutRootTablesNeedingDisplay();
         }},
        {"a table inserted first",
         [&] {
             addHtml(inLine, 0, true);
             controller.relayOutRootTablesNeedingDisplay();
         }},
        {"the long table deleted",
         [&] {
             // The deletion alone does not finish the job: layoutContent lays out what is left,
             // and only then is the list compared with the walk.
             controller.deleteRootTableAtIndex(1);
             controller.layoutContent();
         }},
        {"everything laid out again", [&] { controller.relayOutAllContent(); }},
    };
    for (const auto &step : steps) {
        step.act();
        expectWalk(step.name);
    }
}

// A root table's display takes its part of the flow as it goes. Whatever
// happens between the display and the question, the answer is the walk's:
// the taken flow where nothing it took changed, the walk where something
// did (a text's elements, a cell's contents, another table's display) or
// where the display could not take it (a text with floats beside it).
TEST(PFLayoutControllerFlow, TheFlowTakenDuringADisplayIsTheWalkAfterIt)
{
    FlowLayout layout;
    PFLayoutController &controller = layout.controller;
    // Returns the owning reference, not a plain pointer, so the caller's table stays alive even
    // after the cleanup at the end of a case deletes it from the layout.
    const auto addHtml = [&](const QByteArray &html) {
        const MQTableObjectRef rendered = renderPage(capturedPage(html, QStringLiteral("http://fixture.example/b.html")));
        EXPECT_TRUE(rendered);
        return controller.insertTable(*rendered, PFLayout::NotFound_k);
    };
    const QByteArray nested = "<p>before</p><table border=1><tr><td>one</td><td>two</td></tr><tr><td colspan=2>"
                              "spanning</td></tr></table><p>after</p><p>last</p>";
    const QByteArray floats = "text<table align=right><tr><td>a</td></tr></table>more text";
    // The texts of a tree, in the walk's order.
    std::function<void(PFTableContent *, QList<PFTextContent *> &)> textsOf = [&](PFTableContent *table,
                                                                                   QList<PFTextContent *> &texts) {
        for (PFCellData *cell : table->arrayOfAllCells()) {
            for (const PFContentRef &content : cell->arrayOfContent()) {
                if (PFTextContent *text = content->contentText_p())
                    texts.append(text);
                else if (PFTableContent *inner = content->contentTable_p())
                    textsOf(inner, texts);
            }
        }
    };
    struct Case
    {
        const char *name;
        // A pointer, so that several cases share one source. The byte arrays are declared before
        // the table of cases and outlive it.
        const QByteArray *html;
        // Done between the display and the question.
        std::function<void(PFRootTable *root, const QList<PFTextContent *> &texts)> between;
    };
    const Case cases[] = {
        {"nothing in between", &nested, [](PFRootTable *, const QList<PFTextContent *> &) {}},
        {"an element of a text deleted", &nested,
         [](PFRootTable *, const QList<PFTextContent *> &texts) {
             // The element is destroyed behind the back of the flow already taken. An answer given
             // from that flow would contain a dangling pointer, so the change has to be noticed
             // and the walk used.
             delete texts.last()->textElements().last();
         }},
        {"an element added to a text", &nested,
         [](PFRootTable *, const QList<PFTextContent *> &texts) {
             // The opposite change: the flow taken is now one element short, although every
             // pointer in it is still valid.
             texts.first()->addTextElementToLayout(PFTextElement::makePFTextElement());
         }},
        {"a text added to a cell", &nested,
         [](PFRootTable *root, const QList<PFTextContent *> &) {
             PFCellData *cell = root->arrayOfAllCells().first();
             QList<PFContentRef> contents(cell->arrayOfContent().cbegin(), cell->arrayOfContent().cend());
             auto added = PFTextContent::textContentWithString(kit::AttributedString(QStringLiteral("added")), cell);
             // The new text needs an element of its own. Without one it would add nothing to the
             // walk, and an outdated flow would still compare equal.
             added->addTextElementToLayout(PFTextElement::makePFTextElement());
             contents.append(added);
             cell->setArrayOfContent(contents);
         }},
        {"another table displayed", &nested,
         [&](PFRootTable *root, const QList<PFTextContent *> &) {
             // Each case starts with an empty layout and adds two tables, so this displays exactly
             // one other table, the "another entry" one.
             for (int i = 0; i < controller.numberOfRootTables(); ++i) {
                 if (controller.rootTableAtIndex(i) != root)
                     controller.rootTableAtIndex(i)->displayContent_p();
             }
         }},
        {"a text with a float beside it", &floats, [](PFRootTable *, const QList<PFTextContent *> &) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PFRootTableRef root = addHtml(*c.html);
        addHtml("<p>another entry</p>");
        controller.relayOutRootTablesNeedingDisplay();
        // Displays the table once more on its own after the pass, so that it is the last one
        // displayed, whatever came last in the re-layout.
        root->displayContent_p();
        QList<PFTextContent *> texts;
        // Collected after the display, so the cases change the texts as that display left them.
        textsOf(root.get(), texts);
        ASSERT_FALSE(texts.isEmpty());
        c.between(root.get(), texts);
        QList<PFTextElement *> answered;
        // Asked before the reference walk is made, so the walk cannot influence the answer. Both
        // calls append to the list they are given, which is why each gets a new one.
        root->appendFlowOfLastDisplay(answered);
        QList<PFTextElement *> walked;
        root->appendElementsIncludingInactive(true, walked);
        EXPECT_FALSE(walked.isEmpty());
        EXPECT_EQ(answered, walked);
        // The flow taken is asked once: the next question walks.
        QList<PFTextElement *> again;
        root->appendFlowOfLastDisplay(again);
        EXPECT_EQ(again, walked);
        // Lays out the changed tree again before it is taken apart, then empties the layout so
        // that the next case starts with no tables.
        controller.relayOutAllContent();
        // Deletes at index 0 until none is left, because the tables behind a deleted one move
        // down.
        while (controller.numberOfRootTables() > 0)
            controller.deleteRootTableAtIndex(0);
        controller.layoutContent();
    }
}

// A table the layout alone holds goes with its text views when it is
// deleted; the flow must never be left holding them.
TEST(PFLayoutControllerFlow, ADeletedTableLeavesNoViewInTheFlow)
{
    FlowLayout layout;
    layout.add(QStringLiteral("Kept."));
    layout.add(QStringLiteral("Deleted with its views."));
    ASSERT_EQ(layout.flow()->flowElementArray().size(), 2);
    layout.controller.deleteRootTableAtIndex(1);
    layout.controller.layoutContent();
    ASSERT_EQ(layout.flow()->flowElementArray().size(), 1);
    // A count of one would also fit if the wrong view had been dropped. The identity check shows
    // that the view left is the one of the kept table.
    EXPECT_EQ(layout.flow()->flowElementArray().first(), layout.controller.rootTableAtIndex(0)->firstActiveTextElement_p());
    // Another re-layout replaces the flow again without touching what went.
    layout.controller.relayOutAllContent();
    EXPECT_EQ(layout.flow()->flowElementArray().size(), 1);
}

// Follows two identifiers through all the search queries, then deletes the table behind one of
// them and asks the same queries again.
TEST(PFLayoutControllerFlow, SearchItemsAreTheRootTablesWhileTheyAreInTheLayout)
{
    FlowLayout layout;
    PFRootTable *first = layout.add(QStringLiteral("Apples and pears."));
    PFRootTable *second = layout.add(QStringLiteral("Plums."));
    first->setName(QStringLiteral("Fruit"));
    // Only the second table is selected, so every query about selection must give different
    // answers for the two identifiers.
    layout.delegate.selected.insert(second);

    PFLayoutController &c = layout.controller;
    ASSERT_EQ(c.numberOfSearchableItems(), 2);
    const PFSearchItemIdentifier a = c.identifierOfSearchableItemAtIndex(0);
    const PFSearchItemIdentifier b = c.identifierOfSearchableItemAtIndex(1);
    EXPECT_EQ(a.get(), static_cast<void *>(first));
    EXPECT_EQ(b.get(), static_cast<void *>(second));
    // Indexes past the end and below zero both give a null identifier.
    EXPECT_EQ(c.identifierOfSearchableItemAtIndex(2), nullptr);
    EXPECT_EQ(c.identifierOfSearchableItemAtIndex(-1), nullptr);
    EXPECT_EQ(c.nameOfSearchableItemWithIdentifier(a).string(), QStringLiteral("Fruit"));
    EXPECT_TRUE(c.plainTextOfSearchableItemWithIdentifier(a).contains(QStringLiteral("Apples and pears.")));
    EXPECT_TRUE(c.plainTextOfSearchableItemWithIdentifier(b).contains(QStringLiteral("Plums.")));
    // The selection is in the selected entry's table, at its start.
    EXPECT_EQ(c.currentSelectionLocationForIdentifier(a), PFSearchSource::NotFound_k);
    EXPECT_EQ(c.currentSelectionLocationForIdentifier(b), 0u);
    EXPECT_FALSE(c.selectednessOfSearchableItemWithIdentifier(a));
    EXPECT_TRUE(c.selectednessOfSearchableItemWithIdentifier(b));

    // An identifier the panel still holds after its table left the layout
    // names nothing.
    c.deleteRootTableAtIndex(1);
    ASSERT_EQ(c.numberOfSearchableItems(), 1);
    EXPECT_EQ(c.rootTableForIdentifier(b), nullptr);
    EXPECT_TRUE(c.nameOfSearchableItemWithIdentifier(b).string().isEmpty());
    EXPECT_TRUE(c.plainTextOfSearchableItemWithIdentifier(b).isNull());
    EXPECT_EQ(c.currentSelectionLocationForIdentifier(b), PFSearchSource::NotFound_k);
    // The delegate's set still contains this table, so a false here has to come from the
    // identifier no longer matching a table in the layout.
    EXPECT_FALSE(c.selectednessOfSearchableItemWithIdentifier(b));
    // Both calls must do nothing for an identifier that names no table; the search term is one
    // that the deleted text did contain.
    c.revealWithinSearchableItemWithIdentifier(b, QStringLiteral("Plums"), 0, false);
    c.replaceWithinSearchableItemWithIdentifier(b, QStringLiteral("Plums"), QStringLiteral("Figs"), 0, false);
    EXPECT_TRUE(c.plainTextOfSearchableItemWithIdentifier(b).isNull());
    EXPECT_EQ(c.rootTableForIdentifier(nullptr), nullptr);
}

// Instances are counted from zero and only among the matches the case flag lets through, so the
// same instance number can mean different places in the text.
TEST(PFLayoutControllerFlow, RevealSelectsTheOccurrenceByInstance)
{
    FlowLayout layout;
    layout.add(QStringLiteral("Before."));
    //                              0         1         2         3
    //                              0123456789012345678901234567890123456
    PFRootTable *table = layout.add(QStringLiteral("Alpha beta alpha gamma ALPHA alpha."));
    const PFSearchItemIdentifier item = layout.controller.identifierOfSearchableItemAtIndex(1);
    PFTextElement *element = table->firstActiveTextElement_p();
    ASSERT_NE(element, nullptr);

    // Ignoring case, "alpha" is found at 0, 11, 23 and 29, so instance 1 is 11 and instance 4 does
    // not exist. With case it is found only at 11 and 29, so instance 1 is 29 and instance 2 is
    // already too many. An empty term and a negative instance find nothing.
    const struct
    {
        const char *term;
        int instance;
        bool caseSensitive;
        int location; // -1: nothing happens
    } rows[] = {
        {"alpha", 0, false, 0},  {"alpha", 1, false, 11}, {"alpha", 2, false, 23}, {"alpha", 3, false, 29},
        {"alpha", 4, false, -1}, {"alpha", 0, true, 11},  {"alpha", 1, true, 29},  {"alpha", 2, true, -1},
        {"ALPHA", 0, true, 23},  {"omega", 0, false, -1}, {"", 0, false, -1},      {"alpha", -1, false, -1},
    };
    for (const auto &row : rows) {
        const QString term = QString::fromLatin1(row.term);
        // A caret before the final full stop, which is not the result of any row. If the reveal
        // does nothing, the selection still has this value; if it does something, the change
        // shows.
        const kit::Range before(34, 0);
        element->setSelectedRange(before);
        // Clicks add up over the rows, so each row compares with the count taken just before its
        // own call.
        const int clicks = int(layout.delegate.clicked.size());
        layout.controller.revealWithinSearchableItemWithIdentifier(item, term, row.instance, row.caseSensitive);
        if (row.location < 0) {
            EXPECT_EQ(element->selectedRange(), before) << row.term << " " << row.instance;
            EXPECT_EQ(layout.delegate.clicked.size(), clicks) << row.term << " " << row.instance;
            continue;
        }
        EXPECT_EQ(element->selectedRange(), kit::Range(row.location, term.size())) << row.term << " " << row.instance;
        EXPECT_EQ(layout.flow()->responder(), element) << row.term << " " << row.instance;
        // Revealing is a click in the entry's text: the entry is selected.
        ASSERT_EQ(layout.delegate.clicked.size(), clicks + 1);
        EXPECT_EQ(layout.delegate.clicked.last(), 1);
    }
}

// Takes each replacement through undo and redo, and checks that an instance that does not exist
// leaves the text, the undo history and the delegate alone.
TEST(PFLayoutControllerFlow, ReplaceChangesTheOccurrenceByInstanceAndUndoes)
{
    FlowLayout layout;
    const QString original = QStringLiteral("one two One three one.");
    PFRootTable *table = layout.add(original);
    const PFSearchItemIdentifier item = layout.controller.identifierOfSearchableItemAtIndex(0);

    // "one" matches at 0, 8 and 18 when case is ignored, but at 0 and 18 when it counts. Instance
    // 1 therefore replaces the "One" in the middle in the second row and the last "one" in the
    // fourth.
    const struct
    {
        int instance;
        bool caseSensitive;
        const char *result; // null: nothing replaced
    } rows[] = {
        {0, false, "1 two One three one."},
        {1, false, "one two 1 three one."},
        {2, false, "one two One three 1."},
        {1, true, "one two One three 1."},
        {3, false, nullptr},
        {2, true, nullptr},
    };
    for (const auto &row : rows) {
        const qsizetype steps = layout.undo.count();
        // Undo and redo in the row before may have added reports, so the list is emptied to let a
        // single entry stand for this replacement alone.
        layout.delegate.edited.clear();
        layout.controller.replaceWithinSearchableItemWithIdentifier(item, QStringLiteral("one"), QStringLiteral("1"),
                                                                    row.instance, row.caseSensitive);
        // Closes the group, so that the replacement is a finished step that the undo below can
        // take back as a whole.
        layout.undo.endEventGroup();
        if (!row.result) {
            EXPECT_TRUE(FlowLayout::textOf(table).startsWith(original)) << row.instance;
            EXPECT_EQ(layout.undo.count(), steps) << row.instance;
            EXPECT_TRUE(layout.delegate.edited.isEmpty()) << row.instance;
            continue;
        }
        EXPECT_TRUE(FlowLayout::textOf(table).startsWith(QString::fromLatin1(row.result)))
            << row.instance << " " << FlowLayout::textOf(table).toStdString();
        EXPECT_EQ(layout.delegate.edited, QList<int>{0}) << row.instance;
        ASSERT_TRUE(layout.undo.canUndo());
        layout.undo.undo();
        EXPECT_TRUE(FlowLayout::textOf(table).startsWith(original))
            << row.instance << " " << FlowLayout::textOf(table).toStdString();
        layout.undo.redo();
        EXPECT_TRUE(FlowLayout::textOf(table).startsWith(QString::fromLatin1(row.result)))
            << row.instance << " " << FlowLayout::textOf(table).toStdString();
        // Puts the original text back, since each row's expected result is written for a
        // replacement in the unchanged text.
        layout.undo.undo();
    }
}

// Deletes all the text of one of two entries and checks that it is set aside, not destroyed: undo
// has to bring back the same table object.
TEST(PFLayoutControllerFlow, AnEmptiedEntryLeavesTheDocumentAndComesBackWithUndo)
{
    FlowLayout layout;
    PFRootTable *kept = layout.add(QStringLiteral("The entry that stays."));
    PFRootTable *emptied = layout.add(QStringLiteral("The entry whose text goes."));
    MQFlowController *flow = layout.flow();
    PFTextElement *first = emptied->firstActiveTextElement_p();
    ASSERT_NE(first, nullptr);

    // Selects from the first to the last text element of the entry, so the deletion covers it all
    // even if its text is split. The element is made the responder before it receives the delete.
    flow->selectAllFrom(first, emptied->lastActiveTextElement_p());
    flow->forceNewResponder(first);
    flow->deleteBackward(first);
    layout.undo.endEventGroup();
    // The edit's re-layout runs from the flow's dirty timer.
    QCoreApplication::processEvents();
    // A second round handles work that was queued while the first one ran.
    QCoreApplication::processEvents();

    // The pointer can still be used although the entry has left the document, because the layout
    // keeps the table among its inactive ones.
    EXPECT_FALSE(emptied->isFlowActive_p());
    EXPECT_EQ(layout.delegate.deactivated, QList<PFRootTable *>{emptied});
    EXPECT_EQ(layout.controller.flowInactiveRootTables(), QList<PFRootTable *>{emptied});
    EXPECT_TRUE(layout.delegate.activated.isEmpty());
    EXPECT_TRUE(kept->isFlowActive_p());

    ASSERT_TRUE(layout.undo.canUndo());
    // Undo restores the text at once, but the entry becomes active again only through the
    // re-layout that follows, hence the two rounds of events before the checks.
    layout.undo.undo();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(emptied->isFlowActive_p());
    EXPECT_EQ(layout.delegate.activated, QList<PFRootTable *>{emptied});
    EXPECT_TRUE(layout.controller.flowInactiveRootTables().isEmpty());
    EXPECT_TRUE(FlowLayout::textOf(emptied).startsWith(QStringLiteral("The entry whose text goes.")));
}

// With no dirty text view the edit path has no run to lay out: nothing is
// laid out, and what the document queued waits for its own re-layout.
TEST(PFLayoutControllerFlow, WithNothingDirtyNothingIsLaidOut)
{
    FlowLayout layout;
    layout.add(QStringLiteral("Laid out."));
    const int pages = layout.controller.numberOfPages();
    const MQTableObjectRef table = MQTableObject::simpleTableFromMutableAttributedString(
        std::make_shared<kit::MutableAttributedString>(QStringLiteral("Queued, not laid out yet.")));
    // Inserted without a re-layout, so it stays queued. The checks below depend on its being still
    // queued and without a text element after the edit path has run.
    const PFRootTableRef queued = layout.controller.insertTable(*table, PFLayout::NotFound_k);

    layout.controller.editedTextContent();
    EXPECT_EQ(layout.controller.numberOfPages(), pages);
    EXPECT_EQ(layout.controller.rootTablesNeedingDisplay(), QList<PFRootTable *>{queued.get()});
    EXPECT_EQ(queued->firstActiveTextElement_p(), nullptr);
    EXPECT_TRUE(layout.delegate.deactivated.isEmpty());
}

// Calls the edit notifications directly, without changing any text, to see how an element is
// mapped to the index of its root table.
TEST(PFLayoutControllerFlow, AnEditReportsTheEntryAndTheChangedPages)
{
    FlowLayout layout;
    layout.add(QStringLiteral("First."));
    PFRootTable *table = layout.add(QStringLiteral("Second entry, edited."));
    PFTextElement *element = table->firstActiveTextElement_p();
    ASSERT_NE(element, nullptr);

    layout.controller.notifyDelegatePageDirtied();
    layout.controller.didEditInElement(element, 0, 0);
    EXPECT_EQ(layout.delegate.edited, QList<int>{1});
    EXPECT_TRUE(layout.controller.isPageChangeNotificationPending());
    // A second edit of the same entry is reported again and not merged with the first.
    layout.controller.didEditInElement(element, 7, -3);
    EXPECT_EQ(layout.delegate.edited, (QList<int>{1, 1}));

    // A view that is not a text element of the layout reports nothing.
    layout.controller.didEditInElement(nullptr, 0, 1);
    layout.controller.rootTableHasBeenEdited(nullptr);
    EXPECT_EQ(layout.delegate.edited.size(), 2);
}

// Tests the rule and its use together: each address goes through the static check and is also
// clicked, and the delegate may receive only those that pass.
TEST(PFLayoutControllerFlow, LinksAreFollowedOnlyForWebMailAndFileAddresses)
{
    // Addresses fail for two reasons. Some have a scheme that is not followed, such as ssh or
    // data; others are not valid URLs, such as the port 99999, which is above 65535, or the host
    // with a space in it. The upper-case HTTPS passes because QUrl turns the scheme into lower
    // case.
    const struct
    {
        const char *url;
        bool followed;
    } rows[] = {
        {"http://example.org/page", true},
        {"HTTPS://example.org/a?b=c#d", true},
        {"ftp://ftp.example.org/pub/file.txt", true},
        {"mailto:someone@example.org", true},
        {"file:///tmp/page.html", true},
        {"http://example.org/a%20b", true},
        {"javascript:alert(document.cookie)", false},
        {"JavaScript:alert(1)", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"data:text/html;base64,PHNjcmlwdD4=", false},
        {"vbscript:msgbox", false},
        {"about:blank", false},
        {"vnd.custom.app:open", false},
        {"ssh://example.org/", false},
        {"http://example.org:99999/", false},
        {"http://exa mple.org/", false},
        {"", false},
    };
    FlowLayout layout;
    QList<QUrl> expected;
    for (const auto &row : rows) {
        const QUrl url(QString::fromUtf8(row.url));
        EXPECT_EQ(PFLayoutController::isFollowableLinkURL(url), row.followed) << row.url;
        // Every address is clicked, followed or not. Comparing the whole list after the loop then
        // shows that no refused one got through and that the order was kept.
        layout.controller.didClickLinkURL(url);
        if (row.followed)
            expected.append(url);
    }
    EXPECT_EQ(layout.delegate.links, expected);
}

TEST(PFLayoutControllerFlow, FramesShowOnEveryActiveTextView)
{
    FlowLayout layout;
    layout.add(QStringLiteral("One."));
    layout.add(QStringLiteral("Two."));
    // Turns frames on and then off again on the same elements, so a setting that was ignored would
    // fail in one of the two rounds.
    for (const bool visible : {true, false}) {
        layout.controller.setFramesVisible(visible);
        EXPECT_EQ(layout.controller.framesVisible(), visible);
        for (PFTextElement *element : layout.controller.flattenContentWithActiveState(false))
            EXPECT_EQ(element->drawsFrame(), visible);
    }
}

// Strip Color of a whole entry: all its text turns black, the others' stays
// red, and the selection the user had is there again afterwards.
TEST(PFLayoutControllerFlow, StripColorOfATableKeepsTheUsersSelection)
{
    FlowLayout layout;
    const QVariantMap red{{kit::ForegroundColorAttributeName, QColor(Qt::red)}};
    // Like FlowLayout::add, but with a red text colour over the whole string, so that a stripped
    // colour can be told from one that was kept.
    const auto addRed = [&](const QString &text) {
        const MQTableObjectRef table = MQTableObject::simpleTableFromMutableAttributedString(
            std::make_shared<kit::MutableAttributedString>(text, red));
        const PFRootTableRef root = layout.controller.insertTable(*table, PFLayout::NotFound_k);
        layout.controller.relayOutRootTablesNeedingDisplay();
        return root.get();
    };
    PFRootTable *user = addRed(QStringLiteral("The user's selection is here."));
    PFRootTable *stripped = addRed(QStringLiteral("This entry loses its colour."));
    PFTextElement *userElement = user->firstActiveTextElement_p();
    PFTextElement *strippedElement = stripped->firstActiveTextElement_p();
    ASSERT_TRUE(userElement && strippedElement);
    layout.flow()->forceNewResponder(userElement);
    // Selects "user's", characters 4 to 9. The responder and its range are both set before the
    // flow is told to take its selection from them.
    userElement->setSelectedRange(kit::Range(4, 6));
    layout.flow()->getSelectionVarsFromFirstResponder();

    layout.controller.stripColorFromRootTable(stripped);
    layout.undo.endEventGroup();

    const auto colourAt = [](PFTextElement *element, qsizetype index) {
        return element->textStorage()->attribute(kit::ForegroundColorAttributeName, index).value<QColor>();
    };
    // Looks near the start and well into the text, so that colour stripped from only the first
    // characters would be noticed.
    EXPECT_EQ(colourAt(strippedElement, 0), QColor(Qt::black));
    EXPECT_EQ(colourAt(strippedElement, 20), QColor(Qt::black));
    // Index 5 lies inside the user's selection: it would turn black if the command worked on the
    // current selection and not on the table it was given.
    EXPECT_EQ(colourAt(userElement, 5), QColor(Qt::red));
    EXPECT_EQ(userElement->selectedRange(), kit::Range(4, 6));
    // The command must not leave its own selection behind in the stripped entry.
    EXPECT_EQ(strippedElement->selectedRange().length, 0);
    EXPECT_EQ(layout.undo.undoActionName(), QStringLiteral("Strip Color"));
    layout.undo.undo();
    EXPECT_EQ(colourAt(strippedElement, 0), QColor(Qt::red));
}

// Isolate: the text of the selection's entry before and after the
// selection goes; other entries keep theirs.
TEST(PFLayoutControllerFlow, IsolateKeepsOnlyTheSelectionOfItsEntry)
{
    FlowLayout layout;
    PFRootTable *other = layout.add(QStringLiteral("Another entry."));
    PFRootTable *table = layout.add(QStringLiteral("Before the words kept after."));
    PFTextElement *element = table->firstActiveTextElement_p();
    ASSERT_NE(element, nullptr);
    layout.flow()->forceNewResponder(element);
    // Characters 11 to 20. "Before the " takes up 0 to 10 and " after." starts at 21, so there is
    // text to remove on both sides.
    element->setSelectedRange(kit::Range(11, 10)); // "words kept"
    layout.flow()->getSelectionVarsFromFirstResponder();

    layout.controller.doIsolateSelection();
    // Text goes from both sides of the selection, but as one undo group: the single undo below has
    // to bring back both parts.
    layout.undo.endEventGroup();
    QCoreApplication::processEvents();
    EXPECT_TRUE(FlowLayout::textOf(table).startsWith(QStringLiteral("words kept")));
    EXPECT_FALSE(FlowLayout::textOf(table).contains(QStringLiteral("Before")));
    // The other entry stands before this one in the same flow, so removing everything ahead of the
    // selection must stop at the start of the selection's own entry.
    EXPECT_TRUE(FlowLayout::textOf(other).startsWith(QStringLiteral("Another entry.")));
    layout.undo.undo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(FlowLayout::textOf(table).startsWith(QStringLiteral("Before the words kept after.")));
}

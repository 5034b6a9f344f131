// The document's side of editing the laid-out text: every document has a
// flow controller on its own undo manager, the layout's reports of clicks
// and edits reach the entries, and in a window a drag selects text that the
// Edit menu copies, highlights and takes back.

#include "document/DocumentWindowSupport.h"
#include "DocumentEntriesTestSupport.h"

#include "document/PFBrowserStandIn.h"
#include "document/PFDocumentController.h"
#include "document/PFDocumentWindow.h"
#include "document/PFMenuTable.h"
#include "kit/text/TextStorage.h"
#include "kit/undo/UndoManager.h"
#include "layout/pages/PFRootTable.h"
#include "layout/text/MQFlowController.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/PFTextElement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

TEST(PFDocumentEditing, EveryDocumentSelectsAndEditsOnItsOwnUndoManager)
{
    PFDocument first;
    PFDocument second;
    for (PFDocument *document : {&first, &second}) {
        MQFlowController *flow = document->theLayout()->flowController();
        ASSERT_NE(flow, nullptr);
        EXPECT_EQ(flow->undoManager(), document->undoManager());
        EXPECT_EQ(flow->delegate(), static_cast<MQFlowClient *>(document->theLayout()));
    }
    EXPECT_NE(first.theLayout()->flowController(), second.theLayout()->flowController());
}

TEST(PFDocumentEditing, ClicksAndEditsInTheLayoutReachTheirEntries)
{
    EntriesFixture fixture;
    PFDocument &document = fixture.document;
    for (const char *name : {"a", "b", "c"})
        fixture.render(fixture.add(QString::fromLatin1(name), PFEntry::SourceFile));
    ASSERT_EQ(fixture.layoutOrder(), (QStringList{"a", "b", "c"}));
    document.clearChangeCount();
    document.setSelectedEntryIndices({0});

    // An index no entry has marks no entry and selects none.
    document.editedItemInLayoutAtIndex(7);
    document.mouseClickInLayoutAtIndex(7);
    for (const PFEntryRef &entry : document.pfEntries())
        EXPECT_FALSE(entry->hasBeenEdited());
    EXPECT_EQ(document.selectedEntryIndices(), QList<int>{0});
    document.clearChangeCount();

    document.editedItemInLayoutAtIndex(1);
    EXPECT_TRUE(document.isDocumentEdited());
    const QList<PFEntryRef> &entries = document.pfEntries();
    EXPECT_FALSE(entries.at(0)->hasBeenEdited());
    EXPECT_TRUE(entries.at(1)->hasBeenEdited());
    EXPECT_FALSE(entries.at(2)->hasBeenEdited());

    document.mouseClickInLayoutAtIndex(2);
    EXPECT_EQ(document.selectedEntryIndices(), QList<int>{2});
}

// The layout's own report of an edit goes through the same way: the edit
// of a root table's text marks its entry.
TEST(PFDocumentEditing, AnEditOfTheLayoutsTextMarksItsEntryEdited)
{
    EntriesFixture fixture;
    PFDocument &document = fixture.document;
    for (const char *name : {"first", "second"})
        fixture.render(fixture.add(QString::fromLatin1(name), PFEntry::SourceFile));
    document.clearChangeCount();
    PFLayoutController *layout = document.theLayout();
    PFRootTable *table = document.pfEntries().at(1)->bodyRootTable().get();
    ASSERT_NE(table, nullptr);
    layout->rootTableHasBeenEdited(table);
    EXPECT_TRUE(document.pfEntries().at(1)->hasBeenEdited());
    EXPECT_FALSE(document.pfEntries().at(0)->hasBeenEdited());
    EXPECT_TRUE(document.isDocumentEdited());
}

// A person's gesture in the window: a drag over the first line of the page
// selects its words, Copy puts them on the clipboard, Highlight marks them
// (the entry is edited) and Undo takes the highlight back.
TEST(PFDocumentEditing, ADragInTheWindowSelectsTextThatTheEditMenuCopiesAndHighlights)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeFileIn(dir, QStringLiteral("page.html"),
                                     "<html><head><title>Notes</title></head><body>"
                                     "<p>Apples and pears ripen along the north wall of the orchard.</p>"
                                     "<p>A second paragraph below the first.</p></body></html>");
    ASSERT_FALSE(path.isEmpty());
    useBrowserStandIn();
    PFDocumentController::setUnsavedChangesQuestion(
        [](PFDocument *) { return PFDocumentController::UnsavedAnswer::DontSave; });
    const int mode = MQFlowController::selectionMode();
    MQFlowController::setSelectionMode(MQFlowController::TraditionalMode);
    {
        PFDocumentController controller;
        PFDocument *document = openLaidOutDocument(controller, path);
        ASSERT_NE(document, nullptr);
        PFDocumentWindow *window = document->theWindow();
        PFLayoutController *layout = document->theLayout();
        QApplication::processEvents();
        window->activateWindow();

        const QList<PFTextElement *> elements = layout->flattenContentWithActiveState(false);
        ASSERT_FALSE(elements.isEmpty());
        PFTextElement *element = elements.first();
        QGraphicsView *view = window->theDocumentView;
        view->ensureVisible(element, 0, 0);
        QApplication::processEvents();
        QWidget *viewport = view->viewport();
        // Along the middle of the first line, from its start to past its
        // middle.
        const QRectF bounds = element->bounds();
        const QPoint from = view->mapFromScene(element->mapToScene(QPointF(bounds.left() + 1, 8)));
        const QPoint to = view->mapFromScene(element->mapToScene(QPointF(bounds.left() + 150, 8)));
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 4; ++step) {
            const QPointF at = from + (to - from) * (step / 4.0);
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
        QApplication::processEvents();

        ASSERT_TRUE(layout->hasSelection());
        const QString selected = layout->plainTextSelection();
        EXPECT_GE(selected.size(), 6);
        EXPECT_TRUE(QStringLiteral("Apples and pears ripen along the north wall of the orchard.").startsWith(selected))
            << selected.toStdString();
        // The click selected the entry.
        EXPECT_EQ(document->selectedEntryIndices(), QList<int>{0});

        PFMenuBar *bar = window->menuBarTable();
        bar->validateAll();
        QAction *copy = bar->actionForCommand("copy");
        ASSERT_TRUE(copy->isEnabled());
        copy->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);

        // Highlight marks the words and edits the entry; Undo takes the
        // highlight back and selects the words again.
        const kit::TextStorage *storage = element->textStorage();
        ASSERT_NE(storage, nullptr);
        const qsizetype at = storage->string().indexOf(selected);
        ASSERT_GE(at, 0);
        const auto highlighted = [&] {
            return storage->attribute(MQHighlightAttributeName, at).isValid()
                && storage->attribute(MQHighlightAttributeName, at + selected.size() - 1).isValid();
        };
        document->clearChangeCount();
        ASSERT_FALSE(layout->hasHighlightedTextSelected());
        document->highlightToggle(nullptr);
        document->undoManager()->endEventGroup();
        EXPECT_TRUE(highlighted());
        EXPECT_FALSE(storage->attribute(MQHighlightAttributeName, at + selected.size()).isValid());
        EXPECT_TRUE(document->pfEntries().first()->hasBeenEdited());
        EXPECT_TRUE(document->isDocumentEdited());
        document->undoOverride(nullptr);
        QApplication::processEvents();
        EXPECT_FALSE(storage->attribute(MQHighlightAttributeName, at).isValid());
        EXPECT_EQ(layout->plainTextSelection(), selected);

        controller.closeDocument(document, false);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    MQFlowController::setSelectionMode(mode);
    PFDocumentController::setUnsavedChangesQuestion({});
    PFDocument::setBrowserFactory({});
}

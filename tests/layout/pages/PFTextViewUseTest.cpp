// What a user does with the text views of laid-out pages, through the
// document view as the window shows it: clicking into a text, selecting by
// dragging, typing, printing and deleting the entry. The text views are
// lightweight children of their slices until a click promotes them; they
// are scene items without a QObject of their own.

#include "RealPagesSupport.h"

#include "kit/text/LayoutManager.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextStorage.h"
#include "kit/undo/UndoManager.h"
#include "layout/edit/PFEditController.h"
#include "layout/elements/MQParentView.h"
#include "layout/pages/PFPage.h"
#include "layout/text/MQFlowController.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"
#include "page/table/MQTableObject.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <functional>

using namespace pftest;

namespace {

// The tests address these texts by character index: in the first, 6 is the b of "beta" and 11 the
// g of "gamma"; in the second, 5 is the first letter of "eta". Changing a text means changing the
// expected ranges too.
const QString kFirstText = QStringLiteral("Alpha beta gamma delta epsilon.");
const QString kSecondText = QStringLiteral("Zeta eta theta iota kappa.");

// Two entries of one text each, laid out on letter paper and shown in the
// layout's document view.
struct ShownLayout
{
    // Members are destroyed in reverse order: the editor goes first, then the controller, the undo
    // manager and last the window that the editor was given.
    QWidget window;
    kit::UndoManager undo;
    PFLayoutController controller;
    std::unique_ptr<PFEditController> editor;
    PFRootTable *first = nullptr;
    PFRootTable *second = nullptr;

    ShownLayout()
    {
        window.resize(1100, 1400);
        setLetterPaperInPoints(controller);
        controller.setUndoManager(&undo);
        editor = std::make_unique<PFEditController>(&window);
        // With no animation time, the tests need not wait for the editor to open or close.
        editor->setAnimationDuration(0);
        controller.setEditController(editor.get());
        controller.makeFlowController();
        first = add(kFirstText);
        second = add(kSecondText);
        QGraphicsView *view = controller.docView();
        view->setParent(&window);
        view->setGeometry(window.rect());
        window.show();
        // Clicks are sent to viewport points, so the text has to be scrolled into view before a
        // test computes one.
        view->ensureVisible(element(first)->sceneBoundingRect());
        QApplication::setActiveWindow(&window);
        view->setFocus();
        // Lets the pending show and focus events run before a test sends its first click.
        QApplication::processEvents();
    }
    ~ShownLayout()
    {
        // The editor is destroyed before the controller, so the controller must let go of it here.
        // The view is detached because a Qt parent deletes its children, and the window should not
        // claim the controller's view.
        controller.setEditController(nullptr);
        controller.docView()->setParent(nullptr);
    }

    PFRootTable *add(const QString &text)
    {
        const MQTableObjectRef table =
            MQTableObject::simpleTableFromMutableAttributedString(std::make_shared<kit::MutableAttributedString>(text));
        const PFRootTableRef root = controller.insertTable(*table, PFLayout::NotFound_k);
        // Both entries on the first page.
        root->setStartOnNewPage(false);
        // The page-start flag is changed after the insertion, so another layout pass is needed to
        // bring the entry up onto the first page.
        controller.relayOutRootTablesNeedingDisplay();
        // The local reference ends here; the raw pointer stays valid because the controller holds
        // the table, until the entry is deleted.
        return root.get();
    }

    static PFTextElement *element(PFRootTable *table) { return table->firstActiveTextElement_p(); }

    // The viewport point over the character of the entry's first element.
    QPoint pointAt(PFRootTable *table, qsizetype index) const
    {
        PFTextElement *view = element(table);
        kit::LayoutManager *manager = view->layoutManager();
        // The character index serves as the glyph index, which needs a text with one glyph for
        // each character.
        const QRectF glyph = manager->boundingRectForGlyphRange(kit::Range(index, 1), view->textContainer());
        // Half a unit inside the left edge, the point falls in the glyph's leading half, so a
        // click puts the caret before the character and not after it. The point goes from view to
        // scene to viewport coordinates.
        return controller.docView()->mapFromScene(view->mapToScene(QPointF(glyph.left() + 0.5, glyph.center().y())));
    }

    QWidget *viewport() const { return controller.docView()->viewport(); }

    // The first page as the scene draws it, without carets or selections.
    QImage pageImage() const
    {
        PFPage *page = controller.pageAtIndex(0);
        const QRectF rect = page->sceneBoundingRect();
        QImage image(rect.size().toSize(), QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it is filled before the scene is drawn over it.
        image.fill(Qt::white);
        // These switches are static and affect every text view, so they are turned back on after
        // drawing. Left on during it, the caret of a clicked view would make images differ that
        // should match.
        MQFlowTextView::setShouldDrawInsertionPoints(false);
        MQFlowTextView::setShouldDrawSelection(false);
        QPainter painter(&image);
        // Source and target have the same size, so the page is drawn unscaled.
        controller.scene()->render(&painter, QRectF(QPointF(), rect.size()), rect);
        painter.end();
        MQFlowTextView::setShouldDrawInsertionPoints(true);
        MQFlowTextView::setShouldDrawSelection(true);
        return image;
    }
};

QGraphicsItem *focusOf(const ShownLayout &shown)
{
    return shown.controller.scene()->focusItem();
}

// One case of user behaviour: act performs the input and check examines the result. An ASSERT that
// fails in act leaves only that function, so check still runs.
struct UseRow
{
    const char *name;
    std::function<void(ShownLayout &)> act;
    std::function<void(ShownLayout &)> check;
};

} // namespace

TEST(PFTextViewUse, WhatAUserDoesWithTheTextOfALaidOutPage)
{
    const QList<UseRow> rows = {
        {"a click puts the caret in the text and makes its view the responder",
         [](ShownLayout &s) { QTest::mouseClick(s.viewport(), Qt::LeftButton, {}, s.pointAt(s.first, 6)); },
         [](ShownLayout &s) {
             PFTextElement *element = ShownLayout::element(s.first);
             EXPECT_EQ(PFTextElement::fromItem(focusOf(s)), element);
             EXPECT_EQ(s.controller.flowController()->responder(), element);
             EXPECT_EQ(element->selectedRange(), kit::Range(6, 0));
             // Promoted: it and the views above it take part in the scene's
             // routing.
             EXPECT_TRUE(MQParentView::isInWindow(element));
             // A promoted view is no longer a lightweight child, so it has no parent view to
             // report.
             EXPECT_FALSE(element->parentView());
         }},
        {"a click into the other entry moves the responder and demotes the first view",
         [](ShownLayout &s) {
             QTest::mouseClick(s.viewport(), Qt::LeftButton, {}, s.pointAt(s.first, 6));
             QTest::mouseClick(s.viewport(), Qt::LeftButton, {}, s.pointAt(s.second, 5));
         },
         [](ShownLayout &s) {
             PFTextElement *first = ShownLayout::element(s.first);
             PFTextElement *second = ShownLayout::element(s.second);
             EXPECT_EQ(PFTextElement::fromItem(focusOf(s)), second);
             EXPECT_EQ(second->selectedRange(), kit::Range(5, 0));
             EXPECT_TRUE(MQParentView::isInWindow(second));
             EXPECT_FALSE(MQParentView::isInWindow(first));
             // Demotion hands the view back to a parent view that lists it as a child; the pointer
             // is tested first because the next line follows it.
             ASSERT_NE(first->parentView(), nullptr);
             EXPECT_TRUE(first->parentView()->isAChild(first));
         }},
        {"a drag selects the characters it passes",
         [](ShownLayout &s) {
             QTest::mousePress(s.viewport(), Qt::LeftButton, {}, s.pointAt(s.first, 0));
             QTest::mouseMove(s.viewport(), s.pointAt(s.first, 3));
             QTest::mouseMove(s.viewport(), s.pointAt(s.first, 11));
             // The release point is at the left edge of character 11, so that character stays out
             // and the 11 before it, "Alpha beta " with its trailing space, are selected.
             QTest::mouseRelease(s.viewport(), Qt::LeftButton, {}, s.pointAt(s.first, 11));
         },
         [](ShownLayout &s) { EXPECT_EQ(ShownLayout::element(s.first)->selectedRange(), kit::Range(0, 11)); }},
        {"typing after a click edits the text at the caret",
         [](ShownLayout &s) {
             QTest::mouseClick(s.viewport(), Qt::LeftButton, {}, s.pointAt(s.first, 6));
             // The keys open the in-place editor over the text; approving
             // the edit puts it into the text.
             QTest::keyClicks(s.viewport(), QStringLiteral("xy"));
             QApplication::processEvents();
             // The text storage changes only once the edit is approved, so an editor must be open
             // at this point.
             ASSERT_TRUE(s.editor->isEditing());
             s.editor->approveEdit();
         },
         [](ShownLayout &s) {
             EXPECT_EQ(ShownLayout::element(s.first)->textStorage()->string(),
                       QStringLiteral("Alpha xybeta gamma delta epsilon."));
             EXPECT_EQ(ShownLayout::element(s.second)->textStorage()->string(), kSecondText);
         }},
        {"printing shows the text of both entries",
         [](ShownLayout &) {},
         [](ShownLayout &s) {
             std::unique_ptr<PFDocPrintView> print = s.controller.printableViewAtDPI(116);
             ASSERT_TRUE(print);
             const QImage image = printedPageImage(*print, 1);
             // A blank page would count 0 pixels that differ from white.
             EXPECT_GT(pixelsUnlike(image, qRgb(255, 255, 255)), 200);
         }},
        {"deleting the entry takes its views out of the scene, and pointers to them turn null",
         [](ShownLayout &s) { QTest::mouseClick(s.viewport(), Qt::LeftButton, {}, s.pointAt(s.second, 2)); },
         [](ShownLayout &s) {
             MQFlowTextViewPointer<PFTextElement> watched(ShownLayout::element(s.second));
             // The watching pointer turns null on deletion, so the plain address is kept to search
             // the scene with. It is only compared, never followed.
             QGraphicsItem *item = watched.data();
             ASSERT_FALSE(watched.isNull());
             s.controller.deleteRootTableAtIndex(1);
             s.controller.layoutContent();
             QApplication::processEvents();
             EXPECT_TRUE(watched.isNull());
             EXPECT_FALSE(s.controller.scene()->items().contains(item));
             EXPECT_EQ(s.controller.flowController()->flowElementArray().size(), 1);
         }},
    };
    for (const UseRow &row : rows) {
        SCOPED_TRACE(row.name);
        // Each case gets its own layout, so that focus, selection and edits do not carry over to
        // the next.
        ShownLayout shown;
        ASSERT_TRUE(shown.first && shown.second);
        row.act(shown);
        row.check(shown);
    }
}

// A page draws the same whether its text views are lightweight children the
// slices hold or real subviews a click promoted, and once demoted again.
TEST(PFTextViewUse, APageDrawsTheSameWhateverItsViewsJoinedTheSceneAs)
{
    ShownLayout shown;
    const QImage before = shown.pageImage();
    // Two blank images would also be equal, so the page must first be shown to have something
    // drawn on it.
    EXPECT_GT(pixelsUnlike(before, qRgb(255, 255, 255)), 200);
    QTest::mouseClick(shown.viewport(), Qt::LeftButton, {}, shown.pointAt(shown.first, 6));
    ASSERT_TRUE(MQParentView::isInWindow(ShownLayout::element(shown.first)));
    EXPECT_TRUE(shown.pageImage() == before);
    QTest::mouseClick(shown.viewport(), Qt::LeftButton, {}, shown.pointAt(shown.second, 3));
    ASSERT_FALSE(MQParentView::isInWindow(ShownLayout::element(shown.first)));
    // By now the roles are swapped: the first view is demoted and the second promoted, and the
    // image must still match pixel for pixel.
    EXPECT_TRUE(shown.pageImage() == before);
}

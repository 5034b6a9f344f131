// A document window used as a person uses it, on a real page: File > Open
// of an HTML file renders and lays it out into pages the window shows; the
// text cursor goes to the top of the entry and the Font menu acts on the
// selection; the scale changes; closing asks about the unsaved changes.

#include "document/DocumentWindowSupport.h"
#include "document/PFBrowserStandIn.h"
#include "document/PFDocument.h"
#include "document/PFDocumentController.h"
#include "document/PFDocumentWindow.h"
#include "document/PFMenuTable.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/TextStorage.h"
#include "kit/undo/UndoManager.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/text/MQFlowTextView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGraphicsView>
#include <QImage>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Whether the picture holds anything but the desk around the pages: a
// white page with dark text on it.
bool showsAPageWithText(const QImage &image)
{
    int white = 0;
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.lightness() > 250)
                ++white;
            else if (colour.lightness() < 80)
                ++dark;
        }
    }
    return white > 1000 && dark > 20;
}

} // namespace

TEST(PFDocumentWindowUse, AnOpenedPageLaysOutAndTheWindowWorksOnIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeFileIn(dir, QStringLiteral("page.html"),
                                     "<html><head><title>A page</title></head><body><h1>Heading of the page</h1>"
                                     "<p>Some words of a paragraph that the person reads, long enough to fill a line or two of the "
                                     "page it lays out on, and then some more of them.</p></body></html>");
    ASSERT_FALSE(path.isEmpty());
    useBrowserStandIn();
    QStringList asked;
    auto answer = PFDocumentController::UnsavedAnswer::Cancel;
    PFDocumentController::setUnsavedChangesQuestion([&](PFDocument *document) {
        asked << document->displayName();
        return answer;
    });
    {
        PFDocumentController controller;
        PFDocument *document = openLaidOutDocument(controller, path);
        ASSERT_NE(document, nullptr);
        PFDocumentWindow *window = document->theWindow();
        PFLayoutController *layout = document->theLayout();
        QApplication::processEvents();

        // The pages show in the editor.
        EXPECT_EQ(window->selectedTabIdentifier(), QStringLiteral("editor"));
        EXPECT_EQ(window->pageCounterField->text().contains(QString::number(layout->numberOfPages())), true);
        EXPECT_TRUE(showsAPageWithText(window->theDocumentView->viewport()->grab().toImage()));

        // The first entry laid out into the empty layout got the cursor at
        // its top, so the Font menu is on.
        PFMenuBar *bar = window->menuBarTable();
        window->activateWindow();
        EXPECT_NE(window->focusTextView(), nullptr);
        document->moveInsertionPointToTopOfEntry(nullptr);
        ASSERT_NE(window->focusTextView(), nullptr);
        EXPECT_EQ(window->focusTextView()->selectedRange().location, 0);
        bar->validateAll();
        EXPECT_TRUE(bar->actionForCommand("underline")->isEnabled());
        // The rendered page, once selected, can be reloaded.
        document->setSelectedEntryIndex(0);
        bar->validateAll();
        EXPECT_TRUE(bar->actionForCommand("doReloadItems")->isEnabled());
        // Font > Underline underlines the selected words.
        MQFlowTextView *view = window->focusTextView();
        view->setSelectedRange(kit::Range(0, 7));
        bar->actionForCommand("underline")->trigger();
        ASSERT_NE(view->textStorage(), nullptr);
        EXPECT_NE(view->textStorage()->attribute(kit::UnderlineStyleAttributeName, 0).toInt(), 0);

        // A half scale shrinks the view, not the pages.
        const int pages = layout->numberOfPages();
        window->scaleSlider->setValue(50);
        EXPECT_NEAR(window->theDocumentView->transform().m11(), 0.5, 1e-6);
        EXPECT_EQ(layout->numberOfPages(), pages);
        window->scaleSlider->setValue(100);

        // Closing with unsaved changes asks; Cancel keeps the window.
        document->updateChangeCount(PFDocument::ChangeDone);
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(asked.size(), 1);
        EXPECT_TRUE(window->isVisible());
        ASSERT_EQ(controller.documents().size(), 1);
        // Don't Save closes it.
        answer = PFDocumentController::UnsavedAnswer::DontSave;
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(asked.size(), 2);
        EXPECT_TRUE(controller.documents().isEmpty());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    PFDocumentController::setUnsavedChangesQuestion({});
    PFDocument::setBrowserFactory({});
}

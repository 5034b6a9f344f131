// A document with its window, used as a person would: the tabs and what
// follows from them, the drawer and the find tab, the scale slider and
// button, the document view's placement, the address field.

#include "DocumentWindowSupport.h"

#include "document/PFDocument.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "page/capture/MQHTMLObject.h"
#include "kit/defaults/UserDefaults.h"
#include "kit/strings/LocalizedStrings.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFPage.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/MQRulerView.h"
#include "kit/undo/UndoManager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QGraphicsView>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

class DocumentWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each window starts from the toolbar's defaults, whatever an
        // earlier test left saved.
        kit::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("pf_toolbar"));
        document = std::make_unique<PFDocument>();
        auto browser = std::make_unique<RecordingBrowser>(&log);
        this->browser = browser.get();
        // A browser with a view of its own (the window takes it).
        browser->view = new QWidget;
        document->setBrowser(std::move(browser));
        window = showWindowOf(*document);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override
    {
        closeWindowOf(document);
    }

    RecordingBrowser::Log log;
    RecordingBrowser *browser = nullptr;
    std::unique_ptr<PFDocument> document;
    PFDocumentWindow *window = nullptr;
};

} // namespace

TEST_F(DocumentWindowTest, ANewDocumentOpensOnTheBrowserWithTheDrawerOnItsThumbnails)
{
    EXPECT_TRUE(document->browserTabActive());
    EXPECT_EQ(window->selectedTabIdentifier(), QStringLiteral("browser"));
    EXPECT_TRUE(document->drawerVisible());
    EXPECT_EQ(window->selectedDrawerTabIdentifier(), QStringLiteral("thumb"));
    EXPECT_EQ(window->drawerModeControl->currentIndex(), 0);
    // The ruler is wanted (its menu item checked at 100 %), frames are off.
    EXPECT_TRUE(window->menuActionForTag(10016)->isChecked());
    EXPECT_FALSE(window->showFramesButton->isChecked());
    // The drawer's second view is out of sight.
    EXPECT_TRUE(window->drawerSplitView->suppressSecondView());
    EXPECT_TRUE(document->isEmpty());
    // The browser heard of its tab; the set-up passed the editor first.
    EXPECT_GE(log.tabActivated, 1);
    browser->history = 1;
    EXPECT_FALSE(document->isEmpty());
}

TEST_F(DocumentWindowTest, PrintAndExportTitlesFollowTheTab)
{
    struct Row
    {
        const char *tab;
        const char *print;
        const char *pdf;
    };
    const Row rows[] = {
        {"editor", "PrintMenuEditMode", "ExportPDFMenuEditMode"},
        {"browser", "PrintMenuBrowseMode", "ExportPDFMenuBrowseMode"},
        {"editor", "PrintMenuEditMode", "ExportPDFMenuEditMode"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.tab);
        window->selectTabWithIdentifier(QString::fromLatin1(row.tab));
        EXPECT_EQ(window->menuActionForTag(10001)->text(), kit::localizedString(QString::fromLatin1(row.print)));
        EXPECT_EQ(window->menuActionForTag(10002)->text(), kit::localizedString(QString::fromLatin1(row.pdf)));
    }
    // The mode switch button goes to the other tab, as the person clicks it.
    QTest::mouseClick(window->browseEditButton, Qt::LeftButton);
    EXPECT_EQ(window->selectedTabIdentifier(), QStringLiteral("browser"));
    QTest::mouseClick(window->browseEditButton, Qt::LeftButton);
    EXPECT_EQ(window->selectedTabIdentifier(), QStringLiteral("editor"));
}

TEST_F(DocumentWindowTest, TheSliderSnapsNearOneHundredAndFifty)
{
    document->editorActivate(nullptr);
    struct Row
    {
        int value;
        int shown;
    };
    const Row rows[] = {{95, 100}, {109, 100}, {91, 100}, {52, 50}, {46, 50}, {54, 50},
                        {55, 55},  {90, 90},   {110, 110}, {45, 45}, {150, 150}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(PFDocument::snappedScaleValue(row.value), row.shown);
        window->scaleSlider->setValue(row.value);
        EXPECT_EQ(window->scaleSlider->value(), row.shown);
        EXPECT_FLOAT_EQ(document->viewScale(), row.shown / 100.0f);
        EXPECT_NEAR(window->theDocumentView->transform().m11(), row.shown / 100.0, 1e-6);
        EXPECT_EQ(window->scaleButton->text(), QStringLiteral("%1%").arg(row.shown));
    }
    // The person drags the slider with the keyboard: one step from 100 is 99,
    // which snaps back to 100.
    window->scaleSlider->setValue(100);
    window->scaleSlider->setFocus();
    QTest::keyClick(window->scaleSlider, Qt::Key_Left);
    EXPECT_EQ(window->scaleSlider->value(), 100);
}

TEST_F(DocumentWindowTest, TheScaleButtonTogglesBetweenOneHundredAndTheLastScale)
{
    document->editorActivate(nullptr);
    struct Step
    {
        int before;       // slider value set first (0: leave as is)
        int after;        // slider value after the click
        float remembered; // the last scale kept
        const char *title;
        const char *alternate;
    };
    const Step steps[] = {
        {75, 100, 0.75f, "100%", "75%"}, // at 75 % it goes to 100 % and remembers 75 %
        {0, 75, 0.0f, "75%", "100%"},    // pressed again it goes back and forgets
        {100, 100, 0.0f, "100%", "100%"}, // at 100 % with nothing remembered it stays
        {59, 100, 0.59f, "100%", "59%"},
        {0, 59, 0.0f, "59%", "100%"},    // a remembered 59 % comes back as 59 %
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.before * 1000 + step.after);
        if (step.before)
            window->scaleSlider->setValue(step.before);
        QTest::mouseClick(window->scaleButton, Qt::LeftButton);
        EXPECT_EQ(window->scaleSlider->value(), step.after);
        EXPECT_FLOAT_EQ(document->lastViewScale(), step.remembered);
        EXPECT_EQ(window->scaleButton->text(), QString::fromLatin1(step.title));
        EXPECT_EQ(window->scaleButton->property("pfAlternateTitle").toString(), QString::fromLatin1(step.alternate));
    }
}

TEST(PFDocumentViewPlacement, NarrowWindowsShowThePrintableWidthAndWideOnesCentreThePage)
{
    // Letter paper in layout units with 0.6 inch margins: 612 x 116/72
    // wide, margins 0.6 x 116 each side; the page frame adds 50 a side.
    const double paper = std::trunc(612.0 * 116.0 / 72.0);
    const double margin = std::trunc(0.6 * 116.0);
    const double display = paper - 2 * margin;
    const double framed = paper + 2 * PFPage::pageFramePadding().width();
    struct Row
    {
        double scale;
        double clip;
        double container;
        double x;
    };
    const Row rows[] = {
        // Narrower than the printable width plus 8: exactly that wide.
        {1.0, 300.0, display + 8.0, std::trunc((display + 8.0 - framed) * 0.5)},
        {0.5, 100.0, display * 0.5 + 8.0, std::trunc((display * 0.5 + 8.0 - framed * 0.5) * 0.5)},
        // Wide: the framed page centred, x rounded toward zero.
        {1.0, 1501.0, 1501.0, std::trunc((1501.0 - framed) * 0.5)},
        {1.5, 2001.0, 2001.0, std::trunc((2001.0 - framed * 1.5) * 0.5)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.clip);
        const PFDocument::DocumentViewPlacement placement =
            PFDocument::documentViewPlacement(framed, display, row.scale, row.clip);
        EXPECT_DOUBLE_EQ(placement.containerWidth, row.container);
        EXPECT_DOUBLE_EQ(placement.x, row.x);
        if (row.container != row.clip) {
            // With equal margins the printable area starts 4 points in and
            // the page frame reaches past the container's left edge.
            const double printableLeft =
                placement.x + (PFPage::pageFramePadding().width() + margin) * row.scale;
            EXPECT_NEAR(printableLeft, 4.0, 1.0);
            EXPECT_LT(placement.x, 0.0);
        }
    }
}

TEST_F(DocumentWindowTest, ResizingWhileTheBrowserShowsLeavesTheLayoutViewUntilTheEditorShows)
{
    document->editorActivate(nullptr);
    const QRectF before = window->theDocumentView->sceneRect();
    document->browserActivate(nullptr);
    window->resize(1300, 760);
    QApplication::processEvents();
    EXPECT_EQ(window->theDocumentView->sceneRect(), before);
    document->editorActivate(nullptr);
    QApplication::processEvents();
    const QRectF after = window->theDocumentView->sceneRect();
    EXPECT_NE(after, before);
    // The container is the clip's width (in scene units at 100 %).
    EXPECT_DOUBLE_EQ(after.width(), window->theDocumentView->viewport()->width());
}

TEST_F(DocumentWindowTest, TheFindTabOpensAClosedDrawerOnTheFindPanel)
{
    QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_FALSE(document->drawerVisible());
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(document->drawerVisible());
    EXPECT_TRUE(document->searchPanelVisible());
    EXPECT_EQ(window->drawerModeControl->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), window->searchStringField);
    // The segmented control takes the drawer back to the thumbnails.
    window->drawerModeControl->setCurrentIndex(0);
    EXPECT_EQ(window->selectedDrawerTabIdentifier(), QStringLiteral("thumb"));
    EXPECT_FALSE(document->searchPanelVisible());
}

TEST_F(DocumentWindowTest, TheAddressFieldBrowsesInTheBrowserAndAddsAnEntryInTheEditor)
{
    // Only blanks: nothing at all.
    window->addURLField->setFocus();
    QTest::keyClicks(window->addURLField, QStringLiteral("   "));
    QTest::keyClick(window->addURLField, Qt::Key_Return);
    EXPECT_TRUE(log.loaded.isEmpty());
    EXPECT_TRUE(document->pfEntries().isEmpty());

    // The browser tab browses the address.
    window->addURLField->clear();
    QTest::keyClicks(window->addURLField, QStringLiteral("http://127.0.0.1:9/a.html"));
    QTest::keyClick(window->addURLField, Qt::Key_Return);
    EXPECT_EQ(log.loaded, QStringList{QStringLiteral("http://127.0.0.1:9/a.html")});
    EXPECT_TRUE(document->pfEntries().isEmpty());

    // The editor adds it as the last entry, waiting for its page; the field
    // shows the address as the entry made it.
    document->editorActivate(nullptr);
    window->addURLField->clear();
    QTest::keyClicks(window->addURLField, QStringLiteral("  www.example.org/b.html "));
    QTest::keyClick(window->addURLField, Qt::Key_Return);
    ASSERT_EQ(document->pfEntries().size(), 1);
    const QString address = document->pfEntries().first()->address();
    EXPECT_EQ(address, QStringLiteral("http://www.example.org/b.html"));
    EXPECT_EQ(window->addURLField->text(), address);
    EXPECT_EQ(log.loaded.last(), address);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(window->isWindowModified());
}

TEST_F(DocumentWindowTest, OpenLocationShowsAHiddenToolbarUntilAnAddressIsTaken)
{
    window->theToolbar->hide();
    QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(window->theToolbar->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), window->addURLField);
    // Only spaces: the toolbar stays.
    QTest::keyClicks(window->addURLField, QStringLiteral("  "));
    QTest::keyClick(window->addURLField, Qt::Key_Return);
    EXPECT_TRUE(window->theToolbar->isVisible());
    QTest::keyClicks(window->addURLField, QStringLiteral("http://127.0.0.1:9/"));
    QTest::keyClick(window->addURLField, Qt::Key_Return);
    EXPECT_FALSE(window->theToolbar->isVisible());
}

TEST(PFDocumentDrawer, AltOnTheDrawerButtonClosesEveryWindowsDrawer)
{
    std::unique_ptr<PFDocument> documents[2] = {std::make_unique<PFDocument>(), std::make_unique<PFDocument>()};
    for (auto &document : documents) {
        document->makeWindowControllers();
        document->theWindow()->show();
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(documents[1]->theWindow()));
    // The second window's drawer closed by hand; the first's open.
    documents[1]->doToggleDrawer(nullptr);
    ASSERT_TRUE(documents[0]->drawerVisible());
    ASSERT_FALSE(documents[1]->drawerVisible());
    // Alt on the first window's button (its drawer open): all close.
    documents[0]->toolbarToggleDrawerWithModifiers(Qt::AltModifier, nullptr);
    EXPECT_FALSE(documents[0]->drawerVisible());
    EXPECT_FALSE(documents[1]->drawerVisible());
    // Again: all open.
    documents[0]->toolbarToggleDrawerWithModifiers(Qt::AltModifier, nullptr);
    EXPECT_TRUE(documents[0]->drawerVisible());
    EXPECT_TRUE(documents[1]->drawerVisible());
    // Without Alt only the one.
    documents[1]->toolbarToggleDrawerWithModifiers(Qt::NoModifier, nullptr);
    EXPECT_TRUE(documents[0]->drawerVisible());
    EXPECT_FALSE(documents[1]->drawerVisible());
    for (auto &document : documents) {
        document->close();
        delete document->theWindow();
    }
}

TEST(PFDocumentStandInBrowser, WithoutABrowserViewTheWindowStaysOnTheEditorWherePagesShow)
{
    RecordingBrowser::Log log;
    PFDocument document;
    document.setBrowser(std::make_unique<RecordingBrowser>(&log));
    document.makeWindowControllers();
    PFDocumentWindow *window = document.theWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->selectedTabIdentifier(), QStringLiteral("editor"));
    // Browsing an address (the empty document's job for the application)
    // loads it and keeps the editor in front.
    document.browserActivate(nullptr);
    document.doBrowseURLString(QStringLiteral("http://127.0.0.1:9/"));
    EXPECT_EQ(window->selectedTabIdentifier(), QStringLiteral("editor"));
    EXPECT_EQ(log.loaded, QStringList{QStringLiteral("http://127.0.0.1:9/")});
    document.close();
    delete window;
}

TEST_F(DocumentWindowTest, TheRulerShowsOnlyAtOneHundredPercentInTheEditor)
{
    document->editorActivate(nullptr);
    QAction *item = window->menuActionForTag(10016);
    struct Row
    {
        int scale;
        bool shown;
    };
    for (const Row &row : {Row{100, true}, Row{150, false}, Row{75, false}, Row{100, true}}) {
        SCOPED_TRACE(row.scale);
        window->scaleSlider->setValue(row.scale);
        EXPECT_EQ(window->horizontalRuler->isVisible(), row.shown);
        EXPECT_EQ(item->isChecked(), row.shown);
        window->menuBarTable()->validateAll();
    }
    // The item turns the wanted ruler off and on again.
    item->trigger();
    EXPECT_FALSE(window->horizontalRuler->isVisible());
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(window->horizontalRuler->isVisible());
    // The divider stop moves up by the ruler's height while it shows.
    const int withRuler = document->splitViewConstrainMaxCoordinate(600);
    item->trigger();
    const int withoutRuler = document->splitViewConstrainMaxCoordinate(600);
    EXPECT_EQ(withoutRuler - withRuler, window->horizontalRuler->sizeHint().height());
}

TEST_F(DocumentWindowTest, FramesGoOnAndOffUndoablyFromTheEditBar)
{
    document->editorActivate(nullptr);
    ASSERT_NE(document->undoManager(), nullptr);
    QTest::mouseClick(window->showFramesButton, Qt::LeftButton);
    EXPECT_TRUE(document->theLayout()->framesVisible());
    EXPECT_TRUE(window->showFramesButton->isChecked());
    document->undoManager()->endEventGroup();
    document->undoOverride(nullptr);
    EXPECT_FALSE(document->theLayout()->framesVisible());
    EXPECT_FALSE(window->showFramesButton->isChecked());
    document->redoOverride(nullptr);
    EXPECT_TRUE(document->theLayout()->framesVisible());
    EXPECT_TRUE(window->showFramesButton->isChecked());
}

TEST_F(DocumentWindowTest, EntriesAreFoundByAddressByPageAndByCaptureDate)
{
    const QDateTime first = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const QDateTime second = first.addSecs(60);
    QList<PFEntryRef> made;
    for (const auto &[url, date] : {std::pair{QStringLiteral("www.a.org/"), first},
                                    std::pair{QStringLiteral("www.b.org/"), first},
                                    std::pair{QStringLiteral("www.a.org/"), second}}) {
        PFEntryRef entry = document->createEntryFromURL(url);
        ASSERT_TRUE(entry);
        entry->HTMLObject()->setCreationDate(date);
        entry->setObjectCreationDate(date);
        document->insertEntry(entry, nullptr);
        made << entry;
    }
    browser->pages << std::make_shared<HistoryPage>(QUrl(QStringLiteral("http://www.a.org/")), second);

    struct Row
    {
        QString url;
        QDateTime date;
        bool exists;
        int index;
    };
    const Row rows[] = {
        {QStringLiteral("http://www.a.org/"), first, true, 0},
        {QStringLiteral("http://www.a.org/"), second, true, 2},
        {QStringLiteral("http://www.b.org/"), second, true, PFLayout::NotFound_k},
        {QStringLiteral("http://www.c.org/"), first, false, PFLayout::NotFound_k},
        {QString(), first, false, PFLayout::NotFound_k},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(qPrintable(row.url));
        EXPECT_EQ(document->existsInEntries(row.url), row.exists);
        EXPECT_EQ(document->indexOfEntryWithURLString(row.url, row.date), row.index);
    }
    // By the very page object, not an equal one.
    EXPECT_EQ(document->indexOfHTMLObject(made.at(1)->HTMLObject().get()), 1);
    const auto equal = MQHTMLObject::initWithURLString(QStringLiteral("www.b.org/"));
    EXPECT_EQ(document->indexOfHTMLObject(equal.get()), PFLayout::NotFound_k);
    EXPECT_EQ(document->indexOfHTMLObject(nullptr), PFLayout::NotFound_k);
    // The browser's counterpart: only the page captured at the entry's date.
    EXPECT_FALSE(document->hasBrowserPageCounterpart(made.at(0).get()));
    EXPECT_TRUE(document->hasBrowserPageCounterpart(made.at(2).get()));
    EXPECT_FALSE(document->hasBrowserPageCounterpart(nullptr));
}

TEST_F(DocumentWindowTest, DeletingEntriesTwoAndFiveTakesThoseAndOneUndoBringsThemBackSelected)
{
    document->editorActivate(nullptr);
    QList<PFEntryRef> made;
    for (int i = 1; i <= 6; ++i) {
        PFEntryRef entry = document->createEntryFromURL(QStringLiteral("www.example.org/%1").arg(i));
        ASSERT_TRUE(entry);
        document->insertEntry(entry, nullptr);
        made << entry;
    }
    document->entryNeedsDisplay(nullptr);
    document->undoManager()->endEventGroup();
    document->setSelectedEntryIndices({1, 4});
    ASSERT_EQ(document->selectedEntryIndices(), (QList<int>{1, 4}));

    document->deleteSelectedEntries();
    document->undoManager()->endEventGroup();
    EXPECT_EQ(document->pfEntries(), (QList<PFEntryRef>{made[0], made[2], made[3], made[5]}));
    EXPECT_TRUE(document->selectedEntryIndices().isEmpty());
    EXPECT_EQ(document->undoManager()->undoActionName(), kit::localizedString(QStringLiteral("DeleteEntries")));

    document->undoOverride(nullptr);
    EXPECT_EQ(document->pfEntries(), made);
    EXPECT_EQ(document->selectedEntryIndices(), (QList<int>{1, 4}));

    // One entry: the singular name; nothing selected: nothing happens.
    document->setSelectedEntryIndices({0});
    document->deleteSelectedEntries();
    document->undoManager()->endEventGroup();
    EXPECT_EQ(document->undoManager()->undoActionName(), kit::localizedString(QStringLiteral("DeleteEntry")));
    const qsizetype count = document->pfEntries().size();
    document->deleteSelectedEntries();
    EXPECT_EQ(document->pfEntries().size(), count);
}

TEST_F(DocumentWindowTest, TheToolbarShowsTheModeSwitchAndTheAddressField)
{
    EXPECT_TRUE(window->theToolbar->isVisible());
    EXPECT_TRUE(window->addURLField->isVisible());
    EXPECT_TRUE(window->browseEditButton->isVisible());
}

TEST_F(DocumentWindowTest, TabGoesFromTheAddressFieldToTheEntriesAndTheFindFieldAndBack)
{
    document->editorActivate(nullptr);
    window->activateWindow();
    window->addURLField->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), window->addURLField);
    const auto tab = [](Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), modifiers ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
        return QApplication::focusWidget();
    };
    // Without the find panel the entries lead back to the address field.
    EXPECT_EQ(tab(), window->theEntriesTable);
    EXPECT_EQ(tab(), window->addURLField);
    EXPECT_EQ(tab(Qt::ShiftModifier), window->theEntriesTable);
    // With it, the search field comes between.
    document->findTabActivate(nullptr);
    ASSERT_EQ(QApplication::focusWidget(), window->searchStringField);
    EXPECT_EQ(tab(), window->addURLField);
    EXPECT_EQ(tab(), window->theEntriesTable);
    EXPECT_EQ(tab(), window->searchStringField);
}

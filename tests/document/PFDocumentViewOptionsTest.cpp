// The editor's view settings in a real window: the ruler's paper unit, the
// desk behind the pages by scale, the Font menu by tab, and the properties
// sheet opened from the menu on the window.

#include "DocumentWindowSupport.h"

#include "document/PFDocument.h"
#include "document/PFDocumentWindow.h"
#include "document/PFMenuTable.h"
#include "document/PFPropertiesSheet.h"
#include "kit/defaults/UserDefaults.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/MQRulerView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGraphicsView>
#include <QMenu>
#include <QSlider>
#include <QTableView>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

class ViewOptionsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A toolbar saved earlier could leave out the address field, which the focus test needs.
        // It has to be removed before the document opens its window.
        kit::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("pf_toolbar"));
        document = std::make_unique<PFDocument>();
        auto recording = std::make_unique<RecordingBrowser>(&log);
        // The view must be set before the next line moves the browser into the document, as
        // recording is empty after that.
        recording->view = new QWidget;
        document->setBrowser(std::move(recording));
        window = showWindowOf(*document);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override
    {
        closeWindowOf(document);
    }

    // Declared before document and therefore destroyed after it; the browser inside the document
    // keeps a pointer to this log.
    RecordingBrowser::Log log;
    std::unique_ptr<PFDocument> document;
    // Belongs to the document's side; the fixture only borrows it between SetUp and TearDown.
    PFDocumentWindow *window = nullptr;
};

} // namespace

TEST_F(ViewOptionsWindowTest, TheRulerMeasuresPaperInItsOwnUnit)
{
    document->editorActivate(nullptr);
    MQRulerView *ruler = window->horizontalRuler;
    ASSERT_TRUE(ruler->isVisible());
    EXPECT_EQ(ruler->measurementUnits(), PFDocument::scaledUnitsName());
    // Empty when no unit goes by that name, hence the assertion before it is dereferenced.
    const std::optional<MQRulerView::Unit> unit = MQRulerView::unitNamed(PFDocument::scaledUnitsName());
    ASSERT_TRUE(unit);
    // The inch or centimetre form, by the units the first ruler showed.
    if (unit->abbreviation == QLatin1String("in")) {
        EXPECT_DOUBLE_EQ(unit->pointsPerUnit, 116.0);
        EXPECT_EQ(unit->stepDownCycle, QList<qreal>{0.5});
    } else {
        EXPECT_EQ(unit->abbreviation, QStringLiteral("cm"));
        EXPECT_DOUBLE_EQ(unit->pointsPerUnit, 45.675);
        EXPECT_EQ(unit->stepDownCycle, (QList<qreal>{0.5, 0.2}));
    }
    EXPECT_EQ(unit->stepUpCycle, QList<qreal>{2.0});
    // Registered once: a later request keeps the first form.
    EXPECT_EQ(PFDocument::registerScaledUnits(QStringLiteral("Centimeters")), PFDocument::scaledUnitsName());
    // Whichever form came first, one of these two requests asks for the other and must get the
    // existing name back. The abbreviation is compared as well, because a unit replaced under the
    // same name would not show in the name.
    EXPECT_EQ(PFDocument::registerScaledUnits(QStringLiteral("Inches")), PFDocument::scaledUnitsName());
    EXPECT_EQ(MQRulerView::unitNamed(PFDocument::scaledUnitsName())->abbreviation, unit->abbreviation);
}

TEST_F(ViewOptionsWindowTest, TheDeskBehindThePagesShowsOnlyAtOneHundredPercent)
{
    document->editorActivate(nullptr);
    QGraphicsView *view = document->docView();
    ASSERT_NE(view, nullptr);
    // Taken before the slider is touched, as the reference for the rows at 100.
    const QBrush desk = view->backgroundBrush();
    ASSERT_NE(desk.style(), Qt::NoBrush);
    struct Row
    {
        int scale;
        bool desk;
    };
    // 100 follows another scale twice, so the desk has to be put back as well as taken away. No
    // two neighbouring rows are equal, which matters because a slider reports only a changed
    // value.
    for (const Row &row : {Row{150, false}, Row{100, true}, Row{50, false}, Row{100, true}}) {
        SCOPED_TRACE(row.scale);
        window->scaleSlider->setValue(row.scale);
        EXPECT_EQ(view->backgroundBrush() == desk, row.desk);
        EXPECT_EQ(view->backgroundBrush().style() == Qt::NoBrush, !row.desk);
    }
}

TEST_F(ViewOptionsWindowTest, TheFontMenuIsAvailableOnlyInTheEditor)
{
    QMenu *font = window->menuBarTable()->menuForTag(PFMenuTag::Font);
    ASSERT_NE(font, nullptr);
    document->editorActivate(nullptr);
    EXPECT_TRUE(font->menuAction()->isEnabled());
    document->browserActivate(nullptr);
    EXPECT_FALSE(font->menuAction()->isEnabled());
    // Coming back to the editor must switch the menu on again, not just leave it as the browser
    // tab set it.
    document->editorActivate(nullptr);
    EXPECT_TRUE(font->menuAction()->isEnabled());
}

TEST_F(ViewOptionsWindowTest, ThePropertiesCommandOpensTheSheetOnTheWindowAtTheTabShown)
{
    struct Row
    {
        bool browser;
        int tab;
    };
    // Browser first and editor second, so the second round has to move the sheet from tab 1 back
    // to tab 0.
    for (const Row &row : {Row{true, 1}, Row{false, 0}}) {
        SCOPED_TRACE(row.tab);
        if (row.browser)
            document->browserActivate(nullptr);
        else
            document->editorActivate(nullptr);
        QAction *item = window->menuBarTable()->actionForCommand("runDocumentProperties");
        ASSERT_NE(item, nullptr);
        // Brings the item's state up to date with the tab just chosen, before it is checked and
        // triggered.
        window->menuBarTable()->validateAll();
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        // trigger() has already returned while the sheet is open, so the command does not block
        // and the test can go on to inspect it.
        PFPropertiesSheet *sheet = document->propertiesSheet();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        EXPECT_EQ(sheet->parentWidget(), window);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->mTabs->currentIndex(), row.tab);
        EXPECT_FALSE(sheet->grab().toImage().isNull());
        // Escape must close the sheet, or the next round would start with a modal sheet still over
        // the window.
        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_FALSE(sheet->isVisible());
    }
}

TEST_F(ViewOptionsWindowTest, SwitchingTheRulerLeavesTheFocusWhereItIs)
{
    document->editorActivate(nullptr);
    // A widget reports focus only while its window is active, so without this the assertions on
    // hasFocus() could fail.
    window->activateWindow();
    QAction *item = window->menuActionForTag(PFMenuTag::RulerToggle);
    ASSERT_NE(item, nullptr);
    for (QWidget *focus : std::initializer_list<QWidget *>{window->addURLField, window->theEntriesTable}) {
        SCOPED_TRACE(focus->metaObject()->className());
        focus->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(focus->hasFocus());
        // Comparing with the state before keeps the test independent of whether the ruler starts
        // out shown.
        const bool shown = window->horizontalRuler->isVisible();
        item->trigger();
        EXPECT_NE(window->horizontalRuler->isVisible(), shown);
        EXPECT_TRUE(focus->hasFocus());
        // The second switch also puts the ruler back, so both focus widgets are tried from the
        // same state.
        item->trigger();
        EXPECT_EQ(window->horizontalRuler->isVisible(), shown);
        EXPECT_TRUE(focus->hasFocus());
    }
}

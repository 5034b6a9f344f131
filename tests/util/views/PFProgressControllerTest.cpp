/*
 * Checks the shared progress panel in its two forms: a window-modal sheet on a window that has
 * none, and an application-modal floating panel otherwise. The tests work on one process-wide
 * instance, so the fixture's TearDown ends whatever a test leaves showing. Starting again without
 * ending is allowed and renews the form, the texts and the bar. The panel must do all this without
 * running an event loop.
 */
#include "util/PFProgressController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QProgressBar>
#include <QScreen>

namespace {

struct PanelFixture : ::testing::Test {
    PFProgressController *panel = PFProgressController::sharedInstance();
    QMainWindow window;

    void SetUp() override
    {
        window.resize(600, 400);
        window.show();
    }
    // Runs before the fixture's members are destroyed, so a sheet is ended while its window still
    // exists, and the next test finds the shared panel idle even if this one stopped early.
    void TearDown() override { panel->endProgress(); }
};

} // namespace

TEST_F(PanelFixture, SheetOnAWindowWithoutOne)
{
    panel->invokeWithTaskTitle(QStringLiteral("Saving"), QStringLiteral("Writing entries"), &window);
    EXPECT_TRUE(panel->isInUse());
    EXPECT_TRUE(panel->isSheet());
    EXPECT_FALSE(panel->hasModalSession());
    EXPECT_EQ(panel->parentWidget(), &window);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Saving"));
    EXPECT_EQ(panel->message(), QStringLiteral("Writing entries"));
    EXPECT_TRUE(PFProgressController::windowHasSheet(&window));

    panel->endProgress();
    EXPECT_FALSE(panel->isInUse());
    EXPECT_FALSE(PFProgressController::windowHasSheet(&window));
}

TEST_F(PanelFixture, FloatingPanelWithoutAWindowOrOnOneWithASheet)
{
    // A shown window-modal dialog already counts as the window's sheet, so the panel has to float
    // although a window is given.
    QDialog otherSheet(&window);
    otherSheet.setWindowModality(Qt::WindowModal);
    otherSheet.show();
    ASSERT_TRUE(PFProgressController::windowHasSheet(&window));

    QWidget *const windows[] = {nullptr, &window};
    for (QWidget *target : windows) {
        panel->invokeWithTaskTitle(QStringLiteral("Export"), QStringLiteral("Pages"), target);
        EXPECT_TRUE(panel->isInUse());
        EXPECT_FALSE(panel->isSheet());
        EXPECT_TRUE(panel->hasModalSession());
        EXPECT_EQ(panel->parentWidget(), nullptr);
        EXPECT_EQ(panel->windowModality(), Qt::ApplicationModal);
        EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(QApplication::activeModalWidget(), panel);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // One pixel of slack allows for rounding: a 301-wide panel on an 800-wide screen would
        // start at 249.5, so its centre is 399 or 400 against the screen's 399.
        EXPECT_LE(std::abs(panel->frameGeometry().center().x() - screen.center().x()), 1);
        EXPECT_LE(std::abs(panel->frameGeometry().center().y() - screen.center().y()), 1);
        panel->endProgress();
        EXPECT_FALSE(panel->isInUse());
        EXPECT_FALSE(panel->hasModalSession());
        EXPECT_NE(QApplication::activeModalWidget(), panel);
    }
    otherSheet.hide();
}

TEST_F(PanelFixture, ShowingAgainWhileFloatingKeepsTheSessionAndResetsTheBar)
{
    panel->invokeWithTaskTitle(QStringLiteral("One"), QStringLiteral("first"), nullptr);
    panel->indicator()->setValue(57);
    const QRect where = panel->geometry();
    panel->invokeWithTaskTitle(QStringLiteral("Two"), QStringLiteral("second"), nullptr);
    EXPECT_TRUE(panel->hasModalSession());
    EXPECT_EQ(QApplication::activeModalWidget(), panel);
    // The centre is compared, not the whole rectangle, as other texts may change the panel's size.
    EXPECT_EQ(panel->geometry().center(), where.center());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Two"));
    EXPECT_EQ(panel->indicator()->value(), 0);
    EXPECT_EQ(panel->indicator()->maximum(), 100);

    // From floating to a sheet and back: the bar starts at 0 of 100 each time.
    panel->indicator()->setMaximum(7);
    panel->indicator()->setValue(5);
    panel->invokeWithTaskTitle(QStringLiteral("Three"), QStringLiteral("third"), &window);
    EXPECT_TRUE(panel->isSheet());
    EXPECT_FALSE(panel->hasModalSession());
    EXPECT_EQ(panel->indicator()->value(), 0);
    EXPECT_EQ(panel->indicator()->maximum(), 100);
}

// The work goes on in the caller while the panel shows: nothing queued may
// run inside showing, updating or ending it (a save must not see events).
TEST_F(PanelFixture, RunsNoEventLoop)
{
    bool ran = false;
    // A queued call runs only when events are processed, so the flag turns true if showing,
    // updating or ending the panel lets the event loop in.
    QMetaObject::invokeMethod(qApp, [&ran]() { ran = true; }, Qt::QueuedConnection);
    panel->invokeWithTaskTitle(QStringLiteral("Saving"), QStringLiteral("a"), &window);
    panel->setMessage(QStringLiteral("b"));
    panel->indicator()->setValue(50);
    panel->invokeWithTaskTitle(QStringLiteral("Saving"), QStringLiteral("c"), nullptr);
    panel->setMessage(QStringLiteral("d"));
    panel->endProgress();
    EXPECT_FALSE(ran);
    // Shows that the call was really pending all along, which gives the check before it its
    // meaning.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST_F(PanelFixture, EndingWhenHiddenChangesNothing)
{
    // The first call finds an idle panel and the second repeats it; TearDown relies on this after
    // tests that have already ended the panel.
    panel->endProgress();
    panel->endProgress();
    EXPECT_FALSE(panel->isInUse());
    EXPECT_FALSE(panel->hasModalSession());
}

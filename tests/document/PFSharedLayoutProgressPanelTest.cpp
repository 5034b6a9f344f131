/*
 * Checks how progress of a page layout reaches the one progress panel the application shares. Text
 * counts and clock times go into PFRootTable, which decides when to call the installed panel, and
 * that panel passes title, message and values on to the shared controller, where the tests read
 * them. The table's settings and the controller outlive a single test, so the fixture sets them
 * before each test and puts them back after it. The last test calls the panel directly to check
 * the conversion of its values.
 */
#include "document/PFSharedLayoutProgressPanel.h"

#include "layout/pages/PFRootTable.h"
#include "util/PFProgressController.h"

#include <gtest/gtest.h>

#include <QProgressBar>

#include <cmath>
#include <limits>

namespace {

// Time stands still until a test moves it, so no result depends on how fast the machine runs.
class DrivenClock : public PFLayoutClock
{
public:
    double now() const override { return time; }
    double time = 100.0;
};

// The application's panel installed for the layout, on a clock the test
// drives; everything is put back afterwards.
struct LayoutProgressFixture : ::testing::Test {
    PFProgressController *shared = PFProgressController::sharedInstance();
    PFSharedLayoutProgressPanel panel;
    DrivenClock clock;

    void SetUp() override
    {
        PFRootTable::setProgressPanel(&panel);
        PFRootTable::setLayoutClock(&clock);
        PFRootTable::setInitiatedProgressIndicator(false);
        PFRootTable::resetLayoutTime();
        PFRootTable::setTotalTextLaid(0);
        PFRootTable::setLengthOfTextToBeLaid(5000);
    }
    // Runs before the fixture's members are destroyed, so the table is left with no pointer to the
    // panel or the clock. A panel still in use, as after the test with another task's panel, is
    // closed for the next test.
    void TearDown() override
    {
        PFRootTable::endProgressIfInitiated(nullptr);
        PFRootTable::setProgressPanel(nullptr);
        PFRootTable::setLayoutClock(nullptr);
        if (shared->isInUse())
            shared->endProgress();
    }
    // The clock moves first, so the added text is counted at the later time.
    void lay(int characters, double seconds)
    {
        clock.time += seconds;
        PFRootTable::addToTotalTextLaid(characters);
    }
};

} // namespace

TEST_F(LayoutProgressFixture, ALongLayoutShowsTheSharedPanelAndClosesIt)
{
    lay(100, 0.2);
    EXPECT_FALSE(shared->isInUse());
    lay(900, 0.4);   // past half a second
    ASSERT_TRUE(shared->isInUse());
    EXPECT_EQ(shared->windowTitle(), QStringLiteral("Pageforager"));
    EXPECT_EQ(shared->message(), QStringLiteral("Laying out the document…"));
    EXPECT_EQ(shared->indicator()->maximum(), 5000);
    lay(1500, 0.2);
    // 100 + 900 + 1500 characters laid so far.
    EXPECT_EQ(shared->indicator()->value(), 2500);

    PFRootTable::endProgressIfInitiated(nullptr);
    EXPECT_FALSE(shared->isInUse());
}

TEST_F(LayoutProgressFixture, APanelAnotherTaskShowsIsLeftToIt)
{
    shared->invokeWithTaskTitle(QStringLiteral("Saving"), QStringLiteral("Writing entries"), nullptr);
    lay(100, 0.6);
    lay(100, 0.2);
    EXPECT_EQ(shared->windowTitle(), QStringLiteral("Saving"));
    EXPECT_FALSE(PFRootTable::initiatedProgressIndicator());
    PFRootTable::endProgressIfInitiated(nullptr);
    // Even a direct call closes nothing, since this panel didn't open the shared one.
    panel.endProgress(nullptr);
    EXPECT_TRUE(shared->isInUse());
}

// Converting NaN or a double beyond int's range to int is undefined in C++, so values must be
// bounded first. Maximum and value are bounded separately, not scaled: 3.0e11 of 1.0e12 shows as a
// full bar.
TEST_F(LayoutProgressFixture, CountsBeyondTheBarAreHeldAtItsEnds)
{
    panel.invokeWithTaskTitle(QStringLiteral("Pageforager"), QStringLiteral("Laying out"), nullptr);
    struct Case
    {
        double maximum;
        double value;
        int barMaximum;
        int barValue;
    };
    const Case cases[] = {
        {1000.0, 250.5, 1000, 250},
        {1.0e12, 3.0e11, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()},
        {0.0, 10.0, 1, 1},
        {100.0, -5.0, 100, 0},
        {std::nan(""), std::nan(""), 1, 0},
        {100.0, 400.0, 100, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maximum);
        // The maximum goes first because QProgressBar ignores a value outside its current range.
        panel.setIndicatorMaximum(c.maximum);
        panel.setIndicatorValue(c.value);
        EXPECT_EQ(shared->indicator()->maximum(), c.barMaximum);
        EXPECT_EQ(shared->indicator()->value(), c.barValue);
    }
    panel.endProgress(nullptr);
    EXPECT_FALSE(shared->isInUse());
}

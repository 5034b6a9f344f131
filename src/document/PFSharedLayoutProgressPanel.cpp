/*
 * Forwards a layout's progress to a controller, clamping its floating-point counts to the bar's
 * int range. Opening the panel sets a flag that ending clears, so an end without an opening leaves
 * the panel alone.
 */
#include "document/PFSharedLayoutProgressPanel.h"

#include "util/PFProgressController.h"

#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The bar counts in ints; a count of characters beyond them (or not a
// number) is held at the nearest end.
int barValue(double value)
{
    // The negated test also catches NaN, which would pass "value <= 0.0" and make the int
    // conversion undefined.
    if (!(value > 0.0))
        return 0;
    return int(std::min(std::floor(value), double(std::numeric_limits<int>::max())));
}

} // namespace

PFSharedLayoutProgressPanel::PFSharedLayoutProgressPanel(PFProgressController *panel) : mPanel(panel) {}

PFProgressController *PFSharedLayoutProgressPanel::panel() const
{
    return mPanel ? mPanel : PFProgressController::sharedInstance();
}

bool PFSharedLayoutProgressPanel::isInUse() const
{
    return panel()->isInUse();
}

void PFSharedLayoutProgressPanel::invokeWithTaskTitle(const QString &title, const QString &message, QWidget *window)
{
    panel()->invokeWithTaskTitle(title, message, window);
    mOpened = true;
}

void PFSharedLayoutProgressPanel::setIndicatorMaximum(double maximum)
{
    QProgressBar *bar = panel()->indicator();
    // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum is at least 1.
    bar->setRange(0, std::max(1, barValue(maximum)));
}

void PFSharedLayoutProgressPanel::setIndicatorValue(double value)
{
    QProgressBar *bar = panel()->indicator();
    // QProgressBar ignores values outside its range, so 620 against a maximum of 500 is set as
    // 500.
    bar->setValue(std::min(barValue(value), bar->maximum()));
    bar->repaint();
}

void PFSharedLayoutProgressPanel::endProgress(const void *)
{
    if (!mOpened)
        return;
    mOpened = false;
    if (panel()->isInUse())
        panel()->endProgress();
}

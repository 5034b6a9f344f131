/*
 * Backs the layout's timing with one shared steady clock, created on first use, and gives both
 * interfaces their destructors, so tests can substitute their own.
 */
#include "layout/pages/PFLayoutProgress.h"

#include <chrono>

PFLayoutProgressPanel::~PFLayoutProgressPanel() = default;

PFLayoutClock::~PFLayoutClock() = default;

namespace {

class SystemClock final : public PFLayoutClock
{
public:
    double now() const override
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
};

} // namespace

PFLayoutClock &PFLayoutClock::systemClock()
{
    static SystemClock clock;
    return clock;
}

#pragma once

// Waiting in a benchmark for work the event loop finishes (a fetch, a render
// handed back, a layout pass).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace pfbench {

// Runs the event loop until `done` holds or the time is up. It sleeps
// between events (what `done` waits for comes as one) rather than asking the
// loop again and again, which would take a core from the threads measured.
inline bool spinUntil(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // Wakes the loop when the time is up, should nothing else come.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(milliseconds);
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace pfbench

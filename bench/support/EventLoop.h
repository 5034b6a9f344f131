#pragma once

// Waiting in a benchmark for work the event loop finishes (a fetch, a render
// handed back, a layout pass).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

namespace pfbench {

// Runs the event loop until `done` holds or the time is up.
inline bool spinUntil(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace pfbench

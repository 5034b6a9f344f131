#pragma once

#include <QVariant>

#include <atomic>
#include <functional>

class QObject;

// The worker threads of the text analysis (edit distance, summarisation):
// one thread per request, each handing its result back on the main thread.
//
// A result is delivered only while its target object still exists; when the
// target is destroyed first, the worker is asked to stop and its result is
// dropped. At application shutdown (when the QCoreApplication goes) every
// worker is asked to stop and is waited for, so none outlives the
// application. Workers check their stop flag as often as their time limit.
namespace TextAnalysisThreads {

// Monotonic seconds; the text analysis takes its time limits from such a
// clock, so tests can drive time themselves.
using Clock = std::function<double()>;
double steadySeconds();

// Starts `work` on a new thread. `work` gets a flag that turns true when it
// should give up. Its result is handed to `deliver` on the main thread,
// unless the target went away or the work was told to stop. Needs a
// QCoreApplication; `target` must live on the main thread.
void start(QObject *target, std::function<QVariant(const std::atomic<bool> &stop)> work,
           std::function<void(const QVariant &result)> deliver);

// Tells every worker to stop and waits until they have ended. Runs by itself
// when the application object is destroyed.
void stopAllAndWait();

// Workers started and not yet ended.
int runningCount();

} // namespace TextAnalysisThreads

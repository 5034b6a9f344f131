/*
 * Runs each request on its own thread and keeps the thread's job in one list guarded by a mutex
 * until it has been joined. The worker shares the job for its two flags: stop is set from outside
 * and read by the work, while finished is set by the worker as its last step. Results travel back
 * as a queued call on the application object. Ended threads are joined at the next start() or at
 * shutdown, so the list can hold finished jobs for a while.
 */
#include "util/TextAnalysisThreads.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace TextAnalysisThreads {

namespace {

struct Job
{
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    QMetaObject::Connection watch;   // the target's destruction stops the work
};

struct Registry
{
    std::mutex mutex;
    std::list<std::shared_ptr<Job>> jobs;
    bool postRoutineAdded = false;

    // Joins the threads that have ended; the caller holds the mutex.
    void reapFinished()
    {
        // Finished is the thread's last store, so the join here hardly waits. It must come before
        // the erase, because destroying a std::thread that is still joinable ends the process.
        for (auto it = jobs.begin(); it != jobs.end();) {
            if ((*it)->finished.load()) {
                QObject::disconnect((*it)->watch);
                if ((*it)->thread.joinable())
                    (*it)->thread.join();
                it = jobs.erase(it);
            } else {
                ++it;
            }
        }
    }

    ~Registry() { stopAllAndWait(); }
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

void stopAtShutdown()
{
    stopAllAndWait();
}

} // namespace

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void start(QObject *target, std::function<QVariant(const std::atomic<bool> &stop)> work,
           std::function<void(const QVariant &result)> deliver)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !target || !work) {
        qWarning("text analysis: no application or target; request dropped");
        return;
    }
    Registry &reg = registry();
    auto job = std::make_shared<Job>();
    // Made here, on the main thread; only read there again.
    QPointer<QObject> guard(target);
    // The connection holds the job weakly, so a long-lived target does not keep the records of
    // ended work alive.
    const QMetaObject::Connection watch =
        QObject::connect(target, &QObject::destroyed, [job = std::weak_ptr<Job>(job)] {
            if (const auto j = job.lock())
                j->stop.store(true);
        });
    job->watch = watch;

    std::lock_guard<std::mutex> locker(reg.mutex);
    if (!reg.postRoutineAdded) {
        // Runs inside ~QCoreApplication, while the application still stands.
        qAddPostRoutine(stopAtShutdown);
        reg.postRoutineAdded = true;
    }
    reg.reapFinished();
    job->thread = std::thread([job, app, guard, watch, work = std::move(work), deliver = std::move(deliver)]() mutable {
        QVariant result = work(job->stop);
        if (!job->stop.load()) {
            // Queued on the application object, which stands until every
            // worker has been joined; the target is checked on arrival.
            QMetaObject::invokeMethod(
                app,
                [guard, watch, deliver = std::move(deliver), result = std::move(result)] {
                    QObject::disconnect(watch);
                    if (guard && deliver)
                        deliver(result);
                },
                Qt::QueuedConnection);
        }
        job->finished.store(true);
    });
    reg.jobs.push_back(std::move(job));
}

void stopAllAndWait()
{
    Registry &reg = registry();
    std::list<std::shared_ptr<Job>> jobs;
    {
        std::lock_guard<std::mutex> locker(reg.mutex);
        // The list is taken over under the mutex and joined outside it, so a long wait does not
        // block runningCount(). Clearing the flag lets the next start() add the routine again for
        // a new application object.
        jobs.swap(reg.jobs);
        reg.postRoutineAdded = false;
    }
    // All flags are set before the first join, so the workers wind down side by side and not one
    // after another.
    for (const auto &job : jobs)
        job->stop.store(true);
    for (const auto &job : jobs) {
        if (job->thread.joinable())
            job->thread.join();
    }
}

int runningCount()
{
    Registry &reg = registry();
    std::lock_guard<std::mutex> locker(reg.mutex);
    int count = 0;
    // Ended jobs may still be listed: with three jobs of which two have finished, the count is 1.
    for (const auto &job : reg.jobs)
        count += job->finished.load() ? 0 : 1;
    return count;
}

} // namespace TextAnalysisThreads

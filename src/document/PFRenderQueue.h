#pragma once

// The one render queue of the process: entries render one at a time, in the
// order they asked, on one long-lived render thread. An entry that asks while
// a render is under way waits in first-in first-out order; each completion
// runs on the main thread, hands the table to its entry (when the entry still
// belongs to a document) and starts the next waiting entry.
//
// The render thread gets a copy of the entry's page record (the byte blocks
// are shared, not copied) and the document's shared-data store, and gives
// back only the rendered table: it never touches an entry or a document. A
// running render keeps its entry alive until the completion has run; the
// thread frees its copy of the page after handing the table back, while the
// main thread lays the table out.
//
// Everything but the render itself runs on the main thread.

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class MQHTMLObject;
class MQTableObject;
class PFEntry;
class PFSharedDataController;
class QThread;

class PFRenderQueue : public QObject
{
    Q_OBJECT

public:
    // What the render thread runs for one page; the default makes an
    // MQHTMLRenderer and asks it for the body table. Tests install their
    // own to hold a render or count them.
    using RenderFunction = std::function<std::shared_ptr<MQTableObject>(
        const std::shared_ptr<MQHTMLObject> &page, const std::shared_ptr<PFSharedDataController> &store)>;

    static PFRenderQueue &shared();

    // Starts a render of the entry now, or queues it behind the running one.
    // The caller (PFEntry::beginRender) has marked the entry as rendering.
    void enqueue(const std::shared_ptr<PFEntry> &entry);
    // Takes the entry out of the waiting list (a running render is left to
    // complete without effect, as the entry is detached).
    void remove(const PFEntry *entry);

    // Whether a render is under way (the queue "exists").
    bool isRenderUnderWay() const { return mUnderWay; }
    // The entry under rendering, or null.
    PFEntry *entryUnderRendering() const { return mRendering.get(); }
    // The waiting entries, first to go first.
    QList<PFEntry *> waitingEntries() const;

    static void setRenderFunction(RenderFunction function);
    static RenderFunction defaultRenderFunction();

    // Runs the main thread's events until no render is under way or
    // `milliseconds` of waiting passed; true when idle. For tests and the
    // benchmark, which have no user to wait for.
    bool waitUntilIdle(int milliseconds);

    // Ends the render thread after the render in progress (at exit).
    void shutdown();

signals:
    // A completion ran for `entry` (after the entry took its table).
    void renderCompleted(PFEntry *entry);
    void queueBecameIdle();

private:
    PFRenderQueue();
    ~PFRenderQueue() override;
    void start(std::shared_ptr<PFEntry> entry);
    void complete(std::shared_ptr<MQTableObject> table);

    QThread *mThread = nullptr;
    QObject *mWorker = nullptr; // lives on the render thread
    bool mUnderWay = false;
    std::shared_ptr<PFEntry> mRendering;
    QList<std::shared_ptr<PFEntry>> mWaiting;
};

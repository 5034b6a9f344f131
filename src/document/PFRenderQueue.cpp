#include "document/PFRenderQueue.h"

#include "document/PFDocument.h"
#include "document/PFEntry.h"
#include "page/capture/MQHTMLObject.h"
#include "page/render/MQHTMLRenderer.h"
#include "page/table/MQTableObject.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

PFRenderQueue *sQueue = nullptr;
PFRenderQueue::RenderFunction &renderFunction()
{
    static PFRenderQueue::RenderFunction function = PFRenderQueue::defaultRenderFunction();
    return function;
}

} // namespace

PFRenderQueue &PFRenderQueue::shared()
{
    if (!sQueue) {
        sQueue = new PFRenderQueue;
        // The thread ends with the application, after a render in progress.
        qAddPostRoutine([] {
            delete sQueue;
            sQueue = nullptr;
        });
    }
    return *sQueue;
}

PFRenderQueue::PFRenderQueue() = default;

PFRenderQueue::~PFRenderQueue()
{
    shutdown();
}

void PFRenderQueue::shutdown()
{
    if (!mThread)
        return;
    mThread->quit();
    mThread->wait();
    delete mWorker;
    mWorker = nullptr;
    delete mThread;
    mThread = nullptr;
}

PFRenderQueue::RenderFunction PFRenderQueue::defaultRenderFunction()
{
    return [](const std::shared_ptr<MQHTMLObject> &page, const std::shared_ptr<PFSharedDataController> &store) {
        auto renderer = MQHTMLRenderer::rendererWithHTML(page);
        renderer->setSharedDataController(store);
        return renderer->bodyTableObject();
    };
}

void PFRenderQueue::setRenderFunction(RenderFunction function)
{
    renderFunction() = function ? std::move(function) : defaultRenderFunction();
}

QList<PFEntry *> PFRenderQueue::waitingEntries() const
{
    QList<PFEntry *> entries;
    for (const auto &entry : mWaiting)
        entries.append(entry.get());
    return entries;
}

void PFRenderQueue::enqueue(const std::shared_ptr<PFEntry> &entry)
{
    if (!entry)
        return;
    if (mUnderWay) {
        if (entry != mRendering && !mWaiting.contains(entry))
            mWaiting.append(entry);
        return;
    }
    mUnderWay = true;
    start(entry);
}

void PFRenderQueue::remove(const PFEntry *entry)
{
    mWaiting.removeIf([entry](const std::shared_ptr<PFEntry> &waiting) { return waiting.get() == entry; });
}

void PFRenderQueue::start(std::shared_ptr<PFEntry> entry)
{
    mRendering = std::move(entry);
    if (!mThread) {
        mThread = new QThread;
        mThread->setObjectName(QStringLiteral("render"));
        mWorker = new QObject;
        mWorker->moveToThread(mThread);
        mThread->start();
    }
    // The thread renders a copy of the page record (its byte blocks are
    // shared), so the main thread may go on changing the entry's page.
    const auto &html = mRendering->HTMLObject();
    std::shared_ptr<MQHTMLObject> page;
    if (html) {
        page = html->copy();
        page->setNotifyMethod({}, nullptr, 0);
        // The parse the entry's page has made (a fresh load's) goes with the
        // copy, so that the render does not parse the bytes again; the page
        // parses anew if it is asked for its parse later.
        page->adoptParseOf(*html);
    }
    std::shared_ptr<PFSharedDataController> store;
    if (PFDocument *document = mRendering->parentDocument())
        store = document->sharedDataControllerRef();
    RenderFunction render = renderFunction();
    QPointer<PFRenderQueue> self(this);
    QMetaObject::invokeMethod(mWorker, [self, render = std::move(render), page = std::move(page), store]() mutable {
        std::shared_ptr<MQTableObject> table;
        if (page)
            table = render(page, store);
        store.reset();
        // The completion runs on the main thread, in order with its events.
        // It goes before the page copy is taken apart, so that the main
        // thread lays the table out while this one frees the page's parse
        // (the table holds nothing of it).
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, table = std::move(table)]() mutable {
            if (self)
                self->complete(std::move(table));
        }, Qt::QueuedConnection);
        page.reset();
    }, Qt::QueuedConnection);
}

void PFRenderQueue::complete(std::shared_ptr<MQTableObject> table)
{
    const std::shared_ptr<PFEntry> entry = std::exchange(mRendering, nullptr);
    if (entry)
        entry->renderThreadComplete(std::move(table));
    if (!mWaiting.isEmpty()) {
        start(mWaiting.takeFirst());
        if (entry)
            emit renderCompleted(entry.get());
        return;
    }
    mUnderWay = false;
    if (entry)
        emit renderCompleted(entry.get());
    emit queueBecameIdle();
}

bool PFRenderQueue::waitUntilIdle(int milliseconds)
{
    if (!mUnderWay)
        return true;
    // Sleeps until the queue says it is idle or the time is up: the timed
    // processEvents() never waits, so a loop over it kept a core busy.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &PFRenderQueue::queueBecameIdle, &loop, &QEventLoop::quit);
    deadline.start(std::max(0, milliseconds));
    loop.exec();
    return !mUnderWay;
}

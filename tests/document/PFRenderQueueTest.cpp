/*
 * Tests the shared render queue, which runs one render at a time away from the main thread, in the
 * order entries asked, and reports each completion through a signal. No real rendering happens: a
 * replaced render function stops on a semaphore, so a test can call beginRender, wait until the
 * worker has started, look at the queue and then let that render finish. The queue and its render
 * function are shared by the tests, so a fixture going away first waits for the queue to fall idle
 * and then takes its function out.
 */
#include "DocumentFileTestSupport.h"

#include "document/PFDocument.h"
#include "document/PFEntry.h"
#include "document/PFRenderQueue.h"
#include "dom/html/HTMLElementInfo.h"
#include "dom/html/HTMLFlatEntityList.h"
#include "dom/html/HTMLParser.h"
#include "page/table/MQTableObject.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <atomic>

using namespace doctest;

namespace {

// Renders stand in for the renderer: each waits for the test to let it go,
// so the queue can be looked at while a render is under way.
struct HeldRenders {
    // Released by the worker once it is inside a render. Acquiring it tells the test that the
    // render is really under way, not merely asked for.
    QSemaphore started;
    // The worker blocks on this until the test hands it a permit; one permit lets one render go.
    QSemaphore go;
    std::atomic<int> count{0};
    std::atomic<bool> onMainThread{false};
    QList<const MQHTMLObject *> pages;   // touched only before `started` is released
    QMutex lock;
    HeldRenders()
    {
        // Taken on the thread that builds the fixture, so the worker can compare itself with it
        // later.
        QThread *main = QThread::currentThread();
        PFRenderQueue::setRenderFunction([this, main](const std::shared_ptr<MQHTMLObject> &page,
                                                      const std::shared_ptr<PFSharedDataController> &) {
            if (QThread::currentThread() == main)
                onMainThread = true;
            {
                QMutexLocker locker(&lock);
                pages.append(page.get());
            }
            ++count;
            // Comes after the page is recorded and the count raised, so a test that has acquired
            // `started` finds both up to date.
            started.release();
            go.acquire();
            return std::make_shared<MQTableObject>();
        });
    }
    ~HeldRenders()
    {
        // Far more permits than a test has renders, so one still held, or queued behind it, runs
        // through. The function stays installed until the queue is idle because it captures this
        // object and uses its semaphores.
        go.release(100);
        PFRenderQueue::shared().waitUntilIdle(10000);
        PFRenderQueue::setRenderFunction({});
    }
    // Lets one render finish and waits for its completion on the main thread.
    void finishOne()
    {
        // Read before the permit is given, so that a completion can't be missed. The loop has to
        // process events, as the completion arrives through them; merely sleeping would wait in
        // vain.
        const int before = completions;
        go.release();
        while (completions == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    // Raised by the fixture's renderCompleted handler when a render is done, whereas `count` goes
    // up when one starts.
    int completions = 0;
};

struct RenderQueueTest : ::testing::Test {
    // Members are destroyed in reverse order, so `renders` drains the queue while `document` and
    // `delayed` still exist.
    DelayedCalls delayed;
    PFDocument document;
    HeldRenders renders;
    QList<PFEntry *> completed;
    QMetaObject::Connection connection;
    void SetUp() override
    {
        connection = QObject::connect(&PFRenderQueue::shared(), &PFRenderQueue::renderCompleted,
                                      [this](PFEntry *entry) {
                                          completed.append(entry);
                                          ++renders.completions;
                                      });
    }
    // Must happen before the members go: the destructor of `renders` may let further renders
    // complete, and the handler would then append to `completed`, which is destroyed earlier.
    void TearDown() override { QObject::disconnect(connection); }

    // The name serves as the last part of the page's address and as the text of its one paragraph,
    // so a test can recognise a page by what it reads from it.
    PFEntryRef entry(const QString &name, PFDocument *owner)
    {
        auto entry = PFEntry::initWithHTMLObject(
            loadedPage(QStringLiteral("http://example.com/") + name, "<p>" + name.toUtf8() + "</p>"));
        entry->setParentDocument(owner);
        return entry;
    }
};

TEST_F(RenderQueueTest, EntriesRenderOneAtATimeInTheOrderTheyAsked)
{
    auto a = entry("a", &document), b = entry("b", &document), c = entry("c", &document);
    PFRenderQueue &queue = PFRenderQueue::shared();
    EXPECT_FALSE(queue.isRenderUnderWay());

    a->beginRender();
    renders.started.acquire();
    // A render under way with nobody waiting: the next one queues, it does
    // not start beside it.
    EXPECT_TRUE(queue.isRenderUnderWay());
    EXPECT_TRUE(queue.waitingEntries().isEmpty());
    b->beginRender();
    c->beginRender();
    // Asking again while waiting or rendering queues nothing more.
    a->beginRender();
    b->beginRender();
    EXPECT_EQ(queue.entryUnderRendering(), a.get());
    EXPECT_EQ(queue.waitingEntries(), (QList<PFEntry *>{b.get(), c.get()}));
    for (auto *e : {a.get(), b.get(), c.get()})
        EXPECT_EQ(e->status(), PFEntry::StatusRendering);

    renders.finishOne();
    // The queue has already moved on when finishOne returns. With a done, b is under way and c
    // waits; with b done, c is under way and the list is empty.
    EXPECT_EQ(queue.entryUnderRendering(), b.get());
    EXPECT_EQ(queue.waitingEntries(), QList<PFEntry *>{c.get()});
    renders.finishOne();
    EXPECT_TRUE(queue.isRenderUnderWay()) << "the queue marks c's render though nobody waits";
    renders.finishOne();
    EXPECT_FALSE(queue.isRenderUnderWay());
    EXPECT_EQ(completed, (QList<PFEntry *>{a.get(), b.get(), c.get()}));
    // Five calls of beginRender, three renders: the second calls for a and b added nothing.
    EXPECT_EQ(renders.count, 3);
    EXPECT_FALSE(renders.onMainThread);
    for (auto *e : {a.get(), b.get(), c.get()}) {
        EXPECT_TRUE(e->isRendered());
        EXPECT_FALSE(e->isRenderingFlagSet());
    }
}

TEST_F(RenderQueueTest, TheThreadRendersACopyOfThePageWithItsBytesShared)
{
    auto a = entry("a", &document);
    a->beginRender();
    renders.started.acquire();
    const MQHTMLObject *rendered = nullptr;
    {
        QMutexLocker locker(&renders.lock);
        rendered = renders.pages.value(0);
    }
    EXPECT_NE(rendered, a->HTMLObject().get());
    renders.finishOne();
}

TEST_F(RenderQueueTest, TheThreadRendersWithTheParseThePageHasMade)
{
    // A page parsed already (a fresh load's, which read its bytes to find
    // what they name) and one never parsed.
    for (bool parsed : {true, false}) {
        auto a = entry(parsed ? "parsed" : "unparsed", &document);
        // Taken before the render so the pointers can be compared afterwards. The other round
        // leaves the parser alone, since asking for it could itself cause the parse.
        HTMLParser *made = parsed ? a->HTMLObject()->htmlParser() : nullptr;
        std::atomic<HTMLParser *> rendered{nullptr};
        std::atomic<bool> read{false};
        // Replaces the held function, so these renders need no permit. It refers to locals of this
        // loop round, which is why the queue must be idle before the round ends.
        PFRenderQueue::setRenderFunction(
            [&](const std::shared_ptr<MQHTMLObject> &page, const std::shared_ptr<PFSharedDataController> &) {
                rendered = page->htmlParser();
                HTMLParser *parser = page->htmlParser();
                const HTMLFlatEntityList *flat = parser ? parser->flatEntityTree() : nullptr;
                // An index of 0 or more means the flat tree contains the page's paragraph, so the
                // parser holds content and isn't just a non-null pointer.
                read = flat && flat->indexOfElementOfKind(EHTMLElement_P) >= 0;
                return std::make_shared<MQTableObject>();
            });
        a->beginRender();
        ASSERT_TRUE(PFRenderQueue::shared().waitUntilIdle(10000));
        ASSERT_TRUE(rendered.load());
        if (parsed) {
            EXPECT_EQ(rendered.load(), made) << "the render parsed the bytes again";
        }
        EXPECT_TRUE(read) << parsed;
        // The page reads its bytes again when asked.
        ASSERT_TRUE(a->HTMLObject()->htmlParser());
        EXPECT_EQ(a->HTMLObject()->visibleText().simplified(), QString::fromLatin1(parsed ? "parsed" : "unparsed"));
    }
}

TEST_F(RenderQueueTest, ClosingADocumentLeavesTheQueueAndOthersGoOn)
{
    auto other = std::make_unique<PFDocument>();
    auto rendering = entry("rendering", other.get());
    auto waiting = entry("waiting", other.get());
    auto behind = entry("behind", &document);
    rendering->beginRender();
    renders.started.acquire();
    waiting->beginRender();
    behind->beginRender();

    // The document closes: its entries detach.
    rendering->detach();
    // Detaching takes a waiting entry out of the list, but the render already on the thread can't
    // be recalled and still has to finish before `behind` gets its turn.
    waiting->detach();
    EXPECT_EQ(PFRenderQueue::shared().waitingEntries(), QList<PFEntry *>{behind.get()});

    renders.finishOne();
    EXPECT_FALSE(rendering->hasBodyTable()) << "a detached entry's render completes without effect";
    EXPECT_EQ(PFRenderQueue::shared().entryUnderRendering(), behind.get());
    renders.finishOne();
    EXPECT_TRUE(behind->isRendered());
    EXPECT_FALSE(waiting->hasBodyTable());
    // The two are `rendering`, which had started before it was detached, and `behind`; `waiting`
    // never reached the thread.
    EXPECT_EQ(renders.count, 2);
}

TEST_F(RenderQueueTest, ARenderedEntryIgnoresBeginRenderUntilReloaded)
{
    auto a = entry("a", &document);
    a->beginRender();
    renders.started.acquire();
    renders.finishOne();
    ASSERT_TRUE(a->isRendered());

    a->beginRender();
    EXPECT_FALSE(PFRenderQueue::shared().isRenderUnderWay());
    EXPECT_EQ(renders.count, 1);

    // Reloading drops the table, after which beginRender takes effect again and the count goes
    // from 1 to 2.
    a->reload();
    EXPECT_FALSE(a->hasBodyTable());
    a->beginRender();
    renders.started.acquire();
    renders.finishOne();
    EXPECT_EQ(renders.count, 2);
    EXPECT_TRUE(a->isRendered());
}

// A loaded page with an address and a title but a null page object, which leaves finishedPageLoad
// nothing to render.
struct PageWithoutHTML : PFBrowserPageInterface {
    QUrl URL() const override { return QUrl(QStringLiteral("http://example.com/gone")); }
    QString title() const override { return QStringLiteral("Gone"); }
    QDateTime objectCreationDate() const override { return QDateTime::currentDateTime(); }
    std::shared_ptr<MQHTMLObject> HTMLCreateIfNecessary() override { return nullptr; }
};

TEST_F(RenderQueueTest, APageWithoutItsPageRecordIsRemovedAfterATenthOfASecondAndNeverQueued)
{
    auto a = PFEntry::create();
    a->setParentDocument(&document);
    a->finishedPageLoad(std::make_shared<PageWithoutHTML>());
    EXPECT_FALSE(PFRenderQueue::shared().isRenderUnderWay());
    EXPECT_FALSE(a->isRenderingFlagSet());
    // The removal is recorded with its name and delay instead of being carried out, so the entry
    // can still be examined below.
    ASSERT_EQ(delayed.calls.size(), 1);
    EXPECT_EQ(delayed.calls.at(0).name, QStringLiteral("removeEntry"));
    EXPECT_EQ(delayed.calls.at(0).milliseconds, 100);
    EXPECT_EQ(a->status(), PFEntry::StatusLoading);
    EXPECT_EQ(a->address(), QStringLiteral("http://example.com/gone"));
}

TEST_F(RenderQueueTest, ARenderThatGivesNoTableStillCompletesAndTheQueueGoesOn)
{
    // Touches neither semaphore, so both renders run straight through and waitUntilIdle can be
    // used in place of finishOne.
    PFRenderQueue::setRenderFunction([](const std::shared_ptr<MQHTMLObject> &, const std::shared_ptr<PFSharedDataController> &) {
        return std::shared_ptr<MQTableObject>();
    });
    auto a = entry("a", &document), b = entry("b", &document);
    a->beginRender();
    b->beginRender();
    ASSERT_TRUE(PFRenderQueue::shared().waitUntilIdle(10000));
    for (auto *e : {a.get(), b.get()}) {
        EXPECT_FALSE(e->isRenderingFlagSet());
        EXPECT_FALSE(e->hasBodyTable());
        // Without a table the entry falls back to StatusNotLoaded instead of staying in
        // StatusRendering, and its address is the page's own.
        EXPECT_EQ(e->status(), PFEntry::StatusNotLoaded);
        EXPECT_EQ(e->address(), e->HTMLObject()->URLString());
    }
    EXPECT_EQ(completed.size(), 2);
}

} // namespace

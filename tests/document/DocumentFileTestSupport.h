#pragma once

// Stand-ins the document-file and render-queue tests share: alerts answered
// for the user, delayed calls run by hand, the application's services and a
// browser that records what it is asked.

#include "document/PFApplicationServices.h"
#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocument.h"
#include "page/capture/MQHTMLObject.h"
#include "page/capture/MQHTTPObject.h"
#include "page/capture/PFSharedDataController.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace doctest {

// Records every alert and answers with the button the test chose (the
// default one unless told otherwise).
struct AlertRecorder {
    QList<PFDocument::Alert> alerts;
    std::function<int(const PFDocument::Alert &)> answer = [](const PFDocument::Alert &) { return 0; };
    AlertRecorder()
    {
        PFDocument::setAlertPresenter([this](PFDocument *, const PFDocument::Alert &alert) {
            alerts.append(alert);
            return answer(alert);
        });
    }
    ~AlertRecorder() { PFDocument::setAlertPresenter({}); }
    QStringList titles() const
    {
        QStringList list;
        for (const auto &alert : alerts)
            list.append(alert.title);
        return list;
    }
};

// Keeps delayed calls until the test runs them.
struct DelayedCalls {
    struct Call {
        PFDocument *document;
        int milliseconds;
        QString name;
        PFDocument::DelayedCall call;
    };
    QList<Call> calls;
    DelayedCalls()
    {
        PFDocument::setDelayScheduler([this](PFDocument *document, int ms, const char *name, PFDocument::DelayedCall call) {
            calls.append({document, ms, QString::fromLatin1(name), std::move(call)});
        });
    }
    ~DelayedCalls() { PFDocument::setDelayScheduler({}); }
    QStringList names() const
    {
        QStringList list;
        for (const auto &call : calls)
            list.append(call.name);
        return list;
    }
    // Runs (and drops) every kept call, including those they add.
    void runAll()
    {
        while (!calls.isEmpty()) {
            Call call = calls.takeFirst();
            call.call();
        }
    }
};

struct FakeServices : PFApplicationServices {
    QList<PFDocument *> open;
    bool loading = false;
    int loadingChanges = 0;
    FakeServices() { PFApplicationServices::setShared(this); }
    ~FakeServices() override { PFApplicationServices::setShared(nullptr); }
    PFDocument *currentDocument() const override { return open.isEmpty() ? nullptr : open.last(); }
    PFDocument *emptyDocument() override { return nullptr; }
    QList<PFDocument *> documents() const override { return open; }
    void setIsLoadingDocument(bool value) override
    {
        loading = value;
        ++loadingChanges;
    }
    bool isLoadingDocument() const override { return loading; }
};

struct FakeBrowser : PFBrowserControllerInterface {
    QStringList loaded;
    QVariantMap state;
    QVariantMap restored;
    int capturing = 0;
    bool detached = false;
    void addURLForLoading(const QString &url, PFEntry *) override { loaded.append(url); }
    void detach() override { detached = true; }
    QVariantMap browserStateUsingIndicator(QProgressBar *) override { return state; }
    void setBrowserState(const QVariantMap &value, QProgressBar *) override { restored = value; }
    int numberOfPagesCurrentlyBeingCaptured() const override { return capturing; }
};

inline PFSharedDataController::Bytes bytes(const QByteArray &data)
{
    return std::make_shared<const QByteArray>(data);
}

// A loaded page as capture builds one, its bytes shared through `store`.
inline std::shared_ptr<MQHTMLObject> loadedPage(const QString &url, const QByteArray &html,
                                                PFSharedDataController *store = nullptr)
{
    auto page = MQHTMLObject::initWithURLString(url);
    auto data = store ? store->shareData(html) : bytes(html);
    page->setChildDataFromResources({{url, data}}, {{url, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}}}}, {});
    page->HTTPObject()->setData(data);
    page->HTTPObject()->setStatus(MQHTTPObject::MQHTTPStatusLoaded);
    return page;
}

} // namespace doctest

#pragma once

// The document's browser until the real one comes, and a test double after:
// it fetches each page it is asked to load (PFPageLoader: the page and one
// level of its style sheets, images and frames, over QtNetwork or from
// disk), one page at a time in the order asked, and hands it to its entry.
// It keeps no history and shows nothing: a page it is asked to browse, or
// to load without an entry, first becomes an entry of the document (a text,
// RTF or image file a file entry, which needs no fetching). The
// "browserState" of a document it read is written back unchanged.

#include "document/PFBrowserControllerInterface.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>

class PFDocument;
class PFEntry;
class PFPageLoader;
class QNetworkAccessManager;

class PFBrowserStandIn : public QObject, public PFBrowserControllerInterface
{
    Q_OBJECT

public:
    explicit PFBrowserStandIn(PFDocument *document);
    ~PFBrowserStandIn() override;

    // Queues the address for loading and starts the queue. An entry is
    // given the page when it has come; without one, an entry is made for
    // the address first. Only http, https and file addresses are loaded;
    // others (a "javascript:" address among them) do nothing.
    void addURLForLoading(const QString &url, PFEntry *notify) override;
    // The same as loading without an entry.
    void doBrowseURLString(const QString &url);
    void goToURLOnlyCaptureNewIfNecessary(const QUrl &url) override;
    void backgroundCaptureURLStringArray(const QStringList &urls, PFEntry *notify) override;
    void stopLoadingURL(const QString &url) override;
    void stopLoading() override;
    void detach() override;

    QVariantMap browserStateUsingIndicator(QProgressBar *indicator) override;
    void setBrowserState(const QVariantMap &state, QProgressBar *indicator) override;
    int numberOfPagesCurrentlyBeingCaptured() const override;
    bool canStopLoading() const override;

    // The address being fetched (empty when idle) and those waiting.
    QString currentURLString() const;
    QStringList queuedURLStrings() const;
    // The loader at work, for tests that end its time-outs.
    PFPageLoader *loader() const { return mLoader; }

signals:
    // A page load ended: the address asked for and, when it failed, why.
    void pageLoadFinished(const QString &url, const QString &error);
    // The queue is empty and nothing is being fetched.
    void becameIdle();

private:
    struct Load
    {
        QString url;
        std::weak_ptr<PFEntry> entry;
        bool hasEntry = false;
    };

    // A file entry for a file URL the document reads itself; false for
    // anything else. A file that cannot be read is said so.
    bool addFileEntryForURL(const QString &url);
    void startNext();
    void loaderFinished();
    void deliver(const Load &load);

    QPointer<PFDocument> mDocument;
    QNetworkAccessManager *mNetwork = nullptr;
    PFPageLoader *mLoader = nullptr;
    QList<Load> mQueue;
    std::unique_ptr<Load> mCurrent;
    QVariantMap mBrowserState;
};

#pragma once

// Fetches one page for the browser stand-in: the page itself and, one level
// deep, the style sheets, images and frames it names, over QtNetwork for
// http and https, from disk for file URLs. What it gathered is a resource
// dictionary (URL string -> bytes), the header fields of each resource and
// the redirections, ready for MQHTMLObject::setChildDataFromResources.
//
// Limits: at most kMaxResources resources (the page included) and
// kMaxTotalBytes bytes in all; a resource that does not finish within the
// time-out is dropped. A page from the network never reads files: file
// sub-resources are fetched only for a file page.

#include "page/capture/MQHTMLObject.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

class PFPageLoader : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxResources = 200;
    static constexpr qint64 kMaxTotalBytes = qint64(20) << 20;
    static constexpr int kResourceTimeoutMs = 15000;
    // Sub-resources fetched at the same time.
    static constexpr int kParallelFetches = 6;

    // What one load gathered; `error` is empty when the page itself came.
    struct Result
    {
        QString requestedURL;
        QString finalURL;
        QString error;
        MQHTMLObject::ResourceDictionary resources;
        QVariantMap headers;        // URL string -> its header fields
        QVariantMap redirections;   // requested URL string -> URL it ended at
        // The page read to find what it names (its main bytes parsed), for
        // the page made of this load to take the parse over
        // (MQHTMLObject::adoptParseOf); null when there is none.
        std::shared_ptr<MQHTMLObject> parsedPage;
    };

    // Uses `network` (not owned) for http and https.
    explicit PFPageLoader(QNetworkAccessManager *network, QObject *parent = nullptr);
    ~PFPageLoader() override;

    // Whether URL text names something the loader fetches: http, https or
    // file, with a host for the first two.
    static bool isLoadableURLString(const QString &urlString);
    // The style sheets, images and frames the page at `pageURL` with these
    // bytes names, completed against the page, in page order, each once.
    static QStringList subresourceURLStrings(const QString &pageURL, const QByteArray &bytes,
                                             const QVariantMap &headerFields);
    // The sheets a style sheet at `sheetURL` imports, completed against it,
    // each once.
    static QStringList importedStyleSheetURLStrings(const QString &sheetURL, const QByteArray &bytes);

    // Starts the load (a load under way is dropped first, without
    // finished()); finished() follows from the event loop, also for text
    // that is no loadable URL (with an error).
    void start(const QString &urlString);
    // Stops every fetch; finished() follows with what was gathered and the
    // error "cancelled" when the page itself had not come.
    void cancel();
    bool isRunning() const { return mRunning; }
    const Result &result() const { return mResult; }

    // The time-out of each resource in milliseconds.
    void setResourceTimeout(int milliseconds) { mTimeoutMs = milliseconds; }
    // Ends every fetch under way as if its time-out had passed.
    void expireTimeouts();

signals:
    void finished();

private:
    struct Fetch
    {
        QString url;
        QPointer<QNetworkReply> reply;
        QTimer *timer = nullptr;
        QUrl lastURL;   // where redirections took the fetch
    };

    void dropFetches();
    void fetch(const QString &urlString, bool isMain);
    void fetchFile(const QString &urlString, bool isMain);
    void fetchNetwork(const QString &urlString, bool isMain);
    void networkFinished(QNetworkReply *reply, bool isMain);
    void timedOut(QNetworkReply *reply);
    void mainArrived(const QString &finalURL, const QByteArray &bytes, const QVariantMap &fields);
    // What subresourceURLStrings answers, and the page that read the bytes.
    static QStringList subresourceURLStringsOfPage(const QString &pageURL, const QByteArray &bytes,
                                                   const QVariantMap &headerFields,
                                                   std::shared_ptr<MQHTMLObject> *parsedPage);
    void subresourceArrived(const QString &urlString, const QByteArray &bytes, const QVariantMap &fields);
    void queueSubresource(const QString &url);
    void startMoreFetches();
    void finishIfDone();
    void finish(const QString &error);
    bool takeBytes(qint64 count);

    QNetworkAccessManager *mNetwork;
    Result mResult;
    QStringList mPending;                  // sub-resources not yet started
    QSet<QString> mQueued;                 // every address asked for in this load
    QHash<QNetworkReply *, Fetch> mFetches;
    qint64 mBytes = 0;
    int mTimeoutMs = kResourceTimeoutMs;
    bool mRunning = false;
    bool mMainIsFile = false;
    bool mFinishing = false;
    bool mStarting = false;
    quint64 mGeneration = 0;
};

#pragma once

// One fetched resource: its URL, bytes, HTTP header fields, error text, a
// status made of a small value and status bits, when its loading began, and
// a callback told when the status changes. Archived with its bytes kept in
// the document's shared data store.

#include "kit/archive/Archivable.h"
#include "page/capture/PFSharedDataController.h"
#include "util/EIsHTML.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

class MQAuthenticateController;

class MQHTTPObject : public kit::Archivable, public std::enable_shared_from_this<MQHTTPObject>
{
public:
    using Bytes = PFSharedDataController::Bytes;
    // The callback gets the resource whose status changed.
    using NotifyMethod = std::function<void(MQHTTPObject &)>;

    enum Status : qint32 {
        MQHTTPStatusWaiting = 0,
        MQHTTPStatusToLoad = 1,
        MQHTTPStatusToCancel = 2,
        MQHTTPStatusLoading = 8,
        MQHTTPStatusBytes = 16,
        MQHTTPStatusLoaded = 32,
        MQHTTPStatusError = 64,
        MQHTTPStatusCancelled = 128,
        MQHTTPStatusEndedMask = 224,
    };

    MQHTTPObject();
    // The URL parsed strictly; no URL when the text is refused.
    explicit MQHTTPObject(const QString &urlString);
    ~MQHTTPObject() override;
    MQHTTPObject(const MQHTTPObject &) = delete;
    MQHTTPObject &operator=(const MQHTTPObject &) = delete;

    // A new object for the same URL with the same bytes (shared), error text
    // and status; header fields, callback and authenticator are not copied.
    std::shared_ptr<MQHTTPObject> copy() const;
    // Takes over the other's bytes, URL, header fields, status and HTML test.
    void copyDataFrom(const MQHTTPObject &other);

    const QUrl &nsurl() const { return mURL; }
    const QUrl &originalURL() const { return mURL; }
    bool hasURL() const { return !mURL.isEmpty(); }
    void setURL(const QUrl &url);
    // The URL's absolute string; null when there is no URL.
    const QString &URLString() const { return mURLString; }

    const Bytes &data() const { return mData; }
    void setData(Bytes data);
    const QVariantMap &allHeaderFields() const { return mHeaderFields; }
    void setAllHeaderFields(const QVariantMap &fields) { mHeaderFields = fields; }
    const QString &error() const { return mError; }
    void setError(const QString &error) { mError = error; }
    MQAuthenticateController *authenticator() const { return mAuthenticator; }
    void setAuthenticator(MQAuthenticateController *controller) { mAuthenticator = controller; }

    qint32 currentStatus() const { return mCurrentStatus; }
    // Seconds since 2001-01-01 UTC when the Loading bit was last set.
    double loadTimeBegan() const { return mLoadTimeBegan; }
    void resetLoadTime();
    void setStatus(qint32 status);
    void addStatus(qint32 bits) { setStatus(mCurrentStatus | bits); }
    bool isPending() const { return (mCurrentStatus & MQHTTPStatusEndedMask) == 0; }
    QString statusString() const;

    // Registers the callback; a null object or a mask of 0 disables it. The
    // object only identifies the receiver (not held).
    void setNotifyMethod(NotifyMethod method, const void *object, qint32 mask);
    void detach();
    const void *notifyObject() const { return mNotifyObject; }
    qint32 notifyMask() const { return mNotifyMask; }

    // Seconds since loading began while the Loading bit is set, else 0.
    float age() const;

    // One header field, for HTML resources with their META http-equiv
    // overrides taken into account.
    QString header(const QString &name) const;
    // Cached once known.
    EIsHTML isHTML() const;
    QString basicRealm() const;
    bool isImage() const;
    bool isMedia() const;
    QString relativeFilename() const;
    QString imageFilename() const;
    QString urlAsFilename() const;
    QString serverName() const;
    // The registrable domain of an http(s) URL ("example.co.uk" for
    // "http://www.example.co.uk/"), the host itself for an IP address;
    // null for other URLs and for hosts that are a public suffix.
    static QString domainOfURL(const QString &urlString);
    // The offset of the string in the bytes (ASCII letters without regard to
    // case) at or after the offset, or -1.
    int searchForString(const QString &string, int fromOffset) const;

    bool isEqualToHTTPObject(const MQHTTPObject &other) const;

    // Pages are served from the document's own capture, so there is no
    // system cache entry of ours to remove.
    void removeFromCache() {}
    QString description() const;

    // Archiving
    QString archiveClassName() const override { return QStringLiteral("MQHTTPObject"); }
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;
    static void registerArchiveClass();

    // Now on the clock that loadTimeBegan() uses.
    static double absoluteTimeNow();

private:
    QUrl mURL;
    Bytes mData;
    QString mURLString;
    MQAuthenticateController *mAuthenticator = nullptr;
    QVariantMap mHeaderFields;
    QString mError;
    double mLoadTimeBegan = 0;
    qint32 mCurrentStatus = MQHTTPStatusWaiting;
    const void *mNotifyObject = nullptr;
    NotifyMethod mNotifyMethod;
    qint32 mNotifyMask = 0;
    // Filled on first use by whichever thread asks first.
    mutable std::atomic<EIsHTML> mIsHTML{EIsHTML::Unknown};
};

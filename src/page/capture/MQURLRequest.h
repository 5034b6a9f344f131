#pragma once

// A URL request as the browser history keeps it: URL, main-document URL,
// header fields, method, body, cache policy, timeout and cookie handling.
// Archived under the class names the document format uses ("NSURLRequest",
// and "NSMutableURLRequest" for a mutable one, which archives an immutable
// copy of itself). Credentials and POST bodies are never written: the
// archived request is then not exactly the one that was sent.

#include "kit/archive/Archivable.h"

#include <QByteArray>
#include <QUrl>
#include <QVariantMap>

class MQURLRequest : public kit::Archivable
{
public:
    MQURLRequest() = default;
    explicit MQURLRequest(const QUrl &url, qint64 cachePolicy = 0, double timeoutInterval = 60.0);

    const QUrl &url() const { return mURL; }
    void setURL(const QUrl &url) { mURL = url; }
    const QUrl &mainDocumentURL() const { return mMainDocumentURL; }
    void setMainDocumentURL(const QUrl &url) { mMainDocumentURL = url; }
    const QVariantMap &allHTTPHeaderFields() const { return mHeaderFields; }
    void setAllHTTPHeaderFields(const QVariantMap &fields) { mHeaderFields = fields; }
    const QString &HTTPMethod() const { return mMethod; }
    void setHTTPMethod(const QString &method) { mMethod = method; }
    const QByteArray &HTTPBody() const { return mBody; }
    void setHTTPBody(const QByteArray &body) { mBody = body; }
    qint64 cachePolicy() const { return mCachePolicy; }
    void setCachePolicy(qint64 policy) { mCachePolicy = policy; }
    double timeoutInterval() const { return mTimeoutInterval; }
    void setTimeoutInterval(double seconds) { mTimeoutInterval = seconds; }
    bool HTTPShouldHandleCookies() const { return mShouldHandleCookies; }
    void setHTTPShouldHandleCookies(bool handle) { mShouldHandleCookies = handle; }

    bool isMutable() const { return mMutable; }
    std::shared_ptr<MQURLRequest> immutableCopy() const;
    std::shared_ptr<MQURLRequest> mutableCopy() const;

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;
    static void registerArchiveClasses();

private:
    void copyFieldsFrom(const MQURLRequest &other);

    QUrl mURL;
    QUrl mMainDocumentURL;
    QVariantMap mHeaderFields;
    QString mMethod = QStringLiteral("GET");
    QByteArray mBody;
    qint64 mCachePolicy = 0;
    double mTimeoutInterval = 60.0;
    bool mShouldHandleCookies = true;
    bool mMutable = false;
};

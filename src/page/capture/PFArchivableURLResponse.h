#pragma once

// An archivable copy of a cached response whose bytes live in the
// document's shared data store: the archive names them by reference string.
// It rebuilds a cached response on demand, with an expiration one year after
// the moment it is rebuilt.

#include "kit/archive/Archivable.h"
#include "page/capture/PFSharedDataController.h"

#include <QUrl>
#include <QVariantMap>

#include <memory>

class MQCachedURLResponse;
class MQURLResponse;

class PFArchivableURLResponse : public kit::Archivable
{
public:
    using Bytes = PFSharedDataController::Bytes;

    PFArchivableURLResponse();
    ~PFArchivableURLResponse() override;

    // A copy of `response` with `overrideData` as its bytes (its own bytes
    // when null); null for a null response. The bytes must be the store's
    // own object when the document is saved.
    static std::shared_ptr<PFArchivableURLResponse> responseFromCachedURLResponse(
        const std::shared_ptr<MQCachedURLResponse> &response, const Bytes &overrideData);

    std::shared_ptr<MQCachedURLResponse> cachedURLResponse();
    std::shared_ptr<MQURLResponse> response();

    const Bytes &data() const { return mData; }
    const QUrl &URL() const { return mURL; }
    const QVariantMap &allHeaderFields() const { return mHTTPHeaderFields; }
    qint32 statusCode() const { return mHTTPStatusCode; }
    const QString &MIMEType() const { return mMIMEType; }
    const QString &textEncodingName() const { return mTextEncodingName; }
    qint64 expectedContentLength() const { return mExpectedContentLength; }
    const QVariantMap &userInfo() const { return mUserInfo; }
    qint32 storagePolicy() const { return mStoragePolicy; }

    void setData(Bytes data) { mData = std::move(data); }
    void setUserInfo(const QVariantMap &info) { mUserInfo = info; }
    void setStoragePolicy(qint32 policy) { mStoragePolicy = policy; }
    void setURL(const QUrl &url) { mURL = url; }
    void setMIMEType(const QString &type) { mMIMEType = type; }
    void setTextEncodingName(const QString &name) { mTextEncodingName = name; }
    void setExpectedContentLength(qint64 length) { mExpectedContentLength = length; }
    void setCachedCachedURLResponse(std::shared_ptr<MQCachedURLResponse> response);
    void setHeaderFields(const QVariantMap &fields) { mHTTPHeaderFields = fields; }
    void setStatusCode(qint32 code) { mHTTPStatusCode = code; }

    QString archiveClassName() const override { return QStringLiteral("PFArchivableURLResponse"); }
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;
    // Registers this class, the request and response classes and the two
    // stand-ins for older documents with the unarchiver.
    static void registerArchiveClasses();

private:
    Bytes mData;
    QVariantMap mUserInfo;
    qint32 mStoragePolicy = 0;
    QUrl mURL;
    QString mMIMEType;
    QString mTextEncodingName;
    qint64 mExpectedContentLength = -1;
    QVariantMap mHTTPHeaderFields;
    qint32 mHTTPStatusCode = -1;
    std::shared_ptr<MQCachedURLResponse> mCachedCachedURLResponse;
};

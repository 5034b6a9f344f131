/*
 * Copies a cached response into plain fields, archives those under keys, and builds a cached
 * response from them again when one is asked for. The bytes stay out of this archive: encoding
 * writes only a reference string, and decoding looks it up in the current unarchive store, which
 * must therefore be set up first. A status of -1 marks a response that is not HTTP throughout. The
 * rebuilt or original cached response is kept and handed out on later calls.
 */
#include "page/capture/PFArchivableURLResponse.h"

#include "page/capture/MQCachedURLResponse.h"
#include "page/capture/MQHTTPObject.h"
#include "page/capture/MQPageHelpers.h"
#include "page/capture/MQURLRequest.h"
#include "page/capture/MQURLResponse.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"

namespace {
// 365.25 days: rebuilt responses stay fresh for a year.
constexpr double kRebuiltLifetime = 31557600.0;
} // namespace

PFArchivableURLResponse::PFArchivableURLResponse() = default;
PFArchivableURLResponse::~PFArchivableURLResponse() = default;

std::shared_ptr<PFArchivableURLResponse> PFArchivableURLResponse::responseFromCachedURLResponse(
    const std::shared_ptr<MQCachedURLResponse> &cached, const Bytes &overrideData)
{
    if (!cached)
        return nullptr;
    auto copy = std::make_shared<PFArchivableURLResponse>();
    // The test is on the pointer, so an override that exists but holds no bytes still replaces the
    // cached data.
    copy->mData = overrideData ? overrideData : cached->data();
    copy->mUserInfo = cached->userInfo();
    copy->mStoragePolicy = qint32(cached->storagePolicy());
    // Without a response the fields keep their defaults, among them -1 for both length and status,
    // so a later rebuild is not HTTP.
    if (const auto &response = cached->response()) {
        copy->mURL = response->URL();
        copy->mMIMEType = response->MIMEType();
        copy->mTextEncodingName = response->textEncodingName();
        copy->mExpectedContentLength = response->expectedContentLength();
        if (response->isHTTPResponse()) {
            copy->mHTTPHeaderFields = response->allHeaderFields();
            copy->mHTTPStatusCode = response->statusCode();
        }
    }
    // Compares the buffer objects, not their contents. With the same buffer the original can be
    // handed out as it is; with another one, even of equal bytes, cachedURLResponse must build a
    // response around the new buffer.
    if (copy->mData == cached->data())
        copy->mCachedCachedURLResponse = cached;
    return copy;
}

void PFArchivableURLResponse::setCachedCachedURLResponse(std::shared_ptr<MQCachedURLResponse> response)
{
    // Passing null makes the next cachedURLResponse call rebuild from the fields.
    mCachedCachedURLResponse = std::move(response);
}

std::shared_ptr<MQCachedURLResponse> PFArchivableURLResponse::cachedURLResponse()
{
    if (mCachedCachedURLResponse)
        return mCachedCachedURLResponse;
    // The lifetime counts from the first rebuild, not from the capture or the decoding; later
    // calls return the kept object with the same expiration.
    const double expiry = MQHTTPObject::absoluteTimeNow() + kRebuiltLifetime;
    // Status 0 still counts as HTTP; only negative values do not.
    const bool isHTTP = mHTTPStatusCode >= 0;
    auto response = std::make_shared<MQURLResponse>(mURL, mMIMEType, mExpectedContentLength, mTextEncodingName, isHTTP);
    if (isHTTP) {
        response->setAllHeaderFields(mHTTPHeaderFields);
        response->setStatusCode(mHTTPStatusCode);
    }
    response->setCalculatedExpiration(expiry);
    mCachedCachedURLResponse = std::make_shared<MQCachedURLResponse>(response, mData, mUserInfo, mStoragePolicy);
    return mCachedCachedURLResponse;
}

std::shared_ptr<MQURLResponse> PFArchivableURLResponse::response()
{
    return cachedURLResponse()->response();
}

void PFArchivableURLResponse::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    auto text = [](const QString &s) { return s.isNull() ? QVariant() : QVariant(s); };
    // Null and empty data both write no key. The reference string comes from the buffer's
    // identity, either its number in the current ReferenceNumbering ("0x1" for the first) or its
    // address. The store names its records the same way, so mData must be the very object the
    // store holds, or the reference finds no record.
    if (mData && !mData->isEmpty())
        coder.encodeObject(PFSharedDataController::referenceString(mData), QStringLiteral("dataPtr"));
    coder.encodeObject(mUserInfo.isEmpty() ? QVariant() : MQPageHelpers::valueForArchive(mUserInfo),
                       QStringLiteral("infoDict"));
    coder.encodeInt32(mStoragePolicy, QStringLiteral("storagePolicy"));
    coder.encodeObject(mURL.isEmpty() ? QVariant() : QVariant(mURL), QStringLiteral("URL"));
    coder.encodeObject(text(mMIMEType), QStringLiteral("MIME"));
    coder.encodeObject(text(mTextEncodingName), QStringLiteral("encoding"));
    coder.encodeInt64(mExpectedContentLength, QStringLiteral("contentLength"));
    const QVariantMap headers = MQPageHelpers::headerFieldsForArchive(mHTTPHeaderFields);
    coder.encodeObject(headers.isEmpty() ? QVariant() : QVariant(headers), QStringLiteral("headers"));
    coder.encodeInt32(mHTTPStatusCode, QStringLiteral("status"));
}

bool PFArchivableURLResponse::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    const QVariant reference = coder.decodeObjectForKey(QStringLiteral("dataPtr"));
    // With no reference, no store or no matching record, a fresh object's data stays null and
    // decoding still succeeds. Bytes that are found come through the store, so equal buffers are
    // shared.
    if (reference.typeId() == QMetaType::QString) {
        if (auto store = PFSharedDataController::unarchiveSharedDataController())
            mData = store->dataForReference(reference.toString());
    }
    mUserInfo = coder.decodeObjectForKey(QStringLiteral("infoDict")).toMap();
    mStoragePolicy = coder.decodeInt32ForKey(QStringLiteral("storagePolicy"));
    mURL = coder.decodeObjectForKey(QStringLiteral("URL")).toUrl();
    mMIMEType = coder.decodeObjectForKey(QStringLiteral("MIME")).toString();
    mTextEncodingName = coder.decodeObjectForKey(QStringLiteral("encoding")).toString();
    mExpectedContentLength = coder.decodeInt64ForKey(QStringLiteral("contentLength"));
    mHTTPHeaderFields = coder.decodeObjectForKey(QStringLiteral("headers")).toMap();
    // A missing status must become -1, since 0 would turn the response into an HTTP one on
    // rebuild.
    mHTTPStatusCode = coder.containsValueForKey(QStringLiteral("status"))
        ? coder.decodeInt32ForKey(QStringLiteral("status"))
        : -1;
    return true;
}

void PFArchivableURLResponse::registerArchiveClasses()
{
    kit::KeyedUnarchiver::registerClass(QStringLiteral("PFArchivableURLResponse"),
                                        [] { return std::make_shared<PFArchivableURLResponse>(); });
    MQURLRequest::registerArchiveClasses();
    MQURLResponse::registerArchiveClasses();
    MQCachedURLResponse::registerArchiveClass();
}

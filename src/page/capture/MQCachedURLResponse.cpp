/*
 * Carries a response with its bytes to and from a keyed archive. Encoding and decoding must use
 * the same keys, and the response is the one part that decoding cannot do without.
 */
#include "page/capture/MQCachedURLResponse.h"

#include "page/capture/MQPageHelpers.h"

#include "page/capture/MQURLResponse.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"

MQCachedURLResponse::MQCachedURLResponse() = default;

MQCachedURLResponse::MQCachedURLResponse(std::shared_ptr<MQURLResponse> response, Bytes data,
                                         const QVariantMap &userInfo, qint64 storagePolicy)
    : mResponse(std::move(response))
    , mData(std::move(data))
    , mUserInfo(userInfo)
    , mStoragePolicy(storagePolicy)
{
}

MQCachedURLResponse::~MQCachedURLResponse() = default;

void MQCachedURLResponse::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    // Missing bytes are written as a null object, which keeps them apart from a response whose
    // body is empty.
    coder.encodeObject(mData ? QVariant(*mData) : QVariant(), QStringLiteral("data"));
    coder.encodeObject(kit::variantFromArchivable(mResponse), QStringLiteral("response"));
    coder.encodeObject(mUserInfo.isEmpty() ? QVariant() : MQPageHelpers::valueForArchive(mUserInfo),
                       QStringLiteral("userInfo"));
    coder.encodeInt64(mStoragePolicy, QStringLiteral("storagePolicy"));
}

bool MQCachedURLResponse::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    const QVariant data = coder.decodeObjectForKey(QStringLiteral("data"));
    mResponse = std::dynamic_pointer_cast<MQURLResponse>(
        kit::archivableFromVariant(coder.decodeObjectForKey(QStringLiteral("response"))));
    // This also catches an object of another class, since the cast above then gives null.
    if (!mResponse)
        return false;
    // A value of another type leaves mData untouched, which is null in a newly made object.
    if (data.typeId() == QMetaType::QByteArray)
        mData = std::make_shared<const QByteArray>(data.toByteArray());
    // Empty user information was written as null, and toMap turns that back into an empty map.
    mUserInfo = coder.decodeObjectForKey(QStringLiteral("userInfo")).toMap();
    mStoragePolicy = coder.decodeInt64ForKey(QStringLiteral("storagePolicy"));
    return true;
}

void MQCachedURLResponse::registerArchiveClass()
{
    kit::KeyedUnarchiver::registerClass(QStringLiteral("NSCachedURLResponse"),
                                        [] { return std::make_shared<MQCachedURLResponse>(); });
}

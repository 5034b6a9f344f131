#pragma once

// A cached response: the response, its bytes, user information and storage
// policy. Archived under "NSCachedURLResponse" with the keys "data",
// "response", "userInfo" and "storagePolicy".

#include "kit/archive/Archivable.h"
#include "page/capture/PFSharedDataController.h"

#include <QVariantMap>

#include <memory>

class MQURLResponse;

class MQCachedURLResponse : public kit::Archivable
{
public:
    using Bytes = PFSharedDataController::Bytes;

    MQCachedURLResponse();
    MQCachedURLResponse(std::shared_ptr<MQURLResponse> response, Bytes data, const QVariantMap &userInfo = {},
                        qint64 storagePolicy = 0);
    ~MQCachedURLResponse() override;

    const std::shared_ptr<MQURLResponse> &response() const { return mResponse; }
    const Bytes &data() const { return mData; }
    const QVariantMap &userInfo() const { return mUserInfo; }
    qint64 storagePolicy() const { return mStoragePolicy; }

    QString archiveClassName() const override { return QStringLiteral("NSCachedURLResponse"); }
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    // A cached response without a response decodes as nothing.
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;
    static void registerArchiveClass();

private:
    std::shared_ptr<MQURLResponse> mResponse;
    Bytes mData;
    QVariantMap mUserInfo;
    qint64 mStoragePolicy = 0;
};

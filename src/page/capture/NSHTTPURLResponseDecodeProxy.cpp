#include "page/capture/NSHTTPURLResponseDecodeProxy.h"

#include "page/capture/MQURLResponse.h"

#include "kit/archive/KeyedUnarchiver.h"

NSHTTPURLResponseDecodeProxy::NSHTTPURLResponseDecodeProxy() = default;
NSHTTPURLResponseDecodeProxy::~NSHTTPURLResponseDecodeProxy() = default;

bool NSHTTPURLResponseDecodeProxy::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    mResponse = std::make_shared<MQURLResponse>();
    mResponse->mIsHTTP = true;
    // Our response class takes header fields and a status after it is made,
    // so the internal part is always read.
    return mResponse->decodePositional(coder, true);
}

QVariant NSHTTPURLResponseDecodeProxy::objectAfterDecoding(const QVariant &self)
{
    return mResponse ? kit::variantFromArchivable(mResponse) : self;
}

void NSHTTPURLResponseDecodeProxy::useForUnarchiver(kit::KeyedUnarchiver &coder)
{
    coder.setClassName(QStringLiteral("NSHTTPURLResponseDecodeProxy"), QStringLiteral("NSHTTPURLResponse"));
    coder.setClassName(QStringLiteral("NSHTTPURLResponseInternalDecodeProxy"), QStringLiteral("NSHTTPURLResponseInternal"));
}

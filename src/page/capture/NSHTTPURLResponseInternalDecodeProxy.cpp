/*
 * Writes and reads the header fields, then the status, without keys, so both methods must keep
 * that order; empty fields still take their place as a null object.
 */
#include "page/capture/NSHTTPURLResponseInternalDecodeProxy.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"

void NSHTTPURLResponseInternalDecodeProxy::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    coder.encodeObject(mHeaderFields.isEmpty() ? QVariant() : QVariant(mHeaderFields));
    coder.encodeInt32(mStatusCode);
}

bool NSHTTPURLResponseInternalDecodeProxy::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    mHeaderFields = coder.decodeObject().toMap();
    mStatusCode = coder.decodeInt32();
    return true;
}

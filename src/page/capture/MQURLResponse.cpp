/*
 * Writes and reads a response as a run of values without keys, so the order of calls is the format
 * itself. Encoding and decodePositional must stay in step: a value added, dropped or moved on one
 * side shifts everything after it. The HTTP flag decides the archive class name and whether a
 * nested object with header fields and status ends the run. Decoding needs that flag beforehand,
 * so the registered factories, not the archive, supply it.
 */
#include "page/capture/MQURLResponse.h"

#include "page/capture/MQPageHelpers.h"
#include "page/capture/NSHTTPURLResponseDecodeProxy.h"
#include "page/capture/NSHTTPURLResponseInternalDecodeProxy.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"

MQURLResponse::MQURLResponse(const QUrl &url, const QString &mimeType, qint64 expectedContentLength,
                             const QString &textEncodingName, bool isHTTP)
    : mURL(url)
    , mMIMEType(mimeType)
    , mTextEncodingName(textEncodingName)
    , mExpectedContentLength(expectedContentLength)
    , mIsHTTP(isHTTP)
{
}

QString MQURLResponse::archiveClassName() const
{
    return mIsHTTP ? QStringLiteral("NSHTTPURLResponse") : QStringLiteral("NSURLResponse");
}

QStringList MQURLResponse::archiveClassHierarchy() const
{
    if (mIsHTTP)
        return {QStringLiteral("NSHTTPURLResponse"), QStringLiteral("NSURLResponse"), QStringLiteral("NSObject")};
    return {QStringLiteral("NSURLResponse"), QStringLiteral("NSObject")};
}

void MQURLResponse::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    // A null string becomes a null object but still takes its place in the sequence; leaving it
    // out would make the reader take the next value for it.
    auto text = [](const QString &s) { return s.isNull() ? QVariant() : QVariant(s); };
    coder.encodeInt32(kArchiveVersion);
    coder.encodeObject(mURL.isEmpty() ? QVariant() : QVariant(mURL));
    coder.encodeObject(text(mMIMEType));
    coder.encodeObject(text(mTextEncodingName));
    coder.encodeInt64(mExpectedContentLength);
    coder.encodeDouble(mExpiration);
    coder.encodeInt32(0);
    if (mIsHTTP) {
        auto internal = std::make_shared<NSHTTPURLResponseInternalDecodeProxy>(
            MQPageHelpers::headerFieldsForArchive(mHeaderFields), mStatusCode);
        coder.encodeObject(kit::variantFromArchivable(internal));
    }
}

bool MQURLResponse::decodePositional(kit::KeyedUnarchiver &coder, bool readInternal)
{
    const qint32 version = coder.decodeInt32();
    mURL = coder.decodeObject().toUrl();
    mMIMEType = coder.decodeObject().toString();
    mTextEncodingName = coder.decodeObject().toString();
    mExpectedContentLength = coder.decodeInt64();
    // Versions up to 6 go straight from the length to the reserved integer, while version 7, which
    // the encoder writes, has the expiration between them. Reading it unconditionally would
    // misalign the rest of an older archive.
    if (version > 6)
        mExpiration = coder.decodeDouble();
    // The value is dropped, but it must be read to reach the internal part behind it.
    coder.decodeInt32();
    if (readInternal) {
        auto internal = std::dynamic_pointer_cast<NSHTTPURLResponseInternalDecodeProxy>(
            kit::archivableFromVariant(coder.decodeObject()));
        // When the object is absent or of another class, header fields and status keep what they
        // had: no fields and 200 on a fresh response. Decoding still succeeds.
        if (internal) {
            mHeaderFields = internal->allHeaderFields();
            mStatusCode = internal->statusCode();
        }
    }
    return true;
}

bool MQURLResponse::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    return decodePositional(coder, mIsHTTP);
}

void MQURLResponse::registerArchiveClasses()
{
    kit::KeyedUnarchiver::registerClass(QStringLiteral("NSURLResponse"), [] { return std::make_shared<MQURLResponse>(); });
    // The flag is set before decodeWithCoder runs, because that method uses it to decide whether
    // to read the internal part.
    kit::KeyedUnarchiver::registerClass(QStringLiteral("NSHTTPURLResponse"), [] {
        auto response = std::make_shared<MQURLResponse>();
        response->mIsHTTP = true;
        return response;
    });
    kit::KeyedUnarchiver::registerClass(QStringLiteral("NSHTTPURLResponseInternal"),
                                        [] { return std::make_shared<NSHTTPURLResponseInternalDecodeProxy>(); });
    kit::KeyedUnarchiver::registerClass(QStringLiteral("NSHTTPURLResponseInternalDecodeProxy"),
                                        [] { return std::make_shared<NSHTTPURLResponseInternalDecodeProxy>(); });
    kit::KeyedUnarchiver::registerClass(QStringLiteral("NSHTTPURLResponseDecodeProxy"),
                                        [] { return std::make_shared<NSHTTPURLResponseDecodeProxy>(); });
}


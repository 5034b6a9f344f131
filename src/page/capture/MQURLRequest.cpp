/*
 * Holds the fields of a URL request and archives them under the class names NSURLRequest and
 * NSMutableURLRequest, with the mMutable flag telling the two apart. An immutable request writes
 * its fields under their own keys, while a mutable one writes a single immutable copy of itself,
 * and decoding follows the same split. The flag therefore has to be set before decodeWithCoder()
 * runs, which the factories in registerArchiveClasses() see to.
 */
#include "page/capture/MQURLRequest.h"

#include "page/capture/MQPageHelpers.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"

MQURLRequest::MQURLRequest(const QUrl &url, qint64 cachePolicy, double timeoutInterval)
    : mURL(url)
    , mCachePolicy(cachePolicy)
    , mTimeoutInterval(timeoutInterval)
{
}

// Leaves mMutable alone, so the target keeps its own kind. A field added to the class must be
// added here too, or copies and decoded mutable requests lose it.
void MQURLRequest::copyFieldsFrom(const MQURLRequest &other)
{
    mURL = other.mURL;
    mMainDocumentURL = other.mMainDocumentURL;
    mHeaderFields = other.mHeaderFields;
    mMethod = other.mMethod;
    mBody = other.mBody;
    mCachePolicy = other.mCachePolicy;
    mTimeoutInterval = other.mTimeoutInterval;
    mShouldHandleCookies = other.mShouldHandleCookies;
}

std::shared_ptr<MQURLRequest> MQURLRequest::immutableCopy() const
{
    auto copy = std::make_shared<MQURLRequest>();
    copy->copyFieldsFrom(*this);
    return copy;
}

std::shared_ptr<MQURLRequest> MQURLRequest::mutableCopy() const
{
    auto copy = immutableCopy();
    copy->mMutable = true;
    return copy;
}

QString MQURLRequest::archiveClassName() const
{
    return mMutable ? QStringLiteral("NSMutableURLRequest") : QStringLiteral("NSURLRequest");
}

// The first name must agree with archiveClassName(); its ancestors follow, nearest first.
QStringList MQURLRequest::archiveClassHierarchy() const
{
    if (mMutable)
        return {QStringLiteral("NSMutableURLRequest"), QStringLiteral("NSURLRequest"), QStringLiteral("NSObject")};
    return {QStringLiteral("NSURLRequest"), QStringLiteral("NSObject")};
}

void MQURLRequest::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    if (mMutable) {
        // The copy is not mutable, so encoding it takes the branch below and the nesting ends
        // after one level.
        coder.encodeObject(kit::variantFromArchivable(immutableCopy()), QStringLiteral("immutURLReq"));
        return;
    }
    // An empty URL is written as a null object, as are empty header fields and a null method, so
    // their keys are still present.
    auto url = [](const QUrl &u) { return u.isEmpty() ? QVariant() : QVariant(u); };
    coder.encodeObject(url(mURL), QStringLiteral("URL"));
    coder.encodeObject(url(mMainDocumentURL), QStringLiteral("mainDocumentURL"));
    const QVariantMap headers = MQPageHelpers::headerFieldsForArchive(mHeaderFields);
    coder.encodeObject(headers.isEmpty() ? QVariant() : QVariant(headers), QStringLiteral("allHTTPHeaderFields"));
    coder.encodeObject(mMethod.isNull() ? QVariant() : QVariant(mMethod), QStringLiteral("HTTPMethod"));
    // A request body holds what the user typed or sent (POST, PUT and PATCH
    // alike: passwords, tokens, uploads) and nothing reads it back, so no
    // body is archived.
    coder.encodeObject(QVariant(), QStringLiteral("HTTPBody"));
    coder.encodeInt64(mCachePolicy, QStringLiteral("cachePolicy"));
    // Stored in single precision: 60 comes back exactly, 0.1 only as the nearest float.
    coder.encodeFloat(float(mTimeoutInterval), QStringLiteral("timeoutInterval"));
    coder.encodeBool(mShouldHandleCookies, QStringLiteral("HTTPShouldHandleCookies"));
}

bool MQURLRequest::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    if (mMutable) {
        auto immutable = coder.decodeObjectOfClass<MQURLRequest>(QStringLiteral("immutURLReq"));
        // Without the inner request there are no fields to take over, so decoding fails and this
        // object stays unchanged.
        if (!immutable)
            return false;
        copyFieldsFrom(*immutable);
        return true;
    }
    const QVariant url = coder.decodeObjectForKey(QStringLiteral("URL"));
    mURL = url.toUrl();
    mCachePolicy = coder.decodeInt64ForKey(QStringLiteral("cachePolicy"));
    mTimeoutInterval = double(coder.decodeFloatForKey(QStringLiteral("timeoutInterval")));
    const QVariant main = coder.decodeObjectForKey(QStringLiteral("mainDocumentURL"));
    // The type tests here and below let a null or unexpected value leave the member as it was
    // constructed, instead of overwriting it with a converted empty one.
    if (main.typeId() == QMetaType::QUrl)
        mMainDocumentURL = main.toUrl();
    const QVariant headers = coder.decodeObjectForKey(QStringLiteral("allHTTPHeaderFields"));
    if (headers.typeId() == QMetaType::QVariantMap)
        mHeaderFields = headers.toMap();
    const QVariant method = coder.decodeObjectForKey(QStringLiteral("HTTPMethod"));
    if (method.typeId() == QMetaType::QString)
        mMethod = method.toString();
    const QVariant body = coder.decodeObjectForKey(QStringLiteral("HTTPBody"));
    // encodeWithCoder() writes null for this key, so mBody is filled only from an archive that
    // does hold bytes.
    if (body.typeId() == QMetaType::QByteArray)
        mBody = body.toByteArray();
    mShouldHandleCookies = coder.decodeBoolForKey(QStringLiteral("HTTPShouldHandleCookies"));
    return true;
}

void MQURLRequest::registerArchiveClasses()
{
    kit::KeyedUnarchiver::registerClass(QStringLiteral("NSURLRequest"), [] { return std::make_shared<MQURLRequest>(); });
    kit::KeyedUnarchiver::registerClass(QStringLiteral("NSMutableURLRequest"), [] {
        auto request = std::make_shared<MQURLRequest>();
        // Set before the object is handed out, since decodeWithCoder() picks the layout to read by
        // this flag.
        request->mMutable = true;
        return request;
    });
}

#include "page/capture/MQCachedURLResponse.h"
#include "page/capture/MQURLRequest.h"
#include "page/capture/MQURLResponse.h"
#include "page/capture/NSHTTPURLResponseDecodeProxy.h"
#include "page/capture/NSHTTPURLResponseInternalDecodeProxy.h"
#include "page/capture/PFArchivableURLResponse.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"

#include <gtest/gtest.h>

namespace {

using Bytes = PFSharedDataController::Bytes;

Bytes bytes(const QByteArray &data) { return std::make_shared<const QByteArray>(data); }

template <class T>
std::shared_ptr<T> roundTrip(const std::shared_ptr<kit::Archivable> &object, bool substitute = false)
{
    QString error;
    const QByteArray archive = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(object), &error);
    EXPECT_FALSE(archive.isEmpty()) << error.toStdString();
    kit::KeyedUnarchiver unarchiver(archive);
    if (substitute)
        NSHTTPURLResponseDecodeProxy::useForUnarchiver(unarchiver);
    return std::dynamic_pointer_cast<T>(kit::archivableFromVariant(unarchiver.decodeObjectForKey(QStringLiteral("root"))));
}

std::shared_ptr<MQCachedURLResponse> httpCached(const Bytes &data)
{
    auto response = std::make_shared<MQURLResponse>(QUrl(QStringLiteral("http://example.com/a.css")),
                                                    QStringLiteral("text/css"), 12, QStringLiteral("utf-8"), true);
    response->setStatusCode(203);
    response->setAllHeaderFields({{QStringLiteral("Content-Type"), QStringLiteral("text/css")},
                                  {QStringLiteral("Set-Cookie"), QStringLiteral("session=secret")}});
    return std::make_shared<MQCachedURLResponse>(response, data, QVariantMap{{QStringLiteral("k"), 1}}, 1);
}

class ArchivedURLResponseTest : public ::testing::Test
{
protected:
    void SetUp() override { PFArchivableURLResponse::registerArchiveClasses(); }
    void TearDown() override { PFSharedDataController().garbageCollection(); }
};

TEST_F(ArchivedURLResponseTest, CopiesStandForTheirCachedResponse)
{
    const Bytes body = bytes("body { x: y }");
    auto cached = httpCached(body);
    auto copy = PFArchivableURLResponse::responseFromCachedURLResponse(cached, nullptr);
    EXPECT_EQ(copy->cachedURLResponse(), cached);
    EXPECT_EQ(PFArchivableURLResponse::responseFromCachedURLResponse(cached, body)->cachedURLResponse(), cached);

    const Bytes other = bytes("other bytes");
    auto overridden = PFArchivableURLResponse::responseFromCachedURLResponse(cached, other);
    auto rebuilt = overridden->cachedURLResponse();
    EXPECT_NE(rebuilt, cached);
    EXPECT_EQ(rebuilt->data(), other);
    EXPECT_EQ(rebuilt->response()->statusCode(), 203);
    EXPECT_GT(rebuilt->response()->calculatedExpiration(), 0.0);
    EXPECT_EQ(overridden->cachedURLResponse(), rebuilt);   // made once

    auto file = std::make_shared<MQCachedURLResponse>(
        std::make_shared<MQURLResponse>(QUrl(QStringLiteral("file:///tmp/a.txt")), QStringLiteral("text/plain"), 3,
                                        QString(), false),
        bytes("abc"));
    auto fileCopy = PFArchivableURLResponse::responseFromCachedURLResponse(file, bytes("xyz"));
    EXPECT_EQ(fileCopy->statusCode(), -1);
    EXPECT_FALSE(fileCopy->response()->isHTTPResponse());
    EXPECT_EQ(PFArchivableURLResponse::responseFromCachedURLResponse(nullptr, nullptr), nullptr);
}

TEST_F(ArchivedURLResponseTest, ArchiveRefersToTheStoreAndDropsCookies)
{
    PFSharedDataController store;
    auto copy = PFArchivableURLResponse::responseFromCachedURLResponse(
        httpCached(nullptr), store.shareData(bytes("body { x: y }")));
    const QByteArray block = store.archivedSharedData(0);
    const QByteArray archive = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(copy));
    EXPECT_FALSE(archive.contains("session=secret"));

    ASSERT_TRUE(PFSharedDataController::setUnarchiveSharedDataControllerFromData(block));
    auto decoded = std::dynamic_pointer_cast<PFArchivableURLResponse>(
        kit::archivableFromVariant(kit::KeyedUnarchiver::unarchiveObjectWithData(archive)));
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(decoded->data());
    EXPECT_EQ(*decoded->data(), "body { x: y }");
    EXPECT_EQ(PFSharedDataController::unarchiveSharedDataController()->entries(), QList<Bytes>{decoded->data()});
    auto response = decoded->response();
    EXPECT_TRUE(response->isHTTPResponse());
    EXPECT_EQ(response->statusCode(), 203);
    EXPECT_EQ(response->allHeaderFields().value(QStringLiteral("Content-Type")), QStringLiteral("text/css"));
    EXPECT_FALSE(response->allHeaderFields().contains(QStringLiteral("Set-Cookie")));
    EXPECT_EQ(decoded->MIMEType(), QStringLiteral("text/css"));
    EXPECT_EQ(decoded->expectedContentLength(), 12);
    EXPECT_EQ(decoded->storagePolicy(), 1);

    // Without bytes: no reference written, none read.
    auto empty = PFArchivableURLResponse::responseFromCachedURLResponse(httpCached(nullptr), nullptr);
    const QByteArray emptyArchive = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(empty));
    EXPECT_FALSE(emptyArchive.contains("dataPtr"));
    auto emptyDecoded = std::dynamic_pointer_cast<PFArchivableURLResponse>(
        kit::archivableFromVariant(kit::KeyedUnarchiver::unarchiveObjectWithData(emptyArchive)));
    ASSERT_TRUE(emptyDecoded);
    EXPECT_EQ(emptyDecoded->data(), nullptr);
}

TEST_F(ArchivedURLResponseTest, RequestsKeepTheirFieldsButNoCredentials)
{
    auto request = std::make_shared<MQURLRequest>(QUrl(QStringLiteral("http://me:hunter3@example.com/login")), 1, 60.0);
    request->setMainDocumentURL(QUrl(QStringLiteral("http://me:hunter4@example.com/")));
    request->setAllHTTPHeaderFields({{QStringLiteral("Accept"), QStringLiteral("text/html")},
                                     {QStringLiteral("authorization"), QStringLiteral("Basic dXNlcjpwYXNz")},
                                     {QStringLiteral("X-Api-Key"), QStringLiteral("key-hunter5")},
                                     {QStringLiteral("X-Auth-Token"), QStringLiteral("token-hunter6")},
                                     {QStringLiteral("X-Client-Secret"), QStringLiteral("hunter7")},
                                     {QStringLiteral("Cookie"), QStringLiteral("id=42")}});
    request->setHTTPMethod(QStringLiteral("POST"));
    request->setHTTPBody("user=me&password=hunter2");
    request->setHTTPShouldHandleCookies(false);

    for (const auto &original : {request, request->mutableCopy()}) {
        SCOPED_TRACE(original->archiveClassName().toStdString());
        const QByteArray archive = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(original));
        EXPECT_FALSE(archive.contains("hunter"));
        EXPECT_FALSE(archive.contains("dXNlcjpwYXNz"));
        auto decoded = roundTrip<MQURLRequest>(original);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->isMutable(), original->isMutable());
        EXPECT_EQ(decoded->url(), QUrl(QStringLiteral("http://example.com/login")));
        EXPECT_EQ(decoded->mainDocumentURL(), QUrl(QStringLiteral("http://example.com/")));
        EXPECT_EQ(decoded->allHTTPHeaderFields(), (QVariantMap{{QStringLiteral("Accept"), QStringLiteral("text/html")}}));
        EXPECT_EQ(decoded->HTTPMethod(), QStringLiteral("POST"));
        EXPECT_TRUE(decoded->HTTPBody().isEmpty());
        EXPECT_EQ(decoded->cachePolicy(), 1);
        EXPECT_EQ(decoded->timeoutInterval(), 60.0);
        EXPECT_FALSE(decoded->HTTPShouldHandleCookies());
    }

    // Nothing reads a body back: no method's body is archived.
    for (const char *method : {"PUT", "PATCH", "GET", "DELETE"}) {
        auto other = std::make_shared<MQURLRequest>(QUrl(QStringLiteral("http://example.com/doc")));
        other->setHTTPMethod(QString::fromLatin1(method));
        other->setHTTPBody("token=hunter8");
        EXPECT_TRUE(roundTrip<MQURLRequest>(other)->HTTPBody().isEmpty()) << method;
    }
}

TEST_F(ArchivedURLResponseTest, CachedResponsesRoundTrip)
{
    auto cached = httpCached(bytes("abc"));
    auto decoded = roundTrip<MQCachedURLResponse>(cached, true);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded->data(), "abc");
    EXPECT_EQ(decoded->response()->statusCode(), 203);
    EXPECT_EQ(decoded->userInfo().value(QStringLiteral("k")).toInt(), 1);

    // The user information loses credentials: keys that name them, and
    // user names and passwords in URLs, however deep.
    const QVariantMap info{{QStringLiteral("k"), 1},
                           {QStringLiteral("authToken"), QStringLiteral("hunter1")},
                           {QStringLiteral("links"), QVariantList{QStringLiteral("https://me:hunter2@example.com/a"),
                                                                  QVariantMap{{QStringLiteral("api_key"), QStringLiteral("hunter3")}}}}};
    auto secret = std::make_shared<MQCachedURLResponse>(cached->response(), bytes("abc"), info, 1);
    const QByteArray archive = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(secret));
    EXPECT_FALSE(archive.contains("hunter"));
    const auto kept = roundTrip<MQCachedURLResponse>(secret, true);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->userInfo(), (QVariantMap{{QStringLiteral("k"), 1},
                                             {QStringLiteral("links"), QVariantList{QStringLiteral("https://example.com/a"), QVariantMap{}}}}));

    // A cached response with no response decodes as nothing.
    auto broken = std::make_shared<MQCachedURLResponse>(nullptr, bytes("abc"));
    EXPECT_EQ(roundTrip<MQCachedURLResponse>(broken), nullptr);
}

// What older documents hold: the response class's own positional form.
class OlderHTTPResponse : public kit::Archivable
{
public:
    explicit OlderHTTPResponse(qint32 version) : mVersion(version) {}
    QString archiveClassName() const override { return QStringLiteral("NSHTTPURLResponse"); }
    void encodeWithCoder(kit::KeyedArchiver &coder) const override
    {
        coder.encodeInt32(mVersion);
        coder.encodeObject(QUrl(QStringLiteral("http://example.com/old")));
        coder.encodeObject(QStringLiteral("text/html"));
        coder.encodeObject(QStringLiteral("iso-8859-1"));
        coder.encodeInt64(1234);
        if (mVersion > 6)
            coder.encodeDouble(12345.0);
        coder.encodeInt32(0);
        coder.encodeObject(kit::variantFromArchivable(std::make_shared<NSHTTPURLResponseInternalDecodeProxy>(
            QVariantMap{{QStringLiteral("Server"), QStringLiteral("old")}}, 404)));
    }
    bool decodeWithCoder(kit::KeyedUnarchiver &) override { return false; }

private:
    qint32 mVersion;
};

TEST_F(ArchivedURLResponseTest, OlderResponsesDecodeThroughTheStandIns)
{
    for (qint32 version : {6, 7}) {
        SCOPED_TRACE(version);
        auto decoded = roundTrip<MQURLResponse>(std::make_shared<OlderHTTPResponse>(version), true);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->isHTTPResponse());
        EXPECT_EQ(decoded->URL(), QUrl(QStringLiteral("http://example.com/old")));
        EXPECT_EQ(decoded->textEncodingName(), QStringLiteral("iso-8859-1"));
        EXPECT_EQ(decoded->expectedContentLength(), 1234);
        EXPECT_EQ(decoded->statusCode(), 404);
        EXPECT_EQ(decoded->allHeaderFields().value(QStringLiteral("Server")), QStringLiteral("old"));
        EXPECT_EQ(decoded->calculatedExpiration(), version > 6 ? 12345.0 : 0.0);
    }
}

} // namespace

/*
 * Checks how an HTTP object derives its answers from four inputs: URL, header fields, bytes and
 * status bits. Most tests build an object, set those inputs and read back a description, header,
 * file name or domain. Setting the status drives the rest: it fires the registered callback,
 * starts the loading clock, and lets META tags in the bytes add to the headers once loading is
 * done. The archive tests also need a shared data store, because an archived object refers to its
 * bytes by reference. There the block has to be installed before the archive is decoded.
 */
#include "page/capture/MQHTTPObject.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"

#include <gtest/gtest.h>

namespace {

using Bytes = MQHTTPObject::Bytes;

// Makes a new object on each call, even for equal contents, so comparing two of these pointers
// tests identity and not content.
Bytes bytes(const QByteArray &data) { return std::make_shared<const QByteArray>(data); }

TEST(HTTPObjectTest, StatusWordsAndDescription)
{
    MQHTTPObject object(QStringLiteral("http://example.com/a.html"));
    EXPECT_TRUE(object.description().endsWith(QLatin1String("Waiting }")));
    EXPECT_TRUE(object.description().contains(QLatin1String("url='http://example.com/a.html'")));

    // The low values 0 to 3 are one number and not separate flags: 3 gives no words, although 1
    // and 2 each have their own. From 8 upwards the bits add up, so 8 + 16 + 32 gives three
    // phrases in a fixed order.
    const struct {
        qint32 status;
        const char *words;
    } rows[] = {
        {0, "Waiting "}, {1, "To Load "}, {2, "To Cancel "}, {3, ""},
        {8 + 16 + 32, "10 Bytes Loading <Loaded> "},
        {64 + 128, "<Error> <Cancelled> "},
    };
    // Set before the loop because the words for 56 include the byte count, here 10.
    object.setData(bytes("0123456789"));
    for (const auto &row : rows) {
        object.setStatus(row.status);
        EXPECT_EQ(object.statusString(), QLatin1String(row.words)) << row.status;
    }
    // The object still has the last row's status, 64 + 128. With bytes present the description
    // ends in their length, where the empty object above ended in its status words. Error and
    // cancelled do not count as pending.
    EXPECT_TRUE(object.description().endsWith(QLatin1String("dataLength=10}")));
    EXPECT_FALSE(object.isPending());
    object.setStatus(MQHTTPObject::MQHTTPStatusLoading);
    EXPECT_TRUE(object.isPending());
}

TEST(HTTPObjectTest, CallbackFiresForMaskedBitsAndEndsWithLoading)
{
    MQHTTPObject object(QStringLiteral("http://example.com/"));
    int calls = 0;
    int receiver = 0;
    // The receiver is just an address that marks who is registered; the lambda does the counting.
    // Loading lies outside the ended mask, so the first status change below must not call it.
    object.setNotifyMethod([&](MQHTTPObject &) { ++calls; }, &receiver, MQHTTPObject::MQHTTPStatusEndedMask);
    object.setStatus(MQHTTPObject::MQHTTPStatusLoading);
    EXPECT_EQ(calls, 0);
    // Loaded matches the mask and no longer has the Loading bit, so the callback runs once and the
    // registration is then dropped. That is why notifyObject is null and a second Loaded leaves
    // the count at 1.
    object.setStatus(MQHTTPObject::MQHTTPStatusLoaded);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(object.notifyObject(), nullptr);
    object.setStatus(MQHTTPObject::MQHTTPStatusLoaded);
    EXPECT_EQ(calls, 1);

    // A null receiver or a zero mask registers nothing.
    object.setNotifyMethod([&](MQHTTPObject &) { ++calls; }, nullptr, 0x7FFF);
    object.setStatus(MQHTTPObject::MQHTTPStatusLoaded);
    object.setNotifyMethod([&](MQHTTPObject &) { ++calls; }, &receiver, 0);
    object.setStatus(MQHTTPObject::MQHTTPStatusLoaded);
    EXPECT_EQ(calls, 1);
}

TEST(HTTPObjectTest, LoadingClockRestartsOnlyWhenLoadingBegins)
{
    MQHTTPObject object;
    // An object that has never been loading has no start time to measure from, so its age is
    // exactly zero.
    EXPECT_EQ(object.age(), 0.0f);
    object.setStatus(MQHTTPObject::MQHTTPStatusLoading);
    const double began = object.loadTimeBegan();
    EXPECT_GT(began, 0.0);
    EXPECT_GE(object.age(), 0.0f);
    // Loading stays set while the Bytes bit joins it, so this is no new start. The stored time
    // must be the same value, which is why an exact comparison of doubles works here.
    object.setStatus(MQHTTPObject::MQHTTPStatusLoading | MQHTTPObject::MQHTTPStatusBytes);
    EXPECT_EQ(object.loadTimeBegan(), began);
    // Once the Loading bit is gone the age reads zero again, and does not freeze at the time the
    // load took.
    object.setStatus(MQHTTPObject::MQHTTPStatusLoaded);
    EXPECT_EQ(object.age(), 0.0f);
}

TEST(HTTPObjectTest, MetaHttpEquivOverridesHeaders)
{
    // The %1 is filled in for each row. The second tag is in capitals and names the field in lower
    // case, so a match has to ignore case in both the tag and the field name.
    const QByteArray page = "<html><head><meta http-equiv=\"Refresh\" content=\"5\">"
                            "<META HTTP-EQUIV=\"content-type\" CONTENT=\"%1\"></head></html>";
    // A META value that restates the header's type replaces it. One that does not is appended:
    // "text/html" and "utf-8 page" give "text/html; utf-8 page". With no header at all, the META
    // value stands alone.
    const struct {
        const char *httpType;
        const char *metaType;
        const char *expected;
    } rows[] = {
        {"text/html", "text/html; charset=utf-8", "text/html; charset=utf-8"},
        {"text/html", "utf-8 page", "text/html; utf-8 page"},
        {nullptr, "text/html; charset=koi8-r", "text/html; charset=koi8-r"},
    };
    for (const auto &row : rows) {
        MQHTTPObject object(QStringLiteral("http://example.com/"));
        QVariantMap fields;
        if (row.httpType)
            fields.insert(QStringLiteral("Content-Type"), QString::fromLatin1(row.httpType));
        // Headers and bytes are in place before the status becomes Loaded, so the META values have
        // both the page and the existing header to work with.
        object.setAllHeaderFields(fields);
        object.setData(bytes(QString::fromLatin1(page).arg(QLatin1String(row.metaType)).toLatin1()));
        object.setStatus(MQHTTPObject::MQHTTPStatusLoaded);
        EXPECT_EQ(object.header(QStringLiteral("Content-Type")), QLatin1String(row.expected)) << row.metaType;
        // The page says "Refresh" and the lookup says "refresh", so header names are matched
        // without regard to case. A field that neither source has gives a null string, not an
        // empty one.
        EXPECT_EQ(object.header(QStringLiteral("refresh")), QStringLiteral("5"));
        EXPECT_TRUE(object.header(QStringLiteral("Expires")).isNull());
    }
}

// The META tags a page has, whatever else they hold, in any case and at any
// place in the tag: the first one naming the field gives its value.
TEST(HTTPObjectTest, MetaHttpEquivFoundWhereverTheTagHoldsIt)
{
    // A null refresh means the header must not be found. The last three rows are near misses: a
    // longer attribute name ending in http-equiv, the name split over two quoted values, and a
    // name that merely starts the same way. The fourth row's tag is never closed and still counts.
    const struct {
        const char *page;
        const char *refresh;
    } rows[] = {
        {"<meta charset=utf-8><meta name=\"x-y\" content=\"a-b\"><meta Http-Equiv=refresh content=1>", "1"},
        {"<meta name=viewport content=\"width=device-width\"><META content=2 hTTP-eQUIV=\"Refresh\">", "2"},
        {"<meta content=3\nhttp-equiv=refresh>", "3"},
        {"<meta content=4 http-equiv=refresh", "4"},
        {"<meta name=http-equiv content=5><meta http-equiv=refresh content=6>", "6"},
        {"<meta content=7 data-http-equiv=refresh>", nullptr},
        {"<meta name=\"http\" content=\"-equiv\">", nullptr},
        {"<meta http-equivalent=refresh content=8>", nullptr},
    };
    for (const auto &row : rows) {
        MQHTTPObject object(QStringLiteral("http://example.com/"));
        // The explicit type makes the object HTML from the start, so these rows depend on the tag
        // parsing and not on guessing the type from the bytes.
        object.setAllHeaderFields({{QStringLiteral("Content-Type"), QStringLiteral("text/html")}});
        object.setData(bytes(QByteArray("<html><head>") + row.page));
        object.setStatus(MQHTTPObject::MQHTTPStatusLoaded);
        const QString refresh = object.header(QStringLiteral("refresh"));
        // A null QString compares equal to an empty one, so the missing case has to be tested with
        // isNull.
        if (row.refresh)
            EXPECT_EQ(refresh, QLatin1String(row.refresh)) << row.page;
        else
            EXPECT_TRUE(refresh.isNull()) << row.page << " gave " << refresh.toStdString();
    }
}

TEST(HTTPObjectTest, HTMLTestWaitsForEnoughBytes)
{
    // Neither a content type nor markers: unknown until 16001 bytes or loaded.
    MQHTTPObject object(QStringLiteral("http://example.com/x"));
    object.setStatus(MQHTTPObject::MQHTTPStatusLoading);
    object.setData(bytes(QByteArray(16000, 'a')));
    EXPECT_EQ(object.isHTML(), EIsHTML::Unknown);
    object.setData(bytes(QByteArray(16001, 'a')));
    EXPECT_EQ(object.isHTML(), EIsHTML::No);

    MQHTTPObject html(QStringLiteral("http://example.com/y"));
    // The markers are present, but 31 bytes that are not yet marked as loaded are too few to
    // decide on. Setting Loaded settles the answer with the same bytes.
    html.setData(bytes("<html><body>short</body></html>"));
    EXPECT_EQ(html.isHTML(), EIsHTML::Unknown);
    html.setStatus(MQHTTPObject::MQHTTPStatusLoaded);
    EXPECT_EQ(html.isHTML(), EIsHTML::Yes);

    MQHTTPObject typed(QStringLiteral("http://example.com/z"));
    // A content type decides at once, in any case, with no bytes and no status set.
    typed.setAllHeaderFields({{QStringLiteral("Content-Type"), QStringLiteral("TEXT/HTML")}});
    EXPECT_EQ(typed.isHTML(), EIsHTML::Yes);
}

TEST(HTTPObjectTest, FileNamesAndKinds)
{
    // The extension comes from the content type and replaces just the last one in the URL:
    // "a.b.html" as image/png gives "a.b.png". Without a type the URL's extension still makes the
    // object an image, but no image file name is offered. A string that yields no file name falls
    // back to "untitled".
    const struct {
        const char *url;
        const char *type;
        const char *imageFilename;   // null for none
        bool isImage;
    } rows[] = {
        {"http://h/dir/name.png", "image/x-icon", "name.ico", true},
        {"http://h/photo.jpeg", "image/jpeg", "photo.jpg", true},
        {"http://h/a.b.html", "image/png", "a.b.png", true},
        {"http://h/pic", "image/svg+xml", "pic.svg+xml", true},
        {"http://h/a.gif", nullptr, nullptr, true},
        {"http://h/a.TIFF", nullptr, nullptr, true},
        {"http://h/a.html", "text/html", nullptr, false},
        {"not a url", "image/x-icon", "untitled.ico", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.url);
        MQHTTPObject object(QString::fromLatin1(row.url));
        if (row.type)
            object.setAllHeaderFields({{QStringLiteral("Content-Type"), QString::fromLatin1(row.type)}});
        const QString filename = object.imageFilename();
        // Checked separately because the comparison below cannot tell a null name from an empty
        // one.
        EXPECT_EQ(filename.isNull(), row.imageFilename == nullptr);
        if (row.imageFilename) {
            EXPECT_EQ(filename, QLatin1String(row.imageFilename));
        }
        EXPECT_EQ(object.isImage(), row.isImage);
    }
    MQHTTPObject movie(QStringLiteral("http://h/clip.MOV"));
    EXPECT_TRUE(movie.isMedia());
    // The host is joined to the path with a dash, whereas relativeFilename keeps the last path
    // part alone.
    EXPECT_EQ(movie.urlAsFilename(), QStringLiteral("h-clip.MOV"));
    EXPECT_EQ(movie.relativeFilename(), QStringLiteral("clip.MOV"));
    EXPECT_EQ(MQHTTPObject(QStringLiteral("http://example.com/a")).serverName(), QStringLiteral("example.com"));
    EXPECT_TRUE(MQHTTPObject().URLString().isNull());

    MQHTTPObject realm(QStringLiteral("http://h/"));
    realm.setAllHeaderFields({{QStringLiteral("WWW-Authenticate"), QStringLiteral("Basic realm=\"Staff\"")}});
    EXPECT_EQ(realm.basicRealm(), QStringLiteral("Staff"));
}

TEST(HTTPObjectTest, SearchesBytesIgnoringASCIICase)
{
    MQHTTPObject object;
    object.setData(bytes("the end"));
    // The second argument is the start offset and the result counts from the start of the bytes,
    // so "END" is found at 4. Starting at 1 skips the only "the", and a match may not run past the
    // last byte.
    EXPECT_EQ(object.searchForString(QStringLiteral("END"), 0), 4);
    EXPECT_EQ(object.searchForString(QStringLiteral("the"), 1), -1);
    EXPECT_EQ(object.searchForString(QStringLiteral("end!"), 0), -1);
}

TEST(HTTPObjectTest, DomainsAreRegistrableDomains)
{
    // The result is the part a site can register, so news.bbc.co.uk keeps three labels because
    // co.uk is itself a suffix, and co.uk alone gives none. User, password and port are dropped
    // and the case is lowered. A numeric address comes back whole, and the ftp URL gives null.
    const struct {
        const char *url;
        const char *domain;   // null for none
    } rows[] = {
        {"http://www.example.com/a", "example.com"},
        {"https://example.com", "example.com"},
        {"http://example.org/", "example.org"},
        {"http://news.bbc.co.uk/x", "bbc.co.uk"},
        {"http://shop.other.co.uk/", "other.co.uk"},
        {"http://user:pw@Sub.Example.COM:8080/path", "example.com"},
        {"http://co.uk/", nullptr},
        {"http://localhost/", nullptr},
        {"http://192.168.1.10/index", "192.168.1.10"},
        {"ftp://example.com/", nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.url);
        const QString domain = MQHTTPObject::domainOfURL(QString::fromLatin1(row.url));
        EXPECT_EQ(domain.isNull(), row.domain == nullptr) << domain.toStdString();
        if (row.domain) {
            EXPECT_EQ(domain, QLatin1String(row.domain));
        }
    }
}

TEST(HTTPObjectTest, CopiesShareBytesButNotCallbacks)
{
    MQHTTPObject object(QStringLiteral("http://example.com/a"));
    int receiver = 0;
    int calls = 0;
    object.setNotifyMethod([&](MQHTTPObject &) { ++calls; }, &receiver, 0x7FFF);
    object.setAllHeaderFields({{QStringLiteral("Server"), QStringLiteral("x")}});
    object.setData(bytes("abc"));
    object.setError(QStringLiteral("failed"));
    object.setStatus(MQHTTPObject::MQHTTPStatusLoading);
    const auto copy = object.copy();
    // Compares pointers, so the copy must hold the very same bytes object and not a duplicate of
    // it.
    EXPECT_EQ(copy->data(), object.data());
    EXPECT_EQ(copy->error(), QStringLiteral("failed"));
    EXPECT_EQ(copy->currentStatus(), MQHTTPObject::MQHTTPStatusLoading);
    // Header fields are left behind by the copy, yet the equality test below still holds, so
    // equality does not look at them.
    EXPECT_TRUE(copy->allHeaderFields().isEmpty());
    EXPECT_EQ(copy->notifyObject(), nullptr);
    EXPECT_TRUE(copy->isEqualToHTTPObject(object));
    // Changing the copy's status breaks the equality and must not reach the original's callback,
    // which the count at the end confirms.
    copy->setStatus(MQHTTPObject::MQHTTPStatusLoaded);
    EXPECT_FALSE(copy->isEqualToHTTPObject(object));
    EXPECT_EQ(calls, 1);   // only the original's own Loading call
}

// Registers the archive class before each test, and afterwards clears the process-wide unarchiving
// store so that one test's block cannot answer another's references.
class HTTPObjectArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override { MQHTTPObject::registerArchiveClass(); }
    void TearDown() override { PFSharedDataController().garbageCollection(); }
};

TEST_F(HTTPObjectArchiveTest, RoundTripKeepsBytesInTheStore)
{
    PFSharedDataController store;
    auto object = std::make_shared<MQHTTPObject>(QStringLiteral("http://example.com/page.html"));
    // The object keeps the pointer the store returned, so the reference it archives is the one the
    // block records for those bytes.
    object->setData(store.shareData(bytes("<html>captured</html>")));
    object->setAllHeaderFields({{QStringLiteral("Content-Type"), QStringLiteral("text/html")}});
    object->setError(QStringLiteral("none"));
    object->setStatus(MQHTTPObject::MQHTTPStatusLoaded);

    // Saving: the block first, then the archive that refers into it.
    const QByteArray block = store.archivedSharedData(0);
    QString error;
    const QByteArray archive =
        kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(object), &error);
    ASSERT_FALSE(archive.isEmpty()) << error.toStdString();

    // Has to come before decoding: the object finds its bytes by looking up its reference in this
    // store while it is being unarchived.
    ASSERT_TRUE(PFSharedDataController::setUnarchiveSharedDataControllerFromData(block));
    auto loadedStore = PFSharedDataController::unarchiveSharedDataController();
    const QVariant root = kit::KeyedUnarchiver::unarchiveObjectWithData(archive, &error);
    auto decoded = std::dynamic_pointer_cast<MQHTTPObject>(kit::archivableFromVariant(root));
    ASSERT_TRUE(decoded) << error.toStdString();
    EXPECT_EQ(decoded->URLString(), QStringLiteral("http://example.com/page.html"));
    ASSERT_TRUE(decoded->data());
    EXPECT_EQ(*decoded->data(), "<html>captured</html>");
    // The entries are compared as pointers, so this fails if decoding made its own copy of the
    // bytes.
    EXPECT_EQ(loadedStore->entries(), QList<Bytes>{decoded->data()});   // the store's own object
    EXPECT_EQ(decoded->header(QStringLiteral("Content-Type")), QStringLiteral("text/html"));
    EXPECT_EQ(decoded->error(), QStringLiteral("none"));
    EXPECT_EQ(decoded->currentStatus(), MQHTTPObject::MQHTTPStatusLoaded);
    EXPECT_EQ(decoded->notifyObject(), nullptr);
}

TEST_F(HTTPObjectArchiveTest, NoBytesWritesNoReferenceAndMissingReferencesLeaveNone)
{
    auto object = std::make_shared<MQHTTPObject>(QStringLiteral("http://example.com/"));
    // Empty bytes are treated like none: the key for the reference must not appear anywhere in the
    // raw archive.
    object->setData(bytes(""));
    const QByteArray archive = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(object));
    EXPECT_FALSE(archive.contains("dataPtr"));

    auto withBytes = std::make_shared<MQHTTPObject>(QStringLiteral("http://example.com/"));
    withBytes->setData(bytes("unshared"));
    const QByteArray dangling = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(withBytes));
    // Installs a store read from an empty block, so the reference written above leads nowhere. The
    // object must still decode, with null bytes in place of a failure.
    PFSharedDataController::setUnarchiveSharedDataControllerFromData(PFSharedDataController().archivedSharedData(0));
    auto decoded = std::dynamic_pointer_cast<MQHTTPObject>(
        kit::archivableFromVariant(kit::KeyedUnarchiver::unarchiveObjectWithData(dangling)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->data(), nullptr);
}

} // namespace

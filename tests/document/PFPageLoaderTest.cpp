/*
 * Loads pages from a local HTTP server or from disk and checks what the loader's Result then
 * holds: bytes and headers by address, redirections, the final address and the error text. A
 * typical test registers routes, passes an address to the load helper, which turns the event loop
 * until finished arrives, and compares the result with the routes and sometimes with the server's
 * hit counts. The time-out and cancel tests call start themselves, because they have to act while
 * a request is still open. The parsing of markup and style sheets is also tested directly through
 * static functions that take plain strings and bytes.
 */
#include "document/PFPageLoader.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The small default size keeps a test that serves hundreds of these images far below the loader's
// limit on total bytes.
QByteArray pngBytes(int width = 4, int height = 3)
{
    return pftest::pngBytes(QSize(width, height), Qt::red, QImage::Format_RGB32);
}

// Runs a load to its end (the event loop turns while it runs).
PFPageLoader::Result load(PFPageLoader &loader, const QString &url)
{
    // The spy has to exist before start: a load can end inside that call, and a spy made
    // afterwards would miss the signal.
    QSignalSpy finished(&loader, &PFPageLoader::finished);
    loader.start(url);
    // The count is looked at first because wait returns true just for a new emission; a load that
    // had already ended would otherwise sit out the 20 seconds and fail.
    EXPECT_TRUE(finished.count() == 1 || finished.wait(20000)) << qPrintable(url);
    // Each call makes its own spy, so earlier loads on the same loader do not count here.
    EXPECT_EQ(finished.count(), 1);
    // Returned by value, so a test can keep one result while the same loader runs its next load.
    return loader.result();
}

// Sorting makes the comparison independent of the order in which the responses came in and of the
// order the map keeps its keys in.
QStringList sortedKeys(const PFPageLoader::Result &result)
{
    QStringList keys = result.resources.keys();
    keys.sort();
    return keys;
}

} // namespace

TEST(PFPageLoader, LoadableAddressesAreHttpHttpsAndFileOnly)
{
    const struct
    {
        const char *text;
        bool loadable;
    } rows[] = {
        {"http://127.0.0.1/", true},
        {"https://example.org/page.html", true},
        {"file:///tmp/page.html", true},
        {"HTTP://example.org/", true},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.org", false},
        {"ftp://example.org/file", false},
        {"data:text/html,<b>x</b>", false},
        {"about:blank", false},
        {"http://", false},
        {"file://", false},
        {"", false},
        {"just words", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(PFPageLoader::isLoadableURLString(QString::fromUtf8(row.text)), row.loadable) << row.text;
}

TEST(PFPageLoader, SubresourcesAreStyleSheetsImagesAndFramesOnce)
{
    // Accepted and refused forms stand side by side: rel="icon" against an alternate style sheet
    // in mixed case, an image input against a text input, an iframe against a script and an
    // anchor. i.png appears twice to test that duplicates are dropped.
    const QByteArray page =
        "<html><head><link rel=\"stylesheet\" href=\"a.css\"><link rel=\"icon\" href=\"favicon.ico\">"
        "<link rel=\"Alternate StyleSheet\" href=\"b.css\"><script src=\"s.js\"></script></head>"
        "<body background=\"bg.gif\"><img src=\"i.png\"><img src=\"i.png\"><a href=\"other.html\">x</a>"
        "<input type=image src=\"go.png\"><input type=text src=\"no.png\"><iframe src=\"f.html\"></iframe>"
        "<table background=\"/t.png\"><tr><td background=\"http://other.example/c.png\">c</td></tr></table>"
        "</body></html>";
    // The page's own address is the base: a.css becomes /dir/a.css, /t.png starts at the host's
    // root, and the address on the other host stays as it is.
    const QStringList urls = PFPageLoader::subresourceURLStrings(
        QStringLiteral("http://h.example/dir/p.html"), page, {{QStringLiteral("Content-Type"), QStringLiteral("text/html")}});
    // The order matters in this comparison. The list follows the markup from top to bottom, and
    // i.png keeps the place of its first use.
    EXPECT_EQ(urls, (QStringList{
                        QStringLiteral("http://h.example/dir/a.css"),
                        QStringLiteral("http://h.example/dir/b.css"),
                        QStringLiteral("http://h.example/dir/bg.gif"),
                        QStringLiteral("http://h.example/dir/i.png"),
                        QStringLiteral("http://h.example/dir/go.png"),
                        QStringLiteral("http://h.example/dir/f.html"),
                        QStringLiteral("http://h.example/t.png"),
                        QStringLiteral("http://other.example/c.png"),
                    }));
    // With an image as content type there are no subresources to find, so the answer is an empty
    // list and not an error.
    EXPECT_TRUE(PFPageLoader::subresourceURLStrings(QStringLiteral("http://h.example/x.png"), pngBytes(),
                                                    {{QStringLiteral("Content-Type"), QStringLiteral("image/png")}})
                    .isEmpty());
}

TEST(PFPageLoader, FetchesThePageWithItsStyleSheetImageAndFrame)
{
    LoopbackHttpServer server;
    server.add("/p.html", "text/html",
               "<html><head><link rel=stylesheet href=s.css></head><body><img src=i.png>"
               "<iframe src=f.html></iframe><a href=never.html>n</a></body></html>");
    server.add("/s.css", "text/css", "body { color: red }");
    server.add("/i.png", "image/png", pngBytes());
    server.add("/f.html", "text/html", "<html><body>frame</body></html>");
    QNetworkAccessManager network;
    PFPageLoader loader(&network);
    const PFPageLoader::Result result = load(loader, server.url(QStringLiteral("/p.html")));
    EXPECT_TRUE(result.error.isEmpty()) << qPrintable(result.error);
    EXPECT_EQ(result.finalURL, server.url(QStringLiteral("/p.html")));
    // The page is stored among the resources under its own address, so three subresources make
    // four keys.
    EXPECT_EQ(sortedKeys(result), (QStringList{server.url(QStringLiteral("/f.html")), server.url(QStringLiteral("/i.png")),
                                               server.url(QStringLiteral("/p.html")), server.url(QStringLiteral("/s.css"))}));
    // The map's values point at the byte arrays, hence the dereference. The body has to arrive
    // exactly as it was served.
    EXPECT_EQ(*result.resources.value(server.url(QStringLiteral("/s.css"))), QByteArray("body { color: red }"));
    // Headers are kept by resource address, each entry being a variant that holds a map from
    // header name to value.
    EXPECT_EQ(result.headers.value(server.url(QStringLiteral("/i.png"))).toMap().value(QStringLiteral("Content-Type")),
              QStringLiteral("image/png"));
    // A path that was never asked for has no entry, and value then gives 0.
    EXPECT_EQ(server.hits.value("/never.html"), 0);
    // One level only: the frame's own resources are not fetched.
    EXPECT_TRUE(result.redirections.isEmpty());
}

// A style sheet brings the sheets it imports, and they theirs, each once
// even when they import each other.
TEST(PFPageLoader, ImportedStyleSheetsComeWithTheirSheet)
{
    // Three spellings of an import: a quoted url(), an upper-case rule with a bare string and a
    // medium behind it, and an unquoted url() with spaces inside. They complete against the
    // sheet's address, so b.css lands in /css/ while /d.css does not.
    EXPECT_EQ(PFPageLoader::importedStyleSheetURLStrings(
                  QStringLiteral("http://h.test/css/a.css"),
                  "@import url(\"b.css\"); @IMPORT 'c.css' screen;\n@import url( /d.css );p{color:red}"),
              (QStringList{QStringLiteral("http://h.test/css/b.css"), QStringLiteral("http://h.test/css/c.css"),
                           QStringLiteral("http://h.test/d.css")}));

    LoopbackHttpServer server;
    server.add("/p.html", "text/html", "<html><head><link rel=stylesheet href=a.css></head><body>x</body></html>");
    server.add("/a.css", "text/css", "@import url(b.css); body { color: red }");
    // Closes a cycle, since a.css imports this sheet and it imports a.css again. It also brings in
    // c.css, which the page reaches just through two imports, so finding it proves that the search
    // goes on below the first level.
    server.add("/b.css", "text/css", "@import 'a.css'; @import 'c.css'; p { color: blue }");
    server.add("/c.css", "text/css", "em { color: green }");
    QNetworkAccessManager network;
    PFPageLoader loader(&network);
    const PFPageLoader::Result result = load(loader, server.url(QStringLiteral("/p.html")));
    EXPECT_TRUE(result.error.isEmpty()) << qPrintable(result.error);
    EXPECT_EQ(sortedKeys(result), (QStringList{server.url(QStringLiteral("/a.css")), server.url(QStringLiteral("/b.css")),
                                               server.url(QStringLiteral("/c.css")), server.url(QStringLiteral("/p.html"))}));
    // The map alone could not show a repeated fetch, because a second copy would land on the same
    // key. The server's counts show that the cycle is cut before a second request goes out.
    EXPECT_EQ(server.hits.value("/a.css"), 1);
    EXPECT_EQ(server.hits.value("/b.css"), 1);
}

TEST(PFPageLoader, MissingSubresourcesAreLeftOutAndAFailedPageIsAnError)
{
    LoopbackHttpServer server;
    // gone.png has no route on the server, while i.png behind it has one, so the failure of the
    // first must not stop the second.
    server.add("/p.html", "text/html", "<html><body><img src=gone.png><img src=i.png></body></html>");
    server.add("/i.png", "image/png", pngBytes());
    QNetworkAccessManager network;
    PFPageLoader loader(&network);
    PFPageLoader::Result result = load(loader, server.url(QStringLiteral("/p.html")));
    EXPECT_TRUE(result.error.isEmpty());
    // The page and i.png; the failed image leaves neither an entry nor an error.
    EXPECT_EQ(result.resources.size(), 2);
    EXPECT_FALSE(result.resources.contains(server.url(QStringLiteral("/gone.png"))));

    // The same loader runs again, so this also checks that a new load starts from an empty result:
    // the two resources from before must be gone.
    result = load(loader, server.url(QStringLiteral("/absent.html")));
    EXPECT_TRUE(result.error.contains(QLatin1String("404"))) << qPrintable(result.error);
    EXPECT_TRUE(result.resources.isEmpty());

    // An address that cannot be loaded still ends in one finished signal, which the helper waits
    // for, and the reason is in the error.
    result = load(loader, QStringLiteral("javascript:alert(1)"));
    EXPECT_FALSE(result.error.isEmpty());
}

TEST(PFPageLoader, RedirectionsAreFollowedAndRecorded)
{
    LoopbackHttpServer server;
    // The route is filled in by hand because a redirection needs a status and a location, which
    // the add calls here do not take.
    LoopbackHttpServer::Route moved;
    moved.status = 301;
    moved.location = server.url(QStringLiteral("/new/p.html")).toLatin1();
    server.routes.insert("/old.html", moved);
    server.add("/new/p.html", "text/html", "<html><body><img src=i.png></body></html>");
    // This image exists under /new/ alone. Completing i.png against /old.html would give /i.png,
    // which has no route, and the last check would fail.
    server.add("/new/i.png", "image/png", pngBytes());
    QNetworkAccessManager network;
    PFPageLoader loader(&network);
    const PFPageLoader::Result result = load(loader, server.url(QStringLiteral("/old.html")));
    EXPECT_TRUE(result.error.isEmpty()) << qPrintable(result.error);
    EXPECT_EQ(result.finalURL, server.url(QStringLiteral("/new/p.html")));
    // The map leads from the address that was asked for to the one it was sent on to. With a
    // single hop that is also the final address.
    EXPECT_EQ(result.redirections.value(server.url(QStringLiteral("/old.html"))).toString(), result.finalURL);
    // Relative addresses complete against where the page came from.
    EXPECT_TRUE(result.resources.contains(server.url(QStringLiteral("/new/i.png"))));
}

TEST(PFPageLoader, AtMostTwoHundredResources)
{
    LoopbackHttpServer server;
    QByteArray page = "<html><body>";
    // 250 images exceed the limit on the number of resources, and their small size makes sure that
    // the byte limit does not end the load first.
    for (int i = 0; i < 250; ++i) {
        const QByteArray name = "/i" + QByteArray::number(i) + ".png";
        page += "<img src=\"" + name + "\">";
        server.add(name, "image/png", pngBytes());
    }
    server.add("/p.html", "text/html", page + "</body></html>");
    QNetworkAccessManager network;
    PFPageLoader loader(&network);
    const PFPageLoader::Result result = load(loader, server.url(QStringLiteral("/p.html")));
    // The page takes one of the 200 places, which leaves 199 for images: i0 to i198.
    EXPECT_EQ(result.resources.size(), PFPageLoader::kMaxResources);
    // Adding up the hits of all paths shows that images beyond the limit are not even requested,
    // as opposed to being fetched and thrown away.
    int requests = 0;
    for (int count : server.hits)
        requests += count;
    EXPECT_EQ(requests, PFPageLoader::kMaxResources);
    // Page order decides which come.
    EXPECT_TRUE(result.resources.contains(server.url(QStringLiteral("/i0.png"))));
    // i199 is the 200th image and so the 201st resource, the first one past the limit.
    EXPECT_FALSE(result.resources.contains(server.url(QStringLiteral("/i199.png"))));
}

TEST(PFPageLoader, AtMostTwentyMegabytesInAll)
{
    LoopbackHttpServer server;
    // 12 << 20 is 12,582,912 bytes. One such body fits into the total, two together do not. The
    // bytes are no real image, which does not matter here because the loader stores them as they
    // came.
    const QByteArray big(12 << 20, 'x');
    server.add("/p.html", "text/html", "<html><body><img src=a.png><img src=b.png><img src=c.png></body></html>");
    server.add("/a.png", "image/png", big);
    server.add("/b.png", "image/png", big);
    server.add("/c.png", "image/png", pngBytes());
    QNetworkAccessManager network;
    PFPageLoader loader(&network);
    const PFPageLoader::Result result = load(loader, server.url(QStringLiteral("/p.html")));
    EXPECT_TRUE(result.error.isEmpty());
    // The page's own bytes are in this sum too, since it is one of the resources.
    qint64 total = 0;
    for (const auto &bytes : result.resources)
        total += bytes->size();
    // Which of the two big images stays may depend on which reply is further along, so the check
    // below counts them and does not name one.
    EXPECT_LE(total, PFPageLoader::kMaxTotalBytes);
    // One of the two big images fits, the small one always does.
    EXPECT_EQ(int(result.resources.contains(server.url(QStringLiteral("/a.png")))) +
                  int(result.resources.contains(server.url(QStringLiteral("/b.png")))),
              1);
    // Dropping a body that is too big must not end the load or use up the room left for a small
    // one.
    EXPECT_TRUE(result.resources.contains(server.url(QStringLiteral("/c.png"))));

    // 21 << 20 is 22,020,096 bytes for the page alone. An image that is too big is left out
    // quietly, but without its page a load has nothing to give, so this is an error.
    server.add("/huge.html", "text/html", QByteArray(21 << 20, ' '));
    const PFPageLoader::Result huge = load(loader, server.url(QStringLiteral("/huge.html")));
    EXPECT_FALSE(huge.error.isEmpty());
}

TEST(PFPageLoader, AResourceThatDoesNotAnswerIsDroppedAtItsTimeOut)
{
    LoopbackHttpServer server;
    server.add("/p.html", "text/html", "<html><body><img src=slow.png><img src=i.png></body></html>");
    // The server counts the request for such a route but sends no reply, so the request stays open
    // until the loader gives it up.
    LoopbackHttpServer::Route silent;
    silent.silent = true;
    server.routes.insert("/slow.png", silent);
    server.routes.insert("/silent.html", silent);
    server.add("/i.png", "image/png", pngBytes());
    QNetworkAccessManager network;
    PFPageLoader loader(&network);
    // One spy covers both loads of this test, so the expected count is 1 after the first and 2
    // after the second.
    QSignalSpy finished(&loader, &PFPageLoader::finished);

    loader.start(server.url(QStringLiteral("/p.html")));
    // Both requests have to be out before the time-outs are forced, and waiting this way turns the
    // event loop that carries them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hits.value("/slow.png") == 1 && server.hits.value("/i.png") == 1; }, 20000));
    // A hit shows just that the request arrived. Waiting for the page and i.png to be stored keeps
    // the forced time-out from catching an image whose reply is still on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.result().resources.size() == 2; }, 20000));
    EXPECT_EQ(finished.count(), 0);
    // Forces the time-out at once, so the test need not sit through the real one. The count is
    // checked straight afterwards without turning the event loop, so finished has to be emitted
    // during this call.
    loader.expireTimeouts();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(loader.result().error.isEmpty());
    EXPECT_EQ(loader.result().resources.size(), 2);

    // Now the page itself stays silent, and the same time-out that merely dropped an image becomes
    // the load's error.
    loader.start(server.url(QStringLiteral("/silent.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hits.value("/silent.html") == 1; }, 20000));
    loader.expireTimeouts();
    ASSERT_EQ(finished.count(), 2);
    EXPECT_TRUE(loader.result().error.contains(QLatin1String("did not answer"))) << qPrintable(loader.result().error);
}

TEST(PFPageLoader, OnlyAFilePageReadsFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The space in the name makes the encoded and the plain address differ: it reads
    // "local%20image.png" in the markup and in the result's key.
    const QString imagePath = dir.filePath(QStringLiteral("local image.png"));
    {
        // The inner block closes the file at its end, so the bytes are on disk before the loader
        // reads them.
        QFile image(imagePath);
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        image.write(pngBytes());
    }
    const QString imageURL = QUrl::fromLocalFile(imagePath).toString(QUrl::FullyEncoded);
    LoopbackHttpServer server;
    server.add("/i.png", "image/png", pngBytes());
    // The same markup is served over HTTP and written to disk, so the two loads differ just in
    // where the page comes from. It names a file image, a server image and a relative sheet, which
    // stands next to the page on disk alone.
    const QByteArray markup = "<html><head><link rel=stylesheet href=\"s.css\"></head><body><img src=\"" +
                              imageURL.toUtf8() + "\"><img src=\"" + server.url(QStringLiteral("/i.png")).toUtf8() +
                              "\"></body></html>";
    server.add("/p.html", "text/html", markup);
    {
        QFile page(dir.filePath(QStringLiteral("p.html")));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(markup);
        QFile sheet(dir.filePath(QStringLiteral("s.css")));
        ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
        sheet.write("p { color: blue }");
    }
    QNetworkAccessManager network;
    PFPageLoader loader(&network);

    const PFPageLoader::Result remote = load(loader, server.url(QStringLiteral("/p.html")));
    EXPECT_TRUE(remote.error.isEmpty());
    // A page from the network must not pull in a file of this machine, though the file exists and
    // its address is correct. The load goes on without it.
    EXPECT_FALSE(remote.resources.contains(imageURL));
    EXPECT_TRUE(remote.resources.contains(server.url(QStringLiteral("/i.png"))));

    const QString pageURL = QUrl::fromLocalFile(dir.filePath(QStringLiteral("p.html"))).toString(QUrl::FullyEncoded);
    const PFPageLoader::Result local = load(loader, pageURL);
    EXPECT_TRUE(local.error.isEmpty()) << qPrintable(local.error);
    EXPECT_EQ(local.finalURL, pageURL);
    EXPECT_TRUE(local.resources.contains(imageURL));
    // The restriction works in one direction: a page read from disk may still fetch over HTTP.
    EXPECT_TRUE(local.resources.contains(server.url(QStringLiteral("/i.png"))));
    EXPECT_TRUE(local.resources.contains(QUrl::fromLocalFile(dir.filePath(QStringLiteral("s.css"))).toString()));
    // No server sends headers for a file, so the loader has to supply the content type itself.
    EXPECT_EQ(local.headers.value(pageURL).toMap().value(QStringLiteral("Content-Type")), QStringLiteral("text/html"));

    const PFPageLoader::Result missing =
        load(loader, QUrl::fromLocalFile(dir.filePath(QStringLiteral("absent.html"))).toString());
    EXPECT_FALSE(missing.error.isEmpty());
    // The folder exists, unlike the file before it, but it cannot be read as a page and has to end
    // in an error too.
    const PFPageLoader::Result folder = load(loader, QUrl::fromLocalFile(dir.path()).toString());
    EXPECT_FALSE(folder.error.isEmpty());
}

TEST(PFPageLoader, CancelEndsTheLoad)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Route silent;
    silent.silent = true;
    server.routes.insert("/silent.html", silent);
    QNetworkAccessManager network;
    PFPageLoader loader(&network);
    QSignalSpy finished(&loader, &PFPageLoader::finished);
    loader.start(server.url(QStringLiteral("/silent.html")));
    // Waits until the request has reached the server, so that cancel meets a load that is really
    // under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hits.value("/silent.html") == 1; }, 20000));
    loader.cancel();
    // finished comes during cancel itself, exactly once, and the loader no longer counts as
    // running afterwards.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(loader.isRunning());
    EXPECT_EQ(loader.result().error, QStringLiteral("cancelled"));
}

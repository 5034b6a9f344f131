#include "dom/html/HTMLParser.h"
#include "page/capture/MQHTMLFrame.h"
#include "page/capture/MQHTMLFrameSet.h"
#include "page/capture/MQHTMLObject.h"
#include "page/capture/MQHTTPObject.h"
#include "page/capture/MQURLResponse.h"
#include "page/capture/NSHTTPURLResponseDecodeProxy.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using Bytes = MQHTMLObject::Bytes;
using Resources = MQHTMLObject::ResourceDictionary;

Bytes bytes(const QByteArray &data) { return std::make_shared<const QByteArray>(data); }

QVariantMap htmlHeaders(const QString &type = QStringLiteral("text/html"))
{
    return {{QStringLiteral("Content-Type"), type}};
}

// A page built from captured data, as the capture code builds one.
std::shared_ptr<MQHTMLObject> capturedPage(const QString &url, const Resources &resources, QVariantMap headers = {})
{
    for (auto it = resources.constBegin(); it != resources.constEnd(); ++it) {
        if (!headers.contains(it.key()))
            headers.insert(it.key(), htmlHeaders());
    }
    auto page = MQHTMLObject::initWithURLString(url);
    page->setChildDataFromResources(resources, headers, {});
    return page;
}

std::shared_ptr<MQHTMLObject> capturedPage(const QString &url, const QByteArray &html)
{
    return capturedPage(url, Resources{{url, bytes(html)}});
}

std::shared_ptr<MQHTMLFrame> frameAt(const std::shared_ptr<MQHTMLFrameSet> &frameSet, int index)
{
    return std::dynamic_pointer_cast<MQHTMLFrame>(frameSet->frames().at(index));
}

TEST(CapturedPageTest, URLTextIsCutAndCompleted)
{
    EXPECT_EQ(MQHTMLObject::initWithURLString(QString()), nullptr);
    EXPECT_EQ(MQHTMLObject::initWithURLString(QStringLiteral("")), nullptr);
    EXPECT_EQ(MQHTMLObject::initWithURLString(QStringLiteral("example.com/a b"))->URLString(),
              QStringLiteral("http://example.com/a%20b"));
    auto page = MQHTMLObject::initWithURLString(QStringLiteral("http://example.com/x#top"));
    EXPECT_EQ(page->URLString(), QStringLiteral("http://example.com/x"));
    EXPECT_EQ(page->HTTPObject()->currentStatus(), MQHTTPObject::MQHTTPStatusToLoad);
    EXPECT_TRUE(page->creationDate().isValid());
    EXPECT_TRUE(page->description().contains(QLatin1String("frameset=0 http={")));

    // Text the strict reader refuses: a path (or file URL) with a blank
    // becomes a file URL with its escapes, and the page finds its bytes
    // under the text it was made from; text that makes no URL says so.
    for (const QString &path : {QStringLiteral("/tmp/a b.html"), QStringLiteral("file:///tmp/a b.html")}) {
        auto local = capturedPage(path, QByteArray("<html><body>local words</body></html>"));
        EXPECT_EQ(local->URLString(), QStringLiteral("file:///tmp/a%20b.html")) << path.toStdString();
        ASSERT_TRUE(local->data()) << path.toStdString();
        EXPECT_EQ(local->visibleText().simplified(), QStringLiteral("local words"));
    }
    auto broken = MQHTMLObject::initWithURLString(QStringLiteral("http://exa mple.com:99999/"));
    ASSERT_TRUE(broken);
    if (broken->URLString().isEmpty()) {
        EXPECT_FALSE(broken->HTTPObject()->error().isEmpty());
    }
}

TEST(CapturedPageTest, OwnerHearsLoadingAndLoadedButNotToLoad)
{
    auto page = MQHTMLObject::initWithURLString(QStringLiteral("http://example.com/"));
    QList<qint32> heard;
    int owner = 0;
    page->setNotifyMethod([&](MQHTMLObject &p) { heard.append(p.HTTPObject()->currentStatus()); }, &owner, 0x7FFF);
    page->HTTPObject()->setStatus(MQHTTPObject::MQHTTPStatusLoading);
    page->HTTPObject()->setData(bytes("<html><body>hi</body></html>"));
    page->HTTPObject()->setStatus(MQHTTPObject::MQHTTPStatusLoaded);
    page->HTTPObject()->setStatus(MQHTTPObject::MQHTTPStatusLoaded);   // the callback is gone once loading ended
    EXPECT_EQ(heard, (QList<qint32>{MQHTTPObject::MQHTTPStatusLoading, MQHTTPObject::MQHTTPStatusLoaded}));
    EXPECT_TRUE(page->isLoaded());
}

TEST(CapturedPageTest, SmallUnknownPageIsNeitherHTMLNorFrameset)
{
    auto page = MQHTMLObject::initWithURLString(QStringLiteral("http://example.com/tiny"));
    page->setChildDataFromResources({{page->URLString(), bytes("just a few words")}}, {}, {});
    EXPECT_EQ(page->isHTML(), EIsHTML::Unknown);
    EXPECT_FALSE(page->isFrameSet());
    EXPECT_TRUE(page->isLoaded());
}

TEST(CapturedPageTest, FramesetsAreBuiltFromTheMarkup)
{
    // Loaded by the capture code: the frames load afterwards, one by one.
    auto page = MQHTMLObject::initWithURLString(QStringLiteral("http://example.com/frames.html"));
    int calls = 0;
    int owner = 0;
    page->setNotifyMethod([&](MQHTMLObject &) { ++calls; }, &owner, 0x7FFF);
    page->HTTPObject()->setAllHeaderFields(htmlHeaders());
    page->HTTPObject()->setData(bytes("<html><frameset rows=\"20%,*\" cols=\"*\" border=3 frameborder=no framespacing=4>"
                                  "<frame src=\"top.html\" name=\"top\" marginwidth=5 scrolling=no>"
                                  "<frame name=\"empty\">"
                                  "<frameset cols=\"50%,50%\"><frame src=\"a.html\"><frame src=\"b.html\"></frameset>"
                                  "</frameset>"
                                  "<frameset><frame src=\"ignored.html\"></frameset></html>"));
    page->HTTPObject()->setStatus(MQHTTPObject::MQHTTPStatusLoaded);
    ASSERT_TRUE(page->isFrameSet());
    EXPECT_EQ(calls, 0);
    const auto frameSet = page->frameSet();
    EXPECT_EQ(frameSet->frameBorderPixels(), 0);
    EXPECT_EQ(frameSet->frameSpacingPixels(), 4);
    ASSERT_EQ(frameSet->numberOfFrames(), 3);
    const auto top = frameAt(frameSet, 0);
    EXPECT_EQ(top->name(), QStringLiteral("top"));
    EXPECT_EQ(top->marginWidth(), 5);
    EXPECT_EQ(top->scrollMode(), 1);
    EXPECT_EQ(top->HTMLObject()->URLString(), QStringLiteral("http://example.com/top.html"));
    const auto empty = frameAt(frameSet, 1);
    EXPECT_EQ(empty->HTMLObject()->HTTPObject()->currentStatus(), MQHTTPObject::MQHTTPStatusLoaded);
    EXPECT_EQ(empty->HTMLObject()->data(), nullptr);
    auto nested = std::dynamic_pointer_cast<MQHTMLFrameSet>(frameSet->frames().at(2));
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->numberOfFrames(), 2);
    EXPECT_EQ(page->frameURLStrings(),
              (QStringList{QStringLiteral("http://example.com/b.html"), QStringLiteral("http://example.com/a.html"),
                           QStringLiteral("http://example.com/top.html")}));
    // The page is loaded once every frame is, and the owner hears it once.
    EXPECT_FALSE(page->isLoaded());
    for (const auto &frame : {top, frameAt(nested, 0), frameAt(nested, 1)}) {
        EXPECT_EQ(frame->HTMLObject()->HTTPObject()->currentStatus(), MQHTTPObject::MQHTTPStatusToLoad);
        frame->HTMLObject()->HTTPObject()->setData(bytes("<html>frame</html>"));
        frame->HTMLObject()->HTTPObject()->setStatus(MQHTTPObject::MQHTTPStatusLoaded);
    }
    EXPECT_TRUE(page->isLoaded());
    EXPECT_EQ(calls, 1);
}

TEST(CapturedPageTest, FramePagesOutlivingTheirFramesetCallNobody)
{
    auto page = MQHTMLObject::initWithURLString(QStringLiteral("http://example.com/"));
    page->HTTPObject()->setAllHeaderFields(htmlHeaders());
    page->HTTPObject()->setData(bytes("<frameset><frame src=\"a.html\"></frameset>"));
    page->HTTPObject()->setStatus(MQHTTPObject::MQHTTPStatusLoaded);
    ASSERT_TRUE(page->isFrameSet());
    const auto framePage = frameAt(page->frameSet(), 0)->HTMLObject();
    EXPECT_EQ(framePage->notifyObject(), page.get());
    page.reset();
    EXPECT_EQ(framePage->notifyObject(), nullptr);
    framePage->HTTPObject()->setStatus(MQHTTPObject::MQHTTPStatusLoaded);   // calls no freed page

    // An owner that lets go of its page from inside the callback.
    auto owned = MQHTMLObject::initWithURLString(QStringLiteral("http://example.com/b"));
    int owner = 0;
    owned->setNotifyMethod([&](MQHTMLObject &) { owned.reset(); }, &owner, 0x7FFF);
    auto http = owned->HTTPObject();
    http->setData(bytes("<html>b</html>"));
    http->setStatus(MQHTTPObject::MQHTTPStatusLoaded);
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(http->notifyObject(), nullptr);
}

TEST(CapturedPageTest, FramesFillFromCapturedDataAndTheOwnerHearsOnce)
{
    const QString url = QStringLiteral("http://example.com/");
    const Resources resources{
        {url, bytes("<frameset cols=\"*,*\"><frame src=\"left.html\"><frame src=\"right.html\"></frameset>")},
        {QStringLiteral("http://example.com/left.html"), bytes("<html><body><a href=\"x.html\">X</a> left</body></html>")},
        {QStringLiteral("http://example.com/right.html"), bytes("<html><body>right</body></html>")},
    };
    auto page = MQHTMLObject::initWithURLString(url);
    int calls = 0;
    int owner = 0;
    page->setNotifyMethod([&](MQHTMLObject &) { ++calls; }, &owner, 0x7FFF);
    QVariantMap headers;
    for (const QString &key : resources.keys())
        headers.insert(key, htmlHeaders());
    page->setChildDataFromResources(resources, headers, {});
    ASSERT_TRUE(page->isFrameSet());
    EXPECT_TRUE(page->isLoaded());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(page->visibleText().simplified(), QStringLiteral("X left right"));
    EXPECT_EQ(page->linkHREFs(), QStringList{QStringLiteral("http://example.com/x.html")});
    EXPECT_EQ(*frameAt(page->frameSet(), 1)->HTMLObject()->data(), "<html><body>right</body></html>");
}

TEST(CapturedPageTest, FrameCyclesAndDeepNestingStop)
{
    // A frame showing the frameset page itself, and a pair of pages framing each other.
    const QString self = QStringLiteral("http://example.com/self.html");
    auto selfPage = capturedPage(self, Resources{{self, bytes("<frameset><frame src=\"self.html\"></frameset>")}});
    ASSERT_TRUE(selfPage->isFrameSet());
    const auto selfFrame = frameAt(selfPage->frameSet(), 0)->HTMLObject();
    EXPECT_FALSE(selfFrame->isFrameSet());
    EXPECT_EQ(selfFrame->data(), nullptr);
    EXPECT_TRUE(selfPage->isLoaded());

    const QString a = QStringLiteral("http://example.com/a.html");
    const QString b = QStringLiteral("http://example.com/b.html");
    auto pair = capturedPage(a, Resources{{a, bytes("<frameset><frame src=\"b.html\"></frameset>")},
                                          {b, bytes("<frameset><frame src=\"a.html\"></frameset>")}});
    const auto bPage = frameAt(pair->frameSet(), 0)->HTMLObject();
    ASSERT_TRUE(bPage->isFrameSet());
    EXPECT_EQ(frameAt(bPage->frameSet(), 0)->HTMLObject()->data(), nullptr);

    // A chain of 30 pages, each framing the next, stops at the depth limit.
    Resources chain;
    for (int i = 0; i < 30; ++i) {
        chain.insert(QStringLiteral("http://example.com/%1.html").arg(i),
                     bytes(QStringLiteral("<frameset><frame src=\"%1.html\"></frameset>").arg(i + 1).toLatin1()));
    }
    auto first = capturedPage(QStringLiteral("http://example.com/0.html"), chain);
    int depth = 0;
    for (auto page = first; page && page->isFrameSet(); page = frameAt(page->frameSet(), 0)->HTMLObject())
        ++depth;
    EXPECT_EQ(depth, MQHTMLObject::kMaxFrameDepth);
    EXPECT_TRUE(first->isLoaded());
    EXPECT_TRUE(first->visibleText().isEmpty());
}

// Frames fan out: 8 levels of 4 pages, each framing the 4 pages of the next
// level (32 small pages, 4^8 frames were every frame to get a page of its
// own). Each URL's page is built once and shared, the number built has a
// budget, and every walk visits each frameset once.
TEST(CapturedPageTest, FramesThatFanOutBuildEachPageOnce)
{
    Resources resources;
    const int levels = 8;
    for (int level = 0; level < levels; ++level) {
        for (int i = 0; i < 4; ++i) {
            QByteArray html;
            if (level + 1 < levels) {
                html = "<frameset cols=\"*,*,*,*\">";
                for (int j = 0; j < 4; ++j)
                    html += QStringLiteral("<frame src=\"p%1-%2.html\">").arg(level + 1).arg(j).toLatin1();
                html += "</frameset>";
            } else {
                html = QStringLiteral("<html><body>leaf %1 <img src=\"i%1.png\"></body></html>").arg(i).toLatin1();
            }
            resources.insert(QStringLiteral("http://example.com/p%1-%2.html").arg(level).arg(i), bytes(html));
        }
    }
    auto page = capturedPage(QStringLiteral("http://example.com/p0-0.html"), resources);
    ASSERT_TRUE(page->isFrameSet());
    // Pages reached through the frames: one object per URL.
    QSet<const MQHTMLObject *> pages;
    std::vector<std::shared_ptr<MQHTMLObject>> pending{page};
    while (!pending.empty()) {
        auto next = pending.back();
        pending.pop_back();
        if (pages.contains(next.get()) || !next->frameSet())
            continue;
        pages.insert(next.get());
        for (const auto &entry : next->frameSet()->frames()) {
            if (auto frame = std::dynamic_pointer_cast<MQHTMLFrame>(entry); frame && frame->HTMLObject())
                pending.push_back(frame->HTMLObject());
        }
    }
    EXPECT_LE(pages.size(), 4 * (levels - 1) + 1);
    EXPECT_TRUE(page->isLoaded());
    // Each frameset's frames once: the four leaves under each of the four
    // pages of the last level but one.
    EXPECT_EQ(page->visibleText().simplified(), QStringLiteral("leaf 0 leaf 1 leaf 2 leaf 3 ").repeated(4).trimmed());
    EXPECT_EQ(page->media().size(), 4);
    EXPECT_EQ(page->frameURLStrings().size(), 4);
    EXPECT_TRUE(page->linkHREFs().isEmpty());
    EXPECT_FALSE(page->description().isEmpty());
}

// A frameset of 20,000 frames lists their URLs once each, in linear time.
TEST(CapturedPageTest, ManyFramesListTheirURLsOnce)
{
    MQHTMLFrameSet frameSet;
    for (int i = 0; i < 20000; ++i) {
        auto frame = std::make_shared<MQHTMLFrame>();
        frame->setHTMLObject(MQHTMLObject::initWithURLString(QStringLiteral("http://example.com/%1.html").arg(i % 10000)));
        frameSet.appendFrame(frame);
    }
    QStringList urls{QStringLiteral("http://example.com/5.html")};
    frameSet.addFrameURLStringsTo(&urls);
    EXPECT_EQ(urls.size(), 10000);
    EXPECT_EQ(urls.first(), QStringLiteral("http://example.com/5.html"));
}

// A frameset read from a document that holds the next frameset four times
// over, 20 deep: every walk visits each frameset once, not 4^20 times.
TEST(CapturedPageTest, SharedFramesetsFromADocumentAreWalkedOnce)
{
    MQHTMLObject::registerArchiveClasses();
    auto leaf = capturedPage(QStringLiteral("http://example.com/leaf.html"), QByteArray("<html>leaf</html>"));
    auto frame = std::make_shared<MQHTMLFrame>();
    frame->setHTMLObject(leaf);
    auto next = std::make_shared<MQHTMLFrameSet>();
    next->appendFrame(frame);
    for (int level = 0; level < 20; ++level) {
        auto outer = std::make_shared<MQHTMLFrameSet>();
        for (int i = 0; i < 4; ++i)
            outer->appendFrame(next);
        next = outer;
    }
    auto page = MQHTMLObject::initWithURLString(QStringLiteral("http://example.com/top.html"));
    auto top = std::make_shared<MQHTMLFrame>();
    top->setHTMLObject(leaf);
    QString error;
    const QByteArray archive = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(next), &error);
    ASSERT_FALSE(archive.isEmpty()) << error.toStdString();
    EXPECT_LT(archive.size(), 20000);
    auto decoded = std::dynamic_pointer_cast<MQHTMLFrameSet>(
        kit::archivableFromVariant(kit::KeyedUnarchiver::unarchiveObjectWithData(archive, &error)));
    ASSERT_TRUE(decoded) << error.toStdString();
    // (The leaf's bytes stay behind: no document store is open here.)
    EXPECT_TRUE(decoded->visibleText().simplified().isEmpty());
    decoded->allFramesHTMLLoaded();
    EXPECT_TRUE(decoded->characterSet().isNull());
    EXPECT_EQ(decoded->allFramesMediaUniqueOnly(false).size(), 0);
    QStringList urls;
    decoded->addFrameURLStringsTo(&urls);
    EXPECT_EQ(urls, QStringList{QStringLiteral("http://example.com/leaf.html")});
    decoded->allFramesSetUpLinksArrays();
    EXPECT_TRUE(decoded->allFramesLinkHREFs().has_value());
    decoded->setChildDataFromResources({}, {}, {}, {});
    EXPECT_LT(decoded->description().size(), 100000);
}

// A page whose frame shows the page itself (only a document can say so):
// the frame keeps it as a weak back reference, and the page is freed.
TEST(CapturedPageTest, APageFramingItselfIsFreed)
{
    MQHTMLObject::registerArchiveClasses();
    QByteArray archive;
    {
        auto page = capturedPage(QStringLiteral("http://example.com/self.html"),
                                 QByteArray("<frameset><frame src=\"other.html\"></frameset>"));
        ASSERT_TRUE(page->isFrameSet());
        const auto frame = frameAt(page->frameSet(), 0);
        frame->setHTMLObject(page);   // the cycle a damaged document holds
        archive = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(page));
        frame->setHTMLObject(nullptr);
    }
    ASSERT_FALSE(archive.isEmpty());
    std::weak_ptr<MQHTMLObject> watch;
    {
        QString error;
        auto decoded = std::dynamic_pointer_cast<MQHTMLObject>(
            kit::archivableFromVariant(kit::KeyedUnarchiver::unarchiveObjectWithData(archive, &error)));
        ASSERT_TRUE(decoded) << error.toStdString();
        ASSERT_TRUE(decoded->isFrameSet());
        const auto frame = frameAt(decoded->frameSet(), 0);
        EXPECT_EQ(frame->HTMLObject(), decoded);
        EXPECT_TRUE(frame->showsPageAroundIt());
        decoded->visibleText();
        decoded->frameURLStrings();
        watch = decoded;
    }
    EXPECT_TRUE(watch.expired());
}

// A page keeps no credentials in its archive: URLs lose user name and
// password (resource keys included), redirections and header fields lose
// the entries that name credentials.
TEST(CapturedPageTest, ArchivedPagesKeepNoCredentials)
{
    MQHTMLObject::registerArchiveClasses();
    const QString url = QStringLiteral("http://me:hunter1@example.com/page.html");
    auto page = MQHTMLObject::initWithURLString(url);
    QVariantMap headers{{url, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html")},
                                          {QStringLiteral("X-Auth-Token"), QStringLiteral("hunter2")}}}};
    const QVariantMap redirections{{QStringLiteral("http://me:hunter3@example.com/old"),
                                    QVariantMap{{QStringLiteral("location"), QStringLiteral("http://you:hunter4@example.com/new")},
                                                {QStringLiteral("Set-Cookie"), QStringLiteral("s=hunter5")}}}};
    page->setChildDataFromResources({{url, bytes("<html><a href='http://u:hunter6@example.com/'>x</a></html>")}},
                                    headers, redirections);
    page->linkHREFs();
    const QByteArray archive = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(page));
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_FALSE(archive.contains("hunter")) << archive.indexOf("hunter");
    auto decoded = std::dynamic_pointer_cast<MQHTMLObject>(
        kit::archivableFromVariant(kit::KeyedUnarchiver::unarchiveObjectWithData(archive)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->redirections(),
              QVariant(QVariantMap{{QStringLiteral("http://example.com/old"),
                                    QVariantMap{{QStringLiteral("location"), QStringLiteral("http://example.com/new")}}}}));
}

// 20,000 images missing against 3,000 captured resources: each look-up is
// one index probe (each once compared itself with every resource).
TEST(CapturedPageTest, MissingResourcesAreLookedUpThroughAnIndex)
{
    Resources resources;
    const QString url = QStringLiteral("http://example.com/page.html");
    resources.insert(url, bytes("<html><body>images</body></html>"));
    for (int i = 0; i < 3000; ++i)
        resources.insert(QStringLiteral("http://example.com/Res%1.png").arg(i), bytes(QByteArray::number(i)));
    auto page = capturedPage(url, resources);
    int found = 0;
    for (int i = 0; i < 20000; ++i) {
        if (!page->dataForCSSFromURL(QUrl(QStringLiteral("http://example.com/missing%1.png").arg(i))).isNull())
            ++found;
    }
    EXPECT_EQ(found, 0);
    // Without regard to case, the first in order.
    EXPECT_EQ(page->dataForCSSFromURL(QUrl(QStringLiteral("http://example.com/res17.PNG"))), "17");
}

// A UTF-8 page that declares no encoding anywhere reads as UTF-8, not as
// the default encoding ("Caf\u00E9" came out as "Caf\u00C3\u00A9"); bytes that are not
// valid UTF-8 keep the default.
TEST(CapturedPageTest, UndeclaredUTF8ReadsAsUTF8)
{
    const QString url = QStringLiteral("http://example.com/cafe.html");
    auto page = capturedPage(url, QByteArray("<html><body>Caf\xC3\xA9 cr\xC3\xA8me</body></html>"));
    EXPECT_EQ(page->cfEncoding(), kit::StringEncodingUTF8);
    EXPECT_EQ(page->visibleText().simplified(), QString::fromUtf8("Caf\xC3\xA9 cr\xC3\xA8me"));
    auto latin = capturedPage(url, QByteArray("<html><body>Caf\xE9</body></html>"));
    EXPECT_EQ(latin->cfEncoding(), MQHTMLObject::defaultEncoding());
    auto ascii = capturedPage(url, QByteArray("<html><body>Cafe</body></html>"));
    EXPECT_EQ(ascii->cfEncoding(), MQHTMLObject::defaultEncoding());
}

TEST(CapturedPageTest, ComparingURLsServersAndDomains)
{
    auto page = MQHTMLObject::initWithURLString(QStringLiteral("http://www.example.co.uk/a"));
    EXPECT_TRUE(page->isSameURLAs(QStringLiteral("http://www.example.co.uk/a/")));
    EXPECT_TRUE(page->isSameURLAs(QStringLiteral("http://www.example.co.uk/a")));
    EXPECT_FALSE(page->isSameURLAs(QStringLiteral("http://www.example.co.uk/ab")));

    const struct {
        const char *url;
        bool sameServer;
        bool sameDomain;
    } rows[] = {
        {"http://www.example.co.uk/other", true, true},
        {"http://WWW.EXAMPLE.CO.UK/", true, true},
        {"http://www.example.co.uk.evil.example/", false, false},
        {"http://www.example.co.uk:8080/", false, true},
        {"https://www.example.co.uk/", false, true},
        {"http://shop.example.co.uk/", false, true},
        {"http://www.another.co.uk/", false, false},
        {"http://www.example.com/", false, false},
        {"not a url", false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(page->isSameServerAs(QString::fromLatin1(row.url)), row.sameServer);
        EXPECT_EQ(page->isSameDomainAs(QString::fromLatin1(row.url)), row.sameDomain);
    }
}

TEST(CapturedPageTest, EncodingFollowsTheDeclarations)
{
    const QString url = QStringLiteral("http://example.com/");
    const QByteArray cafe = "<html><head><title>Caf\xC3\xA9 &amp; bar</title></head><body>caf\xC3\xA9</body></html>";
    const struct {
        const char *contentType;
        QByteArray page;
        kit::StringEncoding expected;
    } rows[] = {
        {"text/html; charset=utf-8", cafe, kit::StringEncodingUTF8},
        {"text/html; charset=\"koi8-r\";", "<html></html>", kit::StringEncodingKOI8R},
        {"text/html", "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\"></head></html>",
         kit::StringEncodingShiftJIS},
        {"text/html", "<html><head><meta charset=\"windows-1251\"></head></html>", kit::StringEncodingWindowsCyrillic},
        {"text/html; charset=x-no-such-set", "<html></html>", MQHTMLObject::defaultEncoding()},
        {"text/html", "<html></html>", MQHTMLObject::defaultEncoding()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.contentType);
        auto page = capturedPage(url, Resources{{url, bytes(row.page)}},
                                 {{url, htmlHeaders(QString::fromLatin1(row.contentType))}});
        EXPECT_EQ(page->cfEncoding(), row.expected);
    }
    auto page = capturedPage(url, Resources{{url, bytes(cafe)}}, {{url, htmlHeaders(QStringLiteral("text/html; charset=utf-8"))}});
    EXPECT_EQ(page->title(), u"Caf\u00E9 & bar"_qs);
    EXPECT_EQ(page->visibleText().trimmed(), u"Caf\u00E9 & bar caf\u00E9"_qs);

    // A name only the string resources know.
    if (kit::encodingForIANACharsetName(u"visual") == kit::kStringEncodingInvalid) {
        auto visual = capturedPage(url, Resources{{url, bytes("<html></html>")}},
                                   {{url, htmlHeaders(QStringLiteral("text/html; charset=Visual"))}});
        EXPECT_EQ(visual->cfEncoding(), kit::StringEncodingISOLatinHebrew);
    }

    const kit::StringEncoding before = MQHTMLObject::defaultEncoding();
    MQHTMLObject::setDefaultEncoding(0x7FFFFFF0);   // not available: ignored
    EXPECT_EQ(MQHTMLObject::defaultEncoding(), before);
    MQHTMLObject::setDefaultEncoding(kit::StringEncodingWindowsLatin1);
    EXPECT_EQ(MQHTMLObject::defaultEncoding(), kit::StringEncodingWindowsLatin1);
    MQHTMLObject::setDefaultEncoding(before);
}

TEST(CapturedPageTest, AnAdoptedParseServesOnlyTheBytesItIsOf)
{
    const QString url = QStringLiteral("http://example.com/f.html");
    const QByteArray framed("<html><head><title>Framed</title></head><frameset cols=\"50%,50%\">"
                            "<frame src=\"a.html\"><frame src=\"b.html\"></frameset></html>");
    const QByteArray plain("<html><head><title>Plain</title></head><body>words</body></html>");
    // The page taking the parse over gets bytes equal to the parsed ones
    // (another block, as a document's store gives), or other bytes.
    const struct
    {
        QByteArray own;
        bool takesTheParse;
        QString title;
        int frames;
    } cases[] = {
        {framed, true, QStringLiteral("Framed"), 2},
        {plain, false, QStringLiteral("Plain"), 0},
    };
    for (const auto &c : cases) {
        auto reader = capturedPage(url, framed);
        HTMLParser *parse = reader->htmlParser();
        ASSERT_TRUE(parse);
        auto page = MQHTMLObject::initWithURLString(url);
        page->adoptParseOf(*reader);
        page->setChildDataFromResources({{url, bytes(QByteArray(c.own.constData(), c.own.size()))}},
                                        {{url, htmlHeaders()}}, {});
        EXPECT_EQ(page->htmlParser() == parse, c.takesTheParse) << c.title.toStdString();
        EXPECT_EQ(page->title(), c.title);
        EXPECT_EQ(page->frameURLStrings().size(), c.frames) << c.title.toStdString();
        // The page it came from reads its bytes again when asked.
        ASSERT_TRUE(reader->htmlParser());
        EXPECT_EQ(reader->title(), QStringLiteral("Framed"));
    }
    // A parse whose style sheets were read stays where it is.
    auto styled = capturedPage(url, plain);
    HTMLParser *parse = styled->HTMLParserWithParsedCSS();
    auto page = MQHTMLObject::initWithURLString(url);
    page->adoptParseOf(*styled);
    EXPECT_EQ(styled->htmlParser(), parse);
    page->setChildDataFromResources({{url, bytes(plain)}}, {{url, htmlHeaders()}}, {});
    EXPECT_NE(page->htmlParser(), parse);
    EXPECT_EQ(page->title(), QStringLiteral("Plain"));
}

TEST(CapturedPageTest, SameDataAndCopies)
{
    const QString url = QStringLiteral("http://example.com/");
    auto one = capturedPage(url, "<html><body><img src=\"a.png\"></body></html>");
    auto two = capturedPage(url, "<html><body><img src=\"a.png\"></body></html>");
    auto three = capturedPage(url, "<html><body><img src=\"b.png\"><img src=\"c.png\"></body></html>");
    EXPECT_TRUE(one->hasExactSameDataAs(*two));
    EXPECT_FALSE(one->hasExactSameDataAs(*three));

    int owner = 0;
    one->setNotifyMethod([](MQHTMLObject &) {}, &owner, 96);
    auto copy = one->copy();
    EXPECT_EQ(copy->data(), one->data());
    EXPECT_EQ(copy->URLString(), url);
    EXPECT_EQ(copy->creationDate(), one->creationDate());
    EXPECT_EQ(copy->notifyObject(), &owner);
    EXPECT_NE(copy->HTTPObject(), one->HTTPObject());
    EXPECT_EQ(copy->resourceDictionary(), one->resourceDictionary());
}

class CapturedPageArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override { MQHTMLObject::registerArchiveClasses(); }
    void TearDown() override { PFSharedDataController().garbageCollection(); }

    std::shared_ptr<MQHTMLObject> roundTrip(const std::shared_ptr<MQHTMLObject> &page, PFSharedDataController &store)
    {
        const QByteArray block = store.archivedSharedData(0);
        QString error;
        const QByteArray archive = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(page), &error);
        EXPECT_FALSE(archive.isEmpty()) << error.toStdString();
        EXPECT_TRUE(PFSharedDataController::setUnarchiveSharedDataControllerFromData(block));
        return std::dynamic_pointer_cast<MQHTMLObject>(
            kit::archivableFromVariant(kit::KeyedUnarchiver::unarchiveObjectWithData(archive, &error)));
    }
};

TEST_F(CapturedPageArchiveTest, PagesRoundTripWithTheirBytesInTheStore)
{
    PFSharedDataController store;
    const QString url = QStringLiteral("http://example.com/index.html");
    const QString image = QStringLiteral("http://example.com/logo.png");
    const Resources resources{
        {url, store.shareData(bytes("<html><body><a href=\"next.html\">Next page</a><img src=\"logo.png\"></body></html>"))},
        {image, store.shareData(bytes("\x89PNG fake"))},
    };
    auto page = capturedPage(url, resources,
                             {{url, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html")},
                                                {QStringLiteral("Set-Cookie"), QStringLiteral("id=secret")}}},
                              {image, htmlHeaders(QStringLiteral("image/png"))}});
    ASSERT_EQ(page->linkHREFs(), QStringList{QStringLiteral("http://example.com/next.html")});

    auto decoded = roundTrip(page, store);
    ASSERT_TRUE(decoded);
    auto loaded = PFSharedDataController::unarchiveSharedDataController();
    EXPECT_EQ(decoded->URLString(), url);
    EXPECT_EQ(decoded->creationDate().toSecsSinceEpoch(), page->creationDate().toSecsSinceEpoch());
    const Resources kept = decoded->resourceDictionary();
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(*kept.value(image), "\x89PNG fake");
    EXPECT_TRUE(loaded->entries().contains(kept.value(image)));
    EXPECT_EQ(decoded->data(), kept.value(url));   // one object for the main bytes
    EXPECT_EQ(decoded->linkHREFs(), page->linkHREFs());
    EXPECT_EQ(decoded->linkDescriptions(), page->linkDescriptions());
    EXPECT_EQ(decoded->isHTML(), EIsHTML::Yes);
    EXPECT_FALSE(decoded->headerDictionary()->value(url).toMap().contains(QStringLiteral("Set-Cookie")));
    EXPECT_EQ(decoded->notifyObject(), nullptr);
    EXPECT_EQ(decoded->media().size(), 1);
}

TEST_F(CapturedPageArchiveTest, FramesetPagesRoundTrip)
{
    PFSharedDataController store;
    const QString url = QStringLiteral("http://example.com/");
    const QString left = QStringLiteral("http://example.com/left.html");
    auto page = capturedPage(url, Resources{{url, store.shareData(bytes("<frameset rows=\"30%,*\"><frame src=\"left.html\" "
                                                                        "name=\"l\" title=\"Left\"><frame></frameset>"))},
                                            {left, store.shareData(bytes("<html><body>left side</body></html>"))}});
    ASSERT_TRUE(page->isFrameSet());
    auto decoded = roundTrip(page, store);
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(decoded->isFrameSet());
    const auto frameSet = decoded->frameSet();
    EXPECT_EQ(frameSet->numberOfRows(), 2);
    EXPECT_EQ(frameSet->constraintValueForRow(1), 70);
    const auto frame = frameAt(frameSet, 0);
    EXPECT_EQ(frame->name(), QStringLiteral("l"));
    EXPECT_EQ(frame->title(), QStringLiteral("Left"));
    EXPECT_EQ(frame->frameBorderPixels(), -1);
    EXPECT_EQ(*frame->HTMLObject()->data(), "<html><body>left side</body></html>");
    EXPECT_TRUE(frameAt(frameSet, 1)->name().isNull());
}

TEST_F(CapturedPageArchiveTest, MissingResourcesDecodeAsAnEmptyDictionary)
{
    auto page = std::make_shared<MQHTMLObject>();
    page->setHTTPObject(std::make_shared<MQHTTPObject>(QStringLiteral("http://example.com/")));
    page->HTTPObject()->setData(bytes("<html><img src=\"a.png\"></html>"));
    PFSharedDataController store;
    auto decoded = roundTrip(page, store);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->resourceDictionary().isEmpty());
    EXPECT_EQ(decoded->data(), nullptr);   // its bytes were never shared
}

// A page record as older documents wrote it: bytes inline, archived
// responses instead of header dictionaries.
class OlderPageRecord : public kit::Archivable
{
public:
    QString archiveClassName() const override { return QStringLiteral("MQHTMLObject"); }
    void encodeWithCoder(kit::KeyedArchiver &coder) const override
    {
        auto http = std::make_shared<OlderHTTPObject>();
        coder.encodeObject(kit::variantFromArchivable(http), QStringLiteral("http"));
        coder.encodeObject(QVariantMap{{QStringLiteral("http://example.com/"), QByteArray("<html>old</html>")},
                                       {QStringLiteral("http://example.com/a.png"), QByteArray("png")}},
                           QStringLiteral("resources"));
        auto response = std::make_shared<MQURLResponse>(QUrl(QStringLiteral("http://example.com/a.png")),
                                                        QStringLiteral("image/png"), 3, QString(), true);
        response->setAllHeaderFields({{QStringLiteral("Content-Type"), QStringLiteral("image/png")}});
        coder.encodeObject(QVariantMap{{QStringLiteral("http://example.com/a.png"), kit::variantFromArchivable(response)}},
                           QStringLiteral("responses"));
    }
    bool decodeWithCoder(kit::KeyedUnarchiver &) override { return false; }

private:
    class OlderHTTPObject : public kit::Archivable
    {
    public:
        QString archiveClassName() const override { return QStringLiteral("MQHTTPObject"); }
        void encodeWithCoder(kit::KeyedArchiver &coder) const override
        {
            coder.encodeObject(QUrl(QStringLiteral("http://example.com/")), QStringLiteral("MQHTTPObjectURL"));
            coder.encodeObject(QByteArray("<html>old</html>"), QStringLiteral("MQHTTPObjectData"));
            coder.encodeInt32(32, QStringLiteral("MQHTTPObjectStatus"));
        }
        bool decodeWithCoder(kit::KeyedUnarchiver &) override { return false; }
    };
};

TEST_F(CapturedPageArchiveTest, OlderRecordsKeepTheirBytesInline)
{
    const QByteArray archive =
        kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(std::make_shared<OlderPageRecord>()));
    PFSharedDataController::setUnarchiveSharedDataControllerFromData(QByteArray());   // an older document: no block
    auto store = PFSharedDataController::unarchiveSharedDataController();
    kit::KeyedUnarchiver unarchiver(archive);
    NSHTTPURLResponseDecodeProxy::useForUnarchiver(unarchiver);
    auto page = std::dynamic_pointer_cast<MQHTMLObject>(
        kit::archivableFromVariant(unarchiver.decodeObjectForKey(QStringLiteral("root"))));
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->data());
    EXPECT_EQ(*page->data(), "<html>old</html>");
    const Resources resources = page->resourceDictionary();
    ASSERT_EQ(resources.size(), 2);
    // Inline bytes went through the store: the page's main bytes and its
    // resource under the same URL are one object.
    EXPECT_EQ(resources.value(QStringLiteral("http://example.com/")), page->data());
    EXPECT_TRUE(store->entries().contains(page->data()));
    ASSERT_TRUE(page->headerDictionary().has_value());
    EXPECT_EQ(page->headerDictionary()->value(QStringLiteral("http://example.com/a.png")).toMap().value(QStringLiteral("Content-Type")),
              QStringLiteral("image/png"));
}

} // namespace

/*
 * Checks how a captured page turns the addresses in its markup into full URLs, and what it builds
 * from them: links with descriptions, media items and lookups of captured bytes. Most tests write
 * a small page as literal HTML, hand it over through one helper together with the resources
 * captured beside it, and then query the page. The markup travels in the same dictionary as those
 * resources, keyed by the page's own URL. That URL, or a base element in the markup, also decides
 * how relative references are completed, so changing a test's page URL changes its expected
 * strings.
 */
#include "page/capture/MQHTMLObject.h"
#include "page/capture/MQHTTPObject.h"

#include <gtest/gtest.h>

namespace {

using Bytes = MQHTMLObject::Bytes;
using Resources = MQHTMLObject::ResourceDictionary;

// Resources are held through shared pointers to const bytes, so an entry can be shared but not
// altered through the dictionary.
Bytes bytes(const QByteArray &data) { return std::make_shared<const QByteArray>(data); }

// Both maps are taken by value because the page's own entries are added to them here. An entry the
// caller passed under the same URL is replaced. Just the page gets a text/html header; a test that
// depends on the type of another resource has to pass that header itself.
std::shared_ptr<MQHTMLObject> capturedPage(const QString &url, const QByteArray &html, Resources more = {},
                                           QVariantMap headers = {})
{
    more.insert(url, bytes(html));
    headers.insert(url, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}});
    auto page = MQHTMLObject::initWithURLString(url);
    page->setChildDataFromResources(more, headers, {});
    return page;
}

TEST(PageURLsTest, BaseURLStrings)
{
    const struct {
        const char *url;
        const char *base;   // null for none
    } rows[] = {
        {"scheme://host/a/b.html?q=1", "scheme://host/a/"},
        {"scheme://host", "scheme://host/"},
        {"scheme://host/a", "scheme://host/"},
        {"scheme://host/a/", "scheme://host/a/"},
        {"scheme://host/a/b?x=/y/z", "scheme://host/a/"},
        {"scheme://x", nullptr},
        {"no slashes", nullptr},
    };
    for (const auto &row : rows) {
        const QString base = MQHTMLObject::baseURLStringForURLString(QString::fromLatin1(row.url));
        // Null is checked apart from the text because QString compares a null string equal to an
        // empty one.
        EXPECT_EQ(base.isNull(), row.base == nullptr) << row.url;
        if (row.base) {
            EXPECT_EQ(base, QLatin1String(row.base)) << row.url;
        }
    }
}

TEST(PageURLsTest, CompletesAgainstTheBase)
{
    auto withBase = capturedPage(QStringLiteral("http://h/a/b.html"),
                                 "<html><head><base href=\" http://other.example/dir/ \"></head>"
                                 "<body><a href=\"x.html\">x</a></body></html>");
    EXPECT_EQ(withBase->baseURL(), QStringLiteral("http://other.example/dir/"));
    EXPECT_EQ(withBase->linkHREFs(), QStringList{QStringLiteral("http://other.example/dir/x.html")});

    // With no base element the directory of the page's URL serves: "../c.html" climbs from /a/ to
    // the root, and "//cdn.example/x.js" borrows just the scheme.
    auto page = capturedPage(QStringLiteral("http://h/a/b.html"), "<html><body>plain</body></html>");
    EXPECT_EQ(page->baseURL(), QStringLiteral("http://h/a/"));
    const struct {
        const char *reference;
        const char *expected;
    } rows[] = {
        {"c.html", "http://h/a/c.html"},
        {"../c.html", "http://h/c.html"},
        {"/root.html", "http://h/root.html"},
        {"//cdn.example/x.js", "http://cdn.example/x.js"},
        {"https://secure.example/", "https://secure.example/"},
        {"/x y", "http://h/x y"},          // refused by the parser: completed as text
        {"//cdn.example/a b", "http://cdn.example/a b"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(page->completeURL(QString::fromLatin1(row.reference)), QLatin1String(row.expected)) << row.reference;
    EXPECT_TRUE(page->completeURL(QString()).isNull());
    // A relative reference the parser refuses that is not a path from the root cannot be completed.
    EXPECT_TRUE(page->completeURL(QStringLiteral("c d.html")).isNull());

    auto rootPage = capturedPage(QStringLiteral("http://h/"), "<html></html>");
    // These paths contain blanks, like "/x y" above, so dot segments must be resolved in the text
    // route too. In "/a/b/../c d" the ".." removes b. A final "." or ".." leaves a trailing slash,
    // and surplus ".." segments stop at the root.
    EXPECT_EQ(rootPage->completeURL(QStringLiteral("/a/b/../c d")), QStringLiteral("http://h/a/c d"));
    EXPECT_EQ(rootPage->completeURL(QStringLiteral("/a/./b/../../c d")), QStringLiteral("http://h/c d"));
    EXPECT_EQ(rootPage->completeURL(QStringLiteral("/a b/c/..")), QStringLiteral("http://h/a b/"));
    EXPECT_EQ(rootPage->completeURL(QStringLiteral("/a b/.")), QStringLiteral("http://h/a b/"));
    EXPECT_EQ(rootPage->completeURL(QStringLiteral("/../../x y")), QStringLiteral("http://h/x y"));
}

TEST(PageURLsTest, LinksAndTheirDescriptions)
{
    // Eleven references shrink to five links. Fragments are dropped, so "x#top" and "x" are one
    // link; "#top" and "page.html" lead back to the page itself and are left out, as are the
    // javascript and mailto references.
    auto page = capturedPage(QStringLiteral("http://h/page.html"),
                             "<html><body>"
                             "<a href=\"x#top\">First</a><a href=\"x\">Second</a>"
                             "<a href=\"#top\">nowhere</a>"
                             "<a href=\"javascript:void(0)\">js</a><a href=\"mailto:me@h\">mail</a>"
                             "<a href=\"page.html\">self</a>"
                             "<a href=\"pic.html\"><img src=\"p.png\" alt=\"A picture\"></a>"
                             "<a href=\"made/up.html\"></a><a href=\"made/up.html\">Real text</a>"
                             "<a href=\"t.html\">  two &amp; more\n words </a>"
                             "<map><area href=\"area.html\"></map>"
                             "</body></html>");
    const QStringList expectedHREFs{QStringLiteral("http://h/x"), QStringLiteral("http://h/pic.html"),
                                    QStringLiteral("http://h/made/up.html"), QStringLiteral("http://h/t.html"),
                                    QStringLiteral("http://h/area.html")};
    EXPECT_EQ(page->linkHREFs(), expectedHREFs);
    const QStringList descriptions = page->linkDescriptions();
    // Descriptions match linkHREFs() by index, so the sizes must agree before at() is used.
    ASSERT_EQ(descriptions.size(), expectedHREFs.size());
    // In these rows a trailing U+200B follows a description taken from link text or an image's alt
    // text. The one derived from the address, "area" from area.html, has none.
    const QChar zwsp(0x200B);
    EXPECT_EQ(descriptions.at(0), QStringLiteral("First") + zwsp);   // a description from the text stays
    EXPECT_EQ(descriptions.at(1), QStringLiteral("A picture") + zwsp);
    EXPECT_EQ(descriptions.at(2), QStringLiteral("Real text") + zwsp);   // replaces the made-up "up"
    // White space is trimmed and collapsed, line break included, and the reference is decoded.
    EXPECT_EQ(descriptions.at(3), QStringLiteral("two & more words") + zwsp);
    EXPECT_EQ(descriptions.at(4), QStringLiteral("area"));
}

TEST(PageURLsTest, MediaFromMarkupAndCapture)
{
    const QString url = QStringLiteral("http://h/index.html");
    // The doubleclick image is dropped as unwanted, and the param counts although its name is in
    // capitals. Of the captured resources, style.css stays out as text/css, while photo.png joins
    // after the markup's items though no tag mentions it.
    auto page = capturedPage(url,
                             "<html><body><img src=\"logo.png\"><img src=\"LOGO.png\">"
                             "<img src=\"http://ad.doubleclick.net/banner.gif\">"
                             "<object><param name=\"SRC\" value=\"movie.mov\"></object></body></html>",
                             {{QStringLiteral("http://H/logo.png"), bytes("png bytes")},
                              {QStringLiteral("http://h/style.css"), bytes("body{}")},
                              {QStringLiteral("http://h/photo.png"), bytes("photo bytes")}},
                             {{QStringLiteral("http://H/logo.png"), QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("image/png")}}},
                              {QStringLiteral("http://h/style.css"), QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/css")}}},
                              {QStringLiteral("http://h/photo.png"), QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("image/png")}}}});
    const auto media = page->media();
    QStringList urls;
    for (const auto &item : media)
        urls.append(item->URLString());
    // logo.png, LOGO.png and the captured http://H/logo.png are one item, the one from the markup.
    EXPECT_EQ(urls, (QStringList{QStringLiteral("http://h/logo.png"), QStringLiteral("http://h/movie.mov"),
                                 QStringLiteral("http://h/photo.png")}));
    EXPECT_EQ(media.at(0)->data(), nullptr);   // from the markup: no bytes
    EXPECT_EQ(media.at(0)->currentStatus(), MQHTTPObject::MQHTTPStatusWaiting);
    EXPECT_EQ(*media.at(2)->data(), "photo bytes");
    EXPECT_EQ(media.at(2)->currentStatus(), MQHTTPObject::MQHTTPStatusLoaded);
    EXPECT_EQ(page->media(), media);   // made once
    // Order matters here: movie.mov precedes logo.png, the reverse of media(). photo.png is absent
    // because it has its bytes.
    EXPECT_EQ(page->mediaURLsWhichLackData(),
              (QStringList{QStringLiteral("http://h/movie.mov"), QStringLiteral("http://h/logo.png")}));
    EXPECT_TRUE(MQHTMLObject::isInUnwantedDomain(QStringLiteral("HTTP://www.google-analytics.com/urchin.js")));
    EXPECT_FALSE(MQHTMLObject::isInUnwantedDomain(QStringLiteral("http://h/")));
    EXPECT_FALSE(MQHTMLObject::isInUnwantedDomain(QString()));
}

TEST(PageURLsTest, ResourcesForSheetsAndLookups)
{
    const QString url = QStringLiteral("http://h/dir/index.html");
    auto page = capturedPage(url,
                             "<html><head><link rel=stylesheet href=\"s.css\"><script src=\"/j.js\"></script></head>"
                             "<body><a href=\"elsewhere.html\">x</a><img src=\"i.png\"></body></html>",
                             {{QStringLiteral("http://h/dir/s.css"), bytes("p { color: red }")},
                              {QStringLiteral("http://h/dir/a%20b.png"), bytes("spaced")}});
    EXPECT_EQ(page->dataForCSSFromURL(QUrl(QStringLiteral("http://h/dir/s.css"))), "p { color: red }");
    // Matches s.css because "x/.." cancels out and letter case is ignored.
    EXPECT_EQ(page->dataForCSSFromURL(QUrl(QStringLiteral("http://h/x/../dir/S.CSS"))), "p { color: red }");
    EXPECT_TRUE(page->dataForCSSFromURL(QUrl(QStringLiteral("http://h/missing.css"))).isNull());
    EXPECT_TRUE(page->dataForCSSFromURL(QUrl()).isNull());

    ASSERT_TRUE(page->dataFromResourcesForURLString(QStringLiteral("s.css")));
    ASSERT_TRUE(page->dataFromResourcesForURLString(QStringLiteral("a b.png")));
    EXPECT_EQ(*page->dataFromResourcesForURLString(QStringLiteral("a b.png")), "spaced");
    EXPECT_EQ(page->dataFromResourcesForURLString(QStringLiteral("none.png")), nullptr);

    // Sorted so that the comparison doesn't depend on the order returned. The anchor's
    // elsewhere.html must be missing, while the sheet, script and image appear as full URLs.
    QStringList referenced = page->referencedURLStringsExcludingHyperLinks();
    std::sort(referenced.begin(), referenced.end());
    EXPECT_EQ(referenced, (QStringList{QStringLiteral("http://h/dir/i.png"), QStringLiteral("http://h/dir/s.css"),
                                       QStringLiteral("http://h/j.js")}));
}

} // namespace

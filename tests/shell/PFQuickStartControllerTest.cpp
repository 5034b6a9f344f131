// The quick-start window: where each page comes from, what a page from the
// web may do, the show-at-launch check box and the first placement.

#include "shell/PFQuickStartController.h"

#include "kit/defaults/UserDefaults.h"
#include "shell/PFAppDelegate.h"
#include "support/LoopbackHttpServer.h"
#include "util/PFPreferences.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <memory>

namespace {

using Source = PFQuickStartController::Source;

// The controllers built here see the outside world through the members below. The callbacks handed
// over by make() read live, online and languages when they are called, so a test can change them
// after the controller exists. Those callbacks hold this, and the controller also gets the address
// of network, so a controller must not outlive the fixture; the tests keep theirs in locals of the
// test body.
class QuickStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // that could not be made.
        ASSERT_TRUE(dir.isValid());
        // Settings go to a file in the temporary folder: a test starts with nothing stored and
        // leaves the user's own settings alone.
        kit::UserDefaults::setStandardUserDefaultsPath(dir.filePath(QStringLiteral("Pageforager.plist")));
    }
    // The path is shared by the whole process, while the folder it points into is deleted with the
    // fixture, so it must not stay set for the next test.
    void TearDown() override { kit::UserDefaults::setStandardUserDefaultsPath(QString()); }

    // Local page n of the test's own folder.
    void writeLocalPage(int n, const QByteArray &html)
    {
        // The same pattern as localPagePattern in make(), with %1 filled in: n = 3 writes
        // page3.html, which is where the controller looks for page 3.
        QFile file(dir.filePath(QStringLiteral("page%1.html").arg(n)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html);
    }
    std::unique_ptr<PFQuickStartController> make()
    {
        PFQuickStartController::Environment env;
        env.liveResources = [this] { return live; };
        env.internetIsAvailable = [this] { return online; };
        env.preferredLanguages = [this] { return languages; };
        // Notes the address instead of starting a browser, so a test can check what left the
        // window.
        env.openExternally = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        // Passed with %1 still in it; the controller fills in the page number.
        env.localPagePattern = dir.filePath(QStringLiteral("page%1.html"));
        env.network = &network;
        return std::make_unique<PFQuickStartController>(env);
    }
    // Shows the page and waits for it when it comes from the network.
    static void show(PFQuickStartController *controller, int page)
    {
        // The spy must exist before the page is asked for, because a page that needs no network
        // can be shown during the call itself. wait() counts only signals that arrive after it
        // starts, so without the isEmpty() check such a page would run into the five-second limit.
        QSignalSpy shown(controller, &PFQuickStartController::pageShown);
        controller->showPageNumber(page);
        if (shown.isEmpty()) {
            // A failed ASSERT here leaves only show(), not the test that called it; the checks
            // there still run.
            ASSERT_TRUE(shown.wait(5000)) << "page " << page;
        }
    }

    QTemporaryDir dir;
    QNetworkAccessManager network;
    LoopbackHttpServer server;
    QVariantMap live;
    bool online = true;
    // With this default the names looked up in live are quickstartURL_en1, quickstartURL_en2 and
    // so on.
    QStringList languages{QStringLiteral("en")};
    QList<QUrl> opened;
};

} // namespace

TEST_F(QuickStartTest, RemoteAddressIsNamedByLanguageAndPage)
{
    // Only the first language counts: fr before de gives quickstartURL_fr1. With no language, or
    // an empty one in front, the underscore goes too, which leaves quickstartURL2 and
    // quickstartURL3.
    const struct
    {
        QStringList languages;
        int page;
        const char *name;
    } cases[] = {
        {{QStringLiteral("de")}, 2, "quickstartURL_de2"},
        {{QStringLiteral("fr"), QStringLiteral("de")}, 1, "quickstartURL_fr1"},
        {{}, 2, "quickstartURL2"},
        {{QString()}, 3, "quickstartURL3"},
    };
    for (const auto &row : cases)
        EXPECT_EQ(PFQuickStartController::remoteResourceName(row.page, row.languages), QString::fromLatin1(row.name));

    // The controller asks the live resources for exactly that name.
    languages = {QStringLiteral("de")};
    // Both names are present at once, so the first lookup has to prefer the one with the language.
    // Clearing the list then changes the answer of the same controller, which shows that the
    // languages are asked for at each lookup and not kept from construction.
    live.insert(QStringLiteral("quickstartURL_de2"), QStringLiteral("https://example.org/de/2.html"));
    live.insert(QStringLiteral("quickstartURL2"), QStringLiteral("https://example.org/2.html"));
    auto controller = make();
    EXPECT_EQ(controller->remoteURLForPage(2), QUrl(QStringLiteral("https://example.org/de/2.html")));
    languages.clear();
    EXPECT_EQ(controller->remoteURLForPage(2), QUrl(QStringLiteral("https://example.org/2.html")));
}

// When a page can be had from both places, the connection decides between them. When there is only
// one place it is used whatever the connection says, so a remote-only page is tried even offline.
// An address with a scheme that is not for the web counts as no address.
TEST_F(QuickStartTest, PageComesFromTheWebTheBundleOrTheFallback)
{
    server.add("/qs.html", "text/html; charset=utf-8", "<html><body><p>From the web</p></body></html>");
    const QString remote = server.url(QStringLiteral("/qs.html"));
    const struct
    {
        const char *name;
        bool online;
        bool local;
        // An empty address means that no entry is put into live for the row.
        QString address;
        Source source;
        const char *text;
    } cases[] = {
        {"online with both", true, true, remote, Source::Remote, "From the web"},
        {"offline with both", false, true, remote, Source::Local, "Our own page"},
        {"offline, remote only", false, false, remote, Source::Remote, "From the web"},
        {"online, local only", true, true, QString(), Source::Local, "Our own page"},
        {"neither", true, false, QString(), Source::Fallback, "Sorry, the Quick Start page #3 is not available."},
        {"a script address is no address", true, false, QStringLiteral("javascript:alert(1)"), Source::Fallback,
         "Sorry"},
        {"a file address is no address", true, false, QStringLiteral("file:///etc/passwd"), Source::Fallback,
         "Sorry"},
    };
    for (const auto &row : cases) {
        // The rows share one folder. Without this the page written for "offline with both" would
        // still be there for "offline, remote only", which would then show the local page.
        QFile::remove(dir.filePath(QStringLiteral("page3.html")));
        if (row.local)
            writeLocalPage(3, "<html><body><p>Our own page</p></body></html>");
        online = row.online;
        live.clear();
        if (!row.address.isEmpty())
            live.insert(QStringLiteral("quickstartURL_en3"), row.address);
        auto controller = make();
        // Page 3 has to agree in four places: page3.html, quickstartURL_en3, this call and the
        // "#3" in the fallback text.
        show(controller.get(), 3);
        EXPECT_EQ(controller->shownSource(), row.source) << row.name;
        EXPECT_TRUE(controller->webView()->toPlainText().contains(QString::fromUtf8(row.text)))
            << row.name << ": " << controller->webView()->toPlainText().toStdString();
    }
}

TEST_F(QuickStartTest, BadRemotePagesFallBackToOurOwn)
{
    // 3 * 1024 * 1024 is 3,145,728 bytes, served without an error status, so size is the only
    // thing that sets this page apart.
    server.add("/big.html", "text/html", QByteArray(3 * 1024 * 1024, 'x'));
    // The 404 answer carries a readable body, so the status has to be looked at; checking for an
    // empty answer would let it through.
    server.add("/gone.html", "text/html", "<p>gone</p>", 404);
    writeLocalPage(1, "<p>Our own page</p>");
    for (const char *path : {"/big.html", "/gone.html"}) {
        // insert() replaces the value under the same key, so each pass sees one address, and
        // /gone.html is still in place after the loop.
        live.insert(QStringLiteral("quickstartURL_en1"), server.url(QString::fromLatin1(path)));
        auto controller = make();
        show(controller.get(), 1);
        EXPECT_EQ(controller->shownSource(), Source::Local) << path;
        // Falling back must also end the fetch, or the controller would go on reporting that it is
        // busy.
        EXPECT_FALSE(controller->isFetching()) << path;
    }
    // Without a page of ours, the fallback.
    QFile::remove(dir.filePath(QStringLiteral("page1.html")));
    // The remote address still leads to the 404 page and the local file is now gone, so both
    // sources fail in turn.
    auto controller = make();
    show(controller.get(), 1);
    EXPECT_EQ(controller->shownSource(), Source::Fallback);
}

TEST_F(QuickStartTest, RemotePageFetchesNothingElseAndLinksLeaveForTheBrowser)
{
    // Each part of the page would leave a trace if it were acted on: the stylesheet and both
    // pictures as extra requests, the script as the word "ran". The absolute picture address is
    // there because a relative one might go unfetched merely for lack of a base address.
    server.add("/qs.html", "text/html",
               "<html><head><link rel=stylesheet href=\"/style.css\"></head><body>"
               "<img src=\"/picture.png\"><img src=\"" + server.url(QStringLiteral("/absolute.png")).toUtf8()
                   + "\"><script>document.write('ran')</script><p>Hello</p></body></html>");
    live.insert(QStringLiteral("quickstartURL_en1"), server.url(QStringLiteral("/qs.html")));
    auto controller = make();
    show(controller.get(), 1);
    ASSERT_EQ(controller->shownSource(), Source::Remote);
    // Lets pending events run, so that a request queued while the page was laid out has a chance
    // to reach the server before they are counted.
    QTest::qWait(0);
    EXPECT_EQ(server.requests.size(), 1) << "only the page itself";
    EXPECT_FALSE(controller->webView()->toPlainText().contains(QStringLiteral("ran")));

    // The signal is emitted directly in place of a mouse click. The relative link is resolved
    // against the page's own address, so more.html on /qs.html becomes /more.html; the script link
    // must not reach openExternally at all.
    emit controller->webView()->anchorClicked(QUrl(QStringLiteral("more.html")));
    emit controller->webView()->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
    // Fatal, because first() below needs a list that is not empty.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(server.url(QStringLiteral("/more.html"))));
    EXPECT_EQ(controller->webView()->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(QuickStartTest, OurOwnPagesAreBuiltIn)
{
    // Built without make(), so it has its own default environment and not the fixture's.
    PFQuickStartController controller;
    // The real environment: no live addresses make it local unless online
    // with an address; ask for the pages by their resource names directly.
    for (int page = 1; page <= PFQuickStartController::kPageCount; ++page)
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/quickstart%1.html").arg(page))) << page;
    EXPECT_EQ(controller.sectionsControl()->count(), PFQuickStartController::kPageCount);
}

TEST_F(QuickStartTest, ShowAtLaunchOffAndOnLeavesNothingBehind)
{
    // awakeFromNib() shows page 1, and live is empty, so this file lets it do so without the
    // network.
    writeLocalPage(1, "<p>one</p>");
    auto controller = make();
    controller->awakeFromNib();
    QCheckBox *box = controller->showAtLaunchButton();
    // Nothing stored means "show at launch". Turning the box off adds the key, and turning it on
    // removes the key again instead of storing false, which is why the checks ask contains() and
    // not for a value.
    EXPECT_TRUE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(kit::UserDefaults::standardUserDefaults().contains(PFSuppressQuickStartAtLaunch));
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(kit::UserDefaults::standardUserDefaults().contains(PFSuppressQuickStartAtLaunch));

    // The third click turns it off once more, so the second controller has a stored key to read
    // from the same settings.
    QTest::mouseClick(box, Qt::LeftButton);
    auto again = make();
    again->awakeFromNib();
    EXPECT_FALSE(again->showAtLaunchButton()->isChecked());
}

TEST_F(QuickStartTest, FirstLaunchPlacesTheWindowOnceAndShowsPageOne)
{
    writeLocalPage(1, "<p>one</p>");
    writeLocalPage(2, "<p>two</p>");
    auto controller = make();
    controller->awakeFromNib();
    EXPECT_EQ(controller->sectionsControl()->currentIndex(), 0);
    // Read at once, without show(): this relies on a local page being in place when awakeFromNib()
    // returns.
    EXPECT_TRUE(controller->webView()->toPlainText().contains(QStringLiteral("one")));
    // On a 1920 by 1080 screen at 0,0 this gives x = 1290 and width 620, so the right edge is at
    // 1910 with ten pixels to spare; y = 60 and height 960 leave 60 pixels above and below.
    const QRect screen = controller->window()->screen()->geometry();
    const QRect placed = controller->window()->geometry();
    EXPECT_EQ(placed.x(), screen.x() + screen.width() - 630);
    EXPECT_EQ(placed.width(), 620);
    EXPECT_EQ(placed.y(), screen.y() + 60);
    EXPECT_EQ(placed.height(), screen.height() - 120);
    EXPECT_TRUE(kit::UserDefaults::standardUserDefaults().contains(PFHavePlacedQuickStart));

    // The user's own place is kept afterwards.
    auto later = make();
    // Set before awakeFromNib(), since that is the call that would move the window. The key stored
    // by the first controller is what holds it back.
    later->window()->setGeometry(40, 50, 500, 400);
    later->awakeFromNib();
    EXPECT_EQ(later->window()->geometry(), QRect(40, 50, 500, 400));

    // A click on the second tab shows page 2.
    later->reveal();
    QTabBar *tabs = later->sectionsControl();
    // Tabs count from 0 and pages from 1, so tab 1 is page 2.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_TRUE(later->webView()->toPlainText().contains(QStringLiteral("two")));
    const QImage image = later->window()->grab().toImage();
    EXPECT_FALSE(image.isNull());
    // A point near the window's corner and the middle of the page must differ; a window that
    // painted nothing would give the same colour at both.
    EXPECT_NE(image.pixel(5, 5), image.pixel(later->webView()->geometry().center())) << "not one colour";
}

TEST_F(QuickStartTest, LaunchRevealsTheWindowUnlessTurnedOff)
{
    // The order matters: the key set in the second pass stays in the settings, so the pass that
    // expects a visible window has to come first.
    for (bool suppressed : {false, true}) {
        if (suppressed)
            kit::UserDefaults::standardUserDefaults().setObject(true, PFSuppressQuickStartAtLaunch);
        auto controller = make();
        PFAppDelegate delegate(nullptr);
        // The delegate gets a plain pointer while the test keeps ownership. Being declared later,
        // the delegate is destroyed before the controller.
        delegate.setQuickStartController(controller.get());
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(controller->window()->isVisible(), !suppressed) << suppressed;
    }
}

#include "document/PFBrowserStandIn.h"
#include "support/LoopbackHttpServer.h"

#include "document/PFDocument.h"
#include "document/PFEntry.h"
#include "document/PFPageLoader.h"
#include "document/PFRenderQueue.h"
#include "kit/strings/LocalizedStrings.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "page/capture/MQHTMLObject.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QMessageBox>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Encodes a plain 8 by 6 picture in memory, so the tests need no image file; the first test's img
// tag declares the same size.
QByteArray pngBytes()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, because a buffer has no file suffix to derive it from.
    image.save(&buffer, "PNG");
    return bytes;
}

struct StandInFixture
{
    PFDocument document;
    PFBrowserStandIn *browser = nullptr;

    StandInFixture()
    {
        auto standIn = std::make_unique<PFBrowserStandIn>(&document);
        // The pointer has to be taken before the move below, which leaves standIn null.
        browser = standIn.get();
        document.setBrowser(std::move(standIn));
    }

    // Waits until the entry is laid out (or the time is up).
    bool waitUntilLaidOut(const PFEntry *entry)
    {
        // qWaitFor processes events between checks, which is what lets replies arrive and
        // rendering proceed. It returns false after 30000 ms, so callers assert the result. The
        // entry is held by raw pointer here and must be kept alive by the caller or the document.
        return QTest::qWaitFor([entry] { return entry->status() == PFEntry::StatusLaidOut; }, 30000);
    }
};

} // namespace

TEST(PFBrowserStandIn, AnAddressBecomesAnEntryThatRendersAndLaysOut)
{
    LoopbackHttpServer server;
    // The title holds a double space and a line break that must collapse to single spaces, giving
    // "A test page". The stylesheet, the picture and the frame are named relative to the page, so
    // each has to be resolved against its address.
    server.add("/p.html", "text/html",
               "<html><head><title>A  test\n page</title><link rel=stylesheet href=s.css></head>"
               "<body><p class=x>Words of the page.</p><img src=i.png width=8 height=6>"
               "<iframe src=f.html></iframe></body></html>");
    server.add("/s.css", "text/css", "p.x { font-weight: bold }");
    server.add("/i.png", "image/png", pngBytes());
    server.add("/f.html", "text/html", "<html><body><p>Words of the frame.</p></body></html>");
    StandInFixture fixture;
    const QString url = server.url(QStringLiteral("/p.html"));

    fixture.document.addURLsForExtraction({url});
    ASSERT_EQ(fixture.document.pfEntries().size(), 1);
    const PFEntryRef entry = fixture.document.pfEntries().first();
    // The entry is in the list as soon as the call returns, before anything is loaded. This has to
    // be checked before the first wait, while no events have been processed.
    EXPECT_EQ(entry->status(), PFEntry::StatusNotLoaded);
    EXPECT_EQ(fixture.browser->currentURLString(), url);
    ASSERT_TRUE(fixture.waitUntilLaidOut(entry.get()));

    EXPECT_EQ(entry->name(), QStringLiteral("A test page"));
    EXPECT_EQ(entry->address(), url);
    // Resources are looked up by absolute address: the page's "s.css" is found under the server's
    // full address for /s.css.
    const MQHTMLObject::ResourceDictionary resources = entry->HTMLObject()->resourceDictionary();
    EXPECT_TRUE(resources.contains(server.url(QStringLiteral("/s.css"))));
    EXPECT_TRUE(resources.contains(server.url(QStringLiteral("/i.png"))));
    EXPECT_TRUE(resources.contains(server.url(QStringLiteral("/f.html"))));
    PFLayoutController *layout = fixture.document.theLayout();
    // One entry gives one root table. The frame's words are expected inside the page's own table,
    // not in a second one.
    ASSERT_EQ(layout->numberOfRootTables(), 1);
    EXPECT_GT(layout->numberOfPages(), 0);
    const QString text = entry->bodyRootTable()->contentString_p();
    EXPECT_TRUE(text.contains(QLatin1String("Words of the page."))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QLatin1String("Words of the frame."))) << qPrintable(text);
    EXPECT_EQ(fixture.browser->numberOfPagesCurrentlyBeingCaptured(), 0);
}

TEST(PFBrowserStandIn, ABrowsedFileBecomesAnEntry)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A space and a percent sign both need escaping in an address, so this name shows whether the
    // path survives the way into the entry's address and back.
    const QString path = dir.filePath(QStringLiteral("local 100%.html"));
    {
        // The block closes both files at its end, which puts their buffered bytes on disk before
        // the page is loaded.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html><head><title>Local</title></head><body><p>From the disk.</p><img src=\"pic.png\"></body></html>");
        QFile image(dir.filePath(QStringLiteral("pic.png")));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        image.write(pngBytes());
    }
    StandInFixture fixture;
    const PFEntryRef made = fixture.document.createEntryFromFilePath(path);
    ASSERT_NE(made, nullptr);
    // Only the address of the made entry is used. The list must hold one entry afterwards, so
    // making an entry from a path and then browsing it must not add two.
    fixture.browser->doBrowseURLString(made->address());
    ASSERT_EQ(fixture.document.pfEntries().size(), 1);
    const PFEntryRef entry = fixture.document.pfEntries().first();
    ASSERT_TRUE(fixture.waitUntilLaidOut(entry.get()));
    EXPECT_EQ(entry->name(), QStringLiteral("Local"));
    EXPECT_EQ(QUrl(entry->address()).toLocalFile(), path);
    EXPECT_TRUE(entry->bodyRootTable()->contentString_p().contains(QLatin1String("From the disk.")));
    EXPECT_EQ(entry->HTMLObject()->resourceDictionary().size(), 2);
}

TEST(PFBrowserStandIn, OnlyPagesABrowserShowsAreLoaded)
{
    StandInFixture fixture;
    // Without an entry to load for, an accepted address would add one, so an empty list shows that
    // each was turned away. The rows include an empty and a blank string.
    for (const char *text : {"javascript:alert(1)", "mailto:x@example.org", "data:text/html,x", "", "  "})
        fixture.browser->addURLForLoading(QString::fromLatin1(text), nullptr);
    EXPECT_TRUE(fixture.document.pfEntries().isEmpty());
    PFEntryRef entry = PFEntry::initWithHTMLObject(MQHTMLObject::initWithURLString(QStringLiteral("http://e.org/")));
    fixture.document.insertEntry(entry, nullptr);
    // Here the entry already exists, so the list cannot show a refusal; the number of running
    // captures does.
    fixture.browser->addURLForLoading(QStringLiteral("javascript:alert(1)"), entry.get());
    EXPECT_EQ(fixture.browser->numberOfPagesCurrentlyBeingCaptured(), 0);
    // An entry of another document (or of none) is not loaded for.
    PFEntryRef stranger = PFEntry::create();
    // The address is of a kind that loads, so what holds this load back is that the document does
    // not list the entry.
    fixture.browser->addURLForLoading(QStringLiteral("http://e.org/"), stranger.get());
    EXPECT_EQ(fixture.browser->numberOfPagesCurrentlyBeingCaptured(), 0);
}

TEST(PFBrowserStandIn, AFailedLoadSaysWhyAndRendersNothing)
{
    LoopbackHttpServer server;
    StandInFixture fixture;
    // The spy is connected before the address goes in, so a load that fails early cannot end
    // unnoticed.
    QSignalSpy finished(fixture.browser, &PFBrowserStandIn::pageLoadFinished);
    fixture.document.addURLsForExtraction({server.url(QStringLiteral("/missing.html"))});
    ASSERT_TRUE(finished.wait(20000));
    const PFEntryRef entry = fixture.document.pfEntries().first();
    // The signal's second argument carries the reason for the failure as text.
    EXPECT_FALSE(finished.first().at(1).toString().isEmpty());
    EXPECT_TRUE(entry->name().contains(QLatin1String("404"))) << qPrintable(entry->name());
    // The reason ends up in the entry's name, while no body table is made and the layout stays
    // empty.
    EXPECT_FALSE(entry->hasBodyTable());
    EXPECT_EQ(fixture.document.theLayout()->numberOfRootTables(), 0);
}

TEST(PFBrowserStandIn, StoppingDropsALoadAndTheQueueGoesOn)
{
    LoopbackHttpServer server;
    // A silent route takes the request but gives no answer, so this load stays open, and the queue
    // behind it waits, until the test stops it.
    LoopbackHttpServer::Route silent;
    silent.silent = true;
    server.routes.insert("/slow.html", silent);
    server.add("/next.html", "text/html", "<html><head><title>Next</title></head><body>next</body></html>");
    StandInFixture fixture;
    fixture.document.addURLsForExtraction({server.url(QStringLiteral("/slow.html")), server.url(QStringLiteral("/next.html")),
                                           server.url(QStringLiteral("/next.html"))});
    // Equal addresses are not merged: /next.html is given twice and gets two entries. With the
    // first address loading, the other two are what waits in the queue.
    ASSERT_EQ(fixture.document.pfEntries().size(), 3);
    EXPECT_EQ(fixture.browser->queuedURLStrings().size(), 2);
    // The hit proves that the request has reached the server, so the stop below ends a load under
    // way and not one still to be sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hits.value("/slow.html") == 1; }, 20000));
    EXPECT_TRUE(fixture.browser->canStopLoading());

    // Stopping by address ends that load alone. The two waiting pages must then load without
    // another call.
    fixture.browser->stopLoadingURL(server.url(QStringLiteral("/slow.html")));
    ASSERT_TRUE(fixture.waitUntilLaidOut(fixture.document.pfEntries().at(1).get()));
    ASSERT_TRUE(fixture.waitUntilLaidOut(fixture.document.pfEntries().at(2).get()));
    // The stopped entry is not removed; it keeps its place at index 0 and its unloaded status.
    EXPECT_EQ(fixture.document.pfEntries().at(0)->status(), PFEntry::StatusNotLoaded);
    EXPECT_EQ(fixture.document.pfEntries().at(1)->name(), QStringLiteral("Next"));

    // A stopped queue forgets what waited.
    fixture.document.addURLsForExtraction({server.url(QStringLiteral("/slow.html")), server.url(QStringLiteral("/next.html"))});
    // Without an address the stop covers the running load and the queue, and it takes effect
    // within the call: no events are processed before the check.
    fixture.browser->stopLoading();
    EXPECT_FALSE(fixture.browser->canStopLoading());
}

TEST(PFBrowserStandIn, TheBrowserStateReadIsWrittenBack)
{
    StandInFixture fixture;
    const QVariantMap state{{QStringLiteral("history"), QVariantList{QStringLiteral("a"), 2}},
                            {QStringLiteral("version"), 3}};
    fixture.browser->setBrowserState(state, nullptr);
    EXPECT_EQ(fixture.browser->browserStateUsingIndicator(nullptr), state);
}

TEST(PFBrowserStandIn, AReloadedPageRendersAgain)
{
    LoopbackHttpServer server;
    server.add("/p.html", "text/html", "<html><head><title>One</title></head><body>first</body></html>");
    StandInFixture fixture;
    fixture.document.addURLsForExtraction({server.url(QStringLiteral("/p.html"))});
    const PFEntryRef entry = fixture.document.pfEntries().first();
    ASSERT_TRUE(fixture.waitUntilLaidOut(entry.get()));
    // Adding the same path again replaces the earlier answer, so the reload receives the second
    // page.
    server.add("/p.html", "text/html", "<html><head><title>Two</title></head><body>second</body></html>");
    fixture.document.doReloadEntriesWithIndices({0});
    // The status has to change within the reload call. If it stayed laid out, the wait below would
    // succeed at once on the old rendering.
    EXPECT_NE(entry->status(), PFEntry::StatusLaidOut);
    ASSERT_TRUE(fixture.waitUntilLaidOut(entry.get()));
    EXPECT_EQ(entry->name(), QStringLiteral("Two"));
    EXPECT_TRUE(entry->bodyRootTable()->contentString_p().contains(QLatin1String("second")));
    // The new table takes the place of the old one; a count of two would mean that the first
    // rendering was left in the layout.
    EXPECT_EQ(fixture.document.theLayout()->numberOfRootTables(), 1);
}

TEST(PFBrowserStandIn, AFramesetPageRendersItsFrames)
{
    LoopbackHttpServer server;
    // The page has no body text of its own, so words found in its table can only have come from
    // the two frames.
    server.add("/set.html", "text/html",
               "<html><head><title>Frames</title></head><frameset cols=\"50%,50%\">"
               "<frame src=\"left.html\"><frame src=\"right.html\"></frameset></html>");
    server.add("/left.html", "text/html", "<html><body><p>Left frame words.</p></body></html>");
    server.add("/right.html", "text/html", "<html><body><p>Right frame words.</p></body></html>");
    StandInFixture fixture;
    fixture.document.addURLsForExtraction({server.url(QStringLiteral("/set.html"))});
    const PFEntryRef entry = fixture.document.pfEntries().first();
    ASSERT_TRUE(fixture.waitUntilLaidOut(entry.get()));
    const QString text = entry->bodyRootTable()->contentString_p();
    EXPECT_TRUE(text.contains(QLatin1String("Left frame words."))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QLatin1String("Right frame words."))) << qPrintable(text);
}

TEST(PFBrowserStandIn, ABrowsedTextRTFOrImageFileBecomesAFileEntry)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes a file and returns its address in fully encoded form: "letter 50%.rtf" ends up as
    // "letter%2050%25.rtf".
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return QUrl::fromLocalFile(dir.filePath(name)).toString(QUrl::FullyEncoded);
    };
    const QString text = write(QStringLiteral("notes.txt"), "Plain words.");
    const QString rtf = write(QStringLiteral("letter 50%.rtf"), "{\\rtf1\\ansi Styled {\\b words}.}");
    const QString image = write(QStringLiteral("picture.png"), pngBytes());
    const QString word = write(QStringLiteral("old.doc"), "\xd0\xcf\x11\xe0");
    StandInFixture fixture;
    for (const QString &url : {text, rtf, image})
        fixture.browser->doBrowseURLString(url);
    // There is no wait before these checks: the entries must be complete when the browse calls
    // return.
    ASSERT_EQ(fixture.document.pfEntries().size(), 3);
    QStringList texts;
    for (const PFEntryRef &entry : fixture.document.pfEntries()) {
        EXPECT_EQ(entry->sourceType(), PFEntry::SourceFile);
        EXPECT_EQ(entry->status(), PFEntry::StatusLaidOut);
        texts.append(entry->bodyRootTable()->contentString_p().trimmed());
    }
    EXPECT_EQ(texts.at(0), QStringLiteral("Plain words."));
    EXPECT_EQ(texts.at(1), QStringLiteral("Styled words."));
    // The entry is named after the file, with the escapes undone and the suffix removed.
    EXPECT_EQ(fixture.document.pfEntries().at(1)->name(), QStringLiteral("letter 50%"));
    EXPECT_EQ(fixture.browser->numberOfPagesCurrentlyBeingCaptured(), 0);

    // A word-processor document makes no entry and says why.
    fixture.browser->doBrowseURLString(word);
    EXPECT_EQ(fixture.document.pfEntries().size(), 3);
    QMessageBox *box = nullptr;
    // The message box does not block, since the browse call has returned while it is still open.
    // It is therefore looked up among the top-level windows by its object name, and a hidden one
    // is passed over.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("fileEntryUnreadable") && widget->isVisible())
            box = qobject_cast<QMessageBox *>(widget);
    }
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->informativeText().contains(QLatin1String("old.doc")));
    // An open box would stay on screen for the tests that follow in the same process.
    box->close();
}

/*
 * Checks when a document looks for stale entries and how the results reach its entries, its
 * browser and the links inspector. A stub browser writes down each request made of it, so the
 * tests compare whole logs and notice an extra request as well as a missing one. File entries are
 * checked against real files in a temporary directory, while page results come from a stub page,
 * either posted through the notification center or handed straight to the document. Changing the
 * current-document flag makes requests of its own, which is why the logs are cleared between a
 * set-up step and the call under test.
 */
#include "document/DocumentEntriesTestSupport.h"
#include "document/DocumentTableTestSupport.h"

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocument.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "document/PFLinksInspector.h"
#include "kit/notify/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// A browser that logs the checks the document asks of it.
class CheckingBrowser : public PFBrowserControllerInterface
{
public:
    // Requests in the order they arrived. Tests clear it just before the step they measure.
    QStringList log;
    void addURLForLoading(const QString &, PFEntry *) override {}
    void detach() override {}
    void checkFreshnessOfAllOldPages(PFDocument *) override { log << QStringLiteral("old pages"); }
    void checkFreshnessOfAutoCapturePagesOnly(PFDocument *) override { log << QStringLiteral("auto-capture pages"); }
    void cancelNonAutoCaptureChecks() override { log << QStringLiteral("cancel"); }
    void doCheckFreshnessOfSelectedEntries(PFDocument *) override { log << QStringLiteral("selected pages"); }
    void tabActivated() override { log << QStringLiteral("browser tab"); }
    // Reads the page without a null test, so the document must not pass a null page on. A missing
    // "why" gives an empty string, and the logged line then ends in a space.
    void changedPageFreshness(const PFBrowserPageInterface *page, const QVariantMap &info) override
    {
        log << QStringLiteral("changed ") + page->URL().toString() + QLatin1Char(' ') + info.value("why").toString();
    }
};

// A page whose check ended with a freshness.
class CheckedPage : public PFBrowserPageInterface
{
public:
    CheckedPage(const QString &url, const QDateTime &date, int freshness)
        : mURL(url), mDate(date), mFreshness(freshness)
    {
    }
    QUrl URL() const override { return mURL; }
    QString title() const override { return mURL.toString(); }
    int freshness() const override { return mFreshness; }
    QDateTime objectCreationDate() const override { return mDate; }
    // Gives no HTML object, so the tests with this page cover the freshness update alone.
    std::shared_ptr<MQHTMLObject> HTMLCreateIfNecessary() override { return nullptr; }

private:
    QUrl mURL;
    QDateTime mDate;
    int mFreshness;
};

// A document with the logging browser and a private directory for its files. The directory and its
// files are deleted when the fixture goes out of scope.
struct FreshnessFixture
{
    PFDocument document;
    CheckingBrowser *browser = nullptr;
    QTemporaryDir dir;

    FreshnessFixture()
    {
        auto checking = std::make_unique<CheckingBrowser>();
        // The plain pointer has to be taken before the move, which empties the unique_ptr. The
        // document owns the browser from then on, so this pointer is good only as long as the
        // document keeps it.
        browser = checking.get();
        document.setBrowser(std::move(checking));
    }

    // A file entry read from a new file of the name.
    PFEntry *addFile(const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("text of " + name.toUtf8());
        file.close();
        const PFEntryRef entry = document.createEntryFromFilePath(path);
        // Null when no entry could be made from the path, so callers assert the result before
        // using it.
        return entry ? document.insertEntry(entry, nullptr) : nullptr;
    }
    void touch(const QString &name, int secondsLater)
    {
        QFile file(dir.filePath(name));
        // ReadWrite keeps the text already there, whereas WriteOnly alone would truncate the file.
        // The file must be open for setFileTime to work.
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTime().addSecs(secondsLater), QFileDevice::FileModificationTime);
    }
};

} // namespace

TEST(PFDocumentFreshness, TheCurrentDocumentChecksFilesAndDuePagesOthersOnlyAutoCapturePages)
{
    FreshnessFixture fixture;
    PFEntry *kept = fixture.addFile(QStringLiteral("kept.txt"));
    PFEntry *edited = fixture.addFile(QStringLiteral("edited.txt"));
    PFEntry *gone = fixture.addFile(QStringLiteral("gone.txt"));
    ASSERT_TRUE(kept && edited && gone);
    ASSERT_EQ(edited->freshness(), PFEntry::FreshnessUnchanged);
    // A full minute ahead keeps the new date apart from the recorded one even where file times are
    // coarse.
    fixture.touch(QStringLiteral("edited.txt"), 60);
    QFile::remove(fixture.dir.filePath(QStringLiteral("gone.txt")));

    // In the background the files wait; only pages set for automatic
    // capture are checked.
    fixture.document.setIsCurrentDocument(false);
    // Drops whatever the switch to the background logged, so the next comparison sees the explicit
    // check alone.
    fixture.browser->log.clear();
    fixture.document.checkFreshnessOfAllEntries();
    EXPECT_EQ(fixture.browser->log, QStringList{"auto-capture pages"});
    EXPECT_EQ(edited->freshness(), PFEntry::FreshnessUnchanged);

    fixture.document.setIsCurrentDocument(true);
    fixture.browser->log.clear();
    fixture.document.checkFreshnessOfAllEntries();
    EXPECT_EQ(fixture.browser->log, QStringList{"old pages"});
    EXPECT_EQ(kept->freshness(), PFEntry::FreshnessUnchanged);
    EXPECT_EQ(edited->freshness(), PFEntry::FreshnessChanged);
    // A file that can't be found ends as unknown, not as changed.
    EXPECT_EQ(gone->freshness(), PFEntry::FreshnessUnknown);

    // Found changed, a file is not looked at again until it is reloaded:
    // putting its date back changes nothing.
    fixture.touch(QStringLiteral("edited.txt"), 0);
    QFile file(fixture.dir.filePath(QStringLiteral("edited.txt")));
    file.open(QIODevice::ReadWrite);
    file.setFileTime(edited->sourceLastModifiedDate(), QFileDevice::FileModificationTime);
    file.close();
    fixture.document.checkFreshnessOfAllEntries();
    // The file's date matches the entry's recorded one again, so a new comparison would have found
    // it unchanged. That it still reads changed shows the file was skipped.
    EXPECT_EQ(edited->freshness(), PFEntry::FreshnessChanged);
    EXPECT_EQ(kept->freshness(), PFEntry::FreshnessUnchanged);
}

TEST(PFDocumentFreshness, BecomingCurrentChecksAtOnceLeavingCancelsTheOrdinaryChecks)
{
    doctable::DocumentFixture window;
    auto checking = std::make_unique<CheckingBrowser>();
    CheckingBrowser *browser = checking.get();
    window.document->setBrowser(std::move(checking));
    QTimer *timer = window.document->checkFreshnessTimer();
    ASSERT_TRUE(timer);
    // In milliseconds, so a check every 20 seconds.
    EXPECT_EQ(timer->interval(), 20000);
    EXPECT_TRUE(timer->isActive());
    // The window set-up makes the document current.
    EXPECT_TRUE(window.document->isCurrentDocument());

    // Each row: the current-document flag sent, and what the browser is
    // asked as a result.
    const struct
    {
        bool current;
        QStringList asked;
    } rows[] = {
        {false, {"cancel"}},
        {false, {}},
        {true, {"old pages"}}, // the editor's own tab activation, then the timer at once
        {true, {}},            // no change of the current document: nothing
        {false, {"cancel"}},
    };
    for (const auto &row : rows) {
        browser->log.clear();
        window.document->setIsCurrentDocument(row.current);
        EXPECT_EQ(browser->log, row.asked) << row.current;
        EXPECT_EQ(window.document->isCurrentDocument(), row.current);
    }

    // The timer's firing, as the clock would drive it.
    browser->log.clear();
    // Invoking the signal by name runs the connected check at once, without waiting out the
    // interval.
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_EQ(browser->log, QStringList{"auto-capture pages"});
    window.document->setIsCurrentDocument(true);
    browser->log.clear();
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_EQ(browser->log, QStringList{"old pages"});

    // The menu's check asks the browser only in its tab.
    browser->log.clear();
    window.document->doCheckFreshnessOfSelectedEntries();
    EXPECT_TRUE(browser->log.isEmpty());
    EXPECT_FALSE(window.document->canCheckFreshness());
    window.window->selectTabWithIdentifier(QStringLiteral("browser"));
    // Selecting the tab may itself reach the browser, so the log is emptied before the menu's
    // check is measured.
    browser->log.clear();
    window.document->doCheckFreshnessOfSelectedEntries();
    EXPECT_EQ(browser->log, QStringList{"selected pages"});

    // Becoming current in the browser tab hands the tab to the browser.
    window.document->setIsCurrentDocument(false);
    // Removes the "cancel" logged on leaving.
    browser->log.clear();
    window.document->setIsCurrentDocument(true);
    // The parentheses keep the macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ(browser->log, (QStringList{"browser tab", "old pages"}));

    // Once closed, no check runs.
    window.document->close();
    browser->log.clear();
    // The document is still current here, so without the close this call would log "old pages".
    window.document->checkFreshnessOfAllEntries();
    EXPECT_TRUE(browser->log.isEmpty());
}

TEST(PFDocumentFreshness, APagesCheckReachesOnlyTheEntriesOfThatCapture)
{
    EntriesFixture fixture;
    auto checking = std::make_unique<CheckingBrowser>();
    CheckingBrowser *browser = checking.get();
    fixture.document.setBrowser(std::move(checking));
    // Subscribes the document, so that the notification posted below reaches it.
    fixture.document.observeFreshnessNotifications();

    const QDateTime older(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    const QDateTime newer(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    // The entries differ from each other in one part at a time: the first two share a URL but not
    // a date, the first and third share a date but not a URL. An update matching on only one of
    // the two would therefore touch a wrong entry.
    PFEntry *first = fixture.add(QStringLiteral("page"));
    first->setObjectCreationDate(older);
    PFEntry *second = fixture.add(QStringLiteral("page"));
    second->setObjectCreationDate(newer);
    PFEntry *elsewhere = fixture.add(QStringLiteral("other"));
    elsewhere->setObjectCreationDate(older);
    for (PFEntry *entry : {first, second, elsewhere})
        entry->setFreshness(PFEntry::FreshnessUnchanged);

    const CheckedPage page(QStringLiteral("http://example.org/page"), older, PFEntry::FreshnessChanged);
    kit::NotificationCenter::defaultCenter().postNotification(PFObjectFreshnessChangedNotification, &page,
                                                              {{QStringLiteral("why"), QStringLiteral("age")}});
    EXPECT_EQ(browser->log, QStringList{"changed http://example.org/page age"});
    EXPECT_EQ(first->freshness(), PFEntry::FreshnessChanged);
    EXPECT_EQ(second->freshness(), PFEntry::FreshnessUnchanged);
    EXPECT_EQ(elsewhere->freshness(), PFEntry::FreshnessUnchanged);

    // A capture this document does not hold (another document's) changes
    // nothing here; the browser still hears of it.
    const CheckedPage stranger(QStringLiteral("http://example.org/page"), newer.addSecs(1), PFEntry::FreshnessUnknown);
    fixture.document.pageFreshnessChanged(&stranger, {});
    EXPECT_EQ(second->freshness(), PFEntry::FreshnessUnchanged);
    // One line from the posted notification and one from the direct call.
    EXPECT_EQ(browser->log.size(), 2);
    // A null page is dropped before the browser is told, so the count stays at two.
    fixture.document.pageFreshnessChanged(nullptr, {});
    EXPECT_EQ(browser->log.size(), 2);
}

TEST(PFDocumentFreshness, ASuggestionsChangeEmptiesTheInspectorsSuggestionsOnlyWhileItShowsTheDocument)
{
    PFLinksSource links; // the application's shared source
    FreshnessFixture fixture;
    fixture.document.observeFreshnessNotifications();
    PFDocument other;
    const QVariantList suggestions{QVariantMap{{QStringLiteral("Title"), QStringLiteral("Related")},
                                               {QStringLiteral("Url"), QStringLiteral("http://s.example/")}}};
    // Each row: who shows in the inspector, and whether its suggestions
    // (the eighth category) are left.
    const struct
    {
        const char *what;
        // Held as a bare address, so a row can name a document, a browser or nobody.
        const void *owner;
        bool kept;
    } rows[] = {
        {"this document", &fixture.document, false},
        {"its browser", fixture.browser, false},
        {"another document", &other, true},
        {"nobody", nullptr, true},
    };
    for (const auto &row : rows) {
        links.setOwner(row.owner);
        // Filled again for each row, because an earlier row may have emptied it.
        links.setSuggestionsArray(suggestions);
        // Without eight categories to begin with, a count of seven afterwards would prove nothing.
        ASSERT_EQ(links.numberOfCategories(), 8) << row.what;
        // Whoever posts it.
        kit::NotificationCenter::defaultCenter().postNotification(PFSuggestionsChangedNotification, &other);
        // The sender is the other document in every row, yet the first two rows drop from 8 to 7
        // and the last two stay at 8. The outcome follows from who owns the inspector, not from
        // who posted.
        EXPECT_EQ(links.numberOfCategories(), row.kept ? 8 : 7) << row.what;
    }
}

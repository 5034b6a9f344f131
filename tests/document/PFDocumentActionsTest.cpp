// The document's commands that exist in both tabs, sent to the browser or
// to the entries by the tab shown; addresses in menus; the name a selected
// text gives an entry; and the pages the document hands the links
// inspector.

#include "DocumentEntriesTestSupport.h"

#include "document/PFApplicationServices.h"
#include "document/PFDocumentWindow.h"
#include "document/PFLinksInspector.h"
#include "document/PFMenuTable.h"
#include "document/PFThumbnailStrip.h"
#include "kit/defaults/UserDefaults.h"
#include "kit/notify/NotificationCenter.h"
#include "kit/strings/LocalizedStrings.h"
#include "kit/undo/UndoManager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

// A browser with a view that records the commands it is sent.
class CommandBrowser : public PFBrowserControllerInterface
{
public:
    // Names of the received commands in order of arrival. Tests clear it between steps, so an
    // equality check also proves that nothing else was sent.
    QStringList calls;
    QStringList loads;
    // Grows by whole lists, so its size counts addresses over all batches and not the number of
    // capture calls.
    QStringList captures;
    // The window takes the view; one it never took goes with the browser.
    QPointer<QWidget> view = new QWidget;
    // A view that was given a parent is left to that parent, since deleting it here as well would
    // free it twice. The QPointer turns null when the view is destroyed first, so neither order of
    // teardown touches a dead widget.
    ~CommandBrowser() override
    {
        if (view && !view->parent())
            delete view;
    }

    void addURLForLoading(const QString &url, PFEntry *) override { loads.append(url); }
    void backgroundCaptureURLStringArray(const QStringList &urls, PFEntry *) override { captures += urls; }
    void detach() override {}
    QWidget *browserView() const override { return view; }
    void deleteSelectedHistory() override { calls << QStringLiteral("deleteSelectedHistory"); }
    void stopLoading() override { calls << QStringLiteral("stopLoading"); }
    void reload() override { calls << QStringLiteral("reload"); }
    void renameCurrentPageAsSelectedText() override { calls << QStringLiteral("rename"); }
    void markSelectedPagesAsReadOrUnread() override { calls << QStringLiteral("mark"); }
    void doMarkCurrentPageForSnapBack() override { calls << QStringLiteral("markSnapBack"); }
    void doSnapBack() override { calls << QStringLiteral("snapBack"); }
    bool focusInternetSearchField() override
    {
        calls << QStringLiteral("searchField");
        return true;
    }
};

// Owns a document with its window on screen and a recording browser inside. The document owns the
// browser; the raw pointer only lets a test read the recordings, and is valid for as long as the
// document keeps that browser.
struct WindowFixture
{
    std::unique_ptr<PFDocument> document = std::make_unique<PFDocument>();
    CommandBrowser *browser = nullptr;

    WindowFixture()
    {
        // A toolbar layout kept in the user defaults by an earlier run or test would carry over
        // into this window, so the key is dropped before the window is built.
        kit::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("pf_toolbar"));
        auto owned = std::make_unique<CommandBrowser>();
        // The raw pointer has to be taken before the move, because the unique_ptr is null
        // afterwards.
        browser = owned.get();
        document->setBrowser(std::move(owned));
        document->makeWindowControllers();
        document->theWindow()->show();
    }
    // The window is deleted while the document still exists: the document member is destroyed only
    // after this body has run, so anything the window asks of its document during teardown still
    // has an answer.
    ~WindowFixture()
    {
        document->close();
        delete document->theWindow();
    }
    PFEntry *add(const QString &name)
    {
        PFEntryRef entry = PFEntry::create();
        entry->setHTMLObject(MQHTMLObject::initWithURLString(QStringLiteral("http://example.org/") + name));
        entry->setSourceType(PFEntry::SourceWebPage);
        entry->setName(name);
        entry->setAddress(QStringLiteral("http://example.org/") + name);
        PFEntry *inserted = document->insertEntry(entry, nullptr);
        document->entryNeedsDisplay(nullptr);
        return inserted;
    }
};

// An item of a bookmarks menu as the menu's filler makes one.
QAction *bookmark(QMenu *menu, const QString &address)
{
    QAction *item = menu->addAction(address);
    // The command name and the address travel as dynamic properties of the action. Tests pass the
    // action itself to the document, so the address must be on it before the call; an action
    // without it counts as having no address.
    item->setProperty("pfCommand", QByteArrayLiteral("goToURLInMenuItem"));
    item->setProperty("pfRepresentedObject", address);
    return item;
}

} // namespace

// Runs each command twice, once per tab, and compares what reached the browser. A command added to
// the table needs the exact string that CommandBrowser records for it.
TEST(DocumentActionsTest, CommandsGoToTheBrowserInItsTabAndToTheEntriesInTheEditor)
{
    WindowFixture fixture;
    PFDocument &document = *fixture.document;
    using Command = void (PFDocument::*)(QObject *);
    struct Row
    {
        Command command;
        const char *browserCall;
    };
    const QList<Row> rows{
        {&PFDocument::doDeleteItems, "deleteSelectedHistory"},
        {&PFDocument::doStopLoading, "stopLoading"},
        {&PFDocument::doReloadItems, "reload"},
        {&PFDocument::doRenameAsSelectedText, "rename"},
        {&PFDocument::doMarkAsReadOrUnread, "mark"},
        {&PFDocument::doMarkCurrentPageForSnapBack, "markSnapBack"},
        {&PFDocument::doSnapBack, "snapBack"},
    };
    for (const Row &row : rows) {
        // Each row sets its own tab, because the row before ends in the editor, or in the browser
        // if it was snap back.
        document.browserActivate(nullptr);
        ASSERT_TRUE(document.browserTabActive());
        // Cleared after the switch of tabs, so that only calls made by the command itself are
        // compared.
        fixture.browser->calls.clear();
        (document.*row.command)(nullptr);
        EXPECT_EQ(fixture.browser->calls, QStringList{QString::fromLatin1(row.browserCall)});
        // In the editor only snap back reaches the browser (and shows it).
        document.editorActivate(nullptr);
        fixture.browser->calls.clear();
        (document.*row.command)(nullptr);
        const bool snapBack = row.command == &PFDocument::doSnapBack;
        // Both checks turn on the same flag. For reload the flag is false, so the list must be
        // empty and the editor still shown; for snap back it is true, so a call must have arrived
        // and the browser's tab must be in front.
        EXPECT_EQ(fixture.browser->calls.isEmpty(), !snapBack) << row.browserCall;
        EXPECT_EQ(document.browserTabActive(), snapBack) << row.browserCall;
    }

    // The search field: the browser's tab comes to the front first.
    document.editorActivate(nullptr);
    fixture.browser->calls.clear();
    document.targetInternetSearchField(nullptr);
    EXPECT_TRUE(document.browserTabActive());
    EXPECT_EQ(fixture.browser->calls, QStringList{QStringLiteral("searchField")});
}

TEST(DocumentActionsTest, ReloadWithAltReloadsAtOnceAndEmptiesTheUndoStack)
{
    WindowFixture fixture;
    PFDocument &document = *fixture.document;
    PFEntry *entry = fixture.add(QStringLiteral("page"));
    document.editorActivate(nullptr);
    // The rename is there to put something on the undo stack, so that its emptying can be seen
    // further down.
    document.renameEntry(entry, QStringLiteral("renamed"));
    ASSERT_TRUE(document.undoManager()->canUndo());
    // Looks the box up by object name at each call instead of keeping a pointer, so the same
    // lambda can show that no box exists after the first reload and that one does after the
    // second.
    const auto question = [&] { return document.theWindow()->findChild<QMessageBox *>(QStringLiteral("reloadQuestion")); };
    document.setSelectedEntryIndices({0});
    document.doReloadItemsWithModifiers(Qt::AltModifier);
    EXPECT_EQ(question(), nullptr);
    EXPECT_FALSE(document.undoManager()->canUndo());
    // Without Alt the user is asked first.
    document.doReloadItemsWithModifiers(Qt::NoModifier);
    QMessageBox *box = question();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    // Answers the question with a refusal, so the box is not left open when the fixture closes the
    // document.
    box->reject();
}

// Line breaks and runs of spaces shrink to one space and both ends are trimmed. In "one\n\ntwo"
// the two breaks together give a single space, while a tab inside the text is kept as it is. Text
// of spaces alone gives an empty name.
TEST(DocumentActionsTest, ASelectedTextNamesAnEntryOnOneLine)
{
    struct Row
    {
        const char *selected;
        const char *name;
    };
    const QList<Row> rows{
        {"  A title\nsplit over   two lines \n", "A title split over two lines"},
        {"one\n\ntwo", "one two"},
        {"tabs\tstay", "tabs\tstay"},
        {"    ", ""},
    };
    for (const Row &row : rows)
        EXPECT_EQ(PFDocument::entryNameFromSelectedText(QString::fromUtf8(row.selected)), QString::fromUtf8(row.name))
            << row.selected;
}

TEST(DocumentActionsTest, MenuAddressesAreBrowsedOnceAndOnlyWhenBrowsable)
{
    WindowFixture fixture;
    PFDocument &document = *fixture.document;
    QMenu menu;
    QAction *first = bookmark(&menu, QStringLiteral("http://a.org/"));
    QMenu *folder = menu.addMenu(QStringLiteral("folder"));
    bookmark(folder, QStringLiteral("http://b.org/"));
    bookmark(folder, QStringLiteral("http://a.org/"));
    QMenu *empty = menu.addMenu(QStringLiteral("empty"));
    Q_UNUSED(empty);
    QAction *script = bookmark(&menu, QStringLiteral("javascript:alert(1)"));
    menu.addAction(QStringLiteral("no address"));

    // The walk starts from the menu that holds the given item and enters submenus where they
    // stand, so b.org comes between the top level's items. This list is still raw: the second
    // a.org and the script address are in it, while the empty folder and the item without an
    // address add nothing.
    EXPECT_EQ(PFDocument::allURLsInSiblingMenuItems(first),
              (QStringList{QStringLiteral("http://a.org/"), QStringLiteral("http://b.org/"), QStringLiteral("http://a.org/"),
                           QStringLiteral("javascript:alert(1)")}));
    document.gotoAllURLsInSubMenus(first);
    // From the four collected addresses the repeated a.org and the javascript one are dropped,
    // which leaves two for the capture.
    EXPECT_EQ(fixture.browser->captures, (QStringList{QStringLiteral("http://a.org/"), QStringLiteral("http://b.org/")}));

    document.goToURLInMenuItem(first);
    EXPECT_EQ(fixture.browser->loads, QStringList{QStringLiteral("http://a.org/")});
    document.goToURLInMenuItem(script);
    // Still one load: the script address was refused without reaching the browser.
    EXPECT_EQ(fixture.browser->loads.size(), 1);

    // One browsable address in a folder: browsed, not captured.
    QMenu single;
    // Two items share one address, so the count that decides between browsing and capturing must
    // be taken after duplicates are removed: two items, one address, one load.
    QAction *only = bookmark(&single, QStringLiteral("https://c.org/"));
    bookmark(&single, QStringLiteral("https://c.org/"));
    document.gotoAllURLsInSubMenus(only);
    EXPECT_EQ(fixture.browser->loads.last(), QStringLiteral("https://c.org/"));
    EXPECT_EQ(fixture.browser->captures.size(), 2);
}

TEST(DocumentActionsTest, TheEntriesPagesGoToTheLinksInspectorOfTheirOwner)
{
    // Declared before the fixture and therefore destroyed after it, so the source is still there
    // while the document closes. The test never hands it to the document, which finds it by
    // itself.
    PFLinksSource source;
    EntriesFixture fixture;
    fixture.add(QStringLiteral("a"));
    fixture.add(QStringLiteral("empty"), PFEntry::SourceNone);
    fixture.add(QStringLiteral("c"));
    PFDocument &document = fixture.document;

    // Only the address of this variable matters; it stands for an owner that is not the document.
    int otherOwner = 0;
    source.setOwner(&otherOwner);
    // Without force the document leaves a source that belongs to someone else untouched; with
    // force it takes the ownership and fills in its pages.
    document.putEntriesInLinksViewForced(false);
    EXPECT_EQ(source.owner(), &otherOwner);
    EXPECT_TRUE(source.HTMLObjects().isEmpty());

    document.putEntriesInLinksViewForced(true);
    EXPECT_EQ(source.owner(), &document);
    // Three entries give two pages, since the one made with SourceNone is left out. Page indices
    // therefore differ from entry indices: entry 2 is page 1, which the rows below rely on.
    ASSERT_EQ(source.HTMLObjects().size(), 2);
    EXPECT_EQ(source.HTMLObjects().at(1), document.pfEntries().at(2)->HTMLObject());

    struct Row
    {
        QList<int> selected;
        int index;
    };
    // An index exists only for a single selected entry that has a page. Entry 1 has none, and the
    // selection of 0 and 2 is ambiguous, so both give NotFound.
    for (const Row &row : {Row{{2}, 1}, Row{{0}, 0}, Row{{1}, PFLinksSource::NotFound}, Row{{0, 2}, PFLinksSource::NotFound}}) {
        document.setSelectedEntryIndices(row.selected);
        document.setLinksViewIndexToSelection();
        EXPECT_EQ(source.currentIndex(), row.index) << row.selected.size();
    }

    // Another owner's inspector is not moved by the selection.
    source.setOwner(&otherOwner);
    // Entry 2 would map to page 1, so a current index that stays 0 shows that the selection was
    // ignored.
    source.setCurrentIndex(0);
    document.setSelectedEntryIndices({2});
    document.setLinksViewIndexToSelection();
    EXPECT_EQ(source.currentIndex(), 0);

    // Closing the document empties the inspector whoever owned it.
    document.close();
    EXPECT_EQ(source.owner(), nullptr);
    EXPECT_TRUE(source.HTMLObjects().isEmpty());
}

TEST(DocumentActionsTest, TheMarkItemSaysWhatItWillDoForTheCurrentDocument)
{
    WindowFixture fixture;
    struct UnreadBrowser : CommandBrowser
    {
        bool unviewed = false;
        bool hasSomethingUnviewedSelected() const override { return unviewed; }
    };
    // This browser takes the place of the fixture's own, so fixture.browser must not be used from
    // here on and the test keeps a pointer of its own.
    auto owned = std::make_unique<UnreadBrowser>();
    UnreadBrowser *browser = owned.get();
    fixture.document->setBrowser(std::move(owned));
    QAction *item = fixture.document->theWindow()->menuActionForTag(PFMenuTag::MarkAsReadUnread);
    ASSERT_NE(item, nullptr);
    for (bool unviewed : {true, false}) {
        browser->unviewed = unviewed;
        // Setting the flag announces nothing, so the notification is what makes the item read the
        // browser again; it has to come after the flag is set.
        kit::NotificationCenter::defaultCenter().postNotification(
            QStringLiteral("PFBrowserUnreadSelectionChangedNotification"), nullptr);
        EXPECT_EQ(item->text(), kit::localizedString(unviewed ? QStringLiteral("EntriesMarkAsRead")
                                                              : QStringLiteral("EntriesMarkAsUnread")));
    }
}

TEST(DocumentActionsTest, DeletingEntriesRebuildsTheThumbnailsAtOnce)
{
    WindowFixture fixture;
    PFDocument &document = *fixture.document;
    document.editorActivate(nullptr);
    for (const char *name : {"first", "second"}) {
        PFEntry *entry = fixture.add(QString::fromLatin1(name));
        // Forces a page break before each entry, so that two short entries fill at least two pages
        // and deleting one must lower the page count.
        entry->setStartsOnNewPage(true);
        entry->setBodyTableObject(EntriesFixture::tableOfText(QString::fromLatin1(name)));
        entry->tidyUpAfterRendering();
    }
    // Pages must be laid out before the thumbnails, because the strip holds one view per page.
    document.theLayout()->relayOutRootTablesNeedingDisplay();
    document.layoutThumbnails();
    PFThumbnailController *strip = document.thumbController();
    ASSERT_NE(strip, nullptr);
    const int before = int(strip->thumbViews().size());
    ASSERT_EQ(before, document.theLayout()->numberOfPages());
    ASSERT_GE(before, 2);
    document.setSelectedEntryIndices({1});
    document.doDeleteItems(nullptr);
    // No layout or thumbnail call stands between the deletion and this check, so doDeleteItems has
    // to bring both up to date before it returns.
    EXPECT_EQ(int(strip->thumbViews().size()), document.theLayout()->numberOfPages());
    EXPECT_LT(int(strip->thumbViews().size()), before);
}

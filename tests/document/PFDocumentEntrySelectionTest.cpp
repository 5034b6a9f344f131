/*
 * Exercises how a document keeps its selection of entries and what the commands on that selection
 * do: count, stop, reload, and follow links. Each test builds its own EntriesFixture, adds entries
 * in a known order and compares row numbers, so the order of the add calls fixes the expected
 * indices. Where an entry has to be in the layout, the test passes it through the fixture's render
 * or sets its table by hand. The fixture's browser records stops, loads and visits in lists, which
 * the tests compare afterwards.
 */
#include "document/DocumentEntriesTestSupport.h"

#include "document/PFRenderQueue.h"
#include "kit/strings/LocalizedStrings.h"
#include "kit/undo/UndoManager.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// A page the entry has begun loading (its status becomes "loading").
class LoadingPage : public PFBrowserPageInterface
{
public:
    QUrl URL() const override { return QUrl(QStringLiteral("http://example.org/loading")); }
    QString title() const override { return QStringLiteral("loading"); }
    QDateTime objectCreationDate() const override { return QDateTime::currentDateTime(); }
    std::shared_ptr<MQHTMLObject> HTMLCreateIfNecessary() override
    {
        return MQHTMLObject::initWithURLString(QStringLiteral("http://example.org/loading"));
    }
};

// Searches the top-level widgets, because the tests get no pointer to the box from the call that
// opens it. Boxes that are closed but not yet deleted are passed over by the visibility check.
// Returns null when no question is up.
QMessageBox *shownQuestion()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

TEST(PFDocumentEntrySelection, SelectingByIndexAndByEntry)
{
    EntriesFixture fixture;
    for (const char *name : {"A", "B", "C", "D"})
        fixture.add(QString::fromLatin1(name), PFEntry::SourceFile);
    PFDocument &document = fixture.document;
    // Given out of order, the indices come back ascending: {3, 1} reads as {1, 3}.
    document.setSelectedEntryIndices({3, 1});
    EXPECT_EQ(document.selectedEntryIndices(), (QList<int>{1, 3}));
    EXPECT_EQ(document.numberOfSelectedEntries(), 2);
    document.addSelectedEntryIndex(0);
    // Row 1 is selected already, so adding it again leaves a single mention of it.
    document.addSelectedEntryIndex(1);
    EXPECT_EQ(document.selectedEntryIndices(), (QList<int>{0, 1, 3}));
    document.deselectEntryIndex(1);
    // Row 2 is not selected at this point, and deselecting it changes nothing: {0, 1, 3} loses
    // only row 1.
    document.deselectEntryIndex(2);
    EXPECT_EQ(document.selectedEntryIndices(), (QList<int>{0, 3}));
    // Setting replaces the old selection, while the add calls above extended it.
    document.setSelectedEntry(document.pfEntries().at(2).get());
    EXPECT_EQ(document.selectedEntryIndices(), (QList<int>{2}));
    // An entry the document does not hold. Passed alone, it neither joins the selection nor clears
    // it, so {2} stays.
    PFEntryRef stranger = PFEntry::create();
    document.setSelectedEntry(stranger.get());
    document.addSelectedEntry(stranger.get());
    EXPECT_EQ(document.selectedEntryIndices(), (QList<int>{2}));
    // In a mixed list the unknown entry is dropped and the rest still replaces the selection,
    // which leaves rows 0 and 3.
    document.setSelectedEntries({document.pfEntries().at(0), stranger, document.pfEntries().at(3)});
    EXPECT_EQ(document.selectedEntries(), (QList<PFEntryRef>{document.pfEntries().at(0), document.pfEntries().at(3)}));
    document.selectAllEntries();
    EXPECT_EQ(document.numberOfSelectedEntries(), 4);
    // An empty array clears the selection.
    document.setSelectedEntryIndices({});
    EXPECT_TRUE(document.selectedEntryIndices().isEmpty());
}

TEST(PFDocumentEntrySelection, ReloadableAndLoadingCounts)
{
    EntriesFixture fixture;
    PFDocument &document = fixture.document;
    // Two rendered web pages, one loading web page, one empty entry.
    for (const char *name : {"a", "b", "c"})
        fixture.add(QString::fromLatin1(name));
    fixture.add(QStringLiteral("empty"), PFEntry::SourceNone);
    // Giving "a" and "b" a body table makes them reloadable. "c" has none and counts as loading,
    // and the entry without a source falls in neither count: 2 and 1 out of four selected.
    for (int i : {0, 1}) {
        PFEntry *entry = document.pfEntries().at(i).get();
        entry->setBodyTableObject(EntriesFixture::tableOfText(entry->name()));
    }
    document.selectAllEntries();
    EXPECT_EQ(document.numberOfSelectedReloadableEntries(), 2);
    EXPECT_EQ(document.numberOfSelectedLoadingEntries(), 1);
    // Counted once: a change of the entries is not seen until the counts are
    // dropped, which a selection change does.
    document.pfEntries().at(2)->setBodyTableObject(EntriesFixture::tableOfText(QStringLiteral("c")));
    // Still 1, although "c" has its table by now, because the number comes from the earlier count.
    EXPECT_EQ(document.numberOfSelectedLoadingEntries(), 1);
    // The same four rows are selected again, yet setting them is enough to drop the counts. The
    // new count finds three entries with tables and none loading.
    document.setSelectedEntryIndices({0, 1, 2, 3});
    EXPECT_EQ(document.numberOfSelectedReloadableEntries(), 3);
    EXPECT_EQ(document.numberOfSelectedLoadingEntries(), 0);
}

// Stopping tells the browser about both unfinished entries but takes only the waiting one out of
// the list. The finished entry is neither stopped nor removed.
TEST(PFDocumentEntrySelection, StoppingRemovesWaitingEntriesAndKeepsLoadingOnes)
{
    EntriesFixture fixture;
    PFDocument &document = fixture.document;
    ASSERT_NE(document.undoManager(), nullptr);
    PFEntry *waiting = fixture.add(QStringLiteral("waiting"));
    PFEntry *loading = fixture.add(QStringLiteral("loading"));
    LoadingPage page;
    loading->associateWithBrowserPage(page);
    ASSERT_EQ(loading->status(), PFEntry::StatusLoading);
    fixture.render(fixture.add(QStringLiteral("done"), PFEntry::SourceFile));
    // Closes the undo group that holds the additions. Otherwise the undo further down could take
    // back the additions along with the removal.
    document.undoManager()->endEventGroup();

    document.selectAllEntries();
    document.stopSelectedEntriesLoading();
    document.undoManager()->endEventGroup();
    EXPECT_EQ(fixture.browser->stopped,
              (QStringList{QStringLiteral("http://example.org/waiting"), loading->address()}));
    EXPECT_EQ(fixture.entryNames(), (QStringList{loading->name(), QStringLiteral("done")}));
    // The pointer is compared, so undo has to bring back the very same entry, at its old first
    // row.
    document.undoManager()->undo();
    EXPECT_EQ(document.pfEntries().first().get(), waiting);

    document.setSelectedEntryIndices({});
    // Empties the record first, so the check below sees only what a stop without a selection does.
    fixture.browser->stopped.clear();
    document.stopSelectedEntriesLoading();
    EXPECT_TRUE(fixture.browser->stopped.isEmpty());
}

TEST(PFDocumentEntrySelection, TheReloadQuestionNamesWhatWillBeLost)
{
    const struct
    {
        int selected;
        bool oneEdited;
        const char *title;
        const char *message;
    } rows[] = {
        {1, false, "ReloadSingleTitle", "ReloadUneditedMessage"},
        {3, false, "ReloadMultipleTitle", "ReloadUneditedMessage"},
        {1, true, "ReloadEditedSingleTitle", "ReloadEditedSingleMessage"},
        {3, true, "ReloadEditedMultipleTitle", "ReloadEditedMultipleMessage"},
    };
    for (const auto &row : rows) {
        EntriesFixture fixture;
        for (int i = 0; i < row.selected; ++i)
            fixture.render(fixture.add(QString::number(i), PFEntry::SourceFile));
        // Half of the count picks the row: 1 / 2 is 0, the only entry, and 3 / 2 is 1, the middle
        // one. One edited entry among three is enough to change both title and message.
        if (row.oneEdited)
            fixture.document.pfEntries().at(row.selected / 2)->setHasBeenEdited(true);
        fixture.document.selectAllEntries();
        fixture.document.askShouldReloadSelectedEntries();
        QMessageBox *box = shownQuestion();
        ASSERT_NE(box, nullptr) << row.title;
        EXPECT_EQ(box->text(), kit::localizedString(QString::fromLatin1(row.title)));
        QString message = kit::localizedString(QString::fromLatin1(row.message));
        // Only messages with a place for the number get it, since QString::arg warns when there is
        // no marker to replace.
        if (message.contains(QLatin1String("%1")))
            message = message.arg(row.selected);
        bool messageShown = false;
        // The box's text() holds the title, so the message is looked for in all of its labels,
        // whichever one shows it.
        for (QLabel *label : box->findChildren<QLabel *>())
            messageShown = messageShown || label->text() == message;
        EXPECT_TRUE(messageShown) << row.message;
        // Cancel reloads nothing.
        for (QAbstractButton *button : box->buttons()) {
            // The button is found by its role and not by its wording, which depends on the
            // language.
            if (box->buttonRole(button) == QMessageBox::RejectRole)
                button->click();
        }
        QCoreApplication::processEvents();
        // The box must be gone before the next row, as shownQuestion returns the first visible one
        // and would find this one again.
        EXPECT_EQ(shownQuestion(), nullptr);
    }
}

// One reload call meets three kinds of entry: one read from a file, one laid out from a web page
// and one still rendering. Each is treated differently.
TEST(PFDocumentEntrySelection, ReloadingReadsFilesAgainAndRefetchesLaidOutPagesOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    {
        // The inner block closes the file, so its bytes are written out before the document reads
        // it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("before");
    }
    EntriesFixture fixture;
    PFDocument &document = fixture.document;
    PFEntryRef fileEntry = document.createEntryFromFilePath(path);
    ASSERT_NE(fileEntry, nullptr);
    document.insertEntry(fileEntry, nullptr);
    PFEntry *laidOut = fixture.add(QStringLiteral("page"));
    laidOut->setBodyTableObject(EntriesFixture::tableOfText(QStringLiteral("page")));
    laidOut->tidyUpAfterRendering();
    PFEntry *rendering = fixture.add(QStringLiteral("rendering"));
    rendering->beginRender();
    ASSERT_EQ(rendering->status(), PFEntry::StatusRendering);
    // Maintenance has to run before the reload, as the page entry is expected to be laid out from
    // here on and only such pages are fetched again.
    document.performEntryMaintenance();
    ASSERT_EQ(laidOut->status(), PFEntry::StatusLaidOut);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("after");
    }

    document.doReloadEntriesWithIndices({0, 1, 2});
    // The file entry is a new one at the same row with the new text.
    const PFEntryRef reread = document.pfEntries().at(0);
    // The test still holds the old entry, so its memory cannot be reused and different pointers
    // really mean a different entry.
    EXPECT_NE(reread, fileEntry);
    EXPECT_EQ(reread->status(), PFEntry::StatusLaidOut);
    EXPECT_TRUE(reread->bodyRootTable()->contentString_p().contains(QLatin1String("after")));
    // The laid-out page is fetched again, the one not laid out is left alone.
    EXPECT_EQ(laidOut->status(), PFEntry::StatusNotLoaded);
    EXPECT_FALSE(laidOut->hasBodyTable());
    // Fetching again drops the table and takes the entry out of the layout, while its row in the
    // list stays.
    EXPECT_EQ(fixture.document.indexInLayoutOfEntry(laidOut), PFLayout::NotFound_k);
    // A single load shows that neither the file entry nor the rendering one went to the browser.
    EXPECT_EQ(fixture.browser->loads.size(), 1);
    EXPECT_TRUE(fixture.browser->loads.first().startsWith(laidOut->address()));
    EXPECT_EQ(rendering->status(), PFEntry::StatusRendering);
    EXPECT_EQ(document.pfEntries().size(), 3);
    EXPECT_EQ(fixture.layoutOrder(), (QStringList{QStringLiteral("notes")}));
    // The shared queue may still be working on the entry begun above, so the test lets it finish
    // before the fixture is destroyed.
    EXPECT_TRUE(PFRenderQueue::shared().waitUntilIdle(20000));
}

TEST(PFDocumentEntrySelection, LinksGoToTheirEntryTheBrowserTheDesktopOrNowhere)
{
    const struct
    {
        const char *url;
        PFDocument::LinkDisposition disposition;
    } rows[] = {
        {"http://example.org/", PFDocument::LinkToBrowser},
        {"HTTPS://example.org/a#b", PFDocument::LinkToBrowser},
        {"file:///tmp/page.html", PFDocument::LinkToBrowser},
        {"mailto:someone@example.org", PFDocument::LinkToDesktop},
        {"javascript:alert(1)", PFDocument::LinkIgnored},
        {"ftp://example.org/", PFDocument::LinkIgnored},
        {"ssh://example.org/", PFDocument::LinkIgnored},
        {"vnd.custom:open", PFDocument::LinkIgnored},
        {"", PFDocument::LinkIgnored},
    };
    // The disposition is a static question about the address alone and needs no document. The
    // upper-case HTTPS row passes as well, since QUrl lowers the scheme when it parses.
    for (const auto &row : rows)
        EXPECT_EQ(PFDocument::dispositionOfLink(QUrl(QString::fromLatin1(row.url))), row.disposition) << row.url;

    EntriesFixture fixture;
    for (const char *name : {"a", "b"})
        fixture.render(fixture.add(QString::fromLatin1(name), PFEntry::SourceFile));
    fixture.document.pfEntries().at(1)->setAddress(QStringLiteral("http://example.org/b"));
    // The entry's address has no fragment and the link has "#part", yet they match. Row 1 is
    // selected and the browser is not sent anywhere.
    fixture.document.didClickLinkURL(QUrl(QStringLiteral("http://example.org/b#part")));
    EXPECT_EQ(fixture.document.selectedEntryIndices(), (QList<int>{1}));
    EXPECT_TRUE(fixture.browser->wentTo.isEmpty());
    fixture.document.didClickLinkURL(QUrl(QStringLiteral("http://example.org/elsewhere")));
    EXPECT_EQ(fixture.browser->wentTo, (QList<QUrl>{QUrl(QStringLiteral("http://example.org/elsewhere"))}));
    // An ignored link leaves both records as they were: one visit and row 1 selected.
    fixture.document.didClickLinkURL(QUrl(QStringLiteral("javascript:alert(1)")));
    EXPECT_EQ(fixture.browser->wentTo.size(), 1);
    EXPECT_EQ(fixture.document.selectedEntryIndices(), (QList<int>{1}));
}

TEST(PFDocumentEntrySelection, ClearingUndosForgetsDeactivatedEntries)
{
    EntriesFixture fixture;
    fixture.render(fixture.add(QStringLiteral("A"), PFEntry::SourceFile));
    // The pointer is taken while the entry is still in the list, because the table identifies the
    // entry in the two calls below.
    PFRootTable *table = fixture.document.pfEntries().first()->bodyRootTable().get();
    fixture.document.deactivateEntryForBodyTableObject(table);
    fixture.document.clearAllUndos();
    // Activating would bring back an entry that was set aside, but clearing the undos has dropped
    // it, so the list stays empty.
    fixture.document.activateEntryForBodyTableObject(table);
    EXPECT_TRUE(fixture.document.pfEntries().isEmpty());
    // The document may have no undo manager, in which case there is nothing to check.
    if (fixture.document.undoManager()) {
        EXPECT_FALSE(fixture.document.undoManager()->canUndo());
    }
}

/*
 * Exercises a document's list of entries together with the layout that follows it, by calling the
 * document directly and without a window. The two hold different things: an entry joins the list
 * when it is inserted, but its table joins the layout only after rendering, and the order of the
 * tables has to follow the list. The tests of order therefore compare names from both sides after
 * each change. Those of undo close an event group after every step, so that one undo takes back
 * exactly one step. The others cover which addresses and files become entries, how captures are
 * counted by date, and what the browser is told.
 */
#include "document/DocumentEntriesTestSupport.h"

#include "document/PFDocument.h"
#include "document/PFEntry.h"
#include "kit/undo/UndoManager.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

// Needs a valid directory, which the callers assert first. The bytes are written as given, with no
// text conversion, and the file is closed when it goes out of scope, so the content is complete
// before a caller opens the path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

TEST(PFDocumentEntries, RenderedTablesStandInListOrderWhateverOrderTheyFinishIn)
{
    // Each row: the order in which the entries of the list A, B, C, D render,
    // and the layout after each render.
    const struct
    {
        const char *renderOrder;
        // Holds one layout for each letter of renderOrder, so the two must have the same length:
        // "CAB" has three.
        QList<QStringList> layouts;
    } rows[] = {
        {"CAB", {{"C"}, {"A", "C"}, {"A", "B", "C"}}},
        {"ABC", {{"A"}, {"A", "B"}, {"A", "B", "C"}}},
        {"CBA", {{"C"}, {"B", "C"}, {"A", "B", "C"}}},
        // The successors of B are not laid out: B goes right after A.
        {"ABD", {{"A"}, {"A", "B"}, {"A", "B", "D"}}},
        {"DACB", {{"D"}, {"A", "D"}, {"A", "C", "D"}, {"A", "B", "C", "D"}}},
        {"B", {{"B"}}},
    };
    // Every row gets a new document, so no table is left over from the row before.
    for (const auto &row : rows) {
        EntriesFixture fixture;
        // All four are in the list before the first one renders, so a table's place can come only
        // from the list. With "CAB", C stands alone, A goes before it and B between them, while D
        // never renders and never appears.
        for (const char *name : {"A", "B", "C", "D"})
            fixture.add(QString::fromLatin1(name), PFEntry::SourceFile);
        const QString order = QString::fromLatin1(row.renderOrder);
        for (qsizetype step = 0; step < order.size(); ++step) {
            // The letter doubles as the row: 'D' minus 'A' is 3, so "DACB" starts with the last
            // entry of the list.
            PFEntry *entry = fixture.document.pfEntries().at(order.at(step).unicode() - 'A').get();
            fixture.render(entry);
            EXPECT_EQ(fixture.layoutOrder(), row.layouts.at(step)) << row.renderOrder << " step " << step;
            EXPECT_EQ(entry->status(), PFEntry::StatusLaidOut);
        }
        EXPECT_GT(fixture.document.theLayout()->numberOfPages(), 0) << row.renderOrder;
    }
}

TEST(PFDocumentEntries, InsertingPlacesBeforeAnEntryOfTheListElseAtTheEnd)
{
    EntriesFixture fixture;
    PFEntry *a = fixture.add(QStringLiteral("A"), PFEntry::SourceFile);
    fixture.add(QStringLiteral("B"), PFEntry::SourceFile);
    PFEntryRef c = PFEntry::create();
    c->setName(QStringLiteral("C"));
    // C goes before A, which is in the list. The stranger below was never inserted and so gives no
    // position, which puts D at the end.
    fixture.document.insertEntry(c, a);
    PFEntryRef stranger = PFEntry::create();
    PFEntryRef d = PFEntry::create();
    d->setName(QStringLiteral("D"));
    fixture.document.insertEntry(d, stranger.get());
    EXPECT_EQ(fixture.entryNames(), (QStringList{"C", "A", "B", "D"}));
    EXPECT_EQ(c->parentDocument(), &fixture.document);
    EXPECT_TRUE(fixture.document.isDocumentEdited());
    // An entry not yet laid out has no place in the layout.
    EXPECT_EQ(fixture.document.indexInLayoutOfEntry(c.get()), PFLayout::NotFound_k);
    EXPECT_EQ(fixture.document.indexInLayoutOfFirstEntryAfterEntry(stranger.get()), PFLayout::NotFound_k);
    // Nothing has been rendered, so the layout is empty and 0 is the place where a first table
    // would go. An entry of the list gets a position even then; only the stranger above gets
    // NotFound_k.
    EXPECT_EQ(fixture.document.indexInLayoutOfFirstEntryAfterEntry(c.get()), 0);
}

TEST(PFDocumentEntries, StatusOfAddressCountsDatesThatHaveAnEntry)
{
    const QDateTime d1(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const QDateTime d2 = d1.addSecs(60);
    const QDateTime d3 = d1.addSecs(120);
    const QString a = QStringLiteral("http://example.org/a");
    const QString b = QStringLiteral("http://example.org/b");
    struct Capture
    {
        QString address;
        QDateTime date;
    };
    const struct
    {
        QList<Capture> entries;
        QString address;
        QList<QDateTime> dates;
        // 1 when every date asked about has an entry with the address, -1 when only some have, and
        // 0 when none has. An empty address or an empty list of dates also gives 0.
        int expected;
    } rows[] = {
        {{{a, d1}}, a, {d1, d2}, -1},
        {{{a, d1}, {a, d2}}, a, {d1, d2}, 1},
        {{{a, d1}}, a, {d2}, 0},
        {{{a, d1}}, b, {d1}, 0},
        {{{a, d1}}, QString(), {d1}, 0},
        {{{a, d1}}, a, {}, 0},
        // Two entries of one capture do not stand in for a second capture.
        {{{a, d1}, {a, d1}}, a, {d1, d2}, -1},
        {{{a, d1}, {a, d1}, {a, d1}}, a, {d1, d2, d3}, -1},
        // A date asked twice is found twice.
        {{{a, d1}}, a, {d1, d1}, 1},
    };
    for (const auto &row : rows) {
        EntriesFixture fixture;
        for (const Capture &capture : row.entries) {
            PFEntryRef entry = PFEntry::create();
            entry->setAddress(capture.address);
            entry->setObjectCreationDate(capture.date);
            fixture.document.insertEntry(entry, nullptr);
        }
        // The count has to go by date and not by entry. With two entries both at d1 and the dates
        // d1 and d2, counting entries would reach 2 of 2 and answer 1, although d2 has no entry;
        // the right answer is -1.
        EXPECT_EQ(fixture.document.statusOfAddress(row.address, row.dates), row.expected)
            << row.entries.size() << " entries, " << row.dates.size() << " dates";
    }
}

TEST(PFDocumentEntries, AddressesMakeEntriesOnlyForPagesABrowserShows)
{
    const struct
    {
        const char *text;
        const char *address;   // null: no entry
    } rows[] = {
        {"http://example.org/page.html", "http://example.org/page.html"},
        {"https://example.org/", "https://example.org/"},
        {"example.org", "http://example.org"},
        {"  http://example.org/x  ", "http://example.org/x"},
        {"http://example.org/a#part", "http://example.org/a"},
        {"/tmp/some page.html", "file:///tmp/some%20page.html"},
        {"file:///tmp/page.html", "file:///tmp/page.html"},
        {"javascript:alert(document.cookie)", nullptr},
        {"JavaScript:void(0)", nullptr},
        {"mailto:someone@example.org", nullptr},
        {"data:text/html,<script>x</script>", nullptr},
        {"ftp://example.org/file", nullptr},
        {"", nullptr},
        {"   ", nullptr},
    };
    for (const auto &row : rows) {
        EntriesFixture fixture;
        const PFEntryRef entry = fixture.document.createEntryFromURL(QString::fromUtf8(row.text));
        if (!row.address) {
            EXPECT_EQ(entry, nullptr) << row.text;
            // The checks below read the entry, so a refused address has to stop here.
            continue;
        }
        ASSERT_NE(entry, nullptr) << row.text;
        EXPECT_EQ(entry->address(), QString::fromUtf8(row.address)) << row.text;
        EXPECT_EQ(entry->sourceType(), PFEntry::SourceWebPage);
        EXPECT_EQ(entry->status(), PFEntry::StatusNotLoaded);
        EXPECT_EQ(entry->parentDocument(), nullptr) << "made, not inserted";
    }

    EntriesFixture fixture;
    // Only the second of the four is usable. The refused ones are passed over without ending the
    // batch, which leaves one entry and one load.
    fixture.document.addURLsForExtraction({QStringLiteral("javascript:alert(1)"), QStringLiteral("http://example.org/"),
                                           QString(), QStringLiteral("mailto:x@example.org")});
    EXPECT_EQ(fixture.document.pfEntries().size(), 1);
    EXPECT_EQ(fixture.browser->loads.size(), 1);
    EXPECT_TRUE(fixture.browser->loads.first().startsWith(QLatin1String("http://example.org/ -> ")));
}

TEST(PFDocumentEntries, FileEntriesAreRenderedFromTheStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = writeFile(dir, QStringLiteral("Notes on things.txt"), "first line\nsecond line\n");
    const QString word = writeFile(dir, QStringLiteral("letter.doc"), "\xd0\xcf\x11\xe0");
    const QString unknown = writeFile(dir, QStringLiteral("data.bin"), QByteArray(64, '\x01'));
    EntriesFixture fixture;

    const PFEntryRef entry = fixture.document.createEntryFromFilePath(text);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->sourceType(), PFEntry::SourceFile);
    // The name is the file name without its suffix.
    EXPECT_EQ(entry->name(), QStringLiteral("Notes on things"));
    // A text file keeps its plain path as address, unlike the HTML files in
    // APercentSignInAFileNameStaysLiteral, whose address is an escaped file URL.
    EXPECT_EQ(entry->address(), text);
    // Already rendered when it is created, so no browser load has to finish before it can be laid
    // out.
    EXPECT_TRUE(entry->isRendered());
    EXPECT_EQ(entry->freshness(), PFEntry::FreshnessUnchanged);
    EXPECT_EQ(entry->sourceLastModifiedDate(), QFileInfo(text).lastModified());
    EXPECT_TRUE(entry->objectCreationDate().isValid());
    EXPECT_FALSE(entry->alias().isNull());

    // A file that cannot become an entry gives null and not an entry in some failed state. This
    // holds for a kind that is not taken, for unrecognized content and for a path that does not
    // exist.
    EXPECT_EQ(fixture.document.createEntryFromFilePath(word), nullptr);
    EXPECT_EQ(fixture.document.createEntryFromFilePath(unknown), nullptr);
    EXPECT_EQ(fixture.document.createEntryFromFilePath(dir.filePath(QStringLiteral("absent.txt"))), nullptr);

    // Inserted and tidied up by maintenance, it is laid out.
    fixture.document.insertEntry(entry, nullptr);
    fixture.document.performEntryMaintenance();
    EXPECT_EQ(entry->status(), PFEntry::StatusLaidOut);
    EXPECT_EQ(fixture.document.indexInLayoutOfEntry(entry.get()), 0);
    // Looks for the last line of the file, so a table holding only the beginning of the text would
    // fail.
    EXPECT_TRUE(entry->bodyRootTable()->contentString_p().contains(QLatin1String("second line")));
}

TEST(PFDocumentEntries, APercentSignInAFileNameStaysLiteral)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray page = "<html><head><title>t</title></head><body><p>x</p></body></html>";
    const struct
    {
        const char *name;
        // The '%' itself must be escaped, as %25. If "a%20b.html" went into the address unchanged,
        // it would decode to "a b.html", which is a different file.
        const char *escaped;
    } rows[] = {
        {"a%20b.html", "a%2520b.html"},
        {"100%.html", "100%25.html"},
        {"two words.html", "two%20words.html"},
        {"caf\xc3\xa9.html", "caf%C3%A9.html"},
    };
    // One document serves all rows, because the entries are only created and never inserted.
    EntriesFixture fixture;
    for (const auto &row : rows) {
        const QString path = writeFile(dir, QString::fromUtf8(row.name), page);
        const PFEntryRef entry = fixture.document.createEntryFromFilePath(path);
        ASSERT_NE(entry, nullptr) << row.name;
        EXPECT_EQ(entry->sourceType(), PFEntry::SourceWebPage);
        // The temporary directory differs from run to run, so its part is encoded by Qt, and only
        // the file name is spelled out in the rows.
        const QString expected = QUrl::fromLocalFile(dir.path()).toString(QUrl::FullyEncoded) + QLatin1Char('/')
                                 + QString::fromLatin1(row.escaped);
        EXPECT_EQ(entry->address(), expected) << row.name;
        // The address names the very file.
        EXPECT_EQ(QUrl(entry->address()).toLocalFile(), path) << row.name;
    }
}

TEST(PFDocumentEntries, RemovingAndUndoingPutsTheEntryBackAtItsRowAndItsTableBackInPlace)
{
    EntriesFixture fixture;
    ASSERT_NE(fixture.document.undoManager(), nullptr);
    for (const char *name : {"A", "B", "C"})
        fixture.render(fixture.add(QString::fromLatin1(name), PFEntry::SourceFile));
    PFEntry *b = fixture.document.pfEntries().at(1).get();
    // Kept for its identity: after the undo the entry must have this same table again and not a
    // newly rendered one.
    const PFRootTable *bTable = b->bodyRootTable().get();
    // Closes the group that holds the adds. Without this the removal would share their group, and
    // a single undo would take back more than the removal.
    fixture.document.undoManager()->endEventGroup();

    fixture.document.removeEntry(b);
    fixture.document.undoManager()->endEventGroup();
    EXPECT_EQ(fixture.entryNames(), (QStringList{"A", "C"}));
    EXPECT_EQ(fixture.layoutOrder(), (QStringList{"A", "C"}));
    EXPECT_EQ(b->parentDocument(), nullptr);

    fixture.document.undoManager()->undo();
    EXPECT_EQ(fixture.entryNames(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(fixture.layoutOrder(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(fixture.document.pfEntries().at(1)->bodyRootTable().get(), bTable);

    // Redo works only if the undo recorded its own inverse, and it has to take the entry out of
    // the list and the table out of the layout again.
    fixture.document.undoManager()->redo();
    EXPECT_EQ(fixture.entryNames(), (QStringList{"A", "C"}));
    EXPECT_EQ(fixture.layoutOrder(), (QStringList{"A", "C"}));
}

TEST(PFDocumentEntries, RenamingIsUndoneByRenamingBack)
{
    EntriesFixture fixture;
    ASSERT_NE(fixture.document.undoManager(), nullptr);
    PFEntry *a = fixture.add(QStringLiteral("A"), PFEntry::SourceFile);
    // Keeps the add in a group of its own, so that the undo below returns the old name and leaves
    // the entry in the list.
    fixture.document.undoManager()->endEventGroup();
    fixture.document.renameEntry(a, QStringLiteral("First"));
    fixture.document.undoManager()->endEventGroup();
    EXPECT_EQ(a->name(), QStringLiteral("First"));
    fixture.document.undoManager()->undo();
    EXPECT_EQ(a->name(), QStringLiteral("A"));
    // Renaming back registers a rename in turn, and that is what redo replays.
    fixture.document.undoManager()->redo();
    EXPECT_EQ(a->name(), QStringLiteral("First"));
}

TEST(PFDocumentEntries, ADeactivatedEntryReturnsToItsRowOrTheEnd)
{
    const struct
    {
        int row;
        // Entries taken from the end of the list while the entry is away, which can make the list
        // shorter than the remembered row.
        int removedBeforeActivation;
        int expectedRow;
    } rows[] = {
        {1, 0, 1},
        {5, 0, 5},
        // Deactivated at row 5 while only 3 entries remain: appended.
        {5, 3, 3},
        {0, 2, 0},
    };
    for (const auto &row : rows) {
        EntriesFixture fixture;
        for (int i = 0; i < 7; ++i)
            fixture.render(fixture.add(QString::number(i), PFEntry::SourceFile));
        // Held by reference and not as a bare pointer, so the entry stays alive while it is out of
        // the list.
        const PFEntryRef entry = fixture.document.pfEntries().at(row.row);
        PFRootTable *table = entry->bodyRootTable().get();
        fixture.document.deactivateEntryForBodyTableObject(table);
        EXPECT_EQ(fixture.document.indexOfEntry(entry.get()), -1);
        // The table stays in the layout meanwhile.
        EXPECT_NE(fixture.document.theLayout()->indexOfRootTable(table), PFLayout::NotFound_k);
        // Seven entries less the deactivated one leave six. Removing three more leaves rows 0 to
        // 2, so row 5 no longer exists and the entry is appended at 3. With row 0 and two removed,
        // four remain and the entry goes back to the front.
        for (int i = 0; i < row.removedBeforeActivation; ++i)
            fixture.document.removeEntry(fixture.document.pfEntries().last().get());
        fixture.document.activateEntryForBodyTableObject(table);
        EXPECT_EQ(fixture.document.indexOfEntry(entry.get()), row.expectedRow) << row.row;
        // Once back, another activation finds nothing to do.
        fixture.document.activateEntryForBodyTableObject(table);
        // A second activation must not insert the entry twice.
        EXPECT_EQ(fixture.document.pfEntries().count(entry), 1);
    }
    EntriesFixture fixture;
    // Neither call has a table to look up; the test only requires that both return.
    fixture.document.deactivateEntryForBodyTableObject(nullptr);
    fixture.document.activateEntryForBodyTableObject(nullptr);
}

TEST(PFDocumentEntries, NilAndStrangersAreIgnored)
{
    EntriesFixture fixture;
    PFEntryRef stranger = PFEntry::create();
    fixture.document.removeEntry(nullptr);
    fixture.document.removeEntry(stranger.get());
    // The stranger is in no list, so its finished table must be dropped and not laid out.
    fixture.document.didRender(stranger.get(), EntriesFixture::tableOfText(QStringLiteral("x")), true);
    PFEntry *a = fixture.add(QStringLiteral("A"), PFEntry::SourceFile);
    fixture.document.didRender(a, nullptr, true);
    // Covers both calls of didRender above, the one for a stranger and the one without a table: A
    // is in the list, yet the layout stays empty.
    EXPECT_EQ(fixture.document.theLayout()->numberOfRootTables(), 0);
    EXPECT_EQ(fixture.document.entryForBodyTableObject(nullptr), nullptr);
    // A was never laid out, so there is nothing to remove and the answer is false.
    EXPECT_FALSE(fixture.document.removeLayoutOfEntry(a));
    EXPECT_EQ(fixture.document.createEntryFromHTMLObject(nullptr), nullptr);
    EXPECT_EQ(fixture.document.addHTMLObjectToDocument(nullptr), nullptr);
}

TEST(PFDocumentEntries, RemovedWebEntriesTellTheBrowserTheirEditStatusChanged)
{
    EntriesFixture fixture;
    PFEntry *a = fixture.add(QStringLiteral("a"));
    // Adding the entry already reports its address once, so the removal is seen as the count going
    // from 1 to 2.
    EXPECT_EQ(fixture.browser->editStatus, (QStringList{QStringLiteral("http://example.org/a")}));
    fixture.document.removeEntry(a);
    EXPECT_EQ(fixture.browser->editStatus.size(), 2);
}

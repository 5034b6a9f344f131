/*
 * Checks how entries are dragged out of a document's table, offered for a drop and taken in. The
 * payload tests feed bytes straight to the parsers; the later ones let one document write its rows
 * and hand the result to the same or another document, which validates the drop and then accepts
 * it. A record of rows counts only in the process that wrote it, so false ones change a single
 * key. After a drop the list, layout, selection and browser loads are compared. The last tests
 * drive the table itself and save a copied image.
 */
#include "document/DocumentEntriesTestSupport.h"
#include "document/DocumentFileTestSupport.h"
#include "document/DocumentTableTestSupport.h"

#include "document/PFDocument.h"
#include "document/PFEntriesTableView.h"
#include "document/PFEntry.h"
#include "document/PFEntryDragAndDrop.h"
#include "kit/archive/KeyedArchiver.h"
#include "kit/plist/PropertyList.h"
#include "kit/strings/LocalizedStrings.h"
#include "kit/undo/UndoManager.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/table/PFCellData.h"
#include "layout/table/PFTableContent.h"
#include "layout/text/PFTextContent.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextStorage.h"
#include "page/capture/PFSharedDataController.h"
#include "page/table/MQImageDataCell.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace PFEntryPasteboard;

namespace {

// Packs a map in the keyed archive form that a native record has. Going around nativeRecordData is
// what lets the tests archive records that function would not write.
QByteArray archive(const QVariantMap &record)
{
    return kit::KeyedArchiver::archivedDataWithRootObject(record);
}

// A record as this process writes it, with one key changed or added.
QVariantMap recordOfThisProcess(const QString &pointer, const QVariantList &indexes)
{
    // These four keys are the whole record: a fifth key or a missing process id makes it
    // worthless, as the table of cases below shows.
    return {{QStringLiteral("PFEntryDocumentPointerKey"), pointer},
            {QStringLiteral("PFIndexArrayKey"), indexes},
            {QStringLiteral("PFProcessIdentifierKey"), processIdentifier()},
            {QStringLiteral("PFProcessStartTimeKey"), processStartTime()}};
}

// Formats keep the order of the list. An empty list gives an object without formats, which is a
// different case from the null pointer some tests pass.
std::unique_ptr<QMimeData> mime(std::initializer_list<std::pair<QString, QByteArray>> formats)
{
    auto data = std::make_unique<QMimeData>();
    for (const auto &[type, bytes] : formats)
        data->setData(type, bytes);
    return data;
}

QByteArray utf16LE(const QString &text)
{
    // Copies the code units as they lie in memory, two bytes each, so the result is little-endian
    // on a little-endian machine. No byte-order mark and no final zero are added; the case that
    // wants a final zero puts it in the text.
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// A link dragged out of a web browser: the URI list, the link with its
// title in UTF-16 and the address as text.
std::unique_ptr<QMimeData> browserLinkDrag(const QString &url, const QString &title)
{
    return mime({{uriListType, url.toUtf8() + "\r\n"},
                 {mozURLType, utf16LE(url + QLatin1Char('\n') + title)},
                 {plainTextType, url.toUtf8()}});
}

// Files dragged out of a file manager: their URIs, and the same files as
// text.
std::unique_ptr<QMimeData> fileManagerDrag(const QStringList &paths)
{
    QByteArray list;
    QStringList texts;
    for (const QString &path : paths) {
        // Percent-encoded in the URI list, but in readable form in the text. Every URI ends in CR
        // LF, while the text has line feeds only between its lines.
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
        texts.append(QUrl::fromLocalFile(path).toString());
    }
    return mime({{uriListType, list}, {plainTextType, texts.join(QLatin1Char('\n')).toUtf8()}});
}

// Returns the path, or an empty string if the file cannot be opened. The file is closed when the
// function returns, so its bytes are written out before any document looks at it.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

// An entry of the kind, laid out, named by the test whatever its page says.
PFEntry *addLaidOut(EntriesFixture &fixture, const QString &name, int source = PFEntry::SourceWebPage)
{
    PFEntry *entry = fixture.add(name, source);
    fixture.render(entry);
    entry->setName(name);
    return entry;
}

// Four laid-out web entries A-D (or as many names as given).
struct DropFixture : EntriesFixture
{
    explicit DropFixture(const QStringList &names = {"A", "B", "C", "D"})
    {
        for (const QString &name : names)
            addLaidOut(*this, name);
        // Rows enough for the entries drops make, so that they can be
        // selected.
        model.setRowCount(64);
        model.setColumnCount(2);
    }
    QStringList selectedNames() const
    {
        QStringList names;
        for (const PFEntryRef &entry : document.selectedEntries())
            names.append(entry->name());
        return names;
    }
    std::unique_ptr<QMimeData> ownRows(const QList<int> &rows) { return document.tableViewWriteRows(rows); }
};

} // namespace

// The payloads ---------------------------------------------------------------------------

TEST(PFEntryPasteboard, ANativeRecordCountsOnlyAsThisProcessWroteIt)
{
    const QString pointer = QStringLiteral("0x1234");
    const QVariantList indexes{qint64(1), qint64(3)};
    QVariantList tooMany;
    // The loop runs up to the limit itself: with a limit of 3 it would make 0, 1, 2, 3, four
    // indexes and one too many. Dropping the first leaves exactly three, the largest list that
    // still counts.
    for (int i = 0; i <= kMaxNativeIndexes; ++i)
        tooMany.append(qint64(i));
    QVariantList atLimit = tooMany.mid(1);

    // insert replaces a key that is there and adds one that is not, so this one helper makes both
    // the wrong values and the record with an extra key.
    const auto changed = [&](const QString &key, const QVariant &value) {
        QVariantMap record = recordOfThisProcess(pointer, indexes);
        record.insert(key, value);
        return archive(record);
    };
    const auto without = [&](const QString &key) {
        QVariantMap record = recordOfThisProcess(pointer, indexes);
        record.remove(key);
        return archive(record);
    };
    auto entry = PFEntry::create();
    // Apart from the cases without a proper archive, each false record differs from a good one in
    // one point. The number 4660 is 0x1234, the same pointer but as a number and not text; a bool
    // or a real among the indexes is refused as well, although either could be converted to an
    // integer. The bare property list holds the right four keys and fails only for not being a
    // keyed archive.
    const struct
    {
        const char *what;
        QByteArray data;
        bool counts;
    } rows[] = {
        {"as written", nativeRecordData(pointer, {1, 3}), true},
        {"at the index limit", archive(recordOfThisProcess(pointer, atLimit)), true},
        {"past the index limit", archive(recordOfThisProcess(pointer, tooMany)), false},
        {"another process", changed(QStringLiteral("PFProcessIdentifierKey"), processIdentifier() + 1), false},
        {"an earlier process of the same id",
         changed(QStringLiteral("PFProcessStartTimeKey"), processStartTime() - 1), false},
        {"no process id (as the original wrote it)", without(QStringLiteral("PFProcessIdentifierKey")), false},
        {"an extra key", changed(QStringLiteral("Extra"), 1), false},
        {"the pointer as a number", changed(QStringLiteral("PFEntryDocumentPointerKey"), 4660), false},
        {"an index as text", changed(QStringLiteral("PFIndexArrayKey"), QVariantList{QStringLiteral("1")}), false},
        {"an index as a real", changed(QStringLiteral("PFIndexArrayKey"), QVariantList{1.5}), false},
        {"an index as a bool", changed(QStringLiteral("PFIndexArrayKey"), QVariantList{true}), false},
        {"an entry object among the indexes",
         changed(QStringLiteral("PFIndexArrayKey"), QVariantList{kit::variantFromArchivable(entry)}), false},
        {"no archive", QByteArray("PFNativeEntryPboardType"), false},
        {"a bare property list",
         kit::PropertyList::write(recordOfThisProcess(pointer, indexes), kit::PropertyList::Format::Binary), false},
        {"empty", QByteArray(), false},
    };
    for (const auto &row : rows) {
        const std::optional<NativeRecord> record = nativeRecordFromData(row.data);
        EXPECT_EQ(record.has_value(), row.counts) << row.what;
        if (record && row.counts && QByteArray(row.what) == "as written") {
            EXPECT_EQ(record->documentPointer, pointer);
            EXPECT_EQ(record->indexes, (QList<qint64>{1, 3}));
        }
    }
}

TEST(PFEntryPasteboard, TextFormsReadAsOtherProgramsWriteThem)
{
    // URI lists: CR LF or LF, comments and blank lines skipped.
    EXPECT_EQ(uriListFromData("# dragged\r\nhttp://a.example/\r\n\r\nfile:///tmp/x%20y.txt\r\n"),
              (QStringList{"http://a.example/", "file:///tmp/x%20y.txt"}));
    EXPECT_EQ(uriListFromData("http://a.example/\nhttp://b.example/"),
              (QStringList{"http://a.example/", "http://b.example/"}));
    // Decoded to a path, so %20 becomes a blank. Web addresses are left out here and are what
    // nonFileURIs returns, so the two functions split a list between them.
    EXPECT_EQ(filePathsOfURIs({"file:///tmp/x%20y.txt", "http://a.example/"}), QStringList{"/tmp/x y.txt"});
    EXPECT_EQ(nonFileURIs({"file:///tmp/x.txt", "http://a.example/"}), QStringList{"http://a.example/"});
    QByteArray atLimit;
    for (int i = 0; i < kMaxURIListLines; ++i)
        atLimit += "http://a.example/" + QByteArray::number(i) + "\r\n";
    // A list of exactly the limit is read in full; one more line makes the whole list invalid, not
    // cut short.
    EXPECT_EQ(uriListFromData(atLimit)->size(), kMaxURIListLines);
    EXPECT_FALSE(uriListFromData(atLimit + "http://one.more/\r\n"));
    EXPECT_FALSE(uriListFromData("http://a.example/\xff\xfe"));
    EXPECT_EQ(uriListFromData(uriListData({"http://a.example/", "http://b.example/"})),
              (QStringList{"http://a.example/", "http://b.example/"}));

    // Links: UTF-16 in either order, with or without a byte-order mark; the
    // older form in UTF-8.
    QByteArray bigEndian("\xfe\xff", 2);
    // High byte first, after the mark: h becomes 00 68 and the accented letter 00 E9. The comma
    // joins both appends into the single statement of the loop.
    for (QChar c : QStringLiteral("http://b.example/\nB\u00e9"))
        bigEndian += char(c.unicode() >> 8), bigEndian += char(c.unicode() & 0xff);
    // Only the first link of the data is returned: the case with C and C2 yields C. A final zero
    // character is not part of the title, and a missing title is an empty string, not a failure.
    const struct
    {
        const char *what;
        std::optional<Link> link;
        QString url;
        QString title;
    } links[] = {
        {"little-endian, no mark", mozURLFromData(utf16LE("http://a.example/\nA title")), "http://a.example/", "A title"},
        {"big-endian with its mark", mozURLFromData(bigEndian), "http://b.example/", QStringLiteral("B\u00e9")},
        {"ours", mozURLFromData(mozURLData({{"http://c.example/", "C"}, {"http://c2.example/", "C2"}})), "http://c.example/", "C"},
        {"a final zero character", mozURLFromData(utf16LE(QStringLiteral("http://d.example/\nD") + QChar(0))),
         "http://d.example/", "D"},
        {"older form", netscapeURLFromData("http://e.example/\nE"), "http://e.example/", "E"},
        {"older form, no title", netscapeURLFromData("http://f.example/"), "http://f.example/", ""},
    };
    for (const auto &row : links) {
        ASSERT_TRUE(row.link) << row.what;
        EXPECT_EQ(row.link->url, row.url) << row.what;
        EXPECT_EQ(row.link->title, row.title) << row.what;
    }
    EXPECT_FALSE(mozURLFromData(QByteArray()));
    EXPECT_FALSE(netscapeURLFromData("\nno address"));
}

// Dragging rows out ----------------------------------------------------------------------

TEST(PFEntryDragAndDrop, DraggedRowsCarryTheRecordBookmarksForWebPagesAndTheAddresses)
{
    // Builds the rows A, notes, Contents and B, numbered 0 to 3. One is a file, and one is
    // generated and has no address, so each form of data below can be seen to leave out the rows
    // it has no use for.
    DropFixture fixture({"A"});
    PFEntry *file = fixture.add(QStringLiteral("notes"), PFEntry::SourceFile);
    file->setAddress(QStringLiteral("/tmp/notes.txt"));
    PFEntry *contents = fixture.add(QStringLiteral("Contents"), PFEntry::SourceContents);
    contents->setAddress(QString());
    addLaidOut(fixture, QStringLiteral("B"));

    // The rows are passed out of order, and everything written follows the order given here, not
    // that of the table: 3 and 0 are the web pages, so B comes before A in the bookmarks, URIs,
    // links and text.
    const std::unique_ptr<QMimeData> data = fixture.ownRows({3, 1, 2, 0});
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats().first(), nativeEntriesType);
    const std::optional<NativeRecord> record = nativeRecordFromData(data->data(nativeEntriesType));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->documentPointer, fixture.document.pointerString());
    EXPECT_EQ(record->indexes, (QList<qint64>{3, 1, 2, 0}));

    // Bookmarks for the web pages only, in the rows' order, in the layout
    // other programs know.
    const QVariant list = kit::PropertyList::read(data->data(bookmarksType));
    ASSERT_EQ(list.toList().size(), 2);
    const QVariantMap first = list.toList().first().toMap();
    EXPECT_EQ(first.value("URLString").toString(), QStringLiteral("http://example.org/B"));
    EXPECT_EQ(first.value("WebBookmarkType").toString(), QStringLiteral("WebBookmarkTypeLeaf"));
    EXPECT_EQ(first.value("URIDictionary").toMap().value("title").toString(), QStringLiteral("B"));
    EXPECT_EQ(first.value("URIDictionary").toMap().value("").toString(), QStringLiteral("http://example.org/B"));
    EXPECT_TRUE(data->data(bookmarksType).startsWith("<?xml"));

    // The file entry is missing here although it has a path; of the address forms only the text
    // carries it.
    EXPECT_EQ(uriListFromData(data->data(uriListType)),
              (QStringList{"http://example.org/B", "http://example.org/A"}));
    const QList<Link> links = mozLinksFromData(data->data(mozURLType));
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links.at(0).url, QStringLiteral("http://example.org/B"));
    EXPECT_EQ(links.at(0).title, QStringLiteral("B"));
    EXPECT_EQ(links.at(1).title, QStringLiteral("A"));
    // Every address, a line each, no final line feed.
    EXPECT_EQ(data->data(plainTextUTF8Type), QByteArray("http://example.org/B\n/tmp/notes.txt\nhttp://example.org/A"));
    EXPECT_EQ(data->text(), QStringLiteral("http://example.org/B\n/tmp/notes.txt\nhttp://example.org/A"));

    // Only a generated entry: the record alone.
    const std::unique_ptr<QMimeData> generated = fixture.ownRows({2});
    EXPECT_EQ(generated->formats(), QStringList{nativeEntriesType});

    PFDocument empty;
    EXPECT_FALSE(empty.tableViewWriteRows({0}));
}

// Validating drops -----------------------------------------------------------------------

TEST(PFEntryDragAndDrop, DropsAreOfferedByWhatTheirDataMakes)
{
    // Real files, because a drop of a path that leads nowhere is turned down, as the case of the
    // missing file shows. The PDF and the .doc file do exist and are still refused when dragged
    // alone.
    QTemporaryDir dir;
    const QString text = writeFile(dir, QStringLiteral("notes.txt"), "some notes");
    const QString pdf = writeFile(dir, QStringLiteral("paper.pdf"), "%PDF-1.4\n%%EOF\n");
    const QString page = writeFile(dir, QStringLiteral("page.html"), "<html><body><p>Hi</p></body></html>");
    const QString word = writeFile(dir, QStringLiteral("letter.doc"), QByteArray("\xd0\xcf\x11\xe0", 4));

    DropFixture fixture;
    PFDocument other;
    doctest::FakeServices services;
    services.open = {&other, &fixture.document};
    // Points at a document that is open and differs from a good record only in the process id, so
    // a refusal can come from nothing else.
    QVariantMap forged = recordOfThisProcess(other.pointerString(), {qint64(0)});
    forged.insert(QStringLiteral("PFProcessIdentifierKey"), processIdentifier() + 1);

    // The other document has no entries, yet its record for row 0 is offered as a copy: which rows
    // can be copied is settled only at the drop. An unusable record does not spoil the rest of the
    // data, so the same false record with a web address as text is accepted. The PDF drag also
    // carries its file address as text, and that does not save it.
    const struct
    {
        const char *what;
        std::unique_ptr<QMimeData> data;
        Qt::DropAction action;
    } rows[] = {
        {"own rows", fixture.ownRows({1}), Qt::MoveAction},
        {"another document's rows", mime({{nativeEntriesType, nativeRecordData(other.pointerString(), {0})}}),
         Qt::CopyAction},
        {"another process's record alone", mime({{nativeEntriesType, archive(forged)}}), Qt::IgnoreAction},
        {"another process's record with its text",
         mime({{nativeEntriesType, archive(forged)}, {plainTextType, "http://example.org/X"}}), Qt::CopyAction},
        {"bookmarks", mime({{bookmarksType, bookmarkListData({{"http://a.example/", "A"}})}}), Qt::CopyAction},
        {"a browser's link", browserLinkDrag("http://a.example/page", "A page"), Qt::CopyAction},
        {"a text and a PDF file", fileManagerDrag({text, pdf}), Qt::CopyAction},
        {"an HTML file", fileManagerDrag({page}), Qt::CopyAction},
        {"only a PDF file, also as text", fileManagerDrag({pdf}), Qt::IgnoreAction},
        {"only a Word document", fileManagerDrag({word}), Qt::IgnoreAction},
        {"a missing file", fileManagerDrag({dir.filePath("gone.txt")}), Qt::IgnoreAction},
        {"a host name as text", mime({{plainTextType, "example.org"}}), Qt::CopyAction},
        {"three characters", mime({{plainTextUTF8Type, "a.b"}}), Qt::CopyAction},
        {"two characters", mime({{plainTextUTF8Type, "ab"}}), Qt::IgnoreAction},
        {"text with a blank", mime({{plainTextType, "not a url"}}), Qt::IgnoreAction},
        {"a script address", mime({{plainTextType, "javascript:alert(1)"}}), Qt::IgnoreAction},
        {"a script link", browserLinkDrag("javascript:alert(1)", "Run"), Qt::IgnoreAction},
        {"a mail address link", mime({{netscapeURLType, "mailto:someone@example.org\nMail"}}), Qt::IgnoreAction},
        {"an image", mime({{QStringLiteral("image/png"), "\x89PNG"}}), Qt::IgnoreAction},
        {"nothing", mime({}), Qt::IgnoreAction},
    };
    for (const auto &row : rows) {
        // Tried before the first row and after the last of four: the answer depends on the data,
        // not on the drop row.
        EXPECT_EQ(fixture.document.tableViewValidateDrop(row.data.get(), 0), row.action) << row.what;
        EXPECT_EQ(fixture.document.tableViewValidateDrop(row.data.get(), 4), row.action) << row.what;
    }
    EXPECT_EQ(fixture.document.tableViewValidateDrop(nullptr, 0), Qt::IgnoreAction);
}

// Moving within a document ---------------------------------------------------------------

TEST(PFEntryDragAndDrop, MovedRowsKeepTheirOrderBeforeTheDropRowInListAndLayout)
{
    // A drop row is counted in the list before the move and names the row to go in front of. For
    // rows 3 and 0 at 2, that is C: D and A are taken out and put before it in the order they were
    // dragged, giving B, D, A, C. With rows 1 and 2 at 2 the row at the drop place moves itself,
    // so the next one that stays, D, marks the place.
    const struct
    {
        QList<int> rows;
        int dropRow;
        QStringList order;
    } rows[] = {
        {{1, 3}, 0, {"B", "D", "A", "C"}},
        {{1}, 1, {"A", "B", "C", "D"}}, // onto its own place
        {{1}, 2, {"A", "B", "C", "D"}}, // just below itself
        {{1, 2}, 2, {"A", "B", "C", "D"}},
        {{0}, 4, {"B", "C", "D", "A"}}, // past the last row: appended
        {{3, 0}, 2, {"B", "D", "A", "C"}},
        {{0, 1, 2, 3}, 0, {"A", "B", "C", "D"}},
    };
    for (const auto &row : rows) {
        DropFixture fixture;
        // Selects A and C, which take part in some moves and not in others; the selection has to
        // follow the entries and not the row numbers.
        fixture.document.setSelectedEntryIndices({0, 2});
        const std::unique_ptr<QMimeData> data = fixture.ownRows(row.rows);
        ASSERT_EQ(fixture.document.tableViewValidateDrop(data.get(), row.dropRow), Qt::MoveAction);
        EXPECT_TRUE(fixture.document.tableViewAcceptDrop(data.get(), row.dropRow));
        EXPECT_EQ(fixture.entryNames(), row.order) << row.rows.size() << " at " << row.dropRow;
        EXPECT_EQ(fixture.layoutOrder(), row.order) << row.rows.size() << " at " << row.dropRow;
        // The same entries stay selected, wherever they went.
        QStringList selected = fixture.selectedNames();
        selected.sort();
        EXPECT_EQ(selected, (QStringList{"A", "C"}));
        EXPECT_TRUE(fixture.document.isDocumentEdited());
    }
}

TEST(PFEntryDragAndDrop, AMoveReadsTheRecordsIndexesWhenItIsDropped)
{
    // The drag began with four entries; two went before the drop: the
    // indexes past the end are skipped, the others move.
    DropFixture fixture({"A", "B", "C", "D", "E", "F"});
    // Rows are written even if they do not exist: 5 will be gone by the time of the drop and -1
    // never was a row. Only 3, which is D, is left to move.
    const std::unique_ptr<QMimeData> data = fixture.ownRows({3, 5, -1});
    // The higher row goes first; removing row 4 first would turn row 5 into row 4.
    fixture.document.removeEntry(fixture.document.pfEntries().at(5).get());
    fixture.document.removeEntry(fixture.document.pfEntries().at(4).get());
    EXPECT_TRUE(fixture.document.tableViewAcceptDrop(data.get(), 0));
    EXPECT_EQ(fixture.entryNames(), (QStringList{"D", "A", "B", "C"}));
    EXPECT_EQ(fixture.layoutOrder(), (QStringList{"D", "A", "B", "C"}));

    // A record naming only rows that are gone moves nothing and makes
    // nothing.
    const std::unique_ptr<QMimeData> stale = mime({{nativeEntriesType, nativeRecordData(fixture.document.pointerString(), {9})}});
    // True says that the drop was handled, not that anything in the list moved.
    EXPECT_TRUE(fixture.document.tableViewAcceptDrop(stale.get(), 0));
    EXPECT_EQ(fixture.entryNames(), (QStringList{"D", "A", "B", "C"}));
}

// Copying between documents --------------------------------------------------------------

TEST(PFEntryDragAndDrop, OnlyLaidOutEntriesOfAnotherDocumentAreCopiedWhole)
{
    // Two of the four source entries are laid out, A and File; Loading and Waiting are not. The
    // target's entries X and Y show where copies land.
    EntriesFixture source;
    addLaidOut(source, QStringLiteral("A"));
    source.add(QStringLiteral("Loading"));
    addLaidOut(source, QStringLiteral("File"), PFEntry::SourceFile);
    source.add(QStringLiteral("Waiting"), PFEntry::SourceFile);
    DropFixture target({"X", "Y"});
    doctest::FakeServices services;
    // Stands for the list of open documents: a record whose document is missing from it cannot be
    // copied from, as the last part of the test shows.
    services.open = {&source.document, &target.document};

    const std::unique_ptr<QMimeData> data = source.document.tableViewWriteRows({0, 1, 2, 3});
    ASSERT_EQ(target.document.tableViewValidateDrop(data.get(), 1), Qt::CopyAction);
    EXPECT_TRUE(target.document.tableViewAcceptDrop(data.get(), 1));
    // Rows 0 and 2 were laid out and arrive between X and Y; rows 1 and 3 are left out silently,
    // without falling back to their addresses.
    EXPECT_EQ(target.entryNames(), (QStringList{"X", "A", "File", "Y"}));
    EXPECT_EQ(target.layoutOrder(), (QStringList{"X", "A", "File", "Y"}));
    EXPECT_EQ(target.selectedNames(), (QStringList{"A", "File"}));
    // Copies, not the source's entries; the source keeps its own.
    EXPECT_NE(target.document.pfEntries().at(1).get(), source.document.pfEntries().at(0).get());
    EXPECT_EQ(source.entryNames(), (QStringList{"A", "Loading", "File", "Waiting"}));
    EXPECT_TRUE(target.browser->loads.isEmpty());

    // Nothing laid out among the rows: the web pages come again from their
    // addresses (the bookmarks), to load afresh.
    const std::unique_ptr<QMimeData> loading = source.document.tableViewWriteRows({1, 3});
    EXPECT_TRUE(target.document.tableViewAcceptDrop(loading.get(), 0));
    EXPECT_EQ(target.browser->loads, QStringList{"http://example.org/Loading -> Loading"});
    EXPECT_EQ(target.entryNames().first(), QStringLiteral("Loading"));

    // The source document closed meanwhile: the same.
    services.open = {&target.document};
    const std::unique_ptr<QMimeData> orphan = source.document.tableViewWriteRows({0});
    // The record still names the closed document, so nothing can be copied, but the bookmark for A
    // in the same data brings the page back as a load.
    EXPECT_TRUE(target.document.tableViewAcceptDrop(orphan.get(), 0));
    EXPECT_EQ(target.browser->loads.last(), QStringLiteral("http://example.org/A -> A"));
}

// Drops from other programs --------------------------------------------------------------

TEST(PFEntryDragAndDrop, DroppedFilesLinksAndTextBecomeEntriesAtTheDropRow)
{
    QTemporaryDir dir;
    const QString notes = writeFile(dir, QStringLiteral("notes.txt"), "some notes");
    const QString more = writeFile(dir, QStringLiteral("more.txt"), "more notes");
    const QString pdf = writeFile(dir, QStringLiteral("paper.pdf"), "%PDF-1.4\n%%EOF\n");
    const QString page = writeFile(dir, QStringLiteral("page.html"), "<html><body><p>Hi</p></body></html>");
    const QString pageURL = QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded);

    // Addresses and files that cannot become entries are dropped one by one and the rest still
    // goes in: the PDF, the javascript address and the ftp bookmark leave no entry. New entries
    // keep the order of the data in every case, but the loads do not: for URI-list links the last
    // is loaded first, while bookmarks load in order. The older link form does not pass on its
    // title, and an entry without one shows the placeholder name.
    const struct
    {
        const char *what;
        std::unique_ptr<QMimeData> data;
        int row;
        QStringList names; // the entries afterwards; the new ones selected
        QStringList selected;
        QStringList loads;
    } rows[] = {
        {"a text and a PDF file", fileManagerDrag({notes, pdf}), 1, {"A", "notes", "B"}, {"notes"}, {}},
        {"two text files keep their order", fileManagerDrag({notes, more}), 0, {"notes", "more", "A", "B"},
         {"notes", "more"}, {}},
        {"an HTML file loads as a page", fileManagerDrag({page}), 2, {"A", "B", "PFEntryNotLoaded"},
         {"PFEntryNotLoaded"}, {pageURL + " -> PFEntryNotLoaded"}},
        {"a browser's link takes its title", browserLinkDrag("http://a.example/page", "A page"), 1,
         {"A", "A page", "B"}, {"A page"}, {"http://a.example/page -> A page"}},
        {"links of a URI list", mime({{uriListType, "http://a.example/1\r\njavascript:x()\r\nhttp://a.example/2\r\n"}}),
         2, {"A", "B", "PFEntryNotLoaded", "PFEntryNotLoaded"}, {"PFEntryNotLoaded", "PFEntryNotLoaded"},
         {"http://a.example/2 -> PFEntryNotLoaded", "http://a.example/1 -> PFEntryNotLoaded"}},
        {"a browser's two links take their titles",
         mime({{uriListType, "http://a.example/1\r\nhttp://a.example/2\r\n"},
               {mozURLType, utf16LE("http://a.example/1\nOne\nhttp://a.example/2\nTwo")}}),
         0, {"One", "Two", "A", "B"}, {"One", "Two"}, {"http://a.example/2 -> Two", "http://a.example/1 -> One"}},
        {"bookmarks keep their order and titles",
         mime({{bookmarksType, bookmarkListData({{"http://a.example/1", "One"}, {"ftp://a.example/", "No"},
                                                 {"http://a.example/2", "Two"}})}}),
         0, {"One", "Two", "A", "B"}, {"One", "Two"},
         {"http://a.example/1 -> One", "http://a.example/2 -> Two"}},
        {"the older link form", mime({{netscapeURLType, "http://a.example/old\nOld"}}), 0,
         {"PFEntryNotLoaded", "A", "B"}, {"PFEntryNotLoaded"}, {"http://a.example/old -> PFEntryNotLoaded"}},
    };
    for (const auto &row : rows) {
        DropFixture fixture({"A", "B"});
        ASSERT_NE(fixture.document.tableViewValidateDrop(row.data.get(), row.row), Qt::IgnoreAction) << row.what;
        EXPECT_TRUE(fixture.document.tableViewAcceptDrop(row.data.get(), row.row)) << row.what;
        QStringList names = fixture.entryNames();
        // Puts the key back in place of the localized placeholder, so the expected lists hold in
        // any language. The loads contain the name as well and get the same treatment.
        for (QString &name : names)
            name.replace(kit::localizedString(QStringLiteral("PFEntryNotLoaded")), QStringLiteral("PFEntryNotLoaded"));
        QStringList selected = fixture.selectedNames();
        for (QString &name : selected)
            name.replace(kit::localizedString(QStringLiteral("PFEntryNotLoaded")), QStringLiteral("PFEntryNotLoaded"));
        QStringList loads = fixture.browser->loads;
        for (QString &load : loads)
            load.replace(kit::localizedString(QStringLiteral("PFEntryNotLoaded")), QStringLiteral("PFEntryNotLoaded"));
        EXPECT_EQ(names, row.names) << row.what;
        EXPECT_EQ(selected, row.selected) << row.what;
        EXPECT_EQ(loads, row.loads) << row.what;
        // A file entry is laid out at once, before the entries after it.
        for (const PFEntryRef &entry : fixture.document.pfEntries()) {
            if (entry->sourceType() == PFEntry::SourceFile) {
                EXPECT_EQ(entry->status(), PFEntry::StatusLaidOut) << row.what;
            }
        }
    }
}

TEST(PFEntryDragAndDrop, EveryEntryADropMadeIsUndoneAndRedone)
{
    DropFixture fixture({"A", "B"});
    const std::unique_ptr<QMimeData> data =
        mime({{bookmarksType, bookmarkListData({{"http://a.example/1", "One"}, {"http://a.example/2", "Two"}})}});
    ASSERT_TRUE(fixture.document.tableViewAcceptDrop(data.get(), 1));
    // Closes the undo group by hand, as no event loop ends it here. Both insertions are in the one
    // group, so a single undo takes out One and Two together.
    fixture.document.undoManager()->endEventGroup();
    EXPECT_EQ(fixture.entryNames(), (QStringList{"A", "One", "Two", "B"}));
    ASSERT_TRUE(fixture.document.undoManager()->canUndo());
    EXPECT_EQ(fixture.document.undoManager()->undoActionName(), kit::localizedString(QStringLiteral("DropEntries")));
    fixture.document.undoManager()->undo();
    EXPECT_EQ(fixture.entryNames(), (QStringList{"A", "B"}));
    fixture.document.undoManager()->redo();
    EXPECT_EQ(fixture.entryNames(), (QStringList{"A", "One", "Two", "B"}));
}

// Deleting by dragged data needs a native record that names this very document: another document's
// rows, a browser's link and a null pointer each return false and leave all four entries.
TEST(PFEntryDragAndDrop, DraggedRowsAreDeletedOnlyFromTheirOwnDocument)
{
    DropFixture fixture;
    DropFixture other({"X"});
    const std::unique_ptr<QMimeData> foreign = other.ownRows({0});
    EXPECT_FALSE(fixture.document.deleteDraggedItemsOnPasteboard(foreign.get()));
    EXPECT_FALSE(fixture.document.deleteDraggedItemsOnPasteboard(browserLinkDrag("http://a.example/", "A").get()));
    EXPECT_FALSE(fixture.document.deleteDraggedItemsOnPasteboard(nullptr));
    EXPECT_EQ(fixture.entryNames().size(), 4);

    // Row 7 does not exist and is skipped; B and D go, and one undo later brings both back to
    // their old places.
    const std::unique_ptr<QMimeData> own = fixture.ownRows({1, 3, 7});
    EXPECT_TRUE(fixture.document.deleteDraggedItemsOnPasteboard(own.get()));
    fixture.document.undoManager()->endEventGroup();
    EXPECT_EQ(fixture.entryNames(), (QStringList{"A", "C"}));
    EXPECT_EQ(fixture.layoutOrder(), (QStringList{"A", "C"}));
    fixture.document.undoManager()->undo();
    EXPECT_EQ(fixture.entryNames(), (QStringList{"A", "B", "C", "D"}));
}

// The table ------------------------------------------------------------------------------

TEST(PFEntriesTableViewDrops, DropsGoBetweenRowsWhereThePointerIs)
{
    doctable::DocumentFixture fixture;
    for (const char *name : {"A", "B", "C"})
        fixture.add(QString::fromLatin1(name));
    PFEntriesTableView *table = fixture.table();
    QWidget *viewport = table->viewport();
    // Measured from the live table, so the cases hold for whatever row height the style gives.
    // With a height of 20, the point 10 down in row 1 still means above the row, drop row 1, while
    // 18 down lies in the lowest quarter and gives 2. Below the last row the answer is 3, the row
    // count, which appends.
    const int height = table->rowHeight(1);
    const int top = table->rowViewportPosition(1);
    const struct
    {
        int y;
        int row;
    } rows[] = {
        {top + 1, 1},                 // the top of a row: above it
        {top + height / 2, 1},        // on a row: above it too
        {top + height - 2, 2},        // its lowest quarter: below it
        {table->rowViewportPosition(2) + height + 20, 3}, // under the last row: after it
    };
    for (const auto &row : rows)
        EXPECT_EQ(table->dropRowAtPoint(QPoint(10, row.y)), row.row) << row.y;

    // A link dragged over the middle of row 1 and dropped goes above it.
    const std::unique_ptr<QMimeData> data = browserLinkDrag("http://a.example/page", "A page");
    // The events below hold only a raw pointer to the data, which therefore has to outlive them.
    // They are sent to the viewport in the order of a real drag: enter, move, drop.
    const QPoint at(10, top + height / 2);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    EXPECT_EQ(table->dropRow(), 1);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The marked row is cleared once the drop is done; -1 stands for no drop in progress.
    EXPECT_EQ(table->dropRow(), -1);
    ASSERT_EQ(fixture.document->pfEntries().size(), 4);
    EXPECT_EQ(fixture.document->pfEntries().at(1)->name(), QStringLiteral("A page"));
    EXPECT_EQ(table->model()->rowCount(), 4);

    // Own rows dragged over the table move.
    const std::unique_ptr<QMimeData> own = fixture.document->tableViewWriteRows({0});
    QDragEnterEvent enterOwn(at, Qt::CopyAction | Qt::MoveAction, own.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enterOwn);
    EXPECT_EQ(enterOwn.dropAction(), Qt::MoveAction);
    QDragLeaveEvent leave;
    QApplication::sendEvent(viewport, &leave);
    EXPECT_EQ(table->dropRow(), -1);

    // While a sheet is on the window nothing drops.
    QDialog sheet(fixture.window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    // The same data and point as in the drop that succeeded, so only the sheet can be the reason
    // for the refusal.
    QDragEnterEvent blocked(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &blocked);
    EXPECT_FALSE(blocked.isAccepted());
    EXPECT_EQ(table->dropRow(), -1);
    sheet.hide();
}

TEST(PFEntriesTableViewDrops, OneRowDragsAsItselfSeveralAsTheBadgedAddressImage)
{
    doctable::DocumentFixture fixture;
    for (const char *name : {"A", "B", "C"})
        fixture.add(QString::fromLatin1(name));
    PFEntriesTableView *table = fixture.table();
    QCoreApplication::processEvents();
    const int top = table->rowViewportPosition(1);

    QPoint hotSpot;
    // The hot spot is the pointer's place inside the row: 30 across and 3 below its top edge, so
    // the picture stays where the row was under the pointer.
    const QImage one = table->dragImageForRows({1}, QPoint(30, top + 3), &hotSpot);
    ASSERT_FALSE(one.isNull());
    // Compared in device-independent pixels, since on a scaled screen the image holds more pixels
    // than the row is wide.
    EXPECT_EQ(one.deviceIndependentSize().toSize(), QSize(table->viewport()->width(), table->rowHeight(1)));
    EXPECT_EQ(hotSpot, QPoint(30, 3));
    // Outlined in black, washed with white inside.
    EXPECT_EQ(one.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(one.pixelColor(one.width() - 1, one.height() - 1), QColor(Qt::black));
    const QColor inside = one.pixelColor(one.width() - 3, one.height() / 2);
    EXPECT_GE(inside.lightness(), 100);

    // The point is left empty: for several rows the hot spot comes from the image and not from
    // where the pointer was.
    const QImage several = table->dragImageForRows({0, 2}, QPoint(), &hotSpot);
    const QImage plain(QStringLiteral(":/images/DragURLImage.png"));
    ASSERT_FALSE(plain.isNull());
    EXPECT_GT(several.width(), plain.width());
    EXPECT_GT(several.height(), plain.height());
    // The pointer holds the middle of the address image below the badge.
    EXPECT_EQ(hotSpot.x(), plain.width() / 2);
    // The address image sits at the bottom of the taller picture. If it were 32 high in a picture
    // of 40, the middle would be 40 - 32 + 16 = 24 down.
    EXPECT_EQ(hotSpot.y(), several.height() - plain.height() + plain.height() / 2);
}

// Copies keep their images ---------------------------------------------------------------

namespace {

// The first image cell of a root table's text.
std::shared_ptr<MQImageDataCell> firstImageCell(PFTableContent *table)
{
    // Searches cell by cell and content by content, skipping anything that is not text. Only the
    // first attachment character of each text is looked at, and the search ends at the first
    // attachment found: if its cell is not an image cell, the cast makes the result null. Null
    // also means that no attachment was found.
    for (PFCellData *cell : table->arrayOfAllCells()) {
        for (const PFContentRef &content : cell->arrayOfContent()) {
            auto *text = dynamic_cast<PFTextContent *>(content.get());
            if (!text)
                continue;
            const kit::AttributedString &string = text->textStorage()->attributedString();
            const qsizetype at = string.string().indexOf(QChar(kit::AttachmentCharacter));
            if (at < 0)
                continue;
            const auto attachment = string.attribute(kit::AttachmentAttributeName, at).value<kit::TextAttachmentRef>();
            if (attachment)
                return std::dynamic_pointer_cast<MQImageDataCell>(attachment->attachmentCell());
        }
    }
    return nullptr;
}

} // namespace

// An image is held as a block of shared data that belongs to a document. The copy must refer to a
// block of the document it lands in, and the picture must come through saving and reopening that
// document alone.
TEST(PFEntryDragAndDrop, AnImageCopiedToAnotherDocumentIsSavedWithIt)
{
    QTemporaryDir dir;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString png = dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(picture.save(png));
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file's own bytes, not decoded pixels; the image data of the reopened cell is compared
    // with these.
    const QByteArray bytes = file.readAll();

    EntriesFixture source;
    const PFEntryRef image = source.document.createEntryFromFilePath(png);
    ASSERT_TRUE(image);
    source.document.insertEntry(image, nullptr);
    source.document.performEntryMaintenance();
    ASSERT_EQ(image->status(), PFEntry::StatusLaidOut);
    const std::shared_ptr<MQImageDataCell> sourceCell = firstImageCell(image->bodyRootTable().get());
    ASSERT_TRUE(sourceCell);
    const PFSharedDataController::Bytes sourceBlock = sourceCell->imageData();

    DropFixture target({"X"});
    // The target already holds the same bytes as a block of its own.
    const PFSharedDataController::Bytes targetBlock = target.document.sharedDataController()->shareData(QByteArray(bytes));
    doctest::FakeServices services;
    services.open = {&source.document, &target.document};
    const std::unique_ptr<QMimeData> data = source.document.tableViewWriteRows({0});
    ASSERT_TRUE(target.document.tableViewAcceptDrop(data.get(), 1));
    ASSERT_EQ(target.document.pfEntries().size(), 2);
    const std::shared_ptr<MQImageDataCell> copiedCell =
        firstImageCell(target.document.pfEntries().at(1)->bodyRootTable().get());
    ASSERT_TRUE(copiedCell);
    EXPECT_NE(copiedCell, sourceCell);
    // The same block and not merely equal bytes: the copy has been tied to the one the target
    // already held.
    EXPECT_EQ(copiedCell->imageData(), targetBlock);
    // The source's own image is left as it was.
    EXPECT_EQ(sourceCell->imageData(), sourceBlock);

    // Saved and opened again, the copy still shows its image.
    const QString saved = dir.filePath(QStringLiteral("copy.forage"));
    QString error;
    ASSERT_TRUE(target.document.writeToFile(saved, PFDocument::nativeType(), &error)) << error.toStdString();
    PFDocument reopened;
    ASSERT_TRUE(reopened.readFromFile(saved, PFDocument::nativeType()));
    ASSERT_TRUE(reopened.useLoadedDocument());
    ASSERT_EQ(reopened.pfEntries().size(), 2);
    const PFEntryRef &again = reopened.pfEntries().at(1);
    ASSERT_TRUE(again->bodyRootTable());
    const std::shared_ptr<MQImageDataCell> reopenedCell = firstImageCell(again->bodyRootTable().get());
    ASSERT_TRUE(reopenedCell);
    ASSERT_TRUE(reopenedCell->imageData());
    // The reopened document has a block of its own, so here the bytes are compared and not the
    // pointers.
    EXPECT_EQ(*reopenedCell->imageData(), bytes);
}

/*
 * Checks what a document writes to disk and what it makes of the files it opens: its own, older
 * and newer ones, damaged ones and files of another kind. Some files are saved by a document,
 * others are put together by the helpers as a keyed archive with one inner archive per entry.
 * Opening takes two steps in order, reading the file and then building the document with
 * useLoadedDocument. Results are judged by reopening, by comparing bytes, or by python3's
 * plistlib, which shares no code with the writer. Alerts, delayed calls and services are recorded
 * by the fixture, so a test can look at planned calls before it runs them.
 */
#include "DocumentFileTestSupport.h"

#include "document/PFDocument.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "document/PFPrintInfo.h"
#include "kit/archive/KeyedArchiver.h"
#include "kit/plist/PropertyList.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "document/PFRenderQueue.h"
#include "page/render/MQHTMLRenderer.h"
#include "page/table/MQTableObject.h"
#include "page/capture/PFSharedDataController.h"
#include "util/MQUtility.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace doctest;

namespace {

// A file that cannot be opened reads as empty, just like an empty file. Where two files are
// compared below, both writes are asserted first, so two missing files cannot pass as equal.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and took every byte. An existing file is replaced, and the file
// is closed when the function returns.
bool writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// What python3's plistlib finds in a document file (tests/document/scripts).
QJsonObject readWithPlistlib(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(PF_SOURCE_DIR "/tests/document/scripts/read_forage.py"), path});
    // A timeout of 60 seconds or a non-zero exit code marks the test as failed without stopping
    // it. The function returns a value, so a fatal assertion cannot be used here, and the caller
    // goes on with an empty object.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << "plistlib could not read the file: " << python.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Archives one entry on its own, the form in which entries lie inside the document's archive. As
// each is a separate block of bytes, one damaged entry can be skipped while its neighbours are
// still read.
QByteArray archivedEntry(const PFEntryRef &entry)
{
    // The classes are registered first, as the archive stores entries under class names.
    PFEntry::registerArchiveClasses();
    return kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(entry));
}

// A document file put together by hand: what a given version of the
// program, or a damaged or hostile file, might hold.
QByteArray documentFile(const QVariant &version, const QVariant &minor, const QVariantList &entries = {},
                        const QVariantMap &extraRoot = {})
{
    QVariantMap root = extraRoot;
    // An invalid QVariant leaves the key out altogether, which is how the tests make a file
    // without a version. A zero, a negative number or a text is stored as given.
    if (version.isValid())
        root.insert(QStringLiteral("version"), version);
    if (minor.isValid())
        root.insert(QStringLiteral("minorVersion"), minor);
    QVariantMap dict;
    PFSharedDataController store;
    // Even an empty store is archived, so that the dictionary has both keys a document writes.
    dict.insert(QStringLiteral("sharedData"), store.archivedSharedData(0));
    dict.insert(QStringLiteral("serializedEntries"), entries);
    // A "documentDict" passed in extraRoot wins, and then the entries argument has no effect.
    // Tests that need their own shared data use this and pass an empty entry list.
    if (!root.contains(QStringLiteral("documentDict")))
        root.insert(QStringLiteral("documentDict"), dict);
    return kit::KeyedArchiver::archivedDataWithRootObject(root);
}

PFEntryRef namedEntry(const QString &name, bool startsOnNewPage = true)
{
    auto entry = PFEntry::create();
    entry->setName(name);
    entry->setAddress(QStringLiteral("http://example.com/") + name);
    entry->setStartsOnNewPage(startsOnNewPage);
    return entry;
}

// Googletest makes a new fixture for each test, so the folder and the recorders start out empty.
// Tests that loop over rows share one fixture and have to clear the recorders themselves.
struct DocumentFileTest : ::testing::Test {
    QTemporaryDir folder;
    AlertRecorder alerts;
    DelayedCalls delayed;
    FakeServices services;

    QString path(const QString &name) const { return folder.filePath(name); }

    // Opens a file as the document controller does: read, then build.
    std::unique_ptr<PFDocument> open(const QString &file, bool *built = nullptr)
    {
        auto document = std::make_unique<PFDocument>();
        const bool read = document->readFromFile(file, PFDocument::nativeType());
        // A failed read skips the building step. The document is returned in either case, so that
        // a test can check what a failed opening left in it, and built may be null when the caller
        // does not ask.
        const bool ok = read && document->useLoadedDocument();
        if (built)
            *built = ok;
        return document;
    }
};

TEST_F(DocumentFileTest, AnEmptyDocumentReadsInPlistlibWithTheRootDictionaryOfTheFormat)
{
    PFDocument document;
    QString error;
    ASSERT_TRUE(document.writeToFile(path("empty.forage"), PFDocument::nativeType(), &error)) << error.toStdString();
    const QJsonObject file = readWithPlistlib(path("empty.forage"));
    EXPECT_EQ(file.value("magic").toString(), QStringLiteral("bplist00"));
    EXPECT_EQ(file.value("version").toInt(), 5);
    EXPECT_EQ(file.value("minorVersion").toInt(), 0);
    // Compared with a tolerance, since 43.2 has no exact binary form and may have passed through a
    // float.
    EXPECT_NEAR(file.value("leftMargin").toDouble(), 43.2, 1e-4);
    // No entries and no history: an empty array and no browser state.
    EXPECT_EQ(file.value("documentDictKeys").toArray(),
              (QJsonArray{QStringLiteral("serializedEntries"), QStringLiteral("sharedData")}));
    EXPECT_TRUE(file.value("entries").toArray().isEmpty());
    const QJsonArray stateKeys = file.value("stateKeys").toArray();
    // The count of 15 and the 15 names below together fix the set: a missing key fails the loop
    // and an extra one fails the count. The document has no window here, and the keys are written
    // all the same.
    EXPECT_EQ(stateKeys.size(), 15);
    for (const char *key : {"frame", "activeTab", "splitViewDetails", "drawerSplitViewDetails", "rulerVisible",
                            "framesVisible", "entriesColumnsConfig", "entriesScrollPoint", "docVisibleRect",
                            "selectedEntryIndices", "drawerState", "activeDrawerTab", "drawerSize",
                            "thumbVisibleRect", "miscProperties"})
        EXPECT_TRUE(stateKeys.contains(QString::fromLatin1(key))) << key;
}

TEST_F(DocumentFileTest, EntriesComeBackInTheirOrderWithTheirFlagsAndSaveAgainToTheSameBytes)
{
    // The second entry has three flags that differ from those of its neighbours, so a flag that is
    // lost or given to the wrong entry shows up.
    auto edited = namedEntry(QStringLiteral("second"), false);
    edited->setAutosizeOverride(true);
    edited->setSuppressBackgrounds(true);
    const QVariantList entries{archivedEntry(namedEntry(QStringLiteral("first"))), archivedEntry(edited),
                               archivedEntry(namedEntry(QStringLiteral("third")))};
    ASSERT_TRUE(writeAll(path("three.forage"), documentFile(5, 0, entries)));

    bool built = false;
    auto document = open(path("three.forage"), &built);
    ASSERT_TRUE(built);
    ASSERT_EQ(document->pfEntries().size(), 3);
    QStringList names;
    for (const auto &entry : document->pfEntries()) {
        names.append(entry->name());
        EXPECT_EQ(entry->parentDocument(), document.get());
        // Saved before they were rendered: in the list, not in the layout.
        EXPECT_FALSE(entry->hasBodyTable());
    }
    EXPECT_EQ(names, (QStringList{"first", "second", "third"}));
    const PFEntry &second = *document->pfEntries().at(1);
    EXPECT_FALSE(second.startsOnNewPage());
    EXPECT_TRUE(second.autosizeOverride());
    EXPECT_TRUE(second.suppressBackgrounds());
    // Entries without a table add nothing to the layout, although the list holds three.
    EXPECT_EQ(document->theLayout()->numberOfRootTables(), 0);

    // The bytes are compared between the first and the second save, not with the handmade file,
    // which lacks parts such as the document state that a real save adds. What matters is that
    // opening and saving again changes nothing.
    ASSERT_TRUE(document->writeToFile(path("again.forage"), PFDocument::nativeType()));
    auto reopened = open(path("again.forage"), &built);
    ASSERT_TRUE(built);
    ASSERT_TRUE(reopened->writeToFile(path("third.forage"), PFDocument::nativeType()));
    EXPECT_EQ(readAll(path("again.forage")), readAll(path("third.forage")));

    // Reads the saved file from outside the program as well, so an error made alike in writing and
    // reading would still be noticed.
    const QJsonObject file = readWithPlistlib(path("again.forage"));
    const QJsonArray read = file.value("entries").toArray();
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(read.at(1).toObject().value("class").toString(), QStringLiteral("PFEntry"));
    EXPECT_EQ(read.at(1).toObject().value("Name").toString(), QStringLiteral("second"));
    EXPECT_FALSE(read.at(1).toObject().value("StartsOnNewPage").toBool());
}

TEST_F(DocumentFileTest, ARenderedEntryComesBackLaidOutWithItsPageAndTable)
{
    // A file as a document with one rendered page and one plain entry
    // writes it: the page's bytes in the shared data, the entry archive
    // naming them, its root table inside.
    PFSharedDataController store;
    // The same address names the page and the entry, and the page's bytes go into the local store
    // that is archived further down. With a different store, the entry's archive would name bytes
    // the file does not hold.
    const QString url = QStringLiteral("http://example.com/a.html");
    auto page = loadedPage(url,
                           "<html><head><title>A</title></head><body><h1>Head</h1><p>Some <b>bold</b> text.</p>"
                           "<table border=1><tr><td>one</td><td>two</td></tr><tr><td colspan=2>three</td></tr>"
                           "</table></body></html>",
                           &store);
    // Renders directly on this thread, without the queue, as only the finished table is needed.
    auto rendered = MQHTMLRenderer::rendererWithHTML(page)->bodyTableObject();
    ASSERT_TRUE(rendered);
    // A root table is made by inserting the rendered table into a layout, so a scratch layout
    // serves for that. The document under test gets its own layout when the file is opened.
    PFLayoutController scratch;
    auto root = scratch.insertTable(*rendered, 0);
    ASSERT_TRUE(root);
    // Kept from before the archiving, as the measure for both the first opening and the reopening.
    const QString text = root->contentString_p();
    auto entry = PFEntry::initWithHTMLObject(page);
    entry->setName(QStringLiteral("A page"));
    entry->setAddress(url);
    entry->setBodyRootTable(root);
    entry->setAutosizeOverride(true);
    entry->setSuppressBackgrounds(true);
    auto plain = namedEntry(QStringLiteral("plain"), false);
    QVariantMap dict{{QStringLiteral("sharedData"), store.archivedSharedData(0)},
                     {QStringLiteral("serializedEntries"), QVariantList{archivedEntry(entry), archivedEntry(plain)}}};
    PFPrintInfo letter{QPageSize(QPageSize::Letter)};
    letter.setUniformMarginInches(0.6f);
    ASSERT_TRUE(writeAll(path("rendered.forage"),
                         documentFile(5, 0, {}, {{QStringLiteral("documentDict"), dict},
                                                 {QStringLiteral("printInfo"), letter.dictionary()}})));

    bool built = false;
    auto document = open(path("rendered.forage"), &built);
    ASSERT_TRUE(built);
    ASSERT_EQ(document->pfEntries().size(), 2);
    const PFEntryRef &first = document->pfEntries().at(0);
    ASSERT_TRUE(first->bodyRootTable());
    EXPECT_EQ(document->theLayout()->numberOfRootTables(), 1);
    EXPECT_EQ(document->indexInLayoutOfEntry(first.get()), 0);
    // Layout positions count only entries with a table, so the plain entry at row 1 has none.
    EXPECT_EQ(document->indexInLayoutOfEntry(document->pfEntries().at(1).get()), PFLayout::NotFound_k);
    // The flag was set on the entry, and after opening it has to be in force on the table too.
    EXPECT_TRUE(first->bodyRootTable()->suppressBackgrounds());
    EXPECT_GT(document->theLayout()->numberOfPages(), 0);
    EXPECT_EQ(first->bodyRootTable()->contentString_p(), text);
    EXPECT_NEAR(document->theLayout()->paperSize().width(), 986.0, 1e-3);
    ASSERT_TRUE(first->HTMLObject());
    ASSERT_TRUE(first->HTMLObject()->data());
    EXPECT_TRUE(first->HTMLObject()->data()->contains("<h1>Head</h1>"));
    EXPECT_TRUE(first->isLoaded());

    // Saved and opened again: the same entries, tables and page set-up; two
    // saves of one document write the same bytes.
    ASSERT_TRUE(document->writeToFile(path("resaved.forage"), PFDocument::nativeType()));
    // Nothing changes between the two saves, so a difference would come from the saving itself,
    // for instance from an unstable order of keys.
    ASSERT_TRUE(document->writeToFile(path("resaved2.forage"), PFDocument::nativeType()));
    EXPECT_EQ(readAll(path("resaved.forage")), readAll(path("resaved2.forage")));
    const QJsonArray read = readWithPlistlib(path("resaved.forage")).value("entries").toArray();
    ASSERT_EQ(read.size(), 2);
    EXPECT_TRUE(read.at(0).toObject().value("HasTable").toBool());
    EXPECT_FALSE(read.at(1).toObject().value("HasTable").toBool());
    auto reopened = open(path("resaved.forage"), &built);
    ASSERT_TRUE(built);
    ASSERT_EQ(reopened->pfEntries().size(), 2);
    const PFEntryRef &again = reopened->pfEntries().at(0);
    ASSERT_TRUE(again->bodyRootTable());
    EXPECT_EQ(again->bodyRootTable()->contentString_p(), text);
    EXPECT_TRUE(again->autosizeOverride());
    EXPECT_EQ(again->name(), QStringLiteral("A page"));
    // Both sides are dereferenced, so the bytes are compared and not the pointers, which belong to
    // two documents.
    EXPECT_EQ(*again->HTMLObject()->data(), *first->HTMLObject()->data());
    EXPECT_EQ(reopened->printInfo()->dictionary(), document->printInfo()->dictionary());
    EXPECT_EQ(reopened->theLayout()->numberOfPages(), document->theLayout()->numberOfPages());
}

// Takes a page the whole way: into the document, through the render queue, into the layout, to
// disk and back.
TEST_F(DocumentFileTest, APageRendersOnTheRenderThreadIntoTheLayoutThenSavesAndReopens)
{
    PFDocument document;
    auto page = loadedPage(QStringLiteral("http://example.com/b.html"),
                           "<html><head><title>B page</title></head><body><p>Rendered on its own thread.</p>"
                           "<table><tr><td>left</td><td>right</td></tr></table></body></html>",
                           document.sharedDataController());
    // The page was loaded with this document's own store, and the entry is inserted before the
    // rendering begins, so the finished table has a place to go.
    PFEntryRef entry = document.createEntryFromHTMLObject(page);
    ASSERT_TRUE(entry);
    document.insertEntry(entry, nullptr);
    entry->beginRender();
    EXPECT_EQ(entry->status(), PFEntry::StatusRendering);
    // First the queue has to run empty, then the delayed calls are run by hand, since the fixture
    // only records them. The other way round, calls planned by the finished rendering would be
    // left over.
    ASSERT_TRUE(PFRenderQueue::shared().waitUntilIdle(30000));
    delayed.runAll(); // re-layout and the like
    ASSERT_TRUE(entry->bodyRootTable());
    EXPECT_EQ(entry->status(), PFEntry::StatusLaidOut);
    EXPECT_EQ(document.indexInLayoutOfEntry(entry.get()), 0);
    // The page count is read only after the tables waiting for layout have been laid out again.
    document.theLayout()->relayOutRootTablesNeedingDisplay();
    EXPECT_GT(document.theLayout()->numberOfPages(), 0);
    const QString text = entry->bodyRootTable()->contentString_p();
    EXPECT_TRUE(text.contains(QStringLiteral("Rendered on its own thread."))) << text.toStdString();

    // With a file name set, saveDocument has a place to write to and needs no name from the user.
    document.setFileName(path("b.forage"));
    ASSERT_TRUE(document.saveDocument());
    EXPECT_FALSE(document.isDocumentEdited());
    bool built = false;
    auto reopened = open(path("b.forage"), &built);
    ASSERT_TRUE(built);
    ASSERT_EQ(reopened->pfEntries().size(), 1);
    const PFEntryRef &again = reopened->pfEntries().at(0);
    ASSERT_TRUE(again->bodyRootTable());
    EXPECT_EQ(again->bodyRootTable()->contentString_p(), text);
    EXPECT_EQ(again->name(), entry->name());
    EXPECT_EQ(again->address(), entry->address());
    EXPECT_EQ(reopened->theLayout()->numberOfPages(), document.theLayout()->numberOfPages());
}

TEST_F(DocumentFileTest, PagesWhoseBytesNeverWentThroughTheStoreKeepThemAndIdenticalBytesAreWrittenOnce)
{
    PFDocument document;
    const QByteArray html = "<html><body><p>The same page twice, fetched twice.</p></body></html>";
    // Two fetches of one page: equal bytes in two separate blocks, neither
    // known to the document's store.
    for (const char *name : {"one", "two"}) {
        // No store is passed here, so the page keeps its bytes to itself. Only the save brings
        // them into the document's store.
        auto entry = document.createEntryFromHTMLObject(loadedPage(QStringLiteral("http://example.com/same.html"), html));
        entry->setName(QString::fromLatin1(name));
        document.insertEntry(entry, nullptr);
    }
    ASSERT_TRUE(document.writeToFile(path("same.forage"), PFDocument::nativeType()));
    // Two separate blocks with equal bytes end up as one item, so the store goes by content and
    // not by where the bytes lie.
    EXPECT_EQ(document.sharedDataController()->count(), 1);
    bool built = false;
    auto reopened = open(path("same.forage"), &built);
    ASSERT_TRUE(built);
    ASSERT_EQ(reopened->pfEntries().size(), 2);
    for (const auto &entry : reopened->pfEntries()) {
        ASSERT_TRUE(entry->HTMLObject() && entry->HTMLObject()->data()) << entry->name().toStdString();
        EXPECT_EQ(*entry->HTMLObject()->data(), html);
        // The page's own bytes also have to be found among its resources under its address, not
        // only through data().
        EXPECT_EQ(*entry->HTMLObject()->resourceDictionary().value(QStringLiteral("http://example.com/same.html")), html);
    }
}

namespace links {

using kit::PropertyList;
using kit::PropertyListUID;

// In a keyed archive one object refers to another by its index in the "$objects" list, and this
// wraps such an index.
QVariant uid(qsizetype index)
{
    return QVariant::fromValue(PropertyListUID(quint64(index)));
}

// Appends an archived list of strings to "$objects" and answers its reference.
QVariant appendStringList(QVariantList &objects, const QStringList &strings)
{
    // An archived list needs a reference to its class record. An NSArray record already in the
    // archive is used again, and one is added only when there is none.
    qsizetype arrayClass = -1;
    for (qsizetype i = 0; i < objects.size() && arrayClass < 0; ++i) {
        if (objects.at(i).toMap().value(QStringLiteral("$classname")) == QStringLiteral("NSArray"))
            arrayClass = i;
    }
    if (arrayClass < 0) {
        objects.append(QVariantMap{{QStringLiteral("$classname"), QStringLiteral("NSArray")},
                                   {QStringLiteral("$classes"), QStringList{"NSArray", "NSObject"}}});
        arrayClass = objects.size() - 1;
    }
    QVariantList refs;
    // New objects go at the end, so the indices already in use stay valid. With ten objects and
    // the class record present, a single string lands at 10, the list at 11, and the answer refers
    // to 11.
    for (const QString &string : strings) {
        objects.append(string);
        refs.append(uid(objects.size() - 1));
    }
    objects.append(QVariantMap{{QStringLiteral("NS.objects"), refs}, {QStringLiteral("$class"), uid(arrayClass)}});
    return uid(objects.size() - 1);
}

using PageEdit = std::function<void(QVariantMap &page, QVariantList &objects)>;

// The document file with the archived page of its entries edited, as a
// damaged file or another program's might hold it.
QByteArray withPagesEdited(const QByteArray &file, const PageEdit &edit)
{
    // Works on two levels: the outer archive holds the entries as byte blocks, and each block is
    // an archive with its own "$objects". Both have to be unpacked, changed and packed again.
    QVariantMap root = PropertyList::read(file).toMap();
    QVariantList rootObjects = root.value(QStringLiteral("$objects")).toList();
    for (QVariant &element : rootObjects) {
        // Entry archives are told from the other objects by the bytes a binary property list
        // begins with.
        if (!element.toByteArray().startsWith("bplist00"))
            continue;
        QVariantMap entry = PropertyList::read(element.toByteArray()).toMap();
        QVariantList objects = entry.value(QStringLiteral("$objects")).toList();
        // The class record is looked up first, because objects name their class by its index. If
        // the block holds no page class, the index stays -1 and the next loop does not run.
        qsizetype pageClass = -1;
        for (qsizetype i = 0; i < objects.size(); ++i) {
            if (objects.at(i).toMap().value(QStringLiteral("$classname")) == QStringLiteral("MQHTMLObject"))
                pageClass = i;
        }
        for (qsizetype i = 0; i < objects.size() && pageClass >= 0; ++i) {
            QVariantMap object = objects.at(i).toMap();
            if (object.value(QStringLiteral("$class")).value<PropertyListUID>().value() != quint64(pageClass))
                continue;
            // The edit works on a copy of the page, since it may append to the list and so move
            // the elements in memory. The copy is put back afterwards at the same index, which
            // appending does not change.
            edit(object, objects);
            objects[i] = object;
        }
        entry.insert(QStringLiteral("$objects"), objects);
        // The element is a reference into rootObjects, so this replaces the block in place. That
        // list is itself a copy, which is why it is put back into the root below.
        element = PropertyList::write(entry, PropertyList::Format::Binary);
    }
    root.insert(QStringLiteral("$objects"), rootObjects);
    return PropertyList::write(root, PropertyList::Format::Binary);
}

} // namespace links

// The stored addresses and texts of links count only as a matching pair of lists. Anything else is
// discarded, and the links are made again from the page's bytes.
TEST_F(DocumentFileTest, StoredLinkListsAreKeptAsAPairOrMadeAgainFromThePageAndTwoSavesWriteTheSameBytes)
{
    const QString url = QStringLiteral("http://example.com/a.html");
    const QStringList fromBytes{QStringLiteral("http://example.com/next.html")};
    PFDocument made;
    auto entry = made.createEntryFromHTMLObject(
        loadedPage(url, "<html><body><a href=\"next.html\">Next</a></body></html>", made.sharedDataController()));
    made.insertEntry(entry, nullptr);
    ASSERT_EQ(entry->HTMLObject()->linkHREFs(), fromBytes);
    const QByteArray file = made.dataRepresentationOfType(PFDocument::nativeType());
    ASSERT_FALSE(file.isEmpty());

    // An address that does not occur in the page, so the result tells whether the stored list or
    // the page was used.
    const QStringList other{QStringLiteral("http://example.com/elsewhere.html")};
    const QStringList otherText{QStringLiteral("Elsewhere")};
    const QString hrefsKey = QStringLiteral("linkHREFs");
    const QString descsKey = QStringLiteral("linkDescs");
    struct Row {
        const char *name;
        links::PageEdit edit;
        QStringList links;   // what the opened page answers
    };
    const Row rows[] = {
        {"a pair that differs from the page is kept", [&](QVariantMap &page, QVariantList &objects) {
             page.insert(hrefsKey, links::appendStringList(objects, other));
             page.insert(descsKey, links::appendStringList(objects, otherText));
         }, other},
        {"addresses without texts", [&](QVariantMap &page, QVariantList &objects) {
             page.insert(hrefsKey, links::appendStringList(objects, other));
             page.remove(descsKey);
         }, fromBytes},
        {"texts without addresses", [&](QVariantMap &page, QVariantList &objects) {
             page.remove(hrefsKey);
             page.insert(descsKey, links::appendStringList(objects, otherText));
         }, fromBytes},
        {"lists of two lengths", [&](QVariantMap &page, QVariantList &objects) {
             // Two addresses stand against one text, so the lists cannot be paired.
             page.insert(hrefsKey, links::appendStringList(objects, other + fromBytes));
             page.insert(descsKey, links::appendStringList(objects, otherText));
         }, fromBytes},
        {"addresses that are no list", [&](QVariantMap &page, QVariantList &objects) {
             // The reference is valid but leads to a plain string instead of an array.
             objects.append(other.first());
             page.insert(hrefsKey, links::uid(objects.size() - 1));
             page.insert(descsKey, links::appendStringList(objects, otherText));
         }, fromBytes},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto document = std::make_unique<PFDocument>();
        ASSERT_TRUE(document->loadDataRepresentation(links::withPagesEdited(file, row.edit), PFDocument::nativeType()));
        ASSERT_TRUE(document->useLoadedDocument());
        ASSERT_EQ(document->pfEntries().size(), 1);
        const auto page = document->pfEntries().first()->HTMLObject();
        ASSERT_TRUE(page);
        // Both saves are taken before the page is asked for its links, so that question cannot
        // have influenced the bytes.
        const QByteArray first = document->dataRepresentationOfType(PFDocument::nativeType());
        const QByteArray second = document->dataRepresentationOfType(PFDocument::nativeType());
        ASSERT_FALSE(first.isEmpty());
        EXPECT_EQ(first, second);
        EXPECT_EQ(page->linkHREFs(), row.links);
        // Checked by count, as each address needs its text: one of each in every row, whether kept
        // or made again.
        EXPECT_EQ(page->linkDescriptions().size(), row.links.size());

        auto reopened = std::make_unique<PFDocument>();
        ASSERT_TRUE(reopened->loadDataRepresentation(first, PFDocument::nativeType()));
        ASSERT_TRUE(reopened->useLoadedDocument());
        EXPECT_EQ(reopened->pfEntries().first()->HTMLObject()->linkHREFs(), row.links);
        // Saving what was read from the first save gives the same bytes once more, so a repaired
        // file stays stable from then on.
        EXPECT_EQ(reopened->dataRepresentationOfType(PFDocument::nativeType()), first);
    }
}

// An entry whose archive cannot be written (here: a value no archive holds).
struct UnarchivableEntry : PFEntry {
    void encodeWithCoder(kit::KeyedArchiver &coder) const override
    {
        PFEntry::encodeWithCoder(coder);
        // The ordinary fields are encoded before this, so it is this one value that makes the
        // archive fail.
        coder.encodeObject(QVariant::fromValue(QPointF(1, 2)), QStringLiteral("Unwritable"));
    }
};

TEST_F(DocumentFileTest, AnEntryThatCannotBeArchivedFailsTheSaveAndKeepsTheOldFile)
{
    const QByteArray old = "the old document, as it was";
    ASSERT_TRUE(writeAll(path("keep.forage"), old));
    PFDocument document;
    document.insertEntry(namedEntry(QStringLiteral("fine")), nullptr);
    auto bad = std::make_shared<UnarchivableEntry>();
    bad->setName(QStringLiteral("troublesome"));
    // Inserted second, at row 1. The alert counts from one and therefore speaks of entry 2.
    document.insertEntry(bad, nullptr);
    document.setFileName(path("keep.forage"));
    QString error;
    // Asking for the data reports the failure through the error text alone. The single alert found
    // below comes from the save.
    EXPECT_TRUE(document.dataRepresentationOfType(PFDocument::nativeType(), &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("troublesome"))) << error.toStdString();
    EXPECT_FALSE(document.saveDocument());
    EXPECT_EQ(readAll(path("keep.forage")), old);
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_TRUE(alerts.alerts.at(0).message.contains(QStringLiteral("Entry 2, “troublesome”")))
        << alerts.alerts.at(0).message.toStdString();
}

TEST_F(DocumentFileTest, FailingSavesLeaveTheOldFileByteForByteAndSayWhy)
{
    const QByteArray old = "the old document, as it was";
    // Each row prepares a place where saving must fail and answers the file to use. What it
    // changed beyond the folder has to be undone in tearDown.
    struct Row {
        const char *name;
        std::function<QString(DocumentFileTest &)> setUp; // answers the path to save to
        std::function<void()> tearDown;
    };
    const Row rows[] = {
        {"injected write failure",
         [](DocumentFileTest &t) {
             // The injected failure is static and applies to documents made later as well, so it
             // is taken back once the row is done.
             PFDocument::setInjectedWriteFailure(QStringLiteral("No space left on device"));
             return t.path("injected.forage");
         },
         [] { PFDocument::setInjectedWriteFailure(QString()); }},
        {"read-only folder",
         [](DocumentFileTest &t) {
             QDir(t.folder.path()).mkdir(QStringLiteral("locked"));
             // The old file has to be written before the folder is locked, because no new file can
             // be made in it afterwards.
             const QString file = t.path("locked/doc.forage");
             writeAll(file, "the old document, as it was");
             QFile::setPermissions(t.path("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             return file;
         },
         [] {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = row.setUp(*this);
        writeAll(file, old); // no-op where the folder is locked already
        if (QString(row.name) == QLatin1String("read-only folder")) {
            // Tries whether the lock has any effect by making a file. If that works, the row is
            // skipped, and tearDown is called here because continue passes over the call at the
            // end of the loop.
            QFile probe(QFileInfo(file).dir().filePath(QStringLiteral("probe")));
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                row.tearDown();
                // The super-user writes into any folder: nothing to refuse.
                continue;
            }
        }
        PFDocument document;
        document.setFileName(file);
        // Marks the document as changed, so the check after the failed save can tell whether the
        // mark survived.
        document.updateChangeCount(PFDocument::ChangeDone);
        alerts.alerts.clear();
        EXPECT_FALSE(document.saveDocument());
        EXPECT_EQ(readAll(file), old);
        ASSERT_EQ(alerts.alerts.size(), 1);
        EXPECT_EQ(alerts.alerts.at(0).title, QStringLiteral("The document could not be saved"));
        EXPECT_FALSE(alerts.alerts.at(0).message.isEmpty());
        EXPECT_TRUE(document.isDocumentEdited()) << "nothing was saved";
        QStringList left = QDir(QFileInfo(file).path()).entryList(QDir::Files);
        // Only the target may be left among the files of its folder. A second name would be a
        // partly written file from the failed save.
        EXPECT_EQ(left, QStringList{QFileInfo(file).fileName()}) << "no temporary file is left behind";
        row.tearDown();
    }
    // Gives the owner write permission again, without which the temporary folder could not be
    // emptied and removed.
    QFile::setPermissions(path("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(DocumentFileTest, VersionsTakeTheirPaths)
{
    // One row for each kind of version. 5.0 opens silently, 5.1 opens with a warning, and 6 is
    // refused at once with an alert. 1 is refused with a delayed warning, while other lower
    // numbers, a missing version and a text open as older documents. The call that clears the
    // change count is planned only when the opening succeeds.
    struct Row {
        QVariant version;
        QVariant minor;
        bool opens;
        QStringList immediateAlerts;
        QStringList delayed; // delayed calls planned, in order
    } rows[] = {
        {5, 0, true, {}, {"clearChangeCount"}},
        {5, 1, true, {}, {"complainAboutMinorNewerDocument", "clearChangeCount"}},
        {6, 0, false, {"This document needs a newer version"}, {}},
        {1, 0, false, {}, {"complainAboutOlderDocument"}},
        {4, 0, true, {}, {"complainAboutOlderDocument", "clearChangeCount"}},
        {2, 3, true, {}, {"complainAboutOlderDocument", "clearChangeCount"}},
        {0, 0, true, {}, {"complainAboutOlderDocument", "clearChangeCount"}},
        {-3, 0, true, {}, {"complainAboutOlderDocument", "clearChangeCount"}},
        {QVariant(), QVariant(), true, {}, {"complainAboutOlderDocument", "clearChangeCount"}}, // no "version"
        {QStringLiteral("5"), 0, true, {}, {"complainAboutOlderDocument", "clearChangeCount"}}, // text is no number
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.version.toString().toStdString() + "." + row.minor.toString().toStdString());
        alerts.alerts.clear();
        // The fixture serves all rows, so calls left from the row before would spoil the
        // comparison of names.
        delayed.calls.clear();
        const QVariantList entries{archivedEntry(namedEntry(QStringLiteral("one")))};
        ASSERT_TRUE(writeAll(path("v.forage"), documentFile(row.version, row.minor, entries)));
        bool built = false;
        auto document = open(path("v.forage"), &built);
        EXPECT_EQ(built, row.opens);
        // Looked at before the delayed calls run, so only alerts raised during the opening itself
        // are counted.
        EXPECT_EQ(alerts.titles(), row.immediateAlerts);
        EXPECT_EQ(delayed.names(), row.delayed);
        EXPECT_FALSE(services.loading) << "every opening, failed or not, ends the loading state";
        EXPECT_EQ(document->pfEntries().size(), row.opens ? 1 : 0);
        // The delayed warnings are sheets with their own texts.
        delayed.runAll();
        // Looks for the title instead of comparing the whole list, as alerts raised during the
        // opening are recorded there too.
        if (row.delayed.contains("complainAboutMinorNewerDocument")) {
            EXPECT_TRUE(alerts.titles().contains("This document was made by a newer version"));
        }
        if (row.delayed.contains("complainAboutOlderDocument")) {
            EXPECT_TRUE(alerts.titles().contains("This document was made by an older version"));
        }
    }
}

TEST_F(DocumentFileTest, FilesThatCannotBeReadAreRefusedAndEndTheLoadingState)
{
    // An intact file, of which one row keeps only the first half. The rows fail at different
    // stages, from no bytes at all to a sound archive that holds a string where a dictionary
    // belongs.
    const QByteArray good = documentFile(5, 0);
    struct Row {
        const char *name;
        QByteArray data;
    } rows[] = {
        {"empty", QByteArray()},
        {"not a property list", "this is not a document"},
        {"a property list of another layout", QByteArray("bplist00") + QByteArray(40, '\0')},
        {"cut short", good.left(good.size() / 2)},
        {"an archive whose root is no dictionary",
         kit::KeyedArchiver::archivedDataWithRootObject(QStringLiteral("just a string"))},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(writeAll(path("bad.forage"), row.data));
        services.loading = false;
        // Starts as true, so the false expected below must come from the opening.
        bool built = true;
        auto document = open(path("bad.forage"), &built);
        EXPECT_FALSE(built);
        EXPECT_FALSE(services.loading);
        // After a failed reading the document has not taken the file's name, so it is not tied to
        // a file it could not read.
        EXPECT_TRUE(document->fileName().isEmpty());
    }
}

TEST_F(DocumentFileTest, UnreadableSharedDataFailsTheOpeningAfterTheStateWasApplied)
{
    // The shared data is too short to be a store, while the entry beside it is sound. That entry
    // is not taken over either, because the opening fails as a whole.
    QVariantMap dict{{QStringLiteral("sharedData"), QByteArray("short")},
                     {QStringLiteral("serializedEntries"), QVariantList{archivedEntry(namedEntry("one"))}}};
    const QVariantMap state{{QStringLiteral("framesVisible"), true}};
    ASSERT_TRUE(writeAll(path("store.forage"),
                         documentFile(5, 0, {}, {{QStringLiteral("documentDict"), dict},
                                                 {QStringLiteral("documentState"), state}})));
    bool built = true;
    auto document = open(path("store.forage"), &built);
    EXPECT_FALSE(built);
    EXPECT_TRUE(MQUtility::documentOpenFailure());
    EXPECT_TRUE(document->pfEntries().isEmpty());
    // The frames are on although the building failed, which shows that this part of the state is
    // applied before the shared data is read.
    EXPECT_TRUE(document->theLayout()->framesVisible());
    EXPECT_FALSE(services.loading);
}

TEST_F(DocumentFileTest, EntriesThatCannotBeReadAreLeftOutAnnouncedAndTheNextSaveAsksFirst)
{
    // One good entry and three bad ones, each bad in its own way: bytes that are no archive, a
    // string instead of bytes, and a sound archive whose root is no entry. The announcement
    // therefore speaks of 3 entries.
    const QVariantList entries{archivedEntry(namedEntry(QStringLiteral("kept"))), QByteArray("damaged entry"),
                               QStringLiteral("not even data"),
                               kit::KeyedArchiver::archivedDataWithRootObject(QStringLiteral("not an entry"))};
    ASSERT_TRUE(writeAll(path("skipped.forage"), documentFile(5, 0, entries)));
    const QByteArray original = readAll(path("skipped.forage"));
    bool built = false;
    auto document = open(path("skipped.forage"), &built);
    ASSERT_TRUE(built);
    ASSERT_EQ(document->pfEntries().size(), 1);
    EXPECT_TRUE(document->skippedEntriesAtOpening());
    EXPECT_TRUE(delayed.names().contains("announceSkippedEntries"));
    delayed.runAll();
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_TRUE(alerts.alerts.at(0).message.startsWith(QStringLiteral("3 entries")));

    // Save: the user is asked first. Cancel keeps everything as it is.
    alerts.alerts.clear();
    // The answer is the index of the button pressed. 0 is "Save As…", and 2 cancels, so
    // saveDocument returns false and the file keeps its bytes.
    alerts.answer = [](const PFDocument::Alert &) { return 2; };
    EXPECT_FALSE(document->saveDocument());
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_EQ(alerts.alerts.at(0).buttons.first(), QStringLiteral("Save As…"));
    EXPECT_EQ(readAll(path("skipped.forage")), original);

    // Save As… from that question saves under the new name and leaves the
    // original file alone; the next Save asks no more.
    alerts.alerts.clear();
    alerts.answer = [](const PFDocument::Alert &) { return 0; };
    QStringList asked;
    // Stands in for the file dialog and returns a fixed path. The panel is static and this one
    // refers to local variables, so it is removed right after the save.
    PFDocument::setSavePanel([&](PFDocument *, const QString &suggested) {
        asked.append(suggested);
        return path("copy.forage");
    });
    EXPECT_TRUE(document->saveDocument());
    PFDocument::setSavePanel({});
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(readAll(path("skipped.forage")), original);
    EXPECT_EQ(document->fileName(), path("copy.forage"));
    // The copy holds just what the document holds, so the mark is dropped. That is why the last
    // save asks nothing.
    EXPECT_FALSE(document->skippedEntriesAtOpening());
    alerts.alerts.clear();
    EXPECT_TRUE(document->saveDocument());
    EXPECT_TRUE(alerts.alerts.isEmpty());
}

// After an opening, a delayed call resets the change count. If the user has edited in the
// meantime, that call must leave the document marked as changed.
TEST_F(DocumentFileTest, TheDelayedClearNeverSwallowsAChangeTheUserMade)
{
    ASSERT_TRUE(writeAll(path("clear.forage"), documentFile(5, 0)));
    struct Row {
        const char *name;
        bool userChanges;
        bool editedAfterwards;
    } rows[] = {
        {"nothing changed", false, false},
        {"the user changed something within the half second", true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        delayed.calls.clear();
        bool built = false;
        auto document = open(path("clear.forage"), &built);
        ASSERT_TRUE(built);
        EXPECT_FALSE(document->isDocumentEdited()) << "restoring the state is no change";
        ASSERT_EQ(delayed.names(), QStringList{"clearChangeCount"});
        EXPECT_EQ(delayed.calls.at(0).milliseconds, 500);
        // The change comes after the opening and before the delayed calls run, as an edit within
        // those 500 milliseconds would.
        if (row.userChanges)
            document->updateChangeCount(PFDocument::ChangeDone);
        delayed.runAll();
        EXPECT_EQ(document->isDocumentEdited(), row.editedAfterwards);
    }
}

TEST_F(DocumentFileTest, ASaveDuringCaptureGoesOnOnlyWithTheDefaultButton)
{
    // With nothing being captured no question comes, so the first row saves although its answer
    // would refuse. In the others, answer 0 is the default button and goes on, while 1 stops the
    // save. One page and several pages have separate wording.
    struct Row {
        int capturing;
        int answer;
        bool saved;
        QString message;
    } rows[] = {
        {0, 1, true, {}},
        {1, 0, true, "One page is still being captured. If you save now, it will not be in the saved document."},
        {3, 0, true, "3 pages are still being captured. If you save now, they will not be in the saved document."},
        {2, 1, false, "2 pages are still being captured. If you save now, they will not be in the saved document."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.capturing);
        PFDocument document;
        auto browser = std::make_unique<FakeBrowser>();
        browser->capturing = row.capturing;
        document.setBrowser(std::move(browser));
        document.setFileName(path("capture.forage"));
        // Removes what the row before saved, so that the file's existence reflects this save
        // alone.
        QFile::remove(path("capture.forage"));
        alerts.alerts.clear();
        alerts.answer = [&row](const PFDocument::Alert &) { return row.answer; };
        EXPECT_EQ(document.saveDocument(), row.saved);
        EXPECT_EQ(QFile::exists(path("capture.forage")), row.saved);
        if (row.message.isEmpty()) {
            EXPECT_TRUE(alerts.alerts.isEmpty());
        } else {
            ASSERT_EQ(alerts.alerts.size(), 1);
            EXPECT_EQ(alerts.alerts.at(0).message, row.message);
            // The question comes as a box of its own and not as a sheet on the window.
            EXPECT_FALSE(alerts.alerts.at(0).sheet);
        }
    }
    // The last answer refers to a row of this test, while the recorder lives on until the fixture
    // is destroyed. It is replaced before the rows go.
    alerts.answer = [](const PFDocument::Alert &) { return 0; };
}

TEST_F(DocumentFileTest, TheBrowserStateIsWrittenAndHandedBack)
{
    PFDocument document;
    auto browser = std::make_unique<FakeBrowser>();
    browser->state = {{QStringLiteral("_serialHistory"), QVariantList{QStringLiteral("http://example.com/")}}};
    document.setBrowser(std::move(browser));
    ASSERT_TRUE(document.writeToFile(path("history.forage"), PFDocument::nativeType()));
    // The key appears because this browser has a state to give. The empty document at the top of
    // the tests has no browser and writes only the two other keys.
    EXPECT_TRUE(readWithPlistlib(path("history.forage")).value("documentDictKeys").toArray().contains("browserState"));

    auto reopened = std::make_unique<PFDocument>();
    auto fake = std::make_unique<FakeBrowser>();
    // The plain pointer is taken before the document becomes the owner, so the test can still see
    // what is handed back. It is valid for as long as the document keeps that browser.
    FakeBrowser *reader = fake.get();
    // The browser has to be in place before the document is built, since that is when the saved
    // state is handed to it.
    reopened->setBrowser(std::move(fake));
    ASSERT_TRUE(reopened->readFromFile(path("history.forage"), PFDocument::nativeType()));
    ASSERT_TRUE(reopened->useLoadedDocument());
    EXPECT_EQ(reader->restored.value(QStringLiteral("_serialHistory")).toList(),
              QVariantList{QStringLiteral("http://example.com/")});
}

TEST_F(DocumentFileTest, AFileOfAnotherKindOpensAsAnUntitledDocumentShowingIt)
{
    ASSERT_TRUE(writeAll(path("page.html"), "<p>hello</p>"));
    PFDocument document;
    auto browser = std::make_unique<FakeBrowser>();
    FakeBrowser *fake = browser.get();
    document.setBrowser(std::move(browser));
    // With a type other than the native one, the file is not read as an archive. The browser is
    // given its local address instead.
    ASSERT_TRUE(document.readFromFile(path("page.html"), QStringLiteral("HTML Document")));
    ASSERT_TRUE(document.useLoadedDocument());
    EXPECT_EQ(fake->loaded, QStringList{QUrl::fromLocalFile(path("page.html")).toString()});
    // The page's file does not become the document's own file, so the document still has no name
    // to save under.
    EXPECT_TRUE(document.fileName().isEmpty());
}

TEST_F(DocumentFileTest, TheWindowTakesTheSavedSizeKeepsItsPlaceAndTheRestOfItsState)
{
    PFDocumentWindow window;
    window.setGeometry(40, 50, 900, 700);
    window.show();
    PFDocument document;
    document.setWindow(&window, &window);
    // Read after the window is shown, since showing it may move it. It is the reference for the
    // check that restoring leaves the position alone.
    const QPoint place = window.pos();
    // The saved frame has both another origin and another size. Only the size is used: the window
    // goes from 900 by 700 to 640 by 480 and does not move to 300, 400.
    QVariantMap state{{QStringLiteral("frame"), QStringLiteral("{{300, 400}, {640, 480}}")},
                      {QStringLiteral("activeTab"), QStringLiteral("browser")},
                      {QStringLiteral("drawerState"), 1},
                      {QStringLiteral("activeDrawerTab"), QStringLiteral("search")},
                      {QStringLiteral("framesVisible"), true},
                      {QStringLiteral("rulerVisible"), false},
                      {QStringLiteral("miscProperties"), QVariantMap{{QStringLiteral("updateType"), 1}}}};
    // The state is applied in two parts, in the order used at an opening: one before the layout is
    // built and one after. Both get the same dictionary and each picks out its own keys.
    document.setPreLayoutDocumentState(state);
    document.setPostLayoutDocumentState(state);
    EXPECT_EQ(window.size(), QSize(640, 480));
    EXPECT_EQ(window.pos(), place);
    EXPECT_EQ(window.selectedTabIdentifier(), QStringLiteral("browser"));
    EXPECT_TRUE(window.isDrawerVisible());
    EXPECT_EQ(window.selectedDrawerTabIdentifier(), QStringLiteral("search"));
    EXPECT_TRUE(document.theLayout()->framesVisible());
    EXPECT_EQ(document.properties().value(QStringLiteral("updateType")).toInt(), 1);

    // Reads the state back from the window and the layout, so what was restored would also be
    // saved again.
    const QVariantMap saved = document.documentState();
    EXPECT_EQ(saved.value(QStringLiteral("activeTab")).toString(), QStringLiteral("browser"));
    EXPECT_EQ(saved.value(QStringLiteral("drawerState")).toInt(), 1);
    EXPECT_EQ(saved.value(QStringLiteral("activeDrawerTab")).toString(), QStringLiteral("search"));
    EXPECT_FALSE(saved.value(QStringLiteral("rulerVisible")).toBool());
    EXPECT_TRUE(saved.value(QStringLiteral("framesVisible")).toBool());

    // Absent keys: frames read as hidden, the ruler as shown.
    document.setPreLayoutDocumentState({});
    document.setPostLayoutDocumentState({});
    EXPECT_FALSE(document.theLayout()->framesVisible());
    EXPECT_TRUE(document.documentState().value(QStringLiteral("rulerVisible")).toBool());
}

TEST_F(DocumentFileTest, HostileStateValuesAreIgnored)
{
    PFDocumentWindow window;
    window.resize(900, 700);
    const QString tab = window.selectedTabIdentifier();
    PFDocument document;
    document.setWindow(&window, &window);
    QList<QVariantMap> chain(40);
    // Filled from the innermost map outwards, because inserting copies the map as it is at that
    // moment. Starting at 0 would nest maps that are still empty. In the end chain[0] holds 39
    // levels of "next".
    for (int i = 38; i >= 0; --i)
        chain[i].insert(QStringLiteral("next"), chain[i + 1]);
    // Each value is wrong in its own way: a huge width with a negative height, an endless tab
    // name, a number where a size belongs, and row numbers that are negative, far too large or
    // text. The window must keep its size and its tab.
    QVariantMap state{{QStringLiteral("frame"), QStringLiteral("{{0, 0}, {1e30, -5}}")},
                      {QStringLiteral("activeTab"), QString(100000, QLatin1Char('x'))},
                      {QStringLiteral("drawerSize"), 12},
                      {QStringLiteral("selectedEntryIndices"), QVariantList{-1, 1e12, QStringLiteral("3")}},
                      {QStringLiteral("miscProperties"), chain[0]}};
    document.setPreLayoutDocumentState(state);
    document.setPostLayoutDocumentState(state);
    EXPECT_EQ(window.size(), QSize(900, 700));
    EXPECT_EQ(window.selectedTabIdentifier(), tab);
    // The properties keep no deeper than the bound.
    int depth = 0;
    QVariantMap walk = document.properties();
    while (walk.contains(QStringLiteral("next"))) {
        walk = walk.value(QStringLiteral("next")).toMap();
        ++depth;
    }
    // 39 levels went in, and at most 17 may be left. The rest is cut off, so a deeply nested file
    // cannot make the properties grow without limit.
    EXPECT_LE(depth, 17);
}

} // namespace

// The entries the document writes itself: tables of contents with page
// numbers, bibliographies of the captured pages and files, empty entries;
// their texts and styles, where they go, and rebuilding them on reload.

#include "DocumentEntriesTestSupport.h"
#include "DocumentWindowSupport.h"

#include "document/PFDocument.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "kit/strings/LocalizedStrings.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/undo/UndoManager.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/edit/PFEditController.h"
#include "layout/edit/PFEditTextView.h"
#include "layout/text/MQFlowController.h"
#include "layout/text/MQFlowTextView.h"
#include "kit/text/TextStorage.h"
#include "util/PFPreferences.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QTest>

#include <algorithm>
#include <memory>
#include <QLocale>

namespace {

// The tests build their expected texts through this lookup, so they hold whatever language the
// strings come in.
QString loc(const char *key)
{
    return kit::localizedString(QString::fromLatin1(key));
}

// A file entry whose text fills about `lines` lines, laid out now.
PFEntry *addRendered(EntriesFixture &fixture, const QString &name, int lines = 1)
{
    PFEntry *entry = fixture.add(name, PFEntry::SourceFile);
    QStringList text;
    for (int i = 0; i < lines; ++i)
        text.append(QStringLiteral("%1 line %2").arg(name).arg(i + 1));
    // The table has to be in place before the entry is told that its rendering is done. The
    // refresh comes last, so a caller can read page numbers as soon as this returns.
    entry->setBodyTableObject(EntriesFixture::tableOfText(text.join(QLatin1Char('\n'))));
    entry->tidyUpAfterRendering();
    fixture.refresh();
    return entry;
}

// The laid-out text, its white space run together (as the layout's plain
// text gives it).
QString bodyText(const PFEntry *entry)
{
    // A missing entry or one without a table gives an empty string, so a comparison fails with a
    // message instead of crashing.
    return entry && entry->bodyRootTable() ? entry->bodyRootTable()->contentString_p().simplified() : QString();
}

// Folds an expected text the same way bodyText() folds the laid-out one, so the two can be
// compared: "Long\t2\nShort" becomes "Long 2 Short".
QString simple(const QString &text)
{
    return text.simplified();
}

// Counts pages from 0, while the contents print them from 1, hence the + 1 wherever a test builds
// an expected number. The entry must not be null.
int firstPage(const EntriesFixture &fixture, const PFEntry *entry)
{
    return fixture.document.theLayout()->firstPageIndexOfRootTable(entry->bodyRootTable().get());
}

} // namespace

TEST(PFDocumentGeneratedEntries, ATableOfContentsListsTheEntriesAfterItWithTheirPages)
{
    EntriesFixture fixture;
    PFDocument &document = fixture.document;
    PFEntry *long1 = addRendered(fixture, QStringLiteral("Long"), 160);
    PFEntry *shortOne = addRendered(fixture, QStringLiteral("Short"));
    // Waiting for its page: no table, left out.
    fixture.add(QStringLiteral("Waiting"));
    // Two laid-out entries on three or more pages mean that the long one runs over a page break. A
    // list that only counted entries would then print a wrong page for "Short".
    ASSERT_GE(document.theLayout()->numberOfPages(), 3);

    // For contents, null means before the first entry, so that they list the whole document. A
    // bibliography given null goes to the end instead.
    PFEntry *contents = document.insertTOCEntryBeforeEntry(nullptr);
    ASSERT_NE(contents, nullptr);
    // The new entry pushes the others back, so the layout has to be brought up to date before page
    // positions are compared.
    fixture.refresh();
    EXPECT_EQ(document.indexOfEntry(contents), 0);
    EXPECT_EQ(contents->sourceType(), PFEntry::SourceContents);
    EXPECT_EQ(contents->name(), loc("TableOfContents"));
    EXPECT_EQ(contents->address(), QStringLiteral("-"));
    EXPECT_TRUE(contents->objectCreationDate().isValid());
    EXPECT_EQ(document.selectedEntryIndices(), QList<int>{0});
    // The contents take page 1; the long entry starts on page 2.
    EXPECT_EQ(firstPage(fixture, contents), 0);
    EXPECT_EQ(firstPage(fixture, long1), 1);
    // The title is followed by an empty line, then comes one line per entry: name, tab, page,
    // newline. The long entry's page index 1 is printed as 2.
    const QString expected = loc("TableOfContents") + QStringLiteral("\n\nLong\t2\nShort\t%1\n")
                                                          .arg(firstPage(fixture, shortOne) + 1);
    EXPECT_EQ(bodyText(contents), simple(expected));
    // The laid-out text was compared with its white space folded. Only the string made here shows
    // that the tabs and newlines are exactly right.
    EXPECT_EQ(document.createTOCAttribStringWithFirstEntry(long1)->string(), expected);
}

TEST(PFDocumentGeneratedEntries, TheContentsTextIsStyledByTheDisplayAreaAndTheFontPreference)
{
    EntriesFixture fixture;
    PFDocument &document = fixture.document;
    PFEntry *first = addRendered(fixture, QStringLiteral("Alpha"));
    const float size = PFPreferences::floatForKey(PFPrefsDefaultFontSize);
    const auto text = document.createTOCAttribStringWithFirstEntry(first);
    // One past the title's own newline, so this is the index of the empty line below it, the first
    // character that no longer belongs to the title's paragraph.
    const qsizetype title = loc("TableOfContents").size() + 1;

    const kit::ParagraphStyle titleStyle = text->attribute(kit::ParagraphStyleAttributeName, 0).value<kit::ParagraphStyle>();
    EXPECT_EQ(titleStyle.alignment(), kit::TextAlignment::Center);
    EXPECT_DOUBLE_EQ(text->attribute(kit::FontAttributeName, 0).value<QFont>().pointSizeF(), 2.0 * size);

    const float width = float(document.theLayout()->displayArea().width());
    // Samples both ends of the list: the character right after the title's paragraph and the
    // closing newline. Together they show that the line style starts at once and reaches the end
    // of the text.
    for (qsizetype at : {title, text->length() - 1}) {
        SCOPED_TRACE(at);
        const kit::ParagraphStyle lines = text->attribute(kit::ParagraphStyleAttributeName, at).value<kit::ParagraphStyle>();
        EXPECT_FLOAT_EQ(lines.lineHeightMultiple(), 2.0f);
        EXPECT_FLOAT_EQ(lines.firstLineHeadIndent(), 100.0f);
        ASSERT_EQ(lines.tabStops().size(), 1);
        EXPECT_EQ(lines.tabStops().first().type, kit::TextTab::Right);
        // The page numbers end as far from the right edge as the names start from the left: in a
        // display area 400 wide the names start at 100 and the numbers end at 300.
        EXPECT_FLOAT_EQ(lines.tabStops().first().location, width - 100.0f);
        EXPECT_DOUBLE_EQ(text->attribute(kit::FontAttributeName, at).value<QFont>().pointSizeF(), double(size));
    }
}

TEST(PFDocumentGeneratedEntries, AContentsBeforeAFlowingEntryStartsItOnANewPageUndoably)
{
    EntriesFixture fixture;
    PFDocument &document = fixture.document;
    addRendered(fixture, QStringLiteral("One"));
    PFEntry *two = addRendered(fixture, QStringLiteral("Two"));
    document.newPageToggleForEntry(two);
    ASSERT_FALSE(two->startsOnNewPage());
    // Closes the toggle's undo group. Left open, it would also take in the flag change made by the
    // insertion, and the single undo below would take back both and leave the flag set.
    document.undoManager()->endEventGroup();

    PFEntry *contents = document.insertTOCEntryBeforeEntry(two);
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(document.indexOfEntry(contents), 1);
    EXPECT_TRUE(two->startsOnNewPage());
    // Only "Two" is listed: entries before the contents are not.
    EXPECT_EQ(document.createTOCAttribStringWithFirstEntry(two)->string(),
              loc("TableOfContents") + QStringLiteral("\n\nTwo\t%1\n").arg(firstPage(fixture, two) + 1));
    // The number must be the page "Two" has once the contents stand before it and it starts a page
    // of its own. The test calls no refresh here, so the insertion alone has to get this right.
    EXPECT_EQ(bodyText(contents), simple(loc("TableOfContents") + QStringLiteral(" Two %1").arg(firstPage(fixture, two) + 1)));
    // The next undo takes back the new-page flag; the contents stay.
    document.undoManager()->endEventGroup();
    document.undoOverride(nullptr);
    EXPECT_FALSE(two->startsOnNewPage());
    EXPECT_EQ(document.indexOfEntry(contents), 1);
}

TEST(PFDocumentGeneratedEntries, NoContentsInAnEmptyDocumentAndNoneListedBehindAStrangeEntry)
{
    EntriesFixture fixture;
    PFDocument &document = fixture.document;
    EXPECT_EQ(document.insertTOCEntryBeforeEntry(nullptr), nullptr);
    EXPECT_TRUE(document.pfEntries().isEmpty());

    addRendered(fixture, QStringLiteral("Kept"));
    PFEntryRef stranger = PFEntry::create();
    PFEntry *contents = document.insertTOCEntryBeforeEntry(stranger.get());
    ASSERT_NE(contents, nullptr);
    // The document does not hold the given entry, so there is no place before it and the contents
    // go to the end. Null would have put them first.
    EXPECT_EQ(document.indexOfEntry(contents), 1);
    EXPECT_EQ(document.createTOCAttribStringWithFirstEntry(stranger.get())->string(),
              loc("TableOfContents") + QStringLiteral("\n\n"));
    EXPECT_EQ(bodyText(contents), simple(loc("TableOfContents")));
}

TEST(PFDocumentGeneratedEntries, ABibliographyListsEveryPageAndFileWithTheDayItWasTaken)
{
    EntriesFixture fixture;
    PFDocument &document = fixture.document;
    const QDateTime taken(QDate(2026, 3, 14), QTime(9, 30));
    PFEntry *file = addRendered(fixture, QStringLiteral("Notes"));
    file->setObjectCreationDate(taken);
    // A page still loading is listed with its name and address so far.
    PFEntry *loading = fixture.add(QStringLiteral("Rates"));
    // A different day from the file's, so that each item has to show its own date and not a shared
    // one.
    loading->setObjectCreationDate(taken.addDays(1));
    // A page waiting for its first load has no date yet.
    fixture.add(QStringLiteral("Later"));
    // An empty entry is neither a page nor a file, so it must not appear in the expected text
    // below.
    document.insertEmptyEntryBeforeEntry(nullptr);

    PFEntry *biblio = document.insertBiblioEntryBeforeEntry(file);
    ASSERT_NE(biblio, nullptr);
    EXPECT_EQ(document.indexOfEntry(biblio), 0);
    EXPECT_EQ(biblio->sourceType(), PFEntry::SourceBibliography);
    const QLocale locale = QLocale::system();
    // Only the day is printed, in the system locale's short form; the time, 9:30 here, is dropped.
    const auto accessed = [&](const QDateTime &date) {
        return loc("AccessedDate").arg(locale.toString(date.date(), QLocale::ShortFormat));
    };
    // Each item brings two newlines of its own in front. With the one that ends the title this
    // makes three before "Notes" and two before the later items, and the text ends without a
    // newline.
    const QString expected = loc("Bibliography") + QStringLiteral("\n\n\nNotes\n\t") + file->address()
                             + QLatin1Char('\t') + accessed(taken) + QStringLiteral("\n\nRates\n\thttp://example.org/Rates\t")
                             + accessed(taken.addDays(1)) + QStringLiteral("\n\nLater\n\thttp://example.org/Later\t")
                             + loc("InfoSheetNotCreatedYet");
    EXPECT_EQ(document.createBiblioAttribString()->string(), expected);

    // Tabs at 20 and flush with the display area's right edge.
    const auto text = document.createBiblioAttribString();
    // The last character lies inside the last item, so this reads the items' style and not the
    // title's.
    const kit::ParagraphStyle items =
        text->attribute(kit::ParagraphStyleAttributeName, text->length() - 1).value<kit::ParagraphStyle>();
    ASSERT_EQ(items.tabStops().size(), 2);
    EXPECT_EQ(items.tabStops().at(0), (kit::TextTab{kit::TextTab::Left, 20.0f}));
    EXPECT_EQ(items.tabStops().at(1),
              (kit::TextTab{kit::TextTab::Right, float(document.theLayout()->displayArea().width())}));
    EXPECT_FLOAT_EQ(items.lineHeightMultiple(), 0.0f);
}

TEST(PFDocumentGeneratedEntries, ABibliographyWithoutPagesOrFilesHoldsOnlyItsTitle)
{
    EntriesFixture fixture;
    PFDocument &document = fixture.document;
    document.insertEmptyEntryBeforeEntry(nullptr);
    PFEntry *biblio = document.insertBiblioEntryBeforeEntry(nullptr);
    ASSERT_NE(biblio, nullptr);
    EXPECT_EQ(document.indexOfEntry(biblio), 1);
    // The title keeps its newline even when no item follows; the empty entry is not listed.
    EXPECT_EQ(document.createBiblioAttribString()->string(), loc("Bibliography") + QStringLiteral("\n"));
    EXPECT_EQ(bodyText(biblio), simple(loc("Bibliography")));
}

TEST(PFDocumentGeneratedEntries, AnEmptyEntryIsLaidOutAtOnceBeforeTheGivenEntry)
{
    EntriesFixture fixture;
    PFDocument &document = fixture.document;
    PFEntry *page = addRendered(fixture, QStringLiteral("Page"));
    document.clearChangeCount();
    // Counted after the page was added, so that only steps registered by the insertion itself
    // would show.
    const int undoSteps = document.undoManager()->count();
    PFEntry *empty = document.insertEmptyEntryBeforeEntry(page);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(document.indexOfEntry(empty), 0);
    EXPECT_EQ(empty->sourceType(), PFEntry::SourceNone);
    EXPECT_EQ(empty->name(), loc("TitleUnknownUntitled"));
    EXPECT_EQ(empty->address(), QStringLiteral("-"));
    EXPECT_EQ(empty->status(), PFEntry::StatusLaidOut);
    EXPECT_EQ(document.indexInLayoutOfEntry(empty), 0);
    // Trimmed because the body is not quite empty: it holds a placeholder space.
    EXPECT_EQ(empty->bodyRootTable()->contentString_p().trimmed(), QString());
    EXPECT_EQ(document.selectedEntryIndices(), QList<int>{0});
    // Making it registers no undo step of its own.
    EXPECT_EQ(document.undoManager()->count(), undoSteps);
}

TEST(PFDocumentGeneratedEntries, TheCommandsPlaceTheirEntriesByTheSelection)
{
    struct Row
    {
        void (PFDocument::*command)(QObject *);
        QList<int> selection;
        int source;
        int index;
    };
    // Each row starts with A and B. With B selected, an empty entry or contents take index 1 and
    // push B to 2. With no selection the empty entry goes last and the contents first. The
    // bibliography goes last even though A is selected.
    const Row rows[] = {
        {&PFDocument::createEmptyEntry, {1}, PFEntry::SourceNone, 1},
        {&PFDocument::createEmptyEntry, {}, PFEntry::SourceNone, 2},
        {&PFDocument::createTOCEntry, {1}, PFEntry::SourceContents, 1},
        {&PFDocument::createTOCEntry, {}, PFEntry::SourceContents, 0},
        {&PFDocument::createBiblioEntry, {0}, PFEntry::SourceBibliography, 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.index);
        // A new fixture for each row, so that entries and selection left by one command cannot
        // shift the index expected of the next.
        EntriesFixture fixture;
        addRendered(fixture, QStringLiteral("A"));
        addRendered(fixture, QStringLiteral("B"));
        fixture.document.setSelectedEntryIndices(row.selection);
        (fixture.document.*row.command)(nullptr);
        ASSERT_EQ(fixture.document.pfEntries().size(), 3);
        EXPECT_EQ(fixture.document.pfEntries().at(row.index)->sourceType(), row.source);
    }
}

TEST(PFDocumentGeneratedEntries, ReloadingRebuildsContentsAndBibliographiesInTheirPlaces)
{
    struct Row
    {
        bool contents;
        bool last;       // the generated entry is the last one
        int rebuiltAt;   // where its replacement stands
    };
    // A table of contents that was last comes back before the first entry;
    // a bibliography that was last stays last.
    for (const Row &row : {Row{true, false, 1}, Row{true, true, 0}, Row{false, false, 1}, Row{false, true, 1}}) {
        SCOPED_TRACE(testing::Message() << row.contents << row.last);
        EntriesFixture fixture;
        PFDocument &document = fixture.document;
        PFEntry *a = addRendered(fixture, QStringLiteral("A"));
        PFEntry *b = addRendered(fixture, QStringLiteral("B"));
        PFEntry *made = row.contents ? document.insertTOCEntryBeforeEntry(b) : document.insertBiblioEntryBeforeEntry(b);
        ASSERT_NE(made, nullptr);
        // The generated entry was put between A and B. Taking B away makes it the last one, still
        // at index 1.
        if (row.last)
            document.removeEntry(b, false);
        fixture.refresh();
        const int at = document.indexOfEntry(made);
        ASSERT_EQ(at, 1);
        // Renamed after the entry was generated, so the new name can only turn up in a text that
        // was built again.
        a->setName(QStringLiteral("A renamed"));
        const qsizetype count = document.pfEntries().size();
        document.doReloadEntriesWithIndices({at});
        ASSERT_EQ(document.pfEntries().size(), count);
        // Reloading does not refill the old entry: a new one takes its place, so the count stays
        // the same while the old one is no longer found.
        EXPECT_EQ(document.indexOfEntry(made), -1);
        const PFEntry *rebuilt = document.pfEntries().at(row.rebuiltAt).get();
        EXPECT_EQ(rebuilt->sourceType(), row.contents ? PFEntry::SourceContents : PFEntry::SourceBibliography);
        EXPECT_EQ(rebuilt->status(), PFEntry::StatusLaidOut);
        // Contents list only what follows them. Rebuilt at 1 they stand behind A and leave it out;
        // rebuilt at 0 they list it. A bibliography names A wherever it stands.
        EXPECT_EQ(bodyText(rebuilt).contains(QStringLiteral("A renamed")), !row.contents || row.last);
    }
}

// In a window the empty entry takes the keyboard: a moment later its
// placeholder space is deleted as the user would, which opens the in-place
// editor on an empty text, and the entry stays.
TEST(PFDocumentGeneratedEntries, InAWindowTheEmptyEntryOpensTheEditorWithoutItsPlaceholder)
{
    QList<std::pair<QString, PFDocument::DelayedCall>> delayed;
    // Keeps the delayed calls instead of running them after their delay, so the test decides when
    // the deletion happens and need not wait.
    PFDocument::setDelayScheduler([&delayed](PFDocument *, int, const char *name, PFDocument::DelayedCall call) {
        delayed.append({QString::fromLatin1(name), std::move(call)});
    });
    auto document = std::make_unique<PFDocument>();
    PFDocumentWindow *window = showWindowOf(*document);
    ASSERT_NE(window, nullptr);
    document->editorActivate(nullptr);
    window->activateWindow();

    document->createEmptyEntry(nullptr);
    ASSERT_EQ(document->pfEntries().size(), 1);
    PFEntry *empty = document->pfEntries().first().get();
    MQFlowTextView *focus = window->focusTextView();
    ASSERT_NE(focus, nullptr);
    // The caret stands behind the placeholder space, where a backward deletion will remove it.
    EXPECT_EQ(focus->selectedRange().location, 1);
    // Other delayed calls may have been collected too; the deletion is picked out by its name and
    // is the only one run.
    const auto deletion = std::find_if(delayed.begin(), delayed.end(),
                                       [](const auto &call) { return call.first == QLatin1String("deleteBackward"); });
    ASSERT_NE(deletion, delayed.end());
    // The deletion opens the in-place editor on the entry's text, with the
    // space gone.
    deletion->second();
    QApplication::processEvents();
    PFEditController *editor = document->theLayout()->editController();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isEditing());
    EXPECT_TRUE(document->theLayout()->flowController()->isInEditMode());
    EXPECT_EQ(editor->textView()->toPlainText(), QString());
    EXPECT_EQ(document->pfEntries().size(), 1);
    EXPECT_EQ(document->pfEntries().first().get(), empty);

    // The scheduler belongs to the class and refers to this test's local list. It must be reset
    // before the list goes away, or a later document would call into it.
    PFDocument::setDelayScheduler({});
    document->close();
    // The window is reached through the document, so it has to be deleted while the document is
    // still alive.
    delete document->theWindow();
}

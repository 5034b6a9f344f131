// The document behind its entries table, clicked and typed at as a person
// would: check boxes acting on the entries' layout options (one entry or
// every selected one), loading entries that cannot be changed, renaming in
// place, and the values, enabling and tooltips of every kind of entry.

#include <gtest/gtest.h>

#include <QLineEdit>

#include "DocumentTableTestSupport.h"
#include "document/PFEntriesTableModel.h"
#include "kit/strings/LocalizedStrings.h"
#include "util/PFMultiCheckboxController.h"
#include "util/PFPreferences.h"
#include "util/PFProgressController.h"

namespace {

using doctable::DocumentFixture;

// Tooltip expectations go through the localized strings by key, so the table of cases names keys
// and does not depend on the wording of one language.
QString text(const char *key)
{
    return kit::localizedString(QString::fromLatin1(key));
}

// Each test starts with the multi-entry preference at -1, the value under which a click on one of
// several selected entries asks what to do. The question is answered by a callback that counts its
// calls, so a test can check both the outcome and whether the user was asked at all.
class DocumentEntriesTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value has to be read before the next line overwrites it. TearDown writes it
        // back, since the preference lasts longer than one test.
        savedMultiAffect = PFPreferences::objectForKey(PFPrefsAlwaysCheckboxMultiAffect);
        PFPreferences::setInteger(-1, PFPrefsAlwaysCheckboxMultiAffect);
        // The callback captures this test object, so it must be gone before the object is;
        // TearDown replaces it with an empty one. It reads the answer when called, which lets a
        // test change the reply between two clicks.
        PFDocument::setMultiAffectQuestion([this](PFDocument *) {
            ++questions;
            return answer;
        });
    }
    void TearDown() override
    {
        PFDocument::setMultiAffectQuestion({});
        PFPreferences::setObject(savedMultiAffect, PFPrefsAlwaysCheckboxMultiAffect);
    }

    QVariant savedMultiAffect;
    int questions = 0;
    // A test that sets no answer cancels whatever question comes up, and a cancelled click changes
    // no entry.
    int answer = PFMultiCheckboxController::Cancelled;
};

TEST_F(DocumentEntriesTableTest, CellsOfEveryKindOfEntry)
{
    // The order of the adds fixes the row numbers used in the cases: 0 web page, 1 still loading,
    // 2 file, 3 contents, 4 empty. Adding an entry in between would shift them.
    DocumentFixture f;
    PFEntry *web = f.add(QStringLiteral("web"));
    PFEntry *loading = f.add(QStringLiteral("loading"), PFEntry::SourceWebPage, false);
    f.add(QStringLiteral("file"), PFEntry::SourceFile);
    f.add(QStringLiteral("contents"), PFEntry::SourceContents);
    PFEntry *empty = f.add(QStringLiteral("empty"), PFEntry::SourceNone);
    web->setFreshness(PFEntry::FreshnessChanged);
    empty->setFreshness(PFEntry::FreshnessUnchanged);
    loading->setHasBeenEdited(false);

    struct Case {
        int row;
        const char *column;
        bool enabled;
        const char *toolTipKey; // null: no tooltip
        // Tells only whether the cell has a decoration, not which image it is.
        bool image;
    };
    using namespace PFEntriesColumn;
    const Case cases[] = {
        {0, "name", true, nullptr, false},
        {0, "autosize", true, "EditNoFitToPage", false},
        {0, "drawbackgrounds", true, "EditNoSuppressBgs", false},
        {0, "newpage", true, "EditDoesBeginNewPage", false},
        {0, "freshness", true, "EditStale", true},
        {0, "edited", true, "EditHasNotBeenEdited", true},
        {0, "browse", true, "EditBrowseCannot", false},
        // Still loading: everything greyed and inactive.
        {1, "name", false, nullptr, false},
        {1, "newpage", false, "EditDoesBeginNewPage", false},
        {1, "autosize", false, "EditNoFitToPage", false},
        {1, "freshness", false, "EditUnknown", true},
        // Files and generated tables: only the page break applies.
        {2, "autosize", false, "EditNoFitToPage", false},
        {2, "drawbackgrounds", false, "EditNoSuppressBgs", false},
        {2, "newpage", true, "EditDoesBeginNewPage", false},
        {2, "freshness", true, "EditUnknown", true},
        {3, "autosize", false, "EditNoFitToPage", false},
        {3, "newpage", true, "EditDoesBeginNewPage", false},
        {3, "freshness", true, nullptr, false},
        // An empty entry: a freshness tooltip but no image.
        {4, "freshness", true, "EditFresh", false},
        {4, "drawbackgrounds", false, "EditNoSuppressBgs", false},
    };
    QAbstractItemModel *model = f.table()->model();
    for (const Case &c : cases) {
        // All cases share the same three expectations, so the trace is what tells them apart in a
        // failure, for example "freshness of row 4".
        SCOPED_TRACE(std::string(c.column) + " of row " + std::to_string(c.row));
        const QModelIndex index = model->index(c.row, PFEntriesTableView::columnWithIdentifier(QString::fromLatin1(c.column)));
        EXPECT_EQ(index.data(PFEntriesTableModel::CellEnabledRole).toBool(), c.enabled);
        // A null key is compared as an empty string, so the freshness of row 3 must give no text
        // at all and not merely a different one.
        EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), c.toolTipKey ? text(c.toolTipKey) : QString());
        EXPECT_EQ(index.data(Qt::DecorationRole).isValid(), c.image);
    }
    // Names and addresses as the entries have them; grey while loading.
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("web"));
    EXPECT_EQ(model->index(0, PFEntriesTableView::columnWithIdentifier(url)).data().toString(),
              QStringLiteral("http://example.org/web"));
    EXPECT_TRUE(model->index(1, 0).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(model->index(0, 0).data(Qt::ForegroundRole).isValid());
    // Rows past the end answer nothing.
    EXPECT_FALSE(f.document->tableViewObjectValueForTableColumn(name, 5).isValid());
    // The five entries fill rows 0 to 4, so the 5 above is the first row past the end, and -1
    // checks the other side of the range.
    EXPECT_FALSE(f.document->tableViewWillDisplayCell(name, -1));
    EXPECT_TRUE(f.document->tableViewToolTipForTableColumn(newpage, 9).isEmpty());
}

TEST_F(DocumentEntriesTableTest, ClickingNewPageMakesTheEntryRunOnWithoutSelectingIt)
{
    DocumentFixture f;
    f.add(QStringLiteral("one"));
    PFEntry *two = f.add(QStringLiteral("two"));
    f.document->setSelectedEntryIndices({0});
    ASSERT_TRUE(two->startsOnNewPage());

    // The box shows the opposite of startsOnNewPage: ticking it turns the flag off. Row 1 is
    // clicked while row 0 is selected, so a click that also moved the selection would show in the
    // indices below.
    f.click(PFEntriesColumn::newpage, 1);
    EXPECT_FALSE(two->startsOnNewPage()) << "ticked: runs on after the previous entry";
    EXPECT_EQ(f.document->selectedEntryIndices(), QList<int>{0});
    EXPECT_EQ(f.table()->model()->index(1, PFEntriesTableView::columnWithIdentifier(PFEntriesColumn::newpage))
                  .data(Qt::CheckStateRole).toInt(),
              Qt::Checked);
    EXPECT_TRUE(f.document->isDocumentEdited());
    // The clicked entry is not in the selection, so there is no group to ask about.
    EXPECT_EQ(questions, 0);

    // Suppressing backgrounds of a web page, and back again.
    f.click(PFEntriesColumn::drawbackgrounds, 1);
    EXPECT_TRUE(two->suppressBackgrounds());
    f.click(PFEntriesColumn::drawbackgrounds, 1);
    EXPECT_FALSE(two->suppressBackgrounds());
}

TEST_F(DocumentEntriesTableTest, LoadingEntriesAndFilesRefuseWhatDoesNotApply)
{
    DocumentFixture f;
    PFEntry *loading = f.add(QStringLiteral("loading"), PFEntry::SourceWebPage, false);
    PFEntry *file = f.add(QStringLiteral("file"), PFEntry::SourceFile);
    // Taken after the adds, so that whatever they counted belongs to the baseline and only the
    // clicks below could move the number.
    const int changes = f.document->changeCount();
    f.click(PFEntriesColumn::newpage, 0);
    f.click(PFEntriesColumn::autosize, 1);
    f.click(PFEntriesColumn::drawbackgrounds, 1);
    // The starting values are true for the page break and false for the other two, so each of
    // these would flip if its click were accepted.
    EXPECT_TRUE(loading->startsOnNewPage());
    EXPECT_FALSE(file->autosizeOverride());
    EXPECT_FALSE(file->suppressBackgrounds());
    EXPECT_EQ(f.document->changeCount(), changes);
    EXPECT_TRUE(f.document->selectedEntryIndices().isEmpty());

    // The loading entry's name cannot be edited; the file's can.
    const QPoint loadingName = f.centreOf(PFEntriesColumn::name, 0);
    // The same gesture opens the editor in RenamingInPlaceRenamesTheEntry, so the refusal here
    // comes from the state of the entry and not from the way it is clicked. With no editor open,
    // isEditingRow answers -1.
    QTest::mousePress(f.table()->viewport(), Qt::LeftButton, {}, loadingName);
    QTest::mouseRelease(f.table()->viewport(), Qt::LeftButton, {}, loadingName);
    QTest::mouseDClick(f.table()->viewport(), Qt::LeftButton, {}, loadingName);
    EXPECT_FALSE(f.table()->isEditing());
    EXPECT_EQ(f.document->isEditingRow(), -1);
}

TEST_F(DocumentEntriesTableTest, RenamingInPlaceRenamesTheEntry)
{
    DocumentFixture f;
    f.add(QStringLiteral("one"));
    PFEntry *two = f.add(QStringLiteral("two"));
    const QPoint at = f.centreOf(PFEntriesColumn::name, 1);
    QTest::mousePress(f.table()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(f.table()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(f.table()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(f.table()->isEditing());
    EXPECT_EQ(f.document->isEditingRow(), 1);
    // The editor is found through the keyboard focus, so this also requires that opening it moved
    // the focus there.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("two"));
    // With the old text selected, the first key typed replaces it; the name would otherwise be
    // mixed with "two".
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Second page"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets anything the Return key left in the event queue run before the name and the editing
    // state are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(two->name(), QStringLiteral("Second page"));
    EXPECT_EQ(f.document->isEditingRow(), -1);
    EXPECT_EQ(f.document->selectedEntryIndices(), QList<int>{1});
    // The focus has to come back to the table, so that the keyboard goes on working there after a
    // rename.
    EXPECT_TRUE(f.table()->hasFocus());
    EXPECT_EQ(f.table()->model()->index(1, 0).data().toString(), QStringLiteral("Second page"));
}

TEST_F(DocumentEntriesTableTest, SeveralSelectedEntriesChangeTogetherAsTheUserSays)
{
    DocumentFixture f;
    PFEntry *a = f.add(QStringLiteral("a"));
    PFEntry *b = f.add(QStringLiteral("b"));
    PFEntry *c = f.add(QStringLiteral("c"));
    PFEntry *d = f.add(QStringLiteral("d"));
    // The entry d stays outside the selection as a control: it must keep its values whenever the
    // other three change together.
    f.document->setSelectedEntryIndices({0, 1, 2});

    // Cancelled: nothing changes, the preference stays.
    answer = PFMultiCheckboxController::Cancelled;
    f.click(PFEntriesColumn::autosize, 1);
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(a->autosizeOverride() || b->autosizeOverride() || c->autosizeOverride());
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsAlwaysCheckboxMultiAffect), -1);

    // The clicked one only.
    answer = PFMultiCheckboxController::FirstChoice;
    f.click(PFEntriesColumn::autosize, 1);
    // The reply did not include Always, so the preference is still -1 and the second click asked
    // again, taking the count from 1 to 2.
    EXPECT_EQ(questions, 2);
    EXPECT_TRUE(b->autosizeOverride());
    EXPECT_FALSE(a->autosizeOverride() || c->autosizeOverride());

    // All selected, remembered: the three change, 1 is stored, and the next
    // click asks nothing. Entries already showing the value stay.
    answer = PFMultiCheckboxController::OtherChoice | PFMultiCheckboxController::Always;
    f.click(PFEntriesColumn::newpage, 0);
    EXPECT_EQ(questions, 3);
    EXPECT_FALSE(a->startsOnNewPage() || b->startsOnNewPage() || c->startsOnNewPage());
    EXPECT_TRUE(d->startsOnNewPage());
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsAlwaysCheckboxMultiAffect), 1);
    // All three run on at this point, so clearing the box of c gives each its page break back. The
    // count stays at 3 because the stored 1 answers in place of the user.
    f.click(PFEntriesColumn::newpage, 2);
    EXPECT_EQ(questions, 3);
    EXPECT_TRUE(a->startsOnNewPage() && b->startsOnNewPage() && c->startsOnNewPage());

    // A click on an entry outside the selection changes only it.
    f.click(PFEntriesColumn::drawbackgrounds, 3);
    EXPECT_EQ(questions, 3);
    EXPECT_TRUE(d->suppressBackgrounds());
    EXPECT_FALSE(a->suppressBackgrounds() || b->suppressBackgrounds() || c->suppressBackgrounds());
    EXPECT_EQ(f.document->selectedEntryIndices(), (QList<int>{0, 1, 2}));
}

TEST_F(DocumentEntriesTableTest, AClosedOrDeletedDocumentIsAskedNothing)
{
    DocumentFixture f;
    PFEntry *entry = f.add(QStringLiteral("one"));
    // Fetched while the document is open, because it is used again after the document has been
    // destroyed and only the window is left.
    PFEntriesTableView *table = f.table();
    ASSERT_NE(table, nullptr);
    f.document->close();
    // Closing cuts the table off from the document, so the click that follows has nothing to
    // change and the entry keeps its page break.
    EXPECT_EQ(table->dataSource(), nullptr);
    f.click(PFEntriesColumn::newpage, 0);
    EXPECT_TRUE(entry->startsOnNewPage());

    // The window (and its table) may outlive the document.
    f.document.reset();
    f.window->show();
    // Painting, clicking and pressing Delete are all moments when a table may turn to its data
    // source. The test passes when none of them reaches into the destroyed document.
    EXPECT_FALSE(f.window->grab().isNull());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(table, Qt::Key_Delete);
}

TEST_F(DocumentEntriesTableTest, LayingOutManyEntriesAgainShowsProgressBackgroundsDoNot)
{
    DocumentFixture f;
    f.add(QStringLiteral("a"));
    PFEntry *file = f.add(QStringLiteral("file"), PFEntry::SourceFile);
    PFEntry *b = f.add(QStringLiteral("b"));
    f.document->setSelectedEntryIndices({0, 1, 2});
    // With 1 stored, each click below acts on all three selected entries without a question.
    PFPreferences::setInteger(1, PFPrefsAlwaysCheckboxMultiAffect);
    PFProgressController *panel = PFProgressController::sharedInstance();

    f.click(PFEntriesColumn::drawbackgrounds, 0);
    // Checked before the delayed work runs, so a panel that came up only for a moment would be
    // noticed as well.
    EXPECT_FALSE(panel->isInUse());
    EXPECT_TRUE(b->suppressBackgrounds());
    EXPECT_FALSE(file->suppressBackgrounds()) << "not a web page";
    // Finishes what the first click left pending, so that it cannot be mistaken for an effect of
    // the second.
    f.runDelayed();

    f.click(PFEntriesColumn::autosize, 2);
    EXPECT_TRUE(panel->isInUse());
    // The number is 3, the size of the selection, although the file among them keeps its override
    // off.
    EXPECT_EQ(panel->message(), kit::localizedString(QStringLiteral("RelayingOutXItems")).arg(3));
    EXPECT_FALSE(file->autosizeOverride());
    EXPECT_TRUE(b->autosizeOverride());
    // The panel is a shared instance, so ending its use here also keeps it from appearing busy to
    // a later test.
    f.runDelayed(); // the panel ends a moment later
    EXPECT_FALSE(panel->isInUse());
}

} // namespace

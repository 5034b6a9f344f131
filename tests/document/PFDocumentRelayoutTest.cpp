/*
 * Checks how a document gathers relayout requests into one pass, how toggles on an entry undo, and
 * how the options sheet presents and reports settings shared by several entries. Relayout hangs on
 * a timer in the event loop, so the tests wait for it to stop. The sheet is modal, so a zero-delay
 * timer is queued before it opens and then reads, changes and ends it from inside its own loop.
 * The sheet renames a single entry itself but only reports its option boxes; the document's Get
 * Info command applies those as one undo step.
 */
#include "document/DocumentEntriesTestSupport.h"

#include "document/PFOptionsController.h"
#include "kit/strings/LocalizedStrings.h"
#include "kit/undo/UndoManager.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "util/PFProgressController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>

TEST(PFDocumentRelayout, RequestsInOnePassGiveOneRelayout)
{
    EntriesFixture fixture;
    fixture.render(fixture.add(QStringLiteral("A"), PFEntry::SourceFile));
    // The first request comes before the counter is connected, so that the timer is there to
    // connect to.
    fixture.document.setNeedsLayout();
    QTimer *timer = fixture.document.relayoutTimer();
    ASSERT_NE(timer, nullptr);
    int relayouts = 0;
    QObject::connect(timer, &QTimer::timeout, [&relayouts] { ++relayouts; });
    fixture.document.setNeedsLayout();
    fixture.document.setNeedsLayout();
    EXPECT_TRUE(timer->isActive());
    // The table asks to be laid out again; the pass after this one does it.
    fixture.document.theLayout()->setRootTableNeedsDisplay(fixture.document.theLayout()->rootTableAtIndex(0));
    // Waits up to five seconds for the timer to stop, which is the sign that no further pass is
    // due.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 5000));
    // Three requests in all, one before and two after the counter was connected, end in a single
    // timeout.
    EXPECT_EQ(relayouts, 1);
    EXPECT_TRUE(fixture.document.theLayout()->rootTablesNeedingDisplay().isEmpty());
    // A finished pass must not block the next: a fresh request starts the timer again.
    fixture.document.setNeedsLayout();
    EXPECT_TRUE(timer->isActive());
}

TEST(PFDocumentRelayout, TogglesChangeOneEntryAndUndoTogglesBack)
{
    EntriesFixture fixture;
    ASSERT_NE(fixture.document.undoManager(), nullptr);
    kit::UndoManager *undo = fixture.document.undoManager();
    PFEntry *a = fixture.add(QStringLiteral("A"), PFEntry::SourceFile);
    PFEntry *b = fixture.add(QStringLiteral("B"), PFEntry::SourceFile);
    fixture.render(a);
    fixture.render(b);
    // Closes whatever adding and rendering recorded, so the undo below meets only the toggles.
    undo->endEventGroup();
    ASSERT_TRUE(b->startsOnNewPage());

    // Twice, then undo once: opposite of where it started.
    fixture.document.newPageToggleForEntry(b);
    // Each toggle gets its own group; sharing one, the pair would be undone together and leave the
    // value unchanged.
    undo->endEventGroup();
    fixture.document.newPageToggleForEntry(b);
    undo->endEventGroup();
    EXPECT_TRUE(b->startsOnNewPage());
    // The value went from true to false and back to true, so taking back the last toggle gives
    // false.
    undo->undo();
    EXPECT_FALSE(b->startsOnNewPage());
    // Table 1 belongs to the second entry; undo has to reach the layout as well as the entry.
    EXPECT_FALSE(fixture.document.theLayout()->rootTableAtIndex(1)->rootTableStartsOnNewPage());
    undo->redo();
    EXPECT_TRUE(b->startsOnNewPage());

    // Two different toggles share one group here, so the single undo below has to take back both.
    fixture.document.autosizeToggleForEntry(a);
    fixture.document.suppressBackgroundsToggleForEntry(a);
    undo->endEventGroup();
    EXPECT_TRUE(a->autosizeOverride());
    EXPECT_TRUE(a->suppressBackgrounds());
    // Toggling is also a relayout request.
    EXPECT_TRUE(fixture.document.relayoutTimer()->isActive());
    undo->undo();
    EXPECT_FALSE(a->autosizeOverride());
    EXPECT_FALSE(a->suppressBackgrounds());
    EXPECT_FALSE(b->autosizeOverride());
}

namespace {

// What one check box should look like; `mixedAllowed` is its tristate flag.
struct SheetView
{
    bool enabled;
    bool mixedAllowed;
    Qt::CheckState state;
};

// Opens the sheet for the entries, reads it, and ends it with the button.
void runSheet(PFOptionsController &sheet, const QList<PFEntryRef> &entries, QDialogButtonBox::StandardButton end,
              const std::function<void()> &whileShown, bool *accepted)
{
    // Queued before the sheet opens and fired by the sheet's own loop. Capturing by reference
    // works because this function does not return until the sheet has ended.
    QTimer::singleShot(0, &sheet, [&] {
        whileShown();
        // This click is what ends the modal loop; without it doSheetForEntries would not return.
        sheet.buttons->button(end)->click();
    });
    *accepted = sheet.doSheetForEntries(entries);
}

} // namespace

TEST(PFOptionsController, CheckBoxesShowWhatTheEntriesHave)
{
    // An entry built on an HTML object with a web address, which the sheet treats as a web page,
    // unlike the file entries made below.
    auto web = [](bool fit, bool suppress, bool newPage) {
        PFEntryRef entry = PFEntry::initWithHTMLObject(MQHTMLObject::initWithURLString(QStringLiteral("http://e.org/")));
        entry->setAutosizeOverride(fit);
        entry->setSuppressBackgrounds(suppress);
        entry->setStartsOnNewPage(newPage);
        return entry;
    };
    auto file = [](bool fit, bool suppress, bool newPage) {
        PFEntryRef entry = PFEntry::create();
        entry->setSourceType(PFEntry::SourceFile);
        entry->setAutosizeOverride(fit);
        entry->setSuppressBackgrounds(suppress);
        entry->setStartsOnNewPage(newPage);
        return entry;
    };
    // Fit to page looks at web pages only, so a file alone leaves it disabled. A box becomes
    // tristate only where the entries it examined disagree: fit on and fit off give a partial
    // check, on and on give a plain one.
    const struct
    {
        const char *what;
        QList<PFEntryRef> entries;
        // `flow` is the reverse of starting on a new page: entries with newPage true expect an
        // unchecked box.
        SheetView fit, suppress, flow;
    } rows[] = {
        {"two web pages, one fitted",
         {web(true, false, true), web(false, false, true)},
         {true, true, Qt::PartiallyChecked},
         {true, false, Qt::Unchecked},
         {true, false, Qt::Unchecked}},
        {"two web pages that agree",
         {web(true, true, false), web(true, true, false)},
         {true, false, Qt::Checked},
         {true, false, Qt::Checked},
         {true, false, Qt::Checked}},
        {"one file",
         {file(false, false, true)},
         {false, false, Qt::Unchecked},
         {false, false, Qt::Unchecked},
         {true, false, Qt::Unchecked}},
        // Examined from the last: the two files disagree, the web page is
        // never reached, so the box shows mixed and is disabled.
        {"web page, file off, file on",
         {web(false, false, true), file(false, false, true), file(false, true, true)},
         {true, false, Qt::Unchecked},
         {false, true, Qt::PartiallyChecked},
         {true, false, Qt::Unchecked}},
    };
    for (const auto &row : rows) {
        // A new fixture and sheet for each row, so no box keeps a state from the row before.
        EntriesFixture fixture;
        PFOptionsController sheet(&fixture.document, nullptr);
        bool accepted = false;
        runSheet(sheet, row.entries, QDialogButtonBox::Cancel, [&] {
            const std::pair<QCheckBox *, SheetView> boxes[] = {{sheet.fitToPageButton, row.fit},
                                                              {sheet.suppressBackgroundsButton, row.suppress},
                                                              {sheet.flowFromPreviousButton, row.flow}};
            for (const auto &[box, view] : boxes) {
                EXPECT_EQ(box->isEnabled(), view.enabled) << row.what << " " << qPrintable(box->text());
                EXPECT_EQ(box->isTristate(), view.mixedAllowed) << row.what << " " << qPrintable(box->text());
                EXPECT_EQ(box->checkState(), view.state) << row.what << " " << qPrintable(box->text());
            }
        }, &accepted);
        EXPECT_FALSE(accepted) << row.what;
    }
}

TEST(PFOptionsController, OneEntrySheetShowsItsFieldsAndOKRenamesWithoutUndo)
{
    EntriesFixture fixture;
    PFEntry *contents = fixture.add(QStringLiteral("Contents"), PFEntry::SourceContents);
    // With this address the sheet shows a phrase for an entry created empty, not the dash itself.
    contents->setAddress(QStringLiteral("-"));
    PFOptionsController sheet(&fixture.document, nullptr);
    bool accepted = false;
    // The fallback 0 is never compared, as the later check is skipped without an undo manager.
    const int undoSteps = fixture.document.undoManager() ? fixture.document.undoManager()->count() : 0;
    runSheet(sheet, {fixture.document.pfEntries().first()}, QDialogButtonBox::Ok, [&] {
        EXPECT_EQ(sheet.theAddress->text(), kit::localizedString(QStringLiteral("InfoSheetCreatedEmpty")));
        EXPECT_EQ(sheet.theDate->text(), kit::localizedString(QStringLiteral("InfoSheetNotCreatedYet")));
        EXPECT_TRUE(sheet.theName->isEnabled());
        // The whole name is selected, so typing replaces it.
        EXPECT_EQ(sheet.theName->selectedText(), QStringLiteral("Contents"));
        sheet.theName->setText(QStringLiteral("Table of contents"));
        sheet.flowFromPreviousButton->click();
    }, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(contents->name(), QStringLiteral("Table of contents"));
    if (fixture.document.undoManager()) {
        // Closing the group first brings out any step the rename might have recorded, so an equal
        // count proves that there was none.
        fixture.document.undoManager()->endEventGroup();
        EXPECT_EQ(fixture.document.undoManager()->count(), undoSteps);
    }
    // The options are reported, not applied.
    EXPECT_EQ(sheet.startFlowFromPreviousState(), PFOptionsController::Off);
    EXPECT_EQ(sheet.endFlowFromPreviousState(), PFOptionsController::On);
    // The box went from off to on, yet the entry still starts on a new page: applying the option
    // is left to the caller.
    EXPECT_TRUE(contents->startsOnNewPage());

    // The same sheet is used again with two entries, so its fields have to give up the single
    // entry's values: the name field is locked and shows the count, address and date show dashes.
    PFEntry *second = fixture.add(QStringLiteral("Second"), PFEntry::SourceFile);
    runSheet(sheet, fixture.document.pfEntries(), QDialogButtonBox::Ok, [&] {
        EXPECT_FALSE(sheet.theName->isEnabled());
        EXPECT_EQ(sheet.theName->text(), kit::localizedString(QStringLiteral("InfoSheetMultipleEntries")).arg(2));
        EXPECT_EQ(sheet.theAddress->text(), QStringLiteral("-"));
        EXPECT_EQ(sheet.theDate->text(), QStringLiteral("-"));
    }, &accepted);
    EXPECT_TRUE(accepted);
    // OK must not store the text about several entries as a name.
    EXPECT_EQ(second->name(), QStringLiteral("Second"));
}

// Get Info in the editor: the sheet for the selected entries; what the user
// changed is applied only where an entry differs, with one undo step, and a
// sheet accepted unchanged or cancelled changes nothing.
TEST(PFDocumentRelayout, GetInfoAppliesTheOptionsTheUserChanged)
{
    QList<PFDocument::DelayedCall> delayed;
    PFDocument::setDelayScheduler(
        [&delayed](PFDocument *, int, const char *, PFDocument::DelayedCall call) { delayed.append(std::move(call)); });
    // Resets the static scheduler on every way out, a failed ASSERT included. Declared after
    // `delayed`, it runs before that list is destroyed.
    const auto restore = qScopeGuard([] { PFDocument::setDelayScheduler(nullptr); });
    EntriesFixture fixture;
    kit::UndoManager *undo = fixture.document.undoManager();
    ASSERT_NE(undo, nullptr);
    PFEntry *fitted = fixture.add(QStringLiteral("Fitted"));
    PFEntry *plain = fixture.add(QStringLiteral("Plain"));
    PFEntry *file = fixture.add(QStringLiteral("File"), PFEntry::SourceFile);
    for (PFEntry *entry : {fitted, plain, file})
        fixture.render(entry);
    // One web page fitted and one not is what makes the fit box show mixed later.
    fitted->setAutosizeOverride(true);
    undo->endEventGroup();
    fixture.document.selectAllEntries();
    ASSERT_EQ(fixture.document.numberOfSelectedEntries(), 3);

    // Ends the sheet the document opens, after `act` set its boxes.
    auto getInfo = [&](QDialogButtonBox::StandardButton end, const std::function<void(PFOptionsController &)> &act) {
        // A failed ASSERT inside the timer leaves only the lambda, so this flag lets the outer
        // code notice that the sheet was not handled.
        bool seen = false;
        QTimer::singleShot(0, [&] {
            // The document creates the sheet itself, so the test gets at it as the active modal
            // widget.
            auto *sheet = qobject_cast<PFOptionsController *>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            seen = true;
            act(*sheet);
            sheet->buttons->button(end)->click();
        });
        fixture.document.doShowGetInfoSheet();
        EXPECT_TRUE(seen);
        // Closes the group, so that whatever the sheet caused is counted as a step before the next
        // check.
        undo->endEventGroup();
    };

    const int before = undo->count();
    getInfo(QDialogButtonBox::Ok, [](PFOptionsController &) {});
    // The box is really changed before Cancel, so the unchanged count shows that the change was
    // thrown away.
    getInfo(QDialogButtonBox::Cancel, [](PFOptionsController &sheet) { sheet.suppressBackgroundsButton->click(); });
    EXPECT_EQ(undo->count(), before);
    EXPECT_FALSE(plain->suppressBackgrounds());

    // Fit to page shows mixed; set on, it fits the plain page only (the
    // file takes no fit); suppress backgrounds goes to both web pages.
    getInfo(QDialogButtonBox::Ok, [](PFOptionsController &sheet) {
        EXPECT_EQ(sheet.fitToPageButton->checkState(), Qt::PartiallyChecked);
        sheet.fitToPageButton->setCheckState(Qt::Checked);
        sheet.suppressBackgroundsButton->setCheckState(Qt::Checked);
    });
    EXPECT_TRUE(fitted->autosizeOverride());
    EXPECT_TRUE(plain->autosizeOverride());
    EXPECT_FALSE(file->autosizeOverride());
    EXPECT_TRUE(fitted->suppressBackgrounds());
    EXPECT_TRUE(plain->suppressBackgrounds());
    EXPECT_FALSE(file->suppressBackgrounds());
    // Three changes were made, fit on the plain page and suppressed backgrounds on both web pages,
    // and they form a single step.
    EXPECT_EQ(undo->count(), before + 1);
    // Three entries: the progress panel counted them, and goes a moment
    // later.
    PFProgressController *panel = PFProgressController::sharedInstance();
    // The shared panel is still in use because its release sits among the delayed calls.
    EXPECT_TRUE(panel->isInUse());
    // The list is emptied before the calls run, so one that schedules another does not disturb the
    // loop.
    for (const auto &call : std::exchange(delayed, {}))
        call();
    EXPECT_FALSE(panel->isInUse());

    undo->undo();
    // It was fitted before the sheet opened and so was not changed by it; undo must leave it
    // fitted.
    EXPECT_TRUE(fitted->autosizeOverride());
    EXPECT_FALSE(plain->autosizeOverride());
    EXPECT_FALSE(plain->suppressBackgrounds());
    EXPECT_FALSE(fitted->suppressBackgrounds());
}

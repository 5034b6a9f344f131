// Which commands a document offers, tab by tab: the predicates against the
// selected entries and the layout's text in the editor and against the
// browser in the browser tab, the menu items found by tag, the edit bar's
// buttons and the toolbar's items.

#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>
#include <QToolButton>

#include "DocumentTableTestSupport.h"
#include "document/PFMenuTable.h"
#include "document/PFToolbarController.h"
#include "kit/strings/LocalizedStrings.h"

namespace {

using doctable::DocumentFixture;

// Puts a document into a known state and compares what its predicates, validateMenuItem and the
// edit bar's buttons answer. The state has three sources: the entries and selected rows of the
// fixture, the flags of its settable browser, and a text selection invented by the test. That
// selection reaches PFDocument through a static provider, which is installed in SetUp and removed
// in TearDown. The predicates are simply asked again after a change, whereas the edit bar tests
// call validateInterfaceForCurrentSelection before they look at the buttons.
class DocumentValidationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Returns a copy of the member as it is at the moment of the call, so a test changes the
        // answer just by assigning to text. It ignores the document, so every document in the test
        // sees the same selection.
        PFDocument::setTextSelectionProvider([this](const PFDocument *) { return text; });
    }
    // The provider holds this and would outlive the test object, so it has to go before that is
    // destroyed.
    void TearDown() override { PFDocument::setTextSelectionProvider({}); }

    // A text view of the layout has the keyboard with this selected.
    void selectText(const QString &selected, bool highlighted = false)
    {
        // Starting afresh drops what an earlier call or a direct assignment left behind, such as
        // the highlighted flag.
        text = {};
        text.textViewIsFirstResponder = true;
        // An empty string stands for a text view that has the keyboard but no selection, as the
        // edit bar test needs it.
        text.hasSelection = !selected.isEmpty();
        text.plainTextSelection = selected;
        text.hasHighlightedTextSelected = highlighted;
    }

    // Left as constructed, it serves as the case where the table has the keyboard.
    PFDocument::TextSelectionState text;
};

TEST_F(DocumentValidationTest, EditorPredicatesFollowTheSelectedEntries)
{
    DocumentFixture f;
    f.add(QStringLiteral("laid out"));
    // The false leaves this entry loading, the state on which reload and stop turn. The rows in
    // the cases follow the order of these calls, so this one is row 1.
    f.add(QStringLiteral("loading"), PFEntry::SourceWebPage, false);
    f.add(QStringLiteral("file"), PFEntry::SourceFile);
    f.add(QStringLiteral("empty"), PFEntry::SourceNone);

    // The four flags are the expected answers for delete, reload, info and stop, in that order.
    struct Case {
        QList<int> selected;
        bool remove, reload, info, stop;
    };
    // Row 0 alone can be reloaded. With row 1 added, reload goes off and stop comes on, so a
    // single loading entry decides for the whole selection. Info is refused for row 1 alone as
    // well, so loading is enough to withhold it.
    const Case cases[] = {
        {{}, false, false, false, false},
        {{0}, true, true, true, false},
        // Reload waits while any selected entry is loading; stop is offered.
        {{0, 1}, true, false, false, true},
        {{1}, true, false, false, true},
        {{2}, true, true, true, false},
        // An empty entry has nothing to reload.
        {{3}, true, false, true, false},
    };
    for (const Case &c : cases) {
        // Names the selected rows in a failure message, for instance { 0, 1 }, as the cases have
        // no titles.
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.selected.begin(), c.selected.end())));
        f.document->setSelectedEntryIndices(c.selected);
        EXPECT_EQ(f.document->canDeleteItems(), c.remove);
        EXPECT_EQ(f.document->canReloadItems(), c.reload);
        EXPECT_EQ(f.document->canDisplayInfo(), c.info);
        EXPECT_EQ(f.document->canStopLoadingItems(), c.stop);
        // Whatever is selected: print with entries, no history moves.
        EXPECT_TRUE(f.document->canPrint());
        EXPECT_FALSE(f.document->canSelectPrevious());
        EXPECT_FALSE(f.document->canSelectNext());
        EXPECT_FALSE(f.document->canAutoBrowse());
    }
}

TEST_F(DocumentValidationTest, BrowserPredicatesAskTheBrowser)
{
    DocumentFixture f;
    f.add(QStringLiteral("entry"));
    // In the editor this selection would allow deleting and reloading, as row 0 of the test above
    // does. The refusals after the change of tab therefore show that the browser is asked instead
    // of the entries.
    f.document->setSelectedEntryIndices({0});
    f.window->selectTabWithIdentifier(QStringLiteral("browser"));
    doctable::SettableBrowser *b = f.browser;

    EXPECT_FALSE(f.document->canDeleteItems());
    EXPECT_FALSE(f.document->canReloadItems());
    EXPECT_FALSE(f.document->canPrint()) << "no history row selected";
    b->deleteHistory = b->reload = b->info = b->stop = b->back = b->forward = b->autoBrowse = true;
    // Printing counts selected history rows: 0 is refused above, 1 is accepted here and 2 is
    // refused below.
    b->selectedPages = 1;
    EXPECT_TRUE(f.document->canDeleteItems());
    EXPECT_TRUE(f.document->canReloadItems());
    EXPECT_TRUE(f.document->canDisplayInfo());
    EXPECT_TRUE(f.document->canStopLoadingItems());
    EXPECT_TRUE(f.document->canSelectPrevious());
    EXPECT_TRUE(f.document->canSelectNext());
    EXPECT_TRUE(f.document->canAutoBrowse());
    EXPECT_TRUE(f.document->canPrint());
    b->selectedPages = 2;
    EXPECT_FALSE(f.document->canPrint()) << "exactly one history row";
    EXPECT_FALSE(f.document->canCrop());
    EXPECT_FALSE(f.document->canHighlight());
}

// Each case goes through both the predicate and the menu item with the rename tag, which have to
// agree.
TEST_F(DocumentValidationTest, RenamingAsTheSelectedTextWantsOneRowAndAShortSelection)
{
    DocumentFixture f;
    f.add(QStringLiteral("a"));
    f.add(QStringLiteral("b"));
    struct Case {
        const char *what;
        QList<int> rows;
        QString selected;
        bool textResponder;
        bool expected;
    };
    // The two sides of the limit: 79 characters are still a name, 80 are too many.
    const QString x79(79, QLatin1Char('x'));
    const QString x80(80, QLatin1Char('x'));
    // Trimming comes before measuring. The third case has 3 + 79 + 4 = 86 characters and passes
    // because 79 remain; the fourth has 1 + 80 + 1 = 82 and fails because 80 remain. Blanks and
    // line ends alone trim to nothing, which is refused too.
    const Case cases[] = {
        {"79 characters", {0}, x79, true, true},
        {"80 characters", {0}, x80, true, false},
        {"79 after trimming", {0}, QStringLiteral("  \n") + x79 + QStringLiteral("\t\r\n "), true, true},
        {"80 after trimming", {0}, QStringLiteral(" ") + x80 + QStringLiteral("\n"), true, false},
        {"one character", {0}, QStringLiteral("y"), true, true},
        {"only blanks and line ends", {0}, QStringLiteral(" \n\t \r\n"), true, false},
        {"two rows selected", {0, 1}, QStringLiteral("Name"), true, false},
        {"no row selected", {}, QStringLiteral("Name"), true, false},
        {"the table has the keyboard", {0}, QStringLiteral("Name"), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        f.document->setSelectedEntryIndices(c.rows);
        selectText(c.selected);
        // Must follow selectText, which sets this flag to true; the other way round the last case
        // would lose its false.
        text.textViewIsFirstResponder = c.textResponder;
        EXPECT_EQ(f.document->canRenameEntryAsSelectedText(), c.expected);
        EXPECT_EQ(f.document->validateMenuItem(f.window->menuActionForTag(PFMenuTag::EntryRename)), c.expected);
    }
    // Using the selection for find needs only a text selection.
    selectText(x80);
    // The same 80 characters that are too long for a name are accepted here, so the length limit
    // belongs to renaming.
    EXPECT_TRUE(f.document->canUseSelectionForFind());
    text.textViewIsFirstResponder = false;
    EXPECT_FALSE(f.document->canUseSelectionForFind());
}

TEST_F(DocumentValidationTest, MenuItemsByTag)
{
    DocumentFixture f;
    // Asks the document for a verdict on the item with this tag. The result comes from
    // validateMenuItem, not from the enabled state the action happens to have.
    auto enabled = [&](int tag) { return f.document->validateMenuItem(f.window->menuActionForTag(tag)); };
    EXPECT_FALSE(enabled(PFMenuTag::Print)) << "no entries";
    EXPECT_FALSE(enabled(PFMenuTag::ExportPDF));
    f.add(QStringLiteral("entry"));
    EXPECT_TRUE(enabled(PFMenuTag::Print));
    EXPECT_TRUE(enabled(PFMenuTag::ExportPDF));
    EXPECT_FALSE(enabled(PFMenuTag::HistoryBack));
    EXPECT_FALSE(enabled(PFMenuTag::HistoryMarkSnapBack));
    EXPECT_FALSE(enabled(PFMenuTag::BeginEditing));

    // The ruler in the editor at 100 %, never in the browser.
    EXPECT_TRUE(enabled(PFMenuTag::RulerToggle));

    f.window->selectTabWithIdentifier(QStringLiteral("browser"));
    EXPECT_FALSE(enabled(PFMenuTag::RulerToggle));
    // Set with the browser tab already shown, so the answers that follow depend on these flags and
    // not on the change of tab.
    f.browser->back = f.browser->markSnapBack = f.browser->edit = f.browser->markPages = true;
    EXPECT_TRUE(enabled(PFMenuTag::HistoryBack));
    EXPECT_TRUE(enabled(PFMenuTag::HistoryMarkSnapBack));
    EXPECT_TRUE(enabled(PFMenuTag::BeginEditing));
    EXPECT_TRUE(enabled(PFMenuTag::MarkAsReadUnread));
    // Snap back follows the browser in either tab.
    f.browser->snapBack = true;
    EXPECT_TRUE(enabled(PFMenuTag::HistorySnapBack));
    f.window->selectTabWithIdentifier(QStringLiteral("editor"));
    EXPECT_TRUE(enabled(PFMenuTag::HistorySnapBack));
    // markPages is still set from above, so it is the editor tab that turns this item off.
    EXPECT_FALSE(enabled(PFMenuTag::MarkAsReadUnread));
}

TEST_F(DocumentValidationTest, EditBarFollowsTheTextSelection)
{
    DocumentFixture f;
    f.add(QStringLiteral("entry"));
    QToolButton *highlight = f.window->highlightBackgroundButton;
    QAction *highlightItem = f.window->menuActionForTag(PFMenuTag::Highlight);

    // The table has the keyboard with an entry selected.
    f.document->setSelectedEntryIndices({0});
    // With the table in charge, the selected entry is enough for stripping colour, while isolating
    // and highlighting want text.
    f.document->validateInterfaceForCurrentSelection();
    EXPECT_TRUE(f.window->stripColorButton->isEnabled());
    EXPECT_FALSE(f.window->isolateButton->isEnabled());
    EXPECT_FALSE(highlight->isEnabled());

    // A text view without a selection.
    selectText({});
    // Entry 0 is still selected. Stripping colour goes off because the keyboard has moved to a
    // text view in which nothing is selected.
    f.document->validateInterfaceForCurrentSelection();
    EXPECT_FALSE(f.window->stripColorButton->isEnabled());
    EXPECT_FALSE(f.document->canCrop());

    // Highlighted text: the remove image, tooltip and title; and back.
    selectText(QStringLiteral("marked"), true);
    f.document->validateInterfaceForCurrentSelection();
    EXPECT_TRUE(highlight->isEnabled());
    EXPECT_TRUE(f.document->canCrop());
    EXPECT_TRUE(f.document->canHighlight());
    // The button carries its image names as dynamic properties, which can be compared as text
    // where icons cannot. A property never set reads as an empty string and would fail here.
    EXPECT_EQ(highlight->property("imageName").toString(), QStringLiteral("edit_highlight_remove"));
    EXPECT_EQ(highlight->property("alternateImageName").toString(), QStringLiteral("edit_highlight_remove_hilite"));
    EXPECT_EQ(highlight->toolTip(), kit::localizedString(QStringLiteral("RemoveHighlightToolTip")));
    ASSERT_NE(highlightItem, nullptr);
    EXPECT_EQ(highlightItem->text(), kit::localizedString(QStringLiteral("EditRemoveHighlight")));
    // Without the second argument the highlighted flag is false again, so button and menu item
    // have to return to their first look.
    selectText(QStringLiteral("plain"));
    f.document->validateInterfaceForCurrentSelection();
    EXPECT_EQ(highlight->property("imageName").toString(), QStringLiteral("edit_highlight"));
    EXPECT_EQ(highlight->toolTip(), kit::localizedString(QStringLiteral("AddHighlightToolTip")));
    EXPECT_EQ(highlightItem->text(), kit::localizedString(QStringLiteral("EditHighlight")));

    // In the browser tab crop and strip colour are off; the highlight button
    // does not look at the tab.
    f.window->selectTabWithIdentifier(QStringLiteral("browser"));
    // Entry and text selection are unchanged, so only the tab can account for what is switched off
    // now.
    f.document->validateInterfaceForCurrentSelection();
    EXPECT_FALSE(f.window->isolateButton->isEnabled());
    EXPECT_FALSE(f.window->stripColorButton->isEnabled());
    EXPECT_TRUE(highlight->isEnabled());
}

} // namespace

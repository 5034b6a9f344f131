// The document's toolbar: its default items in the window's toolbar, items
// made once per document, the sets offered for customisation, and a
// customisation saved as "pf_toolbar" that the next window opens with.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>

#include "DocumentTableTestSupport.h"
#include "document/PFToolbarController.h"
#include "document/PFToolbarCustomizeDialog.h"
#include "kit/defaults/UserDefaults.h"
#include "kit/strings/LocalizedStrings.h"

namespace {

using doctable::DocumentFixture;
using namespace PFToolbarItemIdentifier;

// Builds whole documents through DocumentFixture and reads their toolbars from two sides: the
// controller for the order of identifiers, the document for the items behind them. The standard
// user defaults point at a file in a temporary directory of the test's own, so a toolbar stored by
// one test is not found by the next. The default set is a static matter of PFDocument, while items
// belong to one document. The last test goes the whole way round, from the menu command through a
// scripted dialog into the defaults and out again in a second window.
class DocumentToolbarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no document is opened
        // when the directory could not be made.
        ASSERT_TRUE(dir.isValid());
        // Has to happen before a fixture is built, because a window takes its saved toolbar from
        // the defaults as it opens.
        kit::UserDefaults::setStandardUserDefaultsPath(dir.filePath(QStringLiteral("defaults.plist")));
    }
    void TearDown() override
    {
        // The runner is static and outlives the test. The one set below captures locals by
        // reference, and those are gone by now, so it must not stay installed.
        PFToolbarController::setDialogRunner({});
        // Takes the path back while the directory still exists; dir deletes it when the test
        // object is destroyed, after TearDown.
        kit::UserDefaults::setStandardUserDefaultsPath({});
    }
    QTemporaryDir dir;
};

// The defaults file is new here, so there is no saved toolbar and the window falls back to the
// default list.
TEST_F(DocumentToolbarTest, TheWindowOpensWithTheDefaultItems)
{
    DocumentFixture f;
    PFToolbarController *toolbar = f.document->toolbarController();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->toolbar(), f.window->theToolbar);
    EXPECT_EQ(toolbar->identifier(), QStringLiteral("pf_toolbar"));
    EXPECT_EQ(toolbar->itemIdentifiers(), PFDocument::toolbarDefaultItemIdentifiers());
    // Written out in full so that a changed order or a lost separator fails too. The line before
    // compares only the controller with the document. Separator occurs three times, so identifiers
    // may repeat in a list.
    EXPECT_EQ(PFDocument::toolbarDefaultItemIdentifiers(),
              (QStringList{QStringLiteral("ModeSwitch"), Separator, QStringLiteral("EditorAddOrGoToURL"), Separator,
                           QStringLiteral("EditorStop"), QStringLiteral("EditorReload"),
                           QStringLiteral("OptionsSheet"), QStringLiteral("EditorTrash"), Separator,
                           QStringLiteral("BugFeedback"), QStringLiteral("LinksInspector"),
                           QStringLiteral("DrawerToggle")}));

    // The mode switch and the address field are the window's own views.
    PFToolbarItem *mode = f.document->existingToolbarItem(QStringLiteral("ModeSwitch"));
    PFToolbarItem *address = f.document->existingToolbarItem(QStringLiteral("EditorAddOrGoToURL"));
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(mode->view(), f.window->modeSwitchView);
    // Equal smallest and largest sizes hold the mode switch at one size, whereas the address field
    // below may widen with the toolbar.
    EXPECT_EQ(mode->minSize(), mode->maxSize());
    EXPECT_EQ(address->view(), f.window->addURLView);
    EXPECT_EQ(address->maxSize().width(), 4096);
    EXPECT_TRUE(f.window->addURLField->isVisible());
    PFToolbarItem *stop = f.document->existingToolbarItem(QStringLiteral("EditorStop"));
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->label(), kit::localizedString(QStringLiteral("EditorStopLabel")));
    EXPECT_EQ(stop->toolTip(), kit::localizedString(QStringLiteral("EditorStopToolTip")));
    EXPECT_FALSE(stop->icon().isNull());
}

TEST_F(DocumentToolbarTest, ItemsAreMadeOncePerDocument)
{
    DocumentFixture f;
    DocumentFixture g;
    PFToolbarItem *reload = f.document->toolbarItemForItemIdentifier(QStringLiteral("EditorReload"), true);
    // The flag differs from the call before, yet the same pointer must come back: the item is kept
    // by identifier, whatever the flag.
    EXPECT_EQ(f.document->toolbarItemForItemIdentifier(QStringLiteral("EditorReload"), false), reload);
    EXPECT_NE(g.document->toolbarItemForItemIdentifier(QStringLiteral("EditorReload"), true), reload);
    // Made when asked for, though in neither set.
    PFToolbarItem *create = f.document->toolbarItemForItemIdentifier(QStringLiteral("EditorCreateEntry"), false);
    EXPECT_EQ(create->label(), kit::localizedString(QStringLiteral("EditorCreateEntryLabel")));
    EXPECT_FALSE(f.document->toolbarAllowedItemIdentifiers().contains(QStringLiteral("EditorCreateEntry")));
    EXPECT_FALSE(PFDocument::toolbarDefaultItemIdentifiers().contains(QStringLiteral("EditorCreateEntry")));
    // Anything else: an item with the identifier and nothing more.
    PFToolbarItem *other = f.document->toolbarItemForItemIdentifier(QStringLiteral("Unheard"), true);
    // An identifier the document does not know still yields an item, not null, so the pointer can
    // be used without a check.
    EXPECT_EQ(other->itemIdentifier(), QStringLiteral("Unheard"));
    EXPECT_TRUE(other->label().isEmpty());
    EXPECT_TRUE(other->icon().isNull());
}

TEST_F(DocumentToolbarTest, TheAllowedSetIsTheSameForEveryWindow)
{
    // The sets are static and an earlier test may have filled them. The reset must come before f
    // is built, so that f counts as the first window.
    PFDocument::resetToolbarItemSetsForTesting();
    DocumentFixture f;
    const QStringList allowed = f.document->toolbarAllowedItemIdentifiers();
    // Eleven items of the document come first, then the five general ones. PreviousEntry and
    // NextEntry are offered here though the default set leaves them out.
    EXPECT_EQ(allowed,
              (QStringList{QStringLiteral("ModeSwitch"), QStringLiteral("PreviousEntry"), QStringLiteral("NextEntry"),
                           QStringLiteral("EditorAddOrGoToURL"), QStringLiteral("EditorTrash"),
                           QStringLiteral("EditorStop"), QStringLiteral("OptionsSheet"), QStringLiteral("EditorReload"),
                           QStringLiteral("BugFeedback"), QStringLiteral("LinksInspector"),
                           QStringLiteral("DrawerToggle"), Print, Separator, Space, FlexibleSpace, Customize}));
    // No auto-browsing at the first window: none in any later one.
    DocumentFixture g;
    EXPECT_EQ(g.document->toolbarAllowedItemIdentifiers(), allowed);
    EXPECT_FALSE(allowed.contains(QStringLiteral("AutoBrowse")));
}

TEST_F(DocumentToolbarTest, EntryHistoryItemsAreOffInTheEditor)
{
    DocumentFixture f;
    // The browser could go both ways, so the refusals below come from the editor being the tab
    // shown.
    f.browser->back = f.browser->forward = true;
    PFToolbarItem *previous = f.document->toolbarItemForItemIdentifier(QStringLiteral("PreviousEntry"), true);
    PFToolbarItem *next = f.document->toolbarItemForItemIdentifier(QStringLiteral("NextEntry"), true);
    EXPECT_FALSE(f.document->validateToolbarItem(previous));
    EXPECT_FALSE(f.document->validateToolbarItem(next));
    // Items without a command of their own are always on.
    EXPECT_TRUE(f.document->validateToolbarItem(f.document->existingToolbarItem(QStringLiteral("ModeSwitch"))));
}

TEST_F(DocumentToolbarTest, ACustomisedToolbarIsSavedAndTheNextWindowOpensWithIt)
{
    // Differs from the default set in both members and order, so a window that ignored the saved
    // list could not pass by chance.
    const QStringList chosen = {QStringLiteral("ModeSwitch"), QStringLiteral("EditorAddOrGoToURL"), FlexibleSpace,
                                QStringLiteral("EditorReload"), Print};
    {
        // The inner scope destroys this document before the defaults are read, so the second
        // window cannot take anything from a first that is still open.
        DocumentFixture f;
        // Called in place of running the dialog: it fills in the list and returns the result at
        // once, so the test does not wait for a user. The cast relies on the customising command
        // handing over this type of dialog.
        PFToolbarController::setDialogRunner([&](QDialog *d) {
            auto *dialog = static_cast<PFToolbarCustomizeDialog *>(d);
            EXPECT_TRUE(dialog->isModal());
            dialog->setItemIdentifiers(chosen);
            return int(QDialog::Accepted);
        });
        // Through the View menu's command, as the menu bar sends it.
        ASSERT_TRUE(PFMenuBar::invokeCommand(f.document.get(), "runToolbarCustomizationPalette", nullptr));
        EXPECT_EQ(f.document->toolbarController()->itemIdentifiers(), chosen);
        // One action per identifier, so five here, with the flexible space counted as well.
        EXPECT_EQ(f.window->theToolbar->actions().size(), chosen.size());
    }
    kit::UserDefaults::standardUserDefaults().reload();
    // The list lies under its own key inside the "pf_toolbar" dictionary. If that key is missing,
    // toList() gives an empty list and the size check stops at 0 against 5.
    const QVariantList saved = kit::UserDefaults::standardUserDefaults()
                                   .dictionaryForKey(QStringLiteral("pf_toolbar"))
                                   .value(PFToolbarController::kItemIdentifiersKey)
                                   .toList();
    ASSERT_EQ(saved.size(), chosen.size());
    DocumentFixture g;
    EXPECT_EQ(g.document->toolbarController()->itemIdentifiers(), chosen);
    EXPECT_TRUE(g.window->addURLField->isVisible());
}

} // namespace

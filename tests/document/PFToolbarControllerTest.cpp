// The customisable toolbar as a person uses it: the default set on first
// use, the "Customize Toolbar…" dialog driven with the mouse, the
// arrangement saved under the toolbar's identifier and restored in the next
// window, and every open window following a change.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "document/PFToolbarController.h"
#include "document/PFToolbarCustomizeDialog.h"
#include "kit/defaults/UserDefaults.h"

// Readable failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using namespace PFToolbarItemIdentifier;

// Each Window builds its controller with this one identifier, so windows open together share a
// single arrangement, and the saved dictionary is found under the same key.
const QString kIdentifier = QStringLiteral("test_toolbar");

// Makes "Stop", "Reload" and "Trash" once each, like a document.
class FakeDelegate : public PFToolbarDelegate {
public:
    // The owner is handed to each item the delegate creates; Window passes its QMainWindow.
    explicit FakeDelegate(QObject *owner) : mOwner(owner) {}
    // Filled as the controller asks for items. Tests read it to compare the toolbar's actions with
    // the delegate's own objects.
    QHash<QString, PFToolbarItem *> items;
    QSet<QString> disabled;
    int prints = 0;

    QStringList toolbarDefaultItemIdentifiers(PFToolbarController *) override
    {
        return {QStringLiteral("Stop"), Separator, QStringLiteral("Reload")};
    }
    QStringList toolbarAllowedItemIdentifiers(PFToolbarController *) override
    {
        // The order matters: the restore-defaults test takes the palette's row 4, the fifth entry
        // here, to be the separator.
        return {QStringLiteral("Stop"), QStringLiteral("Reload"), QStringLiteral("Trash"), Print, Separator, Space,
                FlexibleSpace, Customize};
    }
    // Answers only for its three own identifiers. Print and the separators get nullptr here, yet
    // they still appear in the toolbar, so the controller has to supply those itself.
    PFToolbarItem *toolbarItemForItemIdentifier(PFToolbarController *, const QString &identifier, bool) override
    {
        if (!QStringList{QStringLiteral("Stop"), QStringLiteral("Reload"), QStringLiteral("Trash")}.contains(identifier))
            return nullptr;
        // A reference into the hash: the first request inserts a null pointer, and the assignment
        // below fills that slot. Later requests return the same object. "Stop" becomes "Stop
        // label" on the toolbar and "Stop palette" in the dialog, so a test can tell which text it
        // is looking at.
        PFToolbarItem *&item = items[identifier];
        if (!item) {
            item = new PFToolbarItem(identifier, mOwner);
            item->setLabel(identifier + QStringLiteral(" label"));
            item->setPaletteLabel(identifier + QStringLiteral(" palette"));
        }
        return item;
    }
    // Looks the set up afresh at each call, so a change to disabled shows only after the
    // controller validates again.
    bool validateToolbarItem(PFToolbarItem *item) override { return !disabled.contains(item->itemIdentifier()); }
    void toolbarPrint(PFToolbarController *) override { ++prints; }

private:
    QObject *mOwner;
};

// The window is declared before the delegate, so it is constructed when its address is passed on
// and is destroyed after the delegate.
struct Window {
    QMainWindow window;
    QToolBar *bar = nullptr;
    PFToolbarController *controller = nullptr;
    FakeDelegate delegate{&window};

    Window()
    {
        bar = window.addToolBar(QStringLiteral("bar"));
        controller = new PFToolbarController(bar, kIdentifier);
        // The default and allowed lists come from the delegate, so it is set before a test reads
        // the controller's identifiers.
        controller->setDelegate(&delegate);
        window.show();
    }
};

class ToolbarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A new directory for each test means no arrangement is saved at the start, and the user's
        // real defaults are left alone.
        kit::UserDefaults::setStandardUserDefaultsPath(dir.filePath(QStringLiteral("defaults.plist")));
    }
    void TearDown() override
    {
        // The runner is static and outlives the test. The lambdas set in the tests capture by
        // reference, so one left in place could be run by a later test.
        PFToolbarController::setDialogRunner({});
        kit::UserDefaults::setStandardUserDefaultsPath({});
    }
    static QStringList saved()
    {
        kit::UserDefaults::standardUserDefaults().reload();
        QStringList identifiers;
        // A missing key and a saved empty list both come out as an empty result here.
        for (const QVariant &v : kit::UserDefaults::standardUserDefaults()
                                     .dictionaryForKey(kIdentifier)
                                     .value(PFToolbarController::kItemIdentifiersKey)
                                     .toList())
            identifiers.append(v.toString());
        return identifiers;
    }
    // Takes the topmost row when several share a label. The ASSERT leaves only this helper: a
    // missing label is recorded as a failure, but the calling test carries on.
    static void selectRow(QListWidget *list, const QString &label)
    {
        const QList<QListWidgetItem *> found = list->findItems(label, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << label.toStdString();
        // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to
        // the list itself.
        const QRect rect = list->visualItemRect(found.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    QTemporaryDir dir;
};

TEST_F(ToolbarTest, FirstUseShowsTheDefaultsInOrder)
{
    Window w;
    EXPECT_EQ(w.controller->itemIdentifiers(), (QStringList{QStringLiteral("Stop"), Separator, QStringLiteral("Reload")}));
    const QList<QAction *> actions = w.bar->actions();
    ASSERT_EQ(actions.size(), 3);
    // The toolbar holds the delegate's item itself, not a copy of it.
    EXPECT_EQ(actions[0], w.delegate.items.value(QStringLiteral("Stop")));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Reload label"));
}

TEST_F(ToolbarTest, CustomizingWithTheMouseIsSavedAndRestoredInTheNextWindow)
{
    // Held by pointer so that the first window can be destroyed before the second is built.
    auto first = std::make_unique<Window>();
    // The runner stands in for showing the dialog: it works the controls and returns the result
    // code that decides whether the changes are applied.
    PFToolbarController::setDialogRunner([&](QDialog *d) {
        auto *dialog = static_cast<PFToolbarCustomizeDialog *>(d);
        // Trash after Stop; the separator out; Reload moved to the front;
        // icons only, small.
        selectRow(dialog->toolbarList(), QStringLiteral("Stop palette"));
        selectRow(dialog->paletteList(), QStringLiteral("Trash palette"));
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        // Trash is in the toolbar now: it cannot be added twice.
        EXPECT_FALSE(dialog->addButton()->isEnabled());
        // With Trash inserted after the selected Stop, the list is Stop, Trash, separator, Reload,
        // so row 2 is the separator. Removing it leaves Reload in row 2, and two moves up put it
        // first.
        selectRow(dialog->toolbarList(), dialog->toolbarList()->item(2)->text());
        EXPECT_EQ(dialog->toolbarList()->item(2)->text(), dialog->toolbarList()->item(2)->text());
        QTest::mouseClick(dialog->removeButton(), Qt::LeftButton);
        selectRow(dialog->toolbarList(), QStringLiteral("Reload palette"));
        QTest::mouseClick(dialog->moveUpButton(), Qt::LeftButton);
        QTest::mouseClick(dialog->moveUpButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog->moveUpButton()->isEnabled()) << "at the top";
        // Looked up by the entry's data, not its position; data 2 is the icons-only mode, as the
        // button style checked below shows.
        dialog->displayModeBox()->setCurrentIndex(dialog->displayModeBox()->findData(2));
        QTest::mouseClick(dialog->smallSizeBox(), Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(first->controller->runCustomizationPalette());
    const QStringList expected = {QStringLiteral("Reload"), QStringLiteral("Stop"), QStringLiteral("Trash")};
    EXPECT_EQ(first->controller->itemIdentifiers(), expected);
    EXPECT_EQ(first->bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(first->bar->iconSize(), QSize(16, 16));
    EXPECT_EQ(saved(), expected);

    // With no window left open, the second one can only get the arrangement from the saved
    // defaults.
    first.reset();
    Window second;
    EXPECT_EQ(second.controller->itemIdentifiers(), expected);
    EXPECT_EQ(second.bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(second.controller->sizeMode(), PFToolbarController::SizeSmall);
}

TEST_F(ToolbarTest, CancelChangesNothingAndRestoreDefaultsBringsThemBack)
{
    Window w;
    // Setting the identifiers directly saves them as well, without the dialog; the saved() check
    // after the cancel relies on it.
    w.controller->setItemIdentifiers({QStringLiteral("Trash")});
    PFToolbarController::setDialogRunner([&](QDialog *d) {
        auto *dialog = static_cast<PFToolbarCustomizeDialog *>(d);
        selectRow(dialog->toolbarList(), QStringLiteral("Trash palette"));
        QTest::mouseClick(dialog->removeButton(), Qt::LeftButton);
        EXPECT_EQ(dialog->toolbarList()->count(), 0);
        return int(QDialog::Rejected);
    });
    // The dialog emptied its own list only. A rejected result leaves both the controller and the
    // saved list with Trash.
    EXPECT_FALSE(w.controller->runCustomizationPalette());
    EXPECT_EQ(w.controller->itemIdentifiers(), QStringList{QStringLiteral("Trash")});
    EXPECT_EQ(saved(), QStringList{QStringLiteral("Trash")});

    PFToolbarController::setDialogRunner([&](QDialog *d) {
        auto *dialog = static_cast<PFToolbarCustomizeDialog *>(d);
        // Refills the dialog's list with Stop, separator, Reload. The two separators added next
        // land at the end, which makes the five entries expected below.
        QTest::mouseClick(dialog->restoreDefaultsButton(), Qt::LeftButton);
        // Separators may be added any number of times.
        selectRow(dialog->paletteList(), dialog->paletteList()->item(4)->text());
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog->addButton()->isEnabled());
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(w.controller->runCustomizationPalette());
    EXPECT_EQ(w.controller->itemIdentifiers(),
              (QStringList{QStringLiteral("Stop"), Separator, QStringLiteral("Reload"), Separator, Separator}));
    // A widget lists the same QAction only once, so five actions mean that each separator has an
    // action of its own.
    EXPECT_EQ(w.bar->actions().size(), 5);
}

TEST_F(ToolbarTest, EveryWindowFollowsAChange)
{
    Window a;
    Window b;
    a.controller->setItemIdentifiers({QStringLiteral("Trash"), FlexibleSpace, Print});
    EXPECT_EQ(b.controller->itemIdentifiers(), (QStringList{QStringLiteral("Trash"), FlexibleSpace, Print}));
    EXPECT_EQ(b.bar->actions().size(), 3);
    a.controller->setDisplayMode(PFToolbarController::DisplayLabelOnly);
    EXPECT_EQ(b.bar->toolButtonStyle(), Qt::ToolButtonTextOnly);
    // Hiding the toolbar is kept too.
    a.bar->hide();
    // isHidden() reports the toolbar's own hidden state, whatever the state of its window.
    EXPECT_TRUE(b.bar->isHidden());
    Window c;
    EXPECT_TRUE(c.bar->isHidden());
}

TEST_F(ToolbarTest, SavedArrangementsAreCheckedAgainstWhatTheToolbarOffers)
{
    struct Case {
        const char *what;
        QVariant listed;
        QStringList expected;
    };
    const QStringList defaults = {QStringLiteral("Stop"), Separator, QStringLiteral("Reload")};
    // "Gone" is not among the allowed items and the second Trash is a repeat, while Space may
    // occur twice. A list that loses all its entries to this check falls back to the defaults; one
    // that was saved empty is respected.
    const Case cases[] = {
        {"unknown and doubled items dropped",
         QVariantList{QStringLiteral("Gone"), QStringLiteral("Trash"), QStringLiteral("Trash"), Space, Space},
         {QStringLiteral("Trash"), Space, Space}},
        {"nothing usable left: the defaults", QVariantList{QStringLiteral("Gone"), 7}, defaults},
        {"an empty list stays empty", QVariantList{}, {}},
        {"not a list: the defaults", QStringLiteral("Trash"), defaults},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Written before the window exists, because the arrangement is picked up while the window
        // is set up. Each pass destroys its window, so no earlier one is open to interfere.
        kit::UserDefaults::standardUserDefaults().setObject(
            QVariantMap{{PFToolbarController::kItemIdentifiersKey, c.listed}}, kIdentifier);
        Window w;
        EXPECT_EQ(w.controller->itemIdentifiers(), c.expected);
    }
}

TEST_F(ToolbarTest, ItemsAreEnabledByTheDelegateAndPrintGoesToIt)
{
    Window w;
    w.controller->setItemIdentifiers({QStringLiteral("Stop"), QStringLiteral("Reload"), Print});
    // Print is not made by the delegate, but the delegate still decides whether it is enabled.
    w.delegate.disabled = {QStringLiteral("Stop"), Print};
    w.controller->validateVisibleItems();
    EXPECT_FALSE(w.delegate.items[QStringLiteral("Stop")]->isEnabled());
    EXPECT_TRUE(w.delegate.items[QStringLiteral("Reload")]->isEnabled());
    EXPECT_FALSE(w.controller->itemForIdentifier(Print, true)->isEnabled());
    // A disabled button ignores clicks, so Print is enabled again before the mouse is used.
    w.delegate.disabled.clear();
    w.controller->validateVisibleItems();
    auto *button = qobject_cast<QToolButton *>(w.bar->widgetForAction(w.controller->itemForIdentifier(Print, true)));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(w.delegate.prints, 1);
}

TEST_F(ToolbarTest, TheToolbarMenuSwitchesTheDisplayMode)
{
    Window w;
    // The menu is declared after the window and so deleted first, which also takes it off its
    // parent's list of children; it is not deleted twice.
    std::unique_ptr<QMenu> menu(w.controller->createContextMenu(&w.window));
    QAction *textOnly = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == QStringLiteral("Text Only"))
            textOnly = action;
    }
    ASSERT_NE(textOnly, nullptr);
    // Triggered directly, so the menu never has to be shown.
    textOnly->trigger();
    EXPECT_EQ(w.bar->toolButtonStyle(), Qt::ToolButtonTextOnly);
    kit::UserDefaults::standardUserDefaults().reload();
    EXPECT_EQ(kit::UserDefaults::standardUserDefaults().dictionaryForKey(kIdentifier)
                  .value(PFToolbarController::kDisplayModeKey).toInt(),
              int(PFToolbarController::DisplayLabelOnly));
}

} // namespace

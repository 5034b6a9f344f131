// The preferences window as a user drives it: each control stores its value
// and hands it to those that keep a copy; the menu items of every window
// follow the store.

#include "shell/PFPreferencesPanel.h"

#include "document/PFMenuTable.h"
#include "kit/defaults/UserDefaults.h"
#include "kit/encoding/StringEncoding.h"
#include "kit/notify/NotificationCenter.h"
#include "layout/text/MQFlowController.h"
#include "page/capture/MQHTMLObject.h"
#include "shell/PFAppDelegate.h"
#include "support/PinnedFonts.h"
#include "util/PFWebPreferencesHook.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The browser's side, recorded.
class RecordingHook : public PFWebPreferencesHook
{
public:
    // Counts calls, so that a test can tell one hand-over for a change from none or two.
    void applyPFPreferencesToWebViews() override { ++applied; }
    // Keeps the policies in the order they came, repeats included.
    void setCookieAcceptPolicy(int policy) override { policies.append(policy); }
    int applied = 0;
    QList<int> policies;
};

// A document window's menu bar as far as these items go: its commands reach
// the application's delegate, which validates them as a window does.
class MenuWindow : public PFMenuTargets
{
public:
    // The delegate is only borrowed and has to live longer than the window; TearDown therefore
    // clears the windows before it.
    explicit MenuWindow(PFAppDelegate *delegate) : delegate(delegate)
    {
        bar = new PFMenuBar(this, &window);
    }
    // The delegate is the whole chain: a command it does not answer has nowhere else to go.
    QList<QObject *> menuTargetChain() const override { return {delegate}; }
    // An item answered by another object, or by none, counts as disabled. The delegate gets the
    // action as well as the command's name, so that it can set the mark while it validates.
    bool validateMenuAction(QAction *action, QObject *answering) override
    {
        return answering == delegate && delegate->validateCommand(action->data().toByteArray(), action);
    }
    void fillDynamicMenu(int tag, QMenu *menu) override { PFMenuTable::fillMenu(tag, menu, &window); }
    // The selection-mode items, as the menu shows them when it opens.
    QList<QAction *> modeItems() const
    {
        QMenu *menu = bar->menuForTag(PFMenuTag::SelectionMode);
        // An empty list makes the callers' size checks fail, where a null menu would crash.
        if (!menu)
            return {};
        // Emitted by hand because no menu is really opened here. Filling and marking happen on
        // this signal, so the actions are read only after it.
        emit menu->aboutToShow();
        return menu->actions();
    }
    // Returns a list because nothing here limits a command to one item. Callers take value(0),
    // which is null when there is none.
    QList<QAction *> items(const QByteArray &command) const
    {
        QList<QAction *> found;
        for (QAction *action : bar->commandActions())
            if (action->data().toByteArray() == command)
                found.append(action);
        return found;
    }

    PFAppDelegate *delegate;
    QWidget window;
    PFMenuBar *bar = nullptr;
};

// The defaults, the web hook, the notification centre, the default encoding and the selection mode
// are shared by the whole process. SetUp puts test versions in place or saves the old value, and
// TearDown undoes it, so that the tests do not depend on their order.
class PreferencesPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests expect exact faces, such as Liberation Sans for Helvetica, which would
        // otherwise depend on the fonts of the machine.
        ASSERT_TRUE(pftest::loadPinnedFonts());
        ASSERT_TRUE(dir.isValid());
        // Comes before any panel exists, so that everything it reads or stores is in the temporary
        // file.
        kit::UserDefaults::setStandardUserDefaultsPath(dir.filePath(QStringLiteral("Pageforager.plist")));
        PFWebPreferencesHook::setShared(&hook);
        auto &center = kit::NotificationCenter::defaultCenter();
        // The empty name and null object let every notification through, and the lambda keeps
        // those named PF...Notification. It holds this, so the observer must be removed before the
        // fixture is gone.
        center.addObserver(this, QString(), nullptr, [this](const kit::Notification &note) {
            if (note.name.startsWith(QLatin1String("PF")) && note.name.endsWith(QLatin1String("Notification")))
                posted.append(note);
        });
        // Making the panel sets this value from the store, so it is saved before any test can do
        // so.
        savedEncoding = MQHTMLObject::defaultEncoding();
    }
    void TearDown() override
    {
        // The windows go first, because each holds a bare pointer to the delegate.
        windows.clear();
        panel.reset();
        delegate.reset();
        kit::NotificationCenter::defaultCenter().removeObserver(this);
        // The hook is a member of the fixture, and the shared pointer must not outlive it.
        PFWebPreferencesHook::setShared(nullptr);
        MQHTMLObject::setDefaultEncoding(savedEncoding);
        MQFlowController::setSelectionMode(MQFlowController::HybridMode);
        kit::UserDefaults::setStandardUserDefaultsPath(QString());
    }

    // Not part of SetUp, so that a test can store values first and see what start-up does with
    // them. With menuWindows above 0, each window gets its own menu bar on the one delegate.
    void makePanel(int menuWindows = 0)
    {
        panel = std::make_unique<PFPreferencesPanel>();
        delegate = std::make_unique<PFAppDelegate>(nullptr);
        delegate->setPreferencesPanel(panel.get());
        for (int i = 0; i < menuWindows; ++i)
            windows.push_back(std::make_unique<MenuWindow>(delegate.get()));
    }
    QStringList postedNames() const
    {
        QStringList names;
        for (const kit::Notification &note : posted)
            names << note.name;
        return names;
    }
    // setCurrentIndex alone is not enough: QComboBox sends activated only when the user chooses,
    // so the signal is emitted here to reach the panel.
    static void choose(QComboBox *popUp, int index)
    {
        popUp->setCurrentIndex(index);
        emit popUp->activated(index);
    }

    QTemporaryDir dir;
    RecordingHook hook;
    QList<kit::Notification> posted;
    kit::StringEncoding savedEncoding = 0;
    std::unique_ptr<PFPreferencesPanel> panel;
    std::unique_ptr<PFAppDelegate> delegate;
    std::vector<std::unique_ptr<MenuWindow>> windows;
};

} // namespace

TEST_F(PreferencesPanelTest, StartUpRegistersAndHandsTheStoredValuesOn)
{
    // Stored before the panel exists; the values must come from the store at start-up and not from
    // a later change.
    PFPreferences::setInteger(1, PFPrefsCookiePolicy);
    PFPreferences::setInteger(3, PFPrefsSelectionMode);
    PFPreferences::setObject(QVariant(quint32(kit::StringEncodingWindowsLatin1)), PFPrefsDefaultEncoding);
    makePanel();
    EXPECT_EQ(PFPreferences::sharedInstance(), panel.get());
    EXPECT_EQ(MQHTMLObject::defaultEncoding(), kit::StringEncodingWindowsLatin1);
    // The exact list also rules out a second hand-over of the same policy.
    EXPECT_EQ(hook.policies, QList<int>{1});
    // Of the three stored values only the selection mode is announced by a notification; the
    // encoding and the cookie policy are handed on directly.
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().name, QStringLiteral("PFSelectionModeChangedNotification"));
    EXPECT_EQ(posted.first().userInfo.value(QStringLiteral("mode")).toInt(), 3);
    EXPECT_EQ(MQFlowController::selectionMode(), 3);
    // isHidden tells that the button itself was hidden. isVisible would be false for every control
    // here, as the window has not been shown.
    EXPECT_TRUE(panel->allowSuggestionsButton()->isHidden());
    EXPECT_FALSE(panel->theWindow()->isVisible()) << "made hidden";
}

TEST_F(PreferencesPanelTest, FontFieldsShowFamilyAndWholeSizeInTheirOwnFace)
{
    makePanel();
    EXPECT_EQ(panel->defaultFontField()->text(), QStringLiteral("Helvetica 16"));
    EXPECT_EQ(panel->monoFontField()->text(), QStringLiteral("Courier 14"));
    // QFontInfo gives the face really used, while the field's text keeps the stored name. So
    // "Helvetica 16" is shown, drawn in Liberation Sans.
    EXPECT_EQ(QFontInfo(panel->defaultFontField()->font()).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(panel->defaultFontField()->font().pointSizeF(), 16.0);
    EXPECT_EQ(QFontInfo(panel->monoFontField()->font()).family(), QStringLiteral("Liberation Mono"));

    // The size is cut and not rounded: 12.9 is shown as 12. An unknown family, a size of 0 or a
    // missing size empties the field.
    const struct
    {
        const char *family;
        float size;
        const char *shown;
    } cases[] = {
        {"Helvetica", 16.0f, "Helvetica 16"},
        {"Liberation Serif", 12.9f, "Liberation Serif 12"},
        {"No Such Family Here", 12.0f, ""},
        {"Helvetica", 0.0f, ""},
        {"Helvetica", PFPreferences::kMissingFloat, ""},
    };
    QLineEdit field;
    for (const auto &row : cases) {
        // Starting from "old" shows that an empty result was really set and is not left over from
        // the row before.
        field.setText(QStringLiteral("old"));
        PFPreferencesPanel::displayFontName(QString::fromLatin1(row.family), row.size, &field);
        EXPECT_EQ(field.text(), QString::fromUtf8(row.shown)) << row.family << " " << row.size;
    }
}

TEST_F(PreferencesPanelTest, FontDialogStoresOnlyAnotherFont)
{
    makePanel();
    QTest::mouseClick(panel->defaultFontButton(), Qt::LeftButton);
    ASSERT_NE(panel->fontDialog(), nullptr);
    // 0 stands for the default font and 1 for the fixed-width one. This number decides which pair
    // of keys changeFont stores to.
    EXPECT_EQ(panel->fontBeingChanged(), 0);
    EXPECT_TRUE(panel->fontDialog()->isVisible());

    // The same face at the same size: nothing to store.
    QFont same(QStringLiteral("Liberation Sans"));
    // The store says Helvetica and the dialog Liberation Sans, yet they are the same face at the
    // same size. Comparing the names alone would see a change and store it.
    same.setPointSizeF(16);
    panel->changeFont(same);
    EXPECT_FALSE(kit::UserDefaults::standardUserDefaults().contains(PFPrefsDefaultFontName));
    EXPECT_EQ(hook.applied, 0);

    QFont serif(QStringLiteral("Liberation Serif"));
    serif.setPointSizeF(18);
    // Goes through the dialog's own acceptance, so the connection from the dialog to the panel is
    // tested too, which a direct call of changeFont would miss.
    panel->fontDialog()->setCurrentFont(serif);
    panel->fontDialog()->accept();
    EXPECT_EQ(PFPreferences::objectForKey(PFPrefsDefaultFontName).toString(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(PFPreferences::floatForKey(PFPrefsDefaultFontSize), 18.0f);
    EXPECT_EQ(PFPreferences::objectForKey(PFPrefsMonoFontName).toString(), QStringLiteral("Courier"));
    // Family and size are two keys, but the web views are told once for the pair.
    EXPECT_EQ(hook.applied, 1);
    EXPECT_EQ(panel->defaultFontField()->text(), QStringLiteral("Liberation Serif 18"));

    // The fixed-width pair goes through the same dialog.
    panel->changeMonoFont();
    EXPECT_EQ(panel->fontBeingChanged(), 1);
    QFont mono(QStringLiteral("DejaVu Sans"));
    mono.setPointSizeF(11);
    panel->changeFont(mono);
    EXPECT_EQ(PFPreferences::objectForKey(PFPrefsMonoFontName).toString(), QStringLiteral("DejaVu Sans"));
    // Still the serif from the step before: changing one pair leaves the other alone.
    EXPECT_EQ(PFPreferences::objectForKey(PFPrefsDefaultFontName).toString(), QStringLiteral("Liberation Serif"));
}

TEST_F(PreferencesPanelTest, ReloadPolicyIndexAndStoredValueMapBothWays)
{
    makePanel();
    const struct
    {
        int index;
        QString stored;
    } cases[] = {
        {0, PFReloadPolicy_DeleteOlderAlways},
        {1, PFReloadPolicy_DeleteOlderIfIdentical},
        {2, PFReloadPolicy_DeleteOlderNever},
        {3, PFReloadPolicy_AskIfIdentical},
    };
    // First from the menu to the store, then the other way round below with the same rows, so that
    // the two mappings cannot drift apart.
    for (const auto &row : cases) {
        choose(panel->reloadPolicyPopUp(), row.index);
        EXPECT_EQ(PFPreferences::objectForKey(PFPrefsReloadPolicy).toString(), row.stored) << row.index;
    }
    for (const auto &row : cases) {
        PFPreferences::setObject(row.stored, PFPrefsReloadPolicy);
        // Called by hand because the window was never shown, and a hidden one does not follow the
        // store by itself.
        panel->updatePreferencesDisplay();
        EXPECT_EQ(panel->reloadPolicyPopUp()->currentIndex(), row.index) << row.stored.toStdString();
    }
    PFPreferences::setObject(QStringLiteral("deleteEverything"), PFPrefsReloadPolicy);
    panel->updatePreferencesDisplay();
    // Index 3 is the item for PFReloadPolicy_AskIfIdentical, so a policy the panel does not know
    // is shown as asking.
    EXPECT_EQ(panel->reloadPolicyPopUp()->currentIndex(), 3) << "an unknown value shows the last item";
}

TEST_F(PreferencesPanelTest, CookieItemsStoreThePolicyAndSetTheStorage)
{
    makePanel();
    // Start-up has already handed over one policy, which would otherwise stand first in the list.
    hook.policies.clear();
    // The item's index is itself the stored policy; there is no table between them, so reordering
    // the items would change what they mean.
    for (int index : {0, 1, 2}) {
        choose(panel->cookiePolicyPopUp(), index);
        EXPECT_EQ(PFPreferences::integerForKey(PFPrefsCookiePolicy), index);
    }
    EXPECT_EQ(hook.policies, (QList<int>{0, 1, 2})) << "the third item is: only from the main document's domain";

    const struct
    {
        int stored;
        int shown;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 2}, {-1, 2}};
    // Values outside 0 to 2 show the last item on either side. This is not clamping to the
    // nearest, which would show 0 for -1.
    for (const auto &row : cases) {
        PFPreferences::setInteger(row.stored, PFPrefsCookiePolicy);
        panel->updatePreferencesDisplay();
        EXPECT_EQ(panel->cookiePolicyPopUp()->currentIndex(), row.shown) << row.stored;
    }
}

TEST_F(PreferencesPanelTest, CheckingOffDisablesTheAgesAndClearsEveryMark)
{
    makePanel(2);
    // A shown window follows the store, and the check box has to do so below when the change comes
    // from a menu.
    panel->showPanel();
    QAction *first = windows[0]->items("changeWebPageUpdateChecking").value(0);
    QAction *second = windows[1]->items("changeWebPageUpdateChecking").value(0);
    // value(0) is null when the menu has no such item, and both pointers are used from here on.
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(panel->agePopUp()->isEnabled());
    EXPECT_TRUE(first->isChecked());

    // Neither bar is validated again after the click, so the marks checked below must have been
    // changed by the panel's action itself.
    QTest::mouseClick(panel->allowUpdateCheckingPrefsButton(), Qt::LeftButton);
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsAllowWebPageUpdateChecking), 0);
    EXPECT_FALSE(panel->agePopUp()->isEnabled());
    EXPECT_FALSE(panel->allowUpdateCheckingPrefsButton()->isChecked());
    EXPECT_FALSE(first->isChecked());
    EXPECT_FALSE(second->isChecked());
    // One notification for each change, however many windows there are; the second change below
    // brings the count to 2.
    EXPECT_EQ(postedNames().count(PFAutoUpdateCheckingPrefsChangedNotification), 1);

    // Back on through the other window's menu item.
    ASSERT_TRUE(windows[1]->bar->perform(second));
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsAllowWebPageUpdateChecking), 1);
    EXPECT_TRUE(panel->agePopUp()->isEnabled());
    EXPECT_TRUE(panel->allowUpdateCheckingPrefsButton()->isChecked());
    EXPECT_TRUE(first->isChecked());
    EXPECT_TRUE(second->isChecked());
    EXPECT_EQ(postedNames().count(PFAutoUpdateCheckingPrefsChangedNotification), 2);
}

TEST_F(PreferencesPanelTest, BlockPopUpsTwiceReturnsToWhereItWas)
{
    makePanel(2);
    QAction *item = windows[0]->items("changeBlockPopUps").value(0);
    QAction *other = windows[1]->items("changeBlockPopUps").value(0);
    ASSERT_TRUE(item && other);
    windows[0]->bar->validateAll(); // as the menu does when it opens
    EXPECT_TRUE(item->isChecked()) << "blocked by default";

    item->trigger(); // a checkable item flips its own mark first
    // Stored 1 becomes 0, and the item's own flip has already cleared its mark. A handler that
    // flipped the mark once more would leave it set against the store.
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsBlockPopUpWindows), 0);
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(other->isChecked());
    EXPECT_EQ(hook.applied, 1);

    // The second round goes from 0 back to 1. It catches a mark that got out of step the first
    // time, and the count of 2 shows that each trigger is applied once.
    item->trigger();
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsBlockPopUpWindows), 1);
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(other->isChecked());
    EXPECT_EQ(hook.applied, 2);
}

TEST_F(PreferencesPanelTest, SelectionModeIsTheItemsIndexInItsMenu)
{
    makePanel(2);
    // Changed after start-up and before any menu has opened, so the mark below has to come from
    // the store at opening time.
    PFPreferences::setInteger(1, PFPrefsSelectionMode);
    const QList<QAction *> modes = windows[0]->modeItems();
    ASSERT_EQ(modes.size(), 4);
    EXPECT_TRUE(modes[1]->isChecked()) << "the stored mode is marked as the menu opens";
    EXPECT_EQ(windows[0]->modeItems().size(), 4) << "filled once";
    // Opens the second window's menu once, because it is empty until then and its actions are read
    // below without opening it.
    ASSERT_EQ(windows[1]->modeItems().size(), 4);
    // Drops what start-up and the stored value announced, so that the one notification counted
    // below comes from the trigger.
    posted.clear();
    modes[2]->trigger();
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsSelectionMode), 2);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().name, QStringLiteral("PFSelectionModeChangedNotification"));
    EXPECT_EQ(posted.first().userInfo.value(QStringLiteral("mode")).toInt(), 2);
    EXPECT_EQ(MQFlowController::selectionMode(), MQFlowController::EncloseMode);
    // The actions are read without aboutToShow, so the marks must have moved at the moment of the
    // change and not at the next opening. In both windows only the item at index 2 may have one.
    for (const auto &window : windows) {
        const QList<QAction *> items = window->bar->menuForTag(PFMenuTag::SelectionMode)->actions();
        ASSERT_EQ(items.size(), 4);
        for (int i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i]->isChecked(), i == 2) << i;
    }

    // An item in no menu changes nothing.
    QAction loose;
    // It carries the right command, but without a menu it has no index to store, so the call must
    // leave mode 2 alone. The null action below is ignored in the same way.
    loose.setData(QByteArray("changedSelectionMode"));
    posted.clear();
    panel->changedSelectionMode(&loose);
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsSelectionMode), 2);
    EXPECT_TRUE(posted.isEmpty());
    panel->changedSelectionMode(nullptr);
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsSelectionMode), 2);
}

TEST_F(PreferencesPanelTest, EncodingMenuIsSortedAndNothingChosenChangesNothing)
{
    makePanel();
    QComboBox *popUp = panel->characterSetPopUp();
    ASSERT_GT(popUp->count(), 10);
    // The two lists run in parallel: the item at an index belongs to the encoding at the same
    // index. Sorting one without the other would store the wrong encoding.
    ASSERT_EQ(popUp->count(), panel->charSetEncodings().size());
    // The order is that of QString::compare, by character code and not by the rules of a language.
    // Equal names may stand side by side.
    for (int i = 1; i < popUp->count(); ++i)
        EXPECT_LE(QString::compare(popUp->itemText(i - 1), popUp->itemText(i)), 0) << i;
    const qsizetype latin1 = panel->charSetEncodings().indexOf(kit::StringEncodingISOLatin1);
    ASSERT_GE(latin1, 0);
    EXPECT_EQ(popUp->currentIndex(), latin1) << "the stored default is shown";
    EXPECT_EQ(popUp->itemText(int(latin1)), kit::localizedNameOfEncoding(kit::StringEncodingISOLatin1));

    const qsizetype utf8 = panel->charSetEncodings().indexOf(kit::StringEncodingUTF8);
    ASSERT_GE(utf8, 0);
    choose(popUp, int(utf8));
    EXPECT_EQ(quint32(PFPreferences::integerForKey(PFPrefsDefaultEncoding)), kit::StringEncodingUTF8);
    EXPECT_EQ(MQHTMLObject::defaultEncoding(), kit::StringEncodingUTF8);
    EXPECT_EQ(hook.applied, 1);

    // With nothing selected the choice is ignored, not read at index -1.
    popUp->setCurrentIndex(-1);
    // Called directly, as no item is there to be activated. The apply count stays at 1, so an
    // ignored choice does not bother the web views either.
    panel->charSetChanged();
    EXPECT_EQ(quint32(PFPreferences::integerForKey(PFPrefsDefaultEncoding)), kit::StringEncodingUTF8);
    EXPECT_EQ(hook.applied, 1);

    // A stored encoding the menu lacks leaves the selection as it was.
    popUp->setCurrentIndex(int(utf8));
    PFPreferences::setObject(QVariant(quint32(0x7777)), PFPrefsDefaultEncoding);
    panel->updatePreferencesDisplay();
    // Compare the reload policy, where an unknown value does select an item. Here the encoding
    // chosen earlier stays on show although the store holds another value.
    EXPECT_EQ(popUp->currentIndex(), utf8);
}

TEST_F(PreferencesPanelTest, AgeItemsStoreTheirMinutes)
{
    makePanel();
    QComboBox *ages = panel->agePopUp();
    // Each item carries its minutes as data, and that is what gets stored, not its index. The list
    // runs from 5 minutes to 10080, which is 7 * 24 * 60, a week.
    ASSERT_EQ(ages->count(), PFPreferencesPanel::offeredAges().size());
    EXPECT_EQ(ages->itemData(0).toInt(), 5);
    EXPECT_EQ(ages->itemData(ages->count() - 1).toInt(), 10080);
    EXPECT_EQ(ages->currentData().toInt(), 60) << "the default";
    // 1440 minutes are 24 * 60, a day. Its place in offeredAges serves as the item's index, which
    // holds only while the menu keeps the order of that list.
    const int day = int(PFPreferencesPanel::offeredAges().indexOf(1440));
    choose(ages, day);
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsFreshnessCheckAge), 1440);
    // A stored age the menu lacks leaves the selection as it was.
    PFPreferences::setInteger(45, PFPrefsFreshnessCheckAge);
    panel->updatePreferencesDisplay();
    EXPECT_EQ(ages->currentIndex(), day);
}

TEST_F(PreferencesPanelTest, CheckBoxesStoreZeroOrOne)
{
    makePanel();
    // Clicked twice, 0 to 1 and back to 0, to show that switching off stores a plain 0.
    QTest::mouseClick(panel->showElementFramesButton(), Qt::LeftButton);
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsDebugFrames), 1);
    QTest::mouseClick(panel->showElementFramesButton(), Qt::LeftButton);
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsDebugFrames), 0);
    QTest::mouseClick(panel->disableParentViewButton(), Qt::LeftButton);
    EXPECT_EQ(PFPreferences::integerForKey(PFPrefsDisableParentView), 1);

    // setChecked does not send clicked, so the handler is called by hand. The key has the opposite
    // sense of the box: not allowing suggestions stores true for disabling them.
    panel->allowSuggestionsButton()->setChecked(false);
    panel->changeSuggestions();
    EXPECT_TRUE(PFPreferences::boolForKey(PFPrefsDisableSuggestions));
    EXPECT_EQ(postedNames().count(PFSuggestionsPrefsChangedNotification), 1);
}

TEST_F(PreferencesPanelTest, ClosedWindowIsLeftAloneUntilShownAgain)
{
    makePanel();
    panel->showPanel();
    EXPECT_TRUE(PFPreferences::isPanelVisible());
    // updatePreferencesDisplay is not called here; being visible is enough for the change to reach
    // the control.
    PFPreferences::setInteger(0, PFPrefsCookiePolicy);
    EXPECT_EQ(panel->cookiePolicyPopUp()->currentIndex(), 0) << "a shown window follows the store";

    panel->theWindow()->close();
    EXPECT_FALSE(PFPreferences::isPanelVisible());
    PFPreferences::setInteger(1, PFPrefsCookiePolicy);
    // The control still shows 0 while the store holds 1. While the window is closed, the store is
    // the one to ask.
    EXPECT_EQ(panel->cookiePolicyPopUp()->currentIndex(), 0);

    panel->showPanel();
    // Showing the window reads the store again, which makes up for the changes missed while it was
    // closed.
    EXPECT_EQ(panel->cookiePolicyPopUp()->currentIndex(), 1);
}

TEST_F(PreferencesPanelTest, WindowDrawsItsControls)
{
    makePanel();
    panel->showPanel();
    // grab() renders the widget into a pixmap itself, so the test does not depend on what the
    // screen shows.
    const QImage image = panel->theWindow()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    QSet<QRgb> colours;
    // Every third pixel in both directions is a ninth of the image, enough to meet frames and
    // text.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 4) << "not blank";
}

TEST_F(PreferencesPanelTest, MenuItemsNeedThePanelAndPreferencesHaveTheirShortcut)
{
    const PFMenuItemSpec *spec = PFMenuTable::itemForCommand("showPreferences");
    ASSERT_NE(spec, nullptr);
    // Compared as key sequences, so the spelling of the shortcut in the table does not matter.
    EXPECT_EQ(QKeySequence(QString::fromLatin1(spec->shortcut)), QKeySequence(Qt::CTRL | Qt::Key_Comma));

    // A delegate that was never given a panel. It is declared before the window that points to it,
    // and so is destroyed after it.
    PFAppDelegate lone(nullptr);
    MenuWindow window(&lone);
    for (const char *command :
         {"showPreferences", "changeBlockPopUps", "changeWebPageUpdateChecking", "showQuickStart"}) {
        window.bar->validateAll();
        // The delegate is in the chain for each of these commands, so what keeps them disabled is
        // the panel it lacks.
        EXPECT_FALSE(window.items(command).value(0)->isEnabled()) << command;
    }
    makePanel(1);
    windows[0]->bar->validateAll();
    EXPECT_TRUE(windows[0]->items("showPreferences").value(0)->isEnabled());
    // The same command with a panel set: the item is enabled, and performing it shows the window
    // that start-up had left hidden.
    ASSERT_TRUE(windows[0]->bar->perform(windows[0]->items("showPreferences").value(0)));
    EXPECT_TRUE(panel->theWindow()->isVisible());
}

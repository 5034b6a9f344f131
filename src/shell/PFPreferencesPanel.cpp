/*
 * Builds the preferences window in code and keeps its controls, the stored preferences and the
 * menu marks in step. updatePreferencesDisplay carries the stored values into the controls, while
 * the change functions store what the user chose and, where needed, pass it on to the web views,
 * the page defaults or observers. Construction runs in a fixed order: the window is built first,
 * then the filler of the selection-mode menu is registered, and awakeFromNib comes last because it
 * uses the controls. Several pop-ups translate between row and value by position, so the order of
 * their rows matters.
 */
#include "shell/PFPreferencesPanel.h"

#include "document/PFMenuTable.h"
#include "kit/encoding/StringEncoding.h"
#include "kit/notify/NotificationCenter.h"
#include "kit/strings/LocalizedStrings.h"
#include "layout/text/MQFlowController.h"
#include "page/capture/MQHTMLObject.h"
#include "util/PFWebPreferencesHook.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const QByteArray kBlockPopUpsCommand = QByteArrayLiteral("changeBlockPopUps");
const QByteArray kUpdateCheckingCommand = QByteArrayLiteral("changeWebPageUpdateChecking");
// Marks the items the preferences put into the selection-mode menu.
const char *const kSelectionModeItemProperty = "pfSelectionModeItem";

// The walk of the system's encoding list stops here, whatever it holds.
constexpr int kMaxEncodings = 1000;

QString localized(const char *key)
{
    return kit::localizedString(QString::fromLatin1(key));
}

// The reload policies in pop-up order.
const QStringList &reloadPolicies()
{
    // The position here is the row in the reload pop-up, so the titles added in buildWindow must
    // keep the same order. The last entry is also the one shown for an unknown stored value.
    static const QStringList policies{PFReloadPolicy_DeleteOlderAlways, PFReloadPolicy_DeleteOlderIfIdentical,
                                      PFReloadPolicy_DeleteOlderNever, PFReloadPolicy_AskIfIdentical};
    return policies;
}

QString ageTitle(int minutes)
{
    // The largest unit that divides evenly wins, and so it is tried first: 10080 is also seven
    // days, yet shows as one week; 2880 fails the week and gives 2 days; 90 divides by none and
    // stays in minutes.
    if (minutes % 10080 == 0)
        return minutes == 10080 ? localized("PrefsAgeOneWeek") : localized("PrefsAgeWeeks").arg(minutes / 10080);
    if (minutes % 1440 == 0)
        return minutes == 1440 ? localized("PrefsAgeOneDay") : localized("PrefsAgeDays").arg(minutes / 1440);
    if (minutes % 60 == 0)
        return minutes == 60 ? localized("PrefsAgeOneHour") : localized("PrefsAgeHours").arg(minutes / 60);
    return localized("PrefsAgeMinutes").arg(minutes);
}

// Every menu bar of the application's windows.
QList<PFMenuBar *> menuBars()
{
    QList<PFMenuBar *> bars;
    for (QWidget *window : QApplication::topLevelWidgets())
        bars += window->findChildren<PFMenuBar *>();
    return bars;
}

// The index of the action among the items of the menu that holds it; -1
// when no menu holds it.
int indexInItsMenu(const QAction *action)
{
    if (!action)
        return -1;
    for (QObject *holder : action->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(holder))
            return int(menu->actions().indexOf(const_cast<QAction *>(action)));
    }
    return -1;
}

} // namespace

const QList<int> &PFPreferencesPanel::offeredAges()
{
    // In minutes, from five minutes to a week. The pop-up carries them as item data and that
    // number is stored, so entries can be added or moved without changing what is already saved.
    static const QList<int> ages{5, 10, 15, 30, 60, 120, 240, 480, 720, 1440, 2880, 10080};
    return ages;
}

const QList<const char *> &PFPreferencesPanel::selectionModeTitleKeys()
{
    // Here the position is what gets stored: "MenuSelectionTouch" at index 1 is mode 1. Moving an
    // entry would change the meaning of saved preferences.
    static const QList<const char *> keys{"MenuSelectionHybrid", "MenuSelectionTouch", "MenuSelectionEnclose",
                                          "MenuSelectionTraditional"};
    return keys;
}

PFPreferencesPanel::PFPreferencesPanel(QObject *parent) : QObject(parent)
{
    buildWindow();
    // Each window's selection-mode menu gets its items as it first opens;
    // every opening sets their marks.
    PFMenuTable::setMenuFiller(PFMenuTag::SelectionMode, [](QMenu *menu, QWidget *) { fillSelectionModeMenu(menu); });
    awakeFromNib();
}

void PFPreferencesPanel::fillSelectionModeMenu(QMenu *menu)
{
    if (!menu)
        return;
    // Filled only while empty, or every opening would add the four items again.
    if (menu->actions().isEmpty()) {
        for (const char *key : selectionModeTitleKeys()) {
            QAction *item = menu->addAction(localized(key));
            item->setCheckable(true);
            item->setProperty(kSelectionModeItemProperty, true);
            connect(item, &QAction::triggered, menu, [item] {
                // The panel is looked up at the click, not captured, as the menu can outlive it.
                // Without a panel nothing is stored, but the click has already flipped the item's
                // mark, so the mark is set back from the preference.
                if (auto *panel = dynamic_cast<PFPreferencesPanel *>(sharedInstance()))
                    panel->changedSelectionMode(item);
                else
                    updateMenuItems(item);
            });
        }
    }
    for (QAction *item : menu->actions())
        updateMenuItems(item);
}

PFPreferencesPanel::~PFPreferencesPanel()
{
    // A panel that a newer one has replaced must leave the shared pointer and the menu filler
    // alone, since they now serve the newer one.
    if (sharedInstance() == this) {
        setPanelVisible(false);
        setSharedInstance(nullptr);
        PFMenuTable::setMenuFiller(PFMenuTag::SelectionMode, {});
    }
    delete mFontDialog.data();
    // The window goes with the members, after this body; without the filter it cannot send events
    // to a panel already being destroyed.
    if (mWindow)
        mWindow->removeEventFilter(this);
}

void PFPreferencesPanel::buildWindow()
{
    // Without a parent widget it is a window of its own, owned by this pointer. The controls below
    // are its descendants and die with it, so the members that point to them need no deleting.
    mWindow = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::Dialog);
    QWidget *window = mWindow.get();
    window->setObjectName(QStringLiteral("preferencesWindow"));
    window->setWindowTitle(localized("PrefsWindowTitle"));
    window->installEventFilter(this);

    auto *top = new QVBoxLayout(window);

    // Fonts.
    auto *fonts = new QGroupBox(localized("PrefsFontsGroup"), window);
    auto *fontForm = new QFormLayout(fonts);
    // Makes one font line and hands the new field and button back through the two pointers, so it
    // must run before the connects that use the buttons. The name "defaultFont" gives the objects
    // "defaultFontField" and "defaultFontButton". The field only displays; the font is changed
    // through the dialog.
    const auto fontRow = [&](const char *label, QLineEdit **field, QPushButton **button, const char *name) {
        auto *row = new QHBoxLayout;
        *field = new QLineEdit(fonts);
        (*field)->setReadOnly(true);
        (*field)->setFocusPolicy(Qt::NoFocus);
        (*field)->setObjectName(QLatin1String(name) + QStringLiteral("Field"));
        (*field)->setMinimumWidth(220);
        *button = new QPushButton(localized("PrefsSelectFont"), fonts);
        (*button)->setObjectName(QLatin1String(name) + QStringLiteral("Button"));
        row->addWidget(*field, 1);
        row->addWidget(*button);
        fontForm->addRow(localized(label), row);
    };
    fontRow("PrefsDefaultFont", &mDefaultFontField, &mDefaultFontButton, "defaultFont");
    fontRow("PrefsMonoFont", &mMonoFontField, &mMonoFontButton, "monoFont");
    connect(mDefaultFontButton, &QPushButton::clicked, this, [this] { changeDefaultFont(); });
    connect(mMonoFontButton, &QPushButton::clicked, this, [this] { changeMonoFont(); });
    top->addWidget(fonts);

    // Pages.
    auto *pages = new QGroupBox(localized("PrefsPagesGroup"), window);
    auto *pageForm = new QFormLayout(pages);
    mCharacterSetPopUp = new QComboBox(pages);
    mCharacterSetPopUp->setObjectName(QStringLiteral("characterSetPopUp"));
    pageForm->addRow(localized("PrefsDefaultEncoding"), mCharacterSetPopUp);
    // `activated` and `clicked` report what the user does, not calls of setCurrentIndex or
    // setChecked, so updatePreferencesDisplay can set rows and marks without a change function
    // storing them again. `currentIndexChanged` would fire on each refresh that moves the row.
    connect(mCharacterSetPopUp, &QComboBox::activated, this, [this] { charSetChanged(); });

    mAllowUpdateCheckingPrefsButton = new QCheckBox(localized("PrefsAllowUpdateChecking"), pages);
    mAllowUpdateCheckingPrefsButton->setObjectName(QStringLiteral("allowUpdateCheckingPrefsButton"));
    pageForm->addRow(mAllowUpdateCheckingPrefsButton);
    connect(mAllowUpdateCheckingPrefsButton, &QCheckBox::clicked, this, [this] { changeWebPageUpdateChecking(); });

    mAgePopUp = new QComboBox(pages);
    mAgePopUp->setObjectName(QStringLiteral("agePopUp"));
    for (int minutes : offeredAges())
        mAgePopUp->addItem(ageTitle(minutes), minutes);
    pageForm->addRow(localized("PrefsCheckAge"), mAgePopUp);
    connect(mAgePopUp, &QComboBox::activated, this, [this] { changeUpdateAge(); });

    mReloadPolicyPopUp = new QComboBox(pages);
    mReloadPolicyPopUp->setObjectName(QStringLiteral("reloadPolicyPopUp"));
    for (const char *key : {"PrefsReloadDeleteAlways", "PrefsReloadDeleteIfIdentical", "PrefsReloadNever",
                            "PrefsReloadAskIfIdentical"})
        mReloadPolicyPopUp->addItem(localized(key));
    pageForm->addRow(localized("PrefsReloadPolicy"), mReloadPolicyPopUp);
    connect(mReloadPolicyPopUp, &QComboBox::activated, this, [this] { changeReloadPolicy(); });

    mAllowSuggestionsButton = new QCheckBox(localized("PrefsAllowSuggestions"), pages);
    mAllowSuggestionsButton->setObjectName(QStringLiteral("allowSuggestionsButton"));
    pageForm->addRow(mAllowSuggestionsButton);
    connect(mAllowSuggestionsButton, &QCheckBox::clicked, this, [this] { changeSuggestions(); });
    top->addWidget(pages);

    // Privacy.
    auto *privacy = new QGroupBox(localized("PrefsPrivacyGroup"), window);
    auto *privacyForm = new QFormLayout(privacy);
    mCookiePolicyPopUp = new QComboBox(privacy);
    mCookiePolicyPopUp->setObjectName(QStringLiteral("cookiePolicyPopUp"));
    // The row is the stored number, 0, 1 or 2 from top to bottom, as changeCookiePolicy writes it.
    for (const char *key : {"PrefsCookiesAlways", "PrefsCookiesNever", "PrefsCookiesMainDomain"})
        mCookiePolicyPopUp->addItem(localized(key));
    privacyForm->addRow(localized("PrefsCookies"), mCookiePolicyPopUp);
    connect(mCookiePolicyPopUp, &QComboBox::activated, this, [this] { changeCookiePolicy(); });
    top->addWidget(privacy);

    // Display.
    auto *display = new QGroupBox(localized("PrefsDisplayGroup"), window);
    auto *displayBox = new QVBoxLayout(display);
    mShowElementFramesButton = new QCheckBox(localized("PrefsShowElementFrames"), display);
    mShowElementFramesButton->setObjectName(QStringLiteral("showElementFramesButton"));
    mDisableParentViewButton = new QCheckBox(localized("PrefsDisableParentView"), display);
    mDisableParentViewButton->setObjectName(QStringLiteral("disableParentViewButton"));
    displayBox->addWidget(mShowElementFramesButton);
    displayBox->addWidget(mDisableParentViewButton);
    connect(mShowElementFramesButton, &QCheckBox::clicked, this, [this] { changeShowElementFrames(); });
    connect(mDisableParentViewButton, &QCheckBox::clicked, this, [this] { changeParentViewSystem(); });
    top->addWidget(display);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
    connect(buttons, &QDialogButtonBox::rejected, window, &QWidget::close);
    top->addWidget(buttons);
}

void PFPreferencesPanel::awakeFromNib()
{
    setSharedInstance(this);
    mAllowSuggestionsButton->hide();
    validatePreferences();
    // The stored encoding, selection mode and cookie policy have to be passed on at start, since
    // the change functions do so only when the user picks something.
    const auto encoding = objectForKey(PFPrefsDefaultEncoding).toUInt();
    MQHTMLObject::setDefaultEncoding(kit::StringEncoding(encoding));
    handOnSelectionMode(integerForKey(PFPrefsSelectionMode));
    if (PFWebPreferencesHook *hook = PFWebPreferencesHook::shared())
        hook->setCookieAcceptPolicy(integerForKey(PFPrefsCookiePolicy));
    updatePreferencesDisplay();
}

void PFPreferencesPanel::showPanel(QObject *sender)
{
    Q_UNUSED(sender);
    mWindow->show();
    mWindow->raise();
    mWindow->activateWindow();
    windowDidBecomeKey();
}

bool PFPreferencesPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mWindow.get()) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WindowActivate:
            windowDidBecomeKey();
            break;
        // Closing sends Close and then Hide, so windowWillClose can run twice; it only clears a
        // flag. Events are watched here, not consumed, and the window still handles them.
        case QEvent::Close:
        case QEvent::Hide:
            windowWillClose();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void PFPreferencesPanel::windowDidBecomeKey()
{
    // Activation comes each time the user returns to the window; only the first one after it was
    // closed refreshes the controls.
    if (isPanelVisible())
        return;
    setPanelVisible(true);
    updatePreferencesDisplay();
}

void PFPreferencesPanel::windowWillClose()
{
    setPanelVisible(false);
}

// Display ----------------------------------------------------------------------

void PFPreferencesPanel::displayFontName(const QString &family, float size, QLineEdit *field)
{
    if (!field)
        return;
    if (!canMakeFont(family, size)) {
        field->setText(QString());
        return;
    }
    // The family as the user named it, shown in the face that stands for it.
    field->setFont(fontWithFamily(family, size));
    // The size is cut, not rounded: a stored 12.5 shows as 12.
    field->setText(QStringLiteral("%1 %2").arg(family).arg(int(std::trunc(size))));
}

void PFPreferencesPanel::buildCharacterSetMenu()
{
    if (mCharSetMenuBuilt)
        return;
    mCharSetMenuBuilt = true;
    struct Named
    {
        QString name;
        quint32 encoding;
    };
    QList<Named> named;
    const QList<kit::StringEncoding> available = kit::availableEncodings();
    for (qsizetype i = 0; i < available.size() && i < kMaxEncodings; ++i) {
        const QString name = kit::localizedNameOfEncoding(available.at(i));
        if (!name.isEmpty())
            named.append({name, available.at(i)});
    }
    // By name, plain comparison; equal names keep the list's order.
    std::stable_sort(named.begin(), named.end(),
                     [](const Named &a, const Named &b) { return QString::compare(a.name, b.name) < 0; });
    mCharacterSetPopUp->clear();
    mCharSetEncodings.clear();
    // Each row and its encoding are added together: mCharSetEncodings.at(i) belongs to row i,
    // which charSetChanged and updatePreferencesDisplay rely on. The comparison above is
    // case-sensitive, so "Z" sorts before "a".
    for (const Named &entry : std::as_const(named)) {
        mCharacterSetPopUp->addItem(entry.name);
        mCharSetEncodings.append(entry.encoding);
    }
}

void PFPreferencesPanel::updatePreferencesDisplay()
{
    updateMenuItems();
    mShowElementFramesButton->setChecked(integerForKey(PFPrefsDebugFrames) == 1);
    mDisableParentViewButton->setChecked(integerForKey(PFPrefsDisableParentView) == 1);
    displayFontName(objectForKey(PFPrefsDefaultFontName).toString(), floatForKey(PFPrefsDefaultFontSize),
                    mDefaultFontField);
    displayFontName(objectForKey(PFPrefsMonoFontName).toString(), floatForKey(PFPrefsMonoFontSize),
                    mMonoFontField);

    buildCharacterSetMenu();
    // Needs the list built on the line before. An encoding outside it leaves the row as it is, and
    // the stored value is not touched.
    const qsizetype encodingIndex = mCharSetEncodings.indexOf(objectForKey(PFPrefsDefaultEncoding).toUInt());
    if (encodingIndex >= 0)
        mCharacterSetPopUp->setCurrentIndex(int(encodingIndex));

    const bool checking = allowWebPageUpdateChecking();
    mAllowUpdateCheckingPrefsButton->setChecked(checking);
    mAgePopUp->setEnabled(checking);

    const int age = integerForKey(PFPrefsFreshnessCheckAge);
    // Rows are found by their minutes, not their position. A stored age that is not offered, such
    // as 45, matches none and the previous row stays.
    for (int i = mAgePopUp->count() - 1; i >= 0; --i) {
        if (mAgePopUp->itemData(i).toInt() == age)
            mAgePopUp->setCurrentIndex(i);
    }

    const int cookies = integerForKey(PFPrefsCookiePolicy);
    mCookiePolicyPopUp->setCurrentIndex(cookies == 0 ? 0 : cookies == 1 ? 1 : 2);

    const qsizetype reload = reloadPolicies().indexOf(objectForKey(PFPrefsReloadPolicy).toString());
    // A policy not in the list shows as row 3, ask, which is also what changeReloadPolicy falls
    // back to.
    mReloadPolicyPopUp->setCurrentIndex(reload >= 0 ? int(reload) : 3);

    // The preference says "disable" and the box says "allow", hence the negation here and in
    // changeSuggestions.
    mAllowSuggestionsButton->setChecked(!boolForKey(PFPrefsDisableSuggestions));
}

void PFPreferencesPanel::updateMenuItems(QAction *action)
{
    if (!action) {
        for (PFMenuBar *bar : menuBars()) {
            for (QAction *item : bar->commandActions())
                updateMenuItems(item);
            if (QMenu *modes = bar->menuForTag(PFMenuTag::SelectionMode))
                for (QAction *item : modes->actions())
                    updateMenuItems(item);
        }
        return;
    }
    const QByteArray command = action->data().toByteArray();
    if (command == kBlockPopUpsCommand) {
        // Only a checkable action shows a mark, so this comes first.
        action->setCheckable(true);
        action->setChecked(integerForKey(PFPrefsBlockPopUpWindows) == 1);
    } else if (command == kUpdateCheckingCommand) {
        action->setCheckable(true);
        action->setChecked(boolForKey(PFPrefsAllowWebPageUpdateChecking));
    } else if (action->property(kSelectionModeItemProperty).toBool()) {
        // An item is marked when its place in its menu equals the stored mode. These items must
        // therefore stay first in the menu and in the order of selectionModeTitleKeys; a separator
        // above them would shift each mode by one.
        action->setChecked(indexInItsMenu(action) == integerForKey(PFPrefsSelectionMode));
    }
}

// Actions ------------------------------------------------------------------------

void PFPreferencesPanel::openFontDialog(int which, const QString &nameKey, const QString &sizeKey)
{
    const QString family = objectForKey(nameKey).toString();
    const float size = floatForKey(sizeKey);
    if (!canMakeFont(family, size))
        return;
    // One dialog serves both fonts, so this records which one is meant, 0 for the default and 1
    // for the mono font, until changeFont reads it.
    mFontBeingChanged = which;
    if (!mFontDialog) {
        mFontDialog = new QFontDialog(mWindow.get());
        mFontDialog->setObjectName(QStringLiteral("fontDialog"));
        // Blocks the preferences window while open, so the other font button cannot change
        // mFontBeingChanged in the meantime.
        mFontDialog->setWindowModality(Qt::WindowModal);
        connect(mFontDialog, &QFontDialog::fontSelected, this, [this](const QFont &font) { changeFont(font); });
    }
    mFontDialog->setCurrentFont(fontWithFamily(family, size));
    mFontDialog->open();
}

void PFPreferencesPanel::changeDefaultFont()
{
    openFontDialog(0, PFPrefsDefaultFontName, PFPrefsDefaultFontSize);
}

void PFPreferencesPanel::changeMonoFont()
{
    openFontDialog(1, PFPrefsMonoFontName, PFPrefsMonoFontSize);
}

void PFPreferencesPanel::changeFont(const QFont &font)
{
    if (mFontBeingChanged == 0 || mFontBeingChanged == 1) {
        const QString nameKey = mFontBeingChanged == 0 ? PFPrefsDefaultFontName : PFPrefsMonoFontName;
        const QString sizeKey = mFontBeingChanged == 0 ? PFPrefsDefaultFontSize : PFPrefsMonoFontSize;
        const QString storedFamily = objectForKey(nameKey).toString();
        const float storedSize = floatForKey(sizeKey);
        // The comparison uses the family the stored name resolves to. When the dialog comes back
        // with that family and the same size, `differs` is false and the stored name is not
        // overwritten by its substitute; a new size alone stores both family and size.
        const QString currentFamily = resolvedFontFamily(storedFamily);
        const double size = font.pointSizeF();
        const bool exists = canMakeFont(font.family(), size);
        // The size is narrowed to float first, as it is stored; as a double, 10.1 would never
        // equal the stored 10.1 and each acceptance would count as a change.
        const bool differs = font.family() != currentFamily || float(size) != storedSize;
        if (exists && differs) {
            setObject(font.family(), nameKey);
            setFloat(float(size), sizeKey);
            if (PFWebPreferencesHook *hook = PFWebPreferencesHook::shared())
                hook->applyPFPreferencesToWebViews();
        }
    }
    updatePreferencesDisplay();
}

void PFPreferencesPanel::changeShowElementFrames()
{
    // The click has already flipped the box, so its state is the new value.
    setInteger(mShowElementFramesButton->isChecked() ? 1 : 0, PFPrefsDebugFrames);
}

void PFPreferencesPanel::changeParentViewSystem()
{
    setInteger(mDisableParentViewButton->isChecked() ? 1 : 0, PFPrefsDisableParentView);
}

void PFPreferencesPanel::charSetChanged()
{
    // With nothing chosen (index -1) nothing changes.
    const int index = mCharacterSetPopUp->currentIndex();
    if (index < 0 || index >= mCharSetEncodings.size())
        return;
    const quint32 encoding = mCharSetEncodings.at(index);
    setObject(QVariant(encoding), PFPrefsDefaultEncoding);
    MQHTMLObject::setDefaultEncoding(kit::StringEncoding(encoding));
    if (PFWebPreferencesHook *hook = PFWebPreferencesHook::shared())
        hook->applyPFPreferencesToWebViews();
}

void PFPreferencesPanel::changeUpdateAge()
{
    // Without a current row the data is invalid and the stored age stays.
    const QVariant minutes = mAgePopUp->currentData();
    if (minutes.isValid())
        setInteger(minutes.toInt(), PFPrefsFreshnessCheckAge);
}

void PFPreferencesPanel::changeCookiePolicy()
{
    const int index = mCookiePolicyPopUp->currentIndex();
    const int policy = index == 0 ? 0 : index == 1 ? 1 : 2;
    setInteger(policy, PFPrefsCookiePolicy);
    if (PFWebPreferencesHook *hook = PFWebPreferencesHook::shared())
        hook->setCookieAcceptPolicy(policy);
}

void PFPreferencesPanel::changeReloadPolicy()
{
    const int index = mReloadPolicyPopUp->currentIndex();
    // Rows 0 to 2 are looked up; row 3 and no row at all (-1) both store the asking policy.
    setObject(index >= 0 && index < 3 ? reloadPolicies().at(index) : PFReloadPolicy_AskIfIdentical,
              PFPrefsReloadPolicy);
}

void PFPreferencesPanel::changeSuggestions()
{
    setBool(!mAllowSuggestionsButton->isChecked(), PFPrefsDisableSuggestions);
    // Posted after storing, so an observer that reads the preference gets the new value.
    kit::NotificationCenter::defaultCenter().postNotification(PFSuggestionsPrefsChangedNotification, this);
}

void PFPreferencesPanel::changeBlockPopUps(QObject *sender)
{
    Q_UNUSED(sender);
    // The stored value decides, not the item's mark: a checkable item has
    // already flipped its own mark when it reports the click.
    const bool block = integerForKey(PFPrefsBlockPopUpWindows) != 1;
    setInteger(block ? 1 : 0, PFPrefsBlockPopUpWindows);
    updateMenuItems();
    if (PFWebPreferencesHook *hook = PFWebPreferencesHook::shared())
        hook->applyPFPreferencesToWebViews();
}

void PFPreferencesPanel::changeWebPageUpdateChecking(QObject *sender)
{
    Q_UNUSED(sender);
    // Turns the stored value over instead of reading a control, so the checkbox and a menu item
    // can share this function. The refresh that follows brings the box, the age pop-up and the
    // menu marks in line with it.
    setInteger(allowWebPageUpdateChecking() ? 0 : 1, PFPrefsAllowWebPageUpdateChecking);
    updatePreferencesDisplay();
    kit::NotificationCenter::defaultCenter().postNotification(PFAutoUpdateCheckingPrefsChangedNotification, this);
}

void PFPreferencesPanel::changedSelectionMode(QObject *sender)
{
    // The item's place in its menu is the mode. An object that is no action, or an action in no
    // menu, gives -1: nothing is stored, but the marks are set back, as a click may have flipped
    // one.
    const int mode = indexInItsMenu(qobject_cast<QAction *>(sender));
    if (mode < 0) {
        updateMenuItems();
        return;
    }
    setInteger(mode, PFPrefsSelectionMode);
    handOnSelectionMode(mode);
    // The items form no exclusive group; clearing the old mark, in this and every other window, is
    // left to this refresh.
    updatePreferencesDisplay();
}

void PFPreferencesPanel::handOnSelectionMode(int mode)
{
    // Stored for every selection controller, which are told by
    // PFSelectionModeChangedNotification.
    MQFlowController::setSelectionMode(mode);
}

/*
 * Turns a list of item identifiers into the actions of a QToolBar and keeps that list, the display
 * and size modes and the visibility in the user defaults. Each list goes through sanitized()
 * before rebuild() replaces the toolbar's actions, whether it was saved, chosen in the dialog or
 * passed in directly. A change is saved and then announced by a notification, on which the other
 * controllers of the same identifier read the saved dictionary again. While mApplying is set
 * nothing is saved, so a configuration being applied is not written back and announced in turn.
 * Choose automatic saving before setting the delegate, since setDelegate() loads the
 * configuration.
 */
#include "document/PFToolbarController.h"

#include <QActionGroup>
#include <QMenu>
#include <QSet>
#include <QToolBar>
#include <QWidget>

#include "document/PFDocumentImages.h"
#include "document/PFToolbarCustomizeDialog.h"
#include "kit/defaults/UserDefaults.h"
#include "kit/notify/NotificationCenter.h"
#include "kit/strings/LocalizedStrings.h"

namespace {

// Posted when a toolbar saved its configuration; every other toolbar of the
// same identifier applies it. userInfo: "identifier".
const QString kConfigurationChanged = QStringLiteral("PFToolbarConfigurationChanged");

PFToolbarController::DialogRunner &dialogRunner()
{
    // One runner for the whole process, shared by every toolbar. It starts empty, and
    // runCustomizationPalette() then falls back to exec().
    static PFToolbarController::DialogRunner runner;
    return runner;
}

QString text(const char *key)
{
    return kit::localizedString(QString::fromLatin1(key));
}

// Decides who makes an item: these five come from makeStandardItem(), and the delegate is not
// asked for them.
bool isStandard(const QString &identifier)
{
    using namespace PFToolbarItemIdentifier;
    return identifier == Separator || identifier == Space || identifier == FlexibleSpace || identifier == Print
        || identifier == Customize;
}

QWidget *spacer(bool flexible)
{
    // Has no parent here; the QWidgetAction it is handed to in rebuild() takes ownership.
    auto *widget = new QWidget;
    if (flexible)
        widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        widget->setFixedWidth(16);
    return widget;
}

} // namespace

// PFToolbarItem ----------------------------------------------------------------

PFToolbarItem::PFToolbarItem(const QString &identifier, QObject *parent) : QWidgetAction(parent), mIdentifier(identifier)
{
    setObjectName(identifier);
}

void PFToolbarItem::setView(QWidget *view)
{
    // The item now owns the widget and deletes it with itself.
    setDefaultWidget(view);
    // A view that was hidden (taken out of another toolbar) would make the
    // item itself invisible.
    setVisible(true);
}

// The size reaches a widget only if one is already set, so call setView() first. The same holds
// for setMaxSize().
void PFToolbarItem::setMinSize(const QSize &size)
{
    mMinSize = size;
    if (QWidget *widget = view())
        widget->setMinimumSize(size);
}

void PFToolbarItem::setMaxSize(const QSize &size)
{
    mMaxSize = size;
    if (QWidget *widget = view())
        widget->setMaximumSize(size);
}

bool PFToolbarItem::isRepeatable(const QString &identifier)
{
    using namespace PFToolbarItemIdentifier;
    return identifier == Separator || identifier == Space || identifier == FlexibleSpace;
}

// PFToolbarController ----------------------------------------------------------

PFToolbarController::PFToolbarController(QToolBar *toolbar, const QString &identifier)
    : QObject(toolbar), mToolbar(toolbar), mIdentifier(identifier)
{
    toolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built anew for each request, so its check marks match the current modes, and it
    // deletes itself when closed.
    connect(toolbar, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu *menu = createContextMenu(mToolbar);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mToolbar->mapToGlobal(at));
    });
    // Shown or hidden by the user (the View menu): kept with the rest.
    connect(toolbar, &QToolBar::visibilityChanged, this, [this] {
        if (!mApplying && mDelegate && mAutosaves) {
            // The signal also comes when the whole window is shown or hidden. isVisible() looks at
            // the toolbar's own hidden flag, so closing a window whose toolbar is on compares a
            // saved true with true and writes nothing. Only a missing or different saved value
            // leads to a save.
            const QVariant saved = kit::UserDefaults::standardUserDefaults().dictionaryForKey(mIdentifier)
                                       .value(kIsShownKey);
            if (!saved.isValid() || saved.toBool() != isVisible())
                saveConfiguration();
        }
    });
    kit::NotificationCenter::defaultCenter().addObserver(
        this, kConfigurationChanged, nullptr, [this](const kit::Notification &n) {
            // The sender already has this state. The others can read it from the defaults because
            // saveConfiguration() stores it before posting.
            if (n.object == this || n.userInfo.value(QStringLiteral("identifier")).toString() != mIdentifier
                || !mDelegate || !mAutosaves)
                return;
            applyConfiguration(kit::UserDefaults::standardUserDefaults().dictionaryForKey(mIdentifier));
        });
}

PFToolbarController::~PFToolbarController()
{
    // The observer's callback uses this object, so it is taken off before anything is torn down.
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    // Views belong to their items, and the delegate's items to the
    // delegate: take them out of the toolbar before it goes.
    if (mToolbar) {
        for (QAction *action : std::as_const(mShownActions))
            mToolbar->removeAction(action);
    }
    // Separators and spaces were made without a parent, so nothing else would delete them. The
    // standard items are children of the controller and go with it.
    qDeleteAll(mOwnedActions);
}

void PFToolbarController::setDelegate(PFToolbarDelegate *delegate)
{
    mDelegate = delegate;
    if (!mDelegate) {
        // With no delegate sanitized() returns an empty list, so this clears the toolbar.
        // saveConfiguration() also stops without a delegate, which leaves the saved arrangement as
        // it was.
        setItemIdentifiers({});
        return;
    }
    // With automatic saving off an empty map is applied, which gives the default items and modes.
    const QVariantMap saved = mAutosaves ? kit::UserDefaults::standardUserDefaults().dictionaryForKey(mIdentifier)
                                         : QVariantMap();
    applyConfiguration(saved);
}

// Only print and customise get a command. The separator and space items serve as labelled entries
// for the dialog's palette, since rebuild() makes separate actions for each place those take in
// the toolbar.
PFToolbarItem *PFToolbarController::makeStandardItem(const QString &identifier)
{
    using namespace PFToolbarItemIdentifier;
    auto *item = new PFToolbarItem(identifier, this);
    if (identifier == Print) {
        item->setLabel(text("ToolbarPrintLabel"));
        item->setToolTip(text("ToolbarPrintToolTip"));
        item->setIcon(PFDocumentImage(QStringLiteral("Print")));
        connect(item, &QAction::triggered, this, [this] {
            if (mDelegate)
                mDelegate->toolbarPrint(this);
        });
    } else if (identifier == Customize) {
        item->setLabel(text("ToolbarCustomizeLabel"));
        item->setToolTip(text("ToolbarCustomizeToolTip"));
        item->setIcon(PFDocumentImage(QStringLiteral("Customize")));
        connect(item, &QAction::triggered, this, [this] { runCustomizationPalette(); });
    } else if (identifier == Separator) {
        item->setLabel(text("ToolbarSeparatorLabel"));
    } else if (identifier == Space) {
        item->setLabel(text("ToolbarSpaceLabel"));
    } else if (identifier == FlexibleSpace) {
        item->setLabel(text("ToolbarFlexibleSpaceLabel"));
    }
    return item;
}

PFToolbarItem *PFToolbarController::itemForIdentifier(const QString &identifier, bool willBeInserted)
{
    if (isStandard(identifier)) {
        // A reference to the hash's own slot, so assigning it stores the new item.
        // makeStandardItem() must not touch mStandardItems, because an insertion there could leave
        // the reference dangling.
        PFToolbarItem *&item = mStandardItems[identifier];
        if (!item)
            item = makeStandardItem(identifier);
        return item;
    }
    return mDelegate ? mDelegate->toolbarItemForItemIdentifier(this, identifier, willBeInserted) : nullptr;
}

// Keeps the order and drops what may not be shown. If A is a single item and Old is not offered,
// the list A, Space, Old, A, Space becomes A, Space, Space. Without a delegate nothing is known to
// be offered, so the result is empty.
QStringList PFToolbarController::sanitized(const QStringList &identifiers)
{
    if (!mDelegate)
        return {};
    const QStringList allowed = mDelegate->toolbarAllowedItemIdentifiers(this);
    const QStringList defaults = mDelegate->toolbarDefaultItemIdentifiers(this);
    QStringList kept;
    QSet<QString> seen;
    for (const QString &identifier : identifiers) {
        // An item a saved arrangement names but this toolbar no longer
        // offers is left out; so is a second copy of a single item.
        if (!allowed.contains(identifier) && !defaults.contains(identifier))
            continue;
        if (!PFToolbarItem::isRepeatable(identifier) && seen.contains(identifier))
            continue;
        seen.insert(identifier);
        kept.append(identifier);
    }
    return kept;
}

void PFToolbarController::setItemIdentifiers(const QStringList &identifiers)
{
    mItemIdentifiers = sanitized(identifiers);
    rebuild();
    if (!mApplying)
        saveConfiguration();
    emit configurationChanged();
}

// Replaces everything the toolbar shows. Actions are removed from the toolbar first and only the
// owned ones are deleted; the items of the delegate and the standard items live on and are added
// again.
void PFToolbarController::rebuild()
{
    if (!toolbar())
        return;
    for (QAction *action : std::as_const(mShownActions))
        mToolbar->removeAction(action);
    mShownActions.clear();
    qDeleteAll(mOwnedActions);
    mOwnedActions.clear();

    using namespace PFToolbarItemIdentifier;
    for (const QString &identifier : std::as_const(mItemIdentifiers)) {
        QAction *action = nullptr;
        if (identifier == Separator) {
            // A widget holds an action only once, and adding it again just moves it. Each
            // separator or space therefore needs its own action, or a second one would take the
            // first one's place.
            action = new QAction(nullptr);
            action->setSeparator(true);
            mOwnedActions.append(action);
        } else if (identifier == Space || identifier == FlexibleSpace) {
            auto *space = new QWidgetAction(nullptr);
            space->setDefaultWidget(spacer(identifier == FlexibleSpace));
            mOwnedActions.append(space);
            action = space;
        } else {
            action = itemForIdentifier(identifier, true);
        }
        // An identifier without an item shows nothing but stays in mItemIdentifiers, so
        // mShownActions can be shorter than that list and the two must not be matched by index.
        if (!action)
            continue;
        mToolbar->addAction(action);
        mShownActions.append(action);
    }
    validateVisibleItems();
}

void PFToolbarController::validateVisibleItems()
{
    if (!mDelegate)
        return;
    for (QAction *action : std::as_const(mShownActions)) {
        auto *item = qobject_cast<PFToolbarItem *>(action);
        // The cast leaves out separators and spaces, which are not PFToolbarItems. Items with a
        // view keep whatever enabled state they have.
        if (!item || item->view())
            continue;
        item->setEnabled(mDelegate->validateToolbarItem(item));
    }
}

void PFToolbarController::applyModes()
{
    QToolBar *bar = toolbar();
    if (!bar)
        return;
    switch (mDisplayMode) {
    case DisplayIconOnly:
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        break;
    case DisplayLabelOnly:
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        break;
    case DisplayIconAndLabel:
        bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        break;
    }
    const int side = mSizeMode == SizeSmall ? 16 : 24;
    bar->setIconSize(QSize(side, side));
}

void PFToolbarController::setDisplayMode(DisplayMode mode)
{
    // A saved number may lie outside the enum: 7, for instance, becomes icon and label.
    if (mode != DisplayIconOnly && mode != DisplayLabelOnly)
        mode = DisplayIconAndLabel;
    mDisplayMode = mode;
    applyModes();
    if (!mApplying)
        saveConfiguration();
}

void PFToolbarController::setSizeMode(SizeMode mode)
{
    mSizeMode = mode == SizeSmall ? SizeSmall : SizeRegular;
    applyModes();
    if (!mApplying)
        saveConfiguration();
}

bool PFToolbarController::isVisible() const
{
    // isHidden() rather than QWidget's isVisible(): a toolbar in a window not yet on screen still
    // counts as shown.
    return mToolbar && !mToolbar->isHidden();
}

void PFToolbarController::setVisible(bool visible)
{
    // Does not save by itself; the visibilityChanged handler from the constructor does that when
    // the toolbar really appears or disappears.
    if (mToolbar)
        mToolbar->setVisible(visible);
}

QVariantMap PFToolbarController::configuration() const
{
    return {
        {kItemIdentifiersKey, QVariant(mItemIdentifiers)},
        {kDisplayModeKey, int(mDisplayMode)},
        {kSizeModeKey, int(mSizeMode)},
        {kIsShownKey, isVisible()},
    };
}

void PFToolbarController::applyConfiguration(const QVariantMap &configuration)
{
    // Covers the setters below and the visibility signal, which would otherwise each save a
    // half-applied configuration and notify the other toolbars.
    mApplying = true;
    QStringList identifiers;
    const QVariant listed = configuration.value(kItemIdentifiersKey);
    // Tells a saved empty list from a missing or malformed value, since toList() gives an empty
    // list for both.
    const bool isList = listed.typeId() == QMetaType::QVariantList || listed.typeId() == QMetaType::QStringList;
    for (const QVariant &value : listed.toList()) {
        if (value.typeId() == QMetaType::QString)
            identifiers.append(value.toString());
    }
    QStringList kept = sanitized(identifiers);
    // No saved list, or one of which nothing usable is left: the defaults. (An
    // empty list saved on purpose stays empty.)
    if (!isList || (kept.isEmpty() && !listed.toList().isEmpty()))
        kept = mDelegate ? sanitized(mDelegate->toolbarDefaultItemIdentifiers(this)) : QStringList();
    mItemIdentifiers = kept;
    rebuild();

    // A missing or unreadable number counts as 1, which is icon and label here and the regular
    // size below.
    const qint64 display = kit::UserDefaults::integerValueOf(configuration.value(kDisplayModeKey)).value_or(1);
    const qint64 size = kit::UserDefaults::integerValueOf(configuration.value(kSizeModeKey)).value_or(1);
    setDisplayMode(DisplayMode(display));
    setSizeMode(SizeMode(size));
    // Without a saved value the toolbar's visibility is left alone.
    if (configuration.contains(kIsShownKey))
        setVisible(kit::UserDefaults::boolValueOf(configuration.value(kIsShownKey)));
    mApplying = false;
    emit configurationChanged();
}

void PFToolbarController::saveConfiguration()
{
    if (!mAutosaves || !mDelegate || mApplying)
        return;
    kit::UserDefaults &defaults = kit::UserDefaults::standardUserDefaults();
    defaults.setObject(configuration(), mIdentifier);
    QString error;
    // A failed write is only logged; the other toolbars are still notified.
    if (!defaults.synchronize(&error))
        qWarning("The toolbar's configuration could not be saved: %s", qPrintable(error));
    kit::NotificationCenter::defaultCenter().postNotification(kConfigurationChanged, this,
                                                              {{QStringLiteral("identifier"), mIdentifier}});
}

void PFToolbarController::setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

bool PFToolbarController::runCustomizationPalette()
{
    if (!mDelegate || !mAllowsUserCustomization || !toolbar())
        return false;
    PFToolbarCustomizeDialog dialog(mToolbar->window());
    QList<PFToolbarCustomizeDialog::Item> palette;
    for (const QString &identifier : mDelegate->toolbarAllowedItemIdentifiers(this)) {
        // False tells the delegate that the item is wanted for the palette and not for the
        // toolbar.
        PFToolbarItem *item = itemForIdentifier(identifier, false);
        if (!item)
            continue;
        palette.append({identifier, item->paletteLabel(), item->icon(), PFToolbarItem::isRepeatable(identifier)});
    }
    dialog.setAvailableItems(palette);
    dialog.setDefaultItemIdentifiers(mDelegate->toolbarDefaultItemIdentifiers(this));
    dialog.setItemIdentifiers(mItemIdentifiers);
    dialog.setDisplayMode(mDisplayMode);
    dialog.setSmallSize(mSizeMode == SizeSmall);

    const int answer = dialogRunner() ? dialogRunner()(&dialog) : dialog.exec();
    if (answer != QDialog::Accepted)
        return false;
    // Holds back the saves of the two modes. setItemIdentifiers() then saves once, with the new
    // modes already in place, so the other toolbars are notified a single time.
    mApplying = true;
    setDisplayMode(DisplayMode(dialog.displayMode()));
    setSizeMode(dialog.smallSize() ? SizeSmall : SizeRegular);
    mApplying = false;
    setItemIdentifiers(dialog.itemIdentifiers());
    return true;
}

QMenu *PFToolbarController::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    auto *group = new QActionGroup(menu);
    const struct {
        const char *key;
        DisplayMode mode;
    } modes[] = {
        {"ToolbarIconAndText", DisplayIconAndLabel},
        {"ToolbarIconOnly", DisplayIconOnly},
        {"ToolbarTextOnly", DisplayLabelOnly},
    };
    for (const auto &entry : modes) {
        QAction *action = menu->addAction(text(entry.key));
        action->setCheckable(true);
        action->setChecked(mDisplayMode == entry.mode);
        group->addAction(action);
        // Copied for the lambda, which outlives the local array that entry refers to.
        const DisplayMode mode = entry.mode;
        connect(action, &QAction::triggered, this, [this, mode] { setDisplayMode(mode); });
    }
    menu->addSeparator();
    QAction *small = menu->addAction(text("ToolbarUseSmallSize"));
    small->setCheckable(true);
    small->setChecked(mSizeMode == SizeSmall);
    connect(small, &QAction::triggered, this, [this](bool on) { setSizeMode(on ? SizeSmall : SizeRegular); });
    if (mAllowsUserCustomization) {
        menu->addSeparator();
        QAction *customize = menu->addAction(text("MenuCustomizeToolbar"));
        // Queued so that the modal dialog opens from the event loop, after the menu has finished
        // handling the click, and not from inside it.
        connect(customize, &QAction::triggered, this, [this] { runCustomizationPalette(); }, Qt::QueuedConnection);
    }
    return menu;
}

#pragma once

// A window's customisable toolbar: the items named by identifier that its
// delegate makes, the standard items every toolbar offers (separator, space,
// flexible space, print, customise), the user's arrangement saved in the user
// defaults under the toolbar's identifier and shared by every toolbar of that
// identifier, the "Customize Toolbar…" dialog and the toolbar's own menu.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QToolBar>
#include <QVariantMap>
#include <QHash>
#include <QWidgetAction>

#include <functional>

class QDialog;
class QMenu;
class PFToolbarController;

// The standard identifiers.
namespace PFToolbarItemIdentifier {
inline const QString Separator = QStringLiteral("PFToolbarSeparatorItem");
inline const QString Space = QStringLiteral("PFToolbarSpaceItem");
inline const QString FlexibleSpace = QStringLiteral("PFToolbarFlexibleSpaceItem");
inline const QString Print = QStringLiteral("PFToolbarPrintItem");
inline const QString Customize = QStringLiteral("PFToolbarCustomizeToolbarItem");
} // namespace PFToolbarItemIdentifier

// One item: a button (the action's icon, label and tooltip; triggering it
// performs the item's command) or a view (the item's widget, sized between
// its minimum and maximum). The palette label names it in the dialog.
class PFToolbarItem : public QWidgetAction {
    Q_OBJECT
public:
    PFToolbarItem(const QString &identifier, QObject *parent);

    QString itemIdentifier() const { return mIdentifier; }
    QString label() const { return text(); }
    void setLabel(const QString &label) { setText(label); setIconText(label); }
    QString paletteLabel() const { return mPaletteLabel.isEmpty() ? text() : mPaletteLabel; }
    void setPaletteLabel(const QString &label) { mPaletteLabel = label; }

    // A view item: the widget stays the item's; the toolbar shows it while
    // the item is in it.
    void setView(QWidget *view);
    QWidget *view() const { return defaultWidget(); }
    void setMinSize(const QSize &size);
    void setMaxSize(const QSize &size);
    QSize minSize() const { return mMinSize; }
    QSize maxSize() const { return mMaxSize; }

    // Whether this is one of the standard items that may appear any number
    // of times (separator, space, flexible space).
    static bool isRepeatable(const QString &identifier);

private:
    QString mIdentifier;
    QString mPaletteLabel;
    QSize mMinSize;
    QSize mMaxSize;
};

class PFToolbarDelegate {
public:
    virtual ~PFToolbarDelegate() = default;
    virtual QStringList toolbarDefaultItemIdentifiers(PFToolbarController *toolbar) = 0;
    virtual QStringList toolbarAllowedItemIdentifiers(PFToolbarController *toolbar) = 0;
    // The item for an identifier other than the standard ones; the same item
    // every time it is asked for. Null: the identifier is skipped.
    virtual PFToolbarItem *toolbarItemForItemIdentifier(PFToolbarController *toolbar, const QString &identifier,
                                                        bool willBeInsertedIntoToolbar) = 0;
    // Whether an item shown is enabled now (the print item included).
    virtual bool validateToolbarItem(PFToolbarItem *item)
    {
        Q_UNUSED(item);
        return true;
    }
    // The standard print item was used.
    virtual void toolbarPrint(PFToolbarController *toolbar) { Q_UNUSED(toolbar); }
};

class PFToolbarController : public QObject {
    Q_OBJECT
public:
    // How items show, as saved.
    enum DisplayMode { DisplayIconAndLabel = 1, DisplayIconOnly = 2, DisplayLabelOnly = 3 };
    enum SizeMode { SizeRegular = 1, SizeSmall = 2 };

    // Keys of the saved configuration (one dictionary under the identifier).
    static inline const QString kItemIdentifiersKey = QStringLiteral("TB Item Identifiers");
    static inline const QString kDisplayModeKey = QStringLiteral("TB Display Mode");
    static inline const QString kSizeModeKey = QStringLiteral("TB Size Mode");
    static inline const QString kIsShownKey = QStringLiteral("TB Is Shown");

    // Manages `toolbar` (a child of it). Nothing shows until a delegate is
    // set and the configuration is applied.
    PFToolbarController(QToolBar *toolbar, const QString &identifier);
    ~PFToolbarController() override;

    // Null once the toolbar is going (it owns the controller).
    QToolBar *toolbar() const { return qobject_cast<QToolBar *>(mToolbar.data()); }
    QString identifier() const { return mIdentifier; }

    // Setting the delegate fills the toolbar: from the saved configuration
    // when automatic saving is on and one was saved, else the defaults.
    void setDelegate(PFToolbarDelegate *delegate);
    PFToolbarDelegate *delegate() const { return mDelegate; }
    void setAllowsUserCustomization(bool allows) { mAllowsUserCustomization = allows; }
    bool allowsUserCustomization() const { return mAllowsUserCustomization; }
    void setAutosavesConfiguration(bool autosaves) { mAutosaves = autosaves; }
    bool autosavesConfiguration() const { return mAutosaves; }

    // The items shown, in order.
    QStringList itemIdentifiers() const { return mItemIdentifiers; }
    void setItemIdentifiers(const QStringList &identifiers);
    // The delegate's item (or a standard item) for an identifier, made on
    // first use; for the dialog as much as for the toolbar.
    PFToolbarItem *itemForIdentifier(const QString &identifier, bool willBeInserted);
    // The shown action of each position (separators and spaces included).
    QList<QAction *> shownActions() const { return mShownActions; }

    DisplayMode displayMode() const { return mDisplayMode; }
    void setDisplayMode(DisplayMode mode);
    SizeMode sizeMode() const { return mSizeMode; }
    void setSizeMode(SizeMode mode);
    bool isVisible() const;
    void setVisible(bool visible);

    // The configuration as saved, and applying one (unknown identifiers and
    // a second copy of an item that appears once are dropped; a list that
    // names no item at all gives the defaults).
    QVariantMap configuration() const;
    void applyConfiguration(const QVariantMap &configuration);
    // Saves the configuration now (when automatic saving is on) and brings
    // every other toolbar of the identifier in line.
    void saveConfiguration();

    // Enables every shown item as the delegate says.
    void validateVisibleItems();

    // The "Customize Toolbar…" dialog, window-modal; answers whether the
    // user accepted. The hook replaces exec() (tests drive the dialog).
    bool runCustomizationPalette();
    using DialogRunner = std::function<int(QDialog *)>;
    static void setDialogRunner(DialogRunner runner);

    // The toolbar's own menu: display modes, small size, "Customize
    // Toolbar…".
    QMenu *createContextMenu(QWidget *parent);

signals:
    void configurationChanged();

private:
    void rebuild();
    QStringList sanitized(const QStringList &identifiers);
    PFToolbarItem *makeStandardItem(const QString &identifier);
    void applyModes();

    // Held as a widget: while the toolbar is destroyed (and deletes this
    // controller) it is no longer a QToolBar.
    QPointer<QWidget> mToolbar;
    QString mIdentifier;
    PFToolbarDelegate *mDelegate = nullptr;
    bool mAllowsUserCustomization = true;
    bool mAutosaves = true;
    bool mApplying = false;
    QStringList mItemIdentifiers;
    QList<QAction *> mShownActions;
    QList<QAction *> mOwnedActions; // separators and spaces, made per position
    QHash<QString, PFToolbarItem *> mStandardItems;
    DisplayMode mDisplayMode = DisplayIconAndLabel;
    SizeMode mSizeMode = SizeRegular;
};

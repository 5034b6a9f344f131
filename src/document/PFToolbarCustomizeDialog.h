#pragma once

// The "Customize Toolbar…" dialog: the toolbar's items in order on the left,
// every item the toolbar allows on the right; items are added, removed and
// moved with buttons, by double click or by dragging within the list; the
// default set comes back with "Restore Defaults"; how items show (icon and
// label, icon only, label only; small size) is chosen below. Nothing changes
// until the user accepts.

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class PFToolbarCustomizeDialog : public QDialog {
    Q_OBJECT
public:
    struct Item {
        QString identifier;
        QString paletteLabel;
        QIcon icon;
        bool repeatable = false; // separators and spaces, any number of times
    };

    explicit PFToolbarCustomizeDialog(QWidget *parent = nullptr);

    // The palette: every allowed item in order.
    void setAvailableItems(const QList<Item> &items);
    void setDefaultItemIdentifiers(const QStringList &identifiers) { mDefaults = identifiers; }
    // The toolbar's items in order; identifiers not in the palette are left
    // out.
    void setItemIdentifiers(const QStringList &identifiers);
    QStringList itemIdentifiers() const;

    // 1 icon and label, 2 icon only, 3 label only.
    void setDisplayMode(int mode);
    int displayMode() const;
    void setSmallSize(bool small);
    bool smallSize() const;

    // The controls, for keyboard and mouse alike.
    QListWidget *toolbarList() const { return mToolbarList; }
    QListWidget *paletteList() const { return mPaletteList; }
    QPushButton *addButton() const { return mAddButton; }
    QPushButton *removeButton() const { return mRemoveButton; }
    QPushButton *moveUpButton() const { return mUpButton; }
    QPushButton *moveDownButton() const { return mDownButton; }
    QPushButton *restoreDefaultsButton() const { return mDefaultsButton; }
    QComboBox *displayModeBox() const { return mDisplayBox; }
    QCheckBox *smallSizeBox() const { return mSmallBox; }

private:
    void addSelectedPaletteItem();
    void removeSelectedItem();
    void moveSelectedItem(int by);
    void updateButtons();
    QListWidgetItem *makeToolbarRow(const QString &identifier) const;
    const Item *paletteItem(const QString &identifier) const;

    QList<Item> mPalette;
    QStringList mDefaults;
    QListWidget *mToolbarList = nullptr;
    QListWidget *mPaletteList = nullptr;
    QPushButton *mAddButton = nullptr;
    QPushButton *mRemoveButton = nullptr;
    QPushButton *mUpButton = nullptr;
    QPushButton *mDownButton = nullptr;
    QPushButton *mDefaultsButton = nullptr;
    QComboBox *mDisplayBox = nullptr;
    QCheckBox *mSmallBox = nullptr;
};

#pragma once

// The preferences window and its controller: the shared instance of
// PFPreferences. It edits the two default fonts (through the font dialog),
// the default text encoding, whether and after how long captured pages are
// checked for changes, the cookie policy, what happens to older captures of a
// page captured again and two display switches; it also keeps the menu items
// of pop-up blocking, update checking and the selection mode in every
// window's menu bar in step with the store.
//
// Each change is stored at once and handed to those that keep a copy: the
// default encoding to the page model, the selection mode to the layout's
// selection controllers (MQFlowController::setSelectionMode), the
// web-view values and the cookie policy to the browser (PFWebPreferencesHook).

#include "util/PFPreferences.h"

#include <QFont>
#include <QFontDialog>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

class PFPreferencesPanel : public QObject, public PFPreferences
{
    Q_OBJECT

public:
    // The ages offered for the freshness check, in minutes.
    static const QList<int> &offeredAges();
    // The selection modes in menu order (0 hybrid, 1 touch, 2 enclose,
    // 3 traditional): the localised-title keys of their menu items.
    static const QList<const char *> &selectionModeTitleKeys();

    // Builds the window (hidden) and runs the start-up: registers as the
    // shared instance, validates the stored values and hands them on.
    explicit PFPreferencesPanel(QObject *parent = nullptr);
    ~PFPreferencesPanel() override;

    void awakeFromNib();
    // Brings the window to the front.
    void showPanel(QObject *sender = nullptr);

    // PFPreferences.
    void updatePreferencesDisplay() override;

    // The window follows the panel-visible flag: set when it is first shown
    // or activated, cleared when it closes.
    void windowDidBecomeKey();
    void windowWillClose();

    // Actions.
    void changeDefaultFont();
    void changeMonoFont();
    // The font dialog's answer for the font being changed.
    void changeFont(const QFont &font);
    void changeShowElementFrames();
    void changeParentViewSystem();
    void charSetChanged();
    void changeUpdateAge();
    void changeCookiePolicy();
    void changeReloadPolicy();
    void changeSuggestions();
    // Menu items (each window's menu bar sends them; `sender` is its action).
    void changeBlockPopUps(QObject *sender = nullptr);
    void changeWebPageUpdateChecking(QObject *sender = nullptr);
    void changedSelectionMode(QObject *sender);

    // Sets the check mark of one of those menu items (or, with null, of
    // every one in every window's menu bar) from the store.
    static void updateMenuItems(QAction *action = nullptr);
    // Gives a window's selection-mode menu its items (once) and their marks.
    static void fillSelectionModeMenu(QMenu *menu);

    // The field shows "Family size" in that font; empty when the font cannot
    // be made.
    static void displayFontName(const QString &family, float size, QLineEdit *field);
    void buildCharacterSetMenu();

    // The window and its controls.
    QWidget *theWindow() const { return mWindow.get(); }
    QComboBox *characterSetPopUp() const { return mCharacterSetPopUp; }
    QComboBox *agePopUp() const { return mAgePopUp; }
    QComboBox *cookiePolicyPopUp() const { return mCookiePolicyPopUp; }
    QComboBox *reloadPolicyPopUp() const { return mReloadPolicyPopUp; }
    QLineEdit *defaultFontField() const { return mDefaultFontField; }
    QLineEdit *monoFontField() const { return mMonoFontField; }
    QPushButton *defaultFontButton() const { return mDefaultFontButton; }
    QPushButton *monoFontButton() const { return mMonoFontButton; }
    QCheckBox *showElementFramesButton() const { return mShowElementFramesButton; }
    QCheckBox *disableParentViewButton() const { return mDisableParentViewButton; }
    QCheckBox *allowUpdateCheckingPrefsButton() const { return mAllowUpdateCheckingPrefsButton; }
    QCheckBox *allowSuggestionsButton() const { return mAllowSuggestionsButton; }
    // The font dialog while a font is being changed, else null.
    QFontDialog *fontDialog() const { return mFontDialog; }
    // The encoding number of each item of the encoding pop-up.
    const QList<quint32> &charSetEncodings() const { return mCharSetEncodings; }
    // 0 the proportional font, 1 the fixed-width one, -1 none.
    int fontBeingChanged() const { return mFontBeingChanged; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void openFontDialog(int which, const QString &nameKey, const QString &sizeKey);
    static void handOnSelectionMode(int mode);

    std::unique_ptr<QWidget> mWindow;
    QComboBox *mCharacterSetPopUp = nullptr;
    QComboBox *mAgePopUp = nullptr;
    QComboBox *mCookiePolicyPopUp = nullptr;
    QComboBox *mReloadPolicyPopUp = nullptr;
    QLineEdit *mDefaultFontField = nullptr;
    QLineEdit *mMonoFontField = nullptr;
    QPushButton *mDefaultFontButton = nullptr;
    QPushButton *mMonoFontButton = nullptr;
    QCheckBox *mShowElementFramesButton = nullptr;
    QCheckBox *mDisableParentViewButton = nullptr;
    QCheckBox *mAllowUpdateCheckingPrefsButton = nullptr;
    QCheckBox *mAllowSuggestionsButton = nullptr;
    QPointer<QFontDialog> mFontDialog;
    QList<quint32> mCharSetEncodings;
    bool mCharSetMenuBuilt = false;
    int mFontBeingChanged = -1;
};

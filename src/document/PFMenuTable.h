#pragma once

// The application's menus as one table: every document window builds its
// whole menu bar from it, so all windows offer the same commands with the
// same tags and shortcuts ("Command" is Ctrl, "Option" is Alt).
//
// A row names its command by the selector of the object that answers it.
// A triggered item walks a chain of targets, as a responder chain does: the
// widget with the keyboard focus and its parents, the window, its document,
// the document controller, then the application's object. The first that
// has a slot (or Q_INVOKABLE method) of the command's name, taking
// `QObject *sender` or nothing, performs it. An item that nobody answers is
// disabled. Before a menu shows and before a shortcut is matched, each item
// is enabled by that rule and then by the document's validation; another
// target may validate its own commands with
//     Q_INVOKABLE bool validateCommand(const QByteArray &command, QObject *sender) const;
//
// Items the document finds by tag (print, find next, the ruler, ...) carry
// the tags below; PFMenuBar::actionForTag finds them in one window.

#include <QAction>
#include <QByteArray>
#include <QKeySequence>
#include <QList>
#include <QMenuBar>
#include <QPointer>
#include <QString>

#include <functional>

class QMenu;

namespace PFMenuTag {
enum : int {
    Print = 10001,
    ExportPDF = 10002,
    Crop = 10003,
    BeginEditing = 10004,
    Highlight = 10005,
    InsertPageBreak = 10006,
    FindNext = 10007,
    FindPrevious = 10008,
    Replace = 10009,
    EntryRename = 10010,
    HistoryBack = 10011,
    HistoryForward = 10012,
    HistoryMarkSnapBack = 10013,
    HistorySnapBack = 10014,
    CheckFreshness = 10015,
    RulerToggle = 10016,
    EntryStop = 10019,
    EntryReload = 10020,
    EntryGetInfo = 10021,
    UseSelectionForFind = 10022,
    MarkAsReadUnread = 10023,
    InternetSearch = 10024,
    Bookmarks = 1212,
    // Our own, for the menus the application fills as they open.
    OpenRecent = 20001,
    WindowList = 20002,
    Font = 20003,
    SelectionMode = 20004,
    InstallContextualMenu = 20010,
};
}

struct PFMenuItemSpec
{
    enum Kind { Item, Separator, Submenu, EndSubmenu };
    Kind kind = Item;
    // Key of the localised title ("FileMenu", "PrintMenuEditMode", ...).
    const char *titleKey = nullptr;
    int tag = 0;
    // Portable text ("Ctrl+Shift+S"); empty for none. Ignored when
    // standardKey is not UnknownKey.
    const char *shortcut = nullptr;
    QKeySequence::StandardKey standardKey = QKeySequence::UnknownKey;
    // The selector performed; null for menus and separators.
    const char *command = nullptr;
    bool checkable = false;
    QAction::MenuRole role = QAction::NoRole;
};

// One top-level menu and its rows (submenus open and close inside).
struct PFMenuSpec
{
    const char *titleKey;
    int tag;
    QList<PFMenuItemSpec> items;
};

class PFMenuTable
{
public:
    // The whole table, in menu-bar order.
    static const QList<PFMenuSpec> &menus();
    // The row of a command; null when no row performs it.
    static const PFMenuItemSpec *itemForCommand(const QByteArray &command);
    // The row of a tag, menus and items alike; null for none.
    static const PFMenuItemSpec *itemForTag(int tag);
    // The title key of the top-level menu that holds the row.
    static QByteArray menuOfItem(const PFMenuItemSpec *item);

    // Fillers of the menus the application fills as they open (open recent,
    // the window list, bookmarks): each gets the menu and the window whose
    // menu bar it is in. Rows of the table in such a menu stay; the filler
    // adds and removes only its own items.
    using Filler = std::function<void(QMenu *menu, QWidget *window)>;
    static void setMenuFiller(int tag, Filler filler);
    static void fillMenu(int tag, QMenu *menu, QWidget *window);
};

// What a menu bar dispatches to. The chain is asked afresh each time, so a
// document that arrives or a focus that moves is followed at once.
class PFMenuTargets
{
public:
    virtual ~PFMenuTargets();
    // Targets in the order they are asked, first first.
    virtual QList<QObject *> menuTargetChain() const = 0;
    // After an object answered: whether the item is enabled now (the
    // document's validation). The action carries the row's tag and command
    // (QAction::data() holds the command as a QByteArray).
    virtual bool validateMenuAction(QAction *action, QObject *answering)
    {
        Q_UNUSED(action);
        Q_UNUSED(answering);
        return true;
    }
    // Menus filled as they open (open recent, the window list, bookmarks).
    virtual void fillDynamicMenu(int tag, QMenu *menu)
    {
        Q_UNUSED(tag);
        Q_UNUSED(menu);
    }
};

// The menu bar of one window, built from the table.
class PFMenuBar : public QMenuBar
{
    Q_OBJECT

public:
    PFMenuBar(PFMenuTargets *targets, QWidget *parent = nullptr);
    ~PFMenuBar() override;

    // The action or menu action with the tag; null for none.
    QAction *actionForTag(int tag) const;
    QAction *actionForCommand(const QByteArray &command) const;
    QMenu *menuForTag(int tag) const;
    QList<QAction *> commandActions() const { return actions_m; }

    // Enables every item by the rule above.
    void validateAll();
    void validateMenu(QMenu *menu);

    // Performs the action's command on the first target that answers it;
    // false when none did (or the item is disabled).
    bool perform(QAction *action);

    // The object of the chain that answers the command, null for none.
    QObject *targetForCommand(const QByteArray &command) const;
    // Invokes `command` on `target` with the sender when the method takes
    // one; false when the target has no such method.
    static bool invokeCommand(QObject *target, const QByteArray &command, QObject *sender);
    static bool answersCommand(const QObject *target, const QByteArray &command);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QMenu *buildMenu(const PFMenuSpec &spec);

    PFMenuTargets *targets_m;
    QList<QAction *> actions_m;
    QList<QMenu *> menus_m;
};

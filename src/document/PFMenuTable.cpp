/*
 * Describes the application's menus in one fixed table and turns it into a menu bar whose items
 * look up their receiver by command name each time they are used. The bar walks the table once,
 * storing the command and tag on every action it makes. When a menu opens, a shortcut is about to
 * be matched or an item is triggered, the bar asks its PFMenuTargets for a chain of objects, takes
 * the first with a matching method and lets the targets decide whether the item is enabled. Menus
 * with a changing content carry a tag, under which fillers are registered.
 */
#include "document/PFMenuTable.h"

#include "kit/strings/LocalizedStrings.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>

namespace {

using Spec = PFMenuItemSpec;

// Base of the other item helpers. It leaves kind, role and standardKey at the defaults of the
// spec, so a row made here alone uses only the written shortcut, and tag 0 means that the row
// cannot be found by tag.
Spec item(const char *title, const char *command, const char *shortcut = nullptr, int tag = 0)
{
    Spec s;
    s.titleKey = title;
    s.command = command;
    s.shortcut = shortcut;
    s.tag = tag;
    return s;
}

// Passes no written shortcut, since buildMenu looks at standardKey first and would ignore one; the
// platform then supplies the keys.
Spec standard(const char *title, const char *command, QKeySequence::StandardKey key, int tag = 0)
{
    Spec s = item(title, command, nullptr, tag);
    s.standardKey = key;
    return s;
}

// Takes and returns the spec by value, as role does, so the helpers can be wrapped around each
// other inside the table.
Spec checkable(Spec s)
{
    s.checkable = true;
    return s;
}

Spec role(Spec s, QAction::MenuRole r)
{
    s.role = r;
    return s;
}

Spec separator()
{
    Spec s;
    s.kind = Spec::Separator;
    return s;
}

// Opens a nested level: the rows after it belong to the submenu until the matching endSubmenu.
// Without that closing row the rest of the menu would land inside the submenu.
Spec submenu(const char *title, int tag = 0)
{
    Spec s;
    s.kind = Spec::Submenu;
    s.titleKey = title;
    s.tag = tag;
    return s;
}

Spec endSubmenu()
{
    Spec s;
    s.kind = Spec::EndSubmenu;
    return s;
}

// The rows are flat, with submenus bracketed by submenu and endSubmenu. A command must be the bare
// name of a method, without parentheses, because receivers are searched by that name; a misspelt
// one compiles but finds no target, which leaves the item disabled.
QList<PFMenuSpec> makeMenus()
{
    using namespace PFMenuTag;
    // A pair with nothing between, such as MenuOpenRecent, and the empty BookmarksMenu get their
    // rows when they are about to open, through their tag. Submenus with fixed rows, such as
    // MenuFind, have tag 0 and are not filled.
    return {
        {"FileMenu", 0,
         {
             standard("MenuNew", "newDocument", QKeySequence::New),
             standard("MenuOpen", "openDocument", QKeySequence::Open),
             submenu("MenuOpenRecent", OpenRecent),
             endSubmenu(),
             item("MenuOpenLocation", "openLocation", "Ctrl+L"),
             separator(),
             standard("MenuClose", "performClose", QKeySequence::Close),
             standard("MenuSave", "saveDocument", QKeySequence::Save),
             standard("MenuSaveAs", "saveDocumentAs", QKeySequence::SaveAs),
             item("MenuRevert", "revertDocumentToSaved"),
             separator(),
             item("MenuDocumentProperties", "runDocumentProperties", "Ctrl+Alt+I"),
             item("MenuPageSetup", "runPageLayout", "Ctrl+Shift+P"),
             standard("PrintMenuEditMode", "printDocument", QKeySequence::Print, Print),
             item("ExportPDFMenuEditMode", "exportAsPDF", "Ctrl+Alt+P", ExportPDF),
             separator(),
             role(standard("MenuQuit", "terminate", QKeySequence::Quit), QAction::QuitRole),
         }},
        {"EditMenu", 0,
         {
             standard("MenuUndo", "undoOverride", QKeySequence::Undo),
             standard("MenuRedo", "redoOverride", QKeySequence::Redo),
             separator(),
             standard("MenuCut", "cut", QKeySequence::Cut),
             standard("MenuCopy", "copy", QKeySequence::Copy),
             standard("MenuPaste", "paste", QKeySequence::Paste),
             item("MenuDelete", "doDeleteItems", "Ctrl+Backspace"),
             standard("MenuSelectAll", "selectAll", QKeySequence::SelectAll),
             separator(),
             item("EditCrop", "doCrop", "Ctrl+K", Crop),
             item("EditBeginEditing", "beginEditingBrowserContents", "Ctrl+Shift+E", BeginEditing),
             item("EditHighlight", "highlightToggle", "Ctrl+Shift+H", Highlight),
             item("EditStripColor", "stripColor"),
             item("EditInsertPageBreak", "insertPageforagerPageBreak", "Ctrl+Return", InsertPageBreak),
             separator(),
             submenu("MenuFind"),
             standard("MenuFindPanel", "findTabActivate", QKeySequence::Find),
             standard("MenuFindNext", "findNext", QKeySequence::FindNext, FindNext),
             standard("MenuFindPrevious", "findPrevious", QKeySequence::FindPrevious, FindPrevious),
             item("MenuUseSelectionForFind", "useSelectionForFind", "Ctrl+E", UseSelectionForFind),
             item("MenuReplace", "replace", "Ctrl+Alt+F", Replace),
             endSubmenu(),
             item("MenuSearchInternet", "targetInternetSearchField", "Ctrl+Alt+S", InternetSearch),
             separator(),
             checkable(item("MenuBlockPopUps", "changeBlockPopUps")),
             checkable(item("MenuAllowUpdateChecking", "changeWebPageUpdateChecking")),
             submenu("MenuSelectionMode", SelectionMode),
             endSubmenu(),
             separator(),
             role(item("MenuPreferences", "showPreferences", "Ctrl+,"), QAction::PreferencesRole),
         }},
        {"ViewMenu", 0,
         {
             item("MenuShowBrowser", "browserActivate", "Ctrl+1"),
             item("MenuShowEditor", "editorActivate", "Ctrl+2"),
             separator(),
             checkable(item("MenuShowRuler", "toggleRulerOverride", "Ctrl+Alt+R", RulerToggle)),
             checkable(item("MenuShowFrames", "showFramesToggle")),
             item("MenuToggleDrawer", "doToggleDrawer", "Ctrl+Shift+D"),
             separator(),
             checkable(item("MenuShowToolbar", "toggleToolbarShown", "Ctrl+Alt+T")),
             item("MenuCustomizeToolbar", "runToolbarCustomizationPalette"),
             separator(),
             item("MenuDOMInspector", "showDOMInspector", "Ctrl+Alt+U"),
             checkable(item("MenuLinksInspector", "toggleLinksInspector", "Ctrl+Alt+L")),
         }},
        {"FontMenu", Font,
         {
             item("MenuShowFonts", "orderFrontFontPanel", "Ctrl+T"),
             item("MenuShowColors", "orderFrontColorPanel", "Ctrl+Shift+C"),
             separator(),
             item("MenuUnderline", "underline", "Ctrl+U"),
             item("MenuOutline", "outline"),
             separator(),
             submenu("MenuKern"),
             item("MenuKernStandard", "useStandardKerning"),
             item("MenuKernNone", "turnOffKerning"),
             item("MenuKernTighten", "tightenKerning"),
             item("MenuKernLoosen", "loosenKerning"),
             endSubmenu(),
             submenu("MenuLigature"),
             item("MenuLigatureStandard", "useStandardLigatures"),
             item("MenuLigatureNone", "turnOffLigatures"),
             item("MenuLigatureAll", "useAllLigatures"),
             endSubmenu(),
             submenu("MenuBaseline"),
             item("MenuBaselineNone", "unscript"),
             item("MenuSuperscript", "superscript", "Ctrl+Shift+="),
             item("MenuSubscript", "subscript", "Ctrl+Alt+="),
             item("MenuRaiseBaseline", "raiseBaseline"),
             item("MenuLowerBaseline", "lowerBaseline"),
             endSubmenu(),
             separator(),
             item("MenuAlignLeft", "alignLeft", "Ctrl+{"),
             item("MenuAlignCenter", "alignCenter", "Ctrl+|"),
             item("MenuAlignJustified", "alignJustified"),
             item("MenuAlignRight", "alignRight", "Ctrl+}"),
         }},
        {"EntriesMenu", 0,
         {
             item("EntriesNewEmpty", "createEmptyEntry", "Ctrl+Shift+N"),
             item("EntriesNewTOC", "createTOCEntry"),
             item("EntriesNewBiblio", "createBiblioEntry"),
             separator(),
             item("EntriesStop", "doStopLoading", "Ctrl+.", EntryStop),
             item("EntriesReload", "doReloadItems", "Ctrl+R", EntryReload),
             item("EntriesGetInfo", "doShowGetInfoSheet", "Ctrl+I", EntryGetInfo),
             item("EntriesRename", "doRenameAsSelectedText", "Ctrl+Shift+R", EntryRename),
             item("EntriesCheckFreshness", "doCheckFreshnessOfSelectedEntries", "Ctrl+Shift+K", CheckFreshness),
             item("EntriesMarkAsRead", "doMarkAsReadOrUnread", "Ctrl+Shift+U", MarkAsReadUnread),
             separator(),
             item("EntriesBack", "selectPreviousEntry", "Ctrl+[", HistoryBack),
             item("EntriesForward", "selectNextEntry", "Ctrl+]", HistoryForward),
             item("EntriesMarkSnapBack", "doMarkCurrentPageForSnapBack", "Ctrl+Shift+M", HistoryMarkSnapBack),
             item("EntriesSnapBack", "doSnapBack", "Ctrl+Shift+B", HistorySnapBack),
         }},
        {"BookmarksMenu", Bookmarks, {}},
        {"WindowMenu", WindowList,
         {
             item("MenuMinimize", "performMiniaturize", "Ctrl+M"),
             item("MenuZoom", "performZoom"),
             separator(),
         }},
        {"HelpMenu", 0,
         {
             item("MenuQuickStart", "showQuickStart"),
             item("MenuSendFeedback", "invokeBugFeedbackSheet"),
             item("MenuInstallFileManagerActions", "installContextualMenuPlugin", nullptr, InstallContextualMenu),
             separator(),
             role(item("MenuAbout", "orderFrontAboutPanel"), QAction::AboutRole),
         }},
    };
}

// The meta-object compares signatures as text, so the name has to be brought into Qt's normal form
// first: "copy" becomes "copy(QObject*)" with a sender and "copy()" without.
QByteArray normalizedSignature(const QByteArray &command, bool withSender)
{
    return QMetaObject::normalizedSignature(
        (command + (withSender ? QByteArrayLiteral("(QObject*)") : QByteArrayLiteral("()"))).constData());
}

// Returns -1 when the target is null, the command is empty or neither form exists. In the first
// two cases withSender is not written, so callers initialise it.
int methodIndex(const QObject *target, const QByteArray &command, bool *withSender)
{
    if (!target || command.isEmpty())
        return -1;
    const QMetaObject *meta = target->metaObject();
    // The form with a sender is tried first. A slot declared with a default argument, like
    // copy(QObject *sender = nullptr), is listed by moc in both forms, and this order makes sure
    // it receives the action. A QLineEdit has just copy(), so it is found by the second search.
    // Inherited methods count too.
    int index = meta->indexOfMethod(normalizedSignature(command, true).constData());
    if (index >= 0) {
        *withSender = true;
        return index;
    }
    index = meta->indexOfMethod(normalizedSignature(command, false).constData());
    *withSender = false;
    return index;
}

// The standard edit commands also reach a focus widget that has no slot for
// them as their key: the layout's text views, items of a graphics view,
// take the keys and not the slots.
QKeySequence::StandardKey standardKeyOfCommand(const QByteArray &command)
{
    const PFMenuItemSpec *spec = PFMenuTable::itemForCommand(command);
    if (!spec)
        return QKeySequence::UnknownKey;
    // Only these four keys are passed on. Other commands with a standard key, such as findNext or
    // undoOverride, give UnknownKey and therefore need a real method in the chain.
    switch (spec->standardKey) {
    case QKeySequence::Cut:
    case QKeySequence::Copy:
    case QKeySequence::Paste:
    case QKeySequence::SelectAll:
        return spec->standardKey;
    default:
        return QKeySequence::UnknownKey;
    }
}

} // namespace

const QList<PFMenuSpec> &PFMenuTable::menus()
{
    // Built on first use and never changed afterwards, so pointers to its rows, as the look-ups
    // below return them, stay valid while the program runs.
    static const QList<PFMenuSpec> table = makeMenus();
    return table;
}

// Gives the first row with that command, in menu order, or null. A command used by two rows would
// thus always resolve to the earlier one, also for its standard key.
const PFMenuItemSpec *PFMenuTable::itemForCommand(const QByteArray &command)
{
    if (command.isEmpty())
        return nullptr;
    for (const PFMenuSpec &menu : menus())
        for (const PFMenuItemSpec &spec : menu.items)
            if (spec.command && command == spec.command)
                return &spec;
    return nullptr;
}

// Finds submenu rows as well as items, but not the tags of whole menus such as Font or Bookmarks,
// which belong to the menu and not to a row. Tag 0 is shared by all untagged rows and so finds
// nothing.
const PFMenuItemSpec *PFMenuTable::itemForTag(int tag)
{
    if (tag == 0)
        return nullptr;
    for (const PFMenuSpec &menu : menus())
        for (const PFMenuItemSpec &spec : menu.items)
            if (spec.tag == tag)
                return &spec;
    return nullptr;
}

QByteArray PFMenuTable::menuOfItem(const PFMenuItemSpec *item)
{
    for (const PFMenuSpec &menu : menus())
        for (const PFMenuItemSpec &spec : menu.items)
            if (&spec == item)
                return QByteArray(menu.titleKey);
    return {};
}

namespace {
// A local static, so the table exists as soon as the first filler is registered, whatever the
// order in which other static objects are set up.
QHash<int, PFMenuTable::Filler> &fillers()
{
    static QHash<int, PFMenuTable::Filler> table;
    return table;
}
} // namespace

// Keeps one filler per tag: a second one replaces the first, and an empty one removes the entry,
// so fillMenu never meets a filler that cannot be called.
void PFMenuTable::setMenuFiller(int tag, Filler filler)
{
    if (filler)
        fillers().insert(tag, std::move(filler));
    else
        fillers().remove(tag);
}

// Does nothing for a tag without a filler or a null menu; the window is handed on unchecked. The
// filler is called in place in the table, so it must not register or remove fillers while it runs.
void PFMenuTable::fillMenu(int tag, QMenu *menu, QWidget *window)
{
    const auto it = fillers().constFind(tag);
    if (it != fillers().constEnd() && menu)
        (*it)(menu, window);
}

PFMenuTargets::~PFMenuTargets() = default;

// The targets are used without a null check whenever a menu opens or an item is validated or
// performed, so they must exist for as long as the bar is in use. Building only makes menus and
// connections and does not call them yet.
PFMenuBar::PFMenuBar(PFMenuTargets *targets, QWidget *parent) : QMenuBar(parent), targets_m(targets)
{
    build();
    // Shortcuts are matched after the focus widget was offered the key; the
    // items are enabled afresh at that moment, so a shortcut follows the
    // state of now and not that of the menu's last opening.
    qApp->installEventFilter(this);
}

// Takes the bar out of the application's event path before its members are destroyed. The
// application object must still exist at this point.
PFMenuBar::~PFMenuBar()
{
    qApp->removeEventFilter(this);
}

void PFMenuBar::build()
{
    for (const PFMenuSpec &spec : PFMenuTable::menus())
        addMenu(buildMenu(spec));
}

// Makes one top-level menu with its submenus. The stack holds the menus still open, with the one
// receiving rows last. For EditMenu it is [Edit], becomes [Edit, Find] at MenuFind, takes the five
// find items there, and is [Edit] again at the closing row. The list of made menus keeps them all,
// for the connections at the end.
QMenu *PFMenuBar::buildMenu(const PFMenuSpec &spec)
{
    auto *top = new QMenu(kit::localizedString(QString::fromLatin1(spec.titleKey)), this);
    top->menuAction()->setProperty("pfTag", spec.tag);
    // The tag is set on the menu as well as on its action: the look-ups and the filling read it
    // from the menu, while code that holds only the action can read it there.
    top->setProperty("pfTag", spec.tag);
    menus_m.append(top);
    QList<QMenu *> stack{top};
    QList<QMenu *> made{top};
    for (const PFMenuItemSpec &row : spec.items) {
        QMenu *menu = stack.last();
        switch (row.kind) {
        case PFMenuItemSpec::Separator:
            menu->addSeparator();
            break;
        case PFMenuItemSpec::Submenu: {
            QMenu *sub = menu->addMenu(kit::localizedString(QString::fromLatin1(row.titleKey)));
            sub->menuAction()->setProperty("pfTag", row.tag);
            sub->setProperty("pfTag", row.tag);
            menus_m.append(sub);
            made.append(sub);
            stack.append(sub);
            break;
        }
        case PFMenuItemSpec::EndSubmenu:
            // The top menu is never removed, so a surplus closing row does no harm and
            // stack.last() always has something to return.
            if (stack.size() > 1)
                stack.removeLast();
            break;
        case PFMenuItemSpec::Item: {
            QAction *action = menu->addAction(kit::localizedString(QString::fromLatin1(row.titleKey)));
            // The command travels with the action as its data; validation, look-up and perform all
            // read it from there.
            action->setData(QByteArray(row.command));
            action->setProperty("pfTag", row.tag);
            action->setCheckable(row.checkable);
            action->setMenuRole(row.role);
            // A standard key wins over a written shortcut and may bring several key combinations.
            // Written ones are parsed as portable text, so "Ctrl+Alt+I" reads the same in every
            // user language.
            if (row.standardKey != QKeySequence::UnknownKey)
                action->setShortcuts(row.standardKey);
            else if (row.shortcut)
                action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut), QKeySequence::PortableText));
            action->setShortcutContext(Qt::WindowShortcut);
            // Qt flips a checkable action before it emits triggered, so validateMenuAction, called
            // again by perform, sees the new check state.
            connect(action, &QAction::triggered, this, [this, action] { perform(action); });
            actions_m.append(action);
            break;
        }
        }
    }
    for (QMenu *menu : std::as_const(made)) {
        // Filling comes before validating, so that rows the filler has just added are enabled or
        // disabled too. Tag 0 skips the filling but not the validation.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            if (const int tag = menu->property("pfTag").toInt())
                targets_m->fillDynamicMenu(tag, menu);
            validateMenu(menu);
        });
    }
    return top;
}

// Items are searched before menus, and for a menu the action that opens it is returned. Rows added
// by a filler are not in these lists and cannot be found here.
QAction *PFMenuBar::actionForTag(int tag) const
{
    if (tag == 0)
        return nullptr;
    for (QAction *action : actions_m)
        if (action->property("pfTag").toInt() == tag)
            return action;
    for (QMenu *menu : menus_m)
        if (menu->property("pfTag").toInt() == tag)
            return menu->menuAction();
    return nullptr;
}

QAction *PFMenuBar::actionForCommand(const QByteArray &command) const
{
    for (QAction *action : actions_m)
        if (action->data().toByteArray() == command)
            return action;
    return nullptr;
}

QMenu *PFMenuBar::menuForTag(int tag) const
{
    for (QMenu *menu : menus_m)
        if (tag != 0 && menu->property("pfTag").toInt() == tag)
            return menu;
    return nullptr;
}

bool PFMenuBar::answersCommand(const QObject *target, const QByteArray &command)
{
    bool withSender = false;
    return methodIndex(target, command, &withSender) >= 0;
}

// Runs the method directly, so it has finished when this returns. The result says whether a method
// was found and called, not whether the command achieved anything.
bool PFMenuBar::invokeCommand(QObject *target, const QByteArray &command, QObject *sender)
{
    bool withSender = false;
    const int index = methodIndex(target, command, &withSender);
    if (index < 0)
        return false;
    const QMetaMethod method = target->metaObject()->method(index);
    if (withSender)
        return method.invoke(target, Qt::DirectConnection, Q_ARG(QObject *, sender));
    return method.invoke(target, Qt::DirectConnection);
}

// The order of the chain decides: the first object with the method gets the command, even if a
// later one has it too. The focus widget's key handling is considered only after the entire chain
// has been asked, so a copy method anywhere in the chain wins over it.
QObject *PFMenuBar::targetForCommand(const QByteArray &command) const
{
    const QList<QObject *> chain = targets_m->menuTargetChain();
    for (QObject *target : chain)
        if (answersCommand(target, command))
            return target;
    // A standard edit key goes to the focus widget, the chain's first.
    if (standardKeyOfCommand(command) != QKeySequence::UnknownKey && !chain.isEmpty()) {
        if (QWidget *focus = QApplication::focusWidget(); focus && chain.contains(focus))
            return focus;
    }
    return nullptr;
}

// Goes through the menu's present actions, including those a filler added. Separators, submenu
// titles and rows without a command have no data and keep the state they have.
void PFMenuBar::validateMenu(QMenu *menu)
{
    for (QAction *action : menu->actions()) {
        const QByteArray command = action->data().toByteArray();
        if (command.isEmpty())
            continue;
        QObject *target = targetForCommand(command);
        action->setEnabled(target && targets_m->validateMenuAction(action, target));
    }
}

// Covers the items built from the table, in all menus at once, because a shortcut can belong to a
// menu that has not been opened. Filled rows are left to validateMenu.
void PFMenuBar::validateAll()
{
    for (QAction *action : std::as_const(actions_m)) {
        const QByteArray command = action->data().toByteArray();
        QObject *target = targetForCommand(command);
        action->setEnabled(target && targets_m->validateMenuAction(action, target));
    }
}

// Returns true when a method was called or the key was delivered. It beeps when there is no target
// or validation refuses.
bool PFMenuBar::perform(QAction *action)
{
    if (!action)
        return false;
    const QByteArray command = action->data().toByteArray();
    QObject *target = targetForCommand(command);
    // Checked again although the action was enabled when triggered: the focus or the state may
    // have changed since the last validation, and callers can pass an action directly.
    if (!target || !targets_m->validateMenuAction(action, target)) {
        QApplication::beep();
        return false;
    }
    if (invokeCommand(target, command, action))
        return true;
    // Reached when the target has no such method, which is the case for a focus widget chosen for
    // its edit keys. For other commands the key is UnknownKey, the list of bindings is empty and
    // the result is false.
    const QKeySequence::StandardKey key = standardKeyOfCommand(command);
    const QList<QKeySequence> sequences = QKeySequence::keyBindings(key);
    if (auto *widget = qobject_cast<QWidget *>(target); widget && !sequences.isEmpty()) {
        // Only the platform's first binding is sent, for example Ctrl+C for copy where that comes
        // first.
        const QKeyCombination combination = sequences.first()[0];
        // Straight to the widget's own handler: through the application the
        // key would be matched as this item's shortcut again, and the item
        // would send it again, for ever.
        QObject *receiver = widget;
        // QWidget::event is protected, but QObject::event is public and virtual, so the call
        // through the base pointer still reaches the widget's own handler.
        QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
        receiver->event(&press);
        QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
        receiver->event(&release);
        return true;
    }
    return false;
}

bool PFMenuBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Sent to the focus widget first, then up its parents: once is enough.
        auto *widget = qobject_cast<QWidget *>(watched);
        // The filter sees events of the whole application, and each window's bar has its own. The
        // window test limits the work to the bar in whose window the key was pressed.
        if (widget && widget == QApplication::focusWidget() && widget->window() == window())
            validateAll();
    }
    // The event is passed on unconsumed, so the focus widget can still claim the key for itself
    // before shortcuts are matched.
    return QMenuBar::eventFilter(watched, event);
}

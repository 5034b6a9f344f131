// The document window on its own: the menu bar built from the table and its
// dispatch along the chain of targets, the split views, the drawer and the
// tabs. The document's own reactions are tested with a document.

#include "document/PFDocumentWindow.h"
#include "document/PFMenuTable.h"
#include "kit/strings/LocalizedStrings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>

namespace {

// Stands in for a document: answers a few commands and counts them.
class FakeDocument : public QObject
{
    Q_OBJECT

public:
    // Commands in order of arrival. Comparing it with a list of one therefore also shows that the
    // command came exactly once.
    QStringList performed;
    // Set by doToggleDrawer alone, so it says nothing about the sender of the other commands.
    QObject *lastSender = nullptr;

public slots:
    // Commands are given as bare names, and these slots answer both with a sender argument and,
    // like findNext, without one. They have to be slots of a Q_OBJECT class so that they can be
    // found by name at run time.
    void doToggleDrawer(QObject *sender)
    {
        performed << QStringLiteral("doToggleDrawer");
        lastSender = sender;
    }
    void findNext() { performed << QStringLiteral("findNext"); }
    void undoOverride(QObject *) { performed << QStringLiteral("undoOverride"); }
    // Also answered by the window's focus widget when it is a line edit.
    void selectAll() { performed << QStringLiteral("selectAll"); }
};

// The end of the chain of targets. It shares one command with the document and has one to itself,
// so a test can see it passed over as well as reached.
class FakeApplication : public QObject
{
    Q_OBJECT

public:
    // Stays empty as long as a target further up the chain takes the command.
    QStringList performed;

public slots:
    void orderFrontAboutPanel(QObject *) { performed << QStringLiteral("orderFrontAboutPanel"); }
    // The document answers this too, and comes first in the chain.
    void doToggleDrawer(QObject *) { performed << QStringLiteral("doToggleDrawer"); }
};

// Goes through the table in order and gives the title key, not the translated title, of the menu
// holding the first row with this tag.
QString menuTitleOfTag(int tag)
{
    for (const PFMenuSpec &menu : PFMenuTable::menus())
        for (const PFMenuItemSpec &item : menu.items)
            if (item.tag == tag)
                return QString::fromLatin1(menu.titleKey);
    // A tag found nowhere gives an empty string, which matches no menu name in the test below and
    // so fails there.
    return {};
}

} // namespace

TEST(PFMenuTable, TagsTheDocumentLooksUpSitInTheirMenus)
{
    struct Row
    {
        int tag;
        const char *menu;
    };
    // Plain numbers instead of the PFMenuTag names, so that renumbering a constant without its
    // menu row, or the row without the constant, does not go unnoticed here.
    const Row rows[] = {
        {10001, "FileMenu"},    {10002, "FileMenu"},    {10003, "EditMenu"},    {10004, "EditMenu"},
        {10005, "EditMenu"},    {10006, "EditMenu"},    {10007, "EditMenu"},    {10008, "EditMenu"},
        {10022, "EditMenu"},    {10009, "EditMenu"},    {10024, "EditMenu"},    {10019, "EntriesMenu"},
        {10020, "EntriesMenu"}, {10021, "EntriesMenu"}, {10010, "EntriesMenu"}, {10015, "EntriesMenu"},
        {10011, "EntriesMenu"}, {10012, "EntriesMenu"}, {10013, "EntriesMenu"}, {10014, "EntriesMenu"},
        {10023, "EntriesMenu"}, {10016, "ViewMenu"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.tag);
        EXPECT_EQ(menuTitleOfTag(row.tag), QString::fromLatin1(row.menu));
        // menuTitleOfTag stops at the first match and would not see a second one. Counting over
        // all menus does: each match adds 1, and the sum has to be exactly 1.
        int count = 0;
        for (const PFMenuSpec &menu : PFMenuTable::menus())
            for (const PFMenuItemSpec &item : menu.items)
                count += item.tag == row.tag;
        EXPECT_EQ(count, 1);
    }
    // The bookmarks menu is found by its tag.
    bool bookmarks = false;
    // Compares the tag of the menu itself, which is a separate field from the tags of its items
    // checked above.
    for (const PFMenuSpec &menu : PFMenuTable::menus())
        bookmarks |= menu.tag == 1212;
    EXPECT_TRUE(bookmarks);
}

TEST(PFMenuTable, EveryRowHasATextAndNoTwoRowsShareAShortcutOrACommand)
{
    // Both sets are filled across the whole table, so a clash between two different menus is found
    // as well as one within a menu.
    QSet<QString> shortcuts;
    QSet<QByteArray> commands;
    for (const PFMenuSpec &menu : PFMenuTable::menus()) {
        // A text equal to its key is taken as missing. A translation that happened to read like
        // its key would therefore fail too.
        EXPECT_NE(kit::localizedString(QString::fromLatin1(menu.titleKey)), QString::fromLatin1(menu.titleKey));
        for (const PFMenuItemSpec &item : menu.items) {
            // Other kinds of row, such as separators, have no text or command to check.
            if (item.kind != PFMenuItemSpec::Item && item.kind != PFMenuItemSpec::Submenu)
                continue;
            SCOPED_TRACE(item.titleKey);
            EXPECT_NE(kit::localizedString(QString::fromLatin1(item.titleKey)), QString::fromLatin1(item.titleKey));
            // A submenu row needs a title but no command of its own, so it leaves the loop here,
            // before the command is demanded.
            if (item.kind == PFMenuItemSpec::Submenu)
                continue;
            ASSERT_NE(item.command, nullptr);
            // The name is looked up as a QByteArray, so two rows clash when their text is the
            // same, even if the pointers differ.
            EXPECT_FALSE(commands.contains(item.command)) << item.command;
            commands.insert(item.command);
            QList<QKeySequence> keys;
            // A standard key comes before a written shortcut and may stand for several key
            // sequences on the platform at hand. All of them are checked, so the outcome can
            // depend on where the test runs. A row with neither keeps an empty list and skips the
            // loop below.
            if (item.standardKey != QKeySequence::UnknownKey)
                keys = QKeySequence::keyBindings(item.standardKey);
            else if (item.shortcut)
                keys = {QKeySequence(QString::fromLatin1(item.shortcut), QKeySequence::PortableText)};
            for (const QKeySequence &key : keys) {
                // The portable form gives a written shortcut and a standard key the same spelling
                // when they mean the same keys, so they meet in the set.
                const QString text = key.toString(QKeySequence::PortableText);
                EXPECT_FALSE(text.isEmpty());
                EXPECT_FALSE(shortcuts.contains(text)) << qPrintable(text);
                shortcuts.insert(text);
            }
        }
    }
}

TEST(PFDocumentWindow, EveryWindowHasTheWholeMenuBar)
{
    // Two windows live side by side, both built from the one static table, to show that they share
    // its contents but not the actions.
    PFDocumentWindow first;
    PFDocumentWindow second;
    for (PFDocumentWindow *window : {&first, &second}) {
        const QList<QAction *> top = window->menuBarTable()->actions();
        // Must hold before the loop, which uses the same index for the actions and for the table.
        ASSERT_EQ(top.size(), PFMenuTable::menus().size());
        for (qsizetype i = 0; i < top.size(); ++i)
            EXPECT_EQ(top.at(i)->text(),
                      kit::localizedString(QString::fromLatin1(PFMenuTable::menus().at(i).titleKey)));
        ASSERT_NE(window->menuActionForTag(10001), nullptr);
        EXPECT_EQ(window->menuActionForTag(10001)->text(), kit::localizedString(QStringLiteral("PrintMenuEditMode")));
        EXPECT_EQ(window->menuActionForTag(10001)->shortcut(), QKeySequence(QKeySequence::Print));
    }
    // Each window has its own items.
    EXPECT_NE(first.menuActionForTag(10016), second.menuActionForTag(10016));
}

// The chain as tested here: the focus widget, then the window and its document, with the
// application last. A command goes to one target and stops there.
TEST(PFDocumentWindow, MenuItemsGoToTheFirstTargetThatAnswersThem)
{
    FakeDocument document;
    FakeApplication application;
    // A static setting shared by all windows. It points to a local object, so the last line of the
    // test sets it back to null for the windows of later tests.
    PFDocumentWindow::setApplicationTarget(&application);
    PFDocumentWindow window;
    window.setDocument(&document);
    window.show();
    // Shortcuts and keyboard focus, used further down, need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PFMenuBar *bar = window.menuBarTable();

    // The document comes before the application.
    QAction *drawer = bar->actionForCommand("doToggleDrawer");
    ASSERT_NE(drawer, nullptr);
    bar->validateAll();
    EXPECT_TRUE(drawer->isEnabled());
    drawer->trigger();
    EXPECT_EQ(document.performed, QStringList{QStringLiteral("doToggleDrawer")});
    // The target gets the menu action itself as sender, so a document can tell which item was
    // used.
    EXPECT_EQ(document.lastSender, drawer);
    EXPECT_TRUE(application.performed.isEmpty());

    // What only the application answers reaches it.
    bar->actionForCommand("orderFrontAboutPanel")->trigger();
    // The document has no such slot, so the command passes it by. The list holds just this one
    // entry, since doToggleDrawer never got this far.
    EXPECT_EQ(application.performed, QStringList{QStringLiteral("orderFrontAboutPanel")});

    // The window answers its own commands; nobody answers "stripColor".
    bar->validateAll();
    // Neither fake object has this command, so it is enabled only because the window takes part in
    // the chain itself.
    EXPECT_TRUE(bar->actionForCommand("performMiniaturize")->isEnabled());
    EXPECT_FALSE(bar->actionForCommand("stripColor")->isEnabled());

    // A shortcut reaches the document as the menu item would.
    document.performed.clear();
    window.activateWindow();
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    // A list of one also shows that the key press did not fire the command twice.
    EXPECT_EQ(document.performed, QStringList{QStringLiteral("doToggleDrawer")});

    // The focus widget comes first: Select All in the address field selects
    // its text, not the document's.
    document.performed.clear();
    window.addURLField->setText(QStringLiteral("example.org"));
    window.addURLField->setFocus();
    QApplication::processEvents();
    // Without the focus in the field the command would go on to the document, and the checks below
    // would test something else.
    ASSERT_EQ(QApplication::focusWidget(), window.addURLField);
    bar->actionForCommand("selectAll")->trigger();
    // The document answers selectAll too, so its empty list shows that the field took the command
    // and the chain ended there.
    EXPECT_TRUE(document.performed.isEmpty());
    EXPECT_EQ(window.addURLField->selectedText(), QStringLiteral("example.org"));
    PFDocumentWindow::setApplicationTarget(nullptr);
}

TEST(PFDocumentWindow, TheDocumentsValidationDisablesItemsAndTheirShortcuts)
{
    FakeDocument document;
    PFDocumentWindow window;
    window.setDocument(&document);
    bool allowFindNext = false;
    // Refuses only the find-next item, and only while the flag is false. The flag is captured by
    // reference, so the test can change the verdict later without installing a new validator. An
    // action without a "pfTag" property reads as 0 and is allowed.
    window.setMenuValidator([&](QAction *action) {
        return action->property("pfTag").toInt() != PFMenuTag::FindNext || allowFindNext;
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // Puts the keyboard in the document view, so that the key presses do not land in a text field,
    // which has key bindings of its own.
    window.theDocumentView->setFocus();
    QApplication::processEvents();

    // The state of the moment counts, not that of the menu's last opening.
    QAction *findNext = window.menuActionForTag(PFMenuTag::FindNext);
    window.menuBarTable()->validateAll();
    EXPECT_FALSE(findNext->isEnabled());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("g"), Qt::ControlModifier);
    EXPECT_TRUE(document.performed.isEmpty());
    // validateAll is deliberately not called again: the action is still disabled from before, and
    // the key press has to ask the validator afresh for findNext to arrive.
    allowFindNext = true;
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("g"), Qt::ControlModifier);
    EXPECT_EQ(document.performed, QStringList{QStringLiteral("findNext")});
}

TEST(PFDocumentWindow, TabsAndDrawerTabsAreFoundByIdentifier)
{
    PFDocumentWindow window;
    QStringList selected;
    // Connected after the window is built, so selections made during construction are not in the
    // list.
    QObject::connect(&window, &PFDocumentWindow::tabSelected, [&](const QString &id) { selected << id; });
    EXPECT_EQ(window.tabIdentifierAt(0), QStringLiteral("browser"));
    EXPECT_EQ(window.tabIdentifierAt(1), QStringLiteral("editor"));
    EXPECT_EQ(window.indexOfTabWithIdentifier(QStringLiteral("nothing")), -1);
    window.selectTabWithIdentifier(QStringLiteral("editor"));
    // An unknown identifier leaves the selection alone and sends no signal, which is why selected
    // holds just one name below.
    window.selectTabWithIdentifier(QStringLiteral("nothing"));
    EXPECT_EQ(window.selectedTabIdentifier(), QStringLiteral("editor"));
    EXPECT_EQ(selected, QStringList{QStringLiteral("editor")});

    QStringList drawerSelected;
    QObject::connect(&window, &PFDocumentWindow::drawerTabSelected,
                     [&](const QString &id) { drawerSelected << id; });
    EXPECT_EQ(window.drawerTabIdentifierAt(0), QStringLiteral("thumb"));
    EXPECT_EQ(window.drawerTabIdentifierAt(1), QStringLiteral("search"));
    // The segmented control selects the drawer tab and says so.
    window.drawerModeControl->setCurrentIndex(1);
    // Index 1 of the control and drawer tab 1 must belong together; both stand for "search".
    EXPECT_EQ(window.selectedDrawerTabIdentifier(), QStringLiteral("search"));
    EXPECT_EQ(drawerSelected, QStringList{QStringLiteral("search")});
    // Selecting by code moves the control along, silently.
    window.selectDrawerTabWithIdentifier(QStringLiteral("thumb"));
    EXPECT_EQ(window.drawerModeControl->currentIndex(), 0);
    // Still the one entry from the click on the control. A second one would mean that selecting by
    // code also sent the signal, and listeners that select in reply could then set each other off.
    EXPECT_EQ(drawerSelected, QStringList{QStringLiteral("search")});
}

// For each widget two things must change: the window's pointer, which the document uses, and the
// place in the widget tree. Being a descendant of the window also means that it is deleted with
// the window, so the test frees nothing.
TEST(PFDocumentWindow, HandedOverWidgetsReplaceThePlaceholders)
{
    PFDocumentWindow window;
    auto *view = new QGraphicsView;
    window.setDocumentView(view);
    EXPECT_EQ(window.theDocumentView, view);
    EXPECT_TRUE(window.layoutPane->isAncestorOf(view));
    auto *table = new QTableView;
    window.setEntriesTable(table);
    EXPECT_EQ(window.theEntriesTable, table);
    // The entries table sits in pane 0 of the split view, above the layout pane; the height tests
    // below rely on that order.
    EXPECT_TRUE(window.theSplitView->widget(0)->isAncestorOf(table));
    auto *browser = new QWidget;
    window.setBrowserView(browser);
    EXPECT_EQ(window.browserView, browser);
    EXPECT_TRUE(window.browserTab->isAncestorOf(browser));
}

TEST(PFDrawerSplitView, SuppressingTheSecondViewGivesTheFirstAllTheRoom)
{
    PFDrawerSplitView split;
    auto *first = new QWidget;
    auto *second = new QWidget;
    // addWidget makes the split view the parent, so both widgets are deleted with it.
    split.addWidget(first);
    split.addWidget(second);
    split.resize(200, 400);
    split.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
    // The two sizes and the handle together make up the full height of 400, so the split view has
    // nothing left to share out.
    split.setSizes({200, 200 - split.handleWidth()});
    EXPECT_GT(split.dividerThickness(), 0);

    split.setSuppressSecondView(true);
    EXPECT_EQ(split.dividerThickness(), 0);
    EXPECT_EQ(split.sizes().at(1), 0);
    // All 400, not 400 less the handle: the divider has to give up its thickness as well as the
    // second view its height.
    EXPECT_EQ(first->height(), 400);
    // Still after a resize: the second view stays out of sight.
    split.resize(200, 500);
    // The new sizes are given out while events are processed, so this must come before the heights
    // are read.
    QApplication::processEvents();
    EXPECT_EQ(first->height(), 500);
    EXPECT_EQ(split.sizes().at(1), 0);
}

TEST(PFDocumentSplitView, WindowHeightGoesToTheLayoutPaneAndItsFixedPartsStay)
{
    PFDocumentWindow window;
    window.resize(900, 700);
    window.selectTabWithIdentifier(QStringLiteral("editor"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Asks for 150 above and leaves the layout pane the rest, less the handle between them.
    window.theSplitView->setSizes({150, window.theSplitView->height() - 150 - window.theSplitView->handleWidth()});
    QApplication::processEvents();
    // Read back instead of assuming 150, because minimum sizes may have changed what was asked
    // for.
    const int upper = window.theSplitView->sizes().at(0);
    const int fixed = window.layoutPaneFixedHeight();
    // With no fixed height the two limits tested at the end would hold trivially.
    ASSERT_GT(fixed, 0);

    struct Row
    {
        int windowHeight;
        int windowWidth;
    };
    // Taller, shorter, wider: only the layout pane's height changes, and
    // both panes take the whole width.
    for (const Row &row : {Row{900, 900}, Row{600, 900}, Row{600, 1200}}) {
        // The rows build on each other: the second shrinks the window the first has enlarged, and
        // the third changes only the width.
        SCOPED_TRACE(row.windowHeight);
        window.resize(row.windowWidth, row.windowHeight);
        QApplication::processEvents();
        const QList<int> sizes = window.theSplitView->sizes();
        EXPECT_EQ(sizes.at(0), upper);
        // Both panes and the handle must fill the split view exactly, without gap or overlap.
        EXPECT_EQ(sizes.at(0) + sizes.at(1) + window.theSplitView->handleWidth(), window.theSplitView->height());
        EXPECT_EQ(window.theEntriesTable->parentWidget()->width(), window.theSplitView->width());
        EXPECT_EQ(window.layoutPane->width(), window.theSplitView->width());
    }

    // So short that the layout pane would lose its fixed parts: the entries
    // table gives way and the layout pane keeps exactly them.
    const int splitHeight = upper + fixed / 2 + window.theSplitView->handleWidth();
    // Whatever part of the window's height is not the split view, such as the bars around it.
    // Measured before the resize, so that the window height giving the wanted split height can be
    // worked out.
    const int chrome = window.height() - window.theSplitView->height();
    window.resize(900, chrome + splitHeight);
    QApplication::processEvents();
    const QList<int> sizes = window.theSplitView->sizes();
    EXPECT_EQ(sizes.at(1), fixed);
    EXPECT_EQ(sizes.at(0), window.theSplitView->height() - fixed - window.theSplitView->handleWidth());

    // The divider dragged down stops where only the fixed parts are left.
    window.resize(900, 700);
    QApplication::processEvents();
    const int height = window.theSplitView->height();
    // Asks for nothing at all for the layout pane, the furthest the divider can be dragged down;
    // the window must hold it at the fixed height.
    window.theSplitView->setSizes({height, 0});
    QApplication::processEvents();
    EXPECT_EQ(window.theSplitView->sizes().at(1), fixed);
}

#include "PFDocumentWindowTest.moc"

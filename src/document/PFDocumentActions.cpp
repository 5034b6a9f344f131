// PFDocument: the commands of the window that act on the document as a
// whole. Entry look-ups, scrolling, the insertion point at an entry's top,
// deleting the selected entries, the drawer, the address field and the DOM
// inspector; the commands that exist in both tabs, sent to the browser or to
// the entries and the layout by the tab shown; addresses in menus; the links
// inspector's pages. Undo, redo and the view settings are in
// PFDocumentViewOptions.cpp.

#include "document/PFDocument.h"

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "document/PFLinksInspector.h"
#include "document/PFMenuTable.h"
#include "document/PFToolbarController.h"
#include "dom/inspector/DOMInspector.h"
#include "kit/notify/NotificationCenter.h"
#include "kit/strings/LocalizedStrings.h"
#include "kit/undo/UndoManager.h"
#include "layout/elements/MQParentView.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/MQRulerView.h"
#include "layout/text/PFTextElement.h"
#include "page/capture/MQHTMLObject.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

// Look-ups ------------------------------------------------------------------------

bool PFDocument::existsInEntries(const QString &url) const
{
    // An entry's captured page may have an empty address of its own, so an empty question is
    // answered here and never matches one.
    if (url.isEmpty())
        return false;
    for (const PFEntryRef &entry : mEntries)
        if (entry->HTMLObject() && entry->HTMLObject()->URLString() == url)
            return true;
    return false;
}

// Compares pointers, not addresses, so two captures of the same address are told apart. Null is
// turned away first, because an entry without a page holds a null object and would otherwise be
// found.
int PFDocument::indexOfHTMLObject(const MQHTMLObject *html) const
{
    if (!html)
        return PFLayout::NotFound_k;
    for (qsizetype i = 0; i < mEntries.size(); ++i)
        if (mEntries.at(i)->HTMLObject().get() == html)
            return int(i);
    return PFLayout::NotFound_k;
}

// Finds an entry by the address of its page together with the page's creation date, since one
// address can be captured many times. Only entries of source type 1 are looked at, and the first
// match in document order is returned. The address is compared as a plain string, so two spellings
// of one address differ.
int PFDocument::indexOfEntryWithURLString(const QString &url, const QDateTime &date) const
{
    for (qsizetype i = 0; i < mEntries.size(); ++i) {
        const PFEntryRef &entry = mEntries.at(i);
        const std::shared_ptr<MQHTMLObject> &html = entry->HTMLObject();
        if (entry->sourceType() == 1 && html && html->URLString() == url && html->creationDate() == date)
            return int(i);
    }
    return PFLayout::NotFound_k;
}

// The way from an entry to the browser's page for it. The pair of address and creation date is the
// key here too, and source types other than 1 have no page to look for. The browser is asked on
// each call; nothing is remembered in the entry.
std::shared_ptr<PFBrowserPageInterface> PFDocument::pageForEntry(const PFEntry *entry) const
{
    if (!entry || entry->sourceType() != 1 || !mBrowser)
        return nullptr;
    return mBrowser->pageWithURL(QUrl(entry->address()), entry->objectCreationDate());
}

bool PFDocument::hasBrowserPageCounterpart(const PFEntry *entry) const
{
    return pageForEntry(entry) != nullptr;
}

// Scrolling -----------------------------------------------------------------------

void PFDocument::scrollEntriesTableToFirstSelectedEntry()
{
    // Follows the first item of the selection list; with nothing selected the table stays where it
    // is.
    const QList<int> indices = selectedEntryIndices();
    if (!indices.isEmpty())
        scrollEntriesTableToEntryIndex(indices.first());
}

void PFDocument::scrollEntriesTableToEntryIndex(int index)
{
    if (index < 0 || index >= mEntries.size() || !mWindow || !mWindow->theEntriesTable)
        return;
    QTableView *table = mWindow->theEntriesTable;
    // The row is checked against the model as well as against mEntries, because the table's rows
    // and the document's entries are two separate lists, and a row the model lacks has no valid
    // index to scroll to.
    if (QAbstractItemModel *model = table->model(); model && index < model->rowCount())
        table->scrollTo(model->index(index, 0));
}

// Puts the caret before the first character of an entry's first active text element. A null entry
// means the first one that has a place in the layout. The method gives up quietly when there is no
// such entry, no body table or no active text.
void PFDocument::moveInsertionPointToTopOfEntry(PFEntry *entry)
{
    if (!entry) {
        for (const PFEntryRef &candidate : std::as_const(mEntries)) {
            if (indexInLayoutOfEntry(candidate.get()) != PFLayout::NotFound_k) {
                entry = candidate.get();
                break;
            }
        }
        if (!entry)
            return;
    }
    const std::shared_ptr<PFRootTable> &table = entry->bodyRootTable();
    if (!table)
        return;
    PFTextElement *element = table->firstActiveTextElement_p();
    if (!element)
        return;
    // A text view drawn as a lightweight child becomes a real one first, so
    // that it can take the keyboard.
    if (!MQParentView::isInWindow(element)) {
        if (MQParentView *parent = element->parentView())
            parent->promoteToSubviewFromChild(element);
    }
    // The view takes the focus before the element does: key presses reach the scene of a
    // QGraphicsView only while the view itself has the focus.
    if (QGraphicsView *view = docView())
        view->setFocus(Qt::OtherFocusReason);
    element->setFocus(Qt::OtherFocusReason);
    // An empty range at 0 is a caret at the very start with nothing selected.
    element->setSelectedRange(kit::Range(0, 0));
}

// Deleting ------------------------------------------------------------------------

void PFDocument::deleteSelectedEntries()
{
    // With nothing selected the table still takes the keyboard and the selection is still cleared,
    // but no undo is registered and the layout is left alone. The selection is copied here, before
    // any row goes, because both the undo and the loop below need the original indices.
    entriesTableBecomeFirstResponder();
    const QList<int> selection = selectedEntryIndices();
    if (!selection.isEmpty()) {
        if (mUndoManager) {
            mUndoManager->setActionName(kit::localizedString(selection.size() == 1 ? QStringLiteral("DeleteEntry")
                                                                                   : QStringLiteral("DeleteEntries")));
            // Registered first, so undone last: the restored rows end up
            // selected again.
            QPointer<PFDocument> self(this);
            // The indices are captured by value, as the table's own selection will have changed by
            // the time the undo runs. The QPointer turns the step into nothing if the document is
            // gone by then.
            mUndoManager->registerUndo(this, [self, selection] {
                if (self)
                    self->setSelectedEntryIndices(selection);
            });
        }
        // From the last index to the first, so that the others stay valid.
        for (auto it = selection.crbegin(); it != selection.crend(); ++it) {
            // With 1, 3 and 4 selected, entry 4 goes first, then 3, then 1; removing 1 first would
            // move entry 3 to index 2. This relies on the selection being in ascending order. An
            // index outside the list is passed over.
            if (*it >= 0 && *it < mEntries.size())
                removeEntry(mEntries.at(*it).get(), false);
        }
        // Layout and thumbnails are brought up to date here, once after the loop, when all the
        // chosen entries have been handled.
        mLayout->relayOutRootTablesNeedingDisplay();
        layoutThumbnails();
    }
    setSelectedEntryIndices({});
}

// Drawer --------------------------------------------------------------------------

QString PFDocument::globalDrawerNotificationName()
{
    return QStringLiteral("PFGlobalDrawerNotification");
}

// A browser can exist without a view. Callers that want to switch to the browser tab ask this,
// while those that only want a page loaded test mBrowser.
bool PFDocument::hasBrowserView() const
{
    return mBrowser && mBrowser->browserView();
}

bool PFDocument::drawerVisible() const
{
    return mWindow && mWindow->isDrawerVisible();
}

void PFDocument::doToggleDrawer(QObject *sender)
{
    Q_UNUSED(sender);
    if (!mWindow)
        return;
    // Read before the drawer moves, because the icon and the new state both follow from it. A
    // closed drawer gives true here, so the button gets the Drawer_close icon and the drawer
    // opens.
    const bool opening = !drawerVisible();
    // The toolbar's drawer button shows what it will do next.
    for (QAction *action : mWindow->theToolbar->actions()) {
        auto *item = qobject_cast<PFToolbarItem *>(action);
        if (item && item->itemIdentifier() == QLatin1String("DrawerToggle"))
            action->setIcon(PFDocumentWindow::imageNamed(opening ? QStringLiteral("Drawer_close")
                                                                 : QStringLiteral("Drawer_open")));
    }
    mWindow->setDrawerVisible(opening);
    // Comes after the drawer has changed, so that the thumbnails are told about the new state and
    // not the old one.
    thumbnailsVisibilityChanged();
}

void PFDocument::toolbarToggleDrawer(QObject *sender)
{
    // queryKeyboardModifiers asks for the keys held at this moment, where keyboardModifiers would
    // give those of the last event received.
    toolbarToggleDrawerWithModifiers(QGuiApplication::queryKeyboardModifiers(), sender);
}

void PFDocument::toolbarToggleDrawerWithModifiers(Qt::KeyboardModifiers modifiers, QObject *sender)
{
    // Only the wanted state is posted, the opposite of this window's drawer, and the method then
    // returns without toggling anything itself. Toggling here as well would turn this drawer back
    // when the notification arrives.
    if (modifiers & Qt::AltModifier) {
        // Every document window follows: all drawers open, or all close.
        kit::NotificationCenter::defaultCenter().postNotification(
            globalDrawerNotificationName(), nullptr, {{QStringLiteral("open"), !drawerVisible()}});
        return;
    }
    doToggleDrawer(sender);
}

// Carries a wanted state, not a toggle, so a drawer already in that state is left alone. With two
// drawers open and one closed, "open" moves only the closed one.
void PFDocument::globalDrawerNotification(bool open)
{
    if (drawerVisible() != open)
        doToggleDrawer(nullptr);
}

// Addresses -----------------------------------------------------------------------

void PFDocument::doBrowseURLString(const QString &url)
{
    if (mWindow) {
        mWindow->raise();
        mWindow->activateWindow();
    }
    // A browser without a view of its own makes the page an entry, seen in
    // the editor.
    if (!hasBrowserView())
        editorActivate(this);
    else if (!browserTabActive())
        browserActivate(this);
    // The tab is chosen before the load starts. The null second argument means that no entry waits
    // for the page; toolbarDoAddURL passes its new entry in that place.
    if (mBrowser)
        mBrowser->addURLForLoading(url, nullptr);
}

void PFDocument::openLocation(QObject *sender)
{
    Q_UNUSED(sender);
    if (!mWindow)
        return;
    QToolBar *toolbar = mWindow->theToolbar;
    // isHidden is true only for a toolbar that was itself hidden, while isVisible would also be
    // false for a shown toolbar in a window not on the screen. The flag set here makes
    // toolbarDoAddURL hide the toolbar again once an address is accepted.
    if (toolbar->isHidden()) {
        toolbar->show();
        mHideToolbarAfterURLAcceptance = true;
    } else {
        // Cleared as well as set, so that an earlier request that was never completed can't hide a
        // toolbar shown since then.
        mHideToolbarAfterURLAcceptance = false;
    }
    mWindow->raise();
    mWindow->activateWindow();
    mWindow->addURLField->setFocus(Qt::ShortcutFocusReason);
    // The old address is selected whole, so that typing replaces it.
    mWindow->addURLField->selectAll();
}

void PFDocument::toolbarDoAddURL(QObject *sender)
{
    Q_UNUSED(sender);
    if (!mWindow)
        return;
    PFAddressField *field = mWindow->addURLField;
    const QString text = field->text().trimmed();
    // Blank text is not an accepted address: the return comes before the toolbar is hidden, so a
    // toolbar shown by openLocation stays for another try.
    if (text.isEmpty())
        return;
    if (browserTabActive()) {
        doBrowseURLString(text);
    } else {
        // A new last entry that waits for its page; the field shows the
        // address as the entry put it.
        entriesTableBecomeFirstResponder();
        if (const PFEntryRef entry = createEntryFromURL(text)) {
            // The entry is put in the document before its load is asked for, so that it already
            // has its place when the page comes. If no entry could be made from the text, the
            // field keeps what was typed.
            insertEntry(entry, nullptr);
            entryNeedsDisplay(entry.get());
            if (mBrowser)
                mBrowser->addURLForLoading(entry->address(), entry.get());
            field->setText(entry->address());
        }
    }
    // The flag serves one address only, in either tab; it is cleared before the toolbar goes.
    if (mHideToolbarAfterURLAcceptance) {
        mHideToolbarAfterURLAcceptance = false;
        mWindow->theToolbar->hide();
    }
}

// Inspectors ----------------------------------------------------------------------

void PFDocument::showDOMInspector(QObject *sender)
{
    Q_UNUSED(sender);
    // Without a selection all entries are considered. Those without a page, with a page not known
    // to be HTML, or without a parser are passed over.
    QList<PFEntryRef> entries = selectedEntries();
    if (entries.isEmpty())
        entries = mEntries;
    for (const PFEntryRef &entry : std::as_const(entries)) {
        const std::shared_ptr<MQHTMLObject> &html = entry->HTMLObject();
        if (!html || html->isHTML() != EIsHTML::Yes)
            continue;
        HTMLParser *parser = html->htmlParser();
        if (!parser)
            continue;
        // The shared pointer built below uses the aliasing constructor: it points at the parser
        // but counts as an owner of the page, so the parser is never deleted through it.
        DOMInspector *inspector = DOMInspector::inspector();
        // The inspector keeps the page (and so its parser) alive while it
        // shows it.
        inspector->setHTMLParser(std::shared_ptr<HTMLParser>(html, parser));
        inspector->setUpAndReveal();
    }
}

// Commands of both tabs -----------------------------------------------------------

void PFDocument::doDeleteItems(QObject *sender)
{
    Q_UNUSED(sender);
    // The return stands outside the test of mBrowser, so a delete given in the browser tab can't
    // fall through to the selected entries when there is no browser. The stop and reload commands
    // follow the same pattern.
    if (browserTabActive()) {
        if (mBrowser)
            mBrowser->deleteSelectedHistory();
        return;
    }
    deleteSelectedEntries();
}

void PFDocument::doStopLoading(QObject *sender)
{
    Q_UNUSED(sender);
    if (browserTabActive()) {
        if (mBrowser)
            mBrowser->stopLoading();
        return;
    }
    stopSelectedEntriesLoading();
}

void PFDocument::doReloadItems(QObject *sender)
{
    Q_UNUSED(sender);
    doReloadItemsWithModifiers(QGuiApplication::queryKeyboardModifiers());
}

void PFDocument::doReloadItemsWithModifiers(Qt::KeyboardModifiers modifiers)
{
    // Modifiers matter only for the entries; in the browser tab Alt makes no difference.
    if (browserTabActive()) {
        if (mBrowser)
            mBrowser->reload();
        return;
    }
    if (modifiers & Qt::AltModifier) {
        // No question: the selected entries reload now, and what could be
        // undone no longer matches them.
        doReloadEntriesWithIndices(selectedEntryIndices());
        clearAllUndos();
        return;
    }
    askShouldReloadSelectedEntries();
}

QString PFDocument::entryNameFromSelectedText(const QString &text)
{
    // "  A title\nsplit   over lines " names "A title split over lines".
    QString name = text.trimmed();
    // Line ends become spaces before the runs are closed up, so blanks around a line end shrink
    // with it. Each pass shortens a run by about half, which is why it loops: five spaces become
    // three, then two, then one. Tabs inside the text are kept.
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    while (name.contains(QLatin1String("  ")))
        name.replace(QLatin1String("  "), QLatin1String(" "));
    return name;
}

void PFDocument::doRenameAsSelectedText(QObject *sender)
{
    Q_UNUSED(sender);
    if (browserTabActive()) {
        if (mBrowser)
            mBrowser->renameCurrentPageAsSelectedText();
        return;
    }
    // Only the first selected entry takes the name, however many are selected. A text selection of
    // nothing but blanks gives an empty name and leaves the entry as it was.
    const QList<PFEntryRef> entries = selectedEntries();
    if (entries.isEmpty())
        return;
    const QString name = entryNameFromSelectedText(textSelectionState().plainTextSelection);
    if (name.isEmpty())
        return;
    renameEntry(entries.first().get(), name);
}

void PFDocument::doMarkAsReadOrUnread(QObject *sender)
{
    Q_UNUSED(sender);
    // Has no counterpart for entries, so outside the browser tab the command does nothing.
    if (browserTabActive() && mBrowser)
        mBrowser->markSelectedPagesAsReadOrUnread();
}

void PFDocument::doMarkCurrentPageForSnapBack(QObject *sender)
{
    Q_UNUSED(sender);
    if (browserTabActive() && mBrowser)
        mBrowser->doMarkCurrentPageForSnapBack();
}

void PFDocument::doSnapBack(QObject *sender)
{
    Q_UNUSED(sender);
    // Noted before the browser acts, so that the test below is about the tab the command was given
    // in, even if snapping back changes the tab.
    const bool editor = !browserTabActive();
    if (mBrowser)
        mBrowser->doSnapBack();
    // From the editor, the page snapped back to is seen in the browser.
    if (editor && hasBrowserView())
        browserActivate(this);
}

void PFDocument::beginEditingBrowserContents(QObject *sender)
{
    Q_UNUSED(sender);
    if (mBrowser)
        mBrowser->beginEditingBrowserContents();
}

void PFDocument::targetInternetSearchField(QObject *sender)
{
    Q_UNUSED(sender);
    if (mWindow) {
        mWindow->raise();
        mWindow->activateWindow();
    }
    // The tab comes to the front before the field is asked to take the focus, since a field on a
    // hidden tab can't receive typing.
    if (hasBrowserView() && !browserTabActive())
        browserActivate(nullptr);
    if (mBrowser)
        mBrowser->focusInternetSearchField();
}

void PFDocument::browserUnreadSelectionChanged()
{
    // Only the current document may word the menu item. The text names what the command will do:
    // with something unviewed selected it offers to mark as read, otherwise as unread.
    if (!mIsCurrentDocument || !mWindow || !mBrowser)
        return;
    QAction *item = mWindow->menuActionForTag(PFMenuTag::MarkAsReadUnread);
    if (!item)
        return;
    item->setText(kit::localizedString(mBrowser->hasSomethingUnviewedSelected() ? QStringLiteral("EntriesMarkAsRead")
                                                                                 : QStringLiteral("EntriesMarkAsUnread")));
}

// Addresses in menus --------------------------------------------------------------

bool PFDocument::isBrowsableAddress(const QString &address)
{
    // Accepts just the addresses that the link rules send to the browser. Both menu commands below
    // go through this test before anything is loaded.
    return !address.isEmpty() && dispositionOfLink(QUrl(address)) == LinkToBrowser;
}

namespace {

// Names of dynamic properties on the menu actions: which command an item stands for, and the
// object it represents, here an address. Whoever fills the menus must use the same spelling, or
// the look-ups below find nothing.
const char kMenuCommandProperty[] = "pfCommand";
const char kRepresentedObjectProperty[] = "pfRepresentedObject";

QMenu *menuOfItem(const QAction *item)
{
    if (!item)
        return nullptr;
    for (QObject *object : item->associatedObjects()) {
        // The menu an item opens has that item as its menuAction; skipping it leaves the menu the
        // item sits in.
        if (auto *menu = qobject_cast<QMenu *>(object); menu && menu->menuAction() != item)
            return menu;
    }
    return qobject_cast<QMenu *>(item->parent());
}

// Gathers addresses in menu order, with those of a folder standing at the folder's place. The top
// menu has depth 0, so at most 33 levels are read.
void collectURLs(const QMenu *menu, QStringList *urls, int depth)
{
    // Folders of bookmarks nest; a menu inside itself would not end.
    if (!menu || depth > 32)
        return;
    for (const QAction *action : menu->actions()) {
        if (QMenu *submenu = action->menu()) {
            if (!submenu->actions().isEmpty())
                collectURLs(submenu, urls, depth + 1);
            continue;
        }
        // Only a string with a colon, the mark of a scheme, is taken as an address. Separators and
        // plain commands in the same menu drop out here.
        const QVariant represented = action->property(kRepresentedObjectProperty);
        if (represented.typeId() == QMetaType::QString && represented.toString().contains(QLatin1Char(':')))
            urls->append(represented.toString());
    }
}

} // namespace

// The item's own address is part of the result, as the whole menu is read. An item that belongs to
// no menu gives an empty list.
QStringList PFDocument::allURLsInSiblingMenuItems(const QAction *item)
{
    QStringList urls;
    collectURLs(menuOfItem(item), &urls, 0);
    return urls;
}

void PFDocument::goToURLInMenuItem(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    // The property is checked, not just the sender's class, so that an action made for another
    // command is never read as an address.
    if (!item || item->property(kMenuCommandProperty).toByteArray() != "goToURLInMenuItem")
        return;
    const QVariant represented = item->property(kRepresentedObjectProperty);
    if (represented.typeId() != QMetaType::QString)
        return;
    const QString url = represented.toString();
    // A bookmark's "javascript:" would run in the page the browser shows.
    if (!isBrowsableAddress(url)) {
        QApplication::beep();
        return;
    }
    doBrowseURLString(url);
}

void PFDocument::gotoAllURLsInSubMenus(QObject *sender)
{
    QStringList urls = allURLsInSiblingMenuItems(qobject_cast<QAction *>(sender));
    urls.removeDuplicates();
    QStringList browsable;
    for (const QString &url : std::as_const(urls)) {
        if (isBrowsableAddress(url))
            browsable.append(url);
    }
    // Repeats were taken out before this comparison, so the beep means a refused address and not a
    // double one. Five addresses with one repeated and one "javascript:" leave four unique and
    // three browsable: it beeps, and the three are captured.
    if (browsable.size() != urls.size())
        QApplication::beep();
    if (browsable.isEmpty())
        return;
    // A single address is opened in view, as if picked by itself; several are captured in the
    // background without changing the tab.
    if (browsable.size() == 1) {
        doBrowseURLString(browsable.first());
        return;
    }
    if (mBrowser)
        mBrowser->backgroundCaptureURLStringArray(browsable, nullptr);
}

// Links inspector -----------------------------------------------------------------

void PFDocument::putEntriesInLinksViewForced(bool forced)
{
    // The links source is shared by all documents and has one owner at a time. Without force a
    // document fills it only when it has no owner or is already owned by this one; with force it
    // takes it over.
    PFLinksSource *source = PFLinksSource::sharedSource();
    if (!source)
        return;
    if (!forced && source->owner() && source->owner() != this)
        return;
    // Entries without a page are left out, so a position in this list is not an entry index.
    // setLinksViewIndexToSelection does the conversion and must skip the same entries.
    QList<std::shared_ptr<MQHTMLObject>> pages;
    for (const PFEntryRef &entry : std::as_const(mEntries)) {
        if (entry->HTMLObject())
            pages.append(entry->HTMLObject());
    }
    source->setOwner(this);
    source->setHTMLObjectArray(pages);
    // The document hands out no suggestions.
    source->setSuggestionsArray({});
}

void PFDocument::setLinksViewIndexToSelection()
{
    PFLinksSource *source = PFLinksSource::sharedSource();
    if (!source || source->owner() != this)
        return;
    const QList<int> selection = selectedEntryIndices();
    // Stays NotFound when nothing or more than one entry is selected, or when the selected entry
    // has no page.
    int index = PFLinksSource::NotFound;
    if (selection.size() == 1 && selection.first() >= 0 && selection.first() < mEntries.size()
        && mEntries.at(selection.first())->HTMLObject()) {
        index = 0;
        // Counts the pages before the selected entry. With four entries of which the second has no
        // page, selecting the last (index 3) gives 2.
        for (int i = 0; i < selection.first(); ++i) {
            if (mEntries.at(i)->HTMLObject())
                ++index;
        }
    }
    source->setCurrentIndex(index);
}

// The pages go in first, because the index refers to a position among them. When another document
// owns the source, both steps leave it alone.
void PFDocument::refreshLinksView()
{
    putEntriesInLinksViewForced(false);
    setLinksViewIndexToSelection();
}

void PFDocument::showLinksInspector(QObject *sender)
{
    if (PFLinksSource *source = PFLinksSource::sharedSource())
        source->becomeVisible(sender);
}

void PFDocument::toggleLinksInspector(QObject *sender)
{
    Q_UNUSED(sender);
    if (PFLinksController *controller = PFLinksController::sharedController())
        controller->togglePanel();
}

// The document window's toolbar: the items the document makes (each once per
// document), the default and allowed sets, what each item does and when it
// is enabled, and its customisation, saved as "pf_toolbar".

#include "document/PFDocument.h"

#include <QHash>
#include <QPointer>
#include <QToolBar>

#include <optional>

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocumentImages.h"
#include "document/PFDocumentWindow.h"
#include "document/PFMenuTable.h"
#include "document/PFToolbarController.h"
#include "kit/strings/LocalizedStrings.h"

namespace {

QString text(const QString &key)
{
    return kit::localizedString(key);
}

// One row of the items table: identifier, the label, palette label and
// tooltip keys, the command sent to the document and the image.
struct ItemSpec {
    const char *identifier;
    const char *label;
    const char *paletteLabel;
    const char *toolTip;
    // Null for an item that sends no command itself; such an item is also not tested for an
    // answering command when validated.
    const char *command;
    // Null leaves the item without an icon.
    const char *image;
};

// Holds keys, not translated text: the strings are looked up when an item is made. The order of
// the rows does not matter, as they are found by identifier.
const ItemSpec kItems[] = {
    {"ModeSwitch", "ModeSwitchLabel", "ModeSwitchPaletteLabel", "ModeSwitchToolTip", nullptr, nullptr},
    {"EditorAddOrGoToURL", "AddURLLabel", "AddURLPaletteLabel", "AddURLToolTip", nullptr, nullptr},
    {"PreviousEntry", "PreviousEntryLabel", "PreviousEntryPaletteLabel", "PreviousEntryToolTip",
     "selectPreviousEntry", "previous"},
    {"NextEntry", "NextEntryLabel", "NextEntryPaletteLabel", "NextEntryToolTip", "selectNextEntry", "next"},
    {"AutoBrowse", "AutoBrowseLabel", "AutoBrowsePaletteLabel", "AutoBrowseToolTip", "doAutoBrowse", "AutoBrowse"},
    {"LinksInspector", "LinksInspectorLabel", "LinksInspectorPaletteLabel", "LinksInspectorToolTip",
     "showLinksInspector", "LinksInspector"},
    {"BugFeedback", "BugFeedbackLabel", "BugFeedbackPaletteLabel", "BugFeedbackToolTip", "invokeBugFeedbackSheet",
     "Feedback"},
    {"OptionsSheet", "EditOptionsLabel", "EditOptionsPaletteLabel", "EditOptionsToolTip", "doShowGetInfoSheet",
     "Info"},
    {"EditorTrash", "EditorTrashLabel", "EditorTrashPaletteLabel", "EditorTrashToolTip", "doDeleteItems", "Delete"},
    {"EditorStop", "EditorStopLabel", "EditorStopPaletteLabel", "EditorStopToolTip", "doStopLoading", "Stop"},
    {"DrawerToggle", "DrawerToggleLabel", "DrawerTogglePaletteLabel", "DrawerToggleToolTip", "toolbarToggleDrawer",
     "Drawer_open"},
    {"EditorReload", "EditorReloadLabel", "EditorReloadPaletteLabel", "EditorReloadToolTip", "doReloadItems",
     "Reload"},
    {"EditorCreateEntry", "EditorCreateEntryLabel", "EditorCreateEntryPaletteLabel", "EditorCreateEntryToolTip",
     "createEmptyEntry", "new_entry"},
};

// Gives null for an identifier without a row, such as Print or Separator, so callers must check.
// The result points into the static table and stays valid.
const ItemSpec *specOf(const QString &identifier)
{
    for (const ItemSpec &spec : kItems) {
        if (identifier == QLatin1String(spec.identifier))
            return &spec;
    }
    return nullptr;
}

// One cache shared by all documents. The optional tells "not made yet" apart from a list that
// happens to be empty.
std::optional<QStringList> &allowedItems()
{
    static std::optional<QStringList> allowed;
    return allowed;
}

} // namespace

// The toolbar's delegate on the document's behalf, keeping the document's
// items. Items are children of the window's toolbar, so they (and the views
// they show) go with the window; the document only remembers them.
class PFDocument::ToolbarSupport : public QObject, public PFToolbarDelegate
{
public:
    explicit ToolbarSupport(PFDocument *document) : QObject(document), mDocument(document) {}

    QStringList toolbarDefaultItemIdentifiers(PFToolbarController *) override
    {
        return PFDocument::toolbarDefaultItemIdentifiers();
    }
    QStringList toolbarAllowedItemIdentifiers(PFToolbarController *) override
    {
        return mDocument->toolbarAllowedItemIdentifiers();
    }
    PFToolbarItem *toolbarItemForItemIdentifier(PFToolbarController *, const QString &identifier, bool inserted) override
    {
        return mDocument->toolbarItemForItemIdentifier(identifier, inserted);
    }
    bool validateToolbarItem(PFToolbarItem *item) override { return mDocument->validateToolbarItem(item); }
    void toolbarPrint(PFToolbarController *) override
    {
        // Printing is sent by command name, the same name that validateToolbarItem tests before it
        // enables the Print item.
        PFMenuBar::invokeCommand(mDocument, "printDocument", nullptr);
    }

    // Reads null once the controller is destroyed, and setUpToolbar then makes a new one.
    QPointer<PFToolbarController> controller;
    // Keyed by identifier. An entry reads null after the toolbar has deleted its item, so a stale
    // item is never handed out.
    QHash<QString, QPointer<PFToolbarItem>> items; // _toolbarItems
private:
    PFDocument *mDocument;
};

PFDocument::ToolbarSupport *PFDocument::toolbarSupport()
{
    // Made on first need, whether by setUpToolbar or by an earlier request for an item.
    if (!mToolbarSupport)
        mToolbarSupport = new ToolbarSupport(this);
    return mToolbarSupport;
}

// Can be called again: an existing controller is kept and only the menu validator is set anew.
// Without a window or its toolbar nothing happens.
void PFDocument::setUpToolbar()
{
    if (!mWindow || !mWindow->theToolbar)
        return;
    ToolbarSupport *support = toolbarSupport();
    if (!support->controller) {
        // Empties the toolbar of the actions it already has before the controller takes it over.
        mWindow->theToolbar->clear();
        auto *controller = new PFToolbarController(mWindow->theToolbar, QStringLiteral("pf_toolbar"));
        controller->setAllowsUserCustomization(true);
        controller->setAutosavesConfiguration(true);
        support->controller = controller;
        // The delegate comes last, so any callback it leads to finds the controller configured and
        // already stored in the support object.
        controller->setDelegate(support);
    }
    mWindow->setMenuValidator([this](QAction *item) { return validateMenuItem(item); });
}

// Null before setUpToolbar has run and after the controller is gone; the callers here test for it.
PFToolbarController *PFDocument::toolbarController() const
{
    return mToolbarSupport ? mToolbarSupport->controller.data() : nullptr;
}

const QStringList &PFDocument::toolbarDefaultItemIdentifiers()
{
    using namespace PFToolbarItemIdentifier;
    // The order is the order of the items in the toolbar, and Separator may appear more than once.
    static const QStringList defaults = {
        QStringLiteral("ModeSwitch"),  Separator,
        QStringLiteral("EditorAddOrGoToURL"), Separator,
        QStringLiteral("EditorStop"),  QStringLiteral("EditorReload"),
        QStringLiteral("OptionsSheet"), QStringLiteral("EditorTrash"),
        Separator,                     QStringLiteral("BugFeedback"),
        QStringLiteral("LinksInspector"), QStringLiteral("DrawerToggle"),
    };
    return defaults;
}

QStringList PFDocument::toolbarAllowedItemIdentifiers()
{
    // Made once for the process; the first document to ask decides whether
    // auto-browsing is offered at all.
    std::optional<QStringList> &allowed = allowedItems();
    if (!allowed) {
        using namespace PFToolbarItemIdentifier;
        // Contains every default identifier as well as those offered only through customisation,
        // such as PreviousEntry and NextEntry. An item added to the defaults belongs here too.
        QStringList list = {
            QStringLiteral("ModeSwitch"),  QStringLiteral("PreviousEntry"),   QStringLiteral("NextEntry"),
            QStringLiteral("EditorAddOrGoToURL"), QStringLiteral("EditorTrash"), QStringLiteral("EditorStop"),
            QStringLiteral("OptionsSheet"), QStringLiteral("EditorReload"),   QStringLiteral("BugFeedback"),
            QStringLiteral("LinksInspector"), QStringLiteral("DrawerToggle"), Print,
            Separator,                     Space,                             FlexibleSpace,
            Customize,
        };
        // Asked only while the list is being made. The answer is false at present, so AutoBrowse
        // stays out of the list.
        if (hasAutoBrowseController())
            list.append(QStringLiteral("AutoBrowse"));
        allowed = list;
    }
    return *allowed;
}

bool PFDocument::hasAutoBrowseController()
{
    // Automatic browsing comes with the browser; the stand-in has none.
    return false;
}

void PFDocument::resetToolbarItemSetsForTesting()
{
    // Empties the cache, so the next request builds the list again and asks its own document about
    // auto-browsing.
    allowedItems().reset();
}

PFToolbarItem *PFDocument::existingToolbarItem(const QString &identifier) const
{
    // Only looks: unlike toolbarItemForItemIdentifier it never makes an item, and gives null for
    // one not made yet or already deleted.
    return mToolbarSupport ? mToolbarSupport->items.value(identifier).data() : nullptr;
}

// Makes an item on the first request for its identifier and returns that same item afterwards.
// Whether it is about to be inserted makes no difference.
PFToolbarItem *PFDocument::toolbarItemForItemIdentifier(const QString &identifier, bool willBeInserted)
{
    Q_UNUSED(willBeInserted);
    ToolbarSupport *support = toolbarSupport();
    // An item deleted with its toolbar reads as null here, so a new one is made and the insert
    // below replaces the dead entry.
    if (PFToolbarItem *made = support->items.value(identifier))
        return made;
    // The toolbar owns the item when there is one; the document stands in as owner so that the
    // item always has a parent.
    QObject *owner = mWindow && mWindow->theToolbar ? static_cast<QObject *>(mWindow->theToolbar)
                                                    : static_cast<QObject *>(this);
    auto *item = new PFToolbarItem(identifier, owner);
    // Remembered before the table is consulted, so an unknown identifier also gets just one item.
    support->items.insert(identifier, item);
    const ItemSpec *spec = specOf(identifier);
    if (!spec)
        return item; // an identifier we do not know: an item with nothing else
    item->setLabel(text(QLatin1String(spec->label)));
    item->setPaletteLabel(text(QLatin1String(spec->paletteLabel)));
    item->setToolTip(text(QLatin1String(spec->toolTip)));
    if (spec->image)
        item->setIcon(PFDocumentImage(QLatin1String(spec->image)));
    if (spec->command) {
        const QByteArray command(spec->command);
        // The connection ends when either the item or the document is destroyed, so the captured
        // pointers are not used after that. The item is passed on as the command's sender.
        connect(item, &QAction::triggered, this, [this, command, item] {
            PFMenuBar::invokeCommand(this, command, item);
        });
    }
    if (mWindow && identifier == QLatin1String("ModeSwitch") && mWindow->modeSwitchView) {
        QWidget *view = mWindow->modeSwitchView;
        item->setView(view);
        // A view without a usable size yet gives its size hint instead. Equal minimum and maximum
        // keep the switch from stretching.
        item->setMinSize(view->size().isEmpty() ? view->sizeHint() : view->size());
        item->setMaxSize(item->minSize());
    } else if (mWindow && identifier == QLatin1String("EditorAddOrGoToURL") && mWindow->addURLView) {
        QWidget *view = mWindow->addURLView;
        const QSize size = view->size().isEmpty() ? view->sizeHint() : view->size();
        item->setView(view);
        // Only the width may vary. A view of 300 by 24 with a minimum width of 120 gives 120 by 24
        // up to 4096 by 24; with no minimum width set, it starts at 300 by 24.
        item->setMinSize(QSize(view->minimumWidth() > 0 ? view->minimumWidth() : size.width(), size.height()));
        item->setMaxSize(QSize(4096, size.height()));
        // The address field follows the tab shown: add or go.
        if (isBrowserShown()) {
            // Replaces the add texts set from the table above.
            item->setLabel(text(QStringLiteral("GoToURLLabel")));
            item->setPaletteLabel(text(QStringLiteral("GoToURLPaletteLabel")));
            item->setToolTip(text(QStringLiteral("GoToURLToolTip")));
        }
    }
    return item;
}

// Works in two steps: a command without a performer disables the item whatever its state, then the
// predicate for its identifier decides. An item with no predicate, such as DrawerToggle, is
// enabled once its command is answered.
bool PFDocument::validateToolbarItem(PFToolbarItem *item)
{
    if (!item)
        return false;
    const QString identifier = item->itemIdentifier();
    // A command nobody performs yet leaves its button disabled.
    if (const ItemSpec *spec = specOf(identifier)) {
        if (spec->command && !PFMenuBar::answersCommand(this, spec->command))
            return false;
    }
    if (identifier == QLatin1String("AutoBrowse"))
        return canAutoBrowse();
    // The Get Info menu item uses this same predicate, so button and menu agree.
    if (identifier == QLatin1String("OptionsSheet"))
        return canDisplayInfo();
    if (identifier == QLatin1String("EditorTrash"))
        return canDeleteItems();
    if (identifier == QLatin1String("EditorReload"))
        return canReloadItems();
    if (identifier == QLatin1String("EditorStop"))
        return canStopLoadingItems();
    if (identifier == QLatin1String("PreviousEntry"))
        return canSelectPrevious();
    if (identifier == QLatin1String("NextEntry"))
        return canSelectNext();
    // Print has no row in the items table, so the check above passes it by and its command is
    // tested here.
    if (identifier == PFToolbarItemIdentifier::Print)
        return canPrint() && PFMenuBar::answersCommand(this, "printDocument");
    return true;
}

void PFDocument::forceValidateToolbar()
{
    // Does nothing while there is no controller, so it may be called before the toolbar is set up.
    if (PFToolbarController *controller = toolbarController())
        controller->validateVisibleItems();
}

void PFDocument::runToolbarCustomizationPalette(QObject *sender)
{
    Q_UNUSED(sender);
    if (PFToolbarController *controller = toolbarController())
        controller->runCustomizationPalette();
}

void PFDocument::doAutoBrowse(QObject *sender)
{
    Q_UNUSED(sender);
    // The browser starts browsing from its current page; the stand-in
    // browser has no such mode.
}

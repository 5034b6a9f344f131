#pragma once

// One open document: its ordered entries (each a captured page, a file or a
// generated table, shared with sheets and the render queue), the layout that
// pages their rendered tables, the browser that captures pages, the undo
// manager, the print info and the document properties, the document file it
// reads and writes, and the window that shows it.
//
// The class is implemented across several files, one per concern; each
// section below names the concern. Everything runs on the main thread but
// the render thread (PFRenderQueue), which gets a copy of what it renders.

#include "layout/pages/PFLayoutControllerDelegate.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class MQHTMLObject;
class MQTableObject;
class PFBrowserControllerInterface;
class QImage;
class PFDocumentWindow;
class PFEntry;
class PFFeedbackController;
class PFLayoutController;
class PFOptionsController;
class PFPrintInfo;
class PFRootTable;
class PFSearchController;
class PFSearchSource;
class PFSharedDataController;
class QMimeData;
class PFThumbnailController;
struct PFThumbnailClick;
class QProgressBar;
class QTableView;
class QTimer;
class QWidget;

namespace kit {
class MutableAttributedString;
class UndoManager;
}

// Entries table, toolbar and validation.
enum class PFEntriesCell;
class PFEntriesTableView;
class PFToolbarController;
class PFToolbarItem;
class QAction;
class QIcon;

using PFEntryRef = std::shared_ptr<PFEntry>;

class PFDocument : public QObject, public PFLayoutControllerDelegate
{
    Q_OBJECT

public:
    // The document type of our own files and their extension.
    static QString nativeType() { return QStringLiteral("Pageforager Document"); }
    static QString nativeExtension() { return QStringLiteral("forage"); }

    // A new, untitled, unchanged document with an empty layout, a browser
    // from the installed factory (none without one), an empty store and
    // default print info. Windowless until the window set-up gives it one.
    explicit PFDocument(QObject *parent = nullptr);
    ~PFDocument() override;

    // Who makes each document's browser (the application installs the real
    // one, tests a fake); null: documents have none.
    using BrowserFactory = std::function<std::unique_ptr<PFBrowserControllerInterface>(PFDocument *)>;
    static void setBrowserFactory(BrowserFactory factory);

    // Members.
    const QList<PFEntryRef> &pfEntries() const { return mEntries; }
    PFLayoutController *theLayout() const { return mLayout.get(); }
    PFBrowserControllerInterface *theBrowser() const { return mBrowser.get(); }
    // Replaces the browser (tests; the window set-up of older windows).
    void setBrowser(std::unique_ptr<PFBrowserControllerInterface> browser);
    // The undo manager (a child of the document), shared with the layout.
    // Whoever registers an undo also updates the change count (done for a
    // change and its redo, undone for its undo).
    kit::UndoManager *undoManager() const { return mUndoManager; }
    PFPrintInfo *printInfo() const { return mPrintInfo.get(); }
    // Replaces the print info record as it stands (no undo, no layout
    // update: see the printing section for the user's change).
    void setPrintInfoRecord(const PFPrintInfo &info);
    const QVariantMap &properties() const { return mProperties; }
    void setProperties(const QVariantMap &properties) { mProperties = properties; }
    // Null once the window is gone.
    PFDocumentWindow *theWindow() const { return mWindowGuard ? mWindow : nullptr; }
    // The window (a QObject: watched, so that it reads null once deleted).
    void setWindow(PFDocumentWindow *window, QObject *windowObject);
    PFSharedDataController *sharedDataController() override { return mSharedDataController.get(); }
    // The same store as a shared pointer, for the render thread.
    std::shared_ptr<PFSharedDataController> sharedDataControllerRef() const { return mSharedDataController; }
    void setSharedDataController(std::shared_ptr<PFSharedDataController> store);
    // "%p" of this document, compared (never dereferenced) by lookups.
    QString pointerString() const;

    // The file: path (empty while untitled), type, the name shown.
    QString fileName() const { return mFileName; }
    void setFileName(const QString &path);
    QString fileType() const { return mFileType; }
    void setFileType(const QString &type) { mFileType = type; }
    // The file's name without folder, or "Untitled" (numbered by whoever
    // opens documents: setUntitledNumber).
    QString displayName() const;
    void setUntitledNumber(int number) { mUntitledNumber = number; }

    // Change count. Done raises it, Undone lowers it, Cleared sets it to 0;
    // the document is edited while it is not 0.
    enum ChangeType { ChangeDone = 0, ChangeUndone = 1, ChangeCleared = 2 };
    void updateChangeCount(ChangeType change);
    // Marks the document as having no unsaved changes.
    void clearChangeCount();
    bool isDocumentEdited() const { return mChangeCount != 0; }
    int changeCount() const { return mChangeCount; }
    // Rises with every change of any kind; lets a delayed clear tell whether
    // the user changed anything since it was planned.
    quint64 changeGeneration() const { return mChangeGeneration; }

    // Delayed calls ("perform after delay"): a single shot on the main loop,
    // dropped when the document goes. Tests install a scheduler to run them
    // by hand; `name` says what the call is for.
    using DelayedCall = std::function<void()>;
    using DelayScheduler = std::function<void(PFDocument *, int milliseconds, const char *name, DelayedCall)>;
    void performAfterDelay(int milliseconds, const char *name, DelayedCall call);
    static void setDelayScheduler(DelayScheduler scheduler);

    // The document's timers (created by the window set-up; null before).
    QTimer *relayoutTimer() const { return mRelayoutTimer; }
    QTimer *checkFreshnessTimer() const { return _checkFreshnessTimer; }
    QTimer *thumbUpdateTimer() const { return _thumbUpdateTimer; }

    // ---------------------------------------------------------------------
    // Document file
    // ---------------------------------------------------------------------
    static constexpr int documentWriteVersion() { return 5; }
    static constexpr int minorDocumentWriteVersion() { return 0; }

    // The Save menu items: each asks shouldSaveDespiteActivity first. A path
    // is asked for (through the save panel hook) when the document has none,
    // for Save As and Save To, and when entries were left out at opening (the
    // user may then save under another name instead). False when nothing was
    // saved; the reason was shown.
    bool saveDocument();
    bool saveDocumentAs();
    bool saveDocumentTo();
    // Who asks for a path to save to: null for cancel. The default is the
    // desktop's save dialog on the window.
    using SavePanel = std::function<QString(PFDocument *, const QString &suggestedPath)>;
    static void setSavePanel(SavePanel panel);

    bool shouldSaveDespiteActivity();
    // Writes the document (native type only) through a temporary file that
    // replaces the old one only when everything was written; the old file
    // stays byte for byte otherwise. The reason of a failure in `error`.
    bool writeToFile(const QString &path, const QString &type, QString *error = nullptr);
    // The file's bytes, or empty (reason in `error`) for another type or an
    // entry that cannot be archived.
    QByteArray dataRepresentationOfType(const QString &type, QString *error = nullptr);
    // A test hook: fails every write with this reason (empty: none).
    static void setInjectedWriteFailure(const QString &reason);
    // Whether reading and writing show the progress panel (the default);
    // off for programs without a user (fuzzers, benchmarks).
    static void setShowsProgressPanel(bool shows);

    // Reading, stage 1 (decode) and stage 2 (build, once the window exists).
    bool readFromFile(const QString &path, const QString &type);
    bool loadDataRepresentation(const QByteArray &data, const QString &type);
    bool useLoadedDocument();
    // Whether the last opening left entries out (they could not be read);
    // the next Save then asks first.
    bool skippedEntriesAtOpening() const { return mSkippedEntriesAtOpening; }

    void complainAboutOlderDocument();
    void complainAboutMinorNewerDocument();
    void complainAboutMajorNewerDocument();

    QVariantMap documentState() const;
    void setPreLayoutDocumentState(const QVariantMap &state);
    void setPostLayoutDocumentState(const QVariantMap &state);

    // Alerts: a title, a message and buttons (the first is the default);
    // answers the index of the button used, -1 when dismissed. A sheet is
    // window-modal on the document window, else application-modal. Tests
    // install a presenter that answers for the user.
    struct Alert {
        QString title;
        QString message;
        QStringList buttons;
        bool critical = false;
        bool sheet = true;
    };
    using AlertPresenter = std::function<int(PFDocument *, const Alert &)>;
    static void setAlertPresenter(AlertPresenter presenter);
    int runAlert(const Alert &alert);

    // ---------------------------------------------------------------------
    // Entries
    // ---------------------------------------------------------------------
    // Entries made and not inserted. A page the document made reports its
    // status changes to extractURLStatusChanged. Addresses make entries
    // only for http, https and file; a file entry is rendered from the
    // start (an HTML file is a web page, neither inserted nor loaded).
    PFEntryRef createEntryFromHTMLObject(const std::shared_ptr<MQHTMLObject> &html);
    PFEntryRef createEntryFromURL(const QString &url);
    PFEntryRef createEntryFromFilePath(const QString &path);
    // Has the page report its status changes to the document.
    void observeHTMLObject(const std::shared_ptr<MQHTMLObject> &html);
    // A captured page the user adds: a new last entry; null for none.
    PFEntryRef addHTMLObjectToDocument(const std::shared_ptr<MQHTMLObject> &html);
    // One new last entry per address, each loaded by the browser.
    void addURLsForExtraction(const QStringList &urls);
    // The browser loads one address, or captures several; no entry is made.
    void addURLsForBrowsing(const QStringList &urls);
    // Inserts before `before` (appends for none or one not in the list);
    // the layout is not touched.
    PFEntry *insertEntry(const PFEntryRef &entry, const PFEntry *before);
    // The status callback of the pages the document made: a page that has
    // loaded renders its entry.
    void extractURLStatusChanged(MQHTMLObject &html);
    // Puts a rendered table into the layout where the list order puts it,
    // and makes the layout's root table the entry's body.
    void didRender(PFEntry *entry, const std::shared_ptr<MQTableObject> &table, bool doLayout);
    // Lays out rendered entries that are missing from the layout.
    void performEntryMaintenance();
    // Root-table indexes; PFLayout::NotFound_k for none.
    int indexInLayoutOfEntry(const PFEntry *entry) const;
    int indexInLayoutOfFirstEntryAfterEntry(const PFEntry *entry) const;
    // Takes the entry's root table out of the layout (the entry keeps it).
    bool removeLayoutOfEntry(PFEntry *entry);
    PFEntry *entryForBodyTableObject(const PFRootTable *table) const;
    // The entry's list index, -1 for none; the list's own pointer to it.
    int indexOfEntry(const PFEntry *entry) const;
    PFEntryRef entryRef(const PFEntry *entry) const;
    // 1 when every date is the capture date of an entry with the address,
    // -1 when only some are, 0 when none (or no address).
    int statusOfAddress(const QString &address, const QList<QDateTime> &dates) const;
    // Renames with undo.
    void renameEntry(PFEntry *entry, const QString &name);
    // Removes with undo (and out of the layout), or only out of the list.
    void removeEntry(PFEntry *entry) { removeEntry(entry, false); }
    void removeEntry(PFEntry *entry, bool deactivateOnly);

private:
    void bringWindowToFront();
    void restoreRemovedEntry(const PFEntryRef &entry, int index);

public:
    // ---------------------------------------------------------------------
    // Re-layout and entry options
    // ---------------------------------------------------------------------
    // One coalesced re-layout at the start of the next event-loop pass.
    void setNeedsLayout();
    void doLayoutCallback();
    // Toggle one option of one entry, with undo.
    void newPageToggleForEntry(PFEntry *entry);
    void autosizeToggleForEntry(PFEntry *entry);
    void suppressBackgroundsToggleForEntry(PFEntry *entry);

    // The wanted state of each layout option; unset options are left alone.
    struct EntryOptionStates
    {
        std::optional<bool> flowFromPrevious;
        std::optional<bool> suppressBackgrounds;
        std::optional<bool> fitToPage;
    };
    // Gives every rendered entry still in the document the wanted states,
    // toggling (with undo) only the options that differ; the background and
    // fit options apply to web pages only. With `showProgress` the shared
    // progress panel counts the entries on the window and is ended 0.25 s
    // later.
    void applyEntryOptionStates(const QList<PFEntryRef> &entries, const EntryOptionStates &states,
                                bool showProgress);
public slots:
    // The entry options sheet for the selected entries; an accepted sheet
    // applies the options the user changed and lays the document out again.
    void doShowEditOptionsSheet();
    // Get Info: the browser's page information in the browser tab, the
    // entry options sheet in the editor.
    void doShowGetInfoSheet(QObject *sender = nullptr);

private:
    void toggleEntryOption(PFEntry *entry, void (PFDocument::*toggle)(PFEntry *));
    PFOptionsController *optionsController();

public:
    // ---------------------------------------------------------------------
    // Selection, stopping and reloading
    // ---------------------------------------------------------------------
    // The selection is the entries table's selected rows.
    QList<int> selectedEntryIndices() const;
    QList<PFEntryRef> selectedEntries() const;
    void setSelectedEntryIndices(const QList<int> &indices);
    void setSelectedEntries(const QList<PFEntryRef> &entries);
    void selectAllEntries();
    void setSelectedEntryIndex(int index);
    void setSelectedEntry(const PFEntry *entry);
    void addSelectedEntryIndex(int index);
    void addSelectedEntry(const PFEntry *entry);
    void deselectEntryIndex(int index);
    void deselectEntry(const PFEntry *entry);
    int numberOfSelectedEntries() const;
    // Counted once per change of selection or of the entries.
    int numberOfSelectedReloadableEntries();
    int numberOfSelectedLoadingEntries();
    // The table the selection is read from: the window's entries table, or
    // the one given here (a windowless document in tests).
    QTableView *entriesTableView() const;
    void setEntriesTableForSelection(QTableView *table);
public slots:
    // The toolbar's previous and next: the browser's back and forward in
    // the browser tab, nothing in the editor.
    void selectPreviousEntry(QObject *sender = nullptr);
    void selectNextEntry(QObject *sender = nullptr);

public:
    // Waiting entries are removed (with undo), loading ones stopped.
    void stopSelectedEntriesLoading();
    // The reload question as a sheet; Reload reloads the selected entries
    // and empties the undo stack shortly after.
    void askShouldReloadSelectedEntries();
    void reloadSheetDidEnd(int returnCode);
    void doReloadEntriesWithIndices(const QList<int> &indices);
    void clearAllUndos();
    // Where a link clicked in the layout goes: http, https and file to the
    // entries or the browser, mailto to the desktop, others nowhere.
    enum LinkDisposition { LinkIgnored, LinkToBrowser, LinkToDesktop };
    static LinkDisposition dispositionOfLink(const QUrl &url);

private:
    void selectionChangedHere();
    QPointer<QTableView> mEntriesTableForSelection;

public:

    // ---------------------------------------------------------------------
    // Window set-up and close
    // ---------------------------------------------------------------------
    // The entries table's two status images: as captured, and edited since.
    static class QIcon freshStatusImage();
    static class QIcon modifiedStatusImage();
    // Makes the document's window (its menu bar asks the document first,
    // then `controller`) and sets it up: the steps of windowControllerDidLoadNib,
    // which ends by building the content (useLoadedDocument).
    void makeWindowControllers(QObject *controller = nullptr);
    void windowControllerDidLoadNib();
    // A window-modal alert: the title is its text, the message its
    // informative text; buttons default, other, then alternate (Ctrl+M). Empty
    // titles leave a button out. Tests answer through the hook.
    enum AlertReturn { AlertDefaultReturn = 1, AlertAlternateReturn = 0, AlertOtherReturn = -1 };
    int beginAlertSheetWithTitle(const QString &title, const QString &defaultButton, const QString &alternateButton,
                                 const QString &otherButton, const QString &message);
    using AlertSheetHook = std::function<int(PFDocument *, const QString &title, const QString &message)>;
    static void setAlertSheetHook(AlertSheetHook hook);
    // Before the window closes: the warning for a document that watches pages
    // for automatic capture (while update checking is allowed). True: go on
    // to the unsaved-changes question; false: the window stays.
    bool shouldCloseWindowController();
    // The warning's answer: true when the window is to close now (the
    // minimise button minimises it instead).
    bool alertDidEnd(int returnCode);
    // Detaches entries, browser, layout, timers and undo, in that order, and
    // hides the window; whoever opened the document deletes both.
    void close();
    bool isClosed() const { return mIsClosed; }
    QString description() const;
public slots:
    // Closes through the window, as its close button would.
    void autoClose();

private:
    bool mIsClosed = false;

public:

    // ---------------------------------------------------------------------
    // Window interface
    // ---------------------------------------------------------------------
    bool browserTabActive() const;
    void tabViewDidSelectTabViewItem(const QString &identifier);
    // "editor", "browser", "thumb", "search"; others only redraw the address
    // field and rebuild the focus order.
    void activateTab(const QString &identifier);
    void tabActivated();
    void tabDeactivated();
    bool searchPanelVisible() const;
    bool documentThumbnailsVisible() const;
    void thumbnailsVisibilityChanged();
    void setUpKeyViewChain();
    void entriesTableBecomeFirstResponder();
    void documentFrameChanged();
    void windowDidResize();
    // Sizes the container the view shows (its scene rectangle) and centres
    // the pages in it; unless forced, nothing while the browser shows.
    void sizeAndPositionDocumentViewsForced(bool force);
    // The container's width and the pages' left edge in it, in view pixels:
    // as wide as the clip, or the scaled printable width plus 8 when wider.
    struct DocumentViewPlacement
    {
        double containerWidth = 0;
        double x = 0;
    };
    static DocumentViewPlacement documentViewPlacement(double pageAndPaddingWidth, double displayWidth, double scale,
                                                       double clipWidth);
    // 91-109 snap to 100, 46-54 to 50.
    static int snappedScaleValue(int value);
    float viewScale() const { return mViewScale; }
    float lastViewScale() const { return mLastViewScale; }
    class QGraphicsView *docView() const;
    class QDockWidget *theDrawer() const;
    QObject *autoBrowseController();
    // No entries and no page in the browser's history.
    bool isEmpty() const;
    // The largest divider position of the editor's split view for its height.
    int splitViewConstrainMaxCoordinate(int splitHeight) const;
public slots:
    void browserActivate(QObject *sender = nullptr);
    void editorActivate(QObject *sender = nullptr);
    void browseEditToggle(QObject *sender = nullptr);
    void changedDrawerMode(QObject *sender = nullptr);
    void findTabActivate(QObject *sender = nullptr);
    void sliderSetScale(QObject *sender = nullptr);
    void sliderSetDefault(QObject *sender = nullptr);

public:

    // ---------------------------------------------------------------------
    // Actions and undo
    // ---------------------------------------------------------------------
    // Look-ups: by the page's address; by the page object itself; by address
    // and capture date among web entries. NotFound_k for none.
    bool existsInEntries(const QString &url) const;
    int indexOfHTMLObject(const class MQHTMLObject *html) const;
    int indexOfEntryWithURLString(const QString &url, const class QDateTime &date) const;
    // The browser's page of a web entry (by its address and capture date);
    // null for other entries and pages the history no longer holds.
    std::shared_ptr<class PFBrowserPageInterface> pageForEntry(const PFEntry *entry) const;
    bool hasBrowserPageCounterpart(const PFEntry *entry) const;
    void scrollEntriesTableToFirstSelectedEntry();
    void scrollEntriesTableToEntryIndex(int index);
    // The text cursor at the start of the entry (null: the first laid out).
    void moveInsertionPointToTopOfEntry(PFEntry *entry);
    // Removes the selected entries, last first, as one undo step that ends
    // with them selected again.
    void deleteSelectedEntries();
    static QString globalDrawerNotificationName();
    bool drawerVisible() const;
    // With Alt, every document window's drawer follows this one's opposite.
    void toolbarToggleDrawerWithModifiers(Qt::KeyboardModifiers modifiers, QObject *sender);
    void globalDrawerNotification(bool open);
    // Shows the page in the browser and loads it there; with a browser that
    // has no view (the stand-in) the page becomes an entry in the editor.
    void doBrowseURLString(const QString &url);
    bool hasBrowserView() const;
    void setShowFrames(bool show);
    void applyRulerVisibility();
    void updateShowRulerMenuItem();
    void applyDocumentViewScale();
public slots:
    void doToggleDrawer(QObject *sender = nullptr);
    void toolbarToggleDrawer(QObject *sender = nullptr);
    void openLocation(QObject *sender = nullptr);
    // The address field's action: browse it in the browser tab, add it as
    // the last entry in the editor.
    void toolbarDoAddURL(QObject *sender = nullptr);
    void showDOMInspector(QObject *sender = nullptr);
    void undoOverride(QObject *sender = nullptr);
    void redoOverride(QObject *sender = nullptr);
    void showFramesToggle(QObject *sender = nullptr);
    void toggleRulerOverride(QObject *sender = nullptr);

public:

    // ---------------------------------------------------------------------
    // Entries table
    // ---------------------------------------------------------------------
    // The window set-up's step for the table: the entries table (an
    // PFEntriesTableView, given to the window), with the document as its data
    // source. detachEntriesTable is the close's step: the table asks nothing
    // of the document any more.
    void setUpEntriesTable();
    void detachEntriesTable();
    PFEntriesTableView *entriesTable() const;
    // The table's data source and delegate. Every row is checked against the
    // entries: a row out of range gives nothing.
    int numberOfRowsInTableView() const;
    QVariant tableViewObjectValueForTableColumn(const QString &column, int row) const;
    QIcon tableViewImageForTableColumn(const QString &column, int row) const;
    // Renames ("name"), shows the entry's browser page ("browse") or
    // toggles a layout option of the clicked entry or of every selected one.
    void tableViewSetObjectValue(const QVariant &value, const QString &column, int row);
    // Whether the row's cell is enabled (its entry rendered; the page
    // options for web pages only).
    bool tableViewWillDisplayCell(const QString &column, int row) const;
    bool tableViewShouldEditTableColumn(const QString &column, int row);
    QString tableViewToolTipForTableColumn(const QString &column, int row) const;
    PFEntriesCell dataCellForTableColumn(const QString &column, int row) const;
    void tableViewSelectionDidChange();
    void tableDidMouseDownWithEvent();
    // Redisplays the table (the entry is not looked at: every row).
    void entryNeedsDisplay(PFEntry *entry);
    // The row whose name is being edited, -1 for none.
    int isEditingRow() const;
    // The freshness images of entries and pages: stale, fresh, unknown.
    static QIcon freshnessImage(int freshness, bool isChecking);
    // Who answers the "change one or all selected entries?" question, in
    // the bits of PFMultiCheckboxController (tests); none: the sheet.
    using MultiAffectQuestion = std::function<int(PFDocument *)>;
    static void setMultiAffectQuestion(MultiAffectQuestion question);

private:
    class EntriesTableSource;
    PFEntry *entryAtRow(int row) const;
    bool hasBrowserPageForEntry(const PFEntry *entry) const;
    EntriesTableSource *mEntriesTableSource = nullptr; // a child of the document

public:

    // ---------------------------------------------------------------------
    // Toolbar and validation
    // ---------------------------------------------------------------------
    // The window set-up's step for the toolbar: the window's toolbar gets
    // the document's items from the saved "pf_toolbar" arrangement (else the
    // defaults, led by the mode switch and the address field), and the
    // window's menu items are enabled by validateMenuItem.
    void setUpToolbar();
    PFToolbarController *toolbarController() const;
    static const QStringList &toolbarDefaultItemIdentifiers();
    // Made once for the process, by the first document that asks.
    QStringList toolbarAllowedItemIdentifiers();
    // The document's item for the identifier, made on first request and the
    // same item afterwards; existingToolbarItem does not make one.
    PFToolbarItem *toolbarItemForItemIdentifier(const QString &identifier, bool willBeInserted);
    PFToolbarItem *existingToolbarItem(const QString &identifier) const;
    bool validateToolbarItem(PFToolbarItem *item);
    // The toolbar's items are enabled again at once.
    void forceValidateToolbar();
    Q_INVOKABLE void runToolbarCustomizationPalette(QObject *sender = nullptr);
    Q_INVOKABLE void doAutoBrowse(QObject *sender = nullptr);
    static void resetToolbarItemSetsForTesting();

    // One predicate per command, by the tab shown.
    bool canDeleteItems();
    bool canReloadItems();
    bool canAutoBrowse();
    bool canDisplayInfo();
    bool canStopLoadingItems();
    bool canSelectPrevious();
    bool canSelectNext();
    bool canPrint();
    bool canCrop();
    bool canHighlight();
    bool canFindNext();
    bool canFindPrevious();
    bool canReplace();
    bool canRenameEntryAsSelectedText();
    bool canUseSelectionForFind();
    bool canCheckFreshness();
    // A selection that names an entry: 1 to 79 characters once white space
    // and line ends are trimmed from both ends.
    static bool isSelectedTextUsableAsEntryName(const QString &selectedText);
    // The menu items found by tag, by the table of commands; others true.
    bool validateMenuItem(QAction *item);
    // The toolbar and the edit bar's buttons follow the selection.
    void validateInterfaceForCurrentSelection();

    // What the validation reads of the layout's text: whether a text view
    // of the layout has the keyboard, its selection and whether that is
    // highlighted, and whether a page break can go in. Tests set who answers.
    struct TextSelectionState
    {
        bool textViewIsFirstResponder = false;
        bool hasSelection = false;
        QString plainTextSelection;
        bool hasHighlightedTextSelected = false;
        bool canInsertPageBreak = false;
    };
    TextSelectionState textSelectionState() const;
    using TextSelectionProvider = std::function<TextSelectionState(const PFDocument *)>;
    static void setTextSelectionProvider(TextSelectionProvider provider);

private:
    class ToolbarSupport;
    ToolbarSupport *toolbarSupport();
    bool isBrowserShown() const;
    static bool hasAutoBrowseController();
    ToolbarSupport *mToolbarSupport = nullptr; // a child of the document

public:

    // ---------------------------------------------------------------------
    // Printing
    // ---------------------------------------------------------------------
    // Takes the user's new print info (page set-up, document properties):
    // the document is edited, undo brings the previous print info back,
    // margins outside the printable area are corrected (with a beep), and
    // the layout follows when one of the seven layout keys changed. A print
    // info whose scale is not a finite number above 0 is refused: false,
    // nothing changes.
    bool setPrintInfo(const PFPrintInfo &info);
    // The layout follows the current print info and is laid out again.
    void printInfoDidChange();
    // The layout's paper, margins and page numbers from `info`.
    void updateLayoutFromPrintInfo(const PFPrintInfo &info);
    // The four margins of the print info (no change count, no re-layout).
    void setUniformMarginInches(float inches);
    // Prints the laid-out document (in the browser tab, the page the
    // browser shows), with the print dialog when `showPanels`. False when
    // nothing was printed.
    bool printShowingPrintPanel(bool showPanels);
    // The print dialog's text-colour switch: stored in the print info, and
    // the pages follow at once.
    void changedPrintTextColors(int value);
    // Writes what printing would print as a PDF file at `path`, through a
    // file that replaces the old one only when complete. False when nothing
    // was written: the reason in `error`, empty when there was nothing to
    // export (an empty layout).
    bool writePDFToFile(const QString &path, QString *error = nullptr);
    // The export's save panel ended; the export runs 0.5 s later.
    void exportAsPDFPanelDidEnd(const QString &path, bool accepted);
    // The export with the progress panel; a failure is shown on the window.
    void doExportAsPDFFromPanel(const QString &path);
    // Tests: who sets up the printer before printing (a PDF file, say).
    static void setPrinterSetUp(std::function<void(class QPrinter &)> setUp);
    // The print dialog's option tab and its switch while the dialog is up.
    QPointer<QWidget> printAccessoryView;
    QPointer<class QCheckBox> printTextColorsSwitch;
public slots:
    // Page Setup…, Print…, Export as PDF… (a save panel on the window).
    void runPageLayout(QObject *sender = nullptr);
    void printDocument(QObject *sender = nullptr);
    void exportAsPDF(QObject *sender = nullptr);

private:
    bool isPrintingBrowserPage() const;

public:

    // ---------------------------------------------------------------------
    // Desktop
    // ---------------------------------------------------------------------
    // The search metadata a save leaves on the file beside the document
    // data: the browser's common words, the hosts of the web addresses, the
    // text (summarised) and the number of unseen captures.
    QVariantMap metadataDictionary() const;
    // The picture a save leaves as the file's thumbnails, at most `size`
    // pixels across: in the browser tab the browser's page, else the first
    // laid-out page; null when there is none.
    QImage filePreviewImage(int size = 256) const;
    // After the document file was written at `path`: the metadata in its
    // attributes, its thumbnails, both recent-documents lists. Nothing is
    // reported; what cannot be written is left out.
    void fileWasWrittenForDesktop(const QString &path);
    // After a document file was read: both recent-documents lists.
    void fileWasReadForDesktop(const QString &path);
    // Has the two above follow the document's file signals (the application
    // does it for every document it opens).
    void connectDesktopIntegration();

    // ---------------------------------------------------------------------
    // Layout delegate
    // ---------------------------------------------------------------------
    bool isEntrySelectedForBodyTableObject(PFRootTable *table) override;
    void activateEntryForBodyTableObject(PFRootTable *table) override;
    void deactivateEntryForBodyTableObject(PFRootTable *table) override;
    void scrollDocumentViewToFirstSelectedEntry() override;
    void didClickLinkURL(const QUrl &url) override;

    // ---------------------------------------------------------------------
    // Editing in the layout
    // ---------------------------------------------------------------------
    // A mouse-up in the text of the root table at `index`: its entry becomes
    // the only selected one (the layout does not scroll for it).
    void mouseClickInLayoutAtIndex(int index) override;
    // The root table at `index` was edited: the document is changed and the
    // entry marked edited.
    void editedItemInLayoutAtIndex(int index) override;
    // The interface follows the layout's new selection.
    void layoutSelectionChanged(PFLayoutController *controller) override;
    // The window set-up's step for the edit bar: its buttons perform the
    // commands below.
    void setUpEditBar();
    // Whether a command of the Edit menu that edits the layout's text can
    // be performed now; true for other commands.
    bool validateEditingCommand(const QByteArray &command);
public slots:
    // The edit bar's and the Edit menu's commands on the layout's text.
    void doCrop(QObject *sender = nullptr);
    void insertPageforagerPageBreak(QObject *sender = nullptr);
    void highlightToggle(QObject *sender = nullptr);
    // The selected text, or (without a text view that has the keyboard)
    // all text of the selected entries, turns black.
    void stripColor(QObject *sender = nullptr);
    // The font and colour panels, which act on the layout's selection.
    void orderFrontFontPanel(QObject *sender = nullptr);
    void orderFrontColorPanel(QObject *sender = nullptr);

private:
    // Whether a text view of the layout has the keyboard in the editor.
    bool layoutTextHasKeyboard() const;

public:

    // ---------------------------------------------------------------------
    // Feedback (PFDocumentFeedback.cpp)
    // ---------------------------------------------------------------------
    // The document's feedback sheet, made on first use.
    PFFeedbackController *feedbackController();
    // The pages the sheet offers: the browser's history while the browser
    // is shown (its current page preselected), else the entries (the first
    // selected one preselected).
    void feedbackPages(QStringList *urls, QStringList *descs, int *preselect) const;
public slots:
    // Fills the feedback sheet and shows it on the window.
    void invokeBugFeedbackSheet(QObject *sender = nullptr);

public:
    // ---------------------------------------------------------------------
    // Entry drag and drop (PFDocumentDragAndDrop.cpp)
    // ---------------------------------------------------------------------
    // The types a drop on the entries table is read as, in the order tried.
    static const QStringList &acceptDragTypes();
    // The data of dragged rows (in the table's order): the native record,
    // the web pages as bookmarks, their addresses as a URI list and as a
    // browser's link, every address as text. Null when the document has no
    // entries.
    std::unique_ptr<QMimeData> tableViewWriteRows(const QList<int> &rows) const;
    // The operation a drop before `row` (0 to the number of entries; a drop
    // on a row goes above it) would perform: Qt::MoveAction for this
    // document's own entries, Qt::CopyAction for what makes entries,
    // Qt::IgnoreAction when refused.
    Qt::DropAction tableViewValidateDrop(const QMimeData *data, int row) const;
    // Performs a drop before `row`; false when nothing could be taken. Every
    // entry a drop makes is one undoable insertion, so a drop that stops
    // part-way keeps what it made.
    bool tableViewAcceptDrop(const QMimeData *data, int row);
    // Deletes (undoably) the rows that a native record of this document
    // names; false for any other data.
    bool deleteDraggedItemsOnPasteboard(const QMimeData *data);

private:
    bool acceptNativeDrop(const QMimeData *data, PFEntry *target, bool *handled);
    PFEntry *insertDroppedEntry(const PFEntryRef &entry, const PFEntry *before);
    void endDropOfNewEntries(const QList<PFEntryRef> &made, bool maintain);

public:
    // ---------------------------------------------------------------------
    // Freshness (PFDocumentFreshness.cpp)
    // ---------------------------------------------------------------------
    bool isCurrentDocument() const { return mIsCurrentDocument; }
    // The outcome of a page's check: entries made from that very capture
    // take its freshness. `page` is the browser page whose check ended (may
    // be of another document's browser).
    void pageFreshnessChanged(const class PFBrowserPageInterface *page, const QVariantMap &userInfo);
    // The links inspector's suggestions, while it shows this document.
    void suggestionsChanged();
    // The document hands out no suggestions controller.
    QObject *suggestionsController() const { return nullptr; }
    // The window set-up's observations of page checks and suggestions.
    void observeFreshnessNotifications();
public slots:
    // Sent by the application when the front window changes; becoming the
    // current document checks its pages at once.
    void setIsCurrentDocument(bool current);
    // The freshness timer's work: the current document compares its
    // unchanged file entries and has its browser check the pages that are
    // due; any other document only the pages set for automatic capture.
    void checkFreshnessOfAllEntries(QObject *sender = nullptr);
    // The menu's Check Freshness: the browser's selected pages; nothing in
    // the editor.
    void doCheckFreshnessOfSelectedEntries(QObject *sender = nullptr);

public:
    // ---------------------------------------------------------------------
    // Properties (PFDocumentProperties.cpp)
    // ---------------------------------------------------------------------
    // The properties sheet of the window, made on first use with the
    // desktop's measurement units (centimetres when metric).
    class PFPropertiesSheet *propertiesSheet();
    // Opens the sheet on copies of the properties and the print info, on
    // the given tab (0 General, 1 Browser).
    void runDocumentPropertiesWithDefaultTabIndex(int tabIndex);
    // The sheet's end: with 1 the document takes the print info (validated
    // again) and the properties, and checks its entries' freshness at once.
    void docPropsSheetDidEnd(int returnCode);
public slots:
    // The menu command: the Browser tab while the browser shows.
    void runDocumentProperties(QObject *sender = nullptr);

private:
    QPointer<class PFPropertiesSheet> mPropertiesSheet;

public:
    // ---------------------------------------------------------------------
    // Generated entries (PFDocumentGeneratedEntries.cpp)
    // ---------------------------------------------------------------------
    // A table of contents of `first` and the entries after it (the first
    // entry for none; a beep and null in an empty document); `first`
    // starts on a new page. Laid out at once and selected.
    PFEntry *insertTOCEntryBeforeEntry(PFEntry *first);
    // Its text: the title, an empty line, then "name<TAB>page" for every
    // laid-out entry from `first` on.
    std::shared_ptr<kit::MutableAttributedString> createTOCAttribStringWithFirstEntry(const PFEntry *first) const;
    // A bibliography of every web page and file entry, inserted before
    // `before` (appended for none).
    PFEntry *insertBiblioEntryBeforeEntry(PFEntry *before);
    std::shared_ptr<kit::MutableAttributedString> createBiblioAttribString() const;
    // An empty entry to fill in by editing, before `before`.
    PFEntry *insertEmptyEntryBeforeEntry(PFEntry *before);
    // Reloading a table of contents or a bibliography: a new one in its
    // place; the new entry.
    PFEntry *rebuildGeneratedEntry(PFEntry *entry);
public slots:
    // The commands: the empty entry and the table of contents before the
    // first selected entry, the bibliography at the end.
    void createEmptyEntry(QObject *sender = nullptr);
    void createTOCEntry(QObject *sender = nullptr);
    void createBiblioEntry(QObject *sender = nullptr);

public:
    // ---------------------------------------------------------------------
    // View options (PFDocumentViewOptions.cpp)
    // ---------------------------------------------------------------------
    // Only for the current document: the Font menu is enabled exactly when
    // the browser tab is not showing.
    void updateFontMenuItem();
    // The ruler's unit: layout units per paper inch or centimetre.
    static QString scaledUnitsName() { return QStringLiteral("pfScaledUnits"); }
    // Registers "pfScaledUnits" once for the process, in the inch or the
    // centimetre form by the ruler's units at that moment; its name.
    static QString registerScaledUnits(const QString &rulerUnits);
public slots:
    // Diagnostics: the range of visible pages goes to the log.
    void testAction(QObject *sender = nullptr);

public slots:
    // ---------------------------------------------------------------------
    // Thumbnails (PFDocumentThumbnails.cpp)
    // ---------------------------------------------------------------------
    // The window set-up's step for the strip: the drawer's "thumb" tab gets
    // the strip, and the document view's scrolling reaches the document.
    void setUpThumbnails();
    // The window's strip (null before the set-up).
    PFThumbnailController *thumbController() const;
    // The strip serves the document in the editor (its highlight following
    // the entries table) and the browser in the browser tab.
    void takeThumbnailStrip();
    void giveThumbnailStripToBrowser();
    // Rebuilds the page thumbnails (only while the strip serves the
    // document): one per page, named by its number, then the band.
    void layoutThumbnails();
    // The layout's pages changed: rebuilt while the thumbnails show.
    void thumbnailsBecameDirty(PFLayoutController *controller) override;
    // The strip scrolled: the missing-thumbnail timer fires 0.1 s on.
    void visibleThumbnailsChanged();
    // The document view scrolled or changed size (while the thumbnails
    // show): the band follows.
    void documentVisibleRectChanged();
    // Maps the document's visible rectangle onto the strip, every page
    // taking the same share of the document's height.
    void updateVisibleRectOnThumbnails();
    // A click on a page's thumbnail scrolls there and selects the entry
    // shown at that height of the page.
    void thumbnailClickedWithParameters(const PFThumbnailClick &click);
    // Whether this is the application's current document (the only one
    // that fills in missing thumbnails).
    bool isCurrentDocumentForThumbnails() const;
public slots:
    // The action of the missing-thumbnail timer: makes the first missing
    // thumbnail among the visible ones, one a tick 0.1 s apart, then sleeps
    // until the strip moves.
    void getMissingThumbnail(QObject *timer = nullptr);

private:
    class ThumbnailSupport;
    ThumbnailSupport *mThumbnailSupport = nullptr; // a child of the document
    void setThumbUpdateTimerFireIn(int milliseconds);

public:
    // ---------------------------------------------------------------------
    // Search (PFDocumentSearch.cpp)
    // ---------------------------------------------------------------------
    // The window set-up's step for the find panel: the controller (a child
    // of the document) gives its panel to the window's "search" tab.
    void setUpSearchController();
    // Null before the window set-up.
    PFSearchController *searchController() const;
    // What the find panel searches in the tab shown: the layout in the
    // editor, the browser's captures in the browser.
    PFSearchSource *searchSourceForShownTab() const;
    void searchSourceFollowsTab();
    // The find panel shows: it searches (again) for what its field holds.
    void searchPanelShown();
    // The layout's items changed (entries, edits): when the find panel
    // searches the layout it searches again; its names and tints changed
    // (renames, selection): it shows them without searching.
    void refreshSearchIfLayoutIsSource();
    void updateSearchIfLayoutIsSource();
    // The find panel stops searching a source that goes away.
    void searchSourceWillGo(PFSearchSource *source);
    // The find tab comes up with the text in its field, searched for.
    void searchDocumentForString(const QString &text);
    // The find tab shows the browser and simply selects the first hit for
    // the text once it is found (opening a document for a desktop search).
    void spotlightReveal(const QString &text);
public slots:
    void findNext(QObject *sender = nullptr);
    void findPrevious(QObject *sender = nullptr);
    void replace(QObject *sender = nullptr);
    // The selected text (the browser's or the layout's) becomes the
    // application's find string and is searched for.
    void useSelectionForFind(QObject *sender = nullptr);

private:
    QPointer<PFSearchController> mSearchController;

signals:
    // The edited state changed (the window's "[*]").
    void documentEditedChanged(bool edited);
    void fileNameChanged(const QString &path);
    // A document file was written (saved, saved as or to) or read: the
    // desktop's recent lists, metadata and previews follow.
    void didWriteFile(const QString &path);
    void didReadFile(const QString &path);

private:
    // Document file helpers (PFDocumentFile.cpp).
    bool buildFromDecodedArchive();
    bool buildWithoutArchive();
    bool saveToPath(const QString &path, bool adoptPath);
    QString askForSavePath();
    void endLoading();
    QList<PFEntryRef> decodeEntries(const QVariantList &archives, bool olderFormat, QProgressBar *indicator);

    // The document.
    QList<PFEntryRef> mEntries;
    std::unique_ptr<PFLayoutController> mLayout;
    std::unique_ptr<PFBrowserControllerInterface> mBrowser;
    kit::UndoManager *mUndoManager = nullptr; // a child QObject
    std::unique_ptr<PFPrintInfo> mPrintInfo;
    std::shared_ptr<PFSharedDataController> mSharedDataController;
    QVariantMap mProperties;
    PFDocumentWindow *mWindow = nullptr;
    QPointer<QObject> mWindowGuard;
    // The entry options sheet, made on first use (a child of the window).
    QPointer<PFOptionsController> mOptionsController;
    QPointer<PFFeedbackController> mFeedbackController; // a child QObject

    // The file.
    QString mFileName;
    QString mFileType;
    int mUntitledNumber = 0;
    int mChangeCount = 0;
    quint64 mChangeGeneration = 0;

    // Reading: the decoded root dictionary until the document is built; a
    // file of another type opened as an untitled document.
    std::unique_ptr<QVariantMap> _documentToLoad;
    QUrl mNonPageforagerDocumentURL;
    QString mNonPageforagerDocumentType;
    bool mSkippedEntriesAtOpening = false;
    int mSkippedEntryCount = 0;

    // Timers (children of the document).
    QTimer *mRelayoutTimer = nullptr;
    QTimer *_checkFreshnessTimer = nullptr;
    QTimer *_thumbUpdateTimer = nullptr;

    // State named by the window, selection and table code.
    bool mHasAutoBrowse = true;
    bool mIsCurrentDocument = false;
    bool _reactToSelectionChanges = true;
    bool mHideToolbarAfterURLAcceptance = false;
    bool mBypassBeaconAlertOnClose = false;
    bool mShowFrames = false;
    bool mRulerActive = true;
    int _cacheNumSelectedLoadingEntries = -1;
    int _cacheNumSelectedReloadableEntries = -1;
    int mIsEditingRow = -1;
    float mViewScale = 1.0f;
    float mLastViewScale = 0.0f;
    // Entries taken out of the layout by an edit, by the "%p" text of their
    // root table, and the list index each had.
    QHash<QString, PFEntryRef> mDeactivatedEntries;
    QHash<QString, int> mDeactivatedEntryPlacement;

public:
    // ---------------------------------------------------------------------
    // Commands by tab, menu addresses, links inspector (PFDocumentActions.cpp)
    // ---------------------------------------------------------------------
    // Hands the entries' pages to the links inspector and becomes its owner;
    // unless forced, nothing while another owner has it.
    void putEntriesInLinksViewForced(bool forced);
    // While the document owns the inspector: the current page is that of the
    // one selected entry (among the entries that have a page), else none.
    void setLinksViewIndexToSelection();
    // The addresses of a menu item's menu, in menu order, submenus included
    // (an item's address is its "pfRepresentedObject" string holding ":").
    static QStringList allURLsInSiblingMenuItems(const QAction *item);
    // The name a selected text gives an entry: trimmed, line feeds as
    // spaces, no two spaces in a row.
    static QString entryNameFromSelectedText(const QString &text);
    // Only http, https and file addresses are browsed or become entries.
    static bool isBrowsableAddress(const QString &address);
    // The reload command, with the modifiers held: Alt reloads at once and
    // empties the undo stack.
    void doReloadItemsWithModifiers(Qt::KeyboardModifiers modifiers);
    // The unread state of the browser's selected pages may have changed:
    // the current document's Mark as Read item says what it will do.
    void browserUnreadSelectionChanged();
public slots:
    void doDeleteItems(QObject *sender = nullptr);
    void doStopLoading(QObject *sender = nullptr);
    void doReloadItems(QObject *sender = nullptr);
    void doRenameAsSelectedText(QObject *sender = nullptr);
    void doMarkAsReadOrUnread(QObject *sender = nullptr);
    void doMarkCurrentPageForSnapBack(QObject *sender = nullptr);
    void doSnapBack(QObject *sender = nullptr);
    void beginEditingBrowserContents(QObject *sender = nullptr);
    void targetInternetSearchField(QObject *sender = nullptr);
    // A menu item holding an address ("pfCommand" goToURLInMenuItem and the
    // address as "pfRepresentedObject") browses it; the items of a menu and
    // its submenus are browsed or captured together, each address once.
    void goToURLInMenuItem(QObject *sender = nullptr);
    void gotoAllURLsInSubMenus(QObject *sender = nullptr);
    // The toolbar item: the links inspector comes to the front. The menu
    // item shows or hides it.
    void showLinksInspector(QObject *sender = nullptr);
    void toggleLinksInspector(QObject *sender = nullptr);

private:
    // After entries changed: the inspector follows while it shows them.
    void refreshLinksView();
};

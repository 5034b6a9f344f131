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
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class MQTableObject;
class PFBrowserControllerInterface;
class PFDocumentWindow;
class PFEntry;
class PFLayoutController;
class PFPrintInfo;
class PFRootTable;
class PFSharedDataController;
class QProgressBar;
class QTimer;
class QWidget;

namespace kit {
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
    // The undo manager; null until the undo layer is in place.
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

    // ---------------------------------------------------------------------
    // Entries
    // ---------------------------------------------------------------------
    // Stub: lays the rendered table out and makes the entry's root table its
    // body (entry management).
    void didRender(PFEntry *entry, const std::shared_ptr<MQTableObject> &table, bool doLayout)
    {
        Q_UNUSED(entry);
        Q_UNUSED(table);
        Q_UNUSED(doLayout);
    }
    // Stub: the entry's root-table index in the layout, or not found.
    int indexInLayoutOfEntry(const PFEntry *entry) const;
    // Stub: removes the entry from the document.
    void removeEntry(PFEntry *entry) { Q_UNUSED(entry); }

    // ---------------------------------------------------------------------
    // Re-layout and entry options
    // ---------------------------------------------------------------------

    // ---------------------------------------------------------------------
    // Selection, stopping and reloading
    // ---------------------------------------------------------------------

    // ---------------------------------------------------------------------
    // Window set-up and close
    // ---------------------------------------------------------------------

    // ---------------------------------------------------------------------
    // Window interface
    // ---------------------------------------------------------------------

    // ---------------------------------------------------------------------
    // Actions and undo
    // ---------------------------------------------------------------------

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

    // ---------------------------------------------------------------------
    // Desktop
    // ---------------------------------------------------------------------

    // ---------------------------------------------------------------------
    // Layout delegate
    // ---------------------------------------------------------------------
    // Stubs until entry management answers them.
    bool isEntrySelectedForBodyTableObject(PFRootTable *table) override
    {
        Q_UNUSED(table);
        return false;
    }
    void activateEntryForBodyTableObject(PFRootTable *table) override { Q_UNUSED(table); }
    void deactivateEntryForBodyTableObject(PFRootTable *table) override { Q_UNUSED(table); }
    void scrollDocumentViewToFirstSelectedEntry() override {}

signals:
    // The edited state changed (the window's "[*]").
    void documentEditedChanged(bool edited);
    void fileNameChanged(const QString &path);

private:
    // Document file helpers (PFDocumentFile.cpp).
    bool buildFromDecodedArchive();
    bool buildWithoutArchive();
    bool askBeforeSavingAfterSkippedEntries();
    QString askForSavePath();
    void endLoading();

    // The document.
    QList<PFEntryRef> mEntries;
    std::unique_ptr<PFLayoutController> mLayout;
    std::unique_ptr<PFBrowserControllerInterface> mBrowser;
    kit::UndoManager *mUndoManager = nullptr;   // a child QObject when there
    std::unique_ptr<PFPrintInfo> mPrintInfo;
    std::shared_ptr<PFSharedDataController> mSharedDataController;
    QVariantMap mProperties;
    PFDocumentWindow *mWindow = nullptr;
    QPointer<QObject> mWindowGuard;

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
};

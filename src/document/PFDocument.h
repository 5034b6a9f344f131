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
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class MQHTMLObject;
class MQTableObject;
class PFBrowserControllerInterface;
class PFDocumentWindow;
class PFEntry;
class PFLayoutController;
class PFPrintInfo;
class PFRootTable;
class PFSharedDataController;
class QProgressBar;
class QTableView;
class QTimer;
class QWidget;

namespace kit {
class UndoManager;
}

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
    void showEditorForEntries();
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

private:
    void toggleEntryOption(PFEntry *entry, void (PFDocument::*toggle)(PFEntry *));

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
    // The selection changed (the toolbar and menus validate again).
    Q_SIGNAL void entrySelectionChanged();

private:
    void selectionChangedHere();
    void scrollEntriesTableToRow(int row);
    void moveInsertionPointToFirstEntry();
    QPointer<QTableView> mEntriesTableForSelection;

public:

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
    // Stub: redisplays the entry's row (every row for null).
    void entryNeedsDisplay(PFEntry *entry) { Q_UNUSED(entry); }

    // ---------------------------------------------------------------------
    // Toolbar and validation
    // ---------------------------------------------------------------------

    // ---------------------------------------------------------------------
    // Printing
    // ---------------------------------------------------------------------

    // ---------------------------------------------------------------------
    // Desktop
    // ---------------------------------------------------------------------

    // ---------------------------------------------------------------------
    // Layout delegate
    // ---------------------------------------------------------------------
    bool isEntrySelectedForBodyTableObject(PFRootTable *table) override;
    void activateEntryForBodyTableObject(PFRootTable *table) override;
    void deactivateEntryForBodyTableObject(PFRootTable *table) override;
    void scrollDocumentViewToFirstSelectedEntry() override;
    void didClickLinkURL(const QUrl &url) override;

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

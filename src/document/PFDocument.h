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

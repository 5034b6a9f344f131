/*
 * Builds and tears down a document and keeps its basic state: collaborators, window, file name,
 * change count and delayed calls. The constructor wires the layout to the document and a shared
 * undo manager, then asks the installed factory for a browser. The destructor cuts those links in
 * turn before the members go. The browser factory and the delay scheduler are process-wide, so a
 * new factory affects only documents constructed afterwards.
 */
#include "document/PFDocument.h"

#include "document/PFApplicationServices.h"
#include "document/PFBrowserControllerInterface.h"
#include "document/PFEntry.h"
#include "document/PFOptionsController.h"
#include "document/PFPrintInfo.h"
#include "kit/notify/NotificationCenter.h"
#include "kit/strings/LocalizedStrings.h"
#include "kit/undo/UndoManager.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "page/capture/PFSharedDataController.h"

#include <QFileInfo>
#include <QTimer>

namespace {

PFDocument::BrowserFactory &browserFactory()
{
    // Function-local, so it is constructed on first use and stays an empty function, which tests
    // false, until one is installed.
    static PFDocument::BrowserFactory factory;
    return factory;
}

PFDocument::DelayScheduler &delayScheduler()
{
    static PFDocument::DelayScheduler scheduler;
    return scheduler;
}

} // namespace

PFDocument::PFDocument(QObject *parent)
    : QObject(parent)
    , mLayout(std::make_unique<PFLayoutController>())
    , mPrintInfo(std::make_unique<PFPrintInfo>())
    , mSharedDataController(std::make_shared<PFSharedDataController>())
    , mFileType(nativeType())
{
    mLayout->setDelegate(this);
    mUndoManager = new kit::UndoManager(this);
    mLayout->setUndoManager(mUndoManager);
    mLayout->makeFlowController();
    // A new document's page: 0.6 inch margins all round, the layout in line.
    mPrintInfo->setUniformMarginInches(0.6f);
    mPrintInfo->setVerticallyCentered(false);
    mPrintInfo->applyToLayout(*mLayout);
    // Runs last, so the factory receives a document whose layout, undo manager and print info are
    // already set up.
    if (browserFactory())
        mBrowser = browserFactory()(this);
}

PFDocument::~PFDocument()
{
    // No notification reaches a document that was never closed.
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    // Entries outlive the document in sheets and the render queue: cut their
    // back pointers first.
    for (const auto &entry : std::as_const(mEntries))
        entry->detach();
    for (const auto &entry : std::as_const(mDeactivatedEntries))
        entry->detach();
    if (mBrowser)
        mBrowser->detach();
    // The options sheet is the window's child, or a window of its own when
    // the document has none: it goes with the document either way.
    delete mOptionsController.data();
    if (mLayout) {
        mLayout->detach();
        mLayout->setDelegate(nullptr);
        mLayout->setUndoManager(nullptr);
    }
    // Deleted by hand because QObject would delete its children only after this class's members,
    // the layout and entries among them, are gone. The exchange makes undoManager() read null
    // meanwhile.
    delete std::exchange(mUndoManager, nullptr);
}

void PFDocument::setBrowserFactory(BrowserFactory factory)
{
    browserFactory() = std::move(factory);
}

void PFDocument::setBrowser(std::unique_ptr<PFBrowserControllerInterface> browser)
{
    if (mBrowser) {
        // The search source belongs to the outgoing browser, so the find panel has to let go of it
        // before the browser is detached and destroyed.
        searchSourceWillGo(mBrowser->searchSource());
        mBrowser->detach();
    }
    mBrowser = std::move(browser);
}

void PFDocument::setPrintInfoRecord(const PFPrintInfo &info)
{
    *mPrintInfo = info;
}

void PFDocument::setWindow(PFDocumentWindow *window, QObject *windowObject)
{
    // Without an object to watch, the window could not be seen to go, so the pointer is not kept.
    mWindow = windowObject ? window : nullptr;
    mWindowGuard = windowObject;
}

void PFDocument::setSharedDataController(std::shared_ptr<PFSharedDataController> store)
{
    // A null store is replaced by a new empty one, so sharedDataController() does not become null
    // here.
    mSharedDataController = store ? std::move(store) : std::make_shared<PFSharedDataController>();
}

QString PFDocument::pointerString() const
{
    return PFApplicationServices::pointerString(this);
}

void PFDocument::setFileName(const QString &path)
{
    if (path == mFileName)
        return;
    mFileName = path;
    emit fileNameChanged(path);
}

QString PFDocument::displayName() const
{
    if (!mFileName.isEmpty())
        return QFileInfo(mFileName).completeBaseName();
    const QString untitled = kit::localizedString(QStringLiteral("Untitled"));
    // Numbers 0 and 1 both give the plain name; 3 gives "Untitled 3".
    return mUntitledNumber > 1 ? QStringLiteral("%1 %2").arg(untitled).arg(mUntitledNumber) : untitled;
}

void PFDocument::updateChangeCount(ChangeType change)
{
    const bool wasEdited = isDocumentEdited();
    // Counted even when the edited state stays the same, as with a clear at 0.
    ++mChangeGeneration;
    switch (change) {
    case ChangeDone:
        ++mChangeCount;
        break;
    case ChangeUndone:
        // May go below 0: undoing a change made before the last save gives -1, which still counts
        // as edited.
        --mChangeCount;
        break;
    case ChangeCleared:
        mChangeCount = 0;
        break;
    }
    if (wasEdited != isDocumentEdited())
        emit documentEditedChanged(isDocumentEdited());
}

void PFDocument::clearChangeCount()
{
    updateChangeCount(ChangeCleared);
}

void PFDocument::performAfterDelay(int milliseconds, const char *name, DelayedCall call)
{
    if (!call)
        return;
    if (delayScheduler()) {
        delayScheduler()(this, milliseconds, name, std::move(call));
        return;
    }
    // Passing the document as context makes Qt drop the call if the document is destroyed first.
    QTimer::singleShot(milliseconds, this, std::move(call));
}

void PFDocument::setDelayScheduler(DelayScheduler scheduler)
{
    delayScheduler() = std::move(scheduler);
}


// PFDocument: the window's set-up once it exists, the warning shown before a
// document that watches pages closes, and the close, with its order of
// detaching.

#include "document/PFDocument.h"

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "document/PFLinksInspector.h"
#include "document/PFPrintInfo.h"
#include "document/PFSearchController.h"
#include "kit/notify/NotificationCenter.h"
#include "kit/strings/LocalizedStrings.h"
#include "kit/undo/UndoManager.h"
#include "layout/edit/PFEditController.h"
#include "layout/pages/PFLayoutController.h"
#include "util/PFPreferences.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

PFDocument::AlertSheetHook &alertSheetHook()
{
    static PFDocument::AlertSheetHook hook;
    return hook;
}

// The two status images of the entries table, drawn once: a green dot for
// an entry as captured, an orange pencil mark for one edited since.
QIcon drawStatusImage(const QColor &colour, bool edited)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(140));
    painter.setBrush(colour);
    if (edited) {
        const QPointF pencil[] = {{3, 13}, {4, 10}, {11, 3}, {13, 5}, {6, 12}};
        painter.drawPolygon(pencil, 5);
    } else {
        painter.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    }
    return QIcon(pixmap);
}

} // namespace

// Class set-up ------------------------------------------------------------------

QIcon PFDocument::freshStatusImage()
{
    static const QIcon image = drawStatusImage(QColor(0x3c, 0xb3, 0x4a), false);
    return image;
}

QIcon PFDocument::modifiedStatusImage()
{
    static const QIcon image = drawStatusImage(QColor(0xf0, 0x8c, 0x1e), true);
    return image;
}

// Window set-up -----------------------------------------------------------------

void PFDocument::makeWindowControllers(QObject *controller)
{
    if (mWindow)
        return;
    auto *window = new PFDocumentWindow(controller);
    window->setDocument(this);
    setWindow(window, window);

    // The layout's view shows the pages in the editor; the browser's view
    // fills the browser tab when there is one.
    window->setDocumentView(mLayout->docView());
    // The in-place editor is a panel of the window.
    mLayout->setEditController(new PFEditController(window, window));
    mLayout->setPageCounterField(window->pageCounterField);
    mLayout->setPageCounter();
    if (mBrowser) {
        if (QWidget *view = mBrowser->browserView())
            window->setBrowserView(view);
    }

    // What the window reports, to the document's handlers.
    connect(window, &PFDocumentWindow::tabSelected, this,
            [this](const QString &identifier) { tabViewDidSelectTabViewItem(identifier); });
    connect(window, &PFDocumentWindow::drawerTabSelected, this,
            [this](const QString &identifier) { activateTab(identifier); });
    connect(window, &PFDocumentWindow::windowResized, this, [this] { windowDidResize(); });
    connect(window, &PFDocumentWindow::documentViewResized, this, [this] { windowDidResize(); });
    connect(window, &PFDocumentWindow::drawerVisibilityChanged, this, [this] { thumbnailsVisibilityChanged(); });
    connect(window->drawerModeControl, &QTabBar::currentChanged, this, [this] { changedDrawerMode(nullptr); });
    connect(window->scaleSlider, &QSlider::valueChanged, this, [this] { sliderSetScale(mWindow->scaleSlider); });
    connect(window->scaleButton, &QPushButton::clicked, this, [this] { sliderSetDefault(mWindow->scaleButton); });
    connect(window->browseEditButton, &QToolButton::clicked, this, [this] { browseEditToggle(mWindow->browseEditButton); });
    connect(window->addURLField, &PFAddressField::accepted, this, [this] { toolbarDoAddURL(mWindow->addURLField); });
    connect(window->showFramesButton, &QToolButton::clicked, this,
            [this] { showFramesToggle(mWindow->showFramesButton); });
    setUpEditBar();
    setUpSearchController();
    setUpThumbnails();
    connect(this, &PFDocument::documentEditedChanged, window, &QWidget::setWindowModified);
    window->setWindowModified(isDocumentEdited());

    windowControllerDidLoadNib();
}

void PFDocument::windowControllerDidLoadNib()
{
    PFDocumentWindow *window = mWindow;
    if (!window)
        return;

    // 1. Selection changes do not scroll the layout during the set-up.
    _reactToSelectionChanges = false;
    mHasAutoBrowse = true;
    mIsCurrentDocument = true;
    mProperties = QVariantMap();

    // 2. The drawer shows only its first view.
    window->drawerSplitView->setSuppressSecondView(true);

    // 3. The document keeps the layout pane's fixed parts; the layout view's
    // frame changes (the scene's extent) reach the document.
    window->theSplitView->maxCoordinate = [this](int height) { return splitViewConstrainMaxCoordinate(height); };
    connect(mLayout->scene(), &QGraphicsScene::sceneRectChanged, this, [this] { documentFrameChanged(); });

    // 4. Observations.
    kit::NotificationCenter::defaultCenter().addObserver(
        this, globalDrawerNotificationName(), nullptr,
        [this](const kit::Notification &note) { globalDrawerNotification(note.userInfo.value(QStringLiteral("open")).toBool()); });
    kit::NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("PFBrowserUnreadSelectionChangedNotification"), nullptr,
        [this](const kit::Notification &) { browserUnreadSelectionChanged(); });
    observeFreshnessNotifications();

    // 5. The freshness timer: every 20 s, first at once. 6. The missing
    // thumbnails: every second. Their handlers belong to the freshness checks
    // and the thumbnail strip; without them the timers tick for nothing.
    const auto checkFreshness = [this] {
        if (_checkFreshnessTimer && _checkFreshnessTimer->isActive()
            && metaObject()->indexOfMethod("checkFreshnessOfAllEntries(QObject*)") >= 0)
            QMetaObject::invokeMethod(this, "checkFreshnessOfAllEntries", Q_ARG(QObject *, _checkFreshnessTimer));
    };
    if (!_checkFreshnessTimer) {
        _checkFreshnessTimer = new QTimer(this);
        _checkFreshnessTimer->setInterval(20000);
        connect(_checkFreshnessTimer, &QTimer::timeout, this, checkFreshness);
    }
    _checkFreshnessTimer->start();
    QTimer::singleShot(0, this, checkFreshness);
    if (!_thumbUpdateTimer) {
        _thumbUpdateTimer = new QTimer(this);
        _thumbUpdateTimer->setInterval(1000);
        connect(_thumbUpdateTimer, &QTimer::timeout, this, [this] {
            if (_thumbUpdateTimer->interval() != 1000)
                _thumbUpdateTimer->setInterval(1000);
            if (metaObject()->indexOfMethod("getMissingThumbnail(QObject*)") >= 0)
                QMetaObject::invokeMethod(this, "getMissingThumbnail", Q_ARG(QObject *, _thumbUpdateTimer));
        });
    }
    _thumbUpdateTimer->start();

    // 7.
    _cacheNumSelectedLoadingEntries = -1;
    mViewScale = 1.0f;
    mLastViewScale = 0.0f;

    // 8. Page set-up: 0.6 inch margins, the layout follows the print info and
    // works out its paper again; the document is its delegate.
    setUniformMarginInches(0.6f);
    updateLayoutFromPrintInfo(*mPrintInfo);
    mLayout->paperLayoutChanged();
    mLayout->setDelegate(this);

    // 9. No entry selected.
    setSelectedEntryIndices({});


    // 11. The toolbar "pf_toolbar", customisable and saved, with the
    // document's items; the document validates the menu items.
    setUpToolbar();

    // 12. The browse/edit switch pushes in while pressed.
    window->browseEditButton->setDown(false);
    mHideToolbarAfterURLAcceptance = false;

    // 13. The entries table, with the document as its data source.
    setUpEntriesTable();

    // 14.
    mIsEditingRow = -1;

    // 15. The editor first, then the browser: a new window opens on the
    // browser until the document's state says otherwise. A browser without
    // a view of its own (the stand-in, which turns every browsed page into
    // an entry) leaves the window on the editor, where those pages show.
    editorActivate(nullptr);
    if (hasBrowserView())
        browserActivate(nullptr);

    // 16.
    mLayout->setUndoManager(mUndoManager);

    // 17. The content; when it cannot be built the document says so and
    // closes on the next pass of the event loop.
    if (!useLoadedDocument()) {
        beginAlertSheetWithTitle(kit::localizedString(QStringLiteral("Can Not Open Document")),
                                 kit::localizedString(QStringLiteral("OK")), QString(), QString(),
                                 kit::localizedString(QStringLiteral("This Pageforager document could not be opened.")));
        performAfterDelay(0, "autoClose", [this] { autoClose(); });
    }

    // 18. The ruler follows the document.
    updateShowRulerMenuItem();
    applyRulerVisibility();

    // 19.
    _reactToSelectionChanges = true;
}

// Alerts and the close warning ----------------------------------------------------

void PFDocument::setAlertSheetHook(AlertSheetHook hook)
{
    alertSheetHook() = std::move(hook);
}

int PFDocument::beginAlertSheetWithTitle(const QString &title, const QString &defaultButton,
                                         const QString &alternateButton, const QString &otherButton,
                                         const QString &message)
{
    if (alertSheetHook())
        return alertSheetHook()(this, title, message);
    QMessageBox box(mWindow);
    box.setWindowModality(mWindow ? Qt::WindowModal : Qt::ApplicationModal);
    box.setIcon(QMessageBox::Warning);
    box.setText(title);
    box.setInformativeText(message);
    QPushButton *defaultPush = box.addButton(defaultButton.isEmpty() ? kit::localizedString(QStringLiteral("OK"))
                                                                     : defaultButton,
                                             QMessageBox::AcceptRole);
    QPushButton *otherPush = otherButton.isEmpty() ? nullptr : box.addButton(otherButton, QMessageBox::RejectRole);
    QPushButton *alternatePush = nullptr;
    if (!alternateButton.isEmpty()) {
        // The alternate button comes third, with Command-M.
        alternatePush = box.addButton(alternateButton, QMessageBox::ActionRole);
        alternatePush->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
    }
    box.setDefaultButton(defaultPush);
    box.exec();
    if (box.clickedButton() == alternatePush && alternatePush)
        return AlertAlternateReturn;
    if (box.clickedButton() == otherPush && otherPush)
        return AlertOtherReturn;
    if (box.clickedButton() == defaultPush)
        return AlertDefaultReturn;
    return AlertOtherReturn;
}

bool PFDocument::shouldCloseWindowController()
{
    const bool allowChecking = PFPreferences::boolForKey(PFPrefsAllowWebPageUpdateChecking);
    const bool warn = !mBypassBeaconAlertOnClose && allowChecking && mBrowser && mBrowser->numberOfAutoCaptureURLs() != 0;
    mBypassBeaconAlertOnClose = false;
    if (!warn)
        return true;
    const int answer = beginAlertSheetWithTitle(
        kit::localizedString(QStringLiteral("AutoCaptureCloseWarningTitle")),
        kit::localizedString(QStringLiteral("AutoCaptureCloseWarningYesCloseButton")),
        kit::localizedString(QStringLiteral("AutoCaptureCloseWarningHideButton")),
        kit::localizedString(QStringLiteral("AutoCaptureCloseWarningNoCloseButton")),
        kit::localizedString(QStringLiteral("AutoCaptureCloseWarningMessage")));
    if (!alertDidEnd(answer))
        return false;
    // The close goes on now, as the window's second close request would:
    // past the warning, which that request finds bypassed once.
    mBypassBeaconAlertOnClose = false;
    return true;
}

bool PFDocument::alertDidEnd(int returnCode)
{
    mBypassBeaconAlertOnClose = false;
    switch (returnCode) {
    case AlertDefaultReturn:
        mBypassBeaconAlertOnClose = true;
        return true;
    case AlertAlternateReturn:
        if (mWindow)
            mWindow->showMinimized();
        return false;
    default:
        return false;
    }
}

void PFDocument::autoClose()
{
    if (mWindow)
        mWindow->close();
    else
        close();
}

// Close ---------------------------------------------------------------------------

void PFDocument::close()
{
    if (mIsClosed)
        return;
    mIsClosed = true;
    // 1. Entries: no back pointer, out of the render queue.
    for (const PFEntryRef &entry : std::as_const(mEntries))
        entry->detach();
    // 2. The entries table asks nothing of the document any more.
    detachEntriesTable();
    // 3. The links inspector shows nothing of the document, whoever it
    // showed: it is taken over, emptied and left without an owner.
    if (PFLinksSource *links = PFLinksSource::sharedSource()) {
        links->setOwner(this);
        links->setHTMLObjectArray({});
        links->setSuggestionsArray({});
        links->setOwner(nullptr);
    }
    // 4. No notification reaches the document again.
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    // 5. Browser and layout.
    if (mBrowser)
        mBrowser->detach();
    mLayout->detach();
    mLayout->setDelegate(nullptr);
    if (PFSearchController *search = searchController())
        search->detach();
    // 6. Timers.
    for (QTimer *timer : {mRelayoutTimer, _checkFreshnessTimer, _thumbUpdateTimer})
        if (timer)
            timer->stop();
    // 7. Undo.
    if (mUndoManager)
        mUndoManager->clear();
    // 8. The window goes out of sight; whoever opened the document deletes it.
    if (mWindow) {
        mWindow->setMenuValidator({});
        mWindow->hide();
    }
}

QString PFDocument::description() const
{
    return QStringLiteral("<%1 %2: '%3' %4 entries, %5 URLs>")
        .arg(QString::fromLatin1(metaObject()->className()), pointerString(), displayName())
        .arg(mEntries.size())
        .arg(mBrowser ? mBrowser->numberOfHistoryURLs() : 0);
}

/*
 * Runs the application's life from splash window to shutdown, tracks which document is current,
 * and carries out the menu commands that belong to no single document. Launching sets up the
 * splash window, observers, timer and links inspector at once, then leaves opening the arguments
 * and the remaining steps to the event loop. Focus changes feed the current document, which is
 * checked against the controller's open list whenever it is asked for. Several menu commands are
 * passed on to an empty document, found or newly opened, while others go to panels that may be
 * absent.
 */
#include "shell/PFAppDelegate.h"

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocument.h"
#include "document/PFDocumentController.h"
#include "document/PFDocumentWindow.h"
#include "document/PFLinksInspector.h"
#include "document/PFMenuTable.h"
#include "kit/core/Resources.h"
#include "kit/defaults/UserDefaults.h"
#include "kit/notify/NotificationCenter.h"
#include "kit/strings/LocalizedStrings.h"
#include "layout/elements/MQParentView.h"
#include "layout/pages/PFLayoutController.h"
#include "shell/PFCompanionItems.h"
#include "shell/PFPreferencesPanel.h"
#include "shell/PFQuickStartController.h"
#include "shell/PFSubscribeController.h"
#include "util/MQSimpleImageView.h"
#include "util/MQUtility.h"
#include "util/PFInternetAvailabilityMonitor.h"
#include "util/PFLiveResources.h"
#include "util/PFPreferences.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtDebug>

namespace {

const QString kSearchEngineChangedNotification = QStringLiteral("PFSearchEngineChangedNotification");
const QString kUnreadSelectionChangedNotification = QStringLiteral("PFBrowserUnreadSelectionChangedNotification");
// updateInternetSearchMenu finds the search item in each document window's menus by this tag, so
// the item must carry the same number.
constexpr int kInternetSearchTag = 10024;

// A frameless, translucent window showing a picture, with the version
// written on it; presses and Escape go to `clicked` when one is given.
class PFImageWindow : public QWidget
{
public:
    // Closing the window also deletes it, so whoever keeps a pointer must clear it or hold one
    // that notices the deletion. The size is fixed to the picture, and the picture view fills the
    // whole window.
    PFImageWindow(const QImage &image, QWidget *parent) : QWidget(parent)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_DeleteOnClose);
        setFixedSize(image.size());
        mView = MQSimpleImageView::viewWithImage(image, this);
        mView->setGeometry(rect());
    }

    MQSimpleImageView *imageView() const { return mView; }
    std::function<void()> clicked;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Without a `clicked` handler, as on the splash window, these keys get the ordinary widget
        // treatment. With one, the event stops here, because the handler may already have closed
        // the window.
        if (clicked && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return)) {
            clicked();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    MQSimpleImageView *mView = nullptr;
};

// The resources have to be registered before the path is looked up, otherwise the picture would
// not be found. "splash" becomes ":/images/splash.png"; a picture that cannot be loaded gives a
// null image, which both users of these pictures check for.
QImage bundleImage(const char *name)
{
    kit::ensureResources();
    return QImage(QStringLiteral(":/images/%1.png").arg(QLatin1String(name)));
}

// Tells only whether the text parses strictly as a URL with a scheme of two letters or more. Which
// schemes can be opened is decided in openArguments, so "mailto:" passes here and still ends in
// the alert there.
bool isAddress(const QString &argument)
{
    const QUrl url(argument, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1; // "C:" is no scheme here, but keep one-letter ones out
}

} // namespace

// Both pictures are loaded up front, so the splash window can appear as the first step of
// launching. The controller may be null; then no documents are followed.
PFAppDelegate::PFAppDelegate(PFDocumentController *controller, QObject *parent)
    : QObject(parent)
    , mController(controller)
    , mSplashImage(bundleImage("splash"))
    , mAboutImage(bundleImage("about"))
{
    registerLayoutViewQueries();
    // Saves and opens of every document reach the desktop: its recent lists,
    // thumbnails and the file's metadata.
    if (mController) {
        connect(mController, &PFDocumentController::documentAdded, this, [](PFDocument *document) {
            document->connectDesktopIntegration();
            // The connection made just above cannot report a read that took place before the
            // document was added. A document arriving with a file name and the native type is
            // therefore reported here; untitled ones and other types are not.
            if (!document->fileName().isEmpty() && document->fileType() == PFDocument::nativeType())
                document->fileWasReadForDesktop(document->fileName());
        });
    }
}

// The notification callbacks hold a bare pointer to this object, so they must be removed before it
// goes. The flag is already off when applicationWillTerminate has run. The shared services pointer
// is cleared only if it still points here, so that another object registered since then stays in
// place.
PFAppDelegate::~PFAppDelegate()
{
    if (mObserving)
        kit::NotificationCenter::defaultCenter().removeObserver(this);
    if (PFApplicationServices::shared() == this)
        PFApplicationServices::setShared(nullptr);
    delete mSplashWindow.data();
    delete mAboutWindow.data();
}

// Gives the general view utilities their knowledge of the layout's view classes. The three
// functions capture nothing, so they do not depend on how long this delegate lives.
void PFAppDelegate::registerLayoutViewQueries()
{
    MQUtility::ViewHierarchyQueries queries;
    // A layout parent view answers with its own list of children and subviews; any other item
    // falls back to the scene's child items.
    queries.children = [](const QGraphicsItem *item) {
        if (const auto *parent = dynamic_cast<const MQParentView *>(item))
            return parent->childAndSubviews();
        return item->childItems();
    };
    // Being of the child class is not enough: the item must have a parent view, and that parent
    // must confirm it as a child.
    queries.isLightweightChild = [](const QGraphicsItem *item) {
        const auto *child = dynamic_cast<const MQChildView *>(item);
        const MQParentView *parent = child ? child->parentView() : nullptr;
        return parent && parent->isAChild(item);
    };
    queries.className = [](const QGraphicsItem *item) {
        const auto *view = dynamic_cast<const MQParentView *>(item);
        return view ? view->className() : QString();
    };
    MQUtility::setViewHierarchyQueries(std::move(queries));
}

// Start-up -------------------------------------------------------------------

bool PFAppDelegate::checkSystemRequirements()
{
    if (MQUtility::isPantherOrLater())
        return true;
    QMessageBox alert(QMessageBox::Critical, kit::localizedString(QStringLiteral("SystemRequirements")),
                      kit::localizedString(QStringLiteral("RequiresPanther")));
    alert.addButton(kit::localizedString(QStringLiteral("QuitButton")), QMessageBox::AcceptRole);
    alert.exec();
    return false;
}

// The order matters: the splash window comes first so that it covers the rest of the work, and the
// event listener starts last, when the observers and the links inspector that its documents may
// need are in place.
void PFAppDelegate::applicationWillFinishLaunching()
{
    mSplashWindow = createAndDisplaySplashScreen();

    auto &center = kit::NotificationCenter::defaultCenter();
    center.addObserver(this, PFInternetBecameAvailableNotification, nullptr,
                       [this](const kit::Notification &) { internetBecameAvailable(); });
    center.addObserver(this, kSearchEngineChangedNotification, nullptr,
                       [this](const kit::Notification &) { updateInternetSearchMenu(); });
    // Tells applicationWillTerminate and the destructor that there are observers to remove.
    mObserving = true;

    clearCacheIfAsked();

    // Keeps the main loop turning while the user does nothing.
    mPurgeAutoreleaseTimer = new QTimer(this);
    mPurgeAutoreleaseTimer->setInterval(PurgeIntervalMilliseconds);
    connect(mPurgeAutoreleaseTimer, &QTimer::timeout, this, &PFAppDelegate::purgeAutorelease);
    mPurgeAutoreleaseTimer->start();

    // The current document follows the active window.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &PFAppDelegate::focusWindowChanged);

    // The bookmarks menu is filled by the browser when it arrives; its
    // filler goes in here.

    // The links inspector exists from the start, so that documents opened
    // from here on hand it their pages.
    if (!PFLinksController::sharedController())
        mLinksController = new PFLinksController(this);

    // Events from other programs are handled from here on.
    if (mStartEventListener)
        mStartEventListener();
}

// Each argument is tried first as an existing path, so a file whose name looks like an address
// still opens as a file. Next come file addresses, turned into local paths, and web addresses,
// loaded into an empty document. Whatever is left, such as a missing file or another scheme, gets
// an alert, and the loop goes on with the next argument once it is closed.
void PFAppDelegate::openArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.isEmpty())
            continue;
        QString path;
        if (QFileInfo::exists(argument)) {
            path = argument;
        } else if (isAddress(argument)) {
            const QUrl url(argument);
            const QString scheme = url.scheme().toLower();
            if (scheme == QLatin1String("file")) {
                path = url.toLocalFile();
            } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
                if (PFDocument *document = emptyDocument())
                    document->doBrowseURLString(url.toString());
                continue;
            }
        }
        // The controller says itself why a file it was given cannot be opened.
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            // The path is made absolute, so the document does not depend on the working directory
            // the program was started from.
            mController->openDocumentWithContentsOfFile(QFileInfo(path).absoluteFilePath(), true);
            continue;
        }
        QMessageBox alert(QMessageBox::Warning, QApplication::applicationDisplayName(),
                          kit::localizedString(QStringLiteral("OpenFailed")).arg(argument), QMessageBox::Ok);
        alert.setInformativeText(kit::localizedString(QStringLiteral("OpenFailedInfo")));
        alert.setObjectName(QStringLiteral("openFailedAlert"));
        alert.exec();
    }
}

void PFAppDelegate::applicationDidFinishLaunching()
{
    if (mSplashWindow) {
        // An untitled document is opened only when the arguments produced none and none is still
        // loading.
        if (!mIsLoadingDocument && documents().isEmpty())
            mController->openUntitledDocument(true);
        // Closing deletes the window, so the pointer is dropped straight away.
        mSplashWindow->close();
        mSplashWindow = nullptr;
    }
    // The file managers' actions: offered when missing, updated when older;
    // the menu item goes once they are in place or when there are none.
    if (DoContextualMenuSupportSuggestions(true) || ContextualMenuPluginState(false) == 0)
        mInstallCMMenuItemRemoved = true;
    DashboardWidgetState(true);
    // The mere presence of the key holds the quick start window back, whatever value is stored
    // under it.
    if (mQuickstartController
        && !kit::UserDefaults::standardUserDefaults().contains(PFSuppressQuickStartAtLaunch))
        mQuickstartController->reveal(this);
    subscribeController()->checkIfTimeToOfferSubscribe();
    if (PFLinksController *links = PFLinksController::sharedController())
        links->appDidFinishLaunching();
}

// Made on first use and owned by this delegate, so later calls answer the same controller.
PFSubscribeController *PFAppDelegate::subscribeController()
{
    if (!mSubscribeController)
        mSubscribeController = new PFSubscribeController(this);
    return mSubscribeController;
}

// The arguments are opened before applicationDidFinishLaunching runs, since that step looks at the
// open documents to decide on an untitled one. The delayed part holds its own copy of the
// arguments and is dropped if the delegate is destroyed first.
void PFAppDelegate::launch(const QStringList &arguments)
{
    applicationWillFinishLaunching();
    // The rest once the event loop runs, so the splash window is seen.
    QTimer::singleShot(0, this, [this, arguments]() {
        openArguments(arguments);
        applicationDidFinishLaunching();
    });
}

// Stops reacting to the outside while windows and documents go away: closing them no longer
// changes the current document. Clearing the flag keeps the destructor from removing the observers
// a second time.
void PFAppDelegate::applicationWillTerminate()
{
    if (mObserving) {
        kit::NotificationCenter::defaultCenter().removeObserver(this);
        mObserving = false;
    }
    disconnect(qApp, &QGuiApplication::focusWindowChanged, this, &PFAppDelegate::focusWindowChanged);
    if (PFLinksSource *links = PFLinksSource::sharedSource())
        links->detach();
}

QString PFAppDelegate::versionText() const
{
    return QCoreApplication::applicationVersion();
}

// The caller gets a window that is not yet shown and that deletes itself when closed. It is always
// a PFImageWindow, which orderFrontAboutPanel relies on for its cast.
QWidget *PFAppDelegate::makeImageWindow(const QImage &image, const QPoint &versionAt, QWidget *parent)
{
    auto *window = new PFImageWindow(image, parent);
    // The version: 200 x 20 at the given place, measured from the bottom left.
    auto *version = new QLabel(versionText(), window->imageView());
    version->setObjectName(QStringLiteral("versionField"));
    version->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    version->setAttribute(Qt::WA_TranslucentBackground);
    version->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 220); background: transparent;"));
    // Widget coordinates run down from the top, so the height is turned round. For a picture 300
    // high and a place 80 above the bottom, the label's top is 300 - 80 - 20 = 200 and its lower
    // edge lies 80 above the bottom.
    version->setGeometry(versionAt.x(), image.height() - versionAt.y() - 20, 200, 20);
    return window;
}

// Answers null when there is no picture; launching then goes on without a splash window.
QWidget *PFAppDelegate::createAndDisplaySplashScreen()
{
    if (mSplashImage.isNull())
        return nullptr;
    QWidget *window = makeImageWindow(mSplashImage, QPoint(40, 80), nullptr);
    window->setObjectName(QStringLiteral("splashWindow"));
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // Centred in the area left free by panels and task bars. With 1920 x 1040 available from
        // (0, 0), a window of 400 x 300 goes to (760, 370).
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QString PFAppDelegate::cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

// Removes a folder with all it holds and answers whether everything went. A folder that does not
// exist counts as removed, and a plain file is simply deleted.
bool PFAppDelegate::removeFolderWithoutFollowingLinks(const QString &folder)
{
    const QFileInfo root(folder);
    // This test has to come before the one for existence, because a link whose target is gone
    // counts as not existing and would be left behind.
    if (root.isSymLink())
        return QFile::remove(folder); // the link, not where it points
    if (!root.exists())
        return true;
    if (!root.isDir())
        return QFile::remove(folder);
    bool removed = true;
    QDir dir(folder);
    // Hidden and system entries are listed too, as any entry left over would make the final rmdir
    // fail. Leaving out "." and ".." keeps the recursion inside the folder.
    const QFileInfoList children
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &child : children) {
        if (child.isDir() && !child.isSymLink())
            removed = removeFolderWithoutFollowingLinks(child.filePath()) && removed;
        else
            removed = QFile::remove(child.filePath()) && removed;
    }
    return QDir().rmdir(folder) && removed;
}

// A provider function, when one is set, takes the place of the shared live resources.
QVariantMap PFAppDelegate::liveResources() const
{
    if (mLiveResources)
        return mLiveResources();
    return PFLiveResources::sharedInstance().resources();
}

void PFAppDelegate::clearCacheIfAsked()
{
    // A missing or non-numeric value reads as 0, so the cache is kept unless the resources ask
    // plainly for clearing. A failed removal is only logged and does not hold up launching.
    if (liveResources().value(QStringLiteral("clearCacheAtLaunch")).toInt() == 0)
        return;
    const QString folder = cacheFolder();
    if (!folder.isEmpty() && !removeFolderWithoutFollowingLinks(folder))
        qInfo().noquote() << "The cache folder could not be removed whole:" << folder;
}

// Documents --------------------------------------------------------------------

QList<PFDocument *> PFAppDelegate::documents() const
{
    return mController ? mController->documents() : QList<PFDocument *>();
}

// Compares pointers only and never looks into the document. The cast is needed because the list
// holds non-const pointers.
bool PFAppDelegate::isOpen(const PFDocument *document) const
{
    return document && documents().contains(const_cast<PFDocument *>(document));
}

PFDocument *PFAppDelegate::currentDocument() const
{
    // A document that went, or is no longer among the open ones, is not
    // current, whatever the window notifications last said.
    PFDocument *document = mCurrentDocument.data();
    return isOpen(document) ? document : nullptr;
}

// Searches from the end of the open list, so the last empty document wins, and brings its window
// back if it is minimised. With no empty document a new untitled one is opened; null is possible,
// so callers check.
PFDocument *PFAppDelegate::emptyDocument()
{
    const QList<PFDocument *> open = documents();
    for (qsizetype i = open.size() - 1; i >= 0; --i) {
        PFDocument *document = open.at(i);
        if (!document->isEmpty())
            continue;
        if (QWidget *window = document->theWindow(); window && window->isMinimized())
            window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        return document;
    }
    return mController ? mController->openUntitledDocument(true) : nullptr;
}

PFDocument *PFAppDelegate::documentObjectFromPointerString(const QString &text) const
{
    const DocumentObject found = objectFromPointerString(text);
    return found.kind == DocumentObject::Document ? found.document : nullptr;
}

// The text is only compared with the pointer texts of open documents, their browsers and their
// layouts, never turned back into a pointer. Text naming an object that has gone therefore
// normally finds nothing. A browser or layout match also answers the document it belongs to.
PFAppDelegate::DocumentObject PFAppDelegate::objectFromPointerString(const QString &text) const
{
    if (text.isEmpty())
        return {};
    const QList<PFDocument *> open = documents();
    for (qsizetype i = open.size() - 1; i >= 0; --i) {
        PFDocument *document = open.at(i);
        if (document->pointerString() == text)
            return {DocumentObject::Document, document};
        if (document->theBrowser() && pointerString(document->theBrowser()) == text)
            return {DocumentObject::Browser, document};
        if (document->theLayout() && pointerString(document->theLayout()) == text)
            return {DocumentObject::Layout, document};
    }
    return {};
}

// Only widgets that already have a native window can match. Null means that no window has the
// focus, or that it belongs to no top-level widget.
QWidget *PFAppDelegate::widgetForWindow(QWindow *window) const
{
    if (!window)
        return nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}

void PFAppDelegate::focusWindowChanged(QWindow *window)
{
    QWidget *widget = widgetForWindow(window);
    // The links inspector acts on the current document: taking the
    // keyboard, it leaves that document current.
    if (widget && PFLinksController::sharedController()
        && widget == PFLinksController::sharedController()->thePanel())
        return;
    // The old window resigns before the new one takes over, so windowBecameMain has the last word
    // on the current document. When the focus leaves the program, the widget is null and only the
    // resigning half runs.
    if (mLastMainWindow && mLastMainWindow != widget)
        windowResignedMain(mLastMainWindow);
    mLastMainWindow = widget;
    if (widget)
        windowBecameMain(widget);
}

// A window that belongs to no document leaves no document current. The links inspector never gets
// this far, as focusWindowChanged returns early for it.
void PFAppDelegate::windowBecameMain(QWidget *window)
{
    const QList<PFDocument *> open = documents();
    PFDocument *current = nullptr;
    for (qsizetype i = open.size() - 1; i >= 0 && window; --i) {
        if (open.at(i)->theWindow() == window) {
            current = open.at(i);
            break;
        }
    }
    mCurrentDocument = current;
    // Every document that answers it is told whether it is the current one.
    for (qsizetype i = open.size() - 1; i >= 0; --i) {
        PFDocument *document = open.at(i);
        // The method is looked up by its signature first, because Qt prints a warning when asked
        // to invoke one that does not exist.
        if (document->metaObject()->indexOfMethod("setIsCurrentDocument(bool)") >= 0)
            QMetaObject::invokeMethod(document, "setIsCurrentDocument", Q_ARG(bool, document == current));
    }
    // Posted after the documents have been told, so observers find them up to date, and also when
    // the same document stays current.
    kit::NotificationCenter::defaultCenter().postNotification(kUnreadSelectionChangedNotification, this);
}

// Losing the focus alone does not end being current: the document stays so while it is open and
// its window exists unminimised. Switching to another program and back thus keeps it.
void PFAppDelegate::windowResignedMain(QWidget *window)
{
    Q_UNUSED(window);
    PFDocument *current = mCurrentDocument.data();
    const QWidget *currentWindow = current ? current->theWindow() : nullptr;
    if (!isOpen(current) || !currentWindow || currentWindow->isMinimized())
        mCurrentDocument = nullptr;
}

// Timers and notifications -------------------------------------------------------

void PFAppDelegate::purgeAutorelease()
{
    // The event queue takes ownership of the event and deletes it after delivery.
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(PurgeEventType), Qt::NormalEventPriority);
}

// The user's stored choice comes first, then the first engine in the live resources. If neither
// gives a name, the menu titles stay as they are.
void PFAppDelegate::updateInternetSearchMenu()
{
    QString name = PFPreferences::objectForKey(QStringLiteral("searchEngine")).toString();
    if (name.isEmpty()) {
        const QVariantList engines = liveResources().value(QStringLiteral("searchEngines")).toList();
        if (!engines.isEmpty())
            name = engines.first().toMap().value(QStringLiteral("name")).toString();
    }
    if (name.isEmpty())
        return;
    const QString title = kit::localizedString(QStringLiteral("XSearch...")).arg(name);
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<PFDocumentWindow *>(widget)) {
            if (QAction *item = window->menuActionForTag(kInternetSearchTag))
                item->setText(title);
        }
    }
}

void PFAppDelegate::internetBecameAvailable()
{
    PFLiveResources::sharedInstance().getLiveResourcesIfNecessaryWithIdentifier();
}

// Menu commands ------------------------------------------------------------------

void PFAppDelegate::forwardToEmptyDocument(const char *command, QObject *sender)
{
    PFDocument *document = emptyDocument();
    if (!document)
        return;
    const QByteArray name(command);
    QPointer<QObject> from(sender);
    QPointer<PFDocument> target(document);
    // `hadSender` tells a command sent without a sender, which still runs, from one whose sender
    // was destroyed during the wait, which is dropped.
    document->performAfterDelay(250, command, [target, name, from, hadSender = sender != nullptr]() {
        if (!target || (hadSender && !from))
            return;
        PFMenuBar::invokeCommand(target, name, from);
    });
}

// Answers whether a menu item is enabled, and on the way also updates the item itself: its
// visibility for the plug-in item, its shown state for the preferences. Commands not named here
// are always enabled.
bool PFAppDelegate::validateCommand(const QByteArray &command, QObject *sender) const
{
    if (command == "installContextualMenuPlugin") {
        // Gone from every window's menu, as it is validated before showing.
        if (auto *action = qobject_cast<QAction *>(sender))
            action->setVisible(!mInstallCMMenuItemRemoved);
        return !mInstallCMMenuItemRemoved;
    }
    static const QList<QByteArray> preferences{"showPreferences", "changeBlockPopUps",
                                               "changeWebPageUpdateChecking"};
    if (preferences.contains(command)) {
        // Every window's items show the stored state whenever they are seen.
        PFPreferencesPanel::updateMenuItems(qobject_cast<QAction *>(sender));
        return mPreferencesPanel != nullptr;
    }
    if (command == "showQuickStart")
        return mQuickstartController != nullptr;
    static const QList<QByteArray> forwarded{"openLocation", "targetInternetSearchField", "goToURLInMenuItem",
                                             "gotoAllURLsInSubMenus", "invokeBugFeedbackSheet"};
    if (!forwarded.contains(command))
        return true;
    const QMetaObject &document = PFDocument::staticMetaObject;
    // Starting at the offset looks only at what PFDocument itself declares to Qt's meta-object
    // system, not at inherited methods. A forwarded command without such a method is disabled.
    for (int i = document.methodOffset(); i < document.methodCount(); ++i) {
        if (document.method(i).name() == command)
            return true;
    }
    return false;
}

void PFAppDelegate::openLocation(QObject *sender)
{
    forwardToEmptyDocument("openLocation", sender);
}

void PFAppDelegate::targetInternetSearchField(QObject *sender)
{
    forwardToEmptyDocument("targetInternetSearchField", sender);
}

void PFAppDelegate::goToURLInMenuItem(QObject *sender)
{
    forwardToEmptyDocument("goToURLInMenuItem", sender);
}

void PFAppDelegate::gotoAllURLsInSubMenus(QObject *sender)
{
    forwardToEmptyDocument("gotoAllURLsInSubMenus", sender);
}

// Unlike the forwarded commands, this one goes to the current document, whether empty or not,
// without a delay and with this delegate as the sender.
void PFAppDelegate::invokeBugFeedbackSheet(QObject *sender)
{
    Q_UNUSED(sender);
    if (!currentDocument())
        emptyDocument();
    if (PFDocument *document = currentDocument())
        PFMenuBar::invokeCommand(document, "invokeBugFeedbackSheet", this);
}

void PFAppDelegate::installContextualMenuPlugin(QObject *sender)
{
    Q_UNUSED(sender);
    // Once this flag is set, validateCommand hides the item in each window's menu as it is
    // validated.
    if (DoContextualMenuSupportSuggestions(false))
        mInstallCMMenuItemRemoved = true;
}

void PFAppDelegate::orderFrontAboutPanel(QObject *sender)
{
    Q_UNUSED(sender);
    // While it is up, the same window comes to the front: one modal state,
    // which a click ends.
    if (mAboutWindow) {
        mAboutWindow->raise();
        mAboutWindow->activateWindow();
        return;
    }
    // Without a picture a plain message box shows the version instead, and mAboutWindow stays
    // null.
    if (mAboutImage.isNull()) {
        QMessageBox::about(nullptr, kit::localizedString(QStringLiteral("AboutPageforager")),
                           kit::localizedString(QStringLiteral("AboutText")).arg(versionText()));
        return;
    }
    auto *window = static_cast<PFImageWindow *>(makeImageWindow(mAboutImage, QPoint(36, 193), nullptr));
    window->setObjectName(QStringLiteral("aboutWindow"));
    window->setWindowTitle(kit::localizedString(QStringLiteral("AboutPageforager")));
    // Modality has to be set before the window is shown to take effect.
    window->setWindowModality(Qt::ApplicationModal);
    // Keys reach the window and mouse presses reach the picture view, so both are led to the same
    // handler.
    window->clicked = [this]() { aboutPanelClicked(); };
    window->imageView()->setMouseDownDelegate([this](QMouseEvent *) { aboutPanelClicked(); });
    mAboutWindow = window;
    window->show();
    window->raise();
    window->activateWindow();
}

void PFAppDelegate::aboutPanelClicked()
{
    if (!mAboutWindow)
        return;
    QWidget *window = mAboutWindow;
    // The pointer is cleared before closing, so a further click or key press arriving meanwhile
    // returns at the check above.
    mAboutWindow = nullptr;
    window->close(); // deletes it
}

// Does nothing without a panel, as do the two commands after it; validateCommand disables all
// three in that case.
void PFAppDelegate::showPreferences(QObject *sender)
{
    if (mPreferencesPanel)
        mPreferencesPanel->showPanel(sender);
}

void PFAppDelegate::changeBlockPopUps(QObject *sender)
{
    if (mPreferencesPanel)
        mPreferencesPanel->changeBlockPopUps(sender);
}

void PFAppDelegate::changeWebPageUpdateChecking(QObject *sender)
{
    if (mPreferencesPanel)
        mPreferencesPanel->changeWebPageUpdateChecking(sender);
}

void PFAppDelegate::showQuickStart(QObject *sender)
{
    if (mQuickstartController)
        mQuickstartController->reveal(sender);
}

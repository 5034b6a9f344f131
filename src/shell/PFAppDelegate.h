#pragma once

// The application's delegate: start-up (the system check, the splash
// window, the purge timer, the cache cleared on request, the documents,
// HTML files and addresses given as arguments, the untitled document),
// what it keeps track of while the application runs (the current document,
// the about window), the commands it answers for the whole application, and
// shutdown. It is what documents reach as the application
// (PFApplicationServices).
//
// The launch runs in three steps, as the desktop's session would drive
// them: applicationWillFinishLaunching, openArguments (documents and
// addresses from the command line), applicationDidFinishLaunching.

#include "document/PFApplicationServices.h"
#include "shell/PFPreferencesPanel.h"
#include "shell/PFQuickStartController.h"

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class PFDocument;
class PFDocumentController;
class PFLinksController;
class PFSubscribeController;
class QLabel;
class QMenu;
class QTimer;
class QWindow;

class PFAppDelegate : public QObject, public PFApplicationServices
{
    Q_OBJECT

public:
    // The event the purge timer posts to the application every 600 s; it
    // carries no meaning, its arrival makes the main loop run a pass.
    static constexpr QEvent::Type PurgeEventType = QEvent::Type(QEvent::User + 15);
    static constexpr int PurgeIntervalMilliseconds = 600 * 1000;

    explicit PFAppDelegate(PFDocumentController *controller, QObject *parent = nullptr);
    ~PFAppDelegate() override;

    PFDocumentController *documentController() const { return mController; }

    // Start-up and shutdown ------------------------------------------------
    // The system requirement: every system this program builds on passes.
    // Answers false (after the alert) on one that does not.
    static bool checkSystemRequirements();
    void applicationWillFinishLaunching();
    // Opens each argument: .forage documents and HTML (or other) files as
    // documents, http, https and file addresses in the empty document. A
    // file that cannot be opened or an address of another kind is reported.
    void openArguments(const QStringList &arguments);
    void applicationDidFinishLaunching();
    // The three above, in order; the last two in the event loop's first
    // pass, so the splash window shows meanwhile.
    void launch(const QStringList &arguments);
    void applicationWillTerminate();

    // The splash window while launching, else null.
    QWidget *splashWindow() const { return mSplashWindow; }
    // The about window while it is shown, else null.
    QWidget *aboutWindow() const { return mAboutWindow; }
    QTimer *purgeTimer() const { return mPurgeAutoreleaseTimer; }
    // The offer of the information mailings, checked when launching ends.
    PFSubscribeController *subscribeController();
    // Whether the menu item that installs the file managers' actions is gone.
    bool installCMMenuItemRemoved() const { return mInstallCMMenuItemRemoved; }

    // The pictures and the version text the splash and about windows show
    // (tests set them; null images: no window of that kind).
    void setSplashImage(const QImage &image) { mSplashImage = image; }
    void setAboutImage(const QImage &image) { mAboutImage = image; }
    QString versionText() const;
    // Where the live resources come from (tests; the shared ones otherwise).
    void setLiveResourcesSource(std::function<QVariantMap()> source) { mLiveResources = std::move(source); }
    // What starts listening for events from other programs, run at the end
    // of applicationWillFinishLaunching (main wires the event listener in).
    void setEventListenerStart(std::function<void()> start) { mStartEventListener = std::move(start); }
    // The preferences window's controller and the quick-start window, made
    // by main (null: their menu items are disabled). The quick-start window
    // is revealed at the end of the launch unless the user turned that off.
    void setPreferencesPanel(PFPreferencesPanel *panel) { mPreferencesPanel = panel; }
    PFPreferencesPanel *preferencesPanel() const { return mPreferencesPanel; }
    void setQuickStartController(PFQuickStartController *controller) { mQuickstartController = controller; }
    PFQuickStartController *quickStartController() const { return mQuickstartController; }
    // Teaches the toolbox's view listing the layout's lightweight children
    // (the constructor does it).
    static void registerLayoutViewQueries();
    // The application's cache folder, which "clearCacheAtLaunch" empties.
    static QString cacheFolder();
    // Removes `folder` and what it holds, never following a link: a link
    // (the folder itself or anything in it) is removed, not what it points
    // to. False when something stayed.
    static bool removeFolderWithoutFollowingLinks(const QString &folder);

    // Documents (PFApplicationServices) -------------------------------------
    PFDocument *currentDocument() const override;
    PFDocument *emptyDocument() override;
    QList<PFDocument *> documents() const override;
    void setIsLoadingDocument(bool loading) override { mIsLoadingDocument = loading; }
    bool isLoadingDocument() const override { return mIsLoadingDocument; }
    // Searched from the last open document to the first.
    PFDocument *documentObjectFromPointerString(const QString &text) const override;

    // What a pointer string names among the open documents, searched from
    // the last to the first: a document itself, its browser or its layout.
    // The owning document is given; the object is reached through it.
    struct DocumentObject
    {
        enum Kind { None, Document, Browser, Layout };
        Kind kind = None;
        PFDocument *document = nullptr;
    };
    DocumentObject objectFromPointerString(const QString &text) const;

    // The current document follows the active window.
    void windowBecameMain(QWidget *window);
    void windowResignedMain(QWidget *window);

    // Posts the purge event, behind the events already waiting.
    void purgeAutorelease();
    // Retitles the internet-search menu item of every window after the
    // chosen search engine.
    void updateInternetSearchMenu();
    void internetBecameAvailable();

    // The menu chain's validation: a command forwarded to a document is
    // enabled only when documents perform it.
    Q_INVOKABLE bool validateCommand(const QByteArray &command, QObject *sender) const;

public slots:
    // Menu commands of the application (the last step of every window's
    // menu chain). The first four are performed by the empty document 0.25 s
    // later, with the same sender.
    void openLocation(QObject *sender);
    void targetInternetSearchField(QObject *sender);
    void goToURLInMenuItem(QObject *sender);
    void gotoAllURLsInSubMenus(QObject *sender);
    void invokeBugFeedbackSheet(QObject *sender);
    // Offers the file managers' actions (whatever "dontAskContextualMenu"
    // says); once they are installed the item goes from the menus.
    void installContextualMenuPlugin(QObject *sender = nullptr);
    // The about window; shown again while it is up, it comes to the front.
    void orderFrontAboutPanel(QObject *sender = nullptr);
    void aboutPanelClicked();
    // Handed to the preferences window's controller and the quick-start
    // window.
    void showPreferences(QObject *sender = nullptr);
    void changeBlockPopUps(QObject *sender = nullptr);
    void changeWebPageUpdateChecking(QObject *sender = nullptr);
    void showQuickStart(QObject *sender = nullptr);

private:
    QWidget *createAndDisplaySplashScreen();
    QWidget *makeImageWindow(const QImage &image, const QPoint &versionAt, QWidget *parent);
    void forwardToEmptyDocument(const char *command, QObject *sender);
    void focusWindowChanged(QWindow *window);
    QWidget *widgetForWindow(QWindow *window) const;
    bool isOpen(const PFDocument *document) const;
    void clearCacheIfAsked();
    QVariantMap liveResources() const;

    PFDocumentController *mController;
    QPointer<QWidget> mSplashWindow;
    QPointer<QWidget> mAboutWindow;
    QTimer *mPurgeAutoreleaseTimer = nullptr;
    QPointer<PFDocument> mCurrentDocument;
    QPointer<QWidget> mLastMainWindow;
    QImage mSplashImage;
    QImage mAboutImage;
    std::function<QVariantMap()> mLiveResources;
    std::function<void()> mStartEventListener;
    QPointer<PFPreferencesPanel> mPreferencesPanel;
    QPointer<PFQuickStartController> mQuickstartController;
    bool mIsLoadingDocument = false;
    bool mObserving = false;
    bool mInstallCMMenuItemRemoved = false;
    PFSubscribeController *mSubscribeController = nullptr; // a child
    QPointer<PFLinksController> mLinksController; // a child
};

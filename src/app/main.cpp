// Pageforager's entry: wiring only. The application delegate runs the
// launch and answers for the application; the document controller opens,
// lists and closes the documents; each document gets the browser stand-in.

#include "document/PFApplicationServices.h"
#include "document/PFBrowserStandIn.h"
#include "document/PFDocument.h"
#include "document/PFDocumentController.h"
#include "document/PFDocumentWindow.h"
#include "document/PFSharedLayoutProgressPanel.h"
#include "kit/core/Allocator.h"
#include "kit/core/Resources.h"
#include "kit/events/AppleEventTransport.h"
#include "layout/pages/PFRootTable.h"
#include "shell/PFAppDelegate.h"
#include "shell/PFAppleEventHandlers.h"
#include "shell/PFPreferencesPanel.h"
#include "shell/PFQuickStartController.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEvent>
#include <QIcon>
#include <QTimer>
#include <QtDebug>

#include <cstdio>

namespace {

// With PF_EXIT_WHEN_SHOWN set (the start-up benchmark), the process ends
// once the first document window has painted, saying how long that took.
class ExitWhenShown : public QObject
{
public:
    explicit ExitWhenShown(QElapsedTimer clock) : mClock(clock) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<PFDocumentWindow *>(watched) && !mDone) {
            mDone = true;
            std::printf("shown after %.1f ms\n", double(mClock.nsecsElapsed()) / 1e6);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    QElapsedTimer mClock;
    bool mDone = false;
};

} // namespace

int main(int argc, char *argv[])
{
    kit::tuneAllocator();
    QElapsedTimer clock;
    clock.start();
    // One instance per user: a running one takes the arguments (and comes
    // to the front), before anything of a desktop program is made here.
    {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        if (PFAppleEventHandlers::handOverToRunningInstance(arguments, kit::eventsSocketPath()))
            return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pageforager"));
    QApplication::setOrganizationName(QStringLiteral("Pageforager"));
    QApplication::setApplicationVersion(QStringLiteral(PF_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("pageforager"));
    kit::ensureResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/pageforager.png")));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Collects web pages into documents."));
    options.addHelpOption();
    options.addVersionOption();
    options.addPositionalArgument(QStringLiteral("documents"),
                                  QStringLiteral("Pageforager documents, HTML files or http, https and file "
                                                 "addresses to open."),
                                  QStringLiteral("[documents or addresses...]"));
    options.process(app);

    if (!PFAppDelegate::checkSystemRequirements())
        return 1;

    ExitWhenShown exitWhenShown(clock);
    if (qEnvironmentVariableIsSet("PF_EXIT_WHEN_SHOWN"))
        app.installEventFilter(&exitWhenShown);

    PFDocument::setBrowserFactory(
        [](PFDocument *document) { return std::make_unique<PFBrowserStandIn>(document); });
    PFDocumentController controller;
    PFAppDelegate delegate(&controller);
    PFApplicationServices::setShared(&delegate);
    PFDocumentWindow::setApplicationTarget(&delegate);
    // A long layout shows its progress in the shared panel.
    PFSharedLayoutProgressPanel layoutProgress;
    PFRootTable::setProgressPanel(&layoutProgress);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &PFAppDelegate::applicationWillTerminate);

    // The preferences window's controller hands the stored values on as it
    // is made; the quick-start window has its first page ready.
    PFPreferencesPanel preferences;
    delegate.setPreferencesPanel(&preferences);
    PFQuickStartController quickStart;
    quickStart.awakeFromNib();
    delegate.setQuickStartController(&quickStart);

    // Events from other programs, handled once the launch has begun.
    PFAppleEventDocuments eventDocuments(&delegate,
                                         [&delegate](const QStringList &paths) { delegate.openArguments(paths); });
    PFAppleEventHandlers eventHandlers(&eventDocuments);
    kit::AppleEventListener eventListener;
    delegate.setEventListenerStart([&eventHandlers, &eventListener] {
        eventHandlers.firstAppleEventInevitable(eventListener);
        QString error;
        const QString path = kit::eventsSocketPath(&error);
        if (path.isEmpty() || eventListener.listen(path, &error) != kit::AppleEventListener::ListenResult::Listening)
            qWarning().noquote() << "Not listening for events from other programs:" << error;
    });

    delegate.launch(options.positionalArguments());
    const int status = app.exec();
    PFRootTable::setProgressPanel(nullptr);
    PFDocumentWindow::setApplicationTarget(nullptr);
    PFApplicationServices::setShared(nullptr);
    PFDocument::setBrowserFactory({});
    return status;
}

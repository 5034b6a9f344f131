/*
 * Turns events from other programs into actions on open documents, and turns a second start's
 * arguments into such events. The handlers take the text out of an event, drop what is empty or
 * unacceptable and pass the rest to a document side, which finds the document through the
 * application and browses, reveals or raises its window. A request naming a document that is not
 * open is rescheduled until the document appears or the time is used up, with a count of such
 * requests kept meanwhile. The sending half runs in the new process and produces the same event
 * codes that the receiving half installs handlers for.
 */
#include "shell/PFAppleEventHandlers.h"

#include "document/PFApplicationServices.h"
#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocument.h"
#include "document/PFDocumentWindow.h"
#include "kit/events/AppleEventTransport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <QtDebug>

namespace {

// The gate for each URL from an event that is about to be browsed. Text without a scheme, such as
// "example.com", parses as a relative URL and is refused.
bool isBrowsableURL(const QString &text)
{
    const QUrl url(text);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file");
}

void raiseWindow(QWidget *window)
{
    if (!window)
        return;
    // Only the minimized bit is cleared, so a window that was maximized before it was minimized
    // comes back maximized.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

// Document side --------------------------------------------------------------

PFAppleEventDocuments::PFAppleEventDocuments(PFApplicationServices *application,
                                             std::function<void(const QStringList &)> openFiles)
    : mApplication(application), mOpenFiles(std::move(openFiles))
{
}

// Walks the open documents from the last to the first and stops at the first match, so one request
// browses in one document even when two share a file name. False means that nothing was browsed,
// which lets the caller try again later.
bool PFAppleEventDocuments::browseInDocumentAtPath(const QString &url, const QString &path)
{
    if (!mApplication)
        return false;
    const QList<PFDocument *> documents = mApplication->documents();
    for (auto it = documents.rbegin(); it != documents.rend(); ++it) {
        // As strings: a path differing in case or through a link is another.
        if ((*it)->fileName() == path) {
            (*it)->doBrowseURLString(url);
            return true;
        }
    }
    return false;
}

void PFAppleEventDocuments::browseInEmptyDocument(const QString &url)
{
    if (!mApplication)
        return;
    if (PFDocument *document = mApplication->emptyDocument())
        document->doBrowseURLString(url);
}

bool PFAppleEventDocuments::revealUnseenInCurrentDocument(const QString &url)
{
    PFDocument *document = mApplication ? mApplication->currentDocument() : nullptr;
    if (!document || !document->theBrowser())
        return false;
    // The window is raised before the reveal, and the outcome of the reveal is not looked at: true
    // says only that there was a browser to ask.
    raiseWindow(document->theWindow());
    document->theBrowser()->revealLatestUnseenCaptureOfURL(url);
    return true;
}

void PFAppleEventDocuments::openFiles(const QStringList &paths)
{
    // Opening comes before the list of documents is read, so that documents opened by this call
    // are in it. A file that was already open is matched in the same way, and its window comes
    // forward too.
    if (mOpenFiles)
        mOpenFiles(paths);
    if (!mApplication)
        return;
    for (PFDocument *document : mApplication->documents()) {
        if (paths.contains(document->fileName()))
            raiseWindow(document->theWindow());
    }
}

void PFAppleEventDocuments::reopen()
{
    if (!mApplication)
        return;
    PFDocument *document = mApplication->currentDocument();
    if (!document)
        document = mApplication->emptyDocument();
    if (document)
        raiseWindow(document->theWindow());
}

// Handlers ---------------------------------------------------------------------

PFAppleEventHandlers::PFAppleEventHandlers(PFAppleEventDocumentSide *documents, QObject *parent)
    : QObject(parent), mDocuments(documents)
{
}

PFAppleEventHandlers::~PFAppleEventHandlers()
{
    // Retries still scheduled find the handlers gone and do nothing.
    *mAlive = false;
}

void PFAppleEventHandlers::firstAppleEventInevitable(kit::AppleEventListener &listener)
{
    // Wraps a member function as the listener's callback. The callback holds a plain pointer to
    // this object, so the listener must not deliver events once the handlers are destroyed.
    auto handler = [this](void (PFAppleEventHandlers::*method)(const kit::AppleEvent &)) {
        return [this, method](const kit::AppleEvent &event) { (this->*method)(event); };
    };
    listener.installEventHandler(kClassDirU, kOpenURL, handler(&PFAppleEventHandlers::addURLToDocumentWithEvent));
    // Shares its method with 'oUrl'; the method tells the two apart by the event's ID.
    listener.installEventHandler(kClassDirU, kNewURL, handler(&PFAppleEventHandlers::addURLToDocumentWithEvent));
    listener.installEventHandler(kClassGURL, kGetURL, handler(&PFAppleEventHandlers::systemGetURLWithEvent));
    listener.installEventHandler(kClassDirU, kUnseenURL,
                                 handler(&PFAppleEventHandlers::revealUnseenURLInCurrentDocumentWithEvent));
    listener.installEventHandler(kClassDirU, kRevealWindows, handler(&PFAppleEventHandlers::revealWindowsWithEvent));
    listener.installEventHandler(kClassCore, kOpenDocuments, handler(&PFAppleEventHandlers::openDocumentsWithEvent));
    listener.installEventHandler(kClassCore, kReopen, handler(&PFAppleEventHandlers::reopenWithEvent));
}

void PFAppleEventHandlers::browseInEmptyDocument(const QString &url)
{
    if (!isBrowsableURL(url)) {
        qWarning().noquote() << "Dropped an event's URL that is not http, https or file:" << url.left(200);
        return;
    }
    if (mDocuments)
        mDocuments->browseInEmptyDocument(url);
}

void PFAppleEventHandlers::addURLToDocumentWithEvent(const kit::AppleEvent &event)
{
    const QVariant record = event.directObject();
    const QString url = kit::descriptorStringValue(kit::recordItem(record, kURLName));
    if (url.isEmpty())
        return;
    // 'nUrl' has no document; an 'oUrl' whose file cannot be read goes to
    // the empty document all the same.
    const QVariant file = event.eventID() == kOpenURL ? kit::recordItem(record, kDocumentFile) : QVariant();
    const QString fileText = kit::descriptorStringValue(file);
    const QUrl fileURL = QUrl(fileText, QUrl::StrictMode);
    if (fileText.isEmpty() || !fileURL.isValid()) {
        browseInEmptyDocument(url);
        return;
    }
    if (!fileURL.isLocalFile()) {
        qWarning().noquote() << "Dropped an event whose document is no file URL:" << fileText.left(200);
        return;
    }
    doBrowseURLString(url, fileURL.toLocalFile());
}

// Tries at once and starts waiting only if that fails. The count raised here is lowered exactly
// once, in retry, when the request succeeds or is given up.
void PFAppleEventHandlers::doBrowseURLString(const QString &url, const QString &path)
{
    if (!isBrowsableURL(url)) {
        qWarning().noquote() << "Dropped an event's URL that is not http, https or file:" << url.left(200);
        return;
    }
    if (mDocuments && mDocuments->browseInDocumentAtPath(url, path))
        return;
    // The sender asked the desktop to open the document and sent the event at
    // once: the document may still be loading.
    ++mPending;
    retry(url, path, 0);
}

void PFAppleEventHandlers::retry(const QString &url, const QString &path, int waitedMilliseconds)
{
    // A scheduler set from outside knows nothing of this object's lifetime, so the call carries a
    // weak reference and checks it before touching any member.
    std::weak_ptr<bool> alive = mAlive;
    auto call = [this, alive, url, path, waitedMilliseconds]() {
        const auto living = alive.lock();
        if (!living || !*living)
            return;
        // Time is counted in steps, not read from a clock: the first call has waited 100 ms, the
        // 600th 60000 ms. The attempt below comes before the limit is tested, so a document that
        // opens just in time is still served.
        const int waited = waitedMilliseconds + kRetryMilliseconds;
        if (mDocuments && mDocuments->browseInDocumentAtPath(url, path)) {
            --mPending;
            return;
        }
        if (waited >= kGiveUpMilliseconds) {
            --mPending;
            qWarning().noquote() << "Gave up browsing" << url.left(200) << "in" << path << "after"
                                 << kGiveUpMilliseconds / 1000 << "s: no such document opened";
            return;
        }
        // The request stays pending, so the count is left alone here.
        retry(url, path, waited);
    };
    if (mScheduler)
        mScheduler(kRetryMilliseconds, std::move(call));
    else
        QTimer::singleShot(kRetryMilliseconds, this, std::move(call));
}

// Here the direct object is the URL text itself, not a record as in 'oUrl' and 'nUrl'.
void PFAppleEventHandlers::systemGetURLWithEvent(const kit::AppleEvent &event)
{
    const QString url = kit::descriptorStringValue(event.directObject());
    if (url.isEmpty()) {
        qWarning("GURL with no URL");
        return;
    }
    browseInEmptyDocument(url);
}

void PFAppleEventHandlers::revealUnseenURLInCurrentDocumentWithEvent(const kit::AppleEvent &event)
{
    const QString url = kit::descriptorStringValue(event.directObject());
    if (url.isEmpty()) {
        qWarning("!! reveal unseen no URL");
        return;
    }
    if (!mDocuments || !mDocuments->revealUnseenInCurrentDocument(url))
        qWarning("!! reveal no browser");
}

void PFAppleEventHandlers::revealWindowsWithEvent(const kit::AppleEvent &event)
{
    const QString title = kit::descriptorStringValue(event.directObject());
    if (title.isEmpty())
        return;
    // From the last window to the first, so that the first one matching
    // ends up in front.
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    // Both lists are copies taken before anything is raised, so raising windows does not disturb
    // the walk. The window list gives the order; the widget list is needed to get from a window to
    // its widget and title.
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        for (QWidget *widget : widgets) {
            if (widget->windowHandle() != *it)
                continue;
            // Hidden windows stay hidden even if their title matches; minimized ones are let
            // through because raiseWindow restores them.
            if (!widget->isVisible() && !widget->isMinimized())
                continue;
            // The title as shown: "[*]" stands for the modified mark.
            QString shown = widget->windowTitle();
            // A title set as "notes[*]" is compared as "notes*" when modified and as "notes"
            // otherwise.
            shown.replace(QLatin1String("[*]"), widget->isWindowModified() ? QStringLiteral("*") : QString());
            if (shown == title)
                raiseWindow(widget);
        }
    }
}

void PFAppleEventHandlers::openDocumentsWithEvent(const kit::AppleEvent &event)
{
    // A single descriptor is treated as a list of one, so both forms take the same path.
    QVariantList items;
    const QVariant direct = event.directObject();
    if (direct.typeId() == QMetaType::QVariantList)
        items = direct.toList();
    else if (direct.isValid())
        items.append(direct);
    QStringList paths;
    for (const QVariant &item : items) {
        const QUrl url(kit::descriptorStringValue(item), QUrl::StrictMode);
        // A relative path would depend on this process's working folder, not the sender's, so it
        // is refused. One refused item does not stop the others.
        if (!url.isLocalFile() || !QDir::isAbsolutePath(url.toLocalFile())) {
            qWarning().noquote() << "Dropped a document to open that is no file URL:"
                                 << kit::descriptorStringValue(item).left(200);
            continue;
        }
        paths.append(url.toLocalFile());
    }
    if (!paths.isEmpty() && mDocuments)
        mDocuments->openFiles(paths);
}

void PFAppleEventHandlers::reopenWithEvent(const kit::AppleEvent &event)
{
    Q_UNUSED(event);
    if (mDocuments)
        mDocuments->reopen();
}

// One instance -------------------------------------------------------------------

QList<kit::AppleEvent> PFAppleEventHandlers::eventsForArguments(const QStringList &arguments,
                                                                const QString &workingFolder)
{
    QList<kit::AppleEvent> events;
    QVariantList files;
    const QDir base(workingFolder);
    for (const QString &argument : arguments) {
        if (argument.isEmpty())
            continue;
        const QUrl url(argument, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        // A one-letter scheme is a drive, not an address.
        const bool isAddress = url.isValid() && scheme.size() > 1 && !QFileInfo::exists(base.filePath(argument));
        if (isAddress && scheme == QLatin1String("file")) {
            files.append(url.toString());
        } else if (isAddress) {
            kit::AppleEvent get(kClassGURL, kGetURL);
            get.setDirectObject(argument);
            events.append(get);
        } else {
            // Files, and names that are neither: the running instance says
            // why it cannot open them.
            files.append(QUrl::fromLocalFile(QDir::cleanPath(base.absoluteFilePath(argument))).toString());
        }
    }
    if (!files.isEmpty()) {
        kit::AppleEvent open(kClassCore, kOpenDocuments);
        open.setDirectObject(files);
        // Put in front, so the documents are asked for before the addresses.
        events.prepend(open);
    }
    // Also reached when every argument was an empty string.
    if (events.isEmpty())
        events.append(kit::AppleEvent(kClassCore, kReopen));
    return events;
}

bool PFAppleEventHandlers::handOverToRunningInstance(const QStringList &arguments, const QString &socketPath)
{
    // A single option anywhere keeps all the arguments in this process; nothing is sent.
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1Char('-')))
            return false;
    }
    if (socketPath.isEmpty())
        return false;
    QString error;
    // Relative names are resolved here, against this process's folder, because the running
    // instance may have another one.
    const auto result = kit::sendAppleEvents(eventsForArguments(arguments, QDir::currentPath()), socketPath,
                                             2000, &error);
    if (result == kit::SendResult::Failed)
        qWarning().noquote() << "The running Pageforager did not take the arguments:" << error;
    // Any result but Delivered gives false; only Failed is logged.
    return result == kit::SendResult::Delivered;
}

#pragma once

// What other programs ask of the running application, as events through
// kit/events: add a URL to the document stored at a file ('DirU'/'oUrl') or
// to the empty document ('DirU'/'nUrl', and the standard 'GURL'/'GURL'),
// reveal the latest unseen capture of a URL ('DirU'/'uURL'), bring windows
// with a title to the front ('DirU'/'rWin'), open documents ('aevt'/'odoc',
// how a second `pageforager FILE` hands its files over) and raise the
// application ('aevt'/'rapp', a second `pageforager` alone). No handler
// answers the sender.
//
// A URL for a document that is not open yet waits: the request is tried
// again every 0.1 s until a document with that file name is open, for at
// most 60 s, then given up with a line in the log. Only http, https and file
// URLs are browsed; anything else is logged and dropped.

#include "kit/events/AppleEvent.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class PFApplicationServices;

namespace kit {
class AppleEventListener;
}

// The documents the handlers act on. PFAppleEventDocuments below is the
// application's; tests record.
class PFAppleEventDocumentSide
{
public:
    virtual ~PFAppleEventDocumentSide() = default;
    // Browses `url` in the open document whose file name equals `path` (the
    // last such); false when none is open.
    virtual bool browseInDocumentAtPath(const QString &url, const QString &path) = 0;
    virtual void browseInEmptyDocument(const QString &url) = 0;
    // False when there is no current document or it has no browser.
    virtual bool revealUnseenInCurrentDocument(const QString &url) = 0;
    // Opens the files (absolute paths) as the command line would, raising
    // their windows.
    virtual void openFiles(const QStringList &paths) = 0;
    // Brings the current (else the empty) document's window to the front.
    virtual void reopen() = 0;
};

// The document side over the application's open documents.
class PFAppleEventDocuments : public PFAppleEventDocumentSide
{
public:
    // `openFiles` opens command-line arguments (PFAppDelegate::openArguments).
    PFAppleEventDocuments(PFApplicationServices *application, std::function<void(const QStringList &)> openFiles);
    bool browseInDocumentAtPath(const QString &url, const QString &path) override;
    void browseInEmptyDocument(const QString &url) override;
    bool revealUnseenInCurrentDocument(const QString &url) override;
    void openFiles(const QStringList &paths) override;
    void reopen() override;

private:
    PFApplicationServices *mApplication;
    std::function<void(const QStringList &)> mOpenFiles;
};

class PFAppleEventHandlers : public QObject
{
    Q_OBJECT

public:
    static constexpr kit::FourCharCode kClassDirU = kit::fourCharCode("DirU");
    static constexpr kit::FourCharCode kOpenURL = kit::fourCharCode("oUrl");
    static constexpr kit::FourCharCode kNewURL = kit::fourCharCode("nUrl");
    static constexpr kit::FourCharCode kClassGURL = kit::fourCharCode("GURL");
    static constexpr kit::FourCharCode kGetURL = kit::fourCharCode("GURL");
    static constexpr kit::FourCharCode kUnseenURL = kit::fourCharCode("uURL");
    static constexpr kit::FourCharCode kRevealWindows = kit::fourCharCode("rWin");
    static constexpr kit::FourCharCode kClassCore = kit::fourCharCode("aevt");
    static constexpr kit::FourCharCode kOpenDocuments = kit::fourCharCode("odoc");
    static constexpr kit::FourCharCode kReopen = kit::fourCharCode("rapp");
    static constexpr kit::FourCharCode kURLName = kit::fourCharCode("pnam");
    static constexpr kit::FourCharCode kDocumentFile = kit::fourCharCode("kfil");
    static constexpr kit::FourCharCode kSearchText = kit::fourCharCode("stxt");

    static constexpr int kRetryMilliseconds = 100;
    static constexpr int kGiveUpMilliseconds = 60 * 1000;

    // Runs `call` after `ms` milliseconds; tests drive their own clock.
    using Scheduler = std::function<void(int ms, std::function<void()> call)>;

    explicit PFAppleEventHandlers(PFAppleEventDocumentSide *documents, QObject *parent = nullptr);
    ~PFAppleEventHandlers() override;

    void setScheduler(Scheduler scheduler) { mScheduler = std::move(scheduler); }

    // Installs the handlers into the listener, in the order 'oUrl', 'nUrl',
    // 'GURL', 'uURL', 'rWin', then 'odoc' and 'rapp'.
    void firstAppleEventInevitable(kit::AppleEventListener &listener);

    void addURLToDocumentWithEvent(const kit::AppleEvent &event);
    void systemGetURLWithEvent(const kit::AppleEvent &event);
    void revealUnseenURLInCurrentDocumentWithEvent(const kit::AppleEvent &event);
    void revealWindowsWithEvent(const kit::AppleEvent &event);
    void openDocumentsWithEvent(const kit::AppleEvent &event);
    void reopenWithEvent(const kit::AppleEvent &event);

    // Browses in the open document at `path`, or waits for it to open.
    void doBrowseURLString(const QString &url, const QString &path);
    // Deferred requests still waiting.
    int pendingRequestCount() const { return mPending; }

    // One instance ---------------------------------------------------------
    // The events that hand command-line arguments to a running instance:
    // files (relative to `workingFolder`) and file URLs in one 'odoc', other
    // http and https URLs as 'GURL' each; no arguments: 'rapp'.
    static QList<kit::AppleEvent> eventsForArguments(const QStringList &arguments, const QString &workingFolder);
    // Hands the arguments to a running instance of this user at
    // `socketPath`; true when it took them (this process then ends). False
    // when nobody listens, or for arguments that are options (--help), which
    // this process answers itself.
    static bool handOverToRunningInstance(const QStringList &arguments, const QString &socketPath);

private:
    void retry(const QString &url, const QString &path, int waitedMilliseconds);
    void browseInEmptyDocument(const QString &url);

    PFAppleEventDocumentSide *mDocuments;
    Scheduler mScheduler;
    int mPending = 0;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

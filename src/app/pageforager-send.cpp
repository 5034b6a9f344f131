// pageforager-send: hands one request to the running Pageforager of this
// user, as file-manager actions, scripts and the browser's helper do.
//
//     pageforager-send [--launch] add-url URL [--document PATH]
//     pageforager-send [--launch] browse URL
//     pageforager-send [--launch] reveal-unseen URL
//     pageforager-send [--launch] raise-window TITLE
//
// add-url adds the page to the document stored at PATH (which is opened
// first, as the desktop would open it), else to an empty document; browse
// shows the page in an empty document; reveal-unseen shows the latest
// capture of the page not yet seen in the current document; raise-window
// brings every window of that title to the front. With --launch a
// Pageforager that is not running is started, and given up to 4 s to
// listen.
//
// Exit status: 0 delivered, 1 the running program did not take it, 2 nobody
// listening, 64 bad usage. Needs nothing but kit's event transport: no
// application object, no display.

#include "kit/events/AppleEvent.h"
#include "kit/events/AppleEventTransport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

constexpr int kDelivered = 0;
constexpr int kNotTaken = 1;
constexpr int kNobodyListening = 2;
constexpr int kUsage = 64;
constexpr int kLaunchWaitMilliseconds = 4000;
constexpr int kLaunchPollMilliseconds = 25;

using kit::fourCharCode;

const char kUsageText[] =
    "Usage: pageforager-send [--launch] COMMAND ARGUMENT\n"
    "Hands a request to the running Pageforager.\n"
    "\n"
    "  add-url URL [--document PATH]  add the page to the document at PATH,\n"
    "                                 else to an empty document\n"
    "  browse URL                     show the page in an empty document\n"
    "  reveal-unseen URL              show its latest unseen capture\n"
    "  raise-window TITLE             bring the windows of that title to the front\n"
    "\n"
    "  --launch   start Pageforager when it is not running (waits up to 4 s)\n"
    "  --help     show this text\n"
    "\n"
    "URL: an http, https or file address, or a file. Exit status: 0 delivered,\n"
    "1 not taken, 2 Pageforager is not running, 64 bad usage.\n";

struct Request
{
    QList<kit::AppleEvent> events;
    bool launch = false;
    // What a started Pageforager is given on its command line.
    QStringList launchArguments;
};

int usage(const QString &problem)
{
    if (!problem.isEmpty())
        std::fprintf(stderr, "pageforager-send: %s\n", problem.toLocal8Bit().constData());
    std::fputs(kUsageText, stderr);
    return kUsage;
}

bool isPageURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file");
}

// The request the arguments make, or the usage problem.
std::optional<Request> parse(const QStringList &arguments, QString *problem)
{
    Request request;
    QStringList words;
    QString document;
    bool hasDocument = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--launch")) {
            request.launch = true;
        } else if (argument == QLatin1String("--document")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                *problem = QStringLiteral("--document needs a path");
                return std::nullopt;
            }
            hasDocument = true;
            document = arguments.at(++i);
        } else if (argument == QLatin1String("--")) {
            words += arguments.mid(i + 1);
            break;
        } else if (argument.startsWith(QLatin1String("--"))) {
            *problem = QStringLiteral("unknown option %1").arg(argument);
            return std::nullopt;
        } else {
            words.append(argument);
        }
    }
    if (words.size() != 2) {
        *problem = words.isEmpty() ? QStringLiteral("no command") : QStringLiteral("a command takes one argument");
        return std::nullopt;
    }
    const QString command = words.at(0);
    QString argument = words.at(1);
    const bool takesURL = command != QLatin1String("raise-window");
    // File managers may hand over a local file as its path.
    if (takesURL && !isPageURL(argument) && QFileInfo(argument).isFile())
        argument = QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()).toString(QUrl::FullyEncoded);
    if (takesURL && !isPageURL(argument)) {
        *problem = QStringLiteral("%1 is no http, https or file address").arg(argument);
        return std::nullopt;
    }
    if (hasDocument && command != QLatin1String("add-url")) {
        *problem = QStringLiteral("--document goes with add-url only");
        return std::nullopt;
    }
    if (command == QLatin1String("add-url")) {
        QVariantMap record { { QStringLiteral("pnam"), argument } };
        kit::AppleEvent add(fourCharCode("DirU"), hasDocument ? fourCharCode("oUrl") : fourCharCode("nUrl"));
        if (hasDocument) {
            const QString path = QDir::cleanPath(QFileInfo(document).absoluteFilePath());
            const QString fileURL = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
            record.insert(QStringLiteral("kfil"), fileURL.toUtf8());
            // The document is opened as the desktop would open it; the
            // page waits in the program until it is.
            kit::AppleEvent open(fourCharCode("aevt"), fourCharCode("odoc"));
            open.setDirectObject(QVariantList { fileURL });
            request.events.append(open);
            request.launchArguments.append(path);
        }
        add.setDirectObject(record);
        request.events.append(add);
    } else if (command == QLatin1String("browse")) {
        kit::AppleEvent browse(fourCharCode("GURL"), fourCharCode("GURL"));
        browse.setDirectObject(argument);
        request.events.append(browse);
    } else if (command == QLatin1String("reveal-unseen")) {
        kit::AppleEvent reveal(fourCharCode("DirU"), fourCharCode("uURL"));
        reveal.setDirectObject(argument);
        request.events.append(reveal);
    } else if (command == QLatin1String("raise-window")) {
        if (argument.isEmpty()) {
            *problem = QStringLiteral("raise-window needs a title");
            return std::nullopt;
        }
        kit::AppleEvent raise(fourCharCode("DirU"), fourCharCode("rWin"));
        raise.setDirectObject(argument);
        request.events.append(raise);
    } else {
        *problem = QStringLiteral("unknown command %1").arg(command);
        return std::nullopt;
    }
    return request;
}

// The pageforager program beside this one, else the one on the PATH.
QString applicationProgram(const QString &self)
{
    const QString beside = QFileInfo(self).absolutePath() + QStringLiteral("/pageforager");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("pageforager"));
}

QString selfPath(const char *argv0)
{
    // /proc/self/exe names this program even when it was found on the PATH.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return exe.isEmpty() ? QString::fromLocal8Bit(argv0) : exe;
}

// Starts Pageforager (it opens `arguments` itself) and sends the events as
// soon as its listener answers, for at most kLaunchWaitMilliseconds.
kit::SendResult launchAndSend(const QString &program, const QStringList &arguments,
                              const QList<kit::AppleEvent> &events, const QString &socketPath, QString *error)
{
    if (program.isEmpty()) {
        *error = QStringLiteral("no pageforager program to start");
        return kit::SendResult::NobodyListening;
    }
    if (!QProcess::startDetached(program, arguments)) {
        *error = QStringLiteral("could not start %1").arg(program);
        return kit::SendResult::NobodyListening;
    }
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const kit::SendResult result = kit::sendAppleEvents(events, socketPath, 2000, error);
        if (result != kit::SendResult::NobodyListening || waited.elapsed() >= kLaunchWaitMilliseconds)
            return result;
        QThread::msleep(kLaunchPollMilliseconds);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        std::fputs(kUsageText, stdout);
        return kDelivered;
    }
    QString problem;
    std::optional<Request> request = parse(arguments, &problem);
    if (!request)
        return usage(problem);

    QString error;
    const QString socketPath = kit::eventsSocketPath(&error);
    if (socketPath.isEmpty()) {
        std::fprintf(stderr, "pageforager-send: %s\n", error.toLocal8Bit().constData());
        return kNobodyListening;
    }
    kit::SendResult result = kit::sendAppleEvents(request->events, socketPath, 2000, &error);
    if (result == kit::SendResult::NobodyListening && request->launch) {
        // The started program opens the document from its command line.
        QList<kit::AppleEvent> events = request->events;
        if (!request->launchArguments.isEmpty())
            events.removeFirst();
        result = launchAndSend(applicationProgram(selfPath(argv[0])), request->launchArguments, events, socketPath,
                               &error);
    }
    switch (result) {
    case kit::SendResult::Delivered:
        return kDelivered;
    case kit::SendResult::NobodyListening:
        std::fprintf(stderr, "pageforager-send: Pageforager is not running (%s)\n", error.toLocal8Bit().constData());
        return kNobodyListening;
    case kit::SendResult::Failed:
        break;
    }
    std::fprintf(stderr, "pageforager-send: %s\n", error.toLocal8Bit().constData());
    return kNotTaken;
}

// The programs other programs run, started as they start them, against a
// listener of this test in a private runtime folder: a second `pageforager
// FILE` hands its file over and ends with 0; `pageforager-send` delivers
// each request, says 2 when nobody listens and 64 for bad usage, and with
// --launch starts the application beside it and waits for it to listen.

#include "kit/events/AppleEvent.h"
#include "kit/events/AppleEventTransport.h"
#include "shell/PFAppleEventHandlers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

using kit::AppleEvent;
using kit::fourCharCode;

namespace {

// Turns this thread's event loop until the condition holds, or gives up after the limit. A
// blocking wait would leave the listener unserved while a started program is waiting for it. The
// condition is tested first, so one that already holds returns at once.
bool spinUntil(const std::function<bool()> &done, int milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QString describe(const AppleEvent &event)
{
    QString object;
    const QVariant direct = event.directObject();
    if (direct.typeId() == QMetaType::QVariantMap) {
        const QVariantMap record = direct.toMap();
        object = QStringLiteral("pnam=%1 kfil=%2")
                     .arg(record.value(QStringLiteral("pnam")).toString(),
                          kit::descriptorStringValue(record.value(QStringLiteral("kfil"))));
    } else if (direct.typeId() == QMetaType::QVariantList) {
        object = direct.toStringList().join(QLatin1Char('|'));
    } else {
        object = kit::descriptorStringValue(direct);
    }
    return kit::fourCharCodeText(event.eventClass()) + QLatin1Char('/') + kit::fourCharCodeText(event.eventID())
        + QStringLiteral(": ") + object;
}

// Each test has its own runtime folder, and the listener and the started programs find each other
// through the socket path derived from it. SetUp does not start listening, because some tests
// first need a time when nobody does.
class EventProgramsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // Lets the application start without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), runtime.path());
        QString error;
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        // The path is worked out from this process's environment, so the variable points to the
        // private folder during the call. The started programs get the same folder through
        // `environment` and so arrive at the same socket.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        socketPath = kit::eventsSocketPath(&error);
        qputenv("XDG_RUNTIME_DIR", saved);
        ASSERT_FALSE(socketPath.isEmpty()) << error.toStdString();
        // Events are noted in the order they arrive, so comparing the list checks the order as
        // well.
        QObject::connect(&listener, &kit::AppleEventListener::eventReceived,
                         [this](const AppleEvent &event) { received << describe(event); });
    }
    void listen() { ASSERT_EQ(listener.listen(socketPath), kit::AppleEventListener::ListenResult::Listening); }

    // Runs the program to its end while this test's loop serves the
    // listener; its exit status, -1 when it did not end.
    int run(const QString &program, const QStringList &arguments, int events)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(runtime.path());
        process.start(program, arguments);
        // Counted from what has already been received. Nothing can arrive between the start and
        // this line, because the loop turns only inside spinUntil.
        const int until = int(received.size()) + events;
        const bool ended = spinUntil([&] {
            // Both conditions are needed: a program may have ended before its last event has been
            // handled here. With 0 expected events, its end alone is enough.
            return process.state() == QProcess::NotRunning && received.size() >= until;
        });
        said = QString::fromLocal8Bit(process.readAllStandardError());
        if (!ended) {
            process.kill();
            // Reaps the killed program, so that the QProcess is not destroyed while its program
            // still runs.
            process.waitForFinished();
            return -1;
        }
        // The exit code means nothing after a crash, so a crash counts as -1 too and cannot pass
        // for one of the expected statuses.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Declared before the listener and therefore destroyed after it, so the folder holding the
    // socket outlasts the listener.
    QTemporaryDir runtime;
    QProcessEnvironment environment;
    QString socketPath;
    kit::AppleEventListener listener;
    QStringList received;
    QString said;
};

} // namespace

TEST_F(EventProgramsTest, ASecondPageforagerHandsItsFileOverAndEnds)
{
    listen();
    // The program is given the bare name and runs in this folder, but the event must carry the
    // full file URL. The relative name therefore has to be resolved on the sending side.
    const QString file = QDir(runtime.path()).filePath(QStringLiteral("notes.forage"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_EQ(run(QStringLiteral(PF_APP_PROGRAM), { QStringLiteral("notes.forage"), QStringLiteral("https://example.org/") }, 2),
              0)
        << said.toStdString();
    EXPECT_EQ(received, (QStringList { QStringLiteral("aevt/odoc: ") + QUrl::fromLocalFile(file).toString(),
                                       QStringLiteral("GURL/GURL: https://example.org/") }));
}

TEST_F(EventProgramsTest, TheClientDeliversEachRequest)
{
    const QString send = QStringLiteral(PF_SEND_PROGRAM);
    const QString page = QDir(runtime.path()).filePath(QStringLiteral("page one.html"));
    QFile(page).open(QIODevice::WriteOnly);
    // The space in the name is deliberate: the client must send it as "%20", which the fully
    // encoded form expects here.
    const QString pageURL = QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded);
    // One request names this file as "docs/../docs/a.forage", and the event must carry the
    // shortened path.
    const QString document = QDir(runtime.path()).filePath(QStringLiteral("docs/a.forage"));
    const QString documentURL = QUrl::fromLocalFile(document).toString(QUrl::FullyEncoded);
    // Nobody listening yet.
    EXPECT_EQ(run(send, { QStringLiteral("browse"), QStringLiteral("https://example.org/") }, 0), 2);

    listen();
    struct Row {
        QStringList arguments;
        int status;
        QStringList events;
    };
    // Without --document a page is one DirU/nUrl event. With it there are two, first aevt/odoc and
    // then DirU/oUrl naming the document. "--" ends the options, so "--x" behind it is a window
    // title. With a listener present, --launch still sends just the one event.
    const Row rows[] = {
        { { QStringLiteral("add-url"), QStringLiteral("https://example.org/a") }, 0,
          { QStringLiteral("DirU/nUrl: pnam=https://example.org/a kfil=") } },
        // The document is opened as the desktop would, then the page waits for it.
        { { QStringLiteral("add-url"), QStringLiteral("https://example.org/a"), QStringLiteral("--document"),
            QStringLiteral("docs/../docs/a.forage") },
          0,
          { QStringLiteral("aevt/odoc: ") + documentURL,
            QStringLiteral("DirU/oUrl: pnam=https://example.org/a kfil=") + documentURL } },
        // A file manager may pass a file by its path.
        { { QStringLiteral("add-url"), page }, 0, { QStringLiteral("DirU/nUrl: pnam=%1 kfil=").arg(pageURL) } },
        { { QStringLiteral("browse"), QStringLiteral("http://example.org/b") }, 0,
          { QStringLiteral("GURL/GURL: http://example.org/b") } },
        { { QStringLiteral("reveal-unseen"), QStringLiteral("https://example.org/c") }, 0,
          { QStringLiteral("DirU/uURL: https://example.org/c") } },
        { { QStringLiteral("raise-window"), QStringLiteral("Research notes") }, 0,
          { QStringLiteral("DirU/rWin: Research notes") } },
        { { QStringLiteral("--launch"), QStringLiteral("raise-window"), QStringLiteral("--"), QStringLiteral("--x") }, 0,
          { QStringLiteral("DirU/rWin: --x") } },
        // Bad usage: nothing is sent.
        { {}, 64, {} },
        { { QStringLiteral("browse") }, 64, {} },
        { { QStringLiteral("browse"), QStringLiteral("javascript:alert(1)") }, 64, {} },
        { { QStringLiteral("add-url"), QStringLiteral("ftp://example.org/") }, 64, {} },
        { { QStringLiteral("browse"), QStringLiteral("https://a/"), QStringLiteral("--document"), document }, 64, {} },
        { { QStringLiteral("add-url"), QStringLiteral("https://a/"), QStringLiteral("--document") }, 64, {} },
        { { QStringLiteral("raise-window"), QString() }, 64, {} },
        { { QStringLiteral("open"), QStringLiteral("https://a/") }, 64, {} },
        { { QStringLiteral("--frobnicate"), QStringLiteral("browse"), QStringLiteral("https://a/") }, 64, {} },
        { { QStringLiteral("--help") }, 0, {} },
    };
    for (const Row &row : rows) {
        // The listener stays open across the rows, so events of the previous request must be
        // dropped before the next is compared.
        received.clear();
        EXPECT_EQ(run(send, row.arguments, int(row.events.size())), row.status)
            << row.arguments.join(QLatin1Char(' ')).toStdString() << ": " << said.toStdString();
        EXPECT_EQ(received, row.events) << row.arguments.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(EventProgramsTest, WithLaunchTheClientStartsTheApplicationAndWaits)
{
    // The client and, beside it, an application that notes how it was
    // started; this test starts listening once it has been.
    const QString folder = QDir(runtime.path()).filePath(QStringLiteral("bin"));
    QDir().mkpath(folder);
    const QString send = QDir(folder).filePath(QStringLiteral("pageforager-send"));
    // The client looks for the application in its own folder, so it is copied next to the script
    // that takes the application's name.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PF_SEND_PROGRAM), send));
    const QString started = QDir(runtime.path()).filePath(QStringLiteral("started"));
    const QString application = QDir(folder).filePath(QStringLiteral("pageforager"));
    {
        // The inner block closes the script before it is run; Linux refuses to execute a file that
        // is still open for writing.
        QFile script(application);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The arguments are written one per line to a temporary name and then moved into place.
        // Once `started` exists it is therefore complete and can be read without a further wait.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + QFile::encodeName(started) + ".tmp\"\nmv \""
                     + QFile::encodeName(started) + ".tmp\" \"" + QFile::encodeName(started) + "\"\n");
    }
    // A newly written file has no execute permission, and without it the client could not start
    // the script.
    QFile::setPermissions(application, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString document = QDir(runtime.path()).filePath(QStringLiteral("a.forage"));

    // Started directly rather than through run(), because listening has to begin while the client
    // is still waiting.
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(send, { QStringLiteral("--launch"), QStringLiteral("add-url"), QStringLiteral("https://example.org/"),
                          QStringLiteral("--document"), document });
    // The script has run by now and nobody listens yet, so the request can arrive only if the
    // client keeps trying.
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(started); }));
    listen();
    ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning && !received.isEmpty(); }));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QFile arguments(started);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    // The application opens the document itself; only the page is sent.
    EXPECT_EQ(arguments.readAll(), QFile::encodeName(document) + "\n");
    EXPECT_EQ(received, QStringList { QStringLiteral("DirU/oUrl: pnam=https://example.org/ kfil=")
                                      + QUrl::fromLocalFile(document).toString(QUrl::FullyEncoded) });

    // Started, but never listening: given up after the wait, as nobody.
    listener.close();
    // Removed so that the last check proves a new start and not the one from before.
    QFile::remove(started);
    received.clear();
    // The client's own wait must end within the ten seconds run() allows; a longer one would give
    // -1 instead of 2.
    EXPECT_EQ(run(send, { QStringLiteral("--launch"), QStringLiteral("browse"), QStringLiteral("https://example.org/") },
                  0),
              2);
    EXPECT_TRUE(QFile::exists(started));
}

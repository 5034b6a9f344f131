// Events between programs: how long an event takes to reach the running
// application, over a connection a sender holds open and from starting a
// program that sends one, against a bare local-socket echo in the same run.
//
//     build/bench/bench_events
//
// BM_EventRoundTrip: one 'DirU'/'oUrl' event written over an open
// connection until its acknowledgement is back, the listener (decoding,
// checking, acknowledging) on a thread of its own. Goal: under 1 ms.
// BM_LocalSocketEchoRoundTrip: the same bytes to a QLocalServer that only
// counts them and answers one byte: the anchor the first is read against
// (the "ratio" counter of the first is its time over this one's, when both
// ran).
// BM_SendProgramToDelivery, BM_SecondInstanceToDelivery: from starting
// `pageforager-send browse URL` or a second `pageforager FILE` until it has
// ended, which it does once the listener acknowledged. Goal: under 100 ms.

#include "support/BenchMain.h"

#include "kit/events/AppleEvent.h"
#include "kit/events/AppleEventTransport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

double gEventRoundTripNs = 0;
double gEchoRoundTripNs = 0;

QString programPath(const char *name)
{
    // bench/ and src/app/ sit side by side in the build tree.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/") + QLatin1String(name);
}

QByteArray oneEvent()
{
    kit::AppleEvent event(kit::fourCharCode("DirU"), kit::fourCharCode("oUrl"));
    event.setDirectObject(QVariantMap { { QStringLiteral("pnam"), QStringLiteral("https://example.org/news/today.html") },
                                        { QStringLiteral("kfil"), QByteArray("file:///home/ann/Research.forage") } });
    return event.message();
}

// A thread running `start` in its own event loop until the object ends.
class ServerThread : public QThread
{
public:
    explicit ServerThread(std::function<std::shared_ptr<QObject>()> start) : mStart(std::move(start)) {}
    ~ServerThread() override
    {
        quit();
        wait();
    }
    void begin()
    {
        auto ready = mReady.get_future();
        start();
        ready.wait();
    }

protected:
    void run() override
    {
        std::shared_ptr<QObject> server = mStart();
        mReady.set_value();
        exec();
    }

private:
    std::function<std::shared_ptr<QObject>()> mStart;
    std::promise<void> mReady;
};

int connectTo(const QString &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes the message and waits for the one-byte answer.
bool roundTrip(int fd, const QByteArray &message)
{
    if (::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL) != message.size())
        return false;
    char answer = 0;
    return ::recv(fd, &answer, 1, 0) == 1;
}

void runRoundTrips(benchmark::State &state, const QString &path, double *nsPerTrip)
{
    const int fd = connectTo(path);
    if (fd < 0) {
        state.SkipWithError("could not connect");
        return;
    }
    const QByteArray message = oneEvent();
    QElapsedTimer clock;
    clock.start();
    qint64 trips = 0;
    for (auto _ : state) {
        if (!roundTrip(fd, message)) {
            state.SkipWithError("the connection broke");
            break;
        }
        ++trips;
    }
    if (trips)
        *nsPerTrip = double(clock.nsecsElapsed()) / double(trips);
    ::close(fd);
    state.SetBytesProcessed(trips * message.size());
}

void BM_EventRoundTrip(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("events"));
    ServerThread server([path] {
        auto listener = std::make_shared<kit::AppleEventListener>();
        listener->listen(path);
        return listener;
    });
    server.begin();
    runRoundTrips(state, path, &gEventRoundTripNs);
    if (gEchoRoundTripNs > 0)
        state.counters["ratio"] = gEventRoundTripNs / gEchoRoundTripNs;
}

// Counts the bytes of each message and answers one byte per message, as
// the listener does, with nothing decoded.
class EchoServer : public QLocalServer
{
public:
    explicit EchoServer(int messageSize) : mMessageSize(messageSize)
    {
        connect(this, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = nextPendingConnection()) {
                auto pending = std::make_shared<qint64>(0);
                connect(socket, &QLocalSocket::readyRead, socket, [this, socket, pending] {
                    *pending += socket->readAll().size();
                    while (*pending >= mMessageSize) {
                        *pending -= mMessageSize;
                        socket->write("\x06", 1);
                    }
                    socket->flush();
                });
            }
        });
    }

private:
    qint64 mMessageSize;
};

void BM_LocalSocketEchoRoundTrip(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("echo"));
    const int size = int(oneEvent().size());
    ServerThread server([path, size] {
        auto echo = std::make_shared<EchoServer>(size);
        echo->listen(path);
        return echo;
    });
    server.begin();
    runRoundTrips(state, path, &gEchoRoundTripNs);
}

void runProgramToDelivery(benchmark::State &state, const QString &program, const QStringList &arguments)
{
    if (!QFileInfo(program).isExecutable()) {
        state.SkipWithError("build the pageforager and pageforager-send targets first");
        return;
    }
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString path = kit::eventsSocketPath();
    qputenv("XDG_RUNTIME_DIR", saved);
    ServerThread server([path] {
        auto listener = std::make_shared<kit::AppleEventListener>();
        listener->listen(path);
        return listener;
    });
    server.begin();
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(runtime.path());
        process.start(program, arguments);
        if (!process.waitForFinished(10000) || process.exitCode() != 0) {
            state.SkipWithError("the event was not delivered");
            process.kill();
            process.waitForFinished();
            return;
        }
    }
}

void BM_SendProgramToDelivery(benchmark::State &state)
{
    runProgramToDelivery(state, programPath("pageforager-send"),
                         { QStringLiteral("browse"), QStringLiteral("https://example.org/") });
}

void BM_SecondInstanceToDelivery(benchmark::State &state)
{
    runProgramToDelivery(state, programPath("pageforager"), { QStringLiteral("/home/ann/Research.forage") });
}

} // namespace

BENCHMARK(BM_LocalSocketEchoRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EventRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SendProgramToDelivery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(BM_SecondInstanceToDelivery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return pfbench::runBenchmarks(argc, argv);
}

/*
 * Carries events between programs of one user over a local stream socket. The sending side blocks:
 * it frames all events, connects, and waits for one acknowledgement byte after each message. The
 * listening side runs in the Qt event loop: each accepted connection collects bytes in a buffer,
 * complete messages are cut from it and acknowledged, and handlers run later through queued calls.
 * Both sides check the peer's user ID before they exchange bytes. The connection table ties the
 * listener together: accepting adds to it, the deadline timer runs while it has entries, and
 * drop() removes them.
 */
#include "kit/events/AppleEventTransport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kit {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A connected AF_UNIX stream socket, or -1 with errno set.
int connectLocal(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address {};
    // The path needs a terminating zero within sun_path, so a length equal to the array is already
    // too long. The zero itself comes from the initialisation above, as the copy leaves it out.
    if (native.size() >= qsizetype(sizeof(address.sun_path))) {
        errno = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        // close() may change errno, and the callers turn errno into their error text.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // send() may take only part of the bytes, so the loop continues from what is done. Without
        // MSG_NOSIGNAL a peer that has closed would raise SIGPIPE, which ends the process by
        // default.
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// One byte within `timeoutMs`, or -1.
int readByte(int fd, int timeoutMs)
{
    pollfd item { fd, POLLIN, 0 };
    int ready;
    do {
        ready = ::poll(&item, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return -1;
    unsigned char byte;
    ssize_t n;
    do {
        n = ::recv(fd, &byte, 1, 0);
    } while (n < 0 && errno == EINTR);
    // recv() gives 0 when the peer has closed, which becomes -1 like a timeout. The unsigned byte
    // keeps real data within 0 to 255, apart from -1.
    return n == 1 ? byte : -1;
}

// The class fills the upper 32 bits and the ID the lower, so two different pairs cannot share a
// key. The class must be widened before the shift, since shifting a 32-bit value by 32 is
// undefined.
quint64 handlerKey(FourCharCode eventClass, FourCharCode eventID)
{
    return (quint64(eventClass) << 32) | eventID;
}

} // namespace

// The user ID comes from the kernel, not from anything the peer sends. A failed query counts as a
// different user.
bool peerIsUser(qintptr socketDescriptor, uid_t uid)
{
    ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
        || size != sizeof(credentials))
        return false;
    return credentials.uid == uid;
}

// Returns the path once the folder exists, belongs to uid and has mode 0700; otherwise a null
// string. Only the last path component is created, so a missing parent is an error.
QString privateFolder(const QString &path, uid_t uid, QString *error)
{
    auto refuse = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, reason);
        return QString();
    };
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return refuse(systemError(errno));
    // Opened without following a link, so the checks and the fix of the
    // mode apply to the folder itself.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return refuse(errno == ELOOP || errno == ENOTDIR ? QStringLiteral("is a link or no folder")
                                                          : systemError(errno));
    struct stat status {};
    QString reason;
    // Ownership is settled before the mode is touched: an own folder with mode 0755 is narrowed to
    // 0700, a foreign one is refused. The reason is recorded before close() can change errno.
    if (::fstat(fd, &status) != 0)
        reason = systemError(errno);
    else if (!S_ISDIR(status.st_mode))
        reason = QStringLiteral("is no folder");
    else if (status.st_uid != uid)
        reason = QStringLiteral("belongs to another user");
    else if ((status.st_mode & 0777) != 0700 && ::fchmod(fd, 0700) != 0)
        reason = systemError(errno);
    ::close(fd);
    if (!reason.isEmpty())
        return refuse(reason);
    return path;
}

QString privateEventsFolder(QString *error)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative value is treated as if the variable were unset. The fallback lies in the
    // temporary folder, which users may share, so its name carries the user ID, for instance
    // ending in -1000.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return privateFolder(QDir(runtime).filePath(QStringLiteral("pageforager")), ::geteuid(), error);
    return privateFolder(QDir(QDir::tempPath()).filePath(QStringLiteral("pageforager-%1").arg(::geteuid())),
                         ::geteuid(), error);
}

// Empty when the folder is refused; sendAppleEvents() and listen() both turn an empty path into an
// error.
QString eventsSocketPath(QString *error)
{
    const QString folder = privateEventsFolder(error);
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("events"));
}

SendResult sendAppleEvents(const QList<AppleEvent> &events, const QString &socketPath, int timeoutMs,
                           QString *error)
{
    auto fail = [error](SendResult result, const QString &reason) {
        if (error)
            *error = reason;
        return result;
    };
    // All events are framed before connecting, so one that cannot be serialised stops the batch
    // with nothing sent. A failure further down is different: earlier events of the batch may
    // already have been accepted.
    QList<QByteArray> messages;
    for (const AppleEvent &event : events) {
        QString reason;
        const QByteArray message = event.message(&reason);
        if (message.isEmpty())
            return fail(SendResult::Failed, reason);
        messages.append(message);
    }
    if (socketPath.isEmpty())
        return fail(SendResult::NobodyListening, QStringLiteral("no events socket"));
    const int fd = connectLocal(socketPath);
    if (fd < 0)
        return fail(SendResult::NobodyListening, systemError(errno));
    // Events go only to a listener of our own user.
    if (!peerIsUser(fd, ::geteuid())) {
        ::close(fd);
        return fail(SendResult::Failed, QStringLiteral("the listener belongs to another user"));
    }
    SendResult result = SendResult::Delivered;
    QString reason;
    for (const QByteArray &message : messages) {
        if (!writeAll(fd, message)) {
            result = SendResult::Failed;
            reason = QStringLiteral("the listener closed the connection");
            break;
        }
        // The byte says that the message was read and parsed, not that a handler has run. The
        // timeout starts afresh for each message, so three events at 1000 ms can wait about three
        // seconds.
        if (readByte(fd, timeoutMs) != AppleEventListener::kAcknowledgement) {
            result = SendResult::Failed;
            reason = QStringLiteral("the listener did not acknowledge the event");
            break;
        }
    }
    ::close(fd);
    return result == SendResult::Delivered ? result : fail(result, reason);
}

SendResult sendAppleEvent(const AppleEvent &event, const QString &socketPath, int timeoutMs, QString *error)
{
    return sendAppleEvents({event}, socketPath, timeoutMs, error);
}

// Created in acceptConnections() and deleted in drop(); the table holds plain pointers, so no
// other code may delete one.
struct AppleEventListener::Connection
{
    QByteArray buffer;
    // By when the next message must be in whole.
    qint64 deadline = 0;
};

AppleEventListener::AppleEventListener(QObject *parent) : QObject(parent)
{
    mDeadlineCheck = new QTimer(this);
    mDeadlineCheck->setInterval(kDeadlineCheckMilliseconds);
    connect(mDeadlineCheck, &QTimer::timeout, this, &AppleEventListener::dropConnectionsPastTheirDeadline);
}

// Stored deadlines are compared with whatever clock is current, so the clock should be set before
// connections are open.
void AppleEventListener::setClock(Clock clock)
{
    mClock = std::move(clock);
}

qint64 AppleEventListener::now() const
{
    if (mClock)
        return mClock();
    // Started once, at the first call, and shared by all listeners. Being monotonic, it keeps
    // deadlines unaffected by changes of the system time.
    static QElapsedTimer monotonic = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return monotonic.elapsed();
}

void AppleEventListener::dropConnectionsPastTheirDeadline()
{
    const qint64 at = now();
    // Collected first, because drop() removes entries from the table and would disturb the
    // iteration.
    QList<QLocalSocket *> late;
    for (auto it = mConnections.cbegin(); it != mConnections.cend(); ++it) {
        if (it.value()->deadline <= at)
            late.append(it.key());
    }
    for (QLocalSocket *socket : late)
        drop(socket, QStringLiteral("no whole message within %1 ms").arg(kReadTimeoutMilliseconds));
}

// Closing here happens while the connection table still exists; the QObject base deletes child
// objects only after the members are gone.
AppleEventListener::~AppleEventListener()
{
    close();
}

// A second handler for the same class and ID replaces the first. The lookup happens at dispatch,
// so a handler installed after an event arrived can still receive it.
void AppleEventListener::installEventHandler(FourCharCode eventClass, FourCharCode eventID, Handler handler)
{
    mHandlers.insert(handlerKey(eventClass, eventID), std::move(handler));
}

bool AppleEventListener::isListening() const
{
    return mServer && mServer->isListening();
}

AppleEventListener::ListenResult AppleEventListener::listen(const QString &socketPath, QString *error)
{
    auto fail = [error](ListenResult result, const QString &reason) {
        if (error)
            *error = reason;
        return result;
    };
    // An earlier server ends here even if the new path then fails. It also keeps the probe below
    // from meeting this listener's own socket.
    close();
    if (socketPath.isEmpty())
        return fail(ListenResult::Failed, QStringLiteral("no events socket path"));
    const QByteArray native = QFile::encodeName(socketPath);
    struct stat status {};
    // lstat() looks at the entry itself, so a symbolic link is refused as no socket instead of
    // being followed.
    if (::lstat(native.constData(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode))
            return fail(ListenResult::Failed, QStringLiteral("%1 is no socket").arg(socketPath));
        // A socket file alone does not prove that a program is running, as it outlives a crash;
        // only a successful connection does.
        const int fd = connectLocal(socketPath);
        if (fd >= 0) {
            ::close(fd);
            return fail(ListenResult::AlreadyRunning, QStringLiteral("another instance listens at %1").arg(socketPath));
        }
        // Nobody answers: left behind by an instance that ended.
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            return fail(ListenResult::Failed, QStringLiteral("%1: %2").arg(socketPath, systemError(errno)));
    }
    mServer = new QLocalServer(this);
    mServer->setSocketOptions(QLocalServer::UserAccessOption);
    mServer->setMaxPendingConnections(kMaxConnections);
    mServer->setListenBacklogSize(kMaxConnections);
    if (!mServer->listen(socketPath)) {
        const QString reason = mServer->errorString();
        delete mServer;
        mServer = nullptr;
        return fail(ListenResult::Failed, QStringLiteral("%1: %2").arg(socketPath, reason));
    }
    mPath = socketPath;
    connect(mServer, &QLocalServer::newConnection, this, &AppleEventListener::acceptConnections);
    return ListenResult::Listening;
}

// Connections go before the server, which is the parent of their sockets: deleting it first would
// leave dangling pointers in the table. Events already queued by readFrom() are still handled
// afterwards.
void AppleEventListener::close()
{
    const auto sockets = mConnections.keys();
    for (QLocalSocket *socket : sockets)
        drop(socket, {});
    if (mServer) {
        mServer->close();
        delete mServer;
        mServer = nullptr;
        // QLocalServer removes its socket file on close.
    }
    mPath.clear();
}

void AppleEventListener::acceptConnections()
{
    while (mServer && mServer->hasPendingConnections()) {
        QLocalSocket *socket = mServer->nextPendingConnection();
        if (!socket)
            break;
        // Only our own user's programs may drive the application; anybody
        // else is closed unread.
        if (!peerIsUser(socket->socketDescriptor(), ::geteuid())) {
            qWarning("Refused an events connection from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (mConnections.size() >= kMaxConnections) {
            // One line for a burst, not one per connection.
            if (mRefusedInARow++ == 0)
                qWarning("Refused events connections: %d are open", kMaxConnections);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // An accepted connection ends the burst, so the next refusal is logged again.
        mRefusedInARow = 0;
        auto *connection = new Connection;
        // The time runs from acceptance, so a client that connects and stays silent is dropped
        // too.
        connection->deadline = now() + kReadTimeoutMilliseconds;
        mConnections.insert(socket, connection);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket, {}); });
        if (!mDeadlineCheck->isActive())
            mDeadlineCheck->start();
        // Bytes that came before readyRead was connected may bring no further signal, so they are
        // fetched here.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void AppleEventListener::readFrom(QLocalSocket *socket)
{
    // A queued call can arrive after drop(). Until the lookup succeeds, the pointer serves only as
    // a key and is not dereferenced.
    Connection *connection = mConnections.value(socket);
    if (!connection)
        return;
    QByteArray &buffer = connection->buffer;
    // The largest framed message is 4 + 65536 = 65540 bytes. What the loop below leaves in the
    // buffer is shorter than one whole message, so room stays positive and the buffer's size
    // bounded.
    const qsizetype room = AppleEvent::kHeaderBytes + AppleEvent::kMaxMessageBytes - buffer.size();
    buffer.append(socket->read(room + 1));
    QList<AppleEvent> received;
    while (buffer.size() >= AppleEvent::kHeaderBytes) {
        const quint32 length = AppleEvent::payloadLength(buffer.constData());
        // Checked as soon as the header is there, before waiting for a body, and while still
        // unsigned, so a huge length cannot turn negative.
        if (length > quint32(AppleEvent::kMaxMessageBytes)) {
            // drop() deletes the connection together with the buffer referenced here, hence the
            // immediate return.
            drop(socket, QStringLiteral("a message of %1 bytes").arg(length));
            return;
        }
        // Part of a message stays in the buffer for the next read: a length of 300 needs 304
        // bytes.
        if (buffer.size() < AppleEvent::kHeaderBytes + qsizetype(length))
            break;
        QString reason;
        auto event = AppleEvent::fromPayload(buffer.mid(AppleEvent::kHeaderBytes, length), &reason);
        if (!event) {
            drop(socket, reason);
            return;
        }
        buffer.remove(0, AppleEvent::kHeaderBytes + length);
        // Only a whole message moves the deadline; single bytes trickling in do not. A connection
        // left idle after its last message is closed as well.
        connection->deadline = now() + kReadTimeoutMilliseconds;
        // Out at once: a bad message after this one aborts the connection
        // and would lose what is still buffered.
        socket->write(&kAcknowledgement, 1);
        socket->flush();
        received.append(*event);
    }
    // Handled once this read is done: a handler may run a nested event loop
    // (an alert) in which this connection reads or closes again.
    for (const AppleEvent &event : received) {
        QMetaObject::invokeMethod(
            this,
            [this, event] {
                // A copy of the handler, so it stays valid if it replaces its own entry while
                // running. The signal follows whether or not a handler exists.
                const auto handler = mHandlers.value(handlerKey(event.eventClass(), event.eventID()));
                if (handler)
                    handler(event);
                emit eventReceived(event);
            },
            Qt::QueuedConnection);
    }
    // The size limit may have left bytes in the socket for which no new readyRead comes. A queued
    // call continues with them after the events queued above.
    if (socket->bytesAvailable() > 0 && mConnections.contains(socket))
        QMetaObject::invokeMethod(this, [this, socket] { readFrom(socket); }, Qt::QueuedConnection);
}

// Can be reached more than once for a socket: by the deadline, a bad message, close() or a
// disconnect. take() lets the first call do the work and makes later ones return.
void AppleEventListener::drop(QLocalSocket *socket, const QString &why)
{
    Connection *connection = mConnections.take(socket);
    if (!connection)
        return;
    if (!why.isEmpty())
        qWarning().noquote() << "Closed an events connection:" << why;
    delete connection;
    if (mConnections.isEmpty())
        mDeadlineCheck->stop();
    // Signals are cut first, since abort() can emit disconnected. Deletion is deferred because
    // this may be running inside one of the socket's own signals.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

} // namespace kit

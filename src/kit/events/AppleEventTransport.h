#pragma once

// The way events travel between the programs of one user: a local socket
// at $XDG_RUNTIME_DIR/pageforager/events, or, without that variable, in a
// folder "pageforager-<uid>" of the temporary folder. The folder is made
// 0700 and must be ours and no link, else nothing listens or sends there.
//
// A sender connects, writes framed messages (AppleEvent::message) and reads
// one acknowledgement byte per message, so it can tell an event delivered
// from nobody listening. The listener accepts only peers of its own user,
// answers nothing beyond that byte (handlers send no reply), and closes a
// connection that sends something other than well-formed messages, does not
// bring its next message whole within kReadTimeoutMilliseconds (of being
// accepted, or of its last message: a client sending nothing, or half a
// frame, or a frame a byte at a time), or exceeds the connection limit.

#include "kit/events/AppleEvent.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace kit {

// The folder the events socket lives in: made (0700) when missing, fixed to
// 0700 when ours; empty, with the reason, when it is a link, no folder, or
// not owned by `uid`.
QString privateEventsFolder(QString *error = nullptr);
QString privateFolder(const QString &path, uid_t uid, QString *error = nullptr);
// The events socket's path (the folder is made on the way); empty on error.
QString eventsSocketPath(QString *error = nullptr);

enum class SendResult {
    Delivered,        // the listener acknowledged the event
    NobodyListening,  // no socket, or nobody accepting on it
    Failed            // connected, but the event was refused or not acknowledged
};

// Sends the events in order over one connection, waiting up to `timeoutMs`
// for each acknowledgement. Needs no event loop nor QCoreApplication.
SendResult sendAppleEvents(const QList<AppleEvent> &events, const QString &socketPath, int timeoutMs = 2000,
                           QString *error = nullptr);
SendResult sendAppleEvent(const AppleEvent &event, const QString &socketPath, int timeoutMs = 2000,
                          QString *error = nullptr);

class AppleEventListener : public QObject
{
    Q_OBJECT

public:
    static constexpr int kReadTimeoutMilliseconds = 2000;
    static constexpr int kMaxConnections = 64;
    static constexpr char kAcknowledgement = 0x06;

    using Handler = std::function<void(const AppleEvent &)>;
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    explicit AppleEventListener(QObject *parent = nullptr);
    ~AppleEventListener() override;

    // The handler of one kind of event; events of no installed kind are
    // acknowledged and dropped.
    void installEventHandler(FourCharCode eventClass, FourCharCode eventID, Handler handler);

    enum class ListenResult { Listening, AlreadyRunning, Failed };
    // Listens at `socketPath`. A socket file there that nobody answers on is
    // stale and removed; one somebody answers on means another instance
    // runs (AlreadyRunning, nothing changed).
    ListenResult listen(const QString &socketPath, QString *error = nullptr);
    bool isListening() const;
    QString socketPath() const { return mPath; }
    void close();

    int connectionCount() const { return int(mConnections.size()); }

    // The clock the read deadlines are kept on (tests drive their own and
    // call dropConnectionsPastTheirDeadline; the listener checks it itself
    // every kDeadlineCheckMilliseconds while connections are open).
    void setClock(Clock clock);
    static constexpr int kDeadlineCheckMilliseconds = 250;
    void dropConnectionsPastTheirDeadline();

signals:
    // After each event is handled (tests and the log).
    void eventReceived(const kit::AppleEvent &event);

private:
    struct Connection;
    void acceptConnections();
    void readFrom(QLocalSocket *socket);
    void drop(QLocalSocket *socket, const QString &why);

    qint64 now() const;

    QLocalServer *mServer = nullptr;
    QTimer *mDeadlineCheck = nullptr;
    Clock mClock;
    int mRefusedInARow = 0;
    QString mPath;
    QHash<quint64, Handler> mHandlers;
    QHash<QLocalSocket *, Connection *> mConnections;
};

// Whether the other end of a connected local socket is a process of `uid`.
bool peerIsUser(qintptr socketDescriptor, uid_t uid);

} // namespace kit

/*
 * Finds out whether hosts answer by opening TCP connections to them, and reports the outcome
 * through callbacks. A target is created, given its callback and then scheduled, which starts a
 * single-shot timer that leads to probe(). Each probe ends in finishProbe() on connection, error
 * or timeout, and that restarts the timer for the next round. A change in the system's network
 * state enters the same path through probeAll(), with mNetworkDown short-circuiting the connection
 * attempt.
 */
#include "util/PFQtReachabilityBackend.h"

#include <QNetworkInformation>
#include <QTcpSocket>
#include <QTimer>

PFReachabilityBackend::~PFReachabilityBackend() = default;

// The state of one target. socket and timeout exist only while a probe is under way, next exists
// from schedule() on, and flags means nothing until reported is true.
struct PFQtReachabilityBackend::Watch
{
    QString host;
    quint16 port = 443;
    Callback callback;
    bool scheduled = false;
    bool reported = false;
    quint32 flags = 0;
    std::unique_ptr<QTcpSocket> socket;
    std::unique_ptr<QTimer> timeout;
    std::unique_ptr<QTimer> next;
};

PFQtReachabilityBackend::PFQtReachabilityBackend(QObject *parent)
    : PFQtReachabilityBackend(Timing(), true, parent)
{
}

PFQtReachabilityBackend::PFQtReachabilityBackend(const Timing &timing, bool useNetworkInformation, QObject *parent)
    : QObject(parent)
    , mTiming(timing)
{
    if (!useNetworkInformation)
        return;
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (QNetworkInformation *info = QNetworkInformation::instance()) {
        // Only Disconnected counts as down; with any other state, or no network information at
        // all, the probes decide.
        mNetworkDown = info->reachability() == QNetworkInformation::Reachability::Disconnected;
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) {
                    mNetworkDown = reachability == QNetworkInformation::Reachability::Disconnected;
                    probeAll();
                });
    }
}

PFQtReachabilityBackend::~PFQtReachabilityBackend() = default;

PFReachabilityBackend::Target PFQtReachabilityBackend::createTarget(const QString &hostName)
{
    QString host = hostName.trimmed();
    quint16 port = 443;
    const qsizetype colon = host.lastIndexOf(u':');
    // "example.org:8443" gives host example.org and port 8443, while "example.org:0" and
    // "example.org:" are refused. A name starting with "[" is not split and keeps port 443.
    if (colon > 0 && !host.startsWith(u'[')) {
        bool ok = false;
        const uint parsed = host.sliced(colon + 1).toUInt(&ok);
        if (!ok || parsed == 0 || parsed > 65535)
            return 0;
        port = quint16(parsed);
        host.truncate(colon);
    }
    if (host.isEmpty())
        return 0;
    auto watch = std::make_unique<Watch>();
    watch->host = host;
    watch->port = port;
    const Target target = mNextTarget++;
    mWatches.emplace(target, std::move(watch));
    return target;
}

// Call this before schedule(): a result that arrives without a callback is still recorded, and is
// not reported later unless the flags change.
bool PFQtReachabilityBackend::setCallback(Target target, Callback callback)
{
    auto it = mWatches.find(target);
    if (it == mWatches.end() || !callback)
        return false;
    it->second->callback = std::move(callback);
    return true;
}

bool PFQtReachabilityBackend::schedule(Target target)
{
    auto it = mWatches.find(target);
    if (it == mWatches.end() || it->second->scheduled)
        return false;
    Watch *watch = it->second.get();
    watch->scheduled = true;
    watch->next = std::make_unique<QTimer>();
    watch->next->setSingleShot(true);
    // The raw pointer stays valid because entries are never erased from mWatches and each Watch
    // has its own heap allocation.
    connect(watch->next.get(), &QTimer::timeout, this, [this, watch] { probe(*watch); });
    // The first probe starts from the event loop, never inside schedule().
    watch->next->start(0);
    return true;
}

void PFQtReachabilityBackend::probeAll()
{
    for (auto &[target, watch] : mWatches) {
        if (watch->scheduled)
            probe(*watch);
    }
}

void PFQtReachabilityBackend::probe(Watch &watch)
{
    // probeAll() can come before the interval is over; stopping the timer avoids a second probe
    // soon after. finishProbe() starts it again.
    watch.next->stop();
    if (mNetworkDown) {
        finishProbe(watch, 0);
        return;
    }
    if (watch.socket)
        return;   // a probe is under way
    watch.socket = std::make_unique<QTcpSocket>();
    watch.timeout = std::make_unique<QTimer>();
    watch.timeout->setSingleShot(true);
    Watch *w = &watch;
    connect(watch.socket.get(), &QTcpSocket::connected, this, [this, w] { finishProbe(*w, kReachable); });
    connect(watch.socket.get(), &QTcpSocket::errorOccurred, this, [this, w] { finishProbe(*w, 0); });
    connect(watch.timeout.get(), &QTimer::timeout, this, [this, w] { finishProbe(*w, 0); });
    watch.timeout->start(mTiming.probeTimeoutMs);
    watch.socket->connectToHost(watch.host, watch.port);
}

void PFQtReachabilityBackend::finishProbe(Watch &watch, quint32 flags)
{
    if (watch.socket) {
        // Signals of the socket may still be on their way; it goes later.
        QTcpSocket *socket = watch.socket.release();
        // Disconnecting first keeps abort() from leading back into finishProbe(). Deletion is
        // deferred because this may be running inside one of the socket's own signals.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (watch.timeout) {
        watch.timeout->stop();
        watch.timeout.release()->deleteLater();
    }
    // A first failed probe has flags 0, equal to the initial value, and is reported only because
    // reported is still false. A second failure stays silent, and a later success (2) is reported.
    const bool changed = !watch.reported || flags != watch.flags;
    watch.reported = true;
    watch.flags = flags;
    watch.next->start(flags & kReachable ? mTiming.intervalWhileReachableMs : mTiming.intervalWhileUnreachableMs);
    if (changed && watch.callback) {
        const Target target = [&] {
            for (const auto &[t, w] : mWatches)
                if (w.get() == &watch)
                    return t;
            return Target(0);
        }();
        watch.callback(target, flags);
    }
}

#pragma once

#include "util/PFReachabilityBackend.h"

#include <QObject>

#include <map>
#include <memory>

class QTcpSocket;
class QTimer;

// Reachability from the network itself: each target is probed by opening a
// TCP connection to its host and port (443 when none is given) and closing it
// again. Probes run when the target is scheduled, whenever the system's
// network information reports a change of reachability, and then at a slow
// interval (faster while the host is unreachable). A target is reported
// reachable while its last probe connected; this platform has no dial-up
// state, so "connection required" is never reported. Reports go out only on
// a change, the first one always.
class PFQtReachabilityBackend : public QObject, public PFReachabilityBackend
{
    Q_OBJECT
public:
    struct Timing
    {
        int probeTimeoutMs = 10000;
        int intervalWhileReachableMs = 300000;
        int intervalWhileUnreachableMs = 30000;
    };

    explicit PFQtReachabilityBackend(QObject *parent = nullptr);
    PFQtReachabilityBackend(const Timing &timing, bool useNetworkInformation, QObject *parent = nullptr);
    ~PFQtReachabilityBackend() override;

    Target createTarget(const QString &hostName) override;
    bool setCallback(Target target, Callback callback) override;
    bool schedule(Target target) override;

    // Probes every scheduled target now.
    void probeAll();

private:
    struct Watch;
    void probe(Watch &watch);
    void finishProbe(Watch &watch, quint32 flags);

    Timing mTiming;
    std::map<Target, std::unique_ptr<Watch>> mWatches;
    Target mNextTarget = 1;
    bool mNetworkDown = false;
};

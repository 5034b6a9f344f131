#pragma once

#include "util/PFReachabilityBackend.h"

#include <QString>

#include <memory>

inline const QString PFInternetBecameAvailableNotification = QStringLiteral("PFInternetBecameAvailableNotification");
inline const QString PFInternetBecameUnavailableNotification = QStringLiteral("PFInternetBecameUnavailableNotification");

// Whether the internet can be reached. Two public web hosts together stand
// for the internet: it is available when either is reachable and neither
// needs a connection set up first. The update server is watched apart and
// never counts towards it. Every change is posted through
// kit::NotificationCenter with the monitor as object. Main thread only.
class PFInternetAvailabilityMonitor
{
public:
    // Watches the three hosts ("host" or "host:port") through `backend`, in
    // the order update server, first host, second host.
    PFInternetAvailabilityMonitor(std::unique_ptr<PFReachabilityBackend> backend, const QString &updateServerHost,
                                  const QString &publicHost1, const QString &publicHost2);
    ~PFInternetAvailabilityMonitor();
    PFInternetAvailabilityMonitor(const PFInternetAvailabilityMonitor &) = delete;
    PFInternetAvailabilityMonitor &operator=(const PFInternetAvailabilityMonitor &) = delete;

    // The process-wide monitor, made on first use with the real backend and
    // the hosts of the preferences (PFPrefsUpdateServerURL,
    // PFPrefsReachabilityHost1, PFPrefsReachabilityHost2).
    static PFInternetAvailabilityMonitor &sharedInstance();
    // Tests: replaces the process-wide monitor (nullptr: made afresh on next
    // use). Answers the previous one.
    static std::unique_ptr<PFInternetAvailabilityMonitor>
    setSharedInstance(std::unique_ptr<PFInternetAvailabilityMonitor> monitor);

    bool internetIsAvailable() const { return mInternetIsAvailable; }
    // Reachable, and no connection has to be set up first.
    bool updateServerIsAvailable() const;
    // Stores the state; a change posts PFInternetBecameAvailableNotification
    // or PFInternetBecameUnavailableNotification.
    void setInternetIsAvailable(bool available);
    // Takes a report of the reachability service.
    void reachabilityChangedWithTarget(PFReachabilityBackend::Target target, quint32 flags);

    // "host:port" of a URL's server (the scheme's port when none is given);
    // empty for a URL without host.
    static QString hostAndPortOfURL(const QString &url);

private:
    std::unique_ptr<PFReachabilityBackend> mBackend;
    bool mInternetIsAvailable = false;
    PFReachabilityBackend::Target mValidationHostRef1 = 0;
    PFReachabilityBackend::Target mValidationHostRef2 = 0;
    quint32 mValidationHostFlags1 = 0;
    quint32 mValidationHostFlags2 = 0;
    PFReachabilityBackend::Target mUpdateServerHostRef = 0;
    quint32 mUpdateServerHostFlags = 0;
};

#pragma once

#include <QString>

#include <functional>

// The reachability service that PFInternetAvailabilityMonitor listens to: it
// watches host names and reports their reachability flags on the thread that
// scheduled them. The monitor makes its targets through this interface, so
// tests drive it with a stand-in; PFQtReachabilityBackend is the real one.
class PFReachabilityBackend
{
public:
    // Flag bits of a report.
    static constexpr quint32 kReachable = 2;
    static constexpr quint32 kConnectionRequired = 4;

    using Target = quintptr;   // 0 is no target
    using Callback = std::function<void(Target target, quint32 flags)>;

    virtual ~PFReachabilityBackend();

    // A target for "host" or "host:port"; 0 when none can be made.
    virtual Target createTarget(const QString &hostName) = 0;
    // Registers the function that receives the target's reports.
    virtual bool setCallback(Target target, Callback callback) = 0;
    // Starts watching the target; reports follow, the first one as soon as
    // its state is known.
    virtual bool schedule(Target target) = 0;
};

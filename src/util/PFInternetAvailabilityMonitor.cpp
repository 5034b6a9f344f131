/*
 * Keeps track of whether the update server and the Internet can be reached. The constructor has a
 * backend watch three hosts, whose reports arrive in reachabilityChangedWithTarget. The update
 * server's flags are stored for updateServerIsAvailable to read, while those of the two public
 * hosts are combined into one state, posted as a notification when it changes. sharedInstance
 * builds the common monitor from the preferences at first use.
 */
#include "util/PFInternetAvailabilityMonitor.h"

#include "kit/notify/NotificationCenter.h"
#include "util/PFPreferences.h"
#include "util/PFQtReachabilityBackend.h"

#include <QCoreApplication>
#include <QUrl>

namespace {
std::unique_ptr<PFInternetAvailabilityMonitor> &sharedMonitor()
{
    static std::unique_ptr<PFInternetAvailabilityMonitor> monitor;
    return monitor;
}
} // namespace

PFInternetAvailabilityMonitor::PFInternetAvailabilityMonitor(std::unique_ptr<PFReachabilityBackend> backend,
                                                             const QString &updateServerHost,
                                                             const QString &publicHost1, const QString &publicHost2)
    : mBackend(std::move(backend))
{
    const auto watch = [this](const QString &host) -> PFReachabilityBackend::Target {
        if (!mBackend)
            return 0;
        const PFReachabilityBackend::Target target = mBackend->createTarget(host);
        if (!target)
            return 0;
        const bool registered = mBackend->setCallback(
            target, [this](PFReachabilityBackend::Target t, quint32 flags) { reachabilityChangedWithTarget(t, flags); });
        // A target whose callback cannot be registered is never scheduled;
        // its flags stay 0, as if unreachable.
        if (registered)
            mBackend->schedule(target);
        // Reports are matched against the stored target, so one delivered inside schedule, before
        // this returns, matches nothing and is dropped.
        return target;
    };
    mUpdateServerHostRef = watch(updateServerHost);
    mValidationHostRef1 = watch(publicHost1);
    mValidationHostRef2 = watch(publicHost2);
}

PFInternetAvailabilityMonitor::~PFInternetAvailabilityMonitor() = default;

PFInternetAvailabilityMonitor &PFInternetAvailabilityMonitor::sharedInstance()
{
    std::unique_ptr<PFInternetAvailabilityMonitor> &monitor = sharedMonitor();
    if (!monitor) {
        monitor = std::make_unique<PFInternetAvailabilityMonitor>(
            std::make_unique<PFQtReachabilityBackend>(),
            hostAndPortOfURL(PFPreferences::objectForKey(PFPrefsUpdateServerURL).toString()),
            PFPreferences::objectForKey(PFPrefsReachabilityHost1).toString(),
            PFPreferences::objectForKey(PFPrefsReachabilityHost2).toString());
        // Its sockets and timers must not outlive the application object.
        if (QCoreApplication::instance())
            qAddPostRoutine([] { sharedMonitor().reset(); });
    }
    return *monitor;
}

std::unique_ptr<PFInternetAvailabilityMonitor>
PFInternetAvailabilityMonitor::setSharedInstance(std::unique_ptr<PFInternetAvailabilityMonitor> monitor)
{
    // After the swap the argument holds the previous monitor, or null if there was none, and it
    // passes to the caller.
    std::swap(sharedMonitor(), monitor);
    return monitor;
}

bool PFInternetAvailabilityMonitor::updateServerIsAvailable() const
{
    // Reachable alone gives true; reachable with a connection still required gives false, as does
    // 0, the value without a report.
    return (mUpdateServerHostFlags & (PFReachabilityBackend::kReachable | PFReachabilityBackend::kConnectionRequired))
           == PFReachabilityBackend::kReachable;
}

void PFInternetAvailabilityMonitor::setInternetIsAvailable(bool available)
{
    if (available == mInternetIsAvailable)
        return;
    // Stored before posting, so an observer that calls back into the monitor meets the new state.
    mInternetIsAvailable = available;
    kit::NotificationCenter::defaultCenter().postNotification(
        available ? PFInternetBecameAvailableNotification : PFInternetBecameUnavailableNotification, this);
}

void PFInternetAvailabilityMonitor::reachabilityChangedWithTarget(PFReachabilityBackend::Target target, quint32 flags)
{
    if (!target)
        return;
    if (target == mUpdateServerHostRef) {
        mUpdateServerHostFlags = flags;
        return;
    }
    if (target == mValidationHostRef1)
        mValidationHostFlags1 = flags;
    else if (target == mValidationHostRef2)
        mValidationHostFlags2 = flags;
    else
        return;
    const quint32 reachable = PFReachabilityBackend::kReachable;
    const quint32 needsConnection = PFReachabilityBackend::kConnectionRequired;
    // One reachable public host is enough, but a required connection on either spoils it:
    // reachable and 0 is available, reachable and reachable with a connection required is not.
    const bool available = ((mValidationHostFlags1 & reachable) || (mValidationHostFlags2 & reachable))
                           && !(mValidationHostFlags1 & needsConnection) && !(mValidationHostFlags2 & needsConnection);
    setInternetIsAvailable(available);
}

QString PFInternetAvailabilityMonitor::hostAndPortOfURL(const QString &url)
{
    const QUrl parsed(url);
    // A bare host name without a scheme parses as a path, so it yields an empty string.
    if (parsed.host().isEmpty())
        return {};
    // A port in the URL wins; without one, http gives 80 and other schemes 443.
    const int port = parsed.port(parsed.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ? 80 : 443);
    return parsed.host() + u':' + QString::number(port);
}

/*
 * Keeps a mutex-guarded list of observer registrations and calls the matching ones when a
 * notification is posted. Posting copies the matches out under the lock and then calls them
 * without it, in registration order, on the posting thread. Removals all go through one
 * predicate-driven helper that marks an entry before erasing it, and that mark is how a delivery
 * in progress learns that an entry in its copy is gone.
 */
#include "kit/notify/NotificationCenter.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace kit {

namespace {

struct Registration {
    NotificationCenter::Token token = 0;
    const void *observer = nullptr;
    QString name;
    const void *object = nullptr;
    NotificationCenter::Callback callback;
    // Atomic because a delivery reads it after letting go of the mutex, while removeIf may be
    // setting it on another thread.
    std::atomic<bool> removed{false};

    // An empty name or a null object acts as a wildcard: a registration for "saved" with a null
    // object takes "saved" from every poster.
    bool matches(const Notification &n) const
    {
        return (name.isEmpty() || name == n.name) && (object == nullptr || object == n.object);
    }
};

} // namespace

struct NotificationCenter::Private {
    std::mutex mutex;
    std::vector<std::shared_ptr<Registration>> registrations;   // in registration order
    Token nextToken = 1;

    // Takes out the registrations the predicate picks; they are marked first
    // so a delivery already holding them skips them.
    template <class Pred>
    void removeIf(Pred pred)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::erase_if(registrations, [&](const std::shared_ptr<Registration> &r) {
            if (!pred(*r))
                return false;
            r->removed.store(true);
            return true;
        });
    }
};

NotificationCenter::NotificationCenter()
    : d(std::make_unique<Private>())
{
}

// Defined here, where Private is complete, since unique_ptr needs the full type to delete it.
NotificationCenter::~NotificationCenter() = default;

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const void *observer, const QString &name,
                                                          const void *object, Callback callback)
{
    auto r = std::make_shared<Registration>();
    r->observer = observer;
    r->name = name;
    r->object = object;
    r->callback = std::move(callback);
    std::lock_guard<std::mutex> lock(d->mutex);
    r->token = d->nextToken++;
    d->registrations.push_back(r);
    return r->token;
}

void NotificationCenter::removeObserver(const void *observer)
{
    d->removeIf([&](const Registration &r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(const void *observer, const QString &name, const void *object)
{
    d->removeIf([&](const Registration &r) {
        // The wildcards here belong to the arguments, unlike in matches(): a registration made for
        // every name has an empty name, so asking to remove "saved" leaves it in place.
        return r.observer == observer && (name.isEmpty() || r.name == name) && (object == nullptr || r.object == object);
    });
}

void NotificationCenter::removeRegistration(Token token)
{
    d->removeIf([&](const Registration &r) { return r.token == token; });
}

void NotificationCenter::postNotification(const QString &name, const void *object, const QVariantMap &userInfo)
{
    postNotification(Notification{name, object, userInfo});
}

void NotificationCenter::postNotification(const Notification &notification)
{
    // The callbacks run without the lock, so they may post, register and
    // remove; the snapshot keeps each registration alive while it runs.
    std::vector<std::shared_ptr<Registration>> targets;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (const auto &r : d->registrations) {
            if (r->matches(notification))
                targets.push_back(r);
        }
    }
    for (const auto &r : targets) {
        if (!r->removed.load() && r->callback)
            r->callback(notification);
    }
}

} // namespace kit

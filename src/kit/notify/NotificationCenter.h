#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace kit {

// What an observer receives: the name it was posted under, the object it
// concerns (nullptr when none) and the poster's extra values.
struct Notification {
    QString name;
    const void *object = nullptr;
    QVariantMap userInfo;
};

// Broadcasts named notifications to the observers registered for them.
//
// An observer registers for a name (empty: every name) and optionally for one
// object (nullptr: any object). A notification is delivered synchronously, on
// the thread that posts it, to every matching registration in the order in
// which they were made. Registering and removing are safe from any thread.
// An observer may remove itself or others while being called: a removed
// registration is not called again, not even later in the same delivery. A
// registration made during a delivery takes effect with the next post.
// Observers must remove themselves before they are destroyed.
class NotificationCenter {
public:
    using Token = quint64;
    using Callback = std::function<void(const Notification &)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // The process-wide center.
    static NotificationCenter &defaultCenter();

    // Registers `callback` for `name` and `object` on behalf of `observer`
    // (an identity for removal, never dereferenced). Answers a token that
    // removes just this registration.
    Token addObserver(const void *observer, const QString &name, const void *object, Callback callback);

    // Removes every registration of the observer.
    void removeObserver(const void *observer);
    // Removes the observer's registrations for the name (empty: all names)
    // and object (nullptr: all objects).
    void removeObserver(const void *observer, const QString &name, const void *object = nullptr);
    // Removes the one registration the token was given for.
    void removeRegistration(Token token);

    void postNotification(const QString &name, const void *object = nullptr, const QVariantMap &userInfo = {});
    void postNotification(const Notification &notification);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kit

/*
 * Drives one notification center through registration, posting and removal. Most tests let each
 * callback append a letter to a shared log, so that a single string comparison checks who was
 * called, how often and in what order. Posting has to be synchronous for this, since the log is
 * read as soon as the post returns. The later tests change the center from inside callbacks, nest
 * posts, and post from several threads at once.
 */
#include "kit/notify/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using kit::Notification;
using kit::NotificationCenter;

TEST(NotificationCenter, DeliversByNameAndObjectInRegistrationOrder)
{
    NotificationCenter center;
    int obj1 = 0, obj2 = 0;
    QString log;
    struct Reg {
        char tag;
        const char *name;
        const void *object;
    };
    const Reg regs[] = {
        {'A', "N", nullptr},
        {'B', "N", &obj1},
        {'C', "", nullptr},   // every notification
        {'D', "M", &obj1},
    };
    for (const Reg &r : regs) {
        // The address of each table row serves as its observer, which makes the four registrations
        // belong to four different observers. An empty name or a null object matches anything:
        // posting "N" with &obj1 reaches A, B and C, while D wants the name "M".
        center.addObserver(&r, QString::fromLatin1(r.name), r.object,
                           [&log, tag = r.tag](const Notification &) { log += QChar::fromLatin1(tag); });
    }
    struct Post {
        const char *name;
        const void *object;
        const char *expected;
    };
    const Post posts[] = {
        {"N", nullptr, "AC"},
        {"N", &obj1, "ABC"},
        {"N", &obj2, "AC"},
        {"M", &obj1, "CD"},
        {"M", nullptr, "C"},
        {"X", nullptr, "C"},
    };
    for (const Post &p : posts) {
        log.clear();
        center.postNotification(QString::fromLatin1(p.name), p.object);
        EXPECT_EQ(log.toStdString(), p.expected) << p.name;
    }
}

TEST(NotificationCenter, PassesNameObjectAndUserInfo)
{
    NotificationCenter center;
    int sender = 0;
    Notification seen;
    center.addObserver(this, QStringLiteral("Changed"), nullptr, [&](const Notification &n) { seen = n; });
    center.postNotification(QStringLiteral("Changed"), &sender, {{QStringLiteral("mode"), 3}});
    EXPECT_EQ(seen.name, QStringLiteral("Changed"));
    EXPECT_EQ(seen.object, &sender);
    EXPECT_EQ(seen.userInfo.value(QStringLiteral("mode")).toInt(), 3);
}

TEST(NotificationCenter, RemovalByObserverNameObjectAndToken)
{
    NotificationCenter center;
    int a = 0, b = 0, objX = 0;
    QString log;
    // The letter is captured by copy because the parameter is gone once the helper returns; the
    // log is shared by reference.
    auto note = [&log](char c) { return [&log, c](const Notification &) { log += QChar::fromLatin1(c); }; };
    center.addObserver(&a, QStringLiteral("N"), nullptr, note('1'));
    center.addObserver(&a, QStringLiteral("N"), &objX, note('2'));
    center.addObserver(&a, QStringLiteral("M"), nullptr, note('3'));
    const auto token = center.addObserver(&b, QStringLiteral("N"), nullptr, note('4'));
    center.addObserver(&b, QStringLiteral("M"), nullptr, note('5'));

    // The post of "N" logs 1, 2 and 4, then the post of "M" logs 3 and 5, hence "12435" before
    // anything is removed.
    auto fire = [&] {
        log.clear();
        center.postNotification(QStringLiteral("N"), &objX);
        center.postNotification(QStringLiteral("M"));
        return log.toStdString();
    };
    EXPECT_EQ(fire(), "12435");
    // Registration 1 has the same observer and name but a null object, and it must stay: null is
    // no wildcard when a removal names an object.
    center.removeObserver(&a, QStringLiteral("N"), &objX);   // just registration 2
    EXPECT_EQ(fire(), "1435");
    center.removeRegistration(token);
    EXPECT_EQ(fire(), "135");
    center.removeObserver(&a, QStringLiteral("M"));
    EXPECT_EQ(fire(), "15");
    center.removeObserver(&b);
    EXPECT_EQ(fire(), "1");
    center.removeObserver(&a);
    EXPECT_EQ(fire(), "");
}

TEST(NotificationCenter, ObserversChangeTheCenterWhileBeingCalled)
{
    NotificationCenter center;
    int self = 0, killer = 0, victim = 0, adder = 0, late = 0;
    QString log;
    const QString name = QStringLiteral("N");
    center.addObserver(&self, name, nullptr, [&](const Notification &) {
        log += u's';
        center.removeObserver(&self);
    });
    center.addObserver(&killer, name, nullptr, [&](const Notification &) {
        log += u'k';
        center.removeObserver(&victim);
    });
    center.addObserver(&victim, name, nullptr, [&](const Notification &) { log += u'v'; });
    center.addObserver(&adder, name, nullptr, [&](const Notification &) {
        log += u'a';
        // The callback goes on using its captures after removing its own registration, so the
        // center must keep the callable alive until the call returns.
        center.removeObserver(&adder);
        center.addObserver(&late, name, nullptr, [&](const Notification &) { log += u'l'; });
    });

    center.postNotification(name);
    EXPECT_EQ(log.toStdString(), "ska");   // the victim is skipped, the late one waits
    log.clear();
    // By now self, victim and adder are gone, which leaves the killer and the late observer, in
    // that order.
    center.postNotification(name);
    EXPECT_EQ(log.toStdString(), "kl");
}

TEST(NotificationCenter, CallbacksMayPostInTurn)
{
    NotificationCenter center;
    QString log;
    // The inner post must finish before the outer callback resumes; queued delivery would give
    // "()i", and a non-recursive lock held during callbacks would deadlock.
    center.addObserver(this, QStringLiteral("outer"), nullptr, [&](const Notification &) {
        log += u'(';
        center.postNotification(QStringLiteral("inner"));
        log += u')';
    });
    center.addObserver(this, QStringLiteral("inner"), nullptr, [&](const Notification &) { log += u'i'; });
    center.postNotification(QStringLiteral("outer"));
    EXPECT_EQ(log.toStdString(), "(i)");
}

// Posting from several threads while others register and remove: every
// delivery happens on the posting thread and no registration is lost.
TEST(NotificationCenter, ThreadsPostAndRegisterConcurrently)
{
    NotificationCenter center;
    std::atomic<int> wrongThread{0};
    std::atomic<int> delivered{0};
    // Each thread has its own copy, and the callback reads that of the thread it runs on. In a
    // thread that never posts it keeps the default id, which equals no running thread's id.
    thread_local std::thread::id poster;
    int steady = 0;
    center.addObserver(&steady, QStringLiteral("N"), nullptr, [&](const Notification &) {
        if (std::this_thread::get_id() != poster)
            ++wrongThread;
        ++delivered;
    });

    constexpr int kPosters = 4;
    constexpr int kPosts = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kPosters; ++t) {
        threads.emplace_back([&] {
            poster = std::this_thread::get_id();
            for (int i = 0; i < kPosts; ++i)
                center.postNotification(QStringLiteral("N"));
        });
    }
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        int transient = 0;
        while (!stop.load()) {
            center.addObserver(&transient, QStringLiteral("N"), nullptr, [](const Notification &) {});
            center.removeObserver(&transient);
        }
    });
    // The posters are joined before the flag is set, so registrations keep changing for as long as
    // posts are under way. Joining the churn thread first would wait forever.
    for (std::thread &t : threads)
        t.join();
    stop.store(true);
    churn.join();
    EXPECT_EQ(delivered.load(), kPosters * kPosts);
    EXPECT_EQ(wrongThread.load(), 0);
}

TEST(NotificationCenter, DefaultCenterIsOneInstance)
{
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

/*
 * Checks that a scroll view posts its visible-rectangle notification on scrolling and resizing,
 * but only while that is switched on.
 */
#include "util/PFScrollView.h"

#include "kit/notify/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QScrollBar>

TEST(PFScrollViewTest, AnnouncesVisibleRectChangesWhileAsked)
{
    PFScrollView view;
    auto *content = new QWidget;
    content->resize(400, 1000);
    view.setWidget(content);
    view.resize(200, 200);
    view.show();

    int posts = 0;
    const void *object = nullptr;
    kit::NotificationCenter &center = kit::NotificationCenter::defaultCenter();
    // The observer captures locals by reference and sits in a shared centre, so it is removed at
    // the end under the same key, &posts.
    center.addObserver(&posts, PFVisibleRectDidChangeNotification, nullptr, [&](const kit::Notification &n) {
        ++posts;
        object = n.object;
        EXPECT_TRUE(n.userInfo.isEmpty());
    });

    EXPECT_FALSE(view.postsVisibleRectChangedNotifications());
    view.verticalScrollBar()->setValue(100);
    EXPECT_EQ(posts, 0);

    view.setPostsVisibleRectChangedNotifications(true);
    struct Step {
        const char *what;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"scroll down", [&]() { view.verticalScrollBar()->setValue(300); }},
        {"scroll across", [&]() { view.horizontalScrollBar()->setValue(50); }},
        {"content grows", [&]() { content->resize(400, 1400); }},
        {"view resized", [&]() { view.resize(240, 180); }},
    };
    for (const Step &step : steps) {
        const int before = posts;
        // Cleared so that an earlier step's sender cannot pass. No events are processed after the
        // act, so the post has to come from within it; one act may post more than once.
        object = nullptr;
        step.act();
        EXPECT_GE(posts, before + 1) << step.what;
        EXPECT_EQ(object, &view) << step.what;
    }
    EXPECT_EQ(view.documentVisibleRect().top(), view.verticalScrollBar()->value());

    view.setPostsVisibleRectChangedNotifications(false);
    const int before = posts;
    // The bar stands at 300 by now, so going to 0 is a real change that would have posted before.
    view.verticalScrollBar()->setValue(0);
    EXPECT_EQ(posts, before);
    center.removeObserver(&posts);
}

#pragma once

#include <QScrollArea>
#include <QString>

// Posted (through kit's default notification center, object: the scroll
// view) after the visible part of a PFScrollView's content changed.
inline const QString PFVisibleRectDidChangeNotification = QStringLiteral("PFVisibleRectDidChangeNotification");

// A scroll area that, while asked to, announces every scroll and every
// change of its content's position or size, and of its own size, with
// PFVisibleRectDidChangeNotification. Off when made.
class PFScrollView : public QScrollArea
{
    Q_OBJECT
public:
    explicit PFScrollView(QWidget *parent = nullptr);
    ~PFScrollView() override;

    void setPostsVisibleRectChangedNotifications(bool posts);
    bool postsVisibleRectChangedNotifications() const;

    // The content's visible rectangle, in the content's coordinates.
    QRect documentVisibleRect() const;

    // Posts the notification when announcements are on.
    void reflectScrolledClipView();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool mPostsVisibleRectChangedNotifications = false;
};

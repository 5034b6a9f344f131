#pragma once

// The thumbnail strip of a document window (the drawer's "thumb" tab):
// PFThumbnailController stacks PFThumbnailViews in a content widget inside a
// PFScrollView, with one PFThumbnailHighlightView behind them that shows the
// highlight regions and the band of the visible region. It serves one
// delegate at a time (the document in the editor, the browser controller in
// the browser) and keeps a scroll position for each: a delegate that comes
// back finds the strip where it left it. A click on a thumbnail becomes an
// index and a fraction of the image's height, which the delegate scrolls its
// own view to.
//
// The strip has a 6-point top margin, 12 points between thumbnails and 6
// after the last; a highlight pair (a, b) of a thumbnail's fractions marks
// the image from a to b, reaching 2 points beyond its top and bottom when it
// starts at 0 or ends at 1, and an end beyond 1 carries the region on to the
// end of a later pair.

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>

class PFScrollView;
class PFThumbnailHighlightView;
class PFThumbnailView;
class QMouseEvent;
class QWidget;

// A click on a thumbnail: its index, the fraction of its image's height and
// the release that ended it.
struct PFThumbnailClick
{
    int index = 0;
    float fraction = 0.0f;
    const QMouseEvent *mouseUp = nullptr;
};

// What the strip asks of its delegate. A delegate that does not answer a
// message (its answers… is false) is not sent it.
class PFThumbnailDelegate
{
public:
    virtual ~PFThumbnailDelegate();
    virtual bool answersThumbnailClicked() const { return false; }
    virtual void thumbnailClickedWithParameters(const PFThumbnailClick &click) { Q_UNUSED(click); }
    // Sent whenever the strip scrolls.
    virtual bool answersVisibleThumbnailsChanged() const { return false; }
    virtual void visibleThumbnailsChanged() {}
};

class PFThumbnailController : public QObject
{
    Q_OBJECT
public:
    // Makes the scroll view, its content and the highlight view (the
    // content's first child). The scroll view goes into a window; it is
    // not owned by the controller, which lets go of it when it goes.
    explicit PFThumbnailController(QObject *parent = nullptr);
    ~PFThumbnailController() override;

    PFScrollView *scrollView() const;
    QWidget *thumbContentView() const;
    PFThumbnailHighlightView *highlightView() const;

    PFThumbnailDelegate *delegate() const { return mDelegate; }
    // Saves the outgoing delegate's scroll position (under its "%p") and
    // takes the new one; the scroll view announces its scrolling only to a
    // delegate that listens. Does not tile: the caller does.
    void setDelegate(PFThumbnailDelegate *delegate);
    // The responder whose focus the highlight view follows.
    void setResponderReference(QWidget *responder);

    // Building a set: clear, add each thumbnail, then tile. A view whose
    // image is the very same image (QImage::cacheKey) as one of the last
    // set's is kept.
    void clearThumbnails();
    void addThumbnailImage(const QImage &image, const QString &name, const QList<float> &highlights);
    void tile();
    const QList<PFThumbnailView *> &thumbViews() const { return mThumbViews; }
    // The views shown in the content, in their order (after tile).
    const QList<PFThumbnailView *> &shownViews() const { return mShownViews; }

    // Where the strip stands, to be found again after a rebuild: near a
    // highlighted thumbnail that shows the same image, else at the same
    // point of the topmost thumbnail, else at the same offset.
    struct ScrollPosition
    {
        std::optional<qint64> highlightThumbImage;
        float highlightPixelsFromTop = -1.0f;
        float highlightFractionOffTop = -1.0f;
        bool hasTopThumbView = false;
        QPointer<PFThumbnailView> topThumbView;
        float topThumbFraction = 0.0f;
        float rawYPos = 0.0f;
    };
    ScrollPosition thumbScrollPositionInfo() const;
    void setThumbScrollPositionFromInfo(const ScrollPosition &info);
    bool hasSavedScrollPositionFor(const PFThumbnailDelegate *delegate) const;

    // The visible region: from a fraction of one thumbnail's image down to
    // a fraction of another's. A start index of -1 places nothing.
    void frameFromIndex(int startIndex, float startFraction, int endIndex, float endFraction);
    void adjustFloatingFrame();
    int startFrameIndex() const { return mStartFrameIndex; }
    // Scrolls the highlight regions into view.
    void ensureHighlightedRegionIsVisible();
    // First visible thumbnail and how many more are visible; location
    // 2147483647 and length 0 when none is.
    struct Range
    {
        int location = 2147483647;
        int length = 0;
    };
    Range rangeOfVisibleThumbnails() const;

    void thumbnailsVisibleRectChanged();
    void thumbnailsScrollFrameChanged();

    // The thumbnail views' mouse events.
    void mouseDown(QMouseEvent *event);
    void mouseDragged(QMouseEvent *event);
    void mouseUp(QMouseEvent *event);
    // Locations are global (the window's moves do not happen mid-click).
    bool mouseEventIsDrag(const QPoint &location) const;

    // The scroll view's content width: the width thumbnails are made for.
    float contentWidth() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QString keyFor(const PFThumbnailDelegate *delegate);
    void dropUnusedViews(const QList<PFThumbnailView *> &old);
    bool contentCanDraw() const;
    void updateNotificationsForDelegate();

    QPointer<PFScrollView> mScrollView;
    QPointer<QWidget> mViewport;
    QPointer<QWidget> mContentView;
    QPointer<PFThumbnailHighlightView> mHighlightView;
    PFThumbnailDelegate *mDelegate = nullptr;
    QList<PFThumbnailView *> mThumbViews;
    QList<PFThumbnailView *> mOldThumbs;
    // The old views not yet taken again, by their image.
    QHash<qint64, QList<PFThumbnailView *>> mOldByImage;
    QList<PFThumbnailView *> mShownViews;
    QHash<QString, ScrollPosition> mDelegateScrollPosns;
    int mStartFrameIndex = -1;
    int mEndFrameIndex = -1;
    float mStartFrameFraction = 0.0f;
    float mEndFrameFraction = 0.0f;
    QPoint mMouseDownLocation;
    bool mIsDraggingSource = false;
    int mLastViewportWidth = -1;
};

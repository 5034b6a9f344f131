#pragma once

// What lies behind the thumbnails of the strip, across its whole width: the
// highlight regions the strip computed (dark bands behind selected pages) or,
// when there are none, the translucent band that marks the part of the
// document that is visible. It follows a reference responder (the entries
// table, the browser's history) and redraws when that one takes or gives up
// the keyboard focus in the active window: the responder posts
// "MQResponderStatusChanged"; window and application activation come from
// QApplication::focusChanged and applicationStateChanged.

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QTimer;

class PFThumbnailHighlightView : public QWidget
{
    Q_OBJECT
public:
    explicit PFThumbnailHighlightView(QWidget *parent = nullptr);
    ~PFThumbnailHighlightView() override;

    // Follows a new responder; the same one again changes nothing, null
    // stops following the old one.
    void setResponderReference(QWidget *responder);
    QWidget *responderReference() const { return mReferenceResponder; }
    // The reference has the keyboard focus in the active window.
    bool responderReferenceActive() const;
    // A change of focus: redraws at once when the reference is active, else
    // looks once more on the next pass of the event loop (by then the focus
    // has settled). Nothing while such a look is pending.
    void referenceResponderChanged();
    bool reactToResponderChange();
    bool hasPendingResponderReaction() const { return mDelayedResponderReactionTimer != nullptr; }

    // Regions, in the strip's content coordinates; neither redraws.
    void clearRegions();
    void addRegionFrom(float from, float to);
    int numberOfRegions() const { return int(mTops.size()); }
    // The union of the regions across the width; empty for none.
    QRectF unionRegions() const;
    // The rectangles filled for the regions: from the ceiling of each top,
    // its height truncated.
    QList<QRectF> regionFillRects() const;

    // The visible-region band (empty while top >= bottom).
    QRectF framedRect() const;
    void setFramedFrom(float top, float bottom);
    float framedTop() const { return mFramedTop; }
    float framedBottom() const { return mFramedBottom; }

    // The colours of the regions and of the band.
    static QColor regionColor();
    static QColor bandColor();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void observeWindowOf(QWidget *responder);

    QList<float> mTops;
    QList<float> mHeights;
    float mFramedTop = 0.0f;
    float mFramedBottom = 0.0f;
    QPointer<QWidget> mReferenceResponder;
    QTimer *mDelayedResponderReactionTimer = nullptr;
    bool mHaveAskedForWindowNotifications = false;
    QPointer<QWidget> mObservedWindow;
};

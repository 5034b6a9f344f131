#pragma once

// The translucent light grey (0.8, 0.8, 0.8 at alpha 0.5) that dims the
// document while the in-place editor is open. It is a child widget covering
// its superview (the document view) and following its size.
//
// While it is shown the window belongs to the editor: the overlay takes
// every click on the document, eats the clicks on the rest of the window
// outside the editor's panel (the allowed widget) and the window's shortcuts
// other than the panel's, eats wheel turns so the text under the editor
// stays put, and refuses drops on the document. A click removes the overlay, which tells the delegate first
// (the flow controller approves the edit then).

#include <QPointer>
#include <QWidget>

class PFEditOverlayView;

// Optional: told before the overlay goes.
class PFEditOverlayDelegate
{
public:
    virtual ~PFEditOverlayDelegate() = default;
    virtual void willRemoveFromSuperview(PFEditOverlayView *overlay) = 0;
};

class PFEditOverlayView : public QWidget
{
    Q_OBJECT

public:
    // An overlay over the whole of `superview`, shown and raised at once.
    explicit PFEditOverlayView(QWidget *superview);
    ~PFEditOverlayView() override;

    // Not owned; may be null.
    void setDelegate(PFEditOverlayDelegate *delegate) { mDelegate = delegate; }
    PFEditOverlayDelegate *delegate() const { return mDelegate; }

    // The widget whose clicks and shortcuts pass (the editor's panel).
    void setAllowedWidget(QWidget *widget) { mAllowedWidget = widget; }
    QWidget *allowedWidget() const { return mAllowedWidget; }

    // Tells the delegate, then hides the overlay and deletes it later.
    // Once only.
    void removeFromSuperview();
    bool isRemoved() const { return mRemoved; }

    static QColor fillColor();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isInside(const QObject *object, const QWidget *widget) const;

    PFEditOverlayDelegate *mDelegate = nullptr;
    QPointer<QWidget> mAllowedWidget;
    bool mRemoved = false;
};

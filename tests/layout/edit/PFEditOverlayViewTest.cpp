/*
 * Checks an overlay that greys out a document widget while one panel in the same window stays
 * usable. The Window fixture counts clicks and shortcuts that get through, and its recorder notes
 * each overlay that announces its removal. Input is sent before, during and after the overlay's
 * life, so the counters show what it holds back and that it stops doing so once removed. Removal
 * and deletion are separate steps: a removed overlay still exists until Qt handles its deferred
 * deletion.
 */
#include "layout/edit/PFEditOverlayView.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class RecordingDelegate : public PFEditOverlayDelegate
{
public:
    void willRemoveFromSuperview(PFEditOverlayView *overlay) override { removed.append(overlay); }
    QList<PFEditOverlayView *> removed;
};

// A window with a document area (the overlay's superview), a button beside
// it, a panel with a button of its own and a window shortcut.
struct Window
{
    // Child widgets and actions get a parent inside the window, which deletes them, so nothing
    // here is freed by hand. The connected lambdas hold this object's address, so a Window must
    // stay where it was built.
    Window()
    {
        window.resize(600, 400);
        document = new QWidget(&window);
        document->setGeometry(0, 0, 400, 400);
        outside = new QPushButton(QStringLiteral("outside"), &window);
        // Placed right of the document's 400 pixels, so the overlay does not cover it. A click
        // here is stopped only if the overlay watches the whole window.
        outside->setGeometry(420, 10, 100, 30);
        panel = new QWidget(&window);
        panel->setGeometry(420, 100, 160, 100);
        inside = new QPushButton(QStringLiteral("inside"), panel);
        inside->setGeometry(10, 10, 100, 30);
        shortcut = new QAction(&window);
        shortcut->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
        window.addAction(shortcut);
        QObject::connect(shortcut, &QAction::triggered, [this] { ++shortcutsFired; });
        panelShortcut = new QAction(panel);
        panelShortcut->setShortcut(QKeySequence(QStringLiteral("Ctrl+J")));
        // Both shortcuts work anywhere in the active window. They differ in the widget that owns
        // them, and that alone decides which one passes while the overlay shows.
        panelShortcut->setShortcutContext(Qt::WindowShortcut);
        panel->addAction(panelShortcut);
        QObject::connect(panelShortcut, &QAction::triggered, [this] { ++panelShortcutsFired; });
        QObject::connect(outside, &QPushButton::clicked, [this] { ++outsideClicks; });
        QObject::connect(inside, &QPushButton::clicked, [this] { ++insideClicks; });
        window.show();
        QApplication::setActiveWindow(&window);
        window.activateWindow();
    }
    // The document becomes the overlay's parent and so its owner. No call here shows the overlay,
    // yet the tests expect it to be visible from the start.
    PFEditOverlayView *makeOverlay()
    {
        auto *overlay = new PFEditOverlayView(document);
        overlay->setDelegate(&delegate);
        overlay->setAllowedWidget(panel);
        return overlay;
    }
    QWidget window;
    QWidget *document = nullptr;
    QPushButton *outside = nullptr;
    QWidget *panel = nullptr;
    QPushButton *inside = nullptr;
    QAction *shortcut = nullptr;
    QAction *panelShortcut = nullptr;
    RecordingDelegate delegate;
    int shortcutsFired = 0;
    int panelShortcutsFired = 0;
    int outsideClicks = 0;
    int insideClicks = 0;
};

TEST(PFEditOverlayViewTest, CoversItsSuperviewInTranslucentGreyAndFollowsItsSize)
{
    Window w;
    // Without its own fill the document would leave the backdrop to its parent, and the blended
    // colour below could not be foretold.
    w.document->setAutoFillBackground(true);
    QPalette palette = w.document->palette();
    palette.setColor(QPalette::Window, Qt::black);
    w.document->setPalette(palette);
    PFEditOverlayView *overlay = w.makeOverlay();
    EXPECT_EQ(overlay->geometry(), w.document->rect());
    EXPECT_EQ(PFEditOverlayView::fillColor(), QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.5f));
    // Half-transparent grey over black: a mid grey, not blank.
    const QImage image = w.document->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QColor shown = image.pixelColor(200, 200);
    // Half of 0.8 over black gives 0.8 * 0.5 + 0 * 0.5 = 0.4. The tolerance of 0.02, about 5 steps
    // of 255, allows for rounding in the blend.
    EXPECT_NEAR(shown.redF(), 0.4, 0.02);
    EXPECT_EQ(shown.red(), shown.blue());
    w.document->resize(300, 250);
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 300, 250));
}

TEST(PFEditOverlayViewTest, AClickAnywhereOutsideThePanelRemovesItAndTellsTheDelegate)
{
    struct Row
    {
        const char *name;
        // Works on the row's own Window, as the widgets do not exist yet when the table is built.
        std::function<QWidget *(Window &)> target;
        bool removes;
        int outsideClicks;
        int insideClicks;
    };
    const QList<Row> rows = {
        {"on the overlay", [](Window &w) { return w.document; }, true, 0, 0},
        {"elsewhere in the window (eaten)", [](Window &w) { return w.outside; }, true, 0, 0},
        {"in the panel (passes)", [](Window &w) { return w.inside; }, false, 0, 1},
    };
    for (const Row &row : rows) {
        Window w;
        // A guarded pointer, because the overlay deletes itself after removal and the test has to
        // see it become null.
        QPointer<PFEditOverlayView> overlay = w.makeOverlay();
        QWidget *target = row.target(w);
        // The document stands for the overlay lying over it: a real click there would land on the
        // topmost widget. The cast gives both branches the same type.
        QWidget *receiver = target == w.document ? static_cast<QWidget *>(overlay.data()) : target;
        QTest::mouseClick(receiver, Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
        EXPECT_EQ(w.delegate.removed.size(), row.removes ? 1 : 0) << row.name;
        EXPECT_EQ(overlay->isRemoved(), row.removes) << row.name;
        EXPECT_EQ(overlay->isVisible(), !row.removes) << row.name;
        EXPECT_EQ(w.outsideClicks, row.outsideClicks) << row.name;
        EXPECT_EQ(w.insideClicks, row.insideClicks) << row.name;
        if (!row.removes) {
            // The panel's click leaves the overlay up, so it is taken down by hand and the checks
            // for a removed overlay are skipped.
            overlay->removeFromSuperview();
            continue;
        }
        // Once gone it takes nothing more, and it goes.
        QTest::mouseClick(w.outside, Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
        EXPECT_EQ(w.delegate.removed.size(), 1) << row.name;
        // The first click on this button was eaten, so 1 means that only the second arrived. The
        // overlay has not been deleted yet, so it must stop filtering on removal, not on
        // destruction.
        EXPECT_EQ(w.outsideClicks, 1) << row.name;
        // Qt keeps deferred deletions for an event loop, and none runs here, so they are delivered
        // explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(overlay.isNull()) << row.name;
    }
}

TEST(PFEditOverlayViewTest, TheWindowsShortcutsWaitWhileItShows)
{
    Window w;
    // Window shortcuts fire only in the active window. Without this check an inactive window would
    // look like an overlay holding them back.
    ASSERT_EQ(QApplication::activeWindow(), &w.window);
    QTest::keyClick(&w.window, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(w.shortcutsFired, 1);
    PFEditOverlayView *overlay = w.makeOverlay();
    QTest::keyClick(&w.window, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(w.shortcutsFired, 1);
    // The panel's own shortcuts pass.
    QTest::keyClick(&w.window, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(w.panelShortcutsFired, 1);
    overlay->removeFromSuperview();
    QTest::keyClick(&w.window, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(w.shortcutsFired, 2);
}

// Counts the drags that reach it.
class DropTarget : public QWidget
{
public:
    // The parent accepts drops because Qt offers a drag to the parent when the child under it does
    // not take it; a leak through the overlay would then raise the count.
    DropTarget() { setAcceptDrops(true); }
    int drags = 0;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        ++drags;
        event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        ++drags;
        event->acceptProposedAction();
    }
    void dropEvent(QDropEvent *event) override
    {
        ++drags;
        event->acceptProposedAction();
    }
};

TEST(PFEditOverlayViewTest, DragsOverItNeverReachTheDocument)
{
    DropTarget document;
    document.resize(200, 200);
    document.show();
    auto *overlay = new PFEditOverlayView(&document);
    // The events keep just a pointer to this data, so it has to outlive them.
    QMimeData data;
    data.setText(QStringLiteral("dropped"));
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDragMoveEvent move(QPoint(60, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDropEvent drop(QPointF(60, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The enter goes first, as in a real drag: Qt sends the later moves and the drop to the widget
    // that took it.
    QApplication::sendEvent(overlay, &enter);
    QApplication::sendEvent(overlay, &move);
    // A copy is the one action offered, so finding it ignored shows that the overlay turned it
    // down.
    EXPECT_EQ(move.dropAction(), Qt::IgnoreAction);
    QApplication::sendEvent(overlay, &drop);
    EXPECT_EQ(document.drags, 0);
    overlay->removeFromSuperview();
}

} // namespace

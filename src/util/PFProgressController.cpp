/*
 * Shows one reusable dialog either as a window-modal sheet or as a floating, application-modal
 * panel. invokeWithTaskTitle() resets the texts and the bar and then picks the form; endProgress()
 * hides the dialog and drops its modality. Visibility, mIsSheet and mCurrentSession together tell
 * which form is showing. A visible panel that changes form goes through endProgress() first, so it
 * is hidden before its parent and modality change.
 */
#include "util/PFProgressController.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace {
QPointer<PFProgressController> &sharedPointer()
{
    // A sheet is a child of its window and is deleted with it; the QPointer then turns null and
    // sharedInstance() makes a new panel.
    static QPointer<PFProgressController> shared;
    return shared;
}
} // namespace

PFProgressController *PFProgressController::sharedInstance()
{
    QPointer<PFProgressController> &shared = sharedPointer();
    if (!shared)
        shared = new PFProgressController();
    return shared;
}

PFProgressController::PFProgressController(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PFProgressPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    theMessage = new QLabel(this);
    theMessage->setObjectName(QStringLiteral("theMessage"));
    theMessage->setTextFormat(Qt::PlainText);
    theMessage->setMinimumWidth(360);
    layout->addWidget(theMessage);
    theIndicator = new QProgressBar(this);
    theIndicator->setObjectName(QStringLiteral("theIndicator"));
    theIndicator->setRange(0, 100);
    theIndicator->setValue(0);
    theIndicator->setTextVisible(false);
    layout->addWidget(theIndicator);
    setSizeGripEnabled(false);
}

PFProgressController::~PFProgressController() = default;

bool PFProgressController::isInUse() const
{
    return isVisible();
}

bool PFProgressController::isSheet() const
{
    // mIsSheet keeps its value after endProgress(), so it counts only while the panel is visible.
    return isVisible() && mIsSheet;
}

bool PFProgressController::hasModalSession() const
{
    return mCurrentSession;
}

bool PFProgressController::windowHasSheet(const QWidget *window)
{
    if (!window)
        return false;
    const QList<QWidget *> children = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children) {
        // A dialog is a direct child of its parent and yet a window, which isWindow() tells from
        // ordinary child widgets.
        if (child->isWindow() && child->isVisible() && child->windowModality() == Qt::WindowModal)
            return true;
    }
    return false;
}

void PFProgressController::invokeWithTaskTitle(const QString &title, const QString &message,
                                               QWidget *attachToWindow)
{
    QWidget *window = attachToWindow ? attachToWindow->window() : nullptr;
    setWindowTitle(title);
    theMessage->setText(message);
    theIndicator->setRange(0, 100);
    theIndicator->setValue(0);

    // Shown already on this very window: the sheet stays as it is.
    const bool sheetHere = isVisible() && mIsSheet && parentWidget() == window;
    // The panel's own sheet makes windowHasSheet() true too; without sheetHere, a repeated call
    // for the same window would turn the sheet into the floating panel.
    if (!sheetHere && window && !windowHasSheet(window)) {
        if (isVisible())
            endProgress();
        setParent(window, Qt::Dialog);
        setWindowModality(Qt::WindowModal);
        mIsSheet = true;
        adjustSize();
        // Hangs from the top of the window's frame, centred across it.
        const QRect frame = window->frameGeometry();
        // With a frame at x 100 and 800 wide and a panel 400 wide, x is 100 + (800 - 400) / 2 =
        // 300. y comes from geometry(), which leaves out the title bar.
        move(frame.x() + (frame.width() - width()) / 2, window->geometry().y());
        show();
        repaint();
        return;
    }
    if (sheetHere) {
        repaint();
        return;
    }

    // A panel that already floats skips this, because setParent() would hide it.
    if (!isVisible() || mIsSheet) {
        if (isVisible())
            endProgress();
        setParent(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
        mIsSheet = false;
    }
    adjustSize();
    if (!mCurrentSession) {
        setWindowModality(Qt::ApplicationModal);
        mCurrentSession = true;
    }
    show();
    // Centred, frame and all, once the frame is known.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
    raise();
    activateWindow();
    repaint();
}

void PFProgressController::setMessage(const QString &message)
{
    theMessage->setText(message);
    if (theMessage->isVisible())
        theMessage->repaint();
}

QString PFProgressController::message() const
{
    return theMessage->text();
}

QProgressBar *PFProgressController::indicator() const
{
    return theIndicator;
}

void PFProgressController::endProgress(QObject *)
{
    hide();
    mCurrentSession = false;
    // Qt applies a new modality only when a window is next shown, so hide() comes first.
    setWindowModality(Qt::NonModal);
}

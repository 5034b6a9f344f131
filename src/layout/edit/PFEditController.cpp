/*
 * Shows a panel for editing text over its host window and reports the outcome to a delegate.
 * setGlobalTextFrame places the panel so that its text view covers the text; beginEditModal
 * remembers that place and grows the panel from it. The session ends in approveEdit, which sends
 * the panel back there, or in cancelEdit, which hides it at once. mEditing lets only the first of
 * these calls through per session. The offsets and smallest size these steps rely on are measured
 * once, in the constructor.
 */
#include "layout/edit/PFEditController.h"

#include "kit/text/ParagraphStyle.h"
#include "kit/text/TextDocumentConverter.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The panel's size before it grows (the smallest it ever gets).
constexpr int PanelMinimumWidth_k = 360;
constexpr int PanelMinimumHeight_k = 180;
constexpr int RulerHeight_k = 18;

// A strip of marks in points above the text: small every 9, taller every
// 36, numbered every 72 (an inch).
class PFEditRuler : public QWidget
{
public:
    explicit PFEditRuler(PFEditTextView *textView, QWidget *parent) : QWidget(parent), mTextView(textView)
    {
        // Fixed, so setGlobalTextFrame can count on the ruler's height before the layout has
        // placed it.
        setFixedHeight(RulerHeight_k);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Window);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // The text starts this far inside its view, so the zero mark must too.
        const qreal margin = mTextView->document()->documentMargin();
        const int start = mTextView->mapTo(this, QPoint(0, 0)).x() - mTextView->horizontalScrollBar()->value();
        QFont font = painter.font();
        font.setPixelSize(9);
        painter.setFont(font);
        // Ends at the first mark past the right edge; x grows by 9 each round, so that is always
        // reached.
        for (int points = 0;; points += 9) {
            const qreal x = start + margin + points;
            if (x > width())
                break;
            // 72 is tested before 36 because its multiples divide by both: 9 gives a mark of 3, 36
            // gives 6 and 72 gives 10.
            const int tall = points % 72 == 0 ? 10 : points % 36 == 0 ? 6 : 3;
            painter.drawLine(QPointF(x + 0.5, height() - tall), QPointF(x + 0.5, height()));
            // Zero gets a tall mark but no number; 144 is labelled 2.
            if (points % 72 == 0 && points > 0)
                painter.drawText(QPointF(x + 2, 9), QString::number(points / 72));
        }
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }

private:
    PFEditTextView *mTextView;
};

QRect toRect(const QRectF &rect)
{
    // Position and size are rounded separately, so the size doesn't vary with the position's
    // fraction: x 10.4 with width 100.4 gives 10 and 100, where rounding both edges would give a
    // width of 101.
    return QRect(int(std::lround(rect.x())), int(std::lround(rect.y())), int(std::lround(rect.width())),
                 int(std::lround(rect.height())));
}

} // namespace

PFEditController::PFEditController(QWidget *hostWindow, QObject *parent) : QObject(parent), mHostWindow(hostWindow)
{
    // As a child of the host window, the panel has its geometry in the host's coordinates, the
    // same ones editFrameFor gets from the host's rect().
    mEditPanel = new QFrame(hostWindow);
    mEditPanel->setObjectName(QStringLiteral("PFEditPanel"));
    mEditPanel->setFrameShape(QFrame::StyledPanel);
    mEditPanel->setFrameShadow(QFrame::Raised);
    mEditPanel->setAutoFillBackground(true);
    mEditPanel->hide();

    auto *layout = new QVBoxLayout(mEditPanel);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    mEditTextView = new PFEditTextView(mEditPanel);
    mRuler = new PFEditRuler(mEditTextView, mEditPanel);
    // Hidden before measurePanel runs, so the measured sizes leave the ruler out;
    // setGlobalTextFrame adds it when it is shown.
    mRuler->hide();
    layout->addWidget(mRuler);
    layout->addWidget(mEditTextView, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    mCancelButton = new QPushButton(tr("Cancel"), mEditPanel);
    mApproveButton = new QPushButton(tr("Done"), mEditPanel);
    // Clicking a button must not take the keyboard focus away from the text view.
    mCancelButton->setFocusPolicy(Qt::NoFocus);
    mApproveButton->setFocusPolicy(Qt::NoFocus);
    mApproveButton->setToolTip(tr("Keeps the changes (Enter on the keypad)"));
    buttons->addWidget(mCancelButton);
    buttons->addWidget(mApproveButton);
    layout->addLayout(buttons);
    connect(mCancelButton, &QPushButton::clicked, this, &PFEditController::cancelEdit);
    connect(mApproveButton, &QPushButton::clicked, this, &PFEditController::approveEdit);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), mEditPanel);
    // Escape cancels only while the focus is inside the panel; elsewhere in the host window the
    // key keeps its other uses.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &PFEditController::cancelEdit);
    // Keypad Enter closes the panel, which approves.
    connect(mEditTextView, &PFEditTextView::approveRequested, this, &PFEditController::windowWillClose);

    mAnimation = new QPropertyAnimation(mEditPanel, "geometry", this);
    mAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // Reached only when an animation runs to its end: stop() does not emit finished. Code that
    // stops a flight must therefore settle the flag and the panel's state itself.
    connect(mAnimation, &QPropertyAnimation::finished, this, [this] {
        if (mHideWhenAnimationEnds) {
            mHideWhenAnimationEnds = false;
            mEditPanel->hide();
            mEditPanel->setEnabled(true);
        }
    });

    // Must follow the building of the layout, which it measures.
    measurePanel();
    setBackgroundColor(QColor());
}

PFEditController::~PFEditController() = default;

void PFEditController::measurePanel()
{
    // The panel at its smallest, laid out once: where the text view sits in
    // it and what it adds around the text view's visible part (the vertical
    // scroller is the panel's, not the text's).
    mEditPanel->resize(PanelMinimumWidth_k, PanelMinimumHeight_k);
    // The panel is still hidden, so the layout is forced now; otherwise the text view's geometry
    // would not yet reflect the new size.
    mEditPanel->layout()->activate();
    const QRect view = mEditTextView->geometry();
    const int scroller = mEditTextView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, mEditTextView);
    // Leaving the scroller out of the text puts it into the size difference: with a view 342 wide
    // and a scroller of 15, the text is 327 and the difference 360 - 327 = 33.
    const QRectF text(view.topLeft(), QSizeF(view.width() - scroller, view.height()));
    const QSizeF panel = mEditPanel->size();
    mTextViewOffset = text.topLeft();
    mEditWindowSizeDiff = QSizeF(panel.width() - text.width(), panel.height() - text.height());
    mMinimumSize = panel;
}

void PFEditController::setGlobalTextFrame(const QRectF &rect)
{
    // Turns the measurement round: with an offset of (9, 9), text at (100, 200) puts the panel at
    // (91, 191).
    QRectF frame(rect.x() - mTextViewOffset.x(), rect.y() - mTextViewOffset.y(),
                 rect.width() + mEditWindowSizeDiff.width(), rect.height() + mEditWindowSizeDiff.height());
    // Adds the ruler's 18 and the layout spacing of 6, so the text view keeps its height.
    if (isRulerVisible())
        frame.setHeight(frame.height() + mRuler->height() + mEditPanel->layout()->spacing());
    // A running animation would overwrite the geometry set below.
    mAnimation->stop();
    mHideWhenAnimationEnds = false;
    mEditPanel->setGeometry(toRect(frame));
}

int PFEditController::firstParagraphAlignment() const
{
    // An empty text counts as naturally aligned, whatever format its single block carries.
    if (mEditTextView->textLength() == 0)
        return int(kit::TextAlignment::Natural);
    const QTextBlockFormat format = mEditTextView->document()->begin().blockFormat();
    return int(kit::TextDocumentConverter::paragraphStyleForBlockFormat(format).alignment());
}

QRectF PFEditController::editFrameFor(const QRectF &initial, const QRectF &host, QSizeF minimumSize, int alignment)
{
    QRectF frame = initial;
    qreal width = frame.width();
    // The minimum is applied after this limit and wins: a host 400 wide allows 300, but a minimum
    // of 360 makes the panel 360.
    if (width > host.width() - 100.0)
        width = host.width() - 100.0;
    if (width < minimumSize.width())
        width = minimumSize.width();
    qreal height = frame.height();
    if (height > host.height() - 100.0)
        height = host.height() - 100.0;
    if (height < minimumSize.height())
        height = minimumSize.height();
    frame.setSize(QSizeF(width, height));
    // The text stays where it was as the panel grows.
    const qreal growth = width - initial.width();
    // Growing from 100 to 360 moves a centred panel left by 130 and a right-aligned one by 260;
    // other alignments keep the left edge. If the host limit made the panel narrower, growth is
    // negative and the moves go right.
    if (alignment == int(kit::TextAlignment::Center))
        frame.moveLeft(frame.x() - growth * 0.5);
    else if (alignment == int(kit::TextAlignment::Right))
        frame.moveLeft(frame.x() - growth);
    if (frame.x() < host.x() + 50.0)
        frame.moveLeft(host.x() + 50.0);
    // Comes after the left margin and overrides it: in a host 400 wide, a panel of 360 moves from
    // 50 to 40.
    if (frame.x() > host.x() + host.width() - width)
        frame.moveLeft(host.x() + host.width() - width);
    // The initial y is ignored. With the height limited to the host's less 100, 50 also remain
    // below, unless the minimum height was forced.
    frame.moveTop(host.y() + 50.0);
    return frame;
}

void PFEditController::beginEditModal()
{
    if (!mHostWindow)
        return;
    mAnimation->stop();
    mHideWhenAnimationEnds = false;
    // This is where approveEdit returns the panel, so setGlobalTextFrame has to come before this
    // call.
    mInitialEditFrame = mEditPanel->geometry();
    mEditFrame = editFrameFor(mInitialEditFrame, QRectF(mHostWindow->rect()), mMinimumSize, firstParagraphAlignment());
    mEditing = true;
    // Approving disables the panel, and a flight cut short never reaches the handler that enables
    // it again. A disabled view could not take the focus below.
    mEditPanel->setEnabled(true);
    mEditPanel->show();
    mEditPanel->raise();
    animatePanelTo(mEditFrame, false);
    mEditTextView->setFocus(Qt::OtherFocusReason);
}

void PFEditController::animatePanelTo(const QRectF &frame, bool hideWhenDone)
{
    mAnimation->stop();
    // Without an animation there is no finished signal, so the hiding and enabling are done here.
    if (mAnimationDuration <= 0) {
        mEditPanel->setGeometry(toRect(frame));
        if (hideWhenDone) {
            mEditPanel->hide();
            mEditPanel->setEnabled(true);
        }
        return;
    }
    mHideWhenAnimationEnds = hideWhenDone;
    mAnimation->setDuration(mAnimationDuration);
    mAnimation->setStartValue(mEditPanel->geometry());
    mAnimation->setEndValue(toRect(frame));
    mAnimation->start();
}

void PFEditController::approveEdit()
{
    if (!mEditing)
        return;
    // Cleared before the delegate is called, so a call back into approveEdit or cancelEdit finds
    // nothing to do.
    mEditing = false;
    // No input while the panel flies back over the text.
    mEditPanel->setEnabled(false);
    animatePanelTo(mInitialEditFrame, true);
    // With a duration set, the delegate runs while the panel is still flying back.
    if (mDelegate)
        mDelegate->acceptEditChangesToFirstResponderFrom(this);
}

void PFEditController::cancelEdit()
{
    if (!mEditing)
        return;
    mEditing = false;
    mAnimation->stop();
    mHideWhenAnimationEnds = false;
    mEditPanel->hide();
    if (mDelegate)
        mDelegate->cancelledEditChangesToFirstResponderFrom(this);
}

void PFEditController::windowWillClose()
{
    // approveEdit does nothing when no edit is open. Without a delegate nobody can take the text,
    // so the panel just goes away.
    if (mDelegate) {
        approveEdit();
        return;
    }
    mEditing = false;
    mAnimation->stop();
    mEditPanel->hide();
}

void PFEditController::toggleRuler()
{
    // isVisible() would be false whenever the panel is hidden, and toggling then could only show
    // the ruler. The panel keeps its size; the text view gives up or regains the room.
    mRuler->setVisible(!mRuler->isVisibleTo(mEditPanel));
}

bool PFEditController::isRulerVisible() const
{
    return mRuler->isVisibleTo(mEditPanel);
}

void PFEditController::setBackgroundColor(const QColor &color)
{
    // An invalid colour means opaque white, which the constructor uses as the starting state.
    const QColor background = color.isValid() ? color : QColor::fromRgbF(1.0, 1.0, 1.0, 1.0);
    mEditTextView->setBackgroundColor(background);
    mEditTextView->setInsertionPointColor(insertionPointColorForBackground(background));
}

void PFEditController::setBackgroundImage(const QImage &image)
{
    mEditTextView->setBackgroundImage(image);
}

QColor PFEditController::insertionPointColorForBackground(const QColor &color)
{
    const QColor rgb = (color.isValid() ? color : QColor(Qt::white)).toRgb();
    // The weights add up to 3.3, so white gives 1. Pure blue gives 1 / 3.3, about 0.303, and still
    // gets a black insertion point; a grey of 0.25 gets a white one. Alpha plays no part.
    const qreal brightness = rgb.isValid() ? (rgb.redF() + 1.3 * rgb.greenF() + rgb.blueF()) / 3.3 : 1.0;
    return brightness < 0.3 ? QColor(Qt::white) : QColor(Qt::black);
}

void PFEditController::setAnimationDuration(int milliseconds)
{
    // Read when the next move starts; zero or less makes moves immediate.
    mAnimationDuration = milliseconds;
}

// PFDocument: the editor's view settings and undo. Page frames (saved with
// the document, undoable), the ruler above the pages with its own unit that
// measures paper, the scale of the document view (its transform), the Font
// menu's availability by tab, undo and redo, and a diagnostics command.

#include "document/PFDocument.h"

#include "document/PFDocumentWindow.h"
#include "document/PFMenuTable.h"
#include "kit/undo/UndoManager.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/MQRulerView.h"

#include <QAbstractButton>
#include <QAction>
#include <QGraphicsView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <cmath>

namespace {

// The name of the ruler unit once registered (once for the process, by the
// first document that shows its ruler), else empty.
QString &sMyScaledUnits()
{
    static QString name;
    return name;
}

} // namespace

// Undo ----------------------------------------------------------------------------

void PFDocument::undoOverride(QObject *sender)
{
    Q_UNUSED(sender);
    if (mUndoManager && mUndoManager->canUndo())
        mUndoManager->undo();
}

void PFDocument::redoOverride(QObject *sender)
{
    Q_UNUSED(sender);
    if (mUndoManager && mUndoManager->canRedo())
        mUndoManager->redo();
}

// View settings -------------------------------------------------------------------

void PFDocument::showFramesToggle(QObject *sender)
{
    // The sender's state: a check box or a checkable item says on or off.
    bool show = !mShowFrames;
    if (auto *button = qobject_cast<QAbstractButton *>(sender))
        show = button->isChecked();
    else if (auto *action = qobject_cast<QAction *>(sender); action && action->isCheckable())
        show = action->isChecked();
    setShowFrames(show);
}

void PFDocument::setShowFrames(bool show)
{
    if (mUndoManager) {
        QPointer<PFDocument> self(this);
        const bool before = mShowFrames;
        // Undo and redo go through the same setter.
        mUndoManager->registerUndo(this, [self, before] {
            if (self)
                self->setShowFrames(before);
        });
    }
    mShowFrames = show;
    if (mWindow) {
        mWindow->showFramesButton->setChecked(show);
        if (QAction *item = mWindow->menuBarTable()->actionForCommand("showFramesToggle"))
            item->setChecked(show);
    }
    mLayout->setFramesVisible(show);
    if (QGraphicsView *view = docView())
        view->viewport()->update();
}

void PFDocument::toggleRulerOverride(QObject *sender)
{
    Q_UNUSED(sender);
    mRulerActive = !mRulerActive;
    applyRulerVisibility();
    updateShowRulerMenuItem();
}

void PFDocument::updateShowRulerMenuItem()
{
    if (!mWindow)
        return;
    if (QAction *item = mWindow->menuActionForTag(10016))
        item->setChecked(mRulerActive && mViewScale == 1.0f);
}

void PFDocument::applyRulerVisibility()
{
    // Shown only at exactly 100 per cent.
    const bool wanted = mRulerActive && mViewScale == 1.0f;
    if (mLayout)
        mLayout->setRulerVisible(wanted);
    if (!mWindow || browserTabActive())
        return;
    MQRulerView *ruler = mWindow->horizontalRuler;
    if (!ruler)
        return;
    if (ruler->isHidden() == wanted) {
        // The ruler follows the text view with the keyboard by itself, so
        // the focus stays where it is.
        ruler->setVisible(wanted);
        if (wanted && mLayout)
            ruler->attachToScene(mLayout->scene());
        mWindow->updateLayoutPaneMinimum();
    }
    // The ruler measures paper: its unit is registered by the first ruler
    // shown, in that ruler's inch or centimetre form.
    if (wanted && sMyScaledUnits().isEmpty())
        registerScaledUnits(ruler->measurementUnits());
    if (!sMyScaledUnits().isEmpty() && ruler->measurementUnits() != sMyScaledUnits())
        ruler->setMeasurementUnits(sMyScaledUnits());
}

void PFDocument::applyDocumentViewScale()
{
    if (!mWindow)
        return;
    QGraphicsView *view = docView();
    // The desk behind the pages shows only at 100 per cent.
    if (view) {
        // The layout's own desk brush, kept on the view the first time.
        static const char *const deskProperty = "pfDeskBrush";
        if (!view->property(deskProperty).isValid())
            view->setProperty(deskProperty, view->backgroundBrush());
        view->setBackgroundBrush(mViewScale == 1.0f ? view->property(deskProperty).value<QBrush>()
                                                    : QBrush(Qt::NoBrush));
    }
    // Whole percent, truncated (0.755 shows 75%), but a scale made from a
    // whole percent shows that percent: 0.59f times 100 is just under 59.
    const auto percent = [](float scale) {
        return QStringLiteral("%1%").arg(int(std::floor(double(scale) * 100.0 + 1e-3)));
    };
    mWindow->scaleButton->setText(percent(mViewScale));
    const float alternate = (mViewScale == 1.0f && mLastViewScale > 0.0f) ? mLastViewScale : 1.0f;
    mWindow->scaleButton->setProperty("pfAlternateTitle", percent(alternate));
    mWindow->scaleButton->setToolTip(percent(alternate));
    if (!view)
        return;
    // The origin of the visible area, in the scene's own units, stays.
    const QPointF origin = view->mapToScene(QPoint(0, 0));
    updateShowRulerMenuItem();
    if (mRulerActive)
        applyRulerVisibility();
    view->setTransform(QTransform::fromScale(mViewScale, mViewScale));
    sizeAndPositionDocumentViewsForced(false);
    const QPoint target = view->mapFromScene(origin);
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + target.x());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + target.y());
    view->viewport()->update();
}

QString PFDocument::registerScaledUnits(const QString &rulerUnits)
{
    QString &registered = sMyScaledUnits();
    if (!registered.isEmpty())
        return registered;
    // One paper inch is 116 layout units at 100 per cent; a centimetre is
    // 45.675 of them (not 116 / 2.54), as documents have always measured.
    if (rulerUnits == QLatin1String("Inches"))
        MQRulerView::registerUnitWithName(scaledUnitsName(), QStringLiteral("in"), 116.0, {2.0}, {0.5});
    else
        MQRulerView::registerUnitWithName(scaledUnitsName(), QStringLiteral("cm"), 45.675, {2.0}, {0.5, 0.2});
    if (MQRulerView::unitNamed(scaledUnitsName()))
        registered = scaledUnitsName();
    return registered;
}

void PFDocument::updateFontMenuItem()
{
    if (!mIsCurrentDocument || !mWindow)
        return;
    if (QMenu *font = mWindow->menuBarTable()->menuForTag(PFMenuTag::Font))
        font->menuAction()->setEnabled(!browserTabActive());
}

void PFDocument::testAction(QObject *sender)
{
    Q_UNUSED(sender);
    if (mLayout)
        mLayout->runTest_debug();
}

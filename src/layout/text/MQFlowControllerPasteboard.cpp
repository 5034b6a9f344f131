// Pasteboard, highlight and formatting of the flow controller. The commands
// that change text wait for the editing records; until then they do nothing.

#include "layout/text/MQFlowController.h"

#include "layout/text/MQFlowTextView.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QMimeData>

void MQFlowController::flowCopy(MQFlowTextView *) {}
void MQFlowController::flowCut(MQFlowTextView *) {}
void MQFlowController::flowPaste(MQFlowTextView *) {}
void MQFlowController::flowChangeFont(const QVariant &) {}
void MQFlowController::flowCopyFont(const QVariant &) {}
void MQFlowController::flowElementsPerformSelector(MQTextAction, const QVariant &, bool, bool) {}
kit::AttributedString MQFlowController::selectionForPasteboard() const { return {}; }
bool MQFlowController::writeSelectionToPasteboard(QMimeData *, MQFlowPasteboard::Flavour) const { return false; }
void MQFlowController::pasteFromMimeData(const QMimeData *) {}
bool MQFlowController::canPasteMimeData(const QMimeData *) { return false; }
void MQFlowController::flowDrop(MQFlowTextView *, QPointF, const QMimeData *) {}
void MQFlowController::setHighlightOfSelectionTo(bool) {}
bool MQFlowController::hasHighlightedTextSelected() const { return false; }
void MQFlowController::setSelectionToColor(const QColor &) {}
QFontDialog *MQFlowController::fontPanel() { return nullptr; }
void MQFlowController::orderFrontFontPanel() {}
QFont MQFlowController::convertFont(const QFont &font, const QFont &, const QFont &) { return font; }
QFont MQFlowController::firstSelectedFont() const { return QFont(); }
QMimeData *MQFlowController::fontPasteboard()
{
    static QMimeData *pasteboard = new QMimeData;
    return pasteboard;
}
QColorDialog *MQFlowController::colorPanel() { return nullptr; }
void MQFlowController::orderFrontColorPanel() {}
void MQFlowController::beep()
{
    if (mBeepHook)
        mBeepHook();
    else
        QApplication::beep();
}

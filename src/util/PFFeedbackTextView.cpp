/*
 * Checks the size of what is inserted from the clipboard or a drop before the base class takes it
 * in.
 */
#include "util/PFFeedbackTextView.h"

#include <QApplication>
#include <QMimeData>

PFFeedbackTextView::PFFeedbackTextView(QWidget *parent) : QPlainTextEdit(parent) {}

bool PFFeedbackTextView::readSelectionFromPasteboard(const QMimeData *source)
{
    if (!source)
        return false;
    // Counts the selected text too, although a paste would replace it.
    const qsizetype held = toPlainText().size();
    if (held < kPasteLimit && source->hasText() && held + source->text().size() > kPasteLimit) {
        QApplication::beep();
        return false;
    }
    // Named with its class, since a virtual call would come back here through the override below.
    QPlainTextEdit::insertFromMimeData(source);
    return true;
}

void PFFeedbackTextView::insertFromMimeData(const QMimeData *source)
{
    readSelectionFromPasteboard(source);
}

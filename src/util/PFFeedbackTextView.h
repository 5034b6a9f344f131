#pragma once

// The feedback sheet's text view: a plain-text view that keeps a paste from
// filling a short report with a pasted mass. While it holds at most 999
// characters, a paste that would bring it above 1000 is refused with a
// beep; a view that already holds 1000 or more takes pastes as any view
// does (the user has typed that much and knows what they paste).

#include <QPlainTextEdit>

class QMimeData;

class PFFeedbackTextView : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int kPasteLimit = 1000;

    explicit PFFeedbackTextView(QWidget *parent = nullptr);

    // Pastes the text of `source` as the view does; false, after a beep,
    // when the limit refuses it.
    bool readSelectionFromPasteboard(const QMimeData *source);

protected:
    void insertFromMimeData(const QMimeData *source) override;
};

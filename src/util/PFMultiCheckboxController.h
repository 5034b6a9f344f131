#pragma once

#include <QDialog>
#include <QPointer>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QRadioButton;

// The sheet that asks how a change made on one row is to be applied: to
// that row only, or to every selected row, and whether always to give that
// answer. Runs window-modal on its host window and answers a bit set.
class PFMultiCheckboxController : public QDialog
{
    Q_OBJECT
public:
    enum Result {
        NoAnswer = 0,
        FirstChoice = 1, // the clicked row only
        OtherChoice = 2, // every selected row
        Always = 4,      // added when the always check box is on
        Cancelled = 8,
    };

    explicit PFMultiCheckboxController(QWidget *hostWindow = nullptr);
    ~PFMultiCheckboxController() override;

    void setHostWindow(QWidget *hostWindow);
    QWidget *hostWindow() const;

    // Runs the sheet and answers 1 or 2 (plus 4 for always), 8 when
    // cancelled, 0 when it ended otherwise.
    int invokeSheetToAskUserWhatToDo(QObject *sender = nullptr);
    int result() const { return mResult; }

    QRadioButton *choice(int row) const;
    QCheckBox *alwaysButton() const { return mAlwaysButton; }

public Q_SLOTS:
    void acceptSheet();
    void cancelSheet();
    // Escape and closing the sheet cancel it.
    void reject() override;

private:
    QButtonGroup *mAffectChoiceMatrix = nullptr;
    QRadioButton *mChoices[2] = {nullptr, nullptr};
    QCheckBox *mAlwaysButton = nullptr;
    QPointer<QWidget> mHostWindow;
    int mResult = 0;
};

/*
 * Builds a small dialog with two radio buttons and a check box and turns the user's answer into
 * bits. invokeSheetToAskUserWhatToDo() clears mResult and blocks in exec(); acceptSheet() or
 * cancelSheet() sets mResult and then calls done(), which ends exec(). The object can be used
 * again, and the buttons keep their state from one run to the next.
 */
#include "util/PFMultiCheckboxController.h"

#include "kit/strings/LocalizedStrings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

PFMultiCheckboxController::PFMultiCheckboxController(QWidget *hostWindow) : QDialog(hostWindow)
{
    setObjectName(QStringLiteral("PFMultiCheckboxSheet"));
    setWindowModality(Qt::WindowModal);
    mHostWindow = hostWindow;

    auto *layout = new QVBoxLayout(this);
    auto *message = new QLabel(kit::localizedString(QStringLiteral("MultiAffectMessage")), this);
    layout->addWidget(message);
    mAffectChoiceMatrix = new QButtonGroup(this);
    const QString keys[2] = {QStringLiteral("MultiAffectThisOnly"), QStringLiteral("MultiAffectAllSelected")};
    for (int row = 0; row < 2; ++row) {
        mChoices[row] = new QRadioButton(kit::localizedString(keys[row]), this);
        // The row is also the button's id, which acceptSheet() reads back through checkedId().
        mAffectChoiceMatrix->addButton(mChoices[row], row);
        layout->addWidget(mChoices[row]);
    }
    mChoices[0]->setChecked(true);
    mAlwaysButton = new QCheckBox(kit::localizedString(QStringLiteral("MultiAffectAlways")), this);
    layout->addWidget(mAlwaysButton);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &PFMultiCheckboxController::acceptSheet);
    connect(buttons, &QDialogButtonBox::rejected, this, &PFMultiCheckboxController::cancelSheet);
}

PFMultiCheckboxController::~PFMultiCheckboxController() = default;

void PFMultiCheckboxController::setHostWindow(QWidget *hostWindow)
{
    mHostWindow = hostWindow;
}

QWidget *PFMultiCheckboxController::hostWindow() const
{
    return mHostWindow;
}

QRadioButton *PFMultiCheckboxController::choice(int row) const
{
    return row >= 0 && row < 2 ? mChoices[row] : nullptr;
}

int PFMultiCheckboxController::invokeSheetToAskUserWhatToDo(QObject *)
{
    // Clears the previous answer, so a run that ends without either slot gives 0.
    mResult = NoAnswer;
    QWidget *host = mHostWindow ? mHostWindow->window() : nullptr;
    if (host && parentWidget() != host) {
        // The window flags are passed along because setParent() without them would turn the dialog
        // into an embedded child widget.
        setParent(host, windowFlags());
    }
    setWindowModality(host ? Qt::WindowModal : Qt::ApplicationModal);
    exec();
    return mResult;
}

void PFMultiCheckboxController::acceptSheet()
{
    mResult = mAffectChoiceMatrix->checkedId() == 0 ? FirstChoice : OtherChoice;
    // The first choice with the box on gives 1 | 4 = 5.
    if (mAlwaysButton->isChecked())
        mResult |= Always;
    done(QDialog::Accepted);
}

void PFMultiCheckboxController::cancelSheet()
{
    mResult = Cancelled;
    done(QDialog::Rejected);
}

// QDialog's own reject() would leave mResult at NoAnswer. cancelSheet() ends with done(), not
// reject(), so this does not recurse.
void PFMultiCheckboxController::reject()
{
    cancelSheet();
}

#pragma once

// The entry options sheet of a document window: the name, address and date
// of one entry, or the number of several, and three layout options (fit to
// page, suppress backgrounds, flow from previous) as check boxes that show
// a mixed state when the entries disagree. The sheet runs window-modal and
// reports the options' states at its opening and at its end; applying them
// is the document's work.

#include "document/PFEntry.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <memory>

class PFDocument;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

class PFOptionsController : public QDialog
{
    Q_OBJECT

public:
    // The check boxes' states.
    enum State { Mixed = -1, Off = 0, On = 1 };

    PFOptionsController(PFDocument *document, QWidget *parentWindow);
    ~PFOptionsController() override;

    // Fills the sheet for the entries and runs it until OK or Cancel ends
    // it; true for OK. With one entry, OK sets its name from the name field.
    bool doSheetForEntries(const QList<PFEntryRef> &entries);

    int startFitToPageState() const { return mStartFitToPageState; }
    int startSuppressBackgroundState() const { return mStartSuppressBackgroundState; }
    int startFlowFromPreviousState() const { return mStartFlowFromPreviousState; }
    int endFitToPageState() const;
    int endSuppressBackgroundState() const;
    int endFlowFromPreviousState() const;

    // The sheet's buttons.
    void okClicked();
    void cancelClicked();

    // Outlets.
    QCheckBox *fitToPageButton = nullptr;
    QCheckBox *suppressBackgroundsButton = nullptr;
    QCheckBox *flowFromPreviousButton = nullptr;
    QLabel *theAddress = nullptr;
    QLabel *theDate = nullptr;
    QLineEdit *theName = nullptr;
    QDialogButtonBox *buttons = nullptr;

private:
    void fillSheet(const QList<PFEntryRef> &entries);

    QPointer<PFDocument> theDocument;
    PFEntryRef mSingleEntry;
    bool mCancelled = false;
    int mStartFitToPageState = Off;
    int mStartSuppressBackgroundState = Off;
    int mStartFlowFromPreviousState = Off;
};

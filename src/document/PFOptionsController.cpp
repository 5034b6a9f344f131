/*
 * Runs a modal sheet that edits one entry's name and shows three layout options for one or more
 * entries. fillSheet() surveys the entries, sets each check box to on, off or mixed, and keeps
 * these states as the starting ones. doSheetForEntries() fills the sheet, blocks in exec() until a
 * button or closing ends it, and tells whether OK did. Just the name is written back here, and
 * only for a single entry; for the options, the start and end states are there to be compared.
 */
#include "document/PFOptionsController.h"

#include "document/PFDocument.h"
#include "kit/strings/LocalizedStrings.h"
#include "util/MarlquistDateExtensions.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString text(const char *key)
{
    return kit::localizedString(QString::fromLatin1(key));
}

// What the sheet shows of one option over the entries: examined from the
// last to the first until one with the option on and one with it off have
// been seen.
struct OptionSurvey
{
    bool examined = false;
    bool sawOn = false;
    bool sawOff = false;
    bool sawWebPage = false;
};

// Takes the option's test as a callable, so one loop serves all three options. With entries on,
// off, on it looks at the last (on) and the middle one (off), then stops, as the first cannot
// change a mixed answer. An empty list leaves every field false.
template <class IsOn>
OptionSurvey survey(const QList<PFEntryRef> &entries, IsOn isOn)
{
    OptionSurvey result;
    for (qsizetype i = entries.size() - 1; i >= 0 && !(result.sawOn && result.sawOff); --i) {
        const PFEntryRef &entry = entries.at(i);
        result.examined = true;
        if (isOn(*entry))
            result.sawOn = true;
        else
            result.sawOff = true;
        if (entry->sourceType() == PFEntry::SourceWebPage)
            result.sawWebPage = true;
    }
    return result;
}

// Allows the third state only when the entries disagree: the user can then leave the option mixed,
// but cannot make it mixed where the entries agreed. An empty survey gives an unchecked box.
void showSurvey(QCheckBox *box, const OptionSurvey &survey, bool enabled)
{
    box->setEnabled(enabled);
    const bool mixed = survey.sawOn && survey.sawOff;
    box->setTristate(mixed);
    box->setCheckState(mixed ? Qt::PartiallyChecked : survey.sawOn ? Qt::Checked : Qt::Unchecked);
}

// Maps by name, not by a cast: Qt numbers unchecked, partially checked and checked 0, 1 and 2, so
// a cast would turn a mixed box into On (1).
int stateOf(const QCheckBox *box)
{
    switch (box->checkState()) {
    case Qt::PartiallyChecked: return PFOptionsController::Mixed;
    case Qt::Checked: return PFOptionsController::On;
    default: return PFOptionsController::Off;
    }
}

} // namespace

PFOptionsController::PFOptionsController(PFDocument *document, QWidget *parentWindow)
    : QDialog(parentWindow), theDocument(document)
{
    setWindowTitle(text("InfoSheetTitle"));
    // Set explicitly, because exec() would otherwise make the sheet block the whole application
    // instead of its parent window.
    setWindowModality(parentWindow ? Qt::WindowModal : Qt::ApplicationModal);
    theName = new QLineEdit(this);
    theAddress = new QLabel(this);
    theAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    theAddress->setWordWrap(true);
    theDate = new QLabel(this);
    fitToPageButton = new QCheckBox(text("InfoSheetFitToPage"), this);
    suppressBackgroundsButton = new QCheckBox(text("InfoSheetSuppressBackgrounds"), this);
    flowFromPreviousButton = new QCheckBox(text("InfoSheetFlowFromPrevious"), this);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(text("InfoSheetOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(text("InfoSheetCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PFOptionsController::okClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &PFOptionsController::cancelClicked);

    auto *form = new QFormLayout;
    form->addRow(text("InfoSheetName"), theName);
    form->addRow(text("InfoSheetAddress"), theAddress);
    form->addRow(text("InfoSheetDate"), theDate);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(fitToPageButton);
    layout->addWidget(suppressBackgroundsButton);
    layout->addWidget(flowFromPreviousButton);
    layout->addWidget(buttons);
}

PFOptionsController::~PFOptionsController() = default;

void PFOptionsController::fillSheet(const QList<PFEntryRef> &entries)
{
    mSingleEntry = entries.size() == 1 ? entries.first() : nullptr;

    const OptionSurvey fit = survey(entries, [](const PFEntry &e) { return e.autosizeOverride(); });
    showSurvey(fitToPageButton, fit, fit.sawWebPage);
    const OptionSurvey suppress = survey(entries, [](const PFEntry &e) { return e.suppressBackgrounds(); });
    showSurvey(suppressBackgroundsButton, suppress, suppress.sawWebPage);
    // The entry stores the opposite of what the box shows, hence the negation. Unlike the other
    // two options this one does not need a web page: one entry is enough to enable it.
    const OptionSurvey flow = survey(entries, [](const PFEntry &e) { return !e.startsOnNewPage(); });
    showSurvey(flowFromPreviousButton, flow, flow.examined);

    if (!mSingleEntry) {
        theName->setText(text("InfoSheetMultipleEntries").arg(entries.size()));
        theName->setEnabled(false);
        theAddress->setText(QStringLiteral("-"));
        theDate->setText(QStringLiteral("-"));
    } else {
        theName->setEnabled(true);
        theName->setText(mSingleEntry->name());
        theName->selectAll();
        const QString &address = mSingleEntry->address();
        theAddress->setText(address.isNull() || address == QLatin1String("-") ? text("InfoSheetCreatedEmpty")
                                                                               : address);
        const QDateTime &date = mSingleEntry->objectCreationDate();
        theDate->setText(date.isValid() ? MarlquistDateExtensions::localizedDescriptionForWidth(date, float(qMax(theDate->width(), 200)), false)
                                        : text("InfoSheetNotCreatedYet"));
    }
    // Read back from the boxes after they are set, so that start and end states go through the
    // same mapping and an untouched or disabled box gives equal values.
    mStartFitToPageState = stateOf(fitToPageButton);
    mStartSuppressBackgroundState = stateOf(suppressBackgroundsButton);
    mStartFlowFromPreviousState = stateOf(flowFromPreviousButton);
}

bool PFOptionsController::doSheetForEntries(const QList<PFEntryRef> &entries)
{
    fillSheet(entries);
    mCancelled = true;   // closing the sheet any other way counts as Cancel
    theName->setFocus();
    exec();
    // Drops the sheet's reference to the entry; the boxes keep their states, so the end states can
    // still be read.
    mSingleEntry.reset();
    return !mCancelled;
}

int PFOptionsController::endFitToPageState() const
{
    return stateOf(fitToPageButton);
}

int PFOptionsController::endSuppressBackgroundState() const
{
    return stateOf(suppressBackgroundsButton);
}

int PFOptionsController::endFlowFromPreviousState() const
{
    return stateOf(flowFromPreviousButton);
}

void PFOptionsController::okClicked()
{
    mCancelled = false;
    if (mSingleEntry) {
        mSingleEntry->setName(theName->text());
        // The document is held by a QPointer, which turns null if it is destroyed while exec()
        // runs its event loop.
        if (theDocument)
            theDocument->entryNeedsDisplay(mSingleEntry.get());
    }
    accept();
}

void PFOptionsController::cancelClicked()
{
    mCancelled = true;
    reject();
}

/*
 * Builds a modal dialog with two tabs that edits copies of a document's print settings and
 * property dictionary. The caller hands the copies in with setPrintInfo() and setDictionary() and
 * then opens the sheet, which fills the controls from them. From then on the handlers write
 * accepted changes into the copies at once, and the key phrase table reads and writes the same
 * dictionary through its model. OK checks the scale and the margins before it closes with 1;
 * Cancel closes with 0 and does not restore the copies, so a caller should use them only after 1.
 */
#include "document/PFPropertiesSheet.h"

#include "kit/strings/LocalizedStrings.h"
#include "util/PFPreferences.h"

#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString text(const char *key)
{
    return kit::localizedString(QString::fromLatin1(key));
}

// One query shared by all sheets in the process. While it is empty, currentModifiers() asks the
// keyboard.
PFPropertiesSheet::ModifierQuery &modifierQuery()
{
    static PFPropertiesSheet::ModifierQuery query;
    return query;
}

// The matrix rows and the update types they stand for.
int updateTypeOfRow(int row)
{
    switch (row) {
    case 0: return PFPropertiesSheet::UpdateNever;
    case 1: return PFPropertiesSheet::UpdateByPreference;
    case 2: return PFPropertiesSheet::UpdateByCustomAge;
    // checkedId() gives -1 when no row is checked; it lands here, and changedIntervalMatrix()
    // stops on the answer.
    default: return -1;
    }
}

constexpr int kMinutesPerHour = 60;
constexpr int kMinutesPerDay = 1440;

} // namespace

// The key phrases as one column: the phrases of the copy, or one grey
// placeholder row that cannot be selected when there are none.
class PFPropertiesSheet::KeyPhraseModel : public QAbstractTableModel
{
public:
    // The model stores no phrases; it asks the sheet on each call, so the sheet must outlive it,
    // which being its parent ensures. Code that changes the number of phrases must call reload()
    // afterwards, or the views go on with the old row count.
    explicit KeyPhraseModel(PFPropertiesSheet *sheet) : QAbstractTableModel(sheet), mSheet(sheet) {}

    int rowCount(const QModelIndex &parent) const override
    {
        // The top level never falls to 0 rows, because an empty list still shows the placeholder;
        // a valid parent has no children in a flat table.
        return parent.isValid() ? 0 : int(std::max<qsizetype>(1, mSheet->keyPhrases().size()));
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 1; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const QStringList phrases = mSheet->keyPhrases();
        if (!index.isValid())
            return {};
        const bool placeholder = phrases.isEmpty();
        if (!placeholder && index.row() >= phrases.size())
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return placeholder ? text("NothingInSet") : phrases.at(index.row());
        case Qt::ForegroundRole:
            if (placeholder)
                return mSheet->palette().brush(QPalette::Disabled, QPalette::Text);
            return {};
        default: return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // The placeholder stays enabled but can be neither selected nor edited, so Remove has
        // nothing to act on and its text does not reach the dictionary.
        if (!index.isValid() || mSheet->keyPhrases().isEmpty())
            return Qt::ItemIsEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    }

    // An edited phrase loses the white space round it; one left empty goes.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid())
            return false;
        QStringList phrases = mSheet->keyPhrases();
        if (index.row() >= phrases.size())
            return false;
        const QString phrase = value.toString().trimmed();
        if (phrase.isEmpty()) {
            phrases.removeAt(index.row());
            mSheet->setKeyPhrases(phrases);
            // A reset rather than a row removal: when the last phrase goes, the placeholder takes
            // its place and the row count stays 1.
            reload();
        } else {
            phrases[index.row()] = phrase;
            mSheet->setKeyPhrases(phrases);
            emit dataChanged(index, index);
        }
        return true;
    }

    // A reset makes the views clear their selection and close open editors, so callers that need
    // the selected row must read it first. The sheet also hears modelReset and sets the Remove
    // button again.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    PFPropertiesSheet *mSheet;
};

PFPropertiesSheet::PFPropertiesSheet(QWidget *parentWindow)
    : QDialog(parentWindow), mUnits(QStringLiteral("in"))
{
    setObjectName(QStringLiteral("documentPropertiesSheet"));
    setWindowTitle(text("DocPropsSheetTitle"));
    setWindowModality(parentWindow ? Qt::WindowModal : Qt::ApplicationModal);

    mTitleField = new QLabel(this);
    QFont titleFont = mTitleField->font();
    titleFont.setBold(true);
    mTitleField->setFont(titleFont);
    mTabs = new QTabWidget(this);

    // General: scale, margins, page numbers.
    auto *general = new QWidget(mTabs);
    mScaleField = new QLineEdit(general);
    mScaleField->setObjectName(QStringLiteral("scaleField"));
    auto *scaleRow = new QHBoxLayout;
    scaleRow->addWidget(mScaleField);
    scaleRow->addWidget(new QLabel(QStringLiteral("%"), general));
    scaleRow->addStretch();
    auto makeMargin = [general](const char *name, QLineEdit **field, QLabel **units) {
        *field = new QLineEdit(general);
        (*field)->setObjectName(QString::fromLatin1(name));
        *units = new QLabel(general);
    };
    makeMargin("marginLeftField", &mMarginLeftField, &mUnitsLeftField);
    makeMargin("marginRightField", &mMarginRightField, &mUnitsRightField);
    makeMargin("marginTopField", &mMarginTopField, &mUnitsTopField);
    makeMargin("marginBottomField", &mMarginBottomField, &mUnitsBottomField);
    auto *margins = new QGroupBox(text("DocPropsMargins"), general);
    auto *marginGrid = new QGridLayout(margins);
    // The rows copy the field pointers, so makeMargin has to fill the members first.
    const struct {
        const char *label;
        QLineEdit *field;
        QLabel *units;
    } marginRows[] = {{"DocPropsMarginTop", mMarginTopField, mUnitsTopField},
                      {"DocPropsMarginLeft", mMarginLeftField, mUnitsLeftField},
                      {"DocPropsMarginRight", mMarginRightField, mUnitsRightField},
                      {"DocPropsMarginBottom", mMarginBottomField, mUnitsBottomField}};
    int gridRow = 0;
    for (const auto &row : marginRows) {
        marginGrid->addWidget(new QLabel(text(row.label), margins), gridRow, 0);
        marginGrid->addWidget(row.field, gridRow, 1);
        marginGrid->addWidget(row.units, gridRow, 2);
        ++gridRow;
    }
    mShowPageNumbersButton = new QCheckBox(text("DocPropsShowPageNumbers"), general);
    auto *generalForm = new QFormLayout;
    generalForm->addRow(text("DocPropsScale"), scaleRow);
    auto *generalLayout = new QVBoxLayout(general);
    generalLayout->addLayout(generalForm);
    generalLayout->addWidget(margins);
    generalLayout->addWidget(mShowPageNumbersButton);
    generalLayout->addStretch();
    mTabs->addTab(general, text("DocPropsGeneralTab"));

    // Browser: checking, automatic capture, key phrases.
    auto *browser = new QWidget(mTabs);
    auto *checking = new QGroupBox(text("DocPropsChecking"), browser);
    mIntervalMatrix = new QButtonGroup(this);
    const char *rowKeys[] = {"DocPropsCheckNever", "DocPropsCheckByPreference", "DocPropsCheckEvery"};
    // The button id is the row number, the same index that updateTypeOfRow() and
    // updateBrowserTab() use; a new row needs a case in both.
    for (int row = 0; row < 3; ++row) {
        mIntervalRows[row] = new QRadioButton(text(rowKeys[row]), checking);
        mIntervalMatrix->addButton(mIntervalRows[row], row);
    }
    mIntervalField = new QLineEdit(checking);
    mIntervalField->setObjectName(QStringLiteral("intervalField"));
    mIntervalUnitsButton = new QComboBox(checking);
    // The order is fixed: index 0 is minutes, 1 hours and 2 days, and both updateBrowserTab() and
    // getCustomAgeFromInterface() go by the index.
    mIntervalUnitsButton->addItems({text("DocPropsMinutes"), text("DocPropsHours"), text("DocPropsDays")});
    auto *customRow = new QHBoxLayout;
    customRow->addWidget(mIntervalRows[2]);
    customRow->addWidget(mIntervalField);
    customRow->addWidget(mIntervalUnitsButton);
    customRow->addStretch();
    auto *checkingLayout = new QVBoxLayout(checking);
    checkingLayout->addWidget(mIntervalRows[0]);
    checkingLayout->addWidget(mIntervalRows[1]);
    checkingLayout->addLayout(customRow);

    auto *capture = new QGroupBox(text("DocPropsAutoCapture"), browser);
    mCaptureAsDefault = new QCheckBox(text("DocPropsCaptureByDefault"), capture);
    mCaptureUseKeywordsButton = new QCheckBox(text("DocPropsUseKeyPhrases"), capture);
    mCaptureKeywordsTable = new QTableView(capture);
    mCaptureKeywordsTable->setObjectName(QStringLiteral("keyPhrasesTable"));
    mKeyPhraseModel = new KeyPhraseModel(this);
    // Setting the model creates the table's selection model, so the connection to it below has to
    // come later.
    mCaptureKeywordsTable->setModel(mKeyPhraseModel);
    mCaptureKeywordsTable->horizontalHeader()->hide();
    mCaptureKeywordsTable->horizontalHeader()->setStretchLastSection(true);
    mCaptureKeywordsTable->verticalHeader()->hide();
    mCaptureKeywordsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mCaptureKeywordsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mCaptureKeywordsTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    mCaptureKeywordsTable->setShowGrid(false);
    mCaptureKeywordsTable->setMinimumHeight(90);
    mCaptureKeywordAddButton = new QPushButton(QStringLiteral("+"), capture);
    mCaptureKeywordAddButton->setToolTip(text("DocPropsAddKeyPhrase"));
    // Push buttons in a QDialog are auto-default, so a focused + would otherwise take Return from
    // OK.
    mCaptureKeywordAddButton->setAutoDefault(false);
    mCaptureKeywordRemoveButton = new QPushButton(QStringLiteral("\u2212"), capture);
    mCaptureKeywordRemoveButton->setToolTip(text("DocPropsRemoveKeyPhrase"));
    mCaptureKeywordRemoveButton->setAutoDefault(false);
    auto *phraseButtons = new QHBoxLayout;
    phraseButtons->addWidget(mCaptureKeywordAddButton);
    phraseButtons->addWidget(mCaptureKeywordRemoveButton);
    phraseButtons->addStretch();
    mCaptureDiscardOlderButton = new QCheckBox(text("DocPropsDiscardOlder"), capture);
    mCaptureDiscardReadButton = new QCheckBox(text("DocPropsDiscardSpareUnread"), capture);
    auto *captureLayout = new QVBoxLayout(capture);
    captureLayout->addWidget(mCaptureAsDefault);
    captureLayout->addWidget(mCaptureUseKeywordsButton);
    captureLayout->addWidget(mCaptureKeywordsTable);
    captureLayout->addLayout(phraseButtons);
    captureLayout->addWidget(mCaptureDiscardOlderButton);
    auto *spare = new QHBoxLayout;
    spare->addSpacing(20);
    spare->addWidget(mCaptureDiscardReadButton);
    captureLayout->addLayout(spare);
    auto *browserLayout = new QVBoxLayout(browser);
    browserLayout->addWidget(checking);
    browserLayout->addWidget(capture);
    mTabs->addTab(browser, text("DocPropsBrowserTab"));

    auto *buttons = new QDialogButtonBox(this);
    mOKButton = buttons->addButton(text("OK button"), QDialogButtonBox::AcceptRole);
    mCancelButton = buttons->addButton(text("Cancel button"), QDialogButtonBox::RejectRole);
    mOKButton->setDefault(true);
    // The buttons end the sheet themselves (OK only once it validates).
    connect(mOKButton, &QPushButton::clicked, this, &PFPropertiesSheet::doAccept);
    connect(mCancelButton, &QPushButton::clicked, this, &PFPropertiesSheet::doCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mTitleField);
    layout->addWidget(mTabs);
    layout->addWidget(buttons);

    // These signals come from the user only: setText(), setChecked() and setCurrentIndex() do not
    // send textEdited, clicked, idClicked or activated. That lets updateInterface() fill the
    // controls without its values being written back into the copies.
    for (QLineEdit *field : {mScaleField, mMarginLeftField, mMarginRightField, mMarginTopField, mMarginBottomField,
                             mIntervalField})
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
    connect(mShowPageNumbersButton, &QCheckBox::clicked, this, &PFPropertiesSheet::changedShowPageNumbers);
    connect(mIntervalMatrix, &QButtonGroup::idClicked, this, &PFPropertiesSheet::changedIntervalMatrix);
    connect(mIntervalUnitsButton, &QComboBox::activated, this, &PFPropertiesSheet::changedIntervalUnits);
    connect(mCaptureUseKeywordsButton, &QCheckBox::clicked, this, &PFPropertiesSheet::changedUseKeywords);
    connect(mCaptureAsDefault, &QCheckBox::clicked, this, &PFPropertiesSheet::changedCaptureAsDefault);
    connect(mCaptureDiscardOlderButton, &QCheckBox::clicked, this, &PFPropertiesSheet::changedDiscardOlder);
    connect(mCaptureDiscardReadButton, &QCheckBox::clicked, this, &PFPropertiesSheet::changedDiscardOlder);
    connect(mCaptureKeywordAddButton, &QPushButton::clicked, this, &PFPropertiesSheet::addKeyword);
    connect(mCaptureKeywordRemoveButton, &QPushButton::clicked, this, &PFPropertiesSheet::removeSelectedKeywords);
    connect(mCaptureKeywordsTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PFPropertiesSheet::updateKeyphraseInterface);
    // The selection model drops its selection on a reset without sending selectionChanged, so the
    // Remove button needs this second connection.
    connect(mKeyPhraseModel, &QAbstractItemModel::modelReset, this, &PFPropertiesSheet::updateKeyphraseInterface);

    setMeasurementUnits(mUnits, mUnitPointConversionFactor);
}

PFPropertiesSheet::~PFPropertiesSheet() = default;

// Copies and units ----------------------------------------------------------------

void PFPropertiesSheet::setDictionary(const std::optional<QVariantMap> &dictionary)
{
    // Only the phrase table follows at once; the check boxes and the interval row take the new
    // values at the next updateInterface(), which opening the sheet runs.
    mDictionary = dictionary;
    mKeyPhraseModel->reload();
}

void PFPropertiesSheet::setPrintInfo(const std::optional<PFPrintInfo> &info)
{
    mPrintInfo = info;
    updateInterface();
}

void PFPropertiesSheet::setMeasurementUnits(const QString &units, float pointsPerUnit)
{
    // showMarginField() divides by the factor, so zero, negative and non-finite ones are refused.
    // Only the labels change here; the numbers are converted by the next updateGeneralTab(), where
    // 72 points go from 1.00 in to 2.54 cm.
    if (!std::isfinite(pointsPerUnit) || pointsPerUnit <= 0.0f)
        return;
    mUnits = units;
    mUnitPointConversionFactor = pointsPerUnit;
    for (QLabel *label : {mUnitsLeftField, mUnitsRightField, mUnitsTopField, mUnitsBottomField})
        label->setText(units);
}

PFPropertiesSheet::Units PFPropertiesSheet::unitsForMeasurementSystem(QLocale::MeasurementSystem system)
{
    // A centimetre is 72 / 2.54 points, rounded to 28.35. Both the US and the UK imperial systems
    // take the inch branch.
    if (system == QLocale::MetricSystem)
        return {text("UnitsCentimeters"), 28.35f};
    return {text("UnitsInches"), 72.0f};
}

QStringList PFPropertiesSheet::keyPhrases() const
{
    if (!mDictionary)
        return {};
    return mDictionary->value(PFACKeyPhrasesKey).toStringList();
}

void PFPropertiesSheet::setKeyPhrases(const QStringList &phrases)
{
    // A sheet that was given no dictionary gets one at the first edit; the other handlers that
    // write properties do the same.
    if (!mDictionary)
        mDictionary = QVariantMap();
    // A list of values, as property lists keep arrays.
    QVariantList list;
    list.reserve(phrases.size());
    for (const QString &phrase : phrases)
        list.append(phrase);
    mDictionary->insert(PFACKeyPhrasesKey, list);
}

// Opening -------------------------------------------------------------------------

void PFPropertiesSheet::invokeAsSheetWithDocumentName(const QString &name, int visibleTabIndex)
{
    updateInterface();
    mCaptureKeywordsTable->clearSelection();
    mTitleField->setText(text("DocSetupSheetHeader").arg(name));
    if (visibleTabIndex >= 0 && visibleTabIndex < mTabs->count())
        mTabs->setCurrentIndex(visibleTabIndex);
    mScaleField->setFocus(Qt::OtherFocusReason);
    mScaleField->selectAll();
    // open() returns at once; the outcome arrives through the dialog's result when done() runs.
    open();
}

// Showing the values ----------------------------------------------------------------

void PFPropertiesSheet::updateInterface()
{
    updateGeneralTab();
    updateBrowserTab();
    updateKeyphraseInterface();
}

void PFPropertiesSheet::updateGeneralTab()
{
    const bool hasInfo = mPrintInfo.has_value();
    for (QWidget *widget : std::initializer_list<QWidget *>{mScaleField, mMarginLeftField, mMarginRightField,
                                                           mMarginTopField, mMarginBottomField,
                                                           mShowPageNumbersButton})
        widget->setEnabled(hasInfo);
    if (!hasInfo)
        return;
    const std::optional<float> scale = mPrintInfo->scalingFactor();
    if (scale) {
        // 0.755 shows 75.50, 0.75 shows 75.
        const float percent = *scale * 100.0f;
        if (std::isfinite(percent) && std::trunc(percent) == percent)
            mScaleField->setText(QString::number(qint64(percent)));
        else
            mScaleField->setText(QString::asprintf("%.2f", double(percent)));
    } else {
        mScaleField->clear();
    }
    showMarginField(mMarginLeftField, mPrintInfo->leftMargin());
    showMarginField(mMarginRightField, mPrintInfo->rightMargin());
    showMarginField(mMarginTopField, mPrintInfo->topMargin());
    showMarginField(mMarginBottomField, mPrintInfo->bottomMargin());
    mShowPageNumbersButton->setChecked(!mPrintInfo->hidePageNumbers());
}

// The text is converted exactly as setMarginFromField() does it, so a margin the user typed
// compares equal, and "1" stays "1" for 72 points. When validation raises a margin from 10 to 18
// points, the values differ and the field shows 0.25 in inches. A field that reads as zero is
// written again, because empty or unreadable text also converts to 0.
void PFPropertiesSheet::showMarginField(QLineEdit *field, float points)
{
    // A field that already stands for the margin keeps the user's digits.
    const float shown = float(numberOfText(field->text()).value_or(0.0) * double(mUnitPointConversionFactor));
    if (shown == 0.0f || shown != points)
        field->setText(QString::asprintf("%.2f", double(points / mUnitPointConversionFactor)));
}

void PFPropertiesSheet::updateBrowserTab()
{
    const QVariantMap properties = dictionary();
    const int type = properties.value(PFUpdateTypeKey, 0).toInt();
    const qint32 prefAge = PFPreferences::integerForKey(PFPrefsFreshnessCheckAge);
    // Row 1 and the preference's age are the start; only the types for never and for a custom age
    // replace them, so an unknown type shows as the preference. A custom type without a stored age
    // also shows the preference's age.
    int row = 1;
    qint64 age = prefAge;
    if (type == UpdateNever) {
        row = 0;
        age = 0;
    } else if (type == UpdateByCustomAge) {
        row = 2;
        if (properties.contains(PFUpdateCustomAgeKey)) {
            const double stored = properties.value(PFUpdateCustomAgeKey).toDouble();
            // Clamped before the conversion, since a double outside the range of qint64 has no
            // defined result. Negative and non-finite ages end at or below 0 and leave the field
            // blank; 90.5 is cut to 90.
            age = std::isfinite(stored) ? qint64(std::clamp(stored, -1.0, double(kMaxCustomAgeMinutes))) : 0;
        }
    }
    mIntervalRows[row]->setChecked(true);
    const bool custom = type == UpdateByCustomAge;
    // getCustomAgeFromInterface() takes the enabled state as the sign that the shown age may be
    // stored.
    mIntervalField->setEnabled(custom);
    mIntervalUnitsButton->setEnabled(custom);
    // The largest unit that divides the age evenly is shown, so days are tried before hours: 2880
    // is 2 days, 180 is 3 hours, 90 stays 90 minutes. With no age, the unit list keeps its last
    // setting.
    if (age <= 0) {
        mIntervalField->clear();
    } else if (age % kMinutesPerDay == 0) {
        mIntervalUnitsButton->setCurrentIndex(2);
        mIntervalField->setText(QString::number(age / kMinutesPerDay));
    } else if (age % kMinutesPerHour == 0) {
        mIntervalUnitsButton->setCurrentIndex(1);
        mIntervalField->setText(QString::number(age / kMinutesPerHour));
    } else {
        mIntervalUnitsButton->setCurrentIndex(0);
        mIntervalField->setText(QString::number(age));
    }
    mCaptureUseKeywordsButton->setChecked(properties.value(PFACUseKeyPhrasesKey).toBool());
    const bool discardOlder = properties.value(PFACAutoDiscardPreviousCapturesKey).toBool();
    mCaptureDiscardOlderButton->setChecked(discardOlder);
    mCaptureDiscardReadButton->setChecked(properties.value(PFACAutoDiscardIgnoreUnreadKey).toBool());
    mCaptureDiscardReadButton->setEnabled(discardOlder);
    mCaptureAsDefault->setChecked(properties.value(PFACSetAutoCaptureByDefaultKey).toBool());
}

void PFPropertiesSheet::updateKeyphraseInterface()
{
    const bool selected = mCaptureKeywordsTable->selectionModel()->hasSelection();
    mCaptureKeywordRemoveButton->setEnabled(!keyPhrases().isEmpty() && selected);
}

// Editing -------------------------------------------------------------------------

std::optional<double> PFPropertiesSheet::numberOfText(const QString &text)
{
    // The leading number: "12 %" is 12; "0,6" where the desktop writes a
    // decimal comma is 0.6, and so is "0.6" everywhere.
    static const QRegularExpression leading(QStringLiteral("^\\s*[-+]?(\\d[\\d.,]*|[.,]\\d+)([eE][-+]?\\d+)?"));
    // Commas and points are both let through here, as only the locale can tell which one separates
    // decimals. The sign is kept, so callers have to deal with negatives themselves.
    const QRegularExpressionMatch match = leading.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString number = match.captured(0).trimmed();
    bool ok = false;
    // The desktop's locale goes first, so "1,234" is 1234 in US English and 1.234 where the comma
    // is decimal. The C locale, and then commas read as points, are tried only after that fails.
    double value = QLocale::system().toDouble(number, &ok);
    if (!ok)
        value = QLocale::c().toDouble(number, &ok);
    if (!ok) {
        QString dotted = number;
        dotted.replace(QLatin1Char(','), QLatin1Char('.'));
        value = QLocale::c().toDouble(dotted, &ok);
    }
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool PFPropertiesSheet::scaleFieldIsValid() const
{
    // Above 0, and within what a document file may hold, so that the
    // document reopens with the scale it was saved with.
    const std::optional<double> number = numberOfText(mScaleField->text());
    if (!number)
        return false;
    const float scale = float(*number / 100.0);
    return std::isfinite(scale) && scale > 0.0f && scale >= float(PFPrintInfo::kMinScale)
           && scale <= float(PFPrintInfo::kMaxScale);
}

void PFPropertiesSheet::controlTextDidChange(QLineEdit *field)
{
    // This runs at each edit of the text. The interval belongs to the property dictionary, so it
    // is handled before the test for print settings.
    if (field == mIntervalField) {
        getCustomAgeFromInterface();
        return;
    }
    if (!mPrintInfo)
        return;
    if (field == mScaleField) {
        // A scale that is no number above 0 (or beyond what a file may
        // hold) is not taken; OK says so.
        if (scaleFieldIsValid())
            mPrintInfo->setScalingFactor(float(*numberOfText(field->text()) / 100.0));
        // The copy keeps the last valid scale while the text is half typed; doAccept() tests the
        // text itself.
        return;
    }
    setMarginFromField(field);
}

void PFPropertiesSheet::setMarginFromField(QLineEdit *field)
{
    // Unreadable text counts as 0 and a negative number is stored as it stands; validation on OK
    // raises margins that are too small, unless Ctrl+Alt is held. Half an inch becomes 0.5 x 72 =
    // 36 points.
    const float points = float(numberOfText(field->text()).value_or(0.0) * double(mUnitPointConversionFactor));
    float left = mPrintInfo->leftMargin(), right = mPrintInfo->rightMargin();
    float top = mPrintInfo->topMargin(), bottom = mPrintInfo->bottomMargin();
    if (field == mMarginLeftField)
        left = points;
    else if (field == mMarginRightField)
        right = points;
    else if (field == mMarginTopField)
        top = points;
    else if (field == mMarginBottomField)
        bottom = points;
    else
        return;
    mPrintInfo->setMargins(left, right, top, bottom);
}

void PFPropertiesSheet::getCustomAgeFromInterface()
{
    // Under the other update types the field at most displays the preference's age, which must not
    // become a custom one.
    if (!mIntervalField->isEnabled())
        return;
    const std::optional<double> number = numberOfText(mIntervalField->text());
    if (!number)
        return;
    double minutes = *number;
    switch (mIntervalUnitsButton->currentIndex()) {
    case 2: minutes *= kMinutesPerDay; break;
    case 1: minutes *= kMinutesPerHour; break;
    default: break;
    }
    float age = float(minutes);
    // Zero and negative ages are dropped and the stored one stays; long ones are cut to the
    // maximum. "1.5" in hours is stored as 90, and the next updateBrowserTab() shows it as 90
    // minutes.
    if (!(age > 0.0f))
        return;
    age = std::min(age, kMaxCustomAgeMinutes);
    if (!mDictionary)
        mDictionary = QVariantMap();
    mDictionary->insert(PFUpdateCustomAgeKey, age);
}

void PFPropertiesSheet::changedIntervalMatrix()
{
    const int type = updateTypeOfRow(mIntervalMatrix->checkedId());
    if (type < 0)
        return;
    if (!mDictionary)
        mDictionary = QVariantMap();
    // The type must be stored first, because updateBrowserTab() reads it and enables the interval
    // field only for the custom type; getCustomAgeFromInterface() then finds the field enabled. A
    // custom age stored earlier stays in the dictionary under the other types and shows again when
    // its row is chosen.
    mDictionary->insert(PFUpdateTypeKey, type);
    updateBrowserTab();
    if (type == UpdateByCustomAge) {
        // The custom row stores the age it shows (the preference's when no
        // custom age was stored).
        mIntervalField->setFocus(Qt::OtherFocusReason);
        mIntervalField->selectAll();
        getCustomAgeFromInterface();
    }
}

void PFPropertiesSheet::changedIntervalUnits()
{
    // The number stays and its meaning changes: 3 goes from 180 to 4320 minutes when hours become
    // days.
    getCustomAgeFromInterface();
}

void PFPropertiesSheet::changedShowPageNumbers()
{
    // The box says show and the record says hide, hence the negation.
    if (mPrintInfo)
        mPrintInfo->setHidePageNumbers(!mShowPageNumbersButton->isChecked());
}

void PFPropertiesSheet::changedUseKeywords()
{
    if (!mDictionary)
        mDictionary = QVariantMap();
    mDictionary->insert(PFACUseKeyPhrasesKey, mCaptureUseKeywordsButton->isChecked());
}

void PFPropertiesSheet::changedCaptureAsDefault()
{
    if (!mDictionary)
        mDictionary = QVariantMap();
    mDictionary->insert(PFACSetAutoCaptureByDefaultKey, mCaptureAsDefault->isChecked());
}

void PFPropertiesSheet::changedDiscardOlder()
{
    if (!mDictionary)
        mDictionary = QVariantMap();
    // Both discard boxes arrive here, and both keys are written each time. The second box keeps
    // its tick and its stored value while greyed, so turning the first on again brings it back.
    const bool older = mCaptureDiscardOlderButton->isChecked();
    mDictionary->insert(PFACAutoDiscardPreviousCapturesKey, older);
    mCaptureDiscardReadButton->setEnabled(older);
    mDictionary->insert(PFACAutoDiscardIgnoreUnreadKey, mCaptureDiscardReadButton->isChecked());
}

void PFPropertiesSheet::addKeyword()
{
    QStringList phrases = keyPhrases();
    const int row = int(phrases.size());
    // The default phrase is in the dictionary before its editor opens, so closing the editor
    // unchanged keeps it.
    phrases.append(text("PhraseDefault"));
    setKeyPhrases(phrases);
    mKeyPhraseModel->reload();
    const QModelIndex index = mKeyPhraseModel->index(row, 0);
    // Selecting and editing come after reload(), which would undo them.
    mCaptureKeywordsTable->scrollTo(index);
    mCaptureKeywordsTable->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect
                                                               | QItemSelectionModel::Rows);
    mCaptureKeywordsTable->setCurrentIndex(index);
    mCaptureKeywordsTable->edit(index);
    // The editor made by edit() is a widget inside the table; selecting its text lets typing
    // replace the default phrase.
    if (auto *editor = mCaptureKeywordsTable->findChild<QLineEdit *>())
        editor->selectAll();
}

void PFPropertiesSheet::endEditing()
{
    // Reloading closes an open editor without taking its text.
    mKeyPhraseModel->reload();
}

void PFPropertiesSheet::removeSelectedKeywords()
{
    const QModelIndexList selected = mCaptureKeywordsTable->selectionModel()->selectedRows();
    // Taken before endEditing(), whose reset clears the selection. The phrases are read after it,
    // so the row is tested against the list as it then stands.
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    endEditing();
    QStringList phrases = keyPhrases();
    if (row >= 0 && row < phrases.size()) {
        phrases.removeAt(row);
        setKeyPhrases(phrases);
    }
    if (phrases.isEmpty())
        mCaptureKeywordsTable->clearSelection();
    mKeyPhraseModel->reload();
    updateKeyphraseInterface();
}

// Validating and ending -------------------------------------------------------------

void PFPropertiesSheet::setModifierQuery(ModifierQuery query)
{
    modifierQuery() = std::move(query);
}

Qt::KeyboardModifiers PFPropertiesSheet::currentModifiers()
{
    if (modifierQuery())
        return modifierQuery()();
    // This asks for the keys held now, not those at the last event received.
    return QGuiApplication::queryKeyboardModifiers();
}

bool PFPropertiesSheet::validatePrintInfoSettings(PFPrintInfo &info)
{
    // Ctrl+Alt takes the margins as they are.
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::AltModifier;
    // Both keys must be down; further modifiers such as Shift do not matter.
    if ((currentModifiers() & both) == both)
        return true;
    return info.validatePrintInfoSettings();
}

bool PFPropertiesSheet::validatePrintInfoSettings()
{
    return !mPrintInfo || validatePrintInfoSettings(*mPrintInfo);
}

void PFPropertiesSheet::showAlert(const QString &titleKey, const QString &messageKey)
{
    const QString title = kit::localizedString(titleKey);
    const QString message = kit::localizedString(messageKey);
    // A presenter takes the place of the message box and gets the texts already localized.
    if (mAlertPresenter) {
        mAlertPresenter(title, message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, title, QMessageBox::NoButton, this);
    box.setInformativeText(message);
    box.addButton(text("OK button"), QMessageBox::AcceptRole);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

void PFPropertiesSheet::doAccept()
{
    // A phrase editor still open is closed first, and its phrase stays as last stored.
    mKeyPhraseModel->reload();
    // The text has to be tested, not the copy: controlTextDidChange() leaves a bad scale out of
    // the copy, which would still hold the last good one.
    if (mPrintInfo && !scaleFieldIsValid()) {
        // The last scale taken comes back into the field.
        updateGeneralTab();
        mTabs->setCurrentIndex(0);
        mScaleField->setFocus(Qt::OtherFocusReason);
        mScaleField->selectAll();
        showAlert(QStringLiteral("InvalidScaleTitle"), QStringLiteral("InvalidScaleMessage"));
        return;
    }
    // The margins are checked only once the scale passes. A failed check has already changed the
    // copy, which is why the fields are refilled before the alert.
    if (!validatePrintInfoSettings()) {
        // The corrected margins show; a second OK takes them.
        updateInterface();
        mTabs->setCurrentIndex(0);
        showAlert(QStringLiteral("InvalidPrintSettingsTitle"), QStringLiteral("InvalidPrintSettingsMessage"));
        return;
    }
    done(1);
}

void PFPropertiesSheet::doCancel()
{
    // 1 and 0 are QDialog's Accepted and Rejected, so Escape ends with the same result as Cancel.
    done(0);
}

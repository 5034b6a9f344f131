#pragma once

// The document properties sheet of a document window: on its General tab the
// page settings of the print info (scale, the four margins in the user's
// units, page numbers), on its Browser tab the document properties that the
// browser's freshness checks and automatic capture read (how often pages are
// checked, capture by default, key phrases, discarding older captures).
//
// The sheet works on copies that the document hands it; every change goes
// straight into them. OK checks the page settings (margins inside the
// printer's printable area, a scale that is a number above 0) and, when they
// had to be corrected, says so and stays open with the corrected values; a
// second OK takes them. Holding Ctrl+Alt while pressing OK takes margins as
// they are. The sheet is window-modal on the document window and reports its
// end through finished(): 1 for OK, 0 for Cancel.

#include "document/PFPrintInfo.h"

#include <QDialog>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;

// Keys of the document properties (values as the table below says).
inline const QString PFUpdateTypeKey = QStringLiteral("PFUpdateType");              // int: 0, 1, 2
inline const QString PFUpdateCustomAgeKey = QStringLiteral("PFUpdateCustomAge");    // float, minutes
inline const QString PFACSetAutoCaptureByDefaultKey = QStringLiteral("PFAutoCaptureByDefault");
inline const QString PFACUseKeyPhrasesKey = QStringLiteral("PFACUseKeyPhrases");
inline const QString PFACKeyPhrasesKey = QStringLiteral("PFACKeyPhrases");          // list of strings
inline const QString PFACAutoDiscardPreviousCapturesKey = QStringLiteral("PFACAutoDiscardPreviousCaptures");
inline const QString PFACAutoDiscardIgnoreUnreadKey = QStringLiteral("PFACAutoDiscardIgnoreUnread");

class PFPropertiesSheet : public QDialog
{
    Q_OBJECT

public:
    // Freshness checking (PFUpdateTypeKey): by the preference's age, none,
    // by the custom age.
    enum UpdateType { UpdateByPreference = 0, UpdateNever = 1, UpdateByCustomAge = 2 };
    // The largest custom age: 9999 days, in minutes.
    static constexpr float kMaxCustomAgeMinutes = 14398560.0f;

    explicit PFPropertiesSheet(QWidget *parentWindow = nullptr);
    ~PFPropertiesSheet() override;

    // The edited copies. setPrintInfo refreshes the interface; nothing drops
    // both copies once the sheet has ended.
    void setDictionary(const std::optional<QVariantMap> &dictionary);
    QVariantMap dictionary() const { return mDictionary.value_or(QVariantMap()); }
    bool hasDictionary() const { return mDictionary.has_value(); }
    void setPrintInfo(const std::optional<PFPrintInfo> &info);
    const PFPrintInfo *printInfo() const { return mPrintInfo ? &*mPrintInfo : nullptr; }

    // The length unit beside the margins and its points per unit; inches
    // (72.0) until the window set-up says otherwise.
    void setMeasurementUnits(const QString &units, float pointsPerUnit);
    QString measurementUnits() const { return mUnits; }
    float unitPointConversionFactor() const { return mUnitPointConversionFactor; }
    // The window set-up's units for a measurement system: centimetres
    // (28.35 points) when metric, else inches (72.0).
    struct Units
    {
        QString name;
        float pointsPerUnit = 72.0f;
    };
    static Units unitsForMeasurementSystem(QLocale::MeasurementSystem system);

    // Shows the sheet window-modal on its parent: the interface from the
    // copies, the header naming the document, the tab (0 General, 1
    // Browser; below 0 keeps the tab), the scale's text selected.
    void invokeAsSheetWithDocumentName(const QString &name, int visibleTabIndex);

    // The copy's margins are corrected as the print info's rule says; true
    // when nothing had to change. With Ctrl and Alt held down, true at once.
    bool validatePrintInfoSettings();
    static bool validatePrintInfoSettings(PFPrintInfo &info);
    // Who reads the keyboard's modifiers (tests); none: the desktop's.
    using ModifierQuery = std::function<Qt::KeyboardModifiers()>;
    static void setModifierQuery(ModifierQuery query);
    static Qt::KeyboardModifiers currentModifiers();

    // Who shows the sheet's alerts (a title and a message); none: a
    // critical message box on the sheet.
    using AlertPresenter = std::function<void(const QString &title, const QString &message)>;
    void setAlertPresenter(AlertPresenter presenter) { mAlertPresenter = std::move(presenter); }

    // The interface from the copies.
    void updateInterface();
    void updateGeneralTab();
    void updateBrowserTab();
    void updateKeyphraseInterface();
    // The interval field's age into the copy (only while it is enabled).
    void getCustomAgeFromInterface();
    // A key phrase being edited is abandoned.
    void endEditing();

    // The key phrases of the copy.
    QStringList keyPhrases() const;

public slots:
    void changedShowPageNumbers();
    void changedIntervalMatrix();
    void changedIntervalUnits();
    void changedUseKeywords();
    void changedCaptureAsDefault();
    void changedDiscardOlder();
    void addKeyword();
    void removeSelectedKeywords();
    void doAccept();
    void doCancel();

public:
    // Outlets.
    QLabel *mTitleField = nullptr;
    QTabWidget *mTabs = nullptr;
    // General.
    QLineEdit *mScaleField = nullptr;
    QLineEdit *mMarginLeftField = nullptr;
    QLineEdit *mMarginRightField = nullptr;
    QLineEdit *mMarginTopField = nullptr;
    QLineEdit *mMarginBottomField = nullptr;
    QLabel *mUnitsLeftField = nullptr;
    QLabel *mUnitsRightField = nullptr;
    QLabel *mUnitsTopField = nullptr;
    QLabel *mUnitsBottomField = nullptr;
    QCheckBox *mShowPageNumbersButton = nullptr;
    // Browser: the interval rows are 0 none, 1 the preference's, 2 custom.
    QButtonGroup *mIntervalMatrix = nullptr;
    QRadioButton *mIntervalRows[3] = {nullptr, nullptr, nullptr};
    QLineEdit *mIntervalField = nullptr;
    QComboBox *mIntervalUnitsButton = nullptr; // 0 minutes, 1 hours, 2 days
    QCheckBox *mCaptureAsDefault = nullptr;
    QCheckBox *mCaptureUseKeywordsButton = nullptr;
    QTableView *mCaptureKeywordsTable = nullptr;
    QPushButton *mCaptureKeywordAddButton = nullptr;
    QPushButton *mCaptureKeywordRemoveButton = nullptr;
    QCheckBox *mCaptureDiscardOlderButton = nullptr;
    QCheckBox *mCaptureDiscardReadButton = nullptr;
    QPushButton *mOKButton = nullptr;
    QPushButton *mCancelButton = nullptr;

    // A number typed in a field: the leading number of its text in the
    // desktop's or the C locale's form; empty or no number gives none.
    static std::optional<double> numberOfText(const QString &text);

private:
    class KeyPhraseModel;
    friend class KeyPhraseModel;

    void controlTextDidChange(QLineEdit *field);
    void showMarginField(QLineEdit *field, float points);
    void setMarginFromField(QLineEdit *field);
    void showAlert(const QString &titleKey, const QString &messageKey);
    void setKeyPhrases(const QStringList &phrases);
    bool scaleFieldIsValid() const;

    std::optional<QVariantMap> mDictionary;
    std::optional<PFPrintInfo> mPrintInfo;
    QString mUnits;
    float mUnitPointConversionFactor = 72.0f;
    KeyPhraseModel *mKeyPhraseModel = nullptr;
    AlertPresenter mAlertPresenter;
};

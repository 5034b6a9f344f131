// The document properties sheet: what its fields show of the print info and
// the properties, what typing and clicking store in its copies, the checks
// OK makes, and the document's side of opening it and taking its result.

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocument.h"
#include "document/PFPrintInfo.h"
#include "document/PFPropertiesSheet.h"
#include "kit/undo/UndoManager.h"
#include "util/PFPreferences.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// US Letter whose printer cannot print the outer 18 points.
PFPrintInfo letterInfo()
{
    PFPrintInfo info(QPageSize(QPageSize::Letter));
    info.setMinimumMargins(QMarginsF(18, 18, 18, 18));
    // An inch on each side lies well inside the printable area, so OK accepts this info as it is
    // until a test changes a margin or the scale.
    info.setMargins(72, 72, 72, 72);
    info.setScalingFactor(1.0f);
    return info;
}

// A sheet on copies, with its alerts recorded.
struct SheetFixture
{
    PFPropertiesSheet sheet;
    QStringList alerts;

    explicit SheetFixture(const QVariantMap &properties = {}, const PFPrintInfo &info = letterInfo())
    {
        // Recording the alert's title in place of showing it lets a test press OK without a
        // message box waiting for an answer. The lambda holds the fixture's address, so a fixture
        // has to stay where it was made.
        sheet.setAlertPresenter([this](const QString &title, const QString &) { alerts.append(title); });
        sheet.setDictionary(properties);
        sheet.setPrintInfo(info);
    }

    // Types into a field as a person does: its text selected and replaced.
    static void type(QLineEdit *field, const QString &text)
    {
        // Backspace removes the selected text on its own, so typing an empty string also clears
        // the field. The characters then arrive one at a time and the sheet sees each intermediate
        // text: "20000" passes through 2, 20, 200 and 2000. Some expected values below rest on
        // that.
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
};

// No modifiers held unless a test says so.
struct ModifierScope
{
    // The query belongs to the sheet's class and not to one sheet, so it applies to the sheets a
    // document makes for itself as well. The lambda keeps its own copy of the keys.
    explicit ModifierScope(Qt::KeyboardModifiers held = Qt::NoModifier)
    {
        PFPropertiesSheet::setModifierQuery([held] { return held; });
    }
    // Takes the query away again, so that it does not reach into the tests that run later in the
    // same process.
    ~ModifierScope() { PFPropertiesSheet::setModifierQuery(nullptr); }
};

} // namespace

TEST(PFPropertiesSheet, TheGeneralTabShowsScaleAndMarginsInTheUsersUnits)
{
    struct Row
    {
        float scale;
        float leftMargin;
        float pointsPerUnit;
        const char *scaleText;
        const char *leftText;
    };
    // A whole percentage is shown without decimals and any other with two, so 0.755 reads "75.50"
    // and 0.75 reads "75". Margins have two decimals throughout: 43.2 / 72 gives "0.60", and 36 /
    // 28.35 is about 1.2698 and gives "1.27".
    for (const Row &row : {Row{0.755f, 43.2f, 72.0f, "75.50", "0.60"}, Row{0.75f, 72.0f, 72.0f, "75", "1.00"},
                           Row{1.0f, 28.35f, 28.35f, "100", "1.00"}, Row{2.5f, 36.0f, 28.35f, "250", "1.27"}}) {
        SCOPED_TRACE(row.scaleText);
        PFPrintInfo info = letterInfo();
        info.setScalingFactor(row.scale);
        info.setMargins(row.leftMargin, 72, 72, 72);
        PFPropertiesSheet sheet;
        // Setting the units here keeps the expected texts the same whatever the machine's locale
        // is.
        sheet.setMeasurementUnits(QStringLiteral("unit"), row.pointsPerUnit);
        sheet.setPrintInfo(info);
        EXPECT_EQ(sheet.mScaleField->text(), QLatin1String(row.scaleText));
        EXPECT_EQ(sheet.mMarginLeftField->text(), QLatin1String(row.leftText));
        EXPECT_EQ(sheet.mUnitsLeftField->text(), QStringLiteral("unit"));
    }
}

TEST(PFPropertiesSheet, TypedMarginsAndScaleGoIntoTheCopyAndKeepTheUsersDigits)
{
    SheetFixture fixture;
    PFPropertiesSheet &sheet = fixture.sheet;
    // Typed margins are in the sheet's unit and stored in points: at 72 points to the unit, 0.6
    // becomes 43.2 and the 2 below becomes 144.
    SheetFixture::type(sheet.mMarginLeftField, QStringLiteral("0.6"));
    EXPECT_FLOAT_EQ(sheet.printInfo()->leftMargin(), 43.2f);
    SheetFixture::type(sheet.mMarginTopField, QStringLiteral("2"));
    EXPECT_FLOAT_EQ(sheet.printInfo()->topMargin(), 144.0f);
    // The field holds a percentage and the print info a factor, so 80 is stored as 0.8.
    SheetFixture::type(sheet.mScaleField, QStringLiteral("80"));
    EXPECT_FLOAT_EQ(*sheet.printInfo()->scalingFactor(), 0.8f);
    // Showing the values again leaves digits that stand for the margin.
    sheet.updateGeneralTab();
    // Written afresh, these margins would read "0.60" and "2.00". The typed text stays because it
    // already stands for the stored value; otherwise the digits would change under the user's
    // hands.
    EXPECT_EQ(sheet.mMarginLeftField->text(), QStringLiteral("0.6"));
    EXPECT_EQ(sheet.mMarginTopField->text(), QStringLiteral("2"));
    EXPECT_EQ(sheet.mScaleField->text(), QStringLiteral("80"));
    // The page-number box stores the opposite of hiding.
    EXPECT_TRUE(sheet.mShowPageNumbersButton->isChecked());
    // The box starts out checked because page numbers are not hidden. The click unchecks it, and
    // that is stored as hiding.
    QTest::mouseClick(sheet.mShowPageNumbersButton, Qt::LeftButton);
    EXPECT_TRUE(sheet.printInfo()->hidePageNumbers());
}

TEST(PFPropertiesSheet, TheMeasurementSystemChoosesCentimetresOrInches)
{
    // A centimetre counts as 28.35 points, which is 72 / 2.54 rounded to two decimals.
    const PFPropertiesSheet::Units metric = PFPropertiesSheet::unitsForMeasurementSystem(QLocale::MetricSystem);
    EXPECT_FLOAT_EQ(metric.pointsPerUnit, 28.35f);
    EXPECT_EQ(metric.name, QStringLiteral("cm"));
    // Both imperial systems share the inch, though Qt tells them apart.
    for (QLocale::MeasurementSystem system : {QLocale::ImperialUSSystem, QLocale::ImperialUKSystem}) {
        const PFPropertiesSheet::Units units = PFPropertiesSheet::unitsForMeasurementSystem(system);
        EXPECT_FLOAT_EQ(units.pointsPerUnit, 72.0f);
        EXPECT_EQ(units.name, QStringLiteral("inches"));
    }
}

TEST(PFPropertiesSheet, TheCheckAgeShowsInItsLargestWholeUnit)
{
    // The age in minutes that a custom check falls back on when the properties hold none. It is
    // set here because the row without a custom age expects it, shown as 1 hour.
    PFPreferences::setInteger(60, PFPrefsFreshnessCheckAge);
    struct Row
    {
        QVariantMap properties;
        // The button's place in the matrix, which is not the stored type: type 1 is row 0, type 0
        // is row 1, and type 2, the custom age, is row 2.
        int row;
        const char *field;
        // Index in the units menu: 0 for minutes, 1 for hours, 2 for days. With -1 the row leaves
        // the menu unchecked, as its field is empty.
        int units;
        bool enabled;
    };
    // The unit is the largest one that divides the age evenly: 2880 minutes are 2 days, 120 are 2
    // hours, and 90 stay minutes because they are one and a half hours. An age of 1e30 is cut to
    // 9999 days, while NaN and text leave the field empty but still editable.
    const Row rows[] = {
        {{{PFUpdateTypeKey, 2}, {PFUpdateCustomAgeKey, 2880.0f}}, 2, "2", 2, true},
        {{{PFUpdateTypeKey, 2}, {PFUpdateCustomAgeKey, 90.0f}}, 2, "90", 0, true},
        {{{PFUpdateTypeKey, 2}, {PFUpdateCustomAgeKey, 120.0f}}, 2, "2", 1, true},
        // No custom age yet: the preference's.
        {{{PFUpdateTypeKey, 2}}, 2, "1", 1, true},
        {{{PFUpdateTypeKey, 1}, {PFUpdateCustomAgeKey, 90.0f}}, 0, "", -1, false},
        // Ages from a file that no sheet stores: beyond the limit, not a
        // number, a text.
        {{{PFUpdateTypeKey, 2}, {PFUpdateCustomAgeKey, 1e30}}, 2, "9999", 2, true},
        {{{PFUpdateTypeKey, 2}, {PFUpdateCustomAgeKey, std::nan("")}}, 2, "", -1, true},
        {{{PFUpdateTypeKey, 2}, {PFUpdateCustomAgeKey, QStringLiteral("soon")}}, 2, "", -1, true},
        {{}, 1, "1", 1, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.field);
        SheetFixture fixture(row.properties);
        PFPropertiesSheet &sheet = fixture.sheet;
        EXPECT_EQ(sheet.mIntervalMatrix->checkedId(), row.row);
        EXPECT_EQ(sheet.mIntervalField->text(), QLatin1String(row.field));
        if (row.units >= 0) {
            EXPECT_EQ(sheet.mIntervalUnitsButton->currentIndex(), row.units);
        }
        EXPECT_EQ(sheet.mIntervalField->isEnabled(), row.enabled);
        EXPECT_EQ(sheet.mIntervalUnitsButton->isEnabled(), row.enabled);
    }
}

TEST(PFPropertiesSheet, TypedAgesAreStoredInMinutesWithinTheLimit)
{
    struct Row
    {
        const char *typed;
        int units;
        // Without a value, the row expects that typing leaves no age in the dictionary at all.
        std::optional<float> stored;
    };
    // 10000 days are cut to 9999, and 9999 times 1440 minutes makes 14398560. One and a half hours
    // are stored as 90 minutes. Zero, a negative number, an empty field and a word store nothing.
    for (const Row &row : {Row{"10000", 2, 14398560.0f}, Row{"1.5", 1, 90.0f}, Row{"45", 0, 45.0f}, Row{"0", 2, {}},
                           Row{"-3", 1, {}}, Row{"", 0, {}}, Row{"soon", 0, {}}}) {
        SCOPED_TRACE(row.typed);
        SheetFixture fixture({{PFUpdateTypeKey, 2}});
        PFPropertiesSheet &sheet = fixture.sheet;
        sheet.mIntervalUnitsButton->setCurrentIndex(row.units);
        // The age is removed after the unit has been chosen, so an age found at the end can come
        // from the typing alone and not from the sheet's set-up or the menu.
        QVariantMap copy = sheet.dictionary();
        copy.remove(PFUpdateCustomAgeKey);
        sheet.setDictionary(copy);
        SheetFixture::type(sheet.mIntervalField, QString::fromLatin1(row.typed));
        const QVariantMap stored = sheet.dictionary();
        if (row.stored) {
            EXPECT_FLOAT_EQ(stored.value(PFUpdateCustomAgeKey).toFloat(), *row.stored);
        } else {
            // The key itself has to be missing. Reading the value would not tell, since toFloat
            // gives 0 for a missing entry as well as for a stored zero.
            EXPECT_FALSE(stored.contains(PFUpdateCustomAgeKey));
        }
    }
}

TEST(PFPropertiesSheet, TheIntervalRowsStoreTheirTypeAndTheCustomRowItsAge)
{
    // Differs from the 60 used elsewhere, so that the age shown below can be traced to this
    // preference.
    PFPreferences::setInteger(180, PFPrefsFreshnessCheckAge);
    SheetFixture fixture;
    PFPropertiesSheet &sheet = fixture.sheet;
    struct Row
    {
        int row;
        int type;
    };
    // The custom row is clicked last because the checks after the loop read the age it fills in.
    for (const Row &row : {Row{0, 1}, Row{1, 0}, Row{2, 2}}) {
        SCOPED_TRACE(row.row);
        QTest::mouseClick(sheet.mIntervalRows[row.row], Qt::LeftButton);
        EXPECT_EQ(sheet.dictionary().value(PFUpdateTypeKey).toInt(), row.type);
    }
    // The custom row shows and stores the preference's age (3 hours).
    EXPECT_EQ(sheet.mIntervalField->text(), QStringLiteral("3"));
    // 180 minutes divide evenly into hours but not into days, so the menu stands on hours.
    EXPECT_EQ(sheet.mIntervalUnitsButton->currentIndex(), 1);
    EXPECT_FLOAT_EQ(sheet.dictionary().value(PFUpdateCustomAgeKey).toFloat(), 180.0f);
    // The preferences outlive this test, so the 60 minutes that other tests work with are put
    // back.
    PFPreferences::setInteger(60, PFPrefsFreshnessCheckAge);
}

TEST(PFPropertiesSheet, CaptureBoxesStoreTheirStatesAndSparingUnreadNeedsDiscarding)
{
    SheetFixture fixture;
    PFPropertiesSheet &sheet = fixture.sheet;
    EXPECT_FALSE(sheet.mCaptureDiscardReadButton->isEnabled());
    // This box has to be clicked first: the one for sparing unread captures is disabled until
    // then, and a disabled button does not react to a click.
    QTest::mouseClick(sheet.mCaptureDiscardOlderButton, Qt::LeftButton);
    EXPECT_TRUE(sheet.mCaptureDiscardReadButton->isEnabled());
    QTest::mouseClick(sheet.mCaptureDiscardReadButton, Qt::LeftButton);
    QTest::mouseClick(sheet.mCaptureAsDefault, Qt::LeftButton);
    QTest::mouseClick(sheet.mCaptureUseKeywordsButton, Qt::LeftButton);
    QVariantMap stored = sheet.dictionary();
    EXPECT_TRUE(stored.value(PFACAutoDiscardPreviousCapturesKey).toBool());
    EXPECT_TRUE(stored.value(PFACAutoDiscardIgnoreUnreadKey).toBool());
    EXPECT_TRUE(stored.value(PFACSetAutoCaptureByDefaultKey).toBool());
    EXPECT_TRUE(stored.value(PFACUseKeyPhrasesKey).toBool());
    // Turning discarding off disables sparing again; its state stays.
    QTest::mouseClick(sheet.mCaptureDiscardOlderButton, Qt::LeftButton);
    EXPECT_FALSE(sheet.mCaptureDiscardReadButton->isEnabled());
    // toBool gives false for a missing entry too, so this holds whether the sheet stores false or
    // removes the key.
    EXPECT_FALSE(sheet.dictionary().value(PFACAutoDiscardPreviousCapturesKey).toBool());
}

TEST(PFPropertiesSheet, KeyPhrasesAreAddedEditedAndRemovedInTheirTable)
{
    SheetFixture fixture;
    PFPropertiesSheet &sheet = fixture.sheet;
    // The model's row count is not the number of phrases, because an empty list still shows one
    // placeholder row. The tests therefore ask keyPhrases for the real list.
    QAbstractItemModel *model = sheet.mCaptureKeywordsTable->model();
    // Without phrases: one grey placeholder row that cannot be selected.
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsSelectable);
    EXPECT_FALSE(sheet.mCaptureKeywordRemoveButton->isEnabled());

    // The new phrase is in the list at once, before its text has been edited, and its row is
    // selected, which in turn enables the remove button.
    sheet.addKeyword();
    EXPECT_EQ(sheet.keyPhrases().size(), 1);
    EXPECT_TRUE(sheet.mCaptureKeywordsTable->selectionModel()->isRowSelected(0, {}));
    EXPECT_TRUE(sheet.mCaptureKeywordRemoveButton->isEnabled());
    // Ending the edit without typing keeps the new phrase; just an edit whose result is blank
    // removes it.
    sheet.endEditing();

    // Edits are trimmed; one left blank removes the phrase.
    model->setData(model->index(0, 0), QStringLiteral("  interest rates \n"));
    EXPECT_EQ(sheet.keyPhrases(), QStringList{QStringLiteral("interest rates")});
    // The second phrase goes to the end of the list, so its row is 1.
    sheet.addKeyword();
    sheet.endEditing();
    model->setData(model->index(1, 0), QStringLiteral("bond"));
    EXPECT_EQ(sheet.keyPhrases(), (QStringList{QStringLiteral("interest rates"), QStringLiteral("bond")}));
    // Blanking row 0 removes "interest rates", and "bond" moves up from row 1 to row 0, the row
    // selected next.
    model->setData(model->index(0, 0), QStringLiteral(" \t "));
    EXPECT_EQ(sheet.keyPhrases(), QStringList{QStringLiteral("bond")});

    sheet.mCaptureKeywordsTable->selectRow(0);
    sheet.removeSelectedKeywords();
    EXPECT_TRUE(sheet.keyPhrases().isEmpty());
    EXPECT_FALSE(sheet.mCaptureKeywordRemoveButton->isEnabled());
    // The row left over is the placeholder again and not a phrase that was forgotten.
    EXPECT_EQ(model->rowCount(), 1);
}

TEST(PFPropertiesSheet, OKRaisesMarginsOutsideThePrintableAreaAndStaysOpenOnce)
{
    ModifierScope noKeys;
    struct Row
    {
        float left, right, top, bottom;
        float wantLeft, wantRight, wantTop, wantBottom;
    };
    // Values are in points on a page 612 points wide. 5 is raised to the minimum of 18, and so are
    // 0 and 10. In the last row 400 and 300 are each large enough, but their sum of 700 exceeds
    // the width, so both fall back to 18 while top and bottom keep their values.
    const Row rows[] = {
        // Below the unprintable edge: raised to it.
        {5, 72, 72, 72, 18, 72, 72, 72},
        {72, 72, 0, 10, 72, 72, 18, 18},
        // No room across the page: both to the least margins.
        {400, 300, 72, 72, 18, 18, 72, 72},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.left);
        PFPrintInfo info = letterInfo();
        info.setMargins(row.left, row.right, row.top, row.bottom);
        SheetFixture fixture({}, info);
        PFPropertiesSheet &sheet = fixture.sheet;
        QSignalSpy finished(&sheet, &QDialog::finished);
        // The sheet opens on its second tab, so finding the first in front after OK shows that the
        // sheet itself switched to the tab with the margins.
        sheet.invokeAsSheetWithDocumentName(QStringLiteral("Notes"), 1);
        QTest::mouseClick(sheet.mOKButton, Qt::LeftButton);
        EXPECT_EQ(finished.count(), 0);
        // There is one alert for each press of OK and not one for each margin: the second row
        // corrects two margins and still expects a single alert.
        EXPECT_EQ(fixture.alerts.size(), 1);
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.mTabs->currentIndex(), 0);
        EXPECT_FLOAT_EQ(sheet.printInfo()->leftMargin(), row.wantLeft);
        EXPECT_FLOAT_EQ(sheet.printInfo()->rightMargin(), row.wantRight);
        EXPECT_FLOAT_EQ(sheet.printInfo()->topMargin(), row.wantTop);
        EXPECT_FLOAT_EQ(sheet.printInfo()->bottomMargin(), row.wantBottom);
        // The field follows the correction as well: 18 points read "0.25", at 72 points to the
        // unit.
        EXPECT_EQ(sheet.mMarginLeftField->text(), QString::asprintf("%.2f", double(row.wantLeft / 72.0f)));
        // The second OK takes the corrected values.
        QTest::mouseClick(sheet.mOKButton, Qt::LeftButton);
        ASSERT_EQ(finished.count(), 1);
        // finished carries the dialog's result code, and 1 is QDialog::Accepted.
        EXPECT_EQ(finished.first().first().toInt(), 1);
        EXPECT_EQ(fixture.alerts.size(), 1);
    }
}

TEST(PFPropertiesSheet, CtrlAltOnOKTakesMarginsAsTheyAre)
{
    // The scope's destructor clears the query whatever was set last, so the one installed further
    // down needs no clean-up of its own.
    ModifierScope held(Qt::ControlModifier | Qt::AltModifier);
    PFPrintInfo info = letterInfo();
    // 2 points are far below the printer's minimum of 18, so without the keys OK would raise these
    // margins and stay open.
    info.setMargins(2, 2, 2, 2);
    SheetFixture fixture({}, info);
    QSignalSpy finished(&fixture.sheet, &QDialog::finished);
    fixture.sheet.invokeAsSheetWithDocumentName(QStringLiteral("Notes"), 0);
    QTest::mouseClick(fixture.sheet.mOKButton, Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(fixture.alerts.isEmpty());
    EXPECT_FLOAT_EQ(fixture.sheet.printInfo()->leftMargin(), 2.0f);
    // Ctrl alone is not enough.
    PFPropertiesSheet::setModifierQuery([] { return Qt::KeyboardModifiers(Qt::ControlModifier); });
    PFPrintInfo again = info;
    // Calls the check directly, without a sheet. With Ctrl alone the same margins have to fail.
    EXPECT_FALSE(PFPropertiesSheet::validatePrintInfoSettings(again));
}

TEST(PFPropertiesSheet, AScaleThatIsNoNumberAboveZeroOrBeyondAFilesBoundsIsRefusedAndTheLastOneComesBack)
{
    ModifierScope noKeys;
    struct Row
    {
        const char *typed;
        const char *shown;  // the last scale taken while typing
    };
    // Each text is typed over a scale of 90. For "20000" the steps 2, 20, 200 and 2000 are taken
    // on the way and just the last digit goes past the bound, so 2000 comes back. The other texts
    // have no acceptable step: "-20" is negative once it is a number, and "0.0001" stays zero
    // until its last digit and is then too small.
    for (const Row &row : {Row{"0", "90"}, Row{"-20", "90"}, Row{"abc", "90"}, Row{"", "90"}, Row{"0.0001", "90"},
                           Row{"20000", "2000"}}) {
        SCOPED_TRACE(row.typed);
        PFPrintInfo info = letterInfo();
        info.setScalingFactor(0.9f);
        SheetFixture fixture({}, info);
        PFPropertiesSheet &sheet = fixture.sheet;
        QSignalSpy finished(&sheet, &QDialog::finished);
        sheet.invokeAsSheetWithDocumentName(QStringLiteral("Notes"), 1);
        SheetFixture::type(sheet.mScaleField, QString::fromLatin1(row.typed));
        QTest::mouseClick(sheet.mOKButton, Qt::LeftButton);
        EXPECT_EQ(finished.count(), 0);
        EXPECT_EQ(fixture.alerts.size(), 1);
        EXPECT_EQ(sheet.mTabs->currentIndex(), 0);
        // The field goes back to the accepted scale, so that what it shows and what is stored
        // agree again.
        EXPECT_EQ(sheet.mScaleField->text(), QLatin1String(row.shown));
        // The shown text is a percentage, so it is divided by 100 before it is compared with the
        // stored factor.
        EXPECT_FLOAT_EQ(*sheet.printInfo()->scalingFactor(), PFPropertiesSheet::numberOfText(QLatin1String(row.shown)).value() / 100.0);
        // The restored scale is valid, so the second OK closes the sheet without any further
        // typing.
        QTest::mouseClick(sheet.mOKButton, Qt::LeftButton);
        EXPECT_EQ(finished.count(), 1);
    }
}

TEST(PFPropertiesSheet, TheOpenSheetNamesTheDocumentAndIsDrawn)
{
    SheetFixture fixture({{PFACKeyPhrasesKey, QVariantList{QStringLiteral("rates")}}});
    PFPropertiesSheet &sheet = fixture.sheet;
    sheet.invokeAsSheetWithDocumentName(QStringLiteral("Travel notes"), 1);
    // The sheet has to be on screen before it is grabbed; the wait turns the event loop until the
    // window system has exposed it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(sheet.mTitleField->text().contains(QStringLiteral("Travel notes")));
    EXPECT_EQ(sheet.mTabs->currentIndex(), 1);
    const QImage image = sheet.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Not one colour all over.
    const QRgb corner = image.pixel(0, 0);
    // Looks at each third pixel in both directions and stops at the first one that differs from
    // the corner. That is enough to tell a drawn sheet from a blank one without tying the test to
    // fonts or styles.
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 3)
        for (int x = 0; x < image.width() && !varied; x += 3)
            varied = image.pixel(x, y) != corner;
    EXPECT_TRUE(varied);
    sheet.doCancel();
    EXPECT_FALSE(sheet.isVisible());
}

// A browser that counts the document's requests to check its pages.
class CheckCountingBrowser : public PFBrowserControllerInterface
{
public:
    // Takes a pointer because the document becomes the owner of this browser, while the test keeps
    // the counter and reads it directly.
    explicit CheckCountingBrowser(int *checks) : mChecks(checks) {}
    void addURLForLoading(const QString &, PFEntry *) override {}
    void checkFreshnessOfAllOldPages(PFDocument *) override { ++*mChecks; }
    void detach() override {}

private:
    int *mChecks;
};

// The document's side: the sheet edits copies, OK hands them back (and the
// pages are checked at once by the new age), Cancel leaves the document as
// it was.
TEST(PFDocumentProperties, OKTakesThePropertiesAndThePrintInfoAndCancelTakesNothing)
{
    ModifierScope noKeys;
    struct Row
    {
        QVariantMap before;
        bool ok;
    };
    // With a phrase already in the list, adding another would show up in the document after Cancel
    // if the sheet and the document shared that list.
    const QVariantMap withPhrase{{PFACKeyPhrasesKey, QVariantList{QStringLiteral("rates")}}};
    for (const Row &row : {Row{{}, false}, Row{withPhrase, false}, Row{{}, true}, Row{withPhrase, true}}) {
        SCOPED_TRACE(row.ok);
        PFDocument document;
        int checks = 0;
        document.setBrowser(std::make_unique<CheckCountingBrowser>(&checks));
        document.setIsCurrentDocument(true);
        // Giving the document its browser and making it current may already have asked for checks,
        // so counting starts afresh here.
        checks = 0;
        document.setPrintInfoRecord(letterInfo());
        document.setProperties(row.before);
        // The set-up above may count as changes. Clearing the count afterwards means that the
        // document is edited later just through the sheet.
        document.clearChangeCount();
        document.runDocumentProperties(nullptr);
        PFPropertiesSheet *sheet = document.propertiesSheet();
        ASSERT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->mTabs->currentIndex(), 0);
        // The edits touch each kind of state the sheet holds: the phrase list, the scale in its
        // print info and a flag in its dictionary. A Cancel that let any of them through would be
        // noticed.
        sheet->addKeyword();
        sheet->endEditing();
        SheetFixture::type(sheet->mScaleField, QStringLiteral("50"));
        QTest::mouseClick(sheet->mCaptureAsDefault, Qt::LeftButton);
        QTest::mouseClick(row.ok ? sheet->mOKButton : sheet->mCancelButton, Qt::LeftButton);
        EXPECT_FALSE(sheet->isVisible());
        // The sheet lets go of its copies.
        EXPECT_FALSE(sheet->hasDictionary());
        EXPECT_EQ(sheet->printInfo(), nullptr);
        // OK leads to exactly one check of the pages, and Cancel to none.
        EXPECT_EQ(checks, row.ok ? 1 : 0);
        if (row.ok) {
            // One more than before, for the phrase that addKeyword put in; its text was left as it
            // came.
            EXPECT_EQ(document.properties().value(PFACKeyPhrasesKey).toStringList().size(),
                      row.before.value(PFACKeyPhrasesKey).toList().size() + 1);
            EXPECT_TRUE(document.properties().value(PFACSetAutoCaptureByDefaultKey).toBool());
            EXPECT_FLOAT_EQ(*document.printInfo()->scalingFactor(), 0.5f);
            EXPECT_TRUE(document.isDocumentEdited());
            // The print info's change is undone like a page set-up.
            document.undoManager()->endEventGroup();
            // The event group is closed first, so that the accepted print info is a finished step
            // when the undo runs. The undo then brings the scale back from 0.5 to 1.0.
            document.undoOverride(nullptr);
            EXPECT_FLOAT_EQ(*document.printInfo()->scalingFactor(), 1.0f);
        } else {
            // Compares the whole map, so a key that was merely added would fail the test as well.
            EXPECT_EQ(document.properties(), row.before);
            EXPECT_FLOAT_EQ(*document.printInfo()->scalingFactor(), 1.0f);
            EXPECT_FALSE(document.isDocumentEdited());
        }
    }
}

TEST(PFDocumentProperties, AnAcceptedPrintInfoWithMarginsOutsideThePageIsCorrectedUnlessCtrlAltIsHeld)
{
    struct Row
    {
        Qt::KeyboardModifiers held;
        // The left margin expected in the document afterwards, in points.
        float left;
    };
    for (const Row &row : {Row{Qt::NoModifier, 18.0f}, Row{Qt::ControlModifier | Qt::AltModifier, 3.0f}}) {
        // Made anew for each row, so the keys of one row are gone before the next begins.
        ModifierScope keys(row.held);
        PFDocument document;
        document.setPrintInfoRecord(letterInfo());
        PFPrintInfo next = letterInfo();
        // 3 points lie below the minimum of 18. This goes straight to the document without a
        // sheet, so the correction has to come from setPrintInfo, which still returns true when it
        // raises the margin.
        next.setMargins(3, 72, 72, 72);
        ASSERT_TRUE(document.setPrintInfo(next));
        EXPECT_FLOAT_EQ(document.printInfo()->leftMargin(), row.left);
    }
}

// What the sheet stores survives saving: every kind of value it writes
// (numbers, a float age, flags, the phrase list) reads back the same.
TEST(PFDocumentProperties, WhatTheSheetStoresIsSavedWithTheDocument)
{
    ModifierScope noKeys;
    PFDocument document;
    document.setPrintInfoRecord(letterInfo());
    document.runDocumentPropertiesWithDefaultTabIndex(1);
    PFPropertiesSheet *sheet = document.propertiesSheet();
    // The custom row comes first because the age field and its unit menu are disabled for the
    // other rows.
    QTest::mouseClick(sheet->mIntervalRows[2], Qt::LeftButton);
    // With minutes chosen, the 45 typed next is stored unchanged as 45.
    sheet->mIntervalUnitsButton->setCurrentIndex(0);
    SheetFixture::type(sheet->mIntervalField, QStringLiteral("45"));
    sheet->addKeyword();
    sheet->endEditing();
    QTest::mouseClick(sheet->mCaptureUseKeywordsButton, Qt::LeftButton);
    QTest::mouseClick(sheet->mCaptureDiscardOlderButton, Qt::LeftButton);
    // This field is on the general tab although the sheet was opened on the other one; typing goes
    // to the field directly and needs no change of tab.
    SheetFixture::type(sheet->mMarginLeftField, QStringLiteral("1.5"));
    QTest::mouseClick(sheet->mOKButton, Qt::LeftButton);
    const QVariantMap stored = document.properties();
    // Makes sure that the values reached the first document. Without this, a failure further down
    // could not be told apart from one in saving.
    ASSERT_EQ(stored.value(PFUpdateTypeKey).toInt(), 2);
    ASSERT_FLOAT_EQ(stored.value(PFUpdateCustomAgeKey).toFloat(), 45.0f);

    const QByteArray data = document.dataRepresentationOfType(PFDocument::nativeType());
    ASSERT_FALSE(data.isEmpty());
    PFDocument reopened;
    ASSERT_TRUE(reopened.loadDataRepresentation(data, PFDocument::nativeType()));
    // Loading the data and taking it into use are separate steps, and the properties are read
    // after both.
    ASSERT_TRUE(reopened.useLoadedDocument());
    const QVariantMap read = reopened.properties();
    EXPECT_EQ(read.value(PFUpdateTypeKey).toInt(), 2);
    EXPECT_FLOAT_EQ(read.value(PFUpdateCustomAgeKey).toFloat(), 45.0f);
    EXPECT_EQ(read.value(PFACKeyPhrasesKey).toStringList(), stored.value(PFACKeyPhrasesKey).toStringList());
    // Two empty lists would also pass the comparison above, so the one added phrase is counted as
    // well.
    EXPECT_EQ(read.value(PFACKeyPhrasesKey).toStringList().size(), 1);
    EXPECT_TRUE(read.value(PFACUseKeyPhrasesKey).toBool());
    EXPECT_TRUE(read.value(PFACAutoDiscardPreviousCapturesKey).toBool());
    // No units are fixed in this test, so the expected margin is worked out with the sheet's own
    // factor and holds in centimetres as well as in inches.
    EXPECT_FLOAT_EQ(reopened.printInfo()->leftMargin(), float(1.5 * double(sheet->unitPointConversionFactor())));
}

TEST(PFPropertiesSheet, AFieldsNumberIsItsLeadingNumber)
{
    struct Row
    {
        const char *text;
        std::optional<double> number;
    };
    // Leading spaces and anything after the number are ignored, so " 12 %" gives 12. A comma
    // serves as decimal sign, and an exponent is read. A lone minus sign is no number, and neither
    // is 1e999, which exceeds the range of a double and must not come back as infinity.
    for (const Row &row : {Row{"0.6", 0.6}, Row{"0,6", 0.6}, Row{" 12 %", 12.0}, Row{"-3", -3.0}, Row{".5", 0.5},
                           Row{"1e2", 100.0}, Row{"75.50", 75.5}, Row{"abc", {}}, Row{"", {}}, Row{"-", {}},
                           Row{"1e999", {}}}) {
        SCOPED_TRACE(row.text);
        const std::optional<double> number = PFPropertiesSheet::numberOfText(QString::fromLatin1(row.text));
        // Stops here when just one side has a number, since the comparison below dereferences
        // both.
        ASSERT_EQ(number.has_value(), row.number.has_value());
        if (number) {
            EXPECT_DOUBLE_EQ(*number, *row.number);
        }
    }
}

// PFDocument: the document properties sheet. It edits copies of the
// document's properties and print info; OK hands both back, Cancel leaves
// the document as it was.

#include "document/PFDocument.h"

#include "document/PFDocumentWindow.h"
#include "document/PFPrintInfo.h"
#include "document/PFPropertiesSheet.h"

#include <QLocale>

PFPropertiesSheet *PFDocument::propertiesSheet()
{
    if (mPropertiesSheet)
        return mPropertiesSheet;
    auto *sheet = new PFPropertiesSheet(theWindow());
    mPropertiesSheet = sheet;
    // The window owns its sheet; a windowless document (tests) its own.
    if (!theWindow())
        connect(this, &QObject::destroyed, sheet, [sheet] { delete sheet; });
    const PFPropertiesSheet::Units units =
        PFPropertiesSheet::unitsForMeasurementSystem(QLocale::system().measurementSystem());
    sheet->setMeasurementUnits(units.name, units.pointsPerUnit);
    connect(sheet, &QDialog::finished, this, &PFDocument::docPropsSheetDidEnd);
    return sheet;
}

void PFDocument::runDocumentProperties(QObject *sender)
{
    Q_UNUSED(sender);
    runDocumentPropertiesWithDefaultTabIndex(browserTabActive() ? 1 : 0);
}

void PFDocument::runDocumentPropertiesWithDefaultTabIndex(int tabIndex)
{
    PFPropertiesSheet *sheet = propertiesSheet();
    if (sheet->isVisible())
        return;
    // Copies: nothing the sheet does reaches the document before OK.
    sheet->setDictionary(mProperties);
    sheet->setPrintInfo(*mPrintInfo);
    sheet->invokeAsSheetWithDocumentName(displayName(), tabIndex);
}

void PFDocument::docPropsSheetDidEnd(int returnCode)
{
    PFPropertiesSheet *sheet = propertiesSheet();
    if (returnCode != 0) {
        if (const PFPrintInfo *info = sheet->printInfo(); info && !(*info == *mPrintInfo))
            setPrintInfo(*info);
        if (mProperties != sheet->dictionary()) {
            mProperties = sheet->dictionary();
            updateChangeCount(ChangeDone);
        }
        // A new check age takes effect at once.
        checkFreshnessOfAllEntries(sheet);
    }
    sheet->setDictionary(std::nullopt);
    sheet->setPrintInfo(std::nullopt);
}

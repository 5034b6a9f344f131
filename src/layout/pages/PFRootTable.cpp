/*
 * Drives the layout of an entry's outermost table and keeps the progress state that root tables
 * share. displayContent_p marks the table as the one being laid, restarts the counters and leaves
 * the layout to the base class; addToTotalTextLaid then adds to the count and opens or moves the
 * panel once enough time has passed. The panel stays open after displayContent_p, so
 * endProgressIfInitiated has to follow, and resetLayoutTime has to come first for the delay to be
 * measured from the right moment. Archives and copies take the base class's part before the flag
 * and the name.
 */
#include "layout/pages/PFRootTable.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/strings/LocalizedStrings.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFLayoutProgress.h"
#include "layout/pages/PFPage.h"
#include "page/table/MQTableObject.h"
#include "util/MarlquistStringExtensions.h"

#include <QGraphicsItem>

#include "layout/elements/PFTableElement.h"

namespace {

const QString kKeyStartOnNewPage = QStringLiteral("startOnNewPage");
const QString kKeyName = QStringLiteral("name");

// Class-level progress state (main thread only).
// The length of the text of the table being laid out is counted only when a
// panel shows it: the count walks every cell and text of the entry.
constexpr int kLengthNotCounted = -1;
int sLengthOfTextToBeLaid = 0;
// Borrowed, and set only while displayContent_p runs; the destructor clears it as well, so a late
// request for the length can't reach a deleted table.
const PFRootTable *sTableBeingLaid = nullptr;
int sTotalTextLaid = 0;
bool sInitiatedProgressIndicator = false;
double sLayoutBeginTime = 0.0;
double sLastProgressUpdate = 0.0;
PFLayoutProgressPanel *sProgressPanel = nullptr;
PFLayoutClock *sLayoutClock = nullptr;

const bool registered = (PFRootTable::registerArchiveClasses(), true);

} // namespace

PFRootTable::PFRootTable() = default;

PFRootTable::PFRootTable(int numberOfColumns, int numberOfRaws, Container *container)
    : PFTableContent(numberOfColumns, numberOfRaws, container)
{
    // The live flag is still false here, so both are false. makeTableFromTableObject later turns
    // on the live flag alone: a new table then starts on a new page while its saved flag says it
    // did not.
    savedStartOnNewPage_m = startOnNewPage_m;
}

PFRootTable::~PFRootTable()
{
    if (sTableBeingLaid == this)
        sTableBeingLaid = nullptr;
}

std::shared_ptr<PFRootTable> PFRootTable::makeTableFromTableObject(const MQTableObject &tableObject,
                                                                   Container *container)
{
    auto table = std::make_shared<PFRootTable>(tableObject.numOfCols(), tableObject.numOfRows(), container);
    table->setupContentFromTableObject(tableObject);
    table->setColumnWidth();
    table->setStartOnNewPage(true);
    table->setSuppressBackgrounds(false);
    return table;
}

QString PFRootTable::name() const
{
    if (name_m.isEmpty())
        return kit::localizedString(QStringLiteral("Give me a NAME"));
    return name_m;
}

PFLayoutController *PFRootTable::layoutController() const
{
    return container_m ? container_m->containerLayoutController_p() : nullptr;
}

PFLayoutController *PFRootTable::layoutController_p() const
{
    return layoutController();
}

QUndoStack *PFRootTable::undoManager() const
{
    PFLayoutController *controller = layoutController();
    return controller ? controller->undoManager() : nullptr;
}

void PFRootTable::displayContent_p()
{
    // Needs its name: an unnamed temporary would be destroyed at the end of this statement instead
    // of after the base class's layout.
    const DisplayPassSt pass;
    sTableBeingLaid = this;
    sLengthOfTextToBeLaid = kLengthNotCounted;
    sTotalTextLaid = 0;
    // A panel opened for an earlier table still has that table's maximum. Setting the new one asks
    // for the length, so in this case the count is made at once.
    if (sInitiatedProgressIndicator && sProgressPanel)
        sProgressPanel->setIndicatorMaximum(lengthOfTextToBeLaid());
    PFTableContent::displayContent_p();
    sTableBeingLaid = nullptr;
    sLengthOfTextToBeLaid = 0;
}

float PFRootTable::tableWidth()
{
    return tableWidthLimitedToContentArea();
}

float PFRootTable::actualDesiredWidthforCell(PFCellData *cell, int columnNumberOfCell)
{
    return desiredWidthOfRootTableCell(cell, columnNumberOfCell);
}

void PFRootTable::setupActiveStateOfColumnsFor(int kind)
{
    setStateOfColumnWidthReset(1);
    PFTableContent::setupActiveStateOfColumnsFor(kind);
}

void PFRootTable::startDisplayOfTable()
{
    clearAllContainingTablesActiveStateOfRow();
    PFTableContent::startDisplayOfTable();
}

PFPage *PFRootTable::firstPageOfRootTable() const
{
    if (arrayOfTableElements_m.isEmpty())
        return nullptr;
    const QGraphicsItem *slice = arrayOfTableElements_m.first();
    // The page stands two levels above the slice, with a content view between them. The cast gives
    // null when the item found there is not a PFPage.
    const QGraphicsItem *contentView = MQParentView::superview(slice);
    return dynamic_cast<PFPage *>(MQParentView::superview(contentView));
}

QString PFRootTable::contentString_p() const
{
    // Null stands for not cached, which is what clearContentString leaves; an empty string that is
    // not null counts as a kept answer.
    if (contentString_m.isNull())
        contentString_m = MarlquistStringExtensions::continuousParagraphCollapsingWhitespace(
            PFTableContent::contentString_p(), true);
    return contentString_m;
}

std::unique_ptr<PFTableContent> PFRootTable::copyTable() const
{
    return copyRootTable();
}

std::unique_ptr<PFRootTable> PFRootTable::copyRootTable() const
{
    // std::make_unique cannot reach the protected constructor.
    std::unique_ptr<PFRootTable> copy(new PFRootTable());
    copyInto(*copy);
    copy->startOnNewPage_m = startOnNewPage_m;
    copy->savedStartOnNewPage_m = startOnNewPage_m;
    // The stored name, not the placeholder: a copy of an unnamed table
    // stays unnamed instead of being saved under the placeholder's text.
    copy->name_m = name_m;
    return copy;
}

QString PFRootTable::archiveClassName() const
{
    return QStringLiteral("PFRootTable");
}

QStringList PFRootTable::archiveClassHierarchy() const
{
    return {QStringLiteral("PFRootTable"), QStringLiteral("PFTableContent"), QStringLiteral("NSObject")};
}

void PFRootTable::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    PFTableContent::encodeWithCoder(coder);
    coder.encodeBool(startOnNewPage_m, kKeyStartOnNewPage);
    // A null name is written as nil and an empty one as a string, so the two are still distinct
    // after decoding.
    coder.encodeObject(name_m.isNull() ? QVariant() : QVariant(name_m), kKeyName);
}

bool PFRootTable::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    if (!PFTableContent::decodeWithCoder(coder))
        return false;
    startOnNewPage_m = coder.decodeBoolForKey(kKeyStartOnNewPage);
    savedStartOnNewPage_m = startOnNewPage_m;
    const QVariant name = coder.decodeObjectForKey(kKeyName);
    // A missing name is accepted, but a value of another type is refused rather than converted:
    // toString would turn the number 5 into the name "5".
    if (name.isValid() && name.typeId() != QMetaType::QString) {
        coder.failWithError(QStringLiteral("PFRootTable: the name is not a string"));
        return false;
    }
    name_m = name.isValid() ? name.toString() : QString();
    return !coder.hasError();
}

void PFRootTable::registerArchiveClasses()
{
    static const bool once = [] {
        PFTableContent::registerArchiveClasses();
        kit::KeyedUnarchiver::registerClass(QStringLiteral("PFRootTable"),
                                            [] { return kit::ArchivableRef(new PFRootTable()); });
        return true;
    }();
    Q_UNUSED(once);
}

std::shared_ptr<PFRootTable> PFRootTable::rootTableFromArchive(const QByteArray &data, QString *error)
{
    registerArchiveClasses();
    QString reason;
    const PFTableContentRef table = PFTableContent::tableFromArchive(data, &reason);
    auto root = std::dynamic_pointer_cast<PFRootTable>(table);
    if (reason.isEmpty() && !root)
        reason = QStringLiteral("the archive's root is not a root table");
    if (!reason.isEmpty()) {
        if (error)
            *error = reason;
        return nullptr;
    }
    return root;
}

QByteArray PFRootTable::archivedData() const
{
    // The archiver takes the object as shared; this table stays with its
    // owner, so the holder it gets owns nothing.
    const kit::ArchivableRef self(const_cast<PFRootTable *>(this), [](kit::Archivable *) {});
    return kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(self));
}

// Progress --------------------------------------------------------------------

void PFRootTable::setLengthOfTextToBeLaid(int length)
{
    sLengthOfTextToBeLaid = length;
}

int PFRootTable::lengthOfTextToBeLaid()
{
    // The answer is kept, so the cells are walked once per layout. If the table has been destroyed
    // meanwhile, the length becomes 0.
    if (sLengthOfTextToBeLaid == kLengthNotCounted)
        sLengthOfTextToBeLaid = sTableBeingLaid ? sTableBeingLaid->lengthOfContent_p() : 0;
    return sLengthOfTextToBeLaid;
}

void PFRootTable::setTotalTextLaid(int total)
{
    sTotalTextLaid = total;
}

int PFRootTable::totalTextLaid()
{
    return sTotalTextLaid;
}

void PFRootTable::addToTotalTextLaid(int characters)
{
    sTotalTextLaid += characters;
    const double now = layoutClock().now();
    // The characters are added before this test, so calls that return early lose nothing. With the
    // last update at 10.00, a call at 10.05 stops here and one at 10.12 goes on.
    if (!(now - sLastProgressUpdate > 0.1))
        return;
    sLastProgressUpdate = now;
    if (!sProgressPanel)
        return;
    if (sInitiatedProgressIndicator)
        sProgressPanel->setIndicatorValue(sTotalTextLaid);
    // With a layout begun at 100.0, an update at 100.4 shows nothing and one at 100.6 opens the
    // panel. The indicator gets its first value from the next update that passes the time test
    // above.
    if (!sProgressPanel->isInUse() && now - sLayoutBeginTime > 0.5) {
        sInitiatedProgressIndicator = true;
        sProgressPanel->invokeWithTaskTitle(kit::localizedString(QStringLiteral("Pageforager")),
                                            kit::localizedString(QStringLiteral("LayingOutContent")), nullptr);
        sProgressPanel->setIndicatorMaximum(lengthOfTextToBeLaid());
    }
}

void PFRootTable::resetLayoutTime()
{
    sLayoutBeginTime = layoutClock().now();
}

double PFRootTable::layoutBeginTime()
{
    return sLayoutBeginTime;
}

bool PFRootTable::initiatedProgressIndicator()
{
    return sInitiatedProgressIndicator;
}

void PFRootTable::setInitiatedProgressIndicator(bool flag)
{
    sInitiatedProgressIndicator = flag;
}

void PFRootTable::setProgressPanel(PFLayoutProgressPanel *panel)
{
    sProgressPanel = panel;
}

PFLayoutProgressPanel *PFRootTable::progressPanel()
{
    return sProgressPanel;
}

void PFRootTable::setLayoutClock(PFLayoutClock *clock)
{
    sLayoutClock = clock;
    // Readings of two clocks can't be compared: with an old reading of 5000 and a new clock at 5,
    // the difference would stay below the limit and no update would come through.
    sLastProgressUpdate = 0.0;
}

PFLayoutClock &PFRootTable::layoutClock()
{
    return sLayoutClock ? *sLayoutClock : PFLayoutClock::systemClock();
}

void PFRootTable::endProgressIfInitiated(const void *sender)
{
    // A panel that is in use for something else is left alone, as the flag is set when the layout
    // opens it.
    if (!sInitiatedProgressIndicator)
        return;
    if (sProgressPanel)
        sProgressPanel->endProgress(sender);
    sInitiatedProgressIndicator = false;
}

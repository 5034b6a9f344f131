/*
 * Drives a document's print info, PDF export, print dialog and page set-up, then checks the
 * layout, the change count and the files that come out. The fixture collects postponed calls in a
 * queue instead of letting them run, so a test decides when the second half of an export happens.
 * A print dialog blocks its caller, so the hand that answers it is armed before the call that
 * opens it; the export and page set-up dialogs return at once and are looked up afterwards.
 * Scheduler, printer set-up and browser factory are static on the document class, so they outlast
 * one document and have to be reset.
 */
#include "document/DocumentWindowSupport.h"
#include "document/PFDocument.h"

#include "document/PFBrowserStandIn.h"
#include "document/PFDocumentController.h"
#include "document/PFDocumentWindow.h"
#include "document/PFMenuTable.h"
#include "document/PFPrintInfo.h"
#include "kit/undo/UndoManager.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/RealPagesSupport.h"
#include "layout/text/MQFlowTextView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <sys/resource.h>

namespace {

// The export test takes its expected words from this text, and the print test looks for "blotting
// paper", so edits here reach both.
const QByteArray kPage = R"(<html><head><title>Pressed flowers</title></head><body>
<h1>Pressed flowers</h1>
<p>Gather the <font color="#cc0000">flowers</font> in the morning, once the dew has dried, and press them between
sheets of blotting paper under a heavy book for about ten days.</p>
<p>Violets, pansies and ferns keep their colour best; thick blooms such as roses are better split in halves.</p>
</body></html>)";

// A document whose layout holds a rendered page, as printing and export
// see it; delayed calls run when the test says.
class PrintingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The scheduler only records. The name is copied into a QByteArray so that the record does
        // not lean on the caller's pointer.
        PFDocument::setDelayScheduler([this](PFDocument *, int ms, const char *name, PFDocument::DelayedCall call) {
            delayed.append({ms, QByteArray(name), std::move(call)});
        });
        document = std::make_unique<PFDocument>();
    }
    void TearDown() override
    {
        // The scheduler lambda holds the fixture's `this`, so it has to be gone before the fixture
        // is. Calls still queued are dropped without running.
        PFDocument::setDelayScheduler({});
        PFDocument::setPrinterSetUp({});
        document.reset();
    }

    // Fills the layout with `copies` separately rendered tables of the same captured page, so each
    // word of the page occurs at least `copies` times. A failed ASSERT here leaves only this
    // helper; the calling test goes on.
    void layOutPage(int copies = 1)
    {
        const auto page = pftest::capturedPage(kPage, QStringLiteral("http://example.com/flowers.html"));
        for (int i = 0; i < copies; ++i) {
            const auto table = pftest::renderPage(page);
            ASSERT_TRUE(table);
            document->theLayout()->insertTable(*table, PFLayout::NotFound_k);
        }
        // Laying out directly makes the page count available now, without waiting for an event
        // loop.
        document->theLayout()->relayOutRootTablesNeedingDisplay();
        ASSERT_GT(document->theLayout()->numberOfPages(), 0);
    }

    void runDelayed()
    {
        // The queue is moved out first, so a call that schedules another one does not change the
        // list being walked; the newcomer waits for the next runDelayed.
        const auto calls = std::move(delayed);
        delayed.clear();
        for (const auto &call : calls)
            call.call();
    }

    // The views belong to the scene, so the pointers are borrowed. Tests ask again after printing
    // rather than keep an earlier list.
    QList<MQFlowTextView *> textViews() const
    {
        QList<MQFlowTextView *> views;
        // Scene items are QGraphicsItems and not necessarily QObjects, hence dynamic_cast and not
        // qobject_cast.
        for (QGraphicsItem *item : document->theLayout()->scene()->items()) {
            if (auto *text = dynamic_cast<MQFlowTextView *>(item))
                views.append(text);
        }
        return views;
    }

    struct Delayed
    {
        // The delay asked for, kept for checking only; nothing waits this long.
        int ms;
        QByteArray name;
        PFDocument::DelayedCall call;
    };
    QList<Delayed> delayed;
    std::unique_ptr<PFDocument> document;
};

QString pdfText(const QString &path)
{
    int code = -1;
    // The "-" sends the text to standard output. A failing tool gives an empty string, so a later
    // search for words fails instead of passing by chance.
    const QString text = pftest::runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}, &code);
    return code == 0 ? text : QString();
}

bool qpdfChecks(const QString &path, QString *output)
{
    // The tool's output is handed back on failure too, to serve as the test's message. qpdf also
    // exits non-zero for mere warnings, so these count as failures.
    int code = -1;
    *output = pftest::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &code);
    return code == 0;
}

QByteArray fileBytes(const QString &path)
{
    // A missing file and an empty one look alike here, so compare the result with bytes known not
    // to be empty.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs `act` on the first top-level widget of type T once it shows
// (modal dialogs run their own loop, so this is how a person's hand gets in).
template <class T>
void whenShown(std::function<void(T *)> act, int attemptsLeft = 200)
{
    // Looks every 10 ms, at most 201 times with the default, which is about two seconds, then
    // gives up silently. Callers therefore need a result that shows whether `act` ran. What `act`
    // captures by reference must live until it fires.
    QTimer::singleShot(10, [act, attemptsLeft]() {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // Dialogs already closed may still be among the top-level widgets, so only a visible
            // one counts.
            if (auto *found = qobject_cast<T *>(widget); found && found->isVisible()) {
                act(found);
                // Leaving here ends the polling, so `act` runs at most once.
                return;
            }
        }
        if (attemptsLeft > 0)
            whenShown<T>(act, attemptsLeft - 1);
    });
}

} // namespace

// A new document's margins are 0.6 inch: 43.2 points, 69.6 layout units at
// 100 per cent; at 50 per cent twice as many units.
TEST_F(PrintingTest, marginsAndPaperInLayoutUnits)
{
    // The numbers below come to 116 layout units an inch: 0.6 inch is 0.6 × 72 = 43.2 points and
    // 0.6 × 116 = 69.6 units.
    EXPECT_FLOAT_EQ(document->printInfo()->leftMargin(), 43.2f);
    EXPECT_NEAR(document->theLayout()->leftMargin(), 69.6, 1e-4);
    EXPECT_NEAR(document->theLayout()->bottomMargin(), 69.6, 1e-4);

    // Letter is 8.5 by 11 inches, so at 116 units an inch the paper is 986 by 1276.
    PFPrintInfo letter(QPageSize(QPageSize::Letter));
    letter.setUniformMarginInches(0.6f);
    ASSERT_TRUE(document->setPrintInfo(letter));
    EXPECT_NEAR(document->theLayout()->paperSize().width(), 986, 1e-3);
    EXPECT_NEAR(document->theLayout()->paperSize().height(), 1276, 1e-3);
    // The scale divides: 986 / 0.5 = 1972, 1276 / 0.5 = 2552 and 69.6 / 0.5 = 139.2. Smaller print
    // means more layout units on the same sheet.
    PFPrintInfo half = letter;
    ASSERT_TRUE(half.setScalingFactor(0.5f));
    ASSERT_TRUE(document->setPrintInfo(half));
    EXPECT_NEAR(document->theLayout()->paperSize().width(), 1972, 1e-3);
    EXPECT_NEAR(document->theLayout()->paperSize().height(), 2552, 1e-3);
    EXPECT_NEAR(document->theLayout()->topMargin(), 139.2, 1e-3);
}

// Which changes re-lay the document out, and which are refused.
TEST_F(PrintingTest, newPrintInfoTakesEffectAsItSays)
{
    // Letter is set explicitly so that the sizes in the table do not depend on the default paper.
    PFPrintInfo letter(QPageSize(QPageSize::Letter));
    letter.setUniformMarginInches(0.6f);
    ASSERT_TRUE(document->setPrintInfo(letter));
    document->clearChangeCount();
    layOutPage();

    // Rows build on one another: each changes the print info that the row before left in the
    // document, so their order matters.
    struct Row
    {
        const char *what;
        std::function<void(PFPrintInfo &)> change;
        bool accepted;
        QSizeF paper; // the layout's afterwards
        bool hidePageNumbers;
    };
    // The bad scales go in through setValue and not setScalingFactor, so the refusal under test is
    // that of setPrintInfo.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The printer name leaves the paper at 986 by 1276, landscape swaps the sides, and hiding the
    // page numbers keeps the landscape. The five refused scales must then leave both landscape and
    // hidden numbers standing.
    const QList<Row> rows{
        {"another printer only", [](PFPrintInfo &i) { i.setPrinterName(QStringLiteral("Office")); }, true,
         QSizeF(986, 1276), false},
        {"landscape", [](PFPrintInfo &i) { i.setOrientation(QPageLayout::Landscape); }, true, QSizeF(1276, 986),
         false},
        {"page numbers hidden", [](PFPrintInfo &i) { i.setHidePageNumbers(true); }, true, QSizeF(1276, 986), true},
        {"scale 0", [](PFPrintInfo &i) { i.setValue(PFPrintInfo::ScalingFactorKey, 0.0); }, false,
         QSizeF(1276, 986), true},
        {"negative scale", [](PFPrintInfo &i) { i.setValue(PFPrintInfo::ScalingFactorKey, -1.0); }, false,
         QSizeF(1276, 986), true},
        {"scale not a number", [nan](PFPrintInfo &i) { i.setValue(PFPrintInfo::ScalingFactorKey, nan); }, false,
         QSizeF(1276, 986), true},
        {"infinite scale", [inf](PFPrintInfo &i) { i.setValue(PFPrintInfo::ScalingFactorKey, inf); }, false,
         QSizeF(1276, 986), true},
        {"no scale", [](PFPrintInfo &i) { i.setValue(PFPrintInfo::ScalingFactorKey, QVariant()); }, false,
         QSizeF(1276, 986), true},
    };
    for (const Row &row : rows) {
        // A copy, because the document's own print info is about to be replaced.
        const PFPrintInfo before = *document->printInfo();
        const int changes = document->changeCount();
        PFPrintInfo next = before;
        row.change(next);
        EXPECT_EQ(document->setPrintInfo(next), row.accepted) << row.what;
        // For a refused row this also shows that the bad value did reach `next` and that the
        // document did not take it over.
        EXPECT_EQ(*document->printInfo() == next, row.accepted) << row.what;
        // An accepted change counts once, even when only the printer's name differs; a refused one
        // must not mark the document as edited.
        EXPECT_EQ(document->changeCount(), changes + (row.accepted ? 1 : 0)) << row.what;
        EXPECT_NEAR(document->theLayout()->paperSize().width(), row.paper.width(), 1e-3) << row.what;
        EXPECT_NEAR(document->theLayout()->paperSize().height(), row.paper.height(), 1e-3) << row.what;
        EXPECT_EQ(document->theLayout()->hidePageNumbers(), row.hidePageNumbers) << row.what;
        // A refused change must not cost the document its pages either.
        EXPECT_GT(document->theLayout()->numberOfPages(), 0) << row.what;
    }
}

// Undo of a page set-up brings back the print info as it was before it, and
// the layout with it; redo goes forward again.
TEST_F(PrintingTest, undoRestoresThePreviousPrintInfo)
{
    kit::UndoManager *undo = document->undoManager();
    if (!undo)
        GTEST_SKIP() << "documents have no undo manager yet";
    const PFPrintInfo original = *document->printInfo();
    PFPrintInfo landscape = original;
    landscape.setOrientation(QPageLayout::Landscape);
    ASSERT_TRUE(document->setPrintInfo(landscape));
    // Closing the group makes this change an undo step of its own; left open, the next change
    // could join it and one undo would take back both.
    undo->endEventGroup();
    PFPrintInfo halved = landscape;
    ASSERT_TRUE(halved.setScalingFactor(0.5f));
    ASSERT_TRUE(document->setPrintInfo(halved));
    undo->endEventGroup();
    // Kept to compare with later: on Letter, half-scale landscape would be 2552 units wide against
    // 986 for the upright sheet at full size.
    const QSizeF halvedPaper = document->theLayout()->paperSize();
    EXPECT_EQ(document->changeCount(), 2);

    undo->undo();
    EXPECT_EQ(*document->printInfo(), landscape);
    // Undo counts the changes back down, from 2 over 1 to 0, so a document undone to its start is
    // no longer edited.
    EXPECT_EQ(document->changeCount(), 1);
    undo->undo();
    EXPECT_EQ(*document->printInfo(), original);
    EXPECT_EQ(document->changeCount(), 0);
    EXPECT_LT(document->theLayout()->paperSize().width(), halvedPaper.width());
    // The first redo brings the landscape back, the second the half scale.
    undo->redo();
    undo->redo();
    EXPECT_EQ(*document->printInfo(), halved);
    EXPECT_EQ(document->theLayout()->paperSize(), halvedPaper);
}

// Export as the user does it: the save panel, then the file 0.5 s later;
// the PDF passes qpdf and holds the page's words.
TEST_F(PrintingTest, exportWritesACheckedPDF)
{
    if (!pftest::hasTool(QStringLiteral("qpdf")) || !pftest::hasTool(QStringLiteral("pdftotext")))
        GTEST_SKIP() << "qpdf or pdftotext is not installed";
    // Three copies, so that the word count below can tell a complete export from one that lost a
    // page.
    layOutPage(3);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flowers.pdf"));

    // The panel does not block, so it can be looked up straight after the call.
    document->exportAsPDF(nullptr);
    QFileDialog *panel = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("exportPDFPanel") && widget->isVisible())
            panel = qobject_cast<QFileDialog *>(widget);
    }
    ASSERT_TRUE(panel);
    // Only the last part of the path is compared, as the starting folder varies between machines.
    EXPECT_EQ(panel->selectedFiles().value(0).section(QLatin1Char('/'), -1), QStringLiteral("Untitled.pdf"));
    // fileNameEdit and buttonBox are the object names inside Qt's own file dialog; a native panel
    // would not have them.
    auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    panel->setDirectory(dir.path());
    name->clear();
    // Typed without a suffix, while the file is expected at flowers.pdf, so the panel has to add
    // it.
    QTest::keyClicks(name, QStringLiteral("flowers"));
    auto *buttons = panel->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_TRUE(buttons);
    QAbstractButton *save = buttons->button(QDialogButtonBox::Save);
    ASSERT_TRUE(save);
    QTest::mouseClick(save, Qt::LeftButton);
    // Saving queues exactly one call and writes nothing yet.
    ASSERT_EQ(delayed.size(), 1);
    EXPECT_EQ(delayed.first().ms, 500);
    EXPECT_FALSE(QFile::exists(path)) << "not before the panel has gone";
    runDelayed();
    ASSERT_TRUE(QFile::exists(path));

    QString check;
    EXPECT_TRUE(qpdfChecks(path, &check)) << check.toStdString();
    int code = -1;
    const QString pages = pftest::runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path}, &code);
    // Output that is no number turns into 0, which cannot match a layout that has pages.
    EXPECT_EQ(pages.trimmed().toInt(), document->theLayout()->numberOfPages());
    // The distinct words of the source page, taken from its visible text and not from the rendered
    // layout, so text lost in rendering shows up as well.
    const auto expected = pftest::wordCounts(pftest::visibleText(
                                                 pftest::capturedPage(kPage, QStringLiteral("http://example.com/"))))
                              .keys();
    const auto found = pftest::wordCounts(pdfText(path));
    // At least three and not exactly three, since a word can occur more than once on a page:
    // "flowers" is in the heading and in the first paragraph, which makes six over three copies.
    for (const QString &word : expected)
        EXPECT_GE(found.value(word), 3) << word.toStdString();
}

// A PDF that cannot be written is reported and leaves the old file alone;
// an empty layout exports nothing and says nothing.
TEST_F(PrintingTest, failedExportLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("old.pdf"));
    const QByteArray oldBytes = "%PDF-1.4 the good old file";
    {
        // The inner block closes the file, so the bytes are on disk before anything reads them
        // back.
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(oldBytes);
    }
    QString error;
    // False with an empty error means there was nothing to write; false with a text means that
    // writing failed. Callers need both to tell the cases apart.
    EXPECT_FALSE(document->writePDFToFile(existing, &error)) << "empty layout";
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(fileBytes(existing), oldBytes);

    // Four copies, to make a PDF well beyond the 2 KB allowed below.
    layOutPage(4);
    // The disk fills up while the PDF is written: writes beyond 2 KB fail.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process when the limit is passed. Ignored, the write returns
    // an error that the export can report.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, because an ordinary process could not raise the hard one
    // again.
    small.rlim_cur = 2048;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = document->writePDFToFile(existing, &error);
    // Put back before the checks, since the limit holds for the whole process and would also hit a
    // test log written to a file.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fileBytes(existing), oldBytes);
    // A temporary file made beside the target during the attempt must be gone again.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.pdf"}) << "no half-written file left";

    // Through the menu path the failure is an alert.
    const QString nowhere = dir.filePath(QStringLiteral("missing/folder/x.pdf"));
    // Calls the panel's end handler directly, with true for accepted, since the panel itself might
    // not allow a folder that does not exist.
    document->exportAsPDFPanelDidEnd(nowhere, true);
    runDelayed();
    QMessageBox *alert = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("exportPDFFailedAlert") && widget->isVisible())
            alert = qobject_cast<QMessageBox *>(widget);
    }
    ASSERT_TRUE(alert);
    // The alert has to name the file that could not be written.
    EXPECT_TRUE(alert->text().contains(QLatin1String("x.pdf"))) << alert->text().toStdString();
    alert->close();
    EXPECT_FALSE(QFile::exists(nowhere));

    // A cancelled panel does nothing.
    document->exportAsPDFPanelDidEnd(dir.filePath(QStringLiteral("y.pdf")), false);
    // Cancelling must not even queue a write.
    EXPECT_TRUE(delayed.isEmpty());
}

// Printing through the print dialog: the option tab's switch shows the
// stored setting (absent: on), turning it off stores 0 and the pages follow;
// afterwards the screen shows the text's colours again.
TEST_F(PrintingTest, printDialogCarriesTheTextColourSwitch)
{
    if (!pftest::hasTool(QStringLiteral("pdftotext")))
        GTEST_SKIP() << "pdftotext is not installed";
    layOutPage(2);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("printed.pdf"));
    // The hook redirects the printer to a PDF file, so the test needs no real printer and can read
    // what was printed.
    PFDocument::setPrinterSetUp([path](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
    });
    // The case under test is the missing key; a stored value would make the switch's starting
    // state prove nothing about the default.
    ASSERT_FALSE(document->printInfo()->contains(PFPrintInfo::PrintTextColorsKey));

    // These flags carry the findings out of the dialog's callback. All start false, so a dialog
    // that never appeared fails the checks below.
    bool sawSwitch = false;
    bool switchWasOn = false;
    bool pagesFollowed = false;
    // Armed first, because printing does not return until the dialog is answered.
    whenShown<QPrintDialog>([&](QPrintDialog *dialog) {
        auto *textColors = dialog->findChild<QCheckBox *>(QStringLiteral("printTextColorsSwitch"));
        sawSwitch = textColors != nullptr;
        if (textColors) {
            switchWasOn = textColors->isChecked();
            textColors->click();
            // Starting from "not empty" keeps a layout without text views from passing. The pages
            // are read while the dialog is still open, so the switch has to act at once.
            pagesFollowed = !textViews().isEmpty();
            for (MQFlowTextView *text : textViews())
                pagesFollowed = pagesFollowed && !text->showTextColors();
        }
        dialog->accept();
    });
    EXPECT_TRUE(document->printShowingPrintPanel(true));
    EXPECT_TRUE(sawSwitch);
    EXPECT_TRUE(switchWasOn);
    EXPECT_TRUE(pagesFollowed);
    EXPECT_EQ(document->printInfo()->printTextColors(), 0);
    // Switching the colours off was for the printout; the stored 0 stays, but the views on screen
    // must show colours again.
    for (MQFlowTextView *text : textViews())
        EXPECT_TRUE(text->showTextColors());
    EXPECT_TRUE(pdfText(path).contains(QLatin1String("blotting paper")));

    // Cancelled: nothing printed.
    QFile::remove(path);
    whenShown<QPrintDialog>([](QPrintDialog *dialog) { dialog->reject(); });
    EXPECT_FALSE(document->printShowingPrintPanel(true));
    // The first printout was deleted above, so a file here could only come from the cancelled run.
    EXPECT_FALSE(QFile::exists(path));
    // Without panels, straight to the printer.
    EXPECT_TRUE(document->printShowingPrintPanel(false));
    EXPECT_TRUE(QFile::exists(path));
    // An empty layout prints nothing.
    PFDocument empty;
    // The printer set-up is still in force, so the refusal comes from the document having no
    // pages.
    EXPECT_FALSE(empty.printShowingPrintPanel(false));
}

// Page set-up as a person uses it: landscape and 50 % re-lay the document
// out, the margins typed are the print info's; cancelling changes nothing.
// (Without a printer the desktop's dialog refuses to run and ours stands in;
// both have the fields named here.)
TEST_F(PrintingTest, pageSetupDialogChangesThePrintInfo)
{
    layOutPage();
    // Opens the dialog and finds it by object name. The visibility check matters on the second
    // call, when the rejected dialog may still exist. Returns null if none shows.
    const auto openDialog = [this]() -> QDialog * {
        document->runPageLayout(nullptr);
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("pageSetupDialog") && widget->isVisible())
                return qobject_cast<QDialog *>(widget);
        }
        return nullptr;
    };
    const PFPrintInfo before = *document->printInfo();
    QDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    dialog->reject();
    EXPECT_EQ(*document->printInfo(), before);
    EXPECT_FALSE(document->isDocumentEdited());

    const QSizeF paper = document->theLayout()->paperSize();
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    auto *scale = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("pageSetupScale"));
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->value(), 100.0);
    // Selecting everything first makes the typed 50 replace the old value instead of being added
    // to its digits.
    scale->selectAll();
    QTest::keyClicks(scale, QStringLiteral("50"));
    auto *landscape = dialog->findChild<QAbstractButton *>(QStringLiteral("landscape"));
    ASSERT_TRUE(landscape);
    landscape->click();
    // The margin field may be missing, in which case typing into it and checking the margin are
    // both skipped.
    auto *left = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("leftMargin"));
    // The field shows the user's unit, so the number typed follows its suffix: 1 inch and 25.4 mm
    // are both 72 points.
    const bool inches = left && left->suffix().contains(QLatin1String("in"));
    if (left) {
        left->selectAll();
        QTest::keyClicks(left, inches ? QStringLiteral("1") : QStringLiteral("25.4"));
    }
    dialog->accept();
    // A missing scale reads as 0 and fails the comparison.
    EXPECT_FLOAT_EQ(document->printInfo()->scalingFactor().value_or(0), 0.5f);
    EXPECT_EQ(document->printInfo()->orientation(), QPageLayout::Landscape);
    // Landscape makes the old height the width, and half scale doubles it: a height of 1276 would
    // become 2552.
    EXPECT_NEAR(document->theLayout()->paperSize().width(), paper.height() * 2, 1.0);
    if (left) {
        // The half point leaves room for the rounding of the dialog's unit.
        EXPECT_NEAR(document->printInfo()->leftMargin(), 72.0, 0.5);
    }
    EXPECT_TRUE(document->isDocumentEdited());
}

// The window's menu items reach the document: Print… shows the print dialog
// as a sheet on the window, Export as PDF… the save panel, Page Setup… the
// page set-up.
TEST_F(PrintingTest, menuItemsOfTheWindowReachTheDocument)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("flowers.html"));
    {
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kPage);
    }
    useBrowserStandIn();
    PFDocument::setDelayScheduler({}); // the document's own delays run in the event loop here
    PFDocumentController controller;
    PFDocument *shown = controller.openDocumentWithContentsOfFile(page);
    // Emptied before the assertions, so that one failing here does not leave the static factory
    // set for later tests.
    PFDocument::setBrowserFactory({});
    ASSERT_TRUE(shown && shown->theWindow());
    PFDocumentWindow *window = shown->theWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The page loads and is laid out in the event loop, so the test keeps it turning for up to 30
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(shown->theLayout()->numberOfPages() > 0, 30000);
    // Finds the item by tag, or by command name when the tag is 0. Validation comes before the
    // trigger because a disabled QAction ignores trigger(), and the enabled state has to be
    // current.
    const auto trigger = [window](int tag, const QByteArray &command) {
        QAction *action = tag ? window->menuActionForTag(tag) : window->menuBarTable()->actionForCommand(command);
        ASSERT_TRUE(action) << command.constData();
        window->menuBarTable()->validateAll();
        EXPECT_TRUE(action->isEnabled()) << command.constData();
        action->trigger();
    };
    // Prefers a visible top-level widget and falls back on a child of the window, for which
    // visibility is not checked.
    const auto shownChild = [window](const char *name) -> QWidget * {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String(name) && widget->isVisible())
                return widget;
        }
        return window->findChild<QWidget *>(QLatin1String(name));
    };

    // Holds `dir` by reference, so nothing may print through this hook once the test body has
    // ended.
    PFDocument::setPrinterSetUp([&dir](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("menu.pdf")));
    });
    bool sheet = false;
    whenShown<QPrintDialog>([&sheet, window](QPrintDialog *dialog) {
        // Window-modal and parented to the document's window: both are needed for the dialog to
        // act as that window's sheet.
        sheet = dialog->windowModality() == Qt::WindowModal && dialog->parentWidget() == window;
        dialog->accept();
    });
    // Returns only after the callback has accepted the dialog, so `sheet` and the file can be
    // checked right away.
    trigger(PFMenuTag::Print, "printDocument");
    EXPECT_TRUE(sheet);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("menu.pdf"))));

    trigger(PFMenuTag::ExportPDF, "exportAsPDF");
    QWidget *panel = shownChild("exportPDFPanel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    panel->close();

    // Page set-up is looked up by its command, hence the tag 0.
    trigger(0, "runPageLayout");
    QWidget *setup = shownChild("pageSetupDialog");
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->windowModality(), Qt::WindowModal);
    setup->close();
    controller.closeDocument(shown, false);
    // Widgets released with deleteLater go only when these events are delivered; doing it here
    // destroys them while the controller still exists.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

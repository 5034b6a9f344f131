// The application's main road, driven as a user drives it: a page served on
// the loopback interface (with a style sheet, an image and a frame) is typed
// into the address field of an untitled window; it renders and lays out into
// pages; the document is saved, closed and opened again equal, saved again to
// the same bytes, and exported as a PDF that independent tools accept.

#include "support/LoopbackHttpServer.h"

#include "document/PFBrowserStandIn.h"
#include "document/PFDocument.h"
#include "document/PFDocumentController.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "document/PFPrintInfo.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QGraphicsView>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using pftest::pngBytes;

// Words of a text as a reader counts them: runs of letters and digits.
QStringList wordsOf(const QString &text)
{
    // Lower-cased, so that the comparison ignores capitals; punctuation only separates. "Each
    // packet, 2" gives "each", "packet" and "2".
    QStringList words;
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
    for (auto it = word.globalMatch(text); it.hasNext();)
        words << it.next().captured().toLower();
    return words;
}

QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot start or takes over a minute gives an empty text and leaves the exit
    // code untouched. Callers therefore start theirs at -1, which then fails the comparison with
    // 0.
    if (!process.waitForFinished(60000))
        return QString();
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool isBlank(const QImage &image)
{
    // Compares every third pixel of every third row with the top left one: a row 10 wide is read
    // at 0, 3, 6 and 9. Marks that fall between the samples go unseen. The image must have at
    // least one pixel.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

const QString kBodyText = QStringLiteral(
    "Gardeners collect seeds from their strongest plants every autumn. Each packet is labelled with "
    "the variety, the date and the bed it came from, so that next spring the rows can be planned.");

// Sets up the process-wide hooks, the controller and the served page for the test, and clears the
// hooks afterwards so that other tests do not inherit them.
class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory has to be in place before a document is opened, since the documents get
        // their browsers from it.
        PFDocument::setBrowserFactory(
            [](PFDocument *document) { return std::make_unique<PFBrowserStandIn>(document); });
        // Nothing in this test asks the user anything; a question would hang.
        PFDocumentController::setUnsavedChangesQuestion(
            [](PFDocument *) { return PFDocumentController::UnsavedAnswer::DontSave; });
        // Alerts are answered at once and kept, so that a time-out further down can print what the
        // document complained about.
        PFDocument::setAlertPresenter([this](PFDocument *, const PFDocument::Alert &alert) {
            alerts << alert.title + QLatin1String(": ") + alert.message;
            return 0;
        });

        controller = std::make_unique<PFDocumentController>();
        // The page names its style sheet, image and frame by relative addresses, so they are
        // requested from this same server and show up in its counts.
        server.add("/page.html", "text/html; charset=utf-8",
                   "<html><head><title>Seed saving</title><link rel=stylesheet href=style.css></head><body>"
                   "<h1>Seed saving</h1><p class=lead>" + kBodyText.toUtf8() + "</p>"
                   "<p><img src=plant.png width=40 height=30 alt=plant></p>"
                   "<iframe src=frame.html width=300 height=80></iframe>"
                   "<table border=1><tr><td>Tomato</td><td>March</td></tr><tr><td>Bean</td><td>May</td></tr></table>"
                   "</body></html>");
        server.add("/style.css", "text/css", "p.lead { color: #204080; font-weight: bold }");
        server.add("/plant.png", "image/png", pngBytes(QSize(40, 30), QColor(30, 140, 60)));
        server.add("/frame.html", "text/html", "<html><body><p>Framed note about compost heaps</p></body></html>");
    }

    void TearDown() override
    {
        // The documents are closed while the hooks still answer, because closing may ask about
        // unsaved changes. The alert hook captures this fixture and must be gone before the
        // fixture is.
        controller->closeAllDocuments();
        controller.reset();
        PFDocument::setAlertPresenter(nullptr);
        PFDocumentController::setUnsavedChangesQuestion(nullptr);
        PFDocument::setBrowserFactory(nullptr);
    }

    std::unique_ptr<PFDocumentController> controller;
    LoopbackHttpServer server;
    QTemporaryDir dir;
    QStringList alerts;
};

// The steps build on each other: the saved bytes, the reopened document and the PDF all come from
// the one page loaded at the start. ASSERT is used where going on would make no sense, EXPECT
// where later checks still tell something.
TEST_F(EndToEnd, AnAddressBecomesAnEntryThatSavesReopensAndExports)
{
    PFDocument *document = controller->openUntitledDocument(true);
    ASSERT_TRUE(document);
    PFDocumentWindow *window = document->theWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // The user types the address and presses Return.
    PFAddressField *field = window->addURLField;
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClicks(field, server.url(QStringLiteral("/page.html")));
    QTest::keyClick(field, Qt::Key_Return);

    // Loading, rendering and layout run from the event loop, which this wait keeps turning for up
    // to 30 seconds. The size is tested first, so front() is not called on an empty list. On
    // failure the message shows status -1 when there is no entry at all.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return document->pfEntries().size() == 1 && document->pfEntries().front()->status() == PFEntry::StatusLaidOut;
    }, 30000)) << "entries " << document->pfEntries().size() << " status "
                 << (document->pfEntries().isEmpty() ? -1 : document->pfEntries().front()->status()) << " page hits "
                 << server.hits.value("/page.html") << " field '" << field->text().toStdString() << "' "
                 << alerts.join(u'\n').toStdString();
    // One hit for each resource shows that the page's parts were all fetched, and none of them
    // twice.
    EXPECT_EQ(server.hits.value("/page.html"), 1);
    EXPECT_EQ(server.hits.value("/style.css"), 1);
    EXPECT_EQ(server.hits.value("/plant.png"), 1);
    EXPECT_EQ(server.hits.value("/frame.html"), 1);
    const PFEntryRef entry = document->pfEntries().front();
    // The name comes from the page's title, not from the address that was typed.
    EXPECT_EQ(entry->name(), QStringLiteral("Seed saving"));
    ASSERT_TRUE(document->theLayout());
    EXPECT_GE(document->theLayout()->numberOfPages(), 1);

    // What the window shows is the laid-out page, not an empty view.
    QGraphicsView *view = document->theLayout()->docView();
    ASSERT_TRUE(view);
    // Gives the view a moment in the event loop to paint before its picture is taken.
    QTest::qWait(50);
    EXPECT_FALSE(isBlank(view->viewport()->grab().toImage()));

    // Save, close, open again.
    const QString path = dir.filePath(QStringLiteral("seeds.forage"));
    QString error;
    ASSERT_TRUE(document->writeToFile(path, PFDocument::nativeType(), &error)) << error.toStdString();
    // A file that cannot be opened reads as empty and fails the next check.
    const QByteArray saved = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // These eight bytes are the header of a binary property list, version included.
    ASSERT_TRUE(saved.startsWith("bplist00"));
    // Copies are taken now, as the document is closed below and its pointer must not be used after
    // that.
    const PFPrintInfo printInfo = *document->printInfo();
    const bool newPage = entry->startsOnNewPage();
    const QString address = entry->address();
    ASSERT_TRUE(controller->closeDocument(document, false));

    PFDocument *reopened = controller->openDocumentWithContentsOfFile(path, true, &error);
    ASSERT_TRUE(reopened) << error.toStdString();
    ASSERT_EQ(reopened->pfEntries().size(), 1);
    const PFEntryRef back = reopened->pfEntries().front();
    EXPECT_EQ(back->name(), QStringLiteral("Seed saving"));
    EXPECT_EQ(back->address(), address);
    EXPECT_EQ(back->startsOnNewPage(), newPage);
    EXPECT_EQ(*reopened->printInfo(), printInfo);
    // The reopened entry has to be laid out again before its pages can be counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return back->status() == PFEntry::StatusLaidOut; }, 30000));
    EXPECT_GE(reopened->theLayout()->numberOfPages(), 1);
    // Reopening fetched nothing: the capture is whole in the file.
    EXPECT_EQ(server.hits.value("/page.html"), 1);

    // A second save of the reopened document gives the same bytes.
    const QString again = dir.filePath(QStringLiteral("again.forage"));
    ASSERT_TRUE(reopened->writeToFile(again, PFDocument::nativeType(), &error)) << error.toStdString();
    const QByteArray savedAgain = [&] { QFile f(again); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // Compared inside EXPECT_TRUE, so that a failure prints the two paths and not the whole binary
    // contents. The folder is then kept, so both files can be compared by hand.
    EXPECT_TRUE(savedAgain == saved) << "differ: " << path.toStdString() << " " << again.toStdString();
    if (savedAgain != saved)
        dir.setAutoRemove(false);

    // Python's own reader takes the file.
    if (!QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
        int code = -1;
        // The path is handed over as an argument and not written into the script, so it needs no
        // quoting. The script prints the archiver's name from the top level of the property list.
        const QString out = run(QStringLiteral("python3"),
                                {QStringLiteral("-c"),
                                 QStringLiteral("import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                                                "print(d['$archiver'])"),
                                 path}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(out.contains(QLatin1String("NSKeyedArchiver"))) << out.toStdString();
    }

    // Export as PDF: qpdf accepts it, and its text holds the page's words.
    const QString pdf = dir.filePath(QStringLiteral("seeds.pdf"));
    ASSERT_TRUE(reopened->writePDFToFile(pdf, &error)) << error.toStdString();
    // Skipping returns from the test here and marks it as skipped, though the checks above have
    // already run. Checks that do not need these tools therefore belong before this point.
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "qpdf or pdftotext is not installed (scripts/setup installs them)";
    int code = -1;
    // The exit code is 0 only when qpdf finds neither errors nor warnings.
    run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &code);
    EXPECT_EQ(code, 0);
    // The dash sends the extracted text to standard output, which is what run() returns.
    const QStringList found = wordsOf(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
    // The frame's words occur only in the frame's own page, so finding them shows that its content
    // reached the PDF too.
    const QStringList expected = wordsOf(QStringLiteral("Seed saving ") + kBodyText
                                         + QStringLiteral(" Tomato March Bean May Framed note about compost heaps"));
    // Each expected word is looked up on its own, so order does not matter, and "the", expected
    // four times, needs to be found just once.
    int present = 0;
    for (const QString &word : expected)
        present += found.contains(word) ? 1 : 0;
    // There are 44 expected words, and 43 of 44 is about 0.977, so with this text a single missing
    // word already fails the test.
    EXPECT_GE(double(present) / double(expected.size()), 0.99) << found.join(u' ').toStdString();
}

} // namespace

// The feedback sheet offscreen: the page pop-up as documents fill it, the
// report as it leaves (through a mailto: handler the test installs, or a
// file), the internal-error text, an unusable address refused, and the
// paste limit of its text view through real key presses.

#include "util/PFFeedbackController.h"

#include "kit/defaults/UserDefaults.h"
#include "kit/plist/PropertyList.h"
#include "kit/strings/LocalizedStrings.h"
#include "util/PFFeedbackTextView.h"
#include "util/PFLiveResources.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QWidget>

namespace {

// A separator has no text of its own; QComboBox marks it by the accessible description
// "separator", so it is listed as --- to keep its place among the items.
QStringList popUpItems(const QComboBox *popUp)
{
    QStringList items;
    for (int i = 0; i < popUp->count(); ++i) {
        const bool separator = popUp->itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
        items << (separator ? QStringLiteral("---") : popUp->itemText(i));
    }
    return items;
}

// Takes the mailto: URLs the sheet hands to the desktop.
class MailCatcher : public QObject
{
    Q_OBJECT

public:
    // The handler is registered for the whole process and its slot is called by name, hence
    // Q_OBJECT and the public slot below. While a catcher lives, mailto: URLs handed to the
    // desktop land in mails instead of starting a mail program.
    MailCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "handle"); }
    ~MailCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); }
    QList<QUrl> mails;

public slots:
    void handle(const QUrl &url) { mails.append(url); }
};

// Gives each test a fresh sheet on a window that stays hidden unless the test shows it. The
// sheet's alert hook is replaced by one that records success or failure and the title, so a test
// can check which alerts came and in what order.
class FeedbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(700, 600);
        sheet = std::make_unique<PFFeedbackController>(&window);
        sheet->alert = [this](QWidget *, const QString &title, const QString &, bool failed) {
            alerts << (failed ? QStringLiteral("failed: ") : QStringLiteral("ok: ")) + title;
        };
    }

    QWidget window;
    // Declared after the window, so it is destroyed first, while the window it was given still
    // exists.
    std::unique_ptr<PFFeedbackController> sheet;
    QStringList alerts;
};

const QString kUntitled = kit::localizedString(QStringLiteral("TitleUnknownUntitled"));

} // namespace

TEST_F(FeedbackTest, ThePagesThePopUpOffers)
{
    const QString no = QStringLiteral("No page");
    const QString other = QStringLiteral("Other address…");
    struct Row {
        const char *what;
        QStringList descs;
        // An index into the pages, not the items. The first two items are the no-page entry and a
        // separator, so page 1 becomes item 3; an index outside the pages, such as -1 or 2 of 2,
        // falls back to item 0 with an empty address.
        int preselect;
        QStringList items;
        int selected;
        QString address;
    };
    const QStringList urls { QStringLiteral("http://a/"), QStringLiteral("http://b/"), QStringLiteral("http://c/") };
    const Row rows[] = {
        { "same titles numbered, an empty one untitled",
          { QStringLiteral("News"), QStringLiteral("News"), QString() }, 1,
          { no, QStringLiteral("---"), QStringLiteral("News"), QStringLiteral("News (2)"), kUntitled,
            QStringLiteral("---"), other },
          3, QStringLiteral("http://b/") },
        { "three alike", { QStringLiteral("News"), QStringLiteral("News"), QStringLiteral("News") }, 2,
          { no, QStringLiteral("---"), QStringLiteral("News"), QStringLiteral("News (2)"), QStringLiteral("News (3)"),
            QStringLiteral("---"), other },
          4, QStringLiteral("http://c/") },
        { "index -1: no page", { QStringLiteral("A") }, -1, { no, QStringLiteral("---"), QStringLiteral("A"),
          QStringLiteral("---"), other }, 0, QString() },
        { "index beyond the pages: no page", { QStringLiteral("A"), QStringLiteral("B") }, 2,
          { no, QStringLiteral("---"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("---"), other }, 0,
          QString() },
        { "no pages: the three fixed items", {}, 0, { no, QStringLiteral("---"), other }, 0, QString() },
    };
    for (const Row &row : rows) {
        // Filled again and again, as one document's sheet is.
        sheet->initializeWithURLs(urls.mid(0, row.descs.size()), row.descs, row.preselect);
        EXPECT_EQ(popUpItems(sheet->pagePopUp), row.items) << row.what;
        EXPECT_EQ(sheet->pagePopUp->currentIndex(), row.selected) << row.what;
        EXPECT_EQ(sheet->addressField->text(), row.address) << row.what;
        EXPECT_TRUE(sheet->addressField->isReadOnly()) << row.what;
        EXPECT_TRUE(sheet->isSheetVisible()) << row.what;
    }
    // The last item: another address, typed in.
    sheet->didSelectPage(sheet->pagePopUp->count() - 1);
    EXPECT_TRUE(sheet->addressField->text().isEmpty());
    EXPECT_FALSE(sheet->addressField->isReadOnly());
    // The versions are known and stand; the check box is never seen.
    EXPECT_TRUE(sheet->osxVersion->isReadOnly());
    EXPECT_TRUE(sheet->osxVersion->text().contains(QSysInfo::kernelVersion()));
    // isHidden asks for the button's own flag, so the answer does not depend on whether the panel
    // around it is showing.
    EXPECT_TRUE(sheet->autoDisplayButton->isHidden());
    sheet->doCancel();
    EXPECT_FALSE(sheet->isSheetVisible());
}

TEST_F(FeedbackTest, TheReportGoesToTheMailProgram)
{
    MailCatcher catcher;
    // The address and the version are read while the sheet is filled, so both can be put back
    // right after; the fields checked below still show the test's values.
    qputenv("EMAIL", "ann@example.org");
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.6"));
    sheet->initializeWithURLs({ QStringLiteral("http://a.example/p?q=1&r=2") }, { QStringLiteral("Äpfel") }, 0);
    QCoreApplication::setApplicationVersion(version);
    qunsetenv("EMAIL");
    EXPECT_EQ(sheet->pfVersion->text(), QStringLiteral("1.6"));
    EXPECT_TRUE(sheet->pfVersion->isReadOnly());
    EXPECT_EQ(sheet->emailField->text(), QStringLiteral("ann@example.org"));
    sheet->nameField->setText(QStringLiteral("Ann Example"));
    sheet->typePopUp->setCurrentIndex(1);
    // A line break, & and % need encoding in a URL's query, so this text shows whether the body
    // gets through without loss.
    sheet->descriptionView->setPlainText(QStringLiteral("Tables lose their borders.\nSee & compare: 100%"));
    // A clock a second on at every reading, from just before midnight: the
    // mail must read it once, for its subject and its report alike.
    QDateTime clock(QDate(2026, 12, 19), QTime(23, 59, 58));
    // Starting at 23:59:58, the composed report takes the first reading, 23:59:59, and sending
    // takes the second, midnight of the next day. Another reading while sending would put subject
    // and body one second apart.
    sheet->now = [&clock] {
        clock = clock.addSecs(1);
        return clock;
    };

    const QString report = sheet->composedReport();
    EXPECT_TRUE(report.contains(QStringLiteral(" 2026-12-19 23:59:59\n"))) << report.toStdString();
    const QStringList lines = report.split(QLatin1Char('\n'));
    // The fields in order, those without a value left out.
    QStringList keys;
    for (const QString &line : lines) {
        // The first colon ends the key, so the url line gives url although its value has a colon
        // too. A space before the colon rules out ordinary text such as "See & compare: 100%".
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0 && !line.left(colon).contains(QLatin1Char(' ')) && line.left(colon) == line.left(colon).toLower())
            keys << line.left(colon);
    }
    EXPECT_EQ(keys, (QStringList { QStringLiteral("realname"), QStringLiteral("subject"), QStringLiteral("desc"),
                                   QStringLiteral("url"), QStringLiteral("pf"), QStringLiteral("wk"),
                                   QStringLiteral("os"), QStringLiteral("email") }))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("url: http://a.example/p?q=1&r=2\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("desc:\nTables lose their borders.\nSee & compare: 100%\n")));

    // Sending composes the report anew instead of using the text above, so the two differ in the
    // time alone.
    sheet->doSend();
    ASSERT_EQ(catcher.mails.size(), 1);
    const QUrl mail = catcher.mails.first();
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), QStringLiteral("feedback@pageforager.org"));
    const QUrlQuery query(mail);
    const QString sent =
        QString(report).replace(QStringLiteral("2026-12-19 23:59:59"), QStringLiteral("2026-12-20 00:00:00"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), sent);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              sheet->typePopUp->itemText(1) + QStringLiteral(" 2026-12-20 00:00:00"));
    EXPECT_EQ(query.queryItems().size(), 2) << "nothing but the subject and the body";
    EXPECT_EQ(alerts, QStringList { QStringLiteral("ok: The report is in your mail program.") });
    EXPECT_FALSE(sheet->isSheetVisible());
}

TEST_F(FeedbackTest, TheInternalErrorTextAndAnEmptyLogAreNotSent)
{
    sheet->initializeWithURLs({}, {}, -1);
    auto *model = qobject_cast<QStandardItemModel *>(sheet->typePopUp->model());
    ASSERT_TRUE(model);
    const int internal = sheet->typePopUp->findText(QStringLiteral("Internal error"));
    ASSERT_GE(internal, 0);
    // A user cannot pick this entry; becomeInternalError selects it from code and then locks the
    // pop-up.
    EXPECT_FALSE(model->item(internal)->isEnabled());
    sheet->becomeInternalError();
    EXPECT_EQ(sheet->typePopUp->currentIndex(), internal);
    EXPECT_FALSE(sheet->typePopUp->isEnabled());
    QString report = sheet->composedReport();
    // As long as the prefilled text is untouched it does not count as a description. An empty url
    // still gets its line, unlike desc and log.
    EXPECT_FALSE(report.contains(QStringLiteral("desc:")));
    EXPECT_FALSE(report.contains(QStringLiteral("log:")));
    EXPECT_TRUE(report.contains(QStringLiteral("\nurl: \n"))) << report.toStdString();
    // Typing replaces the selected text; then it is sent, with a log.
    QTest::keyClicks(sheet->descriptionView, QStringLiteral("It crashed when I printed."));
    // The blank lines and spaces around the log are stripped: the report ends with the inner text
    // and one line break, and a build-date line heads the log.
    sheet->setLog(QStringLiteral("\n  render: table 3 too wide  \n\n"));
    report = sheet->composedReport();
    EXPECT_TRUE(report.contains(QStringLiteral("desc:\nIt crashed when I printed.\n")));
    EXPECT_TRUE(report.endsWith(QStringLiteral("render: table 3 too wide\n"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("log:\nBuild Date: 20")));
    // Filled again, it is an ordinary report once more.
    sheet->initializeWithURLs({}, {}, -1);
    EXPECT_TRUE(sheet->typePopUp->isEnabled());
    EXPECT_EQ(sheet->typePopUp->currentIndex(), 0);
    EXPECT_TRUE(sheet->descriptionView->toPlainText().isEmpty());
}

TEST_F(FeedbackTest, SavedToAFileOrKeptWhenItCannotLeave)
{
    QTemporaryDir folder;
    sheet->initializeWithURLs({}, {}, -1);
    sheet->descriptionView->setPlainText(QStringLiteral("Kept."));
    const QString path = folder.filePath(QStringLiteral("feedback.txt"));
    sheet->chooseFile = [path](QWidget *) { return path; };
    const QString report = sheet->composedReport();
    sheet->doSave();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), report);
    EXPECT_FALSE(sheet->isSheetVisible());

    // An address from the live resources that would add recipients or
    // headers is not used: nothing leaves, the sheet keeps what was typed.
    QTemporaryDir scratch;
    // The environment holds a bare pointer to this object, so it must outlive the shared instance
    // installed below.
    kit::UserDefaults defaults(scratch.filePath(QStringLiteral("d.plist")));
    PFLiveResources::Environment environment;
    environment.defaults = &defaults;
    environment.defaultList = kit::PropertyList::write(
        QVariantMap { { QStringLiteral("_lrn"), 16 },
                      { QStringLiteral("feedbackAddress"), QStringLiteral("a@example.org?cc=b@example.org") } },
        kit::PropertyList::Format::Xml);
    environment.updateServerIsAvailable = [] { return false; };
    // The instance replaced is kept and restored below. The checks in between are EXPECT, not
    // ASSERT, since an early return would leave the shared instance pointing at defaults that no
    // longer exist.
    auto previous = PFLiveResources::setSharedInstance(std::make_unique<PFLiveResources>(std::move(environment)));
    MailCatcher catcher;
    sheet->initializeWithURLs({}, {}, -1);
    sheet->descriptionView->setPlainText(QStringLiteral("Still here."));
    EXPECT_TRUE(PFFeedbackController::feedbackAddress().isEmpty());
    sheet->doSend();
    PFLiveResources::setSharedInstance(std::move(previous));
    EXPECT_TRUE(catcher.mails.isEmpty());
    // The list starts empty with the test, so this also shows that saving above raised no alert.
    EXPECT_EQ(alerts, QStringList { QStringLiteral("failed: The report could not be handed on.") });
    EXPECT_TRUE(sheet->isSheetVisible());
    EXPECT_EQ(sheet->descriptionView->toPlainText(), QStringLiteral("Still here."));
}

TEST_F(FeedbackTest, TheSheetShowsOnItsWindow)
{
    window.show();
    sheet->initializeWithURLs({ QStringLiteral("http://a/") }, { QStringLiteral("A") }, 0);
    sheet->thePanel()->show();
    // Waits until the panel is really up before it is grabbed and sent a key; failing that, the
    // test ends here.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet->thePanel()));
    EXPECT_EQ(sheet->thePanel()->parentWidget(), &window);
    EXPECT_EQ(sheet->thePanel()->windowModality(), Qt::WindowModal);
    const QImage image = sheet->thePanel()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // A panel painted in one flat colour would give equal pixels near the corner and in the
    // middle, a third of the way down.
    EXPECT_NE(image.pixel(5, 5), image.pixel(image.width() / 2, image.height() / 3)) << "not blank";
    // Escape cancels.
    QTest::keyClick(sheet->thePanel(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isSheetVisible());
    EXPECT_FALSE(sheet->thePanel()->isVisible());
}

TEST(FeedbackTextViewTest, APasteThatWouldFillAShortReportIsRefused)
{
    // A paste is refused when the view holds fewer than 1,000 characters and would hold more than
    // that afterwards: 999 + 2 = 1,001 is refused, 900 + 100 = 1,000 is taken. From 1,000 held on,
    // the limit no longer applies, so 1,000 + 5 is taken.
    struct Row {
        int held;
        int pasted;
        bool taken;
    };
    const Row rows[] = {
        { 900, 200, false },  // 1,100: above the limit
        { 900, 100, true },   // exactly 1,000
        { 999, 2, false },
        { 0, 1001, false },
        { 1200, 200, true },  // already long: pasted as usual
        { 1000, 5, true },
    };
    PFFeedbackTextView view;
    view.show();
    for (const Row &row : rows) {
        const QString held(row.held, QLatin1Char('h'));
        view.setPlainText(held);
        view.moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(QString(row.pasted, QLatin1Char('p')));
        QTest::keySequence(&view, QKeySequence::Paste);
        // A refused paste is dropped whole, not cut to fit: 900 + 200 stays at 900 and does not
        // become 1,000.
        EXPECT_EQ(view.toPlainText().size(), row.taken ? row.held + row.pasted : row.held)
            << row.held << " + " << row.pasted;
    }
    // Without text, as any view.
    QMimeData image;
    image.setImageData(QImage(4, 4, QImage::Format_RGB32));
    view.setPlainText(QString(900, QLatin1Char('h')));
    // With 900 characters held the limit is still in force, yet an image has no text to count, so
    // the call succeeds.
    EXPECT_TRUE(view.readSelectionFromPasteboard(&image));
}

#include "PFFeedbackControllerTest.moc"

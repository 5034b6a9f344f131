/*
 * Builds one modal sheet per controller, fills it from a document's pages and the system, and
 * turns its fields into a plain-text report. initializeWithURLs comes first; becomeInternalError
 * and setLog go after it, since it clears what they write; showFeedbackSheet then blocks until the
 * sheet closes. doSend and doSave both get their text through reportWithSubject and on success end
 * in doCancel, which releases the page lists. The choice about error reports is shared by all
 * controllers and passes through the hidden check box.
 */
#include "util/PFFeedbackController.h"

#include "kit/strings/LocalizedStrings.h"
#include "util/MQUtility.h"
#include "util/PFFeedbackTextView.h"
#include "util/PFLiveResources.h"
#include "util/PFUserIdentity.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>


namespace {

// Error reports may open the sheet by themselves until the user says no.
bool gAllowInvocationByErrors = true;

QString L(const char *key)
{
    return kit::localizedString(QLatin1String(key));
}

// Localization keys in the order of the pop-up. The last one is not the user's to pick:
// initializeWithURLs disables it and becomeInternalError selects it.
const char *const kReportKinds[] = { "FeedbackKindBug", "FeedbackKindLayout", "FeedbackKindWish", "FeedbackKindPraise",
                                     "InternalErrorType" };

} // namespace

PFFeedbackController::PFFeedbackController(QWidget *parentWindow, QObject *parent)
    : QObject(parent), mParentWindow(parentWindow)
{
    chooseFile = [](QWidget *sheet) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileDialog::getSaveFileName(sheet, L("FeedbackSaveTitle"),
                                            folder + QLatin1Char('/') + L("FeedbackFileName"),
                                            QStringLiteral("Text (*.txt)"));
    };
    alert = [](QWidget *window, const QString &title, const QString &message, bool failed) {
        QMessageBox box(failed ? QMessageBox::Critical : QMessageBox::Information, QCoreApplication::applicationName(),
                        title, QMessageBox::Ok, window);
        box.setInformativeText(message);
        box.setObjectName(QStringLiteral("feedbackAlert"));
        box.setWindowModality(Qt::WindowModal);
        box.exec();
    };
    build();
}

PFFeedbackController::~PFFeedbackController()
{
    // The window may have taken the sheet with it already.
    delete mPanel.data();
}

void PFFeedbackController::build()
{
    mPanel = new QDialog(mParentWindow);
    mPanel->setObjectName(QStringLiteral("feedbackSheet"));
    mPanel->setWindowTitle(L("FeedbackTitle"));
    mPanel->setWindowModality(Qt::WindowModal);
    mPanel->setMinimumWidth(520);

    auto *explanation = new QLabel(L("FeedbackExplanation"), mPanel);
    explanation->setWordWrap(true);

    typePopUp = new QComboBox(mPanel);
    typePopUp->setObjectName(QStringLiteral("typePopUp"));
    for (const char *kind : kReportKinds)
        typePopUp->addItem(L(kind));

    pagePopUp = new QComboBox(mPanel);
    pagePopUp->setObjectName(QStringLiteral("pagePopUp"));
    // These three entries are fixed: no page, a separator, another address. initializeWithURLs
    // puts the pages between the last two, and didSelectPage counts on that: a page sits at its
    // list index plus 2 and the other address comes last.
    pagePopUp->addItem(L("FeedbackNoPage"));
    pagePopUp->insertSeparator(1);
    pagePopUp->addItem(L("FeedbackOtherAddress"));
    connect(pagePopUp, &QComboBox::activated, this, &PFFeedbackController::didSelectPage);

    auto line = [this](const char *name) {
        auto *field = new QLineEdit(mPanel);
        field->setObjectName(QLatin1String(name));
        return field;
    };
    addressField = line("addressField");
    nameField = line("nameField");
    nameField->setPlaceholderText(L("YourName"));
    emailField = line("emailField");
    emailField->setPlaceholderText(L("YourEmail"));
    pfVersion = line("pfVersion");
    wkVersion = line("wkVersion");
    osxVersion = line("osxVersion");

    descriptionView = new PFFeedbackTextView(mPanel);
    descriptionView->setObjectName(QStringLiteral("descriptionView"));
    descriptionView->setTabChangesFocus(true);
    logView = new PFFeedbackTextView(mPanel);
    logView->setObjectName(QStringLiteral("logView"));
    logView->setReadOnly(true);
    logView->setMaximumHeight(90);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(9);
    logView->setFont(mono);
    QPalette gray = logView->palette();
    gray.setColor(QPalette::Text, Qt::gray);
    logView->setPalette(gray);

    // Whether error reports may open the sheet by themselves: kept, never shown.
    autoDisplayButton = new QCheckBox(mPanel);
    autoDisplayButton->setObjectName(QStringLiteral("autoDisplayButton"));
    autoDisplayButton->hide();

    auto *versions = new QHBoxLayout;
    versions->addWidget(pfVersion);
    versions->addWidget(wkVersion);

    auto *form = new QFormLayout;
    form->addRow(L("FeedbackKind"), typePopUp);
    form->addRow(L("FeedbackPage"), pagePopUp);
    form->addRow(L("FeedbackAddress"), addressField);
    form->addRow(L("FeedbackName"), nameField);
    form->addRow(L("FeedbackEmail"), emailField);
    form->addRow(L("FeedbackVersions"), versions);
    form->addRow(L("FeedbackSystem"), osxVersion);
    form->addRow(L("FeedbackDescription"), descriptionView);
    form->addRow(L("FeedbackLog"), logView);

    // The button box's own accepted and rejected signals are not connected, so a role closes
    // nothing by itself: after a failed send or an abandoned file choice the sheet stays open with
    // its text.
    auto *buttons = new QDialogButtonBox(mPanel);
    sendButton = buttons->addButton(L("FeedbackSend"), QDialogButtonBox::AcceptRole);
    sendButton->setObjectName(QStringLiteral("sendButton"));
    saveButton = buttons->addButton(L("FeedbackSave"), QDialogButtonBox::ActionRole);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    QPushButton *cancel = buttons->addButton(L("FeedbackCancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    sendButton->setDefault(true);
    connect(sendButton, &QPushButton::clicked, this, &PFFeedbackController::doSend);
    connect(saveButton, &QPushButton::clicked, this, &PFFeedbackController::doSave);
    connect(cancel, &QPushButton::clicked, this, &PFFeedbackController::doCancel);
    // Escape and the window's close button cancel too.
    connect(mPanel, &QDialog::rejected, this, [this] {
        // doCancel clears this flag before it closes the panel, so the rejected signal of its own
        // done() does not run it a second time.
        if (mHoldingLists)
            doCancel();
    });

    auto *layout = new QVBoxLayout(mPanel);
    layout->addWidget(explanation);
    layout->addLayout(form);
    layout->addWidget(autoDisplayButton);
    layout->addWidget(buttons);
}

bool PFFeedbackController::allowInvocationByErrors()
{
    return gAllowInvocationByErrors;
}

bool PFFeedbackController::isSheetVisible() const
{
    return mHoldingLists;
}

int PFFeedbackController::internalErrorTypeIndex() const
{
    return typePopUp->findText(L("InternalErrorType"));
}

void PFFeedbackController::setKnown(QLineEdit *field, const QString &value)
{
    // A known value stands; an unknown one is the user's to fill in.
    field->setText(value);
    field->setCursorPosition(0);
    field->setReadOnly(!value.isEmpty());
}

QString PFFeedbackController::systemVersion()
{
    return QStringLiteral("%1, %2 %3")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion());
}

void PFFeedbackController::initializeWithURLs(const QStringList &urls, const QStringList &descs, int preselectIndex)
{
    mURLs = urls;
    mDescs = descs;
    mHoldingLists = true;
    autoDisplayButton->setChecked(gAllowInvocationByErrors);

    // Takes out the pages of an earlier filling and their separator, each at 2 as the rest move
    // up, until the three fixed entries remain.
    while (pagePopUp->count() > 3)
        pagePopUp->removeItem(2);
    if (!mDescs.isEmpty()) {
        // Goes in first; each page inserted at 2 + i pushes it down. Two pages give 0 no page, 1
        // separator, 2 and 3 the pages, 4 this separator, 5 the other address.
        pagePopUp->insertSeparator(2);
        for (int i = 0; i < mDescs.size(); ++i) {
            const QString base = mDescs.at(i).isEmpty() ? kit::localizedString(QStringLiteral("TitleUnknownUntitled"))
                                                        : mDescs.at(i);
            QString title = base;
            // «News», «News (2)», «News (3)»: the number counts afresh for each page.
            for (int n = 2; pagePopUp->findText(title) >= 0; ++n)
                title = QStringLiteral("%1 (%2)").arg(base).arg(n);
            pagePopUp->insertItem(2 + i, title);
        }
    }
    // With two pages, preselecting 1 picks entry 3; -1 or 2 falls back to entry 0, no page.
    const int pick = preselectIndex >= 0 && preselectIndex < mDescs.size() ? preselectIndex + 2 : 0;
    pagePopUp->setCurrentIndex(pick);
    // setCurrentIndex does not emit activated, so the address field has to be brought in line by
    // hand.
    didSelectPage(pick);

    // The sheet is reused, so this undoes an earlier becomeInternalError and leaves its kind out
    // of the user's reach.
    typePopUp->setCurrentIndex(0);
    typePopUp->setEnabled(true);
    if (auto *model = qobject_cast<QStandardItemModel *>(typePopUp->model())) {
        if (QStandardItem *item = model->item(internalErrorTypeIndex()))
            item->setEnabled(false);
    }
    descriptionView->clear();
    logView->clear();

    setKnown(pfVersion, QCoreApplication::applicationVersion());
    const QString engine = WebKitFrameworkVersion();
    // An engine version of "0" counts as unknown, which leaves the field empty and editable.
    setKnown(wkVersion, engine == QLatin1String("0") ? QString() : engine);
    setKnown(osxVersion, systemVersion());

    // An empty answer leaves the field as it stands, so a name or e-mail address typed at an
    // earlier showing is kept; a known one replaces it.
    const QString name = PFUserFullName();
    if (!name.isEmpty())
        nameField->setText(name);
    const QString email = PFUserEmailAddress();
    if (!email.isEmpty())
        emailField->setText(email);
}

void PFFeedbackController::didSelectPage(int index)
{
    if (index <= 0) {
        addressField->clear();
        addressField->setReadOnly(true);
    } else if (index == pagePopUp->count() - 1) {
        addressField->clear();
        addressField->setReadOnly(false);
    } else {
        addressField->setText(mURLs.value(index - 2));
        addressField->setReadOnly(true);
    }
}

void PFFeedbackController::showFeedbackSheet()
{
    // setParent without flags would turn the dialog into a plain child widget inside the window;
    // handing on its own flags keeps it a window.
    if (mParentWindow && mPanel->parentWidget() != mParentWindow)
        mPanel->setParent(mParentWindow, mPanel->windowFlags());
    mPanel->exec();
    mPanel->hide();
}

void PFFeedbackController::becomeInternalError()
{
    const int index = internalErrorTypeIndex();
    if (auto *model = qobject_cast<QStandardItemModel *>(typePopUp->model())) {
        if (QStandardItem *item = model->item(index))
            item->setEnabled(true);
    }
    typePopUp->setCurrentIndex(index);
    // Locks the pop-up, so the kind stays fixed until the next initializeWithURLs.
    typePopUp->setEnabled(false);
    // Typing replaces it; left as it is, it is not sent.
    descriptionView->setPlainText(L("InternalError"));
    descriptionView->selectAll();
}

void PFFeedbackController::setLog(const QString &log)
{
    const std::optional<QDateTime> built = GetBuildDate();
    // Both values go in through one arg call, so a "%1" inside the log is left alone. Even an
    // empty log yields the date line, so the report has a log block once this has run.
    logView->setPlainText(QStringLiteral("Build Date: %1\n%2")
                              .arg(built ? built->toString(QStringLiteral("yyyy-MM-dd")) : QString(), log.trimmed()));
}

QString PFFeedbackController::composedSubject() const
{
    const QDateTime time = now ? now() : QDateTime::currentDateTime();
    return typePopUp->currentText() + QLatin1Char(' ') + time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString PFFeedbackController::composedReport() const
{
    return reportWithSubject(composedSubject());
}

QString PFFeedbackController::reportWithSubject(const QString &subject) const
{
    // The keys are fixed and untranslated, unlike the sheet's labels. field writes "key: value" on
    // one line; block puts the value on the line below, since a description or a log can run over
    // several lines.
    QStringList lines;
    auto field = [&lines](const char *key, const QString &value) {
        if (!value.isEmpty())
            lines << QLatin1String(key) + QStringLiteral(": ") + value;
    };
    auto block = [&lines](const char *key, const QString &value) {
        if (!value.isEmpty())
            lines << QLatin1String(key) + QLatin1Char(':') << value;
    };
    field("realname", nameField->text());
    field("subject", subject);
    const QString description = descriptionView->toPlainText();
    // becomeInternalError puts in this same localized string, so equality means the user has not
    // replaced it.
    if (description != L("InternalError"))
        block("desc", description);
    // The page's address, even when there is none: it says "no page".
    lines << QStringLiteral("url: ") + addressField->text();
    field("pf", pfVersion->text());
    field("wk", wkVersion->text());
    field("os", osxVersion->text());
    field("email", emailField->text());
    block("log", logView->toPlainText());
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString PFFeedbackController::feedbackAddress()
{
    // A live resource is outside input: only a plain address goes into the
    // mailto: URL, nothing that could add headers or recipients. Resources
    // kept from before it was one of them lack it: the built-in one then.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$"));
    const QVariantMap resources = PFLiveResources::sharedInstance().resources();
    const QString key = QStringLiteral("feedbackAddress");
    // Only a missing key gets the built-in address. A key that is present but holds another type
    // or a malformed address gives an empty result, on which doSend shows the failure alert and
    // opens nothing.
    if (!resources.contains(key))
        return QStringLiteral("feedback@pageforager.org");
    const QVariant value = resources.value(key);
    const QString address = value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
    return plain.match(address).hasMatch() ? address : QString();
}

void PFFeedbackController::doSend()
{
    const QString address = feedbackAddress();
    bool handed = false;
    if (!address.isEmpty()) {
        // One reading of the clock: the subject and the report's subject
        // line name the same second.
        const QString subject = composedSubject();
        // Both values are percent-encoded because the report is free text: an & in it would
        // otherwise end the body field. It goes in as %26 and a line break as %0A.
        const QByteArray mailto = "mailto:" + address.toLatin1() + "?subject=" + QUrl::toPercentEncoding(subject)
            + "&body=" + QUrl::toPercentEncoding(reportWithSubject(subject));
        // True means the desktop accepted the URL, not that a mail was sent.
        handed = QDesktopServices::openUrl(QUrl::fromEncoded(mailto, QUrl::StrictMode));
    }
    if (!handed) {
        alert(mPanel, L("Feedback failure"), L("Unsuccessful attempt"), true);
        return;
    }
    doCancel();
    // Shown on the document's window, as the sheet is closed by now.
    alert(mParentWindow, L("Feedback success"), L("Successfully submitted"), false);
}

void PFFeedbackController::doSave()
{
    const QString path = chooseFile ? chooseFile(mPanel) : QString();
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed or
    // short write leaves an existing file as it was. The sheet then stays open for another try.
    QSaveFile file(path);
    const QByteArray text = composedReport().toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        alert(mPanel, L("Feedback failure"), L("FeedbackSaveFailed").arg(file.errorString()), true);
        return;
    }
    doCancel();
}

void PFFeedbackController::doCancel()
{
    // Runs after a successful send or save too. initializeWithURLs must have loaded the check box
    // before: on a fresh sheet it is unchecked, and this would store false.
    gAllowInvocationByErrors = autoDisplayButton->isChecked();
    mURLs.clear();
    mDescs.clear();
    mHoldingLists = false;
    // When Escape or the close button led here the dialog has already hidden itself; done() serves
    // the Cancel button and the send and save paths, and ends the exec() in showFeedbackSheet.
    if (mPanel->isVisible())
        mPanel->done(QDialog::Rejected);
}

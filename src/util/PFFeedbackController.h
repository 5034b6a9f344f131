#pragma once

// The feedback sheet of a document window: the user tells the maker about a
// fault, a page that does not come out right or a wish, optionally about
// one page of the document, with their name and e-mail address and the
// versions of the application, the web engine and the system.
//
// Nothing leaves without the user: Send composes the report as text and
// hands it to the user's mail program (a mailto: address, the live
// resource "feedbackAddress"), where they read it and send it themselves;
// Save writes the same text to a file they pick.
//
// The report, one field a line in this order, fields without a value left
// out: "realname", "subject" (the kind of report and the local date and
// time), "desc" (unless empty or the untouched internal-error text), "url",
// "pf", "wk", "os", "email", "log" (unless empty); the description and the
// log start on the line after their key.
//
// Each document owns one. The document fills it (initializeWithURLs), then
// shows it (showFeedbackSheet), which returns once the sheet is dismissed.

#include <QDateTime>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class PFFeedbackTextView;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

class PFFeedbackController : public QObject
{
    Q_OBJECT

public:
    explicit PFFeedbackController(QWidget *parentWindow, QObject *parent = nullptr);
    ~PFFeedbackController() override;

    // Fills the sheet: the pages the user may pick (addresses and their
    // descriptions, index for index) and the one to preselect (negative or
    // out of range: none).
    void initializeWithURLs(const QStringList &urls, const QStringList &descs, int preselectIndex);
    // Shows the sheet on the parent window; returns once it is dismissed.
    void showFeedbackSheet();
    // Switches the sheet to the internal-error report.
    void becomeInternalError();
    // Shows that log, headed by the build date.
    void setLog(const QString &log);
    // Whether the page lists are held: between filling and dismissal.
    bool isSheetVisible() const;
    // Whether error reports may open the sheet by themselves.
    static bool allowInvocationByErrors();

    // The report as it would leave now.
    QString composedReport() const;
    QString composedSubject() const;
    // The mail program's address: the live resource "feedbackAddress" when
    // it is a plain address, else none.
    static QString feedbackAddress();

    // What the sheet asks of the desktop; tests stand in for the user.
    // chooseFile answers the path to save to, empty for none.
    std::function<QString(QWidget *sheet)> chooseFile;
    // An alert on the sheet's window (critical when `failed`).
    std::function<void(QWidget *window, const QString &title, const QString &message, bool failed)> alert;
    // The clock the subject's time is read from (the wall clock when unset).
    std::function<QDateTime()> now;

    // The sheet and its fields.
    QDialog *thePanel() const { return mPanel; }
    PFFeedbackTextView *descriptionView = nullptr;
    QLineEdit *addressField = nullptr;
    QLineEdit *emailField = nullptr;
    QLineEdit *nameField = nullptr;
    QLineEdit *osxVersion = nullptr;
    QLineEdit *wkVersion = nullptr;
    QLineEdit *pfVersion = nullptr;
    PFFeedbackTextView *logView = nullptr;
    QCheckBox *autoDisplayButton = nullptr;
    QComboBox *pagePopUp = nullptr;
    QComboBox *typePopUp = nullptr;
    QPushButton *sendButton = nullptr;
    QPushButton *saveButton = nullptr;

    // The system's name and version, and the kernel's.
    static QString systemVersion();

public slots:
    void didSelectPage(int index);
    // Hands the report to the mail program; on success the sheet goes.
    void doSend();
    // Saves the report to a file the user picks; on success the sheet goes.
    void doSave();
    void doCancel();

private:
    void build();
    void setKnown(QLineEdit *field, const QString &value);
    int internalErrorTypeIndex() const;
    // The report with `subject` on its subject line.
    QString reportWithSubject(const QString &subject) const;

    QPointer<QWidget> mParentWindow;
    QPointer<QDialog> mPanel;
    QStringList mURLs;
    QStringList mDescs;
    bool mHoldingLists = false;
};

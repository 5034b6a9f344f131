#pragma once

// The offer of the maker's information mailings, made now and then at
// launch in a small window of its own: the user's name and e-mail address
// (prefilled from their account and $EMAIL) and the application's version
// are posted as a form to the subscription endpoint, the live resource
// "subscribeURL". Only https is used (plain http only to this machine,
// which tests serve), and the post never blocks: Join stays disabled while
// it runs.
//
// The schedule is the user default "lastOfferedDate" alone: absent until
// the first launch ends (which stores six days ago, so the first offer
// comes at a launch more than a day later), then the moment the offer was
// last made; an offer is made at a launch more than 7 days (604800 s) after
// it. A successful subscription moves it a year ahead.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QWidget;

namespace kit {
class UserDefaults;
}

class PFSubscribeController : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kOfferIntervalSeconds = 604800;
    static constexpr int kRequestTimeoutMilliseconds = 30000;

    // What the controller needs from its surroundings; the defaults are the
    // application's, tests give their own.
    struct Environment
    {
        kit::UserDefaults *defaults = nullptr;           // the standard user defaults when null
        std::function<QDateTime()> now;                  // the current time
        QNetworkAccessManager *network = nullptr;        // made when null
        std::function<QUrl()> subscribeURL;              // the live resource when null
        // An alert on the window (critical when `failed`).
        std::function<void(QWidget *window, const QString &title, const QString &message, bool failed)> alert;
    };

    explicit PFSubscribeController(QObject *parent = nullptr);
    explicit PFSubscribeController(Environment environment, QObject *parent = nullptr);
    ~PFSubscribeController() override;

    // The launch-time check, once per launch when launching has finished.
    void checkIfTimeToOfferSubscribe();
    // Shows the offer window (and counts it as made, unless the stored date
    // lies ahead).
    void showWindow();
    void prepareWindow();
    void validateJoinButton();
    // The Join rule: a name, and an address of more than five characters
    // whose first "@" is neither first nor among the last four and is
    // followed by a "." before the last two.
    static bool canJoin(const QString &email, const QString &name);

    // Posts the form; `done` gets whether the answer was HTTP 200. Answers
    // false (and never calls `done`) when there is nothing to post or no
    // usable endpoint.
    bool postToMarlquistEmail(const QString &email, const QString &name, const QString &version,
                              std::function<void(bool)> done);
    // The form's body: version, email, realname (non-ASCII as escapes) and
    // subject=subscribe.
    static QByteArray subscribeBody(const QString &email, const QString &name, const QString &version);
    // The live resource "subscribeURL" when it is https, or http to this
    // machine; an invalid URL otherwise.
    static QUrl subscribeURL();
    static bool isAllowedEndpoint(const QUrl &url);
    // NO: the next offer a year from now. YES: the schedule starts again as
    // on a first launch.
    void setShouldAskToSubscribe(bool ask);

    QDateTime lastOfferedDate() const;
    bool isPosting() const;

    QWidget *theWindow() const { return mWindow; }
    QLabel *iconView = nullptr;
    QLineEdit *nameField = nullptr;
    QLineEdit *emailField = nullptr;
    QLineEdit *pfVersionField = nullptr;
    QPushButton *joinButton = nullptr;

public slots:
    void doSubmit();
    void doCancel();

signals:
    // After a submission's answer was handled.
    void submitFinished(bool subscribed);

private:
    void build();
    QDateTime now() const;
    kit::UserDefaults &defaults() const;
    void alert(const QString &title, const QString &message, bool failed);

    Environment mEnv;
    QPointer<QWidget> mWindow;
    QNetworkAccessManager *mNetwork = nullptr;
    QPointer<QNetworkReply> mReply;
};

/*
 * Offers a subscription form, posts it and tells the user the outcome. One stored date drives the
 * schedule: checkIfTimeToOfferSubscribe() opens the window once that date is old enough, showing
 * the window moves it to now, and a successful post moves it a year ahead. mReply marks a post
 * under way, which blocks a second one and keeps the Join button disabled. A submission runs from
 * doSubmit() through postToMarlquistEmail() and returns in a callback after mReply is cleared;
 * doCancel() cuts that route, so no outcome is reported.
 */
#include "shell/PFSubscribeController.h"

#include "kit/defaults/UserDefaults.h"
#include "kit/strings/LocalizedStrings.h"
#include "util/MQUtility.h"
#include "util/MarlquistStringExtensions.h"
#include "util/PFLiveResources.h"
#include "util/PFPreferences.h"
#include "util/PFUserIdentity.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {

const QString kLastOfferedDateKey = QStringLiteral("lastOfferedDate");

QString L(const char *key)
{
    return kit::localizedString(QLatin1String(key));
}

} // namespace

PFSubscribeController::PFSubscribeController(QObject *parent) : PFSubscribeController(Environment(), parent) {}

PFSubscribeController::PFSubscribeController(Environment environment, QObject *parent)
    : QObject(parent), mEnv(std::move(environment))
{
    // A manager given by the caller is used but not owned; otherwise one is made as a child of
    // this object.
    mNetwork = mEnv.network ? mEnv.network : new QNetworkAccessManager(this);
    if (!mEnv.alert) {
        // exec() runs its own event loop until the box is closed, so with this default whatever
        // follows an alert() call, such as submitFinished(), waits for the user.
        mEnv.alert = [](QWidget *window, const QString &title, const QString &message, bool failed) {
            QMessageBox box(failed ? QMessageBox::Critical : QMessageBox::Information, QCoreApplication::applicationName(),
                        title, QMessageBox::Ok, window);
        box.setInformativeText(message);
            box.setObjectName(QStringLiteral("subscribeAlert"));
            box.exec();
        };
    }
}

PFSubscribeController::~PFSubscribeController()
{
    if (mReply)
        mReply->abort();
    // The window has no parent to delete it. Before the first showing the pointer is null and this
    // does nothing.
    delete mWindow.data();
}

QDateTime PFSubscribeController::now() const
{
    return mEnv.now ? mEnv.now() : QDateTime::currentDateTimeUtc();
}

kit::UserDefaults &PFSubscribeController::defaults() const
{
    return mEnv.defaults ? *mEnv.defaults : kit::UserDefaults::standardUserDefaults();
}

void PFSubscribeController::alert(const QString &title, const QString &message, bool failed)
{
    // A hidden window is not used as the parent: after a success doSubmit() has already closed it,
    // so the box stands alone.
    mEnv.alert(mWindow && mWindow->isVisible() ? mWindow.data() : nullptr, title, message, failed);
}

bool PFSubscribeController::isPosting() const
{
    return !mReply.isNull();
}

QDateTime PFSubscribeController::lastOfferedDate() const
{
    return defaults().dateForKey(kLastOfferedDateKey);
}

// Schedule ---------------------------------------------------------------------

void PFSubscribeController::checkIfTimeToOfferSubscribe()
{
    // With no date stored yet, the call only stores one six days back: nothing opens now, but six
    // days of the interval count as passed. A date ahead gives a negative difference and so keeps
    // the window away.
    const QDateTime stored = lastOfferedDate();
    const QDateTime at = now();
    if (!stored.isValid()) {
        defaults().setObject(at.addDays(-6), kLastOfferedDateKey);
        defaults().synchronize();
        return;
    }
    if (stored.msecsTo(at) > kOfferIntervalSeconds * 1000)
        showWindow();
}

// False stores a date one year ahead, so the schedule makes no offer until that year and then the
// usual interval have passed. True removes the date, and the next check starts the schedule
// afresh.
void PFSubscribeController::setShouldAskToSubscribe(bool ask)
{
    if (ask)
        defaults().removeObjectForKey(kLastOfferedDateKey);
    else
        defaults().setObject(now().addYears(1), kLastOfferedDateKey);
    defaults().synchronize();
}

// The window -------------------------------------------------------------------

void PFSubscribeController::build()
{
    auto *window = new QWidget(nullptr, Qt::Dialog);
    window->setObjectName(QStringLiteral("subscribeWindow"));
    window->setWindowTitle(L("SubscribeWindowTitle"));
    // Closing only hides the window, so it is built once and reused at later showings.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    mWindow = window;

    iconView = new QLabel(window);
    iconView->setObjectName(QStringLiteral("iconView"));
    auto *explanation = new QLabel(L("SubscribeExplanation"), window);
    explanation->setWordWrap(true);
    nameField = new QLineEdit(window);
    nameField->setObjectName(QStringLiteral("nameField"));
    emailField = new QLineEdit(window);
    emailField->setObjectName(QStringLiteral("emailField"));
    emailField->setPlaceholderText(L("YourEmail"));
    pfVersionField = new QLineEdit(window);
    pfVersionField->setObjectName(QStringLiteral("pfVersionField"));
    connect(nameField, &QLineEdit::textChanged, this, &PFSubscribeController::validateJoinButton);
    connect(emailField, &QLineEdit::textChanged, this, &PFSubscribeController::validateJoinButton);

    auto *form = new QFormLayout;
    form->addRow(L("SubscribeNameLabel"), nameField);
    form->addRow(L("SubscribeEmailLabel"), emailField);
    form->addRow(L("SubscribeVersionLabel"), pfVersionField);

    auto *buttons = new QDialogButtonBox(window);
    joinButton = buttons->addButton(L("SubscribeJoin"), QDialogButtonBox::AcceptRole);
    joinButton->setObjectName(QStringLiteral("joinButton"));
    joinButton->setDefault(true);
    QPushButton *cancel = buttons->addButton(L("SubscribeCancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(joinButton, &QPushButton::clicked, this, &PFSubscribeController::doSubmit);
    connect(cancel, &QPushButton::clicked, this, &PFSubscribeController::doCancel);

    auto *top = new QHBoxLayout;
    top->addWidget(iconView, 0, Qt::AlignTop);
    top->addWidget(explanation, 1);
    auto *layout = new QVBoxLayout(window);
    layout->addLayout(top);
    layout->addLayout(form);
    layout->addWidget(buttons);
    window->setMinimumWidth(420);
}

void PFSubscribeController::showWindow()
{
    const QDateTime at = now();
    const QDateTime stored = lastOfferedDate();
    // A date ahead (after a subscription) stays.
    if (!stored.isValid() || stored <= at) {
        // Stored when the window opens, not when it is answered, so a cancelled offer also waits a
        // full interval before the next.
        defaults().setObject(at, kLastOfferedDateKey);
        defaults().synchronize();
    }
    // The contents come first because the size and the centring below depend on them.
    prepareWindow();
    mWindow->adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = mWindow->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        mWindow->move(frame.topLeft());
    }
    mWindow->show();
    mWindow->raise();
    mWindow->activateWindow();
}

// Runs at each showing and sets all the fields again, dropping what was typed before.
void PFSubscribeController::prepareWindow()
{
    if (!mWindow)
        build();
    iconView->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    const QString version = QCoreApplication::applicationVersion();
    pfVersionField->setText(version);
    // The user can edit the version only when the application does not know its own.
    pfVersionField->setReadOnly(!version.isEmpty());
    const QString name = PFUserFullName();
    if (!name.isEmpty()) {
        nameField->setText(name);
    } else {
        // A value, not a placeholder: selected, typing replaces it.
        nameField->setText(L("YourName"));
        nameField->selectAll();
        nameField->setFocus();
    }
    emailField->setText(PFUserEmailAddress());
    // textChanged is not emitted when a field gets the text it already holds, and a post may have
    // been given up since the last showing, so the button is brought up to date explicitly.
    validateJoinButton();
}

// A rough shape test, not a full address check: something before the first "@", at least four
// characters after it, and at least two after the first dot that follows it. With six characters
// the "@" must be at index 1 (below 6 - 4) and that dot at 2 or 3 (below 6 - 2). Five characters
// or fewer fail at once, as does an empty name.
bool PFSubscribeController::canJoin(const QString &email, const QString &name)
{
    const qsizetype n = email.size();
    if (name.isEmpty() || n <= 5)
        return false;
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at <= 0 || at >= n - 4)
        return false;
    const qsizetype dot = email.indexOf(QLatin1Char('.'), at + 1);
    return dot >= 0 && dot < n - 2;
}

void PFSubscribeController::validateJoinButton()
{
    if (!joinButton)
        return;
    // The result depends on mReply as well as on the text, so this has to run whenever a post
    // starts or ends, not only on typing.
    joinButton->setEnabled(!isPosting() && canJoin(emailField->text(), nameField->text()));
}

// Posting ------------------------------------------------------------------------

QByteArray PFSubscribeController::subscribeBody(const QString &email, const QString &name, const QString &version)
{
    // A QVariantMap sorts its keys, here email, realname, subject, version; the list passed with
    // it names the intended order instead.
    const QVariantMap form { { QStringLiteral("version"), NonLossyASCIIFrom(version) },
                             { QStringLiteral("email"), NonLossyASCIIFrom(email) },
                             { QStringLiteral("realname"), NonLossyASCIIFrom(name) },
                             { QStringLiteral("subject"), QStringLiteral("subscribe") } };
    return MQUtility::HTTPFromDictionary(form, QStringList { QStringLiteral("version"), QStringLiteral("email"),
                                                             QStringLiteral("realname"), QStringLiteral("subject") });
}

bool PFSubscribeController::isAllowedEndpoint(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // Personal data travel in clear only to this machine.
    if (scheme != QLatin1String("http"))
        return false;
    // The word "localhost" is not a numeric address, so QHostAddress cannot recognise it as
    // loopback and the name is compared separately.
    const QHostAddress host(url.host());
    return url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host.isLoopback();
}

QUrl PFSubscribeController::subscribeURL()
{
    // The live resource; resources kept from before it was one of them lack
    // it: then the update server with the form's path.
    const QVariantMap resources = PFLiveResources::sharedInstance().resources();
    QString text;
    // An entry that is present wins even when it is unusable: a value that is not a string gives
    // an empty URL rather than the update server.
    if (resources.contains(QStringLiteral("subscribeURL"))) {
        const QVariant value = resources.value(QStringLiteral("subscribeURL"));
        text = value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
    } else {
        QString server = PFPreferences::objectForKey(PFPrefsUpdateServerURL).toString().trimmed();
        // A server text ending in two slashes loses both, so the path added below starts with
        // exactly one.
        while (server.endsWith(u'/'))
            server.chop(1);
        text = server + QStringLiteral("/cgi/pageforagerinfosubscribe.cgi");
    }
    const QUrl url(text, QUrl::StrictMode);
    return isAllowedEndpoint(url) ? url : QUrl();
}

// False means that nothing was sent and done is not called, so the caller has to report that
// itself. After true, done, which must be callable, runs once from the reply's finished signal
// unless doCancel() disconnects it first.
bool PFSubscribeController::postToMarlquistEmail(const QString &email, const QString &name, const QString &version,
                                                 std::function<void(bool)> done)
{
    const QByteArray body = subscribeBody(email, name, version);
    const QUrl url = mEnv.subscribeURL ? mEnv.subscribeURL() : subscribeURL();
    // The address is checked here too, because one supplied by mEnv.subscribeURL has not passed
    // through subscribeURL().
    if (body.isEmpty() || !isAllowedEndpoint(url) || isPosting())
        return false;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(kRequestTimeoutMilliseconds);
    // Not to another scheme or host: the form goes where it was meant to.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = mNetwork->post(request, body);
    mReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A redirect that is not followed finishes without a network error, so only the status
        // shows that the form was not accepted; anything but 200 is a failure.
        const bool ok = reply->error() == QNetworkReply::NoError && status == 200;
        reply->deleteLater();
        // Cleared before done(), whose validateJoinButton() asks isPosting() and would otherwise
        // leave the button disabled.
        if (mReply == reply)
            mReply = nullptr;
        done(ok);
    });
    return true;
}

void PFSubscribeController::doSubmit()
{
    if (isPosting() || !mWindow)
        return;
    const bool started = postToMarlquistEmail(emailField->text(), nameField->text(), pfVersionField->text(),
                                              [this](bool ok) {
                                                  // Success puts off the next offer and closes the
                                                  // window before the alert; after a failure the
                                                  // window stays open with its text for another try.
                                                  validateJoinButton();
                                                  if (ok) {
                                                      setShouldAskToSubscribe(false);
                                                      mWindow->close();
                                                      alert(L("Subscribe success"), L("Successfully subscribed"),
                                                            false);
                                                  } else {
                                                      alert(L("Subscribe failure"), L("Unsuccessful subscribe"), true);
                                                  }
                                                  emit submitFinished(ok);
                                              });
    // A post that did not start brings no callback, so the failure is reported here in the same
    // way.
    if (!started) {
        alert(L("Subscribe failure"), L("Unsuccessful subscribe"), true);
        emit submitFinished(false);
        return;
    }
    // mReply is set by now, so this disables Join until the callback runs.
    validateJoinButton();
}

void PFSubscribeController::doCancel()
{
    // A post under way is given up unanswered.
    if (QNetworkReply *reply = mReply) {
        // Disconnecting comes before abort(), which emits finished and would run the callback,
        // showing a failure alert for a post the user gave up. submitFinished() is not emitted
        // either, and prepareWindow() brings the Join button up to date at the next showing.
        mReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (mWindow)
        mWindow->close();
}

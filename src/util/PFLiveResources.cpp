/*
 * Keeps a dictionary of settings for the running release, refreshes it over the network and offers
 * a newer release when the dictionary announces one. The constructor seeds the stored copy and
 * loads it into mResources. getLiveResourcesIfNecessaryWithIdentifier() decides whether a request
 * is due and starts it; the reply's signals then collect bytes in mIncomingResourceData until
 * connectionDidFinish() passes them to gotNewResources(), which merges, stores, checks for a newer
 * release and posts the change. mConnection marks the one request under way, and each way of
 * ending it goes through releaseConnection() or the destructor. mResourcesMutex guards mResources
 * alone; the request state has no lock and belongs to the object's thread.
 */
#include "util/PFLiveResources.h"

#include "kit/core/Resources.h"
#include "kit/defaults/UserDefaults.h"
#include "kit/notify/NotificationCenter.h"
#include "kit/plist/PropertyList.h"
#include "kit/strings/LocalizedStrings.h"
#include "util/MQUtility.h"
#include "util/PFInternetAvailabilityMonitor.h"
#include "util/PFPreferences.h"

#include <QCoreApplication>
#include <QTimer>
#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QThread>

#include <limits>

namespace {

// Used when the dictionary has no usable interval. The upper limit of 5040 hours is 210 days, so a
// reply cannot put off the next request for longer than that.
constexpr int kDefaultHoursBetweenUpdates = 48;
constexpr int kMaxHoursBetweenUpdates = 5040;
constexpr int kMaxValueDepth = 64;

// Clamps instead of cutting off high bits: 3000000000 becomes 2147483647, where a plain cast would
// give a negative number and turn a comparison of release numbers round. The fallback applies when
// no integer can be had from the value.
qint32 int32Of(const QVariant &value, qint32 fallback)
{
    const auto number = kit::UserDefaults::integerValueOf(value);
    if (!number)
        return fallback;
    return qint32(std::clamp<qint64>(*number, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

// The plain values of a reply; anything else (archive references, unknown
// types, nesting beyond a fixed depth) is dropped. The depth is a constant,
// not the input's choice.
QVariant plainValue(const QVariant &value, int depth)
{
    // An invalid QVariant is the sign for "dropped". The container cases test for it, so a refused
    // value disappears without taking its neighbours along.
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QDateTime:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QVariantList: {
        if (depth >= kMaxValueDepth)
            return {};
        QVariantList out;
        for (const QVariant &item : value.toList()) {
            // A dropped item leaves no gap: a list of 1, an unknown type and 3 comes out as 1, 3,
            // so positions can shift.
            const QVariant kept = plainValue(item, depth + 1);
            if (kept.isValid())
                out.append(kept);
        }
        return out;
    }
    case QMetaType::QVariantMap: {
        // A container at depth 64 is refused whole, before its entries are visited, which bounds
        // the recursion.
        if (depth >= kMaxValueDepth)
            return {};
        QVariantMap out;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QVariant kept = plainValue(it.value(), depth + 1);
            if (kept.isValid())
                out.insert(it.key(), kept);
        }
        return out;
    }
    default:
        return {};
    }
}

// Empty bytes when the list cannot be opened. The constructor then skips seeding and the release
// number stays 0, so there is no storage key and replies are not merged.
QByteArray bundledDefaultList()
{
    kit::ensureResources();
    QFile file(QStringLiteral(":/defaultres.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A lookup that gives back the key itself counts as missing, as does an empty text. *text is
// overwritten in either case, so use it only after a true answer.
bool localizedTextExists(const QString &key, QString *text)
{
    *text = kit::localizedString(key);
    return !text->isEmpty() && *text != key;
}

// Returned by reference so that setSharedInstance() can swap the pointer in place. Callers hold
// sharedMutex() while they touch it.
std::unique_ptr<PFLiveResources> &sharedResources()
{
    static std::unique_ptr<PFLiveResources> instance;
    return instance;
}

// Held while sharedInstance() builds the object, so two first callers get the same one. QMutex is
// not recursive: code run by the constructor must not call sharedInstance() or
// setSharedInstance(), or it would wait for itself.
QMutex &sharedMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

PFLiveResources::PFLiveResources(Environment environment, QObject *parent)
    : QObject(parent)
    , mEnv(std::move(environment))
{
    // Reads mEnv, not the parameter, which has been moved from. The defaults object is borrowed
    // and must outlive this one.
    mDefaults = mEnv.defaults ? mEnv.defaults : &kit::UserDefaults::standardUserDefaults();

    // Seeding: this release's number comes from the default list, which is
    // stored whole the first time this release runs.
    if (!mEnv.defaultList.isEmpty()) {
        const QVariant list = kit::PropertyList::read(mEnv.defaultList);
        if (list.typeId() == QMetaType::QVariantMap) {
            const QVariantMap defaults = list.toMap();
            // Must be set before resStorageKey() is asked, since the key is made from it: a list
            // with number 7 is stored under "_liveRes_7".
            mReleaseNumber = int32Of(defaults.value(PFLiveResLatestReleaseNumberKey), 0);
            const QString key = resStorageKey();
            // An existing entry is left alone, because it may hold values merged from earlier
            // replies that the bundled list would undo.
            if (!key.isNull() && !mDefaults->contains(key)) {
                mDefaults->setObject(plainValue(defaults, 0), key);
                mDefaults->synchronize();
            }
        } else {
            qWarning("live resources: the default list is no readable dictionary");
        }
    }
    // Runs even when seeding was skipped or failed; mResources then holds whatever is stored under
    // the key, or nothing without a key.
    getStoredResources();
}

// abort() emits finished(), so the slots are disconnected first and do not run on an object that
// is being destroyed.
PFLiveResources::~PFLiveResources()
{
    if (mConnection) {
        mConnection->disconnect(this);
        mConnection->abort();
        mConnection->deleteLater();
    }
}

// The reference stays good until setSharedInstance() swaps the object out and its new owner drops
// it. Without an application object the instance stays on the calling thread and no clean-up at
// exit is registered.
PFLiveResources &PFLiveResources::sharedInstance()
{
    QMutexLocker locker(&sharedMutex());
    std::unique_ptr<PFLiveResources> &instance = sharedResources();
    if (!instance) {
        Environment env;
        env.defaultList = bundledDefaultList();
        env.liveResURL = defaultLiveResURL();
        instance = std::make_unique<PFLiveResources>(std::move(env));
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // Its connection delivers on the main thread's loop, whichever thread asked first.
            if (instance->thread() != app->thread())
                instance->moveToThread(app->thread());
            // Its network objects must not outlive the application object.
            qAddPostRoutine([] { setSharedInstance(nullptr); });
        }
    }
    return *instance;
}

// The previous object leaves through the return value, so when a caller ignores it, it is
// destroyed after the lock has been released.
std::unique_ptr<PFLiveResources> PFLiveResources::setSharedInstance(std::unique_ptr<PFLiveResources> instance)
{
    QMutexLocker locker(&sharedMutex());
    std::swap(sharedResources(), instance);
    return instance;
}

// kRequestPath begins with a slash, so trailing slashes of the setting are removed to avoid a
// double one. An empty setting gives a URL without host, for which no request is started.
QUrl PFLiveResources::defaultLiveResURL()
{
    QString server = PFPreferences::objectForKey(PFPrefsUpdateServerURL).toString().trimmed();
    while (server.endsWith(u'/'))
        server.chop(1);
    return QUrl(server + QLatin1String(kRequestPath));
}

// The copy shares its data until one side changes, so the lock is held briefly and the caller's
// map is not affected by later merges.
QVariantMap PFLiveResources::resources() const
{
    QMutexLocker locker(&mResourcesMutex);
    return mResources;
}

// The number in the key gives each release its own entry: after an update from 7 to 8 the new
// release seeds "_liveRes_8" and does not inherit the values stored for 7. Callers test for "no
// key" with isNull().
QString PFLiveResources::resStorageKey() const
{
    if (mReleaseNumber <= 0)
        return QString();
    return QStringLiteral("_liveRes_%1").arg(mReleaseNumber);
}

// Replaces mResources as a whole. The defaults are read before locking, so readers on other
// threads wait only for the assignment.
void PFLiveResources::getStoredResources()
{
    const QString key = resStorageKey();
    const QVariantMap stored = key.isNull() ? QVariantMap() : mDefaults->dictionaryForKey(key);
    QMutexLocker locker(&mResourcesMutex);
    mResources = stored;
}

QDateTime PFLiveResources::now() const
{
    return mEnv.now ? mEnv.now() : QDateTime::currentDateTimeUtc();
}

// Joined in encoded form and parsed with fromEncoded(), so the percent signs of the escaped
// identifier are not escaped a second time. A null identifier adds nothing, while an empty one
// that is not null still adds the "?".
QUrl PFLiveResources::requestURL(const QString &identifier) const
{
    if (identifier.isNull())
        return mEnv.liveResURL;
    // Reserved characters are escaped too, so the identifier stays one value.
    const QString escaped = MQUtility::stringWithSpecialCharactersPercentageEscaped(identifier, false);
    return QUrl::fromEncoded(mEnv.liveResURL.toEncoded() + '?' + escaped.toLatin1());
}

void PFLiveResources::getLiveResourcesIfNecessaryWithIdentifier(const QString &identifier)
{
    if (mConnection)
        return;   // one request at a time
    const QVariantMap current = resources();
    const QDateTime lastChecked = mDefaults->dateForKey(PFStoredLastCheckedDateKey);
    // Values out of range fall back to 48 hours rather than to the nearest limit: both 0 and 6000
    // give 48.
    int hours = int32Of(current.value(PFLiveResHoursBetweenUpdatesKey), kDefaultHoursBetweenUpdates);
    if (hours < 1 || hours > kMaxHoursBetweenUpdates)
        hours = kDefaultHoursBetweenUpdates;
    // Read once, so the time that is compared is also the time that is stored.
    const QDateTime currentTime = now();
    // With 48 hours, more than 172800 seconds must have passed; exactly 172800 is not yet due. A
    // stored date in the future, as after the clock was set back, counts as due, or requests would
    // stop until the clock caught up. An empty dictionary is due whatever the date.
    const bool due = current.isEmpty() || !lastChecked.isValid() || lastChecked > currentTime
                     || lastChecked.secsTo(currentTime) > qint64(hours) * 3600;
    if (!due)
        return;

    const QUrl url = requestURL(identifier);
    if (!url.isValid() || url.host().isEmpty())
        return;
    const bool reachable = mEnv.updateServerIsAvailable
                               ? mEnv.updateServerIsAvailable()
                               : PFInternetAvailabilityMonitor::sharedInstance().updateServerIsAvailable();
    if (!reachable)
        return;   // the date stays, so the next availability tries again

    // Stored before the request is sent, so a request that fails also uses up the interval and a
    // broken server is not asked again at each call. Only an empty dictionary makes the next call
    // due at once.
    mDefaults->setObject(currentTime, PFStoredLastCheckedDateKey);
    mDefaults->synchronize();

    // The manager made here is a child of this object and serves later requests too; one passed in
    // stays with its owner.
    if (!mEnv.network)
        mEnv.network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // The interval above decides how old the values may get, so the HTTP cache must neither answer
    // the request nor keep the reply.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(10000);
    request.setHeader(QNetworkRequest::UserAgentHeader, PFPreferences::userAgentString());
    mIncomingResourceData.clear();
    mReceiving = false;
    mConnection = mEnv.network->get(request);
    // Qt buffers no more than the cap, so a fast endless reply is cut as it
    // arrives rather than after it has filled memory.
    mConnection->setReadBufferSize(kMaxReplyBytes + 1);
    connect(mConnection, &QNetworkReply::downloadProgress, this, [this, reply = mConnection.data()](qint64 received, qint64) {
        // The captured pointer ties the handler to its own reply. This count includes bytes not
        // yet read, so it can act before connectionDidReceiveData() has appended them.
        if (reply == mConnection.data() && received > kMaxReplyBytes) {
            qWarning("live resources: the reply is larger than %lld bytes; ignored", qlonglong(kMaxReplyBytes));
            releaseConnection();
        }
    });
    // However slowly the server answers, the request ends at its deadline
    // (the transfer timeout only counts time without any byte).
    QTimer::singleShot(mEnv.requestDeadlineMs, this, [this, reply = mConnection.data()] {
        // The timer is not stopped when the request ends early. The comparison is there for that
        // case: mConnection is then null or belongs to a later request with a timer of its own.
        if (reply == mConnection.data() && mConnection) {
            qWarning("live resources: no whole reply within %d ms; given up", mEnv.requestDeadlineMs);
            releaseConnection();
        }
    });
    connect(mConnection, &QNetworkReply::metaDataChanged, this, &PFLiveResources::connectionDidReceiveResponse);
    connect(mConnection, &QNetworkReply::readyRead, this, &PFLiveResources::connectionDidReceiveData);
    connect(mConnection, &QNetworkReply::finished, this, &PFLiveResources::connectionDidFinish);
}

// Judges the reply by its status and headers and sets mReceiving when it is accepted. The two
// slots below also call it directly, in case no response was accepted before; sender() is still
// the reply then.
void PFLiveResources::connectionDidReceiveResponse()
{
    if (sender() != mConnection.data())
        return;
    const QVariant status = mConnection->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    const int code = status.toInt();
    if (code >= 300 && code < 400)
        return;   // a redirection; the response that counts follows
    // Ends the request at the header, so an error page never reaches gotNewResources().
    if (code >= 400 && code <= 599) {
        releaseConnection();
        return;
    }
    const QVariant length = mConnection->header(QNetworkRequest::ContentLengthHeader);
    // A first check that saves the transfer. The length may be missing, so the bytes are counted
    // as they arrive as well. A reply of exactly 8388608 bytes passes, one byte more does not.
    if (length.isValid() && length.toLongLong() > kMaxReplyBytes) {
        qWarning("live resources: the reply announces more than %lld bytes; ignored", qlonglong(kMaxReplyBytes));
        releaseConnection();
        return;
    }
    // metaDataChanged can come more than once for a reply; only the first accepted response clears
    // the buffer, so bytes already collected are kept.
    if (!mReceiving) {
        mReceiving = true;
        mIncomingResourceData.clear();
    }
}

void PFLiveResources::connectionDidReceiveData()
{
    if (sender() != mConnection.data())
        return;
    if (!mReceiving)
        connectionDidReceiveResponse();
    // The call above may have released the connection, so the pointer must be tested again before
    // it is used.
    if (!mConnection)
        return;
    mIncomingResourceData.append(mConnection->readAll());
    if (mIncomingResourceData.size() > kMaxReplyBytes) {
        qWarning("live resources: the reply is larger than %lld bytes; ignored", qlonglong(kMaxReplyBytes));
        releaseConnection();
    }
}

void PFLiveResources::connectionDidFinish()
{
    if (sender() != mConnection.data())
        return;
    if (!mReceiving)
        connectionDidReceiveResponse();
    if (!mConnection)
        return;
    // After an error the bytes so far are thrown away: a cut-off reply is not merged in part.
    const bool failed = mConnection->error() != QNetworkReply::NoError;
    if (!failed)
        mIncomingResourceData.append(mConnection->readAll());
    // Copied first because releaseConnection() clears the buffer. The release comes before
    // gotNewResources(), which may show a modal alert; otherwise the finished request would block
    // new ones for as long as the alert is open.
    const QByteArray data = mIncomingResourceData;
    releaseConnection();
    if (!failed)
        gotNewResources(data);
}

// Called from inside the reply's own signals, hence deleteLater() and not delete. Disconnecting
// comes before abort(), whose finished() signal would otherwise lead back into
// connectionDidFinish(). Clearing mConnection lets the next request start.
void PFLiveResources::releaseConnection()
{
    if (QNetworkReply *reply = mConnection.data()) {
        reply->disconnect(this);
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
    mConnection.clear();
    mIncomingResourceData.clear();
    mReceiving = false;
}

void PFLiveResources::gotNewResources(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    QString error;
    const QVariant reply = kit::PropertyList::read(data, &error);
    if (!reply.isValid()) {
        qWarning("live resources: unreadable reply: %s", qPrintable(error));
        return;
    }
    const QVariantMap incoming = reply.typeId() == QMetaType::QVariantMap ? reply.toMap() : QVariantMap();
    const QVariant releaseNumber = incoming.value(PFLiveResLatestReleaseNumberKey);
    const QString key = resStorageKey();
    // For release 7, a reply numbered 6 is ignored, 7 changes settings of this release, and 8 is
    // merged and leads to the offer. An unreadable number becomes the smallest qint32 and fails
    // the test.
    if (!key.isNull() && releaseNumber.isValid() && int32Of(releaseNumber, std::numeric_limits<qint32>::min()) >= mReleaseNumber) {
        // Built on a copy and assigned under the lock in one step, so a reader sees the old or the
        // new dictionary, never a half-merged one. Keys missing from the reply, or carrying a
        // dropped value, keep their old values.
        QVariantMap merged = resources();
        for (auto it = incoming.cbegin(); it != incoming.cend(); ++it) {
            // Starts at depth 1 because these values already lie inside the reply's dictionary;
            // this gives the same nesting limit as the constructor, which passes the whole
            // dictionary at 0.
            const QVariant kept = plainValue(it.value(), 1);
            if (kept.isValid())
                merged.insert(it.key(), kept);
        }
        {
            QMutexLocker locker(&mResourcesMutex);
            mResources = merged;
        }
        mDefaults->setObject(merged, key);
        mDefaults->synchronize();
        // May block until the user answers the alert, so observers get the notification below only
        // afterwards.
        checkForNewerVersion();
    }
    // Also posted when a readable reply was not merged; observers must not take it as proof of a
    // change. Empty and unreadable replies return earlier without it.
    kit::NotificationCenter::defaultCenter().postNotification(PFLiveResourcesChangedNotification, this);
}

void PFLiveResources::checkForNewerVersion()
{
    const QVariantMap current = resources();
    const QVariant latest = current.value(PFLiveResLatestReleaseNumberKey);
    // mReleaseNumber remains the number of the running release after a merge, so the offer returns
    // with each later reply until the user has updated.
    if (!latest.isValid() || int32Of(latest, 0) <= mReleaseNumber)
        return;
    const QVariant version = current.value(PFLiveResLatestReleaseVersionKey);
    const QVariant download = current.value(PFLiveResLatestDownloadURLKey);
    const QVariant notes = current.value(PFLiveResLatestReleaseNotesKey);
    QString format;
    if (!version.isValid() || !download.isValid() || !notes.isValid()
        || !localizedTextExists(QStringLiteral("NewVersionAvailableMessage"), &format))
        return;
    // One pass of substitution: the server's texts are never read as a format.
    const QString message = format.arg(version.toString(), notes.toString());
    const QString title = kit::localizedString(QStringLiteral("NewVersionAlertTitle"));
    const QString downloadButton = kit::localizedString(QStringLiteral("NewVersionDownload"));
    const QString cancelButton = kit::localizedString(QStringLiteral("NewVersionCancel"));
    bool chosen = false;
    if (mEnv.askToDownload) {
        chosen = mEnv.askToDownload(title, message, downloadButton, cancelButton);
    } else {
        QMessageBox box;
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(title);
        // Keeps markup in the server's release notes from being rendered; Qt would otherwise guess
        // the format from the text.
        box.setTextFormat(Qt::PlainText);
        box.setText(message);
        QPushButton *downloadChoice = box.addButton(downloadButton, QMessageBox::AcceptRole);
        box.addButton(cancelButton, QMessageBox::RejectRole);
        box.setDefaultButton(downloadChoice);
        box.exec();
        // Escape or closing the box does not count as the download button, so chosen stays false.
        chosen = box.clickedButton() == downloadChoice;
    }
    if (!chosen)
        return;
    // The address comes from the server: only web addresses are opened.
    const QUrl url(download.toString().trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A file: address fails for lack of a host, an ftp: address by its scheme, and a bare name
    // without scheme parses as a path and has no host either.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        qWarning("live resources: not opening the download address %s", qPrintable(download.toString()));
        return;
    }
    if (mEnv.openURL)
        mEnv.openURL(url);
    else
        QDesktopServices::openUrl(url);
}

// mConnection is a QPointer, so this also turns false when the reply is destroyed from elsewhere,
// for instance along with a manager that was passed in.
bool PFLiveResources::isRequestInProgress() const
{
    return !mConnection.isNull();
}

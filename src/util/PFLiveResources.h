#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
namespace kit { class UserDefaults; }

inline const QString PFLiveResourcesChangedNotification = QStringLiteral("PFLiveResourcesChangedNotification");

// Keys inside the live-resource dictionary.
inline const QString PFLiveResLatestReleaseNumberKey = QStringLiteral("_lrn");
inline const QString PFLiveResHoursBetweenUpdatesKey = QStringLiteral("_hbu");
inline const QString PFLiveResLatestReleaseVersionKey = QStringLiteral("_lrs");
inline const QString PFLiveResLatestDownloadURLKey = QStringLiteral("_lru");
inline const QString PFLiveResLatestReleaseNotesKey = QStringLiteral("_lrnote");
// User-defaults key of the date of the last update request.
inline const QString PFStoredLastCheckedDateKey = QStringLiteral("_liveResChecked");

// Settings and texts that can change after release: seeded from the bundled
// default list (":/defaultres.xml"), kept in the user defaults under a key of
// this release ("_liveRes_<n>"), and refreshed from the update server when the
// internet becomes available and the interval ("_hbu" hours) has passed.
//
// What the server sends is data: a property list whose plain values
// (strings, numbers, booleans, dates, data, arrays, dictionaries) are merged
// in, key by key; anything else is dropped. Every reader must treat the
// values as untrusted outside input: check their types, and never use them as
// code, formats, commands or paths unchecked.
//
// Lives on the main thread; resources() may be called from any thread.
class PFLiveResources : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;
    // The whole request, answer included, ends within this time.
    static constexpr int kRequestDeadlineMs = 60000;

    // What the object needs from its surroundings; sharedInstance() fills it
    // with the real ones, tests with their own.
    struct Environment
    {
        kit::UserDefaults *defaults = nullptr;               // standard user defaults when null
        QByteArray defaultList;                              // the bundled default list
        QUrl liveResURL;                                     // whole address of the update request
        std::function<bool()> updateServerIsAvailable;       // reachability of the update server
        std::function<QDateTime()> now;                      // current time
        QNetworkAccessManager *network = nullptr;            // made when null
        // Shows the newer-release alert; answers true for the download button.
        std::function<bool(const QString &title, const QString &message, const QString &download,
                           const QString &cancel)> askToDownload;
        std::function<void(const QUrl &)> openURL;           // the user's web browser
        int requestDeadlineMs = kRequestDeadlineMs;          // whole-request limit
    };

    static constexpr char kRequestPath[] = "/checkupdates/pageforager_1.6_res.xml";

    explicit PFLiveResources(Environment environment, QObject *parent = nullptr);
    ~PFLiveResources() override;

    // The process-wide instance, made and seeded on first use.
    static PFLiveResources &sharedInstance();
    // Tests: replaces the process-wide instance (nullptr: made afresh on next
    // use). Answers the previous one.
    static std::unique_ptr<PFLiveResources> setSharedInstance(std::unique_ptr<PFLiveResources> instance);
    // The update server (setting PFPrefsUpdateServerURL) with the request path.
    static QUrl defaultLiveResURL();

    // The current dictionary; empty when nothing could be read.
    QVariantMap resources() const;
    qint32 thisReleaseNumber() const { return mReleaseNumber; }
    // "_liveRes_<n>", or a null string while this release's number is not positive.
    QString resStorageKey() const;
    void getStoredResources();
    // Starts an update request when one is due.
    void getLiveResourcesIfNecessaryWithIdentifier(const QString &identifier = QString());
    // Merges a reply in.
    void gotNewResources(const QByteArray &data);
    // Offers the newest release when the dictionary announces one.
    void checkForNewerVersion();

    bool isRequestInProgress() const;
    // The address of the request with an identifier ("?id", escaped).
    QUrl requestURL(const QString &identifier) const;

private:
    void connectionDidReceiveResponse();
    void connectionDidReceiveData();
    void connectionDidFinish();
    void releaseConnection();
    QDateTime now() const;

    Environment mEnv;
    kit::UserDefaults *mDefaults = nullptr;
    mutable QMutex mResourcesMutex;
    QVariantMap mResources;
    QPointer<QNetworkReply> mConnection;
    QByteArray mIncomingResourceData;
    bool mReceiving = false;   // a response was accepted
    qint32 mReleaseNumber = 0;
};

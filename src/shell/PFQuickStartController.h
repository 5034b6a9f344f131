#pragma once

// The quick-start window: a few numbered pages introducing the application,
// a row of tabs choosing the page and a check box deciding whether the window
// opens at launch.
//
// Page n comes from the web when the live resources name an address for it
// ("quickstartURL_<language><n>" for the user's first preferred language,
// "quickstartURL<n>" without one) and the internet is available; else from
// the application's own page ":/quickstart<n>.html"; else from that address
// all the same; else a line saying the page is not available. Remote
// addresses come from an unauthenticated list, so only http and https are
// fetched, at most 2 MB within 10 s, and shown as text without scripts or
// anything they would fetch; links leave for the user's web browser.

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class QCheckBox;
class QNetworkAccessManager;
class QTabBar;
class QTextBrowser;
class QWidget;

inline const QString PFHavePlacedQuickStart = QStringLiteral("placedQuickStart");

class PFQuickStartController : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPageCount = 3;
    static constexpr qint64 kMaxPageBytes = 2 * 1024 * 1024;
    static constexpr int kFetchTimeoutMs = 10000;

    // Where pages come from; the real ones when left empty.
    struct Environment
    {
        std::function<QVariantMap()> liveResources;      // the shared live resources
        std::function<bool()> internetIsAvailable;       // the shared availability monitor
        std::function<QStringList()> preferredLanguages; // QLocale::uiLanguages()
        std::function<bool(const QUrl &)> openExternally; // the desktop's web browser
        QString localPagePattern;                        // ":/quickstart%1.html"
        QNetworkAccessManager *network = nullptr;        // made when null
    };

    // What the window shows now.
    enum class Source { None, Remote, Local, Fallback };

    explicit PFQuickStartController(QObject *parent = nullptr);
    explicit PFQuickStartController(Environment environment, QObject *parent = nullptr);
    ~PFQuickStartController() override;

    // Set-up: the check box from the user defaults, the first placement,
    // page 1.
    void awakeFromNib();
    // Shows the window and brings it to the front.
    void reveal(QObject *sender = nullptr);
    // Loads page n (from 1).
    void showPageNumber(int pageNumber);
    void sectionsControlClicked();
    void showAtLaunchClicked();

    // The live-resource name of page n's address for these languages.
    static QString remoteResourceName(int pageNumber, const QStringList &languages);
    // Page n's remote address: an http or https URL, else empty.
    QUrl remoteURLForPage(int pageNumber) const;

    QWidget *window() const { return mWindow.get(); }
    QTextBrowser *webView() const { return mWebView; }
    QTabBar *sectionsControl() const { return mSectionsControl; }
    QCheckBox *showAtLaunchButton() const { return mShowAtLaunchButton; }
    Source shownSource() const { return mShownSource; }
    // The address or resource of the page shown (empty for the fallback).
    QUrl shownURL() const { return mShownURL; }
    bool isFetching() const { return mReply != nullptr; }

signals:
    // A page finished loading (whatever it came from).
    void pageShown();

private:
    void buildWindow();
    void placeWindowOnce();
    bool showLocalPage(int pageNumber);
    void showFallback(int pageNumber);
    void fetchRemotePage(const QUrl &url, int pageNumber);
    void remoteFinished(QNetworkReply *reply, int pageNumber);
    void cancelFetch();
    void linkClicked(const QUrl &url);
    QString localPagePath(int pageNumber) const;
    QNetworkAccessManager *network();

    Environment mEnv;
    std::unique_ptr<QWidget> mWindow;
    QTextBrowser *mWebView = nullptr;
    QTabBar *mSectionsControl = nullptr;
    QCheckBox *mShowAtLaunchButton = nullptr;
    QNetworkAccessManager *mOwnNetwork = nullptr;
    QPointer<QNetworkReply> mReply;
    Source mShownSource = Source::None;
    QUrl mShownURL;
};

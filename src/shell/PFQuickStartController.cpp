/*
 * Shows one numbered page at a time in a text browser, taken from the web, the application's own
 * pages or a fallback line. Set-up and tab clicks both enter at showPageNumber(), which first
 * drops a running fetch, so an older answer cannot replace the newer page. A remote answer arrives
 * later in remoteFinished(), which turns to the local page or the fallback line on failure. The
 * view's remotePage flag has to be set before content is handed over, because loading consults it
 * at once. linkClicked() relies on mShownSource and mShownURL to resolve and filter links.
 */
#include "shell/PFQuickStartController.h"

#include "kit/core/Resources.h"
#include "kit/defaults/UserDefaults.h"
#include "kit/encoding/StringEncoding.h"
#include "kit/strings/LocalizedStrings.h"
#include "util/MarlquistURLExtensions.h"
#include "util/PFInternetAvailabilityMonitor.h"
#include "util/PFLiveResources.h"
#include "util/PFPreferences.h"

#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScreen>
#include <QStringConverter>
#include <QTabBar>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QtDebug>

namespace {

QString localized(const char *key)
{
    return kit::localizedString(QString::fromLatin1(key));
}

// A host is required besides the scheme: "https:page" has a scheme but no host, so it is refused.
bool isWebURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Shows the pages; a page from the web gets nothing more from anywhere (no
// images, no style sheets), one of ours only what our resources hold.
class PFQuickStartView : public QTextBrowser
{
public:
    explicit PFQuickStartView(QWidget *parent) : QTextBrowser(parent) {}

    bool remotePage = false;

    QVariant loadResource(int type, const QUrl &name) override
    {
        if (remotePage)
            return {};
        const QString scheme = name.scheme().toLower();
        if (scheme == QLatin1String("qrc") || (name.scheme().isEmpty() && name.path().startsWith(QLatin1Char(':'))))
            return QTextBrowser::loadResource(type, name);
        // From the file system only the page itself loads; its images and style sheets get an
        // empty answer.
        if (scheme == QLatin1String("file") && type == QTextDocument::HtmlResource)
            return QTextBrowser::loadResource(type, name);
        return {};
    }
};

// The page's text: the charset of the answer's header, else what the page
// declares, else UTF-8.
QString decodePage(const QByteArray &bytes, const QString &contentType)
{
    // In text/html; charset="ISO-8859-1" the name starts 8 characters after the match, runs to the
    // next semicolon or the end and loses its quotes. A name that is unknown or has no available
    // decoder falls through to what the page declares.
    const qsizetype at = contentType.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        QString name = contentType.mid(at + 8).section(QLatin1Char(';'), 0, 0).trimmed();
        name.remove(QLatin1Char('"'));
        const kit::StringEncoding encoding = kit::encodingForIANACharsetName(name);
        if (encoding != kit::kStringEncodingInvalid && kit::isEncodingAvailable(encoding))
            return kit::decodeBytes(bytes, encoding);
    }
    if (const auto declared = QStringConverter::encodingForHtml(bytes)) {
        QStringDecoder decoder(*declared);
        return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

} // namespace

PFQuickStartController::PFQuickStartController(QObject *parent) : PFQuickStartController(Environment(), parent) {}

// Members are filled one by one, so a caller can replace one source and keep the real others. The
// default functions run at each use, not here, so a page load sees the resources and availability
// of that moment.
PFQuickStartController::PFQuickStartController(Environment environment, QObject *parent)
    : QObject(parent), mEnv(std::move(environment))
{
    if (!mEnv.liveResources)
        mEnv.liveResources = [] { return PFLiveResources::sharedInstance().resources(); };
    if (!mEnv.internetIsAvailable)
        mEnv.internetIsAvailable = [] { return PFInternetAvailabilityMonitor::sharedInstance().internetIsAvailable(); };
    if (!mEnv.preferredLanguages)
        mEnv.preferredLanguages = [] {
            // The C locale names no language: the user has none preferred.
            QStringList languages = QLocale().uiLanguages();
            languages.removeIf(
                [](const QString &name) { return name == QLatin1String("C") || name == QLatin1String("POSIX"); });
            return languages;
        };
    if (!mEnv.openExternally)
        mEnv.openExternally = [](const QUrl &url) { return MarlquistURLExtensions::systemOpenExternally(url); };
    if (mEnv.localPagePattern.isEmpty())
        mEnv.localPagePattern = QStringLiteral(":/quickstart%1.html");
    buildWindow();
}

PFQuickStartController::~PFQuickStartController()
{
    cancelFetch();
}

void PFQuickStartController::buildWindow()
{
    kit::ensureResources();
    mWindow = std::make_unique<QWidget>();
    QWidget *window = mWindow.get();
    window->setObjectName(QStringLiteral("quickStartWindow"));
    window->setWindowTitle(localized("QuickStartTitle"));
    window->resize(620, 640);

    auto *layout = new QVBoxLayout(window);
    mSectionsControl = new QTabBar(window);
    mSectionsControl->setObjectName(QStringLiteral("sectionsControl"));
    mSectionsControl->setExpanding(false);
    mSectionsControl->setDrawBase(false);
    for (int page = 1; page <= kPageCount; ++page)
        mSectionsControl->addTab(localized(QStringLiteral("QuickStartPage%1").arg(page).toLatin1().constData()));
    layout->addWidget(mSectionsControl, 0, Qt::AlignHCenter);

    auto *view = new PFQuickStartView(window);
    mWebView = view;
    mWebView->setObjectName(QStringLiteral("quickStartView"));
    mWebView->setOpenLinks(false);
    mWebView->setOpenExternalLinks(false);
    mWebView->setContextMenuPolicy(Qt::NoContextMenu);
    connect(mWebView, &QTextBrowser::anchorClicked, this, &PFQuickStartController::linkClicked);
    layout->addWidget(mWebView, 1);

    mShowAtLaunchButton = new QCheckBox(localized("QuickStartShowAtLaunch"), window);
    mShowAtLaunchButton->setObjectName(QStringLiteral("showAtLaunchButton"));
    layout->addWidget(mShowAtLaunchButton);

    // With tabBarClicked instead of currentChanged, a click on the current tab loads its page
    // again and setting the index from code loads nothing. The index is -1 for a click beside the
    // tabs. It is made current first because sectionsControlClicked() reads the page from the tab
    // bar.
    connect(mSectionsControl, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0) {
            mSectionsControl->setCurrentIndex(index);
            sectionsControlClicked();
        }
    });
    // The clicked signal comes from the user, not from setChecked(), so awakeFromNib() does not
    // write the preference back.
    connect(mShowAtLaunchButton, &QCheckBox::clicked, this, [this] { showAtLaunchClicked(); });
}

void PFQuickStartController::awakeFromNib()
{
    kit::UserDefaults &defaults = kit::UserDefaults::standardUserDefaults();
    // The stored key means "suppress", so the box is checked when the key is absent; its value
    // does not matter.
    mShowAtLaunchButton->setChecked(!defaults.contains(PFSuppressQuickStartAtLaunch));
    placeWindowOnce();
    mSectionsControl->setCurrentIndex(0);
    showPageNumber(mSectionsControl->currentIndex() + 1);
}

void PFQuickStartController::placeWindowOnce()
{
    kit::UserDefaults &defaults = kit::UserDefaults::standardUserDefaults();
    if (defaults.contains(PFHavePlacedQuickStart))
        return;
    defaults.setObject(true, PFHavePlacedQuickStart);
    defaults.synchronize();
    QScreen *screen = mWindow->screen() ? mWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // 10 points from the right edge, 620 wide, 60 from the top and the
    // bottom of the screen.
    const QRect frame = screen->geometry();
    // On a 1920 by 1080 screen at the origin this gives x 1290, y 60, width 620 and height 960. On
    // screens lower than 320 the minimum height of 200 wins over the bottom margin.
    mWindow->setGeometry(frame.x() + frame.width() - 630, frame.y() + 60, 620, std::max(200, frame.height() - 120));
}

void PFQuickStartController::reveal(QObject *sender)
{
    Q_UNUSED(sender);
    mWindow->show();
    mWindow->raise();
    mWindow->activateWindow();
}

// Page 2 gives "quickstartURL_de2" for a list starting with "de" and "quickstartURL2" for an empty
// list or an empty first entry. Later languages are not tried.
QString PFQuickStartController::remoteResourceName(int pageNumber, const QStringList &languages)
{
    if (languages.isEmpty() || languages.first().isEmpty())
        return QStringLiteral("quickstartURL%1").arg(pageNumber);
    return QStringLiteral("quickstartURL_%1%2").arg(languages.first()).arg(pageNumber);
}

// A missing name, a value that is not a string, blank text and a malformed or non-web address all
// give an empty URL, which showPageNumber() takes as having no remote page.
QUrl PFQuickStartController::remoteURLForPage(int pageNumber) const
{
    const QVariant value = mEnv.liveResources().value(remoteResourceName(pageNumber, mEnv.preferredLanguages()));
    if (value.typeId() != QMetaType::QString || value.toString().trimmed().isEmpty())
        return {};
    const QUrl url(value.toString().trimmed(), QUrl::StrictMode);
    if (!isWebURL(url)) {
        qInfo().noquote() << "The quick-start address for page" << pageNumber << "is not http or https; not used.";
        return {};
    }
    return url;
}

QString PFQuickStartController::localPagePath(int pageNumber) const
{
    return mEnv.localPagePattern.arg(pageNumber);
}

// Availability only settles the order: offline, the local page goes first, and the address is
// still tried if there is none. Unless a fetch is cancelled, each path ends in one pageShown().
void PFQuickStartController::showPageNumber(int pageNumber)
{
    cancelFetch();
    const QUrl remote = remoteURLForPage(pageNumber);
    if (!remote.isEmpty() && mEnv.internetIsAvailable()) {
        fetchRemotePage(remote, pageNumber);
        return;
    }
    if (showLocalPage(pageNumber))
        return;
    if (!remote.isEmpty()) {
        fetchRemotePage(remote, pageNumber);
        return;
    }
    showFallback(pageNumber);
}

bool PFQuickStartController::showLocalPage(int pageNumber)
{
    const QString path = localPagePath(pageNumber);
    if (!QFile::exists(path))
        return false;
    // QFile takes ":/quickstart1.html" where the browser needs "qrc:/quickstart1.html"; a pattern
    // without the leading colon is a path in the file system.
    const QUrl url = path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path) : QUrl::fromLocalFile(path);
    static_cast<PFQuickStartView *>(mWebView)->remotePage = false;
    mWebView->setSource(url, QTextDocument::HtmlResource);
    mShownSource = Source::Local;
    mShownURL = url;
    emit pageShown();
    return true;
}

void PFQuickStartController::showFallback(int pageNumber)
{
    static_cast<PFQuickStartView *>(mWebView)->remotePage = false;
    mWebView->setHtml(localized("QuickStartFallback").arg(pageNumber).toHtmlEscaped());
    mShownSource = Source::Fallback;
    mShownURL = QUrl();
    emit pageShown();
}

QNetworkAccessManager *PFQuickStartController::network()
{
    if (mEnv.network)
        return mEnv.network;
    if (!mOwnNetwork)
        mOwnNetwork = new QNetworkAccessManager(this);
    return mOwnNetwork;
}

void PFQuickStartController::fetchRemotePage(const QUrl &url, int pageNumber)
{
    QNetworkRequest request(url);
    // This timeout restarts whenever data moves, so a slow trickle could outlast it; the
    // single-shot timer below bounds the total. That timer has the reply as its context and lapses
    // when the reply is deleted.
    request.setTransferTimeout(kFetchTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setHeader(QNetworkRequest::UserAgentHeader, PFPreferences::userAgentString());
    QNetworkReply *reply = network()->get(request);
    mReply = reply;
    // Whatever happens, the whole fetch ends within the limit.
    QTimer::singleShot(kFetchTimeoutMs, reply, [reply] { reply->abort(); });
    // The mark is set before abort(), which can emit finished straight away, and remoteFinished()
    // reads it. Exactly 2097152 bytes pass; one more stops the fetch.
    const auto tooLarge = [reply](qint64 received) {
        if (received > kMaxPageBytes) {
            reply->setProperty("pfTooLarge", true);
            reply->abort();
        }
    };
    // A declared length stops an oversized page early; the progress check below covers answers
    // whose length is absent or understated.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            tooLarge(length.toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [tooLarge](qint64 received, qint64) { tooLarge(received); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, pageNumber] { remoteFinished(reply, pageNumber); });
}

void PFQuickStartController::remoteFinished(QNetworkReply *reply, int pageNumber)
{
    reply->deleteLater();
    if (reply != mReply)
        return;
    // Cleared before anything is shown, so isFetching() is already false for listeners of
    // pageShown().
    mReply = nullptr;
    // Without an HTTP status the attribute converts to 0, which the range check below counts as a
    // failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool tooLarge = reply->property("pfTooLarge").toBool();
    const QByteArray bytes = tooLarge ? QByteArray() : reply->readAll();
    if (reply->error() != QNetworkReply::NoError || tooLarge || status < 200 || status > 299
        || bytes.size() > kMaxPageBytes) {
        qInfo().noquote() << "The quick-start page" << reply->url().toString() << "could not be fetched:"
                          << (tooLarge ? QStringLiteral("larger than 2 MB") : reply->errorString());
        if (!showLocalPage(pageNumber))
            showFallback(pageNumber);
        return;
    }
    auto *view = static_cast<PFQuickStartView *>(mWebView);
    view->remotePage = true;
    view->setHtml(decodePage(bytes, reply->header(QNetworkRequest::ContentTypeHeader).toString()));
    mShownSource = Source::Remote;
    // The address after redirects, so that relative links resolve against the page actually
    // fetched.
    mShownURL = reply->url();
    emit pageShown();
}

// The order matters: forget the reply, disconnect, then abort. abort() emits finished, which would
// otherwise run remoteFinished() for a page no longer wanted, or during destruction.
void PFQuickStartController::cancelFetch()
{
    if (QNetworkReply *reply = mReply.data()) {
        mReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void PFQuickStartController::sectionsControlClicked()
{
    showPageNumber(mSectionsControl->currentIndex() + 1);
}

void PFQuickStartController::showAtLaunchClicked()
{
    kit::UserDefaults &defaults = kit::UserDefaults::standardUserDefaults();
    if (mShowAtLaunchButton->isChecked())
        defaults.removeObjectForKey(PFSuppressQuickStartAtLaunch);
    else
        defaults.setObject(true, PFSuppressQuickStartAtLaunch);
    defaults.synchronize();
}

void PFQuickStartController::linkClicked(const QUrl &link)
{
    // setHtml() does not tell the browser the page's web address, so a remote page resolves its
    // links against mShownURL. On qrc:/quickstart1.html the link "more.html" becomes
    // qrc:/more.html.
    const QUrl base = mShownSource == Source::Remote ? mShownURL : mWebView->source();
    const QUrl url = link.isRelative() ? base.resolved(link) : link;
    const QString scheme = url.scheme().toLower();
    // Only our own pages may lead to resources or files inside this window. From a web page such a
    // link fails both tests and does nothing, like a scheme not listed below.
    if (mShownSource != Source::Remote && (scheme == QLatin1String("qrc") || scheme == QLatin1String("file"))) {
        // Another of our own pages.
        static_cast<PFQuickStartView *>(mWebView)->remotePage = false;
        mWebView->setSource(url, QTextDocument::HtmlResource);
        return;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        mEnv.openExternally(url);
}

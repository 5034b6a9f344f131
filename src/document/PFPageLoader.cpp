/*
 * Loads a page and what it names into one Result: the page first, then its sub-resources, several
 * at a time, and the style sheets that those import. start() resets the state and defers the main
 * fetch; mainArrived() and subresourceArrived() store bytes and queue further URLs,
 * startMoreFetches() takes them from mPending, and finishIfDone() ends the load once nothing is
 * pending or in flight. All of them share one byte budget and one limit on resources. A failed
 * page fails the load, while a failed sub-resource is left out.
 */
#include "document/PFPageLoader.h"

#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/HTMLElementInfo.h"
#include "dom/html/HTMLParser.h"
#include "dom/html/nodes/HTMLElementNode.h"
#include "page/capture/MQHTTPObject.h"
#include "util/PFPreferences.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace {

const QString kContentType = QStringLiteral("Content-Type");

bool isNetworkScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The header fields of a reply, by their names as sent (a repeated field
// keeps its values joined by ", ").
QVariantMap headerFieldsOfReply(QNetworkReply *reply)
{
    QVariantMap fields;
    for (const QNetworkReply::RawHeaderPair &pair : reply->rawHeaderPairs())
        fields.insert(QString::fromLatin1(pair.first), QString::fromLatin1(pair.second));
    return fields;
}

} // namespace

PFPageLoader::PFPageLoader(QNetworkAccessManager *network, QObject *parent) : QObject(parent), mNetwork(network) {}

PFPageLoader::~PFPageLoader()
{
    mFinishing = true;
    dropFetches();
}

// Forgets what is queued or in flight without reporting it. The table is emptied and each reply
// disconnected before abort(), because abort() emits finished() and would otherwise run
// networkFinished() in the middle of the clearing.
void PFPageLoader::dropFetches()
{
    mPending.clear();
    const auto fetches = mFetches;
    mFetches.clear();
    for (const Fetch &fetch : fetches) {
        if (fetch.reply) {
            fetch.reply->disconnect(this);
            fetch.reply->abort();
            fetch.reply->deleteLater();
        }
        delete fetch.timer;
    }
}

bool PFPageLoader::isLoadableURLString(const QString &urlString)
{
    const QUrl url(urlString.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (isNetworkScheme(scheme))
        return !url.host().isEmpty();
    return scheme == QLatin1String("file") && !url.path().isEmpty();
}

QStringList PFPageLoader::subresourceURLStrings(const QString &pageURL, const QByteArray &bytes,
                                                const QVariantMap &headerFields)
{
    return subresourceURLStringsOfPage(pageURL, bytes, headerFields, nullptr);
}

// Lists the URLs in document order, then the frames, without the page's own address. The order
// matters: earlier URLs are fetched first and so have the better claim on the limits. parsedPage,
// if not null, receives the page even when it turns out not to be HTML, but is left untouched when
// the bytes are empty.
QStringList PFPageLoader::subresourceURLStringsOfPage(const QString &pageURL, const QByteArray &bytes,
                                                      const QVariantMap &headerFields,
                                                      std::shared_ptr<MQHTMLObject> *parsedPage)
{
    // A page of its own that reads the bytes: its parse tree and its
    // frameset give what it names, completed against its base URL.
    auto page = MQHTMLObject::initWithURLString(pageURL);
    if (!page || bytes.isEmpty())
        return {};
    if (parsedPage)
        *parsedPage = page;
    const QString own = page->URLString();
    page->setChildDataFromResources({{own, std::make_shared<const QByteArray>(bytes)}}, {{own, headerFields}}, {});
    if (page->isHTML() == EIsHTML::No)
        return {};
    QStringList urls;
    QSet<QString> seen{own};
    // Duplicates are judged after completion, because a page may name one address both relatively
    // and in full.
    auto add = [&](const QString &value) {
        if (value.trimmed().isEmpty())
            return;
        const QString complete = page->completeURL(value.trimmed());
        if (complete.isEmpty() || seen.contains(complete))
            return;
        seen.insert(complete);
        urls.append(complete);
    };
    if (HTMLParser *parser = page->htmlParser()) {
        HTMLDocumentTree *tree = parser->documentTree();
        for (MQTreeNode *node = tree->firstChild(); node; node = node->nextDepthFirstNodeWithRoot(tree)) {
            auto *html = static_cast<HTMLTreeNode *>(node);
            if (html->entityKind() != EHTMLEntity_StartTag)
                continue;
            auto *element = static_cast<HTMLElementNode *>(html);
            switch (html->elementKind()) {
            case EHTMLElement_LINK: {
                const QStringList rel =
                    element->attributeForKey(u"rel").toLower().split(u' ', Qt::SkipEmptyParts);
                // rel is a list of words: "alternate stylesheet" splits in two and matches, while
                // "icon" does not.
                if (rel.contains(QLatin1String("stylesheet")))
                    add(element->URLStringAttributeForKey(u"href"));
                break;
            }
            case EHTMLElement_IMG:
            case EHTMLElement_EMBED:
            case EHTMLElement_FRAME:
            case EHTMLElement_IFRAME:
                add(element->URLStringAttributeForKey(u"src"));
                break;
            case EHTMLElement_INPUT:
                if (element->attributeForKey(u"type").compare(QLatin1String("image"), Qt::CaseInsensitive) == 0)
                    add(element->URLStringAttributeForKey(u"src"));
                break;
            case EHTMLElement_BODY:
            case EHTMLElement_TABLE:
            case EHTMLElement_TR:
            case EHTMLElement_TD:
            case EHTMLElement_TH:
                add(element->URLStringAttributeForKey(u"background"));
                break;
            default:
                break;
            }
        }
    }
    // Frame addresses that the loop has already listed are dropped by add().
    for (const QString &frame : page->frameURLStrings())
        add(frame);
    return urls;
}

void PFPageLoader::start(const QString &urlString)
{
    dropFetches();
    mResult = Result();
    mResult.requestedURL = urlString;
    mPending.clear();
    mQueued.clear();
    mBytes = 0;
    mRunning = true;
    mFinishing = false;
    // The number lets a deferred call recognise that it is out of date: after two start() calls in
    // a row, only the second one's lambda finds its own number and fetches. cancel() raises it for
    // the same reason.
    const quint64 generation = ++mGeneration;
    // The load goes on from the next pass of the event loop, so finished()
    // never comes from inside start().
    QTimer::singleShot(0, this, [this, generation, urlString] {
        if (generation != mGeneration || !mRunning)
            return;
        if (!isLoadableURLString(urlString)) {
            finish(QStringLiteral("\"%1\" is not an http, https or file address").arg(urlString));
            return;
        }
        const QUrl url(urlString.trimmed(), QUrl::StrictMode);
        // Decides for the whole load whether sub-resources may be read from disk;
        // queueSubresource() tests it.
        mMainIsFile = url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
        fetch(url.toString(QUrl::FullyEncoded), true);
    });
}

// Once the page itself has arrived, this ends the load with an empty error and keeps what has come
// so far; before that, the load fails as "cancelled". finished() is emitted from inside this call.
void PFPageLoader::cancel()
{
    if (!mRunning)
        return;
    ++mGeneration;
    dropFetches();
    finish(mResult.finalURL.isEmpty() ? QStringLiteral("cancelled") : QString());
}

// Ends the fetches in flight as if their timers had run out. It works from a copy of the keys,
// since each abort() leads to networkFinished(), which removes the reply from mFetches and may
// start new fetches.
void PFPageLoader::expireTimeouts()
{
    const auto replies = mFetches.keys();
    for (QNetworkReply *reply : replies)
        timedOut(reply);
}

void PFPageLoader::fetch(const QString &urlString, bool isMain)
{
    const QUrl url(urlString);
    if (url.isLocalFile())
        fetchFile(urlString, isMain);
    else
        fetchNetwork(urlString, isMain);
}

// Books bytes against the budget of the whole load, or refuses them and leaves mBytes as it was.
// With 10 bytes left, 10 are taken and 11 refused.
bool PFPageLoader::takeBytes(qint64 count)
{
    if (count < 0 || mBytes + count > kMaxTotalBytes)
        return false;
    mBytes += count;
    return true;
}

void PFPageLoader::fetchFile(const QString &urlString, bool isMain)
{
    const QString path = QUrl(urlString).toLocalFile();
    const QFileInfo info(path);
    QFile file(path);
    QString error;
    QByteArray bytes;
    // The read asks for one byte more than the budget allows, so that a file that grew after its
    // size was checked still fails in takeBytes(): with 10 bytes left it can return 11, which are
    // refused.
    if (info.isDir())
        error = QStringLiteral("\"%1\" is a folder").arg(path);
    else if (!file.open(QIODevice::ReadOnly))
        error = QStringLiteral("\"%1\" cannot be opened: %2").arg(path, file.errorString());
    else if (file.size() > kMaxTotalBytes - mBytes)
        error = QStringLiteral("\"%1\" is too large").arg(path);
    else
        bytes = file.read(kMaxTotalBytes - mBytes + 1);
    if (error.isEmpty() && !takeBytes(bytes.size()))
        error = QStringLiteral("\"%1\" is too large").arg(path);
    // A sub-resource that cannot be read is skipped. Nothing has to be started or finished here,
    // because such a fetch is made only from the loop in startMoreFetches(), which goes on with
    // the next URL.
    if (!error.isEmpty()) {
        if (isMain)
            finish(error);
        return;
    }
    // A file comes without header fields, so they are made from its name and content.
    // subresourceArrived() can then recognise a style sheet by its type, as it does for a network
    // reply.
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(path, bytes);
    QVariantMap fields{{kContentType, type.name()}, {QStringLiteral("Content-Length"), QString::number(bytes.size())}};
    if (isMain)
        mainArrived(urlString, bytes, fields);
    else
        subresourceArrived(urlString, bytes, fields);
}

void PFPageLoader::fetchNetwork(const QString &urlString, bool isMain)
{
    QNetworkRequest request{QUrl(urlString)};
    request.setHeader(QNetworkRequest::UserAgentHeader, PFPreferences::userAgentString());
    // Redirections stay on http and https and never go from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    QNetworkReply *reply = mNetwork->get(request);
    Fetch fetch;
    fetch.url = urlString;
    fetch.reply = reply;
    fetch.timer = new QTimer(this);
    fetch.timer->setSingleShot(true);
    connect(fetch.timer, &QTimer::timeout, this, [this, reply] { timedOut(reply); });
    // Runs from the request to the reply's finished() and is not restarted by progress, so it
    // limits the whole transfer.
    fetch.timer->start(mTimeoutMs);
    mFetches.insert(reply, fetch);
    connect(reply, &QNetworkReply::finished, this, [this, reply, isMain] { networkFinished(reply, isMain); });
    // mBytes counts only what has arrived completely, so this is an early test; takeBytes()
    // decides at the end, when parallel fetches may have used up more. total is -1 while the size
    // is unknown and then never trips the test.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        // Stops a resource as soon as it cannot fit what is left of the budget.
        if (received > kMaxTotalBytes - mBytes || total > kMaxTotalBytes - mBytes) {
            reply->setProperty("pfTooLarge", true);
            reply->abort();
        }
    });
}

void PFPageLoader::timedOut(QNetworkReply *reply)
{
    if (!mFetches.contains(reply) || !reply)
        return;
    // Marked before abort(), which emits finished(): networkFinished() reads the mark to tell a
    // timeout from other errors.
    reply->setProperty("pfTimedOut", true);
    reply->abort();
}

// Replies end here whether complete, failed or aborted by a timeout or the budget. The reply
// leaves mFetches first, so that startMoreFetches() sees the free place and finishIfDone() the
// true number in flight.
void PFPageLoader::networkFinished(QNetworkReply *reply, bool isMain)
{
    const Fetch fetch = mFetches.take(reply);
    delete fetch.timer;
    reply->deleteLater();
    if (mFinishing)
        return;
    QString error;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The loader's own marks are asked first, because abort() sets an error on the reply too.
    // Without an HTTP answer the status is 0, so a refused connection is reported by its
    // errorString(). A 404 is an error only for the page itself; for a sub-resource it is handled
    // further down.
    if (reply->property("pfTimedOut").toBool())
        error = QStringLiteral("%1 did not answer within %2 seconds").arg(fetch.url).arg(mTimeoutMs / 1000.0);
    else if (reply->property("pfTooLarge").toBool())
        error = QStringLiteral("%1 is larger than %2 MB").arg(fetch.url).arg(kMaxTotalBytes >> 20);
    else if (reply->error() != QNetworkReply::NoError && status < 400)
        error = QStringLiteral("%1 could not be loaded: %2").arg(fetch.url, reply->errorString());
    else if (status >= 400 && isMain)
        error = QStringLiteral("%1 could not be loaded: the server answered %2").arg(fetch.url).arg(status);
    QByteArray bytes;
    if (error.isEmpty()) {
        bytes = reply->readAll();
        if (!takeBytes(bytes.size()))
            error = QStringLiteral("%1 is larger than %2 MB").arg(fetch.url).arg(kMaxTotalBytes >> 20);
    }
    if (!error.isEmpty()) {
        if (isMain) {
            finish(error);
            return;
        }
        qInfo("%s", qPrintable(error));
        startMoreFetches();
        finishIfDone();
        return;
    }
    if (status >= 400) {
        // A sub-resource the server does not have: its error page is no
        // style sheet or image.
        startMoreFetches();
        finishIfDone();
        return;
    }
    // This is the address after redirections. The page is stored under it, as its relative links
    // are completed against it; a sub-resource stays under the address it was asked for by, with
    // the redirection recorded beside it.
    const QString finalURL = reply->url().toString(QUrl::FullyEncoded);
    if (finalURL != fetch.url)
        mResult.redirections.insert(fetch.url, finalURL);
    const QVariantMap fields = headerFieldsOfReply(reply);
    if (isMain)
        mainArrived(finalURL, bytes, fields);
    else
        subresourceArrived(fetch.url, bytes, fields);
}

void PFPageLoader::mainArrived(const QString &finalURL, const QByteArray &bytes, const QVariantMap &fields)
{
    mResult.finalURL = finalURL;
    mResult.resources.insert(finalURL, std::make_shared<const QByteArray>(bytes));
    mResult.headers.insert(finalURL, fields);
    // The page's own list leaves this address out, but a style sheet could still name it and have
    // the page fetched again.
    mQueued.insert(finalURL);
    for (const QString &url : subresourceURLStringsOfPage(finalURL, bytes, fields, &mResult.parsedPage))
        queueSubresource(url);
    startMoreFetches();
    finishIfDone();
}

// Accepts a URL once per load. mQueued also keeps those that have arrived or failed, so sheets
// that import each other come to an end: when b.css names a.css again, it is already there. The 1
// stands for the URL being added, so the total may reach kMaxResources but not pass it. A page
// from a file may name both files and network addresses.
void PFPageLoader::queueSubresource(const QString &url)
{
    if (mQueued.contains(url) || 1 + mResult.resources.size() + mPending.size() + mFetches.size() > kMaxResources)
        return;
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    // A page from the network reads nothing from this computer.
    if (isNetworkScheme(scheme) ? !parsed.host().isEmpty() : (mMainIsFile && parsed.isLocalFile())) {
        mQueued.insert(url);
        mPending.append(url);
    }
}

QStringList PFPageLoader::importedStyleSheetURLStrings(const QString &sheetURL, const QByteArray &bytes)
{
    // A sheet's @import rules, as the page's CSS reader will ask for them;
    // the rest of the sheet is not read here.
    static const QRegularExpression import(
        QStringLiteral("@import\\s+(?:url\\(\\s*)?[\"']?([^\"')\\s;]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QUrl base(sheetURL);
    QStringList urls;
    const QString text = QString::fromUtf8(bytes);
    for (auto it = import.globalMatch(text); it.hasNext();) {
        const QUrl resolved = base.resolved(QUrl(it.next().captured(1)));
        if (resolved.isValid() && !urls.contains(resolved.toString(QUrl::FullyEncoded)))
            urls.append(resolved.toString(QUrl::FullyEncoded));
    }
    return urls;
}

void PFPageLoader::subresourceArrived(const QString &urlString, const QByteArray &bytes, const QVariantMap &fields)
{
    mResult.resources.insert(urlString, std::make_shared<const QByteArray>(bytes));
    mResult.headers.insert(urlString, fields);
    // A style sheet brings the sheets it imports (and they theirs), within
    // the same limits: without them the page would render unstyled.
    QString type;
    // Header names keep the spelling the server sent, so a plain lookup would miss "content-type".
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        if (it.key().compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
            type = it.value().toString();
    }
    // Either sign is enough: a type such as "text/css; charset=utf-8", or the path's ending.
    // path() leaves out the query, so "main.css?v=2" counts as well.
    if (type.contains(QLatin1String("css"), Qt::CaseInsensitive)
        || QUrl(urlString).path().endsWith(QLatin1String(".css"), Qt::CaseInsensitive)) {
        for (const QString &url : importedStyleSheetURLStrings(urlString, bytes))
            queueSubresource(url);
    }
    startMoreFetches();
    finishIfDone();
}

// Fills the free places up to kParallelFetches. While the loop runs, a file read calls
// subresourceArrived(), which queues its imports and calls back here; mStarting makes that call
// return, and the outer loop picks up the new URLs. Callers follow with finishIfDone(), since the
// loop may leave nothing to wait for.
void PFPageLoader::startMoreFetches()
{
    // File reads finish at once and come back here: the outer loop takes
    // them one after another instead of nesting a call for each.
    if (mStarting)
        return;
    mStarting = true;
    while (mRunning && !mFinishing && !mPending.isEmpty() && mFetches.size() < kParallelFetches) {
        const QString url = mPending.takeFirst();
        fetch(url, false);
    }
    mStarting = false;
}

// The mStarting test keeps a file read inside the loop from ending the load: mPending may be empty
// at that moment while the loop has not returned yet. The call made after the outer loop then
// decides.
void PFPageLoader::finishIfDone()
{
    if (!mStarting && mRunning && !mFinishing && mPending.isEmpty() && mFetches.isEmpty())
        finish(QString());
}

// Ends the load once; later calls return until start() clears mFinishing. With an error the
// collected data is dropped, so a failed load never carries a partial page, while requestedURL and
// the error remain. The state is settled before finished() is emitted, so a receiver may call
// start() again from its slot.
void PFPageLoader::finish(const QString &error)
{
    if (!mRunning || mFinishing)
        return;
    mFinishing = true;
    mRunning = false;
    mResult.error = error;
    if (!error.isEmpty()) {
        mResult.resources.clear();
        mResult.headers.clear();
        mResult.redirections.clear();
        mResult.parsedPage.reset();
    }
    emit finished();
}

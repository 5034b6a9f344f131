#include "document/PFBrowserStandIn.h"

#include "document/PFDocument.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "document/PFFileEntryReader.h"
#include "document/PFPageLoader.h"
#include "kit/strings/LocalizedStrings.h"
#include "page/capture/MQHTMLObject.h"
#include "page/capture/MQHTTPObject.h"
#include "page/capture/PFSharedDataController.h"
#include "util/MQUtility.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QUrl>

namespace {

// The loaded page as an entry takes it over: its address, title and
// capture date, and the page model the stand-in filled.
class PFStandInPage : public PFBrowserPageInterface
{
public:
    // The title the page gives, or (when null) the one it reads.
    PFStandInPage(std::shared_ptr<MQHTMLObject> page, const QString &title) : mPage(std::move(page))
    {
        mTitle = (title.isNull() ? mPage->title() : title).simplified();
        if (mTitle.isEmpty())
            mTitle = kit::localizedString(QStringLiteral("TitleUnknownUntitled"));
    }

    QUrl URL() const override { return QUrl(mPage->URLString()); }
    QString title() const override { return mTitle; }
    QDateTime objectCreationDate() const override { return mPage->creationDate(); }
    std::shared_ptr<MQHTMLObject> HTMLCreateIfNecessary() override { return mPage; }

private:
    std::shared_ptr<MQHTMLObject> mPage;
    QString mTitle;
};

} // namespace

PFBrowserStandIn::PFBrowserStandIn(PFDocument *document)
    : mDocument(document), mNetwork(new QNetworkAccessManager(this)), mLoader(new PFPageLoader(mNetwork, this))
{
    connect(mLoader, &PFPageLoader::finished, this, &PFBrowserStandIn::loaderFinished);
}

PFBrowserStandIn::~PFBrowserStandIn() = default;

void PFBrowserStandIn::addURLForLoading(const QString &url, PFEntry *notify)
{
    if (url.trimmed().isEmpty() || !mDocument)
        return;
    if (!notify) {
        // No history to show it in: a file the document reads itself (text,
        // RTF, an image) becomes a file entry, anything else a page entry,
        // which asks for its load in turn.
        if (addFileEntryForURL(url))
            return;
        mDocument->addURLsForExtraction({url});
        return;
    }
    if (!PFPageLoader::isLoadableURLString(url))
        return;
    Load load;
    load.url = url.trimmed();
    load.entry = mDocument->entryRef(notify);
    load.hasEntry = true;
    if (load.entry.expired())
        return;
    mQueue.append(load);
    startNext();
}

bool PFBrowserStandIn::addFileEntryForURL(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.isLocalFile())
        return false;
    const QString path = parsed.toLocalFile();
    if (MQUtility::typeIsHTML(path) || !PFFileEntryReader::isAcceptedKind(PFFileEntryReader::kindOfFile(path)))
        return false;
    if (PFEntryRef entry = mDocument->createEntryFromFilePath(path)) {
        mDocument->insertEntry(entry, nullptr);
        mDocument->performEntryMaintenance();
        return true;
    }
    // A word-processor document, or a file that does not read as its kind.
    const QString message = kit::localizedString(QStringLiteral("FileEntryUnreadableMessage"))
                                .arg(QFileInfo(path).fileName());
    qWarning("%s", qPrintable(message));
    auto *box = new QMessageBox(QMessageBox::Warning, QString(),
                                kit::localizedString(QStringLiteral("FileEntryUnreadableTitle")), QMessageBox::Ok,
                                mDocument->theWindow());
    box->setObjectName(QStringLiteral("fileEntryUnreadable"));
    box->setInformativeText(message);
    box->setWindowModality(mDocument->theWindow() ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return true;
}

void PFBrowserStandIn::doBrowseURLString(const QString &url)
{
    addURLForLoading(url, nullptr);
}

void PFBrowserStandIn::goToURLOnlyCaptureNewIfNecessary(const QUrl &url)
{
    if (url.isValid())
        addURLForLoading(url.toString(QUrl::FullyEncoded), nullptr);
}

void PFBrowserStandIn::backgroundCaptureURLStringArray(const QStringList &urls, PFEntry *notify)
{
    Q_UNUSED(notify);
    for (const QString &url : urls) {
        QString address = url.section(u'#', 0, 0).trimmed();
        if (!address.isEmpty() && !address.contains(u':'))
            address.prepend(QStringLiteral("http://"));
        addURLForLoading(address, nullptr);
    }
}

void PFBrowserStandIn::stopLoadingURL(const QString &url)
{
    mQueue.removeIf([&url](const Load &load) { return load.url == url; });
    if (mCurrent && mCurrent->url == url) {
        mCurrent.reset();
        mLoader->cancel();
    }
}

void PFBrowserStandIn::stopLoading()
{
    mQueue.clear();
    if (mCurrent) {
        mCurrent.reset();
        mLoader->cancel();
    }
}

void PFBrowserStandIn::detach()
{
    stopLoading();
    mDocument = nullptr;
}

QVariantMap PFBrowserStandIn::browserStateUsingIndicator(QProgressBar *indicator)
{
    Q_UNUSED(indicator);
    return mBrowserState;
}

void PFBrowserStandIn::setBrowserState(const QVariantMap &state, QProgressBar *indicator)
{
    Q_UNUSED(indicator);
    mBrowserState = state;
}

int PFBrowserStandIn::numberOfPagesCurrentlyBeingCaptured() const
{
    return int(mQueue.size()) + (mCurrent ? 1 : 0);
}

bool PFBrowserStandIn::canStopLoading() const
{
    return numberOfPagesCurrentlyBeingCaptured() > 0;
}

QString PFBrowserStandIn::currentURLString() const
{
    return mCurrent ? mCurrent->url : QString();
}

QStringList PFBrowserStandIn::queuedURLStrings() const
{
    QStringList urls;
    for (const Load &load : mQueue)
        urls.append(load.url);
    return urls;
}

void PFBrowserStandIn::startNext()
{
    if (mCurrent || mLoader->isRunning())
        return;
    if (mQueue.isEmpty()) {
        emit becameIdle();
        return;
    }
    mCurrent = std::make_unique<Load>(mQueue.takeFirst());
    mLoader->start(mCurrent->url);
}

void PFBrowserStandIn::loaderFinished()
{
    // A stopped load ends here too, with nobody left to give it to.
    if (mCurrent) {
        const Load load = *std::exchange(mCurrent, nullptr);
        deliver(load);
        emit pageLoadFinished(load.url, mLoader->result().error);
    }
    // The next load starts from the event loop: the loader is still inside
    // its own finish.
    QMetaObject::invokeMethod(this, &PFBrowserStandIn::startNext, Qt::QueuedConnection);
}

void PFBrowserStandIn::deliver(const Load &load)
{
    const PFEntryRef entry = load.entry.lock();
    if (!mDocument || !entry || entry->parentDocument() != mDocument)
        return;
    const PFPageLoader::Result &result = mLoader->result();
    if (!result.error.isEmpty()) {
        qInfo("%s", qPrintable(result.error));
        if (const auto &html = entry->HTMLObject(); html && html->HTTPObject()) {
            html->HTTPObject()->setError(result.error);
            html->HTTPObject()->addStatus(MQHTTPObject::MQHTTPStatusError);
        }
        entry->setName(kit::localizedString(QStringLiteral("PFEntryLoadFailed")).arg(result.error));
        return;
    }
    // A page of its own for every load, so a reloaded entry reports its
    // loaded status afresh, watched by the document like every page it made.
    std::shared_ptr<MQHTMLObject> page = MQHTMLObject::initWithURLString(result.finalURL);
    if (!page)
        return;
    mDocument->observeHTMLObject(page);
    // The loader parsed the page's bytes to find what they name: that parse
    // serves the page (it looks for a frameset as its bytes come) and then
    // its render, which takes it over (PFRenderQueue). The title is read
    // first, from the loader's page.
    QString title;
    if (result.parsedPage) {
        title = result.parsedPage->title();
        if (title.isNull())
            title = QStringLiteral("");
        page->adoptParseOf(*result.parsedPage);
    }
    MQHTMLObject::ResourceDictionary resources = result.resources;
    QVariantMap headers = result.headers;
    const QString own = page->URLString();
    if (own != result.finalURL) {
        resources.insert(own, resources.take(result.finalURL));
        headers.insert(own, headers.take(result.finalURL));
    }
    // The bytes go through the document's store, so that a saved document
    // holds them (its page records refer to the store's blocks) and the same
    // bytes are kept once.
    if (PFSharedDataController *store = mDocument->sharedDataController()) {
        for (auto it = resources.begin(); it != resources.end(); ++it)
            it.value() = store->shareData(it.value());
    }
    entry->setHTMLObject(page);
    // The sub-resources first and the page's own bytes last: the loaded
    // status that starts the render finds every sub-resource in place.
    MQHTMLObject::ResourceDictionary others = resources;
    others.remove(own);
    page->setChildDataFromResources(others, headers, result.redirections);
    page->setChildDataFromResources(resources, headers, result.redirections);
    entry->finishedPageLoad(std::make_shared<PFStandInPage>(page, title));
}

// The document's freshness checks: its timer (every 20 s, first at once,
// and again whenever the document becomes the current one) has the current
// document compare its file entries with their files and its browser check
// the captured pages that are due, while a background document checks only
// the pages set for automatic capture. The outcome of a page's check reaches
// the entries made from that very capture.

#include "document/PFDocument.h"

#include <QTimer>

#include "document/PFBrowserControllerInterface.h"
#include "document/PFEntry.h"
#include "document/PFLinksInspector.h"
#include "kit/notify/NotificationCenter.h"
#include "kit/url/Url.h"

void PFDocument::observeFreshnessNotifications()
{
    kit::NotificationCenter &center = kit::NotificationCenter::defaultCenter();
    center.removeObserver(this, PFObjectFreshnessChangedNotification);
    center.removeObserver(this, PFSuggestionsChangedNotification);
    // Any sender: pages of other documents' browsers match no entry here
    // unless this document holds the same capture.
    center.addObserver(this, PFObjectFreshnessChangedNotification, nullptr, [this](const kit::Notification &note) {
        pageFreshnessChanged(static_cast<const PFBrowserPageInterface *>(note.object), note.userInfo);
    });
    center.addObserver(this, PFSuggestionsChangedNotification, nullptr,
                       [this](const kit::Notification &) { suggestionsChanged(); });
}

void PFDocument::setIsCurrentDocument(bool current)
{
    const bool was = mIsCurrentDocument;
    mIsCurrentDocument = current;
    if (mIsClosed || current == was)
        return;
    if (current) {
        // The visible tab's controller takes over the shared panels.
        if (browserTabActive() && mBrowser)
            mBrowser->tabActivated();
        else
            tabActivated();
        // The timer fires now; its schedule goes on as before.
        if (_checkFreshnessTimer && _checkFreshnessTimer->isActive())
            checkFreshnessOfAllEntries(_checkFreshnessTimer);
        updateFontMenuItem();
    } else if (mBrowser) {
        mBrowser->cancelNonAutoCaptureChecks();
    }
}

void PFDocument::checkFreshnessOfAllEntries(QObject *sender)
{
    Q_UNUSED(sender);
    if (mIsClosed)
        return;
    if (!mIsCurrentDocument) {
        if (mBrowser)
            mBrowser->checkFreshnessOfAutoCapturePagesOnly(this);
        return;
    }
    // A file entry found changed (or no longer found) is not checked again:
    // reloading it makes a fresh entry.
    const QList<PFEntryRef> entries = mEntries;
    bool changed = false;
    for (const PFEntryRef &entry : entries) {
        if (entry->sourceType() != PFEntry::SourceFile || entry->freshness() != PFEntry::FreshnessUnchanged)
            continue;
        entry->doCheckFreshness();
        changed = changed || entry->freshness() != PFEntry::FreshnessUnchanged;
    }
    if (changed) {
        _cacheNumSelectedReloadableEntries = -1;
        forceValidateToolbar();
    }
    if (mBrowser)
        mBrowser->checkFreshnessOfAllOldPages(this);
}

void PFDocument::doCheckFreshnessOfSelectedEntries(QObject *sender)
{
    Q_UNUSED(sender);
    if (browserTabActive()) {
        if (mBrowser)
            mBrowser->doCheckFreshnessOfSelectedEntries(this);
        return;
    }
    qInfo("doCheckFreshnessOfSelectedEntries ignored in edit mode");
}

void PFDocument::pageFreshnessChanged(const PFBrowserPageInterface *page, const QVariantMap &userInfo)
{
    if (mIsClosed || !page)
        return;
    if (mBrowser)
        mBrowser->changedPageFreshness(page, userInfo);
    const QString url = kit::absoluteString(page->URL());
    const QDateTime created = page->objectCreationDate();
    const int freshness = page->freshness();
    // The entries made from this very capture: same address, same capture
    // date. From the last to the first, as the list may change meanwhile.
    const QList<PFEntryRef> entries = mEntries;
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const PFEntryRef &entry = entries.at(i);
        if (entry->address() != url || entry->objectCreationDate() != created)
            continue;
        entry->setFreshness(freshness);
        _cacheNumSelectedReloadableEntries = -1;
        forceValidateToolbar();
    }
}

void PFDocument::suggestionsChanged()
{
    // Only while the links inspector shows this document or its browser.
    PFLinksSource *links = PFLinksSource::sharedSource();
    if (!links || (links->owner() != this && (!mBrowser || links->owner() != mBrowser.get())))
        return;
    // Turned off, the inspector shows no suggestions; turned on, it shows
    // the document's, and the document hands out no suggestions controller
    // (suggestionsController): none either way.
    links->setSuggestionsArray({});
}

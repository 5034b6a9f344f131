#pragma once

// What a document asks of its browser: the captured pages it adds as
// entries, the loads it queues, the history it saves and restores with the
// document file, and the state its commands are enabled by. The browser
// controller implements it (for now the stand-in that fetches a page and one
// level of what it refers to); tests use a fake.
//
// Every operation has a neutral answer here (nothing, false, 0, empty) so
// that an implementation overrides what it serves.

#include <QDateTime>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class MQHTMLObject;
class PFDocument;
class PFEntry;
class PFSearchSource;
class PFThumbnailController;
class PFThumbnailDelegate;
class QProgressBar;
class QWidget;

// Posted by a browser page when its freshness check ends; the object is the
// page (a PFBrowserPageInterface), the user info what the page sends along.
inline const QString PFObjectFreshnessChangedNotification = QStringLiteral("PFObjectFreshnessChangedNotification");
// Posted by the suggestions controller when its suggestions change.
inline const QString PFSuggestionsChangedNotification = QStringLiteral("PFSuggestionsChangedNotification");

// A page of the browser's history as an entry takes it over when its load
// has finished (PFEntry::finishedPageLoad).
class PFBrowserPageInterface
{
public:
    virtual ~PFBrowserPageInterface() = default;

    virtual QUrl URL() const = 0;
    virtual QString title() const = 0;
    virtual QIcon icon() const { return QIcon(); }
    // 0 unset, 1 cannot tell, 2 source changed, 3 unchanged.
    virtual int freshness() const { return 0; }
    virtual QDateTime objectCreationDate() const = 0;
    // Sub-resource bytes by URL string, header fields and redirections.
    virtual QVariantMap allHeaders() const { return {}; }
    virtual QVariantMap allRedirections() const { return {}; }
    // The page model, made on first use from the cached main resource; null
    // when its bytes are missing.
    virtual std::shared_ptr<MQHTMLObject> HTMLCreateIfNecessary() = 0;
    virtual void setTitle(const QString &title) { Q_UNUSED(title); }
    virtual void setHasOriginalTitle(bool original) { Q_UNUSED(original); }
};

class PFBrowserControllerInterface
{
public:
    virtual ~PFBrowserControllerInterface() = default;

    // Loading. An empty string does nothing; the entry (or none) is sent
    // finishedPageLoad when its page has loaded. Only http, https and file
    // addresses are loaded.
    virtual void addURLForLoading(const QString &url, PFEntry *notify) = 0;
    // Stops the view when it loads `url` and drops every queued load of it.
    virtual void stopLoadingURL(const QString &url) { Q_UNUSED(url); }
    virtual void stopLoading() {}
    virtual void reload() {}
    // Shows the URL in the browser, loading it when it is not in the
    // history (no entry is notified).
    virtual void goToURLOnlyCaptureNewIfNecessary(const QUrl &url) { Q_UNUSED(url); }
    virtual void backgroundCaptureURLStringArray(const QStringList &urls, PFEntry *notify)
    {
        Q_UNUSED(urls);
        Q_UNUSED(notify);
    }
    // Cancels fetches and gives up the page cache before the document goes.
    virtual void detach() = 0;

    // The document file. The state is the "browserState" dictionary (null
    // map for none); reading it may set the process-wide open-failure flag
    // when pages cannot be decoded. The indicator (may be null) advances by
    // one per unit.
    virtual QVariantMap browserStateUsingIndicator(QProgressBar *indicator)
    {
        Q_UNUSED(indicator);
        return {};
    }
    virtual void setBrowserState(const QVariantMap &state, QProgressBar *indicator)
    {
        Q_UNUSED(state);
        Q_UNUSED(indicator);
    }
    virtual int archiveIndicatorIncrements() const { return 0; }
    virtual int unarchiveIndicatorIncrementsForBrowserState(const QVariantMap &state) const
    {
        Q_UNUSED(state);
        return 0;
    }
    virtual int numberOfPagesCurrentlyBeingCaptured() const { return 0; }
    // Pages set to be captured again when they change.
    virtual int numberOfAutoCaptureURLs() const { return 0; }
    virtual void addWebArchiveAtURL(const QUrl &url) { Q_UNUSED(url); }
    virtual void finishedAddingBrowserPages() {}
    virtual void browserViewExplainNoHistory() {}

    // History.
    virtual int numberOfHistoryURLs() const { return 0; }
    virtual QStringList historyURLs() const { return {}; }
    virtual QStringList historyDescriptions() const { return {}; }
    virtual QString currentPageURLString() const { return {}; }
    // Makes the latest capture of `url` not yet viewed the current page
    // (expanding its group, selecting and scrolling to its row); nothing
    // for a URL not in the history or whose captures have all been viewed.
    virtual void revealLatestUnseenCaptureOfURL(const QString &url) { Q_UNUSED(url); }
    virtual QString currentPageTitle() const { return {}; }
    // The history's page of that address captured at that date, or null.
    virtual std::shared_ptr<PFBrowserPageInterface> pageWithURL(const QUrl &url, const QDateTime &captureDate) const
    {
        Q_UNUSED(url);
        Q_UNUSED(captureDate);
        return nullptr;
    }
    virtual void editStatusOfURLChanged(const QString &url) { Q_UNUSED(url); }
    virtual void putHistoryInLinksViewForced(bool forced) { Q_UNUSED(forced); }
    // What a save leaves as search metadata: the history's most common words
    // (at most n, most frequent first), the summarised texts of its pages,
    // the number of automatic captures not yet seen.
    virtual QStringList mostCommonWords(int n) const
    {
        Q_UNUSED(n);
        return {};
    }
    virtual QStringList allSummarizedTexts() const { return {}; }
    virtual int numberOfUnseenCaptures() const { return 0; }

    // Tabs and views.
    virtual QWidget *browserView() const { return nullptr; }
    virtual void tabActivated() {}
    virtual void tabDeactivated() {}
    virtual void setUpKeyViewChain() {}
    // The thumbnail strip while the browser is shown: its delegate there
    // (null: the strip stays empty), the view whose keyboard focus its
    // highlight follows (the history), and the browser's thumbnails put
    // into it (one per captured page, a selected one highlighted whole).
    virtual PFThumbnailDelegate *thumbnailDelegate() { return nullptr; }
    virtual QWidget *thumbnailResponderReference() const { return nullptr; }
    virtual void layoutThumbnails(PFThumbnailController *strip) { Q_UNUSED(strip); }

    // Freshness.
    virtual void checkFreshnessOfAllOldPages(PFDocument *document) { Q_UNUSED(document); }
    virtual void checkFreshnessOfAutoCapturePagesOnly(PFDocument *document) { Q_UNUSED(document); }
    virtual void cancelNonAutoCaptureChecks() {}
    // A page's check ended (the page may be of another document's browser):
    // the history follows its new freshness and may capture it again.
    virtual void changedPageFreshness(const PFBrowserPageInterface *page, const QVariantMap &userInfo)
    {
        Q_UNUSED(page);
        Q_UNUSED(userInfo);
    }

    // Commands of the browser tab and their enabling.
    virtual bool canStopLoading() const { return false; }
    virtual bool canReload() const { return false; }
    virtual bool canDeleteFromSelectedHistory() const { return false; }
    virtual bool canDoInfoSheet() const { return false; }
    virtual bool canGoBackward() const { return false; }
    virtual bool canGoForward() const { return false; }
    virtual bool canSnapBack() const { return false; }
    virtual bool canMarkCurrentPageForSnapBack() const { return false; }
    virtual bool canMarkSelectedPages() const { return false; }
    virtual bool canCheckFreshness() const { return false; }
    virtual bool canEditBrowserContents() const { return false; }
    virtual bool canRenameCurrentPageAsSelectedText() const { return false; }
    virtual bool canUseSelectionForFind() const { return false; }
    virtual bool canAutoBrowse() const { return false; }
    virtual int numberOfSelectedWebPages() const { return 0; }
    virtual void deleteSelectedHistory() {}
    virtual void doInfoSheet() {}
    virtual void goBack() {}
    virtual void goForward() {}
    virtual void doSnapBack() {}
    virtual void doMarkCurrentPageForSnapBack() {}
    virtual void markSelectedPagesAsReadOrUnread() {}
    virtual void renameCurrentPageAsSelectedText() {}
    virtual void beginEditingBrowserContents() {}
    virtual void doCheckFreshnessOfSelectedEntries(PFDocument *document) { Q_UNUSED(document); }
    virtual QString plainTextSelection() const { return {}; }
    // Whether a selected page of the history has not been viewed yet (the
    // Mark as Read item then marks them read).
    virtual bool hasSomethingUnviewedSelected() const { return false; }
    // The internet search field takes the keyboard; false without one.
    virtual bool focusInternetSearchField() { return false; }

    // Search: the captured pages as the find panel's items; none for a
    // browser without a history.
    virtual PFSearchSource *searchSource() { return nullptr; }
};

#pragma once

// A browser that records what the document asks of it, for the window
// tests.

#include "document/PFBrowserControllerInterface.h"
#include "document/PFBrowserStandIn.h"
#include "document/PFDocument.h"
#include "document/PFDocumentController.h"
#include "document/PFDocumentWindow.h"
#include "layout/pages/PFLayoutController.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <memory>
#include <QWidget>

// A page of the history, as far as look-ups see it.
class HistoryPage : public PFBrowserPageInterface
{
public:
    HistoryPage(const QUrl &url, const QDateTime &date) : url_m(url), date_m(date) {}
    QUrl URL() const override { return url_m; }
    QString title() const override { return url_m.toString(); }
    QDateTime objectCreationDate() const override { return date_m; }
    std::shared_ptr<MQHTMLObject> HTMLCreateIfNecessary() override { return nullptr; }

private:
    QUrl url_m;
    QDateTime date_m;
};

class RecordingBrowser : public PFBrowserControllerInterface
{
public:
    struct Log
    {
        QStringList loaded;
        int detached = 0;
        int tabActivated = 0;
        int tabDeactivated = 0;
    };

    explicit RecordingBrowser(Log *log) : log_m(log) {}

    void addURLForLoading(const QString &url, PFEntry *notify) override
    {
        Q_UNUSED(notify);
        if (!url.isEmpty())
            log_m->loaded << url;
    }
    void detach() override { ++log_m->detached; }
    void tabActivated() override { ++log_m->tabActivated; }
    void tabDeactivated() override { ++log_m->tabDeactivated; }
    QWidget *browserView() const override { return view; }
    int numberOfHistoryURLs() const override { return history; }
    int numberOfAutoCaptureURLs() const override { return autoCaptures; }

    // Null: a browser without a view, as the stand-in.
    QWidget *view = nullptr;
    std::shared_ptr<PFBrowserPageInterface> pageWithURL(const QUrl &url, const QDateTime &date) const override
    {
        for (const auto &page : pages)
            if (page->URL() == url && page->objectCreationDate() == date)
                return page;
        return nullptr;
    }

    QList<std::shared_ptr<PFBrowserPageInterface>> pages;
    int history = 0;
    int autoCaptures = 0;

private:
    Log *log_m;
};

// Documents made from here on fetch their pages with the stand-in browser,
// as the application's do.
inline void useBrowserStandIn()
{
    PFDocument::setBrowserFactory([](PFDocument *document) {
        return std::unique_ptr<PFBrowserControllerInterface>(std::make_unique<PFBrowserStandIn>(document));
    });
}

// Writes `bytes` to the file `name` in the folder; its path, empty when it
// could not be written.
inline QString writeFileIn(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Makes the document's window and shows it at the window tests' size; null
// when it does not come up.
inline PFDocumentWindow *showWindowOf(PFDocument &document)
{
    document.makeWindowControllers();
    PFDocumentWindow *window = document.theWindow();
    if (!window)
        return nullptr;
    window->resize(1000, 760);
    window->show();
    return QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

// Closes the document and takes its window with it.
inline void closeWindowOf(std::unique_ptr<PFDocument> &document)
{
    if (document) {
        document->close();
        delete document->theWindow();
    }
    document.reset();
}

// Opens the file as a document of the controller and waits until its window
// shows and its layout has pages; null when either does not happen.
inline PFDocument *openLaidOutDocument(PFDocumentController &controller, const QString &path)
{
    PFDocument *document = controller.openDocumentWithContentsOfFile(path);
    if (!document || !QTest::qWaitForWindowExposed(document->theWindow()))
        return nullptr;
    PFLayoutController *layout = document->theLayout();
    return QTest::qWaitFor([layout] { return layout->numberOfPages() > 0; }, 30000) ? document : nullptr;
}

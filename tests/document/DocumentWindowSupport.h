#pragma once

// A browser that records what the document asks of it, for the window
// tests.

#include "document/PFBrowserControllerInterface.h"

#include <QStringList>
#include <QWidget>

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
    int history = 0;
    int autoCaptures = 0;

private:
    Log *log_m;
};

// The document's feedback sheet: which pages it offers, and showing it.

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocument.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "util/PFFeedbackController.h"

PFFeedbackController *PFDocument::feedbackController()
{
    // Made on first use and then kept, so later calls get the same controller.
    if (!mFeedbackController)
        mFeedbackController = new PFFeedbackController(theWindow(), this);
    return mFeedbackController;
}

void PFDocument::feedbackPages(QStringList *urls, QStringList *descs, int *preselect) const
{
    urls->clear();
    descs->clear();
    *preselect = -1;
    if (isBrowserShown() && theBrowser()) {
        *urls = theBrowser()->historyURLs();
        *descs = theBrowser()->historyDescriptions();
        // Addresses and descriptions pair up by position: for 3 addresses, 1 description is filled
        // up with two empty ones, and 5 are cut to 3.
        while (descs->size() < urls->size())
            descs->append(QString());
        descs->resize(urls->size());
        *preselect = int(urls->indexOf(theBrowser()->currentPageURLString()));
        return;
    }
    const QList<PFEntryRef> selected = selectedEntries();
    for (const PFEntryRef &entry : pfEntries()) {
        // The size before appending is this entry's position in urls. The selection is sorted by
        // row, so the topmost selected entry is the one preselected; with no selection -1 remains.
        if (*preselect < 0 && !selected.isEmpty() && entry == selected.first())
            *preselect = int(urls->size());
        urls->append(entry->address());
        descs->append(entry->name());
    }
}

void PFDocument::invokeBugFeedbackSheet(QObject *sender)
{
    Q_UNUSED(sender);
    PFFeedbackController *sheet = feedbackController();
    // A sheet already showing is left alone, since filling it again would replace its lists under
    // the user.
    if (sheet->isSheetVisible())
        return;
    QStringList urls;
    QStringList descs;
    int preselect = -1;
    feedbackPages(&urls, &descs, &preselect);
    sheet->initializeWithURLs(urls, descs, preselect);
    sheet->showFeedbackSheet();
}

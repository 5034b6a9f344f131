// PFDocument: its side of the find panel. The panel searches the layout's
// root tables in the editor and the browser's captures in the browser; the
// document tells it when those items change, and passes it the Edit menu's
// find commands.

#include "document/PFDocument.h"

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocumentWindow.h"
#include "document/PFSearchController.h"
#include "layout/pages/PFLayoutController.h"

#include <QLineEdit>

void PFDocument::setUpSearchController()
{
    PFDocumentWindow *window = mWindow;
    if (mSearchController || !window)
        return;
    auto *controller = new PFSearchController(this);
    mSearchController = controller;
    controller->setParentWindow(window);
    window->setSearchPanel(controller->panel(), controller->searchStringField());
    // Opening the drawer on the find tab searches for what the field holds.
    connect(window, &PFDocumentWindow::drawerVisibilityChanged, this, [this] {
        if (searchPanelVisible())
            searchPanelShown();
    });
}

PFSearchController *PFDocument::searchController() const
{
    return mSearchController.data();
}

PFSearchSource *PFDocument::searchSourceForShownTab() const
{
    if (browserTabActive())
        return mBrowser ? mBrowser->searchSource() : nullptr;
    return mLayout.get();
}

void PFDocument::searchSourceFollowsTab()
{
    if (mSearchController)
        mSearchController->setSearchSource(searchSourceForShownTab());
}

void PFDocument::searchPanelShown()
{
    if (mSearchController)
        mSearchController->refresh();
}

void PFDocument::refreshSearchIfLayoutIsSource()
{
    if (mSearchController && mLayout && mSearchController->searchSource() == mLayout.get())
        mSearchController->refresh();
}

void PFDocument::updateSearchIfLayoutIsSource()
{
    if (mSearchController && mLayout && mSearchController->searchSource() == mLayout.get())
        mSearchController->updateWithoutReSearch();
}

void PFDocument::searchSourceWillGo(PFSearchSource *source)
{
    if (mSearchController && source && mSearchController->searchSource() == source)
        mSearchController->setSearchSource(nullptr);
}

void PFDocument::searchDocumentForString(const QString &text)
{
    findTabActivate(nullptr);
    if (mSearchController)
        mSearchController->doSearchForString(text);
}

void PFDocument::spotlightReveal(const QString &text)
{
    browserActivate(nullptr);
    searchDocumentForString(text);
    if (mSearchController) {
        mSearchController->setOverrideToSimplySelectTheFirstResult(true);
        mSearchController->doSelectFirstVisibleResultAfterSearch();
    }
}

void PFDocument::findNext(QObject *sender)
{
    Q_UNUSED(sender);
    if (mSearchController)
        mSearchController->doSelectNextResult();
}

void PFDocument::findPrevious(QObject *sender)
{
    Q_UNUSED(sender);
    if (mSearchController)
        mSearchController->doSelectPreviousResult();
}

void PFDocument::replace(QObject *sender)
{
    Q_UNUSED(sender);
    if (mSearchController)
        mSearchController->invokeReplaceDialog();
}

void PFDocument::useSelectionForFind(QObject *sender)
{
    Q_UNUSED(sender);
    const QString text = browserTabActive() ? (mBrowser ? mBrowser->plainTextSelection() : QString())
                                            : textSelectionState().plainTextSelection;
    if (text.isEmpty())
        return;
    // Linux has no shared find clipboard: the application keeps one find
    // string, which every find panel shows.
    PFSearchController::setApplicationFindString(text);
    if (mSearchController)
        mSearchController->doSearchForString(text);
}

/*
 * Builds a whole document window for a test and takes it down again. The fixture puts in a browser
 * with settable answers and a scheduler that stores delayed calls, then runs the window, table and
 * toolbar set-up in that order. Tests change the browser's fields, add entries and click cells by
 * column and row; work the document puts off happens only when runDelayed() is called.
 */
#pragma once

// A document in a window with the entries table and the toolbar set up, a
// browser whose answers the test sets, entries of every kind, and delayed
// calls run by hand.

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocument.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntriesTableView.h"
#include "document/PFEntry.h"
#include "kit/text/MutableAttributedString.h"
#include "page/capture/MQHTMLObject.h"
#include "page/table/MQTableObject.h"

// Readable failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace doctable {

// Answers what the test sets.
class SettableBrowser : public PFBrowserControllerInterface
{
public:
    // Every answer starts as no and the page count as zero, so a test sets just the conditions it
    // is about.
    bool stop = false, reload = false, deleteHistory = false, info = false, back = false, forward = false;
    bool snapBack = false, markSnapBack = false, markPages = false, freshness = false, edit = false;
    bool renameAsSelection = false, findSelection = false, autoBrowse = false;
    int selectedPages = 0;

    void addURLForLoading(const QString &, PFEntry *) override {}
    void detach() override {}
    bool canStopLoading() const override { return stop; }
    bool canReload() const override { return reload; }
    bool canDeleteFromSelectedHistory() const override { return deleteHistory; }
    bool canDoInfoSheet() const override { return info; }
    bool canGoBackward() const override { return back; }
    bool canGoForward() const override { return forward; }
    bool canSnapBack() const override { return snapBack; }
    bool canMarkCurrentPageForSnapBack() const override { return markSnapBack; }
    bool canMarkSelectedPages() const override { return markPages; }
    bool canCheckFreshness() const override { return freshness; }
    bool canEditBrowserContents() const override { return edit; }
    bool canRenameCurrentPageAsSelectedText() const override { return renameAsSelection; }
    bool canUseSelectionForFind() const override { return findSelection; }
    bool canAutoBrowse() const override { return autoBrowse; }
    int numberOfSelectedWebPages() const override { return selectedPages; }
};

struct DocumentFixture
{
    std::unique_ptr<PFDocument> document = std::make_unique<PFDocument>();
    // Becomes null by itself if the window is deleted elsewhere, which makes the delete in the
    // destructor harmless in that case.
    QPointer<PFDocumentWindow> window;
    SettableBrowser *browser = nullptr;
    QList<std::function<void()>> delayed;
    // False when the window did not become active within the wait; the constructor does not fail
    // then, so tests that depend on focus have to look at this.
    bool active = false;

    DocumentFixture()
    {
        // Installed before the window is made, so that calls put off during the set-up are caught
        // too. The delay and the name are dropped; the calls stay in the order they were asked
        // for.
        PFDocument::setDelayScheduler(
            [this](PFDocument *, int, const char *, PFDocument::DelayedCall call) { delayed.append(std::move(call)); });
        auto settable = std::make_unique<SettableBrowser>();
        // The plain pointer is taken before ownership moves to the document, so it is valid only
        // as long as the document keeps this browser.
        browser = settable.get();
        document->setBrowser(std::move(settable));
        // The window set-up as the application runs it, then the table's
        // and the toolbar's steps (they may run after the rest).
        document->makeWindowControllers(nullptr);
        window = document->theWindow();
        document->setUpEntriesTable();
        document->setUpToolbar();
        window->selectTabWithIdentifier(QStringLiteral("editor"));
        window->resize(1000, 700);
        window->show();
        window->activateWindow();
        active = QTest::qWaitForWindowActive(window);
    }
    ~DocumentFixture()
    {
        // The scheduler goes first because it captures this fixture. The document is then closed
        // while its window still exists, and the window is deleted before the document it belongs
        // to.
        PFDocument::setDelayScheduler({});
        if (document)
            document->close();
        delete window.data();
        document.reset();
    }

    void runDelayed()
    {
        // The list is emptied before the calls run, so calls they add wait for the next round. If
        // two calls are kept and one adds a third, this runs two and leaves one.
        const QList<std::function<void()>> calls = std::exchange(delayed, {});
        for (const auto &call : calls)
            call();
    }

    PFEntriesTableView *table() const { return document->entriesTable(); }

    // An entry of the kind, added at the end; rendered unless asked not to.
    PFEntry *add(const QString &name, int source = PFEntry::SourceWebPage, bool rendered = true)
    {
        PFEntryRef entry = PFEntry::create();
        if (source == PFEntry::SourceWebPage)
            entry->setHTMLObject(MQHTMLObject::initWithURLString(QStringLiteral("http://example.org/") + name));
        entry->setSourceType(source);
        entry->setName(name);
        entry->setAddress(QStringLiteral("http://example.org/") + name);
        // From here on the entry is reached through the pointer the document returned. The body
        // table has to be set before tidyUpAfterRendering(), which stands in for the end of a real
        // rendering.
        PFEntry *inserted = document->insertEntry(entry, nullptr);
        if (rendered) {
            inserted->setBodyTableObject(MQTableObject::simpleTableFromMutableAttributedString(
                std::make_shared<kit::MutableAttributedString>(name)));
            inserted->tidyUpAfterRendering();
        }
        // Named by the test, whatever the page's own title says.
        inserted->setName(name);
        document->entryNeedsDisplay(nullptr);
        return inserted;
    }

    QPoint centreOf(const QString &column, int row) const
    {
        return table()->frameOfCellAtColumn(PFEntriesTableView::columnWithIdentifier(column), row).center();
    }
    void click(const QString &column, int row, Qt::KeyboardModifiers modifiers = {})
    {
        // The click goes to the viewport, since that is the widget that receives a table's mouse
        // events, and the cell's centre is taken as a position in it.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, modifiers, centreOf(column, row));
    }
};

} // namespace doctable

#pragma once

// What the entry tests share: a browser that records what the document
// asks of it, entries holding a one-cell table of their own text, and a
// table view that stands in for the entries table of a window.

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocument.h"
#include "document/PFEntry.h"
#include "kit/text/MutableAttributedString.h"
#include "layout/pages/PFLayoutController.h"
#include "page/capture/MQHTMLObject.h"
#include "page/table/MQTableObject.h"

#include <QStandardItemModel>
#include <QStringList>
#include <QTableView>
#include <QUrl>

#include <memory>

class EntryRecordingBrowser : public PFBrowserControllerInterface
{
public:
    QStringList loads;         // "url -> entry name" or "url -> none"
    QStringList stopped;
    QStringList editStatus;
    QList<QUrl> wentTo;
    QStringList backgroundCaptures;
    bool detached = false;

    void addURLForLoading(const QString &url, PFEntry *notify) override
    {
        loads.append(url + QStringLiteral(" -> ") + (notify ? notify->name() : QStringLiteral("none")));
    }
    void stopLoadingURL(const QString &url) override { stopped.append(url); }
    void goToURLOnlyCaptureNewIfNecessary(const QUrl &url) override { wentTo.append(url); }
    void backgroundCaptureURLStringArray(const QStringList &urls, PFEntry *) override { backgroundCaptures += urls; }
    void editStatusOfURLChanged(const QString &url) override { editStatus.append(url); }
    void detach() override { detached = true; }
};

// A document with a recording browser and a stand-in entries table whose
// rows follow the entries (refresh() after changing them).
struct EntriesFixture
{
    PFDocument document;
    EntryRecordingBrowser *browser = nullptr;
    QStandardItemModel model;
    QTableView table;

    EntriesFixture()
    {
        auto recording = std::make_unique<EntryRecordingBrowser>();
        browser = recording.get();
        document.setBrowser(std::move(recording));
        table.setModel(&model);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        table.setSelectionMode(QAbstractItemView::ExtendedSelection);
        document.setEntriesTableForSelection(&table);
    }

    void refresh()
    {
        model.setRowCount(int(document.pfEntries().size()));
        model.setColumnCount(2);
    }

    // An entry of the kind with a name, inserted at the end.
    PFEntry *add(const QString &name, int source = PFEntry::SourceWebPage)
    {
        PFEntryRef entry = PFEntry::create();
        if (source == PFEntry::SourceWebPage)
            entry->setHTMLObject(MQHTMLObject::initWithURLString(QStringLiteral("http://example.org/") + name));
        entry->setSourceType(source);
        entry->setName(name);
        entry->setAddress(QStringLiteral("http://example.org/") + name);
        PFEntry *inserted = document.insertEntry(entry, nullptr);
        refresh();
        return inserted;
    }

    static std::shared_ptr<MQTableObject> tableOfText(const QString &text)
    {
        return MQTableObject::simpleTableFromMutableAttributedString(
            std::make_shared<kit::MutableAttributedString>(text));
    }

    // The entry rendered now: its table is put into the layout.
    void render(PFEntry *entry)
    {
        entry->setBodyTableObject(tableOfText(entry->name()));
        entry->tidyUpAfterRendering();
    }

    // The names of the entries whose root tables the layout holds, in
    // layout order.
    QStringList layoutOrder() const
    {
        QStringList names;
        PFLayoutController *layout = document.theLayout();
        for (int i = 0; i < layout->numberOfRootTables(); ++i) {
            const PFEntry *entry = document.entryForBodyTableObject(layout->rootTableAtIndex(i));
            names.append(entry ? entry->name() : QStringLiteral("?"));
        }
        return names;
    }

    QStringList entryNames() const
    {
        QStringList names;
        for (const PFEntryRef &entry : document.pfEntries())
            names.append(entry->name());
        return names;
    }
};

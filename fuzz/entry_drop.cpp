// Drops fuzzed data on the entries of a document. The input is split into
// the payloads of the types a drop is read as (each a two-byte length, then
// its bytes) and dropped at a fuzzed row of a document of three laid-out
// entries; a second document is open beside it, so that native records can
// move and copy entries. Afterwards, and after undoing the drop, the entry
// list and the layout must stand in one order, every selected row must be
// in the list, and every entry must belong to its document.
//
// A native payload starting with 'N' is made into a record of this process
// (its next byte picks the document, the rest are signed row indexes, out of
// range ones included); any other is read as it stands. File URIs are
// pointed at a small fixture folder, so that a drop reads no device or file
// of the machine.

#include "document/PFApplicationServices.h"
#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocument.h"
#include "document/PFEntry.h"
#include "document/PFEntryDragAndDrop.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/undo/UndoManager.h"
#include "layout/pages/PFLayoutController.h"
#include "page/table/MQTableObject.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

class QuietBrowser : public PFBrowserControllerInterface
{
public:
    void addURLForLoading(const QString &, PFEntry *) override {}
    void detach() override {}
};

struct TwoDocuments : PFApplicationServices
{
    QList<PFDocument *> open;
    PFDocument *currentDocument() const override { return open.isEmpty() ? nullptr : open.last(); }
    PFDocument *emptyDocument() override { return nullptr; }
    QList<PFDocument *> documents() const override { return open; }
    void setIsLoadingDocument(bool) override {}
    bool isLoadingDocument() const override { return false; }
};

// The folder lives as long as the process and is removed at its exit, so runs
// and replays leave nothing behind in the temporary directory.
QTemporaryDir *fixtureFolder()
{
    static QTemporaryDir dir;
    static const bool filled = [] {
        const struct
        {
            const char *name;
            QByteArray bytes;
        } files[] = {
            {"a.txt", "plain text"},
            {"b.html", "<html><body><p>page</p></body></html>"},
            {"c.pdf", "%PDF-1.4\n%%EOF\n"},
            {"d.rtf", "{\\rtf1\\ansi rich}"},
        };
        for (const auto &file : files) {
            QFile out(dir.filePath(QString::fromLatin1(file.name)));
            if (out.open(QIODevice::WriteOnly))
                out.write(file.bytes);
        }
        return true;
    }();
    Q_UNUSED(filled);
    return &dir;
}

// The URI list with every file URI pointed at a fixture file.
QByteArray withFixtureFiles(const QByteArray &list)
{
    static const char *const names[] = {"a.txt", "b.html", "c.pdf", "d.rtf", "missing.txt"};
    QByteArray result;
    for (const QByteArray &line : list.split('\n')) {
        if (line.trimmed().toLower().startsWith("file:")) {
            const QString path = fixtureFolder()->filePath(QString::fromLatin1(names[qHash(line) % 5]));
            result += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
        } else {
            result += line + '\n';
        }
    }
    return result;
}

struct Table
{
    QStandardItemModel model;
    QTableView view;
    explicit Table(PFDocument &document)
    {
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        document.setEntriesTableForSelection(&view);
    }
};

void addLaidOutEntry(PFDocument &document, const QString &name)
{
    const PFEntryRef entry = PFEntry::create();
    entry->setSourceType(PFEntry::SourceFile);
    entry->setName(name);
    entry->setAddress(QStringLiteral("/nowhere/") + name);
    document.insertEntry(entry, nullptr);
    entry->setBodyTableObject(MQTableObject::simpleTableFromMutableAttributedString(
        std::make_shared<kit::MutableAttributedString>(name)));
    entry->tidyUpAfterRendering();
}

void check(PFDocument &document, QStandardItemModel &rows)
{
    const QList<PFEntryRef> &entries = document.pfEntries();
    rows.setRowCount(int(entries.size()));
    rows.setColumnCount(1);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i)->parentDocument() != &document || document.indexOfEntry(entries.at(i).get()) != i)
            std::abort(); // an entry twice, or another document's
    }
    // The layout's root tables stand in the list's order.
    PFLayoutController *layout = document.theLayout();
    int previous = -1;
    for (int i = 0; i < layout->numberOfRootTables(); ++i) {
        const PFEntry *entry = document.entryForBodyTableObject(layout->rootTableAtIndex(i));
        if (!entry)
            std::abort();
        const int index = document.indexOfEntry(entry);
        if (index <= previous)
            std::abort();
        previous = index;
    }
    for (int index : document.selectedEntryIndices()) {
        if (index < 0 || index >= entries.size())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: pages and entries may hold Qt objects to the end.
    static QApplication *app = new QApplication(*argc, *argv);
    Q_UNUSED(app);
    // Nobody to answer: alerts take their default, delayed calls are
    // dropped, no panel shows.
    PFDocument::setAlertPresenter([](PFDocument *, const PFDocument::Alert &) { return 0; });
    PFDocument::setDelayScheduler([](PFDocument *, int, const char *, PFDocument::DelayedCall) {});
    PFDocument::setShowsProgressPanel(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 18))
        return 0;
    using namespace PFEntryPasteboard;
    const int row = int(data[0] % 6) - 1; // -1 to 4 for three entries
    QByteArray rest = QByteArray::fromRawData(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    TwoDocuments services;
    PFApplicationServices::setShared(&services);
    {
        PFDocument document;
        PFDocument other;
        document.setBrowser(std::make_unique<QuietBrowser>());
        other.setBrowser(std::make_unique<QuietBrowser>());
        Table table(document);
        Table otherTable(other);
        for (const char *name : {"A", "B", "C"})
            addLaidOutEntry(document, QString::fromLatin1(name));
        for (const char *name : {"X", "Y"})
            addLaidOutEntry(other, QString::fromLatin1(name));
        services.open = {&other, &document};
        check(document, table.model);

        QMimeData mime;
        const QStringList &types = acceptDragTypes();
        for (const QString &type : types) {
            if (rest.size() < 2)
                break;
            const int length = (quint8(rest.at(0)) << 8) | quint8(rest.at(1));
            QByteArray payload = rest.mid(2, length);
            rest = rest.mid(2 + length);
            if (type == nativeEntriesType && payload.startsWith('N') && payload.size() >= 2) {
                PFDocument *source = payload.at(1) & 1 ? &other : &document;
                QList<int> indexes;
                for (qsizetype i = 2; i < payload.size(); ++i)
                    indexes.append(int(qint8(payload.at(i))));
                payload = nativeRecordData(source->pointerString(), indexes);
            } else if (type == uriListType) {
                payload = withFixtureFiles(payload);
            }
            mime.setData(type, payload);
        }

        const Qt::DropAction action = document.tableViewValidateDrop(&mime, row);
        const bool dropped = document.tableViewAcceptDrop(&mime, row);
        if (dropped && action == Qt::IgnoreAction && !mime.hasFormat(nativeEntriesType))
            std::abort(); // refused when offered, taken when dropped
        check(document, table.model);
        check(other, otherTable.model);
        document.undoManager()->endEventGroup();
        if (document.undoManager()->canUndo()) {
            document.undoManager()->undo();
            check(document, table.model);
        }
        document.deleteDraggedItemsOnPasteboard(&mime);
        check(document, table.model);
        services.open.clear();
    }
    // What the documents left to the event loop (entries kept to the end of
    // the event that removed them, objects deleted later) goes now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    PFApplicationServices::setShared(nullptr);
    return 0;
}

// The document as the entries table's drag source and drop target. Rows
// drag out as entries of this document (for moves within it and copies to
// other documents of this process), as bookmarks, URIs, a browser's link and
// text; bookmarks, files, links and URL text dropped from anywhere become
// new entries where they are dropped.

#include "document/PFDocument.h"

#include <QApplication>
#include <QHash>
#include <QMimeData>

#include <algorithm>

#include "document/PFApplicationServices.h"
#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "document/PFEntryDragAndDrop.h"
#include "document/PFFileEntryReader.h"
#include "document/PFPageLoader.h"
#include "kit/strings/LocalizedStrings.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextStorage.h"
#include "kit/undo/UndoManager.h"
#include "kit/url/Url.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/table/PFCellData.h"
#include "layout/table/PFTableContent.h"
#include "layout/text/PFTextContent.h"
#include "page/capture/MQHTMLObject.h"
#include "page/table/MQImageDataCell.h"
#include "util/MQUtility.h"
#include "util/PFProgressController.h"

using namespace PFEntryPasteboard;

namespace {

// The kinds of files a drop makes entries of: HTML, plain text, RTF, RTFD
// and images. Word documents have no reader here and count for nothing.
bool isDroppableFile(const QString &path)
{
    const QString resolved = MQUtility::resolvedPath(path);
    if (MQUtility::typeIsHTML(resolved))
        return true;
    const PFFileEntryReader::Kind kind = PFFileEntryReader::kindOfFile(resolved);
    return kind != PFFileEntryReader::Kind::Word && PFFileEntryReader::isAcceptedKind(kind);
}

// The URI list of the data, when it has one within the limits.
std::optional<QStringList> uriListOf(const QMimeData *data)
{
    if (!data->hasFormat(uriListType))
        return std::nullopt;
    return uriListFromData(data->data(uriListType));
}

// Whether a string names a local file ("/..." or "file:...").
bool namesLocalFile(const QString &text)
{
    return text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

// A URL string that makes an entry: longer than two characters, URL text
// as the strict reader takes it, and an http, https or file address once
// the page model has read it (a bare host name gets "http://").
bool makesEntryURL(const QString &text)
{
    if (text.size() <= 2 || text.size() > kMaxURLStringLength || !kit::urlFromString(text))
        return false;
    const std::shared_ptr<MQHTMLObject> html = MQHTMLObject::initWithURLString(text);
    return html && PFPageLoader::isLoadableURLString(html->URLString());
}

// The dropped link: the URL string from the browser's link, else the older
// link form, else the text; the name from the browser's link. A file
// manager writes the dragged files as text too: beside files, text that
// names a local file is the same files again, not a link of its own.
struct DroppedLink
{
    QString url;
    QString name;
};
std::optional<DroppedLink> droppedLinkOf(const QMimeData *data)
{
    const std::optional<QStringList> uris = uriListOf(data);
    const bool hasFiles = uris && !filePathsOfURIs(*uris).isEmpty();
    std::optional<Link> moz;
    if (data->hasFormat(mozURLType))
        moz = mozURLFromData(data->data(mozURLType));
    QString url;
    if (moz)
        url = moz->url;
    if (url.isEmpty() && data->hasFormat(netscapeURLType)) {
        if (const std::optional<Link> netscape = netscapeURLFromData(data->data(netscapeURLType)))
            url = netscape->url;
    }
    if (url.isEmpty())
        url = plainTextOf(data).trimmed();
    if (url.isEmpty() || (hasFiles && namesLocalFile(url)))
        return std::nullopt;
    DroppedLink link;
    link.url = url;
    if (moz)
        link.name = moz->title;
    return link;
}

// Gives the image cells of a copied table bytes of `store`. The copy's text
// still shares its attachments, and their cells, with the source entry,
// whose blocks belong to the source document: this document's file would
// name them without writing them. So each image gets an attachment and a
// cell of its own, holding this document's block of the same bytes.
void shareImagesOfTable(PFTableContent *table, PFSharedDataController *store, int depth = 0)
{
    if (!table || !store || depth > 64)
        return;
    for (PFCellData *cell : table->arrayOfAllCells()) {
        if (!cell)
            continue;
        for (const PFContentRef &content : cell->arrayOfContent()) {
            if (auto *nested = dynamic_cast<PFTableContent *>(content.get())) {
                shareImagesOfTable(nested, store, depth + 1);
                continue;
            }
            auto *text = dynamic_cast<PFTextContent *>(content.get());
            if (!text)
                continue;
            for (const PFTableContentRef &inLine : text->arrayOfInLineTables())
                shareImagesOfTable(inLine.get(), store, depth + 1);
            kit::TextStorage *storage = text->textStorage();
            if (!storage || !storage->string().contains(QChar(kit::AttachmentCharacter)))
                continue;
            storage->edit(kit::Range(0, storage->length()), 0, kit::TextStorage::EditedAttributes,
                          [store](kit::MutableAttributedString &string) {
                QList<std::pair<kit::Range, kit::TextAttachmentRef>> replacements;
                string.enumerateAttribute(kit::AttachmentAttributeName, kit::Range(0, string.length()),
                                          [&](const QVariant &value, kit::Range run, bool *) {
                    if (value.metaType() != QMetaType::fromType<kit::TextAttachmentRef>())
                        return;
                    const kit::TextAttachmentRef attachment = value.value<kit::TextAttachmentRef>();
                    const auto image = attachment ? std::dynamic_pointer_cast<MQImageDataCell>(attachment->attachmentCell())
                                                  : nullptr;
                    if (!image || !image->imageData() || image->imageData()->isEmpty())
                        return;
                    auto own = std::make_shared<MQImageDataCell>(*image);
                    own->setImageData(store->shareData(image->imageData()));
                    auto replacement = std::make_shared<kit::TextAttachment>();
                    replacement->setAttachmentCell(own);
                    replacements.append({run, replacement});
                });
                for (const auto &[run, attachment] : replacements)
                    string.addAttribute(kit::AttachmentAttributeName, QVariant::fromValue(attachment), run);
            });
        }
    }
}

} // namespace

const QStringList &PFDocument::acceptDragTypes()
{
    return PFEntryPasteboard::acceptDragTypes();
}

// Dragging rows out ----------------------------------------------------------------------

std::unique_ptr<QMimeData> PFDocument::tableViewWriteRows(const QList<int> &rows) const
{
    if (mEntries.isEmpty())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    const QByteArray record = nativeRecordData(pointerString(), rows);
    if (!record.isEmpty())
        data->setData(nativeEntriesType, record);

    QList<Bookmark> bookmarks;
    QStringList addresses;
    QStringList links;
    QList<Link> mozLinks;
    for (int row : rows) {
        const PFEntry *entry = row >= 0 && row < mEntries.size() ? mEntries.at(row).get() : nullptr;
        if (!entry)
            continue;
        if (entry->sourceType() == PFEntry::SourceWebPage && !entry->address().isEmpty()) {
            bookmarks.append({entry->address(), entry->name()});
            links.append(entry->address());
            mozLinks.append({entry->address(), entry->name()});
        }
        if (!entry->address().isEmpty())
            addresses.append(entry->address());
    }
    if (!bookmarks.isEmpty()) {
        const QByteArray list = bookmarkListData(bookmarks);
        if (!list.isEmpty())
            data->setData(bookmarksType, list);
    }
    // Other programs take web pages as links: browsers and file managers
    // read the URI list, browsers the link with its title.
    if (!links.isEmpty()) {
        data->setData(uriListType, uriListData(links));
        data->setData(mozURLType, mozURLData(mozLinks));
    }
    if (!addresses.isEmpty()) {
        const QByteArray text = addresses.join(QLatin1Char('\n')).toUtf8();
        data->setData(plainTextUTF8Type, text);
        data->setData(plainTextType, text);
    }
    return data;
}

// Validating a drop ----------------------------------------------------------------------

Qt::DropAction PFDocument::tableViewValidateDrop(const QMimeData *data, int row) const
{
    Q_UNUSED(row); // every drop inserts between rows: nothing depends on where
    if (!data || mIsClosed)
        return Qt::IgnoreAction;
    if (PFProgressController::windowHasSheet(theWindow()))
        return Qt::IgnoreAction;
    if (data->hasFormat(nativeEntriesType)) {
        if (const std::optional<NativeRecord> record = nativeRecordFromData(data->data(nativeEntriesType)))
            return record->documentPointer == pointerString() ? Qt::MoveAction : Qt::CopyAction;
    }
    if (data->hasFormat(bookmarksType))
        return Qt::CopyAction;
    if (const std::optional<QStringList> uris = uriListOf(data)) {
        for (const QString &uri : nonFileURIs(*uris)) {
            if (makesEntryURL(uri))
                return Qt::CopyAction;
        }
        // From the last file to the first, as the drop takes them.
        const QStringList paths = filePathsOfURIs(*uris);
        for (qsizetype i = paths.size() - 1; i >= 0; --i) {
            if (isDroppableFile(paths.at(i)))
                return Qt::CopyAction;
        }
    }
    if (const std::optional<DroppedLink> link = droppedLinkOf(data); link && makesEntryURL(link->url))
        return Qt::CopyAction;
    return Qt::IgnoreAction;
}

// Performing a drop ----------------------------------------------------------------------

PFEntry *PFDocument::insertDroppedEntry(const PFEntryRef &entry, const PFEntry *before)
{
    PFEntry *inserted = insertEntry(entry, before);
    if (inserted && mUndoManager) {
        // Undo takes the entry out again (and its redo puts it back).
        mUndoManager->setActionName(kit::localizedString(QStringLiteral("DropEntries")));
        QPointer<PFDocument> self(this);
        std::weak_ptr<PFEntry> weak = entry;
        mUndoManager->registerUndo(this, [self, weak] {
            if (const PFEntryRef again = weak.lock(); again && self)
                self->removeEntry(again.get(), false);
        });
    }
    return inserted;
}

void PFDocument::endDropOfNewEntries(const QList<PFEntryRef> &made, bool maintain)
{
    entryNeedsDisplay(nullptr);
    if (maintain)
        performEntryMaintenance();
    setSelectedEntries(made);
    layoutThumbnails();
}

bool PFDocument::acceptNativeDrop(const QMimeData *data, PFEntry *target, bool *handled)
{
    *handled = false;
    if (!data->hasFormat(nativeEntriesType))
        return false;
    const std::optional<NativeRecord> record = nativeRecordFromData(data->data(nativeEntriesType));
    if (!record)
        return false;

    if (record->documentPointer == pointerString()) {
        // A move. The record's indexes are read now: one the list no longer
        // has (an entry went while the drag was under way) is skipped.
        const QList<PFEntryRef> selection = selectedEntries();
        QList<PFEntryRef> moving;
        for (qint64 index : record->indexes) {
            if (index >= 0 && index < mEntries.size())
                moving.append(mEntries.at(index));
        }
        for (qsizetype i = moving.size() - 1; i >= 0; --i) {
            const PFEntryRef entry = moving.at(i);
            const int own = indexInLayoutOfEntry(entry.get());
            if (own != PFLayout::NotFound_k) {
                int destination = target ? indexInLayoutOfEntry(target) : PFLayout::NotFound_k;
                if (destination == PFLayout::NotFound_k)
                    destination = indexInLayoutOfFirstEntryAfterEntry(target);
                if (destination != own) {
                    mLayout->moveObjectAtIndex(own, destination);
                    mLayout->relayOutRootTablesNeedingDisplay();
                }
            }
            if (entry.get() != target) {
                mEntries.removeAt(indexOfEntry(entry.get()));
                const int at = indexOfEntry(target);
                if (at < 0)
                    mEntries.append(entry);
                else
                    mEntries.insert(at, entry);
            }
            target = entry.get();
        }
        if (!moving.isEmpty())
            updateChangeCount(ChangeDone);
        _cacheNumSelectedLoadingEntries = -1;
        _cacheNumSelectedReloadableEntries = -1;
        setSelectedEntries(selection);
        entryNeedsDisplay(nullptr);
        layoutThumbnails();
        *handled = true;
        return true;
    }

    // A copy from another open document, found again by its identity text.
    PFDocument *source = nullptr;
    if (PFApplicationServices *services = PFApplicationServices::shared()) {
        const QList<PFDocument *> open = services->documents();
        for (qsizetype i = open.size() - 1; i >= 0 && !source; --i) {
            if (open.at(i) && open.at(i)->pointerString() == record->documentPointer)
                source = open.at(i);
        }
    }
    if (!source || source == this)
        return false;
    QList<PFEntryRef> copies;
    bool anyBody = false;
    for (qsizetype i = record->indexes.size() - 1; i >= 0; --i) {
        const qint64 index = record->indexes.at(i);
        if (index < 0 || index >= source->mEntries.size())
            continue;
        const PFEntryRef &original = source->mEntries.at(index);
        // Only laid-out entries are copied whole; the others come again
        // from their addresses below.
        if (original->status() != PFEntry::StatusLaidOut)
            continue;
        const PFEntryRef copy = original->copy();
        insertDroppedEntry(copy, target);
        target = copy.get();
        copies.prepend(copy);
        if (const PFRootTableRef &root = copy->bodyRootTable()) {
            anyBody = true;
            shareImagesOfTable(root.get(), sharedDataController());
            root->removeInactiveContent_p();
            const int at = indexInLayoutOfFirstEntryAfterEntry(copy.get());
            if (at != PFLayout::NotFound_k) {
                mLayout->insertRootTable(root, at);
                const int placed = mLayout->indexOfRootTable(root.get());
                mLayout->setRootTableAtIndex(placed, copy->startsOnNewPage());
                mLayout->setRootTableAtIndexSuppressBackgrounds(placed, copy->suppressBackgrounds());
                mLayout->setRootTableNeedsDisplay(root.get());
            }
        }
    }
    mLayout->relayOutRootTablesNeedingDisplay();
    if (mBrowser)
        mBrowser->finishedAddingBrowserPages();
    if (copies.isEmpty())
        return false;
    setSelectedEntries(copies);
    entryNeedsDisplay(nullptr);
    if (anyBody)
        mLayout->relayOutRootTablesNeedingDisplay();
    layoutThumbnails();
    *handled = true;
    return true;
}

bool PFDocument::tableViewAcceptDrop(const QMimeData *data, int row)
{
    if (!data || mIsClosed)
        return false;
    PFEntry *target = row >= 0 && row < mEntries.size() ? mEntries.at(row).get() : nullptr;
    mLayout->deselectAll();

    // 1. Entries of a document of this process.
    bool handled = false;
    const bool native = acceptNativeDrop(data, target, &handled);
    if (handled)
        return native;

    // 2. Bookmarks: each before the same target, so their order is kept.
    if (data->hasFormat(bookmarksType)) {
        if (const std::optional<QList<Bookmark>> bookmarks = bookmarksFromData(data->data(bookmarksType))) {
            QList<PFEntryRef> made;
            bool refused = false;
            for (const Bookmark &bookmark : *bookmarks) {
                // Only http, https and file addresses make entries; the
                // others (a "javascript:" one would run in the page shown)
                // are refused with a beep.
                const PFEntryRef entry = createEntryFromURL(bookmark.url);
                if (!entry) {
                    refused = true;
                    continue;
                }
                if (!bookmark.title.isEmpty())
                    entry->setName(bookmark.title);
                insertDroppedEntry(entry, target);
                made.append(entry);
                if (mBrowser)
                    mBrowser->addURLForLoading(entry->address(), entry.get());
            }
            if (refused)
                QApplication::beep();
            endDropOfNewEntries(made, false);
            return true;
        }
    }

    // 3. Files, then the list's other URIs.
    if (const std::optional<QStringList> uris = uriListOf(data)) {
        QList<PFEntryRef> made;
        PFEntry *before = target;
        const QStringList paths = filePathsOfURIs(*uris);
        for (qsizetype i = paths.size() - 1; i >= 0; --i) {
            if (!isDroppableFile(paths.at(i)))
                continue;
            const PFEntryRef entry = createEntryFromFilePath(paths.at(i));
            if (!entry)
                continue;
            insertDroppedEntry(entry, before);
            before = entry.get();
            made.prepend(entry);
            // An HTML file is a web page: the browser loads it.
            if (entry->sourceType() == PFEntry::SourceWebPage && mBrowser)
                mBrowser->addURLForLoading(entry->address(), entry.get());
        }
        if (!made.isEmpty()) {
            endDropOfNewEntries(made, true);
            return true;
        }
        // The list's other URIs count when one of them makes an entry, as
        // when the drop was offered.
        const QStringList others = nonFileURIs(*uris);
        if (std::any_of(others.cbegin(), others.cend(), makesEntryURL)) {
            // A browser writes the links' titles beside them.
            QHash<QString, QString> titles;
            if (data->hasFormat(mozURLType)) {
                for (const Link &link : mozLinksFromData(data->data(mozURLType)))
                    titles.insert(link.url, link.title);
            }
            bool refused = false;
            for (qsizetype i = others.size() - 1; i >= 0; --i) {
                const PFEntryRef entry = createEntryFromURL(others.at(i));
                if (!entry) {
                    refused = true;
                    continue;
                }
                if (const QString title = titles.value(others.at(i)); !title.isEmpty())
                    entry->setName(title);
                insertDroppedEntry(entry, before);
                before = entry.get();
                made.prepend(entry);
                if (mBrowser)
                    mBrowser->addURLForLoading(entry->address(), entry.get());
            }
            if (refused)
                QApplication::beep();
            endDropOfNewEntries(made, true);
            return true;
        }
    }

    // 4. One link or URL text.
    const std::optional<DroppedLink> link = droppedLinkOf(data);
    if (!link || !makesEntryURL(link->url))
        return false;
    const PFEntryRef entry = createEntryFromURL(link->url);
    if (!entry)
        return false;
    if (!link->name.isEmpty())
        entry->setName(link->name);
    insertDroppedEntry(entry, target);
    if (mBrowser)
        mBrowser->addURLForLoading(entry->address(), entry.get());
    entryNeedsDisplay(nullptr);
    setSelectedEntry(entry.get());
    layoutThumbnails();
    return true;
}

// The end of a drag ----------------------------------------------------------------------

bool PFDocument::deleteDraggedItemsOnPasteboard(const QMimeData *data)
{
    if (!data || !data->hasFormat(nativeEntriesType))
        return false;
    const std::optional<NativeRecord> record = nativeRecordFromData(data->data(nativeEntriesType));
    if (!record || record->documentPointer != pointerString())
        return false;
    QList<int> rows;
    for (qint64 index : record->indexes) {
        if (index >= 0 && index < mEntries.size())
            rows.append(int(index));
    }
    if (rows.isEmpty())
        return false;
    setSelectedEntryIndices(rows);
    deleteSelectedEntries();
    return true;
}

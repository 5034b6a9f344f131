/*
 * Takes an entry from a finished page load through rendering to a body table, and writes and reads
 * it as a keyed archive. finishedPageLoad copies the page's details and queues the entry through
 * beginRender; renderThreadComplete stores the renderer's table, and tidyUpAfterRendering clears
 * the rendering flag, reports to the document and then sets the final name and address. Setters
 * for what the row shows end in tellNeedsDisplay, which does nothing while the entry has no
 * document. The three layout flags are also passed to the document's layout when the entry has an
 * index there.
 */
#include "document/PFEntry.h"

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocument.h"
#include "document/PFRenderQueue.h"
#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/strings/LocalizedStrings.h"
#include "kit/text/AttributedString.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "page/PageArchiveClasses.h"
#include "page/capture/MQHTMLObject.h"
#include "page/table/MQTableObject.h"
#include "util/MQUtility.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QTimer>

#include <mutex>

namespace {

constexpr int kIconSide = 16;

// Drawn into a fresh 16 x 16 image, so that every icon is that size whatever
// it came from.
QImage iconOfSize16(const QImage &image)
{
    // A null image stays null instead of becoming a blank square, so encodeWithCoder can still
    // tell that there is no icon.
    if (image.isNull())
        return {};
    QImage icon(kIconSide, kIconSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels and drawImage blends onto them, so transparent
    // parts of the icon would show garbage without this fill.
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target is the full square, so proportions are not kept: a 32 x 16 image is squeezed to
    // half its width and keeps its height.
    painter.drawImage(QRectF(0, 0, kIconSide, kIconSide), image);
    return icon;
}

// Releases what was held after the current event, so that a body replaced
// from inside its own code does not go while that code runs.
template <class T>
void releaseLater(std::shared_ptr<T> old)
{
    if (!old)
        return;
    // Without an application there is no event loop to run the timer; the reference is then given
    // up as this function returns.
    if (!QCoreApplication::instance())
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [old = std::move(old)]() mutable { old.reset(); });
}

} // namespace

PFEntry::PFEntry() = default;

PFEntry::PFEntry(std::shared_ptr<MQHTMLObject> html)
{
    // Through the setter, so that the kind becomes SourceWebPage and a local file gets its icon. A
    // null page leaves the entry as the default constructor makes it.
    setHTMLObject(std::move(html));
}

PFEntry::~PFEntry()
{
    // The queue holds its entries, so one that goes is in no queue; the back
    // pointer is all there is to cut.
    parentDocument_m = nullptr;
}

void PFEntry::tellNeedsDisplay()
{
    if (parentDocument_m)
        parentDocument_m->entryNeedsDisplay(this);
}

void PFEntry::setFreshness(int freshness)
{
    // doCheckFreshness may report the same result again and again; an equal value costs no redraw.
    if (freshness == mFreshness)
        return;
    mFreshness = freshness;
    tellNeedsDisplay();
}

// The argument is held by value, so passing the table that is already the body works: dropBody
// gives up the member's reference while `table` keeps the object alive.
void PFEntry::setBodyTableObject(std::shared_ptr<MQTableObject> table)
{
    dropBody();
    mTableObject = std::move(table);
}

void PFEntry::setBodyRootTable(std::shared_ptr<PFRootTable> table)
{
    dropBody();
    mRootTable = std::move(table);
}

void PFEntry::clearBodyTable()
{
    dropBody();
}

// Empties both members, which is how each body setter keeps at most one of them set. The exchange
// clears the member at once, so the entry already reads as having no body while the old one waits
// for its release.
void PFEntry::dropBody()
{
    releaseLater(std::exchange(mTableObject, nullptr));
    releaseLater(std::exchange(mRootTable, nullptr));
}

void PFEntry::setHTMLObject(std::shared_ptr<MQHTMLObject> html)
{
    mHTML = std::move(html);
    // A null page leaves the kind and the icon as they were.
    if (!mHTML)
        return;
    mSource = SourceWebPage;
    const QUrl url(mHTML->URLString());
    if (url.isLocalFile()) {
        const QIcon icon = MQUtility::fileIconForURL(url);
        // Asks for 32 x 32 pixels, which setIcon then scales down to 16 x 16.
        if (!icon.isNull())
            setIcon(icon.pixmap(kIconSide * 2, kIconSide * 2).toImage());
    }
}

void PFEntry::setIcon(const QImage &icon)
{
    mIcon = iconOfSize16(icon);
    mCachedIconPlusTitleString.reset();
    tellNeedsDisplay();
}

void PFEntry::setName(const QString &name)
{
    if (name == mName)
        return;
    mName = name;
    mCachedIconPlusTitleString.reset();
    // A laid-out table carries the entry's name plus the creation time in local time. The time is
    // read at this moment, so a later change of mCreationDate shows in the table's name only after
    // the next change of name.
    if (mRootTable) {
        mRootTable->setName(name + QLatin1Char(' ')
                            + mCreationDate.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    tellNeedsDisplay();
}

void PFEntry::setAddress(const QString &address)
{
    if (address == mAddress)
        return;
    mAddress = address;
    tellNeedsDisplay();
}

void PFEntry::setHasBeenEdited(bool edited)
{
    if (edited == mHasBeenEdited)
        return;
    mHasBeenEdited = edited;
    tellNeedsDisplay();
}

namespace {

PFLayoutController *layoutOf(PFDocument *document)
{
    return document ? document->theLayout() : nullptr;
}

} // namespace

void PFEntry::setStartsOnNewPage(bool flag)
{
    if (flag == mStartsOnNewPage)
        return;
    mStartsOnNewPage = flag;
    // The flag is already stored, so it holds even with no document, no layout or no place in the
    // layout. With an index, the layout is told as well. The next two setters follow the same
    // pattern, each with its own layout call.
    if (parentDocument_m) {
        const int index = parentDocument_m->indexInLayoutOfEntry(this);
        if (index != PFLayout::NotFound_k && layoutOf(parentDocument_m))
            layoutOf(parentDocument_m)->setRootTableAtIndex(index, flag);
    }
    tellNeedsDisplay();
}

void PFEntry::setAutosizeOverride(bool flag)
{
    if (flag == mAutosizeOverride)
        return;
    mAutosizeOverride = flag;
    if (parentDocument_m) {
        const int index = parentDocument_m->indexInLayoutOfEntry(this);
        if (index != PFLayout::NotFound_k && layoutOf(parentDocument_m))
            layoutOf(parentDocument_m)->setRootTableAtIndexAutosizeOverride(index, flag);
    }
    tellNeedsDisplay();
}

void PFEntry::setSuppressBackgrounds(bool flag)
{
    if (flag == mSuppressBackgrounds)
        return;
    mSuppressBackgrounds = flag;
    if (parentDocument_m) {
        const int index = parentDocument_m->indexInLayoutOfEntry(this);
        if (index != PFLayout::NotFound_k && layoutOf(parentDocument_m))
            layoutOf(parentDocument_m)->setRootTableAtIndexSuppressBackgrounds(index, flag);
    }
    tellNeedsDisplay();
}

// Moves the comparison date along with the creation date. A caller that wants the two to differ
// must call setLastComparedDate afterwards, as copy() does.
void PFEntry::setObjectCreationDate(const QDateTime &date)
{
    mCreationDate = date;
    mLastComparedDate = date;
}

void PFEntry::resetCreationTime()
{
    setObjectCreationDate(QDateTime::currentDateTime());
}

void PFEntry::setAliasFromPath(const QString &path)
{
    // An empty path clears the alias.
    mAlias = path.isEmpty() ? MQAlias() : MQUtility::aliasOfPath(path);
}

// True means that the address changed. With no alias, an alias that gives no path, or the same
// path as before, the address stays and the answer is false.
bool PFEntry::updatePathFromAlias()
{
    if (mAlias.isNull())
        return false;
    const QString path = MQUtility::pathOfAlias(mAlias);
    if (path.isEmpty() || path == mAddress)
        return false;
    setAddress(path);
    return true;
}

// The first match wins, so an entry with a root table is laid out even while its rendering flag is
// set. The renderer's table is not tested: between the end of a render and the layout, the answer
// falls through to loading or not loaded.
int PFEntry::status() const
{
    if (mRootTable)
        return StatusLaidOut;
    if (mIsRendering)
        return StatusRendering;
    if (mHasBegunLoading)
        return StatusLoading;
    return StatusNotLoaded;
}

bool PFEntry::isLoaded() const
{
    return mHTML && mHTML->isLoaded();
}

// Built on the first call and kept until setName or setIcon drops it, so the returned reference
// must not be held across either. For the name "Home" the string has six characters: the
// attachment character, a space and four letters.
const kit::AttributedString &PFEntry::nameWithIcon()
{
    if (!mCachedIconPlusTitleString) {
        // The icon as an attachment comes with the entries table's drawing;
        // the string carries the attachment character, a space and the name.
        mCachedIconPlusTitleString = std::make_unique<kit::AttributedString>(QString(QChar(0xFFFC))
                                                                             + QLatin1Char(' ') + mName);
    }
    return *mCachedIconPlusTitleString;
}

QString PFEntry::debugDescription() const
{
    QString text = QStringLiteral("{<PFEntry %1>").arg(QString::asprintf("%p", static_cast<const void *>(this)));
    switch (mSource) {
    case SourceNone:
        text += QStringLiteral(" [No source]");
        break;
    case SourceWebPage:
        text += QStringLiteral(" [HTML: %1]").arg(mHTML ? mHTML->description() : QStringLiteral("(null)"));
        break;
    case SourceFile:
        text += QStringLiteral(" [File: %1]").arg(MQUtility::pathOfAlias(mAlias));
        break;
    default:
        text += QStringLiteral(" [Unknown: %1]").arg(mSource);
        break;
    }
    return text;
}

void PFEntry::associateWithBrowserPage(PFBrowserPageInterface &page)
{
    setName(kit::localizedString(QStringLiteral("PFEntryLoading")));
    setAddress(page.URL().toString(QUrl::FullyEncoded));
    const QIcon icon = page.icon();
    if (!icon.isNull())
        setIcon(icon.pixmap(kIconSide * 2, kIconSide * 2).toImage());
    // Assigned directly, not through setHTMLObject, so the kind stays as it is and the icon just
    // taken from the page is not replaced by a file icon.
    mHTML = page.HTMLCreateIfNecessary();
    setFreshness(page.freshness());
    // Also assigned directly, so mLastComparedDate does not move with it.
    mCreationDate = page.objectCreationDate();
    if (mHTML)
        mHTML->setCreationDate(mCreationDate);
    mHasBegunLoading = true;
}

void PFEntry::setNameAndAddressFromHTML()
{
    if (!mHTML)
        return;
    setAddress(mHTML->URLString());
    setName(kit::localizedString(mHTML->isLoaded() ? QStringLiteral("TitleUnknownUntitled")
                                                   : QStringLiteral("PFEntryNotLoaded")));
}

// Resets the entry but starts no load itself. The body goes before the renaming, so setName finds
// no root table to rename, and isRendered() turns false, which lets beginRender queue the entry
// again.
void PFEntry::reload()
{
    setHasBeenEdited(false);
    clearBodyTable();
    if (mHTML)
        mHTML->setCreationDate(QDateTime());
    setName(kit::localizedString(QStringLiteral("PFEntryNotLoaded")));
}

void PFEntry::doCheckFreshness()
{
    // With no recorded date there is nothing to compare, so the comparison date is left alone too.
    if (!mSourceLastModifiedDate.isValid()) {
        setFreshness(FreshnessUnknown);
        return;
    }
    // Follows a file that was moved, so that the check below looks at its new path.
    updatePathFromAlias();
    bool found = false;
    if (!mAddress.isEmpty()) {
        const QFileInfo info(mAddress); // follows symbolic links
        if (info.exists()) {
            const QDateTime modified = info.lastModified();
            if (modified.isValid()) {
                found = true;
                // Any difference counts, not just a later time: a file replaced by an older one is
                // also FreshnessChanged.
                setFreshness(modified == mSourceLastModifiedDate ? FreshnessUnchanged : FreshnessChanged);
            }
        }
    }
    // Stamped even when the file was not found; the freshness is then unknown.
    mLastComparedDate = QDateTime::currentDateTime();
    if (!found)
        setFreshness(FreshnessUnknown);
}

// Rendering -----------------------------------------------------------------

void PFEntry::finishedPageLoad(const std::shared_ptr<PFBrowserPageInterface> &page)
{
    if (!page)
        return;
    associateWithBrowserPage(*page);
    setName(kit::localizedString(QStringLiteral("PFEntryRendering")));
    if (!mHTML) {
        // Without a page object there is nothing to render, so the entry is removed later instead
        // of inside this call. The weak reference does not keep it alive, and the comparison of
        // documents skips an entry that was detached or given to another document in the meantime.
        if (parentDocument_m) {
            std::weak_ptr<PFEntry> weak = weak_from_this();
            PFDocument *document = parentDocument_m;
            document->performAfterDelay(100, "removeEntry", [document, weak] {
                if (auto entry = weak.lock(); entry && entry->parentDocument() == document)
                    document->removeEntry(entry.get());
            });
        }
        return;
    }
    // Stored before queueing, because tidyUpAfterRendering takes the final address and title from
    // it.
    mCorrespondingPage = page;
    beginRender();
}

// Repeated calls do nothing once the entry is rendering or rendered. shared_from_this requires
// that a std::shared_ptr already owns the entry, so make entries with create().
void PFEntry::beginRender()
{
    if (isRendered() || mIsRendering)
        return;
    mIsRendering = true;
    PFRenderQueue::shared().enqueue(shared_from_this());
}

void PFEntry::renderIfNoImagesLoading()
{
    if (!isRendered())
        beginRender();
}

void PFEntry::renderThreadComplete(std::shared_ptr<MQTableObject> table)
{
    if (!parentDocument_m)
        return; // detached while it rendered: the result goes
    setBodyTableObject(std::move(table));
    tidyUpAfterRendering();
}

void PFEntry::tidyUpAfterRendering()
{
    // Cleared before the document is told, so that isRendered() is already true for a new body
    // inside didRender.
    mIsRendering = false;
    if (parentDocument_m)
        parentDocument_m->didRender(this, mTableObject, true);
    if (mCorrespondingPage) {
        // Taken out of the member, so the entry lets go of the page here and a later render
        // without a page takes its name from the HTML object instead.
        const auto page = std::exchange(mCorrespondingPage, nullptr);
        setAddress(page->URL().toString(QUrl::FullyEncoded));
        setName(page->title());
    } else {
        setNameAndAddressFromHTML();
    }
}

// With the document pointer null, renderThreadComplete drops a result that still arrives.
void PFEntry::detach()
{
    parentDocument_m = nullptr;
    PFRenderQueue::shared().remove(this);
}

// Copy ----------------------------------------------------------------------

std::shared_ptr<PFEntry> PFEntry::copy() const
{
    // The new entry has no document, so the setters below cause no redraw and reach no layout.
    auto entry = PFEntry::create();
    entry->setName(mName);
    entry->setAddress(mAddress);
    entry->setIcon(mIcon);
    if (mSource == SourceFile)
        entry->setAliasFromPath(mAddress);
    entry->setSourceType(mSource);
    if (mHTML)
        entry->setHTMLObject(mHTML->copy());
    // Assigned after setName, so the copied root table keeps its own name.
    if (mRootTable)
        entry->mRootTable = std::shared_ptr<PFRootTable>(mRootTable->copyRootTable());
    else if (mTableObject)
        entry->mTableObject = mTableObject; // the renderer's tables are not changed once made
    // Must come before setLastComparedDate, since it overwrites that date as well.
    entry->setObjectCreationDate(mCreationDate);
    entry->setSourceLastModifiedDate(mSourceLastModifiedDate);
    entry->setLastComparedDate(mLastComparedDate);
    entry->mStartsOnNewPage = mStartsOnNewPage;
    entry->mAutosizeOverride = mAutosizeOverride;
    entry->mSuppressBackgrounds = mSuppressBackgrounds;
    entry->mHasBeenEdited = mHasBeenEdited;
    entry->mFreshness = FreshnessUnset;
    return entry;
}

// Archive -------------------------------------------------------------------

void PFEntry::registerArchiveClasses()
{
    static std::once_flag once;
    // Repeated calls, also from several threads, register the classes once.
    std::call_once(once, [] {
        registerPageArchiveClasses();
        PFRootTable::registerArchiveClasses();
        kit::KeyedUnarchiver::registerClass(QStringLiteral("PFEntry"), [] { return std::make_shared<PFEntry>(); });
    });
}

void PFEntry::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    coder.encodeInt32(mSource, QStringLiteral("Source"));
    QByteArray iconData;
    if (!mIcon.isNull()) {
        QBuffer buffer(&iconData);
        buffer.open(QIODevice::WriteOnly);
        mIcon.save(&buffer, "PNG");
    }
    coder.encodeObject(iconData.isEmpty() ? QVariant() : QVariant(iconData), QStringLiteral("Icon"));
    coder.encodeObject(mName, QStringLiteral("Name"));
    coder.encodeObject(mAddress, QStringLiteral("Address"));
    coder.encodeObject(kit::variantFromArchivable(mHTML), QStringLiteral("HTMLObject"));
    coder.encodeObject(mAlias.isNull() ? QVariant() : QVariant(mAlias.data()), QStringLiteral("AliasData"));
    // Only the root table is archived. An entry that holds just the renderer's table is written
    // without a body and has none when read back.
    if (mRootTable) {
        if (mHasBeenEdited) {
            // The trimming is done on a copy, so saving does not take content out of the table in
            // use.
            std::shared_ptr<PFRootTable> trimmed(mRootTable->copyRootTable());
            trimmed->removeInactiveContent_p();
            coder.encodeObject(kit::variantFromArchivable(trimmed), QStringLiteral("TableObject"));
        } else {
            coder.encodeObject(kit::variantFromArchivable(mRootTable), QStringLiteral("TableObject"));
        }
    }
    // An invalid date is written as a null value, which the decoder turns back into an invalid
    // date.
    auto date = [](const QDateTime &d) { return d.isValid() ? QVariant(d) : QVariant(); };
    coder.encodeObject(date(mCreationDate), QStringLiteral("CreationDate"));
    coder.encodeObject(date(mSourceLastModifiedDate), QStringLiteral("SourceLastModifiedDate"));
    coder.encodeObject(date(mLastComparedDate), QStringLiteral("LastComparedDate"));
    coder.encodeInt32(mFreshness, QStringLiteral("Freshness"));
    coder.encodeBool(mStartsOnNewPage, QStringLiteral("StartsOnNewPage"));
    coder.encodeBool(mAutosizeOverride, QStringLiteral("AutosizeOverride"));
    coder.encodeBool(mSuppressBackgrounds, QStringLiteral("SuppressBackgrounds"));
    coder.encodeBool(mHasBeenEdited, QStringLiteral("HasBeenEdited"));
}

bool PFEntry::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    // A document file is outside data: kinds and freshness within their
    // ranges, texts and icons within bounds, objects of their own class.
    const qint32 source = coder.decodeInt32ForKey(QStringLiteral("Source"));
    // A kind outside the range, such as 7, becomes SourceNone.
    mSource = (source >= SourceNone && source <= SourceBibliography) ? source : SourceNone;

    const QVariant icon = coder.decodeObjectForKey(QStringLiteral("Icon"));
    if (icon.typeId() == QMetaType::QByteArray) {
        const QByteArray data = icon.toByteArray();
        // The byte count is checked before the image is decoded, its sides afterwards. An icon 512
        // pixels wide is accepted; one of 513 is ignored and the entry has no icon.
        if (data.size() <= kMaxIconBytes) {
            QImage image;
            if (image.loadFromData(data) && image.width() <= 512 && image.height() <= 512)
                mIcon = iconOfSize16(image);
        }
    }
    const QVariant name = coder.decodeObjectForKey(QStringLiteral("Name"));
    // Assigned directly rather than through setName, so decoding triggers no redraw. A text of
    // 5000 characters is cut to 4096.
    if (name.typeId() == QMetaType::QString)
        mName = name.toString().left(kMaxNameLength);
    const QVariant address = coder.decodeObjectForKey(QStringLiteral("Address"));
    if (address.typeId() == QMetaType::QString)
        mAddress = address.toString().left(kMaxAddressLength);
    mHTML = coder.decodeObjectOfClass<MQHTMLObject>(QStringLiteral("HTMLObject"));
    const QVariant alias = coder.decodeObjectForKey(QStringLiteral("AliasData"));
    // Alias data that is too long is ignored whole, not cut as the texts are.
    if (alias.typeId() == QMetaType::QByteArray && alias.toByteArray().size() <= kMaxAddressLength)
        mAlias = MQAlias::fromData(alias.toByteArray());
    mRootTable = coder.decodeObjectOfClass<PFRootTable>(QStringLiteral("TableObject"));
    // A missing value or one of another type gives an invalid date.
    auto date = [&coder](const QString &key) {
        const QVariant value = coder.decodeObjectForKey(key);
        return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
    };
    mCreationDate = date(QStringLiteral("CreationDate"));
    mSourceLastModifiedDate = date(QStringLiteral("SourceLastModifiedDate"));
    mLastComparedDate = date(QStringLiteral("LastComparedDate"));
    const qint32 freshness = coder.decodeInt32ForKey(QStringLiteral("Freshness"));
    mFreshness = (freshness >= FreshnessUnset && freshness <= FreshnessUnchanged) ? freshness : FreshnessUnset;
    mStartsOnNewPage = coder.decodeBoolForKey(QStringLiteral("StartsOnNewPage"));
    mAutosizeOverride = coder.decodeBoolForKey(QStringLiteral("AutosizeOverride"));
    mSuppressBackgrounds = coder.decodeBoolForKey(QStringLiteral("SuppressBackgrounds"));
    mHasBeenEdited = coder.decodeBoolForKey(QStringLiteral("HasBeenEdited"));
    // Unusable fields fall back to their defaults one by one, so a bad value does not make the
    // whole entry fail.
    return true;
}

#pragma once

// One entry of a document: a captured web page, a file, a generated table of
// contents or bibliography, or an empty entry. It keeps its source, the name,
// address and icon of its row, the three layout flags of its laid-out table,
// the dates and freshness of its source, and its body: nothing before
// rendering, the renderer's table once rendered, the layout's root table once
// the document laid it out.
//
// Entries are held by std::shared_ptr (the document's list, sheets, the
// render queue); the back pointer to the document is raw and cleared by
// detach() before the document goes. Everything here runs on the main
// thread; the render thread only reads a copy of the page (PFRenderQueue).

#include "kit/archive/Archivable.h"
#include "util/MQAlias.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

class MQHTMLObject;
class MQTableObject;
class PFBrowserPageInterface;
class PFDocument;
class PFRootTable;

namespace kit {
class AttributedString;
}

class PFEntry : public kit::Archivable, public std::enable_shared_from_this<PFEntry>
{
public:
    // Source kinds.
    enum Source { SourceNone = 0, SourceWebPage = 1, SourceFile = 2, SourceContents = 3, SourceBibliography = 4 };
    // Statuses (derived, never stored).
    enum Status { StatusNotLoaded = 0, StatusLoading = 1, StatusRendering = 2, StatusLaidOut = 3 };
    // Freshness of the source.
    enum Freshness { FreshnessUnset = 0, FreshnessUnknown = 1, FreshnessChanged = 2, FreshnessUnchanged = 3 };

    // Kind 0, starts on a new page, the other flags off, nothing else set.
    PFEntry();
    // The same, then setHTMLObject.
    explicit PFEntry(std::shared_ptr<MQHTMLObject> html);
    ~PFEntry() override;
    PFEntry(const PFEntry &) = delete;
    PFEntry &operator=(const PFEntry &) = delete;

    static std::shared_ptr<PFEntry> create() { return std::make_shared<PFEntry>(); }
    static std::shared_ptr<PFEntry> initWithHTMLObject(std::shared_ptr<MQHTMLObject> html)
    {
        return std::make_shared<PFEntry>(std::move(html));
    }

    // Accessors.
    const std::shared_ptr<MQHTMLObject> &HTMLObject() const { return mHTML; }
    PFDocument *parentDocument() const { return parentDocument_m; }
    int sourceType() const { return mSource; }
    const MQAlias &alias() const { return mAlias; }
    const QString &name() const { return mName; }
    const QString &address() const { return mAddress; }
    const QImage &icon() const { return mIcon; }
    bool hasBeenEdited() const { return mHasBeenEdited; }
    bool startsOnNewPage() const { return mStartsOnNewPage; }
    bool autosizeOverride() const { return mAutosizeOverride; }
    bool suppressBackgrounds() const { return mSuppressBackgrounds; }
    bool hasBegunLoading() const { return mHasBegunLoading; }
    bool isRenderingFlagSet() const { return mIsRendering; }
    const std::shared_ptr<PFBrowserPageInterface> &correspondingPage() const { return mCorrespondingPage; }

    // Source chronology.
    const QDateTime &objectCreationDate() const { return mCreationDate; }
    const QDateTime &sourceLastModifiedDate() const { return mSourceLastModifiedDate; }
    const QDateTime &lastComparedDate() const { return mLastComparedDate; }
    int freshness() const { return mFreshness; }
    void setFreshness(int freshness);

    // The body: the renderer's table, or the layout's root table (at most
    // one of the two). Replacing it releases the old one after the current
    // event.
    const std::shared_ptr<MQTableObject> &bodyTableObject() const { return mTableObject; }
    const std::shared_ptr<PFRootTable> &bodyRootTable() const { return mRootTable; }
    bool hasBodyTable() const { return mTableObject || mRootTable; }
    void setBodyTableObject(std::shared_ptr<MQTableObject> table);
    void setBodyRootTable(std::shared_ptr<PFRootTable> table);
    void clearBodyTable();

    // Setters (see each for what it tells the document).
    void setSourceType(int source) { mSource = source; }
    void setParentDocument(PFDocument *document) { parentDocument_m = document; }
    void setHTMLObject(std::shared_ptr<MQHTMLObject> html);
    void setIcon(const QImage &icon);
    void setName(const QString &name);
    void setAddress(const QString &address);
    void setHasBeenEdited(bool edited);
    void setStartsOnNewPage(bool flag);
    void setAutosizeOverride(bool flag);
    void setSuppressBackgrounds(bool flag);
    void setObjectCreationDate(const QDateTime &date);
    void setSourceLastModifiedDate(const QDateTime &date) { mSourceLastModifiedDate = date; }
    void setLastComparedDate(const QDateTime &date) { mLastComparedDate = date; }
    void resetCreationTime();
    void setAliasFromPath(const QString &path);
    bool updatePathFromAlias();

    // Queries.
    int status() const;
    bool isRendered() const { return hasBodyTable() && !mIsRendering; }
    bool isLoaded() const;
    // The entries table's string: the icon as an attachment, a space, the name.
    const kit::AttributedString &nameWithIcon();
    QString debugDescription() const;

    // Browser pages and names.
    void associateWithBrowserPage(PFBrowserPageInterface &page);
    void setNameAndAddressFromHTML();
    void reload();
    // File freshness (the document's freshness check of file entries).
    void doCheckFreshness();

    // Rendering (the render queue, PFRenderQueue).
    void finishedPageLoad(const std::shared_ptr<PFBrowserPageInterface> &page);
    void beginRender();
    void renderIfNoImagesLoading();
    void loadAllImagesAndRender() { renderIfNoImagesLoading(); }
    // The completion of a render, on the main thread.
    void renderThreadComplete(std::shared_ptr<MQTableObject> table);
    void tidyUpAfterRendering();
    // Cuts the entry from its document and from the render queue.
    void detach();

    // A copy through the setters: detached, freshness 0, not loading.
    std::shared_ptr<PFEntry> copy() const;

    // Keyed archive ("PFEntry").
    QString archiveClassName() const override { return QStringLiteral("PFEntry"); }
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;
    // Registers PFEntry and everything an entry's archive holds (pages, root
    // tables, text); call before decoding.
    static void registerArchiveClasses();
    // Bounds on what a document file may give an entry.
    static constexpr int kMaxNameLength = 4096;
    static constexpr int kMaxAddressLength = 65536;
    static constexpr int kMaxIconBytes = 1 << 20;

private:
    void dropBody();
    void tellNeedsDisplay();

    int mSource = SourceNone;
    std::shared_ptr<MQHTMLObject> mHTML;
    MQAlias mAlias;
    std::shared_ptr<MQTableObject> mTableObject;
    std::shared_ptr<PFRootTable> mRootTable;
    PFDocument *parentDocument_m = nullptr;
    QImage mIcon;
    QString mName;
    QString mAddress;
    bool mStartsOnNewPage = true;
    bool mAutosizeOverride = false;
    bool mSuppressBackgrounds = false;
    bool mHasBegunLoading = false;
    bool mIsRendering = false;
    bool mHasBeenEdited = false;
    std::shared_ptr<PFBrowserPageInterface> mCorrespondingPage;
    std::unique_ptr<kit::AttributedString> mCachedIconPlusTitleString;
    QDateTime mCreationDate;
    QDateTime mSourceLastModifiedDate;
    QDateTime mLastComparedDate;
    int mFreshness = FreshnessUnset;
};

using PFEntryRef = std::shared_ptr<PFEntry>;

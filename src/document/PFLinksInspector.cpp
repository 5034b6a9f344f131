/*
 * Shows the links and media of a document's current page in an outline window, grouped into
 * categories. PFLinksSource holds the page list and a tree of PFLink nodes, and is also the Qt
 * model over that tree. A new page list or index, or the window becoming visible, recomputes the
 * category lists with the help of a link index and resets the model if rows differ. The view turns
 * mouse gestures and Copy into MIME data of the selected nodes, and the buttons pass addresses to
 * the current document. The controller owns the window, tells the source when it is open, and
 * keeps that state in the user defaults.
 */
#include "document/PFLinksInspector.h"

#include "document/PFApplicationServices.h"
#include "document/PFDocument.h"
#include "kit/defaults/UserDefaults.h"
#include "kit/plist/PropertyList.h"
#include "kit/strings/LocalizedStrings.h"
#include "page/capture/MQHTMLObject.h"
#include "page/capture/MQHTTPObject.h"
#include "util/MQUtility.h"
#include "util/MarlquistTableExtensions.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>

namespace {

const QString kExpandedCategoriesKey = QStringLiteral("expandedLinkCategories");
const QString kColumnsKey = QStringLiteral("linksInspectCols");
const QString kVisibleKey = QStringLiteral("linksInspectorVisible");

const QString kNameColumn = QStringLiteral("name");
const QString kURLColumn = QStringLiteral("url");

// Each constructor puts its object here, so the newest one is the shared one. A destructor clears
// the pointer only if it still names the object being destroyed.
PFLinksSource *gSharedSource = nullptr;
PFLinksController *gSharedController = nullptr;

// The extension of the address's path ("pic.JPG" of "http://h/a/pic.JPG?x").
QString pathExtensionOfAddress(const QString &href)
{
    // QUrl::path() leaves out the query and the fragment, so dots in those cannot pass for an
    // extension.
    const QString path = QUrl(href).path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: in "/v1.2/readme" the dot is at 3 and the
    // slash at 5, so there is no extension.
    if (dot < 0 || dot < slash)
        return QString();
    return path.mid(dot + 1);
}

QString lastPathComponent(const QString &urlString)
{
    QString path = urlString;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

bool isLinkedImage(const QString &href)
{
    const QString extension = pathExtensionOfAddress(href);
    if (MQUtility::isImageExtension(extension))
        return true;
    // This test takes a path, so a made-up file name carries the extension. An empty extension is
    // ruled out beforehand because "x." says nothing about the address.
    return !extension.isEmpty() && MQUtility::isQuickTimeSupportedPath(QStringLiteral("x.") + extension, QString());
}

// The page-matching rule of the page model: equal, or equal with one "/"
// added to either side.
bool isPageScan(const QList<std::shared_ptr<MQHTMLObject>> &pages, const QString &href)
{
    // The slow counterpart of LinkIndex::isPage, used when categoriesForPage is called without an
    // index. Both must follow the same matching rule, or the categories would depend on how they
    // were computed.
    for (qsizetype i = pages.size() - 1; i >= 0; --i) {
        if (pages.at(i) && pages.at(i)->isSameURLAs(href))
            return true;
    }
    return false;
}

bool isLinkedByOtherPageScan(const QList<std::shared_ptr<MQHTMLObject>> &pages, const MQHTMLObject *current,
                             const QString &href)
{
    for (qsizetype i = pages.size() - 1; i >= 0; --i) {
        MQHTMLObject *page = pages.at(i).get();
        // Compares objects, so a second listing of the current page is skipped too. The link index
        // reaches the same result by counting a page object once.
        if (!page || page == current)
            continue;
        const QStringList links = page->linkHREFs();
        for (qsizetype j = links.size() - 1; j >= 0; --j) {
            if (links.at(j) == href)
                return true;
        }
    }
    return false;
}

bool isBrowsable(const QString &address)
{
    return PFDocument::dispositionOfLink(QUrl(address)) == PFDocument::LinkToBrowser;
}

// The address column shortens long addresses in the middle, where the
// host and the file name at both ends stay readable.
class MiddleElidingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Set after the base class has filled the option, so that it replaces the outline's own
        // mode, which awakeFromNib sets to shorten at the right.
        option->textElideMode = Qt::ElideMiddle;
    }
};

// The window: its activation and close are the controller's open and close.
class LinksPanel : public QWidget
{
public:
    // Has no parent widget and is a real top-level window, so the controller has to delete it
    // itself.
    explicit LinksPanel(PFLinksController *controller) : QWidget(nullptr, Qt::Window), mController(controller) {}

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate)
            mController->windowDidBecomeKey();
        return QWidget::event(event);
    }
    void showEvent(QShowEvent *event) override
    {
        // Showing and activating both report the window open, often one right after the other. The
        // controller allows for that: it writes the defaults on the first report only, and the
        // source ignores an unchanged visibility.
        QWidget::showEvent(event);
        // A window manager may not give the keyboard to a window shown
        // behind another: shown counts as open.
        mController->windowDidBecomeKey();
    }
    void closeEvent(QCloseEvent *event) override
    {
        // The controller hears of the close before the base class handles the event.
        mController->windowWillClose();
        QWidget::closeEvent(event);
    }

private:
    PFLinksController *mController;
};

} // namespace

// PFLink ---------------------------------------------------------------------------

PFLink::PFLink() = default;
PFLink::~PFLink() = default;

// Children are held by unique_ptr, so a node stays at its address when the vector grows. The
// returned pointer and the model indexes that carry it last until slaughterChildren. The row is
// the position at the time of adding, the third child getting 2, and stays right because children
// are only appended or cleared together.
PFLink *PFLink::addChildWithTitle(const QString &title, const QString &href)
{
    if (!mChildren) {
        mChildren = std::make_unique<std::vector<std::unique_ptr<PFLink>>>();
        mChildren->reserve(1);
    }
    auto child = std::make_unique<PFLink>();
    child->mTitle = title;
    child->mHREF = href;
    child->mParent = this;
    child->mRow = int(mChildren->size());
    mChildren->push_back(std::move(child));
    return mChildren->back().get();
}

// Frees the nodes that model indexes point to, so a node shown by the model must be emptied inside
// reloadAround. The vector itself is kept for the next filling.
void PFLink::slaughterChildren()
{
    if (mChildren)
        mChildren->clear();
}

int PFLink::numberOfChildren() const
{
    return mChildren ? int(mChildren->size()) : 0;
}

PFLink *PFLink::childAtIndex(int index) const
{
    if (!mChildren || index < 0 || index >= int(mChildren->size()))
        return nullptr;
    return mChildren->at(size_t(index)).get();
}

QList<PFLink *> PFLink::children() const
{
    QList<PFLink *> list;
    if (mChildren) {
        list.reserve(qsizetype(mChildren->size()));
        for (const auto &child : *mChildren)
            list.append(child.get());
    }
    return list;
}

QString PFLink::description() const
{
    const QString tail = mHREF.isEmpty() ? kit::localizedString(QStringLiteral("%1 children")).arg(numberOfChildren())
                                         : mHREF;
    // The three-argument arg() replaces all markers in one pass, so a "%1" inside a title or an
    // escaped address is left as it is.
    return QStringLiteral("<PFLink %1: '%2' %3>")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)), mTitle, tail);
}

// The link index ------------------------------------------------------------------

bool PFLinksSource::LinkIndex::describes(const QList<std::shared_ptr<MQHTMLObject>> &pages) const
{
    // Pages are compared by object and by number of links, place by place, without comparing the
    // links themselves. A null page matches only a null at the same place.
    if (pages.size() != mPages.size())
        return false;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        MQHTMLObject *page = pages.at(i).get();
        if (page != mPages.at(i) || (page && page->linkHREFs().size() != mLinkCounts.at(i)))
            return false;
    }
    return true;
}

void PFLinksSource::LinkIndex::rebuild(const QList<std::shared_ptr<MQHTMLObject>> &pages)
{
    // The five containers describe the same pages and are cleared together; one left over would
    // add old counts or addresses to the new ones.
    mPages.clear();
    mLinkCounts.clear();
    mURLs.clear();
    mLinkedBy.clear();
    mCounted.clear();
    add(pages, 0);
}

void PFLinksSource::LinkIndex::update(const QList<std::shared_ptr<MQHTMLObject>> &pages)
{
    // Covers the usual growth of a document, where pages are added at the end. With three known
    // pages and five given, the first three are compared and only indexes 3 and 4 are added. A
    // page removed, moved or given a different number of links leads to a full rebuild, since
    // counts are never taken back singly.
    bool prefix = pages.size() >= mPages.size();
    for (qsizetype i = 0; prefix && i < mPages.size(); ++i) {
        MQHTMLObject *page = pages.at(i).get();
        prefix = page == mPages.at(i) && (!page || page->linkHREFs().size() == mLinkCounts.at(i));
    }
    if (prefix)
        add(pages, mPages.size());
    else
        rebuild(pages);
}

void PFLinksSource::LinkIndex::add(const QList<std::shared_ptr<MQHTMLObject>> &pages, qsizetype first)
{
    for (qsizetype i = first; i < pages.size(); ++i) {
        const std::shared_ptr<MQHTMLObject> &page = pages.at(i);
        // mPages and mLinkCounts get an entry for each place of the list, null pages included,
        // because describes and update compare them by position.
        mPages.append(page.get());
        if (!page) {
            mLinkCounts.append(0);
            continue;
        }
        const QStringList links = page->linkHREFs();
        mLinkCounts.append(links.size());
        mURLs.insert(page->URLString());
        // A page listed twice is one page that links.
        if (mCounted.contains(page.get()))
            continue;
        mCounted.insert(page.get());
        // Counts pages, not links: a page that links to the same address three times adds one to
        // its count. The Unique category depends on this.
        QSet<QString> once;
        once.reserve(links.size());
        for (const QString &link : links) {
            if (!once.contains(link)) {
                once.insert(link);
                ++mLinkedBy[link];
            }
        }
    }
}

bool PFLinksSource::LinkIndex::isPage(const QString &href) const
{
    // A page at u matches u, u + "/" and, for an address ending in "/",
    // the address without it.
    if (mURLs.contains(href) || mURLs.contains(href + QLatin1Char('/')))
        return true;
    return href.endsWith(QLatin1Char('/')) && mURLs.contains(href.chopped(1));
}

PFLinksSource::Categories PFLinksSource::categoriesForPage(const QList<std::shared_ptr<MQHTMLObject>> &pages,
                                                            int index, const LinkIndex *links)
{
    Categories categories;
    // An index outside the list, such as the -1 that sortLinkEntries passes for no page, gives
    // empty lists, and the categories are then emptied.
    if (index < 0 || index >= pages.size() || !pages.at(index))
        return categories;
    MQHTMLObject *page = pages.at(index).get();

    for (const std::shared_ptr<MQHTTPObject> &item : page->media()) {
        if (!item)
            continue;
        // Each name is tried in turn until one is not null. The tests are for null, so an empty
        // name that is not null is kept.
        QString title = item->imageFilename();
        if (title.isNull())
            title = item->relativeFilename();
        if (title.isNull())
            title = lastPathComponent(item->URLString());
        categories.lists[Images].append({title, item->URLString()});
    }

    const QString url = page->URLString();
    const QString base = MQHTMLObject::baseURLStringForURLString(url);
    const QStringList hrefs = page->linkHREFs();
    const QStringList descriptions = page->linkDescriptions();
    for (qsizetype j = 0; j < hrefs.size(); ++j) {
        const QString &href = hrefs.at(j);
        // There may be fewer descriptions than addresses; a link without one gets a null title,
        // which mimeDataForItems later replaces by the address in the browser format.
        const Link link{j < descriptions.size() ? descriptions.at(j) : QString(), href};
        categories.lists[All].append(link);
        if (isLinkedImage(href))
            categories.lists[LinkedImages].append(link);
        if (!base.isNull()) {
            if (href.startsWith(base)
                || (href.startsWith(url) && href.size() > url.size() && href.at(url.size()) == QLatin1Char('/')))
                categories.lists[Descendants].append(link);
        }
        // An address that is already a page of the document goes no further, so Inactive and
        // Unique hold only addresses the document lacks. Unique is the part of Inactive that no
        // other page links to.
        const bool isPage = links ? links->isPage(href) : isPageScan(pages, href);
        if (isPage)
            continue;
        categories.lists[Inactive].append(link);
        bool linkedElsewhere = false;
        if (links) {
            // The pages linking to it, less the current page itself (every
            // place of the set it holds is the same page, counted once).
            linkedElsewhere = links->pagesLinkingTo(href) > 1;
        } else {
            linkedElsewhere = isLinkedByOtherPageScan(pages, page, href);
        }
        if (!linkedElsewhere)
            categories.lists[Unique].append(link);
    }
    return categories;
}

// PFLinksSource ---------------------------------------------------------------------

PFLinksSource *PFLinksSource::sharedSource()
{
    return gSharedSource;
}

PFLinksSource::PFLinksSource(QObject *parent) : QAbstractItemModel(parent)
{
    gSharedSource = this;
    // Seven categories exist from the start, and setSuggestionsArray adds or removes an eighth.
    // The row equals the place in the array, which indexForNode relies on. A category that never
    // gets a title has no item flags, so it can be neither selected nor dragged.
    for (int i = 0; i < 7; ++i) {
        auto category = std::make_unique<PFLink>();
        category->setIsCategory(true);
        category->setRow(i);
        mCategoryArray.push_back(std::move(category));
    }
}

PFLinksSource::~PFLinksSource()
{
    if (gSharedSource == this)
        gSharedSource = nullptr;
}

void PFLinksSource::awakeFromNib(PFLinksOutlineView *outline, QAbstractButton *addButton,
                                 QAbstractButton *browseButton)
{
    theOutlineView = outline;
    addToDocButton = addButton;
    this->browseButton = browseButton;
    kit::UserDefaults &defaults = kit::UserDefaults::standardUserDefaults();
    if (theOutlineView) {
        // The model has to be set first: it supplies the header's sections, and setting it gives
        // the view a new selection model. A connection made to the earlier selection model would
        // not report later changes.
        theOutlineView->setModel(this);
        theOutlineView->header()->setStretchLastSection(true);
        // The names take 200 pixels until the user's own widths come back.
        theOutlineView->header()->resizeSection(0, 200);
        const QVariantList columns = defaults.arrayForKey(kColumnsKey);
        if (!columns.isEmpty())
            MarlquistTableExtensions::applyColumnConfiguration(theOutlineView, columns, false);
        theOutlineView->setTextElideMode(Qt::ElideRight);
        // The view does not take ownership of a delegate, so the outline is given as its parent to
        // have it deleted in time.
        theOutlineView->setItemDelegateForColumn(1, new MiddleElidingDelegate(theOutlineView));
        connect(theOutlineView, &QTreeView::doubleClicked, this, [this] { doubleClicked(); });
        connect(theOutlineView, &QTreeView::expanded, this, [this] { outlineViewItemDidExpand(); });
        connect(theOutlineView, &QTreeView::collapsed, this, [this] { outlineViewItemDidCollapse(); });
        connect(theOutlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { outlineViewSelectionDidChange(); });
    }
    // A missing key means that nothing was saved, and mHasLastExpandedCategories is then left
    // alone. Values that are not integers are skipped.
    if (defaults.contains(kExpandedCategoriesKey)) {
        mLastExpandedCategories.clear();
        for (const QVariant &value : defaults.arrayForKey(kExpandedCategoriesKey)) {
            if (const auto number = kit::UserDefaults::integerValueOf(value))
                mLastExpandedCategories.append(int(*number));
        }
        mHasLastExpandedCategories = true;
    }
    mCurrentIndex = -1;
    mIsCollapsing = false;
    mHasCurrentDocument = false;
    // Run once without a page so that the categories get their titles with a count of zero before
    // anything is shown.
    sortLinkEntries();
    validateInterface(nullptr);
}

bool PFLinksSource::hasCurrentPage() const
{
    // Covers the starting value -1, the NotFound marker and an index that lies beyond the current
    // list.
    return mCurrentIndex >= 0 && mCurrentIndex != NotFound && mCurrentIndex < mHTMLObjects.size();
}

// The old index means nothing in a new list, so the current page is dropped and the caller has to
// set it again afterwards. The selection is cleared first, while its nodes still exist.
void PFLinksSource::setHTMLObjectArray(const QList<std::shared_ptr<MQHTMLObject>> &pages)
{
    if (theOutlineView && theOutlineView->selectionModel())
        theOutlineView->selectionModel()->clearSelection();
    mHTMLObjects = pages;
    setCurrentIndex(NotFound);
}

void PFLinksSource::setCurrentIndex(int index)
{
    // An index out of range becomes NotFound, so callers may pass one without checking it against
    // the list.
    mCurrentIndex = (index < 0 || index >= mHTMLObjects.size()) ? NotFound : index;
    updateSoon();
}

void PFLinksSource::setSuggestionsArray(const QVariantList &suggestions)
{
    // The suggestions category exists only while there are suggestions. Its presence shows in the
    // array's size, more than seven, so no separate flag has to be kept in step.
    const bool exists = mCategoryArray.size() > 7;
    const bool wanted = !suggestions.isEmpty();
    const bool same = mHasLastSuggestions && suggestions == mLastSuggestionsArray;
    // Adding or removing a category changes the top-level rows, so all of it happens within one
    // model reset. The returns below leave just the lambda; the reset is still completed.
    reloadAround([&] {
        if (exists != wanted) {
            if (wanted) {
                auto category = std::make_unique<PFLink>();
                category->setIsCategory(true);
                category->setRow(int(mCategoryArray.size()));
                mCategoryArray.push_back(std::move(category));
            } else {
                mCategoryArray.pop_back();
            }
        }
        if (same)
            return;
        mLastSuggestionsArray = suggestions;
        mHasLastSuggestions = true;
        if (!wanted)
            return;
        // The last category is the one for suggestions here: it was either appended above or left
        // from an earlier call.
        PFLink *category = mCategoryArray.back().get();
        category->slaughterChildren();
        for (const QVariant &value : suggestions) {
            const QVariantMap suggestion = value.toMap();
            const QVariant title = suggestion.value(QStringLiteral("Title"));
            const QVariant address = suggestion.value(QStringLiteral("Url"));
            // A suggestion needs both values. One without a title or an address is left out, and
            // the count in the category's title leaves it out too.
            if (title.isValid() && address.isValid())
                category->addChildWithTitle(title.toString(), address.toString());
        }
        setCategoryTitle(Suggestions, "LinkCategorySuggestions");
    });
}

void PFLinksSource::becomeVisible(QObject *sender)
{
    Q_UNUSED(sender);
    becameVisible(true);
    // Another source may have become the shared controller's; its window is not brought up for
    // this one.
    if (PFLinksController *controller = PFLinksController::sharedController(); controller && controller->theSource() == this)
        controller->revealPanel();
}

// Saves the column layout that awakeFromNib reads back. It has to run while the outline still
// exists; the view stays connected to the model.
void PFLinksSource::detach()
{
    if (!theOutlineView)
        return;
    kit::UserDefaults &defaults = kit::UserDefaults::standardUserDefaults();
    defaults.setObject(MarlquistTableExtensions::columnConfigurationWithWidths(theOutlineView, true), kColumnsKey);
    defaults.synchronize();
}

void PFLinksSource::becameVisible(bool visible)
{
    // Showing and activating the window both arrive here, and the second call must not recompute
    // everything.
    if (visible == mVisible)
        return;
    mVisible = visible;
    updateSoon();
}

void PFLinksSource::updateSoon()
{
    // Runs at once, despite its name. While hidden, the lists are not computed and the outline
    // merely loses its rows, because rowCount is then 0. Becoming visible passes through here
    // again and catches up with whatever changed meanwhile.
    if (mVisible) {
        sortLinkEntries();
        validateInterface(nullptr);
    } else {
        reloadOutline();
    }
}

void PFLinksSource::sortLinkEntries()
{
    // The index is needed only for a current page.
    if (hasCurrentPage() && !mLinkIndex.describes(mHTMLObjects))
        mLinkIndex.update(mHTMLObjects);
    // Without a current page the index may be out of date, but categoriesForPage returns before
    // using it.
    const Categories categories =
        categoriesForPage(mHTMLObjects, hasCurrentPage() ? mCurrentIndex : -1, &mLinkIndex);
    // The same rows again (the document says its selection again after
    // every change of the text selection): the outline keeps its selection.
    bool same = true;
    for (int category : {All, Unique, Inactive, Descendants, LinkedImages, Images}) {
        const PFLink *node = mCategoryArray.at(size_t(category)).get();
        const QList<Link> &wanted = categories.lists[category];
        // The test for a null title makes the first run count as a change even with no links at
        // all, so the categories still get their titles.
        same = same && node->numberOfChildren() == wanted.size() && !node->title().isNull();
        for (int i = 0; same && i < wanted.size(); ++i) {
            const PFLink *child = node->childAtIndex(i);
            same = child->title() == wanted.at(i).title && child->HREF() == wanted.at(i).href;
        }
        if (!same)
            break;
    }
    if (same)
        return;
    reloadAround([&] {
        for (int category : {All, Unique, Inactive, Descendants, LinkedImages, Images}) {
            PFLink *node = mCategoryArray.at(size_t(category)).get();
            node->slaughterChildren();
            for (const Link &link : categories.lists[category])
                node->addChildWithTitle(link.title, link.href);
        }
        // Titles are set after the children because each carries the number of links just added.
        setCategoryTitle(All, "LinkCategoryAll");
        setCategoryTitle(Unique, "LinkCategoryUnique");
        setCategoryTitle(Inactive, "LinkCategoryInactive");
        setCategoryTitle(LinkedImages, "LinkCategoryLinkedImages");
        setCategoryTitle(Images, "LinkCategoryImages");
        setCategoryTitle(Descendants, "LinkCategoryDescendants");
    });
}

void PFLinksSource::setCategoryTitle(int category, const char *key)
{
    PFLink *node = mCategoryArray.at(size_t(category)).get();
    node->setTitle(kit::localizedString(QString::fromLatin1(key)).arg(node->numberOfChildren()));
}

PFLink *PFLinksSource::categoryAtIndex(int index) const
{
    if (index < 0 || index >= int(mCategoryArray.size()))
        return nullptr;
    return mCategoryArray.at(size_t(index)).get();
}

PFDocument *PFLinksSource::currentDocument()
{
    PFApplicationServices *services = PFApplicationServices::shared();
    return services ? services->currentDocument() : nullptr;
}

// Brings the rows, the expanded categories and the buttons in line with the current state. It also
// runs on each selection change, which is why it goes through reloadOutline, where an unchanged
// number of rows leaves the selection alone.
void PFLinksSource::validateInterface(QObject *sender)
{
    Q_UNUSED(sender);
    // Has to be refreshed before the reload, since rowCount reads it to decide whether the
    // categories are shown at all.
    mHasCurrentDocument = currentDocument() != nullptr;
    if (!mIsCollapsing) {
        reloadOutline();
        if (mHasLastExpandedCategories)
            setExpandedCategories(mLastExpandedCategories);
    }
    const bool enabled = mHasCurrentDocument && theOutlineView && theOutlineView->selectionModel()
                         && theOutlineView->selectionModel()->hasSelection();
    if (addToDocButton)
        addToDocButton->setEnabled(enabled);
    if (browseButton)
        browseButton->setEnabled(enabled);
}

// Runs a change of the tree between the two reset signals. Existing model indexes point straight
// at PFLink nodes that the change may free, so the views must be told to forget them. The row
// count is noted before the reset ends, so reloadOutline later compares with what the view really
// shows. A reset also collapses the outline, hence the step after it.
template <typename Change>
void PFLinksSource::reloadAround(Change &&change)
{
    beginResetModel();
    change();
    mShownCategories = rowCount(QModelIndex());
    endResetModel();
    // The user's expanded categories stay expanded across reloads.
    if (mHasLastExpandedCategories && !mIsCollapsing)
        setExpandedCategories(mLastExpandedCategories);
}

void PFLinksSource::reloadOutline()
{
    // The nodes are the same: a reload that changes no row keeps the
    // selection; one that shows or hides the categories resets the outline.
    if (rowCount(QModelIndex()) != mShownCategories) {
        // Taken, for example, when a document becomes current and the count goes from 0 to 7. The
        // tree itself stays as it is, so there is nothing to change inside the reset.
        reloadAround([] {});
        return;
    }
    if (theOutlineView)
        theOutlineView->viewport()->update();
}

QList<int> PFLinksSource::expandedCategories() const
{
    QList<int> expanded;
    if (!theOutlineView)
        return expanded;
    // Collects from the last category to the first. While the categories are hidden their indexes
    // are invalid, so the result is then empty.
    for (int i = numberOfCategories() - 1; i >= 0; --i) {
        const QModelIndex index = indexForNode(mCategoryArray.at(size_t(i)).get());
        if (index.isValid() && theOutlineView->isExpanded(index))
            expanded.append(i);
    }
    return expanded;
}

bool PFLinksSource::setExpandedCategories(const QList<int> &categories)
{
    // setExpanded emits the signals that the collapse and expand handlers listen to. Without this
    // flag they would save a half-applied state over the user's choice.
    mIgnoreCollapseAndExpand = true;
    bool changed = false;
    if (theOutlineView) {
        for (int i = numberOfCategories() - 1; i >= 0; --i) {
            const QModelIndex index = indexForNode(mCategoryArray.at(size_t(i)).get());
            if (!index.isValid())
                continue;
            const bool wanted = categories.contains(i);
            // A category without links is not opened, but its number is still remembered below, so
            // it opens on a later reload once it has some.
            if (theOutlineView->isExpanded(index) != wanted && (!wanted || hasChildren(index))) {
                theOutlineView->setExpanded(index, wanted);
                changed = true;
            }
        }
    }
    mLastExpandedCategories = categories;
    mHasLastExpandedCategories = true;
    mIgnoreCollapseAndExpand = false;
    return changed;
}

void PFLinksSource::saveCurrentExpandedCategories()
{
    mLastExpandedCategories = expandedCategories();
    mHasLastExpandedCategories = true;
    kit::UserDefaults &defaults = kit::UserDefaults::standardUserDefaults();
    // No expanded category is stored as a missing key, so the next start finds nothing to restore.
    if (mLastExpandedCategories.isEmpty()) {
        defaults.removeObjectForKey(kExpandedCategoriesKey);
    } else {
        QVariantList numbers;
        for (int category : std::as_const(mLastExpandedCategories))
            numbers.append(category);
        defaults.setObject(numbers, kExpandedCategoriesKey);
    }
    defaults.synchronize();
}

void PFLinksSource::outlineViewItemDidCollapse()
{
    // The flag is lowered even when the collapse came from setExpandedCategories; only the saving
    // depends on who caused it.
    mIsCollapsing = false;
    if (!mIgnoreCollapseAndExpand)
        saveCurrentExpandedCategories();
}

void PFLinksSource::outlineViewItemDidExpand()
{
    if (!mIgnoreCollapseAndExpand)
        saveCurrentExpandedCategories();
}

void PFLinksSource::outlineViewSelectionDidChange()
{
    validateInterface(nullptr);
}

// Pasteboards -----------------------------------------------------------------------

QMimeData *PFLinksSource::mimeDataForItems(const QList<const PFLink *> &given)
{
    // Builds the data for both dragging and copying. The caller owns the result and must expect
    // null, which means that no format could be written. A category given alone stands for its
    // links, and one without links gives null.
    QList<const PFLink *> items = given;
    if (items.size() == 1 && items.first() && items.first()->isCategory()) {
        const PFLink *category = items.first();
        if (category->numberOfChildren() == 0)
            return nullptr;
        items.clear();
        for (PFLink *child : category->children())
            items.append(child);
    }
    const PFLink *lead = nullptr;
    for (const PFLink *item : std::as_const(items)) {
        // The first link supplies the formats that hold a single address. The tab-separated text
        // and the bookmark list cover the other items.
        if (item && !item->isCategory()) {
            lead = item;
            break;
        }
    }
    auto mime = std::make_unique<QMimeData>();
    bool wrote = false;
    if (lead && !lead->HREF().isNull()) {
        const QString &href = lead->HREF();
        mime->setData(QStringLiteral("text/plain;charset=utf-8"), href.toUtf8());
        mime->setText(href);
        // The title line a browser's link drag carries: the title, else
        // the address again.
        const QString title = lead->title().isNull() ? href : lead->title();
        const QString mozURL = href + QLatin1Char('\n') + title;
        // The bytes are the string's own UTF-16 units in the machine's order, without a mark and
        // without the closing zero. QByteArray copies them, so the string may go out of scope.
        mime->setData(QStringLiteral("text/x-moz-url"),
                      QByteArray(reinterpret_cast<const char *>(mozURL.utf16()), mozURL.size() * 2));
        // Title TAB address, one line per link that has both.
        QStringList lines;
        for (const PFLink *item : std::as_const(items)) {
            if (item && !item->isCategory() && !item->title().isNull() && !item->HREF().isNull())
                lines.append(item->title() + QLatin1Char('\t') + item->HREF());
        }
        mime->setData(QStringLiteral("text/tab-separated-values"), lines.join(QLatin1Char('\n')).toUtf8());
        // Strict parsing leaves the URI list out for a malformed address, and the scheme test
        // leaves it out for a relative one. The text formats carry the address in both cases.
        const QUrl url(href, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            mime->setData(QStringLiteral("text/uri-list"), url.toEncoded() + "\r\n");
        wrote = true;
    }
    // A bookmark list is written for two or more items; a single link, or a category holding just
    // one, is fully told by the formats above.
    if (items.size() > 1) {
        QVariantList bookmarks;
        for (const PFLink *item : std::as_const(items)) {
            if (!item || item->isCategory())
                continue;
            bookmarks.append(QVariantMap{
                {QStringLiteral("URLString"), item->HREF()},
                {QStringLiteral("WebBookmarkType"), QStringLiteral("WebBookmarkTypeLeaf")},
                {QStringLiteral("URIDictionary"),
                 QVariantMap{{QStringLiteral("title"), item->title()}, {QString(), item->HREF()}}},
            });
        }
        if (!bookmarks.isEmpty()) {
            const QByteArray data = kit::PropertyList::write(bookmarks, kit::PropertyList::Format::Xml);
            if (!data.isEmpty()) {
                mime->setData(QStringLiteral("application/x-pageforager-bookmarks"), data);
                wrote = true;
            }
        }
    }
    // Hands over ownership only if something was written; otherwise the unique_ptr deletes the
    // empty object.
    return wrote ? mime.release() : nullptr;
}

QList<PFLink *> PFLinksSource::selectedLinks() const
{
    QList<PFLink *> links;
    if (!theOutlineView || !theOutlineView->selectionModel())
        return links;
    QModelIndexList rows = theOutlineView->selectionModel()->selectedRows(0);
    // Row order: the order the outline shows them in.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex &a, const QModelIndex &b) {
        // The selection model gives rows in no useful order, so they are sorted by their place on
        // screen. Rows without a visible rectangle share the same top, and the index order then
        // decides, which keeps the comparison consistent.
        return theOutlineView->visualRect(a).top() < theOutlineView->visualRect(b).top()
               || (theOutlineView->visualRect(a).top() == theOutlineView->visualRect(b).top() && a < b);
    });
    for (const QModelIndex &row : std::as_const(rows)) {
        PFLink *node = nodeForIndex(row);
        if (node && !node->isCategory())
            links.append(node);
    }
    return links;
}

// Filters the selection for the two buttons. Refused addresses are left out while the others still
// go to the document, and one beep stands for all the refused ones. Empty addresses are dropped
// silently.
QStringList PFLinksSource::selectedAddressesForDocument()
{
    QStringList addresses;
    bool refused = false;
    for (const PFLink *link : selectedLinks()) {
        if (link->HREF().isEmpty())
            continue;
        // A "javascript:" link would run in the page the browser shows.
        if (isBrowsable(link->HREF()))
            addresses.append(link->HREF());
        else
            refused = true;
    }
    if (refused)
        QApplication::beep();
    return addresses;
}

void PFLinksSource::doubleClicked()
{
    // Works on the selection rather than on the clicked row. A category cannot be selected, so
    // double-clicking one with no link selected ends here.
    const QList<PFLink *> links = selectedLinks();
    if (links.isEmpty())
        return;
    PFDocument *document = currentDocument();
    if (!document)
        return;
    const QString href = links.first()->HREF();
    if (!isBrowsable(href)) {
        QApplication::beep();
        return;
    }
    document->doBrowseURLString(href);
}

void PFLinksSource::addSelectedToDocument()
{
    PFDocument *document = currentDocument();
    // The document is looked up before the addresses are collected, so there is no beep for a
    // refused link when there is nowhere to add the others.
    if (!document)
        return;
    const QStringList addresses = selectedAddressesForDocument();
    if (!addresses.isEmpty())
        document->addURLsForExtraction(addresses);
}

void PFLinksSource::browseSelected()
{
    PFDocument *document = currentDocument();
    if (!document)
        return;
    const QStringList addresses = selectedAddressesForDocument();
    if (!addresses.isEmpty())
        document->addURLsForBrowsing(addresses);
}

bool PFLinksSource::copySelectedToGeneralPasteboardForView(PFLinksOutlineView *view)
{
    Q_UNUSED(view);
    QList<const PFLink *> items;
    for (PFLink *link : selectedLinks())
        items.append(link);
    QMimeData *mime = items.isEmpty() ? nullptr : mimeDataForItems(items);
    if (!mime) {
        QApplication::beep();
        return false;
    }
    // The clipboard takes ownership of the data, so it must not be deleted or used here
    // afterwards.
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    return true;
}

// The model ---------------------------------------------------------------------

PFLink *PFLinksSource::nodeForIndex(const QModelIndex &index) const
{
    // The internal pointer is a PFLink only in indexes made by this model; casting that of another
    // model would be undefined.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<PFLink *>(index.internalPointer());
}

QModelIndex PFLinksSource::indexForNode(const PFLink *node, int column) const
{
    if (!node)
        return QModelIndex();
    // Categories stay in the tree while the outline shows none, and createIndex does not check
    // rows. Without this test a hidden category would get an index that rowCount contradicts.
    if (!node->parent() && node->row() >= rowCount(QModelIndex()))
        return QModelIndex();
    return createIndex(node->row(), column, const_cast<PFLink *>(node));
}

QModelIndex PFLinksSource::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= 2 || row < 0 || row >= rowCount(parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, column, mCategoryArray.at(size_t(row)).get());
    PFLink *node = nodeForIndex(parent);
    PFLink *child = node ? node->childAtIndex(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex PFLinksSource::parent(const QModelIndex &child) const
{
    PFLink *node = nodeForIndex(child);
    if (!node || !node->parent())
        return QModelIndex();
    // The parent index is in column 0, where Qt models keep children; rowCount answers 0 for any
    // other column.
    return createIndex(node->parent()->row(), 0, node->parent());
}

int PFLinksSource::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid()) {
        // Whether the categories are visible is decided here and nowhere else in the model. They
        // are shown or hidden all together, so a change in any of these conditions needs a call
        // that ends in reloadOutline or a reset.
        if (!mVisible || !mHasCurrentDocument || !hasCurrentPage() || mHTMLObjects.isEmpty())
            return 0;
        return numberOfCategories();
    }
    PFLink *node = nodeForIndex(parent);
    return node ? node->numberOfChildren() : 0;
}

int PFLinksSource::columnCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent);
    return 2;
}

bool PFLinksSource::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return rowCount(parent) > 0;
    PFLink *node = nodeForIndex(parent);
    // Only a titled category can be expanded.
    return node && node->isCategory() && !node->title().isNull() && node->numberOfChildren() > 0;
}

QVariant PFLinksSource::data(const QModelIndex &index, int role) const
{
    PFLink *node = nodeForIndex(index);
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The first column shows the title and the second the address. Tooltips give the same text
        // in full, which helps where the column shortens it.
        if (index.column() == 0)
            return node->title();
        return node->HREF();
    case Qt::FontRole:
        if (node->isCategory() && theOutlineView) {
            QFont font = theOutlineView->font();
            font.setBold(true);
            return font;
        }
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant PFLinksSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section > 1)
        return QVariant();
    // The identifier is fixed while the displayed name is translated, so code that asks for this
    // role does not depend on the language.
    if (role == MarlquistTableExtensions::ColumnIdentifierRole)
        return section == 0 ? kNameColumn : kURLColumn;
    if (role == Qt::DisplayRole)
        return kit::localizedString(section == 0 ? QStringLiteral("LinksColumnName") : QStringLiteral("LinksColumnURL"));
    return QVariant();
}

Qt::ItemFlags PFLinksSource::flags(const QModelIndex &index) const
{
    PFLink *node = nodeForIndex(index);
    if (!node)
        return Qt::NoItemFlags;
    // A category can be dragged but not selected, so a selection consists of links only. dragRows
    // makes up for this by looking at the pressed row.
    if (node->isCategory())
        return node->title().isNull() ? Qt::NoItemFlags : (Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList PFLinksSource::mimeTypes() const
{
    return {QStringLiteral("text/uri-list"), QStringLiteral("text/x-moz-url"), QStringLiteral("text/plain"),
            QStringLiteral("application/x-pageforager-bookmarks"), QStringLiteral("text/tab-separated-values")};
}

QMimeData *PFLinksSource::mimeData(const QModelIndexList &indexes) const
{
    QList<const PFLink *> items;
    for (const QModelIndex &index : indexes) {
        // A selected row brings an index for each column; taking column 0 alone keeps a link from
        // being written twice.
        if (index.column() != 0)
            continue;
        if (PFLink *node = nodeForIndex(index))
            items.append(node);
    }
    return mimeDataForItems(items);
}

// PFLinksOutlineView ----------------------------------------------------------------

PFLinksOutlineView::PFLinksOutlineView(QWidget *parent) : MQStripedOutlineView(parent)
{
    setObjectName(QStringLiteral("linksOutline"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
}

PFLinksSource *PFLinksOutlineView::linksSource() const
{
    return qobject_cast<PFLinksSource *>(model());
}

int PFLinksOutlineView::dragBadgeCountForRows(const QModelIndexList &rows) const
{
    PFLinksSource *source = linksSource();
    if (rows.isEmpty() || !source)
        return 0;
    // One link gets no badge, one category shows the number of its links, and several rows show
    // their own number. A category of 12 links thus gives 12, and three selected links give 3.
    if (rows.size() == 1) {
        PFLink *node = source->nodeForIndex(rows.first());
        if (!node || !node->isCategory())
            return 0;
        return node->numberOfChildren();
    }
    return int(rows.size());
}

QPixmap PFLinksOutlineView::dragImageForRows(const QModelIndexList &rows, QPoint *offset) const
{
    const int count = dragBadgeCountForRows(rows);
    if (count > 0) {
        QPoint badgeOffset;
        const QImage badged =
            MQUtility::badgedDragImageForDragItemCount(count, QStringLiteral("DragURLImage"), &badgeOffset);
        if (!badged.isNull()) {
            // The hot spot is the middle of the image moved back by the badge's offset: 64 by 48
            // with an offset of (4, 6) gives (28, 18).
            if (offset)
                *offset = QPoint(badged.width() / 2, badged.height() / 2) - badgeOffset;
            return QPixmap::fromImage(badged);
        }
    }
    // The rows as the outline draws them.
    QRect area;
    // The union is one rectangle across the whole width, so rows lying between the dragged ones
    // are in the picture too.
    for (const QModelIndex &row : rows) {
        const QRect rect = visualRect(row);
        area = area.united(QRect(0, rect.top(), viewport()->width(), rect.height()));
    }
    if (area.isEmpty())
        return QPixmap();
    // Keeps the picture where the rows were under the pointer: pressed at (30, 50) with the area
    // starting at y = 40, the hot spot is (30, 10).
    if (offset)
        *offset = mPressPosition - area.topLeft();
    return viewport()->grab(area);
}

void PFLinksOutlineView::copy(QObject *sender)
{
    Q_UNUSED(sender);
    if (PFLinksSource *source = linksSource())
        source->copySelectedToGeneralPasteboardForView(this);
}

void PFLinksOutlineView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy(nullptr);
        event->accept();
        return;
    }
    MQStripedOutlineView::keyPressEvent(event);
}

void PFLinksOutlineView::mousePressEvent(QMouseEvent *event)
{
    // Position and row are noted before the base class handles the press, because the later moves,
    // the drag picture and dragRows all refer to this point. Dragging is switched on again in case
    // the last gesture had turned it off.
    mPressPosition = event->position().toPoint();
    mPressedIndex = indexAt(mPressPosition);
    mGesture = Gesture::Undecided;
    setDragEnabled(true);
    MQStripedOutlineView::mousePressEvent(event);
}

void PFLinksOutlineView::mouseMoveEvent(QMouseEvent *event)
{
    if (mGesture == Gesture::Undecided && (event->buttons() & Qt::LeftButton)) {
        const QPoint delta = event->position().toPoint() - mPressPosition;
        if (delta.manhattanLength() >= QApplication::startDragDistance()) {
            // Up or down extends the selection over the rows; sideways
            // drags them out.
            mGesture = std::abs(delta.y()) > std::abs(delta.x()) ? Gesture::Selecting : Gesture::Dragging;
            setDragEnabled(mGesture == Gesture::Dragging);
        }
    }
    MQStripedOutlineView::mouseMoveEvent(event);
}

void PFLinksOutlineView::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class finishes the gesture under the drag setting it was running with; only then is
    // the setting put back.
    MQStripedOutlineView::mouseReleaseEvent(event);
    mGesture = Gesture::None;
    setDragEnabled(true);
}

QModelIndexList PFLinksOutlineView::dragRows() const
{
    PFLinksSource *source = linksSource();
    if (!source)
        return {};
    // A category is not selectable, but its row drags all its links.
    if (PFLink *pressed = source->nodeForIndex(mPressedIndex); pressed && pressed->isCategory())
        return {mPressedIndex.sibling(mPressedIndex.row(), 0)};
    QModelIndexList rows;
    for (PFLink *link : source->selectedLinks())
        rows.append(source->indexForNode(link));
    return rows;
}

void PFLinksOutlineView::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions);
    PFLinksSource *source = linksSource();
    const QModelIndexList rows = dragRows();
    if (!source || rows.isEmpty())
        return;
    QMimeData *mime = source->mimeData(rows);
    // No data means no drag, as for a category without links.
    if (!mime)
        return;
    // The drag object takes ownership of the MIME data, and Qt deletes the drag object itself once
    // the drag is over.
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    QPoint offset;
    const QPixmap image = dragImageForRows(rows, &offset);
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(offset);
    }
    // Links are copied wherever they go.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// PFLinksController -----------------------------------------------------------------

PFLinksController *PFLinksController::sharedController()
{
    return gSharedController;
}

PFLinksController::PFLinksController(QObject *parent) : QObject(parent)
{
    gSharedController = this;
    auto *panel = new LinksPanel(this);
    mPanel = panel;
    panel->setObjectName(QStringLiteral("linksInspector"));
    panel->setWindowTitle(kit::localizedString(QStringLiteral("LinksInspectorTitle")));
    panel->resize(460, 420);
    // The window keeps the keyboard until closed and stays in front of
    // nothing: a normal window, not a tool window that hides with the
    // application.
    panel->setAttribute(Qt::WA_QuitOnClose, false);

    mOutline = new PFLinksOutlineView(panel);
    mAddButton = new QPushButton(kit::localizedString(QStringLiteral("LinksAddToDocument")), panel);
    mAddButton->setObjectName(QStringLiteral("linksAddButton"));
    mBrowseButton = new QPushButton(kit::localizedString(QStringLiteral("LinksBrowse")), panel);
    mBrowseButton->setObjectName(QStringLiteral("linksBrowseButton"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(mBrowseButton);
    buttons->addWidget(mAddButton);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(mOutline, 1);
    layout->addLayout(buttons);

    // The source is a child of the controller while the outline and the buttons belong to the
    // panel. awakeFromNib needs these widgets, so they are made first.
    mSource = new PFLinksSource(this);
    mSource->awakeFromNib(mOutline, mAddButton, mBrowseButton);
    connect(mAddButton, &QAbstractButton::clicked, mSource, [this] { mSource->addSelectedToDocument(); });
    connect(mBrowseButton, &QAbstractButton::clicked, mSource, [this] { mSource->browseSelected(); });

    // Every window that appears is watched for minimising and restoring.
    qApp->installEventFilter(this);
    // Windows that already exist will not necessarily send another show event, so they are watched
    // from here; later ones are picked up by eventFilter.
    for (QWindow *window : QGuiApplication::topLevelWindows())
        watchWindow(window);
}

PFLinksController::~PFLinksController()
{
    // The filter goes first so that no event reaches a half-destroyed controller. The panel is
    // deleted by hand, with the outline and buttons in it. The source goes afterwards, when
    // QObject deletes its children.
    qApp->removeEventFilter(this);
    if (gSharedController == this)
        gSharedController = nullptr;
    delete mPanel;
}

void PFLinksController::appDidFinishLaunching()
{
    if (!kit::UserDefaults::standardUserDefaults().boolForKey(kVisibleKey))
        return;
    // A second call replaces a waiting timer, so the window is revealed once.
    delete mInitialRevealTimer;
    mInitialRevealTimer = new QTimer(this);
    mInitialRevealTimer->setSingleShot(true);
    mInitialRevealTimer->setInterval(InitialRevealMilliseconds);
    connect(mInitialRevealTimer, &QTimer::timeout, this, &PFLinksController::doInitialReveal);
    mInitialRevealTimer->start();
}

void PFLinksController::doInitialReveal()
{
    if (mInitialRevealTimer) {
        mInitialRevealTimer->stop();
        // Runs inside the timer's own signal, where deleting the timer directly would destroy the
        // sender; deleteLater waits for the event loop.
        mInitialRevealTimer->deleteLater();
        mInitialRevealTimer = nullptr;
    }
    // revealPanel takes the keyboard, so the window that had it is remembered and activated again.
    // The QPointer turns null if that window is deleted in between.
    QPointer<QWidget> key = QApplication::activeWindow();
    revealPanel();
    if (key && key != mPanel) {
        key->raise();
        key->activateWindow();
    }
}

void PFLinksController::revealPanel()
{
    mPanel->show();
    mPanel->raise();
    mPanel->activateWindow();
}

void PFLinksController::togglePanel()
{
    // A window that is open behind others is brought to the front instead of being closed; only
    // the active one closes.
    if (mPanel->isVisible() && mPanel->isActiveWindow())
        mPanel->close();
    else
        revealPanel();
}

void PFLinksController::windowMinimizeChange()
{
    mSource->validateInterface(nullptr);
}

void PFLinksController::windowDidBecomeKey()
{
    // The window is activated many times while open, and the defaults are written on the first of
    // them only. mOpen is set before the menus are updated, because they show its value.
    if (!mOpen) {
        kit::UserDefaults &defaults = kit::UserDefaults::standardUserDefaults();
        defaults.setObject(true, kVisibleKey);
        defaults.synchronize();
    }
    mOpen = true;
    updateMenuItems();
    mSource->becameVisible(true);
}

void PFLinksController::windowWillClose()
{
    // The application closing its windows as it quits leaves the window
    // open for the next launch.
    if (!mQuitting) {
        kit::UserDefaults &defaults = kit::UserDefaults::standardUserDefaults();
        defaults.setObject(false, kVisibleKey);
        defaults.synchronize();
    }
    mOpen = false;
    updateMenuItems();
    // The source then empties the outline and stops computing lists until the window opens again.
    mSource->becameVisible(false);
}

void PFLinksController::applicationWillQuit()
{
    mQuitting = true;
}

void PFLinksController::updateMenuItems()
{
    // Every document window has its own menu bar with the item.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        for (QAction *action : window->findChildren<QAction *>()) {
            // An item is recognised by the command stored in its data, so its text can be
            // translated or changed freely.
            if (action->data().toByteArray() == menuCommand()) {
                action->setCheckable(true);
                action->setChecked(mOpen);
            }
        }
    }
}

void PFLinksController::watchWindow(QWindow *window)
{
    // A window shown repeatedly arrives here each time. The unique connection keeps one state
    // change from calling the slot several times; it works with a member function but not with a
    // lambda.
    if (window)
        connect(window, &QWindow::windowStateChanged, this, &PFLinksController::windowMinimizeChange,
                Qt::UniqueConnection);
}

bool PFLinksController::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the Quit event before the application object handles it, so the flag is up
    // by the time the windows are closed and their open state stays saved.
    if (event->type() == QEvent::Quit && watched == qApp)
        applicationWillQuit();
    if (event->type() == QEvent::Show) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Picks ordinary top-level windows and leaves out dialogs, menus and tooltips, which have
        // other window types. The native handle may be null, which watchWindow allows for.
        if (widget && widget->isWindow() && widget->windowType() == Qt::Window) {
            watchWindow(widget->windowHandle());
            // A window that arrives shows the item's state in its menus.
            if (widget != mPanel)
                updateMenuItems();
        }
    }
    // The base class returns false, so the filter observes events without holding any of them
    // back.
    return QObject::eventFilter(watched, event);
}

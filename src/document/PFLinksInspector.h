#pragma once

// The links inspector: one window for the whole application that lists the
// links of one captured page, grouped into fixed categories (all, unique,
// inactive, descendants, linked images, the page's own images, and the
// document's suggestions), and adds them to the current document, browses
// them, copies them or drags them out.
//
// Whoever owns the inspector (a document in its editor tab, or a document's
// browser in its browser tab) hands the source a set of pages, the index of
// the current one and the suggestions; the categories describe the current
// page against the rest of the set.
//
//   PFLink              one row: a category or a link
//   PFLinksSource       the outline's model and the window's content
//   PFLinksOutlineView  the outline: copy, drags of rows as copies
//   PFLinksController   the window: shown and hidden by a menu item,
//                       reopened after launch, remembered across launches

#include "util/MQStripedOutlineView.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <memory>
#include <vector>

class MQHTMLObject;
class PFDocument;
class QAbstractButton;
class QMimeData;
class QTimer;
class QWindow;

// One row of the outline.
class PFLink
{
public:
    PFLink();
    ~PFLink();
    PFLink(const PFLink &) = delete;
    PFLink &operator=(const PFLink &) = delete;

    void setIsCategory(bool category) { mIsCategory = category; }
    bool isCategory() const { return mIsCategory; }
    // A link's text, an image's file name or a suggestion's title; for a
    // category its title (null for the reserved one).
    void setTitle(const QString &title) { mTitle = title; }
    const QString &title() const { return mTitle; }
    // The address; null for a category.
    void setHREF(const QString &href) { mHREF = href; }
    const QString &HREF() const { return mHREF; }

    // Appends a link node with that title and address.
    PFLink *addChildWithTitle(const QString &title, const QString &href);
    void slaughterChildren();
    int numberOfChildren() const;
    // Null when the index is outside the children.
    PFLink *childAtIndex(int index) const;
    QList<PFLink *> children() const;
    PFLink *parent() const { return mParent; }
    // The position among the parent's children (or among the categories).
    int row() const { return mRow; }
    void setRow(int row) { mRow = row; }
    // "<PFLink 0x...: 'title' address>", or "... N children" without one.
    QString description() const;

private:
    bool mIsCategory = false;
    QString mTitle;
    QString mHREF;
    std::unique_ptr<std::vector<std::unique_ptr<PFLink>>> mChildren;
    PFLink *mParent = nullptr;
    int mRow = 0;
};

class PFLinksOutlineView;

class PFLinksSource : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The platform's "not found", which means no current page.
    static constexpr int NotFound = 2147483647;

    enum Category { All = 0, Unique = 1, Inactive = 2, Descendants = 3, LinkedImages = 4, Reserved = 5,
                    Images = 6, Suggestions = 7 };

    // The address and title of one listed link.
    struct Link
    {
        QString title;
        QString href;
        bool operator==(const Link &other) const { return title == other.title && href == other.href; }
    };
    // The children of the categories 0 to 6 for one current page.
    struct Categories
    {
        QList<Link> lists[7];
    };

    // What the other pages of a set are and link to, for the Inactive and
    // Unique tests: built once per set, checked against the pages' link
    // counts on every use so that a page that loaded since is seen.
    class LinkIndex
    {
    public:
        // Whether the index still describes these pages.
        bool describes(const QList<std::shared_ptr<MQHTMLObject>> &pages) const;
        void rebuild(const QList<std::shared_ptr<MQHTMLObject>> &pages);
        // Makes the index describe `pages`: the pages added after those it
        // describes are added (a new entry's page), anything else rebuilds.
        void update(const QList<std::shared_ptr<MQHTMLObject>> &pages);
        // Whether some page of the set is at `href`, apart from one "/" at
        // the end of either.
        bool isPage(const QString &href) const;
        // The number of pages of the set (counted once each) that link to
        // `href`.
        int pagesLinkingTo(const QString &href) const { return mLinkedBy.value(href); }

    private:
        // The pages of `pages` from `first` on; mPages holds those before.
        void add(const QList<std::shared_ptr<MQHTMLObject>> &pages, qsizetype first);

        QList<const MQHTMLObject *> mPages;
        QList<qsizetype> mLinkCounts;
        QSet<QString> mURLs;
        QHash<QString, int> mLinkedBy;
        QSet<const MQHTMLObject *> mCounted;
    };

    // The categories of the page at `index` of `pages` (empty lists for no
    // current page). With an index, Unique and Inactive are hash look-ups;
    // without one, every link is compared with every other page's links.
    static Categories categoriesForPage(const QList<std::shared_ptr<MQHTMLObject>> &pages, int index,
                                        const LinkIndex *links);

    // The instance the application made at start; null before.
    static PFLinksSource *sharedSource();

    // Becomes the shared instance; the window set-up gives it the outline.
    explicit PFLinksSource(QObject *parent = nullptr);
    ~PFLinksSource() override;

    // Set-up with the window's outline and buttons: the saved columns and
    // expanded categories, seven empty categories, no current page.
    void awakeFromNib(PFLinksOutlineView *outline, QAbstractButton *addButton, QAbstractButton *browseButton);
    PFLinksOutlineView *outlineView() const { return theOutlineView; }

    // Owners: compared by identity only, never used.
    void setOwner(const void *owner) { mOwner = owner; }
    const void *owner() const { return mOwner; }
    // Deselects every row, takes the set and leaves no current page.
    void setHTMLObjectArray(const QList<std::shared_ptr<MQHTMLObject>> &pages);
    const QList<std::shared_ptr<MQHTMLObject>> &HTMLObjects() const { return mHTMLObjects; }
    // An index outside the set (negative or too large) means no current page.
    void setCurrentIndex(int index);
    int currentIndex() const { return mCurrentIndex; }
    // Whether the current index names a page of the set: neither -1 (after
    // set-up) nor NotFound, nor past the end.
    bool hasCurrentPage() const;
    // Dictionaries with "Title" and "Url"; the eighth category exists while
    // the list is not empty.
    void setSuggestionsArray(const QVariantList &suggestions);
    // The toolbar item's action: the window comes to the front.
    void becomeVisible(QObject *sender = nullptr);
    // Saves the outline's columns with their widths ("linksInspectCols").
    void detach();

    // From the window.
    void becameVisible(bool visible);
    bool isVisible() const { return mVisible; }
    bool hasCurrentDocument() const { return mHasCurrentDocument; }
    // Re-reads the current document, reloads the outline (keeping the
    // user's expanded categories) and enables the buttons.
    void validateInterface(QObject *sender = nullptr);

    void updateSoon();
    void sortLinkEntries();
    int numberOfCategories() const { return int(mCategoryArray.size()); }
    PFLink *categoryAtIndex(int index) const;
    // Expanded categories, highest index first; empty when none.
    QList<int> expandedCategories() const;
    bool setExpandedCategories(const QList<int> &categories);
    void saveCurrentExpandedCategories();

    // The links as copies and drags give them (null when nothing can be
    // written: no links, or a category without children).
    static QMimeData *mimeDataForItems(const QList<const PFLink *> &items);
    // The selected link rows, in row order.
    QList<PFLink *> selectedLinks() const;

    // Actions. Only http, https and file addresses go to the document; the
    // others beep.
    void doubleClicked();
    void addSelectedToDocument();
    void browseSelected();
    // False (after a beep) when nothing was selected or written.
    bool copySelectedToGeneralPasteboardForView(PFLinksOutlineView *view);

    // The row's node, null for the root or an invalid index.
    PFLink *nodeForIndex(const QModelIndex &index) const;
    QModelIndex indexForNode(const PFLink *node, int column = 0) const;

    // QAbstractItemModel.
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    // The outline's notices.
    void outlineViewItemDidCollapse();
    void outlineViewItemDidExpand();
    void outlineViewSelectionDidChange();

private:
    // Runs `change` on the nodes as one reload of the outline.
    template <typename Change>
    void reloadAround(Change &&change);
    void reloadOutline();
    void setCategoryTitle(int category, const char *key);
    static PFDocument *currentDocument();
    QStringList selectedAddressesForDocument();

    PFLinksOutlineView *theOutlineView = nullptr;
    QPointer<QAbstractButton> addToDocButton;
    QPointer<QAbstractButton> browseButton;
    QList<std::shared_ptr<MQHTMLObject>> mHTMLObjects;
    int mCurrentIndex = -1;
    std::vector<std::unique_ptr<PFLink>> mCategoryArray;
    QVariantList mLastSuggestionsArray;
    bool mHasLastSuggestions = false;
    QList<int> mLastExpandedCategories;
    bool mHasLastExpandedCategories = false;
    bool mVisible = false;
    bool mHasCurrentDocument = false;
    bool mIgnoreCollapseAndExpand = false;
    bool mIsCollapsing = false;
    const void *mOwner = nullptr;
    LinkIndex mLinkIndex;
    // The root's row count as the view last saw it.
    int mShownCategories = 0;
};

class PFLinksOutlineView : public MQStripedOutlineView
{
    Q_OBJECT

public:
    explicit PFLinksOutlineView(QWidget *parent = nullptr);

    PFLinksSource *linksSource() const;
    // The count the drag image's badge shows for these rows (column 0):
    // 0 for the plain row image (no rows, or one link), the children of a
    // single category, else the number of rows.
    int dragBadgeCountForRows(const QModelIndexList &rows) const;
    // The drag image: the rows as drawn, or the badged "DragURLImage";
    // `offset` gets where the pointer holds it.
    QPixmap dragImageForRows(const QModelIndexList &rows, QPoint *offset) const;

public slots:
    void copy(QObject *sender = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QModelIndexList dragRows() const;

    QPoint mPressPosition;
    QPersistentModelIndex mPressedIndex;
    // Decided once the pointer has moved far enough: up or down selects,
    // sideways drags.
    enum class Gesture { None, Undecided, Selecting, Dragging } mGesture = Gesture::None;
};

class PFLinksController : public QObject
{
    Q_OBJECT

public:
    static constexpr int InitialRevealMilliseconds = 250;

    // The application's one controller (made by the application at start);
    // null before.
    static PFLinksController *sharedController();
    // Makes the window, its outline, buttons and the shared source.
    explicit PFLinksController(QObject *parent = nullptr);
    ~PFLinksController() override;

    QWidget *thePanel() const { return mPanel; }
    PFLinksSource *theSource() const { return mSource; }
    PFLinksOutlineView *outlineView() const { return mOutline; }
    QAbstractButton *addButton() const { return mAddButton; }
    QAbstractButton *browseButton() const { return mBrowseButton; }
    QTimer *initialRevealTimer() const { return mInitialRevealTimer; }
    bool isPanelOpen() const { return mOpen; }

    // After launch: the window reopens 0.25 s later when it was open at the
    // last quit ("linksInspectorVisible").
    void appDidFinishLaunching();
    // Shows the window behind the one the user works in, which keeps the
    // keyboard.
    void doInitialReveal();
    // The menu item: closes the window when it has the keyboard, else
    // brings it to the front.
    void togglePanel();
    // Shows the window in front, with the keyboard.
    void revealPanel();
    // Any window was minimised or restored: the current document may have
    // changed.
    void windowMinimizeChange();
    // The window's open and close.
    void windowDidBecomeKey();
    void windowWillClose();
    // The application quits: the window closes with it but counts as open
    // at the next launch.
    void applicationWillQuit();
    // The command of the menu item that shows the window.
    static const char *menuCommand() { return "toggleLinksInspector"; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateMenuItems();
    void watchWindow(QWindow *window);

    QWidget *mPanel = nullptr;
    PFLinksSource *mSource = nullptr;
    PFLinksOutlineView *mOutline = nullptr;
    QAbstractButton *mAddButton = nullptr;
    QAbstractButton *mBrowseButton = nullptr;
    QTimer *mInitialRevealTimer = nullptr;
    bool mOpen = false;
    bool mQuitting = false;
};

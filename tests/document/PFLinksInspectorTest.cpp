// The links inspector: the categories of the current page against the rest
// of the set, the rows the outline shows, suggestions, the expanded state
// kept across reloads and launches, what copies and drags write, the
// actions on the current document and the window's open and close.

#include "DocumentEntriesTestSupport.h"

#include "document/PFApplicationServices.h"
#include "document/PFDocumentWindow.h"
#include "document/PFLinksInspector.h"
#include "document/PFMenuTable.h"
#include "kit/defaults/UserDefaults.h"
#include "kit/plist/PropertyList.h"
#include "page/capture/MQHTMLObject.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMimeData>
#include <QTest>
#include <QtTest/qtestcase.h>
#include <QTimer>

namespace {

using Pages = QList<std::shared_ptr<MQHTMLObject>>;

// A loaded page at `url` whose body is `body`.
std::shared_ptr<MQHTMLObject> page(const QString &url, const QString &body)
{
    auto html = MQHTMLObject::initWithURLString(url);
    const QByteArray bytes = (QStringLiteral("<html><body>") + body + QStringLiteral("</body></html>")).toUtf8();
    // Contents and response headers go in under the page's own address, as a finished load would
    // supply them, so the links can be read from the HTML without a network.
    html->setChildDataFromResources(
        {{url, std::make_shared<const QByteArray>(bytes)}},
        {{url, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}}}}, {});
    return html;
}

// One anchor for each address, in the order given. arg() replaces both "%1" marks, so the address
// is the link's title as well as its target.
QString links(const QStringList &hrefs)
{
    QString body;
    for (const QString &href : hrefs)
        body += QStringLiteral("<a href=\"%1\">%1</a> ").arg(href);
    return body;
}

// Order and duplicates are kept, so comparing the result also checks the order of the links.
QStringList hrefsOf(const QList<PFLinksSource::Link> &list)
{
    QStringList hrefs;
    for (const PFLinksSource::Link &link : list)
        hrefs.append(link.href);
    return hrefs;
}

// The application as the inspector sees it. It installs itself as the shared services for its
// lifetime and takes itself out again. A test sets `current` to choose the current document; the
// pointer is not owned, and changing it notifies nobody.
struct Services : PFApplicationServices
{
    PFDocument *current = nullptr;
    Services() { PFApplicationServices::setShared(this); }
    ~Services() override { PFApplicationServices::setShared(nullptr); }
    PFDocument *currentDocument() const override { return current; }
    PFDocument *emptyDocument() override { return current; }
    QList<PFDocument *> documents() const override { return current ? QList<PFDocument *>{current} : QList<PFDocument *>{}; }
    void setIsLoadingDocument(bool) override {}
    bool isLoadingDocument() const override { return false; }
};

// The standard defaults are shared by the whole process, so open categories, columns or the
// visible flag left by one test would otherwise be picked up by the controller of the next.
void clearDefaults()
{
    kit::UserDefaults &defaults = kit::UserDefaults::standardUserDefaults();
    for (const char *key : {"expandedLinkCategories", "linksInspectCols", "linksInspectorVisible"})
        defaults.removeObjectForKey(QString::fromLatin1(key));
}

// The application's links window with a current document.
struct InspectorFixture
{
    // The order of the members matters. They are destroyed from the last up, so the controller
    // goes while the shared services and the document are still there.
    EntriesFixture entries;
    Services services;
    std::unique_ptr<PFLinksController> controller;

    InspectorFixture()
    {
        // Both steps come before the controller is made, because a new controller takes up saved
        // state from the defaults.
        clearDefaults();
        services.current = &entries.document;
        controller = std::make_unique<PFLinksController>();
    }
    PFLinksSource *source() const { return controller->theSource(); }
    PFLinksOutlineView *outline() const { return controller->outlineView(); }
    // Goes from the category's number to its node and from there to the model index. Tests call it
    // again after the rows change instead of holding on to an old index.
    QModelIndex category(int index) const { return source()->indexForNode(source()->categoryAtIndex(index)); }
    // Gives the source the three things it needs for rows besides a document: a set, an index and
    // a visible panel. Only the source is told that it is visible; no window opens.
    void show(const Pages &pages, int index)
    {
        source()->setHTMLObjectArray(pages);
        source()->setCurrentIndex(index);
        source()->becameVisible(true);
    }
    void select(const QList<QModelIndex> &rows)
    {
        // Each select() below adds to the selection, so what was selected earlier has to go first.
        // The Rows flag extends each index over all columns.
        outline()->selectionModel()->clearSelection();
        for (const QModelIndex &row : rows)
            outline()->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

} // namespace

TEST(LinksInspectorTest, CategoriesOfTheCurrentPage)
{
    const QString here = QStringLiteral("http://h.org/a/b/page.html");
    // The first page has nine links, the last one to itself, which leaves eight in All. A link can
    // be in several categories: other.html is in Descendants, Inactive and Unique.
    const Pages set{
        page(here, links({QStringLiteral("http://h.org/a/b/other.html"), QStringLiteral("http://h.org/a/b/"),
                          QStringLiteral("http://h.org/a/up.html"), QStringLiteral("http://h.org/x"),
                          QStringLiteral("http://h.org/shared.html"), QStringLiteral("http://h.org/PIC.JPG"),
                          QStringLiteral("http://h.org/clip.mov"), QStringLiteral("http://h.org/doc.html"),
                          here})),
        // Another page of the set at "x/" and one that links to shared.html.
        page(QStringLiteral("http://h.org/x/"), links({QStringLiteral("http://h.org/shared.html")})),
    };
    struct Row
    {
        int category;
        QStringList hrefs;
    };
    // Each list follows the order of the links on the page. Inactive is the eight links without
    // "x", so seven. Unique drops shared.html as well and has six; "x" is missing there too,
    // although no other page links to it.
    const QList<Row> rows{
        // A file of the folder and the folder itself lie below; the parent's file does not.
        {PFLinksSource::Descendants, {QStringLiteral("http://h.org/a/b/other.html"), QStringLiteral("http://h.org/a/b/")}},
        {PFLinksSource::LinkedImages, {QStringLiteral("http://h.org/PIC.JPG"), QStringLiteral("http://h.org/clip.mov")}},
        // "x" is the page at "x/"; the page itself is in the set.
        {PFLinksSource::Inactive,
         {QStringLiteral("http://h.org/a/b/other.html"), QStringLiteral("http://h.org/a/b/"),
          QStringLiteral("http://h.org/a/up.html"), QStringLiteral("http://h.org/shared.html"),
          QStringLiteral("http://h.org/PIC.JPG"), QStringLiteral("http://h.org/clip.mov"),
          QStringLiteral("http://h.org/doc.html")}},
        // shared.html is linked from the other page too.
        {PFLinksSource::Unique,
         {QStringLiteral("http://h.org/a/b/other.html"), QStringLiteral("http://h.org/a/b/"),
          QStringLiteral("http://h.org/a/up.html"), QStringLiteral("http://h.org/PIC.JPG"),
          QStringLiteral("http://h.org/clip.mov"), QStringLiteral("http://h.org/doc.html")}},
    };
    PFLinksSource::LinkIndex index;
    index.rebuild(set);
    // Null makes categoriesForPage work from the set itself instead of a prepared index. The two
    // ways must agree, so each expected row is checked against both.
    const QList<const PFLinksSource::LinkIndex *> ways{&index, nullptr};
    for (const PFLinksSource::LinkIndex *links : ways) {
        const PFLinksSource::Categories categories = PFLinksSource::categoriesForPage(set, 0, links);
        // The page model leaves out the link to the page itself.
        EXPECT_EQ(categories.lists[PFLinksSource::All].size(), 8);
        for (const Row &row : rows)
            EXPECT_EQ(hrefsOf(categories.lists[row.category]), row.hrefs)
                << row.category << (links ? " indexed" : " scanned");
    }

    // One page alone: Inactive is every link but the one to itself, and
    // Unique the same.
    const Pages alone{set.first()};
    // The index still describes two pages and has to be made again. With the second page gone, "x"
    // names no page of the set and shared.html has no other page linking to it, so Inactive grows
    // from seven to eight and Unique from six to eight.
    index.rebuild(alone);
    const PFLinksSource::Categories single = PFLinksSource::categoriesForPage(alone, 0, &index);
    EXPECT_EQ(single.lists[PFLinksSource::Inactive].size(), 8);
    EXPECT_EQ(single.lists[PFLinksSource::Unique], single.lists[PFLinksSource::Inactive]);

    // Without "//" a page has no folder, and nothing lies below it.
    const Pages folderless{page(QStringLiteral("about:blank"), links({QStringLiteral("about:blank/x")}))};
    EXPECT_TRUE(PFLinksSource::categoriesForPage(folderless, 0, nullptr).lists[PFLinksSource::Descendants].isEmpty());

    // No current page, whatever the index says.
    for (int none : {-1, 2, PFLinksSource::NotFound})
        EXPECT_TRUE(PFLinksSource::categoriesForPage(set, none, nullptr).lists[PFLinksSource::All].isEmpty()) << none;
}

TEST(LinksInspectorTest, TheIndexAndTheScanGiveTheSameAnswers)
{
    // Pages linking in a ring and to the page after next, some with and
    // some without a trailing "/".
    Pages set;
    // Targets are taken modulo 15 while only p0 to p11 are pages, so some links lead to no page.
    // Page 11 links to p12, p13/ and, as 16 % 15 is 1, to p1.
    const int count = 12;
    for (int i = 0; i < count; ++i) {
        QStringList hrefs;
        // The link two steps on ends in "/", while pages with an odd number have the "/" in their
        // address. Page 0 thus links to p1, p2/ and p5 where the pages are p1/, p2 and p5/: the
        // same pages but for the slash.
        for (int step : {1, 2, 5})
            hrefs.append(QStringLiteral("http://r.org/p%1%2").arg((i + step) % (count + 3)).arg(step == 2 ? "/" : ""));
        hrefs.append(QStringLiteral("http://r.org/only%1").arg(i));
        set.append(page(QStringLiteral("http://r.org/p%1%2").arg(i).arg(i % 2 ? "/" : ""), links(hrefs)));
    }
    // The same object now stands at 3 and at 12, making 13 positions. The index has to count such
    // a page as the scan does.
    set.append(set.at(3)); // one page twice
    // Made for the first pages, then given the rest as new entries give
    // them.
    PFLinksSource::LinkIndex index;
    // Five of the thirteen positions are indexed at first. update() then has to bring in the rest
    // and end with the same answers as a scan of the full set.
    index.rebuild(set.mid(0, 5));
    EXPECT_FALSE(index.describes(set));
    index.update(set);
    EXPECT_TRUE(index.describes(set));
    for (int i = 0; i < set.size(); ++i) {
        const auto indexed = PFLinksSource::categoriesForPage(set, i, &index);
        const auto scanned = PFLinksSource::categoriesForPage(set, i, nullptr);
        // These seven lists come from the pages' links. Suggestions are handed to the source
        // separately and play no part here.
        for (int category = 0; category < 7; ++category)
            EXPECT_EQ(indexed.lists[category], scanned.lists[category]) << i << " " << category;
    }
    // A page whose links changed since is seen.
    Pages changed = set;
    changed[0] = page(QStringLiteral("http://r.org/p0"), links({QStringLiteral("http://r.org/new")}));
    EXPECT_FALSE(index.describes(changed));
    // The update must take away what the replaced page contributed as well as add what the new one
    // brings: "new" goes from no page to one, "only0" from one page to none.
    index.update(changed);
    EXPECT_EQ(index.pagesLinkingTo(QStringLiteral("http://r.org/new")), 1);
    EXPECT_EQ(index.pagesLinkingTo(QStringLiteral("http://r.org/only0")), 0);
}

TEST(LinksInspectorTest, RowsNeedAVisiblePanelACurrentDocumentAndACurrentPage)
{
    InspectorFixture fixture;
    PFLinksSource *source = fixture.source();
    const Pages set{page(QStringLiteral("http://h.org/one.html"), links({QStringLiteral("http://h.org/two.html")})),
                    page(QStringLiteral("http://h.org/two.html"), QString())};
    // After set-up the index is -1: no current page, even when shown.
    source->becameVisible(true);
    EXPECT_EQ(source->currentIndex(), -1);
    EXPECT_FALSE(source->hasCurrentPage());
    EXPECT_EQ(source->rowCount(), 0);
    // Hidden again, so that the set and the index below arrive while the panel is not visible.
    source->becameVisible(false);

    // Hidden: a set and an index show nothing until the panel shows.
    source->setHTMLObjectArray(set);
    source->setCurrentIndex(0);
    EXPECT_EQ(source->rowCount(), 0);
    source->becameVisible(true);
    // Seven rows, one for each fixed category, whether or not it has links. The reserved row is
    // among them, so row numbers and category numbers stay in step.
    ASSERT_EQ(source->rowCount(), 7);
    EXPECT_EQ(source->rowCount(fixture.category(PFLinksSource::All)), 1);
    EXPECT_EQ(source->data(fixture.category(PFLinksSource::All)).toString(), QStringLiteral("All links (1)"));
    // The reserved row: no title, not expandable, not selectable.
    const QModelIndex reserved = fixture.category(PFLinksSource::Reserved);
    EXPECT_FALSE(source->hasChildren(reserved));
    EXPECT_FALSE(source->flags(reserved) & Qt::ItemIsSelectable);

    struct Row
    {
        int index;
        int rows;
    };
    // Page 1 has no links and still gets its seven rows, because what counts is that there is a
    // page. Index 2 is one past the end of the set and gives none, like -1 and NotFound. The rows
    // follow each change of index while the panel stays visible.
    for (const Row &row : {Row{1, 7}, Row{2, 0}, Row{-1, 0}, Row{PFLinksSource::NotFound, 0}}) {
        source->setCurrentIndex(row.index);
        EXPECT_EQ(source->rowCount(), row.rows) << row.index;
    }
    // No current document: no rows.
    source->setCurrentIndex(0);
    fixture.services.current = nullptr;
    // Setting the pointer tells the source nothing. validateInterface() makes it look at the
    // current document again and drop its rows, although the set, the index and the panel are
    // unchanged.
    source->validateInterface();
    EXPECT_EQ(source->rowCount(), 0);
}

TEST(LinksInspectorTest, SuggestionsMakeAnEighthCategory)
{
    InspectorFixture fixture;
    PFLinksSource *source = fixture.source();
    fixture.show({page(QStringLiteral("http://h.org/"), QString())}, 0);
    // The third entry has a title but no "Url", so it gets no row: three entries in, two
    // suggestions counted.
    const QVariantList two{
        QVariantMap{{QStringLiteral("Title"), QStringLiteral("T1")}, {QStringLiteral("Url"), QStringLiteral("http://s.org/1")}},
        QVariantMap{{QStringLiteral("Title"), QStringLiteral("T2")}, {QStringLiteral("Url"), QStringLiteral("http://s.org/2")}},
        QVariantMap{{QStringLiteral("Title"), QStringLiteral("no address")}},
    };
    source->setSuggestionsArray(two);
    ASSERT_EQ(source->rowCount(), 8);
    EXPECT_EQ(source->categoryAtIndex(PFLinksSource::Suggestions)->numberOfChildren(), 2);
    EXPECT_EQ(source->data(fixture.category(PFLinksSource::Suggestions)).toString(), QStringLiteral("Suggestions (2)"));
    // The same list again replaces the first one. Were it added on, there would be four children
    // here.
    source->setSuggestionsArray(two);
    EXPECT_EQ(source->rowCount(), 8);
    EXPECT_EQ(source->categoryAtIndex(PFLinksSource::Suggestions)->numberOfChildren(), 2);
    // An empty list takes the whole category away instead of leaving "Suggestions (0)", and asking
    // for its node then gives null. Callers have to allow for that.
    source->setSuggestionsArray({});
    EXPECT_EQ(source->rowCount(), 7);
    EXPECT_EQ(source->categoryAtIndex(PFLinksSource::Suggestions), nullptr);
}

TEST(LinksInspectorTest, ExpandedCategoriesAreKeptAcrossReloadsAndSaved)
{
    InspectorFixture fixture;
    PFLinksSource *source = fixture.source();
    const Pages set{page(QStringLiteral("http://h.org/a.html"), links({QStringLiteral("http://h.org/a.png")})),
                    page(QStringLiteral("http://h.org/b.html"), links({QStringLiteral("http://h.org/b.png")}))};
    fixture.show(set, 0);
    fixture.outline()->expand(fixture.category(PFLinksSource::All));
    fixture.outline()->expand(fixture.category(PFLinksSource::LinkedImages));
    // The comparison is sensitive to order. The defaults hold the same category numbers in the
    // same order, and they are written as soon as a row opens, not first at quit.
    EXPECT_EQ(source->expandedCategories(), (QList<int>{4, 0}));
    EXPECT_EQ(kit::UserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("expandedLinkCategories")),
              (QVariantList{4, 0}));
    // Another page: the same categories stay open.
    source->setCurrentIndex(1);
    // The second page brings other links, so the open state has to be tied to the category and put
    // back on the new rows.
    EXPECT_TRUE(fixture.outline()->isExpanded(fixture.category(PFLinksSource::All)));
    EXPECT_TRUE(fixture.outline()->isExpanded(fixture.category(PFLinksSource::LinkedImages)));
    fixture.outline()->collapse(fixture.category(PFLinksSource::All));
    fixture.outline()->collapse(fixture.category(PFLinksSource::LinkedImages));
    // When the last category closes, the key is removed; no empty list is stored.
    EXPECT_FALSE(kit::UserDefaults::standardUserDefaults().contains(QStringLiteral("expandedLinkCategories")));

    // The next launch starts with what was saved.
    kit::UserDefaults::standardUserDefaults().setObject(QVariantList{6}, QStringLiteral("expandedLinkCategories"));
    // The old controller goes after the value was stored, so its end must leave the key alone. The
    // new one reads the 6 and reports it once rows are shown, without any expand() call.
    fixture.controller.reset();
    fixture.controller = std::make_unique<PFLinksController>();
    fixture.show({page(QStringLiteral("http://h.org/"), QStringLiteral("<img src=\"i.gif\">"))}, 0);
    EXPECT_EQ(fixture.source()->expandedCategories(), QList<int>{6});
}

TEST(LinksInspectorTest, CopiesAndDragsWriteTheLeadLinkTheBookmarksAndTheTabbedText)
{
    // A category built by hand, without a source or a page, is enough because mimeDataForItems
    // works on the links it is given. The "é" in the first title shows whether each format keeps
    // text beyond ASCII.
    PFLink category;
    category.setIsCategory(true);
    category.setTitle(QStringLiteral("All"));
    PFLink *first = category.addChildWithTitle(QStringLiteral("T1 é"), QStringLiteral("http://a.org/1"));
    PFLink *second = category.addChildWithTitle(QStringLiteral("T2"), QStringLiteral("http://a.org/2"));

    // Two links, and the category standing for both, write the same.
    for (const QList<const PFLink *> &items : {QList<const PFLink *>{first, second}, QList<const PFLink *>{&category}}) {
        // The caller owns the returned data, hence the unique_ptr.
        std::unique_ptr<QMimeData> mime(PFLinksSource::mimeDataForItems(items));
        ASSERT_TRUE(mime);
        // Plain text and the address list carry the lead link alone, so a target that takes one
        // address gets exactly one. The second link is found in the tabbed text and the bookmarks.
        // Lines of a text/uri-list end in CR LF.
        EXPECT_EQ(mime->text(), QStringLiteral("http://a.org/1"));
        EXPECT_EQ(mime->data(QStringLiteral("text/uri-list")), QByteArray("http://a.org/1\r\n"));
        const QByteArray moz = mime->data(QStringLiteral("text/x-moz-url"));
        // This format is UTF-16 with the address, a line feed and the title. size() counts bytes,
        // and two bytes make one code unit, hence the division by 2.
        EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(moz.constData()), moz.size() / 2),
                  QStringLiteral("http://a.org/1\nT1 é"));
        // A line is title, tab, address. Line feeds stand between lines and not after the last
        // one.
        EXPECT_EQ(mime->data(QStringLiteral("text/tab-separated-values")),
                  QStringLiteral("T1 é\thttp://a.org/1\nT2\thttp://a.org/2").toUtf8());
        // The bookmarks are a property list, so they are read back and compared by key; the exact
        // bytes of the list don't matter.
        const QVariantList bookmarks =
            kit::PropertyList::read(mime->data(QStringLiteral("application/x-pageforager-bookmarks"))).toList();
        ASSERT_EQ(bookmarks.size(), 2);
        const QVariantMap lead = bookmarks.first().toMap();
        EXPECT_EQ(lead.value(QStringLiteral("URLString")).toString(), QStringLiteral("http://a.org/1"));
        EXPECT_EQ(lead.value(QStringLiteral("WebBookmarkType")).toString(), QStringLiteral("WebBookmarkTypeLeaf"));
        EXPECT_EQ(lead.value(QStringLiteral("URIDictionary")).toMap().value(QStringLiteral("title")).toString(),
                  QStringLiteral("T1 é"));
    }

    // One link: no bookmark list.
    std::unique_ptr<QMimeData> one(PFLinksSource::mimeDataForItems({second}));
    ASSERT_TRUE(one);
    EXPECT_FALSE(one->hasFormat(QStringLiteral("application/x-pageforager-bookmarks")));
    EXPECT_EQ(one->data(QStringLiteral("text/tab-separated-values")), QByteArray("T2\thttp://a.org/2"));

    // An empty category writes nothing.
    PFLink empty;
    empty.setIsCategory(true);
    empty.setTitle(QStringLiteral("None"));
    // Null, not an empty object: with nothing to write there is nothing to put on the clipboard,
    // and callers must check before using the result.
    EXPECT_EQ(PFLinksSource::mimeDataForItems({&empty}), nullptr);
}

TEST(LinksInspectorTest, CopyTheSelectedLinksOrBeep)
{
    InspectorFixture fixture;
    fixture.show({page(QStringLiteral("http://h.org/"), links({QStringLiteral("http://h.org/1"), QStringLiteral("http://h.org/2")}))},
                 0);
    // A known text on the clipboard shows that a copy with nothing selected returns false and
    // leaves the earlier contents in place.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    EXPECT_FALSE(fixture.source()->copySelectedToGeneralPasteboardForView(fixture.outline()));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    const QModelIndex all = fixture.category(PFLinksSource::All);
    fixture.outline()->expand(all);
    // Row 1 is the second link, so the expected text can't come from merely taking the first one.
    fixture.select({fixture.source()->index(1, 0, all)});
    fixture.outline()->setFocus();
    // The first copy called the source directly. This one goes through the outline's own handling
    // of the keys.
    QTest::keyClick(fixture.outline(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://h.org/2"));
}

TEST(LinksInspectorTest, ActionsSendOnlyBrowsableAddressesToTheCurrentDocument)
{
    InspectorFixture fixture;
    fixture.show({page(QStringLiteral("http://h.org/"),
                       QStringLiteral("<a href=\"ftp://h.org/file\">ftp</a> <a href=\"http://h.org/ok\">ok</a>"))},
                 0);
    PFLinksSource *source = fixture.source();
    const QModelIndex all = fixture.category(PFLinksSource::All);
    ASSERT_EQ(source->rowCount(all), 2);
    // Nothing is selected yet, so there is nothing to add.
    EXPECT_FALSE(fixture.controller->addButton()->isEnabled());
    fixture.outline()->expand(all);
    // One ftp and one http link together: the buttons are enabled for the mixed selection, and the
    // action sorts out which addresses go on. Two links are selected, one entry is made.
    fixture.select({source->index(0, 0, all), source->index(1, 0, all)});
    EXPECT_TRUE(fixture.controller->addButton()->isEnabled());
    EXPECT_TRUE(fixture.controller->browseButton()->isEnabled());

    source->addSelectedToDocument();
    EXPECT_EQ(fixture.entries.entryNames().size(), 1);
    EXPECT_EQ(fixture.entries.document.pfEntries().value(0)->address(), QStringLiteral("http://h.org/ok"));

    // Loads recorded so far are dropped, so that anything in the list afterwards comes from the
    // two calls below.
    fixture.entries.browser->loads.clear();
    // Only the ftp link is selected now. A double click and the browse action both have to hold it
    // back.
    fixture.select({source->index(0, 0, all)});
    source->doubleClicked();
    source->browseSelected();
    EXPECT_TRUE(fixture.entries.browser->loads.isEmpty());

    // Without a current document nothing happens.
    fixture.services.current = nullptr;
    // This is the http link that was accepted before, so its address is no reason to refuse it.
    // The count stays at one because there is no document to add to.
    fixture.select({source->index(1, 0, all)});
    source->addSelectedToDocument();
    EXPECT_EQ(fixture.entries.entryNames().size(), 1);
}

TEST(LinksInspectorTest, DragImagesCountTheDraggedLinks)
{
    InspectorFixture fixture;
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append(QStringLiteral("http://h.org/%1").arg(i));
    fixture.show({page(QStringLiteral("http://h.org/"), links(twelve))}, 0);
    PFLinksSource *source = fixture.source();
    const QModelIndex all = fixture.category(PFLinksSource::All);
    fixture.outline()->expand(all);
    struct Row
    {
        QModelIndexList rows;
        int badge;
    };
    // A badge of 0 means none is drawn: no rows and a single link both give 0. A category counts
    // for the links below it, so one dragged row can give 12, while three separate links give 3.
    const QList<Row> rows{
        {{}, 0},
        {{source->index(0, 0, all)}, 0},
        {{all}, 12},
        {{source->index(0, 0, all), source->index(3, 0, all), source->index(7, 0, all)}, 3},
    };
    for (const Row &row : rows)
        EXPECT_EQ(fixture.outline()->dragBadgeCountForRows(row.rows), row.badge) << row.rows.size();
    // The rows need a place on screen first, because the height of the row's picture is compared
    // with visualRect().
    fixture.controller->thePanel()->show();
    // One link drags as its row; a category as the 32-point picture with
    // the badge overhanging its corner, held where the plain picture is.
    QPoint offset;
    const QPixmap row = fixture.outline()->dragImageForRows({source->index(0, 0, all)}, &offset);
    EXPECT_EQ(row.height(), fixture.outline()->visualRect(source->index(0, 0, all)).height());
    const QPixmap badged = fixture.outline()->dragImageForRows({all}, &offset);
    EXPECT_GT(badged.width(), 32);
    EXPECT_GT(badged.height(), 32);
    // dragImageForRows also sets the point at which the picture is held. The badge makes the
    // picture larger, and the point must still lie inside it.
    EXPECT_TRUE(QRect(QPoint(0, 0), badged.size()).contains(offset));
}

TEST(LinksInspectorTest, TheWindowOpensClosesAndIsRemembered)
{
    InspectorFixture fixture;
    kit::UserDefaults &defaults = kit::UserDefaults::standardUserDefaults();
    QWidget *panel = fixture.controller->thePanel();
    EXPECT_EQ(panel->windowType(), Qt::Window);

    // Not remembered as open: no reveal after launch.
    fixture.controller->appDidFinishLaunching();
    EXPECT_EQ(fixture.controller->initialRevealTimer(), nullptr);

    // Toggling has three outcomes, taken in turn below: a hidden window opens, an open one without
    // the keyboard comes forward, and an open one with the keyboard closes. Opening and closing
    // change the saved flag and tell the source as well.
    fixture.controller->togglePanel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(fixture.controller->isPanelOpen());
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("linksInspectorVisible")));
    EXPECT_TRUE(fixture.source()->isVisible());

    // Open but another window has the keyboard: toggling brings it forward.
    QWidget other;
    other.show();
    other.activateWindow();
    // Tells Qt directly which window is active, so the outcome of the toggle doesn't wait on a
    // window manager.
    QApplication::setActiveWindow(&other);
    fixture.controller->togglePanel();
    EXPECT_TRUE(panel->isVisible());

    QApplication::setActiveWindow(panel);
    fixture.controller->togglePanel();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(fixture.controller->isPanelOpen());
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("linksInspectorVisible")));
    EXPECT_FALSE(fixture.source()->isVisible());

    // Remembered as open: it comes back a quarter second after launch,
    // behind the window the user works in.
    defaults.setObject(true, QStringLiteral("linksInspectorVisible"));
    fixture.controller->appDidFinishLaunching();
    ASSERT_NE(fixture.controller->initialRevealTimer(), nullptr);
    EXPECT_EQ(fixture.controller->initialRevealTimer()->interval(), PFLinksController::InitialRevealMilliseconds);
    EXPECT_TRUE(fixture.controller->initialRevealTimer()->isSingleShot());
    QApplication::setActiveWindow(&other);
    // Called directly instead of waiting for the timer. It has to drop the timer and show the
    // panel without activating it, so the other window keeps the keyboard.
    fixture.controller->doInitialReveal();
    EXPECT_EQ(fixture.controller->initialRevealTimer(), nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &other);
}

TEST(LinksInspectorTest, TheWindowShowsTheCategoriesOffscreen)
{
    InspectorFixture fixture;
    fixture.show({page(QStringLiteral("http://h.org/a/"), links({QStringLiteral("http://h.org/a/b"), QStringLiteral("http://h.org/c.png")}))},
                 0);
    QWidget *panel = fixture.controller->thePanel();
    // A fixed size gives the rows room, whatever size the window would otherwise open with.
    panel->resize(420, 300);
    fixture.controller->revealPanel();
    fixture.outline()->expand(fixture.category(PFLinksSource::All));
    const QImage image = panel->grab().toImage();
    ASSERT_FALSE(image.isNull());
    QSet<QRgb> colours;
    // Every third pixel in each direction is enough to collect the colours. An unpainted panel
    // would be almost uniform, so more than four colours shows that something was drawn, without
    // tying the check to a style or font.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 4);
    EXPECT_EQ(fixture.outline()->model()->rowCount(), 7);
}

TEST(LinksInspectorTest, TheMenuItemFollowsTheWindowAndQuittingKeepsItOpenForNextTime)
{
    InspectorFixture fixture;
    kit::UserDefaults &defaults = kit::UserDefaults::standardUserDefaults();
    fixture.controller->revealPanel();
    // A document window made while the window is open shows the check mark.
    PFDocument document;
    document.makeWindowControllers();
    PFDocumentWindow *window = document.theWindow();
    window->show();
    // The item is found by the command the controller names, not by its title or its place in the
    // menu.
    QAction *item = window->menuBarTable()->actionForCommand(PFLinksController::menuCommand());
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isChecked());
    // The item's command closes the window when it has the keyboard.
    QApplication::setActiveWindow(fixture.controller->thePanel());
    window->menuBarTable()->perform(item);
    EXPECT_FALSE(fixture.controller->thePanel()->isVisible());
    EXPECT_FALSE(item->isChecked());

    // The item exists already this time, so its check mark has to follow the window instead of
    // being set when the menu is made.
    fixture.controller->revealPanel();
    EXPECT_TRUE(item->isChecked());
    // Closing the window normally clears the saved flag. After this call it must not, or windows
    // closing as part of quitting would make the next launch forget that the inspector was open.
    fixture.controller->applicationWillQuit();
    fixture.controller->thePanel()->close();
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("linksInspectorVisible")));
    // The window is deleted here, after the document is closed but while the document object still
    // exists.
    document.close();
    delete window;
}

TEST(LinksInspectorTest, MinimisingAWindowLooksAtTheCurrentDocumentAgain)
{
    InspectorFixture fixture;
    fixture.show({page(QStringLiteral("http://h.org/"), links({QStringLiteral("http://h.org/1")}))}, 0);
    ASSERT_EQ(fixture.source()->rowCount(), 7);
    QWidget other;
    other.show();
    // The window has to be really on screen first, or minimising it might not count as a change.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // The current document went (its window was minimised, say).
    fixture.services.current = nullptr;
    // The window has nothing to do with the inspector, and validateInterface() is not called here.
    // The change of state alone has to make the source look at the current document again.
    other.setWindowState(Qt::WindowMinimized);
    // The second look may come only through the event loop, so the row count is polled until it is
    // 0 or the time runs out.
    QTRY_COMPARE(fixture.source()->rowCount(), 0);
    EXPECT_FALSE(fixture.source()->hasCurrentDocument());
}

TEST(LinksInspectorTest, TheColumnsAreSavedAtQuitAndComeBackAtTheNextLaunch)
{
    InspectorFixture fixture;
    kit::UserDefaults &defaults = kit::UserDefaults::standardUserDefaults();
    QHeaderView *header = fixture.outline()->header();
    // After the move below, section 0 is the last one on screen. Were the last section stretched,
    // the view would set its width and the 150 would be lost.
    header->setStretchLastSection(false);
    // moveSection() takes positions on screen, while resizeSection() takes the section's own
    // number. The second column moves to the front, and the width goes to the column that was
    // first before.
    header->moveSection(1, 0);
    header->resizeSection(0, 150);
    // Detaching the source writes the columns to the defaults. They are stored in the order on
    // screen, which puts "url" first.
    fixture.source()->detach();
    const QVariantList saved = defaults.arrayForKey(QStringLiteral("linksInspectCols"));
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.first().toMap().value(QStringLiteral("identifier")).toString(), QStringLiteral("url"));

    fixture.controller.reset();
    fixture.controller = std::make_unique<PFLinksController>();
    QHeaderView *next = fixture.outline()->header();
    // Position 0 on screen holds section 1, so the order came back; section 0 is 150 wide, so the
    // width did too. Both have to return, each for the right column.
    EXPECT_EQ(next->logicalIndex(0), 1);
    EXPECT_EQ(next->sectionSize(0), 150);
}

TEST(LinksInspectorTest, TheSamePageAgainKeepsTheSelectedLinks)
{
    InspectorFixture fixture;
    const Pages set{page(QStringLiteral("http://h.org/a"), links({QStringLiteral("http://h.org/1"), QStringLiteral("http://h.org/2")})),
                    page(QStringLiteral("http://h.org/b"), links({QStringLiteral("http://h.org/3")}))};
    fixture.show(set, 0);
    const QModelIndex all = fixture.category(PFLinksSource::All);
    fixture.outline()->expand(all);
    // Row 1 is selected, not row 0, so a selection that fell back to the first link would be
    // noticed below.
    fixture.select({fixture.source()->index(1, 0, all)});
    // The document repeats its selection whenever the text selection moves.
    fixture.source()->setCurrentIndex(0);
    ASSERT_EQ(fixture.source()->selectedLinks().size(), 1);
    EXPECT_EQ(fixture.source()->selectedLinks().first()->HREF(), QStringLiteral("http://h.org/2"));
    // Another page: other rows, nothing selected.
    fixture.source()->setCurrentIndex(1);
    EXPECT_TRUE(fixture.source()->selectedLinks().isEmpty());
}

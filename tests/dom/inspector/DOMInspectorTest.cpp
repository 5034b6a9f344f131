/*
 * Exercises the DOM inspector window and its tree model on small HTML pages parsed on the spot.
 * The model tests give a page's tree to the model alone and check the mapping between nodes and
 * indexes both ways. The inspector tests use a fixture that parses a page, hands its parser to an
 * inspector and reveals the window; they then drive selection, filter, history and clipboard and
 * read back what the views show. The selected node is the shared state: details, highlight,
 * copying and navigation follow it, while the filter field narrows the CSS lines.
 */
#include "dom/utilities/DOMTestPage.h"

#include "dom/html/nodes/HTMLTextNode.h"
#include "dom/inspector/DOMInspector.h"
#include "dom/inspector/DOMInspectorTreeModel.h"
#include "dom/utilities/DOMUtilities.h"
#include "kit/defaults/UserDefaults.h"
#include "util/PFPreferences.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeView>

#include <gtest/gtest.h>

using domtest::Page;

namespace {

// The markup nests a text in an inline B, in a block P, in a DIV, with a comment and a SPAN beside
// P, so one page serves the parent, enclosing-block, highlight and pruning checks. It is plain
// ASCII, so a byte offset in the source is also a character position in the view.
const char *const kPage = "<html><head><title>T</title></head><body>"
                          "<div id=d><p class=\"x y\">one <b>two</b></p><!-- note --><span>three</span></div>"
                          "</body></html>";

// Ties a parsed page to a revealed inspector on it. A null sheet gives a page without style
// sheets.
struct Inspected
{
    explicit Inspected(const char *html = kPage, const char *sheet = domtest::kUserAgentSheet) : page(html, sheet)
    {
        inspector = DOMInspector::inspector();
        inspector->setHTMLParser(page.parser);
        inspector->setUpAndReveal();
    }
    // The destructor body runs before the members are destroyed, so the inspector goes while the
    // page's nodes still exist. If the inspector is already gone, the pointer is null and the
    // delete does nothing.
    ~Inspected() { delete inspector.data(); }

    Page page;
    // A QPointer turns null when its object is destroyed, which lets a test see that closing the
    // window deleted the inspector.
    QPointer<DOMInspector> inspector;
};

// Preferences go to a scratch file for the length of a test.
struct ScratchDefaults
{
    // The directory member is built before this body runs, so its path is ready. Each instance
    // names a file in a new directory, where none exists yet.
    ScratchDefaults() { kit::UserDefaults::setStandardUserDefaultsPath(dir.filePath(QStringLiteral("defaults.plist"))); }
    // The path is reset first and the directory removed afterwards, with the member, so the
    // defaults never point into a deleted directory.
    ~ScratchDefaults() { kit::UserDefaults::setStandardUserDefaultsPath(QString()); }
    QTemporaryDir dir;
};

} // namespace

TEST(DOMInspectorTreeModel, RowsTextsAndRanges)
{
    const Page page("<p>a<!--c--></p>", nullptr);
    DOMInspectorTreeModel model;
    model.setDocumentTree(page.tree);
    // The invalid root index stands for the document tree, so the top-level rows are the tree's
    // children and the tree itself needs no index.
    ASSERT_EQ(model.rowCount(), int(page.tree->childCount()));
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(DOMInspectorTreeModel::columnIdentifier(0), QStringLiteral("element"));
    EXPECT_EQ(DOMInspectorTreeModel::columnIdentifier(1), QStringLiteral("range"));

    HTMLElementNode *p = page.element(EHTMLElement_P);
    const QModelIndex pIndex = model.indexForNode(p);
    ASSERT_TRUE(pIndex.isValid());
    EXPECT_EQ(model.nodeForIndex(pIndex), p);
    EXPECT_EQ(model.data(pIndex).toString(), QStringLiteral("<P>"));
    // The range column gives location and length of the start tag: "<p>" begins at byte 0 and is 3
    // long, so the text, the comment and the end tag do not count.
    EXPECT_EQ(model.data(model.indexForNode(p, 1)).toString(), QStringLiteral("{0, 3}"));
    EXPECT_TRUE(model.hasChildren(pIndex));
    ASSERT_EQ(model.rowCount(pIndex), 2);
    const QModelIndex text = model.index(0, 0, pIndex);
    const QModelIndex comment = model.index(1, 0, pIndex);
    EXPECT_EQ(model.data(text).toString(), QStringLiteral("#text"));
    EXPECT_EQ(model.data(comment).toString(), QStringLiteral("#comment"));
    EXPECT_FALSE(model.hasChildren(text));
    // Two indexes are equal only if row, column, internal data and model agree, so parent() and
    // indexForNode() have to build the same index for P.
    EXPECT_EQ(model.parent(text), pIndex);

    // The HTML element made by the parser has no range: nothing in that column.
    const QModelIndex html = model.index(0, 1);
    EXPECT_FALSE(model.data(html).isValid());
    // The document tree itself and foreign nodes have no row.
    EXPECT_FALSE(model.indexForNode(page.tree).isValid());
    EXPECT_FALSE(model.indexForNode(nullptr).isValid());
    const Page other("<p>x", nullptr);
    EXPECT_FALSE(model.indexForNode(other.element(EHTMLElement_P)).isValid());
    EXPECT_FALSE(model.index(99, 0).isValid());
}

// A BODY of 50,000 paragraphs: every row and the parent of every row,
// without walking the siblings from the first for each.
TEST(DOMInspectorTreeModel, ManySiblingsAreListedOnce)
{
    // An open P ends where the next one starts, so these 200,000 bytes give 50,000 siblings with
    // one text each, not a deep nest.
    const Page page(QByteArray("<p>x").repeated(50000), nullptr);
    DOMInspectorTreeModel model;
    model.setDocumentTree(page.tree);
    HTMLElementNode *body = page.tree->findBODYElementCreatingIfNeeded(false);
    ASSERT_TRUE(body);
    const QModelIndex bodyIndex = model.indexForNode(body);
    QElapsedTimer timer;
    // The clock starts before the rows of BODY are asked for, so the cost of listing the children
    // is part of the measurement.
    timer.start();
    ASSERT_EQ(model.rowCount(bodyIndex), 50000);
    // Each pass goes down to the row, up to its parent and back from node to row. ASSERT ends the
    // test at the first wrong row instead of logging thousands of failures.
    for (int row = 0; row < 50000; ++row) {
        const QModelIndex index = model.index(row, 0, bodyIndex);
        ASSERT_TRUE(index.isValid());
        ASSERT_EQ(model.parent(index), bodyIndex);
        ASSERT_EQ(model.indexForNode(model.nodeForIndex(index)).row(), row);
    }
    // A walk from the first sibling would take about 25,000 steps on average, so 50,000 rows would
    // need some 1.25 billion steps for one kind of lookup alone.
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(model.nodeForIndex(model.index(49999, 0, bodyIndex)), body->lastChild());
}

TEST(DOMInspector, DetailsOfTextAndElements)
{
    // Declared before the fixture and so destroyed after it: the preferences set below stay in the
    // scratch file for the inspector's whole life.
    ScratchDefaults defaults;
    Inspected inspected;
    DOMInspector *inspector = inspected.inspector;
    HTMLTreeNode *text = inspected.page.element(EHTMLElement_B)->firstChildNode();

    // A text has no attributes, so its details open with the decoded text and a line of stars, and
    // the CSS parts follow.
    const QString textDetails = inspector->detailsTextForEntity(text);
    EXPECT_TRUE(textDetails.startsWith(QStringLiteral("Decoded text:\ntwo\n*****\nComputed CSS Properties:\n(\n")))
        << qPrintable(textDetails);
    // Either line is accepted as a sign that the computed list of the text is filled.
    EXPECT_TRUE(textDetails.contains(QStringLiteral("\"font-weight:bold; (Origin - User Agent)\"")) ||
                textDetails.contains(QStringLiteral("\"display:inline;")));
    EXPECT_TRUE(textDetails.contains(QStringLiteral("\n\nExplicit CSS Properties:\n")));

    const QString pDetails = inspector->detailsTextForEntity(inspected.page.element(EHTMLElement_P));
    EXPECT_TRUE(pDetails.startsWith(QStringLiteral("HTML Attributes:\n\"class\" = \"x y\";\n\nComputed CSS Properties:\n")))
        << qPrintable(pDetails);
    EXPECT_TRUE(pDetails.contains(QStringLiteral("\"display:block; (Origin - User Agent)\"")));
    // An element without attributes keeps the heading and shows (none) below it.
    const QString spanDetails = inspector->detailsTextForEntity(inspected.page.element(EHTMLElement_SPAN));
    EXPECT_TRUE(spanDetails.startsWith(QStringLiteral("HTML Attributes:\n(none)\n\n")));
    EXPECT_EQ(inspector->detailsTextForEntity(inspected.page.entity(EHTMLEntity_Comment)),
              inspected.page.entity(EHTMLEntity_Comment)->description().trimmed());

    // Each preference hides its part; with all three an element shows nothing.
    PFPreferences::setBool(true, DOMInspector::kHideHTMLKey);
    EXPECT_TRUE(inspector->detailsTextForEntity(inspected.page.element(EHTMLElement_P))
                    .startsWith(QStringLiteral("Computed CSS Properties:")));
    PFPreferences::setBool(true, DOMInspector::kHideComputedCSSKey);
    EXPECT_TRUE(inspector->detailsTextForEntity(inspected.page.element(EHTMLElement_P))
                    .startsWith(QStringLiteral("Explicit CSS Properties:")));
    PFPreferences::setBool(true, DOMInspector::kHideExplicitCSSKey);
    EXPECT_EQ(inspector->detailsTextForEntity(inspected.page.element(EHTMLElement_P)), QString());
    EXPECT_TRUE(inspector->detailsTextForEntity(text).startsWith(QStringLiteral("Decoded text:\ntwo\n*****")));

    // A page never set up with style sheets says so in both CSS parts.
    PFPreferences::setBool(false, DOMInspector::kHideComputedCSSKey);
    Inspected bare(kPage, nullptr);
    const QString bareDetails = bare.inspector->detailsTextForEntity(bare.page.element(EHTMLElement_P));
    EXPECT_EQ(bareDetails.count(DOMInspector::kNoStyleSheetsMessage), 2) << qPrintable(bareDetails);
}

TEST(DOMInspector, CSSFilterWords)
{
    // The style supplies color and column-count, which begin with "col", and background-color,
    // which only contains it, so anchored and plain matching can be told apart.
    Inspected inspected("<p style='color:red; background-color:blue; font-weight:bold; column-count:2'>x</p>");
    DOMInspector *inspector = inspected.inspector;
    HTMLElementNode *p = inspected.page.element(EHTMLElement_P);
    // The inspector takes the filter from its line edit, not from an argument, so the text is set
    // before the lines are asked for and stays in force afterwards.
    const auto linesFor = [&](const char *filter) {
        inspector->cssFilter()->setText(QString::fromLatin1(filter));
        return inspector->arrayOfSortedCSSPropertyDescriptionsForEntity(p);
    };
    const QStringList all = linesFor("");
    ASSERT_GT(all.size(), 10);
    // Comparing neighbours is enough to prove the whole list sorted; equal neighbours are allowed.
    for (qsizetype i = 1; i < all.size(); ++i)
        EXPECT_LE(all.at(i - 1).compare(all.at(i), Qt::CaseInsensitive), 0);

    // An opening quote ties the word to the start of the line and needs no closing one: "col finds
    // color:red but not background-color:blue.
    const QStringList quoted = linesFor("\"col");
    EXPECT_FALSE(quoted.isEmpty());
    for (const QString &line : quoted)
        EXPECT_TRUE(line.startsWith(QStringLiteral("col"))) << qPrintable(line);
    EXPECT_TRUE(quoted.contains(QStringLiteral("color:red; (Origin - Author)")));
    EXPECT_FALSE(quoted.join(u'|').contains(QStringLiteral("background-color")));

    const QStringList words = linesFor("font weight");
    qsizetype expected = 0;
    // Separate words are alternatives. A line with both, such as font-weight:bold, adds true, that
    // is 1, so it is counted once, just as it is listed once.
    for (const QString &line : all)
        expected += line.contains(QStringLiteral("font")) || line.contains(QStringLiteral("weight"));
    EXPECT_EQ(words.size(), expected);
    EXPECT_TRUE(words.contains(QStringLiteral("font-weight:bold; (Origin - Author)")));
    EXPECT_TRUE(linesFor("  ").isEmpty());   // only empty words: nothing matches
    // Case is ignored, and the word is matched against name and value together, which leaves a
    // single line.
    EXPECT_EQ(linesFor("FONT-WEIGHT:BOLD").size(), 1);

    // A predefined filter puts its text (its tool tip) into the field.
    QAction *first = inspector->cssFilterMenu()->actions().first();
    first->trigger();
    EXPECT_EQ(inspector->cssFilter()->text(), first->toolTip());
}

TEST(DOMInspector, NavigationAndHistory)
{
    Inspected inspected;
    DOMInspector *inspector = inspected.inspector;
    HTMLElementNode *p = inspected.page.element(EHTMLElement_P);
    HTMLElementNode *b = inspected.page.element(EHTMLElement_B);
    HTMLElementNode *span = inspected.page.element(EHTMLElement_SPAN);
    HTMLElementNode *div = inspected.page.element(EHTMLElement_DIV);

    // Each selection is appended to the history, whose last entry is the current node.
    ASSERT_TRUE(inspector->selectNode(p));
    ASSERT_TRUE(inspector->selectNode(b));
    ASSERT_TRUE(inspector->selectNode(span));
    EXPECT_EQ(inspector->history(), (QList<HTMLTreeNode *>{p, b, span}));
    // A step back moves the last entry to the end of the forward list: first span, then b. That
    // leaves p alone as the current node and {span, b} ahead, the nearest one last.
    inspector->goBack();
    inspector->goBack();
    EXPECT_EQ(inspector->selectedNode(), p);
    EXPECT_EQ(inspector->history(), QList<HTMLTreeNode *>{p});
    EXPECT_EQ(inspector->forwardHistory(), (QList<HTMLTreeNode *>{span, b}));
    inspector->goForward();
    EXPECT_EQ(inspector->selectedNode(), p);

    // Parent of the text inside B, then the enclosing block of B's text (P).
    HTMLTreeNode *two = b->firstChildNode();
    // Selecting a deep node has to open its ancestors, or its row would not be visible; the check
    // on B shows that.
    ASSERT_TRUE(inspector->selectNode(two));
    EXPECT_TRUE(inspector->outlineView()->isExpanded(inspector->model()->indexForNode(b)));
    inspector->goToParent();
    EXPECT_EQ(inspector->selectedNode(), b);
    inspector->selectNode(two);
    // From the text the search passes over the inline B and stops at P. Started on P it does not
    // return P itself, so the second call gives DIV.
    inspector->goToEnclosingBlock();
    EXPECT_EQ(inspector->selectedNode(), p);
    inspector->goToEnclosingBlock();
    EXPECT_EQ(inspector->selectedNode(), div);

    // Nothing selected: the navigation does nothing.
    inspector->outlineView()->selectionModel()->clearSelection();
    EXPECT_EQ(inspector->selectedNode(), nullptr);
    EXPECT_TRUE(inspector->highlightedRanges().isEmpty());
    EXPECT_TRUE(inspector->attribView()->toPlainText().isEmpty());
    inspector->goToParent();
    inspector->goToEnclosingBlock();
    EXPECT_EQ(inspector->selectedNode(), nullptr);
}

TEST(DOMInspector, RevealSelectionAndHighlight)
{
    Inspected inspected;
    DOMInspector *inspector = inspected.inspector;
    const QByteArray &data = inspected.page.parser->data();
    HTMLElementNode *b = inspected.page.element(EHTMLElement_B);
    // The added 1 or 2 moves the offset off the edge of the match, so that it lies within the tag
    // or the text and belongs to one node.
    const struct
    {
        qsizetype offset;
        HTMLTreeNode *expected;
    } rows[] = {
        {data.indexOf("</b>") + 2, b},                                   // inside the end tag
        {data.indexOf("<b>") + 1, b},                                    // inside the start tag
        {data.indexOf("three") + 2, inspected.page.element(EHTMLElement_SPAN)->firstChildNode()},
    };
    for (const auto &row : rows) {
        // A cursor without selected characters is enough, since the node is found from its
        // position. QTextCursor objects are copies, so it has to be given back with
        // setTextCursor() to take effect.
        QTextCursor cursor(inspector->htmlView()->document());
        cursor.setPosition(int(row.offset));
        inspector->htmlView()->setTextCursor(cursor);
        inspector->revealSelectionInTree();
        EXPECT_EQ(inspector->selectedNode(), row.expected) << row.offset;
    }

    // B's start tag, text and end tag are one highlighted run.
    inspector->selectNode(b);
    const qsizetype start = data.indexOf("<b>");
    // The 4 is the length of "</b>", so the run covers 3 + 3 + 4 = 10 characters. Unless the
    // adjacent pieces are merged, there would be three ranges and three selections.
    const qsizetype end = data.indexOf("</b>") + 4;
    EXPECT_EQ(inspector->highlightedRanges(), (QList<kit::Range>{kit::Range(start, end - start)}));
    EXPECT_EQ(inspector->htmlView()->extraSelections().size(), 1);
    EXPECT_TRUE(inspector->attribView()->toPlainText().startsWith(QStringLiteral("HTML Attributes:\n(none)")));
}

TEST(DOMInspector, SourceColoursAndUnparsedBytes)
{
    // "\r\n" stays two characters, so that byte offsets stay positions; the
    // stray end tag belongs to no node and stays red.
    const char *html = "<p>a\r\nb</p></zz>";
    Inspected inspected(html, nullptr);
    QTextDocument *document = inspected.inspector->htmlView()->document();
    // The document counts its final paragraph separator as a character, hence the minus one.
    EXPECT_EQ(document->characterCount() - 1, qsizetype(inspected.page.parser->data().size()));
    const auto colourAt = [&](int position) {
        // charFormat() describes the character before the cursor, so the cursor goes one past the
        // character asked for.
        QTextCursor cursor(document);
        cursor.setPosition(position + 1);
        return cursor.charFormat().foreground().color();
    };
    const DOMUtilities::ColorDictionary &colors = DOMUtilities::defaultColorsDictionary();
    // Of the 16 characters, 1 is the name in the start tag, 4 and 5 are the line break, 6 is "b",
    // and 16 - 2 = 14 is the second z of the stray end tag.
    EXPECT_EQ(colourAt(1), colors.value(DOMUtilities::kElementNameColorKey));
    EXPECT_EQ(colourAt(6), colors.value(DOMUtilities::kTextColorKey));   // "b" after the line break
    EXPECT_EQ(colourAt(int(qstrlen(html)) - 2), QColor(Qt::red));
}

TEST(DOMInspector, Copying)
{
    Inspected inspected;
    DOMInspector *inspector = inspected.inspector;
    QClipboard *clipboard = QGuiApplication::clipboard();

    // A comment has no CSS: the clipboard stays as it was.
    clipboard->setText(QStringLiteral("before"));
    inspector->selectNode(inspected.page.entity(EHTMLEntity_Comment));
    inspector->copyComputedCSSToClipboard();
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));

    inspector->selectNode(inspected.page.element(EHTMLElement_P));
    // Copying obeys the filter too, and leaves out the origin note that the details add after the
    // semicolon.
    inspector->cssFilter()->setText(QStringLiteral("\"display"));
    inspector->copyComputedCSSToClipboard();
    EXPECT_EQ(clipboard->text(), QStringLiteral("display:block;"));
    inspector->cssFilter()->clear();

    // Pruning keeps P, its content and its chain of ancestors, and drops the comment and the SPAN
    // beside it. The ids show the numbering: P is 1, B inside it 2, then outwards DIV 3 and BODY
    // 4.
    inspector->copySelfContainedHTMLForPrunedElementToClipboard();
    EXPECT_TRUE(clipboard->text().contains(
        QStringLiteral("<BODY id='BODY_4'><DIV id='DIV_3'><P id='P_1'>one <B id='B_2'>two</B></P></DIV></BODY>")))
        << qPrintable(clipboard->text());
    // P is still selected, yet the full copy starts at BODY and numbers from the top down.
    inspector->copySelfContainedHTMLToClipboard();
    EXPECT_TRUE(clipboard->text().contains(QStringLiteral("<BODY id='BODY_1'><DIV id='DIV_2'>")));

    // A frameset has no BODY: the clipboard is claimed and left empty.
    Inspected frames("<frameset><frame src=a></frameset>");
    // The clipboard still holds the HTML copied above, so an empty text proves that it was
    // replaced.
    frames.inspector->copySelfContainedHTMLToClipboard();
    EXPECT_TRUE(clipboard->text().isEmpty());
}

TEST(DOMInspector, WindowDrivenByKeysAndClosedByTheUser)
{
    // This DOCTYPE keeps the page out of quirks mode. The second page below has none and falls
    // into it, which the window title tells.
    Inspected inspected("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">"
                        "<body><p>one</p><p>two</p><p>three</p></body>");
    DOMInspector *inspector = inspected.inspector;
    QMainWindow *window = inspector->window();
    ASSERT_TRUE(window->isVisible());
    EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("Quirks")));
    Inspected quirks("<p>x");
    EXPECT_TRUE(quirks.inspector->window()->windowTitle().contains(QStringLiteral("Quirks")));

    QTreeView *outline = inspector->outlineView();
    outline->setFocus();
    // This also makes the first P the current row, from which the arrow key moves.
    inspector->selectNode(inspected.page.element(EHTMLElement_P));
    QTest::keyClick(outline, Qt::Key_Down);   // the next P: the first one is collapsed
    // A move by key has to be recorded in the history just like a call to selectNode(), or Back
    // would have nowhere to go.
    EXPECT_EQ(inspector->history().size(), 2);
    EXPECT_EQ(inspector->selectedNode(), inspected.page.element(EHTMLElement_P, 1));
    EXPECT_TRUE(inspector->attribView()->toPlainText().startsWith(QStringLiteral("HTML Attributes:")));

    // The Back command from the toolbar, through its shortcut.
    auto *back = window->findChild<QAction *>(QStringLiteral("goBack"));
    ASSERT_NE(back, nullptr);
    back->trigger();
    EXPECT_EQ(inspector->selectedNode(), inspected.page.element(EHTMLElement_P));
    QTest::keyClick(outline, Qt::Key_Right);   // expands the first P
    QTest::keyClick(outline, Qt::Key_Down);
    EXPECT_EQ(inspector->selectedNode(), inspected.page.element(EHTMLElement_P)->firstChildNode());
    EXPECT_TRUE(inspector->attribView()->toPlainText().startsWith(QStringLiteral("Decoded text:\none\n*****")));

    // Typing a filter refreshes the details.
    QTest::keyClicks(inspector->cssFilter(), QStringLiteral("\"display"));
    inspector->selectNode(inspected.page.element(EHTMLElement_P));
    EXPECT_TRUE(inspector->attribView()->toPlainText().contains(QStringLiteral("display:block")));
    EXPECT_FALSE(inspector->attribView()->toPlainText().contains(QStringLiteral("font-size")));

    // The window is painted into an image and every seventh pixel is sampled both ways; a blank
    // window would not give more than three colours.
    const QImage shot = window->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 3);

    // Closing the window deletes the inspector once the event ends.
    window->close();
    // No event loop is running here, so the deferred delete has to be delivered by hand. After it
    // the raw pointer "inspector" dangles, and only the QPointer may be asked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(inspected.inspector.isNull());
}

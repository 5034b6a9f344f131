// Maximum widths worked out only when a table's column widths read them: a
// table whose column widths cannot depend on its texts' widest lines leaves
// them unmeasured, and every table lays out as it does with each maximum
// measured as its cell is set up.

#include "RealPagesSupport.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/AttributedString.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "layout/table/PFCellData.h"
#include "layout/table/PFColumnWidthData.h"
#include "layout/table/PFPendingWidth.h"
#include "layout/table/PFTableContent.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace pftest;

namespace {

// Both layouts of a case are captured under this one address, so it cannot be a source of
// difference between them.
const QString kURL = QStringLiteral("http://test.example/maxima.html");

// Stands in for WORDS in the pages below and serves as a plain sentence for the tests that build
// cells without a page.
const char *const kWords =
    "The quick brown fox jumps over the lazy dog while the five boxing wizards jump quickly and a "
    "wizard's job is to vex chumps quickly in fog";

// Wraps a fragment in a page and puts the sentence in place of each WORDS. The match is
// case-sensitive, so lower-case "words" in LONG_TEXT stays, and MARK is left in the text for
// collect() to find.
QByteArray page(const char *body)
{
    return QByteArray("<html><body>") + QByteArray(body).replace("WORDS", kWords) + "</body></html>";
}

// Narrows the value to a float and writes its bit pattern in hex, so equal strings mean identical
// floats with no tolerance: 1.0 gives "3f800000", and 0.0 and -0.0 differ. Differences too small
// for a float vanish in the narrowing.
QString bits(qreal value)
{
    const float single = float(value);
    quint32 word = 0;
    std::memcpy(&word, &single, sizeof word);
    return QString::number(word, 16);
}

QString rectBits(const QRectF &rect)
{
    return bits(rect.x()) + ',' + bits(rect.y()) + ',' + bits(rect.width()) + ',' + bits(rect.height());
}

// What one table answers after layout. The lists run in column or cell order, so two layouts of
// the same page can be compared entry by entry.
struct TableFigures
{
    QList<float> values;
    QList<float> maxima;
    QList<float> minima;
    QList<float> cellMaxima;
    // True when at least one column still had an unmeasured maximum, noted before collect() asks
    // for the maxima.
    bool pending = false;
    // Looks at texts standing directly in this table's cells; a MARK inside a nested table sets
    // the flag on the nested table's figures instead.
    bool holdsMark = false;
};

// The outcome of one layout, held as plain numbers and strings, so it can outlive the controller
// and the tables it was read from.
struct Laid
{
    QList<TableFigures> tables;   // depth first, outermost first
    QStringList lines;            // every laid line, sorted
    QList<float> textMaxima;      // every text's maximum, as measured
};

// Reads a table's figures and then those of the tables nested in its cells. The order of reading
// matters: asking a column for its maximum works out a pending one, so the pending flags must be
// noted first or they would be lost.
void collect(PFTableContent *table, Laid *laid)
{
    TableFigures figures;
    // Columns are counted from 1 here, unlike the lists the figures go into.
    for (int column = 1; column <= table->numberOfColumns(); ++column) {
        const PFColumnWidthData *record = table->columnWidthDataForColumn(column);
        // One pending column is enough to mark the table, so a table with one fixed and one
        // waiting column counts as waiting.
        figures.pending = figures.pending || record->maximumIsPending();
        figures.values.append(record->value());
    }
    for (PFCellData *cell : table->arrayOfAllCells()) {
        for (const PFContentRef &content : cell->arrayOfContent()) {
            if (auto *text = dynamic_cast<PFTextContent *>(content.get())) {
                figures.holdsMark = figures.holdsMark || text->textStorage()->string().contains(QStringLiteral("MARK"));
                // Gathered across all tables into one list, in the order of the walk, and before
                // the columns are asked for their maxima below.
                laid->textMaxima.append(text->maximumWidthAsMeasured());
            }
        }
    }
    // Asked for last: asking works a pending maximum out.
    for (int column = 1; column <= table->numberOfColumns(); ++column) {
        figures.maxima.append(table->columnWidthDataForColumn(column)->maximum());
        figures.minima.append(table->columnWidthDataForColumn(column)->minimum());
    }
    for (PFCellData *cell : table->arrayOfAllCells())
        figures.cellMaxima.append(cell->maximumWidth());
    // Appended before going into the nested tables, which puts an outer table ahead of its inner
    // ones. The search for MARK from the back of the list relies on this.
    laid->tables.append(figures);
    for (PFCellData *cell : table->arrayOfAllCells()) {
        for (PFTableContent *nested : cell->arrayOfTableContentInCell())
            collect(nested, laid);
    }
}

// Lays a page out from scratch, with pending widths allowed or not, and returns what can be
// compared. The setting is shared by all cells, so both ways out of the function put it back to
// true for the tests that count on pending figures.
Laid layOut(const QByteArray &html, bool mayWait)
{
    // Set before the page is rendered, so that it already holds while the cells are set up and
    // their widths are first taken.
    PFPendingWidth::setMayWait(mayWait);
    PFLayoutController controller;
    setLetterPaperInPoints(controller);
    const MQTableObjectRef body = renderPage(capturedPage(html, kURL));
    Laid laid;
    // Without a body there is nothing to insert. The failure is recorded and an empty result
    // returned, which the caller's checks for lines and for a marked table also reject.
    if (!body) {
        PFPendingWidth::setMayWait(true);
        ADD_FAILURE() << "no page";
        return laid;
    }
    const PFRootTableRef root = controller.insertTable(*body, PFLayout::NotFound_k);
    controller.relayOutRootTablesNeedingDisplay();
    // Restored before the results are read, so that both kinds of run are read under the same
    // setting.
    PFPendingWidth::setMayWait(true);

    // The scene holds pages and other items as well; the cast keeps the text elements, and those
    // without a layout manager or a container have no lines to report.
    for (QGraphicsItem *item : controller.scene()->items()) {
        auto *element = dynamic_cast<PFTextElement *>(item);
        if (!element || !element->layoutManager() || !element->textContainer())
            continue;
        kit::LayoutManager *manager = element->layoutManager();
        // Rectangles are mapped to the scene, so a line that keeps its shape but moves on the
        // page, or to another page, still shows as a difference. The glyph range is written as
        // start+length, for example "0+12" for the first twelve glyphs.
        for (const kit::LineFragment &line : manager->lineFragmentsForTextContainer(element->textContainer())) {
            laid.lines.append(rectBits(element->mapRectToScene(line.rect)) + ' '
                              + rectBits(element->mapRectToScene(line.usedRect)) + ' '
                              + QString::number(line.glyphRange.location) + '+'
                              + QString::number(line.glyphRange.length));
        }
    }
    // The scene lists its items by stacking, not by reading order. Sorting makes the comparison
    // depend on which lines exist and where they are, not on the order in which they were met.
    laid.lines.sort();
    // Done while the controller still stands, and after the lines are taken, so working out
    // pending maxima here cannot affect the lines already recorded.
    collect(root.get(), &laid);
    return laid;
}

} // namespace

// Longer than a line of the page.
#define LONG_TEXT                                                                                                   \
    "a long paragraph of ordinary words that runs on well past the width of one line of the page, so that it is "  \
    "broken into several lines wherever it is laid, and then runs on for a while longer still to be sure of it"

// Lays each page out twice, once with all widths measured at once and once with waiting allowed,
// and wants the same figures bit for bit. It also checks whether the marked table really waited,
// since equal results alone would not show that any measuring was spared.
TEST(PFColumnMaximaOnDemand, TablesLayOutAsWithEveryMaximumMeasured)
{
    // The name appears in failure messages, the body goes through page(), and the last field is
    // compared with the waiting run alone.
    struct Case
    {
        const char *name;
        const char *body;
        // Whether the table holding MARK leaves its maxima unmeasured.
        bool waits;
    };
    // Where tables are nested, MARK picks the one whose waiting is checked. In "an automatic table
    // in a page-wide one" it stands in the outer cell, so true speaks of the outer table; in
    // "page-wide tables in an automatic one" it stands in the inner table, so true speaks of that
    // one.
    const Case cases[] = {
        {"one column, the page's width", "<table width=\"100%\"><tr><td>MARK WORDS</td></tr></table>", true},
        {"one column, half the page", "<table width=\"50%\"><tr><td>MARK WORDS</td></tr></table>", true},
        {"one column, points", "<table width=300><tr><td>MARK WORDS</td></tr></table>", true},
        {"one column, points wider than its words", "<table width=500><tr><td>MARK short</td></tr></table>", true},
        {"percent narrower than a word",
         "<table width=\"1%\"><tr><td>MARK unbreakable</td></tr></table>", false},
        {"a points column beside an open one",
         "<table width=\"100%\"><tr><td width=40>*</td><td>MARK WORDS</td></tr></table>", true},
        {"a points column beside a short open one",
         "<table width=\"100%\"><tr><td width=40>*</td><td>MARK</td></tr></table>", true},
        {"several automatic columns",
         "<table><tr><td>MARK one</td><td>WORDS</td><td>three</td></tr></table>", false},
        {"automatic columns that fit", "<table><tr><td>MARK</td><td>b</td></tr></table>", false},
        {"a cell spanning two columns",
         "<table width=\"100%\"><tr><td colspan=2>MARK WORDS</td></tr><tr><td>a</td><td>b</td></tr></table>", false},
        {"a percent cell", "<table><tr><td width=\"30%\">MARK a</td><td>WORDS</td></tr></table>", false},
        {"an automatic table in a page-wide one",
         "<table width=\"100%\"><tr><td>MARK<table><tr><td>inner one</td><td>WORDS</td></tr></table></td></tr></table>",
         true},
        {"page-wide tables in an automatic one",
         "<table><tr><td><table width=\"100%\"><tr><td>MARK WORDS</td></tr></table></td><td>x</td></tr></table>",
         true},
        {"a table alone in a page-wide one's cell",
         "<table width=\"100%\"><tr><td><table><tr><td>MARK WORDS</td></tr></table></td></tr></table>", false},
        {"a table alone in each of two cells",
         "<table width=\"100%\"><tr><td><table><tr><td>MARK WORDS</td></tr></table></td>"
         "<td><table><tr><td>a</td><td>b</td></tr></table></td></tr></table>", false},
        {"a floated table in a cell",
         "<table width=\"100%\"><tr><td>MARK before<table align=right><tr><td>WORDS</td></tr></table>after</td>"
         "</tr></table>", false},
        {"rows of one column", "<table width=\"100%\"><tr><td>MARK WORDS</td></tr><tr><td>two</td></tr></table>",
         true},
        {"a padded, bordered cell",
         "<table width=\"100%\" border=1 cellpadding=7><tr><td>MARK WORDS</td></tr></table>", true},
        {"a points cell narrower than its words",
         "<table width=\"100%\"><tr><td width=120>MARK WORDS</td><td>x</td></tr></table>", true},
        {"a points cell wider than its words",
         "<table width=\"100%\"><tr><td width=400>MARK a</td><td>x</td></tr></table>", true},
        {"a list", "<ul><li>MARK WORDS</li><li>two</li></ul>", true},
        {"a preformatted block", "<pre>MARK a long line of preformatted text\nand another</pre>", true},
        // Minima left pending where their bounds tell they cannot matter;
        // these come near or over the column's width, or have no bound.
        {"a word wider than its column",
         "<table width=60><tr><td>MARK incomprehensibilities</td><td>x</td></tr></table>", true},
        {"a word as wide as a points column",
         "<table width=\"100%\"><tr><td width=40>MARKMARK</td><td>WORDS</td></tr></table>", false},
        {"a word wider than a points column",
         "<table width=\"100%\"><tr><td width=20>MARK incomprehensibilities</td><td>WORDS</td></tr></table>", false},
        {"a nowrap cell", "<table width=\"100%\"><tr><td nowrap>MARK WORDS</td><td>x</td></tr></table>", false},
        {"a cell with an image",
         "<table width=\"100%\"><tr><td>MARK <img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" width=300 "
         "height=20></td><td>WORDS</td></tr></table>",
         false},
        {"words without a bound",
         "<table width=\"100%\"><tr><td>MARK \xe2\x80\x9cquoted\xe2\x80\x9d \xd0\xbc\xd0\xb8\xd1\x80</td>"
         "<td>WORDS</td></tr></table>",
         false},
        {"a percentage column narrower than a word",
         "<table width=\"100%\"><tr><td width=\"2%\">MARK incomprehensibilities</td><td>WORDS</td></tr></table>",
         false},
        {"a span over a narrow column",
         "<table width=\"100%\"><tr><td colspan=2>MARK incomprehensibilities</td></tr>"
         "<tr><td width=10>a</td><td>b</td></tr></table>", false},
        {"typographic punctuation in a narrow column",
         "<table width=\"100%\"><tr><td width=30>MARK \xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x80\x94 "
         "wait\xe2\x80\xa6</td><td>WORDS</td></tr></table>", false},
        {"typographic punctuation in a wide column",
         "<table width=\"100%\"><tr><td>MARK \xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x80\x94 "
         "wait\xe2\x80\xa6</td><td>WORDS</td></tr></table>", false},
        // First lines at the cell's minimum (a nested table's first row) and
        // at its room beside a float.
        {"a one-line text in a nested table's narrow column",
         "<table width=\"100%\"><tr><td width=1><table><tr><td>MARK incomprehensibilities</td></tr></table></td>"
         "<td>WORDS</td></tr></table>", true},
        {"a one-line text in a column as narrow as its word",
         "<table width=\"100%\"><tr><td width=60>MARKMARKMARK</td><td>WORDS</td></tr></table>", false},
        {"a one-line text beside a float in a nested cell",
         "<table width=\"100%\"><tr><td><table><tr><td><table align=left width=200><tr><td>float</td></tr>"
         "</table>MARK beside</td></tr></table></td></tr></table>", false},
        // Texts longer than a line of the page, whose minima are left
        // pending, in the cells a bound decision could get wrong.
        {"a long text beside a word wider than its column",
         "<table width=60><tr><td>MARK " LONG_TEXT "</td><td>incomprehensibilities</td></tr></table>", true},
        {"a long text in a narrow points column",
         "<table width=\"100%\"><tr><td width=20>MARK " LONG_TEXT "</td><td>WORDS</td></tr></table>", false},
        {"a long text in a nowrap cell",
         "<table width=\"100%\"><tr><td nowrap>MARK " LONG_TEXT "</td><td>x</td></tr></table>", false},
        {"a long text in a percentage column",
         "<table width=\"100%\"><tr><td width=\"2%\">MARK " LONG_TEXT "</td><td>WORDS</td></tr></table>", false},
        {"a long text spanning two columns",
         "<table width=\"100%\"><tr><td colspan=2>MARK " LONG_TEXT "</td></tr>"
         "<tr><td width=10>a</td><td>b</td></tr></table>", false},
        {"a long text in a nested table's first row",
         "<table width=\"100%\"><tr><td><table><tr><td>MARK " LONG_TEXT "</td><td>x</td></tr></table></td>"
         "</tr></table>", false},
        {"a long text beside an image",
         "<table width=\"100%\"><tr><td>MARK " LONG_TEXT "</td><td><img src=\"data:image/gif;base64,"
         "R0lGODlhAQABAAAAACw=\" width=300 height=20></td></tr></table>", false},
        {"a long text of typographic punctuation",
         "<table width=\"100%\"><tr><td>MARK " LONG_TEXT " \xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x80\x94 "
         "wait\xe2\x80\xa6</td><td>WORDS</td></tr></table>", false},
        {"nested tables two deep",
         "<table width=\"100%\"><tr><td><ul><li>MARK WORDS<ul><li>incomprehensibilities</li></ul></li></ul>"
         "</td></tr></table>", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray html = page(c.body);
        const Laid measured = layOut(html, false);
        const Laid onDemand = layOut(html, true);
        // The loop below indexes both lists with one counter, so a different count must stop the
        // test here. As an ASSERT it ends the whole test, and the cases after it do not run.
        ASSERT_EQ(onDemand.tables.size(), measured.tables.size());
        for (qsizetype i = 0; i < measured.tables.size(); ++i) {
            SCOPED_TRACE(i);
            // Guards the baseline: a maximum still pending in this run would mean the two runs
            // were not measured in different ways.
            EXPECT_FALSE(measured.tables.at(i).pending);
            // Lists of floats are compared exactly. A rounding difference between the two ways of
            // measuring counts as a failure, since it could move a line break.
            EXPECT_EQ(onDemand.tables.at(i).values, measured.tables.at(i).values);
            EXPECT_EQ(onDemand.tables.at(i).maxima, measured.tables.at(i).maxima);
            EXPECT_EQ(onDemand.tables.at(i).minima, measured.tables.at(i).minima);
            EXPECT_EQ(onDemand.tables.at(i).cellMaxima, measured.tables.at(i).cellMaxima);
        }
        EXPECT_EQ(onDemand.lines, measured.lines);
        EXPECT_EQ(onDemand.textMaxima, measured.textMaxima);
        // Two empty lists would compare equal above, so this keeps a page that laid out no text
        // from passing.
        EXPECT_FALSE(onDemand.lines.isEmpty());
        // Searches from the back, where inner tables follow the outer ones that hold them. If both
        // an outer and an inner table held MARK, the inner one would be found.
        const auto marked = std::find_if(onDemand.tables.crbegin(), onDemand.tables.crend(),
                                         [](const TableFigures &table) { return table.holdsMark; });
        // Must hold before the iterator is read on the next line; a case written without MARK ends
        // the test here.
        ASSERT_NE(marked, onDemand.tables.crend());
        // True expects at least one column of the table to have gone through the whole layout
        // without its maximum being asked for; false expects that all of them were worked out on
        // the way.
        EXPECT_EQ(marked->pending, c.waits);
    }
}

// A pending maximum may be read after its text is gone and is then measured from the characters
// and attributes alone. That way must give exactly the width the text's own layout gives, or a
// figure would depend on when it was read.
TEST(PFColumnMaximaOnDemand, TextMeasuredAloneAsInItsOwnLayout)
{
    // Bold and large runs give a line of mixed fonts, where the width is a sum over runs and a
    // measure that used one font for the whole text would be off.
    QVariantMap bold;
    QFont font = kit::defaultFont();
    font.setBold(true);
    bold.insert(kit::FontAttributeName, font);
    QVariantMap large;
    QFont largeFont = kit::defaultFont();
    largeFont.setPointSizeF(30.0);
    large.insert(kit::FontAttributeName, largeFont);
    // With right alignment the glyphs need not start at the left edge, so a measure that took the
    // line's right end for its width could differ from one that took its extent.
    kit::MutableParagraphStyle right;
    right.setAlignment(kit::TextAlignment::Right);
    QVariantMap rightAligned{{kit::ParagraphStyleAttributeName, QVariant::fromValue(kit::ParagraphStyle(right))}};

    // Joins the parts into one attributed string, each part keeping its own attributes; an empty
    // map leaves its part without any.
    const auto runs = [](std::initializer_list<std::pair<QString, QVariantMap>> parts) {
        kit::MutableAttributedString text;
        for (const auto &part : parts)
            text.append(kit::AttributedString(part.first, part.second));
        return kit::AttributedString(text);
    };
    // 400 times five characters gives a single paragraph of 2000 characters, ending in a space.
    const QString longParagraph = QString(QStringLiteral("word ")).repeated(400);
    const struct
    {
        const char *name;
        kit::AttributedString text;
    } cases[] = {
        {"one word", runs({{QStringLiteral("alpha"), {}}})},
        {"a sentence", runs({{QString::fromUtf8(kWords), {}}})},
        {"paragraphs", runs({{QStringLiteral("short\na much longer second paragraph\nend"), {}}})},
        {"mixed fonts",
         runs({{QStringLiteral("plain "), {}}, {QStringLiteral("bold "), bold}, {QStringLiteral("large"), large}})},
        {"right aligned", runs({{QStringLiteral("to the right"), rightAligned}})},
        {"tabs", runs({{QStringLiteral("a\tb\tc"), {}}})},
        {"a long paragraph", runs({{longParagraph, {}}})},
        {"line feeds only", runs({{QStringLiteral("\n\n"), {}}})},
        {"non-Latin", runs({{QString::fromUtf8("Приве́т мир שלום עולם"), {}}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PFTextContent content(c.text, nullptr);
        // Exact equality again, also for the text of line feeds alone, where there are no visible
        // glyphs to measure.
        EXPECT_EQ(PFTextContent::maximumWidthOfTextAlone(c.text), content.maximumWidth_p());
    }
}

// A figure taken from a cell belongs to the text as it was at that moment. An edit must not change
// the answer of a figure already taken, while the cell itself gives the new width once its widths
// are calculated again.
TEST(PFColumnMaximaOnDemand, EditedCellMeasuresItsNewText)
{
    const QString before = QStringLiteral("a short text");
    const QString after = QStringLiteral("a text made much longer by the edit");
    const auto cellWith = [](const QString &text) {
        auto cell = std::make_shared<PFCellData>();
        cell->setupContent(kit::AttributedString(text, {}));
        return cell;
    };
    // Both expected widths come from fresh cells of their own, so the cell under test has not been
    // asked for its width before the edit.
    const float widthBefore = cellWith(before)->maximumWidth();
    const float widthAfter = cellWith(after)->maximumWidth();
    // If the two widths were equal, the checks below could not tell an answer for the old text
    // from one for the new.
    ASSERT_LT(widthBefore, widthAfter);

    const std::shared_ptr<PFCellData> cell = cellWith(before);
    // Taken while waiting is allowed, which is the setting the other tests leave behind. The
    // figure must be pending, or the edit would come too late to put it to the test.
    const PFWidthFigure pending = cell->maximumWidthFigure();
    ASSERT_TRUE(pending.pending);
    auto *text = dynamic_cast<PFTextContent *>(cell->arrayOfContent().first().get());
    ASSERT_NE(text, nullptr);
    // Replaces the characters in the storage directly, without telling the cell, so the cell has
    // to be asked to calculate again further down.
    text->textStorage()->replaceCharacters(kit::Range(0, before.length()), after);
    // What was taken before the edit answers for the text it was taken of.
    EXPECT_EQ(pending.value(), widthBefore);
    // The cell's widths worked out again answer for the new text.
    cell->calculateMaximumMinimumWidth();
    EXPECT_EQ(cell->maximumWidth(), widthAfter);
}

// Follows the two ways a pending maximum can be worked out, through the text while it exists and
// from a copy of it afterwards, and wants both to match the width measured at once.
TEST(PFColumnMaximaOnDemand, PendingMaximumOfAGoneOrUnlaidText)
{
    const QString words = QString::fromUtf8(kWords);
    const auto cellWith = [&words] {
        auto cell = std::make_shared<PFCellData>();
        cell->setupContent(kit::AttributedString(words, {}));
        return cell;
    };
    // Runs on the spot to get the expected width with waiting switched off, and switches it on
    // again before the figures below are taken, since they have to be pending.
    const float eager = [&] {
        PFPendingWidth::setMayWait(false);
        const float width = cellWith()->maximumWidth();
        PFPendingWidth::setMayWait(true);
        return width;
    }();

    // Worked out while the text is there and not laid out: measured in the
    // text's own layout, which keeps the width.
    std::shared_ptr<PFCellData> cell = cellWith();
    PFWidthFigure figure = cell->maximumWidthFigure();
    ASSERT_TRUE(figure.pending);
    auto *text = dynamic_cast<PFTextContent *>(cell->arrayOfContent().first().get());
    ASSERT_NE(text, nullptr);
    // Taking the figure must not measure anything: the text has no cached width until value() is
    // called.
    EXPECT_EQ(text->cachedMaximumWidth(), PFLayout::Unset_k);
    EXPECT_EQ(figure.value(), eager);
    // After the read the text holds the width, so a later question about the same text need not
    // measure it again.
    EXPECT_NE(text->cachedMaximumWidth(), PFLayout::Unset_k);

    // Worked out after the cell and its text went: measured alone.
    cell = cellWith();
    // This figure comes from a second cell. The pointer in text belongs to the cell just replaced
    // and must not be used from here on.
    figure = cell->maximumWidthFigure();
    ASSERT_TRUE(figure.pending);
    // Drops the test's hold on the cell before the value is read, so the figure has to answer
    // without it.
    cell.reset();
    EXPECT_EQ(figure.value(), eager);
}

// The counterpart for minimum widths, which also carry bounds while they wait. In all three rows
// the figure must answer for the text it was taken from, whatever happened to that text before the
// reading.
TEST(PFColumnMaximaOnDemand, PendingMinimumAnswersForTheTextAsItStood)
{
    // (Longer than a line of the page: a shorter text's minimum is
    // measured at once, as its first line needs its widest word.)
    const QString before = QStringLiteral("short words ").repeated(60).trimmed();
    // The added word is longer than "short" and "words", and a minimum width follows the widest
    // word, so the edit is sure to raise the minimum.
    const QString after = before + QStringLiteral(" incomprehensibilities");
    // (A font of its own gives the text's words a bound.)
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(12.0);
    const QVariantMap attributes{{kit::FontAttributeName, font}};
    const auto cellWith = [&attributes](const QString &text) {
        auto cell = std::make_shared<PFCellData>();
        cell->setupContent(kit::AttributedString(text, attributes));
        return cell;
    };
    // Waiting is off just for this measurement; the figures taken in the loop need it on again.
    const auto eagerMinimum = [&cellWith](const QString &text) {
        PFPendingWidth::setMayWait(false);
        const float width = cellWith(text)->minimumWidth();
        PFPendingWidth::setMayWait(true);
        return width;
    };
    const float widthBefore = eagerMinimum(before);
    const float widthAfter = eagerMinimum(after);
    // Keeps the old and the new minimum apart, as the Edit row would otherwise prove nothing.
    ASSERT_LT(widthBefore, widthAfter);

    // What happens between taking the figure and reading it.
    enum class Then { Read, Edit, Drop };
    const struct
    {
        const char *name;
        Then then;
    } rows[] = {{"read while the text stands", Then::Read},
                {"read after the text was edited", Then::Edit},
                {"read after the cell and its text went", Then::Drop}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<PFCellData> cell = cellWith(before);
        const PFMinimumFigure figure = cell->minimumWidthFigure();
        // The bounds and the cache are worth checking only on a minimum not yet measured, so a
        // figure that is not pending stops the test.
        ASSERT_TRUE(figure.isPending());
        // The bounds have to enclose the real minimum, because a column may be decided on them
        // without measuring. With a real minimum of 40, bounds of 35 and 60 would do, while a
        // lower bound of 41 could lead to a wrong width.
        EXPECT_LE(figure.lower, widthBefore);
        EXPECT_GE(figure.upper, widthBefore);
        auto *text = dynamic_cast<PFTextContent *>(cell->arrayOfContent().first().get());
        ASSERT_NE(text, nullptr);
        // Shows that the bounds were found without measuring the text's minimum.
        EXPECT_EQ(text->cachedMinimumWidth(), PFLayout::Unset_k);
        if (row.then == Then::Edit)
            text->textStorage()->replaceCharacters(kit::Range(0, before.length()), after);
        // From here text points at nothing in this row; the uses below are limited to the Read and
        // Edit rows.
        if (row.then == Then::Drop)
            cell.reset();
        // One expectation for all three rows: the old text's minimum, also when the storage
        // already holds the longer text.
        EXPECT_EQ(figure.value(), widthBefore);
        if (row.then == Then::Read) {
            // Kept by the text, as a minimum measured at once is.
            ASSERT_NE(text->cachedMinimumWidth(), PFLayout::Unset_k);
            // The text keeps its width unrounded while the cell answers in whole points, so a
            // cached 41.3 would match a cell minimum of 42.
            EXPECT_EQ(std::ceil(text->cachedMinimumWidth()), widthBefore);
            EXPECT_EQ(cell->minimumWidth(), widthBefore);
        }
        // The figure kept the old answer, but the cell must follow the edit once it is told to
        // calculate again.
        if (row.then == Then::Edit) {
            cell->calculateMaximumMinimumWidth();
            EXPECT_EQ(cell->minimumWidth(), widthAfter);
        }
    }
}

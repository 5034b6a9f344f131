#include "layout/text/PFTextContent.h"

#include "layout/text/TextContentFakes.h"
#include "layout/text/TextTestSupport.h"

#include "kit/text/LayoutManager.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "layout/text/PFTypesetter.h"
#include "page/table/MQTableAttributes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pftest;

namespace {

// "line 1\nline 2\n..." in 10-point type: every line fits the page's width.
QString lines(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral("line %1").arg(i);
    return list.join(u'\n');
}

struct Flow
{
    FakeSurroundings surroundings;
    FakeCell cell;
    std::shared_ptr<PFTextContent> content;
    QList<std::shared_ptr<FakeFloat>> floats;

    explicit Flow(const kit::AttributedString &text, float pageWidth = 300, float pageHeight = 100)
    {
        cell.pageWidth = pageWidth;
        cell.pageHeight = pageHeight;
        surroundings.contentArea = QRectF(0, 0, pageWidth, pageHeight);
        content = PFTextContent::textContentWithString(text, &cell);
        content->setSurroundings(&surroundings);
    }
    explicit Flow(const QString &text, float pageWidth = 300, float pageHeight = 100)
        : Flow(textInFont(text, 10.0), pageWidth, pageHeight)
    {
    }

    FakeFloat *addFloat(float width, float height, float firstRow, int position)
    {
        auto table = std::make_shared<FakeFloat>(width, height, firstRow, position);
        floats.append(table);
        QList<PFTableContentRef> tables;
        for (const auto &f : floats)
            tables.append(f);
        content->setArrayOfInLineTables(tables);
        content->setContainer_p(&cell);
        return table.get();
    }

    QList<PFTextElement *> elements() const { return content->textElements(); }
    QRectF frame(int i) const { return elements().at(i)->elementFrame(); }
    kit::Range range(int i) const { return elements().at(i)->calculateTextRange(); }

    // The top and bottom of the line holding `glyph`, in its container.
    QRectF line(qsizetype glyph) const { return content->layoutManager()->lineFragmentRectForGlyphAtIndex(glyph); }
};

float trunc(qreal value)
{
    return float(std::trunc(value));
}

TEST(PFTextContentFlowTest, EmptyTextGetsOneLineOfTheDefaultFontOrTheDesiredHeight)
{
    Flow plain{QString()};
    plain.content->displayContent_p();
    ASSERT_EQ(plain.content->numberOfElements_p(), 1);
    EXPECT_EQ(plain.frame(0).height(), trunc(PFTextContent::getHeightOfChar1(kit::AttributedString())));
    EXPECT_GT(plain.frame(0).height(), 10.0);
    EXPECT_TRUE(plain.content->allContentLaid());
    EXPECT_TRUE(plain.content->savedActiveFlowState());

    Flow fixed{QString()};
    fixed.cell.heightType = 1;
    fixed.cell.desiredContentHeight = 5.0f;
    fixed.cell.desiredHeight = 5.0f;
    fixed.content->displayContent_p();
    ASSERT_EQ(fixed.content->numberOfElements_p(), 1);
    EXPECT_EQ(fixed.frame(0).height(), 5.0);
    EXPECT_EQ(fixed.cell.placements.first().minSize.height(), 5.0);
}

TEST(PFTextContentFlowTest, TextThatFitsGivesOneElementCutToItsLastLine)
{
    for (const QString &text : {lines(3), lines(3) + u'\n'}) {
        Flow f(text);
        f.content->displayContent_p();
        ASSERT_EQ(f.content->numberOfElements_p(), 1);
        EXPECT_EQ(f.range(0), kit::Range(0, text.length()));
        const QRectF last = f.line(text.length() - 1);
        float expected = trunc(last.bottom());
        if (text.endsWith(u'\n'))
            expected = trunc(expected + f.content->layoutManager()->extraLineFragmentRect().height());
        EXPECT_EQ(f.frame(0).height(), expected) << text.endsWith(u'\n');
        EXPECT_EQ(f.surroundings.textLaid, text.length());
    }
}

TEST(PFTextContentFlowTest, TextLongerThanAPageGoesOnOnTheNextPage)
{
    const QString text = lines(20);
    Flow f(text);
    f.content->displayContent_p();
    const QList<PFTextElement *> elements = f.elements();
    ASSERT_GE(elements.size(), 2);
    const qreal lineHeight = f.line(0).height();
    const int perPage = int(std::floor(100.0 / lineHeight));
    EXPECT_EQ(elements.size(), int(std::ceil(20.0 / perPage)));
    // The first fills its page, the last is cut to its last line; the
    // ranges follow each other to the end of the text.
    EXPECT_EQ(f.frame(0).height(), 100.0);
    qsizetype next = 0;
    for (int i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(f.range(i).location, next) << i;
        next = f.range(i).end();
        EXPECT_EQ(f.cell.placements.at(i).page, i);
        EXPECT_EQ(f.frame(i).y(), 0.0);
    }
    EXPECT_EQ(next, text.length());
    const QRectF last = f.line(text.length() - 1);
    EXPECT_EQ(f.frame(elements.size() - 1).height(), trunc(last.bottom()));
    // The second starts with the first line that did not fit.
    EXPECT_EQ(f.range(1).location, text.indexOf(QStringLiteral("line %1").arg(perPage + 1)));
    EXPECT_EQ(f.surroundings.textLaid, text.length());

    // A second pass reuses the elements.
    QList<MQFlowTextViewPointer<PFTextElement>> before;
    for (PFTextElement *e : elements)
        before.append(e);
    f.cell.placements.clear();
    f.cell.pages = 0;
    f.content->displayContent_p();
    ASSERT_EQ(f.elements().size(), before.size());
    for (int i = 0; i < before.size(); ++i)
        EXPECT_EQ(f.elements().at(i), before.at(i).data());
}

// Each element after the first asks its cell for the height and widest word
// of the line it starts with, as the text is broken at the cell's width, in
// cells narrower and wider than a new element's placeholder container.
TEST(PFTextContentFlowTest, EachNextElementAsksForItsFirstLineAtTheCellsWidth)
{
    QStringList words;
    for (int i = 1; i <= 60; ++i)
        words << (i % 7 == 0 ? QStringLiteral("considerably") : QStringLiteral("w%1").arg(i));
    const QString text = words.join(u' ');
    for (const float width : {60.0f, 100.0f, 140.0f, 300.0f}) {
        SCOPED_TRACE(width);
        Flow f(text, width, 40.0f);
        f.content->displayContent_p();
        const QList<PFTextElement *> elements = f.elements();
        ASSERT_GE(elements.size(), 2);
        ASSERT_EQ(f.cell.placements.size(), elements.size());
        for (int i = 1; i < elements.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(f.frame(i).width(), width);
            kit::Range glyphs;
            const QRectF line =
                f.content->layoutManager()->lineFragmentRectForGlyphAtIndex(f.range(i).location, &glyphs);
            EXPECT_EQ(glyphs.location, f.range(i).location);
            const kit::AttributedString first = f.content->textStorage()->attributedString().attributedSubstring(glyphs);
            EXPECT_EQ(f.cell.placements.at(i).minSize.height(), float(line.height()));
            EXPECT_EQ(f.cell.placements.at(i).minSize.width(), std::ceil(PFTextServices(first).largestWord()));
        }
    }
}

TEST(PFTextContentFlowTest, ElementsLeftOverFromALongerLayoutAreRemoved)
{
    Flow f(lines(20));
    f.content->displayContent_p();
    const int before = f.content->numberOfElements_p();
    ASSERT_GE(before, 3);
    MQFlowTextViewPointer<PFTextElement> stale = f.elements().last();
    f.content->textStorage()->replaceCharacters(kit::Range(0, f.content->textStorage()->length()), lines(2));
    f.elements().first()->flowSetDirty(true);
    f.cell.placements.clear();
    f.cell.pages = 0;
    f.content->displayContent_p();
    EXPECT_EQ(f.content->numberOfElements_p(), 1);
    EXPECT_EQ(f.range(0), kit::Range(0, lines(2).length()));
    // The stale element is out of the chain but still alive, with the content.
    ASSERT_FALSE(stale.isNull());
    EXPECT_EQ(stale->textContainer()->layoutManager(), nullptr);
}

TEST(PFTextContentFlowTest, InactiveContentKeepsOneEmptyElementAndItsTablesOffTheDisplay)
{
    Flow f(lines(20));
    FakeFloat *table = f.addFloat(400, 30, 12, 3);
    table->active = false;
    f.content->displayContent_p();
    ASSERT_GE(f.content->numberOfElements_p(), 2);
    f.elements().first()->flowSetActive(false);
    ASSERT_FALSE(f.content->isFlowActive_p());
    table->placed = true;
    f.cell.placements.clear();
    f.content->displayContent_p();
    ASSERT_EQ(f.content->numberOfElements_p(), 1);
    EXPECT_TRUE(f.elements().first()->active());
    EXPECT_EQ(f.frame(0).height(), 0.0);
    EXPECT_TRUE(f.cell.placements.isEmpty());
    EXPECT_FALSE(table->placed);
    EXPECT_FALSE(f.content->savedActiveFlowState());
}

TEST(PFTextContentFlowTest, ALeftFloatThatFitsGoesUnderItsAnchorLineAndTheTextRunsBesideIt)
{
    const QString text = lines(12);
    Flow f(text, 300, 400);
    const int anchor = int(text.indexOf(QStringLiteral("line 3")));
    FakeFloat *table = f.addFloat(100, 40, 12, anchor);
    f.content->displayContent_p();

    const QList<PFTextElement *> elements = f.elements();
    ASSERT_EQ(elements.size(), 3);
    EXPECT_TRUE(table->placed);
    EXPECT_EQ(table->displays, 1);
    // The element before the table ends just above the anchor's line.
    EXPECT_NEAR(f.frame(0).height(), 2 * f.line(0).height(), 0.001);
    EXPECT_EQ(f.range(0).end(), anchor);
    // The table stands under it.
    EXPECT_EQ(table->slice.frame, QRectF(0, f.frame(0).bottom(), 100, 40));
    // The next element stands beside the table and ends at the first line
    // boundary at or below the table's bottom.
    const QRectF beside = f.frame(1);
    EXPECT_EQ(beside.x(), 100.0);
    EXPECT_EQ(beside.width(), 200.0);
    EXPECT_EQ(beside.y(), table->slice.frame.y());
    EXPECT_GE(beside.bottom(), table->slice.frame.bottom());
    EXPECT_LT(beside.bottom(), table->slice.frame.bottom() + f.line(0).height());
    EXPECT_EQ(f.range(1).location, anchor);
    // The rest continues under the table at the full width.
    const QRectF under = f.frame(2);
    EXPECT_EQ(under.x(), 0.0);
    EXPECT_EQ(under.width(), 300.0);
    EXPECT_EQ(under.y(), beside.bottom());
    EXPECT_EQ(f.range(2).location, f.range(1).end());
    EXPECT_EQ(f.range(2).end(), text.length());
    EXPECT_EQ(f.content->indexOfLastInLineTablePlaced(), anchor);
    // Flattening puts the table's elements with the element holding its anchor.
    EXPECT_EQ(f.content->arrayOfElements(), (QList<Element *>{elements.at(0), &table->slice, elements.at(1), elements.at(2)}));
}

TEST(PFTextContentFlowTest, AFloatTooWideOrTooTallForTheRoomGoesBelowTheElement)
{
    struct Row
    {
        const char *name;
        float width;
        float firstRow;
    } rows[] = {
        {"wider than the element", 400, 12},
        {"first row taller than the room left", 100, 500},
    };
    for (const Row &row : rows) {
        const QString text = lines(3);
        Flow f(text, 300, 400);
        FakeFloat *table = f.addFloat(row.width, 40, row.firstRow, 0);
        f.content->displayContent_p();
        ASSERT_EQ(f.content->numberOfElements_p(), 1) << row.name;
        EXPECT_EQ(f.range(0), kit::Range(0, text.length())) << row.name;
        // The element holds the end of the text: fitted to its lines.
        EXPECT_EQ(f.frame(0).height(), trunc(f.line(text.length() - 1).bottom())) << row.name;
        EXPECT_TRUE(table->placed) << row.name;
        EXPECT_EQ(table->slice.frame.y(), f.frame(0).bottom()) << row.name;
    }
}

TEST(PFTextContentFlowTest, FloatsTheLoopDoesNotReachArePlacedAfterTheTextInOrder)
{
    const QString text = lines(3);
    Flow f(text, 300, 400);
    FakeFloat *first = f.addFloat(400, 40, 12, 0);
    FakeFloat *second = f.addFloat(400, 30, 12, 2);
    // A table whose anchor was deleted comes after the placed ones.
    FakeFloat *deleted = f.addFloat(50, 20, 12, PFLayout::UnsetIndex_k);
    f.content->displayContent_p();
    EXPECT_EQ(first->displays, 1);
    EXPECT_EQ(second->displays, 1);
    EXPECT_EQ(deleted->displays, 0);
    EXPECT_LT(first->slice.frame.y(), second->slice.frame.y());
    EXPECT_EQ(f.content->indexOfLastInLineTablePlaced(), 2);

    // Alone, such a table is placed after the text.
    Flow g(text, 300, 400);
    FakeFloat *alone = g.addFloat(50, 20, 12, PFLayout::UnsetIndex_k);
    g.content->displayContent_p();
    EXPECT_EQ(alone->displays, 1);
}

// Two tables floated side by side stand at one anchor: each is placed once,
// whether the loop reaches them or they wait for the end of the text.
TEST(PFTextContentFlowTest, FloatsSharingAnAnchorAreEachPlacedOnce)
{
    struct Row
    {
        const char *name;
        float width;
        int lines;
        int anchorLine;
    } rows[] = {
        {"beside the text", 100, 12, 3},
        {"too wide, at the start", 400, 3, 1},
        {"at the end of the text", 100, 3, 0},
    };
    for (const Row &row : rows) {
        const QString text = lines(row.lines);
        Flow f(text, 300, 400);
        const int anchor = row.anchorLine > 0 ? int(text.indexOf(QStringLiteral("line %1").arg(row.anchorLine)))
                                              : int(text.length());
        FakeFloat *first = f.addFloat(row.width, 40, 12, anchor);
        FakeFloat *second = f.addFloat(row.width, 30, 12, anchor);
        f.content->displayContent_p();
        EXPECT_EQ(first->displays, 1) << row.name;
        EXPECT_EQ(second->displays, 1) << row.name;
        EXPECT_TRUE(first->placed && second->placed) << row.name;
        EXPECT_EQ(f.content->indexOfLastInLineTablePlaced(), anchor) << row.name;
        // A second pass places them again, once each.
        f.content->displayContent_p();
        EXPECT_EQ(first->displays, 2) << row.name;
        EXPECT_EQ(second->displays, 2) << row.name;
    }
}

TEST(PFTextContentFlowTest, CellsOfARowAskForTheTallestFirstLine)
{
    Flow small(textInFont(QStringLiteral("small type"), 12.0));
    Flow large(textInFont(QStringLiteral("large type"), 18.0));
    const float a = small.content->heightOfLineOne_p();
    const float b = large.content->heightOfLineOne_p();
    EXPECT_LT(a, b);
    // The computed state stays for the next pass.
    EXPECT_EQ(small.content->indexOfUnlaidText(), 0);
    EXPECT_EQ(small.content->heightOFirstUnlaidLine(), a);
    const float row = trunc(std::max(a, b));
    small.content->setMinimumHeightForDisplay_p(row);
    large.content->setMinimumHeightForDisplay_p(row);
    small.content->displayContent_p();
    large.content->displayContent_p();
    EXPECT_EQ(small.cell.placements.first().minSize.height(), row);
    EXPECT_EQ(large.cell.placements.first().minSize.height(), row);
    // The minimum width is the first line's widest word, rounded up.
    EXPECT_EQ(small.cell.placements.first().minSize.width(), std::ceil(small.cell.placements.first().minSize.width()));
    EXPECT_GT(small.cell.placements.first().minSize.width(), 0.0);

    // A first line of height 0, as a row may ask for, is still placed.
    Flow zero(lines(2));
    zero.content->heightOfLineOne_p();
    zero.content->setMinimumHeightForDisplay_p(0.0f);
    zero.content->displayContent_p();
    ASSERT_EQ(zero.content->numberOfElements_p(), 1);
    EXPECT_EQ(zero.range(0), kit::Range(0, lines(2).length()));
}

TEST(PFTextContentFlowTest, TheFirstLinesMinimumWidthIsItsOwnWidestWordWhateverTheMinimumWidthKept)
{
    // The widest word of the first unlaid line, rounded up, as the text's
    // own measurement finds it (a one-line text's is the text's widest
    // word, which the minimum width finds first).
    const auto firstLineWidest = [](Flow &f) {
        kit::Range glyphs;
        f.content->layoutManager()->lineFragmentRectForGlyphAtIndex(f.content->indexOfUnlaidText(), &glyphs);
        const kit::AttributedString &text = f.content->textStorage()->attributedString();
        return std::ceil(PFTextServices(text.attributedSubstring(glyphs)).largestWord());
    };
    const auto recompute = [](Flow &f) {
        f.content->setMinimumHeightForDisplay_p(PFLayout::HeightNotComputed_k);
        f.content->heightOfLineOne_p();
        return f.content->minimumWidthForFirstUnlaidLine();
    };
    struct Row
    {
        const char *name;
        QString text;
        bool minimumWidthFirst;
        QString replacement;   // the text set after the minimum width, if any
    };
    const QString wide = QStringLiteral("a bb extraordinarily");
    const Row rows[] = {
        {"one line, minimum width first", wide, true, {}},
        {"one line alone", wide, false, {}},
        {"text changed after the minimum width", wide, true, QStringLiteral("a bb c")},
        {"text changed to a wider word", QStringLiteral("a bb c"), true, wide},
        {"first of two lines", QStringLiteral("a bb\nextraordinarily"), true, {}},
    };
    for (const Row &row : rows) {
        Flow f(row.text);
        if (row.minimumWidthFirst)
            f.content->minimumWidth_p();
        if (!row.replacement.isEmpty()) {
            kit::TextStorage *storage = f.content->textStorage();
            storage->replaceCharacters(kit::Range(0, storage->length()), textInFont(row.replacement, 10.0));
        }
        const float found = recompute(f);
        EXPECT_EQ(found, firstLineWidest(f)) << row.name;
        EXPECT_GT(found, 0.0f) << row.name;
    }
    // The first of two lines is narrower than the text's widest word.
    Flow two(QStringLiteral("a bb\nextraordinarily"));
    EXPECT_LT(recompute(two), std::ceil(PFTextServices(two.content->textStorage()->attributedString()).largestWord()));
}

// The first line a text gets laid alone in a fresh layout `width` wide: its
// height and its widest word, rounded up.
std::pair<float, float> firstLineLaidAfresh(const kit::AttributedString &text, qreal width)
{
    kit::TextStorage storage(text);
    kit::LayoutManager layout;
    layout.setTypesetter(PFTypesetter::sharedTypesetter());
    kit::TextContainer container(QSizeF(width, PFTextContent::TrailingContainerHeight_k));
    container.setLineFragmentPadding(0.0);
    storage.addLayoutManager(&layout);
    layout.addTextContainer(&container);
    kit::Range glyphs;
    const QRectF line = layout.lineFragmentRectForGlyphAtIndex(0, &glyphs);
    return {float(line.height()), std::ceil(PFTextServices(text.attributedSubstring(glyphs)).largestWord())};
}

TEST(PFTextContentFlowTest, TheRowsFirstLineQueryAnswersTheLineAFreshLayoutLaysWhetherKeptOrNot)
{
    // A text made of the same characters and attributes as one asked before
    // at the same width answers without laying its first line; the answer
    // is the line a fresh layout lays, first time and again.
    kit::MutableAttributedString mixed = textInFont(QStringLiteral("tiny words first "), 8.0);
    mixed.append(textInFont(QStringLiteral("Tall"), 28.0));
    kit::MutableAttributedString image = textInFont(QStringLiteral("see "), 10.0);
    image.append(attachmentText(QSizeF(40, 36)));
    image.append(textInFont(QStringLiteral(" here"), 10.0));
    kit::MutableAttributedString paragraphs = textInFont(QStringLiteral("first\n"), 10.0);
    paragraphs.append(textInFont(QStringLiteral("a second paragraph in larger type"), 20.0));
    struct Row
    {
        const char *name;
        kit::AttributedString text;
        float width;
        bool kept;   // answered again without laying the line
    };
    const Row rows[] = {
        {"one font, on one line", textInFont(QStringLiteral("a label"), 10.0), 300, true},
        {"one font, broken", textInFont(QStringLiteral("several short words running on past the width"), 10.0), 80,
         true},
        {"mixed fonts, the tall word past the break", mixed, 60, true},
        {"mixed fonts, the tall word on the line", mixed, 400, true},
        {"an image on the first line", image, 300, false},
        {"a taller second paragraph", paragraphs, 300, true},
    };
    // (The rows run in order: the same text at another width is not kept.)
    PFTextServices::clearMeasurementCache();
    for (const Row &row : rows) {
        const auto [height, minimumWidth] = firstLineLaidAfresh(row.text, row.width);
        for (const char *pass : {"first", "again"}) {
            Flow f(row.text, row.width);
            EXPECT_EQ(f.content->heightOfLineOne_p(), height) << row.name << ", " << pass;
            EXPECT_EQ(f.content->minimumWidthForFirstUnlaidLine(), minimumWidth) << row.name << ", " << pass;
            const bool laid = f.content->layoutManager()->firstUnlaidCharacterIndex() > 0;
            EXPECT_EQ(laid, std::string_view(pass) == "first" || !row.kept) << row.name << ", " << pass;
        }
    }
    // Where the line breaks decides its height: the width is part of what
    // is kept.
    EXPECT_LT(firstLineLaidAfresh(mixed, 60).first, firstLineLaidAfresh(mixed, 400).first);

    // A text edited after its first line was kept answers its new line.
    PFTextServices::clearMeasurementCache();
    const kit::AttributedString before = textInFont(QStringLiteral("a bb c"), 10.0);
    const kit::AttributedString after = textInFont(QStringLiteral("a bb extraordinarily"), 10.0);
    Flow kept(before);
    kept.content->heightOfLineOne_p();
    Flow edited(before);
    edited.content->textStorage()->replaceCharacters(kit::Range(0, before.length()), after);
    EXPECT_EQ(edited.content->heightOfLineOne_p(), firstLineLaidAfresh(after, 300).first);
    EXPECT_EQ(edited.content->minimumWidthForFirstUnlaidLine(), firstLineLaidAfresh(after, 300).second);
    EXPECT_GT(edited.content->minimumWidthForFirstUnlaidLine(), kept.content->minimumWidthForFirstUnlaidLine());
}

TEST(PFTextContentFlowTest, ATextAskedItsFirstLineNarrowThenPouredWideIsLaidOnlyAtTheWiderWidth)
{
    // A nested table's texts are asked before its column widths are set, at
    // the cell's minimum width, and poured wider. A text whose first line is
    // kept from one asked before is not laid at the narrow width: the line
    // its width pass laid whole is still there for the pour.
    PFTextServices::clearMeasurementCache();
    const QString words = QStringLiteral("a line of several words that fits the page");
    // (Texts made in bulk share their dictionaries, as these do.)
    const kit::AttributedString text = textInFont(words, 10.0);
    const auto narrow = [&](Flow &f) {
        f.cell.pageWidth = PFLayout::Unset_k;
        f.cell.minimumWidth = 60.0f;
        f.content->maximumWidth_p();
        return f.content->heightOfLineOne_p();
    };
    Flow first(text);
    const float height = narrow(first);
    EXPECT_GT(first.content->layoutManager()->firstUnlaidCharacterIndex(), 0);
    EXPECT_LT(first.content->layoutManager()->firstUnlaidCharacterIndex(), words.length());

    Flow second(text);
    EXPECT_EQ(narrow(second), height);
    kit::LayoutManager *layout = second.content->layoutManager();
    EXPECT_EQ(layout->firstUnlaidCharacterIndex(), 0);
    layout->resetParagraphsLaidOut();
    second.cell.pageWidth = 300.0f;
    second.content->setMinimumHeightForDisplay_p(trunc(height));
    second.content->displayContent_p();
    ASSERT_EQ(second.content->numberOfElements_p(), 1);
    EXPECT_EQ(second.range(0), kit::Range(0, words.length()));
    EXPECT_EQ(layout->paragraphsLaidOut(), 1);
    EXPECT_EQ(layout->paragraphLayoutsMade(), 0);
    // On one line, as a text never asked narrow is poured.
    Flow fresh(text);
    fresh.content->displayContent_p();
    EXPECT_EQ(second.line(0), fresh.line(0));
}

TEST(PFTextContentFlowTest, AClearMarkerChangesNothing)
{
    const QString text = lines(15);
    Flow plain(text);
    kit::MutableAttributedString marked = textInFont(text, 10.0);
    marked.addAttribute(MQObjectAlignmentClearAttributeName, MQObjectAlignmentClearAll, kit::Range(20, 1));
    Flow withMarker(marked);
    plain.content->displayContent_p();
    withMarker.content->displayContent_p();
    ASSERT_EQ(plain.content->numberOfElements_p(), withMarker.content->numberOfElements_p());
    for (int i = 0; i < plain.content->numberOfElements_p(); ++i) {
        EXPECT_EQ(plain.frame(i), withMarker.frame(i));
        EXPECT_EQ(plain.range(i), withMarker.range(i));
    }
}

TEST(PFTextContentFlowTest, ACellThatNeverHasRoomGetsTheRestInOneOverflowingElement)
{
    // Every room is 5 points high, less than a line: the text would go
    // from page to page for ever.
    const QString text = lines(4);
    Flow f(text);
    f.cell.roomHeight = 5.0f;
    f.content->displayContent_p();
    ASSERT_EQ(f.content->numberOfElements_p(), 3);
    EXPECT_EQ(f.range(0).length, 0);
    EXPECT_EQ(f.range(1).length, 0);
    EXPECT_EQ(f.range(2), kit::Range(0, text.length()));
    EXPECT_EQ(f.frame(2).height(), trunc(f.line(text.length() - 1).bottom()));
    EXPECT_EQ(f.cell.placements.size(), 3);
}

TEST(PFTextContentFlowTest, TheLogIsToldOnceOfACellThatNeverHasRoom)
{
    // A hostile page meets such cells at every pass: one line in the log
    // for the text, not one a pass.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &,
                                                                const QString &message) {
        if (type == QtWarningMsg && message.contains(QStringLiteral("offers no room")))
            warnings.append(message);
    });
    Flow f(lines(4));
    f.cell.roomHeight = 5.0f;
    for (int pass = 0; pass < 3; ++pass)
        f.content->displayContent_p();
    Flow other(lines(2));
    other.cell.roomHeight = 5.0f;
    other.content->displayContent_p();
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings.size(), 2) << warnings.join(u'\n').toStdString();
}

TEST(PFTextContentFlowTest, ALineTallerThanAnyPageIsPlacedAndStaleElementsDoNotHideIt)
{
    // "a", an image taller than a page, "b"; and a float too wide to go
    // beside the text, anchored at the start.
    kit::MutableAttributedString text = textInFont(QStringLiteral("a\n"), 10.0);
    text.append(attachmentText(QSizeF(50, 150)));
    text.append(textInFont(QStringLiteral("\nb"), 10.0));
    Flow f(text);
    FakeFloat *table = f.addFloat(400, 20, 12, 0);
    for (int pass = 0; pass < 2; ++pass) {
        f.cell.placements.clear();
        f.cell.pages = 0;
        f.content->displayContent_p();
        const QList<PFTextElement *> elements = f.elements();
        ASSERT_FALSE(elements.isEmpty()) << pass;
        for (PFTextElement *e : elements)
            EXPECT_TRUE(e->active()) << pass;
        // The whole text is placed: the last element reaches its end and
        // holds the image.
        EXPECT_EQ(f.range(elements.size() - 1).end(), text.length()) << pass;
        EXPECT_TRUE(f.range(elements.size() - 1).contains(2)) << pass;
        EXPECT_GE(f.frame(elements.size() - 1).height(), 150.0) << pass;
        EXPECT_TRUE(table->placed) << pass;
        EXPECT_TRUE(f.content->allContentLaid()) << pass;
    }
}

TEST(PFTextContentFlowTest, TrailingContainerTakesTheCellWidth)
{
    Flow f(lines(2), 250, 100);
    f.content->heightOfLineOne_p();
    EXPECT_EQ(f.content->dummyTextContainer()->size(), QSizeF(250, 10000));
    // Without a display width the cell's minimum width serves.
    f.cell.pageWidth = PFLayout::Unset_k;
    f.cell.minimumWidth = 77;
    f.content->minimumHeightOfElementForDisplay();
    EXPECT_EQ(f.content->dummyTextContainer()->size(), QSizeF(77, 10000));
}

} // namespace

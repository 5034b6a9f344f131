// The layout engine: text poured through chains of containers, and what it
// answers about the result. Fonts are pinned (Liberation, loaded from their
// files) so every figure below is exact on any machine.

#include "support/PinnedFonts.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextAttachmentCell.h"
#include "kit/text/TextStorage.h"
#include "kit/text/Typesetter.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <functional>

#include <memory>
#include <vector>

using namespace kit;

namespace {

// Liberation Mono: every character is 0.6 em wide, so widths are easy to count.
QVariantMap mono(qreal points = 10.0)
{
    return {{FontAttributeName, pftest::liberationMono(points)}};
}

// A text in a chain of containers of the given sizes (padding 0).
struct Chain
{
    TextStorage storage;
    LayoutManager layout;
    std::vector<std::unique_ptr<TextContainer>> containers;

    Chain(const AttributedString &text, const QList<QSizeF> &sizes) : storage(text)
    {
        storage.addLayoutManager(&layout);
        for (const QSizeF &size : sizes) {
            containers.push_back(std::make_unique<TextContainer>(size));
            containers.back()->setLineFragmentPadding(0.0);
            layout.addTextContainer(containers.back().get());
        }
    }
    Range range(int i) { return layout.glyphRangeForTextContainer(containers[i].get()); }
    QList<Range> ranges()
    {
        QList<Range> out;
        for (size_t i = 0; i < containers.size(); ++i)
            out.append(range(int(i)));
        return out;
    }
};

const qreal MonoLine = 11.328125;   // Liberation Mono 10 pt: ascent 8.33 + descent 3.0

// The chain's ranges and lines are those of a fresh chain of the same sizes
// over the same text; `after` names what was done before.
void expectSameAsAFreshLayout(Chain &chain, const QList<QSizeF> &sizes, const char *after = "")
{
    // (Fresh: laid without the layouts of identical paragraphs laid before.)
    LayoutManager::clearSharedLayouts();
    Chain fresh(chain.storage.attributedString(), sizes);
    EXPECT_EQ(chain.ranges(), fresh.ranges()) << after;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const auto a = chain.layout.lineFragmentsForTextContainer(chain.containers[i].get());
        const auto b = fresh.layout.lineFragmentsForTextContainer(fresh.containers[i].get());
        ASSERT_EQ(a.size(), b.size()) << after;
        for (int k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].glyphRange, b[k].glyphRange) << after;
            EXPECT_EQ(a[k].rect, b[k].rect) << after;
            EXPECT_EQ(a[k].usedRect, b[k].usedRect) << after;
        }
    }
}

} // namespace

namespace kit {
inline void PrintTo(const Range &range, std::ostream *os)
{
    *os << "(" << range.location << ", " << range.length << ")";
}
} // namespace kit

TEST(LayoutManager, PoursThroughTheChain)
{
    struct Row
    {
        const char *name;
        QString text;
        QList<QSizeF> sizes;
        QList<Range> expected;
    };
    // 60-point containers hold ten 6-point characters per line.
    const std::vector<Row> rows = {
        {"one container", QStringLiteral("aaaa bbbb cccc"), {{60, 100}}, {Range(0, 14)}},
        {"lines move on when the room ends", QStringLiteral("aaaa bbbb cccc dddd eeee"),
         {{60, 2 * MonoLine}, {60, 100}}, {Range(0, 20), Range(20, 4)}},
        {"a line just too tall for the room left", QStringLiteral("aaaa bbbb cccc dddd eeee"),
         {{60, 2 * MonoLine - 0.01}, {60, 100}}, {Range(0, 10), Range(10, 14)}},
        {"an empty container too short for a line", QStringLiteral("aaaa bbbb"), {{60, 5}, {60, 100}},
         {Range(0, 0), Range(0, 9)}},
        {"a zero-height container", QStringLiteral("abc"), {{60, 0}, {60, 0}, {60, 100}},
         {Range(0, 0), Range(0, 0), Range(0, 3)}},
        {"the last container takes what remains", QStringLiteral("aaaa bbbb cccc dddd eeee"),
         {{60, MonoLine}, {60, MonoLine}}, {Range(0, 10), Range(10, 14)}},
        {"a form feed ends its container", QStringLiteral("ab\fcd\fef"), {{60, 100}, {60, 100}, {60, 100}},
         {Range(0, 3), Range(3, 3), Range(6, 2)}},
        {"a form feed in the last container only ends its line", QStringLiteral("ab\fcd"), {{60, 100}},
         {Range(0, 5)}},
        // (found by the fuzzer: the mirror took CR and what followed as one terminator)
        {"a line separator at a paragraph's end: one more line", QStringLiteral("ab\u2028\ncd"), {{60, MonoLine}, {60, 100}},
         {Range(0, 3), Range(3, 3)}},
        {"a CR before a form feed stays two terminators", QStringLiteral("ab\r\fcd\r\u0085e"),
         {{60, 100}, {60, 100}}, {Range(0, 4), Range(4, 5)}},
        {"containers after the text hold nothing", QStringLiteral("ab"), {{60, 100}, {60, 100}},
         {Range(0, 2), Range(2, 0)}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Chain chain(AttributedString(row.text, mono()), row.sizes);
        EXPECT_EQ(chain.ranges(), row.expected);
    }
}

TEST(LayoutManager, LinesHaveExactRectangles)
{
    Chain chain(AttributedString(QStringLiteral("aaaa bbbb cccc\nx"), mono()), {{60, 100}});
    const QList<LineFragment> lines = chain.layout.lineFragmentsForTextContainer(chain.containers[0].get());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].glyphRange, Range(0, 10));
    EXPECT_EQ(lines[1].glyphRange, Range(10, 5));   // the line feed belongs to the last line
    EXPECT_EQ(lines[2].glyphRange, Range(15, 1));
    EXPECT_DOUBLE_EQ(lines[1].rect.top(), MonoLine);
    EXPECT_DOUBLE_EQ(lines[1].rect.height(), MonoLine);
    EXPECT_DOUBLE_EQ(lines[0].rect.width(), 60.0);
    EXPECT_DOUBLE_EQ(lines[1].usedRect.width(), 24.0);   // "cccc"
    EXPECT_NEAR(lines[0].baselineOffset, 8.328, 0.001);
    EXPECT_DOUBLE_EQ(LayoutManager::defaultLineHeightForFont(pftest::liberationMono(10)), MonoLine);
}

TEST(LayoutManager, ExtraLineFragment)
{
    struct Row
    {
        const char *name;
        QString text;
        bool expected;
        qreal top;
        qreal height;
    };
    const qreal defaultHeight = LayoutManager::defaultLineHeightForFont(defaultFont());
    const std::vector<Row> rows = {
        {"empty text: the default font", QString(), true, 0.0, defaultHeight},
        {"text ending with a line feed", QStringLiteral("ab\n"), true, MonoLine, MonoLine},
        {"text ending with CR LF", QStringLiteral("ab\r\n"), true, MonoLine, MonoLine},
        {"text ending with U+2029", QStringLiteral("ab\u2029"), true, MonoLine, MonoLine},
        {"text ending with U+0085", QStringLiteral("ab\u0085"), true, MonoLine, MonoLine},
        {"text without a final terminator", QStringLiteral("ab"), false, 0.0, 0.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Chain chain(AttributedString(row.text, mono()), {{60, 100}});
        const QRectF extra = chain.layout.extraLineFragmentRect();
        EXPECT_EQ(!extra.isNull(), row.expected);
        if (row.expected) {
            EXPECT_DOUBLE_EQ(extra.top(), row.top);
            EXPECT_DOUBLE_EQ(extra.height(), row.height);
            EXPECT_EQ(chain.layout.extraLineFragmentTextContainer(), chain.containers[0].get());
        }
    }
}

namespace {

// A cell of a fixed size that records where it was drawn.
class BoxCell : public TextAttachmentCell
{
public:
    explicit BoxCell(QSizeF size, QPointF offset = {}) : m_size(size), m_offset(offset) {}
    QSizeF cellSize() const override { return m_size; }
    QPointF cellBaselineOffset() const override { return m_offset; }
    void draw(QPainter *painter, const QRectF &frame) override
    {
        drawn.append(frame);
        painter->fillRect(frame, Qt::red);
    }
    QList<QRectF> drawn;

private:
    QSizeF m_size;
    QPointF m_offset;
};

AttributedString attachmentText(const std::shared_ptr<BoxCell> &cell, const QVariantMap &attributes)
{
    auto attachment = std::make_shared<TextAttachment>();
    attachment->setAttachmentCell(cell);
    QVariantMap withAttachment = attributes;
    withAttachment.insert(AttachmentAttributeName, QVariant::fromValue(attachment));
    return AttributedString(QString(QChar(AttachmentCharacter)), withAttachment);
}

QVariantMap withStyle(QVariantMap attributes, const MutableParagraphStyle &style)
{
    attributes.insert(ParagraphStyleAttributeName, QVariant::fromValue(ParagraphStyle(style)));
    return attributes;
}

// A text made of runs, each a string and its attributes.
AttributedString runs(std::initializer_list<std::pair<QString, QVariantMap>> parts)
{
    MutableAttributedString text;
    for (const auto &[string, attributes] : parts)
        text.append(AttributedString(string, attributes));
    return AttributedString(text);
}

// The fonts and styles of the tables of texts that are laid again and
// compared with a fresh layout.
struct PourKinds
{
    QVariantMap sans = {{FontAttributeName, pftest::liberationSans(12)}};
    QVariantMap code = {{FontAttributeName, pftest::liberationMono(20)}};
    MutableParagraphStyle justified;
    MutableParagraphStyle indented;
    PourKinds()
    {
        justified.setAlignment(TextAlignment::Justified);
        indented.setFirstLineHeadIndent(14.0f);
        indented.setHeadIndent(4.0f);
        indented.setTabStops({TextTab{TextTab::Left, 40.0f}});
    }
};

// Every line of the chain, container after container.
QList<LineFragment> linesOf(Chain &chain)
{
    QList<LineFragment> all;
    for (const auto &container : chain.containers)
        all += chain.layout.lineFragmentsForTextContainer(container.get());
    return all;
}

void expectSameLines(const QList<LineFragment> &got, const QList<LineFragment> &expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].glyphRange, expected[i].glyphRange) << "line " << i;
        EXPECT_EQ(got[i].rect, expected[i].rect) << "line " << i;
        EXPECT_EQ(got[i].usedRect, expected[i].usedRect) << "line " << i;
        EXPECT_EQ(got[i].baselineOffset, expected[i].baselineOffset) << "line " << i;
    }
}

} // namespace

TEST(LayoutManager, EditsLayOutAgainFromWhereTheyAct)
{
    // Forty paragraphs of one line each.
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("line %1\n").arg(i, 2, 10, QChar('0'));
    const QList<QSizeF> sizes = {{60, 10 * MonoLine}, {60, 10 * MonoLine}, {60, 1000}};
    Chain chain(AttributedString(text, mono()), sizes);
    ASSERT_EQ(chain.range(2), Range(160, 160));
    auto sameAsFresh = [&] { expectSameAsAFreshLayout(chain, sizes); };

    // A character typed in paragraph 30 re-lays paragraphs 30 to 39 only.
    chain.layout.resetParagraphsLaidOut();
    chain.storage.replaceCharacters(Range(30 * 8 + 2, 0), QStringLiteral("X"));
    EXPECT_EQ(chain.range(0), Range(0, 80));
    EXPECT_EQ(chain.range(2), Range(160, 161));
    EXPECT_EQ(chain.layout.paragraphsLaidOut(), 10);
    Range line30;
    chain.layout.lineFragmentRectForGlyphAtIndex(30 * 8, &line30);
    EXPECT_EQ(line30, Range(240, 9));
    sameAsFresh();

    // Breaking a paragraph in two moves the rest down by a line.
    chain.layout.resetParagraphsLaidOut();
    chain.storage.replaceCharacters(Range(5 * 8 + 4, 0), QStringLiteral("\n"));
    EXPECT_EQ(chain.range(0), Range(0, 73));
    EXPECT_EQ(chain.range(1), Range(73, 80));
    EXPECT_EQ(chain.range(2), Range(153, 169));
    EXPECT_EQ(chain.layout.paragraphsLaidOut(), 36);
    sameAsFresh();

    // Deleting the line feed joins them again; an edit that makes CR LF keeps it one terminator.
    chain.storage.deleteCharacters(Range(5 * 8 + 4, 1));
    EXPECT_EQ(chain.range(0), Range(0, 80));
    chain.storage.replaceCharacters(Range(7, 0), QStringLiteral("\r"));   // "line 00\r\n"
    EXPECT_EQ(chain.range(0), Range(0, 81));
    Range first;
    chain.layout.lineFragmentRectForGlyphAtIndex(0, &first);
    EXPECT_EQ(first, Range(0, 9));
    sameAsFresh();

    // Attribute changes lay out again too: a larger font takes more room.
    chain.storage.addAttribute(FontAttributeName, pftest::liberationMono(20), Range(0, 9));
    EXPECT_LT(chain.range(0).length, 81);
    sameAsFresh();
    // A style given to a paragraph laid before is the one it is set by from
    // then on: indented, right to left, then right-aligned again.
    {
        MutableParagraphStyle indented;
        indented.setFirstLineHeadIndent(12.0f);
        const Range second(9, 8);   // "line 01\n", after "line 00\r\n"
        const qreal before = chain.layout.lineFragmentUsedRectForGlyphAtIndex(second.location).left();
        chain.storage.addAttribute(ParagraphStyleAttributeName, QVariant::fromValue(ParagraphStyle(indented)), second);
        EXPECT_EQ(chain.layout.lineFragmentUsedRectForGlyphAtIndex(second.location).left(), before + 12.0);
        sameAsFresh();
        MutableParagraphStyle rightToLeft;
        rightToLeft.setBaseWritingDirection(WritingDirection::RightToLeft);
        chain.storage.addAttribute(ParagraphStyleAttributeName, QVariant::fromValue(ParagraphStyle(rightToLeft)), second);
        EXPECT_GT(chain.layout.lineFragmentUsedRectForGlyphAtIndex(second.location).left(), before + 12.0);
        sameAsFresh();
    }

    // Grouped edits are told once, as the range they touched.
    chain.storage.beginEditing();
    chain.storage.deleteCharacters(Range(0, 9));
    chain.storage.replaceCharacters(Range(100, 3), QStringLiteral("abcdefgh\fij"));
    chain.storage.addAttribute(ForegroundColorAttributeName, QColor(Qt::red), Range(50, 10));
    chain.storage.endEditing();
    sameAsFresh();
    // (found by the fuzzer) Typing between a CR and its line feed, then at
    // the end: the text keeps one last paragraph.
    chain.storage.setAttributedString(kit::AttributedString(QStringLiteral("\r\n"), mono()));
    chain.layout.glyphRangeForTextContainer(chain.containers[2].get());
    chain.storage.replaceCharacters(Range(1, 0), QStringLiteral("a"));
    chain.storage.replaceCharacters(Range(1, 0), QStringLiteral("bcde"));
    chain.layout.glyphRangeForTextContainer(chain.containers[2].get());
    chain.storage.replaceCharacters(Range(7, 0), QStringLiteral("fg"));
    EXPECT_EQ(chain.range(0), Range(0, 9));
    sameAsFresh();
    // Everything deleted, then typed again.
    chain.storage.deleteCharacters(Range(0, chain.storage.length()));
    EXPECT_EQ(chain.range(0), Range(0, 0));
    EXPECT_FALSE(chain.layout.extraLineFragmentRect().isNull());
    chain.storage.append(QStringLiteral("xyz\r"));
    chain.storage.append(QStringLiteral("\n"));
    sameAsFresh();
}

TEST(LayoutManager, EditsBeforeParagraphsOfSeveralLinesLayOutAsAFreshLayout)
{
    // Paragraphs of four lines each: an edit before them splits and joins
    // paragraphs, so the paragraph table moves the laid ones (with what they
    // keep of their lines) up and down.
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("aaaa bbbb cccc dddd eeee ffff gg %1\n").arg(i, 2, 10, QChar('0'));
    const QList<QSizeF> sizes = {{60, 20 * MonoLine}, {60, 1000}};
    Chain chain(AttributedString(text, mono()), sizes);
    ASSERT_EQ(chain.range(1).end(), text.size());
    auto expectSameAsFresh = [&](const char *after) { expectSameAsAFreshLayout(chain, sizes, after); };
    chain.storage.replaceCharacters(Range(2, 0), QStringLiteral("\n\n"));
    expectSameAsFresh("two paragraphs broken off the first");
    chain.storage.deleteCharacters(Range(2, 2));
    expectSameAsFresh("joined again");
    chain.storage.deleteCharacters(Range(0, 2 * 36));
    expectSameAsFresh("the first two deleted");
    chain.storage.replaceCharacters(Range(0, 0), text.left(3 * 36));
    expectSameAsFresh("three typed in again");
}

TEST(LayoutManager, ContainerChangesLayOutAgain)
{
    Chain chain(AttributedString(QStringLiteral("aaaa bbbb cccc dddd eeee ffff"), mono()),
                {{60, MonoLine}, {60, MonoLine}});
    EXPECT_EQ(chain.ranges(), (QList<Range>{Range(0, 10), Range(10, 19)}));
    // A third container takes what the last one held beyond its bottom.
    auto third = std::make_unique<TextContainer>(QSizeF(60, 100));
    third->setLineFragmentPadding(0);
    chain.layout.addTextContainer(third.get());
    EXPECT_EQ(chain.range(1), Range(10, 10));
    EXPECT_EQ(chain.layout.glyphRangeForTextContainer(third.get()), Range(20, 9));
    // A taller first container holds more.
    chain.containers[0]->setSize(QSizeF(60, 2 * MonoLine));
    EXPECT_EQ(chain.range(0), Range(0, 20));
    EXPECT_EQ(chain.layout.glyphRangeForTextContainer(third.get()), Range(29, 0));
    // A wider one too.
    chain.containers[0]->setSize(QSizeF(120, MonoLine));
    EXPECT_EQ(chain.range(0), Range(0, 20));
    // Removing a container hands its lines on.
    chain.layout.removeTextContainerAtIndex(1);
    EXPECT_EQ(chain.layout.glyphRangeForTextContainer(third.get()), Range(20, 9));
    EXPECT_EQ(chain.layout.glyphRangeForTextContainer(chain.containers[1].get()), Range(NotFound, 0));
    // Inserting one in the middle.
    chain.layout.insertTextContainer(chain.containers[1].get(), 1);
    EXPECT_EQ(chain.range(1), Range(20, 9));
    EXPECT_EQ(chain.layout.glyphRangeForTextContainer(third.get()), Range(29, 0));
    // A container that goes leaves the chain.
    third.reset();
    EXPECT_EQ(chain.layout.textContainers().size(), 2);
}

// The chain keeps the order containers were put in at, wherever they go
// (the first place, between two, the end, an index out of range) and
// whichever chain they came from.
TEST(LayoutManager, ContainersTakeThePlaceTheyAreInsertedAt)
{
    struct Step
    {
        int container;   // which of the five
        qsizetype index;
        const char *expected;   // the chain afterwards, by container
    };
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"each before the first", {{0, 0, "0"}, {1, 0, "10"}, {2, 0, "210"}, {3, 0, "3210"}}},
        {"each at the end", {{0, 0, "0"}, {1, 1, "01"}, {2, 2, "012"}, {3, 3, "0123"}, {4, 4, "01234"}}},
        {"into the middle", {{0, 0, "0"}, {1, 1, "01"}, {2, 1, "021"}, {3, 2, "0231"}, {4, 1, "04231"}}},
        {"indexes clipped", {{0, -5, "0"}, {1, 99, "01"}, {2, -1, "201"}, {3, 7, "2013"}}},
        {"moved within the chain", {{0, 0, "0"}, {1, 1, "01"}, {2, 2, "012"}, {0, 2, "120"}, {2, 0, "210"}}},
    };
    for (const Case &c : cases) {
        TextStorage storage(AttributedString(QStringLiteral("abc def ghi"), mono()));
        LayoutManager layout;
        storage.addLayoutManager(&layout);
        std::vector<std::unique_ptr<TextContainer>> boxes;
        for (int i = 0; i < 5; ++i)
            boxes.push_back(std::make_unique<TextContainer>(QSizeF(60, 100)));
        for (const Step &step : c.steps) {
            layout.insertTextContainer(boxes[size_t(step.container)].get(), step.index);
            QString chain;
            for (TextContainer *box : layout.textContainers()) {
                const auto found = std::find_if(boxes.begin(), boxes.end(),
                                                [&](const auto &b) { return b.get() == box; });
                chain += QString::number(found - boxes.begin());
            }
            EXPECT_EQ(chain, QString::fromLatin1(step.expected)) << c.name;
            EXPECT_EQ(boxes[size_t(step.container)]->layoutManager(), &layout) << c.name;
        }
        // Every container in the chain lays out in turn.
        EXPECT_EQ(layout.glyphRangeForTextContainer(layout.textContainers().first()), Range(0, 11)) << c.name;
    }
}

TEST(LayoutManager, HitTestingAnswersGlyphAndFraction)
{
    Chain chain(AttributedString(QStringLiteral("abcd efgh\nij"), mono()), {{60, 100}});
    TextContainer *box = chain.containers[0].get();
    struct Row
    {
        QPointF point;
        qsizetype glyph;
        qreal fraction;
        qsizetype character;
    };
    const std::vector<Row> rows = {
        {{0.0, 5.0}, 0, 0.0, 0},
        {{1.5, 5.0}, 0, 0.25, 0},
        {{4.5, 5.0}, 0, 0.75, 1},
        {{13.5, 5.0}, 2, 0.25, 2},
        {{-10.0, 5.0}, 0, 0.0, 0},            // left of the line
        {{59.0, 5.0}, 9, 0.0, 9},             // past the end of the line: its line feed
        {{3.0, -20.0}, 0, 0.5, 0},            // above the first line
        {{7.0, MonoLine + 2}, 11, 1.0 / 6.0, 11},
        {{50.0, MonoLine + 2}, 11, 1.0, 12},  // past the end of the text
        {{3.0, 500.0}, 10, 0.5, 10},          // below the last line
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.point.x() << "," << row.point.y());
        qreal fraction = -1;
        EXPECT_EQ(chain.layout.glyphIndexForPoint(row.point, box, &fraction), row.glyph);
        EXPECT_NEAR(fraction, row.fraction, 1e-6);
        EXPECT_EQ(chain.layout.characterIndexForPoint(row.point, box), row.character);
    }
    // A container that holds nothing answers NotFound; an empty text answers 0.
    TextContainer other(QSizeF(60, 100));
    chain.layout.addTextContainer(&other);
    EXPECT_EQ(chain.layout.glyphIndexForPoint(QPointF(1, 1), &other), NotFound);
    Chain empty(AttributedString(QString(), mono()), {{60, 100}});
    EXPECT_EQ(empty.layout.glyphIndexForPoint(QPointF(5, 5), empty.containers[0].get()), 0);
}

TEST(LayoutManager, TabStopsAndIndents)
{
    MutableParagraphStyle tabs;
    tabs.setTabStops({TextTab{TextTab::Left, 30.0f}, TextTab{TextTab::Right, 90.0f}, TextTab{TextTab::Center, 120.0f},
                      TextTab{TextTab::Decimal, 160.0f}});
    MutableParagraphStyle indents;
    indents.setFirstLineHeadIndent(12.0f);
    indents.setHeadIndent(6.0f);
    indents.setTailIndent(-18.0f);
    MutableParagraphStyle fixedTail;
    fixedTail.setTailIndent(42.0f);
    struct Row
    {
        const char *name;
        QString text;
        MutableParagraphStyle style;
        qsizetype index;   // a character whose left edge is checked
        qreal x;
        qreal padding;
    };
    const std::vector<Row> rows = {
        {"left tab", QStringLiteral("a\tb"), tabs, 2, 30.0, 0.0},
        {"left tab, with padding", QStringLiteral("a\tb"), tabs, 2, 35.0, 5.0},
        {"right tab ends the text there", QStringLiteral("a\tb\tcd"), tabs, 4, 78.0, 0.0},
        {"centre tab centres it", QStringLiteral("a\tb\tc\tdd"), tabs, 6, 114.0, 0.0},
        // (the middle of the point stands on the stop)
        {"decimal tab aligns the point", QStringLiteral("a\tb\tc\td\t12.5"), tabs, 10, 157.0, 0.0},
        {"tabs count from the text edge, not the indent", QStringLiteral("a\tb"), [] {
             MutableParagraphStyle s;
             s.setTabStops({TextTab{TextTab::Left, 30.0f}});
             s.setFirstLineHeadIndent(12.0f);
             return s;
         }(), 2, 30.0, 0.0},
        {"first line head indent", QStringLiteral("aaaa bbbb cccc dddd"), indents, 0, 12.0, 0.0},
        {"head indent of the next lines", QStringLiteral("aaaa bbbb cccc dddd eeee ffff gggg hhhh"), indents, 25, 6.0,
         0.0},
        {"head indent with padding", QStringLiteral("aaaa"), indents, 0, 17.0, 5.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TextStorage storage(AttributedString(row.text, withStyle(mono(), row.style)));
        LayoutManager layout;
        storage.addLayoutManager(&layout);
        TextContainer box(QSizeF(200, 100));
        box.setLineFragmentPadding(row.padding);
        layout.addTextContainer(&box);
        const QList<QRectF> rects = layout.rectsForCharacterRange(Range(row.index, 1), &box);
        ASSERT_EQ(rects.size(), 1);
        EXPECT_NEAR(rects[0].left(), row.x, 0.02);
    }
    // Tail indents: from the trailing edge (<= 0) or from the leading edge (> 0).
    for (const auto &[style, chars] : {std::pair{indents, 28}, std::pair{fixedTail, 7}}) {
        TextStorage storage(AttributedString(QString(60, QChar('x')), withStyle(mono(), style)));
        LayoutManager layout;
        storage.addLayoutManager(&layout);
        TextContainer box(QSizeF(200, 1000));
        box.setLineFragmentPadding(0);
        layout.addTextContainer(&box);
        Range line;
        layout.lineFragmentRectForGlyphAtIndex(0, &line);
        EXPECT_EQ(line.length, chars);
    }
}

TEST(LayoutManager, LineHeightsAndSpacing)
{
    struct Row
    {
        const char *name;
        std::function<void(MutableParagraphStyle &)> set;
        qreal secondTop;    // top of the second line (second paragraph)
        qreal height;       // its height
    };
    const std::vector<Row> rows = {
        {"natural", [](MutableParagraphStyle &) {}, MonoLine, MonoLine},
        {"minimum line height", [](MutableParagraphStyle &s) { s.setMinimumLineHeight(20); }, 20, 20},
        {"maximum line height", [](MutableParagraphStyle &s) { s.setMaximumLineHeight(8); }, 8, 8},
        {"line height multiple", [](MutableParagraphStyle &s) { s.setLineHeightMultiple(2); }, 2 * MonoLine,
         2 * MonoLine},
        {"line spacing", [](MutableParagraphStyle &s) { s.setLineSpacing(3); }, MonoLine + 3, MonoLine + 3},
        {"paragraph spacing after", [](MutableParagraphStyle &s) { s.setParagraphSpacing(5); }, MonoLine + 5,
         MonoLine + 5},
        {"paragraph spacing before (not above the first)",
         [](MutableParagraphStyle &s) { s.setParagraphSpacingBefore(7); }, MonoLine, MonoLine + 7},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        MutableParagraphStyle style;
        row.set(style);
        Chain chain(AttributedString(QStringLiteral("ab\ncd"), withStyle(mono(), style)), {{60, 100}});
        const QList<LineFragment> lines = chain.layout.lineFragmentsForTextContainer(chain.containers[0].get());
        ASSERT_EQ(lines.size(), 2);
        EXPECT_NEAR(lines[1].rect.top(), row.secondTop, 1e-6);
        EXPECT_NEAR(lines[1].rect.height(), row.height, 1e-6);
    }
}

TEST(LayoutManager, AttachmentsTakeTheirCellsSize)
{
    auto cell = std::make_shared<BoxCell>(QSizeF(30, 40));
    MutableAttributedString text(QStringLiteral("ab"), mono());
    text.append(attachmentText(cell, mono()));
    text.append(AttributedString(QStringLiteral("cd"), mono()));
    Chain chain(text, {{200, 100}});
    TextContainer *box = chain.containers[0].get();
    const QList<LineFragment> lines = chain.layout.lineFragmentsForTextContainer(box);
    ASSERT_EQ(lines.size(), 1);
    // The line is as tall as the cell above the baseline plus the font's descent.
    EXPECT_NEAR(lines[0].rect.height(), 40.0 + 3.0, 1e-6);
    EXPECT_NEAR(lines[0].baselineOffset, 40.0, 1e-6);
    EXPECT_NEAR(lines[0].usedRect.width(), 12 + 30 + 12, 1e-6);
    const QList<QRectF> rects = chain.layout.rectsForCharacterRange(Range(2, 1), box);
    ASSERT_EQ(rects.size(), 1);
    EXPECT_NEAR(rects[0].left(), 12.0, 1e-6);
    EXPECT_NEAR(rects[0].width(), 30.0, 1e-6);
    // Drawn through the cell, standing on the baseline.
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    chain.layout.drawTextContainer(&painter, box, QPointF(10, 5));
    painter.end();
    ASSERT_EQ(cell->drawn.size(), 1);
    EXPECT_NEAR(cell->drawn[0].left(), 22.0, 1e-6);
    EXPECT_NEAR(cell->drawn[0].top(), 5.0, 1e-6);
    EXPECT_EQ(image.pixelColor(30, 20), QColor(Qt::red));
    // Colourless drawing still draws the cell.
    cell->drawn.clear();
    QPainter again(&image);
    chain.layout.drawTextContainer(&again, box, QPointF(0, 0), false);
    again.end();
    ASSERT_EQ(cell->drawn.size(), 1);
    EXPECT_NEAR(cell->drawn[0].left(), 12.0, 1e-6);

    // A cell lowered below the baseline.
    auto lowered = std::make_shared<BoxCell>(QSizeF(10, 10), QPointF(0, 4));
    Chain low(attachmentText(lowered, mono()), {{200, 100}});
    const QList<LineFragment> lowLines = low.layout.lineFragmentsForTextContainer(low.containers[0].get());
    ASSERT_EQ(lowLines.size(), 1);
    EXPECT_NEAR(lowLines[0].baselineOffset, 8.328125, 1e-6);   // the font is taller than the cell
    // An attachment without a cell size (huge or not finite) is clipped, never a crash.
    auto huge = std::make_shared<BoxCell>(QSizeF(1e30, std::nan("")));
    Chain hugeChain(attachmentText(huge, mono()), {{200, 100}});
    EXPECT_EQ(hugeChain.range(0), Range(0, 1));
}

// A text without attachments is laid out without the mirror document, one
// QTextLayout per paragraph; one with attachments through the mirror. Both
// must set the same lines: each text is laid out followed by a paragraph
// "x", and again followed by a paragraph holding an attachment, which takes
// the whole text through the mirror; the paragraphs before it come out the
// same.
TEST(LayoutManager, TextsWithAndWithoutAttachmentsSetTheSameLines)
{
    QVariantMap sans = {{FontAttributeName, pftest::liberationSans(11)}};
    QVariantMap bold = {{FontAttributeName, pftest::pinnedFont(QStringLiteral("Liberation Sans"), 11, true)}};
    QVariantMap red = sans;
    red.insert(ForegroundColorAttributeName, QColor(Qt::red));   // a format of its own, the same shaping
    QVariantMap blue = sans;
    blue.insert(ForegroundColorAttributeName, QColor(Qt::blue));
    QVariantMap raised = sans;
    raised.insert(SuperscriptAttributeName, 1);
    MutableParagraphStyle centred;
    centred.setAlignment(TextAlignment::Center);
    MutableParagraphStyle justified;
    justified.setAlignment(TextAlignment::Justified);
    MutableParagraphStyle tabbed;
    tabbed.setTabStops({TextTab{TextTab::Right, 90.0}, TextTab{TextTab::Decimal, 140.0}});
    tabbed.setFirstLineHeadIndent(7.0);
    struct Row
    {
        const char *name;
        AttributedString text;
    };
    const std::vector<Row> rows = {
        {"one font over several lines", runs({{QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, "
                                                              "sed do eiusmod tempor incididunt ut labore"), sans}})},
        {"each paragraph in a colour of its own", runs({{QStringLiteral("a red paragraph\n"), red},
                                                        {QStringLiteral("and a blue one"), blue}})},
        {"formats changing inside words", runs({{QStringLiteral("Wa"), sans}, {QStringLiteral("Va"), red},
                                                {QStringLiteral("To fi"), bold}, {QStringLiteral("ffle AV"), sans},
                                                {QStringLiteral("2"), raised}, {QStringLiteral(" yo Ty"), red}})},
        {"equal dictionaries in separate runs, between kerned pairs",
         runs({{QStringLiteral("TA"), sans}, {QStringLiteral("VA"), QVariantMap(sans)}, {QStringLiteral("WAY"), sans},
               {QStringLiteral("A"), red}, {QStringLiteral("V"), QVariantMap(red)}, {QStringLiteral(" f"), sans},
               {QStringLiteral("i ff"), QVariantMap(sans)}, {QStringLiteral("l"), sans}})},
        {"terminators of every kind", runs({{QStringLiteral("ab\r\ncd\re\u2029f\u0085g\fh\u2028i\n\nj"), sans}})},
        {"reserved characters and soft hyphens",
         runs({{QStringLiteral("a\uFDD0b\uFDD1c extra\u00ADordinary\u00ADlong\u00ADword\u00ADhere"), sans}})},
        {"tabs and indents", runs({{QStringLiteral("name\t12\t3.25\nother\t7\t10.5"), withStyle(sans, tabbed)}})},
        {"centred and justified", runs({{QStringLiteral("a centred line of some words\n"), withStyle(sans, centred)},
                                        {QStringLiteral("justified words one two three four five six seven eight"),
                                         withStyle(sans, justified)}})},
        {"right to left", runs({{QStringLiteral("\u05E9\u05DC\u05D5\u05DD abc \u05E2\u05D5\u05DC\u05DD"), sans}})},
        {"an empty text", AttributedString(QString(), sans)},
    };
    auto cell = std::make_shared<BoxCell>(QSizeF(20, 20));
    const QList<QSizeF> sizes = {{150, 40}, {150, 1000}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        MutableAttributedString withX(row.text);
        withX.append(AttributedString(QStringLiteral("\nx"), sans));
        Chain plain(withX, sizes);
        MutableAttributedString withCell(row.text);
        withCell.append(AttributedString(QStringLiteral("\n"), sans));
        withCell.append(attachmentText(cell, sans));
        Chain mirrored(withCell, sizes);
        for (qsizetype c = 0; c < sizes.size(); ++c) {
            const auto a = plain.layout.lineFragmentsForTextContainer(plain.containers[c].get());
            const auto b = mirrored.layout.lineFragmentsForTextContainer(mirrored.containers[c].get());
            for (int k = 0; k < a.size() && a[k].glyphRange.location <= row.text.length(); ++k) {
                ASSERT_LT(k, b.size());
                EXPECT_EQ(a[k].glyphRange, b[k].glyphRange);
                EXPECT_EQ(a[k].rect, b[k].rect);
                EXPECT_EQ(a[k].usedRect, b[k].usedRect);
                EXPECT_EQ(a[k].baselineOffset, b[k].baselineOffset);
            }
        }
        for (qsizetype i = 0; i <= row.text.length(); ++i)
            EXPECT_EQ(plain.layout.insertionPointRect(i), mirrored.layout.insertionPointRect(i)) << "caret " << i;
        // Drawn alike.
        QImage a(150, 200, QImage::Format_ARGB32);
        QImage b(150, 200, QImage::Format_ARGB32);
        a.fill(Qt::white);
        b.fill(Qt::white);
        QPainter pa(&a);
        plain.layout.drawGlyphsForGlyphRange(&pa, Range(0, row.text.length()), QPointF());
        pa.end();
        QPainter pb(&b);
        mirrored.layout.drawGlyphsForGlyphRange(&pb, Range(0, row.text.length()), QPointF());
        pb.end();
        EXPECT_EQ(a, b);
    }
}

// A paragraph laid in a layout of its own reads as the mirror's block of the
// same paragraph reads (the mirror holds every run's format as it stands):
// lines, carets, hit tests, selection rectangles and drawings, whichever
// font its layout takes and whichever runs get formats of their own.
TEST(LayoutManager, AParagraphsOwnLayoutReadsAsTheMirrorsBlock)
{
    const QVariantMap sans = {{FontAttributeName, pftest::liberationSans(11)}};
    const QVariantMap code = {{FontAttributeName, pftest::liberationMono(10)}};
    const QVariantMap serif = {{FontAttributeName, pftest::pinnedFont(QStringLiteral("DejaVu Serif"), 13)}};
    auto with = [](QVariantMap attributes, const QString &name, const QVariant &value) {
        attributes.insert(name, value);
        return attributes;
    };
    const QVariantMap red = with(sans, ForegroundColorAttributeName, QColor(Qt::red));
    const QVariantMap redCode = with(code, ForegroundColorAttributeName, QColor(Qt::red));
    const QVariantMap link = with(with(code, LinkAttributeName, QStringLiteral("https://example.org/a")),
                                  ForegroundColorAttributeName, QColor(Qt::blue));
    const QVariantMap otherLink = with(link, LinkAttributeName, QStringLiteral("https://example.org/b"));
    const QVariantMap underlined = with(code, UnderlineStyleAttributeName, int(UnderlineStyleSingle));
    const QVariantMap struck = with(red, StrikethroughStyleAttributeName, int(UnderlineStyleDouble));
    const QVariantMap blue = with(sans, ForegroundColorAttributeName, QColor(Qt::blue));
    const QVariantMap raised = with(sans, BaselineOffsetAttributeName, 3.0);
    const QVariantMap blueLink = with(blue, LinkAttributeName, QStringLiteral("https://example.org/c"));
    struct Row
    {
        const char *name;
        AttributedString text;
    };
    const std::vector<Row> rows = {
        {"one run", runs({{QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit"), sans}})},
        {"one run in a colour", runs({{QStringLiteral("a red paragraph of a few words"), red}})},
        {"several runs of the first run's font",
         runs({{QStringLiteral("Wa "), sans}, {QStringLiteral("To fi"), red}, {QStringLiteral("ffle AV Ty"), sans}})},
        {"a first run in a font the others are not set in",
         runs({{QStringLiteral("Note:"), serif}, {QStringLiteral(" call "), code}, {QStringLiteral("f(x)"), redCode},
               {QStringLiteral(" to reach the other "), code}, {QStringLiteral("value"), underlined},
               {QStringLiteral(" soon"), code}})},
        {"links and colours after a first run of another font",
         runs({{QStringLiteral("See "), sans}, {QStringLiteral("the first link"), link}, {QStringLiteral(", "), code},
               {QStringLiteral("the second"), otherLink}, {QStringLiteral(" and "), code},
               {QStringLiteral("struck words"), struck}})},
        {"underlined runs between runs of two fonts",
         runs({{QStringLiteral("AV "), serif}, {QStringLiteral("under lined"), underlined},
               {QStringLiteral(" plain "), code}, {QStringLiteral("Ty"), serif}, {QStringLiteral(" end"), code}})},
        {"a first font without the glyphs of the rest",
         runs({{QStringLiteral("ab "), sans}, {QStringLiteral("\u6F22\u5B57 mono"), code},
               {QStringLiteral(" \u05E9\u05DC\u05D5\u05DD x"), redCode}, {QStringLiteral(" \u2192 y"), code}})},
        {"fallback glyphs in the first run",
         runs({{QStringLiteral("\u6F22\u5B57 "), sans}, {QStringLiteral("then words "), code},
               {QStringLiteral("in code"), code}, {QStringLiteral(" and more"), redCode}})},
        {"a line separator inside, the first run's font the fewest",
         runs({{QStringLiteral("big "), serif}, {QStringLiteral("a\u2028"), code}, {QStringLiteral("\u2028b c"), code},
               {QStringLiteral(" d"), redCode}})},
        {"a line separator at the end",
         runs({{QStringLiteral("big "), serif}, {QStringLiteral("words and"), code}, {QStringLiteral(" more\u2028"), code}})},
        // The stretches in the layout's font and the base colour (the first
        // plain colour met) are set without a format of their own.
        {"plain stretches between runs of other colours and fonts",
         runs({{QStringLiteral("Plain "), sans}, {QStringLiteral("red"), red}, {QStringLiteral(" plain AV "), sans},
               {QStringLiteral("code"), code}, {QStringLiteral(" Wa "), sans}, {QStringLiteral("a link"), blueLink},
               {QStringLiteral(" and"), blue}, {QStringLiteral(" the end"), sans}})},
        {"a base colour that is not black, black runs among it",
         runs({{QStringLiteral("red words "), red}, {QStringLiteral("black Ty"), sans}, {QStringLiteral(" red AV"), red},
               {QStringLiteral(" black"), sans}})},
        {"a raised first run, plain runs after it",
         runs({{QStringLiteral("x2"), raised}, {QStringLiteral(" plain "), sans}, {QStringLiteral("blue"), blue},
               {QStringLiteral(" plain\u2028again "), sans}, {QStringLiteral("up"), raised}})},
        {"plain runs in the first font around a line separator and fallback glyphs",
         runs({{QStringLiteral("mono "), code}, {QStringLiteral("sans\u2028"), sans}, {QStringLiteral("mono \u6F22"), code},
               {QStringLiteral(" red"), redCode}, {QStringLiteral(" \u05E9\u05DC mono"), code}})},
    };
    auto cell = std::make_shared<BoxCell>(QSizeF(20, 20));
    const QList<QSizeF> sizes = {{130, 60}, {130, 1000}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype length = row.text.length();
        MutableAttributedString withX(row.text);
        withX.append(AttributedString(QStringLiteral("\nx"), sans));
        LayoutManager::clearSharedLayouts();
        Chain own(withX, sizes);
        MutableAttributedString withCell(row.text);
        withCell.append(AttributedString(QStringLiteral("\n"), sans));
        withCell.append(attachmentText(cell, sans));
        Chain mirrored(withCell, sizes);
        for (qsizetype c = 0; c < sizes.size(); ++c) {
            SCOPED_TRACE(c);
            TextContainer *ca = own.containers[c].get();
            TextContainer *cb = mirrored.containers[c].get();
            const auto a = own.layout.lineFragmentsForTextContainer(ca);
            const auto b = mirrored.layout.lineFragmentsForTextContainer(cb);
            qreal bottom = 0.0;
            for (int k = 0; k < a.size() && a[k].glyphRange.location <= length; ++k) {
                ASSERT_LT(k, b.size());
                EXPECT_EQ(a[k].glyphRange, b[k].glyphRange);
                EXPECT_EQ(a[k].rect, b[k].rect);
                EXPECT_EQ(a[k].usedRect, b[k].usedRect);
                EXPECT_EQ(a[k].baselineOffset, b[k].baselineOffset);
                if (a[k].glyphRange.end() <= length + 1)
                    bottom = a[k].rect.bottom();
            }
            for (qreal y = 0.5; y < bottom; y += 3.7) {
                for (qreal x = -2.0; x < ca->width() + 6.0; x += 1.9) {
                    qreal fa = 0.0;
                    qreal fb = 0.0;
                    ASSERT_EQ(own.layout.glyphIndexForPoint(QPointF(x, y), ca, &fa),
                              mirrored.layout.glyphIndexForPoint(QPointF(x, y), cb, &fb))
                        << x << "," << y;
                    EXPECT_EQ(fa, fb) << x << "," << y;
                }
            }
            for (const Range range : {Range(0, length), Range(1, length / 2), Range(length / 3, 4)}) {
                EXPECT_EQ(own.layout.rectsForCharacterRange(range, ca, true),
                          mirrored.layout.rectsForCharacterRange(range, cb, true));
                EXPECT_EQ(own.layout.rectsForCharacterRange(range, ca), mirrored.layout.rectsForCharacterRange(range, cb));
            }
        }
        for (qsizetype i = 0; i <= length; ++i) {
            EXPECT_EQ(own.layout.insertionPointRect(i), mirrored.layout.insertionPointRect(i)) << "caret " << i;
            if (i < length) {
                EXPECT_EQ(own.layout.locationForGlyphAtIndex(i), mirrored.layout.locationForGlyphAtIndex(i)) << i;
            }
        }
        for (const QPointF origin : {QPointF(0.0, 0.0), QPointF(2.3, 7.41)}) {
            for (const bool colours : {true, false}) {
                QImage ia(150, 240, QImage::Format_ARGB32_Premultiplied);
                QImage ib(150, 240, QImage::Format_ARGB32_Premultiplied);
                ia.fill(Qt::white);
                ib.fill(Qt::white);
                {
                    QPainter pa(&ia);
                    QPainter pb(&ib);
                    own.layout.drawGlyphsForGlyphRange(&pa, Range(0, length), origin, colours);
                    mirrored.layout.drawGlyphsForGlyphRange(&pb, Range(0, length), origin, colours);
                }
                EXPECT_TRUE(ia == ib) << "drawn from " << origin.x() << "," << origin.y() << " colours " << colours;
            }
        }
    }
}

// An edit that brings the first attachment into a text laid out without the
// mirror sizes it by its cell; editing on keeps the lines of a fresh layout,
// and so does a text replaced whole by one without attachments, and again by
// one with them (a layout manager that measures one text after another).
TEST(LayoutManager, AnAttachmentTypedIntoAPlainTextTakesItsCellsSize)
{
    auto cell = std::make_shared<BoxCell>(QSizeF(30, 40));
    Chain chain(AttributedString(QStringLiteral("abcd\nef"), mono()), {{200, 100}});
    TextContainer *box = chain.containers[0].get();
    ASSERT_EQ(chain.layout.lineFragmentsForTextContainer(box).size(), 2);
    chain.storage.replaceCharacters(Range(2, 0), attachmentText(cell, mono()));
    QList<LineFragment> lines = chain.layout.lineFragmentsForTextContainer(box);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_NEAR(lines[0].rect.height(), 40.0 + 3.0, 1e-6);
    EXPECT_NEAR(lines[0].usedRect.width(), 12 + 30 + 12, 1e-6);
    auto sameAsFresh = [&] {
        Chain fresh(chain.storage.attributedString(), {{200, 100}});
        const QList<LineFragment> now = chain.layout.lineFragmentsForTextContainer(box);
        const QList<LineFragment> expected = fresh.layout.lineFragmentsForTextContainer(fresh.containers[0].get());
        ASSERT_EQ(now.size(), expected.size());
        for (int k = 0; k < now.size(); ++k) {
            EXPECT_EQ(now[k].glyphRange, expected[k].glyphRange);
            EXPECT_EQ(now[k].rect, expected[k].rect);
            EXPECT_EQ(now[k].usedRect, expected[k].usedRect);
        }
    };
    chain.storage.replaceCharacters(Range(7, 0), QStringLiteral("gh"));
    sameAsFresh();
    chain.storage.setAttributedString(AttributedString(QStringLiteral("plain words\nand more"), mono(12)));
    sameAsFresh();
    chain.storage.replaceCharacters(Range(3, 2), QStringLiteral("xyz"));
    sameAsFresh();
    MutableAttributedString again(QStringLiteral("x"), mono());
    again.append(attachmentText(cell, mono()));
    chain.storage.setAttributedString(again);
    lines = chain.layout.lineFragmentsForTextContainer(box);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_NEAR(lines[0].usedRect.width(), 6 + 30, 1e-6);
    sameAsFresh();
}

// (found by the fuzzer) A line without glyphs, a line separator alone or the
// empty line after one that ends a paragraph, is as tall as the font of its
// paragraph's first character at least, after edits in the mirror a text with
// attachments is laid out in as in a fresh layout of the text (with or
// without attachments). The mirror's blocks made them as tall as the font of
// the terminator before them, or of no run at all for the first.
TEST(LayoutManager, LinesOfALineSeparatorAloneAreAsTallAfterEditsAsInAFreshLayout)
{
    auto cell = std::make_shared<BoxCell>(QSizeF(1, 1));
    const QVariantMap small = mono(2);
    const QVariantMap large = mono(20);
    struct Row
    {
        const char *name;
        std::vector<std::pair<QString, QVariantMap>> runs;   // an attachment where a run is empty
        Range replaced;
        QString typed;   // in the large font
    };
    const std::vector<Row> rows = {
        {"a separator alone at the text's start, the attachment deleted",
         {{QString(), small}, {QStringLiteral("\u2028a"), small}}, Range(0, 1), QString()},
        {"the empty line after a separator ending the first paragraph",
         {{QString(), small}, {QStringLiteral("a\u2028\nb"), small}}, Range(0, 1), QString()},
        {"a separator alone after a terminator in a larger font",
         {{QString(), large}, {QStringLiteral("x\n"), large}, {QStringLiteral("\u2028b"), small}}, Range(0, 1),
         QString()},
        {"a paragraph in a larger font typed before, the attachment kept",
         {{QStringLiteral("\u2028b"), small}, {QString(), small}}, Range(0, 0), QStringLiteral("y\n")},
    };
    const QList<QSizeF> sizes = {{200, 1000}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        MutableAttributedString text;
        for (const auto &[string, attributes] : row.runs)
            text.append(string.isEmpty() ? attachmentText(cell, attributes) : AttributedString(string, attributes));
        Chain edited(text, sizes);
        edited.layout.lineFragmentsForTextContainer(edited.containers[0].get());
        edited.storage.replaceCharacters(row.replaced, AttributedString(row.typed, large));
        Chain fresh(edited.storage.attributedString(), sizes);
        const auto a = edited.layout.lineFragmentsForTextContainer(edited.containers[0].get());
        const auto b = fresh.layout.lineFragmentsForTextContainer(fresh.containers[0].get());
        ASSERT_EQ(a.size(), b.size());
        for (qsizetype k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].glyphRange, b[k].glyphRange) << "line " << k;
            EXPECT_EQ(a[k].rect, b[k].rect) << "line " << k;
            EXPECT_EQ(a[k].usedRect, b[k].usedRect) << "line " << k;
            EXPECT_EQ(a[k].baselineOffset, b[k].baselineOffset) << "line " << k;
        }
    }
}

TEST(LayoutManager, TypesetterSeesEveryLine)
{
    class Recorder : public Typesetter
    {
    public:
        void willSetLineFragmentRect(QRectF *rect, Range glyphs, QRectF *used, qreal *baseline) override
        {
            seen.append(glyphs);
            EXPECT_EQ(layoutManager(), expectedLayout);
            if (glyphs.location == 0) {
                rect->setHeight(50);
                used->setHeight(50);
                *baseline = 50;
            }
        }
        QList<Range> seen;
        LayoutManager *expectedLayout = nullptr;
    };
    Recorder recorder;
    Chain chain(AttributedString(QStringLiteral("aaaa bbbb cccc\ndd"), mono()), {{60, 100}});
    recorder.expectedLayout = &chain.layout;
    chain.layout.setTypesetter(&recorder);
    const QList<LineFragment> lines = chain.layout.lineFragmentsForTextContainer(chain.containers[0].get());
    EXPECT_EQ(recorder.seen, (QList<Range>{Range(0, 10), Range(10, 5), Range(15, 2)}));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_DOUBLE_EQ(lines[0].rect.height(), 50);
    EXPECT_DOUBLE_EQ(lines[0].baselineOffset, 50);
    EXPECT_DOUBLE_EQ(lines[1].rect.top(), 50);
    EXPECT_EQ(recorder.layoutManager(), nullptr);
}

TEST(LayoutManager, RightToLeftText)
{
    // Hebrew in DejaVu Sans: a right-to-left paragraph starts at the right.
    const QVariantMap dejavu{{FontAttributeName, pftest::dejaVuSans(12)}};
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
    Chain chain(AttributedString(hebrew, dejavu), {{200, 100}});
    TextContainer *box = chain.containers[0].get();
    const QList<QRectF> first = chain.layout.rectsForCharacterRange(Range(0, 1), box);
    const QList<QRectF> last = chain.layout.rectsForCharacterRange(Range(hebrew.length() - 1, 1), box);
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(last.size(), 1);
    EXPECT_GT(first[0].left(), last[0].left());
    EXPECT_NEAR(first[0].right(), 200.0, 0.01);   // natural alignment of a right-to-left paragraph
    // The fraction counts from the glyph's leading (right) edge.
    qreal fraction = 0;
    const QPointF nearRight(first[0].right() - first[0].width() / 4, 5);
    EXPECT_EQ(chain.layout.glyphIndexForPoint(nearRight, box, &fraction), 0);
    EXPECT_NEAR(fraction, 0.25, 0.01);
    // A mixed line: a Latin word inside Hebrew gives separate rectangles in visual order.
    const QString mixed = hebrew.left(4) + QStringLiteral(" abc ") + hebrew.mid(5);
    Chain mixedChain(AttributedString(mixed, dejavu), {{300, 100}});
    const QList<QRectF> rects = mixedChain.layout.rectsForCharacterRange(Range(2, 5), mixedChain.containers[0].get());
    ASSERT_EQ(rects.size(), 2);
    EXPECT_LT(rects[0].right(), rects[1].left() + 0.01);
}

TEST(LayoutManager, SelectionRectsReachTheLineEnd)
{
    Chain chain(AttributedString(QStringLiteral("ab\ncd"), mono()), {{60, 100}});
    TextContainer *box = chain.containers[0].get();
    EXPECT_EQ(chain.layout.rectsForCharacterRange(Range(0, 4), box),
              (QList<QRectF>{QRectF(0, 0, 12, MonoLine), QRectF(0, MonoLine, 6, MonoLine)}));
    EXPECT_EQ(chain.layout.rectsForCharacterRange(Range(0, 4), box, true),
              (QList<QRectF>{QRectF(0, 0, 60, MonoLine), QRectF(0, MonoLine, 6, MonoLine)}));
    EXPECT_TRUE(chain.layout.rectsForCharacterRange(Range(1, 0), box).isEmpty());
    const QRectF caret = chain.layout.insertionPointRect(5);
    EXPECT_EQ(caret, QRectF(12, MonoLine, 0, MonoLine));
}

// (found by the fuzzer) Qt marks a soft hyphen at a line's end as shown in
// the line's shaped glyphs when the line is drawn or asked for its glyph
// runs; an edit before that paragraph then broke it on the changed shaping,
// unlike a fresh layout of the same text.
TEST(LayoutManager, LinesWithSoftHyphensLayOutAgainAsAFreshLayout)
{
    const QString text = QString::fromUtf16(u"ab\x000C\naxy\x2029\xFFFC\x00AD \x00AD\xFEFFq\xFEFF\xFEFF");
    const QVariantMap attributes{{FontAttributeName, pftest::dejaVuSans(12)}};
    const QList<std::pair<QSizeF, qreal>> sizes = {{{350, 70}, 1}, {{14, 25}, 0}, {{3, 91}, 6}, {{266, 17}, 9}, {{5, 19}, 9}};
    struct Laid
    {
        TextStorage storage;
        LayoutManager layout;
        std::vector<std::unique_ptr<TextContainer>> containers;
    };
    auto layOut = [&](Laid &laid, const AttributedString &string) {
        laid.storage.setAttributedString(string);
        laid.storage.addLayoutManager(&laid.layout);
        for (const auto &[size, padding] : sizes) {
            laid.containers.push_back(std::make_unique<TextContainer>(size));
            laid.containers.back()->setLineFragmentPadding(padding);
            laid.layout.addTextContainer(laid.containers.back().get());
        }
    };
    struct Row
    {
        const char *name;
        std::function<void(Laid &)> query;
    } rows[] = {
        {"drawn", [](Laid &laid) {
             QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
             QPainter painter(&image);
             laid.layout.drawTextContainer(&painter, laid.containers[2].get(), QPointF());
         }},
        {"selection rectangles", [](Laid &laid) {
             for (qsizetype i = 0; i < laid.storage.length(); ++i)
                 laid.layout.rectsForCharacterRange(Range(i, 5), laid.layout.textContainerForGlyphAtIndex(i), true);
         }},
    };
    for (const Row &row : rows) {
        Laid edited;
        layOut(edited, AttributedString(text, attributes));
        for (const auto &container : edited.containers)
            edited.layout.glyphRangeForTextContainer(container.get());
        row.query(edited);
        // CR LF typed at index 1.
        edited.storage.beginEditing();
        edited.storage.replaceCharacters(Range(1, 0), QStringLiteral("\r"));
        edited.storage.replaceCharacters(Range(2, 0), QStringLiteral("\n"));
        edited.storage.endEditing();
        Laid fresh;
        layOut(fresh, edited.storage.attributedString());
        for (qsizetype i = 0; i < sizes.size(); ++i)
            EXPECT_EQ(edited.layout.glyphRangeForTextContainer(edited.containers[i].get()),
                      fresh.layout.glyphRangeForTextContainer(fresh.containers[i].get()))
                << row.name << ", container " << i;
    }
}

// A paragraph set before at another width (a column measured at a width no
// line reaches, then set in its column) comes out as a fresh layout sets it
// at the new width, line for line: the same characters, rectangles and
// baselines, at widths on both sides of where it would break, in one
// container or moved on to a narrower one.
TEST(LayoutManager, AParagraphSetAgainAtAnotherWidthIsSetAsAFreshLayoutSetsIt)
{
    const QVariantMap sans = {{FontAttributeName, pftest::liberationSans(12)}};
    const QVariantMap serif = {{FontAttributeName, pftest::pinnedFont(QStringLiteral("Liberation Serif"), 15)}};
    const QVariantMap code = {{FontAttributeName, pftest::liberationMono(14)}};
    MutableParagraphStyle centred;
    centred.setAlignment(TextAlignment::Center);
    MutableParagraphStyle tabbed;
    tabbed.setTabStops({TextTab{TextTab::Left, 40.0f}});
    struct Row
    {
        const char *name;
        AttributedString text;
    };
    const std::vector<Row> rows = {
        {"one font", runs({{QStringLiteral("Tables of contents"), sans}})},
        {"a last glyph reaching past its advance", runs({{QStringLiteral("of stuff"), serif}})},
        {"spaces at the end, counted only where they fit", runs({{QStringLiteral(">>> dir(Planet)          "), sans}})},
        {"a taller font at the end, on a line of its own when broken",
         runs({{QStringLiteral("It is not possible to use "), sans}, {QStringLiteral("PyList_New()"), code}})},
        {"spaces inside", runs({{QStringLiteral("a      b"), sans}})},
        {"a soft hyphen", runs({{QStringLiteral("hyphen\u00ADation"), sans}})},
        {"a tab", runs({{QStringLiteral("a\tb c"), withStyle(sans, tabbed)}})},
        {"centred", runs({{QStringLiteral("a centred line"), withStyle(sans, centred)}})},
        {"several paragraphs", runs({{QStringLiteral("first one\nsecond, longer paragraph\nthird"), sans}})},
    };
    const qreal wide = 1.0e6;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Chain measured(row.text, {{wide, wide}});
        qreal natural = 0.0;
        for (const LineFragment &line : linesOf(measured))
            natural = std::max(natural, line.usedRect.right());
        for (qreal width = std::floor(natural) - 3.0; width <= natural + 12.0; width += 0.125) {
            SCOPED_TRACE(width);
            // A chain of two: the first too short for a line, whose lines
            // go on to the second.
            for (const QList<QSizeF> &sizes : {QList<QSizeF>{{width, wide}}, QList<QSizeF>{{width + 30.0, 4.0}, {width, wide}}}) {
                // Set first where no line ends, or a little narrower.
                for (const qreal before : {wide, width - 5.0}) {
                    SCOPED_TRACE(before);
                    Chain again(row.text, QList<QSizeF>(sizes.size(), QSizeF(before, wide)));
                    linesOf(again);
                    for (qsizetype i = 0; i < sizes.size(); ++i)
                        again.containers[size_t(i)]->setSize(sizes[i]);
                    Chain fresh(row.text, sizes);
                    expectSameLines(linesOf(again), linesOf(fresh));
                }
            }
        }
    }
}

// A paragraph laid again after its containers change (lines moved on to the
// next container or back, to one as wide or to one of another width, a line
// first offered to a container too short for it) comes out as a fresh layout
// of the final chain sets it, line for line. Lines laid again at the width
// they were broken at are taken as they stand; a line Qt set at two widths
// keeps the taller height of both, so it must not be.
TEST(LayoutManager, ParagraphsLaidAgainAfterTheirContainersChangeAreSetAsAFreshLayoutSetsThem)
{
    const PourKinds kinds;
    const QVariantMap &sans = kinds.sans;
    const QVariantMap &code = kinds.code;
    const MutableParagraphStyle &justified = kinds.justified;
    const MutableParagraphStyle &indented = kinds.indented;
    MutableParagraphStyle rightToLeft;
    rightToLeft.setBaseWritingDirection(WritingDirection::RightToLeft);
    struct Row
    {
        const char *name;
        AttributedString text;
    };
    const std::vector<Row> rows = {
        {"one font", runs({{QStringLiteral("Tables of contents and of the other things a book holds"), sans}})},
        {"a taller font on some lines only",
         runs({{QStringLiteral("Tables of "), sans}, {QStringLiteral("XY"), code},
               {QStringLiteral(" and of the other things a book holds"), sans}})},
        {"justified", runs({{QStringLiteral("a justified paragraph of words that breaks\nnext"), withStyle(sans, justified)}})},
        {"indents and tabs", runs({{QStringLiteral("a\tb c d\te f g h i j k l m n o p"), withStyle(sans, indented)}})},
        {"right to left", runs({{QString::fromUtf16(u"\x05D0\x05D1 \x05D2\x05D3 \x05D4 abc \x05D5\x05D6 \x05D7\x05D8"),
                                 withStyle(sans, rightToLeft)}})},
        {"several paragraphs", runs({{QStringLiteral("first one\nsecond, longer paragraph of words\nthird"), sans}})},
    };
    const qreal tall = 1.0e6;
    // Chains of two, laid out as `before`, then given the sizes of `after`.
    struct Change
    {
        const char *name;
        QList<QSizeF> before;
        QList<QSizeF> after;
    };
    const std::vector<Change> changes = {
        {"lines move on to a container as wide", {{90, 45}, {90, tall}}, {{90, 20}, {90, tall}}},
        {"lines come back", {{90, 20}, {90, tall}}, {{90, 45}, {90, tall}}},
        {"lines move on to a narrower container", {{90, 45}, {70, tall}}, {{90, 20}, {70, tall}}},
        {"lines come back from a narrower container", {{90, 20}, {70, tall}}, {{90, 45}, {70, tall}}},
        {"a first line offered to a container too short, then held by it", {{90, 4}, {70, tall}}, {{90, 45}, {70, tall}}},
        {"a first line offered to a container too short, then wider", {{90, 4}, {70, tall}}, {{120, 4}, {70, tall}}},
        {"a first line offered to a container too short, then as narrow as the next", {{90, 4}, {70, tall}},
         {{70, 45}, {70, tall}}},
        {"the same again", {{90, 45}, {90, tall}}, {{90, 45}, {90, tall}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        for (const Change &change : changes) {
            SCOPED_TRACE(change.name);
            Chain again(row.text, change.before);
            linesOf(again);
            for (qsizetype i = 0; i < change.after.size(); ++i)
                again.containers[size_t(i)]->setSize(change.after[i]);
            const QList<LineFragment> got = linesOf(again);
            // And back and forth once more: lines taken again are taken as
            // they stood.
            for (const QList<QSizeF> *sizes : {&change.before, &change.after}) {
                for (qsizetype i = 0; i < sizes->size(); ++i)
                    again.containers[size_t(i)]->setSize(sizes->at(i));
                linesOf(again);
            }
            const QList<LineFragment> gotAgain = linesOf(again);
            Chain fresh(row.text, change.after);
            const QList<LineFragment> expected = linesOf(fresh);
            for (const QList<LineFragment> *laid : {&got, &gotAgain}) {
                expectSameLines(*laid, expected);
                for (qsizetype i = 0; i < std::min(laid->size(), expected.size()); ++i)
                    EXPECT_EQ(laid->at(i).container == again.containers[0].get(),
                              expected[i].container == fresh.containers[0].get())
                        << "line " << i;
            }
            // Where the glyphs are drawn.
            for (qsizetype i = 0; i < again.storage.length(); ++i)
                EXPECT_EQ(again.layout.locationForGlyphAtIndex(i), fresh.layout.locationForGlyphAtIndex(i)) << "glyph " << i;
        }
    }
}

// The line of one glyph is laid alone when it is all that is asked for
// (the rest of its paragraph waits); whatever comes before the rest is laid,
// the lines come out as a fresh layout sets them.
TEST(LayoutManager, ALineAskedForAloneLeavesTheRestOfItsParagraphLaidAsAFreshLayoutLaysIt)
{
    const PourKinds kinds;
    const QVariantMap &sans = kinds.sans;
    const QVariantMap &code = kinds.code;
    const MutableParagraphStyle &justified = kinds.justified;
    const MutableParagraphStyle &indented = kinds.indented;
    MutableParagraphStyle spaced;
    spaced.setParagraphSpacingBefore(5.0f);
    spaced.setParagraphSpacing(7.0f);
    struct Row
    {
        const char *name;
        AttributedString text;
    };
    const std::vector<Row> rows = {
        {"one font", runs({{QStringLiteral("Tables of contents and of the other things a book holds"), sans}})},
        {"a taller font on a later line",
         runs({{QStringLiteral("Tables of contents and "), sans}, {QStringLiteral("XY"), code},
               {QStringLiteral(" of the other things a book holds"), sans}})},
        {"justified", runs({{QStringLiteral("a justified paragraph of words that breaks\nnext"), withStyle(sans, justified)}})},
        {"indents and tabs", runs({{QStringLiteral("a\tb c d\te f g h i j k l m n o p q r"), withStyle(sans, indented)}})},
        {"paragraph spacing", runs({{QStringLiteral("first one of words\nsecond, longer paragraph of words\nthird"),
                                     withStyle(sans, spaced)}})},
        {"a form feed ending the paragraph", runs({{QStringLiteral("a paragraph of words that breaks\fnext page"), sans}})},
    };
    constexpr qreal tall = 1.0e6;
    const QList<QSizeF> sizes = {{90, 45}, {90, tall}};
    struct Step
    {
        const char *name;
        std::function<void(Chain &)> then;
        QList<QSizeF> after;   // the chain's sizes afterwards
    };
    const std::vector<Step> steps = {
        {"nothing else", [](Chain &) {}, sizes},
        {"the last line asked for",
         [](Chain &c) { c.layout.lineFragmentRectForGlyphAtIndex(c.storage.length() - 1); }, sizes},
        {"an edit before the line",
         [](Chain &c) { c.storage.replaceCharacters(Range(0, 0), QStringLiteral("More ")); }, sizes},
        {"an edit in the rest",
         [](Chain &c) { c.storage.replaceCharacters(Range(c.storage.length() - 3, 0), QStringLiteral("x y")); }, sizes},
        {"the first container made shorter", [](Chain &c) { c.containers[0]->setSize(QSizeF(90, 20)); },
         {{90, 20}, {90, tall}}},
        {"the last container made narrower", [](Chain &c) { c.containers[1]->setSize(QSizeF(70, tall)); },
         {{90, 45}, {70, tall}}},
        {"a container put in before the last",
         [](Chain &c) {
             auto added = std::make_unique<TextContainer>(QSizeF(80, 30));
             added->setLineFragmentPadding(0.0);
             c.layout.insertTextContainer(added.get(), 1);
             c.containers.insert(c.containers.begin() + 1, std::move(added));
         },
         {{90, 45}, {80, 30}, {90, tall}}},
        {"where a glyph of the line stands",
         [](Chain &c) { c.layout.locationForGlyphAtIndex(c.layout.firstUnlaidCharacterIndex() - 2); }, sizes},
        {"the first container drawn",
         [](Chain &c) {
             QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
             QPainter painter(&image);
             c.layout.drawTextContainer(&painter, c.containers[0].get(), QPointF());
         },
         sizes},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            for (const qsizetype asked : {qsizetype(1), row.text.length() / 2}) {
                SCOPED_TRACE(asked);
                Chain chain(row.text, sizes);
                Range line;
                const QRectF rect = chain.layout.lineFragmentRectForGlyphAtIndex(asked, &line);
                // The line stands as the whole layout sets it.
                Chain whole(row.text, sizes);
                bool found = false;
                for (const LineFragment &laid : linesOf(whole)) {
                    if (laid.glyphRange.contains(asked)) {
                        EXPECT_EQ(line, laid.glyphRange);
                        EXPECT_EQ(rect, laid.rect);
                        found = true;
                    }
                }
                EXPECT_TRUE(found);
                step.then(chain);
                Chain fresh(chain.storage.attributedString(), step.after);
                expectSameLines(linesOf(chain), linesOf(fresh));
                EXPECT_EQ(chain.ranges(), fresh.ranges());
                for (qsizetype i = 0; i < chain.storage.length(); ++i)
                    EXPECT_EQ(chain.layout.locationForGlyphAtIndex(i), fresh.layout.locationForGlyphAtIndex(i))
                        << "glyph " << i;
            }
        }
    }
    // The first line asked for alone leaves the other lines of its paragraph
    // unlaid; a whole paragraph is laid as before.
    Chain chain(rows.front().text, sizes);
    Range first;
    chain.layout.lineFragmentRectForGlyphAtIndex(0, &first);
    EXPECT_EQ(chain.layout.firstUnlaidCharacterIndex(), first.end());
    EXPECT_LT(first.end(), chain.storage.length());
    EXPECT_EQ(chain.layout.paragraphsLaidOut(), 0);
    chain.layout.ensureLayoutForGlyphRange(Range(0, 1));
    EXPECT_EQ(chain.layout.firstUnlaidCharacterIndex(), chain.storage.length());
    EXPECT_EQ(chain.layout.paragraphsLaidOut(), 1);
}

// Words measured together, a line each, come out as wide as each set alone
// as a whole text (its line's used rectangle), whatever the neighbours:
// kerning, ligatures, other fonts, letter spacing, and characters of no
// script of their own before a word of another script than the previous
// one (they take the script before them). Words it cannot set so answer -1.
TEST(LayoutManager, WordsSetTogetherAreAsWideAsEachSetAlone)
{
    const QVariantMap sans{{FontAttributeName, pftest::liberationSans(12)}};
    const QVariantMap dejaVu{{FontAttributeName, pftest::dejaVuSans(13.5)}};
    const QVariantMap bold{{FontAttributeName, pftest::pinnedFont(QStringLiteral("Liberation Sans"), 12, true)}};
    QVariantMap spaced = sans;
    spaced.insert(KernAttributeName, 2.0);
    QVariantMap large{{FontAttributeName, pftest::liberationSans(30)},
                      {ForegroundColorAttributeName, QColor(Qt::red)}};
    const QList<LayoutManager::Word> words = {
        {u"word", sans},
        {u"AVA", sans},
        {u"office", dejaVu},
        {u"Wave", bold},
        {u"(1)", sans},
        {u"spaced", spaced},
        {u"abc", dejaVu},
        {u"(\x0C36\x0C4D\x0C30\x0C40)", dejaVu},
        {u"(2)", dejaVu},
        {u"Large", large},
        {u"\x00E9t\x00E9", sans},
    };
    const QList<qreal> widths = LayoutManager::widthsOfWordsSetAlone(words, 1.0e7);
    ASSERT_EQ(widths.size(), words.size());
    for (qsizetype i = 0; i < words.size(); ++i) {
        Chain alone(AttributedString(words.at(i).text.toString(), words.at(i).attributes), {{1.0e7, 1.0e7}});
        qreal expected = 0.0;
        for (const LineFragment &line : alone.layout.lineFragmentsForTextContainer(alone.containers[0].get()))
            expected = std::max(expected, line.usedRect.right());
        EXPECT_EQ(widths.at(i), expected) << words.at(i).text.toString().toStdString();
    }

    const QList<LayoutManager::Word> unset = {
        {u"", sans}, {u"soft\x00ADhyphen", sans}, {u"\x05E9\x05DC\x05D5\x05DD", sans}, {u"two\x2028lines", sans},
        {u"tab\tbed", sans}, {u"\xFFFC", sans}, {u"\xFDD0x", sans},
    };
    for (const qreal width : LayoutManager::widthsOfWordsSetAlone(unset, 1.0e7))
        EXPECT_EQ(width, -1.0);
}

// A word of several parts (runs of other attributes inside it) comes out as
// wide as the word set alone as a whole text of those runs: its own layout
// divides it where the parts' formats differ (a colour or a rise splits a
// kerned pair in one font) and nowhere else (a link changes no format), in
// the words' layout whatever font its neighbours and its first part are in.
TEST(LayoutManager, WordsOfSeveralPartsAreAsWideAsEachSetAlone)
{
    const QVariantMap sans{{FontAttributeName, pftest::liberationSans(12)}};
    const QVariantMap large{{FontAttributeName, pftest::liberationSans(30)}};
    const QVariantMap bold{{FontAttributeName, pftest::pinnedFont(QStringLiteral("Liberation Sans"), 12, true)}};
    QVariantMap red = sans;
    red.insert(ForegroundColorAttributeName, QColor(Qt::red));
    QVariantMap linked = sans;
    linked.insert(LinkAttributeName, QStringLiteral("http://example.com/"));
    QVariantMap raised = sans;
    raised.insert(BaselineOffsetAttributeName, 3.0);
    QVariantMap spaced = sans;
    spaced.insert(KernAttributeName, 2.0);
    const QVariantMap dejaVu{{FontAttributeName, pftest::dejaVuSans(13.5)}};
    using Parts = QList<LayoutManager::Part>;
    struct Row
    {
        const char16_t *text;
        Parts parts;   // empty: the word is of one run, in `sans`
    } rows[] = {
        {u"AVAVA", {}},
        {u"AVAVA", {{1, red}, {4, sans}}},
        {u"AVAVA", {{2, sans}, {1, red}, {2, sans}}},
        {u"AVAVA", {{1, linked}, {4, sans}}},
        {u"AVAVA", {{3, sans}, {2, raised}}},
        {u"Wave,", {{4, bold}, {1, sans}}},
        {u"Wave,", {{1, large}, {3, sans}, {1, bold}}},
        {u"office", {{3, sans}, {3, dejaVu}}},
        {u"AVATAR", {{3, spaced}, {3, sans}}},
        {u"\x00E9t\x00E9s", {{2, bold}, {2, sans}}},
        {u"(\x0C36\x0C4D\x0C30\x0C40)", {{1, sans}, {4, dejaVu}, {1, sans}}},
        {u"Large", {{5, large}}},
        {u"word", {}},
    };
    QList<LayoutManager::Word> words;
    for (const Row &row : rows) {
        const QVariantMap &first = row.parts.isEmpty() ? sans : row.parts.first().attributes;
        words.append({row.text, first, nullptr, row.parts});
    }
    const QList<qreal> widths = LayoutManager::widthsOfWordsSetAlone(words, 1.0e7);
    ASSERT_EQ(widths.size(), words.size());
    for (qsizetype i = 0; i < words.size(); ++i) {
        const LayoutManager::Word &word = words.at(i);
        MutableAttributedString text;
        if (word.parts.isEmpty())
            text.append(AttributedString(word.text.toString(), word.attributes));
        for (qsizetype at = 0; const LayoutManager::Part &part : word.parts) {
            text.append(AttributedString(word.text.mid(at, part.length).toString(), part.attributes));
            at += part.length;
        }
        Chain alone(text, {{1.0e7, 1.0e7}});
        qreal expected = 0.0;
        for (const LineFragment &line : alone.layout.lineFragmentsForTextContainer(alone.containers[0].get()))
            expected = std::max(expected, line.usedRect.right());
        EXPECT_EQ(widths.at(i), expected) << i << " " << word.text.toString().toStdString();
    }

    // Parts that do not make up the word, and a word of two scripts, are
    // not set.
    const QList<LayoutManager::Word> unset = {
        {u"short", sans, nullptr, {{2, sans}, {2, bold}}},
        {u"long", sans, nullptr, {{2, sans}, {4, bold}}},
        {u"empty", sans, nullptr, {{0, bold}, {5, sans}}},
        {u"ab\x0C36\x0C4D", sans, nullptr, {{2, sans}, {2, dejaVu}}},
    };
    for (const qreal width : LayoutManager::widthsOfWordsSetAlone(unset, 1.0e7))
        EXPECT_EQ(width, -1.0);
}

// Paragraph layouts know a run dictionary met before by its data, and its
// format by the slot that holds it. A slot given to another format since
// (here after eighty other fonts) must not lend its new format to the
// dictionary that named the old one.
TEST(LayoutManager, ADictionaryMetBeforeKeepsItsFormatAfterManyOthers)
{
    const QVariantMap first = mono(10.0);
    const auto widthOf = [](const QVariantMap &attributes) {
        Chain chain(AttributedString(QStringLiteral("abcd"), attributes), {{1.0e6, 1.0e6}});
        const QList<LineFragment> lines = chain.layout.lineFragmentsForTextContainer(chain.containers[0].get());
        return lines.isEmpty() ? -1.0 : lines.first().usedRect.width();
    };
    EXPECT_NEAR(widthOf(first), 24.0, 0.1);
    for (int points = 11; points <= 90; ++points)
        EXPECT_NEAR(widthOf(mono(points)), 2.4 * points, 0.1) << points;
    EXPECT_NEAR(widthOf(first), 24.0, 0.1);
}

// Dictionaries of one font in different paragraph styles each set their own
// style, met once or again and again, and after many other fonts have come
// and gone (their formats made again, their dictionaries forgotten).
TEST(LayoutManager, DictionariesOfOneFontSetTheirOwnParagraphStyles)
{
    MutableParagraphStyle centred;
    centred.setAlignment(TextAlignment::Center);
    MutableParagraphStyle right;
    right.setAlignment(TextAlignment::Right);
    MutableParagraphStyle indented;
    indented.setFirstLineHeadIndent(12.0);
    struct Row
    {
        const char *name;
        QVariantMap attributes;
        qreal x;   // where "abc" (18 points wide) stands in 100 points
    };
    const std::vector<Row> rows = {
        {"no style", mono(), 0.0},
        {"centred", withStyle(mono(), centred), 41.0},
        {"right", withStyle(mono(), right), 82.0},
        {"indented", withStyle(mono(), indented), 12.0},
    };
    const auto xOf = [](const QVariantMap &attributes) {
        Chain chain(AttributedString(QStringLiteral("abc\nabc"), attributes), {{100.0, 400.0}});
        const QList<LineFragment> lines = chain.layout.lineFragmentsForTextContainer(chain.containers[0].get());
        return lines.size() == 2 && lines[0].usedRect.x() == lines[1].usedRect.x() ? lines[0].usedRect.x() : -1.0;
    };
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            // The dictionary itself, and a copy of its values in data of its own.
            EXPECT_NEAR(xOf(row.attributes), row.x, 0.01);
            QVariantMap copy;
            for (auto it = row.attributes.cbegin(); it != row.attributes.cend(); ++it)
                copy.insert(it.key(), it.value());
            EXPECT_NEAR(xOf(copy), row.x, 0.01);
        }
        for (int points = 11; points <= 90; ++points)
            xOf(withStyle(mono(points), right));
    }
}

// Stroked text whose glyphs come from fallback fonts (Hebrew, Thai in a Latin
// font) still draws, and draws its outline, after many other fonts have come
// and gone through Qt's font cache between laying it out and drawing it.
TEST(LayoutManager, StrokedFallbackGlyphsDrawAfterManyFontsComeAndGo)
{
    QFont serif(QStringLiteral("Liberation Serif"));
    serif.setPointSizeF(15.5);
    const QVariantMap stroked{{FontAttributeName, serif}, {StrokeWidthAttributeName, 11.0}};
    Chain chain(AttributedString(QString::fromUtf16(u"a\u05D0\u0E01b\u0627\u202E\u0E01 \u05E9\u0644"), stroked),
                {QSizeF(300, 100)});
    ASSERT_EQ(chain.range(0), Range(0, 10));
    for (int i = 0; i < 600; ++i) {
        QFont font(i % 2 ? QStringLiteral("DejaVu Sans") : QStringLiteral("Liberation Serif"));
        font.setPointSizeF(0.5 + i * 0.25);
        QFontMetricsF(font).horizontalAdvance(QString::fromUtf16(u"a\u05D0\u0E01\u0627"));
    }
    QImage image(300, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        chain.layout.drawTextContainer(&painter, chain.containers[0].get(), QPointF(0, 0));
    }
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(inked, 100);   // the outlines (a positive width draws no fill)
}

namespace {

// What a reader of a laid text sees is the same in both chains: lines,
// glyph locations, carets, hit tests, selection rectangles and drawings
// (each container drawn from an origin off the pixel grid).
void expectReadsAlike(Chain &a, Chain &b)
{
    ASSERT_EQ(a.containers.size(), b.containers.size());
    ASSERT_EQ(a.storage.string(), b.storage.string());
    const qsizetype length = a.storage.length();
    for (size_t c = 0; c < a.containers.size(); ++c) {
        SCOPED_TRACE(c);
        TextContainer *ca = a.containers[c].get();
        TextContainer *cb = b.containers[c].get();
        const auto la = a.layout.lineFragmentsForTextContainer(ca);
        const auto lb = b.layout.lineFragmentsForTextContainer(cb);
        ASSERT_EQ(la.size(), lb.size());
        for (int k = 0; k < la.size(); ++k) {
            EXPECT_EQ(la[k].glyphRange, lb[k].glyphRange);
            EXPECT_EQ(la[k].rect, lb[k].rect);
            EXPECT_EQ(la[k].usedRect, lb[k].usedRect);
            EXPECT_EQ(la[k].baselineOffset, lb[k].baselineOffset);
        }
        for (qreal y = -5.0; y < ca->height() && y < 200.0; y += 4.5) {
            for (qreal x = -3.0; x < ca->width() + 10.0; x += 2.7) {
                qreal fa = 0.0;
                qreal fb = 0.0;
                ASSERT_EQ(a.layout.glyphIndexForPoint(QPointF(x, y), ca, &fa),
                          b.layout.glyphIndexForPoint(QPointF(x, y), cb, &fb))
                    << x << "," << y;
                EXPECT_EQ(fa, fb) << x << "," << y;
                EXPECT_EQ(a.layout.characterIndexForPoint(QPointF(x, y), ca),
                          b.layout.characterIndexForPoint(QPointF(x, y), cb));
            }
        }
        for (const Range range : {Range(0, length), Range(1, length / 2), Range(length / 3, 5)}) {
            EXPECT_EQ(a.layout.rectsForCharacterRange(range, ca, true), b.layout.rectsForCharacterRange(range, cb, true));
            EXPECT_EQ(a.layout.rectsForCharacterRange(range, ca), b.layout.rectsForCharacterRange(range, cb));
        }
        for (const QPointF origin : {QPointF(0.0, 0.0), QPointF(2.3, 7.41), QPointF(-1.7, -3.29)}) {
            for (const bool colours : {true, false}) {
                QImage ia(160, 220, QImage::Format_ARGB32_Premultiplied);
                QImage ib(160, 220, QImage::Format_ARGB32_Premultiplied);
                ia.fill(Qt::white);
                ib.fill(Qt::white);
                {
                    QPainter pa(&ia);
                    QPainter pb(&ib);
                    a.layout.drawTextContainer(&pa, ca, origin, colours);
                    b.layout.drawTextContainer(&pb, cb, origin, colours);
                }
                EXPECT_TRUE(ia == ib) << "drawn from " << origin.x() << "," << origin.y() << " colours " << colours;
            }
        }
    }
    for (qsizetype i = 0; i <= length; ++i) {
        TextContainer *in = nullptr;
        TextContainer *inB = nullptr;
        const QRectF caretA = a.layout.insertionPointRect(i, &in);
        const QRectF caretB = b.layout.insertionPointRect(i, &inB);
        EXPECT_EQ(caretA, caretB) << "caret " << i;
        if (i < length) {
            EXPECT_EQ(a.layout.locationForGlyphAtIndex(i), b.layout.locationForGlyphAtIndex(i)) << "glyph " << i;
        }
    }
}

// A chain laid without the layouts of identical paragraphs laid before.
std::unique_ptr<Chain> unsharedChain(const AttributedString &text, const QList<QSizeF> &sizes)
{
    LayoutManager::clearSharedLayouts();
    auto chain = std::make_unique<Chain>(text, sizes);
    for (const auto &container : chain->containers)
        chain->layout.ensureLayoutForTextContainer(container.get());
    return chain;
}

QList<QSizeF> sizesOf(const Chain &chain)
{
    QList<QSizeF> sizes;
    for (const auto &container : chain.containers)
        sizes.append(container->size());
    return sizes;
}

// Paragraphs of several lines, some in two colours and two fonts, and one
// of one line.
AttributedString sharedText(const QString &opening)
{
    MutableAttributedString text(AttributedString(opening + QStringLiteral("\n"), mono()));
    QVariantMap red = mono();
    red.insert(ForegroundColorAttributeName, QColor(Qt::red));
    text.append(AttributedString(QStringLiteral("alpha beta gamma "), mono()));
    text.append(AttributedString(QStringLiteral("delta epsilon"), red));
    text.append(AttributedString(QStringLiteral(" zeta eta theta iota\n"), mono(12.0)));
    text.append(AttributedString(QStringLiteral("kappa lambda mu nu xi omicron pi rho\n"), mono()));
    text.append(AttributedString(QStringLiteral("next"), mono()));
    return text;
}

} // namespace

// A paragraph identical to one of another text laid before (characters,
// formats, style, widths) takes that text's layout, shaping nothing: it
// reads as a layout of its own would, wherever it stands in its text.
TEST(LayoutManager, AParagraphLikeOneOfAnotherTextTakesItsLayoutAndReadsAsItsOwn)
{
    struct Row
    {
        const char *name;
        QString opening;       // the first paragraph: the others are those of the first text
        QList<QSizeF> sizes;
    };
    const std::vector<Row> rows = {
        {"the same text", QStringLiteral("opening"), {{90, 400}}},
        {"after a taller opening", QStringLiteral("an opening of three lines at this width"), {{90, 400}}},
        {"lines moving on to a container of the same width", QStringLiteral("an opening of three lines at this width"),
         {{90, 80}, {90, 400}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LayoutManager::clearSharedLayouts();
        Chain first(sharedText(QStringLiteral("opening")), row.sizes);
        for (const auto &container : first.containers)
            first.layout.ensureLayoutForTextContainer(container.get());
        EXPECT_EQ(first.layout.paragraphLayoutsMade(), 4);
        Chain second(sharedText(row.opening), row.sizes);
        for (const auto &container : second.containers)
            second.layout.ensureLayoutForTextContainer(container.get());
        // Only the opening, where it differs, is shaped. (Lines that move
        // on to the next container stand where the first text set them, or
        // are set afresh.)
        if (row.sizes.size() == 1) {
            EXPECT_EQ(second.layout.paragraphLayoutsMade(), row.opening == QStringLiteral("opening") ? 0 : 1);
        }
        expectReadsAlike(second, *unsharedChain(second.storage.attributedString(), row.sizes));
        expectReadsAlike(first, *unsharedChain(first.storage.attributedString(), row.sizes));
    }
}

// Two texts share their paragraphs' layouts; what is done to one of them
// leaves the other as it was, and the one changed reads as a fresh layout
// of what it has become (a layout in use is never changed: the text that
// would change it makes its own).
TEST(LayoutManager, ALayoutSharedByTwoTextsStaysAsItWasWhateverIsDoneToOne)
{
    struct Step
    {
        const char *name;
        std::function<void(Chain &)> apply;
    };
    const std::vector<Step> steps = {
        {"a character typed in a shared paragraph",
         [](Chain &c) { c.storage.replaceCharacters(Range(12, 0), QStringLiteral("X")); }},
        {"an edit of the paragraph before the shared ones (which it leaves unshaped)",
         [](Chain &c) { c.storage.replaceCharacters(Range(2, 1), QStringLiteral("YY")); }},
        {"a colour given to a shared paragraph",
         [](Chain &c) { c.storage.addAttribute(ForegroundColorAttributeName, QColor(Qt::blue), Range(30, 8)); }},
        {"the container made narrower", [](Chain &c) { c.containers[0]->setSize(QSizeF(70, 400)); }},
        {"the container made wider", [](Chain &c) { c.containers[0]->setSize(QSizeF(400, 400)); }},
        {"the container made so narrow that every line breaks",
         [](Chain &c) { c.containers[0]->setSize(QSizeF(25, 400)); }},
        {"the container made shorter, lines moving on to another of another width",
         [](Chain &c) {
             c.containers[0]->setSize(QSizeF(90, 30));
             auto added = std::make_unique<TextContainer>(QSizeF(60, 400));
             added->setLineFragmentPadding(0.0);
             c.layout.addTextContainer(added.get());
             c.containers.push_back(std::move(added));
         }},
        {"an indent given to a shared paragraph",
         [](Chain &c) {
             MutableParagraphStyle indented;
             indented.setFirstLineHeadIndent(12.0f);
             c.storage.addAttribute(ParagraphStyleAttributeName, QVariant::fromValue(ParagraphStyle(indented)),
                                    Range(8, 1));
         }},
        {"drawn and asked for carets",
         [](Chain &c) {
             QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
             QPainter painter(&image);
             c.layout.drawTextContainer(&painter, c.containers[0].get(), QPointF(0.5, 0.5));
             for (qsizetype i = 0; i <= c.storage.length(); ++i)
                 c.layout.insertionPointRect(i);
             c.layout.rectsForCharacterRange(Range(0, c.storage.length()), c.containers[0].get(), true);
         }},
    };
    const QList<QSizeF> sizes = {{90, 400}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        LayoutManager::clearSharedLayouts();
        const AttributedString text = sharedText(QStringLiteral("opening"));
        Chain one(text, sizes);
        one.layout.ensureLayoutForTextContainer(one.containers[0].get());
        Chain other(text, sizes);
        other.layout.ensureLayoutForTextContainer(other.containers[0].get());
        ASSERT_EQ(other.layout.paragraphLayoutsMade(), 0);

        step.apply(one);
        for (const auto &container : one.containers)
            one.layout.ensureLayoutForTextContainer(container.get());
        // The other text reads as before, laid again over the same layouts
        // (its container made taller and back) or not.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            expectReadsAlike(other, *unsharedChain(text, sizes));
            other.containers[0]->setSize(QSizeF(90, 401));
            other.containers[0]->setSize(QSizeF(90, 400));
        }
        expectReadsAlike(one, *unsharedChain(one.storage.attributedString(), sizesOf(one)));

        // Done to the other too, it takes the first one's new layouts
        // where they are the same, and reads as a fresh layout.
        step.apply(other);
        for (const auto &container : other.containers)
            other.layout.ensureLayoutForTextContainer(container.get());
        expectReadsAlike(other, *unsharedChain(other.storage.attributedString(), sizesOf(other)));
        expectReadsAlike(one, *unsharedChain(one.storage.attributedString(), sizesOf(one)));
    }
}

// A text shaped afresh after a resize of one of two identical texts makes
// its own layouts only where no other text has laid them at its widths.
TEST(LayoutManager, ATextResizedLikeAnotherTakesTheLayoutsThatTextMadeAtTheNewWidth)
{
    LayoutManager::clearSharedLayouts();
    const AttributedString text = sharedText(QStringLiteral("opening"));
    const QList<QSizeF> sizes = {{90, 400}};
    Chain one(text, sizes);
    Chain other(text, sizes);
    one.layout.ensureLayoutForTextContainer(one.containers[0].get());
    other.layout.ensureLayoutForTextContainer(other.containers[0].get());
    EXPECT_EQ(one.layout.paragraphLayoutsMade(), 4);
    EXPECT_EQ(other.layout.paragraphLayoutsMade(), 0);
    // The paragraphs of several lines break again at 50 points: the first
    // text makes layouts of its own for them (the old ones are the other's
    // too), the one-line ones keep theirs; the other text then takes the
    // first's.
    one.containers[0]->setSize(QSizeF(50, 400));
    one.layout.ensureLayoutForTextContainer(one.containers[0].get());
    EXPECT_EQ(one.layout.paragraphLayoutsMade(), 4 + 2);
    other.containers[0]->setSize(QSizeF(50, 400));
    other.layout.ensureLayoutForTextContainer(other.containers[0].get());
    EXPECT_EQ(other.layout.paragraphLayoutsMade(), 0);
    expectReadsAlike(one, *unsharedChain(text, {{50, 400}}));
    expectReadsAlike(other, *unsharedChain(text, {{50, 400}}));
    // Back at 90 points, the layouts at 90 are still held by no text: each
    // breaks its own again (the first one's are its own alone).
    one.containers[0]->setSize(QSizeF(90, 400));
    other.containers[0]->setSize(QSizeF(90, 400));
    expectReadsAlike(one, *unsharedChain(text, sizes));
    expectReadsAlike(other, *unsharedChain(text, sizes));
}

// Blank lines (empty paragraphs) share one layout wherever they are alike:
// in the same font, style and direction and at the same width and place,
// within a text and across texts; in any other font, style, direction or
// width they make their own. Either way they read as a fresh layout does.
TEST(LayoutManager, BlankLinesShareTheirLayoutWhereTheyAreAlike)
{
    MutableParagraphStyle centred;
    centred.setAlignment(TextAlignment::Center);
    MutableParagraphStyle rightToLeft;
    rightToLeft.setBaseWritingDirection(WritingDirection::RightToLeft);
    MutableParagraphStyle indented;
    indented.setFirstLineHeadIndent(12.0);
    // Two texts, "a", a blank line and "b": the second's blank line as the
    // row sets it (its terminator's attributes) and laid at `width`.
    struct Row
    {
        const char *name;
        QVariantMap blank;   // the second text's blank line
        qreal width;
        int madeBySecond;    // layouts the second text makes
    };
    const std::vector<Row> rows = {
        {"alike", mono(), 90.0, 0},
        {"in another font size", mono(12.0), 90.0, 1},
        {"in another font", {{FontAttributeName, pftest::liberationSans(10.0)}}, 90.0, 1},
        {"centred", withStyle(mono(), centred), 90.0, 1},
        {"right to left", withStyle(mono(), rightToLeft), 90.0, 1},
        {"indented", withStyle(mono(), indented), 90.0, 1},
        {"at another width", mono(), 60.0, 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LayoutManager::clearSharedLayouts();
        // Three blank lines alike in the first text: one layout serves them.
        Chain first(runs({{QStringLiteral("a\n\n\n\nb"), mono()}}), {{90, 400}});
        first.layout.ensureLayoutForTextContainer(first.containers[0].get());
        EXPECT_EQ(first.layout.paragraphLayoutsMade(), 3);
        Chain second(runs({{QStringLiteral("a\n"), mono()}, {QStringLiteral("\n"), row.blank}, {QStringLiteral("b"), mono()}}),
                     {{row.width, 400}});
        second.layout.ensureLayoutForTextContainer(second.containers[0].get());
        EXPECT_EQ(second.layout.paragraphLayoutsMade(), row.madeBySecond);
        expectReadsAlike(second, *unsharedChain(second.storage.attributedString(), sizesOf(second)));
        expectReadsAlike(first, *unsharedChain(first.storage.attributedString(), sizesOf(first)));
    }
}

// A layout that another text holds without lines laid in it (measured at
// another width, not laid since) is broken again in place by the text that
// needs other lines, which shapes nothing; the other finds it broken by
// another and lets it go. Whatever the other then does, both read as fresh
// layouts of what they hold, and go on doing so as the first is laid again.
TEST(LayoutManager, ALayoutAnotherTextHoldsWithoutLinesIsBrokenAgainInPlace)
{
    struct Step
    {
        const char *name;
        std::function<void(Chain &)> apply;
    };
    const std::vector<Step> steps = {
        {"laid at the width the first text broke it at", [](Chain &c) { c.containers[0]->setSize(QSizeF(50, 400)); }},
        {"laid at the width it was laid at before", [](Chain &c) { c.containers[0]->setSize(QSizeF(90, 400)); }},
        {"laid at a third width", [](Chain &c) { c.containers[0]->setSize(QSizeF(70, 400)); }},
        {"a character typed in a shared paragraph",
         [](Chain &c) { c.storage.replaceCharacters(Range(12, 0), QStringLiteral("X")); }},
        {"its container removed and one of another width added",
         [](Chain &c) {
             c.layout.removeTextContainerAtIndex(0);
             auto added = std::make_unique<TextContainer>(QSizeF(60, 400));
             added->setLineFragmentPadding(0.0);
             c.layout.addTextContainer(added.get());
             c.containers[0] = std::move(added);
         }},
        {"its first lines asked for alone at a narrow width, then laid whole at another",
         [](Chain &c) {
             c.containers[0]->setSize(QSizeF(40, 400));
             c.layout.lineFragmentRectForGlyphAtIndex(8);
             c.layout.lineFragmentRectForGlyphAtIndex(40);
             c.containers[0]->setSize(QSizeF(50, 400));
         }},
    };
    const QList<QSizeF> sizes = {{90, 400}};
    for (const bool firstLinesFirst : {false, true}) {
        SCOPED_TRACE(firstLinesFirst ? "the first lines of the first text asked for alone first" : "");
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            LayoutManager::clearSharedLayouts();
            const AttributedString text = sharedText(QStringLiteral("opening"));
            Chain one(text, sizes);
            Chain other(text, sizes);
            one.layout.ensureLayoutForTextContainer(one.containers[0].get());
            other.layout.ensureLayoutForTextContainer(other.containers[0].get());
            ASSERT_EQ(one.layout.paragraphLayoutsMade(), 4);
            ASSERT_EQ(other.layout.paragraphLayoutsMade(), 0);
            // The other's lines go (its container changed) and are not laid
            // again yet: the first breaks the paragraphs of several lines again
            // at 50 points in the layouts both hold (a paragraph's first line
            // alone, then the rest, or the whole paragraph at once).
            other.containers[0]->setSize(QSizeF(91, 400));
            one.containers[0]->setSize(QSizeF(50, 400));
            if (firstLinesFirst) {
                one.layout.lineFragmentRectForGlyphAtIndex(8);
                one.layout.ensureLayoutForGlyphRange(Range(8, 1));
                one.layout.lineFragmentRectForGlyphAtIndex(46);
            }
            one.layout.ensureLayoutForTextContainer(one.containers[0].get());
            EXPECT_EQ(one.layout.paragraphLayoutsMade(), 4);

            step.apply(other);
            for (const auto &container : other.containers)
                other.layout.ensureLayoutForTextContainer(container.get());
            expectReadsAlike(other, *unsharedChain(other.storage.attributedString(), sizesOf(other)));
            expectReadsAlike(one, *unsharedChain(text, {{50, 400}}));
            // The first laid again, now that the other may have lines in the
            // layouts it took back.
            one.containers[0]->setSize(QSizeF(65, 400));
            one.layout.ensureLayoutForTextContainer(one.containers[0].get());
            expectReadsAlike(one, *unsharedChain(text, {{65, 400}}));
            expectReadsAlike(other, *unsharedChain(other.storage.attributedString(), sizesOf(other)));
        }
    }
}

namespace {

// The texts of the tables below whose shaping is dropped: one of each kind
// of paragraph the layout treats apart.
struct ShapingRow
{
    const char *name;
    AttributedString text;
};

std::vector<ShapingRow> shapingRows()
{
    const PourKinds kinds;
    const QVariantMap &sans = kinds.sans;
    const QVariantMap dejavu{{FontAttributeName, pftest::dejaVuSans(12)}};
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D0\u05D1\u05D2");
    MutableParagraphStyle centred;
    centred.setAlignment(TextAlignment::Center);
    return {
        {"paragraphs of several lines in two fonts and two colours", sharedText(QStringLiteral("opening words"))},
        {"justified", runs({{QStringLiteral("a justified paragraph of words that breaks here and there\nnext"),
                             withStyle(sans, kinds.justified)}})},
        {"centred", runs({{QStringLiteral("a centred paragraph of words that breaks"), withStyle(sans, centred)}})},
        {"indents and tabs", runs({{QStringLiteral("a\tb c d\te f g h i j k l m n o p q r"), withStyle(sans, kinds.indented)}})},
        {"right to left", runs({{hebrew + QStringLiteral(" ") + hebrew, dejavu}})},
        {"right to left and left to right in one line",
         runs({{hebrew.left(4) + QStringLiteral(" abc def ") + hebrew.mid(5), dejavu}})},
        {"soft hyphens", runs({{QStringLiteral("hy\u00ADphen\u00ADat\u00ADed words and more hy\u00ADphen\u00ADat\u00ADed"), sans}})},
        {"a line separator at the end and a form feed",
         runs({{QStringLiteral("words before a separator\u2028\fafter the form feed"), sans}})},
        {"underlined",
         runs({{QStringLiteral("plain words "), sans},
               {QStringLiteral("underlined words"), [&] {
                    QVariantMap attributes = sans;
                    attributes.insert(UnderlineStyleAttributeName, 1);
                    return attributes;
                }()},
               {QStringLiteral(" and plain again"), sans}})},
    };
}

void layAll(Chain &chain)
{
    for (const auto &container : chain.containers)
        chain.layout.ensureLayoutForTextContainer(container.get());
}

} // namespace

// What the layout manager relies on in Qt: a layout whose cache is off frees
// its shaping when its layout ends, keeps its lines, and shapes again where
// a line is drawn or asked where a character stands, answering as before.
TEST(LayoutManager, QtShapesALayoutAgainOnceItsShapingIsFreed)
{
    const QFont sans = LayoutManager::layoutFont(pftest::liberationSans(12));
    const QFont hebrew = LayoutManager::layoutFont(pftest::dejaVuSans(12));
    struct Row
    {
        const char *name;
        QString text;
        QFont font;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignAbsolute;
        bool tabs = false;
    };
    const Row rows[] = {
        {"words", QStringLiteral("words of a paragraph that breaks into lines"), sans},
        {"tabs", QStringLiteral("a\tb c\td e f g\th i j k l m n"), sans, Qt::AlignLeft | Qt::AlignAbsolute, true},
        {"justified", QStringLiteral("words of a paragraph that breaks into lines"), sans, Qt::AlignJustify},
        {"right to left", QStringLiteral("\u05E9\u05DC\u05D5\u05DD abc \u05E2\u05D5\u05DC\u05DD \u05D0\u05D1\u05D2"),
         hebrew, Qt::AlignRight | Qt::AlignAbsolute},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTextLayout layout(row.text, row.font);
        QTextOption option;
        option.setUseDesignMetrics(true);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(row.alignment);
        if (row.tabs)
            option.setTabs({QTextOption::Tab(37.0, QTextOption::LeftTab), QTextOption::Tab(81.0, QTextOption::RightTab)});
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        for (qreal y = 0.0;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(95.0);
            line.setPosition(QPointF(2.0, y));
            y += line.height();
        }
        ASSERT_GT(layout.lineCount(), 1);
        struct Reading
        {
            QList<qreal> carets;
            QList<int> hits;
            QList<QRectF> runs;
            QImage image;
        };
        auto read = [&] {
            Reading reading;
            reading.image = QImage(120, 120, QImage::Format_ARGB32_Premultiplied);
            reading.image.fill(Qt::white);
            QPainter painter(&reading.image);
            for (int i = 0; i < layout.lineCount(); ++i) {
                const QTextLine line = layout.lineAt(i);
                for (int at = line.textStart(); at <= line.textStart() + line.textLength(); ++at)
                    reading.carets.append(line.cursorToX(at));
                for (qreal x = -2.0; x < 110.0; x += 3.3)
                    reading.hits.append(line.xToCursor(x));
                for (const QGlyphRun &run : line.glyphRuns())
                    reading.runs.append(run.boundingRect());
                line.draw(&painter, QPointF(1.3, 0.7));
            }
            return reading;
        };
        const Reading before = read();
        layout.setCacheEnabled(false);
        layout.endLayout();
        const Reading after = read();
        EXPECT_EQ(after.carets, before.carets);
        EXPECT_EQ(after.hits, before.hits);
        EXPECT_EQ(after.runs, before.runs);
        EXPECT_TRUE(after.image == before.image);
    }
}

// A text whose shaping went at the end of the scope it was laid in reads as
// one that kept it (lines, carets, hit tests, selections, drawings), and
// laid again (at another width, moved on, edited, its first line asked for
// alone) sets the lines a fresh layout sets.
TEST(LayoutManager, ATextWhoseShapingWentReadsAndLaysOutAgainAsAFreshLayout)
{
    constexpr qreal tall = 1.0e6;
    const QList<QSizeF> sizes = {{90, 45}, {90, tall}};
    struct Step
    {
        const char *name;
        std::function<void(Chain &)> apply;
    };
    const std::vector<Step> steps = {
        {"only read", [](Chain &) {}},
        {"set narrower", [](Chain &c) { c.containers[0]->setSize(QSizeF(70, 45)); }},
        {"set wider", [](Chain &c) { c.containers[0]->setSize(QSizeF(140, 45)); }},
        {"lines moving on to the next container", [](Chain &c) { c.containers[0]->setSize(QSizeF(90, 20)); }},
        {"a word typed", [](Chain &c) { c.storage.replaceCharacters(Range(3, 0), QStringLiteral("typed ")); }},
        {"its first line asked for alone at another width, then laid whole",
         [](Chain &c) {
             c.containers[0]->setSize(QSizeF(60, 45));
             c.layout.lineFragmentRectForGlyphAtIndex(0);
         }},
    };
    for (const ShapingRow &row : shapingRows()) {
        SCOPED_TRACE(row.name);
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            LayoutManager::clearSharedLayouts();
            Chain chain(row.text, sizes);
            {
                const LayoutManager::ShapingScope scope;
                layAll(chain);
            }
            step.apply(chain);
            expectReadsAlike(chain, *unsharedChain(chain.storage.attributedString(), sizesOf(chain)));
            // Laid again in a scope and left: the same again.
            {
                const LayoutManager::ShapingScope scope;
                chain.containers[0]->setSize(QSizeF(85, 45));
                layAll(chain);
            }
            expectReadsAlike(chain, *unsharedChain(chain.storage.attributedString(), sizesOf(chain)));
        }
    }
}

// The passes a text goes through, each in a scope of its own that drops the
// shaping at its end: measured on lines no width reaches, its first line
// asked for alone at its column's width, then poured into its column and
// on into the next container. Each pass sets the lines of a fresh layout.
TEST(LayoutManager, ATextMeasuredWideThenPouredAfterItsShapingWentSetsTheLinesOfAFreshLayout)
{
    for (const ShapingRow &row : shapingRows()) {
        SCOPED_TRACE(row.name);
        LayoutManager::clearSharedLayouts();
        Chain chain(row.text, {{1.0e7, 1.0e7}});
        {
            const LayoutManager::ShapingScope scope;
            layAll(chain);
        }
        expectSameLines(linesOf(chain), linesOf(*unsharedChain(row.text, {{1.0e7, 1.0e7}})));
        const QList<QSizeF> column = {{80, 40}, {80, 1.0e6}};
        {
            const LayoutManager::ShapingScope scope;
            chain.containers[0]->setSize(column[0]);
            chain.layout.lineFragmentRectForGlyphAtIndex(0);
        }
        {
            const LayoutManager::ShapingScope scope;
            auto next = std::make_unique<TextContainer>(column[1]);
            next->setLineFragmentPadding(0.0);
            chain.layout.addTextContainer(next.get());
            chain.containers.push_back(std::move(next));
            layAll(chain);
        }
        expectReadsAlike(chain, *unsharedChain(row.text, column));
    }
}

// Texts that share their paragraphs' layouts, one laid in a scope that
// dropped the layouts' shaping: the other takes them and reads as a fresh
// layout, and each, laid again at another width, shapes its paragraphs
// again and sets the lines of a fresh layout, the other as it was.
TEST(LayoutManager, ALayoutWhoseShapingWentServesTheTextsThatShareIt)
{
    const QList<QSizeF> sizes = {{90, 400}};
    LayoutManager::clearSharedLayouts();
    const AttributedString text = sharedText(QStringLiteral("opening"));
    Chain one(text, sizes);
    {
        const LayoutManager::ShapingScope scope;
        layAll(one);
    }
    Chain other(text, sizes);
    layAll(other);
    EXPECT_EQ(other.layout.paragraphLayoutsMade(), 0);
    expectReadsAlike(other, *unsharedChain(text, sizes));
    expectReadsAlike(one, *unsharedChain(text, sizes));
    for (const qreal width : {50.0, 70.0, 90.0}) {
        SCOPED_TRACE(width);
        {
            const LayoutManager::ShapingScope scope;
            one.containers[0]->setSize(QSizeF(width, 400));
            layAll(one);
        }
        expectReadsAlike(one, *unsharedChain(text, {{width, 400}}));
        expectReadsAlike(other, *unsharedChain(text, sizes));
        other.containers[0]->setSize(QSizeF(width, 400));
        layAll(other);
        expectReadsAlike(other, *unsharedChain(text, {{width, 400}}));
        other.containers[0]->setSize(QSizeF(90, 400));
    }
}

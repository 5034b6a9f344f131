// The layout engine: text poured through chains of containers, and what it
// answers about the result. Fonts are pinned (Liberation, loaded from their
// files) so every figure below is exact on any machine.

#include "support/PinnedFonts.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"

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

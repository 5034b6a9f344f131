/*
 * Checks the text helpers: whitespace and tag clean-up, punctuation removal, word splitting, URL
 * anchors, four-character codes, truncation in the middle, escaping and indentation. Most tests
 * run a table of UTF-8 literals through q() and compare whole strings, with non-ASCII characters
 * written as byte escapes. Word splitting returns positions rather than strings, so words() turns
 * them back into text, and one separate check covers the positions themselves. Truncation is
 * measured with real font metrics, so its expectations are derived from the same font instead of
 * fixed pixel numbers.
 */
#include "util/MarlquistStringExtensions.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>

#include <thread>
#include <vector>

using namespace MarlquistStringExtensions;

namespace {

QString q(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// The words of `text` as strings, for readable expectations.
QStringList words(const QString &text)
{
    QStringList out;
    for (const WordRange &range : createWordRanges(text))
        out << text.mid(range.location, range.length);
    return out;
}

} // namespace

TEST(MarlquistStringExtensions, ContinuousParagraph)
{
    struct Row { const char *text; bool collapse; const char *expected; };
    // Without collapsing, each whitespace character becomes one space, so two newlines give two
    // spaces. With it, a whole run gives one, and the no-break space and U+FFFC count as
    // whitespace too.
    const Row rows[] = {
        {"a\tb\n\nc", true, "a b c"},
        {"a\tb\n\nc", false, "a b  c"},
        {"  x\xc2\xa0\xef\xbf\xbcy\r", true, " x y "},   // nothing trimmed at the ends
        {"", true, ""},
    };
    for (const Row &row : rows)
        EXPECT_EQ(continuousParagraphCollapsingWhitespace(q(row.text), row.collapse), q(row.expected)) << row.text;
}

TEST(MarlquistStringExtensions, DeletingHTMLTags)
{
    struct Row { const char *text; const char *expected; };
    // Each tag becomes one space, so "</b> z" yields two spaces before z. A "<" opens a tag only
    // if what follows can start one: a space, a digit or another "<" leaves it as text, which is
    // why "a<<b>c" keeps its first "<".
    const Row rows[] = {
        {"x<b>y</b> z", "x y  z"},
        {"1 < 2", "1 < 2"},
        {"a<3", "a<3"},
        {"text<p", "text "},             // unclosed tag at the end
        {"<", "<"},
        {"<!-- c -->a<?pi?>", " a "},
        {"a<<b>c", "a< c"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(stringByDeletingHTMLTags(q(row.text)), q(row.expected)) << row.text;
}

TEST(MarlquistStringExtensions, DeletingUnembeddedPunctuation)
{
    struct Row { const char *text; const char *expected; };
    // A mark goes if whitespace stands on either side of it or if it ends the text; the start of
    // the text does not count. In the first row the opening quote follows a space and is dropped,
    // while the closing quote stays because a full stop follows it in the input, even though that
    // full stop is itself removed.
    const Row rows[] = {
        {"(hello), it's \"me\".", "(hello) it's me\""},
        {"well-known e.g. this", "well-known e.g this"},
        {"...", ".."},                    // only the last one ends the text
        {"!", ""},                        // everything removed
        {"a . b", "a  b"},
        {"\xe2\x80\x9cquoted\xe2\x80\x9d!", "\xe2\x80\x9cquoted\xe2\x80\x9d"},   // Unicode punctuation
        {"a @ b", "a  b"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(stringByDeletingUnembeddedPunctuation(q(row.text)), q(row.expected)) << row.text;

    const QString untouched = q("plain words");
    const QString same = stringByDeletingUnembeddedPunctuation(untouched);
    EXPECT_EQ(same, untouched);
    // When nothing is removed, the result shares the input's buffer instead of being a copy.
    EXPECT_TRUE(same.isSharedWith(untouched)); // the text itself
}

TEST(MarlquistStringExtensions, WordRanges)
{
    struct Row { const char *text; QStringList expected; };
    // A terminator stays with the word it ends, so "a--b" gives "a-", then "-" alone, then "b".
    // The emoji literals are split before "cd" because c and d are hex digits and would otherwise
    // be read as part of the \x80 escape.
    const Row rows[] = {
        {"Hello, world", {"Hello,", "world"}},
        {"a--b", {"a-", "-", "b"}},
        {"\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89", {"\xe4\xb8\x80", "\xe4\xba\x8c", "\xe4\xb8\x89"}}, // ideographs
        {"\xe3\x82\xab\xe3\x82\xbf\xe3\x82\xab\xe3\x83\x8a", {"\xe3\x82\xab\xe3\x82\xbf\xe3\x82\xab\xe3\x83\x8a"}}, // Katakana run
        {"  \t\n ", {}},
        {"", {}},
        {"end.", {"end."}},
        {"x\xef\xbf\xbcy", {"x", "y"}},                     // U+FFFC separates
        {"(a) [b]", {"(a)", "[b]"}},                        // only closing brackets terminate
        {"\xe0\xb8\x81\xe0\xb8\x82", {"\xe0\xb8\x81", "\xe0\xb8\x82"}}, // Thai characters one by one
        {"\xe3\x87\xb0\xe3\x87\xb1", {"\xe3\x87\xb0\xe3\x87\xb1"}},     // U+31F0.. is no terminator
        {"ab\xf0\x9f\x98\x80" "cd", {"ab\xf0\x9f\x98\x80" "cd"}},         // a surrogate pair stays inside
    };
    for (const Row &row : rows)
        EXPECT_EQ(words(q(row.text)), row.expected) << row.text;

    // Positions count UTF-16 units from the start of the text: two letters and two spaces put the
    // second word at 4.
    const QList<WordRange> ranges = createWordRanges(u"ab  cd");
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_EQ(ranges[1], (WordRange{4, 2}));
}

TEST(MarlquistStringExtensions, WordRangesFromManyThreadsAgree)
{
    const QString text = q("Some words, \xe4\xb8\x80 and more-words. ").repeated(200);
    const QList<WordRange> expected = createWordRanges(text);
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes only its own element and the vector never
    // reallocates under them.
    std::vector<QList<WordRange>> results(8);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = createWordRanges(text); });
    // All threads must have finished before their results are read.
    for (std::thread &t : threads)
        t.join();
    for (const QList<WordRange> &r : results)
        EXPECT_EQ(r, expected);
}

TEST(MarlquistStringExtensions, AnchorAndOSType)
{
    // The fragment runs from the first "#" to the end and includes it; without a "#" the result is
    // a null string, not just an empty one.
    EXPECT_EQ(anchorFragment(q("page.html#part2")), q("#part2"));
    EXPECT_EQ(anchorFragment(q("a#b#c")), q("#b#c"));
    EXPECT_TRUE(anchorFragment(q("page.html")).isNull());

    // The first character lands in the highest byte: T, E, X, T are 0x54, 0x45, 0x58, 0x54. Any
    // length other than four gives 0, so "RTF" needs its trailing space (0x20).
    EXPECT_EQ(OSTypeRepresentation(q("TEXT")), 0x54455854u);
    EXPECT_EQ(OSTypeRepresentation(q("RTF ")), 0x52544620u);
    EXPECT_EQ(OSTypeRepresentation(q("TXT")), 0u);
    EXPECT_EQ(OSTypeRepresentation(q("TEXTS")), 0u);
}

TEST(MarlquistStringExtensions, TruncatedToWidthShortensInTheMiddle)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // A pixel size keeps the metrics independent of the screen's resolution.
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    const QString title = q("A rather long page title for the status file");

    EXPECT_EQ(truncatedToWidth(title, 10000, font), title);

    const qreal width = metrics.horizontalAdvance(title) / 2;
    const QString cut = truncatedToWidth(title, width, font);
    EXPECT_LE(metrics.horizontalAdvance(cut), width);
    EXPECT_EQ(cut.count(QChar(0x2026)), 1);
    // The pass before the result would not have fitted: one more character
    // (the result is as long as the width allows).
    const QString head = cut.section(QChar(0x2026), 0, 0);
    const QString tail = cut.section(QChar(0x2026), 1, 1);
    EXPECT_TRUE(title.startsWith(head));
    EXPECT_TRUE(title.endsWith(tail));
    EXPECT_LE(qAbs(head.size() - tail.size()), 1);

    // The passes follow the definition: "abcdef" -> "ab…ef" -> "a…ef" -> "a…f" -> "…f" -> "…".
    const QString abc = q("abcdef");
    // Each form is requested at exactly its own width, so a text that just fits must be accepted.
    // The literals are split after the ellipsis because e and f would be read as hex digits of its
    // last byte.
    const char *steps[] = {"ab\xe2\x80\xa6" "ef", "a\xe2\x80\xa6" "ef", "a\xe2\x80\xa6" "f", "\xe2\x80\xa6" "f"};
    for (const char *step : steps) {
        const QString expected = q(step);
        EXPECT_EQ(truncatedToWidth(abc, metrics.horizontalAdvance(expected), font), expected) << step;
    }
}

TEST(MarlquistStringExtensions, TruncatedNarrowerThanTheEllipsisStopsThere)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    // Shortening ends at the bare ellipsis even if that is still too wide. A single character or
    // an empty text comes back unchanged, since there is nothing to gain by cutting it.
    EXPECT_EQ(truncatedToWidth(q("abcdef"), 0.5, font), QString(QChar(0x2026)));
    EXPECT_EQ(truncatedToWidth(q("ab"), -1, font), QString(QChar(0x2026)));
    EXPECT_EQ(truncatedToWidth(q("W"), 0.5, font), q("W"));
    EXPECT_EQ(truncatedToWidth(QString(), 0.5, font), QString());
    // A long hostile title still ends, and as the definition says.
    const QString longTitle = QString(20000, QChar(u'x'));
    const QString cut = truncatedToWidth(longTitle, 100, font);
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(cut), 100);
    // All characters are equally wide, so adding one x gives the width of the previous pass, which
    // must not have fitted.
    EXPECT_GT(QFontMetricsF(font).horizontalAdvance(cut + u'x'), 100);
}

TEST(MarlquistStringExtensions, EscapedForms)
{
    // Only characters beyond ASCII are escaped, so "&" and "<" pass through: é is U+00E9, decimal
    // 233. The emoji becomes its two surrogates, 55357 and 56832.
    EXPECT_EQ(ampersandHTMLEscapedString(q("caf\xc3\xa9 & <b>")), q("caf&#233; & <b>"));
    EXPECT_EQ(ampersandHTMLEscapedString(q("\xf0\x9f\x98\x80")), q("&#55357;&#56832;")); // one per code unit
    const QString ascii = q("plain & <ascii>");
    EXPECT_TRUE(ampersandHTMLEscapedString(ascii).isSharedWith(ascii));

    EXPECT_EQ(NonLossyASCIIFrom(q("caf\xc3\xa9 \\ \xe2\x82\xac")), q("caf\\u00e9 \\\\ \\u20ac"));
    EXPECT_EQ(NonLossyASCIIFrom(q("plain")), q("plain"));
}

TEST(MarlquistStringExtensions, IndentString)
{
    struct Row { const char *text; int level; const char *expected; };
    // One level is four spaces, put at the start and after every newline, so a trailing newline is
    // followed by an indent too. Level 0 and negative levels leave the text as it is.
    const Row rows[] = {
        {"a\nb", 1, "    a\n    b"},
        {"a\n", 2, "        a\n        "},
        {"a\nb", 0, "a\nb"},
        {"a", -3, "a"},
        {"", 1, "    "},
    };
    for (const Row &row : rows) {
        QString text = q(row.text);
        IndentString(&text, row.level);
        EXPECT_EQ(text, q(row.expected)) << row.text;
    }
    // Passing null has to return quietly; reaching the end of the test is the check.
    IndentString(nullptr, 1);
}

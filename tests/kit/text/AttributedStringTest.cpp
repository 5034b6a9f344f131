/*
 * Pins down what kit::AttributedString and kit::MutableAttributedString do to their runs, through
 * their public calls and the text form that description() gives. Many of the tests are tables: a
 * row holds a start text or an index, an edit or a query, and the expected answer, and a loop
 * plays the rows. make() builds the start texts and expectCanonical() checks the run structure
 * afterwards. A random test then drives the same calls against a Model with one dictionary per
 * character. The last tests cover the sharing of equal dictionaries through kit::sharedAttributes
 * and the answers a text keeps between calls, which must follow its edits and leave its copies
 * alone.
 */
#include "kit/text/AttributeNames.h"
#include "kit/text/AttributedString.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/TextAttachment.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFont>

#include <functional>
#include <random>
#include <vector>

using kit::AttributedString;
using kit::MutableAttributedString;
using kit::NotFound;
using kit::Range;

namespace {

// One stretch of text with one dictionary. The bytes are read as UTF-8, so a case can write a
// character such as U+FFFC as escapes; an empty dictionary stands for plain text.
struct Piece
{
    const char *text;
    QVariantMap attributes;
};

// A text from pieces; equal neighbours merge as they are appended.
MutableAttributedString make(const std::vector<Piece> &pieces)
{
    // An empty piece list returns this text as it is, without runs, and the cases that insert into
    // or append to nothing rely on that.
    MutableAttributedString s;
    for (const Piece &piece : pieces)
        s.append(AttributedString(QString::fromUtf8(piece.text), piece.attributes));
    return s;
}

// Short dictionaries for the tables. The values are stored as int, which matters where types are
// compared: to sharedAttributes, 1 and 1.0 are not the same.
QVariantMap A(int v) { return {{QStringLiteral("A"), v}}; }
QVariantMap B(int v) { return {{QStringLiteral("B"), v}}; }
QVariantMap AB(int a, int b) { return {{QStringLiteral("A"), a}, {QStringLiteral("B"), b}}; }

// Checks the canonical form: runs cover the text, none empty, neighbours differ.
void expectCanonical(const AttributedString &s)
{
    const QList<AttributedString::Run> runs = s.runs();
    // Where the next run has to start. With runs (0,2) and (2,3) it goes 0, 2, 5, and 5 must then
    // be the length of the text; a gap or an overlap shows up as a wrong location.
    qsizetype position = 0;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].range.location, position) << "run " << i;
        EXPECT_GT(runs[i].range.length, 0) << "run " << i;
        // The first run has no neighbour before it. Two equal neighbours would mean that an edit
        // left out the merge, although the attributes would still read back correctly.
        if (i > 0) {
            EXPECT_NE(runs[i].attributes, runs[i - 1].attributes) << "runs " << i - 1 << " and " << i << " equal";
        }
        position = runs[i].range.end();
    }
    // Without runs the loop does nothing and position stays 0, so a text with no runs passes only
    // if it is empty.
    EXPECT_EQ(position, s.length());
}

struct EditCase
{
    const char *name;
    std::vector<Piece> start;
    std::function<void(MutableAttributedString &)> edit;
    // Each run is written as its characters followed by its dictionary in braces, names in sorted
    // order. "a{A=1; B=1}bcd{B=2}" has two runs, a plain run ends in {}, and an empty text gives
    // an empty string.
    const char *expected;   // AttributedString::description()
};

} // namespace

TEST(AttributedString, EditsProduceExpectedRuns)
{
    const QString A1 = QStringLiteral("A");
    // Range takes a location and a length, so Range(2, 2) in "abcdef" is "cd". Ranges reaching
    // past the end are cut to the text: Range(4, 100) there covers "ef", and Range(9, 4) in "ab"
    // shrinks to an insertion at 2, which takes the attributes of "b". In the last case the two
    // steps cancel over "ab", where the attribute goes away instead of staying as 0, while "c" got
    // the subscript alone and ends at -1.
    const std::vector<EditCase> cases = {
        {"add splits a run", {{"abcdef", {}}},
         [&](auto &s) { s.addAttribute(A1, 1, Range(2, 2)); }, "ab{}cd{A=1}ef{}"},
        {"add equal to a neighbour merges", {{"ab", A(1)}, {"cd", {}}},
         [&](auto &s) { s.addAttribute(A1, 1, Range(2, 2)); }, "abcd{A=1}"},
        {"add keeps other attributes", {{"ab", B(1)}, {"cd", B(2)}},
         [&](auto &s) { s.addAttribute(A1, 1, Range(1, 2)); }, "a{B=1}b{A=1; B=1}c{A=1; B=2}d{B=2}"},
        {"add over all runs makes one", {{"ab", A(2)}, {"cd", {}}, {"e", A(3)}},
         [&](auto &s) { s.addAttribute(A1, 1, Range(0, 5)); }, "abcde{A=1}"},
        {"add with an invalid value removes", {{"abcd", A(1)}},
         [&](auto &s) { s.addAttribute(A1, QVariant(), Range(1, 2)); }, "a{A=1}bc{}d{A=1}"},
        {"add clipped to the text", {{"abcdef", {}}},
         [&](auto &s) { s.addAttribute(A1, 1, Range(4, 100)); }, "abcd{}ef{A=1}"},
        {"add over an empty range changes nothing", {{"abcdef", {}}},
         [&](auto &s) { s.addAttribute(A1, 1, Range(3, 0)); }, "abcdef{}"},
        {"add over a range past the end changes nothing", {{"ab", {}}},
         [&](auto &s) { s.addAttribute(A1, 1, Range(7, 3)); }, "ab{}"},
        {"addAttributes merges dictionaries", {{"ab", A(1)}, {"cd", B(2)}},
         [&](auto &s) { s.addAttributes(AB(1, 2), Range(0, 4)); }, "abcd{A=1; B=2}"},
        {"remove merges neighbours", {{"ab", {}}, {"cd", A(1)}, {"ef", {}}},
         [&](auto &s) { s.removeAttribute(A1, Range(2, 2)); }, "abcdef{}"},
        {"remove of an absent name changes nothing", {{"ab", B(1)}, {"cd", A(1)}},
         [&](auto &s) { s.removeAttribute(QStringLiteral("Z"), Range(0, 4)); }, "ab{B=1}cd{A=1}"},
        {"set replaces the whole dictionary", {{"ab", AB(1, 1)}, {"cd", B(2)}},
         [&](auto &s) { s.setAttributes(B(2), Range(1, 1)); }, "a{A=1; B=1}bcd{B=2}"},
        {"set over many runs makes one", {{"a", A(1)}, {"b", A(2)}, {"c", A(3)}, {"d", A(4)}},
         [&](auto &s) { s.setAttributes(B(9), Range(1, 2)); }, "a{A=1}bc{B=9}d{A=4}"},
        {"replace takes the first replaced character's attributes", {{"ab", A(1)}, {"cd", B(1)}},
         [&](auto &s) { s.replaceCharacters(Range(1, 2), QStringLiteral("XYZ")); }, "aXYZ{A=1}d{B=1}"},
        {"insert at a run edge takes the character before", {{"ab", A(1)}, {"cd", B(1)}},
         [&](auto &s) { s.replaceCharacters(Range(2, 0), QStringLiteral("X")); }, "abX{A=1}cd{B=1}"},
        {"insert at the start takes the first character", {{"ab", A(1)}, {"cd", B(1)}},
         [&](auto &s) { s.replaceCharacters(Range(0, 0), QStringLiteral("X")); }, "Xab{A=1}cd{B=1}"},
        {"insert into an empty text has no attributes", {},
         [&](auto &s) { s.replaceCharacters(Range(0, 0), QStringLiteral("X")); }, "X{}"},
        {"delete merges the neighbours", {{"ab", A(1)}, {"cd", {}}, {"ef", A(1)}},
         [&](auto &s) { s.deleteCharacters(Range(2, 2)); }, "abef{A=1}"},
        {"delete inside one run", {{"abcdef", A(1)}},
         [&](auto &s) { s.deleteCharacters(Range(1, 3)); }, "aef{A=1}"},
        {"delete everything", {{"ab", A(1)}, {"cd", {}}},
         [&](auto &s) { s.deleteCharacters(Range(0, 4)); }, ""},
        {"replace with attributed text merges at both edges", {{"ab", A(1)}, {"cd", B(1)}},
         [&](auto &s) { s.replaceCharacters(Range(1, 2), make({{"X", A(1)}, {"Y", B(1)}})); }, "aX{A=1}Yd{B=1}"},
        {"replace with empty attributed text deletes", {{"ab", A(1)}, {"cd", B(1)}},
         [&](auto &s) { s.replaceCharacters(Range(1, 2), AttributedString()); }, "a{A=1}d{B=1}"},
        {"insert splits a run", {{"abcd", A(1)}},
         [&](auto &s) { s.insert(AttributedString(QStringLiteral("X"), B(1)), 2); }, "ab{A=1}X{B=1}cd{A=1}"},
        {"append equal attributes merges", {{"ab", A(1)}},
         [&](auto &s) { s.append(AttributedString(QStringLiteral("cd"), A(1))); }, "abcd{A=1}"},
        {"append plain text takes the last character", {{"ab", B(1)}, {"cd", A(1)}},
         [&](auto &s) { s.append(QStringLiteral("ef")); }, "ab{B=1}cdef{A=1}"},
        {"append characters with attributes makes a run", {{"ab", A(1)}},
         [&](auto &s) { s.append(QStringLiteral("cd"), B(1)); }, "ab{A=1}cd{B=1}"},
        {"append characters with equal attributes merges", {{"ab", B(1)}, {"cd", A(1)}},
         [&](auto &s) { s.append(QStringLiteral("ef"), A(1)); }, "ab{B=1}cdef{A=1}"},
        {"append characters without attributes after attributed ones", {{"ab", A(1)}},
         [&](auto &s) { s.append(QStringLiteral("c"), QVariantMap()); }, "ab{A=1}c{}"},
        {"append characters to an empty text", {},
         [&](auto &s) { s.append(QStringLiteral("ab"), A(1)); }, "ab{A=1}"},
        {"append no characters changes nothing", {{"ab", A(1)}},
         [&](auto &s) { s.append(QString(), B(1)); }, "ab{A=1}"},
        {"append written characters makes a run", {{"ab", A(1)}},
         [&](auto &s) { s.appendWritten([](QString &t) { t += QStringLiteral("cd"); }, [] { return B(1); }); },
         "ab{A=1}cd{B=1}"},
        {"append written characters with the last run's own dictionary extends it", {{"ab", A(1)}},
         [&](auto &s) {
             // Index 1 lies in the last run. The copy has to live outside the callback below,
             // because that callback hands out a reference to it.
             const QVariantMap last = s.attributesAtIndex(1);
             // The spelled-out return type keeps the second lambda from returning a copy, so
             // appendWritten is handed the dictionary itself.
             s.appendWritten([](QString &t) { t += QStringLiteral("cd"); }, [&]() -> const QVariantMap & { return last; });
         },
         "abcd{A=1}"},
        {"append written characters with equal attributes merges", {{"ab", A(1)}},
         [&](auto &s) { s.appendWritten([](QString &t) { t += QStringLiteral("c"); }, [] { return A(1); }); },
         "abc{A=1}"},
        {"append nothing written asks no attributes", {{"ab", A(1)}},
         [&](auto &s) {
             // The writer adds nothing, so the second callback must not run. ADD_FAILURE records
             // the failure without returning, which lets the lambda go on to return a dictionary;
             // FAIL would need a function returning void.
             s.appendWritten([](QString &) {}, [] {
                 ADD_FAILURE() << "attributes asked for no characters";
                 return B(1);
             });
         },
         "ab{A=1}"},
        {"append written characters to an empty text", {},
         [&](auto &s) { s.appendWritten([](QString &t) { t += QStringLiteral("ab"); }, [] { return QVariantMap(); }); },
         "ab{}"},
        {"append the text to itself", {{"ab", A(1)}, {"c", {}}},
         [&](auto &s) { s.append(s); }, "ab{A=1}c{}ab{A=1}c{}"},
        {"replace past the end appends", {{"ab", A(1)}},
         [&](auto &s) { s.replaceCharacters(Range(9, 4), QStringLiteral("c")); }, "abc{A=1}"},
        {"superscript then subscript leaves none", {{"abc", {}}},
         [&](auto &s) { s.superscriptRange(Range(0, 2)); s.subscriptRange(Range(0, 3)); },
         "ab{}c{NSSuperScript=-1}"},
    };
    for (const EditCase &c : cases) {
        // A new text for each case, so no case sees the result of another. The checks are EXPECT,
        // so one failing row does not hide the rows after it.
        MutableAttributedString s = make(c.start);
        c.edit(s);
        EXPECT_EQ(s.description(), QString::fromUtf8(c.expected)) << c.name;
        // Looks at the run locations too, which the description does not show.
        expectCanonical(s);
    }
}

TEST(AttributedString, CopiesAreIndependent)
{
    MutableAttributedString a = make({{"abcd", A(1)}});
    const AttributedString snapshot = a;
    // Three texts now have the same content, and a and b are each edited once. If an edit wrote
    // through to the storage of another text, one of the three descriptions below would come out
    // wrong.
    MutableAttributedString b = a;
    a.addAttribute(QStringLiteral("B"), 2, Range(0, 2));
    // b was copied before a gained B=2, so it keeps A=1 alone and loses just its first character.
    b.deleteCharacters(Range(0, 1));
    EXPECT_EQ(snapshot.description(), QStringLiteral("abcd{A=1}"));
    EXPECT_EQ(a.description(), QStringLiteral("ab{A=1; B=2}cd{A=1}"));
    EXPECT_EQ(b.description(), QStringLiteral("bcd{A=1}"));
}

// Texts made empty share their storage until one changes: whatever changes
// one must leave every other empty text empty, those made before and after.
TEST(AttributedString, ChangingOneEmptyTextLeavesTheOthersEmpty)
{
    struct Case
    {
        const char *name;
        std::function<void(MutableAttributedString &)> edit;
        const char *expected;
    };
    // The edits enter an empty text by different ways: appending, writing in place, replacing,
    // setting the whole text. The last one names a range without characters, so its own text stays
    // empty as well.
    const std::vector<Case> cases = {
        {"append with attributes", [](auto &s) { s.append(QStringLiteral("ab"), A(1)); }, "ab{A=1}"},
        {"append a text", [](auto &s) { s.append(make({{"a", A(1)}, {"b", A(2)}})); }, "a{A=1}b{A=2}"},
        {"written in place",
         [](auto &s) { s.appendWritten([](QString &out) { out += QStringLiteral("xy"); }, [] { return A(3); }); },
         "xy{A=3}"},
        {"replace", [](auto &s) { s.replaceCharacters(Range(0, 0), QStringLiteral("q")); }, "q{}"},
        {"set text", [](auto &s) { s.setAttributedString(make({{"z", A(4)}})); }, "z{A=4}"},
        {"attribute an empty range", [](auto &s) { s.addAttribute(QStringLiteral("A"), 1, Range(0, 0)); }, ""},
    };
    for (const Case &c : cases) {
        // One empty text exists before the edit and another is made after it. The first would show
        // a write into shared storage, the second a change to what new empty texts start from.
        const AttributedString before;
        MutableAttributedString changed;
        c.edit(changed);
        const MutableAttributedString after;
        EXPECT_EQ(changed.description(), QString::fromUtf8(c.expected)) << c.name;
        // A run left over without characters could go unnoticed by isEmpty(), so the run count is
        // checked as well.
        EXPECT_TRUE(before.isEmpty() && before.runCount() == 0) << c.name;
        EXPECT_TRUE(after.isEmpty() && after.runCount() == 0) << c.name;
        EXPECT_EQ(before, after) << c.name;
        EXPECT_EQ(AttributedString().description(), QString()) << c.name;
    }
}

TEST(AttributedString, AttributesAtIndexReportRanges)
{
    const AttributedString s = make({{"ab", A(1)}, {"cde", AB(1, 2)}, {"f", {}}});
    struct Row
    {
        qsizetype index;
        Range limit;
        QVariantMap attributes;
        Range effective;
        Range longest;
    };
    // effective is the whole run and longest is that run cut to limit. For index 1 the run (0,2)
    // cut to indices 1 to 5 leaves (1,1); for index 4 the run (2,3) cut to 3 and 4 leaves (3,2).
    // Index 6 is one past the last character and, like -1, gives an empty dictionary and
    // Range(NotFound, 0).
    const std::vector<Row> rows = {
        {0, Range(0, 6), A(1), Range(0, 2), Range(0, 2)},
        {1, Range(1, 5), A(1), Range(0, 2), Range(1, 1)},
        {3, Range(0, 6), AB(1, 2), Range(2, 3), Range(2, 3)},
        {4, Range(3, 2), AB(1, 2), Range(2, 3), Range(3, 2)},
        {5, Range(0, 6), {}, Range(5, 1), Range(5, 1)},
        {6, Range(0, 6), {}, Range(NotFound, 0), Range(NotFound, 0)},
        {-1, Range(0, 6), {}, Range(NotFound, 0), Range(NotFound, 0)},
    };
    for (const Row &row : rows) {
        Range effective, longest;
        EXPECT_EQ(s.attributesAtIndex(row.index, &effective), row.attributes) << row.index;
        EXPECT_EQ(effective, row.effective) << row.index;
        // The pointer argument changes its meaning once a limit is given: without one the run's
        // own range comes back, with one the range cut to the limit.
        s.attributesAtIndex(row.index, &longest, row.limit);
        EXPECT_EQ(longest, row.longest) << row.index;
    }
}

TEST(AttributedString, SingleAttributeLongestRangeSpansRunsThatDifferElsewhere)
{
    const QString a = QStringLiteral("A");
    // A=1 over "abcd" though B splits it into three runs; A absent over "ef".
    const AttributedString s = make({{"ab", A(1)}, {"c", AB(1, 2)}, {"d", A(1)}, {"ef", B(3)}, {"g", A(5)}});
    struct Row
    {
        qsizetype index;
        Range limit;
        QVariant value;
        Range effective;
        Range longest;
    };
    // attribute() looks at one name, so the longest range joins neighbouring runs that agree on A:
    // index 2 sits in the run (2,1), but A=1 holds over 0 to 3. For index 3 that stretch is cut to
    // the limit (1,2), a range that does not contain the index itself. A missing name has a range
    // too: index 4 gives an invalid value over (4,2).
    const std::vector<Row> rows = {
        {2, Range(0, 7), 1, Range(2, 1), Range(0, 4)},
        {0, Range(0, 7), 1, Range(0, 2), Range(0, 4)},
        {3, Range(1, 2), 1, Range(3, 1), Range(1, 2)},
        {4, Range(0, 7), QVariant(), Range(4, 2), Range(4, 2)},
        {6, Range(0, 7), 5, Range(6, 1), Range(6, 1)},
        {9, Range(0, 7), QVariant(), Range(NotFound, 0), Range(NotFound, 0)},
    };
    for (const Row &row : rows) {
        Range effective, longest;
        EXPECT_EQ(s.attribute(a, row.index, &effective), row.value) << row.index;
        EXPECT_EQ(effective, row.effective) << row.index;
        // The limit must affect the range and not the value, so the value is compared in both
        // calls.
        EXPECT_EQ(s.attribute(a, row.index, &longest, row.limit), row.value) << row.index;
        EXPECT_EQ(longest, row.longest) << row.index;
    }
}

TEST(AttributedString, EnumerationWalksRunsAndSurvivesEdits)
{
    MutableAttributedString s = make({{"ab", A(1)}, {"c", AB(1, 2)}, {"de", {}}, {"f", A(2)}});
    QList<QPair<QVariant, Range>> seen;
    // The range (1,5) cuts "ab" down to "b". "b" and "c" agree on A, so they come as one stretch
    // (1,2) although B differs. "de" is reported with an invalid value, not skipped, and "f" comes
    // as (5,1).
    s.enumerateAttribute(QStringLiteral("A"), Range(1, 5), [&](const QVariant &v, Range r, bool *) {
        seen.append({v, r});
    });
    const QList<QPair<QVariant, Range>> expected = {
        {1, Range(1, 2)}, {QVariant(), Range(3, 2)}, {2, Range(5, 1)}};
    EXPECT_EQ(seen, expected);

    // Changing the text inside the walk: the walk goes on over the old runs.
    QList<Range> ranges;
    // This walk compares whole dictionaries, so "ab" and "c" stay apart here.
    s.enumerateAttributes(Range(0, 6), [&](const QVariantMap &, Range r, bool *stop) {
        ranges.append(r);
        // Merges the whole text into one plain run during the first call. A walk over the current
        // runs would find nothing left after that; the expected ranges are the first three old
        // ones. The flag set at the third keeps the last run, (5,1), from being visited.
        s.setAttributes({}, Range(0, 6));
        *stop = ranges.size() == 3;
    });
    EXPECT_EQ(ranges, (QList<Range>{Range(0, 2), Range(2, 1), Range(3, 2)}));
    EXPECT_EQ(s.description(), QStringLiteral("abcdef{}"));
}

TEST(AttributedString, SubstringsKeepTheirRuns)
{
    const AttributedString s = make({{"ab", A(1)}, {"cde", B(2)}, {"f", {}}});
    struct Row
    {
        Range range;
        const char *expected;
    };
    // Ranges are cut to the text, not refused: (4,10) in six characters leaves "ef", and (8,2),
    // which starts past the end, gives an empty text.
    const std::vector<Row> rows = {
        {Range(0, 6), "ab{A=1}cde{B=2}f{}"},
        {Range(1, 3), "b{A=1}cd{B=2}"},
        {Range(3, 1), "d{B=2}"},
        {Range(4, 10), "e{B=2}f{}"},
        {Range(2, 0), ""},
        {Range(8, 2), ""},
    };
    for (const Row &row : rows) {
        const AttributedString sub = s.attributedSubstring(row.range);
        EXPECT_EQ(sub.description(), QString::fromUtf8(row.expected)) << row.range.location;
        // Run locations must count from the start of the substring: "d", taken from index 3, has
        // to come back with a run at 0.
        expectCanonical(sub);
    }
}

TEST(AttributedString, EqualityComparesTextAndAttributes)
{
    MutableAttributedString builtInSteps(QStringLiteral("abcd"));
    builtInSteps.addAttribute(QStringLiteral("A"), 1, Range(0, 2));
    // Merges with the run made by the line before, so the text ends as one run A=1 over "abcd".
    // Equality has to see this result and not the steps that led to it.
    builtInSteps.addAttribute(QStringLiteral("A"), 1, Range(2, 2));
    // Both attachments are made by default, and the rows below expect equality to go by the
    // object: the same pointer is equal, another one is not.
    auto attachment = std::make_shared<kit::TextAttachment>();
    auto other = std::make_shared<kit::TextAttachment>();
    const QVariantMap withAttachment = {{kit::AttachmentAttributeName, QVariant::fromValue(attachment)}};
    const QVariantMap withOther = {{kit::AttachmentAttributeName, QVariant::fromValue(other)}};
    struct Row
    {
        const char *name;
        AttributedString a, b;
        bool equal;
    };
    // Attributes given with an empty string have no characters to sit on, so such a text equals a
    // default one. In the row about the run edge both texts read "ab", but "b" has A=1 in just one
    // of them.
    const std::vector<Row> rows = {
        {"same runs built differently", builtInSteps, AttributedString(QStringLiteral("abcd"), A(1)), true},
        {"different value", make({{"ab", A(1)}}), make({{"ab", A(2)}}), false},
        {"different text", make({{"ab", A(1)}}), make({{"ac", A(1)}}), false},
        {"different run edge", make({{"a", A(1)}, {"b", {}}}), make({{"ab", A(1)}}), false},
        {"empty texts", AttributedString(), AttributedString(QString(), A(1)), true},
        {"same attachment object", AttributedString(QStringLiteral("x"), withAttachment),
         AttributedString(QStringLiteral("x"), withAttachment), true},
        {"different attachment objects", AttributedString(QStringLiteral("x"), withAttachment),
         AttributedString(QStringLiteral("x"), withOther), false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.a == row.b, row.equal) << row.name;
        // The same comparison with the sides swapped, since equality has to be symmetric.
        EXPECT_EQ(row.b == row.a, row.equal) << row.name;
    }
}

TEST(AttributedString, ParagraphRanges)
{
    // Thirteen characters: LF at 2, CR LF at 5 and 6, CR at 9, U+2029 at 11 and "h" at 12. The
    // paragraphs are therefore (0,3), (3,4), (7,3), (10,2) and (12,1), each with its terminator.
    const AttributedString s(QStringLiteral("ab\ncd\r\nef\rg\u2029h"));
    struct Row
    {
        Range range;
        Range expected;
    };
    // A range is widened to whole paragraphs, so (1,4), which touches the first two, gives (0,7).
    // CR LF ends a paragraph as a pair and must not be split. Position 13 is the end of the text
    // and counts as part of the last paragraph.
    const std::vector<Row> rows = {
        {Range(0, 0), Range(0, 3)},
        {Range(2, 0), Range(0, 3)},    // on the LF: it ends this paragraph
        {Range(3, 0), Range(3, 4)},
        {Range(6, 0), Range(3, 4)},    // on the LF of CR LF
        {Range(5, 1), Range(3, 4)},    // ending between CR and LF
        {Range(1, 4), Range(0, 7)},
        {Range(9, 0), Range(7, 3)},
        {Range(11, 1), Range(10, 2)},
        {Range(13, 0), Range(12, 1)},
        {Range(13, 5), Range(12, 1)},
    };
    for (const Row &row : rows)
        EXPECT_EQ(s.paragraphRange(row.range), row.expected) << row.range.location << "," << row.range.length;
}

TEST(AttributedString, MutableParagraphStyleIsStoredAsAnImmutableCopy)
{
    kit::MutableParagraphStyle style;
    style.setHeadIndent(40.0f);
    MutableAttributedString s(QStringLiteral("ab"));
    s.addAttribute(kit::ParagraphStyleAttributeName, QVariant::fromValue(style), Range(0, 2));
    // ... and so is one appended with characters.
    s.append(QStringLiteral("cd"), {{kit::ParagraphStyleAttributeName, QVariant::fromValue(style)}});
    // Changes the caller's object after it was stored in both ways. A text that still referred to
    // it would now report 80.
    style.setHeadIndent(80.0f);
    // Index 0 has the style that came through addAttribute, index 2 the one that came in with
    // append.
    for (qsizetype at : {0, 2}) {
        const QVariant stored = s.attribute(kit::ParagraphStyleAttributeName, at);
        // Asks for the exact type, because a value read as ParagraphStyle does not tell which type
        // was stored. ASSERT leaves the test before a value of another type is read.
        ASSERT_EQ(stored.metaType(), QMetaType::fromType<kit::ParagraphStyle>());
        EXPECT_EQ(stored.value<kit::ParagraphStyle>().headIndent(), 40.0f);
    }
    EXPECT_EQ(s.runs().size(), 1);   // the two equal styles make one run
}

namespace {

// The plain model the runs must agree with: one dictionary per character.
struct Model
{
    QString text;
    // Entry i belongs to character i of text, so both must keep the same length. replace() changes
    // the two together, and the attribute edits in the random test overwrite entries without
    // adding or removing them.
    std::vector<QVariantMap> attributes;

    Range clip(Range r) const
    {
        const qsizetype start = std::clamp<qsizetype>(r.location, 0, text.size());
        // The end is worked out from the location as given and not from the clamped start: (-1,3)
        // covers -1, 0 and 1, which leaves (0,2). Using start as the lower bound makes a range
        // that lies wholly before the text empty, and a negative length counts as 0.
        const qsizetype end = std::clamp<qsizetype>(r.location + std::max<qsizetype>(r.length, 0), start, text.size());
        return Range(start, end - start);
    }
    // The list a must hold one dictionary for each character of s, or text and attributes drift
    // apart.
    void replace(Range r, const QString &s, const std::vector<QVariantMap> &a)
    {
        // Clipping comes first because it measures the old text. The result then fits both
        // containers, although text is changed before attributes.
        r = clip(r);
        text.replace(r.location, r.length, s);
        attributes.erase(attributes.begin() + r.location, attributes.begin() + r.end());
        // The erase invalidates iterators, so begin() is taken anew. If the range reached the end,
        // r.location now equals the size and the insert appends.
        attributes.insert(attributes.begin() + r.location, a.begin(), a.end());
    }
};

void expectMatches(const AttributedString &s, const Model &m, int step)
{
    // The characters are compared first and with ASSERT, since the loop below uses indices of s in
    // m.attributes and needs equal lengths.
    ASSERT_EQ(s.string(), m.text) << "step " << step;
    for (qsizetype i = 0; i < s.length(); ++i) {
        Range run;
        ASSERT_EQ(s.attributesAtIndex(i, &run), m.attributes[size_t(i)]) << "step " << step << " index " << i;
        // The run reported for i has to contain i. The dictionary alone could match by coming from
        // an equal run elsewhere.
        ASSERT_TRUE(run.contains(i));
    }
    expectCanonical(s);
}

} // namespace

TEST(AttributedString, RandomEditsAgreeWithAPerCharacterModel)
{
    // The fixed seed gives the same sequence of edits each time, so a step number in a failure
    // message can be reached again.
    std::mt19937 random(1234);
    // Gives 0 to n - 1, so n must be above 0.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const QStringList names = {QStringLiteral("A"), QStringLiteral("B")};
    auto randomAttributes = [&] {
        QVariantMap map;
        for (const QString &name : names) {
            // A name is present two times out of three, with the value 0 or 1. That makes nine
            // possible dictionaries, so equal neighbours come up often and merging gets plenty of
            // use.
            if (pick(3))
                map.insert(name, pick(2));
        }
        return map;
    };
    // A short attributed text and its model form.
    auto randomPieces = [&](AttributedString *out, std::vector<QVariantMap> *perChar) {
        MutableAttributedString built;
        // Zero to three pieces of one to three equal letters. Zero leaves the text empty, which
        // turns a replacement into a deletion. perChar is added to and not cleared, so callers
        // pass it in empty.
        for (int piece = pick(4); piece > 0; --piece) {
            const QString text(1 + pick(3), QChar(u'a' + pick(3)));
            const QVariantMap attributes = randomAttributes();
            built.append(AttributedString(text, attributes));
            perChar->insert(perChar->end(), size_t(text.size()), attributes);
        }
        *out = built;
    };

    MutableAttributedString s;
    Model m;
    // A fatal failure in expectMatches returns from that helper and not from this test, so the
    // loop looks for it itself. Otherwise one mismatch would drag a long row of others behind it.
    for (int step = 0; step < 4000 && !HasFatalFailure(); ++step) {
        // Ranges may start before the text, run past its end or be empty.
        const Range r(pick(int(s.length()) + 3) - 1, pick(8));
        // The model works on the range cut to the text while s gets r as picked, so the clipping
        // done by the class is compared too. With 6 characters the location lies between -1 and 7
        // and the length between 0 and 7. It is taken before the edit, while both sides still have
        // the old length.
        const Range c = m.clip(r);
        // pick(9) gives 0 to 8. Cases 4 and 5 share one body, so replacing with attributed text
        // gets twice the share of the others, and 8 goes to the default.
        switch (pick(9)) {
        case 0: {
            const QString name = names[pick(2)];
            const int value = pick(2);
            s.addAttribute(name, value, r);
            for (qsizetype i = c.location; i < c.end(); ++i)
                m.attributes[size_t(i)].insert(name, value);
            break;
        }
        case 1: {
            const QString name = names[pick(2)];
            s.removeAttribute(name, r);
            for (qsizetype i = c.location; i < c.end(); ++i)
                m.attributes[size_t(i)].remove(name);
            break;
        }
        case 2: {
            const QVariantMap attributes = randomAttributes();
            s.setAttributes(attributes, r);
            for (qsizetype i = c.location; i < c.end(); ++i)
                m.attributes[size_t(i)] = attributes;
            break;
        }
        case 3: {
            // Zero to three characters, where zero makes this a deletion. The letters x to z do
            // not occur in randomPieces, so a mismatch shows which kind of edit put the characters
            // there.
            const QString text(pick(4), QChar(u'x' + pick(3)));
            // Plain characters take the dictionary of the first replaced character, else of the
            // one before the place, else of the first in the text, else none. In "ab{A=1}cd{B=1}"
            // replacing (1,2) takes A=1 from "b", and inserting at 2 takes it from "b" as well. It
            // has to be read before m.replace drops the old entries.
            QVariantMap inherited;
            if (c.length > 0)
                inherited = m.attributes[size_t(c.location)];
            else if (c.location > 0)
                inherited = m.attributes[size_t(c.location - 1)];
            else if (!m.text.isEmpty())
                inherited = m.attributes[0];
            s.replaceCharacters(r, text);
            m.replace(c, text, std::vector<QVariantMap>(size_t(text.size()), inherited));
            break;
        }
        case 4:
        case 5: {
            AttributedString piece;
            std::vector<QVariantMap> perChar;
            randomPieces(&piece, &perChar);
            // These characters bring their own dictionaries, so nothing is inherited from the text
            // around them.
            s.replaceCharacters(r, piece);
            m.replace(c, piece.string(), perChar);
            break;
        }
        case 6: {
            AttributedString piece;
            std::vector<QVariantMap> perChar;
            randomPieces(&piece, &perChar);
            s.append(piece);
            // append does not use r, so the model replaces an empty range at its own end instead
            // of c.
            m.replace(Range(m.text.size(), 0), piece.string(), perChar);
            break;
        }
        case 7: {
            // A query and not an edit: the substring is compared here, and the check after the
            // switch shows that taking it left s unchanged.
            const AttributedString sub = s.attributedSubstring(r);
            Model subModel;
            subModel.text = m.text.mid(c.location, c.length);
            subModel.attributes.assign(m.attributes.begin() + c.location, m.attributes.begin() + c.end());
            expectMatches(sub, subModel, step);
            break;
        }
        default:
            // Texts of up to 40 characters are left alone, which lets s grow long enough to have
            // many runs; a longer one loses up to 7 characters.
            if (s.length() > 40) {
                s.deleteCharacters(r);
                m.replace(c, QString(), {});
            }
            break;
        }
        expectMatches(s, m, step);
    }
}

// Equal dictionaries come back as one; a value of another type, however
// equal QVariant finds it, or a dictionary holding an object, does not.
TEST(AttributedString, EqualDictionariesAreSharedOnlyWhenTheyAreTheSame)
{
    const auto font = [](qreal points) {
        QFont f(QStringLiteral("Helvetica"));
        f.setPointSizeF(points);
        return QVariant::fromValue(f);
    };
    // Sets the indent on a mutable style but wraps the immutable type, the form in which texts
    // store it.
    const auto indented = [](float indent) {
        kit::MutableParagraphStyle style;
        style.setHeadIndent(indent);
        return QVariant::fromValue(kit::ParagraphStyle(style));
    };
    // One object for both dictionaries of the last case, so the missing sharing there cannot come
    // from unequal values.
    const auto attachment = std::make_shared<kit::TextAttachment>();
    struct Case
    {
        const char *name;
        // Functions and not finished dictionaries: the loop calls both, so the two start with
        // separate storage and can share only once sharedAttributes has joined them. Copies of one
        // QVariantMap would share from the start.
        std::function<QVariantMap()> a;
        std::function<QVariantMap()> b;
        bool shared;
    };
    const std::vector<Case> cases = {
        {"font, colour and number",
         [&] { return QVariantMap{{kit::FontAttributeName, font(11)}, {kit::ForegroundColorAttributeName, QColor(Qt::red)}, {QStringLiteral("A"), 1}}; },
         [&] { return QVariantMap{{kit::FontAttributeName, font(11)}, {kit::ForegroundColorAttributeName, QColor(Qt::red)}, {QStringLiteral("A"), 1}}; },
         true},
        {"paragraph styles", [&] { return QVariantMap{{kit::ParagraphStyleAttributeName, indented(40)}}; },
         [&] { return QVariantMap{{kit::ParagraphStyleAttributeName, indented(40)}}; }, true},
        {"nested dictionaries", [] { return QVariantMap{{QStringLiteral("link"), QVariantMap{{QStringLiteral("href"), QStringLiteral("a.html")}}}}; },
         [] { return QVariantMap{{QStringLiteral("link"), QVariantMap{{QStringLiteral("href"), QStringLiteral("a.html")}}}}; }, true},
        {"other fonts", [&] { return QVariantMap{{kit::FontAttributeName, font(11)}}; },
         [&] { return QVariantMap{{kit::FontAttributeName, font(12)}}; }, false},
        {"other indents", [&] { return QVariantMap{{kit::ParagraphStyleAttributeName, indented(40)}}; },
         [&] { return QVariantMap{{kit::ParagraphStyleAttributeName, indented(80)}}; }, false},
        {"an integer and a double", [] { return QVariantMap{{QStringLiteral("A"), 1}}; },
         [] { return QVariantMap{{QStringLiteral("A"), 1.0}}; }, false},
        {"nested integer and double", [] { return QVariantMap{{QStringLiteral("link"), QVariantMap{{QStringLiteral("n"), 1}}}}; },
         [] { return QVariantMap{{QStringLiteral("link"), QVariantMap{{QStringLiteral("n"), 1.0}}}}; }, false},
        {"one attachment", [&] { return QVariantMap{{kit::AttachmentAttributeName, QVariant::fromValue(attachment)}}; },
         [&] { return QVariantMap{{kit::AttachmentAttributeName, QVariant::fromValue(attachment)}}; }, false},
    };
    for (const Case &c : cases) {
        const QVariantMap a = c.a();
        const QVariantMap b = c.b();
        const QVariantMap sharedA = kit::sharedAttributes(a);
        // sharedA is still held at this point, so its dictionary is there for b to be matched
        // with.
        const QVariantMap sharedB = kit::sharedAttributes(b);
        EXPECT_EQ(sharedA, a) << c.name;
        // Equality does not tell 1 from 1.0, so this would pass even if b came back with the
        // integer of a. The comparison of types at the end of the loop catches that.
        EXPECT_EQ(sharedB, b) << c.name;
        // isSharedWith asks whether two maps use the same data, which is more than having equal
        // values.
        EXPECT_EQ(sharedA.isSharedWith(sharedB), c.shared) << c.name;
        // The types of the values are the ones given.
        for (auto it = b.cbegin(); it != b.cend(); ++it)
            EXPECT_EQ(sharedB.value(it.key()).metaType(), it.value().metaType()) << c.name;
    }
}

// Texts whose equal runs share one dictionary are still values: each equal
// to what it was, an edit of one run changing that run alone.
TEST(AttributedString, SharedAttributesLeaveTextsValues)
{
    // Builds the text anew at each call, so whatever one and two share later comes from
    // shareEqualAttributes and not from copying.
    const auto text = [] {
        return make({{"ab", AB(7, 1)}, {"cd", A(7)}, {"ef", AB(7, 1)}, {"g", {}}});
    };
    MutableAttributedString one = text();
    MutableAttributedString two = text();
    // Copied before the sharing, to show that neither the sharing nor the later edits reach an
    // earlier copy.
    const AttributedString before = one;
    one.shareEqualAttributes();
    two.shareEqualAttributes();
    EXPECT_EQ(one, before);
    EXPECT_EQ(one.description(), QStringLiteral("ab{A=7; B=1}cd{A=7}ef{A=7; B=1}g{}"));
    const QList<AttributedString::Run> oneRuns = one.runs();
    const QList<AttributedString::Run> twoRuns = two.runs();
    // ASSERT, because the lines below index into both lists.
    ASSERT_EQ(oneRuns.size(), 4);
    ASSERT_EQ(twoRuns.size(), 4);
    // Runs 0 and 2 are equal but have "cd" between them, so they cannot merge into one run; what
    // they can have in common is the dictionary.
    EXPECT_TRUE(oneRuns[0].attributes.isSharedWith(oneRuns[2].attributes));
    // Sharing reaches across texts as well. The fourth run, whose dictionary is empty, is not
    // compared.
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_TRUE(oneRuns[i].attributes.isSharedWith(twoRuns[i].attributes)) << i;

    // Changes run 0, whose dictionary is also used by run 2 and by the runs of two. The edit has
    // to work on a dictionary of its own, or "ef" would gain C=3 as well.
    one.addAttribute(QStringLiteral("C"), 3, Range(0, 2));
    // Takes A off "c" alone, which splits the run "cd" and leaves "c" plain.
    one.removeAttribute(QStringLiteral("A"), Range(2, 1));
    EXPECT_EQ(one.description(), QStringLiteral("ab{A=7; B=1; C=3}c{}d{A=7}ef{A=7; B=1}g{}"));
    EXPECT_EQ(two.description(), QStringLiteral("ab{A=7; B=1}cd{A=7}ef{A=7; B=1}g{}"));
    EXPECT_EQ(before.description(), QStringLiteral("ab{A=7; B=1}cd{A=7}ef{A=7; B=1}g{}"));
    expectCanonical(one);
}

// The shared dictionaries are kept only while something holds them: one
// that every text let go of is no longer handed out, so a long session's
// pool does not grow with every text it ever made.
TEST(AttributedString, SharedDictionariesNobodyHoldsAreLetGo)
{
    // The number makes each dictionary distinct. The test follows -1 and -2, and the filling uses
    // 0 to 19999, so it cannot match either of them.
    const auto dictionary = [](int n) {
        return QVariantMap{{QStringLiteral("let go"), QStringLiteral("value %1").arg(n)}};
    };
    // Held until the test ends, so a sweep of the pool must leave it in place.
    const QVariantMap held = kit::sharedAttributes(dictionary(-1));
    {
        const QVariantMap dropped = kit::sharedAttributes(dictionary(-2));
        // While dropped is alive, an equal dictionary made anew is answered with the same data.
        // The end of the block then lets go of it.
        EXPECT_TRUE(kit::sharedAttributes(dictionary(-2)).isSharedWith(dropped));
    }
    // Enough others, each let go at once, to have the pool swept.
    for (int n = 0; n < 20000; ++n)
        kit::sharedAttributes(dictionary(n));
    const QVariantMap again = dictionary(-2);
    // If the pool still had the old dictionary, it would hand that one out and the answer would
    // not share with again. Getting back the very dictionary passed in shows that the old one is
    // gone.
    EXPECT_TRUE(kit::sharedAttributes(again).isSharedWith(again));
    // This one went into the pool before the filling and is still handed out, because held kept it
    // alive.
    EXPECT_TRUE(kit::sharedAttributes(dictionary(-1)).isSharedWith(held));
}

namespace {

// The same characters and runs made afresh, with nothing found in them yet.
AttributedString freshCopy(const AttributedString &s)
{
    MutableAttributedString fresh;
    // Neighbouring runs differ, so appending them one by one merges nothing and gives the same
    // runs again.
    for (const AttributedString::Run &run : s.runs())
        fresh.append(s.string().mid(run.range.location, run.range.length), run.attributes);
    return AttributedString(fresh);
}

// Asks the questions whose answers a text keeps: where it has U+FFFC, and
// the run of each index, forwards, backwards and skipping about.
void askEverything(const AttributedString &s)
{
    (void)s.containsAttachmentCharacter();
    for (qsizetype i = 0; i < s.length(); ++i)
        (void)s.attributesAtIndex(i);
    // The walk back ends at index 0, so the run found last before an edit is the first one. An
    // empty text skips both loops.
    for (qsizetype i = s.length() - 1; i >= 0; --i)
        (void)s.attributesAtIndex(i);
}

// Compares every answer of `s` with those of the same text made afresh.
void expectAnswersAsFresh(const AttributedString &s, const char *name)
{
    const AttributedString fresh = freshCopy(s);
    // ASSERT, since the answers of two different texts would not be comparable. It returns from
    // this helper, and the calling loop goes on.
    ASSERT_EQ(fresh, s) << name;
    EXPECT_EQ(s.containsAttachmentCharacter(), fresh.containsAttachmentCharacter()) << name;
    // Compared with a plain search of the characters too, so two texts that agree on a wrong
    // answer do not pass.
    EXPECT_EQ(s.containsAttachmentCharacter(), s.string().contains(QChar(kit::AttachmentCharacter))) << name;
    std::vector<qsizetype> order;
    for (qsizetype i = 0; i < s.length(); ++i)
        order.push_back(i);
    for (qsizetype i = s.length() - 1; i >= 0; --i)
        order.push_back(i);
    // Steps of three from the end, such as 6, 3, 0 for seven characters, so that lookups jump
    // instead of moving to the next index.
    for (qsizetype i = 0; i < s.length(); i += 3)
        order.push_back(s.length() - 1 - i);
    order.push_back(s.length());   // past the end
    order.push_back(-1);
    for (const qsizetype i : order) {
        Range range, freshRange;
        const QVariantMap attributes = s.attributesAtIndex(i, &range);
        EXPECT_EQ(attributes, fresh.attributesAtIndex(i, &freshRange)) << name << " index " << i;
        EXPECT_EQ(range, freshRange) << name << " index " << i;
        Range limited, freshLimited;
        // Three indices around i, such as 3 to 5 for i = 4. The max keeps the start at 0 for the
        // first index, and the range may run past the end of the text.
        const Range limit(std::max<qsizetype>(0, i - 1), 3);
        // The two indices outside the text are compared by dictionary and range alone.
        if (i >= 0 && i < s.length()) {
            EXPECT_EQ(s.attribute(QStringLiteral("A"), i, &limited, limit),
                      fresh.attribute(QStringLiteral("A"), i, &freshLimited, limit))
                << name << " index " << i;
            EXPECT_EQ(limited, freshLimited) << name << " index " << i;
        }
    }
}

} // namespace

// A text keeps what it found (whether it holds U+FFFC, the run it found
// last): after any edit it answers as the same text made afresh does, and
// so do the copies it shared its characters with.
TEST(AttributedString, KeptAnswersFollowEdits)
{
    const QString object(QChar(kit::AttachmentCharacter));
    struct Case
    {
        const char *name;
        std::vector<Piece> start;
        std::function<void(MutableAttributedString &)> edit;
        bool holdsAttachment;   // after the edit
    };
    // The bytes \xEF\xBF\xBC are U+FFFC in UTF-8 and become one character. Between "ab" and "cd"
    // it sits at index 2: deleting (0,2) leaves it, deleting (2,1) removes it, and the substring
    // (1,3) is "b", U+FFFC, "c". Edits that touch attributes alone must leave the answer as it was
    // for the start text.
    const std::vector<Case> cases = {
        {"insert U+FFFC", {{"abc", A(1)}, {"de", A(2)}},
         [&](auto &s) { s.replaceCharacters(Range(2, 0), object); }, true},
        {"insert text with U+FFFC", {{"abc", A(1)}},
         [&](auto &s) { s.insert(AttributedString(QStringLiteral("x") + object, B(1)), 1); }, true},
        {"delete the U+FFFC", {{"ab", A(1)}, {"\xEF\xBF\xBC", B(1)}, {"cd", A(1)}},
         [](auto &s) { s.deleteCharacters(Range(2, 1)); }, false},
        {"delete around it", {{"ab", A(1)}, {"\xEF\xBF\xBC", B(1)}, {"cd", A(1)}},
         [](auto &s) { s.deleteCharacters(Range(0, 2)); }, true},
        {"replace it", {{"ab\xEF\xBF\xBC", A(1)}, {"cd", A(2)}},
         [](auto &s) { s.replaceCharacters(Range(1, 2), QStringLiteral("zz")); }, false},
        {"replace the whole text", {{"ab", A(1)}, {"cd", A(2)}},
         [&](auto &s) { s.setAttributedString(AttributedString(object, A(3))); }, true},
        {"append U+FFFC", {{"ab", A(1)}}, [&](auto &s) { s.append(object); }, true},
        {"append it with attributes", {{"ab", A(1)}, {"c", A(2)}},
         [&](auto &s) { s.append(object, B(2)); }, true},
        {"append a text", {{"ab", A(1)}}, [&](auto &s) { s.append(AttributedString(object, A(1))); }, true},
        {"written in place", {{"ab", A(1)}, {"cd", A(2)}},
         [&](auto &s) { s.appendWritten([&](QString &out) { out += object; }, [] { return B(1); }); }, true},
        {"an empty text appended to", {},
         [&](auto &s) { s.append(QStringLiteral("x") + object, A(1)); }, true},
        {"attributes set over a range", {{"abcdef", A(1)}},
         [](auto &s) { s.setAttributes(B(1), Range(1, 3)); }, false},
        {"attribute added over runs", {{"ab", A(1)}, {"cd", A(2)}, {"ef", A(1)}},
         [](auto &s) { s.addAttribute(QStringLiteral("B"), 5, Range(1, 4)); }, false},
        {"attribute removed, runs merge", {{"ab", A(1)}, {"cd", AB(1, 2)}, {"ef", A(1)}},
         [](auto &s) { s.removeAttribute(QStringLiteral("B"), Range(0, 6)); }, false},
        {"attributes set over everything", {{"ab", A(1)}, {"c\xEF\xBF\xBC", A(2)}, {"ef", A(3)}},
         [](auto &s) { s.setAttributes(A(9), Range(0, 6)); }, true},
        {"substring without it", {{"ab", A(1)}, {"\xEF\xBF\xBC", B(1)}, {"cd", A(2)}},
         [](auto &s) { s = MutableAttributedString(s.attributedSubstring(Range(3, 2))); }, false},
        {"substring with it", {{"ab", A(1)}, {"\xEF\xBF\xBC", B(1)}, {"cd", A(2)}},
         [](auto &s) { s = MutableAttributedString(s.attributedSubstring(Range(1, 3))); }, true},
    };
    for (const Case &c : cases) {
        MutableAttributedString s = make(c.start);
        // Asked before the edit on purpose: unless s has answers to keep, nothing could go stale
        // and the checks after the edit would show little.
        askEverything(s);
        // An empty text asked first must not pass on what it found.
        askEverything(AttributedString());
        // Copied after the asking, so that answers already found are in play when s is edited and
        // this copy is not.
        const AttributedString before = s;
        // Built apart from s and before the edit, so it records the old content independently.
        const AttributedString freshBefore = freshCopy(before);
        c.edit(s);
        // The expected answer comes from the table, so this check does not depend on a second text
        // being right.
        EXPECT_EQ(s.containsAttachmentCharacter(), c.holdsAttachment) << c.name;
        expectAnswersAsFresh(s, c.name);
        // The copy made before the edit answers as it did.
        EXPECT_EQ(before, freshBefore) << c.name;
        expectAnswersAsFresh(before, c.name);
        // A copy made after it and edited again.
        MutableAttributedString again = s;
        // The copy is asked as well, so its two edits also meet a text that has kept answers.
        askEverything(again);
        // Puts U+FFFC at the front, so again must report it in each case, even where the edit of
        // the case had removed it.
        again.replaceCharacters(Range(0, 0), object);
        again.addAttribute(QStringLiteral("A"), 7, Range(0, 2));
        expectAnswersAsFresh(again, c.name);
        EXPECT_TRUE(again.containsAttachmentCharacter()) << c.name;
        // Checked a second time, now that a copy of s has been edited.
        expectAnswersAsFresh(s, c.name);
    }
}

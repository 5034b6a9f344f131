// The search over a source (terms, whole words, case, numbering, order,
// ranks, the stop at 9,999 hits) and what the list shows of it: snippets,
// the relevance bar and the tints of selected items' rows.

#include "SearchTestSupport.h"

#include "document/PFSearchResults.h"

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

namespace {

using Options = PFSearchEngine::Options;

// A hit reduced to its start in the item's text and its number among the term's occurrences there.
// Comparing both catches a hit that is in the right place but wrongly numbered.
struct Hit
{
    qsizetype location;
    unsigned instance;
    bool operator==(const Hit &) const = default;
};

// Keeps the order of the group's results, so comparing the returned vector with an expected one
// checks the order of the hits as well as the hits themselves.
std::vector<Hit> hitsOf(const PFSearchResultGroup &group)
{
    std::vector<Hit> hits;
    for (const auto &result : group.results())
        hits.push_back({result->termRange().location, result->instance()});
    return hits;
}

// Splits the field with the same asPhrase that goes on to the search, so the terms and the options
// can't disagree. Tests that need terms a field can't give call the engine directly.
PFSearchEngine::Outcome searchFor(const MemorySearchSource &source, const QString &field, Options options = {})
{
    return PFSearchEngine::search(source, PFSearchEngine::termsForFieldText(field, options.asPhrase), options);
}

} // namespace

// Without asPhrase the field is trimmed and then split at each single space, which is why outer
// spaces leave no empty terms but a doubled inner one does. A field of nothing but white space
// gives no terms in either mode.
TEST(PFSearchEngine, TermsOfTheField)
{
    struct Row
    {
        const char *field;
        bool asPhrase;
        QStringList terms;
    };
    const Row rows[] = {
        {"new york", false, {"new", "york"}},
        // Two spaces make an empty term between.
        {"new  york", false, {"new", "", "york"}},
        {"  new york  ", false, {"new", "york"}},
        // A phrase is the text as typed, a trailing space included.
        {"new york ", true, {"new york "}},
        {"   ", true, {}},
        {"   ", false, {}},
        {"\n\t", true, {}},
        {"", false, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.field);
        EXPECT_EQ(PFSearchEngine::termsForFieldText(QString::fromUtf8(row.field), row.asPhrase), row.terms);
    }
}

// A digit, punctuation, an underscore or either end of the text bounds a word; an ASCII letter on
// either side rejects the hit. Numbers are given before that check: in "concat cat" the occurrence
// at 3 uses up number 0, so the kept one at 7 has number 1.
TEST(PFSearchEngine, WholeWordsAreBoundedByAnythingButASCIILetters)
{
    struct Row
    {
        const char *text;
        std::vector<Hit> hits;
    };
    const Row rows[] = {
        {"cat.", {{0, 0}}},
        {"cat1", {{0, 0}}},
        {"(cat)", {{1, 0}}},
        {"cats", {}},
        {"concat", {}},
        // The occurrence inside "concat" is number 0, rejected; number 1 is kept.
        {"concat cat", {{7, 1}}},
        {"cat", {{0, 0}}},
        {"a cat", {{2, 0}}},
        // One more character at the end, a letter: rejected.
        {"a catx", {}},
        {"_cat_", {{1, 0}}},
        // Letters outside ASCII are boundaries.
        {"écatü", {{1, 0}}},
    };
    Options options;
    options.wholeWordsOnly = true;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        // Locations count QString's UTF-16 units, not the bytes of the literal: in "écatü" the hit
        // is at 1 although é takes two bytes in UTF-8.
        MemorySearchSource source({QString::fromUtf8(row.text)});
        const auto outcome = searchFor(source, QStringLiteral("cat"), options);
        // An item whose occurrences were all rejected gets no group at all, so there is no empty
        // group to look into here.
        if (row.hits.empty()) {
            EXPECT_TRUE(outcome.groups.empty());
        } else {
            ASSERT_EQ(outcome.groups.size(), 1u);
            EXPECT_EQ(hitsOf(*outcome.groups[0]), row.hits);
        }
    }
}

TEST(PFSearchEngine, CaseInsensitiveHitsKeepTheirSpellingAndNumbers)
{
    MemorySearchSource source({QStringLiteral("apple APPLE")});
    // The options are left at their defaults, under which case is ignored; the exact search
    // further down has to turn that off.
    auto outcome = searchFor(source, QStringLiteral("Apple"));
    ASSERT_EQ(outcome.groups.size(), 1u);
    const auto &hits = outcome.groups[0]->results();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0]->term(), QStringLiteral("apple"));
    EXPECT_EQ(hits[1]->term(), QStringLiteral("APPLE"));
    EXPECT_EQ(hits[0]->instance(), 0u);
    EXPECT_EQ(hits[1]->instance(), 1u);
    EXPECT_EQ(hits[0]->parent(), outcome.groups[0].get());
    // The identifier is the address of the item's text object, which ties a hit to its item even
    // when two items hold equal text.
    EXPECT_EQ(hits[0]->identifier(), source.items[0].text.get());

    Options exact;
    exact.caseInsensitive = false;
    EXPECT_TRUE(searchFor(source, QStringLiteral("Apple"), exact).groups.empty());
    outcome = searchFor(source, QStringLiteral("APPLE"), exact);
    ASSERT_EQ(outcome.groups.size(), 1u);
    // The lower-case word is no occurrence for an exact search and uses up no number, so the hit
    // at 6 is number 0. A hit rejected by the whole-word rule would have used one up.
    EXPECT_EQ(hitsOf(*outcome.groups[0]), (std::vector<Hit>{{6, 0}}));
}

TEST(PFSearchEngine, OccurrencesDoNotOverlapAndTermsMergeByPosition)
{
    MemorySearchSource source({QStringLiteral("aaaa"), QStringLiteral("ab b ab")});
    Options words;
    words.asPhrase = false;
    auto outcome = searchFor(source, QStringLiteral("aa"), words);
    ASSERT_EQ(outcome.groups.size(), 1u);
    // The search goes on after the end of a hit, not one character further: "aa" in "aaaa" is
    // found at 0 and 2, never at 1.
    EXPECT_EQ(hitsOf(*outcome.groups[0]), (std::vector<Hit>{{0, 0}, {2, 1}}));

    // The last term is searched first; at one position its hit stays first.
    outcome = searchFor(source, QStringLiteral("ab a"), words);
    ASSERT_EQ(outcome.groups.size(), 2u);
    const auto &hits = outcome.groups[1]->results();
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0]->term(), QStringLiteral("a"));
    EXPECT_EQ(hits[1]->term(), QStringLiteral("ab"));
    EXPECT_EQ(hits[2]->termRange().location, 5);
    EXPECT_EQ(hits[2]->term(), QStringLiteral("a"));
    // "aaaa" gives four hits for "a" and none for "ab"; "ab b ab" gives one for each term at 0 and
    // at 5. That makes 4 + 4 = 8 over both items.
    EXPECT_EQ(outcome.totalHits, 8);
}

// A term present in an item adds 0.7 / T to its rank, however often it occurs, and each hit adds
// 0.3 / (T × M). When some item holds every term, all ranks are divided by the best one, so that
// one reaches 1.
TEST(PFSearchEngine, RanksFavourItemsHoldingEveryTerm)
{
    MemorySearchSource source({QStringLiteral("new here, new york"), QStringLiteral("only new"),
                               QStringLiteral("york and york")});
    Options words;
    words.asPhrase = false;
    auto outcome = searchFor(source, QStringLiteral("new york"), words);
    ASSERT_EQ(outcome.groups.size(), 3u);
    EXPECT_TRUE(outcome.someItemHoldsEveryTerm);
    // T = 2, M = 3: the first item 0.35 + 2 × 0.05 + 0.35 + 0.05 = 0.85, the
    // best, scaled to a full bar; the others by the same factor.
    EXPECT_FLOAT_EQ(outcome.groups[0]->rankFraction(), 1.0f);
    // One term with one hit: 0.35 + 0.05 = 0.40.
    EXPECT_NEAR(outcome.groups[1]->rankFraction(), 0.40 / 0.85, 1e-6);
    // One term with two hits: 0.35 + 2 × 0.05 = 0.45, so the repeated word puts this item ahead of
    // the second.
    EXPECT_NEAR(outcome.groups[2]->rankFraction(), 0.45 / 0.85, 1e-6);

    // Two spaces: three terms, the middle one never found, so no item holds
    // them all and even the best bar stays partial.
    outcome = searchFor(source, QStringLiteral("new  york"), words);
    ASSERT_EQ(outcome.groups.size(), 3u);
    EXPECT_FALSE(outcome.someItemHoldsEveryTerm);
    // T is 3 here. Two terms are found with three hits between them, giving about 0.467 + 0.1 =
    // 0.567, and nothing is scaled up.
    EXPECT_NEAR(outcome.groups[0]->rankFraction(), 2 * 0.7 / 3 + 3 * 0.3 / 9, 1e-6);
    for (const auto &group : outcome.groups) {
        EXPECT_GT(group->rankFraction(), 0.0f);
        EXPECT_LT(group->rankFraction(), 1.0f);
    }
}

// The limit is checked between items, never inside one. The first item's 6,000 hits are below it,
// so the second is searched to its end; at 12,000 the search stops and the last two items get no
// group.
TEST(PFSearchEngine, StopsAfterTheItemThatPassed9999Hits)
{
    const QString many = QStringLiteral("x ").repeated(6000);
    MemorySearchSource source({many, many, many, many});
    const auto outcome = searchFor(source, QStringLiteral("x"));
    ASSERT_EQ(outcome.groups.size(), 2u);
    EXPECT_EQ(outcome.totalHits, 12000);
    EXPECT_EQ(outcome.groups[1]->results().size(), 6000u);
}

TEST(PFSearchEngine, FirstHitAfterTheSelection)
{
    MemorySearchSource source({QStringLiteral("cat cat"), QStringLiteral("cat cat cat")});
    // The second item has hits at 0, 4 and 8. The one at 4 starts before the selection at 5, so
    // the next is the one at 8.
    source.items[1].selectionLocation = 5;
    auto outcome = searchFor(source, QStringLiteral("cat"));
    ASSERT_NE(outcome.firstResultAfterSelection, nullptr);
    EXPECT_EQ(outcome.firstResultAfterSelection->identifier(), source.items[1].text.get());
    EXPECT_EQ(outcome.firstResultAfterSelection->termRange().location, 8);

    // A selection past every hit of its item finds none there.
    source.items[1].selectionLocation = 9;
    outcome = searchFor(source, QStringLiteral("cat"));
    // The search for a next hit doesn't wrap round: the earlier hits of this item and those of the
    // item before it aren't offered instead.
    EXPECT_EQ(outcome.firstResultAfterSelection, nullptr);
}

TEST(PFSearchEngine, NothingToSearch)
{
    MemorySearchSource empty;
    EXPECT_TRUE(searchFor(empty, QStringLiteral("x")).groups.empty());
    MemorySearchSource source({QStringLiteral("x")});
    EXPECT_TRUE(PFSearchEngine::search(source, {}, {}).groups.empty());
    // The source does hold text, so the empty result comes from the term: an empty one matches
    // nothing rather than matching at every position.
    EXPECT_TRUE(PFSearchEngine::search(source, {QString()}, {}).groups.empty());
}

// The text before a hit is limited to width ÷ (3 × term length) characters, at most 15, and is cut
// short at a line break or a tab. What follows the hit has a limit of its own that doesn't depend
// on the width.
TEST(PFSearchResult, Snippets)
{
    // 26 letters and 10 digits make 36 characters, so a term appended to the filler starts at 36,
    // the location used in the ranges below.
    const QString filler = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    struct Row
    {
        const char *name;
        QString text;
        kit::Range range;
        qreal width;
        QString before;
        QString after;
    };
    const QString longTerm = QStringLiteral("T").repeated(25);
    const Row rows[] = {
        // 300 ÷ (3 × 5) = 20, at most 15 characters.
        {"five", filler + QStringLiteral("HELLO") + QStringLiteral("!"), {36, 5}, 300, filler.right(15),
         QStringLiteral("!")},
        // 300 ÷ (3 × 25) = 4.
        {"twenty-five", filler + longTerm, {36, 25}, 300, filler.right(4), QString()},
        {"at the start", QStringLiteral("HELLO world"), {0, 5}, 300, QString(), QStringLiteral(" world")},
        {"at a line start", QStringLiteral("first line\nHELLO"), {11, 5}, 300, QString(), QString()},
        {"after a tab", QStringLiteral("ab\tcdHELLO"), {5, 5}, 300, QStringLiteral("cd"), QString()},
        {"no width yet", filler + QStringLiteral("HELLO"), {36, 5}, 0, QString(), QString()},
        // After the hit: 100 characters, line breaks included.
        {"long tail", QStringLiteral("HELLO") + QStringLiteral("a\nb").repeated(50), {0, 5}, 300, QString(),
         QStringLiteral("a\nb").repeated(50).left(100)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PFSearchResult hit(row.text, row.range, 0);
        const PFSearchSnippet &snippet = hit.contextForWidth(row.width);
        // termStart counts from the start of the snippet, not of the item's text. The three checks
        // together cover the whole snippet without a gap.
        EXPECT_EQ(snippet.text.left(snippet.termStart), row.before);
        EXPECT_EQ(snippet.text.mid(snippet.termStart, snippet.termLength), hit.term());
        EXPECT_EQ(snippet.text.mid(snippet.termStart + snippet.termLength), row.after);
    }

    PFSearchResult hit(filler + QStringLiteral("HELLO"), {36, 5}, 0);
    const PFSearchSnippet *first = &hit.contextForWidth(300);
    // The same address shows that the snippet is kept while the width stays the same. Another
    // width makes it anew: 30 ÷ (3 × 5) = 2 characters before the term.
    EXPECT_EQ(&hit.contextForWidth(300), first);
    EXPECT_EQ(hit.contextForWidth(30).termStart, 2);
    // A range past the text has no term and an empty snippet.
    PFSearchResult stale(QStringLiteral("abc"), {2, 5}, 0);
    // The range would end at 7 in a text of 3 characters. The term is null as a whole rather than
    // the one character that is still there.
    EXPECT_TRUE(stale.term().isNull());
    EXPECT_TRUE(stale.contextForWidth(300).text.isEmpty());
}

// At 0.5 a bar 60 wide is filled up to x = 30, so the pixel at 5 lies in the filled part and the
// one at 45 in the track. The track's alpha of 51 is a fifth of 255.
TEST(PFRelevanceBar, FillsItsFractionOverAFaintTrack)
{
    const QImage &tile = PFRelevanceBar::pattern();
    ASSERT_FALSE(tile.isNull());
    const QImage bar = PFRelevanceBar::relevanceBarForSize(QSize(60, 12), 0.5f);
    ASSERT_EQ(bar.size(), QSize(60, 12));
    // The filled part is the opaque pattern, the rest the grey track.
    EXPECT_EQ(qAlpha(bar.pixel(5, 6)), 255);
    EXPECT_NEAR(qAlpha(bar.pixel(45, 6)), 51, 2);
    EXPECT_NEAR(qAlpha(PFRelevanceBar::relevanceBarForSize(QSize(60, 12), 0.0f).pixel(5, 6)), 51, 2);
    EXPECT_EQ(qAlpha(PFRelevanceBar::relevanceBarForSize(QSize(60, 12), 1.0f).pixel(59, 6)), 255);
    EXPECT_TRUE(PFRelevanceBar::relevanceBarForSize(QSize(), 1.0f).isNull());
}

TEST(PFSearchResultsModel, TintsRowsOfSelectedItems)
{
    MemorySearchSource source({QStringLiteral("cat"), QStringLiteral("cat")});
    auto outcome = searchFor(source, QStringLiteral("cat"));
    // Both items have the same text, so only this flag can account for a difference between their
    // rows.
    outcome.groups[1]->setSourceSelected(true);
    outcome.groups[1]->setSourceName(kit::AttributedString(QStringLiteral("item 1")));
    PFSearchResultsModel model;
    model.setHighlightColor(QColor(0, 0, 200));
    // The model takes over the groups here; from now on they are reached through its indexes and
    // no longer through the outcome.
    model.setGroups(std::move(outcome.groups));

    const QModelIndex plain = model.index(0, 0);
    const QModelIndex group = model.index(1, 0);
    const QModelIndex hit = model.index(0, 0, group);
    // An invalid colour means no tint, for the row of an unselected item as well as for the hits
    // below it.
    EXPECT_FALSE(model.backgroundColorForIndex(plain).isValid());
    EXPECT_FALSE(model.backgroundColorForIndex(model.index(0, 0, plain)).isValid());
    // 0.65 and 0.85 of the way towards white.
    EXPECT_EQ(model.backgroundColorForIndex(group).rgb(), QColor(166, 166, 236).rgb());
    // Each channel moves separately: 0 + 0.85 × 255 = 216.75 gives 217, and 200 + 0.85 × 55 =
    // 246.75 gives 247. Hits are thus paler than their group's row.
    EXPECT_EQ(model.backgroundColorForIndex(hit).rgb(), QColor(217, 217, 247).rgb());
    // A new highlight colour makes them again.
    model.setHighlightColor(QColor(200, 0, 0));
    EXPECT_EQ(model.backgroundColorForIndex(group).rgb(), QColor(236, 166, 166).rgb());

    // Only hits can be selected; groups have them as children.
    EXPECT_FALSE(model.flags(group) & Qt::ItemIsSelectable);
    EXPECT_TRUE(model.flags(hit) & Qt::ItemIsSelectable);
    EXPECT_EQ(model.rowCount(group), 1);
    // The tree ends at the hits, which have no children of their own.
    EXPECT_EQ(model.rowCount(hit), 0);
    EXPECT_EQ(model.parent(hit), group);
    EXPECT_EQ(model.data(group, Qt::DisplayRole).toString(), QStringLiteral("item 1"));
}

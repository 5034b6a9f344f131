// Feeds arbitrary text and search fields to the find panel's search. The
// first byte holds the options (bit 0 ignore case, bit 1 whole words, bit 2
// as a phrase, bit 3 the texts as UTF-16); the rest is the field, a NUL, then
// the items' texts separated by 0x01. Every hit must lie inside its item's
// text and spell one of the terms, occurrence numbers rise with position per
// term, ranks lie in [0, 1], the stop after 9,999 hits holds, and snippets
// hold their hit.

#include "document/PFSearchResults.h"

#include <QApplication>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

// Turns one input into an in-memory set of items, runs the search over it and checks every hit
// against the same texts. The source hands out its own strings as identifiers, so a check can go
// from a group's identifier back to the text that was searched. An input flows from the option
// byte through decode into the field and the items, then through termsForFieldText and search, and
// ends in nested loops over groups and hits. The first broken rule ends the process through fail.
class FuzzSource : public PFSearchSource
{
public:
    QList<std::shared_ptr<QString>> texts;
    unsigned selection = NotFound_k;

    int numberOfSearchableItems() const override { return int(texts.size()); }
    PFSearchItemIdentifier identifierOfSearchableItemAtIndex(int index) const override
    {
        // The identifier points at the stored string itself, so two items with equal texts still
        // differ by address. An index outside the list gives a null identifier.
        return index >= 0 && index < texts.size() ? PFSearchItemIdentifier(texts.at(index)) : nullptr;
    }
    kit::AttributedString nameOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &) const override
    {
        return {};
    }
    QString plainTextOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier) const override
    {
        // The cast holds because the identifiers handed out above point at a QString; null reads
        // as empty text.
        return identifier ? *static_cast<const QString *>(identifier.get()) : QString();
    }
    unsigned currentSelectionLocationForIdentifier(const PFSearchItemIdentifier &) const override
    {
        return selection;
    }
    bool selectednessOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &) const override { return false; }
    void revealWithinSearchableItemWithIdentifier(const PFSearchItemIdentifier &, const QString &, int, bool) override
    {
    }
};

QString decode(const QByteArray &bytes, bool utf16)
{
    if (!utf16)
        return QString::fromUtf8(bytes);
    // Halving drops an odd last byte: 5 bytes give 2 code units. The units are taken as they
    // stand, so unpaired surrogates reach the search.
    return QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "search_terms: %s\n", what);
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    const QByteArray rest = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // The cut is made on bytes, before decoding, in both modes. With UTF-16 on, the bytes 61 00 62
    // 00 give a one-byte field, which decodes to nothing, and one item "b".
    const qsizetype nul = rest.indexOf('\0');
    const bool utf16 = flags & 8;
    const QString field = decode(nul < 0 ? rest : rest.left(nul), utf16);
    FuzzSource source;
    // Without a NUL there are no items; with a NUL as the last byte, split still gives one piece,
    // so there is one empty item.
    if (nul >= 0)
        for (const QByteArray &piece : rest.mid(nul + 1).split('\x01'))
            source.texts.append(std::make_shared<QString>(decode(piece, utf16)));
    // The high four bits give a location from 0 to 15, the same for every item. Flags of 0x35 mean
    // location 3, ignore case and phrase.
    source.selection = flags >> 4;

    PFSearchEngine::Options options;
    options.caseInsensitive = flags & 1;
    options.wholeWordsOnly = flags & 2;
    options.asPhrase = flags & 4;
    const QStringList terms = PFSearchEngine::termsForFieldText(field, options.asPhrase);
    const PFSearchEngine::Outcome outcome = PFSearchEngine::search(source, terms, options);
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;

    // Runs on across groups. With a limit of 9,999, a group may start at 9,998 and end at 10,003,
    // but then it must be the last.
    int total = 0;
    for (size_t g = 0; g < outcome.groups.size(); ++g) {
        const PFSearchResultGroup &group = *outcome.groups[g];
        // Negating the inside test makes a NaN rank fail too.
        if (!(group.rankFraction() >= 0.0f && group.rankFraction() <= 1.0f))
            fail("rank outside [0, 1]");
        if (group.results().empty())
            fail("a group without hits");
        const QString text = source.plainTextOfSearchableItemWithIdentifier(group.identifier());
        qsizetype lastPosition = -1;
        QHash<QString, qint64> lastInstance;
        for (const auto &hit : group.results()) {
            ++total;
            const kit::Range range = hit->termRange();
            if (range.location < 0 || range.length <= 0 || range.end() > text.size())
                fail("a hit outside its text");
            if (hit->parent() != &group || hit->identifier() != group.identifier().get())
                fail("a hit names another group");
            // Equal positions pass, since two terms such as "a" and "ab" can start at the same
            // place.
            if (range.location < lastPosition)
                fail("hits out of position order");
            lastPosition = range.location;
            const QString spelled = hit->term();
            // Takes the first match, so with case ignored the terms "Foo" and "foo" both lead to
            // the entry for "Foo" in lastInstance.
            const auto term = std::find_if(terms.begin(), terms.end(), [&](const QString &t) {
                return t.size() == spelled.size() && t.compare(spelled, cs) == 0;
            });
            if (term == terms.end())
                fail("a hit that spells no term");
            if (options.wholeWordsOnly && !PFSearchEngine::isWholeWord(text, range))
                fail("a hit inside a word");
            // Numbers rise per term (terms spelled alike share them).
            const qint64 previous = lastInstance.value(*term, -1);
            // The default of -1 lets a first number of 0 pass. Only a drop fails; a repeat is
            // accepted because of the shared entries.
            if (qint64(hit->instance()) < previous)
                fail("occurrence numbers do not rise");
            lastInstance.insert(*term, hit->instance());
            // Even at width 0 the snippet must keep the whole hit.
            for (qreal width : {0.0, 17.0, 300.0}) {
                const PFSearchSnippet &snippet = hit->contextForWidth(width);
                if (snippet.text.mid(snippet.termStart, snippet.termLength) != spelled)
                    fail("a snippet without its hit");
                // The limits count the context on each side, without the hit's own length.
                if (snippet.termStart > PFSearchResult::MaxContextBefore_k
                    || snippet.text.size() - snippet.termStart - snippet.termLength > PFSearchResult::MaxContextAfter_k)
                    fail("a snippet too long");
            }
        }
        // Every group but the last was searched before the stop.
        if (g + 1 < outcome.groups.size() && total > PFSearchEngine::MaxHits_k)
            fail("searched on past 9,999 hits");
    }
    if (total != outcome.totalHits)
        fail("the total is not the hits' count");
    if (outcome.firstResultAfterSelection && outcome.firstResultAfterSelection->parent() == nullptr)
        fail("the first hit after the selection has no group");
    return 0;
}

/*
 * Finds the words a text uses most, passing over the everyday words of the user's language. The
 * localised lists are split on first use and kept in function-local statics that later calls
 * share. Counting trims and lower-cases each word range, drops short and common words, then ranks
 * the tallies.
 */
#include "util/CommonWords.h"

#include "kit/strings/LocalizedStrings.h"
#include "util/MarlquistStringExtensions.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace CommonWords {

namespace {

// The pieces of a localised list; a key the table lacks counts as an empty
// list, and empty pieces (doubled spaces) are no words.
QStringList localizedList(const QString &key)
{
    const QString text = kit::localizedString(key);
    if (text == key)
        return {};
    QStringList pieces = text.split(u' ', Qt::SkipEmptyParts);
    return pieces;
}

const QSet<QString> &commonWordSet()
{
    static const QSet<QString> set = [] {
        const QStringList words = localizedList(QStringLiteral("CommonWords"));
        return QSet<QString>(words.cbegin(), words.cend());
    }();
    return set;
}

bool isStripped(QChar c)
{
    return c.unicode() <= 0x40;
}

} // namespace

bool isCommonWord(const QString &word)
{
    return commonWordSet().contains(word);
}

QStringList commonWordSuffixes()
{
    static const QStringList suffixes = localizedList(QStringLiteral("CommonWordSuffixes"));
    return suffixes;
}

std::optional<QMap<QString, quint32>> mostCommonWordCounts(const QString &text, qint32 limit)
{
    const QList<MarlquistStringExtensions::WordRange> ranges = MarlquistStringExtensions::createWordRanges(text);
    if (ranges.isEmpty())
        return std::nullopt;

    QHash<QString, quint32> counts;
    for (qsizetype r = ranges.size() - 1; r >= 0; --r) {
        qsizetype start = ranges[r].location;
        qsizetype length = ranges[r].length;
        // At least one character is always left, so the indexing stays inside the range. A range
        // "(Cats)," loses "(", then "," and ")", and counts as "cats".
        while (length > 1 && isStripped(text[start])) {
            ++start;
            --length;
        }
        while (length > 1 && isStripped(text[start + length - 1]))
            --length;
        if (length < 3)
            continue;
        // isCommonWord matches case exactly, so "The" would slip past an entry "the" without the
        // lower-casing.
        const QString word = QStringView(text).sliced(start, length).toString().toLower();
        if (isCommonWord(word))
            continue;
        ++counts[word];
    }

    struct Entry
    {
        QString word;
        quint32 count;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        entries.push_back({it.key(), it.value()});
    // A negative limit becomes a huge unsigned number, -1 giving 4294967295, so every entry is
    // wanted; 0 gives an empty map, not nullopt.
    const std::size_t wanted = std::min<std::size_t>(entries.size(), std::size_t(quint32(limit)));
    // Without the tie-break the hash's iteration order would decide which of several equal counts
    // make the cut.
    const auto order = [](const Entry &a, const Entry &b) {
        return a.count != b.count ? a.count > b.count : a.word < b.word;
    };
    std::partial_sort(entries.begin(), entries.begin() + std::ptrdiff_t(wanted), entries.end(), order);

    // The map sorts by word, so the ranking decides which words get in, not their order.
    QMap<QString, quint32> result;
    for (std::size_t i = 0; i < wanted; ++i)
        result.insert(entries[i].word, entries[i].count);
    return result;
}

} // namespace CommonWords

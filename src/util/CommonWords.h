#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The common words of the user's language (localised string "CommonWords",
// words separated by single spaces) and the most frequent other words of a
// text. Both localised lists are read once per process.
namespace CommonWords {

// Whether the word is one of the common words (exact, case-sensitive).
bool isCommonWord(const QString &word);

// The localised word endings ("CommonWordSuffixes"), in list order.
QStringList commonWordSuffixes();

// At most `limit` (taken as unsigned) of the text's most frequent words,
// lower-cased, with their counts. A word is counted after characters up to
// U+0040 (controls, space, digits, ASCII punctuation before the capitals)
// are stripped from both its ends, if at least three characters remain and
// it is no common word. Of equal counts the alphabetically first word comes
// first. nullopt when the text has no word at all.
std::optional<QMap<QString, quint32>> mostCommonWordCounts(const QString &text, qint32 limit);

} // namespace CommonWords

#pragma once

#include "util/TextAnalysisThreads.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <functional>

class QObject;

// A text reduced to a compact summary for searching: its distinct words, each
// once, lower-cased, ordered by length (UTF-16 code units) and then
// alphabetically ignoring case, joined by single spaces, cut to a maximum
// length, within a time limit.
namespace ContentSummarization {

inline constexpr qint32 kNotFound = 2147483647;

// The text with the punctuation that separates words turned into spaces; every
// replacement has the length of what it replaces, so positions never move.
QString cleanedText(const QString &text);

// Where the text of [location, location + length) belongs in `sortedWords`
// (ordered as above), or kNotFound when a word equal to it ignoring case is
// already there.
qint32 FetchInsertIndexOf(QStringView text, qsizetype location, qsizetype length, const QStringList &sortedWords);

// The summary, on the calling thread. The time limit bounds the word loop
// only (tested before every word); when it runs out with words left, the rest
// of the cleaned text follows the words verbatim, so nothing is lost for
// searching. `stop` (when given) ends the loop like the time limit.
QString summarizedToNoLongerThan(const QString &text, quint32 maxLength, float maxSeconds,
                                 const TextAnalysisThreads::Clock &clock = {},
                                 const std::atomic<bool> *stop = nullptr);

// Computes the summary on a worker thread and hands it to `callback` on the
// main thread, while `target` exists.
void asyncSummarizedToNoLongerThan(const QString &text, quint32 maxLength, float maxSeconds, QObject *target,
                                   std::function<void(const QString &summary)> callback,
                                   TextAnalysisThreads::Clock clock = {});

} // namespace ContentSummarization

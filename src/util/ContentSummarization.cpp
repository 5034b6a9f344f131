/*
 * Condenses a text into its distinct words for searching. Separating punctuation is blanked first;
 * the words of the cleaned text then go into an ordered set until they run out, time is up or a
 * stop is asked for, and the set is joined and cut to length. The asynchronous variant runs the
 * same function through TextAnalysisThreads. FetchInsertIndexOf applies the same order to a plain
 * sorted list.
 */
#include "util/ContentSummarization.h"

#include "util/MarlquistStringExtensions.h"

#include <cmath>
#include <set>

namespace ContentSummarization {

QString cleanedText(const QString &text)
{
    QString cleaned = text;
    cleaned.replace(QStringLiteral(" '"), QStringLiteral("  "));
    cleaned.replace(QStringLiteral("' "), QStringLiteral("  "));
    cleaned.replace(u'"', u' ');
    // The loop also visits the literal's closing NUL; the test keeps U+0000 in the text from being
    // replaced.
    for (const char16_t c : u"()[]|/?!-;:")
        if (c)
            cleaned.replace(QChar(c), u' ');
    cleaned.replace(QStringLiteral(". "), QStringLiteral("  "));
    cleaned.replace(u',', u' ');
    // Runs after commas have become spaces, so the ending of "dog's, " is found too.
    cleaned.replace(QStringLiteral("'s "), QStringLiteral("   "));
    return cleaned;
}

// Binary search that remembers on which side of the last probed entry the word falls. For "dog" in
// "be", "cat", "house" it probes "cat" (after), then "house" (before), and answers 2. An empty
// list gives 0.
qint32 FetchInsertIndexOf(QStringView text, qsizetype location, qsizetype length, const QStringList &sortedWords)
{
    const QStringView word = text.sliced(location, length);
    qsizetype hi = sortedWords.size() - 1;
    if (hi < 0)
        return 0;
    qsizetype lo = 0;
    qsizetype mid = 0;
    bool before = false;
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        const QString &entry = sortedWords[mid];
        if (entry.size() > word.size()) {
            before = true;
        } else if (entry.size() < word.size()) {
            before = false;
        } else {
            const int order = word.compare(entry, Qt::CaseInsensitive);
            if (order == 0)
                return kNotFound;
            before = order < 0;
        }
        if (before)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return qint32(before ? mid : mid + 1);
}

namespace {
// The order of the summary's words; words equal ignoring case are one word.
struct WordOrder
{
    bool operator()(const QString &a, const QString &b) const
    {
        if (a.size() != b.size())
            return a.size() < b.size();
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    }
};
} // namespace

QString summarizedToNoLongerThan(const QString &text, quint32 maxLength, float maxSeconds,
                                 const TextAnalysisThreads::Clock &clock, const std::atomic<bool> *stop)
{
    const TextAnalysisThreads::Clock now = clock ? clock : TextAnalysisThreads::Clock(&TextAnalysisThreads::steadySeconds);
    // An infinite or NaN limit counts as zero, not as unlimited.
    const double deadline = now() + (std::isfinite(maxSeconds) ? double(maxSeconds) : 0.0);
    if (maxLength == 0)
        return QString();

    const QString cleaned = cleanedText(text);
    const QList<MarlquistStringExtensions::WordRange> ranges = MarlquistStringExtensions::createWordRanges(cleaned);

    // One ordered tree decides membership and place together, like a binary
    // search over a sorted list, without moving the list at every insertion.
    std::set<QString, WordOrder> words;
    // Declared outside the loop because its final value tells whether words were left over, and
    // where the first of them starts.
    qsizetype next = 0;
    for (; next < ranges.size(); ++next) {
        // Reaching the deadline exactly ends the loop, so a limit of zero gathers no words.
        if (!(now() < deadline) || (stop && stop->load(std::memory_order_relaxed)))
            break;
        const MarlquistStringExtensions::WordRange &range = ranges[next];
        QString word = QStringView(cleaned).sliced(range.location, range.length).toString();
        // The set's order ignores case, so a word is looked up as written and lower-cased only
        // when new.
        if (words.find(word) != words.end())
            continue;
        words.insert(word.toLower());
    }

    QString summary;
    qsizetype total = 0;
    for (const QString &word : words)
        total += word.size() + 1;
    summary.reserve(std::min<qsizetype>(total, qsizetype(maxLength)) + 1);
    for (const QString &word : words) {
        if (!summary.isEmpty())
            summary += u' ';
        summary += word;
        if (summary.size() > qsizetype(maxLength))
            break;
    }
    if (next < ranges.size() && summary.size() <= qsizetype(maxLength))
        summary += QStringView(cleaned).sliced(ranges[next].location);

    if (summary.size() > qsizetype(maxLength)) {
        qsizetype keep = qsizetype(maxLength);
        // A cut between the halves of a surrogate pair would leave half a character.
        if (keep > 0 && summary[keep - 1].isHighSurrogate())
            --keep;
        summary.truncate(keep);
    }
    return summary;
}

void asyncSummarizedToNoLongerThan(const QString &text, quint32 maxLength, float maxSeconds, QObject *target,
                                   std::function<void(const QString &summary)> callback,
                                   TextAnalysisThreads::Clock clock)
{
    // The work holds its own copies of the text, limits and clock, so it outlives the caller's
    // variables. Its stop flag is passed on to the word loop.
    TextAnalysisThreads::start(
        target,
        [text, maxLength, maxSeconds, clock = std::move(clock)](const std::atomic<bool> &stop) {
            return QVariant(summarizedToNoLongerThan(text, maxLength, maxSeconds, clock, &stop));
        },
        [callback = std::move(callback)](const QVariant &result) {
            // Calling an empty std::function would throw, so a missing callback is skipped.
            if (callback)
                callback(result.toString());
        });
}

} // namespace ContentSummarization

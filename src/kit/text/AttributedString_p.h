#pragma once

// The run storage behind AttributedString, shared by its implementation files.

#include "kit/core/InlineVector.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/AttributedString.h"
#include "kit/text/ParagraphStyle.h"

#include <QSharedData>

#include <algorithm>
#include <atomic>
#include <vector>

namespace kit {

// A mutable paragraph style put into text is stored as the immutable kind,
// so that readers find the type they ask for and later changes to the
// caller's style do not reach the text.
inline QVariant storedValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<MutableParagraphStyle>())
        return QVariant::fromValue(ParagraphStyle(value.value<MutableParagraphStyle>()));
    return value;
}

inline QVariantMap storedAttributes(const QVariantMap &attributes)
{
    // Usually nothing to convert: keep sharing the caller's dictionary.
    const auto needsConversion = std::find_if(attributes.cbegin(), attributes.cend(), [](const QVariant &value) {
        return value.metaType() == QMetaType::fromType<MutableParagraphStyle>();
    });
    if (needsConversion == attributes.cend())
        return attributes;
    QVariantMap result = attributes;
    for (auto it = result.begin(); it != result.end(); ++it) {
        if (it.value().metaType() == QMetaType::fromType<MutableParagraphStyle>())
            it.value() = storedValue(it.value());
    }
    return result;
}

// Runs as one array of starts (strictly increasing, the first 0) with their
// dictionaries. A non-empty string has at least one run; an empty one has
// none. Neighbouring runs never have equal dictionaries.
class AttributedString::Data : public QSharedData
{
public:
    // One run: where it starts and its dictionary.
    struct StoredRun
    {
        qsizetype start;
        QVariantMap attributes;
        bool operator==(const StoredRun &) const = default;
    };

    Data() = default;
    // A copy (made when a shared text is changed) knows what the original
    // knows of its characters.
    Data(const Data &other)
        : QSharedData(other), string(other.string), runs(other.runs),
          attachmentCharacter_m(other.attachmentCharacter_m.load(std::memory_order_relaxed))
    {
    }
    Data &operator=(const Data &) = delete;

    QString string;
    // Most texts have one run: it stands in the block, with no block of the
    // heap of its own, next to the characters' header.
    InlineVector<StoredRun, 1> runs;

    // Every change of `string` is followed by a call to this: what is known
    // of the characters is found again when next asked.
    void charactersChanged() { attachmentCharacter_m.store(Unknown_k, std::memory_order_relaxed); }

    // Whether the string holds U+FFFC, searched for once.
    bool containsAttachmentCharacter() const
    {
        qint8 known = attachmentCharacter_m.load(std::memory_order_relaxed);
        if (known == Unknown_k) {
            known = string.contains(QChar(AttachmentCharacter)) ? 1 : 0;
            attachmentCharacter_m.store(known, std::memory_order_relaxed);
        }
        return known == 1;
    }

    qsizetype length() const { return string.size(); }
    qsizetype runCount() const { return qsizetype(runs.size()); }
    qsizetype start(qsizetype run) const { return runs[size_t(run)].start; }
    const QVariantMap &attributes(qsizetype run) const { return runs[size_t(run)].attributes; }
    QVariantMap &attributes(qsizetype run) { return runs[size_t(run)].attributes; }
    qsizetype runEnd(qsizetype run) const { return run + 1 < runCount() ? start(run + 1) : length(); }
    Range runRange(qsizetype run) const { return Range(start(run), runEnd(run) - start(run)); }

    // The run holding position `index` (0 <= index < length()).
    qsizetype runIndex(qsizetype index) const
    {
        const auto after = std::upper_bound(runs.begin(), runs.end(), index,
                                            [](qsizetype i, const StoredRun &run) { return i < run.start; });
        return qsizetype(after - runs.begin()) - 1;
    }

    // Appends a run starting at `from` (past the last run's start).
    void appendRun(qsizetype from, QVariantMap attributes)
    {
        runs.push_back(StoredRun{from, std::move(attributes)});
    }

    // The index of the run that starts at `position` (0 <= position <=
    // length()), splitting the run that holds it when needed; runCount() for
    // the end of the text.
    qsizetype splitAt(qsizetype position)
    {
        if (position >= length())
            return runCount();
        const qsizetype run = runIndex(position);
        if (start(run) == position)
            return run;
        QVariantMap attributes = runs[size_t(run)].attributes;
        runs.insert(runs.begin() + run + 1, StoredRun{position, std::move(attributes)});
        return run + 1;
    }

    // Merges equal neighbours among the runs first..last (both included, and
    // run first with the one before it).
    void coalesce(qsizetype first, qsizetype last)
    {
        first = std::max<qsizetype>(first, 1);
        last = std::min(last, runCount() - 1);
        if (first > last)
            return;
        qsizetype kept = first - 1;
        for (qsizetype run = first; run <= last; ++run) {
            if (attributes(run) == attributes(kept))
                continue;
            ++kept;
            if (kept != run)
                runs[size_t(kept)] = std::move(runs[size_t(run)]);
        }
        if (kept < last)
            runs.erase(runs.begin() + kept + 1, runs.begin() + last + 1);
    }

    void shiftStarts(qsizetype fromRun, qsizetype delta)
    {
        for (qsizetype run = fromRun; run < runCount(); ++run)
            runs[size_t(run)].start += delta;
    }

private:
    static constexpr qint8 Unknown_k = -1;
    // Texts are read from several threads at once (copies share this
    // block): the kept answer is atomic, a fact that any reader may find and
    // store again.
    mutable std::atomic<qint8> attachmentCharacter_m{Unknown_k};
};

inline const AttributedString::Data &runStorage(const AttributedString &text)
{
    return *text.d;
}

} // namespace kit

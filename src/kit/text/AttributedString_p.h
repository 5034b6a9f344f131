#pragma once

// The run storage behind AttributedString, shared by its implementation files.

#include "kit/text/AttributedString.h"
#include "kit/text/ParagraphStyle.h"

#include <QSharedData>

#include <algorithm>
#include <vector>

namespace kit {

// Runs as two parallel arrays: `starts` (strictly increasing, starts[0] == 0)
// and their dictionaries. A non-empty string has at least one run; an empty
// one has none. Neighbouring runs never have equal dictionaries.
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

class AttributedString::Data : public QSharedData
{
public:
    QString string;
    std::vector<qsizetype> starts;
    std::vector<QVariantMap> attributes;

    qsizetype length() const { return string.size(); }
    qsizetype runCount() const { return qsizetype(starts.size()); }
    qsizetype runEnd(qsizetype run) const { return run + 1 < runCount() ? starts[run + 1] : length(); }
    Range runRange(qsizetype run) const { return Range(starts[run], runEnd(run) - starts[run]); }

    // The run holding position `index` (0 <= index < length()).
    qsizetype runIndex(qsizetype index) const
    {
        return qsizetype(std::upper_bound(starts.begin(), starts.end(), index) - starts.begin()) - 1;
    }

    // The index of the run that starts at `position` (0 <= position <=
    // length()), splitting the run that holds it when needed; runCount() for
    // the end of the text.
    qsizetype splitAt(qsizetype position)
    {
        if (position >= length())
            return runCount();
        const qsizetype run = runIndex(position);
        if (starts[run] == position)
            return run;
        starts.insert(starts.begin() + run + 1, position);
        attributes.insert(attributes.begin() + run + 1, attributes[run]);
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
            if (attributes[run] == attributes[kept])
                continue;
            ++kept;
            if (kept != run) {
                starts[kept] = starts[run];
                attributes[kept] = std::move(attributes[run]);
            }
        }
        if (kept < last) {
            starts.erase(starts.begin() + kept + 1, starts.begin() + last + 1);
            attributes.erase(attributes.begin() + kept + 1, attributes.begin() + last + 1);
        }
    }

    void shiftStarts(qsizetype fromRun, qsizetype delta)
    {
        for (qsizetype run = fromRun; run < runCount(); ++run)
            starts[run] += delta;
    }
};

inline const AttributedString::Data &runStorage(const AttributedString &text)
{
    return *text.d;
}

} // namespace kit

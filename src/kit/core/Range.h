#pragma once

#include <QtGlobal>

#include <algorithm>

namespace kit {

// "No such position": the value callers and stored files use for a location
// that was not found.
inline constexpr qsizetype NotFound = 2147483647;

// A run of positions in a text or a list: `location` counted from 0 and a
// `length`. Positions of text are UTF-16 code units, as QString counts them.
struct Range
{
    qsizetype location = 0;
    qsizetype length = 0;

    constexpr Range() = default;
    constexpr Range(qsizetype loc, qsizetype len) : location(loc), length(len) {}

    // One past the last position covered.
    constexpr qsizetype end() const { return location + length; }
    constexpr bool isEmpty() const { return length == 0; }
    constexpr bool isNotFound() const { return location == NotFound; }
    constexpr bool contains(qsizetype index) const { return index >= location && index < end(); }
    // Whether `other` lies inside this range (an empty range at the end counts).
    constexpr bool contains(Range other) const
    {
        return other.location >= location && other.end() <= end();
    }
    constexpr bool operator==(const Range &) const = default;
};

// The positions both ranges cover; an empty range when they do not meet
// (located at the later start, so that callers can still tell where).
constexpr Range intersection(Range a, Range b)
{
    const qsizetype start = std::max(a.location, b.location);
    const qsizetype stop = std::min(a.end(), b.end());
    return stop > start ? Range(start, stop - start) : Range(start, 0);
}

// The smallest range covering both.
constexpr Range unionRange(Range a, Range b)
{
    const qsizetype start = std::min(a.location, b.location);
    return Range(start, std::max(a.end(), b.end()) - start);
}

} // namespace kit

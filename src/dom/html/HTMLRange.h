#pragma once

// A byte range of a page: every location and length of the HTML side counts
// bytes of the page data.

#include <QString>
#include <QtGlobal>

struct HTMLRange
{
    static constexpr quint32 kNotFound = 2147483647u;

    quint32 location = 0;
    quint32 length = 0;

    // Holds the offset; an unsigned difference, so a range starting after the
    // offset never holds it.
    bool containsLocation(quint32 offset) const { return quint32(offset - location) < length; }
    quint32 end() const { return location + length; }
    // "{location, length}"
    QString toString() const { return QStringLiteral("{%1, %2}").arg(location).arg(length); }

    friend bool operator==(const HTMLRange &, const HTMLRange &) = default;
};

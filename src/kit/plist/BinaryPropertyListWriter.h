#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace kit {

// Writes the binary property-list form ("bplist00"). libplist 2.2's binary
// writer cannot be used for dates (every date it writes in a process takes
// the value of the first one), so the binary form is written here. Equal
// strings are written once; everything else once per occurrence.
class BinaryPropertyListWriter
{
public:
    // Empty, with the reason in `error`, for what a property list cannot hold
    // or nesting deeper than `maxDepth`.
    static QByteArray write(const QVariant &value, int maxDepth, QString *error);
};

// Whether a QVariant of this type id is written as a property-list integer.
// The XML writer asks the same question.
bool isPropertyListIntegerType(int typeId);

} // namespace kit

#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace kit {

// Writes the binary property-list form ("bplist00"). Equal strings are
// written once; everything else once per occurrence. Integers above the
// signed 64-bit range take sixteen bytes, as other writers of the form do.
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

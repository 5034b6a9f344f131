#pragma once

#include <QString>
#include <QVariant>

namespace kit {

// Reads the old ASCII property-list form:
//     { key = value; "quoted key" = ( one, "two", <0fbd 77> ); }
// Strings are bare ([A-Za-z0-9_$+/:.-]) or quoted with C escapes, \ooo and
// \Uxxxx; data is hex between angle brackets; // and /* */ are comments. A
// top level of bare "key = value;" pairs (the strings-file form) reads as a
// dictionary. Typed values of the <*I5> <*R1.5> <*BY> <*D...> kind are read
// as integer, real, bool and date. Every value that is not one of those or
// data is a string, as the form has no other types.
class AsciiPropertyListReader
{
public:
    static QVariant read(const QString &text, int maxDepth, QString *error);
};

} // namespace kit

#pragma once

#include <QByteArray>
#include <QString>

namespace kit {

// Checks the structure of a binary property list ("bplist00") before the
// bytes go to the parser: the trailer, the offset table, every reachable
// object's extent and references, cycles, nesting depth, and how many nodes
// the tree has once shared references are expanded (a small file whose
// arrays all point at one another must not become a huge tree).
class BinaryPropertyListChecker
{
public:
    // `maxDepth` is at most 65535.
    static bool check(const QByteArray &data, int maxDepth, QString *error);

    // The most tree nodes a file of `size` bytes may expand into.
    static qint64 expansionLimit(qint64 size);
};

} // namespace kit

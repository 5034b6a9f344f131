#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace kit {

// Reads the binary property-list form ("bplist00") in one walk that checks
// the structure as it goes: the trailer, the offset table, every reachable
// object's extent and references, cycles, nesting depth, and how many bytes
// the tree holds once shared references are expanded (a small file whose
// arrays all point at one another must not become a huge tree for whoever
// walks or writes it). An object referred to many times is decoded once and
// shared.
//
// Values come back exact or not at all: integers up to 2^64 - 1 (values
// above the signed range as quint64), dates as far as QDateTime reaches,
// strings whole (a NUL included).
class BinaryPropertyListReader
{
public:
    // `maxDepth` is at most 65535. An invalid QVariant, with the reason in
    // `error`, for anything malformed or beyond the limits.
    static QVariant read(const QByteArray &data, int maxDepth, QString *error);

    // Checks without building values: true exactly when read() would
    // answer a value.
    static bool check(const QByteArray &data, int maxDepth, QString *error);

    // The most bytes (payload plus a fixed cost per node) a file of `size`
    // bytes may expand into: never less than four times its size.
    static qint64 expansionLimit(qint64 size);
};

} // namespace kit

#pragma once

#include "kit/plist/PropertyListUID.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace kit {

// Property lists as QVariant trees.
//
// Types: dictionary (QVariantMap; QVariantHash is accepted when writing),
// array (QVariantList; QStringList too when writing), string (QString),
// integer (qint64 when read; any integral type when writing, values above
// the signed 64-bit range are not representable), real (double), bool, date
// (QDateTime, UTC when read), data (QByteArray) and PropertyListUID.
//
// Reading accepts the binary form ("bplist00"), the XML form and the old
// ASCII form (braces, parentheses, quoted or bare strings, <hex> data),
// detected from the bytes. Anything malformed, nested more than
// kMaxNestingDepth deep, or cyclic answers an invalid QVariant and a reason.
class PropertyList
{
public:
    enum class Format { Xml, Binary };

    static constexpr int kMaxNestingDepth = 512;

    static QVariant read(const QByteArray &data, QString *error = nullptr);

    // Answers an empty array (and the reason in `error`) when the value holds
    // something a property list cannot carry (an invalid QVariant, a QUrl,
    // a date outside what the format stores, nesting beyond kMaxNestingDepth).
    static QByteArray write(const QVariant &value, Format format, QString *error = nullptr);
};

} // namespace kit

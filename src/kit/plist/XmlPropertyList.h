#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace kit {

// The XML property-list form, read with QXmlStreamReader in time linear in
// its bytes. A document type that declares entities is refused (no entity is
// ever expanded beyond the five the XML standard predefines and character
// references).
//
// Integers are exact up to 2^64 - 1 (values above the signed range as
// quint64); dates are written as "yyyy-MM-ddTHH:mm:ssZ" (whole seconds; a
// year beyond 9999 or before 1 gets a sign and more digits) and read in that
// form, shortened from the right as other writers do; anything else is
// refused, never read as some other date.
class XmlPropertyList
{
public:
    static QVariant read(const QByteArray &data, int maxDepth, QString *error);

    // Empty, with the reason in `error`, for what the XML form cannot hold:
    // strings with NUL or other control characters than tab, line feed and
    // carriage return, or with a lone surrogate; invalid dates; other types.
    static QByteArray write(const QVariant &value, int maxDepth, QString *error);
};

} // namespace kit

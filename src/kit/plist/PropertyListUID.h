#pragma once

#include <QMetaType>
#include <QtGlobal>

namespace kit {

// A property-list UID: the reference type that keyed archives use to point
// from one archived object to another (an index into "$objects"). Binary
// property lists hold it natively; the XML form writes it as a dictionary
// with the single key "CF$UID".
class PropertyListUID
{
public:
    constexpr PropertyListUID() = default;
    constexpr explicit PropertyListUID(quint64 value) : m_value(value) {}

    constexpr quint64 value() const { return m_value; }

    friend constexpr bool operator==(PropertyListUID a, PropertyListUID b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(PropertyListUID a, PropertyListUID b) { return a.m_value != b.m_value; }

private:
    quint64 m_value = 0;
};

} // namespace kit

Q_DECLARE_METATYPE(kit::PropertyListUID)

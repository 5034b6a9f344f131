#include "dom/css/CSSPropertyDictionary.h"

#include "dom/css/CSSProperty.h"

#include <QStringList>

#include <algorithm>

void CSSPropertyDictionary::addProperty(const CSSPropertyRef &property)
{
    if (property)
        mProperties.insert(property->name(), property);
}

void CSSPropertyDictionary::merge(const CSSPropertyDictionary &other)
{
    for (auto it = other.mProperties.constBegin(); it != other.mProperties.constEnd(); ++it)
        mProperties.insert(it.key(), it.value());
}

QString CSSPropertyDictionary::description() const
{
    QStringList names = mProperties.keys();
    std::sort(names.begin(), names.end());
    QStringList parts;
    for (const QString &name : names)
        parts << mProperties.value(name)->description();
    return parts.join(QLatin1Char(' '));
}

#pragma once

#include <QHash>
#include <QString>

#include <memory>

class CSSProperty;
using CSSPropertyRef = std::shared_ptr<const CSSProperty>;

// Property name to property, as rule sets and elements hold them. Properties
// are immutable once stored and shared between dictionaries, elements and
// threads; the dictionary itself is a cheap implicitly shared value.
class CSSPropertyDictionary
{
public:
    using Map = QHash<QString, CSSPropertyRef>;

    // Stores the property under its own name, replacing one of that name.
    void addProperty(const CSSPropertyRef &property);
    void removeProperty(const QString &name) { mProperties.remove(name); }
    CSSPropertyRef property(const QString &name) const { return mProperties.value(name); }
    bool contains(const QString &name) const { return mProperties.contains(name); }
    qsizetype size() const { return mProperties.size(); }
    bool isEmpty() const { return mProperties.isEmpty(); }
    QStringList names() const { return mProperties.keys(); }
    const Map &map() const { return mProperties; }
    Map::const_iterator begin() const { return mProperties.constBegin(); }
    Map::const_iterator end() const { return mProperties.constEnd(); }
    void merge(const CSSPropertyDictionary &other);

    // The properties' descriptions, by name.
    QString description() const;

private:
    Map mProperties;
};

using CSSPropertyDictionaryRef = std::shared_ptr<const CSSPropertyDictionary>;

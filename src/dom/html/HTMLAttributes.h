#pragma once

// The attributes of an element: names (lower case, as the scanner reads them)
// to values, in the order they were first written. Implicitly shared, so the
// document tree's copy of an element costs no copy of its attributes.

#include <QList>
#include <QString>

struct HTMLAttribute
{
    QString name;
    QString value;

    friend bool operator==(const HTMLAttribute &, const HTMLAttribute &) = default;
};

class HTMLAttributes
{
public:
    HTMLAttributes() = default;
    HTMLAttributes(std::initializer_list<HTMLAttribute> list);

    bool isEmpty() const { return mList.isEmpty(); }
    qsizetype size() const { return mList.size(); }
    bool contains(QStringView name) const { return indexOf(name) >= 0; }
    // The value, or a null string when the name is absent.
    QString value(QStringView name) const;
    // Adds the pair unless the name is there already (the first one wins);
    // answers whether it was added.
    bool insert(const QString &name, const QString &value);
    const QList<HTMLAttribute> &list() const { return mList; }
    QList<HTMLAttribute>::const_iterator begin() const { return mList.cbegin(); }
    QList<HTMLAttribute>::const_iterator end() const { return mList.cend(); }
    void reserve(qsizetype count) { mList.reserve(count); }

    // A URL-valued attribute cleaned of surrounding white space and inner
    // control characters; null when absent or blank. When nothing needed
    // cleaning the stored string itself comes back.
    QString URLStringForHTMLAttributeKey(QStringView name) const;

    // "{name="value", ...}" for diagnostics.
    QString description() const;

    friend bool operator==(const HTMLAttributes &, const HTMLAttributes &) = default;

private:
    // Past this many attributes, insert finds names through an index of the
    // list it last added to (kept per thread, not in every element): a tag
    // of 100,000 distinct attributes would otherwise compare each new name
    // with every earlier one.
    static constexpr qsizetype kIndexedCount = 16;

    qsizetype indexOf(QStringView name) const;

    QList<HTMLAttribute> mList;
};

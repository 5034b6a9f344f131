#pragma once

// The attributes of an element: names (lower case, as the scanner reads them)
// to values, in the order they were first written. Implicitly shared, so the
// document tree's copy of an element costs no copy of its attributes.
//
// Attributes read from a page are kept as byte ranges of the page (its
// parse's arena keeps the bytes alive) and decoded when asked: a page of a
// megabyte has tens of thousands of attributes, and two strings for each
// cost more than the page itself. Attributes made or changed by code are
// kept as strings.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <cstddef>
#include <iterator>
#include <vector>

class HTMLNodeArena;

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
    HTMLAttributes(const HTMLAttributes &other);
    HTMLAttributes(HTMLAttributes &&other) noexcept : d(other.d) { other.d = nullptr; }
    HTMLAttributes &operator=(HTMLAttributes other) noexcept
    {
        std::swap(d, other.d);
        return *this;
    }
    ~HTMLAttributes();

    bool isEmpty() const { return size() == 0; }
    qsizetype size() const;
    bool contains(QStringView name) const { return indexOf(name) >= 0; }
    // The value, or a null string when the name is absent.
    QString value(QStringView name) const;
    // Adds the pair unless the name is there already (the first one wins);
    // answers whether it was added.
    bool insert(const QString &name, const QString &value);
    QString nameAt(qsizetype index) const;
    QString valueAt(qsizetype index) const;
    HTMLAttribute at(qsizetype index) const { return {nameAt(index), valueAt(index)}; }
    QList<HTMLAttribute> list() const;
    void reserve(qsizetype count);

    // Walks the attributes, each decoded as it is reached.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = HTMLAttribute;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = HTMLAttribute;

        const_iterator() = default;
        const_iterator(const HTMLAttributes *owner, qsizetype index) : mOwner(owner), mIndex(index) {}
        HTMLAttribute operator*() const { return mOwner->at(mIndex); }
        const_iterator &operator++()
        {
            ++mIndex;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++mIndex;
            return was;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.mIndex == b.mIndex; }

    private:
        const HTMLAttributes *mOwner = nullptr;
        qsizetype mIndex = 0;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // A URL-valued attribute cleaned of surrounding white space and inner
    // control characters; null when absent or blank. When nothing needed
    // cleaning the stored string itself comes back.
    QString URLStringForHTMLAttributeKey(QStringView name) const;

    // The value of a lower-case name as the page's own bytes (one character
    // a byte, as value() decodes them), without a string made of them: for
    // what is read of every element of a page (its classes). kNotBytes when
    // the attributes are strings or the value is not a range of the page;
    // value() then gives it.
    enum EPageValue { kNotBytes, kAbsent, kPageBytes };
    EPageValue pageValue(QStringView name, QByteArrayView *bytes) const;
    // The same for "class", asked of every element a style sheet reaches,
    // and for "id" and "style", asked of every element the cascade matches.
    EPageValue pageClassValue(QByteArrayView *bytes) const;
    EPageValue pageIdValue(QByteArrayView *bytes) const;
    EPageValue pageStyleValue(QByteArrayView *bytes) const;
    // The value at `index` as the page's own bytes, as pageValue gives them;
    // and the name at `index` as a view of a string that lives as long as
    // the program when it is one of the common names (null otherwise:
    // nameAt then gives it). For code that compares the attributes of
    // every element of a page without a string for each.
    EPageValue pageValueAt(qsizetype index, QByteArrayView *bytes) const;
    QStringView commonNameAt(qsizetype index) const;

    // "{name="value", ...}" for diagnostics.
    QString description() const;

    friend bool operator==(const HTMLAttributes &a, const HTMLAttributes &b);

    // Collects the attributes of one tag as ranges of the page's bytes, the
    // first of a name winning, and makes them into attributes that refer to
    // the page, kept alive by the arena, or (without an arena) into strings.
    class PageBuilder
    {
    public:
        void clear()
        {
            mEntries.clear();
            mIndex.clear();
            mIndexed = 0;
        }
        // The name [nameStart, nameEnd) as written; the value [valueStart,
        // valueEnd), empty for «x=""», or valueStart < 0 for none (the value
        // is then the name).
        void add(const char *page, qsizetype nameStart, qsizetype nameEnd, qsizetype valueStart, qsizetype valueEnd);
        // `pageSize` bytes stand at `page`.
        HTMLAttributes make(const char *page, qsizetype pageSize, HTMLNodeArena *arena) const;

    private:
        struct Range
        {
            qsizetype nameStart, nameEnd, valueStart, valueEnd;
        };
        bool hasName(const char *page, qsizetype nameStart, qsizetype nameEnd) const;
        static QByteArray loweredName(const char *page, qsizetype start, qsizetype end);
        std::vector<Range> mEntries;
        // The lower-case names of the first mIndexed entries, for long tags.
        QSet<QByteArray> mIndex;
        std::size_t mIndexed = 0;
    };

private:
    struct Data;
    struct OwnedData;
    struct PageData;

    // Past this many attributes, insert finds names through an index of the
    // list it last added to (kept per thread, not in every element): a tag
    // of 100,000 distinct attributes would otherwise compare each new name
    // with every earlier one.
    static constexpr qsizetype kIndexedCount = 16;

    qsizetype indexOf(QStringView name) const;
    // The page value of the common name of that number.
    EPageValue pageCommonValue(int common, QByteArrayView *bytes) const;
    // The strings of the attributes, made the only holder's; made from
    // the page's bytes first when they are there.
    QList<HTMLAttribute> &ownedList();

    Data *d = nullptr;
};

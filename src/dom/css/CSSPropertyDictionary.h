#pragma once

#include <QString>
#include <QStringList>

#include <iterator>
#include <memory>
#include <vector>

class CSSProperty;
using CSSPropertyRef = std::shared_ptr<const CSSProperty>;

// Small numbers for property names, one per name for the life of the
// process: dictionaries are kept in the order of these keys and searched by
// them, not by hashing the name. A property learns its key when it is made.
// Only so many names get a key of their own (a page can invent any number of
// names that resolve to a class); the rest share kOverflowKey and are told
// apart by their text.
class CSSPropertyNameKeys
{
public:
    static constexpr quint32 kNoKey = 0;
    static constexpr quint32 kOverflowKey = 0xFFFFFFFFu;
    static constexpr qsizetype kMaxKeys = 16384;

    // The name's key, given to it if it has none yet.
    static quint32 keyForName(const QString &name);
    // The name's key if it has one; kOverflowKey for a name that may be
    // among those without one; kNoKey when no property has that name.
    static quint32 existingKeyForName(const QString &name);
};

// A property name with its key, worked out once: code that asks every element
// for the same few names ("display", "font-size") keeps them as constants of
// this kind and finds them without hashing the text each time.
class CSSPropertyName
{
public:
    explicit CSSPropertyName(const QString &name)
        : mName(name),
          mKey(CSSPropertyNameKeys::keyForName(name))
    {
    }
    const QString &name() const { return mName; }
    // kOverflowKey when the name got no key of its own.
    quint32 key() const { return mKey; }

private:
    QString mName;
    quint32 mKey;
};

// Property name to property, as rule sets and elements hold them. Properties
// are immutable once stored and shared between dictionaries, elements and
// threads. The properties are held in the order of their names' keys, so a
// copy is one block. The first keys (those of the names every program
// registers first: the longhands) have their places kept beside the
// entries, so they are found without a search; other keys are searched for
// among the rest.
class CSSPropertyDictionary
{
    struct Entry
    {
        quint32 key;
        CSSPropertyRef value;
    };
    using Entries = std::vector<Entry>;

public:
    CSSPropertyDictionary() = default;
    CSSPropertyDictionary(const CSSPropertyDictionary &) = default;
    CSSPropertyDictionary &operator=(const CSSPropertyDictionary &) = default;
    // The dictionary moved from is left empty.
    CSSPropertyDictionary(CSSPropertyDictionary &&other) noexcept
        : mEntries(std::move(other.mEntries)),
          mLow(other.mLow)
    {
        other.mEntries.clear();
        other.mLow = LowKeys();
    }
    CSSPropertyDictionary &operator=(CSSPropertyDictionary &&other) noexcept
    {
        if (this != &other) {
            mEntries = std::move(other.mEntries);
            mLow = other.mLow;
            other.mEntries.clear();
            other.mLow = LowKeys();
        }
        return *this;
    }

    // Iterates the properties; key() is the name each is stored under.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CSSPropertyRef;
        using difference_type = std::ptrdiff_t;
        using pointer = const CSSPropertyRef *;
        using reference = const CSSPropertyRef &;

        const_iterator() = default;
        const CSSPropertyRef &operator*() const { return mAt->value; }
        const CSSPropertyRef *operator->() const { return &mAt->value; }
        const CSSPropertyRef &value() const { return mAt->value; }
        const QString &key() const;
        const_iterator &operator++()
        {
            ++mAt;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++mAt;
            return before;
        }
        bool operator==(const const_iterator &other) const { return mAt == other.mAt; }
        bool operator!=(const const_iterator &other) const { return mAt != other.mAt; }

    private:
        friend class CSSPropertyDictionary;
        explicit const_iterator(Entries::const_iterator at) : mAt(at) {}
        Entries::const_iterator mAt;
    };

    // Stores the property under its own name, replacing one of that name.
    void addProperty(const CSSPropertyRef &property);
    void addProperty(CSSPropertyRef &&property);
    // Stores the property after the others when its name's key is above
    // theirs (a dictionary made in the order of the keys), in its place
    // otherwise.
    void appendInKeyOrder(const CSSPropertyRef &property);
    void removeProperty(const QString &name);
    CSSPropertyRef property(const QString &name) const;
    const CSSPropertyRef &property(const CSSPropertyName &name) const { return propertyForKey(name.key(), name.name()); }
    // The property of that name, found by its key unless it is the overflow key.
    const CSSPropertyRef &propertyForKey(quint32 key, const QString &name) const;
    // The property stored under the name of that key (never the overflow key).
    const CSSPropertyRef &propertyForKey(quint32 key) const;
    bool contains(const QString &name) const { return find(name) != end(); }
    bool contains(const CSSPropertyName &name) const { return property(name) != nullptr; }
    bool containsKey(quint32 key) const { return propertyForKey(key) != nullptr; }
    const_iterator find(const QString &name) const;
    qsizetype size() const { return qsizetype(mEntries.size()); }
    bool isEmpty() const { return mEntries.empty(); }
    QStringList names() const;
    const_iterator begin() const { return const_iterator(mEntries.cbegin()); }
    const_iterator end() const { return const_iterator(mEntries.cend()); }
    void merge(const CSSPropertyDictionary &other);
    // Becomes `base` with `overrides` stored as addProperty would store
    // them one by one, in one pass: `overrides` come in the order of their
    // names' keys, as a dictionary holds them, each name once.
    void assignWithOverrides(const CSSPropertyDictionary &base, const CSSPropertyRef *overrides, qsizetype count);
    void reserve(qsizetype size) { mEntries.reserve(size_t(size)); }
    bool operator==(const CSSPropertyDictionary &other) const;

    // The properties' descriptions, by name.
    QString description() const;

private:
    // Keys 1 to kLowKeys: which are held (a bit each) and where (the place
    // plus one, 0 for none); they come before every other key.
    static constexpr quint32 kLowKeys = 128;
    static bool isLowKey(quint32 key) { return key - 1 < kLowKeys; }
    struct LowKeys
    {
        quint64 held[2] = {0, 0};
        quint8 places[kLowKeys] = {};
        quint8 count = 0;
    };
    // The place of the first entry whose key is not below `key`.
    size_t placeOf(quint32 key) const;
    Entries::const_iterator lowerBound(quint32 key) const { return mEntries.cbegin() + qsizetype(placeOf(key)); }
    Entries::iterator slotFor(const CSSProperty &property);
    // The low keys' places again, from the place `from` on (entries there
    // moved or came).
    void placeLowKeysFrom(size_t from);

    Entries mEntries;
    LowKeys mLow;
};

using CSSPropertyDictionaryRef = std::shared_ptr<const CSSPropertyDictionary>;

#include "dom/css/CSSPropertyDictionary.h"

#include "dom/css/CSSProperty.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <mutex>

// ---------------------------------------------------------------- name keys

namespace {

struct NameKeyTable
{
    std::mutex lock;
    QHash<QString, quint32> keys;
    std::atomic<bool> full{false};

    static NameKeyTable &shared()
    {
        // Never freed: threads may still make properties at exit.
        static NameKeyTable *table = new NameKeyTable;
        return *table;
    }
};

// Each thread remembers the keys it has seen (keys never change), so that
// most look-ups take no lock.
QHash<QString, quint32> &keysSeenByThisThread()
{
    thread_local QHash<QString, quint32> seen;
    return seen;
}

// The keys of the names asked last, by the address of their text: code asks
// for the same few names again and again through the same strings (a class's
// list of the names it depends on, the cascade's list of longhands), and the
// address is found without hashing the text. A slot holds its string, so that
// text stays where it is and as it is while the address stands for it (a
// shared string is copied before anyone writes to it). Only keys given are
// kept: a name without one may get one later.
struct RecentKey
{
    QString name;
    quint32 key = CSSPropertyNameKeys::kNoKey;
};

RecentKey &recentSlot(const QString &name)
{
    thread_local RecentKey recent[64];
    const quintptr address = quintptr(name.constData());
    return recent[((address >> 4) ^ (address >> 10)) & 63];
}

quint32 recentKey(const QString &name)
{
    const RecentKey &slot = recentSlot(name);
    return slot.name.constData() == name.constData() && slot.name.size() == name.size() ? slot.key
                                                                                        : CSSPropertyNameKeys::kNoKey;
}

void rememberKey(const QString &name, quint32 key)
{
    RecentKey &slot = recentSlot(name);
    slot.name = name;
    slot.key = key;
}

} // namespace

quint32 CSSPropertyNameKeys::keyForName(const QString &name)
{
    if (const quint32 recent = recentKey(name))
        return recent;
    QHash<QString, quint32> &seen = keysSeenByThisThread();
    if (const auto it = seen.constFind(name); it != seen.constEnd()) {
        rememberKey(name, *it);
        return *it;
    }
    NameKeyTable &table = NameKeyTable::shared();
    quint32 key;
    {
        const std::lock_guard<std::mutex> guard(table.lock);
        const auto it = table.keys.constFind(name);
        if (it != table.keys.constEnd()) {
            key = *it;
        } else if (table.keys.size() >= kMaxKeys) {
            table.full = true;
            return kOverflowKey;
        } else {
            key = quint32(table.keys.size() + 1);
            table.keys.insert(name, key);
        }
    }
    seen.insert(name, key);
    rememberKey(name, key);
    return key;
}

quint32 CSSPropertyNameKeys::existingKeyForName(const QString &name)
{
    if (const quint32 recent = recentKey(name))
        return recent;
    QHash<QString, quint32> &seen = keysSeenByThisThread();
    if (const auto it = seen.constFind(name); it != seen.constEnd()) {
        rememberKey(name, *it);
        return *it;
    }
    NameKeyTable &table = NameKeyTable::shared();
    quint32 key;
    {
        const std::lock_guard<std::mutex> guard(table.lock);
        const auto it = table.keys.constFind(name);
        if (it == table.keys.constEnd())
            return table.full ? kOverflowKey : kNoKey;
        key = *it;
    }
    seen.insert(name, key);
    rememberKey(name, key);
    return key;
}

// ---------------------------------------------------------------- the dictionary

const QString &CSSPropertyDictionary::const_iterator::key() const
{
    return mAt->value->name();
}

namespace {

// Set bits of a word, counted without the processor's own instruction
// (which the build does not assume).
inline int bitCount(quint64 bits)
{
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return int((bits * 0x0101010101010101u) >> 56);
}

} // namespace

size_t CSSPropertyDictionary::placeOf(quint32 key) const
{
    if (isLowKey(key)) {
        // Every held low key comes before every other key.
        const quint32 bit = key - 1;
        if (bit < 64)
            return size_t(bitCount(mLowKeys[0] & ((quint64(1) << bit) - 1)));
        return size_t(bitCount(mLowKeys[0]) + bitCount(mLowKeys[1] & ((quint64(1) << (bit - 64)) - 1)));
    }
    const auto from = mEntries.cbegin() + (bitCount(mLowKeys[0]) + bitCount(mLowKeys[1]));
    return size_t(std::lower_bound(from, mEntries.cend(), key,
                                   [](const Entry &entry, quint32 wanted) { return entry.key < wanted; })
                  - mEntries.cbegin());
}

void CSSPropertyDictionary::resetLowKeys()
{
    mLowKeys[0] = mLowKeys[1] = 0;
    for (const Entry &entry : mEntries) {
        if (!isLowKey(entry.key))
            break;
        setLowKey(entry.key);
    }
}

CSSPropertyDictionary::Entries::iterator CSSPropertyDictionary::slotFor(const CSSProperty &property)
{
    const quint32 key = property.nameKey();
    auto at = mEntries.begin() + qsizetype(placeOf(key));
    if (key == CSSPropertyNameKeys::kOverflowKey) {
        // Names without a key of their own, in the order of their text.
        while (at != mEntries.end() && at->value->name() < property.name())
            ++at;
    }
    return at;
}

void CSSPropertyDictionary::addProperty(const CSSPropertyRef &property)
{
    if (!property)
        return;
    CSSPropertyRef copy = property;
    addProperty(std::move(copy));
}

void CSSPropertyDictionary::addProperty(CSSPropertyRef &&property)
{
    if (!property)
        return;
    const auto at = slotFor(*property);
    const quint32 key = property->nameKey();
    if (at != mEntries.end() && at->key == key
        && (key != CSSPropertyNameKeys::kOverflowKey || at->value->name() == property->name()))
        at->value = std::move(property);
    else {
        mEntries.insert(at, Entry{key, std::move(property)});
        setLowKey(key);
    }
}

void CSSPropertyDictionary::appendInKeyOrder(const CSSPropertyRef &property)
{
    if (!property)
        return;
    const quint32 key = property->nameKey();
    if (key != CSSPropertyNameKeys::kOverflowKey && (mEntries.empty() || mEntries.back().key < key)) {
        mEntries.push_back(Entry{key, property});
        setLowKey(key);
    } else
        addProperty(property);
}

CSSPropertyDictionary::const_iterator CSSPropertyDictionary::find(const QString &name) const
{
    const quint32 key = CSSPropertyNameKeys::existingKeyForName(name);
    if (key == CSSPropertyNameKeys::kNoKey)
        return end();
    auto at = lowerBound(key);
    if (key == CSSPropertyNameKeys::kOverflowKey) {
        // The name may also be one with a key: names get keys until the table is full.
        for (auto it = mEntries.cbegin(); it != mEntries.cend(); ++it) {
            if (it->value->name() == name)
                return const_iterator(it);
        }
        return end();
    }
    if (at == mEntries.cend() || at->key != key)
        return end();
    return const_iterator(at);
}

const CSSPropertyRef &CSSPropertyDictionary::propertyForKey(quint32 key) const
{
    static const CSSPropertyRef kNone;
    if (isLowKey(key)) {
        const quint32 bit = key - 1;
        const quint64 word = mLowKeys[bit >> 6];
        if (!(word & (quint64(1) << (bit & 63))))
            return kNone;
        return mEntries[placeOf(key)].value;
    }
    if (key == CSSPropertyNameKeys::kNoKey || key == CSSPropertyNameKeys::kOverflowKey)
        return kNone;
    const auto at = lowerBound(key);
    return at != mEntries.cend() && at->key == key ? at->value : kNone;
}

const CSSPropertyRef &CSSPropertyDictionary::propertyForKey(quint32 key, const QString &name) const
{
    static const CSSPropertyRef kNone;
    if (key != CSSPropertyNameKeys::kOverflowKey && key != CSSPropertyNameKeys::kNoKey)
        return propertyForKey(key);
    const const_iterator it = find(name);
    return it == end() ? kNone : *it;
}

CSSPropertyRef CSSPropertyDictionary::property(const QString &name) const
{
    const const_iterator it = find(name);
    return it == end() ? nullptr : *it;
}

void CSSPropertyDictionary::removeProperty(const QString &name)
{
    const const_iterator it = find(name);
    if (it != end()) {
        const quint32 key = it.mAt->key;
        mEntries.erase(mEntries.begin() + (it.mAt - mEntries.cbegin()));
        clearLowKey(key);
    }
}

QStringList CSSPropertyDictionary::names() const
{
    QStringList names;
    names.reserve(size());
    for (const Entry &entry : mEntries)
        names << entry.value->name();
    return names;
}

void CSSPropertyDictionary::merge(const CSSPropertyDictionary &other)
{
    if (mEntries.empty()) {
        mEntries = other.mEntries;
        mLowKeys[0] = other.mLowKeys[0];
        mLowKeys[1] = other.mLowKeys[1];
        return;
    }
    for (const Entry &entry : other.mEntries)
        addProperty(entry.value);
}

void CSSPropertyDictionary::assignWithOverrides(const CSSPropertyDictionary &base, const CSSPropertyRef *overrides,
                                                qsizetype count)
{
    // Entries are ordered by key, those of the overflow key by name.
    const auto before = [](quint32 key, const CSSProperty &a, const Entry &b) {
        return key < b.key || (key == b.key && key == CSSPropertyNameKeys::kOverflowKey && a.name() < b.value->name());
    };
    const auto same = [](quint32 key, const CSSProperty &a, const Entry &b) {
        return key == b.key && (key != CSSPropertyNameKeys::kOverflowKey || a.name() == b.value->name());
    };
    Entries merged;
    merged.reserve(base.mEntries.size() + size_t(count));
    auto at = base.mEntries.cbegin();
    const auto end = base.mEntries.cend();
    for (qsizetype i = 0; i < count; ++i) {
        const CSSPropertyRef &property = overrides[i];
        if (!property)
            continue;
        const quint32 key = property->nameKey();
        while (at != end && !before(key, *property, *at) && !same(key, *property, *at))
            merged.push_back(*at++);
        if (at != end && same(key, *property, *at))
            ++at;
        merged.push_back(Entry{key, property});
    }
    merged.insert(merged.end(), at, end);
    mEntries = std::move(merged);
    resetLowKeys();
}

bool CSSPropertyDictionary::operator==(const CSSPropertyDictionary &other) const
{
    if (mEntries.size() != other.mEntries.size())
        return false;
    for (size_t i = 0; i < mEntries.size(); ++i) {
        if (mEntries[i].value != other.mEntries[i].value)
            return false;
    }
    return true;
}

QString CSSPropertyDictionary::description() const
{
    QStringList names = this->names();
    std::sort(names.begin(), names.end());
    QStringList parts;
    for (const QString &name : names)
        parts << property(name)->description();
    return parts.join(QLatin1Char(' '));
}

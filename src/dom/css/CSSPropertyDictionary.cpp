/*
 * Gives property names small numeric keys and keeps a dictionary of shared properties as one array
 * sorted by those keys. A name goes through a per-thread slot, a per-thread hash and then a locked
 * table common to all threads, and a key once given stays the same. Low keys also have a bitmap
 * and a table of places, which let them be found without a search; every change to the array must
 * keep both in step. Names refused a key when the table is full share the overflow key, so they
 * are told apart and ordered by their text.
 */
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
    // Entries are only added, so the size can serve as the source of the next key.
    QHash<QString, quint32> keys;
    // Set when a name is first refused a key, not when the last key is given out. Until then no
    // name has the overflow key, so a look-up may still answer kNoKey.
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
    // Neighbouring addresses differ little in their low four bits, so those are dropped and higher
    // bits mixed in. Address 0x12340 gives 0x1234 ^ 0x48 = 0x127C, whose low six bits are slot 60.
    return recent[((address >> 4) ^ (address >> 10)) & 63];
}

quint32 recentKey(const QString &name)
{
    const RecentKey &slot = recentSlot(name);
    // The length is compared too, since strings of different lengths can start at one address. A
    // miss answers kNoKey, which has to be zero because callers test the result as a condition.
    return slot.name.constData() == name.constData() && slot.name.size() == name.size() ? slot.key
                                                                                        : CSSPropertyNameKeys::kNoKey;
}

void rememberKey(const QString &name, quint32 key)
{
    RecentKey &slot = recentSlot(name);
    // The assignment shares the text instead of copying it, so the address compared later is the
    // caller's. Another name that falls into this slot simply replaces it.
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
            // Returns without remembering the name, so the per-thread hashes never outgrow
            // kMaxKeys; a refused name takes the lock each time.
            table.full = true;
            return kOverflowKey;
        } else {
            // Keys start at 1, leaving zero for kNoKey. The names asked for first get the low
            // keys, which dictionaries find fastest.
            key = quint32(table.keys.size() + 1);
            table.keys.insert(name, key);
        }
    }
    seen.insert(name, key);
    rememberKey(name, key);
    return key;
}

// Unlike keyForName, adds nothing to the shared table, so asking for unknown names does not use up
// its limited keys.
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

// Gives the index of the first entry whose key is not below the wanted one, which is also where a
// new key would be inserted.
size_t CSSPropertyDictionary::placeOf(quint32 key) const
{
    if (isLowKey(key)) {
        // The place of the first held low key at or above it, else the end
        // of the low keys.
        for (quint32 bit = key - 1, word = bit >> 6; word < 2; ++word, bit = word << 6) {
            // The mask drops the bits below the wanted key. With keys 3, 70 and 200 held, key 5
            // starts at bit 4 and finds nothing in word 0; word 1 has bit 5 set for key 70, whose
            // stored place 2 gives index 1.
            const quint64 above = mLow.held[word] & (~quint64(0) << (bit & 63));
            if (above)
                return size_t(mLow.places[(word << 6) + quint32(__builtin_ctzll(above))] - 1);
        }
        return mLow.count;
    }
    // Low keys come first in the array, so the search for a higher key can skip them.
    return size_t(std::lower_bound(mEntries.cbegin() + mLow.count, mEntries.cend(), key,
                                   [](const Entry &entry, quint32 wanted) { return entry.key < wanted; })
                  - mEntries.cbegin());
}

// Rebuilds the index from an array position onwards, trusting what it says of earlier entries.
// Starting at 0 clears it first. A low key that has left the array must be cleared by the caller,
// as its bit would otherwise stay set.
void CSSPropertyDictionary::placeLowKeysFrom(size_t from)
{
    if (from == 0)
        mLow = LowKeys();
    size_t at = from;
    for (; at < mEntries.size() && isLowKey(mEntries[at].key); ++at) {
        const quint32 bit = mEntries[at].key - 1;
        mLow.held[bit >> 6] |= quint64(1) << (bit & 63);
        // Places are stored plus one, so that zero can mean the key is not held.
        mLow.places[bit] = quint8(at + 1);
    }
    mLow.count = quint8(at);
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
    // The local copy keeps the property alive even if the caller's reference is to an entry of
    // this dictionary, which an insertion may move.
    CSSPropertyRef copy = property;
    addProperty(std::move(copy));
}

void CSSPropertyDictionary::addProperty(CSSPropertyRef &&property)
{
    if (!property)
        return;
    const auto at = slotFor(*property);
    // Read before the property is moved from, since the insertion below still needs it.
    const quint32 key = property->nameKey();
    if (at != mEntries.end() && at->key == key
        && (key != CSSPropertyNameKeys::kOverflowKey || at->value->name() == property->name()))
        at->value = std::move(property);
    else {
        const size_t place = size_t(at - mEntries.begin());
        mEntries.insert(at, Entry{key, std::move(property)});
        // A higher key goes in behind all low ones and leaves their places alone; a low key shifts
        // those after it.
        if (isLowKey(key))
            placeLowKeysFrom(place);
    }
}

void CSSPropertyDictionary::appendInKeyOrder(const CSSPropertyRef &property)
{
    if (!property)
        return;
    const quint32 key = property->nameKey();
    // Anything not strictly above the last key, and any overflow name, takes the ordinary path, so
    // input out of order costs time but not correctness.
    if (key != CSSPropertyNameKeys::kOverflowKey && (mEntries.empty() || mEntries.back().key < key)) {
        mEntries.push_back(Entry{key, property});
        if (isLowKey(key))
            placeLowKeysFrom(mEntries.size() - 1);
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
        const quint8 place = mLow.places[key - 1];
        return place ? mEntries[place - 1].value : kNone;
    }
    // Several names can share the overflow key, so the key alone cannot pick one; the overload
    // with a name does.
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
        // Key and place are taken before the erase, which invalidates the iterator.
        const size_t place = size_t(it.mAt - mEntries.cbegin());
        mEntries.erase(mEntries.begin() + qsizetype(place));
        if (isLowKey(key)) {
            const quint32 bit = key - 1;
            // Without this placeOf could still land on the removed key and return a stale place.
            mLow.held[bit >> 6] &= ~(quint64(1) << (bit & 63));
            mLow.places[bit] = 0;
            placeLowKeysFrom(place);
        } else if (place < mLow.count) {
            placeLowKeysFrom(place);
        }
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
    // The index describes exactly these entries, so both are copied together. Otherwise the other
    // dictionary's property wins for a name held by both.
    if (mEntries.empty()) {
        mEntries = other.mEntries;
        mLow = other.mLow;
        return;
    }
    for (const Entry &entry : other.mEntries)
        addProperty(entry.value);
}

// Merges two sorted runs in one pass, so the overrides must be in entry order without duplicates.
// Base keys 2, 5, 9 with overrides 5 and 7 give 2, the new 5, 7, 9. A null override leaves the
// base's entry in place.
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
    // Assigned only once the merge is done, so the base may be this very dictionary.
    mEntries = std::move(merged);
    placeLowKeysFrom(0);
}

bool CSSPropertyDictionary::operator==(const CSSPropertyDictionary &other) const
{
    if (mEntries.size() != other.mEntries.size())
        return false;
    for (size_t i = 0; i < mEntries.size(); ++i) {
        // Compares the objects' identity, not their values: two properties made separately from
        // the same text count as different.
        if (mEntries[i].value != other.mEntries[i].value)
            return false;
    }
    return true;
}

QString CSSPropertyDictionary::description() const
{
    QStringList names = this->names();
    // Key order depends on which names the process met first; sorting by name makes the text
    // repeatable.
    std::sort(names.begin(), names.end());
    QStringList parts;
    for (const QString &name : names)
        parts << property(name)->description();
    return parts.join(QLatin1Char(' '));
}

#pragma once

// A hash table for caches looked up far more often than they change: the
// entries stand one after another in one array (keys and values together,
// each beside its full hash), and an open-addressed array of slots, a power
// of two long, finds them: a slot holds an entry's index and 32 bits of its
// hash, so a look-up reads one slot (and its neighbours, in the same cache
// line mostly), rejects most other entries by their bits without reading
// them, and divides by nothing. The owner works the hash out and says which
// entry with that hash it means, so a table serves keys of any kind, and
// several entries may share one hash.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kit {

template <typename Entry>
class FlatHashTable
{
public:
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

    // The first entry added with `hash` that `matches` (called with an
    // entry) accepts; null when there is none. The pointer stands until the
    // table next changes.
    template <typename Matches>
    Entry *find(size_t hash, Matches &&matches)
    {
        return const_cast<Entry *>(std::as_const(*this).find(hash, std::forward<Matches>(matches)));
    }

    template <typename Matches>
    const Entry *find(size_t hash, Matches &&matches) const
    {
        if (m_slots.empty())
            return nullptr;
        const uint32_t tag = tagOf(hash);
        for (size_t at = slotOf(hash);; at = (at + 1) & m_mask) {
            const Slot slot = m_slots[at];
            if (slot.index == Empty_k)
                return nullptr;
            if (slot.tag == tag) {
                const Stored &stored = m_entries[slot.index - 1];
                if (stored.hash == hash && matches(std::as_const(stored.entry)))
                    return &stored.entry;
            }
        }
    }

    // Adds `entry` under `hash`, whatever the table holds already (find
    // first for a table of distinct keys), and answers it where it now
    // stands.
    Entry &insert(size_t hash, Entry entry)
    {
        if (2 * (m_entries.size() + 1) > m_slots.size())
            rehash(std::max<size_t>(MinimumSlots_k, 2 * m_slots.size()));
        m_entries.push_back(Stored{hash, std::move(entry)});
        place(hash, uint32_t(m_entries.size()));
        return m_entries.back().entry;
    }

    // Drops every entry `drop` (called with an entry) accepts; the others
    // keep the order they were added in.
    template <typename Drop>
    void eraseIf(Drop &&drop)
    {
        const auto kept = std::remove_if(m_entries.begin(), m_entries.end(),
                                         [&drop](Stored &stored) { return drop(std::as_const(stored.entry)); });
        if (kept == m_entries.end())
            return;
        m_entries.erase(kept, m_entries.end());
        rehash(m_slots.size());
    }

    // Drops every entry; the room stays for the entries to come.
    void clear()
    {
        m_entries.clear();
        std::fill(m_slots.begin(), m_slots.end(), Slot{});
    }

    // Calls `body` with each entry, in the order they were added.
    template <typename Body>
    void forEach(Body &&body) const
    {
        for (const Stored &stored : m_entries)
            body(stored.entry);
    }

private:
    struct Stored
    {
        size_t hash;
        Entry entry;
    };
    // An entry's index in m_entries plus one (Empty_k for an empty slot)
    // and the tag of its hash.
    struct Slot
    {
        uint32_t tag = 0;
        uint32_t index = Empty_k;
    };
    static constexpr uint32_t Empty_k = 0;
    static constexpr size_t MinimumSlots_k = 16;

    static uint32_t tagOf(size_t hash) { return uint32_t(hash); }
    // The slot a hash starts from: the high bits of its product with an odd
    // constant, which mix in all of its bits (hashes made by the owners'
    // own combining are weak in some).
    size_t slotOf(size_t hash) const { return size_t((uint64_t(hash) * 0x9E3779B97F4A7C15ull) >> m_shift); }

    void place(size_t hash, uint32_t index)
    {
        size_t at = slotOf(hash);
        while (m_slots[at].index != Empty_k)
            at = (at + 1) & m_mask;
        m_slots[at] = Slot{tagOf(hash), index};
    }

    // Makes `count` slots (a power of two, at least twice the entries) and
    // places every entry again by its stored hash.
    void rehash(size_t count)
    {
        m_slots.assign(count, Slot{});
        m_mask = count - 1;
        m_shift = 64;
        for (size_t n = count; n > 1; n >>= 1)
            --m_shift;
        for (size_t i = 0; i < m_entries.size(); ++i)
            place(m_entries[i].hash, uint32_t(i + 1));
    }

    std::vector<Stored> m_entries;
    std::vector<Slot> m_slots;   // empty, or a power of two long
    size_t m_mask = 0;
    int m_shift = 64;
};

} // namespace kit

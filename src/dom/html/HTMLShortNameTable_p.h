#pragma once

// A fixed table of short names (at most 12 bytes, compared exactly) for the
// look-ups the scanner makes for every tag and attribute of a page: element
// names and the common attribute names. A name is packed into two words, so
// a look-up is a hash and one or two integer compares where a binary search
// or a walk over the names compared strings at every step.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

template <class Value, std::size_t Size>
class HTMLShortNameTable
{
public:
    static constexpr std::size_t kLongestName = 12;

    // Adds a name; a name too long or already there is left out.
    void insert(const char *name, std::size_t length, Value value)
    {
        if (length == 0 || length > kLongestName || mCount * 2 >= Size)
            return;
        const Key key = pack(name, length);
        std::size_t slot = slotOf(key);
        while (mSlots[slot].used) {
            if (mSlots[slot].key == key)
                return;
            slot = (slot + 1) & kMask;
        }
        mSlots[slot] = {key, value, true};
        ++mCount;
    }

    // The value of the name, or `none`.
    Value find(const char *name, std::size_t length, Value none) const
    {
        if (length == 0 || length > kLongestName)
            return none;
        return findKey(pack(name, length), none);
    }

    // The same for the name with its ASCII letters in upper case (or lower
    // case), folded eight at a time as the name is packed instead of
    // copied one by one first. Reads kLongestName bytes from `name`
    // whatever its length: the caller makes sure that they are there.
    enum ECase { kUpperCase, kLowerCase };
    Value findFolding(const char *name, std::size_t length, ECase toCase, Value none) const
    {
        if (length == 0 || length > kLongestName)
            return none;
        if constexpr (std::endian::native != std::endian::little) {
            char folded[kLongestName];
            for (std::size_t i = 0; i < length; ++i)
                folded[i] = foldByte(name[i], toCase);
            return find(folded, length, none);
        } else {
            std::uint64_t head = 0;
            std::uint32_t rest = 0;
            std::memcpy(&head, name, 8);
            std::memcpy(&rest, name + 8, 4);
            if (length < 8) {
                head &= (std::uint64_t(1) << (8 * length)) - 1;
                rest = 0;
            } else if (length < 12) {
                rest &= std::uint32_t((std::uint64_t(1) << (8 * (length - 8))) - 1);
            }
            Key key;
            key.head = foldWord(head, toCase);
            key.tail = foldWord(rest, toCase) | (std::uint64_t(length) << 32);
            return findKey(key, none);
        }
    }

private:
    static_assert((Size & (Size - 1)) == 0, "a power of two");
    static constexpr std::size_t kMask = Size - 1;

    // Bytes 0 to 7; then bytes 8 to 11 with the length above them.
    struct Key
    {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        bool operator==(const Key &) const = default;
    };
    struct Slot
    {
        Key key;
        Value value{};
        bool used = false;
    };

    static Key pack(const char *name, std::size_t length)
    {
        char bytes[16] = {};
        std::memcpy(bytes, name, length);
        Key key;
        std::memcpy(&key.head, bytes, 8);
        std::uint32_t rest = 0;
        std::memcpy(&rest, bytes + 8, 4);
        key.tail = rest | (std::uint64_t(length) << 32);
        return key;
    }
    Value findKey(const Key &key, Value none) const
    {
        for (std::size_t slot = slotOf(key);; slot = (slot + 1) & kMask) {
            const Slot &candidate = mSlots[slot];
            if (!candidate.used)
                return none;
            if (candidate.key == key)
                return candidate.value;
        }
    }
    static char foldByte(char c, ECase toCase)
    {
        if (toCase == kUpperCase)
            return c >= 'a' && c <= 'z' ? char(c - 32) : c;
        return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    }
    // Each byte of the word that is a letter of the other case moved to the
    // case asked for; bytes above 127 and all others stay as they are.
    static std::uint64_t foldWord(std::uint64_t word, ECase toCase)
    {
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        constexpr std::uint64_t kHigh = kOnes * 0x80;
        const std::uint64_t first = toCase == kUpperCase ? 'a' : 'A';
        const std::uint64_t low = word & ~kHigh;
        // The high bit of each byte: set from `first` on, and past the last letter.
        const std::uint64_t fromFirst = low + kOnes * (0x80 - first);
        const std::uint64_t pastLast = low + kOnes * (0x80 - (first + 26));
        const std::uint64_t letters = fromFirst & ~pastLast & ~word & kHigh;
        return toCase == kUpperCase ? word - (letters >> 2) : word + (letters >> 2);
    }
    static std::size_t slotOf(const Key &key)
    {
        const std::uint64_t mixed = key.head * 0x9E3779B97F4A7C15ull ^ key.tail * 0xC2B2AE3D27D4EB4Full;
        return std::size_t(mixed >> 32) & kMask;
    }

    std::array<Slot, Size> mSlots{};
    std::size_t mCount = 0;
};

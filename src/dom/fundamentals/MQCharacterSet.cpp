/*
 * Implements a set of UTF-16 code units in two halves. Units below 256 are bits in the 64-bit
 * words of mLow; those from U+0100 up are sorted, disjoint ranges in mHighExceptions, which list
 * the members or, when mHighAll is set, the non-members. Additions to the high half expand it with
 * highMembers, append ranges and store the result through setHighMembers, which restores order and
 * picks the shorter form. Inversion only flips bits and the flag, so intersection and removal are
 * built on it. The predefined sets are created on first use and shared by reference.
 */
#include "dom/fundamentals/MQCharacterSet.h"

#include <algorithm>

namespace {

constexpr char16_t kHighFirst = 0x100;
constexpr char16_t kHighLast = 0xFFFF;

using Range = std::pair<char16_t, char16_t>;

// Sorts and merges overlapping or adjacent ranges.
std::vector<Range> normalised(std::vector<Range> ranges)
{
    // Sorting by first unit means each range need only be compared with the last one written out.
    std::sort(ranges.begin(), ranges.end());
    std::vector<Range> out;
    for (const Range &r : ranges) {
        // The added 1 joins neighbours as well as overlaps: 0x100-0x110 and 0x111-0x120 become
        // 0x100-0x120. The max below covers a range that lies wholly inside the previous one.
        if (!out.empty() && int(r.first) <= int(out.back().second) + 1)
            out.back().second = std::max(out.back().second, r.second);
        else
            out.push_back(r);
    }
    return out;
}

// The complement of sorted disjoint ranges within U+0100..U+FFFF.
std::vector<Range> complemented(const std::vector<Range> &ranges)
{
    std::vector<Range> out;
    // An int, so that a range ending at 0xFFFF moves it to 0x10000 and the final test fails. In a
    // char16_t it would wrap to 0 and add a false range.
    int next = kHighFirst;
    for (const Range &r : ranges) {
        // Writes the gap before each range. For 0x2000-0x200A alone the result is 0x100-0x1FFF and
        // 0x200B-0xFFFF.
        if (int(r.first) > next)
            out.emplace_back(char16_t(next), char16_t(r.first - 1));
        next = int(r.second) + 1;
    }
    if (next <= int(kHighLast))
        out.emplace_back(char16_t(next), kHighLast);
    return out;
}

} // namespace

MQCharacterSet MQCharacterSet::fromString(QStringView characters)
{
    MQCharacterSet set;
    set.addCharactersInString(characters);
    return set;
}

MQCharacterSet MQCharacterSet::fromRange(char16_t first, char16_t last)
{
    MQCharacterSet set;
    set.addRange(first, last);
    return set;
}

// Expects c to be 0x100 or more, as the low half isn't consulted here.
bool MQCharacterSet::containsHigh(char16_t c) const
{
    // Binary search for the last range starting at or before c.
    auto it = std::upper_bound(mHighExceptions.begin(), mHighExceptions.end(), c,
                               [](char16_t value, const Range &r) { return value < r.first; });
    bool exception = false;
    if (it != mHighExceptions.begin()) {
        --it;
        exception = c <= it->second;
    }
    // Acts as an exclusive or: a listed unit is a member when mHighAll is false and a non-member
    // when it is true.
    return mHighAll != exception;
}

std::vector<MQCharacterSet::Range> MQCharacterSet::highMembers() const
{
    return mHighAll ? complemented(mHighExceptions) : mHighExceptions;
}

void MQCharacterSet::setHighMembers(std::vector<Range> members)
{
    members = normalised(std::move(members));
    // Needs the sorted and merged list, so it has to follow normalised.
    std::vector<Range> complement = complemented(members);
    // Keep whichever form needs fewer ranges, so "everything but a few" stays short.
    if (complement.size() < members.size()) {
        // For the whole high half, members is one range and the complement is empty, so the flag
        // is set with no exceptions. On a tie the plain member list is kept.
        mHighAll = true;
        mHighExceptions = std::move(complement);
    } else {
        mHighAll = false;
        mHighExceptions = std::move(members);
    }
}

void MQCharacterSet::addCharacter(char16_t c)
{
    addRange(c, c);
}

void MQCharacterSet::addCharactersInString(QStringView characters)
{
    // Works on code units, so a character beyond U+FFFF adds its two surrogates as separate
    // members.
    for (QChar c : characters)
        addCharacter(c.unicode());
}

void MQCharacterSet::addRange(char16_t first, char16_t last)
{
    // A reversed range adds nothing.
    if (first > last)
        return;
    // A range may straddle the halves: 0xF0-0x110 sets bits for 0xF0-0xFF here and stores
    // 0x100-0x110 below. The upper bits of c pick the word and the lower six the bit, so 'a' (97)
    // is bit 33 of word 1.
    for (int c = first; c <= int(last) && c < 256; ++c)
        mLow[c >> 6] |= quint64(1) << (c & 63);
    if (last >= kHighFirst) {
        std::vector<Range> members = highMembers();
        members.emplace_back(std::max(first, kHighFirst), last);
        setHighMembers(std::move(members));
    }
}

void MQCharacterSet::removeCharacter(char16_t c)
{
    if (c < 256) {
        mLow[c >> 6] &= ~(quint64(1) << (c & 63));
        return;
    }
    if (!containsHigh(c))
        return;
    // Intersects with "everything except c". The inverted set has all its low bits on, so the low
    // half comes through unchanged.
    MQCharacterSet single = fromRange(c, c);
    single.invert();
    formIntersection(single);
}

void MQCharacterSet::formUnion(const MQCharacterSet &other)
{
    for (size_t i = 0; i < mLow.size(); ++i)
        mLow[i] |= other.mLow[i];
    // The two sets may be stored in opposite forms, so both are expanded to plain members before
    // they are joined.
    std::vector<Range> members = highMembers();
    const std::vector<Range> theirs = other.highMembers();
    members.insert(members.end(), theirs.begin(), theirs.end());
    setHighMembers(std::move(members));
}

void MQCharacterSet::formIntersection(const MQCharacterSet &other)
{
    // A ∩ B = ¬(¬A ∪ ¬B)
    invert();
    formUnion(other.inverted());
    invert();
}

void MQCharacterSet::invert()
{
    for (quint64 &word : mLow)
        word = ~word;
    // The ranges stay as they are; flipping the flag swaps their meaning from members to
    // non-members.
    mHighAll = !mHighAll;
}

MQCharacterSet MQCharacterSet::inverted() const
{
    MQCharacterSet copy = *this;
    copy.invert();
    return copy;
}

MQCharacterSet MQCharacterSet::unitedWith(const MQCharacterSet &other) const
{
    MQCharacterSet copy = *this;
    copy.formUnion(other);
    return copy;
}

bool MQCharacterSet::isEmpty() const
{
    // Asks for the members, not the stored ranges: an empty exception list with mHighAll set means
    // a full high half.
    return std::all_of(mLow.begin(), mLow.end(), [](quint64 w) { return w == 0; })
        && highMembers().empty();
}

bool MQCharacterSet::operator==(const MQCharacterSet &other) const
{
    // Equal sets can be stored in either form, so the expanded members are compared. These are
    // sorted and merged in both cases, which gives one list per set.
    return mLow == other.mLow && highMembers() == other.highMembers();
}

const MQCharacterSet &MQCharacterSet::characterSet_Empty()
{
    static const MQCharacterSet set;
    return set;
}

const MQCharacterSet &MQCharacterSet::characterSet_Full()
{
    static const MQCharacterSet set = characterSet_Empty().inverted();
    return set;
}

const MQCharacterSet &MQCharacterSet::characterSet_az()
{
    static const MQCharacterSet set = fromRange(u'a', u'z');
    return set;
}

const MQCharacterSet &MQCharacterSet::characterSet_AZ()
{
    static const MQCharacterSet set = fromRange(u'A', u'Z');
    return set;
}

const MQCharacterSet &MQCharacterSet::characterSet_azAZ()
{
    // The sets it draws on are built inside their own functions on demand, so the order of first
    // calls doesn't matter.
    static const MQCharacterSet set = characterSet_az().unitedWith(characterSet_AZ());
    return set;
}

const MQCharacterSet &MQCharacterSet::characterSet_09()
{
    static const MQCharacterSet set = fromRange(u'0', u'9');
    return set;
}

const MQCharacterSet &MQCharacterSet::whitespaceAndNewlineCharacterSet()
{
    // Built in a lambda so that the shared set can be const. Units up to 0xA0 land in the bitmap,
    // and the rest form six separate ranges.
    static const MQCharacterSet set = [] {
        MQCharacterSet s = fromRange(0x09, 0x0D);
        s.addCharacter(0x20);
        s.addCharacter(0x85);
        s.addCharacter(0xA0);
        s.addCharacter(0x1680);
        s.addRange(0x2000, 0x200A);
        s.addRange(0x2028, 0x2029);
        s.addCharacter(0x202F);
        s.addCharacter(0x205F);
        s.addCharacter(0x3000);
        return s;
    }();
    return set;
}

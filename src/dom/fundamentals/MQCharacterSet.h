#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <utility>
#include <vector>

// An immutable-once-built set of UTF-16 code units with a cheap membership
// test: a bitmap for U+0000..U+00FF, and above that a default membership
// ("every high character" or "none") with a sorted list of ranges that are the
// exception to it. Inverting a set therefore costs nothing, and the sets the
// scanners use (ASCII classes, "everything but a few characters", "every
// non-ASCII character") are a bitmap test in the common case.
//
// The byte scanner asks `contains(char)`, which only ever touches the bitmap:
// a page byte is one character U+0000..U+00FF.
//
// The shared sets below are built once per process, on first use, from any
// thread (function-local statics), and never change afterwards.
class MQCharacterSet
{
public:
    MQCharacterSet() = default;

    static MQCharacterSet fromString(QStringView characters);
    static MQCharacterSet fromRange(char16_t first, char16_t last);

    bool contains(char16_t c) const
    {
        if (c < 256)
            return (mLow[c >> 6] >> (c & 63)) & 1u;
        return containsHigh(c);
    }
    bool contains(char c) const
    {
        const unsigned char u = static_cast<unsigned char>(c);
        return (mLow[u >> 6] >> (u & 63)) & 1u;
    }
    bool contains(QChar c) const { return contains(c.unicode()); }

    // Building.
    void addCharacter(char16_t c);
    void addCharactersInString(QStringView characters);
    void addRange(char16_t first, char16_t last);
    void removeCharacter(char16_t c);
    void formUnion(const MQCharacterSet &other);
    void formIntersection(const MQCharacterSet &other);
    void invert();
    MQCharacterSet inverted() const;
    MQCharacterSet unitedWith(const MQCharacterSet &other) const;

    bool isEmpty() const;
    bool operator==(const MQCharacterSet &other) const;

    // The shared sets.
    static const MQCharacterSet &characterSet_Empty();
    static const MQCharacterSet &characterSet_Full();
    static const MQCharacterSet &characterSet_az();
    static const MQCharacterSet &characterSet_AZ();
    static const MQCharacterSet &characterSet_azAZ();
    static const MQCharacterSet &characterSet_09();
    // Unicode white space and line separators (the general scanner's default
    // set of characters to skip): U+0009..U+000D, U+0020, U+0085, U+00A0 and
    // the space separators above U+00FF.
    static const MQCharacterSet &whitespaceAndNewlineCharacterSet();

private:
    using Range = std::pair<char16_t, char16_t>;   // inclusive, both >= 0x100

    bool containsHigh(char16_t c) const;
    std::vector<Range> highMembers() const;        // member ranges above U+00FF
    void setHighMembers(std::vector<Range> members);

    std::array<quint64, 4> mLow{};   // U+0000..U+00FF
    bool mHighAll = false;           // default membership of U+0100..U+FFFF
    std::vector<Range> mHighExceptions;   // sorted, disjoint, not adjacent
};

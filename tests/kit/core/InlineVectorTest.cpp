#include "kit/core/InlineVector.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// An element that owns a block of the heap and counts the ones alive, so a
// leaked, doubled or never-made element shows (and ASan sees a block used
// after it went).
struct Counted
{
    static inline int alive = 0;
    std::unique_ptr<std::string> text;

    explicit Counted(std::string s) : text(std::make_unique<std::string>(std::move(s))) { ++alive; }
    Counted(const Counted &other) : text(std::make_unique<std::string>(*other.text)) { ++alive; }
    Counted(Counted &&other) noexcept : text(std::move(other.text)) { ++alive; }
    Counted &operator=(const Counted &other)
    {
        text = std::make_unique<std::string>(*other.text);
        return *this;
    }
    Counted &operator=(Counted &&other) noexcept = default;
    ~Counted() { --alive; }
    // A moved-from element reads as "" (it is only ever destroyed or
    // assigned to).
    std::string value() const { return text ? *text : std::string(); }
    bool operator==(const Counted &other) const { return value() == other.value(); }
};

template <std::size_t N>
std::vector<std::string> valuesOf(const kit::InlineVector<Counted, N> &v)
{
    std::vector<std::string> out;
    for (const Counted &c : v)
        out.push_back(c.value());
    return out;
}

std::vector<std::string> valuesOf(const std::vector<Counted> &v)
{
    std::vector<std::string> out;
    for (const Counted &c : v)
        out.push_back(c.value());
    return out;
}

} // namespace

// Random edits of every kind, on vectors that start inline and move to the
// heap and back (a clear keeps the heap block, as std::vector does; a move
// onto an inline one brings its elements): each step agrees with
// std::vector.
TEST(InlineVector, EditsAgreeWithStdVector)
{
    {
        std::mt19937 random(99);
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        kit::InlineVector<Counted, 2> v;
        std::vector<Counted> oracle;
        int made = 0;
        auto next = [&] { return Counted("e" + std::to_string(made++)); };
        for (int step = 0; step < 3000; ++step) {
            const int size = int(oracle.size());
            switch (pick(11)) {
            case 0:
            case 1: {
                Counted c = next();
                v.push_back(c);
                oracle.push_back(c);
                break;
            }
            case 2:
                if (size > 0) {   // an element of the vector itself, pushed as it grows
                    const int at = pick(size);
                    v.push_back(v[size_t(at)]);
                    oracle.push_back(oracle[size_t(at)]);
                }
                break;
            case 3: {
                const int at = pick(size + 1);
                std::vector<Counted> range;
                for (int i = pick(4); i > 0; --i)
                    range.push_back(next());
                v.insert(v.begin() + at, range.begin(), range.end());
                oracle.insert(oracle.begin() + at, range.begin(), range.end());
                break;
            }
            case 4: {
                const int from = pick(size + 1);
                const int to = from + pick(size - from + 1);
                v.erase(v.begin() + from, v.begin() + to);
                oracle.erase(oracle.begin() + from, oracle.begin() + to);
                break;
            }
            case 5:
                if (size > 0) {
                    v.pop_back();
                    oracle.pop_back();
                }
                break;
            case 6:
                if (pick(8) == 0) {
                    v.clear();
                    oracle.clear();
                }
                break;
            case 7: {   // copied, then the copy moved onto the original
                kit::InlineVector<Counted, 2> copy = v;
                ASSERT_EQ(valuesOf(copy), valuesOf(oracle)) << "step " << step;
                EXPECT_TRUE(copy == v);
                if (!copy.empty()) {
                    copy.back() = Counted("changed");
                    EXPECT_FALSE(copy == v);
                    copy.back() = v.back();
                }
                v = std::move(copy);
                EXPECT_TRUE(copy.empty());
                break;
            }
            case 8: {   // moved out and back
                kit::InlineVector<Counted, 2> moved(std::move(v));
                EXPECT_TRUE(v.empty());
                v = std::move(moved);
                break;
            }
            case 9: {   // one element made for the place
                const int at = pick(size + 1);
                Counted c = next();
                oracle.insert(oracle.begin() + at, c);
                v.insert(v.begin() + at, std::move(c));
                break;
            }
            default:
                if (size > 0) {
                    const int at = pick(size);
                    v.insert(v.begin() + at, v[size_t(size - 1)]);
                    oracle.insert(oracle.begin() + at, oracle[size_t(size - 1)]);
                }
                break;
            }
            ASSERT_EQ(valuesOf(v), valuesOf(oracle)) << "step " << step;
            ASSERT_EQ(v.empty(), oracle.empty());
            if (!oracle.empty()) {
                ASSERT_EQ(v.front().value(), oracle.front().value());
                ASSERT_EQ(v.back().value(), oracle.back().value());
            }
            ASSERT_GE(v.capacity(), v.size());
        }
    }
    EXPECT_EQ(Counted::alive, 0);
}

// Up to N elements the vector holds no block of the heap; past it, it does,
// and a vector moved from gives its block away.
TEST(InlineVector, HoldsItsFirstElementsInPlace)
{
    struct Case
    {
        std::size_t count;
        bool inlineWithOne;
        bool inlineWithTwo;
    };
    const std::vector<Case> cases = {{0, true, true}, {1, true, true}, {2, false, true}, {3, false, false}};
    for (const Case &c : cases) {
        kit::InlineVector<Counted, 1> one;
        kit::InlineVector<Counted, 2> two;
        for (std::size_t i = 0; i < c.count; ++i) {
            one.emplace_back(std::to_string(i));
            two.emplace_back(std::to_string(i));
        }
        EXPECT_EQ(one.isInline(), c.inlineWithOne) << c.count;
        EXPECT_EQ(two.isInline(), c.inlineWithTwo) << c.count;
        const Counted *first = c.count ? &one[0] : nullptr;
        kit::InlineVector<Counted, 1> taken(std::move(one));
        EXPECT_TRUE(one.isInline() && one.empty()) << c.count;
        EXPECT_EQ(taken.size(), c.count);
        if (c.count > 1) {
            EXPECT_EQ(&taken[0], first) << "the heap block moves with the elements";
        }
        for (std::size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(taken[i].value(), std::to_string(i));
    }
    EXPECT_EQ(Counted::alive, 0);
}

// The flat hash table against std::unordered_map: the same answers through
// insertions, look-ups, keys that share a hash, growth, dropping and
// clearing.

#include "kit/core/FlatHashTable.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QString>

#include <random>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

using Entry = std::pair<QString, int>;

// The hashes the table is given: `spread` keeps every key's own, the others
// give many keys one hash (all, or those equal modulo a few), or hashes
// that differ only in the bits a slot is not chosen by, or only in the
// bits of the tag.
enum class Spread { Own, One, Few, HighOnly, LowOnly };

size_t hashOf(const QString &key, Spread spread)
{
    const size_t own = qHash(key, 0);
    switch (spread) {
    case Spread::Own:
        return own;
    case Spread::One:
        return 42;
    case Spread::Few:
        return own % 5;
    case Spread::HighOnly:
        return own << 40;
    case Spread::LowOnly:
        return own & 0xFF;
    }
    return own;
}

class Checked
{
public:
    explicit Checked(Spread spread) : m_spread(spread) {}

    void insertOrAssign(const QString &key, int value)
    {
        const size_t hash = hashOf(key, m_spread);
        if (Entry *found = m_table.find(hash, [&](const Entry &e) { return e.first == key; }))
            found->second = value;
        else
            m_table.insert(hash, Entry{key, value});
        m_oracle[key.toStdString()] = value;
    }

    // Whether the table answers every key as the oracle does, those it
    // holds and `absent` ones.
    void expectSame(const std::vector<QString> &absent, const std::string &where) const
    {
        ASSERT_EQ(m_table.size(), m_oracle.size()) << where;
        for (const auto &[key, value] : m_oracle) {
            const QString k = QString::fromStdString(key);
            const Entry *found = m_table.find(hashOf(k, m_spread), [&](const Entry &e) { return e.first == k; });
            ASSERT_NE(found, nullptr) << where << ": " << key;
            EXPECT_EQ(found->second, value) << where << ": " << key;
        }
        for (const QString &k : absent) {
            if (m_oracle.count(k.toStdString()))
                continue;
            EXPECT_EQ(m_table.find(hashOf(k, m_spread), [&](const Entry &e) { return e.first == k; }), nullptr)
                << where << ": " << k.toStdString();
        }
        size_t walked = 0;
        m_table.forEach([&](const Entry &e) {
            ++walked;
            const auto it = m_oracle.find(e.first.toStdString());
            EXPECT_TRUE(it != m_oracle.end() && it->second == e.second) << where << ": " << e.first.toStdString();
        });
        EXPECT_EQ(walked, m_oracle.size()) << where;
    }

    template <typename Drop>
    void eraseIf(Drop drop)
    {
        m_table.eraseIf([&](const Entry &e) { return drop(e.second); });
        std::erase_if(m_oracle, [&](const auto &kv) { return drop(kv.second); });
    }

    void clear()
    {
        m_table.clear();
        m_oracle.clear();
    }

private:
    Spread m_spread;
    kit::FlatHashTable<Entry> m_table;
    std::unordered_map<std::string, int> m_oracle;
};

QString keyOf(int i)
{
    return QStringLiteral("key %1").arg(i);
}

TEST(FlatHashTable, AnswersAsAnUnorderedMapDoes)
{
    struct Case
    {
        const char *name;
        Spread spread;
        int keys;   // distinct keys met (growth: many more than the first slots)
    };
    const Case cases[] = {
        {"own hashes", Spread::Own, 5000},         {"one hash for all", Spread::One, 300},
        {"five hashes", Spread::Few, 1000},        {"hashes apart in high bits only", Spread::HighOnly, 3000},
        {"hashes apart in low bits only", Spread::LowOnly, 2000}, {"a handful", Spread::Own, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Checked table(c.spread);
        std::vector<QString> absent;
        for (int i = 0; i < 50; ++i)
            absent.push_back(keyOf(c.keys + 1000 + i));
        absent.push_back(QString());
        table.expectSame(absent, "empty");

        std::mt19937 random(7);
        std::uniform_int_distribution<int> keyDraw(0, c.keys - 1);
        // Insertions, some of keys already there (the value is replaced).
        for (int step = 0; step < 3 * c.keys; ++step)
            table.insertOrAssign(keyOf(keyDraw(random)), step);
        table.expectSame(absent, "filled");

        // Dropping some keeps the others findable, and the dropped ones
        // come back when added again.
        table.eraseIf([](int value) { return value % 3 == 0; });
        table.expectSame(absent, "after dropping a third");
        for (int i = 0; i < c.keys; i += 2)
            table.insertOrAssign(keyOf(i), -i);
        table.expectSame(absent, "refilled");

        table.eraseIf([](int) { return false; });
        table.expectSame(absent, "after dropping none");

        table.clear();
        table.expectSame(absent, "cleared");
        for (int i = 0; i < c.keys; ++i)
            table.insertOrAssign(keyOf(i), i);
        table.expectSame(absent, "filled after clearing");
        table.eraseIf([](int) { return true; });
        table.expectSame(absent, "after dropping all");
        table.insertOrAssign(keyOf(1), 1);
        table.expectSame(absent, "one after dropping all");
    }
}

// Entries that share a hash and all match are found in the order they were
// added (a cache that keeps several entries under one hash finds the first).
TEST(FlatHashTable, EqualHashesAreFoundInTheOrderAdded)
{
    kit::FlatHashTable<std::pair<int, int>> table;
    for (int i = 0; i < 40; ++i)
        table.insert(size_t(i % 2), {i % 4, i});
    struct Row
    {
        size_t hash;
        int kind;
        int first;   // -1: none
    };
    const Row rows[] = {{0, 0, 0}, {1, 1, 1}, {0, 2, 2}, {1, 3, 3}, {0, 1, -1}, {2, 0, -1}};
    for (const Row &row : rows) {
        const auto *found = table.find(row.hash, [&](const std::pair<int, int> &e) { return e.first == row.kind; });
        if (row.first < 0) {
            EXPECT_EQ(found, nullptr) << row.hash << " " << row.kind;
        } else {
            ASSERT_NE(found, nullptr) << row.hash << " " << row.kind;
            EXPECT_EQ(found->second, row.first) << row.hash << " " << row.kind;
        }
    }
    table.eraseIf([](const std::pair<int, int> &e) { return e.second < 4; });
    const auto *next = table.find(0, [](const std::pair<int, int> &e) { return e.first == 0; });
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->second, 4);
}

} // namespace

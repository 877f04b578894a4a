// The table cache's map of records by row id: one record per row id, found
// after growing and after erasing others from its probe runs; row id 0 too.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "store/DBModelObject.hpp"
#include "store/DBTableCache.hpp"

namespace {

using Record = std::shared_ptr<DBModelObject>;

// The map agrees with a std::map on every row id asked for (and on 0 and its neighbours).
void expectSame(const RecordsByRowID& records, const std::map<std::uint32_t, Record>& expected,
                std::vector<std::uint32_t> asked) {
    ASSERT_EQ(records.size(), expected.size());
    for (std::uint32_t rowid : std::vector<std::uint32_t>(asked)) {
        asked.push_back(rowid + 1);
        asked.push_back(rowid + 512);
    }
    asked.push_back(0);
    for (std::uint32_t rowid : asked) {
        const Record* held = records.find(rowid);
        auto it = expected.find(rowid);
        if (it == expected.end()) {
            ASSERT_EQ(held, nullptr) << rowid;
        } else {
            ASSERT_NE(held, nullptr) << rowid;
            ASSERT_EQ(*held, it->second) << rowid;
        }
    }
    std::size_t visited = 0;
    records.forEach([&](const Record& record) {
        ++visited;
        EXPECT_NE(record, nullptr);
    });
    EXPECT_EQ(visited, expected.size());
}

TEST(RecordsByRowIDTest, KeepsTheFirstRecordOfARowID) {
    RecordsByRowID records;
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(records.find(0), nullptr);
    EXPECT_EQ(records.find(7), nullptr);
    for (std::uint32_t rowid : {7u, 0u, 0xFFFFFFFFu}) {
        auto first = std::make_shared<DBModelObject>(), second = std::make_shared<DBModelObject>();
        auto [held, inserted] = records.emplace(rowid, first);
        EXPECT_TRUE(inserted);
        EXPECT_EQ(*held, first);
        auto [again, insertedAgain] = records.emplace(rowid, second);
        EXPECT_FALSE(insertedAgain) << rowid;
        EXPECT_EQ(*again, first) << rowid;
    }
    EXPECT_EQ(records.size(), 3u);
    records.erase(0);
    records.erase(8);   // not there: nothing happens
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(records.find(0), nullptr);

    RecordsByRowID other;
    other.swap(records);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(records.find(7), nullptr);
    EXPECT_NE(other.find(7), nullptr);
    EXPECT_NE(other.find(0xFFFFFFFFu), nullptr);
}

TEST(RecordsByRowIDTest, GrowsAndErasesInsideProbeRuns) {
    // Dense row ids (a table's usual keys) and row ids a multiple of 2^16
    // apart, which share a slot and make long probe runs (those at 8191 more
    // start in the last slot of any size up to 8192 and wrap round the end),
    // then random erasures and insertions, checked against an ordered map
    // after each round.
    RecordsByRowID records;
    std::map<std::uint32_t, Record> expected;
    const std::uint32_t neverAsked = 201 * 65536 + 1;
    std::vector<std::uint32_t> asked;
    for (std::uint32_t rowid = 1; rowid <= 2000; ++rowid) asked.push_back(rowid);
    for (std::uint32_t i = 1; i <= 200; ++i) asked.push_back(i * 65536 + (i % 2 ? 8191 : 1));
    for (std::uint32_t rowid : asked) {
        auto record = std::make_shared<DBModelObject>();
        records.emplace(rowid, record);
        expected[rowid] = record;
    }
    expectSame(records, expected, asked);
    std::mt19937 random(35);
    std::uniform_int_distribution<std::size_t> pick(0, asked.size() - 1);
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 3000; ++i) {
            const std::uint32_t rowid = asked[pick(random)];
            if (random() % 2) {
                records.erase(rowid);
                expected.erase(rowid);
            } else {
                auto record = std::make_shared<DBModelObject>();
                if (records.emplace(rowid, record).second) expected[rowid] = record;
            }
        }
        expectSame(records, expected, asked);
    }
    for (std::uint32_t rowid : asked) records.erase(rowid);
    EXPECT_TRUE(records.empty());
    expectSame(records, {}, asked);
    EXPECT_EQ(records.find(neverAsked), nullptr);
}

}  // namespace

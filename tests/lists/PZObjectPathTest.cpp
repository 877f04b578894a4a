/*
 * Checks how two PZObjectPaths are compared and how a path's row is moved. Section name and row id
 * decide when both paths are named; otherwise the index paths do. The helpers named() and at()
 * build the two kinds.
 */
#include <gtest/gtest.h>

#include "lists/PZObjectPath.hpp"

using platform::IndexPath;

namespace {

// A null section gives a path without a name. The index path is set even when empty, which leaves
// the path unplaced.
PZObjectPath named(std::int32_t rowid, const char* section, std::optional<IndexPath> at = std::nullopt) {
    PZObjectPath path = PZObjectPath::pzObjectPathForRowID(rowid, section ? std::optional<std::string>(section)
                                                                          : std::nullopt);
    path.setTableIndexPath(at);
    return path;
}

// Takes the row first, but IndexPath braces take the section first: at(4, 2) equals IndexPath{2,
// 4}.
PZObjectPath at(std::int32_t row, std::int32_t section) {
    return PZObjectPath::pzObjectPathForIndexPath(IndexPath::indexPathForRow(row, section));
}

}  // namespace

TEST(ObjectPaths, Equality) {
    struct Case {
        const char* what;
        PZObjectPath a, b;
        bool equal;
    };
    const Case cases[] = {
        {"same section and row id, different index paths", named(7, "Work", IndexPath{0, 1}),
         named(7, "Work", IndexPath{3, 9}), true},
        {"same section, other row id", named(7, "Work", IndexPath{0, 1}), named(8, "Work", IndexPath{0, 1}), false},
        {"section names compared exactly", named(7, "Work"), named(7, "work"), false},
        {"named against index-only: by index path", named(7, "Work", IndexPath{2, 4}), at(4, 2), true},
        {"named against index-only, other index path", named(7, "Work", IndexPath{2, 4}), at(5, 2), false},
        {"named without index path against index-only", named(7, "Work"), at(0, 0), false},
        {"empty section name counts as none", named(7, "", IndexPath{1, 1}), named(9, "", IndexPath{1, 1}), true},
        {"no names, no index paths", PZObjectPath(), PZObjectPath(), false},
        {"index-only, same", at(3, 1), at(3, 1), true},
        {"index-only, other section", at(3, 1), at(3, 2), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.isEqualToObjectPath(c.b), c.equal) << c.what;
        // Equality must not depend on which side is asked.
        EXPECT_EQ(c.b.isEqualToObjectPath(c.a), c.equal) << c.what << " (reversed)";
    }
}

TEST(ObjectPaths, RowMoves) {
    PZObjectPath bare = named(4, "Home");
    // Without an index path there is no row to raise, so nothing happens, whereas setRowToZero()
    // creates {0, 0}.
    bare.incrementRow();
    EXPECT_FALSE(bare.indexPath());
    bare.setRowToZero();
    ASSERT_TRUE(bare.indexPath());
    EXPECT_EQ(*bare.indexPath(), (IndexPath{0, 0}));

    PZObjectPath placed = at(5, 3);
    placed.incrementRow();
    EXPECT_EQ(*placed.indexPath(), (IndexPath{3, 6}));
    // Only the row is reset; section 3 stays.
    placed.setRowToZero();
    EXPECT_EQ(*placed.indexPath(), (IndexPath{3, 0}));
    EXPECT_EQ(placed.rowid(), 0);
    EXPECT_FALSE(placed.sectionName());
}

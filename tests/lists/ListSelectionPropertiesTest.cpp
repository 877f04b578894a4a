/*
 * Checks the snapshot of list settings that selectionProperties builds from the stored preferences
 * plus a list type, a group and a subtasks flag. The tests write preferences through PZPrefs and
 * then take a snapshot, which keeps its values until update reads the preferences again. They
 * cover the filter switches, the registered defaults, the scope, equality with hashing, and
 * copying. Preferences are shared state, so the order of setter calls and snapshots decides what
 * each object holds.
 */
#include <gtest/gtest.h>

#include "lists/ListSelectionProperties.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/PZPrefs.hpp"
#include "tests/lists/ListsFixture.hpp"

namespace {

using Snapshots = ListsTest;

// Stores values that can be told from the defaults: completed becomes 2 where the default is 1,
// and the first sort field 1 where it is 5. The three disable switches are left alone, so a test
// that needs them in a given state sets them itself.
void setEveryFilter() {
    PZPrefs::setShouldFilterCompleted(2);
    PZPrefs::setShouldFilterDeferred(true);
    PZPrefs::setShouldFilterFutureTasks(true);
    PZPrefs::setShouldFilterNegative(true);
    PZPrefs::setShouldFilterSubtasks(true);
    PZPrefs::setContextNamesToFilter({"4", "7"});
    PZPrefs::setTagNamesToFilter({"home", "<"});
    PZPrefs::setHotlistPriority(2);
    PZPrefs::setSortFieldFirst(1);
    PZPrefs::setFieldDisplayOrder({2, 5, 9, 4, 11, 10, -1, -3});
}

TEST_F(Snapshots, FiltersFollowTheirSwitches) {
    setEveryFilter();
    struct Case {
        const char* name;
        // These are the values of the disable switches, so true turns filtering off. With all set,
        // both name lists are absent and the hide settings read 0 or false, though the other two
        // switches are false. The context and tags switches each remove just their own list.
        bool all, context, tags;
        bool expectContexts, expectTags, expectHides;
    } cases[] = {
        {"filters on", false, false, false, true, true, true},
        {"all filters off", true, false, false, false, false, false},
        {"tag filter off", false, false, true, true, false, true},
        {"context filter off", false, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        // All three switches are written in each round because preferences outlive it: without
        // this, the second case's true would still disable everything in the third.
        PZPrefs::setShouldDisableFilters(c.all);
        PZPrefs::setShouldDisableContextFilter(c.context);
        PZPrefs::setShouldDisableTagsFilter(c.tags);
        auto p = ListSelectionProperties::selectionProperties(1, 5, false);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.contextNamesToFilter().has_value(), c.expectContexts);
        if (c.expectContexts) {
            EXPECT_EQ(*p.contextNamesToFilter(), (std::vector<std::string>{"4", "7"}));
        }
        EXPECT_EQ(p.tagNamesToFilter().has_value(), c.expectTags);
        if (c.expectTags) {
            EXPECT_EQ(*p.tagNamesToFilter(), (std::vector<std::string>{"home", "<"}));
        }
        // This setting is a number, not a flag: the stored 2 comes through whole, and 0 stands for
        // filters off.
        EXPECT_EQ(p.shouldFilterCompleted(), c.expectHides ? 2 : 0);
        EXPECT_EQ(p.shouldFilterDeferred(), c.expectHides);
        EXPECT_EQ(p.shouldFilterFutureTasks(), c.expectHides);
        EXPECT_EQ(p.shouldFilterNegative(), c.expectHides);
        EXPECT_EQ(p.shouldFilterSubtasks(), c.expectHides);
        // Sort fields, hotlist rules and field visibility are copied whatever the filters say.
        EXPECT_EQ(p.sortFieldFirst(), 1);
        EXPECT_EQ(p.hotlistPriority(), 2);
        EXPECT_TRUE(p.showContext() && p.showDueDate() && p.showPriority() && p.showStartDate() &&
                    p.showStatus() && p.showTag());
    }
}

TEST_F(Snapshots, DefaultsAndDirections) {
    auto p = ListSelectionProperties::selectionProperties(100, 0, true);
    // The application defaults: due date, priority, title; everything ascending.
    EXPECT_EQ(p.sortFieldFirst(), 5);
    EXPECT_EQ(p.sortFieldSecond(), 8);
    EXPECT_EQ(p.sortFieldThird(), 11);
    EXPECT_EQ(p.sortFieldFirstDirection(), -1);
    EXPECT_EQ(p.shouldFilterCompleted(), 1);
    EXPECT_EQ(p.hideMonths(), 2);
    EXPECT_EQ(p.hotlistDueDate(), 7);
    EXPECT_TRUE(p.showSubtasks());

    // The second argument is the sort field the direction goes with: 5 is the default first field,
    // and 2 below is the second field set just before.
    PZPrefs::setSortFieldFirstDirection(1, 5);
    PZPrefs::setSortFieldSecond(2);
    PZPrefs::setSortFieldSecondDirection(1, 2);
    PZPrefs::sortFieldManualInvertDirection();
    PZPrefs::setFolderManualSorting(true);
    // The new preferences reach the existing object only here. The third direction was not
    // changed, so it stays -1.
    p.update();
    EXPECT_EQ(p.sortFieldFirstDirection(), 1);
    EXPECT_EQ(p.sortFieldSecond(), 2);
    EXPECT_EQ(p.sortFieldSecondDirection(), 1);
    EXPECT_EQ(p.sortFieldThirdDirection(), -1);
    EXPECT_EQ(p.sortFieldManualDirection(), 1);
    EXPECT_TRUE(p.sortFoldersManually());
    // update keeps what names the list.
    EXPECT_EQ(p.displayListType(), 100);
    EXPECT_EQ(p.groupID(), 0);
    EXPECT_TRUE(p.showSubtasks());
}

TEST_F(Snapshots, NotebookScope) {
    auto notebook = ListSelectionProperties::selectionProperties(4097, -1, false);
    // No scope is passed in; it follows from the arguments: 4097 with group -1 gives 1, 100 with
    // group 0 gives 0. The list type itself is kept unreduced.
    EXPECT_EQ(notebook.scope(), 1u);
    EXPECT_EQ(notebook.displayListType(), 4097);
    EXPECT_EQ(ListSelectionProperties::selectionProperties(100, 0, false).scope(), 0u);
}

TEST_F(Snapshots, EqualityAndHash) {
    setEveryFilter();
    auto a = ListSelectionProperties::selectionProperties(1, 5, false);
    auto b = ListSelectionProperties::selectionProperties(1, 5, false);
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_EQ(a.hash(), b.hash());

    // The earlier snapshot still holds "4" and "7", so it now differs from a new one.
    PZPrefs::setContextNamesToFilter({"4"});
    auto c = ListSelectionProperties::selectionProperties(1, 5, false);
    EXPECT_FALSE(a.isEqual(c));
    // Stricter than a hash has to be, since unequal objects may collide; a changed hash function
    // could fail here while isEqual is still right.
    EXPECT_NE(a.hash(), c.hash());

    // Each field that names the list counts.
    EXPECT_FALSE(a.isEqual(ListSelectionProperties::selectionProperties(1, 6, false)));
    EXPECT_FALSE(a.isEqual(ListSelectionProperties::selectionProperties(2, 5, false)));
    EXPECT_FALSE(a.isEqual(ListSelectionProperties::selectionProperties(1, 5, true)));

    // Two absent filter lists are equal; an absent list never equals an empty one.
    PZPrefs::setShouldDisableFilters(true);
    auto off1 = ListSelectionProperties::selectionProperties(1, 5, false);
    auto off2 = ListSelectionProperties::selectionProperties(1, 5, false);
    EXPECT_TRUE(off1.isEqual(off2));
    // Filters must be on again before the next snapshot, or its lists would be absent instead of
    // present and empty.
    PZPrefs::setShouldDisableFilters(false);
    PZPrefs::setContextNamesToFilter({});
    PZPrefs::setTagNamesToFilter({});
    auto empty = ListSelectionProperties::selectionProperties(1, 5, false);
    // ASSERT ends the test here if the list is absent, before the next line reaches through the
    // optional.
    ASSERT_TRUE(empty.contextNamesToFilter().has_value());
    EXPECT_TRUE(empty.contextNamesToFilter()->empty());
    EXPECT_FALSE(off1.isEqual(empty));
}

TEST_F(Snapshots, CopyCarriesThePreferences) {
    setEveryFilter();
    auto a = ListSelectionProperties::selectionProperties(1, 5, true);
    ListSelectionProperties copy = a.copyPreferences();
    EXPECT_EQ(copy.contextNamesToFilter(), a.contextNamesToFilter());
    EXPECT_EQ(copy.sortFieldFirst(), a.sortFieldFirst());
    EXPECT_EQ(copy.displayListType(), 0);
    // The copy leaves out what names the list, so its type is 0 until set. Equality and the
    // matching hash come only after type 1, group 5 and the subtasks flag repeat the arguments the
    // source was built with.
    copy.setDisplayListType(1);
    copy.setGroupID(5);
    copy.setShowSubtasks(true);
    EXPECT_TRUE(copy.isEqual(a));
    EXPECT_EQ(copy.hash(), a.hash());
}

}  // namespace

// The count badges over real counts of a seeded database, their widths, and
// the group cell's name editing.

#include <gtest/gtest.h>

#include "platform/AlertView.hpp"
#include "platform/Clock.hpp"
#include "platform/SystemSound.hpp"
#include "platform/Thread.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Folder.hpp"
#include "store/PlinkoraDB.hpp"
#include "tests/lists/ListsFixture.hpp"
#include "tests/store/StoreFixture.hpp"
#include "ui/GroupTableCell.hpp"
#include "ui/PZCountBadge.hpp"
#include "ui/PZStyle.hpp"

namespace {

class CountBadgeTest : public ListsTestOn<StoreFixture> {
protected:
    // Sets up data first, then preferences, and resets the shared count manager last, so that no
    // counts from an earlier test are left when a test starts. Folder 2 gets no tasks on purpose:
    // it supplies the zero count.
    void SetUp() override {
        ListsTestOn<StoreFixture>::SetUp();
        // 12 open tasks in folders 1 and 3 each, of which the filter of negative
        // priorities hides 9 in folder 1 and 3 in folder 3.
        std::string sql = "INSERT INTO folders (pk, name) VALUES (1, 'Work'), (2, 'Home'), (3, 'Garden');";
        for (int i = 0; i < 12; ++i) {
            // Nine of the twelve rows in folder 1 get priority -1, which leaves 3 shown of 12; in
            // folder 3 it is three of twelve, which leaves 9 shown and 3 hidden.
            sql += "INSERT INTO tasks (title, folder, priority) VALUES ('t', 1, " + std::string(i < 9 ? "-1" : "1") + ");";
            sql += "INSERT INTO tasks (title, folder, priority) VALUES ('t', 3, " + std::string(i < 3 ? "-1" : "1") + ");";
        }
        installTemplate(sql);
        PZPrefs::setFieldDisplayOrder({1, 2, 3, 4, 5, 9, 10, 11, 15, -6, -7, -8, -12, -13, -14, -16});
        PZPrefs::setShouldDisableFilters(false);
        PZPrefs::setShouldFilterNegative(true);
        // With dual badges on, a task list's badge reads shown/total, such as 3/12; tests that
        // need a single number turn this off themselves.
        PZPrefs::setdualBadges(true);
        manager().reset();
    }
    void TearDown() override {
        // Workers are joined before the manager is reset and the base fixture is taken down, so
        // that no count started by a test runs on into either.
        platform::WorkerThread::cancelAndJoinAll();
        manager().reset();
        ListsTestOn<StoreFixture>::TearDown();
    }
    static PZBadgeCountManager& manager() { return PZBadgeCountManager::sharedObject(); }
    // Starts a count, waits until no worker thread runs, then drains the main loop so that work
    // posted back to it is done too. The assertion leaves only this helper when it fails; the
    // calling test carries on.
    void recount() {
        manager().recalculateBadgeCountsDelayed();
        ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return platform::WorkerThread::runningCount() == 0; }));
        runUntilIdle();
    }
    // The name is Work for every list, whatever its ID, because the badge tests look at counts and
    // not at names.
    static PZItemDescriptor list(std::int32_t listType, std::int32_t groupID) {
        return PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, groupID, "Work", listType);
    }
};

TEST_F(CountBadgeTest, BadgesShowTheirListsCounts) {
    recount();
    // The manager's own numbers are checked first, so that a wrong text further down points to the
    // badge and not to the count.
    ASSERT_EQ(manager().badgeCountsForListType(PZListTypeFolder, 1)->displayed(), 3);
    ASSERT_EQ(manager().badgeCountsForListType(PZListTypeFolder, 1)->total(), 12);

    PZCountBadge ordinary;
    ordinary.setDescriptor(list(PZListTypeFolder, 1));
    EXPECT_TRUE(ordinary.showing());
    EXPECT_EQ(ordinary.countLabel()->text(), "3/12");
    EXPECT_EQ(ordinary.badgeAccessibilityLabel(), "12 total,3 shown");   // the total first

    PZGroupTotalBadge total;
    total.setDescriptor(list(PZListTypeFolder, 1));
    EXPECT_EQ(total.countLabel()->text(), "12");
    EXPECT_EQ(total.badgeAccessibilityLabel(), "12 total");

    PZHiddenBadge hidden;
    // Folder 3 holds 12 tasks of which 9 are shown, so the hidden badge has 12 - 9 = 3.
    hidden.setDescriptor(list(PZListTypeFolder, 3));
    EXPECT_EQ(hidden.countLabel()->text(), "3");
    EXPECT_EQ(hidden.badgeAccessibilityLabel(), "3 hidden");

    // A folder without tasks shows 0; a list without counts yet hides the badge.
    PZCountBadge empty;
    empty.setDescriptor(list(PZListTypeFolder, 2));
    EXPECT_EQ(empty.countLabel()->text(), "0/0");
    PZCountBadge none;
    none.view();
    none.updateBadgeString();
    EXPECT_FALSE(none.showing());
    EXPECT_TRUE(none.badge()->isHidden());

    // The preference is read when the string is made, so the badge needs an update call to go from
    // 0/0 to 0. A count of zero stays visible, unlike a missing count.
    PZPrefs::setdualBadges(false);
    empty.updateBadgeString();
    EXPECT_EQ(empty.countLabel()->text(), "0");
    EXPECT_TRUE(empty.showing());
}

TEST_F(CountBadgeTest, ABadgeFollowsItsListsCountNotification) {
    PZCountBadge badge;
    // The descriptor is set before any count has run, so the text expected after the recount has
    // to reach the badge through its update.
    badge.setDescriptor(list(PZListTypeFolder, 1));
    recount();
    EXPECT_EQ(badge.countLabel()->text(), "3/12");

    // Off while not shown; a badge of all tasks keeps following the main counts.
    badge.setAutomaticUpdates(false);
    // Plain SQL changes every task to priority 1, so nothing is filtered any more and the new
    // counts are 12 of 12. The manager is marked dirty by hand to go with it.
    PlinkoraDB::sharedDB().executeSQL("UPDATE tasks SET priority=1");
    manager().setTasksDirty(true);
    recount();
    EXPECT_EQ(badge.countLabel()->text(), "3/12");
    badge.setAutomaticUpdates(true);
    // No data changes here. The text is checked only after one more recount, so the test leaves
    // open whether switching updates on refreshes the badge by itself.
    manager().setTasksDirty(true);
    recount();
    EXPECT_EQ(badge.countLabel()->text(), "12/12");
}

TEST_F(CountBadgeTest, ANotebookBadgeShowsTheCountsStoredAfterThePageChanged) {
    // The page is dated with the platform clock's present time, which puts it among the recent
    // notes.
    const std::string now = std::to_string(static_cast<long long>(platform::Clock::shared().now()));
    PZCountBadge added, foldered, all;
    added.setDescriptor(list(PZListTypeRecentNotes, 1));
    foldered.setDescriptor(list(PZListTypeNotebookFolder, 1));
    all.setDescriptor(list(PZListTypeAllNotes, 0));
    manager().setNotebookDirty(true);
    recount();
    // Notebook badges show one number even with dual badges on: 0, not 0/0.
    EXPECT_EQ(added.countLabel()->text(), "0");
    EXPECT_EQ(foldered.countLabel()->text(), "0");

    // A page added: the page notice comes first, the recount after it.
    PlinkoraDB::sharedDB().executeSQL("INSERT INTO notebook (name, folder, dateadd, datemod) VALUES ('p', 1, " + now +
                                      ", " + now + ")");
    manager().setNotebookDirty(true);
    recount();
    EXPECT_EQ(added.countLabel()->text(), "1");
    EXPECT_EQ(foldered.countLabel()->text(), "1");
    EXPECT_EQ(all.countLabel()->text(), "1");
}

TEST_F(CountBadgeTest, WidthsAndAlignment) {
    PZPrefs::setdualBadges(false);
    // A shown count of -1 stands for no counts and takes no room at all.
    EXPECT_EQ(PZCountBadge::widthForBadgeCount(PZBadgeCounts(-1, 0)), 0);
    EXPECT_EQ(PZCountBadge::widthForBadgeCount(PZBadgeCounts(3, 7)), 24);
    // Only the total differs from the case above, so with dual badges off it is the total that
    // sets the width, between the minimum of 24 and the maximum of 80.
    const double fiveDigits = PZCountBadge::widthForBadgeCount(PZBadgeCounts(3, 99999));
    EXPECT_GT(fiveDigits, 24);
    EXPECT_LE(fiveDigits, 80);
    PZPrefs::setdualBadges(true);
    EXPECT_GT(PZCountBadge::widthForBadgeCount(PZBadgeCounts(3, 7)), 24);
    EXPECT_EQ(PZCountBadge::widthForBadgeCount(PZBadgeCounts(999999, 999999)), 80);

    PZCountBadge badge;
    badge.view()->setFrame(platform::Rect(100, 5, 40, 20));
    badge.setBadgeString("7");   // right-aligned: keeps its right edge
    // The old right edge is 100 + 40 = 140; at the minimum width of 24 the badge begins at 140 -
    // 24 = 116.
    EXPECT_EQ(badge.badge()->frame(), platform::Rect(116, 5, 24, 20));
    badge.setAlignment(1);
    badge.setBadgeString("123456789012345");
    EXPECT_EQ(badge.badge()->frame().width(), 80);
    // Alignment 1 keeps the centre instead: 116 + 12 = 128, less half of the new width of 80,
    // gives 88.
    EXPECT_EQ(badge.badge()->frame().x(), std::floor(116 + 24 / 2.0 - 40));
}

// The fixture is itself the cell's controller and counts how often editing begins.
class GroupCellTest : public CountBadgeTest, public EditGroupController {
protected:
    void cellDidBeginEditing(GroupTableCell&) override { ++beganEditing; }
    int beganEditing = 0;
};

TEST_F(GroupCellTest, ARenameIsCutAtTheLimitWithOneVibrationPerEdit) {
    GroupTableCell cell(platform::TableViewCellStyle::Default, "group", this, 1);
    cell.setEditable(true, 1, 1);
    EXPECT_EQ(cell.title(), "Work");
    EXPECT_TRUE(cell.nameLabel()->isHidden());
    EXPECT_FALSE(cell.textField()->isHidden());
    platform::SystemSound::shared().clearPlayed();

    auto& field = *cell.textField();
    ASSERT_TRUE(field.becomeFirstResponder());
    EXPECT_EQ(beganEditing, 1);
    field.typeText(std::string(40, 'x'));
    // Work takes 4 of the 32 characters, so 28 of the 40 typed ones fit.
    EXPECT_EQ(field.text(), "Work" + std::string(28, 'x'));   // cut at 32
    field.typeText("yy");
    // The field is already full when yy is typed, yet the edit has had its one vibration and stays
    // silent.
    EXPECT_EQ(platform::SystemSound::shared().vibrations(), 1);
    field.resignFirstResponder();
    EXPECT_EQ(Folder::findNameOfFolderWithID(1), "Work" + std::string(28, 'x'));

    // A new edit may vibrate once more.
    ASSERT_TRUE(field.becomeFirstResponder());
    // The field still holds 32 characters, so a single one more is over the limit.
    field.typeText("z");
    EXPECT_EQ(platform::SystemSound::shared().vibrations(), 2);
    field.resignFirstResponder();
}

TEST_F(GroupCellTest, ARefusedDuplicateNameRestoresTheOldNameInFieldAndRecord) {
    GroupTableCell cell(platform::TableViewCellStyle::Default, "group", this, 1);
    cell.setEditable(true, 1, 1);
    auto& field = *cell.textField();
    ASSERT_TRUE(field.becomeFirstResponder());
    field.setText("home");   // another folder's name, in another letter case
    // Ending the edit is what tries to store the name, so the refusal and its alert follow from
    // this call.
    field.resignFirstResponder();

    EXPECT_EQ(field.text(), "Work");
    // The cached record holds the old name: a save without validation writes no refused name.
    auto folder = std::dynamic_pointer_cast<Folder>(DBModelObject::findObjectWithID(Folder::recordClass(), 1));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->name(), "Work");
    folder->save();
    EXPECT_EQ(Folder::findNameOfFolderWithID(1), "Work");
    auto alert = platform::AlertView::frontmostAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_FALSE(alert->title().empty());
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
}

TEST_F(GroupCellTest, HeightsByTheMultilineRule) {
    PZPrefs::setMultiline(false);
    EXPECT_EQ(GroupTableCell::heightForRowWithTitle(std::string(200, 'w'), "", std::nullopt, 320), 44);
    PZPrefs::setMultiline(true);
    EXPECT_EQ(GroupTableCell::heightForRowWithTitle("Work", "", std::nullopt, 320), 44);
    // The same 200 characters that stay at 44 with multiline off need more height here, while the
    // short title above keeps 44.
    EXPECT_GT(GroupTableCell::heightForRowWithTitle(std::string(200, 'w'), "", std::nullopt, 320), 44);
}

}  // namespace

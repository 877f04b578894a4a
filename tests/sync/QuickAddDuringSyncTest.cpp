// Quick adds on an open task list while the single-task syncs they ask for
// run against the local test service: the tasks the syncs fetch back are
// redrawn in the list on the main thread, every add reaches the service, and
// nothing the list is told about is read as a task unless it is one.

#include <gtest/gtest.h>

#include <atomic>

#include "screens/tasklists/ObjectListTreeController.hpp"
#include "screens/tasklists/TodoListViewController.hpp"
#include "shell/NotificationCenterAdditions.hpp"
#include "tests/sync/CoordinatorFixture.hpp"

namespace {

class QuickAddDuringSyncTest : public CoordinatorTest {
protected:
    void SetUp() override {
        CoordinatorTest::SetUp();
        PZPrefs::setSyncOnEditType(false);   // sync on edit
        PZPrefs::setSeenTaskList(true);
        TodoListViewController::forgetScreens();
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        screen_.reset();
        TodoListViewController::forgetScreens();
        CoordinatorTest::TearDown();
    }

    // The All Tasks screen, shown (view loaded and appeared).
    TodoListViewController& openAllTasks() {
        PZItemDescriptor all = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, 0, "", PZListTypeAllTasks);
        screen_ = std::dynamic_pointer_cast<TodoListViewController>(
            TodoListViewController::todoListViewControllerWithItemDescripter(all));
        EXPECT_NE(screen_, nullptr);
        screen_->view();
        screen_->viewWillAppear(false);
        screen_->viewDidAppear(false);
        runUntilIdle();
        return *screen_;
    }

    std::shared_ptr<TodoListViewController> screen_;
};

// The client's update names the task by its row id (its object is the
// client, never to be read as a task): the row shown for it is redrawn, and
// an update for a row id the list does not show, or for none, changes nothing.
TEST_F(QuickAddDuringSyncTest, TheClientsUpdateRedrawsTheRowOfTheTaskItNames) {
    auto shown = localTask("Shown", static_cast<std::uint32_t>(serviceAdd("tasks", {{"title", "Shown"}})));
    TodoListViewController& list = openAllTasks();
    auto& table = list.objectListTree()->mainTable();
    table.layoutIfNeeded();
    auto at = list.objectListTree()->tree()->indexPathForObjectID(shown->rowid());
    ASSERT_TRUE(at);
    platform::View* cell = table.cellForRowAtIndexPath(*at);
    ASSERT_NE(cell, nullptr);
    struct Case {
        const char* what;
        platform::Dictionary userInfo;
        int redraws;
    };
    const Case cases[] = {
        {"the shown task", {{TaskID, platform::Value(static_cast<std::int64_t>(shown->rowid()))}}, 1},
        {"a task not in the list", {{TaskID, platform::Value(std::int64_t{9999})}}, 0},
        {"no task", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int draws = cell->drawCount();
        NotificationCenterAdditions::postNotificationOnMainThreadWithName(NotificationObjectListUpdateNow, &network(),
                                                                          c.userInfo);
        EXPECT_EQ(cell->drawCount() - draws, c.redraws);
    }
}

TEST_F(QuickAddDuringSyncTest, TasksAddedOneAfterAnotherWhileTheirSyncsRunAllReachTheService) {
    constexpr int kAdds = 60;
    // The list's updates the syncs post, counted where the list gets them.
    std::atomic<int> updates{0};
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationObjectListUpdateNow, nullptr,
        [&](const platform::Notification& n) {
            EXPECT_TRUE(platform::RunLoop::isMainThread());
            EXPECT_EQ(n.object, &network());
            ++updates;
        },
        this);
    TodoListViewController& list = openAllTasks();
    for (int i = 0; i < kAdds; ++i) {
        list.addTaskWithTitle("R N");
        // A pass of the main loop now and then, as a person typing gives it,
        // while the workers go on.
        runUntilIdle();
        if (i % 3 == 0) tick(1);
    }
    waitForIdle();
    // Requests still waiting when the last worker ended are handed on one by one.
    while (!bar().toSync().empty()) {
        bar().syncTask(bar().toSync().back());
        waitForIdle();
    }

    EXPECT_EQ(PlinkoraDB::sharedDB().findBySQL("SELECT COUNT(*) AS n FROM tasks")[0]["n"].integerValue(), kAdds);
    EXPECT_EQ(PlinkoraDB::sharedDB().findBySQL("SELECT COUNT(*) AS n FROM tasks WHERE pzid = 0")[0]["n"].integerValue(), 0)
        << "every task was sent";
    EXPECT_EQ(serviceTable("tasks").records.size(), static_cast<std::size_t>(kAdds));
    EXPECT_GT(updates.load(), 0) << "the syncs fetched tasks back and the list was told";
}

}  // namespace

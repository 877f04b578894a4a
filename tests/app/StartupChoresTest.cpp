// The start-up chores beside the screens: with no account the chores
// complete, move on and delete expired optional tasks on their worker while
// the screens hold those tasks' records, star them and check them off. The
// chores work on records of their own: the screens' records change on the
// main thread only (loaded again from the rows, or marked deleted), and
// every notification and observer call reaches them there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tests/app/CoordinatorFixture.hpp"
#include "tests/support/ScreensRecords.hpp"

#include "platform/RunLoop.hpp"
#include "store/DBTransaction.hpp"
#include "store/Task.hpp"

namespace {

using ::testing::IsEmpty;

class StartupChoresTest : public CoordinatorFixture {
protected:
    static constexpr int kTasks = 300;

    // Optional tasks due on 1 March (the clock reads 10 March), every other
    // one repeating weekly; the screens' records of them, loaded.
    std::vector<std::shared_ptr<Task>> expiredOptionalTasks() {
        {
            DBTransaction transaction(DBDatabase::sharedDB());
            for (int i = 0; i < kTasks; ++i) {
                auto task = Task::emptyTask();
                task->setTitle("Maybe " + std::to_string(i));
                task->setDuedate(wall(2026, 3, 1, 12));
                task->setDatesig(3);
                if (repeats(i)) task->setRepeatA("Every 1 Week");
                EXPECT_NE(task->save(nullptr), 0u);
            }
            EXPECT_TRUE(transaction.commit());
        }
        platform::RunLoop::main().runUntilIdle();
        std::vector<std::shared_ptr<Task>> shown;
        for (const auto& row : db_->findBySQL("SELECT pk FROM tasks ORDER BY pk")) {
            shown.push_back(Task::taskWithID(static_cast<std::uint32_t>(row["pk"].integerValue())));
            EXPECT_TRUE(shown.back()->title().has_value());   // loaded, as a list's cell loads it
        }
        EXPECT_EQ(shown.size(), static_cast<std::size_t>(kTasks));
        return shown;
    }
    static bool repeats(std::size_t i) { return i % 2 == 0; }

    // The next cycle of the application (back from the background): the chores handle every task again.
    void nextCycle() {
        coordinator().doCleanup(false);
        coordinator().setCleanUpDone(false);
    }
};

TEST_F(StartupChoresTest, TheChoresChangeNoRecordTheScreensHold) {
    insertRow("INSERT INTO contexts (pk, name) VALUES (12, 'Home')");
    PZPrefs::setContextNamesToFilter({"12", "99"});
    const auto shown = expiredOptionalTasks();
    std::vector<std::uint32_t> ids;
    for (const auto& task : shown) ids.push_back(task->rowid());
    // Each deletion names the record the screens held (a list finds its row by it).
    std::map<std::int64_t, const void*> deletedHeard;
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationTaskDeleted, nullptr,
        [&](const platform::Notification& n) { deletedHeard[n.userInfo.at(TaskID).integerValue()] = n.object; }, this);

    ScreensRecords screens;
    ASSERT_EQ(screens.size(), shown.size() + 1);   // and the context
    PZPlinkoraSingleton::startStartupChores()->join();
    EXPECT_THAT(screens.touched(), IsEmpty());
    EXPECT_THAT(screens.heardOffMain(), IsEmpty());
    EXPECT_EQ(PZPrefs::contextNamesToFilter(), std::vector<std::string>{"12"});

    // What the chores wrote reaches the screens' records on the main thread.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(Task::count(), static_cast<std::size_t>(kTasks / 2));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE("task " + std::to_string(i));
        const Task& task = *shown[i];
        if (repeats(i)) {
            EXPECT_EQ(column("duedate", task.rowid()), std::to_string(wall(2026, 3, 8, 12)));
            EXPECT_EQ(task.duedate(), wall(2026, 3, 8, 12));   // loaded again from the row
            EXPECT_EQ(task.completed(), 0u);
            EXPECT_FALSE(task.isDestroyed());
        } else {
            EXPECT_TRUE(task.isDestroyed());
            EXPECT_EQ(task.rowid(), 0u);
        }
    }
    for (std::size_t i = 1; i < ids.size(); i += 2) {
        auto heard = deletedHeard.find(ids[i]);
        ASSERT_NE(heard, deletedHeard.end()) << "task " << i;
        EXPECT_EQ(heard->second, shown[i].get()) << "task " << i;
    }
    // The copies of the repeating ones' expired occurrences, never shown, are named by their row ids alone.
    EXPECT_EQ(deletedHeard.size(), shown.size());
    for (const auto& [id, object] : deletedHeard)
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            EXPECT_EQ(object, nullptr) << id;
        }
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(StartupChoresTest, TheScreensStarAndCheckTasksWhileTheChoresHandleThem) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Task::destroyAll();
        const auto shown = expiredOptionalTasks();
        std::map<std::uint32_t, bool> starred;   // as last saved by the screens
        ScreensRecords screens;
        auto chores = PZPlinkoraSingleton::startStartupChores();
        // A row after another starred, and every seventh checked, as the
        // user taps them, until the chores have ended and each row had its tap.
        for (std::size_t tap = 0; tap < shown.size() || !chores->isFinished(); ++tap) {
            Task& task = *shown[tap % shown.size()];
            const std::uint32_t id = task.rowid();
            if (id == 0) continue;   // deleted by the chores
            const bool star = !task.starred();
            task.setStarred(star);
            if (task.save(nullptr) == id) starred[id] = star;
            if (tap % 7 == 0 && task.rowid() != 0) task.completeTask();
            platform::RunLoop::main().runUntilIdle();
        }
        chores->join();
        platform::RunLoop::main().runUntilIdle();
        EXPECT_THAT(screens.heardOffMain(), IsEmpty());
        int lost = 0;
        for (const auto& [id, star] : starred) {
            const std::string stored = column("starred", id);
            if (stored != "<no row>" && stored != (star ? "1" : "0")) ++lost;
        }
        EXPECT_EQ(lost, 0) << "stars lost of " << starred.size();
        // Nothing expired is left open: each task was moved on, checked or deleted.
        EXPECT_EQ(db_->findBySQL("SELECT pk FROM tasks WHERE datesig=3 AND completed=0 AND duedate<" +
                                 std::to_string(wall(2026, 3, 1, 12)))
                      .size(),
                  0u);
        nextCycle();
    }
}

}  // namespace

// The store's own workers beside the screens: the tag index's rebuild and
// the tasks' cache fill read rows, never the records the screens hold (the
// fill's hydration thread hands what it reads to the main thread, which
// loads the records: RowLoadHandOverTest).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TaskFixture.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "shell/ShellNotifications.hpp"
#include "store/Tag.hpp"
#include "tests/support/ScreensRecords.hpp"

namespace {

using ::testing::IsEmpty;

class WorkersBesideTheScreensTest : public TaskFixture {
protected:
    void SetUp() override {
        TaskFixture::SetUp();
        for (int i = 0; i < 60; ++i)
            insertRow("INSERT INTO tasks (title, tag, folder) VALUES ('t" + std::to_string(i) + "', '" +
                      (i % 3 ? "home, work" : "") + "', " + std::to_string(i % 4) + ")");
        insertRow("INSERT INTO folders (name) VALUES ('Errands')");
        insertRow("INSERT INTO notebook (name, text) VALUES ('page', 'text')");
    }
    // Waits for every worker with the main loop standing still (these workers hand nothing to it).
    static void joinWorkersWithoutTheMainLoop() {
        while (platform::WorkerThread::runningCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST_F(WorkersBesideTheScreensTest, TheTagRebuildReadsRowsOnly) {
    Tag::rebuildTagList();   // the first build, which has a sync's end start the next
    platform::RunLoop::main().runUntilIdle();
    insertRow("UPDATE tasks SET tag='errands' WHERE pk=1");
    ScreensRecords screens;
    ASSERT_GT(screens.size(), 60u);
    platform::NotificationCenter::defaultCenter().post(NotificationSyncDone);
    joinWorkersWithoutTheMainLoop();
    EXPECT_THAT(screens.touched(), IsEmpty());
    EXPECT_THAT(screens.heardOffMain(), IsEmpty());
    ASSERT_TRUE(Tag::findTagWithTitle("errands"));
}

TEST_F(WorkersBesideTheScreensTest, TheCacheFillLoadsNoRecordOffTheMainThread) {
    ScreensRecords screens;
    ASSERT_GT(screens.size(), 60u);
    Task::startCachingTasks();
    joinWorkersWithoutTheMainLoop();
    EXPECT_THAT(screens.touched(), IsEmpty());
    EXPECT_THAT(screens.heardOffMain(), IsEmpty());
}

}  // namespace

// A task or notebook page edited on the main thread while its own single
// syncs run on their workers against the local test service. The records the
// screens hold are changed on the main thread only: a sync reads, sends and
// writes back copies of its own, and an edit saved while the record was on
// its way keeps the row dirty, so that the next sync sends it.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "tests/sync/CoordinatorFixture.hpp"

namespace {

class EditDuringOwnSyncTest : public CoordinatorTest {
protected:
    void SetUp() override {
        CoordinatorTest::SetUp();
        PZPrefs::setSyncOnEditType(false);   // sync on edit
    }

    // Waits until no sync runs and none is queued (a request still waiting
    // when the last worker ended is handed on here, one by one).
    void waitForAllSyncs() {
        waitForIdle();
        while (!bar().toSync().empty() || !bar().notesToSync().empty()) {
            if (!bar().toSync().empty()) {
                bar().syncTask(bar().toSync().back());
            } else {
                bar().syncNote(bar().notesToSync().back());
            }
            waitForIdle();
        }
    }

    // Whether the row is marked dirty, as stored.
    static bool storedDirty(const char* table, std::uint32_t rowid) {
        auto rows = PlinkoraDB::sharedDB().findBySQL("SELECT dirty FROM " + std::string(table) +
                                                     " WHERE pk=" + std::to_string(rowid));
        return !rows.empty() && rows[0]["dirty"].integerValue() != 0;
    }
};

// The star and the checkbox of one task tapped again and again, each save
// asking for the task's single sync while the last one may still run, and
// the list reading the task meanwhile: the syncs never change the record the
// main thread edits, and the last edit is the one stored and on the service.
TEST_F(EditDuringOwnSyncTest, ATaskTappedAgainAndAgainWhileItsSyncsRunEndsAsLastTapped) {
    auto task = localTask("Tapped");
    bar().syncTask(static_cast<std::int32_t>(task->rowid()));
    waitForAllSyncs();
    ASSERT_GT(task->pzid(), 0u);
    const std::uint32_t serverID = task->pzid();

    constexpr int kRounds = 120;
    int savedDuringSync = 0;
    for (int i = 0; i < kRounds; ++i) {
        switch (i % 4) {
            case 0: task->setCompleted(static_cast<std::uint32_t>(serviceNow())); break;
            case 1: task->setStarred(true); break;
            case 2: task->setCompleted(0); break;
            case 3: task->setStarred(false); break;
        }
        task->save(nullptr);
        if (bar().syncInProgress()) ++savedDuringSync;
        bar().syncTask(static_cast<std::int32_t>(task->rowid()));
        // A list row drawn meanwhile.
        EXPECT_EQ(task->title().value_or(""), "Tapped");
        (void)task->pzid();
        (void)task->dirty();
        runUntilIdle();
        if (i % 8 == 0) tick(1);
    }
    waitForAllSyncs();
    EXPECT_GT(savedDuringSync, 10) << "the edits met running syncs";
    // One more sync of the last state, in case the last request met a run of the task still going.
    bar().syncTask(static_cast<std::int32_t>(task->rowid()));
    waitForAllSyncs();

    EXPECT_EQ(task->pzid(), serverID);
    EXPECT_FALSE(task->dirty());
    EXPECT_FALSE(storedDirty("tasks", task->rowid()));
    EXPECT_FALSE(task->starred());
    EXPECT_EQ(task->completed(), 0u);
    EXPECT_EQ(serviceField("tasks", serverID, "star"), "0");
    EXPECT_EQ(serviceField("tasks", serverID, "completed"), "0");
    EXPECT_EQ(serviceTable("tasks").records.size(), 1u) << "the task was added once";
}

// A page moved into a folder and out again, again and again, while its single
// syncs run: the page the screens hold ends where it was last put, stored and
// on the service.
TEST_F(EditDuringOwnSyncTest, APageMovedAgainAndAgainWhileItsSyncsRunEndsWhereLastPut) {
    auto folder = localGroup<Folder>("Work", static_cast<std::uint32_t>(serviceAdd("folders", {{"name", "Work"}})));
    auto page = localPage("Pg", "Some text");
    bar().syncNote(static_cast<std::int32_t>(page->rowid()));
    waitForAllSyncs();
    ASSERT_GT(page->pzid(), 0u);
    const std::uint32_t serverID = page->pzid();

    constexpr int kRounds = 120;
    int savedDuringSync = 0;
    for (int i = 0; i < kRounds; ++i) {
        page->setFolder(i % 2 == 0 ? static_cast<std::int32_t>(folder->rowid()) : 0);
        page->save(nullptr);
        if (bar().syncInProgress()) ++savedDuringSync;
        bar().syncNote(static_cast<std::int32_t>(page->rowid()));
        // The page's screen laid out meanwhile.
        EXPECT_EQ(page->name().value_or(""), "Pg");
        EXPECT_EQ(page->note().value_or(""), "Some text");
        (void)page->datemod();
        runUntilIdle();
        if (i % 8 == 0) tick(1);
    }
    waitForAllSyncs();
    EXPECT_GT(savedDuringSync, 10) << "the edits met running syncs";
    bar().syncNote(static_cast<std::int32_t>(page->rowid()));
    waitForAllSyncs();

    EXPECT_EQ(page->pzid(), serverID);
    EXPECT_FALSE(page->dirty());
    EXPECT_FALSE(storedDirty("notebook", page->rowid()));
    EXPECT_EQ(page->folder(), 0);
    EXPECT_EQ(serviceField("notes", serverID, "folder"), "0");
    EXPECT_EQ(serviceTable("notes").records.size(), 1u) << "the page was added once";
}

class EditWhileOnItsWayTest : public RecordSyncTest {
protected:
    void SetUp() override {
        RecordSyncTest::SetUp();
        prepareWholeRuns();
    }

    // Writes through a connection of its own, as another copy of the
    // application on the same documents folder does.
    static void writeElsewhere(const std::string& sql) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(PlinkoraDB::sharedDB().dbPath().c_str(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 5000);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(other);
    }
};

// A task is edited after it was read for sending and before the service's
// answer came back: the write-back finds the row changed and leaves it dirty,
// and the next sync sends the edit. Cases: the edit saved through the record
// the screens hold (on the main thread, the sync running on its worker), and
// saved by another copy of the application (no record of this process knows).
TEST_F(EditWhileOnItsWayTest, AnEditMadeWhileTheTaskIsOnItsWayIsSentByTheNextSync) {
    struct Case {
        const char* what;
        bool elsewhere;
    };
    for (const Case& c : {Case{"through the screens' record", false}, Case{"by another copy", true}}) {
        SCOPED_TRACE(c.what);
        auto task = localTask(std::string("Buy milk ") + c.what);
        ASSERT_EQ(network().smallSync(static_cast<std::int32_t>(task->rowid())), 0);
        const std::uint32_t serverID = task->pzid();
        ASSERT_GT(serverID, 0u);
        tick();
        task->setTitle("Buy oat milk");
        task->save(nullptr);

        // While the edit is on its way, the title changes again.
        service().beforeNextCall("editTask", [&] {
            if (c.elsewhere) {
                writeElsewhere("UPDATE tasks SET title='Buy soy milk', dirty=1 WHERE pk=" + std::to_string(task->rowid()));
                return;
            }
            // The service's thread hands the edit to the main thread and waits for it.
            platform::RunLoop::main().performOnMain(
                [&] {
                    task->setTitle("Buy soy milk");
                    task->save(nullptr);
                },
                true);
        });
        std::int32_t result = 0;
        auto worker = platform::WorkerThread::start(
            "com.plinkora.sync.task", [&] { result = network().smallSync(static_cast<std::int32_t>(task->rowid())); });
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return worker->isFinished(); }));
        worker->join();
        runUntilIdle();
        EXPECT_EQ(result, static_cast<std::int32_t>(serverID));
        EXPECT_EQ(serviceField("tasks", serverID, "title"), "Buy oat milk");
        EXPECT_TRUE(task->dirty()) << "the later edit is still to be sent";
        EXPECT_EQ(task->title().value_or(""), "Buy soy milk");

        tick();
        network().smallSync(static_cast<std::int32_t>(task->rowid()));
        EXPECT_EQ(serviceField("tasks", serverID, "title"), "Buy soy milk");
        EXPECT_FALSE(task->dirty());
        EXPECT_EQ(task->title().value_or(""), "Buy soy milk");
    }
}

// The same for a page, and for a task's add: the new server id is kept
// whatever happened meanwhile (the task is not added twice), and the edit
// made while the add was on its way is sent as an edit.
TEST_F(EditWhileOnItsWayTest, AnEditMadeWhileAnAddIsOnItsWayKeepsTheServerIDAndIsSentNext) {
    auto task = localTask("Call Ann");
    service().beforeNextCall("addTask", [&] {
        writeElsewhere("UPDATE tasks SET title='Call Ann back' WHERE pk=" + std::to_string(task->rowid()));
    });
    network().smallSync(static_cast<std::int32_t>(task->rowid()));
    const std::uint32_t serverID = task->pzid();
    ASSERT_GT(serverID, 0u);
    EXPECT_TRUE(task->dirty());
    EXPECT_EQ(serviceField("tasks", serverID, "title"), "Call Ann");
    tick();
    network().smallSync(static_cast<std::int32_t>(task->rowid()));
    EXPECT_EQ(serviceField("tasks", serverID, "title"), "Call Ann back");
    EXPECT_EQ(serviceTable("tasks").records.size(), 1u);
    EXPECT_FALSE(task->dirty());

    auto page = localPage("Notes", "First");
    ASSERT_EQ(network().smallNoteSync(static_cast<std::int32_t>(page->rowid())), static_cast<std::int32_t>(page->rowid()));
    const std::uint32_t pageID = page->pzid();
    ASSERT_GT(pageID, 0u);
    tick();
    page->setNote("Second");
    page->save(nullptr);
    service().beforeNextCall("editNote", [&] {
        writeElsewhere("UPDATE notebook SET note='Third', dirty=1 WHERE pk=" + std::to_string(page->rowid()));
    });
    network().smallNoteSync(static_cast<std::int32_t>(page->rowid()));
    EXPECT_EQ(serviceField("notes", pageID, "text"), "Second");
    EXPECT_TRUE(page->dirty());
    tick();
    network().smallNoteSync(static_cast<std::int32_t>(page->rowid()));
    EXPECT_EQ(serviceField("notes", pageID, "text"), "Third");
    EXPECT_FALSE(page->dirty());
}

// Folders (and the other groups) follow the same rule in the full sync: an
// edit made while the folder's own edit is on its way is sent by the next
// sync, and a folder the sync fetched is read by the record the screens hold
// from its row, never written by the sync.
TEST_F(EditWhileOnItsWayTest, AFolderEditedWhileItsEditIsOnItsWayIsSentByTheNextFullSync) {
    auto folder = localGroup<Folder>("Home", static_cast<std::uint32_t>(serviceAdd("folders", {{"title", "Home"}})));
    auto other = localGroup<Folder>("Work", static_cast<std::uint32_t>(serviceAdd("folders", {{"title", "Work"}})));
    const std::uint32_t serverID = folder->pzid();
    tick();
    folder->setName("House");
    folder->save(nullptr);
    serviceEdit("folders", other->pzid(), {{"title", "Office"}});
    service().beforeNextCall("editFolder", [&] {
        writeElsewhere("UPDATE folders SET name='Cottage', dirty=1 WHERE pk=" + std::to_string(folder->rowid()));
    });
    network().synchronize();
    EXPECT_EQ(serviceField("folders", serverID, "title"), "House");
    EXPECT_TRUE(folder->dirty());
    EXPECT_EQ(folder->name().value_or(""), "Cottage");
    EXPECT_EQ(other->name().value_or(""), "Office");

    tick();
    network().synchronize();
    EXPECT_EQ(serviceField("folders", serverID, "title"), "Cottage");
    EXPECT_FALSE(folder->dirty());
    EXPECT_EQ(folder->name().value_or(""), "Cottage");
}

}  // namespace

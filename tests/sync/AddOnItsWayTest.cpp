// An add on its way to the service is on disk from before it goes out, so
// that however its wait ends the device knows the service may have made the
// record: the process killed while it waits (a crash, a power cut), the
// request's time limit passing before a late answer, or a second copy of the
// application on the same data folder sending it meanwhile. The next sync
// (or the same one's fetch) settles it to one record on each side; a copy
// never sends a record another running copy has on its way (whatever that
// copy's process ids: one in another container too), and no two device
// rows carry one service id.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "store/LeftAdd.hpp"
#include "tests/platform/ChildProcess.hpp"
#include "tests/sync/CoordinatorFixture.hpp"

namespace {

using Where = ChildProcess::Where;

// Another copy of the application: a process of its own (forked from the
// test, the shared database closed first so that it opens the file itself)
// that tells its sender token, runs the single-task sync of one task, as
// its quick add would, and then ends. In another container: in a pid
// namespace of its own, without /proc.
std::unique_ptr<ChildProcess> otherCopy(std::uint32_t rowid, Where where = Where::Here) {
    PlinkoraDB::resetSharedDB();
    auto copy = std::make_unique<ChildProcess>(
        [] {
            PlinkoraDB::sharedDB().executeSQL("PRAGMA synchronous=OFF");
            return LeftAdd::thisSender();
        },
        where,
        [rowid] {
            Network::sharedNetwork().smallSync(static_cast<std::int32_t>(rowid));
            ::_exit(0);
        });
    PlinkoraDB::sharedDB().executeSQL("PRAGMA synchronous=OFF");
    return copy;
}

class AddOnItsWayTest : public CoordinatorTest {
protected:
    void SetUp() override {
        CoordinatorTest::SetUp();
        PZPrefs::setSyncOnEditType(false);   // sync on edit, as after every login
    }

    void syncEverything() {
        ASSERT_TRUE(bar().synchronizeEverything());
        waitForIdle();
    }
    std::uint32_t quickAdd(const std::string& title) { return localTask(title)->rowid(); }
    // The device's tasks with the title: their service ids.
    std::vector<std::uint32_t> onDevice(const std::string& title) {
        std::vector<std::uint32_t> ids;
        for (const auto& task : deviceRecords<Task>(title)) ids.push_back(task->pzid());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // One task with the title on each side: the device's with the service's id.
    void expectOneEach(const std::string& title) {
        const std::vector<long> there = serviceIDs("tasks", title);
        ASSERT_EQ(there.size(), 1u) << title << " on the service";
        EXPECT_EQ(onDevice(title), std::vector<std::uint32_t>{static_cast<std::uint32_t>(there[0])})
            << title << " on the device";
    }
    // No service id on two device rows.
    void expectNoIdTwice() {
        const platform::Array twice =
            PlinkoraDB::sharedDB().findBySQL("SELECT pzid FROM tasks WHERE pzid!=0 GROUP BY pzid HAVING COUNT(*)>1");
        EXPECT_TRUE(twice.empty()) << "a service id on two device rows";
    }
    std::vector<LeftAdd> keptTasks() { return LeftAdd::ofKind(QueuedDelete::kTask); }
    // A case of another container's copy where this test process may not make namespaces: said, and skipped.
    static bool skipped(Where where, const char* name) {
        if (where == Where::Here || ChildProcess::namespacesAllowed()) return false;
        std::cout << name << ": skipped, this test process may not make namespaces\n";
        return true;
    }
};

// The process killed while the add waits for its answer (no quit, nothing
// written at its end): the next sync past the time the service might still
// make it settles it by what the service made.
TEST_F(AddOnItsWayTest, AnAddWhoseProcessWasKilledWhileItWaitedIsSettledByTheNextSync) {
    struct Row {
        const char* name;
        bool made;   // the service made the task before the kill
        int adds;    // adds the service got in all
        Where where;
    };
    const Row rows[] = {{"made, its answer late", true, 1, Where::Here},
                        {"never made", false, 2, Where::Here},
                        {"never made, in another container", false, 2, Where::OwnPidNamespace}};
    for (const Row& row : rows) {
        if (skipped(row.where, row.name)) continue;
        SCOPED_TRACE(row.name);
        const std::string title = std::string("Killed ") + row.name;
        service().clearCalls();
        if (row.made)
            service().delayAnswer("addTask", 60);
        else
            service().injectFault("addTask", LocalTestService::Fault::Stall);
        const std::uint32_t rowid = quickAdd(title);
        {
            auto killed = otherCopy(rowid, row.where);
            ASSERT_TRUE(killed->started()) << killed->problem();
            waitForCall("addTask");
            const std::vector<LeftAdd> onItsWay = keptTasks();
            ASSERT_EQ(onItsWay.size(), 1u) << "on disk before it went out";
            EXPECT_EQ(onItsWay[0].rowid, rowid);
            EXPECT_EQ(onItsWay[0].sender, killed->said());
            EXPECT_TRUE(onItsWay[0].onItsWayElsewhere());
            killed->end(SIGKILL);
        }
        service().releaseStalls();
        ASSERT_EQ(keptTasks().size(), 1u);
        EXPECT_FALSE(keptTasks()[0].onItsWayElsewhere()) << "its process has ended";
        // Past the time the service may still make it.
        tick(Network::kLeftAddWindow);
        syncEverything();
        expectOneEach(title);
        expectNoIdTwice();
        EXPECT_EQ(service().callCount("addTask"), row.adds);
        EXPECT_TRUE(keptTasks().empty());
        EXPECT_FALSE(Task::taskWithID(rowid)->dirty());
        if (HasFailure()) return;
    }
}

// The answer comes after the request's time limit: the service made the
// task, the device gave up waiting. The fetch that follows (the quick add's
// own sync, or a full sync with other changes to fetch) takes the service's
// task for the device's: one on each side, and the next sync sends nothing.
TEST_F(AddOnItsWayTest, AnAddAnsweredAfterItsTimeLimitIsSettledByTheSameSyncsFetch) {
    for (const bool fullSync : {false, true}) {
        SCOPED_TRACE(fullSync ? "a full sync" : "its own sync");
        const std::string title = fullSync ? "Late, full sync" : "Late, own sync";
        service().clearCalls();
        if (fullSync) {
            tick();
            serviceAdd("tasks", LocalTestService::addedTaskFields({{"title", "Another device's"}}));
        }
        network().setRequestTimeouts(1, 1);
        service().delayAnswer("addTask", 3);
        const std::uint32_t rowid = quickAdd(title);
        if (fullSync)
            syncEverything();
        else
            bar().syncTask(static_cast<std::int32_t>(rowid));
        waitForIdle();
        EXPECT_EQ(service().callCount("addTask"), 1);
        expectOneEach(title);
        expectNoIdTwice();
        EXPECT_TRUE(keptTasks().empty());

        service().releaseStalls();
        network().setRequestTimeouts(30, 30);
        // The time limit's error leaves the bar (it would for 5 s) before the next sync.
        bar().setShowingError(false);
        tick();
        syncEverything();
        expectOneEach(title);
        EXPECT_EQ(service().callCount("addTask"), 1) << "not sent again";
        EXPECT_FALSE(Task::taskWithID(rowid)->dirty());
        if (HasFailure()) return;
    }
}

// A second copy of the application has the task's add on its way, not yet
// through to the service: this copy's syncs neither send it nor forget it
// (a complete fetch that finds nothing of it included), whatever that copy's
// process ids (another container's: its own pid namespace, no /proc). When
// its answer comes, that copy stores it: one task on each side. Once that
// copy has died instead, it is settled: sent again where the service never
// made it, by the first sync past the time it might still make it.
TEST_F(AddOnItsWayTest, AnAddOnItsWayInAnotherRunningCopyIsNeitherSentNorForgotten) {
    struct Row {
        const char* name;
        Where where;
        bool answered;   // else killed, the add never made
    };
    const Row rows[] = {
        {"another copy, answered", Where::Here, true},
        {"another copy, killed", Where::Here, false},
        {"another container's copy, answered", Where::OwnPidNamespace, true},
        {"another container's copy, killed", Where::OwnPidNamespace, false},
    };
    for (const Row& row : rows) {
        if (skipped(row.where, row.name)) continue;
        SCOPED_TRACE(row.name);
        const std::string title = std::string("Second copy's, ") + row.name;
        service().clearCalls();
        // Answered: the add reaches the service (which makes the task and answers) once let through.
        std::atomic<bool> through{false};
        if (row.answered)
            service().beforeNextCall("addTask", [&through] {
                for (int n = 0; n < 3000 && !through; ++n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            });
        else
            service().injectFault("addTask", LocalTestService::Fault::Stall);
        const std::uint32_t rowid = quickAdd(title);
        auto other = otherCopy(rowid, row.where);
        ASSERT_TRUE(other->started()) << other->problem();
        waitForCall("addTask");
        // Something else to fetch: this copy's fetch of tasks runs to its end.
        tick();
        serviceAdd("tasks", LocalTestService::addedTaskFields({{"title", title + ", another device's"}}));
        syncEverything();
        EXPECT_EQ(service().callCount("addTask"), 1) << "not sent by this copy";
        EXPECT_EQ(onDevice(title + ", another device's").size(), 1u) << "the fetch ran";
        ASSERT_EQ(keptTasks().size(), 1u) << "not forgotten";
        EXPECT_EQ(keptTasks()[0].sender, other->said());
        bar().syncTask(static_cast<std::int32_t>(rowid));
        waitForIdle();
        EXPECT_EQ(service().callCount("addTask"), 1) << "nor by its own sync";
        ASSERT_EQ(keptTasks().size(), 1u);

        if (row.answered) {
            through = true;
            const int status = other->end();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        } else {
            other->end(SIGKILL);
            service().releaseStalls();
        }
        // Killed: past the time the service may still make it.
        tick(row.answered ? 10 : Network::kLeftAddWindow);
        syncEverything();
        expectOneEach(title);
        expectNoIdTwice();
        EXPECT_EQ(service().callCount("addTask"), row.answered ? 1 : 2);
        EXPECT_TRUE(keptTasks().empty());
        if (HasFailure()) return;
    }
}

// The second copy's add made at once and answered late: this copy's fetch
// takes the service's task for it meanwhile; when the answer then reaches
// the second copy, it finds the id stored and makes nothing twice.
TEST_F(AddOnItsWayTest, AnAddOnItsWayElsewhereSettledByThisCopysFetchIsStoredOnce) {
    service().delayAnswer("addTask", 60);
    const std::uint32_t rowid = quickAdd("Settled here");
    auto other = otherCopy(rowid);
    ASSERT_TRUE(other->started()) << other->problem();
    waitForCall("addTask");
    tick();
    syncEverything();
    expectOneEach("Settled here");
    EXPECT_TRUE(keptTasks().empty());
    const std::uint32_t serverID = Task::taskWithID(rowid)->pzid();

    service().releaseStalls();
    const int status = other->end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    expectOneEach("Settled here");
    EXPECT_EQ(Task::taskWithID(rowid)->pzid(), serverID);
    expectNoIdTwice();
    tick();
    syncEverything();
    expectOneEach("Settled here");
    EXPECT_EQ(service().callCount("addTask"), 1);
}

// Another copy's fetch took the service's task as new while this copy's add
// waited (as a copy that keeps no claims would): when the answer comes, one
// row keeps the id. A clean copy goes from the device only; a copy edited
// there is kept and the device's own unchanged row goes; nothing is queued
// for deletion on the service either way.
TEST_F(AddOnItsWayTest, AnAnswerFindingItsIdOnAnotherRowLeavesOneRow) {
    struct Row {
        const char* name;
        bool otherEdited;
    };
    const Row rows[] = {{"a clean copy", false}, {"a copy edited there", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string title = std::string("Fetched elsewhere, ") + row.name;
        service().delayAnswer("addTask", 60);
        const std::uint32_t rowid = quickAdd(title);
        bar().syncTask(static_cast<std::int32_t>(rowid));
        waitForCall("addTask", service().callCount("addTask") + 1);
        const std::vector<long> made = serviceIDs("tasks", title);
        ASSERT_EQ(made.size(), 1u);
        // The other copy's connection writes the fetched task (and, edited, a change of it).
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((platform::Paths::documents() + "/plinkora21.sql").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 10000);
        const std::string insert = "INSERT INTO tasks (title, pzid, dirty, note) VALUES ('" + title + "', " +
                                   std::to_string(made[0]) + ", " + (row.otherEdited ? "1, 'edited there'" : "0, ''") +
                                   ")";
        EXPECT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        const auto otherRow = static_cast<std::uint32_t>(sqlite3_last_insert_rowid(db));
        sqlite3_close(db);
        service().releaseStalls();
        waitForIdle();

        expectNoIdTwice();
        const std::vector<std::shared_ptr<Task>> rowsHere = deviceRecords<Task>(title);
        ASSERT_EQ(rowsHere.size(), 1u);
        EXPECT_EQ(rowsHere[0]->rowid(), row.otherEdited ? otherRow : rowid);
        EXPECT_EQ(rowsHere[0]->pzid(), static_cast<std::uint32_t>(made[0]));
        EXPECT_TRUE(QueuedDelete::findQueuedDeletesWithType(QueuedDelete::kTask).empty());
        EXPECT_TRUE(keptTasks().empty());
        syncEverything();
        EXPECT_EQ(serviceIDs("tasks", title), made);
        if (row.otherEdited) {
            EXPECT_EQ(serviceField("tasks", made[0], "note"), "edited there");
        }
        if (HasFailure()) return;
    }
}

// A group's add on its way in another running copy (its claim as that copy
// writes it, the copy a real process that runs): this copy's full syncs do
// not send the group meanwhile, and do not forget the claim. Once that copy
// has ended without its answer, the group is sent as any new one.
TEST_F(AddOnItsWayTest, AGroupOnItsWayInAnotherRunningCopyIsNotSentMeanwhile) {
    const std::uint32_t rowid = localGroup<Folder>("Errands")->rowid();
    ChildProcess copy([] { return LeftAdd::thisSender(); });
    ASSERT_TRUE(copy.started()) << copy.problem();
    LeftAdd claim{QueuedDelete::kFolder, rowid, serviceNow(), "Errands", "title=Errands;", copy.said()};
    ASSERT_TRUE(LeftAdd::remember(claim));
    syncEverything();
    EXPECT_EQ(service().callCount("addFolder"), 0);
    EXPECT_TRUE(LeftAdd::isKept(QueuedDelete::kFolder, rowid));
    EXPECT_EQ(Folder::findObjectWithID(rowid)->pzid(), 0u);

    copy.end(SIGKILL);
    tick();
    syncEverything();
    EXPECT_EQ(service().callCount("addFolder"), 1);
    EXPECT_FALSE(LeftAdd::isKept(QueuedDelete::kFolder, rowid));
    const std::vector<long> there = serviceIDs("folders", "Errands");
    ASSERT_EQ(there.size(), 1u);
    EXPECT_EQ(Folder::findObjectWithID(rowid)->pzid(), static_cast<std::uint32_t>(there[0]));
}

}  // namespace

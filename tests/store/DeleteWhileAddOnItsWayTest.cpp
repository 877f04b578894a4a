// A record deleted on the main thread while the service's answer to its add
// comes back: the add's write-back (the service id stored, or queued for
// deletion when the row is gone) runs on a thread of its own at a random
// moment, as a sync worker's does, or through another connection to the
// file, as another copy of the application's does. Over many rounds no
// deleted record comes back: its row is gone and the service id the add
// brought is queued for deletion exactly once (the service has it, since
// every add was read for sending before the deletion began).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <latch>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TaskFixture.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Context.hpp"
#include "store/DBDatabase.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"
#include "store/Notebook.hpp"
#include "store/QueuedDelete.hpp"

namespace {

using std::chrono::microseconds;

enum class Shape { Task, TaskWithSubtasks, Page, FolderWithTasks, Context, Goal, Location };

const char* nameOf(Shape shape) {
    switch (shape) {
        case Shape::Task: return "a task";
        case Shape::TaskWithSubtasks: return "a task with three subtasks";
        case Shape::Page: return "a page";
        case Shape::FolderWithTasks: return "a folder with three tasks";
        case Shape::Context: return "a context with a task";
        case Shape::Goal: return "a goal with a task";
        case Shape::Location: return "a location with a task";
    }
    return "";
}

// A record whose add is on its way: its class, row and the id the service gave it.
struct Sent {
    const RecordClass* cls;
    const char* table;
    std::int32_t kind;
    std::uint32_t rowid;
    std::uint32_t serverID;
};

// What one round left behind.
struct Tally {
    int comeBack = 0;      // row gone, service id queued for deletion by nobody
    int kept = 0;          // the deletion failed: the row is still there
    int queuedTwice = 0;
    int referenceKept = 0; // a task still names the deleted group
    std::string first;     // the first fault, told
    void add(const Tally& other) {
        comeBack += other.comeBack;
        kept += other.kept;
        queuedTwice += other.queuedTwice;
        referenceKept += other.referenceKept;
        if (first.empty()) first = other.first;
    }
    bool clean() const { return comeBack == 0 && kept == 0 && queuedTwice == 0 && referenceKept == 0; }
};

std::ostream& operator<<(std::ostream& out, const Tally& t) {
    return out << t.comeBack << " came back, " << t.kept << " kept, " << t.queuedTwice << " queued twice, "
               << t.referenceKept << " references kept; first: " << t.first;
}

class DeleteWhileAddOnItsWayTest : public TaskFixture {
protected:
    void SetUp() override {
        TaskFixture::SetUp();
        PZPrefs::setUsingSubtasks(true);
    }

    // The records of one round, saved by the main thread as the screens save
    // them: `shown` is the record the screens hold (and delete), `sent` the
    // records whose adds are on their way, `referring` the tasks that name a
    // deleted group.
    struct Round {
        std::shared_ptr<SyncableObject> shown;
        std::vector<Sent> sent;
        std::vector<std::uint32_t> referring;
        const char* referringColumn = nullptr;
    };

    template <class G>
    Round groupRound(const char* table, std::int32_t kind, const char* column, int tasks) {
        auto group = G::groupWithName(std::string(table) + " " + std::to_string(++made_));
        group->save(nullptr);
        Round round{group, {{&G::recordClass(), table, kind, group->rowid(), nextServerID()}}, {}, column};
        for (int i = 0; i < tasks; ++i) {
            auto task = newTask("in " + std::to_string(made_));
            if (std::string(column) == "folder") task->setFolder(static_cast<std::int32_t>(group->rowid()));
            if (std::string(column) == "context") task->setContext(static_cast<std::int32_t>(group->rowid()));
            if (std::string(column) == "goal") task->setGoal(static_cast<std::int32_t>(group->rowid()));
            if (std::string(column) == "location") task->setLocation(static_cast<std::int32_t>(group->rowid()));
            task->save(nullptr);
            round.referring.push_back(task->rowid());
        }
        return round;
    }

    Round make(Shape shape) {
        switch (shape) {
            case Shape::Task:
            case Shape::TaskWithSubtasks: {
                auto task = newTask("parent");
                task->save(nullptr);
                Round round{task, {sentTask(*task)}, {}, nullptr};
                for (int i = 0; shape == Shape::TaskWithSubtasks && i < 3; ++i) {
                    auto subtask = newTask("subtask");
                    subtask->setParentid(static_cast<std::int32_t>(task->rowid()));
                    subtask->save(nullptr);
                    round.sent.push_back(sentTask(*subtask));
                }
                EXPECT_EQ(task->children(), shape == Shape::TaskWithSubtasks ? 3 : 0);
                return round;
            }
            case Shape::Page: {
                auto page = Notebook::emptyNotebook();
                page->setName("page");
                page->setNote("text");
                page->save(nullptr);
                return Round{page, {{&Notebook::recordClass(), "notebook", QueuedDelete::kNotebook, page->rowid(),
                                     nextServerID()}}, {}, nullptr};
            }
            case Shape::FolderWithTasks: return groupRound<Folder>("folders", QueuedDelete::kFolder, "folder", 3);
            case Shape::Context: return groupRound<Context>("contexts", QueuedDelete::kContext, "context", 1);
            case Shape::Goal: return groupRound<Goal>("goals", QueuedDelete::kGoal, "goal", 1);
            case Shape::Location: return groupRound<Location>("locations", QueuedDelete::kLocation, "location", 1);
        }
        return {};
    }

    // The write-back of the sync's add (sync/NetworkSync.cpp sendOne,
    // NetworkTasks.cpp putTasks, ...), on the calling thread: the record of
    // its own read for sending first (before the deletion starts), then, at
    // the moments given, the new service id stored clean, or queued for
    // deletion when the row is gone meanwhile.
    static void writeBackInThisCopy(const std::vector<Sent>& sent, std::latch& read, std::latch& start,
                                    const std::vector<microseconds>& delays) {
        DBDatabase::PrivateRecords ownRecords;
        std::vector<std::shared_ptr<DBModelObject>> records;
        std::vector<std::unique_ptr<SyncableObject::ReadForSending>> marks;
        for (const Sent& s : sent) {
            records.push_back(DBModelObject::findObjectWithID(*s.cls, s.rowid));
            auto* record = dynamic_cast<SyncableObject*>(records.back().get());
            if (!record) continue;
            marks.push_back(std::make_unique<SyncableObject::ReadForSending>(*record));
        }
        read.count_down();
        start.arrive_and_wait();
        for (std::size_t i = 0; i < sent.size(); ++i) {
            std::this_thread::sleep_for(delays[i]);
            auto* record = dynamic_cast<SyncableObject*>(records[i].get());
            if (!record || !record->takeServerID(sent[i].serverID)) continue;
            platform::Error error;
            record->clearDirtyAndSaveWithoutNotification(&error);
        }
    }

    // The same write-back by another copy of the application on the same
    // file (a connection of its own): the id written to the row when the
    // row is there, else queued for deletion.
    void writeBackInAnotherCopy(const std::vector<Sent>& sent, std::latch& read, std::latch& start,
                                const std::vector<microseconds>& delays) {
        sqlite3* other = nullptr;
        EXPECT_EQ(sqlite3_open_v2(databasePath().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(other, 5000);
        read.count_down();
        start.arrive_and_wait();
        for (std::size_t i = 0; i < sent.size(); ++i) {
            std::this_thread::sleep_for(delays[i]);
            const Sent& s = sent[i];
            const std::string id = std::to_string(s.serverID);
            const std::string update = "UPDATE " + std::string(s.table) + " SET pzid=" + id +
                                       ", dirty=0 WHERE pk=" + std::to_string(s.rowid);
            EXPECT_EQ(sqlite3_exec(other, update.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
            if (sqlite3_changes(other) != 0) continue;
            const std::string queue = "INSERT INTO queuedDeletes (type, pk) VALUES (" + std::to_string(s.kind) + ", " + id + ")";
            EXPECT_EQ(sqlite3_exec(other, queue.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
        }
        sqlite3_close(other);
    }

    // Rounds of one shape: each round's records saved, their adds read for
    // sending, then the deletion on this (the main) thread and the
    // write-backs on another thread, each at a random moment within
    // `spread`.
    Tally run(Shape shape, int rounds, microseconds spread, bool anotherCopy) {
        std::mt19937 random(static_cast<unsigned>(shape) * 7919u + (anotherCopy ? 1u : 0u));
        std::uniform_int_distribution<long> moment(0, spread.count());
        Tally total;
        for (int i = 0; i < rounds; ++i) {
            Round round = make(shape);
            std::vector<microseconds> delays;
            for (std::size_t n = 0; n < round.sent.size(); ++n) delays.emplace_back(moment(random) / static_cast<long>(round.sent.size()));
            const microseconds deleteAt(moment(random));
            std::latch read(1);
            std::latch start(2);
            std::thread worker([&] {
                if (anotherCopy) {
                    writeBackInAnotherCopy(round.sent, read, start, delays);
                } else {
                    writeBackInThisCopy(round.sent, read, start, delays);
                }
            });
            read.wait();
            start.arrive_and_wait();
            std::this_thread::sleep_for(deleteAt);
            round.shown->destroyAndQueueForRemoteDelete();
            worker.join();
            runUntilIdle();
            total.add(tally(round));
        }
        return total;
    }

    Tally tally(const Round& round) {
        Tally t;
        for (const Sent& s : round.sent) {
            const std::string what = std::string(s.table) + " row " + std::to_string(s.rowid) + " (service id " +
                                     std::to_string(s.serverID) + ")";
            const std::int64_t queued = count("queuedDeletes", "type=" + std::to_string(s.kind) + " AND pk=" +
                                                                   std::to_string(s.serverID));
            if (count(s.table, "pk=" + std::to_string(s.rowid)) != 0) {
                ++t.kept;
                if (t.first.empty()) t.first = what + " kept";
            } else if (queued == 0) {
                ++t.comeBack;
                if (t.first.empty()) t.first = what + " gone, its deletion queued by nobody";
            } else if (queued > 1) {
                ++t.queuedTwice;
                if (t.first.empty()) t.first = what + " queued " + std::to_string(queued) + " times";
            }
        }
        for (std::uint32_t task : round.referring) {
            if (column(round.referringColumn, task) != "0") {
                ++t.referenceKept;
                if (t.first.empty()) t.first = "task " + std::to_string(task) + " still names the deleted group";
            }
        }
        return t;
    }

    std::int64_t count(const std::string& table, const std::string& condition) {
        return db_->findBySQL("SELECT COUNT(*) AS n FROM " + table + " WHERE " + condition)[0]["n"].integerValue();
    }

private:
    std::shared_ptr<Task> newTask(const std::string& title) {
        auto task = Task::emptyTask();
        task->setTitle(title);
        return task;
    }
    Sent sentTask(const Task& task) { return {&Task::recordClass(), "tasks", QueuedDelete::kTask, task.rowid(), nextServerID()}; }
    std::uint32_t nextServerID() { return ++serverIDs_; }

    int made_ = 0;
    std::uint32_t serverIDs_ = 7000;
};

// The moments are spread over about the time a deletion and a write-back
// take (each commits to the disk), so that they meet in many rounds.
constexpr microseconds kSpread(6000);

TEST_F(DeleteWhileAddOnItsWayTest, NoRecordDeletedWhileItsAddComesBackOnAWorkerReturns) {
    struct Case {
        Shape shape;
        int rounds;
    };
    for (const Case& c : {Case{Shape::Task, 50}, Case{Shape::TaskWithSubtasks, 25}, Case{Shape::Page, 60},
                          Case{Shape::FolderWithTasks, 30}, Case{Shape::Context, 15}, Case{Shape::Goal, 15},
                          Case{Shape::Location, 15}}) {
        SCOPED_TRACE(nameOf(c.shape));
        const Tally tally = run(c.shape, c.rounds, kSpread, false);
        EXPECT_TRUE(tally.clean()) << nameOf(c.shape) << ": " << tally;
    }
}

TEST_F(DeleteWhileAddOnItsWayTest, NoRecordDeletedWhileAnotherCopyWritesItsServiceIDReturns) {
    struct Case {
        Shape shape;
        int rounds;
    };
    for (const Case& c : {Case{Shape::Task, 40}, Case{Shape::TaskWithSubtasks, 20}, Case{Shape::Page, 40},
                          Case{Shape::FolderWithTasks, 20}}) {
        SCOPED_TRACE(nameOf(c.shape));
        const Tally tally = run(c.shape, c.rounds, kSpread, true);
        EXPECT_TRUE(tally.clean()) << nameOf(c.shape) << ": " << tally;
    }
}

}  // namespace

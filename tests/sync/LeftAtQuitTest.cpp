// An add left unanswered as the application goes away (a quick add, then a
// quit before the service's late answer): the service has made the record,
// the device does not know its id. The device keeps the add on disk, and
// the next sync after the relaunch finds the service's record and keeps one
// record with its id: a deletion made meanwhile deletes it on the service,
// an edit made meanwhile goes to it. Where the service never made it, the
// add is sent again. For every kind a quit can leave this way: tasks,
// notebook pages and groups (a folder sent by its task's sync).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "store/LeftAdd.hpp"
#include "tests/sync/CoordinatorFixture.hpp"

namespace {

class LeftAtQuitTest : public CoordinatorTest {
protected:
    // The moment the quit gives an add on its way (shorter than the
    // application's, so that the rounds are quick; the answer comes later still).
    static constexpr double kGrace = 0.3;

    void SetUp() override {
        CoordinatorTest::SetUp();
        PZPrefs::setSyncOnEditType(false);   // sync on edit, as after every login
    }

    // One kind of add a quit can leave: the record made on the device with its sync asked for (as a quick add
    // does; the answer's row id), its records on the device by title (their server ids), and a title change.
    struct Kind {
        const char* name;
        const char* method;
        const char* serviceKind;
        std::int32_t queued;
        std::function<std::uint32_t(LeftAtQuitTest&, const std::string& title)> add;
        std::function<std::vector<std::uint32_t>(const std::string& title)> onDevice;
        std::function<std::shared_ptr<SyncableObject>(std::uint32_t rowid)> find;
        std::function<void(SyncableObject&, const std::string& title)> retitle;
    };
    template <class R>
    static std::vector<std::uint32_t> idsOnDevice(const std::string& title) {
        std::vector<std::uint32_t> ids;
        for (const auto& record : deviceRecords<R>(title)) ids.push_back(record->pzid());
        return ids;
    }
    template <class R>
    static std::shared_ptr<SyncableObject> findRecord(std::uint32_t rowid) {
        return R::findObjectWithID(rowid);
    }
    static std::vector<Kind> kinds() {
        return {
            {"task", "addTask", "tasks", QueuedDelete::kTask,
             [](LeftAtQuitTest& t, const std::string& title) {
                 auto task = t.localTask(title);
                 t.bar().syncTask(static_cast<std::int32_t>(task->rowid()));
                 return task->rowid();
             },
             &idsOnDevice<Task>, &findRecord<Task>,
             [](SyncableObject& r, const std::string& title) { static_cast<Task&>(r).setTitle(title); }},
            {"page", "addNotebook", "notes", QueuedDelete::kNotebook,
             [](LeftAtQuitTest& t, const std::string& title) {
                 auto page = t.localPage(title, "Text");
                 t.bar().syncNote(static_cast<std::int32_t>(page->rowid()));
                 return page->rowid();
             },
             &idsOnDevice<Notebook>, &findRecord<Notebook>,
             [](SyncableObject& r, const std::string& title) { static_cast<Notebook&>(r).setName(title); }},
            {"folder", "addFolder", "folders", QueuedDelete::kFolder,
             [](LeftAtQuitTest& t, const std::string& title) { return t.addFolderByItsTask(title); },
             &idsOnDevice<Folder>, &findRecord<Folder>,
             [](SyncableObject& r, const std::string& title) { static_cast<Folder&>(r).setName(title); }},
        };
    }

    // The quit: the add is at the service (made there at once when
    // `made`, never otherwise), answered late; the application quits while
    // it waits. Then the relaunch: the database opened again, the client
    // and the coordinator as new. Answers the record's row id.
    std::uint32_t addThenQuit(const Kind& kind, const std::string& title, bool made = true) {
        const int sent = service().callCount(kind.method);
        if (made)
            service().delayAnswer(kind.method, 4.0);
        else
            service().injectFault(kind.method, LocalTestService::Fault::Stall);
        const std::uint32_t rowid = kind.add(*this, title);
        waitForCall(kind.method, sent + 1);
        const auto start = std::chrono::steady_clock::now();
        bar().setSleeping(true);
        bar().cancelSyncLeaving(kGrace);
        EXPECT_LT(secondsSince(start), kGrace + 2.0);
        waitForIdle();
        EXPECT_EQ(kind.onDevice(title), std::vector<std::uint32_t>{0}) << "left with no id";
        EXPECT_TRUE(LeftAdd::isKept(kind.queued, rowid));
        relaunch();
        return rowid;
    }
    void relaunch() {
        service().releaseStalls();
        PlinkoraDB::resetSharedDB();
        PlinkoraDB::sharedDB().executeSQL("PRAGMA synchronous=OFF");
        network().resetState();
        network().setRequestTimeouts(30, 30);
        bar().setSleeping(false);
        clock().advance(60);
    }
    void syncEverything() {
        ASSERT_TRUE(bar().synchronizeEverything());
        waitForIdle();
    }
    // One record with the title on each side, the device's with the service's id.
    void expectOneEach(const Kind& kind, const std::string& title) {
        const std::vector<long> there = serviceIDs(kind.serviceKind, title);
        ASSERT_EQ(there.size(), 1u) << title << " on the service";
        EXPECT_EQ(kind.onDevice(title), std::vector<std::uint32_t>{static_cast<std::uint32_t>(there[0])})
            << title << " on the device";
    }
    void expectNone(const Kind& kind, const std::string& title) {
        EXPECT_TRUE(serviceIDs(kind.serviceKind, title).empty()) << title << " on the service";
        EXPECT_TRUE(kind.onDevice(title).empty()) << title << " on the device";
    }
};

// The steps three times for a task; once for the other kinds.
int rounds(const char* kind) { return std::string(kind) == "task" ? 3 : 1; }

// Deleted on the device after the relaunch, then a full sync: gone on both sides.
TEST_F(LeftAtQuitTest, ARecordDeletedAfterTheQuitIsDeletedOnTheService) {
    for (const Kind& kind : kinds()) {
        for (int round = 0; round < rounds(kind.name); ++round) {
            SCOPED_TRACE(std::string(kind.name) + " round " + std::to_string(round));
            const std::string title = std::string("Left at quit ") + kind.name + " " + std::to_string(round);
            const std::uint32_t rowid = addThenQuit(kind, title);
            ASSERT_EQ(serviceIDs(kind.serviceKind, title).size(), 1u) << "made by the add left";
            auto record = kind.find(rowid);
            ASSERT_NE(record, nullptr);
            record->destroyAndQueueForRemoteDelete();
            syncEverything();
            expectNone(kind, title);
            EXPECT_FALSE(LeftAdd::isKept(kind.queued, rowid));
            if (HasFailure()) return;
        }
    }
}

// Retitled on the device after the relaunch, then synced (the single sync
// of the edit, or a full sync): one edited record on each side.
TEST_F(LeftAtQuitTest, ARecordEditedAfterTheQuitEditsTheServicesRecord) {
    for (const Kind& kind : kinds()) {
        for (int round = 0; round < rounds(kind.name); ++round) {
            // A task's edit synced by its own sync, then by a full sync, then its own again; a page's by its own.
            const bool singleSync = round % 2 == 0 && kind.queued != QueuedDelete::kFolder;
            SCOPED_TRACE(std::string(kind.name) + " round " + std::to_string(round) +
                         (singleSync ? ", its own sync" : ", a full sync"));
            const std::string title = std::string("Left at quit ") + kind.name + " " + std::to_string(round);
            const std::uint32_t rowid = addThenQuit(kind, title);
            auto record = kind.find(rowid);
            ASSERT_NE(record, nullptr);
            kind.retitle(*record, title + " edited");
            record->save(nullptr);
            record.reset();
            if (singleSync) {
                if (kind.queued == QueuedDelete::kTask)
                    bar().syncTask(static_cast<std::int32_t>(rowid));
                else
                    bar().syncNote(static_cast<std::int32_t>(rowid));
                waitForIdle();
            } else {
                syncEverything();
            }
            expectOneEach(kind, title + " edited");
            EXPECT_TRUE(serviceIDs(kind.serviceKind, title).empty()) << "no copy under the old title";
            EXPECT_TRUE(kind.onDevice(title).empty());
            EXPECT_FALSE(kind.find(rowid)->dirty());
            if (HasFailure()) return;
        }
    }
}

// Left as it was: the next sync keeps the device's record with the
// service's id; where the service never made it, it is added again. Either
// way one record on each side.
TEST_F(LeftAtQuitTest, ARecordLeftAsItWasIsStoredOnceWhetherOrNotTheServiceMadeIt) {
    for (const Kind& kind : kinds()) {
        for (const bool made : {true, false}) {
            SCOPED_TRACE(std::string(kind.name) + (made ? ", made by the service" : ", never made"));
            const std::string title = std::string("Left at quit ") + kind.name + (made ? " made" : " not made");
            const std::uint32_t rowid = addThenQuit(kind, title, made);
            syncEverything();
            expectOneEach(kind, title);
            auto record = kind.find(rowid);
            ASSERT_NE(record, nullptr);
            EXPECT_FALSE(record->dirty());
            EXPECT_FALSE(LeftAdd::isKept(kind.queued, rowid));
            if (HasFailure()) return;
        }
    }
}

// Only a record the service made at or after the send is taken for the one
// left: a task of the same title made on the service before it stays a
// task of its own, here and there.
TEST_F(LeftAtQuitTest, ATaskOfTheSameTitleMadeBeforeTheSendIsNotTakenForIt) {
    const Kind task = kinds()[0];
    const long earlier = serviceAdd("tasks", {{"title", "Twice"}});
    clock().advance(30);
    const std::uint32_t rowid = addThenQuit(task, "Twice");
    auto record = task.find(rowid);
    ASSERT_NE(record, nullptr);
    record->destroyAndQueueForRemoteDelete();
    syncEverything();
    EXPECT_EQ(serviceIDs("tasks", "Twice"), std::vector<long>{earlier});
    EXPECT_EQ(task.onDevice("Twice"), std::vector<std::uint32_t>{static_cast<std::uint32_t>(earlier)});
}

}  // namespace

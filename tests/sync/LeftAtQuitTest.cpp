// An add left unanswered as the application goes away (a quick add, then a
// quit before the service's late answer): the service may have made the
// record, the device does not know its id. For a task or a notebook page the
// device keeps the add on disk, and the next sync after the relaunch takes a
// service record for it only on evidence that ties it to this device's send:
// made within minutes of the send (whatever the two clocks say) and holding
// every field the add sent. The device then keeps one record with its id: a
// deletion made meanwhile deletes it on the service, an edit made meanwhile
// goes to it. Where nothing ties a record to the send (the service never made
// it, or another device made one of the same title), the add is sent again
// once the service can no longer make it (the syncs within five minutes of
// the send hold the record back: a service may make an add late), and
// another device's record is never deleted or edited. An add that clearly
// made nothing (refused by the service, or never reaching it) is sent again
// at once. A group's add is not kept: the next sync adds it again.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>

#include "platform/Device.hpp"
#include "store/LeftAdd.hpp"
#include "tests/sync/CoordinatorFixture.hpp"

namespace {

class LeftAtQuitTest : public CoordinatorTest {
protected:
    // The moment the quit gives an add on its way (shorter than the
    // application's, so that the rounds are quick; the answer comes later still).
    static constexpr double kGrace = 0.3;
    // An add's time limit that passes before the service makes it (the
    // application's is 60 s).
    static constexpr double kShortLimit = 2.0;

    void SetUp() override {
        CoordinatorTest::SetUp();
        PZPrefs::setSyncOnEditType(false);   // sync on edit, as after every login
    }

    // Changes a record made on the device before its add goes out.
    using Prepare = std::function<void(SyncableObject&)>;

    // One kind of add a quit can leave: the record made on the device with its sync asked for (as a quick add
    // does; the answer's row id), its records on the device by title (their server ids), and a title change.
    struct Kind {
        const char* name;
        const char* method;
        const char* serviceKind;
        std::int32_t queued;
        bool kept;   // the add left is kept on disk
        std::function<std::uint32_t(LeftAtQuitTest&, const std::string& title, const Prepare& prepare)> add;
        std::function<std::vector<std::uint32_t>(const std::string& title)> onDevice;
        std::function<std::shared_ptr<SyncableObject>(std::uint32_t rowid)> find;
        std::function<void(SyncableObject&, const std::string& title)> retitle;
    };
    template <class R>
    static std::vector<std::uint32_t> idsOnDevice(const std::string& title) {
        std::vector<std::uint32_t> ids;
        for (const auto& record : deviceRecords<R>(title)) ids.push_back(record->pzid());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    template <class R>
    static std::shared_ptr<SyncableObject> findRecord(std::uint32_t rowid) {
        return R::findObjectWithID(rowid);
    }
    static void prepared(SyncableObject& record, const Prepare& prepare) {
        if (!prepare) return;
        prepare(record);
        record.save(nullptr);
    }
    static Kind taskKind() {
        return {"task", "addTask", "tasks", QueuedDelete::kTask, true,
                [](LeftAtQuitTest& t, const std::string& title, const Prepare& prepare) {
                    auto task = t.localTask(title);
                    prepared(*task, prepare);
                    t.bar().syncTask(static_cast<std::int32_t>(task->rowid()));
                    return task->rowid();
                },
                &idsOnDevice<Task>, &findRecord<Task>,
                [](SyncableObject& r, const std::string& title) { static_cast<Task&>(r).setTitle(title); }};
    }
    static Kind pageKind() {
        return {"page", "addNotebook", "notes", QueuedDelete::kNotebook, true,
                [](LeftAtQuitTest& t, const std::string& title, const Prepare& prepare) {
                    auto page = t.localPage(title, "Text");
                    prepared(*page, prepare);
                    t.bar().syncNote(static_cast<std::int32_t>(page->rowid()));
                    return page->rowid();
                },
                &idsOnDevice<Notebook>, &findRecord<Notebook>,
                [](SyncableObject& r, const std::string& title) { static_cast<Notebook&>(r).setName(title); }};
    }
    // A folder sent by its task's sync.
    static Kind folderKind() {
        return {"folder", "addFolder", "folders", QueuedDelete::kFolder, false,
                [](LeftAtQuitTest& t, const std::string& title, const Prepare&) { return t.addFolderByItsTask(title); },
                &idsOnDevice<Folder>, &findRecord<Folder>,
                [](SyncableObject& r, const std::string& title) { static_cast<Folder&>(r).setName(title); }};
    }
    // The kinds whose adds left are kept and settled by the fetch.
    static std::vector<Kind> keptKinds() { return {taskKind(), pageKind()}; }

    // The quit: the add is at the service (made there at once when
    // `made`, never otherwise), answered late; the application quits while
    // it waits. Then `meanwhile` (what happens elsewhere before the
    // relaunch), and the relaunch: the database opened again, the client and
    // the coordinator as new. Answers the record's row id; `sentAt` (when
    // given) gets the device's time of the send.
    //
    // The relaunch comes past the time the service may still make an add
    // it has not made (Network::kLeftAddWindow after the send): its sync
    // settles the add whatever became of it. A relaunch soon after the quit
    // is quitAfterLateMake's.
    std::uint32_t addThenQuit(const Kind& kind, const std::string& title, bool made = true,
                              const std::function<void()>& meanwhile = nullptr, const Prepare& prepare = nullptr,
                              long* sentAt = nullptr) {
        const std::uint32_t rowid = sendThenQuit(
            kind, title,
            [&] {
                if (made)
                    service().delayAnswer(kind.method, 4.0);
                else
                    service().injectFault(kind.method, LocalTestService::Fault::Stall);
            },
            prepare, sentAt);
        if (meanwhile) meanwhile();
        relaunch(Network::kLeftAddWindow + 60);
        return rowid;
    }
    // The user's steps with a service that makes the add `makeAfter` seconds
    // after it came, answering nothing (a queue on its side; 0: never): a
    // quick add, a quit `quitAfter` seconds after its send, a relaunch
    // `relaunchAfter` seconds after the quit.
    std::uint32_t quitAfterLateMake(const Kind& kind, const std::string& title, double makeAfter, double quitAfter,
                                    double relaunchAfter, long* sentAt = nullptr) {
        const std::uint32_t rowid = sendThenQuit(
            kind, title,
            [&] {
                if (makeAfter > 0)
                    service().makeLate(kind.method, makeAfter);
                else
                    service().injectFault(kind.method, LocalTestService::Fault::Stall);
            },
            nullptr, sentAt, quitAfter);
        relaunch(relaunchAfter);
        return rowid;
    }
    // The record made on the device and its sync asked for, the service's
    // answer held as `hold` sets it up; the application quits while the add
    // waits, `quitAfter` seconds after it went out.
    std::uint32_t sendThenQuit(const Kind& kind, const std::string& title, const std::function<void()>& hold,
                               const Prepare& prepare, long* sentAt, double quitAfter = 0) {
        const int sent = service().callCount(kind.method);
        hold();
        if (sentAt) *sentAt = static_cast<long>(clock().now());
        const std::uint32_t rowid = kind.add(*this, title, prepare);
        waitForCall(kind.method, sent + 1);
        clock().advance(quitAfter);
        const auto start = std::chrono::steady_clock::now();
        bar().setSleeping(true);
        bar().cancelSyncLeaving(kGrace);
        EXPECT_LT(secondsSince(start), kGrace + 2.0);
        waitForIdle();
        auto record = kind.find(rowid);
        EXPECT_TRUE(record && record->pzid() == 0) << "left with no id";
        EXPECT_EQ(LeftAdd::isKept(kind.queued, rowid), kind.kept);
        return rowid;
    }
    void relaunch(double after) {
        service().releaseStalls();
        PlinkoraDB::resetSharedDB();
        PlinkoraDB::sharedDB().executeSQL("PRAGMA synchronous=OFF");
        network().resetState();
        network().setRequestTimeouts(30, 30);
        bar().setSleeping(false);
        clock().advance(after);
    }
    void syncEverything() {
        ASSERT_TRUE(bar().synchronizeEverything());
        waitForIdle();
    }
    void deleteOnDevice(const Kind& kind, std::uint32_t rowid) {
        auto record = kind.find(rowid);
        ASSERT_NE(record, nullptr);
        record->destroyAndQueueForRemoteDelete();
    }
    std::vector<std::uint32_t> idsOnService(const Kind& kind, const std::string& title) {
        std::vector<std::uint32_t> ids;
        for (long id : serviceIDs(kind.serviceKind, title)) ids.push_back(static_cast<std::uint32_t>(id));
        return ids;
    }
    // The same records with the title on each side: the device's with the service's ids.
    void expectSameOnBothSides(const Kind& kind, const std::string& title) {
        EXPECT_EQ(kind.onDevice(title), idsOnService(kind, title)) << title << ": device, then service";
    }
    // One record with the title on each side, the device's with the service's id.
    void expectOneEach(const Kind& kind, const std::string& title) {
        ASSERT_EQ(serviceIDs(kind.serviceKind, title).size(), 1u) << title << " on the service";
        expectSameOnBothSides(kind, title);
    }
    void expectNone(const Kind& kind, const std::string& title) {
        EXPECT_TRUE(serviceIDs(kind.serviceKind, title).empty()) << title << " on the service";
        EXPECT_TRUE(kind.onDevice(title).empty()) << title << " on the device";
    }

    // Another device's record, made on the service as its add stores it:
    // the fields of the device's plain record of the kind (a new task, a
    // page with the text "Text", a folder), with `fields` in their place.
    long otherDevicesAdd(const Kind& kind, const std::map<std::string, std::string>& fields) {
        if (kind.queued == QueuedDelete::kTask) return serviceAdd("tasks", LocalTestService::addedTaskFields(fields));
        std::map<std::string, std::string> stored;
        if (kind.queued == QueuedDelete::kNotebook)
            stored = {{"folder", "0"}, {"text", "Text"}};
        else
            stored = {{"order", "0"}};
        for (const auto& [name, value] : fields) stored[name] = value;
        return serviceAdd(kind.serviceKind, stored);
    }
    // A service record as it stands (to be compared with the same record later).
    LocalTestService::Record serviceRecord(const Kind& kind, long id) {
        auto table = serviceTable(kind.serviceKind);
        const auto* record = table.find(id);
        return record ? *record : LocalTestService::Record{};
    }
    void expectUnchanged(const Kind& kind, const LocalTestService::Record& before) {
        const LocalTestService::Record after = serviceRecord(kind, before.id);
        EXPECT_EQ(after.id, before.id) << "another device's record is still on the service";
        EXPECT_EQ(after.fields, before.fields) << "and as it was";
        EXPECT_EQ(after.modified, before.modified);
    }

    // The device's record is held back: kept with no id and not sent again
    // (the service got `adds` adds of the kind in all).
    void expectHeld(const Kind& kind, std::uint32_t rowid, int adds) {
        EXPECT_TRUE(LeftAdd::isKept(kind.queued, rowid)) << "held";
        auto record = kind.find(rowid);
        EXPECT_TRUE(!record || record->pzid() == 0) << "no id yet";
        EXPECT_EQ(service().callCount(kind.method), adds) << "not sent again";
    }
    // The network log says the record (named by its title) is held back,
    // and until when (on the device's clock, in its zone: the test sets UTC).
    static bool loggedHeldUntil(const Kind& kind, const std::string& title, long until) {
        const std::time_t time = until;
        std::tm utc{};
        gmtime_r(&time, &utc);
        char clockText[16];
        std::strftime(clockText, sizeof clockText, "%H:%M:%S", &utc);
        const std::string named = kind.queued == QueuedDelete::kTask ? "Task \"" : "Notebook page \"";
        const std::string held = named + title + "\" is held back until " + clockText + " ";
        const std::vector<std::string> lines = networkLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(held) != std::string::npos; });
    }
};

// The steps three times for a task; once for a page.
int rounds(const char* kind) { return std::string(kind) == "task" ? 3 : 1; }

// Deleted on the device after the relaunch, then a full sync: gone on both sides.
TEST_F(LeftAtQuitTest, ARecordDeletedAfterTheQuitIsDeletedOnTheService) {
    for (const Kind& kind : keptKinds()) {
        for (int round = 0; round < rounds(kind.name); ++round) {
            SCOPED_TRACE(std::string(kind.name) + " round " + std::to_string(round));
            const std::string title = std::string("Left at quit ") + kind.name + " " + std::to_string(round);
            const std::uint32_t rowid = addThenQuit(kind, title);
            ASSERT_EQ(serviceIDs(kind.serviceKind, title).size(), 1u) << "made by the add left";
            deleteOnDevice(kind, rowid);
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
    for (const Kind& kind : keptKinds()) {
        for (int round = 0; round < rounds(kind.name); ++round) {
            // A task's edit synced by its own sync, then by a full sync, then its own again; a page's by its own.
            const bool singleSync = round % 2 == 0;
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
    for (const Kind& kind : keptKinds()) {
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

// The steps: a quick add "Buy milk" left at a quit; about 8 s later
// another device of the account adds "Buy milk" with priority 3, starred.
// After the relaunch the device deletes its task, edits it, or leaves it, and
// syncs: the other device's task stays on the service as it was, and the
// device's own is sent again where the service never got it (one record on
// each side for each device's add). The same with the device's add carried
// out at once (only its answer late): the device's own record is taken.
TEST_F(LeftAtQuitTest, AnotherDevicesTaskOfTheSameTitleIsNeverTakenForTheAddLeft) {
    enum class Then { Delete, Edit, Nothing };
    struct Row {
        const char* name;
        bool made;     // the device's add reached the service
        Then then;
        int copies;    // records with the title on each side after the sync
    };
    const Row rows[] = {
        {"lost, then deleted", false, Then::Delete, 1},
        {"lost, then edited", false, Then::Edit, 1},
        {"lost, left as it was", false, Then::Nothing, 2},
        {"made, then deleted", true, Then::Delete, 1},
        {"made, left as it was", true, Then::Nothing, 2},
    };
    const Kind task = taskKind();
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string title = "Buy milk " + std::to_string(++n);
        long other = 0;
        const std::uint32_t rowid = addThenQuit(task, title, row.made, [&] {
            tick(8);
            other = otherDevicesAdd(task, {{"title", title}, {"priority", "3"}, {"star", "1"}});
        });
        const LocalTestService::Record before = serviceRecord(task, other);
        const std::string edited = title + " 2L";
        if (row.then == Then::Delete) {
            deleteOnDevice(task, rowid);
        } else if (row.then == Then::Edit) {
            auto record = task.find(rowid);
            ASSERT_NE(record, nullptr);
            task.retitle(*record, edited);
            record->save(nullptr);
        }
        syncEverything();

        expectUnchanged(task, before);
        const std::vector<std::uint32_t> there = idsOnService(task, title);
        EXPECT_EQ(there.size(), static_cast<std::size_t>(row.copies));
        EXPECT_NE(std::find(there.begin(), there.end(), static_cast<std::uint32_t>(other)), there.end());
        expectSameOnBothSides(task, title);
        if (row.then == Then::Edit) {
            // The device's task sent again with its own fields.
            const std::vector<long> editedThere = serviceIDs("tasks", edited);
            ASSERT_EQ(editedThere.size(), 1u);
            EXPECT_EQ(serviceField("tasks", editedThere[0], "priority"), "0");
            EXPECT_EQ(serviceField("tasks", editedThere[0], "star"), "0");
            expectSameOnBothSides(task, edited);
        }
        if (row.then != Then::Delete) {
            // The device's own task keeps its own contents.
            auto own = Task::taskWithID(rowid);
            ASSERT_NE(own, nullptr);
            EXPECT_NE(own->pzid(), static_cast<std::uint32_t>(other));
            EXPECT_EQ(own->priority(), 0);
            EXPECT_FALSE(own->starred());
        }
        EXPECT_FALSE(LeftAdd::isKept(QueuedDelete::kTask, rowid));
        if (HasFailure()) return;
    }
}

// The folder: Settings, Folders, + "Work", a quit (the add lost);
// another device adds the folder "Work" and a task "Report" in it. After the
// relaunch the device deletes its "Work" and syncs: the other device's folder
// stays on the service with "Report" in it, and the device now has it.
TEST_F(LeftAtQuitTest, AnotherDevicesFolderOfTheSameNameIsNeverTakenForTheAddLeft) {
    const Kind folder = folderKind();
    long work = 0, report = 0;
    const std::uint32_t rowid = addThenQuit(folder, "Work", false, [&] {
        tick(8);
        work = otherDevicesAdd(folder, {{"title", "Work"}});
        report = otherDevicesAdd(taskKind(), {{"title", "Report"}, {"folder", std::to_string(work)}});
    });
    const LocalTestService::Record before = serviceRecord(folder, work);
    deleteOnDevice(folder, rowid);
    syncEverything();
    expectUnchanged(folder, before);
    EXPECT_EQ(serviceField("tasks", report, "folder"), std::to_string(work)) << "Report still in it";
    ASSERT_EQ(folder.onDevice("Work"), std::vector<std::uint32_t>{static_cast<std::uint32_t>(work)});
    auto reportHere = Task::findTaskWithPZID(static_cast<std::uint32_t>(report));
    ASSERT_NE(reportHere, nullptr);
    auto workHere = Folder::findObjectWithPZID(static_cast<std::uint32_t>(work));
    ASSERT_NE(workHere, nullptr);
    EXPECT_EQ(reportHere->folder(), static_cast<std::int32_t>(workHere->rowid()));
}

// A group's add left at a quit is not kept, and the next sync adds it again,
// whatever became of it: where the service had made it, that copy stays there
// (nothing tells it from another device's group of the name) and reaches the
// device as a group of its own; where it never had, one on each side.
TEST_F(LeftAtQuitTest, AGroupsAddLeftAtAQuitIsSentAgain) {
    struct Row {
        const char* name;
        bool made;
        bool deleted;      // deleted on the device after the relaunch
        int onService;     // copies on the service after the sync
    };
    const Row rows[] = {
        {"made, left as it was", true, false, 2},
        {"made, then deleted", true, true, 1},
        {"never made", false, false, 1},
    };
    const Kind folder = folderKind();
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string title = "Errands " + std::to_string(++n);
        const std::uint32_t rowid = addThenQuit(folder, title, row.made);
        const std::vector<std::uint32_t> first = idsOnService(folder, title);
        EXPECT_EQ(first.size(), row.made ? 1u : 0u);
        if (row.deleted) deleteOnDevice(folder, rowid);
        syncEverything();
        const std::vector<std::uint32_t> there = idsOnService(folder, title);
        ASSERT_EQ(there.size(), static_cast<std::size_t>(row.onService));
        if (!first.empty()) {
            EXPECT_EQ(there.front(), first.front()) << "the copy the add made stays";
        }
        expectSameOnBothSides(folder, title);
        if (!row.deleted) {
            // The device's folder has the id of the add sent again.
            EXPECT_EQ(folder.find(rowid)->pzid(), there.back());
            EXPECT_FALSE(folder.find(rowid)->dirty());
        }
        if (HasFailure()) return;
    }
}

// A group's add an earlier release kept on disk does no harm and does not
// stay: the next full sync forgets it and sends the group as any new one,
// leaving the service's group of the same name as it was.
TEST_F(LeftAtQuitTest, AGroupsAddKeptByAnEarlierReleaseIsForgottenAndSentAgain) {
    const Kind folder = folderKind();
    const long theirs = otherDevicesAdd(folder, {{"title", "Home"}});
    const LocalTestService::Record before = serviceRecord(folder, theirs);
    auto home = localGroup<Folder>("Home");
    ASSERT_TRUE(LeftAdd::remember({QueuedDelete::kFolder, home->rowid(), serviceNow(), "Home", "title=Home;order=0;", {}}));
    home->destroyAndQueueForRemoteDelete();
    auto away = localGroup<Context>("Away");
    ASSERT_TRUE(LeftAdd::remember({QueuedDelete::kContext, away->rowid(), serviceNow(), "Away", "title=Away;", {}}));
    tick();
    syncEverything();
    EXPECT_TRUE(LeftAdd::ofKind(QueuedDelete::kFolder).empty());
    EXPECT_TRUE(LeftAdd::ofKind(QueuedDelete::kContext).empty());
    expectUnchanged(folder, before);
    EXPECT_EQ(folder.onDevice("Home"), std::vector<std::uint32_t>{static_cast<std::uint32_t>(theirs)});
    const std::vector<long> awayThere = serviceIDs("contexts", "Away");
    ASSERT_EQ(awayThere.size(), 1u);
    EXPECT_EQ(Context::findObjectWithPZID(static_cast<std::uint32_t>(awayThere[0]))->rowid(), away->rowid());
}

// The clocks: the add carried out at once, its answer late, the
// quit leaves it, the relaunch's sync finds it. Whether the service's clock
// is behind the device's by half a second, two seconds or a minute, or ahead
// by a minute, the record the service made is taken: one copy on each side.
TEST_F(LeftAtQuitTest, TheServicesRecordIsTakenWhicheverClockIsAheadByUpToMinutes) {
    // Increasing, so that the service's stamps never go back from one round to the next.
    const double offsets[] = {-60, -2, -0.5, 60};
    for (const Kind& kind : keptKinds()) {
        for (const double offset : offsets) {
            SCOPED_TRACE(std::string(kind.name) + ", the service's clock " + std::to_string(offset) + " s apart");
            service().setClockOffset(offset);
            const std::string title = std::string("Clocks apart ") + kind.name + " " + std::to_string(offset);
            const std::uint32_t rowid = addThenQuit(kind, title);
            syncEverything();
            expectOneEach(kind, title);
            EXPECT_FALSE(LeftAdd::isKept(kind.queued, rowid));
            service().setClockOffset(0);
            tick(120);
            if (HasFailure()) return;
        }
    }
}

// What ties a service record to the add left: every field sent, as the fetch
// reads it, nothing the add does not send (a task's note), and a time of
// making within five minutes of the send. The device deletes its record after
// the relaunch and syncs: a record taken for the add is deleted with it; any
// other stays (and reaches the device as new).
TEST_F(LeftAtQuitTest, OnlyARecordHoldingWhatTheAddSentMadeNearTheSendIsTakenForIt) {
    constexpr long kDueDate = 1767960000;   // 2026-01-09 12:00 UTC
    struct Row {
        const char* name;
        Kind kind;
        std::string title;
        bool made;                                    // the device's add reached the service
        std::optional<std::map<std::string, std::string>> other;   // another device's record (its title added)
        std::optional<long> otherMade;                // its time of making from the send; none: no time
        bool taken;                                   // the other record is taken for the add
        Prepare prepare;                              // the device's record before its add
    };
    const Kind task = taskKind(), page = pageKind();
    long errands = 0;
    const std::vector<Row> rows = {
        {"another priority", task, "Milk 1", false, {{{"priority", "3"}}}, 8, false, nullptr},
        {"another tag", task, "Milk 2", false, {{{"tag", "work"}}}, 8, false, nullptr},
        {"a due date", task, "Milk 3", false, {{{"duedate", std::to_string(kDueDate)}}}, 8, false, nullptr},
        {"a note", task, "Milk 4", false, {{{"note", "2L"}}}, 8, false, nullptr},
        {"alike, made 301 s before the send", task, "Milk 5", false, {{}}, -301, false, nullptr},
        {"alike, made 301 s after the send", task, "Milk 6", false, {{}}, 301, false, nullptr},
        {"alike, no time of making", task, "Milk 7", false, {{}}, std::nullopt, false, nullptr},
        // Nothing tells these from the device's own: taken (the README says so).
        {"alike, made 300 s before the send", task, "Milk 8", false, {{}}, -300, true, nullptr},
        {"alike, made 300 s after the send", task, "Milk 9", false, {{}}, 300, true, nullptr},
        {"the device's own, its title sent with a trailing blank", task, "Milk 10 ", true, std::nullopt, 0, false,
         nullptr},
        {"the device's own, with a note (which goes after the answer)", task, "Milk 11", true, std::nullopt, 0, false,
         [](SyncableObject& r) { static_cast<Task&>(r).setNote("2L, skimmed"); }},
        {"the device's own, with every field an add sends", task, "Milk 12", true, std::nullopt, 0, false,
         [&errands](SyncableObject& r) {
             auto& t = static_cast<Task&>(r);
             t.setTag("errands, home ");
             t.setFolder(static_cast<std::int32_t>(Folder::findObjectWithPZID(static_cast<std::uint32_t>(errands))->rowid()));
             t.setPriority(2);
             t.setStarred(true);
             t.setStatus(1);
             t.setDuration(5400);
             t.setDuedate(kDueDate);
             t.setDuetime(kDueDate + 3 * 3600 + 45 * 60);
             t.setStartdate(kDueDate - 86400);
             t.setReminder(30);
             t.setRepeatA("Every week ");
         }},
        {"another page's text", page, "Notes 1", false, {{{"text", "Other"}}}, 8, false, nullptr},
        {"the device's own page, its text sent with a trailing line end", page, "Notes 2", true, std::nullopt, 0,
         false, [](SyncableObject& r) { static_cast<Notebook&>(r).setNote("Text\n"); }},
    };
    errands = serviceAdd("folders", {{"title", "Errands"}, {"order", "0"}});
    localGroup<Folder>("Errands", static_cast<std::uint32_t>(errands));
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.kind.name) + ": " + row.name);
        long sentAt = 0, other = 0;
        const std::uint32_t rowid = addThenQuit(
            row.kind, row.title, row.made,
            [&] {
                if (!row.other) return;
                tick(8);
                auto fields = *row.other;
                fields["title"] = row.title;
                other = otherDevicesAdd(row.kind, fields);
                service().withAccount(kEmail, [&](LocalTestService::Account& a) {
                    a.kinds[row.kind.serviceKind].find(other)->added = row.otherMade ? sentAt + *row.otherMade : 0;
                });
            },
            row.prepare, &sentAt);
        const LocalTestService::Record before = serviceRecord(row.kind, other);
        deleteOnDevice(row.kind, rowid);
        syncEverything();
        const std::vector<std::uint32_t> expected =
            row.other && !row.taken ? std::vector<std::uint32_t>{static_cast<std::uint32_t>(other)}
                                    : std::vector<std::uint32_t>{};
        EXPECT_EQ(idsOnService(row.kind, row.title), expected) << "on the service";
        if (row.other && !row.taken) expectUnchanged(row.kind, before);
        expectSameOnBothSides(row.kind, row.title);
        EXPECT_FALSE(LeftAdd::isKept(row.kind.queued, rowid));
        if (HasFailure()) return;
    }
}

// Two quick adds of the same task, each left at a quit with the service
// having made it: each takes one of the two records, one each side.
TEST_F(LeftAtQuitTest, TwoAlikeAddsLeftAtTwoQuitsTakeOneRecordEach) {
    const Kind task = taskKind();
    const std::uint32_t first = addThenQuit(task, "Twice");
    const std::uint32_t second = addThenQuit(task, "Twice");
    EXPECT_TRUE(LeftAdd::isKept(QueuedDelete::kTask, first));
    EXPECT_EQ(serviceIDs("tasks", "Twice").size(), 2u);
    syncEverything();
    EXPECT_EQ(serviceIDs("tasks", "Twice").size(), 2u);
    expectSameOnBothSides(task, "Twice");
    EXPECT_NE(task.find(first)->pzid(), task.find(second)->pzid());
}

// The service makes the add 8 or 20 s after it came (a queue on its side)
// and answers nothing; the user quits 1 s after the send and launches again
// 2 s later. The relaunch's sync finds nothing yet and holds the record
// back (kept, not sent, the logs saying until when); a later sync finds
// what the service made and takes it: one record each side, and no add
// sent again, the window over. A relaunch after the make (25 s after the
// quit) finds it at once.
TEST_F(LeftAtQuitTest, AnAddTheServiceMakesLateIsStoredOnceAfterAQuickRelaunch) {
    platform::Device::setTimeZoneIdentifier("UTC");
    struct Row {
        double makeAfter;
        double relaunchAfter;   // after the quit, which comes 1 s after the send
    };
    const Row rows[] = {{8, 2}, {20, 2}, {8, 25}};
    for (const Kind& kind : keptKinds()) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(kind.name) + " made " + std::to_string(row.makeAfter) + " s late, relaunched " +
                         std::to_string(row.relaunchAfter) + " s after the quit");
            const std::string title = std::string("Late ") + kind.name + " " + std::to_string(row.makeAfter) + " " +
                                      std::to_string(row.relaunchAfter);
            const int adds = service().callCount(kind.method) + 1;
            long sentAt = 0;
            const std::uint32_t rowid = quitAfterLateMake(kind, title, row.makeAfter, 1, row.relaunchAfter, &sentAt);
            syncEverything();
            if (1 + row.relaunchAfter < row.makeAfter) {
                EXPECT_TRUE(serviceIDs(kind.serviceKind, title).empty()) << "not made yet";
                expectHeld(kind, rowid, adds);
                EXPECT_TRUE(loggedHeldUntil(kind, title, sentAt + Network::kLeftAddWindow));
                clock().advance(row.makeAfter);
                syncEverything();
            }
            expectOneEach(kind, title);
            EXPECT_FALSE(LeftAdd::isKept(kind.queued, rowid));
            clock().advance(Network::kLeftAddWindow);
            syncEverything();
            expectOneEach(kind, title);
            EXPECT_EQ(service().callCount(kind.method), adds) << "sent once";
            EXPECT_EQ(service().lateCallsWaiting(), 0);
            if (HasFailure()) return;
        }
    }
}

// In one session: the service makes the add 65 s after it came, past the
// add's time limit (here a short one). The sync that follows the time limit (the
// quick add's own, or a full sync's) finds nothing and holds the record
// back; the sync after the make takes the service's record: one each side.
TEST_F(LeftAtQuitTest, AnAddTheServiceMakesAfterItsTimeLimitIsStoredOnce) {
    for (const Kind& kind : keptKinds()) {
        for (const bool fullSync : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (fullSync ? ", a full sync" : ", its own sync"));
            const std::string title = std::string("Past its time limit ") + kind.name + (fullSync ? " full" : " own");
            const int adds = service().callCount(kind.method) + 1;
            network().setRequestTimeouts(kShortLimit, kShortLimit);
            service().makeLate(kind.method, 65);
            std::uint32_t rowid = 0;
            if (fullSync) {
                // Another device's record: the full sync fetches the kind after its send.
                clock().advance(10);
                otherDevicesAdd(kind, {{"title", title + " elsewhere"}});
                PZPrefs::setSyncOnEditType(true);   // the record's own sync is not asked for
                rowid = kind.add(*this, title, nullptr);
                PZPrefs::setSyncOnEditType(false);
                bar().synchronizeEverything();
            } else {
                rowid = kind.add(*this, title, nullptr);
            }
            // A run that waits out a time limit: more than the usual wait on a loaded processor.
            ASSERT_TRUE(platform::RunLoop::main().runUntil(
                [] { return !bar().syncInProgress() && platform::WorkerThread::runningCount() == 0; }, 60));
            waitForIdle();
            if (fullSync) {
                EXPECT_EQ(kind.onDevice(title + " elsewhere").size(), 1u) << "fetched";
            }
            EXPECT_TRUE(serviceIDs(kind.serviceKind, title).empty()) << "not made yet";
            expectHeld(kind, rowid, adds);

            service().releaseStalls();
            network().setRequestTimeouts(30, 30);
            // The time limit's error leaves the bar (it would for 5 s) before the next sync.
            bar().setShowingError(false);
            clock().advance(65);
            syncEverything();
            expectOneEach(kind, title);
            clock().advance(Network::kLeftAddWindow);
            syncEverything();
            expectOneEach(kind, title);
            EXPECT_EQ(service().callCount(kind.method), adds) << "sent once";
            EXPECT_FALSE(LeftAdd::isKept(kind.queued, rowid));
            if (HasFailure()) return;
        }
    }
}

// An add the service never made, left at a quit, relaunched 2 s later: held
// back by every sync that begins within the window of its send (its kind
// unchanged on the service, or fetched for another device's record), and
// sent once by the first sync that begins kLeftAddWindow after it.
TEST_F(LeftAtQuitTest, AHeldAddTheServiceNeverMadeIsSentOnceByTheFirstSyncPastTheWindow) {
    platform::Device::setTimeZoneIdentifier("UTC");
    for (const Kind& kind : keptKinds()) {
        for (const bool othersChanges : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (othersChanges ? ", the kind fetched" : ", the kind unchanged"));
            const std::string title = std::string("Never made ") + kind.name + (othersChanges ? " fetched" : "");
            int others = 0;
            auto othersAdd = [&] {
                if (othersChanges)
                    otherDevicesAdd(kind, {{"title", title + " elsewhere " + std::to_string(++others)}});
            };
            const int adds = service().callCount(kind.method) + 1;
            long sentAt = 0;
            const std::uint32_t rowid = quitAfterLateMake(kind, title, 0, 1, 2, &sentAt);
            othersAdd();
            syncEverything();
            expectHeld(kind, rowid, adds);
            EXPECT_TRUE(loggedHeldUntil(kind, title, sentAt + Network::kLeftAddWindow));
            if (othersChanges) {
                EXPECT_EQ(kind.onDevice(title + " elsewhere 1").size(), 1u) << "fetched";
            }
            // The last second of the window.
            clock().set(static_cast<double>(sentAt + Network::kLeftAddWindow - 1));
            othersAdd();
            syncEverything();
            expectHeld(kind, rowid, adds);
            clock().advance(1);
            othersAdd();
            syncEverything();
            expectOneEach(kind, title);
            EXPECT_EQ(service().callCount(kind.method), adds + 1) << "sent again, once";
            EXPECT_FALSE(LeftAdd::isKept(kind.queued, rowid));
            clock().advance(10);
            syncEverything();
            EXPECT_EQ(service().callCount(kind.method), adds + 1);
            expectOneEach(kind, title);
            if (HasFailure()) return;
        }
    }
}

// A record held back, changed by the user meanwhile (its own sync runs and
// sends nothing): retitled, it reaches the service once with the new title,
// by an edit of the record the service made late, or by the add sent again
// past the window; deleted, it is gone on both sides either way.
TEST_F(LeftAtQuitTest, AHeldRecordEditedOrDeletedMeanwhileReachesTheServiceOnce) {
    for (const Kind& kind : keptKinds()) {
        for (const bool deleted : {false, true}) {
            for (const double makeAfter : {20.0, 0.0}) {
                SCOPED_TRACE(std::string(kind.name) + (deleted ? " deleted" : " edited") +
                             (makeAfter > 0 ? ", made 20 s late" : ", never made"));
                const std::string title = std::string("Held and ") + (deleted ? "deleted " : "edited ") + kind.name +
                                          (makeAfter > 0 ? " late" : " never");
                const std::string edited = title + " 2L";
                const int adds = service().callCount(kind.method) + 1;
                const std::uint32_t rowid = quitAfterLateMake(kind, title, makeAfter, 1, 2);
                syncEverything();
                expectHeld(kind, rowid, adds);
                if (deleted) {
                    deleteOnDevice(kind, rowid);
                } else {
                    auto record = kind.find(rowid);
                    ASSERT_NE(record, nullptr);
                    kind.retitle(*record, edited);
                    record->save(nullptr);
                    // Its own sync, as an edit asks for: held still.
                    if (kind.queued == QueuedDelete::kTask)
                        bar().syncTask(static_cast<std::int32_t>(rowid));
                    else
                        bar().syncNote(static_cast<std::int32_t>(rowid));
                    waitForIdle();
                    expectHeld(kind, rowid, adds);
                }
                clock().advance(makeAfter > 0 ? makeAfter : Network::kLeftAddWindow);
                syncEverything();
                clock().advance(Network::kLeftAddWindow);
                syncEverything();
                // Deleted: none at all; edited: none under the old title.
                expectNone(kind, title);
                if (!deleted) expectOneEach(kind, edited);
                // Sent again only where the service never made it and the device still has it.
                EXPECT_EQ(service().callCount(kind.method), makeAfter > 0 || deleted ? adds : adds + 1);
                EXPECT_FALSE(LeftAdd::isKept(kind.queued, rowid));
                if (HasFailure()) return;
            }
        }
    }
}

// An add that clearly made nothing is no left add: the service's error
// answer, or a connection refused on the way (the request never reached
// the service). Nothing is held, and the next sync, 2 s later, sends the
// record again: one each side.
TEST_F(LeftAtQuitTest, AnAddThatClearlyMadeNothingIsSentAgainAtOnce) {
    for (const Kind& kind : keptKinds()) {
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (refused ? ", the connection refused" : ", an error answer"));
            const std::string title = std::string("Made nothing ") + kind.name + (refused ? " refused" : " error");
            const int before = service().callCount(kind.method);
            ErrorLogger::sharedErrorLogger().clearLogFile();
            if (refused)
                service().refuseConnections(true);
            else
                service().injectReply(kind.method, LocalTestService::error("Service busy"));
            const std::uint32_t rowid = kind.add(*this, title, nullptr);
            waitForIdle();
            service().refuseConnections(false);
            EXPECT_EQ(service().callCount(kind.method), before + (refused ? 0 : 1));
            if (refused) {
                // The add itself was tried (the session key was stored before).
                const std::string errorLog = readFile(docPath("plinkora_error.log"));
                EXPECT_NE(errorLog.find(std::string("method=") + kind.method), std::string::npos) << errorLog;
            }
            EXPECT_FALSE(LeftAdd::isKept(kind.queued, rowid)) << "not held";
            bar().setShowingError(false);
            clock().advance(2);
            syncEverything();
            expectOneEach(kind, title);
            EXPECT_EQ(service().callCount(kind.method), before + (refused ? 1 : 2));
            if (HasFailure()) return;
        }
    }
}

// The device's clock set back after the send: by less than the window, the
// record is held until the window after the send by that clock (at most
// twice the window of time passing); by the window or more, the clock
// tells nothing of the time passed, and the add is sent again at once.
TEST_F(LeftAtQuitTest, AClockSetBackPastTheSendHoldsTheRecordNoLongerThanTwiceTheWindow) {
    platform::Device::setTimeZoneIdentifier("UTC");
    for (const Kind& kind : keptKinds()) {
        for (const long back : {100L, Network::kLeftAddWindow}) {
            SCOPED_TRACE(std::string(kind.name) + ", the clock set back " + std::to_string(back) + " s");
            const std::string title = std::string("Clock back ") + kind.name + " " + std::to_string(back);
            const int adds = service().callCount(kind.method) + 1;
            long sentAt = 0;
            const std::uint32_t rowid = quitAfterLateMake(kind, title, 0, 1, 2, &sentAt);
            // The service's clock goes on as it was.
            const double serviceTime = clock().now() + 1;
            clock().set(static_cast<double>(sentAt - back));
            service().setClockOffset(serviceTime - clock().now());
            syncEverything();
            if (back < Network::kLeftAddWindow) {
                expectHeld(kind, rowid, adds);
                EXPECT_TRUE(loggedHeldUntil(kind, title, sentAt + Network::kLeftAddWindow));
                clock().set(static_cast<double>(sentAt + Network::kLeftAddWindow));
                service().setClockOffset(serviceTime + back + Network::kLeftAddWindow - clock().now());
                syncEverything();
            }
            expectOneEach(kind, title);
            EXPECT_EQ(service().callCount(kind.method), adds + 1) << "sent again, once";
            // On for the next round, past this one's send.
            clock().set(static_cast<double>(sentAt + 2 * Network::kLeftAddWindow));
            service().setClockOffset(serviceTime + 4 * Network::kLeftAddWindow - clock().now());
            if (HasFailure()) return;
        }
    }
}

}  // namespace

// Folders, contexts, goals and locations against the local test service:
// send (add, edit, queued deletion) and fetch, with server ids paired and the
// stamp stored only after a complete fetch.

#include <functional>

#include "tests/sync/RecordSyncTestEnvironment.hpp"

namespace {

using Fault = LocalTestService::Fault;

// One group kind as the tests drive it.
struct Kind {
    const char* name;     // "Folder"
    const char* table;    // the service's table
    RecordSyncTest::Step step;
    // A new local record with that name and server id.
    std::function<std::shared_ptr<Group>(RecordSyncTest&, const std::string&, std::uint32_t)> make;
    // The local record with that row id (null when gone).
    std::function<std::shared_ptr<Group>(std::uint32_t)> find;
    // Every local record.
    std::function<std::size_t()> count;
    long (*stamp)();
};

class GroupSyncTest : public RecordSyncTest {
protected:
    template <class R>
    static Kind kind(const char* name, const char* table, Step step, long (*stamp)()) {
        return Kind{name, table, step,
                    [](RecordSyncTest& t, const std::string& n, std::uint32_t pzid) -> std::shared_ptr<Group> {
                        return static_cast<GroupSyncTest&>(t).localGroup<R>(n, pzid);
                    },
                    [](std::uint32_t rowid) -> std::shared_ptr<Group> { return R::findObjectWithID(rowid); },
                    [] { return R::findAll().size(); }, stamp};
    }

    static std::vector<Kind> kinds() {
        return {kind<Folder>("Folder", "folders", Step::Folders, &PZPrefs::lastFolderEdit),
                kind<Context>("Context", "contexts", Step::Contexts, &PZPrefs::lastContextEdit),
                kind<Goal>("Goal", "goals", Step::Goals, &PZPrefs::lastGoalEdit),
                kind<Location>("Location", "locations", Step::Locations, &PZPrefs::lastLocationEdit)};
    }

    // The service id of the only record of a table named so (0 when none).
    long serviceIDNamed(const std::string& table, const std::string& title) {
        for (const auto& [id, r] : serviceTable(table).records)
            if (r.fields.count("title") && r.fields.at("title") == title) return id;
        return 0;
    }
};

TEST_F(GroupSyncTest, EachKindIsAddedEditedAndDeletedOnTheService) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        auto group = k.make(*this, std::string("New ") + k.name, 0);
        ASSERT_TRUE(syncStep(k.step));
        const long id = serviceIDNamed(k.table, std::string("New ") + k.name);
        ASSERT_GT(id, 0);
        EXPECT_EQ(group->pzid(), static_cast<std::uint32_t>(id));
        EXPECT_FALSE(group->dirty());

        tick();
        group->setName(std::string("Renamed ") + k.name);
        group->save(nullptr);
        ASSERT_TRUE(group->dirty());
        ASSERT_TRUE(syncStep(k.step));
        EXPECT_EQ(serviceField(k.table, id, "title"), std::string("Renamed ") + k.name);
        EXPECT_FALSE(group->dirty());
        EXPECT_EQ(group->pzid(), static_cast<std::uint32_t>(id));

        tick();
        group->destroyAndQueueForRemoteDelete();
        ASSERT_TRUE(syncStep(k.step));
        EXPECT_EQ(serviceTable(k.table).find(id), nullptr);
        EXPECT_TRUE(serviceTable(k.table).records.empty());
        EXPECT_TRUE(QueuedDelete::findQueuedDeletesWithType(QueuedDelete::kindOfObject(*group)).empty());
        EXPECT_EQ(k.count(), 0u);
    }
}

TEST_F(GroupSyncTest, KindFieldsAreSentAsTheServiceReadsThem) {
    auto folder = localGroup<Folder>("Home");
    folder->setOrd(4);
    folder->save(nullptr);
    auto goal = localGroup<Goal>("Run a marathon");
    goal->setLevel(2);
    goal->save(nullptr);
    auto place = localGroup<Location>("Office");
    place->setLat(51.5);
    place->setLon(-0.125);
    place->save(nullptr);
    ASSERT_TRUE(syncStep(Step::Folders));
    ASSERT_TRUE(syncStep(Step::Goals));
    ASSERT_TRUE(syncStep(Step::Locations));

    EXPECT_EQ(serviceField("folders", folder->pzid(), "order"), "4");
    EXPECT_EQ(serviceField("goals", goal->pzid(), "level"), "2");
    EXPECT_EQ(serviceField("locations", place->pzid(), "lat"), "51.500000");
    EXPECT_EQ(serviceField("locations", place->pzid(), "lon"), "-0.125000");
    // A name that would split the field list arrives whole.
    auto odd = localGroup<Context>("Calls; a=b & c?d+e");
    ASSERT_TRUE(syncStep(Step::Contexts));
    EXPECT_EQ(serviceField("contexts", odd->pzid(), "title"), "Calls; a=b & c?d+e");
}

TEST_F(GroupSyncTest, AnArchivedFolderChangedOnTheDeviceIsNotSent) {
    const long id = serviceAdd("folders", {{"title", "Attic"}, {"archived", "1"}});
    auto folder = localGroup<Folder>("Attic", static_cast<std::uint32_t>(id));
    folder->setArchived(true);
    folder->setName("Cellar");
    folder->save(nullptr);
    service().clearCalls();
    ASSERT_TRUE(syncStep(Step::Folders));
    EXPECT_EQ(service().callCount("editFolder"), 0);
    EXPECT_EQ(serviceField("folders", id, "title"), "Attic");
    EXPECT_TRUE(folder->dirty());
}

// The fetch makes the device's list equal to the service's: a paired record
// keeps its row and takes the service's values, a new one is made, one the
// service no longer lists is destroyed (tasks lose the reference), and one
// whose add failed (server id 0) is kept to be sent again.
TEST_F(GroupSyncTest, FetchPairsRecordsDestroysTheGoneAndKeepsTheUnsent) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        const long paired = serviceAdd(k.table, {{"title", std::string("Paired ") + k.name}});
        const long fresh = serviceAdd(k.table, {{"title", std::string("Fresh ") + k.name}});
        auto local = k.make(*this, std::string("Old name ") + k.name, static_cast<std::uint32_t>(paired));
        auto gone = k.make(*this, std::string("Gone ") + k.name, 900);
        auto unsent = k.make(*this, std::string("Unsent ") + k.name, 0);
        auto task = localTask(std::string("Uses gone ") + k.name, 0);
        const auto goneRow = static_cast<std::int32_t>(gone->rowid());
        switch (k.step) {
            case Step::Folders: task->setFolder(goneRow); break;
            case Step::Contexts: task->setContext(goneRow); break;
            case Step::Goals: task->setGoal(goneRow); break;
            default: task->setLocation(goneRow); break;
        }
        task->save(nullptr);
        // The unsent record's add fails: it keeps server id 0 through the fetch.
        service().injectFault(std::string("add") + k.name, Fault::ServerErrorEmpty);
        tick();

        ASSERT_TRUE(syncStep(k.step));
        EXPECT_EQ(local->name(), std::string("Paired ") + k.name);
        EXPECT_EQ(k.find(local->rowid()), local);
        EXPECT_EQ(k.find(gone->rowid()), nullptr);
        EXPECT_NE(k.find(unsent->rowid()), nullptr) << "a record not yet on the service was destroyed";
        EXPECT_EQ(unsent->pzid(), 0u);
        EXPECT_TRUE(unsent->dirty());
        EXPECT_EQ(k.count(), 3u);   // paired, fresh, unsent
        auto reloaded = Task::taskWithID(task->rowid());
        const std::int32_t reference = k.step == Step::Folders    ? reloaded->folder()
                                       : k.step == Step::Contexts ? reloaded->context()
                                       : k.step == Step::Goals    ? reloaded->goal()
                                                                  : reloaded->location();
        EXPECT_EQ(reference, 0);
        EXPECT_EQ(k.stamp(), serviceStamp(k.table) - 1);   // kept a second behind
        (void)fresh;   // counted above

        // Nothing is sent back for the destroyed one; the unsent one goes out next time.
        EXPECT_EQ(service().callCount(std::string("delete") + k.name), 0);
        tick();
        ASSERT_TRUE(syncStep(k.step));
        EXPECT_GT(unsent->pzid(), 0u);
        EXPECT_EQ(serviceTable(k.table).records.size(), 3u);
    }
}

TEST_F(GroupSyncTest, FetchedValuesOfEachKind) {
    serviceAdd("folders", {{"title", "Archive"}, {"archived", "1"}, {"order", "7"}});
    serviceAdd("goals", {{"title", "Learn Dutch"}, {"level", "1"}, {"archived", "1"}});
    const long office = serviceAdd("locations", {{"title", "Office"}, {"lat", "48.856600"}, {"lon", "2.352200"}});
    auto place = localGroup<Location>("Old office", static_cast<std::uint32_t>(office));
    const auto placeRow = place->rowid();
    tick();
    ASSERT_TRUE(syncStep(Step::Folders));
    ASSERT_TRUE(syncStep(Step::Goals));
    ASSERT_TRUE(syncStep(Step::Locations));

    auto folder = Folder::findGroupWithName("Archive");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->archived());
    EXPECT_EQ(folder->ord(), 7);
    auto goal = Goal::findGroupWithName("Learn Dutch");
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(goal->level(), 1);
    EXPECT_TRUE(goal->archived());
    EXPECT_EQ(place->rowid(), placeRow);
    EXPECT_EQ(place->name(), "Office");
    EXPECT_DOUBLE_EQ(place->lat(), 48.8566);
    EXPECT_DOUBLE_EQ(place->lon(), 2.3522);
}

TEST_F(GroupSyncTest, AnEmptyListDestroysEverySyncedRecordOfTheKind) {
    auto a = localGroup<Context>("Home", 31);
    auto b = localGroup<Context>("Phone", 32);
    serviceRemove("contexts", serviceAdd("contexts", {{"title", "x"}}));   // moves the stamp on
    ASSERT_TRUE(syncStep(Step::Contexts));
    EXPECT_TRUE(Context::findAllContexts().empty());
}

// The stamp moves on only when the fetch was read and applied whole.
TEST_F(GroupSyncTest, AFailedFetchKeepsTheStampAndTheRecords) {
    auto local = localGroup<Folder>("Mine", static_cast<std::uint32_t>(serviceAdd("folders", {{"title", "Mine"}})));
    tick();
    serviceAdd("folders", {{"title", "Theirs"}});
    service().injectFault("getFolders", Fault::TruncatedXML);
    EXPECT_FALSE(syncStep(Step::Folders));
    EXPECT_EQ(PZPrefs::lastFolderEdit(), 0);
    EXPECT_EQ(Folder::findAllFolders(true).size(), 1u);
    EXPECT_EQ(syncBarError(), kCommunicationError);

    startRun();
    ASSERT_TRUE(syncStep(Step::Folders));
    EXPECT_EQ(Folder::findAllFolders(true).size(), 2u);
    EXPECT_EQ(PZPrefs::lastFolderEdit(), serviceStamp("folders") - 1);
}

// A refused edit leaves the record marked for every kind (contexts and
// locations were cleared whatever the service said), and a fetch does not
// overwrite it; the next send gets it through.
TEST_F(GroupSyncTest, ARefusedEditStaysMarkedForEveryKind) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        const long id = serviceAdd(k.table, {{"title", "Before"}});
        auto group = k.make(*this, "Before", static_cast<std::uint32_t>(id));
        tick();
        group->setName(std::string("After ") + k.name);
        group->save(nullptr);
        service().injectReply(std::string("edit") + k.name, LocalTestService::error("failed"));
        ASSERT_TRUE(syncStep(k.step));
        EXPECT_TRUE(group->dirty()) << "a refused edit was marked as sent";
        EXPECT_EQ(group->name(), std::string("After ") + k.name);
        EXPECT_EQ(serviceField(k.table, id, "title"), "Before");

        tick();
        ASSERT_TRUE(syncStep(k.step));
        EXPECT_FALSE(group->dirty());
        EXPECT_EQ(serviceField(k.table, id, "title"), std::string("After ") + k.name);
    }
}

TEST_F(GroupSyncTest, AnEditOfARecordTheServiceLostAddsItAnew) {
    auto folder = localGroup<Folder>("Lost", 4242);
    folder->setArchived(false);
    folder->setName("Lost and found");
    folder->save(nullptr);
    ASSERT_TRUE(syncStep(Step::Folders));
    const long id = serviceIDNamed("folders", "Lost and found");
    ASSERT_GT(id, 0);
    EXPECT_EQ(folder->pzid(), static_cast<std::uint32_t>(id));
    EXPECT_FALSE(folder->dirty());
}

// An edit made on the device while its earlier change is on its way to the
// service stays marked, survives the fetch, and is sent by the next sync.
TEST_F(GroupSyncTest, AnEditMadeDuringTheSendStaysToBeSent) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        const long id = serviceAdd(k.table, {{"title", "First"}});
        auto group = k.make(*this, "First", static_cast<std::uint32_t>(id));
        tick();
        group->setName("Second");
        group->save(nullptr);
        service().beforeNextCall(std::string("edit") + k.name, [group] {
            group->setName("Third");
            group->save(nullptr);
        });
        ASSERT_TRUE(syncStep(k.step));
        EXPECT_EQ(serviceField(k.table, id, "title"), "Second");
        EXPECT_TRUE(group->dirty()) << "the edit made during the send was marked as sent";
        EXPECT_EQ(group->name(), "Third");

        tick();
        ASSERT_TRUE(syncStep(k.step));
        EXPECT_EQ(serviceField(k.table, id, "title"), "Third");
        EXPECT_FALSE(group->dirty());
    }
}

TEST_F(GroupSyncTest, AFailedDeletionStaysQueued) {
    const long id = serviceAdd("goals", {{"title", "Old goal"}});
    auto goal = localGroup<Goal>("Old goal", static_cast<std::uint32_t>(id));
    goal->destroyAndQueueForRemoteDelete();
    service().injectFault("deleteGoal", Fault::ServerErrorEmpty);
    syncStep(Step::Goals);
    EXPECT_EQ(QueuedDelete::findQueuedDeletesWithType(QueuedDelete::kGoal).size(), 1u);
    EXPECT_NE(serviceTable("goals").find(id), nullptr);

    startRun();
    ASSERT_TRUE(syncStep(Step::Goals));
    EXPECT_TRUE(QueuedDelete::findQueuedDeletesWithType(QueuedDelete::kGoal).empty());
    EXPECT_EQ(serviceTable("goals").find(id), nullptr);
    // A record the service no longer has counts as deleted.
    localGroup<Goal>("Twice gone", 5151)->destroyAndQueueForRemoteDelete();
    ASSERT_TRUE(syncStep(Step::Goals));
    EXPECT_TRUE(QueuedDelete::findQueuedDeletesWithType(QueuedDelete::kGoal).empty());
}

}  // namespace

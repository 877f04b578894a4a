// Faults injected on every call kind of the record synchronisation (HTTP
// 500, a truncated reply, a stalled reply, "key did not validate" twice).
// A failed list fetch ends the run with its message, changes no local record
// and stores no stamp; a failed send leaves its record to be sent again. A
// key that expires during the run is renewed once, for a fetch and for a send.

#include <sstream>
#include <tuple>

#include "tests/sync/RecordSyncTestEnvironment.hpp"
#include "ui/SaveFailureAlert.hpp"

namespace {

using Fault = LocalTestService::Fault;

enum class Injected { HTTP500, Truncated, Stall, KeyRefusedTwice };

std::string nameOf(Injected f) {
    switch (f) {
        case Injected::HTTP500: return "HTTP500";
        case Injected::Truncated: return "Truncated";
        case Injected::Stall: return "Stall";
        case Injected::KeyRefusedTwice: return "KeyRefusedTwice";
    }
    return "";
}

class SyncFaultTest : public RecordSyncTest {
protected:
    // The "Sync Failed" alert's message for the fault (the refused key's alert is the sign-in alert).
    static std::vector<std::string> syncFailedAlert(Injected fault) {
        switch (fault) {
            case Injected::HTTP500:
                return {std::string(SaveFailureAlert::kServiceErrorText) + "\nThe server answered with HTTP status 500"};
            case Injected::Truncated: return {SaveFailureAlert::kUnreadableReplyText};
            case Injected::Stall: return {SaveFailureAlert::kNoAnswerText};
            case Injected::KeyRefusedTwice: break;
        }
        return {};
    }
    void TearDown() override {
        service().releaseStalls();
        RecordSyncTest::TearDown();
    }

    // A refused key comes twice (refused, renewed, refused again).
    void inject(const std::string& method, Injected fault, int keyRefusals = 2) {
        switch (fault) {
            case Injected::HTTP500: service().injectFault(method, Fault::ServerErrorEmpty); break;
            case Injected::Truncated: service().injectFault(method, Fault::TruncatedXML); break;
            case Injected::Stall: stall(method); break;
            case Injected::KeyRefusedTwice: service().injectFault(method, Fault::KeyDidNotValidate, keyRefusals); break;
        }
    }

    // Every local record with its server id and mark, and the queued deletions.
    static std::string localRecords() {
        std::ostringstream out;
        auto line = [&](const char* kind, const std::optional<std::string>& name, std::uint32_t pzid, bool dirty) {
            out << kind << " " << name.value_or("") << " #" << pzid << (dirty ? " dirty" : "") << "\n";
        };
        for (const auto& r : Folder::findAllFolders(true)) line("folder", r->name(), r->pzid(), r->dirty());
        for (const auto& r : Context::findAllContexts()) line("context", r->name(), r->pzid(), r->dirty());
        for (const auto& r : Goal::findAllGoals(true)) line("goal", r->name(), r->pzid(), r->dirty());
        for (const auto& r : Location::findAllLocations()) line("location", r->name(), r->pzid(), r->dirty());
        for (const auto& r : Task::findAllTasks()) line("task", r->title(), r->pzid(), r->dirty());
        for (const auto& r : Notebook::findAll()) line("page", r->name(), r->pzid(), r->dirty());
        for (int type = 0; type <= 5; ++type)
            for (const auto& q : QueuedDelete::findQueuedDeletesWithType(type)) out << "queued " << type << " #" << q->pk() << "\n";
        return out.str();
    }

    static std::vector<long> storedStamps() {
        return {PZPrefs::lastFolderEdit(), PZPrefs::lastContextEdit(), PZPrefs::lastGoalEdit(), PZPrefs::lastLocationEdit(),
                PZPrefs::lastAddEdit(),    PZPrefs::lastNotebook(),    PZPrefs::lastDelete()};
    }

    // The device has everything the service has (paired, clean), and the stamps say so.
    void pairedOnBothSides() {
        localGroup<Folder>("Folder", static_cast<std::uint32_t>(serviceAdd("folders", {{"title", "Folder"}})));
        localGroup<Context>("Context", static_cast<std::uint32_t>(serviceAdd("contexts", {{"title", "Context"}})));
        localGroup<Goal>("Goal", static_cast<std::uint32_t>(serviceAdd("goals", {{"title", "Goal"}})));
        localGroup<Location>("Location", static_cast<std::uint32_t>(serviceAdd("locations", {{"title", "Location"}})));
        localTask("Task", static_cast<std::uint32_t>(serviceAdd("tasks", {{"title", "Task"}})));
        localTask("Deleted task", static_cast<std::uint32_t>(serviceAdd("tasks", {{"title", "Deleted task"}})));
        localPage("Page", "text", static_cast<std::uint32_t>(serviceAdd("notes", {{"title", "Page"}, {"text", "text"}})));
        localPage("Deleted page", "text",
                  static_cast<std::uint32_t>(serviceAdd("notes", {{"title", "Deleted page"}, {"text", "text"}})));
        storeServiceStamps();
    }

    // Every kind changes on the service: renamed, added, deleted.
    void changedOnTheService() {
        tick();
        for (const char* kind : {"folders", "contexts", "goals", "locations"}) {
            serviceEdit(kind, 1, {{"title", "Renamed there"}});
            serviceAdd(kind, {{"title", "Added there"}});
        }
        serviceEdit("tasks", 1, {{"title", "Renamed there"}});
        serviceAdd("tasks", {{"title", "Added there"}});
        serviceRemove("tasks", 2);
        serviceEdit("notes", 1, {{"title", "Renamed there"}});
        serviceAdd("notes", {{"title", "Added there"}});
        serviceRemove("notes", 2);
    }
};

// ---- list fetches -----------------------------------------------------------------------------

struct ListCall {
    const char* method;
    RecordSyncTest::Step step;
    int alertCode;
};

const ListCall kListCalls[] = {
    {"getFolders", RecordSyncTest::Step::Folders, 1008},     {"getContexts", RecordSyncTest::Step::Contexts, 1009},
    {"getGoals", RecordSyncTest::Step::Goals, 1010},         {"getLocations", RecordSyncTest::Step::Locations, 1011},
    {"getTasks", RecordSyncTest::Step::Tasks, 1005},         {"getDeleted", RecordSyncTest::Step::DeletedTasks, 1004},
    {"getNotes", RecordSyncTest::Step::Notebooks, 1006},     {"getDeletedNotes", RecordSyncTest::Step::Notebooks, 1007},
};

void PrintTo(const ListCall& call, std::ostream* out) { *out << call.method; }
void PrintTo(Injected fault, std::ostream* out) { *out << nameOf(fault); }

class ListFetchFaultTest : public SyncFaultTest, public ::testing::WithParamInterface<std::tuple<ListCall, Injected>> {};

TEST_P(ListFetchFaultTest, EndsTheRunWithItsMessageAndChangesNothing) {
    const auto [call, fault] = GetParam();
    pairedOnBothSides();
    changedOnTheService();
    const std::string before = localRecords();
    const std::vector<long> stamps = storedStamps();
    const int tokens = service().callCount("getToken");
    inject(call.method, fault);

    EXPECT_FALSE(syncStep(call.step)) << "the run went on after a failed list fetch";
    if (std::string(call.method) == "getDeletedNotes") {
        // The page fetch before it went through; the deletions did not.
        EXPECT_NE(Notebook::findNotebookWithPzid(2), nullptr);
    } else {
        EXPECT_EQ(localRecords(), before);
    }
    EXPECT_EQ(storedStamps(), stamps);
    if (fault == Injected::KeyRefusedTwice) {
        EXPECT_EQ(service().callCount("getToken"), tokens + 1);   // one renewal, then the repeat is refused too
        EXPECT_EQ(alertMessages(), std::vector<std::string>{signInAlert(call.alertCode)});
        EXPECT_EQ(syncBarError(), "");
    } else {
        EXPECT_EQ(syncBarError(), kCommunicationError);
        // Said on the screen too, with its reason.
        EXPECT_EQ(alertMessages(), syncFailedAlert(fault));
    }

    // The next run gets it all.
    endStalls();
    platform::AlertView::reset();
    startRun();
    tick();
    ASSERT_TRUE(syncStep(call.step));
    EXPECT_NE(localRecords(), before);
}

INSTANTIATE_TEST_SUITE_P(EveryListCall, ListFetchFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kListCalls),
                                            ::testing::Values(Injected::HTTP500, Injected::Truncated, Injected::Stall,
                                                              Injected::KeyRefusedTwice)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).method) + "_" + nameOf(std::get<1>(info.param));
                         });

// A refused key that cannot be renewed ends the run too: nothing was read,
// so nothing may be taken as fetched.
TEST_F(SyncFaultTest, ARefusedKeyThatCannotBeRenewedEndsTheRun) {
    pairedOnBothSides();
    changedOnTheService();
    const std::string before = localRecords();
    const std::vector<long> stamps = storedStamps();
    service().injectFault("getFolders", Fault::KeyDidNotValidate);
    service().injectFault("getToken", Fault::ServerErrorEmpty);
    EXPECT_FALSE(syncStep(Step::Folders));
    EXPECT_EQ(localRecords(), before);
    EXPECT_EQ(storedStamps(), stamps);
}

// ---- sends -----------------------------------------------------------------------------------------

struct SendCall {
    const char* method;
    RecordSyncTest::Step step;
    // Makes the local change that the call sends.
    void (*prepare)(RecordSyncTest& test);
    int alertCode;   // alert 3's error number for the kind
};

class SendFaultTest : public SyncFaultTest, public ::testing::WithParamInterface<std::tuple<SendCall, Injected>> {
public:
    // The local changes the send calls carry, on records the service has.
    static void newFolder(RecordSyncTest& t) { static_cast<SendFaultTest&>(t).localGroup<Folder>("New folder"); }
    static void changedContext(RecordSyncTest&) { rename(Context::findAllContexts().at(0)); }
    static void deletedGoal(RecordSyncTest&) { Goal::findAllGoals(true).at(0)->destroyAndQueueForRemoteDelete(); }
    static void newTask(RecordSyncTest& t) { static_cast<SendFaultTest&>(t).localTask("New task"); }
    static void changedTask(RecordSyncTest&) { rename(Task::findTaskWithPZID(1)); }
    static void deletedTask(RecordSyncTest&) { Task::findTaskWithPZID(1)->destroyAndQueueForRemoteDelete(); }
    static void changedTaskNote(RecordSyncTest&) {
        auto task = Task::findTaskWithPZID(1);
        task->setNote("A new note");
        task->save(nullptr);
    }
    static void newPage(RecordSyncTest& t) { static_cast<SendFaultTest&>(t).localPage("New page", "text"); }
    static void changedPage(RecordSyncTest&) { rename(Notebook::findNotebookWithPzid(1)); }
    static void deletedPage(RecordSyncTest&) { Notebook::findNotebookWithPzid(1)->destroyAndQueueForRemoteDelete(); }

private:
    template <class R>
    static void rename(const std::shared_ptr<R>& record) {
        record->setName(std::string("Changed here"));
        record->save(nullptr);
    }
};

const SendCall kSendCalls[] = {
    {"addFolder", RecordSyncTest::Step::Folders, &SendFaultTest::newFolder, 1008},
    {"editContext", RecordSyncTest::Step::Contexts, &SendFaultTest::changedContext, 1009},
    {"deleteGoal", RecordSyncTest::Step::Goals, &SendFaultTest::deletedGoal, 1010},
    {"addTask", RecordSyncTest::Step::Tasks, &SendFaultTest::newTask, 1005},
    {"editTask", RecordSyncTest::Step::Tasks, &SendFaultTest::changedTask, 1005},
    {"deleteTask", RecordSyncTest::Step::Tasks, &SendFaultTest::deletedTask, 1005},
    {"addNote", RecordSyncTest::Step::Tasks, &SendFaultTest::changedTaskNote, 1005},
    {"addNotebook", RecordSyncTest::Step::Notebooks, &SendFaultTest::newPage, 1006},
    {"editNote", RecordSyncTest::Step::Notebooks, &SendFaultTest::changedPage, 1006},
    {"deleteNote", RecordSyncTest::Step::Notebooks, &SendFaultTest::deletedPage, 1006},
};

void PrintTo(const SendCall& call, std::ostream* out) { *out << call.method; }

// A send that fails leaves its record as it was: unsent, marked or queued;
// the next run sends it (an add left without an answer, once the service
// can no longer make it). A key refused again after its renewal ends the run
// with the sign-in alert.
TEST_P(SendFaultTest, LeavesTheChangeToBeSentAgain) {
    const auto [call, fault] = GetParam();
    pairedOnBothSides();
    call.prepare(*this);
    const std::string before = localRecords();
    const std::vector<long> stamps = storedStamps();
    const int tokens = service().callCount("getToken");
    inject(call.method, fault);

    const bool wentOn = syncStep(call.step);
    EXPECT_EQ(localRecords(), before);
    EXPECT_EQ(storedStamps(), stamps);
    EXPECT_TRUE(network().unsentChanges());
    if (fault == Injected::KeyRefusedTwice) {
        EXPECT_FALSE(wentOn);
        EXPECT_EQ(service().callCount("getToken"), tokens + 1);
        EXPECT_EQ(alertMessages(), std::vector<std::string>{signInAlert(call.alertCode)});
    } else {
        // A form POST's reply is searched for its answer: one that holds none cannot be read either.
        EXPECT_EQ(syncBarError(), kCommunicationError);
        // Said on the screen too, with its reason.
        EXPECT_EQ(alertMessages(), syncFailedAlert(fault));
    }

    endStalls();
    service().clearCalls();
    startRun();
    // Past the time the service might still make an add left without an answer.
    tick(Network::kLeftAddWindow);
    ASSERT_TRUE(syncStep(call.step));
    EXPECT_GE(service().callCount(call.method), 1);
    EXPECT_NE(localRecords(), before);
}

INSTANTIATE_TEST_SUITE_P(EverySendCall, SendFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kSendCalls),
                                            ::testing::Values(Injected::HTTP500, Injected::Truncated, Injected::Stall,
                                                              Injected::KeyRefusedTwice)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).method) + "_" + nameOf(std::get<1>(info.param));
                         });

class SendKeyTest : public SendFaultTest {};

// The session key stops validating while the change is on its way: the
// send renews it once and goes out again, and the run goes on.
TEST_P(SendKeyTest, AKeyThatExpiresOnTheWayIsRenewedOnceAndTheChangeGoesOut) {
    const auto [call, fault] = GetParam();
    pairedOnBothSides();
    call.prepare(*this);
    const std::string before = localRecords();
    service().clearCalls();
    service().beforeNextCall(call.method, [this] { service().invalidateSessionKeys(); });

    ASSERT_TRUE(syncStep(call.step));
    EXPECT_EQ(service().callCount(call.method), 2);
    EXPECT_EQ(service().callCount("getToken"), 1);
    EXPECT_NE(localRecords(), before);
    EXPECT_FALSE(network().unsentChanges());
    EXPECT_TRUE(alertMessages().empty());
    // Sent: the next run has nothing of it to send.
    service().clearCalls();
    tick();
    ASSERT_TRUE(syncStep(call.step));
    EXPECT_EQ(service().callCount(call.method), 0);
}

INSTANTIATE_TEST_SUITE_P(EverySendCall, SendKeyTest,
                         ::testing::Combine(::testing::ValuesIn(kSendCalls), ::testing::Values(Injected::KeyRefusedTwice)),
                         [](const auto& info) { return std::string(std::get<0>(info.param).method); });

}  // namespace

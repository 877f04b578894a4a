// Tasks against the local test service: send (add with the note by form
// POST, edit, queued deletion), the paged fetch, deleted tasks, missing
// groups and reassignment.

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>

#include "platform/NotificationCenter.hpp"
#include "store/Group.hpp"
#include "tests/sync/RecordSyncTestEnvironment.hpp"

namespace {

using Fault = LocalTestService::Fault;

class TaskSyncTest : public RecordSyncTest {
protected:
    // A task on the service, changed now.
    long serviceTask(const std::string& title, std::map<std::string, std::string> fields = {}) {
        fields["title"] = title;
        return serviceAdd("tasks", fields);
    }

    // The service's stamp of tasks has moved past the stored one: the next step fetches.
    void fetchTasks() { ASSERT_TRUE(network().getTasks(0, 500, false)); }

    // The calls of a method, in order.
    std::vector<LocalTestService::Request> callsOf(const std::string& method) {
        std::vector<LocalTestService::Request> out;
        for (const auto& call : service().calls())
            if (call.method == method) out.push_back(call);
        return out;
    }
};

TEST_F(TaskSyncTest, ATaskIsSentWithItsFieldsAndNoteThenEditedAndDeleted) {
    auto folder = localGroup<Folder>("Work", static_cast<std::uint32_t>(serviceAdd("folders", {{"title", "Work"}})));
    auto context = localGroup<Context>("Phone", static_cast<std::uint32_t>(serviceAdd("contexts", {{"title", "Phone"}})));
    auto task = Task::emptyTask();
    task->setTitle("Call Bob; re: a=b & c?");
    task->setTag("work");
    task->setFolder(static_cast<std::int32_t>(folder->rowid()));
    task->setContext(static_cast<std::int32_t>(context->rowid()));
    task->setDuedate(kDay);
    task->setDuetime(kDay + 15 * 3600 + 45 * 60);
    task->setDuration(5400);
    task->setPriority(2);
    task->setStarred(true);
    task->setNote("Remember the milk");
    task->save(nullptr);

    ASSERT_TRUE(syncStep(Step::Tasks));
    const long id = static_cast<long>(task->pzid());
    ASSERT_GT(id, 0);
    EXPECT_FALSE(task->dirty());
    EXPECT_EQ(serviceField("tasks", id, "title"), "Call Bob; re: a=b & c?");
    EXPECT_EQ(serviceField("tasks", id, "tag"), "work");
    EXPECT_EQ(serviceField("tasks", id, "folder"), std::to_string(folder->pzid()));
    EXPECT_EQ(serviceField("tasks", id, "context"), std::to_string(context->pzid()));
    EXPECT_EQ(serviceField("tasks", id, "length"), "90");
    EXPECT_EQ(serviceField("tasks", id, "star"), "1");
    EXPECT_EQ(serviceField("tasks", id, "priority"), "2");
    EXPECT_EQ(serviceField("tasks", id, "duetimegmt"), std::to_string(kDay + 15 * 3600 + 45 * 60));
    EXPECT_EQ(serviceField("tasks", id, "note"), "Remember the milk");
    auto notes = callsOf("addNote");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].httpMethod, "POST");
    EXPECT_EQ(notes[0].field("id"), std::to_string(id));
    EXPECT_EQ(callsOf("addTask")[0].field("duetime"), "3:45 PM");

    tick();
    task->setTitle("Call Bob back");
    task->save(nullptr);
    service().clearCalls();
    ASSERT_TRUE(syncStep(Step::Tasks));
    EXPECT_FALSE(task->dirty());
    EXPECT_EQ(serviceField("tasks", id, "title"), "Call Bob back");
    auto edits = callsOf("editTask");
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].fields[1].first, "reschedule");
    EXPECT_EQ(edits[0].field("reschedule"), "1");
    EXPECT_EQ(callsOf("addNote").size(), 1u);   // an edit sends the note too

    tick();
    task->destroyAndQueueForRemoteDelete();
    ASSERT_TRUE(syncStep(Step::Tasks));
    EXPECT_EQ(serviceTable("tasks").find(id), nullptr);
    EXPECT_TRUE(QueuedDelete::findQueuedDeletesWithType(QueuedDelete::kTask).empty());
}

// What goes out comes back the same on a device that starts empty: a
// 90-minute length is sent as 90 and stored back as 5400 seconds.
TEST_F(TaskSyncTest, AFetchedTaskTakesTheServiceFields) {
    auto folder = localGroup<Folder>("Home", static_cast<std::uint32_t>(serviceAdd("folders", {{"title", "Home"}})));
    auto task = Task::emptyTask();
    task->setTitle("Paint the fence");
    task->setFolder(static_cast<std::int32_t>(folder->rowid()));
    task->setDuedate(kDay);
    task->setDuetime(kDay + 9 * 3600);
    task->setDuration(5400);
    task->setNote("White paint");
    task->setRepeatA("Every week");
    task->setDatesig(1);
    task->save(nullptr);
    ASSERT_TRUE(syncStep(Step::Tasks));
    const auto id = task->pzid();
    task->destroyAndDontQueueForRemoteDelete();

    tick();
    ASSERT_TRUE(syncStep(Step::Tasks));
    auto back = Task::findTaskWithPZID(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->title(), "Paint the fence");
    EXPECT_EQ(back->duration(), 5400u);
    EXPECT_EQ(back->folder(), static_cast<std::int32_t>(folder->rowid()));
    EXPECT_EQ(back->duedate(), kDay + 43200);
    EXPECT_EQ(back->duetime(), kDay + 9 * 3600);
    EXPECT_EQ(back->note(), "White paint");
    EXPECT_EQ(back->repeatA(), "Every week");
    EXPECT_EQ(back->datesig(), 1);
    EXPECT_FALSE(back->dirty());
    EXPECT_EQ(PZPrefs::lastAddEdit(), serviceTable("tasks").lastEdit - 1);   // kept a second behind
}

TEST_F(TaskSyncTest, TwelveHundredTasksComeInPagesOfFiveHundred) {
    // Pages of 500 take their time on a loaded machine: the short limits are for the fault tests.
    network().setRequestTimeouts(30, 30);
    service().withAccount(kEmail, [&](LocalTestService::Account& a) {
        for (int i = 0; i < 1200; ++i) a.kinds["tasks"].add({{"title", "Task " + std::to_string(i)}}, serviceNow());
    });
    recordStatuses();
    ASSERT_TRUE(syncStep(Step::Tasks));

    auto pages = callsOf("getTasks");
    ASSERT_EQ(pages.size(), 3u);
    const std::pair<const char*, const char*> expected[] = {{"0", "500"}, {"500", "1000"}, {"1000", "1200"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i].field("start"), expected[i].first);
        EXPECT_EQ(pages[i].field("end"), expected[i].second);
        EXPECT_EQ(pages[i].field("modafter"), "-1");
    }
    EXPECT_EQ(Task::findAllTasks().size(), 1200u);
    EXPECT_EQ(PZPrefs::lastAddEdit(), serviceNow() - 1);

    // The progress runs from 50 to 70 over the whole list, never backwards,
    // through every whole per-cent; a per-cent is not shown again right
    // after itself (only after a status text between), so not once a task.
    int last = 0;
    int percents = 0;
    std::set<int> shown;
    std::string previous;
    for (const std::string& status : statuses()) {
        const bool repeated = status == previous;
        previous = status;
        if (status.empty() || !std::isdigit(static_cast<unsigned char>(status[0]))) continue;
        EXPECT_FALSE(repeated) << status;
        const int percent = std::stoi(status);
        EXPECT_GE(percent, std::max(last, 50));
        EXPECT_LE(percent, 70);
        shown.insert(percent);
        last = percent;
        ++percents;
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_LE(*shown.begin(), 51);
    EXPECT_EQ(static_cast<int>(shown.size()), 70 - *shown.begin() + 1);
    EXPECT_LT(percents, 40);
    EXPECT_EQ(last, 70);
}

// A task edited on the device while the page is on its way is not
// overwritten; one deleted on the device (its deletion still queued) is not
// made again; the others are.
TEST_F(TaskSyncTest, TheFetchLeavesTasksChangedOrDeletedOnTheDevice) {
    const long edited = serviceTask("Service title");
    const long deleted = serviceTask("Deleted here");
    const long fresh = serviceTask("New there");
    auto mine = localTask("Service title", static_cast<std::uint32_t>(edited));
    localTask("Deleted here", static_cast<std::uint32_t>(deleted))->destroyAndQueueForRemoteDelete();
    tick();
    serviceEdit("tasks", edited, {{"priority", "3"}});
    service().beforeNextCall("getTasks", [mine] {
        mine->setTitle("My title");
        mine->save(nullptr);
    });
    fetchTasks();

    EXPECT_EQ(mine->title(), "My title");
    EXPECT_EQ(mine->priority(), 0);
    EXPECT_TRUE(mine->dirty());
    EXPECT_EQ(Task::findTaskWithPZID(static_cast<std::uint32_t>(deleted)), nullptr);
    ASSERT_NE(Task::findTaskWithPZID(static_cast<std::uint32_t>(fresh)), nullptr);
    EXPECT_EQ(Task::findTaskWithPZID(static_cast<std::uint32_t>(fresh))->title(), "New there");
}

TEST_F(TaskSyncTest, ATaskChangedOnTheServiceIsUpdatedInPlace) {
    const long id = serviceTask("Open", {{"completed", "0"}});
    auto task = localTask("Open", static_cast<std::uint32_t>(id));
    const auto row = task->rowid();
    PZPrefs::setLastaddedit(serviceNow());
    tick();
    serviceEdit("tasks", id, {{"completed", std::to_string(serviceNow())}, {"title", "Done"}});
    PZPrefs::setSyncOnEditType(false);
    std::atomic<int> updates{0};
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationObjectListUpdateNow, &network(),
        [&](const platform::Notification& n) {
            auto id = n.userInfo.find(TaskID);
            if (id != n.userInfo.end() && id->second.integerValue() == static_cast<std::int64_t>(row)) ++updates;
        },
        this);
    ASSERT_TRUE(syncStep(Step::Tasks));
    EXPECT_EQ(task->rowid(), row);
    EXPECT_EQ(task->title(), "Done");
    EXPECT_EQ(task->completed(), static_cast<std::uint32_t>(serviceNow()));
    EXPECT_TRUE(task->shouldAnimate());
    runUntilIdle();
    EXPECT_EQ(updates.load(), 1);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// A page's tasks already on the device are updated in place, and a task the
// page lists twice is stored once, as its last record has it.
TEST_F(TaskSyncTest, APageUpdatesStoredTasksAndStoresATaskListedTwiceOnce) {
    auto stored = localTask("Stored", 7001);
    const auto row = stored->rowid();
    service().addMethod("getTasks", [](const LocalTestService::Request&, LocalTestService::Account*) {
        return LocalTestService::xml("<tasks num=\"3\" total=\"3\">"
                                     "<task><id>7001</id><title>Stored, changed</title><modified>5</modified></task>"
                                     "<task><id>7002</id><title>First</title><modified>6</modified></task>"
                                     "<task><id>7002</id><title>Second</title><modified>7</modified></task>"
                                     "</tasks>");
    });
    fetchTasks();
    EXPECT_EQ(stored->rowid(), row);
    EXPECT_EQ(stored->title(), "Stored, changed");
    auto twice = Task::findTaskWithPZID(7002);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->title(), "Second");
    EXPECT_EQ(PlinkoraDB::sharedDB().findBySQL("SELECT count(*) AS n FROM tasks")[0]["n"].integerValue(), 2);
}

TEST_F(TaskSyncTest, TasksDeletedOnTheServiceLeaveTheDevice) {
    const long a = serviceTask("Stays");
    const long b = serviceTask("Goes");
    localTask("Stays", static_cast<std::uint32_t>(a));
    localTask("Goes", static_cast<std::uint32_t>(b));
    tick();
    serviceRemove("tasks", b);
    // Unknown on the device: nothing happens.
    service().withAccount(kEmail, [&](LocalTestService::Account& acc) { acc.kinds["tasks"].deleted.emplace_back(9999, serviceNow()); });
    recordStatuses();
    ASSERT_TRUE(syncStep(Step::DeletedTasks));
    EXPECT_NE(Task::findTaskWithPZID(static_cast<std::uint32_t>(a)), nullptr);
    EXPECT_EQ(Task::findTaskWithPZID(static_cast<std::uint32_t>(b)), nullptr);
    EXPECT_EQ(service().callCount("deleteTask"), 0);
    EXPECT_EQ(PZPrefs::lastDelete(), serviceTable("tasks").lastDelete - 1);
    EXPECT_EQ(callsOf("getDeleted")[0].field("after"), "0");
    EXPECT_EQ(statuses(), (std::vector<std::string>{"97", "100"}));
}

// An unknown context makes the client send and fetch contexts once and ask
// for the same page again; a second unknown group in the run leaves that
// task without the group.
TEST_F(TaskSyncTest, AnUnknownGroupIsFetchedOnceAndThePageAskedAgain) {
    const long context = serviceAdd("contexts", {{"title", "Errands"}});
    serviceTask("Buy stamps", {{"context", std::to_string(context)}});
    tick();
    serviceTask("Reach the summit", {{"goal", "777"}});
    fetchTasks();

    EXPECT_EQ(service().callCount("getContexts"), 1);
    EXPECT_EQ(service().callCount("getGoals"), 0);
    EXPECT_EQ(service().callCount("getTasks"), 2);
    auto errands = Context::findGroupWithName("Errands");
    ASSERT_NE(errands, nullptr);
    auto stamps = Task::findTaskWithPZID(1);
    ASSERT_NE(stamps, nullptr);
    EXPECT_EQ(stamps->context(), static_cast<std::int32_t>(errands->rowid()));
    auto summit = Task::findTaskWithPZID(2);
    ASSERT_NE(summit, nullptr);
    EXPECT_EQ(summit->goal(), 0);
}

TEST_F(TaskSyncTest, AReassignedTaskAndItsSubtasksAreHandedOver) {
    service().withAccount(kEmail, [&](LocalTestService::Account& a) { a.kinds["users"].records[70].fields["name"] = "Bob"; });
    const long parentID = serviceTask("Project");
    const long childID = serviceTask("Step", {{"parent", std::to_string(parentID)}});
    // The service lists the users a task can go to.
    network().setCurrentMethod(kMethodGetAssignables);
    network().fetchXML(network().requestURL("getAssignables", {}));
    EXPECT_EQ(network().assignableUsers(), (platform::Dictionary{{"Bob", platform::Value("70")}}));

    auto parent = localTask("Project", static_cast<std::uint32_t>(parentID));
    auto child = localTask("Step", static_cast<std::uint32_t>(childID));
    child->setParentid(static_cast<std::int32_t>(parent->rowid()));
    child->save(nullptr);
    for (auto& t : {parent, child}) {
        t->setAssignedUserID(70);
        t->save(nullptr);
    }
    EXPECT_EQ(network().reassignTasks(), 1);
    EXPECT_EQ(Task::taskWithID(parent->rowid()), nullptr);
    EXPECT_EQ(Task::taskWithID(child->rowid()), nullptr);
    EXPECT_TRUE(QueuedDelete::findQueuedDeletesWithType(QueuedDelete::kTask).empty());
    EXPECT_EQ(serviceTable("tasks").find(parentID), nullptr);
    auto call = callsOf("reassignTask").at(0);
    EXPECT_EQ(call.field("id"), std::to_string(parentID));
    EXPECT_EQ(call.field("assign"), "70");

    // Refused (an unknown user): given back to the user.
    auto other = localTask("Other", static_cast<std::uint32_t>(serviceTask("Other")));
    other->setAssignedUserID(71);
    other->save(nullptr);
    EXPECT_EQ(network().reassignTasks(), 0);
    EXPECT_EQ(other->assignedUserID(), 0u);
    EXPECT_NE(Task::taskWithID(other->rowid()), nullptr);
}

// A purge deletes on the device only: a completed parent goes with its
// open subtask, and the next sync leaves both on the service.
TEST_F(TaskSyncTest, APurgeLeavesTheServiceCopiesOfAParentAndItsOpenSubtask) {
    PZPrefs::setUsingSubtasks(true);
    const std::vector<std::pair<const char*, bool (*)()>> purges{
        {"completed", &Task::destroyAllCompletedTasks},
        {"completed over 30 days ago", &Task::destroyAllTasksCompletedOver30DaysAgo}};
    const std::uint32_t longAgo = 1000000000;   // 2001: well over 30 days before any clock the tests pin
    for (const auto& [name, purge] : purges) {
        SCOPED_TRACE(name);
        const long parentID = serviceTask("Project", {{"completed", std::to_string(longAgo)}});
        const long childID = serviceTask("Open step", {{"parent", std::to_string(parentID)}});
        auto parent = localTask("Project", static_cast<std::uint32_t>(parentID));
        parent->setCompleted(longAgo);
        parent->save(nullptr);
        auto child = localTask("Open step", static_cast<std::uint32_t>(childID));
        child->setParentid(static_cast<std::int32_t>(parent->rowid()));
        child->save(nullptr);
        ASSERT_EQ(Task::taskWithID(parent->rowid())->children(), 1);

        EXPECT_TRUE(purge());
        EXPECT_EQ(Task::findTaskWithPZID(static_cast<std::uint32_t>(parentID)), nullptr);
        EXPECT_TRUE(QueuedDelete::findQueuedDeletesWithType(QueuedDelete::kTask).empty());
        service().clearCalls();
        ASSERT_TRUE(syncStep(Step::Tasks));
        EXPECT_EQ(service().callCount("deleteTask"), 0);
        EXPECT_NE(serviceTable("tasks").find(parentID), nullptr);
        EXPECT_NE(serviceTable("tasks").find(childID), nullptr);
    }
}

// Completing a repeating task: the edit's success number names the new
// occurrence, which the fetch links to the completed task and announces.
TEST_F(TaskSyncTest, TheNextOccurrenceOfACompletedRepeatingTaskIsLinked) {
    auto task = Task::emptyTask();
    task->setTitle("Water the plants");
    task->setRepeatA("Every week");
    task->setDuedate(kDay);
    task->save(nullptr);
    ASSERT_TRUE(syncStep(Step::Tasks));
    tick();
    task->setCompleted(static_cast<std::uint32_t>(serviceNow()));
    task->save(nullptr);
    int added = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationTaskAdded, nullptr, [&](const platform::Notification&) { ++added; }, this);
    ASSERT_TRUE(syncStep(Step::Tasks));
    runUntilIdle();
    platform::NotificationCenter::defaultCenter().removeObserver(this);

    EXPECT_EQ(network().lastRepeatedID(), static_cast<std::int32_t>(task->rowid()));
    const std::int32_t next = network().lastID();
    ASSERT_GT(next, static_cast<std::int32_t>(task->pzid()));
    auto occurrence = Task::findTaskWithPZID(static_cast<std::uint32_t>(next));
    ASSERT_NE(occurrence, nullptr);
    EXPECT_EQ(occurrence->repeat(), static_cast<std::int32_t>(task->rowid()));
    EXPECT_EQ(occurrence->duedate(), kDay + 7 * 86400 + 43200);
    EXPECT_EQ(occurrence->completed(), 0u);
    EXPECT_EQ(added, 1);
}

// A task whose add succeeded but whose note the service did not take stays
// marked: the run's edit pass sends it again, and when that fails too, the
// next sync does.
TEST_F(TaskSyncTest, ANoteTheServiceDidNotTakeKeepsTheTaskMarked) {
    for (Fault fault : {Fault::ServerErrorEmpty, Fault::Stall}) {
        auto task = Task::emptyTask();
        task->setTitle("With a note");
        task->setNote("Long text");
        task->save(nullptr);
        if (fault == Fault::Stall) {
            stall("addNote", 2);
        } else {
            service().injectFault("addNote", fault, 2);
        }
        startRun();
        ASSERT_TRUE(syncStep(Step::Tasks));
        EXPECT_GT(task->pzid(), 0u);
        EXPECT_TRUE(task->dirty()) << "the task was marked as sent without its note";
        EXPECT_EQ(serviceField("tasks", task->pzid(), "note"), "");
        endStalls();

        tick();
        startRun();
        ASSERT_TRUE(syncStep(Step::Tasks));
        EXPECT_FALSE(task->dirty());
        EXPECT_EQ(serviceField("tasks", task->pzid(), "note"), "Long text");
        service().releaseStalls();
    }
}

// An empty reply to the note upload is no answer: not taken.
TEST_F(TaskSyncTest, AnEmptyReplyToANoteUploadIsAFailure) {
    const long id = serviceTask("Noted");
    service().injectReply("addNote", LocalTestService::Reply{200, ""});
    EXPECT_FALSE(network().sendNote("Text", static_cast<std::int32_t>(id)));
    service().injectReply("addNote", LocalTestService::xml("<success>0</success>"));
    EXPECT_FALSE(network().sendNote("Text", static_cast<std::int32_t>(id)));
    EXPECT_TRUE(network().sendNote("Text", static_cast<std::int32_t>(id)));
    EXPECT_EQ(serviceField("tasks", id, "note"), "Text");
}

// A page that makes no progress ends the fetch with the task list's alert;
// it is not asked for again and again, and the stamp stays.
TEST_F(TaskSyncTest, APageWithoutProgressEndsTheFetch) {
    serviceTask("One");
    for (const char* reply : {"<tasks num=\"0\" total=\"10\"></tasks>", "<tasks total=\"10\"></tasks>"}) {
        SCOPED_TRACE(reply);
        service().clearCalls();
        platform::AlertView::reset();
        service().addMethod("getTasks", [reply](const LocalTestService::Request&, LocalTestService::Account*) {
            return LocalTestService::xml(reply);
        });
        startRun();
        EXPECT_FALSE(syncStep(Step::Tasks));
        EXPECT_EQ(service().callCount("getTasks"), 1);
        EXPECT_EQ(alertMessages(), std::vector<std::string>{signInAlert(1005)});
        EXPECT_EQ(PZPrefs::lastAddEdit(), 0);
    }
}

// A cancel while the second page is on its way ends the fetch: the first
// page stays, the stamp does not move, and the next run fetches it all.
TEST_F(TaskSyncTest, ACancelDuringTheFetchKeepsTheStamp) {
    network().setRequestTimeouts(30, 30);
    service().withAccount(kEmail, [&](LocalTestService::Account& a) {
        for (int i = 0; i < 600; ++i) a.kinds["tasks"].add({{"title", "Task " + std::to_string(i)}}, serviceNow());
    });
    service().beforeNextCall("getTasks", [] {});
    service().beforeNextCall("getTasks", [] { network().cancelSync(); });
    EXPECT_FALSE(syncStep(Step::Tasks));
    EXPECT_EQ(Task::findAllTasks().size(), 500u);
    EXPECT_EQ(PZPrefs::lastAddEdit(), 0);

    startRun();
    ASSERT_TRUE(syncStep(Step::Tasks));
    EXPECT_EQ(Task::findAllTasks().size(), 600u);
    EXPECT_EQ(PZPrefs::lastAddEdit(), serviceNow() - 1);
}

// A reply that lists tasks with a count of 0 shows the end of its range.
TEST_F(TaskSyncTest, ProgressWithACountOfZero) {
    service().injectReply("getTasks", LocalTestService::xml("<tasks num=\"2\" total=\"0\"><task><id>41</id><title>a</title>"
                                                            "</task><task><id>42</id><title>b</title></task></tasks>"));
    recordStatuses();
    ASSERT_TRUE(network().getTasks(0, 500, true));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Downloading Tasks", "Processing Tasks", "70"}));
    EXPECT_NE(Task::findTaskWithPZID(41), nullptr);
}

// An edit made on the device while the task's add or edit is on the way
// stays to be sent: after an add, by the same run's edit pass; after an
// edit, by the next sync.
TEST_F(TaskSyncTest, AnEditMadeWhileTheTaskIsOnItsWayStaysToBeSent) {
    auto task = localTask("First");
    service().beforeNextCall("addTask", [task] {
        task->setTitle("Second");
        task->save(nullptr);
    });
    ASSERT_TRUE(syncStep(Step::Tasks));
    ASSERT_GT(task->pzid(), 0u);
    EXPECT_EQ(service().callCount("editTask"), 1);
    EXPECT_EQ(serviceField("tasks", task->pzid(), "title"), "Second");
    EXPECT_FALSE(task->dirty());

    tick();
    task->setTitle("Third");
    task->save(nullptr);
    service().beforeNextCall("editTask", [task] {
        task->setTitle("Fourth");
        task->save(nullptr);
    });
    ASSERT_TRUE(syncStep(Step::Tasks));
    EXPECT_EQ(serviceField("tasks", task->pzid(), "title"), "Third");
    EXPECT_TRUE(task->dirty()) << "the edit made during the send was marked as sent";
    EXPECT_EQ(task->title(), "Fourth");

    tick();
    ASSERT_TRUE(syncStep(Step::Tasks));
    EXPECT_EQ(serviceField("tasks", task->pzid(), "title"), "Fourth");
    EXPECT_FALSE(task->dirty());
}

TEST_F(TaskSyncTest, ATaskTheServiceLostIsAddedAgain) {
    auto task = localTask("Lost", 4321);
    task->setTitle("Lost and found");
    task->save(nullptr);
    ASSERT_TRUE(syncStep(Step::Tasks));
    EXPECT_EQ(task->pzid(), 0u);
    EXPECT_EQ(service().callCount("addTask"), 0);
    tick();
    ASSERT_TRUE(syncStep(Step::Tasks));
    ASSERT_GT(task->pzid(), 0u);
    EXPECT_EQ(serviceField("tasks", task->pzid(), "title"), "Lost and found");
}

// A task in a folder the service does not have yet is held back; the folder
// goes out, and the task follows with the next sync.
TEST_F(TaskSyncTest, ATaskWaitsForItsFolder) {
    auto folder = localGroup<Folder>("New folder");
    auto task = Task::emptyTask();
    task->setTitle("Filed");
    task->setFolder(static_cast<std::int32_t>(folder->rowid()));
    task->save(nullptr);
    ASSERT_TRUE(syncStep(Step::Tasks));
    EXPECT_EQ(task->pzid(), 0u);
    EXPECT_EQ(network().failReason(), 2);
    EXPECT_EQ(service().callCount("addTask"), 0);
    ASSERT_GT(folder->pzid(), 0u);

    tick();
    ASSERT_TRUE(syncStep(Step::Tasks));
    ASSERT_GT(task->pzid(), 0u);
    EXPECT_EQ(serviceField("tasks", task->pzid(), "folder"), std::to_string(folder->pzid()));
}

// A task page is stored whole or not at all. A write the store refuses, or a
// cancel, in the middle of the second page leaves the first page stored,
// nothing of the second (cached records included: a task changed and then
// rolled back reads its stored values again), and the stamp where it was;
// the next run then completes, with every task once.
TEST_F(TaskSyncTest, AFaultOrCancelInTheMiddleOfAPageLeavesNoHalfPage) {
    network().setRequestTimeouts(30, 30);
    constexpr int kTasks = 800;
    struct Case {
        const char* name;
        const char* trigger;   // on the tasks table, at the 150th task of the second page
        bool editedOnService;  // the tasks are on the device already, and changed on the service
    };
    const Case cases[] = {
        {"insert refused", "BEFORE INSERT ON tasks WHEN NEW.pzid = 650 BEGIN SELECT RAISE(ABORT, 'disk trouble'); END",
         false},
        {"cancel", "AFTER INSERT ON tasks WHEN NEW.pzid = 650 BEGIN SELECT cancel_the_sync(); END", false},
        {"update refused",
         "BEFORE UPDATE ON tasks WHEN NEW.pzid = 650 BEGIN SELECT RAISE(ABORT, 'disk trouble'); END", true},
    };
    auto storedCount = [](const char* sql) {
        return PlinkoraDB::sharedDB().findBySQL(sql)[0]["n"].integerValue();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service().withAccount(kEmail, [](LocalTestService::Account& a) { a.kinds.clear(); });
        PlinkoraDB::resetSharedDB();
        std::filesystem::remove(docPath("plinkora21.sql"));
        PlinkoraDB::sharedDB().executeSQL("PRAGMA synchronous=OFF");
        PZPrefs::setLastaddedit(0);
        service().withAccount(kEmail, [&](LocalTestService::Account& a) {
            for (int i = 1; i <= kTasks; ++i) a.kinds["tasks"].add({{"title", "Task " + std::to_string(i)}}, serviceNow());
        });
        std::shared_ptr<Task> held;
        if (c.editedOnService) {
            startRun();
            ASSERT_TRUE(syncStep(Step::Tasks));
            held = Task::findTaskWithPZID(620);
            ASSERT_NE(held, nullptr);
            tick();
            service().withAccount(kEmail, [&](LocalTestService::Account& a) {
                for (int i = 1; i <= kTasks; ++i) a.kinds["tasks"].edit(i, {{"title", "Edited " + std::to_string(i)}}, serviceNow());
            });
        }
        const long stampBefore = PZPrefs::lastAddEdit();
        sqlite3_create_function(
            PlinkoraDB::sharedDB().sqliteDB(), "cancel_the_sync", 0, SQLITE_UTF8, nullptr,
            [](sqlite3_context* context, int, sqlite3_value**) {
                network().cancelSync();
                sqlite3_result_null(context);
            },
            nullptr, nullptr);
        PlinkoraDB::sharedDB().executeSQL(std::string("CREATE TEMP TRIGGER stop_the_page ") + c.trigger);

        startRun();
        EXPECT_FALSE(syncStep(Step::Tasks));
        EXPECT_EQ(PZPrefs::lastAddEdit(), stampBefore);
        if (c.editedOnService) {
            EXPECT_EQ(storedCount("SELECT count(*) AS n FROM tasks WHERE title LIKE 'Edited%'"), 500);
            EXPECT_EQ(held->title(), "Task 620");
            EXPECT_FALSE(held->dirty());
        } else {
            EXPECT_EQ(storedCount("SELECT count(*) AS n FROM tasks"), 500);
            EXPECT_EQ(Task::findAllTasks().size(), 500u);
            EXPECT_EQ(Task::findTaskWithPZID(620), nullptr);
        }
        if (std::string(c.trigger).find("RAISE") != std::string::npos) {
            EXPECT_NE(readFile(docPath("plinkora_error.log")).find("disk trouble"), std::string::npos);
        }

        PlinkoraDB::sharedDB().executeSQL("DROP TRIGGER stop_the_page");
        startRun();
        ASSERT_TRUE(syncStep(Step::Tasks));
        EXPECT_EQ(storedCount("SELECT count(DISTINCT pzid) AS n FROM tasks"), kTasks);
        EXPECT_EQ(storedCount("SELECT count(*) AS n FROM tasks"), kTasks);
        const char* prefix = c.editedOnService ? "Edited " : "Task ";
        auto task = Task::findTaskWithPZID(620);
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->title(), prefix + std::string("620"));
        if (held) {
            EXPECT_EQ(held->title(), "Edited 620");
        }
        EXPECT_EQ(PZPrefs::lastAddEdit(), serviceTable("tasks").lastEdit - 1);   // kept a second behind
    }
}

// What a page tells others arrives once its rows are committed: observers
// reading the file through a connection of their own see them.
TEST_F(TaskSyncTest, ObserversToldOfAFetchSeeItsCommittedRows) {
    const long folder = serviceAdd("folders", {{"title", "Going"}});
    const long id = serviceTask("Before");
    auto task = localTask("Before", static_cast<std::uint32_t>(id));
    localGroup<Folder>("Going", static_cast<std::uint32_t>(folder));
    PZPrefs::setLastaddedit(serviceNow());
    PZPrefs::setLastFolderEdit(serviceNow());
    tick();
    serviceEdit("tasks", id, {{"title", "After"}});
    serviceRemove("folders", folder);
    PZPrefs::setSyncOnEditType(false);

    // One row of the file, read as another reader would.
    auto readFromFile = [](const std::string& sql) {
        std::string value = "<none>";
        sqlite3* db = nullptr;
        sqlite3_open_v2(docPath("plinkora21.sql").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    };
    std::vector<std::string> seen;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(
        NotificationObjectListUpdateNow, &network(),
        [&](const platform::Notification&) {
            seen.push_back(readFromFile("SELECT title FROM tasks WHERE pzid=" + std::to_string(id)));
        },
        this);
    center.addObserver(
        NotificationDeletedGroupItem, nullptr,
        [&](const platform::Notification&) {
            seen.push_back(readFromFile("SELECT count(*) FROM folders WHERE pzid=" + std::to_string(folder)));
        },
        this);
    ASSERT_TRUE(syncStep(Step::Folders));
    ASSERT_TRUE(syncStep(Step::Tasks));
    runUntilIdle();
    center.removeObserver(this);
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "After"}));
    EXPECT_EQ(task->title(), "After");
}

// A reply over 10 MB is read whole: a thousand tasks with notes of 25,000
// bytes come in pages of 500 (12.5 MB each) and every note arrives intact.
TEST_F(TaskSyncTest, AThousandTasksWithLongNotesSyncWhole) {
    network().setRequestTimeouts(60, 60);
    auto noteOf = [](int i) {
        std::string note = "Note " + std::to_string(i) + " & more: ";
        while (note.size() < 25000) note += static_cast<char>('a' + (note.size() + static_cast<std::size_t>(i)) % 26);
        return note;
    };
    service().withAccount(kEmail, [&](LocalTestService::Account& a) {
        for (int i = 1; i <= 1000; ++i)
            a.kinds["tasks"].add({{"title", "Task " + std::to_string(i)}, {"note", noteOf(i)}}, serviceNow());
    });
    ASSERT_TRUE(syncStep(Step::Tasks));
    EXPECT_EQ(service().callCount("getTasks"), 2);
    EXPECT_GT(network().bytesReceived(), 25'000'000);
    EXPECT_EQ(PlinkoraDB::sharedDB().findBySQL("SELECT count(*) AS n FROM tasks WHERE length(note)=25000")[0]["n"],
              platform::Value("1000"));
    for (int i : {1, 500, 501, 1000}) {
        auto task = Task::findTaskWithPZID(static_cast<std::uint32_t>(i));
        ASSERT_NE(task, nullptr) << i;
        EXPECT_EQ(task->note(), noteOf(i)) << i;
    }
    EXPECT_EQ(PZPrefs::lastAddEdit(), serviceNow() - 1);   // kept a second behind
}

}  // namespace

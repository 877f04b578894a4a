// The full sync against the local test service: the progress it reports,
// the lines it logs, the stamps that gate each kind's fetch, the account
// request, cancellation and the ways a run fails.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "lists/SavedSearch.hpp"
#include "platform/Window.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "tests/platform/UnusableFolders.hpp"
#include "tests/sync/RecordSyncTestEnvironment.hpp"
#include "ui/SaveFailureAlert.hpp"

namespace {

using Strings = std::vector<std::string>;

class FullSyncTest : public RecordSyncTest {
protected:
    void SetUp() override {
        RecordSyncTest::SetUp();
        prepareWholeRuns();
        recordStatuses();
    }

    Strings methodsCalled() {
        Strings methods;
        for (const auto& call : service().calls()) methods.push_back(call.method);
        return methods;
    }
    int calls(const std::string& method) { return service().callCount(method); }
    static bool mentionedSmallSync() {
        return readFile(docPath("Network.log")).find("Small Sync") != std::string::npos;
    }
};

TEST_F(FullSyncTest, ReportsEveryStepAndLogsTheCountsOfEachKind) {
    serviceAdd("folders", {{"title", "Work"}});
    serviceAdd("tasks", {{"title", "From the service"}});
    serviceRemove("tasks", serviceAdd("tasks", {{"title", "Gone"}}));
    serviceAdd("notes", {{"title", "Page"}, {"text", "Text"}, {"folder", "0"}});
    LocalTestServiceSearches::addSearch(service(), kEmail, "Milk", "andor=1&mygroup1=0&field1=19&type1=1&value1=milk");
    localTask("From the device");
    PZBadgeCountManager::sharedObject().setTasksDirty(false);
    bool idleTimerOffDuringTheRun = false;
    service().beforeNextCall("getAccountInfo",
                             [&] { idleTimerOffDuringTheRun = platform::Application::idleTimerDisabled(); });

    ASSERT_TRUE(network().synchronize());
    EXPECT_TRUE(idleTimerOffDuringTheRun);

    EXPECT_EQ(statuses(), (Strings{"Checking For Changes", "Syncing Folders", "3", "7", "Syncing Contexts", "11", "15",
                                   "Syncing Goals", "19", "23", "Syncing Locations", "27", "31", "Syncing Tasks", "35",
                                   "40", "50", "Downloading Tasks", "Processing Tasks", "60", "70", "Syncing Notes",
                                   "70", "80", "Downloading Notebooks", "Processing Notebooks", "90", "85", "90",
                                   "100", "95", "100", "Sync Complete", "<none>"}));
    const Strings expectedLines = {
        "-------------",
        "Starting Full Sync.",
        "Checking For Changes.",
        "Syncing Folders.",
        "        Folders sent:     0",
        "        Folders recd:     1",
        "Syncing Contexts.",
        "       Contexts sent:     0",
        "       Contexts recd:     0",
        "Syncing Goals.",
        "          Goals sent:     0",
        "          Goals recd:     0",
        "Syncing Locations.",
        "      Locations sent:     0",
        "      Locations recd:     0",
        "Syncing Tasks.",
        "          Tasks sent:     1",
        "          Tasks recd:     1",
        "Syncing Notes.",
        "Last notebook sync        " + std::to_string(serviceStamp("notes")) + ".",
        " Notebook notes sent:     0",
        "Fetched:1",
        " Notebook notes recd:     1",
        "Task reassignments:       0",
        "Sync completed.",
        "  Total Objects sent:     1",
        "  Total Objects recd:     3",
        "Full Sync finished.",
    };
    Strings lines;
    for (const std::string& line : networkLines())
        if (line.rfind("Sent ", 0) != 0 && line.rfind("Received ", 0) != 0) lines.push_back(line);
    EXPECT_EQ(lines, expectedLines);
    const std::string errorLog = readFile(docPath("plinkora_error.log"));
    for (const char* line : {"Starting Full Sync.", "        Folders recd:     1", "  Total Objects recd:     3"})
        EXPECT_NE(errorLog.find(line), std::string::npos) << line;

    // The saved searches come last, after the stamps of every kind moved on
    // (to a second behind the service's).
    EXPECT_EQ(methodsCalled().back(), "getSearches");
    EXPECT_EQ(SavedSearch::findAll().size(), 1u);
    EXPECT_EQ(PZPrefs::lastFolderEdit(), serviceStamp("folders") - 1);
    EXPECT_EQ(PZPrefs::lastNotebook(), serviceStamp("notes") - 1);
    EXPECT_EQ(PZPrefs::lastDelete(), serviceTable("tasks").lastDelete - 1);
    EXPECT_EQ(PZPrefs::lastSyncTime(), serviceNow());
    EXPECT_EQ(PZPrefs::lastSync().value_or(""), "Last Sync: " + PZDate::pzDate().localizedDateTimeDescription());
    EXPECT_TRUE(PZBadgeCountManager::sharedObject().tasksDirty());
    EXPECT_FALSE(network().usingNetwork());
    EXPECT_FALSE(platform::Application::idleTimerDisabled());
    ASSERT_NE(Notebook::findNotebookWithPzid(1), nullptr);
}

TEST_F(FullSyncTest, EqualStampsFetchNothingAndThePageStepJumpsFrom80To90) {
    serviceAdd("folders", {{"title", "Work"}});
    serviceAdd("tasks", {{"title", "Task"}});
    serviceAdd("notes", {{"title", "Page"}, {"text", "Text"}});
    ASSERT_TRUE(network().synchronize());
    tick();
    storeServiceStamps();   // every stored stamp equal to the service's

    // Local changes of every kind are sent, though nothing is fetched; a
    // task handed to another user leaves the device.
    tick();
    localGroup<Folder>("Home");
    localGroup<Context>("Phone");
    localGroup<Goal>("Fit");
    localGroup<Location>("Shop");
    localTask("New task");
    localPage("New page", "Text");
    service().withAccount(kEmail, [](LocalTestService::Account& a) {
        a.kinds["users"].records[70] = LocalTestService::Record{70, {{"name", "Bob"}}, 0, 0};
    });
    auto handedOver = Task::findTaskWithPZID(1);
    ASSERT_NE(handedOver, nullptr);
    handedOver->reassignTaskToUserID(70);
    service().clearCalls();
    recordStatuses();
    ASSERT_TRUE(network().synchronize());
    EXPECT_EQ(methodsCalled(), (Strings{"getAccountInfo", "getAssignables", "addFolder", "addContext", "addGoal",
                                        "addLocation", "addTask", "addNotebook", "reassignTask",
                                        "getSearches"}));
    EXPECT_EQ(statuses(), (Strings{"Checking For Changes", "Syncing Folders", "3", "7", "Syncing Contexts", "11", "15",
                                   "Syncing Goals", "19", "23", "Syncing Locations", "27", "31", "Syncing Tasks", "35",
                                   "40", "50", "Syncing Notes", "70", "75", "80", "90", "95", "100",
                                   "Sync Complete", "<none>"}));
    for (const char* line : {"        Folders sent:     1", "       Contexts sent:     1", "          Goals sent:     1",
                             "      Locations sent:     1", "          Tasks sent:     1", " Notebook notes sent:     1",
                             "Task reassignments:       1", "  Total Objects sent:     6", "  Total Objects recd:     0"})
        EXPECT_TRUE(logged(line)) << line;
    EXPECT_EQ(Task::findTaskWithPZID(1), nullptr);
}

// Each kind is fetched exactly when the service's stamp for it is newer than the stored one.
TEST_F(FullSyncTest, EachKindsStampGatesItsOwnFetch) {
    ASSERT_TRUE(network().synchronize());
    struct Case {
        const char* kind;
        Strings fetches;
    };
    const Case cases[] = {
        {"folders", {"getFolders"}},   {"contexts", {"getContexts"}}, {"goals", {"getGoals"}},
        {"locations", {"getLocations"}}, {"tasks", {"getTasks"}},     {"notes", {"getNotes", "getDeletedNotes"}},
    };
    const Strings lists = {"getFolders", "getContexts", "getGoals", "getLocations", "getTasks",
                           "getNotes", "getDeletedNotes", "getDeleted"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        tick();
        storeServiceStamps();
        tick();
        serviceAdd(c.kind, {{"title", std::string("New in ") + c.kind}});
        service().clearCalls();
        ASSERT_TRUE(network().synchronize());
        Strings fetched;
        for (const std::string& method : methodsCalled())
            if (std::find(lists.begin(), lists.end(), method) != lists.end()) fetched.push_back(method);
        EXPECT_EQ(fetched, c.fetches);
    }
    tick();
    serviceRemove("tasks", serviceAdd("tasks", {{"title", "Short-lived"}}));
    ASSERT_TRUE(network().synchronize());   // the add moved the task stamp
    tick();
    storeServiceStamps();
    service().withAccount(kEmail, [&](LocalTestService::Account& a) { a.kinds["tasks"].lastDelete = serviceNow(); });
    service().clearCalls();
    ASSERT_TRUE(network().synchronize());
    EXPECT_EQ(calls("getDeleted"), 1);
    EXPECT_EQ(calls("getTasks"), 0);
}

TEST_F(FullSyncTest, TheAccountRequestCarriesTheTimeZoneOnlyWhenItIsSynchronised) {
    platform::Device::setTimeZoneIdentifier("Asia/Tokyo");
    struct Case {
        bool syncTimezone;
        const char* tz;
    };
    for (const Case c : {Case{false, "1"}, Case{true, "32400"}}) {
        PZPrefs::setShouldSyncTimezone(c.syncTimezone);
        service().clearCalls();
        ASSERT_TRUE(network().synchronize());
        const auto call = service().calls().front();
        ASSERT_EQ(call.method, "getAccountInfo");
        EXPECT_EQ(call.query, "method=getAccountInfo;tz=" + std::string(c.tz) + ";key=" + network().key());
    }
}

TEST_F(FullSyncTest, CancellingDuringTheTaskFetchKeepsTheTaskStampButStoresTheKindsDoneBefore) {
    serviceAdd("folders", {{"title", "Work"}});
    serviceAdd("tasks", {{"title", "Task"}});
    service().beforeNextCall("getTasks", [this] { network().cancelSync(); });

    EXPECT_FALSE(network().synchronize());
    EXPECT_EQ(PZPrefs::lastAddEdit(), 0);
    EXPECT_EQ(PZPrefs::lastFolderEdit(), serviceStamp("folders") - 1);
    EXPECT_EQ(Task::findTaskWithPZID(1), nullptr);
    EXPECT_TRUE(logged("Full Sync canceled."));
    EXPECT_FALSE(logged("Full Sync finished."));
    EXPECT_FALSE(logged("Sync completed."));
    EXPECT_EQ(calls("getNotes") + calls("getSearches"), 0);
    EXPECT_EQ(statuses().back(), "<none>");
    EXPECT_FALSE(network().usingNetwork());
    EXPECT_FALSE(platform::Application::idleTimerDisabled());

    // The next run fetches the tasks again.
    ASSERT_TRUE(network().synchronize());
    EXPECT_NE(Task::findTaskWithPZID(1), nullptr);
    EXPECT_EQ(PZPrefs::lastAddEdit(), serviceTable("tasks").lastEdit - 1);
}

TEST_F(FullSyncTest, ARunThatCannotStartEndsWithoutStoringAnything) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Strings statuses;
        std::string syncBarError;
        Strings alerts;
    };
    const Case cases[] = {
        {"no network",
         [] { platform::NetworkReachability::simulateFlags(0); },
         {"<none>"},
         "Couldn't connect to Plinkora.",
         {SaveFailureAlert::kNoNetworkText}},
        {"no password",
         [] {
             PZPrefs::loginPasswordRemove();
             PZPrefs::apiKeyRemove();
             PZPrefs::apiKeyExpiresRemove();
         },
         {"<none>", "<none>"},
         "",
         {PZAlert::textsForAlert(2, 0).message}},
        {"account information refused",
         [this] {
             service().injectReply("getAccountInfo", LocalTestService::error("Unknown account"), 2);
         },
         {"Checking For Changes", "Error", "<none>", "<none>"},
         "",
         {signInAlert(1003)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        platform::NetworkReachability::simulateFlags(platform::kReachabilityFlagReachable);
        platform::AlertView::reset();
        SyncBarController::sharedController().reset();
        serviceAdd("folders", {{"title", "Work"}});
        c.arrange();
        PZFileLogger::sharedLogger().clearLogFile();
        recordStatuses();
        EXPECT_FALSE(network().synchronize());
        EXPECT_EQ(statuses(), c.statuses);
        EXPECT_EQ(syncBarError(), c.syncBarError);
        EXPECT_EQ(alertMessages(), c.alerts);
        EXPECT_TRUE(logged("Full Sync canceled."));
        EXPECT_EQ(PZPrefs::lastFolderEdit(), 0);
        EXPECT_FALSE(network().usingNetwork());
        EXPECT_FALSE(platform::Application::idleTimerDisabled());
    }
}

// A refused account request is asked for once more with a new key; a second refusal drops the key.
TEST_F(FullSyncTest, ARefusedAccountRequestRenewsTheKeyOnce) {
    service().injectReply("getAccountInfo", LocalTestService::error("key did not validate"));
    ASSERT_TRUE(network().synchronize());
    EXPECT_EQ(calls("getAccountInfo"), 2);
    EXPECT_EQ(calls("getToken"), 1);

    service().injectReply("getAccountInfo", LocalTestService::error("key did not validate"), 2);
    EXPECT_FALSE(network().synchronize());
    EXPECT_EQ(alertMessages(), Strings{signInAlert(1003)});
    EXPECT_EQ(PZPrefs::apiKey(), std::nullopt);
}

TEST_F(FullSyncTest, AssignableUsersAreKeptFromTheLastReplyThatCame) {
    service().withAccount(kEmail, [](LocalTestService::Account& a) {
        a.kinds["users"].records[70] = LocalTestService::Record{70, {{"name", "Bob"}}, 0, 0};
    });
    ASSERT_TRUE(network().synchronize());
    const platform::Dictionary bob{{"Bob", platform::Value("70")}};
    EXPECT_EQ(PZPrefs::listOfAssignableUsers(), bob);

    service().injectFault("getAssignables", LocalTestService::Fault::ServerErrorEmpty);
    network().synchronize();
    EXPECT_EQ(PZPrefs::listOfAssignableUsers(), bob);
}

TEST_F(FullSyncTest, ASecondRunWhileOneIsGoingIsRefusedAtOnce) {
    bool secondRun = true;
    service().beforeNextCall("getAccountInfo", [&] { secondRun = network().synchronize(); });
    ASSERT_TRUE(network().synchronize());
    EXPECT_FALSE(secondRun);
    EXPECT_EQ(calls("getAccountInfo"), 1);
    int starts = 0;
    for (const std::string& line : networkLines()) starts += line == "Starting Full Sync.";
    EXPECT_EQ(starts, 1);
}

// A run that fails keeps other runs out until it has written its end: a run
// let in earlier would have its flag cleared and its counts reset by this one.
TEST_F(FullSyncTest, AFailedRunKeepsOtherRunsOutUntilItsEndIsWritten) {
    platform::NetworkReachability::simulateFlags(0);
    std::vector<std::int32_t> answers;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        FileLoggerDidLogData, &PZFileLogger::sharedLogger(),
        [&](const platform::Notification&) { answers.push_back(network().smallSync(1)); });
    EXPECT_FALSE(network().synchronize());
    platform::NotificationCenter::defaultCenter().removeObserver(observer);
    // Every line of the run, its end included, was written while others were refused.
    EXPECT_EQ(answers, std::vector<std::int32_t>(7, 0));
    EXPECT_FALSE(mentionedSmallSync());
    EXPECT_FALSE(network().usingNetwork());
}

// The service counts whole seconds. A change it makes in the second of the
// stamp a run stored, after that run fetched, has no newer stamp; the next
// run still fetches it. What comes twice changes nothing and is not counted.
TEST_F(FullSyncTest, AChangeInTheSecondOfTheStoredStampIsFetchedByTheNextRun) {
    struct Case {
        const char* name;
        bool single;                      // the first run is a single-task sync
        std::function<void()> before;     // changes on the service up to the first run (in its second)
        std::function<long()> after;      // a change later in that second; the record it concerns
        std::function<bool(long)> arrived;
        int received;                     // what the next run counts as received
    };
    auto add = [this](const char* kind, const char* title) {
        return serviceAdd(kind, {{"title", title}, {"text", "Text"}, {"folder", "0"}});
    };
    auto groupCase = [&]<class R>(const char* kind, const R*) {
        return Case{kind, false, [=] { add(kind, "Read"); }, [=] { return add(kind, "Missed"); },
                    [](long id) { return R::findObjectWithPZID(static_cast<std::uint32_t>(id)) != nullptr; }, 1};
    };
    auto synced = [this](const char* kind) {
        const long id = serviceAdd(kind, {{"title", "Shared"}, {"text", "Text"}, {"folder", "0"}});
        EXPECT_TRUE(network().synchronize());
        tick();
        return id;
    };
    long shared = 0;
    const Case cases[] = {
        groupCase("folders", static_cast<const Folder*>(nullptr)),
        groupCase("contexts", static_cast<const Context*>(nullptr)),
        groupCase("goals", static_cast<const Goal*>(nullptr)),
        groupCase("locations", static_cast<const Location*>(nullptr)),
        {"tasks", false, [&] { add("tasks", "Read"); }, [&] { return add("tasks", "Missed"); },
         [](long id) { return Task::findTaskWithPZID(static_cast<std::uint32_t>(id)) != nullptr; }, 1},
        {"tasks after a single-task sync", true, [&] { add("tasks", "Read"); }, [&] { return add("tasks", "Missed"); },
         [](long id) { return Task::findTaskWithPZID(static_cast<std::uint32_t>(id)) != nullptr; }, 1},
        {"a task edit", false, [&] { shared = synced("tasks"); serviceEdit("tasks", shared, {{"title", "Read"}}); },
         [&] { serviceEdit("tasks", shared, {{"title", "Missed"}}); return shared; },
         [](long id) { return Task::findTaskWithPZID(static_cast<std::uint32_t>(id))->title() == "Missed"; }, 1},
        {"pages", false, [&] { add("notes", "Read"); }, [&] { return add("notes", "Missed"); },
         [](long id) { return Notebook::findNotebookWithPzid(static_cast<std::uint32_t>(id)) != nullptr; }, 1},
        {"deleted tasks", false, [&] { shared = synced("tasks"); serviceRemove("tasks", add("tasks", "Read")); },
         [&] { serviceRemove("tasks", shared); return shared; },
         [](long id) { return Task::findTaskWithPZID(static_cast<std::uint32_t>(id)) == nullptr; }, 0},
        {"deleted pages", false, [&] { shared = synced("notes"); serviceRemove("notes", add("notes", "Read")); },
         [&] { serviceRemove("notes", shared); return shared; },
         [](long id) { return Notebook::findNotebookWithPzid(static_cast<std::uint32_t>(id)) == nullptr; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tick();
        c.before();
        // The first run reads the service's stamps and fetches within this second ...
        if (c.single)
            network().smallSync(static_cast<std::int32_t>(localTask("Sent")->rowid()));
        else
            ASSERT_TRUE(network().synchronize());
        // ... and the service changes once more in the same second.
        const long id = c.after();
        tick();
        ASSERT_TRUE(network().synchronize());
        EXPECT_TRUE(c.arrived(id));
        EXPECT_EQ(network().totalObjectsReceived, c.received);
    }
}

// "Sync Complete" only when every change the run sent got its answer. A
// key that expires during the sends is renewed once and the run completes;
// a key refused again, or a send left without an answer, ends the run
// without it, and the next run sends the change (an add left without an
// answer, once the service can no longer make it).
TEST_F(FullSyncTest, ARunEndingWithAChangeItCouldNotSendDoesNotShowSyncComplete) {
    using Fault = LocalTestService::Fault;
    struct Case {
        const char* name;
        const char* call;
        std::function<void()> fault;
        bool completes;
        Strings alerts;
    };
    auto expireKeyAt = [this](const char* call) {
        return [this, call] { service().beforeNextCall(call, [this] { service().invalidateSessionKeys(); }); };
    };
    service().withAccount(kEmail, [](LocalTestService::Account& a) {
        a.kinds["users"].records[70] = LocalTestService::Record{70, {{"name", "Bob"}}, 0, 0};
    });
    const Case cases[] = {
        {"a key expiring at a send", "addTask", expireKeyAt("addTask"), true, {}},
        {"a key expiring at a hand-over", "reassignTask", expireKeyAt("reassignTask"), true, {}},
        {"a key refused again after its renewal", "addTask",
         [this] { service().injectFault("addTask", Fault::KeyDidNotValidate, 2); }, false, {signInAlert(1005)}},
        {"a send without an answer", "addTask", [this] { service().injectFault("addTask", Fault::ServerErrorEmpty); },
         false, {std::string(SaveFailureAlert::kServiceErrorText) + "\nThe server answered with HTTP status 500"}},
        {"a page send without an answer", "addNotebook",
         [this] { service().injectFault("addNotebook", Fault::TruncatedXML); }, false,
         {SaveFailureAlert::kUnreadableReplyText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tick();
        const std::string call = c.call;
        std::shared_ptr<SyncableObject> record;
        if (call == "addNotebook") {
            record = localPage("Page", "Text");
        } else {
            auto task = localTask(c.name);
            if (call == "reassignTask") {
                ASSERT_TRUE(network().synchronize());
                task->reassignTaskToUserID(70);
            }
            record = task;
        }
        // Sent: added (a server id), or handed over (gone from the device).
        auto sent = [&] { return call == "reassignTask" ? !Task::findTaskWithPZID(record->pzid()) : record->pzid() != 0; };
        const long lastSyncTime = PZPrefs::lastSyncTime();
        c.fault();
        platform::AlertView::reset();
        SyncBarController::sharedController().reset();
        recordStatuses();
        tick();

        EXPECT_EQ(network().synchronize(), c.completes);
        const Strings shown = statuses();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "Sync Complete"), c.completes ? 1 : 0);
        EXPECT_EQ(sent(), c.completes);
        EXPECT_EQ(alertMessages(), c.alerts);
        EXPECT_EQ(logged("Full Sync finished."), c.completes);
        if (!c.completes) {
            EXPECT_EQ(PZPrefs::lastSyncTime(), lastSyncTime);
            // Past the time the service might still make an add left without an answer.
            tick(Network::kLeftAddWindow);
            PZFileLogger::sharedLogger().clearLogFile();
            ASSERT_TRUE(network().synchronize());
            EXPECT_TRUE(sent());
        }
        PZFileLogger::sharedLogger().clearLogFile();
    }
}

// A new record is claimed through the folder Senders beside the database
// before it goes out. Where no token of this copy can be held there (a file
// or a symbolic link in its place, a folder of another user or one that
// cannot be written), nothing new is sent: the run ends without "Sync
// Complete", a "Not Sent" alert names the folder and what to do, and a
// folder a link points to keeps every file it had. Once the person mends it,
// the next run sends what waited, in the same process.
TEST_F(FullSyncTest, NewRecordsSendersCannotClaimAreSaidOnScreenAndSentOnceItIsMended) {
    namespace fs = std::filesystem;
    const fs::path senders = docPath("Senders");
    const fs::path elsewhere = senders.parent_path().parent_path() / "cache";
    fs::create_directories(elsewhere);
    const std::string cached = "0123456789abcdef0123456789abcdef";
    std::ofstream(elsewhere / cached) << "cached bytes";
    for (const UnusableFolder& c : unusableFolders(elsewhere, senders.parent_path() / "nowhere")) {
        SCOPED_TRACE(c.name);
        if (c.skipped()) continue;
        fs::remove_all(senders);
        c.make(senders);
        const std::string title = std::string("New beside ") + c.name;
        const std::uint32_t task = localTask(title)->rowid();
        const std::uint32_t page = localPage(title, "Text")->rowid();
        platform::AlertView::reset();
        SyncBarController::sharedController().reset();
        recordStatuses();
        tick();

        EXPECT_FALSE(network().synchronize());
        const Strings shown = statuses();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "Sync Complete"), 0);
        EXPECT_EQ(Task::taskWithID(task)->pzid(), 0u);
        EXPECT_EQ(Notebook::findNotebookWithID(page)->pzid(), 0u);
        EXPECT_TRUE(serviceIDs("tasks", title).empty());
        EXPECT_TRUE(serviceIDs("notes", title).empty());
        runUntilIdle();
        const auto alerts = platform::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u) << "once a run";
        EXPECT_EQ(alerts[0]->title(), "Not Sent");
        const std::string& message = alerts[0]->message();
        EXPECT_EQ(message.rfind("New tasks, notes, folders, contexts, goals and locations are not sent.\n", 0), 0u)
            << message;
        EXPECT_NE(message.find(senders.string()), std::string::npos) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(fs::directory_iterator(elsewhere)->path().filename(), cached);
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);

        c.mend(senders);
        platform::AlertView::reset();
        tick();
        EXPECT_TRUE(network().synchronize());
        EXPECT_NE(Task::taskWithID(task)->pzid(), 0u);
        EXPECT_NE(Notebook::findNotebookWithID(page)->pzid(), 0u);
        EXPECT_EQ(serviceIDs("tasks", title).size(), 1u);
        EXPECT_EQ(serviceIDs("notes", title).size(), 1u);
        EXPECT_TRUE(alertMessages().empty());
    }
    fs::remove_all(senders);
    EXPECT_TRUE(fs::exists(elsewhere / cached));
}

// New records refused for want of a sender's token, by a full sync and by a
// task's own run (a quick add on a list that syncs on edit), wait while the
// process runs: a run while the folder is still unusable sends none of them
// and loses none; once it is mended, the first run of any kind sends them,
// the folder before the tasks, beside its own record, each once.
TEST_F(FullSyncTest, NewRecordsSendersCannotClaimGoWithTheFirstSingleItemRunOnceItIsMended) {
    namespace fs = std::filesystem;
    const fs::path senders = docPath("Senders");
    struct Case {
        const char* name;
        bool pageRun;   // the run after the mend is a page's, else a task's
    };
    for (const Case& c : {Case{"a task's run", false}, Case{"a page's run", true}}) {
        SCOPED_TRACE(c.name);
        const std::string named = std::string(" in ") + c.name;
        fs::remove_all(senders);
        std::ofstream(senders) << "restored";
        localGroup<Folder>("Folder" + named);
        const auto early = localTask("Early" + named);
        const auto page = localPage("Page" + named, "Text");
        tick();
        EXPECT_FALSE(network().synchronize());
        const auto quick = localTask("Quick" + named);
        network().smallSync(static_cast<std::int32_t>(quick->rowid()));
        tick();
        network().smallNoteSync(static_cast<std::int32_t>(page->rowid()));
        // The service's kind and the title's start of each record that waits.
        std::vector<std::pair<std::string, std::string>> waiting = {
            {"folders", "Folder"}, {"tasks", "Early"}, {"tasks", "Quick"}, {"notes", "Page"}};
        for (const auto& [kind, title] : waiting) EXPECT_TRUE(serviceIDs(kind, title + named).empty()) << title;

        fs::remove(senders);
        const std::size_t before = service().calls().size();
        tick();
        std::shared_ptr<SyncableObject> own;
        if (c.pageRun) {
            own = localPage("Own" + named, "Text");
            network().smallNoteSync(static_cast<std::int32_t>(own->rowid()));
        } else {
            own = localTask("Own" + named);
            network().smallSync(static_cast<std::int32_t>(own->rowid()));
        }
        auto eachOnceAtTheService = [&] {
            for (const auto& [kind, title] : waiting) EXPECT_EQ(serviceIDs(kind, title + named).size(), 1u) << title;
        };
        waiting.emplace_back(c.pageRun ? "notes" : "tasks", "Own");
        eachOnceAtTheService();
        const auto folders = deviceRecords<Folder>("Folder" + named);
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_NE(folders[0]->pzid(), 0u);
        for (const auto& task : {early, quick}) EXPECT_NE(Task::taskWithID(task->rowid())->pzid(), 0u);
        EXPECT_NE(Notebook::findNotebookWithID(page->rowid())->pzid(), 0u);
        Strings methods;
        const auto calls = service().calls();
        for (std::size_t i = before; i < calls.size(); ++i) methods.push_back(calls[i].method);
        const auto firstAdd = std::find_if(methods.begin(), methods.end(),
                                           [](const std::string& m) { return m.rfind("add", 0) == 0; });
        ASSERT_NE(firstAdd, methods.end());
        EXPECT_EQ(*firstAdd, "addFolder");

        // Nothing goes twice.
        tick();
        EXPECT_TRUE(network().synchronize());
        eachOnceAtTheService();
        runUntilIdle();
        platform::AlertView::reset();
    }
}

}  // namespace

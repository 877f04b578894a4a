// A run cancelled while an add (task, page, group) is on its way, as when a
// quick add is followed at once by leaving the application: the full sync
// asked for on the way to the background cancels the add's single sync. The
// service has made the record by then, so the add runs to its answer, the
// new server id is written back, and only then does the run stop; the full
// sync that follows sends nothing twice. A cancel that comes between
// requests stops the run as ever.
//
// Also: single syncs of tasks and pages overlapping one another, the main
// thread's requests and a token registration, on real threads against the
// local test service (the client's state is written by the run that holds it
// only; run under ThreadSanitizer by scripts/tsan.sh).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "tests/sync/CoordinatorFixture.hpp"

namespace {

// ---- the client: each kind of add meets a cancel on its way ------------------------------------

class CancelDuringAddTest : public RecordSyncTest {
protected:
    void SetUp() override {
        RecordSyncTest::SetUp();
        prepareWholeRuns();
        network().setInternetON(true);
        startRun();
    }

    // The next call of `method` is cancelled while it is on its way (the service has it, not yet answered).
    void cancelDuringNext(const std::string& method) {
        service().beforeNextCall(method, [] { network().cancelSync(); });
    }
};

// Two records of a kind to send; the run is cancelled while the first one's
// add is on its way. That one keeps the server id the service gave it, the
// other is not sent, and the run goes no further.
TEST_F(CancelDuringAddTest, TheAddOnItsWayKeepsItsServerIDAndTheNextIsNotSent) {
    struct Case {
        const char* name;
        const char* method;
        const char* kind;
        // Makes the records "One" and "Two"; answers how to read their server ids.
        std::function<std::vector<std::function<std::uint32_t()>>()> arrange;
        std::function<void()> send;
    };
    auto ids = [](auto one, auto two) {
        return std::vector<std::function<std::uint32_t()>>{[one] { return one->pzid(); }, [two] { return two->pzid(); }};
    };
    const Case cases[] = {
        {"tasks", "addTask", "tasks", [&] { return ids(localTask("One"), localTask("Two")); },
         [] { network().putTasks(); }},
        {"pages", "addNotebook", "notes", [&] { return ids(localPage("One", "Text 1"), localPage("Two", "Text 2")); },
         [] { network().putNotebooks(); }},
        {"folders", "addFolder", "folders", [&] { return ids(localGroup<Folder>("One"), localGroup<Folder>("Two")); },
         [] { network().putFolders(); }},
        {"contexts", "addContext", "contexts",
         [&] { return ids(localGroup<Context>("One"), localGroup<Context>("Two")); }, [] { network().putContexts(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto serverIDs = c.arrange();
        service().clearCalls();
        startRun();
        cancelDuringNext(c.method);
        c.send();
        EXPECT_TRUE(network().cancelSyncFlag());
        EXPECT_EQ(service().callCount(c.method), 1) << "the second is not sent once cancelled";
        const std::vector<long> one = serviceIDs(c.kind, "One");
        const std::vector<long> two = serviceIDs(c.kind, "Two");
        ASSERT_EQ(one.size() + two.size(), 1u);
        const bool oneWent = !one.empty();
        EXPECT_EQ(serverIDs[oneWent ? 0 : 1](), static_cast<std::uint32_t>(oneWent ? one[0] : two[0]));
        EXPECT_EQ(serverIDs[oneWent ? 1 : 0](), 0u);
    }
}

// A group the service no longer knows is added anew by its edit; that add
// meets the cancel: the group keeps its new id.
TEST_F(CancelDuringAddTest, AGroupReaddedByItsEditKeepsItsNewServerID) {
    auto folder = localGroup<Folder>("Gone", 999);
    folder->setName(std::string("Gone again"));
    folder->save(nullptr);
    cancelDuringNext("addFolder");
    network().putFolders();
    EXPECT_TRUE(network().cancelSyncFlag());
    const std::vector<long> onService = serviceIDs("folders", "Gone again");
    ASSERT_EQ(onService.size(), 1u);
    EXPECT_EQ(folder->pzid(), static_cast<std::uint32_t>(onService[0]));
    EXPECT_FALSE(folder->dirty());
}

// A task with a note: the add meets the cancel, so the note (a request of
// its own) is not sent; the task keeps its id and stays marked, and the
// next sync sends the note with an edit, not a second task.
TEST_F(CancelDuringAddTest, ATaskWhoseAddMetTheCancelSendsItsNoteNextTimeByAnEdit) {
    auto task = localTask("With a note");
    task->setNote(std::string("Remember the milk"));
    task->save(nullptr);
    cancelDuringNext("addTask");
    network().putTasks();
    EXPECT_EQ(service().callCount("addNote"), 0);
    const std::vector<long> onService = serviceIDs("tasks", "With a note");
    ASSERT_EQ(onService.size(), 1u);
    EXPECT_EQ(task->pzid(), static_cast<std::uint32_t>(onService[0]));
    EXPECT_TRUE(task->dirty());

    tick();
    ASSERT_TRUE(network().synchronize());
    EXPECT_EQ(serviceIDs("tasks", "With a note").size(), 1u);
    EXPECT_EQ(serviceField("tasks", onService[0], "note"), "Remember the milk");
    EXPECT_FALSE(task->dirty());
}

// The single-task sync cancelled while its add is on its way stops after the
// add: no fetch follows, and the cancelled run is logged.
TEST_F(CancelDuringAddTest, ASingleTaskSyncCancelledDuringItsAddStopsAfterIt) {
    auto task = localTask("Quick");
    cancelDuringNext("addTask");
    network().smallSync(static_cast<std::int32_t>(task->rowid()));
    EXPECT_EQ(service().callCount("getTasks"), 0);
    EXPECT_GT(task->pzid(), 0u);
    EXPECT_FALSE(task->dirty());
    EXPECT_TRUE(logged("Small Sync canceled."));
}

// A cancel that comes before the add goes out stops it: nothing is sent.
TEST_F(CancelDuringAddTest, ACancelBeforeTheAddGoesOutSendsNothing) {
    auto task = localTask("Not sent");
    auto page = localPage("Not sent", "Text");
    network().cancelSync();
    EXPECT_EQ(network().APIaddTask(*task), 0);
    EXPECT_EQ(network().APIaddNote(*page), 0);
    EXPECT_EQ(service().callCount("addTask"), 0);
    EXPECT_EQ(service().callCount("addNotebook"), 0);
}

// ---- the coordinator: leaving the application right after an add --------------------------------

class LeavingDuringAddTest : public CoordinatorTest {
protected:
    void SetUp() override {
        CoordinatorTest::SetUp();
        PZPrefs::setSyncOnEditType(false);   // sync on edit, as after every login
    }

    // How many records of the kind the service has with this title, and the id of the last.
    std::pair<int, long> onService(const std::string& kind, const std::string& title) {
        const std::vector<long> ids = serviceIDs(kind, title);
        return {static_cast<int>(ids.size()), ids.empty() ? 0 : ids.back()};
    }

    // One kind of add that a single sync sends: the record made on the device
    // and its sync asked for, as a quick add does.
    struct AddKind {
        const char* name;
        const char* method;   // the add that is on its way
        const char* serviceKind;
        std::function<void(LeavingDuringAddTest&, const std::string& title)> add;
        // The device's records with the title: their count and the server id of the last.
        std::function<std::pair<int, std::uint32_t>(const std::string& title)> onDevice;
    };
    template <class R>
    static std::pair<int, std::uint32_t> countOnDevice(const std::string& title) {
        auto found = deviceRecords<R>(title);
        return {static_cast<int>(found.size()), found.empty() ? 0u : found.back()->pzid()};
    }
    static std::vector<AddKind> addKinds() {
        return {
            {"task", "addTask", "tasks",
             [](LeavingDuringAddTest& t, const std::string& title) {
                 t.bar().syncTask(static_cast<std::int32_t>(t.localTask(title)->rowid()));
             },
             &countOnDevice<Task>},
            {"page", "addNotebook", "notes",
             [](LeavingDuringAddTest& t, const std::string& title) {
                 t.bar().syncNote(static_cast<std::int32_t>(t.localPage(title, "Text")->rowid()));
             },
             &countOnDevice<Notebook>},
            // A task in a folder new on the device: the task is held back and
            // its sync sends the folder (the add on its way is the folder's).
            {"folder", "addFolder", "folders",
             [](LeavingDuringAddTest& t, const std::string& title) { t.addFolderByItsTask(title); },
             &countOnDevice<Folder>},
        };
    }

    // The record is stored once on the service and once on the device, with the service's id.
    void expectStoredOnce(const AddKind& kind, const std::string& title) {
        const auto [copies, serviceID] = onService(kind.serviceKind, title);
        EXPECT_EQ(copies, 1) << title << " on the service";
        const auto [rows, serverID] = kind.onDevice(title);
        EXPECT_EQ(rows, 1) << title << " on the device";
        EXPECT_EQ(serverID, static_cast<std::uint32_t>(serviceID)) << title;
    }
};

// The steps, held still: the add is at the service, unanswered, when
// the full sync is asked for. The full sync's cancel waits for the add's
// answer (it sends nothing meanwhile); the single sync then stops, and the
// full sync finds the record sent.
TEST_F(LeavingDuringAddTest, AFullSyncAskedForDuringAnAddWaitsForItsAnswer) {
    for (const AddKind& kind : addKinds()) {
        SCOPED_TRACE(kind.name);
        std::atomic<bool> answer{false};
        service().beforeNextCall(kind.method, [&answer] {
            while (!answer.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        const std::string title = std::string("Held ") + kind.name;
        kind.add(*this, title);
        waitForCall(kind.method);
        const int accountCalls = service().callCount("getAccountInfo");
        EXPECT_TRUE(bar().synchronizeEverything());
        // The full sync's job has cancelled the single sync and waits for it.
        ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return network().cancelSyncFlag(); }));
        EXPECT_EQ(service().callCount("getAccountInfo"), accountCalls) << "the full sync waits";
        answer.store(true);
        waitForIdle();
        expectStoredOnce(kind, title);
        // The single sync stopped after its add: the next call is the full sync's.
        const auto calls = service().calls();
        std::size_t at = 0;
        while (at < calls.size() && calls[at].method != kind.method) ++at;
        ASSERT_LT(at + 1, calls.size());
        EXPECT_TRUE(calls[at + 1].method == "getAccountInfo" || calls[at + 1].method == "getToken")
            << calls[at + 1].method;
        service().clearCalls();
    }
}

// The same over many rounds with the answer on its way a random short time
// and the full sync asked for at a random moment (while the add is at the
// service every other round, at any moment of the single sync otherwise):
// every record is stored once, here and on the service.
TEST_F(LeavingDuringAddTest, LeavingRightAfterAnAddStoresItOnceWhateverTheMoment) {
    constexpr int kRounds = 8;
    std::mt19937 rng(79);
    for (const AddKind& kind : addKinds()) {
        SCOPED_TRACE(kind.name);
        for (int round = 0; round < kRounds; ++round) {
            const std::string title = std::string("Quick ") + kind.name + " " + std::to_string(round);
            const int sent = service().callCount(kind.method);
            service().delayAnswer(kind.method, 0.002 + static_cast<double>(rng() % 20) / 1000.0);
            kind.add(*this, title);
            if (round % 2 == 0)
                waitForCall(kind.method, sent + 1);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 15000));
            bar().synchronizeEverything();   // the application goes to the background
            waitForIdle();
            expectStoredOnce(kind, title);
            if (HasFailure()) return;
            tick(1);
        }
    }
}

// The application going away (quitting) while an add is at the service: the
// cancel gives the add a moment for its answer. Answered within it, the
// record keeps its id; not answered (the service holds the answer, or never
// gives one), the add is left: the cancel returns within seconds, the record
// stays on the device once, unsent (no server id, marked), and the next sync
// takes the task or page the service made of it, or adds it (once past the
// time the service might still make it). A folder's add is sent again:
// where the service had made it, there are two copies.
TEST_F(LeavingDuringAddTest, GoingAwayLeavesAnAddUnansweredAfterAMoment) {
    struct Answer {
        const char* name;
        bool answeredInTime;
        bool made;   // the service made the record
        std::function<void(LocalTestService&, const char* method)> hold;
    };
    const Answer answers[] = {
        {"answered at once", true, true, [](LocalTestService& s, const char* m) { s.delayAnswer(m, 0.05); }},
        {"answered late", false, true, [](LocalTestService& s, const char* m) { s.delayAnswer(m, 600); }},
        {"never answered", false, false,
         [](LocalTestService& s, const char* m) { s.injectFault(m, LocalTestService::Fault::Stall); }},
    };
    int round = 0;
    for (const AddKind& kind : addKinds()) {
        for (const Answer& answer : answers) {
            SCOPED_TRACE(std::string(kind.name) + ", " + answer.name);
            const std::string title = std::string("Leaving ") + kind.name + " " + std::to_string(++round);
            const int sent = service().callCount(kind.method);
            answer.hold(service(), kind.method);
            kind.add(*this, title);
            waitForCall(kind.method, sent + 1);
            const auto start = std::chrono::steady_clock::now();
            bar().setSleeping(true);
            bar().cancelSyncLeaving();
            EXPECT_LT(secondsSince(start), SyncBarController::kLeavingAddGrace + 2.0);
            EXPECT_FALSE(bar().syncInProgress());
            waitForIdle();
            const auto [rows, serverID] = kind.onDevice(title);
            EXPECT_EQ(rows, 1) << "on the device once";
            if (answer.answeredInTime) {
                expectStoredOnce(kind, title);
            } else {
                EXPECT_EQ(serverID, 0u) << "no id: the next sync adds it";
            }
            service().releaseStalls();
            // Back again: the next sync sends what was left. What the service
            // never made is held until it can no longer make it: that sync
            // comes past the time.
            bar().setSleeping(false);
            tick(answer.made ? 1 : Network::kLeftAddWindow);
            ASSERT_TRUE(bar().synchronizeEverything());
            waitForIdle();
            if (std::string(kind.name) == "folder" && !answer.answeredInTime && answer.made) {
                // Sent again: two copies, each on both sides.
                EXPECT_EQ(onService(kind.serviceKind, title).first, 2) << title << " on the service";
                EXPECT_EQ(kind.onDevice(title).first, 2) << title << " on the device";
            } else {
                // Sent by the next sync, or taken from the service where it made it: once each side.
                expectStoredOnce(kind, title);
            }
            service().clearCalls();
            if (HasFailure()) return;
        }
    }
}

// The quit: the add is held at the service, the background's full
// sync waits for it, and the termination comes. The quit's cancel leaves the
// add after a moment, the full sync never starts (the application sleeps),
// and every worker has ended within seconds.
TEST_F(LeavingDuringAddTest, QuittingWhileTheBackgroundsSyncWaitsForAnAddEndsWithinSeconds) {
    service().injectFault("addTask", LocalTestService::Fault::Stall);
    auto task = localTask("Quick, then quit");
    bar().syncTask(static_cast<std::int32_t>(task->rowid()));
    waitForCall("addTask");
    const int accountCalls = service().callCount("getAccountInfo");
    EXPECT_TRUE(bar().synchronizeEverything());   // the background's sync at quit
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return network().cancelSyncFlag(); }));
    const auto start = std::chrono::steady_clock::now();
    PZPlinkoraSingleton::sharedPZPlinkora().doCleanup(true);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return platform::WorkerThread::runningCount() == 0; }, 10.0));
    EXPECT_LT(secondsSince(start), 5.0);
    EXPECT_EQ(service().callCount("getAccountInfo"), accountCalls) << "no full sync after the quit";
    EXPECT_EQ(task->pzid(), 0u);
    EXPECT_EQ(countOnDevice<Task>("Quick, then quit").first, 1);
}

// The background: a quick add's answer is late while the
// background's full sync waits for it, and the background time runs out. The
// process lives on: the grant is handed back at once (the main thread does
// not wait for the add), the add is not dropped (its worker reads the answer
// when it comes), and no sync starts until the application is active again.
// The task is stored once on each side, also when it is then edited or
// deleted. An answer that never comes ends at the request's time limit:
// nothing is sent again while the application is away.
TEST_F(LeavingDuringAddTest, TheBackgroundTimeRunningOutWhileAnAddIsLateSendsNothingTwice) {
    enum class Then { Nothing, Edit, Delete };
    struct Round {
        const char* name;
        double answerAfter;   // seconds; 0: once the application is active again (or never)
        double timeLimit;     // the request's; 0: the fixture's
        Then then;
    };
    constexpr double kLate = SyncBarController::kLeavingAddGrace + 0.5;
    const Round rounds[] = {
        {"answered late", kLate, 0, Then::Nothing},
        {"answered late, then edited", kLate, 0, Then::Edit},
        {"answered late, then deleted", kLate, 0, Then::Delete},
        {"answered once active again, then edited", 0, 0, Then::Edit},
        {"answered once active again, then deleted", 0, 0, Then::Delete},
        {"never answered", 0, kLate + 1.0, Then::Nothing},   // last: its time limit shows an error
    };
    const AddKind taskAdd = addKinds()[0];
    int number = 0;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        const std::string title = "Late quick add " + std::to_string(++number);
        if (round.timeLimit > 0) network().setRequestTimeouts(round.timeLimit, round.timeLimit);
        service().delayAnswer("addTask", round.answerAfter > 0 ? round.answerAfter : 600);
        const int adds = service().callCount("addTask");
        auto task = localTask(title);
        bar().syncTask(static_cast<std::int32_t>(task->rowid()));
        waitForCall("addTask", adds + 1);
        const int accountCalls = service().callCount("getAccountInfo");
        ASSERT_TRUE(bar().synchronizeEverything());   // the application goes to the background
        ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return network().cancelSyncFlag(); }));

        const auto expired = std::chrono::steady_clock::now();
        platform::Application::expireBackgroundTasks();
        runUntilIdle();
        EXPECT_LT(secondsSince(expired), SyncBarController::kLeavingAddGrace) << "the main thread does not wait";
        EXPECT_TRUE(platform::Application::activeBackgroundTasks().empty());
        EXPECT_FALSE(bar().synchronizeEverything()) << "no sync while the application is away";
        if (round.answerAfter == 0 && round.timeLimit == 0) {
            // Well past the moment a quit leaves an add: still waited for.
            platform::RunLoop::main().runUntil([] { return false; }, SyncBarController::kLeavingAddGrace + 0.5);
            EXPECT_TRUE(bar().syncInProgress()) << "the add is still on its way";
            bar().setSleeping(false);   // the application is active again
            service().releaseStalls();
        }
        waitForIdle();
        EXPECT_EQ(service().callCount("addTask"), adds + 1) << "sent once";
        EXPECT_EQ(service().callCount("getAccountInfo"), accountCalls) << "no sync after the grant's end";
        if (round.timeLimit > 0) {
            // Given up at the time limit: once on each side, here without the service's id.
            EXPECT_EQ(onService("tasks", title).first, 1);
            EXPECT_EQ(countOnDevice<Task>(title), std::make_pair(1, 0u));
            service().releaseStalls();
            continue;
        }
        expectStoredOnce(taskAdd, title);

        bar().setSleeping(false);   // the application is active again
        tick(1);
        std::string last = title;
        if (round.then == Then::Edit) {
            last = title + " edited";
            task->setTitle(last);
            task->save(nullptr);
            bar().syncTask(static_cast<std::int32_t>(task->rowid()));
        } else if (round.then == Then::Delete) {
            const auto pzid = static_cast<std::int32_t>(task->pzid());
            task->destroyAndQueueForRemoteDelete();
            bar().syncTaskDeletion(pzid);
        }
        waitForIdle();
        tick(1);
        ASSERT_TRUE(bar().synchronizeEverything());
        waitForIdle();
        if (round.then == Then::Delete) {
            EXPECT_EQ(onService("tasks", title).first, 0);
            EXPECT_EQ(countOnDevice<Task>(title).first, 0);
        } else {
            expectStoredOnce(taskAdd, last);
        }
        if (round.then == Then::Edit) {
            EXPECT_EQ(onService("tasks", title).first, 0) << "the first title is gone";
            EXPECT_EQ(countOnDevice<Task>(title).first, 0);
        }
        service().clearCalls();
        if (HasFailure()) return;
    }
}

// A full sync waiting for the single sync it replaces (an add's answer late)
// starts nothing once a cancel comes meanwhile (a purge's, say), with and
// without multitasking: the cancel stops what waits to run as well.
TEST_F(LeavingDuringAddTest, ACancelWhileAFullSyncWaitsForTheSyncItReplacesStopsItToo) {
    for (bool multitasking : {true, false}) {
        SCOPED_TRACE(multitasking ? "multitasking" : "no multitasking");
        platform::Device::setMultitaskingSupported(multitasking);
        const std::string title = multitasking ? "Replaced, multitasking" : "Replaced, no multitasking";
        service().delayAnswer("addTask", 600);
        const int adds = service().callCount("addTask");
        auto task = localTask(title);
        bar().syncTask(static_cast<std::int32_t>(task->rowid()));
        waitForCall("addTask", adds + 1);
        const int accountCalls = service().callCount("getAccountInfo");
        ASSERT_TRUE(bar().synchronizeEverything());
        ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return network().cancelSyncFlag(); }));
        bool cancelled = false;
        bar().cancelSyncThen([&cancelled] { cancelled = true; });
        service().releaseStalls();   // the add's answer comes
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&cancelled] { return cancelled; }));
        waitForIdle();
        EXPECT_EQ(service().callCount("getAccountInfo"), accountCalls) << "the full sync did not start";
        EXPECT_EQ(service().callCount("addTask"), adds + 1);
        expectStoredOnce(addKinds()[0], title);
        service().clearCalls();
    }
}

// ---- single syncs overlapping --------------------------------------------------------------------

class OverlappingSyncsTest : public CoordinatorTest {
protected:
    void SetUp() override {
        CoordinatorTest::SetUp();
        PZPrefs::setSyncOnEditType(false);
    }
    // Waits until no sync runs and none is queued.
    void waitForAllSyncs() {
        waitForIdle();
        while (!bar().toSync().empty() || !bar().notesToSync().empty()) {
            if (!bar().toSync().empty())
                bar().syncTask(bar().toSync().back());
            else
                bar().syncNote(bar().notesToSync().back());
            waitForIdle();
        }
    }
};

// Tasks and pages edited one after another, each asking for its single sync
// while earlier ones run or hand waiting ones on from their workers, with a
// token registration (silent) asked for now and then beside them: every
// edit reaches the service once, nothing stays marked, and the client is
// left loud.
TEST_F(OverlappingSyncsTest, SingleSyncsOfTasksAndPagesOverlappingEndWithEverythingSentOnce) {
    std::vector<std::shared_ptr<Task>> tasks;
    std::vector<std::shared_ptr<Notebook>> pages;
    for (int i = 0; i < 4; ++i) {
        tasks.push_back(localTask("Task " + std::to_string(i)));
        pages.push_back(localPage("Page " + std::to_string(i), "Text"));
    }
    bar().setToken(std::string("\x01\x02\x03\x04", 4));
    std::mt19937 rng(3);
    constexpr int kRounds = 160;
    for (int i = 0; i < kRounds; ++i) {
        const std::size_t which = rng() % 4;
        if (rng() % 2 == 0) {
            tasks[which]->setTitle("Task " + std::to_string(which) + " edit " + std::to_string(i));
            tasks[which]->save(nullptr);
            bar().syncTask(static_cast<std::int32_t>(tasks[which]->rowid()));
        } else {
            pages[which]->setName("Page " + std::to_string(which) + " edit " + std::to_string(i));
            pages[which]->save(nullptr);
            bar().syncNote(static_cast<std::int32_t>(pages[which]->rowid()));
        }
        if (i % 16 == 5) bar().synchronizeToken();
        if (rng() % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        runUntilIdle();
        if (i % 20 == 0) tick(1);
    }
    waitForAllSyncs();
    // The last state of each, in case its last request met a run of its own still going.
    for (const auto& t : tasks) bar().syncTask(static_cast<std::int32_t>(t->rowid()));
    waitForAllSyncs();
    for (const auto& p : pages) bar().syncNote(static_cast<std::int32_t>(p->rowid()));
    waitForAllSyncs();

    EXPECT_EQ(serviceTable("tasks").records.size(), tasks.size()) << "each task added once";
    EXPECT_EQ(serviceTable("notes").records.size(), pages.size()) << "each page added once";
    for (const auto& t : tasks) {
        EXPECT_FALSE(t->dirty()) << t->name().value_or("");
        ASSERT_GT(t->pzid(), 0u);
        EXPECT_EQ(serviceField("tasks", t->pzid(), "title"), t->name().value_or(""));
    }
    for (const auto& p : pages) {
        EXPECT_FALSE(p->dirty()) << p->name().value_or("");
        ASSERT_GT(p->pzid(), 0u);
        EXPECT_EQ(serviceField("notes", p->pzid(), "title"), p->name().value_or(""));
    }
    EXPECT_FALSE(network().silentMode());
}

}  // namespace

// A quick add's sync on edit replaced by a full sync (the launch's, a tapped
// Sync) while its add is at the service: the full sync cancels it, and the
// add's answer, read past the cancel, is a failure. That failure is said
// once the full sync has ended, as every failing sync is said ("Sync
// Failed" with its reason), when the change is still not on the service (an
// add the service may yet make is held back); not when the full sync sent
// it after all, and not twice when the full sync failed too and said so
// itself. The held add goes with the first sync after its five minutes, once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "platform/AlertView.hpp"
#include "tests/sync/CoordinatorFixture.hpp"
#include "ui/SaveFailureAlert.hpp"

namespace {

using Fault = LocalTestService::Fault;

class ReplacedSyncFailureTest : public CoordinatorTest {
protected:
    void SetUp() override {
        CoordinatorTest::SetUp();
        PZPrefs::setSyncOnEditType(false);   // sync on edit, as after every login
    }

    // Answers every alert up, and lets the sync bar's error run out.
    void answerAlertsAndLetTheErrorGo() {
        runUntilIdle();
        for (const auto& alert : platform::AlertView::visibleAlerts()) alert->pressButtonAtIndex(0);
        advance(6);
        ASSERT_FALSE(bar().showingError());
    }

    // The record's sync asked for; once its add (`method`) is at the service,
    // unanswered, a full sync is asked for, which cancels it; then the
    // service answers the add (with the fault injected for it).
    void replaceTheSyncDuringItsAdd(const std::string& method, const std::function<void()>& askForTheSync) {
        std::atomic<bool> answer{false};
        service().beforeNextCall(method, [&answer] {
            while (!answer.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        const int adds = service().callCount(method);
        askForTheSync();
        waitForCall(method, adds + 1);
        ASSERT_TRUE(bar().synchronizeEverything());
        ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return network().cancelSyncFlag(); }));
        answer.store(true);
        waitForIdle();
    }

    // How many records of the kind the service holds with this title.
    int onService(const std::string& kind, const std::string& title) {
        return static_cast<int>(serviceIDs(kind, title).size());
    }
    // The device's records of the kind with this title: their count and the server id of the last (read afresh).
    static std::pair<int, std::uint32_t> onDevice(const std::string& kind, const std::string& title) {
        auto last = [](const auto& found) {
            return std::make_pair(static_cast<int>(found.size()), found.empty() ? 0u : found.back()->pzid());
        };
        return kind == "tasks" ? last(deviceRecords<Task>(title)) : last(deviceRecords<Notebook>(title));
    }
};

struct Case {
    const char* name;
    const char* method;   // the add
    const char* kind;     // the service's kind
    Fault fault;          // the add's answer
    // The full sync that takes the add's place fails too: its own alert (this reason).
    const char* fullSyncFails;
    // What is said at the full sync's end ("" for nothing).
    std::string said;
    bool sentByTheFullSync;   // the service made the record; the full sync finds it
};

TEST_F(ReplacedSyncFailureTest, AnAddsFailureReadAfterTheCancelIsSaidUnlessTheFullSyncSentIt) {
    const std::string serviceError =
        std::string(SaveFailureAlert::kServiceErrorText) + "\nThe server answered with HTTP status 500";
    const Case cases[] = {
        // The service made nothing: the add is held (it might yet be made), the edit's failure is said.
        {"task, HTTP 500", "addTask", "tasks", Fault::ServerErrorEmpty, nullptr, serviceError, false},
        {"page, HTTP 500", "addNotebook", "notes", Fault::ServerErrorEmpty, nullptr, serviceError, false},
        // The service made it and cut its answer: the full sync finds it, nothing to say.
        {"task, cut reply", "addTask", "tasks", Fault::TruncatedXML, nullptr, "", true},
        {"page, cut reply", "addNotebook", "notes", Fault::TruncatedXML, nullptr, "", true},
        // The full sync fails as well and says so: one alert, its own.
        {"task, HTTP 500, full sync unreadable", "addTask", "tasks", Fault::ServerErrorEmpty, "getAccountInfo",
         SaveFailureAlert::kUnreadableReplyText, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string title = std::string("Quick ") + std::to_string(++round);
        tick(1);
        service().injectFault(c.method, c.fault);
        if (c.fullSyncFails) service().injectFault(c.fullSyncFails, Fault::MalformedBytes, 2);
        replaceTheSyncDuringItsAdd(c.method, [&] {
            if (std::string(c.kind) == "tasks")
                bar().syncTask(static_cast<std::int32_t>(localTask(title)->rowid()));
            else
                bar().syncNote(static_cast<std::int32_t>(localPage(title, "Text")->rowid()));
        });
        service().clearInjections();
        EXPECT_TRUE(logged(std::string(c.kind) == "tasks" ? "Small Sync canceled." : "Small Note Sync canceled."));
        const std::vector<std::string> shown = alertsShown();
        if (c.said.empty()) {
            EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
        } else {
            ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
            EXPECT_EQ(shown[0].rfind("Sync Failed|" + c.said, 0), 0u) << shown[0];
        }
        if (c.sentByTheFullSync) {
            const auto [rows, serverID] = onDevice(c.kind, title);
            EXPECT_EQ(rows, 1);
            EXPECT_GT(serverID, 0u);
            EXPECT_EQ(onService(c.kind, title), 1);
            continue;
        }
        EXPECT_EQ(onDevice(c.kind, title), std::make_pair(1, 0u)) << "held back";
        EXPECT_EQ(onService(c.kind, title), 0);
        answerAlertsAndLetTheErrorGo();

        // Five minutes on, the next sync sends it, once, and says nothing.
        tick(static_cast<double>(Network::kLeftAddWindow) + 1);
        ASSERT_TRUE(bar().synchronizeEverything());
        waitForIdle();
        EXPECT_TRUE(alertsShown().empty()) << ::testing::PrintToString(alertsShown());
        const auto [rows, serverID] = onDevice(c.kind, title);
        EXPECT_EQ(rows, 1);
        EXPECT_GT(serverID, 0u);
        EXPECT_EQ(onService(c.kind, title), 1);
        if (HasFailure()) return;
    }
}

// A failure that comes to light before the full sync asks is said at once,
// by the sync on edit itself; the full sync that follows (after the error's
// 5 s) sends what it can and says nothing more.
TEST_F(ReplacedSyncFailureTest, AFailureKnownBeforeTheFullSyncIsSaidByTheSyncOnEdit) {
    service().injectFault("addTask", Fault::ServerErrorEmpty);
    auto task = localTask("Said at once");
    bar().syncTask(static_cast<std::int32_t>(task->rowid()));
    waitForIdle();
    const std::vector<std::string> shown = alertsShown();
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[0].rfind(std::string("Sync Failed|") + SaveFailureAlert::kServiceErrorText, 0), 0u) << shown[0];
    answerAlertsAndLetTheErrorGo();
    ASSERT_TRUE(bar().synchronizeEverything());
    waitForIdle();
    EXPECT_TRUE(alertsShown().empty()) << ::testing::PrintToString(alertsShown());
}

}  // namespace

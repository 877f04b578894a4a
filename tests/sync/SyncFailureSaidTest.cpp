// Every way a sync can fail is said where a person looks: one "Sync Failed"
// alert with its reason, once for each sync that fails (the full sync, a
// task's sync on edit, a page's), never two for one sync, and again for the
// next sync that fails; a sync after the service recovered says nothing.
// The faults come from the local test service: an HTTP error status, a
// closed port, a call that stalls, a certificate nobody trusts, a cut reply,
// bytes that are no XML, an empty reply, a refused key; and the device
// without a network.

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

#include "platform/AlertView.hpp"
#include "tests/sync/RecordSyncTestEnvironment.hpp"
#include "ui/SaveFailureAlert.hpp"

namespace {

using Fault = LocalTestService::Fault;

enum class Entry { FullSync, TaskSync, PageSync };

const char* nameOf(Entry entry) {
    switch (entry) {
        case Entry::FullSync: return "FullSync";
        case Entry::TaskSync: return "TaskSync";
        case Entry::PageSync: return "PageSync";
    }
    return "";
}

class SyncFailureSaidTest : public RecordSyncTest {
protected:
    void SetUp() override {
        RecordSyncTest::SetUp();
        prepareWholeRuns();
        task_ = localTask("Task", static_cast<std::uint32_t>(serviceAdd("tasks", {{"title", "Task"}})));
        page_ = localPage("Page", "text", static_cast<std::uint32_t>(serviceAdd("notes", {{"title", "Page"}, {"text", "text"}})));
        storeServiceStamps();
    }

    void TearDown() override {
        service().clearInjections();
        service().releaseStalls();
        stranger_.reset();
        RecordSyncTest::TearDown();
    }

    // A change of the record the sync sends (the full sync sends both).
    void changeSomething(int round) {
        const std::string title = "Changed " + std::to_string(round);
        task_->setTitle(title);
        task_->save(nullptr);
        page_->setName(title);
        page_->save(nullptr);
    }

    void runSync(Entry entry) {
        switch (entry) {
            case Entry::FullSync: network().synchronize(); break;
            case Entry::TaskSync: network().smallSync(static_cast<std::int32_t>(task_->rowid())); break;
            case Entry::PageSync: network().smallNoteSync(static_cast<std::int32_t>(page_->rowid())); break;
        }
    }

    // Answers every alert up.
    void answerAlerts() {
        runUntilIdle();
        for (const auto& alert : platform::AlertView::visibleAlerts()) alert->pressButtonAtIndex(0);
        runUntilIdle();
    }

public:
    // Points the client at a service whose certificate nobody trusts.
    void serviceWithAStrangersCertificate() {
        stranger_ = std::make_unique<LocalTestService>(true);
        Network::setServiceAddress(stranger_->address());
    }

protected:
    std::shared_ptr<Task> task_;
    std::shared_ptr<Notebook> page_;
    std::unique_ptr<LocalTestService> stranger_;
};

constexpr int kEveryCall = 1000;

struct FaultCase {
    const char* name;
    std::function<void(SyncFailureSaidTest&, LocalTestService&)> breakIt;
    // The alert's message as it begins (its detail line may follow).
    std::string said;
    bool detailLine;   // a second line with the reason's own words
    bool saidBySmallSyncs = true;
};

class FaultTable : public SyncFailureSaidTest,
                   public ::testing::WithParamInterface<std::tuple<int, Entry>> {
public:
    static const std::vector<FaultCase>& cases() {
        static const std::vector<FaultCase> table = {
            {"HTTP500", [](SyncFailureSaidTest&, LocalTestService& s) { s.injectFault("*", Fault::ServerErrorEmpty, kEveryCall); },
             std::string(SaveFailureAlert::kServiceErrorText) + "\nThe server answered with HTTP status 500", false},
            {"ClosedPort", [](SyncFailureSaidTest&, LocalTestService& s) { s.refuseConnections(true); },
             std::string(SaveFailureAlert::kUnreachableText) + "\n", true},
            {"Stall",
             [](SyncFailureSaidTest&, LocalTestService& s) {
                 Network::sharedNetwork().setRequestTimeouts(kStallLimit, kStallLimit);
                 s.injectFault("*", Fault::Stall, kEveryCall);
             },
             SaveFailureAlert::kNoAnswerText, false},
            {"StrangersCertificate",
             [](SyncFailureSaidTest& t, LocalTestService&) { t.serviceWithAStrangersCertificate(); },
             SaveFailureAlert::kCertificateText, false},
            {"CutReply", [](SyncFailureSaidTest&, LocalTestService& s) { s.injectFault("*", Fault::TruncatedXML, kEveryCall); },
             SaveFailureAlert::kUnreadableReplyText, false},
            {"NotXML", [](SyncFailureSaidTest&, LocalTestService& s) { s.injectFault("*", Fault::MalformedBytes, kEveryCall); },
             SaveFailureAlert::kUnreadableReplyText, false},
            {"EmptyReply", [](SyncFailureSaidTest&, LocalTestService& s) { s.injectReply("*", {200, ""}, kEveryCall); },
             SaveFailureAlert::kUnreadableReplyText, false},
            {"KeyRefused",
             [](SyncFailureSaidTest&, LocalTestService& s) { s.injectFault("*", Fault::KeyDidNotValidate, kEveryCall); },
             "Unable to sign in to Plinkora. Please go into your Synchronization Settings and check your email login and "
             "password. Error ",
             false},
            // Asked for by a tap or the launch, a sync the device cannot make says so;
            // an edit made offline waits quietly for the next sync.
            {"NoNetwork",
             [](SyncFailureSaidTest&, LocalTestService&) { platform::NetworkReachability::simulateFlags(0); },
             SaveFailureAlert::kNoNetworkText, false, false},
        };
        return table;
    }
};

TEST_P(FaultTable, SaysSyncFailedOncePerSyncAndNothingOnceMended) {
    const auto [index, entry] = GetParam();
    const FaultCase& fault = cases()[static_cast<std::size_t>(index)];
    const bool said = entry == Entry::FullSync || fault.saidBySmallSyncs;
    fault.breakIt(*this, service());

    // Two syncs while the fault lasts: each says it once, the alert of the
    // first answered before the second runs.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("failing sync " + std::to_string(round));
        changeSomething(round);
        runSync(entry);
        const std::vector<std::string> shown = alertsShown();
        if (!said) {
            EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
            continue;
        }
        ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
        EXPECT_EQ(shown[0].rfind("Sync Failed|" + fault.said, 0), 0u) << shown[0];
        const std::size_t lines = static_cast<std::size_t>(std::count(shown[0].begin(), shown[0].end(), '\n'));
        // One line, or the reason's own words on a second.
        const bool detail = fault.detailLine || fault.said.find('\n') != std::string::npos;
        EXPECT_EQ(lines, detail ? 1u : 0u) << shown[0];
        if (fault.detailLine) {
            EXPECT_GT(shown[0].size(), std::string("Sync Failed|").size() + fault.said.size()) << shown[0];
        }
        answerAlerts();
    }
    // What the device holds is kept: the change is still to be sent.
    EXPECT_TRUE(task_->dirty() || page_->dirty());

    // Mended: the next sync sends the change and says nothing.
    service().clearInjections();
    service().releaseStalls();
    service().refuseConnections(false);
    Network::setServiceAddress(service().address());
    platform::NetworkReachability::simulateFlags(platform::kReachabilityFlagReachable);
    network().setRequestTimeouts(30, 30);
    tick();
    runSync(entry);
    EXPECT_TRUE(alertsShown().empty()) << ::testing::PrintToString(alertsShown());
    const std::string sent = "Changed 2";
    if (entry != Entry::PageSync) {
        EXPECT_EQ(serviceField("tasks", static_cast<long>(task_->pzid()), "title"), sent);
    }
    if (entry != Entry::TaskSync) {
        EXPECT_EQ(serviceField("notes", static_cast<long>(page_->pzid()), "title"), sent);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFault, FaultTable,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(FaultTable::cases().size())),
                                            ::testing::Values(Entry::FullSync, Entry::TaskSync, Entry::PageSync)),
                         [](const auto& info) {
                             return std::string(FaultTable::cases()[static_cast<std::size_t>(std::get<0>(info.param))].name) +
                                    "_" + nameOf(std::get<1>(info.param));
                         });

// A sync the person cancels while it waits for the service's answer says
// nothing: the person knows.
TEST_F(SyncFailureSaidTest, ASyncThePersonCancelsSaysNothing) {
    service().injectFault("*", Fault::Stall, kEveryCall);
    changeSomething(1);
    std::thread sync([this] { network().synchronize(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (service().calls().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    network().cancelSync();
    sync.join();
    EXPECT_TRUE(alertsShown().empty()) << ::testing::PrintToString(alertsShown());
    EXPECT_TRUE(logged("Full Sync canceled."));
}

}  // namespace

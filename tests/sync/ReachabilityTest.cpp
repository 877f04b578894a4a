// Reachability over the platform's stand-in, switched by the tests.

#include <atomic>

#include "platform/Thread.hpp"
#include "sync/Reachability.hpp"
#include "tests/sync/SyncTestEnvironment.hpp"

namespace {

using namespace platform;

// Checks how Reachability turns the platform's flag bits into a status, texts and notifications,
// and how the network client judges the same bits. The tests set the flags through static calls on
// NetworkReachability, so a setting holds for whichever object reads next and stays until it is
// replaced or reset. Readers are asked directly after a switch; the notifier test has to run the
// main loop before its posts arrive.
class ReachabilityTest : public SyncTest {};

TEST_F(ReachabilityTest, StatusFromFlags) {
    struct Case {
        std::uint32_t flags;
        bool onWWAN;
        Reachability::NetworkStatus status;
    };
    // The reachable bit is needed but not enough. Cellular counts only while it is allowed, and a
    // required connection rules the network out only together with the transient bit: the last two
    // rows differ in that bit alone.
    const Case cases[] = {
        {0, true, Reachability::NotReachable},
        {kReachabilityFlagReachable, true, Reachability::ReachableViaWiFi},
        {kReachabilityFlagReachable | kReachabilityFlagIsWWAN, true, Reachability::ReachableViaWWAN},
        {kReachabilityFlagReachable | kReachabilityFlagIsWWAN, false, Reachability::NotReachable},
        {kReachabilityFlagReachable | kReachabilityFlagTransientConnection | kReachabilityFlagConnectionRequired, true,
         Reachability::NotReachable},
        {kReachabilityFlagReachable | kReachabilityFlagConnectionRequired, true, Reachability::ReachableViaWiFi},
    };
    auto r = Reachability::reachabilityWithHostname("api.example.com");
    ASSERT_TRUE(r);
    for (const Case& c : cases) {
        NetworkReachability::simulateFlags(c.flags);
        r->setReachableOnWWAN(c.onWWAN);
        // One object serves all the rows, since the status is worked out from the current flags
        // and setting at each call.
        EXPECT_EQ(r->currentReachabilityStatus(), c.status) << c.flags << " " << c.onWWAN;
    }
}

TEST_F(ReachabilityTest, ReadersAndTexts) {
    auto r = Reachability::reachabilityForInternetConnection();
    ASSERT_TRUE(r);
    NetworkReachability::simulateFlags(kReachabilityFlagReachable | kReachabilityFlagIsWWAN);
    EXPECT_EQ(r->currentReachabilityFlags(), "WR -------");
    r->setReachableOnWWAN(false);
    // The flags still say reachable over cellular; turning cellular off is enough to change the
    // text.
    EXPECT_EQ(r->currentReachabilityString(), "No Connection");
    r->setReachableOnWWAN(true);
    EXPECT_EQ(r->currentReachabilityString(), "Cellular");
    EXPECT_TRUE(r->isReachableViaWWAN());
    EXPECT_FALSE(r->isReachableViaWiFi());

    NetworkReachability::simulateFlags(kReachabilityFlagReachable | kReachabilityFlagConnectionRequired |
                                       kReachabilityFlagConnectionOnTraffic | kReachabilityFlagInterventionRequired);
    // Each flag has a fixed place and an unset one shows a dash, so the text keeps its length. The
    // three connection bits set here appear as `c`, `i` and `C`.
    EXPECT_EQ(r->currentReachabilityFlags(), "-R c-iC---");
    EXPECT_EQ(r->currentReachabilityString(), "WiFi");
    EXPECT_TRUE(r->isConnectionRequired());
    EXPECT_TRUE(r->isConnectionOnDemand());
    EXPECT_TRUE(r->isInterventionRequired());

    NetworkReachability::simulateReadFailure(true);
    // A failed read counts as no flags at all, not as the last ones known, which had the reachable
    // and connection-required bits set.
    EXPECT_EQ(r->reachabilityFlags(), 0u);
    EXPECT_FALSE(r->isReachable());
    EXPECT_FALSE(r->isConnectionRequired());
    NetworkReachability::simulateReadFailure(false);

    // `rfind` with position 0 tests for a prefix; the address that follows differs from run to
    // run.
    EXPECT_EQ(r->description().rfind("<Reachability: 0x", 0), 0u);
    EXPECT_FALSE(Reachability::reachabilityWithHostname(""));
}

TEST_F(ReachabilityTest, NotifierRunsTheBlocksOnItsQueueAndPostsOnTheMainThread) {
    auto r = Reachability::reachabilityWithHostname("api.example.com");
    // The blocks run on the notifier's queue while the test reads from its own thread, hence the
    // atomics. `posted` can be a plain int because it is touched on the main thread only.
    std::atomic<int> reachable{0}, unreachable{0};
    std::atomic<bool> onQueue{true};
    r->setReachableBlock([&](Reachability&) {
        // Once false, `onQueue` stays false, so a single call on a wrong thread is enough to fail
        // the check.
        onQueue = onQueue && WorkerThread::currentName() == Reachability::kQueueLabel;
        ++reachable;
    });
    r->setUnreachableBlock([&](Reachability&) {
        onQueue = onQueue && WorkerThread::currentName() == Reachability::kQueueLabel;
        ++unreachable;
    });
    int posted = 0;
    NotificationCenter::defaultCenter().addObserver(kReachabilityChangedNotification, r.get(),
                                                   [&](const Notification&) {
                                                       EXPECT_TRUE(RunLoop::isMainThread());
                                                       ++posted;
                                                   });
    ASSERT_TRUE(r->startNotifier());
    EXPECT_EQ(r->reachabilityObject(), r);
    NetworkReachability::simulateFlags(0);
    NetworkReachability::simulateFlags(kReachabilityFlagReachable);
    // The posts are delivered as the main loop runs, so it is run until both have come, for 5
    // seconds at most.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return posted == 2; }, 5.0));
    EXPECT_EQ(unreachable.load(), 1);
    EXPECT_EQ(reachable.load(), 1);
    EXPECT_TRUE(onQueue.load());

    r->stopNotifier();
    EXPECT_FALSE(r->reachabilityObject());
    NetworkReachability::simulateFlags(0);
    // Running the loop until idle gives a late call the chance to show itself before the count is
    // compared.
    runUntilIdle();
    EXPECT_EQ(unreachable.load(), 1);
}

TEST_F(ReachabilityTest, TheClientTestsTheServiceHost) {
    EXPECT_EQ(Network::apiHost(), "127.0.0.1");
    // A flag other than the reachable bit is set, so the answer can't come from merely finding the
    // flags non-zero.
    NetworkReachability::simulateFlags(kReachabilityFlagIsDirect);
    EXPECT_FALSE(network().isInternetAvailable());
    EXPECT_FALSE(network().internetON());
    // `currentReachabilityStatus` gives NotReachable for this same combination; the client's own
    // test is looser.
    NetworkReachability::simulateFlags(kReachabilityFlagReachable | kReachabilityFlagTransientConnection |
                                       kReachabilityFlagConnectionRequired);
    EXPECT_TRUE(network().isInternetAvailable());   // the reachable bit alone decides
    NetworkReachability::resetSimulation();
    EXPECT_TRUE(network().isInternetAvailable());   // 127.0.0.1 over the loopback interface
}

}  // namespace

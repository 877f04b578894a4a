/*
 * Checks which observers a post reaches, in what order and on which thread, and what happens when
 * observers are added or removed meanwhile. A plain post calls the matching observers on the
 * posting thread. Posts made for the main thread from a worker, and posts left for idle time, are
 * delivered once the test runs the loop, so several tests look at the result both before and after
 * running it. The callbacks write into locals of the test by reference, which is why workers are
 * joined before those locals go away.
 */
#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "tests/platform/LoopFixture.hpp"

using platform::Dictionary;
using platform::Notification;
using platform::NotificationQueue;
using platform::ObserverToken;
using platform::RunLoop;
using platform::Value;
using platform::WorkerThread;

using NotificationCenterTest = LoopFixture;

namespace {
int senderA = 0, senderB = 0;   // two senders, told apart by address
}

// An observer is called when both of its filters match: an empty name accepts any name and a null
// sender accepts any sender. The expected lists also fix the order of calls as the order of
// registration.
TEST_F(NotificationCenterTest, ObserversMatchByNameAndSender) {
    std::vector<std::string> got;
    auto record = [&](std::string who) {
        return [&got, who](const Notification& n) { got.push_back(who + ":" + n.name); };
    };
    center().addObserver("Saved", nullptr, record("saved-any"));
    center().addObserver("Saved", &senderA, record("saved-A"));
    center().addObserver("", nullptr, record("all"));
    center().addObserver("", &senderB, record("all-B"));

    // For example, "Saved" posted with a null sender reaches saved-any and all; saved-A and all-B
    // each ask for a particular sender and stay silent.
    struct Case {
        std::string name;
        const void* sender;
        std::vector<std::string> expected;
    } cases[] = {
        {"Saved", &senderA, {"saved-any:Saved", "saved-A:Saved", "all:Saved"}},
        {"Saved", &senderB, {"saved-any:Saved", "all:Saved", "all-B:Saved"}},
        {"Saved", nullptr, {"saved-any:Saved", "all:Saved"}},
        {"Other", &senderB, {"all:Other", "all-B:Other"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        got.clear();
        center().post(c.name, c.sender);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(NotificationCenterTest, RemovalByTokenOwnerNameAndSender) {
    int ownerX = 0, ownerY = 0;
    std::vector<std::string> got;
    auto record = [&](std::string who) { return [&got, who](const Notification&) { got.push_back(who); }; };
    ObserverToken t1 = center().addObserver("A", nullptr, record("t1"));
    // The last argument ties a registration to an owner, so that it can be removed later without
    // its token. ownerX holds three of them.
    center().addObserver("A", nullptr, record("xA"), &ownerX);
    center().addObserver("A", &senderA, record("xA-senderA"), &ownerX);
    center().addObserver("B", nullptr, record("xB"), &ownerX);
    center().addObserver("A", nullptr, record("yA"), &ownerY);

    // Posts A first and B second, so xB comes last although it was registered before yA. The
    // result is returned as a copy, since the next call clears the list.
    auto postAll = [&] {
        got.clear();
        center().post("A", &senderA);
        center().post("B");
        return got;
    };
    EXPECT_EQ(postAll(), (std::vector<std::string>{"t1", "xA", "xA-senderA", "yA", "xB"}));
    center().removeObserver(t1);
    // The narrowest removal: owner, name and sender must all match. xA has the same owner and name
    // but was registered for any sender, so it stays.
    center().removeObserver(&ownerX, "A", &senderA);
    EXPECT_EQ(postAll(), (std::vector<std::string>{"xA", "yA", "xB"}));
    // Without a sender the removal covers the owner's registrations for A; xB listens to another
    // name and stays.
    center().removeObserver(&ownerX, "A");
    EXPECT_EQ(postAll(), (std::vector<std::string>{"yA", "xB"}));
    center().removeObserver(&ownerY);
    center().removeObserver(nullptr);   // no owner: removes nothing
    EXPECT_EQ(postAll(), (std::vector<std::string>{"xB"}));
    center().removeObserver(&ownerX);
    EXPECT_TRUE(postAll().empty());
}

TEST_F(NotificationCenterTest, ObserversMayRemoveAddAndPostDuringAPost) {
    std::vector<std::string> got;
    ObserverToken self = 0, later = 0;
    // Holds a heap object, so that releasing the callback too early shows under ASan.
    auto guard = std::make_shared<std::string>("self");
    // self is captured by reference because its token is known only after addObserver returns.
    // guard is captured by value, so the callback itself keeps the string alive.
    self = center().addObserver("N", nullptr, [&, guard](const Notification&) {
        center().removeObserver(self);           // removes itself while running
        // later was already registered when the post began, so this checks that the center looks
        // again before each call instead of trusting the list it started with.
        center().removeObserver(later);          // and one not yet called in this post
        // An observer added during a post is not called by that post; it first hears the second
        // one below.
        center().addObserver("N", nullptr, [&](const Notification&) { got.push_back("added"); });
        got.push_back(*guard);
        center().post("Nested");                 // posting again from an observer
    });
    // Gives up the test's own share, so the string lives on through the callback. The callback
    // still reads it after removing itself, which works only if the center keeps a running
    // callback alive.
    guard.reset();
    later = center().addObserver("N", nullptr, [&](const Notification&) { got.push_back("later"); });
    center().addObserver("Nested", nullptr, [&](const Notification&) { got.push_back("nested"); });

    // The nested post is delivered before the outer one returns, giving self and then nested. By
    // the second post self and later are gone, so only added answers.
    center().post("N");
    EXPECT_EQ(got, (std::vector<std::string>{"self", "nested"}));
    got.clear();
    center().post("N");
    EXPECT_EQ(got, (std::vector<std::string>{"added"}));
}

TEST_F(NotificationCenterTest, PostFromAWorkerArrivesOnTheMainThreadOnlyWhenTheLoopRuns) {
    std::vector<std::string> got;
    bool allOnMain = true;
    center().addObserver("", nullptr, [&](const Notification& n) {
        allOnMain = allOnMain && RunLoop::isMainThread();
        // Packs name, user info and sender into one string: "First" with n = 1 and a sender gives
        // "First/1/A".
        got.push_back(n.name + "/" + n.userInfo.at("n").stringValue() + (n.object ? "/A" : "/-"));
    });
    auto worker = WorkerThread::start("com.plinkora.test.poster", [] {
        center().postOnMainThread("First", &senderA, Dictionary{{"n", Value(1)}});
        // The false asks not to wait for delivery. Waiting would block for good here, because the
        // main thread is in join and not running its loop.
        center().postOnMainThread(Notification{"Second", nullptr, Dictionary{{"n", Value(2)}}}, false);
    });
    worker->join();
    EXPECT_TRUE(got.empty());

    // Both posts arrive in the order the worker made them.
    loop().runUntilIdle();
    EXPECT_EQ(got, (std::vector<std::string>{"First/1/A", "Second/2/-"}));
    EXPECT_TRUE(allOnMain);
}

TEST_F(NotificationCenterTest, PostOnMainThreadIsSynchronousOnMainAndWhenWaiting) {
    std::atomic<int> delivered{0};
    center().addObserver("Done", nullptr, [&](const Notification& n) {
        EXPECT_TRUE(RunLoop::isMainThread());
        EXPECT_TRUE(n.userInfo.empty());
        ++delivered;
    });
    // On the main thread the post is delivered before the call returns, even when told not to
    // wait, so no loop run is needed.
    center().postOnMainThread("Done");
    EXPECT_EQ(delivered, 1);
    center().postOnMainThread(Notification{"Done", nullptr, {}}, false);
    EXPECT_EQ(delivered, 2);

    // -1 means the worker has not yet come back from its waiting post.
    std::atomic<int> seenByWorker{-1};
    auto worker = WorkerThread::start("poster.wait", [&] {
        center().postOnMainThread(Notification{"Done", nullptr, {}}, true);
        seenByWorker = delivered.load();
    });
    // The loop has to run before the join: the worker waits for the main thread to deliver, so
    // joining first would leave each waiting for the other.
    ASSERT_TRUE(loop().runUntil([&] { return seenByWorker.load() >= 0; }));
    worker->join();
    // Two posts from the main thread plus the worker's own make 3. Reading 3 right after the call
    // shows that it returned only after delivery.
    EXPECT_EQ(seenByWorker, 3);
}

TEST_F(NotificationCenterTest, IdlePostsOfOneNameArriveOnce) {
    std::vector<std::string> got;
    center().addObserver("", nullptr, [&](const Notification& n) {
        got.push_back(n.name + (n.userInfo.empty() ? "" : "/" + n.userInfo.at("v").stringValue()));
    });
    auto& queue = NotificationQueue::defaultQueue();
    // Of two queued posts with one name the first is kept, so "second" never shows. Passing false,
    // as for Raw, turns the merging off and both arrive.
    queue.enqueueWhenIdle(Notification{"Counts", nullptr, Dictionary{{"v", Value("first")}}});
    queue.enqueueWhenIdle(Notification{"Counts", nullptr, Dictionary{{"v", Value("second")}}});
    queue.enqueueWhenIdle(Notification{"Badge", nullptr, {}});
    queue.enqueueWhenIdle(Notification{"Raw", nullptr, {}}, false);
    queue.enqueueWhenIdle(Notification{"Raw", nullptr, {}}, false);
    // Queued last but run first, because idle posts wait until the loop has no other work.
    loop().post([&] { got.push_back("work"); });
    EXPECT_TRUE(got.empty());

    loop().runUntilIdle();
    EXPECT_EQ(got, (std::vector<std::string>{"work", "Counts/first", "Badge", "Raw", "Raw"}));

    // Once posted, the name may be queued again.
    got.clear();
    queue.enqueueWhenIdle(Notification{"Counts", nullptr, {}});
    loop().runUntilIdle();
    EXPECT_EQ(got, (std::vector<std::string>{"Counts"}));
}

TEST_F(NotificationCenterTest, IdleQueueRecoversWhenTheLoopDropsItsFlush) {
    int got = 0;
    center().addObserver("Counts", nullptr, [&](const Notification&) { ++got; });
    auto& queue = NotificationQueue::defaultQueue();
    queue.enqueueWhenIdle(Notification{"Counts", nullptr, {}});
    // Throws away the flush that the first enqueue had scheduled. If the queue still believed one
    // was pending, the second enqueue would schedule nothing and the count would stay 0.
    loop().reset();
    queue.enqueueWhenIdle(Notification{"Counts", nullptr, {}});
    loop().runUntilIdle();
    EXPECT_EQ(got, 1);
}

TEST_F(NotificationCenterTest, ObserversAndPostsFromManyThreads) {
    std::atomic<int> delivered{0};
    // Runs on the workers as well as on the main thread, so the counter must be atomic.
    center().addObserver("Tick", nullptr, [&](const Notification&) { ++delivered; });
    static constexpr int kWorkers = 4, kRounds = 200;
    std::vector<std::shared_ptr<WorkerThread>> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.push_back(WorkerThread::start("notify.stress." + std::to_string(w), [] {
            int mine = 0;
            for (int i = 0; i < kRounds; ++i) {
                // The address of mine serves as a sender unique to each worker. Its observer
                // therefore hears only that worker's posts, and a plain int is enough.
                auto t = center().addObserver("Tick", &mine, [&mine](const Notification&) { ++mine; });
                center().post("Tick", &mine);
                center().removeObserver(t);
                center().postOnMainThread("Tick");
            }
            EXPECT_EQ(mine, kRounds);
        }));
    }
    for (auto& w : workers) w->join();
    loop().runUntilIdle();
    // Each round reaches the shared observer twice, once directly and once through the loop: 2 * 4
    // * 200 = 1600.
    EXPECT_EQ(delivered, 2 * kWorkers * kRounds);
}

// Once removeObserver returns, the callback is not running anywhere, so what it
// uses may be destroyed.
TEST_F(NotificationCenterTest, RemovalWaitsForACallRunningOnAnotherThread) {
    std::atomic<bool> entered{false}, release{false}, finished{false};
    auto token = center().addObserver("Slow", nullptr, [&](const Notification&) {
        entered = true;
        while (!release) std::this_thread::yield();
        // Keeps the callback busy after its release, so a removal that did not wait would return
        // while finished is still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        finished = true;
    });
    auto worker = WorkerThread::start("notify.slow", [] { center().post("Slow"); });
    while (!entered) std::this_thread::yield();
    // Must come before the removal, which blocks this thread until the callback ends; the callback
    // spins until release is set.
    release = true;
    center().removeObserver(token);
    EXPECT_TRUE(finished);
    worker->join();
}

// Local notifications: delivery when the fire date is reached on the shared
// clock (or at once without one), to the application's receiver; the list
// kept in its file across runs, what came due between two runs shown at the
// second (and kept until shown), copies of the application on one data
// folder (processes of their own) sharing the file, and a file that cannot
// be read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "platform/AtomicFile.hpp"
#include "platform/Console.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/OutsideEvents.hpp"
#include "platform/Paths.hpp"
#include "tests/platform/LoopFixture.hpp"
#include "tests/support/StoppedCopy.hpp"

namespace {

using platform::LocalNotification;
using platform::LocalNotifications;

class LocalNotificationsTest : public LoopFixture {
protected:
    LocalNotification at(double fireDate, const char* name) {
        LocalNotification n;
        n.fireDate = fireDate;
        n.userInfo = {{"name", platform::Value(name)}};
        return n;
    }
    // An alarm with the text it shows and, when given, its sound.
    LocalNotification alarm(double fireDate, const char* name, const char* body, const char* sound = nullptr) {
        LocalNotification n = at(fireDate, name);
        n.alertBody = body;
        if (sound) n.soundName = sound;
        return n;
    }
    std::vector<std::string> names(const std::vector<LocalNotification>& list) {
        std::vector<std::string> out;
        for (const auto& n : list) out.push_back(n.userInfo.at("name").stringValue());
        return out;
    }
    static std::string file() { return LocalNotifications::defaultFilePath(); }
    static std::string bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The process ends and another starts: the device keeps only the file.
    void nextRun(double secondsLater) {
        LocalNotifications::shared().reset();
        platform::RunLoop::main().reset();
        platform::OutsideEvents::reset();
        clock().set(clock().now() + secondsLater);
    }
    std::vector<std::string> sortedNames(const std::vector<LocalNotification>& list) {
        std::vector<std::string> out = names(list);
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Another copy of the application on the same data folder: a process of its
// own, forked from the test (the same clock and folders), that launches (its
// list kept in the file) and then runs its steps, each when told to.
class Copy {
public:
    explicit Copy(std::vector<std::function<void()>> steps = {}) {
        if (::pipe(go_) != 0 || ::pipe(done_) != 0) ADD_FAILURE() << "no pipe";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(go_[1]);
            ::close(done_[0]);
            LocalNotifications::shared().reset();
            LocalNotifications::shared().keepInFile(LocalNotifications::defaultFilePath());
            send(done_[1], kDone);
            for (auto& step : steps) {
                if (receive(go_[0]) != kStep) ::_exit(2);
                step();
                send(done_[1], kDone);
            }
            receive(go_[0]);   // runs until told to quit
            ::_exit(0);
        }
        ::close(go_[0]);
        ::close(done_[1]);
        EXPECT_EQ(receive(done_[0]), kDone) << "the copy did not launch";
    }
    ~Copy() {
        if (pid_ > 0) finish();
    }
    // Tells it to run its next step, without waiting.
    void start() { send(go_[1], kStep); }
    // Waits until the step it was told to run is done.
    void waitForStep() { EXPECT_EQ(receive(done_[0]), kDone) << "the copy ended before its step was done"; }
    void step() {
        start();
        waitForStep();
    }
    // It quits (after its last step). (Told so: copies forked later hold
    // this one's pipe too, so it would never see it closed.)
    void finish() {
        send(go_[1], kQuit);
        EXPECT_EQ(reap(), 0);
    }
    // It is killed where it stands.
    void kill() {
        ::kill(pid_, SIGKILL);
        reap();
    }

private:
    static constexpr int kStep = 1, kDone = 2, kQuit = 3;
    static void send(int fd, int what) {
        const char byte = static_cast<char>(what);
        while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
        }
    }
    // The byte read; -1 when the other end is closed.
    static int receive(int fd) {
        char byte = 0;
        ssize_t got;
        while ((got = ::read(fd, &byte, 1)) < 0 && errno == EINTR) {
        }
        return got == 1 ? byte : -1;
    }
    int reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        ::close(go_[1]);
        ::close(done_[0]);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int go_[2] = {-1, -1}, done_[2] = {-1, -1};
    pid_t pid_ = -1;
};

TEST_F(LocalNotificationsTest, DueNotificationsGoToTheReceiverInOrder) {
    auto& center = LocalNotifications::shared();
    std::vector<LocalNotification> received;
    center.setReceiver([&](const LocalNotification& n) { received.push_back(n); });
    const double now = clock().now();
    center.scheduleLocalNotification(at(now + 10, "later"));
    center.scheduleLocalNotification(at(0, "at once"));
    center.scheduleLocalNotification(at(now - 5, "overdue"));
    EXPECT_TRUE(received.empty());   // delivered by the main loop, not while scheduling

    runUntilIdle();
    EXPECT_EQ(names(received), (std::vector<std::string>{"at once", "overdue"}));
    EXPECT_EQ(names(center.scheduledLocalNotifications()), (std::vector<std::string>{"later"}));

    advance(9);
    EXPECT_EQ(received.size(), 2u);
    advance(1);
    EXPECT_EQ(names(received), (std::vector<std::string>{"at once", "overdue", "later"}));
    EXPECT_TRUE(center.scheduledLocalNotifications().empty());
    EXPECT_EQ(center.delivered().size(), 3u);
}

TEST_F(LocalNotificationsTest, ACancelledNotificationIsNeverDelivered) {
    auto& center = LocalNotifications::shared();
    int received = 0;
    center.setReceiver([&](const LocalNotification&) { ++received; });
    auto n = at(clock().now() + 10, "cancelled");
    center.scheduleLocalNotification(n);
    center.cancelLocalNotification(n);
    clock().set(clock().now() + 20);   // the clock set by hand: delivery on request
    center.deliverDueNotifications();
    advance(20);
    EXPECT_EQ(received, 0);
}

TEST_F(LocalNotificationsTest, TheScheduledListIsKeptInItsFileAcrossRuns) {
    auto& center = LocalNotifications::shared();
    center.keepInFile(file());
    const double now = clock().now();
    LocalNotification alarm = at(now + 600, "alarm");
    alarm.timeZone = "Europe/Amsterdam";
    alarm.alertBody = "Call Ann in 15 minutes.";
    alarm.alertAction = "View Details";
    alarm.soundName = "bell.caf";
    alarm.applicationIconBadgeNumber = 3;
    alarm.userInfo["TaskID"] = platform::Value(42);
    center.scheduleLocalNotification(alarm);
    center.scheduleLocalNotification(at(now + 900.25, "silent"));
    center.scheduleLocalNotification(at(now + 1200, "cancelled"));
    center.cancelLocalNotification(at(now + 1200, "cancelled"));

    nextRun(60);
    std::vector<LocalNotification> received;
    center.setReceiver([&](const LocalNotification& n) { received.push_back(n); });
    center.keepInFile(file());
    const auto kept = center.scheduledLocalNotifications();
    ASSERT_EQ(names(kept), (std::vector<std::string>{"alarm", "silent"}));
    EXPECT_EQ(kept[0].fireDate, now + 600);
    EXPECT_EQ(kept[0].timeZone, "Europe/Amsterdam");
    EXPECT_EQ(kept[0].alertBody, "Call Ann in 15 minutes.");
    EXPECT_EQ(kept[0].alertAction, "View Details");
    EXPECT_EQ(kept[0].soundName, "bell.caf");
    EXPECT_EQ(kept[0].applicationIconBadgeNumber, 3);
    EXPECT_EQ(kept[0].userInfo, alarm.userInfo);
    EXPECT_EQ(kept[1].fireDate, now + 900.25);
    EXPECT_EQ(kept[1].soundName, std::nullopt);
    EXPECT_TRUE(center.delivered().empty());
    EXPECT_TRUE(platform::OutsideEvents::take().empty());

    // Still pending: delivered in this run when its moment comes, and gone from the file.
    advance(540);
    EXPECT_EQ(names(received), (std::vector<std::string>{"alarm"}));
    nextRun(0);
    center.keepInFile(file());
    EXPECT_EQ(names(center.scheduledLocalNotifications()), (std::vector<std::string>{"silent"}));

    // Cancelling them all leaves an empty list for the next run.
    center.cancelAllLocalNotifications();
    nextRun(0);
    center.keepInFile(file());
    EXPECT_TRUE(center.scheduledLocalNotifications().empty());
}

// What came due while no run was there is shown as the device shows it, in
// the order it fired (its alert, then its sound when it has one), counts as
// delivered and leaves the file; the application's receiver does not hear
// of it. What is still ahead stays scheduled.
TEST_F(LocalNotificationsTest, WhatCameDueBetweenTwoRunsIsShownAtTheSecond) {
    auto& center = LocalNotifications::shared();
    center.keepInFile(file());
    const double now = clock().now();
    LocalNotification later = at(now + 100, "later");
    later.alertBody = "Pay rent in 1 hour.";
    LocalNotification first = at(now + 10, "first");
    first.alertBody = "Call Ann in 15 minutes.";
    first.soundName = "bell.caf";
    center.scheduleLocalNotification(later);
    center.scheduleLocalNotification(first);
    center.scheduleLocalNotification(at(now + 1000, "ahead"));

    nextRun(500);
    int received = 0;
    center.setReceiver([&](const LocalNotification&) { ++received; });
    center.keepInFile(file());
    runUntilIdle();   // the launch's first turn of the main loop shows what came due
    EXPECT_EQ(platform::OutsideEvents::take(),
              (std::vector<std::string>{"(notification: Call Ann in 15 minutes.)", "(sound: bell.caf)",
                                        "(notification: Pay rent in 1 hour.)"}));
    EXPECT_EQ(names(center.delivered()), (std::vector<std::string>{"first", "later"}));
    EXPECT_EQ(names(center.scheduledLocalNotifications()), (std::vector<std::string>{"ahead"}));
    runUntilIdle();
    EXPECT_EQ(received, 0);
    platform::OutsideEvents::shown();   // under the first screen

    // Shown once: the next run finds only what is still ahead.
    nextRun(0);
    center.keepInFile(file());
    EXPECT_TRUE(platform::OutsideEvents::take().empty());
    EXPECT_EQ(names(center.scheduledLocalNotifications()), (std::vector<std::string>{"ahead"}));
}

// Threads that schedule and cancel at once (a sync worker saving tasks while
// the main thread does) leave the file holding the list as it ends.
TEST_F(LocalNotificationsTest, ChangesFromSeveralThreadsLeaveTheFileAsTheListEnds) {
    auto& center = LocalNotifications::shared();
    center.keepInFile(file());
    const double now = clock().now();
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string name = std::to_string(t) + "." + std::to_string(i);
                const LocalNotification n = at(now + 60 + i, name.c_str());
                center.scheduleLocalNotification(n);
                if (i % 2) center.cancelLocalNotification(n);
            }
        });
    for (auto& thread : threads) thread.join();
    std::vector<std::string> kept = names(center.scheduledLocalNotifications());
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(kThreads * (kEach + 1) / 2));

    nextRun(0);
    center.keepInFile(file());
    EXPECT_EQ(names(center.scheduledLocalNotifications()), kept);
}

// A file that cannot be read as the list is reported once, kept aside as it
// was found, and the run starts with an empty list, which it keeps in a new file.
TEST_F(LocalNotificationsTest, AFileThatCannotBeReadIsSetAsideAndTheListStartsEmpty) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no property list", "not a list"},
        {"empty", ""},
        {"another kind of list", platform::Value(platform::Array{platform::Value(1)}).toXMLPropertyList()},
        {"a fire date that is a text",
         platform::Value(platform::Dictionary{
                             {"ScheduledLocalNotifications",
                              platform::Value(platform::Array{platform::Value(
                                  platform::Dictionary{{"FireDate", platform::Value("tomorrow")}})})}})
             .toXMLPropertyList()},
    };
    auto& center = LocalNotifications::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(platform::Paths::device());
        std::ofstream(file(), std::ios::binary) << c.bytes;
        nextRun(0);
        platform::Console::startCapture();
        center.keepInFile(file());
        const auto lines = platform::Console::stopCapture();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(file() + ".unreadable"), std::string::npos) << lines[0];
        EXPECT_EQ(bytesOf(file() + ".unreadable"), c.bytes);
        EXPECT_TRUE(center.scheduledLocalNotifications().empty());

        center.scheduleLocalNotification(at(clock().now() + 60, "new"));
        nextRun(0);
        center.keepInFile(file());
        EXPECT_EQ(names(center.scheduledLocalNotifications()), (std::vector<std::string>{"new"}));
    }
}

// An alarm that came due with no run there leaves the file only once its
// lines are shown under the first screen: a launch that ends before (killed
// between reading the file and drawing) leaves it to the next launch, which
// shows it again; once shown, no launch shows it again. Meanwhile it is no
// scheduled notification and the receiver does not hear of it. A file of an
// earlier version (no identifiers) goes the same way.
TEST_F(LocalNotificationsTest, AnAlarmThatCameDueWhileAwayLeavesTheFileOnlyOnceShown) {
    const struct {
        const char* what;
        bool earlierVersion;
    } cases[] = {{"kept by this version", false}, {"kept by an earlier version", true}};
    auto& center = LocalNotifications::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nextRun(0);
        std::filesystem::remove(file());
        const double now = clock().now();
        const LocalNotification bank = alarm(now + 10, "bank", "Call the bank in 15 minutes.", "bell.caf");
        const LocalNotification ahead = at(now + 1000, "ahead");
        if (c.earlierVersion) {
            platform::Array entries;
            for (const LocalNotification* n : {&bank, &ahead}) {
                platform::Dictionary entry{{"FireDate", platform::Value(n->fireDate)},
                                           {"TimeZone", platform::Value("")},
                                           {"AlertBody", platform::Value(n->alertBody)},
                                           {"AlertAction", platform::Value("")},
                                           {"ApplicationIconBadgeNumber", platform::Value(0)},
                                           {"UserInfo", platform::Value(n->userInfo)}};
                if (n->soundName) entry["SoundName"] = platform::Value(*n->soundName);
                entries.emplace_back(std::move(entry));
            }
            ASSERT_TRUE(platform::AtomicFile::write(
                file(), platform::Value(platform::Dictionary{{"ScheduledLocalNotifications", platform::Value(entries)}})
                            .toBinaryPropertyList()));
        } else {
            center.keepInFile(file());
            center.scheduleLocalNotification(bank);
            center.scheduleLocalNotification(ahead);
        }
        const std::vector<std::string> lines{"(notification: Call the bank in 15 minutes.)", "(sound: bell.caf)"};

        nextRun(500);
        int received = 0;
        center.setReceiver([&](const LocalNotification&) { ++received; });
        center.keepInFile(file());
        runUntilIdle();
        EXPECT_EQ(platform::OutsideEvents::take(), lines);
        EXPECT_EQ(names(center.scheduledLocalNotifications()), (std::vector<std::string>{"ahead"}));
        center.deliverDueNotifications();
        EXPECT_EQ(received, 0);

        nextRun(0);   // killed before its first screen: taken, never shown
        center.keepInFile(file());
        runUntilIdle();
        EXPECT_EQ(platform::OutsideEvents::take(), lines);
        platform::OutsideEvents::shown();

        for (int launch = 0; launch < 2; ++launch) {
            nextRun(0);
            center.keepInFile(file());
            EXPECT_TRUE(platform::OutsideEvents::take().empty());
            platform::OutsideEvents::shown();
            EXPECT_EQ(names(center.scheduledLocalNotifications()), (std::vector<std::string>{"ahead"}));
        }
    }
}

// Two copies on one data folder, each launched before the other scheduled
// its alarm: each sees the other's, both are kept, and a launch after their
// moments shows both.
TEST_F(LocalNotificationsTest, TwoCopiesOnOneFolderKeepEachOthersAlarms) {
    auto& center = LocalNotifications::shared();
    center.keepInFile(file());
    const double now = clock().now();
    const LocalNotification bank = alarm(now + 3600, "bank", "Call the bank in 1 hour.");
    const LocalNotification plants = alarm(now + 3660, "plants", "Water the plants in 1 hour.");
    Copy b({[&] { center.scheduleLocalNotification(plants); }});
    center.scheduleLocalNotification(bank);
    b.step();
    b.finish();
    EXPECT_EQ(names(center.scheduledLocalNotifications()), (std::vector<std::string>{"bank", "plants"}));

    nextRun(4000);
    center.keepInFile(file());
    runUntilIdle();
    EXPECT_EQ(platform::OutsideEvents::take(), (std::vector<std::string>{"(notification: Call the bank in 1 hour.)",
                                                                         "(notification: Water the plants in 1 hour.)"}));
}

// A copy's cancel takes out the notification it names and nothing of the
// other copy's, whichever launched or changed the list first; a copy may
// cancel one the other scheduled (the task is the same for both). Equal
// notifications of the two stay two, and one cancel leaves one.
TEST_F(LocalNotificationsTest, ACopysCancelsLeaveTheOtherCopysAlarms) {
    auto& center = LocalNotifications::shared();
    center.keepInFile(file());
    const double now = clock().now();
    Copy b({[&] {
                center.scheduleLocalNotification(at(now + 600, "b.kept"));
                center.scheduleLocalNotification(at(now + 700, "b.cancelled"));
                center.scheduleLocalNotification(at(now + 800, "twice"));
                center.cancelLocalNotification(at(now + 700, "b.cancelled"));
            },
            [&] {
                // As the alarm refresh does: what the list holds, cancelled by its entry.
                for (const auto& n : center.scheduledLocalNotifications())
                    if (n.userInfo.at("name").stringValue() == "a.done") center.cancelLocalNotification(n);
                center.cancelLocalNotification(at(now + 800, "twice"));
            }});
    center.scheduleLocalNotification(at(now + 600, "a.kept"));
    center.scheduleLocalNotification(at(now + 700, "a.cancelled"));
    center.scheduleLocalNotification(at(now + 900, "a.done"));
    center.scheduleLocalNotification(at(now + 800, "twice"));
    b.step();
    center.cancelLocalNotification(at(now + 700, "a.cancelled"));
    b.step();
    b.finish();
    const std::vector<std::string> kept{"a.kept", "b.kept", "twice"};
    EXPECT_EQ(sortedNames(center.scheduledLocalNotifications()), kept);
    nextRun(0);
    center.keepInFile(file());
    EXPECT_EQ(sortedNames(center.scheduledLocalNotifications()), kept);
}

// Copies (processes) and this one's threads changing the list at the same
// moments, each scheduling and cancelling its own: the file ends holding
// exactly what each left.
TEST_F(LocalNotificationsTest, CopiesChangingTheListAtOnceLoseNoChange) {
    auto& center = LocalNotifications::shared();
    center.keepInFile(file());
    const double now = clock().now();
    constexpr int kCopies = 3, kThreads = 2, kEach = 16;
    std::set<std::string> expected;
    auto changes = [&](const std::string& who) {
        for (int i = 0; i < kEach; ++i) {
            const std::string name = who + "." + std::to_string(i);
            center.scheduleLocalNotification(at(now + 3600 + i, name.c_str()));
            if (i % 2) center.cancelLocalNotification(at(now + 3600 + i, name.c_str()));
        }
    };
    auto expect = [&](const std::string& who) {
        for (int i = 0; i < kEach; i += 2) expected.insert(who + "." + std::to_string(i));
    };
    // A copy kept waiting for the lock past kLockWait keeps its changes and
    // makes them from its main loop once the lock is free (tried each
    // second): each runs its loop (a second of the pinned clock at a time)
    // until the file shows what it left, as a running copy would.
    auto madeInFile = [&](const std::string& who) {
        auto made = [&] {
            int mine = 0;
            for (const std::string& name : sortedNames(center.scheduledLocalNotifications())) {
                if (name.rfind(who + ".", 0) != 0) continue;
                if (std::stoi(name.substr(who.size() + 1)) % 2) return false;   // a cancelled one still there
                ++mine;
            }
            return mine == kEach / 2;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!made() && std::chrono::steady_clock::now() < deadline) {
            platform::RunLoop::main().runFor(1.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    std::vector<std::unique_ptr<Copy>> copies;
    for (int c = 0; c < kCopies; ++c) {
        const std::string who = "copy" + std::to_string(c);
        copies.push_back(std::make_unique<Copy>(std::vector<std::function<void()>>{[&changes, &madeInFile, who] {
            changes(who);
            madeInFile(who);
        }}));
        expect(who);
    }
    for (auto& copy : copies) copy->start();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        const std::string who = "thread" + std::to_string(t);
        threads.emplace_back([&changes, who] { changes(who); });
        expect(who);
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) madeInFile("thread" + std::to_string(t));
    for (auto& copy : copies) {
        copy->waitForStep();
        copy->finish();
    }
    nextRun(0);
    center.keepInFile(file());
    const std::vector<std::string> kept = sortedNames(center.scheduledLocalNotifications());
    EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()), expected);
    EXPECT_EQ(kept.size(), expected.size());
}

// An alarm that came due while a copy ran without delivering it yet (its
// clock set by hand) and that another copy's launch shows as fired with no
// run there is not delivered by the running copy too; once that launch has
// been killed without showing it, the running copy delivers it, once.
TEST_F(LocalNotificationsTest, AnAlarmAnotherLaunchIsShowingIsDeliveredOnlyOnceThatLaunchIsGone) {
    auto& center = LocalNotifications::shared();
    std::vector<LocalNotification> received;
    center.setReceiver([&](const LocalNotification& n) { received.push_back(n); });
    center.keepInFile(file());
    const double now = clock().now();
    center.scheduleLocalNotification(at(now + 10, "bank"));
    clock().set(now + 500);
    Copy b;   // launched: shows "bank" under its first screen, not drawn yet
    center.deliverDueNotifications();
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(center.scheduledLocalNotifications().empty());

    b.kill();
    center.deliverDueNotifications();
    center.deliverDueNotifications();
    EXPECT_EQ(names(received), (std::vector<std::string>{"bank"}));
}

// Every scheduled notification gets an identifier of its own. A cancel with
// one takes out that notification, not an equal one beside it, and nothing
// once it has gone; a cancel without one takes the first equal one.
TEST_F(LocalNotificationsTest, ACancelTakesOutTheNotificationItNames) {
    auto& center = LocalNotifications::shared();
    for (const bool inFile : {false, true}) {
        SCOPED_TRACE(inFile ? "kept in the file" : "kept in memory");
        nextRun(0);
        if (inFile) center.keepInFile(file());
        const LocalNotification same = at(clock().now() + 60, "same");
        for (int i = 0; i < 3; ++i) center.scheduleLocalNotification(same);
        const auto list = center.scheduledLocalNotifications();
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(std::set<std::string>({list[0].identifier, list[1].identifier, list[2].identifier}).size(), 3u);
        EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const auto& n) { return n.identifier.empty(); }));
        auto identifiers = [&] {
            std::vector<std::string> out;
            for (const auto& n : center.scheduledLocalNotifications()) out.push_back(n.identifier);
            return out;
        };
        center.cancelLocalNotification(list[1]);
        EXPECT_EQ(identifiers(), (std::vector<std::string>{list[0].identifier, list[2].identifier}));
        center.cancelLocalNotification(list[1]);
        EXPECT_EQ(identifiers().size(), 2u);
        center.cancelLocalNotification(same);
        EXPECT_EQ(identifiers(), (std::vector<std::string>{list[2].identifier}));
    }
}

// Refreshes of several copies (processes) and threads at once, each
// reading the list and adding what it does not hold in one hold of it (as
// the alarm refresh does): every alarm is added once.
TEST_F(LocalNotificationsTest, ListsReadAndChangedInOneHoldAddEachAlarmOnce) {
    auto& center = LocalNotifications::shared();
    center.keepInFile(file());
    const double now = clock().now();
    constexpr int kAlarms = 20;
    auto refresh = [&center, now] {
        center.updateScheduledLocalNotifications([now](std::vector<LocalNotification>& list) {
            for (int i = 0; i < kAlarms; ++i) {
                const std::string name = "task" + std::to_string(i);
                if (std::none_of(list.begin(), list.end(),
                                 [&](const LocalNotification& n) { return n.userInfo.at("name").stringValue() == name; })) {
                    LocalNotification n;
                    n.fireDate = now + 600 + i;
                    n.userInfo = {{"name", platform::Value(name)}};
                    list.push_back(n);
                }
            }
        });
    };
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        center.cancelAllLocalNotifications();
        std::vector<std::unique_ptr<Copy>> copies;
        for (int c = 0; c < 3; ++c) copies.push_back(std::make_unique<Copy>(std::vector<std::function<void()>>{refresh}));
        for (auto& copy : copies) copy->start();
        std::thread other(refresh);
        refresh();
        other.join();
        for (auto& copy : copies) {
            copy->waitForStep();
            copy->finish();
        }
        std::vector<std::string> expected;
        for (int i = 0; i < kAlarms; ++i) expected.push_back("task" + std::to_string(i));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sortedNames(center.scheduledLocalNotifications()), expected);
    }
}

// An update takes out, changes and adds: what it takes out is cancelled,
// what it changes stays in its place changed, what it adds is scheduled
// with an identifier of its own and delivered at its moment.
TEST_F(LocalNotificationsTest, AnUpdateCancelsChangesAndSchedules) {
    auto& center = LocalNotifications::shared();
    for (const bool inFile : {false, true}) {
        SCOPED_TRACE(inFile ? "kept in the file" : "kept in memory");
        nextRun(0);
        std::vector<LocalNotification> received;
        center.setReceiver([&](const LocalNotification& n) { received.push_back(n); });
        if (inFile) center.keepInFile(file());
        const double now = clock().now();
        for (const char* name : {"kept", "moved", "cancelled"}) center.scheduleLocalNotification(at(now + 100, name));
        const auto before = center.scheduledLocalNotifications();
        center.updateScheduledLocalNotifications([&](std::vector<LocalNotification>& list) {
            ASSERT_EQ(names(list), (std::vector<std::string>{"kept", "moved", "cancelled"}));
            list[1].fireDate = now + 50;
            list.pop_back();
            list.push_back(at(now + 20, "added"));
            list.push_back(list[0]);   // a copy of one it holds is another
        });
        const auto after = center.scheduledLocalNotifications();
        ASSERT_EQ(names(after), (std::vector<std::string>{"kept", "moved", "added", "kept"}));
        EXPECT_EQ(after[0], before[0]);
        EXPECT_EQ(after[1].identifier, before[1].identifier);
        EXPECT_EQ(after[1].fireDate, now + 50);
        EXPECT_FALSE(after[2].identifier.empty());
        EXPECT_NE(after[3].identifier, after[0].identifier);
        advance(20);
        EXPECT_EQ(names(received), (std::vector<std::string>{"added"}));
    }
}

// More alarms came due while the application was closed than lines wait
// for the first screen (40 with their sounds: 80 lines): each is shown at
// the next launch, once, and leaves the list once its own line is shown.
TEST_F(LocalNotificationsTest, FortyAlarmsDueWhileClosedAreEachShownOnceOverThreeLaunches) {
    auto& center = LocalNotifications::shared();
    center.keepInFile(file());
    const double now = clock().now();
    constexpr int kAlarms = 40;
    std::map<std::string, int> shown;
    for (int i = 0; i < kAlarms; ++i) {
        const std::string name = "alarm" + std::to_string(i), body = "Task " + std::to_string(i) + " in 5 minutes.";
        center.scheduleLocalNotification(alarm(now + 60 + i, name.c_str(), body.c_str(), "bell.caf"));
        shown["(notification: " + body + ")"] = 0;
    }
    for (int launch = 0; launch < 3; ++launch) {
        nextRun(launch == 0 ? 3600 : 60);
        center.keepInFile(file());
        runUntilIdle();
        for (const auto& line : platform::OutsideEvents::take())
            if (line.rfind("(notification: ", 0) == 0) ++shown[line];
        platform::OutsideEvents::shown();
    }
    for (const auto& [line, times] : shown) EXPECT_EQ(times, 1) << line;
    EXPECT_EQ(shown.size(), static_cast<std::size_t>(kAlarms));
    EXPECT_TRUE(platform::Value::fromPropertyList(platform::AtomicFile::read(file()).value())
                    .value()["ScheduledLocalNotifications"]
                    .array()
                    .empty());
}

// A fired alarm marked as being shown by a launch that has ended is shown
// though a live process has that launch's id now; one marked by a process
// that runs still (the same id, started at the same moment) is left to it.
TEST_F(LocalNotificationsTest, AMarkOfAnEndedLaunchIsToldApartFromALiveProcessWithItsId) {
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t live = ::fork();
    if (live == 0) {
        const long long ticks = LocalNotifications::self().started;
        (void)!::write(started[1], &ticks, sizeof ticks);
        ::pause();
        ::_exit(0);
    }
    long long liveStarted = 0;
    ASSERT_EQ(::read(started[0], &liveStarted, sizeof liveStarted), static_cast<ssize_t>(sizeof liveStarted));
    ::close(started[0]);
    ::close(started[1]);
    ASSERT_NE(liveStarted, 0) << "no start time read for a live process";
    EXPECT_FALSE(LocalNotifications::processEnded({live, liveStarted}));
    EXPECT_TRUE(LocalNotifications::processEnded({live, liveStarted - 1}));

    const struct {
        const char* what;
        std::optional<long long> started;   // none: a mark of the version that kept the id alone
        bool shown;
    } cases[] = {
        {"by an ended launch whose id a live process has", liveStarted - 1, true},
        {"by the live process itself", liveStarted, false},
        {"by the id alone, while a process has it", std::nullopt, false},
    };
    auto& center = LocalNotifications::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nextRun(0);
        platform::Dictionary entry{{"FireDate", platform::Value(clock().now() - 600)},
                                   {"AlertBody", platform::Value("Call the bank in 15 minutes.")},
                                   {"Identifier", platform::Value("marked")},
                                   {"ShownBy", platform::Value(static_cast<std::int64_t>(live))}};
        if (c.started) entry["ShownByStart"] = platform::Value(static_cast<std::int64_t>(*c.started));
        ASSERT_TRUE(platform::AtomicFile::write(
            file(), platform::Value(platform::Dictionary{{"ScheduledLocalNotifications",
                                                          platform::Value(platform::Array{platform::Value(entry)})}})
                        .toBinaryPropertyList()));
        int received = 0;
        center.setReceiver([&](const LocalNotification&) { ++received; });
        for (int launch = 0; launch < 3; ++launch) {
            if (launch > 0) nextRun(0);
            center.keepInFile(file());
            runUntilIdle();
            center.deliverDueNotifications();
            for (const auto& line : platform::OutsideEvents::take()) received += line.find("Call the bank") != std::string::npos;
            platform::OutsideEvents::shown();
        }
        EXPECT_EQ(received, c.shown ? 1 : 0);
    }
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
}

// Another copy stopped (Ctrl-Z) while it holds the list's lock: a launch
// waits for it a bounded time, says so, and goes on; its changes wait and
// are made once the lock is free, and what came due is delivered then.
TEST_F(LocalNotificationsTest, ACopyStoppedHoldingTheLockHoldsNoOtherCopy) {
    auto& center = LocalNotifications::shared();
    center.keepInFile(file());
    const double now = clock().now();
    center.scheduleLocalNotification(at(now + 10, "due"));
    center.scheduleLocalNotification(at(now + 1000, "ahead"));
    nextRun(60);

    int held[2];
    ASSERT_EQ(::pipe(held), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        leaveTheTestsProcessGroup();
        const int fd = ::open((file() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(2);
        (void)!::write(held[1], "x", 1);
        ::raise(SIGSTOP);
        ::_exit(0);   // lets the lock go
    }
    char byte = 0;
    ASSERT_EQ(::read(held[0], &byte, 1), 1);
    ::close(held[0]);
    ::close(held[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, WUNTRACED), holder);
    ASSERT_TRUE(WIFSTOPPED(status));

    std::vector<std::string> received;
    center.setReceiver([&](const LocalNotification& n) { received.push_back(n.userInfo.at("name").stringValue()); });
    platform::Console::startCapture();
    const auto began = std::chrono::steady_clock::now();
    center.keepInFile(file());
    center.scheduleLocalNotification(at(now + 2000, "new"));
    center.cancelLocalNotification(at(now + 1000, "ahead"));
    // What waits is not in the file yet; what came due waits for the lock too.
    EXPECT_EQ(names(center.scheduledLocalNotifications()), (std::vector<std::string>{"due", "ahead"}));
    center.deliverDueNotifications();
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    auto lines = platform::Console::stopCapture();
    EXPECT_LT(waited, 15.0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(file() + ".lock has been held by another copy"), std::string::npos) << lines[0];
    EXPECT_TRUE(platform::OutsideEvents::take().empty());
    EXPECT_TRUE(received.empty());

    ::kill(holder, SIGCONT);
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    platform::Console::startCapture();
    advance(1);   // tried again every second
    lines = platform::Console::stopCapture();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("is free again; 2 changes that waited for it made now"), std::string::npos) << lines[0];
    EXPECT_EQ(names(center.scheduledLocalNotifications()), (std::vector<std::string>{"new"}));
    EXPECT_EQ(received, (std::vector<std::string>{"due"}));
    advance(5);
    EXPECT_EQ(received.size(), 1u);
}

// A lock file that cannot be opened (a folder in its place) is said once;
// the list is still kept.
TEST_F(LocalNotificationsTest, ALockThatCannotBeTakenIsSaid) {
    std::filesystem::create_directories(file() + ".lock");
    auto& center = LocalNotifications::shared();
    platform::Console::startCapture();
    center.keepInFile(file());
    const double now = clock().now();
    center.scheduleLocalNotification(at(now + 100, "one"));
    center.scheduleLocalNotification(at(now + 200, "two"));
    auto lines = platform::Console::stopCapture();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("the lock " + file() + ".lock cannot be taken"), std::string::npos) << lines[0];
    nextRun(0);
    platform::Console::startCapture();
    center.keepInFile(file());
    EXPECT_EQ(names(center.scheduledLocalNotifications()), (std::vector<std::string>{"one", "two"}));
    lines = platform::Console::stopCapture();
    EXPECT_EQ(lines.size(), 1u) << "said again by the next run";
}

}  // namespace

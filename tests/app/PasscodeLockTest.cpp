// The passcode lock and its entry screen on the coordinator's tabs: the
// locking rule, the cover, unlock requests, and the entry screen's states
// driven the way a user types.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/LockedCover.hpp"
#include "app/PZLockManager.hpp"
#include "app/PZPasscodeEntry.hpp"
#include "platform/AlertView.hpp"
#include "platform/Driver.hpp"
#include "platform/Paths.hpp"
#include "platform/SecretStore.hpp"
#include "platform/ScreenRenderer.hpp"
#include "tests/app/CoordinatorFixture.hpp"
#include "tests/support/LockedFolder.hpp"
#include "tests/support/WriteTrouble.hpp"
#include "ui/UIViewControllerNavigation.hpp"

namespace {

// Drives the shared lock manager through its public calls and checks when the app counts as
// locked, what covers or asks the user, and who hears the result. A test stores a passcode with a
// time-out and a last authentication in the preferences, makes a request on the root controller
// and, where a screen comes up, types into it through the platform's Driver. Results are read from
// the callback's answer in answer_, the screens the root controller presents, and counters fed by
// three notifications. The manager is one shared object, so SetUp and TearDown both reset it to
// keep tests apart. Unlock requests are found through entryScreen(), while set, change and
// turn-off screens sit in a navigation stack of their own.
class PasscodeLockTest : public CoordinatorFixture {
protected:
    void SetUp() override {
        CoordinatorFixture::SetUp();
        lock().reset();
        launch(false);
        UIViewControllerNavigation::hijack();
        auto& center = platform::NotificationCenter::defaultCenter();
        // Looks at the presented screen at the very moment of the post, since a check made after
        // the request could not tell whether the screen had gone before or after the notification.
        center.addObserver(PZPasscodeAuthenticationSuccededNotification, nullptr,
                           [this](const platform::Notification&) {
                               ++successPosts_;
                               screenGoneAtPost_ = home()->presentedViewController() == nullptr;
                           },
                           this);
        center.addObserver(NotificationPasscodeChanged, nullptr,
                           [this](const platform::Notification&) { ++changedPosts_; }, this);
        center.addObserver(NotificationPasscodeRequest, nullptr,
                           [this](const platform::Notification&) { ++requestPosts_; }, this);
    }
    void TearDown() override {
        // The manager outlives the test, so it is reset while the coordinator and its root
        // controller still stand, before the fixture takes them down.
        lock().reset();
        CoordinatorFixture::TearDown();
    }

    static PZLockManager& lock() { return PZLockManager::sharedLockManager(); }
    platform::ViewController* home() { return coordinator().rootViewController().get(); }

    // A passcode with the given time-out, last authenticated `ago` seconds ago (none: never).
    void setPasscode(const std::string& code, double timeout, std::optional<double> ago) {
        // With `ago` none the stored authentication time is not touched here, so the call does not
        // clear a time that an earlier one stored. A negative `ago` gives a time in the future.
        PZPrefs::setPasscode(code);
        PZPrefs::setPasscodeTimeout(timeout);
        if (ago) PZPrefs::setLastSuccessfulAuthentication(platform::Date{clock().now() - *ago});
    }

    // An unlock request as the lifecycle makes it; answers what the callback got (none: not yet).
    std::optional<bool>* request(bool force = false, bool canCancel = false) {
        // The old answer is cleared first, so a value found afterwards belongs to this request.
        // The pointer returned is to the member itself: it shows a later answer too, and the next
        // request() overwrites it.
        answer_.reset();
        lock().authenticateForDelegate(home(), [this](bool ok) { answer_ = ok; }, force, canCancel);
        runUntilIdle();
        return &answer_;
    }

    // Every file under the test's root, read whole (preferences, secrets, logs,
    // the database), with the kept passcode's salt and hash left out: their hex
    // digits spell any four-digit code now and then by chance.
    std::string everyFile() const {
        // Matches the whole kept form, so pbkdf2-sha256$9$ab12$cd34 shrinks to its bare prefix and
        // can spell no code. A passcode written anywhere in plain digits does not match and stays
        // to be found.
        static const std::regex kHashed(R"(pbkdf2-sha256\$[0-9]+\$[0-9a-f]+\$[0-9a-f]+)");
        std::string all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root()))
            if (e.is_regular_file()) {
                // Opened as binary so that databases and binary property lists are searched byte
                // for byte.
                std::ifstream in(e.path(), std::ios::binary);
                std::ostringstream s;
                s << in.rdbuf();
                all += std::regex_replace(s.str(), kHashed, "pbkdf2-sha256$");
            }
        return all;
    }

    static std::string screen() { return platform::ScreenRenderer::renderKeyWindow(); }
    // Null while no unlock request has its screen up. A test that looks at a screen after it has
    // closed keeps the shared pointer from entryScreen() instead of this raw one.
    static PZPasscodeEntry* entry() { return lock().entryScreen().get(); }
    // A failed ASSERT_TRUE returns from this helper only: the test is marked failed but runs on
    // with its next line.
    static void type(const std::string& text) { ASSERT_TRUE(platform::Driver::type(text).ok) << screen(); }

    std::optional<bool> answer_;
    int successPosts_ = 0, changedPosts_ = 0, requestPosts_ = 0;
    bool screenGoneAtPost_ = false;
};

// Negative, zero and positive time-outs are tried because with a passcode set each could lock the
// app. Without one, none of them may, not even with force.
TEST_F(PasscodeLockTest, WithoutAPasscodeNothingIsEverLockedOrCovered) {
    for (double timeout : {-1.0, 0.0, 60.0}) {
        PZPrefs::setPasscodeTimeout(timeout);
        // A time 500 s ahead would count as locked if a passcode were set, and the flag is raised
        // by hand as well, so only the absent passcode can keep the app open here.
        PZPrefs::setLastSuccessfulAuthentication(platform::Date{clock().now() + 500});
        lock().setAppIsLocked(true);
        EXPECT_FALSE(lock().isAppLocked());
        lock().lockApplicationWithDelegate(home());
        EXPECT_EQ(lock().coverView(), nullptr);
        EXPECT_EQ(home()->presentedViewController(), nullptr);
        for (bool force : {false, true}) {
            EXPECT_EQ(*request(force), std::optional<bool>(true)) << "answered at once";
            EXPECT_EQ(entry(), nullptr);
            // The flag raised above is down again once the request has been answered.
            EXPECT_FALSE(lock().appIsLocked());
        }
    }
    EXPECT_EQ(requestPosts_, 0);
}

TEST_F(PasscodeLockTest, TheLockingRuleFollowsTheTimeOutFromTheLastUnlockedExit) {
    // The app is open only while the time since the last authentication is at least zero and less
    // than the time-out: with 60 s, 59 s away is open and 60 s is locked. A time-out of 0
    // therefore locks at once, and so does an authentication lying ahead of the clock, such as
    // -30, which stands for 30 s in the future.
    struct Case {
        const char* name;
        double timeout;
        std::optional<double> ago;  // last authentication, seconds before now
        bool locked;
    } cases[] = {
        {"never authenticated", 900, std::nullopt, true},
        {"time-out 0 asks at once", 0, 0.0, true},
        {"60 s time-out, 59 s away", 60, 59.0, false},
        {"60 s time-out, 60 s away", 60, 60.0, true},
        {"negative time-out", -1, 1.0, true},
        {"authenticated in the future (clock set back)", 3600, -30.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lock().reset();
        setPasscode("2580", c.timeout, c.ago);
        EXPECT_EQ(lock().isAppLocked(), c.locked);
    }
}

TEST_F(PasscodeLockTest, ReturningInsideTheTimeOutRemovesTheCoverAndAsksNothing) {
    setPasscode("2580", 60, std::nullopt);
    // No authentication was stored above, so the 59 s that follow can be counted only from the
    // time this call stores.
    lock().updateForAppExiting();  // leaving unlocked
    lock().lockApplicationWithDelegate(home());
    ASSERT_NE(lock().coverView(), nullptr);
    EXPECT_NE(dynamic_cast<LockedCover*>(home()->presentedViewController()), nullptr);
    EXPECT_FALSE(coordinator().modalViewShowing()) << "the cover is no modal screen of a stack";

    // One second short of the 60 s time-out: the request says yes by itself and takes the cover
    // away.
    clock().advance(59);
    EXPECT_EQ(*request(), std::optional<bool>(true));
    EXPECT_EQ(lock().coverView(), nullptr);
    EXPECT_EQ(home()->presentedViewController(), nullptr);
    EXPECT_EQ(entry(), nullptr);

    // A second exit starts the count anew. The 60 s after it reach the time-out exactly, which
    // already counts as locked.
    lock().updateForAppExiting();
    lock().lockApplicationWithDelegate(home());
    clock().advance(60);
    EXPECT_FALSE(request()->has_value()) << "waits for the passcode";
    ASSERT_NE(entry(), nullptr);
    EXPECT_FALSE(entry()->hasCancelControl());
    EXPECT_TRUE(lock().appIsLocked());
    EXPECT_EQ(requestPosts_, 1);
    // The cover goes in this case as well: the entry screen takes its place and does not lie on
    // top of it.
    EXPECT_EQ(lock().coverView(), nullptr);
    EXPECT_FALSE(coordinator().modalViewShowing());
}

TEST_F(PasscodeLockTest, ForceAsksInsideTheTimeOutOnlyWithAPasscode) {
    // Ten seconds into an hour the app is not locked, so the screen below comes up only because of
    // force.
    setPasscode("2580", 3600, 10.0);
    EXPECT_FALSE(request(true, true)->has_value());
    ASSERT_NE(entry(), nullptr);
    EXPECT_TRUE(entry()->hasCancelControl());
    EXPECT_FALSE(lock().appIsLocked()) << "a cancellable request leaves the flag";
    // The request notification goes with a lock that cannot be cancelled, as in the test above,
    // where the count was 1. Here it stays 0.
    EXPECT_EQ(requestPosts_, 0);
}

TEST_F(PasscodeLockTest, LeavingWhileTheAccessScreenIsUpKeepsTheStoredTimeAndAsksAgain) {
    setPasscode("2580", 3600, std::nullopt);
    request();
    ASSERT_NE(entry(), nullptr);
    // Held as a shared pointer so that the screen shown after the return can be compared with this
    // very object.
    auto first = lock().entryScreen();
    const auto stored = PZPrefs::lastSuccessfulAuthentication();

    // The app leaves with the entry screen still up. Were the exit to store a time now, the
    // one-hour time-out would open the app on return without any passcode typed.
    lock().lockApplicationWithDelegate(home());
    clock().advance(5);
    lock().updateForAppExiting();
    EXPECT_EQ(PZPrefs::lastSuccessfulAuthentication(), stored);
    EXPECT_TRUE(lock().isAppLocked());

    request();  // coming back: the cover goes, the same screen stays
    EXPECT_EQ(lock().coverView(), nullptr);
    EXPECT_EQ(lock().entryScreen(), first) << "two requests show one screen";
    // One code is enough although two requests were made, because both wait on the same screen.
    type("2580");
    runUntilIdle();
    EXPECT_EQ(entry(), nullptr);
    EXPECT_FALSE(lock().appIsLocked());
    EXPECT_EQ(home()->presentedViewController(), nullptr);
}

TEST_F(PasscodeLockTest, ACancelledRequestFromTheSettingsChangesNothingAndSaysNo) {
    // 400 s away against a 300 s time-out is locked, so the screen comes up without force.
    setPasscode("2580", 300, 400.0);
    const auto stored = PZPrefs::lastSuccessfulAuthentication();
    EXPECT_FALSE(request(false, true)->has_value());
    // Two of the four characters, so cancelling happens in the middle of an entry and before any
    // attempt is judged.
    type("11");
    ASSERT_TRUE(platform::Driver::tapTitled("Cancel").ok) << screen();
    EXPECT_EQ(answer_, std::optional<bool>(false));
    EXPECT_FALSE(lock().appIsLocked());
    EXPECT_EQ(PZPrefs::lastSuccessfulAuthentication(), stored);
    EXPECT_EQ(entry(), nullptr);
    EXPECT_EQ(successPosts_, 0);
}

TEST_F(PasscodeLockTest, WrongCodesAreCountedAndTheRightOneUnlocks) {
    setPasscode("2580", 0, std::nullopt);
    request();
    ASSERT_NE(entry(), nullptr);
    // Stays in the field, as a code is judged only at its fourth character. The first round below
    // adds "11" and so completes 2511. Then 1111 is tried twice, which makes three failures.
    type("25");
    EXPECT_EQ(entry()->codeField()->text(), "25");
    for (int i = 0; i < 3; ++i) {
        type(i == 0 ? "11" : "1111");
        EXPECT_EQ(entry()->codeField()->text(), "") << "four characters never stay";
    }
    EXPECT_EQ(entry()->failureCount(), 3);
    EXPECT_EQ(entry()->errorText()->text(), "3 Failed Passcode Attempt");
    EXPECT_NE(screen().find("3 Failed Passcode Attempt"), std::string::npos) << screen();
    EXPECT_EQ(successPosts_, 0);

    // The manager lets go of the screen once the code is right, so this pointer keeps it alive for
    // the success() check.
    auto shown = lock().entryScreen();
    type("2580");
    EXPECT_TRUE(shown->success());
    EXPECT_EQ(successPosts_, 1);
    EXPECT_TRUE(screenGoneAtPost_) << "only once the screen is gone";
    EXPECT_FALSE(lock().appIsLocked());
    // The clock was not moved in this test, so the stored time must equal the present one exactly.
    EXPECT_EQ(PZPrefs::lastSuccessfulAuthentication(), std::optional<platform::Date>(platform::Date{clock().now()}));
}

TEST_F(PasscodeLockTest, AnUnlockWhileNotCountedAsLockedPostsNoSuccess) {
    // Inside the time-out the forced, cancellable request leaves the locked flag down. The right
    // code still answers yes, but the success notification is tied to a lock that was counted, so
    // none is posted.
    setPasscode("2580", 3600, 10.0);
    request(true, true);
    type("2580");
    runUntilIdle();
    EXPECT_EQ(answer_, std::optional<bool>(true));
    EXPECT_EQ(successPosts_, 0);
}

TEST_F(PasscodeLockTest, SettingAPasscodeNeedsTheSameCodeTwice) {
    std::optional<bool> result;
    // The callback writes into a local by reference, so the result must outlive the screen. With
    // no passcode stored, the toggle means turning one on.
    lock().togglePasscodeEnabledForDelegate(home(), [&](bool ok) { result = ok; });
    runUntilIdle();
    auto shown = lock().entryScreen();
    ASSERT_EQ(shown, nullptr) << "set and change screens are no unlock request";
    // entry() gives null for this screen, so it is reached through the navigation stack the root
    // controller presents.
    auto* stack = dynamic_cast<platform::NavigationController*>(home()->presentedViewController());
    ASSERT_NE(stack, nullptr);
    auto* setter = dynamic_cast<PZPasscodeEntry*>(stack->topViewController());
    ASSERT_NE(setter, nullptr);
    EXPECT_EQ(setter->action(), PZPasscodeEntry::kActionSet);
    EXPECT_EQ(setter->topText()->accessibilityLabel(), "Enter a 4 character passcode");

    // Digits falling, so that the rising offset table of a binary property
    // list can never spell the code by chance.
    type("7531");
    EXPECT_EQ(setter->state(), PZPasscodeEntry::kStateReenterNew);
    EXPECT_EQ(setter->topText()->text(), "Re-enter your new passcode");
    // Differs from the first entry in its last digit only. The mismatch throws both entries away
    // and goes back to the first step, so the code must be typed twice more below.
    type("7530");
    runUntilIdle();
    EXPECT_EQ(setter->state(), PZPasscodeEntry::kStateEnterNew);
    EXPECT_EQ(setter->topText()->text(), "Enter your new passcode");
    EXPECT_EQ(setter->bottomText()->text(), "Passcodes did not match. Try again.");
    EXPECT_FALSE(PZPrefs::isPasscodeSet());

    type("7531");
    type("7531");
    runUntilIdle();
    EXPECT_EQ(result, std::optional<bool>(true));
    EXPECT_TRUE(PZPrefs::passcodeMatches("7531"));
    EXPECT_EQ(changedPosts_, 1);
    EXPECT_EQ(home()->presentedViewController(), nullptr);
    // Nothing on disk or on screen holds the code itself.
    EXPECT_EQ(everyFile().find("7531"), std::string::npos);
    EXPECT_EQ(screen().find("7531"), std::string::npos);
}

TEST_F(PasscodeLockTest, ChangingRefusesTheOldCodeAndTurningOffRemovesIt) {
    // The old code must be given before a new one is taken. The stored time plays no part, as
    // changing is no unlock request.
    setPasscode("2468", 0, 0.0);
    std::optional<bool> result;
    lock().changePasscodeForDelegate(home(), [&](bool ok) { result = ok; });
    runUntilIdle();
    auto* stack = dynamic_cast<platform::NavigationController*>(home()->presentedViewController());
    ASSERT_NE(stack, nullptr);
    auto* changer = dynamic_cast<PZPasscodeEntry*>(stack->topViewController());
    ASSERT_NE(changer, nullptr);
    type("0000");
    EXPECT_EQ(changer->failureCount(), 1);
    type("2468");
    EXPECT_EQ(changer->state(), PZPasscodeEntry::kStateEnterNew);
    // The same code as the old one is refused as new: the screen stays at its first new entry and
    // does not go on to ask for it again.
    type("2468");
    EXPECT_EQ(changer->state(), PZPasscodeEntry::kStateEnterNew);
    EXPECT_EQ(changer->bottomText()->text(), "Enter a different passcode. Cannot re-use the same passcode.");
    type("9753");
    type("9753");
    runUntilIdle();
    EXPECT_EQ(result, std::optional<bool>(true));
    EXPECT_TRUE(PZPrefs::passcodeMatches("9753"));
    EXPECT_FALSE(PZPrefs::passcodeMatches("2468"));

    // Cleared so that the yes from the change cannot pass for the answer to turning off. With a
    // passcode stored, the same toggle now asks for it once and removes it.
    result.reset();
    lock().togglePasscodeEnabledForDelegate(home(), [&](bool ok) { result = ok; });
    runUntilIdle();
    type("9753");
    runUntilIdle();
    EXPECT_EQ(result, std::optional<bool>(true));
    EXPECT_FALSE(PZPrefs::isPasscodeSet());
    // One post for the change and one for the removal. The wrong code and the refused one posted
    // nothing.
    EXPECT_EQ(changedPosts_, 2);
}

// Turning the passcode on, changing it or turning it off while the secrets
// folder cannot be written (its disk full; the folder locked): the screen
// goes, an alert says what was not done and why, the delegate hears NO, and
// the passcode stays as it was, in memory and in the file the next launch
// reads.
TEST_F(PasscodeLockTest, AChangeTheSecretStoreCannotTakeIsSaidAndTheOldPasscodeStays) {
    // Each row runs up to its last code with a working store, then brings in the trouble just
    // before the entry that makes the store write.
    enum class Trouble { FullDisk, LockedFolder };
    struct Case {
        const char* name;
        int action;
        Trouble trouble;
        const char* title;
    } cases[] = {
        {"turn on, full disk", PZPasscodeEntry::kActionSet, Trouble::FullDisk, "Passcode Not Set"},
        {"turn on, folder locked", PZPasscodeEntry::kActionSet, Trouble::LockedFolder, "Passcode Not Set"},
        {"change, full disk", PZPasscodeEntry::kActionChange, Trouble::FullDisk, "Passcode Not Changed"},
        {"change, folder locked", PZPasscodeEntry::kActionChange, Trouble::LockedFolder, "Passcode Not Changed"},
        {"turn off, folder locked", PZPasscodeEntry::kActionTurnOff, Trouble::LockedFolder, "Passcode Not Turned Off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.action == PZPasscodeEntry::kActionSet) {
            // The two rows that turn the passcode on need none stored. The others start from 2468.
            ASSERT_TRUE(PZPrefs::passcodeRemove());
        } else {
            setPasscode("2468", 0, 0.0);
        }
        // Taken before anything is typed, and empty for the rows that turn the passcode on. It is
        // compared with the store again at the end.
        const auto kept = platform::SecretStore::get("Passcode");
        std::optional<bool> result;
        if (c.action == PZPasscodeEntry::kActionChange)
            lock().changePasscodeForDelegate(home(), [&](bool ok) { result = ok; });
        else
            lock().togglePasscodeEnabledForDelegate(home(), [&](bool ok) { result = ok; });
        runUntilIdle();
        // A change first needs the old code. Setting and changing then both take 7531 once here,
        // and its repeat comes only after the trouble has begun. Turning off has a single entry,
        // so nothing is typed yet.
        if (c.action == PZPasscodeEntry::kActionChange) type("2468");
        if (c.action != PZPasscodeEntry::kActionTurnOff) type("7531");

        // Optionals let the trouble start here and be lifted before the checks. Should an ASSERT
        // leave the test in between, their destructors lift it.
        std::optional<FullDisk> full;
        std::optional<LockedFolder> locked;
        if (c.trouble == Trouble::FullDisk) {
            full.emplace();
        } else {
            locked.emplace(platform::Paths::secrets());
            // Leaves the whole test, not just this row, so the rows after it do not run either.
            if (!locked->locked()) GTEST_SKIP() << "this file system keeps no immutable flag";
        }
        // The last entry: it sets off the write or the removal that cannot succeed.
        type(c.action == PZPasscodeEntry::kActionTurnOff ? "2468" : "7531");
        runUntilIdle();
        // Lifted before the store is read again and before the next row has to write its own
        // starting passcode.
        full.reset();
        locked.reset();

        EXPECT_EQ(result, std::optional<bool>(false));
        EXPECT_EQ(home()->presentedViewController(), nullptr) << screen();
        const auto alerts = platform::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u) << screen();
        EXPECT_EQ(alerts[0]->title(), c.title);
        const char* reason = c.trouble == Trouble::FullDisk ? FullDisk::kReason : LockedFolder::kReason;
        EXPECT_NE(alerts[0]->message().find(reason), std::string::npos) << alerts[0]->message();
        EXPECT_EQ(alerts[0]->message().find("7531"), std::string::npos);
        // Closed by hand so that the next row, which expects exactly one visible alert, counts
        // only its own.
        alerts[0]->dismissWithClickedButtonIndex(0, false);
        runUntilIdle();

        // The counter is not reset between rows, so zero here also covers the rows before.
        EXPECT_EQ(changedPosts_, 0);
        EXPECT_EQ(platform::SecretStore::get("Passcode"), kept) << "what the next launch reads";
        // The store above shows what a later launch would find; this and the lines below ask the
        // running preferences, which must agree with it.
        EXPECT_EQ(PZPrefs::isPasscodeSet(), c.action != PZPasscodeEntry::kActionSet);
        EXPECT_FALSE(PZPrefs::passcodeMatches("7531"));
        if (c.action != PZPasscodeEntry::kActionSet) {
            EXPECT_TRUE(PZPrefs::passcodeMatches("2468"));
        }
    }
}

TEST_F(PasscodeLockTest, ACancellableScreenGivesWayToARequestThatCannotBeCancelled) {
    // A time-out of 0 counts as locked at once, so both requests need a screen.
    setPasscode("2580", 0, 0.0);
    request(false, true);
    auto settingsScreen = lock().entryScreen();
    ASSERT_NE(settingsScreen, nullptr);
    EXPECT_FALSE(answer_.has_value()) << "the settings' request waits for its entry screen";
    // Made without request(), which would clear answer_. With no callback here, the no found below
    // can only come from the first request.
    lock().authenticateForDelegate(home(), nullptr, false, false);
    runUntilIdle();
    ASSERT_NE(lock().entryScreen(), nullptr);
    // settingsScreen still holds the old screen, so the new one cannot have the same address by
    // chance.
    EXPECT_NE(lock().entryScreen(), settingsScreen);
    EXPECT_FALSE(lock().entryScreen()->hasCancelControl());
    EXPECT_EQ(answer_, std::optional<bool>(false)) << "the settings' request was answered NO";
    EXPECT_TRUE(lock().appIsLocked());
}

}  // namespace

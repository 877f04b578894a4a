// The account pages against the local test service on a real database file:
// the create-account checks in their order, logging in, clearing and
// changing the login (records unlinked once another account's login
// succeeded, left linked when it failed), unlinking, the forced syncs, and
// the password kept out of the fields, the preferences file, the logs and
// the alerts; each of those steps refused whole by a database another
// program holds.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/AtomicFile.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Paths.hpp"
#include "platform/RemoteNotifications.hpp"
#include "platform/SecretStore.hpp"
#include "platform/UserDefaults.hpp"
#include "screens/notebook_settings/settings/NewAccount.hpp"
#include "screens/notebook_settings/settings/OnlineCredentials.hpp"
#include "shell/PZPrefs.hpp"
#include "store/AccountLink.hpp"
#include "shell/PrefsAutosave.hpp"
#include "store/LeftAdd.hpp"
#include "store/QueuedDelete.hpp"
#include "store/Tag.hpp"
#include "tests/support/HeldWrite.hpp"
#include "tests/support/LockedFolder.hpp"
#include "tests/support/WriteTrouble.hpp"
#include "tests/screens/SettingsFixture.hpp"

namespace {

constexpr const char* kPassword = "s3cret-Pw";

class AccountPagesTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        startService();
        service().addAccount("ann@example.com", kPassword, "12345");
        service().addAccount("bob@example.com", "bobs-pass", "67890");
        openSettings(false);
        platform::NotificationCenter::defaultCenter().addObserver(
            NotificationSettingsChanged, nullptr, [this](const platform::Notification&) { ++settingsChanged_; }, this);
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        SettingsFixture::TearDown();
    }
    // Linked records: two tasks and a folder the service knows, one new task, a queued deletion.
    // Ann's records (she is the login logIn names): the database notes her
    // account as theirs, as a sync under her login leaves it.
    void seedLinkedRecords() {
        insertRow("INSERT INTO folders (name, pzid, dirty) VALUES ('Work', 71, 0)");
        insertRow("INSERT INTO tasks (title, pzid, dirty) VALUES ('synced', 501, 0), ('also synced', 502, 0)");
        insertRow("INSERT INTO tasks (title, pzid, dirty) VALUES ('new', 0, 1)");
        insertRow("INSERT INTO queuedDeletes (type, pk) VALUES (0, 499)");
        platform::Error reason;
        ASSERT_TRUE(AccountLink::relink(AccountLink::account("12345", "ann@example.com"), false, reason));
    }
    std::string tasksAsText() {
        std::string out;
        for (const auto& row : db_->findBySQL("SELECT title, pzid, dirty FROM tasks ORDER BY pk"))
            out += row["title"].stringValue() + ":" + row["pzid"].stringValue() + ":" + row["dirty"].stringValue() + " ";
        return out;
    }
    // The count of a "SELECT count(*) AS n ..." statement.
    long count(const std::string& sql) { return db_->findBySQL(sql)[0]["n"].integerValue(); }
    static void logIn(const std::string& email, const std::string& password, const std::string& userid) {
        PZPrefs::setLoginEmail(email);
        PZPrefs::setLoginPassword(password);
        PZPrefs::setLoginUserid(userid);
    }
    OnlineCredentials* openLogin() {
        auto screen = OnlineCredentials::displayOnlineCredentials();
        runUntilIdle();
        EXPECT_EQ(top(), screen.get());
        return screen.get();
    }
    NewAccount* openNewAccount() {
        auto screen = NewAccount::displayNewAccount();
        runUntilIdle();
        EXPECT_EQ(top(), screen.get());
        return screen.get();
    }
    static void fill(platform::TextField& field, const std::string& text) { field.setText(text); }
    // Waits (real time) until the login's or the creation's request has
    // been answered and the answer taken on the main thread.
    static void awaitAnswer() {
        ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return !AccountPage::requestWaiting(); }, 30.0));
        ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return platform::WorkerThread::runningCount() == 0; }, 30.0));
        platform::RunLoop::main().runUntilIdle();
    }
    // Everything the password could have been written to.
    std::string everythingWritten() {
        PZPrefs::save();
        std::string all;
        for (const auto& folder : {platform::Paths::preferences(), platform::Paths::documents()})
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
                if (!entry.is_regular_file()) continue;
                std::ifstream in(entry.path(), std::ios::binary);
                all += std::string(std::istreambuf_iterator<char>(in), {});
            }
        for (const auto& alert : platform::AlertView::visibleAlerts()) all += alert->title() + alert->message();
        return all;
    }
    // What an account step may change: the login, the key, the stamps, the
    // sync settings, and the records.
    std::string accountAndRecords() {
        std::string out;
        for (const auto& value : {PZPrefs::loginEmail(), PZPrefs::loginPassword(), PZPrefs::loginUserid(),
                                  PZPrefs::apiKey(), PZPrefs::lastSync()})
            out += value.value_or("(none)") + " ";
        for (long value : {PZPrefs::apiKeyExpires(), PZPrefs::lastFolderEdit(), PZPrefs::lastAddEdit(),
                           PZPrefs::lastDelete(), PZPrefs::lastSyncTime(), PZPrefs::startupSyncType(),
                           static_cast<long>(PZPrefs::syncOnEditType()), PZPrefs::alertType()})
            out += std::to_string(value) + " ";
        out += "| " + tasksAsText() + "| ";
        for (const auto& row : db_->findBySQL("SELECT name, pzid, dirty FROM folders ORDER BY pk"))
            out += row["name"].stringValue() + ":" + row["pzid"].stringValue() + ":" + row["dirty"].stringValue() + " ";
        return out + "| queued " + std::to_string(count("SELECT count(*) AS n FROM queuedDeletes"));
    }
    // Logged in as Ann, with a key, a last sync, stamps, push alarms and both automatic syncs on.
    static void logInWithStamps() {
        logIn("ann@example.com", kPassword, "12345");
        PZPrefs::setAPIKey("ann-key");
        PZPrefs::setAPIKeyExpires(4000000000L);
        PZPrefs::setLastSync("2026-12-01");
        PZPrefs::setLastFolderEdit(99);
        PZPrefs::setLastaddedit(1234);
        PZPrefs::setLastDelete(78);
        PZPrefs::setLastSyncTime(79);
        PZPrefs::setStartupSyncType(0);
        PZPrefs::setSyncOnEditType(false);
        PZPrefs::setAlertType(2);
    }
    // The settings file as it is now (an empty dictionary when there is none).
    static platform::Value settingsOnDisk() {
        return platform::Value::fromPropertyList(platform::AtomicFile::read(platform::UserDefaults::standard().filePath())
                                                     .value_or(std::vector<std::uint8_t>{}))
            .value_or(platform::Value(platform::Dictionary{}));
    }
    // A full sync started and held at the account information (answered
    // once the stalls are released), with its key: it holds the service client.
    void holdAFullSync() {
        service().delayAnswer("getAccountInfo", 600);
        const int held = service().callCount("getAccountInfo") + 1;
        ASSERT_TRUE(SyncBarController::sharedController().synchronizeEverything());
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [this, held] { return service().callCount("getAccountInfo") == held; }, 30.0));
    }
    int settingsChanged_ = 0;
};

// The account steps that change the records (unlink, a change of account, a
// created account, the two forced syncs), each tried while another program
// holds the database's write: the step waits once, the page says it was not
// done and why, and the account, its login, key, stamps and settings and the
// records are as they were; the screen stays.
TEST_F(AccountPagesTest, EachStepTheDatabaseRefusesSaysSoAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* title;
    };
    const Case cases[] = {
        {"unlink",
         [this] {
             openLogin();
             ASSERT_TRUE(tap("Unlink Accounts"));
             ASSERT_TRUE(answer("Unlink Them"));
         },
         "Not Unlinked"},
        {"change of account",
         [this] {
             auto* screen = openLogin();
             fill(*screen->email(), "bob@example.com");
             fill(*screen->password(), "bobs-pass");
             ASSERT_TRUE(tap("Save"));
             ASSERT_TRUE(answer("Yes"));
             awaitAnswer();
             EXPECT_EQ(screen->email()->text(), "ann@example.com");
         },
         "Login Not Changed"},
        {"new account",
         [this] {
             auto* screen = openNewAccount();
             fill(*screen->email(), "carol@example.com");
             fill(*screen->password(), "carols-pass");
             fill(*screen->password2(), "carols-pass");
             ASSERT_TRUE(tap("Create Account"));
             awaitAnswer();
         },
         "Login Not Saved"},
        {"force device to service",
         [this] {
             openLogin();
             ASSERT_TRUE(tap("Force Device -> Plinkora Sync"));
             ASSERT_TRUE(answer("Sync"));
         },
         "Sync Not Forced"},
        {"force service to device",
         [this] {
             openLogin();
             ASSERT_TRUE(tap("Force Plinkora -> Device Sync"));
             ASSERT_TRUE(answer("Sync"));
         },
         "Sync Not Forced"},
    };
    seedLinkedRecords();
    int syncRequests = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationSyncNow, nullptr, [&syncRequests](const platform::Notification&) { ++syncRequests; }, &syncRequests);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logInWithStamps();
        const std::string before = accountAndRecords();
        {
            HeldWrite held;
            ASSERT_TRUE(held.held());
            held.countWaits();
            c.act();
            EXPECT_EQ(held.waits(), 1) << "one bounded wait, not one per record or table";
        }
        auto alert = platform::AlertView::frontmostAlert();
        ASSERT_NE(alert, nullptr) << "the step that was not done says nothing";
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_NE(alert->message().find("database is locked"), std::string::npos) << alert->message();
        EXPECT_EQ(accountAndRecords(), before);
        EXPECT_EQ(syncRequests, 0);
        runUntilIdle();
        EXPECT_NE(top(), root_.get()) << "the screen stays";
        ASSERT_TRUE(answer("OK"));
        settings_->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
    platform::NotificationCenter::defaultCenter().removeObserver(&syncRequests);
}

// The account steps that write the secret store (unlink, clearing the
// login, a change of account, a created account), each tried while the
// secrets folder cannot be written: the page says it was not done and why,
// and the login stays whole as it was (e-mail, password, user id, key,
// stamps), with the records, in memory and in the settings file the next
// launch reads.
TEST_F(AccountPagesTest, EachStepTheSecretsFolderRefusesSaysSoAndKeepsTheLoginWhole) {
    struct Case {
        const char* name;
        std::function<void(const std::function<void()>& lock)> act;
        const char* title;
        bool keyGoes = false;   // a login ends the earlier session first, whatever follows
    };
    const auto answeredWhileLocked = [](const std::function<void()>& lock) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (platform::WorkerThread::runningCount() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lock();
        awaitAnswer();
    };
    const Case cases[] = {
        {"unlink",
         [this](const std::function<void()>& lock) {
             openLogin();
             ASSERT_TRUE(tap("Unlink Accounts"));
             lock();
             ASSERT_TRUE(answer("Unlink Them"));
         },
         "Not Unlinked"},
        {"clearing the login",
         [this](const std::function<void()>& lock) {
             auto* screen = openLogin();
             fill(*screen->email(), "");
             fill(*screen->password(), "");
             lock();
             ASSERT_TRUE(tap("Save"));
         },
         "Login Not Cleared"},
        {"same account again",
         [this, answeredWhileLocked](const std::function<void()>& lock) {
             auto* screen = openLogin();
             fill(*screen->password(), kPassword);
             ASSERT_TRUE(tap("Save"));
             answeredWhileLocked(lock);
         },
         "Login Not Saved", true},
        {"change of account",
         [this, answeredWhileLocked](const std::function<void()>& lock) {
             auto* screen = openLogin();
             fill(*screen->email(), "bob@example.com");
             fill(*screen->password(), "bobs-pass");
             ASSERT_TRUE(tap("Save"));
             ASSERT_TRUE(answer("Yes"));
             answeredWhileLocked(lock);
             EXPECT_EQ(screen->email()->text(), "bob@example.com") << "what was typed, for another Save";
         },
         "Login Not Saved", true},
        {"new account",
         [this, answeredWhileLocked](const std::function<void()>& lock) {
             auto* screen = openNewAccount();
             fill(*screen->email(), "carol@example.com");
             fill(*screen->password(), "carols-pass");
             fill(*screen->password2(), "carols-pass");
             ASSERT_TRUE(tap("Create Account"));
             answeredWhileLocked(lock);
         },
         "Login Not Saved"},
    };
    const auto onDisk = &settingsOnDisk;
    seedLinkedRecords();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logInWithStamps();
        PZPrefs::save();
        const std::string before = accountAndRecords();
        std::optional<LockedFolder> locked;
        c.act([&locked] { locked.emplace(platform::Paths::secrets()); });
        if (!locked || !locked->locked()) GTEST_SKIP() << "this file system keeps no immutable flag";
        auto alert = platform::AlertView::frontmostAlert();
        ASSERT_NE(alert, nullptr) << "the step that was not done says nothing";
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_NE(alert->message().find(LockedFolder::kReason), std::string::npos) << alert->message();
        locked.reset();
        if (c.keyGoes) {
            EXPECT_FALSE(PZPrefs::apiKey().has_value());
            PZPrefs::setAPIKey("ann-key");
        }
        EXPECT_EQ(accountAndRecords(), before);
        PZPrefs::save();
        EXPECT_EQ(onDisk()["LoginEmail"].stringValue(), "ann@example.com");
        EXPECT_EQ(onDisk()["LoginUserid"].stringValue(), "12345");
        EXPECT_EQ(platform::SecretStore::get("LoginPassword"), kPassword);
        runUntilIdle();
        EXPECT_NE(top(), root_.get()) << "the screen stays";
        ASSERT_TRUE(answer("OK"));
        settings_->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
}

// With the application's own busy timeout, an unlink refused by another
// program's write holds the screen for that one wait only (well under 10 s).
// Once the write has ended, the unlink and a change of account go whole: no
// service id and no queued deletion of the old account is left.
TEST_F(AccountPagesTest, AfterARefusalTheUnlinkAndTheChangeOfAccountAreDoneWhole) {
    seedLinkedRecords();
    // An add the old account's service may have made, left at a quit: it
    // goes with the link, and stays while the unlink is refused.
    ASSERT_TRUE(LeftAdd::remember(LeftAdd{QueuedDelete::kTask, 3, 1000, "new", "title=new", {}}));
    logInWithStamps();
    auto* screen = openLogin();
    {
        HeldWrite held;
        sqlite3_busy_timeout(PlinkoraDB::sharedDB().sqliteDB(), DatabaseFileCheck::kBusyTimeoutMilliseconds);
        ASSERT_TRUE(tap("Unlink Accounts"));
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(answer("Unlink Them"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(platform::AlertView::frontmostAlert()->title(), "Not Unlinked");
        ASSERT_TRUE(answer("OK"));
    }
    EXPECT_TRUE(LeftAdd::isKept(QueuedDelete::kTask, 3));
    ASSERT_TRUE(tap("Unlink Accounts"));
    ASSERT_TRUE(answer("Unlink Them"));
    EXPECT_EQ(alertText(), "");
    EXPECT_FALSE(LeftAdd::isKept(QueuedDelete::kTask, 3));
    EXPECT_EQ(tasksAsText(), "synced:0:1 also synced:0:1 new:0:1 ");
    EXPECT_EQ(count("SELECT count(*) AS n FROM folders WHERE pzid!=0"), 0);
    EXPECT_EQ(count("SELECT count(*) AS n FROM queuedDeletes"), 0);
    EXPECT_FALSE(PZPrefs::loginEmail().has_value());
    EXPECT_EQ(PZPrefs::lastFolderEdit(), 0);
    runUntilIdle();
    EXPECT_EQ(top(), root_.get());

    // Linked to Ann again; the change to Bob refused once, then made.
    db_->executeSQL("UPDATE tasks SET pzid=500+pk, dirty=0");
    insertRow("INSERT INTO queuedDeletes (type, pk) VALUES (0, 499)");
    platform::Error reason;
    ASSERT_TRUE(AccountLink::relink(AccountLink::account("12345", "ann@example.com"), false, reason));
    logInWithStamps();
    screen = openLogin();
    for (bool heldWrite : {true, false}) {
        SCOPED_TRACE(heldWrite);
        std::unique_ptr<HeldWrite> held(heldWrite ? new HeldWrite : nullptr);
        fill(*screen->email(), "bob@example.com");
        fill(*screen->password(), "bobs-pass");
        ASSERT_TRUE(tap("Save"));
        ASSERT_TRUE(answer("Yes"));
        awaitAnswer();
        if (heldWrite) {
            ASSERT_TRUE(answer("OK"));
        }
    }
    EXPECT_EQ(alertText(), "Success: Your login information has been saved and your tasks are being synchronized.");
    EXPECT_EQ(tasksAsText(), "synced:0:1 also synced:0:1 new:0:1 ");
    EXPECT_EQ(count("SELECT count(*) AS n FROM queuedDeletes"), 0);
    EXPECT_EQ(PZPrefs::loginEmail(), "bob@example.com");
    EXPECT_EQ(PZPrefs::loginUserid(), "67890");
    EXPECT_EQ(PZPrefs::lastFolderEdit(), 0);
}

// A login and an account creation whose answer the service holds until
// the test lets it go: the tap returns (the main thread does not wait for
// the service) with an alert that has no button saying what is waited for;
// every command meanwhile is refused with its title and what can be done,
// and no second request goes out; the answer's alert shows when it comes.
TEST_F(AccountPagesTest, WhileTheServiceTakesItsTimeTheScreenSaysWhatItWaitsForAndRefusesInput) {
    struct Case {
        const char* name;
        const char* method;
        std::function<void()> act;
        const char* button;
        const char* waiting;
        const char* answer;
    };
    const Case cases[] = {
        {"login", "getUserid",
         [this] {
             auto* screen = openLogin();
             fill(*screen->email(), "ann@example.com");
             fill(*screen->password(), kPassword);
         },
         "Save", "Logging in...",
         "Success: Your login information has been saved and your tasks are being synchronized."},
        {"creation", "createAccount",
         [this] {
             auto* screen = openNewAccount();
             fill(*screen->email(), "carol@example.com");
             fill(*screen->password(), "carols-pass");
             fill(*screen->password2(), "carols-pass");
         },
         "Create Account", "Creating account...",
         "Success: Your Plinkora account has been created and your tasks will begin syncing."},
    };
    SyncBarController::sharedController().setSleeping(true);   // the syncs the answers ask for are not run here
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        service().delayAnswer(c.method, 600);   // answered once the stalls are released
        ASSERT_TRUE(tap(c.button));
        auto waiting = platform::AlertView::frontmostAlert();
        ASSERT_NE(waiting, nullptr) << "the main thread waited for the service";
        EXPECT_EQ(waiting->title(), c.waiting);
        EXPECT_EQ(waiting->numberOfButtons(), 0);
        EXPECT_TRUE(AccountPage::requestWaiting());
        const std::string refusal =
            "\"" + std::string(c.waiting) + "\" is under way: it takes no answer; wait for it (wait SECONDS) or quit";
        for (const std::string& command : {"tap " + std::string(c.button), std::string("answer OK"),
                                           std::string("back"), std::string("tab Tasks")}) {
            const platform::DriverResult refused = platform::Driver::run(command);
            EXPECT_FALSE(refused.ok) << command;
            EXPECT_EQ(refused.message, refusal) << command;
        }
        // Released until the answer has come (a release before the call reached the service holds nothing).
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [this] {
                service().releaseStalls();
                return !AccountPage::requestWaiting();
            },
            30.0));
        awaitAnswer();
        EXPECT_EQ(alertText(), c.answer);
        EXPECT_EQ(service().callCount(c.method), 1) << "one request";
        ASSERT_TRUE(answer("OK"));
        runUntilIdle();
        EXPECT_EQ(top(), root_.get());
    }
}

// The application going away while the service holds the login's answer
// (its termination: the clean-up's cancel, then the workers' stop), or
// after the answer came but before the main thread took it: no answer is
// shown, the request ends at once, and the login is not half done: the
// e-mail stays stored (as after a failed login), the user id the look-up
// stored is taken back, in memory and in the settings file.
TEST_F(AccountPagesTest, ALeaveWhileTheLoginWaitsStopsItAndLeavesNoHalfLogin) {
    for (bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "answered, not yet taken" : "waiting for the service");
        auto* screen = openLogin();
        fill(*screen->email(), "ann@example.com");
        fill(*screen->password(), kPassword);
        if (!answered) service().injectFault("getUserid", LocalTestService::Fault::Stall);
        ASSERT_TRUE(tap("Save"));
        EXPECT_EQ(alertText(), "Logging in...: ");
        if (answered) {
            // The worker ends with the answer handed to the main thread, which has not run since.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (platform::WorkerThread::runningCount() > 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(PZPrefs::loginUserid(), "12345") << "the look-up stored the user id";
        } else {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (service().callCount("getUserid") == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The clean-up's save as the application resigns, before its termination
        // (with an answer in, the user id the look-up stored goes to the file here).
        PZPrefs::save();
        const auto leave = std::chrono::steady_clock::now();
        platform::Application::terminate();
        platform::WorkerThread::cancelAndJoinAll();
        EXPECT_LT(std::chrono::steady_clock::now() - leave, std::chrono::seconds(2));
        runUntilIdle();
        EXPECT_EQ(alertText().find("Success"), std::string::npos) << alertText();
        EXPECT_EQ(alertText().find("Login Failed"), std::string::npos) << alertText();
        EXPECT_EQ(PZPrefs::loginEmail(), "ann@example.com");
        EXPECT_FALSE(PZPrefs::loginUserid().has_value());
        const auto saved = platform::Value::fromPropertyList(
            platform::AtomicFile::read(platform::UserDefaults::standard().filePath()).value_or(std::vector<std::uint8_t>{}));
        ASSERT_TRUE(saved);
        EXPECT_EQ((*saved)["LoginEmail"].stringValue(), "ann@example.com");
        EXPECT_TRUE((*saved)["LoginUserid"].isNull());
        EXPECT_FALSE(PZPrefs::isLoginValid());
        service().releaseStalls();
        forgetSettings();
        PZPrefs::loginEmailRemove();
        settings_->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
}

// What the success alert calls saved is in the settings file as it shows,
// and a setting changed afterwards reaches the file a moment later (not
// only at the quit), once the store has been quiet for two seconds.
TEST_F(AccountPagesTest, TheLoginIsOnDiskAsItsAlertShowsAndLaterChangesSoonAfter) {
    PrefsAutosave::start();
    const auto onDisk = &settingsOnDisk;
    auto* screen = openLogin();
    fill(*screen->email(), "ann@example.com");
    fill(*screen->password(), kPassword);
    ASSERT_TRUE(tap("Save"));
    // Taken as the main thread runs, before any timer could have saved.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return !AccountPage::requestWaiting(); }, 30.0));
    ASSERT_EQ(alertText(), "Success: Your login information has been saved and your tasks are being synchronized.");
    EXPECT_EQ(onDisk()["LoginUserid"].stringValue(), "12345");
    EXPECT_EQ(onDisk()["LoginEmail"].stringValue(), "ann@example.com");
    EXPECT_EQ(onDisk()["SyncPref"].integerValue(), 0);
    EXPECT_EQ(platform::SecretStore::get("LoginPassword"), kPassword);
    ASSERT_TRUE(answer("OK"));
    waitForSyncEnd();

    // A switch of the Synchronization page: saved 2 s after the last change.
    PZPrefs::save();
    PZPrefs::setSyncOnEditType(true);
    advance(1.0);
    PZPrefs::setShouldSyncTimezone(false);
    advance(1.9);
    EXPECT_FALSE(onDisk()["SyncEditPref"].boolValue()) << "saved while changes still came";
    advance(0.2);
    EXPECT_TRUE(onDisk()["SyncEditPref"].boolValue());
    EXPECT_FALSE(onDisk()["SyncTimezone"].boolValue());
    PrefsAutosave::stop();
}

// A login or a new account the service accepted that cannot be written on
// this device (a full disk; a settings or secrets folder that cannot be
// written): no "Success" but "Login Not Saved" with the reason, saying
// plainly that the login was not saved, and the page stays. The files keep
// what they held, and the login is not kept at all (no e-mail or user id
// for the autosave to write, no password or key in the secret store). With
// the trouble gone, Save on the login page writes it, and then "Success"
// shows.
TEST_F(AccountPagesTest, ALoginThatCannotBeWrittenIsNotCalledSavedAndTheAlertSaysWhy) {
    using Kind = WriteTrouble::Kind;
    struct Case {
        const char* name;
        bool newAccount;
        Kind trouble;
        bool secrets;   // the secrets folder cannot be written, else the settings folder
        const char* reason;
    };
    const Case cases[] = {
        {"login, full disk", false, Kind::FullDisk, false, FullDisk::kReason},
        {"login, settings folder", false, Kind::FolderNotWritable, false, "Not a directory"},
        {"login, secrets folder", false, Kind::FolderNotWritable, true, "not a folder"},
        {"new account, settings folder", true, Kind::FolderNotWritable, false, "Not a directory"},
        {"new account, secrets folder", true, Kind::FolderNotWritable, true, "not a folder"},
    };
    const auto onDisk = &settingsOnDisk;
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string email = c.newAccount ? "carol" + std::to_string(++made) + "@example.com" : "ann@example.com";
        const std::string password = c.newAccount ? "carols-pass" : kPassword;
        platform::ViewController* screen = nullptr;
        if (c.newAccount) {
            auto* page = openNewAccount();
            fill(*page->email(), email);
            fill(*page->password(), password);
            fill(*page->password2(), password);
            screen = page;
            ASSERT_TRUE(tap("Create Account"));
        } else {
            auto* page = openLogin();
            fill(*page->email(), email);
            fill(*page->password(), password);
            screen = page;
            ASSERT_TRUE(tap("Save"));
        }
        // The service has answered; the answer is taken while the files cannot be written.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (platform::WorkerThread::runningCount() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        WriteTrouble trouble;
        trouble.start(c.trouble, c.secrets ? platform::Paths::secrets() : platform::Paths::preferences());
        awaitAnswer();
        trouble.end();
        ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1u) << alertText();
        const std::string said = alertText();
        EXPECT_EQ(said.rfind("Login Not Saved: ", 0), 0u) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_EQ(said.find("You are logged in"), std::string::npos) << said;
        EXPECT_NE(said.find("login was not"), std::string::npos) << said;
        EXPECT_EQ(said.find(password), std::string::npos);
        EXPECT_EQ(top(), screen);
        EXPECT_TRUE(onDisk()["LoginUserid"].isNull());
        // Not kept at all: no secret of it is left, and what the autosave
        // (or a quit) writes names no account.
        EXPECT_FALSE(platform::SecretStore::get("LoginPassword").has_value());
        EXPECT_FALSE(platform::SecretStore::get("APIKey").has_value());
        EXPECT_EQ(PZPrefs::loginEmail(), std::nullopt);
        EXPECT_FALSE(PZPrefs::isLoginValid());
        PZPrefs::save();
        EXPECT_TRUE(onDisk()["LoginEmail"].isNull());
        EXPECT_TRUE(onDisk()["LoginUserid"].isNull());
        ASSERT_TRUE(answer("OK"));
        EXPECT_EQ(top(), screen);

        if (!c.newAccount) {
            EXPECT_EQ(static_cast<OnlineCredentials*>(screen)->email()->text(), email);
            fill(*static_cast<OnlineCredentials*>(screen)->password(), password);
            ASSERT_TRUE(tap("Save"));
            awaitAnswer();
            EXPECT_EQ(alertText(),
                      "Success: Your login information has been saved and your tasks are being synchronized.");
            EXPECT_EQ(onDisk()["LoginUserid"].stringValue(), "12345");
            EXPECT_EQ(platform::SecretStore::get("LoginPassword"), password);
            ASSERT_TRUE(answer("OK"));
            waitForSyncEnd();
        }
        forgetSettings();
        PZPrefs::loginEmailRemove();
        PZPrefs::loginPasswordRemove();
        PZPrefs::loginUseridRemove();
        PZPrefs::apiKeyRemove();
        PZPrefs::save();
        settings_->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
}

// An unlink or a clear of the login that cannot be done whole: the
// settings folder cannot be written (the first step), or a later step is
// refused (the secrets folder, the database) after the settings file had
// taken the change. The page says so with the reason, and the login (its
// settings, password and key), its stamps and the linked records are as
// they were, in memory, in the settings file as it is now (no save here)
// and in the secret store: a process ended now keeps the account and its
// records linked.
TEST_F(AccountPagesTest, AnUnlinkOrAClearNotDoneWholeChangesNothingOnDiskOrInMemory) {
    enum class Trouble { SettingsFolder, FullDisk, SecretsFolder, Database };
    struct Case {
        const char* name;
        bool unlink;   // else the login cleared
        Trouble trouble;
        const char* title;
        const char* reason;
    };
    const Case cases[] = {
        {"unlink, settings folder", true, Trouble::SettingsFolder, "Not Unlinked", "Not a directory"},
        {"unlink, full disk", true, Trouble::FullDisk, "Not Unlinked", FullDisk::kReason},
        {"unlink, secrets folder", true, Trouble::SecretsFolder, "Not Unlinked", LockedFolder::kReason},
        {"unlink, database", true, Trouble::Database, "Not Unlinked", "database is locked"},
        {"clear, settings folder", false, Trouble::SettingsFolder, "Login Not Cleared", "Not a directory"},
        {"clear, full disk", false, Trouble::FullDisk, "Login Not Cleared", FullDisk::kReason},
        {"clear, secrets folder", false, Trouble::SecretsFolder, "Login Not Cleared", LockedFolder::kReason},
    };
    const auto fileNow = &settingsOnDisk;
    seedLinkedRecords();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logInWithStamps();
        PZPrefs::save();
        const std::string before = accountAndRecords();
        const auto file = fileNow();
        auto* screen = openLogin();
        if (c.unlink) {
            ASSERT_TRUE(tap("Unlink Accounts"));
        } else {
            fill(*screen->email(), "");
            fill(*screen->password(), "");
        }
        {
            std::optional<FolderNotWritable> settingsFolder;
            std::optional<FullDisk> full;
            std::optional<LockedFolder> secrets;
            std::optional<HeldWrite> database;
            switch (c.trouble) {
                case Trouble::SettingsFolder: settingsFolder.emplace(platform::Paths::preferences()); break;
                case Trouble::FullDisk: full.emplace(); break;
                case Trouble::SecretsFolder:
                    secrets.emplace(platform::Paths::secrets());
                    if (!secrets->locked()) GTEST_SKIP() << "this file system keeps no immutable flag";
                    break;
                case Trouble::Database: database.emplace(); break;
            }
            ASSERT_TRUE(c.unlink ? answer("Unlink Them") : tap("Save"));
        }
        auto alert = platform::AlertView::frontmostAlert();
        ASSERT_NE(alert, nullptr) << "the step that was not done says nothing";
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_NE(alert->message().find(c.reason), std::string::npos) << alert->message();
        EXPECT_EQ(accountAndRecords(), before);
        EXPECT_TRUE(fileNow() == file) << "the settings file names the account as before";
        EXPECT_EQ(platform::SecretStore::get("LoginPassword"), kPassword);
        EXPECT_EQ(platform::SecretStore::get("APIKey"), "ann-key");
        runUntilIdle();
        EXPECT_EQ(top(), screen) << "the screen stays";
        ASSERT_TRUE(answer("OK"));
        settings_->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
}

// Saving a login ends the session of the login kept before at once, as
// the e-mail is stored: a login the service refuses, with the same account
// or another one, leaves the typed e-mail with no user id, no session key
// and no last sync, and the password as it was; the records stay linked.
TEST_F(AccountPagesTest, ALoginEndsTheEarlierSessionWhateverItsAnswer) {
    struct Case {
        const char* name;
        const char* email;
        bool confirm;   // another account: "Yes" to "Confirm Change"
    };
    const Case cases[] = {
        {"same account", "ann@example.com", false},
        {"another account", "bob@example.com", true},
    };
    seedLinkedRecords();
    const std::string linked = tasksAsText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logInWithStamps();
        auto* screen = openLogin();
        fill(*screen->email(), c.email);
        fill(*screen->password(), "wrong-pass");
        ASSERT_TRUE(tap("Save"));
        if (c.confirm) {
            ASSERT_TRUE(answer("Yes"));
        }
        awaitAnswer();
        EXPECT_EQ(alertText(), "Login Failed: Please double check your email and password.");
        EXPECT_FALSE(PZPrefs::apiKey().has_value());
        EXPECT_FALSE(platform::SecretStore::get("APIKey").has_value());
        EXPECT_EQ(PZPrefs::loginEmail(), c.email);
        EXPECT_FALSE(PZPrefs::loginUserid().has_value());
        EXPECT_FALSE(PZPrefs::lastSync().has_value());
        EXPECT_EQ(PZPrefs::loginPassword(), kPassword);
        EXPECT_EQ(tasksAsText(), linked);
        ASSERT_TRUE(answer("OK"));
        settings_->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
}

// While the secret store keeps the earlier session key, saving a login
// changes nothing, says so with the reason, and sends no request.
TEST_F(AccountPagesTest, ALoginWhoseEarlierKeyCannotGoChangesNothing) {
    logInWithStamps();
    const std::string before = accountAndRecords();
    const auto asked = service().callCount("getUserid");
    auto* screen = openLogin();
    fill(*screen->password(), kPassword);
    {
        LockedFolder locked(platform::Paths::secrets());
        if (!locked.locked()) GTEST_SKIP() << "this file system keeps no immutable flag";
        ASSERT_TRUE(tap("Save"));
    }
    EXPECT_EQ(platform::AlertView::frontmostAlert()->title(), "Login Not Saved");
    EXPECT_NE(alertText().find(LockedFolder::kReason), std::string::npos) << alertText();
    EXPECT_EQ(accountAndRecords(), before);
    EXPECT_EQ(service().callCount("getUserid"), asked);
    ASSERT_TRUE(answer("OK"));
    settings_->popToRootViewControllerAnimated(false);
    runUntilIdle();
}

// A login (the same account's, or another's after "Confirm Change") or a
// new account refused while a sync runs, or while the service cannot be
// reached: "Network Unavailable", and nothing changed (the login, its
// password and key, the stamps and settings, in memory, in the secret store
// and in the settings file; the records; no request sent). The sync under
// way goes on with the login as it was and completes, signing in no more.
TEST_F(AccountPagesTest, ALoginOrNewAccountRefusedWhileASyncRunsOrOfflineChangesNothing) {
    struct Case {
        const char* name;
        bool syncRuns;   // else: no network
        std::function<void()> save;
        const char* alert;
    };
    const std::string busy =
        "Network Unavailable: Your account is doing a synchronization right now. Please wait for it to finish.";
    const std::string offline = "Network Unavailable: You are not currently connected to the internet.";
    const auto logInAs = [this](const char* email, const char* password, bool confirm) {
        return [this, email, password, confirm] {
            auto* screen = openLogin();
            fill(*screen->email(), email);
            fill(*screen->password(), password);
            ASSERT_TRUE(tap("Save"));
            if (confirm) {
                ASSERT_EQ(platform::AlertView::frontmostAlert()->title(), "Confirm Change");
                ASSERT_TRUE(answer("Yes"));
            }
        };
    };
    const auto create = [this] {
        auto* screen = openNewAccount();
        fill(*screen->email(), "carol@example.com");
        fill(*screen->password(), "carols-pass");
        fill(*screen->password2(), "carols-pass");
        ASSERT_TRUE(tap("Create Account"));
    };
    const Case cases[] = {
        {"the same account, a sync running", true, logInAs("ann@example.com", kPassword, false), busy.c_str()},
        {"another account, a sync running", true, logInAs("bob@example.com", "bobs-pass", true), busy.c_str()},
        {"a new account, a sync running", true, create, busy.c_str()},
        {"the same account, offline", false, logInAs("ann@example.com", kPassword, false), offline.c_str()},
        {"another account, offline", false, logInAs("bob@example.com", "bobs-pass", true), offline.c_str()},
    };
    logIn("ann@example.com", kPassword, "12345");
    insertRow("INSERT INTO tasks (title, pzid, dirty) VALUES ('new', 0, 1)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PZPrefs::lastSyncRemove();
        if (c.syncRuns) {
            holdAFullSync();
        } else {
            // (The offline cases come last: the network stays away until the test ends.)
            platform::NetworkReachability::simulateFlags(0);
        }
        PZPrefs::save();
        const std::string before = accountAndRecords();
        const platform::Value beforeOnDisk = settingsOnDisk();
        const auto asked = service().calls().size();
        c.save();
        runUntilIdle();
        EXPECT_EQ(alertText(), c.alert);
        EXPECT_FALSE(AccountPage::requestWaiting());
        EXPECT_EQ(accountAndRecords(), before);
        EXPECT_EQ(platform::SecretStore::get("LoginPassword"), kPassword);
        PZPrefs::save();
        EXPECT_EQ(settingsOnDisk(), beforeOnDisk);
        EXPECT_EQ(service().calls().size(), asked) << "nothing sent";
        ASSERT_TRUE(answer("OK"));
        if (c.syncRuns) {
            service().releaseStalls();
            waitForSyncEnd();
            EXPECT_TRUE(PZPrefs::lastSync().has_value()) << "the sync under way completed";
            EXPECT_EQ(alertText(), "") << "no sign-in failure";
            EXPECT_EQ(service().callCount("getUserid"), 0);
            EXPECT_EQ(PZPrefs::loginUserid(), "12345");
            EXPECT_EQ(count("SELECT count(*) AS n FROM tasks WHERE pzid=0"), 0) << "the task reached Ann's account";
        }
        settings_->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
}

// Either forced sync confirmed while a sync runs: "Network Unavailable",
// and the records, the stamps and the login stay as they were (no records
// marked, no stamps zeroed for a sync that would not start); the page stays.
// The sync under way completes.
TEST_F(AccountPagesTest, AForcedSyncConfirmedWhileASyncRunsChangesNothing) {
    logIn("ann@example.com", kPassword, "12345");
    insertRow("INSERT INTO tasks (title, pzid, dirty) VALUES ('new', 0, 1)");
    for (const char* button : {"Force Device -> Plinkora Sync", "Force Plinkora -> Device Sync"}) {
        SCOPED_TRACE(button);
        holdAFullSync();
        auto* screen = openLogin();
        const std::string before = accountAndRecords();
        ASSERT_TRUE(tap(button));
        ASSERT_TRUE(answer("Sync"));
        runUntilIdle();
        EXPECT_EQ(alertText(),
                  "Network Unavailable: Your account is doing a synchronization right now. Please wait for it to "
                  "finish.");
        EXPECT_EQ(accountAndRecords(), before);
        EXPECT_EQ(top(), screen);
        ASSERT_TRUE(answer("OK"));
        service().releaseStalls();
        waitForSyncEnd();
        EXPECT_TRUE(PZPrefs::lastSync().has_value()) << "the sync under way completed";
        EXPECT_EQ(alertText(), "");
        settings_->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
}

TEST_F(AccountPagesTest, CreatingAnAccountChecksInOrder) {
    auto* screen = openNewAccount();
    struct Case {
        const char* email;
        const char* password;
        const char* confirmation;
        const char* alert;
    };
    const Case cases[] = {
        {"a@b.c", "secret1", "secret1", "Invalid Email: Please enter a valid email address."},
        {"ab@c.d", "abcde", "zzzzz", "Password Too Short: Please enter a password of at least 6 characters."},
        {"ab@c.d", "abcdef", "abcdeg", "Passwords Didn't Match: Your passwords didn't match. Please try again."},
        {"ann@example.com", "abcdef", "abcdef",
         "Account Creation Failed: The email address you entered is already registered."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alert);
        fill(*screen->email(), c.email);
        fill(*screen->password(), c.password);
        fill(*screen->password2(), c.confirmation);
        ASSERT_TRUE(tap("Create Account"));
        awaitAnswer();
        EXPECT_EQ(alertText(), c.alert);
        EXPECT_FALSE(PZPrefs::loginEmail().has_value());
        platform::AlertView::resetAll();
    }
    platform::NetworkReachability::simulateFlags(0);
    fill(*screen->email(), "ab@c.d");
    fill(*screen->password(), "abcdef");
    fill(*screen->password2(), "abcdef");
    ASSERT_TRUE(tap("Create Account"));
    EXPECT_EQ(alertText(), "Network Unavailable: You are not currently connected to the internet.");
}

TEST_F(AccountPagesTest, ANewAccountStoresTheLoginAndTakesTheRecordsAsAdditions) {
    seedLinkedRecords();
    PZPrefs::setLastaddedit(1234);
    auto* screen = openNewAccount();
    EXPECT_TRUE(screen->password()->isSecureTextEntry());
    fill(*screen->email(), "carol@example.com");
    fill(*screen->password(), "carols-pass");
    fill(*screen->password2(), "carols-pass");
    ASSERT_TRUE(tap("Create Account"));
    awaitAnswer();
    EXPECT_EQ(alertText(),
              "Success: Your Plinkora account has been created and your tasks will begin syncing.");
    EXPECT_EQ(PZPrefs::loginEmail(), "carol@example.com");
    EXPECT_TRUE(PZPrefs::isLoginValid());
    EXPECT_EQ(PZPrefs::lastAddEdit(), 0);
    EXPECT_EQ(count("SELECT count(*) AS n FROM tasks WHERE pzid!=0 OR dirty=0"), 0);
    EXPECT_EQ(count("SELECT count(*) AS n FROM queuedDeletes"), 0);
    EXPECT_EQ(everythingWritten().find("carols-pass"), std::string::npos);

    ASSERT_TRUE(answer("OK"));
    EXPECT_EQ(top(), root_.get());
    waitForSyncEnd();
    EXPECT_EQ(service().account("carol@example.com")->kinds["tasks"].records.size(), 3u);
    EXPECT_EQ(everythingWritten().find("carols-pass"), std::string::npos);
}

TEST_F(AccountPagesTest, TheStoredPasswordNeverShows) {
    logIn("ann@example.com", kPassword, "12345");
    auto* screen = openLogin();
    EXPECT_TRUE(screen->password()->isSecureTextEntry());
    EXPECT_EQ(screen->email()->text(), "ann@example.com");
    EXPECT_EQ(screen->password()->text(), OnlineCredentials::kPasswordMask);
    EXPECT_FALSE(screen->clearButton()->isHidden());
    EXPECT_FALSE(screen->iphoneToWebButton()->isHidden());
    EXPECT_FALSE(screen->webToiPhoneButton()->isHidden());

    // The same e-mail, the password left as shown: logs in again with the stored one, without asking.
    ASSERT_TRUE(tap("Save"));
    awaitAnswer();
    EXPECT_EQ(alertText(), "Success: Your login information has been saved and your tasks are being synchronized.");
    EXPECT_EQ(PZPrefs::loginPassword(), kPassword);
    EXPECT_EQ(service().callCount("getUserid"), 1);
    EXPECT_EQ(everythingWritten().find(kPassword), std::string::npos);
    const int before = settingsChanged_;
    ASSERT_TRUE(answer("OK"));
    EXPECT_EQ(settingsChanged_, before + 2);   // the click, then the end of the alert
    EXPECT_EQ(top(), root_.get());
    waitForSyncEnd();
    EXPECT_EQ(everythingWritten().find(kPassword), std::string::npos);

    // An empty field hides the account buttons.
    PZPrefs::loginEmailRemove();
    auto* again = openLogin();
    EXPECT_TRUE(again->clearButton()->isHidden());
    EXPECT_TRUE(again->webToiPhoneButton()->isHidden());
}

// A login that never reached the service says what failed instead of
// blaming the password; a refused password still says so. Account creation
// tells the same.
TEST_F(AccountPagesTest, AFailedLoginSaysWhetherTheConnectionTheCertificateOrThePasswordFailed) {
    LocalTestService stranger(true);   // a certificate of an authority nobody trusts
    stranger.addAccount("ann@example.com", kPassword, "12345");
    const std::string certificate =
        "Couldn't connect to Plinkora: its certificate could not be verified, so your email and password were not sent.";
    struct Case {
        std::string address, password, login, creation;
    } cases[] = {
        {stranger.address(), kPassword, "Login Failed: " + certificate, "Account Creation Failed: " + certificate},
        {"https://127.0.0.1:1", kPassword, "Login Failed: Couldn't connect to Plinkora.",
         "Account Creation Failed: Couldn't connect to Plinkora."},
        {service().address(), "wrong-pass", "Login Failed: Please double check your email and password.",
         "Account Creation Failed: The email address you entered is already registered."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Network::setServiceAddress(c.address);
        auto* login = openLogin();
        fill(*login->email(), "ann@example.com");
        fill(*login->password(), c.password);
        ASSERT_TRUE(tap("Save"));
        awaitAnswer();
        EXPECT_EQ(alertText(), c.login);
        EXPECT_FALSE(PZPrefs::isLoginValid());
        ASSERT_TRUE(answer("OK"));
        settings_->popToRootViewControllerAnimated(false);
        auto* creation = openNewAccount();
        fill(*creation->email(), "ann@example.com");
        fill(*creation->password(), "abcdef");
        fill(*creation->password2(), "abcdef");
        ASSERT_TRUE(tap("Create Account"));
        awaitAnswer();
        EXPECT_EQ(alertText(), c.creation);
        ASSERT_TRUE(answer("OK"));
        settings_->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
    EXPECT_TRUE(stranger.calls().empty()) << "nothing was sent to the service not believed";
}

TEST_F(AccountPagesTest, EmptyFieldsClearTheLoginWithoutAlert) {
    logIn("ann@example.com", kPassword, "12345");
    PZPrefs::setAPIKey("k");
    auto* screen = openLogin();
    fill(*screen->email(), "");
    fill(*screen->password(), "x");
    ASSERT_TRUE(tap("Save"));
    EXPECT_EQ(top(), root_.get());
    EXPECT_EQ(alertText(), "");
    EXPECT_EQ(settingsChanged_, 0);
    EXPECT_FALSE(PZPrefs::loginEmail().has_value());
    EXPECT_FALSE(PZPrefs::loginPassword().has_value());
    EXPECT_FALSE(PZPrefs::isLoginValid());
    EXPECT_FALSE(PZPrefs::apiKey().has_value());
}

TEST_F(AccountPagesTest, AnotherAccountAsksFirstAndTakesTheRecordsOnlyOnceItsLoginSucceeded) {
    seedLinkedRecords();
    logIn("ann@example.com", kPassword, "12345");
    const std::string linked = tasksAsText();
    auto* screen = openLogin();
    fill(*screen->email(), "bob@example.com");
    fill(*screen->password(), "wrong-pass");
    ASSERT_TRUE(tap("Save"));
    EXPECT_EQ(platform::AlertView::frontmostAlert()->title(), "Confirm Change");
    ASSERT_TRUE(answer("Cancel"));
    EXPECT_EQ(settingsChanged_, 1);
    EXPECT_EQ(PZPrefs::loginEmail(), "ann@example.com");
    EXPECT_EQ(service().callCount("getUserid"), 0);

    // Confirmed, the login fails: the records stay linked.
    ASSERT_TRUE(tap("Save"));
    ASSERT_TRUE(answer("Yes"));
    awaitAnswer();
    EXPECT_EQ(alertText(), "Login Failed: Please double check your email and password.");
    EXPECT_EQ(tasksAsText(), linked);
    EXPECT_EQ(count("SELECT count(*) AS n FROM queuedDeletes"), 1);
    EXPECT_EQ(PZPrefs::loginEmail(), "bob@example.com");
    EXPECT_FALSE(PZPrefs::isLoginValid());
    EXPECT_FALSE(PZPrefs::loginUserid().has_value()) << "removed, not left empty";
    ASSERT_TRUE(answer("OK"));

    // Logged in as Ann again, the change to Bob with his password: the records become Bob's additions.
    logIn("ann@example.com", kPassword, "12345");
    fill(*screen->email(), "bob@example.com");
    fill(*screen->password(), "bobs-pass");
    ASSERT_TRUE(tap("Save"));
    ASSERT_TRUE(answer("Yes"));
    awaitAnswer();
    EXPECT_EQ(alertText(), "Success: Your login information has been saved and your tasks are being synchronized.");
    EXPECT_EQ(tasksAsText(), "synced:0:1 also synced:0:1 new:0:1 ");
    EXPECT_EQ(count("SELECT count(*) AS n FROM folders WHERE pzid!=0 OR dirty=0"), 0);
    EXPECT_EQ(count("SELECT count(*) AS n FROM queuedDeletes"), 0);
    EXPECT_EQ(PZPrefs::loginUserid(), "67890");
    EXPECT_EQ(PZPrefs::startupSyncType(), 0);
    EXPECT_FALSE(PZPrefs::syncOnEditType());
}

TEST_F(AccountPagesTest, UnlinkingSwitchesPushAlarmsToLocalOnesAndForgetsTheAccount) {
    seedLinkedRecords();
    logIn("ann@example.com", kPassword, "12345");
    PZPrefs::setAlertType(2);
    PZPrefs::setUsingSubtasks(true);
    PZPrefs::setLastFolderEdit(99);
    platform::RemoteNotifications::registerForRemoteNotificationTypes(7);
    openLogin();
    ASSERT_TRUE(tap("Unlink Accounts"));
    EXPECT_EQ(platform::AlertView::frontmostAlert()->title(), "Confirm Unlinking");
    ASSERT_TRUE(answer("Unlink Them"));
    EXPECT_EQ(PZPrefs::alertType(), 1);
    EXPECT_EQ(platform::RemoteNotifications::unregistrations(), 1);
    EXPECT_FALSE(PZPrefs::loginEmail().has_value());
    EXPECT_FALSE(PZPrefs::loginPassword().has_value());
    EXPECT_FALSE(PZPrefs::isLoginValid());
    EXPECT_FALSE(PZPrefs::usingSubtasks());
    EXPECT_EQ(PZPrefs::startupSyncType(), 1);
    EXPECT_TRUE(PZPrefs::syncOnEditType());
    EXPECT_EQ(PZPrefs::lastFolderEdit(), 0);
    EXPECT_EQ(tasksAsText(), "synced:0:1 also synced:0:1 new:0:1 ");
    EXPECT_EQ(count("SELECT count(*) AS n FROM queuedDeletes"), 0);
    EXPECT_EQ(settingsChanged_, 1);
    runUntilIdle();
    EXPECT_EQ(top(), root_.get());
}

TEST_F(AccountPagesTest, ForcedSyncsEitherWay) {
    seedLinkedRecords();
    logIn("ann@example.com", kPassword, "12345");
    SyncBarController::sharedController().setSleeping(true);   // the requested syncs are not run here
    openLogin();
    ASSERT_TRUE(tap("Force Device -> Plinkora Sync"));
    ASSERT_TRUE(answer("Sync"));
    EXPECT_EQ(count("SELECT count(*) AS n FROM tasks WHERE pzid!=0 AND dirty=0"), 0);
    EXPECT_EQ(count("SELECT count(*) AS n FROM folders WHERE pzid!=0 AND dirty=0"), 0);
    runUntilIdle();
    EXPECT_EQ(top(), root_.get());

    PZPrefs::setLastaddedit(77);
    PZPrefs::setLastDelete(78);
    PZPrefs::setLastSyncTime(79);
    openLogin();
    ASSERT_TRUE(tap("Force Plinkora -> Device Sync"));
    ASSERT_TRUE(answer("Sync"));
    EXPECT_EQ(count("SELECT count(*) AS n FROM tasks WHERE dirty!=0"), 0);
    EXPECT_EQ(PZPrefs::lastAddEdit(), 0);
    EXPECT_EQ(PZPrefs::lastDelete(), 0);
    EXPECT_EQ(PZPrefs::lastSyncTime(), 0);
    EXPECT_EQ(settingsChanged_, 2);
}

}  // namespace

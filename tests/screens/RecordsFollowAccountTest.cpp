// The records follow their account, against the local test service, whose
// record numbers overlap between accounts: Ann's Alpha, Beta and Gamma are
// her 1-3, Bob's own "Other one" his 1. The device, logged in to Ann and
// synced, moves to Bob by the three roads of the account page (unlink then
// log in, a change of account, a mistyped password first), with the process
// ended at each step of the unlink and of the change (the disk as it was at
// that moment is what the next launch finds), and with a quick add's answer
// coming after the unlink. After each, two syncs leave Bob holding Other
// one, Alpha, Beta and Gamma, and the device the same four under Bob's
// numbers: nothing of Bob's replaced, nothing left behind under Ann's.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "app/PlinkoraAppDelegate.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/Paths.hpp"
#include "platform/UserDefaults.hpp"
#include "screens/notebook_settings/settings/OnlineCredentials.hpp"
#include "shell/PZPrefs.hpp"
#include "store/AccountLink.hpp"
#include "store/DatabaseFileCheck.hpp"
#include "store/Task.hpp"
#include "tests/screens/SettingsFixture.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kAnn = "ann@example.com";
constexpr const char* kAnnPass = "anns-pass";
constexpr const char* kBob = "bob@example.com";
constexpr const char* kBobPass = "bobs-pass";

// Another program holds the database's write when an account step's
// records wait for it, and the process ends right there: what the disk
// held at that moment (the settings file, the secrets) is kept, to be put
// back once the step has given up and rolled its own changes back (which a
// process that ended never does).
class EndedAtTheRecordsWait {
public:
    explicit EndedAtTheRecordsWait(fs::path keep) : keep_(std::move(keep)) {
        sqlite3* db = PlinkoraDB::sharedDB().sqliteDB();
        EXPECT_EQ(sqlite3_open(sqlite3_db_filename(db, "main"), &other_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_busy_handler(db, &EndedAtTheRecordsWait::waiting, this);
    }
    ~EndedAtTheRecordsWait() {
        sqlite3_exec(other_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other_);
        sqlite3_busy_timeout(PlinkoraDB::sharedDB().sqliteDB(), DatabaseFileCheck::kBusyTimeoutMilliseconds);
    }
    bool waited() const { return waited_; }
    // The disk as the process left it.
    void putBackTheDisk() const {
        ASSERT_TRUE(waited_) << "the step never waited for the records";
        fs::remove_all(platform::Paths::secrets());
        fs::copy(keep_ / "secrets", platform::Paths::secrets(), fs::copy_options::recursive);
        const fs::path settings = platform::UserDefaults::standard().filePath();
        fs::remove(settings);
        if (fs::exists(keep_ / "settings")) fs::copy_file(keep_ / "settings", settings);
    }

private:
    static int waiting(void* self, int) {
        auto* ended = static_cast<EndedAtTheRecordsWait*>(self);
        if (!ended->waited_) {
            ended->waited_ = true;
            fs::remove_all(ended->keep_);
            fs::create_directories(ended->keep_);
            fs::copy(platform::Paths::secrets(), ended->keep_ / "secrets", fs::copy_options::recursive);
            const fs::path settings = platform::UserDefaults::standard().filePath();
            if (fs::exists(settings)) fs::copy_file(settings, ended->keep_ / "settings");
        }
        return 0;   // given up at once
    }

    fs::path keep_;
    sqlite3* other_ = nullptr;
    bool waited_ = false;
};

class RecordsFollowAccountTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        startService();
        service().addAccount(kAnn, kAnnPass, "12345");
        service().addAccount(kBob, kBobPass, "67890");
        for (const char* title : {"Alpha", "Beta", "Gamma"}) serviceAdds(kAnn, title);
        serviceAdds(kBob, "Other one");
        // The syncs the account page asks for are run here, one by one.
        SyncBarController::sharedController().setSleeping(true);
        openSettings(false);
    }

    void serviceAdds(const std::string& email, const std::string& title) {
        service().withAccount(email, [this, &title](LocalTestService::Account& account) {
            account.kinds["tasks"].add(LocalTestService::addedTaskFields({{"title", title}}), service().now());
        });
    }
    // A task's title to its number, on the service (an account's) or on the device.
    std::map<std::string, long> onService(const std::string& email) {
        std::map<std::string, long> out;
        auto account = service().account(email);
        EXPECT_TRUE(account.has_value());
        if (!account) return out;
        for (const auto& [id, record] : account->kinds["tasks"].records) out[record.fields.at("title")] = id;
        return out;
    }
    std::map<std::string, long> onDevice() {
        std::map<std::string, long> out;
        for (const auto& row : db_->findBySQL("SELECT title, pzid FROM tasks"))
            out[row["title"].stringValue()] = row["pzid"].integerValue();
        EXPECT_EQ(db_->findBySQL("SELECT count(*) AS n FROM tasks")[0]["n"].integerValue(),
                  static_cast<long>(out.size()))
            << "a title twice on the device";
        return out;
    }

    void sync() {
        Network::sharedNetwork().resetState();
        EXPECT_TRUE(Network::sharedNetwork().synchronize());
        runUntilIdle();
    }

    // Waits (real time) for the login's answer and its taking on the main thread.
    static void awaitAnswer() {
        ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return !AccountPage::requestWaiting(); }, 30.0));
        ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return platform::WorkerThread::runningCount() == 0; }, 30.0));
        platform::RunLoop::main().runUntilIdle();
    }
    OnlineCredentials* openLogin() {
        settings_->popToRootViewControllerAnimated(false);
        runUntilIdle();
        auto screen = OnlineCredentials::displayOnlineCredentials();
        runUntilIdle();
        return screen.get();
    }
    // Save with this login; the answer to "Confirm Change" when it is asked
    // (whether it was is returned), then the login's answer is waited for.
    bool save(const std::string& email, const std::string& password, bool confirm = true) {
        auto* screen = openLogin();
        screen->email()->setText(email);
        screen->password()->setText(password);
        EXPECT_TRUE(tap("Save"));
        const auto alert = platform::AlertView::frontmostAlert();
        const bool asked = alert && alert->title() == "Confirm Change";
        if (asked) {
            EXPECT_TRUE(answer(confirm ? "Yes" : "Cancel"));
        }
        awaitAnswer();
        return asked;
    }
    void expectSaid(const std::string& title) {
        const auto alert = platform::AlertView::frontmostAlert();
        ASSERT_NE(alert, nullptr) << "nothing said, " << title << " expected";
        EXPECT_EQ(alert->title(), title) << alert->message();
        EXPECT_TRUE(answer("OK"));
        runUntilIdle();
    }
    void unlink() {
        openLogin();
        ASSERT_TRUE(tap("Unlink Accounts"));
        ASSERT_TRUE(answer("Unlink Them"));
        runUntilIdle();
    }

    // Logged in to Ann through the page, synced: Alpha, Beta and Gamma are her 1-3 here too.
    void linkedToAnn() {
        EXPECT_FALSE(save(kAnn, kAnnPass));
        expectSaid("Success");
        sync();
        EXPECT_EQ(onDevice(), (std::map<std::string, long>{{"Alpha", 1}, {"Beta", 2}, {"Gamma", 3}}));
    }

    // The process ended: the next launch reads the disk (the screens, the
    // alerts and what was only in memory gone), then settles the account
    // before any sync.
    void relaunch() {
        settings_->popToRootViewControllerAnimated(false);
        platform::AlertView::resetAll();
        runUntilIdle();
        platform::UserDefaults::standard().reload();
        Network::sharedNetwork().resetState();
        PlinkoraAppDelegate::settleAccountAtLaunch();
    }
    fs::path keep() const { return fs::path(platform::Paths::documents()).parent_path() / "ended"; }

    // Two syncs: Bob holds the four, the device the same four under his numbers.
    void expectBobAndTheDeviceHoldTheFour() {
        EXPECT_EQ(PZPrefs::loginUserid(), "67890");
        sync();
        sync();
        const auto bob = onService(kBob);
        const auto device = onDevice();
        const std::set<std::string> four{"Alpha", "Beta", "Gamma", "Other one"};
        std::set<std::string> bobs, devices;
        for (const auto& [title, id] : bob) bobs.insert(title);
        for (const auto& [title, id] : device) devices.insert(title);
        EXPECT_EQ(bobs, four);
        EXPECT_EQ(devices, four);
        EXPECT_EQ(device, bob) << "each task under Bob's number for it";
        EXPECT_EQ(bob.count("Other one") ? bob.at("Other one") : 0, 1) << "Bob's own task replaced";
        EXPECT_EQ(onService(kAnn).size(), 3u) << "Ann's account changed";
        EXPECT_TRUE(AccountLink::stored(*db_)->isAccount("67890"));
    }
};

// Where an account step was when the process ended.
enum class Ended { Before, SettingsWritten, RecordsWaiting, After };

class RecordsFollowAccountEndedTest : public RecordsFollowAccountTest,
                                      public ::testing::WithParamInterface<Ended> {};

// Road (a): Unlink Them, the process ended at each of its steps (before it,
// once the settings no longer name Ann, once her secrets are gone too while
// the records wait for the database, after it), then Bob's login: asked
// "Confirm Change" exactly while the records are still Ann's, whatever the
// settings say.
TEST_P(RecordsFollowAccountEndedTest, AnUnlinkThenBobsLogin) {
    const Ended ended = GetParam();
    linkedToAnn();
    if (ended == Ended::SettingsWritten || ended == Ended::RecordsWaiting) {
        {
            EndedAtTheRecordsWait wait(keep());
            unlink();
            EXPECT_TRUE(wait.waited());
            wait.putBackTheDisk();
        }
        // Ended before the secrets went: the next launch finds them still there.
        if (ended == Ended::SettingsWritten) {
            ASSERT_TRUE(PZPrefs::setLoginPassword(kAnnPass));
        }
    } else if (ended == Ended::After) {
        unlink();
    }
    relaunch();
    const bool recordsAnns = ended != Ended::After;
    EXPECT_EQ(AccountLink::stored(*db_)->isAccount("12345"), recordsAnns);
    if (ended != Ended::Before) {
        EXPECT_FALSE(PZPrefs::loginEmail().has_value());
        EXPECT_FALSE(PZPrefs::loginPassword().has_value()) << "a secret of no login";
    }
    EXPECT_EQ(save(kBob, kBobPass), recordsAnns);
    expectSaid("Success");
    expectBobAndTheDeviceHoldTheFour();
}

// Road (b): Bob's login confirmed, the process ended at each step of the
// change (before it, once his password is stored, while the records wait
// for the database once the settings name Bob, after it). Ended with the
// settings naming Bob and the records Ann's, the next launch unlinks them,
// to go to Bob as additions; ended before, the login is saved again.
TEST_P(RecordsFollowAccountEndedTest, AChangeOfAccount) {
    const Ended ended = GetParam();
    linkedToAnn();
    if (ended == Ended::RecordsWaiting) {
        EndedAtTheRecordsWait wait(keep());
        EXPECT_TRUE(save(kBob, kBobPass));
        EXPECT_TRUE(wait.waited());
        wait.putBackTheDisk();
    } else if (ended == Ended::After) {
        EXPECT_TRUE(save(kBob, kBobPass));
        expectSaid("Success");
    } else if (ended == Ended::SettingsWritten) {
        // Here: ended once Bob's password was stored, before the settings
        // named him (Ann's login with Bob's password: her syncs fail).
        ASSERT_TRUE(PZPrefs::setLoginPassword(kBobPass));
    }
    relaunch();
    if (ended == Ended::RecordsWaiting) {
        EXPECT_EQ(PZPrefs::loginEmail(), kBob);
        EXPECT_EQ(PZPrefs::loginPassword(), kBobPass);
        EXPECT_EQ(onDevice(), (std::map<std::string, long>{{"Alpha", 0}, {"Beta", 0}, {"Gamma", 0}}))
            << "unlinked by the launch";
    }
    if (ended == Ended::Before || ended == Ended::SettingsWritten) {
        EXPECT_EQ(onDevice(), (std::map<std::string, long>{{"Alpha", 1}, {"Beta", 2}, {"Gamma", 3}}));
        EXPECT_TRUE(save(kBob, kBobPass));
        expectSaid("Success");
    }
    expectBobAndTheDeviceHoldTheFour();
}

std::string endedName(const ::testing::TestParamInfo<Ended>& info) {
    static const char* const names[] = {"Before", "SettingsWritten", "RecordsWaiting", "After"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EachStep, RecordsFollowAccountEndedTest,
                         ::testing::Values(Ended::Before, Ended::SettingsWritten, Ended::RecordsWaiting, Ended::After),
                         endedName);

// Road (c): Bob's login with a mistyped password fails (the settings keep
// his e-mail, not logged in, as the page always did), then the right
// password: "Confirm Change" is asked again, the records being Ann's, and
// they go to Bob. So too with a launch between the two. Back to Ann
// instead, her records stay hers (no change asked, nothing unlinked).
class RecordsFollowAccountFailedLoginTest : public RecordsFollowAccountTest,
                                            public ::testing::WithParamInterface<bool> {};

TEST_P(RecordsFollowAccountFailedLoginTest, LeavesTheRecordsAnnsUntilBobsLoginSucceeds) {
    const bool launchBetween = GetParam();
    linkedToAnn();
    EXPECT_TRUE(save(kBob, "mistyped"));
    expectSaid("Login Failed");
    EXPECT_EQ(PZPrefs::loginEmail(), kBob);
    EXPECT_FALSE(PZPrefs::isLoginValid());
    EXPECT_TRUE(AccountLink::stored(*db_)->isAccount("12345"));
    if (launchBetween) relaunch();
    EXPECT_EQ(onDevice(), (std::map<std::string, long>{{"Alpha", 1}, {"Beta", 2}, {"Gamma", 3}}));
    EXPECT_TRUE(save(kBob, kBobPass)) << "Bob's e-mail in the settings is not the records' account";
    expectSaid("Success");
    expectBobAndTheDeviceHoldTheFour();
}

INSTANTIATE_TEST_SUITE_P(AtOnceOrAfterALaunch, RecordsFollowAccountFailedLoginTest, ::testing::Bool());

TEST_F(RecordsFollowAccountTest, AFailedLoginThenAnnsAgainKeepsHerRecordsHers) {
    linkedToAnn();
    EXPECT_TRUE(save(kBob, "mistyped"));
    expectSaid("Login Failed");
    EXPECT_FALSE(save(kAnn, kAnnPass)) << "Ann's records, Ann's login";
    expectSaid("Success");
    EXPECT_EQ(onDevice(), (std::map<std::string, long>{{"Alpha", 1}, {"Beta", 2}, {"Gamma", 3}}));
    sync();
    EXPECT_EQ(onService(kAnn).size(), 3u) << "nothing sent to Ann again";
}

// Road (d): Gamma quick-added while the service takes its time to answer;
// Unlink Them meanwhile. The add's answer (Ann's number 3) comes after the
// unlink and stores nothing: Gamma stays new, and goes to Bob with the others.
TEST_F(RecordsFollowAccountTest, AnAddsAnswerAfterTheUnlinkStoresNothingOfAnnsAccount) {
    service().withAccount(kAnn, [](LocalTestService::Account& account) {
        account.kinds["tasks"].records.erase(3);
        account.kinds["tasks"].nextID = 3;
    });
    EXPECT_FALSE(save(kAnn, kAnnPass));
    expectSaid("Success");
    sync();
    auto gamma = Task::emptyObject();
    gamma->setTitle("Gamma");
    ASSERT_NE(gamma->save(), 0u);
    const auto rowid = static_cast<std::int32_t>(gamma->rowid());
    service().delayAnswer("addTask", 30);
    std::thread quickAdd([rowid] { Network::sharedNetwork().smallSync(rowid); });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([this] { return service().callCount("addTask") == 1; }, 30.0));
    unlink();
    EXPECT_EQ(onDevice(), (std::map<std::string, long>{{"Alpha", 0}, {"Beta", 0}, {"Gamma", 0}}));
    service().releaseStalls();
    quickAdd.join();
    runUntilIdle();
    EXPECT_EQ(onService(kAnn).count("Gamma"), 1u) << "Ann's service made it before the unlink";
    EXPECT_EQ(onDevice(), (std::map<std::string, long>{{"Alpha", 0}, {"Beta", 0}, {"Gamma", 0}}))
        << "the late answer wrote Ann's number, or her tasks were fetched after the unlink";
    EXPECT_EQ(db_->findBySQL("SELECT count(*) AS n FROM tasks WHERE dirty=0")[0]["n"].integerValue(), 0);
    EXPECT_FALSE(save(kBob, kBobPass)) << "the records are no account's";
    expectSaid("Success");
    expectBobAndTheDeviceHoldTheFour();
}

// A database as the previous release left it: the same schema (unchanged
// since), its records with the service's numbers, and no note of whose
// numbers they are (that release never wrote one). Made here by linking to
// Ann, syncing, and taking the note away again. Nothing is guessed from the
// settings then: the first sync under a login judges the records by what
// that account holds (a task is its own when the account holds its number
// made at the same second), so Ann's own records stay hers whatever the
// settings held meanwhile, and another account's numbers replace nothing.
// Each with the service numbering each account's records from 1 (Bob's
// then overlap Ann's) and across accounts (as the real service does).
class RecordsOfAnAccountNotKnownTest : public RecordsFollowAccountTest,
                                       public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        RecordsFollowAccountTest::SetUp();
        if (GetParam()) {
            // Bob's records numbered after Ann's, as on the real service.
            service().numberAcrossAccounts(true);
            service().withAccount(kBob, [](LocalTestService::Account& account) { account.kinds["tasks"].records.clear(); });
            serviceAdds(kBob, "Other one");
        }
        serviceAdds(kBob, "Bob's second");
        // Made on the service an hour before Ann's.
        service().withAccount(kBob, [](LocalTestService::Account& account) {
            for (auto& [id, record] : account.kinds["tasks"].records) record.added -= 3600;
        });
    }
    // Ann's records on the device under her numbers, the note taken away, then a launch.
    void asThePreviousReleaseLeftIt() {
        db_->executeSQL("DELETE FROM prefs WHERE pk=" + std::to_string(AccountLink::kKey));
        relaunch();
        EXPECT_EQ(AccountLink::current(*db_).kind, AccountLink::Kind::Unknown);
    }
    std::map<std::string, long> annsNumbers() { return onService(kAnn); }

    void bobOverAnnsNumbers(bool endedWhileJudging) {
        linkedToAnn();
        // As the change of account leaves the settings: Bob's login, no session key.
        ASSERT_TRUE(PZPrefs::apiKeyRemove());
        PZPrefs::apiKeyExpiresRemove();
        ASSERT_TRUE(PZPrefs::setLoginPassword(kBobPass));
        PZPrefs::setLoginEmail(kBob);
        PZPrefs::setLoginUserid("67890");
        PZPrefs::save();
        asThePreviousReleaseLeftIt();
        EXPECT_EQ(onDevice(), (std::map<std::string, long>{{"Alpha", 1}, {"Beta", 2}, {"Gamma", 3}}));
        const auto bobsOwn = onService(kBob);
        if (endedWhileJudging) {
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open(db_->dbPath().c_str(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_busy_timeout(db_->sqliteDB(), 20);
            Network::sharedNetwork().resetState();
            EXPECT_FALSE(Network::sharedNetwork().synchronize());
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
            sqlite3_busy_timeout(db_->sqliteDB(), DatabaseFileCheck::kBusyTimeoutMilliseconds);
            runUntilIdle();
            EXPECT_EQ(onDevice(), (std::map<std::string, long>{{"Alpha", 1}, {"Beta", 2}, {"Gamma", 3}}));
            EXPECT_EQ(AccountLink::current(*db_).kind, AccountLink::Kind::Unknown);
            relaunch();
        }
        sync();
        sync();
        const auto bob = onService(kBob);
        for (const auto& [title, id] : bobsOwn)
            EXPECT_EQ(bob.count(title) ? bob.at(title) : 0, id) << title << " replaced";
        EXPECT_EQ(bob.size(), bobsOwn.size() + 3) << "Ann's three not each once on Bob's account";
        for (const char* title : {"Alpha", "Beta", "Gamma"}) EXPECT_EQ(bob.count(title), 1u) << title;
        EXPECT_EQ(onDevice(), bob) << "each task under Bob's number for it";
        EXPECT_EQ(onService(kAnn).size(), 3u) << "Ann's account changed";
        EXPECT_TRUE(AccountLink::stored(*db_)->isAccount("67890"));
    }
    // Ann holds her three once each, and the device the same under her numbers.
    void expectAnnsThreeOnce(const std::string& beta = "Beta") {
        sync();
        const std::map<std::string, long> anns{{"Alpha", annsNumbers()["Alpha"]}, {beta, annsNumbers()[beta]},
                                               {"Gamma", annsNumbers()["Gamma"]}};
        EXPECT_EQ(onService(kAnn), anns);
        EXPECT_EQ(onDevice(), anns);
        EXPECT_TRUE(AccountLink::stored(*db_)->isAccount("12345"));
    }
};

// Road (a): the login cleared, then Ann's login again: no "Confirm
// Change", no copies; so too when a task was edited on another device
// meanwhile (still hers), and after a login whose password was mistyped.
TEST_P(RecordsOfAnAccountNotKnownTest, AnnsOwnLoginKeepsHerRecordsOnce) {
    enum Road { LoginCleared, EditedElsewhere, MistypedOnce };
    for (const Road road : {LoginCleared, EditedElsewhere, MistypedOnce}) {
        SCOPED_TRACE(road);
        linkedToAnn();
        if (road == MistypedOnce) {
            EXPECT_FALSE(save(kAnn, "mistyped"));
            expectSaid("Login Failed");
            EXPECT_EQ(PZPrefs::loginEmail(), kAnn);
        } else {
            EXPECT_FALSE(save("", ""));
            EXPECT_FALSE(PZPrefs::loginEmail().has_value());
        }
        if (road == EditedElsewhere) {
            service().withAccount(kAnn, [this](LocalTestService::Account& account) {
                account.kinds["tasks"].edit(2, {{"title", "Beta edited"}}, service().now() + 1);
            });
        }
        asThePreviousReleaseLeftIt();
        EXPECT_FALSE(save(kAnn, kAnnPass)) << "Confirm Change asked for Ann's own records";
        expectSaid("Success");
        expectAnnsThreeOnce(road == EditedElsewhere ? "Beta edited" : "Beta");
        // Back as it was for the next road.
        service().withAccount(kAnn, [this](LocalTestService::Account& account) {
            account.kinds["tasks"].edit(2, {{"title", "Beta"}}, service().now() + 2);
        });
    }
}

// Road (b): the settings name Bob while the records hold Ann's numbers (a
// change of account the previous release left half done). Bob's tasks
// replace none of the device's, and Ann's reach Bob once, as new; Ann's
// account is not touched.
TEST_P(RecordsOfAnAccountNotKnownTest, BobsLoginOverAnnsNumbersReplacesNothing) { bobOverAnnsNumbers(false); }

// The same, the process ended once the lists were read, before the records
// were judged (here: the database's write held by another program, the
// judgment rolled back as a kill leaves it): the next launch settles it.
TEST_P(RecordsOfAnAccountNotKnownTest, AJudgmentEndedBeforeTheRecordsIsSettledByTheNextLaunch) {
    bobOverAnnsNumbers(true);
}

// The previous release logged in to Ann and sent three tasks made here
// (Dev one, two and three: her 4-6, each keeping the device's own time of
// making, a few seconds before hers); then the login was cleared, or a
// password mistyped, and Gamma deleted here (its deletion queued) while
// another task was made here. Logged in again:
// - to Ann, whose account meanwhile renamed Beta, deleted Dev three and got
//   a task of its own: nothing asked, every task once on each side, Gamma
//   deleted there too, Dev three back (its deletion elsewhere is not known
//   here: the safe side);
// - to Cy, whose account, made two seconds after Ann's tasks, holds Alpha,
//   Beta, Dentist and Other one (with the service numbering each account
//   from 1: her 1-4, so two titles in common at the same numbers, and
//   another record at the number of Dev one): nothing of hers is deleted
//   or replaced, and every task of the device reaches her once, as new (a
//   copy of Alpha and Beta beside hers; Gamma's deletion forgotten).
TEST_P(RecordsOfAnAccountNotKnownTest, AJudgmentInDoubtCopiesAndLosesNothing) {
    constexpr const char* kCy = "cy@example.com";
    constexpr const char* kCyPass = "cys-pass";
    struct Road {
        const char* name;
        bool toAnn;
        bool mistyped;
        std::multiset<std::string> atLogin;   // the login's account at the end (the device holds the same)
    };
    const Road roads[] = {
        {"Ann again, her login cleared", true, false,
         {"Alpha", "Beta edited", "Dev one", "Dev two", "Dev three", "Elsewhere", "Made here"}},
        {"Ann again, a password mistyped once", true, true,
         {"Alpha", "Beta edited", "Dev one", "Dev two", "Dev three", "Elsewhere", "Made here"}},
        {"Cy, the login cleared", false, false,
         {"Alpha", "Alpha", "Beta", "Beta", "Dentist", "Other one", "Dev one", "Dev two", "Dev three", "Made here"}},
        {"Cy, a password mistyped once", false, true,
         {"Alpha", "Alpha", "Beta", "Beta", "Dentist", "Other one", "Dev one", "Dev two", "Dev three", "Made here"}},
    };
    const auto numbersAt = [this](const std::string& email) {
        std::map<long, std::string> out;
        auto account = service().account(email);
        if (account)
            for (const auto& [id, record] : account->kinds["tasks"].records) out[id] = record.fields.at("title");
        return out;
    };
    const auto titlesAt = [&numbersAt](const std::string& email) {
        std::multiset<std::string> out;
        for (const auto& [id, title] : numbersAt(email)) out.insert(title);
        return out;
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // A fresh service and device for each road: Ann's three her 1-3.
        startService();
        service().numberAcrossAccounts(GetParam());
        service().addAccount(kAnn, kAnnPass, "12345");
        const long annsMade = service().now();
        for (const char* title : {"Alpha", "Beta", "Gamma"}) serviceAdds(kAnn, title);
        service().addAccount(kCy, kCyPass, "24680");
        service().withAccount(kCy, [annsMade](LocalTestService::Account& account) {
            for (const char* title : {"Alpha", "Beta", "Dentist", "Other one"})
                account.kinds["tasks"].add(LocalTestService::addedTaskFields({{"title", title}}), annsMade + 2);
        });
        const auto cysOwn = numbersAt(kCy);
        for (const std::string& sql : {std::string("DELETE FROM tasks"), std::string("DELETE FROM queuedDeletes"),
                                       "DELETE FROM prefs WHERE pk=" + std::to_string(AccountLink::kKey)})
            db_->executeSQL(sql);
        PZPrefs::zeroSyncStamps();

        const std::map<std::string, long> annsThree = annsNumbers();
        linkedToAnn();
        for (const char* title : {"Dev one", "Dev two", "Dev three"}) {
            auto task = Task::emptyObject();
            task->setTitle(title);
            ASSERT_NE(task->save(), 0u);
        }
        sync();
        // As the previous release kept them: its own time of making, before the service's.
        db_->executeSQL("UPDATE tasks SET date_added=" + std::to_string(service().now() - 5) +
                        " WHERE title LIKE 'Dev %'");
        const auto annsSix = onService(kAnn);
        ASSERT_EQ(annsSix.size(), 6u);
        ASSERT_EQ(onDevice(), annsSix);

        if (road.mistyped) {
            EXPECT_FALSE(save(kAnn, "mistyped"));
            expectSaid("Login Failed");
        } else {
            EXPECT_FALSE(save("", ""));
        }
        auto gamma = Task::findTaskWithPZID(static_cast<std::uint32_t>(annsThree.at("Gamma")));
        ASSERT_NE(gamma->destroyAndQueueForRemoteDelete(), 0u) << "Gamma's deletion not queued";
        auto madeHere = Task::emptyObject();
        madeHere->setTitle("Made here");
        ASSERT_NE(madeHere->save(), 0u);
        if (road.toAnn) {
            service().withAccount(kAnn, [&](LocalTestService::Account& account) {
                account.kinds["tasks"].edit(annsSix.at("Beta"), {{"title", "Beta edited"}}, service().now() + 1);
                account.kinds["tasks"].remove(annsSix.at("Dev three"), service().now() + 1);
                account.kinds["tasks"].add(LocalTestService::addedTaskFields({{"title", "Elsewhere"}}),
                                           service().now() + 1);
            });
        }
        asThePreviousReleaseLeftIt();

        const std::string login = road.toAnn ? kAnn : kCy;
        // Asked only where the e-mail kept is not the login's (Cy's after Ann's mistyped one).
        EXPECT_EQ(save(login, road.toAnn ? kAnnPass : kCyPass), !road.toAnn && road.mistyped);
        expectSaid("Success");
        sync();
        sync();
        EXPECT_EQ(titlesAt(login), road.atLogin);
        std::multiset<std::string> device;
        for (const auto& row : db_->findBySQL("SELECT title FROM tasks")) device.insert(row["title"].stringValue());
        EXPECT_EQ(device, road.atLogin);
        EXPECT_EQ(db_->findBySQL("SELECT count(*) AS n FROM tasks WHERE pzid=0 OR dirty!=0")[0]["n"].integerValue(), 0)
            << "a task not sent";
        if (!road.toAnn) {
            const auto cys = numbersAt(kCy);
            for (const auto& [id, title] : cysOwn)
                EXPECT_EQ(cys.count(id) ? cys.at(id) : "(deleted)", title) << "Cy's " << id << " deleted or replaced";
            EXPECT_EQ(titlesAt(kAnn), (std::multiset<std::string>{"Alpha", "Beta", "Gamma", "Dev one", "Dev two",
                                                                    "Dev three"}))
                << "Ann's account changed";
        }
        EXPECT_TRUE(AccountLink::stored(*db_)->isAccount(road.toAnn ? "12345" : "24680"));
        // Logged out for the next road.
        EXPECT_FALSE(save("", ""));
    }
}

INSTANTIATE_TEST_SUITE_P(NumberedPerAccountOrAcross, RecordsOfAnAccountNotKnownTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AcrossAccounts" : "PerAccount");
                         });

}  // namespace

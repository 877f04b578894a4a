// The account whose numbers the records hold, kept in the database beside
// them: how a database without the note reads (an upgrade, a fresh file),
// what a launch makes of it, its change in the same transaction as the
// records' (rolled back with them), and a service's answer read for sending
// under one account and written back once the records are another's (after
// an unlink or a change of account): nothing of it is stored, not even a
// deletion queued for a record deleted meanwhile.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <optional>

#include "StoreFixture.hpp"
#include "store/AccountLink.hpp"
#include "store/DatabaseFileCheck.hpp"
#include "store/DBTransaction.hpp"
#include "store/QueuedDelete.hpp"
#include "store/Task.hpp"

namespace {

class AccountLinkTest : public StoreFixture {
protected:
    PlinkoraDB& db() { return PlinkoraDB::sharedDB(); }
    // A new file from the template, with `seed` run on it, opened at next use.
    void freshDatabase(const std::string& seed = "") {
        PlinkoraDB::resetSharedDB();
        for (const char* end : {"-wal", "-shm"}) std::filesystem::remove(databasePath() + end);
        installTemplate(seed);
    }
    std::shared_ptr<Task> task(const std::string& title, std::uint32_t pzid) {
        auto t = Task::emptyObject();
        t->setTitle(title);
        EXPECT_NE(t->save(), 0u);
        if (pzid != 0) {
            t->setPzid(pzid);
            EXPECT_NE(t->clearDirtyAndSave(), 0u);
        }
        return t;
    }
    std::string rows() {
        std::string out;
        for (const auto& row : db().findBySQL("SELECT title, pzid, dirty FROM tasks ORDER BY pk"))
            out += row["title"].stringValue() + ":" + row["pzid"].stringValue() + ":" + row["dirty"].stringValue() + " ";
        return out;
    }
    static std::string text(const AccountLink& link) {
        switch (link.kind) {
            case AccountLink::Kind::None: return "none";
            case AccountLink::Kind::Unknown: return "unknown";
            case AccountLink::Kind::Account: return link.userid + "/" + link.email;
        }
        return "?";
    }
};

// Without the note nothing is guessed from the settings: no account when
// nothing holds a number, else an account not known (numbers or a queued
// deletion), whether the settings name a login or not. The launch writes
// that reading down (records of no account become the login's), and reads
// the note from then on whatever the settings say. Numbers of an account
// not known stay so until the first sync under a login judges them.
TEST_F(AccountLinkTest, ADatabaseWithoutTheNoteReadsAsNoAccountOrAnAccountNotKnown) {
    struct Case {
        const char* name;
        const char* seed;   // SQL run first ("" for nothing)
        const char* userid;
        const char* read;
        const char* settled;
    };
    const Case cases[] = {
        {"fresh, no login", "", "", "none", "none"},
        {"fresh, logged in", "", "12345", "none", "12345/ann@example.com"},
        {"numbers, logged in", "INSERT INTO tasks (title, pzid, dirty) VALUES ('Alpha', 1, 0)", "12345", "unknown",
         "unknown"},
        {"numbers, no login", "INSERT INTO tasks (title, pzid, dirty) VALUES ('Alpha', 1, 0)", "", "unknown",
         "unknown"},
        {"a folder's number, no login", "INSERT INTO folders (name, pzid, dirty) VALUES ('Work', 7, 0)", "",
         "unknown", "unknown"},
        {"a queued deletion only, no login", "INSERT INTO queuedDeletes (type, pk) VALUES (0, 4)", "", "unknown",
         "unknown"},
        {"new records only, no login", "INSERT INTO tasks (title, pzid, dirty) VALUES ('New', 0, 1)", "", "none",
         "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDatabase(c.seed);
        EXPECT_FALSE(AccountLink::stored(db()).has_value());
        EXPECT_EQ(text(AccountLink::current(db())), c.read);
        platform::Error reason;
        ASSERT_TRUE(AccountLink::settle(c.userid, "ann@example.com", reason)) << reason.localizedDescription();
        auto stored = AccountLink::stored(db());
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(text(*stored), c.settled);
        EXPECT_EQ(text(AccountLink::current(db())), c.settled);
        PlinkoraDB::resetSharedDB();
    }
}

// A launch that finds the records another account's than the login's
// unlinks them (to go to the login's account as additions) and notes the
// login's account, in one step; the same account, or no login, leaves them.
TEST_F(AccountLinkTest, ALaunchUnlinksRecordsOfAnotherAccountThanTheLoginsOnly) {
    auto alpha = task("Alpha", 1);
    auto fresh = task("New", 0);
    QueuedDelete::queueServerIDForDelete(QueuedDelete::kTask, 4);
    platform::Error reason;
    ASSERT_TRUE(AccountLink::relink(AccountLink::account("12345", "ann@example.com"), false, reason));
    const std::string linked = rows();

    for (const char* userid : {"", "12345"}) {
        ASSERT_TRUE(AccountLink::settle(userid, "ann@example.com", reason));
        EXPECT_EQ(rows(), linked) << userid;
        EXPECT_TRUE(AccountLink::stored(db())->isAccount("12345"));
    }
    const std::int64_t before = *AccountLink::storedGeneration(db());
    ASSERT_TRUE(AccountLink::settle("67890", "bob@example.com", reason));
    EXPECT_EQ(rows(), "Alpha:0:1 New:0:1 ");
    EXPECT_EQ(db().findBySQL("SELECT count(*) AS n FROM queuedDeletes")[0]["n"].integerValue(), 0);
    auto now = AccountLink::stored(db());
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(text(*now), "67890/bob@example.com");
    EXPECT_EQ(now->generation, before + 1);
}

// The note changes with the records or not at all: a relink that cannot
// take the database (another program holds its write) changes neither;
// one rolled back with an enclosing transaction neither.
TEST_F(AccountLinkTest, TheNoteAndTheRecordsChangeTogetherOrNotAtAll) {
    task("Alpha", 1);
    platform::Error reason;
    ASSERT_TRUE(AccountLink::relink(AccountLink::account("12345", "ann@example.com"), false, reason));
    const std::string linked = rows();
    {
        DBTransaction outer(db(), DBTransaction::Begin::Immediate);
        ASSERT_TRUE(AccountLink::relink(AccountLink::none(), true, reason));
        EXPECT_EQ(rows(), "Alpha:0:1 ");
        outer.rollback();
    }
    EXPECT_EQ(rows(), linked);
    EXPECT_TRUE(AccountLink::stored(db())->isAccount("12345"));

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db().dbPath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db().sqliteDB(), 20);
    EXPECT_FALSE(AccountLink::relink(AccountLink::none(), true, reason));
    EXPECT_NE(reason.localizedDescription().find("locked"), std::string::npos) << reason.localizedDescription();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    sqlite3_busy_timeout(db().sqliteDB(), DatabaseFileCheck::kBusyTimeoutMilliseconds);
    EXPECT_EQ(rows(), linked);
    EXPECT_TRUE(AccountLink::stored(db())->isAccount("12345"));
}

// A record read for sending under Ann's account; before the service's
// answer is written back the records are unlinked, or moved to Bob's
// account (each a relink): the answer's number is not written, the row
// stays new and dirty, and a record deleted meanwhile queues no deletion of
// that number (Bob's record of that number would go). Without a change the
// answer is written as ever.
TEST_F(AccountLinkTest, AnAnswerReadUnderOneAccountWritesNothingOnceTheRecordsAreAnothers) {
    struct Case {
        const char* name;
        std::optional<AccountLink> then;   // none: no change of account meanwhile
        bool deletedMeanwhile;
        const char* rows;
        long queued;
    };
    const Case cases[] = {
        {"no change", std::nullopt, false, "Gamma:3:0 ", 0},
        {"no change, deleted meanwhile", std::nullopt, true, "", 1},
        {"unlinked", AccountLink::none(), false, "Gamma:0:1 ", 0},
        {"moved to another account", AccountLink::account("67890", "bob@example.com"), false, "Gamma:0:1 ", 0},
        {"unlinked, deleted meanwhile", AccountLink::none(), true, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDatabase();
        platform::Error reason;
        ASSERT_TRUE(AccountLink::relink(AccountLink::account("12345", "ann@example.com"), false, reason));
        auto gamma = task("Gamma", 0);
        {
            SyncableObject::ReadForSending mark(*gamma);
            ASSERT_TRUE(mark);
            // Meanwhile, while the add is on its way:
            if (c.then) {
                ASSERT_TRUE(AccountLink::relink(*c.then, true, reason));
            }
            if (c.deletedMeanwhile) db().executeSQL("DELETE FROM tasks WHERE pk=" + std::to_string(gamma->rowid()));
            EXPECT_EQ(gamma->accountChangedSinceRead(), c.then.has_value());
            // The answer, number 3, written back.
            if (gamma->takeServerID(3)) gamma->clearDirtyAndSaveWithoutNotification();
        }
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(db().findBySQL("SELECT count(*) AS n FROM queuedDeletes")[0]["n"].integerValue(), c.queued);
        gamma.reset();
    }
}

// Records of an account not known, judged against what the login's account
// holds, on a database as the previous release left it: the template's
// schema (unchanged since) with its records and no note of their account.
// The tasks and pages tell whose numbers they are: held with the same
// time of making, or the same title (one made here and never fetched back
// keeps the device's time of making). Where none is held as another
// record, the numbers are the account's, and every record whose number it
// holds is its own (whatever was edited since, anywhere); otherwise only
// one made at the same second is. The others are unlinked, to go to the
// account as new. The groups follow the tasks and pages; only where none
// holds a number, a group's name tells. Queued deletions and purged tasks
// stay only with numbers judged the account's by a record made at the
// same second. The note then names the login's account.
TEST_F(AccountLinkTest, RecordsOfAnAccountNotKnownAreJudgedByWhatTheAccountHolds) {
    // Alpha, Beta and Gamma made on the service at 1000, 1001 and 1002 as its
    // 1-3; the folder Work its 1, Home its 2; the page Notes its 1 (made at
    // 1100); task 9 deleted here, its deletion queued.
    const std::string previousRelease =
        "INSERT INTO tasks (title, pzid, dirty, date_added) VALUES ('Alpha', 1, 0, 1000), ('Beta', 2, 1, 1001), "
        "('Gamma', 3, 0, 1002), ('New', 0, 1, 1500);"
        "INSERT INTO folders (name, pzid, dirty) VALUES ('Work', 1, 0), ('Home', 2, 0);"
        "INSERT INTO notebook (name, pzid, dirty, dateadd) VALUES ('Notes', 1, 0, 1100);"
        "INSERT INTO queuedDeletes (type, pk) VALUES (0, 9)";
    const std::string groupsOnly = "INSERT INTO folders (name, pzid, dirty) VALUES ('Work', 1, 0), ('Home', 2, 0)";
    using Holding = AccountLink::Holding;
    struct Case {
        const char* name;
        std::string seed;
        Holding held;
        const char* tasks;     // title:pzid:dirty
        const char* folders;   // name:pzid
        long queued;
        bool accounts;
    };
    const Case cases[] = {
        {"the same account; Beta renamed and Work renamed elsewhere, Gamma deleted there",
         previousRelease,
         {{QueuedDelete::kTask, {{1, "1000"}, {2, "1001"}, {9, "900"}}},
          {QueuedDelete::kFolder, {{1, "Work (renamed)"}, {2, "Home"}}},
          {QueuedDelete::kNotebook, {{1, "1100"}}}},
         "Alpha:1:0 Beta:2:1 Gamma:0:1 New:0:1 ",
         "Work:1 Home:2 ",
         1,
         true},
        {"another account that numbers its records from 1 too",
         previousRelease,
         {{QueuedDelete::kTask, {{1, "2000"}, {2, "2001"}, {3, "2002"}, {9, "2009"}}},
          {QueuedDelete::kFolder, {{1, "Work"}, {2, "Home"}}},
          {QueuedDelete::kNotebook, {{1, "2100"}}}},
         "Alpha:0:1 Beta:0:1 Gamma:0:1 New:0:1 ",
         "Work:0 Home:0 ",
         0,
         false},
        {"another account, numbers unique across accounts",
         previousRelease,
         {{QueuedDelete::kTask, {{501, "2000"}, {502, "2001"}}}, {QueuedDelete::kFolder, {{503, "Work"}}}},
         "Alpha:0:1 Beta:0:1 Gamma:0:1 New:0:1 ",
         "Work:0 Home:0 ",
         0,
         false},
        // A record the account holds as another one (another time of
        // making, another title) goes to it as new, and puts the titles in
        // doubt: only what was made at the same second keeps its number, the
        // deletions are forgotten.
        {"one task held as another record among the same ones: it goes as new, the deletions are forgotten",
         previousRelease,
         {{QueuedDelete::kTask, {{1, "1000"}, {2, "1001"}, {3, "2002"}}}, {QueuedDelete::kFolder, {{1, "Work"}}}},
         "Alpha:1:0 Beta:2:1 Gamma:0:1 New:0:1 ",
         "Work:0 Home:0 ",
         0,
         false},
        // As the previous release leaves the tasks it made and sent: their
        // time of making is the device's, a few seconds before the
        // service's, as no fetch brought the service's back. Their titles
        // tell, where nothing the account holds says otherwise; a deletion
        // queued names a number that titles alone cannot show to be the
        // account's, and is forgotten (the task comes back).
        {"the same account, records made here and never fetched back: their titles tell",
         previousRelease,
         {{QueuedDelete::kTask, {{1, {"1004", "Alpha"}}, {2, {"1005", "Beta"}}, {3, {"1006", "Gamma"}}}},
          {QueuedDelete::kFolder, {{1, "Work"}, {2, "Home"}}},
          {QueuedDelete::kNotebook, {{1, {"1103", "Notes"}}}}},
         "Alpha:1:0 Beta:2:1 Gamma:3:0 New:0:1 ",
         "Work:1 Home:2 ",
         0,
         true},
        {"titles alone, one of them renamed since: a copy",
         previousRelease,
         {{QueuedDelete::kTask, {{1, {"1004", "Alpha"}}, {2, {"1005", "Beta"}}, {3, {"1006", "Gamma (renamed)"}}}},
          {QueuedDelete::kFolder, {{1, "Work"}, {2, "Home"}}},
          {QueuedDelete::kNotebook, {{1, {"1103", "Notes"}}}}},
         "Alpha:0:1 Beta:0:1 Gamma:0:1 New:0:1 ",
         "Work:0 Home:0 ",
         0,
         false},
        // Another account that numbers its records from 1, made two seconds
        // after this one's: two titles in common at the same numbers, its
        // own record at Gamma's number, and the one it holds where the
        // deletion queued here names another.
        {"another account numbering from 1 with two titles in common",
         previousRelease,
         {{QueuedDelete::kTask,
           {{1, {"1004", "Alpha"}}, {2, {"1004", "Beta"}}, {3, {"1004", "Dentist"}}, {9, {"1004", "Other one"}}}},
          {QueuedDelete::kFolder, {{1, "Work"}, {2, "Home"}}}},
         "Alpha:0:1 Beta:0:1 Gamma:0:1 New:0:1 ",
         "Work:0 Home:0 ",
         0,
         false},
        {"made at the same second, renamed since, beside one held as another record: its own all the same",
         previousRelease,
         {{QueuedDelete::kTask, {{1, {"1000", "Alpha (renamed)"}}, {2, {"1002", "Milk"}}}},
          {QueuedDelete::kNotebook, {{1, {"1100", "Notes"}}}}},
         "Alpha:1:0 Beta:0:1 Gamma:0:1 New:0:1 ",
         "Work:0 Home:0 ",
         0,
         false},
        {"another account numbering from 1, one of its tasks titled as one here",
         previousRelease,
         {{QueuedDelete::kTask, {{1, {"2000", "Alpha"}}, {2, {"2001", "Milk"}}, {3, {"2002", "Bread"}}}},
          {QueuedDelete::kFolder, {{1, "Work"}, {2, "Home"}}}},
         "Alpha:0:1 Beta:0:1 Gamma:0:1 New:0:1 ",
         "Work:0 Home:0 ",
         0,
         false},
        {"only groups hold numbers: the name tells",
         groupsOnly,
         {{QueuedDelete::kFolder, {{1, "Work"}, {2, "Garden"}}}},
         "",
         "Work:1 Home:0 ",
         0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDatabase(c.seed);
        ASSERT_EQ(text(AccountLink::current(db())), "unknown");
        platform::Error reason;
        AccountLink::Judged judged;
        ASSERT_TRUE(AccountLink::judge(c.held, "12345", "ann@example.com", judged, reason))
            << reason.localizedDescription();
        EXPECT_EQ(rows(), c.tasks);
        std::string folders;
        for (const auto& row : db().findBySQL("SELECT name, pzid FROM folders ORDER BY pk"))
            folders += row["name"].stringValue() + ":" + row["pzid"].stringValue() + " ";
        EXPECT_EQ(folders, c.folders);
        EXPECT_EQ(db().findBySQL("SELECT count(*) AS n FROM queuedDeletes")[0]["n"].integerValue(), c.queued);
        EXPECT_EQ(judged.accounts, c.accounts);
        EXPECT_EQ(text(*AccountLink::stored(db())), "12345/ann@example.com");
        // Judged once: a second judgment (another copy's, say) changes nothing.
        const std::string before = rows();
        ASSERT_TRUE(AccountLink::judge({}, "12345", "ann@example.com", judged, reason));
        EXPECT_EQ(rows(), before);
        PlinkoraDB::resetSharedDB();
    }
}

// A judgment that cannot take the database (another program holds its
// write) changes nothing: the records keep their numbers and the note
// stays missing, for the next sync to judge again.
TEST_F(AccountLinkTest, AJudgmentNotWrittenChangesNothing) {
    freshDatabase("INSERT INTO tasks (title, pzid, dirty, date_added) VALUES ('Alpha', 1, 0, 1000)");
    ASSERT_EQ(rows(), "Alpha:1:0 ");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db().dbPath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db().sqliteDB(), 20);
    platform::Error reason;
    AccountLink::Judged judged;
    EXPECT_FALSE(AccountLink::judge({{QueuedDelete::kTask, {{1, "2000"}}}}, "12345", "ann@example.com", judged, reason));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    sqlite3_busy_timeout(db().sqliteDB(), DatabaseFileCheck::kBusyTimeoutMilliseconds);
    EXPECT_EQ(rows(), "Alpha:1:0 ");
    EXPECT_FALSE(AccountLink::stored(db()).has_value());
}

}  // namespace

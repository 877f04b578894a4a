#pragma once
// Tests of tasks: the store fixture with the clock and the device's zone
// pinned (UTC, so that the wall clock and the true clock read alike).

#include <filesystem>
#include <string>

#include <sqlite3.h>

#include "StoreFixture.hpp"
#include "platform/Device.hpp"
#include "tests/support/PinnedCalendar.hpp"
#include "platform/LocalNotifications.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"

// The process-wide services a task reaches: as in a new process.
inline void forgetTaskServices() {
    Tag::resetIndex();
    SyncBarController::sharedController().reset();
    platform::LocalNotifications::shared().reset();
}

class TaskFixture : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        platform::Device::setTimeZoneIdentifier("UTC");
        platform::Device::setLocaleIdentifier("en_US");
        db_ = &PlinkoraDB::sharedDB();
        pin(2026, 3, 10, 9, 30);
        forgetServices();
    }
    void TearDown() override {
        // Workers (tag rebuilds, syncs) end before the database closes.
        platform::WorkerThread::cancelAndJoinAll();
        forgetServices();
        StoreFixture::TearDown();
    }

    static void forgetServices() { forgetTaskServices(); }

    // Seconds of a calendar moment (the date values' wall-clock form).
    static std::uint32_t wall(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        return calendarWallSeconds(year, month, day, hour, minute, second);
    }
    void pin(int year, int month, int day, int hour = 0, int minute = 0) {
        clock().set(wall(year, month, day, hour, minute));
    }

    // One column of a row of `table`, as text read from the file ("<no row>" when absent).
    std::string column(const std::string& name, std::uint32_t rowid, const std::string& table = "tasks") {
        auto rows = db_->findBySQL("SELECT " + name + " FROM " + table + " WHERE pk=" + std::to_string(rowid));
        return rows.empty() ? "<no row>" : rows[0][name].stringValue();
    }
    std::uint32_t insertRow(const std::string& sql) {
        db_->executeSQL(sql);
        return static_cast<std::uint32_t>(sqlite3_last_insert_rowid(db_->sqliteDB()));
    }

    // The template, with `extraSQL`, as the content of the database the
    // fixture holds open: copied in through its own connection (SQLite's
    // backup), since a file copied over a database open with a write-ahead
    // log is not what that connection reads. Without an open database the
    // file is put in place as the store fixture does.
    void installTemplate(const std::string& extraSQL = "") {
        if (!db_ || !db_->isOpen()) return StoreFixture::installTemplate(extraSQL);
        const std::string staged = platform::Paths::documents() + "/staged-template.sql";
        copyTemplate(staged, extraSQL);
        sqlite3* source = nullptr;
        ASSERT_EQ(sqlite3_open_v2(staged.c_str(), &source, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_backup* backup = sqlite3_backup_init(db_->sqliteDB(), "main", source, "main");
        EXPECT_NE(backup, nullptr) << sqlite3_errmsg(db_->sqliteDB());
        if (backup) {
            EXPECT_EQ(sqlite3_backup_step(backup, -1), SQLITE_DONE) << sqlite3_errmsg(db_->sqliteDB());
            sqlite3_backup_finish(backup);
        }
        sqlite3_close(source);
        std::filesystem::remove(staged);
    }

    PlinkoraDB* db_ = nullptr;
};

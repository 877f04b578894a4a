#pragma once
// Tests of tasks: the store fixture with the clock and the device's zone
// pinned (UTC, so that the wall clock and the true clock read alike).

#include <string>

#include "StoreFixture.hpp"
#include "platform/Device.hpp"
#include "tests/support/PinnedCalendar.hpp"
#include "platform/LocalNotifications.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"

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

    // The process-wide services a task reaches: as in a new process.
    static void forgetServices() {
        Tag::resetIndex();
        SyncBarController::sharedController().reset();
        platform::LocalNotifications::shared().reset();
    }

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

    PlinkoraDB* db_ = nullptr;
};

#pragma once
// Another connection to the application's database file holding a write
// (BEGIN IMMEDIATE), as another copy of the application in a long write or a
// backup tool does. While it is held the application's busy timeout is a few
// milliseconds (the test's wait, not the application's seconds); its end
// rolls the write back and puts the timeout back.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <string>

#include "platform/AlertView.hpp"
#include "store/DatabaseFileCheck.hpp"
#include "store/PlinkoraDB.hpp"

class HeldWrite {
public:
    HeldWrite() {
        sqlite3* db = PlinkoraDB::sharedDB().sqliteDB();
        const char* file = sqlite3_db_filename(db, "main");
        EXPECT_EQ(sqlite3_open(file ? file : "", &other_), SQLITE_OK);
        held_ = sqlite3_exec(other_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        EXPECT_TRUE(held_) << sqlite3_errmsg(other_);
        sqlite3_busy_timeout(db, 20);
    }
    ~HeldWrite() {
        sqlite3_exec(other_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other_);
        sqlite3_busy_timeout(PlinkoraDB::sharedDB().sqliteDB(), DatabaseFileCheck::kBusyTimeoutMilliseconds);
    }
    HeldWrite(const HeldWrite&) = delete;
    HeldWrite& operator=(const HeldWrite&) = delete;

    bool held() const { return held_; }

    // From here on, counts the application's separate waits for the write:
    // each gives up after a few short tries, as the busy timeout does after
    // its seconds, so the count tells how many times a step would have held
    // the screen for the whole timeout.
    void countWaits() { sqlite3_busy_handler(PlinkoraDB::sharedDB().sqliteDB(), &HeldWrite::busy, this); }
    int waits() const { return waits_.load(); }

    // The alert in front says that `what` was not deleted, and the store's
    // reason (the other write); it is closed.
    static void expectNotDeletedAlert(const std::string& what) {
        auto alert = platform::AlertView::frontmostAlert();
        ASSERT_NE(alert, nullptr) << "the failed deletion says nothing";
        EXPECT_EQ(alert->title(), "Not Deleted");
        EXPECT_NE(alert->message().find(what), std::string::npos) << alert->message();
        EXPECT_NE(alert->message().find("database is locked"), std::string::npos) << alert->message();
        alert->pressButtonAtIndex(0);
    }

private:
    static int busy(void* self, int tries) {
        if (tries == 0) ++static_cast<HeldWrite*>(self)->waits_;
        if (tries >= 3) return 0;
        sqlite3_sleep(5);
        return 1;
    }

    std::atomic<int> waits_{0};
    sqlite3* other_ = nullptr;
    bool held_ = false;
};

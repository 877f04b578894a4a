#pragma once
// Tests of the list counts: the seeded task database of the list tests plus a
// few tasks with two tags and some notebook pages; every field shown; the
// user's filters on, the context and tag filters each holding an OR; the count
// manager as at creation. Helpers run a recount and wait for its threads, and
// count the same lists with plain SQL, one statement per list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/ListSelectionProperties.hpp"
#include "lists/TaskListQuery.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Thread.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZPrefs.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Tag.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/lists/ListsFixture.hpp"
#include "tests/lists/SeededTasks.hpp"
#include "tests/store/StoreFixture.hpp"

class CountsFixture : public ListsTestOn<StoreFixture> {
protected:
    static constexpr int kSeededTasks = 300;

    void SetUp() override {
        ListsTestOn<StoreFixture>::SetUp();
        const std::int64_t now = static_cast<std::int64_t>(clock().now());
        seed_ = SeedData::make(kSeededTasks, midnight(), now);
        std::string sql = seed_.insertSQL();
        // Two tags joined by ", " and one task of another user with tags.
        for (int i = 0; i < 3; ++i)
            sql += "INSERT INTO tasks (title,tag,context,folder) VALUES ('two tags','Home, work'," + std::to_string(i) +
                   ",2);";
        sql += "INSERT INTO tasks (title,tag,assignedUserID) VALUES ('theirs','home',9);";
        // Notebook pages: folders 0, 1, 2; added and changed at various ages.
        for (int i = 0; i < 12; ++i) {
            sql += "INSERT INTO notebook (name,folder,dateadd,datemod) VALUES ('page'," + std::to_string(i % 3) + "," +
                   std::to_string(now - i * 86400) + "," + std::to_string(now - (i % 4) * 3 * 86400) + ");";
        }
        // Saved searches: titles holding "task", priority not -1, and the empty search (every task).
        sql += "INSERT INTO savedSearches (pk,pzid,title,search,modified) VALUES "
               "(1,11,'Tasks','andor=1&mygroup1=0&field1=19&type1=1&value1=task',1),"
               "(2,12,'Not negative','andor=1&mygroup1=0&field1=13&type1=6&value1=-1',1),"
               "(3,13,'Everything','numrules=0&numgroups=0&andor=1&mygroup1=0;&value=',1);";
        installTemplate(sql);
        PZPrefs::setFieldDisplayOrder({1, 2, 3, 4, 5, 9, 10, 11, 15, -6, -7, -8, -12, -13, -14, -16});
        PZPrefs::setShouldDisableFilters(false);
        PZPrefs::setShouldFilterCompleted(2);
        PZPrefs::setContextNamesToFilter({"1", "2"});
        PZPrefs::setTagNamesToFilter({"home", "<"});
        Tag::resetIndex();
        SyncBarController::sharedController().reset();
        manager().reset();
    }

    void TearDown() override {
        manager().setStoreGate(nullptr);
        platform::WorkerThread::cancelAndJoinAll();
        Tag::resetIndex();
        ListsTestOn<StoreFixture>::TearDown();
    }

    static PZBadgeCountManager& manager() { return PZBadgeCountManager::sharedObject(); }
    static PlinkoraDB& db() { return PlinkoraDB::sharedDB(); }

    // Runs the recount now and waits for every thread it started; the
    // notifications they posted are delivered.
    void recountNow() {
        manager().recalculateBadgeCountsDelayed();
        waitForThreads();
    }
    void waitForThreads() {
        ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return platform::WorkerThread::runningCount() == 0; }));
        runUntilIdle();
    }

    // The number of open tasks of the user that satisfy `condition`.
    static std::int32_t count(const std::string& condition) {
        auto rows = db().findBySQL("SELECT count(*) AS n FROM tasks WHERE completed=0 AND assignedUserID=0 AND (" +
                                   condition + ")");
        return rows.size() == 1 ? static_cast<std::int32_t>(rows[0]["n"].integerValue()) : -100;
    }
    // The plain-SQL pair of a list: its open tasks satisfying `condition`, and
    // those of them that also pass the list's own filter text.
    static PZBadgeCounts plain(std::int32_t listType, std::int32_t groupID, const std::string& condition) {
        auto p = ListSelectionProperties::selectionProperties(listType, groupID, PZPrefs::usingSubtasks());
        const std::string filter = TaskListQuery::filterSQLForSelectionProperties(p);
        PZBadgeCounts pair(count("(" + condition + ") AND " + filter), count(condition));
        pair.setGroupID(groupID);
        return pair;
    }
    static std::int32_t notebookCount(const std::string& condition) {
        auto rows = db().findBySQL("SELECT count(*) AS n FROM notebook WHERE " + condition);
        return static_cast<std::int32_t>(rows[0]["n"].integerValue());
    }

    // Records the names of the count notifications, in order of delivery.
    void recordNotifications() {
        for (const char* name :
             {NotificationUpdateMainBadges, NotificationFolderTaskCountCompleted, NotificationContextTaskCountCompleted,
              NotificationGoalTaskCountCompleted, NotificationLocationTaskCountCompleted,
              NotificationTagTaskCountCompleted, NotificationDueDateTaskCountCompleted,
              NotificationPriorityTaskCountCompleted, NotificationStatusTaskCountCompleted,
              NotificationRecentTaskCountCompleted, NotificationSavedSearchCountCompleted,
              NotificationNotebookCountsCompleted, NotificationNotebookFolderCountsCompleted,
              NotificationNotebookRecentCountsCompleted}) {
            platform::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const platform::Notification& n) { posted_.push_back(n.name); });
        }
    }
    std::vector<std::string> takePosted() {
        std::vector<std::string> out;
        out.swap(posted_);
        std::sort(out.begin(), out.end());
        return out;
    }

    SeedData seed_;
    std::vector<std::string> posted_;
};

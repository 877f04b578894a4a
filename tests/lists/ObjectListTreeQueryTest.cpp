// List trees loaded by their queries on a real database: task lists and
// notebook lists, search titles, the place of a task after a fresh query,
// and the completed copy of a local repeat shown next to its task.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "lists/ObjectListTree.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/Thread.hpp"
#include "store/Notebook.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/lists/ListsFixture.hpp"

namespace {

class ObjectListTreeQueryTest : public ListsTest {
protected:
    void SetUp() override {
        ListsTest::SetUp();
        PlinkoraDB::resetSharedDB();
        forgetServices();
        PZPrefs::setSortFieldFirst(PZSortFolder);
    }
    void TearDown() override {
        platform::WorkerThread::cancelAndJoinAll();
        forgetServices();
        PlinkoraDB::resetSharedDB();
        ListsTest::TearDown();
    }
    static void forgetServices() {
        Tag::resetIndex();
        SyncBarController::sharedController().reset();
        platform::LocalNotifications::shared().reset();
    }

    static std::uint32_t insert(const std::string& sql) {
        auto& db = PlinkoraDB::sharedDB();
        db.executeSQL(sql);
        return static_cast<std::uint32_t>(sqlite3_last_insert_rowid(db.sqliteDB()));
    }

    static std::vector<std::string> sectionNames(const ObjectListTree& tree) {
        std::vector<std::string> names;
        for (const auto& title : tree.currentGroupTitles()) names.push_back(title->title());
        return names;
    }
};

}  // namespace

TEST_F(ObjectListTreeQueryTest, TaskListLoadsByItsQuery) {
    insert("INSERT INTO folders (pk, name) VALUES (1, 'Work'), (2, 'Home')");
    const auto work = insert("INSERT INTO tasks (title, folder, note) VALUES ('Report', 1, 'quarterly')");
    const auto home = insert("INSERT INTO tasks (title, folder) VALUES ('Dishes', 2)");
    const auto copy = insert("INSERT INTO tasks (title, folder, repeat, completed) VALUES ('Done once', 2, 5, 10)");

    auto properties = ListSelectionProperties::selectionProperties(PZListTypeAllTasks, 0, false);
    auto item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, 0, "All", PZListTypeAllTasks);
    auto tree = ObjectListTree::objectListTreeWithSelectionProperties(properties, item, ObjectListTreeTypeTasks);
    EXPECT_EQ(sectionNames(*tree), (std::vector<std::string>{"Home", "Work"}));
    EXPECT_EQ(tree->numberOfTasksInSection(0), 1);   // the old completed copy is filtered out
    // The completed copies of local repeats forget their task at each load.
    EXPECT_EQ(Task::taskWithID(copy)->repeat(), 0);

    // Where a task stands now and where a fresh query puts it agree.
    auto now = tree->objectPathForObjectID(work);
    auto fresh = tree->objectPathForRowIDInNewTree(work);
    ASSERT_TRUE(now && fresh);
    EXPECT_TRUE(now->isEqualToObjectPath(*fresh));
    EXPECT_EQ(fresh->indexPath(), now->indexPath());
    EXPECT_FALSE(tree->objectPathForRowIDInNewTree(9999));

    tree->setSearchPattern("QUARTER");
    EXPECT_EQ(tree->sectionTitlesMatchingSearchPattern(), std::vector<std::string>{"Work"});
    EXPECT_EQ(tree->indexPathForObjectID(work), (platform::IndexPath{0, 0}));
    EXPECT_FALSE(tree->indexPathForObjectID(home));

    // A reload keeps the search.
    insert("INSERT INTO tasks (title, folder) VALUES ('Quarter notes', 2)");
    tree->reloadList();
    EXPECT_EQ(sectionNames(*tree), (std::vector<std::string>{"Home", "Work"}));
}

TEST_F(ObjectListTreeQueryTest, RepeatCopyIsShownBelowItsTaskWhileSearching) {
    auto make = [](std::uint32_t rowid, const char* title, std::int32_t repeat) {
        auto task = Task::emptyTask();
        task->setRowid(rowid);
        task->setTitle(std::string(title));
        task->setSortGroup1(std::string("Garden"));
        task->setRepeat(repeat);
        return task;
    };
    auto tree = ObjectListTree::objectListTreeWithTaskArray(
        {make(1, "Water roses", 0), make(2, "Water lawn", 0), make(3, "Mow", 0)}, ObjectListTreeTypeTasks);
    tree->setSearchPattern("water");
    ASSERT_EQ(tree->numberOfTasksInSection(0), 2);

    PZObjectPath path = PZObjectPath::pzObjectPathForRowID(4, std::string("Garden"));
    path.setTableIndexPath(platform::IndexPath::indexPathForRow(0, 0));
    tree->insertObject(make(4, "Water lawn", 2), path);
    EXPECT_EQ(tree->objectListTreeGroupAtIndex(0)->listOfRowIDs(), (std::vector<std::uint32_t>{1, 2, 4}));
    EXPECT_EQ(tree->masterObjectListTreeGroupAtIndex(0)->listOfRowIDs(), (std::vector<std::uint32_t>{4, 1, 2, 3}));
}

TEST_F(ObjectListTreeQueryTest, NotebookListLoadsByItsQuery) {
    PZPrefs::setNoteSortPreference(PZSortFolder);
    insert("INSERT INTO folders (pk, name) VALUES (1, 'Ideas')");
    insert("INSERT INTO notebook (name, folder, note) VALUES ('Garden', 1, ''), ('Loose', 0, 'seeds'), ('Shed', 1, '')");
    auto item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, -2, "All", PZListTypeNotebookFolder);
    auto properties = ListSelectionProperties::selectionProperties(PZListTypeNotebookFolder, -2, false);
    auto tree = ObjectListTree::objectListTreeWithSelectionProperties(properties, item, ObjectListTreeTypeNotebookPages);
    EXPECT_EQ(sectionNames(*tree), (std::vector<std::string>{"Ideas", "\xEF\xBF\xBDNo Folder"}));
    EXPECT_EQ(tree->numberOfTasksInSection(0), 2);
    tree->setSearchPattern("SEED");
    EXPECT_EQ(tree->sectionTitlesMatchingSearchPattern(), std::vector<std::string>{"\xEF\xBF\xBDNo Folder"});
    EXPECT_FALSE(tree->objectPathForRowIDInNewTree(1));   // task lists only
}

// The screen reloads the list the factory has just loaded: that reload reads
// nothing again while the database is unchanged, still undoes edits made to
// the tree since, and any write brings the next reload back to the query.
TEST_F(ObjectListTreeQueryTest, AReloadRightAfterALoadQueriesOnlyWhenTheDatabaseChanged) {
    insert("INSERT INTO folders (pk, name) VALUES (1, 'Work')");
    const auto report = insert("INSERT INTO tasks (title, folder) VALUES ('Report', 1)");
    auto properties = ListSelectionProperties::selectionProperties(PZListTypeAllTasks, 0, false);
    auto item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, 0, "All", PZListTypeAllTasks);
    auto tree = ObjectListTree::objectListTreeWithSelectionProperties(properties, item, ObjectListTreeTypeTasks);

    int taskQueries = 0;
    sqlite3* db = PlinkoraDB::sharedDB().sqliteDB();
    sqlite3_trace_v2(
        db, SQLITE_TRACE_STMT,
        [](unsigned, void* counter, void*, void* sql) {
            if (std::string(static_cast<const char*>(sql)).find("FROM tasks") != std::string::npos)
                ++*static_cast<int*>(counter);
            return 0;
        },
        &taskQueries);

    ASSERT_TRUE(tree->removeObject(Task::taskWithID(report)));
    EXPECT_EQ(tree->numberOfTasksInSection(0), 0);
    taskQueries = 0;
    tree->reloadList();
    EXPECT_EQ(taskQueries, 0);
    EXPECT_EQ(tree->numberOfTasksInSection(0), 1);   // the edit is undone, as by a query
    tree->reloadList();                                // a second reload queries
    EXPECT_GT(taskQueries, 0);

    tree->reloadList();   // right after a query: nothing read
    taskQueries = 0;
    insert("INSERT INTO tasks (title, folder) VALUES ('Slides', 1)");
    tree->reloadList();
    EXPECT_GT(taskQueries, 0);
    EXPECT_EQ(tree->numberOfTasksInSection(0), 2);
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
}

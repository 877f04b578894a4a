// List trees loaded by their queries on a real database: task lists and
// notebook lists, search titles, the place of a task after a fresh query,
// the completed copy of a local repeat shown next to its task, and a task
// just added placed among the rows held: the tree it gives is the very tree
// a fresh query builds, for a table of sorts and sections, and the tree
// leaves it to the query whenever it cannot be sure. A tag's list reloaded
// and added to while finished syncs rebuild the tag index on its worker, and
// the tag counts a look-up handed out, which stay those of one rebuild.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>

#include "lists/ObjectListTree.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Thread.hpp"
#include "shell/ShellNotifications.hpp"
#include "store/Notebook.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/lists/ListsFixture.hpp"
#include "tests/lists/SeededTasks.hpp"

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

using Place = ObjectListTree::AddedTaskPlace;

// A task just added, placed among the rows a loaded tree holds (one look-up
// and the list's order against a few rows) instead of a fresh query.
class ObjectListTreePlacementTest : public ObjectListTreeQueryTest {
protected:
    void SetUp() override {
        ObjectListTreeQueryTest::SetUp();
        const SeedData seed = SeedData::make(90, midnight(), static_cast<std::int64_t>(clock().now()));
        auto& db = PlinkoraDB::sharedDB();
        db.executeSQL("BEGIN");
        const std::string sql = seed.insertSQL();
        std::size_t start = 0, end;
        while ((end = sql.find(");", start)) != std::string::npos) {
            db.executeSQL(sql.substr(start, end + 1 - start));
            start = end + 2;
        }
        db.executeSQL("COMMIT");
    }

    static std::shared_ptr<ObjectListTree> load(std::int32_t listType, std::int32_t groupID) {
        auto properties = ListSelectionProperties::selectionProperties(listType, groupID, PZPrefs::usingSubtasks());
        auto item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, groupID, "", listType);
        return ObjectListTree::objectListTreeWithSelectionProperties(properties, item, ObjectListTreeTypeTasks);
    }

    // Every section: its title, value, state and the row ids in order.
    static std::string description(const ObjectListTree& tree) {
        std::ostringstream out;
        for (std::int32_t s = 0; s < tree.numberOfSections(); ++s) {
            auto group = tree.masterObjectListTreeGroupAtIndex(s);
            out << group->name() << " (" << group->groupTitle()->value() << (group->hidden() ? ", hidden" : "") << "):";
            for (auto id : group->listOfRowIDs()) out << ' ' << id;
            out << '\n';
        }
        return out.str();
    }

    struct NewTask {
        const char* title;
        std::int32_t folder = 0, priority = 0;
        std::int64_t dueFromMidnight = 0;   // 0: no due date
        bool starred = false;
        const char* tag = "";
        bool completed = false;
    };
    std::uint32_t add(const NewTask& t) {
        auto task = Task::taskWithPresets(nullptr);
        task->setTitle(std::string(t.title));
        task->setFolder(t.folder);
        task->setPriority(t.priority);
        if (t.dueFromMidnight) task->setDuedate(static_cast<std::uint32_t>(midnight() + t.dueFromMidnight));
        task->setStarred(t.starred);
        task->setTag(t.tag);
        if (t.completed) task->setCompleted(static_cast<std::uint32_t>(clock().now()));
        task->setInsertAtTop(true);
        task->save();
        return task->rowid();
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


TEST_F(ObjectListTreeQueryTest, ANotebookTreeReloadedRightAfterItsLoadReadsItsPagesOnce) {
    insert("INSERT INTO notebook (name, folder) VALUES ('one', 0), ('two', 0)");
    auto item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, -1, "", PZListTypeAllNotes);
    int pageQueries = 0;
    sqlite3* db = PlinkoraDB::sharedDB().sqliteDB();
    sqlite3_trace_v2(
        db, SQLITE_TRACE_STMT,
        [](unsigned, void* counter, void*, void* sql) {
            if (std::string(static_cast<const char*>(sql)).find("FROM notebook") != std::string::npos)
                ++*static_cast<int*>(counter);
            return 0;
        },
        &pageQueries);
    auto tree = Notebook::objectListTreeForItemDescriptor(item);
    EXPECT_EQ(pageQueries, 1);
    const std::uint64_t generation = tree->generation();
    EXPECT_TRUE(tree->reloadList());   // the same rows, held as they were
    EXPECT_EQ(pageQueries, 1);
    EXPECT_EQ(tree->generation(), generation);
    EXPECT_EQ(tree->listOfAllTasks().size(), 2u);
    EXPECT_FALSE(tree->reloadList());   // a second reload queries
    EXPECT_EQ(pageQueries, 2);
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
}

TEST_F(ObjectListTreePlacementTest, APlacedTaskLeavesTheTreeAFreshQueryBuilds) {
    struct Sort {
        long first, second, third;
        long firstDirection;
        bool foldersManually;
    };
    const Sort sorts[] = {
        {PZSortDueDate, PZSortPriority, PZSortTitle, -1, false},   // the application's own
        {PZSortFolder, PZSortDueDate, PZSortTitle, -1, false},
        {PZSortFolder, PZSortTitle, -1, 1, true},
        {PZSortTitle, -1, -1, -1, false},
        {PZSortTitle, -1, -1, 1, false},
        {PZSortPriority, PZSortStar, PZSortTitle, 1, false},
        {PZSortStar, PZSortTitle, -1, 1, false},
        {PZSortImportance, PZSortTitle, -1, 1, false},
        {PZSortTag, PZSortTitle, -1, -1, false},
        {PZSortDateAdded, PZSortTitle, -1, 1, false},
    };
    const NewTask tasks[] = {
        {"Quick added"},
        {"aardvark", 2},
        {"Zulu", 4, 3, 3600, true, "home"},
        {"middle of the day", 1, -1, 86400 / 2},
        {"overdue", 3, 2, -3 * 86400, false, "work,home"},
        {"Task 00004"},   // the seeded title of task 5: ties with it where the title decides
        {"finished", 1, 0, 0, false, "", true},   // completed tasks are hidden
    };
    PZPrefs::setShouldFilterCompleted(2);
    int placed = 0;
    for (const Sort& sort : sorts) {
        PZPrefs::setSortFieldFirst(sort.first);
        PZPrefs::setSortFieldSecond(sort.second);
        PZPrefs::setSortFieldThird(sort.third);
        PZPrefs::setSortFieldFirstDirection(sort.firstDirection, sort.first);
        PZPrefs::setFolderManualSorting(sort.foldersManually);
        for (auto [listType, groupID] : {std::pair{PZListTypeAllTasks, 0}, std::pair{PZListTypeFolder, 1}}) {
            auto tree = load(listType, groupID);
            for (const NewTask& t : tasks) {
                const std::uint32_t rowid = add(t);
                const Place place = tree->placeAddedTask(rowid);
                auto fresh = load(listType, groupID);
                const bool shown = fresh->objectPathForObjectID(rowid).has_value();
                SCOPED_TRACE(std::string(t.title) + " sorted " + std::to_string(sort.first) + "," +
                             std::to_string(sort.second) + "," + std::to_string(sort.third) + " in list " +
                             std::to_string(listType));
                if (!shown) {
                    EXPECT_EQ(place.kind, Place::NotInList);
                    EXPECT_EQ(description(*tree), description(*fresh));
                    continue;
                }
                ASSERT_NE(place.kind, Place::NotInList);
                ASSERT_NE(place.kind, Place::Unknown);
                if (place.kind == Place::Placed) {
                    ++placed;
                    ASSERT_TRUE(place.path);
                    tree->insertObject(place.record, *place.path);
                    EXPECT_TRUE(tree->rowsAreQueryResult());
                } else {
                    tree->reloadList();   // what the list does when it cannot place the task
                }
                EXPECT_EQ(description(*tree), description(*fresh));
            }
        }
    }
    // The placement itself was exercised.
    EXPECT_GT(placed, 10);
}

TEST_F(ObjectListTreePlacementTest, RowsWrittenSinceTheLoadSendItToTheQuery) {
    PZPrefs::setShouldFilterCompleted(2);
    auto tree = load(PZListTypeAllTasks, 0);
    EXPECT_TRUE(tree->rowsAreQueryResult());

    // Another task changed (as by a completion the list shows in place).
    PlinkoraDB::sharedDB().executeSQL("UPDATE tasks SET title='changed' WHERE pk=3");
    EXPECT_EQ(tree->placeAddedTask(add({"one"})).kind, Place::InList);
    tree->reloadList();   // reads "one" too
    const Place two = tree->placeAddedTask(add({"two"}));
    ASSERT_EQ(two.kind, Place::Placed);
    tree->insertObject(two.record, *two.path);
    const std::uint32_t three = add({"three"});
    EXPECT_EQ(tree->placeAddedTask(add({"three b"})).kind, Place::InList);   // "three" was never placed
    tree->reloadList();
    EXPECT_TRUE(tree->objectPathForObjectID(three));

    // A group the list reads renamed.
    PlinkoraDB::sharedDB().executeSQL("UPDATE folders SET name='Office' WHERE pk=1");
    EXPECT_EQ(tree->placeAddedTask(add({"four"})).kind, Place::InList);
    tree->reloadList();

    // A task the list does not show leaves its rows the query's.
    EXPECT_EQ(tree->placeAddedTask(add({"hidden", 0, 0, 0, false, "", true})).kind, Place::NotInList);
    EXPECT_EQ(tree->placeAddedTask(add({"five"})).kind, Place::Placed);

    // A search on, or another sort set since the load.
    tree->reloadList();
    tree->setSearchPattern("task");
    EXPECT_EQ(tree->placeAddedTask(add({"six task"})).kind, Place::InList);
    tree->setSearchPattern(std::nullopt);
    tree->reloadList();
    PZPrefs::setSortFieldFirst(PZSortTitle);
    EXPECT_EQ(tree->placeAddedTask(add({"seven"})).kind, Place::InList);
}

namespace {

// A tag's list and the tag index while the index is rebuilt on its worker.
class TagListRebuildTest : public ObjectListTreeQueryTest {
protected:
    // `count` open tasks carrying `tags`, written in one statement.
    static void insertTasks(int count, const std::string& tags) {
        std::string sql = "INSERT INTO tasks (title, tag) VALUES ";
        for (int i = 0; i < count; ++i) sql += std::string(i ? "," : "") + "('t" + std::to_string(i) + "', '" + tags + "')";
        PlinkoraDB::sharedDB().executeSQL(sql);
    }

    static std::uint32_t addTask(const std::string& title, const std::string& tags) {
        auto task = Task::taskWithPresets(nullptr);
        task->setTitle(title);
        task->setTag(tags);
        task->save();
        return task->rowid();
    }

    static std::shared_ptr<ObjectListTree> tagList(const std::string& title) {
        const std::int32_t id = Tag::findIDOfTagWithTitle(title);
        auto properties = ListSelectionProperties::selectionProperties(PZListTypeTag, id, PZPrefs::usingSubtasks());
        auto item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, id, title, PZListTypeTag);
        return ObjectListTree::objectListTreeWithSelectionProperties(properties, item, ObjectListTreeTypeTasks);
    }

    static std::int32_t rowsOf(const ObjectListTree& tree) {
        std::int32_t rows = 0;
        for (std::int32_t s = 0; s < tree.numberOfSections(); ++s) rows += tree.numberOfTasksInSection(s);
        return rows;
    }
};

// Each round a finished sync starts a rebuild worker while the main thread
// reloads the open tag list (its SQL names the tag under the database lock),
// adds a tagged task and places it in the list, and reads the tag counts.
// Before the index lock was taken last, the worker held it while it waited
// for the database and the list held the database while it waited for the
// index: the rounds stopped for good within a few.
TEST_F(TagListRebuildTest, ATagListIsReloadedAndAddedToWhileSyncsRebuildTheIndex) {
    insertTasks(400, "home, errands");
    insertTasks(100, "work");
    auto tree = tagList("home");
    ASSERT_EQ(rowsOf(*tree), 400);
    std::uint32_t total = 400;
    constexpr int kRounds = 150;
    for (int round = 0; round < kRounds; ++round) {
        platform::NotificationCenter::defaultCenter().post(NotificationSyncDone);
        tree->reloadList();
        const std::uint32_t added = addTask("added " + std::to_string(round), "Home");
        ++total;
        EXPECT_NE(tree->placeAddedTask(added).kind, ObjectListTree::AddedTaskPlace::NotInList) << round;
        for (const auto& tag : Tag::findAllTags()) {
            const PZItemDescriptor item = tag->pzListItemValue();
            EXPECT_GE(item.totalCount(), item.displayedCount()) << tag->title();
        }
        platform::RunLoop::main().runUntilIdle();
    }
    platform::WorkerThread::cancelAndJoinAll();
    platform::RunLoop::main().runUntilIdle();
    tree->reloadList();
    EXPECT_EQ(rowsOf(*tree), static_cast<std::int32_t>(total));
    Tag::rebuildTagList();
    EXPECT_EQ(Tag::findTagWithTitle("home")->num(), total);
    EXPECT_EQ(Tag::findTagWithTitle("errands")->num(), 400u);
    EXPECT_EQ(Tag::findTagWithTitle("work")->num(), 100u);
}

// The tags a look-up handed out keep the counts they had while a rebuild or
// a save counts anew; the next look-up sees the whole new counts, under the
// same ids.
TEST_F(TagListRebuildTest, TagsHandedOutKeepTheirCountsWhileTheIndexCountsAnew) {
    insertTasks(3, "home");
    insertTasks(2, "home, work");
    const auto before = Tag::findAllTags();
    ASSERT_EQ(before.size(), 2u);
    const auto home = Tag::findTagWithTitle("home");
    const std::int32_t homeID = home->tagID();
    ASSERT_EQ(home->num(), 5u);

    insertTasks(4, "work, garden");
    Tag::rebuildTagList();
    EXPECT_EQ(home->num(), 5u);
    EXPECT_EQ(before[1]->num(), 2u) << before[1]->title();
    EXPECT_EQ(Tag::findTagWithTitle("work")->num(), 6u);
    EXPECT_EQ(Tag::findTagWithTitle("garden")->num(), 4u);
    EXPECT_EQ(Tag::findTagWithTitle("home")->tagID(), homeID);

    const auto held = Tag::findTagWithTitle("garden");
    addTask("one more", "garden");   // the save's incremental update
    EXPECT_EQ(held->num(), 4u);
    EXPECT_EQ(held->pzListItemValue().totalCount(), 4);
    EXPECT_EQ(Tag::findTagWithTitle("garden")->num(), 5u);
    EXPECT_EQ(Tag::findTagWithTitle("garden")->tagID(), held->tagID());
}

}  // namespace

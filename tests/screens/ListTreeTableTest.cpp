// The list tree controller as a table screen on a seeded database, through
// the headless toolkit: the empty list, the accordion, the search, the queue
// of list edits, new sections, and the table following record notifications
// (checked against a fresh query of the same list).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/Thread.hpp"
#include "screens/tasklists/ObjectListTreeController.hpp"
#include "shell/PZPrefs.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/screens/ListScreenFixture.hpp"
#include "ui/PZStyle.hpp"

namespace {

// Passes the table's questions on to the controller and records the row
// counts it answers for one section.
struct CountingSource : platform::TableViewDataSource {
    // Not owned. It has to be set before the table is given this source, since each answer is
    // asked of it without a check for null.
    ObjectListTreeController* controller = nullptr;
    int watched = -1;
    std::vector<int> counts;
    int numberOfSectionsInTableView(platform::TableView& t) override { return controller->numberOfSectionsInTableView(t); }
    int tableViewNumberOfRowsInSection(platform::TableView& t, int s) override {
        int n = controller->tableViewNumberOfRowsInSection(t, s);
        // The table may ask for the same count several times in one update, so a count is recorded
        // only when it differs from the last one. The list then reads as the steps the section
        // went through.
        if (s == watched && (counts.empty() || counts.back() != n)) counts.push_back(n);
        return n;
    }
    platform::TableViewCellRef tableViewCellForRowAtIndexPath(platform::TableView& t, platform::IndexPath p) override {
        return controller->tableViewCellForRowAtIndexPath(t, p);
    }
    std::optional<std::string> tableViewTitleForHeaderInSection(platform::TableView& t, int s) override {
        return controller->tableViewTitleForHeaderInSection(t, s);
    }
};

// The fixture is the controller's delegate as well and keeps the row ids of the rows it reports as
// selected. Tests change records or tap rows, then compare the controller's tree with a fresh
// query and the table with the tree.
class ListTreeTableTest : public ListScreenFixture, public ObjectListTreeDelegate {
protected:
    void SetUp() override {
        ListScreenFixture::SetUp();
        // The folders are there from the start but have no tasks, so a list has no sections until
        // a test adds some.
        prepare("INSERT INTO folders (pk, name) VALUES (1, 'Work'), (2, 'Home'), (3, 'Kitchen');");
    }
    void TearDown() override {
        // The controller goes first, while the database and the services it uses are still in
        // place. The base class tears those down afterwards.
        controller.reset();
        // One test switches to a tablet; setting the kind back here keeps a failed ASSERT in it
        // from passing the tablet on to later tests.
        platform::Device::setKind(platform::DeviceKind::Phone);
        ListScreenFixture::TearDown();
    }
    // The rows are written by plain SQL, which announces nothing, so this is called before show().
    // Titles are numbered from 1000, as in w1000, w1001, so that with four digits their text order
    // is also their number order. The count must be at least 1, since an INSERT without values is
    // not valid SQL.
    void insertTasks(int count, int folder, const std::string& prefix) {
        std::string values;
        for (int i = 0; i < count; ++i)
            values += (i ? ",('" : "('") + prefix + std::to_string(1000 + i) + "', " + std::to_string(folder) + ")";
        insert("INSERT INTO tasks (title, folder) VALUES " + values);
    }
    static ListSelectionProperties allTasks() {
        return ListSelectionProperties::selectionProperties(PZListTypeAllTasks, 0, false);
    }
    static PZItemDescriptor allTasksItem() {
        return PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, 0, "All", PZListTypeAllTasks);
    }
    // The all-tasks list shown and appeared.
    void show() {
        // A second call replaces the controller by a new one, which reads the sort preferences
        // afresh. The view is loaded and told that it appears by hand, and the table is laid out
        // so that its cells exist when a test asks for them.
        controller = ObjectListTreeController::objectListTreeWithSelectionProperties(allTasks(), allTasksItem(),
                                                                                    ObjectListTreeTypeTasks);
        controller->setDelegate(this);
        controller->view();
        controller->viewWillAppear(false);
        table().layoutIfNeeded();
    }
    platform::TableView& table() { return controller->mainTable(); }
    // A fresh query of the same list, described as the controller describes its tree.
    std::string fresh() {
        // The selection, item and type have to be the same as in show(), or the two descriptions
        // would differ for reasons that have nothing to do with the test. The tree is built anew
        // on each call, so it follows the current database and sort.
        auto tree = ObjectListTree::objectListTreeWithSelectionProperties(allTasks(), allTasksItem(),
                                                                          ObjectListTreeTypeTasks);
        return ObjectListTreeController::treeDescription(*tree);
    }
    // The table's counts agree with the tree's.
    void expectTableFollowsTree() {
        const auto& tree = *controller->tree();
        // The loop below asks both sides by section index, so it may only run when the section
        // counts agree. A failure here leaves just this helper; the calling test goes on.
        ASSERT_EQ(table().numberOfSections(), tree.numberOfSections());
        for (int s = 0; s < tree.numberOfSections(); ++s)
            EXPECT_EQ(table().numberOfRowsInSection(s), tree.numberOfTasksInSection(s)) << "section " << s;
    }
    static platform::IndexPath row(int r, int section) { return platform::IndexPath::indexPathForRow(r, section); }
    // The dictionary that headerTouched expects: the section touched, and whether the touch was a
    // long one, which applies to all the sections together.
    static platform::Dictionary tap(int section, bool longTap) {
        return {{"section", platform::Value(section)}, {"longtap", platform::Value(longTap)}};
    }
    // Unlike insertTasks this goes through Task::save, so a list that is already shown hears of
    // the new task.
    std::shared_ptr<Task> saveTask(const std::string& title, int folder) {
        auto task = Task::emptyTask();
        task->setTitle(title);
        task->setFolder(folder);
        task->save(nullptr);
        return task;
    }

    // The controller asks this before it reports a tap, so it has to be true for the selected list
    // to fill.
    bool implementsDidSelectRow() const override { return true; }
    void objectListTreeDidSelectRowWithData(ObjectListTreeController&, const ListObject& object) override {
        selected.push_back(object->rowid());
    }

    std::shared_ptr<ObjectListTreeController> controller;
    std::vector<std::uint32_t> selected;
};

TEST_F(ListTreeTableTest, AnEmptyListShowsItsLabelOnTheCellBackground) {
    show();
    EXPECT_EQ(table().numberOfSections(), 0);
    EXPECT_FALSE(controller->emptyListLabel()->isHidden());
    EXPECT_EQ(table().backgroundColor(), PZStyle::pzStyle().cellBackgroundColor());

    saveTask("First", 1);   // a new section: the list refreshes
    EXPECT_EQ(table().numberOfSections(), 1);
    EXPECT_TRUE(controller->emptyListLabel()->isHidden());
    EXPECT_EQ(table().backgroundColor(), platform::OptionalColor(platform::Color::clear()));
}

TEST_F(ListTreeTableTest, ExpandingALargeSectionReportsItsRowsInBatchesOf100) {
    insertTasks(250, 1, "w");
    // Home is listed ahead of Work although its folder has the higher key, so Home is section 0
    // and the 250 tasks are in section 1.
    insertTasks(2, 2, "h");
    show();
    ASSERT_EQ(controller->tree()->titleForSection(1), "Work");
    EXPECT_EQ(table().numberOfRowsInSection(1), 250);

    controller->headerTouched(tap(1, false));
    EXPECT_EQ(table().numberOfRowsInSection(1), 0);
    EXPECT_TRUE(controller->tree()->sectionAtIndexIsHidden(1));

    // This source lives on the stack and the table is only pointed at it, so the controller is put
    // back as the data source before the test ends.
    CountingSource counting;
    counting.controller = controller.get();
    counting.watched = 1;
    table().setDataSource(&counting);
    controller->headerTouched(tap(1, false));
    // The 250 rows arrive as 100, then 100 more, then the last 50, and the source answers the
    // running total at each step. The section still counts as being processed until the run loop
    // has gone idle.
    EXPECT_EQ(counting.counts, (std::vector<int>{100, 200, 250}));
    EXPECT_TRUE(controller->processingAccordionAction());
    runUntilIdle();
    EXPECT_FALSE(controller->processingAccordionAction());
    table().setDataSource(controller.get());
    expectTableFollowsTree();
}

TEST_F(ListTreeTableTest, WhileSearchingEverySectionCollapsedLeavesAPlaceholderRow) {
    insertTasks(3, 1, "w");
    insertTasks(2, 2, "h");
    show();
    controller->startSearch();
    controller->headerTouched(tap(0, true));   // a long tap collapses them all
    ASSERT_TRUE(controller->tree()->isEverySectionHidden());
    // All sections are collapsed in the tree, yet section 0 reports one row to the table. That row
    // has no height and a "dummy" cell, so nothing of it shows; code that maps table rows to tasks
    // must not look for a task behind it.
    EXPECT_EQ(table().numberOfRowsInSection(0), 1);
    EXPECT_EQ(table().numberOfRowsInSection(1), 0);
    EXPECT_EQ(controller->tableViewHeightForRowAtIndexPath(table(), row(0, 0)), 0);
    EXPECT_EQ(controller->tableViewCellForRowAtIndexPath(table(), row(0, 0))->reuseIdentifier(), "dummy");

    controller->headerTouched(tap(0, false));   // expanding one removes it
    // Two rows are Home's two tasks. A placeholder left behind would make it three.
    EXPECT_EQ(table().numberOfRowsInSection(0), 2);
    runUntilIdle();
    expectTableFollowsTree();
}

TEST_F(ListTreeTableTest, SearchByTitleShowsTheMatchesInTheResultsTable) {
    insertTasks(20, 1, "w");
    insertTasks(5, 2, "h");
    show();
    auto& bar = *controller->searchBar();
    ASSERT_TRUE(bar.becomeFirstResponder());
    EXPECT_TRUE(controller->isSearching());
    // Titles run from w1000 to w1019, so the text matches one task. Home has no match, and its
    // section is left out of the results altogether.
    bar.searchField()->typeText("w1003");
    ASSERT_TRUE(controller->searchDisplay()->resultsShown());
    auto& results = *controller->searchDisplay()->searchResultsTableView();
    EXPECT_EQ(&controller->currentTable(), &results);
    ASSERT_EQ(results.numberOfSections(), 1);
    EXPECT_EQ(results.numberOfRowsInSection(0), 1);
    // The results table is a table of its own and needs its own layout pass before it has cells to
    // look at.
    results.layoutIfNeeded();
    auto* cell = dynamic_cast<TaskDetailCellS1*>(results.cellForRowAtIndexPath(row(0, 0)));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->title()->text(), "w1003");

    // Cancelled: the whole list again.
    ASSERT_TRUE(bar.pressCancelButton());
    EXPECT_FALSE(controller->isSearching());
    // Cancelling has to point the controller back at the main table, because later updates go to
    // whichever table is current.
    EXPECT_EQ(&controller->currentTable(), &table());
    expectTableFollowsTree();
    EXPECT_EQ(table().numberOfRowsInSection(1), 20);
}

TEST_F(ListTreeTableTest, DelayedProcessingWaitsASecondAfterTheLastRequest) {
    insertTasks(3, 1, "w");
    show();
    // The object is taken from the tree and kept here, so that the pending action names the same
    // object the list shows.
    auto doomed = controller->tree()->listObjectForIndexPath(row(1, 0));
    controller->addPendingAction(PendingActionDelete, doomed, std::nullopt, std::nullopt);
    controller->processPendingActionsDelayed();
    advance(0.5);
    controller->processPendingActionsDelayed();
    // The second request came at 0.5 seconds and starts the wait again, so the action is due at
    // 1.5. At 1.4 it is still pending, and at 1.6 it has been carried out.
    advance(0.9);   // 1.4 s after the first request
    EXPECT_EQ(controller->pendingActions().size(), 1u);
    advance(0.2);
    EXPECT_TRUE(controller->pendingActions().empty());
    EXPECT_EQ(table().numberOfRowsInSection(0), 2);
    expectTableFollowsTree();
}

TEST_F(ListTreeTableTest, ANewSectionTitleGoesWhereTheSortPutsIt) {
    insertTasks(2, 1, "w");
    insertTasks(2, 2, "h");
    show();
    insert("INSERT INTO tasks (title, folder) VALUES ('pots', 3)");   // Kitchen, unannounced
    // The task was inserted behind the list's back, so only this call makes the controller look
    // for sections it doesn't have yet. It adds the section without the task's row.
    controller->addNewSections();
    auto tree = ObjectListTree::objectListTreeWithSelectionProperties(allTasks(), allTasksItem(), ObjectListTreeTypeTasks);
    std::vector<std::string> expected, actual;
    // The expected order is read from a fresh tree and not written out here, so the test holds the
    // controller to the sort itself and not to one particular order.
    for (const auto& t : tree->currentGroupTitles()) expected.push_back(t->title());
    for (const auto& t : controller->tree()->currentGroupTitles()) actual.push_back(t->title());
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual.size(), 3u);
    EXPECT_EQ(table().numberOfSections(), 3);
    // Empty until its task is queued; an empty section goes again.
    controller->removeDeletedSections();
    EXPECT_EQ(table().numberOfSections(), 2);
    expectTableFollowsTree();
}

TEST_F(ListTreeTableTest, TheSortLastMarkIsNotShownAndTheTitleSortsOneSectionHasNoHeader) {
    insertTasks(1, 1, "w");
    // Folder 0 means that the task has no folder. Its section comes after Work although "No
    // Folder" would stand before it in the alphabet, and its title is shown without the mark that
    // puts it last.
    insertTasks(1, 0, "loose");
    show();
    ASSERT_EQ(table().numberOfSections(), 2);
    EXPECT_EQ(controller->tableViewTitleForHeaderInSection(table(), 0), "Work");
    EXPECT_EQ(controller->tableViewTitleForHeaderInSection(table(), 1), "No Folder");
    EXPECT_GT(controller->tableViewHeightForHeaderInSection(table(), 1).value_or(0), 0);

    // Sorted by title the list is one section with nothing to name it. The empty title, the height
    // of 0 and the missing view have to go together, or an empty bar would be left above the rows.
    PZPrefs::setSortFieldFirst(PZSortTitle);
    show();
    ASSERT_EQ(table().numberOfSections(), 1);
    EXPECT_EQ(controller->tableViewTitleForHeaderInSection(table(), 0), "");
    EXPECT_EQ(controller->tableViewHeightForHeaderInSection(table(), 0), 0);
    EXPECT_EQ(controller->tableViewViewForHeaderInSection(table(), 0), nullptr);
}

TEST_F(ListTreeTableTest, AddedAndDeletedTasksLeaveTheTableAsAFreshQuery) {
    insertTasks(5, 1, "w");
    insertTasks(3, 2, "h");
    show();
    saveTask("w1002b", 1);
    // An empty answer from compare means that the tree matches the description given; otherwise
    // the answer names a difference.
    EXPECT_EQ(controller->compare(fresh()), "");
    saveTask("pans", 3);   // a new section
    EXPECT_EQ(controller->compare(fresh()), "");
    auto gone = std::dynamic_pointer_cast<Task>(controller->tree()->listObjectForIndexPath(row(0, 0)));
    ASSERT_NE(gone, nullptr);
    gone->destroy();
    EXPECT_EQ(controller->compare(fresh()), "");
    expectTableFollowsTree();

    // The whole of a section deleted: the section goes.
    for (const auto& object : controller->tree()->objectListTreeGroupAtIndex(1)->listObjects())
        std::dynamic_pointer_cast<Task>(object)->destroy();
    // There were three sections, and the middle one has just lost all its tasks. The two that are
    // left are the 2 in the message checked at the end.
    EXPECT_EQ(controller->compare(fresh()), "");
    expectTableFollowsTree();
    // The comparison names a difference.
    EXPECT_EQ(controller->compare("Work;5;1,2,3,4,5\n"), "Number of sections doesn't match. Should be 1 is 2.");
}

TEST_F(ListTreeTableTest, AQuickAddedTaskGoesWhereAFreshQueryPutsItWithoutReloadingTheTable) {
    insertTasks(5, 1, "w");
    insertTasks(3, 2, "h");
    show();
    // It differs from saveTask only in the insertAtTop flag. Saving uses the flag up: the loop
    // below expects it to be false afterwards.
    auto quickAdd = [](const std::string& title, int folder) {
        auto task = Task::emptyTask();
        task->setTitle(title);
        task->setFolder(folder);
        task->setInsertAtTop(true);
        task->save(nullptr);
        return task;
    };
    // The selection is followed by row id and not by index path, since a row inserted above it
    // changes its path. 0 means that nothing is selected.
    auto selectedID = [&] {
        auto at = table().indexPathForSelectedRow();
        auto object = at ? controller->tree()->listObjectForIndexPath(*at) : nullptr;
        return object ? object->rowid() : 0;
    };
    table().selectRowAtIndexPath(row(1, 0), false, platform::TableViewScrollPosition::None);
    const std::uint32_t chosen = selectedID();
    ASSERT_NE(chosen, 0u);
    // The titles are chosen for different places: h0 and a sort ahead of the selected row in Home
    // and push it down, w1002b goes between two rows of Work, and zz goes to its end.
    for (auto [title, folder] : {std::pair{"h0", 2}, std::pair{"w1002b", 1}, std::pair{"zz", 1}, std::pair{"a", 2}}) {
        SCOPED_TRACE(title);
        auto task = quickAdd(title, folder);
        EXPECT_FALSE(task->insertAtTop());
        EXPECT_EQ(controller->compare(fresh()), "");
        expectTableFollowsTree();
        // Not reloaded: the selection follows its row.
        EXPECT_EQ(selectedID(), chosen);
    }
    EXPECT_TRUE(controller->tree()->rowsAreQueryResult());

    // A task changed in place since the list was read: the list is read again.
    auto changed = std::dynamic_pointer_cast<Task>(controller->tree()->listObjectForIndexPath(row(0, 1)));
    ASSERT_NE(changed, nullptr);
    changed->setTitle("zzz moved down");
    changed->save(nullptr);
    // The changed task stays in its old row, so the list no longer matches a query. Inserting into
    // it by comparing with its neighbours could then go wrong, which is why the next quick add has
    // to read the whole list again.
    EXPECT_NE(controller->compare(fresh()), "");
    quickAdd("w1003b", 1);
    EXPECT_EQ(controller->compare(fresh()), "");
    expectTableFollowsTree();
    // The selection has gone, which shows that the table was reloaded this time and not given a
    // single new row.
    EXPECT_FALSE(table().indexPathForSelectedRow());
}

TEST_F(ListTreeTableTest, AModifiedTaskIsRedrawnInPlaceAndMovesAtTheNextRefresh) {
    insertTasks(3, 1, "w");
    insertTasks(3, 2, "h");
    show();
    const platform::IndexPath at = row(1, 1);   // Work, second row
    auto task = std::dynamic_pointer_cast<Task>(controller->tree()->listObjectForIndexPath(at));
    auto* cell = dynamic_cast<TaskDetailCellS1*>(table().cellForRowAtIndexPath(at));
    ASSERT_TRUE(task && cell);
    task->setTitle("moved home");
    task->setFolder(2);
    task->save(nullptr);
    // The cell was fetched before the change, so the new title on it shows that the row was
    // redrawn in place.
    EXPECT_EQ(cell->title()->text(), "moved home");
    // The task already belongs to Home but is still listed under Work. Until the next refresh a
    // row's section need not match the folder its task has now.
    EXPECT_EQ(controller->tree()->listObjectForIndexPath(at), task);   // still where it was
    EXPECT_NE(controller->compare(fresh()), "");
    controller->refreshList();
    EXPECT_EQ(controller->compare(fresh()), "");
    expectTableFollowsTree();
}

// A task whose change moves its row (by title, or to another folder's
// section) shows its title as saved on the row it lands on at the next
// refresh, and so does every other row the table hands its cells to again.
TEST_F(ListTreeTableTest, ARowMovedByItsTasksChangeShowsTheTaskAsSaved) {
    insertTasks(3, 1, "w");
    insertTasks(3, 2, "h");
    struct Case {
        const char* what;
        long sort;
        const char* from;
        const char* title;
        // The cases share one database and build on each other's changes. Each one therefore looks
        // for a title that no earlier case has altered.
        int folder;   // 0: the folder stays
    };
    const Case cases[] = {
        {"by title, to the top", PZSortTitle, "w1002", "a1 to the top", 0},
        {"by title, to the bottom", PZSortTitle, "h1000", "zz to the bottom", 0},
        {"by title, in place", PZSortTitle, "h1001", "h1001 kept", 0},
        {"by folder, to another section", PZSortFolder, "w1001", "h0 moved home", 2},
        {"by folder, within its section", PZSortFolder, "h1002", "h0 first at home", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PZPrefs::setSortFieldFirst(c.sort);
        show();
        // The task is taken from the list itself and not loaded anew, so the change is made to the
        // object the row holds.
        std::shared_ptr<Task> task;
        for (const auto& object : controller->tree()->listOfAllTasks())
            if (auto t = std::dynamic_pointer_cast<Task>(object); t && t->title() == std::optional<std::string>(c.from))
                task = t;
        ASSERT_TRUE(task);
        task->setTitle(c.title);
        if (c.folder) task->setFolder(c.folder);
        task->save(nullptr);
        controller->refreshList();
        table().layoutIfNeeded();
        EXPECT_EQ(controller->compare(fresh()), "");
        expectTableFollowsTree();
        int shown = 0;
        for (int s = 0; s < table().numberOfSections(); ++s)
            for (int r = 0; r < table().numberOfRowsInSection(s); ++r) {
                auto* cell = dynamic_cast<TaskDetailCellS1*>(table().cellForRowAtIndexPath(row(r, s)));
                auto held = std::dynamic_pointer_cast<Task>(controller->tree()->listObjectForIndexPath(row(r, s)));
                if (!cell) continue;   // out of view
                ASSERT_TRUE(held) << s << "." << r;
                ++shown;
                EXPECT_EQ(cell->title()->text(), held->title().value_or("")) << s << "." << r;
            }
        // Rows out of view have no cell and are skipped above, so the loop could pass without
        // comparing anything. At least four of the six rows must really have been checked.
        EXPECT_GE(shown, 4);
        // The old controller is let go before the next case changes the sort preference, so it
        // can't react to changes meant for the next one.
        controller.reset();
    }
}

TEST_F(ListTreeTableTest, ARepeatedTasksCompletedCopyIsInsertedOneRowBelowIt) {
    insertTasks(3, 2, "h");
    // The task needs both a repeat and a due date. The date is 43200 seconds after midnight, which
    // is noon.
    const auto repeating = insert("INSERT INTO tasks (title, folder, repeatA, duedate) VALUES ('h1001b', 2, 'Every week', " +
                                  std::to_string(midnight() + 43200) + ")");
    show();
    auto task = Task::taskWithID(repeating);
    const auto before = controller->tree()->indexPathForObjectID(repeating);
    ASSERT_TRUE(before);
    // Completing a repeating task hands back a separate completed record, while the task itself
    // stays in its row. With the task at row r, the copy has to be at r + 1 of the same section.
    auto copy = task->completeTask();
    ASSERT_NE(copy, nullptr);
    auto copyAt = controller->tree()->indexPathForObjectID(copy->rowid());
    ASSERT_TRUE(copyAt);
    EXPECT_EQ(*copyAt, row(before->row + 1, before->section));
    EXPECT_EQ(controller->tree()->indexPathForObjectID(repeating), before);
    // The copy, and not the repeating task, counts as the task last shown from now on.
    EXPECT_EQ(PZPlinkoraSingleton::sharedPZPlinkora().lastTaskIDShown(), static_cast<std::int32_t>(copy->rowid()));
    expectTableFollowsTree();
}

TEST_F(ListTreeTableTest, DeleteTitleAndTheTabletsShownTask) {
    insertTasks(2, 1, "w");
    show();
    auto parent = std::dynamic_pointer_cast<Task>(controller->tree()->listObjectForIndexPath(row(0, 0)));
    // The number of children is set on the object in the list and not saved, which is enough
    // because the title is asked for that same object. The longer text needs both children and the
    // subtasks preference, as the next checks show.
    parent->setChildren(2);
    PZPrefs::setUsingSubtasks(true);
    EXPECT_EQ(controller->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(table(), row(0, 0)),
              "Delete Task + Subtasks");
    EXPECT_EQ(controller->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(table(), row(1, 0)), "Delete");
    PZPrefs::setUsingSubtasks(false);
    EXPECT_EQ(controller->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(table(), row(0, 0)), "Delete");

    platform::Device::setKind(platform::DeviceKind::Tablet);
    PZPlinkoraSingleton::sharedPZPlinkora().setLastTaskIDShown(static_cast<std::int32_t>(parent->rowid()));
    // On a tablet the task is already on show beside the list, so tapping its row reports nothing
    // and goes no deeper. Tapping another row does both.
    table().tapRow(row(0, 0));
    EXPECT_TRUE(selected.empty());
    EXPECT_FALSE(controller->goneDeeper());
    table().tapRow(row(1, 0));
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_TRUE(controller->goneDeeper());
    platform::Device::setKind(platform::DeviceKind::Phone);
    table().tapRow(row(0, 0));   // a phone shows it again
    EXPECT_EQ(selected.size(), 2u);
}

TEST_F(ListTreeTableTest, RowHeightsByTheMultilineRule) {
    auto task = Task::emptyTask();
    task->setTitle("short");
    // Without multiline the height is a fixed 44, whatever the title's length or the font.
    EXPECT_EQ(ObjectListTreeController::heightForTitleForTask(*task, 320), 44);
    PZPrefs::setMultiline(true);
    // With multiline the height follows the text: one line of the font, rounded up to a whole
    // number, plus 22. The title is short enough to fit one line at a width of 320.
    EXPECT_EQ(ObjectListTreeController::heightForTitleForTask(*task, 320),
              std::ceil(platform::Font::withName("ArialMT", 16).lineHeight()) + 22);
}

}  // namespace

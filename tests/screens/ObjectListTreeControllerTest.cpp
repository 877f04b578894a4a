/*
 * Checks the controller that stands between an object list and its tree: how it queues pending row
 * actions, and how its factories set up tree, folder and list properties. The first two tests work
 * on records made in memory, the last one on rows of a seeded store. Queue checks turn the pending
 * actions into pairs of action and row id, so an expected queue can be written as a plain list.
 * The newest action stands first in it.
 */
#include <gtest/gtest.h>

#include "screens/tasklists/ObjectListTreeController.hpp"
#include "shell/PZPrefs.hpp"
#include "store/DBModelObject.hpp"
#include "store/Notebook.hpp"
#include "tests/store/StoreFixture.hpp"
#include "tests/support/TestEnvironment.hpp"

namespace {

// Gives a new object on each call, so two calls with the same row id yield different pointers. The
// move test relies on this to show that records are matched by row id.
ListObject record(std::uint32_t rowid) {
    auto object = std::make_shared<DBModelObject>();
    object->setRowid(rowid);
    return object;
}

PZObjectPath at(std::int32_t row) {
    return PZObjectPath::pzObjectPathForIndexPath(platform::IndexPath::indexPathForRow(row, 0));
}

std::vector<std::pair<std::int32_t, std::uint32_t>> queued(const ObjectListTreeController& controller) {
    std::vector<std::pair<std::int32_t, std::uint32_t>> actions;
    for (const auto& action : controller.pendingActions()) actions.emplace_back(action->action(), action->object()->rowid());
    return actions;
}

}  // namespace

class ObjectListTreeControllerTest : public TestEnvironment {};

TEST_F(ObjectListTreeControllerTest, PendingMovesOfOneRecordCoalesce) {
    ObjectListTreeController controller(ObjectListTree::objectListTreeWithType(ObjectListTreeTypeTasks));
    auto a = record(1);
    controller.addPendingAction(PendingActionMove, a, at(0), at(1));
    controller.addPendingAction(PendingActionMove, record(1), at(1), at(2));
    ASSERT_EQ(controller.pendingActions().size(), 1u);
    EXPECT_EQ(controller.pendingActions().front()->toObjectPath()->indexPath()->row, 2);

    // Only a move directly behind a move of the same record is dropped.
    controller.addPendingAction(PendingActionMove, record(2), at(0), at(3));
    controller.addPendingAction(PendingActionMove, a, at(2), at(4));
    controller.addPendingAction(PendingActionDelete, a, std::nullopt, std::nullopt);
    controller.addPendingAction(PendingActionMove, a, at(4), at(5));
    controller.addPendingAction(PendingActionInsert, record(3), at(0), std::nullopt);
    controller.addPendingAction(PendingActionMove, record(3), at(0), at(1));
    using Q = std::vector<std::pair<std::int32_t, std::uint32_t>>;
    // Read from the bottom up: the move of 1 left from above, then the moves of 2 and 1, the
    // delete and move of 1, the insert and move of 3. No move follows a move of the same record,
    // so all seven stay.
    EXPECT_EQ(queued(controller), (Q{{PendingActionMove, 3},
                                     {PendingActionInsert, 3},
                                     {PendingActionMove, 1},
                                     {PendingActionDelete, 1},
                                     {PendingActionMove, 1},
                                     {PendingActionMove, 2},
                                     {PendingActionMove, 1}}));
}

TEST_F(ObjectListTreeControllerTest, ArrayFactoryFolderAndSnapshot) {
    auto controller = ObjectListTreeController::objectListTreeWithTaskArray({record(4), record(5)},
                                                                           ObjectListTreeTypeNotebookPages);
    ASSERT_TRUE(controller->tree()->ready());
    EXPECT_EQ(controller->tree()->listObjectType(), ObjectListTreeTypeNotebookPages);
    EXPECT_EQ(controller->tree()->listOfAllTasks().size(), 2u);
    controller->setFolderID(-1);
    EXPECT_EQ(controller->folderID(), -1);

    auto properties = ListSelectionProperties::selectionProperties(PZListTypeNotebookFolder, 3, false);
    controller->setProperties(properties);
    EXPECT_EQ(controller->properties()->groupID(), 3);
    EXPECT_EQ(controller->tree()->properties()->displayListType(), PZListTypeNotebookFolder);

    // Without a tree the properties have nowhere to go: setting them is harmless and reading them
    // back gives nothing.
    ObjectListTreeController treeless(nullptr);
    treeless.setProperties(properties);
    EXPECT_FALSE(treeless.properties());
}

class NotebookListControllerTest : public StoreFixture {};

TEST_F(NotebookListControllerTest, TheNotebookFactoryTakesTheStoresTreeAndTheFolder) {
    installTemplate("INSERT INTO notebook (name, folder) VALUES ('one', 0), ('two', 0)");
    PZPrefs::setNoteSortPreference(PZSortFolder);
    auto item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, -2, "All", PZListTypeNotebookFolder);
    auto controller = ObjectListTreeController::objectListTreeForNotebookItem(item);
    EXPECT_EQ(controller->folderID(), -2);
    ASSERT_NE(controller->tree(), nullptr);
    EXPECT_EQ(controller->tree()->listObjectType(), ObjectListTreeTypeNotebookPages);
    EXPECT_EQ(controller->tree()->listOfAllTasks().size(), 2u);
    // The display type comes from the sort preference set above, not from the item's own
    // PZListTypeNotebookFolder, so the preference has to be set before the factory runs.
    EXPECT_EQ(controller->properties()->displayListType(), PZSortFolder);
}

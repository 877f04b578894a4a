// Titled list entries of groups, on a real database file: each group kind is
// titled by its record's name, a tag by the given title with its id.

#include <gtest/gtest.h>

#include "lists/PZItemDescriptor.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Tag.hpp"
#include "tests/lists/ListsFixture.hpp"
#include "tests/store/StoreFixture.hpp"

namespace {

class GroupListEntriesTest : public ListsTestOn<StoreFixture> {
protected:
    // Runs one INSERT and returns the new row's id. SQLite keeps the last rowid per connection, so
    // it must be read from the same handle before another insert replaces it.
    std::int32_t insert(const std::string& sql) {
        PlinkoraDB& db = PlinkoraDB::sharedDB();
        db.executeSQL(sql);
        return static_cast<std::int32_t>(sqlite3_last_insert_rowid(db.sqliteDB()));
    }
    void TearDown() override {
        // The tag index is reached through static calls and is not tied to one fixture object, so
        // it is cleared before the base fixture tears down.
        Tag::resetIndex();
        ListsTestOn<StoreFixture>::TearDown();
    }
};

TEST_F(GroupListEntriesTest, GroupsAreTitledByTheirRecords) {
    const std::int32_t folder = insert("INSERT INTO folders (name) VALUES ('Errands')");
    const std::int32_t context = insert("INSERT INTO contexts (name) VALUES ('Phone')");
    const std::int32_t goal = insert("INSERT INTO goals (name) VALUES ('Health')");
    const std::int32_t location = insert("INSERT INTO locations (name) VALUES ('Office')");
    const std::int32_t search = insert("INSERT INTO savedSearches (title, search) VALUES ('Urgent', '')");
    // The tag is created only through the task's tag text, so the index must be rebuilt after this
    // insert and before the id is looked up.
    insert("INSERT INTO tasks (title, tag) VALUES ('t', 'garden')");
    Tag::rebuildTagList();
    const std::int32_t tag = Tag::findIDOfTagWithTitle("garden");

    struct Case {
        std::int32_t listType, groupID;
        std::optional<std::string> title;   // given
        std::optional<std::string> expectedTitle;
        std::int32_t expectedGroup;
    };
    // Folder types 1 and 4097 share a title. Group -2 of type 15 is "Nearby" without any inserted
    // record. For tags the given id is ignored: "gone" with 5 ends up as group 0. An id with no
    // record, such as 999, is kept but gets an empty title, whereas folder 0 is "No Folder".
    const Case cases[] = {
        {1, folder, std::nullopt, "Errands", folder},
        {4097, folder, std::nullopt, "Errands", folder},
        {2, context, std::nullopt, "Phone", context},
        {3, goal, std::nullopt, "Health", goal},
        {15, location, std::nullopt, "Office", location},
        {15, -2, std::nullopt, "Nearby", -2},
        {117, search, std::nullopt, "Urgent", search},
        {10, 0, "garden", "garden", tag},
        {10, 5, "gone", "gone", 0},
        {1, 0, std::nullopt, "No Folder", 0},
        {2, 999, std::nullopt, "", 999},
    };
    for (const Case& c : cases) {
        // Both numbers go into the trace, for example "15/-2", because several list types occur
        // more than once.
        SCOPED_TRACE(std::to_string(c.listType) + "/" + std::to_string(c.groupID));
        auto d = PZItemDescriptor::pzItemDescripterWithDisplayListType(c.listType, c.groupID, c.title);
        // The result can be empty, so this must hold before the dereferences below.
        ASSERT_TRUE(d);
        EXPECT_EQ(d->type(), PZItemKindList);
        EXPECT_EQ(d->displayListTypeRaw(), c.listType);
        EXPECT_EQ(d->title(), c.expectedTitle);
        EXPECT_EQ(d->groupID(), c.expectedGroup);
    }
}

}  // namespace

// Folders, contexts and goals on a real database file: names unique per table
// in any letter case, name clean-up, the dirty rule per kind, finders and
// list entries, and deletion with its notification and cleared references.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StoreFixture.hpp"
#include "platform/NotificationCenter.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Context.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"
#include "store/ModelUtilities.hpp"
#include "store/PZErrors.hpp"
#include "store/QueuedDelete.hpp"
#include "store/Task.hpp"

namespace {

// Groups are created and saved through the model classes, and much of the outcome is then read
// back from the database with plain SQL, so a value that changed in memory alone does not pass for
// a stored one. `saved()` supplies stored groups, `column()` and `count()` look at the tables, and
// `insertRow()` plants rows with exact flags that a normal save would alter. These helpers all go
// through `db_`, which `SetUp` fills in once the base fixture is ready. Tests that delete read the
// row ids they need beforehand, since a successful deletion sets the object's id to 0.
class GroupTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        db_ = &PlinkoraDB::sharedDB();
    }

    // Saves twice on purpose. A refused new group gets no row, so its second save is another
    // insert and is refused again, which the second check reports. A group that was stored simply
    // saves once more. The checks do not stop the test, so the group is returned even after a
    // failure.
    template <class G>
    std::shared_ptr<G> saved(const std::string& name) {
        auto group = G::groupWithName(name);
        EXPECT_NE(group->save(), 0u) << name;
        EXPECT_NE(group->save(), kRefused) << name;
        return group;
    }

    // One column of one row, read from the file.
    std::string column(const std::string& table, const std::string& name, std::uint32_t rowid) {
        // Table, column and id are pasted into the statement unescaped, so `table` and `name` must
        // be plain identifiers. The column's own name is also the key under which the value is
        // read below.
        auto rows = db_->findBySQL("SELECT " + name + " FROM " + table + " WHERE pk=" + std::to_string(rowid));
        // The marker keeps a missing row apart from a row whose column is empty.
        return rows.empty() ? "<no row>" : rows[0][name].stringValue();
    }

    // An aggregate without grouping gives one row even for an empty table, so taking row 0 needs
    // no check.
    std::uint32_t count(const std::string& table) {
        return static_cast<std::uint32_t>(db_->findBySQL("SELECT count(*) AS n FROM " + table)[0]["n"].integerValue());
    }

    // Goes round the model classes, so columns such as dirty hold exactly what the statement says.
    // The id must be asked for directly after the insert and on the same connection, because
    // SQLite keeps the last row id per connection and the next insert replaces it.
    std::uint32_t insertRow(const std::string& sql) {
        db_->executeSQL(sql);
        return static_cast<std::uint32_t>(db_->findBySQL("SELECT last_insert_rowid() AS id")[0]["id"].integerValue());
    }

    // Borrowed from `sharedDB()`; the fixture does not delete it.
    PlinkoraDB* db_ = nullptr;
};

// --- unique names -------------------------------------------------------------------

TEST_F(GroupTest, NewGroupWithANameInUseInAnyLetterCaseIsRefused) {
    struct Case {
        std::string existing, added;
    };
    // The apostrophe must survive being used in a query. The accented and Greek pairs need real
    // Unicode case folding, as SQLite's built-in NOCASE folds ASCII letters only. The names of
    // different pairs do not collide, so the folders of earlier rounds can stay in the table.
    const std::vector<Case> cases = {
        {"Work", "work"}, {"home", "HOME"}, {"Bob's", "BOB'S"}, {"École", "école"}, {"ΣΟΦΙΑ", "σοφια"}};
    for (const auto& c : cases) {
        saved<Folder>(c.existing);
        // Taken after the existing folder is stored, so both refused attempts below must leave
        // exactly this number.
        const std::uint32_t before = count("folders");

        auto folder = Folder::groupWithName(c.added);
        platform::Error error;
        EXPECT_EQ(folder->save(&error), kRefused) << c.added;
        EXPECT_EQ(error.domain(), PZPlinkoraErrorDomain);
        // The number itself is pinned here, while other tests compare with `PZErrorNameInUse`;
        // renumbering the constant would show up.
        EXPECT_EQ(error.code(), 99);
        EXPECT_EQ(error.localizedDescription(), "Name in Use");
        // The message quotes the name being added, not the stored one: with "Work" in the table
        // and "work" added it speaks of 'work'.
        EXPECT_EQ(error.userInfo().at(kErrorLocalizedFailureReasonKey).string(),
                  "This item cannot be saved. The name '" + c.added + "' is already in use.");
        EXPECT_EQ(error.userInfo().at(kErrorLocalizedRecoverySuggestionKey).string(), "Please choose a different name.");
        // A refused insert leaves the object unsaved, with row id 0.
        EXPECT_EQ(folder->rowid(), 0u);

        // Without an error slot the insert is refused all the same, silently.
        EXPECT_EQ(Folder::groupWithName(c.added)->save(), kRefused);
        EXPECT_EQ(count("folders"), before) << c.added;
    }
}

// The same word in three letter cases lives in folders, contexts and goals at once. The saves pass
// no error slot, but a new group's name is checked even then, so not being refused does show that
// the name was free.
TEST_F(GroupTest, NamesAreUniquePerTableOnly) {
    saved<Folder>("Home");
    EXPECT_NE(Context::groupWithName(std::string("home"))->save(), kRefused);
    EXPECT_NE(Goal::groupWithName(std::string("HOME"))->save(), kRefused);
    // A name that merely contains another one, or differs in accents, is free.
    EXPECT_NE(Folder::groupWithName(std::string("Home office"))->save(), kRefused);
    // Case folding must not go as far as dropping accents: "Hôme" and "Home" are two names.
    EXPECT_NE(Folder::groupWithName(std::string("Hôme"))->save(), kRefused);
}

TEST_F(GroupTest, RenamingChecksOtherRowsOnlyAndOnlyWithAnErrorSlot) {
    auto work = saved<Folder>("Work");
    auto home = saved<Folder>("Home");

    // Its own name in another letter case is fine: its own row does not count.
    work->setName(std::string("WORK"));
    // Shared by both saves below: it must still be empty after the accepted one, so what it holds
    // later comes from the refused one.
    platform::Error error;
    EXPECT_EQ(work->save(&error), work->rowid());
    EXPECT_FALSE(error);
    EXPECT_EQ(column("folders", "name", work->rowid()), "WORK");

    // Another row's name is refused when the caller gives an error slot ...
    home->setName(std::string("work"));
    // The refusal leaves the row alone but not the object, which still carries "work". That is why
    // the later save without an error slot has something to write.
    EXPECT_EQ(home->save(&error), kRefused);
    EXPECT_EQ(error.code(), PZErrorNameInUse);
    EXPECT_EQ(column("folders", "name", home->rowid()), "Home");

    // ... and written unchecked without one (the bulk saves of synchronised records).
    EXPECT_EQ(home->save(), home->rowid());
    // The table now holds "WORK" and "work" together, so for existing rows the rule is kept by
    // `save()` when it has an error slot, not by a case-blind constraint of the table.
    EXPECT_EQ(column("folders", "name", home->rowid()), "work");
}

// --- name clean-up ------------------------------------------------------------------

TEST_F(GroupTest, NamesAreCutToTheKindsLimitAndEmptyNamesBecomeUntitled) {
    // Eight characters over the folder limit of 32.
    const std::string forty(40, 'f');
    auto folder = saved<Folder>(forty);
    EXPECT_EQ(column("folders", "name", folder->rowid()), std::string(32, 'f'));
    // The cut reaches the object too, so memory and file agree after the save.
    EXPECT_EQ(folder->name(), std::string(32, 'f'));

    // Goals have a longer limit of 255: 300 characters are cut to it, while the 200 of the next
    // goal, far beyond a folder's limit, stay whole.
    auto goal = saved<Goal>(std::string(300, 'g'));
    EXPECT_EQ(column("goals", "name", goal->rowid()), std::string(255, 'g'));
    auto longGoal = saved<Goal>(std::string(200, 'h'));
    EXPECT_EQ(column("goals", "name", longGoal->rowid()), std::string(200, 'h'));

    // Characters are counted in UTF-16 units; a surrogate pair is never split.
    const std::string clef = "\xF0\x9D\x84\x9E";   // U+1D11E, two units
    // 31 letters and the two units of the clef make 33, so a limit of 32 falls inside the pair.
    // The whole clef goes, leaving 31 units, and the "x" behind it does not move up into the free
    // place.
    auto context = saved<Context>(std::string(31, 'c') + clef + "x");
    EXPECT_EQ(column("contexts", "name", context->rowid()), std::string(31, 'c'));
    // 30 letters and three accented ones are 33 units but 36 bytes. Cutting at 32 units keeps two
    // of the accented letters; counting bytes would have kept just one.
    auto accented = saved<Context>(std::string(30, 'e') + "\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_EQ(column("contexts", "name", accented->rowid()), std::string(30, 'e') + "\xC3\xA9\xC3\xA9");

    // The replacement name is stored like any other and therefore takes part in the uniqueness
    // check.
    auto untitled = saved<Folder>("");
    EXPECT_EQ(column("folders", "name", untitled->rowid()), "Untitled");
    // A second empty name meets the first "Untitled".
    platform::Error error;
    EXPECT_EQ(Folder::groupWithName(std::string(""))->save(&error), kRefused);
    EXPECT_EQ(error.code(), PZErrorNameInUse);
}

TEST_F(GroupTest, ACutNameIsCheckedForUniquenessAfterTheCut) {
    saved<Folder>(std::string(32, 'a'));
    platform::Error error;
    // As given, this name has 36 characters and matches nothing. Cut to 32 it equals the stored
    // one apart from letter case. A check made before the cut would let it through and store a
    // duplicate.
    EXPECT_EQ(Folder::groupWithName(std::string(32, 'A') + "tail")->save(&error), kRefused);
    EXPECT_EQ(error.code(), PZErrorNameInUse);
}

// --- dirty rule ---------------------------------------------------------------------

TEST_F(GroupTest, WhichChangesMarkASynchronisedGroupChanged) {
    // `make` and `change` are functions so that each group is created and altered in its own
    // round. `change` may cast down to a concrete kind because `make` in the same entry creates
    // that kind.
    struct Case {
        const char* what;
        std::function<std::shared_ptr<Group>()> make;
        std::function<void(Group&)> change;
        bool marksDirty;
    };
    // The calendar identifier is the one entry whose change leaves the group clean; the other
    // entries mark it as changed. Every entry has a name of its own, since the groups of earlier
    // rounds stay in the tables.
    const std::vector<Case> cases = {
        {"folder name", [] { return Folder::groupWithName(std::string("F1")); },
         [](Group& g) { g.setName(std::string("F1b")); }, true},
        {"folder ord", [] { return Folder::groupWithName(std::string("F2")); },
         [](Group& g) { static_cast<Folder&>(g).setOrd(4); }, true},
        {"folder private", [] { return Folder::groupWithName(std::string("F3")); },
         [](Group& g) { static_cast<Folder&>(g).setPrivate(true); }, true},
        {"folder archived", [] { return Folder::groupWithName(std::string("F4")); },
         [](Group& g) { static_cast<Folder&>(g).setArchived(true); }, true},
        {"folder parent", [] { return Folder::groupWithName(std::string("F5")); },
         [](Group& g) { static_cast<Folder&>(g).setParent(9); }, true},
        {"folder calendar", [] { return Folder::groupWithName(std::string("F6")); },
         [](Group& g) { static_cast<Folder&>(g).setCalendarIdentifier(std::string("cal-1")); }, false},
        {"context def", [] { return Context::groupWithName(std::string("C1")); },
         [](Group& g) { static_cast<Context&>(g).setDef(1); }, true},
        {"goal level", [] { return Goal::groupWithName(std::string("G1")); },
         [](Group& g) { static_cast<Goal&>(g).setLevel(2); }, true},
        {"goal archived", [] { return Goal::groupWithName(std::string("G2")); },
         [](Group& g) { static_cast<Goal&>(g).setArchived(true); }, true},
        {"pzid", [] { return Goal::groupWithName(std::string("G3")); },
         [](Group& g) { g.setPzid(77); }, true},
    };
    for (const auto& c : cases) {
        auto group = c.make();
        // Gives the group a service id and a clean stored state to start from. Without this the
        // dirty flag of a new group would hide whether the change set it. The "pzid" entry later
        // sets 77, a real change from 500.
        group->setPzid(500);
        ASSERT_NE(group->clearDirtyAndSave(), 0u) << c.what;
        ASSERT_FALSE(group->dirty()) << c.what;
        c.change(*group);
        EXPECT_EQ(group->save(), group->rowid()) << c.what;
        // Checked after an ordinary save: saving writes the flag but does not clear it, as
        // `clearDirtyAndSave()` does.
        EXPECT_EQ(group->dirty(), c.marksDirty) << c.what;
        EXPECT_EQ(column(group->table()->name(), "dirty", group->rowid()), c.marksDirty ? "1" : "0") << c.what;
    }
}

TEST_F(GroupTest, ANewGroupIsSavedDirtyAndAFolderWithParentAndChildrenIsRefusedSilently) {
    auto folder = saved<Folder>("New");
    EXPECT_EQ(column("folders", "dirty", folder->rowid()), "1");

    // A folder may have a parent or children, not both. Unlike a name in use, this refusal leaves
    // the error empty, so the caller learns of it from the return value alone.
    auto nested = Folder::groupWithName(std::string("Nested"));
    nested->setParent(1);
    nested->setChildren(2);
    platform::Error error;
    EXPECT_EQ(nested->save(&error), kRefused);
    EXPECT_FALSE(error);
    // Taking away the children is enough; the parent stays set and the same object can then be
    // saved.
    nested->setChildren(0);
    EXPECT_NE(nested->save(&error), kRefused);
}

// --- finders -------------------------------------------------------------------------

TEST_F(GroupTest, FindersByNameCalendarIdentifierAndServerID) {
    // Both the name and the calendar identifier contain apostrophes, so the finders must handle
    // quotes in their search values.
    auto work = saved<Folder>("Bob's work");
    work->setCalendarIdentifier(std::string("x-'cal'"));
    work->setPzid(4711);
    work->save();

    // Compares pointers: the finder hands out the object already in memory, not a second copy of
    // the row. Unlike the uniqueness check, it respects letter case.
    EXPECT_EQ(Folder::findGroupWithName("Bob's work"), work);
    EXPECT_EQ(Folder::findGroupWithName("bob's work"), nullptr);   // exact letter case
    EXPECT_EQ(Context::findGroupWithName("Bob's work"), nullptr);
    EXPECT_EQ(Folder::findGroupWithCalendarIdentifier("x-'cal'"), work);
    // A leading part of the stored identifier is not a match.
    EXPECT_EQ(Folder::findGroupWithCalendarIdentifier("x-"), nullptr);

    EXPECT_EQ(Folder::localIDForRemoteID(4711), work->rowid());
    // An unknown service id gives 0, the same answer as asking for id 0, so 0 stands for no local
    // row.
    EXPECT_EQ(Folder::localIDForRemoteID(4712), 0u);
    EXPECT_EQ(Folder::localIDForRemoteID(0), 0u);

    EXPECT_EQ(Folder::nameOfGroupWithID(static_cast<std::int32_t>(work->rowid())), "Bob's work");
    EXPECT_EQ(Folder::nameOfGroupWithID(0), std::nullopt);
    EXPECT_EQ(Folder::nameOfGroupWithID(999), std::nullopt);
    EXPECT_EQ(Folder::count(), 1u);
}

TEST_F(GroupTest, NamesOfGroupIDsForHeadings) {
    auto folder = saved<Folder>("Errands");
    auto context = saved<Context>("Phone");
    auto goal = saved<Goal>("Marathon");
    // Must be read before the deletion, which resets the object's id to 0.
    const std::uint32_t goalID = goal->rowid();
    goal->destroy();

    struct Case {
        std::string (*name)(std::uint32_t);
        std::uint32_t id;
        std::string expected;
    };
    // 0 and the largest 32-bit value are fixed choices with wordings of their own, not rows. The
    // id of the deleted goal gives an empty string here, where `nameOfGroupWithID` gives no value
    // for an id it cannot find.
    const std::vector<Case> cases = {
        {Folder::findNameOfFolderWithID, 0, "No Folder"},
        {Folder::findNameOfFolderWithID, 0xFFFFFFFFu, "Any Folder"},
        {Folder::findNameOfFolderWithID, folder->rowid(), "Errands"},
        {Context::findNameOfContextWithID, 0, "No Context"},
        {Context::findNameOfContextWithID, 0xFFFFFFFFu, "Any Context"},
        {Context::findNameOfContextWithID, context->rowid(), "Phone"},
        {Goal::findNameOfGoalWithID, 0, "No Goal"},
        {Goal::findNameOfGoalWithID, 0xFFFFFFFFu, "Any Goal"},
        {Goal::findNameOfGoalWithID, goalID, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.name(c.id), c.expected) << c.id;
}

TEST_F(GroupTest, FolderListsByNameOrByHandAndWithoutArchived) {
    auto beta = saved<Folder>("beta");
    auto alpha = saved<Folder>("Alpha");
    auto gamma = saved<Folder>("Gamma");
    gamma->setArchived(true);
    // Gamma gets 1 and beta 2, against their alphabetical order, and Alpha gets no number, so the
    // two ways of sorting give different lists.
    gamma->setOrd(1);
    beta->setOrd(2);
    gamma->save();
    beta->save();

    auto names = [](const std::vector<std::shared_ptr<Folder>>& folders) {
        std::vector<std::string> result;
        for (const auto& f : folders) result.push_back(f->name().value_or("?"));
        return result;
    };
    // Letter case is ignored: sorted by bytes, "beta" would come after "Gamma".
    EXPECT_EQ(names(Folder::findAllFolders(true)), (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
    EXPECT_EQ(names(Folder::findAll()), (std::vector<std::string>{"Alpha", "beta"}));
    PZPrefs::setFolderManualSorting(true);
    // By hand the order numbers decide: Alpha, never numbered, comes first, then Gamma with 1 and
    // beta with 2.
    EXPECT_EQ(names(Folder::findAllFolders(true)), (std::vector<std::string>{"Alpha", "Gamma", "beta"}));

    EXPECT_TRUE(Folder::isOrdered());
    EXPECT_EQ(Folder::highestOrderNumber(), 2);

    auto items = Folder::folderDisplayItemsList(false);
    // Two entries, because archived Gamma is left out. The test stops here on another size, as the
    // lines below index into the list.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].type(), PZItemKindList);
    EXPECT_EQ(items[1].groupID(), static_cast<std::int32_t>(beta->rowid()));
    EXPECT_EQ(items[1].title(), "beta");
    EXPECT_EQ(items[1].displayListType(), PZListTypeFolder);
    // The entry carries the very object held above, not another copy.
    EXPECT_EQ(items[1].modelObject(), beta);
}

TEST_F(GroupTest, FoldersWithoutOrderNumbers) {
    saved<Folder>("One");
    EXPECT_FALSE(Folder::isOrdered());
    // Without any numbering the highest number is 0.
    EXPECT_EQ(Folder::highestOrderNumber(), 0);
}

TEST_F(GroupTest, GoalListsByLevelThenName) {
    struct Row {
        const char* name;
        std::int32_t level;
        bool archived;
    };
    // Inserted in an order that matches no expected list, so a finder that did not sort would be
    // noticed. "Old" is the archived one.
    for (const Row& row : std::vector<Row>{{"run", 2, false}, {"Books", 1, false}, {"Garden", 0, false},
                                           {"apps", 1, false}, {"Old", 0, true}}) {
        auto goal = Goal::groupWithName(std::string(row.name));
        goal->setLevel(row.level);
        goal->setArchived(row.archived);
        ASSERT_NE(goal->save(), kRefused);
    }
    // Joins title and level, as in "apps/1", so that one comparison covers the order and the level
    // of the entries.
    auto titles = [](const std::vector<PZItemDescriptor>& items) {
        std::vector<std::string> result;
        for (const auto& item : items) result.push_back(item.title().value_or("?") + "/" + std::to_string(item.level()));
        return result;
    };
    // -1 asks for all levels at once. Inside level 1 "apps" precedes "Books" because letter case
    // is ignored, and "Old" is missing although its level 0 would put it in the first group.
    EXPECT_EQ(titles(Goal::goalDisplayItemsList(-1)),
              (std::vector<std::string>{"Garden/0", "apps/1", "Books/1", "run/2"}));
    EXPECT_EQ(titles(Goal::goalDisplayItemsList(1)), (std::vector<std::string>{"apps/1", "Books/1"}));
    auto items = Goal::goalDisplayItemsList(2);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].displayListType(), PZListTypeGoal);
    EXPECT_NE(items[0].modelObject(), nullptr);

    std::vector<std::string> all;
    for (const auto& goal : Goal::findAllGoals(true)) all.push_back(goal->name().value_or("?"));
    // This finder sorts by name alone, ignoring the level, and with `true` includes the archived
    // goal; with `false` four remain.
    EXPECT_EQ(all, (std::vector<std::string>{"apps", "Books", "Garden", "Old", "run"}));
    EXPECT_EQ(Goal::findAllGoals(false).size(), 4u);

    EXPECT_EQ(Goal::nameForGoalType(0), "Lifelong Goals");
    EXPECT_EQ(Goal::nameForGoalType(1), "Long-term Goals");
    EXPECT_EQ(Goal::nameForGoalType(2), "Short-term Goals");
    // The levels end at 2; the next number has no heading.
    EXPECT_EQ(Goal::nameForGoalType(3), std::nullopt);
}

TEST_F(GroupTest, ContextListsWithAndWithoutRecords) {
    saved<Context>("phone");
    auto errands = saved<Context>("Errands");
    auto items = Context::contextDisplayItemsList();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title(), "Errands");
    EXPECT_EQ(items[0].displayListType(), PZListTypeContext);
    EXPECT_EQ(items[0].modelObject(), errands);

    // The same contexts as list entries with id and type but without a record behind them, so a
    // caller must not count on `modelObject()` here.
    auto bare = Context::findAllContextsReturningListItems();
    ASSERT_EQ(bare.size(), 2u);
    EXPECT_EQ(bare[0].groupID(), static_cast<std::int32_t>(errands->rowid()));
    EXPECT_EQ(bare[0].displayListType(), PZListTypeContext);
    EXPECT_EQ(bare[0].modelObject(), nullptr);
}

TEST_F(GroupTest, GroupClassesByFieldType) {
    // Addresses are compared, so each kind must return its one shared class description rather
    // than an equal copy.
    EXPECT_EQ(ModelUtilities::classForFieldType(1), &Folder::recordClass());
    EXPECT_EQ(ModelUtilities::classForFieldType(2), &Context::recordClass());
    EXPECT_EQ(ModelUtilities::classForFieldType(3), &Goal::recordClass());
    EXPECT_EQ(ModelUtilities::classForFieldType(15), &Location::recordClass());
    // These are mostly the direct neighbours of the valid numbers, where a range check off by one
    // would show.
    for (std::int32_t other : {-1, 0, 4, 14, 16}) EXPECT_EQ(ModelUtilities::classForFieldType(other), nullptr) << other;
    EXPECT_EQ(Folder().displayType(), 1);
    EXPECT_EQ(Context().displayType(), 2);
    EXPECT_EQ(Goal().displayType(), 3);
}

// --- deletion ------------------------------------------------------------------------

TEST_F(GroupTest, DeletionPostsTheKindAndTheOldRowID) {
    std::vector<platform::Dictionary> posted;
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationDeletedGroupItem, nullptr, [&](const platform::Notification& n) { posted.push_back(n.userInfo); });

    // The numbers are the field types also used by `classForFieldType`: 1, 2, 3 and 15.
    std::vector<std::pair<std::shared_ptr<Group>, std::int64_t>> groups = {
        {saved<Folder>("F"), 1}, {saved<Context>("C"), 2}, {saved<Goal>("G"), 3}, {saved<Location>("L"), 15}};
    for (const auto& [group, kind] : groups) {
        // Kept because the object reads 0 after its deletion, while the notification must still
        // name the old row.
        const std::uint32_t rowid = group->rowid();
        // Emptied in each round, so the single entry expected below belongs to this deletion.
        posted.clear();
        group->destroy();
        EXPECT_EQ(group->rowid(), 0u);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].at(kType).integerValue(), kind);
        EXPECT_EQ(posted[0].at(kID).integerValue(), rowid);
        EXPECT_EQ(column(group->table()->name(), "name", rowid), "<no row>");
    }

    // A delete that fails leaves the group as stored and announces nothing.
    auto kept = saved<Folder>("Kept");
    // The trigger makes SQLite abort the DELETE, which stands in for a failing database.
    db_->executeSQL("CREATE TRIGGER keepFolders BEFORE DELETE ON folders BEGIN SELECT RAISE(ABORT, 'kept'); END");
    posted.clear();
    const std::uint32_t keptID = kept->rowid();
    kept->destroy();
    // A failed deletion must not reset the id, or the object would lose its tie to the row that is
    // still there.
    EXPECT_EQ(kept->rowid(), keptID);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(column("folders", "name", keptID), "Kept");
    // The trigger is part of the database's schema and does not end with the test's scope, so it
    // is dropped by hand.
    db_->executeSQL("DROP TRIGGER keepFolders");
}

TEST_F(GroupTest, DeletingAGroupClearsTheReferencesWithoutMarkingTheReferringRecords) {
    auto folder = saved<Folder>("Work");
    auto otherFolder = saved<Folder>("Home");
    auto context = saved<Context>("Phone");
    auto goal = saved<Goal>("Health");
    auto place = saved<Location>("Office");
    // The service id is what makes the later deletion worth queueing; the other groups here never
    // get one.
    folder->setPzid(91);
    folder->save();
    // The ids are turned into text now, while the groups still have them; each group loses its id
    // when it is deleted further down.
    const std::string f = std::to_string(folder->rowid()), o = std::to_string(otherFolder->rowid());
    const std::string c = std::to_string(context->rowid()), g = std::to_string(goal->rowid());

    const std::string l = std::to_string(place->rowid());
    // Four referring rows follow: a clean task naming a group of each kind, a task with an unsent
    // change, a task in another folder and a notebook page. SQL sets their dirty flags exactly,
    // whereas a newly saved record would be dirty.
    const std::uint32_t clean = insertRow("INSERT INTO tasks (title, folder, context, goal, location, dirty) VALUES ('a', " +
                                          f + ", " + c + ", " + g + ", " + l + ", 0)");
    const std::uint32_t changed = insertRow("INSERT INTO tasks (title, folder, dirty) VALUES ('b', " + f + ", 1)");
    const std::uint32_t elsewhere = insertRow("INSERT INTO tasks (title, folder, dirty) VALUES ('c', " + o + ", 0)");
    const std::uint32_t page = insertRow("INSERT INTO notebook (name, folder, dirty) VALUES ('p', " + f + ", 0)");

    std::vector<std::string> names;
    platform::NotificationCenter::defaultCenter().addObserver(
        "", nullptr, [&](const platform::Notification& n) { names.push_back(n.name); });

    folder->destroyAndQueueForRemoteDelete();
    // One notification in all: clearing the references in tasks and pages is not announced
    // separately.
    EXPECT_EQ(names, std::vector<std::string>{NotificationDeletedGroupItem});
    EXPECT_EQ(column("tasks", "folder", clean), "0");
    EXPECT_EQ(column("tasks", "dirty", clean), "0");
    EXPECT_EQ(column("tasks", "folder", changed), "0");
    EXPECT_EQ(column("tasks", "dirty", changed), "1");   // its own unsent change is kept
    EXPECT_EQ(column("tasks", "folder", elsewhere), o);
    EXPECT_EQ(column("notebook", "folder", page), "0");
    EXPECT_EQ(column("notebook", "dirty", page), "0");
    EXPECT_EQ(column("tasks", "context", clean), c);   // other kinds untouched
    EXPECT_EQ(column("tasks", "goal", clean), g);
    // Looked up by the service id 91 and kind 1, not by the folder's local row id.
    auto queued = QueuedDelete::findQueuedDeleteForPrimaryKey(91, 1);
    EXPECT_NE(queued, nullptr);

    // A group the service never knew queues nothing.
    context->destroyAndQueueForRemoteDelete();
    EXPECT_EQ(column("tasks", "context", clean), "0");
    EXPECT_EQ(column("tasks", "goal", clean), g);
    goal->destroyAndDontQueueForRemoteDelete();
    EXPECT_EQ(column("tasks", "goal", clean), "0");
    EXPECT_EQ(column("tasks", "location", clean), l);
    place->destroyAndDontQueueForRemoteDelete();
    EXPECT_EQ(column("tasks", "location", clean), "0");
    EXPECT_EQ(column("tasks", "dirty", clean), "0");
    // Three more deletions have followed, yet the folder's is still the sole entry.
    EXPECT_EQ(count("queuedDeletes"), 1u);
}

TEST_F(GroupTest, LoadedTasksReadTheClearedReferenceAndKeepTheirUnsavedEdits) {
    auto folder = saved<Folder>("Inbox");
    const std::string f = std::to_string(folder->rowid());
    const std::uint32_t first = insertRow("INSERT INTO tasks (title, folder) VALUES ('one', " + f + ")");
    const std::uint32_t second = insertRow("INSERT INTO tasks (title, folder) VALUES ('two', " + f + ")");
    // Both tasks are loaded before the deletion, so what is tested is how objects already in
    // memory learn of the change in the table.
    auto loaded = Task::findObjectWithID(first);
    auto edited = Task::findObjectWithID(second);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(edited, nullptr);
    // Shows that the reference was really there in memory; otherwise the 0 expected later would
    // prove nothing.
    ASSERT_EQ(loaded->folder(), static_cast<std::int32_t>(folder->rowid()));
    edited->setTitle(std::string("two, renamed"));

    folder->destroyAndDontQueueForRemoteDelete();
    // The new value arrives as stored state: the task neither becomes dirty nor has anything to
    // save.
    EXPECT_EQ(loaded->folder(), 0);
    EXPECT_FALSE(loaded->dirty());
    EXPECT_FALSE(loaded->needsSaving());
    EXPECT_EQ(edited->folder(), 0);
    // Reloading the whole record would have brought back "two". Just the cleared column is taken
    // over, so the title remains a pending change while the folder does not count as one.
    EXPECT_EQ(edited->title(), "two, renamed");
    EXPECT_TRUE(edited->hasPropertyChanged("title"));
    EXPECT_FALSE(edited->hasPropertyChanged("folder"));
}

TEST_F(GroupTest, APlainDestroyLeavesTheReferences) {
    auto context = saved<Context>("Desk");
    const std::uint32_t task =
        insertRow("INSERT INTO tasks (title, context) VALUES ('t', " + std::to_string(context->rowid()) + ")");
    const std::string id = std::to_string(context->rowid());
    // Clearing references belongs to the two `destroyAnd...` calls. Plain `destroy()` removes just
    // the group's row, and the task goes on naming an id that no longer exists.
    context->destroy();
    EXPECT_EQ(column("tasks", "context", task), id);
}

}  // namespace

/*
 * Checks how an ObjectListTree cuts a flat array of records into sections and how it then answers
 * lookups, taps, searches and edits. The tests feed light records from row() into a tree and read
 * the outcome back through sectionNames() and rowsOf(). Neighbouring records with equal group text
 * form one section, so the order of the input decides the sections. The tree hands out shared
 * group pointers, and several tests hold one across a rebuild to see that the same object comes
 * back with its hidden flag and header. A search pattern puts groups of matches in front of the
 * master groups, and edits made during a search must reach both.
 */
#include <gtest/gtest.h>

#include "lists/ObjectListTree.hpp"
#include "platform/UserDefaults.hpp"
#include "store/DBModelObject.hpp"
#include "tests/support/TestEnvironment.hpp"
#include "ui/PZTouchableTableDivider.hpp"

using platform::IndexPath;

namespace {

// A list row as a list query hands it over: row id, section text and value,
// name and note. Never stored.
class Row : public DBModelObject, public ObjectListTreeItemDelegate {
public:
    // Only the row id and the group are required, so tests about sections can leave out name, note
    // and value. A group of std::nullopt means the record belongs to no section text.
    Row(std::uint32_t rowid, std::optional<std::string> group, std::string name = "", std::string note = "",
        double value = 0)
        : group_(std::move(group)), name_(std::move(name)), note_(std::move(note)), value_(value) {
        setRowid(rowid);
    }
    // Returns a reference into the row, so it is good only as long as the row lives.
    const std::optional<std::string>& firstSortGroup() const override { return group_; }
    double group1SortValue() const override { return value_; }
    // The optional is filled even when no name was given; the tree then sees an empty text, not a
    // missing one.
    std::optional<std::string> sortName() const override { return name_; }
    std::optional<std::string> noteText() const override { return note_; }

private:
    std::optional<std::string> group_;
    std::string name_, note_;
    double value_;
};

// Makes a new object on each call, so two rows with the same id are different pointers.
// RemoveByRecord depends on this to show that a record is found by its row id.
ListObject row(std::uint32_t rowid, std::optional<std::string> group, std::string name = "", std::string note = "",
               double value = 0) {
    return std::make_shared<Row>(rowid, std::move(group), std::move(name), std::move(note), value);
}

// Reads the sections as shown: under a search pattern these are the groups of matches, otherwise
// the master groups. It collects name(), not titleForSection(), so a section without a group text
// appears as "<NULL>" even where the tree gives no title.
std::vector<std::string> sectionNames(const ObjectListTree& tree) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < tree.numberOfSections(); ++i) names.push_back(tree.objectListTreeGroupAtIndex(i)->name());
    return names;
}

// The section must exist, because the group pointer is used without a check and an index outside
// the list gives null. The ids of a collapsed section are still listed, while
// numberOfTasksInSection() answers 0 for it.
std::vector<std::uint32_t> rowsOf(const ObjectListTree& tree, std::int32_t section) {
    return tree.objectListTreeGroupAtIndex(section)->listOfRowIDs();
}

// The row comes before the section index here, but IndexPath braces put the section first:
// pathTo(9, "A", 1, 0) carries IndexPath{0, 1}. The section name and the index are independent, so
// a test can make them disagree.
PZObjectPath pathTo(std::uint32_t rowid, const char* section, std::int32_t row, std::int32_t sectionIndex) {
    PZObjectPath path = PZObjectPath::pzObjectPathForRowID(static_cast<std::int32_t>(rowid), std::string(section));
    path.setTableIndexPath(IndexPath::indexPathForRow(row, sectionIndex));
    return path;
}

using RowIDs = std::vector<std::uint32_t>;
using Names = std::vector<std::string>;

}  // namespace

class ObjectListTreeTest : public TestEnvironment {};

TEST_F(ObjectListTreeTest, EmptyArrayBuildsReadyEmptyTree) {
    auto unbuilt = ObjectListTree::objectListTreeWithType(ObjectListTreeTypeTasks);
    // ready() tells a built tree from an unbuilt one, not a full one from an empty one: the tree
    // below has no records and is ready.
    EXPECT_FALSE(unbuilt->ready());

    auto tree = ObjectListTree::objectListTreeWithTaskArray({}, ObjectListTreeTypeTasks);
    EXPECT_TRUE(tree->ready());
    EXPECT_EQ(tree->numberOfSections(), 0);
    EXPECT_FALSE(tree->nullGroup());
    // With no sections at all, none is open, so the answer is true.
    EXPECT_TRUE(tree->isEverySectionHidden());
    // Indexes outside the list are answered with 0 rows, no title and a null group, so callers
    // need no range check before asking.
    EXPECT_EQ(tree->numberOfTasksInSection(0), 0);
    EXPECT_FALSE(tree->titleForSection(0));
    EXPECT_EQ(tree->objectListTreeGroupAtIndex(-1), nullptr);
}

TEST_F(ObjectListTreeTest, RunsOfEqualGroupTextsMakeSections) {
    // Case, accents, width and composed/decomposed forms do not cut a run; the
    // first record's text titles it.
    auto tree = ObjectListTree::objectListTreeWithTaskArray(
        {row(1, "Home"), row(2, "home"), row(3, "HÔME"), row(4, "Caf\xC3\xA9"), row(5, "Cafe\xCC\x81"),
         row(6, "\xEF\xBC\xB7ork"), row(7, "work"), row(8, "Works")},
        ObjectListTreeTypeTasks);
    // Rows 1 to 3 differ only in case and accent, 4 and 5 only in how the accent is encoded, 6 and
    // 7 in case and the width of the first letter. "Works" has one letter more than "work" and so
    // starts a fourth section.
    EXPECT_EQ(sectionNames(*tree), (Names{"Home", "Caf\xC3\xA9", "\xEF\xBC\xB7ork", "Works"}));
    EXPECT_EQ(rowsOf(*tree, 0), (RowIDs{1, 2, 3}));
    EXPECT_EQ(rowsOf(*tree, 2), (RowIDs{6, 7}));
    EXPECT_FALSE(tree->nullGroup());
    EXPECT_EQ(tree->titleForSection(1), "Caf\xC3\xA9");
    EXPECT_EQ(tree->numberOfTasksInSection(0), 3);
    EXPECT_EQ(tree->indexOfGroupNamed("Works"), 3);
    EXPECT_EQ(tree->indexOfGroupNamed("works"), PZNotFound);   // names are looked up exactly
    EXPECT_FALSE(tree->sectionExistsNamed(std::nullopt));
    // The section comes first in the braces: {3, 0} is the first row of "Works". That section has
    // one row, so {3, 1} gives null.
    EXPECT_EQ(tree->listObjectForIndexPath({3, 0})->rowid(), 8u);
    EXPECT_EQ(tree->listObjectForIndexPath({3, 1}), nullptr);
    EXPECT_EQ(tree->listOfAllTasks().size(), 8u);
}

TEST_F(ObjectListTreeTest, RecordsWithoutGroupGatherInNullSection) {
    // Rows 2 and 3 both lack a group and stand next to each other, so they share one section under
    // the placeholder name.
    auto tree = ObjectListTree::objectListTreeWithTaskArray({row(1, "A"), row(2, std::nullopt), row(3, std::nullopt)},
                                                            ObjectListTreeTypeTasks);
    EXPECT_EQ(sectionNames(*tree), (Names{"A", "<NULL>"}));
    EXPECT_TRUE(tree->nullGroup());
    // Section 0 still has the name "A", but while nullGroup() is true no section gets a title, not
    // even a named one.
    EXPECT_FALSE(tree->titleForSection(0));
    EXPECT_FALSE(tree->titleForSection(1));

    // Only a last "<NULL>" section hides the titles.
    tree->buildTreeWithArray({row(2, std::nullopt), row(1, "A")});
    // The flag is worked out again by each build; the true left by the first build must not stick.
    EXPECT_FALSE(tree->nullGroup());
    EXPECT_EQ(tree->titleForSection(0), "<NULL>");
}

TEST_F(ObjectListTreeTest, TitlesAreAlphabeticalOrByValueAsTheSortFieldSays) {
    struct Case {
        std::int32_t sortField;
        // Value for the "FolderSort" default, which decides between the two PZSortFolder cases:
        // false sorts folders by title, true by value.
        bool foldersByHand;
        bool alpha;
    };
    const Case cases[] = {{PZSortContext, false, true}, {PZSortGoal, false, true},     {PZSortRepeat, false, true},
                          {PZSortTag, false, true},     {PZSortTitle, false, true},    {PZSortLocation, false, true},
                          {PZSortFolder, false, true},  {PZSortFolder, true, false},   {PZSortImportance, false, false},
                          {PZSortDueDate, false, false}, {PZSortDistance, false, false}, {PZSortManual, false, false}};
    for (const Case& c : cases) {
        // Written for every case, false included, so that the one case with folders sorted by hand
        // does not leak into those after it.
        platform::UserDefaults::standard().setBool("FolderSort", c.foldersByHand);
        ListSelectionProperties properties = ListSelectionProperties::selectionProperties(PZListTypeAllTasks, 0, false);
        properties.setSortFieldFirst(c.sortField);
        EXPECT_EQ(ObjectListTree::isAlphaSortForProperties(properties), c.alpha) << c.sortField;

        // A new tree for each case: a rebuild reuses sections with a known title, and a title from
        // the previous sort field would spoil the check.
        ObjectListTree tree(ObjectListTreeTypeTasks);
        tree.setProperties(properties);
        tree.buildTreeWithArray({row(1, "B", "", "", 2.5)});
        const PZGroupTitleRef& title = tree.objectListTreeGroupAtIndex(0)->groupTitle();
        EXPECT_EQ(title->alpha(), c.alpha);
        // The record's value 2.5 is kept only when sections are ordered by value. An alphabetical
        // title drops it and holds 0.
        EXPECT_EQ(title->value(), c.alpha ? 0 : 2.5);
        EXPECT_EQ(title->count(), 1);
    }
}

TEST_F(ObjectListTreeTest, ManualSubtaskOrderMakesOneUntitledSection) {
    // This default works together with the subtask list type set below; the records are then shown
    // in the order given, without cutting them by group.
    platform::UserDefaults::standard().setBool("manualSorting", true);
    ObjectListTree tree(ObjectListTreeTypeTasks);
    tree.setProperties(ListSelectionProperties::selectionProperties(PZListTypeSubtasks, 12, true));
    tree.buildTreeWithArray({row(1, "A"), row(2, "B"), row(3, std::nullopt)});
    // Two different texts and a missing one would make three sections in an ordinary build. Here
    // they end up in one, named like the section for records without a group.
    EXPECT_EQ(sectionNames(tree), (Names{"<NULL>"}));
    EXPECT_EQ(rowsOf(tree, 0), (RowIDs{1, 2, 3}));
    EXPECT_TRUE(tree.nullGroup());
    EXPECT_FALSE(tree.titleForSection(0));

    // The one section is reused with its state.
    auto group = tree.objectListTreeGroupAtIndex(0);
    group->setHidden(true);
    tree.buildTreeWithArray({row(4, "C")});
    EXPECT_EQ(tree.objectListTreeGroupAtIndex(0), group);
    // Still collapsed although it has no header and its rows went from three to one. An ordinary
    // rebuild opens a collapsed section that has no header, as the next test shows.
    EXPECT_TRUE(group->hidden());
    EXPECT_EQ(rowsOf(tree, 0), (RowIDs{4}));
}

TEST_F(ObjectListTreeTest, RebuildReusesSectionsWithTheirStateAndHeader) {
    auto tree = ObjectListTree::objectListTreeWithTaskArray({row(1, "A"), row(2, "B"), row(3, "B"), row(4, "C")},
                                                            ObjectListTreeTypeTasks);
    auto a = tree->objectListTreeGroupAtIndex(0);
    auto b = tree->objectListTreeGroupAtIndex(1);
    auto c = tree->objectListTreeGroupAtIndex(2);
    auto headerB = std::make_shared<PZTouchableTableDivider>();
    // This header comes from dividerWithTarget() because its count label is read further down; for
    // B only the section and count are read.
    auto headerC = PZTouchableTableDivider::dividerWithTarget({});
    b->setHeaderView(headerB);
    c->setHeaderView(headerC);
    // The counts match the rows each section holds now. The rebuild below then finds B unchanged
    // at 2 and C grown from 1 to 2, which decides whether each stays collapsed.
    headerB->setCount(2);
    headerC->setCount(1);
    // The false limits each tap to its own section, so three taps are needed to collapse all
    // three.
    for (std::int32_t i : {0, 1, 2}) tree->headerTouchedAtIndex(i, false);
    ASSERT_TRUE(a->hidden() && b->hidden() && c->hidden());

    // B keeps its count: stays collapsed. C grows: opens. A has no header: opens.
    // D is new: open. The headers show the new counts and sections.
    tree->buildTreeWithArray({row(5, "D"), row(1, "A"), row(2, "B"), row(3, "B"), row(4, "C"), row(6, "C")});
    EXPECT_EQ(sectionNames(*tree), (Names{"D", "A", "B", "C"}));
    // Compared as pointers: the old groups must come back at their new places, not as equal
    // copies. Anyone holding a group or its header would otherwise be left with a stale one.
    EXPECT_EQ(tree->objectListTreeGroupAtIndex(1), a);
    EXPECT_EQ(tree->objectListTreeGroupAtIndex(2), b);
    EXPECT_EQ(tree->objectListTreeGroupAtIndex(3), c);
    EXPECT_FALSE(tree->objectListTreeGroupAtIndex(0)->hidden());
    EXPECT_FALSE(a->hidden());
    EXPECT_TRUE(b->hidden());
    EXPECT_FALSE(c->hidden());
    // D was put in front, so B moves from 1 to 2 and C from 2 to 3. A header that kept its old
    // number would report taps for the wrong section.
    EXPECT_EQ(headerB->section(), 2);
    EXPECT_EQ(headerC->section(), 3);
    EXPECT_EQ(headerC->count(), 2);
    EXPECT_EQ(headerC->countLabel()->text(), "2");
    EXPECT_TRUE(tree->sectionAtIndexIsHidden(2));
    // Rows 2 and 3 are still in the group; only the number of rows to show drops to 0.
    EXPECT_EQ(tree->numberOfTasksInSection(2), 0);   // collapsed

    // A title that comes back in two runs: the second gets a section of its own.
    tree->buildTreeWithArray({row(1, "A"), row(2, "B"), row(3, "A")});
    EXPECT_EQ(sectionNames(*tree), (Names{"A", "B", "A"}));
    EXPECT_EQ(tree->objectListTreeGroupAtIndex(0), a);
    // An old group is handed out once per rebuild. The first run of "A" takes it and the second
    // gets a new one, so one object never stands at two indexes.
    EXPECT_NE(tree->objectListTreeGroupAtIndex(2), a);
}

TEST_F(ObjectListTreeTest, HeaderTaps) {
    auto tree = ObjectListTree::objectListTreeWithTaskArray({row(1, "A"), row(2, "B"), row(3, "C")},
                                                            ObjectListTreeTypeTasks);
    auto header = PZTouchableTableDivider::dividerWithTarget({});
    tree->objectListTreeGroupAtIndex(1)->setHeaderView(header);

    // The result lists the groups whose state changed, so a tap on one section gives one entry.
    auto changed = tree->headerTouchedAtIndex(1, false);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_TRUE(changed[0]->hidden());
    EXPECT_FALSE(header->isExpanded());
    // The indicator follows the hidden flag: 0 for a collapsed section, 1 for an open one.
    EXPECT_EQ(header->directionIndicator()->state(), 0);
    EXPECT_FALSE(tree->isEverySectionHidden());

    // All, on an open section: every open section collapses (B is already collapsed).
    changed = tree->headerTouchedAtIndex(0, true);
    // A and C changed. B was collapsed before the tap and is left out of the result.
    EXPECT_EQ(changed.size(), 2u);
    EXPECT_TRUE(tree->isEverySectionHidden());

    // All, on a collapsed section: every section opens.
    changed = tree->headerTouchedAtIndex(2, true);
    EXPECT_EQ(changed.size(), 3u);
    // The tap was on section 2, yet B's header follows too, because each reopened group updates
    // its own header.
    EXPECT_TRUE(header->isExpanded());
    EXPECT_EQ(header->directionIndicator()->state(), 1);
    for (std::int32_t i : {0, 1, 2}) EXPECT_FALSE(tree->sectionAtIndexIsHidden(i));

    // Index 3 is one past the last section. Even a tap meant for all sections does nothing when
    // its own index is outside the list.
    EXPECT_TRUE(tree->headerTouchedAtIndex(3, true).empty());
    EXPECT_TRUE(tree->headerTouchedAtIndex(-1, false).empty());
}

TEST_F(ObjectListTreeTest, SearchShowsMatchingSections) {
    auto tree = ObjectListTree::objectListTreeWithTaskArray(
        {row(1, "A", "Buy milk"), row(2, "A", "Call Bob"), row(3, "B", "Pay rent", "remember the MILKman"),
         row(4, "C", "Walk")},
        ObjectListTreeTypeTasks);
    auto a = tree->objectListTreeGroupAtIndex(0);
    // The pattern ignores case and is looked for in both name and note: "Milk" finds "Buy milk"
    // and "MILKman".
    tree->setSearchPattern("Milk");
    EXPECT_EQ(sectionNames(*tree), (Names{"A", "B"}));
    EXPECT_EQ(rowsOf(*tree, 0), (RowIDs{1}));
    EXPECT_EQ(rowsOf(*tree, 1), (RowIDs{3}));   // found in its note only
    // The group of matches is a separate object from the master group, but both point to one title
    // object.
    EXPECT_EQ(tree->objectListTreeGroupAtIndex(0)->groupTitle(), a->groupTitle());   // title shared
    EXPECT_EQ(tree->indexOfGroupNamed("C"), PZNotFound);
    // Master indexes are not shifted by a search: C stays at 2 there although the search does not
    // show it.
    EXPECT_EQ(tree->masterObjectListTreeGroupAtIndex(2)->name(), "C");
    // Paths handed out during a search use the shown sections and rows.
    EXPECT_EQ(tree->objectPathForObjectID(3)->indexPath(), (IndexPath{1, 0}));

    // A rebuild under a pattern rebuilds the matches.
    tree->buildTreeWithArray({row(4, "C", "milk run")});
    EXPECT_EQ(sectionNames(*tree), (Names{"C"}));

    tree->setSearchPattern("nothing like it");
    EXPECT_EQ(tree->numberOfSections(), 0);
    // The master tree still holds C. The answer covers the shown sections only, and there are
    // none.
    EXPECT_TRUE(tree->isEverySectionHidden());

    tree->setSearchPattern(std::nullopt);
    EXPECT_FALSE(tree->matchingObjects());
    EXPECT_EQ(sectionNames(*tree), (Names{"C"}));
    // An empty pattern ends a search just as std::nullopt does, unlike a pattern without hits,
    // which shows an empty list.
    tree->setSearchPattern("");
    EXPECT_FALSE(tree->matchingObjects());
}

TEST_F(ObjectListTreeTest, InsertByObjectPath) {
    auto tree = ObjectListTree::objectListTreeWithTaskArray({row(1, "A"), row(2, "A"), row(3, "B")},
                                                            ObjectListTreeTypeTasks);
    auto a = tree->objectListTreeGroupAtIndex(0);
    auto header = std::make_shared<PZTouchableTableDivider>();
    a->setHeaderView(header);
    a->setHidden(true);

    // Row 1 of section 0 lies between records 1 and 2, so the ids become 1, 9, 2.
    PZObjectPath path = pathTo(9, "A", 1, 0);
    EXPECT_TRUE(tree->insertObject(row(9, "A"), path).isEqualToObjectPath(path));
    EXPECT_EQ(rowsOf(*tree, 0), (RowIDs{1, 9, 2}));
    EXPECT_FALSE(a->hidden());   // shown again
    EXPECT_EQ(header->count(), 3);

    // Past the end of the section: nothing inserted.
    tree->insertObject(row(10, "B"), pathTo(10, "B", 5, 1));
    EXPECT_EQ(rowsOf(*tree, 1), (RowIDs{3}));

    // A section the list does not have: an untitled one at the path's section index.
    tree->insertObject(row(11, "New"), pathTo(11, "New", 0, 1));
    // The new section does not take the name from the path: "New" is used only to find that no
    // such section exists.
    EXPECT_EQ(sectionNames(*tree), (Names{"A", "", "B"}));
    EXPECT_EQ(rowsOf(*tree, 1), (RowIDs{11}));

    // A section index beyond the list: nothing happens.
    tree->insertObject(row(12, "Far"), pathTo(12, "Far", 0, 9));
    EXPECT_EQ(tree->numberOfSections(), 3);

    // While searching the matches are rebuilt from the master sections.
    tree->setSearchPattern("x");
    // The path counts master sections, where B is at 2 since the untitled section was added. No
    // section was shown before this insert, as no earlier record matches "x".
    tree->insertObject(row(13, "B", "xylophone"), pathTo(13, "B", 0, 2));
    EXPECT_EQ(sectionNames(*tree), (Names{"B"}));
}

TEST_F(ObjectListTreeTest, MoveByObjectPath) {
    auto tree = ObjectListTree::objectListTreeWithTaskArray({row(1, "A"), row(2, "A"), row(3, "B")},
                                                            ObjectListTreeTypeTasks);
    auto a = tree->objectListTreeGroupAtIndex(0);
    auto b = tree->objectListTreeGroupAtIndex(1);

    // Row 1 is one past B's only row, so record 1 is appended. The result holds the source group
    // first and the target second.
    auto touched = tree->moveObjectAtObjectPath(pathTo(1, "A", 0, 0), pathTo(1, "B", 1, 1));
    EXPECT_EQ(touched, (ObjectListTreeGroupArray{a, b}));
    EXPECT_EQ(rowsOf(*tree, 0), (RowIDs{2}));
    EXPECT_EQ(rowsOf(*tree, 1), (RowIDs{3, 1}));

    // To a section that does not exist: the record leaves its section.
    touched = tree->moveObjectAtObjectPath(pathTo(2, "A", 0, 0), pathTo(2, "Gone", 0, 5));
    // The null stands for the missing target. The record is taken out before the target is known
    // to be absent, and the emptied section A stays in the list.
    EXPECT_EQ(touched, (ObjectListTreeGroupArray{a, nullptr}));
    EXPECT_EQ(a->count(), 0);

    // From a section that does not exist: one null entry.
    touched = tree->moveObjectAtObjectPath(pathTo(3, "Gone", 0, 0), pathTo(3, "A", 0, 0));
    EXPECT_EQ(touched, (ObjectListTreeGroupArray{nullptr}));
    // A row id the section does not hold: only the section.
    touched = tree->moveObjectAtObjectPath(pathTo(77, "B", 0, 1), pathTo(77, "A", 0, 0));
    // The record is looked up by its row id, not by the index path: there is a row at {1, 0}, but
    // it is not 77, so the target is not touched.
    EXPECT_EQ(touched, (ObjectListTreeGroupArray{b}));
}

TEST_F(ObjectListTreeTest, RemoveByRecord) {
    auto one = row(1, "A", "alpha");
    auto tree = ObjectListTree::objectListTreeWithTaskArray({row(5, "A"), one, row(2, "B", "alpine")},
                                                            ObjectListTreeTypeTasks);
    auto header = std::make_shared<PZTouchableTableDivider>();
    tree->objectListTreeGroupAtIndex(0)->setHeaderView(header);

    EXPECT_FALSE(tree->removeObject(row(42, "A")));   // in no section: nothing changes
    EXPECT_EQ(tree->listOfAllTasks().size(), 3u);

    // While searching the row is reported where the search showed it, and
    // leaves the master section too.
    tree->setSearchPattern("alp");
    auto at = tree->removeObject(one);
    ASSERT_TRUE(at);
    EXPECT_EQ(*at, (IndexPath{0, 0}));
    // The header counts what is left in the master section, record 5, not the shown matches, of
    // which A now has none.
    EXPECT_EQ(header->count(), 1);
    EXPECT_EQ(tree->masterObjectListTreeGroupAtIndex(0)->listOfRowIDs(), (RowIDs{5}));

    tree->setSearchPattern(std::nullopt);
    // A new object with the same row id and no name is enough to remove the stored record.
    at = tree->removeObject(row(2, "B"));
    EXPECT_EQ(*at, (IndexPath{1, 0}));
    tree->removeAllObjects();
    // Emptying the tree does not make it unbuilt: it stays ready, like one built from no records.
    EXPECT_TRUE(tree->ready());
    EXPECT_EQ(tree->numberOfSections(), 0);
}

TEST_F(ObjectListTreeTest, ObjectPathsOfShownRows) {
    auto tree = ObjectListTree::objectListTreeWithTaskArray({row(1, "A"), row(2, "B"), row(3, "B")},
                                                            ObjectListTreeTypeTasks);
    auto path = tree->objectPathForObjectID(3);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->sectionName(), "B");
    EXPECT_EQ(path->rowid(), 3);
    EXPECT_EQ(path->indexPath(), (IndexPath{1, 1}));
    EXPECT_FALSE(tree->objectPathForObjectID(4));
    EXPECT_FALSE(tree->indexPathForObjectID(4));

    // The index path of a path in the present tree: its section by name, its own row.
    EXPECT_EQ(tree->indexPathFromPZObjectPathRow(pathTo(3, "B", 7, 0)), (IndexPath{1, 7}));
}

TEST_F(ObjectListTreeTest, GroupsAndSectionEdits) {
    auto tree = ObjectListTree::objectListTreeWithTaskArray({row(1, "A"), row(2, "C")}, ObjectListTreeTypeTasks);
    auto headerA = std::make_shared<PZTouchableTableDivider>();
    auto headerC = std::make_shared<PZTouchableTableDivider>();
    tree->objectListTreeGroupAtIndex(0)->setHeaderView(headerA);
    tree->objectListTreeGroupAtIndex(1)->setHeaderView(headerC);

    tree->insertGroupAtIndex(1, PZGroupTitle::groupTitleWithTitle("B"));
    EXPECT_EQ(sectionNames(*tree), (Names{"A", "B", "C"}));
    // C moves from 1 to 2, and its header must learn the new number with it.
    EXPECT_EQ(headerC->section(), 2);
    EXPECT_TRUE(headerA->needsDisplay());
    // Writes a count into the header of section 2. The group itself is not consulted: C holds one
    // row, yet the header shows 9.
    tree->section(2, 9);
    EXPECT_EQ(headerC->count(), 9);
    tree->deleteGroupAtIndex(1);
    EXPECT_EQ(sectionNames(*tree), (Names{"A", "C"}));

    // The update bracket keeps the groups as they were.
    tree->beginUpdates();
    EXPECT_FALSE(tree->processImmediately());
    // The index is that of a section, so all of "A" goes, not a single record.
    tree->removeObjectAtIndex(0);
    // The image was taken at beginUpdates() and keeps both groups, so the state before the edits
    // can still be read until the bracket closes.
    EXPECT_EQ(tree->savedListImage()->numberOfSections(), 2);
    tree->endUpdates();
    EXPECT_TRUE(tree->processImmediately());
    EXPECT_EQ(sectionNames(*tree), (Names{"C"}));

    // Group equality: the name and the row ids in order.
    auto g1 = ObjectListTreeGroup::objectListTreeGroupWithTasks({row(1, "x"), row(2, "x")});
    auto g2 = ObjectListTreeGroup::objectListTreeGroupWithTasks({row(1, "y"), row(2, "y")});
    auto g3 = ObjectListTreeGroup::objectListTreeGroupWithTasks({row(2, "x"), row(1, "x")});
    // The records carry different group texts, but a group built straight from records does not
    // take its name from them. Only a title that is set, as below, makes the names differ.
    EXPECT_TRUE(g1->isEqual(*g2));
    EXPECT_FALSE(g1->isEqual(*g3));
    g2->setGroupTitle(PZGroupTitle::groupTitleWithTitle("other"));
    EXPECT_FALSE(g1->isEqual(*g2));

    // The group has two rows, so 3 is beyond the end for an insert and 2 is past the last row for
    // a removal. Both are reported by the result and leave the group as it was.
    EXPECT_FALSE(g1->insertTask(row(3, "x"), 3));
    EXPECT_EQ(g1->removeObjectAtIndex(2), nullptr);
    EXPECT_EQ(g1->indexForTaskWithID(2), 1);
    EXPECT_EQ(g1->indexForTaskWithID(9), PZNotFound);
    // A group does not know its own place in the tree; the caller supplies the section, here 4,
    // and the group numbers its rows from 0.
    EXPECT_EQ(g1->listOfIndexPathsForSection(4), (std::vector<IndexPath>{{4, 0}, {4, 1}}));
}

TEST_F(ObjectListTreeTest, GroupTitleOrderAndEquality) {
    auto apple = PZGroupTitle::groupTitleWithTitle("apple");
    auto banana = PZGroupTitle::groupTitleWithTitle("Banana");
    EXPECT_EQ(apple->compare(*banana), 1);   // case-sensitive: "B" before "a"
    EXPECT_EQ(banana->compare(*apple), -1);
    auto low = PZGroupTitle::groupTitleWithTitle("z", 1.0);
    auto high = PZGroupTitle::groupTitleWithTitle("a", 2.0);
    // Titles with values are ordered by value alone, so "z" at 1.0 comes before "a" at 2.0.
    EXPECT_EQ(low->compare(*high), -1);
    EXPECT_EQ(high->compare(*low), 1);
    // Equal values compare as 0 even when the texts differ, so a 0 from compare() does not mean
    // that isEqual() holds.
    EXPECT_EQ(low->compare(*PZGroupTitle::groupTitleWithTitle("q", 1.0)), 0);
    EXPECT_TRUE(apple->isEqual(std::string("apple")));
    EXPECT_FALSE(apple->isEqual(std::string("Apple")));
    // Equality and hash look at the text only and leave out the value, here none against 3.
    EXPECT_TRUE(apple->isEqual(*PZGroupTitle::groupTitleWithTitle("apple", 3)));
    EXPECT_EQ(apple->hash(), PZGroupTitle::groupTitleWithTitle("apple", 3)->hash());
}

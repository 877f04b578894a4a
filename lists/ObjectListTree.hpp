#pragma once
// The model behind every sectioned list of tasks or notebook pages. It takes
// the records of one list query, already in list order, and cuts them into
// titled, collapsible sections by each record's first sort-group text; it
// keeps the sections that match a search pattern; and it applies single
// record edits (insert, move, remove) addressed by object paths, so that a
// list screen can animate them without querying again.
//
// A tree is used on the main thread. The search rebuild, the search-title
// query and the row count of a section hold the tree's lock; the rest take none.
//
// Section indexes refer to the current sections: the matching sections while
// a search pattern is set, all sections otherwise, unless an operation says
// "master".

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lists/ListSelectionProperties.hpp"
#include "lists/ObjectListTreeItemDelegate.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "lists/PZObjectPath.hpp"
#include "platform/Geometry.hpp"

class DBModelObject;
class PZTouchableTableDivider;

// An index that is not found.
inline constexpr std::int32_t PZNotFound = 0x7FFFFFFF;

// The kinds of record a tree holds.
enum ObjectListTreeType : std::int32_t {
    ObjectListTreeTypeTasks = 1,
    ObjectListTreeTypeNotebookPages = 2,
};

// A record of a list: a Task or a Notebook page (each an ObjectListTreeItemDelegate).
using ListObject = std::shared_ptr<DBModelObject>;
using ListObjectArray = std::vector<ListObject>;

// The title of a section: its text and sort value, and whether the list's
// sections are ordered by text (alpha) or by value.
class PZGroupTitle {
public:
    PZGroupTitle(std::string title, double value, bool alpha) : title_(std::move(title)), value_(value), alpha_(alpha) {}

    // Alphabetical title, value 0.
    static std::shared_ptr<PZGroupTitle> groupTitleWithTitle(std::string title);
    // Title ordered by value.
    static std::shared_ptr<PZGroupTitle> groupTitleWithTitle(std::string title, double value);

    // Alphabetical titles compare their texts (case-sensitive); others their
    // values. -1, 0 or 1.
    int compare(const PZGroupTitle& other) const;
    // Exact comparison of the title texts.
    bool isEqual(const PZGroupTitle& other) const { return title_ == other.title_; }
    bool isEqual(const std::string& text) const { return title_ == text; }
    // The hash of the text, so a title and its text hash alike.
    std::uint32_t hash() const;

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    double value() const { return value_; }
    void setValue(double value) { value_ = value; }
    bool alpha() const { return alpha_; }
    void setAlpha(bool alpha) { alpha_ = alpha; }
    std::int32_t count() const { return count_; }
    void setCount(std::int32_t count) { count_ = count; }

private:
    std::string title_;
    double value_ = 0;
    bool alpha_ = false;
    std::int32_t count_ = 0;
};

using PZGroupTitleRef = std::shared_ptr<PZGroupTitle>;

// One section of a list tree.
class ObjectListTreeGroup {
public:
    ObjectListTreeGroup();
    explicit ObjectListTreeGroup(ListObjectArray tasks);   // initWithTasks:

    static std::shared_ptr<ObjectListTreeGroup> objectListTreeGroupWithTasks(ListObjectArray tasks);

    // The title, its count first set to the number of rows.
    const PZGroupTitleRef& groupTitle();
    void setGroupTitle(PZGroupTitleRef title) { groupTitle_ = std::move(title); }
    const std::string& name() const { return groupTitle_->title(); }

    const ListObjectArray& listObjects() const { return listObjects_; }
    void setListObjects(ListObjectArray objects) { listObjects_ = std::move(objects); }
    bool hidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    const std::shared_ptr<PZTouchableTableDivider>& headerView() const { return headerView_; }
    void setHeaderView(std::shared_ptr<PZTouchableTableDivider> header) { headerView_ = std::move(header); }

    std::int32_t count() const { return static_cast<std::int32_t>(listObjects_.size()); }
    ListObject listObjectAtIndex(std::int32_t index) const;
    // False, and nothing inserted, when the index is above the count. The
    // header shows the new count.
    bool insertTask(ListObject object, std::int32_t index);
    // The removed object; null when the index is not below the count.
    ListObject removeObjectAtIndex(std::int32_t index);
    // Removes the first object with the row id; null when there is none.
    ListObject removeObjectWithID(std::uint32_t rowid);
    ListObject listObjectWithID(std::uint32_t rowid) const;
    // Index of the first object equal to it / with the row id; PZNotFound when absent.
    std::int32_t indexForTask(const ListObject& object) const;
    std::int32_t indexForTaskWithID(std::uint32_t rowid) const;

    // A new group of the objects whose sortName, else noteText, contains the
    // pattern (ignoring case), sharing this group's title; null when none does.
    std::shared_ptr<ObjectListTreeGroup> objectListTreeGroupWithObjectsMatchingPattern(const std::string& pattern) const;

    std::vector<platform::IndexPath> listOfIndexPathsForSection(std::int32_t section) const;
    std::vector<std::uint32_t> listOfRowIDs() const;

    // Groups are equal when their hashes are: the name and the row ids in order.
    std::uint32_t hash() const;
    bool isEqual(const ObjectListTreeGroup& other) const { return hash() == other.hash(); }

private:
    void showCountInHeader();

    PZGroupTitleRef groupTitle_;
    ListObjectArray listObjects_;
    bool hidden_ = false;
    std::shared_ptr<PZTouchableTableDivider> headerView_;
};

using ObjectListTreeGroupRef = std::shared_ptr<ObjectListTreeGroup>;
using ObjectListTreeGroupArray = std::vector<ObjectListTreeGroupRef>;

class ObjectListTree {
public:
    explicit ObjectListTree(std::int32_t listObjectType);                           // initWithType:
    ObjectListTree(const ListObjectArray& listObjects, std::int32_t listObjectType);  // initWithListObjectArray:type:

    // A tree with the snapshot and descriptor, loaded by a query (reloadList).
    static std::shared_ptr<ObjectListTree> objectListTreeWithSelectionProperties(
        const ListSelectionProperties& properties, const PZItemDescriptor& listItem, std::int32_t type);
    // A tree built at once from a sorted array.
    static std::shared_ptr<ObjectListTree> objectListTreeWithTaskArray(const ListObjectArray& listObjects,
                                                                       std::int32_t type);
    // An empty tree, not ready.
    static std::shared_ptr<ObjectListTree> objectListTreeWithType(std::int32_t type);

    // A new tree holding the same group objects in a new array, of the same type; nothing else.
    std::shared_ptr<ObjectListTree> copy() const;

    // --- loading and building ---------------------------------------------------
    // Queries the records of the list and rebuilds the sections. A reload
    // right after another (the factory's load, then the screen's first
    // appearance) takes the rows the last one read without querying again
    // when the query would read the same: the same statement, no change to
    // the database since, within the same second; when the tree still holds
    // just those rows it is left as it is. True then: nothing changed.
    bool reloadList();
    // Counts every change of the rows, sections or matches held, so that a
    // table can tell whether it shows the tree as it is.
    std::uint64_t generation() const { return generation_; }
    // Rebuilds the sections from records in list order; sections whose
    // titles come back are reused with their collapsed state and header.
    void buildTreeWithArray(const ListObjectArray& listObjects);

    const std::optional<ListSelectionProperties>& properties() const { return properties_; }
    // Keeps the present snapshot when the new one compares equal. Does not reload.
    void setProperties(const ListSelectionProperties& properties);
    const std::optional<PZItemDescriptor>& listItem() const { return listItem_; }
    void setListItem(std::optional<PZItemDescriptor> listItem) { listItem_ = std::move(listItem); }

    const std::optional<ObjectListTreeGroupArray>& listGroups() const { return listGroups_; }
    void setListGroups(std::optional<ObjectListTreeGroupArray> groups) {
        listGroups_ = std::move(groups);
        inStep_.reset();
        ++generation_;
    }
    const std::optional<ObjectListTreeGroupArray>& matchingObjects() const { return matchingObjects_; }
    const std::shared_ptr<ObjectListTree>& savedListImage() const { return savedListImage_; }

    bool nullGroup() const { return nullGroup_; }
    std::int32_t listObjectType() const { return listObjectType_; }
    bool ready() const { return listGroups_.has_value(); }

    // Whether section titles are ordered by text for this snapshot.
    bool isAlphaSort() const;
    static bool isAlphaSortForProperties(const ListSelectionProperties& properties);

    // --- search -----------------------------------------------------------------
    const std::optional<std::string>& searchPattern() const { return searchPattern_; }
    // When the text differs (null always counts as a change), stores it and rebuilds the matches.
    void setSearchPattern(std::optional<std::string> pattern);
    void rebuildMatchingTasksList();
    // The names of the sections of a freshly queried list that hold a match.
    std::vector<std::string> sectionTitlesMatchingSearchPattern();

    // --- reading ----------------------------------------------------------------
    std::int32_t numberOfSections() const;
    // 0 past the end and for a collapsed section.
    std::int32_t numberOfTasksInSection(std::int32_t section) const;
    // Null while the list has no titled sections, and past the end.
    std::optional<std::string> titleForSection(std::int32_t section) const;
    bool isEverySectionHidden() const;
    // Index of that very group; numberOfSections() when absent.
    std::int32_t indexOfGroup(const ObjectListTreeGroupRef& group) const;
    std::vector<PZGroupTitleRef> currentGroupTitles() const;
    ListObject listObjectForIndexPath(const platform::IndexPath& indexPath) const;
    ObjectListTreeGroupRef groupNamed(const std::optional<std::string>& name) const;
    std::int32_t indexOfGroupNamed(const std::optional<std::string>& name) const;
    bool sectionExistsNamed(const std::optional<std::string>& name) const;
    ObjectListTreeGroupRef objectListTreeGroupAtIndex(std::int32_t index) const;
    ObjectListTreeGroupRef masterObjectListTreeGroupAtIndex(std::int32_t index) const;
    ObjectListTreeGroupRef masterObjectListTreeGroupNamed(const std::optional<std::string>& name) const;
    bool sectionAtIndexIsHidden(std::int32_t index) const;
    // Where a row id is shown now: section name, row id and index path.
    std::optional<PZObjectPath> objectPathForObjectID(std::uint32_t rowid) const;
    std::optional<platform::IndexPath> indexPathForObjectID(std::uint32_t rowid) const;
    // The section named by the path, the row of its index path.
    platform::IndexPath indexPathFromPZObjectPathRow(const PZObjectPath& path) const;
    // Where a task will stand after a fresh query of the same list (tasks only).
    std::optional<PZObjectPath> objectPathForRowIDInNewTree(std::uint32_t rowid) const;
    // Every object of every master section, in order.
    ListObjectArray listOfAllTasks() const;

    // Where a task the database has just added stands in a fresh query of
    // the list (tasks only), worked out from the rows held: one look-up of
    // the task by the list's own statement, then the list's order between
    // it and a few held rows (a binary search), instead of the whole query.
    // That is exact only while the rows held are what the list's query reads
    // now but for that task: read by this tree's last query with the same
    // statement, and no row the list reads written since but the task's
    // (the database's record of row writes tells). Otherwise the answer is
    // InList, as it is when the sort ties the task with a neighbour (the
    // query's reading order decides there), when the task would open a
    // section or change a section's title, and while a search is on.
    struct AddedTaskPlace {
        enum Kind { Unknown, NotInList, InList, Placed };
        Kind kind = Unknown;
        ListObject record;                   // Placed: the record a fresh query holds for the task
        std::optional<PZObjectPath> path;    // Placed: its section (by title) and index path
    };
    // A Placed answer expects the record inserted at the path next
    // (insertObject), after which the rows are again the query's.
    AddedTaskPlace placeAddedTask(std::uint32_t rowid);
    // Whether the rows held are known to be what the list's query reads (tests).
    bool rowsAreQueryResult() const { return inStep_.has_value(); }

    // --- edits --------------------------------------------------------------------
    // Inserts into the master section named by the path at the path's row;
    // returns the path given.
    PZObjectPath insertObject(const ListObject& object, const PZObjectPath& path);
    // Moves between current sections; the groups touched, a null entry for
    // a section that does not exist.
    ObjectListTreeGroupArray moveObjectAtObjectPath(const PZObjectPath& from, const PZObjectPath& to);
    // Removes the object from its sections; where it was shown, or null.
    std::optional<platform::IndexPath> removeObject(const ListObject& object);
    void removeAllObjects();
    void insertGroupAtIndex(std::int32_t index, PZGroupTitleRef title);
    void deleteGroupAtIndex(std::int32_t index);
    void removeObjectAtIndex(std::int32_t index);
    // Shows the count in the header of the current section at the index (section:setCount:).
    void section(std::int32_t index, std::int32_t count);
    void renumberListGroups();

    // --- collapsing -----------------------------------------------------------------
    // Toggles the tapped section, or with `all` sets every section to the
    // tapped section's new state; the groups whose state changed.
    ObjectListTreeGroupArray headerTouchedAtIndex(std::int32_t index, bool all);

    // --- table update bracket ---------------------------------------------------------
    void beginUpdates() { savedListImage_ = copy(); }
    void endUpdates() { savedListImage_.reset(); }
    bool processImmediately() const { return savedListImage_ == nullptr; }

private:
    // Whether the sections hold just these rows, in this order (listOfAllTasks() == records, without the copy).
    bool holdsExactly(const ListObjectArray& records) const;
    const ObjectListTreeGroupArray* currentDataList() const;
    ObjectListTreeGroupArray* currentDataList();
    bool searching() const { return searchPattern_ && !searchPattern_->empty(); }
    ListObjectArray queryListObjects();
    // The group of a run of the build: an old one of that title not yet
    // reused, else a new one.
    ObjectListTreeGroupRef groupForRun(const std::string& title, ListObjectArray objects,
                                       const ObjectListTreeGroupArray& oldGroups, std::vector<bool>& reused);

    // What the last task query read, until the next reload or build.
    struct LoadedFrom {
        std::string sql;
        std::int64_t changes = 0;   // the database's count of changed rows after it
        std::int64_t second = 0;    // the clock's whole second then
        bool operator==(const LoadedFrom&) const = default;
    };
    std::optional<LoadedFrom> loadedFrom() const;

    // While the rows held are what the list's query reads: its statement
    // and the database's counts of row writes and changes then.
    struct InStep {
        std::string sql;
        std::uint64_t rowWrites = 0;
        std::int64_t totalChanges = 0;
    };
    void noteRowsAreQueryResult();
    bool onlyTaskWrittenSince(std::uint32_t rowid) const;

    std::optional<InStep> inStep_;
    std::uint64_t generation_ = 0;
    std::optional<std::uint32_t> expectedInsert_;   // the task placeAddedTask placed last
    std::optional<LoadedFrom> lastLoad_;
    ListObjectArray lastRecords_;   // the rows it read, in order
    std::optional<ObjectListTreeGroupArray> listGroups_;
    std::optional<ObjectListTreeGroupArray> matchingObjects_;
    std::shared_ptr<ObjectListTree> savedListImage_;
    std::optional<ListSelectionProperties> properties_;
    std::optional<std::string> searchPattern_;
    bool nullGroup_ = false;
    std::int32_t listObjectType_ = 0;
    std::optional<PZItemDescriptor> listItem_;
    mutable std::recursive_mutex lock_;
};

/*
 * Holds the rows of a task or notebook list cut into titled sections, and keeps them in step with
 * the database, a search and the user's edits. A reload refreshes the settings, runs the query or
 * reuses the rows of the last one, and cuts the row sequence into sections wherever the group text
 * changes. A search keeps a second set of sections with the matching rows only; the reading
 * methods mostly answer from that set while it is on, and the master methods from the full one. A
 * newly added task can be placed without a reload if the database's write counters show that
 * nothing else the list depends on has changed. Edits that break this link clear inStep_, and
 * changes to the tree advance generation_.
 */
#include "lists/ObjectListTree.hpp"

#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <typeinfo>
#include <utility>

#include "lists/PZByteHash.hpp"
#include "lists/TaskListQuery.hpp"
#include "platform/Clock.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBTable.hpp"
#include "store/DBModelObject.hpp"
#include "store/Notebook.hpp"
#include "store/SQLiteMath.hpp"
#include "store/Task.hpp"
#include "ui/PZTouchableTableDivider.hpp"

namespace {

// Stands for a record without group text. It is compared as ordinary text when sections are cut,
// and it is also what sets nullGroup_, which makes titleForSection answer none.
constexpr const char* kNullGroupTitle = "<NULL>";

const ObjectListTreeItemDelegate* itemOf(const ListObject& object) {
    // Tasks and pages, what lists hold, are told by their type: the cross cast
    // searches the class tree, once a row of every list built.
    const DBModelObject* record = object.get();
    // Has to come before typeid, which throws when it is given a dereferenced null pointer of a
    // polymorphic type.
    if (!record) return nullptr;
    // typeid compares the exact type, so a class derived from Task or Notebook misses both
    // shortcuts and is still resolved by the dynamic_cast below.
    const std::type_info& type = typeid(*record);
    if (type == typeid(Task)) return static_cast<const Task*>(record);
    if (type == typeid(Notebook)) return static_cast<const Notebook*>(record);
    return dynamic_cast<const ObjectListTreeItemDelegate*>(record);
}

// The section text of an item, read where the record keeps it; "<NULL>"
// when it has none.
const std::string& groupTextOf(const ObjectListTreeItemDelegate* item) {
    // Static because the function returns a reference, which must outlive the call. When the text
    // comes from the record instead, the reference is good only as long as the record keeps that
    // text.
    static const std::string none = kNullGroupTitle;
    if (!item) return none;
    const std::optional<std::string>& text = item->firstSortGroup();
    return text ? *text : none;
}

// A list's typed records moved into its rows, in one allocation.
template <class Record>
void movedInto(ListObjectArray& rows, std::vector<std::shared_ptr<Record>> records) {
    rows.assign(std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
}

// Group texts of adjacent records belong to one section when they differ
// only in case, accents or character width, or in composed and decomposed forms.
bool sameGroupText(const std::string& a, const std::string& b) {
    // Equal bytes are the usual case for neighbouring rows, and this test spares them two
    // conversions to UTF-16 and a comparison.
    if (a == b) return true;
    constexpr unsigned options = SQLiteMath::kCompareCaseInsensitive | SQLiteMath::kCompareDiacriticInsensitive |
                                 SQLiteMath::kCompareWidthInsensitive | SQLiteMath::kCompareNonliteral;
    // The root locale keeps the section cuts the same whatever the interface language is. With
    // these options "Café" and "cafe" fall into one section.
    return SQLiteMath::compare(icu::UnicodeString::fromUTF8(a), icu::UnicodeString::fromUTF8(b), options,
                               icu::Locale::getRoot()) == 0;
}

bool isASCII(const std::string& text) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
    // pass as below 0x80. An empty text counts as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A search pattern, folded once, matched against texts ignoring case. Case
// folding takes ASCII to its lower case and nothing else to ASCII, so an
// ASCII text is searched for an ASCII pattern by its bytes.
class CaseInsensitivePattern {
public:
    // Prepares both forms of the pattern once, since it is tried on the name and note of each row.
    // The lowered bytes are filled only for an ASCII pattern; foundIn checks ascii_ before it
    // reads them.
    explicit CaseInsensitivePattern(const std::string& pattern)
        : folded_(icu::UnicodeString::fromUTF8(pattern).foldCase()), ascii_(isASCII(pattern)) {
        if (ascii_) std::transform(pattern.begin(), pattern.end(), std::back_inserter(lowered_), lowerASCII);
    }

    bool foundIn(const std::optional<std::string>& text) const {
        // A missing text matches nothing, not even an empty pattern.
        if (!text) return false;
        if (ascii_ && isASCII(*text)) {
            // Only the text side is lowered during the search, as the pattern already is: "MILK"
            // is stored as "milk" and found in "Buy Milk". The extra test for an empty pattern is
            // needed for an empty text, where std::search returns begin, which is also end.
            return std::search(text->begin(), text->end(), lowered_.begin(), lowered_.end(),
                               [](char a, char b) { return lowerASCII(a) == b; }) != text->end() ||
                   lowered_.empty();
        }
        return icu::UnicodeString::fromUTF8(*text).foldCase().indexOf(folded_) >= 0;
    }

    bool matches(const ListObject& object) const {
        const ObjectListTreeItemDelegate* item = itemOf(object);
        // A row matches when either its name or its note holds the pattern; an object without the
        // item interface does not match.
        return item && (foundIn(item->sortName()) || foundIn(item->noteText()));
    }

private:
    icu::UnicodeString folded_;
    bool ascii_;
    std::string lowered_;
};

// An index given as a signed number, treated as unsigned: negative is past the end.
template <class Array>
bool within(const Array& array, std::int32_t index) {
    // For example, -1 becomes 4294967295 and fails the comparison, so one test covers both ends of
    // the range.
    return static_cast<std::uint32_t>(index) < array.size();
}

}  // namespace

// --- PZGroupTitle ---------------------------------------------------------------------

PZGroupTitleRef PZGroupTitle::groupTitleWithTitle(std::string title) {
    // Makes a title that is ordered by its text; the 0.0 is only a filler. The overload with a
    // value makes one that is ordered by number, with the text just for display and lookup.
    return std::make_shared<PZGroupTitle>(std::move(title), 0.0, true);
}

PZGroupTitleRef PZGroupTitle::groupTitleWithTitle(std::string title, double value) {
    return std::make_shared<PZGroupTitle>(std::move(title), value, false);
}

int PZGroupTitle::compare(const PZGroupTitle& other) const {
    // The kind of this title alone decides how the two are compared, so titles sorted together
    // should be of one kind. The text comparison treats composed and decomposed characters alike
    // but keeps case, unlike the test that cuts sections.
    if (alpha_) {
        return SQLiteMath::compare(icu::UnicodeString::fromUTF8(title_), icu::UnicodeString::fromUTF8(other.title_),
                                   SQLiteMath::kCompareNonliteral, icu::Locale::getRoot());
    }
    if (value_ < other.value_) return -1;
    if (value_ > other.value_) return 1;
    return 0;
}

// Covers the text only, so titles with the same text and different values share a hash.
std::uint32_t PZGroupTitle::hash() const { return pzTextHash(title_); }

// --- ObjectListTreeGroup ------------------------------------------------------------------

ObjectListTreeGroup::ObjectListTreeGroup() : groupTitle_(PZGroupTitle::groupTitleWithTitle("")) {}

ObjectListTreeGroup::ObjectListTreeGroup(ListObjectArray tasks)
    : groupTitle_(PZGroupTitle::groupTitleWithTitle("")), listObjects_(std::move(tasks)) {}

ObjectListTreeGroupRef ObjectListTreeGroup::objectListTreeGroupWithTasks(ListObjectArray tasks) {
    return std::make_shared<ObjectListTreeGroup>(std::move(tasks));
}

const PZGroupTitleRef& ObjectListTreeGroup::groupTitle() {
    // The count is written into the title object at the time of the call. A section and its search
    // match share that object, so it shows the count of whichever was asked last; read it right
    // after asking.
    groupTitle_->setCount(count());
    return groupTitle_;
}

void ObjectListTreeGroup::showCountInHeader() {
    if (headerView_) headerView_->setCount(count());
}

ListObject ObjectListTreeGroup::listObjectAtIndex(std::int32_t index) const {
    return within(listObjects_, index) ? listObjects_[index] : nullptr;
}

bool ObjectListTreeGroup::insertTask(ListObject object, std::int32_t index) {
    // An index equal to the size is allowed and appends: a section of 3 rows takes 0 to 3. A
    // refused index leaves the section untouched, and the caller learns it only from the result.
    if (index < 0 || static_cast<std::size_t>(index) > listObjects_.size()) return false;
    listObjects_.insert(listObjects_.begin() + index, std::move(object));
    showCountInHeader();
    return true;
}

ListObject ObjectListTreeGroup::removeObjectAtIndex(std::int32_t index) {
    if (!within(listObjects_, index)) return nullptr;
    // The record is moved out before erase, which would otherwise drop the section's hold on it
    // before it could be returned.
    ListObject removed = std::move(listObjects_[index]);
    listObjects_.erase(listObjects_.begin() + index);
    showCountInHeader();
    return removed;
}

ListObject ObjectListTreeGroup::removeObjectWithID(std::uint32_t rowid) {
    std::int32_t index = indexForTaskWithID(rowid);
    return index == PZNotFound ? nullptr : removeObjectAtIndex(index);
}

ListObject ObjectListTreeGroup::listObjectWithID(std::uint32_t rowid) const {
    std::int32_t index = indexForTaskWithID(rowid);
    return index == PZNotFound ? nullptr : listObjects_[index];
}

std::int32_t ObjectListTreeGroup::indexForTask(const ListObject& object) const {
    for (std::size_t i = 0; i < listObjects_.size(); ++i) {
        const ListObject& candidate = listObjects_[i];
        // The same object matches at once; otherwise isEqual decides. Both sides are tested for
        // null first, so a null argument finds only a null row.
        if (candidate == object || (candidate && object && candidate->isEqual(*object))) {
            return static_cast<std::int32_t>(i);
        }
    }
    return PZNotFound;
}

std::int32_t ObjectListTreeGroup::indexForTaskWithID(std::uint32_t rowid) const {
    for (std::size_t i = 0; i < listObjects_.size(); ++i) {
        // Null rows are skipped, and the first row with the id wins. The other lookups by id in
        // this class go through here.
        if (listObjects_[i] && listObjects_[i]->rowid() == rowid) return static_cast<std::int32_t>(i);
    }
    return PZNotFound;
}

ObjectListTreeGroupRef ObjectListTreeGroup::objectListTreeGroupWithObjectsMatchingPattern(
    const std::string& pattern) const {
    CaseInsensitivePattern matcher(pattern);
    ListObjectArray matching;
    for (const ListObject& object : listObjects_) {
        if (matcher.matches(object)) matching.push_back(object);
    }
    // Null tells the caller to leave the section out, so a search shows no empty sections.
    if (matching.empty()) return nullptr;
    auto group = objectListTreeGroupWithTasks(std::move(matching));
    // The match shares the title object and the records with the full section, but has its own row
    // list. An insertion or removal in one is therefore not seen in the other. The header view is
    // not carried over.
    group->groupTitle_ = groupTitle_;
    return group;
}

std::vector<platform::IndexPath> ObjectListTreeGroup::listOfIndexPathsForSection(std::int32_t section) const {
    std::vector<platform::IndexPath> paths;
    paths.reserve(listObjects_.size());
    // Paths are made for the rows held, even when the section is collapsed.
    for (std::int32_t row = 0; row < count(); ++row) paths.push_back(platform::IndexPath::indexPathForRow(row, section));
    return paths;
}

std::vector<std::uint32_t> ObjectListTreeGroup::listOfRowIDs() const {
    std::vector<std::uint32_t> ids;
    ids.reserve(listObjects_.size());
    // A null row gives 0 instead of being skipped, so position i in the result remains row i of
    // the section.
    for (const ListObject& object : listObjects_) ids.push_back(object ? object->rowid() : 0);
    return ids;
}

std::uint32_t ObjectListTreeGroup::hash() const {
    std::vector<std::uint8_t> buffer;
    buffer.reserve(4 * (listObjects_.size() + 1));
    // Writes a word low byte first, which makes the hash independent of the machine's byte order:
    // row id 258 becomes 2, 1, 0, 0.
    auto word = [&buffer](std::uint32_t w) {
        for (int i = 0; i < 4; ++i) buffer.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    };
    // The title comes first, then the ids in row order, so a reordering alone normally changes the
    // hash. Other edits to a record do not affect it.
    word(pzTextHash(name()));
    for (std::uint32_t rowid : listOfRowIDs()) word(rowid);
    return pzByteHash(buffer.data(), buffer.size());
}

// --- ObjectListTree: construction ----------------------------------------------------------

ObjectListTree::ObjectListTree(std::int32_t listObjectType) : listObjectType_(listObjectType) {}

ObjectListTree::ObjectListTree(const ListObjectArray& listObjects, std::int32_t listObjectType)
    : listObjectType_(listObjectType) {
    // No properties are set at this point, so the sort does not count as alphabetic and the
    // sections get titles with values.
    buildTreeWithArray(listObjects);
}

std::shared_ptr<ObjectListTree> ObjectListTree::objectListTreeWithSelectionProperties(
    const ListSelectionProperties& properties, const PZItemDescriptor& listItem, std::int32_t type) {
    auto tree = std::make_shared<ObjectListTree>(type);
    // Properties and list item have to be in place before the reload: without properties nothing
    // is queried, and a notebook list needs the item as well.
    tree->setProperties(properties);
    tree->setListItem(listItem);
    tree->reloadList();
    return tree;
}

std::shared_ptr<ObjectListTree> ObjectListTree::objectListTreeWithTaskArray(const ListObjectArray& listObjects,
                                                                          std::int32_t type) {
    return std::make_shared<ObjectListTree>(listObjects, type);
}

std::shared_ptr<ObjectListTree> ObjectListTree::objectListTreeWithType(std::int32_t type) {
    return std::make_shared<ObjectListTree>(type);
}

std::shared_ptr<ObjectListTree> ObjectListTree::copy() const {
    auto image = std::make_shared<ObjectListTree>(listObjectType_);
    // Copies the list of sections, not the sections themselves. Adding or removing a section in
    // one tree leaves the other alone, but a change inside a shared section shows in both.
    // Properties, list item and search pattern are not taken over.
    image->listGroups_ = listGroups_ ? *listGroups_ : ObjectListTreeGroupArray();
    return image;
}

void ObjectListTree::setProperties(const ListSelectionProperties& properties) {
    // Only stores the settings; the rows change at the next reloadList. Equal settings keep the
    // present snapshot.
    if (properties_ && properties_->isEqual(properties)) return;
    properties_ = properties;
}

bool ObjectListTree::isAlphaSort() const { return properties_ && isAlphaSortForProperties(*properties_); }

bool ObjectListTree::isAlphaSortForProperties(const ListSelectionProperties& properties) {
    // These fields order sections by their text; for the rest the numeric group value counts.
    // Folders can be either: alphabetical normally, by value once the user orders them by hand.
    switch (properties.sortFieldFirst()) {
        case PZSortContext:
        case PZSortGoal:
        case PZSortRepeat:
        case PZSortTag:
        case PZSortTitle:
        case PZSortLocation:
            return true;
        case PZSortFolder:
            return !properties.sortFoldersManually();
        default:
            return false;
    }
}

// --- loading and building --------------------------------------------------------------------

ListObjectArray ObjectListTree::queryListObjects() {
    ListObjectArray records;
    // Reads the rows afresh, with the settings refreshed just before the query. A tree of another
    // type, or one that lacks its properties or list item, yields an empty list and no error.
    if (listObjectType_ == ObjectListTreeTypeTasks && properties_) {
        Task::clearRepeated();
        properties_->update();
        movedInto(records, TaskListQuery::tasksMatchingSelectionProperties(*properties_));
    } else if (listObjectType_ == ObjectListTreeTypeNotebookPages && properties_ && listItem_) {
        properties_->update();
        movedInto(records, Notebook::notebookPagesForItemDescriptor(*listItem_));
    }
    return records;
}

std::optional<ObjectListTree::LoadedFrom> ObjectListTree::loadedFrom() const {
    // Describes the state a query would read: its SQL text, the database's change count and the
    // current whole second. None means the state cannot be told, for instance with no open
    // database, and then nothing is kept for reuse.
    if (!properties_) return std::nullopt;
    const bool tasks = listObjectType_ == ObjectListTreeTypeTasks;
    if (!tasks && (listObjectType_ != ObjectListTreeTypeNotebookPages || !listItem_)) return std::nullopt;
    DBTable* table = tasks ? Task::recordTable() : Notebook::recordTable();
    if (!table || !table->databaseDB() || !table->databaseDB()->sqliteDB()) return std::nullopt;
    LoadedFrom from;
    from.sql = tasks ? TaskListQuery::listSQLForSelectionProperties(*properties_)
                     : Notebook::notebookPagesSQLForItemDescriptor(*listItem_);
    from.changes = table->databaseDB()->totalChanges();
    // Rounded down, so 1000.9 gives 1000. A reload in a later second does not match and queries
    // again, even if the text and the change count are the same.
    from.second = static_cast<std::int64_t>(std::floor(platform::Clock::shared().now()));
    return from;
}

bool ObjectListTree::reloadList() {
    // The kept result is taken out here and put back only after a real query, so it serves one
    // reload at most. It also has to move into locals because buildTreeWithArray clears both
    // members, and it is given these very records.
    std::optional<LoadedFrom> last = std::move(lastLoad_);
    ListObjectArray records = std::move(lastRecords_);
    // Moving from an optional leaves it engaged with a moved-from value, so it has to be reset
    // explicitly.
    lastLoad_.reset();
    lastRecords_.clear();
    if (last) {
        // Settings are refreshed before the comparison, so that a changed filter or sort shows up
        // as a different SQL text.
        if (properties_) properties_->update();
        if (loadedFrom() == last) {
            // The query would read the same rows, and the next reload
            // queries again. A tree holding just them stays as it is (a
            // build would cut the same sections and keep their state);
            // else the sections are built anew from them (edits made to
            // the tree since are undone, as by a query).
            const bool unchanged = listGroups_ && !searching() && holdsExactly(records);
            if (!unchanged) buildTreeWithArray(records);
            noteRowsAreQueryResult();
            return unchanged;
        }
    }
    records = queryListObjects();
    buildTreeWithArray(records);
    noteRowsAreQueryResult();
    // Must follow the build, which resets lastLoad_ and inStep_. The records are moved last
    // because the build still reads them.
    lastLoad_ = loadedFrom();
    if (lastLoad_) lastRecords_ = std::move(records);
    return false;
}

void ObjectListTree::noteRowsAreQueryResult() {
    // Records that the rows held now are what the query gives, as the base for
    // onlyTaskWrittenSince. Without an open task database the mark stays empty, and later
    // additions are not placed by comparison.
    inStep_.reset();
    if (listObjectType_ != ObjectListTreeTypeTasks || !properties_) return;
    DBTable* table = Task::recordTable();
    DBDatabase* db = table ? table->databaseDB() : nullptr;
    if (!db || !db->sqliteDB()) return;
    // The statement and both counters are taken under one hold of the database lock, since they
    // are later compared as a set.
    std::lock_guard<std::recursive_mutex> guard(db->lock());
    inStep_ = InStep{TaskListQuery::listSQLForSelectionProperties(*properties_), db->rowWriteCount(),
                     db->totalChanges()};
}

ObjectListTreeGroupRef ObjectListTree::groupForRun(const std::string& title, ListObjectArray objects,
                                                   const ObjectListTreeGroupArray& oldGroups,
                                                   std::vector<bool>& reused) {
    for (std::size_t i = 0; i < oldGroups.size(); ++i) {
        // Titles must be the same byte for byte here, a stricter test than the one that cuts
        // sections: an old "Work" is not reused for a run titled "work".
        if (reused[i] || oldGroups[i]->name() != title) continue;
        // A second run of the same title when the first took the old section
        // gets a section of its own.
        reused[i] = true;
        const ObjectListTreeGroupRef& group = oldGroups[i];
        const auto& header = group->headerView();
        // A collapsed section stays collapsed only if its header shows the same number of rows as
        // the new run. With a header count of 5, five new rows leave it closed and six open it; a
        // section without a header is opened too.
        if (!header || header->count() != static_cast<std::int32_t>(objects.size())) group->setHidden(false);
        group->setListObjects(std::move(objects));
        return group;
    }
    return ObjectListTreeGroup::objectListTreeGroupWithTasks(std::move(objects));
}

void ObjectListTree::buildTreeWithArray(const ListObjectArray& listObjects) {
    // The rows may come from anywhere, so the marks of an earlier query no longer hold. reloadList
    // sets them again after the build.
    lastLoad_.reset();
    inStep_.reset();
    ++generation_;
    lastRecords_.clear();
    // The old sections stay alive for the whole build, to be reused by title.
    const ObjectListTreeGroupArray oldGroups = listGroups_ ? *listGroups_ : ObjectListTreeGroupArray();
    std::vector<bool> reused(oldGroups.size(), false);
    ObjectListTreeGroupArray groups;

    if (properties_ && properties_->sortSubtasksManually() && properties_->displayListType() == PZListTypeSubtasks) {
        // Subtasks in their manual order: one section, without a title.
        ObjectListTreeGroupRef group = oldGroups.empty() ? ObjectListTreeGroup::objectListTreeGroupWithTasks({})
                                                         : oldGroups.front();
        // The first old section is reused, which keeps its header view and collapsed state. The
        // rows are not cut by group text here.
        group->setListObjects(listObjects);
        group->setGroupTitle(PZGroupTitle::groupTitleWithTitle(kNullGroupTitle));
        if (group->headerView()) group->headerView()->setCount(group->count());
        groups.push_back(std::move(group));
        listGroups_ = std::move(groups);
        nullGroup_ = true;
    } else {
        const bool alpha = isAlphaSort();
        std::string runTitle;
        double runValue = 0;
        ListObjectArray run;
        // A run's rows move into its section (a copy would count every
        // record's references up and down again).
        auto closeRun = [&] {
            // Counted before the call, because groupForRun moves the rows out of run.
            const auto count = static_cast<std::int32_t>(run.size());
            ObjectListTreeGroupRef group = groupForRun(runTitle, std::move(run), oldGroups, reused);
            // A moved-from vector has an unspecified content, so it is cleared before the next run
            // is collected.
            run.clear();
            // The header is updated only now, as groupForRun needs its old count to decide on the
            // collapsed state. The section number is the size of groups before the push.
            if (const auto& header = group->headerView()) {
                header->setCount(count);
                header->setSection(static_cast<std::int32_t>(groups.size()));
            }
            group->setGroupTitle(alpha ? PZGroupTitle::groupTitleWithTitle(runTitle)
                                       : PZGroupTitle::groupTitleWithTitle(runTitle, runValue));
            groups.push_back(std::move(group));
        };
        for (const ListObject& object : listObjects) {
            const ObjectListTreeItemDelegate* item = itemOf(object);
            const std::string& groupText = groupTextOf(item);
            // A row is compared with the first row of its run, and only neighbours are joined.
            // "Home", "home", "Work" gives a section "Home" of two rows and "Work" of one; "A",
            // "B", "A" gives three sections.
            if (run.empty() || !sameGroupText(groupText, runTitle)) {
                if (!run.empty()) closeRun();
                runTitle = groupText;
                // Title and value both come from the run's first row, so later rows cannot change
                // them.
                runValue = item ? item->group1SortValue() : 0;
            }
            run.push_back(object);
        }
        // The loop closes a run only when the next one starts, so the last run is closed here. An
        // empty input has no run and gives no sections.
        if (!run.empty()) closeRun();
        // runTitle still names the section closed last, so that one decides the flag; an empty
        // list clears it.
        nullGroup_ = !groups.empty() && runTitle == kNullGroupTitle;
        listGroups_ = std::move(groups);
    }
    // The matches were picked from the old rows and must be picked again from the new ones.
    if (searching()) rebuildMatchingTasksList();
}

// --- search --------------------------------------------------------------------------------------

void ObjectListTree::setSearchPattern(std::optional<std::string> pattern) {
    // The same pattern again costs nothing. Clearing the pattern does not stop here, so that the
    // matches are dropped below.
    if (pattern && searchPattern_ && *pattern == *searchPattern_) return;
    searchPattern_ = std::move(pattern);
    rebuildMatchingTasksList();
}

void ObjectListTree::rebuildMatchingTasksList() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!searching()) {
        // Leaving a search counts as a change only if there were matches to drop.
        if (matchingObjects_) ++generation_;
        matchingObjects_.reset();
        return;
    }
    ++generation_;
    ObjectListTreeGroupArray matching;
    if (listGroups_) {
        // Matches keep the order of the full list but skip sections without a hit, so section
        // numbers differ between the two: the third section can be number 0 in a search.
        for (const auto& group : *listGroups_) {
            if (auto found = group->objectListTreeGroupWithObjectsMatchingPattern(*searchPattern_)) {
                matching.push_back(std::move(found));
            }
        }
    }
    matchingObjects_ = std::move(matching);
}

std::vector<std::string> ObjectListTree::sectionTitlesMatchingSearchPattern() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::vector<std::string> titles;
    if (!searching()) return titles;
    // The titles come from a second tree that runs its own reload, so they reflect the database as
    // it is now while the rows and sections of this tree stay as they are. The pattern is set
    // before the reload, whose build then picks the matches.
    auto fresh = std::make_shared<ObjectListTree>(listObjectType_);
    if (properties_) fresh->setProperties(*properties_);
    fresh->setListItem(listItem_);
    fresh->setSearchPattern(searchPattern_);
    fresh->reloadList();
    if (fresh->matchingObjects_) {
        for (const auto& group : *fresh->matchingObjects_) titles.push_back(group->name());
    }
    return titles;
}

// --- reading -------------------------------------------------------------------------------------------

const ObjectListTreeGroupArray* ObjectListTree::currentDataList() const {
    // Chooses the sections on show, and with it what an index or name means in the methods that
    // call this. Null means there are none at all, which is not the same as an empty list.
    if (searching()) return matchingObjects_ ? &*matchingObjects_ : nullptr;
    return listGroups_ ? &*listGroups_ : nullptr;
}

ObjectListTreeGroupArray* ObjectListTree::currentDataList() {
    // Reuses the const version; casting const away is allowed because this tree itself is not
    // const here.
    return const_cast<ObjectListTreeGroupArray*>(std::as_const(*this).currentDataList());
}

std::int32_t ObjectListTree::numberOfSections() const {
    const auto* current = currentDataList();
    return current ? static_cast<std::int32_t>(current->size()) : 0;
}

std::int32_t ObjectListTree::numberOfTasksInSection(std::int32_t section) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ObjectListTreeGroupRef group = objectListTreeGroupAtIndex(section);
    // A collapsed section reports no rows to the table although it still holds them; use count()
    // of the section for the real number.
    return !group || group->hidden() ? 0 : group->count();
}

std::optional<std::string> ObjectListTree::titleForSection(std::int32_t section) const {
    // With nullGroup_ set no section has a title, whatever the index.
    if (nullGroup_) return std::nullopt;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ObjectListTreeGroupRef group = objectListTreeGroupAtIndex(section);
    if (!group) return std::nullopt;
    return group->name();
}

bool ObjectListTree::isEverySectionHidden() const {
    const auto* current = currentDataList();
    if (!current) return true;
    // Also true for an empty list, as all_of holds when there is nothing to test.
    return std::all_of(current->begin(), current->end(), [](const auto& group) { return group->hidden(); });
}

std::int32_t ObjectListTree::indexOfGroup(const ObjectListTreeGroupRef& group) const {
    const auto* current = currentDataList();
    if (!current) return 0;
    auto it = std::find(current->begin(), current->end(), group);
    // A section that is not found gives the number of sections, not PZNotFound: with 4 sections
    // the answer is 4. Without any list it is 0.
    return static_cast<std::int32_t>(it - current->begin());
}

std::vector<PZGroupTitleRef> ObjectListTree::currentGroupTitles() const {
    std::vector<PZGroupTitleRef> titles;
    if (const auto* current = currentDataList()) {
        // Asking each section for its title also refreshes the count stored in that title.
        for (const auto& group : *current) titles.push_back(group->groupTitle());
    }
    return titles;
}

ListObject ObjectListTree::listObjectForIndexPath(const platform::IndexPath& indexPath) const {
    // A row in a collapsed section is found as well; a section or row out of range gives null.
    ObjectListTreeGroupRef group = objectListTreeGroupAtIndex(indexPath.section);
    return group ? group->listObjectAtIndex(indexPath.row) : nullptr;
}

namespace {

ObjectListTreeGroupRef groupNamedIn(const ObjectListTreeGroupArray* groups, const std::optional<std::string>& name,
                                    std::int32_t* index = nullptr) {
    // Takes the first section whose title is the same byte for byte. Of two sections with one
    // title, the second cannot be reached by name. No name finds nothing, not the untitled
    // section.
    if (groups && name) {
        for (std::size_t i = 0; i < groups->size(); ++i) {
            if ((*groups)[i]->name() == *name) {
                if (index) *index = static_cast<std::int32_t>(i);
                return (*groups)[i];
            }
        }
    }
    if (index) *index = PZNotFound;
    return nullptr;
}

ObjectListTreeGroupRef groupAtIndexIn(const ObjectListTreeGroupArray* groups, std::int32_t index) {
    return groups && within(*groups, index) ? (*groups)[index] : nullptr;
}

}  // namespace

ObjectListTreeGroupRef ObjectListTree::groupNamed(const std::optional<std::string>& name) const {
    return groupNamedIn(currentDataList(), name);
}

std::int32_t ObjectListTree::indexOfGroupNamed(const std::optional<std::string>& name) const {
    std::int32_t index = PZNotFound;
    groupNamedIn(currentDataList(), name, &index);
    return index;
}

bool ObjectListTree::sectionExistsNamed(const std::optional<std::string>& name) const {
    return groupNamed(name) != nullptr;
}

ObjectListTreeGroupRef ObjectListTree::objectListTreeGroupAtIndex(std::int32_t index) const {
    return groupAtIndexIn(currentDataList(), index);
}

ObjectListTreeGroupRef ObjectListTree::masterObjectListTreeGroupAtIndex(std::int32_t index) const {
    // Looks in the full list even during a search, so an index from the shown matches must not be
    // passed here.
    return groupAtIndexIn(listGroups_ ? &*listGroups_ : nullptr, index);
}

ObjectListTreeGroupRef ObjectListTree::masterObjectListTreeGroupNamed(const std::optional<std::string>& name) const {
    return groupNamedIn(listGroups_ ? &*listGroups_ : nullptr, name);
}

bool ObjectListTree::sectionAtIndexIsHidden(std::int32_t index) const {
    // The index counts sections of the full list, also while a search is on. An unknown section is
    // reported as not hidden.
    ObjectListTreeGroupRef group = masterObjectListTreeGroupAtIndex(index);
    return group && group->hidden();
}

std::optional<PZObjectPath> ObjectListTree::objectPathForObjectID(std::uint32_t rowid) const {
    const auto* current = currentDataList();
    if (!current) return std::nullopt;
    for (std::size_t section = 0; section < current->size(); ++section) {
        const auto& group = (*current)[section];
        // The first section that holds the id wins. The path carries the title beside the
        // position, so that the row's section can be found again after sections have shifted.
        std::int32_t row = group->indexForTaskWithID(rowid);
        if (row == PZNotFound) continue;
        PZObjectPath path = PZObjectPath::pzObjectPathForRowID(static_cast<std::int32_t>(rowid), group->name());
        path.setTableIndexPath(platform::IndexPath::indexPathForRow(row, static_cast<std::int32_t>(section)));
        return path;
    }
    return std::nullopt;
}

std::optional<platform::IndexPath> ObjectListTree::indexPathForObjectID(std::uint32_t rowid) const {
    std::optional<PZObjectPath> path = objectPathForObjectID(rowid);
    if (!path) return std::nullopt;
    return path->indexPath();
}

platform::IndexPath ObjectListTree::indexPathFromPZObjectPathRow(const PZObjectPath& path) const {
    // Keeps the path's row, or 0 if it has none, and looks the section up again by title. If that
    // title is gone the section is PZNotFound, so check it before using the result.
    std::int32_t row = path.indexPath() ? path.indexPath()->row : 0;
    return platform::IndexPath::indexPathForRow(row, indexOfGroupNamed(path.sectionName()));
}

std::optional<PZObjectPath> ObjectListTree::objectPathForRowIDInNewTree(std::uint32_t rowid) const {
    if (listObjectType_ != ObjectListTreeTypeTasks || !properties_) return std::nullopt;
    // Asks the database where the task would be, not the rows held, so the answer can differ from
    // objectPathForObjectID until the next reload.
    return TaskListQuery::pzObjectPathForTaskMatchingSelectionProperties(*properties_, rowid);
}

bool ObjectListTree::onlyTaskWrittenSince(std::uint32_t rowid) const {
    // True only if the rows held are still the query's apart from this one task. Each doubt gives
    // false: no mark, a search in progress, other settings, or writes that cannot be accounted
    // for.
    if (!inStep_ || !properties_ || searching()) return false;
    // The statement the list would run now (its settings read again, as a reload does).
    ListSelectionProperties now = *properties_;
    now.update();
    // Both the kept and the refreshed settings must give the marked statement. The first can
    // differ after setProperties without a reload, the second after a change in the preferences.
    if (TaskListQuery::listSQLForSelectionProperties(*properties_) != inStep_->sql ||
        TaskListQuery::listSQLForSelectionProperties(now) != inStep_->sql)
        return false;
    // Needs no null checks: inStep_ is set only after the table and its database were found.
    DBDatabase& db = *Task::recordTable()->databaseDB();
    auto writes = db.rowWritesSince(inStep_->rowWrites);
    // Every change the database counts is a write it reported (a table emptied whole is not).
    if (!writes || db.totalChanges() - inStep_->totalChanges !=
                       static_cast<std::int64_t>(writes->size()))
        return false;
    // A write to the given task passes, one to another task does not. Folders, contexts, goals and
    // locations fail for any row; writes to other tables are ignored.
    for (const DBDatabase::RowWrite& write : *writes) {
        // The list reads the tasks and the names and order of their groups.
        if (write.table == "tasks" ? write.rowid != rowid
                                   : write.table == "folders" || write.table == "contexts" ||
                                         write.table == "goals" || write.table == "locations")
            return false;
    }
    return true;
}

ObjectListTree::AddedTaskPlace ObjectListTree::placeAddedTask(std::uint32_t rowid) {
    AddedTaskPlace place;
    // Drops the expectation from an earlier call, so a task that was placed but not inserted
    // cannot vouch for a later insertion.
    expectedInsert_.reset();
    if (listObjectType_ != ObjectListTreeTypeTasks || !properties_ || rowid == 0) return place;
    DBTable* table = Task::recordTable();
    DBDatabase* db = table ? table->databaseDB() : nullptr;
    if (!db || !db->sqliteDB()) return place;
    // Held to the end, so the task's row, the comparisons and the counters saved at the end are
    // all read under one hold of the lock.
    std::lock_guard<std::recursive_mutex> guard(db->lock());
    // The task as the list reads it (a cached record takes its section values from the row).
    auto found = table->findBySQL(TaskListQuery::listSQLForTask(*properties_, rowid));
    // No result means the query failed and the place is unknown; an empty result means the query
    // ran and the list does not show the task.
    if (!found) return place;
    if (found->empty()) {
        place.kind = AddedTaskPlace::NotInList;
        // A task the list does not show leaves its rows the query's.
        if (onlyTaskWrittenSince(rowid)) {
            // Moves the mark past this task's writes, so that they do not have to be explained
            // when the next task is added.
            inStep_->rowWrites = db->rowWriteCount();
            inStep_->totalChanges = db->totalChanges();
        }
        return place;
    }
    // From here on the task is known to belong to the list. Each early return below keeps this
    // answer, which says that the task is shown but its position was not settled.
    place.kind = AddedTaskPlace::InList;
    const ListObject record = found->front();
    // Comparison works only on titled sections whose rows are still in query order, and only for a
    // task the tree does not hold yet.
    if (!listGroups_ || nullGroup_ || !onlyTaskWrittenSince(rowid) || objectPathForObjectID(rowid)) return place;

    // The rows held, one run: where each section starts.
    const ObjectListTreeGroupArray& groups = *listGroups_;
    // Sections of 3, 2 and 4 rows give starts 0, 3, 5 and a total of 9.
    std::vector<std::int32_t> starts;
    std::int32_t total = 0;
    for (const auto& group : groups) {
        starts.push_back(total);
        total += group->count();
    }
    auto at = [&](std::int32_t k) {
        // Finds the last section that starts at or before k. With starts 0, 3, 5 row 4 is row 1 of
        // section 1. An empty section shares its start with the next one and is passed over. k
        // must be from 0 to total - 1.
        const auto section = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), k) - starts.begin() - 1);
        return std::pair<std::size_t, std::int32_t>(section, k - starts[section]);
    };
    auto idAt = [&](std::int32_t k) {
        auto [section, row] = at(k);
        const ListObject& object = groups[section]->listObjects()[static_cast<std::size_t>(row)];
        return object ? object->rowid() : 0;
    };
    // The first held row the task comes before.
    TaskListOrder order(*properties_);
    // A binary search, valid because the check above showed the held rows to be in the query's
    // order. It ends with low as the number of rows before the task, which is total if the task
    // goes last.
    std::int32_t low = 0, high = total;
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        const std::optional<int> c = order.compare(rowid, idAt(middle));
        // No answer or a tie leaves the order open, so the search gives up instead of picking a
        // side.
        if (!c || *c == 0) return place;
        if (*c < 0)
            high = middle;
        else
            low = middle + 1;
    }
    // Tied with a neighbour: the query's reading order decides.
    for (std::int32_t k : {low - 1, low}) {
        if (k < 0 || k >= total) continue;
        const std::optional<int> c = order.compare(rowid, idAt(k));
        if (!c || *c == 0) return place;
    }

    // Its section, as a build from the rows would cut them: the one before
    // when the texts go together, else the one after when the task would
    // open it with the same title (and value), else a new one.
    const ObjectListTreeItemDelegate* item = itemOf(record);
    const std::string& text = groupTextOf(item);
    std::optional<std::size_t> section;
    std::int32_t row = 0;
    if (low > 0) {
        auto [before, beforeRow] = at(low - 1);
        // Compared with the section's title, which is its first row's text, just as a build
        // compares. With starts 0, 3, 5 and low at 5, the row before is row 1 of section 1, so the
        // task goes to row 2 there.
        if (sameGroupText(text, groups[before]->name())) {
            section = before;
            row = beforeRow + 1;
        }
    }
    if (!section) {
        // After the last row there is no following section to join, so a new one would be needed,
        // which this method does not make.
        if (low >= total) return place;
        auto [after, afterRow] = at(low);
        const PZGroupTitleRef& title = groups[after]->groupTitle();
        // The task would become the first row and so set the section's title and value; both must
        // stay as they are. A following row other than 0 means that the task would split a
        // section.
        if (afterRow != 0 || title->title() != text || (!isAlphaSort() && title->value() != item->group1SortValue()))
            return place;
        section = after;
    }
    const ObjectListTreeGroupRef& group = groups[*section];
    // Sections are found by title: the title must name this one.
    if (masterObjectListTreeGroupNamed(group->name()) != group) return place;
    PZObjectPath path = PZObjectPath::pzObjectPathForRowID(static_cast<std::int32_t>(rowid), group->name());
    path.setTableIndexPath(platform::IndexPath::indexPathForRow(row, static_cast<std::int32_t>(*section)));
    place.kind = AddedTaskPlace::Placed;
    place.record = record;
    place.path = path;
    // Once the task is inserted there the rows are the query's again.
    inStep_->rowWrites = db->rowWriteCount();
    // The mark is advanced before the insertion happens. expectedInsert_ covers the gap:
    // insertObject clears the mark if another object arrives or the insertion fails.
    inStep_->totalChanges = db->totalChanges();
    expectedInsert_ = rowid;
    return place;
}

bool ObjectListTree::holdsExactly(const ListObjectArray& records) const {
    if (!listGroups_) return records.empty();
    auto next = records.begin();
    for (const auto& group : *listGroups_) {
        const ListObjectArray& objects = group->listObjects();
        // The length is tested first so that equal does not read past the end of records.
        if (static_cast<std::size_t>(records.end() - next) < objects.size() ||
            !std::equal(objects.begin(), objects.end(), next))
            return false;
        // Runs through all sections as one sequence; where they are cut is not compared.
        next += static_cast<std::ptrdiff_t>(objects.size());
    }
    // Records left over mean that the tree lacks rows at its end.
    return next == records.end();
}

ListObjectArray ObjectListTree::listOfAllTasks() const {
    ListObjectArray all;
    // Takes the rows of the full list, including collapsed sections and rows a search leaves out.
    if (listGroups_) {
        for (const auto& group : *listGroups_) {
            all.insert(all.end(), group->listObjects().begin(), group->listObjects().end());
        }
    }
    return all;
}

// --- edits ----------------------------------------------------------------------------------------------

PZObjectPath ObjectListTree::insertObject(const ListObject& object, const PZObjectPath& path) {
    // Only the task placeAddedTask placed leaves the rows the query's.
    const bool placed = expectedInsert_ && object && object->rowid() == *expectedInsert_;
    // The expectation holds for one insertion only, whether or not this is the object it was meant
    // for.
    expectedInsert_.reset();
    ++generation_;
    if (!placed) inStep_.reset();
    if (!listGroups_) return path;
    const platform::IndexPath at = path.indexPath().value_or(platform::IndexPath{});
    // The object goes into the full list first, even in a search; the matches are brought up to
    // date afterwards.
    ObjectListTreeGroupRef master = masterObjectListTreeGroupNamed(path.sectionName());
    if (!master) {
        inStep_.reset();
        // A section the list does not have yet: an untitled one at the path's section.
        if (at.section < 0 || static_cast<std::size_t>(at.section) > listGroups_->size()) return path;
        // The new section starts with an empty title; the name in the path is not given to it. A
        // section number equal to the number of sections appends it.
        master = ObjectListTreeGroup::objectListTreeGroupWithTasks({});
        listGroups_->insert(listGroups_->begin() + at.section, master);
    }
    if (!master->insertTask(object, at.row)) {
        inStep_.reset();
        return path;
    }
    // Opens the section so that the new row can be seen.
    master->setHidden(false);
    if (!searching()) return path;
    // A task that came from another (the completed copy of a local repeat, a
    // clone) is shown next to it among the matches; anything else rebuilds them.
    const auto* task = listObjectType_ == ObjectListTreeTypeTasks ? dynamic_cast<const Task*>(object.get()) : nullptr;
    // repeat() takes precedence; cloned() is read only when it is 0. If both are 0 the task has no
    // origin to be shown beside.
    const std::int32_t related = task ? (task->repeat() != 0 ? task->repeat() : task->cloned()) : 0;
    if (related == 0) {
        rebuildMatchingTasksList();
        return path;
    }
    if (ObjectListTreeGroupRef matching = groupNamed(path.sectionName())) {
        std::optional<platform::IndexPath> relatedAt = indexPathForObjectID(static_cast<std::uint32_t>(related));
        // The matches have row lists of their own, so the object is inserted here as well: an
        // original at row 2 puts it at row 3, and without a shown original row 1 is tried.
        matching->insertTask(object, relatedAt ? relatedAt->row + 1 : 1);
    }
    return path;
}

ObjectListTreeGroupArray ObjectListTree::moveObjectAtObjectPath(const PZObjectPath& from, const PZObjectPath& to) {
    inStep_.reset();
    ++generation_;
    ObjectListTreeGroupRef source = groupNamed(from.sectionName());
    // Returns a list with one null entry, not an empty one, when the source section is unknown;
    // callers must test the entries.
    if (!source) return {nullptr};
    ObjectListTreeGroupArray touched{source};
    if (ListObject moved = source->removeObjectWithID(static_cast<std::uint32_t>(from.rowid()))) {
        // The object has already left its section, so the target row counts without it: moving row
        // 1 to the end of a 4-row section means row 3, as 3 rows remain. The target entry in the
        // result is null if its section is not found.
        ObjectListTreeGroupRef target = groupNamed(to.sectionName());
        if (target) target->insertTask(std::move(moved), to.indexPath() ? to.indexPath()->row : 0);
        touched.push_back(target);
    }
    if (searching()) rebuildMatchingTasksList();
    return touched;
}

std::optional<platform::IndexPath> ObjectListTree::removeObject(const ListObject& object) {
    if (!object) return std::nullopt;
    inStep_.reset();
    ++generation_;
    std::optional<platform::IndexPath> shownAt;
    const ObjectListTreeGroupArray* current = currentDataList();
    // Both lists are searched because the matches hold their own rows. The returned position
    // belongs to the list on show, and is none if the object was not shown there.
    for (const ObjectListTreeGroupArray* pass : {listGroups_ ? &*listGroups_ : nullptr,
                                                 matchingObjects_ ? &*matchingObjects_ : nullptr}) {
        if (!pass) continue;
        for (std::size_t section = 0; section < pass->size(); ++section) {
            const auto& group = (*pass)[section];
            std::int32_t row = group->indexForTaskWithID(object->rowid());
            if (row == PZNotFound) continue;
            group->removeObjectAtIndex(row);
            if (pass == current) {
                shownAt = platform::IndexPath::indexPathForRow(row, static_cast<std::int32_t>(section));
                // Called through this because the loop variable has the same name. A section that
                // loses its last row remains in the list, empty.
                this->section(static_cast<std::int32_t>(section), group->count());
            }
            break;
        }
    }
    return shownAt;
}

void ObjectListTree::removeAllObjects() {
    inStep_.reset();
    ++generation_;
    // Empties the lists but keeps them present, so readers see zero sections and not a missing
    // list. The search pattern stays set.
    if (listGroups_) listGroups_->clear();
    if (matchingObjects_) matchingObjects_->clear();
}

void ObjectListTree::insertGroupAtIndex(std::int32_t index, PZGroupTitleRef title) {
    inStep_.reset();
    ++generation_;
    ObjectListTreeGroupArray* current = currentDataList();
    // The index counts the sections on show, and one equal to their number appends. The later
    // sections move down by one, hence the renumbering of the headers afterwards.
    if (!current || index < 0 || static_cast<std::size_t>(index) > current->size()) return;
    auto group = ObjectListTreeGroup::objectListTreeGroupWithTasks({});
    group->setGroupTitle(std::move(title));
    current->insert(current->begin() + index, std::move(group));
    renumberListGroups();
}

void ObjectListTree::deleteGroupAtIndex(std::int32_t index) {
    ++generation_;
    ObjectListTreeGroupArray* current = currentDataList();
    // Works on the sections on show and ignores an index out of range. Headers keep their old
    // numbers until renumberListGroups runs.
    if (current && within(*current, index)) current->erase(current->begin() + index);
}

// The index names a section here, not a row.
void ObjectListTree::removeObjectAtIndex(std::int32_t index) { deleteGroupAtIndex(index); }

void ObjectListTree::section(std::int32_t index, std::int32_t count) {
    ObjectListTreeGroupRef group = objectListTreeGroupAtIndex(index);
    // Changes only the number shown in the header; the rows held are not touched.
    if (group && group->headerView()) group->headerView()->setCount(count);
}

void ObjectListTree::renumberListGroups() {
    const auto* current = currentDataList();
    if (!current) return;
    for (std::size_t i = 0; i < current->size(); ++i) {
        if (const auto& header = (*current)[i]->headerView()) header->setSection(static_cast<std::int32_t>(i));
    }
    // A second pass, so that the headers have their new numbers before a redraw is asked for.
    for (const auto& group : *current) {
        if (const auto& header = group->headerView()) header->setNeedsDisplay();
    }
}

// --- collapsing ------------------------------------------------------------------------------------------------

ObjectListTreeGroupArray ObjectListTree::headerTouchedAtIndex(std::int32_t index, bool all) {
    ++generation_;
    ObjectListTreeGroupRef tapped = objectListTreeGroupAtIndex(index);
    if (!tapped) return {};
    auto setState = [](const ObjectListTreeGroupRef& group, bool hidden) {
        // The section's own flag and its header must change together, as the flag decides how many
        // rows the table is told of.
        group->setHidden(hidden);
        if (const auto& header = group->headerView()) header->setExpanded(!hidden, true);
    };
    if (!all) {
        setState(tapped, !tapped->hidden());
        return {tapped};
    }
    // All sections take the state opposite to the tapped one's; they are not toggled one by one.
    // With open, closed, open, a tap on the first closes the first and third, and only those two
    // are returned.
    const bool hidden = !tapped->hidden();
    ObjectListTreeGroupArray changed;
    for (const auto& group : *currentDataList()) {
        if (group->hidden() == hidden) continue;
        setState(group, hidden);
        changed.push_back(group);
    }
    return changed;
}

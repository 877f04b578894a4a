/*
 * Maps folder records to their table columns and answers the queries behind folder lists. The
 * order chosen from the manual-sorting preference goes into findAllFolders, whose records
 * folderDisplayItemsList turns into list entries. Where the table cannot be had, the queries give
 * an empty list, false or 0 instead of an error.
 */
#include "store/Folder.hpp"

#include "shell/PZPrefs.hpp"

const RecordClass& Folder::recordClass() {
    static const RecordClass cls(
        "Folder", &Group::recordClass(), [] { return std::make_shared<Folder>(); },
        {
            RecordProperty::column("ord", &Folder::ord_, "ord"),
            RecordProperty::column("private", &Folder::private_, "private"),
            RecordProperty::column("archived", &Folder::archived_, "archived"),
            RecordProperty::column("parent", &Folder::parent_, "parent"),
            RecordProperty::column("children", &Folder::children_, "children"),
            RecordProperty::column("calendarIdentifier", &Folder::calendarIdentifier_, "calendar_identifier"),
        });
    return cls;
}

const std::set<std::string>& Folder::dirtyPropertySet() {
    // calendar_identifier is mapped in recordClass but is not part of this set.
    static const std::set<std::string> columns = 
        columnSetAdding(Group::dirtyPropertySet(), {"ord", "private", "archived", "parent", "children"});
    return columns;
}

std::shared_ptr<Folder> Folder::emptyFolder() { return std::make_shared<Folder>(); }

std::string Folder::listOrder() {
    // Name breaks ties between equal order numbers: b (0), a (0) and c (2) list as a, b, c.
    return PZPrefs::folderManualSorting() ? "ord ASC, name COLLATE NOCASE ASC" : "name COLLATE NOCASE ASC";
}

std::vector<std::shared_ptr<Folder>> Folder::findAllFolders(bool includeArchived) {
    DBTable* table = recordTable();
    if (!table) return {};
    std::string order = listOrder();
    auto records = includeArchived ? table->findEvery(order) : table->find("archived=0", order, true);
    // A query without a result gives an empty list, which a caller cannot tell from having no
    // folders.
    return cast(records.value_or(std::vector<std::shared_ptr<DBModelObject>>{}));
}

std::string Folder::findNameOfFolderWithID(std::uint32_t rowid) {
    return findNameOfGroupWithID(recordClass(), rowid, "No Folder", "Any Folder");
}

std::vector<PZItemDescriptor> Folder::folderDisplayItemsList(bool includeArchived) {
    std::vector<PZItemDescriptor> items;
    for (const auto& folder : findAllFolders(includeArchived)) items.push_back(displayItem(folder, PZListTypeFolder, true));
    return items;
}

bool Folder::isOrdered() {
    DBTable* table = recordTable();
    // One nonzero order number is enough, a negative one included.
    return table && table->countWithConditions("ord!=0") > 0;
}

std::int32_t Folder::highestOrderNumber() {
    DBTable* table = recordTable();
    return table ? static_cast<std::int32_t>(table->maximumValueForColumn("ord")) : 0;
}

bool Folder::validateConsistency(platform::Error* error) {
    // The group's own rule runs first, and its refusal ends the check. After it, parent 5 with
    // children 0 passes, as does parent 0 with children 2; parent 5 with children 2 is refused.
    if (!Group::validateConsistency(error)) return false;
    return children() == 0 || parent() == 0;
}

namespace {
// Registered at start-up, so that rows of `folders` become folders even
// before the first use of the class.
const bool folderRegistered = (Folder::recordClass(), true);
}  // namespace

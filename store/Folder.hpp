#pragma once
// A folder: the group most tasks are filed under, and the group of notebook
// pages. Folders may be ordered by hand (`ord`) and archived.

#include <cstdint>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "lists/PZItemDescriptor.hpp"
#include "store/Group.hpp"

class Folder : public GroupRecord<Folder> {
public:
    static const RecordClass& recordClass();

    // --- class level ---------------------------------------------------------------
    static std::shared_ptr<Folder> emptyFolder();
    // Every folder (with the archived ones when asked), loaded, by hand-made
    // order first when folders are sorted by hand, then by name.
    static std::vector<std::shared_ptr<Folder>> findAllFolders(bool includeArchived);
    // The ORDER BY of findAllFolders.
    static std::string listOrder();
    // The folders that are not archived (findAllFolders(false)).
    static std::vector<std::shared_ptr<Folder>> findAll() { return findAllFolders(false); }
    // "No Folder" for 0, "Any Folder" for 0xFFFFFFFF, else the name (empty when none).
    static std::string findNameOfFolderWithID(std::uint32_t rowid);
    // One folder list entry (kind 1, list type 1, the folder attached) per folder.
    static std::vector<PZItemDescriptor> folderDisplayItemsList(bool includeArchived);
    // Some folder has an order number.
    static bool isOrdered();
    static std::int32_t highestOrderNumber();

    // --- fields ----------------------------------------------------------------------
    std::int32_t ord() const { loadIfNeeded(); return ord_; }
    void setOrd(std::int32_t v) { setColumnField(ord_, v, "ord"); }
    // The column and property `private`.
    bool isPrivate() const { loadIfNeeded(); return private_; }
    void setPrivate(bool v) { setColumnField(private_, v, "private"); }
    bool archived() const { loadIfNeeded(); return archived_; }
    void setArchived(bool v) { setColumnField(archived_, v, "archived"); }
    std::uint32_t parent() const { loadIfNeeded(); return parent_; }
    void setParent(std::uint32_t v) { setColumnField(parent_, v, "parent"); }
    std::uint32_t children() const { loadIfNeeded(); return children_; }
    void setChildren(std::uint32_t v) { setColumnField(children_, v, "children"); }
    // The reminders-store calendar tied to the folder; read without loading the row.
    const std::optional<std::string>& calendarIdentifier() const { return calendarIdentifier_; }
    void setCalendarIdentifier(std::optional<std::string> v) {
        setColumnField(calendarIdentifier_, std::move(v), "calendar_identifier");
    }

    // The group's set plus the folder columns.
    static const std::set<std::string>& dirtyPropertySet();

    std::int32_t displayType() const override { return 1; }
    // A folder may not have both a parent and children.
    bool validateConsistency(platform::Error* error) override;

private:
    std::int32_t ord_ = 0;
    bool private_ = false;
    bool archived_ = false;
    std::uint32_t parent_ = 0;
    std::uint32_t children_ = 0;
    std::optional<std::string> calendarIdentifier_;
};

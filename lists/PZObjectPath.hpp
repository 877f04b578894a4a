#pragma once
// The stable address of a row of a sectioned list: the title text of its
// section and the record's row id, with the table index path (section, row)
// as a position hint. List edits waiting for the table are PendingActions.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Geometry.hpp"

class DBModelObject;

class PZObjectPath {
public:
    PZObjectPath() = default;

    // A path with a row id and a section name, without a table index path.
    static PZObjectPath pzObjectPathForRowID(std::int32_t rowid, std::optional<std::string> sectionName);
    // A path holding only a table index path (no section name, row id 0).
    static PZObjectPath pzObjectPathForIndexPath(platform::IndexPath indexPath);

    // Paths that both name a section are equal when section names and row
    // ids are; otherwise when both have the same table index path.
    bool isEqualToObjectPath(const PZObjectPath& other) const;
    bool operator==(const PZObjectPath& other) const { return isEqualToObjectPath(other); }

    const std::optional<platform::IndexPath>& indexPath() const { return tableIndexPath_; }
    // Row 0 of the path's section (section 0 when the path had no index path).
    void setRowToZero();
    // One row further down; nothing when there is no index path.
    void incrementRow();

    const std::optional<std::string>& sectionName() const { return sectionName_; }
    void setSectionName(std::optional<std::string> name) { sectionName_ = std::move(name); }
    const std::optional<platform::IndexPath>& tableIndexPath() const { return tableIndexPath_; }
    void setTableIndexPath(std::optional<platform::IndexPath> indexPath) { tableIndexPath_ = indexPath; }
    std::int32_t rowid() const { return rowid_; }
    void setRowid(std::int32_t rowid) { rowid_ = rowid; }

private:
    std::optional<std::string> sectionName_;
    std::optional<platform::IndexPath> tableIndexPath_;
    std::int32_t rowid_ = 0;
};

// Action codes of a PendingAction.
enum PendingActionCode : std::int32_t {
    PendingActionInsert = 1,
    PendingActionMove = 2,
    PendingActionDelete = 3,
};

// One list edit waiting until the table can animate it: insert (at the
// from-path), move (from-path to to-path) or delete.
class PendingAction {
public:
    PendingAction(std::int32_t action, std::shared_ptr<DBModelObject> object,
                  std::optional<PZObjectPath> fromObjectPath, std::optional<PZObjectPath> toObjectPath)
        : object_(std::move(object)), fromObjectPath_(std::move(fromObjectPath)),
          toObjectPath_(std::move(toObjectPath)), action_(action) {}

    static std::shared_ptr<PendingAction> pendingAction(std::int32_t action, std::shared_ptr<DBModelObject> object,
                                                        std::optional<PZObjectPath> fromObjectPath,
                                                        std::optional<PZObjectPath> toObjectPath) {
        return std::make_shared<PendingAction>(action, std::move(object), std::move(fromObjectPath),
                                               std::move(toObjectPath));
    }

    const std::shared_ptr<DBModelObject>& object() const { return object_; }
    const std::optional<PZObjectPath>& fromObjectPath() const { return fromObjectPath_; }
    const std::optional<PZObjectPath>& toObjectPath() const { return toObjectPath_; }
    std::int32_t action() const { return action_; }

private:
    std::shared_ptr<DBModelObject> object_;
    std::optional<PZObjectPath> fromObjectPath_;
    std::optional<PZObjectPath> toObjectPath_;
    std::int32_t action_;
};

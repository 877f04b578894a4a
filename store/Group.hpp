#pragma once
// The named groups a task is filed under (folders, contexts, goals,
// locations) and notebook pages: titled, synchronised records whose name is
// unique within their table regardless of letter case. An empty name becomes
// "Untitled" and a long one is cut to the class's title length limit.
//
// Deleting a group through destroyAndQueueForRemoteDelete or
// destroyAndDontQueueForRemoteDelete first clears every reference tasks and
// notebook pages hold to it; a plain destroy clears nothing and posts
// NotificationDeletedGroupItem.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "lists/PZItemDescriptor.hpp"
#include "platform/Error.hpp"
#include "store/DBTable.hpp"
#include "store/RecordKeys.hpp"
#include "store/TitledModelObject.hpp"

// Posted synchronously on the deleting thread, with no object, when a group
// row is deleted; user info kType (the kind: 1 folder, 2 context, 3 goal,
// 15 location, 0 other) and kID (the deleted row id; store/RecordKeys.hpp).
inline constexpr const char* NotificationDeletedGroupItem = "NotificationDeletedGroupItem";
inline constexpr const char* kType = "kType";

// User-info keys of the texts an error carries besides its description.
inline constexpr const char* kErrorLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kErrorLocalizedFailureReasonKey = "NSLocalizedFailureReason";
inline constexpr const char* kErrorLocalizedRecoverySuggestionKey = "NSLocalizedRecoverySuggestion";

class Group : public TitledModelObject {
public:
    Group() = default;
    Group(const Group&) = default;

    static const RecordClass& recordClass();
    const RecordClass& objectClass() const override { return recordClass(); }

    // --- class level, for the class given (typed forms in GroupRecord) ---------
    // A new, unsaved record of the class with that name.
    static std::shared_ptr<Group> groupWithName(const RecordClass& cls, std::optional<std::string> name);
    // The first record named exactly so (letter case counts), not loaded; null when none.
    static std::shared_ptr<Group> findGroupWithName(const RecordClass& cls, const std::string& name);
    static std::shared_ptr<Group> findGroupWithCalendarIdentifier(const RecordClass& cls, const std::string& identifier);
    // Null for 0; else the name of the record with that row id, or null.
    static std::optional<std::string> nameOfGroupWithID(const RecordClass& cls, std::int32_t rowid);
    // The row id of the record paired with that server id; 0 when none.
    static std::uint32_t localIDForRemoteID(const RecordClass& cls, std::int32_t remoteID);
    // The syncable base's sets plus `name`.
    static const std::set<std::string>& dirtyPropertySet();
    static const std::set<std::string>& watchedPropertySet();

    // --- per record --------------------------------------------------------------
    // The task field type of the kind (-1 here).
    virtual std::int32_t displayType() const { return -1; }
    // The longest name, in UTF-16 units.
    virtual std::size_t titleLengthLimit() const { return 32; }

    // An absent name passes; an empty one becomes "Untitled"; a long one is
    // cut to titleLengthLimit(). Fails (code 99 in `error`, when given) when
    // another record of the table has the name in any letter case.
    bool validateName(std::optional<std::string>& name, platform::Error* error) const;
    // Another row of this record's table has the name, in any letter case.
    bool nameIsInUse(const std::string& name) const;

    bool validateForInsert(platform::Error* error) override;
    // Without an error slot the name is not checked (bulk saves of synchronised records).
    bool validateForUpdate(platform::Error* error) override;
    bool validateConsistency(platform::Error* error) override { return true; }

    // 0xFFFFFFFF when validation refused the write; else the syncable save's result.
    std::uint32_t save(platform::Error* error = nullptr) override;
    // Deletes the row and posts NotificationDeletedGroupItem.
    void destroy() override;
    // Clears the references of tasks and notebook pages to this group with
    // one UPDATE per referring column: the referring rows get 0 in place of
    // this row id, keep their `dirty` value (a clean one stays clean, one with
    // unsent changes keeps them) and post nothing. Only the exact classes
    // Folder, Context, Goal and Location are referred to.
    void clearGroupRelation() override;

protected:
    // A class's column set: its base's set and the columns named.
    static std::set<std::string> columnSetAdding(std::set<std::string> base, std::initializer_list<const char*> columns);

    // The list entry of a group: kind 1, its row id and name, the list type,
    // and the group attached when `attach`.
    static PZItemDescriptor displayItem(const std::shared_ptr<Group>& group, std::int32_t listType, bool attach);

    // The name of a group for a list heading: 0 the localized `noneText`,
    // 0xFFFFFFFF the localized `anyText`, else the record's name, or empty
    // text when no record has that row id.
    static std::string findNameOfGroupWithID(const RecordClass& cls, std::uint32_t rowid, const char* noneText,
                                             const char* anyText);

private:
    // The error of a name already in use.
    static platform::Error nameInUseError(const std::string& name);
};

// The typed class-level operations of a group class R.
template <class R>
class GroupRecord : public SyncableRecord<R, Group> {
public:
    using SyncableRecord<R, Group>::SyncableRecord;

    static std::shared_ptr<R> groupWithName(std::optional<std::string> name) {
        return std::static_pointer_cast<R>(Group::groupWithName(R::recordClass(), std::move(name)));
    }
    static std::shared_ptr<R> findGroupWithName(const std::string& name) {
        return std::dynamic_pointer_cast<R>(Group::findGroupWithName(R::recordClass(), name));
    }
    static std::shared_ptr<R> findGroupWithCalendarIdentifier(const std::string& identifier) {
        return std::dynamic_pointer_cast<R>(Group::findGroupWithCalendarIdentifier(R::recordClass(), identifier));
    }
    static std::optional<std::string> nameOfGroupWithID(std::int32_t rowid) {
        return Group::nameOfGroupWithID(R::recordClass(), rowid);
    }
    static std::uint32_t localIDForRemoteID(std::int32_t remoteID) {
        return Group::localIDForRemoteID(R::recordClass(), remoteID);
    }
};

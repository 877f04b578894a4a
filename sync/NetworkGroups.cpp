// Folders, contexts, goals and locations: one pattern for the four kinds.
// Send every local addition, change and queued deletion of the kind; fetch
// the kind's complete list and make the device's list equal to it (the
// service's copy wins).
//
// What may be lost is the user's: a record whose add failed or was never
// sent (server id 0) is never destroyed by a fetch; `dirty` is cleared only
// when the service took the change, and not when the record was saved again
// while its change was on the way (SyncableObject::markReadForSending); and
// a fetch does not overwrite a record whose change is still to be sent.

#include <cstdio>
#include <mutex>
#include <set>

#include "store/AccountLink.hpp"
#include "store/Context.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBTransaction.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"
#include "store/QueuedDelete.hpp"
#include "sync/Network.hpp"

namespace {

using Kind = Network::GroupKind;
using Groups = std::vector<std::shared_ptr<Group>>;

struct KindInfo {
    const char* listMethod;
    int listCode;
    int alertCode;
    const char* addMethod;
    const char* editMethod;
    const char* deleteMethod;
    std::int32_t queuedType;
    const RecordClass& (*recordClass)();
    // The records sent, and the records compared on fetch.
    Groups (*sendSet)();
    Groups (*compareSet)();
};

template <class R>
Groups asGroups(const std::vector<std::shared_ptr<R>>& records) {
    return Groups(records.begin(), records.end());
}

const KindInfo& info(Kind kind) {
    static const KindInfo folders{"getFolders", kMethodGetFolders, 1008, "addFolder", "editFolder", "deleteFolder",
                                  QueuedDelete::kFolder, &Folder::recordClass,
                                  [] { return asGroups(Folder::findAllFolders(false)); },
                                  [] { return asGroups(Folder::findAllFolders(true)); }};
    static const KindInfo contexts{"getContexts", kMethodGetContexts, 1009, "addContext", "editContext",
                                   "deleteContext", QueuedDelete::kContext, &Context::recordClass,
                                   [] { return asGroups(Context::findAllContexts()); },
                                   [] { return asGroups(Context::findAllContexts()); }};
    static const KindInfo goals{"getGoals", kMethodGetGoals, 1010, "addGoal", "editGoal", "deleteGoal",
                                QueuedDelete::kGoal, &Goal::recordClass,
                                [] { return asGroups(Goal::findAllGoals(false)); },
                                [] { return asGroups(Goal::findAllGoals(true)); }};
    static const KindInfo locations{"getLocations", kMethodGetLocations, 1011, "addLocation", "editLocation",
                                    "deleteLocation", QueuedDelete::kLocation, &Location::recordClass,
                                    [] { return asGroups(Location::findAllLocations()); },
                                    [] { return asGroups(Location::findAllLocations()); }};
    switch (kind) {
        case Kind::Folder: return folders;
        case Kind::Context: return contexts;
        case Kind::Goal: return goals;
        case Kind::Location: return locations;
    }
    return folders;
}

std::string coordinateText(double degrees) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", degrees);
    return text;
}

// The fields of an add (and, after the id, of an edit).
Network::Fields recordFields(Kind kind, Group& group) {
    Network::Fields fields{{"title", Network::encodeStringForURL(Network::sendableText(group.name().value_or("")))}};
    switch (kind) {
        case Kind::Folder:
            fields.emplace_back("order", std::to_string(static_cast<Folder&>(group).ord()));
            break;
        case Kind::Goal:
            fields.emplace_back("level", std::to_string(static_cast<Goal&>(group).level()));
            break;
        case Kind::Location: {
            auto& location = static_cast<Location&>(group);
            fields.emplace_back("lat", coordinateText(location.lat()));
            fields.emplace_back("lon", coordinateText(location.lon()));
            break;
        }
        case Kind::Context:
            break;
    }
    return fields;
}

// The service takes a new or changed folder (and, re-added, goal) as not archived.
void clearArchived(Group& group) {
    if (auto* folder = dynamic_cast<Folder*>(&group)) folder->setArchived(false);
    if (auto* goal = dynamic_cast<Goal*>(&group)) goal->setArchived(false);
}

// A reply record onto a local record (found, or new with the server id).
void applyRecord(Kind kind, Group& group, const ReplyRecord& record, bool isNew, std::uint32_t serverID) {
    const ReplyRecord::Field nameField = kind == Kind::Folder    ? ReplyRecord::Folder
                                         : kind == Kind::Context ? ReplyRecord::Context
                                         : kind == Kind::Goal    ? ReplyRecord::Goal
                                                                 : ReplyRecord::Location;
    group.setName(record.string(nameField));
    if (isNew) group.setPzid(serverID);
    switch (kind) {
        case Kind::Folder: {
            auto& folder = static_cast<Folder&>(group);
            folder.setArchived(record.integer(ReplyRecord::Archived) != 0);
            folder.setOrd(static_cast<std::int32_t>(record.integer(ReplyRecord::Order)));
            break;
        }
        case Kind::Goal: {
            auto& goal = static_cast<Goal&>(group);
            goal.setLevel(static_cast<std::int32_t>(record.integer(ReplyRecord::Level)));
            goal.setArchived(record.integer(ReplyRecord::Archived) != 0);
            break;
        }
        case Kind::Location: {
            auto& location = static_cast<Location&>(group);
            const PZCoordinate coordinate{record.real(ReplyRecord::Lat), record.real(ReplyRecord::Lon)};
            if (isNew) {
                location.setLat(coordinate.latitude);
                location.setLon(coordinate.longitude);
            } else {
                location.setPzid(serverID);
                location.setCoordinate(coordinate);
            }
            break;
        }
        case Kind::Context:
            break;
    }
}

}  // namespace

// ---- single calls ------------------------------------------------------------------------

std::int32_t Network::addGroup(GroupKind kind, Group& group) {
    lastID_ = 0;
    currentMethod_ = kMethodAdd;
    const Fields fields = recordFields(kind, group);
    // A group new on the device is claimed while its add is on its way, so
    // that another copy of the application does not send it meanwhile (the
    // re-add of a group the service no longer knows is not: it has its id).
    LeftAdd claim;
    if (group.pzid() == 0) {
        if (cancelSync_.load()) return 0;
        if (!claimAdd(group, group.name().value_or(""), sendingTime(), sentText(fields), claim)) return 0;
    }
    // Read to its answer even when the run is cancelled meanwhile: the caller keeps the new id before it stops.
    sendChange(info(kind).addMethod, fields, info(kind).alertCode, OnCancel::ReadAnswer);
    const std::int32_t serverID = lastID_ > 0 ? lastID_ : 0;
    if (claim.rowid != 0) endAdd(group, claim, serverID, true);
    return serverID;
}

Network::EditOutcome Network::editGroup(GroupKind kind, Group& group) {
    lastID_ = 0;
    currentMethod_ = kMethodEdit;
    Fields fields{{"id", std::to_string(group.pzid())}};
    for (auto& field : recordFields(kind, group)) fields.push_back(std::move(field));
    sendChange(info(kind).editMethod, fields, info(kind).alertCode);
    if (cancelSync_.load()) return EditOutcome::Refused;
    if (!error_ || *error_ != "Invalid ID number") return lastID_ > 0 ? EditOutcome::Taken : EditOutcome::Refused;

    // The service no longer knows the record: it is added anew (0 when that fails).
    std::lock_guard<std::recursive_mutex> guard(addLock_);
    const std::int32_t serverID = addGroup(kind, group);
    if (serverID == 0) {
        if (cancelSync_.load()) return EditOutcome::Refused;
        // Not on the service under any id now: it stays to be added by the next send.
        group.setPzid(0);
        platform::Error error;
        group.save(&error);
        logSaveError(error);
        return EditOutcome::Refused;
    }
    // Deleted here meanwhile: the new id is queued for deletion instead.
    if (!group.takeServerID(static_cast<std::uint32_t>(serverID))) return EditOutcome::Readded;
    clearArchived(group);
    platform::Error error;
    group.clearDirtyAndSave(&error);
    logSaveError(error);
    return EditOutcome::Readded;
}

std::int32_t Network::APIaddFolder(Folder& folder) { return addGroup(GroupKind::Folder, folder); }
std::int32_t Network::APIaddContext(Context& context) { return addGroup(GroupKind::Context, context); }
std::int32_t Network::APIaddGoal(Goal& goal) { return addGroup(GroupKind::Goal, goal); }
std::int32_t Network::APIaddLocation(Location& location) { return addGroup(GroupKind::Location, location); }

bool Network::APIeditFolder(Folder& folder) { return editGroup(GroupKind::Folder, folder) != EditOutcome::Refused; }
bool Network::APIeditContext(Context& context) {
    return editGroup(GroupKind::Context, context) != EditOutcome::Refused;
}
bool Network::APIeditGoal(Goal& goal) { return editGroup(GroupKind::Goal, goal) != EditOutcome::Refused; }
bool Network::APIeditLocation(Location& location) {
    return editGroup(GroupKind::Location, location) != EditOutcome::Refused;
}

bool Network::APIdelFolder(std::int32_t serverID) { return deleteGroup(GroupKind::Folder, serverID); }
bool Network::APIdelContext(std::int32_t serverID) { return deleteGroup(GroupKind::Context, serverID); }
bool Network::APIdelGoal(std::int32_t serverID) { return deleteGroup(GroupKind::Goal, serverID); }
bool Network::APIdelLocation(std::int32_t serverID) { return deleteGroup(GroupKind::Location, serverID); }
bool Network::deleteGroup(GroupKind kind, std::int32_t serverID) {
    return deleteOnService(info(kind).deleteMethod, serverID, "Invalid ID number", info(kind).alertCode);
}

// ---- send ------------------------------------------------------------------------------------

void Network::putFolders() { putGroups(GroupKind::Folder); }
void Network::putContexts() { putGroups(GroupKind::Context); }
void Network::putGoals() { putGroups(GroupKind::Goal); }
void Network::putLocations() { putGroups(GroupKind::Location); }

void Network::putGroups(GroupKind kind) {
    const KindInfo& k = info(kind);
    for (const auto& group : k.sendSet()) {
        if (cancelSync_.load()) return;
        SyncableObject::ReadForSending mark(*group);
        if (!mark) continue;   // deleted meanwhile
        if (group->pzid() == 0) {
            addNewGroup(kind, *group);
            if (cancelSync_.load()) return;
        } else if (group->dirty()) {
            const EditOutcome outcome = editGroup(kind, *group);
            if (outcome == EditOutcome::Refused) continue;   // stays dirty
            ++lastObjectSyncCount;
            if (outcome == EditOutcome::Readded) continue;   // saved already
            if (kind == GroupKind::Folder) clearArchived(*group);
            platform::Error error;
            group->clearDirtyAndSave(&error);
            logSaveError(error);
        }
    }
    sendQueuedDeletes(k.queuedType, k.deleteMethod, "Invalid ID number", k.alertCode);
}

void Network::addNewGroup(GroupKind kind, Group& group) {
    std::lock_guard<std::recursive_mutex> guard(addLock_);
    const std::int32_t serverID = countIfSent([&] { return addGroup(kind, group); });
    // Deleted here while its add was on its way: its new id is queued for deletion instead.
    // The new id is kept before a cancel that came meanwhile stops the send.
    if (serverID != 0 && group.takeServerID(static_cast<std::uint32_t>(serverID))) {
        if (kind == GroupKind::Folder) clearArchived(group);
        platform::Error error;
        group.clearDirtyAndSave(&error);
        logSaveError(error);
    }
    // Unsent ones (server id 0) stay for the next sync.
}

void Network::sendNewGroup(std::int32_t kind, std::uint32_t rowid) {
    for (const GroupKind groupKind : {GroupKind::Folder, GroupKind::Context, GroupKind::Goal, GroupKind::Location}) {
        const KindInfo& k = info(groupKind);
        if (k.queuedType != kind) continue;
        for (const auto& group : k.sendSet()) {
            if (group->rowid() != rowid) continue;
            SyncableObject::ReadForSending mark(*group);
            if (mark && group->pzid() == 0) addNewGroup(groupKind, *group);
            return;
        }
        return;
    }
}

void Network::sendGroupsForFailReason(std::int32_t reason) {
    switch (reason) {
        case 2: putFolders(); break;
        case 3: putContexts(); break;
        case 4: putGoals(); break;
        case 5: putLocations(); break;
        default: break;
    }
}

// ---- fetch -----------------------------------------------------------------------------------

bool Network::getFolders() { return getGroups(GroupKind::Folder); }
bool Network::getContexts() { return getGroups(GroupKind::Context); }
bool Network::getGoals() { return getGroups(GroupKind::Goal); }
bool Network::getLocations() { return getGroups(GroupKind::Location); }

std::optional<std::vector<ReplyRecord>> Network::fetchGroupList(GroupKind kind) {
    const KindInfo& k = info(kind);
    return fetchList(k.listCode, k.listMethod, {}, k.alertCode, true);
}

bool Network::addGroupsHeld(AccountLink::Holding& held) {
    for (const GroupKind kind : {Kind::Folder, Kind::Context, Kind::Goal, Kind::Location}) {
        const std::optional<std::vector<ReplyRecord>> records = fetchGroupList(kind);
        if (!records) return false;
        auto& numbers = held[info(kind).queuedType];
        for (const ReplyRecord& record : *records) {
            const std::int64_t id = record.integer(ReplyRecord::ID);
            if (id <= 0 || id > UINT32_MAX) continue;
            // The name as a fetch stores it.
            auto group = std::dynamic_pointer_cast<Group>(SyncableObject::emptyObject(info(kind).recordClass()));
            if (!group) continue;
            applyRecord(kind, *group, record, true, static_cast<std::uint32_t>(id));
            numbers[static_cast<std::uint32_t>(id)] = group->name().value_or("");
        }
    }
    return true;
}

bool Network::getGroups(GroupKind kind) {
    const KindInfo& k = info(kind);
    std::optional<std::vector<ReplyRecord>> fetched = fetchGroupList(kind);
    if (!fetched) return false;
    const std::vector<ReplyRecord> records = std::move(*fetched);
    const Groups local = k.compareSet();

    // The list is written whole or not at all.
    DBTransaction list(DBDatabase::sharedDB());
    if (!list.isOpen()) return listNotStored(list.error());
    if (auto changed = accountChangedSinceRunBegan()) return listNotStored(*changed);
    std::set<std::uint32_t> listed;
    for (const ReplyRecord& record : records) {
        if (cancelSync_.load()) return false;
        const std::int64_t id = record.integer(ReplyRecord::ID);
        // A record without a server id cannot be paired: taking it would make
        // a local record the next send adds to the service once more.
        if (id <= 0 || id > UINT32_MAX) continue;
        const auto serverID = static_cast<std::uint32_t>(id);
        listed.insert(serverID);
        auto group = std::dynamic_pointer_cast<Group>(SyncableObject::findObjectWithPZID(k.recordClass(), serverID));
        // A change made on the device that the service has not taken yet
        // (refused, or made while the send ran) is kept for the next send.
        if (group && group->dirty()) continue;
        const bool isNew = !group;
        if (isNew) group = std::dynamic_pointer_cast<Group>(SyncableObject::emptyObject(k.recordClass()));
        if (!group) continue;
        applyRecord(kind, *group, record, isNew, serverID);
        // Fetched before and not changed since: nothing to write or count.
        if (!isNew && !group->needsSaving()) continue;
        platform::Error error;
        group->clearDirtyAndSave(&error);
        if (!keptInList(error)) return listNotStored(error);
        ++lastObjectSyncCount;
    }

    // What the service no longer lists is gone there; what it never had
    // (server id 0) waits to be sent, and so does a change the service has
    // not taken yet (its send failed, or it was made while the sync ran):
    // the next send finds the record unknown there and adds it anew.
    for (const auto& group : local) {
        if (cancelSync_.load()) return false;
        if (group->pzid() == 0 || group->dirty() || listed.count(group->pzid()) != 0) continue;
        group->destroyAndDontQueueForRemoteDelete();
    }
    platform::Error error;
    return list.commit(&error) || listNotStored(error);
}

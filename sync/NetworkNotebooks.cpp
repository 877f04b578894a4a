// Notebook pages: new and changed pages go to the service by form POST (their
// text may be long), deletions by GET, and the pages changed on the service
// come back in one list. A page changed on the device is not overwritten by
// a fetch: its change goes out with the next send.

#include <algorithm>
#include <mutex>
#include <set>

#include "app/ErrorLogger.hpp"
#include "app/PZFileLogger.hpp"
#include "app/PZPrefs.hpp"
#include "store/Folder.hpp"
#include "store/Notebook.hpp"
#include "store/QueuedDelete.hpp"
#include "sync/Network.hpp"

namespace {

// The error number alert 3 shows for the page calls.
constexpr int kPageAlertCode = 1006;
constexpr const char* kPageReplyError = "An error occured when communicating with Plinkora. #1011";

std::string number(std::int64_t value) { return std::to_string(value); }

}  // namespace

// ---- single calls ------------------------------------------------------------------------------

std::int32_t Network::APIaddNote(Notebook& page) {
    lastID_ = 0;
    failReason_ = 0;
    currentMethod_ = kMethodAdd;
    // A page whose folder row is gone is held back.
    if (page.folder() != 0 && !Folder::findObjectWithID(static_cast<std::uint32_t>(page.folder()))) {
        failReason_ = 2;
        return 0;
    }
    if (cancelSync_.load()) return 0;
    const std::int32_t folder = page.folderPZID();
    std::optional<std::string> reply = sendChangeForm("addNotebook",
                                                      {{"folder", number(folder > 0 ? folder : 0)},
                                                       {"title", page.name().value_or("")},
                                                       {"note", page.note().value_or("")}},
                                                      kPageAlertCode);
    // No reply (a request error or an empty answer) is no new page.
    if (!reply || reply->find("</added>") == std::string::npos) return 0;
    currentMethod_ = kMethodAdd;
    if (!parseReply(*reply)) {
        error_ = "XML error";
        if (!displayedAlert_ && !silentMode_ && !cancelSync_.load()) reportCommunicationError(kPageReplyError);
        return 0;
    }
    return lastID_ > 0 ? lastID_ : 0;
}

bool Network::APIeditNote(Notebook& page) {
    lastID_ = 0;
    currentMethod_ = kMethodEdit;
    const std::int32_t folder = page.folderPZID();
    if (cancelSync_.load()) return false;
    std::optional<std::string> reply = sendChangeForm("editNote",
                                                      {{"id", number(page.pzid())},
                                                       {"folder", number(folder > 0 ? folder : 0)},
                                                       {"title", page.name().value_or("")},
                                                       {"note", page.note().value_or("")}},
                                                      kPageAlertCode);
    // No reply says nothing about the page: it stays as it is, to be sent again.
    if (!reply) return false;
    if (reply->find("Invalid ID number") == std::string::npos) return reply->find("1</success>") != std::string::npos;
    if (cancelSync_.load()) return false;
    // Unknown to the service: the next send adds it anew.
    page.setPzid(0);
    platform::Error error;
    page.clearDirtyAndSaveWithoutNotification(&error);
    logSaveError(error);
    return false;
}

bool Network::APIdelNote(std::uint32_t serverID) {
    return deleteOnService("deleteNote", static_cast<std::int32_t>(serverID), "Invalid note ID number", kPageAlertCode);
}

// ---- send -------------------------------------------------------------------------------------------

void Network::putNotebooks() {
    const auto unsynced = Notebook::findUnsyncedNotebooks();
    const auto total = static_cast<std::int64_t>(unsynced.size());
    std::int64_t n = 0;
    for (const auto& page : unsynced) {
        if (cancelSync_.load()) return;
        updateSyncPercent(progressPercent(70, 5, ++n, total));
        SyncableObject::ReadForSending mark(*page);
        std::int32_t serverID = 0;
        {
            std::lock_guard<std::recursive_mutex> guard(addLock_);
            serverID = APIaddNote(*page);
            ++lastObjectSyncCount;
            // A page deleted here while its add was on its way stays deleted; its new id is queued for deletion.
            if (serverID > 0 && page->takeServerID(static_cast<std::uint32_t>(serverID))) {
                platform::Error error;
                page->clearDirtyAndSaveWithoutNotification(&error);
                logSaveError(error);
            }
        }
        if (serverID == 0 && failReason_ == 2) putFolders();
    }

    const auto dirty = Notebook::findDirtyNotebooks();
    const auto changed = static_cast<std::int64_t>(dirty.size());
    n = 0;
    for (const auto& page : dirty) {
        if (cancelSync_.load()) return;
        updateSyncPercent(progressPercent(75, 5, ++n, changed));
        // A page without a server id was offered as an add above; it cannot be edited.
        if (page->pzid() == 0) continue;
        SyncableObject::ReadForSending mark(*page);
        if (!APIeditNote(*page)) continue;   // stays dirty
        platform::Error error;
        page->clearDirtyAndSaveWithoutNotification(&error);
        logSaveError(error);
    }

    sendQueuedDeletes(QueuedDelete::kNotebook, "deleteNote", "Invalid note ID number", kPageAlertCode);
}

// ---- fetch --------------------------------------------------------------------------------------------

bool Network::getNotebooks(bool updateBar) {
    for (;;) {
        const PageOutcome outcome = getNotebookList(updateBar);
        if (outcome == PageOutcome::Failed) return false;
        if (outcome == PageOutcome::Done) return true;
    }
}

Network::PageOutcome Network::getNotebookList(bool updateBar) {
    if (updateBar) updateSyncStatus("Downloading Notebooks");
    currentMethod_ = kMethodGetNotes;
    lastNum_ = 0;
    lastTotal_ = 0;
    newestModTime_ = 0;
    insideTask_ = false;
    fetchXML(requestURL("getNotes", {{"modafter", number(PZPrefs::lastNotebook() - 1)}}));
    const std::string fetchedLine = "Fetched:" + number(static_cast<std::int64_t>(fetched_.size()));
    PZFileLogger::sharedLogger().LogToFileWithTimestamp(fetchedLine);
    ErrorLogger::sharedErrorLogger().log(fetchedLine);
    if (cancelSync_.load()) return PageOutcome::Failed;
    switch (listFetchOutcome(kPageAlertCode, false)) {
        case ListOutcome::Failed: return PageOutcome::Failed;
        case ListOutcome::Repeat: return PageOutcome::Repeat;
        case ListOutcome::Ok: break;
    }

    if (updateBar) updateSyncStatus("Processing Notebooks");
    const platform::Array records = takeFetched();
    std::set<std::uint32_t> dirtyRows;
    for (const auto& page : Notebook::findDirtyNotebooks()) dirtyRows.insert(page->rowid());

    std::int64_t n = 0;
    for (const platform::Value& record : records) {
        if (cancelSync_.load()) return PageOutcome::Failed;
        const std::int64_t id = record[kID].integerValue();
        if (updateBar) updateSyncPercent(progressPercent(80, 10, ++n, lastTotal_));
        if (id <= 0 || id > UINT32_MAX) continue;   // cannot be paired with a local page
        const auto serverID = static_cast<std::uint32_t>(id);
        auto page = Notebook::findNotebookWithPzid(serverID);
        // Changed on the device: that change wins and goes out with the next send.
        if (page && dirtyRows.count(page->rowid()) != 0) continue;
        // Deleted on the device, the deletion still to be sent: not taken again.
        if (!page && QueuedDelete::findQueuedDeleteForPrimaryKey(static_cast<std::int32_t>(serverID), QueuedDelete::kNotebook))
            continue;

        // The folder first, so that a page asked for again is not half changed.
        const std::int64_t folderID = record[kFolder].integerValue();
        std::shared_ptr<Folder> folder;
        if (folderID > 0 && folderID <= UINT32_MAX) folder = Folder::findObjectWithPZID(static_cast<std::uint32_t>(folderID));
        const bool folderMissing = folderID != 0 && !folder;
        if (folderMissing && tryOnceMore_) {
            tryOnceMore_ = false;
            putFolders();
            if (!cancelSync_.load()) getFolders();
            return PageOutcome::Repeat;
        }

        const bool isNew = !page;
        if (isNew) page = Notebook::emptyNotebook();
        page->setName(record[kTitle].stringValue());
        page->setNote(record[kText].stringValue());
        page->setPzid(serverID);
        page->setIsprivate(record[kPrivate].boolValue());
        page->setDateadd(static_cast<std::uint32_t>(std::clamp<std::int64_t>(record[kAdded].integerValue(), 0, UINT32_MAX)));
        page->setDatemod(static_cast<std::uint32_t>(std::clamp<std::int64_t>(record[kModified].integerValue(), 0, UINT32_MAX)));
        // Without a refresh left, a page whose folder is unknown keeps the folder it had.
        if (!folderMissing) page->setFolder(folder ? static_cast<std::int32_t>(folder->rowid()) : 0);
        // Fetched before and not changed since: nothing to write or count.
        if (!isNew && !page->needsSaving()) continue;
        ++lastObjectSyncCount;
        platform::Error error;
        page->clearDirtyAndSaveWithoutNotification(&error);
        logSaveError(error);
    }
    return PageOutcome::Done;
}

bool Network::getDeletedNotebooks() {
    for (;;) {
        insideTask_ = false;
        currentMethod_ = kMethodGetDeletedNotes;
        fetchXML(requestURL("getDeletedNotes", {{"after", number(PZPrefs::lastNotebook())}}));
        if (cancelSync_.load()) return false;
        const ListOutcome outcome = listFetchOutcome(1007, false);
        if (outcome == ListOutcome::Failed) return false;
        if (outcome == ListOutcome::Ok) break;
    }
    for (const platform::Value& id : takeFetched()) {
        if (cancelSync_.load()) return false;
        const std::int64_t serverID = id.integerValue();
        if (serverID <= 0 || serverID > UINT32_MAX) continue;
        // A change the service has not taken yet keeps the page: the next
        // send finds it unknown there and adds it anew.
        auto page = Notebook::findNotebookWithPzid(static_cast<std::uint32_t>(serverID));
        if (page && !page->dirty()) page->destroyAndDontQueueForRemoteDelete();
    }
    return true;
}

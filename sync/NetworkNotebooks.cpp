// Notebook pages: new and changed pages go to the service by form POST (their
// text may be long), deletions by GET, and the pages changed on the service
// come back in one list. A page changed on the device is not overwritten by
// a fetch: its change goes out with the next send.

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/RunLoop.hpp"
#include "shell/ErrorLogger.hpp"
#include "shell/PZFileLogger.hpp"
#include "shell/PZPrefs.hpp"
#include "store/AccountLink.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBTransaction.hpp"
#include "store/Folder.hpp"
#include "store/LeftAdd.hpp"
#include "store/Notebook.hpp"
#include "store/QueuedDelete.hpp"
#include "sync/Network.hpp"
#include "ui/SaveFailureAlert.hpp"

namespace {

// The error number alert 3 shows for the page calls.
constexpr int kPageAlertCode = 1006;
constexpr const char* kPageReplyError = "An error occured when communicating with Plinkora. #1011";

std::string number(std::int64_t value) { return std::to_string(value); }

// The fields of a page's add, after "method" and "key". `asRead`: the texts
// as a fetch reads them back (trimmed as the reply parser trims them).
Network::Fields addFields(Notebook& page, bool asRead = false) {
    auto text = [asRead](const std::string& value) {
        std::string sent = Network::sendableText(value);
        return asRead ? std::string(ReplyRecord::trimmed(sent)) : sent;
    };
    const std::int32_t folder = page.folderPZID();
    return {{"folder", number(folder > 0 ? folder : 0)},
            {"title", text(page.name().value_or(""))},
            {"note", text(page.note().value_or(""))}};
}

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
    // Known on disk before it goes out.
    const Fields fields = addFields(page);
    LeftAdd claim;
    if (!claimAdd(page, page.name().value_or(""), sendingTime(), sentText(addFields(page, true)), claim)) return 0;
    // Read to its answer even when the run is cancelled meanwhile: the new id is kept before the run stops.
    std::optional<std::string> reply = sendChangeForm("addNotebook", fields, kPageAlertCode, OnCancel::ReadAnswer);
    // The service said it made nothing (or the request never went out): the claim goes.
    const bool madeNothing = !requestWentOut_ ||
                             (reply && reply->find("</error>") != std::string::npos &&
                              reply->find("</added>") == std::string::npos) ||
                             (!reply && error_ && *error_ == kKeyDidNotValidate);
    // No reply (a request error or an empty answer) is no new page.
    if (!reply || reply->find("</added>") == std::string::npos) return endAdd(page, claim, 0, madeNothing);
    currentMethod_ = kMethodAdd;
    if (!parseReply(*reply, OnCancel::ReadAnswer)) {
        error_ = "XML error";
        reportSyncFailure(kPageReplyError, SaveFailureAlert::kUnreadableReplyText);
        return endAdd(page, claim, 0, false);
    }
    return endAdd(page, claim, lastID_ > 0 ? lastID_ : 0, false);
}

bool Network::APIeditNote(Notebook& page) {
    lastID_ = 0;
    currentMethod_ = kMethodEdit;
    const std::int32_t folder = page.folderPZID();
    if (cancelSync_.load()) return false;
    std::optional<std::string> reply = sendChangeForm("editNote",
                                                      {{"id", number(page.pzid())},
                                                       {"folder", number(folder > 0 ? folder : 0)},
                                                       {"title", sendableText(page.name().value_or(""))},
                                                       {"note", sendableText(page.note().value_or(""))}},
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
    // Added once and left unanswered: held back until a fetch finds what the
    // service made of it, or the service can no longer make it.
    const auto heldBack = LeftAdd::rowidsOfKind(QueuedDelete::kNotebook);
    std::int64_t n = 0;
    for (const auto& page : unsynced) {
        if (cancelSync_.load()) return;
        updateSyncPercent(progressPercent(70, 5, ++n, total));
        if (heldBack.count(page->rowid())) continue;
        SyncableObject::ReadForSending mark(*page);
        if (!mark) continue;   // deleted meanwhile
        std::int32_t serverID = 0;
        {
            std::lock_guard<std::recursive_mutex> guard(addLock_);
            serverID = countIfSent([&] { return APIaddNote(*page); });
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
        if (!mark) continue;   // deleted meanwhile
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

bool Network::addPagesHeld(AccountLink::Holding& held) {
    // Every page of the account, whatever the stamps say.
    const std::optional<std::vector<ReplyRecord>> records =
        fetchList(kMethodGetNotes, "getNotes", {{"modafter", "-1"}}, kPageAlertCode, false);
    if (!records) return false;
    auto& numbers = held[QueuedDelete::kNotebook];
    for (const ReplyRecord& record : *records) {
        const std::int64_t id = record.integer(ReplyRecord::ID);
        if (id > 0 && id <= UINT32_MAX)
            numbers[static_cast<std::uint32_t>(id)] = {
                number(std::clamp<std::int64_t>(record.integer(ReplyRecord::Added), 0, UINT32_MAX)),
                record.string(ReplyRecord::Title)};
    }
    return true;
}

Network::PageOutcome Network::getNotebookList(bool updateBar) {
    if (updateBar) updateSyncStatus("Downloading Notebooks");
    currentMethod_ = kMethodGetNotes;
    lastNum_ = 0;
    lastTotal_ = 0;
    newestModTime_ = 0;
    insideTask_ = false;
    // A page the service made before this moment is in the list.
    const std::int64_t lookedAt = sendingTime();
    fetchXML(requestURL("getNotes", {{"modafter", number(PZPrefs::lastNotebook() - 1)}}));
    const std::string fetchedLine = "Fetched:" + number(static_cast<std::int64_t>(records_.size()));
    PZFileLogger::sharedLogger().LogToFileWithTimestamp(fetchedLine);
    ErrorLogger::sharedErrorLogger().log(fetchedLine);
    if (cancelSync_.load()) return PageOutcome::Failed;
    switch (listFetchOutcome(kPageAlertCode, false)) {
        case ListOutcome::Failed: return PageOutcome::Failed;
        case ListOutcome::Repeat: return PageOutcome::Repeat;
        case ListOutcome::Ok: break;
    }

    if (updateBar) updateSyncStatus("Processing Notebooks");
    const std::vector<ReplyRecord> records = takeRecords();
    // The folders and the queued page deletions by service id. What the list
    // stores is decided on those read inside its transaction: a page deleted
    // (and its deletion queued) before it began, by the screens or by another
    // copy of the application, is then seen as deleted.
    std::unordered_map<std::uint32_t, std::uint32_t> folders;
    std::unordered_set<std::int32_t> queuedDeletions;
    auto readLookups = [&folders, &queuedDeletions] {
        folders = Folder::rowidsByPZID();
        queuedDeletions = QueuedDelete::serverIDsQueuedWithType(QueuedDelete::kNotebook);
    };
    // The folder a record names: its row id (0 for none); missing when the device lacks it.
    auto folderOf = [&folders](const ReplyRecord& record, bool& missing) -> std::int32_t {
        const std::int64_t folderID = record.integer(ReplyRecord::Folder);
        missing = false;
        if (folderID == 0) return 0;
        if (folderID > 0 && folderID <= UINT32_MAX) {
            if (auto it = folders.find(static_cast<std::uint32_t>(folderID)); it != folders.end())
                return static_cast<std::int32_t>(it->second);
        }
        missing = true;
        return 0;
    };
    // The local page of a record, unless it cannot be paired, was changed on
    // the device (that change wins and goes out with the next send), or was
    // deleted on the device with the deletion still to be sent (not taken again).
    auto pageOf = [&queuedDeletions](const ReplyRecord& record, bool& skip) -> std::shared_ptr<Notebook> {
        const std::int64_t id = record.integer(ReplyRecord::ID);
        skip = id <= 0 || id > UINT32_MAX;
        if (skip) return nullptr;
        auto page = Notebook::findNotebookWithPzid(static_cast<std::uint32_t>(id));
        skip = page ? page->dirty() : queuedDeletions.count(static_cast<std::int32_t>(id)) != 0;
        return page;
    };

    // A folder the device lacks is sent and fetched once per run, before
    // anything of the list is written, and the list is asked for again.
    if (tryOnceMore_) {
        readLookups();
        for (const ReplyRecord& record : records) {
            bool skip = false, missing = false;
            pageOf(record, skip);
            if (skip) continue;
            folderOf(record, missing);
            if (!missing) continue;
            tryOnceMore_ = false;
            putFolders();
            if (!cancelSync_.load()) getFolders();
            return PageOutcome::Repeat;
        }
    }

    // The list is written whole or not at all.
    DBTransaction list(DBDatabase::sharedDB(), DBTransaction::Begin::Immediate);
    if (!list.isOpen()) return pageNotStored(list.error());
    if (auto changed = accountChangedSinceRunBegan()) return pageNotStored(*changed);
    readLookups();
    std::vector<LeftAdd> left = LeftAdd::ofKind(QueuedDelete::kNotebook);
    auto sentNow = [](SyncableObject& record) { return sentText(addFields(static_cast<Notebook&>(record), true)); };
    std::int64_t n = 0;
    for (const ReplyRecord& record : records) {
        if (cancelSync_.load()) return PageOutcome::Failed;
        if (updateBar) updateSyncPercent(progressPercent(80, 10, ++n, lastTotal_));
        bool skip = false, folderMissing = false;
        auto page = pageOf(record, skip);
        if (skip) continue;
        const std::int32_t folder = folderOf(record, folderMissing);

        const auto serverID = static_cast<std::uint32_t>(record.integer(ReplyRecord::ID));
        // The fields of the record onto a page.
        auto apply = [&](Notebook& onto) {
            onto.setName(record.string(ReplyRecord::Title));
            onto.setNote(record.string(ReplyRecord::Text));
            onto.setIsprivate(record.truth(ReplyRecord::Private));
            onto.setDateadd(static_cast<std::uint32_t>(std::clamp<std::int64_t>(record.integer(ReplyRecord::Added), 0, UINT32_MAX)));
            onto.setDatemod(static_cast<std::uint32_t>(std::clamp<std::int64_t>(record.integer(ReplyRecord::Modified), 0, UINT32_MAX)));
            // Without a refresh left, a page whose folder is unknown keeps the folder it had.
            if (!folderMissing) onto.setFolder(folder);
        };
        platform::Error error;
        const bool isNew = !page;
        // A page in a folder the device lacks cannot be told from another device's.
        if (isNew && !left.empty() && !folderMissing &&
            settleLeftAdd(left, Notebook::recordClass(), serverID, record.text(ReplyRecord::Title),
                          record.integer(ReplyRecord::Added), sentNow,
                          [&](SyncableObject& local) { apply(static_cast<Notebook&>(local)); }, error)) {
            // Made by an add left unanswered: the device's page, or its deletion.
            ++lastObjectSyncCount;
            if (!keptInList(error)) return pageNotStored(error);
            continue;
        }
        if (isNew) page = Notebook::emptyNotebook();
        apply(*page);
        page->setPzid(serverID);
        // Fetched before and not changed since: nothing to write or count.
        if (!isNew && !page->needsSaving()) continue;
        ++lastObjectSyncCount;
        page->clearDirtyAndSaveWithoutNotification(&error);
        if (!keptInList(error)) return pageNotStored(error);
    }
    // What the service made of the adds left unanswered has been read: the
    // others are sent again once it can no longer make them.
    forgetLeftAddsNotFound(QueuedDelete::kNotebook, lookedAt);
    platform::Error error;
    if (!list.commit(&error)) return pageNotStored(error);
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
    DBTransaction list(DBDatabase::sharedDB());
    if (!list.isOpen()) return listNotStored(list.error());
    if (auto changed = accountChangedSinceRunBegan()) return listNotStored(*changed);
    for (const ReplyRecord& id : takeRecords()) {
        if (cancelSync_.load()) return false;
        const std::int64_t serverID = id.integer(ReplyRecord::ID);
        if (serverID <= 0 || serverID > UINT32_MAX) continue;
        // A change the service has not taken yet keeps the page: the next
        // send finds it unknown there and adds it anew.
        auto page = Notebook::findNotebookWithPzid(static_cast<std::uint32_t>(serverID));
        if (page && !page->dirty()) page->destroyAndDontQueueForRemoteDelete();
    }
    platform::Error error;
    return list.commit(&error) || listNotStored(error);
}

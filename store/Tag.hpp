#pragma once
// The tag index: the distinct tags of the open tasks (there is no tag table),
// each with an id for this run of the process and two counts: the open tasks
// carrying it (`num`) and those of them that pass the user's filters
// (`displayed`). Rebuilt from the tasks on a worker thread after changes and
// after every sync; adjusted in between when one task's tags change.
//
// Threads: one process-wide lock guards both indexes and the id counter. It
// is taken last (the database lock may be held, as while a list's SQL names
// a tag) and nothing is taken, posted or called out to under it: a rebuild
// reads the tasks under the database lock alone, counts them with no lock,
// and takes the index lock only to swap the new tags in. A filed tag's counts
// are not changed: new counts file a new object under the same id, so the tags a
// look-up handed out keep the counts of one whole rebuild. The first look-up
// builds the index on its own thread; from then on, rebuild requests
// (TagUpdateNotification) and finished syncs (NotificationSyncDone) each
// start a worker "com.plinkora.rebuildtags".

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lists/PZItemDescriptor.hpp"
#include "services/PZBadgeCounts.hpp"
#include "store/DBModelObject.hpp"

// Asks for a rebuild (no object, no user info).
inline constexpr const char* TagUpdateNotification = "TagUpdateNotification";
// The index changed (posted on the main thread, no object).
inline constexpr const char* TagListRebuildNotification = "TagListRebuildNotification";
// A setting changed (posted on the main thread); the tag filter lost an entry.
inline constexpr const char* NotificationSettingsChanged = "NotificationSettingsChanged";

class Tag : public DBRecord<Tag, DBModelObject> {
public:
    static const RecordClass& recordClass();

    // --- the index, class level ------------------------------------------------------
    // Asks for a rebuild when the main run loop is next idle (requests coalesce).
    static void syncOnNextIdle();
    // Rebuilds the index now, on the calling thread.
    static void rebuildTagList();
    // One task's tag text changed from `oldTags` to `newTags`.
    static void updateTagListWithOldTags(const std::optional<std::string>& oldTags,
                                         const std::optional<std::string>& newTags);
    // Every tag, by title (case, diacritics and width ignored).
    static std::vector<std::shared_ptr<Tag>> findAllTags();
    // One list entry per tag (pzListItemWithGroupID, list type 10), by title.
    static std::vector<PZItemDescriptor> findAllTagsReturningListItems();
    // One list entry per tag (kind 1, list type 10), by title.
    static std::vector<PZItemDescriptor> tagDisplayItemsList();
    // Lowercased title -> an empty count pair, for the tag badge counts.
    static std::map<std::string, PZBadgeCounts> dictionaryOfTags();
    // 0 "No Tag", -1 "Any Tag" (localized), a known id its title, else the
    // empty text (always a value).
    static std::optional<std::string> findNameOfTagWithID(std::int32_t tagID);
    // -1 for exactly "Any Tag"; the id of the tag of that title; 0 when none.
    static std::int32_t findIDOfTagWithTitle(const std::string& title);
    static std::shared_ptr<Tag> findTagWithTitle(const std::string& title);
    // The number of tags held (the index is not built for it).
    static std::uint32_t count();
    // Empties both indexes (the built mark stays).
    static void destroyAll();
    // Drops the tag filter preference's entries that name no tag ("<" stays).
    static void updateTagFilterPreference();
    // A new tag object with these values, not filed (new counts of a filed
    // tag are filed as such an object under its id).
    static std::shared_ptr<Tag> tagWithValues(const std::string& title, std::int32_t tagID, std::uint32_t num,
                                              std::uint32_t displayed);
    // A new tag (num 1, the next id), not yet filed.
    static std::shared_ptr<Tag> tagWithName(const std::string& title);
    // Gives the tag the next id and files it in both indexes.
    static void addTag(const std::shared_ptr<Tag>& tag);
    // num - 1; a tag reaching 0 leaves the index (true). False for null.
    static bool decrementCountOfTag(const std::shared_ptr<Tag>& tag);
    // Forgets the index, its built mark and its observers (tests, as a new process).
    static void resetIndex();

    // --- one tag -------------------------------------------------------------------------
    std::int32_t tagID() const { return static_cast<std::int32_t>(rowid()); }
    const std::string& title() const { return title_; }
    // A filed tag is filed again under its new lowercased title.
    void setTitle(const std::string& title);
    std::uint32_t num() const { return num_; }
    // The count setters are for a tag not filed in the index.
    void setNum(std::uint32_t v) { num_ = v; }
    std::uint32_t displayed() const { return displayed_; }
    void setDisplayed(std::uint32_t v) { displayed_ = v; }
    // Kind 1, the id, the title, list type 10, total num, displayed count.
    PZItemDescriptor pzListItemValue() const;

private:
    std::string title_;
    std::uint32_t num_ = 0;
    std::uint32_t displayed_ = 0;
};

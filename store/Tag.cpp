#include "store/Tag.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "shell/NotificationCenterAdditions.hpp"
#include "shell/ShellNotifications.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "lists/ListSelectionProperties.hpp"
#include "lists/TaskListQuery.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Thread.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/SQLiteMath.hpp"
#include "store/TagText.hpp"
#include "store/TextTools.hpp"

namespace {

constexpr const char* kTagTrim = ", \n\r\t";
constexpr const char* kRebuildThreadName = "com.plinkora.rebuildtags";
// Tags by title: case, diacritics and width ignored, ties ordered.
constexpr unsigned kTitleOrder = SQLiteMath::kCompareCaseInsensitive | SQLiteMath::kCompareNonliteral |
                                 SQLiteMath::kCompareDiacriticInsensitive | SQLiteMath::kCompareWidthInsensitive |
                                 SQLiteMath::kCompareForcedOrdering;
// A rebuild whose read was overtaken by a change to the index reads again this often.
constexpr int kRebuildReads = 3;

// The process-wide index. Every member is guarded by `lock`, which is taken
// last: the database lock or any other may be held when it is taken, and
// nothing else is taken, posted or called out to while it is held. A filed
// tag's counts are never changed: new counts file a new object under the same
// id, so a tag handed out keeps the counts it had.
struct TagIndex {
    std::mutex lock;
    std::map<std::int32_t, std::shared_ptr<Tag>> byID;
    std::map<std::string, std::shared_ptr<Tag>> byTitle;   // lowercased title
    bool exists = false;                                    // observers registered by the first rebuild
    bool built = false;
    // What the last rebuild read: its statement, the connection and its
    // count of changed rows then. A rebuild that would read the same (no
    // write since, the same filter) keeps the counts; any other change to
    // the index forgets it.
    struct Source {
        std::string sql;
        const sqlite3* db = nullptr;
        std::int64_t changes = 0;
        bool operator==(const Source&) const = default;
    };
    std::optional<Source> builtFrom;
    std::uint64_t edits = 0;                                // changes other than rebuilds
    std::int32_t counter = 0;                               // the last id given
    std::vector<platform::ObserverToken> observers;
};

using Guard = std::lock_guard<std::mutex>;

TagIndex& index() {
    static TagIndex* shared = new TagIndex();   // never destroyed
    return *shared;
}

std::int32_t nextID(TagIndex& tags) { return ++tags.counter; }

// A change that no rebuild made (the lock held).
void edited(TagIndex& tags) {
    tags.builtFrom.reset();
    ++tags.edits;
}

void startRebuildThread() { platform::WorkerThread::start(kRebuildThreadName, [] { Tag::rebuildTagList(); }, 0.2); }

void rebuild(bool announceLater);

// The first look-up builds the index on the asking thread. The asker may hold
// other locks (the database lock, while a list's SQL names a tag): what the
// build announces reaches the observers on the main run loop's next pass.
void buildIfNeeded() {
    TagIndex& tags = index();
    {
        Guard guard(tags.lock);
        if (tags.built) return;
    }
    rebuild(true);
}

void file(TagIndex& tags, const std::shared_ptr<Tag>& tag) {
    tags.byID[tag->tagID()] = tag;
    tags.byTitle[texttools::lowercase(tag->title())] = tag;
}

void unfile(TagIndex& tags, const std::shared_ptr<Tag>& tag) {
    tags.byID.erase(tag->tagID());
    auto it = tags.byTitle.find(texttools::lowercase(tag->title()));
    if (it != tags.byTitle.end() && it->second == tag) tags.byTitle.erase(it);
}

std::shared_ptr<Tag> filedWithTitle(TagIndex& tags, const std::string& title) {
    auto it = tags.byTitle.find(texttools::lowercase(title));
    return it == tags.byTitle.end() ? nullptr : it->second;
}

// One task fewer carries the filed tag (the lock held): its new count is
// filed under its id, or the tag is unfiled when none is left. True when
// it was unfiled.
bool countOneLess(TagIndex& tags, const std::shared_ptr<Tag>& filed) {
    if (filed->num() > 1) {
        file(tags, Tag::tagWithValues(filed->title(), filed->tagID(), filed->num() - 1, filed->displayed()));
        return false;
    }
    unfile(tags, filed);
    return true;
}

// Tells the observers on the main thread (at once there), or `later`, on the
// main run loop's next pass.
void announce(const char* name, bool later) {
    if (later) {
        platform::RunLoop::main().post([name] { platform::NotificationCenter::defaultCenter().post(name); });
    } else {
        NotificationCenterAdditions::postNotificationOnMainThreadWithName(name, nullptr);
    }
}

// Drops the tag filter preference's entries that name no tag ("<" stays).
void keepKnownTagsInFilter(bool announceLater) {
    const std::vector<std::string> entries = PZPrefs::tagNamesToFilter();
    std::vector<std::string> kept;
    bool lost = false;
    {
        TagIndex& tags = index();
        Guard guard(tags.lock);
        for (const auto& entry : entries) {
            std::string trimmed = texttools::trimCharacters(entry, kTagTrim);
            std::string key = texttools::lowercase(trimmed);
            if (key == "<" || tags.byTitle.count(key)) {
                kept.push_back(entry);
            } else if (!trimmed.empty()) {
                lost = true;
            }
        }
    }
    PZPrefs::setTagNamesToFilter(kept);
    if (lost) announce(NotificationSettingsChanged, announceLater);
}

// The observers that start rebuilds, registered once (outside the index lock:
// the notification centre has its own).
void registerObservers() {
    TagIndex& tags = index();
    {
        Guard guard(tags.lock);
        if (tags.exists) return;
        tags.exists = true;
    }
    std::vector<platform::ObserverToken> tokens;
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {TagUpdateNotification, NotificationSyncDone}) {
        tokens.push_back(center.addObserver(name, nullptr, [](const platform::Notification&) { startRebuildThread(); }));
    }
    Guard guard(tags.lock);
    tags.observers.insert(tags.observers.end(), tokens.begin(), tokens.end());
}

// One tag as a rebuild counts it: the first spelling met and its counts.
struct Counted {
    std::string title;
    std::uint32_t num = 0;
    std::uint32_t displayed = 0;
};

// Each tag of the open tasks' tag texts, in the order first met, counted
// once per task.
std::vector<std::pair<std::string, Counted>> countTags(const std::vector<std::pair<std::string, bool>>& texts) {
    std::vector<std::pair<std::string, Counted>> counted;   // lowercased title, counts
    std::unordered_map<std::string, std::size_t> place;
    for (const auto& [text, displayed] : texts) {
        std::set<std::string> seen;   // each tag once per task
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t comma = text.find(',', start);
            std::size_t end = comma == std::string::npos ? text.size() : comma;
            std::string part = texttools::trimCharacters(text.substr(start, end - start), kTagTrim);
            start = end + 1;
            if (part.empty()) continue;
            std::string key = texttools::lowercase(part);
            if (!seen.insert(key).second) continue;
            auto [at, added] = place.emplace(key, counted.size());
            if (added) counted.push_back({key, Counted{part, 0, 0}});
            Counted& tag = counted[at->second].second;
            ++tag.num;
            if (displayed) ++tag.displayed;
        }
    }
    return counted;
}

}  // namespace

const RecordClass& Tag::recordClass() {
    static const RecordClass cls("Tag", &DBModelObject::recordClass(), [] { return std::make_shared<Tag>(); }, {});
    return cls;
}

std::shared_ptr<Tag> Tag::tagWithValues(const std::string& title, std::int32_t tagID, std::uint32_t num,
                                        std::uint32_t displayed) {
    auto tag = std::make_shared<Tag>();
    tag->title_ = title;
    tag->num_ = num;
    tag->displayed_ = displayed;
    tag->setRowid(static_cast<std::uint32_t>(tagID));
    return tag;
}

// --- requests and rebuilds ---------------------------------------------------------------

void Tag::syncOnNextIdle() {
    platform::NotificationQueue::defaultQueue().enqueueWhenIdle(platform::Notification{TagUpdateNotification, nullptr, {}},
                                                                true);
}

void Tag::rebuildTagList() { rebuild(false); }

namespace {

void rebuild(bool announceLater) {
    TagIndex& tags = index();
    registerObservers();
    auto properties = ListSelectionProperties::selectionProperties(PZListTypeTag, 0, PZPrefs::usingSubtasks());
    std::string filter = TaskListQuery::filterSQLForSelectionProperties(properties);
    std::string sql = filter.size() > 1
                          ? "SELECT pk, tag, CASE WHEN (" + filter +
                                ") THEN 1 ELSE 0 END AS displayed FROM tasks WHERE tag!='' AND completed=0"
                          : "SELECT pk, tag, 1 AS displayed FROM tasks WHERE tag!='' AND completed=0";
    PlinkoraDB& database = PlinkoraDB::sharedDB();
    for (int read = 1;; ++read) {
        // The open tasks' tag texts and the change count they go with, read
        // under the database lock alone (the index lock only to compare);
        // the database is free again before they are split and counted.
        std::optional<TagIndex::Source> source;
        std::uint64_t edits = 0;
        bool unchanged = false;
        std::vector<std::pair<std::string, bool>> texts;
        {
            std::lock_guard<std::recursive_mutex> databaseGuard(database.lock());
            const sqlite3* db = database.sqliteDB();
            if (db) source = TagIndex::Source{sql, db, database.totalChanges()};
            {
                Guard guard(tags.lock);
                edits = tags.edits;
                // Nothing the counts come from changed since the last rebuild
                // (the launch asks for one while the start-up chores make the first).
                unchanged = tags.built && source && tags.builtFrom == source;
            }
            if (!unchanged) {
                DBDatabase::Statement statement = database.prepareStatement(sql);
                while (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
                    const auto* tag = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
                    texts.emplace_back(tag ? tag : "", sqlite3_column_int(statement.get(), 2) != 0);
                }
            }
        }
        if (unchanged) break;
        const auto counted = countTags(texts);

        // The new counts replace the old ones at once; a tag keeps its id and
        // the spelling it was filed under.
        std::map<std::int32_t, std::shared_ptr<Tag>> byID;
        std::map<std::string, std::shared_ptr<Tag>> byTitle;
        {
            Guard guard(tags.lock);
            // A change to the index since the read (a save's update, the
            // index emptied) may not be in the rows read: read again.
            if (tags.edits != edits && read < kRebuildReads) continue;
            for (const auto& [key, count] : counted) {
                auto old = tags.byTitle.find(key);
                const bool known = old != tags.byTitle.end();
                auto tag = Tag::tagWithValues(known ? old->second->title() : count.title,
                                              known ? old->second->tagID() : nextID(tags), count.num, count.displayed);
                byID[tag->tagID()] = tag;
                byTitle[key] = std::move(tag);
            }
            tags.byID.swap(byID);
            tags.byTitle.swap(byTitle);
            tags.built = true;
            tags.builtFrom.reset();
            if (tags.edits == edits) tags.builtFrom = std::move(source);
        }
        break;   // the old tags are let go outside the lock
    }
    keepKnownTagsInFilter(announceLater);
    announce(TagListRebuildNotification, announceLater);
}

}  // namespace

void Tag::updateTagListWithOldTags(const std::optional<std::string>& oldTags, const std::optional<std::string>& newTags) {
    std::vector<std::string> oldList = tagsOfTagString(oldTags.value_or(""));
    std::vector<std::string> newList = tagsOfTagString(newTags.value_or(""));
    TagIndex& tags = index();
    bool removed = false, added = false;
    {
        Guard guard(tags.lock);
        edited(tags);
        for (const auto& old : oldList) {
            auto same = std::find(newList.begin(), newList.end(), old);
            if (same != newList.end()) {
                newList.erase(same);
            } else if (auto tag = filedWithTitle(tags, old)) {
                removed = countOneLess(tags, tag) || removed;
            }
        }
        for (const auto& title : newList) {
            if (auto tag = filedWithTitle(tags, title)) {
                file(tags, tagWithValues(tag->title(), tag->tagID(), tag->num() + 1, tag->displayed()));
            } else {
                file(tags, tagWithValues(title, nextID(tags), 1, 0));
                added = true;
            }
        }
    }
    if (removed) keepKnownTagsInFilter(false);
    if (removed || added) announce(TagListRebuildNotification, false);
}

// --- look-ups ------------------------------------------------------------------------------------

std::vector<std::shared_ptr<Tag>> Tag::findAllTags() {
    buildIfNeeded();
    std::vector<std::shared_ptr<Tag>> all;
    {
        TagIndex& tags = index();
        Guard guard(tags.lock);
        for (const auto& [id, tag] : tags.byID) all.push_back(tag);
    }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return SQLiteMath::compare(icu::UnicodeString::fromUTF8(a->title()), icu::UnicodeString::fromUTF8(b->title()),
                                   kTitleOrder, icu::Locale::getRoot()) < 0;
    });
    return all;
}

std::vector<PZItemDescriptor> Tag::findAllTagsReturningListItems() {
    std::vector<PZItemDescriptor> items;
    for (const auto& tag : findAllTags()) {
        PZItemDescriptor item = PZItemDescriptor::pzListItemWithGroupID(tag->tagID(), tag->title());
        item.setDisplayListType(PZListTypeTag);
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<PZItemDescriptor> Tag::tagDisplayItemsList() {
    std::vector<PZItemDescriptor> items;
    for (const auto& tag : findAllTags()) {
        items.push_back(
            PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, tag->tagID(), tag->title(), PZListTypeTag));
    }
    return items;
}

std::map<std::string, PZBadgeCounts> Tag::dictionaryOfTags() {
    buildIfNeeded();
    TagIndex& tags = index();
    Guard guard(tags.lock);
    std::map<std::string, PZBadgeCounts> counts;
    for (const auto& [title, tag] : tags.byTitle) counts[title] = PZBadgeCounts::taskCountsWithDisplayedCount(0, 0);
    return counts;
}

std::optional<std::string> Tag::findNameOfTagWithID(std::int32_t tagID) {
    if (tagID == 0) return PZLocalization::localizedString("No Tag");
    if (tagID == -1) return PZLocalization::localizedString("Any Tag");
    buildIfNeeded();
    TagIndex& tags = index();
    Guard guard(tags.lock);
    auto it = tags.byID.find(tagID);
    return it == tags.byID.end() ? std::string() : it->second->title();
}

std::int32_t Tag::findIDOfTagWithTitle(const std::string& title) {
    if (title == "Any Tag") return -1;
    auto tag = findTagWithTitle(title);
    return tag ? tag->tagID() : 0;
}

std::shared_ptr<Tag> Tag::findTagWithTitle(const std::string& title) {
    buildIfNeeded();
    TagIndex& tags = index();
    Guard guard(tags.lock);
    return filedWithTitle(tags, title);
}

std::uint32_t Tag::count() {
    TagIndex& tags = index();
    Guard guard(tags.lock);
    return static_cast<std::uint32_t>(tags.byID.size());
}

void Tag::destroyAll() {
    TagIndex& tags = index();
    std::map<std::int32_t, std::shared_ptr<Tag>> byID;
    std::map<std::string, std::shared_ptr<Tag>> byTitle;
    Guard guard(tags.lock);
    edited(tags);
    tags.byID.swap(byID);
    tags.byTitle.swap(byTitle);
}

void Tag::resetIndex() {
    TagIndex& tags = index();
    std::vector<platform::ObserverToken> observers;
    {
        std::map<std::int32_t, std::shared_ptr<Tag>> byID;
        std::map<std::string, std::shared_ptr<Tag>> byTitle;
        Guard guard(tags.lock);
        edited(tags);
        observers.swap(tags.observers);
        tags.byID.swap(byID);
        tags.byTitle.swap(byTitle);
        tags.exists = false;
        tags.built = false;
    }
    for (auto token : observers) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

void Tag::updateTagFilterPreference() { keepKnownTagsInFilter(false); }

// --- filing ------------------------------------------------------------------------------------------

std::shared_ptr<Tag> Tag::tagWithName(const std::string& title) {
    TagIndex& tags = index();
    Guard guard(tags.lock);
    edited(tags);
    return tagWithValues(title, nextID(tags), 1, 0);
}

void Tag::addTag(const std::shared_ptr<Tag>& tag) {
    if (!tag) return;
    TagIndex& tags = index();
    Guard guard(tags.lock);
    edited(tags);
    tag->setRowid(static_cast<std::uint32_t>(nextID(tags)));
    file(tags, tag);
}

bool Tag::decrementCountOfTag(const std::shared_ptr<Tag>& tag) {
    if (!tag) return false;
    TagIndex& tags = index();
    Guard guard(tags.lock);
    edited(tags);
    // The tag as filed now (the one given may be a look-up's older copy);
    // one no longer filed changes nothing, and is gone when it was the last.
    auto it = tags.byID.find(tag->tagID());
    if (it == tags.byID.end()) return tag->num() <= 1;
    return countOneLess(tags, it->second);
}

void Tag::setTitle(const std::string& title) {
    TagIndex& tags = index();
    Guard guard(tags.lock);
    edited(tags);
    auto it = tags.byTitle.find(texttools::lowercase(title_));
    bool filed = it != tags.byTitle.end() && it->second.get() == this;
    if (filed) {
        std::shared_ptr<Tag> self = it->second;
        tags.byTitle.erase(it);
        title_ = title;
        tags.byTitle[texttools::lowercase(title_)] = self;
    } else {
        title_ = title;
    }
}

PZItemDescriptor Tag::pzListItemValue() const {
    PZItemDescriptor item =
        PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, tagID(), title_, PZListTypeTag);
    item.setTotalCount(static_cast<std::int32_t>(num_));
    item.setDisplayedCount(static_cast<std::int32_t>(displayed_));
    return item;
}

#include "store/Tag.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>

#include "shell/NotificationCenterAdditions.hpp"
#include "shell/ShellNotifications.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "lists/ListSelectionProperties.hpp"
#include "lists/TaskListQuery.hpp"
#include "platform/NotificationCenter.hpp"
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

// The process-wide index. Every member is guarded by `lock`.
struct TagIndex {
    std::recursive_mutex lock;
    std::map<std::int32_t, std::shared_ptr<Tag>> byID;
    std::map<std::string, std::shared_ptr<Tag>> byTitle;   // lowercased title
    bool exists = false;                                    // made by the first rebuild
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
    std::int32_t counter = 0;                               // the last id given
    std::vector<platform::ObserverToken> observers;
};

TagIndex& index() {
    static TagIndex* shared = new TagIndex();   // never destroyed
    return *shared;
}

std::int32_t nextID(TagIndex& tags) { return ++tags.counter; }

void startRebuildThread() { platform::WorkerThread::start(kRebuildThreadName, [] { Tag::rebuildTagList(); }, 0.2); }

// The first look-up builds the index on the asking thread.
void buildIfNeeded() {
    TagIndex& tags = index();
    std::lock_guard<std::recursive_mutex> guard(tags.lock);
    if (!tags.built) Tag::rebuildTagList();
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

void postRebuilt() { NotificationCenterAdditions::postNotificationOnMainThreadWithName(TagListRebuildNotification, nullptr); }

}  // namespace

const RecordClass& Tag::recordClass() {
    static const RecordClass cls("Tag", &DBModelObject::recordClass(), [] { return std::make_shared<Tag>(); }, {});
    return cls;
}

// --- requests and rebuilds ---------------------------------------------------------------

void Tag::syncOnNextIdle() {
    platform::NotificationQueue::defaultQueue().enqueueWhenIdle(platform::Notification{TagUpdateNotification, nullptr, {}},
                                                                true);
}

void Tag::rebuildTagList() {
    TagIndex& tags = index();
    std::lock_guard<std::recursive_mutex> guard(tags.lock);
    if (!tags.exists) {
        tags.exists = true;
        auto& center = platform::NotificationCenter::defaultCenter();
        for (const char* name : {TagUpdateNotification, NotificationSyncDone}) {
            tags.observers.push_back(center.addObserver(name, nullptr, [](const platform::Notification&) { startRebuildThread(); }));
        }
    }
    auto properties = ListSelectionProperties::selectionProperties(PZListTypeTag, 0, PZPrefs::usingSubtasks());
    std::string filter = TaskListQuery::filterSQLForSelectionProperties(properties);
    std::string sql = filter.size() > 1
                          ? "SELECT pk, tag, CASE WHEN (" + filter +
                                ") THEN 1 ELSE 0 END AS displayed FROM tasks WHERE tag!='' AND completed=0"
                          : "SELECT pk, tag, 1 AS displayed FROM tasks WHERE tag!='' AND completed=0";
    PlinkoraDB& database = PlinkoraDB::sharedDB();
    const sqlite3* db = database.sqliteDB();
    TagIndex::Source source{sql, db, database.totalChanges()};
    if (tags.built && db && tags.builtFrom == source) {
        // Nothing the counts come from changed since the last rebuild (the
        // launch asks for one while the start-up chores make the first).
        updateTagFilterPreference();
        postRebuilt();
        return;
    }
    tags.builtFrom.reset();
    for (auto& [id, tag] : tags.byID) {
        tag->setNum(0);
        tag->setDisplayed(0);
    }
    // The open tasks' tag texts, read in one pass; the database is free again
    // before they are split, so a list waiting for it is not held up.
    std::vector<std::pair<std::string, bool>> texts;
    {
        DBDatabase::Statement statement = database.prepareStatement(sql);
        while (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
            const auto* tag = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
            texts.emplace_back(tag ? tag : "", sqlite3_column_int(statement.get(), 2) != 0);
        }
    }
    for (const auto& [text, displayed] : texts) {
        std::set<std::string> counted;   // each tag once per task
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t comma = text.find(',', start);
            std::size_t end = comma == std::string::npos ? text.size() : comma;
            std::string part = texttools::trimCharacters(text.substr(start, end - start), kTagTrim);
            start = end + 1;
            if (part.empty()) continue;
            std::string key = texttools::lowercase(part);
            if (!counted.insert(key).second) continue;
            auto found = tags.byTitle.find(key);
            if (found != tags.byTitle.end()) {
                found->second->setNum(found->second->num() + 1);
                if (displayed) found->second->setDisplayed(found->second->displayed() + 1);
            } else {
                auto tag = tagWithName(part);
                tag->setDisplayed(displayed ? 1 : 0);
                file(tags, tag);
            }
        }
    }
    for (auto it = tags.byID.begin(); it != tags.byID.end();) {
        if (it->second->num() == 0) {
            auto tag = it->second;
            it = tags.byID.erase(it);
            unfile(tags, tag);
        } else {
            ++it;
        }
    }
    updateTagFilterPreference();
    tags.built = true;
    if (db) tags.builtFrom = std::move(source);
    postRebuilt();
}

void Tag::updateTagListWithOldTags(const std::optional<std::string>& oldTags, const std::optional<std::string>& newTags) {
    std::vector<std::string> oldList = tagsOfTagString(oldTags.value_or(""));
    std::vector<std::string> newList = tagsOfTagString(newTags.value_or(""));
    TagIndex& tags = index();
    std::lock_guard<std::recursive_mutex> guard(tags.lock);
    tags.builtFrom.reset();
    bool removed = false, added = false;
    for (const auto& old : oldList) {
        auto same = std::find(newList.begin(), newList.end(), old);
        if (same != newList.end()) {
            newList.erase(same);
        } else {
            removed = decrementCountOfTag(findTagWithTitle(old)) || removed;
        }
    }
    for (const auto& title : newList) {
        if (auto tag = findTagWithTitle(title)) {
            tag->setNum(tag->num() + 1);
        } else {
            addTag(tagWithName(title));
            added = true;
        }
    }
    if (removed) {
        updateTagFilterPreference();
        postRebuilt();
    } else if (added) {
        postRebuilt();
    }
}

// --- look-ups ------------------------------------------------------------------------------------

std::vector<std::shared_ptr<Tag>> Tag::findAllTags() {
    TagIndex& tags = index();
    std::lock_guard<std::recursive_mutex> guard(tags.lock);
    buildIfNeeded();
    std::vector<std::shared_ptr<Tag>> all;
    for (const auto& [id, tag] : tags.byID) all.push_back(tag);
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
    TagIndex& tags = index();
    std::lock_guard<std::recursive_mutex> guard(tags.lock);
    buildIfNeeded();
    std::map<std::string, PZBadgeCounts> counts;
    for (const auto& [title, tag] : tags.byTitle) counts[title] = PZBadgeCounts::taskCountsWithDisplayedCount(0, 0);
    return counts;
}

std::optional<std::string> Tag::findNameOfTagWithID(std::int32_t tagID) {
    if (tagID == 0) return PZLocalization::localizedString("No Tag");
    if (tagID == -1) return PZLocalization::localizedString("Any Tag");
    TagIndex& tags = index();
    std::lock_guard<std::recursive_mutex> guard(tags.lock);
    buildIfNeeded();
    auto it = tags.byID.find(tagID);
    return it == tags.byID.end() ? std::string() : it->second->title();
}

std::int32_t Tag::findIDOfTagWithTitle(const std::string& title) {
    if (title == "Any Tag") return -1;
    auto tag = findTagWithTitle(title);
    return tag ? tag->tagID() : 0;
}

std::shared_ptr<Tag> Tag::findTagWithTitle(const std::string& title) {
    TagIndex& tags = index();
    std::lock_guard<std::recursive_mutex> guard(tags.lock);
    buildIfNeeded();
    auto it = tags.byTitle.find(texttools::lowercase(title));
    return it == tags.byTitle.end() ? nullptr : it->second;
}

std::uint32_t Tag::count() {
    TagIndex& tags = index();
    std::lock_guard<std::recursive_mutex> guard(tags.lock);
    return static_cast<std::uint32_t>(tags.byID.size());
}

void Tag::destroyAll() {
    TagIndex& tags = index();
    std::lock_guard<std::recursive_mutex> guard(tags.lock);
    tags.builtFrom.reset();
    tags.byID.clear();
    tags.byTitle.clear();
}

void Tag::resetIndex() {
    TagIndex& tags = index();
    std::lock_guard<std::recursive_mutex> guard(tags.lock);
    tags.builtFrom.reset();
    for (auto token : tags.observers) platform::NotificationCenter::defaultCenter().removeObserver(token);
    tags.observers.clear();
    tags.byID.clear();
    tags.byTitle.clear();
    tags.exists = false;
    tags.built = false;
}

void Tag::updateTagFilterPreference() {
    TagIndex& tags = index();
    std::lock_guard<std::recursive_mutex> guard(tags.lock);
    std::vector<std::string> kept;
    bool lost = false;
    for (const auto& entry : PZPrefs::tagNamesToFilter()) {
        std::string trimmed = texttools::trimCharacters(entry, kTagTrim);
        std::string key = texttools::lowercase(trimmed);
        if (key == "<" || tags.byTitle.count(key)) {
            kept.push_back(entry);
        } else if (!trimmed.empty()) {
            lost = true;
        }
    }
    PZPrefs::setTagNamesToFilter(kept);
    if (lost) NotificationCenterAdditions::postNotificationOnMainThreadWithName(NotificationSettingsChanged, nullptr);
}

// --- filing ------------------------------------------------------------------------------------------

std::shared_ptr<Tag> Tag::tagWithName(const std::string& title) {
    TagIndex& tags = index();
    std::lock_guard<std::recursive_mutex> guard(tags.lock);
    tags.builtFrom.reset();
    auto tag = std::make_shared<Tag>();
    tag->title_ = title;
    tag->num_ = 1;
    tag->setRowid(static_cast<std::uint32_t>(nextID(tags)));
    return tag;
}

void Tag::addTag(const std::shared_ptr<Tag>& tag) {
    if (!tag) return;
    TagIndex& tags = index();
    std::lock_guard<std::recursive_mutex> guard(tags.lock);
    tags.builtFrom.reset();
    tag->setRowid(static_cast<std::uint32_t>(nextID(tags)));
    file(tags, tag);
}

bool Tag::decrementCountOfTag(const std::shared_ptr<Tag>& tag) {
    if (!tag) return false;
    TagIndex& tags = index();
    std::lock_guard<std::recursive_mutex> guard(tags.lock);
    tags.builtFrom.reset();
    if (tag->num_ > 0) --tag->num_;
    if (tag->num_ != 0) return false;
    unfile(tags, tag);
    return true;
}

void Tag::setTitle(const std::string& title) {
    TagIndex& tags = index();
    std::lock_guard<std::recursive_mutex> guard(tags.lock);
    tags.builtFrom.reset();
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

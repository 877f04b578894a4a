#pragma once
// The groups the user used most recently: six stacks of at most five entries
// (folders, contexts, goals, locations, tags, saved searches), each archived
// into the user defaults after every recorded use. Reading a stack drops the
// groups that are gone (and archived folders and goals) and tops it up from
// the record store, so that a list is never shorter than it could be.
//
// Used on the main thread (the screens, and the tag index's rebuild
// notification, which is posted there); one mutex guards the stacks all the
// same. It is re-entered on the main thread: reading the tag stack may build
// the tag index, whose rebuild notification, delivered at once, prunes that
// stack before the read goes on.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.hpp"

// One use of a group, by record id (kind 1) or by title (kind 2, tags).
class UsedItem {
public:
    enum Kind : std::int32_t { ByID = 1, ByTitle = 2 };

    static UsedItem usedItemWithID(std::int32_t rowid);
    static UsedItem usedItemWithTitle(const std::string& title);

    std::int32_t rowid() const { return rowid_; }
    const std::optional<std::string>& title() const { return title_; }
    const std::optional<platform::Date>& lastUsed() const { return lastUsed_; }
    void setLastUsed(std::optional<platform::Date> v) { lastUsed_ = v; }
    std::int32_t usedCount() const { return usedCount_; }
    std::int32_t type() const { return type_; }
    // The sort value of the last sort.
    double weight() const { return weight_; }

    // Same title (or both none) and same row id.
    bool isEqual(const UsedItem& other) const { return title_ == other.title_ && rowid_ == other.rowid_; }
    std::size_t hash() const;
    // Used once more, now.
    void incrementUsedCount();
    // 1 / seconds since the last use at `now` (1 without a last use); a use
    // at `now` or after it counts as the most recent possible.
    double compareValue(double now) const;
    std::string description() const;

    // Orders most recently used first: each item's value is computed once,
    // against one reading of the clock (equal values keep their order).
    static void sortUsedItems(std::vector<UsedItem>& items);

    // Keyed archiving: "rowid", "title", "lastused", "usedcount", "type".
    static const char* archiveClassName() { return "UsedItem"; }
    platform::Dictionary encodeWithCoder() const;
    // None when a field holds a value of the wrong kind.
    static std::optional<UsedItem> initWithCoder(const platform::Dictionary& fields);

private:
    static UsedItem usedNow(Kind kind);

    std::int32_t rowid_ = 0;
    std::optional<std::string> title_;
    std::optional<platform::Date> lastUsed_;
    std::int32_t usedCount_ = 0;
    std::int32_t type_ = 0;
    double weight_ = 0;
};

class MostRecentlyUsedPrefs {
public:
    static constexpr std::size_t kLimit = 5;

    // Created on first use (loading the six stacks), never destroyed.
    static MostRecentlyUsedPrefs& sharedObject();
    MostRecentlyUsedPrefs(const MostRecentlyUsedPrefs&) = delete;
    MostRecentlyUsedPrefs& operator=(const MostRecentlyUsedPrefs&) = delete;

    // The stack of a list type (1 and 4097 folders, 2 contexts, 3 goals, 15
    // locations, 10 tags, 117 saved searches), checked and topped up: a
    // number (the row id) per group, the title per tag, most recent first.
    // None for any other list type.
    std::optional<platform::Array> mostRecentlyUsedGroupsOfType(std::int32_t listType);
    // One use of a group; nothing for row id 0 or a type without groups by id.
    void setUsedGroupOfType(std::int32_t listType, std::int32_t groupID);
    // One use of a tag.
    void setUsedTag(const std::string& title);
    // Empties every stack and stores each, empty.
    void clearAll();
    // Drops tags the tag index no longer knows, then tops the tag stack up
    // (the observer of TagListRebuildNotification).
    void removeDeletedTags();

    // One stored stack: none when there is no data under the key or it cannot be read.
    static std::optional<std::vector<UsedItem>> stackForKey(const std::string& key);
    static void setStack(const std::vector<UsedItem>& stack, const std::string& key);
    // The stack held in memory under a key, as it stands (tests).
    std::vector<UsedItem> heldStack(const std::string& key) const;

    // As if the process had just started: the stacks read again and the
    // observer registered again (tests).
    void reset();

private:
    struct Stack;
    MostRecentlyUsedPrefs();
    void load();
    Stack* stackOfType(std::int32_t listType);
    void recordUse(Stack& stack, UsedItem item);
    // Checks the stack against the store and tops it up; a failed check resets that stack.
    void checkGroupStack(Stack& stack);
    void topUpTags(Stack& stack);

    mutable std::recursive_mutex mutex_;
    std::vector<Stack> stacks_;
};

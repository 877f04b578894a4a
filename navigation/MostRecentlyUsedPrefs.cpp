/*
 * Keeps a short ranked list of recent groups for each kind, held in memory in stacks_ and mirrored
 * in the user defaults. A recorded use goes through recordUse, which updates or adds an entry,
 * sorts by the age of the last use and saves at once. A read takes another path: a group stack is
 * compared with the record store and a tag stack is filled from the tag index, and the result
 * stays in memory unless the store query fails. Tags that have gone are dropped when the tag index
 * announces a rebuild. Methods that touch stacks_ take the same recursive mutex, because a tag
 * read can re-enter through that announcement.
 */
#include "navigation/MostRecentlyUsedPrefs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <set>

#include "lists/SavedSearch.hpp"
#include "platform/Clock.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/UserObjects.hpp"
#include "store/Context.hpp"
#include "store/DBTable.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"
#include "store/Tag.hpp"

using platform::Dictionary;
using platform::Value;

namespace {

// Use dates and sort weights both read this one clock, so subtracting them gives an age in
// seconds.
double now() { return platform::Clock::shared().now(); }

// The recently used groups belong to the account: leaving it empties them.
[[maybe_unused]] const bool kEmptiedWithTheAccount =
    (PZPrefs::addResetAction([] { MostRecentlyUsedPrefs::sharedObject().clearAll(); }), true);

std::string dateDescription(const std::optional<platform::Date>& date) {
    if (!date) return "(null)";
    // Rounding down rather than towards zero keeps times before 1970 in the right second: -0.5
    // becomes -1, not 0.
    std::time_t seconds = static_cast<std::time_t>(std::floor(date->secondsSince1970));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}

}  // namespace

// =============================================================================
// UsedItem

UsedItem UsedItem::usedNow(Kind kind) {
    UsedItem item;
    item.type_ = kind;
    // Creating the item is itself the first use, so the count starts at 1 and incrementUsedCount
    // takes it to 2.
    item.usedCount_ = 1;
    item.lastUsed_ = platform::Date{now()};
    return item;
}

UsedItem UsedItem::usedItemWithID(std::int32_t rowid) {
    UsedItem item = usedNow(ByID);
    item.rowid_ = rowid;
    return item;
}

UsedItem UsedItem::usedItemWithTitle(const std::string& title) {
    UsedItem item = usedNow(ByTitle);
    item.title_ = title;
    return item;
}

// Built from the same two fields that isEqual compares, so equal items get equal hashes. An item
// without a title hashes to its row id alone.
std::size_t UsedItem::hash() const {
    std::size_t h = static_cast<std::size_t>(rowid_);
    if (title_) h += std::hash<std::string>()(*title_);
    return h;
}

void UsedItem::incrementUsedCount() {
    lastUsed_ = platform::Date{now()};
    ++usedCount_;
}

// The fresher the use, the larger the value: 10 seconds ago gives 0.1 and 100 seconds ago gives
// 0.01. An item without a date gets 1, the same as a use one second ago.
double UsedItem::compareValue(double at) const {
    if (!lastUsed_) return 1;
    double seconds = at - lastUsed_->secondsSince1970;
    // Catches a zero age before the division, and a date ahead of the clock, whose negative value
    // would otherwise sort last.
    if (seconds <= 0) return std::numeric_limits<double>::infinity();
    return 1 / seconds;
}

void UsedItem::sortUsedItems(std::vector<UsedItem>& items) {
    const double at = now();
    // The weights are fixed before sorting starts. Reading the clock inside the comparison could
    // change the order halfway through the sort, which std::stable_sort does not allow.
    for (UsedItem& item : items) item.weight_ = item.compareValue(at);
    std::stable_sort(items.begin(), items.end(),
                     [](const UsedItem& a, const UsedItem& b) { return a.weight_ > b.weight_; });
}

std::string UsedItem::description() const {
    std::string data = type_ == ByID ? std::to_string(rowid_) : type_ == ByTitle ? title_.value_or("(null)") : "(null)";
    std::string kind = type_ == ByID ? "Integer" : type_ == ByTitle ? "String" : "Invalid";
    char weight[64];
    std::snprintf(weight, sizeof weight, "%f", weight_);
    return "(\ndata = " + data + ",\ntype = " + kind + ",\nused = " + std::to_string(usedCount_) +
           ",\nlast = " + dateDescription(lastUsed_) + ",\nweight = " + weight + ",\n)";
}

// Title and date are left out when absent instead of being written as empty values. The weight is
// not archived, since the next sort computes it again.
Dictionary UsedItem::encodeWithCoder() const {
    Dictionary fields{{"rowid", Value(rowid_)}, {"usedcount", Value(usedCount_)}, {"type", Value(type_)}};
    if (title_) fields["title"] = Value(*title_);
    if (lastUsed_) fields["lastused"] = Value(*lastUsed_);
    return fields;
}

std::optional<UsedItem> UsedItem::initWithCoder(const Dictionary& fields) {
    UsedItem item;
    // One failed read rejects the whole item, so a half-filled entry never gets out.
    if (!UserObjects::readInt32(fields, "rowid", item.rowid_) ||
        !UserObjects::readInt32(fields, "usedcount", item.usedCount_) ||
        !UserObjects::readInt32(fields, "type", item.type_) || !UserObjects::readText(fields, "title", item.title_) ||
        !UserObjects::readDate(fields, "lastused", item.lastUsed_))
        return std::nullopt;
    return item;
}

// =============================================================================
// MostRecentlyUsedPrefs

// One stack: its key, the list types it serves, and where its groups are
// checked (no record class for the tags, which the tag index knows).
struct MostRecentlyUsedPrefs::Stack {
    // Names the entry in the user defaults as well as the stack. A saved stack is found only under
    // this exact spelling, so changing a key abandons what was stored under it.
    const char* key;
    std::vector<std::int32_t> listTypes;
    // Null sends a read to topUpTags instead of checkGroupStack, and makes setUsedGroupOfType
    // ignore the stack.
    const RecordClass* recordClass;
    const char* usableCondition;                 // the groups that may be listed
    // A function rather than a fixed string, so the order is asked for again at every check. Only
    // the folders supply one; the others answer an empty string.
    std::function<std::string()> storeOrder;     // the store's order of them
    std::vector<UsedItem> items;
};

MostRecentlyUsedPrefs& MostRecentlyUsedPrefs::sharedObject() {
    // The notification observer holds a plain pointer to this object, so the object has to outlive
    // every notification.
    static MostRecentlyUsedPrefs* shared = new MostRecentlyUsedPrefs();   // never destroyed
    return *shared;
}

MostRecentlyUsedPrefs::MostRecentlyUsedPrefs() {
    auto none = [] { return std::string(); };
    // Archived folders and goals are never listed.
    stacks_ = {
        {"MostRecentlyUsedFolders", {1, 4097}, &Folder::recordClass(), "archived=0", &Folder::listOrder, {}},
        {"MostRecentlyUsedContexts", {2}, &Context::recordClass(), "", none, {}},
        {"MostRecentlyUsedGoals", {3}, &Goal::recordClass(), "archived=0", none, {}},
        {"MostRecentlyUsedLocations", {15}, &Location::recordClass(), "", none, {}},
        {"MostRecentlyUsedTags", {10}, nullptr, "", none, {}},
        {"MostrecentlyUsedSavedSearch", {117}, &SavedSearch::recordClass(), "", none, {}},
    };
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    load();
}

void MostRecentlyUsedPrefs::reset() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    load();
}

// Caller holds the mutex.
void MostRecentlyUsedPrefs::load() {
    // Missing or unreadable data gives an empty stack, so a bad entry for one kind does not stop
    // the others from loading.
    for (Stack& stack : stacks_) stack.items = stackForKey(stack.key).value_or(std::vector<UsedItem>());
    auto& center = platform::NotificationCenter::defaultCenter();
    // Removing first keeps a single registration when reset runs load again; otherwise each
    // rebuild would prune the tags once per load.
    center.removeObserver(this);
    center.addObserver(TagListRebuildNotification, nullptr,
                       [this](const platform::Notification&) { removeDeletedTags(); }, this);
}

std::optional<std::vector<UsedItem>> MostRecentlyUsedPrefs::stackForKey(const std::string& key) {
    auto data = platform::UserDefaults::standard().dataForKey(key);
    if (!data || data->bytes.empty()) return std::nullopt;
    return UserObjects::unarchiveArray<UsedItem>(*data);
}

void MostRecentlyUsedPrefs::setStack(const std::vector<UsedItem>& stack, const std::string& key) {
    UserObjects::setObjectArray(stack, key);
}

std::vector<UsedItem> MostRecentlyUsedPrefs::heldStack(const std::string& key) const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    for (const Stack& stack : stacks_)
        if (key == stack.key) return stack.items;
    // An unknown key gives the same answer as an empty stack.
    return {};
}

// The pointer leads into stacks_, which is filled once in the constructor and never resized, so it
// stays valid. Types 1 and 4097 both lead to the folder stack.
MostRecentlyUsedPrefs::Stack* MostRecentlyUsedPrefs::stackOfType(std::int32_t listType) {
    for (Stack& stack : stacks_)
        if (std::find(stack.listTypes.begin(), stack.listTypes.end(), listType) != stack.listTypes.end()) return &stack;
    return nullptr;
}

// A group already held gets a new date and a higher count; a new one is added. With 7, 3, 9, 4, 2
// held from newest to oldest, using 8 drops 2 and leaves 8, 7, 3, 9, 4 after the sort. The caller
// holds the mutex.
void MostRecentlyUsedPrefs::recordUse(Stack& stack, UsedItem item) {
    auto same = std::find_if(stack.items.begin(), stack.items.end(),
                             [&item](const UsedItem& held) { return held.isEqual(item); });
    if (same != stack.items.end()) {
        same->incrementUsedCount();
    } else {
        // Room is made before adding, so a stack of five stays at five.
        if (stack.items.size() >= kLimit) stack.items.pop_back();
        stack.items.push_back(std::move(item));
    }
    UsedItem::sortUsedItems(stack.items);
    setStack(stack.items, stack.key);
}

void MostRecentlyUsedPrefs::setUsedGroupOfType(std::int32_t listType, std::int32_t groupID) {
    if (groupID == 0) return;
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Stack* stack = stackOfType(listType);
    // Tags have a stack but no record class, so type 10 stops here; their uses come in through
    // setUsedTag.
    if (!stack || !stack->recordClass) return;
    recordUse(*stack, UsedItem::usedItemWithID(groupID));
}

void MostRecentlyUsedPrefs::setUsedTag(const std::string& title) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // The pointer needs no check because the constructor always sets up a stack for type 10.
    recordUse(*stackOfType(10), UsedItem::usedItemWithTitle(title));
}

void MostRecentlyUsedPrefs::clearAll() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    for (Stack& stack : stacks_) {
        stack.items.clear();
        // Storing the empty stack matters as much as clearing it: otherwise the next load would
        // bring the old entries back.
        setStack(stack.items, stack.key);
    }
}

void MostRecentlyUsedPrefs::checkGroupStack(Stack& stack) {
    // One statement gives both what exists and the store's order for the top-up.
    DBTable* table = DBModelObject::tableForClass(*stack.recordClass);
    std::optional<std::vector<std::shared_ptr<DBModelObject>>> records;
    // The result stays unset when there is no table or the query fails. That differs from a query
    // that finds no records, which empties the stack below without storing it.
    if (table) records = table->find(stack.usableCondition, stack.storeOrder(), true);
    if (!records) {
        // The store could not be asked: this stack starts over, the others stay.
        stack.items.clear();
        setStack(stack.items, stack.key);
        return;
    }
    std::set<std::int32_t> present;
    for (const auto& record : *records) present.insert(static_cast<std::int32_t>(record->rowid()));
    // Records left out by the condition count as gone too, so a folder archived since its last use
    // disappears from the stack here.
    std::erase_if(stack.items, [&present](const UsedItem& item) { return present.count(item.rowid()) == 0; });
    UsedItem::sortUsedItems(stack.items);
    // Topped up in the store's order; not stored until the next recorded use.
    for (const auto& record : *records) {
        if (stack.items.size() >= kLimit) break;
        auto id = static_cast<std::int32_t>(record->rowid());
        // Skips groups that are already listed. With 9 and 4 held and the store answering 4, 2, 9,
        // 6, 1, 3, the loop adds 2, 6 and 1, then stops at five before reaching 3.
        bool held = std::any_of(stack.items.begin(), stack.items.end(),
                                [id](const UsedItem& item) { return item.rowid() == id; });
        if (!held) stack.items.push_back(UsedItem::usedItemWithID(id));
    }
}

void MostRecentlyUsedPrefs::topUpTags(Stack& stack) {
    if (stack.items.size() < kLimit) {
        // This call may build the tag index and so re-enter removeDeletedTags, which changes this
        // same stack. The sizes used below are therefore read after it returns.
        auto tags = Tag::findAllTags();
        // Fewer than five tags lower the goal: with three tags and one of them held, two are
        // added.
        std::size_t goal = std::min(kLimit, tags.size());
        for (const auto& tag : tags) {
            if (stack.items.size() >= goal) break;
            bool held = std::any_of(stack.items.begin(), stack.items.end(),
                                    [&tag](const UsedItem& item) { return item.title() == tag->title(); });
            if (!held) stack.items.push_back(UsedItem::usedItemWithTitle(tag->title()));
        }
    }
    UsedItem::sortUsedItems(stack.items);
}

std::optional<platform::Array> MostRecentlyUsedPrefs::mostRecentlyUsedGroupsOfType(std::int32_t listType) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Stack* stack = stackOfType(listType);
    if (!stack) return std::nullopt;
    if (stack->recordClass)
        checkGroupStack(*stack);
    else
        topUpTags(*stack);
    platform::Array answer;
    for (const UsedItem& item : stack->items) {
        // The title decides first, so a tag is answered as text. An entry with neither a title nor
        // kind ByID is left out of the answer.
        if (item.title())
            answer.emplace_back(*item.title());
        else if (item.type() == UsedItem::ByID)
            answer.emplace_back(item.rowid());
    }
    return answer;
}

void MostRecentlyUsedPrefs::removeDeletedTags() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Stack& tags = *stackOfType(10);
    std::erase_if(tags.items, [](const UsedItem& item) {
        // Row id 0 from the lookup means that the index has no such tag. An entry without a title
        // cannot be looked up and goes as well.
        return !item.title() || Tag::findIDOfTagWithTitle(*item.title()) == 0;
    });
    // The places just freed are filled again from the index. The result is stored only when a tag
    // use is next recorded.
    topUpTags(tags);
}

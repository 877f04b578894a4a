/*
 * Turns the open screens into an archived list of StateItems and hands that list back, front
 * first, when they are to be rebuilt. Saving writes only to user defaults; the stack in memory
 * changes when load reads the archive again or when items are popped or cleared. The stack and its
 * flags are guarded by one mutex, which public methods take and load expects to be held already.
 * Loading turns restoring on, and it ends when a look or a pop finds the stack empty or when the
 * stack is cleared. Static helpers build the items, using two fixed tables that relate page names
 * to numbers.
 */
#include "navigation/AppState.hpp"

#include <map>

#include "platform/UserDefaults.hpp"
#include "platform/ViewController.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/UserObjects.hpp"

using platform::Dictionary;
using platform::Value;

namespace {

// Page names and what they stand for: list types for the task and notebook
// pages, the settings root's page ids for the settings pages.
const std::map<std::string, std::int32_t>& pageNameTable() {
    // The numbers are not unique across names: 15 is both TasksLocations and SettingsLocations. A
    // number from here identifies a page only together with the name's prefix, which
    // StateItem::tab reads.
    static const std::map<std::string, std::int32_t> table = {
        {"TasksHome", 106},           {"TasksAllTasks", 100},
        {"TasksHotlist", 101},        {"TasksStarred", 12},
        {"TasksFolders", 1},          {"TasksContexts", 2},
        {"TasksGoals", 3},            {"TasksLocations", 15},
        {"TasksDueDates", 5},         {"TasksPriorities", 9},
        {"TasksTags", 10},            {"TasksStatus", 11},
        {"TasksRecent", 102},         {"TasksAddTask", 104},
        {"TasksSubtasks", 200},       {"TasksNote", 114},
        {"TaskTimer", 16},            {"SavedSearch", 117},
        {"NotebookHomePage", 107},    {"NotebookFolderList", 4097},
        {"NotebookRecentList", 4198}, {"Settings", 103},
        {"SettingsPreferences", 1},   {"SettingsSynchronization", 2},
        {"SettingsApplicationBadge", 3}, {"SettingsStartPage", 4},
        {"SettingsPasscode", 5},      {"SettingsLanguage", 6},
        {"SettingsFieldsDefaults", 7}, {"SettingsHotlist", 8},
        {"SettingsDateAlarms", 9},    {"SettingsReminders", 10},
        {"SettingsLocationAlarms", 11},
        {"SettingsFolders", 12},      {"SettingsContexts", 13},
        {"SettingsGoals", 14},        {"SettingsLocations", 15},
        {"SettingsDocumentationHelp", 17}, {"SettingsAnnouncements", 18},
        {"SettingsAbout", 19},        {"SettingsPurgeData", 20},
    };
    return table;
}

const std::map<std::int32_t, std::string>& listTypeTable() {
    // The way back from number to name. It can't be made by inverting the table above, because
    // settings ids overlap with list types; here 1 means TasksFolders alone.
    static const std::map<std::int32_t, std::string> table = {
        {1, "TasksFolders"},     {2, "TasksContexts"},       {3, "TasksGoals"},
        {5, "TasksDueDates"},    {9, "TasksPriorities"},     {10, "TasksTags"},
        {11, "TasksStatus"},     {12, "TasksStarred"},       {15, "TasksLocations"},
        {16, "TaskTimer"},       {100, "TasksAllTasks"},     {101, "TasksHotlist"},
        {102, "TasksRecent"},    {106, "TasksHome"},         {114, "TasksNote"},
        {117, "SavedSearch"},    {200, "TasksSubtasks"},     {4097, "NotebookFolderList"},
        {4196, "NotebookAll"},   {4198, "NotebookRecentList"},
    };
    return table;
}

bool beginsWith(const std::optional<std::string>& text, const char* prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not scanned. An absent text has no prefix.
    return text && text->rfind(prefix, 0) == 0;
}

}  // namespace

// =============================================================================
// StateItem

int StateItem::tab() const {
    if (beginsWith(pageName_, "Tasks")) return 0;
    if (beginsWith(pageName_, "Notebook")) return 1;
    if (beginsWith(pageName_, "Settings")) return 2;
    // Reached by names such as TaskTimer and SavedSearch, which lack the "Tasks" prefix, and by
    // items without a page name.
    return 0;
}

std::int32_t StateItem::displayType() const {
    return pageName_ ? AppState::listTypeForPageName(*pageName_) : 0;
}

Dictionary StateItem::encodeWithCoder() const {
    // The type is stored with its detail mark, so a restored item still knows which pane it stood
    // in.
    Dictionary fields{{"type", Value(type_)}, {"rowid", Value(rowid_)}, {"field_type", Value(fieldType_)}};
    // Absent texts are left out and not written as empty, which keeps "no title" distinct from an
    // empty title.
    if (pageName_) fields["page_name"] = Value(*pageName_);
    if (title_) fields["title"] = Value(*title_);
    return fields;
}

std::optional<StateItem> StateItem::initWithCoder(const Dictionary& fields) {
    StateItem item;
    // The first field that fails to read ends the chain, and the half-filled item is dropped as a
    // whole.
    if (!UserObjects::readInt32(fields, "type", item.type_) || !UserObjects::readInt32(fields, "rowid", item.rowid_) ||
        !UserObjects::readInt32(fields, "field_type", item.fieldType_) ||
        !UserObjects::readText(fields, "page_name", item.pageName_) ||
        !UserObjects::readText(fields, "title", item.title_)) {
        return std::nullopt;
    }
    return item;
}

void UserObjects::setStateItem(const StateItem& item, const std::string& key) { setObject(item, key); }

std::optional<StateItem> UserObjects::stateItemForKey(const std::string& key) {
    auto fields = archiveForKey(key, StateItem::archiveClassName());
    if (!fields || !fields->isDictionary()) return std::nullopt;
    return StateItem::initWithCoder(fields->dictionary());
}

// =============================================================================
// AppState

AppState& AppState::sharedAppState() {
    static AppState* shared = new AppState();   // never destroyed
    return *shared;
}

AppState::AppState() { load(); }

void AppState::reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    // Has to come before load, which leaves the stack untouched when nothing is stored.
    restoreStack_.clear();
    shouldAnimateControllerPushes_ = false;
    handlingLocalNotification_ = false;
    load();
}

// Caller holds the mutex (or is the constructor).
void AppState::load() {
    // Set even when nothing turns out to be stored; the first look or pop then finds the stack
    // empty and ends it. No lock is taken here, because reset and resetRestore already hold the
    // mutex and std::mutex can't be locked twice by one thread.
    restoring_ = true;
    auto data = platform::UserDefaults::standard().dataForKey(kRestoreStateKey);
    if (!data || data->bytes.empty()) return;   // nothing stored: the stack stays as it is
    auto items = UserObjects::unarchiveArray<StateItem>(*data);
    // An unreadable archive leaves nothing to restore.
    restoreStack_ = items ? std::move(*items) : std::vector<StateItem>();
}

void AppState::saveState(const std::vector<std::shared_ptr<platform::ViewController>>& screens,
                         platform::ViewController* detailController) {
    std::vector<StateItem> items;
    auto describe = [&items](platform::ViewController* screen, bool detail) {
        // Casting a null pointer gives null, so a missing modal screen is skipped just like a
        // screen that doesn't describe itself.
        auto* described = dynamic_cast<StateItemProtocol*>(screen);
        if (!described) return false;
        auto item = described->controllerState();
        if (!item) return true;
        // A task details screen of type 3 is stored as 131. isDetail sees a value above 100, and
        // type() takes 131 & 63 and gets 3 back.
        if (detail) item->setType(item->rawType() + StateItem::kDetailMark);
        items.push_back(std::move(*item));
        return true;
    };
    // Bottom screen first, the same order in which popNextRestoreState hands the items out.
    for (const auto& screen : screens) describe(screen.get(), false);
    if (!screens.empty()) {
        platform::ViewController* last = screens.back().get();
        // The modal screen is considered only when the screen under it describes itself, since
        // otherwise there would be no item for it to follow.
        if (dynamic_cast<StateItemProtocol*>(last)) describe(last->modalViewController(), false);
    }
    if (detailController) describe(detailController, true);
    UserObjects::setObjectArray(items, kRestoreStateKey);
}

void AppState::saveEmptyState() {
    // load treats empty data like no data, so the next load adds nothing to the stack.
    platform::UserDefaults::standard().setObject(kRestoreStateKey, Value(platform::Data{}));
}

void AppState::resetRestore() {
    std::lock_guard<std::mutex> guard(mutex_);
    // Unlike reset, this leaves the animation and notification flags as they are, and keeps any
    // items still on the stack when nothing is stored.
    load();
}

void AppState::clearRestore() {
    std::lock_guard<std::mutex> guard(mutex_);
    restoreStack_.clear();
    // Animated pushes are not switched on here; finishedRestoringView does that once it sees the
    // empty stack.
    restoring_ = false;
}

std::optional<StateItem> AppState::lookAtNextRestoreState() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (restoreStack_.empty()) {
        // Ends restoring but leaves the animation flag alone, unlike a pop from an empty stack.
        restoring_ = false;
        return std::nullopt;
    }
    return restoreStack_.front();
}

std::optional<StateItem> AppState::popNextRestoreState() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (restoreStack_.empty()) {
        restoring_ = false;
        shouldAnimateControllerPushes_ = true;
        return std::nullopt;
    }
    // Moved out before the erase, which shifts the remaining items forward. After the last item is
    // taken, restoring stays on until the next look or pop, so the screen being built from it
    // still counts as restored.
    StateItem item = std::move(restoreStack_.front());
    restoreStack_.erase(restoreStack_.begin());
    return item;
}

void AppState::finishedRestoringView() {
    std::lock_guard<std::mutex> guard(mutex_);
    // Lets animation return as soon as the last item is used, without waiting for another pop. The
    // restoring flag is not changed.
    if (restoreStack_.empty()) shouldAnimateControllerPushes_ = true;
}

bool AppState::startWhereWasIsHomePage() {
    if (!PZPrefs::startPageIsWhereIWas()) return false;
    std::lock_guard<std::mutex> guard(mutex_);
    // Looks at what is left on the stack, so the answer holds only until the first item is popped.
    // type() ignores the detail mark.
    return restoreStack_.size() == 1 && restoreStack_.front().type() == StateItem::TasksHome;
}

std::vector<StateItem> AppState::restoreStack() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // Returns a copy made under the lock, so the caller's list doesn't change with later pops.
    return restoreStack_;
}

bool AppState::restoring() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return restoring_;
}

bool AppState::shouldAnimateControllerPushes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return shouldAnimateControllerPushes_;
}

void AppState::setShouldAnimateControllerPushes(bool v) {
    std::lock_guard<std::mutex> guard(mutex_);
    shouldAnimateControllerPushes_ = v;
}

bool AppState::handlingLocalNotification() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return handlingLocalNotification_;
}

void AppState::setHandlingLocalNotification(bool v) {
    std::lock_guard<std::mutex> guard(mutex_);
    handlingLocalNotification_ = v;
}

// ---- page names ---------------------------------------------------------------------------------

std::int32_t AppState::listTypeForPageName(const std::string& pageName) {
    auto it = pageNameTable().find(pageName);
    return it == pageNameTable().end() ? 0 : it->second;
}

std::optional<std::string> AppState::pageNameForType(std::int32_t listType) {
    auto it = listTypeTable().find(listType);
    if (it == listTypeTable().end()) return std::nullopt;
    return it->second;
}

// ---- items ----------------------------------------------------------------------------------------

StateItem AppState::stateItemWithType(std::int32_t type) {
    StateItem item;
    item.setType(type);
    return item;
}

StateItem AppState::taskWithID(std::int32_t rowid) {
    StateItem item = stateItemWithType(StateItem::TaskDetail);
    // This name is in neither table, so displayType gives 0; its prefix still puts the item on tab
    // 0.
    item.setPageName(std::string("TasksTaskDetail"));
    item.setRowid(rowid);
    return item;
}

StateItem AppState::pageForListType(std::int32_t listType) {
    StateItem item = stateItemWithType(StateItem::Page);
    // A list type without a name leaves the page name unset, and the item then reports tab 0 and
    // display type 0.
    item.setPageName(pageNameForType(listType));
    return item;
}

StateItem AppState::groupListWithType(std::int32_t listType, std::int32_t groupID) {
    StateItem item = stateItemWithType(StateItem::GroupList);
    item.setRowid(groupID);
    item.setPageName(pageNameForType(listType));
    return item;
}

StateItem AppState::tagGroupWithTitle(const std::string& tag) {
    StateItem item = stateItemWithType(StateItem::GroupList);
    // 10 is the list type of TasksTags. A tag is identified by its title, and the row id stays 0.
    item.setPageName(pageNameForType(10));
    item.setTitle(tag);
    return item;
}

StateItem AppState::detailEditorForFieldType(std::int32_t fieldType) {
    StateItem item = stateItemWithType(StateItem::FieldEditor);
    // No page name is set, so tab() gives 0 for a field editor.
    item.setFieldType(fieldType);
    return item;
}

StateItem AppState::locationForMapType(std::int32_t mapType, std::int32_t groupID, const std::string& title) {
    StateItem item = stateItemWithType(StateItem::LocationMap);
    // The field type slot carries the map type for this kind of item, so its meaning depends on
    // type().
    item.setFieldType(mapType);
    item.setRowid(groupID);
    item.setTitle(title);
    return item;
}

StateItem AppState::notebookFolderListWithID(std::int32_t rowid) {
    StateItem item = stateItemWithType(StateItem::GroupList);
    item.setPageName(std::string("NotebookFolderList"));
    item.setRowid(rowid);
    return item;
}

StateItem AppState::notebookPageWithID(std::int32_t rowid) {
    StateItem item = stateItemWithType(StateItem::Notebook);
    // Not a name in the tables: the display type is 0, while the prefix gives tab 1.
    item.setPageName(std::string("NotebookDetail"));
    item.setRowid(rowid);
    return item;
}

StateItem AppState::settingsPageWithName(const std::string& pageName) {
    // The same kind as pageForListType, so only the name tells them apart: SettingsLocations and
    // TasksLocations both have display type 15, but tabs 2 and 0.
    StateItem item = stateItemWithType(StateItem::Page);
    item.setPageName(pageName);
    return item;
}

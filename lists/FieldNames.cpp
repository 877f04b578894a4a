/*
 * Supplies the names, page rows and ordered lists for task fields and notebook pages, from
 * constant tables indexed or searched by number. Visible-field order comes from PZPrefs, and each
 * number it yields is turned into a row through the page table. The home lists then add extra
 * entries and drop whatever kHomeList lacks. Translated field names are kept in one shared set
 * that is rebuilt when the display language differs from the set's own. Field numbers, list types
 * and sort types are separate numberings that agree only in part, so a value must be converted
 * before it crosses over.
 */
#include "lists/FieldNames.hpp"

#include <algorithm>
#include <utility>

#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"

namespace {

struct FieldRow {
    const char* english;
    const char* singular;
    const char* plural;
    const char* omitKey;
};

// A row's position is its field number, so the order must stay: field 5 is DueDate because it is
// the sixth row. Inserting a row in the middle would shift every lookup after it.
const FieldRow kFields[PZFieldCount] = {
    {"Title", "Title", "Titles", ""},
    {"Folder", "Folder", "Folders", "OmitFolder"},
    {"Context", "Context", "Contexts", "OmitContext"},
    {"Goal", "Goal", "Goals", "OmitGoal"},
    {"StartDate", "Start Date", "Start Dates", "OmitStart"},
    {"DueDate", "Due Date", "Due Dates", "OmitDuedate"},
    {"DueTime", "Due Time", "Due Times", "OmitTime"},
    {"Repeat", "Repeat", "Repeats", "OmitRepeat"},
    {"Length", "Length", "Lengths", "OmitLength"},
    {"Priority", "Priority", "Priorities", "OmitPriority"},
    {"Tag", "Tag", "Tags", "OmitTag"},
    {"Status", "Status", "Status", "OmitStatus"},
    {"Star", "Star", "Stars", "OmitStar"},
    {"StartTime", "Start Time", "Start Times", "OmitStartTime"},
    {"Alarm", "Alarm", "Alarms", "OmitAlarm"},
    {"Location", "Location", "Locations", "OmitLocation"},
    {"Timer", "Timer", "Timers", "OmitTimer"},
};

const std::int32_t kHomeList[] = {1, 2, 3, 15, 5, 9, 10, 11, 102, 117};

// Guards direct indexing into kFields and the translated name vectors; list types such as 100 fail
// here and must be handled before it.
bool validField(std::int32_t type) { return type >= 0 && type < PZFieldCount; }

std::string localizedText(const std::string& english) { return PZLocalization::localizedString(english); }

struct PageRow {
    std::int32_t listType;
    const char* title;
    const char* pageName;
};

// Searched by listType, not by position, so gaps are allowed. The titles are separate from the
// field names: 12 is "Starred" here but "Star" in kFields.
const PageRow kTaskPages[] = {
    {1, "Folder", "TasksFolders"},       {2, "Context", "TasksContexts"},   {3, "Goal", "TasksGoals"},
    {5, "Due Date", "TasksDueDates"},    {9, "Priority", "TasksPriorities"}, {10, "Tag", "TasksTags"},
    {11, "Status", "TasksStatus"},       {12, "Starred", "TasksStarred"},   {15, "Location", "TasksLocations"},
    {16, "Timer", "TaskTimer"},          {100, "All Tasks", "TasksAllTasks"}, {101, "Hotlist", "TasksHotlist"},
    {102, "Recent", "TasksRecent"},      {103, "Settings", nullptr},        {104, "Add Task", "TasksAddTask"},
    {117, "Searches", "SavedSearch"},
};

// A null title or page name leaves that part of the descriptor as it was created. Without
// translate the English table text is used unchanged.
PZItemDescriptor pageRow(std::int32_t listType, const char* title, const char* pageName, bool translate) {
    PZItemDescriptor row = PZItemDescriptor::pzItemDescripterWithType(PZItemKindPageRow, listType);
    if (title) row.setTitle(translate ? localizedText(title) : std::string(title));
    if (pageName) row.setPageName(std::string(pageName));
    return row;
}

}  // namespace

// The instance is never deleted, so references to it stay valid even while other static objects
// are being destroyed at exit.
FieldNames& FieldNames::sharedFieldNames() {
    static FieldNames* instance = new FieldNames();
    return *instance;
}

// Returns an immutable set through a shared pointer: a caller still holding the old set can go on
// reading it after a language change has replaced the cached one.
std::shared_ptr<const FieldNames::Localized> FieldNames::localized() const {
    std::string language = PZLocalization::displayLanguage();
    // The lock covers both the check and the build, so two threads asking at once do not build the
    // set twice or see it half filled.
    std::lock_guard<std::mutex> guard(mutex_);
    if (localized_ && localized_->language == language) return localized_;
    auto built = std::make_shared<Localized>();
    built->language = language;
    for (const FieldRow& row : kFields) {
        built->singular.push_back(localizedText(row.singular));
        built->plural.push_back(localizedText(row.plural));
    }
    built->recentSingular = localizedText("Recent");
    built->recentPlural = localizedText("Recents");
    built->savedSearchSingular = localizedText("Saved Search");
    built->savedSearchPlural = localizedText("Saved Search");
    localized_ = std::move(built);
    return localized_;
}

// Translates a sort type into a field number, which often differs: 6 gives 7 (Repeat) and 11
// (alphabetical) gives 0 (Title). Some results, such as 22 or 200, have no row in kFields.
// Unlisted sort types give -1, the same answer as for -1 itself.
std::int32_t FieldNames::fieldForSortType(std::int32_t sortType) {
    static const std::pair<std::int32_t, std::int32_t> table[] = {
        {-1, -1}, {0, 22}, {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 7},   {7, 8},   {8, 9},
        {9, 10},  {10, 11}, {11, 0}, {12, 19}, {13, 20}, {14, 21}, {15, 15}, {16, 17}, {19, 12}, {20, 200},
    };
    for (const auto& [sort, field] : table)
        if (sort == sortType) return field;
    return -1;
}

// The English text chosen here is also what is passed to the localization lookup, so rewording it
// changes the lookup. Types 4 and 5 depend on whether times are shown. Unknown types, including
// -1, 17 and 18, give no name.
std::optional<std::string> FieldNames::nameForSortType(std::int32_t sortType) {
    const char* name = nullptr;
    switch (sortType) {
        case 0: name = "Importance"; break;
        case 1: name = "Folder"; break;
        case 2: name = "Context"; break;
        case 3: name = "Goal"; break;
        case 4: name = PZPrefs::showStartTime() ? "Start Date & Time" : "Start Dates"; break;
        case 5: name = PZPrefs::showDueTime() ? "Due Date & Time" : "Due Dates"; break;
        case 6: name = "Repeat"; break;
        case 7: name = "Length"; break;
        case 8: name = "Priority"; break;
        case 9: name = "Tag"; break;
        case 10: name = "Status"; break;
        case 11: name = "Alphabetical"; break;
        case 12: name = "Date Added"; break;
        case 13: name = "Date Modified"; break;
        case 14: name = "Date Completed"; break;
        case 15: name = "Location"; break;
        case 16: name = "Distance"; break;
        case 19: name = "Star"; break;
        case 20: name = "Number of Subtasks"; break;
        case 21: name = "Manual"; break;
        default: return std::nullopt;
    }
    return localizedText(name);
}

// A type found in kTaskPages gets its title and page; any other still gets a row, but with
// neither. For example, 4 yields a bare row of type 4, while 7 yields a bare row of type 0.
PZItemDescriptor FieldNames::listItemForTaskType(std::int32_t listType, bool translate) {
    for (const PageRow& row : kTaskPages)
        if (row.listType == listType) return pageRow(listType, row.title, row.pageName, translate);
    // Repeat, length and priority-field slots name no page: their rows carry list type 0.
    if (listType >= 6 && listType <= 8) return pageRow(0, nullptr, nullptr, translate);
    return pageRow(listType, nullptr, nullptr, translate);
}

PZItemDescriptor FieldNames::listItemForNotebookPageType(std::int32_t listType, bool translate) {
    PZItemDescriptor row;
    switch (listType) {
        case PZListTypeNotebookFolder: row = pageRow(listType, "Folder", "NotebookFolderList", translate); break;
        case PZListTypeAllNotes:
            row = pageRow(listType, "All Notes", "NotebookAll", translate);
            row.setGroupID(-1);
            break;
        case PZListTypeRecentNotes: row = pageRow(listType, "Recent", "NotebookRecentList", translate); break;
        default: row = pageRow(listType, nullptr, nullptr, translate); break;
    }
    return row;
}

// Ignores the visibility preferences: every field comes first in field order, then four further
// task pages and two notebook pages.
std::vector<PZItemDescriptor> FieldNames::listArrayTranslated(bool translate) {
    std::vector<PZItemDescriptor> rows;
    for (std::int32_t type = 0; type < PZFieldCount; ++type) rows.push_back(listItemForTaskType(type, translate));
    for (std::int32_t type : {100, 101, 102, 103}) rows.push_back(listItemForTaskType(type, translate));
    rows.push_back(listItemForNotebookPageType(PZListTypeNotebookFolder, translate));
    rows.push_back(listItemForNotebookPageType(PZListTypeRecentNotes, translate));
    return rows;
}

// Keeps the order in which PZPrefs reports the fields. The block captures a local vector by
// reference, so it must finish running before this method returns.
std::vector<std::int32_t> FieldNames::orderedFilteredTypeList() {
    std::vector<std::int32_t> types;
    PZPrefs::enumerateVisibleFieldsUsingBlock([&](long type) { types.push_back(static_cast<std::int32_t>(type)); });
    return types;
}

std::vector<PZItemDescriptor> FieldNames::orderedFilteredFieldListItems() {
    std::vector<PZItemDescriptor> rows;
    for (std::int32_t type : orderedFilteredTypeList()) rows.push_back(listItemForTaskType(type, true));
    return rows;
}

std::string FieldNames::englishNameForFieldType(std::int32_t type) const {
    return validField(type) ? kFields[type].english : std::string();
}

// The recent and saved-search types are tested first because they are not field numbers and
// validField would turn them into an empty string.
std::string FieldNames::singularNameForFieldType(std::int32_t type) const {
    auto names = localized();
    if (type == PZListTypeRecent) return names->recentSingular;
    if (type == PZListTypeSavedSearch) return names->savedSearchSingular;
    return validField(type) ? names->singular[static_cast<std::size_t>(type)] : std::string();
}

std::string FieldNames::preferenceOmitNameForIndex(std::int32_t type) const {
    return validField(type) ? kFields[type].omitKey : std::string();
}

// Both return copies, made while the temporary shared pointer still keeps the set alive.
std::vector<std::string> FieldNames::singularFieldNames() const { return localized()->singular; }
std::vector<std::string> FieldNames::pluralFieldNames() const { return localized()->plural; }

std::vector<std::int32_t> FieldNames::homeList() const { return {std::begin(kHomeList), std::end(kHomeList)}; }

bool FieldNames::inHomeList(std::int32_t listType) const {
    return std::find(std::begin(kHomeList), std::end(kHomeList), listType) != std::end(kHomeList);
}

// Visible fields keep their preference order, followed by recent and saved searches, before the
// home filter is applied.
std::vector<PZItemDescriptor> FieldNames::orderedFilteredFieldListItemsForHome() const {
    std::vector<PZItemDescriptor> rows = orderedFilteredFieldListItems();
    rows.push_back(listItemForTaskType(PZListTypeRecent, true));
    rows.push_back(listItemForTaskType(PZListTypeSavedSearch, true));
    std::vector<PZItemDescriptor> kept;
    for (PZItemDescriptor& row : rows) {
        if (!inHomeList(row.displayListType())) continue;
        // Each kept row gets its own new, empty group list, so filling one row's groups does not
        // alter another's.
        row.setGroupList(std::make_shared<std::vector<PZItemDescriptor>>());
        kept.push_back(std::move(row));
    }
    return kept;
}

// The number-only counterpart of the home rows; it appends the recent type but no saved-search
// type.
std::vector<std::int32_t> FieldNames::orderedFilteredTypeListForHome() const {
    std::vector<std::int32_t> types = orderedFilteredTypeList();
    types.push_back(PZListTypeRecent);
    std::erase_if(types, [this](std::int32_t type) { return !inHomeList(type); });
    return types;
}

// The folder row appears only while folders are shown; the recent row is unconditional, so the
// result is never empty.
std::vector<PZItemDescriptor> FieldNames::orderedFilteredFieldListItemsForNotebook() const {
    std::vector<PZItemDescriptor> rows;
    if (PZPrefs::showFolder()) rows.push_back(listItemForNotebookPageType(PZListTypeNotebookFolder, true));
    rows.push_back(listItemForNotebookPageType(PZListTypeRecentNotes, true));
    for (PZItemDescriptor& row : rows) row.setGroupList(std::make_shared<std::vector<PZItemDescriptor>>());
    return rows;
}

// Uses the same condition and order as the notebook rows, so positions match as long as the folder
// preference does not change between the two calls. A change to one needs the same change in the
// other.
std::vector<std::int32_t> FieldNames::orderedFilteredTypeListForNotebook() const {
    std::vector<std::int32_t> types;
    if (PZPrefs::showFolder()) types.push_back(PZListTypeNotebookFolder);
    types.push_back(PZListTypeRecentNotes);
    return types;
}

/*
 * Turns a list type into sections of entries, one per folder, goal, priority, date range and so
 * on, each able to carry two task counts: a total and the share that also passes the selection's
 * filter. The router asks for the filter as SQL text and hands it to the builder of the type.
 * Folders, contexts, goals, places, priorities, statuses and stars start from an uncounted
 * skeleton, which a grouped query over the tasks then fills by key or by fixed position, so
 * skeleton order and counting code must change together. Due dates, tags and recent tasks assemble
 * their sections themselves. Places are finally sorted by distance or title.
 */
#include "lists/TaskGroupLists.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "lists/TaskListQuery.hpp"
#include "store/Folder.hpp"
#include "store/Location.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/StringSQL.hpp"
#include "store/Tag.hpp"
#include "values/PZDate.hpp"
#include "values/PZPriority.hpp"
#include "values/PZStatus.hpp"
#include "values/PZValueText.hpp"
#include "shell/PZLocalization.hpp"

using pzvalues::format;

namespace {

constexpr std::int64_t kDaySeconds = 86400;

platform::Array rowsOf(const std::string& sql) { return PlinkoraDB::sharedDB().findBySQL(sql); }

std::int32_t intOf(const platform::Value& row, const char* key) { return row[key].intValue(); }

// The group ID is the row key for stored groups and a fixed selector otherwise; the counting code
// matches it, or a position derived from it, against the kID column of its query.
PZItemDescriptor entry(std::int32_t groupID, std::string title, std::int32_t listType) {
    return PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, groupID, std::move(title), listType);
}

void setCounts(PZItemDescriptor& d, std::int32_t total, std::int32_t displayed) {
    d.setTotalCount(total);
    d.setDisplayedCount(displayed);
}

// Takes the column names because the due date and recent queries return all their buckets in one
// row, each under its own pair of columns.
void setCounts(PZItemDescriptor& d, const platform::Value& row, const std::string& total,
               const std::string& displayed) {
    setCounts(d, row[total].intValue(), row[displayed].intValue());
}

// The rows of a group statement as entries of the list type.
PZGroupSection groupSection(const std::string& select, std::int32_t listType) {
    PZGroupSection section;
    // The statement arrives without its SELECT and with a placeholder for the collation: "...
    // ORDER BY kTitle COLLATE %@" is run as "SELECT ... ORDER BY kTitle COLLATE NOCASE".
    for (const auto& row : rowsOf("SELECT " + format(select, {std::string("NOCASE")}))) {
        section.push_back(entry(intOf(row, "kID"), row["kTitle"].stringValue(), listType));
    }
    return section;
}

// Goals by level: the rows are walked once; each of the levels 0, 1 and 2
// takes the rows that follow while they stand at that level.
PZGroupList goalSections(std::int32_t listType) {
    // Sorting by level first is what lets the loop below cut the rows into sections in a single
    // pass; the title only orders goals inside a level.
    const auto rows = rowsOf(
        "SELECT name AS kTitle, pk AS kID, level AS kLevel, 0 AS kCountTotal, 0 AS kCountDisplayed FROM goals WHERE "
        "archived=0 ORDER BY kLevel, kTitle COLLATE NOCASE");
    PZGroupList sections;
    // Shared by all levels and never reset, so each level continues where the one before it
    // stopped. Rows at levels 0, 0, 2 give sections of 2, 0 and 1 goals.
    std::size_t next = 0;
    for (std::int32_t level = 0; level <= 2; ++level) {
        PZGroupSection section;
        const std::string levelText = std::to_string(level);
        while (next < rows.size() && rows[next]["kLevel"].stringValue() == levelText) {
            PZItemDescriptor goal = entry(intOf(rows[next], "kID"), rows[next]["kTitle"].stringValue(), listType);
            goal.setLevel(level);
            section.push_back(std::move(goal));
            ++next;
        }
        // Added even when empty, so that a section's index equals its level and the Any and No
        // section appended later is always the fourth.
        sections.push_back(std::move(section));
    }
    return sections;
}

PZGroupSection locationSection(std::int32_t listType) {
    PZGroupSection section;
    // A missing coordinate is read as 0, and a place with both at 0 is treated as having no
    // position by the distance sort and the nearby test. The rows are unordered here because the
    // counting path sorts the places afterwards.
    const auto rows = rowsOf(
        "SELECT name AS kTitle, CASE WHEN locations.lat NOT NULL THEN locations.lat ELSE 0 END AS kLatitude, CASE "
        "WHEN locations.lon NOT NULL THEN locations.lon ELSE 0 END AS kLongitude, 0 AS kCountTotal, 0 AS "
        "kCountDisplayed, pk AS kID FROM locations");
    for (const auto& row : rows) {
        PZItemDescriptor place = entry(intOf(row, "kID"), row["kTitle"].stringValue(), listType);
        place.setLatitude(row["kLatitude"].doubleValue());
        place.setLongitude(row["kLongitude"].doubleValue());
        section.push_back(std::move(place));
    }
    return section;
}

// Gives an empty text for a priority without a description, so the result can go straight into an
// entry or an SQL literal.
std::string priorityName(std::int32_t priority) {
    return PZPriority::localizedDescriptionForPriority(priority).value_or("");
}

// Case-insensitive order of titles (full case folding).
bool titleBefore(const PZItemDescriptor& a, const PZItemDescriptor& b) {
    // An entry without a title compares as an empty text and therefore comes before the titled
    // ones.
    const auto ua = icu::UnicodeString::fromUTF8(a.title().value_or(""));
    const auto ub = icu::UnicodeString::fromUTF8(b.title().value_or(""));
    return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT) < 0;
}

}  // namespace

// --- routing and skeletons ------------------------------------------------------------------

PZGroupList TaskGroupLists::groupListWithSelectionProperties(ListSelectionProperties& p) {
    std::string filters = TaskListQuery::filterSQLForSelectionProperties(p);
    // The filter is pasted into "CASE WHEN (...)", where empty parentheses would be a syntax
    // error. With "1" each task passes, so the displayed counts equal the totals.
    if (filters.empty()) filters = "1";
    // The full list type: the notebook folders (notebook bit set) have no
    // task groups here and come back empty.
    switch (p.displayListType()) {
        case PZListTypeFolder:
        case PZListTypeContext:
        case PZListTypeGoal:
        case PZListTypeLocation: return buildGroupResults(p, filters);
        case PZListTypeDueDate: return buildDueDateResults(p, filters);
        case PZListTypePriority: return buildPriorityResults(p, filters);
        case PZListTypeTag: return buildTagResults(p, filters);
        case PZListTypeStatus: return buildStatusResults(p, filters);
        case PZListTypeStarred: return buildStarResults(p, filters);
        case PZListTypeRecent: return buildRecentResults(p, filters);
        default: return {};
    }
}

// Returns the sections with their entries but sets no counts. Types without a case, among them due
// date, tag and recent, give an empty list, so callers check the size before they index into it.
// Where there is an Any and No section it is the last one, and the counting code relies on that.
PZGroupList TaskGroupLists::buildEmptyListWithSelectionProperties(const ListSelectionProperties& p) {
    const std::int32_t listType = p.displayListType();
    PZGroupList list;
    switch (listType) {
        case PZListTypeFolder:
            // The manual order applies only when the folders are ordered and the selection asks
            // for it; otherwise they go by name. Both texts must keep exactly one collation
            // placeholder for groupSection.
            list.push_back(groupSection(
                Folder::isOrdered() && p.sortFoldersManually()
                    ? "name AS kTitle, pk AS kID, 0 AS kCountTotal, 0 AS kCountDisplayed FROM folders WHERE "
                      "archived=0 ORDER BY ord COLLATE %@"
                    : "name AS kTitle, pk AS kID, 0 AS kCountTotal, 0 AS kCountDisplayed FROM folders WHERE "
                      "archived=0 ORDER BY kTitle COLLATE %@",
                listType));
            list.push_back(anyNoneArrayForType(PZListTypeFolder));
            break;
        case PZListTypeContext:
            list.push_back(groupSection(
                "name AS kTitle, pk AS kID, 0 AS kCountTotal, 0 AS kCountDisplayed FROM contexts ORDER BY kTitle "
                "COLLATE %@",
                listType));
            list.push_back(anyNoneArrayForType(PZListTypeContext));
            break;
        case PZListTypeGoal:
            list = goalSections(listType);
            list.push_back(anyNoneArrayForType(PZListTypeGoal));
            break;
        case PZListTypePriority: {
            PZGroupSection section;
            // This order is a contract with buildPriorityResults, which finds an entry at position
            // 3 minus the priority.
            for (std::int32_t priority : {3, 2, 1, 0, -1}) {
                section.push_back(entry(priority, priorityName(priority), PZListTypePriority));
            }
            list.push_back(std::move(section));
            break;
        }
        case PZListTypeStatus: {
            PZGroupSection active, waiting;
            // Statuses 1 to 3 fill the first section and 4 to 10 the second, in ascending order.
            // buildStatusResults computes positions from this split: status 6 is at index 2 of the
            // second section.
            for (std::int32_t status = 1; status <= 10; ++status) {
                (status <= 3 ? active : waiting)
                    .push_back(entry(status, PZStatus::localizedDescriptionForStatus(status), PZListTypeStatus));
            }
            list.push_back(std::move(active));
            list.push_back(std::move(waiting));
            list.push_back(anyNoneArrayForType(PZListTypeStatus));
            break;
        }
        case PZListTypeStarred:
            // The unstarred entry must stay at index 0 and the starred one at index 1, since
            // buildStarResults addresses them by position.
            list.push_back({entry(0, localized("No Star"), PZListTypeStarred),
                            entry(1, localized("Starred"), PZListTypeStarred)});
            break;
        case PZListTypeLocation:
            list.push_back(locationSection(listType));
            list.push_back(anyNoneArrayForType(PZListTypeLocation));
            break;
        default:
            break;
    }
    return list;
}

// Any comes first with ID -1, No second with ID 0; the builders write their counts to these
// positions. A type without a case here still gets both entries, but without titles.
PZGroupSection TaskGroupLists::anyNoneArrayForType(std::int32_t listType) {
    PZItemDescriptor::Text any, none;
    switch (listType) {
        case PZListTypeFolder: any = localized("Any Folder"), none = localized("No Folder"); break;
        case PZListTypeContext: any = localized("Any Context"), none = localized("No Context"); break;
        case PZListTypeGoal: any = localized("Any Goal"), none = localized("No Goal"); break;
        case PZListTypeLocation: any = localized("Any Location"), none = localized("No Location"); break;
        case PZListTypeStatus:
            any = PZStatus::localizedDescriptionForStatus(-1);
            none = PZStatus::localizedDescriptionForStatus(0);
            break;
        default: break;
    }
    return {PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, -1, any, listType),
            PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, 0, none, listType)};
}

// Names the column of the tasks table that holds the key of the task's group. Null means the type
// is not grouped by a stored record, and buildGroupResults then skips the counting.
const char* TaskGroupLists::groupColumnForListType(std::int32_t listType) {
    switch (listType) {
        case PZListTypeFolder: return "folder";
        case PZListTypeContext: return "context";
        case PZListTypeGoal: return "goal";
        case PZListTypeLocation: return "location";
        default: return nullptr;
    }
}

// --- counts ----------------------------------------------------------------------------------

PZGroupList TaskGroupLists::buildGroupResults(const ListSelectionProperties& p, const std::string& filters) {
    const std::int32_t listType = p.displayListType();
    PZGroupList list = buildEmptyListWithSelectionProperties(p);
    const char* column = groupColumnForListType(listType);
    bool nearby = false;
    // At least one section of groups plus the Any and No section is needed; goals have three
    // sections of groups before it.
    if (column && list.size() >= 2) {
        // Every section but the last (Any and No) holds groups.
        std::map<std::int32_t, PZItemDescriptor*> groups;
        // The map points into the list's own entries, so no section may be resized or sorted while
        // it is in use. The place sort, which does both, runs only after the map is gone.
        for (std::size_t s = 0; s + 1 < list.size(); ++s) {
            for (auto& group : list[s]) groups[group.groupID()] = &group;
        }
        // Without a single listed group the query is skipped, and Any and No are given no counts
        // either.
        if (!groups.empty()) {
            PZGroupSection& anyNone = list.back();
            std::int32_t total = 0, displayed = 0;
            // One row per group key: COUNT takes the open tasks, SUM those among them that pass
            // the filter. The CASE folds a NULL key into 0, so tasks with no key and tasks with
            // key 0 share one row.
            const auto rows = rowsOf(
                "SELECT " + format("COUNT(tasks.pk) AS kCountTotal,SUM(CASE WHEN (%2$@) THEN 1 ELSE 0 END) AS "
                                   "kCountDisplayed,CASE WHEN %1$@ NOT NULL THEN %1$@ ELSE 0 END AS kID FROM tasks "
                                   "WHERE completed=0 GROUP BY kID ",
                                   {std::string(column), filters}));
            for (const auto& row : rows) {
                const std::int32_t id = intOf(row, "kID");
                const std::int32_t rowTotal = intOf(row, "kCountTotal");
                const std::int32_t rowDisplayed = intOf(row, "kCountDisplayed");
                // Key 0 is the No entry and stays out of the Any sums. Take rows 0 with 4 total
                // and 1 displayed, 7 with 3 and 2, and 9 with 2 and 0, where 9 is not listed: No
                // shows 4 and 1, group 7 shows 3 and 2, Any shows 5 and 2.
                if (id == 0) {
                    setCounts(anyNone[1], rowTotal, rowDisplayed);
                    continue;
                }
                // Tasks of groups not listed (archived, gone) still count towards "Any".
                total += rowTotal;
                displayed += rowDisplayed;
                auto found = groups.find(id);
                if (found == groups.end()) continue;
                setCounts(*found->second, rowTotal, rowDisplayed);
                // One place with a position and at least one open task is enough for the Nearby
                // entry; the filter plays no part, as the row exists for any open task.
                if (listType == PZListTypeLocation &&
                    (found->second->latitude() != 0 || found->second->longitude() != 0)) {
                    nearby = true;
                }
            }
            setCounts(anyNone[0], total, displayed);
        }
    }
    // Runs even when nothing was counted, because the places still need their distances and their
    // order.
    if (listType == PZListTypeLocation) sortLocationsByDistance(list, nearby);
    return list;
}

PZGroupList TaskGroupLists::buildDueDateResults(const ListSelectionProperties& p, const std::string& filters) {
    // Every date range is measured from this midnight, so a task due earlier today belongs to
    // today and not to the overdue bucket. A due date of 0 stands for none.
    const std::int64_t m = PZDate::unixTimeOfMidnightToday();
    const std::string f = filters;
    // The ranges overlap, so a GROUP BY could not count them; each gets its own conditional sums
    // in a single row instead. A task due tomorrow counts in buckets 3, 4 and 5 and in Any.
    std::string sql = "SELECT ";
    sql += "SUM(CASE WHEN duedate=0 THEN 1 ELSE 0 END) AS kCountTotalNone,";
    sql += format("SUM(CASE WHEN duedate=0 AND (%@) THEN 1 ELSE 0 END) AS kCountDisplayedNone,", {f});
    sql += "SUM(CASE WHEN (duedate!=0) THEN 1 ELSE 0 END) AS kCountTotalAny,";
    sql += format("SUM(CASE WHEN ((duedate!=0) AND (%@)) THEN 1 ELSE 0 END) AS kCountDisplayedAny,", {f});
    sql += format("SUM(CASE WHEN (duedate!=0 AND duedate<%d) THEN 1 ELSE 0 END) AS kCountTotal1,", {m});
    sql += format("SUM(CASE WHEN ((duedate!=0 AND duedate<%d) AND (%@)) THEN 1 ELSE 0 END) AS kCountDisplayed1,",
                  {m, f});
    // Today, tomorrow, the next seven and the next thirty days.
    const std::int64_t bounds[][2] = {{m, m + kDaySeconds}, {m + kDaySeconds, m + 2 * kDaySeconds}, {m, m + 7 * kDaySeconds}, {m, m + 30 * kDaySeconds}};
    for (int i = 2; i <= 5; ++i) {
        // Bucket i uses bounds[i - 2], as bucket 1 is the overdue one. The lower bound is included
        // and the upper is not: bucket 4 runs from midnight today up to but excluding m + 604800,
        // which is today and the six days after it.
        const auto [from, to] = bounds[i - 2];
        // The fifth pair ends without a comma, since either FROM follows or the start date
        // columns, which bring their own leading comma.
        const bool last = i == 5;
        sql += format("SUM(CASE WHEN (duedate>=%d AND duedate<%d) THEN 1 ELSE 0 END) AS kCountTotal%d,",
                      {from, to, std::int64_t{i}});
        sql += format(std::string("SUM(CASE WHEN ((duedate>=%d AND duedate<%d) AND (%@)) THEN 1 ELSE 0 END) AS "
                                  "kCountDisplayed%d") +
                          (last ? " " : ","),
                      {from, to, f, std::int64_t{i}});
    }
    // The sixth bucket has columns in the query only when start dates are shown, so the reading
    // loop must stop at the same number.
    const int buckets = p.showStartDate() ? 6 : 5;
    if (p.showStartDate()) {
        // Counts tasks whose start date is set and lies before tomorrow's midnight, so a start
        // later today is included. The due date is not looked at.
        sql += format(",SUM(CASE WHEN (startdate!=0 AND startdate<%d) THEN 1 ELSE 0 END) AS kCountTotal6,", {m + kDaySeconds});
        sql += format("SUM(CASE WHEN ((startdate!=0 AND startdate<%d) AND (%@)) THEN 1 ELSE 0 END) AS kCountDisplayed6 ",
                      {m + kDaySeconds, f});
    }
    sql += "FROM tasks WHERE completed=0";

    const auto rows = rowsOf(sql);
    // Sums without GROUP BY give one row even for an empty table, so no row at all means the query
    // yielded no result.
    if (rows.empty()) return {};
    const platform::Value& row = rows[0];
    PZGroupSection dates;
    for (int i = 1; i <= buckets; ++i) {
        PZItemDescriptor bucket = entry(i, PZDate::localizedDescriptionForDueDateSelector(i), PZListTypeDueDate);
        setCounts(bucket, row, "kCountTotal" + std::to_string(i), "kCountDisplayed" + std::to_string(i));
        dates.push_back(std::move(bucket));
    }
    PZItemDescriptor any = entry(-1, localized("Any Due Date"), PZListTypeDueDate);
    setCounts(any, row, "kCountTotalAny", "kCountDisplayedAny");
    PZItemDescriptor none = entry(0, localized("No Due Date"), PZListTypeDueDate);
    setCounts(none, row, "kCountTotalNone", "kCountDisplayedNone");
    return {std::move(dates), {std::move(any), std::move(none)}};
}

PZGroupList TaskGroupLists::buildPriorityResults(const ListSelectionProperties& p, const std::string& filters) {
    PZGroupList list = buildEmptyListWithSelectionProperties(p);
    if (list.empty()) return list;
    std::string sql = "SELECT " + format("COUNT(tasks.pk) AS kCountTotal, SUM(CASE WHEN (%@) THEN 1 ELSE 0 END) AS "
                                         "kCountDisplayed, CASE ",
                                         {filters});
    // Builds one WHEN per priority to turn the number into its localized name. The names are
    // escaped because a quote in a translation would otherwise end the SQL literal.
    for (std::int32_t priority = -1; priority <= 3; ++priority) {
        sql += format("WHEN priority=%d THEN '%@' ",
                      {std::int64_t{priority}, stringByEscapingSingleQuotes(priorityName(priority))});
    }
    sql += "END AS kTitle, priority AS kID FROM tasks WHERE completed=0 GROUP BY kTitle ORDER BY kID DESC";
    for (const auto& row : rowsOf(sql)) {
        const std::int32_t id = intOf(row, "kID");
        // Keeps the index below within the five entries: a priority of 4 would give 3 - 4 = -1,
        // which turns into a huge position once cast to an unsigned size.
        if (id < -1 || id > 3) continue;
        // 3, 2, 1, 0, -1 at positions 0 to 4.
        setCounts(list[0][static_cast<std::size_t>(3 - id)], row, "kCountTotal", "kCountDisplayed");
    }
    return list;
}

PZGroupList TaskGroupLists::buildStatusResults(const ListSelectionProperties& p, const std::string& filters) {
    PZGroupList list = buildEmptyListWithSelectionProperties(p);
    // The code below indexes sections 0, 1 and 2 directly, so any other shape is returned
    // uncounted.
    if (list.size() != 3) return list;
    std::int32_t total = 0, displayed = 0;
    const auto rows = rowsOf(
        "SELECT " + format("COUNT(tasks.pk) AS kCountTotal, SUM(CASE WHEN (%1$@) THEN 1 ELSE 0 END) As "
                           "kCountDisplayed, tasks.status AS kID FROM tasks WHERE completed=0 GROUP BY kID",
                           {filters}));
    for (const auto& row : rows) {
        const std::int32_t status = intOf(row, "kID");
        const std::int32_t rowTotal = intOf(row, "kCountTotal");
        const std::int32_t rowDisplayed = intOf(row, "kCountDisplayed");
        if (status >= 1 && status <= 3) {
            setCounts(list[0][static_cast<std::size_t>(status - 1)], rowTotal, rowDisplayed);
        } else if (status >= 4 && status <= 10) {
            setCounts(list[1][static_cast<std::size_t>(status - 4)], rowTotal, rowDisplayed);
        } else {
            // Status 0 belongs to the No entry, and a status outside 0 to 10 has no entry. Both
            // skip the sums below, so Any covers exactly statuses 1 to 10.
            if (status == 0) setCounts(list[2][1], rowTotal, rowDisplayed);
            continue;
        }
        total += rowTotal;
        displayed += rowDisplayed;
    }
    setCounts(list[2][0], total, displayed);
    return list;
}

PZGroupList TaskGroupLists::buildStarResults(const ListSelectionProperties& p, const std::string& filters) {
    PZGroupList list = buildEmptyListWithSelectionProperties(p);
    if (list.empty()) return list;
    const auto rows = rowsOf("SELECT " + format("COUNT(tasks.pk) AS kCountTotal, SUM(CASE WHEN (%@) THEN 1 ELSE 0 "
                                                "END) AS kCountDisplayed, starred AS kID FROM tasks WHERE "
                                                "completed=0 GROUP BY kID",
                                                {filters}));
    for (const auto& row : rows) {
        // Decided by comparison with 0 instead of using the value as an index, so an unexpected
        // value cannot reach past the two entries.
        setCounts(list[0][intOf(row, "kID") == 0 ? 0 : 1], row, "kCountTotal", "kCountDisplayed");
    }
    return list;
}

PZGroupList TaskGroupLists::buildTagResults(const ListSelectionProperties&, const std::string& filters) {
    PZGroupSection tags;
    // The tag entries are taken as each tag supplies them; only the Any and No entries are counted
    // in this method.
    for (const auto& tag : Tag::findAllTags()) tags.push_back(tag->pzListItemValue());

    PZGroupSection anyNone;
    // The two statements differ in their fixed kID and their test on the tag. Each takes the
    // filter first and the title second, and the order of the table puts Any before No.
    const struct {
        const char* select;
        const char* title;
    } rows[] = {
        {"SELECT -1 AS kID, COUNT(tasks.pk) AS kCountTotal, SUM(CASE WHEN (%@) THEN 1 ELSE 0 END) AS "
         "kCountDisplayed, '%@' AS kTitle FROM tasks WHERE tag!='' AND completed=0",
         "Any Tag"},
        {"SELECT 0 AS kID, COUNT(tasks.pk) AS kCountTotal, SUM(CASE WHEN (%@) THEN 1 ELSE 0 END) AS "
         "kCountDisplayed, '%@' AS kTitle FROM tasks WHERE tag='' AND completed=0",
         "No Tag"},
    };
    for (const auto& r : rows) {
        // An aggregate without GROUP BY gives one row, so each statement adds one entry. The title
        // travels through SQL as a literal and is escaped for that reason.
        for (const auto& row : rowsOf(format(r.select, {filters, stringByEscapingSingleQuotes(localized(r.title))}))) {
            PZItemDescriptor d = entry(intOf(row, "kID"), row["kTitle"].stringValue(), PZListTypeTag);
            setCounts(d, row, "kCountTotal", "kCountDisplayed");
            anyNone.push_back(std::move(d));
        }
    }
    return {std::move(tags), std::move(anyNone)};
}

PZGroupList TaskGroupLists::buildRecentResults(ListSelectionProperties& p, const std::string&) {
    // The cutoff lies 604800 seconds, seven days, before now, cut to whole seconds to fit the
    // integer placeholders.
    const auto t = static_cast<std::int64_t>(std::trunc(pzvalues::systemNow() - 604800));
    // The recently completed list's filter: it has no completed-task clause.
    p.setGroupID(3);
    // The filter passed in is ignored, since it was built for the former group ID; this one must
    // be built after the ID is set. The change stays in the caller's properties once the method
    // returns.
    std::string g = TaskListQuery::filterSQLForSelectionProperties(p);
    if (!g.empty()) g = "AND " + g;
    // Setting 2 keeps open tasks only, setting 1 also those completed since the cutoff, and any
    // other value lets all through. A task modified and completed two days ago is therefore
    // displayed under Modified with setting 1 but not with setting 2.
    std::string k = "1";
    if (p.shouldFilterCompleted() == 2) {
        k = "completed=0";
    } else if (p.shouldFilterCompleted() == 1) {
        k = format("completed=0 OR completed>%d", {t});
    }
    // Each comparison yields 1 or 0, so SUM counts the matches. The filter brings its own AND and
    // may be empty. The completed sum leaves out the open-task condition, because "completed=0"
    // together with "completed > cutoff" could never hold.
    const auto rows = rowsOf(
        "SELECT " +
        format("SUM(modified > %1$d) AS modified_total, SUM((modified > %1$d) %2$@ AND (%3$@)) AS modified_displayed, "
               "SUM(date_added > %1$d) AS added_total, SUM((date_added > %1$d) %2$@ AND (%3$@)) AS added_displayed, "
               "SUM(completed > %1$d) AS completed_total, SUM((completed > %1$d) %2$@) AS completed_displayed FROM "
               "tasks",
               {t, g, k}));
    if (rows.empty()) return {};
    const platform::Value& row = rows[0];
    PZItemDescriptor added = entry(1, localized("Added"), PZListTypeRecent);
    setCounts(added, row, "added_total", "added_displayed");
    PZItemDescriptor modified = entry(2, localized("Modified"), PZListTypeRecent);
    setCounts(modified, row, "modified_total", "modified_displayed");
    PZItemDescriptor completed = entry(3, localized("Completed"), PZListTypeRecent);
    setCounts(completed, row, "completed_total", "completed_displayed");
    return {{std::move(added), std::move(modified), std::move(completed)}};
}

// --- places ------------------------------------------------------------------------------------

PZGroupList& TaskGroupLists::sortLocationsByDistance(PZGroupList& list, bool nearby) {
    if (list.empty()) return list;
    PZGroupSection& places = list[0];
    const PZPosition here = Location::currentLocation();
    // A current position of 0, 0 is taken as unknown. All places then get the unknown distance and
    // are ordered by title instead.
    if (here.coordinate.latitude != 0 || here.coordinate.longitude != 0) {
        for (auto& place : places) {
            double km = kUnknownDistance;
            if (place.latitude() != 0 || place.longitude() != 0) {
                const PZPosition there = PZPosition::atCoordinate({place.latitude(), place.longitude()});
                // Scaled by 1000 to kilometres, so a distance of 2500 is stored as 2.5.
                km = Location::distanceBetweenLocations(there, here) / 1000.0;
            }
            place.setDistance(km);
        }
        // Stable, so places at equal distance, including all those without a position, keep their
        // order from the query.
        std::stable_sort(places.begin(), places.end(),
                         [](const PZItemDescriptor& a, const PZItemDescriptor& b) { return a.distance() < b.distance(); });
    } else {
        for (auto& place : places) place.setDistance(kUnknownDistance);
        std::stable_sort(places.begin(), places.end(), titleBefore);
    }
    // Inserted after the sort so that it stays on top instead of being ordered among the places.
    // Its ID -2 keeps it apart from Any (-1) and No (0).
    if (nearby) places.insert(places.begin(), entry(-2, localized("Nearby"), PZListTypeLocation));
    return list;
}

// True when at least one task, open or completed, is assigned to a place whose latitude and
// longitude are both nonzero. A query that does not return exactly one row reads as false.
bool TaskGroupLists::activeLocationsExist() {
    const auto rows = rowsOf(
        "SELECT COUNT(tasks.pk) AS count FROM tasks, locations ON tasks.location=locations.pk WHERE locations.lat != 0 "
        "AND locations.lon != 0");
    return rows.size() == 1 && rows[0]["count"].integerValue() != 0;
}

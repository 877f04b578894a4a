// The sort half of a task list statement: the section columns every loaded
// task carries (sortGroup1-3, group1SortValue), the joins with the group
// tables they need, and the ORDER BY clause. Section titles and bucket names
// are computed by SQL, localized, so loading a list needs no per-row work.

#include <array>

#include "lists/PZItemDescriptor.hpp"
#include "lists/TaskListQuery.hpp"
#include "services/PZLocationManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Location.hpp"
#include "store/StringSQL.hpp"
#include "store/Task.hpp"
#include "values/PZDate.hpp"
#include "values/PZDuration.hpp"
#include "values/PZPriority.hpp"
#include "values/PZStatus.hpp"
#include "values/PZValueText.hpp"

using pzvalues::format;

namespace {

// Seconds in a day. The date bounds in this file are today's midnight plus or minus a multiple of
// it.
constexpr std::int64_t kDayLength = 86400;

// A visible text of the interface language, ready to stand between single quotes.
std::string quoted(const std::string& english) {
    // Escaping comes after localizing, because a translation may hold an apostrophe, as French
    // "Aujourd'hui" does, that would end the SQL literal early.
    return stringByEscapingSingleQuotes(PZLocalization::localizedString(english));
}
// For text a value class has already localized: it is only escaped here, while quoted() also looks
// up the translation.
std::string quotedText(const std::string& localizedText) { return stringByEscapingSingleQuotes(localizedText); }

// The enumerators index both kJoinClauses and Pieces::joins, so the clauses below have to stay in
// this order. kJoinCount comes last and sizes both arrays.
enum Join { kJoinFolders, kJoinContexts, kJoinGoals, kJoinLocations, kJoinCount };
const char* const kJoinClauses[kJoinCount] = {
    "LEFT JOIN folders ON folder=folders.pk",
    "LEFT JOIN contexts ON context=contexts.pk",
    "LEFT JOIN goals ON goal=goals.pk",
    "LEFT JOIN locations ON location=locations.pk",
};

// What the three addPosition calls collect for one statement. The order of terms is the sort
// precedence. A join is a flag and not a string, so two positions needing the same table, such as
// distance and then location, still join it once.
struct Pieces {
    // Starts with the task key, so the select list is not empty even when no position adds a
    // column.
    std::vector<std::string> columns{"tasks.pk"};
    std::vector<std::string> terms;
    std::array<bool, kJoinCount> joins{};
};

// The no-group title of a group table: U+FFFD and the localized "No ...", else the name.
std::string groupNameTitle(const char* table, const char* none, const std::string& alias) {
    // The LEFT JOIN leaves name NULL when no group row matches, and that picks the first arm.
    // Callers sort by this alias, so the leading mark puts the tasks without a group after
    // ordinary names in ascending order.
    return format("CASE WHEN %@.name ISNULL THEN '%@%@' ELSE %@.name END AS %@",
                  {std::string(table), std::string(kSortLastMark), quoted(none), std::string(table), alias});
}

// The arms are tried from top to bottom and each gives only an upper bound, so their order
// matters. Zero has to be tested first, or tasks without a date would count as before midnight.
// With a date of m + 90000 the test against m + 86400 fails and the one against m + 172800 holds,
// which gives title(3).
std::string dateBucketTitle(const char* column, bool start, std::int64_t m, const std::string& alias) {
    auto title = [start](int code) {
        return quotedText(start ? PZDate::localizedDescriptionForStartDateSelector(code)
                                : PZDate::localizedDescriptionForDueDateSelector(code));
    };
    const std::string c = column;
    // The column name is concatenated into the format string, while bounds and titles go in as
    // arguments in the order of the placeholders.
    return format("CASE WHEN " + c + "=0 THEN '%@' WHEN " + c + "<%d THEN '%@' WHEN " + c + "<%d THEN '%@' WHEN " + c +
                      "<%d THEN '%@' WHEN " + c + "<%d THEN '%@' WHEN " + c + "<%d THEN '%@' ELSE '%@' END AS %@",
                  {title(0), m, title(start ? 6 : 13), m + kDayLength, title(2), m + 2 * kDayLength, title(3), m + 7 * kDayLength,
                   title(4), m + 30 * kDayLength, title(5), title(7), alias});
}

// The numeric twin of dateBucketTitle, with the same bounds in the same order, so a section's
// number and its title agree. A date of m + 90000 gives 3 here. A bound changed in one has to
// change in the other.
std::string dateBucketValue(const char* column, std::int64_t m) {
    const std::string c = column;
    return format("CASE WHEN " + c + "=0 THEN 0 WHEN " + c + "<%d THEN 1 WHEN " + c + "<%d THEN 2 WHEN " + c +
                      "<%d THEN 3 WHEN " + c + "<%d THEN 4 WHEN " + c + "<%d THEN 5 ELSE 6 END AS group1SortValue",
                  {m, m + kDayLength, m + 2 * kDayLength, m + 7 * kDayLength, m + 30 * kDayLength});
}

// Exclusive upper bounds in seconds, one hour apart from 1 to 8 hours. lengthTitle and lengthValue
// both walk this array, which keeps their buckets the same.
const std::int64_t kLengthBounds[] = {3600, 7200, 10800, 14400, 18000, 21600, 25200, 28800};

std::string lengthTitle(const std::string& alias) {
    std::string sql = format("CASE WHEN duration=0 THEN '%@'",
                             {quotedText(PZDuration::localizedDescriptionForDurationSelector(0))});
    // Codes run from 1 to 8 alongside the bounds, leaving 0 for no duration and 9 for the rest. A
    // duration of 5400 is not below 3600 but is below 7200, so it gets code 2. Exactly 3600 also
    // gets 2. Another bound would need the 9 moved here and in lengthValue.
    int code = 1;
    for (std::int64_t bound : kLengthBounds)
        sql += format(" WHEN duration<%d THEN '%@'",
                      {bound, quotedText(PZDuration::localizedDescriptionForDurationSelector(code++))});
    return sql + format(" ELSE '%@' END AS %@", {quotedText(PZDuration::localizedDescriptionForDurationSelector(9)), alias});
}

std::string lengthValue() {
    std::string sql = "CASE WHEN duration=0 THEN 0";
    int code = 1;
    for (std::int64_t bound : kLengthBounds) sql += format(" WHEN duration<%d THEN %d", {bound, std::int64_t{code++}});
    return sql + " ELSE 9 END AS group1SortValue";
}

// The four past buckets (more than a month ago, last 30 days, last 7 days, yesterday) and today.
const std::int64_t kPastOffsets[] = {-30 * kDayLength, -7 * kDayLength, -kDayLength, 0};
// Selector codes parallel to kPastOffsets, oldest bucket first. The loops below rely on the
// offsets rising, since the first matching arm wins.
const int kPastCodes[] = {11, 10, 9, 8};

// A time of m - 3600 fails the first three bounds and is below m, so it gets selector 8.
// Everything from today's midnight on, later days included, falls to the ELSE arm with selector 2.
std::string pastTitle(const std::string& column, std::int64_t m, const std::string& alias) {
    std::string sql = "CASE";
    for (int i = 0; i < 4; ++i)
        sql += format(" WHEN " + column + "<%d THEN '%@'",
                      {m + kPastOffsets[i], quotedText(PZDate::localizedDescriptionForDueDateSelector(kPastCodes[i]))});
    return sql + format(" ELSE '%@' END AS %@", {quotedText(PZDate::localizedDescriptionForDueDateSelector(2)), alias});
}

// Numbers the buckets of pastTitle upwards from firstValue, the oldest lowest. With firstValue 0,
// a time of m - 3600 gives 3 and one of today gives 4.
std::string pastValue(const std::string& column, std::int64_t m, int firstValue) {
    std::string sql = "CASE";
    for (int i = 0; i < 4; ++i)
        sql += format(" WHEN " + column + "<%d THEN %d", {m + kPastOffsets[i], std::int64_t{firstValue + i}});
    return sql + format(" ELSE %d END AS group1SortValue", {std::int64_t{firstValue + 4}});
}

// Tasks not completed hold 0 in the column, which is below every past bound, so their arm has to
// stand ahead of the others or they would land in the oldest bucket.
std::string completionTitle(std::int64_t m, const std::string& alias) {
    std::string past = pastTitle("completed", m, alias);
    return format("CASE WHEN completed=0 THEN '%@' ", {quotedText(PZDate::localizedDescriptionForDueDateSelector(12))}) +
           past.substr(5);   // the past buckets' WHEN arms follow
}

std::string completionValue(std::int64_t m) {
    // The past buckets start at 1 because 0 is taken by tasks not completed, so today becomes 5.
    return "CASE WHEN completed=0 THEN 0 " + pastValue("completed", m, 1).substr(5);
}

// Adds an urgency from the due date to priority and star. Due today, priority 3 and starred 1 give
// 5 + 3 + 1 + 2 = 11. The completed arm comes first, so a due date no longer counts there: -15 + 3
// + 1 + 2 is -9, which MAX raises to 0. An open task without a due date, at priority -1 and
// without a star, still scores 1.
std::string importanceScore(std::int64_t m) {
    return format("MAX(0, CASE WHEN completed>0 THEN -15 WHEN duedate=0 THEN 0 WHEN duedate<%d THEN 6 WHEN "
                  "duedate<%d THEN 5 WHEN duedate<%d THEN 3 WHEN duedate<%d THEN 2 WHEN duedate<%d THEN 1 ELSE 0 END "
                  "+ priority + starred + 2)",
                  {m, m + kDayLength, m + 2 * kDayLength, m + 7 * kDayLength, m + 14 * kDayLength});
}

std::string priorityTitle(const std::string& alias) {
    // A priority without a description becomes an empty title.
    auto name = [](int p) { return quotedText(PZPriority::localizedDescriptionForPriority(p).value_or("")); };
    // The ELSE arm serves priority 0 and any value the other arms don't name.
    return format("CASE WHEN priority=3 THEN '%@' WHEN priority=2 THEN '%@' WHEN priority=1 THEN '%@' WHEN "
                  "priority=-1 THEN '%@' ELSE '%@' END AS %@",
                  {name(3), name(2), name(1), name(-1), name(0), alias});
}

std::string statusTitle(const std::string& alias) {
    std::string sql = format("CASE WHEN status=0 THEN '%@'", {quoted("None")});
    for (int status = 1; status <= 10; ++status)
        sql += format(" WHEN status=%d THEN '%@'",
                      {std::int64_t{status}, quotedText(PZStatus::localizedDescriptionForStatus(status))});
    // A status outside 0 to 10 shows its bare number as the title.
    return sql + format(" ELSE status END AS %@", {alias});
}

// The mark stands in for a missing name, so tasks without a location come last in ascending order
// and first in descending order.
std::string locationNameTerm(const std::string& d) {
    return format("CASE WHEN locations.name ISNULL THEN '%@' ELSE locations.name END COLLATE %@ %@",
                  {std::string(kSortLastMark), std::string("NOCASE"), d});
}

// The point distances are measured from: the device's last position or the
// manual location; none when it is unset, at 0, 0, or the location service is off.
std::shared_ptr<Location> distanceReference(const ListSelectionProperties& p) {
    std::shared_ptr<Location> point =
        p.useLocationManager() ? PZLocationManager::sharedLocation().lastLocation() : p.manualLocation();
    // The null test stands first because isZero is called through the pointer. A null result makes
    // addPosition sort by location name instead.
    if (!point || point->isZero() || !PZLocationManager::serviceIsAvailable()) return nullptr;
    return point;
}

// The terms and columns of one sort position.
void addPosition(Pieces& out, const ListSelectionProperties& p, int n, std::int32_t code, const std::string& d,
                 std::int64_t m) {
    const std::string name = format("sortGroup%d", {std::int64_t{n}});
    const bool first = n == 1;
    auto term = [&](const std::string& t) { out.terms.push_back(t); };
    auto column = [&](const std::string& c) { out.columns.push_back(c); };
    auto value = [&](const std::string& c) {
        // group1SortValue belongs to the first position alone. A second column under that alias
        // would make the name ambiguous.
        if (first) out.columns.push_back(c);
    };
    switch (code) {
        case PZSortImportance: {
            const std::string score = importanceScore(m);
            // The first position can sort by the alias, since its score is selected as
            // group1SortValue. Later positions have no such column and repeat the whole
            // expression.
            term(first ? format("group1SortValue %@", {d}) : format("%@ %@", {score, d}));
            value(format("%@ AS group1SortValue", {score}));
            column(format("'%@: ' || %@ AS %@", {quoted("Importance"), score, name}));
            break;
        }
        case PZSortFolder:
            if (p.sortFoldersManually()) {
                // Folders without a manual position get 999999 and so follow the placed ones in
                // ascending order. Folders that share a number are then ordered by name.
                term(format("CASE WHEN ord ISNULL THEN 999999 ELSE ord END %@, %@ COLLATE %@ %@",
                            {d, name, std::string("NOCASE"), d}));
                value("CASE WHEN ord ISNULL THEN 999999 ELSE ord END AS group1SortValue");
            } else {
                term(format("%@ COLLATE %@ %@", {name, std::string("NOCASE"), d}));
            }
            column(groupNameTitle("folders", "No Folder", name));
            out.joins[kJoinFolders] = true;
            break;
        case PZSortContext:
            term(format("%@ COLLATE %@ %@", {name, std::string("NOCASE"), d}));
            column(groupNameTitle("contexts", "No Context", name));
            out.joins[kJoinContexts] = true;
            break;
        case PZSortGoal:
            term(format("%@ COLLATE %@ %@", {name, std::string("NOCASE"), d}));
            column(groupNameTitle("goals", "No Goal", name));
            out.joins[kJoinGoals] = true;
            break;
        case PZSortStartDate:
            term(format("CASE WHEN startdate=0 THEN 9999999999999 ELSE startdate END %@", {d}));
            // Orders tasks of the same start date by time of day. The doubled percent sign yields
            // a single one in the SQL, and the remainder drops the day: 1700000000 % 86400 is
            // 80000, or 22:13:20.
            term(format("CASE WHEN starttime=0 THEN 9999999999999 ELSE starttime %% 86400 END %@", {d}));
            column(dateBucketTitle("startdate", true, m, name));
            value(dateBucketValue("startdate", m));
            break;
        case PZSortDueDate:
            term(format("%@ %@", {std::string(Task::kDueDateOrderSQL), d}));
            // The time of day refines the order only while the preference shows it. The section
            // columns are the same either way.
            if (PZPrefs::showDueTime())
                term(format("%@ %@", {std::string(Task::kDueTimeOrderSQL), d}));
            column(dateBucketTitle("duedate", false, m, name));
            value(dateBucketValue("duedate", m));
            break;
        // Contributes to the order only, with no section title or value.
        case PZSortRepeat: term(format("repeatA %@", {d})); break;
        case PZSortLength:
            // As with dates, a zero duration sorts as the longest in ascending order.
            term(format("CASE WHEN duration=0 THEN 9999999999999 ELSE duration END %@", {d}));
            column(lengthTitle(name));
            value(lengthValue());
            break;
        case PZSortPriority:
            term(format("priority %@", {d}));
            column(priorityTitle(name));
            value("priority AS group1SortValue");
            break;
        case PZSortTag:
            // Sorts by the mark and not by the column's alias, because the column shows the
            // localized "None", which would otherwise fall among the tags starting with N.
            term(format("CASE WHEN tag='' THEN '%@' ELSE tag END COLLATE %@ %@",
                        {std::string(kSortLastMark), std::string("NOCASE"), d}));
            column(format("CASE WHEN tag='' THEN '%@' ELSE tag END AS %@", {quoted("None"), name}));
            break;
        case PZSortStatus:
            // 99 lies above the named statuses 1 to 10, so tasks without a status come last in
            // ascending order.
            term(format("CASE WHEN status=0 THEN 99 ELSE status END %@", {d}));
            column(statusTitle(name));
            value("status AS group1SortValue");
            break;
        case PZSortTitle:
            term(format("title COLLATE %@ %@", {std::string("NOCASE"), d}));
            // The same title for every task, so sorting by title makes no separate sections.
            column(format("'%@' AS %@", {std::string(kSortLastMark), name}));
            break;
        case PZSortDateAdded:
            // The key settles equal times in the same direction. It needs its table name because
            // the joined group tables have a pk too.
            term(format("date_added %@, tasks.pk %@", {d, d}));
            column(pastTitle("date_added", m, name));
            value(pastValue("date_added", m, 0));
            break;
        case PZSortDateModified:
            term(format("modified %@", {d}));
            column(pastTitle("modified", m, name));
            value(pastValue("modified", m, 0));
            break;
        case PZSortDateCompleted:
            term(format("completed %@", {d}));
            column(completionTitle(m, name));
            value(completionValue(m));
            break;
        case PZSortDistance:
            // The break sits inside this block, so the case ends here only when there is a point
            // to measure from.
            if (auto point = distanceReference(p)) {
                const std::string distance = Location::distanceCaseSQLForCoordinate(point->coordinate());
                term(format("%@ %@", {distance, d}));
                // Keeps different locations at the same distance apart by name, so their tasks
                // don't mix within the first sort position.
                if (first) term(locationNameTerm(d));
                column(groupNameTitle("locations", "No Location", name));
                value(format("%@ AS group1SortValue", {distance}));
                out.joins[kJoinLocations] = true;
                break;
            }
            [[fallthrough]];   // no usable reference point: the name order
        case PZSortLocation:
            term(locationNameTerm(d));
            column(groupNameTitle("locations", "No Location", name));
            out.joins[kJoinLocations] = true;
            break;
        case PZSortStar:
            term(format("starred %@", {d}));
            column(format("CASE WHEN starred=0 THEN '%@' ELSE '%@' END AS %@",
                          {quoted("No Star"), quoted("Starred"), name}));
            value("starred AS group1SortValue");
            break;
        case PZSortSubtasks:
            term(format("tasks.children %@", {d}));
            column(format("CASE WHEN tasks.children=0 THEN '%@' ELSE '%@' END AS %@",
                          {quoted("Tasks"), quoted("Parents"), name}));
            value("tasks.children AS group1SortValue");
            break;
        case PZSortManual:
            term(format("morder %@", {d}));
            value("morder AS group1SortValue");
            break;
        default: break;   // 17, 18, negative and unknown codes add nothing
    }
}

std::string joinedClauses(const std::vector<std::string>& parts, const char* separator) {
    // The separator is added only once there is text before it, so an empty list gives an empty
    // string.
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

}  // namespace

std::string TaskListQuery::sortDirectionSQLForComparisonResult(std::int32_t result) {
    if (result == PZSortAscending) return "ASC";
    if (result == PZSortDescending) return "DESC";
    // Any other result gives no keyword, and SQL then sorts that term in ascending order.
    return std::string();
}

TaskSortSQL TaskListQuery::sortedFieldsSQLForSelectionProperties(const ListSelectionProperties& p) {
    std::int32_t codes[3] = {p.sortFieldFirst(), p.sortFieldSecond(), p.sortFieldThird()};
    // A field already used by an earlier position is switched off with -1, which addPosition
    // ignores. Positions don't move up: folder, folder, title becomes folder, -1, title and yields
    // sortGroup1 and sortGroup3 but no sortGroup2.
    if (codes[2] == codes[0]) codes[2] = -1;
    if (codes[1] == codes[0]) codes[1] = -1;
    if (codes[2] == codes[1]) codes[2] = -1;
    // Replaces the chosen first field in subtask lists. The repeats were compared against the
    // field it replaces, so a second field equal to that one stays off.
    if (p.sortSubtasksManually() && p.displayListType() == PZListTypeSubtasks) codes[0] = PZSortManual;

    // Read after the replacement above, so the manual direction applies whether manual order was
    // chosen or forced.
    const std::int32_t directions[3] = {
        codes[0] == PZSortManual ? p.sortFieldManualDirection() : p.sortFieldFirstDirection(),
        p.sortFieldSecondDirection(), p.sortFieldThirdDirection()};
    // Taken once for all three positions, so titles, values and scores are bounded by the same
    // midnight even if the day changes meanwhile.
    const std::int64_t m = PZDate::unixTimeOfMidnightToday();
    Pieces pieces;
    for (int i = 0; i < 3; ++i)
        addPosition(pieces, p, i + 1, codes[i], sortDirectionSQLForComparisonResult(directions[i]), m);

    TaskSortSQL sql;
    sql.caseColumns = joinedClauses(pieces.columns, ",");
    std::vector<std::string> joins;
    // Joins come out in the order of the Join enum, whatever the order of the sort fields.
    for (int j = 0; j < kJoinCount; ++j)
        if (pieces.joins[j]) joins.emplace_back(kJoinClauses[j]);
    sql.join = joinedClauses(joins, " ");
    // With no terms the order stays empty, so no bare ORDER BY reaches the statement.
    if (!pieces.terms.empty()) sql.order = "ORDER BY " + joinedClauses(pieces.terms, ",");
    return sql;
}
